/*
 * Pins down timecode arithmetic, packing, printing and parsing, the frame rate table, and the
 * search for the timecode reference that best explains a set of samples. The early tests run
 * tables of literal cases through the conversions and compare the result as text made by fields().
 * The later ones build samples with a KtTimecodeMapper, let the library derive candidate
 * references and count mismatches, and compare its counts and its choice with a plain count of
 * every candidate against every sample. Message checks take the reported texts out of the list, so
 * an expected message does not leak into the next case.
 */
#include "math/KtTimecode.h"

#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/MessageTestSupport.h"

#include <climits>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Prints all five fields so that a failed comparison shows the whole timecode. The widths are
// minimums, so frame 156 keeps its three digits, and five ints of at most 11 characters with four
// separators fit the buffer.
std::string fields(const KtTimecode& tc) {
    char buf[64];
    snprintf(buf, sizeof buf, "%02d:%02d:%02d:%02d/%d", tc.hour, tc.minute, tc.second, tc.frame,
             tc.rate);
    return buf;
}

// The packed values follow ((seconds of the day) * 157 + frame) * 158 + rate. For 01:02:03:04/30
// that is (3723 * 157 + 4) * 158 + 30 = 92353400. The largest, 2143238399, is 24 * 3600 * 157 *
// 158 - 1 and still fits a signed int.
TEST(KtTimecode, PacksAndUnpacksAtTheEndsOfTheRange) {
    struct Case {
        KtTimecode tc;
        int packed;
    } cases[] = {
        {{23, 59, 59, 156, 157}, 2143238399},
        {{0, 0, 0, 0, 0}, 0},
        {{1, 2, 3, 4, 30}, 92353400},
    };
    for (const Case& c : cases) {
        int packed = -1;
        c.tc.pack(packed);
        EXPECT_EQ(packed, c.packed);
        EXPECT_EQ(KtPackTimecode(c.tc.hour, c.tc.minute, c.tc.second, c.tc.frame, c.tc.rate),
                  c.packed);
        // Starting from nines shows that unpacking overwrites every field, the zeros of the second
        // case included.
        KtTimecode back{9, 9, 9, 9, 9};
        KtUnpackTimecode(c.packed, back);
        EXPECT_EQ(fields(back), fields(c.tc));
        EXPECT_EQ(KtTimecodeRate(c.packed), c.tc.rate);
    }
}

// Drop frame skips the numbers 00 and 01 in each minute except every tenth, so ten minutes hold
// 18000 - 18 = 17982 frames, and count 1800 is labelled 00:01:00:02. Counts from 2589408 on then
// give hour 24 instead of wrapping. Without drop frame the count is reduced modulo a day: INT_MAX
// at 157 leaves 4245247 frames, or 27039 seconds and 124 frames.
TEST(KtTimecode, FrameCountsConvertBothWays) {
    struct Case {
        int frames;
        int rate;
        bool drop;
        const char* text; // hh:mm:ss:ff/rate after setFromFrames
        int back;         // toFrames of the result
    } cases[] = {
        {0, 25, false, "00:00:00:00/25", 0},
        {-1, 25, false, "23:59:59:24/25", 25 * 86400 - 1},
        {25 * 86400, 25, false, "00:00:00:00/25", 0},
        // Counts days away wrap into the day instead of giving hours beyond 23.
        {3 * 25 * 86400 + 5, 25, false, "00:00:00:05/25", 5},
        {-2 * 25 * 86400 - 1, 25, false, "23:59:59:24/25", 25 * 86400 - 1},
        {INT_MAX, 157, false, "07:30:39:124/157", INT_MAX % (157 * 86400)},
        {1800, 30, true, "00:01:00:02/30", 1800},
        {1799, 30, true, "00:00:59:29/30", 1799},
        {17982, 30, true, "00:10:00:00/30", 17982},
        {107892, 30, true, "01:00:00:00/30", 107892},
        {2589408, 30, true, "24:00:00:00/30", 2589408},
        {2591999, 30, true, "24:01:26:13/30", 2591999},
        {123456, 24, false, "01:25:44:00/24", 123456},
        {5000, 60, false, "00:01:23:20/60", 5000},
    };
    for (const Case& c : cases) {
        KtTimecode tc;
        tc.setFromFrames(c.frames, c.rate, c.drop);
        EXPECT_EQ(fields(tc), c.text) << c.frames;
        EXPECT_EQ(tc.toFrames(c.rate, c.drop), c.back) << c.frames;
    }
}

// Every frame count of a day survives the round trip, at every whole rate of the table, with
// drop frame at 30.
TEST(KtTimecode, RoundTripsEveryRateOfTheTable) {
    for (int index = 0; index < KT_FRAME_RATE_COUNT; ++index) {
        float fps;
        bool drop;
        KtFrameRateInfo(fps, drop, index);
        // Rounds to the whole rate that labels count in, so 23.976 becomes 24 and 29.97 becomes
        // 30.
        const int rate = int(std::floor(fps + 0.5));
        // A drop-frame day has 24 * 107892 = 2589408 frames, fewer than 30 * 86400 = 2592000,
        // because of the skipped numbers.
        const int day = drop ? 2589408 : rate * 86400; // drop frame wraps past hour 23
        // The step of 997 is prime, so it shares no factor with the rates and the frame numbers
        // vary along the day.
        for (int n = 0; n < day; n += 997) {
            KtTimecode tc;
            tc.setFromFrames(n, rate, drop);
            ASSERT_TRUE(drop || KtTimecodeValid(tc)) << index << " " << n;
            ASSERT_EQ(tc.toFrames(rate, drop), n) << index << " " << fields(tc);
            if (drop) { // the dropped numbers 00 and 01 never appear outside whole ten minutes
                ASSERT_FALSE(tc.second == 0 && tc.frame < 2 && tc.minute % 10 != 0) << n;
            }
        }
    }
}

