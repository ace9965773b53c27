// Tests of the editor widget's frame: its tabs and lists, the rebuild of the visible list only,
// the selected body kept in step with the lists and the 3D view, markers selected, added and
// removed, lists that still hold rows of deleted objects, and the targets of modeless dialogs.
#include "EditorTestSupport.h"

#include <Xm/Xm.h>

#include "editor/AppOptions.h"
#include "editor/ProbSpecModel.h"
#include "model/KaBodyMap.h"
#include "scene/KagModel.h"
#include "toolkit/KtList.h"
#include "widgets/grid/KxGrid.h"

using namespace editortestsupport;

namespace {

typedef MotifTextInfoWidget Editor;

// Restores the two list options at the end of a test.
struct OptionsGuard {
    AppOptions saved = AppOptions::instance();
    ~OptionsGuard() { AppOptions::instance() = saved; }
};

class EditorFrame : public LoadedEditor {
protected:
    void beforeLoad() override { editor().setCallback(&callback); }

    Editor& editor() { return harness->editor(); }
    ProbSpecModel& model() { return harness->model(); }
    KagBody* body(int id) { return model().sceneModel()->body(id); }
    std::vector<TempMarker*> markers() { return MotifListElements(model().markers()); }

    // Clicks the row of the item in the tree.
    void clickRow(KwHList2& tree, KwHListItem* item) {
        tree.scrollToItem(item, 0);
        kwtest::waitIdle();
        const int row = tree.rowOf(item);
        XRectangle rect;
        ASSERT_EQ(KxGridRowColumnToXY(tree.tree(), KxCONTENT, row, KxCONTENT, 0, True, &rect), 0);
        kwtest::clickAt(tree.tree(), rect.x + 10, rect.y + rect.height / 2);
        kwtest::waitIdle();
    }
    // The hierarchy list's row of the body.
    KwHListItem* hierarchyRowOf(const KagBody* shown) {
        std::vector<KwHListItem*> stack{&editor().hierarchyList().root()};
        while (!stack.empty()) {
            KwHListItem* item = stack.back();
            stack.pop_back();
            for (KwHListItem* child : item->childVector()) {
                MotifBodyItem* row = dynamic_cast<MotifBodyItem*>(child);
                if (row && row->body() == shown)
                    return row;
                stack.push_back(child);
            }
        }
        return nullptr;
    }
    MotifProbSpecItem* selectedRow(int tab) {
        switch (tab) {
        case Editor::kHierarchy: return editor().hierarchyList().selectedItem();
        case Editor::kBody: return editor().bodyList().selectedItem();
        case Editor::kMarker: return editor().markerList().selectedItem();
        default: return nullptr;
        }
    }

