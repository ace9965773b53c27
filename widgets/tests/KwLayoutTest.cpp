// Spring box and aligned row numbers, and the item bubble's delays, quick follow and
// placement.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>

#include "widgets/KwLayout.h"
#include "widgets/KwXmStr.h"
#include "widgets/testsupport/KwTestApp.h"

namespace {

// With XmNrecomputeSize off, the label keeps the given size instead of fitting itself to its text
// and font. The offsets expected in these tests are worked out from these sizes.
Widget fixedLabel(Widget parent, const char* name, int width, int height = 20) {
    Widget w = XmCreateLabel(parent, const_cast<char*>(name), nullptr, 0);
    XtVaSetValues(w, XmNrecomputeSize, False, XmNwidth, width, XmNheight, height, nullptr);
    XtManageChild(w);
    return w;
}

// Meant only for resources of type int, such as the offsets. XtVaGetValues writes as many bytes as
// the resource has, so a Dimension like XmNwidth is read into a variable of its own type.
int resourceInt(Widget w, const char* name) {
    int value = 0;
    XtVaGetValues(w, name, &value, nullptr);
    return value;
}

// GoogleTest runs TearDown even when SetUp ended early, so the container can still be null there
// and is checked. Derived fixtures have to make the same check.
struct LayoutFixture : ::testing::Test {
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        container =
            XmCreateForm(kwtest::topLevel(), const_cast<char*>("layoutContainer"), nullptr, 0);
        XtManageChild(container);
    }
    void TearDown() override {
        if (container)
            XtDestroyWidget(container);
        // Lets the events and any deferred part of the destruction run before the next test
        // creates its widgets.
        if (kwtest::testApp())
            kwtest::waitIdle();
    }
    Widget container = nullptr;
};

// The free width is shared among one more gap than there are children, after the shadow has been
// taken off both sides. Here 118 / 4 is 29.5, and the added 0.5 rounds it to 30.
TEST_F(LayoutFixture, aHorizontalSpringBoxSpreadsItsChildrenEvenly) {
    KwSpringBox box;
    box.create(container, "spring",
               KwArgList(XmNwidth, XtArgVal(300), XmNheight, XtArgVal(40), XmNshadowThickness,
                         XtArgVal(1), static_cast<const char*>(nullptr)));
    Widget children[3];
    for (int i = 0; i < 3; ++i)
        children[i] = fixedLabel(box.form(), "child", 60);
    box.manage();
    // Pending geometry work is finished first, so that the direct call to layout() works with
    // settled sizes.
    kwtest::waitIdle();
    box.layout();
    for (Widget child : children) {
        EXPECT_EQ(resourceInt(child, XmNleftOffset), 30); // (300 - 180 - 2) / 4 + 0.5
        EXPECT_EQ(resourceInt(child, XmNtopOffset), 9);   // (40 - 20 - 2) / 2 + 0.5
    }
    // The children form a chain: each offset is the gap to the neighbour before it, which is why
    // all three have the same left offset.
    Widget leftWidget = nullptr;
    XtVaGetValues(children[2], XmNleftWidget, &leftWidget, nullptr);
    EXPECT_EQ(leftWidget, children[1]);
}

TEST_F(LayoutFixture, aVerticalSpringBoxStacksAndCentresItsChildren) {
    KwSpringBox box;
    box.setVertical(true);
    box.create(container, "vspring",
               KwArgList(XmNwidth, XtArgVal(100), XmNheight, XtArgVal(200), XmNshadowThickness,
                         XtArgVal(0), static_cast<const char*>(nullptr)));
    Widget a = fixedLabel(box.form(), "a", 40, 50);
    Widget b = fixedLabel(box.form(), "b", 60, 50);
    box.manage();
    kwtest::waitIdle();
    box.layout();
    // The value is cut to a whole number after the 0.5 is added, so 33.83 gives 33. Across the box
    // each child is centred by its own width: (100 - 40) / 2 = 30 for a and (100 - 60) / 2 = 20
    // for b. The shadow is 0 and takes nothing away.
    EXPECT_EQ(resourceInt(a, XmNtopOffset), 33); // (200 - 100) / 3 + 0.5
    EXPECT_EQ(resourceInt(a, XmNleftOffset), 30);
    EXPECT_EQ(resourceInt(b, XmNleftOffset), 20);
    Widget topWidget = nullptr;
    XtVaGetValues(b, XmNtopWidget, &topWidget, nullptr);
    EXPECT_EQ(topWidget, a);
}

