/*
 * Checks that db::Handle owns one interface pointer and hands it back exactly once. With an End
 * policy, the last owner calls its end. Without one, it calls release. After forget, neither is
 * called. After drop, release is called but not end. A Fake records both counts, and each case
 * runs on fresh Fakes and compares them with its expected row.
 */
#include "db/Handle.h"

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

namespace {

// Counts what happened to one interface: its closing call (End) and plain releases.
struct Fake {
    // Counts CountingEnd::end calls and release calls separately, so a case can tell a closing
    // call from a plain release.
    int ends = 0;
    int releases = 0;
    int release()
    {
        ++releases;
        return 0;
    }
};

// The End policy given to Handle; its end only counts, so each case sees how many closing calls
// reached each Fake.
struct CountingEnd {
    static void end(Fake* p) noexcept { ++p->ends; }
};

using FakeHandle = db::Handle<Fake, CountingEnd>;

// Handle must be move-only, and its moves must not throw.
static_assert(!std::is_copy_constructible_v<FakeHandle> && !std::is_copy_assignable_v<FakeHandle>);
static_assert(std::is_nothrow_move_constructible_v<FakeHandle> && std::is_nothrow_move_assignable_v<FakeHandle>);

} // namespace

// Whatever a handle goes through, each interface is ended exactly once, by its last owner,
// unless the client let it go itself (forget) or its closing call already failed (drop).
TEST(HandleTest, EachInterfaceEndsOnceWithItsLastOwner)
{
    struct Case {
        const char* what;
        std::function<void(Fake&, Fake&)> run;
        int aEnds, aReleases, bEnds, bReleases;
    };
    const Case cases[] = {
        {"destroyed", [](Fake& a, Fake&) { FakeHandle h(&a); }, 1, 0, 0, 0},
        {"moved into another",
         [](Fake& a, Fake&) {
             FakeHandle h(&a);
             FakeHandle other(std::move(h));
             EXPECT_FALSE(h);
             EXPECT_EQ(other.get(), &a);
             EXPECT_EQ(a.ends, 0);
         },
         1, 0, 0, 0},
        {"moved over a held one",
         [](Fake& a, Fake& b) {
             FakeHandle h(&a);
             FakeHandle other(&b);
             other = std::move(h);
             EXPECT_EQ(b.ends, 1); // at once, not at the end of the scope
             EXPECT_EQ(a.ends, 0);
         },
         1, 0, 1, 0},
        {"moved onto itself",
         [](Fake& a, Fake&) {
             FakeHandle h(&a);
             FakeHandle& same = h;
             // Self move-assignment must keep the pointer without ending it; the single end in the
             // expected row comes from h's destruction.
             h = std::move(same);
             EXPECT_EQ(h.get(), &a);
             EXPECT_EQ(a.ends, 0);
         },
         1, 0, 0, 0},
        {"reset to another",
         [](Fake& a, Fake& b) {
             FakeHandle h(&a);
             h.reset(&b);
             EXPECT_EQ(a.ends, 1);
             EXPECT_EQ(h.get(), &b);
         },
         1, 0, 1, 0},
        {"reset twice",
         [](Fake& a, Fake&) {
             FakeHandle h(&a);
             h.reset();
             h.reset();
             EXPECT_FALSE(h);
         },
         1, 0, 0, 0},
        {"let go by the client",
         [](Fake& a, Fake&) {
             FakeHandle h(&a);
             h.forget();
             EXPECT_FALSE(h);
         },
         0, 0, 0, 0},
        {"closing call failed",
         [](Fake& a, Fake&) {
             FakeHandle h(&a);
             h.drop();
             // A second drop on the now empty handle adds nothing, so releases stays at 1.
             h.drop();
             EXPECT_FALSE(h);
         },
         0, 1, 0, 0},
        {"empty",
         [](Fake&, Fake&) {
             // An empty handle that is moved, reset and dropped must call neither end nor release.
             FakeHandle h;
             FakeHandle other(std::move(h));
             other.reset();
             other.drop();
         },
         0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Fresh Fakes for each case, so counts never carry over between cases.
        Fake a, b;
        c.run(a, b);
        EXPECT_EQ(a.ends, c.aEnds) << c.what;
        EXPECT_EQ(a.releases, c.aReleases) << c.what;
        EXPECT_EQ(b.ends, c.bEnds) << c.what;
        EXPECT_EQ(b.releases, c.bReleases) << c.what;
    }
}

TEST(HandleTest, WithoutAClosingCallTheReferenceIsReleased)
{
    Fake a;
    {
        // With no End policy, only the handle holding the pointer after the move releases it, so
        // releases ends at 1, not 2.
        db::Handle<Fake> h(&a);
        db::Handle<Fake> other(std::move(h));
    }
    EXPECT_EQ(a.releases, 1);
}
