// The "SysVar" tab on a model loaded from the committed small problem: widgets, heading and
// filter, the Move arrows, removal after the question, search and replace, the selection kept
// by id through rebuilds, and the pop-up menus under real button-3 presses.
#include "ListTestSupport.h"

#include <Xm/List.h>
#include <Xm/TextF.h>

#include "editor/motif/MotifSysVarGroupList.h"
#include "widgets/KwListBox.h"
#include "editor/SysVarRowText.h"
#include "toolkit/KtUniquePtr.h"

using listtest::tableTexts;

namespace {

// Each test starts with the eight rows of the small problem shown and an empty call log. The
// fixture plays the editor's part through changed(), so a test learns from selectionAtChange how
// many change callbacks an action made and what was selected at each, and then finds the table
// already rebuilt. Rows count from 0 and variable ids from 1, so with the whole list shown, row 4
// is variable 5.
class SysVarTab : public listtest::ListFixture {
protected:
    void SetUp() override {
        ListFixture::SetUp();
        // Without a shell from the base fixture there is no parent for the list's widgets, so
        // nothing more is set up.
        if (!shell)
            return;
        listtest::loadSmallProblem(model);
        list.setCallbacks(&fake.sv);
        list.setChangeCallback(changed, this);
        list.create(shell, "sysVarPage", KwArgList());
        list.manage();
        list.setModel(&model);
        // setModel leaves the table without rows, as the end of
        // SelectionIsKeptByIdAndTheCurrentRowIsNeverAnOldRow checks; the rows appear only with
        // this rebuild.
        list.rebuild();
        popUp();
        // Calls recorded while the list was being built are dropped, so a test that reads the log
        // sees only what it caused itself.
        fake.log.clear();
    }
    // The editor's answer to a change: rebuild, noting the selection it found.
    static void changed(MotifSysVarGroupList* l, void* self) {
        SysVarTab* test = static_cast<SysVarTab*>(self);
        // This has to come before the rebuild, which selects rows again by id and would hide the
        // selection the callback was entered with.
        test->selectionAtChange.push_back(l->table().selectedRows());
        l->rebuild();
    }
    // Ids of the rows the filter lets through, in list order. The static_cast relies on every item
    // of this list being a MotifSVItem.
    std::vector<int> ids() {
        std::vector<int> out;
        KtDArray<MotifProbSpecItem*> items = list.allItems();
        for (int i = 0; i < items.count(); ++i)
            out.push_back(static_cast<MotifSVItem*>(items[i])->id());
        return out;
    }
    // Read from the model, not from the rows, so a check on it holds whether or not the table has
    // been rebuilt.
    std::string description(int id) { return model.sysVarDescription(id).charsOrEmpty(); }
    // Chooses the entry in the combo box's popup list with the pointer, as the user does.
    void chooseFilter(int position) {
        KwComboBox2& combo = list.filterComboBox();
        kwtest::runFor(400); // no double click with the previous choice
        combo.popup();
        kwtest::waitIdle();
        Position x = 0, y = 0;
        Dimension w = 0, h = 0;
        // XmListPosToBounds fails for an item that is not scrolled into view, and the click would
        // then use zero bounds. The bounds are in the list widget's own coordinates: with y 20 and
        // h 16 the click lands at height 28, the middle of the entry. A failed assertion leaves
        // only this helper, not the test that called it.
        ASSERT_TRUE(XmListPosToBounds(combo.listWidget(), position, &x, &y, &w, &h));
        kwtest::clickAt(combo.listWidget(), x + 5, y + h / 2);
        kwtest::waitIdle();
        ASSERT_FALSE(combo.isPopupShown());
        ASSERT_EQ(KwListBoxGetSelectedPos(combo.listBox()), position);
    }
    // Has to be called before the action that asks, because the question is answered while that
    // action is still running. The lambda keeps only the pointer to the name, so the text must
    // outlive it, as a string literal does.
    void answerQuestion(const char* button) {
        kwtest::whenShown("questionMessageBox", [button](Widget box) {
            kwtest::click(kwtest::find(box, button));
        });
    }

