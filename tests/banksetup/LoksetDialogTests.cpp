// The bank-code dialog, driven on the screen like a user would drive it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "LoksetProcess.h"
#include "MsgBoxAnswerer.h"

using testsupport::CLoksetProcess;
using testsupport::MessageBoxInfo;

namespace {

const char kBankKey[] = "Software\\Orbana";
const char kBankValue[] = "VurozUvezBlz";
const char kInvalidText[] = "Bitte geben Sie eine gültige 8-stellige Bankleitzahl ein.";
const char kInvalidCaption[] = "Bankleitzahl";
const int kField = 1001;

enum class Confirm { EnterKey, Button };
enum class Cancel { EscapeKey, Button };

class LoksetDialogTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::DeleteHkcuValue(kBankKey, kBankValue); }
    void TearDown() override { testsupport::DeleteHkcuValue(kBankKey, kBankValue); }

    static bool ReadCode(std::string& code) { return testsupport::ReadHkcuString(kBankKey, kBankValue, code); }

    // Starts lokset and waits for its dialog; fails the test when it does not come.
    static void StartDialog(CLoksetProcess& lokset, const std::string& args)
    {
        ASSERT_TRUE(lokset.Start(args));
        ASSERT_NE(nullptr, lokset.WaitForDialog()) << "no dialog for \"" << args << "\"";
    }

    static void DoConfirm(CLoksetProcess& lokset, Confirm how)
    {
        if (how == Confirm::EnterKey)
            lokset.PressKey(VK_RETURN);
        else
            lokset.Click(IDOK);
    }

    static void DoCancel(CLoksetProcess& lokset, Cancel how)
    {
        if (how == Cancel::EscapeKey)
            lokset.PressKey(VK_ESCAPE);
        else
            lokset.Click(IDCANCEL);
    }

    // After a rejected entry: the box is answered, the dialog stays with the
    // field focused and its whole text selected, and nothing was written.
    static void ExpectRejected(CLoksetProcess& lokset, const std::string& entry)
    {
        MessageBoxInfo box;
        ASSERT_TRUE(testsupport::WaitForMessageBox(lokset.ProcessId(), 5000, box)) << "no message box";
        EXPECT_EQ(kInvalidCaption, box.caption);
        EXPECT_EQ(kInvalidText, box.text);
        EXPECT_EQ(lokset.Dialog(), GetWindow(box.window, GW_OWNER)) << "the box belongs to the dialog";
        EXPECT_FALSE(lokset.WaitForExit(0)) << "the dialog waits while the box is open";
        ASSERT_TRUE(testsupport::AnswerMessageBox(box, IDOK, 5000));

        EXPECT_TRUE(testsupport::WaitUntil([&] { return lokset.Focus() == lokset.Field(); }, 5000));
        EXPECT_FALSE(lokset.WaitForExit(200)) << "the dialog stays open";
        EXPECT_TRUE(IsWindowVisible(lokset.Dialog()));
        EXPECT_EQ(entry, lokset.FieldText());
        DWORD start = 99, end = 99;
        lokset.FieldSelection(start, end);
        EXPECT_EQ(0u, start);
        EXPECT_EQ(entry.size(), end);
        std::string code;
        EXPECT_FALSE(ReadCode(code)) << "written: " << code;
    }
};

TEST_F(LoksetDialogTest, ValidCodeIsWrittenAndClosesTheDialog)
{
    struct Case { const char* code; Confirm how; };
    const Case cases[] = {
        {"12345678", Confirm::EnterKey},
        {"12345678", Confirm::Button},
        {"10000000", Confirm::EnterKey},
        {"99999999", Confirm::Button},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + (c.how == Confirm::EnterKey ? " Enter" : " button"));
        testsupport::DeleteHkcuValue(kBankKey, kBankValue);
        CLoksetProcess lokset;
        StartDialog(lokset, "");
        ASSERT_TRUE(testsupport::WaitUntil([&] { return lokset.Focus() == lokset.Field(); }, 5000));
        lokset.Type(c.code);
        EXPECT_EQ(c.code, lokset.FieldText());
        DoConfirm(lokset, c.how);
        ASSERT_TRUE(lokset.WaitForExit()) << "the dialog did not close";
        std::string code;
        ASSERT_TRUE(ReadCode(code));
        EXPECT_EQ(c.code, code);
    }
}