    RecordingCallback callback;
    OptionsGuard options;
};

TEST_F(EditorFrame, ShowsTheSevenTabsInOrderEachListUnderItsName) {
    KtDArray<KtStr> names = editor().tabBox().tabNames();
    ASSERT_EQ(names.count(), int(Editor::kTabCount));
    for (int tab = 0; tab < Editor::kTabCount; ++tab) {
        EXPECT_EQ(std::string(names[tab].charsOrEmpty()), Editor::kTabLabels[tab]);
        Widget page = editor().tabBox().pageWidget(Editor::kTabLabels[tab]);
        EXPECT_NE(kwtest::find(page, Editor::kListNames[tab]), nullptr) << Editor::kListNames[tab];
    }
    EXPECT_EQ(editor().visibleTab(), int(Editor::kHierarchy));
    EXPECT_EQ(std::string(editor().tabBox().currentTabName().charsOrEmpty()), "Hierarchy");
}

// A new model empties every list; a refresh fills only the visible one, the others when
// their tab is shown; a tab whose flag is clear keeps its rows and selection.
TEST_F(EditorFrame, RebuildsTheVisibleListAtOnceAndTheOthersAtTheirTabSwitch) {
    editor().setModel(&model());
    EXPECT_EQ(editor().hierarchyList().root().childCount(), 0);
    int counts[Editor::kTabCount];
    for (int tab = 0; tab < Editor::kTabCount; ++tab)
        counts[tab] = editor().rebuildCount(tab);

    editor().markAllListsDirty();
    EXPECT_EQ(editor().rebuildCount(Editor::kHierarchy), counts[Editor::kHierarchy] + 1);
    EXPECT_EQ(editor().hierarchyList().root().childCount(), 1);
    for (int tab = 1; tab < Editor::kTabCount; ++tab) {
        EXPECT_EQ(editor().rebuildCount(tab), counts[tab]) << Editor::kTabLabels[tab];
        EXPECT_TRUE(editor().listNeedsRebuild(tab)) << Editor::kTabLabels[tab];
    }
    EXPECT_EQ(editor().bodyList().root().childCount(), 0);

    KwHListItem* chest = hierarchyRowOf(body(3));
    editor().hierarchyList().tree().selectItem(chest, false);
    for (int tab = 1; tab < Editor::kTabCount; ++tab) {
        ASSERT_TRUE(harness->clickTab(Editor::kTabLabels[tab]));
        EXPECT_EQ(editor().visibleTab(), tab);
        EXPECT_EQ(editor().rebuildCount(tab), counts[tab] + 1) << Editor::kTabLabels[tab];
        EXPECT_FALSE(editor().listNeedsRebuild(tab));
    }
    EXPECT_EQ(editor().bodyList().root().childCount(), 5);

    // Back on "Hierarchy": not rebuilt, the rows and the selection as they were.
    ASSERT_TRUE(harness->clickTab("Hierarchy"));
    EXPECT_EQ(editor().rebuildCount(Editor::kHierarchy), counts[Editor::kHierarchy] + 1);
    EXPECT_EQ(editor().hierarchyList().selectedItem(), chest);

    // A refresh on "Body" rebuilds it alone; "Hierarchy" waits for its tab.
    ASSERT_TRUE(harness->clickTab("Body"));
    editor().markAllListsDirty();
    EXPECT_EQ(editor().rebuildCount(Editor::kBody), counts[Editor::kBody] + 2);
    EXPECT_EQ(editor().rebuildCount(Editor::kHierarchy), counts[Editor::kHierarchy] + 1);
    ASSERT_TRUE(harness->clickTab("Hierarchy"));
    EXPECT_EQ(editor().rebuildCount(Editor::kHierarchy), counts[Editor::kHierarchy] + 2);
    EXPECT_EQ(editor().hierarchyList().selectedItem(), nullptr) << "a rebuild loses the selection";
}

// Selecting a body row tells the 3D view once; the row of the body already selected, and
// "Unselect" without a selected body, send nothing.
TEST_F(EditorFrame, BodyRowsSelectTheBodyAndTellTheSceneOnlyOfChanges) {
    AppOptions::instance().autoSelectSceneBody = true;
    clickRow(editor().hierarchyList().tree(), hierarchyRowOf(body(2)));
    EXPECT_EQ(callback.calls, (std::vector<std::string>{"selectBody Spine"}));
    EXPECT_EQ(editor().selectedBody(), body(2));
    EXPECT_TRUE(editor().hasSelectedBody());

    callback.calls.clear();
    editor().selectBody(body(2));
    EXPECT_TRUE(callback.calls.empty());

    editor().unselectBody();
    EXPECT_EQ(callback.calls, (std::vector<std::string>{"clearBodySelection"}));
    EXPECT_FALSE(editor().hasSelectedBody());
    callback.calls.clear();
    editor().unselectBody();
    EXPECT_TRUE(callback.calls.empty());

    // Without the option a selected row does not reach the scene.
    AppOptions::instance().autoSelectSceneBody = false;
    clickRow(editor().hierarchyList().tree(), hierarchyRowOf(body(3)));
    EXPECT_TRUE(callback.calls.empty());
    EXPECT_FALSE(editor().hasSelectedBody());
}

// A body selected in the 3D view: the visible "Hierarchy" or "Body" list follows under
// "autoSelectListBody", "SysVar" is rebuilt whatever the option, and nothing goes back to the
// scene; switching to "Hierarchy" or "Body" selects the body's row whatever the option.
TEST_F(EditorFrame, ABodySelectedInTheSceneIsSelectedInTheVisibleList) {
    struct Case {
        const char* tab;
        bool option;
        bool rowSelected;
    };
    const Case cases[] = {{"Hierarchy", true, true}, {"Hierarchy", false, false},
                          {"Body", true, true},      {"Body", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tab) + (c.option ? " with" : " without") + " the option");
        AppOptions::instance().autoSelectListBody = c.option;
        ASSERT_TRUE(harness->clickTab(c.tab));
        editor().markAllListsDirty();
        callback.calls.clear();
        editor().setSelectedBody(3);
        EXPECT_EQ(editor().selectedBody(), body(3));
        MotifBodyItem* row = dynamic_cast<MotifBodyItem*>(selectedRow(editor().visibleTab()));
        EXPECT_EQ(row != nullptr && row->body() == body(3), c.rowSelected);
        EXPECT_TRUE(callback.calls.empty());
        editor().clearSelectedBody();
    }

