// The window styles of the editor's member dialogs, each opened through the row command that
// creates it: modeless, so that the lists stay usable while it is up, except the few dialogs
// that hold the application's input; and which of them the window manager lets the user resize.
#include "EditorTestSupport.h"

#include "DialogTestSupport.h"

#include <Xm/MwmUtil.h>

#include <functional>
#include <string>

#include "dialogs/BodyPairDialog.h"
#include "dialogs/CreateMarkerDialog.h"
#include "dialogs/EditLimitsDialog.h"
#include "dialogs/MotifBodyMapEditDialog.h"
#include "dialogs/MotifBodyTypeEditDialog.h"
#include "dialogs/MotifEditScaleLimitsDialog.h"
#include "dialogs/ScalingCombinationEditDialog.h"
#include "dialogs/VarChooserDialogs.h"
#include "dialogs/VectorDialogs.h"
#include "dialogs/testsupport/RowSearch.h"
#include "editor/motif/MotifConstraintItems.h"
#include "editor/motif/MotifPoseItems.h"
#include "editor/motif/MotifScalingItems.h"
#include "editor/motif/MotifSysVarItems.h"

using namespace editortestsupport;

namespace {

// Each case opens one dialog through its row command in a freshly loaded editor and compares the
// dialog's widget name, managed state, style and resize function with the case's expectations. The
// fixture builds the editor and finds the rows. The lambdas in the table at the end pass those
// rows to the editor's commands and hand back the dialog widget, which the single test body
// inspects. The class is declared ahead because StyleCase stores a callable that takes the
// fixture, while the fixture takes StyleCase as its parameter type.
class MemberDialogStyles;

// One member dialog: the case name (its widget name, with the creating command where several
// commands create one dialog object), the tab whose rows the command needs, the command that
// opens the dialog, returning its dialog widget, and the style and resizing expected.
struct StyleCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest demands of parameter names.
    const char* name;
    // Need not be unique: three cases expect searchAndReplaceDialog and two expect
    // editScaleVarDialog.
    const char* widgetName;
    const char* tab;
    // Runs after the tab is up and while the box answerer is in place. A null result ends the case
    // as "the command made no dialog".
    std::function<Widget(MemberDialogStyles&)> open;
    unsigned char style;
    bool resizable;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StyleCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const StyleCase& c, std::ostream* os) {
    *os << c.name;
}