// Both steps move by one frame and carry through every field, round midnight too. The frame
// numbers are counted without drop frame: 00:00:59:29 is followed by 00:01:00:00.
TEST(KtTimecode, StepsAcrossTheDay) {
    struct Case {
        KtTimecode from;
        bool forward;
        const char* text;
    } cases[] = {
        {{23, 59, 59, 29, 30}, true, "00:00:00:00/30"},
        {{0, 0, 59, 29, 30}, true, "00:01:00:00/30"},
        {{1, 1, 0, 0, 30}, false, "01:00:59:29/30"},
        {{0, 0, 0, 0, 30}, false, "23:59:59:29/30"},
        {{0, 0, 0, 5, 30}, false, "00:00:00:04/30"},
    };
    for (const Case& c : cases) {
        KtTimecode tc = c.from;
        if (c.forward)
            tc.increment(30);
        else
            tc.decrement(30);
        EXPECT_EQ(fields(tc), c.text);
    }
}

// A frame number equal to the rate is one too many. It becomes 0 and carries upwards, and past
// 23:59:59 the hour returns to 0.
TEST(KtTimecode, NormalizeCarriesOneOverflow) {
    KtTimecode a{0, 0, 59, 30, 30};
    KtNormalizeTimecode(a, 30);
    EXPECT_EQ(fields(a), "00:01:00:00/30");
    KtTimecode b{23, 59, 59, 30, 30};
    KtNormalizeTimecode(b, 30);
    EXPECT_EQ(fields(b), "00:00:00:00/30");
}

TEST(KtTimecode, SecondsAndDifferences) {
    KtTimecode tc{1, 2, 3, 15, 30};
    // The rate passed in counts, not the one stored in the timecode: 15 frames are 0.5 s at 30 and
    // 0.6 s at 25.
    EXPECT_DOUBLE_EQ(tc.seconds(30), 3723.5);
    EXPECT_DOUBLE_EQ(tc.seconds(25), 3723.6);
    // The part of a frame is cut off, not rounded: 0.99 * 25 = 24.75 gives frame 24. The stored
    // rate becomes 25 as well.
    tc.setFromSeconds(25, 10.99);
    EXPECT_EQ(fields(tc), "00:00:10:24/25");

    const int oneSecond = KtPackTimecode(0, 0, 1, 0, 25);
    const int late = KtPackTimecode(23, 59, 59, 0, 25);
    // The difference is first minus second, taken the shorter way round midnight: 1 - 86399 =
    // -86398 becomes 2 after adding a day. At exactly half a day the result stays positive, 43200.
    EXPECT_DOUBLE_EQ(KtTimecodeDifference(oneSecond, late, 25), 2.0);
    EXPECT_DOUBLE_EQ(KtTimecodeDifference(late, oneSecond, 25), -2.0);
    EXPECT_DOUBLE_EQ(
        KtTimecodeDifference(KtPackTimecode(12, 0, 0, 0, 25), KtPackTimecode(0, 0, 0, 0, 25), 25),
        43200.0);
    // The second form takes each timecode's own rate.
    EXPECT_DOUBLE_EQ(
        KtTimecodeDifference(KtPackTimecode(0, 0, 0, 10, 20), KtPackTimecode(0, 0, 0, 10, 40)),
        0.25);
}

// The result is -1, 0 or 1, and the larger unit decides first, so 00:59 comes before 01:00.
// Timecodes that differ only in their rate compare equal.
TEST(KtTimecode, ComparesWithoutTheRate) {
    EXPECT_EQ(KtCompareTimecodes(KtPackTimecode(1, 0, 0, 0, 25), KtPackTimecode(1, 0, 0, 0, 30)),
              0);
    EXPECT_EQ(KtCompareTimecodes(KtPackTimecode(0, 59, 0, 0, 0), KtPackTimecode(1, 0, 0, 0, 0)),
              -1);
    EXPECT_EQ(KtCompareTimecodes(KtPackTimecode(0, 0, 0, 2, 0), KtPackTimecode(0, 0, 0, 1, 0)), 1);
}

TEST(KtTimecode, PackedArithmetic) {
    // The rate for the carry comes from the packed value itself, which is why each value here is
    // packed with one.
    EXPECT_EQ(KtAddTimecodeFrames(KtPackTimecode(0, 0, 59, 29, 30), 1),
              KtPackTimecode(0, 1, 0, 0, 30));
    EXPECT_EQ(KtAddTimecodeFrames(KtPackTimecode(0, 0, 0, 0, 25), -1),
              KtPackTimecode(23, 59, 59, 24, 25));
    int packed = KtPackTimecode(1, 2, 3, 4, 30);
    // Only the rate field is replaced. Frame 4 stays frame 4 and is not converted to the new rate.
    KtSetTimecodeRate(packed, 25);
    EXPECT_EQ(packed, KtPackTimecode(1, 2, 3, 4, 25));
    // Without a rate there is no frame arithmetic, and nothing fails.
    EXPECT_EQ(KtAddTimecodeFrames(KtPackTimecode(1, 0, 0, 0, 0), 5), KtPackTimecode(1, 0, 0, 0, 0));
    // Offsets of days, and offsets near the ends of the int range, stay within the day.
    EXPECT_EQ(KtAddTimecodeFrames(KtPackTimecode(23, 0, 0, 0, 25), 2 * 25 * 86400),
              KtPackTimecode(23, 0, 0, 0, 25));
    // Three whole days back cancel out, and the 25 frames left over move the time on by one
    // second.
    EXPECT_EQ(KtAddTimecodeFrames(KtPackTimecode(23, 0, 0, 0, 25), -3 * 25 * 86400 + 25),
              KtPackTimecode(23, 0, 1, 0, 25));
    // Adding these offsets to a late frame count would leave the int range if done in plain int,
    // so the sum has to be reduced to a day without overflowing. Only validity is checked, as the
    // exact label is not the point.
    for (int offset : {INT_MAX, INT_MIN, INT_MAX - 1}) {
        KtTimecode tc;
        KtUnpackTimecode(KtAddTimecodeFrames(KtPackTimecode(23, 59, 59, 156, 157), offset), tc);
        EXPECT_TRUE(KtTimecodeValid(tc)) << offset << " " << fields(tc);
    }
    // A packed value whose fields cannot be packed again with another rate wraps instead of
    // overflowing a signed int (the sanitizer build stops at such an overflow).
    int large = INT_MAX;
    // INT_MAX leaves 103 as its rate field, the remainder of dividing by 158. Putting 157 there
    // would add 54 and go past the int range.
    KtSetTimecodeRate(large, 157);
    EXPECT_NE(large, INT_MAX);
}

