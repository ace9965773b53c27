// The editor's notices as the main window passes them to the real 3D view of the program,
// one case of the notification table at a time, on the loaded sample: what the view shows or
// holds afterwards, and the notices that act only while the motion is applied.
#include "app/tests/AppTestSupport.h"

#include <functional>

#include "dialogs/TextInfoWidget.h"
#include "editor/AppOptions.h"
#include "editor/MarkerNumbering.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "model/KaGraphicMapping.h"
#include "motion/KaMotion.h"
#include "scene/KagAnim.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"

namespace {

using apptest::MainWindowShell;

// What a case works on: the window as the editor sees it, the view, and a body in the middle
// of the tree with markers.
struct Target {
    // The main window seen only through the editor's callback interface, so a case sends its
    // notices the way the editor does and then looks at the view for the result.
    TextInfoWidgetCallback& editorTarget;
    MotifThreeDView& view;
    ProbSpecModel& model;
    // Has a child, and a parent whose id is not 0, so cases may use child(0) and parent() without
    // checking for null.
    KagBody* body;
    TempMarker* marker;
};

// One row of the table: the option value the window is built under, and the check that is run on
// it.
struct Forwarding {
    const char* name;
    bool applyMotionAlways;
    std::function<void(Target&)> check; // acts through editorTarget, checks the view
};

// GoogleTest picks this up by its name and signature; without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const Forwarding& c, std::ostream* os) { *os << c.name; }

// Each row runs on a newly built window with the sample loaded again, so a row may hide bodies or
// remove body maps without undoing it. An ASSERT inside a row's lambda leaves only that lambda.
const Forwarding kForwardings[] = {
    {"ShowScalingAxesAndHideThem", true,
     [](Target& t) {
         ScalingAxes axes;
         axes.bodyId = t.body->id();
         axes.axes[0] = KtPoint(1, 0, 0);
         axes.axes[1] = KtPoint(0, 1, 0);
         axes.axes[2] = KtPoint(0, 0, 1);
         t.editorTarget.showScalingAxes(KtNullable<ScalingAxes>(axes));
         EXPECT_EQ(t.view.scalingAxesDrawable().shownBodyId, t.body->id());
         // An empty nullable is the request to hide the axes; the view then reports -1 as the
         // shown body.
         t.editorTarget.showScalingAxes(KtNullable<ScalingAxes>());
         EXPECT_EQ(t.view.scalingAxesDrawable().shownBodyId, -1);
     }},
    {"HideBodyToRoot", true,
     [](Target& t) {
         t.editorTarget.hideBodyToRoot(t.body);
         // The walk up stops before the body with id 0, so nothing is checked about that one.
         for (KagBody* b = t.body; b && b->id() != 0; b = b->parent())
             EXPECT_TRUE(t.view.isBodyHidden(b)) << b->name().chars();
         EXPECT_FALSE(t.view.isBodyHidden(t.body->child(0)));
         EXPECT_TRUE(t.editorTarget.isBodyHidden(t.body));
     }},
    {"HideBodyWithDescendants", true,
     [](Target& t) {
         t.editorTarget.hideBodyWithDescendants(t.body);
         EXPECT_TRUE(t.view.isBodyHidden(t.body));
         EXPECT_TRUE(t.view.isBodyHidden(t.body->child(0)));
         EXPECT_FALSE(t.view.isBodyHidden(t.body->parent()));
     }},
    {"MotionOfItsOwnWhileNotApplying", false,
     [](Target& t) {
         t.editorTarget.resetMotion(3);
         KaMotion* own = t.view.firstAnim()->motion();
         ASSERT_TRUE(own);
         ASSERT_EQ(own->numFrames(), 1);
         // Ids count from 1 while value() counts from 0: ids 1 and 3 set values 0 and 2 to 0.25,
         // and value 1 stays at 0.
         KtDArray<int> ids;
         ids.append(1);
         ids.append(3);
         t.editorTarget.setSysVarValues(ids, 0.25f);
         EXPECT_FLOAT_EQ(own->frameAt(0)->value(0), 0.25f);
         EXPECT_FLOAT_EQ(own->frameAt(0)->value(1), 0.0f);
         EXPECT_FLOAT_EQ(own->frameAt(0)->value(2), 0.25f);
         t.editorTarget.clearMotion();
         EXPECT_FALSE(t.view.firstAnim()->motion());
     }},
    {"TheModelsMotionStaysWhileApplying", true,
     [](Target& t) {
         KaMotion* before = t.view.firstAnim()->motion();
         t.editorTarget.resetMotion(3);
         t.editorTarget.clearMotion();
         // Comparing the pointers shows that neither notice replaced or dropped the motion the
         // view already held.
         EXPECT_EQ(t.view.firstAnim()->motion(), before);
     }},
    {"MarkerChangedPutsItsDrawablesBack", true,
     [](Target& t) {
         // Taken out first, so that drawables found afterwards can only have come from the notice.
         t.view.removeMarkerDrawables(t.marker);
         ASSERT_FALSE(t.view.markerDrawablesAttached(t.marker));
         t.editorTarget.markerChanged(t.marker);
         EXPECT_TRUE(t.view.markerDrawablesAttached(t.marker));
     }},
    {"MarkerRemovedTakesThemOutAndEndsTheCurrentOne", true,
     [](Target& t) {
         t.editorTarget.setCurrentMarker(t.marker);
         EXPECT_EQ(t.view.currentMarker(), t.marker);
         EXPECT_EQ(t.editorTarget.currentMarker(), t.marker);
         // Making it current refreshes the controls: repositioning can be chosen.
         EXPECT_TRUE(XtIsSensitive(t.view.iconBar().repositionToggle));
         t.editorTarget.markerRemoved(t.marker);
         EXPECT_FALSE(t.view.markerDrawablesAttached(t.marker));
         EXPECT_EQ(t.view.currentMarker(), nullptr);
         t.editorTarget.markerChanged(t.marker); // back for the other cases
     }},
    {"MappingChangedCopiesTheMappingWhileApplying", true,
     [](Target& t) {
         KaGraphicMapping* mapping = t.model.mapping();
         const int before = t.view.mappingCopy()->numBodyMaps();
         // Changes the model's mapping only; the view works on a copy, which should follow with
         // the notice. If the copy had 10 body maps, 9 are expected afterwards.
         mapping->removeBodyMap(mapping->bodyMapAt(0)->bodyId());
         t.editorTarget.mappingChanged();
         EXPECT_EQ(t.view.mappingCopy()->numBodyMaps(), before - 1);
         ASSERT_TRUE(t.model.previewMotion());
         EXPECT_EQ(t.model.previewMotion()->numSysVars(), mapping->numSysVars);
     }},
    {"MappingChangedIsIgnoredWhileNotApplying", false,
     [](Target& t) {
         KaGraphicMapping* mapping = t.model.mapping();
         const int before = t.view.mappingCopy()->numBodyMaps();
         mapping->removeBodyMap(mapping->bodyMapAt(0)->bodyId());
         t.editorTarget.mappingChanged();
         // The model's mapping is now one body map shorter, yet the view's copy keeps its old
         // count.
         EXPECT_EQ(t.view.mappingCopy()->numBodyMaps(), before);
     }},
};

class ForwardingTest : public apptest::GuiTest, public ::testing::WithParamInterface<Forwarding> {
protected:
    // The option lives in a single shared instance and would carry over into later tests, so it is
    // put back even when an assertion ended the test early.
    void TearDown() override {
        AppOptions::instance().applyMotionAlways = true;
        apptest::GuiTest::TearDown();
    }
};

TEST_P(ForwardingTest, ReachesTheView) {
    // Set before the window exists, so that building it and loading the sample already run under
    // the case's setting.
    AppOptions::instance().applyMotionAlways = GetParam().applyMotionAlways;
    MainWindowShell main;
    ASSERT_FALSE(apptest::loadSample(main, workspace).empty());
    ProbSpecModel& model = *main.window->model();
    KagBody* body = nullptr;
    KagModel* scene = model.sceneModel();
    // Takes the first body that fits, skipping index 0 and null entries; `!body` ends the search.
    for (int i = 1; i < scene->bodies.count() && !body; ++i)
        if (KagBody* b = scene->body(i))
            if (b->parent() && b->parent()->id() != 0 && b->numChildren() > 0)
                body = b;
    ASSERT_TRUE(body);
    TempMarker* marker = nullptr;
    // The visit isn't cut short at a match, so the `!marker` test is what keeps the first marker
    // that has a body.
    ForEachMarker(model.markers(), [&](TempMarker* m) {
        if (!marker && m->body)
            marker = m;
    });
    ASSERT_TRUE(marker);
    // The view's window up, so that its controls and drawing follow.
    main.window->threeDView().show();
    kgwtest::pump(100);
    Target target{*main.window, main.window->threeDView(), model, body, marker};
    GetParam().check(target);
}

// The row's name becomes the last part of the test's name, as in
// Table/ForwardingTest.ReachesTheView/HideBodyToRoot, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, ForwardingTest, ::testing::ValuesIn(kForwardings),
                         [](const ::testing::TestParamInfo<Forwarding>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