// GoogleTest makes a new object for each case, so no dialog or converted transform carries over
// from one case to the next. The helpers are public because the lambdas of the table call them
// from outside the class.
class MemberDialogStyles : public ::testing::TestWithParam<StyleCase> {
public:
    // The callback is set before the load, so the editor already has it while the problem comes
    // in. A failed load is fatal here, and the test body then does not run.
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        harness.reset(new editorharness::EditorHarness(900, 600));
        editor().setCallback(&callback);
        std::string why;
        ASSERT_TRUE(harness->load(writeProblem(dir, editortest::FixtureSize::Typical), &why))
            << why;
    }
    // The test body leaves its dialog up, modal ones included, so the dialogs are unmanaged while
    // the editor still exists. The explicit reset matters: callback is declared after harness and
    // would be destroyed before it, leaving the editor with a pointer to a dead object. This also
    // runs after a failed SetUp, where resetting an empty pointer does no harm.
    void TearDown() override {
        kwtest::unmanageDialogs(kwtest::topLevel());
        harness.reset();
    }

    MotifTextInfoWidget& editor() { return harness->editor(); }

    // The first row of the kind in the list of the tab, failing the test when there is none.
    template <class Row> Row* hierarchyRow(std::function<bool(Row*)> test = nullptr) {
        // The row type alone picks the row unless a test narrows it. When nothing matches, found()
        // records the failure and the null still goes back to the caller.
        return found(editorharness::findRow<Row>(&editor().hierarchyList().root(), test));
    }
    template <class Row> Row* scalingRow() {
        return found(editorharness::findRow<Row>(&editor().scalingList().root()));
    }
    // This list is walked as a flat array of base-class items, not searched from a root as the
    // other two are, so the cast picks out the first system-variable row.
    MotifSVItem* sysVarRow() {
        KtDArray<MotifProbSpecItem*> rows = editor().sysVarList().allItems();
        for (int i = 0; i < rows.count(); ++i)
            if (MotifSVItem* row = dynamic_cast<MotifSVItem*>(rows[i]))
                return row;
        // The template argument must be spelled out, since nullptr gives the compiler no row type
        // to deduce.
        return found<MotifSVItem>(nullptr);
    }
    // The id test passes over a body with id 0 and takes the first with id 1 or higher.
    KagBody* body() {
        MotifBodyItem* row =
            hierarchyRow<MotifBodyItem>([](MotifBodyItem* r) { return r->body()->id() > 0; });
        // The missing row is already recorded as a failure by then; the check only keeps the null
        // from being dereferenced.
        return row ? row->body() : nullptr;
    }
    // The commands of the system-variable rows are reached through the callbacks object that the
    // list shares, not through the editor's own methods.
    MotifSVItemMenuCallbacks& sysVarCommands() { return *editor().sysVarList().shared().callbacks; }
    // A child row of the first position constraint of the scale definition.
    template <class Row> Row* positionConstraintPart(int index) {
        // The index counts the constraint's direct children, and the cast ties it to a row type:
        // if child 2 were not a MotifPosConstBaseTItem, the case would fail as having no such row.
        // With no constraint at all, scalingRow() has already recorded the failure, so null is
        // returned without a second one.
        MotifPosConstItem* constraint = scalingRow<MotifPosConstItem>();
        return constraint ? found(dynamic_cast<Row*>(constraint->childAt(index))) : nullptr;
    }
    // The first transform row of the hierarchy, turned into a linear combination.
    void convertATransform() { editor().convertToLinearCombination(hierarchyRow<MotifTFItem>()); }
    // The shown dialog of that name, for the dialogs the editor gives no accessor for.
    static Widget shown(const char* name) {
        // Pending events are worked off first, so that a dialog whose showing still depends on
        // them can be found.
        kwtest::waitIdle();
        return kwtest::findShown(name);
    }

    // Declared before harness and so destroyed after it: the problem's files outlive the editor
    // that loaded them.
    testsupport::ScratchDir dir;
    std::unique_ptr<editorharness::EditorHarness> harness;
    RecordingCallback callback;

private:
    // Uses EXPECT because the ASSERT macros return without a value and cannot stand in a function
    // that returns one. The row is handed through unchanged, so calls can be nested.
    template <class Row> static Row* found(Row* row) {
        EXPECT_NE(row, nullptr) << "the typical problem has no such row";
        return row;
    }
};