    MotifSysVarGroupList list;
    // One entry for each change callback, so its size is the number of callbacks since the test
    // began.
    std::vector<std::vector<int>> selectionAtChange;
};

TEST_F(SysVarTab, WidgetsTitleFilterEntriesAndHeading) {
    EXPECT_NE(kwtest::find(shell, "sysVarPage"), nullptr);
    EXPECT_EQ(XtParent(list.table().form()), list.outerForm());
    EXPECT_STREQ(XtName(list.table().form()), "sysVarList");
    EXPECT_STREQ(XtName(list.filterComboBox().widget()), "filterCombobox");
    EXPECT_EQ(kwtest::labelText(list.table().title.titleLabel),
              "X = System Variable NOT used as degree of freedom");
    EXPECT_EQ(list.filterComboBox().columns(), 29);
    std::vector<std::string> labels;
    for (int p = 1; p <= list.filterComboBox().itemCount(); ++p) {
        list.filterComboBox().selectPosition(p, false);
        labels.push_back(list.filterComboBox().selectedText().charsOrEmpty());
    }
    // Reading the labels left the last entry chosen, so the first one is put back.
    list.filterComboBox().selectPosition(1, false);
    EXPECT_EQ(labels, (std::vector<std::string>{"Show All", "Selected Body",
                                                "Selected Body And Descendants"}));
    ASSERT_EQ(list.table().columnTitles().size(), 1u);
    // The heading is formatted for the longest description in the model, so the expected text is
    // built from the same figure and follows the data if that changes.
    EXPECT_EQ(std::string(list.table().columnTitles()[0].chars()),
              FormatSysVarHeading(model.longestSysVarDescription()).chars());
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    // Every variable of the small problem drives a transform or the type-one body.
    for (const std::string& text : tableTexts(list.table()))
        EXPECT_EQ(text[0], ' ') << text;
}

TEST_F(SysVarTab, UnusedVariableShowsX) {
    // Index 9 is variable 9, the first id beyond the eight of the problem, and no body map refers
    // to it. It becomes row 8, the only one marked with X.
    model.sysVars.ensure(9);
    model.sysVars[9].description = "spare";
    list.rebuild();
    const std::vector<std::string> texts = tableTexts(list.table());
    ASSERT_EQ(texts.size(), 9u);
    EXPECT_EQ(texts[8].substr(0, 4), "X 9 ");
    EXPECT_EQ(texts[0].substr(0, 4), "  1 ");
}

TEST_F(SysVarTab, FilterFollowsTheSelectedBodyAndItsDescendants) {
    chooseFilter(2); // no body selected: empty
    EXPECT_EQ(ids(), std::vector<int>{});
    // Assigning the fake's body tells the list nothing, so each new body needs a rebuild before
    // the ids are read. Choosing a filter entry needs none.
    fake.sv.body = listtest::bodyNamed(model, "Thigh");
    list.rebuild();
    EXPECT_EQ(ids(), std::vector<int>{5});
    chooseFilter(3);
    EXPECT_EQ(ids(), (std::vector<int>{5, 6}));
    fake.sv.body = listtest::bodyNamed(model, "Pelvis");
    list.rebuild();
    // Variable 8 belongs to no body's result, not even that of Pelvis with all its descendants;
    // only "Show All" brings it in.
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    chooseFilter(2);
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3, 4}));
    // A body without a body map (the root) shows nothing.
    fake.sv.body = model.rootBody();
    list.rebuild();
    EXPECT_EQ(ids(), std::vector<int>{});
    chooseFilter(1);
    EXPECT_EQ(ids().size(), 8u);
}

TEST_F(SysVarTab, FilterChosenBeforeAnyModelBuildsNoRows) {
    MotifSysVarGroupList fresh;
    fresh.create(shell, "other", KwArgList());
    // No setModel call has been made, so both the filter choice and the rebuild have to cope with
    // a list that has no model.
    fresh.filterComboBox().selectPosition(3, true);
    fresh.rebuild();
    EXPECT_EQ(fresh.table().rowCount(), 0);
    // With no model there is no longest description to measure, and the heading is formatted for
    // 21 instead.
    EXPECT_EQ(std::string(fresh.table().columnTitles()[0].chars()), FormatSysVarHeading(21).chars());
}

TEST_F(SysVarTab, MoveStateFollowsTheSelection) {
    struct Case {
        std::vector<int> rows;
        int state;
    };
    // State 0 allows only up, 1 only down, 2 both and 3 neither. Row 0 alone cannot go up, which
    // gives 1; row 7 alone cannot go down, which gives 0; rows 3 and 4 touch no end, which gives
    // 2. An empty selection, or one holding both the first and the last row, gives 3.
    const Case cases[] = {{{}, 3}, {{0}, 1}, {{7}, 0}, {{3, 4}, 2}, {{0, 7}, 3},
                          {{0, 1, 2, 3, 4, 5, 6, 7}, 3}};
    for (const Case& c : cases) {
        list.table().selectRows(c.rows, false);
        EXPECT_EQ(list.moveState(), c.state) << c.rows.size() << " rows";
    }
    // The arrows follow it: only down with the first row selected.
    clickRow(list.table().grid(), 0);
    KwMoveButton& arrows = list.table().buttons().moveControl;
    // Together the two checks say that exactly one arrow is sensitive, without saying which.
    EXPECT_FALSE(XtIsSensitive(arrows.incButton()) && XtIsSensitive(arrows.decButton()));
    EXPECT_TRUE(XtIsSensitive(arrows.incButton()) || XtIsSensitive(arrows.decButton()));
}

