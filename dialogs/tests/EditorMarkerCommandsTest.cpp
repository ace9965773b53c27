// The marker rows' commands of the editor widget over a small marker set: "XYZ Create..." with
// OK, Cancel, the window's close and kind changes, copies by kind and coordinates, the
// question that adds a body before a copy or bind, editing with the marker kept in the model,
// removal by kind and of a list, bind and unbind. Every marker taken out is freed once and
// every preview freed (the sanitizer build checks both).
#include "DialogTestSupport.h"

#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "dialogs/EditorMarkerCommands.h"
#include "dialogs/tests/EditorTestSupport.h"
#include "editor/AppOptions.h"
#include "editor/MarkerTexts.h"
#include "editor/motif/MotifBodyItems.h"

#include "MarkerDialogTestSupport.h"

namespace {

using markertest::near;
// Runs the editor's marker commands on a small model and checks each result in three places: the
// model's marker list, the calls recorded by the scene callback, and the state of the dialog. A
// test adds its markers first, then calls attach() to hand the model to the editor, and only then
// runs a command through a row made by the fixture. Commands may open message boxes that block
// until answered, so they go through run() or press(), which answer the boxes and return their
// texts. ids() reduces the whole marker list to one value, so a test can compare the numbering
// before and after a command.
typedef std::vector<std::vector<int>> Ids;
typedef std::vector<std::string> Calls;

// (type code, Scale ID, First Field ID) of every marker of the model, in list order.
Ids ids(const ProbSpecModel& model) {
    Ids out;
    // A Temp marker has a Scale ID but no First Field ID and gives 0 as the third number. Markers
    // numbered after it therefore have two ids that differ, as in {3, 2, 0} followed by {2, 3, 2}.
    for (TempMarker* t : editortest::listed(model.markers()))
        out.push_back({t->typeCode(), t->scaleId(), MarkerFirstFieldIdOf(*t)});
    return out;
}

// Compares addresses only and reads nothing through the given pointer, so it can also be asked
// about a marker the model does not hold.
bool inModel(const ProbSpecModel& model, const TempMarker* marker) {
    for (TempMarker* t : editortest::listed(model.markers()))
        if (t == marker)
            return true;
    return false;
}

// Once the question box shows, keeps its text and presses "OK" or "Cancel".
void answerQuestion(bool ok, std::string* text) {
    // Must be called before the command, since the question opens while the command runs. The text
    // is written through the pointer when the box shows, so the string has to live until then.
    kwtest::whenShown("questionMessageBox", [ok, text](Widget box) {
        *text = kwtest::messageBoxText(box);
        // Calls the button's activate callbacks directly, with null call data, so no pointer event
        // or window focus is needed.
        XtCallCallbacks(
            XmMessageBoxGetChild(box, ok ? XmDIALOG_OK_BUTTON : XmDIALOG_CANCEL_BUTTON),
            XmNactivateCallback, nullptr);
    });
}

class MarkerCommands : public ::testing::Test {
protected:
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        KtDefaultMessageList.clear();
        harness.reset(new editorharness::EditorHarness(800, 500));
        // The editor reports to the recorder through this pointer, so the tests can see what the
        // 3D scene would have been told.
        harness->editor().callback = &scene;
    }
    void TearDown() override {
        // The rows go first, while the editor they were used with still exists.
        groupRows.clear();
        markerRows.clear();
        harness.reset();
        if (kwtest::testApp())
            kwtest::waitIdle();
        KtDefaultMessageList.clear();
        // The options object outlives the test, so the setting is put back for the tests that
        // follow.
        AppOptions::instance().artificialWeightsPaired = true;
    }
    // Attaches the model once its markers are in.
    void attach() { harness->attach(&m.model); }
    MotifTextInfoWidget& editor() { return harness->editor(); }
    // New markers and copies share one dialog, while editing has a second one of the same class; a
    // test has to look at the right one.
    MotifCreateMarkerDialog& create() { return editor().createMarkerDialog(); }
    MotifCreateMarkerDialog& edit() { return editor().editMarkerDialog(); }
    // A marker-group row of a body and a marker row, as the lists make them.
    MotifMarkerGroupItem* groupRow(KagBody* body) {
        // The fixture owns the rows through pointers, so a row keeps its address when the vector
        // grows and stays valid until TearDown.
        groupRows.emplace_back(new MotifMarkerGroupItem(body, &groupShared));
        return groupRows.back().get();
    }
    MotifMarkerItem* row(TempMarker* marker) {
        markerRows.emplace_back(new MotifMarkerItem(marker, &markerShared));
        return markerRows.back().get();
    }
    // Runs the command under a deadline and answers the error and message boxes; their texts.
    template <class Command> std::string run(Command command) {
        // The deadline and the answerer are in place before the command because a modal box runs
        // its own event loop inside it. The wait afterwards lets boxes and dialogs that open late
        // appear before the texts are collected. An empty result means that no box was shown.
        kwtest::ModalDeadline deadline;
        dialogtest::BoxAnswerer boxes;
        command();
        kwtest::waitIdle();
        return boxes.joined();
    }
    std::string press(Widget button) {
        return run([button] { dialogtest::press(button); });
    }
    void typePosition(MotifCreateMarkerDialog& dialog, const char* x, const char* y,
                      const char* z) {
        dialogtest::setFieldText(dialog.coordinateField(0), x);
        dialogtest::setFieldText(dialog.coordinateField(1), y);
        dialogtest::setFieldText(dialog.coordinateField(2), z);
    }