TEST_F(LayoutFixture, anEmptySpringBoxLaysOutNothingAndOutlivesItsForm) {
    KwSpringBox box;
    box.create(container, "empty", KwArgList());
    box.manage();
    kwtest::waitIdle();
    box.layout();
    // The box object lives on until the end of the test, so it has to drop its pointer when the
    // form is destroyed from outside.
    XtDestroyWidget(box.form());
    kwtest::waitIdle();
    EXPECT_EQ(box.form(), nullptr);
}

struct AlignCase {
    const char* label;
    int parentWidth;
    std::vector<int> offsets;
};

// Tests print their case by its label, so that their names stay the same.
void PrintTo(const AlignCase& c, std::ostream* os) {
    *os << c.label;
}

// The widest member is 70, so all three become 70 wide. In the wide form the offsets advance by
// 93, a width and a gap of 23, and 400 - 327 = 73 stay free on the right. In the narrow form 3 *
// 70 = 210 exceeds 150, so there are no gaps and the members run past the edge.
const AlignCase alignCases[] = {
    {"WideForm", 400, {71, 164, 257}},
    {"NarrowFormSideBySide", 150, {0, 70, 140}},
};

// TEST_P needs the parameter interface in addition to the fixture. TestWithParam cannot be used
// here because it would bring in a second ::testing::Test base.
class AlignedRow : public LayoutFixture, public ::testing::WithParamInterface<AlignCase> {};

TEST_P(AlignedRow, givesTheWidestWidthAndSplitsTheFreeSpace) {
    Widget row = XmCreateForm(container, const_cast<char*>("row"), nullptr, 0);
    XtVaSetValues(row, XmNwidth, GetParam().parentWidth, XmNheight, 40, nullptr);
    KwAlignedColumn column;
    std::vector<Widget> members = {fixedLabel(row, "b1", 50), fixedLabel(row, "b2", 70),
                                   fixedLabel(row, "b3", 60)};
    for (Widget m : members)
        column.add(m);
    EXPECT_TRUE(column.allChildrenOf(row));
    // The container is the parent of the row and not of the members, so only direct children
    // count.
    EXPECT_FALSE(column.allChildrenOf(container));
    column.align();
    for (size_t i = 0; i < members.size(); ++i) {
        Dimension width = 0;
        XtVaGetValues(members[i], XmNwidth, &width, nullptr);
        EXPECT_EQ(width, 70);
        EXPECT_EQ(resourceInt(members[i], XmNleftOffset), GetParam().offsets[i]) << i;
    }
    XtDestroyWidget(row);
    kwtest::waitIdle();
    EXPECT_EQ(column.count(), 0); // the row empties when its form goes
}

INSTANTIATE_TEST_SUITE_P(Widths, AlignedRow, ::testing::ValuesIn(alignCases),
                         [](const ::testing::TestParamInfo<AlignCase>& info) {
                             return std::string(info.param.label);
                         });

// The larger margin makes the second button naturally taller. Only equal heights are expected, and
// which of the two wins is left open. The buttons are then taken out with remove(), the other way
// to empty a column besides destroying its widgets.
TEST_F(LayoutFixture, pushButtonsOfARowGetOneHeight) {
    Widget row = XmCreateForm(container, const_cast<char*>("btnRow"), nullptr, 0);
    XtVaSetValues(row, XmNwidth, 300, nullptr);
    Widget small = XmCreatePushButton(row, const_cast<char*>("small"), nullptr, 0);
    Widget tall = XmCreatePushButton(row, const_cast<char*>("tall"), nullptr, 0);
    XtVaSetValues(tall, XmNmarginHeight, 12, nullptr);
    XtManageChild(small);
    XtManageChild(tall);
    KwAlignedColumn column;
    column.add(small);
    column.add(tall);
    column.align();
    Dimension h1 = 0, h2 = 0;
    XtVaGetValues(small, XmNheight, &h1, nullptr);
    XtVaGetValues(tall, XmNheight, &h2, nullptr);
    EXPECT_EQ(h1, h2);
    column.remove(small);
    column.remove(tall);
    EXPECT_EQ(column.count(), 0);
    XtDestroyWidget(row);
}

