// The path selectors on the private X server over a scratch tree: the browse button makes the
// dialog "fileDialog" once and preselects by the path, the no-preselection value and the start
// directory; OK checks, trims and stores the chosen path or clears it; the optional selector's
// toggle on browse, cancel and switch-off.
#include "widgets/testsupport/KwTestApp.h"

#include <Xm/Form.h>
#include <Xm/MessageB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "KwBoxAnswer.h"
#include "KwPointerDrive.h"
#include "toolkit/KtDirHistLib.h"
#include "toolkit/testsupport/EnvTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"
#include "widgets/KwDirSpecSelector.h"
#include "widgets/KwTextField.h"
#include "widgets/KwXUtil.h"

namespace {

// What the selector's callbacks report, reached through clientData. accept is the answer the
// validator gives, so a test can change it between two choices.
struct Calls {
    int beforeBrowse = 0, dialogCreated = 0, changed = 0;
    std::vector<std::string> validated;
    bool accept = true;
};

// Each test runs on a fresh tree with model.mdl at the top and in.mdl in start/. The selector is a
// local of the test, so it is gone before TearDown() destroys the shell it was built in.
struct SelectorFixture : ::testing::Test {
    // Declared first and so destroyed last: the tree outlasts the guard on HOME, which points into
    // it.
    ScratchDir scratch;
    std::string tree;
    std::unique_ptr<EnvGuard> homeGuard;
    Widget shell = nullptr, form = nullptr;
    Calls calls;

    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        ASSERT_FALSE(scratch.path().empty());
        // The trailing slash is part of tree, so names can be appended directly and it compares
        // equal to the directories the dialog reports.
        tree = scratch.file("tree") + "/";
        mkdir(tree.c_str(), 0755);
        mkdir((tree + "start").c_str(), 0755);
        std::ofstream((tree + "model.mdl").c_str()) << "x";
        std::ofstream((tree + "start/in.mdl").c_str()) << "x";
        homeGuard = std::make_unique<EnvGuard>("HOME", tree.c_str());
        // The history is one instance shared by the whole process, so it is emptied before and
        // after each test to keep entries from leaking into the next.
        KtDirHistLib::instance().clear();
        shell = XtVaCreatePopupShell("selectorShell", topLevelShellWidgetClass, kwtest::topLevel(),
                                     XmNwidth, 400, XmNheight, 200, XmNx, 0, XmNy, 0, nullptr);
        form = XtVaCreateManagedWidget("selectorForm", xmFormWidgetClass, shell, nullptr);
    }
    void TearDown() override {
        // SetUp() may have stopped before the shell was made, in which case there is nothing to
        // destroy.
        if (shell)
            XtDestroyWidget(shell);
        if (kwtest::testApp())
            kwtest::waitIdle();
        KtDirHistLib::instance().clear();
    }
    // Installs the callbacks before create() and puts the selector on screen. Tests also set
    // startDirectory, noPreselection and mustExist after this, and those still apply because they
    // count at browse time.
    void build(KwDirSpecSelector& selector) {
        selector.beforeBrowse = [](KwDirSpecSelector*, void* d) {
            ++static_cast<Calls*>(d)->beforeBrowse;
        };
        selector.dialogCreated = [](KwDirSpecSelector*, void* d) {
            ++static_cast<Calls*>(d)->dialogCreated;
        };
        selector.changed = [](KwDirSpecSelector*, void* d) { ++static_cast<Calls*>(d)->changed; };
        selector.validator = [](KwDirSpecSelector*, const char* path, void* d) {
            Calls* c = static_cast<Calls*>(d);
            // Recorded before answering, so refused paths are in the list too.
            c->validated.push_back(path);
            return c->accept;
        };
        selector.clientData = &calls;
        selector.create(form, "modelSelector");
        selector.manage();
        XtPopup(shell, XtGrabNone);
        kwtest::waitIdle();
    }
    void browse(KwDirSpecSelector& selector) {
        kwtest::click(selector.btnText().button());
        kwtest::waitIdle();
    }
    // Needs an earlier browse(), since the dialog is made there. The path is typed into the
    // selection field and not picked in the list, so it may name a missing file or carry blanks.
    // The dialog may still be open afterwards if the choice was refused.
    void choose(KwDirSpecSelector& selector, const std::string& path) {
        XmTextFieldSetString(selector.dialog().selectionTextField(),
                             const_cast<char*>(path.c_str()));
        kwtest::click(selector.dialog().okButton());
        kwtest::waitIdle();
    }
    // Reads the field on screen, which is separate from selector.path; a test that sets the path
    // directly does not change this text.
    static std::string shown(KwDirSpecSelector& selector) {
        return KwTextGetString(selector.textField()).charsOrEmpty();
    }
};

