// The dialog class layer: modeless and modal dialogs, data exchange, the
// binding of controls by subclassing, and the dispatch to handler members.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "ScreenTestSupport.h"
#include "classlib/Controls.h"
#include "classlib/Dialog.h"

using screentest::PumpMessages;
using screentest::TextOf;

namespace {

const UINT kTestDialog = 300;
const int kField = 1001;
const UINT kProbeFocus = WM_APP + 1;

class CTestDialog : public CDialog {
public:
    CTestDialog() : CDialog(kTestDialog) {}

    // Runs once the dialog is initialised (in the modal case: inside DoModal).
    std::function<void(CTestDialog&)> m_onInit;
    std::vector<std::string> m_calls;
    CEdit m_field;
    CButton m_okButton;
    CString m_text;
    int m_missingId = 0;     // an exchange with a control that does not exist
    BOOL m_initResult = TRUE;
    int m_focusSeen = 0;

    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        m_calls.push_back("OnInitDialog");
        if (m_onInit)
            m_onInit(*this);
        return m_initResult;
    }

protected:
    void DoDataExchange(CDataExchange* dx) override
    {
        m_calls.push_back(dx->m_bSaveAndValidate ? "exchange save" : "exchange fill");
        DDX_Control(dx, IDOK, m_okButton);
        DDX_Control(dx, kField, m_field);
        if (m_missingId)
            DDX_Text(dx, m_missingId, m_text);
        DDX_Text(dx, kField, m_text);
        DDV_MaxChars(dx, m_text, 8);
    }
    // A handler member of our own: records the focus and closes the dialog.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        if (message == kProbeFocus) {
            m_focusSeen = ::GetDlgCtrlID(::GetFocus());
            PostMessage(WM_COMMAND, IDCANCEL, 0);
            *result = 0;
            return TRUE;
        }
        return CDialog::OnWndMsg(message, wParam, lParam, result);
    }
    void OnOK() override
    {
        m_calls.push_back("OnOK");
        CDialog::OnOK();
    }
    void OnCancel() override
    {
        m_calls.push_back("OnCancel");
        CDialog::OnCancel();
    }
};

// A control object that counts the texts set on its window and passes them on.
class CCountingEdit : public CEdit {
public:
    int m_setTexts = 0;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        if (message == WM_SETTEXT)
            ++m_setTexts;   // counted, then left to the edit control itself
        return CEdit::OnWndMsg(message, wParam, lParam, result);
    }
};

class DialogLayer : public ::testing::Test {
protected:
    void SetUp() override { screentest::InitControls(); }
    void TearDown() override { PumpMessages(); }
};

}  // namespace

TEST_F(DialogLayer, ModelessDialogExchangesTextBothWays)
{
    CTestDialog dialog;
    dialog.m_text = "1234";
    ASSERT_TRUE(dialog.Create(kTestDialog, nullptr));
    PumpMessages();
    HWND field = dialog.GetDlgItem(kField);
    EXPECT_EQ(field, dialog.m_field.m_hWnd);
    EXPECT_EQ(dialog.GetDlgItem(IDOK), dialog.m_okButton.m_hWnd);
    EXPECT_EQ("1234", TextOf(field));
    EXPECT_EQ(8u, dialog.m_field.GetLimitText());

    SetWindowTextA(field, "5678");
    EXPECT_TRUE(dialog.UpdateData(TRUE));
    EXPECT_EQ("5678", dialog.m_text.str());

    dialog.m_text = "42";
    EXPECT_TRUE(dialog.UpdateData(FALSE));
    EXPECT_EQ("42", TextOf(field));
    const std::vector<std::string> expected = {"exchange fill", "OnInitDialog", "exchange save", "exchange fill"};
    EXPECT_EQ(expected, dialog.m_calls);
}

TEST_F(DialogLayer, LengthLimitHoldsForTypingAndFailsAnOverlongText)
{
    CTestDialog dialog;
    ASSERT_TRUE(dialog.Create(kTestDialog, nullptr));
    HWND field = dialog.GetDlgItem(kField);
    for (char c : std::string("123456789"))
        SendMessageA(field, WM_CHAR, static_cast<WPARAM>(c), 0);
    EXPECT_EQ("12345678", TextOf(field)) << "a ninth character is not taken";

    SetWindowTextA(field, "123456789");   // set from outside, past the limit
    EXPECT_FALSE(dialog.UpdateData(TRUE));
}

TEST_F(DialogLayer, MissingControlFailsTheExchangeAndSkipsTheRest)
{
    CTestDialog dialog;
    dialog.m_missingId = 4711;
    dialog.m_text = "777";
    ASSERT_TRUE(dialog.Create(kTestDialog, nullptr));
    EXPECT_EQ("", TextOf(dialog.GetDlgItem(kField)));
    EXPECT_FALSE(dialog.UpdateData(FALSE));
    SetWindowTextA(dialog.GetDlgItem(kField), "99");
    EXPECT_FALSE(dialog.UpdateData(TRUE));
    EXPECT_EQ("777", dialog.m_text.str());
}