// A frame number runs up to the rate less one, and with rate 0 up to 156, the largest frame the
// packing holds.
TEST(KtTimecode, PartLimitsAndNames) {
    EXPECT_EQ(KtTimecodePartMax(KT_TC_HOUR, 30), 23);
    EXPECT_EQ(KtTimecodePartMax(KT_TC_MINUTE, 30), 59);
    EXPECT_EQ(KtTimecodePartMax(KT_TC_SECOND, 30), 59);
    EXPECT_EQ(KtTimecodePartMax(KT_TC_FRAME, 30), 29);
    EXPECT_EQ(KtTimecodePartMax(KT_TC_FRAME, 0), 156);
    // Code 7 gives a limit of 0, whereas code 0 aborts, as the death test below expects.
    EXPECT_EQ(KtTimecodePartMax(7, 30), 0);
    EXPECT_STREQ(KtTimecodePartName(KT_TC_MINUTE), "minute");
    EXPECT_STREQ(KtTimecodePartName(KT_TC_FRAME), "frame");
    // Index and code convert both ways, counting from hour at 0 to frame at 3.
    EXPECT_EQ(KtTimecodePartIndex(KT_TC_SECOND), 2);
    EXPECT_EQ(KtTimecodePartAt(3), KT_TC_FRAME);
    EXPECT_TRUE(KtTimecodeValid(KtTimecode{23, 59, 59, 24, 25}));
    EXPECT_FALSE(KtTimecodeValid(KtTimecode{0, 0, 0, 25, 25}));
    EXPECT_FALSE(KtTimecodeValid(KtTimecode{24, 0, 0, 0, 25}));
    EXPECT_FALSE(KtTimecodePartValid(KtTimecode{0, -1, 0, 0, 25}, KT_TC_MINUTE));
}

// Each statement runs in a child process, so the abort does not end the test program. The pattern
// is a regular expression, hence the escaped full stop. The suite name ends in DeathTest, which
// makes GoogleTest run it ahead of the other suites.
TEST(KtTimecodeDeathTest, BadPartCodeAborts) {
    EXPECT_DEATH(KtTimecodePartMax(0, 30), "Invalid timecode part\\.");
    EXPECT_DEATH(KtTimecodePartName(0), "Invalid timecode part\\.");
    EXPECT_DEATH(KtTimecodePartIndex(5), "");
    EXPECT_DEATH(KtTimecodePartAt(4), "");
    EXPECT_DEATH(KtFrameRateName(KT_FRAME_RATE_RESERVED), "");
    EXPECT_DEATH(KtFrameRateValue(KT_FRAME_RATE_RESERVED), "");
}

// Drop frame only changes the last separator to ';'. A fraction of -1 means none, and any other
// prints with four decimals. With 0.99999 the decimals round to .0000 and the frame number does
// not move on. A rate of 0 is left out even when the rate is asked for.
TEST(KtTimecode, PrintsWithSeparatorFractionAndRate) {
    struct Case {
        KtTimecode tc;
        bool drop;
        bool withRate;
        float fraction;
        const char* text;
    } cases[] = {
        {{1, 2, 3, 4, 30}, true, true, 0.25f, "01:02:03;04.2500/30"},
        {{1, 2, 3, 4, 30}, false, false, -1.0f, "01:02:03:04"},
        {{1, 2, 3, 4, 0}, false, true, -1.0f, "01:02:03:04"},
        {{0, 0, 0, 0, 25}, false, false, 0.5f, "00:00:00:00.5000"},
        {{0, 0, 0, 0, 25}, false, false, 0.99999f, "00:00:00:00.0000"},
        {{0, 0, 0, 120, 157}, false, true, -1.0f, "00:00:00:120/157"},
    };
    for (const Case& c : cases) {
        KtStr out;
        KtTimecodeToStr(out, c.tc, c.drop, c.withRate, c.fraction);
        EXPECT_STREQ(out.chars(), c.text);
    }
    KtStr out;
    // Both functions return the string they filled, so the text can be read in the same
    // expression.
    EXPECT_STREQ(KtPackedTimecodeToStr(out, 92353400, true).chars(), "01:02:03:04/30");
    EXPECT_STREQ(KtPackedTimecodeToStrEx(out, 92353400, true, false, -1.0f).chars(), "01:02:03;04");
}

