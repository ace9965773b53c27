// The tab box on the private X server: widget names, the tab-changed and may-change
// callbacks, selection by real pointer and key input and by program, hiding, removing and
// renaming tabs, the child area, the pop-up menus, the focus rule, the tab colours, and a tab
// box that goes before its widgets.
#include "widgets/testsupport/KwTestApp.h"

#include <X11/keysym.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <memory>
#include <string>
#include <vector>

#include "KwPointerDrive.h"
#include "widgets/KwArgList.h"
#include "widgets/KwStyle.h"
#include "widgets/KwTabBox.h"
#include "widgets/KwXUtil.h"
#include "widgets/KwXmStr.h"

namespace {

// The addresses serve as tab values: tests hand them to the box and compare the pointers that come
// back. The numbers stored in them are not read by any test here.
int tabA = 1, tabB = 2, tabC = 3;

// Gives each test its own form widget and, through make() or createAndShow(), a box inside it. The
// static callbacks get the fixture as their data pointer and write into its vectors, so a test
// acts on the box and then compares what was recorded.
struct TabBoxFixture : ::testing::Test {
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        container =
            XtVaCreateManagedWidget("tabTestForm", xmFormWidgetClass, kwtest::topLevel(), nullptr);
    }
    void TearDown() override {
        // The picture has to be taken before the lines below delete the box and destroy the
        // container, since afterwards there is no window left to show.
        if (HasFailure())
            kwtest::saveFailureShot(container);
        // The box goes first and its widgets after it, so an ordinary test also passes through the
        // order in which a box is deleted while its widgets still exist. A test that has already
        // reset the box leaves nothing to do here.
        box.reset();
        // Googletest runs TearDown even when SetUp stopped early, and then the container is still
        // null. Both checks cover that case.
        if (container)
            XtDestroyWidget(container);
        if (container)
            kwtest::waitIdle();
    }

    // A tab box with the tabs (name, value, popup) added before creation, managed and drawn.
    KwTabBox& make(std::vector<std::pair<const char*, int*>> tabs, bool popupOnLast = false) {
        box.reset(new KwTabBox);
        // The menu flag is true for the last tab alone: with two tabs, i = 1 gives 1 + 1 == 2, so
        // Beta gets a menu and Alpha does not.
        for (size_t i = 0; i < tabs.size(); ++i)
            box->addTab(tabs[i].first, tabs[i].second, popupOnLast && i + 1 == tabs.size());
        // The callback is installed before the widgets are created. A notification sent during
        // creation would therefore be recorded, which is what lets a test claim that creation
        // sends none.
        box->setTabChangedCallback(changed, this);
        createAndShow();
        return *box;
    }
    // Kept apart from make() so that a test can create a box that has no tabs yet. The wait at the
    // end matters because viewable() asks the server for the map state, which is settled once the
    // pending requests and events have been handled.
    void createAndShow() {
        KwArgList args;
        args.attachForm("LRTB");
        box->create(container, "tabs", args);
        box->manage();
        kwtest::waitIdle();
    }
    // Records the name that the box reports while the callback runs, not a name passed in. A test
    // that finds "Beta" here has thus also shown that the box had already switched when it
    // notified. A null name would be recorded as an empty string.
    static void changed(KwTabBox* tb, void* data) {
        TabBoxFixture* self = static_cast<TabBoxFixture*>(data);
        self->changes.push_back(tb->currentTabName().charsOrEmpty());
    }
    // The question is recorded before the answer is given, so refused changes show up in the list
    // too. The answer is read afresh at each call, which lets a test turn refusal on and off
    // between clicks.
    static bool mayChange(KwTabBox*, const char* name, void* data) {
        TabBoxFixture* self = static_cast<TabBoxFixture*>(data);
        self->asked.push_back(name);
        return self->allow;
    }
    // IsViewable means that the window and its ancestors are all mapped, so a page also counts as
    // hidden when something above it is unmapped. A null or unrealized widget answers false
    // without a server call, so a false result covers a widget that does not exist as well.
    bool viewable(Widget w) {
        if (!w || !XtWindow(w))
            return false;
        XWindowAttributes attributes;
        XGetWindowAttributes(kwtest::display(), XtWindow(w), &attributes);
        return attributes.map_state == IsViewable;
    }
    Pixel background(Widget w) {
        // XtVaGetValues writes as many bytes as the resource has, so the variable must have the
        // resource's own type, here Pixel.
        Pixel p = 0;
        XtVaGetValues(w, XmNbackground, &p, nullptr);
        return p;
    }
    // A label sits two levels below its form, as in labelForm0.label0.label0, hence the two
    // XtParent steps. A name that no tab has gives null, which viewable() accepts.
    Widget labelForm(const char* name) {
        Widget label = box->labelWidget(name);
        return label ? XtParent(XtParent(label)) : nullptr;
    }
    std::vector<std::string> names() {
        std::vector<std::string> n;
        KtDArray<KtStr> all = box->tabNames();
        for (int i = 0; i < all.count(); ++i)
            n.push_back(all[i].charsOrEmpty());
        return n;
    }

