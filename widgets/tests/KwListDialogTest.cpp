// The list dialog on real widgets: the attachments and offsets of the list, the child area
// and the separator read back from the widgets in each layout and seen in their geometry,
// the list's buttons brought to the empty selection, the callbacks handed the list dialog
// itself, hiding that takes the list's pattern dialog along, and the widgets' lifetime.
#include "widgets/testsupport/KwTestApp.h"

#include <Xm/Form.h>
#include <Xm/Separator.h>

#include <ostream>
#include <string>

#include "widgets/KwListDialog.h"

namespace {

// Builds real list dialogs under the test application's top-level widget and compares what Motif
// reports with what was configured. The parameterized layout test sets fields before create, reads
// the form attachments back as resources, then shows the dialog and measures the same gaps in
// pixels. The other tests drive the dialog through its KuListDialog side, through clicks and
// through destruction. Mapping, geometry and input depend on X events, so the tests let the event
// loop run idle before they look at the outcome.
struct ListDialogFixture : ::testing::Test {
    void SetUp() override { VANDRA_REQUIRE_XT_APP(); }
    void TearDown() override {
        // GoogleTest runs TearDown even when SetUp stopped early, so the application may be
        // missing here.
        if (kwtest::testApp())
            kwtest::waitIdle();
    }
};

// A widget's bottom attachment as resources.
struct Bottom {
    // XtVaGetValues writes through the addresses of these fields, so their types must match the
    // resources exactly: an attachment is an unsigned char, and a wider field would be filled only
    // in part.
    unsigned char attachment = 0;
    Widget widget = nullptr;
    int offset = -1;
};

Bottom bottomOf(Widget w) {
    Bottom b;
    XtVaGetValues(w, XmNbottomAttachment, &b.attachment, XmNbottomWidget, &b.widget,
                  XmNbottomOffset, &b.offset, nullptr);
    return b;
}

// Attached to the form on both sides, a widget follows the form's width when the dialog is
// resized.
bool attachedLeftAndRight(Widget w) {
    unsigned char left = 0, right = 0;
    XtVaGetValues(w, XmNleftAttachment, &left, XmNrightAttachment, &right, nullptr);
    return left == XmATTACH_FORM && right == XmATTACH_FORM;
}

// The gap between the bottom of one widget and the top of the one below it.
int gapBetween(Widget upper, Widget lower) {
    // y is the outer corner and height leaves out the border, so the border counts twice. An upper
    // widget at y 10 with height 100 and border 1 ends at 112; a lower one at y 117 gives a gap of
    // 5. The sum is done in int, so an overlap comes out negative.
    Position upperY = 0, lowerY = 0;
    Dimension upperHeight = 0, border = 0;
    XtVaGetValues(upper, XmNy, &upperY, XmNheight, &upperHeight, XmNborderWidth, &border, nullptr);
    XtVaGetValues(lower, XmNy, &lowerY, nullptr);
    return lowerY - (upperY + upperHeight + 2 * border);
}

// The gap between a widget's bottom and its form's bottom.
int gapToFormBottom(Widget w) {
    // y is relative to the parent, so w must be a direct child of the form for the two heights to
    // match. 0 means flush with the bottom edge.
    Position y = 0;
    Dimension height = 0, border = 0, formHeight = 0;
    XtVaGetValues(w, XmNy, &y, XmNheight, &height, XmNborderWidth, &border, nullptr);
    XtVaGetValues(XtParent(w), XmNheight, &formHeight, nullptr);
    return formHeight - (y + height + 2 * border);
}

// The neighbours are given by name because the widgets don't exist yet when the table is built;
// the test turns the names into widgets after create.
struct LayoutCase {
    const char* label;
    bool separator, childArea;
    int childAreaOffset;
    const char* listBelow; // "separator", "childArea" or "form"
    int listOffset;
    // Null in the rows without a child area. The test reads it only once a child area was found,
    // since a std::string must not be built from null.
    const char* childAreaBelow; // for a child area: "separator" or "form"
};

// GoogleTest finds this overload by argument type and prints the label in failure messages instead
// of the bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.label;
}

// The rows cover the four combinations of separator and child area. The list sits on the child
// area if there is one, else on the separator, else on the form. In the first row the child area
// offset is 10 and yet the list's offset is 5, because that setting has no effect without a child
// area.
const LayoutCase layoutCases[] = {
    {"Defaults", true, false, 10, "separator", 5, nullptr},
    {"ChildAreaAboveSeparator", true, true, 7, "childArea", 7, "separator"},
    {"ChildAreaOnFormBottom", false, true, 10, "childArea", 10, "form"},
    {"ListAlone", false, false, 10, "form", 0, nullptr},
};