    // Members are destroyed in reverse order, so the model and the recorder, declared before the
    // harness, outlive the editor that points to them.
    markertest::MarkerModel m;
    editortestsupport::RecordingCallback scene;
    std::unique_ptr<editorharness::EditorHarness> harness;
    // Each row keeps a pointer to one of these shared objects, so they are declared before the
    // vectors that own the rows.
    MotifMarkerGroupItemShared groupShared;
    MotifMarkerItemShared markerShared;
    std::vector<std::unique_ptr<MotifMarkerGroupItem>> groupRows;
    std::vector<std::unique_ptr<MotifMarkerItem>> markerRows;
};

// ---- Create ----

TEST_F(MarkerCommands, createPreviewsTheMarkerAndOkAddsACopyAtTheEnteredPosition) {
    // This marker takes Scale ID 1 and First Field ID 1, so the one created below has to come out
    // as {0, 2, 2}.
    m.add(0, m.body(2));
    attach();
    editor().xyzCreate(groupRow(m.body(2)));
    kwtest::waitIdle();
    ASSERT_TRUE(create().isShown());
    EXPECT_EQ(create().title(), KtStr("Create Marker (ThighPD)"));
    // The scene's current marker is the only handle to the preview at this point, as the model
    // does not list it.
    TempMarker* preview = scene.current;
    ASSERT_NE(preview, nullptr);
    EXPECT_FALSE(inModel(m.model, preview)) << "the preview is not the model's";
    EXPECT_EQ(m.model.markerCount(), 1);
    EXPECT_EQ(scene.calls, (Calls{"markerChanged", "setCurrentMarker"}));
    EXPECT_EQ(preview->body, m.body(2));

    typePosition(create(), "4", "0", "0");
    // Forgets the calls made on opening, so that the check at the end sees only those caused by
    // OK.
    scene.calls.clear();
    EXPECT_EQ(press(create().okButton()), "");
    EXPECT_FALSE(create().isShown());
    ASSERT_EQ(m.model.markerCount(), 2);
    TempMarker* added = scene.current;
    ASSERT_TRUE(inModel(m.model, added)) << "the current marker is the added copy";
    EXPECT_EQ(added->body, m.body(2));
    EXPECT_TRUE(near(added->localPosition, KtPoint(4, 0, 0)));
    EXPECT_EQ(ids(m.model), (Ids{{0, 1, 1}, {0, 2, 2}}));
    // The preview leaves the scene before the added copy enters it and becomes current, so the two
    // are never shown together.
    EXPECT_EQ(scene.calls, (Calls{"markerRemoved", "markerChanged", "setCurrentMarker"}));
}

TEST_F(MarkerCommands, createOnTheRootsMarkerGroupIsRefused) {
    attach();
    // Body 0 is the root, and a marker on it would be a global one. The refusal comes before any
    // preview is made, so the scene hears nothing.
    EXPECT_EQ(run([&] { editor().xyzCreate(groupRow(m.body(0))); }),
              "You cannot create a global marker.");
    EXPECT_FALSE(create().isShown());
    EXPECT_EQ(m.model.markerCount(), 0);
    EXPECT_TRUE(scene.calls.empty());
}

TEST_F(MarkerCommands, exhaustedIdsShowTheMessageAndOpenNoDialog) {
    // Each Real marker uses up one First Field ID, so 999 of them take 1 to 999 and the next would
    // need 1000.
    for (int i = 0; i < 999; ++i)
        m.add(0, m.body(2));
    attach();
    EXPECT_EQ(run([&] { editor().xyzCreate(groupRow(m.body(2))); }),
              "Cannot create a new marker because a marker's First Field ID cannot be greater "
              "than 999.");
    EXPECT_FALSE(create().isShown());
    EXPECT_EQ(m.model.markerCount(), 999);
    EXPECT_EQ(scene.current, nullptr);
}

TEST_F(MarkerCommands, anArtificialPairWithoutAnIdForThePartnerIsNotMade) {
    // One First Field ID is left: the marker would take it, its partner none.
    for (int i = 0; i < 998; ++i)
        m.add(0, m.body(2));
    attach();
    // The recorder supplies the kind a new marker starts with; 2 is Artificial, which OK adds as a
    // pair.
    scene.markerType = 2;
    editor().xyzCreate(groupRow(m.body(2)));
    kwtest::waitIdle();
    // The dialog does open, because the preview can still have id 999. The shortage shows only at
    // OK, when the partner would need 1000.
    ASSERT_TRUE(create().isShown());
    EXPECT_EQ(press(create().okButton()),
              "Cannot create a new marker because a marker's First Field ID cannot be greater "
              "than 999.");
    // The count is back at 998, so a marker already added when its partner fails has to be taken
    // out again.
    EXPECT_EQ(m.model.markerCount(), 998) << "neither marker of the pair stays";
    EXPECT_FALSE(create().isShown());
    // marker() needs somewhere to put the weight; only the returned pointer matters here.
    KtNullable<float> weight;
    EXPECT_EQ(create().marker(weight), nullptr) << "the preview is freed";
    EXPECT_EQ(scene.current, nullptr);
}