// The second button touches the right side of the first, and the label lies well below both, so
// moving the pointer there leaves both buttons. The bubbles belong to their owner widgets and go
// with them, so the fixture does not delete them.
struct BubbleFixture : LayoutFixture {
    void SetUp() override {
        LayoutFixture::SetUp();
        // When the base SetUp returns early, control still comes back here, and there is no
        // container to put children in.
        if (!container)
            return;
        a = XmCreatePushButton(container, const_cast<char*>("bubbleA"), nullptr, 0);
        b = XmCreatePushButton(container, const_cast<char*>("bubbleB"), nullptr, 0);
        away = XmCreateLabel(container, const_cast<char*>("away"), nullptr, 0);
        XtVaSetValues(a, XmNx, 100, XmNy, 50, XmNwidth, 80, XmNheight, 20, XmNrecomputeSize, False,
                      nullptr);
        XtVaSetValues(b, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, a, XmNtopAttachment,
                      XmATTACH_OPPOSITE_WIDGET, XmNtopWidget, a, nullptr);
        XtVaSetValues(away, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 200, nullptr);
        XtVaSetValues(a, XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 100, XmNtopAttachment,
                      XmATTACH_FORM, XmNtopOffset, 50, nullptr);
        for (Widget w : {a, b, away})
            XtManageChild(w);
        bubbleA = KwCreateItemBubble(a, "aHelp", "first button", false);
        bubbleB = KwCreateItemBubble(b, "bHelp", "second", true);
        // The pointer is parked outside both buttons, so that a later move into one of them is a
        // real entry. The quick-follow state is static and shared by the bubbles, so one left over
        // from an earlier test would make the first bubble appear at once.
        kwtest::movePointerInto(away);
        // Any earlier quick follow cools down.
        ASSERT_TRUE(kwtest::runUntil([] { return !KwItemBubble::quickFollow(); }));
    }
    // Milliseconds since `from`.
    static long since(std::chrono::steady_clock::time_point from) {
        // The steady clock does not jump when the system time is set. Fractions of a millisecond
        // are cut off.
        return long(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - from)
                        .count());
    }
    Widget a = nullptr, b = nullptr, away = nullptr;
    KwItemBubble* bubbleA = nullptr;
    KwItemBubble* bubbleB = nullptr;
};

TEST_F(BubbleFixture, showsAfterTheDelayThenFollowsQuicklyUntilItCoolsDown) {
    // The delays are checked as lower bounds from before the pointer moved: time-outs never
    // fire early, and a loaded machine only makes them longer.
    auto moved = std::chrono::steady_clock::now();
    kwtest::movePointerInto(a);
    // On a slow machine the bubble may rightly be up already, so it is checked to be hidden only
    // when clearly less than the delay has passed.
    if (since(moved) < 800) {
        EXPECT_FALSE(bubbleA->isShown());
        EXPECT_TRUE(bubbleA->isPending());
    }
    ASSERT_TRUE(kwtest::runUntil([&] { return bubbleA->isShown(); }));
    EXPECT_GE(since(moved), 895);
    EXPECT_TRUE(KwItemBubble::quickFollow());

    kwtest::movePointerInto(b); // within the cool-down: at once
    // There is deliberately no waiting between the move and these checks: a runUntil here would
    // also accept a bubble that came after the full delay.
    EXPECT_FALSE(bubbleA->isShown());
    EXPECT_TRUE(bubbleB->isShown());

    moved = std::chrono::steady_clock::now();
    kwtest::movePointerInto(away);
    ASSERT_TRUE(kwtest::runUntil([] { return !KwItemBubble::quickFollow(); }));
    EXPECT_GE(since(moved), 895) << "the cool-down";
    moved = std::chrono::steady_clock::now();
    kwtest::movePointerInto(a); // after a longer pause: the full delay again
    if (since(moved) < 800) {
        EXPECT_FALSE(bubbleA->isShown());
    }
    ASSERT_TRUE(kwtest::runUntil([&] { return bubbleA->isShown(); }));
    EXPECT_GE(since(moved), 895);
    kwtest::movePointerInto(away);
}

