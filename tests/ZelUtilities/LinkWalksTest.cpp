// The walks meet directory links (planted with "ln -s"): none of them goes
// through one, so the folder a link points to is never emptied, moved or
// copied, and a link to its own parent cannot make a walk go round.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ZelTestSupport.h"
#include "ZelUtilities/FileAndPathUtilities.h"
#include "common/PlantedLinks.h"
#ifndef ZEL_LOKSET_VARIANT
#include "ZelUtilities/ZelDate.h"
#endif

using U = CFileAndPathUtilities;
using namespace zeltest;
using Names = std::vector<std::string>;

namespace {

std::string Joined(const Names& names)
{
    std::string text;
    for (const std::string& n : names)
        text += (text.empty() ? "" : "|") + n;
    return text;
}

// Each case gets a world of its own: "outside" (two files, one in a
// sub-folder) and a tree "t" holding a.txt and sub\b.txt, with the link
// t\sub\ext pointing at "outside".
class LinkWalks : public ::testing::Test {
public:   // the cases' lambdas build on the world
    std::string Root() const { return m_root; }
    std::string In(const std::string& relative) const { return m_root + "\\" + relative; }
    void Link(const std::string& link, const std::string& target)
    {
        m_links.emplace_back(new testsupport::CPlantedLink(In(link), In(target)));
        ASSERT_TRUE(m_links.back()->Planted()) << link;
    }
    void MakeWorld(const std::string& name)
    {
        m_root = m_dir.Sub(name);
        ASSERT_TRUE(MakeFile(In("outside\\o1.txt"), "outside one"));
        ASSERT_TRUE(MakeFile(In("outside\\deep\\o2.txt"), "outside two"));
        ASSERT_TRUE(MakeFile(In("t\\a.txt"), "a"));
        ASSERT_TRUE(MakeFile(In("t\\sub\\b.txt"), "b"));
        Link("t\\sub\\ext", "outside");
    }
    void ExpectOutsideUntouched()
    {
        EXPECT_EQ((Names{"deep\\", "deep\\o2.txt", "o1.txt"}), testsupport::ListTree(In("outside")));
        EXPECT_EQ("outside one", ReadAll(In("outside\\o1.txt")));
        EXPECT_EQ("outside two", ReadAll(In("outside\\deep\\o2.txt")));
    }
    void DropLinks() { m_links.clear(); }

