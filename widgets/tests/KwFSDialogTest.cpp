// The file selection dialog on the private X server over scratch trees: its widgets and
// titles, modal runs with settings records across two history keys, what OK and Cancel do to
// the history, the file list's "Hidden" pop-up, the new-directory dialog's messages, double
// clicks, Return in each field, the clear buttons, the sort controls, the OK validator, the
// history combo box, and no pointer grab left behind by its popup.
#include "widgets/testsupport/KwTestApp.h"

#include <X11/keysym.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <sys/stat.h>
#include <utime.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "KwBoxAnswer.h"
#include "KwPointerDrive.h"
#include "toolkit/KtDirHistLib.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/EnvTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"
#include "widgets/KwFSDialog.h"
#include "widgets/testsupport/KuFSDialogFake.h"
#include "widgets/KwListBox.h"
#include "widgets/KwTextField.h"
#include "widgets/KwXUtil.h"

namespace {

using Strings = std::vector<std::string>;
using kwtest::historyOf;
using kwtest::touchFile;

// List positions start at 1, as in Motif, so the loop runs from 1 up to and including n.
Strings itemsOf(KwList& list) {
    Strings out;
    const int n = KwListBoxGetItemCount(list.listBox());
    for (int i = 1; i <= n; ++i)
        out.push_back(KwListBoxTextAt(list.listBox(), i).chars());
    return out;
}

// An unset string comes back as "", so the result can be compared directly.
std::string text(Widget field) {
    return KwTextFieldGetString(field).charsOrEmpty();
}

// A click (or two, a double click) on the list item with the text.
void clickItem(KwList& list, const char* item, int clicks = 1, unsigned int button = 1,
               unsigned int modifiers = 0) {
    // Position 0 means the text is not in the list. A failed ASSERT leaves just this helper; the
    // calling test goes on.
    const int position = KwListBoxTextPos(list.listBox(), item);
    ASSERT_NE(0, position) << item;
    // Scrolls the item to the top of the list. XmListPosToBounds() fails for an item that is not
    // visible, so this has to come first.
    XmListSetPos(list.listWidget(), position);
    kwtest::waitIdle();
    Position x = 0, y = 0;
    Dimension w = 0, h = 0;
    ASSERT_TRUE(XmListPosToBounds(list.listWidget(), position, &x, &y, &w, &h)) << item;
    for (int i = 0; i < clicks; ++i)
        kwtest::clickAt(list.listWidget(), x + 10, y + h / 2, button, modifiers);
    kwtest::waitIdle();
}

// Button 3 pressed (and held) on the list item with the text.
void pressOnItem(KwList& list, const char* item) {
    // The list is not scrolled here, so the item must already be visible or the bounds check below
    // fails.
    const int position = KwListBoxTextPos(list.listBox(), item);
    ASSERT_NE(0, position) << item;
    Position x = 0, y = 0;
    Dimension w = 0, h = 0;
    ASSERT_TRUE(XmListPosToBounds(list.listWidget(), position, &x, &y, &w, &h)) << item;
    // Only the press is sent; releaseOver() has to follow so that the button does not stay down.
    kwtest::pressButtonAt(list.listWidget(), x + 10, y + h / 2, 3);
    kwtest::waitIdle();
}

// Moves the pointer, button 3 still held, into the widget and lets go there.
void releaseOver(Widget widget) {
    Dimension w = 0, h = 0;
    XtVaGetValues(widget, XmNwidth, &w, XmNheight, &h, nullptr);
    // The pointer moves and the events are worked off before the release, so the menu has seen it
    // enter the widget by the time the button goes up.
    kwtest::movePointerTo(widget, w / 2, h / 2);
    kwtest::waitIdle();
    kwtest::releaseButtonAt(widget, w / 2, h / 2, 3);
    kwtest::waitIdle();
}

// The key goes to whatever has the focus, so the shell is focused first and then the field within
// it. Return is typed as a real key and takes the same path as a user's.
void pressEnterIn(Widget shell, Widget field) {
    kwtest::focusShell(shell);
    XmProcessTraversal(field, XmTRAVERSE_CURRENT);
    kwtest::waitIdle();
    kwtest::typeKey(XK_Return);
    kwtest::waitIdle();
}

// A tree: files a.txt, b.psp (newer), c.txt and the folders sub and other; HOME is "home".
struct FSDialogFixture : ::testing::Test {
    ScratchDir scratch;
    std::string tree, home;
    std::unique_ptr<EnvGuard> homeGuard;
    // Held by pointer so that a test can destroy the dialog midway, and so that TearDown() can do
    // it before the events are drained.
    std::unique_ptr<KwFSDialog> dialog;

    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        ASSERT_FALSE(scratch.path().empty());
        tree = scratch.file("tree") + "/";
        home = scratch.file("home") + "/";
        // mkdir() makes a single level, so tree has to come before its two subdirectories.
        for (const std::string& d : {tree, home, tree + "sub", tree + "other"})
            mkdir(d.c_str(), 0755);
        // The times make the orders differ: by name a, b, c, but newest first b (3000), c (2000),
        // a (1000). Sorting by the wrong key therefore shows.
        touchFile(tree + "a.txt", 1000);
        touchFile(tree + "b.psp", 3000);
        touchFile(tree + "c.txt", 2000);
        touchFile(tree + "sub/inner.txt", 1000);
        homeGuard = std::make_unique<EnvGuard>("HOME", home.c_str());
        // The history and the message list are shared by the whole process, so both are emptied
        // before the dialog is made.
        KtDirHistLib::instance().clear();
        KtDefaultMessageList.clear();
        dialog = std::make_unique<KwFSDialog>();
    }
    void TearDown() override {
        // The picture needs the widgets, so it is taken before the dialog is reset. A test may
        // have destroyed the dialog itself, hence the null checks.
        if (HasFailure() && dialog && dialog->dialogWidget())
            kwtest::saveFailureShot(dialog->dialogWidget());
        dialog.reset();
        if (kwtest::testApp())
            kwtest::waitIdle();
        KtDirHistLib::instance().clear();
    }
    // Creates the dialog without showing it, so a test can still add history entries or set a
    // validator before showAt().
    void build(const char* filter = "*") {
        dialog->setFilter(KtStr(filter));
        dialog->create(kwtest::topLevel(), "fileDialog");
        dialog->setDirectory(KtStr(tree.c_str()), false, true);
    }
    // Sets the directory again before showing, so the lists are read from the tree as it is now.
    void showAt(const std::string& dir) {
        dialog->setDirectory(KtStr(dir.c_str()), false, true);
        dialog->show();
        kwtest::waitIdle();
    }
    std::string dir() const { return dialog->directory().charsOrEmpty(); }
};