TEST_F(BubbleFixture, isPlacedCentredBelowOrAboveAndNeverAtNegativeCoordinates) {
    Position rootX = 0, rootY = 0;
    XtTranslateCoords(a, 0, 0, &rootX, &rootY);
    // The text is measured in the label's own font, so the expected position holds with whatever
    // font the display provides.
    XmFontList fontList = nullptr;
    XtVaGetValues(bubbleA->label(), XmNfontList, &fontList, nullptr);
    KwXmStr text("first button");
    int textWidth = XmStringWidth(fontList, text.xmString());
    int textHeight = XmStringHeight(fontList, text.xmString());
    int x = 0, y = 0;
    bubbleA->placement(&x, &y);
    // The 40 is half of the owner's width of 80. With a text 60 pixels wide, for example, the
    // bubble would start 30 + 1 + 5 = 36 pixels left of the owner's middle.
    EXPECT_EQ(x, rootX + 40 - (textWidth / 2 + 1 + 5));
    EXPECT_EQ(y, rootY + 20);
    bubbleA->setBelow(false);
    bubbleA->placement(&x, &y);
    EXPECT_EQ(y, std::max(0, rootY - (2 + textHeight)));

    bubbleA->setCentred(false);
    // The large negative offset pushes the position beyond the left and top screen edges, where
    // both coordinates are held at 0.
    bubbleA->setOffset(-500, -500);
    bubbleA->placement(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST_F(BubbleFixture, aPendingShowIsCancelledWhenItsOwnerIsDestroyed) {
    kwtest::movePointerInto(a);
    // Without an armed timer the rest of the test would prove nothing, hence the assertion.
    ASSERT_TRUE(bubbleA->isPending());
    XtDestroyWidget(a); // frees the bubble; its timer must not fire afterwards
    a = nullptr;
    // Past the show delay: a timer still armed would touch the freed bubble now.
    kwtest::runFor(1100);
    // There is nothing left to compare, and bubbleA must not be read any more. The test passes
    // when the program gets through the wait.
    SUCCEED();
}

TEST_F(LayoutFixture, aColouredBubbleScalesItsSixteenBitChannels) {
    Widget owner = fixedLabel(container, "colourOwner", 40);
    // The bubble is a local, so it is gone before TearDown destroys its owner along with the
    // container.
    KwItemBubble bubble;
    bubble.setColour(0xffff, 0x8000, 0x0000);
    bubble.create(owner, "colourHelp");
    Pixel background = 0;
    XtVaGetValues(bubble.label(), XmNbackground, &background, nullptr);
    XColor colour;
    colour.pixel = background;
    // A pixel value has a meaning only in its own colormap, so the label's colormap is asked for
    // and not the default one.
    Colormap colormap = 0;
    XtVaGetValues(bubble.label(), XmNcolormap, &colormap, nullptr);
    XQueryColor(kwtest::display(), colormap, &colour);
    // Only the high byte of each channel is compared, since a display with eight bits per channel
    // does not keep the low one: 0x8000 >> 8 is 0x80.
    EXPECT_EQ(colour.red >> 8, 0xff);
    EXPECT_EQ(colour.green >> 8, 0x80);
    EXPECT_EQ(colour.blue >> 8, 0x00);
}

TEST_F(BubbleFixture, aFilterThatRefusesKeepsTheBubbleHidden) {
    bubbleA->setFilter([](KwItemBubble*, void*) { return false; }, nullptr);
    kwtest::movePointerInto(a);
    // Until the delay has passed and the filter was asked.
    ASSERT_TRUE(kwtest::runUntil([&] { return !bubbleA->isPending(); }));
    // One more idle pass, so that a bubble shown in spite of the filter would be visible to the
    // check.
    kwtest::waitIdle();
    EXPECT_FALSE(bubbleA->isShown());
    kwtest::movePointerInto(away);
}

} // namespace
