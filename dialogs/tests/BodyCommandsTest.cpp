// Tests of the editor's body-row commands and of its mapping and transform commands on the small
// generated problem (a chain Pelvis, Spine, Chest, Head with three markers each, the pelvis
// driven on six axes by variables 1 to 6, the others on three rotations by 7 to 15): the
// counted question before a body leaves the problem definition, renaming, the body type,
// the forwarders to the 3D view, and every transform command acting on the transform its
// dialog was opened on.
#include "EditorTestSupport.h"

#include <Xm/MessageB.h>
#include <Xm/ToggleB.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <sstream>

#include "dialogs/EditorBodyCommands.h"
#include "dialogs/EditorTransformCommands.h"
#include "dialogs/tests/DialogTestSupport.h"
#include "editor/ProbSpecModel.h"
#include "editor/TypeOneInfo.h"
#include "model/KaBodyMap.h"
#include "model/KaTransform.h"
#include "scene/KagModel.h"
#include "toolkit/KtList.h"
#include "toolkit/testsupport/MessageTestSupport.h"

using namespace editortestsupport;

namespace {

// Copies the text into a std::string, so that the expectations below compare characters rather
// than pointers and print both texts when they differ.
std::string str(const KtStr& s) {
    return s.charsOrEmpty();
}

// The fixture of every test here: it gives the loaded editor a recording callback and reaches
// bodies by their scene ids, 1 Pelvis to 4 Head. The accessors go through the harness on each call
// instead of keeping pointers, so they still fit after a test has changed the model.
class BodyCommands : public LoadedEditor {
public:
    // The callback is set before the problem loads. Tests that compare the whole list of calls, or
    // its first entry, rely on nothing having been recorded by the time they run their command.
    void beforeLoad() override { editor().setCallback(&callback); }
    // The message list is global. Emptying it first keeps messages provoked by the test body out
    // of the base class's tear-down and out of the next test.
    void TearDown() override {
        KtDefaultMessageList.clear();
        LoadedEditor::TearDown();
    }

    MotifTextInfoWidget& editor() { return harness->editor(); }
    ProbSpecModel& model() { return harness->model(); }
    KagBody* body(int id) { return model().sceneModel()->body(id); }
    // The body's name in the problem definition, which the rename commands change; the scene
    // body's own name is read separately with body(id)->name().
    std::string pdName(int id) { return str(model().probDefBodyName(body(id))); }
    // Dereferences without a check, so the body must have a map. A test that removes the map asks
    // unlockedBodyMap() itself until the map is there again.
    KaUnlockedBodyMap& mapOf(int id) { return *model().unlockedBodyMap(body(id)); }
    // Presses the Rename dialog's OK under a deadline: the text of the error box it showed, or
    // "" when none came.
    static std::string renameOkError(ReplaceDialog& dialog) {
        // Declared before the watch, which keeps its address: locals are destroyed in reverse
        // order, so the text outlives the watch that may write to it.
        std::string error;
        kwtest::ModalDeadline deadline;
        // The watch has to stand before OK is pressed, because a modal error box can hold
        // okPressed() until something answers it. The deadline above bounds that wait if the box
        // is not answered.
        const kwtest::ShownWatch watch = kwtest::watchMessageBox("errorMessageBox", &error);
        dialog.okPressed();
        kwtest::runFor(100);
        return error;
    }
    int markersOn(int id) {
        // Counts by the marker's body over the model's whole list, so Double markers on the body
        // count as well as Real ones.
        int n = 0;
        for (TempMarker* m : MotifListElements(model().markers()))
            n += m->body == body(id);
        return n;
    }
    int drivenAxes(int id) {
        // Adds one yes-or-no answer for each of the six axes. The result is a number of driven
        // axes from 0 to 6, not a number of transforms: two rotations about the same axis add 1.
        const KaUnlockedBodyMap& m = mapOf(id);
        return m.hasTranslationX() + m.hasTranslationY() + m.hasTranslationZ() +
               m.hasRotationX() + m.hasRotationY() + m.hasRotationZ();
    }
    // Takes the body's markers out of the model.
    void stripMarkers(int id) {
        // Each marker is taken out of the model before it is deleted; the other order would leave
        // the model listing a dead pointer. Removing does not free the marker, so the delete
        // belongs here.
        for (TempMarker* m : MotifListElements(model().markers()))
            if (m->body == body(id)) {
                model().removeMarker(m);
                delete m;
            }
    }
    // A body scaling along the unit axes for each name.
    static void scaleBodies(KhScaleDefData& sd, std::initializer_list<const char*> names) {
        // The axes are filled in because the records are also written to a file and read back; the
        // tests themselves compare only the body names.
        for (const char* b : names) {
            KhScaleDefData::BodyParams_t params;
            params.bodyName = b;
            params.firstAxis = KtPoint(1, 0, 0);
            params.secondAxis = KtPoint(0, 1, 0);
            params.thirdAxis = KtPoint(0, 0, 1);
            sd.bodyScalings.append(params);
        }
    }
    // The scale definition written with the model's problem definition and read back strictly,
    // in `back`; the file's text for the messages of a failure.
    std::string writeAndReadBack(const KhScaleDefData& sd, KhScaleDefData& back) {
        // The scale definition is written and read against a problem definition built from the
        // model at this moment, so the body names in both must agree. The built object belongs to
        // the caller, hence the unique_ptr.
        std::unique_ptr<KhProbDefData> probDef(
            model().buildProblemDefinition(KtDefaultMessageList));
        // An EXPECT with a return of its own, because a fatal ASSERT can only be used in a
        // function that returns void.
        EXPECT_NE(probDef, nullptr);
        if (!probDef)
            return {};
        // Drops whatever building the problem definition reported, so that the check after reading
        // sees only the messages of the write and the read. A record skipped with a message then
        // fails the test even when the read succeeds.
        KtDefaultMessageList.clear();
        std::stringstream file;
        EXPECT_TRUE(sd.write(file, *probDef));
        EXPECT_TRUE(back.read(file, *probDef, false)) << file.str();
        EXPECT_EQ(testsupport::takeMessages(), std::vector<std::string>()) << file.str();
        return file.str();
    }
    // The last argument chooses the kind of transform: 0 the translation and 2 the rotation along
    // or about the axis. Three axes by two kinds clear all six, whichever of them the body had.
    void stripAxes(int id) {
        for (int axis = 0; axis < 3; ++axis) {
            model().clearBodyTransform(body(id), axis, 0);
            model().clearBodyTransform(body(id), axis, 2);
        }
    }

    // The first row of that kind below the item, depth first.
    template <class Row> Row* firstRow(KwHListItem* under) {
        // A child is tested before its own descendants and before its later siblings, which gives
        // display order. The cast also accepts classes derived from Row, and the result is null
        // when nothing matches.
        for (KwHListItem* child : under->childVector()) {
            if (Row* row = dynamic_cast<Row*>(child))
                return row;
            if (Row* row = firstRow<Row>(child))
                return row;
        }
        return nullptr;
    }
    // The first row of that kind below the body's row in the hierarchy list.
    template <class Row> Row* rowOfBody(int id) {
        // A std::function rather than a plain lambda, because the search calls itself by name for
        // the nested body rows. The row found belongs to the list and is gone after a rebuild, so
        // tests ask again after each change instead of keeping it.
        std::function<KwHListItem*(KwHListItem*)> find = [&](KwHListItem* under) -> KwHListItem* {
            for (KwHListItem* child : under->childVector()) {
                MotifBodyItem* row = dynamic_cast<MotifBodyItem*>(child);
                if (row && row->body() == body(id))
                    return row;
                if (KwHListItem* found = find(child))
                    return found;
            }
            return nullptr;
        };
        KwHListItem* bodyRow = find(&editor().hierarchyList().root());
        if (!bodyRow)
            return nullptr;
        // The body's own rows come before those of its child bodies.
        for (KwHListItem* child : bodyRow->childVector()) {
            // Child bodies hang below the same row. Without this skip a request for the Spine's
            // mapping row, when it has none, would go on to the Chest and return the wrong body's
            // row.
            if (dynamic_cast<MotifBodyItem*>(child))
                continue;
            if (Row* row = dynamic_cast<Row*>(child))
                return row;
            if (Row* row = firstRow<Row>(child))
                return row;
        }
        // Null also says that the body shows no such row, which is how the deletion test sees that
        // its mapping has left the list.
        return nullptr;
    }
    std::vector<std::string> mappingTexts(int id) {
        MotifMappingGroupItem* group = rowOfBody<MotifMappingGroupItem>(id);
        return group ? outline(group, true) : std::vector<std::string>{};
    }