class Layout : public ListDialogFixture, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(Layout, attachesTheListTheChildAreaAndTheSeparator) {
    const LayoutCase& c = GetParam();
    KwListDialog dialog;
    dialog.wantSeparator = c.separator;
    dialog.wantChildArea = c.childArea;
    dialog.childAreaOffset = c.childAreaOffset;
    dialog.setButtons(2);
    dialog.create(kwtest::topLevel(), "layoutListDialog");
    Widget content = dialog.contentForm();
    Widget list = dialog.list()->widget();
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(XtName(list), "list");
    EXPECT_EQ(XtParent(list), content);
    EXPECT_TRUE(XtIsManaged(list));
    EXPECT_TRUE(attachedLeftAndRight(list));
    unsigned char top = 0;
    XtVaGetValues(list, XmNtopAttachment, &top, nullptr);
    EXPECT_EQ(top, XmATTACH_FORM);

    Widget separator = kwtest::find(content, "separator");
    // Presence is compared with the setting in both directions, so an unwanted separator fails as
    // well as a missing one.
    EXPECT_EQ(separator != nullptr, c.separator);
    if (separator) {
        unsigned char orientation = 0;
        XtVaGetValues(separator, XmNorientation, &orientation, nullptr);
        EXPECT_EQ(orientation, XmHORIZONTAL);
        EXPECT_TRUE(attachedLeftAndRight(separator));
        Bottom b = bottomOf(separator);
        EXPECT_EQ(b.attachment, XmATTACH_FORM);
        EXPECT_EQ(b.offset, 5);
    }

    Widget childArea = dialog.childArea();
    EXPECT_EQ(childArea != nullptr, c.childArea);
    if (childArea) {
        EXPECT_EQ(XtParent(childArea), content);
        EXPECT_STREQ(XtName(childArea), "childArea");
        EXPECT_TRUE(XtIsManaged(childArea));
        EXPECT_TRUE(attachedLeftAndRight(childArea));
        // XmRESIZE_NONE is 0, so the variable starts at 99: a read that stored nothing would
        // otherwise pass.
        unsigned char policy = 99;
        XtVaGetValues(childArea, XmNresizePolicy, &policy, nullptr);
        EXPECT_EQ(policy, XmRESIZE_NONE);
        Bottom b = bottomOf(childArea);
        if (std::string(c.childAreaBelow) == "separator") {
            EXPECT_EQ(b.attachment, XmATTACH_WIDGET);
            EXPECT_EQ(b.widget, separator);
            EXPECT_EQ(b.offset, 5);
        } else {
            EXPECT_EQ(b.attachment, XmATTACH_FORM);
        }
    }

    Bottom b = bottomOf(list);
    const std::string below = c.listBelow;
    if (below == "form") {
        EXPECT_EQ(b.attachment, XmATTACH_FORM);
    } else {
        EXPECT_EQ(b.attachment, XmATTACH_WIDGET);
        EXPECT_EQ(b.widget, below == "separator" ? separator : childArea);
        EXPECT_EQ(b.offset, c.listOffset);
    }

    // The gaps are there on the screen too.
    dialog.show();
    // The form lays out its children and the shell is mapped in the course of event handling, so
    // positions are measured after the loop has gone idle.
    kwtest::waitIdle();
    if (below == "form") {
        EXPECT_EQ(gapToFormBottom(list), 0);
    } else {
        EXPECT_EQ(gapBetween(list, below == "separator" ? separator : childArea), c.listOffset);
    }
    if (separator) {
        EXPECT_EQ(gapToFormBottom(separator), 5);
    }
    if (childArea && !separator) {
        EXPECT_EQ(gapToFormBottom(childArea), 0);
    }
    dialog.hide();
}

INSTANTIATE_TEST_SUITE_P(Settings, Layout, ::testing::ValuesIn(layoutCases),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                             // The label becomes part of the test's name, so it must be unique and
                             // made of letters, digits and underscores.
                             return std::string(info.param.label);
                         });

