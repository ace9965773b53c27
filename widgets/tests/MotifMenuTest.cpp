// Menu prototypes: widget names from labels, clones, entries added after creation, radio
// behaviour, and a short-cut that shows and answers its key.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <Xm/Form.h>
#include <Xm/RowColumn.h>
#include <Xm/ToggleBG.h>

#include <string>

#include "widgets/KwXUtil.h"
#include "widgets/KwXmStr.h"
#include "widgets/MotifMenu.h"
#include "widgets/testsupport/KwTestApp.h"

namespace {

// Activation callback that counts its calls. `data` must point to an int that lives as long as the
// widgets can call back.
void count(Widget, XtPointer data, XtPointer) {
    ++*static_cast<int*>(data);
}

// Gives each test its own shell holding a form with a menu bar across its top. The shell is
// created but not popped up, so a test that needs key input must pop it up itself.
struct MenuFixture : ::testing::Test {
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        shell = XtVaCreatePopupShell("menuShell", topLevelShellWidgetClass, kwtest::topLevel(),
                                     XmNwidth, 300, XmNheight, 200, nullptr);
        form = XmCreateForm(shell, const_cast<char*>("menuForm"), nullptr, 0);
        bar = XmCreateMenuBar(form, const_cast<char*>("menuBar"), nullptr, 0);
        XtVaSetValues(bar, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                      XmNtopAttachment, XmATTACH_FORM, nullptr);
        XtManageChild(bar);
        XtManageChild(form);
    }
    void TearDown() override {
        // GoogleTest calls TearDown() even when SetUp() ended early, in which case there is no
        // shell to destroy.
        if (!shell)
            return;
        // The lock belongs to the X server and would outlast the widgets. It is released here so
        // that a test that stops halfway cannot pass it on to the next.
        kwtest::setLock(XK_Num_Lock, false);
        XtDestroyWidget(shell);
        kwtest::waitIdle();
    }
    Widget shell = nullptr, form = nullptr, bar = nullptr;
};

TEST_F(MenuFixture, widgetNamesComeFromTheLabels) {
    // The label gives the stem "selectedBody", "Pulldown" is added to it, and the pane and the
    // cascade button then take the endings "_pulldown" and "_cascade".
    MotifPulldownMenu menu("Selected Body", 'S');
    int pressed = 0;
    menu.add(MotifMenuPushButton("Show All...", count, &pressed, 0));
    menu.add(MotifMenuSeparator("sep"));
    menu.add(MotifMenuToggleButton("hideTogl", "Hide", count, &pressed, 0));
    menu.create(bar);
    EXPECT_STREQ(XtName(menu.widget()), "selectedBodyPulldown_pulldown");
    EXPECT_STREQ(XtName(menu.cascade()), "selectedBodyPulldown_cascade");
    EXPECT_EQ(kwtest::find(bar, "selectedBodyPulldown_cascade"), menu.cascade());
    ASSERT_EQ(menu.entryCount(), 3);
    // A push button's name is made from its label plus "Btn", with the dots dropped. The separator
    // and the toggle keep the name they were given.
    EXPECT_STREQ(XtName(menu.entryAt(0)->widget()), "showAllBtn");
    EXPECT_STREQ(XtName(menu.entryAt(1)->widget()), "sep");
    EXPECT_STREQ(XtName(menu.entryAt(2)->widget()), "hideTogl");
    Widget sub = nullptr;
    XtVaGetValues(menu.cascade(), XmNsubMenuId, &sub, nullptr);
    EXPECT_EQ(sub, menu.widget());
    Boolean visibleWhenOff = False;
    XtVaGetValues(menu.entryAt(2)->widget(), XmNvisibleWhenOff, &visibleWhenOff, nullptr);
    EXPECT_TRUE(visibleWhenOff);
}

