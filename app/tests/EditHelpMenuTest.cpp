// The Edit and Help menus: renumbering markers and system variables (the ids in the model and
// in the written problem definition, the lists and the 3D view refreshed afterwards), the
// cameras dialog, the version box and the release notes dialog.
#include "app/tests/FilesTestSupport.h"

#include <chrono>
#include <memory>
#include <set>

#include "app/ReleaseNotes.h"
#include "dialogs/CreateMarkerDialog.h"
#include "editor/MarkerNumbering.h"
#include "editor/ProbSpecFileSet.h"
#include "editor/ProbSpecModel.h"
#include "editor/MarkerMaking.h"
#include "editor/TempMarker.h"
#include "model/KaGraphicMapping.h"
#include "probdata/KhPDDRecords.h"

namespace {

using filestest::BoxAnswerer;

// The plain editor that notes which of its refresh operations ran, in order.
class SpyEditor : public PlainMainWindowEditor {
public:
    explicit SpyEditor(std::vector<std::string>* calls) : _calls(calls) {}
    void markAllListsDirty() override { _calls->push_back("markAllListsDirty"); }
    void closeSysVarIdDialogs() override { _calls->push_back("closeSysVarIdDialogs"); }

private:
    std::vector<std::string>* _calls;
};

struct SpiedWindow {
    Widget shell = nullptr;
    std::unique_ptr<MotifMainWindow> window;
    std::vector<std::string> calls;
    SpiedWindow() {
        shell = XtVaAppCreateShell("vandra", "Vandra", applicationShellWidgetClass, kwtest::display(), nullptr);
        window = std::make_unique<MotifMainWindow>(kwtest::context(), shell, std::make_unique<SpyEditor>(&calls),
                                                   std::make_unique<NoMarkerPairPort>(),
                                                   std::make_unique<MotifCamerasPort>());
        window->buildWidgets(shell, "mainWindow");
        window->show();
        XtRealizeWidget(shell);
        kgwtest::pump(50);
    }
    ~SpiedWindow() {
        window.reset();
        XtDestroyWidget(shell);
        kgwtest::pump(20);
    }
};

class EditHelpMenuTest : public apptest::GuiTest {
protected:
    void load(SpiedWindow& w) {
        const std::string psp = apptest::copySample(workspace.dir.path());
        BoxAnswerer answerer(w.shell);
        kwtest::ModalDeadline deadline(30000);
        ASSERT_EQ(w.window->files().loadProbSpec(KtStr(psp.c_str())), 1) << answerer.all();
        KtDefaultMessageList.clear();
        w.calls.clear();
    }
};

std::vector<TempMarker*> markersOf(const ProbSpecModel& model) {
    std::vector<TempMarker*> out;
    ForEachMarker(model.markers(), [&out](TempMarker* m) { out.push_back(m); });
    return out;
}

TEST_F(EditHelpMenuTest, RenumberMarkersNumbersInListOrderAndRefreshesListsAndView) {
    SpiedWindow w;
    load(w);
    ProbSpecModel* model = w.window->model();
    std::vector<TempMarker*> markers = markersOf(*model);
    ASSERT_GT(markers.size(), 3u);
    // Scattered ids, carried into the model's id-keyed data as the model does it.
    model->prepareMarkerRenumbering();
    for (size_t i = 0; i < markers.size(); ++i) {
        markers[i]->setScaleId(int(900 - 7 * i));
        if (markers[i]->isFixed())
            SetMarkerFirstFieldId(*markers[i], int(600 - 5 * i));
    }
    model->applyMarkerRenumbering();
    const KaGraphicMapping* viewMapping = w.window->threeDView().mappingCopy();

    w.window->renumberMarkers();

    int fixed = 0;
    for (size_t i = 0; i < markers.size(); ++i) {
        EXPECT_EQ(markers[i]->scaleId(), int(i) + 1) << i;
        if (markers[i]->isFixed()) {
            EXPECT_EQ(MarkerFirstFieldIdOf(*markers[i]), ++fixed) << i;
        }
    }
    EXPECT_EQ(w.calls, std::vector<std::string>({"markAllListsDirty"}));
    EXPECT_NE(w.window->threeDView().mappingCopy(), viewMapping) << "the view took the mapping again";
    // The sample's fix marker, kept from its problem definition, follows the fixed markers.
    const KtDArray<KhPDDFixMarker*>& kept = model->keptFixMarkers();
    ASSERT_EQ(kept.count(), 1);
    EXPECT_EQ(kept[0]->id, fixed + 1);
    const KtMessageMark mark = KtDefaultMessageList.mark();
    MainWindowFileCommands::checkFirstFieldIdsContiguous(model->markers(), &kept);
    EXPECT_FALSE(KtDefaultMessageList.errorSince(mark)) << "the First Field IDs run without a gap";

    // The problem definition written from the model carries the new First Field IDs.
    std::unique_ptr<ProbSpecFileSet> set(model->toFileSet());
    const std::string pdf = workspace.path("renumbered.pdf");
    ASSERT_TRUE(set->probDef.writeFile(pdf.c_str()));
    KhProbDefData back;
    back.readFile(pdf.c_str(), false);
    EXPECT_FALSE(KtDefaultMessageList.hasMessages());
    EXPECT_TRUE(back.markerIdsStartAtOne());
    std::multiset<int> written, renumbered;
    for (int i = 0; i < back.realMarkers.count(); ++i)
        written.insert(back.realMarkers[i]->id);
    for (TempMarker* m : markers)
        if (m->typeCode() == 0)
            renumbered.insert(MarkerFirstFieldIdOf(*m));
    EXPECT_EQ(written, renumbered);
}

// Renumbering a hundred thousand markers is one pass over them, not one per marker: it ends
// well within a generous bound, and the ids are what the rule gives: Scale IDs 1 ... 999 in
// list order over every kind, First Field IDs 1 ... 999 over the fixed markers, -1 past the
// ceiling, a Temp marker's First Field ID untouched.
TEST_F(EditHelpMenuTest, RenumberMarkersOfAHundredThousandMarkersEndsInOnePass) {
    SpiedWindow w;
    load(w);
    ProbSpecModel* model = w.window->model();
    auto& list = const_cast<KtList<TempMarker*>&>(model->markers()); // the model owns them
    for (int i = 0; i < 100000; ++i) {
        TempMarker* m = NewMarkerOfKind(i % 4).release();
        m->setScaleId(100000 - i);
        SetMarkerFirstFieldId(*m, i % 7);
        list.append(m);
    }
    const std::vector<TempMarker*> markers = markersOf(*model);
    const auto start = std::chrono::steady_clock::now();
    w.window->renumberMarkers();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 30.0) << "the renumbering walks the list for every marker";

