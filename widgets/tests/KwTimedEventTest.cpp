// Timed events fire once or not at all; held buttons repeat after the first pause and stop
// on release, insensitivity, focus change and destruction.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <Xm/ArrowB.h>
#include <Xm/Form.h>
#include <Xm/PushB.h>

#include <chrono>
#include <cstring>

#include "widgets/KwTimedEvent.h"
#include "widgets/testsupport/KwTestApp.h"

namespace {

void count(KtTimedEvent*, void* data) {
    ++*static_cast<int*>(data);
}

TEST(KwSchedule, installsTheAllocatorAndFiresOnceOnTheNextPass) {
    VANDRA_REQUIRE_XT_APP();
    int fired = 0;
    KwSchedule(kwtest::context(), 0, count, &fired);
    EXPECT_TRUE(KtHasTimedEventAllocator());
    EXPECT_EQ(fired, 0);
    kwtest::waitIdle();
    EXPECT_EQ(fired, 1);
    // A while longer: it does not fire a second time.
    kwtest::runFor(30);
    EXPECT_EQ(fired, 1);
}

TEST(KwSchedule, aCancelledEventNeverFires) {
    VANDRA_REQUIRE_XT_APP();
    int fired = 0, other = 0;
    KtTimedEvent* event = KwSchedule(kwtest::context(), 20, count, &fired);
    KwSchedule(kwtest::context(), 20, count, &other);
    KtCancelTimedEvent(event);
    // The other event was due at the same time: once it has fired, so would the cancelled one.
    ASSERT_TRUE(kwtest::runUntil([&] { return other == 1; }));
    kwtest::waitIdle();
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(other, 1);
}

struct RepeatFixture : ::testing::Test {
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        form = XmCreateForm(kwtest::topLevel(), const_cast<char*>("repeatForm"), nullptr, 0);
        arrow = XmCreateArrowButton(form, const_cast<char*>("incBtn"), nullptr, 0);
        other = XmCreatePushButton(form, const_cast<char*>("otherBtn"), nullptr, 0);
        XtVaSetValues(arrow, XmNwidth, 40, XmNheight, 40, nullptr);
        XtVaSetValues(other, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, arrow, nullptr);
        XtManageChild(arrow);
        XtManageChild(other);
        XtManageChild(form);
        XtAddCallback(arrow, XmNactivateCallback, activated, this);
        KwAutoRepeat::attach(&repeat, arrow, 50);
        kwtest::waitIdle();
    }
    void TearDown() override {
        if (!kwtest::testApp())
            return;
        kwtest::releaseButton();
        if (form)
            XtDestroyWidget(form);
        kwtest::waitIdle();
    }
    static void activated(Widget, XtPointer data, XtPointer callData) {
        RepeatFixture* self = static_cast<RepeatFixture*>(data);
        XmAnyCallbackStruct* call = static_cast<XmAnyCallbackStruct*>(callData);
        if (call->event) {
            ++self->clicks;
        } else if (++self->repetitions == 1) {
            self->firstRepetition = std::chrono::steady_clock::now();
        }
        if (self->onRepeat)
            self->onRepeat(self);
    }
    Widget form = nullptr, arrow = nullptr, other = nullptr;
    KwAutoRepeat repeat;
    // Presses the mouse button on the arrow and gives the time before the press reached the
    // program: every pause of the button is measured from a later moment.
    std::chrono::steady_clock::time_point press() {
        kwtest::pressButton(arrow);
        return std::chrono::steady_clock::now();
    }
    // Milliseconds from `from` to the first repetition.
    long firstRepetitionAfter(std::chrono::steady_clock::time_point from) const {
        return long(std::chrono::duration_cast<std::chrono::milliseconds>(firstRepetition - from).count());
    }
    int clicks = 0, repetitions = 0;
    std::chrono::steady_clock::time_point firstRepetition;
    void (*onRepeat)(RepeatFixture*) = nullptr;
};

TEST_F(RepeatFixture, aShortClickActivatesOnceAndNeverRepeats) {
    // Press and release reach the program together, well within the first pause.
    kwtest::pressButton(arrow);
    kwtest::releaseButton();
    ASSERT_TRUE(kwtest::runUntil([&] { return clicks == 1; }));
    // Past the first pause and a few repetition intervals: nothing repeats.
    kwtest::runFor(450);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(repetitions, 0);
}

TEST_F(RepeatFixture, holdingWaitsTheFirstPauseThenRepeatsUntilRelease) {
    const auto pressed = press();
    ASSERT_TRUE(kwtest::runUntil([&] { return repetitions >= 3; }));
    // The first repetition waits the first pause (time-outs never fire early; a loaded
    // machine only makes the pause longer).
    EXPECT_GE(firstRepetitionAfter(pressed), 345);
    kwtest::releaseButton();
    kwtest::waitIdle();
    int afterRelease = repetitions;
    // Several repetition intervals after the release: no more come.
    kwtest::runFor(300);
    EXPECT_EQ(repetitions, afterRelease);
    EXPECT_EQ(clicks, 1);
}

TEST_F(RepeatFixture, aRepetitionThatDisablesTheButtonStopsTheRepeating) {
    onRepeat = [](RepeatFixture* self) {
        if (self->repetitions == 2)
            XtSetSensitive(self->arrow, False);
    };
    kwtest::pressButton(arrow);
    ASSERT_TRUE(kwtest::runUntil([&] { return repetitions >= 2; }));
    // Several repetition intervals later: none after the one that disabled the button.
    kwtest::runFor(300);
    EXPECT_EQ(repetitions, 2);
}

TEST_F(RepeatFixture, aFocusChangeStopsTheRepeating) {
    kwtest::pressButton(arrow);
    ASSERT_TRUE(kwtest::runUntil([&] { return repetitions >= 1; }));
    int before = repetitions;
    XEvent focus;
    memset(&focus, 0, sizeof(focus));
    focus.xfocus.type = FocusOut;
    focus.xfocus.display = kwtest::display();
    focus.xfocus.window = XtWindow(arrow);
    XtDispatchEvent(&focus);
    // Several repetition intervals: at most the one already due comes.
    kwtest::runFor(300);
    EXPECT_LE(repetitions, before + 1);
}

TEST_F(RepeatFixture, destroyingTheHeldButtonCancelsItsPendingRepetition) {
    kwtest::pressButton(arrow);
    // Destroyed as soon as the press has armed the first repetition.
    ASSERT_TRUE(kwtest::runUntil([&] { return repeat.pending != nullptr; }));
    XtDestroyWidget(form);
    form = nullptr;
    kwtest::waitIdle();
    EXPECT_EQ(repeat.pending, nullptr);
    EXPECT_EQ(repeat.widget, nullptr);
    // Past the first pause: a repetition firing now would touch the destroyed button.
    kwtest::runFor(400);
    EXPECT_EQ(repetitions, 0);
}

} // namespace
