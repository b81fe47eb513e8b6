// The arguments laid out as the kernel lays them out: one block of texts, each ended by a zero
// byte, which /proc/<pid>/cmdline shows as it is.
#include "platform/CommandLineValues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ArgumentBlock {
    std::string block;
    std::vector<char*> argv;

    explicit ArgumentBlock(const std::vector<std::string>& args)
    {
        for (const std::string& a : args)
            block += a + '\0';
        size_t at = 0;
        for (const std::string& a : args) {
            argv.push_back(block.data() + at);
            at += a.size() + 1;
        }
        argv.push_back(nullptr);
    }
    // the block as it must read once the arguments Blanked (empty in Seen) are hidden in place
    static std::string Expected(const std::vector<std::string>& Args, const std::vector<std::string>& Seen)
    {
        std::string out;
        for (size_t i = 0; i < Args.size(); ++i)
            out += (Seen[i].empty() ? std::string(Args[i].size(), '\0') : Seen[i]) + '\0';
        return out;
    }
};

TEST(CommandLineValuesTest, OnlyTheValuesAfterTheSwitchAreBlanked)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> seen;
    };
    const std::vector<Case> cases = {
        {{"Durazova.syn", "-l", "KASIA", "-p", "Tajne1"}, {"Durazova.syn", "-l", "KASIA", "-p", ""}},
        // the switch in capitals, and a password before the login
        {{"Durazova.syn", "-P", "Tajne1", "-l", "KASIA"}, {"Durazova.syn", "-P", "", "-l", "KASIA"}},
        // "-p" last: nothing follows it, nothing else changes
        {{"Durazova.syn", "-u", "-p"}, {"Durazova.syn", "-u", "-p"}},
        // a password that spells the switch hides what follows it too
        {{"Durazova.syn", "-p", "-p", "drugie"}, {"Durazova.syn", "-p", "", ""}},
        // the program's own name is never a switch; other switches keep their values
        {{"-p", "-l", "jan", "-px", "abc"}, {"-p", "-l", "jan", "-px", "abc"}},
        {{"Durazova.syn", "-p", "zażółć", "-s"}, {"Durazova.syn", "-p", "", "-s"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] + " " + c.args.back() : c.args[0]);
        ArgumentBlock b(c.args);
        platform::HideSwitchValues(static_cast<int>(c.args.size()), b.argv.data(), "-p");
        std::vector<std::string> seen;
        for (size_t i = 0; i < c.args.size(); ++i)
            seen.emplace_back(b.argv[i]);
        EXPECT_EQ(seen, c.seen);
        // every byte of a hidden value is zero, and nothing moved
        EXPECT_EQ(b.block, ArgumentBlock::Expected(c.args, c.seen));
    }
}

} // namespace
