// Position and value conversions of the thumb wheel over ordinary and degenerate fields, the
// picture of a position, and the drag state machine driven without widgets.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "widgets/KuThumbWheel.h"

namespace {

// A wheel without widgets that records what the state machine asks of the widget side.
struct RecordingWheel : KuThumbWheel {
    std::vector<bool> pointerVisible;
    std::vector<std::pair<int, int>> warps;
    std::vector<int> frames;
    std::vector<KuThumbWheelCallbackData> calls;

    // All four callbacks feed one list with this wheel as client data, so the calls keep their
    // order across kinds and a test can check the sequence of reasons.
    RecordingWheel() {
        setDragStartCallback(record, this);
        setDragCallback(record, this);
        setDragEndCallback(record, this);
        setValueChangedCallback(record, this);
    }
    ~RecordingWheel() {}
    void showHomeButton(bool) override {}
    void setPointerVisible(bool visible) override { pointerVisible.push_back(visible); }
    void warpPointer(int x, int y) override { warps.push_back({x, y}); }
    void showFrame(int index) override { frames.push_back(index); }
    // Static, because the wheel takes a plain function and hands the object back through
    // clientData. The data is copied by value, so the record does not depend on the struct the
    // wheel passed once the callback has returned.
    static void record(KuThumbWheel*, void* clientData, KuThumbWheelCallbackData* data) {
        static_cast<RecordingWheel*>(clientData)->calls.push_back(*data);
    }
    // Only the reason codes of the calls, in calling order, so that a whole sequence compares in
    // one expectation.
    std::vector<int> reasons() const {
        std::vector<int> r;
        for (const auto& c : calls)
            r.push_back(c.reason);
        return r;
    }
};

struct Fields {
    int minimum, maximum, degrees, unitsPerTurn;
};

// Writes the fields directly and leaves position and homeValue as they are. That is enough for the
// conversion tests, which compare returned numbers and never look at the wheel's own position.
void apply(KuThumbWheel& wheel, const Fields& f) {
    wheel.minimum = f.minimum;
    wheel.maximum = f.maximum;
    wheel.degrees = f.degrees;
    wheel.unitsPerTurn = f.unitsPerTurn;
}

struct ConversionCase {
    const char* name;
    Fields fields;
    // Chooses the direction, so one table covers both conversions and a value case can stand
    // beside the position case that undoes it.
    bool toPosition; // valueToPosition(input), else positionToValue(input)
    int input;
    int expected;
};

// GoogleTest prints a parameter through this operator. Without it a failure would show the raw
// bytes of the struct, including pointer values that can differ from run to run.
std::ostream& operator<<(std::ostream& os, const ConversionCase& c) {
    return os << c.name;
}

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, givesTheExpectedWholeNumber) {
    const ConversionCase& c = GetParam();
    RecordingWheel wheel;
    apply(wheel, c.fields);
    int got = c.toPosition ? wheel.valueToPosition(c.input) : wheel.positionToValue(c.input);
    EXPECT_EQ(got, c.expected);
}

// The numbers in the table fit a turn of 300 pixels: 150 degrees are 300 * 150 / 360 = 125 pixels,
// and the limits are -62 and 62, so 124 pixels carry the range. Value 50 gives 50 / 100 * 124 - 62
// = 0, and position 31 gives (31 + 62) / 124 * 100 = 75.
const Fields defaults{0, 100, 150, 300};

