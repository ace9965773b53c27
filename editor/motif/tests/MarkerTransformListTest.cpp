// The "Marker" and "Transform" tabs on the loaded small problem: the marker heading, rows in
// the model's marker order, one removal call, re-selection by index and selectMarker, and the
// selected row scrolled into view when the page holding the list is shown; the transform rows
// of the driven transforms, never the root's, combination rows with their terms and constant,
// and expansion following position.
#include "editor/tests/EditorTestSupport.h"
#include "ListTestSupport.h"

#include <Xm/Form.h>

#include <memory>
#include <typeinfo>

#include "editor/motif/MotifMarkerGroupList.h"
#include "editor/motif/MotifScalingGroupList.h"
#include "editor/motif/MotifSysVarGroupList.h"
#include "editor/motif/MotifTransformGroupList.h"
#include "editor/TempMarker.h"
#include "model/KaBodyMap.h"
#include "model/KaTransform.h"

namespace {

class MarkerList : public listtest::ListFixture {
protected:
    void SetUp() override {
        ListFixture::SetUp();
        if (!shell)
            return;
        listtest::loadSmallProblem(model);
        list.setCallbacks(&fake.marker);
        list.create(shell, "markerList", KwArgList());
        list.manage();
        list.setModel(&model);
        list.rebuild();
        popUp();
        fake.log.clear();
    }
    std::vector<TempMarker*> rowMarkers() {
        std::vector<TempMarker*> out;
        KtDArray<MotifProbSpecItem*> rows = list.allItems();
        for (int i = 0; i < rows.count(); ++i)
            out.push_back(static_cast<MotifMarkerItem*>(rows[i])->marker());
        return out;
    }
    MotifMarkerGroupList list;
};

TEST_F(MarkerList, HeadingAndRowsInTheModelsMarkerOrder) {
    ASSERT_EQ(list.table().columnTitles().size(), 1u);
    EXPECT_STREQ(list.table().columnTitles()[0].chars(),
                 "Type  ID       Weight  Scaling Weight  Body");
    const std::vector<TempMarker*> inModel = editortest::listed(model.markers());
    ASSERT_EQ(inModel.size(), 7u);
    EXPECT_EQ(rowMarkers(), inModel);
    for (int i = 0; i < list.table().rowCount(); ++i)
        EXPECT_EQ(std::string(list.table().cellText(i, 0).chars()),
                  list.allItems()[i]->text().chars());
    // Real markers first in the model's order, whatever their ids.
    EXPECT_EQ(inModel.front()->typeCode(), 0);
}

TEST_F(MarkerList, RemoveHandsTheSelectedMarkersInRowOrderInOneCall) {
    list.table().selectRows({4, 0, 2}, false);
    XtCallCallbacks(kwtest::find(list.listMenu(), "removeBtn"), XmNactivateCallback, nullptr);
    ASSERT_EQ(fake.log.calls.size(), 1u);
    EXPECT_EQ(fake.log.last().call, "Marker.removeMarkers");
    const std::vector<TempMarker*> rows = rowMarkers();
    EXPECT_EQ(fake.marker.removed, (std::vector<TempMarker*>{rows[0], rows[2], rows[4]}));
}

TEST_F(MarkerList, RebuildSelectsTheSameIndexAndRunsItsSelect) {
    clickRow(list.table().grid(), 3);
    ASSERT_EQ(fake.log.calls.size(), 1u);
    EXPECT_EQ(fake.log.last().call, "Marker.selectMarker");
    fake.log.clear();
    list.rebuild();
    EXPECT_EQ(list.table().selectedRows(), std::vector<int>{3});
    ASSERT_FALSE(fake.log.empty());
    EXPECT_EQ(fake.log.last().call, "Marker.selectMarker");
    EXPECT_EQ(fake.log.last().arg, list.selectedItem());
    EXPECT_EQ(list.shared().current, list.selectedItem());
    // A new model leaves no current row behind.
    list.setModel(&model);
    EXPECT_EQ(list.shared().current, nullptr);
}

TEST_F(MarkerList, SelectMarkerWithAndWithoutScrolling) {
    for (int i = 0; i < 60; ++i) {
        TempMarker* extra = new TempMarker;
        extra->body = model.rootBody();
        model.addMarker(extra);
    }
    list.rebuild();
    kwtest::waitIdle();
    const int last = list.table().rowCount() - 1;
    TempMarker* marker = rowMarkers()[size_t(last)];
    list.selectMarker(marker, false);
    kwtest::waitIdle();
    EXPECT_EQ(list.table().selectedRows(), std::vector<int>{last});
    EXPECT_EQ(list.table().topRow(), 0);
    EXPECT_TRUE(fake.log.empty());
    list.selectMarker(marker, true);
    kwtest::waitIdle();
    EXPECT_TRUE(KxGridRowIsVisible(list.table().grid(), last));
    // A marker no row shows changes nothing.
    TempMarker stranger;
    list.selectMarker(&stranger, true);
    EXPECT_EQ(list.table().selectedRows(), std::vector<int>{last});
}

TEST_F(MarkerList, ButtonThreeRaisesTheRowMenuForOneRowAndTheListMenuForSeveral) {
    Widget grid = list.table().grid();
    const std::vector<Widget> menus{list.shared().menu, list.listMenu()};
    EXPECT_EQ(pressMenuAt(grid, 1, menus), nullptr);
    clickRow(grid, 1);
    EXPECT_EQ(pressMenuAt(grid, 1, menus), list.shared().menu);
    clickRow(grid, 2, 1, ControlMask);
    EXPECT_EQ(pressMenuAt(grid, 2, menus), list.listMenu());
}

// ---- The marker list on a page that a tab box shows and hides ----

// The list inside a page that, like a tab box's page, is managed but mapped only when shown.
class MarkerListOnAPage : public listtest::ListFixture {
protected:
    void SetUp() override {
        ListFixture::SetUp();
        if (!shell)
            return;
        listtest::loadSmallProblem(model);
        for (int i = 0; i < 60; ++i) {
            TempMarker* extra = new TempMarker;
            extra->body = model.rootBody();
            model.addMarker(extra);
        }
        page = XtVaCreateManagedWidget("page", xmFormWidgetClass, shell, XmNmappedWhenManaged,
                                       False, nullptr);
        list = std::make_unique<MotifMarkerGroupList>();
        list->setCallbacks(&fake.marker);
        list->create(page, "markerList", KwArgList());
        list->manage();
        list->setModel(&model);
        list->rebuild();
        popUp();
        fake.log.clear();
    }
    void TearDown() override {
        list.reset();
        ListFixture::TearDown();
    }
    TempMarker* markerOfRow(int row) {
        return static_cast<MotifMarkerItem*>(list->allItems()[row])->marker();
    }
    void showPage(bool shown) {
        XtSetMappedWhenManaged(page, shown ? True : False);
        kwtest::waitIdle();
    }
    bool rowShown(int row) { return KxGridRowIsVisible(list->table().grid(), row) != 0; }
    int lastRow() { return list->table().rowCount() - 1; }

