// The thumb wheel on the private X server: its widgets, real drags with XTest (the pointer
// blanked at the press and warped back to the press point, drag callbacks with deltas and
// modifiers, the range's ends, sub-step motions, releases), the home button, the four
// pictures as the drawing area's background, the colours derived for them, and the release
// of its widgets and pixmaps.
#include "widgets/testsupport/KwTestApp.h"

#include <X11/extensions/XTest.h>
#include <Xm/Form.h>
#include <Xm/Xm.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KwPointerDrive.h"
#include "widgets/KwArgList.h"
#include "widgets/KwThumbWheel.h"
#include "widgets/KwXUtil.h"

namespace {

// One wheel callback, copied field by field so it can be checked after the callback has returned.
// In the tests below reason 1 comes with the press, 2 with a drag motion, 0 with a changed value
// and 3 with the end of the gesture.
struct Call {
    int reason;
    int value;
    int delta;
    bool shift, control, mod1;
};

// A wheel that records its callbacks and the pointer visibility it asks for.
struct RecordingWheel final : KwThumbWheel {
    std::vector<Call> calls;
    std::vector<bool> visibility;
    // All four callbacks go to the same recorder, so calls keeps them in the order of delivery
    // across the kinds. The object registers its own address as client data and so must stay where
    // it is; the fixture keeps it on the heap for that.
    RecordingWheel() {
        setDragStartCallback(record, this);
        setDragCallback(record, this);
        setDragEndCallback(record, this);
        setValueChangedCallback(record, this);
    }
    // Notes the request, then passes it on, so the pointer really is blanked and restored while
    // the test watches.
    void setPointerVisible(bool visible) override {
        visibility.push_back(visible);
        KwThumbWheel::setPointerVisible(visible);
    }
    // Static because the wheel takes a plain function pointer; the client data brings the object
    // back.
    static void record(KuThumbWheel*, void* clientData, KwThumbWheelCallbackData* d) {
        static_cast<RecordingWheel*>(clientData)
            ->calls.push_back({d->reason, d->value, d->delta, d->shift, d->control, d->mod1});
    }
    std::vector<int> reasons() const {
        std::vector<int> r;
        for (const Call& c : calls)
            r.push_back(c.reason);
        return r;
    }
};

// Gives each test its own form to build wheels in. Tests call make() first, then drive the wheel
// with server-side pointer events and compare its fields, callbacks and pictures.
struct ThumbWheelFixture : ::testing::Test {
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        container = XtVaCreateManagedWidget("wheelTestForm", xmFormWidgetClass, kwtest::topLevel(),
                                            nullptr);
    }
    // The order matters: the screenshot needs the widgets alive, and the wheel goes before the
    // form that is the parent of its widgets. The null checks cover a test that built no wheel or
    // a SetUp that stopped before creating the form.
    void TearDown() override {
        if (HasFailure() && wheel && wheel->form())
            kwtest::saveFailureShot(wheel->form());
        if (container) {
            // A failed ASSERT leaves the test body before its release(), and the server would
            // carry the held button into the next test.
            XTestFakeButtonEvent(kwtest::display(), 1, False, CurrentTime);
            kwtest::waitIdle();
        }
        wheel.reset();
        if (container) {
            XtDestroyWidget(container);
            kwtest::waitIdle();
        }
    }
    // Builds a wheel in the form, replacing an earlier one. configure runs before create(), so a
    // range or home value set there is in place when the widgets are built; layout and
    // hasHomeButton are assigned after it, so the parameters win over what configure puts in those
    // two.
    RecordingWheel& make(int layout = 0, bool home = true, Pixel background = 0,
                         std::function<void(RecordingWheel&)> configure = nullptr) {
        wheel.reset(new RecordingWheel);
        if (configure)
            configure(*wheel);
        wheel->layout = layout;
        wheel->hasHomeButton = home;
        KwArgList args;
        args.attachForm("LRTB");
        // Pixel 0 stands for "keep the default background", so a colour whose pixel is 0 can't be
        // requested here.
        if (background)
            args.add(XmNbackground, XtArgVal(background));
        wheel->create(container, "wheel", args);
        wheel->manage();
        kwtest::waitIdle();
        return *wheel;
    }
    // Coordinates are relative to the drawing area. During a drag the wheel warps the pointer back
    // to the press point, so each call moves by the distance from that point and not from the
    // previous target.
    void moveTo(int x, int y) {
        kwtest::movePointerTo(wheel->drawingArea(), x, y);
        kwtest::waitIdle();
    }
    // XTest makes the server produce the event as if from a device, so grabs, button state and
    // event delivery work as with a real mouse.
    void press(unsigned int button = 1) {
        XTestFakeButtonEvent(kwtest::display(), button, True, CurrentTime);
        kwtest::waitIdle();
    }
    void release(unsigned int button = 1) {
        XTestFakeButtonEvent(kwtest::display(), button, False, CurrentTime);
        kwtest::waitIdle();
    }
    // Reads the picture from the widget's resource, independently of the wheel's own bookkeeping.
    Pixmap shownPixmap() {
        Pixmap p = 0;
        XtVaGetValues(wheel->drawingArea(), XmNbackgroundPixmap, &p, nullptr);
        return p;
    }

