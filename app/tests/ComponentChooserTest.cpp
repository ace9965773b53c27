// The component chooser: its widgets and labels, the check every chosen file goes through
// (pressed through the selector's own file dialog), the dependency of the problem definition
// on the model and of the three members below on the problem definition, and the descriptor
// it is filled from and yields.
#include "app/tests/FilesTestSupport.h"

#include <Xm/Form.h>
#include <Xm/RowColumn.h>
#include <Xm/Text.h>
#include <Xm/ToggleB.h>
#include <unistd.h>

#include "app/ProbSpecComponentChooser.h"
#include "toolkit/KtDirectories.h"
#include "toolkit/KtFile.h"
#include "toolkit/testsupport/ProcessTestSupport.h"
#include "widgets/KwDirSpecSelector.h"
#include "widgets/KwTextField.h"

namespace {

using Member = ProbSpecComponentChooser::Member;
using filestest::BoxAnswerer;

// Each test gets a chooser of its own, built in a realized shell beside a directory of sample
// files. Tests drive it through choose() or setSpec() and read the outcome from the selectors'
// paths, the sensitivity of the rows and spec().
class ComponentChooserTest : public apptest::GuiTest {
protected:
    void SetUp() override {
        apptest::GuiTest::SetUp();
        // A skip in the base's SetUp returns only from that function, so this override has to ask
        // and leave by itself before it makes any widget. TearDown still runs after a skip, with
        // shell and chooser null.
        if (IsSkipped())
            return;
        shell = XtVaAppCreateShell("chooserTest", "ChooserTest", applicationShellWidgetClass,
                                   kwtest::display(), XmNwidth, 200, XmNheight, 100, nullptr);
        form = XmCreateForm(shell, const_cast<char*>("form"), nullptr, 0);
        XtManageChild(form);
        XtRealizeWidget(shell);
        chooser = std::make_unique<ProbSpecComponentChooser>();
        chooser->create(form, "editProbSpecDialog");
        chooser->setTitle("Edit Problem Specification");
        dir = workspace.path("members");
        mkdir(dir.c_str(), 0755);
        // Later tests count on sample.mdl, sample.pdf, sample.bdf, sample.sch and sample.lmt lying
        // in dir from here on.
        psp = apptest::copySample(dir);
        // The read is judged by the message list: an empty list counts as success. The fatal
        // assertion keeps the test body from running on a half-filled descriptor.
        sample.readFile(psp.c_str(), &KtDefaultMessageList);
        ASSERT_FALSE(KtDefaultMessageList.hasMessages());
    }
    void TearDown() override {
        // The chooser goes before the shell, because its dialog was created below the shell's form
        // and must not outlive it.
        chooser.reset();
        if (shell)
            XtDestroyWidget(shell);
        // Events left over from the destruction are worked off here, before the base class takes
        // down its own part.
        kgwtest::pump(20);
        apptest::GuiTest::TearDown();
    }

    // Chooses the path in the member's file dialog and presses its OK, as a user does; true
    // when the selector took the path (its dialog closed). A refused path's dialog is
    // cancelled again.
    bool choose(Member m, const std::string& path) {
        // Callers put a BoxAnswerer in place before calling this, since a refused path brings up a
        // message box that somebody has to answer.
        KwDirSpecSelector& s = chooser->selector(m);
        XtCallCallbacks(s.btnText().button(), XmNactivateCallback, nullptr);
        kgwtest::pump(20);
        s.dialog().setSelectionText(path.c_str());
        // The struct carries a null event, as no real button press stands behind these callbacks.
        XmAnyCallbackStruct cbs = {XmCR_ACTIVATE, nullptr};
        XtCallCallbacks(s.dialog().okButton(), XmNactivateCallback, &cbs);
        kgwtest::pump(20);
        // This must be read before the cancel below, which takes the dialog down and would make a
        // refused path look like a taken one.
        const bool taken = !s.dialog().isShown();
        if (!taken) {
            // Without the cancel the refused dialog would still be up when the next choose()
            // presses the selector's button.
            XtCallCallbacks(s.dialog().cancelButton(), XmNactivateCallback, &cbs);
            kgwtest::pump(20);
        }
        return taken;
    }