TEST_F(ListDialogFixture, isResizableWithAFixedFormAndItsListButtonsFollowTheEmptySelection) {
    KwListDialog dialog;
    KuListDialog& client = dialog;
    EXPECT_TRUE(client.notCreated());
    auto activate = [](KwList*, void*, void*) {};
    // Both buttons are added before create, when the list has no widgets. The fourth argument ties
    // Remove to the selection, while Add, with false there, stays sensitive on an empty list.
    KwListButton<KwList>* remove =
        dialog.list()->addButton("Remove", activate, nullptr, true, false);
    KwListButton<KwList>* add = dialog.list()->addButton("Add", activate, nullptr, false, false);
    dialog.setButtons(2);
    dialog.create(kwtest::topLevel(), "buttonsListDialog");
    EXPECT_FALSE(client.notCreated());
    EXPECT_EQ(client.widget(), dialog.dialogWidget());
    EXPECT_EQ(client.list(), client.listView());

    int functions = 0;
    XtVaGetValues(dialog.shell(), XmNmwmFunctions, &functions, nullptr);
    EXPECT_EQ(functions, -2); // resizable
    unsigned char policy = 99;
    XtVaGetValues(dialog.dialogWidget(), XmNresizePolicy, &policy, nullptr);
    EXPECT_EQ(policy, XmRESIZE_NONE);

    ASSERT_NE(remove->widget(), nullptr);
    EXPECT_FALSE(XtIsSensitive(remove->widget()));
    EXPECT_TRUE(XtIsSensitive(add->widget()));
    int item = 0;
    dialog.list()->addItem("Hips", &item);
    dialog.list()->selectClosure(&item, true);
    EXPECT_TRUE(XtIsSensitive(remove->widget()));
}

TEST_F(ListDialogFixture, theCallbacksAreHandedTheListDialogItself) {
    KwListDialog dialog;
    struct Seen {
        KwListDialog* dialog = nullptr;
        void* selected = nullptr;
    } seen;
    dialog.setButtons(2);
    dialog.setUserData(&seen);
    // A lambda without captures converts to a plain function pointer, so the results travel out
    // through the user data instead.
    dialog.setOkCallback([](KwListDialog* d, void* data) {
        Seen* s = static_cast<Seen*>(data);
        s->dialog = d;
        s->selected = d->list()->selectedClosure();
        // The dialog is hidden from inside its own callback, which the last expectation of the
        // test relies on.
        d->hide();
    });
    dialog.create(kwtest::topLevel(), "callbackListDialog");
    int item = 0;
    dialog.list()->addItem("LeftKnee", &item);
    dialog.list()->selectClosure(&item, false);
    dialog.show();
    kwtest::waitIdle();
    kwtest::click(dialog.okButton());
    EXPECT_EQ(seen.dialog, &dialog);
    EXPECT_EQ(seen.selected, &item);
    EXPECT_FALSE(dialog.isShown());
}

TEST_F(ListDialogFixture, hidingItTakesTheListsPatternDialogAlong) {
    KwListDialog dialog;
    dialog.list()->title.controlFormWanted = true;
    dialog.list()->title.patternButtonWanted = true;
    dialog.setButtons(2);
    dialog.setModality(0);
    dialog.create(kwtest::topLevel(), "patternListDialog");
    KuListDialog& client = dialog;
    client.show();
    kwtest::waitIdle();
    kwtest::click(kwtest::find(dialog.list()->widget(), "sBtn"));
    kwtest::waitIdle();
    // Without this assertion the check after hiding would also pass if the click had not opened
    // the pattern dialog at all.
    ASSERT_TRUE(dialog.list()->title.patternDialog.isShown());
    client.hide();
    kwtest::waitIdle();
    EXPECT_FALSE(dialog.list()->title.patternDialog.isShown());
    EXPECT_FALSE(client.isShown());
    EXPECT_EQ(kwtest::findShown("patternDialog"), nullptr);

    // Hiding with the pattern dialog down leaves it down.
    client.show();
    kwtest::waitIdle();
    client.hide();
    EXPECT_FALSE(dialog.list()->title.patternDialog.isShown());
}

TEST_F(ListDialogFixture, theWidgetsGoWithTheDialogOrAlone) {
    {
        KwListDialog dialog;
        dialog.create(kwtest::topLevel(), "goneListDialog");
        dialog.show();
        kwtest::waitIdle();
    }
    // The dialog object ended its scope while still shown, so its widgets must be gone by name
    // once the loop is idle.
    kwtest::waitIdle();
    EXPECT_EQ(kwtest::find(kwtest::topLevel(), "goneListDialog"), nullptr);

    KwListDialog dialog;
    dialog.wantChildArea = true;
    dialog.create(kwtest::topLevel(), "aloneListDialog");
    // Here the widgets go but the object lives on. It must answer as if it had not been created,
    // its list included, because a kept widget pointer would dangle.
    dialog.destroyWidget();
    kwtest::waitIdle();
    EXPECT_TRUE(dialog.notCreated());
    EXPECT_EQ(dialog.childArea(), nullptr);
    EXPECT_FALSE(dialog.list()->isCreated());
    EXPECT_EQ(kwtest::find(kwtest::topLevel(), "aloneListDialog"), nullptr);
}

} // namespace