// The code typed as it stands on a letter: the separators between the digits
// are dropped as they are typed, and the code is written as eight digits.
TEST_F(LoksetDialogTest, CodeTypedWithSeparatorsIsWrittenAsDigits)
{
    const char* const typed[] = {"100 500 00", "100-500-00", "100.500.00", "100/500/00"};
    for (const char* entry : typed) {
        SCOPED_TRACE(entry);
        testsupport::DeleteHkcuValue(kBankKey, kBankValue);
        CLoksetProcess lokset;
        StartDialog(lokset, "");
        ASSERT_TRUE(testsupport::WaitUntil([&] { return lokset.Focus() == lokset.Field(); }, 5000));
        lokset.Type(entry);
        EXPECT_EQ("10050000", lokset.FieldText());
        lokset.PressKey(VK_RETURN);
        ASSERT_TRUE(lokset.WaitForExit()) << "the dialog did not close";
        EXPECT_TRUE(testsupport::FindMessageBoxes(lokset.ProcessId()).empty());
        std::string code;
        ASSERT_TRUE(ReadCode(code));
        EXPECT_EQ("10050000", code);
    }
}

TEST_F(LoksetDialogTest, InvalidEntryShowsTheMessageBoxAndKeepsTheDialog)
{
    struct Case { const char* entry; Confirm how; };
    const Case cases[] = {
        {"01234567", Confirm::EnterKey},
        {"1234567", Confirm::Button},
        {"", Confirm::EnterKey},
        {"", Confirm::Button},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.entry + "\"" + (c.how == Confirm::EnterKey ? " Enter" : " button"));
        testsupport::DeleteHkcuValue(kBankKey, kBankValue);
        CLoksetProcess lokset;
        StartDialog(lokset, "");
        ASSERT_TRUE(testsupport::WaitUntil([&] { return lokset.Focus() == lokset.Field(); }, 5000));
        lokset.Type(c.entry);
        DoConfirm(lokset, c.how);
        ExpectRejected(lokset, c.entry);

        // The selected text is replaced by what the user types next. Under Wine the
        // button's own click handling can take the focus back after the box closed
        // (the field had it, checked above), so the keys go to the field itself.
        for (char ch : std::string("87654321"))
            SendMessageA(lokset.Field(), WM_CHAR, static_cast<unsigned char>(ch), 1);
        EXPECT_EQ("87654321", lokset.FieldText());
        DoConfirm(lokset, c.how);
        ASSERT_TRUE(lokset.WaitForExit()) << "the corrected code did not close the dialog";
        std::string code;
        ASSERT_TRUE(ReadCode(code));
        EXPECT_EQ("87654321", code);
    }
}

TEST_F(LoksetDialogTest, RejectedTwiceInOneRun)
{
    CLoksetProcess lokset;
    StartDialog(lokset, "");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return lokset.Focus() == lokset.Field(); }, 5000));
    lokset.Type("0123");
    lokset.PressKey(VK_RETURN);
    ExpectRejected(lokset, "0123");
    lokset.Type("0999999");
    lokset.PressKey(VK_RETURN);
    ExpectRejected(lokset, "0999999");
    lokset.PressKey(VK_ESCAPE);
    ASSERT_TRUE(lokset.WaitForExit());
}

TEST_F(LoksetDialogTest, CancelWritesNone)
{
    struct Case { const char* typed; Cancel how; };
    const Case cases[] = {
        {"", Cancel::EscapeKey},
        {"", Cancel::Button},
        {"12345678", Cancel::EscapeKey},
        {"12345678", Cancel::Button},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.typed + "\"" + (c.how == Cancel::EscapeKey ? " Escape" : " button"));
        testsupport::DeleteHkcuValue(kBankKey, kBankValue);
        CLoksetProcess lokset;
        StartDialog(lokset, "");
        ASSERT_TRUE(testsupport::WaitUntil([&] { return lokset.Focus() == lokset.Field(); }, 5000));
        lokset.Type(c.typed);
        DoCancel(lokset, c.how);
        ASSERT_TRUE(lokset.WaitForExit()) << "the dialog did not close";
        EXPECT_TRUE(testsupport::FindMessageBoxes(lokset.ProcessId()).empty());
        std::string code;
        ASSERT_TRUE(ReadCode(code));
        EXPECT_EQ("none", code);
    }
}