    // Runs the command, answering the question box it asks (if any) with the button; the
    // question's text goes to `question` ("" when none came).
    void answering(bool ok, std::string* question, const std::function<void()>& command) {
        // The command may block inside the modal question, so the answer has to be arranged
        // beforehand: the watch reads the box's text and clicks the button from within the event
        // loop the command is waiting in. The deadline covers a box that is not answered.
        kwtest::ModalDeadline deadline;
        *question = "";
        kwtest::ShownWatch watch("questionMessageBox", [question, ok](Widget box) {
            *question = kwtest::messageBoxText(box);
            // OK and Cancel are children of the Motif message box, so a real button is clicked and
            // the command sees the same answer as from a user.
            kwtest::click(XmMessageBoxGetChild(box, ok ? XmDIALOG_OK_BUTTON : XmDIALOG_CANCEL_BUTTON));
        });
        // Runs with the watch in place; the short run of events afterwards lets late work finish
        // before the watch goes out of scope.
        command();
        kwtest::runFor(100);
    }

    // Keeps each call to the 3D view as a line of text, the name and then any arguments, as in
    // "setBodyHidden Spine 1". The lines gather over the whole test, so expected counts are totals
    // and not differences.
    RecordingCallback callback;
};

// ---- Delete From Problem Definition ----

struct DeleteCase {
    const char* name;
    // The body to delete. Ids grow down the chain, so its subtree is this id up to 4 and its
    // ancestors are the ids below it.
    int body;
    // Changes the loaded model before the command; null leaves it as loaded.
    std::function<void(BodyCommands&)> prepare;
    // The whole expected text, compared exactly, including which parts are left out.
    const char* question;
};

// GoogleTest finds this by argument lookup and prints the case's name in messages instead of the
// bytes of the struct.
void PrintTo(const DeleteCase& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface adds the parameter to a fixture that is already a test class; TestWithParam
// would bring in a second testing::Test base.
class DeleteQuestion : public BodyCommands, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteQuestion, CountsTheSubtreeAndOkTakesItOutWhole) {
    const DeleteCase& c = GetParam();
    if (c.prepare)
        c.prepare(*this);
    // The preparation changes the model directly, behind the lists, so they are rebuilt before the
    // command works from them.
    editor().markAllListsDirty();
    std::string question;
    answering(true, &question, [&] { editor().deleteFromProbDef(body(c.body)); });
    EXPECT_EQ(question, c.question);
    // Goes from the deleted body to the end of the chain: descendants have to lose their place,
    // markers and driven axes as well, not only the body named in the command.
    for (int id = c.body; id <= 4; ++id) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(model().isBodyInProbDef(body(id)));
        EXPECT_EQ(markersOn(id), 0);
        EXPECT_EQ(drivenAxes(id), 0);
    }
    for (int id = 1; id < c.body; ++id)
        EXPECT_TRUE(model().isBodyInProbDef(body(id))) << "an ancestor stays";
    // The selection stays on the body, which is still in the scene though no longer in the problem
    // definition.
    EXPECT_EQ(editor().selectedBody(), body(c.body));
    EXPECT_EQ(rowOfBody<MotifMappingGroupItem>(c.body), nullptr) << "the lists show the change";
}

// Each body below the pelvis has three markers and three rotations, so deleting from body 2 takes
// 3 bodies, 9 markers and 9 degrees of freedom. A part whose count is zero is left out of the
// sentence, and a body count appears only from two bodies up. The last case drives an axis a
// second time and still expects 3 degrees of freedom.
INSTANTIATE_TEST_SUITE_P(
    Bodies, DeleteQuestion,
    ::testing::Values(
        DeleteCase{"leafWithMarkersAndAxes", 4, nullptr,
                   "3 markers and 3 degrees of freedom will be deleted."},
        DeleteCase{"subtreeOfTwo", 3, nullptr,
                   "2 bodies will be deleted from the problem definition, also 6 markers and 6 "
                   "degrees of freedom will be deleted."},
        DeleteCase{"subtreeOfThree", 2, nullptr,
                   "3 bodies will be deleted from the problem definition, also 9 markers and 9 "
                   "degrees of freedom will be deleted."},
        DeleteCase{"axesOnly", 4, [](BodyCommands& t) { t.stripMarkers(4); },
                   "3 degrees of freedom will be deleted."},
        DeleteCase{"markersOnly", 4, [](BodyCommands& t) { t.stripAxes(4); },
                   "3 markers will be deleted."},
        DeleteCase{"bareBodiesStillCounted", 3,
                   [](BodyCommands& t) {
                       // With markers and axes gone from both bodies only the body count is left,
                       // and two bodies are still worth a question; a single bare body is deleted
                       // without one, as the next test checks.
                       for (int id : {3, 4}) {
                           t.stripMarkers(id);
                           t.stripAxes(id);
                       }
                   },
                   "2 bodies will be deleted from the problem definition."},
        DeleteCase{"anAxisDrivenTwiceCountsOnce", 4,
                   [](BodyCommands& t) { t.mapOf(4).appendClone(KaRotation(2, 15)); },
                   "3 markers and 3 degrees of freedom will be deleted."}),
    [](const ::testing::TestParamInfo<DeleteCase>& info) { return std::string(info.param.name); });


// One body is taken through three states in turn: complete with Cancel, bare with OK, and already
// outside the definition. Each step starts from what the one before left, so the order matters.
TEST_F(BodyCommands, CancelBareBodiesAndBodiesOutsideTheDefinition) {
    std::string question;
    answering(false, &question, [&] { editor().deleteFromProbDef(body(4)); });
    EXPECT_EQ(question, "3 markers and 3 degrees of freedom will be deleted.");
    EXPECT_TRUE(model().isBodyInProbDef(body(4))) << "Cancel changes nothing";
    EXPECT_EQ(markersOn(4), 3);
    EXPECT_EQ(drivenAxes(4), 3);

    stripMarkers(4);
    stripAxes(4);
    // OK is offered although no box is expected; if one came, its text would land in the string
    // and fail the comparison below.
    answering(true, &question, [&] { editor().deleteFromProbDef(body(4)); });
    EXPECT_EQ(question, "") << "a bare single body goes without a question";
    EXPECT_FALSE(model().isBodyInProbDef(body(4)));

    // Taken after the body has left, so it counts the markers of the other bodies, which a second
    // deletion must not touch.
    const int markers = model().markerCount();
    answering(true, &question, [&] { editor().deleteFromProbDef(body(4)); });
    EXPECT_EQ(question, "");
    EXPECT_EQ(model().markerCount(), markers) << "a body outside the definition: nothing";
}