struct CloseCase {
    const char* name;
    bool windowClose; // the window manager's close instead of "Cancel"
};

class CreateClosed : public MarkerCommands, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CreateClosed, leavesNoMarkerInTheModelOrTheScene) {
    attach();
    // An Artificial preview is used because OK would add two markers for it, and closing must
    // leave neither.
    scene.markerType = 2;
    editor().xyzCreate(groupRow(m.body(2)));
    kwtest::waitIdle();
    ASSERT_TRUE(create().isShown());
    scene.calls.clear();
    // The close request arrives as a window event, so this branch sets its own deadline and waits;
    // the other gets both from press().
    if (GetParam().windowClose) {
        kwtest::ModalDeadline deadline;
        kwtest::closeWindow(create().shell());
        kwtest::waitIdle();
    } else {
        press(create().cancelButton());
    }
    EXPECT_FALSE(create().isShown());
    EXPECT_EQ(m.model.markerCount(), 0);
    EXPECT_EQ(scene.current, nullptr);
    // The preview is taken out of the scene before the current marker is reset, so both ways of
    // closing end in the same two calls.
    EXPECT_EQ(scene.calls, (Calls{"markerRemoved", "setCurrentMarker"}));
}

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

const CloseCase closeCases[] = {{"cancelButton", false}, {"windowClose", true}};
INSTANTIATE_TEST_SUITE_P(Ways, CreateClosed, ::testing::ValuesIn(closeCases),
                         [](const ::testing::TestParamInfo<CloseCase>& i) {
                             return std::string(i.param.name);
                         });

TEST_F(MarkerCommands, twoKindChangesLeaveOnePreviewAndOkAddsAnArtificialPair) {
    m.add(0, m.body(2));
    attach();
    editor().xyzCreate(groupRow(m.body(2)));
    kwtest::waitIdle();
    // Kept only to compare its address later; a change of kind replaces the preview, so nothing
    // may be read through this pointer afterwards.
    TempMarker* first = scene.current;
    dialogtest::press(create().kindButton(3));
    dialogtest::press(create().kindButton(2));
    kwtest::waitIdle();
    KtNullable<float> weight;
    TempMarker* preview = create().marker(weight);
    ASSERT_NE(preview, nullptr);
    EXPECT_NE(preview, first);
    EXPECT_EQ(preview->typeCode(), 2);
    EXPECT_EQ(scene.current, preview) << "the scene shows the last preview only";
    // Each preview shown counts as one changed and each one taken away as one removed. Three
    // previews shown and two removed give 3 - 2 = 1; a preview forgotten in the scene would give
    // more.
    int changed = 0, removed = 0;
    for (const std::string& c : scene.calls) {
        changed += c == "markerChanged";
        removed += c == "markerRemoved";
    }
    EXPECT_EQ(changed - removed, 1) << "one preview left in the scene";

    EXPECT_EQ(press(create().okButton()), "");
    // One Real marker was there, and OK adds both halves of the Artificial pair.
    ASSERT_EQ(m.model.markerCount(), 3);
    std::vector<TempMarker*> pair;
    for (TempMarker* t : editortest::listed(m.model.markers()))
        if (t->typeCode() == 2)
            pair.push_back(t);
    ASSERT_EQ(pair.size(), 2u);
    // The link has to run both ways, since commands on either half look up the other through it.
    EXPECT_EQ(MarkerPairOf(*pair[0]), pair[1]);
    EXPECT_EQ(MarkerPairOf(*pair[1]), pair[0]);
    EXPECT_NE(pair[0]->scaleId(), pair[1]->scaleId());
    EXPECT_NE(MarkerFirstFieldIdOf(*pair[0]), MarkerFirstFieldIdOf(*pair[1]));
    EXPECT_TRUE(inModel(m.model, scene.current));
}

// ---- Copy ----

struct CopyCase {
    const char* name;
    int kind;       // of the copied marker
    // Type codes are 0 for Real, 1 for Double, 2 for Artificial and 3 for Temp.
    int copiedKind; // of the copy
};