// With equal ends or zero degrees there are no limits and unitsPerTurn scales instead: at 600
// units per 300 pixels value 600 is position 300, and value 1 is 0.5, rounded up to 1. One degree
// is less than a pixel, so the only position is 0 and its value is the minimum. Results beyond int
// stop at INT_MIN or INT_MAX.
INSTANTIATE_TEST_SUITE_P(
    Wheel, Conversion,
    ::testing::Values(
        ConversionCase{"DefaultValue0", defaults, true, 0, -62},
        ConversionCase{"DefaultValue100", defaults, true, 100, 62},
        ConversionCase{"DefaultValue50", defaults, true, 50, 0},
        ConversionCase{"DefaultValueBeyondMaximum", defaults, true, 200, 186},
        ConversionCase{"DefaultPosition31", defaults, false, 31, 75},
        ConversionCase{"DefaultPositionLow", defaults, false, -62, 0},
        ConversionCase{"DefaultPositionHigh", defaults, false, 62, 100},
        ConversionCase{"FullTurnValueMiddle", {0, 1000, 360, 300}, true, 500, 0},
        ConversionCase{"FullTurnValueMaximum", {0, 1000, 360, 300}, true, 1000, 150},
        ConversionCase{"FullTurnPosition75", {0, 1000, 360, 300}, false, 75, 750},
        ConversionCase{"NegativeRangeValue0", {-50, 50, 150, 300}, true, 0, 0},
        ConversionCase{"NegativeRangePositionLow", {-50, 50, 150, 300}, false, -62, -50},
        ConversionCase{"NoRangeValue", {7, 7, 150, 300}, true, 150, 150},
        ConversionCase{"NoRangePosition", {7, 7, 150, 300}, false, -30, -30},
        ConversionCase{"NoRangeDoubleUnitsValue", {0, 0, 150, 600}, true, 600, 300},
        ConversionCase{"NoRangeDoubleUnitsPosition", {0, 0, 150, 600}, false, 150, 300},
        ConversionCase{"NoRangeRoundsHalfUp", {0, 0, 150, 600}, true, 1, 1},
        ConversionCase{"ZeroDegreesUsesUnitsValue", {0, 100, 0, 300}, true, 100, 100},
        ConversionCase{"ZeroDegreesUsesUnitsPosition", {0, 100, 0, 300}, false, 30, 30},
        ConversionCase{"BackwardRangeMinimumAtLow", {100, 0, 150, 300}, true, 100, -62},
        ConversionCase{"BackwardRangeMaximumAtHigh", {100, 0, 150, 300}, true, 0, 62},
        ConversionCase{"BackwardRangePositionLow", {100, 0, 150, 300}, false, -62, 100},
        ConversionCase{"OneDegreePositionIsTheOnlyOne", {0, 100, 1, 300}, true, 80, 0},
        ConversionCase{"OneDegreeValueIsTheMinimum", {0, 100, 1, 300}, false, 40, 0},
        ConversionCase{"NegativeDegreesMirror", {0, 100, -150, 300}, true, 0, 63},
        ConversionCase{"NegativeDegreesPositionBack", {0, 100, -150, 300}, false, 63, 0},
        ConversionCase{"TwoTurnsValueMaximum", {0, 100, 720, 300}, true, 100, 300},
        ConversionCase{"ZeroUnitsValue", {5, 5, 150, 0}, true, 1000, 0},
        ConversionCase{"ZeroUnitsPosition", {5, 5, 150, 0}, false, 1000, 0},
        ConversionCase{"NegativeUnitsValue", {0, 0, 150, -300}, true, 150, -150},
        ConversionCase{"NegativeUnitsPosition", {0, 0, 150, -300}, false, -150, 150},
        ConversionCase{"WidestRangeMaximum", {INT_MIN, INT_MAX, 150, 300}, false, 62, INT_MAX},
        ConversionCase{"WidestRangeMinimum", {INT_MIN, INT_MAX, 150, 300}, false, -62, INT_MIN},
        ConversionCase{"WidestRangeValueAtHigh", {INT_MIN, INT_MAX, 150, 300}, true, INT_MAX, 62},
        ConversionCase{"HugeValueClampedToInt", {0, 0, 150, 1}, true, INT_MAX, INT_MAX},
        ConversionCase{"HugeNegativeValueClamped", {0, 0, 150, 1}, true, INT_MIN, INT_MIN},
        ConversionCase{"HugeUnitsClamped", {0, 0, 150, INT_MAX}, false, INT_MAX, INT_MAX},
        ConversionCase{"HugePositionClamped", {0, 1000, 150, 300}, false, INT_MAX, INT_MAX},
        ConversionCase{
            "HugeNegativePositionClamped", {0, 1000, 150, 300}, false, INT_MIN, INT_MIN}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) {
        // The label becomes part of the test's name, so each must be unique within the table and
        // made of letters and digits only; GoogleTest refuses spaces or hyphens.
        return std::string(info.param.name);
    });

// Every combination of extreme fields converts without a division by zero or an integer
// conversion out of range (the sanitizer build fails on either); the limits keep their order
// for positive degrees.
TEST(WheelExtremeFields, convertWithoutUndefinedArithmetic) {
    // Eight values for each of three fields and five unit counts make 2560 combinations, each
    // converting eight inputs both ways. The results are dropped, since the point is that the
    // arithmetic itself stays defined.
    const int extremes[] = {INT_MIN, -1000000, -1, 0, 1, 360, 1000000, INT_MAX};
    RecordingWheel wheel;
    for (int minimum : extremes)
        for (int maximum : extremes)
            for (int degrees : extremes)
                for (int units : {INT_MIN, -300, 0, 300, INT_MAX}) {
                    apply(wheel, {minimum, maximum, degrees, units});
                    // Negative degrees turn the scale round, as in the NegativeDegreesMirror case
                    // where the minimum sits at 63, so no order of the limits is asked for there.
                    // Zero degrees are left out as well.
                    if (degrees > 0) {
                        ASSERT_LE(wheel.lowPosition(), wheel.highPosition());
                    }
                    for (int v : extremes) {
                        (void)wheel.valueToPosition(v);
                        (void)wheel.positionToValue(v);
                    }
                }
}

