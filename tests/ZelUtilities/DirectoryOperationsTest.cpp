// Directory operations on real trees in a temporary folder. Built for both
// program variants; operations only orbwusb has are tested in its build.
#include <gtest/gtest.h>

#include <algorithm>
#include <list>

#include "ZelTestSupport.h"
#include "ZelUtilities/FileAndPathUtilities.h"
#ifndef ZEL_LOKSET_VARIANT
#include "ZelUtilities/ZelDate.h"
#endif

using U = CFileAndPathUtilities;
using namespace zeltest;
using Names = std::vector<std::string>;

namespace {

class DirectoryOperations : public ::testing::Test {
protected:
    std::string P(const std::string& relative) const { return m_dir.Sub(relative); }
    // Entries ending with a backslash are folders; files hold their own name.
    void MakeTree(const std::string& root, const Names& entries)
    {
        for (const std::string& e : entries) {
            const std::string path = root + "\\" + e;
            if (!e.empty() && e.back() == '\\')
                ASSERT_TRUE(testsupport::MakeDirs(path.substr(0, path.size() - 1))) << path;
            else
                ASSERT_TRUE(MakeFile(path, e)) << path;
        }
    }
    static Names Tree(const std::string& root) { return testsupport::ListTree(root); }
    testsupport::CTempDir m_dir;
};

TEST_F(DirectoryOperations, CreateDirectoryTreeCreatesMissingLevels)
{
    const std::string path = P("a\\b\\c");
    EXPECT_TRUE(U::CreateDirectoryTree(path.c_str()));
    EXPECT_TRUE(IsDir(path));
    EXPECT_TRUE(U::CreateDirectoryTree(path.c_str()));   // already there as a directory

    ASSERT_TRUE(MakeFile(P("file")));
    EXPECT_FALSE(U::CreateDirectoryTree(P("file").c_str()));
    EXPECT_FALSE(U::CreateDirectoryTree(nullptr));
    EXPECT_FALSE(U::CreateDirectoryTree("Q:\\no\\such\\drive"));
}

TEST_F(DirectoryOperations, CreateDirectoryTreeWithTrailingBackslash)
{
    // The parent attempt creates "x\y" already, so the second attempt on
    // "x\y\" finds it existing and does not count as success.
    const std::string path = P("x\\y\\");
    EXPECT_FALSE(U::CreateDirectoryTree(path.c_str()));
    EXPECT_TRUE(IsDir(P("x")));
    EXPECT_TRUE(IsDir(P("x\\y")));
    // With the parent present the first attempt creates it.
    EXPECT_TRUE(U::CreateDirectoryTree(P("x\\z\\").c_str()));
    EXPECT_TRUE(IsDir(P("x\\z")));
}

TEST_F(DirectoryOperations, GetSubDirsFromPath)
{
    MakeTree(m_dir.Path(), {"abc\\", "abd\\inner\\", "x\\", "afile.txt"});
    std::list<std::string> all = U::GetSubDirsFromPath(m_dir.Path() + "\\");
    Names sorted(all.begin(), all.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ((Names{"abc", "abd", "x"}), sorted);

    // Without a trailing separator the last component is a name prefix.
    std::list<std::string> prefixed = U::GetSubDirsFromPath(P("ab"));
    Names sortedPrefixed(prefixed.begin(), prefixed.end());
    std::sort(sortedPrefixed.begin(), sortedPrefixed.end());
    EXPECT_EQ((Names{"abc", "abd"}), sortedPrefixed);

    EXPECT_TRUE(U::GetSubDirsFromPath(P("missing\\")).empty());
}

// The tree of most removal tests: three files directly in the folder (one
// read-only, one hidden), two in a sub-directory (one read-only).
class RemoveDirTest : public DirectoryOperations {
protected:
    void SetUp() override
    {
        MakeTree(P("x"), {"a.txt", "b.txt", "c.txt", "sub\\d.txt", "sub\\e.txt", "sub\\empty\\"});
        ASSERT_TRUE(SetReadOnly(P("x\\b.txt")));
        ASSERT_TRUE(SetFileAttributesA(P("x\\c.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));
        ASSERT_TRUE(SetReadOnly(P("x\\sub\\e.txt")));
    }
};

#ifndef ZEL_LOKSET_VARIANT
TEST_F(RemoveDirTest, KeepsFolderWithOrWithoutSeparator)
{
    for (const std::string& folder : {P("x"), P("x\\")}) {
        SCOPED_TRACE(folder);
        SetUp();
        EXPECT_EQ(5u, U::RemoveDir(folder, false));
        EXPECT_TRUE(IsDir(P("x")));
        EXPECT_EQ(Names{}, Tree(P("x")));
    }
}

TEST_F(RemoveDirTest, RemovesFolderItself)
{
    EXPECT_EQ(5u, U::RemoveDir(P("x"), true));
    EXPECT_FALSE(Exists(P("x")));
    EXPECT_EQ(0u, U::RemoveDir(P("missing"), true));
}

TEST_F(RemoveDirTest, CountsFailedDeletions)
{
    // A file held open without delete sharing cannot go; it is counted anyway
    // and the folder that still holds it stays.
    HANDLE held = CreateFileA(P("x\\sub\\d.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    EXPECT_EQ(5u, U::RemoveDir(P("x"), true));
    CloseHandle(held);
    EXPECT_EQ((Names{"sub\\", "sub\\d.txt"}), Tree(P("x")));
}
#else
TEST_F(RemoveDirTest, EmptiesAndRemoves)
{
    U::RemoveDir(P("x\\"), false);
    EXPECT_TRUE(IsDir(P("x")));
    EXPECT_EQ(Names{}, Tree(P("x")));
    SetUp();
    U::RemoveDir(P("x"), true);
    EXPECT_FALSE(Exists(P("x")));
}
#endif

// A folder of three files (one read-only) plus a matching sub-directory.
class RemoveFilesTest : public DirectoryOperations {};

TEST_F(RemoveFilesTest, DeletesWhatTheWildcardSelects)
{
    MakeTree(P("Temp"), {"a.tmp", "b.tmp", "keep.txt", "old.tmp\\one", "old.tmp\\deep\\two", "other\\c.tmp"});
    ASSERT_TRUE(SetReadOnly(P("Temp\\b.tmp")));
    // A matching file in the current directory must stay.
    MakeTree(P("cwd"), {"z.tmp"});
    CCurrentDirGuard cwd;
    ASSERT_TRUE(SetCurrentDirectoryA(P("cwd").c_str()));
#ifndef ZEL_LOKSET_VARIANT
    EXPECT_EQ(4u, U::RemoveFiles(P("Temp\\*.tmp")));
#else
    U::RemoveFiles(P("Temp\\*.tmp"));
#endif
    EXPECT_EQ((Names{"keep.txt", "other\\", "other\\c.tmp"}), Tree(P("Temp")));
    EXPECT_TRUE(Exists(P("cwd\\z.tmp")));
}

TEST_F(DirectoryOperations, CopyDirWithPrefixReplacesReadOnlyTarget)
{
    MakeTree(P("src"), {"a.txt", "b.log", "sub\\c.txt"});
    ASSERT_TRUE(MakeFile(P("dst\\old_a.txt"), "stale"));
    ASSERT_TRUE(SetReadOnly(P("dst\\old_a.txt")));
    U::CopyDir(P("src\\"), P("dst\\"), "old_");
    EXPECT_EQ((Names{"old_a.txt", "old_b.log"}), Tree(P("dst")));
    EXPECT_EQ("a.txt", ReadAll(P("dst\\old_a.txt")));
}

TEST_F(DirectoryOperations, CopyDirSelectsByNamePrefix)
{
    MakeTree(P("src"), {"a1.txt", "a2.txt", "b.txt"});
    ASSERT_TRUE(testsupport::MakeDirs(P("dst")));
    U::CopyDir(P("src\\a"), P("dst\\"), "");
    EXPECT_EQ((Names{"a1.txt", "a2.txt"}), Tree(P("dst")));
    U::CopyDir(P("src\\"), P("nodst\\"), "");   // the target is not created
    EXPECT_FALSE(Exists(P("nodst")));
}

TEST_F(DirectoryOperations, CopyDirRekursivWithAndWithoutSeparators)
{
    const Names tree = {"a.txt", "l1\\", "l1\\b.txt", "l1\\l2\\", "l1\\l2\\c.txt", "l1\\l2\\l3\\", "l1\\l2\\l3\\d.txt",
                        "empty\\"};
    MakeTree(P("src"), tree);
    U::CopyDirRekursiv(P("src"), P("out1\\dst"));
    U::CopyDirRekursiv(P("src\\"), P("out2\\dst\\"));
    EXPECT_EQ(tree.size(), Tree(P("out1\\dst")).size());
    Names sortedTree = tree;
    std::sort(sortedTree.begin(), sortedTree.end());
    EXPECT_EQ(sortedTree, Tree(P("out1\\dst")));
    EXPECT_EQ(sortedTree, Tree(P("out2\\dst")));
    EXPECT_EQ("l1\\l2\\l3\\d.txt", ReadAll(P("out1\\dst\\l1\\l2\\l3\\d.txt")));
}

TEST_F(DirectoryOperations, CopyDirRekursivOfMissingSourceMakesEmptyTarget)
{
    U::CopyDirRekursiv(P("missing"), P("dst"));
    EXPECT_TRUE(IsDir(P("dst")));
    EXPECT_EQ(Names{}, Tree(P("dst")));
    U::CopyDirRekursiv("", P("dst2"));
    EXPECT_FALSE(Exists(P("dst2")));
}

TEST_F(DirectoryOperations, CopyDirRekursivLeavesReadOnlyTargetToThePlatform)
{
    // No attribute is reset: a read-only target fares exactly as with the
    // bare platform copy (refused on Windows; replaced when Wine runs as
    // root, which ignores the missing write permission).
    ASSERT_TRUE(MakeFile(P("probe\\src"), "new"));
    ASSERT_TRUE(MakeFile(P("probe\\dst"), "stale"));
    ASSERT_TRUE(SetReadOnly(P("probe\\dst")));
    ::CopyFileA(P("probe\\src").c_str(), P("probe\\dst").c_str(), FALSE);
    const bool platformReplaces = ReadAll(P("probe\\dst")) == "new";

    MakeTree(P("src"), {"a.txt", "b.txt"});
    ASSERT_TRUE(MakeFile(P("dst\\a.txt"), "stale"));
    ASSERT_TRUE(SetReadOnly(P("dst\\a.txt")));
    U::CopyDirRekursiv(P("src"), P("dst"));
    EXPECT_EQ(platformReplaces ? "a.txt" : "stale", ReadAll(P("dst\\a.txt")));
    EXPECT_EQ("b.txt", ReadAll(P("dst\\b.txt")));
}

// The HBCI kernel's four data folders, with stale files in the target.
class HbciKernelData : public DirectoryOperations {
protected:
    void SetUp() override
    {
        MakeTree(P("src"), {"bpd\\s1", "upd\\s2", "ptsec\\s3", "bpk\\s4"});
        MakeTree(P("dst"), {"bpd\\stale1", "upd\\stale2", "ptsec\\stale3", "bpk\\stale4"});
    }
};

TEST_F(HbciKernelData, CopiesIntoTarget)
{
    U::CopyHbciKernelData(P("src"), P("dst"));
#ifndef ZEL_LOKSET_VARIANT
    // bpd and upd are replaced, ptsec is left alone, bpk is overlaid.
    EXPECT_EQ((Names{"bpd\\", "bpd\\s1", "bpk\\", "bpk\\s4", "bpk\\stale4", "ptsec\\", "ptsec\\stale3", "upd\\",
                     "upd\\s2"}),
              Tree(P("dst")));
#else
    // Nothing is emptied; all four folders are copied.
    EXPECT_EQ((Names{"bpd\\", "bpd\\s1", "bpd\\stale1", "bpk\\", "bpk\\s4", "bpk\\stale4", "ptsec\\", "ptsec\\s3",
                     "ptsec\\stale3", "upd\\", "upd\\s2", "upd\\stale2"}),
              Tree(P("dst")));
#endif
}

TEST_F(HbciKernelData, MissingSourceEmptiesNothing)
{
    U::CopyHbciKernelData(P("gone"), P("dst"));
    EXPECT_EQ((Names{"bpd\\", "bpd\\stale1", "bpk\\", "bpk\\stale4", "ptsec\\", "ptsec\\stale3", "upd\\",
                     "upd\\stale2"}),
              Tree(P("dst")));
}

TEST_F(HbciKernelData, CreatesMissingTarget)
{
    U::CopyHbciKernelData(P("src"), P("new\\hbkernel"));
#ifndef ZEL_LOKSET_VARIANT
    EXPECT_EQ((Names{"bpd\\", "bpd\\s1", "bpk\\", "bpk\\s4", "upd\\", "upd\\s2"}), Tree(P("new\\hbkernel")));
#else
    EXPECT_EQ((Names{"bpd\\", "bpd\\s1", "bpk\\", "bpk\\s4", "ptsec\\", "ptsec\\s3", "upd\\", "upd\\s2"}),
              Tree(P("new\\hbkernel")));
#endif
}

#ifndef ZEL_LOKSET_VARIANT
TEST_F(HbciKernelData, RemoveEmptiesAllFourAndKeepsThem)
{
    MakeTree(P("dst"), {"bpd\\deep\\x", "other\\keep"});
    U::RemoveHbciKernelData(P("dst"));
    EXPECT_EQ((Names{"bpd\\", "bpk\\", "other\\", "other\\keep", "ptsec\\", "upd\\"}), Tree(P("dst")));
}

TEST_F(DirectoryOperations, DirectoryExistsLeavesCurrentDirectory)
{
    MakeTree(m_dir.Path(), {"sub\\", "file.txt"});
    CCurrentDirGuard guard;
    ASSERT_TRUE(SetCurrentDirectoryA(m_dir.Path().c_str()));
    const std::string start = CurrentDir();
    struct Case { std::string path; bool expected; };
    const Case cases[] = {
        {P("sub"), true}, {P("sub\\"), true}, {"sub", true}, {"..", true},
        {P("missing"), false}, {P("file.txt"), false}, {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.expected, U::DirectoryExists(c.path));
        EXPECT_EQ(start, CurrentDir());
    }
}

TEST_F(DirectoryOperations, DirectoryExistsLeavesOtherDrivesRememberedFolder)
{
    CDriveScratch drive;
    if (!drive.Valid())
        GTEST_SKIP() << "no test drive mapped";
    ASSERT_TRUE(testsupport::MakeDirs(drive.Path() + "\\sub"));
    CCurrentDirGuard guard;
    ASSERT_TRUE(SetCurrentDirectoryA(m_dir.Path().c_str()));
    // The remembered folder of another drive ("=E:") must not move either.
    const std::string variable = "=" + drive.Drive();
    auto remembered = [&variable]() {
        char buffer[MAX_PATH] = {};
        const DWORD length = GetEnvironmentVariableA(variable.c_str(), buffer, MAX_PATH);
        return length < MAX_PATH ? std::string(buffer, length) : std::string("(too long)");
    };
    auto resolved = [&drive]() {
        char buffer[MAX_PATH] = {};
        GetFullPathNameA((drive.Drive() + "x").c_str(), MAX_PATH, buffer, nullptr);
        return std::string(buffer);
    };
    const std::string rememberedBefore = remembered();
    const std::string resolvedBefore = resolved();
    EXPECT_TRUE(U::DirectoryExists(drive.Path() + "\\sub"));
    EXPECT_EQ(rememberedBefore, remembered());
    EXPECT_EQ(resolvedBefore, resolved());
    EXPECT_EQ(m_dir.Path(), CurrentDir());
}

TEST_F(DirectoryOperations, DirectoryIsEmptyTable)
{
    MakeTree(m_dir.Path(), {"empty\\", "onlyEmptySub\\inner\\", "deepFile\\a\\b\\f.txt", "direct\\f.txt",
                            "fileAfterEmpty\\aaa\\", "fileAfterEmpty\\zzz.txt", "dotSub\\.cfg\\x.ini"});
    struct Case { const char* folder; bool nonRecursive; bool recursive; };
    const Case cases[] = {
        {"missing", true, true},
        {"empty", true, true},
        {"onlyEmptySub", false, true},
        {"deepFile", false, false},
        {"direct", false, false},
        {"fileAfterEmpty", false, false},
        {"dotSub", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(c.nonRecursive, U::DirectoryIsEmpty(P(c.folder), false));
        EXPECT_EQ(c.recursive, U::DirectoryIsEmpty(P(c.folder), true));
    }
}

class RemoveOlderThan : public DirectoryOperations {
protected:
    static std::string DaysAgo(int days)
    {
        return CZelDate::CalculateVorlaufDatum_YYYYMMDD(CZelDate::GetCurrentDate_YYYYMMTT(), -days, false);
    }
    void MakeDated(const std::string& relative, int daysAgo)
    {
        ASSERT_TRUE(MakeFile(P(relative)));
        ASSERT_TRUE(SetWriteDateUtc(P(relative), DaysAgo(daysAgo))) << relative;
    }
};

TEST_F(RemoveOlderThan, DeletesFilesBeforeTheCutOffDay)
{
    MakeDated("d\\eight.txt", 8);
    MakeDated("d\\seven.txt", 7);
    MakeDated("d\\today.txt", 0);
    MakeDated("d\\sub\\old.txt", 30);
    ASSERT_TRUE(SetReadOnly(P("d\\sub\\old.txt")));
    MakeDated("d\\sub\\deeper\\old.txt", 9);
    EXPECT_EQ(3u, U::RemoveFromDirOlderThan(P("d"), 7));
    // Emptied directories stay.
    EXPECT_EQ((Names{"seven.txt", "sub\\", "sub\\deeper\\", "today.txt"}), Tree(P("d")));
}

TEST_F(RemoveOlderThan, ZeroDaysDeletesEverythingBeforeToday)
{
    MakeDated("d\\yesterday.txt", 1);
    MakeDated("d\\today.txt", 0);
    EXPECT_EQ(1u, U::RemoveFromDirOlderThan(P("d\\"), 0));
    EXPECT_EQ(Names{"today.txt"}, Tree(P("d")));
}

// MoveFiles: source folder "s" with files and a sub-tree, target "t".
class MoveFilesTest : public DirectoryOperations {};

TEST_F(MoveFilesTest, SameSourceAndTargetChangesNothing)
{
    MakeTree(P("s"), {"a.txt"});
    EXPECT_TRUE(U::MoveFiles(P("s"), P("s"), "*"));
    EXPECT_EQ(Names{"a.txt"}, Tree(P("s")));
}

TEST_F(MoveFilesTest, MissingSourceFailsAndCreatesNoTarget)
{
    EXPECT_FALSE(U::MoveFiles(P("missing"), P("t"), "*"));
    EXPECT_FALSE(Exists(P("t")));
}

TEST_F(MoveFilesTest, MovesEverythingAndRemovesSource)
{
    MakeTree(P("s"), {"a.txt", "ro.txt", "sub\\b.txt", "sub\\deep\\c.txt", "emptysub\\"});
    ASSERT_TRUE(SetReadOnly(P("s\\ro.txt")));
    EXPECT_TRUE(U::MoveFiles(P("s"), P("t\\new"), "*"));
    EXPECT_FALSE(Exists(P("s")));
    EXPECT_EQ((Names{"a.txt", "emptysub\\", "ro.txt", "sub\\", "sub\\b.txt", "sub\\deep\\", "sub\\deep\\c.txt"}),
              Tree(P("t\\new")));
}

TEST_F(MoveFilesTest, KeepsNamesThatBeginWithADot)
{
    MakeTree(P("s"), {".profil", ".cfg\\x.ini"});
    EXPECT_TRUE(U::MoveFiles(P("s"), P("t"), "*"));
    EXPECT_EQ((Names{".cfg\\", ".cfg\\x.ini", ".profil"}), Tree(P("t")));
    EXPECT_FALSE(Exists(P("s")));
}

TEST_F(MoveFilesTest, PatternSelectsAmongOwnEntries)
{
    MakeTree(P("s"), {"a.txt", "b.log", "sub\\c.txt"});
    EXPECT_TRUE(U::MoveFiles(P("s"), P("t"), "*.txt"));
    EXPECT_EQ(Names{"a.txt"}, Tree(P("t")));
    EXPECT_EQ((Names{"b.log", "sub\\", "sub\\c.txt"}), Tree(P("s")));
}

TEST_F(MoveFilesTest, StopsAtFirstFailure)
{
    MakeTree(P("s"), {"f1.txt", "f2.txt", "f3.txt", "f4.txt", "f5.txt", "sub\\x.txt"});
    const Names order = ListingOrder(P("s"));
    ASSERT_EQ(6u, order.size());
    // Make the third plain file in listing order collide with the target.
    Names files;
    for (const std::string& n : order)
        if (n != "sub")
            files.push_back(n);
    const std::string blocked = files[2];
    MakeTree(P("t"), {blocked});
    const auto blockedAt = std::find(order.begin(), order.end(), blocked) - order.begin();

    EXPECT_FALSE(U::MoveFiles(P("s"), P("t"), "*"));
    for (size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(order[i]);
        const bool movedExpected = static_cast<long>(i) < blockedAt;
        EXPECT_EQ(movedExpected, Exists(P("s\\" + order[i])) == false);
        if (order[i] != blocked) {
            EXPECT_EQ(movedExpected, Exists(P("t\\" + order[i])));
        }
    }
    EXPECT_EQ(blocked, ReadAll(P("t\\" + blocked)));   // the existing target is untouched
    EXPECT_TRUE(IsDir(P("s")));
}
#endif

// Empty folder paths and bare roots are refused by the deleting walks. The
// current directory is a folder on the test drive, so that a walk resolved
// against "\" could only reach the test drive's root, which holds sentinels.
class RefusedFolders : public DirectoryOperations {
protected:
    void SetUp() override
    {
        if (!m_drive.Valid())
            GTEST_SKIP() << "no test drive mapped";
        m_rootSentinel = m_drive.Drive() + "\\zel_root_sentinel.tmp";
        m_rootBpd = m_drive.Drive() + "\\bpd\\sentinel.tmp";
        m_cwdSentinel = m_drive.Path() + "\\cwd\\sentinel.tmp";
        ASSERT_TRUE(MakeFile(m_rootSentinel));
        ASSERT_TRUE(MakeFile(m_rootBpd));
        ASSERT_TRUE(MakeFile(m_cwdSentinel));
        ASSERT_TRUE(SetCurrentDirectoryA((m_drive.Path() + "\\cwd").c_str()));
    }
    void TearDown() override
    {
        if (!m_drive.Valid())
            return;
        SetCurrentDirectoryA(m_cwd.Saved().c_str());
        DeleteFileA(m_rootSentinel.c_str());
        testsupport::RemoveTree(m_drive.Drive() + "\\bpd");
    }
    void ExpectSentinels()
    {
        EXPECT_TRUE(Exists(m_rootSentinel));
        EXPECT_TRUE(Exists(m_rootBpd));
        EXPECT_TRUE(Exists(m_cwdSentinel));
        EXPECT_TRUE(Exists(testsupport::TestDrive() + "\\.windows-label"));
    }
    std::vector<std::string> Folders() const
    {
        const std::string d = m_drive.Drive();
        return {"", "\\", "/", "\\\\", d, d + "\\", d + "/"};
    }
    CCurrentDirGuard m_cwd;
    CDriveScratch m_drive;
    std::string m_rootSentinel, m_rootBpd, m_cwdSentinel;
};

TEST_F(RefusedFolders, RemoveDirDeletesNothing)
{
    for (const std::string& folder : Folders()) {
        for (bool removeSelf : {false, true}) {
            SCOPED_TRACE("[" + folder + "] removeSelf=" + (removeSelf ? "true" : "false"));
#ifndef ZEL_LOKSET_VARIANT
            EXPECT_EQ(0u, U::RemoveDir(folder, removeSelf));
#else
            U::RemoveDir(folder, removeSelf);
#endif
            ExpectSentinels();
        }
    }
}

TEST_F(RefusedFolders, RemoveFilesDeletesNothingInARoot)
{
    const std::string d = m_drive.Drive();
    for (const std::string& wildcard : {std::string("\\*"), std::string("\\*.tmp"), d + "\\*", d + "*.tmp"}) {
        SCOPED_TRACE(wildcard);
#ifndef ZEL_LOKSET_VARIANT
        EXPECT_EQ(0u, U::RemoveFiles(wildcard));
#else
        U::RemoveFiles(wildcard);
#endif
        ExpectSentinels();
    }
}

TEST_F(RefusedFolders, HbciKernelDataWithEmptyFolder)
{
    U::CopyHbciKernelData(P("nowhere"), "");
    U::CopyHbciKernelData("", m_drive.Path() + "\\target");
    ExpectSentinels();
    EXPECT_FALSE(Exists(m_drive.Path() + "\\target"));
#ifndef ZEL_LOKSET_VARIANT
    U::RemoveHbciKernelData("");
    ExpectSentinels();
#endif
}

#ifndef ZEL_LOKSET_VARIANT
TEST_F(RefusedFolders, RemoveFromDirOlderThanDeletesNothing)
{
    ASSERT_TRUE(SetWriteDateUtc(m_rootSentinel, "20000101"));
    ASSERT_TRUE(SetWriteDateUtc(m_cwdSentinel, "20000101"));
    for (const std::string& folder : Folders()) {
        SCOPED_TRACE("[" + folder + "]");
        EXPECT_EQ(0u, U::RemoveFromDirOlderThan(folder, 1));
        ExpectSentinels();
    }
}
#endif

}  // namespace