    // Belongs to the Xt widget tree; TearDown destroys it.
    Widget container = nullptr;
    std::unique_ptr<RecordingWheel> wheel;
};

TEST_F(ThumbWheelFixture, buildsTheFrameTheWheelAndTheHomeButton) {
    make();
    Widget form = wheel->form();
    ASSERT_TRUE(form);
    EXPECT_EQ(XtNameToWidget(form, "thumbWheelFrame"), wheel->frame());
    EXPECT_EQ(XtNameToWidget(form, "thumbWheelFrame.thumbWheel"), wheel->drawingArea());
    EXPECT_EQ(XtNameToWidget(form, "homeBtn"), wheel->homeButton());
    Dimension w = 0, h = 0;
    XtVaGetValues(wheel->drawingArea(), XmNwidth, &w, XmNheight, &h, nullptr);
    EXPECT_EQ(w, 120);
    EXPECT_EQ(h, 16);
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(wheel->wheelPixmap(i), 0u) << i;
    EXPECT_EQ(shownPixmap(), wheel->wheelPixmap(0));
    Pixmap label = 0;
    XtVaGetValues(wheel->homeButton(), XmNlabelPixmap, &label, nullptr);
    EXPECT_EQ(label, wheel->homeIcon().normalPixmap());
    EXPECT_NE(label, 0u);
    wheel->showHomeButton(false);
    EXPECT_FALSE(XtIsManaged(wheel->homeButton()));
    wheel->showHomeButton(true);
    EXPECT_TRUE(XtIsManaged(wheel->homeButton()));
    wheel->setNavigationNone();
    for (Widget widget : {form, wheel->frame(), wheel->drawingArea(), wheel->homeButton()}) {
        unsigned char navigation = 0;
        XtVaGetValues(widget, XmNnavigationType, &navigation, nullptr);
        EXPECT_EQ(navigation, XmNONE) << XtName(widget);
    }
}

TEST_F(ThumbWheelFixture, theLayoutPlacesTheFrame) {
    struct Case {
        int layout;
        bool home;
        unsigned char left, right;
        int position, offset;
    };
    // The centred rows attach the left edge at position 50 and shift it back by half the width:
    // 120 / 2 = 60 without the home button, and 8 more with it. The zeros in the form-attached
    // rows are not compared.
    const Case cases[] = {{0, true, XmATTACH_FORM, XmATTACH_NONE, 0, 0},
                          {1, true, XmATTACH_POSITION, XmATTACH_NONE, 50, -68},
                          {1, false, XmATTACH_POSITION, XmATTACH_NONE, 50, -60},
                          {2, true, XmATTACH_NONE, XmATTACH_FORM, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "layout " << c.layout << " home " << c.home);
        make(c.layout, c.home);
        unsigned char left = 0, right = 0, bottom = 0;
        int position = 0, offset = 0, bottomPosition = 0, bottomOffset = 0;
        XtVaGetValues(wheel->frame(), XmNleftAttachment, &left, XmNrightAttachment, &right,
                      XmNleftPosition, &position, XmNleftOffset, &offset, XmNbottomAttachment,
                      &bottom, XmNbottomPosition, &bottomPosition, XmNbottomOffset, &bottomOffset,
                      nullptr);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
        if (c.left == XmATTACH_POSITION) {
            EXPECT_EQ(position, c.position);
            EXPECT_EQ(offset, c.offset);
        }
        EXPECT_EQ(bottom, XmATTACH_POSITION);
        EXPECT_EQ(bottomPosition, 50);
        // Half of the 16 pixel height, which centres the frame vertically in each layout.
        EXPECT_EQ(bottomOffset, -8);
        EXPECT_EQ(wheel->homeButton() != nullptr, c.home);
        // Each case uses the same parent and widget names, so the old wheel is gone before the
        // next one is built.
        wheel.reset();
        kwtest::waitIdle();
    }
}