// Tests and resource files find widgets by name, so the names and labels are checked as fixed
// strings; the name is added to each failure message.
TEST_F(FSDialogFixture, theWidgetsCarryTheirNamesAndLabels) {
    build();
    Widget w = dialog->dialogWidget();
    for (const char* name :
         {"dirHistForm", "dirHistLabel", "dirHistComboBox", "filterForm", "filterLabel",
          "clearFilterBtn", "filterText", "selectionForm", "selectionLabel", "clearSelectionBtn",
          "selectionText", "panedWindow", "dirList", "fileList", "newDirBtn", "dirsText",
          "sortDirectionArrow", "sortByRadioBox", "sortByNameToggle", "sortByModTimeToggle",
          "sortByLabel", "showHiddenToggle", "OKBtn", "CancelBtn"})
        EXPECT_NE(nullptr, kwtest::find(w, name)) << name;
    const struct {
        const char* name;
        const char* label;
    } labels[] = {{"dirHistLabel", "Dir History"}, {"filterLabel", "Filter"},
                  {"selectionLabel", "Selection"}, {"clearFilterBtn", "X"},
                  {"newDirBtn", "New"},            {"sortByNameToggle", "Name"},
                  {"sortByModTimeToggle", "Time"}, {"sortByLabel", "Sort By:"},
                  {"showHiddenToggle", "Show Hidden"}};
    for (const auto& l : labels)
        EXPECT_EQ(l.label, kwtest::labelText(kwtest::find(w, l.name))) << l.name;
    EXPECT_STREQ("Select File", dialog->title().chars());
    // The child area is null unless it was asked for.
    EXPECT_EQ(nullptr, dialog->childArea());
    EXPECT_EQ("*", text(dialog->dirsTextField()));
    // XmNcolumns is a short resource, so the variable has to be a short as well.
    short columns = 0;
    XtVaGetValues(dialog->dirsTextField(), XmNcolumns, &columns, nullptr);
    EXPECT_EQ(4, columns);
    // Both lists have a "titleLabel", so each search starts at the list's own widget and not at
    // the dialog.
    EXPECT_EQ("Dirs", kwtest::labelText(kwtest::find(dialog->dirListView().widget(), "titleLabel")));
    EXPECT_EQ("Files",
              kwtest::labelText(kwtest::find(dialog->fileListView().widget(), "titleLabel")));

    // A requested child area sits below the lists.
    KwFSDialog withArea(KtStr("ProblemSpec"));
    // Asked for before create(), which is when the widgets are built.
    withArea.requestChildArea();
    withArea.setTitle("Load Problem Specification");
    withArea.create(kwtest::topLevel(), "probSpecDialog");
    ASSERT_NE(nullptr, withArea.childArea());
    EXPECT_EQ(withArea.contentForm(), XtParent(withArea.childArea()));
    EXPECT_STREQ("ProblemSpec", withArea.historyKey().chars());
    EXPECT_STREQ("Load Problem Specification", withArea.title().chars());
}