// A Real marker of the body with two Double markers, one on the body and one elsewhere: each
// leaves the model and is destroyed once (the sanitizer build catches a second delete).
TEST_F(BodyCommands, DeletingABodyTakesEveryPartnerOutOnce) {
    TempMarker* real = nullptr;
    // Picks the first marker on the Head as the Real one; the added test for null keeps later
    // matches from replacing it.
    for (TempMarker* m : MotifListElements(model().markers()))
        if (m->body == body(4) && !real)
            real = m;
    ASSERT_NE(real, nullptr);
    // One partner lies inside the deleted body and one outside it. The first could be reached
    // twice, as a marker of the body and as a partner; the second is reached only through its
    // pair.
    for (int on : {4, 1}) {
        DoubleMarker* d = new DoubleMarker();
        d->body = body(on);
        SetMarkerPair(*d, real);
        model().addMarker(d);
    }
    // Four bodies with three markers each make 12, and the two Double markers bring that to 14.
    ASSERT_EQ(model().markerCount(), 14);
    std::string question;
    answering(true, &question, [&] { editor().deleteFromProbDef(body(4)); });
    // The question counts the markers on the body: its three and the Double marker on it, 4. The
    // partner on the pelvis is not counted but goes too, so 5 are removed and 14 - 5 = 9 remain.
    EXPECT_EQ(question, "4 markers and 3 degrees of freedom will be deleted.");
    EXPECT_EQ(model().markerCount(), 9);
    int removed = 0;
    for (const std::string& call : callback.calls)
        removed += call == "markerRemoved";
    EXPECT_EQ(removed, 5);
    // The current marker is let go before the first removal, so that the view does not hold a
    // marker that is about to be destroyed.
    EXPECT_EQ(callback.calls.front(), "setCurrentMarker") << "no current marker first";
}

// What the scale definition names a body by (its body scaling, position constraints on it or
// on it as parent, global constraints, in the definition and in a pose) leaves with the body:
// the file's reader drops them on reload, so the saved definition would not read back as the
// editor had it.
TEST_F(BodyCommands, DeletingABodyTakesWhatTheScaleDefinitionNamesItBy) {
    typedef KhScaleDefData::PositionConst_t Position;
    typedef KhScaleDefData::GlobalConst_t Global;
    struct Case {
        int deleted;
        // The names expected to remain, in their original order. Positions are written as
        // body<parent, and the last two lists belong to the single pose.
        std::vector<std::string> scalings, positions, globals, posePositions, poseGlobals;
    } cases[] = {
        {4,
         {"Pelvis", "Spine", "Chest"},
         {"Spine<GLOBAL"},
         {"Spine", "Chest"},
         {"Chest<Spine"},
         {"Pelvis"}},
        {3, {"Pelvis", "Spine"}, {"Spine<GLOBAL"}, {"Spine"}, {}, {"Pelvis"}},
        {2, {"Pelvis"}, {}, {}, {}, {"Pelvis"}},
        {1, {}, {}, {}, {}, {}},
    };
    // The records are built anew for each case. Deleting body 4 drops Head<Chest and Head<GLOBAL
    // by their body and the pose's Pelvis<Head by its parent, leaving Spine<GLOBAL and
    // Chest<Spine; deleting body 3 also takes Chest<Spine.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deleted);
        // The loaded definition with only these records naming bodies.
        KhScaleDefData& sd = model().scaleDef();
        sd.bodyScalings.resize(0);
        sd.positionConstraints.resize(0);
        sd.globalConstraints.resize(0);
        // The poses are held by pointer, so they are deleted and not merely cut off the array as
        // the plain records above are.
        sd.poses.deleteAll();
        auto position = [](const char* b, const char* parent) {
            Position p;
            p.bodyName = b;
            p.parentName = parent;
            return p;
        };
        auto global = [](const char* b) {
            Global g;
            g.bodyName = b;
            g.local = g.global = KtPoint(0, 1, 0);
            return g;
        };
        scaleBodies(sd, {"Pelvis", "Spine", "Chest", "Head"});
        sd.positionConstraints.append(position("Head", "Chest"));
        sd.positionConstraints.append(position("Spine", "GLOBAL"));
        sd.positionConstraints.append(position("Head", "GLOBAL"));
        // The Head stands here twice, with another record between, so a removal that stopped at
        // its first match would leave one behind.
        for (const char* b : {"Head", "Spine", "Head", "Chest"})
            sd.globalConstraints.append(global(b));
        auto* pose = new KhScaleDefData::Pose_t;
        pose->name = "Stand";
        pose->positionConstraints.append(position("Chest", "Spine"));
        // Names the deleted body only as the parent, which must be enough for the constraint to go
        // even though the pelvis itself stays.
        pose->positionConstraints.append(position("Pelvis", "Head"));
        pose->globalConstraints.append(global("Pelvis"));
        pose->globalConstraints.append(global("Head"));
        sd.poses.append(pose);

        std::string question;
        // The question is only answered here and its text not compared; its wording and counts
        // have their own tests.
        answering(true, &question, [&] { editor().deleteFromProbDef(body(c.deleted)); });
        kwtest::waitIdle();
        auto positionTexts = [](const KtDArray<Position>& list) {
            std::vector<std::string> texts;
            for (int i = 0; i < list.count(); ++i)
                texts.push_back(str(list[i].bodyName) + "<" + str(list[i].parentName));
            return texts;
        };
        auto globalTexts = [](const KtDArray<Global>& list) {
            std::vector<std::string> texts;
            for (int i = 0; i < list.count(); ++i)
                texts.push_back(str(list[i].bodyName));
            return texts;
        };
        std::vector<std::string> scalings;
        for (int i = 0; i < sd.bodyScalings.count(); ++i)
            scalings.push_back(str(sd.bodyScalings[i].bodyName));
        EXPECT_EQ(scalings, c.scalings);
        EXPECT_EQ(positionTexts(sd.positionConstraints), c.positions);
        EXPECT_EQ(globalTexts(sd.globalConstraints), c.globals);
        // Fatal, because the pose is indexed next. The pose itself has to survive even when the
        // last of its constraints goes, as it does when the pelvis is deleted.
        ASSERT_EQ(sd.poses.count(), 1);
        EXPECT_EQ(positionTexts(sd.poses[0]->positionConstraints), c.posePositions);
        EXPECT_EQ(globalTexts(sd.poses[0]->globalConstraints), c.poseGlobals);

        // What is left is written and read back whole and without a word.
        KhScaleDefData back;
        // Equal counts are what matters after reading: a record that still named a deleted body
        // would be dropped by the reader and make the count smaller.
        writeAndReadBack(sd, back);
        EXPECT_EQ(back.bodyScalings.count(), sd.bodyScalings.count());
        EXPECT_EQ(back.positionConstraints.count(), sd.positionConstraints.count());
        EXPECT_EQ(back.globalConstraints.count(), sd.globalConstraints.count());
        ASSERT_EQ(back.poses.count(), 1);
        EXPECT_EQ(back.poses[0]->positionConstraints.count(),
                  sd.poses[0]->positionConstraints.count());
        EXPECT_EQ(back.poses[0]->globalConstraints.count(), sd.poses[0]->globalConstraints.count());
        // Puts the Head back into the definition before the next case, since the model is shared
        // by the whole loop.
        model().addBodyToProbDef(body(4));
    }
}

TEST_F(BodyCommands, AddingABodyBringsItsMissingAncestors) {
    // Removing the Spine takes the bodies below it along, which the assertion on the Chest
    // confirms before the real test begins.
    model().removeBodyFromProbDef(body(2));
    editor().markAllListsDirty();
    ASSERT_FALSE(model().isBodyInProbDef(body(3)));
    // Only the Head is asked for; the Spine and the Chest must come with it, because a body cannot
    // be in the definition without its ancestors. Each returns under its scene name.
    editor().addToProbDef(body(4));
    for (int id : {2, 3, 4})
        EXPECT_EQ(pdName(id), str(body(id)->name()));
    EXPECT_EQ(editor().selectedBody(), body(4));
    EXPECT_NE(rowOfBody<MotifMappingGroupItem>(4), nullptr) << "the rebuilt list shows it";
}