    testsupport::CTempDir m_dir;
    std::string m_root;
    std::vector<std::unique_ptr<testsupport::CPlantedLink>> m_links;
};

#ifndef ZEL_LOKSET_VARIANT
std::string Count(unsigned int count) { return std::to_string(count); }
#endif

TEST_F(LinkWalks, NoWalkGoesThroughALink)
{
    struct Case {
        const char* name;
        std::function<std::string(LinkWalks&)> run;   // what the operation gave back
        std::string result;
        const char* treeAfter;   // t afterwards, links as "name@"; null: not checked
    };
    // The platform here shows a link's target to every call that would remove
    // it, so the walks leave links in place.
    const Case cases[] = {
#ifndef ZEL_LOKSET_VARIANT
        {"RemoveDir, folder stays", [](LinkWalks& w) { return Count(U::RemoveDir(w.In("t"), false)); }, "2",
         "sub\\|sub\\ext@"},
        {"RemoveDir, folder too", [](LinkWalks& w) { return Count(U::RemoveDir(w.In("t\\"), true)); }, "2",
         "sub\\|sub\\ext@"},
        {"RemoveFiles", [](LinkWalks& w) { return Count(U::RemoveFiles(w.In("t\\*"))); }, "2", "sub\\|sub\\ext@"},
        {"RemoveDir of the link itself",
         [](LinkWalks& w) { return Count(U::RemoveDir(w.In("t\\sub\\ext"), true)); }, "0",
         "a.txt|sub\\|sub\\b.txt|sub\\ext@"},
        {"RemoveFromDirOlderThan",
         [](LinkWalks& w) {
             const std::string old = CZelDate::CalculateVorlaufDatum_YYYYMMDD(CZelDate::GetCurrentDate_YYYYMMTT(),
                                                                               -30, false);
             for (const char* f : {"t\\a.txt", "t\\sub\\b.txt", "outside\\o1.txt", "outside\\deep\\o2.txt"})
                 SetWriteDateUtc(w.In(f), old);
             return Count(U::RemoveFromDirOlderThan(w.In("t"), 7));
         },
         "2", "sub\\|sub\\ext@"},
        {"MoveFiles",
         [](LinkWalks& w) {
             const bool moved = U::MoveFiles(w.In("t"), w.In("m"), "*");
             // The link is not moved: the platform would move its target.
             return std::string(moved ? "true" : "false") +
                    (testsupport::IsLinkPath(w.In("t\\sub\\ext")) ? " link in place" : " link gone");
         },
         "false link in place", nullptr},
        {"DirectoryIsEmpty of a folder holding only a link to an empty folder",
         [](LinkWalks& w) {
             EXPECT_TRUE(testsupport::MakeDirs(w.In("empty")));
             EXPECT_TRUE(testsupport::MakeDirs(w.In("only")));
             w.Link("only\\ext", "empty");
             return std::string(U::DirectoryIsEmpty(w.In("only"), false) ? "empty" : "not empty") + "/" +
                    (U::DirectoryIsEmpty(w.In("only"), true) ? "empty" : "not empty");
         },
         "not empty/not empty", "a.txt|sub\\|sub\\b.txt|sub\\ext@"},
#else
        {"RemoveDir, folder stays", [](LinkWalks& w) { U::RemoveDir(w.In("t"), false); return std::string(); }, "",
         "sub\\|sub\\ext@"},
        {"RemoveFiles", [](LinkWalks& w) { U::RemoveFiles(w.In("t\\*")); return std::string(); }, "",
         "sub\\|sub\\ext@"},
#endif
        {"CopyDirRekursiv skips the link",
         [](LinkWalks& w) {
             U::CopyDirRekursiv(w.In("t"), w.In("c"));
             return Joined(testsupport::ListTreeStoppingAtLinks(w.In("c")));
         },
         "a.txt|sub\\|sub\\b.txt", "a.txt|sub\\|sub\\b.txt|sub\\ext@"},
        {"CopyDirRekursiv with a link to its own parent",
         [](LinkWalks& w) {
             w.Link("t\\loop", "t");
             U::CopyDirRekursiv(w.In("t\\"), w.In("c\\"));
             return Joined(testsupport::ListTreeStoppingAtLinks(w.In("c")));
         },
         "a.txt|sub\\|sub\\b.txt", "a.txt|loop@|sub\\|sub\\b.txt|sub\\ext@"},
        {"CopyDirRekursiv does not write through a target that is a link",
         [](LinkWalks& w) {
             w.Link("c", "outside");
             U::CopyDirRekursiv(w.In("t"), w.In("c"));
             return std::string();
         },
         "", "a.txt|sub\\|sub\\b.txt|sub\\ext@"},
        {"CopyHbciKernelData",
         [](LinkWalks& w) {
             EXPECT_TRUE(MakeFile(w.In("src\\bpd\\new.bpd"), "new"));
             EXPECT_TRUE(testsupport::MakeDirs(w.In("src\\upd")));
             w.Link("src\\upd\\ext", "outside");
             EXPECT_TRUE(MakeFile(w.In("dst\\bpd\\old.bpd"), "old"));
             w.Link("dst\\bpd\\ext", "outside");
             U::CopyHbciKernelData(w.In("src"), w.In("dst"));
             return Joined(testsupport::ListTreeStoppingAtLinks(w.In("dst")));
         },
#ifndef ZEL_LOKSET_VARIANT
         "bpd\\|bpd\\ext@|bpd\\new.bpd|bpk\\|upd\\",
#else
         "bpd\\|bpd\\ext@|bpd\\new.bpd|bpd\\old.bpd|bpk\\|ptsec\\|upd\\",
#endif
         "a.txt|sub\\|sub\\b.txt|sub\\ext@"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeWorld("case" + std::to_string(index++));
        if (HasFatalFailure())
            return;
        EXPECT_EQ(c.result, c.run(*this));
        ExpectOutsideUntouched();
        if (c.treeAfter != nullptr) {
            EXPECT_EQ(c.treeAfter, Joined(testsupport::ListTreeStoppingAtLinks(In("t"))));
        }
        DropLinks();
    }
}

#ifndef ZEL_LOKSET_VARIANT
// A tree deeper than the path limit cannot be walked to its end: the walks
// with a yes-or-no result say so instead of answering as if it were whole.
TEST_F(LinkWalks, TreeBeyondThePathLimitIsNotReportedWhole)
{
    std::string deep = m_dir.Sub("deep");
    std::wstring wide = L"\\\\?\\" + std::wstring(deep.begin(), deep.end());
    ASSERT_TRUE(CreateDirectoryW(wide.c_str(), nullptr));
    while (deep.size() < MAX_PATH + 20) {
        deep += "\\level_with_a_rather_long_name";
        wide += L"\\level_with_a_rather_long_name";
        ASSERT_TRUE(CreateDirectoryW(wide.c_str(), nullptr));
    }
    const std::wstring file = wide + L"\\kept.txt";
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, handle);
    CloseHandle(handle);
    // The walk really cannot list the deepest folder.
    WIN32_FIND_DATAA data;
    ASSERT_EQ(INVALID_HANDLE_VALUE, FindFirstFileA((deep + "\\*").c_str(), &data));

    EXPECT_FALSE(U::DirectoryIsEmpty(m_dir.Sub("deep"), true));
    EXPECT_FALSE(U::MoveFiles(m_dir.Sub("deep"), m_dir.Sub("moved"), "*"));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(file.c_str()));

    // Take the tree down from its deepest level.
    DeleteFileW(file.c_str());
    while (wide.size() > 4 + m_dir.Path().size()) {
        RemoveDirectoryW(wide.c_str());
        wide.erase(wide.rfind(L'\\'));
    }
}
#endif

}  // namespace
