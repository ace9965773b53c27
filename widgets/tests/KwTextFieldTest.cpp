// Text field helpers on real Motif text fields and text areas: trailing blanks trimmed,
// unchanged texts left alone, formatted numbers under any LC_NUMERIC, int, float and
// hexadecimal checks with their bounds and the error box each failure shows, selections, the
// shown switch, select-all on a real Tab, commit on focus loss, and random typed texts.
#include "widgets/testsupport/KwTestApp.h"

#include <X11/keysym.h>
#include <Xm/Form.h>
#include <Xm/PushB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>

#include <cfloat>
#include <climits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "toolkit/testsupport/LocaleTestSupport.h"
#include "widgets/KwTextField.h"

namespace {

// Each test gets a popup shell of its own with a text field and, attached below it, a text area.
// The windows are real and already on screen when the test body starts, so insertion positions,
// selections and map states come from Motif and the X server.
class TextFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Stands before the first use of the shared top-level widget. If the macro ends SetUp
        // early, shell stays null, and TearDown relies on that.
        VANDRA_REQUIRE_XT_APP();
        shell = XtVaCreatePopupShell("fieldShell", topLevelShellWidgetClass, kwtest::topLevel(),
                                     nullptr);
        Widget form = XmCreateForm(shell, const_cast<char*>("form"), nullptr, 0);
        field = XmCreateTextField(form, const_cast<char*>("field"), nullptr, 0);
        XtManageChild(field);
        // Hangs the area from the field's bottom edge, so the area's place depends on the field's
        // geometry. The shown-switch test uses this to notice a field that gave up its space.
        Arg below[] = {{const_cast<char*>(XmNtopAttachment), XmATTACH_WIDGET},
                       {const_cast<char*>(XmNtopWidget), XtArgVal(field)}};
        area = XmCreateText(form, const_cast<char*>("area"), below, 2);
        XtManageChild(area);
        XtManageChild(form);
        XtPopup(shell, XtGrabNone);
        // Lets the pending map and resize events run, because the tests read geometry and window
        // attributes that settle after the popup.
        kwtest::waitIdle();
    }
    void TearDown() override {
        // GoogleTest calls TearDown even when SetUp skipped or failed, so the shell may never have
        // been created. Destroying it takes the form, field and area with it.
        if (shell)
            XtDestroyWidget(shell);
    }
    // Writes through plain Motif rather than the Kw setters, so a reader is tested on exactly the
    // given characters, trailing blanks included.
    void show(const char* text) { XmTextFieldSetString(field, const_cast<char*>(text)); }
    Widget shell = nullptr, field = nullptr, area = nullptr;
};