class CopyByKind : public MarkerCommands, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CopyByKind, makesARealOrTempCopyOnTheSameBodyWithNewIds) {
    // Gives the Double case a Real marker to refer to. It is added for the other kinds too, so the
    // count goes from 2 to 3 in every case.
    m.add(0, m.body(2));
    TempMarker* source = m.add(GetParam().kind, m.body(2));
    if (GetParam().kind == 1)
        SetMarkerPair(*source, editortest::listed(m.model.markers())[0]);
    // A position of its own, so that the copy's coordinates can only have come from this marker.
    source->setLocalPosition(KtPoint(1, 2, 3));
    attach();
    editor().copy(source);
    kwtest::waitIdle();
    ASSERT_TRUE(create().isShown());
    EXPECT_EQ(create().title(), KtStr("Copy Marker (ThighPD)"));
    EXPECT_EQ(press(create().okButton()), "");
    // Only one marker is added even for an Artificial source, because its copy is Real and needs
    // no partner.
    ASSERT_EQ(m.model.markerCount(), 3);
    TempMarker* copy = scene.current;
    ASSERT_TRUE(inModel(m.model, copy));
    EXPECT_NE(copy, source);
    EXPECT_EQ(copy->typeCode(), GetParam().copiedKind);
    EXPECT_EQ(copy->body, m.body(2));
    EXPECT_TRUE(near(copy->localPosition, KtPoint(1, 2, 3)));
    EXPECT_NE(copy->scaleId(), source->scaleId());
}

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

// Double and Artificial markers depend on a partner, and a copy gets none, so both become Real;
// the other two kinds stay as they are.
const CopyCase copyCases[] = {
    {"tempStaysTemp", 3, 3},
    {"realStaysReal", 0, 0},
    {"doubleBecomesReal", 1, 0},
    {"artificialBecomesReal", 2, 0},
};
INSTANTIATE_TEST_SUITE_P(Kinds, CopyByKind, ::testing::ValuesIn(copyCases),
                         [](const ::testing::TestParamInfo<CopyCase>& i) {
                             return std::string(i.param.name);
                         });

TEST_F(MarkerCommands, copyToTheSelectedBodyKeepsLocalOrWorldCoordinates) {
    TempMarker* source = m.add(0, m.body(2));
    attach();
    // Both positions are noted before any command runs, as each copy has to match a different one
    // of them.
    const KtPoint local = source->localPosition;
    const KtPoint world = source->worldPosition();
    editor().setSelectedBody(1);

    // The local copy keeps the three numbers and reads them in the axes of the Pelvis, so its
    // place in the world may change.
    editor().copyToSelectedBodyLocal(row(source));
    kwtest::waitIdle();
    EXPECT_EQ(create().title(), KtStr("Copy Marker (Pelvis)"));
    press(create().okButton());
    TempMarker* byLocal = scene.current;
    ASSERT_TRUE(inModel(m.model, byLocal));
    EXPECT_EQ(byLocal->body, m.body(1));
    EXPECT_TRUE(near(byLocal->localPosition, local));

    // The global copy keeps the place in the world, so its local numbers are worked out anew for
    // the other body.
    editor().copyToSelectedBodyGlobal(row(source));
    kwtest::waitIdle();
    press(create().okButton());
    TempMarker* byWorld = scene.current;
    ASSERT_TRUE(inModel(m.model, byWorld));
    EXPECT_NE(byWorld, byLocal);
    EXPECT_EQ(byWorld->body, m.body(1));
    EXPECT_TRUE(near(byWorld->worldPosition(), world));
    // The source and two copies: neither command replaces the source or the earlier copy.
    EXPECT_EQ(m.model.markerCount(), 3);
}

TEST_F(MarkerCommands, copyOfAGlobalMarkerStaysGlobal) {
    // A null body makes the marker global. Creating such a marker from the root's row is refused,
    // but copying one is allowed.
    TempMarker* source = m.add(0, nullptr);
    attach();
    std::string question;
    {
        // A question would come while the command runs; none is expected.
        kwtest::ShownWatch watch("questionMessageBox", [&question](Widget box) {
            question = kwtest::messageBoxText(box);
            // An unexpected question is cancelled rather than left open, so the test fails on its
            // text instead of hanging.
            XtCallCallbacks(XmMessageBoxGetChild(box, XmDIALOG_CANCEL_BUTTON), XmNactivateCallback,
                            nullptr);
        });
        editor().copy(source);
    }
    kwtest::waitIdle();
    EXPECT_EQ(question, "") << "no problem-definition question";
    ASSERT_TRUE(create().isShown());
    EXPECT_EQ(create().title(), KtStr("Copy Marker (Global)"));
    press(create().okButton());
    ASSERT_EQ(m.model.markerCount(), 2);
    EXPECT_EQ(scene.current->body, nullptr);
}

