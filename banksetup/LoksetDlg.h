#pragma once
// CLoksetDlg: asks for the customer's eight-digit bank sort code and records
// it as "VurozUvezBlz" under HKCU\Software\Orbana, or "none" when the customer
// cancels. Exactly one of the two writes happens per run; a rejected entry
// writes nothing and keeps the dialog open.
#include <string>

#include "classlib/Controls.h"
#include "classlib/Dialog.h"
#include "classlib/String.h"

// The bank-code field. Separators typed between the digits are dropped; a paste
// goes in without its separators, and only when the field then holds at most
// eight digits; otherwise it is refused with the dialog's box, never cut to the
// field's length.
class CBlzEdit : public CEdit {
protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CLoksetDlg : public CDialog {
public:
    explicit CLoksetDlg(CWnd* parent = nullptr);
    ~CLoksetDlg() override;

    // Presets the code when the text is valid; otherwise the code stays as it was.
    void SetBlz(CString text);
    // True exactly for eight decimal digits whose first digit is not 0.
    bool IsValidBlz(CString text);
    // Records the text as the bank code; the result of the registry write.
    bool WriteBlz(CString text);
    // The text without the separators people write between a code's digits
    // (lokset::kBlzSeparators); every other character stays for the check.
    static std::string WithoutSeparators(const std::string& text);

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    void OnPaint();
    HCURSOR OnQueryDragIcon();

    CButton m_confirmButton;
    CBlzEdit m_blzField;
    CString m_blz;
    HICON m_hIcon;      // shared resource icon: the system owns it, nobody destroys it
};