// Without a rate in the text the rate field is 0 and frames up to 156 pass. A fraction of -1 means
// that no point was written, while a bare point gives 0.0.
TEST(KtTimecode, ParsesAcceptedForms) {
    struct Case {
        const char* text;
        const char* fields;
        float fraction;
        bool drop;
    } cases[] = {
        {"01:02:03:04", "01:02:03:04/0", -1.0f, false},
        {"1:2:3:4", "01:02:03:04/0", -1.0f, false},
        {"01:02:03;04", "01:02:03:04/0", -1.0f, true},
        {"01:02:03:04.5", "01:02:03:04/0", 0.5f, false},
        {"01:02:03:04.", "01:02:03:04/0", 0.0f, false},
        {"01:02:03:04/25", "01:02:03:04/25", -1.0f, false},
        {"00:00:00:156", "00:00:00:156/0", -1.0f, false},
        {"00:00:00:156/157", "00:00:00:156/157", -1.0f, false},
    };
    for (const Case& c : cases) {
        KtTimecode tc;
        // The start values 7 and true differ from what most rows expect, so the parser has to
        // write both outputs even when the text has neither a fraction nor a ';'.
        float fraction = 7;
        bool drop = true;
        EXPECT_TRUE(KtParseTimecodeFields(c.text, tc, fraction, drop, true)) << c.text;
        EXPECT_EQ(fields(tc), c.fields) << c.text;
        EXPECT_EQ(fraction, c.fraction) << c.text;
        EXPECT_EQ(drop, c.drop) << c.text;
        EXPECT_EQ(takeJoinedMessages(), "") << c.text;
    }
}

// The frame is checked against the rate that follows it, so "29/25" is refused with the range
// 0-24. A number too large for an int is reported as 2147483647. The "%s%n" row makes sure that
// text from the input is copied into the message and not used as a format.
TEST(KtTimecode, RefusesMalformedTextWithItsMessage) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"01:02:03", "No value given for frame."},
        {"", "No value given for hour."},
        {"00:00:00:29/25", "Invalid value (29) for frame.  Valid range of value is 0-24."},
        {"24:00:00:00", "Invalid value (24) for hour.  Valid range of value is 0-23."},
        {"00:-1:00:00", "Invalid value (-1) for minute.  Valid range of value is 0-59."},
        {"00:00:00:157", "Invalid value (157) for frame.  Valid range of value is 0-156."},
        {"99999999999:00:00:00",
         "Invalid value (2147483647) for hour.  Valid range of value is 0-23."},
        {"01;02:03:04", "Expecting separator character ';' after hour."},
        {"01:02-03:04", "Expecting separator character '-' after minute."},
        {"01:xx:03:04", "Invalid value (xx) for minute."},
        {"01::03:04", "No value given for minute."},
        {"01:02:03:04/", "No value given for timecode frame rate."},
        {"01:02:03:04/0", "Invalid value \"0\" given for timecode frame rate."},
        {"01:02:03:04/abc", "Invalid value \"abc\" given for timecode frame rate."},
        {"01:02:03:04/-5", "Invalid value \"-5\" given for timecode frame rate."},
        {"01:02:03:04/158", "The timecode frame rate cannot be greater than 157."},
        {"01:02:03:04/99999999999", "The timecode frame rate cannot be greater than 157."},
        {" 01:02:03:04", "Invalid character ' ' in timecode."},
        {"01:\t02:03:04", "Invalid character ' ' in timecode."},
        {"01:02:03:04 ", "Unexpected extra characters \" \" in timecode."},
        {"01:02:03:04:05", "Unexpected extra characters \":05\" in timecode."},
        {"01:02:03:04.5x", "Invalid value \".5x\" for timecode fraction."},
        {"01:02:03:04.%s%n", "Invalid value \".%s%n\" for timecode fraction."},
    };
    for (const Case& c : cases) {
        KtTimecode tc;
        float fraction;
        bool drop;
        // The last argument turns reporting on. The result must be the same without it; only the
        // message goes away.
        EXPECT_FALSE(KtParseTimecodeFields(c.text, tc, fraction, drop, true)) << c.text;
        EXPECT_EQ(takeJoinedMessages(), c.message) << c.text;
        // Without reporting the same texts fail silently.
        EXPECT_FALSE(KtParseTimecodeFields(c.text, tc, fraction, drop, false)) << c.text;
        EXPECT_EQ(takeJoinedMessages(), "") << c.text;
    }
}

// A caller may keep its old packed value after a failure, but not its old fraction or drop flag,
// since those are reset before the outcome is known.
TEST(KtTimecode, PackedParseWritesOnlyOnSuccess) {
    int packed = 42;
    float fraction = 3;
    bool drop = true;
    EXPECT_FALSE(KtParseTimecodeEx("01:02", packed, fraction, drop, false));
    EXPECT_EQ(packed, 42);
    EXPECT_EQ(fraction, -1.0f); // reset whatever happens
    EXPECT_FALSE(drop);
    EXPECT_TRUE(KtParseTimecodeEx("01:02:03;04.25/30", packed, fraction, drop, false));
    EXPECT_EQ(packed, KtPackTimecode(1, 2, 3, 4, 30));
    EXPECT_EQ(fraction, 0.25f);
    EXPECT_TRUE(drop);
    // The text names no rate, so the packed value carries rate 0, which also rules out frame
    // arithmetic on it until a rate is set.
    EXPECT_TRUE(KtParseTimecode("00:00:01:00", packed, false));
    EXPECT_EQ(packed, KtPackTimecode(0, 0, 1, 0, 0));
}