TEST_F(FSDialogFixture, showingListsTheDirectoryAndPreparesTheSelection) {
    build();
    // Added before the dialog is shown, so the combo box can display it.
    KtDirHistLib::instance().addEntry(KtStr("Default"), KtStr(tree.c_str()));
    showAt(tree);
    EXPECT_TRUE(dialog->isShown());
    // ".." comes first in the directory list, ahead of the sorted names.
    EXPECT_EQ((Strings{"..", "other", "sub"}), itemsOf(dialog->dirListView()));
    EXPECT_EQ((Strings{"a.txt", "b.psp", "c.txt"}), itemsOf(dialog->fileListView()));
    // The filter field shows the directory with the pattern, while the selection field gets the
    // bare directory, ready for a file name to be added.
    EXPECT_EQ(tree + "*", text(dialog->filterTextField()));
    EXPECT_EQ(tree, text(dialog->selectionTextField()));
    EXPECT_EQ(tree, std::string(dialog->historyComboBox().text().chars()));
    unsigned char direction = 0;
    XtVaGetValues(dialog->sortDirectionArrow(), XmNarrowDirection, &direction, nullptr);
    // The down arrow stands for ascending order; the sort test sees it point up when the order is
    // descending.
    EXPECT_EQ(XmARROW_DOWN, direction);
    EXPECT_TRUE(XmToggleButtonGetState(dialog->sortByNameToggle()));
    dialog->hide();
    EXPECT_FALSE(dialog->isShown());
}