    Widget page = nullptr;
    std::unique_ptr<MotifMarkerGroupList> list;
};

TEST_F(MarkerListOnAPage, AShownPageScrollsTheSelectedRowIntoView) {
    // Selected without scrolling while the page is hidden, as on the way to the tab.
    const int last = lastRow();
    list->selectMarker(markerOfRow(last), false);
    kwtest::waitIdle();
    ASSERT_EQ(list->table().topRow(), 0);
    ASSERT_FALSE(rowShown(last));
    showPage(true);
    EXPECT_TRUE(kwtest::runUntil([&] { return rowShown(last); })) << list->table().topRow();
    EXPECT_EQ(list->table().selectedRows(), std::vector<int>{last});
    EXPECT_TRUE(fake.log.empty());

    // Scrolled back to the top by hand, away to another tab and back: the row shows again.
    list->table().scrollToRow(0);
    kwtest::waitIdle();
    ASSERT_FALSE(rowShown(last));
    showPage(false);
    showPage(true);
    EXPECT_TRUE(kwtest::runUntil([&] { return rowShown(last); })) << list->table().topRow();
}

TEST_F(MarkerListOnAPage, WithoutASelectionTheShownPageKeepsItsFirstRow) {
    list->table().scrollToRow(20);
    kwtest::waitIdle();
    const int top = list->table().topRow();
    ASSERT_GT(top, 0);
    showPage(true);
    showPage(false);
    showPage(true);
    EXPECT_EQ(list->table().topRow(), top);
    EXPECT_FALSE(list->hasSelection());
}

TEST_F(MarkerListOnAPage, APageThatOutlivesTheListIsNoLongerWatched) {
    list->selectMarker(markerOfRow(lastRow()), false);
    list.reset();
    // Mapping the page reaches no list; the sanitizer catches a call into the one gone.
    showPage(true);
    showPage(false);
    showPage(true);
    EXPECT_TRUE(XtIsManaged(page));
}

// ---- Transform list ----

class TransformList : public listtest::ListFixture {
protected:
    void SetUp() override {
        ListFixture::SetUp();
        if (!shell)
            return;
        listtest::loadSmallProblem(model);
        list.setTFItemCallbacks(&fake.tf);
        list.setTFLinCombItemCallbacks(&fake.tfLinComb);
        list.setTFCombSingleItemCallbacks(&fake.tfCombSingle);
        list.setTFConstItemCallbacks(&fake.tfConst);
        list.create(shell, "transformList", KwArgList());
        list.manage();
        list.setModel(&model);
    }
    KaUnlockedBodyMap* mapOf(const char* body) {
        return model.unlockedBodyMap(listtest::bodyNamed(model, body));
    }
    std::vector<std::string> kinds() {
        std::vector<std::string> out;
        for (KwHListItem* row : list.root().childVector()) {
            const KwHListItem& r = *row;
            std::string name = typeid(r).name();
            size_t i = 0;
            while (i < name.size() && isdigit(static_cast<unsigned char>(name[i])))
                ++i;
            out.push_back(name.substr(i));
        }
        return out;
    }
    MotifTransformGroupList list;
};

TEST_F(TransformList, OneRowPerDrivenTransformAndCombinationsWithTermsAndConstant) {
    KaUnlockedBodyMap* thigh = mapOf("Thigh");
    ASSERT_NE(thigh, nullptr);
    KtDArray<int> ids;
    ids.append(2);
    ids.append(3);
    KtDArray<float> coefficients;
    coefficients.append(0.5f);
    coefficients.append(-1.0f);
    thigh->append(KaUnlockedTransform::createSimple(5, 0)); // undriven ry: no row
    thigh->append(KaUnlockedTransform::createComb(6, ids, coefficients, 0.25f));
    if (KaUnlockedBodyMap* root = model.unlockedBodyMap(model.rootBody()))
        root->append(KaUnlockedTransform::createSimple(1, 1));
    model.setProbDefBodyName(model.rootBody(), "ReferenceSystemZero");
    list.rebuild();
    popUp();
    // Pelvis tx ty tz rz, Thigh rx and its combination, Shin rx, Arm rz.
    EXPECT_EQ(kinds(), (std::vector<std::string>{"MotifTFItemGroup", "MotifTFItemGroup",
                                                 "MotifTFItemGroup", "MotifTFItemGroup",
                                                 "MotifTFItemGroup", "MotifTFLinCombItemGroup",
                                                 "MotifTFItemGroup", "MotifTFItemGroup"}));
    KwHListItem* combination = list.root().childAt(5);
    ASSERT_EQ(combination->childCount(), 3);
    EXPECT_FALSE(combination->isLeaf());
    for (KwHListItem* row : list.root().childVector()) {
        MotifTFItem* simple = dynamic_cast<MotifTFItem*>(row);
        KagBody* body = simple ? simple->body() : static_cast<MotifTFLinCombItem*>(row)->body();
        EXPECT_NE(body, model.rootBody());
    }
}

TEST_F(TransformList, ExpansionFollowsPositionAndNoSelectionSurvives) {
    KtDArray<int> ids;
    ids.append(1);
    KtDArray<float> coefficients;
    coefficients.append(1.0f);
    mapOf("Arm")->append(KaUnlockedTransform::createComb(1, ids, coefficients, 0));
    list.rebuild();
    popUp();
    const int last = list.root().childCount() - 1;
    list.tree().expandItem(list.root().childAt(last));
    list.tree().selectItem(list.root().childAt(last), false);
    // A transform before it goes: the open flag stays with the position.
    KaUnlockedTransform* first = (*mapOf("Pelvis"))[0];
    const int driver = first->sysVarId();
    first->setSysVarId(0);
    list.rebuild();
    ASSERT_EQ(list.root().childCount(), last);
    EXPECT_FALSE(list.root().childAt(last - 1)->isExpanded());
    list.tree().expandItem(list.root().childAt(last - 1));
    first->setSysVarId(driver); // the row is back in front
    list.rebuild();
    EXPECT_TRUE(list.root().childAt(last - 1)->isExpanded());
    EXPECT_FALSE(list.root().childAt(last)->isExpanded());
    EXPECT_FALSE(list.hasSelection());
    EXPECT_EQ(list.linCombShared().current, nullptr);
}

} // namespace

