// The bank-code rules of the dialog, without a window.
#include <gtest/gtest.h>

#include <string>

#include "banksetup/LoksetDlg.h"
#include "common/TestSupport.h"

namespace {

class CProbeDlg : public CLoksetDlg {
public:
    const CString& Blz() const { return m_blz; }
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