    int position = 0, fixed = 0, wrong = 0;
    for (TempMarker* m : markers) {
        const int scaleId = ++position <= 999 ? position : -1;
        const int firstFieldId = !m->isFixed() ? 0 : ++fixed <= 999 ? fixed : -1;
        if (m->scaleId() != scaleId || MarkerFirstFieldIdOf(*m) != firstFieldId) {
            if (++wrong <= 5)
                ADD_FAILURE() << "marker " << position << ": Scale ID " << m->scaleId() << " (not "
                              << scaleId << "), First Field ID " << MarkerFirstFieldIdOf(*m)
                              << " (not " << firstFieldId << ")";
        }
    }
    EXPECT_EQ(wrong, 0);
}

// The rule itself, on lists whose ids were not cleared first: each marker in list order takes
// the smallest id no marker holds, its own old id counted as held until it has its new one;
// ids of 0 and below and above 999 hold nothing.
struct AssignCase {
    const char* name;
    std::vector<std::vector<int>> before; // type code, Scale ID, First Field ID
    std::vector<std::vector<int>> after;
};
void PrintTo(const AssignCase& c, std::ostream* os) {
    *os << c.name;
}

class AssignMarkerIds : public EditHelpMenuTest, public ::testing::WithParamInterface<AssignCase> {};

TEST_P(AssignMarkerIds, EachMarkerTakesTheSmallestIdNoMarkerHolds) {
    SpiedWindow w;
    KtList<TempMarker*> list;
    std::vector<std::unique_ptr<TempMarker>> owned;
    for (const std::vector<int>& m : GetParam().before) {
        owned.emplace_back(NewMarkerOfKind(m[0]).release());
        owned.back()->setScaleId(m[1]);
        SetMarkerFirstFieldId(*owned.back(), m[2]);
        list.append(owned.back().get());
    }
    w.window->assignMarkerIds(list);
    std::vector<std::vector<int>> after;
    for (const auto& m : owned)
        after.push_back({m->typeCode(), m->scaleId(), MarkerFirstFieldIdOf(*m)});
    EXPECT_EQ(after, GetParam().after);
}