TEST_F(ThumbWheelFixture, aRealDragWarpsThePointerBackAndReportsDeltas) {
    make();
    moveTo(60, 8);
    press();
    EXPECT_EQ(wheel->visibility, std::vector<bool>({false}));
    ASSERT_EQ(wheel->reasons(), std::vector<int>({1}));
    EXPECT_EQ(wheel->calls[0].value, 50);
    wheel->calls.clear();

    moveTo(70, 8);
    // The motion from 60 to 70 counts as 10 positions, then the pointer is put back. The single
    // recorded call also shows that the warp's own motion is not reported as a drag.
    EXPECT_EQ(kwtest::pointerIn(wheel->drawingArea()), std::make_pair(60, 8));
    EXPECT_EQ(wheel->position, 10);
    ASSERT_EQ(wheel->calls.size(), 1u);
    EXPECT_EQ(wheel->calls[0].reason, 2);
    EXPECT_EQ(wheel->calls[0].value, wheel->positionToValue(10));
    EXPECT_EQ(wheel->calls[0].delta, wheel->positionToValue(10) - 50);
    EXPECT_FALSE(wheel->calls[0].shift);

    // Held modifiers travel with the motion.
    kwtest::holdModifiers(kwtest::display(), ShiftMask | ControlMask, true);
    // Six pixels from the press point, so the position goes from 10 to 16; the one pixel of
    // vertical movement adds nothing.
    moveTo(66, 9);
    kwtest::holdModifiers(kwtest::display(), ShiftMask | ControlMask, false);
    kwtest::waitIdle();
    EXPECT_EQ(kwtest::pointerIn(wheel->drawingArea()), std::make_pair(60, 8));
    EXPECT_EQ(wheel->position, 16);
    ASSERT_EQ(wheel->calls.size(), 2u);
    EXPECT_TRUE(wheel->calls[1].shift);
    EXPECT_TRUE(wheel->calls[1].control);
    EXPECT_FALSE(wheel->calls[1].mod1);
    // The delta is measured from the previously reported value, not from the value at the press.
    EXPECT_EQ(wheel->calls[1].delta, wheel->positionToValue(16) - wheel->positionToValue(10));

    // Beyond the end the wheel stays at the end and reports nothing more.
    moveTo(119, 8);
    // The first move asks for 16 + 59 = 75 and is held at 62, the position of value 100; this one
    // pushes against the end again.
    moveTo(119, 8);
    EXPECT_EQ(wheel->position, 62);
    EXPECT_EQ(wheel->value(), 100);
    // Taken once the end is reached, so the next outward move, 50 pixels, must leave the count
    // unchanged.
    size_t calls = wheel->calls.size();
    moveTo(110, 8);
    EXPECT_EQ(wheel->position, 62);
    EXPECT_EQ(wheel->calls.size(), calls);

    release();
    EXPECT_EQ(wheel->visibility.back(), true);
    // Guards the iterator arithmetic below, which needs two elements.
    ASSERT_GE(wheel->calls.size(), 2u);
    std::vector<int> reasons = wheel->reasons();
    std::vector<int> tail(reasons.end() - 2, reasons.end());
    EXPECT_EQ(tail, std::vector<int>({0, 3}));
    EXPECT_EQ(wheel->calls.back().value, 100);
    EXPECT_FALSE(wheel->dragging);
    EXPECT_FALSE(wheel->pressed);
    // The pointer reappears where the drag began.
    EXPECT_EQ(kwtest::pointerIn(wheel->drawingArea()), std::make_pair(60, 8));
}

