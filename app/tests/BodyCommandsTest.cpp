// The body, mapping and transform commands in the program: the main window on the sample with
// its tabbed editor and 3D view. Each transform command opens its dialog under its title, a
// converted transform leaves the pose as it was, edits of the mapping reach the 3D view's
// copy, deleting bodies asks the counted question, renaming keeps to 20 characters, and the
// saved member files read back with every change.
#include "app/tests/SaveTestSupport.h"

#include <Xm/MessageB.h>
#include <Xm/TextF.h>

#include <functional>

#include "app/MainWindowSeams.h"
#include "dialogs/EditorBodyCommands.h"
#include "dialogs/EditorTransformCommands.h"
#include "dialogs/MotifTextInfoWidget.h"
#include "dialogs/testsupport/EditorHarness.h"
#include "editor/ProbSpecModel.h"
#include "scene/KagBody.h"
#include "editor/TempMarker.h"
#include "model/KaBodyMap.h"
#include "model/KaGraphicMapping.h"
#include "model/KaTransform.h"
#include "scene/KagModel.h"
#include "toolkit/KtList.h"
#include "view3d/MotifThreeDView.h"

namespace {

std::string str(const KtStr& s) {
    return s.charsOrEmpty();
}

// The sample loaded into the main window; the bodies by name.
class BodyCommandsInVandra : public apptest::SampleInVandra {
public:

    KagBody* body(const char* name) { return model().sceneModel()->findBody(name); }
    KaUnlockedBodyMap& mapOf(const char* name) { return *model().unlockedBodyMap(body(name)); }

    // The row of that kind below the body's row of the hierarchy list (not below its child
    // bodies), the first one for which `which` holds.
    template <class Row>
    Row* rowOf(const char* name, std::function<bool(Row*)> which = nullptr) {
        std::function<KwHListItem*(KwHListItem*)> find = [&](KwHListItem* under) -> KwHListItem* {
            for (KwHListItem* child : under->childVector()) {
                MotifBodyItem* row = dynamic_cast<MotifBodyItem*>(child);
                if (row && row->body() == body(name))
                    return row;
                if (KwHListItem* found = find(child))
                    return found;
            }
            return nullptr;
        };
        std::function<Row*(KwHListItem*)> below = [&](KwHListItem* under) -> Row* {
            for (KwHListItem* child : under->childVector()) {
                if (dynamic_cast<MotifBodyItem*>(child))
                    continue;
                Row* row = dynamic_cast<Row*>(child);
                if (row && (!which || which(row)))
                    return row;
                if (Row* found = below(child))
                    return found;
            }
            return nullptr;
        };
        KwHListItem* bodyRow = find(&editor().hierarchyList().root());
        return bodyRow ? below(bodyRow) : nullptr;
    }
    MotifTFItem* transformOn(const char* name, int sysVarId) {
        return rowOf<MotifTFItem>(name, [sysVarId](MotifTFItem* row) {
            return row->transform()->sysVarId() == sysVarId;
        });
    }
    // The 3D view's copy of the body's map.
    const KaUnlockedBodyMap* sceneMapOf(const char* name) {
        const KaGraphicMapping* copy = main->window->threeDView().mappingCopy();
        return copy ? copy->bodyMap(body(name)->id()) : nullptr;
    }

    // Runs the command and answers its question (when one comes) with OK or Cancel.
    std::string answering(bool ok, const std::function<void()>& command) {
        std::string question;
        kwtest::ModalDeadline deadline;
        // The box is clicked once it is shown and placed (a click on a box the toolkit is
        // still placing is lost); the watch ends here, so that it never answers a later box.
        {
            kwtest::ShownWatch answer(main->shell, "questionMessageBox", [&](Widget box) {
                question = kwtest::messageBoxText(box);
                kwtest::click(
                    XmMessageBoxGetChild(box, ok ? XmDIALOG_OK_BUTTON : XmDIALOG_CANCEL_BUTTON));
            });
            command();
        }
        // After the watch: while it polls, the event loop is never idle.
        kwtest::waitIdle();
        return question;
    }