// A settings record lends the dialog a directory, a filter and a history key for one run. The
// dialog itself has the filter "*.txt" and the records have "*", so a setting that was not
// restored would show at the end.
TEST_F(FSDialogFixture, modalRunsWithSettingsUseTheirKeysAndRestoreTheDialog) {
    build("*.txt");
    KtDirHistLib& history = KtDirHistLib::instance();
    history.addEntry(KtStr("KeyA"), KtStr((tree + "other/").c_str()));
    history.addEntry(KtStr("KeyB"), KtStr(home.c_str()));
    KuFSDialogSettings before;
    dialog->getSettings(before);

    // The fields are directory, filter, path and history key. The directory goes in without a
    // trailing slash and comes back with one, and the path is filled in by OK.
    KuFSDialogSettings first{KtStr((tree + "sub").c_str()), KtStr("*"), KtStr(), KtStr("KeyA")};
    Strings comboSeen;
    {
        kwtest::ModalDeadline deadline(8000);
        // Fires inside the modal run, which is the time when the combo box holds the entries of
        // the record's key.
        kwtest::after(300, [&] {
            KwComboBox2& combo = dialog->historyComboBox();
            for (int i = 1; i <= combo.itemCount(); ++i)
                comboSeen.push_back(KwListBoxTextAt(combo.listBox(), i).chars());
            clickItem(dialog->fileListView(), "inner.txt");
            kwtest::click(dialog->okButton());
        });
        EXPECT_EQ(1, dialog->runModalWithSettings(first));
    }
    // Just the entry of KeyA is offered; the one of KeyB must not show.
    EXPECT_EQ((Strings{tree + "other/"}), comboSeen);
    EXPECT_EQ(tree + "sub/inner.txt", std::string(first.path.chars()));
    EXPECT_EQ(tree + "sub/", std::string(first.directory.chars()));
    EXPECT_STREQ("KeyA", first.historyKey.chars());
    // The newest entry comes first: choosing sub/inner.txt puts sub/ ahead of the older other/.
    EXPECT_EQ((Strings{tree + "sub/", tree + "other/"}), historyOf("KeyA"));

    KuFSDialogSettings second{KtStr((tree + "other").c_str()), KtStr("*"), KtStr(), KtStr("KeyB")};
    comboSeen.clear();
    {
        kwtest::ModalDeadline deadline(8000);
        kwtest::after(300, [&] {
            KwComboBox2& combo = dialog->historyComboBox();
            for (int i = 1; i <= combo.itemCount(); ++i)
                comboSeen.push_back(KwListBoxTextAt(combo.listBox(), i).chars());
            kwtest::click(dialog->cancelButton());
        });
        EXPECT_EQ(2, dialog->runModalWithSettings(second));
    }
    EXPECT_EQ((Strings{home}), comboSeen);
    EXPECT_EQ((Strings{home}), historyOf("KeyB")); // Cancel records nothing
    {
        kwtest::ModalDeadline deadline(8000);
        // The window manager's close must count as Cancel here too: result 2 and no history entry.
        kwtest::after(300, [&] { kwtest::closeWindow(dialog->shell()); });
        EXPECT_EQ(2, dialog->runModalWithSettings(second));
    }
    EXPECT_EQ((Strings{home}), historyOf("KeyB"));
    // Both runs used their own keys, so the dialog's usual key must have gained nothing.
    EXPECT_TRUE(historyOf("Default").empty());

    KuFSDialogSettings after;
    dialog->getSettings(after);
    EXPECT_EQ(std::string(before.directory.chars()), std::string(after.directory.chars()));
    EXPECT_EQ(std::string(before.filter.chars()), std::string(after.filter.chars()));
    EXPECT_EQ(std::string(before.path.charsOrEmpty()), std::string(after.path.charsOrEmpty()));
    // The key is back to "Default", although the last run used KeyB.
    EXPECT_STREQ("Default", after.historyKey.chars());
}

// For a chosen directory the history gets that directory, not its parent. The entry ends in a
// slash, while selectedPath() stays as it was typed, without one.
TEST_F(FSDialogFixture, okOnADirectoryRecordsThatDirectory) {
    build();
    showAt(tree);
    kwtest::ModalDeadline deadline(8000);
    kwtest::after(300, [&] {
        XmTextFieldSetString(dialog->selectionTextField(), const_cast<char*>((tree + "sub").c_str()));
        pressEnterIn(dialog->shell(), dialog->selectionTextField()); // Return presses OK
    });
    EXPECT_EQ(1, dialog->runModalAndHide());
    EXPECT_EQ((Strings{tree + "sub/"}), historyOf("Default"));
    EXPECT_EQ(tree + "sub", std::string(dialog->selectedPath().chars()));
}

// One click on a directory just puts it in the filter field; the second click enters it. On a file
// the double click acts as OK and ends the run with 1.
TEST_F(FSDialogFixture, doubleClicksChangeDirectoryAndChooseFiles) {
    build();
    showAt(tree);
    clickItem(dialog->dirListView(), "sub");
    EXPECT_EQ(tree + "sub/*", text(dialog->filterTextField()));
    // The filter field already names sub, but the dialog's directory has not changed yet.
    EXPECT_EQ(tree, dir());
    clickItem(dialog->dirListView(), "sub", 2);
    EXPECT_EQ(tree + "sub/", dir());
    EXPECT_EQ((Strings{"inner.txt"}), itemsOf(dialog->fileListView()));
    // Going up through ".." gives the plain parent path, without ".." in it.
    clickItem(dialog->dirListView(), "..", 2);
    EXPECT_EQ(tree, dir());

    kwtest::ModalDeadline deadline(8000);
    kwtest::after(300, [&] { clickItem(dialog->fileListView(), "b.psp", 2); });
    EXPECT_EQ(1, dialog->runModalAndHide());
    EXPECT_EQ(tree + "b.psp", std::string(dialog->selectedPath().chars()));
}