TEST_F(ThumbWheelFixture, aSubStepMotionChangesOnlyThePicture) {
    make(0, true, 0, [](RecordingWheel& w) {
        // With so small a range one value covers several positions, so the four single steps from
        // position 0 still convert to the starting value and no drag callback is due.
        w.maximum = 10;
        w.position = w.valueToPosition(5);
    });
    moveTo(40, 8);
    press();
    wheel->calls.clear();
    for (int step = 1; step <= 4; ++step) {
        // The same target gives one more step each time because the pointer is back at 40 after
        // each motion. Step 4 wraps round to picture 0.
        moveTo(41, 8);
        EXPECT_EQ(wheel->position, step);
        EXPECT_EQ(shownPixmap(), wheel->wheelPixmap(step % 4)) << "step " << step;
    }
    EXPECT_TRUE(wheel->calls.empty());
    release();
}

TEST_F(ThumbWheelFixture, theBackgroundCyclesThroughTheFourPictures) {
    make();
    moveTo(60, 8);
    press();
    Display* d = kwtest::display();
    for (int step = 1; step <= 8; ++step) {
        moveTo(59, 8);
        // Moving left makes the position negative. A plain remainder would not do as an index,
        // since -1 % 4 is -1 in C++; pictureIndex has to stay within 0 to 3. Eight steps go round
        // the cycle twice.
        int index = KuThumbWheel::pictureIndex(-step);
        ASSERT_EQ(shownPixmap(), wheel->wheelPixmap(index)) << "step " << step;
        // The window shows the picture's pixels.
        XImage* shown =
            XGetImage(d, XtWindow(wheel->drawingArea()), 0, 0, 120, 16, AllPlanes, ZPixmap);
        XImage* picture =
            XGetImage(d, wheel->wheelPixmap(index), 0, 0, 120, 16, AllPlanes, ZPixmap);
        ASSERT_TRUE(shown && picture);
        int differing = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 120; ++x)
                differing += XGetPixel(shown, x, y) != XGetPixel(picture, x, y);
        EXPECT_EQ(differing, 0) << "step " << step;
        XDestroyImage(shown);
        XDestroyImage(picture);
    }
    // The four pictures differ from each other.
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b) {
            XImage* ia = XGetImage(d, wheel->wheelPixmap(a), 0, 0, 120, 16, AllPlanes, ZPixmap);
            XImage* ib = XGetImage(d, wheel->wheelPixmap(b), 0, 0, 120, 16, AllPlanes, ZPixmap);
            // Both pixmaps have the same size and depth, so their images share one row length and
            // can be compared as whole blocks of 16 rows.
            EXPECT_NE(memcmp(ia->data, ib->data, size_t(ia->bytes_per_line) * 16), 0)
                << a << " and " << b;
            XDestroyImage(ia);
            XDestroyImage(ib);
        }
    release();
}

TEST_F(ThumbWheelFixture, releasesOfOddButtonsEndAGestureEvenWithoutADrag) {
    make();
    // Button 1 gives start, value changed and end. Buttons 3 and 5 give the last two without a
    // start, and button 2 gives nothing. Value changed is sent although the pointer did not move
    // between press and release.
    for (unsigned int button : {3u, 2u, 5u, 1u}) {
        SCOPED_TRACE(button);
        wheel->calls.clear();
        moveTo(30, 8);
        press(button);
        release(button);
        std::vector<int> expected;
        if (button == 1)
            expected = {1, 0, 3};
        else if (button % 2 == 1)
            expected = {0, 3};
        EXPECT_EQ(wheel->reasons(), expected);
    }
}