TEST_F(BodyCommands, TheViewTogglesAndHidingGoToTheScene) {
    editor().setHidden(body(2), true);
    editor().hideToRoot(body(3));
    editor().hideWithDescendants(body(1));
    editor().setAxesShown(body(4), true);
    // The whole list is compared, so each command must forward exactly one call, in order, and
    // nothing may have been recorded before.
    EXPECT_EQ(callback.calls,
              (std::vector<std::string>{"setBodyHidden Spine 1", "hideBodyToRoot Chest",
                                        "hideBodyWithDescendants Pelvis",
                                        "setBodyAxesShown Head 1"}));
    editor().setCallback(nullptr);
    editor().setHidden(body(2), false); // no target: nothing, no crash
    // Without a callback there is nobody to ask, and the answer is then false.
    EXPECT_FALSE(editor().isHidden(body(2)));
}

// ---- Rename ----

struct RenameCase {
    const char* name;
    const char* typed;
    // Whether OK takes the name. A refused one must leave the old name, the dialog and the typed
    // text in place.
    bool accepted;
};

void PrintTo(const RenameCase& c, std::ostream* os) {
    *os << c.name;
}

class Rename : public BodyCommands, public ::testing::WithParamInterface<RenameCase> {};

TEST_P(Rename, TakesAtMostTwentyCharactersOnTheBodyItWasOpenedOn) {
    const RenameCase& c = GetParam();
    editor().rename(body(3));
    ReplaceDialog& dialog = editor().renameDialog();
    // Rename replaces the whole name, so the search field is of no use and is greyed; Rename
    // Descendants uses the same dialog with it enabled.
    EXPECT_FALSE(XtIsSensitive(dialog.searchField()));
    EXPECT_EQ(dialogtest::fieldText(dialog.replaceField()), "Chest");
    // The dialog has to keep the body it was opened on. If OK asked for the current selection, the
    // Spine would get the new name, which the last expectation would catch.
    editor().setSelectedBody(2); // another row selected before OK
    dialogtest::setFieldText(dialog.replaceField(), c.typed);
    // No box comes when the name is taken.
    const std::string error = renameOkError(dialog);
    if (c.accepted) {
        EXPECT_EQ(error, "");
        EXPECT_EQ(pdName(3), c.typed);
        EXPECT_FALSE(dialog.isShown());
    } else {
        EXPECT_NE(error, "");
        EXPECT_EQ(pdName(3), "Chest");
        EXPECT_TRUE(dialog.isShown()) << "the dialog stays with the text";
        EXPECT_EQ(dialogtest::fieldText(dialog.replaceField()), c.typed);
        dialog.hide();
    }
    EXPECT_EQ(pdName(2), "Spine");
}

// Four times "Chest" is exactly 20 characters and one more letter makes 21, so both sides of the
// limit are tried. The percent signs show that the name is taken as text and not as a format.
INSTANTIATE_TEST_SUITE_P(
    Names, Rename,
    ::testing::Values(RenameCase{"twentyCharacters", "ChestChestChestChest", true},
                      RenameCase{"twentyOneCharacters", "ChestChestChestChestX", false},
                      RenameCase{"percentSigns", "Chest%d%s", true},
                      RenameCase{"empty", "", false}),
    [](const ::testing::TestParamInfo<RenameCase>& info) { return std::string(info.param.name); });

// A name the files could not give back as typed, or one another body has, is refused in the
// dialog with the reason; names the files hold as they are go through.
TEST_F(BodyCommands, RenameRefusesANameTheFilesWouldNotGiveBack) {
    // The accepted names hold a tab, a blank and punctuation inside, or a two-byte UTF-8 letter,
    // since only the ends and a leading quote matter. The last one is the body's present name,
    // which must not count as another body's.
    struct Case {
        const char* typed;
        const char* error; // null: renamed
    } cases[] = {
        {" Chest", "The Problem Definition body name cannot be saved: it begins or ends with a "
                   "blank."},
        {"\tChest", "The Problem Definition body name cannot be saved: it begins or ends with a "
                    "blank."},
        {"\"Chest", "The Problem Definition body name cannot be saved: it begins with a double "
                    "quote."},
        {"Spine", "Another body of the Problem Definition already has that name."},
        {"Ch\test {#;:}\\", nullptr},
        {"Ch\xc3\xa9st", nullptr},
        {"Chest", nullptr},
    };
    for (const Case& c : cases) {
        // An accepted case has renamed the body, so each case starts again from "Chest".
        model().setProbDefBodyName(body(3), "Chest");
        editor().rename(body(3));
        ReplaceDialog& dialog = editor().renameDialog();
        dialogtest::setFieldText(dialog.replaceField(), c.typed);
        const std::string error = renameOkError(dialog);
        if (!c.error) {
            EXPECT_EQ(error, "") << c.typed;
            EXPECT_EQ(pdName(3), c.typed);
            EXPECT_FALSE(dialog.isShown()) << c.typed;
            continue;
        }
        EXPECT_EQ(error, c.error) << c.typed;
        EXPECT_EQ(pdName(3), "Chest") << c.typed;
        EXPECT_TRUE(dialog.isShown()) << c.typed;
        // A refusal leaves the dialog up; it is hidden by hand so that the next case really opens
        // it.
        dialog.hide();
    }
    EXPECT_EQ(pdName(2), "Spine");
}

TEST_F(BodyCommands, TooLongANameIsReportedInItsWords) {
    editor().rename(body(3));
    // Twenty-one digits, one over the limit. The parameterised test only asks for some error,
    // while this one fixes its words.
    dialogtest::setFieldText(editor().renameDialog().replaceField(), "123456789012345678901");
    std::string error;
    kwtest::ModalDeadline deadline;
    kwtest::answerMessageBox("errorMessageBox", &error);
    editor().renameDialog().okPressed();
    kwtest::runFor(100);
    EXPECT_EQ(error, "The Problem Definition body name cannot be greater than 20 characters.");
    editor().renameDialog().hide();
}

TEST_F(BodyCommands, RenameDescendantsReplacesBelowTheBodyAndCutsToTwenty) {
    // Fifteen characters with three places to replace: "e" to "EE" adds one each and gives 18,
    // still under the limit.
    model().setProbDefBodyName(body(3), "ChestChestChest");
    editor().renameDescendants(body(2));
    ReplaceDialog& dialog = editor().renameDialog();
    EXPECT_TRUE(XtIsSensitive(dialog.searchField()));
    EXPECT_EQ(dialogtest::fieldText(dialog.searchField()), "");
    dialogtest::setFieldText(dialog.searchField(), "e");
    dialogtest::setFieldText(dialog.replaceField(), "EE");
    // The command must work below the Spine, the body it was opened on, and not below the row now
    // selected.
    editor().setSelectedBody(1);
    dialog.okPressed();
    EXPECT_FALSE(dialog.isShown());
    EXPECT_EQ(pdName(2), "Spine") << "the body itself keeps its name";
    EXPECT_EQ(pdName(3), "ChEEstChEEstChEEst");
    EXPECT_EQ(pdName(4), "HEEad");

    editor().renameDescendants(body(2));
    dialogtest::setFieldText(dialog.searchField(), "EE");
    dialogtest::setFieldText(dialog.replaceField(), "eeee");
    dialog.okPressed();
    // Each "EE" becomes four letters, so the three groups grow from 6 to 8 characters, 24 in all;
    // the first 20 end in the middle of the third group.
    EXPECT_EQ(pdName(3), "CheeeestCheeeestChee") << "cut to its first 20 characters";
    EXPECT_EQ(pdName(4), "Heeeead");
}

