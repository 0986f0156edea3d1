// CScoped: every handle closed exactly once, on every path; Reset with the held
// handle keeps it; Close gives the close call's status.
#include <gtest/gtest.h>

#include <vector>

#include "classlib/Scoped.h"
#include "common/TestSupport.h"

namespace {

// Handles are numbers; every close is recorded. Closing 13 fails.
struct CCountingTraits {
    using Handle = int;
    using Status = int;
    static std::vector<int> closed;
    static int Empty() { return 0; }
    static int Close(int handle)
    {
        closed.push_back(handle);
        return handle == 13 ? -1 : 1;
    }
    static int NotOpen() { return -2; }
};
std::vector<int> CCountingTraits::closed;

using CCounted = CScoped<CCountingTraits>;

class ScopedTest : public ::testing::Test {
protected:
    void SetUp() override { CCountingTraits::closed.clear(); }
    static const std::vector<int>& Closed() { return CCountingTraits::closed; }
};

TEST_F(ScopedTest, DestructorClosesOnceAndEmptyClosesNothing)
{
    { CCounted held(5); }
    { CCounted empty; }
    EXPECT_EQ(std::vector<int>({5}), Closed());
}

TEST_F(ScopedTest, ResetClosesTheOldHandleButNeverTheOneItKeeps)
{
    {
        CCounted held(5);
        held.Reset(5);   // the same handle: stays open
        EXPECT_EQ(5, held.Get());
        EXPECT_TRUE(Closed().empty());
        held.Reset(6);
        EXPECT_EQ(std::vector<int>({5}), Closed());
        held.Reset();
        EXPECT_FALSE(held);
        EXPECT_EQ(std::vector<int>({5, 6}), Closed());
        held.Reset(7);
    }
    EXPECT_EQ(std::vector<int>({5, 6, 7}), Closed());
}

TEST_F(ScopedTest, ReleaseMoveAndOut)
{
    {
        CCounted first(5);
        EXPECT_EQ(5, first.Release());
        EXPECT_FALSE(first);

        CCounted second(6);
        CCounted third(std::move(second));
        EXPECT_FALSE(second);
        EXPECT_EQ(6, third.Get());
        CCounted fourth(7);
        fourth = std::move(third);   // 7 closed, 6 moves over
        EXPECT_EQ(std::vector<int>({7}), Closed());
        EXPECT_EQ(6, fourth.Get());

        int* slot = fourth.Out();    // 6 closed, the slot lent empty
        EXPECT_EQ(std::vector<int>({7, 6}), Closed());
        EXPECT_EQ(0, *slot);
        *slot = 8;
    }
    EXPECT_EQ(std::vector<int>({7, 6, 8}), Closed());   // 5 was released, never closed
}

TEST_F(ScopedTest, CloseGivesTheStatusAndEmptiesTheOwner)
{
    struct CloseCase { int handle; int status; };
    const CloseCase cases[] = {{5, 1}, {13, -1}, {0, -2}};   // closed, close failed, nothing held
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.handle);
        CCountingTraits::closed.clear();
        {
            CCounted held(c.handle);
            EXPECT_EQ(c.status, held.Close());
            EXPECT_FALSE(held);
            EXPECT_EQ(-2, held.Close());   // a second close calls nothing
        }
        const std::vector<int> expected = c.handle ? std::vector<int>({c.handle}) : std::vector<int>();
        EXPECT_EQ(expected, Closed());
    }
}

// The real kinds: a registry key's close status, and an event that Reset with
// its own handle leaves open.
TEST(ScopedHandles, KeyCloseStatusAndEventKeptByResetWithItself)
{
    testsupport::CTestKey testKey;
    CScopedKey key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, testKey.SubKey().c_str(), 0, nullptr, 0, KEY_WRITE,
                                             nullptr, key.Out(), nullptr));
    EXPECT_EQ(ERROR_SUCCESS, key.Close());
    EXPECT_EQ(ERROR_INVALID_HANDLE, key.Close());

    CScopedKernelObject event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(event);
    event.Reset(event.Get());
    DWORD flags = 0;
    EXPECT_TRUE(GetHandleInformation(event.Get(), &flags));
    EXPECT_TRUE(SetEvent(event.Get()));
    const HANDLE raw = event.Get();
    EXPECT_TRUE(event.Close());
    EXPECT_FALSE(GetHandleInformation(raw, &flags));
}

}  // namespace