TEST_F(LoksetDialogTest, ValidCommandLinePresetsTheCodeAndFocusesConfirm)
{
    CLoksetProcess lokset;
    StartDialog(lokset, "87654321");
    EXPECT_EQ("87654321", lokset.FieldText());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return lokset.Focus() == lokset.Control(IDOK); }, 5000))
        << "focus is not on \"Setup fortsetzen\"";
    lokset.PressKey(VK_RETURN);
    ASSERT_TRUE(lokset.WaitForExit());
    std::string code;
    ASSERT_TRUE(ReadCode(code));
    EXPECT_EQ("87654321", code);
}

TEST_F(LoksetDialogTest, InvalidCommandLineLeavesTheFieldEmptyAndFocused)
{
    const char* const commandLines[] = {
        "01234567", "1234567", "123456789", "abcdefgh", "+1234567", " 1234567", "1234567x",
        "12345678 ", "-TMPDIR:C:\\Temp", "-tmpdir", "",
    };
    for (const char* commandLine : commandLines) {
        SCOPED_TRACE(std::string("\"") + commandLine + "\"");
        CLoksetProcess lokset;
        StartDialog(lokset, commandLine);
        EXPECT_TRUE(testsupport::WaitUntil([&] { return lokset.Focus() == lokset.Field(); }, 5000));
        EXPECT_EQ("", lokset.FieldText());
        lokset.PressKey(VK_ESCAPE);
        ASSERT_TRUE(lokset.WaitForExit());
    }
}

TEST_F(LoksetDialogTest, FieldTakesOnlyDigitsAndAtMostEight)
{
    struct Case { const char* typed; const char* shown; };
    const Case cases[] = {
        {"123456789", "12345678"},
        {"1a2b3c-4 5.6,7x8", "12345678"},
        {"abc", ""},
        {"1234567890123", "12345678"},
        {"100 500 00", "10050000"},     // the separators do not count against the eight
        {" - . / ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CLoksetProcess lokset;
        StartDialog(lokset, "");
        ASSERT_TRUE(testsupport::WaitUntil([&] { return lokset.Focus() == lokset.Field(); }, 5000));
        lokset.Type(c.typed);
        EXPECT_EQ(c.shown, lokset.FieldText());
        EXPECT_EQ(8, SendMessageA(lokset.Field(), EM_GETLIMITTEXT, 0, 0));
        lokset.PressKey(VK_ESCAPE);
        ASSERT_TRUE(lokset.WaitForExit());
    }
}

// Puts the text on the clipboard, as a copy from a document or a letter would.
bool SetClipboardText(const std::string& text)
{
    if (!OpenClipboard(nullptr))
        return false;
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    bool set = false;
    if (memory) {
        if (char* locked = static_cast<char*>(GlobalLock(memory))) {
            memcpy(locked, text.c_str(), text.size() + 1);
            GlobalUnlock(memory);
            set = SetClipboardData(CF_TEXT, memory) != nullptr;
        }
        if (!set)
            GlobalFree(memory);
    }
    CloseClipboard();
    return set;
}

// A pasted code goes in whole when the field then holds at most eight digits
// (the separators people write and the line end a copy brings along dropped);
// anything else is refused with the dialog's box, never cut to the field's
// eight characters.
TEST_F(LoksetDialogTest, PastedCodeIsTakenWholeOrRefused)
{
    struct Case { const char* clipboard; bool refused; const char* shown; };
    const Case cases[] = {
        {"123456789", true, ""},
        {"BLZ 12345678", true, ""},
        {"100 5OO 00", true, ""},                  // letters O for zeros
        {"100 500 00 0", true, ""},                // nine digits once the blanks are gone
        {"100,500,00", true, ""},                  // a comma is no separator of a code
        {"12345678", false, "12345678"},
        {" 87654321\r\n", false, "87654321"},
        {"100 500 00", false, "10050000"},         // as printed on letters
        {"100-500-00", false, "10050000"},
        {"100.500.00", false, "10050000"},
        {"100/500/00", false, "10050000"},
        {"100\t500\xA0" "00", false, "10050000"},     // a tab and a no-break space from a document
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clipboard);
        testsupport::DeleteHkcuValue(kBankKey, kBankValue);
        CLoksetProcess lokset;
        StartDialog(lokset, "");
        ASSERT_TRUE(testsupport::WaitUntil([&] { return lokset.Focus() == lokset.Field(); }, 5000));
        ASSERT_TRUE(SetClipboardText(c.clipboard));
        PostMessageA(lokset.Field(), WM_PASTE, 0, 0);
        if (c.refused) {
            ExpectRejected(lokset, "");
            lokset.PressKey(VK_ESCAPE);
            ASSERT_TRUE(lokset.WaitForExit());
            continue;
        }
        EXPECT_TRUE(testsupport::WaitUntil([&] { return lokset.FieldText() == c.shown; }, 5000)) << lokset.FieldText();
        lokset.PressKey(VK_RETURN);
        ASSERT_TRUE(lokset.WaitForExit());
        std::string code;
        ASSERT_TRUE(ReadCode(code));
        EXPECT_EQ(c.shown, code);
    }
}