TEST_F(SysVarTab, MoveDownSwapsFromTheLastAndTheSelectionFollows) {
    list.table().selectRows({1, 2}, false);
    // The order of the swaps matters. Starting with 2 and 3 and going on to 3 and 4 would carry
    // "Pelvis y" two places, to id 4, and leave "Pelvis rz" at 3, so the pair would not move as a
    // block.
    list.table().buttons().moveDown();
    kwtest::waitIdle();
    // 3 swapped with 4 first, then 2 with 3.
    EXPECT_EQ(description(1), "Pelvis x");
    EXPECT_EQ(description(2), "Pelvis rz");
    EXPECT_EQ(description(3), "Pelvis y");
    EXPECT_EQ(description(4), "Pelvis z");
    // One change callback, before the re-selection.
    ASSERT_EQ(selectionAtChange.size(), 1u);
    EXPECT_EQ(selectionAtChange[0], (std::vector<int>{1, 2}));
    EXPECT_EQ(list.table().selectedRows(), (std::vector<int>{2, 3}));
    EXPECT_EQ(list.selectedSysVarIds().count(), 2);
    EXPECT_EQ(list.selectedSysVarIds()[0], 3);
}

TEST_F(SysVarTab, MoveUpCarriesOverridesAndSelectsTheNewId) {
    model.setLimitOverrideEnabled(5, true);
    ASSERT_TRUE(model.hasLimitOverride(5));
    const std::string moved = description(5);
    list.table().selectRows({4}, false);
    list.table().buttons().moveUp();
    kwtest::waitIdle();
    EXPECT_EQ(description(4), moved);
    // The override goes with the variable: after the swap it is found under id 4 and no longer
    // under id 5.
    EXPECT_TRUE(model.hasLimitOverride(4));
    EXPECT_FALSE(model.hasLimitOverride(5));
    // The rebuild in the change callback selected id 5 again; the move then selected id 4.
    ASSERT_EQ(selectionAtChange.size(), 1u);
    EXPECT_EQ(list.table().selectedRows(), std::vector<int>{3});
    EXPECT_EQ(list.selectedSysVarIds()[0], 4);
    // The table's cell and the selected item must agree, which shows that the selection points at
    // the row built after the move.
    EXPECT_EQ(std::string(list.table().cellText(3, 0).chars()),
              static_cast<MotifSVItem*>(list.selectedItem())->text().chars());
}