TEST_F(MarkerCommands, aBodyOutsideTheProblemDefinitionIsAddedOnlyOnOk) {
    TempMarker* source = m.add(0, m.body(2));
    attach();
    // The test rests on body 3 being outside the problem definition; otherwise no question would
    // be asked.
    ASSERT_FALSE(m.model.isBodyInProbDef(m.body(3)));
    editor().setSelectedBody(3);
    std::string question;
    // Each call answers one question, so it is repeated before every command that asks.
    answerQuestion(false, &question);
    run([&] { editor().copyToSelectedBodyLocal(row(source)); });
    EXPECT_EQ(question, "The body \"Loose\" is not currently in the problem definition.  I must "
                        "add the body to the problem definition before the marker can be copied "
                        "to this body. Do you wish to add the body to the problem definition "
                        "now?");
    EXPECT_FALSE(m.model.isBodyInProbDef(m.body(3)));
    EXPECT_FALSE(create().isShown());

    // The first question's text must not be left in the string, or it could stand in for the
    // second one.
    question.clear();
    answerQuestion(false, &question);
    run([&] { editor().bindToSelectedBody(row(source)); });
    EXPECT_NE(question.find("can be bound to this body."), std::string::npos) << question;
    EXPECT_EQ(source->body, m.body(2)) << "a refused bind changes nothing";

    // With OK the body is added and the bind carried out in the same command, so it need not be
    // given again.
    answerQuestion(true, &question);
    run([&] { editor().bindToSelectedBody(row(source)); });
    EXPECT_TRUE(m.model.isBodyInProbDef(m.body(3)));
    EXPECT_EQ(source->body, m.body(3));
}

// ---- Edit ----

TEST_F(MarkerCommands, theEditedMarkerStaysInTheModelAndOkRenumbersAroundIt) {
    for (int i = 0; i < 3; ++i)
        m.add(0, m.body(2));
    TempMarker* last = editortest::listed(m.model.markers())[2];
    // The Double refers to the marker that is about to be renumbered, which shows whether that
    // link survives.
    TempMarker* doubled = m.add(1, m.body(2));
    SetMarkerPair(*doubled, last);
    attach();
    const Ids before = ids(m.model);
    editor().edit(row(last));
    kwtest::waitIdle();
    ASSERT_TRUE(edit().isShown());
    EXPECT_EQ(edit().title(), KtStr("Edit Marker (ThighPD)"));
    // Editing works on the model's own marker and not on a preview, so the marker itself is
    // current.
    EXPECT_EQ(scene.current, last);
    // A save while the dialog is open finds it with every id as before.
    EXPECT_TRUE(inModel(m.model, last));
    EXPECT_EQ(ids(m.model), before);

    // The marker holds Scale ID 3 and asks for 1, so the two Real markers ahead of it move from 1
    // and 2 to 2 and 3.
    dialogtest::setFieldText(edit().scaleTextField(), "1");
    typePosition(edit(), "7", "8", "9");
    EXPECT_EQ(press(edit().okButton()), "");
    EXPECT_FALSE(edit().isShown());
    // All three are Real, so the id list reads the same as before the edit; only the address shows
    // that the marker has moved to the front.
    EXPECT_EQ(editortest::listed(m.model.markers())[0], last) << "numbered first now";
    EXPECT_EQ(ids(m.model), (Ids{{0, 1, 1}, {0, 2, 2}, {0, 3, 3}, {1, 4, 4}}));
    EXPECT_TRUE(near(last->localPosition, KtPoint(7, 8, 9)));
    EXPECT_EQ(MarkerPairOf(*doubled), last) << "the Double still doubles it";
    EXPECT_EQ(scene.current, last);
}

TEST_F(MarkerCommands, cancellingAnEditKeepsTheMarkerWhereItWas) {
    for (int i = 0; i < 3; ++i)
        m.add(0, m.body(2));
    TempMarker* second = editortest::listed(m.model.markers())[1];
    attach();
    const Ids before = ids(m.model);
    editor().edit(row(second));
    kwtest::waitIdle();
    // Typed and then cancelled: a number in the field must not reach the model before OK.
    dialogtest::setFieldText(edit().scaleTextField(), "3");
    scene.calls.clear();
    press(edit().cancelButton());
    EXPECT_FALSE(edit().isShown());
    EXPECT_EQ(ids(m.model), before);
    EXPECT_EQ(editortest::listed(m.model.markers())[1], second);
    // A single redraw is enough, since the marker never left the model or the scene; a removal
    // here would mean it had been taken out and put back.
    EXPECT_EQ(scene.calls, (Calls{"redraw"}));
}

TEST_F(MarkerCommands, removingTheEditedMarkerClosesItsDialog) {
    TempMarker* edited = m.add(3, m.body(2));
    attach();
    editor().edit(row(edited));
    kwtest::waitIdle();
    ASSERT_TRUE(edit().isShown());
    // The dialog still points to the marker when the row's command frees it, so the command has to
    // close the dialog as well.
    editor().remove(row(edited));
    kwtest::waitIdle();
    EXPECT_FALSE(edit().isShown()) << "no OK can reach the freed marker";
    EXPECT_EQ(m.model.markerCount(), 0);
}

TEST_F(MarkerCommands, editingOneOfAnArtificialPairGivesThePartnerItsWeight) {
    TempMarker* a = m.add(2, m.body(2));
    TempMarker* b = m.add(2, m.body(2));
    SetMarkerPair(*a, b);
    SetMarkerPair(*b, a);
    attach();
    editor().edit(row(a));
    kwtest::waitIdle();
    // Only this half is opened in the dialog, yet the typed 5.5 has to reach its partner too, and
    // the pair must stay linked.
    dialogtest::setFieldText(edit().weightTextField(), "5.5");
    EXPECT_EQ(press(edit().okButton()), "");
    EXPECT_FLOAT_EQ(a->weight, 5.5f);
    EXPECT_FLOAT_EQ(b->weight, 5.5f);
    EXPECT_EQ(MarkerPairOf(*a), b);
    EXPECT_EQ(MarkerPairOf(*b), a);
}