TEST_F(TextFieldTest, StringsAreTrimmedAndSetOnlyWhenTheyChange) {
    // Trimming works on the end only: the two leading blanks survive, while the blank, tab and
    // blank after 12 go.
    show("  12 \t ");
    EXPECT_STREQ("  12", KwTextFieldGetString(field).chars());
    EXPECT_STREQ("  12 \t ", KwTextFieldGetStringUntrimmed(field).chars());
    show("");
    EXPECT_EQ(0, KwTextFieldGetString(field).length());
    EXPECT_EQ(0, KwTextFieldGetStringUntrimmed(field).length());

    KwTextFieldSetString(field, "abcdef");
    // Writing a new text leaves the insertion point at its end, here 6 for six characters. Moving
    // it to 2 next makes a second write of the same text detectable, since that would send it back
    // to 6.
    EXPECT_EQ(6, XmTextFieldGetInsertionPosition(field));
    XmTextFieldSetInsertionPosition(field, 2);
    KwTextFieldSetString(field, "abcdef"); // the same text: the insertion point stays
    EXPECT_EQ(2, XmTextFieldGetInsertionPosition(field));
    KwTextFieldSetString(field, "xy");
    // The text did change this time, and the end of the two-character "xy" is position 2.
    EXPECT_EQ(2, XmTextFieldGetInsertionPosition(field));
    EXPECT_STREQ("xy", KwTextFieldGetString(field).chars());

    // A null format gives the short form 2.5. In the last row, -0.01 rounded to one decimal would
    // print as -0.0 with plain printf, and the setter has to drop that sign.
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
    // The rows cover trailing and leading blanks, a value above the maximum, an empty field and
    // trailing junk. The value column counts only in rows marked ok.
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
        // No row expects -7, so finding it afterwards proves that a refused text wrote nothing to
        // the output.
        float value = -7;
        EXPECT_EQ(c.ok, KwTextFieldGetFloat(field, nullptr, &value, c.minimum, c.maximum))
            << c.text;
        EXPECT_EQ(c.ok ? c.value : -7.0f, value) << c.text;
    }

    // The last rows probe the width of int. 0x1000000ff is 2^32 + 255 and would come out as 255 if
    // it were cut to 32 bits; 80000000 is INT_MAX + 1 and would wrap to INT_MIN. Both must be
    // refused, while 7fffffff is exactly INT_MAX and passes. The text -1 is well formed and fails
    // on its minimum of 0.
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
    // The cast to unsigned char matters because the ctype functions are undefined for negative
    // char values.
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // The prefix is skipped only when a hex digit follows it. For a bare "0x" the index stays on
    // the 0, and the loop below then stops at the x and refuses the text, as it does for "0xg".
    // The length test comes first so that the third character exists when it is read.
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2])))
        i += 2;
    // Reached with nothing left to read: an empty text, blanks alone or a lone sign.
    if (i >= text.size())
        return false;
    // The test below keeps texts to 14 characters, so the sum stays under 16^14 = 2^56, far from
    // overflowing a long double. The range can therefore be checked once, after the last digit.
    long double sum = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        // Lowering the case first lets one formula serve both: F becomes f, and 'f' - 'a' + 10 is
        // 15.
        sum = sum * 16 +
              (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
    }
    // The sign goes on before the range check because the int range is lopsided: -80000000 is
    // INT_MIN and accepted, while 80000000 is one too many.
    if (negative)
        sum = -sum;
    // Returns before the store, so *value keeps the caller's number on this and the other
    // failures. The comparison of want and got depends on it.
    if (sum < INT_MIN || sum > INT_MAX)
        return false;
    *value = int(sum);
    return true;
}

// Each round makes one small edit to the previous text instead of drawing a new one, so texts tend
// to stay near the border between valid and invalid numbers, where two parsers are most likely to
// differ.
TEST(HexReadingProperty, RandomEditsAgreeWithTheReference) {
    // The seed is fixed, and the output of mt19937 is laid down by the C++ standard, so a failing
    // round comes back on the next run.
    std::mt19937 random(20261219);
    const std::string alphabet = "0123456789abcdefABCDEFxX+- g";
    std::string text = "ff";
    for (int round = 0; round < 20000; ++round) {
        const int edit = int(random() % 3);
        // The position may equal the length, which is valid for an insertion at the end. The erase
        // and replace branches exclude it, so those edits leave the text unchanged there.
        const size_t at = text.empty() ? 0 : random() % (text.size() + 1);
        if (edit == 0 || text.empty())
            text.insert(at, 1, alphabet[random() % alphabet.size()]);
        else if (edit == 1 && at < text.size())
            text.erase(at, 1);
        else if (at < text.size())
            text[at] = alphabet[random() % alphabet.size()];
        // A round adds at most one character, so the text reaches 15 at most and is cut back to
        // 12. Cutting at the front can also remove a sign or split a 0x prefix, which gives
        // further odd starts.
        if (text.size() > 14)
            text.erase(0, 3);
        // Both outputs start from the same number. When both parsers refuse a text, comparing want
        // with got then also shows that the tested one left its output alone.
        int got = 12345, want = 12345;
        const bool ok = KwParseHexInt(text.c_str(), &got);
        ASSERT_EQ(referenceHex(text, &want), ok) << "'" << text << "'";
        ASSERT_EQ(want, got) << "'" << text << "'";
    }
}

// One number read from a field or a text area, and what it must give.
enum Reader { FieldInt, FieldFloat, FieldHex, AreaInt, AreaFloat };

// One row of the table drives five readers. A double holds every int and every float exactly, so
// bounds stored here come back unchanged when the test casts them to the reader's own type.
struct ValidationCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits or underscores, as GoogleTest requires.
    const char* label;
    Reader reader;
    const char* text;
    double minimum, maximum; // INT_MIN, INT_MAX or -FLT_MAX, FLT_MAX for no bound
    const char* name;        // null: silent
    bool ok;
    double value;        // stored when ok
    const char* message; // the error box's text when not ok and named
};