TEST_F(FSDialogFixture, returnInTheFilterAndPatternFieldsRescans) {
    build();
    showAt(tree);
    // The field takes a directory and a pattern in one string; the dialog splits them, so filter()
    // returns just "*.psp".
    XmTextFieldSetString(dialog->filterTextField(), const_cast<char*>((tree + "*.psp").c_str()));
    pressEnterIn(dialog->shell(), dialog->filterTextField());
    EXPECT_EQ((Strings{"b.psp"}), itemsOf(dialog->fileListView()));
    EXPECT_STREQ("*.psp", dialog->filter().chars());

    // The pattern drops "sub", but ".." stays although it does not match "o*", so the way up is
    // not lost.
    XmTextFieldSetString(dialog->dirsTextField(), const_cast<char*>("o*"));
    pressEnterIn(dialog->shell(), dialog->dirsTextField());
    EXPECT_EQ((Strings{"..", "other"}), itemsOf(dialog->dirListView()));
    // An empty pattern turns back into "*", and all three entries are listed again.
    XmTextFieldSetString(dialog->dirsTextField(), const_cast<char*>(""));
    pressEnterIn(dialog->shell(), dialog->dirsTextField());
    EXPECT_EQ("*", text(dialog->dirsTextField()));
    EXPECT_EQ(3u, itemsOf(dialog->dirListView()).size());
}

// Each button is clicked twice, first with its field locked and then editable. The locked click
// must change nothing, the other empties the field.
TEST_F(FSDialogFixture, theClearButtonsWorkOnlyWhileTheirFieldIsEditable) {
    build();
    showAt(tree);
    Widget clearSelection = kwtest::find(dialog->dialogWidget(), "clearSelectionBtn");
    Widget clearFilter = kwtest::find(dialog->dialogWidget(), "clearFilterBtn");
    // Kept for comparison: emptying the filter field must not reread the directory until Return is
    // pressed.
    const Strings files = itemsOf(dialog->fileListView());
    dialog->setSelectionEditable(false);
    kwtest::click(clearSelection);
    EXPECT_EQ(tree, text(dialog->selectionTextField()));
    dialog->setSelectionEditable(true);
    kwtest::click(clearSelection);
    EXPECT_EQ("", text(dialog->selectionTextField()));

    KwSetTextEditable(dialog->filterTextField(), false);
    kwtest::click(clearFilter);
    EXPECT_EQ(tree + "*", text(dialog->filterTextField()));
    KwSetTextEditable(dialog->filterTextField(), true);
    kwtest::click(clearFilter);
    EXPECT_EQ("", text(dialog->filterTextField()));
    EXPECT_EQ(files, itemsOf(dialog->fileListView())); // no rescan
    EXPECT_EQ(tree, dir());
}

// Follows the key and the direction through three clicks, comparing the whole list each time.
TEST_F(FSDialogFixture, theSortControlsReorderTheFiles) {
    build();
    showAt(tree);
    kwtest::click(dialog->sortByModTimeToggle());
    // Key 2 is the modification time and key 1 the name. Choosing the time also turns the order to
    // descending, so the newest file is on top.
    EXPECT_EQ(2, dialog->sortKey());
    EXPECT_TRUE(dialog->descending());
    EXPECT_EQ((Strings{"b.psp", "c.txt", "a.txt"}), itemsOf(dialog->fileListView()));
    unsigned char direction = 0;
    XtVaGetValues(dialog->sortDirectionArrow(), XmNarrowDirection, &direction, nullptr);
    EXPECT_EQ(XmARROW_UP, direction);
    // The arrow reverses the direction and leaves the key alone: 1000, 2000, 3000 is a, c, b.
    kwtest::click(dialog->sortDirectionArrow());
    EXPECT_EQ((Strings{"a.txt", "c.txt", "b.psp"}), itemsOf(dialog->fileListView()));
    kwtest::click(dialog->sortByNameToggle());
    EXPECT_EQ(1, dialog->sortKey());
    EXPECT_FALSE(dialog->descending());
    EXPECT_EQ((Strings{"a.txt", "b.psp", "c.txt"}), itemsOf(dialog->fileListView()));
    // Setting a toggle from the program chooses nothing.
    XmToggleButtonSetState(dialog->sortByModTimeToggle(), True, True);
    // The call above asks for notification with its last argument, so the toggle's callbacks do
    // run, and the sort key must still be 1.
    kwtest::waitIdle();
    EXPECT_EQ(1, dialog->sortKey());
}