TEST_F(SelectorFixture, browsingMakesTheDialogOnceAndStoresTheTrimmedChoice) {
    KwDirSpecSelector selector(KtStr("ModelFiles"));
    selector.dialogTitle = "Choose Model";
    build(selector);
    EXPECT_FALSE(selector.notCreated());
    browse(selector);
    KwFSDialog& dialog = selector.dialog();
    ASSERT_TRUE(dialog.isShown());
    EXPECT_STREQ("fileDialog", XtName(dialog.dialogWidget()));
    EXPECT_STREQ("Choose Model", dialog.title().chars());
    EXPECT_STREQ("ModelFiles", dialog.historyKey().chars());
    EXPECT_EQ(1, calls.beforeBrowse);
    EXPECT_EQ(1, calls.dialogCreated);

    // Two blanks on each side: the stored path, the field and the argument of the validator must
    // all come without them.
    choose(selector, "  " + tree + "model.mdl  ");
    EXPECT_FALSE(dialog.isShown());
    EXPECT_EQ(tree + "model.mdl", std::string(selector.path.chars()));
    EXPECT_EQ(tree + "model.mdl", shown(selector));
    EXPECT_EQ((std::vector<std::string>{tree + "model.mdl"}), calls.validated);
    EXPECT_EQ(1, calls.changed);

    // The second browse reuses the dialog and preselects the stored path.
    Widget first = dialog.dialogWidget();
    browse(selector);
    EXPECT_EQ(first, dialog.dialogWidget());
    EXPECT_EQ(1, calls.dialogCreated);
    EXPECT_EQ(2, calls.beforeBrowse);
    EXPECT_EQ(tree + "model.mdl", std::string(dialog.selectedPath().chars()));
    EXPECT_EQ("model.mdl", std::string(dialog.fileListView().selectedText().chars()));
    // Cancel closes the dialog and must leave the stored path as it was.
    kwtest::click(dialog.cancelButton());
    EXPECT_FALSE(dialog.isShown());
    EXPECT_EQ(tree + "model.mdl", std::string(selector.path.chars()));
}

TEST_F(SelectorFixture, aChosenPathTooLongForTheFieldShowsItsFileName) {
    std::string deep = tree;
    // mkdir() makes one level at a time, so each step creates the directory just appended. A step
    // adds 24 characters, and the loop ends at 200 or more, far beyond the 20 columns set below.
    while (deep.size() < 200) {
        deep += "a-rather-long-directory/";
        mkdir(deep.c_str(), 0755);
    }
    std::ofstream((deep + "model.mdl").c_str()) << "x";
    KwDirSpecSelector selector;
    build(selector);
    selector.setTextColumns(20);
    kwtest::waitIdle();
    browse(selector);
    choose(selector, deep + "model.mdl");
    // The field holds the whole path; what the rest of the test checks is how far it is scrolled.
    ASSERT_EQ(deep + "model.mdl", shown(selector));
    Widget text = selector.textField();
    Dimension width = 0;
    XtVaGetValues(text, XmNwidth, &width, nullptr);
    // The file name's first and last characters are inside the field; the path's start is not.
    auto visible = [&](XmTextPosition at) {
        // XmTextPosToXY() returns False for a position that is not displayed. The x test also
        // rules out one that lies outside the width of the field.
        Position x = 0, y = 0;
        return XmTextPosToXY(text, at, &x, &y) && x >= 0 && x < Position(width);
    };
    const XmTextPosition last = XmTextGetLastPosition(text);
    // The last position lies after the final character. With the 9 characters of "model.mdl", last
    // - 9 is its 'm' and last - 1 its closing 'l'.
    EXPECT_TRUE(visible(last - XmTextPosition(strlen("model.mdl"))));
    EXPECT_TRUE(visible(last - 1));
    EXPECT_FALSE(visible(0));
}

// The first browse has both a path and a start directory, and the path wins: the dialog opens in
// tree. Once noPreselection equals the path, the path is disregarded and the dialog opens in
// start/.
TEST_F(SelectorFixture, preselectionFollowsThePathTheNoPreselectionValueAndTheStartDirectory) {
    KwDirSpecSelector selector;
    build(selector);
    selector.startDirectory = (tree + "start/").c_str();
    selector.path = (tree + "model.mdl").c_str();
    browse(selector);
    EXPECT_EQ(tree, std::string(selector.dialog().directory().chars()));
    kwtest::click(selector.dialog().cancelButton());

    selector.noPreselection = selector.path;
    browse(selector);
    EXPECT_EQ(tree + "start/", std::string(selector.dialog().directory().chars()));
    kwtest::click(selector.dialog().cancelButton());
    // Two browses ended by Cancel report no change.
    EXPECT_EQ(0, calls.changed);
}