TEST_F(ThumbWheelFixture, aMotionWithoutButtonOneEndsTheDragAndShowsThePointer) {
    make();
    moveTo(60, 8);
    // Calling the handler directly starts a drag while the server has no button down, so the next
    // real motion arrives without button 1 in its state.
    wheel->pointerPressed(60, 8); // the press went elsewhere; its release never comes
    wheel->calls.clear();
    moveTo(80, 8);
    EXPECT_FALSE(wheel->dragging);
    EXPECT_EQ(wheel->visibility, std::vector<bool>({false, true}));
    EXPECT_TRUE(wheel->calls.empty());
    // The motion that ends the drag is not applied: the 20 pixels don't turn the wheel, and the
    // pointer stays at 80 instead of being warped back.
    EXPECT_EQ(wheel->position, 0);
    EXPECT_EQ(kwtest::pointerIn(wheel->drawingArea()), std::make_pair(80, 8));
}

TEST_F(ThumbWheelFixture, theHomeButtonGoesToTheHomeValue) {
    make(0, true, 0, [](RecordingWheel& w) { w.homeValue = 20; });
    EXPECT_EQ(wheel->value(), 50);
    kwtest::click(wheel->homeButton());
    EXPECT_EQ(wheel->position, wheel->valueToPosition(20));
    EXPECT_EQ(shownPixmap(), wheel->wheelPixmap(KuThumbWheel::pictureIndex(wheel->position)));
    // A jump home reports one changed value, with no drag start or end around it.
    ASSERT_EQ(wheel->reasons(), std::vector<int>({0}));
    EXPECT_EQ(wheel->calls[0].value, 20);
}

// Each symbolic colour of the pictures reads back as the colour derived from the drawing
// area's colours: components times the factor times 127, truncated.
TEST_F(ThumbWheelFixture, thePicturesTakeTheDerivedColours) {
    make(0, true, KwStringToPixel(kwtest::topLevel(), "#3a70b8"));
    Widget area = wheel->drawingArea();
    Pixel background = 0, top = 0, bottom = 0;
    Colormap colormap = 0;
    XtVaGetValues(area, XmNbackground, &background, XmNtopShadowColor, &top, XmNbottomShadowColor,
                  &bottom, XmNcolormap, &colormap, nullptr);
    // Components arrive as 0 to 65535 and are scaled to 0 to 1 first. A full component with factor
    // 0.8 gives 101.6, truncated to 101; with factor 1.6 it gives 203, so results can go above
    // 127.
    auto derived = [&](Pixel p, float factor) {
        XColor c;
        c.pixel = p;
        XQueryColor(kwtest::display(), colormap, &c);
        auto part = [&](unsigned short v) { return int(float(v) / 65535.0f * factor * 127); };
        return KwRGBToPixel(area, part(c.red), part(c.green), part(c.blue));
    };
    // Keys are the colour names used in the picture data. "none" is expected to be painted in the
    // background pixel.
    const std::map<std::string, Pixel> expected = {{"none", background},
                                                   {"topShadow", top},
                                                   {"dark3", derived(bottom, 1.6f)},
                                                   {"select", derived(top, 0.8f)},
                                                   {"dark1", derived(bottom, 0.95f)},
                                                   {"dark2", derived(bottom, 0.9f)},
                                                   {"#000000", KwStringToPixel(area, "#000000")}};
    for (int index = 0; index < 4; ++index) {
        const char* const* data = KwThumbWheelPicture(index);
        XImage* image = XGetImage(kwtest::display(), wheel->wheelPixmap(index), 0, 0, 120, 16,
                                  AllPlanes, ZPixmap);
        ASSERT_TRUE(image);
        std::map<std::string, int> seen;
        for (int colour = 1; colour <= 7; ++colour) {
            char key = data[colour][0];
            // The name starts after the one-character key and the three characters that follow it.
            std::string name = data[colour] + 4;
            // Checked before expected.at(), which throws for an unknown name.
            ASSERT_TRUE(expected.count(name)) << name;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 120; ++x)
                    if (data[8 + y][x] == key) {
                        ++seen[name];
                        ASSERT_EQ(XGetPixel(image, x, y), expected.at(name))
                            << name << " at " << x << ", " << y << " of picture " << index;
                    }
        }
        // An entry in seen is created when a pixel with that colour is found, so the size counts
        // the colours in use.
        EXPECT_EQ(seen.size(), 7u) << "every colour is used in picture " << index;
        XDestroyImage(image);
    }
}