// A static's text fits on its one line: measured in the template's font as
// this screen gives it, the text is no wider than the control (a label cut at a
// word shows only its first words).
void ExpectTextFits(HWND control, const char* text)
{
    HDC screen = GetDC(nullptr);
    const int height = -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72);
    HFONT font = CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");
    HGDIOBJ old = SelectObject(screen, font);
    SIZE size = {};
    GetTextExtentPoint32A(screen, text, static_cast<int>(strlen(text)), &size);
    SelectObject(screen, old);
    DeleteObject(font);
    ReleaseDC(nullptr, screen);
    RECT client = {};
    GetClientRect(control, &client);
    EXPECT_LE(size.cx, client.right - client.left) << "\"" << text << "\" is cut";
}

TEST_F(LoksetDialogTest, WindowMatchesItsTemplate)
{
    CLoksetProcess lokset;
    StartDialog(lokset, "");
    HWND dialog = lokset.Dialog();

    const LONG style = GetWindowLongA(dialog, GWL_STYLE);
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & WS_SYSMENU) << "no close box";
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    EXPECT_TRUE(GetWindowLongA(dialog, GWL_EXSTYLE) & WS_EX_APPWINDOW);

    struct ControlCase { int id; const char* className; const char* text; };
    const ControlCase controls[] = {
        {IDOK, "Button", "Setup fortsetzen"},
        {IDCANCEL, "Button", "Setup abbrechen"},
        {kField, "Edit", ""},
    };
    for (const ControlCase& c : controls) {
        SCOPED_TRACE(c.id);
        HWND control = lokset.Control(c.id);
        ASSERT_NE(nullptr, control);
        char className[64] = {0}, text[256] = {0};
        GetClassNameA(control, className, sizeof(className));
        GetWindowTextA(control, text, sizeof(text));
        EXPECT_STREQ(c.className, className);
        EXPECT_STREQ(c.text, text);
    }
    EXPECT_EQ(BS_DEFPUSHBUTTON, GetWindowLongA(lokset.Control(IDOK), GWL_STYLE) & 0x0F);
    EXPECT_TRUE(GetWindowLongA(lokset.Field(), GWL_STYLE) & ES_NUMBER);

    // The statics, in template order after the three controls.
    const char* const texts[] = {
        "Ich habe die Software von meiner Hausbank mit folgender Bankleitzahl",
        "Bankleitzahl (8-stellig ohne Leerstellen) ",
        nullptr,    // banner
        nullptr,    // logo
        "Orbana Software",
        "erhalten.",
    };
    HWND child = GetWindow(lokset.Control(IDCANCEL), GW_HWNDNEXT);
    for (const char* expected : texts) {
        ASSERT_NE(nullptr, child);
        char text[256] = {0};
        GetWindowTextA(child, text, sizeof(text));
        if (expected) {
            EXPECT_STREQ(expected, text);
            ExpectTextFits(child, text);
        } else {
            SCOPED_TRACE("bitmap static");
            EXPECT_EQ(SS_BITMAP, GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK);
            EXPECT_NE(0, SendMessageA(child, STM_GETIMAGE, IMAGE_BITMAP, 0));
        }
        child = GetWindow(child, GW_HWNDNEXT);
    }

    // Tab order: field, confirm, cancel, and round again.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return lokset.Focus() == lokset.Field(); }, 5000));
    const int order[] = {IDOK, IDCANCEL, kField};
    for (int id : order) {
        SCOPED_TRACE(id);
        lokset.PressKey(VK_TAB);
        EXPECT_TRUE(testsupport::WaitUntil([&] { return lokset.Focus() == lokset.Control(id); }, 5000));
    }
    lokset.PressKey(VK_ESCAPE);
    ASSERT_TRUE(lokset.WaitForExit());
}

}  // namespace
