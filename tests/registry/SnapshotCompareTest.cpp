// Comparing and merging snapshot files by streaming: files made by real exports
// of trees in the test prefix's registry, the differences read back, a merged
// file imported again and its tree compared with what was asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "RegistryTestSupport.h"
#include "common/ImportReports.h"
#include "common/TestSupport.h"
#include "registry/Registry.h"
#include "registry/SnapshotCompare.h"
#include "registry/XmlReader.h"
#include "registry/XmlWriter.h"

using regtest::KeyTree;
using regtest::RawValue;
using snapshotcompare::CCompareCounts;
using snapshotcompare::CSnapshotSummary;
using snapshotcompare::CValueDiff;
using snapshotcompare::DiffKind;
using snapshotcompare::MergeOutcome;
using snapshotcompare::SnapshotHealth;
using testsupport::CTempDir;
using testsupport::CTestKey;

namespace {

RawValue Sz(const std::string& text)
{
    RawValue value;
    value.type = REG_SZ;
    value.data = text + '\0';
    return value;
}

RawValue Dword(unsigned number)
{
    RawValue value;
    value.type = REG_DWORD;
    value.data.assign(reinterpret_cast<const char*>(&number), 4);
    return value;
}

// The settings as the banking application keeps them, with key names whose
// order depends on how case is folded ("_" lies between the two cases).
KeyTree BaseTree()
{
    KeyTree tree;
    tree.values["Benutzer"] = Sz("Erika");
    tree.values["Stand"] = Sz("heute");   // rewritten at every start: not compared
    tree.subkeys["Konten"].values["Anzahl"] = Dword(2);
    tree.subkeys["Konten"].subkeys["Konto_1"].values["IBAN"] = Sz("DE02120300000000202051");
    tree.subkeys["Konten"].subkeys["KontoA"].values["IBAN"] = Sz("DE02500105170137075030");
    tree.subkeys["Konten"].subkeys["kontoB"].values["Notiz"] = Sz("alt");
    tree.subkeys["Leer"];
    return tree;
}

class SnapshotCompareTest : public ::testing::Test {
protected:
    std::string File(const std::string& name) const { return m_dir.Sub(name); }

    // tree exported as it stands in the registry, under the test key.
    std::string Snapshot(const std::string& name, const KeyTree& tree)
    {
        testsupport::DeleteHkcuTree(m_key.SubKey());
        EXPECT_TRUE(regtest::WriteTree(m_key.SubKey(), tree));
        XMLlib::XmlWriter writer;
        writer.SetFileName(File(name).c_str());
        EXPECT_TRUE(CRegistry::ExportKey(writer, m_key.FullPath().c_str()));
        writer.Close();
        return File(name);
    }

    KeyTree Imported(const std::string& file)
    {
        testsupport::DeleteHkcuTree(m_key.SubKey());
        XMLlib::XmlReader reader;
        testsupport::CBoxImportReport boxes;
        CImportOutcome outcome = CImportOutcome::FileNotRead;
        EXPECT_TRUE(CRegistry::ImportKeys(reader, file.c_str(), m_key.FullPath().c_str(), boxes, &outcome));
        EXPECT_EQ(CImportOutcome::Complete, outcome);
        KeyTree tree;
        EXPECT_TRUE(regtest::ReadTree(m_key.SubKey(), tree));
        return tree;
    }

    struct Compared {
        CSnapshotSummary base;
        std::vector<CSnapshotSummary> files;
        std::vector<CCompareCounts> counts;
        std::vector<std::vector<std::string>> lines;   // "kind path|name type text / base"
    };

    Compared Compare(const std::string& base, const std::vector<std::string>& files)
    {
        Compared result;
        result.lines.resize(files.size());
        snapshotcompare::CompareWithBase(
            base, files, m_key.FullPath(), {"Stand"},
            [&](size_t index, const CValueDiff& diff) {
                const char* kind = diff.kind == DiffKind::Added ? "+" : diff.kind == DiffKind::Changed ? "~" : "-";
                result.lines[index].push_back(std::string(kind) + diff.Identity() + " " + diff.text + " / " +
                                              diff.baseText);
            },
            result.base, result.files, result.counts);
        return result;
    }

