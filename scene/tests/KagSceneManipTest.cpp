// The interactive scene's dispatch: one table of presses, drags and releases over both input
// schemes, buttons, modifiers and buttons held, checked against the slots a recording scene sees;
// the pointer memory; the mode table; the mode actions; the feedback hooks of the alternative
// scheme; modifier keys and their callbacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SceneManipTestSupport.h"

using scenetest::TestSceneManip;

namespace {

// The same bits serve two uses here: as the mask handed to an event, and as the buttons of
// DispatchCase::held. They combine with |, so B1 | ALT | SHIFT is 0x29.
constexpr int B1 = 0x01, B2 = 0x02, B3 = 0x04, ALT = 0x08, CTRL = 0x10, SHIFT = 0x20;

// Records every dispatch slot by name, with the deltas of drags and releases.
class RecordingScene : public TestSceneManip {
public:
    // Names in the order the slots ran. Tests compare the whole list, so a wrong order, a repeated
    // call or an extra slot fails as surely as a missing one.
    std::vector<std::string> calls;
    // Filled by the drag and release slots only. Presses, clicks, zoom steps and
    // clearPressPosition add to calls alone, so the two vectors do not share indices; read the
    // newest entry with back().
    std::vector<std::pair<int, int>> deltas;
    void note(const char* name) { calls.push_back(name); }
    void noteDelta(const char* name, int dx, int dy) {
        note(name);
        deltas.push_back({dx, dy});
    }

// The slot's name is both the method overridden and, through #slot, the text recorded. Because of
// override, a slot renamed or given another signature in the base class stops the build instead of
// silently recording nothing. The body replaces the base action, so a recorded press has no effect
// of its own.
#define RECORD_PRESS(slot)                                                                         \
    void slot(int, int) override {                                                                 \
        note(#slot);                                                                               \
    }
// Same scheme for slots that also receive a movement. The position goes unnamed and unrecorded;
// only dx and dy are kept.
#define RECORD_DRAG(slot)                                                                          \
    void slot(int, int, int dx, int dy) override {                                                 \
        noteDelta(#slot, dx, dy);                                                                  \
    }
    // The macro is chosen by signature, not by kind of event: releases take a position and deltas
    // and so use RECORD_DRAG, while the three click slots take only a position and use
    // RECORD_PRESS.
    RECORD_PRESS(pressInMode)
    RECORD_PRESS(beginPlacement)
    RECORD_PRESS(shiftLeftPress)
    RECORD_PRESS(altLeftPress)
    RECORD_PRESS(altShiftLeftPress)
    RECORD_PRESS(setPressPosition)
    RECORD_PRESS(middlePress)
    RECORD_PRESS(controlMiddlePress)
    RECORD_PRESS(shiftMiddlePress)
    RECORD_PRESS(altMiddlePress)
    RECORD_PRESS(altRightPress)
    RECORD_DRAG(dragInMode)
    RECORD_DRAG(altLeftDrag)
    RECORD_DRAG(altShiftLeftDrag)
    RECORD_DRAG(controlLeftDrag)
    RECORD_DRAG(shiftLeftDrag)
    RECORD_DRAG(middleDragSelf)
    RECORD_DRAG(altMiddleDrag)
    RECORD_DRAG(altLeftMiddleDrag)
    RECORD_DRAG(altRightDrag)
    RECORD_DRAG(releaseInMode)
    RECORD_DRAG(shiftLeftRelease)
    RECORD_DRAG(altLeftRelease)
    RECORD_DRAG(altShiftLeftRelease)
    RECORD_DRAG(controlLeftRelease)
    RECORD_DRAG(controlShiftLeftRelease)
    RECORD_DRAG(altMiddleRelease)
    RECORD_DRAG(middleReleaseHook)
    RECORD_DRAG(altRightRelease)
    RECORD_DRAG(rightReleaseHook)
    RECORD_PRESS(middleClick)
    RECORD_PRESS(shiftMiddleClick)
    RECORD_PRESS(controlMiddleClick)
#undef RECORD_PRESS
#undef RECORD_DRAG
    void clearPressPosition() override {
        // This slot and the zoom steps below take no arguments, so neither macro fits and they are
        // written out. Each string must match its method name, since the expected lists are
        // compared with it.
        note("clearPressPosition");
    }
    void zoomInStep() override {
        note("zoomInStep");
    }
    void zoomInFineStep() override {
        note("zoomInFineStep");
    }
    void zoomInCoarseStep() override {
        note("zoomInCoarseStep");
    }
    void zoomOutStep() override {
        note("zoomOutStep");
    }
    void zoomOutFineStep() override {
        note("zoomOutFineStep");
    }
    void zoomOutCoarseStep() override {
        note("zoomOutCoarseStep");
    }
};

enum Event { Press, Drag, Release };

// One row of the table: the state of the scene, one event, and the slots it must reach. The rows
// are aggregates, so the order of the fields is the order of the values in kDispatchCases.
struct DispatchCase {
    const char* name;
    bool altScheme;
    // Goes into the scene's button flags, while mask goes into the event. They are separate so
    // that a row can make them disagree, as DragLeftAltShiftMiddleHeld does: button 2 is down in
    // the scene but absent from the mask.
    int held; // buttons down in the scene before the event: B1, B2, B3
    Event event;
    // 1, 2 and 3 are the left, middle and right buttons, 4 and 5 the wheel up and down. Drag rows
    // put 0 here, and the Drag branch does not read it.
    int button;
    int mask;
    std::vector<std::string> expected;
    // The last two fields have defaults so that rows can leave them out. A row that turns the
    // camera off must still spell out middleModifiers first, as ReleaseLeftCameraOff does with
    // "false, false".
    bool middleModifiers = false;
    bool cameraEnabled = true;
};

class DispatchTest : public ::testing::TestWithParam<DispatchCase> {};

// Runs once per row on a new scene, so no button flag or recorded call carries over from one row
// to the next.
TEST_P(DispatchTest, CallsExactlyTheSlotsOfTheInput) {
    const DispatchCase& c = GetParam();
    RecordingScene scene;
    scene.mAltViewManip = c.altScheme;
    scene.mMiddleClickModifiers = c.middleModifiers;
    scene.mCameraEnabled = c.cameraEnabled;
    // The flags are set directly instead of through buttonPress, which would add its own slots to
    // calls before the event under test.
    scene.mButton1Down = (c.held & B1) != 0;
    scene.mButton2Down = (c.held & B2) != 0;
    scene.mButton3Down = (c.held & B3) != 0;
    switch (c.event) {
    case Press:
        // The position is arbitrary here and in the other two branches: only slot names are
        // compared, not coordinates or deltas.
        scene.buttonPress(c.button, c.mask, 10, 20);
        break;
    case Drag:
        scene.pointerMotion(c.mask, 10, 20);
        break;
    case Release:
        scene.buttonRelease(c.button, c.mask, 10, 20);
        break;
    }
    // An empty expected list is a real check: the input must reach no slot at all.
    EXPECT_EQ(c.expected, scene.calls);
}

using V = std::vector<std::string>;
// Rows pin some easily lost distinctions. A left press with an unassigned modifier pair still
// calls setPressPosition. A left release without a press calls nothing, yet a right release
// without one still reaches rightReleaseHook. The wheel is silent at its press and zooms at its
// release. MiddleWithRightHeld has held 0 and B3 in the mask, so the press must take button 3 from
// the mask.
const DispatchCase kDispatchCases[] = {
    // Presses.
    {"LeftPlain", false, 0, Press, 1, 0, V{"pressInMode", "setPressPosition"}},
    {"LeftShift", false, 0, Press, 1, SHIFT, V{"shiftLeftPress", "setPressPosition"}},
    {"LeftAlt", false, 0, Press, 1, ALT, V{"altLeftPress", "setPressPosition"}},
    {"LeftAltShift", false, 0, Press, 1, ALT | SHIFT, V{"altShiftLeftPress", "setPressPosition"}},
    {"LeftControl", false, 0, Press, 1, CTRL, V{"beginPlacement", "setPressPosition"}},
    {"LeftAltControl", false, 0, Press, 1, ALT | CTRL, V{"setPressPosition"}},
    {"LeftControlShift", false, 0, Press, 1, CTRL | SHIFT, V{"setPressPosition"}},
    {"MiddlePlain", false, 0, Press, 2, 0, V{"middlePress"}},
    {"MiddleShift", false, 0, Press, 2, SHIFT, V{"shiftMiddlePress"}},
    {"MiddleAlt", false, 0, Press, 2, ALT, V{"altMiddlePress"}},
    {"MiddleControl", false, 0, Press, 2, CTRL, V{"controlMiddlePress"}},
    {"MiddleAltShift", false, 0, Press, 2, ALT | SHIFT, V{}},
    {"MiddleWithLeftHeld", false, B1, Press, 2, B1, V{}},
    {"MiddleWithRightHeld", false, 0, Press, 2, B3 | ALT, V{}},
    {"MiddleWithLeftHeldAltScheme", true, B1, Press, 2, B1 | ALT, V{"altMiddlePress"}},
    {"RightAlt", false, 0, Press, 3, ALT, V{"altRightPress"}},
    {"RightPlain", false, 0, Press, 3, 0, V{}},
    {"RightAltShift", false, 0, Press, 3, ALT | SHIFT, V{}},
    {"WheelUp", false, 0, Press, 4, 0, V{}},
    {"WheelDown", false, 0, Press, 5, ALT, V{}},
    // Drags.
    {"DragLeft", false, B1, Drag, 0, B1, V{"dragInMode"}},
    {"DragLeftWithMiddleHeld", false, B1 | B2, Drag, 0, B1 | B2, V{}},
    {"DragLeftAlt", true, B1, Drag, 0, B1 | ALT, V{"altLeftDrag"}},
    {"DragLeftAltMiddleHeld", true, B1 | B2, Drag, 0, B1 | B2 | ALT, V{"altLeftMiddleDrag"}},
    {"DragLeftAltRightHeld", true, B1 | B3, Drag, 0, B1 | B3 | ALT, V{}},
    {"DragLeftAltShift", true, B1, Drag, 0, B1 | ALT | SHIFT, V{"altShiftLeftDrag"}},
    {"DragLeftAltShiftMiddleHeld", true, B1 | B2, Drag, 0, B1 | ALT | SHIFT, V{}},
    {"DragLeftControl", false, B1, Drag, 0, B1 | CTRL, V{"controlLeftDrag"}},
    {"DragLeftShift", false, B1, Drag, 0, B1 | SHIFT, V{"shiftLeftDrag"}},
    {"DragLeftAltControl", false, B1, Drag, 0, B1 | ALT | CTRL, V{}},
    {"DragLeftControlShift", false, B1, Drag, 0, B1 | CTRL | SHIFT, V{}},
    {"DragMiddle", false, B2, Drag, 0, B2, V{"middleDragSelf"}},
    {"DragMiddleAlt", true, B2, Drag, 0, B2 | ALT, V{"altMiddleDrag"}},
    {"DragMiddleControl", false, B2, Drag, 0, B2 | CTRL, V{}},
    {"DragRightAlt", true, B3, Drag, 0, B3 | ALT, V{"altRightDrag"}},
    {"DragRightPlain", false, B3, Drag, 0, B3, V{}},
    {"DragNoButton", false, 0, Drag, 0, ALT, V{}},
    // Releases.
    {"ReleaseLeftPlain", false, B1, Release, 1, 0, V{"releaseInMode", "clearPressPosition"}},
    {"ReleaseLeftWithoutPress", false, 0, Release, 1, 0, V{}},
    {"ReleaseLeftCameraOff", false, B1, Release, 1, 0, V{"clearPressPosition"}, false, false},
    {"ReleaseLeftShift", false, B1, Release, 1, SHIFT, V{"shiftLeftRelease", "clearPressPosition"}},
    {"ReleaseLeftAlt", false, B1, Release, 1, ALT, V{"altLeftRelease", "clearPressPosition"}},
    {"ReleaseLeftAltShift", false, B1, Release, 1, ALT | SHIFT,
     V{"altShiftLeftRelease", "clearPressPosition"}},
    {"ReleaseLeftControl", false, B1, Release, 1, CTRL,
     V{"controlLeftRelease", "clearPressPosition"}},
    {"ReleaseLeftControlShift", false, B1, Release, 1, CTRL | SHIFT,
     V{"controlShiftLeftRelease", "clearPressPosition"}},
    {"ReleaseLeftAltControl", false, B1, Release, 1, ALT | CTRL, V{"clearPressPosition"}},
    {"ReleaseMiddlePlain", false, B2, Release, 2, 0, V{"middleClick", "middleReleaseHook"}},
    {"ReleaseMiddleWithoutPress", false, 0, Release, 2, 0, V{}},
    {"ReleaseMiddleLeftInMask", false, B2, Release, 2, B1, V{"middleReleaseHook"}},
    {"ReleaseMiddleControl", false, B2, Release, 2, CTRL,
     V{"controlMiddleClick", "middleReleaseHook"}, true},
    {"ReleaseMiddleControlNoModifierSelect", false, B2, Release, 2, CTRL, V{"middleReleaseHook"}},
    {"ReleaseMiddleShift", false, B2, Release, 2, SHIFT, V{"shiftMiddleClick", "middleReleaseHook"},
     true},
    {"ReleaseMiddleAlt", false, B2, Release, 2, ALT, V{"altMiddleRelease", "middleReleaseHook"}},
    {"ReleaseRightAlt", false, B3, Release, 3, ALT, V{"altRightRelease", "rightReleaseHook"}},
    {"ReleaseRightWithoutPress", false, 0, Release, 3, 0, V{"rightReleaseHook"}},
    {"WheelUpPlain", false, 0, Release, 4, 0, V{"zoomInStep"}},
    {"WheelUpShift", false, 0, Release, 4, SHIFT, V{"zoomInCoarseStep"}},
    {"WheelUpControl", false, 0, Release, 4, CTRL, V{"zoomInFineStep"}},
    {"WheelUpAlt", false, 0, Release, 4, ALT, V{}},
    {"WheelDownPlain", false, 0, Release, 5, 0, V{"zoomOutStep"}},
    {"WheelDownShift", false, 0, Release, 5, SHIFT, V{"zoomOutCoarseStep"}},
    {"WheelDownControl", false, 0, Release, 5, CTRL, V{"zoomOutFineStep"}},
    {"WheelDownControlShift", false, 0, Release, 5, CTRL | SHIFT, V{}},
    {"WheelDownMiddleHeld", false, B2, Release, 5, B2, V{}},
};

INSTANTIATE_TEST_SUITE_P(KagSceneManip, DispatchTest, ::testing::ValuesIn(kDispatchCases),
                         [](const ::testing::TestParamInfo<DispatchCase>& info) {
                             // The row's name becomes part of the test's name, so it must be
                             // unique in the table and made of letters, digits and underscores,
                             // which is what GoogleTest accepts.
                             return std::string(info.param.name);
                         });

// Follows the flags through a chain of events on one scene; each step relies on the flags left by
// the one before.
TEST(KagSceneManipDispatch, PressesAndReleasesFollowTheButtonFlags) {
    RecordingScene scene;
    scene.buttonPress(1, 0, 5, 5);
    EXPECT_TRUE(scene.mButton1Down);
    // The mask describes the buttons before this press: B1 is in it from the first press, B3 is
    // not.
    scene.buttonPress(3, B1, 5, 5);
    EXPECT_TRUE(scene.mButton3Down);
    // A press's own mask tells whether button 3 is held.
    scene.buttonPress(2, B1, 5, 5);
    // The previous press set this flag; the mask of the middle press lacks B3, so the flag is
    // overwritten with false.
    EXPECT_FALSE(scene.mButton3Down);
    // The flag is set although button 1 in the mask keeps the press from any middle slot, as the
    // row MiddleWithLeftHeld shows.
    EXPECT_TRUE(scene.mButton2Down);
    // Button 2 released with button 1 in the mask and the scheme off still clears its flag.
    scene.buttonRelease(2, B1, 5, 5);
    EXPECT_FALSE(scene.mButton2Down);
}

// lastX and lastY are static members, so the steps depend on their order: each delta is measured
// from the position the previous event stored. The test expects both to be kUnset when it starts.
TEST(KagSceneManipDispatch, APointerMemoryGivesDeltasInGLCoordinatesAndIsClearedOnTheLastRelease) {
    RecordingScene scene; // 64 x 64: y_gl = 63 - y
    // Unset memory: the first drag moves nothing.
    scene.mButton1Down = true;
    // Window y 40 is stored as 63 - 40 = 23. With no earlier position to subtract, the delta is
    // (0, 0) instead of a jump from kUnset.
    scene.pointerMotion(B1, 30, 40);
    ASSERT_EQ(1u, scene.deltas.size());
    EXPECT_EQ(std::make_pair(0, 0), scene.deltas.back());
    EXPECT_EQ(30, KagSceneManip::lastX);
    EXPECT_EQ(23, KagSceneManip::lastY);
    // x goes from 30 to 33, giving 3. Window y 35 becomes 28, and 28 - 23 gives 5.
    scene.pointerMotion(B1, 33, 35);
    EXPECT_EQ(std::make_pair(3, 5), scene.deltas.back()) << "y grows upwards";
    // A release with another button still down keeps the memory.
    scene.mButton2Down = true;
    // The release passes its own delta, 34 - 33 = 1 and 28 - 28 = 0, to the slot without storing
    // the new position.
    scene.buttonRelease(1, B1 | B2, 34, 35);
    EXPECT_EQ(std::make_pair(1, 0), scene.deltas.back());
    EXPECT_EQ(33, KagSceneManip::lastX) << "not cleared while button 2 is down, nor moved";
    // Button 2 was the last one down, so this release clears the memory. Otherwise the next drag
    // would be measured from where this one ended.
    scene.buttonRelease(2, B2, 34, 35);
    EXPECT_EQ(KagSceneManip::kUnset, KagSceneManip::lastX);
    EXPECT_EQ(KagSceneManip::kUnset, KagSceneManip::lastY);
    // Shared by every scene of the process.
    RecordingScene other;
    scene.buttonPress(1, 0, 7, 60);
    EXPECT_EQ(7, KagSceneManip::lastX);
    EXPECT_EQ(3, KagSceneManip::lastY);
    // Set by hand because the press went to the other scene; without the flag this scene would not
    // treat the motion as a left drag.
    other.mButton1Down = true;
    // The delta is 9 - 7 = 2, measured from the press that the first scene received.
    other.pointerMotion(B1, 9, 60);
    EXPECT_EQ(std::make_pair(2, 0), other.deltas.back());
}

TEST(KagSceneManipModes, TheTableHoldsTheEightModesAndGivesNewIdsFromOneThousand) {
    TestSceneManip scene;
    // ASSERT, not EXPECT, because the loop below indexes eight entries and must not run on a
    // shorter table.
    ASSERT_EQ(8, scene.mModes.count());
    const char* names[] = {"Tumble", "Track", "Twist",  "PanTilt",
                           "Roll",   "Zoom",  "NoMode", "SelectBody"};
    for (int i = 0; i < 8; ++i) {
        // For the built-in modes the id equals the index. Added modes break that, so look them up
        // by id, as modeName does.
        EXPECT_EQ(i, scene.mModes[i].id);
        EXPECT_EQ(KtStr(names[i]), scene.modeName(i));
    }
    // An id that is not in the table gives an empty name, not an error.
    EXPECT_EQ(KtStr(""), scene.modeName(8));
    EXPECT_EQ(1000, scene.addMouseMode("Custom"));
    EXPECT_EQ(1001, scene.addMouseMode("Other"));
    EXPECT_EQ(KtStr("Other"), scene.modeName(1001));
    // An id given by the caller is used as it stands and leaves the automatic series alone: the
    // next free id is 1002, not 13.
    EXPECT_EQ(12, scene.addMouseMode("Fixed", 12));
    EXPECT_EQ(1002, scene.nextFreeModeId());
    scene.mModes.resize(0);
    // The next id comes from what the table holds, not from a running counter: once it is empty
    // the series starts at 1000 again.
    EXPECT_EQ(1000, scene.nextFreeModeId());
    EXPECT_EQ(0, scene.mMode);
}

// The second argument asks for the notification. The callback runs only when it is true and the
// mode really changes; with false the mode changes silently.
TEST(KagSceneManipModes, SetMouseModeNotifiesOnceOnlyForAChange) {
    TestSceneManip scene;
    int notified = 0;
    // A lambda without captures serves as a plain function, so the counter reaches it through the
    // void pointer and must outlive the callback's use.
    scene.modeChanged.set([](KagSceneManip*, void* data) { ++*static_cast<int*>(data); },
                          &notified);
    scene.setMouseMode(3, true);
    scene.setMouseMode(3, true);
    EXPECT_EQ(1, notified);
    EXPECT_EQ(3, scene.mMode);
    scene.setMouseMode(4, false);
    EXPECT_EQ(1, notified);
    EXPECT_EQ(4, scene.mMode);
}

// Records the camera moves the mode actions choose, without moving anything.
class CameraRecorder : public TestSceneManip {
public:
    // One line of text per move, so a single comparison checks the kind of move, its deltas and
    // the order.
    std::vector<std::string> moves;
    void trackView(int dx, int dy) override {
        moves.push_back("track " + std::to_string(dx) + " " + std::to_string(dy));
    }
    // The two flags are written as words: (4, 0, true, true) is recorded as "rotate 4 0 horizontal
    // centre". These overrides request no redraw, so the redraws counted in the tests come from
    // the code that calls them.
    void rotateView(int dx, int dy, bool horizontalOnly, bool aboutCenter) override {
        moves.push_back("rotate " + std::to_string(dx) + " " + std::to_string(dy) +
                        (horizontalOnly ? " horizontal" : "") + (aboutCenter ? " centre" : " eye"));
    }
    void zoomBy(int dx, int dy) override {
        moves.push_back("zoom " + std::to_string(dx) + " " + std::to_string(dy));
    }
};

// Static functions with the callback signature; the object to count in travels as the data
// pointer.
struct Counter {
    int presses = 0, releases = 0;
    static void press(KagSceneManip*, void* d) { ++static_cast<Counter*>(d)->presses; }
    static void release(KagSceneManip*, void* d) { ++static_cast<Counter*>(d)->releases; }
};

// Takes each listed mode through press, drag and release with button 1 and no modifiers, checking
// the axes, the move, the redraws and the callbacks.
TEST(KagSceneManipModes, ModePressDragAndReleaseActions) {
    struct Case {
        int mode;
        // The drag goes from (20, 20) to (26, 24). Window y grows downwards, so four pixels down
        // give dy = -4.
        const char* move; // of a drag by (6, -4); empty: no move
        bool axesWhileHeld;
        bool callbackCalls; // camera-press and release callbacks
    } cases[] = {
        {0, "rotate 6 -4 centre", true, true},
        {1, "track 6 -4", false, true},
        {2, "", true, true},
        {3, "rotate 6 -4 eye", false, true},
        {5, "zoom 6 -4", false, true},
        {6, "", false, false},
        {7, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        CameraRecorder scene;
        // Set directly, so no mode-change notification is involved.
        scene.mMode = c.mode;
        Counter counter;
        scene.cameraPress.set(Counter::press, &counter);
        scene.cameraRelease.set(Counter::release, &counter);
        scene.buttonPress(1, 0, 20, 20);
        EXPECT_EQ(c.axesWhileHeld, !scene.mRotationAxes.hidden);
        if (c.axesWhileHeld) {
            EXPECT_TRUE(scene.containsDrawable(&scene.mRotationAxes))
                << "attached to the root animation";
        }
        // Taken after the press, because a press may redraw by itself; the check below must count
        // the drag alone.
        const int redrawsBefore = scene.redraws;
        scene.pointerMotion(B1, 26, 24);
        // Leaving here skips the release. The position left in the shared pointer memory does no
        // harm, since the next row's press stores a new one.
        if (c.mode == 2)
            continue; // twist turns the placement: the camera tests cover it
        // An empty string has its terminator at index 0, so c.move[0] is false for modes that must
        // not move the camera.
        EXPECT_EQ(c.move[0] ? std::vector<std::string>{c.move} : std::vector<std::string>{},
                  scene.moves);
        EXPECT_EQ(redrawsBefore + (c.move[0] ? 1 : 0), scene.redraws) << "only a move redraws";
        scene.buttonRelease(1, B1, 26, 24);
        EXPECT_TRUE(scene.mRotationAxes.hidden);
        EXPECT_EQ(c.callbackCalls ? 1 : 0, counter.presses);
        EXPECT_EQ(c.callbackCalls ? 1 : 0, counter.releases);
    }
}

TEST(KagSceneManipModes, TumbleWithoutCameraCallbacksRedrawsAtPressAndRelease) {
    CameraRecorder scene;
    scene.buttonPress(1, 0, 20, 20);
    // The axes appear at the press and disappear at the release, so both need a redraw even though
    // the pointer never moved.
    EXPECT_EQ(1, scene.redraws);
    scene.buttonRelease(1, B1, 20, 20);
    EXPECT_EQ(2, scene.redraws);
    // A before-redraw callback answering false vetoes every request.
    scene.beforeRedraw.set([](KagSceneManip*, void*) { return false; }, nullptr);
    scene.buttonPress(1, 0, 20, 20);
    // Without the veto this press would make the count 3, as the first press made it 1.
    EXPECT_EQ(2, scene.redraws);
}

// The button gives the sign and the modifier the size: 10 plain, 40 with Shift, 4 with Control.
// The step is passed as dx with dy 0, and no press or earlier pointer position is needed.
TEST(KagSceneManipModes, WheelStepsZoomByTheirPixelsAndRedraw) {
    CameraRecorder scene;
    scene.buttonRelease(4, 0, 1, 1);
    scene.buttonRelease(4, SHIFT, 1, 1);
    scene.buttonRelease(4, CTRL, 1, 1);
    scene.buttonRelease(5, 0, 1, 1);
    scene.buttonRelease(5, SHIFT, 1, 1);
    scene.buttonRelease(5, CTRL, 1, 1);
    EXPECT_EQ((std::vector<std::string>{"zoom 10 0", "zoom 40 0", "zoom 4 0", "zoom -10 0",
                                        "zoom -40 0", "zoom -4 0"}),
              scene.moves);
    EXPECT_EQ(6, scene.redraws);
}

TEST(KagSceneManipModes, CameraDisabledLeavesModeActionsOut) {
    CameraRecorder scene;
    // The mode stays at 0, where this same drag would otherwise rotate the view and show the axes.
    scene.mCameraEnabled = false;
    Counter counter;
    scene.cameraPress.set(Counter::press, &counter);
    scene.buttonPress(1, 0, 20, 20);
    scene.pointerMotion(B1, 30, 30);
    scene.buttonRelease(1, B1, 30, 30);
    EXPECT_TRUE(scene.moves.empty());
    EXPECT_EQ(0, counter.presses);
    EXPECT_TRUE(scene.mRotationAxes.hidden);
}

TEST(KagSceneManipModes, AltDragsOfBothSchemes) {
    {
        CameraRecorder scene; // without the alternative scheme Alt+button 1 zooms
        Counter counter;
        scene.cameraPress.set(Counter::press, &counter);
        scene.buttonPress(1, ALT, 20, 20);
        EXPECT_EQ(1, counter.presses);
        scene.pointerMotion(B1 | ALT, 25, 20);
        // Button 3 goes down before button 1 comes up, so a button is held throughout and the
        // pointer memory survives the change from a left to a right drag.
        scene.buttonPress(3, B1 | ALT, 25, 20);
        scene.buttonRelease(1, B1 | B3 | ALT, 25, 20);
        // Window y goes from 20 to 10, so dy is +10. This delta exists only because the release
        // just before kept the position.
        scene.pointerMotion(B3 | ALT, 25, 10);
        EXPECT_EQ((std::vector<std::string>{"zoom 5 0", "zoom 0 10"}), scene.moves);
        scene.mButton1Down = true;
        scene.buttonPress(3, B1 | ALT, 25, 20);
        // The mask names button 3 alone, exactly as in the right drag that zoomed above. What
        // stops this one is the scene's flag for button 1.
        scene.pointerMotion(B3 | ALT, 25, 15);
        EXPECT_EQ(2u, scene.moves.size()) << "no right drag while button 1 is down";
    }
    {
        CameraRecorder scene;
        scene.mAltViewManip = true;
        scene.buttonPress(1, ALT, 20, 20);
        EXPECT_FALSE(scene.mRotationAxes.hidden) << "tumble feedback at the press";
        scene.pointerMotion(B1 | ALT, 26, 20);
        // Shift may join in the middle of a drag: the slot is chosen anew for each motion, and the
        // delta 30 - 26 = 4 continues from the previous one.
        scene.pointerMotion(B1 | ALT | SHIFT, 30, 20);
        scene.buttonRelease(1, B1 | ALT, 30, 20);
        EXPECT_TRUE(scene.mRotationAxes.hidden);
        scene.buttonPress(2, ALT, 30, 20);
        scene.pointerMotion(B2 | ALT, 32, 22);
        scene.buttonPress(1, B2 | ALT, 32, 22);
        // With buttons 1 and 2 both down the track becomes a zoom. Window y goes from 22 to 25,
        // hence dy = -3.
        scene.pointerMotion(B1 | B2 | ALT, 32, 25);
        EXPECT_EQ((std::vector<std::string>{"rotate 6 0 centre", "rotate 4 0 horizontal centre",
                                            "track 2 -2", "zoom 0 -3"}),
                  scene.moves);
    }
}

TEST(KagSceneManipFeedback, AltSchemeHooksShowAndHideTheRotationAxes) {
    TestSceneManip scene;
    scene.mAltViewManip = true;
    // Alt pressed while button 1 is held starts tumble feedback before any motion.
    scene.buttonPress(1, 0, 10, 10);
    // The plain press already showed the axes through the mode action. Hiding them by hand makes
    // the next check prove that the Alt key shows them.
    scene.mRotationAxes.hidden = true;
    // Key 2 is an Alt key. The mask is the state before the key, so it holds B1 but not yet ALT;
    // the later keyRelease has ALT in it for the same reason.
    scene.keyPress(2, B1);
    EXPECT_FALSE(scene.mRotationAxes.hidden);
    // Button 3 added: zoom feedback hides them; releasing button 3 brings tumble back.
    scene.buttonPress(3, B1 | ALT, 10, 10);
    EXPECT_TRUE(scene.mRotationAxes.hidden) << "b1 alone then button 3: endTumble";
    scene.mButton3Down = true;
    // The mask still contains the button being released. What remains is button 1 with Alt, which
    // is tumble again.
    scene.buttonRelease(3, B1 | B3 | ALT, 10, 10);
    EXPECT_FALSE(scene.mRotationAxes.hidden) << "b1 alone again: tumble";
    scene.keyRelease(2, B1 | ALT);
    EXPECT_TRUE(scene.mRotationAxes.hidden);
    // Without the scheme the feedback hooks do nothing.
    TestSceneManip plain;
    plain.beginTumble();
    EXPECT_TRUE(plain.mRotationAxes.hidden);
}

// Both callbacks write to one list, so the order between Alt and Control events is checked too.
struct KeyLog {
    std::vector<std::string> events;
    static void alt(KagSceneManip*, bool pressed, void* d) {
        static_cast<KeyLog*>(d)->events.push_back(pressed ? "alt down" : "alt up");
    }
    static void control(KagSceneManip*, bool pressed, void* d) {
        static_cast<KeyLog*>(d)->events.push_back(pressed ? "control down" : "control up");
    }
};

TEST(KagSceneManipKeys, ModifierKeysCallTheirCallbacksOnlyOnceGLIsReady) {
    TestSceneManip scene;
    KeyLog log;
    scene.altKey.set(KeyLog::alt, &log);
    scene.controlKey.set(KeyLog::control, &log);
    scene.glReady = false;
    scene.keyPress(1, 0);
    scene.keyPress(3, 0);
    EXPECT_TRUE(log.events.empty()) << "keys before GL is ready do nothing";
    // The earlier keys are dropped, not queued: the list checked below has no entry for them.
    scene.glReady = true;
    scene.keyPress(1, 0);
    scene.keyPress(4, 0);
    scene.keyPress(0, 0); // any other key
    scene.keyRelease(6, 0);
    scene.keyRelease(2, 0);
    scene.keyRelease(3, 0);
    // Keys 1 and 2 both count as Alt, 3 and 4 both as Control. Keys 0 and 6 leave no entry.
    EXPECT_EQ((std::vector<std::string>{"alt down", "control down", "alt up", "control up"}),
              log.events);
    // Control pressed while button 1 is down is not reported; its release is.
    log.events.clear();
    scene.mButton1Down = true;
    scene.keyPress(3, B1);
    scene.keyRelease(3, B1);
    // A callback can therefore receive "up" without a "down" before it, and must not rely on the
    // two being paired.
    EXPECT_EQ((std::vector<std::string>{"control up"}), log.events);
    // The alternative scheme reports no Alt key.
    log.events.clear();
    scene.mAltViewManip = true;
    scene.keyPress(2, B1);
    scene.keyRelease(2, B1 | ALT);
    EXPECT_TRUE(log.events.empty());
}

// The reverse of the alternative scheme, where Alt shows the axes. Here the plain press is the
// tumble, so Alt interrupts it and releasing Alt with button 1 still down resumes it.
TEST(KagSceneManipKeys, AltDuringAPlainTumbleHidesTheAxesAndItsReleaseShowsThemAgain) {
    TestSceneManip scene;
    scene.buttonPress(1, 0, 10, 10);
    ASSERT_FALSE(scene.mRotationAxes.hidden);
    // The press has already redrawn, so the key events are counted from here: one redraw for each
    // change of the axes.
    const int redraws = scene.redraws;
    scene.keyPress(2, B1);
    EXPECT_TRUE(scene.mRotationAxes.hidden);
    EXPECT_EQ(redraws + 1, scene.redraws);
    scene.keyRelease(2, B1 | ALT);
    EXPECT_FALSE(scene.mRotationAxes.hidden);
    EXPECT_EQ(redraws + 2, scene.redraws);
}

TEST(KagSceneManipModes, AddedModesReachNoAction) {
    CameraRecorder scene;
    // The new id is 1000, which matches none of the built-in modes. Adding a mode only registers
    // an id and a name; it gives no behaviour to presses or drags.
    scene.mMode = scene.addMouseMode("Custom");
    scene.buttonPress(1, 0, 1, 1);
    scene.pointerMotion(B1, 9, 9);
    scene.buttonRelease(1, B1, 9, 9);
    EXPECT_TRUE(scene.moves.empty());
    // With no action there is nothing new to show, so press, drag and release must not redraw
    // either.
    EXPECT_EQ(0, scene.redraws);
}

} // namespace