// Names Rename Descendants would make that the files could not give back, or that two bodies
// would share (also once cut to twenty characters), are refused with the dialog kept up with
// its texts and no body renamed; the rest are taken.
TEST_F(BodyCommands, RenameDescendantsRefusesNamesTheFilesWouldNotGiveBack) {
    // In TwoCutToOne "Xa" and "Xb" become 21 characters each, differing only in the last, and the
    // cut to 20 makes them equal. NothingFound is accepted although its replacement is a lone
    // blank, because no name contains "zz" and so no bad name arises.
    struct Case {
        const char* label;
        const char* chest; // the names below Spine before the command
        const char* head;
        const char* search;
        const char* with;
        const char* error; // null: renamed
        // The expected names after an accepted command; null in the refused cases, where the names
        // from before are compared instead.
        const char* chestAfter;
        const char* headAfter;
    } cases[] = {
        {"LeadingBlank", "Chest", "Head", "C", " C",
         "The Problem Definition body name ' Chest' cannot be saved: it begins or ends with a "
         "blank.",
         nullptr, nullptr},
        {"LeadingQuote", "Chest", "Head", "H", "\"H",
         "The Problem Definition body name '\"Head' cannot be saved: it begins with a double "
         "quote.",
         nullptr, nullptr},
        {"NameOfABodyAbove", "Chest", "Head", "Head", "Pelvis",
         "Two bodies of the Problem Definition would have the name 'Pelvis'.", nullptr, nullptr},
        {"NameOfABodyNotRenamed", "Chest", "Head", "Chest", "Head",
         "Two bodies of the Problem Definition would have the name 'Head'.", nullptr, nullptr},
        {"TwoCutToOne", "Xa", "Xb", "X", "12345678901234567890",
         "Two bodies of the Problem Definition would have the name '12345678901234567890'.",
         nullptr, nullptr},
        {"FreshNameTaken", "Chest", "Head", "Chest", "Chest2", nullptr, "Chest2", "Head"},
        {"QuoteInsideAndUtf8", "Chest", "Head", "e", "\"\xc3\xa9", nullptr, "Ch\"\xc3\xa9st",
         "H\"\xc3\xa9"
         "ad"},
        {"NothingFound", "Chest", "Head", "zz", " ", nullptr, "Chest", "Head"},
    };
    for (const Case& c : cases) {
        model().setProbDefBodyName(body(3), c.chest);
        model().setProbDefBodyName(body(4), c.head);
        editor().renameDescendants(body(2));
        ReplaceDialog& dialog = editor().renameDialog();
        dialogtest::setFieldText(dialog.searchField(), c.search);
        dialogtest::setFieldText(dialog.replaceField(), c.with);
        const std::string error = renameOkError(dialog);
        if (!c.error) {
            EXPECT_EQ(error, "") << c.label;
            EXPECT_FALSE(dialog.isShown()) << c.label;
            EXPECT_EQ(pdName(3), c.chestAfter) << c.label;
            EXPECT_EQ(pdName(4), c.headAfter) << c.label;
            continue;
        }
        EXPECT_EQ(error, c.error) << c.label;
        EXPECT_TRUE(dialog.isShown()) << c.label;
        EXPECT_EQ(dialogtest::fieldText(dialog.searchField()), c.search) << c.label;
        EXPECT_EQ(dialogtest::fieldText(dialog.replaceField()), c.with) << c.label;
        // Both names are checked even when only one of them was at fault: the command renames all
        // the bodies or none.
        EXPECT_EQ(pdName(3), c.chest) << c.label;
        EXPECT_EQ(pdName(4), c.head) << c.label;
        dialog.hide();
    }
    EXPECT_EQ(pdName(1), "Pelvis");
    EXPECT_EQ(pdName(2), "Spine");
}