TEST_F(FSDialogFixture, theHiddenPopupEditsTheConfigurationFile) {
    build();
    showAt(tree);
    // Button 3 with Shift held, or below the last item, shows no menu.
    clickItem(dialog->fileListView(), "b.psp", 1, 3, ShiftMask);
    // The menu has not been built yet: after this click there is no menu widget at all.
    EXPECT_EQ(nullptr, dialog->popupMenu());
    EXPECT_EQ(tree, text(dialog->selectionTextField()));
    Widget list = dialog->fileListView().listWidget();
    Dimension height = 0;
    XtVaGetValues(list, XmNheight, &height, nullptr);
    // Four pixels above the bottom edge, which is well below the three items in the list.
    kwtest::pressButtonAt(list, 10, height - 4, 3);
    kwtest::waitIdle();
    EXPECT_EQ(nullptr, kwtest::findShown("popupMenu"));
    kwtest::releaseButtonAt(list, 10, height - 4, 3);
    kwtest::waitIdle();
    EXPECT_EQ(tree, text(dialog->selectionTextField()));

    // Button 3 pressed on an item posts the menu; released over "Hidden" it toggles.
    pressOnItem(dialog->fileListView(), "b.psp");
    ASSERT_NE(nullptr, dialog->popupMenu());
    ASSERT_NE(nullptr, kwtest::findShown("popupMenu"));
    // The press selects the item as well, and the toggle in the menu works on that selection.
    EXPECT_EQ(tree + "b.psp", text(dialog->selectionTextField()));
    EXPECT_FALSE(XmToggleButtonGetState(dialog->fileHiddenToggle()));
    EXPECT_TRUE(XtIsSensitive(dialog->fileHiddenToggle()));
    releaseOver(dialog->fileHiddenToggle());
    EXPECT_EQ(nullptr, kwtest::findShown("popupMenu"));
    // Without "Show Hidden" the file leaves the list at once, and the selection field falls back
    // to the directory, so it no longer names a file that is not listed.
    EXPECT_EQ((Strings{"a.txt", "c.txt"}), itemsOf(dialog->fileListView()));
    EXPECT_EQ(tree, text(dialog->selectionTextField()));
    KtList<KtStr> hidden;
    // Read back from the directory, so the change has to be on disk and not just in the dialog.
    KtLoadHiddenFiles(hidden, KtStr(tree.c_str()));
    EXPECT_TRUE(KtHiddenFilesContain(hidden, KtStr("b.psp")));

    kwtest::click(dialog->showHiddenToggle());
    // With hidden files shown, each item gets a prefix two characters wide, "H " or two blanks, so
    // the names stay in line.
    EXPECT_EQ((Strings{"  a.txt", "H b.psp", "  c.txt"}), itemsOf(dialog->fileListView()));
    pressOnItem(dialog->fileListView(), "H b.psp");
    ASSERT_NE(nullptr, kwtest::findShown("popupMenu"));
    EXPECT_TRUE(XmToggleButtonGetState(dialog->fileHiddenToggle()));
    // The prefix belongs to the list text; it must not get into the path.
    EXPECT_EQ(tree + "b.psp", text(dialog->selectionTextField()));
    releaseOver(dialog->fileHiddenToggle());
    EXPECT_EQ((Strings{"  a.txt", "  b.psp", "  c.txt"}), itemsOf(dialog->fileListView()));
    // Loads into the list that held "b.psp" a moment ago, so the check below also relies on
    // loading to replace the old contents.
    KtLoadHiddenFiles(hidden, KtStr(tree.c_str()));
    EXPECT_FALSE(KtHiddenFilesContain(hidden, KtStr("b.psp")));
}