    Widget container = nullptr;
    std::unique_ptr<KwTabBox> box;
    std::vector<std::string> changes;
    std::vector<std::string> asked;
    bool allow = true;
};

TEST_F(TabBoxFixture, buildsTheNamedWidgetTree) {
    make({{"Alpha", &tabA}, {"Beta", &tabB}}, true);
    Widget form = box->widget();
    ASSERT_TRUE(form);
    EXPECT_STREQ(XtName(form), "tabs");
    Widget row = XtNameToWidget(form, "tabParent");
    ASSERT_TRUE(row);
    EXPECT_TRUE(XtNameToWidget(row, "dummyLabelForm.dummyLabel"));
    // The dummy label's form exists but is not shown. The colour test further down reads the dummy
    // label's background as the base from which the inactive colour is worked out.
    EXPECT_FALSE(viewable(XtNameToWidget(row, "dummyLabelForm")));
    EXPECT_EQ(XtNameToWidget(row, "childAreaWidget"), box->childArea());
    for (int i = 0; i < 2; ++i) {
        std::string n = std::to_string(i);
        // For i = 1 the path is labelForm1.label1.label1. The two inner levels share one name, so
        // a shorter path would find the outer of the two and not the label itself.
        std::string path = "labelForm" + n + ".label" + n + ".label" + n;
        EXPECT_TRUE(XtNameToWidget(row, path.c_str())) << path;
        std::string page = "workAreaParent.workArea" + n;
        EXPECT_TRUE(XtNameToWidget(form, page.c_str())) << page;
    }
    EXPECT_EQ(box->labelWidget("Alpha"), XtNameToWidget(row, "labelForm0.label0.label0"));
    EXPECT_EQ(box->pageWidget("Beta"), XtNameToWidget(form, "workAreaParent.workArea1"));
    EXPECT_EQ(box->labelWidgetByValue(&tabB), box->labelWidget("Beta"));
    EXPECT_EQ(box->pageWidgetByValue(&tabA), box->pageWidget("Alpha"));
    EXPECT_TRUE(XtNameToWidget(row, "labelForm1.label1.popupIcon"));
    ASSERT_TRUE(box->popupMenu("Beta"));
    EXPECT_STREQ(XtName(box->popupMenu("Beta")), "popupMenu");
    EXPECT_EQ(box->popupMenuByValue(&tabB), box->popupMenu("Beta"));
    EXPECT_EQ(box->popupMenu("Alpha"), nullptr);
    // Lookups of a name or value no tab has answer null.
    EXPECT_EQ(box->labelWidget("Gamma"), nullptr);
    EXPECT_EQ(box->pageWidgetByValue(&tabC), nullptr);
    EXPECT_TRUE(box->tabName(&tabC).isNull());
    EXPECT_EQ(box->tabName(&tabB), "Beta");
    EXPECT_EQ(box->tabCount(), 2);
    EXPECT_EQ(box->visibleTabCount(), 2);
    // The values come back in the order in which the tabs were added.
    KtArray<void*> values = box->tabValues();
    ASSERT_EQ(values.count(), 2);
    EXPECT_EQ(values[0], &tabA);
    EXPECT_EQ(values[1], &tabB);
}

TEST_F(TabBoxFixture, theFirstTabIsCurrentAtCreationWithoutACallback) {
    make({{"Alpha", &tabA}, {"Beta", &tabB}});
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(box->currentTabName(), "Alpha");
    EXPECT_EQ(box->currentValue(), &tabA);
    EXPECT_TRUE(viewable(box->pageWidget("Alpha")));
    EXPECT_FALSE(viewable(box->pageWidget("Beta")));
}