// Rename and Rename Descendants carry the scale definition's records over to the new names,
// each record once (a name made from another renamed one is not renamed again), so that the
// saved definition reads back with all of them.
TEST_F(BodyCommands, RenamingCarriesTheScaleDefinitionsRecordsAlong) {
    typedef KhScaleDefData::PositionConst_t Position;
    typedef KhScaleDefData::GlobalConst_t Global;
    struct Case {
        const char* label;
        const char* chest; // the names of bodies 3 and 4 before
        const char* head;
        // Also chooses the command, since Rename has no use for a search text.
        const char* search; // null: Rename of body 3
        const char* with;
        // Five groups parted by bars: body scalings, position constraints as body<parent, global
        // constraints, then the pose's position and global constraints. In OncePerRecord "A"
        // becomes "AA" and "AA" becomes "AAAA"; renaming one body after the other would turn the
        // first one's records into "AAAA" as well.
        std::string records; // afterwards
    } cases[] = {
        {"Rename", "Chest", "Head", nullptr, "Torso",
         "Pelvis Spine Torso Head | Head<Torso | Torso | Torso<Spine Head<GLOBAL | Head"},
        {"RenameDescendants", "Chest", "Head", "e", "E",
         "Pelvis Spine ChEst HEad | HEad<ChEst | ChEst | ChEst<Spine HEad<GLOBAL | HEad"},
        {"OncePerRecord", "A", "AA", "A", "AA",
         "Pelvis Spine AA AAAA | AAAA<AA | AA | AA<Spine AAAA<GLOBAL | AAAA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The names are set before the records are built, so that the records name the bodies as
        // the problem definition does when the command starts.
        model().setProbDefBodyName(body(3), c.chest);
        model().setProbDefBodyName(body(4), c.head);
        KhScaleDefData& sd = model().scaleDef();
        sd.bodyScalings.resize(0);
        sd.positionConstraints.resize(0);
        sd.globalConstraints.resize(0);
        sd.poses.deleteAll();
        scaleBodies(sd, {"Pelvis", "Spine", c.chest, c.head});
        Position p;
        p.bodyName = c.head;
        p.parentName = c.chest;
        sd.positionConstraints.append(p);
        Global g;
        g.bodyName = c.chest;
        g.local = g.global = KtPoint(0, 1, 0);
        sd.globalConstraints.append(g);
        auto* pose = new KhScaleDefData::Pose_t;
        pose->name = "Stand";
        // The same two local records are changed and appended again; the array keeps copies, so
        // the ones appended earlier are not affected.
        p.bodyName = c.chest;
        p.parentName = "Spine";
        pose->positionConstraints.append(p);
        p.bodyName = c.head;
        p.parentName = "GLOBAL";
        pose->positionConstraints.append(p);
        g.bodyName = c.head;
        pose->globalConstraints.append(g);
        sd.poses.append(pose);

        ReplaceDialog& dialog = editor().renameDialog();
        if (c.search) {
            editor().renameDescendants(body(2));
            dialogtest::setFieldText(dialog.searchField(), c.search);
        } else {
            editor().rename(body(3));
        }
        dialogtest::setFieldText(dialog.replaceField(), c.with);
        EXPECT_EQ(renameOkError(dialog), "");

        // Flattens the names into one line, so that the edited definition and the one read back
        // are compared with the same expected text, order included.
        auto records = [](const KhScaleDefData& d) {
            std::string text;
            for (int i = 0; i < d.bodyScalings.count(); ++i)
                text += (i ? " " : "") + str(d.bodyScalings[i].bodyName);
            text += " |";
            for (int i = 0; i < d.positionConstraints.count(); ++i)
                text += " " + str(d.positionConstraints[i].bodyName) + "<" +
                        str(d.positionConstraints[i].parentName);
            text += " |";
            for (int i = 0; i < d.globalConstraints.count(); ++i)
                text += " " + str(d.globalConstraints[i].bodyName);
            text += " |";
            for (int k = 0; k < d.poses.count(); ++k) {
                const KhScaleDefData::Pose_t& q = *d.poses[k];
                for (int i = 0; i < q.positionConstraints.count(); ++i)
                    text += " " + str(q.positionConstraints[i].bodyName) + "<" +
                            str(q.positionConstraints[i].parentName);
                text += " |";
                for (int i = 0; i < q.globalConstraints.count(); ++i)
                    text += " " + str(q.globalConstraints[i].bodyName);
            }
            return text;
        };
        EXPECT_EQ(records(sd), c.records);

        KhScaleDefData back;
        const std::string file = writeAndReadBack(sd, back);
        // Equal text here means that the file's reader recognised each renamed body; a record left
        // under an old name would be missing.
        EXPECT_EQ(records(back), c.records) << file;
    }
}

// ---- Body type ----

TEST_F(BodyCommands, EditTypeFillsFromTheBodyAndStoresOnIt) {
    editor().editType(body(4));
    MotifBodyTypeEditDialog& dialog = editor().bodyTypeDialog();
    EXPECT_EQ(str(dialog.title()), "Edit Head Type");
    EXPECT_EQ(dialog.body(), body(4));
    // The last argument makes Motif call the toggle's value-changed callbacks, so the dialog
    // reacts as it does to a click; setting the state alone would change only the picture.
    XmToggleButtonSetState(dialog.typeOneToggle(), True, True);
    // The list finds its rows by a client pointer that carries the variable's id as a number, so
    // 13 is cast and never dereferenced.
    dialog.sysVarList().selectClosure(reinterpret_cast<void*>(intptr_t(13)), true);
    dialogtest::setFieldText(dialog.xField(), "0");
    dialogtest::setFieldText(dialog.yField(), "1");
    dialogtest::setFieldText(dialog.zField(), "0");
    dialogtest::setFieldText(dialog.lengthField(), "2.5");
    // As with Rename, the record has to go to the Head that the dialog was opened on; the check on
    // the pelvis below would show it landing on the selection.
    editor().setSelectedBody(1);
    dialog.okPressed();
    EXPECT_FALSE(dialog.isShown());
    ASSERT_TRUE(model().hasTypeOneInfo(body(4)));
    EXPECT_FLOAT_EQ(model().typeOneInfo(body(4))->length, 2.5f);
    EXPECT_FALSE(model().hasTypeOneInfo(body(1)));

    editor().editType(body(4));
    XmToggleButtonSetState(dialog.typeZeroToggle(), True, True);
    dialog.okPressed();
    EXPECT_FALSE(model().hasTypeOneInfo(body(4))) << "type 0 removes the record";
}

// ---- Mapping and transforms ----

class TransformCommands : public BodyCommands {
public:
    // The Head's transform row of that variable.
    MotifTFItem* headTransform(int sysVarId) {
        // Looks only at the direct children of the mapping row, so a variable used inside a
        // combination is not found. Null when no plain transform uses the variable.
        MotifMappingGroupItem* group = rowOfBody<MotifMappingGroupItem>(4);
        if (!group)
            return nullptr;
        for (KwHListItem* child : group->childVector()) {
            MotifTFItem* row = dynamic_cast<MotifTFItem*>(child);
            if (row && row->transform()->sysVarId() == sysVarId)
                return row;
        }
        return nullptr;
    }
    // Converts the Head's rotation on variable 13 (its Z rotation) and gives its new row.
    MotifTFLinCombItem* convertedHeadRotation() {
        MotifTFItem* row = headTransform(13);
        if (!row)
            return nullptr;
        editor().convertToLinearCombination(row);
        // Asks the list again, because converting replaces the transform and the row passed in no
        // longer stands for it. It is the body's first combination row, so this suits a Head with
        // no other combination.
        return rowOfBody<MotifTFLinCombItem>(4);
    }
    // A plain transform gives no combination and is passed over; null when the body has none. The
    // object belongs to the model, so setting its constant changes the model at once, but the
    // lists learn of it only when marked dirty.
    KaSysVarComb* firstComb(int id) {
        KaUnlockedBodyMap& map = mapOf(id);
        for (int i = 0; i < map.count(); ++i)
            if (KaSysVarComb* c = map[i]->sysVarComb())
                return c;
        return nullptr;
    }
    // A running total since the callback was set; successive expectations in one test therefore go
    // up.
    int mappingNotices() {
        int n = 0;
        for (const std::string& call : callback.calls)
            n += call == "mappingChanged";
        return n;
    }
    // Writes the map as one line in stored order: "rz13" is a rotation about Z on variable 13, and
    // "rz[13*1 16*0.5]+0" one on a combination with its terms, coefficients and constant.
    // Constants appear as stored, so a rotation's is in radians.
    std::string headMap() {
        std::ostringstream os;
        const KaUnlockedBodyMap& map = mapOf(4);
        for (int i = 0; i < map.count(); ++i) {
            const KaUnlockedTransform* t = map[i];
            if (t->isSimple() && t->sysVarId() == 0)
                continue; // undriven
            // The blank depends on whether something has been written and not on the index,
            // because skipped transforms may come first.
            os << (os.tellp() > 0 ? " " : "") << (t->isRotation() ? "r" : "t") << "xyz"[t->axis()];
            if (const KaSysVarComb* c = t->sysVarComb()) {
                os << "[";
                for (int k = 0; k < c->numTerms(); ++k)
                    os << (k ? " " : "") << c->termId(k) << "*" << c->termCoefficient(k);
                os << "]+" << c->constant();
            } else {
                os << t->sysVarId();
            }
        }
        return os.str();
    }
};

TEST_F(TransformCommands, EditMappingCommitsWithTheIdsClosedUpAndCancelKeepsTheModel) {
    // A gap in the ids: Spine's X rotation undriven and its variable 9 gone.
    model().clearBodyTransform(body(2), 0, 2);
    // The table now has 14 variables with 15 as the highest id, which is the gap that the commit
    // has to close.
    model().sysVars.remove(9);
    editor().markAllListsDirty();
    MotifBodyMapEditDialog& dialog = editor().bodyMapDialog();

    editor().edit(rowOfBody<MotifMappingGroupItem>(4));
    EXPECT_EQ(str(dialog.title()), "Head Mapping");
    ASSERT_TRUE(dialog.isShown());
    // False asks for a translation and 0 for the X axis. It goes into the dialog's copy, so Cancel
    // must leave neither the transform nor a variable behind.
    dialog.addTransform(false, 0);
    dialog.cancelPressed();
    EXPECT_FALSE(dialog.isShown());
    EXPECT_EQ(headMap(), "rz13 ry14 rx15") << "Cancel leaves the model untouched";
    EXPECT_EQ(mappingNotices(), 0);

    editor().edit(rowOfBody<MotifMappingGroupItem>(4));
    editor().setSelectedBody(1);
    // Nothing was edited this time, yet OK still commits and renumbers; the selection was moved
    // first to show that the copy goes back to the Head.
    dialog.okPressed();
    EXPECT_FALSE(dialog.isShown());
    EXPECT_EQ(dialog.editedBodyMap().bodyId(), -1) << "the copy is reset";
    EXPECT_EQ(mappingNotices(), 1);
    // Every variable from 10 up moved down one, every reference with it.
    EXPECT_EQ(headMap(), "rz12 ry13 rx14");
    EXPECT_EQ(model().sysVars.highestId(), model().sysVars.count()) << "no gap";
    // Descriptions have to move with their ids: what was variable 13 is now 12 and keeps its name.
    EXPECT_EQ(str(model().sysVarDescription(12)), "Head RZ");
    EXPECT_EQ(rowOfBody<MotifTFItem>(4)->transform()->sysVarId(), 12) << "lists rebuilt";

    // A transform added in the dialog comes with its new variable.
    editor().edit(rowOfBody<MotifMappingGroupItem>(4));
    dialog.addTransform(false, 0);
    dialog.okPressed();
    // Closing the gap left variables 1 to 14, so the new translation gets 15.
    EXPECT_EQ(headMap(), "rz12 ry13 rx14 tx15");
    ASSERT_TRUE(model().isSysVarValid(15));
    EXPECT_TRUE(model().sysVars[15].committed);
    EXPECT_EQ(mappingNotices(), 2);
}

TEST_F(TransformCommands, RenumberingClosesTheDialogsThatHoldVariableIds) {
    editor().edit(headTransform(14));
    ASSERT_TRUE(editor().variableChooser().isShown());
    // Another body's mapping is committed while the chooser still holds id 14. Ids may shift in a
    // commit, so the chooser must close even though this map was not changed.
    editor().edit(rowOfBody<MotifMappingGroupItem>(1));
    editor().bodyMapDialog().okPressed();
    EXPECT_FALSE(editor().variableChooser().isShown());
    // A dialog the user still reaches does not act on what it was filled with.
    editor().variableChooser().select(1);
    editor().variableChooser().okPressed();
    EXPECT_EQ(headMap(), "rz13 ry14 rx15");

    // A new model closes them too, the body-map dialog without committing its copy.
    editor().edit(rowOfBody<MotifMappingGroupItem>(4));
    editor().bodyMapDialog().addTransform(true, 0);
    // Attaching the same model counts as attaching a new one. The rotation just added exists only
    // in the dialog's copy and has to be lost with it.
    editor().setModel(&model());
    EXPECT_FALSE(editor().bodyMapDialog().isShown());
    EXPECT_EQ(headMap(), "rz13 ry14 rx15");
}

// Each dialog that shows system-variable ids, the body type dialog among them, closes before
// the variables are renumbered and when a model is attached; OK afterwards stores nothing.
struct IdDialogCase {
    const char* name;
    // Opens the dialog on the Head and gives it.
    std::function<KwDialogBase&(TransformCommands&)> open;
};

void PrintTo(const IdDialogCase& c, std::ostream* os) {
    *os << c.name;
}

class IdDialogs : public TransformCommands, public ::testing::WithParamInterface<IdDialogCase> {};

// Both occasions are tried on one dialog, so it must also open again properly after having been
// closed.
TEST_P(IdDialogs, CloseOnRenumberingAndOnANewModel) {
    KwDialogBase& dialog = GetParam().open(*this);
    ASSERT_TRUE(dialog.isShown());
    // Read after opening, because two of the cases turn the Head's rotation into a combination in
    // order to have a row to open.
    const std::string before = headMap();
    editor().closeSysVarIdDialogs();
    EXPECT_FALSE(dialog.isShown()) << "before renumbering";
    dialog.okPressed();
    EXPECT_EQ(headMap(), before);

    // The address is compared because the editor keeps one dialog of each kind; a second object
    // would leave the reference above watching the wrong one.
    ASSERT_EQ(&GetParam().open(*this), &dialog);
    ASSERT_TRUE(dialog.isShown());
    editor().setModel(&model());
    EXPECT_FALSE(dialog.isShown()) << "on a new model";
}

INSTANTIATE_TEST_SUITE_P(
    Families, IdDialogs,
    ::testing::Values(
        IdDialogCase{"bodyType",
                     [](TransformCommands& t) -> KwDialogBase& {
                         t.editor().editType(t.body(4));
                         return t.editor().bodyTypeDialog();
                     }},
        IdDialogCase{"bodyMap",
                     [](TransformCommands& t) -> KwDialogBase& {
                         t.editor().markAllListsDirty();
                         t.editor().edit(t.rowOfBody<MotifMappingGroupItem>(4));
                         return t.editor().bodyMapDialog();
                     }},
        IdDialogCase{"variableChooser",
                     [](TransformCommands& t) -> KwDialogBase& {
                         t.editor().markAllListsDirty();
                         t.editor().edit(t.headTransform(14));
                         return t.editor().variableChooser();
                     }},
        IdDialogCase{"combinationTerm",
                     [](TransformCommands& t) -> KwDialogBase& {
                         t.editor().markAllListsDirty();
                         // The case runs twice on the same model. The second time the combination
                         // is already there, and variable 13 no longer has a plain row to convert.
                         if (!t.rowOfBody<MotifTFCombSingleItem>(4))
                             t.convertedHeadRotation();
                         t.editor().edit(t.rowOfBody<MotifTFCombSingleItem>(4));
                         return t.editor().combinationDialog();
                     }},
        IdDialogCase{"constant",
                     [](TransformCommands& t) -> KwDialogBase& {
                         t.editor().markAllListsDirty();
                         // The constant's row exists only below a combination, so the rotation is
                         // converted on the first opening and found on the second.
                         if (!t.rowOfBody<MotifTFConstItem>(4))
                             t.convertedHeadRotation();
                         t.editor().edit(t.rowOfBody<MotifTFConstItem>(4));
                         return t.editor().constantDialog();
                     }}),
    [](const ::testing::TestParamInfo<IdDialogCase>& info) { return std::string(info.param.name); });

TEST_F(TransformCommands, EditSystemVariableActsOnTheTransformItWasOpenedOn) {
    editor().edit(headTransform(14));
    StdSysVarChooserDialog& chooser = editor().variableChooser();
    EXPECT_EQ(str(chooser.title()), "Edit System Variable");
    EXPECT_EQ(chooser.selectedId(), 14);
    // The lists are rebuilt and another row is selected before OK.
    editor().markAllListsDirty();
    editor().setSelectedBody(1);
    // Variable 2 already drives the pelvis; sharing it is allowed, and only the Head's Y rotation
    // may change.
    chooser.select(2);
    chooser.okPressed();
    EXPECT_FALSE(chooser.isShown());
    EXPECT_EQ(headMap(), "rz13 ry2 rx15");
    EXPECT_EQ(mappingNotices(), 1);

    // The transform goes before OK: nothing changes.
    editor().edit(headTransform(13));
    editor().convertToLinearCombination(headTransform(15));
    editor().edit(headTransform(13));
    // Takes the Z rotation out of the model behind the open chooser. OK then has no transform to
    // act on, and variable 3 must appear nowhere in the map.
    model().clearBodyTransform(body(4), 2, 2);
    chooser.select(3);
    chooser.okPressed();
    EXPECT_EQ(headMap(), "ry2 rx[15*1]+0");
}

TEST_F(TransformCommands, ConvertingGivesOneFullTermAndAZeroOffset) {
    MotifTFLinCombItem* combination = convertedHeadRotation();
    ASSERT_NE(combination, nullptr);
    // One term with coefficient 1 and a constant of 0 gives 1 * v13 + 0, the same value as before;
    // that is why no change of the mapping is announced below.
    EXPECT_EQ(headMap(), "rz[13*1]+0 ry14 rx15");
    EXPECT_EQ(joined(outline(combination, true)),
              "term [" + str(combination->childVector()[0]->text()) + "] leaf\n"
              "constant [Offset: 0 Degrees] leaf\n");
    // The row shows the coefficient as a percentage, 100 for the stored 1.
    EXPECT_NE(str(combination->childVector()[0]->text()).find("100"), std::string::npos);
    EXPECT_EQ(mappingNotices(), 0) << "the pose does not change";
}

TEST_F(TransformCommands, AppendedTermsMakeTheNewVariableOrUseAnExistingOne) {
    MotifTFLinCombItem* combination = convertedHeadRotation();
    ASSERT_NE(combination, nullptr);
    editor().appendTerm(combination);
    MotifCombinationEditDialog& dialog = editor().combinationDialog();
    EXPECT_EQ(str(dialog.title()), "Append Linear Combination");
    // The problem has variables 1 to 15, so the next free id is 16. The dialog offers it already,
    // but the table gets it only with OK, so that Cancel leaves no stray variable.
    EXPECT_EQ(dialog.selectedId(), 16) << "the new variable preselected";
    EXPECT_EQ(dialogtest::fieldText(dialog.percentageField()), "100");
    EXPECT_FALSE(model().isSysVarValid(16)) << "not made before OK";
    editor().markAllListsDirty();
    dialog.okPressed();
    EXPECT_FALSE(dialog.isShown());
    ASSERT_TRUE(model().isSysVarValid(16));
    EXPECT_EQ(str(model().sysVarDescription(16)), "Head combination rotation z term");
    EXPECT_EQ(headMap(), "rz[13*1 16*1]+0 ry14 rx15");
    EXPECT_EQ(mappingNotices(), 1);

    editor().appendTerm(rowOfBody<MotifTFLinCombItem>(4));
    dialog.select(1);
    // Percentages are stored divided by 100, so 50 becomes the coefficient 0.5. Variable 1 exists
    // already and the table stays at 16.
    dialogtest::setFieldText(dialog.percentageField(), "50");
    dialog.okPressed();
    EXPECT_EQ(model().sysVars.count(), 16) << "an existing variable changes no table";
    EXPECT_EQ(headMap(), "rz[13*1 16*1 1*0.5]+0 ry14 rx15");

    // Cancel only hides.
    editor().appendTerm(rowOfBody<MotifTFLinCombItem>(4));
    dialog.cancelPressed();
    EXPECT_EQ(model().sysVars.count(), 16);
    EXPECT_EQ(headMap(), "rz[13*1 16*1 1*0.5]+0 ry14 rx15");
}

TEST_F(TransformCommands, TermsAreEditedAndRemovedDownToTheOffset) {
    ASSERT_NE(convertedHeadRotation(), nullptr);
    MotifTFCombSingleItem* term = rowOfBody<MotifTFCombSingleItem>(4);
    ASSERT_NE(term, nullptr);
    editor().edit(term);
    MotifCombinationEditDialog& dialog = editor().combinationDialog();
    EXPECT_EQ(str(dialog.title()), "Edit Linear Combination");
    EXPECT_EQ(dialog.selectedId(), 13);
    dialog.select(5);
    // The term changes both its variable and its weight: 25 percent of variable 5 is stored as
    // 0.25.
    dialogtest::setFieldText(dialog.percentageField(), "25");
    editor().markAllListsDirty(); // the row is gone by OK
    dialog.okPressed();
    EXPECT_EQ(headMap(), "rz[5*0.25]+0 ry14 rx15");
    EXPECT_EQ(mappingNotices(), 1);

    // A percentage that does not read keeps the dialog open and stores nothing.
    editor().edit(rowOfBody<MotifTFCombSingleItem>(4));
    dialogtest::setFieldText(dialog.percentageField(), "abc");
    {
        std::string error;
        kwtest::ModalDeadline deadline;
        // The answer is arranged before OK, since the error box is modal and would otherwise hold
        // the call below.
        kwtest::answerMessageBox("errorMessageBox", &error);
        dialog.okPressed();
        kwtest::runFor(100);
        EXPECT_NE(error, "");
    }
    EXPECT_TRUE(dialog.isShown());
    dialog.cancelPressed();
    EXPECT_EQ(headMap(), "rz[5*0.25]+0 ry14 rx15");

    editor().removeTerm(rowOfBody<MotifTFCombSingleItem>(4));
    // Removing the last term does not turn the transform back or delete it; an empty combination
    // with its constant stays, and the offset row with it.
    EXPECT_EQ(headMap(), "rz[]+0 ry14 rx15");
    MotifTFLinCombItem* combination = rowOfBody<MotifTFLinCombItem>(4);
    ASSERT_NE(combination, nullptr);
    EXPECT_EQ(joined(outline(combination)), "constant leaf\n") << "only the offset row is left";
    // One for the edited term and one for the removed one; the refused percentage and the Cancel
    // announced nothing.
    EXPECT_EQ(mappingNotices(), 2);
}

TEST_F(TransformCommands, ARotationOffsetIsShownInDegreesAndStoredInRadians) {
    ASSERT_NE(convertedHeadRotation(), nullptr);
    firstComb(4)->setConstant(0.5f);
    editor().markAllListsDirty();
    editor().edit(rowOfBody<MotifTFConstItem>(4));
    ConstantEditDialog& dialog = editor().constantDialog();
    EXPECT_EQ(str(dialog.title()), "Edit Constant");
    // 0.5 radians times 57.2958 is 28.6479 degrees; the field converts for display while the model
    // keeps radians.
    EXPECT_EQ(dialogtest::fieldText(dialog.constantField()), "28.6479");
    dialogtest::setFieldText(dialog.constantField(), "90");
    editor().markAllListsDirty();
    dialog.okPressed();
    // The way back: 90 degrees times 0.017453292 is about 1.5708 radians.
    EXPECT_FLOAT_EQ(firstComb(4)->constant(), 90 * 0.017453292f);
    EXPECT_EQ(mappingNotices(), 1);

    // A translation's offset is shown and stored as it is.
    MotifTFItem* row = nullptr;
    MotifMappingGroupItem* pelvis = rowOfBody<MotifMappingGroupItem>(1);
    for (KwHListItem* child : pelvis->childVector())
        if (!row)
            row = dynamic_cast<MotifTFItem*>(child);
    // The pelvis's first plain row is expected to be a translation; on a rotation the unconverted
    // values below would be wrong, so the test stops here.
    ASSERT_TRUE(row && row->transform()->isTranslation());
    editor().convertToLinearCombination(row);
    firstComb(1)->setConstant(0.5f);
    editor().markAllListsDirty();
    editor().edit(rowOfBody<MotifTFConstItem>(1));
    EXPECT_EQ(dialogtest::fieldText(dialog.constantField()), "0.5");
    dialogtest::setFieldText(dialog.constantField(), "-3");
    dialog.okPressed();
    // Stored as typed, -3, with no degree factor, and the negative sign is kept.
    EXPECT_FLOAT_EQ(firstComb(1)->constant(), -3.0f);
}

// A body of the problem definition without a body map: its mapping starts from an empty map
// and its deletion counts no degrees of freedom.
TEST_F(TransformCommands, ABodyWithoutAMapIsEditedAndDeletedWithoutHarm) {
    // Removes the whole map and not just its transforms, so the model then gives null for the Head
    // and the helpers that dereference the map cannot be used until it has one again.
    model().mapping()->removeBodyMap(4);
    editor().markAllListsDirty();
    MotifMappingGroupItem* group = rowOfBody<MotifMappingGroupItem>(4);
    ASSERT_NE(group, nullptr) << "the body still has its mapping row";
    {
        editor().edit(group);
        MotifBodyMapEditDialog& dialog = editor().bodyMapDialog();
        ASSERT_TRUE(dialog.isShown());
        EXPECT_EQ(dialog.editedBodyMap().count(), 0);
        dialog.addTransform(true, 1);
        dialog.okPressed();
        ASSERT_NE(model().unlockedBodyMap(body(4)), nullptr);
        // Variables 13 to 15 stay in the table although nothing on the Head uses them now, so the
        // added Y rotation gets 16. The commit also had to make the map it stores into.
        EXPECT_EQ(headMap(), "ry16");
        // Back to no map at all, which the deletion below has to count as zero degrees of freedom;
        // the question therefore names only the markers.
        model().mapping()->removeBodyMap(4);
        editor().markAllListsDirty();
    }
    std::string question;
    answering(true, &question, [&] { editor().deleteFromProbDef(body(4)); });
    EXPECT_EQ(question, "3 markers will be deleted.");
    EXPECT_FALSE(model().isBodyInProbDef(body(4)));
}

} // namespace