// A refused name brings up a message and leaves the dialog open; a good one closes it, makes the
// directory and refreshes the list.
TEST_F(FSDialogFixture, theNewDirectoryDialogRefusesBadNamesAndMakesGoodOnes) {
    build();
    showAt(tree);
    kwtest::click(kwtest::find(dialog->dialogWidget(), "newDirBtn"));
    KwStrDialog& newDir = dialog->newDirStrDialog();
    ASSERT_TRUE(newDir.isShown());
    EXPECT_STREQ("New Directory", newDir.title().chars());
    EXPECT_EQ("Name:", kwtest::labelText(kwtest::find(newDir.dialogWidget(), "valueLabel")));
    EXPECT_EQ(std::string("newDirDialog"), XtName(newDir.dialogWidget()));
    // A name of blanks counts as empty, and an existing directory and an existing file have
    // different messages.
    const struct {
        const char* name;
        const char* message;
    } refused[] = {{"  ", "Enter a directory name."},
                   {"sub", "Directory already exists."},
                   {"a.txt", "A file with that name already exists."}};
    for (const auto& c : refused) {
        kwtest::ModalDeadline deadline;
        std::string message;
        bool answered = false;
        // Queued before the click that raises the box. The answer is written to the locals of this
        // pass, so runUntil() below waits for it before they go out of scope.
        kwtest::answerBoxLater("errorMessageBox", XmDIALOG_OK_BUTTON, &message, &answered);
        XmTextFieldSetString(newDir.valueText(), const_cast<char*>(c.name));
        kwtest::click(newDir.okButton());
        EXPECT_TRUE(kwtest::runUntil([&] { return answered; })) << c.name << ": no error box";
        EXPECT_EQ(c.message, message) << c.name;
        EXPECT_TRUE(newDir.isShown());
    }
    XmTextFieldSetString(newDir.valueText(), const_cast<char*>("fresh"));
    kwtest::click(newDir.okButton());
    EXPECT_FALSE(newDir.isShown());
    EXPECT_TRUE(KtIsDirectory((tree + "fresh").c_str()));
    // The new directory appears in its sorted place, without a rescan by hand.
    EXPECT_EQ((Strings{"..", "fresh", "other", "sub"}), itemsOf(dialog->dirListView()));

    // A second press clears the field again.
    kwtest::click(kwtest::find(dialog->dialogWidget(), "newDirBtn"));
    // The field still held "fresh" from the last use, so an empty text shows that it was cleared.
    EXPECT_EQ("", text(newDir.valueText()));
    newDir.hide();
}

// Three OK presses in one run: one for a missing directory that is declined, one that the
// validator refuses and one that it accepts. The validator is asked twice, since the first press
// stops before it.
TEST_F(FSDialogFixture, theOkValidatorIsAskedAfterTheDirectoryCheck) {
    build();
    struct Seen {
        int calls = 0;
        bool answer = false;
        KwFSDialog* dialog = nullptr;
    } seen;
    // The user data differs from the validator's own pointer, so a mix-up of the two would show in
    // the counts.
    int marker = 0;
    dialog->setOkValidator(
        [](KwFSDialog* d, void* data) {
            Seen* s = static_cast<Seen*>(data);
            ++s->calls;
            s->dialog = d;
            return s->answer;
        },
        &seen);
    dialog->setUserData(&marker);
    showAt(tree);
    kwtest::ModalDeadline deadline;
    int stillRunning = -1;
    bool declined = false;
    kwtest::after(300, [&] {
        // A missing directory declined: the validator is not asked.
        kwtest::answerBoxLater("questionMessageBox", XmDIALOG_CANCEL_BUTTON, nullptr, &declined);
        XmTextFieldSetString(dialog->selectionTextField(),
                             const_cast<char*>((tree + "missing/x.txt").c_str()));
        kwtest::click(dialog->okButton());
        // The next OK may only come once the question is gone: it holds the pointer grab.
        EXPECT_TRUE(kwtest::runUntil([&] { return declined && !kwtest::findShown("questionMessageBox"); }))
            << "the question about the missing directory was not asked";
        EXPECT_EQ(0, seen.calls);
        XmTextFieldSetString(dialog->selectionTextField(),
                             const_cast<char*>((tree + "a.txt").c_str()));
        kwtest::click(dialog->okButton()); // refused
        // Read straight after the refused press: the state must still be waiting, so the run goes
        // on to the third press.
        stillRunning = dialog->resultCode();
        seen.answer = true;
        kwtest::click(dialog->okButton());
    });
    EXPECT_EQ(1, dialog->runModalAndHide());
    EXPECT_EQ(KwResultWaiting, stillRunning);
    EXPECT_EQ(2, seen.calls);
    EXPECT_EQ(dialog.get(), seen.dialog);
    // Declining the question must not make the directory.
    EXPECT_FALSE(KtFileExists((tree + "missing").c_str()));
}

