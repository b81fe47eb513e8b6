#include "platform/CommandLineValues.h"

#include <cctype>
#include <cstring>
#include <string.h>
#include <vector>

namespace platform {

namespace {

bool EqualsLowered(const char* Argument, std::string_view Switch)
{
    if (std::strlen(Argument) != Switch.size())
        return false;
    for (size_t i = 0; i < Switch.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(Argument[i])) != static_cast<unsigned char>(Switch[i]))
            return false;
    }
    return true;
}

} // namespace

void HideSwitchValues(int argc, char** argv, std::string_view Switch)
{
    // marked first: a value that spells the switch is itself hidden, and must still count
    std::vector<char*> values;
    for (int i = 1; i + 1 < argc; ++i) {
        if (argv[i] && argv[i + 1] && EqualsLowered(argv[i], Switch))
            values.push_back(argv[i + 1]);
    }
    // explicit_bzero: the compiler may not drop a store nobody reads afterwards
    for (char* value : values)
        explicit_bzero(value, std::strlen(value));
}

} // namespace platform