// GoogleTest finds this overload by the argument's type and prints the label in reports; without
// it, it would dump the raw bytes of the struct.
void PrintTo(const ValidationCase& c, std::ostream* os) {
    *os << c.label;
}

// The expected wording depends on the kind of failure: blank, malformed, or outside the bounds. An
// out-of-range text names both bounds, or just one when the other is the type's limit. Hex bounds
// appear in hex (255 as ff, 16 as 10), float bounds with three decimals. Too many digits for an
// int count as out of range, yet 1e999 in a float field counts as invalid. Names such as 100%s
// must reach the box unchanged, not be taken as a format.
const ValidationCase validationCases[] = {
    // Int fields.
    {"IntTrailingBlanks", FieldInt, "12   ", INT_MIN, INT_MAX, "Count", true, 12, nullptr},
    {"IntLeadingBlanks", FieldInt, "  -3", INT_MIN, INT_MAX, "Count", true, -3, nullptr},
    {"IntEmpty", FieldInt, "", 1, 10, "Count", false, 0, "No value entered for Count."},
    {"IntBlanksOnly", FieldInt, "   ", 1, 10, "Count", false, 0, "No value entered for Count."},
    {"IntDecimal", FieldInt, "1.5", 1, 10, "Count", false, 0, "Invalid input for Count."},
    {"IntLoneSign", FieldInt, "-", 1, 10, "Count", false, 0, "Invalid input for Count."},
    {"IntHexPrefix", FieldInt, "0x", 1, 10, "Count", false, 0, "Invalid input for Count."},
    {"IntRange", FieldInt, "11", 1, 10, "Count", false, 0, "The valid range for Count is 1 - 10."},
    {"IntNoMinimum", FieldInt, "11", INT_MIN, 10, "Count", false, 0,
     "The value of Count must be less than or equal to 10."},
    {"IntNoMaximum", FieldInt, "0", 1, INT_MAX, "Count", false, 0,
     "The value of Count must be greater than or equal to 1."},
    {"IntBeyondTheIntRange", FieldInt, "99999999999999999999999", 0, 10, "Count", false, 0,
     "The valid range for Count is 0 - 10."},
    {"IntSilent", FieldInt, "abc", 1, 10, nullptr, false, 0, nullptr},
    {"IntVeryLong", FieldInt,
     "1111111111111111111111111111111111111111111111111111111111111111111111111111111111111111"
     "1111111111111111111111111111111111111111111111111111111111111111111111111111111111111111",
     1, 10, "Count", false, 0, "The valid range for Count is 1 - 10."},
    {"IntPercentShownLiterally", FieldInt, "%s%d", 1, 10, "100%s", false, 0,
     "Invalid input for 100%s."},
    // Float fields.
    {"FloatPlain", FieldFloat, "2.5 ", 0, 10, "Weight", true, 2.5, nullptr},
    {"FloatEmpty", FieldFloat, "", 0, 10, "Weight", false, 0, "No value entered for Weight."},
    {"FloatBeyondDouble", FieldFloat, "1e999", -FLT_MAX, FLT_MAX, "Weight", false, 0,
     "Invalid input for Weight."},
    {"FloatNan", FieldFloat, "nan", -FLT_MAX, FLT_MAX, "Weight", false, 0,
     "Invalid input for Weight."},
    {"FloatComma", FieldFloat, "1,5", 0, 10, "Weight", false, 0, "Invalid input for Weight."},
    {"FloatRange", FieldFloat, "11", 1, 10, "Weight", false, 0,
     "The valid range for Weight is 1.000 - 10.000."},
    {"FloatNoMaximum", FieldFloat, "-1", 0, FLT_MAX, "Weight", false, 0,
     "The value of Weight must be greater than or equal to 0.000."},
    {"FloatNoMinimum", FieldFloat, "11", -FLT_MAX, 10.5, "Weight", false, 0,
     "The value of Weight must be less than or equal to 10.500."},
    {"FloatSilent", FieldFloat, "11", 1, 10, nullptr, false, 0, nullptr},
    {"FloatVeryLongDigits", FieldFloat,
     "0.00000000000000000000000000000000000000000000000000000000000000000000000000000000000001"
     "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
     0, 1, "Weight", true, 0, nullptr},
    {"FloatLoneSign", FieldFloat, "+", 0, 1, "Weight", false, 0, "Invalid input for Weight."},
    {"FloatHexPrefix", FieldFloat, "0x", 0, 1, "Weight", false, 0, "Invalid input for Weight."},
    {"FloatPercentShownLiterally", FieldFloat, "%f", 0, 1, "50%d", false, 0,
     "Invalid input for 50%d."},
    // Hexadecimal fields.
    {"HexDigits", FieldHex, "1F", INT_MIN, INT_MAX, "Mask", true, 31, nullptr},
    {"HexPrefix", FieldHex, "0x1F  ", INT_MIN, INT_MAX, "Mask", true, 31, nullptr},
    {"HexEmpty", FieldHex, "", 0, 255, "Mask", false, 0, "No value entered for Mask."},
    {"HexInvalid", FieldHex, "1g", 0, 255, "Mask", false, 0, "Invalid input for Mask."},
    {"HexRange", FieldHex, "100", 0, 255, "Mask", false, 0, "The valid range for Mask is 0 - ff."},
    {"HexNoMinimum", FieldHex, "10", INT_MIN, 15, "Mask", false, 0,
     "The value of Mask must be less than or equal to f."},
    {"HexNoMaximum", FieldHex, "a", 16, INT_MAX, "Mask", false, 0,
     "The value of Mask must be greater than or equal to 10."},
    {"HexSilent", FieldHex, "zz", 0, 255, nullptr, false, 0, nullptr},
    // Text areas read their trimmed text the same way.
    {"AreaIntTrailingNewline", AreaInt, "7\n", 1, 10, "Count", true, 7, nullptr},
    {"AreaIntRange", AreaInt, "70", 1, 10, "Count", false, 0,
     "The valid range for Count is 1 - 10."},
    {"AreaFloatPlain", AreaFloat, "0.25\t", 0, 1, "Weight", true, 0.25, nullptr},
    {"AreaFloatInvalid", AreaFloat, "0.2.5", 0, 1, "Weight", false, 0, "Invalid input for Weight."},
};

