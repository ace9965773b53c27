// Text field helpers on a real Motif text field: trailing blanks trimmed, unchanged texts left
// alone, formatted floats, float and hexadecimal checks with their bounds, and the hexadecimal
// reading against a reference over random edits.
#include "widgets/testsupport/KwTestApp.h"

#include <Xm/Form.h>
#include <Xm/TextF.h>

#include <cfloat>
#include <climits>
#include <random>
#include <string>

#include "widgets/KwTextField.h"

namespace {

class TextFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        shell = XtVaCreatePopupShell("fieldShell", topLevelShellWidgetClass, kwtest::topLevel(),
                                     nullptr);
        Widget form = XmCreateForm(shell, const_cast<char*>("form"), nullptr, 0);
        field = XmCreateTextField(form, const_cast<char*>("field"), nullptr, 0);
        XtManageChild(field);
        XtManageChild(form);
        XtPopup(shell, XtGrabNone);
        kwtest::waitIdle();
    }
    void TearDown() override {
        if (shell)
            XtDestroyWidget(shell);
    }
    void show(const char* text) { XmTextFieldSetString(field, const_cast<char*>(text)); }
    Widget shell = nullptr, field = nullptr;
};

TEST_F(TextFieldTest, StringsAreTrimmedAndSetOnlyWhenTheyChange) {
    show("  12 \t ");
    EXPECT_STREQ("  12", KwTextFieldGetString(field).chars());
    show("");
    EXPECT_EQ(0, KwTextFieldGetString(field).length());

    KwTextFieldSetString(field, "abcdef");
    EXPECT_EQ(6, XmTextFieldGetInsertionPosition(field));
    XmTextFieldSetInsertionPosition(field, 2);
    KwTextFieldSetString(field, "abcdef"); // the same text: the insertion point stays
    EXPECT_EQ(2, XmTextFieldGetInsertionPosition(field));
    KwTextFieldSetString(field, "xy");
    EXPECT_EQ(2, XmTextFieldGetInsertionPosition(field));
    EXPECT_STREQ("xy", KwTextFieldGetString(field).chars());

    struct {
        const char* format;
        float value;
        const char* text;
    } floats[] = {{nullptr, 2.5f, "2.5"}, {"%.2f", 1.0f / 3, "0.33"}, {"%.1f", -0.01f, "0.0"}};
    for (const auto& c : floats) {
        KwTextFieldSetFloat(field, c.format, c.value);
        EXPECT_STREQ(c.text, KwTextFieldGetString(field).chars()) << c.value;
    }
}

TEST_F(TextFieldTest, FloatsAndHexNumbersAreCheckedAgainstTheirBounds) {
    struct {
        const char* text;
        float minimum, maximum;
        bool ok;
        float value;
    } floats[] = {{"12  ", -FLT_MAX, FLT_MAX, true, 12},
                  {"  3.5", 0, 4, true, 3.5f},
                  {"4.5", 0, 4, false, 0},
                  {"", -FLT_MAX, FLT_MAX, false, 0},
                  {"1x", -FLT_MAX, FLT_MAX, false, 0}};
    for (const auto& c : floats) {
        show(c.text);
        float value = -7;
        EXPECT_EQ(c.ok, KwTextFieldGetFloat(field, nullptr, &value, c.minimum, c.maximum))
            << c.text;
        EXPECT_EQ(c.ok ? c.value : -7.0f, value) << c.text;
    }

    struct {
        const char* text;
        int minimum, maximum;
        bool ok;
        int value;
    } hexes[] = {{"1F", INT_MIN, INT_MAX, true, 31},
                 {"0x1F", INT_MIN, INT_MAX, true, 31},
                 {"ff  ", 0, 0xff, true, 255},
                 {"100", 0, 0xff, false, 0},
                 {"-1", 0, INT_MAX, false, 0},
                 {"", INT_MIN, INT_MAX, false, 0},
                 {"1g", INT_MIN, INT_MAX, false, 0},
                 {"0x", INT_MIN, INT_MAX, false, 0},
                 {"0x1000000ff", INT_MIN, INT_MAX, false, 0},
                 {"7fffffff", INT_MIN, INT_MAX, true, INT_MAX},
                 {"80000000", INT_MIN, INT_MAX, false, 0}};
    for (const auto& c : hexes) {
        show(c.text);
        int value = -7;
        EXPECT_EQ(c.ok, KwTextFieldGetHex(field, nullptr, &value, c.minimum, c.maximum)) << c.text;
        EXPECT_EQ(c.ok ? c.value : -7, value) << c.text;
    }
}

// The reference: optional blanks, an optional sign, an optional 0x, then at least one hex
// digit and nothing else, accumulated at unlimited width.
bool referenceHex(const std::string& text, int* value) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2])))
        i += 2;
    if (i >= text.size())
        return false;
    long double sum = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        sum = sum * 16 +
              (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
    }
    if (negative)
        sum = -sum;
    if (sum < INT_MIN || sum > INT_MAX)
        return false;
    *value = int(sum);
    return true;
}

TEST(HexReadingProperty, RandomEditsAgreeWithTheReference) {
    std::mt19937 random(20261219);
    const std::string alphabet = "0123456789abcdefABCDEFxX+- g";
    std::string text = "ff";
    for (int round = 0; round < 20000; ++round) {
        const int edit = int(random() % 3);
        const size_t at = text.empty() ? 0 : random() % (text.size() + 1);
        if (edit == 0 || text.empty())
            text.insert(at, 1, alphabet[random() % alphabet.size()]);
        else if (edit == 1 && at < text.size())
            text.erase(at, 1);
        else if (at < text.size())
            text[at] = alphabet[random() % alphabet.size()];
        if (text.size() > 14)
            text.erase(0, 3);
        int got = 12345, want = 12345;
        const bool ok = KwParseHexInt(text.c_str(), &got);
        ASSERT_EQ(referenceHex(text, &want), ok) << "'" << text << "'";
        ASSERT_EQ(want, got) << "'" << text << "'";
    }
}

} // namespace
