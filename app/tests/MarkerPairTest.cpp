// The pair of a marker placed in the 3D view: the pair dialog's OK adds the partner it built (a
// Real one for a Double marker, an Artificial one for an Artificial marker), and with no id left
// for that partner neither marker stays.
// The test support first: its test framework names clash with X macros.
#include "app/tests/AppTestSupport.h"

#include <memory>
#include <vector>

#include "app/MainWindowSeams.h"
#include "app/MotifMainWindow.h"
#include "editor/tests/EditorTestSupport.h"
#include "editor/MarkerMaking.h"
#include "editor/MarkerNumbering.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "toolkit/KtMessageList.h"
#include "view3d/MotifThreeDView.h"

namespace {

// The pair dialog as far as the window sees it: started on the placed marker, it builds the
// partner of its kind on the given body, paired both ways, as the dialog's OK leaves it.
class ScriptedPairPort : public MarkerPairPort {
public:
    explicit ScriptedPairPort(KagBody** partnerBody) : _partnerBody(partnerBody) {}
    ~ScriptedPairPort() override { delete _partner; }
    void setModel(ProbSpecModel*) override {}
    void start(Widget, TempMarker* marker, Answer, Answer, void*) override {
        _marker = marker;
        ++starts;
    }
    TempMarker* marker() const override { return _marker; }
    TempMarker* partnerMarker() override {
        if (!_marker)
            return nullptr;
        delete _partner;
        _partner = NewMarkerOfKind(_marker->typeCode() == kDoubleMarker ? kRealMarker
                                                                         : kArtificialMarker)
                       .release();
        _partner->setBody(*_partnerBody);
        SetMarkerPair(*_marker, _partner);
        SetMarkerPair(*_partner, _marker);
        TempMarker* given = _partner;
        _partner = nullptr; // the receiver owns it
        return given;
    }
    void hide() override {}
    int starts = 0;

private:
    KagBody** _partnerBody;
    TempMarker* _marker = nullptr;
    TempMarker* _partner = nullptr;
};

struct PairWindow {
    Widget shell = nullptr;
    std::unique_ptr<MotifMainWindow> window;
    ScriptedPairPort* port = nullptr;
    KagBody* partnerBody = nullptr;
    PairWindow() {
        shell = XtVaAppCreateShell("vandra", "Vandra", applicationShellWidgetClass,
                                   kwtest::display(), nullptr);
        auto scripted = std::make_unique<ScriptedPairPort>(&partnerBody);
        port = scripted.get();
        window = std::make_unique<MotifMainWindow>(kwtest::context(), shell,
                                                   std::make_unique<TabbedMainWindowEditor>(),
                                                   std::move(scripted),
                                                   std::make_unique<MotifCamerasPort>());
        window->buildWidgets(shell, "mainWindow");
        window->show();
        XtRealizeWidget(shell);
        kgwtest::pump(50);
    }
    ~PairWindow() {
        window.reset();
        XtDestroyWidget(shell);
        kgwtest::pump(20);
    }
};

std::vector<int> firstFieldIds(const ProbSpecModel& model) {
    std::vector<int> ids;
    ForEachMarker(model.markers(), [&ids](TempMarker* m) { ids.push_back(MarkerFirstFieldIdOf(*m)); });
    return ids;
}

class MarkerPairTest : public apptest::GuiTest {
protected:
    // Loads the sample; null when it did not load.
    ProbSpecModel* load(PairWindow& w) {
        const std::string psp = apptest::copySample(workspace.dir.path());
        apptest::DialogAnswerer answerer(w.shell);
        kwtest::ModalDeadline deadline(30000);
        return w.window->files().loadProbSpec(KtStr(psp.c_str())) == 1 ? w.window->model() : nullptr;
    }
    // Places a marker of the kind on the first body, the partner to go on the second, which
    // opens the pair dialog; false when that did not happen.
    bool place(PairWindow& w, int kind, int* countBefore) {
        ProbSpecModel* model = w.window->model();
        KagBody* body = model->sceneModel()->body(1);
        w.partnerBody = model->sceneModel()->body(2);
        if (!body || !w.partnerBody)
            return false;
        w.window->selectBody(body);
        for (KagBody* b : {body, w.partnerBody})
            if (!model->isBodyInProbDef(b))
                model->addBodyToProbDef(b);
        w.window->editor().markAllListsDirty();
        *countBefore = model->markerCount();
        apptest::DialogAnswerer answerer(w.shell);
        kwtest::ModalDeadline deadline(30000);
        MotifMainWindow::onMarkerCreateRequest(&w.window->threeDView(), w.window.get(),
                                               KtPoint(0.1f, 0.2f, 0.3f), kind, false);
        const bool placed = w.port->starts == 1 && w.port->marker() &&
                            model->markerCount() == *countBefore + 1;
        if (!placed)
            ADD_FAILURE() << "not placed: " << w.port->starts << " starts, " << model->markerCount()
                          << " markers of " << *countBefore;
        return placed;
    }
    void accept(PairWindow& w) {
        apptest::DialogAnswerer answerer(w.shell);
        kwtest::ModalDeadline deadline(30000);
        MotifMainWindow::onMarkerPairAccepted(w.window.get());
        kgwtest::pump(50);
    }
};

TEST_F(MarkerPairTest, OkAddsTheRealPartnerWithIdsOfItsOwn) {
    PairWindow w;
    ProbSpecModel* model = load(w);
    ASSERT_NE(model, nullptr);
    int before = 0;
    ASSERT_TRUE(place(w, kDoubleMarker, &before));
    TempMarker* first = w.port->marker();
    accept(w);
    ASSERT_EQ(model->markerCount(), before + 2);
    TempMarker* partner = MarkerPairOf(*first);
    ASSERT_NE(partner, nullptr);
    EXPECT_EQ(partner->typeCode(), kRealMarker);
    EXPECT_EQ(partner->body, w.partnerBody);
    EXPECT_NE(MarkerFirstFieldIdOf(*partner), MarkerFirstFieldIdOf(*first));
    EXPECT_TRUE(w.window->threeDView().markerDrawablesAttached(partner));
}

TEST_F(MarkerPairTest, WithoutAnIdForThePartnerNeitherMarkerStays) {
    PairWindow w;
    ProbSpecModel* model = load(w);
    ASSERT_NE(model, nullptr);
    // Fill the Artificial ids up to one: the placed Artificial marker takes the last one, its
    // Artificial partner finds none.
    KagBody* body = model->sceneModel()->body(1);
    ASSERT_NE(body, nullptr);
    ASSERT_GT(editortest::fillMarkerIdsButOne(*model, body, kArtificialMarker), 0);

    const std::vector<int> idsBefore = firstFieldIds(*model);
    int before = 0;
    ASSERT_TRUE(place(w, kArtificialMarker, &before));
    accept(w);
    EXPECT_EQ(model->markerCount(), before) << "neither marker of the pair stays";
    EXPECT_EQ(firstFieldIds(*model), idsBefore);
    EXPECT_EQ(w.window->threeDView().currentMarker(), nullptr);
}

} // namespace