    AppOptions::instance().autoSelectListBody = false;
    ASSERT_TRUE(harness->clickTab("SysVar"));
    const int sysVarBuilds = editor().rebuildCount(Editor::kSysVar);
    editor().setSelectedBody(2);
    EXPECT_EQ(editor().rebuildCount(Editor::kSysVar), sysVarBuilds + 1);

    ASSERT_TRUE(harness->clickTab("Mapping"));
    editor().setSelectedBody(4);
    ASSERT_TRUE(harness->clickTab("Hierarchy"));
    MotifBodyItem* row = dynamic_cast<MotifBodyItem*>(editor().hierarchyList().selectedItem());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->body(), body(4));
    ASSERT_TRUE(harness->clickTab("Body"));
    row = dynamic_cast<MotifBodyItem*>(editor().bodyList().selectedItem());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->body(), body(4));
    EXPECT_TRUE(callback.calls.empty());
}

// selectInList on each tab, and the scene's current marker selected on the switch to
// "Marker".
TEST_F(EditorFrame, SelectsAMarkerInTheVisibleListOnly) {
    TempMarker* marker = markers()[7];
    struct Case {
        const char* tab;
        bool selects;
    };
    const Case cases[] = {{"Hierarchy", true}, {"Body", true},       {"Mapping", false},
                          {"Scaling", false},  {"Marker", true},     {"Transform", false},
                          {"SysVar", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        ASSERT_TRUE(harness->clickTab(c.tab));
        editor().markAllListsDirty();
        editor().selectInList(marker, true);
        MotifProbSpecItem* row = selectedRow(editor().visibleTab());
        EXPECT_EQ(row != nullptr, c.selects);
        if (row) {
            ASSERT_TRUE(row->isMarker());
            EXPECT_EQ(static_cast<MotifMarkerItem*>(row)->marker(), marker);
        }
    }
    EXPECT_TRUE(callback.calls.empty()) << "selected without notification";

    ASSERT_TRUE(harness->clickTab("Hierarchy"));
    callback.current = markers()[2];
    ASSERT_TRUE(harness->clickTab("Marker"));
    MotifProbSpecItem* row = editor().markerList().selectedItem();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(static_cast<MotifMarkerItem*>(row)->marker(), markers()[2]);
}

TEST_F(EditorFrame, AddsAndRemovesMarkersThroughTheModelAndRefreshes) {
    const size_t before = markers().size();
    const int builds = editor().rebuildCount(Editor::kHierarchy);
    RealMarker* added = new RealMarker;
    added->setBody(body(2));
    added->setFirstFieldId(4);
    added->setScaleId(4);
    editor().addMarker(added, KtNullable<float>(3.0f));
    ASSERT_EQ(markers().size(), before + 1);
    EXPECT_EQ(editor().rebuildCount(Editor::kHierarchy), builds + 1);
    EXPECT_TRUE(model().hasRealWeightOverride(added->scaleId()));
    EXPECT_NE(FindMarkerRow(&editor().hierarchyList().root(), added), nullptr);

    editor().removeMarker(added);
    EXPECT_EQ(markers().size(), before);
    EXPECT_EQ(editor().rebuildCount(Editor::kHierarchy), builds + 2);
    EXPECT_EQ(FindMarkerRow(&editor().hierarchyList().root(), added), nullptr);
    delete added;
}

// Every list is built, then markers are deleted and bodies leave the problem: the lists not
// rebuilt yet hold rows of freed objects, and nothing may reach them before their tab's
// rebuild (the sanitizer build sees any read of a freed marker or body map).
TEST_F(EditorFrame, RowsOfListsNotRebuiltAreNeverReachedAfterTheirObjectsGo) {
    AppOptions::instance().autoSelectListBody = true;
    for (int tab = 0; tab < Editor::kTabCount; ++tab) {
        ASSERT_TRUE(harness->clickTab(Editor::kTabLabels[tab]));
        editor().markAllListsDirty();
    }
    ASSERT_TRUE(harness->clickTab("Hierarchy"));
    editor().setSelectedBody(1);
    callback.current = markers()[0];
    for (TempMarker* marker : markers()) {
        editor().removeMarker(marker);
        delete marker;
    }
    callback.current = nullptr;
    model().removeBodyFromProbDef(body(2));
    editor().markAllListsDirty();
    for (int tab = 0; tab < Editor::kTabCount; ++tab) {
        SCOPED_TRACE(Editor::kTabLabels[tab]);
        ASSERT_TRUE(harness->clickTab(Editor::kTabLabels[tab]));
        editor().setSelectedBody(2);
        editor().selectInList(nullptr, true);
        editor().markAllListsDirty();
    }
    ASSERT_TRUE(harness->clickTab("Marker"));
    EXPECT_EQ(editor().markerList().table().rowCount(), 0);
    ASSERT_TRUE(harness->clickTab("Mapping"));
    EXPECT_EQ(editor().mappingList().root().childCount(), 1) << "the pelvis alone";
}

// A target captured when a dialog is filled is acted on only while the model holds it.
TEST_F(EditorFrame, ADialogActsOnItsCapturedTargetOnlyWhileTheModelHoldsIt) {
    CapturedTarget<TempMarker*> marker;
    TempMarker* captured = markers()[4];
    editor().captureTarget(marker, captured, ModelHoldsMarker);
    // Another row is selected meanwhile: the target stays the captured marker.
    editor().selectInList(markers()[0], true);
    TempMarker* actedOn = nullptr;
    EXPECT_TRUE(editor().actOnTarget(marker, [&](TempMarker* m) { actedOn = m; }));
    EXPECT_EQ(actedOn, captured);

    // Gone from the model before OK: nothing is changed, the lists are refreshed.
    editor().captureTarget(marker, captured, ModelHoldsMarker);
    editor().removeMarker(captured);
    const int builds = editor().rebuildCount(Editor::kHierarchy);
    actedOn = nullptr;
    EXPECT_FALSE(editor().actOnTarget(marker, [&](TempMarker* m) { actedOn = m; }));
    EXPECT_EQ(actedOn, nullptr);
    EXPECT_EQ(editor().rebuildCount(Editor::kHierarchy), builds + 1);
    delete captured;

    // A body of a model replaced meanwhile, even by the same object attached again.
    CapturedTarget<KagBody*> body2;
    editor().captureTarget(body2, body(2), ModelHoldsBody);
    editor().setModel(&model());
    EXPECT_FALSE(editor().actOnTarget(body2, [](KagBody*) { ADD_FAILURE(); }));

    // A transform by address and a system variable by id.
    CapturedTarget<BodyTransformTarget> transform;
    KaUnlockedBodyMap* map = model().unlockedBodyMap(body(2));
    ASSERT_NE(map, nullptr);
    editor().captureTarget(transform, BodyTransformTarget{body(2), (*map)[0]},
                           ModelHoldsTransform);
    EXPECT_TRUE(editor().actOnTarget(transform, [](const BodyTransformTarget&) {}));
    editor().captureTarget(transform, BodyTransformTarget{body(2), nullptr}, ModelHoldsTransform);
    EXPECT_FALSE(editor().actOnTarget(transform, [](const BodyTransformTarget&) {}));
    CapturedTarget<int> sysVar;
    editor().captureTarget(sysVar, 1, ModelHoldsSysVar);
    EXPECT_TRUE(editor().actOnTarget(sysVar, [](int) {}));
    editor().captureTarget(sysVar, model().sysVars.highestId() + 1, ModelHoldsSysVar);
    EXPECT_FALSE(editor().actOnTarget(sysVar, [](int) {}));
    EXPECT_FALSE(sysVar.isCaptured()) << "OK releases the target";
}

} // namespace