TEST_F(TabBoxFixture, theFirstTabAddedAfterCreationIsCurrentAndNotified) {
    box.reset(new KwTabBox);
    box->setTabChangedCallback(changed, this);
    createAndShow();
    EXPECT_TRUE(box->currentTabName().isNull());
    EXPECT_EQ(box->currentValue(), nullptr);
    box->addTab("Alpha", &tabA, false);
    kwtest::waitIdle();
    // Here the box was created empty, so the first tab becomes current by being added later, and
    // that does notify. A first tab that is already there at creation becomes current silently, as
    // the test before this one shows.
    EXPECT_EQ(changes, std::vector<std::string>({"Alpha"}));
    EXPECT_TRUE(viewable(box->pageWidget("Alpha")));
    // A second tab does not take over: the list of changes keeps its one entry, and the new page
    // stays unmapped.
    box->addTab("Beta", &tabB, false);
    kwtest::waitIdle();
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_EQ(box->currentTabName(), "Alpha");
    EXPECT_FALSE(viewable(box->pageWidget("Beta")));
}

TEST_F(TabBoxFixture, aButtonOneReleaseSelectsUnlessModifiersAreHeld) {
    make({{"Alpha", &tabA}, {"Beta", &tabB}, {"Gamma", &tabC}});
    // The three clicks that must be ignored come first and aim at a tab that is not current. Were
    // one of them accepted, the change would be recorded; on a tab that is already current it
    // would leave no trace.
    kwtest::clickWith(box->labelWidget("Beta"), 1, ControlMask);
    kwtest::clickWith(box->labelWidget("Beta"), 1, ShiftMask);
    kwtest::clickWith(box->labelWidget("Beta"), 2, 0);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(box->currentTabName(), "Alpha");
    kwtest::click(box->labelWidget("Beta"));
    EXPECT_EQ(changes, std::vector<std::string>({"Beta"}));
    EXPECT_TRUE(viewable(box->pageWidget("Beta")));
    EXPECT_FALSE(viewable(box->pageWidget("Alpha")));
    // The selected tab's label has the focus.
    EXPECT_EQ(XmGetFocusWidget(box->widget()), box->labelWidget("Beta"));
}

TEST_F(TabBoxFixture, spaceOnAFocusedLabelSelectsOtherKeysDoNot) {
    make({{"Alpha", &tabA}, {"Beta", &tabB}});
    Widget beta = box->labelWidget("Beta");
    kwtest::movePointerInto(beta);
    XmProcessTraversal(beta, XmTRAVERSE_CURRENT);
    kwtest::waitIdle();
    // Stops the test if the label did not get the focus, because the keys sent below would then
    // say nothing about how a focused label treats them.
    ASSERT_EQ(XmGetFocusWidget(box->widget()), beta);
    // The keys without effect are sent while Alpha is still current, so that a wrong selection
    // would show in the current name before the space key makes the real change.
    kwtest::pressKey(beta, XK_Return);
    kwtest::pressKey(beta, XK_b);
    EXPECT_EQ(box->currentTabName(), "Alpha");
    kwtest::pressKey(beta, XK_space);
    EXPECT_EQ(box->currentTabName(), "Beta");
    EXPECT_EQ(changes, std::vector<std::string>({"Beta"}));
}

TEST_F(TabBoxFixture, aRefusingMayChangeCallbackLeavesEverythingAsItWas) {
    make({{"Alpha", &tabA}, {"Beta", &tabB}});
    box->setMayChangeCallback(mayChange, this);
    allow = false;
    // The colours are read before the click, so that a refused change can be shown to leave the
    // labels looking as they did, not just the current name and the pages.
    Pixel alphaBefore = background(box->labelWidget("Alpha"));
    Pixel betaBefore = background(box->labelWidget("Beta"));
    kwtest::click(box->labelWidget("Beta"));
    EXPECT_EQ(asked, std::vector<std::string>({"Beta"}));
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(box->currentTabName(), "Alpha");
    EXPECT_TRUE(viewable(box->pageWidget("Alpha")));
    EXPECT_FALSE(viewable(box->pageWidget("Beta")));
    EXPECT_EQ(background(box->labelWidget("Alpha")), alphaBefore);
    EXPECT_EQ(background(box->labelWidget("Beta")), betaBefore);
    // Programmatic selection does not ask.
    box->selectTab("Beta", true);
    // The one entry comes from the refused click above. The call to selectTab succeeded although
    // the callback would still have answered false, so it went past the question altogether.
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(box->currentTabName(), "Beta");
    allow = true;
    kwtest::click(box->labelWidget("Alpha"));
    EXPECT_EQ(box->currentTabName(), "Alpha");
}

