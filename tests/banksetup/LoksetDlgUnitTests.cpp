// The bank-code rules of the dialog, without a window.
#include <gtest/gtest.h>

#include <string>

#include "banksetup/LoksetDlg.h"
#include "common/TestSupport.h"
#include "common/ProgramsUnderTest.h"

namespace {

class CProbeDlg : public CLoksetDlg {
public:
    const CString& Blz() const { return m_blz; }
    HICON Icon() const { return m_hIcon; }
};

TEST(LoksetDlgRules, IsValidBlzAcceptsExactlyEightDigitsWithoutLeadingZero)
{
    struct Case { const char* text; bool valid; };
    const Case cases[] = {
        {"12345678", true}, {"10000000", true}, {"99999999", true}, {"87654321", true},
        {"01234567", false}, {"09999999", false}, {"00000000", false},
        {"1234567", false}, {"123456789", false}, {"", false},
        {"+1234567", false}, {" 1234567", false}, {"1234567 ", false}, {"-1234567", false},
        {"1234567x", false}, {"abcdefgh", false}, {"1234 678", false},
        {"-tmpdir:", false}, {"12345678 ", false},
    };
    CLoksetDlg dialog;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(c.valid, dialog.IsValidBlz(c.text));
    }
}

TEST(LoksetDlgRules, WithoutSeparatorsDropsOnlyWhatPeopleWriteBetweenDigits)
{
    struct Case { const char* text; const char* left; };
    const Case cases[] = {
        {"100 500 00", "10050000"}, {"100-500-00", "10050000"}, {"100.500.00", "10050000"},
        {"100/500/00", "10050000"}, {" 10050000\r\n", "10050000"}, {"100\t500\xA0" "00", "10050000"},
        {"100,500,00", "100,500,00"}, {"BLZ 100 500 00", "BLZ10050000"}, {"100_500_00", "100_500_00"},
        {"+100 500 00", "+10050000"}, {"", ""}, {" - ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(c.left, CLoksetDlg::WithoutSeparators(c.text));
    }
}

TEST(LoksetDlgRules, SetBlzTakesOnlyAValidCode)
{
    CProbeDlg dialog;
    EXPECT_EQ("", dialog.Blz());
    dialog.SetBlz("0123");
    EXPECT_EQ("", dialog.Blz());
    dialog.SetBlz("12345678");
    EXPECT_EQ("12345678", dialog.Blz());
    dialog.SetBlz("1234567");          // an invalid text keeps the earlier code
    EXPECT_EQ("12345678", dialog.Blz());
    dialog.SetBlz("87654321");
    EXPECT_EQ("87654321", dialog.Blz());
}

}  // namespace

namespace {

// The pictures as the program carries them, read from lokset.exe itself.
class LoksetResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_module = LoadLibraryExA(testsupport::ProgramUnderTest(LOKSET_EXE).c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(nullptr, m_module);
    }
    void TearDown() override
    {
        if (m_module)
            FreeLibrary(m_module);
    }
    HMODULE m_module = nullptr;
};

TEST_F(LoksetResources, BitmapsHaveTheirSizesAndDepth)
{
    struct Case { int id; LONG width; LONG height; };
    const Case cases[] = {{135, 72, 243}, {134, 66, 78}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        HBITMAP bitmap = static_cast<HBITMAP>(LoadImageA(m_module, MAKEINTRESOURCEA(c.id), IMAGE_BITMAP, 0, 0,
                                                         LR_CREATEDIBSECTION));
        ASSERT_NE(nullptr, bitmap);
        DIBSECTION dib = {};
        ASSERT_EQ(static_cast<int>(sizeof(dib)), GetObjectA(bitmap, sizeof(dib), &dib));
        EXPECT_EQ(c.width, dib.dsBmih.biWidth);
        EXPECT_EQ(c.height, dib.dsBmih.biHeight);
        EXPECT_EQ(24, dib.dsBmih.biBitCount);
        DeleteObject(bitmap);
    }
}