TEST_P(MemberDialogStyles, OpenWithTheirOwnWindowStyle) {
    const StyleCase& c = GetParam();
    ASSERT_TRUE(harness->clickTab(c.tab));
    // Lets the change of tab finish before the command looks up its row.
    kwtest::waitIdle();
    // Declared outside the block below, so that the widget can be checked after the deadline and
    // the answerer have ended.
    Widget dialog = nullptr;
    {
        // A message box the command raises instead of its dialog fails the case, not hangs it.
        kwtest::ModalDeadline deadline;
        dialogtest::BoxAnswerer boxes;
        dialog = c.open(*this);
        kwtest::waitIdle();
        // Checked after the idle wait, so a box raised from a queued event counts too. A failure
        // prints the text of the boxes.
        EXPECT_EQ(boxes.joined(), "");
    }
    // Fatal, because everything below reads from the widget.
    ASSERT_NE(dialog, nullptr) << "the command made no dialog";
    EXPECT_STREQ(XtName(dialog), c.widgetName);
    // An accessor can hand back a dialog that exists without being up, so being managed is checked
    // separately.
    EXPECT_TRUE(XtIsManaged(dialog)) << "the command shows its dialog";

    // The variable must have the resource's own size, since Xt copies exactly that many bytes
    // through the pointer. The starting value 0xff is no dialog style, so a read that set nothing
    // would fail the comparison.
    unsigned char style = 0xff;
    XtVaGetValues(dialog, XmNdialogStyle, &style, nullptr);
    // Cast to int so that a failure prints numbers and not unprintable characters.
    EXPECT_EQ(int(style), int(c.style))
        << (c.style == XmDIALOG_MODELESS ? "expected modeless" : "expected application-modal");

    // The functions are a resource of the shell around the dialog, hence the parent. They are a
    // bit mask: Motif's default of -1 has every bit set and so counts as resizable, while a mask
    // without MWM_FUNC_RESIZE does not.
    int functions = 0;
    XtVaGetValues(XtParent(dialog), XmNmwmFunctions, &functions, nullptr);
    EXPECT_EQ((functions & MWM_FUNC_RESIZE) != 0, c.resizable)
        << "window-manager functions " << functions;
}

constexpr unsigned char kModeless = XmDIALOG_MODELESS;
// The comparison is exact, so a dialog that is modal only to its primary window would not pass as
// this style.
constexpr unsigned char kModal = XmDIALOG_FULL_APPLICATION_MODAL;
using T = MemberDialogStyles;