// ---- An artificial pair's weight override ----

// Each command puts the marker it changes back into the model; the pair, and with it the
// weight override the scaling definition keeps for it, stays.
class PairOverride;
struct PairOverrideCase {
    const char* name;
    // The commands are stored in a table built before any test object exists, so each one is
    // handed the running fixture and the two halves of the pair.
    std::function<void(PairOverride&, TempMarker* first, TempMarker* second)> command;
};

// The base fixture's members are protected. The using declarations make public those that the
// table's lambdas need, because the lambdas are not members of the class.
class PairOverride : public MarkerCommands,
                     public ::testing::WithParamInterface<PairOverrideCase> {
public:
    using MarkerCommands::editor;
    using MarkerCommands::m;
    using MarkerCommands::row;
    // A null id leaves the Scale ID field as shown. The function returns nothing because a failed
    // ASSERT leaves it with a plain return, and it then ends only this helper.
    void editAndPress(TempMarker* marker, const char* id, bool ok) {
        editor().edit(row(marker));
        kwtest::waitIdle();
        ASSERT_TRUE(edit().isShown());
        if (id)
            dialogtest::setFieldText(edit().scaleTextField(), id);
        EXPECT_EQ(press(ok ? edit().okButton() : edit().cancelButton()), "");
    }
};

TEST_P(PairOverride, staysWithThePairUnderItsIds) {
    m.add(0, m.body(2));
    TempMarker* a = m.add(2, m.body(2));
    TempMarker* b = m.add(2, m.body(2));
    SetMarkerPair(*a, b);
    SetMarkerPair(*b, a);
    // Real markers are numbered ahead of Artificial ones, so this one moves the pair to 3 and 4.
    // It is added before the ids are read, as the override must name the final numbers.
    m.add(0, m.body(2));
    KhScaleDefData::ArtificialWeightOverride_t o;
    o.markerId = MarkerFirstFieldIdOf(*a);
    o.otherMarkerId = MarkerFirstFieldIdOf(*b);
    o.weight = 0.25f;
    m.model.scaleDef().addArtificialWeightOverride(o);
    attach();
    GetParam().command(*this, a, b);
    ASSERT_EQ(MarkerPairOf(*a), b);
    ASSERT_EQ(MarkerPairOf(*b), a);
    const auto& overrides = m.model.scaleDef().artificialWeightOverrides;
    // A command that takes the marker out and puts it back could lose the override on the way or
    // store it twice; the count rules out both.
    ASSERT_EQ(overrides.count(), 1) << "the pair's override is kept, once";
    // A set is compared because the two halves may swap numbers, and the override may name them in
    // either order. If it named one marker twice, the set would hold one id and not match.
    const std::set<int> named{overrides[0].markerId, overrides[0].otherMarkerId};
    EXPECT_EQ(named, (std::set<int>{MarkerFirstFieldIdOf(*a), MarkerFirstFieldIdOf(*b)}));
    EXPECT_FLOAT_EQ(overrides[0].weight, 0.25f);
}

void PrintTo(const PairOverrideCase& c, std::ostream* os) { *os << c.name; }

const PairOverrideCase pairOverrideCases[] = {
    {"editOk", [](PairOverride& t, TempMarker* a, TempMarker*) {
         t.editAndPress(a, nullptr, true);
     }},
    {"editCancelled", [](PairOverride& t, TempMarker* a, TempMarker*) {
         t.editAndPress(a, "4", false);
     }},
    // The pair's ids are 3 and 4, after the two Real markers.
    {"editOkGivingTheFirstTheSecondsId", [](PairOverride& t, TempMarker* a, TempMarker*) {
         // The first half holds 3 and asks for its partner's 4, so the numbers have to be shared
         // out again within the pair while the override follows.
         t.editAndPress(a, "4", true);
     }},
    {"editOkGivingTheSecondTheFirstsId", [](PairOverride& t, TempMarker*, TempMarker* b) {
         t.editAndPress(b, "3", true);
     }},
    {"movedToAPlacedPoint", [](PairOverride& t, TempMarker* a, TempMarker*) {
         // Goes straight to the model without the editor, so the model itself has to keep the
         // override.
         t.m.model.moveMarker(a, KtPoint(3, 2, 1));
     }},
    {"unbound", [](PairOverride& t, TempMarker*, TempMarker* b) { t.editor().unbind(t.row(b)); }},
};
INSTANTIATE_TEST_SUITE_P(Commands, PairOverride, ::testing::ValuesIn(pairOverrideCases),
                         [](const ::testing::TestParamInfo<PairOverrideCase>& i) {
                             return std::string(i.param.name);
                         });

// ---- Moving to a placed point (the 3D view's "Repos Marker") ----