// The index into the table is the rate code used elsewhere, so the order of the rows matters.
// Codes 3 and 4 share one speed and differ only in the drop flag. These arrays have ten rows, and
// a longer table needs more rows here too, as the loop runs to KT_FRAME_RATE_COUNT.
TEST(KtFrameRate, TableValuesAndNames) {
    const char* names[] = {"23.976", "24",     "25", "29.97", "29.97df",
                           "30",     "47.952", "48", "59.94", "60"};
    const float values[] = {23.9760227f, 24,          25, 29.9700279f, 29.9700279f,
                            30,          47.9520454f, 48, 59.9400558f, 60};
    for (int i = 0; i < KT_FRAME_RATE_COUNT; ++i) {
        EXPECT_STREQ(KtFrameRateName(i).chars(), names[i]);
        EXPECT_FLOAT_EQ(KtFrameRateValue(i), values[i]);
        EXPECT_EQ(KtFrameRateFromName(KtStr(names[i])), i);
        float fps;
        bool drop;
        KtFrameRateInfo(fps, drop, i);
        EXPECT_EQ(drop, i == 4);
    }
    // Compared exactly: the table must hold the float quotient itself, not a rounded decimal such
    // as 29.97.
    EXPECT_EQ(KtFrameRateValue(3), 30.0f / 1.001f);
    // Code 11 stands for no known rate. It has a null name and speed 0, and looking up an unknown
    // name returns it.
    EXPECT_TRUE(KtFrameRateName(11).isNull());
    EXPECT_EQ(KtFrameRateValue(11), 0.0f);
    EXPECT_EQ(KtFrameRateFromName(KtStr("29.97DF")), 11);
    EXPECT_EQ(KtFrameRateFromName(KtStr("")), 11);
}

// An inexact search goes down to the nearest rate not above the given one: 29.5 finds 25, and 10
// finds nothing, which is 11. An exact search still allows a tiny error, as 60.00005 finds 60.
// With the drop flag only code 4 is found, so 20 gives 11.
TEST(KtFrameRate, FindAndSnap) {
    struct Find {
        bool drop, exact;
        float fps;
        int index;
    } finds[] = {
        {false, true, 29.97f, 3}, {true, true, 29.97f, 4},   {false, true, 29.5f, 11},
        {false, false, 29.5f, 2}, {false, false, 10.0f, 11}, {false, true, 60.00005f, 9},
        {true, false, 20.0f, 11}, {false, false, 100.0f, 9},
    };
    for (const Find& f : finds)
        EXPECT_EQ(KtFindFrameRate(f.drop, f.exact, f.fps), f.index) << f.fps;

    // Snapping goes up, unlike the search above: 26 becomes 29.97 and 59 becomes 59.94, while 75,
    // above the whole table, falls back to 60. A speed already close to an entry is returned
    // unchanged, as 25.00005 shows. With drop frame, 25 goes to 29.97.
    const float v2997 = KtFrameRateValue(3);
    struct Snap {
        bool drop;
        float fps, result;
    } snaps[] = {
        {false, 26.0f, v2997},
        {false, 29.98f, 30.0f},
        {false, 20.0f, KtFrameRateValue(0)},
        {false, 75.0f, 60.0f},
        {true, 25.0f, v2997},
        {false, 25.00005f, 25.00005f},
        {false, 59.0f, KtFrameRateValue(8)},
    };
    for (const Snap& s : snaps)
        EXPECT_EQ(KtSnapFrameRate(s.drop, s.fps), s.result) << s.fps;
}

// Frame and fraction are interpolated as one number. Between 30.5 and 31.5 the middle is 31.0, so
// the timecode moves to the next frame with fraction 0; between 30.25 and 31.25 it is 30.75, still
// the first frame.
TEST(KtFractionalTimecode, InterpolatesAcrossOneFrame) {
    const int a = KtPackTimecode(0, 0, 1, 0, 30);
    const int b = KtPackTimecode(0, 0, 1, 1, 30);
    int tc;
    float f;
    KtInterpolateFractionalTimecode(tc, f, {a, 0.5f}, {b, 0.5f}, 0.5f);
    EXPECT_EQ(tc, b);
    EXPECT_FLOAT_EQ(f, 0.0f);
    KtInterpolateFractionalTimecode(tc, f, {a, 0.25f}, {b, 0.25f}, 0.5f);
    EXPECT_EQ(tc, a);
    EXPECT_FLOAT_EQ(f, 0.75f);
    KtInterpolateFractionalTimecode(tc, f, {a, 0.2f}, {a, 0.6f}, 0.5f);
    EXPECT_EQ(tc, a);
    EXPECT_FLOAT_EQ(f, 0.4f);
}

TEST(KtFractionalTimecode, MapperAdvancesByTheRateRatio) {
    const KtFractionalTimecode ref{KtPackTimecode(1, 0, 0, 0, 30), 0.0f};
    // A 120 frames-per-second motion against 30 timecode frames per second: 4 frames a frame.
    KtTimecodeMapper m(30.0f, 120.0f, ref, 10);
    // Five motion frames after the reference are 5 * 30 / 120 = 1.25 timecode frames, split into
    // frame 1 and fraction 0.25.
    KtFractionalTimecode at = m.timecodeAt(15);
    EXPECT_EQ(at.timecode, KtPackTimecode(1, 0, 0, 1, 30));
    EXPECT_FLOAT_EQ(at.fraction, 0.25f);
    // One motion frame before the reference is -0.25. The whole part is rounded down, so the label
    // is the frame before and the fraction stays positive at 0.75.
    at = m.timecodeAt(9);
    EXPECT_EQ(at.timecode, KtPackTimecode(0, 59, 59, 29, 30));
    EXPECT_FLOAT_EQ(at.fraction, 0.75f);
    EXPECT_EQ(m.timecodeAt(10), ref);
}