// The lambdas are only stored here and run when their case does. The generator at the end puts the
// case name into the test name, as in
// EditorMembers/MemberDialogStyles.OpenWithTheirOwnWindowStyle/poseNameDialog.
INSTANTIATE_TEST_SUITE_P(
    EditorMembers, MemberDialogStyles,
    ::testing::Values(
        // Body rows.
        StyleCase{"searchAndReplaceDialog_bodyRename", "searchAndReplaceDialog", "Hierarchy",
                  [](T& t) {
                      t.editor().rename(t.body());
                      return t.editor().renameDialog().dialogWidget();
                  },
                  kModeless, false},
        StyleCase{"searchAndReplaceDialog_renameDescendants", "searchAndReplaceDialog", "Hierarchy",
                  [](T& t) {
                      // Reaches the same dialog accessor as the case before, but in a new editor,
                      // so here this command is the one that has to create the dialog.
                      t.editor().renameDescendants(t.body());
                      return t.editor().renameDialog().dialogWidget();
                  },
                  kModeless, false},
        StyleCase{"bodyTypeEditDialog", "bodyTypeEditDialog", "Hierarchy",
                  [](T& t) {
                      t.editor().editType(t.body());
                      return t.editor().bodyTypeDialog().dialogWidget();
                  },
                  kModeless, true},
        // Mapping and transform rows.
        StyleCase{"bodyMapEditDialog", "bodyMapEditDialog", "Hierarchy",
                  [](T& t) {
                      t.editor().edit(t.hierarchyRow<MotifMappingGroupItem>());
                      return t.editor().bodyMapDialog().dialogWidget();
                  },
                  kModeless, true},
        StyleCase{"editTransformVariableDialog", "editTransformVariableDialog", "Hierarchy",
                  [](T& t) {
                      // The edit command is overloaded on the row type, so the template argument
                      // decides which dialog is opened.
                      t.editor().edit(t.hierarchyRow<MotifTFItem>());
                      return t.editor().variableChooser().dialogWidget();
                  },
                  kModeless, true},
        StyleCase{"sysVarCombinationEditDialog", "sysVarCombinationEditDialog", "Hierarchy",
                  [](T& t) {
                      // The conversion must come first: it turns a transform row into a linear
                      // combination, and the search that follows looks for a row of that
                      // combination.
                      t.convertATransform();
                      t.editor().edit(t.hierarchyRow<MotifTFCombSingleItem>());
                      return t.editor().combinationDialog().dialogWidget();
                  },
                  kModeless, true},
        StyleCase{"constantEditDialog", "constantEditDialog", "Hierarchy",
                  [](T& t) {
                      t.convertATransform();
                      t.editor().edit(t.hierarchyRow<MotifTFConstItem>());
                      return t.editor().constantDialog().dialogWidget();
                  },
                  kModeless, false},
        // Marker rows.
        StyleCase{"CreateMarkerDialog", "CreateMarkerDialog", "Hierarchy",
                  [](T& t) {
                      // The root body takes no markers.
                      t.editor().xyzCreate(t.hierarchyRow<MotifMarkerGroupItem>(
                          [](MotifMarkerGroupItem* r) { return r->body()->id() > 0; }));
                      return t.editor().createMarkerDialog().dialogWidget();
                  },
                  kModeless, false},
        StyleCase{"EditMarkerDialog", "EditMarkerDialog", "Hierarchy",
                  [](T& t) {
                      t.editor().edit(t.hierarchyRow<MotifMarkerItem>());
                      return t.editor().editMarkerDialog().dialogWidget();
                  },
                  kModeless, false},
        // System-variable rows.
        StyleCase{"searchAndReplaceDialog_sysVarRename", "searchAndReplaceDialog", "SysVar",
                  [](T& t) {
                      t.sysVarCommands().rename(t.sysVarRow());
                      return t.editor().sysVarRenameDialog().dialogWidget();
                  },
                  kModeless, false},
        StyleCase{"editLimitsDialog", "editLimitsDialog", "SysVar",
                  [](T& t) {
                      t.sysVarCommands().editLimits(t.sysVarRow());
                      return t.editor().sysVarLimitsDialog().dialogWidget();
                  },
                  kModeless, false},
        StyleCase{"EditScaleLimitsDialog", "EditScaleLimitsDialog", "SysVar",
                  [](T& t) {
                      t.sysVarCommands().editScalingLimits(t.sysVarRow());
                      return t.editor().scaleLimitsWindow().dialogWidget();
                  },
                  kModeless, false},
        // Scaling variables, overrides and poses.
        StyleCase{"editScaleVarDialog_scalingVariable", "editScaleVarDialog", "Scaling",
                  [](T& t) {
                      // The dialog is looked up by name among the shown ones, so one that never
                      // came up yields null and fails as not made.
                      t.editor().edit(t.scalingRow<MotifScaleVarItem>());
                      return T::shown("editScaleVarDialog");
                  },
                  kModeless, false},
        StyleCase{"addSVLimitOverrideDialog", "addSVLimitOverrideDialog", "Scaling",
                  [](T& t) {
                      t.editor().add(t.scalingRow<MotifSVLimitOverrideGroupItem>());
                      return T::shown("addSVLimitOverrideDialog");
                  },
                  kModal, true},
        StyleCase{"markerDialog", "markerDialog", "Scaling",
                  [](T& t) {
                      t.editor().add(t.scalingRow<MotifMarkerWeightOverrideGroupItem>());
                      return T::shown("markerDialog");
                  },
                  kModal, true},
        StyleCase{"floatDialog", "floatDialog", "Scaling",
                  [](T& t) {
                      t.editor().editDefaultWeight(
                          t.scalingRow<MotifMarkerWeightOverrideGroupItem>());
                      return t.editor().numberDialog().dialogWidget();
                  },
                  kModeless, false},
        StyleCase{"poseNameDialog", "poseNameDialog", "Scaling",
                  [](T& t) {
                      t.editor().add(t.scalingRow<MotifPosesGroupItem>());
                      return T::shown("poseNameDialog");
                  },
                  kModal, false},
        // Body scalings: the body chooser takes the style of the command that creates it.
        StyleCase{"addPDBodiesDialog", "addPDBodiesDialog", "Scaling",
                  [](T& t) {
                      // The same accessor serves the vector constraint case below, which expects
                      // the name pdBodiesDialog and a modal style; here the chooser must be
                      // modeless.
                      t.editor().add(t.scalingRow<MotifBodyParamGroupItem>());
                      return t.editor().scalingBodyChooser().dialogWidget();
                  },
                  kModeless, true},
        StyleCase{"pointEditDialog", "pointEditDialog", "Scaling",
                  [](T& t) {
                      t.editor().setAxis(t.scalingRow<MotifBodyParamAxisItem>());
                      return t.editor().axisDirectionDialog().dialogWidget();
                  },
                  kModeless, false},
        StyleCase{"scaleVarCombinationEditDialog", "scaleVarCombinationEditDialog", "Scaling",
                  [](T& t) {
                      t.editor().appendTerm(t.scalingRow<MotifBodyParamAxisLinCombItem>());
                      return t.editor().scalingTermDialog().dialogWidget();
                  },
                  kModeless, false},
        // Vector constraints.
        StyleCase{"pdBodiesDialog", "pdBodiesDialog", "Scaling",
                  [](T& t) {
                      t.editor().add(t.scalingRow<MotifGlobalConstGroupItem>());
                      return t.editor().scalingBodyChooser().dialogWidget();
                  },
                  kModal, true},
        StyleCase{"editGlobalConstDialog", "editGlobalConstDialog", "Scaling",
                  [](T& t) {
                      t.editor().edit(t.scalingRow<MotifGlobalConstItem>());
                      return t.editor().vectorConstraintDialog().dialogWidget();
                  },
                  kModal, false},
        // Position constraints.
        StyleCase{"addGlobalConstScalingDialog", "addGlobalConstScalingDialog", "Scaling",
                  [](T& t) {
                      t.editor().add(t.scalingRow<MotifPosConstGroupItem>());
                      return t.editor().bodyPairDialog().dialogWidget();
                  },
                  kModal, true},
        StyleCase{"posConstLocalDialog", "posConstLocalDialog", "Scaling",
                  [](T& t) {
                      // The row's child index and the dialog's index differ: children 0, 2 and 3
                      // of the constraint go with vector dialogs 0, 1 and 2.
                      t.editor().edit(t.positionConstraintPart<MotifPosConstLocalItem>(0));
                      return t.editor().posConstVectorDialog(0).dialogWidget();
                  },
                  kModal, false},
        StyleCase{"posConstBaseTDialog", "posConstBaseTDialog", "Scaling",
                  [](T& t) {
                      t.editor().edit(t.positionConstraintPart<MotifPosConstBaseTItem>(2));
                      return t.editor().posConstVectorDialog(1).dialogWidget();
                  },
                  kModal, false},
        StyleCase{"posConstBaseRDialog", "posConstBaseRDialog", "Scaling",
                  [](T& t) {
                      t.editor().edit(t.positionConstraintPart<MotifPosConstBaseRItem>(3));
                      return t.editor().posConstVectorDialog(2).dialogWidget();
                  },
                  kModal, false},
        StyleCase{"posConstMapEditDialog", "posConstMapEditDialog", "Scaling",
                  [](T& t) {
                      t.editor().edit(t.positionConstraintPart<MotifPosConstMapGroupItem>(4));
                      return t.editor().posConstMapDialog().dialogWidget();
                  },
                  kModeless, true},
        StyleCase{"editScaleVarDialog_scalingVariableChooser", "editScaleVarDialog", "Scaling",
                  [](T& t) {
                      // Expects the same widget name as the scaling variable case above, but this
                      // dialog comes from the editor's chooser accessor and must be resizable,
                      // where the other must not.
                      t.editor().edit(t.scalingRow<MotifPosConstTFItem>());
                      return t.editor().scaleVarChooser().dialogWidget();
                  },
                  kModeless, true}),
    [](const ::testing::TestParamInfo<StyleCase>& info) { return std::string(info.param.name); });

} // namespace