// One OK press does it all: after Yes the directory is made and the run ends with 1. The file
// x.txt itself does not exist and need not.
TEST_F(FSDialogFixture, aMissingDirectoryOfTheSelectionIsMadeOnYes) {
    build();
    showAt(tree);
    kwtest::ModalDeadline deadline(8000);
    std::string question;
    kwtest::after(300, [&] {
        kwtest::answerBoxLater("questionMessageBox", XmDIALOG_OK_BUTTON, &question); // Yes
        // The "%d" is there to show that a path goes into the question as plain text; used as a
        // format string, it would come out changed.
        XmTextFieldSetString(dialog->selectionTextField(),
                             const_cast<char*>((tree + "made%d/x.txt").c_str()));
        kwtest::click(dialog->okButton());
    });
    EXPECT_EQ(1, dialog->runModalAndHide());
    EXPECT_EQ("Directory \"" + tree + "made%d\" does not exist, create it?", question);
    EXPECT_TRUE(KtIsDirectory((tree + "made%d").c_str()));
}

TEST_F(FSDialogFixture, choosingAHistoryEntryChangesTheDirectory) {
    build();
    // Added in this order, tree becomes the newest entry and other/ the older one, which is the
    // one picked below.
    KtDirHistLib::instance().addEntry(KtStr("Default"), KtStr((tree + "other/").c_str()));
    KtDirHistLib::instance().addEntry(KtStr("Default"), KtStr(tree.c_str()));
    showAt(tree);
    KwComboBox2& combo = dialog->historyComboBox();
    ASSERT_EQ(2, combo.itemCount());
    kwtest::click(combo.arrowButton());
    ASSERT_TRUE(combo.isPopupShown());
    const int position = KwListBoxTextPos(combo.listBox(), (tree + "other/").c_str());
    Position x = 0, y = 0;
    Dimension w = 0, h = 0;
    // Gives the bounds of the entry inside the popup list, so the click is a real one on the item
    // and not a callback made by hand.
    ASSERT_TRUE(XmListPosToBounds(combo.listWidget(), position, &x, &y, &w, &h));
    kwtest::clickAt(combo.listWidget(), x + 10, y + h / 2);
    kwtest::waitIdle();
    EXPECT_FALSE(combo.isPopupShown());
    EXPECT_EQ(tree + "other/", dir());
    // The directory other/ has no files, so an empty list shows that the files were read again.
    EXPECT_TRUE(itemsOf(dialog->fileListView()).empty());
    EXPECT_EQ(2u, historyOf("Default").size()); // choosing is no OK
}

// The popup holds the pointer grab while it is up. If closing or destroying the dialog left the
// grab in place, no other client could get the pointer.
TEST_F(FSDialogFixture, aDialogClosedOrDestroyedWithItsHistoryPopupUpLeavesNoGrab) {
    build();
    KtDirHistLib::instance().addEntry(KtStr("Default"), KtStr(tree.c_str()));
    showAt(tree);
    dialog->historyComboBox().popup();
    kwtest::waitIdle();
    ASSERT_TRUE(dialog->historyComboBox().isPopupShown());
    // Tried as a second client, because X refuses a grab with AlreadyGrabbed when another client
    // holds it. This first check proves that there is a grab to be released.
    EXPECT_EQ(AlreadyGrabbed, kwtest::otherClientGrab());
    dialog->hide(); // closing pops the history down
    kwtest::waitIdle();
    EXPECT_FALSE(dialog->historyComboBox().isPopupShown());
    EXPECT_EQ(GrabSuccess, kwtest::otherClientGrab());

    showAt(tree);
    dialog->historyComboBox().popup();
    kwtest::waitIdle();
    ASSERT_TRUE(dialog->historyComboBox().isPopupShown());
    // Destroys the whole dialog with the popup still up, without hide(), so the release has to
    // come from the destruction itself.
    dialog.reset();
    // Works off the pending events first, so the destruction is complete before the grab is tried.
    kwtest::waitIdle();
    EXPECT_EQ(GrabSuccess, kwtest::otherClientGrab());
}

} // namespace