TEST(KtFractionalTimecode, BestReferenceExplainsTheSamples) {
    KtDArray<KtTimecodeFrame> samples;
    // Without samples there are no candidates, and the best reference is the zero value instead of
    // a failure.
    EXPECT_EQ(KtBestTimecodeReference(samples, 30.0f, 30.0f), (KtFractionalTimecode{0, 0.0f}));
    EXPECT_EQ(KtTimecodeReferenceCandidates(samples, 30.0f, 30.0f).count(), 0);

    // Motion at 60 frames per second, timecode at 30: frame 1 carries 10:00:00:00 and the
    // timecode steps every second frame.
    const KtFractionalTimecode truth{KtPackTimecode(10, 0, 0, 0, 30), 0.0f};
    KtTimecodeMapper m(30.0f, 60.0f, truth, 1);
    for (int frame = 1; frame <= 40; ++frame)
        samples.append(KtTimecodeFrame{m.timecodeAt(frame).timecode, frame});
    // The reference returned belongs to motion frame 1, so the mapper that checks it must be built
    // with 1 as well.
    const KtFractionalTimecode best = KtBestTimecodeReference(samples, 30.0f, 60.0f);
    EXPECT_EQ(KtCountTimecodeMismatches(samples, KtTimecodeMapper(30.0f, 60.0f, best, 1)), 0);
    // Only the timecode is compared. At half a timecode frame per sample, fractions from 0 up to
    // 0.5 give the same labels, so the samples do not settle the fraction.
    EXPECT_EQ(best.timecode, truth.timecode);

    KtDArray<KtFractionalTimecode> candidates =
        KtTimecodeReferenceCandidates(samples, 30.0f, 60.0f);
    ASSERT_GT(candidates.count(), 0);
    // Strictly ascending order also means that no candidate appears twice. The tie-break towards
    // the greater candidate in bestByFullCount relies on this order.
    for (int i = 1; i < candidates.count(); ++i)
        EXPECT_TRUE(candidates[i - 1] < candidates[i]);
}

// The search scored by the plain full count: every candidate against every sample, ascending,
// an equal count handing the choice to the greater candidate.
struct FullCount {
    KtFractionalTimecode best;
    int bestCount = 0;
    int tied = 0; // candidates reaching the best count
};

// Serves as the slow reference result for KtBestTimecodeReference. With counts 3, 1, 1, 2 it ends
// at the third candidate with two tied; with no candidates the zero counts stay.
FullCount bestByFullCount(const KtDArray<KtTimecodeFrame>& samples, float timecodeRate,
                          float frameRate) {
    const KtDArray<KtFractionalTimecode> candidates =
        KtTimecodeReferenceCandidates(samples, timecodeRate, frameRate);
    FullCount out;
    for (int i = 0; i < candidates.count(); ++i) {
        const int count = KtCountTimecodeMismatches(
            samples, KtTimecodeMapper(timecodeRate, frameRate, candidates[i], 1));
        // A strictly smaller count starts the tie again. This has to happen before the next test,
        // which also accepts an equal count and adds one.
        if (i == 0 || count < out.bestCount)
            out.tied = 0;
        if (i == 0 || count <= out.bestCount) {
            out.best = candidates[i];
            out.bestCount = count;
            ++out.tied;
        }
    }
    return out;
}

// A std::set iterates in ascending order without duplicates, so the array has the order that the
// library's own candidate lists have.
KtDArray<KtFractionalTimecode> arrayOf(const std::set<KtFractionalTimecode>& set) {
    KtDArray<KtFractionalTimecode> out;
    for (const KtFractionalTimecode& c : set)
        out.append(c);
    return out;
}

// Selects how randomSamples spoils a set. Some kinds change the reference or the rate of the line
// before the loop, others change single samples inside it. A new kind also needs a name in
// kindName and an entry in the kinds array of the random test.
enum class SampleKind {
    Clean,
    Drifting,
    Jittered,
    Duplicated,
    Midnight,
    DropFrame,
    FarFrames,
    Garbage
};

const char* kindName(SampleKind k) {
    switch (k) {
    case SampleKind::Clean:
        return "clean";
    case SampleKind::Drifting:
        return "drifting";
    case SampleKind::Jittered:
        return "jittered";
    case SampleKind::Duplicated:
        return "duplicated";
    case SampleKind::Midnight:
        return "midnight";
    case SampleKind::DropFrame:
        return "dropFrame";
    case SampleKind::FarFrames:
        return "farFrames";
    case SampleKind::Garbage:
        return "garbage";
    }
    return "?";
}