const AssignCase assignCases[] = {
    {"ClearedIdsRunInListOrder",
     {{0, 0, 0}, {3, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 0}},
     {{0, 1, 1}, {3, 2, 0}, {1, 3, 2}, {2, 4, 3}, {0, 5, 4}}},
    {"AnOwnIdIsHeldUntilTheNewOneIsTaken",
     {{3, 3, 0}, {3, 0, 0}, {3, 1, 0}},
     {{3, 2, 0}, {3, 3, 0}, {3, 4, 0}}},
    {"AnIdHeldTwiceStaysTakenWhileOneHolderKeepsIt",
     {{0, 2, 2}, {1, 0, 0}, {2, 2, 2}},
     {{0, 1, 1}, {1, 3, 3}, {2, 4, 4}}},
    {"IdsBelowOneAndAboveTheCeilingHoldNothing",
     {{3, -5, 0}, {0, 1000, -2}, {1, 0, 1000}},
     {{3, 1, 0}, {0, 2, 1}, {1, 3, 2}}},
};
INSTANTIATE_TEST_SUITE_P(Lists, AssignMarkerIds, ::testing::ValuesIn(assignCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditHelpMenuTest, RenumberSysVarsClosesTheGapsAfterClosingTheDialogsThatHoldIds) {
    SpiedWindow w;
    load(w);
    ProbSpecModel* model = w.window->model();
    const int before = model->sysVars.count();
    ASSERT_GT(before, 3);
    model->sysVars.remove(2);
    ASSERT_FALSE(model->isSysVarValid(2));
    const KaGraphicMapping* viewMapping = w.window->threeDView().mappingCopy();

    w.window->renumberSysVars();

    EXPECT_EQ(model->sysVars.count(), before - 1);
    for (int id = 1; id < before; ++id)
        EXPECT_TRUE(model->isSysVarValid(id)) << id;
    EXPECT_EQ(model->sysVars.highestId(), before - 1);
    EXPECT_EQ(model->mapping()->numSysVars, before - 1);
    EXPECT_EQ(w.calls, std::vector<std::string>({"closeSysVarIdDialogs", "markAllListsDirty"}));
    EXPECT_NE(w.window->threeDView().mappingCopy(), viewMapping);
}

TEST_F(EditHelpMenuTest, CamerasShowsTheDialogWithTheModelsNumber) {
    SpiedWindow w;
    load(w);
    w.window->model()->numCameras = 7;
    w.window->editCameras();
    kgwtest::pump(50);
    EXPECT_EQ(w.window->camerasDialog().numberOfCameras(), 7);
    Widget dialog = XtNameToWidget(w.window->topForm(), "*camerasDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(XtIsManaged(dialog));
}

TEST_F(EditHelpMenuTest, VersionAndChanges) {
    SpiedWindow w;
    {
        BoxAnswerer answerer(w.shell);
        kwtest::ModalDeadline deadline(10000);
        XtCallCallbacks(XtNameToWidget(w.window->menuBar(), "*helpMenu_pulldown.onVersionBtn"),
                        XmNactivateCallback, nullptr);
        EXPECT_TRUE(answerer.sawText(std::string("vandra ") + VANDRA_RELEASE)) << answerer.all();
    }
    // The release notes: one modeless dialog, the same each time, scrolled to its start.
    Widget first = nullptr;
    for (int i = 0; i < 2; ++i) {
        XtCallCallbacks(XtNameToWidget(w.window->menuBar(), "*helpMenu_pulldown.onChangesBtn"),
                        XmNactivateCallback, nullptr);
        kgwtest::pump(50);
        Widget dialog = XtNameToWidget(w.window->topForm(), "*changesDialog");
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(XtIsManaged(dialog));
        if (i == 0)
            first = dialog;
        EXPECT_EQ(dialog, first);
        const std::string text = BoxAnswerer::textsOf(dialog);
        EXPECT_EQ(text.rfind(std::string("Release ") + VANDRA_RELEASE, 0), 0u) << text;
        EXPECT_NE(BoxAnswerer::button(dialog, "Close"), nullptr);
    }
    EXPECT_EQ(std::string(VandraReleaseNotes()).find(std::string("Release ") + VANDRA_RELEASE), 0u);
}

} // namespace
