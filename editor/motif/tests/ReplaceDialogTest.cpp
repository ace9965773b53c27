// The search-and-replace dialog: its widgets and title, the fields' texts without trailing
// blanks and as typed, and the plain rename that opens with the whole "With:" text selected.
#include "ListTestSupport.h"

#include <Xm/TextF.h>

#include "editor/motif/ReplaceDialog.h"

namespace {

// Drives one dialog through a whole use: create it, fill and show it for a plain rename, read the
// texts back in both forms, confirm with a click, then enable searching again.
class Replace : public listtest::ListFixture {};

TEST_F(Replace, RenameModeSelectsTheReplacementAndFieldsTrimTrailingBlanks) {
    popUp();
    ReplaceDialog dialog;
    int confirmed = 0;
    dialog.setUserData(&confirmed);
    // The lambda captures nothing; the counter reaches it through the user data pointer. It also
    // hides the dialog, which the isShown check after the click looks for.
    dialog.setOkCallback([](ReplaceDialog* d, void* count) {
        ++*static_cast<int*>(count);
        d->hide();
    });
    dialog.create(shell, "searchAndReplaceDialog");
    EXPECT_EQ(std::string(dialog.title().chars()), "Search & Replace");
    Widget upper = kwtest::find(dialog.contentForm(), "upper_form");
    Widget lower = kwtest::find(dialog.contentForm(), "lower_form");
    // Stops the test here, since the searches below start from these two widgets.
    ASSERT_TRUE(upper && lower);
    EXPECT_EQ(kwtest::labelText(kwtest::find(upper, "label")), "Replace:");
    EXPECT_EQ(kwtest::labelText(kwtest::find(lower, "label")), "With:");
    EXPECT_EQ(kwtest::find(upper, "text_field"), dialog.searchField());
    EXPECT_EQ(kwtest::find(lower, "text_field"), dialog.replaceField());

    dialog.setSearchEnabled(false);
    dialog.setSearchText("Thigh");
    // The two trailing blanks separate the readings: 11 characters typed and selected, 9 returned
    // by replaceText().
    dialog.setReplaceText("LeftThigh  ");
    dialog.show();
    kwtest::waitIdle();
    EXPECT_FALSE(XtIsSensitive(dialog.searchField()));
    EXPECT_FALSE(XmTextFieldGetEditable(dialog.searchField()));
    XmTextPosition left = 0, right = 0;
    // Motif returns False when nothing is selected and then gives no usable positions, so the test
    // must not go on.
    ASSERT_TRUE(XmTextFieldGetSelectionPosition(dialog.replaceField(), &left, &right));
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, XmTextFieldGetLastPosition(dialog.replaceField()));
    EXPECT_EQ(std::string(dialog.replaceText().chars()), "LeftThigh");
    EXPECT_EQ(std::string(dialog.searchText().chars()), "Thigh");
    // A search and replace reads them as typed.
    EXPECT_EQ(std::string(dialog.typedReplaceText().chars()), "LeftThigh  ");
    EXPECT_EQ(std::string(dialog.typedSearchText().chars()), "Thigh");
    // Only the blank at the end is dropped by searchText(); the leading one stays.
    dialog.setSearchText(" Thigh ");
    EXPECT_EQ(std::string(dialog.typedSearchText().chars()), " Thigh ");
    EXPECT_EQ(std::string(dialog.searchText().chars()), " Thigh");
    kwtest::click(dialog.okButton());
    kwtest::waitIdle();
    EXPECT_EQ(confirmed, 1);
    EXPECT_FALSE(dialog.isShown());

    // Both sensitivity and editability must come back, as both were switched off.
    dialog.setSearchEnabled(true);
    EXPECT_TRUE(XtIsSensitive(dialog.searchField()));
    EXPECT_TRUE(XmTextFieldGetEditable(dialog.searchField()));
}

} // namespace