// Samples along a line through a random reference, spoilt the way the kind says.
KtDArray<KtTimecodeFrame> randomSamples(std::mt19937& random, SampleKind kind, int count,
                                        float timecodeRate, float frameRate) {
    const int rate = int(std::floor(double(timecodeRate) + 0.5));
    // Draws from 0 to n - 1 by remainder, so n must be above zero.
    auto below = [&](int n) { return int(random() % unsigned(n)); };
    KtFractionalTimecode truth;
    truth.timecode = KtPackTimecode(below(24), below(60), below(60), below(rate), rate);
    // Midnight: the line crosses it after frame 1, or frames before frame 1 fall before it.
    const bool beforeMidnight = below(2);
    // The later start is at most 00:00:02 and some frames. At 30 to 30 that is at most 89 frames
    // after midnight, and motion frame -150 lies 151 frames earlier, so the set begins on the day
    // before.
    if (kind == SampleKind::Midnight)
        truth.timecode = beforeMidnight ? KtPackTimecode(23, 59, 59 - below(3), below(rate), rate)
                                        : KtPackTimecode(0, 0, below(3), below(rate), rate);
    if (kind == SampleKind::FarFrames) // far frames then still map into the day either side
        truth.timecode = KtPackTimecode(5 + below(5), below(60), below(60), below(rate), rate);
    truth.fraction = float(below(100)) / 100.0f;
    // A drifting line runs 0.3 % slow or 0.4 % fast while the search is given the nominal rate.
    // Over 300 frames at 30 to 30 the slow line falls about 0.9 frames behind, so one reference
    // may not explain the whole set.
    const float lineRate =
        kind == SampleKind::Drifting ? timecodeRate * (below(2) ? 0.997f : 1.004f) : timecodeRate;
    const KtTimecodeMapper line(lineRate, frameRate, truth, 1);
    int frame = 1 + below(50);
    if (kind == SampleKind::Midnight)
        frame = beforeMidnight ? 1 + below(5) : -150 - below(100);
    KtDArray<KtTimecodeFrame> samples;
    for (int i = 0; i < count; ++i) {
        // Only the label is kept. The fraction is what the search has to recover from many
        // samples.
        KtTimecodeFrame s{line.timecodeAt(frame).timecode, frame};
        switch (kind) {
        case SampleKind::Jittered:
            if (below(5) == 0)
                s.timecode = KtAddTimecodeFrames(s.timecode, below(2) ? 1 : -1);
            break;
        case SampleKind::Duplicated:
            // The first sample has nothing to copy, and drawing from an empty array would divide
            // by zero. Half of the copies are shifted by -1, 0 or 1, so one motion frame can carry
            // labels that contradict each other.
            if (i > 0 && below(3) == 0) {
                s = samples[below(samples.count())];
                if (below(2))
                    s.timecode = KtAddTimecodeFrames(s.timecode, below(3) - 1);
            }
            break;
        case SampleKind::DropFrame: {
            // Labelled with drop-frame numbering, which skips two frame numbers a minute.
            KtTimecode tc;
            KtUnpackTimecode(truth.timecode, tc);
            // Counts on from the reference without drop frame and labels the count with drop
            // frame, so the labels jump where numbers are skipped and leave the straight line.
            tc.setFromFrames(tc.toFrames(rate, false) + (frame - 1) * rate / 30 + 1700, rate, true);
            tc.pack(s.timecode);
            break;
        }
        case SampleKind::FarFrames:
            // More than a day of timecode frames from frame 1, before or after it.
            if (below(4) == 0) {
                const double day = 86400.0 * rate;
                // The distance is worked out in double. The largest case, 3024999 timecode frames
                // at 30 to 20000, is about 2.017e9 motion frames, which still fits the int it is
                // converted to.
                const double away = (day + 1000.0 + below(4 * 3600 * rate)) * (below(2) ? 1 : -1);
                s.frame = 1 + int(away * frameRate / timecodeRate);
                s.timecode = line.timecodeAt(s.frame).timecode;
            }
            break;
        // The modulus is one more than the largest packed value, so any packable label can come
        // up. The other form gives frame numbers from the rate up to four beyond it, stored with
        // rate 0 or a rate three too high.
        case SampleKind::Garbage:
            // Packed values with any fields the packing holds, frames beyond the rate among them.
            if (below(3) == 0)
                s.timecode = int(random() % 2143238400u);
            else if (below(3) == 0)
                s.timecode = KtPackTimecode(below(24), below(60), below(60), rate + below(5),
                                            below(2) ? 0 : rate + 3);
            break;
        default:
            break;
        }
        samples.append(s);
        // Duplicated sets move on by one frame each time; the others leave a gap of up to six
        // frames in about a quarter of the steps.
        frame += kind == SampleKind::Duplicated || below(4) ? 1 : 1 + below(7);
    }
    return samples;
}

// Compares the library's counts and its best reference with the plain count for each combination
// of kind, rates and set size. The seed is fixed, so a failing case comes up again on the next run
// of the same build.
TEST(KtFractionalTimecode, CountsAndBestReferenceMatchThePlainCountOnRandomSamples) {
    const struct Rates {
        float timecode, frame;
    } rates[] = {
        {30.0f, 30.0f},   {30.0f, 60.0f},  {25.0f, 50.0f},    {29.97f, 29.97f}, {29.97f, 59.94f},
        {23.976f, 24.0f}, {30.0f, 29.97f}, {24.0f, 120.0f},   {25.0f, 30.0f},   {60.0f, 23.976f},
        {29.97f, 30.0f},  {50.0f, 25.0f},  {30.0f, 20000.0f},
    };
    const SampleKind kinds[] = {SampleKind::Clean,      SampleKind::Drifting, SampleKind::Jittered,
                                SampleKind::Duplicated, SampleKind::Midnight, SampleKind::DropFrame,
                                SampleKind::FarFrames,  SampleKind::Garbage};
    const int counts[] = {1, 2, 7, 40, 300};
    std::mt19937 random(20261219);
    int tiedCases = 0, fullFractionCases = 0;
    for (SampleKind kind : kinds)
        for (const Rates& r : rates)
            for (int count : counts)
                for (int round = 0; round < (count > 100 ? 1 : 4); ++round) {
                    const KtDArray<KtTimecodeFrame> samples =
                        randomSamples(random, kind, count, r.timecode, r.frame);
                    const std::string where = std::string(kindName(kind)) + " " +
                                              std::to_string(r.timecode) + "/" +
                                              std::to_string(r.frame) + " x" +
                                              std::to_string(count) + " #" + std::to_string(round);
                    // The set's own candidates, and those merged with another set's, most of
                    // which explain few of these samples.
                    const KtDArray<KtFractionalTimecode> own =
                        KtTimecodeReferenceCandidates(samples, r.timecode, r.frame);
                    std::set<KtFractionalTimecode> merged(own.items(), own.items() + own.count());
                    // A second, smaller set of the same kind has its own random reference, so its
                    // candidates mostly lie far from these samples.
                    const KtDArray<KtFractionalTimecode> other = KtTimecodeReferenceCandidates(
                        randomSamples(random, kind, 1 + count / 4, r.timecode, r.frame), r.timecode,
                        r.frame);
                    merged.insert(other.items(), other.items() + other.count());
                    const KtDArray<KtFractionalTimecode> mixed = arrayOf(merged);
                    for (const KtDArray<KtFractionalTimecode>* candidates : {&own, &mixed}) {
                        const KtDArray<int> found =
                            KtCountReferenceMismatches(samples, *candidates, r.timecode, r.frame);
                        // Has to hold before the loop below, which indexes the counts by
                        // candidate.
                        ASSERT_EQ(found.count(), candidates->count()) << where;
                        for (int i = 0; i < candidates->count(); ++i) {
                            const KtTimecodeMapper mapper(r.timecode, r.frame, (*candidates)[i], 1);
                            ASSERT_EQ(found[i], KtCountTimecodeMismatches(samples, mapper))
                                << where << " candidate " << i << " of " << candidates->count();
                        }
                    }

                    const FullCount expected = bestByFullCount(samples, r.timecode, r.frame);
                    const KtFractionalTimecode best =
                        KtBestTimecodeReference(samples, r.timecode, r.frame);
                    // Timecode and fraction must match exactly, because a tie settled differently
                    // would give another candidate with the same count.
                    ASSERT_EQ(best.timecode, expected.best.timecode) << where;
                    ASSERT_EQ(best.fraction, expected.best.fraction) << where;
                    tiedCases += expected.tied > 1;
                    for (int i = 0; i < own.count(); ++i)
                        if (own[i].fraction == 1.0f) {
                            // Counts a set once, however many of its candidates have the fraction
                            // 1.0.
                            ++fullFractionCases;
                            break;
                        }
                }
    // The tie-break and the fraction rounded up to a whole frame were both put to the test.
    EXPECT_GT(tiedCases, 0);
    EXPECT_GT(fullFractionCases, 0);
}