TEST_F(MarkerCommands, aMovedMarkerKeepsTheMarkersThatPairWithIt) {
    // Has both kinds of link: a Double that refers to a Real marker one way, and an Artificial
    // pair linked both ways.
    TempMarker* real = m.add(0, m.body(2));
    TempMarker* dbl = m.add(1, m.body(2));
    SetMarkerPair(*dbl, real);
    TempMarker* a = m.add(2, m.body(2));
    TempMarker* b = m.add(2, m.body(2));
    SetMarkerPair(*a, b);
    SetMarkerPair(*b, a);
    attach();
    const Ids before = ids(m.model);
    m.model.moveMarker(real, KtPoint(1, 1, 1));
    m.model.moveMarker(a, KtPoint(2, 2, 2));
    EXPECT_EQ(MarkerPairOf(*dbl), real) << "the Double still doubles it";
    EXPECT_EQ(MarkerPairOf(*b), a);
    EXPECT_EQ(MarkerPairOf(*a), b);
    // moveMarker takes a point in world coordinates, so the world position is checked and not the
    // local one.
    EXPECT_TRUE(near(real->worldPosition(), KtPoint(1, 1, 1)));
    EXPECT_TRUE(near(a->worldPosition(), KtPoint(2, 2, 2)));
    // A move changes the position only; the order and both ids of every marker stay.
    EXPECT_EQ(ids(m.model), before);
}

TEST_F(MarkerCommands, movingAMarkerTheModelDoesNotListLeavesTheModelAsItWas) {
    m.add(0, m.body(2));
    m.add(3, m.body(2));
    attach();
    const Ids before = ids(m.model);
    const int temps = m.model.scaleDef().temps.count();
    // A create dialog's preview: numbered as the next marker, never added.
    std::unique_ptr<TempMarker> preview(editortest::newMarkerOfType(0));
    preview->setBody(m.body(2));
    // The preview now has ids like a listed marker, so having numbers does not show that the model
    // holds it.
    m.model.assignNewMarkerIds(preview.get());
    // The test still owns the preview here. If the move put it in the model's list, it would have
    // two owners and be freed twice.
    m.model.moveMarker(preview.get(), KtPoint(5, 0, 0));
    EXPECT_FALSE(inModel(m.model, preview.get())) << "its owner frees it";
    EXPECT_EQ(ids(m.model), before);
    // The single Temp marker has one scaling entry, and moving an unlisted marker must not add or
    // drop one.
    EXPECT_EQ(m.model.scaleDef().temps.count(), temps);
    EXPECT_TRUE(near(preview->worldPosition(), KtPoint(5, 0, 0)));
}

// ---- Remove ----

struct RemoveCase {
    const char* name;
    int removed;           // index of the removed marker among Real, Double, Artificial x2, Temp
    Ids left;              // the ids left
    bool informationBox;   // the Real marker's box
};

class RemoveRow : public MarkerCommands, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(RemoveRow, takesTheMarkerAndThePartnersItsKindTakes) {
    TempMarker* real = m.add(0, m.body(2));
    TempMarker* dbl = m.add(1, m.body(2));
    SetMarkerPair(*dbl, real);
    TempMarker* a = m.add(2, m.body(2));
    TempMarker* b = m.add(2, m.body(2));
    SetMarkerPair(*a, b);
    SetMarkerPair(*b, a);
    TempMarker* temp = m.add(3, m.body(2));
    // The order of this array gives the index in the table its meaning, which is not the order of
    // the model's list.
    TempMarker* all[] = {real, dbl, a, b, temp};
    attach();
    std::string info;
    // The information box is expected only for the Real marker. In the other cases the text stays
    // empty, which the last check requires.
    if (GetParam().informationBox)
        kwtest::answerMessageBox("infoMessageBox", &info);
    run([&] { editor().remove(row(all[GetParam().removed])); });
    EXPECT_EQ(ids(m.model), GetParam().left);
    EXPECT_EQ(info, GetParam().informationBox
                        ? "This Real marker has a Double marker associated with it.  Both "
                          "markers will be deleted."
                        : "");
}

void PrintTo(const RemoveCase& c, std::ostream* os) { *os << c.name; }

// The list starts as Real 1/1, Temp 2/0, Double 3/2 and Artificial 4/3 and 5/4, written as Scale
// ID and First Field ID. Numbers close up after a removal: without the Real marker and its Double,
// the Temp becomes 1/0 and the pair 2/1 and 3/2. A removed Temp frees a Scale ID but no First
// Field ID, so the markers after it change only in the first number.
const RemoveCase removeCases[] = {
    {"realTakesItsDouble", 0, {{3, 1, 0}, {2, 2, 1}, {2, 3, 2}}, true},
    {"doubleGoesAlone", 1, {{0, 1, 1}, {3, 2, 0}, {2, 3, 2}, {2, 4, 3}}, false},
    {"artificialTakesItsPartner", 2, {{0, 1, 1}, {3, 2, 0}, {1, 3, 2}}, false},
    {"tempGoesAlone", 4, {{0, 1, 1}, {1, 2, 2}, {2, 3, 3}, {2, 4, 4}}, false},
};
INSTANTIATE_TEST_SUITE_P(Kinds, RemoveRow, ::testing::ValuesIn(removeCases),
                         [](const ::testing::TestParamInfo<RemoveCase>& i) {
                             return std::string(i.param.name);
                         });