TEST_F(LoksetResources, IconGroupHoldsBothSizes)
{
    const int sizes[] = {32, 48};
    for (int size : sizes) {
        SCOPED_TRACE(size);
        HICON icon = static_cast<HICON>(LoadImageA(m_module, MAKEINTRESOURCEA(128), IMAGE_ICON, size, size, 0));
        ASSERT_NE(nullptr, icon);
        ICONINFO info = {};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP colour = {};
        ASSERT_NE(nullptr, info.hbmColor);
        GetObjectA(info.hbmColor, sizeof(colour), &colour);
        EXPECT_EQ(size, colour.bmWidth);
        EXPECT_EQ(size, colour.bmHeight);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}

}  // namespace

namespace {

// The dialog made in this process from the template linked into the test:
// what it does with its icon.
TEST(LoksetDlgWindow, SetsItsIconAndAnswersTheDragIconQuery)
{
    CProbeDlg dialog;
    ASSERT_NE(nullptr, dialog.Icon());
    ASSERT_TRUE(dialog.Create(102, nullptr));
    EXPECT_EQ(reinterpret_cast<LRESULT>(dialog.Icon()), SendMessageA(dialog.m_hWnd, WM_GETICON, ICON_BIG, 0));
    EXPECT_EQ(reinterpret_cast<LRESULT>(dialog.Icon()), SendMessageA(dialog.m_hWnd, WM_GETICON, ICON_SMALL, 0));
    EXPECT_EQ(reinterpret_cast<LRESULT>(dialog.Icon()), SendMessageA(dialog.m_hWnd, WM_QUERYDRAGICON, 0, 0));
    dialog.DestroyWindow();
}

}  // namespace

#include "banksetup/LoksetApp.h"

namespace {

// The "-tmpdir:" command line: which lines are one, and the folder they name.
TEST(LoksetCommandLine, TmpDirArgumentTakesTheQuotedFormsAndDropsTheSeparator)
{
    struct Case { const char* line; bool tmpDir; const char* folder; };
    const Case cases[] = {
        {"-tmpdir:C:\\Setup1", true, "C:\\Setup1"},
        {"-tmpdir:C:\\Setup1\\", true, "C:\\Setup1"},
        {"-tmpdir:C:\\Setup1\\\\", true, "C:\\Setup1"},
        {"-tmpdir:C:\\Bank Daten", true, "C:\\Bank Daten"},
        {"-tmpdir:\"C:\\Bank Daten\"", true, "C:\\Bank Daten"},
        {"-tmpdir:\"C:\\Bank Daten\\\"", true, "C:\\Bank Daten"},
        {"\"-tmpdir:C:\\Bank Daten\"", true, "C:\\Bank Daten"},
        {"  \"-tmpdir:C:\\Bank Daten\\\" ", true, "C:\\Bank Daten"},
        {"-tmpdir:", true, ""},
        {"-tmpdir:\"\"", true, ""},
        {"-tmpdir:Rel", true, "Rel"},
        // Not the switch: the dialog (the switch is exact, at the first character
        // or right after the quote that opens the argument).
        {"", false, ""},
        {"12345678", false, ""},
        {"-TMPDIR:C:\\Setup1", false, ""},
        {"x-tmpdir:C:\\Setup1", false, ""},
        {" -tmpdir:C:\\Setup1", false, ""},
        {"\"12345678\"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string folder = "untouched";
        EXPECT_EQ(c.tmpDir, CLoksetApp::TmpDirArgument(c.line, folder));
        EXPECT_EQ(c.tmpDir ? std::string(c.folder) : std::string("untouched"), folder);
    }
}

TEST(LoksetCommandLine, OnlyAnExistingFolderNamedFromItsRootIsUsable)
{
    testsupport::CTempDir temp;
    ASSERT_TRUE(testsupport::MakeDirs(temp.Sub("Setup1")));
    ASSERT_TRUE(testsupport::WriteFileBytes(temp.Sub("file.txt"), "x"));
    struct Case { std::string folder; bool usable; };
    const Case cases[] = {
        {temp.Sub("Setup1"), true},
        {temp.Sub("Missing"), false},
        {temp.Sub("file.txt"), false},
        {"Setup1", false},
        {"\\Setup1", false},
        {"C:", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(c.usable, CLoksetApp::IsUsableFolder(c.folder));
    }
}

}  // namespace