TEST(KtFractionalTimecode, CountsCandidatesOutOfOrderAndFramesDaysAway) {
    const auto plainCounts = [](const KtDArray<KtTimecodeFrame>& samples,
                                const KtDArray<KtFractionalTimecode>& candidates) {
        std::vector<int> out;
        for (int i = 0; i < candidates.count(); ++i)
            out.push_back(KtCountTimecodeMismatches(
                samples, KtTimecodeMapper(30.0f, 30.0f, candidates[i], 1)));
        return out;
    };
    const auto counts = [](const KtDArray<KtTimecodeFrame>& samples,
                           const KtDArray<KtFractionalTimecode>& candidates) {
        const KtDArray<int> found = KtCountReferenceMismatches(samples, candidates, 30.0f, 30.0f);
        return std::vector<int>(found.items(), found.items() + found.count());
    };

    // Candidates in descending order.
    KtDArray<KtTimecodeFrame> samples;
    // Every third label is one frame late, so no candidate fits all samples. Of the candidates
    // below, frame 1 misses the 6 late ones, frame 2 misses the other 14, and frames 0 and 3 miss
    // all 20.
    for (int frame = 1; frame <= 20; ++frame)
        samples.append({KtPackTimecode(1, 0, 0, frame % 3 == 0 ? frame + 1 : frame, 30), frame});
    KtDArray<KtFractionalTimecode> candidates;
    for (int frame = 3; frame >= 0; --frame)
        candidates.append({KtPackTimecode(1, 0, 0, frame, 30), 0.5f});
    EXPECT_EQ(counts(samples, candidates), plainCounts(samples, candidates));

    // One minute before midnight at frame 1; more than a day of frames on, the mapped count
    // wraps into the day again, so a sample labelled with the time after midnight is matched.
    const int day = 30 * 86400;
    samples = KtDArray<KtTimecodeFrame>();
    samples.append({KtPackTimecode(23, 59, 0, 0, 30), 1});
    // From 23:59:00:00 it takes 1800 frames to reach midnight, so 1810 frames lead to 00:00:00:10,
    // and the extra day changes nothing.
    samples.append({KtPackTimecode(0, 0, 0, 10, 30), 1 + day + 1810});
    candidates = KtTimecodeReferenceCandidates(samples, 30.0f, 30.0f);
    // At equal rates both samples lead back to the same reference, so a single candidate is left,
    // and it must explain both.
    ASSERT_EQ(candidates.count(), 1);
    EXPECT_EQ(counts(samples, candidates), plainCounts(samples, candidates));
    EXPECT_EQ(counts(samples, candidates), std::vector<int>{0});
}

// The text belongs to the first frame number and the result to the second. The text has no rate,
// so the packed rate is the whole rate nearest the one passed in, 30 for 29.97 too.
TEST(KtFractionalTimecode, TimecodeAtFrame) {
    float fraction = -1;
    // Timecode 30, motion 60: 5 frames on is 2.5 timecode frames.
    EXPECT_EQ(KtTimecodeAtFrame("00:00:59:29", false, 10, 15, &fraction, 30.0f, 60.0f),
              KtPackTimecode(0, 1, 0, 1, 30));
    EXPECT_FLOAT_EQ(fraction, 0.5f);
    // Two frames after 00:00:59;29 comes 00:01:00;03, since ;00 and ;01 are skipped. The fraction
    // pointer may be null.
    EXPECT_EQ(KtTimecodeAtFrame("00:00:59;29", true, 0, 2, nullptr, 29.97f, 29.97f),
              KtPackTimecode(0, 1, 0, 3, 30));
}

} // namespace