    // A picture of the 3D view's window.
    bool viewPicture(editorharness::Picture& picture, const std::string& name) {
        MotifThreeDView& view = main->window->threeDView();
        view.redraw();
        editorharness::settle();
        kwtest::runFor(300);
        std::string why;
        const std::string path = workspace.path(name);
        const bool ok = editorharness::screenshot(XtWindow(view.shell()), path, &why) &&
                        editorharness::readPicture(path, picture, &why);
        EXPECT_TRUE(ok) << why;
        return ok;
    }

};

// ---- Mapping and transform commands ----

struct DialogCase {
    const char* name;
    std::function<KwDialogBase&(BodyCommandsInVandra&)> open;
    const char* widgetName;
    const char* title;
};

void PrintTo(const DialogCase& c, std::ostream* os) {
    *os << c.name;
}

class TransformDialogs : public BodyCommandsInVandra,
                         public ::testing::WithParamInterface<DialogCase> {
public:
    using BodyCommandsInVandra::editor;
    using BodyCommandsInVandra::rowOf;
    using BodyCommandsInVandra::transformOn;
};

TEST_P(TransformDialogs, OpenUnderTheirNameAndTitle) {
    const DialogCase& c = GetParam();
    KwDialogBase& dialog = c.open(*this);
    kwtest::waitIdle();
    ASSERT_NE(dialog.dialogWidget(), nullptr);
    EXPECT_TRUE(dialog.isShown());
    EXPECT_EQ(std::string(XtName(dialog.dialogWidget())), c.widgetName);
    EXPECT_EQ(str(dialog.title()), c.title);
    EXPECT_EQ(XtParent(dialog.shell()), editor().widget()) << "parented to the editor";
    dialog.cancelPressed();
    EXPECT_FALSE(dialog.isShown());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, TransformDialogs,
    ::testing::Values(
        DialogCase{"editMapping",
                   [](BodyCommandsInVandra& t) -> KwDialogBase& {
                       auto& self = static_cast<TransformDialogs&>(t);
                       self.editor().edit(self.rowOf<MotifMappingGroupItem>("LHand"));
                       return self.editor().bodyMapDialog();
                   },
                   "bodyMapEditDialog", "LHand Mapping"},
        DialogCase{"editVariable",
                   [](BodyCommandsInVandra& t) -> KwDialogBase& {
                       auto& self = static_cast<TransformDialogs&>(t);
                       self.editor().edit(self.transformOn("Head", 14));
                       return self.editor().variableChooser();
                   },
                   "editTransformVariableDialog", "Edit System Variable"},
        DialogCase{"appendTerm",
                   [](BodyCommandsInVandra& t) -> KwDialogBase& {
                       auto& self = static_cast<TransformDialogs&>(t);
                       self.editor().appendTerm(self.rowOf<MotifTFLinCombItem>("Jaw"));
                       return self.editor().combinationDialog();
                   },
                   "sysVarCombinationEditDialog", "Append Linear Combination"},
        DialogCase{"editTerm",
                   [](BodyCommandsInVandra& t) -> KwDialogBase& {
                       auto& self = static_cast<TransformDialogs&>(t);
                       self.editor().edit(self.rowOf<MotifTFCombSingleItem>("Jaw"));
                       return self.editor().combinationDialog();
                   },
                   "sysVarCombinationEditDialog", "Edit Linear Combination"},
        DialogCase{"editConstant",
                   [](BodyCommandsInVandra& t) -> KwDialogBase& {
                       auto& self = static_cast<TransformDialogs&>(t);
                       self.editor().edit(self.rowOf<MotifTFConstItem>("Jaw"));
                       return self.editor().constantDialog();
                   },
                   "constantEditDialog", "Edit Constant"},
        DialogCase{"editType",
                   [](BodyCommandsInVandra& t) -> KwDialogBase& {
                       auto& self = static_cast<TransformDialogs&>(t);
                       self.editor().editType(self.model().sceneModel()->findBody("LForeArm"));
                       return self.editor().bodyTypeDialog();
                   },
                   "bodyTypeEditDialog", "Edit LForeArm Type"},
        DialogCase{"rename",
                   [](BodyCommandsInVandra& t) -> KwDialogBase& {
                       auto& self = static_cast<TransformDialogs&>(t);
                       self.editor().rename(self.model().sceneModel()->findBody("Jaw"));
                       return self.editor().renameDialog();
                   },
                   "searchAndReplaceDialog", "Search & Replace"}),
    [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

TEST_F(BodyCommandsInVandra, ConvertingATransformLeavesThePose) {
    MotifThreeDView& view = main->window->threeDView();
    view.show();
    kwtest::runFor(1000);
    // A pose away from zero, so that a wrong conversion would show.
    main->window->threeDView().setSysVarValue(13, 0.6f);
    editorharness::Picture before, after;
    ASSERT_TRUE(viewPicture(before, "before.png"));

    editor().convertToLinearCombination(transformOn("Head", 13));
    MotifTFLinCombItem* combination = rowOf<MotifTFLinCombItem>("Head");
    ASSERT_NE(combination, nullptr);
    ASSERT_EQ(combination->childCount(), 2);
    EXPECT_NE(str(combination->childAt(0)->text()).find("13"), std::string::npos);
    EXPECT_NE(str(combination->childAt(0)->text()).find("100"), std::string::npos);
    EXPECT_EQ(str(combination->childAt(1)->text()), "Offset: 0 Degrees");
    // The scene takes the converted mapping and is posed again with the same values.
    main->window->mappingChanged();
    main->window->threeDView().setSysVarValue(13, 0.6f);
    const KaUnlockedBodyMap* shown = sceneMapOf("Head");
    ASSERT_NE(shown, nullptr);
    int combinations = 0;
    for (int i = 0; i < shown->count(); ++i)
        combinations += (*shown)[i]->isComb();
    EXPECT_EQ(combinations, 1) << "the scene shows the converted map";
    ASSERT_TRUE(viewPicture(after, "after.png"));
    ASSERT_EQ(before.width, after.width);
    ASSERT_EQ(before.height, after.height);
    EXPECT_EQ(before.differingPixels(after, 0, 0, before.width, before.height), 0);
    EXPECT_GT(before.colourCount(0, 0, before.width, before.height), 3) << "the scene is drawn";
}

TEST_F(BodyCommandsInVandra, MappingEditsReachThe3DView) {
    editor().edit(transformOn("Head", 14));
    editor().variableChooser().select(2);
    editor().variableChooser().okPressed();
    ASSERT_NE(sceneMapOf("Head"), nullptr);
    EXPECT_TRUE(sceneMapOf("Head")->usesSysVar(2)) << "the variable chooser's OK";

    // Appended terms: the preselected new variable is made, an existing one changes no table.
    const int before = model().sysVars.count();
    editor().appendTerm(rowOf<MotifTFLinCombItem>("Jaw"));
    editor().combinationDialog().okPressed();
    EXPECT_EQ(model().sysVars.count(), before + 1);
    EXPECT_EQ(str(model().sysVarDescription(before + 1)), "Jaw combination rotation y term");
    EXPECT_TRUE(sceneMapOf("Jaw")->usesSysVar(before + 1));
    editor().appendTerm(rowOf<MotifTFLinCombItem>("Jaw"));
    editor().combinationDialog().select(3);
    editor().combinationDialog().okPressed();
    EXPECT_EQ(model().sysVars.count(), before + 1);
    EXPECT_TRUE(sceneMapOf("Jaw")->usesSysVar(3));

    // Removing every term leaves the constant.
    while (MotifTFCombSingleItem* term = rowOf<MotifTFCombSingleItem>("Jaw"))
        editor().removeTerm(term);
    MotifTFLinCombItem* combination = rowOf<MotifTFLinCombItem>("Jaw");
    ASSERT_NE(combination, nullptr);
    ASSERT_EQ(combination->childCount(), 1);
    EXPECT_NE(dynamic_cast<MotifTFConstItem*>(combination->childAt(0)), nullptr);
    EXPECT_FALSE(sceneMapOf("Jaw")->usesSysVar(3));
}

// ---- Body commands ----

struct DeleteCase {
    const char* name;
    const char* body;
    const char* question;
    std::vector<const char*> leaving; // the bodies that leave the problem definition
};

void PrintTo(const DeleteCase& c, std::ostream* os) {
    *os << c.name;
}

class DeleteInVandra : public BodyCommandsInVandra,
                       public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteInVandra, AsksWithTheSubtreesCountsAndCancelChangesNothing) {
    const DeleteCase& c = GetParam();
    const int markers = model().markerCount();
    EXPECT_EQ(answering(false, [&] { editor().deleteFromProbDef(body(c.body)); }), c.question);
    EXPECT_TRUE(model().isBodyInProbDef(body(c.body)));
    EXPECT_EQ(model().markerCount(), markers);

    EXPECT_EQ(answering(true, [&] { editor().deleteFromProbDef(body(c.body)); }), c.question);
    for (const char* name : c.leaving) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(model().isBodyInProbDef(body(name)));
        EXPECT_FALSE(model().hasMarkersOnBody(body(name)));
        EXPECT_FALSE(mapOf(name).hasTranslation() || mapOf(name).hasRotation());
    }
    EXPECT_TRUE(model().isBodyInProbDef(body("Chest")));
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, DeleteInVandra,
    ::testing::Values(
        DeleteCase{"aLeafWithMarkers", "LHand", "3 markers and 2 degrees of freedom will be deleted.",
                   {"LHand"}},
        DeleteCase{"anArmOfTwoBodies", "LForeArm",
                   "2 bodies will be deleted from the problem definition, also 6 markers and 3 "
                   "degrees of freedom will be deleted.",
                   {"LForeArm", "LHand"}},
        // The Head's Temp marker and the artificial marker whose partner is on the Chest
        // count; the Jaw's combinations drive three more axes.
        DeleteCase{"aHeadWithItsJaw", "Head",
                   "2 bodies will be deleted from the problem definition, also 5 markers and 9 "
                   "degrees of freedom will be deleted.",
                   {"Head", "Jaw"}}),
    [](const ::testing::TestParamInfo<DeleteCase>& info) { return std::string(info.param.name); });

TEST_F(BodyCommandsInVandra, TheBodyRowsTogglesReachTheScene) {
    MotifThreeDView& view = main->window->threeDView();
    editor().setHidden(body("Spine"), true);
    EXPECT_TRUE(view.isBodyHidden(body("Spine")));
    EXPECT_TRUE(editor().isHidden(body("Spine")));
    editor().setHidden(body("Spine"), false);
    EXPECT_FALSE(view.isBodyHidden(body("Spine")));
    editor().setAxesShown(body("Head"), true);
    EXPECT_TRUE(view.isBodyAxesShown(body("Head")));
    EXPECT_TRUE(editor().isAxesShown(body("Head")));
    editor().hideWithDescendants(body("LUpperArm"));
    EXPECT_TRUE(view.isBodyHidden(body("LHand")));
    editor().hideToRoot(body("RHand"));
    EXPECT_TRUE(view.isBodyHidden(body("Pelvis")));
}

// Every kind of change, saved by File > Save All Changes and read back by specprobe.
TEST_F(BodyCommandsInVandra, SavedMemberFilesShowEveryChange) {
    // Rename: 21 characters are refused, 20 taken.
    editor().rename(body("Jaw"));
    ReplaceDialog& rename = editor().renameDialog();
    XmTextFieldSetString(rename.replaceField(), const_cast<char*>("JawJawJawJawJawJawJaw"));
    {
        std::string error;
        kwtest::ModalDeadline deadline;
        {
            kwtest::ShownWatch answer(main->shell, "errorMessageBox", [&](Widget box) {
                error = kwtest::messageBoxText(box);
                kwtest::click(XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON));
            });
            rename.okPressed();
        }
        kwtest::waitIdle();
        EXPECT_EQ(error, "The Problem Definition body name cannot be greater than 20 characters.");
    }
    XmTextFieldSetString(rename.replaceField(), const_cast<char*>("LowerJaw%sWithTwenty"));
    rename.okPressed();
    EXPECT_EQ(str(model().probDefBodyName(body("Jaw"))), "LowerJaw%sWithTwenty");
    // Rename descendants: the results are cut to 20 characters.
    editor().renameDescendants(body("LUpperArm"));
    XmTextFieldSetString(rename.searchField(), const_cast<char*>("L"));
    XmTextFieldSetString(rename.replaceField(), const_cast<char*>("LeftSideOf"));
    rename.okPressed();
    EXPECT_EQ(str(model().probDefBodyName(body("LForeArm"))), "LeftSideOfForeArm");
    EXPECT_EQ(str(model().probDefBodyName(body("LUpperArm"))), "LUpperArm");

