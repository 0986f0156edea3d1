// The session keeper's file steps on real folders: the kernel data replaced by
// only what changed (and equal, file by file, to what the full copy gives), the
// redo list finished or thrown away by the next run, and reg.xml replaced,
// kept and set aside under its rotating names.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "ZelUtilities/FileAndPathUtilities.h"
#include "common/TestSupport.h"
#include "launcher/DriveFiles.h"
#include "launcher/KernelDataTransfer.h"

namespace {

using testsupport::ReadWideFile;
using testsupport::WriteWideFile;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;
using Tree = std::map<std::string, std::string>;   // relative name -> bytes ("/" for a folder)

Tree Read(const std::string& folder)
{
    Tree tree;
    for (const std::string& name : testsupport::ListTree(folder)) {
        std::string bytes = "/";
        if (name.back() != '\\')
            ReadFileBytes(folder + "\\" + name, bytes);
        tree[name] = bytes;
    }
    return tree;
}

void Write(const std::string& folder, const Tree& tree)
{
    testsupport::RemoveTree(folder);
    testsupport::MakeDirs(folder);
    for (const auto& entry : tree) {
        if (entry.second == "/")
            testsupport::MakeDirs(folder + "\\" + entry.first);
        else
            ASSERT_TRUE(WriteFileBytes(folder + "\\" + entry.first, entry.second)) << entry.first;
    }
}

std::string Describe(const Tree& tree)
{
    std::string text;
    for (const auto& entry : tree)
        text += entry.first + "=" + (entry.second.size() > 20 ? entry.second.substr(0, 20) + "..." : entry.second) + "\n";
    return text;
}

FILETIME WriteTime(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

class KernelReplacement : public ::testing::Test {
protected:
    std::string Host() const { return m_dir.Sub("host\\hbkernel"); }
    std::string Drive() const { return m_dir.Sub("drive\\hbkernel"); }
    std::string Reference() const { return m_dir.Sub("reference\\hbkernel"); }
    std::string Staging() const { return m_dir.Sub("drive\\hbkerne~"); }
    testsupport::CTempDir m_dir;
};

// The drive's set before the session, shared by every case.
const Tree kDriveSet = {
    {"bpd\\", "/"}, {"bpd\\konto.bpd", "alt konto"}, {"bpd\\weg.bpd", "wird geloescht"},
    {"bpd\\sub\\", "/"}, {"bpd\\sub\\tief.bpd", "tief"},
    {"upd\\", "/"}, {"upd\\a.upd", "a"}, {"upd\\b.upd", "b"}, {"upd\\ordner\\", "/"}, {"upd\\ordner\\x", "x"},
    {"bpk\\", "/"}, {"bpk\\schluessel.bpk", "alt"}, {"bpk\\nur-auf-dem-laufwerk.bpk", "bleibt"},
    {"ptsec\\", "/"}, {"ptsec\\geheim", "unberuehrt"},
};

// Whatever the session did on the host, the drive ends as the full copy leaves it.
TEST_F(KernelReplacement, EqualsTheFullCopyFileByFile)
{
    struct Case {
        const char* label;
        Tree host;
    };
    Tree changed = kDriveSet;
    changed.erase("ptsec\\");
    changed.erase("ptsec\\geheim");
    Tree edited = changed;
    edited["bpd\\konto.bpd"] = "neu konto, laenger als vorher";
    edited.erase("bpd\\weg.bpd");
    edited["bpd\\neu.bpd"] = "neu";
    edited["upd\\b.upd"] = "B";
    edited.erase("upd\\ordner\\");
    edited.erase("upd\\ordner\\x");
    edited["upd\\ordner"] = "jetzt eine Datei";
    edited["bpk\\schluessel.bpk"] = "neu";
    edited["bpk\\neu.bpk"] = "neu";
    Tree withoutUpd = changed;
    for (auto it = withoutUpd.begin(); it != withoutUpd.end();)
        it = it->first.compare(0, 4, "upd\\") == 0 ? withoutUpd.erase(it) : std::next(it);
    withoutUpd["bpd\\konto.bpd"] = "geaendert";
    const Case cases[] = {
        {"nothing changed", changed},
        {"added, changed and deleted in each folder; a folder became a file", edited},
        {"upd missing on the host", withoutUpd},
        {"empty folders on the host", {{"bpd\\", "/"}, {"upd\\", "/"}, {"bpk\\", "/"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Write(Host(), c.host);
        Write(Drive(), kDriveSet);
        Write(Reference(), kDriveSet);
        ASSERT_EQ(Describe(kDriveSet), Describe(Read(Drive())));
        const kerneldata::CKernelSave result = kerneldata::ReplaceKernelData(Host(), Drive());
        EXPECT_NE(kerneldata::CKernelSave::Failed, result);
        CFileAndPathUtilities::CopyHbciKernelData(Host(), Reference());
        Tree expected = Read(Reference());
        if (c.host.count("upd\\") == 0) {
            // A folder the host lacks never empties the drive's (the full copy would).
            for (const auto& entry : kDriveSet) {
                if (entry.first.compare(0, 4, "upd\\") == 0)
                    expected[entry.first] = entry.second;
            }
        }
        EXPECT_EQ(Describe(expected), Describe(Read(Drive())));
        EXPECT_FALSE(CFileAndPathUtilities::DirectoryExists(Staging()));
    }
}

// The configuration's copy onto the host is checked without reading back every
// file: a copy that failed (here onto a file the host already had, held open for
// reading only) is found by its size or, at the same size, by its bytes.
TEST_F(KernelReplacement, CopyToTheHostIsCheckedFileByFile)
{
    struct Case {
        const char* label;
        const char* held;        // a host file held open during the copy, or null
        const char* heldBytes;   // what it holds
        bool arrived;
    };
    const Case cases[] = {
        {"a plain copy", nullptr, nullptr, true},
        {"an older bpk file of another size stays", "bpk\\schluessel.bpk", "aelter", false},
        {"an older bpk file of the same size stays", "bpk\\schluessel.bpk", "xyz", false},
        {"the same bytes were there already", "bpk\\schluessel.bpk", "alt", true},
        {"a file in a sub-folder", "bpd\\sub\\tief.bpd", "TIEF", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Write(Drive(), kDriveSet);
        testsupport::RemoveTree(Host());
        testsupport::MakeDirs(Host());
        if (c.held) {
            const std::string held = Host() + "\\" + c.held;
            testsupport::MakeDirs(held.substr(0, held.rfind('\\')));
            ASSERT_TRUE(WriteFileBytes(held, c.heldBytes));
            // Another time than the drive's file, as a file of its own has.
            FILETIME old = {0x12345678, 0x01d00000};
            HANDLE file = CreateFileA(held.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, file);
            SetFileTime(file, nullptr, nullptr, &old);
            CloseHandle(file);
        }
        HANDLE holder = c.held ? CreateFileA((Host() + "\\" + c.held).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                             OPEN_EXISTING, 0, nullptr)
                               : INVALID_HANDLE_VALUE;
        if (c.held) {
            ASSERT_NE(INVALID_HANDLE_VALUE, holder);
        }
        EXPECT_EQ(c.arrived, kerneldata::CopyToHost(Drive(), Host()));
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(kerneldata::HostCopyStage(Host()).c_str()));
        if (c.held) {
            CloseHandle(holder);
            // The fault happened: the copy could not replace the file.
            std::string bytes;
            ASSERT_TRUE(ReadFileBytes(Host() + "\\" + c.held, bytes));
            EXPECT_EQ(c.heldBytes, bytes);
        }
    }
}

// A copy that was cut left its stage file (a file half copied); one whose drive
// file another program holds for a moment waits for it. Either way every file
// arrives whole under its own name and no stage is left.
TEST_F(KernelReplacement, CopyToTheHostGoesThroughItsStage)
{
    const std::string stage = kerneldata::HostCopyStage(Host());
    // inTheWay: an older host file the copy must not replace, read-only or held
    // open by another program; the drive's file is read-only, which the copy
    // takes along into the stage.
    enum class InTheWay { Nothing, ReadOnly, Held };
    struct Case { const char* label; bool stageLeft; const char* heldOnDrive; InTheWay inTheWay; };
    const char* const kept = "bpk\\schluessel.bpk";
    const Case cases[] = {
        {"a stage a cut copy left", true, nullptr, InTheWay::Nothing},
        {"a drive file held for a moment", false, "bpd\\konto.bpd", InTheWay::Nothing},
        {"a read-only host file in the way", false, nullptr, InTheWay::ReadOnly},
        {"a host file held open in the way", false, nullptr, InTheWay::Held},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Write(Drive(), kDriveSet);
        testsupport::RemoveTree(Host());
        testsupport::MakeDirs(Host());
        if (c.stageLeft) {
            ASSERT_TRUE(WriteFileBytes(stage, "alt ko"));
        }
        const std::string inTheWay = Host() + "\\" + kept;
        HANDLE holder = INVALID_HANDLE_VALUE;
        if (c.inTheWay != InTheWay::Nothing) {
            testsupport::MakeDirs(inTheWay.substr(0, inTheWay.rfind('\\')));
            ASSERT_TRUE(WriteFileBytes(inTheWay, "aelter"));
            ASSERT_TRUE(SetFileAttributesA((Drive() + "\\" + kept).c_str(), FILE_ATTRIBUTE_READONLY));
            if (c.inTheWay == InTheWay::ReadOnly) {
                ASSERT_TRUE(SetFileAttributesA(inTheWay.c_str(), FILE_ATTRIBUTE_READONLY));
            } else {
                holder = CreateFileA(inTheWay.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
                ASSERT_NE(INVALID_HANDLE_VALUE, holder);
            }
        }
        // Held by another thread, which lets go after a while and notes whether
        // the copy had taken the file before.
        struct CHold { HANDLE file; std::string copied; bool copiedWhileHeld; } hold = {INVALID_HANDLE_VALUE, "", true};
        HANDLE releaser = nullptr;
        if (c.heldOnDrive) {
            hold.file = CreateFileA((Drive() + "\\" + c.heldOnDrive).c_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, hold.file);
            hold.copied = Host() + "\\" + c.heldOnDrive;
            releaser = CreateThread(nullptr, 0, [](LPVOID parameter) -> DWORD {
                CHold& h = *static_cast<CHold*>(parameter);
                Sleep(400);
                h.copiedWhileHeld = GetFileAttributesA(h.copied.c_str()) != INVALID_FILE_ATTRIBUTES;
                CloseHandle(h.file);
                return 0;
            }, &hold, 0, nullptr);
            ASSERT_NE(nullptr, releaser);
        }
        // Only the file kept from the copy makes it incomplete.
        EXPECT_EQ(c.inTheWay == InTheWay::Nothing, kerneldata::CopyToHost(Drive(), Host()));
        if (holder != INVALID_HANDLE_VALUE)
            CloseHandle(holder);
        if (releaser) {
            WaitForSingleObject(releaser, INFINITE);
            CloseHandle(releaser);
            EXPECT_FALSE(hold.copiedWhileHeld) << "copied while another program held it";
        }
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(stage.c_str()));
        Tree expected = kDriveSet;
        expected.erase("ptsec\\");
        expected.erase("ptsec\\geheim");
        if (c.inTheWay != InTheWay::Nothing)
            expected[kept] = "aelter";
        EXPECT_EQ(Describe(expected), Describe(Read(Host())));
        for (const std::string& file : {inTheWay, Drive() + "\\" + kept})
            SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// A session that changed nothing writes nothing: every file keeps its time stamp.
TEST_F(KernelReplacement, NothingChangedWritesNothing)
{
    Tree host = kDriveSet;
    host.erase("ptsec\\");
    host.erase("ptsec\\geheim");
    Write(Host(), host);
    Write(Drive(), kDriveSet);
    const std::string file = Drive() + "\\bpd\\konto.bpd";
    const FILETIME before = WriteTime(file);
    Sleep(2100);   // FAT keeps write times to two seconds
    EXPECT_EQ(kerneldata::CKernelSave::Unchanged, kerneldata::ReplaceKernelData(Host(), Drive()));
    const FILETIME after = WriteTime(file);
    EXPECT_EQ(0, CompareFileTime(&before, &after));
    EXPECT_EQ(kerneldata::CKernelSave::NothingToCarry, kerneldata::ReplaceKernelData(m_dir.Sub("nirgends"), Drive()));
}

// The next run finishes a replacement whose redo list was written whole, and
// throws away one whose list is not whole (the drive keeps its set).
TEST_F(KernelReplacement, NextRunFinishesAWholeRedoListAndDropsATornOne)
{
    struct Case {
        const char* label;
        std::string redo;
        bool finished;
    };
    const Case cases[] = {
        {"whole list", "orbwusb kernel redo 1\r\nD bpd\\weg.bpd\r\nM bpd\\neu\r\nP bpd\\konto.bpd\r\nend 3\r\n", true},
        {"list cut before its end line", "orbwusb kernel redo 1\r\nD bpd\\weg.bpd\r\nM bpd\\neu\r\n", false},
        {"count that does not match", "orbwusb kernel redo 1\r\nD bpd\\weg.bpd\r\nend 2\r\n", false},
        {"no list at all (staging only)", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Write(Drive(), kDriveSet);
        Write(Staging(), {{"bpd\\", "/"}, {"bpd\\konto.bpd", "neu"}});
        if (!c.redo.empty()) {
            ASSERT_TRUE(WriteFileBytes(Staging() + "\\redo", c.redo));
        }
        EXPECT_TRUE(kerneldata::Recover(Drive()));
        Tree expected = kDriveSet;
        if (c.finished) {
            expected.erase("bpd\\weg.bpd");
            expected["bpd\\neu\\"] = "/";
            expected["bpd\\konto.bpd"] = "neu";
        }
        EXPECT_EQ(Describe(expected), Describe(Read(Drive())));
        EXPECT_FALSE(CFileAndPathUtilities::DirectoryExists(Staging()));
        // Done again (a run cut while finishing): nothing changes.
        EXPECT_TRUE(kerneldata::Recover(Drive()));
        EXPECT_EQ(Describe(expected), Describe(Read(Drive())));
    }
}

std::wstring WideOf(const std::string& ansi)
{
    return std::wstring(ansi.begin(), ansi.end());   // the test folders' names are ASCII
}

// The list names its files in UTF-8, so that a PC with another code page
// finishes what this one began; the file calls are wide, so a name this PC's
// code page cannot spell is carried out here as well.
TEST_F(KernelReplacement, RedoListNamesSurviveAnyCodePage)
{
    const std::string ansiName = "K\xFCnde.bpd";                  // "Künde.bpd" in code page 1252
    const std::string redo = std::string("orbwusb kernel redo 2 utf-8\r\nP bpd\\K\xC3\xBCnde.bpd\r\nend 1\r\n");
    Write(Drive(), kDriveSet);
    Write(Staging(), {{"bpd\\", "/"}, {"bpd\\" + ansiName, "neu"}});
    ASSERT_TRUE(WriteFileBytes(Staging() + "\\redo", redo));
    EXPECT_TRUE(kerneldata::Recover(Drive()));
    Tree expected = kDriveSet;
    expected["bpd\\" + ansiName] = "neu";
    EXPECT_EQ(Describe(expected), Describe(Read(Drive())));
    EXPECT_FALSE(CFileAndPathUtilities::DirectoryExists(Staging()));

    // "łódź.bpd": no form in code page 1252.
    const std::string foreign = "orbwusb kernel redo 2 utf-8\r\nP bpd\\\xC5\x82\xC3\xB3" "d\xC5\xBA.bpd\r\nend 1\r\n";
    const std::wstring name = L"\\bpd\\\x0142\x00F3" L"d\x017A.bpd";
    Write(Drive(), kDriveSet);
    Write(Staging(), {{"bpd\\", "/"}});
    ASSERT_TRUE(WriteWideFile(WideOf(Staging()) + name, "neu"));
    ASSERT_TRUE(WriteFileBytes(Staging() + "\\redo", foreign));
    EXPECT_TRUE(kerneldata::Recover(Drive()));
    EXPECT_EQ("neu", ReadWideFile(WideOf(Drive()) + name));
    EXPECT_FALSE(CFileAndPathUtilities::DirectoryExists(Staging()));
}

// A run cut after its steps were carried out, before the redo list went: the
// next run carries the list out again over steps already done, among them a
// file that gave way to a folder of its name and a folder that gave way to a
// file. It finishes (the drive keeps the new set, the staging goes) and does not
// stay stuck on a step it cannot repeat.
TEST_F(KernelReplacement, ListAlreadyCarriedOutIsFinishedAgain)
{
    struct Case {
        const char* label;
        std::string redo;
        Tree staging;   // what is left of the staging: the folders of the files put in place
        Tree after;     // the drive once every step was done
    };
    Tree fileToFolder = kDriveSet;
    fileToFolder.erase("bpd\\weg.bpd");
    fileToFolder["bpd\\weg.bpd\\"] = "/";
    fileToFolder["bpd\\weg.bpd\\neu.bpd"] = "neu";
    Tree folderToFile = kDriveSet;
    folderToFile.erase("upd\\ordner\\");
    folderToFile.erase("upd\\ordner\\x");
    folderToFile["upd\\ordner"] = "jetzt eine Datei";
    const Case cases[] = {
        {"a file gave way to a folder",
         "orbwusb kernel redo 1\r\nD bpd\\weg.bpd\r\nM bpd\\weg.bpd\r\nP bpd\\weg.bpd\\neu.bpd\r\nend 3\r\n",
         {{"bpd\\", "/"}, {"bpd\\weg.bpd\\", "/"}}, fileToFolder},
        {"a folder gave way to a file", "orbwusb kernel redo 1\r\nR upd\\ordner\r\nP upd\\ordner\r\nend 2\r\n",
         {{"upd\\", "/"}}, folderToFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Write(Drive(), c.after);
        Write(Staging(), c.staging);
        ASSERT_TRUE(WriteFileBytes(Staging() + "\\redo", c.redo));
        EXPECT_TRUE(kerneldata::Recover(Drive()));
        EXPECT_EQ(Describe(c.after), Describe(Read(Drive())));
        EXPECT_FALSE(CFileAndPathUtilities::DirectoryExists(Staging()));
        testsupport::RemoveTree(Staging());
    }
}

// Every file a replacement replaces or deletes keeps its previous bytes one
// generation back, beside the set; a later replacement renews only the
// generations of what it changed.
class KernelGeneration : public KernelReplacement {
protected:
    std::string Generation() const { return m_dir.Sub("drive\\hbkerne-"); }
    // The files of the generation (its folders left out: a restore may leave one empty).
    Tree GenerationFiles() const
    {
        Tree files;
        for (const auto& entry : Read(Generation())) {
            if (entry.second != "/")
                files[entry.first] = entry.second;
        }
        return files;
    }
    // The session of EqualsTheFullCopyFileByFile: added, changed and deleted in
    // each folder, a folder that became a file.
    static Tree Edited()
    {
        Tree edited = kDriveSet;
        edited.erase("ptsec\\");
        edited.erase("ptsec\\geheim");
        edited["bpd\\konto.bpd"] = "neu konto";
        edited.erase("bpd\\weg.bpd");
        edited["bpd\\neu.bpd"] = "neu";
        edited.erase("upd\\ordner\\");
        edited.erase("upd\\ordner\\x");
        edited["upd\\ordner"] = "jetzt eine Datei";
        edited["bpk\\schluessel.bpk"] = "neu";
        return edited;
    }
    std::vector<std::string> Differing() const
    {
        std::vector<std::string> names;
        for (const kerneldata::CGenerationFile& file : kerneldata::DifferingGenerationFiles(Drive()))
            names.push_back(file.path + (file.deleted ? " (deleted)" : ""));
        return names;
    }
};

TEST_F(KernelGeneration, NamedBesideTheSetAndNeverLikeItsOtherSiblings)
{
    EXPECT_EQ("E:\\Data\\hbkerne-", kerneldata::GenerationFolder("E:\\Data\\hbkernel"));
    for (const char* target : {"E:\\Data\\hbkerne~", "E:\\Data\\hbkerne_", "E:\\Data\\hbkerne-"}) {
        SCOPED_TRACE(target);
        const std::string generation = kerneldata::GenerationFolder(target);
        EXPECT_EQ(std::string(target).size(), generation.size());
        EXPECT_NE(target, generation);
        EXPECT_EQ('=', generation.back());
    }
}

TEST_F(KernelGeneration, KeepsThePreviousBytesOfEveryReplacedOrDeletedFile)
{
    Write(Host(), Edited());
    Write(Drive(), kDriveSet);
    const FILETIME kontoTime = WriteTime(Drive() + "\\bpd\\konto.bpd");
    ASSERT_EQ(kerneldata::CKernelSave::Replaced, kerneldata::ReplaceKernelData(Host(), Drive()));
    const Tree first = {
        {"bpd\\konto.bpd", "alt konto"}, {"bpd\\weg.bpd", "wird geloescht"},
        {"upd\\ordner\\x", "x"},   // a folder that became a file: its files too
        {"bpk\\schluessel.bpk", "alt"},
    };
    EXPECT_EQ(Describe(first), Describe(GenerationFiles()));
    // Renamed, not copied: the previous file keeps its time.
    const FILETIME keptTime = WriteTime(Generation() + "\\bpd\\konto.bpd");
    EXPECT_EQ(0, CompareFileTime(&kontoTime, &keptTime));
    EXPECT_FALSE(CFileAndPathUtilities::DirectoryExists(Staging()));

    // The next session changes konto.bpd again and b.upd: only their generations
    // are renewed, the others stay one generation back.
    Tree next = Edited();
    next["bpd\\konto.bpd"] = "dritter konto";
    next["upd\\b.upd"] = "B";
    Write(Host(), next);
    ASSERT_EQ(kerneldata::CKernelSave::Replaced, kerneldata::ReplaceKernelData(Host(), Drive()));
    Tree second = first;
    second["bpd\\konto.bpd"] = "neu konto";
    second["upd\\b.upd"] = "b";
    EXPECT_EQ(Describe(second), Describe(GenerationFiles()));
    // Nothing changed: nothing written, the generation as it was.
    EXPECT_EQ(kerneldata::CKernelSave::Unchanged, kerneldata::ReplaceKernelData(Host(), Drive()));
    EXPECT_EQ(Describe(second), Describe(GenerationFiles()));
}

// An older generation in the way of a newer one gives way to it: a file where
// the newer one needs a folder, a folder where it needs the file.
TEST_F(KernelGeneration, OlderGenerationInTheWayGivesWay)
{
    struct Case {
        const char* label;
        Tree older;   // the generation before the replacement
    };
    const Case cases[] = {
        {"a file where a folder must go", {{"upd\\", "/"}, {"upd\\ordner", "eine alte Datei ordner"}}},
        {"a folder where a file must go", {{"bpd\\", "/"}, {"bpd\\konto.bpd\\", "/"}, {"bpd\\konto.bpd\\alt", "alt"}}},
        {"a file where the sub-folder must go", {{"bpk", "eine Datei bpk"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Write(Generation(), c.older);
        Write(Host(), Edited());
        Write(Drive(), kDriveSet);
        ASSERT_EQ(kerneldata::CKernelSave::Replaced, kerneldata::ReplaceKernelData(Host(), Drive()));
        Tree expected = Edited();
        expected["ptsec\\"] = "/";
        expected["ptsec\\geheim"] = "unberuehrt";
        expected["bpk\\nur-auf-dem-laufwerk.bpk"] = "bleibt";
        EXPECT_EQ(Describe(expected), Describe(Read(Drive())));
        EXPECT_EQ("alt konto", GenerationFiles()["bpd\\konto.bpd"]);
        EXPECT_EQ("x", GenerationFiles()["upd\\ordner\\x"]);
        EXPECT_EQ("alt", GenerationFiles()["bpk\\schluessel.bpk"]);
        EXPECT_FALSE(CFileAndPathUtilities::DirectoryExists(Staging()));
    }
}

// A cut between a file's move into the generation and the put of its new
// bytes leaves the file only in the generation and the staging: the next run
// puts the new one in place and leaves the generation whole.
TEST_F(KernelGeneration, ListCutBetweenKeepingAndPuttingIsFinished)
{
    Tree drive = kDriveSet;
    drive.erase("bpd\\konto.bpd");
    Write(Drive(), drive);
    Write(Generation(), {{"bpd\\", "/"}, {"bpd\\konto.bpd", "alt konto"}});
    Write(Staging(), {{"bpd\\", "/"}, {"bpd\\konto.bpd", "neu"}});
    ASSERT_TRUE(WriteFileBytes(Staging() + "\\redo", "orbwusb kernel redo 2 utf-8\r\nP bpd\\konto.bpd\r\nend 1\r\n"));
    EXPECT_TRUE(kerneldata::Recover(Drive()));
    Tree expected = kDriveSet;
    expected["bpd\\konto.bpd"] = "neu";
    EXPECT_EQ(Describe(expected), Describe(Read(Drive())));
    EXPECT_EQ(Describe({{"bpd\\konto.bpd", "alt konto"}}), Describe(GenerationFiles()));
    EXPECT_FALSE(CFileAndPathUtilities::DirectoryExists(Staging()));
}

// Support's view: the files that differ from their generation, each restored
// (or all at once) with what it replaces kept, so a second restore undoes it.
TEST_F(KernelGeneration, DifferingFilesAreListedAndRestoredUndoably)
{
    Write(Host(), Edited());
    Write(Drive(), kDriveSet);
    ASSERT_EQ(kerneldata::CKernelSave::Replaced, kerneldata::ReplaceKernelData(Host(), Drive()));
    const Tree replaced = Read(Drive());
    const std::vector<std::string> listed = {"bpd\\konto.bpd", "bpd\\weg.bpd (deleted)", "bpk\\schluessel.bpk"};
    // upd\ordner\x is not listed: its name's folder is a file now.
    EXPECT_EQ(listed, Differing());

    // One file back, and undone.
    ASSERT_EQ(kerneldata::CKernelSave::Replaced, kerneldata::RestoreGeneration(Drive(), {"bpd\\konto.bpd"}));
    Tree restored = replaced;
    restored["bpd\\konto.bpd"] = "alt konto";
    EXPECT_EQ(Describe(restored), Describe(Read(Drive())));
    EXPECT_EQ("neu konto", GenerationFiles()["bpd\\konto.bpd"]);
    EXPECT_FALSE(CFileAndPathUtilities::DirectoryExists(Staging()));
    ASSERT_EQ(kerneldata::CKernelSave::Replaced, kerneldata::RestoreGeneration(Drive(), {"bpd\\konto.bpd"}));
    EXPECT_EQ(Describe(replaced), Describe(Read(Drive())));
    EXPECT_EQ("alt konto", GenerationFiles()["bpd\\konto.bpd"]);

    // All at once, a deleted file in a folder removed whole among them.
    Write(Host(), {{"bpd\\", "/"}, {"upd\\", "/"}, {"bpk\\", "/"}});
    Write(Drive(), kDriveSet);
    testsupport::RemoveTree(Generation());
    ASSERT_EQ(kerneldata::CKernelSave::Replaced, kerneldata::ReplaceKernelData(Host(), Drive()));
    std::vector<std::string> all;
    for (const kerneldata::CGenerationFile& file : kerneldata::DifferingGenerationFiles(Drive()))
        all.push_back(file.path);
    ASSERT_EQ(6u, all.size());
    ASSERT_EQ(kerneldata::CKernelSave::Replaced, kerneldata::RestoreGeneration(Drive(), all));
    EXPECT_EQ(Describe(kDriveSet), Describe(Read(Drive())));
    EXPECT_TRUE(Differing().empty());

    // Nothing of the generation: refused, nothing changed.
    EXPECT_EQ(kerneldata::CKernelSave::Failed, kerneldata::RestoreGeneration(Drive(), {"bpd\\nie.bpd"}));
    EXPECT_EQ(Describe(kDriveSet), Describe(Read(Drive())));
}

class SnapshotFiles : public ::testing::Test {
protected:
    std::string Data() const { return m_dir.Path(); }
    std::string File(const char* name) const { return m_dir.Sub(name); }
    std::string Bytes(const char* name) const
    {
        std::string bytes;
        return ReadFileBytes(File(name), bytes) ? bytes : "<missing>";
    }
    std::string Staged(const std::string& bytes)
    {
        const std::string path = m_dir.Sub("staged.tmp");
        EXPECT_TRUE(WriteFileBytes(path, bytes));
        return path;
    }
    testsupport::CTempDir m_dir;
};

TEST_F(SnapshotFiles, ReplacementKeepsTheReplacedFileAndADamagedOneApart)
{
    ASSERT_TRUE(WriteFileBytes(File("reg.xml"), "eins"));
    ASSERT_TRUE(drivefiles::ReplaceSnapshot(Data(), Staged("zwei"), drivefiles::SetAside::Previous));
    EXPECT_EQ("zwei", Bytes("reg.xml"));
    EXPECT_EQ("eins", Bytes("reg.old"));
    // A damaged reg.xml goes to reg.bad; the good generation stays.
    ASSERT_TRUE(WriteFileBytes(File("reg.xml"), ""));
    ASSERT_TRUE(drivefiles::ReplaceSnapshot(Data(), Staged("drei"), drivefiles::SetAside::Damaged));
    EXPECT_EQ("drei", Bytes("reg.xml"));
    EXPECT_EQ("eins", Bytes("reg.old"));
    EXPECT_EQ("", Bytes("reg.bad"));
    for (const char* staging : {"reg.xm-", "reg.xm~", "reg.xb~"})
        EXPECT_EQ("<missing>", Bytes(staging)) << staging;
}

// Kept files move down a place for each newer one and none is dropped: with
// every place of a kind taken, a further session is refused, and the nine kept
// stay as they were.
TEST_F(SnapshotFiles, KeptSessionsRotateAndNoneIsDropped)
{
    const char* const sessions[] = {"1", "2", "3", "4"};
    for (const char* session : sessions)
        EXPECT_EQ("reg.new", drivefiles::KeepSession(Data(), Staged(session), drivefiles::KeptKind::Session));
    EXPECT_EQ("4", Bytes("reg.new"));
    EXPECT_EQ("3", Bytes("reg.ne2"));
    EXPECT_EQ("2", Bytes("reg.ne3"));
    EXPECT_EQ("1", Bytes("reg.ne4"));
    EXPECT_EQ("x", (WriteFileBytes(File("reg.lft"), "x"), Bytes("reg.lft")));
    EXPECT_EQ("reg.lft", drivefiles::KeepSession(Data(), Staged("y"), drivefiles::KeptKind::Leftover));
    EXPECT_EQ("y", Bytes("reg.lft"));
    EXPECT_EQ("x", Bytes("reg.lf2"));

    for (const char* session : {"5", "6", "7", "8", "9"})
        EXPECT_EQ("reg.new", drivefiles::KeepSession(Data(), Staged(session), drivefiles::KeptKind::Session));
    EXPECT_EQ("1", Bytes("reg.ne9"));
    EXPECT_EQ("", drivefiles::KeepSession(Data(), Staged("10"), drivefiles::KeptKind::Session));
    EXPECT_EQ("9", Bytes("reg.new"));
    EXPECT_EQ("1", Bytes("reg.ne9"));
    EXPECT_EQ("<missing>", Bytes("reg.xm-"));
}

// What a replacement cut at each step leaves, and what the next run makes of it.
TEST_F(SnapshotFiles, RecoveryFinishesOrUndoesACutReplacement)
{
    struct Case {
        const char* label;
        Tree before;   // the data folder as the cut run left it
        Tree after;
    };
    const Case cases[] = {
        {"cut while the image was written", {{"reg.xml", "alt"}, {"reg.xm-", "ne"}}, {{"reg.xml", "alt"}}},
        {"cut after the commit", {{"reg.xml", "alt"}, {"reg.xm~", "neu"}}, {{"reg.xml", "neu"}, {"reg.old", "alt"}}},
        {"cut after reg.xml went aside", {{"reg.old", "alt"}, {"reg.xm~", "neu"}}, {{"reg.xml", "neu"}, {"reg.old", "alt"}}},
        {"cut after the commit, damaged snapshot",
         {{"reg.xml", ""}, {"reg.old", "gut"}, {"reg.xb~", "neu"}},
         {{"reg.xml", "neu"}, {"reg.old", "gut"}, {"reg.bad", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string data = m_dir.Sub(c.label);
        Write(data, c.before);
        EXPECT_NE(drivefiles::CRecovery::Unfinished, drivefiles::RecoverSnapshot(data));
        EXPECT_EQ(Describe(c.after), Describe(Read(data)));
    }
    // A replacement that cannot be finished now (reg.xml held open) says so, and
    // the next run finishes it.
    const std::string data = m_dir.Sub("held");
    Write(data, {{"reg.xml", "alt"}, {"reg.xm~", "neu"}});
    {
        testsupport::CHeldFile held(data + "\\reg.xml");
        ASSERT_TRUE(held.Held());
        EXPECT_EQ(drivefiles::CRecovery::Unfinished, drivefiles::RecoverSnapshot(data));
    }
    EXPECT_EQ(drivefiles::CRecovery::Finished, drivefiles::RecoverSnapshot(data));
    EXPECT_EQ(Describe(Tree{{"reg.xml", "neu"}, {"reg.old", "alt"}}), Describe(Read(data)));
    EXPECT_EQ(drivefiles::CRecovery::Nothing, drivefiles::RecoverSnapshot(data));
}

}  // namespace