    CTempDir m_dir;
    CTestKey m_key;
};

TEST_F(SnapshotCompareTest, DifferencesOfSeveralFilesInOnePass)
{
    const KeyTree base = BaseTree();
    KeyTree changed = base;
    changed.values["Stand"] = Sz("morgen");
    changed.subkeys["Konten"].subkeys["kontoB"].values["Notiz"] = Sz("neu");
    changed.subkeys["Konten"].subkeys["Konto_1"].values.erase("IBAN");
    changed.subkeys["Konten"].subkeys["Konto_2"].values["IBAN"] = Sz("DE88100900001234567892");
    changed.subkeys["Zahlungen"].values["Vorlage"] = Sz("Miete");
    KeyTree onlyNew;
    onlyNew.subkeys["Zahlungen"].values["Vorlage"] = Sz("Miete");

    const std::string xml = Snapshot("reg.xml", base);
    const std::string same = Snapshot("reg.old", base);
    const std::string session = Snapshot("reg.new", changed);
    const std::string empty = Snapshot("reg.ne2", onlyNew);
    const Compared result = Compare(xml, {same, session, empty, File("reg.ne3")});

    EXPECT_EQ(SnapshotHealth::Whole, result.base.health);
    EXPECT_EQ(6, result.base.values);
    EXPECT_EQ(6, result.base.keys);   // the root, Konten with three accounts, Leer
    EXPECT_FALSE(result.base.orderUnexpected);

    struct Row { size_t index; SnapshotHealth health; long long added, changed, missing; std::vector<std::string> lines; };
    const Row rows[] = {
        {0, SnapshotHealth::Whole, 0, 0, 0, {}},
        {1, SnapshotHealth::Whole, 2, 1, 1,
         {"-Konten\\Konto_1|IBAN  / DE02120300000000202051", "+Konten\\Konto_2|IBAN DE88100900001234567892 / ",
          "~Konten\\kontoB|Notiz neu / alt", "+Zahlungen|Vorlage Miete / "}},
        {2, SnapshotHealth::Whole, 1, 0, 5, {}},
        {3, SnapshotHealth::Missing, 0, 0, 5, {}},   // the ignored value is not missed
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(row.health, result.files[row.index].health);
        EXPECT_FALSE(result.files[row.index].orderUnexpected);
        EXPECT_EQ(row.added, result.counts[row.index].added);
        EXPECT_EQ(row.changed, result.counts[row.index].changed);
        EXPECT_EQ(row.missing, result.counts[row.index].missing);
        if (!row.lines.empty()) {
            EXPECT_EQ(row.lines, result.lines[row.index]);
        }
    }
}

TEST_F(SnapshotCompareTest, FilesThatAreNoWholeSnapshotAreNamedSo)
{
    const std::string xml = Snapshot("reg.xml", BaseTree());
    std::string bytes;
    ASSERT_TRUE(testsupport::ReadFileBytes(xml, bytes));
    CTestKey other;
    KeyTree small;
    small.values["x"] = Sz("y");
    ASSERT_TRUE(regtest::WriteTree(other.SubKey(), small));
    {
        XMLlib::XmlWriter writer;
        writer.SetFileName(File("other.xml").c_str());
        ASSERT_TRUE(CRegistry::ExportKey(writer, other.FullPath().c_str()));
        writer.Close();
    }
    struct Row { const char* name; std::string content; SnapshotHealth health; };
    const Row rows[] = {
        {"cut", bytes.substr(0, bytes.size() / 2), SnapshotHealth::CutShort},
        {"empty", "", SnapshotHealth::NotThisKey},
        {"garbage", "<?xml version=\"1.0\"?>\r\n<k name=\"a\" <<\r\n", SnapshotHealth::ParseError},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(testsupport::WriteFileBytes(File(row.name), row.content));
        EXPECT_EQ(row.health, snapshotcompare::Summarize(File(row.name), m_key.FullPath()).health);
    }
    EXPECT_EQ(SnapshotHealth::NotThisKey, snapshotcompare::Summarize(File("other.xml"), m_key.FullPath()).health);
    EXPECT_EQ(SnapshotHealth::Whole, snapshotcompare::Summarize(xml, m_key.FullPath()).health);
}

TEST_F(SnapshotCompareTest, MergeTakesAddedAndChangedValuesAndKeepsEverythingElse)
{
    const KeyTree base = BaseTree();
    KeyTree session = base;
    session.values["Stand"] = Sz("morgen");
    session.subkeys["Konten"].subkeys["kontoB"].values["Notiz"] = Sz("neu");
    session.subkeys["Konten"].subkeys["Konto_1"].values.erase("IBAN");
    session.subkeys["Konten"].subkeys["Konto_2"].values["IBAN"] = Sz("DE88100900001234567892");
    session.subkeys["Zahlungen"].values["Vorlage"] = Sz("Miete");
    const std::string xml = Snapshot("reg.xml", base);
    const std::string kept = Snapshot("reg.new", session);

    struct Row { const char* says; std::vector<std::string> chosen; long long taken; std::vector<const char*> expect; };
    const Row rows[] = {
        {"all", {}, 3, {"Notiz", "Konto_2", "Zahlungen"}},
        {"one line", {"Konten\\kontoB|Notiz"}, 1, {"Notiz"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.says);
        long long taken = 0;
        ASSERT_EQ(MergeOutcome::Written, snapshotcompare::MergeInto(xml, kept, File("merged.xml"), m_key.FullPath(),
                                                                    {"Stand"}, row.chosen, taken));
        EXPECT_EQ(row.taken, taken);
        KeyTree expected = base;   // nothing goes, the ignored value stays the base's
        for (const char* what : row.expect) {
            const std::string item = what;
            if (item == "Notiz")
                expected.subkeys["Konten"].subkeys["kontoB"].values["Notiz"] = Sz("neu");
            if (item == "Konto_2")
                expected.subkeys["Konten"].subkeys["Konto_2"].values["IBAN"] = Sz("DE88100900001234567892");
            if (item == "Zahlungen")
                expected.subkeys["Zahlungen"].values["Vorlage"] = Sz("Miete");
        }
        EXPECT_TRUE(expected == Imported(File("merged.xml")));
    }
    long long taken = 0;
    EXPECT_EQ(MergeOutcome::NothingToTake,
              snapshotcompare::MergeInto(xml, xml, File("none.xml"), m_key.FullPath(), {"Stand"}, {}, taken));
    EXPECT_FALSE(regtest::FileExists(File("none.xml")));
    std::string bytes;
    ASSERT_TRUE(testsupport::ReadFileBytes(kept, bytes));
    ASSERT_TRUE(testsupport::WriteFileBytes(File("cut.xml"), bytes.substr(0, bytes.size() - 40)));
    EXPECT_EQ(MergeOutcome::SourceNotWhole,
              snapshotcompare::MergeInto(xml, File("cut.xml"), File("none.xml"), m_key.FullPath(), {}, {}, taken));
    EXPECT_FALSE(regtest::FileExists(File("none.xml")));
}

TEST_F(SnapshotCompareTest, FileInAnotherOrderIsNoticedAndNeverMerged)
{
    const std::string xml = Snapshot("reg.xml", BaseTree());
    std::string bytes;
    ASSERT_TRUE(testsupport::ReadFileBytes(xml, bytes));
    // The two accounts' keys change places, as no export writes them.
    const size_t first = bytes.find("<k name=\"Konto_1\">");
    const size_t second = bytes.find("<k name=\"KontoA\">");
    ASSERT_NE(std::string::npos, first);
    ASSERT_NE(std::string::npos, second);
    std::string swapped = bytes;
    swapped.replace(second, std::strlen("<k name=\"KontoA\">"), "<k name=\"Konto_0\">");
    ASSERT_TRUE(testsupport::WriteFileBytes(File("swapped.xml"), swapped));
    EXPECT_TRUE(snapshotcompare::Summarize(File("swapped.xml"), m_key.FullPath()).orderUnexpected);
    long long taken = 0;
    EXPECT_EQ(MergeOutcome::OrderUnexpected, snapshotcompare::MergeInto(xml, File("swapped.xml"), File("m.xml"),
                                                                        m_key.FullPath(), {}, {}, taken));
}

TEST(SnapshotCompareText, ShortTextAndTypeNames)
{
    struct Row { std::string text; size_t max; std::string expected; };
    const Row rows[] = {
        {"kurz", 10, "kurz"},
        {"zehn Zeichen und mehr", 10, "zehn Zeich..."},
        {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", 2, "\xC3\xA4\xC3\xB6..."},
        {"zwei\r\nZeilen", 20, "zwei  Zeilen"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(row.expected, snapshotcompare::ShortText(row.text, row.max));
    }
    EXPECT_EQ("REG_DWORD_BIG_ENDIAN", snapshotcompare::TypeName("hex(5)"));
    EXPECT_EQ("REG_DWORD", snapshotcompare::TypeName("REG_DWORD"));
    EXPECT_EQ("hex(1234)", snapshotcompare::TypeName("hex(1234)"));
}

}  // namespace
