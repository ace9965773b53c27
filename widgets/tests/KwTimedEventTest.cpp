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
    kwtest::runFor(30);
    EXPECT_EQ(fired, 1);
}

TEST(KwSchedule, aCancelledEventNeverFires) {
    VANDRA_REQUIRE_XT_APP();
    int fired = 0, other = 0;
    KtTimedEvent* event = KwSchedule(kwtest::context(), 20, count, &fired);
    KwSchedule(kwtest::context(), 20, count, &other);
    KtCancelTimedEvent(event);
    kwtest::runFor(80);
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
        if (call->event)
            ++self->clicks;
        else
            ++self->repetitions;
        if (self->onRepeat)
            self->onRepeat(self);
    }
    Widget form = nullptr, arrow = nullptr, other = nullptr;
    KwAutoRepeat repeat;
    int clicks = 0, repetitions = 0;
    void (*onRepeat)(RepeatFixture*) = nullptr;
};

TEST_F(RepeatFixture, aShortClickActivatesOnceAndNeverRepeats) {
    kwtest::pressButton(arrow);
    kwtest::runFor(150);
    kwtest::releaseButton();
    kwtest::runFor(450);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(repetitions, 0);
}

TEST_F(RepeatFixture, holdingWaitsTheFirstPauseThenRepeatsUntilRelease) {
    kwtest::pressButton(arrow);
    kwtest::runFor(300);
    EXPECT_EQ(repetitions, 0);
    kwtest::runFor(400); // 700 ms held: the first at 350, then every 50 ms or so
    EXPECT_GE(repetitions, 3);
    kwtest::releaseButton();
    kwtest::waitIdle();
    int afterRelease = repetitions;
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
    kwtest::runFor(900);
    EXPECT_EQ(repetitions, 2);
}

TEST_F(RepeatFixture, aFocusChangeStopsTheRepeating) {
    kwtest::pressButton(arrow);
    kwtest::runFor(450);
    int before = repetitions;
    EXPECT_GE(before, 1);
    XEvent focus;
    memset(&focus, 0, sizeof(focus));
    focus.xfocus.type = FocusOut;
    focus.xfocus.display = kwtest::display();
    focus.xfocus.window = XtWindow(arrow);
    XtDispatchEvent(&focus);
    kwtest::runFor(300);
    EXPECT_LE(repetitions, before + 1);
}

TEST_F(RepeatFixture, destroyingTheHeldButtonCancelsItsPendingRepetition) {
    kwtest::pressButton(arrow);
    kwtest::runFor(100);
    EXPECT_NE(repeat.pending, nullptr);
    XtDestroyWidget(form);
    form = nullptr;
    kwtest::waitIdle();
    EXPECT_EQ(repeat.pending, nullptr);
    EXPECT_EQ(repeat.widget, nullptr);
    kwtest::runFor(400); // a repetition firing now would touch the destroyed button
    EXPECT_EQ(repetitions, 0);
}

} // namespace