TEST_F(SysVarTab, RemoveAsksAndDeletesTheSelectedIds) {
    list.table().selectRows({0, 2}, false);
    {
        kwtest::ModalDeadline deadline;
        answerQuestion("Cancel"); // "No"
        list.removeSelected();
    }
    EXPECT_EQ(model.sysVarCount(), 8);
    EXPECT_TRUE(selectionAtChange.empty());
    {
        kwtest::ModalDeadline deadline;
        answerQuestion("OK"); // "Yes"
        list.removeSelected();
    }
    EXPECT_EQ(model.sysVarCount(), 6);
    // Variables 1 and 3 are gone and the rest close up: the former 2 is now 1 and the former 4 is
    // now 2.
    EXPECT_EQ(description(1), "Pelvis y");
    EXPECT_EQ(description(2), "Pelvis rz");
    ASSERT_EQ(selectionAtChange.size(), 1u);
    // The selection has to be dropped before the callback. Ids 1 and 3 now belong to other
    // variables, and a rebuild that selects by id would pick those.
    EXPECT_TRUE(selectionAtChange[0].empty());
    EXPECT_FALSE(list.hasSelection());
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(SysVarTab, SearchAndReplaceStartsFromTheCommonPrefix) {
    list.table().selectRows({0, 3}, false); // "Pelvis x", "Pelvis rz"
    list.searchAndReplace();
    kwtest::waitIdle();
    ReplaceDialog& dialog = list.replaceDialog();
    ASSERT_NE(dialog.dialogWidget(), nullptr);
    EXPECT_EQ(std::string(XtName(dialog.dialogWidget())).find("search_and_replace_dialog"), 0u);
    EXPECT_TRUE(dialog.isShown());
    EXPECT_TRUE(XtIsSensitive(dialog.searchField()));
    // XmTextFieldGetString returns a copy that the caller must release with XtFree.
    char* seeded = XmTextFieldGetString(dialog.searchField());
    // "Pelvis x" and "Pelvis rz" agree up to and including the blank, so the blank is part of the
    // text offered.
    EXPECT_STREQ(seeded, "Pelvis ");
    XtFree(seeded);
    dialog.setSearchText("Pelvis");
    dialog.setReplaceText("Hip");
    kwtest::click(dialog.okButton());
    kwtest::waitIdle();
    EXPECT_FALSE(dialog.isShown());
    EXPECT_EQ(description(1), "Hip x");
    EXPECT_EQ(description(4), "Hip rz");
    // Variable 2 contains the text sought too, but it is not selected and keeps its name.
    EXPECT_EQ(description(2), "Pelvis y");
    EXPECT_NE(tableTexts(list.table())[0].find("\"Hip x\""), std::string::npos);
    EXPECT_EQ(list.table().selectedRows(), (std::vector<int>{0, 3}));
    // The table already shows the new names, yet no change callback was made: a replacement
    // refreshes the rows without it.
    EXPECT_TRUE(selectionAtChange.empty());
}

// A replacement that would give any selected variable a name the problem definition file
// would not give back is refused as a whole: the error names that variable, the dialog stays
// up with the texts and no variable, the ones ahead of it included, is renamed.
TEST_F(SysVarTab, SearchAndReplaceRefusesNamesTheFileWouldNotGiveBack) {
    // The first case turns "Pelvis x" into " x". The second leaves variable 1 alone, as it has no
    // "rz", and makes "Pelvis rz" end in blanks, so the error names 4. In the third, the 7
    // characters of "Pelvis " and 70 more make 77, over the limit of 75.
    struct Case {
        const char* search;
        std::string replacement;
        const char* error;
    } cases[] = {
        {"Pelvis", "", "The new name of system variable 1 cannot be saved: it begins or ends "
                       "with a blank."},
        {"rz", " ", "The new name of system variable 4 cannot be saved: it begins or ends "
                    "with a blank."},
        {"x", std::string(70, 'x'),
         "The new name of system variable 1 cannot be saved: it is longer than 75 characters."},
    };
    // Read once for all rounds, because a refused replacement changes neither name.
    const std::string first = description(1), fourth = description(4);
    for (const Case& c : cases) {
        list.table().selectRows({0, 3}, false); // "Pelvis x", "Pelvis rz"
        list.searchAndReplace();
        kwtest::waitIdle();
        ReplaceDialog& dialog = list.replaceDialog();
        dialog.setSearchText(c.search);
        dialog.setReplaceText(c.replacement.c_str());
        std::string error;
        {
            kwtest::ModalDeadline deadline;
            // The answer is set up before okPressed, which brings up the error box; the box's text
            // is stored in error.
            kwtest::answerMessageBox("errorMessageBox", &error);
            dialog.okPressed();
            kwtest::runFor(100);
        }
        EXPECT_EQ(error, c.error) << c.search;
        EXPECT_TRUE(dialog.isShown()) << c.search;
        EXPECT_EQ(description(1), first) << c.search;
        EXPECT_EQ(description(4), fourth) << c.search;
        EXPECT_EQ(list.table().selectedRows(), (std::vector<int>{0, 3})) << c.search;
        // A refusal leaves the dialog up, so each round closes it before the next one opens it.
        dialog.hide();
    }
    // Two variables may end with the same name: the file tells them apart by their ids.
    list.table().selectRows({0, 3}, false);
    list.searchAndReplace();
    kwtest::waitIdle();
    list.replaceDialog().setSearchText("x");
    // Variable 4 has no "x" and stays "Pelvis rz"; variable 1 becomes the same text and is
    // accepted.
    list.replaceDialog().setReplaceText("rz");
    list.replaceDialog().okPressed();
    kwtest::waitIdle();
    EXPECT_FALSE(list.replaceDialog().isShown());
    EXPECT_EQ(description(1), "Pelvis rz");
    EXPECT_EQ(description(4), "Pelvis rz");
}

// The texts typed are the texts sought and put in: a blank at either end of either field is
// part of it, never dropped without a word.
TEST_F(SysVarTab, SearchAndReplaceKeepsTheBlanksTyped) {
    // In the second case the typed blank joins the one already in the name, giving two. In the
    // third, a search for "rz" without its blank would leave "Pelvis " instead of "Pelvis". In the
    // last, only variable 1 contains "s x".
    struct Case {
        const char* search;
        const char* replacement;
        const char* first;  // "Pelvis x" after it
        const char* fourth; // "Pelvis rz" after it
    } cases[] = {
        {"Pelvis ", "Hip_", "Hip_x", "Hip_rz"},
        {"Pelvis", "Left ", "Left  x", "Left  rz"},
        {" rz", "", "Pelvis x", "Pelvis"},
        {"s x", "s  x", "Pelvis  x", "Pelvis rz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.search + "\" -> \"" + c.replacement + "\"");
        // The round before renamed both variables, so their names are put back in the model, and
        // the rebuild brings the rows into line.
        model.setSysVarDescription(1, "Pelvis x");
        model.setSysVarDescription(4, "Pelvis rz");
        list.rebuild();
        list.table().selectRows({0, 3}, false);
        list.searchAndReplace();
        kwtest::waitIdle();
        ReplaceDialog& dialog = list.replaceDialog();
        dialog.setSearchText(c.search);
        dialog.setReplaceText(c.replacement);
        kwtest::click(dialog.okButton());
        kwtest::waitIdle();
        EXPECT_FALSE(dialog.isShown());
        EXPECT_EQ(description(1), c.first);
        EXPECT_EQ(description(4), c.fourth);
    }
}

TEST_F(SysVarTab, SelectionIsKeptByIdAndTheCurrentRowIsNeverAnOldRow) {
    list.table().selectRows({2, 4}, false); // ids 3 and 5
    KtDArray<int> doomed;
    doomed.append(1);
    // Deleting variable 1 moves the others down by one, so ids 3 and 5 now name the former 4 and
    // 6. The selection stays with the numbers, not with the variables, and rows 2 and 4 remain
    // selected.
    model.deleteSysVars(doomed);
    list.rebuild();
    EXPECT_EQ(list.table().selectedRows(), (std::vector<int>{2, 4}));
    EXPECT_EQ(list.selectedSysVarIds()[0], 3);

    list.table().deselectAll(false);
    clickRow(list.table().grid(), 1);
    MotifSVItem* before = list.shared().current;
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(fake.log.last().call, "SV.selectionChanged");
    list.rebuild();
    ASSERT_NE(list.shared().current, nullptr);
    // The rebuild makes new row items, so current has to be the new item for id 2 and not the one
    // clicked.
    EXPECT_EQ(list.shared().current, list.selectedItem());
    EXPECT_EQ(list.shared().current->id(), 2);
    list.table().deselectAll(false);
    list.rebuild();
    EXPECT_EQ(list.shared().current, nullptr);
    clickRow(list.table().grid(), 1);
    // Setting a model, even the same one, empties the table, and current must not outlive the
    // rows.
    list.setModel(&model);
    EXPECT_EQ(list.shared().current, nullptr);
    EXPECT_EQ(list.table().rowCount(), 0);
}

TEST_F(SysVarTab, ButtonThreeShowsNothingTheRowMenuOrTheListMenu) {
    Widget grid = list.table().grid();
    const std::vector<Widget> menus{list.shared().menu, list.listMenu()};
    EXPECT_EQ(pressMenuAt(grid, 1, menus), nullptr);
    clickRow(grid, 1);
    EXPECT_EQ(pressMenuAt(grid, 1, menus), list.shared().menu);
    // The Control key adds row 3 to the selection, where a plain click would replace row 1.
    clickRow(grid, 3, 1, ControlMask);
    ASSERT_EQ(list.table().selectedRowCount(), 2);
    EXPECT_EQ(pressMenuAt(grid, 3, menus), list.listMenu());
    for (const char* name : {"renameBtn", "editLimitsBtn", "removeBtn"})
        EXPECT_NE(kwtest::find(list.listMenu(), name), nullptr) << name;
    // The list menu's "Edit Limits..." hands on no row: the editor takes every selected one.
    fake.log.clear();
    // Runs the button's activate callbacks directly, without posting the menu.
    XtCallCallbacks(kwtest::find(list.listMenu(), "editLimitsBtn"), XmNactivateCallback, nullptr);
    ASSERT_EQ(fake.log.calls.size(), 1u);
    EXPECT_EQ(fake.log.last().call, "SV.editLimits");
    EXPECT_EQ(fake.log.last().arg, nullptr);
}

} // namespace