namespace {

// An empty model (no scene, no variables, no markers, an empty scaling definition) gives every
// list its empty state, and no model at all gives no rows.
class EmptyModel : public listtest::ListFixture {};

TEST_F(EmptyModel, EveryListBuildsItsEmptyState) {
    ProbSpecModel empty;
    struct NoClient : MotifScalingGroupList::Client {
        void selectionChanged() override {}
    } client;
    MotifMarkerGroupList markers;
    MotifTransformGroupList transforms;
    MotifSysVarGroupList sysVars;
    MotifScalingGroupList scaling(&client);
    markers.create(shell, "markers", KwArgList());
    transforms.create(shell, "transforms", KwArgList());
    sysVars.create(shell, "sysVars", KwArgList());
    scaling.create(shell, "scaling", KwArgList());
    for (ProbSpecModel* m : {&empty, static_cast<ProbSpecModel*>(nullptr)}) {
        sysVars.setModel(m);
        sysVars.rebuild();
        EXPECT_EQ(sysVars.table().rowCount(), 0);
        EXPECT_EQ(sysVars.moveState(), 3);
        sysVars.move(1);
        scaling.setModel(m);
        scaling.rebuild();
        // The empty scaling definition still has its seven groups.
        EXPECT_EQ(scaling.root().childCount(), m ? 7 : 0);
        markers.setModel(m);
        markers.rebuild();
        transforms.setModel(m);
        transforms.rebuild();
        EXPECT_EQ(markers.table().rowCount(), 0);
        EXPECT_EQ(transforms.tree().rowCount(), 0);
        EXPECT_EQ(markers.selectedItem(), nullptr);
        EXPECT_EQ(transforms.selectedItem(), nullptr);
        markers.removeSelected();
    }
    EXPECT_TRUE(fake.log.empty());
}

} // namespace