// The checks run in order: existence first, then the validator. A missing file gets a message box
// and the validator is not asked; a refusal by the validator leaves the dialog open with nothing
// stored.
TEST_F(SelectorFixture, refusedChoicesKeepTheDialogOpenAndStoreNothing) {
    KwDirSpecSelector selector;
    build(selector);
    browse(selector);
    {
        kwtest::ModalDeadline deadline;
        std::string message;
        // The answer is queued before the choice, because the click on OK is what brings the box
        // up.
        kwtest::answerBoxLater("errorMessageBox", XmDIALOG_OK_BUTTON, &message);
        choose(selector, tree + "missing.mdl");
        EXPECT_EQ("File '" + tree + "missing.mdl' does not exist.", message);
    }
    EXPECT_TRUE(selector.dialog().isShown());
    EXPECT_TRUE(selector.path.isNull());
    EXPECT_TRUE(calls.validated.empty());

    calls.accept = false;
    choose(selector, tree + "model.mdl");
    EXPECT_TRUE(selector.dialog().isShown());
    EXPECT_TRUE(selector.path.isNull());
    EXPECT_EQ(0, calls.changed);

    // Without the must-exist flag a missing file passes.
    calls.accept = true;
    selector.mustExist = 0;
    choose(selector, tree + "later.mdl");
    EXPECT_FALSE(selector.dialog().isShown());
    EXPECT_EQ(tree + "later.mdl", std::string(selector.path.chars()));
}

// The history is written when a choice is accepted, not when OK is pressed: a refusal followed by
// Cancel leaves no entry.
TEST_F(SelectorFixture, cancellingAfterARefusedChoiceRecordsNoHistory) {
    KwDirSpecSelector selector(KtStr("Refusals"));
    build(selector);
    browse(selector);
    calls.accept = false;
    choose(selector, tree + "start/in.mdl");
    ASSERT_TRUE(selector.dialog().isShown());
    kwtest::click(selector.dialog().cancelButton());
    EXPECT_FALSE(selector.dialog().isShown());
    KtList<KtStr> entries;
    KtDirHistLib::instance().entries(KtStr("Refusals"), entries);
    EXPECT_EQ(0, entries.count());

    // An accepted choice records its directory.
    calls.accept = true;
    browse(selector);
    choose(selector, tree + "start/in.mdl");
    KtDirHistLib::instance().entries(KtStr("Refusals"), entries);
    ASSERT_EQ(1, entries.count());
    KtDLListReadCursor newest(entries);
    // What is recorded is the directory of the chosen file, with its trailing slash, and not the
    // file itself.
    EXPECT_EQ(tree + "start/", std::string(static_cast<const KtStr*>(newest.data())->chars()));
}

// Three blanks trim to an empty string, so both choices reach the validator as "". An empty choice
// passes the existence check although mustExist was left alone, but the validator can still refuse
// it, and then the old path stays.
TEST_F(SelectorFixture, anEmptyChoiceClearsThePathAfterTheValidatorAgreed) {
    KwDirSpecSelector selector;
    build(selector);
    selector.path = (tree + "model.mdl").c_str();
    // The path was assigned directly, so the field is filled by hand; otherwise the later check
    // for an empty field would prove nothing.
    selector.btnText().setText(selector.path.chars());
    browse(selector);
    calls.accept = false;
    choose(selector, "   ");
    EXPECT_TRUE(selector.dialog().isShown());
    EXPECT_FALSE(selector.path.isNull());
    calls.accept = true;
    choose(selector, "");
    EXPECT_FALSE(selector.dialog().isShown());
    EXPECT_TRUE(selector.path.isNull());
    EXPECT_EQ("", shown(selector));
    EXPECT_EQ((std::vector<std::string>{"", ""}), calls.validated);
    EXPECT_EQ(1, calls.changed);
}

// Browsing turns the toggle on at once. Cancel puts it back to what it was before the browse: off
// the first time, on after a path has been chosen.
TEST_F(SelectorFixture, theOptionalToggleFollowsBrowsingCancellingAndSwitchingOff) {
    KwOptDirSpecSelector selector(KtStr("Optional"));
    build(selector);
    EXPECT_FALSE(selector.isEnabled());
    browse(selector);
    EXPECT_TRUE(selector.isEnabled()); // on while browsing
    kwtest::click(selector.dialog().cancelButton());
    EXPECT_FALSE(selector.isEnabled()); // off again after Cancel

    browse(selector);
    choose(selector, tree + "model.mdl");
    EXPECT_TRUE(selector.isEnabled());
    EXPECT_EQ(tree + "model.mdl", std::string(selector.path.chars()));
    // Taken as a base, so the checks below count just the changes made by the toggle.
    const int changedBefore = calls.changed;

    // Browsing while on and cancelling leaves it on.
    browse(selector);
    kwtest::click(selector.dialog().cancelButton());
    EXPECT_TRUE(selector.isEnabled());

    // A click that switches off clears the path and the field together and reports a single
    // change.
    kwtest::click(selector.optBtnText().toggle());
    EXPECT_FALSE(selector.isEnabled());
    EXPECT_TRUE(selector.path.isNull());
    EXPECT_EQ("", shown(selector));
    EXPECT_EQ(changedBefore + 1, calls.changed);
    kwtest::click(selector.optBtnText().toggle()); // on again: told, nothing chosen
    EXPECT_EQ(changedBefore + 2, calls.changed);
    EXPECT_TRUE(selector.path.isNull());

    // Switching off from the program reports no change, unlike the click on the toggle.
    selector.setEnabled(false);
    EXPECT_FALSE(selector.isEnabled());
    EXPECT_EQ(changedBefore + 2, calls.changed);
}

} // namespace