TEST_F(MenuFixture, addCopiesEntriesAndCreatesLateOnesAtTheEnd) {
    MotifPulldownMenu menu("File", 'F');
    int pressed = 0;
    MotifMenuPushButton open("Open", count, &pressed, 'O');
    menu.add(open);
    MotifPulldownMenu nested("Recent Files", 0);
    // The same prototype goes into both menus. This works because add() takes a copy, so each menu
    // creates its own widget.
    nested.add(open);
    menu.add(nested);
    menu.create(bar);
    EXPECT_EQ(open.widget(), nullptr); // the caller's prototype stays a prototype
    // The menu already has its widgets, so add() must create this entry's widget at once instead
    // of waiting for create().
    menu.add(MotifMenuPushButton("Exit", count, &pressed, 'x'));
    ASSERT_EQ(menu.entryCount(), 3);
    Widget exitButton = menu.entryAt(2)->widget();
    ASSERT_NE(exitButton, nullptr);
    WidgetList children = nullptr;
    Cardinal n = 0;
    XtVaGetValues(menu.widget(), XmNchildren, &children, XmNnumChildren, &n, nullptr);
    // Only a lower bound is checked for the children; what matters is that the late entry comes
    // last.
    ASSERT_GE(n, 3u);
    EXPECT_EQ(children[n - 1], exitButton);
    // The cast is valid because entry 1 is the copy of `nested`.
    MotifPulldownMenu* inner = static_cast<MotifPulldownMenu*>(menu.entryAt(1));
    EXPECT_STREQ(XtName(inner->widget()), "recentFilesPulldown_pulldown");
    EXPECT_STREQ(XtName(inner->entryAt(0)->widget()), "openBtn");

    // The clone has entries of its own and belongs to the caller, who deletes it while `menu`
    // stays in use.
    MotifMenuWidget* copy = menu.clone();
    EXPECT_EQ(static_cast<MotifPulldownMenu*>(copy)->entryCount(), 3);
    EXPECT_NE(static_cast<MotifPulldownMenu*>(copy)->entryAt(0), menu.entryAt(0));
    delete copy;
}

TEST_F(MenuFixture, radioPulldownTogglesAreOneOfMany) {
    MotifPulldownRadioBoxMenu radio("Mode", 'M');
    MotifPulldownMenu plain("Options", 0);
    int changes = 0;
    // Both menus get the same toggles, so a difference in radio behaviour can come only from the
    // kind of menu.
    for (const char* name : {"aTogl", "bTogl"}) {
        radio.add(MotifMenuToggleButton(name, name, count, &changes, 0));
        plain.add(MotifMenuToggleButton(name, name, count, &changes, 0));
    }
    radio.create(bar);
    plain.create(bar);
    Boolean radioBehavior = False;
    XtVaGetValues(radio.widget(), XmNradioBehavior, &radioBehavior, nullptr);
    EXPECT_TRUE(radioBehavior);
    XtVaGetValues(plain.widget(), XmNradioBehavior, &radioBehavior, nullptr);
    EXPECT_FALSE(radioBehavior);
    EXPECT_STREQ(XtName(radio.widget()), "modePulldown_pulldown");
    EXPECT_NE(kwtest::find(bar, "modePulldown_cascade"), nullptr);
}

TEST_F(MenuFixture, aShortCutShowsAtTheRightAndAnswersItsKey) {
    MotifPulldownMenu menu("File", 'F');
    int saves = 0;
    MotifMenuPushButton save("Save", count, &saves, 'S');
    // Set before add(), which copies the prototype; a later change to `save` would not reach the
    // menu's entry.
    save.setAcceleratorText("Ctrl+S");
    menu.add(save);
    menu.create(bar);
    XtPopup(shell, XtGrabNone);
    kwtest::waitIdle();
    Widget button = menu.entryAt(0)->widget();
    XmString shown = nullptr;
    XtVaGetValues(button, XmNacceleratorText, &shown, nullptr);
    EXPECT_STREQ(KwXmStringText(shown).chars(), "Ctrl+S");
    // Motif hands out a copy of a compound string resource, which the caller must free.
    XmStringFree(shown);
    kwtest::pressKey(form, XK_s, ControlMask);
    EXPECT_EQ(saves, 1);
    // Num Lock adds a modifier bit to the key event. The short-cut must still match, taking the
    // count from 1 to 2.
    ASSERT_TRUE(kwtest::setLock(XK_Num_Lock, true));
    kwtest::pressKey(form, XK_s, ControlMask);
    EXPECT_EQ(saves, 2);
}

TEST(KwCreatePopupMenu, isAnUnmanagedPopupNamedPopupMenu) {
    VANDRA_REQUIRE_XT_APP();
    Widget form = XmCreateForm(kwtest::topLevel(), const_cast<char*>("popupOwner"), nullptr, 0);
    Widget popup = KwCreatePopupMenu(form);
    EXPECT_STREQ(XtName(popup), "popupMenu");
    // Managing a popup menu is what posts it, so a new one has to stay unmanaged.
    EXPECT_FALSE(XtIsManaged(popup));
    unsigned char type = 0;
    XtVaGetValues(popup, XmNrowColumnType, &type, nullptr);
    EXPECT_EQ(type, XmMENU_POPUP);
    XtDestroyWidget(form);
}

} // namespace