// Joins the live widgets to the table. GoogleTest builds a new fixture for each row, so no text or
// box carries over from one case to the next.
class Validation : public TextFieldTest, public ::testing::WithParamInterface<ValidationCase> {};

TEST_P(Validation, givesTheResultTheOutputAndTheBoxOfTheCase) {
    const ValidationCase& c = GetParam();
    // Must agree with the switch below: a new area reader left out here would have its text put
    // into the field and then read an untouched area.
    const bool onArea = c.reader == AreaInt || c.reader == AreaFloat;
    if (onArea)
        XmTextSetString(area, const_cast<char*>(c.text));
    else
        show(c.text);
    kwtest::ModalDeadline deadline;
    std::string message;
    // A box is due only when the read fails and a name was given; a null name asks for silence.
    const bool boxExpected = !c.ok && c.name;
    // Arranged before the read, because the read is what brings up the box. The message is
    // compared afterwards with the text the row expects.
    if (boxExpected)
        kwtest::answerMessageBox("errorMessageBox", &message);
    bool ok = false;
    // All three start at -7, which no row expects, so got ends as -7 whichever reader ran and
    // refused.
    double got = -7;
    int i = -7;
    float f = -7;
    // The bounds are cast to the type of the chosen reader. An int or hex row must therefore use
    // INT_MIN and INT_MAX for an open bound, since converting FLT_MAX to int is undefined.
    switch (c.reader) {
    case FieldInt:
        ok = KwTextFieldGetInt(field, c.name, &i, int(c.minimum), int(c.maximum));
        got = i;
        break;
    case FieldHex:
        ok = KwTextFieldGetHex(field, c.name, &i, int(c.minimum), int(c.maximum));
        got = i;
        break;
    case AreaInt:
        ok = KwTextGetInt(area, c.name, &i, int(c.minimum), int(c.maximum));
        got = i;
        break;
    case FieldFloat:
        ok = KwTextFieldGetFloat(field, c.name, &f, float(c.minimum), float(c.maximum));
        got = f;
        break;
    case AreaFloat:
        ok = KwTextGetFloat(area, c.name, &f, float(c.minimum), float(c.maximum));
        got = f;
        break;
    }
    kwtest::waitIdle();
    EXPECT_EQ(ok, c.ok);
    // The comparison is exact, so a float row needs a value that float represents exactly, such as
    // 2.5 or 0.25; 0.1 would fail here through rounding alone.
    EXPECT_EQ(got, c.ok ? c.value : -7.0); // untouched on failure
    if (boxExpected) {
        EXPECT_EQ(message, c.message);
    }
    // Checked in every case: an answered box must be gone again, and a successful or silent read
    // must not have raised one.
    EXPECT_EQ(kwtest::findShown("errorMessageBox"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Readers, Validation, ::testing::ValuesIn(validationCases),
                         [](const ::testing::TestParamInfo<ValidationCase>& info) {
                             // Names each test after its row, for example
                             // Readers/Validation.givesTheResultTheOutputAndTheBoxOfTheCase/IntEmpty,
                             // so a single case can be picked with a filter.
                             return std::string(info.param.label);
                         });

TEST_F(TextFieldTest, settersLeaveAnIdenticalTextAndNeverWriteNegativeZero) {
    KwTextFieldSetInt(field, 42);
    EXPECT_STREQ("42", KwTextFieldGetString(field).chars());
    // Position 1 lies inside the text, so a needless rewrite of 42 would show up as a jump to the
    // end.
    XmTextFieldSetInsertionPosition(field, 1);
    KwTextFieldSetInt(field, 42);
    EXPECT_EQ(1, XmTextFieldGetInsertionPosition(field));
    KwTextFieldSetInt(field, -0);
    EXPECT_STREQ("0", KwTextFieldGetString(field).chars());

    // The area getters are named the other way round from the field getters: KwTextGetString keeps
    // trailing blanks, and the trimmed text has its own function, while KwTextFieldGetString
    // trims.
    KwTextSetString(area, "two\nlines  ");
    EXPECT_STREQ("two\nlines  ", KwTextGetString(area).chars());
    EXPECT_STREQ("two\nlines", KwTextGetStringTrimmed(area).chars());
    EXPECT_EQ(XmTextGetLastPosition(area), XmTextGetInsertionPosition(area));
    // The same check as for the field: an identical text, trailing blanks included, must not move
    // the insertion point away from 2.
    XmTextSetInsertionPosition(area, 2);
    KwTextSetString(area, "two\nlines  ");
    EXPECT_EQ(2, XmTextGetInsertionPosition(area));
    KwTextSetInt(area, -5);
    EXPECT_STREQ("-5", KwTextGetString(area).chars());
    // Rounds to zero from below, so the minus sign has to disappear in the area as well.
    KwTextSetFloat(area, "%.1f", -0.01f);
    EXPECT_STREQ("0.0", KwTextGetString(area).chars());
    KwTextSetFloat(area, nullptr, 0.125f);
    EXPECT_STREQ("0.125", KwTextGetString(area).chars());
}

TEST_F(TextFieldTest, numbersKeepThePointUnderADecimalCommaLocale) {
    testsupport::DecimalCommaNumbers comma;
    // Without such a locale the checks would run with a decimal point anyway and prove nothing, so
    // the test reports a skip with the reason.
    if (!comma.active())
        GTEST_SKIP() << "no decimal-comma locale: " << comma.why();
    KwTextFieldSetFloat(field, "%.2f", 1.5f);
    EXPECT_STREQ("1.50", KwTextFieldGetString(field).chars());
    KwTextSetFloat(area, nullptr, -2.5f);
    EXPECT_STREQ("-2.5", KwTextGetString(area).chars());
    float value = 0;
    // The C library's number parsing follows LC_NUMERIC: under a comma locale it would stop at the
    // point in 1.25 and accept 1,25. The reader must do the opposite in both cases.
    show("1.25");
    EXPECT_TRUE(KwTextFieldGetFloat(field, nullptr, &value, -FLT_MAX, FLT_MAX));
    EXPECT_EQ(1.25f, value);
    show("1,25");
    EXPECT_FALSE(KwTextFieldGetFloat(field, nullptr, &value, -FLT_MAX, FLT_MAX));
    // Still the number from the successful read above, so the refused text did not touch the
    // output.
    EXPECT_EQ(1.25f, value);
}

TEST_F(TextFieldTest, selectionsOfFieldsAndAreas) {
    show("selected");
    // No selection is reported as a null string, which is what distinguishes it here from a
    // selected text.
    EXPECT_TRUE(KwTextFieldGetSelection(field).isNull());
    KwTextFieldSelectAll(field);
    EXPECT_STREQ("selected", KwTextFieldGetSelection(field).chars());
    KwTextFieldClearSelection(field);
    EXPECT_TRUE(KwTextFieldGetSelection(field).isNull());

    XmTextSetString(area, const_cast<char*>("one two"));
    EXPECT_TRUE(KwTextGetSelection(area).isNull());
    // The range is half open: positions 4, 5 and 6 hold "two". Owning a selection takes a server
    // timestamp, and the last one Xt processed serves, since there is no event at hand.
    XmTextSetSelection(area, 4, 7, XtLastTimestampProcessed(kwtest::display()));
    EXPECT_STREQ("two", KwTextGetSelection(area).chars());
    KwTextClearSelection(area);
    EXPECT_TRUE(KwTextGetSelection(area).isNull());
}

// The members have the exact Xt types of the resources. XtVaGetValues writes through the addresses
// by resource size, so wider types such as int would be filled only in part.
struct Geometry {
    Position x = 0, y = 0;
    Dimension width = 0, height = 0;
    bool operator==(const Geometry& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

Geometry geometryOf(Widget w) {
    Geometry g;
    XtVaGetValues(w, XmNx, &g.x, XmNy, &g.y, XmNwidth, &g.width, XmNheight, &g.height, nullptr);
    return g;
}

TEST_F(TextFieldTest, aWidgetNotShownKeepsItsPlaceButIsNeitherDrawnNorSensitive) {
    // Taken before the switch, for both widgets, because a form that lays itself out again would
    // show in the area's position as well as in the field's.
    const Geometry fieldBefore = geometryOf(field), areaBefore = geometryOf(area);
    KwSetShown(field, false);
    kwtest::waitIdle();
    // Starts as the opposite of the expected answer, so a query that wrote nothing would fail the
    // check.
    Boolean mapped = True;
    XtVaGetValues(field, XmNmappedWhenManaged, &mapped, nullptr);
    EXPECT_FALSE(mapped);
    EXPECT_FALSE(XtIsSensitive(field));
    EXPECT_TRUE(XtIsManaged(field));
    // Asks the X server for the state of the window itself, while the checks above read what the
    // toolkit believes.
    XWindowAttributes attributes;
    XGetWindowAttributes(kwtest::display(), XtWindow(field), &attributes);
    EXPECT_EQ(IsUnmapped, attributes.map_state);
    EXPECT_TRUE(fieldBefore == geometryOf(field));
    EXPECT_TRUE(areaBefore == geometryOf(area)); // the area below does not move up

    KwSetShown(field, true);
    kwtest::waitIdle();
    XGetWindowAttributes(kwtest::display(), XtWindow(field), &attributes);
    // IsViewable is stronger than being mapped: the parent windows must be mapped too. This holds
    // because the popup shell stays up throughout the test.
    EXPECT_EQ(IsViewable, attributes.map_state);
    EXPECT_TRUE(XtIsSensitive(field));
}

// Two fields in a row of a shell of their own, for the keyboard tests.
class FocusTest : public ::testing::Test {
protected:
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        shell = XtVaCreatePopupShell("focusShell", topLevelShellWidgetClass, kwtest::topLevel(),
                                     XmNx, 20, XmNy, 20, nullptr);
        Widget form = XmCreateForm(shell, const_cast<char*>("form"), nullptr, 0);
        first = XmCreateTextField(form, const_cast<char*>("first"), nullptr, 0);
        // Places the second field to the right of the first. The tests expect Tab to lead from
        // first to second.
        Arg right[] = {{const_cast<char*>(XmNleftAttachment), XmATTACH_WIDGET},
                       {const_cast<char*>(XmNleftWidget), XtArgVal(first)}};
        second = XmCreateTextField(form, const_cast<char*>("second"), right, 2);
        XtManageChild(first);
        XtManageChild(second);
        XtManageChild(form);
        XtPopup(shell, XtGrabNone);
        kwtest::waitIdle();
        XmTextFieldSetString(first, const_cast<char*>("one"));
        XmTextFieldSetString(second, const_cast<char*>("two words"));
        // The shell has to hold the keyboard focus before the traversal call picks a field inside
        // it, otherwise typed keys would not arrive at first.
        kwtest::focusShell(shell);
        XmProcessTraversal(first, XmTRAVERSE_CURRENT);
        kwtest::waitIdle();
    }
    void TearDown() override {
        if (shell)
            XtDestroyWidget(shell);
        // Runs the events left by destroying the focused shell before the next test starts; the
        // check covers a setup that had no application at all.
        if (kwtest::testApp())
            kwtest::waitIdle();
    }
    Widget shell = nullptr, first = nullptr, second = nullptr;
};

TEST_F(FocusTest, aRealTabIntoTheFieldSelectsAllOfIt) {
    KwSelectAllOnTab(second);
    // A precondition: the Tab has to leave from the first field, or arriving in the second would
    // say nothing about the helper.
    ASSERT_EQ(first, XmGetFocusWidget(first));
    kwtest::typeKey(XK_Tab);
    ASSERT_EQ(second, XmGetFocusWidget(second));
    EXPECT_STREQ("two words", KwTextFieldGetSelection(second).chars());
    // Other keys released in the field select nothing.
    KwTextFieldClearSelection(second);
    // The selection was cleared just before, so one found after End could only come from the
    // helper reacting to the wrong key.
    kwtest::typeKey(XK_End);
    EXPECT_TRUE(KwTextFieldGetSelection(second).isNull());
}

TEST_F(FocusTest, movingTheFocusCommitsTheFieldLikeReturn) {
    KwActivateOnFocusLoss(first);
    std::vector<int> reasons;
    // A lambda without captures converts to the plain function pointer Xt wants, so the vector
    // travels as client data instead.
    XtAddCallback(
        first, XmNactivateCallback,
        [](Widget, XtPointer data, XtPointer call) {
            static_cast<std::vector<int>*>(data)->push_back(
                static_cast<XmAnyCallbackStruct*>(call)->reason);
        },
        &reasons);
    kwtest::typeKey(XK_Return);
    // Tab leaves the field, and the same callback list must run again, this time with
    // XmCR_LOSING_FOCUS as the reason. The expected vector also fixes the order and rules out a
    // second call for either key.
    kwtest::typeKey(XK_Tab);
    EXPECT_EQ(second, XmGetFocusWidget(second));
    EXPECT_EQ((std::vector<int>{XmCR_ACTIVATE, XmCR_LOSING_FOCUS}), reasons);
}

// Random texts typed into an int and a float field: an accepted value lies within its bounds,
// a refused one leaves the output as it was.
TEST_F(TextFieldTest, randomTextsAreAcceptedOnlyWithinTheirBounds) {
    std::mt19937 random(39);
    // Beyond digits and signs, the letters allow exponents, a 0x prefix and "nan", and the comma
    // and blank bring in texts such as 1,5 or trailing blanks.
    const std::string alphabet = "0123456789+-.eE xna,";
    for (int round = 0; round < 400; ++round) {
        std::string text;
        // Lengths run from 0 to 11, so the empty field turns up as well.
        const size_t length = random() % 12;
        for (size_t k = 0; k < length; ++k)
            text += alphabet[random() % alphabet.size()];
        show(text.c_str());
        // Lies outside the bounds of -50 to 5000, so an accepted read that stored nothing would
        // fail the upper check.
        int i = 12345;
        if (KwTextFieldGetInt(field, nullptr, &i, -50, 5000)) {
            EXPECT_GE(i, -50) << text;
            EXPECT_LE(i, 5000) << text;
        } else {
            EXPECT_EQ(12345, i) << text;
        }
        float f = 0.5f;
        if (KwTextFieldGetFloat(field, nullptr, &f, -2.5f, 1e6f)) {
            EXPECT_GE(f, -2.5f) << text;
            EXPECT_LE(f, 1e6f) << text;
        } else {
            EXPECT_EQ(0.5f, f) << text;
        }
        // Motif returns an allocated copy that the caller frees with XtFree. Comparing it with the
        // input shows that neither read rewrote the field, not even to trim it.
        char* shown = XmTextFieldGetString(field);
        EXPECT_STREQ(text.c_str(), shown) << "the text stays";
        XtFree(shown);
    }
}

} // namespace