// The C++ remainder takes the sign of the dividend, so -5 % 4 is -1 and has to become 3. INT_MIN
// is a multiple of 4 and gives 0, while INT_MAX is one less than a multiple and gives 3.
TEST(WheelPicture, isThePositionModuloFourTakenNonNegative) {
    const int cases[][2] = {{0, 0},  {1, 1},  {5, 1},       {-1, 3},
                            {-4, 0}, {-5, 3}, {INT_MIN, 0}, {INT_MAX, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(KuThumbWheel::pictureIndex(c[0]), c[1]) << "position " << c[0];
}

// Position 0 lies halfway between -62 and 62, so it reads as 50 in the range 0 to 100, the same as
// the home value. The drag tests below rely on this starting point when they expect deltas from
// 50.
TEST(WheelDefaults, startAtTheMiddleOfTheRange) {
    RecordingWheel wheel;
    EXPECT_TRUE(wheel.hasHomeButton);
    EXPECT_EQ(wheel.homeValue, 50);
    EXPECT_EQ(wheel.position, 0);
    EXPECT_EQ(wheel.value(), 50);
    EXPECT_EQ(wheel.lowPosition(), -62);
    EXPECT_EQ(wheel.highPosition(), 62);
}

// Random ranges within a million either way: positions grow with the value, stay within the
// limits, and the limits give back the range's ends.
TEST(WheelConversionProperty, isMonotonicWithinTheLimitsAndHitsTheEnds) {
    // A fixed seed repeats the same ranges on each run, so a failure can be reproduced; the trace
    // below names the range and degrees of the failing round.
    std::mt19937 random(20261227);
    std::uniform_int_distribution<int> bound(-1000000, 1000000);
    std::uniform_int_distribution<int> degreesOf(1, 720);
    RecordingWheel wheel;
    for (int round = 0; round < 300; ++round) {
        int a = bound(random), b = bound(random);
        // Equal ends mean no range at all: positions then follow unitsPerTurn and have no limits
        // to test against.
        if (a == b)
            continue;
        wheel.minimum = std::min(a, b);
        wheel.maximum = std::max(a, b);
        // Every third round keeps the default 150 degrees, the others draw from 1 to 720, which
        // covers arcs below one pixel as well as two full turns.
        wheel.degrees = round % 3 == 0 ? 150 : degreesOf(random);
        const int low = wheel.lowPosition(), high = wheel.highPosition();
        SCOPED_TRACE(::testing::Message() << "range " << wheel.minimum << ".." << wheel.maximum
                                          << " degrees " << wheel.degrees);
        // With very few degrees both limits fall on one position, and one position cannot give
        // back two different ends.
        if (low != high) {
            EXPECT_EQ(wheel.positionToValue(low), wheel.minimum);
            EXPECT_EQ(wheel.positionToValue(high), wheel.maximum);
        }
        long long span = (long long)(wheel.maximum) - wheel.minimum;
        // Samples about 1500 values per range: a span of 2000000 gives a step of 1333. A span
        // below 1500 divides to 0, which would never advance the loop, hence the lower bound of 1.
        long long step = std::max(1LL, span / 1500);
        // INT_MIN lets the first sample pass the comparison whatever its position is.
        int previous = INT_MIN;
        for (long long v = wheel.minimum; v <= wheel.maximum; v += step) {
            int p = wheel.valueToPosition(int(v));
            ASSERT_GE(p, previous) << "value " << v;
            ASSERT_GE(p, low) << "value " << v;
            ASSERT_LE(p, high) << "value " << v;
            previous = p;
        }
        // The step seldom lands exactly on the maximum, so the upper end is converted separately.
        // It must reach the high limit itself and not merely stay below it.
        int atMaximum = wheel.valueToPosition(wheel.maximum);
        EXPECT_GE(atMaximum, previous);
        EXPECT_EQ(atMaximum, high);
    }
}

// The drag state machine -------------------------------------------------------------------

TEST(WheelDrag, pressHidesThePointerAndStartsAtTheCurrentValue) {
    RecordingWheel wheel;
    // Value 20 maps to 20 * 1.24 - 62 = -37.2, so position -37, which reads back as 20.16 and
    // rounds to 20. The callback can therefore be expected to carry exactly 20.
    wheel.position = wheel.valueToPosition(20);
    wheel.pointerPressed(30, 8);
    EXPECT_EQ(wheel.pointerVisible, std::vector<bool>({false}));
    EXPECT_TRUE(wheel.dragging);
    EXPECT_TRUE(wheel.pressed);
    ASSERT_EQ(wheel.calls.size(), 1u);
    EXPECT_EQ(wheel.calls[0].reason, KuThumbWheelCallbackData::DragStart);
    EXPECT_EQ(wheel.calls[0].value, 20);
    EXPECT_EQ(wheel.calls[0].delta, 0);
}

// Each motion counts as its distance from the press point (60, 8), because the pointer is put back
// there afterwards. The travel adds up to 10, 15 and 5, which read as the values 58, 62 and 54, so
// the deltas are 8, 4 and -8.
TEST(WheelDrag, motionsWarpBackAndAddUpWithDeltasAndModifiers) {
    RecordingWheel wheel;
    wheel.pointerPressed(60, 8);
    wheel.calls.clear();
    wheel.pointerMoved(true, false, false, false, 70, 8); // +10 pixels
    wheel.pointerMoved(true, false, false, false, 60, 8); // at the warp point: nothing
    wheel.pointerMoved(true, true, true, false, 65, 9);   // +5 more
    wheel.pointerMoved(true, false, false, true, 50, 8);  // -10
    // Three warps for four motions: the one that arrives at the press point itself asks for none.
    // Without that rule the motion caused by a warp would lead to the next warp. The y of 9 is
    // also brought back to 8.
    EXPECT_EQ(wheel.warps, (std::vector<std::pair<int, int>>{{60, 8}, {60, 8}, {60, 8}}));
    EXPECT_EQ(wheel.position, 5);
    ASSERT_EQ(wheel.calls.size(), 3u);
    // Expected values come from the positions 10, 15 and 5 through the wheel's own conversion,
    // whose numbers the table above already pins down.
    const int values[] = {wheel.positionToValue(10), wheel.positionToValue(15),
                          wheel.positionToValue(5)};
    EXPECT_EQ(wheel.calls[0].value, values[0]);
    EXPECT_EQ(wheel.calls[0].delta, values[0] - 50);
    EXPECT_FALSE(wheel.calls[0].shift);
    EXPECT_EQ(wheel.calls[1].delta, values[1] - values[0]);
    EXPECT_TRUE(wheel.calls[1].shift);
    EXPECT_TRUE(wheel.calls[1].control);
    EXPECT_FALSE(wheel.calls[1].mod1);
    EXPECT_EQ(wheel.calls[2].delta, values[2] - values[1]);
    EXPECT_TRUE(wheel.calls[2].mod1);
    for (const auto& c : wheel.calls)
        EXPECT_EQ(c.reason, KuThumbWheelCallbackData::Drag);
    // The pictures are the positions modulo four: 10 gives 2, 15 gives 3 and 5 gives 1.
    EXPECT_EQ(wheel.frames, (std::vector<int>{2, 3, 1}));
}

TEST(WheelDrag, stopsAtTheEndsWithoutFurtherCallbacks) {
    RecordingWheel wheel;
    wheel.pointerPressed(60, 8);
    // The travel is 100 pixels and the position stops at 62, but the travel itself is kept in
    // full.
    wheel.pointerMoved(true, false, false, false, 160, 8);
    EXPECT_EQ(wheel.position, 62);
    EXPECT_EQ(wheel.value(), 100);
    size_t calls = wheel.calls.size();
    // These two add 40 and 1 to the travel, making 141. The value stays at 100, so no callback may
    // follow.
    wheel.pointerMoved(true, false, false, false, 100, 8);
    wheel.pointerMoved(true, false, false, false, 61, 8);
    EXPECT_EQ(wheel.position, 62);
    EXPECT_EQ(wheel.calls.size(), calls);
    // Coming back counts from the accumulated pointer travel, not from the end.
    wheel.pointerMoved(true, false, false, false, 0, 8);
    // Moving 60 pixels back leaves a travel of 81, which is still beyond 62, so the wheel has not
    // moved yet. The next motion takes off 260, giving -179, and the position stops at -62.
    EXPECT_EQ(wheel.position, 62);
    wheel.pointerMoved(true, false, false, false, -200, 8);
    EXPECT_EQ(wheel.position, -62);
    EXPECT_EQ(wheel.value(), 0);
}

// One step is 12.4 pixels wide here, so moving from position 0 to 1 reads as 5.08 and still rounds
// to 5. The picture follows the position, while the drag callback waits for a change of value.
TEST(WheelDrag, aSubStepMotionChangesOnlyThePicture) {
    RecordingWheel wheel;
    wheel.maximum = 10; // 124 pixels for 10 steps
    wheel.position = wheel.valueToPosition(5);
    wheel.pointerPressed(60, 8);
    wheel.calls.clear();
    wheel.pointerMoved(true, false, false, false, 61, 8);
    EXPECT_EQ(wheel.position, 1);
    EXPECT_EQ(wheel.frames, std::vector<int>({1}));
    EXPECT_TRUE(wheel.calls.empty());
}

TEST(WheelDrag, withoutARangeIsNotClamped) {
    RecordingWheel wheel;
    // Equal ends switch the limits off, and 300 units per turn of 300 pixels make one pixel one
    // unit. The 500 pixels of travel therefore arrive unchanged as position and value.
    wheel.minimum = wheel.maximum = 0;
    wheel.position = 0;
    wheel.pointerPressed(60, 8);
    wheel.pointerMoved(true, false, false, false, 560, 8);
    EXPECT_EQ(wheel.position, 500);
    EXPECT_EQ(wheel.value(), 500);
}

TEST(WheelDrag, aMotionWithoutButtonOneEndsTheDragAndShowsThePointer) {
    RecordingWheel wheel;
    wheel.pointerPressed(60, 8);
    wheel.calls.clear();
    // A motion with the button up means the release was not seen by the wheel. The drag ends
    // without moving the wheel and without any callback, the drag end callback included.
    wheel.pointerMoved(false, false, false, false, 80, 8);
    EXPECT_FALSE(wheel.dragging);
    EXPECT_EQ(wheel.pointerVisible, std::vector<bool>({false, true}));
    EXPECT_TRUE(wheel.calls.empty());
    // The button being down again is not enough: only a press starts a drag, so this motion
    // neither turns the wheel nor warps the pointer.
    wheel.pointerMoved(true, false, false, false, 90, 8);
    EXPECT_EQ(wheel.position, 0);
    EXPECT_TRUE(wheel.warps.empty());
}

TEST(WheelDrag, releaseSendsValueChangedThenDragEnd) {
    // A release reports both callbacks even when no press came before it, so the handler may not
    // assume a running drag.
    for (bool pressedFirst : {true, false}) {
        SCOPED_TRACE(pressedFirst ? "after a drag" : "without a press");
        RecordingWheel wheel;
        if (pressedFirst) {
            wheel.pointerPressed(60, 8);
            // Travel of 31 pixels puts the wheel at value 75, so the release is checked away from
            // the starting value. The calls made up to here are cleared before the release.
            wheel.pointerMoved(true, false, false, false, 91, 8);
        }
        wheel.calls.clear();
        wheel.pointerReleased();
        // Reason 0 is the changed value and 3 the end of the drag; the final value must be
        // reported first.
        EXPECT_EQ(wheel.reasons(), std::vector<int>({0, 3}));
        EXPECT_EQ(wheel.calls[0].value, wheel.value());
        EXPECT_EQ(wheel.calls[1].value, wheel.value());
        EXPECT_EQ(wheel.calls[0].delta, 0);
        EXPECT_FALSE(wheel.dragging);
        EXPECT_FALSE(wheel.pressed);
        EXPECT_EQ(wheel.pointerVisible.back(), true);
    }
}

// Home value 25 is position 25 * 1.24 - 62 = -31, whose picture is 1. Going home is reported as a
// changed value and not as a drag.
TEST(WheelHome, goesToTheHomeValueAndReportsIt) {
    RecordingWheel wheel;
    wheel.homeValue = 25;
    wheel.goHome();
    EXPECT_EQ(wheel.position, wheel.valueToPosition(25));
    EXPECT_EQ(wheel.frames, std::vector<int>({KuThumbWheel::pictureIndex(wheel.position)}));
    ASSERT_EQ(wheel.calls.size(), 1u);
    EXPECT_EQ(wheel.calls[0].reason, KuThumbWheelCallbackData::ValueChanged);
    EXPECT_EQ(wheel.calls[0].value, 25);
    // Already home: the picture stays, the value is reported again.
    wheel.goHome();
    EXPECT_EQ(wheel.frames.size(), 1u);
    EXPECT_EQ(wheel.calls.size(), 2u);
}

} // namespace
