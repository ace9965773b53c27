// Points placed in the program's 3D view on the loaded sample: repositioning the current
// marker, a body outside the problem definition added on Yes, the marker-pair dialog's OK
// making the partner of a Double or Artificial marker in the model, the lists and the scene,
// and real Control+clicks on a body making the marker of each kind in each placement mode;
// with no id of the kind left, the message "XYZ Create..." shows and no marker.
#include "app/tests/AppTestSupport.h"

#include <Xm/Text.h>

#include "app/MainWindowSeams.h"
#include "dialogs/MotifTextInfoWidget.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "view3d/testsupport/ThreeDViewHarness.h"

namespace {

using apptest::MainWindowShell;

class PlacedMarkerTest : public apptest::GuiTest {
protected:
    void SetUp() override {
        apptest::GuiTest::SetUp();
        if (IsSkipped())
            return;
        main = std::make_unique<MainWindowShell>();
        answerer = std::make_unique<apptest::DialogAnswerer>(main->shell);
        const std::string psp = apptest::copySample(workspace.dir.path());
        ASSERT_EQ(main->window->files().loadProbSpec(KtStr(psp.c_str())), 1);
        model = main->window->model();
        view = &main->window->threeDView();
        view->show();
        kgwtest::pump(100);
        KagModel* scene = model->sceneModel();
        for (int i = 1; i < scene->bodies.count() && !body; ++i)
            if (KagBody* b = scene->body(i))
                if (b->parent() && b->parent()->id() != 0 && model->isBodyInProbDef(b))
                    body = b;
        ASSERT_TRUE(body);
    }
    void TearDown() override {
        answerer.reset();
        main.reset();
        apptest::GuiTest::TearDown();
    }
    void place(const KtPoint& p, int type) {
        MotifMainWindow::onMarkerCreateRequest(view, main->window.get(), p, type, false);
    }
    static bool samePoint(const KtPoint& a, const KtPoint& b) {
        return (a - b).length() < 1e-3f;
    }

    kwtest::ModalDeadline deadline{60000};
    std::unique_ptr<MainWindowShell> main;
    std::unique_ptr<apptest::DialogAnswerer> answerer;
    ProbSpecModel* model = nullptr;
    MotifThreeDView* view = nullptr;
    KagBody* body = nullptr;
};

// With "Repos Marker" on, a placed point moves the current marker there and makes nothing.
TEST_F(PlacedMarkerTest, RepositioningMovesTheCurrentMarker) {
    main->window->selectBody(body);
    place(KtPoint(0.1f, 0.2f, 0.3f), 0);
    TempMarker* marker = view->currentMarker();
    ASSERT_TRUE(marker);
    const int count = model->markerCount();
    view->iconBar().setRepositionOn(true);
    const KtPoint target(0.4f, -0.2f, 0.1f);
    place(target, 0);
    EXPECT_EQ(model->markerCount(), count);
    EXPECT_EQ(view->currentMarker(), marker);
    EXPECT_TRUE(samePoint(marker->worldPosition(), target));
    EXPECT_EQ(marker->body, body);
    view->iconBar().setRepositionOn(false);
}

// A body taken out of the problem definition is put back (with its ancestors) on Yes, and
// the marker made on it.
TEST_F(PlacedMarkerTest, ABodyOutsideTheProblemDefinitionIsAddedOnYes) {
    model->removeBodyFromProbDef(body);
    ASSERT_FALSE(model->isBodyInProbDef(body));
    main->window->selectBody(body);
    const int count = model->markerCount();
    const size_t answered = answerer->answered().size();
    place(KtPoint(0.1f, 0.1f, 0.1f), 0);
    EXPECT_GT(answerer->answered().size(), answered) << "no question was asked";
    EXPECT_TRUE(model->isBodyInProbDef(body));
    EXPECT_TRUE(model->isBodyInProbDef(body->parent()));
    ASSERT_EQ(model->markerCount(), count + 1);
    TempMarker* marker = view->currentMarker();
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->typeCode(), 0);
    EXPECT_EQ(marker->body, body);
    EXPECT_EQ(model->findMarkerById(marker->scaleId()), marker);
    EXPECT_TRUE(view->markerDrawablesAttached(marker));
}