    editor().convertToLinearCombination(transformOn("Spine", 8));
    ASSERT_TRUE(rowOf<MotifTFLinCombItem>("Spine"));
    editor().edit(transformOn("Head", 14));
    editor().variableChooser().select(1);
    editor().variableChooser().okPressed();
    answering(true, [&] { editor().deleteFromProbDef(body("RHand")); });
    // A new translation in the body-map dialog makes variable 48.
    editor().edit(rowOf<MotifMappingGroupItem>("Spine"));
    editor().bodyMapDialog().addTransform(false, 0);
    editor().bodyMapDialog().okPressed();

    // File > Save All Changes writes the changed members to the paths of the .psp, asking
    // nothing: the markers left after the hand's went are numbered without gaps, the fix marker
    // kept from the loaded files included. No limit changed.
    EXPECT_EQ(apptest::filesWrittenBy(*main, apptest::kSaveAllChanges, workspace.dir.path()),
              (std::vector<std::string>{"sample.bdf", "sample.pdf", "sample.sdf"}));
    const testsupport::ProgramRun run = apptest::specprobeInfo(psp);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string& info = run.out;
    auto has = [&info](const std::string& text) {
        return info.find(text) != std::string::npos;
    };
    EXPECT_TRUE(has("body LowerJaw%sWithTwenty id=18")) << info;
    EXPECT_TRUE(has("body LeftSideOfForeArm id=7"));
    EXPECT_TRUE(has("body LeftSideOfHand id=8"));
    // The converted rotation, one full term and no offset, reads back as its variable.
    EXPECT_TRUE(has("body Spine id=2 parent=\"Pelvis\" base_transform=(ty=0.1) transforms=(rz=v7 ry=v8 rx=v9 tx=v48)")) << info;
    EXPECT_TRUE(has("body Head id=4 parent=\"Chest\" base_transform=(ty=0.3) transforms=(rz=v13 ry=v1 rx=v15)"));
    EXPECT_FALSE(has("body RHand"));
    EXPECT_FALSE(has("body=RHand"));
    EXPECT_TRUE(has("sys_var v48 description=\"Spine translation x\""));
    // The scaling definition counts the real markers left after the hand's three went.
    EXPECT_TRUE(has("scaling_params scale_real_count=45 "));
}

} // namespace
