// Tests of the text-field validation: conversions, range messages, float formatting and the
// body-name checks.
#include "toolkit/KtTextValidator.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/LocaleTestSupport.h"

namespace {

// Keeps what it was asked to report.
class RecordingValidator : public KtTextValidator {
public:
    explicit RecordingValidator(const char* name) : KtTextValidator(name) {}
    // The text is copied into a std::string, so the tests can compare it after the message itself
    // is gone.
    void report(const KtStr& message) override { reported.push_back(message.chars()); }
    std::vector<std::string> reported;
};

// The float extremes stand for "no bound": a message then names only the bound that was given. A
// number beyond the float range still fails, and its message names the extreme it passed.
const float noMin = -FLT_MAX;
const float noMax = FLT_MAX;

TEST(KtTextValidator, FloatFieldTable) {
    struct Case {
        const char* text;
        float minimum, maximum;
        bool ok;
        float value;         // stored when ok
        const char* message; // reported when not ok
    };
    // The rows follow the checks: empty text first, then text that is not wholly a finite number,
    // then the range. With both bounds given the message shows the range, as for 11 in 1 to 10;
    // with one open side it names the other bound alone, as for 11 with only the maximum 10.
    const Case cases[] = {
        {"2.5", 0, 10, true, 2.5f, nullptr},
        {"10", 1, 10, true, 10, nullptr},
        {"-1e3", noMin, noMax, true, -1000, nullptr},
        {"", 0, 10, false, 0, "No value entered for Weight."},
        {"abc", 0, 10, false, 0, "Invalid input for Weight."},
        {"1.5x", 0, 10, false, 0, "Invalid input for Weight."},
        {"nan", noMin, noMax, false, 0, "Invalid input for Weight."},
        {"inf", noMin, noMax, false, 0, "Invalid input for Weight."},
        {"-1", 0, noMax, false, 0, "The value of Weight must be greater than or equal to 0.000."},
        {"11", noMin, 10, false, 0, "The value of Weight must be less than or equal to 10.000."},
        {"11", 1, 10, false, 0, "The valid range for Weight is 1.000 - 10.000."},
        {"0", 1, 10, false, 0, "The valid range for Weight is 1.000 - 10.000."},
        // Finite as a double, infinite as a float.
        {"1e40", noMin, noMax, false, 0,
         "The value of Weight must be less than or equal to "
         "340282346638528859811704183484516925440.000."},
        {"-1e40", 0, noMax, false, 0,
         "The value of Weight must be greater than or equal to 0.000."},
        {"-1e40", noMin, noMax, false, 0,
         "The value of Weight must be greater than or equal to "
         "-340282346638528859811704183484516925440.000."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        RecordingValidator validator("Weight");
        // No row stores -7, so finding it afterwards proves that a failing call did not write to
        // the result.
        float value = -7;
        EXPECT_EQ(validator.validateFloat(k.text, &value, k.minimum, k.maximum), k.ok);
        if (k.ok) {
            EXPECT_EQ(value, k.value);
            EXPECT_TRUE(validator.reported.empty());
        } else {
            EXPECT_EQ(value, -7); // untouched
            // Comparing the whole list also proves that one failure is reported once, not as both
            // a bad input and a range error.
            EXPECT_EQ(validator.reported, std::vector<std::string>{k.message});
        }
    }
}

TEST(KtTextValidator, IntFieldTable) {
    struct Case {
        const char* text;
        int minimum, maximum;
        bool ok;
        int value;
        const char* message;
    };
    // 4294967297 is 2^32 + 1, which cut to 32 bits would become 1. That would pass both the
    // maximum 100 and the range 0 to 10, so these rows fail if the range is checked only after
    // narrowing to int.
    const Case cases[] = {
        {"7", 1, 10, true, 7, nullptr},
        {"-3", INT_MIN, INT_MAX, true, -3, nullptr},
        {"", 1, 10, false, 0, "No value entered for Count."},
        {"1.5", 1, 10, false, 0, "Invalid input for Count."},
        {"11", 1, 10, false, 0, "The valid range for Count is 1 - 10."},
        {"0", 1, INT_MAX, false, 0, "The value of Count must be greater than or equal to 1."},
        {"11", INT_MIN, 10, false, 0, "The value of Count must be less than or equal to 10."},
        // Beyond the int range: out of range, not wrapped into it.
        {"4294967297", INT_MIN, 100, false, 0,
         "The value of Count must be less than or equal to 100."},
        {"4294967297", 0, 10, false, 0, "The valid range for Count is 0 - 10."},
        // Without bounds a number beyond the int range is told the side it passed.
        {"4294967297", INT_MIN, INT_MAX, false, 0,
         "The value of Count must be less than or equal to 2147483647."},
        {"-4294967297", INT_MIN, INT_MAX, false, 0,
         "The value of Count must be greater than or equal to -2147483648."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        RecordingValidator validator("Count");
        int value = -7;
        EXPECT_EQ(validator.validateInt(k.text, &value, k.minimum, k.maximum), k.ok);
        if (k.ok) {
            EXPECT_EQ(value, k.value);
            EXPECT_TRUE(validator.reported.empty());
        } else {
            EXPECT_EQ(value, -7);
            EXPECT_EQ(validator.reported, std::vector<std::string>{k.message});
        }
    }
}

// With a null name the three kinds of failure, empty, unreadable and out of range, still return
// false, but report() is not called for them.
TEST(KtTextValidator, NamelessValidatorFailsSilently) {
    RecordingValidator validator(nullptr);
    float f = 0;
    int i = 0;
    EXPECT_FALSE(validator.validateFloat("", &f, 0, 1));
    EXPECT_FALSE(validator.validateFloat("x", &f, 0, 1));
    EXPECT_FALSE(validator.validateFloat("5", &f, 0, 1));
    EXPECT_FALSE(validator.validateInt("5", &i, 0, 1));
    EXPECT_TRUE(validator.reported.empty());
    TextValidator silent("Named");
    EXPECT_TRUE(silent.validateFloat("0.5", &f, 0, 1));
    EXPECT_EQ(f, 0.5f);
}

// The name must enter the message as data. Were it used as part of a format, its "%s" would ask
// for an argument that nobody passes.
TEST(KtTextValidator, NameWithPercentSignIsShownAsIs) {
    RecordingValidator validator("100%s");
    // It can stay unset: both calls below fail, and a failing call leaves the result alone.
    float f;
    validator.validateFloat("", &f, 0, 1);
    validator.validateFloat("2", &f, 0, 1);
    EXPECT_EQ(validator.reported,
              (std::vector<std::string>{"No value entered for 100%s.",
                                        "The valid range for 100%s is 0.000 - 1.000."}));
}

TEST(KtFormatFloat, NeverShowsNegativeZero) {
    struct Case {
        const char* format;
        float value;
        const char* expected;
    };
    // At two decimals -0.001 rounds to zero and printf would give "-0.00", so the sign has to go
    // after rounding, while -1.25 keeps its own. A null format selects the short form, which drops
    // trailing zeros and turns to an exponent for 1e-7.
    const Case cases[] = {
        {"%.2f", -0.001f, "0.00"}, {nullptr, 0.5f, "0.5"},  {nullptr, -0.0f, "0"},
        {"%.2f", -1.25f, "-1.25"}, {"%.3f", 2.0f, "2.000"}, {nullptr, 1e-7f, "1e-07"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.expected);
        EXPECT_EQ(KtFormatFloat(k.format, k.value), k.expected);
    }
}

// Text fields use the decimal point whatever the locale says, both when numbers are written and
// when they are read.
TEST(KtTextValidator, NumbersKeepThePointUnderADecimalCommaLocale) {
    testsupport::DecimalCommaNumbers comma;
    // The test needs a locale that writes a decimal comma, and is skipped where none can be set.
    if (!comma.active())
        GTEST_SKIP() << "no decimal-comma locale: " << comma.why();
    EXPECT_EQ(KtFormatFloat("%.2f", 1.5f), "1.50");
    EXPECT_EQ(KtFormatFloat(nullptr, -2.25f), "-2.25");
    RecordingValidator validator("Weight");
    float value = 0;
    EXPECT_TRUE(validator.validateFloat("1.5", &value, 0, 10));
    EXPECT_EQ(value, 1.5f);
    // The comma is refused although the active locale would accept it as a decimal sign.
    EXPECT_FALSE(validator.validateFloat("1,5", &value, 0, 10));
    // The lower bound 0.5 has a fraction, so the message also shows that bounds are written with a
    // point.
    EXPECT_FALSE(validator.validateFloat("11", &value, 0.5f, 10));
    EXPECT_EQ(validator.reported,
              (std::vector<std::string>{"Invalid input for Weight.",
                                        "The valid range for Weight is 0.500 - 10.000."}));
    // The process's own convention is left as it was.
    char text[16];
    // snprintf follows the locale in force, so "1,5" shows that the calls above did not leave
    // another one behind.
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    EXPECT_STREQ(text, "1,5");
}

TEST(KtFormatFloat, DifferencesAtDisplayPrecision) {
    // 1.499 is written as "1.50" at two decimals, the same as the text, so there is no difference;
    // 1.51 stays apart from it.
    EXPECT_FALSE(KtTextDiffersFromFloat("1.50", "%.2f", 1.499f));
    EXPECT_TRUE(KtTextDiffersFromFloat("1.50", "%.2f", 1.51f));
    EXPECT_FALSE(KtTextDiffersFromFloat("abc", "%.2f", 0.001f)); // no number reads as 0
    EXPECT_TRUE(KtTextDiffersFromFloat("abc", "%.2f", 0.01f));

    // 0.25 is shown as "0.2".
    EXPECT_FALSE(KtFloatDiffersAtFormat("%.1f", 0.2f, 0.25f));
    // The two numbers are not treated alike: only the last one is taken as the format shows it.
    // Here 0.25 is compared with 0.2, so even equal arguments differ.
    EXPECT_TRUE(KtFloatDiffersAtFormat("%.1f", 0.25f, 0.25f));
    // A NaN on either side counts as a difference.
    EXPECT_TRUE(KtFloatDiffersAtFormat(nullptr, NAN, 1.0f));
    EXPECT_TRUE(KtFloatDiffersAtFormat(nullptr, 1.0f, NAN));
}

TEST(KtBodyName, VisibleCharactersOnly) {
    struct Case {
        const char* name;
        bool visible;
    };
    // Letters, digits and punctuation pass, and so does the empty name. Blanks, control
    // characters, 0x7f and the bytes above it, such as those of a UTF-8 accented letter, do not.
    const Case cases[] = {
        {"Left_Thigh-2", true}, {"a.b:c", true}, {"", true},
        {"left thigh", false},  {"a\tb", false}, {"a\nb", false},
        {"caf\xc3\xa9", false}, {"\x7f", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(KtStr(k.name).isVisibleName(), k.visible);
        KtMessageList list;
        EXPECT_EQ(KtValidateBodyName(k.name, &list), k.visible);
        // Both checks add to the same list, which gives the newest message first. The suffix
        // message is therefore expected ahead of the body name message.
        EXPECT_EQ(KtValidateBodyNameSuffix(k.name, &list), k.visible);
        if (!k.visible) {
            // This has to be an ASSERT, since the lines after it read through the pointer.
            ASSERT_NE(list.first(), nullptr);
            EXPECT_TRUE(list.first()->isError());
            EXPECT_EQ(std::string(list.first()->text().chars()),
                      std::string("Body name suffix \"") + k.name + "\" has invalid characters.");
            ASSERT_NE(list.first()->next(), nullptr);
            EXPECT_EQ(std::string(list.first()->next()->text().chars()),
                      std::string("Body name \"") + k.name + "\" has invalid characters.");
        } else {
            EXPECT_FALSE(list.hasMessages());
        }
    }
}

// The blank makes the name invalid; the message must then quote "%s %n" unchanged instead of
// interpreting it.
TEST(KtBodyName, NameWithPercentSignIsNotAFormat) {
    KtMessageList list;
    EXPECT_FALSE(KtValidateBodyNameSuffix("%s %n", &list));
    EXPECT_STREQ(list.first()->text().chars(),
                 "Body name suffix \"%s %n\" has invalid characters.");
}

} // namespace