struct PairCase {
    const char* name;
    int type;        // of the placed marker
    int partnerType; // of the partner the dialog makes
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

class PairTest : public PlacedMarkerTest, public ::testing::WithParamInterface<PairCase> {};

// OK in the pair dialog (pressed from the time-out) adds the partner at the first marker's
// place, with its own ids, in the model and the scene; the first stays current.
TEST_P(PairTest, OkMakesThePartner) {
    main->window->selectBody(body);
    const int count = model->markerCount();
    const KtPoint at(0.2f, 0.3f, 0.1f);
    place(at, GetParam().type);
    TempMarker* first = view->currentMarker();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->typeCode(), GetParam().type);
    ASSERT_TRUE(kgwtest::runUntil([&] { return model->markerCount() == count + 2; }))
        << "the pair dialog's OK made no partner";
    TempMarker* partner = MarkerPairOf(*first);
    ASSERT_TRUE(partner);
    EXPECT_EQ(partner->typeCode(), GetParam().partnerType);
    EXPECT_NE(partner->scaleId(), first->scaleId());
    EXPECT_EQ(model->findMarkerById(partner->scaleId()), partner);
    EXPECT_EQ(model->findMarkerById(first->scaleId()), first);
    EXPECT_TRUE(samePoint(partner->worldPosition(), first->worldPosition()));
    EXPECT_TRUE(view->markerDrawablesAttached(partner));
    EXPECT_EQ(view->currentMarker(), first);
    if (GetParam().type == 2) {
        EXPECT_EQ(MarkerPairOf(*partner), first);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PairTest,
                         ::testing::Values(PairCase{"DoubleGetsARealPartner", 1, 0},
                                           PairCase{"ArtificialGetsAnArtificialPartner", 2, 2}),
                         [](const ::testing::TestParamInfo<PairCase>& info) {
                             return std::string(info.param.name);
                         });

struct GestureCase {
    const char* name;
    int type;
    int mode;        // placement mode
    int partnerType; // of the partner the pair dialog makes, -1 for none
};

void PrintTo(const GestureCase& c, std::ostream* os) { *os << c.name; }

class SceneGestureTest : public PlacedMarkerTest,
                         public ::testing::WithParamInterface<GestureCase> {};

// The user's Control+click (or two from turned views) on the selected body makes a marker of
// the view's kind on that body at the clicked surface point, current and in the model and the
// scene; the pair dialog (answered OK from the time-out) adds the partner of a Double or an
// Artificial marker; a Temp marker weighs 10 and refers to its body.
TEST_P(SceneGestureTest, AControlClickOnTheBodyMakesTheMarkerThere) {
    const GestureCase& c = GetParam();
    main->window->selectBody(body);
    view->setMarkerCreationType(c.type);
    view->setMarkerPlacementMode(c.mode);
    const int count = model->markerCount();
    const size_t answered = answerer->answered().size();
    view3dtest::SurfaceAim aim;
    ASSERT_TRUE(view3dtest::aimAtBodySurface(*view, body, aim));
    view3dtest::placeByGesture(*view, aim, c.mode);

    TempMarker* marker = view->currentMarker();
    ASSERT_TRUE(marker) << "the gesture made no marker";
    EXPECT_EQ(marker->typeCode(), c.type);
    EXPECT_EQ(marker->body, body);
    EXPECT_LT((marker->worldPosition() - aim.surface).length(), 0.1f * aim.radius)
        << "made at (" << marker->worldPosition().x << ", " << marker->worldPosition().y << ", "
        << marker->worldPosition().z << "), aimed at (" << aim.surface.x << ", "
        << aim.surface.y << ", " << aim.surface.z << ")";
    EXPECT_EQ(model->findMarkerById(marker->scaleId()), marker);
    EXPECT_TRUE(view->markerDrawablesAttached(marker));
    if (c.type == 3) {
        EXPECT_FLOAT_EQ(marker->weight, 10.0f);
        EXPECT_EQ(marker->referenceBody, body);
    }
    if (c.partnerType < 0) {
        kgwtest::pump(100);
        EXPECT_EQ(model->markerCount(), count + 1);
        EXPECT_EQ(answerer->answered().size(), answered) << "a dialog came up";
        return;
    }
    ASSERT_TRUE(kgwtest::runUntil([&] { return model->markerCount() == count + 2; }))
        << "the pair dialog's OK made no partner";
    TempMarker* partner = MarkerPairOf(*marker);
    ASSERT_TRUE(partner);
    EXPECT_EQ(partner->typeCode(), c.partnerType);
    EXPECT_EQ(model->findMarkerById(partner->scaleId()), partner);
    EXPECT_TRUE(samePoint(partner->worldPosition(), marker->worldPosition()));
    EXPECT_TRUE(view->markerDrawablesAttached(partner));
    EXPECT_EQ(view->currentMarker(), marker);
    if (c.type == 2) {
        EXPECT_EQ(MarkerPairOf(*partner), marker);
    }
}

const GestureCase gestureCases[] = {
    {"RealOnTheSurface", 0, 1, -1},        {"DoubleOnTheSurface", 1, 1, 0},
    {"ArtificialOnTheSurface", 2, 1, 2},   {"TempOnTheSurface", 3, 1, -1},
    {"RealByLineAndPoint", 0, 0, -1},      {"DoubleByLineAndPoint", 1, 0, 0},
    {"ArtificialByLineAndPoint", 2, 0, 2}, {"TempByLineAndPoint", 3, 0, -1},
};
INSTANTIATE_TEST_SUITE_P(KindsAndModes, SceneGestureTest, ::testing::ValuesIn(gestureCases),
                         [](const ::testing::TestParamInfo<GestureCase>& info) {
                             return std::string(info.param.name);
                         });

// While it lives: the text of every message dialog and question that shows below the root,
// each taken down once read, which ends the modal loop it runs in (a question so taken down
// is not answered Yes).
class ShownDialogs {
public:
    explicit ShownDialogs(Widget root) : _state(std::make_shared<State>()) {
        _state->root = root;
        poll(_state);
    }
    ~ShownDialogs() { _state->active = false; }
    const std::vector<std::string>& texts() const { return _state->texts; }

private:
    struct State {
        bool active = true;
        Widget root = nullptr;
        std::vector<std::string> texts;
    };
    // The text on one line, wrapped lines joined by blanks.
    static std::string oneLine(std::string text) {
        for (char& c : text)
            if (c == '\n')
                c = ' ';
        return text;
    }
    static void poll(std::shared_ptr<State> state) {
        kwtest::after(20, [state] {
            if (!state->active)
                return;
            if (Widget box = apptest::shownBelow(state->root, "exceptionDialog")) {
                Widget text = kwtest::find(box, "text");
                char* chars = text ? XmTextGetString(text) : nullptr;
                state->texts.push_back(oneLine(chars ? chars : ""));
                XtFree(chars);
                XtUnmanageChild(box);
            } else if (Widget question = apptest::shownBelow(state->root, "questionMessageBox")) {
                state->texts.push_back("question: " + oneLine(kwtest::messageBoxText(question)));
                XtUnmanageChild(question);
            }
            poll(state);
        });
    }
    std::shared_ptr<State> _state;
};

struct ExhaustedCase {
    const char* name;
    int type;
    bool inProbDef; // whether the clicked body is in the problem definition
    const char* message;
};

void PrintTo(const ExhaustedCase& c, std::ostream* os) { *os << c.name; }

const char* const firstFieldIdsUsedUp =
    "Cannot create a new marker because a marker's First Field ID cannot be greater than 999.";
const char* const scaleIdsUsedUp =
    "Cannot create a new marker because a marker's Scale ID cannot be greater than 999.";

class ExhaustedIdsTest : public PlacedMarkerTest,
                         public ::testing::WithParamInterface<ExhaustedCase> {
protected:
    // Real markers on the body until no real marker is left an id: no First Field ID is free
    // for any fixed kind, and the Temp markers have been moved up to the Scale ID ceiling.
    void useUpIds() {
        for (int added = 0;; ++added) {
            ASSERT_LT(added, 1000);
            auto* filler = new RealMarker;
            filler->setBody(body);
            filler->setLocalPosition(KtPoint(0, 0, 0));
            if (!model->numberNewMarker(filler)) {
                delete filler;
                KtDefaultMessageList.clear();
                break;
            }
            model->addMarker(filler);
        }
        dynamic_cast<TabbedMainWindowEditor&>(main->window->editor()).widget().markAllListsDirty();
    }
};

// With every id of the kind in use a Control+click makes nothing: it shows the message that
// "XYZ Create..." shows, asks nothing (a body outside the problem definition stays out), opens
// no pair dialog and leaves the current marker as it was.
TEST_P(ExhaustedIdsTest, AControlClickShowsTheMessageAndMakesNothing) {
    const ExhaustedCase& c = GetParam();
    answerer.reset(); // every dialog is looked at here
    useUpIds();
    if (!c.inProbDef)
        model->removeBodyFromProbDef(body);
    main->window->selectBody(body);
    view->setMarkerCreationType(c.type);
    const int count = model->markerCount();
    TempMarker* current = view->currentMarker();
    ShownDialogs dialogs(main->shell);
    place(KtPoint(0.1f, 0.2f, 0.3f), c.type);
    ASSERT_TRUE(kgwtest::runUntil([&] { return !dialogs.texts().empty(); }))
        << "no message was shown; " << model->markerCount() - count << " marker(s) made";
    // A while for a second message, which must not come.
    kgwtest::pump(100);
    ASSERT_EQ(dialogs.texts().size(), 1u) << dialogs.texts().back();
    EXPECT_NE(dialogs.texts()[0].find(c.message), std::string::npos) << dialogs.texts()[0];
    EXPECT_EQ(model->markerCount(), count);
    EXPECT_EQ(view->currentMarker(), current);
    EXPECT_EQ(model->isBodyInProbDef(body), c.inProbDef);
    if (!c.inProbDef)
        return; // "XYZ Create..." is offered on problem-definition bodies only
    view->xyzCreateMarker();
    ASSERT_TRUE(kgwtest::runUntil([&] { return dialogs.texts().size() > 1; }))
        << "XYZ Create showed no message";
    EXPECT_EQ(dialogs.texts()[1], dialogs.texts()[0]);
    EXPECT_EQ(model->markerCount(), count);
}

const ExhaustedCase exhaustedCases[] = {
    {"Real", 0, true, firstFieldIdsUsedUp},
    {"Double", 1, true, firstFieldIdsUsedUp},
    {"Artificial", 2, true, firstFieldIdsUsedUp},
    {"Temp", 3, true, scaleIdsUsedUp},
    {"RealOnABodyOutsideTheProblemDefinition", 0, false, firstFieldIdsUsedUp},
};
INSTANTIATE_TEST_SUITE_P(Kinds, ExhaustedIdsTest, ::testing::ValuesIn(exhaustedCases),
                         [](const ::testing::TestParamInfo<ExhaustedCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
