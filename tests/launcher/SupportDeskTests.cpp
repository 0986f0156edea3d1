// The names support may ask for: only the kept files of the data folder, in any
// case; paths, "..", reg.xml itself and other files give no name.
#include <gtest/gtest.h>

#include "launcher/SupportDesk.h"

namespace {

TEST(SupportDesk, OnlyKeptFileNamesAreTakenAndComeBackInTheirOwnSpelling)
{
    struct Row { const char* requested; const char* name; };
    const Row rows[] = {
        {"reg.old", "reg.old"}, {"REG.NEW", "reg.new"}, {"reg.Ne2", "reg.ne2"}, {"reg.ne3", "reg.ne3"},
        {"reg.lft", "reg.lft"}, {"reg.lf2", "reg.lf2"}, {"reg.lf3", "reg.lf3"}, {"reg.bad", "reg.bad"},
        {"reg.ba2", "reg.ba2"}, {"reg.ba3", "reg.ba3"},
        {"reg.xml", ""}, {"reg.xm~", ""}, {"reg.xm-", ""}, {"orb.log", ""}, {"reg.ne4", "reg.ne4"}, {"reg.lf9", "reg.lf9"}, {"reg.ne0", ""}, {"", ""},
        {"..\\reg.new", ""}, {"reg.new\\..", ""}, {"E:\\Data\\reg.new", ""}, {"\\reg.new", ""},
        {"reg.new ", ""}, {"./reg.new", ""}, {"reg.new/", ""}, {"..", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.requested);
        EXPECT_EQ(row.name, support::KeptFileName(row.requested));
    }
}

}  // namespace