    // The answerer for the boxes the checks show; the chooser and the file dialogs are left.
    static const char* boxesOnly(Widget d, const std::string& name, const std::string&) {
        // Null means that the answerer presses nothing. These two dialogs also have an OK button,
        // so without this test they would be answered like message boxes.
        if (name == "fileDialog" || name == "editProbSpecDialog")
            return nullptr;
        // OK is tried first, so a box with both buttons is answered with OK; a box with neither
        // falls through to null.
        for (const char* label : {"OK", "Close"})
            if (BoxAnswerer::button(d, label))
                return label;
        return nullptr;
    }

    // Both stay null when SetUp skips, which is why TearDown tests shell before destroying it.
    Widget shell = nullptr, form = nullptr;
    std::unique_ptr<ProbSpecComponentChooser> chooser;
    // The directory holding the copied sample files, and the path of the problem specification
    // among them.
    std::string dir, psp;
    // The descriptor read from psp. Tests that need a different one change a copy of it.
    KhProbSpec sample;
};

// The widget that stands for a member's whole line in the chooser. The model is the one member
// without an on/off toggle, so its row is the form of a plain button and text; the others are
// reached through optionalSelector(), whose outer form also holds the toggle.
Widget rowOf(ProbSpecComponentChooser& c, Member m) {
    if (m == ProbSpecComponentChooser::kModel)
        return c.selector(m).btnText().form();
    return c.optionalSelector(m).optBtnText().outerForm();
}

TEST_F(ComponentChooserTest, WidgetsLabelsFiltersAndHistoryKeys) {
    Widget d = chooser->dialog();
    // In these paths a dot goes down exactly one level, while a leading star matches at any depth.
    // The dotted names therefore pin down the parentage of the buttons and the work form; the
    // starred ones only ask that the widget exists somewhere below the dialog.
    for (const char* path : {"innerForm", "innerForm.btnForm.okBtn", "innerForm.btnForm.cancelBtn",
                             "innerForm.buttonSep", "innerForm.workForm", "*separator1", "*separator2",
                             "*probdef_form", "*probdef_form.option_menu"})
        EXPECT_NE(XtNameToWidget(d, path), nullptr) << path;
    EXPECT_EQ(apptest::labelOf(chooser->okButton()), "OK");
    EXPECT_EQ(apptest::labelOf(chooser->cancelButton()), "Cancel");
    EXPECT_EQ(apptest::labelOf(chooser->optionMenu()), "Match Problem Definition bodies by ");
    EXPECT_EQ(apptest::labelOf(chooser->idButton()), "ID");
    EXPECT_EQ(apptest::labelOf(chooser->nameButton()), "Name");
    int style = 0;
    XtVaGetValues(d, XmNdialogStyle, &style, nullptr);
    EXPECT_EQ(style, XmDIALOG_FULL_APPLICATION_MODAL);

    // What is expected of one selector: the widget name of its row, the label of its button, and
    // the filter and history key of its file dialog.
    struct Row {
        Member member;
        const char* name;
        const char* label;
        const char* filter;
        const char* key;
    };
    const Row rows[] = {
        {ProbSpecComponentChooser::kModel, "gfxModelSelector", "Model", "*.mdl", "Model"},
        {ProbSpecComponentChooser::kSearchParameters, "searchParamsSelector", "Search Parameters", "*.sch", "SearchData"},
        {ProbSpecComponentChooser::kProbDef, "probdefSelector", "Problem Definition", "*.pdf", "ProbDef"},
        {ProbSpecComponentChooser::kBodyDef, "unscaledBodyDefSelector", "Body Definition", "*.bdf", "BodyDef"},
        {ProbSpecComponentChooser::kScaleDef, "scaledefSelector", "Scaling Definition", "*.sdf", "ScaleDef"},
        {ProbSpecComponentChooser::kLimits, "limitsSelector", "Limits", "*.lmt", "Limits"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        KwDirSpecSelector& s = chooser->selector(r.member);
        EXPECT_EQ(std::string(XtName(rowOf(*chooser, r.member))), r.name);
        EXPECT_EQ(apptest::labelOf(s.btnText().button()), r.label);
        EXPECT_EQ(std::string(s.dialog().filter().chars()), r.filter);
        EXPECT_EQ(std::string(s.dialog().historyKey().chars()), r.key);
        // The title is derived from the button's label, so the model's dialog has to read "Select
        // Model".
        EXPECT_EQ(std::string(s.dialogTitle.chars()), std::string("Select ") + r.label);
        EXPECT_TRUE(s.mustExist);
    }
    // The problem definition's selector and the match menu share their form.
    EXPECT_EQ(XtParent(rowOf(*chooser, ProbSpecComponentChooser::kProbDef)), chooser->probDefForm());
}

// A check runs on the path chosen in a selector's file dialog; a refused path shows why and
// keeps the selector's previous path.
struct SelectorCheck {
    const char* name;
    // The selector whose file dialog gets the path.
    Member member;
    // A function rather than a string, because dir is known only once the fixture is set up, and
    // because some cases have to create their file first.
    std::function<std::string(const std::string& dir)> path;
    // The result expected from choose(); it also decides whether the selector must hold the new
    // path or the old one afterwards.
    bool taken;
    const char* message; // part of a box's text; null: no box
};

// googletest finds this by argument lookup and prints the case's name; otherwise it would fall
// back to dumping the struct's raw bytes.
void PrintTo(const SelectorCheck& c, std::ostream* os) { *os << c.name; }

// Joins the chooser fixture with the table of cases, so each case runs on a newly built chooser.
class SelectorCheckTest : public ComponentChooserTest,
                          public ::testing::WithParamInterface<SelectorCheck> {};

TEST_P(SelectorCheckTest, RefusesWithItsMessageOrTakesThePath) {
    const SelectorCheck& c = GetParam();
    // Starting from the full sample gives the selectors a previous path, so that a refusal has
    // something to keep.
    chooser->setSpec(sample);
    chooser->show();
    kgwtest::pump(50);
    const KtStr before = chooser->selector(c.member).path;
    const std::string path = c.path(dir);
    // Must be in place before choose(), which is where the check runs and its box appears.
    BoxAnswerer answerer(shell, boxesOnly);
    kwtest::ModalDeadline deadline(20000);
    // On a failure the answerer's record of the boxes is printed, which tells why the path was
    // refused.
    EXPECT_EQ(choose(c.member, path), c.taken) << answerer.all();
    // A refusal is recognised by part of its text, while a path that is taken must not bring up a
    // box at all.
    if (c.message)
        EXPECT_TRUE(answerer.sawText(c.message)) << answerer.all();
    else
        EXPECT_TRUE(answerer.seen().empty()) << answerer.all();
    // For CompressedModel the path expected here ends in ".gz": the selector keeps the name as it
    // was chosen. For MissingModel it is still the sample's model.
    const KtStr after = chooser->selector(c.member).path;
    if (c.taken)
        EXPECT_STREQ(after.chars(), path.c_str());
    else
        EXPECT_TRUE(after == before) << after.charsOrEmpty();
    EXPECT_FALSE(KtDefaultMessageList.hasMessages()) << "shown messages are cleared";
    EXPECT_FALSE(deadline.expired());
}

// gzip replaces its input by the packed file, so it works on a copy and the sample stays readable.
// For "sample.mdl" the copy is packed-sample.mdl and the returned path ends in
// packed-sample.mdl.gz. The -f option keeps gzip from asking before it overwrites an older result.
std::string gzipped(const std::string& dir, const std::string& name) {
    const std::string copy = dir + "/packed-" + name;
    apptest::writeText(copy, apptest::readText(dir + "/" + name));
    testsupport::runProgram("/bin/gzip", {"-f", copy}, dir);
    return copy + ".gz";
}

// The refusals cover paths of nothing but blanks, a missing file, a file of another kind, a
// directory and an empty file. The last argument turns each case's name into the test's suffix, so
// names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectorCheckTest,
    ::testing::Values(
        SelectorCheck{"BlankModelPath", ProbSpecComponentChooser::kModel,
                      [](const std::string&) { return std::string("   "); }, false, "Select a Model."},
        SelectorCheck{"BlankLimitsPath", ProbSpecComponentChooser::kLimits,
                      [](const std::string&) { return std::string(" "); }, false, "Select a Limits file."},
        SelectorCheck{"MissingModel", ProbSpecComponentChooser::kModel,
                      [](const std::string& d) { return d + "/none.mdl"; }, false, "does not exist."},
        SelectorCheck{"TextAsModel", ProbSpecComponentChooser::kModel,
                      [](const std::string& d) { return d + "/sample.pdf"; }, false,
                      "The selected file does not contain a Model."},
        SelectorCheck{"ModelAsProblemDefinition", ProbSpecComponentChooser::kProbDef,
                      [](const std::string& d) { return d + "/sample.mdl"; }, false,
                      "The selected file does not contain a Problem Definition."},
        SelectorCheck{"ProblemDefinitionAsBodyDefinition", ProbSpecComponentChooser::kBodyDef,
                      [](const std::string& d) { return d + "/sample.pdf"; }, false, "Error reading"},
        SelectorCheck{"DirectoryAsScalingDefinition", ProbSpecComponentChooser::kScaleDef,
                      [](const std::string& d) { return d; }, false, "Unable to open"},
        SelectorCheck{"CompressedModel", ProbSpecComponentChooser::kModel,
                      [](const std::string& d) { return gzipped(d, "sample.mdl"); }, true, nullptr},
        SelectorCheck{"EmptyProblemDefinition", ProbSpecComponentChooser::kProbDef,
                      [](const std::string& d) { apptest::writeText(d + "/empty.pdf", ""); return d + "/empty.pdf"; },
                      false, "Problem Definition"},
        SelectorCheck{"BodyDefinition", ProbSpecComponentChooser::kBodyDef,
                      [](const std::string& d) { return d + "/sample.bdf"; }, true, nullptr},
        SelectorCheck{"SearchParameters", ProbSpecComponentChooser::kSearchParameters,
                      [](const std::string& d) { return d + "/sample.sch"; }, true, nullptr}),
    [](const ::testing::TestParamInfo<SelectorCheck>& info) { return std::string(info.param.name); });

TEST_F(ComponentChooserTest, ProblemDefinitionNeedsAModelAndTheRestNeedAProblemDefinition) {
    chooser->clear();
    chooser->show();
    kgwtest::pump(50);
    // XtIsSensitive also takes the ancestors into account, so this means that nothing inside the
    // form can be used, the selector and the match menu included.
    EXPECT_FALSE(XtIsSensitive(chooser->probDefForm()));
    for (Member m : {ProbSpecComponentChooser::kBodyDef, ProbSpecComponentChooser::kScaleDef,
                     ProbSpecComponentChooser::kLimits})
        EXPECT_FALSE(XtIsSensitive(rowOf(*chooser, m)));
    // The search parameters depend on no other member and can be chosen even in an empty chooser.
    EXPECT_TRUE(XtIsSensitive(rowOf(*chooser, ProbSpecComponentChooser::kSearchParameters)));

    BoxAnswerer answerer(shell, boxesOnly);
    kwtest::ModalDeadline deadline(20000);
    // A file that is not a model leaves the problem definition out of reach.
    EXPECT_FALSE(choose(ProbSpecComponentChooser::kModel, dir + "/sample.sch"));
    EXPECT_FALSE(XtIsSensitive(chooser->probDefForm()));
    // Fatal, unlike the refusal before it, because the following steps make no sense without a
    // model.
    ASSERT_TRUE(choose(ProbSpecComponentChooser::kModel, dir + "/sample.mdl")) << answerer.all();
    EXPECT_TRUE(XtIsSensitive(chooser->probDefForm()));
    // A model alone opens only the next stage; the limits still wait for a problem definition.
    EXPECT_FALSE(XtIsSensitive(rowOf(*chooser, ProbSpecComponentChooser::kLimits)));
    ASSERT_TRUE(choose(ProbSpecComponentChooser::kProbDef, dir + "/sample.pdf")) << answerer.all();
    for (Member m : {ProbSpecComponentChooser::kBodyDef, ProbSpecComponentChooser::kScaleDef,
                     ProbSpecComponentChooser::kLimits})
        EXPECT_TRUE(XtIsSensitive(rowOf(*chooser, m)));
    // These two give the switch-off below something to act on: the limits have to vanish from the
    // descriptor, the search parameters have to stay.
    ASSERT_TRUE(choose(ProbSpecComponentChooser::kLimits, dir + "/sample.lmt"));
    ASSERT_TRUE(choose(ProbSpecComponentChooser::kSearchParameters, dir + "/sample.sch"));

    // Switching the problem definition off takes the three with it, not the search parameters.
    KwOptDirSpecSelector& probDef = chooser->optionalSelector(ProbSpecComponentChooser::kProbDef);
    // The last True makes Motif call the toggle's value-changed callbacks. With False the toggle
    // would change only its look, and the dependent rows would not hear of it.
    XmToggleButtonSetState(probDef.optBtnText().toggle(), False, True);
    kgwtest::pump(20);
    // Either form of "no path" is accepted here, a null string or an empty one.
    EXPECT_TRUE(probDef.path.isNull() || probDef.path.length() == 0);
    for (Member m : {ProbSpecComponentChooser::kBodyDef, ProbSpecComponentChooser::kScaleDef,
                     ProbSpecComponentChooser::kLimits}) {
        EXPECT_FALSE(XtIsSensitive(rowOf(*chooser, m)));
        // Being greyed out is not enough: each dependent member must also count as switched off
        // itself.
        EXPECT_FALSE(chooser->optionalSelector(m).isEnabled());
    }
    const KhProbSpec result = chooser->spec();
    // The limits were chosen further up, so a null path shows that switching off the problem
    // definition removed them from the result.
    EXPECT_TRUE(result.limits.path.isNull());
    EXPECT_TRUE(result.probDef.path.isNull());
    EXPECT_STREQ(result.searchParameters.path.chars(), (dir + "/sample.sch").c_str());
    EXPECT_STREQ(result.model.path.chars(), (dir + "/sample.mdl").c_str());
}

TEST_F(ComponentChooserTest, SpecComesBackAsItWasSet) {
    KhProbSpec given = sample;
    // Both match modes are put through in turn, so a chooser that always gave back one fixed mode
    // would fail at one of them.
    given.setMatchMode(KhProbSpec::kMatchBodyId);
    // The chooser carries paths and the match mode only. The time and the user value set here are
    // there to be lost: 12345 comes back as 0 and the user values come back empty.
    given.model.modTime = 12345;
    given.userValues[KtStr("KEY")] = KtStr("value");
    chooser->setSpec(given);
    const KhProbSpec back = chooser->spec();
    // Pointers to members let one loop compare all six files of the two descriptors.
    for (auto member : {&KhProbSpec::model, &KhProbSpec::searchParameters, &KhProbSpec::probDef,
                        &KhProbSpec::unscaledBodyDef, &KhProbSpec::scaleDef, &KhProbSpec::limits}) {
        EXPECT_TRUE((back.*member).path == (given.*member).path) << (given.*member).path.charsOrEmpty();
        EXPECT_EQ((back.*member).modTime, 0);
    }
    EXPECT_EQ(back.matchMode(), KhProbSpec::kMatchBodyId);
    EXPECT_TRUE(back.userValues.empty());
    EXPECT_TRUE(XtIsSensitive(chooser->optionMenu()));

    given.setMatchMode(KhProbSpec::kMatchBodyName);
    chooser->setSpec(given);
    EXPECT_EQ(chooser->spec().matchMode(), KhProbSpec::kMatchBodyName);

    // Without a problem definition the match menu and the three below cannot be used.
    KhProbSpec noProbDef = sample;
    // A default-made timestamp has no path, which is how a descriptor says that the member is
    // absent.
    noProbDef.probDef = KtFileTimestamp();
    chooser->setSpec(noProbDef);
    EXPECT_FALSE(XtIsSensitive(chooser->optionMenu()));
    EXPECT_FALSE(XtIsSensitive(rowOf(*chooser, ProbSpecComponentChooser::kLimits)));
    EXPECT_TRUE(chooser->spec().probDef.path.isNull());
}

TEST_F(ComponentChooserTest, AModelThatExistsOnlyCompressedIsShownSoAndGivenBackPlain) {
    const std::string plain = dir + "/packed.mdl";
    apptest::writeText(plain, apptest::readText(dir + "/sample.mdl"));
    testsupport::runProgram("/bin/gzip", {"-f", plain}, dir);
    // If the plain file were still there, the chooser would have no reason to turn to the
    // compressed one and the test would show nothing.
    ASSERT_FALSE(access(plain.c_str(), F_OK) == 0);
    KhProbSpec given = sample;
    // The descriptor names the plain file, packed.mdl. The selector then has to show
    // packed.mdl.gz, while spec() gives back packed.mdl, so the suffix never reaches the
    // descriptor.
    given.model = KtFileTimestamp(KtStr(plain.c_str()));
    chooser->setSpec(given);
    EXPECT_STREQ(chooser->selector(ProbSpecComponentChooser::kModel).path.chars(), (plain + ".gz").c_str());
    EXPECT_STREQ(chooser->spec().model.path.chars(), plain.c_str());
}

TEST_F(ComponentChooserTest, PspPathSetsTheStartingDirectories) {
    // The expected start directory is the specification's path without its extension: walk.psp
    // leads to walk/ beside it. The closing slash belongs to the string compared below.
    const std::string companion = dir + "/walk/";
    mkdir(companion.c_str(), 0755);
    ASSERT_TRUE(KtMakeDirectories(KtModelDir()));
    // Only the path is handed over; this test writes no walk.psp. Both directories the dialogs
    // should start in have been made by now.
    chooser->setPspPath(KtStr((dir + "/walk.psp").c_str()));
    EXPECT_STREQ(chooser->pspPath().chars(), (dir + "/walk.psp").c_str());
    EXPECT_STREQ(chooser->selector(ProbSpecComponentChooser::kModel).dialog().directory().chars(),
                 KtModelDir().chars());
    // The model starts in the common model directory, these five in the specification's own.
    for (Member m : {ProbSpecComponentChooser::kSearchParameters, ProbSpecComponentChooser::kProbDef,
                     ProbSpecComponentChooser::kBodyDef, ProbSpecComponentChooser::kScaleDef,
                     ProbSpecComponentChooser::kLimits})
        EXPECT_STREQ(chooser->selector(m).dialog().directory().chars(), companion.c_str()) << m;
}

TEST_F(ComponentChooserTest, OkAndCancelEndTheModalRun) {
    chooser->setSpec(sample);
    for (const char* label : {"OK", "Cancel"}) {
        // boxesOnly leaves the chooser's dialog alone, so this run needs an answerer that presses
        // a button in exactly that dialog.
        BoxAnswerer answerer(shell, [label](Widget d, const std::string& name, const std::string&) {
            return name == "editProbSpecDialog" && BoxAnswerer::button(d, label) ? label : nullptr;
        });
        kwtest::ModalDeadline deadline(10000);
        // The modal run answers 1 for OK and 2 for Cancel.
        EXPECT_EQ(chooser->runModal(), std::string(label) == "OK" ? 1 : 2);
        // The dialog must be down after each pass, since the same chooser is run again in the next
        // one.
        EXPECT_FALSE(XtIsManaged(chooser->dialog()));
        EXPECT_FALSE(deadline.expired());
    }
}

// The window manager's close answers the modal run as Cancel does, so that a user who closes
// the chooser is not left with a window that takes no answer but its buttons; a second close
// request that comes before the run ends changes nothing.
TEST_F(ComponentChooserTest, TheWindowCloseCancelsTheModalRun) {
    chooser->setSpec(sample);
    struct Gesture {
        const char* name;
        // A plain function pointer is enough because the gestures capture nothing; the chooser is
        // handed in as an argument.
        void (*apply)(ProbSpecComponentChooser&);
    };
    const Gesture gestures[] = {
        {"one close request",
         [](ProbSpecComponentChooser& c) { kwtest::closeWindow(XtParent(c.dialog())); }},
        {"two close requests",
         [](ProbSpecComponentChooser& c) {
             // Both requests are made within one timer call, so the second does not wait for the
             // modal run to return.
             kwtest::closeWindow(XtParent(c.dialog()));
             kwtest::closeWindow(XtParent(c.dialog()));
         }},
    };
    for (const Gesture& g : gestures) {
        SCOPED_TRACE(g.name);
        // The gesture comes from the loop once the chooser is up and drawn.
        struct Pending {
            ProbSpecComponentChooser* chooser;
            const Gesture* gesture;
            // Set once the gesture was made. The test checks it afterwards, so a run that ended
            // for some other reason does not pass.
            bool done = false;
            // An Xt timeout fires only once, so the function sets itself up again every 50 ms
            // until the chooser can be seen.
            static void tick(XtPointer data, XtIntervalId*) {
                auto* self = static_cast<Pending*>(data);
                Widget d = self->chooser->dialog();
                XWindowAttributes a;
                // The order matters: the widget has a window only once realized, and the
                // attributes hold something only if the query succeeded.
                if (!self->done && XtIsManaged(d) && XtIsRealized(d) &&
                    XGetWindowAttributes(XtDisplay(d), XtWindow(d), &a) &&
                    a.map_state == IsViewable) {
                    self->done = true;
                    self->gesture->apply(*self->chooser);
                    // Leaving without a new timeout matters, because pending is a local of the
                    // loop and a later tick would reach into it after its end.
                    return;
                }
                XtAppAddTimeOut(XtWidgetToApplicationContext(d), 50, tick, self);
            }
        } pending{chooser.get(), &g};
        // Set up before runModal(), which does not return until the run has been answered; the
        // timer is served by the loop inside it.
        XtAppAddTimeOut(XtWidgetToApplicationContext(chooser->dialog()), 50, Pending::tick, &pending);
        kwtest::ModalDeadline deadline(20000);
        EXPECT_EQ(chooser->runModal(), 2);
        EXPECT_TRUE(pending.done);
        EXPECT_FALSE(XtIsManaged(chooser->dialog()));
        EXPECT_FALSE(deadline.expired());
    }
}

// The pixel width of the text in the text widget's own font.
int textWidth(Widget text, const std::string& chars) {
    // Measuring with the widget's own render table keeps the check independent of the font a
    // system happens to use.
    XmRenderTable fonts = nullptr;
    XtVaGetValues(text, XmNrenderTable, &fonts, nullptr);
    XmString s = XmStringCreateLocalized(const_cast<char*>(chars.c_str()));
    const int width = XmStringWidth(fonts, s);
    // The compound string belongs to the caller, so it is freed once its width has been taken.
    XmStringFree(s);
    return width;
}

// Whether the character at the position is drawn inside the text widget's visible area.
bool positionVisible(Widget text, XmTextPosition position) {
    Position x = 0, y = 0;
    Dimension width = 0;
    XtVaGetValues(text, XmNwidth, &width, nullptr);
    // Both tests are needed: the call reports whether it could place the position at all, and the
    // range check rejects an x to the left or right of the window. In a field 300 wide, 299 is
    // inside and 300 is not.
    return XmTextPosToXY(text, position, &x, &y) && x >= 0 && x < Position(width);
}

TEST_F(ComponentChooserTest, PathFieldsFitATypicalPathAndShowTheFileNameOfALongOne) {
    // A typical path fits whole; a long one shows its end, the file name, after setSpec.
    const std::string typical = "/home/user/projects/walking/subject-01/sample.pdf";
    // Each round adds 22 characters until there are at least 160; a directory of 30 characters
    // ends at 162. The added directories are not created, so setSpec() gets paths with no file
    // behind them.
    std::string longDir = dir;
    while (longDir.size() < 160)
        longDir += "/a-directory-deep-down";
    KhProbSpec given = sample;
    // Only these two members get long paths; the model keeps the sample's, which is why it is left
    // out of the scrolled-off check at the end.
    given.probDef.path = KtStr((longDir + "/sample.pdf").c_str());
    given.limits.path = KtStr((longDir + "/sample.lmt").c_str());
    chooser->setSpec(given);
    chooser->show();
    // Positions in a text field can be measured only once the dialog has its window and has been
    // laid out.
    kgwtest::runUntil([&] { return XtIsRealized(chooser->dialog()); }, 10000);
    kgwtest::pump(100);
    for (Member m : {ProbSpecComponentChooser::kModel, ProbSpecComponentChooser::kProbDef,
                     ProbSpecComponentChooser::kLimits}) {
        SCOPED_TRACE(m);
        Widget text = chooser->selector(m).textField();
        Dimension width = 0;
        XtVaGetValues(text, XmNwidth, &width, nullptr);
        EXPECT_GE(int(width), textWidth(text, typical));
        const std::string shown = KwTextGetString(text).charsOrEmpty();
        const XmTextPosition last = XmTextGetLastPosition(text);
        const size_t slash = shown.rfind('/');
        // Fatal, because npos + 1 would wrap round to 0 and the next check would look at the first
        // character.
        ASSERT_NE(slash, std::string::npos) << shown;
        EXPECT_TRUE(positionVisible(text, XmTextPosition(slash + 1))) << shown;
        // The last position lies behind the final character, hence the minus one. With
        // "/x/sample.pdf" the name starts at 3, the last position is 13 and the final "f" is at
        // 12.
        EXPECT_TRUE(positionVisible(text, last - 1)) << shown;
        if (m != ProbSpecComponentChooser::kModel) {
            EXPECT_FALSE(positionVisible(text, 0)) << "the start of a long path is scrolled off";
        }
    }
    // show() was used without a modal run, so no button takes the dialog down and the test does
    // it.
    XtUnmanageChild(chooser->dialog());
}

// Root reads every file, so the unreadable model is checked by this program run as the other
// user; the model lies in a folder of that user's fixture that the file dialog may list,
// where only the model itself is closed.
TEST_F(ComponentChooserTest, RefusesAModelTheUserMayNotRead) {
    VANDRA_REQUIRE_OTHER_USER();
    testsupport::OtherUserFixture fixture;
    ASSERT_TRUE(fixture.allowPassage());
    // Mode 0755 lets the other user list and enter the folder, so a refusal can come only from the
    // model's own mode.
    const std::string models = fixture.makeDirectory("models", 0755);
    ASSERT_FALSE(models.empty());
    const std::string path = models + "/locked.mdl";
    apptest::writeText(path, apptest::readText(dir + "/sample.mdl"));
    // Mode 0 is set after the content is written and takes every permission from the file.
    chmod(path.c_str(), 0);
    // F_OK asks only whether the file can be found, not read. It shows that each folder on the way
    // lets the other user pass; otherwise the refusal could stem from the path and not from the
    // file.
    ASSERT_TRUE(fixture.otherUserCan(path, F_OK)) << "the model is out of the other user's reach";
    // The child process learns the path from its environment, so the variable must be set before
    // the child is started.
    testsupport::EnvGuard env("VANDRA_CHOOSER_UNREADABLE", path.c_str());
    const testsupport::ProgramRun run =
        apptest::runTestsAsOtherUser(fixture, "ComponentChooserAsNobody.*");
    // First it is settled that the child reached its check at all. A child that skipped or broke
    // off would print no result line, and its output is shown instead.
    ASSERT_NE(run.out.find("chooser-result:"), std::string::npos)
        << "the child did not check the model: " << run.out << run.err;
    EXPECT_NE(run.out.find("chooser-result: refused"), std::string::npos) << run.out;
    // The child prints the text of its boxes after the result line, so the exact message can be
    // checked from here.
    EXPECT_NE(run.out.find("Unable to open '" + path + "'."), std::string::npos) << run.out;
}

// A fixture name of its own lets the filter "ComponentChooserAsNobody.*" pick this one test for
// the child and leave out the rest.
class ComponentChooserAsNobody : public ComponentChooserTest {};

TEST_F(ComponentChooserAsNobody, ChecksTheNamedFile) {
    const char* path = getenv("VANDRA_CHOOSER_UNREADABLE");
    // In an ordinary run the variable is not set and the test is skipped; it does its work only as
    // the child of the test above.
    if (!path)
        GTEST_SKIP() << "run by RefusesAModelTheUserMayNotRead";
    chooser->show();
    kgwtest::pump(50);
    BoxAnswerer answerer(shell, boxesOnly);
    kwtest::ModalDeadline deadline(20000);
    const bool taken = choose(ProbSpecComponentChooser::kModel, path);
    // Nothing is asserted about the outcome here. The parent searches the output for this line and
    // judges it, so the wording of the two must agree.
    printf("chooser-result: %s\n%s", taken ? "taken" : "refused", answerer.all().c_str());
    // Output to a pipe is held back in a buffer; flushing hands it over before the rest of the
    // test winds down.
    fflush(stdout);
}

} // namespace