TEST_F(DialogLayer, ModalDialogEndsWithTheButtonsAndKeys)
{
    struct Case {
        const char* name;
        std::function<void(CTestDialog&)> act;
        INT_PTR result;
        const char* handler;
        const char* text;   // the member afterwards
    };
    const Case cases[] = {
        {"OK button",
         [](CTestDialog& d) {
             SetWindowTextA(d.GetDlgItem(kField), "12345678");
             PostMessageA(d.GetDlgItem(IDOK), BM_CLICK, 0, 0);
         },
         IDOK, "OnOK", "12345678"},
        {"cancel button",
         [](CTestDialog& d) {
             SetWindowTextA(d.GetDlgItem(kField), "555");
             PostMessageA(d.GetDlgItem(IDCANCEL), BM_CLICK, 0, 0);
         },
         IDCANCEL, "OnCancel", "1"},
        {"Enter in the field",
         [](CTestDialog& d) {
             SetWindowTextA(d.GetDlgItem(kField), "87654321");
             PostMessageA(d.GetDlgItem(kField), WM_KEYDOWN, VK_RETURN, 0);
         },
         IDOK, "OnOK", "87654321"},
        {"Escape in the field",
         [](CTestDialog& d) { PostMessageA(d.GetDlgItem(kField), WM_KEYDOWN, VK_ESCAPE, 0); },
         IDCANCEL, "OnCancel", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDialog dialog;
        dialog.m_text = "1";
        dialog.m_onInit = c.act;
        EXPECT_EQ(c.result, dialog.DoModal());
        EXPECT_EQ(c.text, dialog.m_text.str());
        ASSERT_GE(dialog.m_calls.size(), 3u);
        EXPECT_EQ("OnInitDialog", dialog.m_calls[1]);
        EXPECT_EQ(c.handler, dialog.m_calls[2]);
        // The window and the bound controls are gone with the dialog's end.
        EXPECT_EQ(nullptr, dialog.m_hWnd);
        EXPECT_EQ(nullptr, dialog.m_field.m_hWnd);
        EXPECT_EQ(nullptr, dialog.m_okButton.m_hWnd);
    }
}

TEST_F(DialogLayer, OverlongTextKeepsAModalDialogOpen)
{
    CTestDialog dialog;
    dialog.m_onInit = [](CTestDialog& d) {
        SetWindowTextA(d.GetDlgItem(kField), "123456789");
        PostMessageA(d.GetDlgItem(IDOK), BM_CLICK, 0, 0);   // refused: the check fails
        PostMessageA(d.GetDlgItem(IDCANCEL), BM_CLICK, 0, 0);
    };
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    const std::vector<std::string> expected = {"exchange fill", "OnInitDialog", "OnOK", "exchange save", "OnCancel"};
    EXPECT_EQ(expected, dialog.m_calls);
}

TEST_F(DialogLayer, FocusFollowsTheInitialisationResult)
{
    struct Case { const char* name; BOOL initResult; int focusId; };
    const Case cases[] = {{"default focus", TRUE, kField}, {"focus set by the dialog", FALSE, IDOK}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDialog dialog;
        dialog.m_initResult = c.initResult;
        dialog.m_onInit = [&](CTestDialog& d) {
            if (!c.initResult)
                d.GotoDlgCtrl(d.m_okButton.m_hWnd);
            d.PostMessage(kProbeFocus);   // read once the modal loop runs
        };
        EXPECT_EQ(IDCANCEL, dialog.DoModal());
        EXPECT_EQ(c.focusId, dialog.m_focusSeen);
    }
}

TEST_F(DialogLayer, SubclassedControlDispatchesToItsObjectAndChainsOn)
{
    CTestDialog dialog;
    ASSERT_TRUE(dialog.Create(kTestDialog, nullptr));
    HWND button = dialog.GetDlgItem(IDCANCEL);
    const LONG_PTR original = GetWindowLongPtrA(button, GWLP_WNDPROC);
    {
        CCountingEdit counter;
        ASSERT_TRUE(counter.SubclassDlgItem(IDCANCEL, &dialog));
        EXPECT_FALSE(counter.SubclassDlgItem(IDCANCEL, &dialog)) << "bound already";
        CCountingEdit second;
        EXPECT_FALSE(second.SubclassWindow(button)) << "a window has one object";
        EXPECT_EQ(&counter, CWnd::FromHandlePermanent(button));
        SetWindowTextA(button, "Schließen");
        EXPECT_EQ(1, counter.m_setTexts);
        EXPECT_EQ("Schließen", TextOf(button)) << "the control's own handling ran";
    }
    // The object is gone: the control has its own procedure back.
    EXPECT_EQ(original, GetWindowLongPtrA(button, GWLP_WNDPROC));
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(button));
    SetWindowTextA(button, "Abbrechen");
    EXPECT_EQ("Abbrechen", TextOf(button));
}

TEST_F(DialogLayer, DestroyedWindowReleasesItsObjects)
{
    auto dialog = std::make_unique<CTestDialog>();
    ASSERT_TRUE(dialog->Create(kTestDialog, nullptr));
    HWND window = dialog->m_hWnd;
    HWND field = dialog->m_field.m_hWnd;
    ASSERT_TRUE(IsWindow(field));
    EXPECT_TRUE(dialog->DestroyWindow());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(nullptr, dialog->m_field.m_hWnd);
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(window));
    // A second creation works on the same object.
    ASSERT_TRUE(dialog->Create(kTestDialog, nullptr));
    EXPECT_NE(nullptr, dialog->m_field.m_hWnd);
    window = dialog->m_hWnd;
    dialog.reset();   // the destructor ends the open window
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(DialogLayer, MissingTemplateFails)
{
    CDialog dialog(4242);
    EXPECT_FALSE(dialog.Create(4242, nullptr));
    EXPECT_EQ(nullptr, dialog.m_hWnd);
    EXPECT_EQ(-1, dialog.DoModal());
}