TEST_F(TabBoxFixture, programmaticSelectionNotifiesOnlyWhenAsked) {
    make({{"Alpha", &tabA}, {"Beta", &tabB}, {"Gamma", &tabC}});
    Pixel active = background(box->labelWidget("Alpha"));
    Pixel inactive = background(box->labelWidget("Beta"));
    // The two colours must differ, or the comparisons after the selection would hold even if the
    // labels had not exchanged their backgrounds.
    ASSERT_NE(active, inactive);
    box->selectTab("Beta", false);
    kwtest::waitIdle();
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(box->currentTabName(), "Beta");
    EXPECT_TRUE(viewable(box->pageWidget("Beta")));
    EXPECT_FALSE(viewable(box->pageWidget("Alpha")));
    EXPECT_EQ(background(box->labelWidget("Beta")), active);
    EXPECT_EQ(background(box->labelWidget("Alpha")), inactive);
    box->selectTabByValue(&tabC, true);
    // There is no wait between the call and this check: the notification has to arrive before
    // selectTabByValue returns, not from a later event.
    EXPECT_EQ(changes, std::vector<std::string>({"Gamma"}));
    // Selecting the current tab again changes nothing and calls nothing.
    box->selectTab("Gamma", true);
    box->selectTab("Nobody", true);
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_EQ(box->currentValue(), &tabC);
}

TEST_F(TabBoxFixture, hidingTheCurrentTabSelectsTheFirstVisibleOne) {
    make({{"Alpha", &tabA}, {"Beta", &tabB}, {"Gamma", &tabC}});
    box->selectTab("Beta", false);
    box->setTabHidden("Beta", true);
    kwtest::waitIdle();
    // Beta was selected silently, so the single entry comes from hiding it. Alpha and Gamma were
    // both visible, and the earlier one in the list was taken.
    EXPECT_EQ(changes, std::vector<std::string>({"Alpha"}));
    EXPECT_TRUE(box->isTabHidden("Beta"));
    EXPECT_TRUE(box->isTabHiddenByValue(&tabB));
    EXPECT_FALSE(box->isTabHidden("Alpha"));
    EXPECT_FALSE(viewable(labelForm("Beta")));
    EXPECT_FALSE(viewable(box->pageWidget("Beta")));
    EXPECT_EQ(box->visibleTabCount(), 2);
    EXPECT_EQ(box->tabCount(), 3);
    // Alpha is current and Beta is still hidden, so Gamma is the one tab left to choose.
    box->setTabHiddenByValue(&tabA, true);
    EXPECT_EQ(changes.back(), "Gamma");
    // Hiding a tab that is not current notifies nothing; hiding twice changes nothing.
    box->setTabHidden("Beta", true);
    EXPECT_EQ(changes.size(), 2u);
    // Shown again, a tab takes its place without becoming current.
    box->setTabHidden("Beta", false);
    kwtest::waitIdle();
    EXPECT_TRUE(viewable(labelForm("Beta")));
    EXPECT_EQ(box->currentTabName(), "Gamma");
    EXPECT_EQ(changes.size(), 2u);
}

TEST_F(TabBoxFixture, hidingTheOnlyTabKeepsItCurrentWithItsPageUnmapped) {
    make({{"Alpha", &tabA}});
    box->setTabHidden("Alpha", true);
    kwtest::waitIdle();
    // With no other tab to move to, the box keeps the hidden tab as current and tells nobody. Only
    // the page is unmapped, and showing the tab again maps it without a new selection.
    EXPECT_EQ(box->currentTabName(), "Alpha");
    EXPECT_FALSE(viewable(box->pageWidget("Alpha")));
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(box->visibleTabCount(), 0);
    box->setTabHidden("Alpha", false);
    kwtest::waitIdle();
    EXPECT_TRUE(viewable(box->pageWidget("Alpha")));
}