TEST_F(MarkerCommands, removingAListFreesEveryMarkerOnceWhateverItNames) {
    TempMarker* real = m.add(0, m.body(2));
    TempMarker* d1 = m.add(1, m.body(2));
    TempMarker* d2 = m.add(1, m.body(2));
    SetMarkerPair(*d1, real);
    SetMarkerPair(*d2, real);
    TempMarker* a = m.add(2, m.body(2));
    TempMarker* b = m.add(2, m.body(2));
    SetMarkerPair(*a, b);
    SetMarkerPair(*b, a);
    // A Real marker with no links and not in the list, which shows that the removal stops at the
    // partners.
    TempMarker* kept = m.add(0, m.body(2));
    attach();
    KtDArray<TempMarker*> list;
    // The Real marker takes both Doubles, one of them listed after it; both of the pair are
    // listed.
    for (TempMarker* t : {real, d2, b, a})
        list.append(t);
    // The Real marker takes d1, which is not listed, and d2, which is, so the entry for d2 names a
    // marker already gone when its turn comes. In the same way b takes a ahead of a's own entry.
    // Such entries must be passed over without reading through them.
    run([&] { editor().removeMarkers(list); });
    EXPECT_EQ(editortest::listed(m.model.markers()), std::vector<TempMarker*>{kept});
    // The scene's current marker is dealt with before the first removal, so the scene is not left
    // with a current marker that has been freed.
    EXPECT_EQ(scene.calls.front(), "setCurrentMarker");
}

TEST_F(MarkerCommands, theListsRemoveKeepsTheRealMarkerOfARemovedDouble) {
    TempMarker* real = m.add(0, m.body(2));
    TempMarker* dbl = m.add(1, m.body(2));
    SetMarkerPair(*dbl, real);
    attach();
    KtDArray<TempMarker*> list;
    list.append(dbl);
    // The link works one way only: a Real marker takes its Doubles along, but a Double leaves its
    // Real marker in place.
    run([&] { editor().removeMarkers(list); });
    EXPECT_EQ(editortest::listed(m.model.markers()), std::vector<TempMarker*>{real});
}

// ---- Bind, unbind, current ----

TEST_F(MarkerCommands, bindAndUnbindKeepTheWorldPositionAndThePartners) {
    TempMarker* real = m.add(0, m.body(2));
    TempMarker* dbl = m.add(1, m.body(2));
    SetMarkerPair(*dbl, real);
    attach();
    // Taken before the bind, because binding changes the body and with it the local coordinates.
    const KtPoint world = real->worldPosition();
    editor().setSelectedBody(1);
    run([&] { editor().bindToSelectedBody(row(real)); });
    EXPECT_EQ(real->body, m.body(1));
    EXPECT_TRUE(near(real->worldPosition(), world));
    EXPECT_EQ(MarkerPairOf(*dbl), real) << "the Double keeps its partner";

    editor().unbind(row(real));
    EXPECT_EQ(real->body, nullptr);
    // With no body there is no other frame, so the local coordinates are now the world ones.
    EXPECT_TRUE(near(real->localPosition, world));
    EXPECT_EQ(MarkerPairOf(*dbl), real);
    // Neither command renumbers anything, although the Real marker changed its body twice.
    EXPECT_EQ(ids(m.model), (Ids{{0, 1, 1}, {1, 2, 2}}));
}

TEST_F(MarkerCommands, anUnboundTempMarkersScalingEntryNamesNoBody) {
    TempMarker* temp = m.add(3, m.body(2));
    attach();
    // Each Temp marker has an entry in the scaling definition that names its body, so an unbind
    // has to update it as well as the marker.
    ASSERT_EQ(m.model.scaleDef().temps.count(), 1);
    ASSERT_EQ(m.model.scaleDef().temps[0].bodyName, KtStr("ThighPD"));
    editor().unbind(row(temp));
    ASSERT_EQ(m.model.scaleDef().temps.count(), 1);
    // The entry is kept and now has the fixed name that stands for no body; if it still said
    // ThighPD, it would contradict the marker.
    EXPECT_EQ(m.model.scaleDef().temps[0].bodyName, KtStr("ReferenceSystemZero"));
}

TEST_F(MarkerCommands, selectingARowMakesItsMarkerCurrentOnce) {
    TempMarker* real = m.add(0, m.body(2));
    attach();
    editor().selectMarker(row(real));
    // row() makes a new row object on each call, so the second selection is recognised by its
    // marker and not by its row, and the scene is not told again.
    editor().selectMarker(row(real));
    EXPECT_EQ(scene.current, real);
    EXPECT_EQ(scene.calls, (Calls{"setCurrentMarker"}));
}

} // namespace
