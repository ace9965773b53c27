/*
 * Checks how a KtStr is consumed from the front as colours, points and timecode rates are read off
 * it, and how KtTagWriter prints points and timecodes. The reader tests compare the result, the
 * text left in the string and the message reported. Messages go to the list passed in or else to
 * KtDefaultMessageList, which the tests share, so expected messages are taken out before the next
 * check.
 */
#include "math/KtPoint.h"
#include "math/KtTimecode.h"
#include "toolkit/KtList.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtStr.h"
#include "toolkit/KtTagWriter.h"
#include "toolkit/testsupport/MessageTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Leading blanks are consumed even when the read fails, so " #ff800 x" leaves "#ff800 x", but the
// refused word itself stays in the string.
TEST(KtStrMathReaders, ReadColor) {
    struct Case {
        const char* text;
        bool ok;
        int color;
        const char* rest;
    } cases[] = {
        {"  #ff8000 next", true, 0xFF8000, " next"},
        {"0x1A", true, 0x1A, ""},
        {" #ff800 x", false, 0, "#ff800 x"},
        {"blue", false, 0, "blue"},
    };
    for (const Case& c : cases) {
        KtStr s(c.text);
        // No row expects the colour -1, so finding it afterwards shows that a failed read wrote
        // nothing.
        int color = -1;
        EXPECT_EQ(s.readColor(&color), c.ok) << c.text;
        EXPECT_STREQ(s.chars(), c.rest) << c.text;
        if (c.ok)
            EXPECT_EQ(color, c.color) << c.text;
        else
            EXPECT_EQ(color, -1) << c.text;
        EXPECT_EQ(takeJoinedMessages(KtDefaultMessageList), c.ok ? "" : "Invalid color value.")
            << c.text;
    }
}

TEST(KtStrMathReaders, ReadPoint) {
    KtMessageList list;
    KtStr s(" 1 -2.5 3e2 rest");
    KtPoint p;
    ASSERT_TRUE(s.readPoint(p, &list));
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.y, -2.5f);
    EXPECT_EQ(p.z, 300.0f);
    EXPECT_STREQ(s.chars(), " rest");

    // The failing component's own message goes to the list, the component's to the default list.
    KtStr partial("1 2");
    // The first two components of "1 2" parse, yet x must still be 7 afterwards, so x is not
    // stored before z has been read.
    KtPoint untouched(7, 8, 9);
    EXPECT_FALSE(partial.readPoint(untouched, &list));
    EXPECT_EQ(untouched.x, 7.0f);
    EXPECT_STREQ(partial.chars(), "");
    EXPECT_EQ(takeJoinedMessages(list), "No value given.");
    EXPECT_EQ(takeJoinedMessages(KtDefaultMessageList), "Invalid Z component");
    KtStr bad("x 1 2");
    EXPECT_FALSE(bad.readPoint(untouched, &list));
    EXPECT_EQ(takeJoinedMessages(list), "Invalid floating point value.");
    EXPECT_EQ(takeJoinedMessages(KtDefaultMessageList), "Invalid X component");
}

TEST(KtStrMathReaders, ReadPoints) {
    KtList<KtPoint*> points;
    KtStr s("1 2 3  4 5 6\n 7 8 9 ");
    EXPECT_TRUE(s.readPoints(points));
    EXPECT_EQ(points.count(), 3);
    KtStr broken("1 2 3 4 5");
    // This call appends to the three points already in the list: "1 2 3" becomes the fourth, and
    // "4 5" fails for want of a z.
    EXPECT_FALSE(broken.readPoints(points));
    EXPECT_EQ(points.count(), 4); // the points read before the failure stay
    EXPECT_EQ(takeJoinedMessages(KtDefaultMessageList), "Invalid Z component | No value given.");
    // The list holds plain pointers and the test has to delete the points. data() gives the
    // address of the stored pointer, hence the extra dereference.
    KtDLListCursor cursor(points);
    for (int i = 0; i < 4 && !cursor.atEnd(); ++i, cursor.next())
        delete *static_cast<KtPoint**>(cursor.data());
}

// Unlike readColor, a failed read does write its output: 11, the code for no known rate. Names
// match by case, so "29.97DF" is refused.
TEST(KtStrMathReaders, ReadTimecodeRate) {
    struct Case {
        const char* text;
        bool ok;
        int code;
        const char* rest;
    } cases[] = {
        {"29.97df", true, 4, ""},    {"  25\tnext", true, 2, "\tnext"},
        {"fast", false, 11, "fast"}, {"29.97DF", false, 11, "29.97DF"},
        {"   ", false, 11, ""},
    };
    for (const Case& c : cases) {
        KtMessageList list;
        KtStr s(c.text);
        int code = -1;
        EXPECT_EQ(s.readTimecodeRate(&code, &list), c.ok) << c.text;
        EXPECT_EQ(code, c.code) << c.text;
        EXPECT_STREQ(s.chars(), c.rest) << c.text;
        EXPECT_EQ(takeJoinedMessages(list), c.ok ? "" : "Unsupported timecode rate.") << c.text;
    }
    KtStr s("bad");
    int code;
    EXPECT_FALSE(s.readTimecodeRate(&code));
    EXPECT_EQ(takeJoinedMessages(KtDefaultMessageList), "Unsupported timecode rate.");
}

// readToken leaves the null string after the last token; asking for one value more fails
// (or, for a point list, reads nothing) instead of touching the missing text.
TEST(KtStrMathReaders, NullStringReadsAsEmpty) {
    // A default-constructed KtStr is the null string, and a failed read must leave it null.
    KtStr color;
    int value = -1;
    EXPECT_FALSE(color.readColor(&value));
    EXPECT_EQ(value, -1);
    EXPECT_TRUE(color.isNull());
    EXPECT_EQ(takeJoinedMessages(KtDefaultMessageList), "Invalid color value.");

    KtStr rate;
    EXPECT_FALSE(rate.readTimecodeRate(&value));
    EXPECT_EQ(value, 11);
    EXPECT_TRUE(rate.isNull());
    EXPECT_EQ(takeJoinedMessages(KtDefaultMessageList), "Unsupported timecode rate.");

    KtList<KtPoint*> points;
    KtStr list;
    EXPECT_TRUE(list.readPoints(points));
    EXPECT_EQ(points.count(), 0);
    EXPECT_EQ(takeJoinedMessages(KtDefaultMessageList), "");
}

// Lines start with the indent given to the constructor. The flag decides whether "/30" follows,
// and 1/3 prints with six digits.
TEST(KtTagWriterMath, PointsAndTimecodes) {
    std::ostringstream os;
    KtTagWriter w(os, KtStr("  "));
    w.writePoint(KtStr("P"), KtPoint(1.5f, -2, 1.0f / 3));
    w.writeTimecode(KtStr("TC"), KtPackTimecode(1, 2, 3, 4, 30), true);
    w.writeTimecode(KtStr("TC"), KtPackTimecode(1, 2, 3, 4, 30), false);
    EXPECT_EQ(os.str(), "  P: 1.5 -2 0.333333\n  TC: 01:02:03:04/30\n  TC: 01:02:03:04\n");
}

} // namespace