TEST_F(TabBoxFixture, removingTheCurrentTabChoosesTheNextTabByTheRule) {
    // One row of the table below: the tabs hidden beforehand, the tab that is current and then
    // removed, and the tab that must be current afterwards. The starting list is Alpha, Beta,
    // Gamma in every row.
    struct Case {
        const char* what;
        std::vector<const char*> hidden;
        const char* removed;
        const char* expected;
    };
    // Visible tabs are tried first, in list order, and list position decides only when none is
    // visible. With Alpha and Gamma hidden, removing Beta at index 1 leads to Gamma, the next one.
    // With Alpha and Beta hidden, removing Gamma at index 2 has no next tab and falls back to
    // Beta. In those two cases a hidden tab becomes current.
    const Case cases[] = {
        {"first other visible tab", {}, "Beta", "Alpha"},
        {"first other visible after a hidden one", {"Alpha"}, "Beta", "Gamma"},
        {"next in the list when no other is visible", {"Alpha", "Gamma"}, "Beta", "Gamma"},
        {"previous when the removed tab was last", {"Alpha", "Beta"}, "Gamma", "Beta"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make({{"Alpha", &tabA}, {"Beta", &tabB}, {"Gamma", &tabC}});
        // The tab to be removed is selected before the others are hidden. Hiding a tab that is not
        // current does not move the selection, so the removal below starts from the intended
        // current tab, which the assertion confirms.
        box->selectTab(c.removed, false);
        for (const char* h : c.hidden)
            box->setTabHidden(h, true);
        ASSERT_EQ(box->currentTabName(), c.removed);
        changes.clear();
        box->removeTab(c.removed);
        kwtest::waitIdle();
        EXPECT_EQ(box->currentTabName(), c.expected);
        EXPECT_EQ(changes, std::vector<std::string>({c.expected}));
        EXPECT_EQ(box->tabCount(), 2);
        EXPECT_EQ(box->labelWidget(c.removed), nullptr);
        box.reset();
        // Resetting the box leaves its widgets in the container, so they are destroyed here by
        // name. Otherwise the next round would create a second child called "tabs" beside the old
        // one, and this lookup would be ambiguous.
        XtDestroyWidget(XtNameToWidget(container, "tabs"));
        kwtest::waitIdle();
    }
}

TEST_F(TabBoxFixture, removingEveryTabLeavesNoCurrentTab) {
    make({{"Alpha", &tabA}, {"Beta", &tabB}, {"Gamma", &tabC}});
    box->removeTabByValue(&tabB);
    EXPECT_EQ(names(), std::vector<std::string>({"Alpha", "Gamma"}));
    box->removeTab("Alpha");
    box->removeTab("Gamma");
    kwtest::waitIdle();
    EXPECT_EQ(box->tabCount(), 0);
    EXPECT_TRUE(box->currentTabName().isNull());
    EXPECT_EQ(box->currentValue(), nullptr);
    // Operations on removed tabs change nothing.
    box->removeTab("Alpha");
    box->selectTab("Gamma", true);
    box->setTabHidden("Beta", true);
    // No tab holds this value any more, so the rename must find nothing to act on. The calls
    // around it do the same with names.
    box->renameTab(&tabA, "Again");
    box->setTabSensitive("Alpha", false);
    EXPECT_FALSE(box->isTabHidden("Beta"));
    // The child area belongs to the box and not to a tab, so it is still there when the last tab
    // has gone.
    EXPECT_EQ(box->childArea() ? 1 : 0, 1);
    // A tab added now is the first again.
    box->addTab("Delta", &tabA, false);
    kwtest::waitIdle();
    EXPECT_EQ(box->currentTabName(), "Delta");
    EXPECT_TRUE(viewable(box->pageWidget("Delta")));
}

TEST_F(TabBoxFixture, awkwardNamesAndDuplicateNames) {
    std::string longName(300, 'W');
    // Values repeat as well as names: the first Twin shares its value with the empty name, and the
    // second Twin shares its value with the tab at index 1. Lookups by name must therefore not be
    // confused by equal values.
    make({{"", &tabA},
          {"Straße Ünïcødé", &tabB},
          {longName.c_str(), &tabC},
          {"Twin", &tabA},
          {"Twin", &tabB}});
    EXPECT_EQ(box->tabCount(), 5);
    // The first of two tabs with one name wins.
    EXPECT_EQ(box->labelWidget("Twin"), XtNameToWidget(box->widget(), "*labelForm3.label3.label3"));
    box->selectTab("Twin", false);
    EXPECT_EQ(box->currentTabName(), "Twin");
    KtArray<void*> values = box->tabValues();
    // The entry at index 3 is &tabA, while the second Twin at index 4 holds &tabB. Comparing the
    // value thus shows which of the two tabs with one name was selected.
    EXPECT_EQ(box->currentValue(), values[3]);
    box->selectTab("", true);
    EXPECT_EQ(box->currentTabName(), "");
    box->removeTab("Twin");
    EXPECT_EQ(box->tabCount(), 4);
    // The surviving Twin moved from index 4 to index 3 in the list, yet its widgets keep the
    // number they were created with. Widget numbers do not follow the list position after a
    // removal.
    EXPECT_EQ(box->labelWidget("Twin"), XtNameToWidget(box->widget(), "*labelForm4.label4.label4"));
    kwtest::waitIdle();
}

TEST_F(TabBoxFixture, renamingResizesTheLabelFormByTheTextWidth) {
    make({{"Alpha", &tabA}, {"Beta", &tabB}});
    // The width a label form should have: the shadow on both sides, 16 pixels, and the text
    // measured in the label's own font list. With a shadow of 2 and a text 30 pixels wide that is
    // 2 * 2 + 16 + 30 = 50. A null string, for which there is nothing to measure, counts as 0.
    auto expectedWidth = [&](const char* name, const char* text) {
        XmFontList fonts = nullptr;
        XtVaGetValues(box->labelWidget(name), XmNfontList, &fonts, nullptr);
        KwXmStr s(text);
        int width = s.isNull() ? 0 : int(XmStringWidth(fonts, s.xmString()));
        return 2 * KwGetShadowThickness() + 16 + width;
    };
    auto widthOf = [&](const char* name) {
        Dimension w = 0;
        XtVaGetValues(labelForm(name), XmNwidth, &w, nullptr);
        return int(w);
    };
    EXPECT_EQ(widthOf("Beta"), expectedWidth("Beta", "Beta"));
    // The texts go from long to short, to nothing and back to non-ASCII, so the form has to shrink
    // as well as grow. The tab is renamed through its value, which stays the same, and is then
    // looked up under its new name.
    for (const char* text : {"A much longer tab name", "B", "", "Ünïcødé"}) {
        SCOPED_TRACE(text);
        box->renameTab(&tabB, text);
        kwtest::waitIdle();
        EXPECT_EQ(box->tabName(&tabB), text);
        EXPECT_EQ(widthOf(text), expectedWidth(text, text));
        XmString label = nullptr;
        XtVaGetValues(box->labelWidget(text), XmNlabelString, &label, nullptr);
        EXPECT_STREQ(KwXmStringText(label).charsOrEmpty(), text);
        // Motif hands out a copy of the label string, which the caller has to free.
        XmStringFree(label);
    }
}

TEST_F(TabBoxFixture, theChildAreaFollowsTheLastShownTab) {
    make({{"Alpha", &tabA}, {"Beta", &tabB}, {"Gamma", &tabC}});
    // The left widget counts only while the attachment kind is XmATTACH_WIDGET, so the kind is
    // read along with it. Null stands for any other kind of attachment, such as one to the form's
    // edge.
    auto leftOf = [&](Widget w) {
        Widget left = nullptr;
        unsigned char attachment = 0;
        XtVaGetValues(w, XmNleftWidget, &left, XmNleftAttachment, &attachment, nullptr);
        return attachment == XmATTACH_WIDGET ? left : nullptr;
    };
    Widget child = box->childArea();
    EXPECT_EQ(leftOf(child), labelForm("Gamma"));
    // Hidden tabs drop out of the chain of attachments. Without Gamma the child area hangs on
    // Beta, and Beta on Alpha; without Alpha, Beta has no left neighbour; without any tab, neither
    // has the child area.
    box->setTabHidden("Gamma", true);
    EXPECT_EQ(leftOf(child), labelForm("Beta"));
    EXPECT_EQ(leftOf(labelForm("Beta")), labelForm("Alpha"));
    box->setTabHidden("Alpha", true);
    EXPECT_EQ(leftOf(labelForm("Beta")), nullptr);
    box->setTabHidden("Beta", true);
    EXPECT_EQ(leftOf(child), nullptr);
    box->setTabHidden("Alpha", false);
    kwtest::waitIdle();
    EXPECT_EQ(leftOf(child), labelForm("Alpha"));
    // Placed right of the tab it follows.
    Position alphaX = 0, childX = 0;
    Dimension alphaWidth = 0;
    XtVaGetValues(labelForm("Alpha"), XmNx, &alphaX, XmNwidth, &alphaWidth, nullptr);
    XtVaGetValues(child, XmNx, &childX, nullptr);
    EXPECT_EQ(childX, alphaX + alphaWidth);
}

TEST_F(TabBoxFixture, buttonThreePostsTheTabsMenu) {
    make({{"Alpha", &tabA}, {"Beta", &tabB}}, true);
    Widget menu = box->popupMenu("Beta");
    XtVaCreateManagedWidget("entryBtn", xmLabelWidgetClass, menu, nullptr);
    // Alpha has no menu of its own, so button three on it must not bring up Beta's. The second
    // click is on the right tab but with Control held, which is refused as well.
    kwtest::clickWith(box->labelWidget("Alpha"), 3, 0);
    EXPECT_FALSE(XtIsManaged(menu));
    kwtest::clickWith(box->labelWidget("Beta"), 3, ControlMask);
    EXPECT_FALSE(XtIsManaged(menu));
    // The button is kept down while the checks run, because letting it go may take the menu down
    // again. It is released and the menu unmanaged at the end, so that no posted menu is left for
    // the next test.
    kwtest::pressButton(box->labelWidget("Beta"), 3);
    kwtest::waitIdle();
    EXPECT_TRUE(XtIsManaged(menu));
    EXPECT_EQ(XmGetFocusWidget(box->widget()), box->labelWidget("Beta"));
    // Posting the menu selects nothing.
    EXPECT_EQ(box->currentTabName(), "Alpha");
    kwtest::releaseButton(3);
    kwtest::waitIdle();
    XtUnmanageChild(menu);
    kwtest::waitIdle();
}

TEST_F(TabBoxFixture, selectionMovesTheFocusOnlyWhenALabelHadIt) {
    make({{"Alpha", &tabA}, {"Beta", &tabB}, {"Gamma", &tabC}});
    Widget field = XtVaCreateManagedWidget("field", xmTextFieldWidgetClass, box->childArea(),
                                           XmNcolumns, 4, nullptr);
    kwtest::waitIdle();
    kwtest::movePointerInto(field);
    XmProcessTraversal(field, XmTRAVERSE_CURRENT);
    kwtest::waitIdle();
    ASSERT_EQ(XmGetFocusWidget(box->widget()), field);
    // The focus is in a text field of the child area, so changing the tab must leave it there.
    // Further down a label holds the focus first, and then it moves with the selection, also when
    // hiding Gamma makes Alpha current.
    box->selectTab("Beta", false);
    kwtest::waitIdle();
    EXPECT_EQ(XmGetFocusWidget(box->widget()), field);
    XmProcessTraversal(box->labelWidget("Beta"), XmTRAVERSE_CURRENT);
    kwtest::waitIdle();
    box->selectTab("Gamma", false);
    kwtest::waitIdle();
    EXPECT_EQ(XmGetFocusWidget(box->widget()), box->labelWidget("Gamma"));
    box->setTabHidden("Gamma", true);
    kwtest::waitIdle();
    EXPECT_EQ(XmGetFocusWidget(box->widget()), box->labelWidget("Alpha"));
}

TEST_F(TabBoxFixture, sensitivityCoversLabelFormLabelAndPage) {
    make({{"Alpha", &tabA}, {"Beta", &tabB}});
    box->setTabSensitive("Beta", false);
    EXPECT_FALSE(XtIsSensitive(labelForm("Beta")));
    EXPECT_FALSE(XtIsSensitive(box->labelWidget("Beta")));
    // The page lies under workAreaParent and not under the label form, so it does not inherit the
    // form's insensitivity and has to be set on its own.
    EXPECT_FALSE(XtIsSensitive(box->pageWidget("Beta")));
    EXPECT_TRUE(XtIsSensitive(box->labelWidget("Alpha")));
    box->setTabSensitiveByValue(&tabB, true);
    EXPECT_TRUE(XtIsSensitive(box->pageWidget("Beta")));
}

TEST_F(TabBoxFixture, manageStateFollowsTheOuterForm) {
    // A box that was never created has to answer these calls too: not managed, and no widget.
    KwTabBox unbuilt;
    EXPECT_FALSE(unbuilt.isManaged());
    EXPECT_EQ(unbuilt.widget(), nullptr);
    make({{"Alpha", &tabA}});
    EXPECT_TRUE(box->isManaged());
    box->unmanage();
    EXPECT_FALSE(box->isManaged());
    box->manage();
    EXPECT_TRUE(box->isManaged());
}

// The inactive background is 85 % of each 8-bit component of the dummy label's background,
// kept per tab box: boxes made under different colours each show their own.
TEST_F(TabBoxFixture, inactiveTabsTakeTheDerivedBackground) {
    XrmDatabase db = XtDatabase(kwtest::display());
    // The colour must be in the database before the second box is created, because widgets read
    // their resources at creation. The entry matches by the name secondBox, so the first box keeps
    // the usual colours.
    XrmPutLineResource(&db, "*secondBox*background: #6080c0");
    KwTabBox first, second;
    for (KwTabBox* tb : {&first, &second}) {
        tb->addTab("Alpha", &tabA, false);
        tb->addTab("Beta", &tabB, false);
    }
    KwArgList firstArgs;
    firstArgs.attachForm("LTB");
    firstArgs.attachPosition("R", 50, 0);
    first.create(container, "firstBox", firstArgs);
    first.manage();
    KwArgList secondArgs;
    secondArgs.attachForm("RTB");
    secondArgs.attachWidget("L", first.widget(), 0);
    second.create(container, "secondBox", secondArgs);
    second.manage();
    // Replaces the colour once both boxes have read their resources, since the database belongs to
    // the display and outlives this test.
    XrmPutLineResource(&db, "*secondBox*background:");
    kwtest::waitIdle();

    Pixel inactives[2];
    int i = 0;
    for (KwTabBox* tb : {&first, &second}) {
        SCOPED_TRACE(XtName(tb->widget()));
        Widget dummy = XtNameToWidget(tb->widget(), "*dummyLabel");
        XColor colour;
        colour.pixel = background(dummy);
        Colormap colormap = 0;
        XtVaGetValues(dummy, XmNcolormap, &colormap, nullptr);
        XQueryColor(kwtest::display(), colormap, &colour);
        // XQueryColor gives 16-bit components, and the shift keeps the upper 8 bits. The product
        // is cut, not rounded: for #6080c0 the components 96, 128 and 192 become 81, 108 and 163.
        Pixel expected =
            KwRGBToPixel(dummy, int(0.85 * (colour.red >> 8)), int(0.85 * (colour.green >> 8)),
                         int(0.85 * (colour.blue >> 8)));
        Widget beta = tb->labelWidget("Beta");
        EXPECT_EQ(background(beta), expected);
        EXPECT_EQ(background(XtParent(beta)), expected);
        EXPECT_EQ(background(tb->labelWidget("Alpha")), background(dummy));
        // The pixels: the label's margin beside its text shows its background.
        Dimension h = 0;
        XtVaGetValues(beta, XmNheight, &h, nullptr);
        XImage* image =
            XGetImage(kwtest::display(), XtWindow(beta), 0, 0, 3, h, AllPlanes, ZPixmap);
        ASSERT_TRUE(image);
        EXPECT_EQ(XGetPixel(image, 2, h / 2), expected);
        XDestroyImage(image);
        inactives[i++] = expected;
        // Selection swaps the colours.
        tb->selectTab("Beta", false);
        EXPECT_EQ(background(beta), background(dummy));
        EXPECT_EQ(background(tb->labelWidget("Alpha")), expected);
    }
    // The two boxes started from different backgrounds, so equal results would mean that one box
    // had used the colour derived for the other.
    EXPECT_NE(inactives[0], inactives[1]);
    // These two boxes are local variables, so their widgets go first and the objects at the end of
    // the test. The fixture's own box stays null throughout.
    XtDestroyWidget(first.widget());
    XtDestroyWidget(second.widget());
    kwtest::waitIdle();
}

// A tab box deleted before its widgets takes its handlers off them: exposures, clicks and
// keys on the widgets afterwards run nothing of the freed records (ASan would report it).
TEST_F(TabBoxFixture, aTabBoxDeletedBeforeItsWidgetsLeavesNoHandlers) {
    make({{"Alpha", &tabA}, {"Beta", &tabB}}, true);
    box->setMayChangeCallback(mayChange, this);
    // The widgets are looked up while the box still exists, as its lookups are gone after the
    // reset below. The widgets themselves stay alive in the container.
    Widget form = box->widget();
    Widget beta = box->labelWidget("Beta");
    box.reset();
    Display* d = kwtest::display();
    // A width and height of 0 clear the whole window, and True asks the server for an Expose
    // event. That is how the expose handlers, if any were left on the widgets, would be made to
    // run.
    XClearArea(d, XtWindow(form), 0, 0, 0, 0, True);
    for (const char* n : {"*tabParent", "*labelForm0", "*labelForm1", "*workAreaParent"})
        XClearArea(d, XtWindow(XtNameToWidget(form, n)), 0, 0, 0, 0, True);
    kwtest::waitIdle();
    kwtest::click(beta);
    kwtest::clickWith(beta, 3, 0);
    kwtest::pressKey(beta, XK_space);
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(asked.empty());
    XtDestroyWidget(form);
    kwtest::waitIdle();
}

TEST_F(TabBoxFixture, widgetsDestroyedBeforeTheTabBoxAreForgotten) {
    make({{"Alpha", &tabA}, {"Beta", &tabB}});
    XtDestroyWidget(box->widget());
    kwtest::waitIdle();
    EXPECT_EQ(box->widget(), nullptr);
    EXPECT_EQ(box->labelWidget("Alpha"), nullptr);
    EXPECT_FALSE(box->isManaged());
    // The box has lost its widgets but not its list of tabs. Selecting must cope without widgets,
    // and removing still takes the count from 2 to 1.
    box->selectTab("Beta", true);
    box->removeTab("Alpha");
    EXPECT_EQ(box->tabCount(), 1);
    // Deletes the box after its widgets, the reverse of the test before, and while the container
    // is still there.
    box.reset();
}

} // namespace