TEST_F(ThumbWheelFixture, aPixelThatDoesNotConvertWarnsAndGivesBlack) {
    VANDRA_REQUIRE_XT_APP();
    Visual* visual = DefaultVisual(kwtest::display(), DefaultScreen(kwtest::display()));
    if (visual->c_class != TrueColor)
        GTEST_SKIP() << "needs a true-colour visual";
    // Static so that the lambda can use it without a capture; one with a capture would not convert
    // to the plain function pointer Xt expects.
    static std::string warning;
    XtErrorHandler previous =
        XtAppSetWarningHandler(kwtest::context(), [](String text) { warning = text; });
    // Start at 1 so that the zeros expected below must have been written by the failing
    // conversion.
    float r = 1, g = 1, b = 1;
    // Sets just the bits that belong to no colour channel, which is why the test needs a visual
    // with channel masks.
    GetRGBBFromPixel(kwtest::topLevel(),
                     ~(visual->red_mask | visual->green_mask | visual->blue_mask), &r, &g, &b);
    XtAppSetWarningHandler(kwtest::context(), previous);
    EXPECT_EQ(warning, "GetRGBBFromPixel: Pixel to Color conversion failed.");
    EXPECT_EQ(r + g + b, 0.0f);
    GetRGBBFromPixel(kwtest::topLevel(), KwStringToPixel(kwtest::topLevel(), "#ff8000"), &r, &g,
                     &b);
    EXPECT_FLOAT_EQ(r, 1.0f);
    // The tolerance leaves room for shallower visuals: a 6-bit green channel gives 32/63, about
    // 0.508, against 0.502.
    EXPECT_NEAR(g, 128.0f / 255.0f, 0.01f);
    EXPECT_FLOAT_EQ(b, 0.0f);
}

// At namespace scope because an Xlib error handler receives no client data.
int badDrawables = 0;
// Returning lets the program go on after the error, whereas Xlib's default handler would exit.
int countBadDrawable(Display*, XErrorEvent* e) {
    if (e->error_code == BadDrawable || e->error_code == BadPixmap)
        ++badDrawables;
    return 0;
}

// The wheel's destructor destroys its widgets and frees the pixmaps it made; widgets
// destroyed first are forgotten by the wheel.
TEST_F(ThumbWheelFixture, destructionReleasesWidgetsAndPixmaps) {
    make();
    std::vector<Pixmap> pixmaps;
    for (int i = 0; i < 4; ++i)
        pixmaps.push_back(wheel->wheelPixmap(i));
    pixmaps.push_back(wheel->homeIcon().normalPixmap());
    wheel.reset();
    kwtest::waitIdle();
    EXPECT_EQ(XtNameToWidget(container, "wheel"), nullptr);
    Display* d = kwtest::display();
    // Flushes out errors from earlier requests while the old handler is still installed, so they
    // don't enter the count.
    XSync(d, False);
    badDrawables = 0;
    XErrorHandler previous = XSetErrorHandler(countBadDrawable);
    for (Pixmap p : pixmaps) {
        Window root = 0;
        int x = 0, y = 0;
        unsigned int w = 0, h = 0, border = 0, depth = 0;
        // Asking for the geometry of a freed pixmap makes the server report a bad drawable, so
        // each id should add one error, five in all.
        XGetGeometry(d, p, &root, &x, &y, &w, &h, &border, &depth);
    }
    // Makes sure the remaining errors have arrived before the handler is put back.
    XSync(d, False);
    XSetErrorHandler(previous);
    EXPECT_EQ(badDrawables, int(pixmaps.size()));

    make();
    // The widgets now die before the wheel, as when a parent window is closed. The wheel must drop
    // its widget pointers.
    XtDestroyWidget(wheel->form());
    kwtest::waitIdle();
    EXPECT_EQ(wheel->form(), nullptr);
    EXPECT_EQ(wheel->drawingArea(), nullptr);
    // These calls must cope with the missing widgets, and the destructor after them must not
    // destroy the form a second time.
    wheel->showHomeButton(false);
    wheel->showFrame(1);
    wheel->warpPointer(1, 1);
    wheel->setPointerVisible(false);
    wheel.reset();
}

} // namespace
