// Transform axis names and codes, both ways.
#include "project/KhTransformAxis.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Checks the axis conversions against one table: each row gives an axis, its two spellings and its
// code, with translations at 1 to 3 and rotations at 4 to 6. One test runs every row through
// naming, both code directions and streaming; the other covers values outside the table.
struct AxisRow {
    KhTransformAxis axis;
    const char* upper;
    const char* lower;
    int code;
};

const AxisRow axisRows[] = {{RX, "RX", "rx", 4}, {RY, "RY", "ry", 5}, {RZ, "RZ", "rz", 6},
                            {TX, "TX", "tx", 1}, {TY, "TY", "ty", 2}, {TZ, "TZ", "tz", 3}};

TEST(KhTransformAxisTest, NamesAndCodesConvertBothWays) {
    for (const AxisRow& row : axisRows) {
        SCOPED_TRACE(row.upper);
        EXPECT_STREQ(KhTransformAxisName(row.axis, false), row.upper);
        EXPECT_STREQ(KhTransformAxisName(row.axis, true), row.lower);
        EXPECT_EQ(KhTransformAxisToCode(row.axis), row.code);
        EXPECT_EQ(KhTransformAxisFromCode(row.code), row.axis);
        std::ostringstream os;
        os << row.axis;
        EXPECT_EQ(os.str(), row.upper);
        EXPECT_TRUE(os.good());
    }
}

TEST(KhTransformAxisTest, InvalidValuesAndCodes) {
    for (int code : {0, 7, -1})
        EXPECT_EQ(KhTransformAxisFromCode(code), TX) << code;
    for (int value : {6, -1}) {
        KhTransformAxis axis = static_cast<KhTransformAxis>(value);
        EXPECT_EQ(KhTransformAxisToCode(axis), -1);
        EXPECT_EQ(KhTransformAxisName(axis, false), nullptr);
        std::ostringstream os;
        os << axis;
        EXPECT_EQ(os.str(), "");
        // Streaming an invalid axis writes nothing and sets the bad bit, so later output to that
        // stream fails until it is cleared.
        EXPECT_TRUE(os.bad());
    }
}

} // namespace
