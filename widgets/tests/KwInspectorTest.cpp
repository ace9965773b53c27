// The inspector against a real Motif program on the test's private X server: the editres
// listing of its widgets, a press of a button found by name, and the SIGUSR1 dump.
// GoogleTest (through the process support) before the X headers, whose macros would break it.
#include "toolkit/testsupport/ProcessTestSupport.h"
#include "toolkit/testsupport/XvfbServer.h"

#include "widgets/testsupport/KwInspector.h"

#include <X11/Xlib.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using kwtest::InspectedWidget;

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

// The program under inspection, started on the shared server, and its top-level window.
class InspectedProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        testsupport::XvfbServer* server = testsupport::sharedXvfbServer(&why);
        if (!server)
            GTEST_SKIP() << "no X server could be started: " << why;
        _display.reset(XOpenDisplay(server->display().c_str()));
        ASSERT_TRUE(_display) << "cannot open " << server->display();
    }

    void start(const std::vector<std::string>& args) {
        _program.reset(new testsupport::BackgroundProgram(VANDRA_INSPECTED_PROGRAM, args));
        ASSERT_TRUE(_program->waitForOutput("ready\n", 10000)) << _program->output();
        _shell = kwtest::waitForTopLevel(display(), "widgets_InspectedProgram");
        ASSERT_NE(0u, _shell) << "the program's window did not show";
    }

    Display* display() { return _display.get(); }

    std::unique_ptr<Display, DisplayCloser> _display;
    std::unique_ptr<testsupport::BackgroundProgram> _program;
    Window _shell = 0;
};

std::string describe(const std::vector<InspectedWidget>& widgets) {
    std::string out;
    for (const InspectedWidget& w : widgets)
        out += w.path + " " + w.className + " window " + std::to_string(w.window) + "\n";
    return out;
}

// What the program's widgets are: path below the shell, class, whether it has a window of
// its own (gadgets have none), sensitivity and label.
struct Expected {
    const char* path;
    const char* className;
    bool windowed;
    int sensitive;
    const char* label; // null: no label
};

const std::string kShell = "widgets_InspectedProgram";

const Expected kProgramWidgets[] = {
    {"mainForm", "XmForm", true, 1, nullptr},
    {"mainForm.titleLabel", "XmLabel", true, 1, "Inspected"},
    {"mainForm.pressMeBtn", "XmPushButton", true, 1, "Press Me"},
    {"mainForm.lockedBtn", "XmPushButton", true, 0, "Locked"},
    {"mainForm.noteLabel", "XmLabelGadget", false, 1, "Gadget note"},
    {"mainForm.optionToggle", "XmToggleButton", true, 1, "Option"},
};

// Every expected widget is listed with its class and window kind; with `complete`, also
// with its sensitivity, label and a geometry inside the shell.
void expectProgramWidgets(const std::vector<InspectedWidget>& widgets, bool complete) {
    const InspectedWidget* shell = kwtest::findInspected(widgets, kShell);
    ASSERT_TRUE(shell) << describe(widgets);
    EXPECT_NE(0u, shell->window);
    for (const Expected& e : kProgramWidgets) {
        const std::string path = kShell + "." + e.path;
        const InspectedWidget* w = kwtest::findInspected(widgets, path);
        ASSERT_TRUE(w) << path << " missing from\n" << describe(widgets);
        EXPECT_EQ(e.className, w->className) << path;
        if (e.windowed) {
            EXPECT_GT(w->window, 2u) << path;
        } else {
            EXPECT_EQ(2u, w->window) << path;
        }
        if (e.windowed || complete) {
            EXPECT_TRUE(w->geometryKnown) << path;
            EXPECT_TRUE(w->mapped) << path;
            EXPECT_GT(w->width, 0) << path;
            EXPECT_GE(w->x, shell->x) << path;
            EXPECT_LE(w->x + w->width, shell->x + shell->width) << path;
            EXPECT_LE(w->y + w->height, shell->y + shell->height) << path;
        }
        if (!complete)
            continue;
        EXPECT_EQ(e.sensitive, w->sensitive) << path;
        EXPECT_EQ(e.label != nullptr, w->hasLabel) << path;
        if (e.label) {
            EXPECT_EQ(e.label, w->label) << path;
        }
    }
}

TEST_F(InspectedProgramTest, EditresListsPathsClassesAndWindows) {
    start({});
    kwtest::EditresClient client(display());
    std::vector<InspectedWidget> widgets;
    std::string why;
    ASSERT_TRUE(client.inspect(_shell, widgets, &why)) << why;
    expectProgramWidgets(widgets, false);
    // Each window the program reports is the widget's own: a child of its parent's.
    const InspectedWidget* form = kwtest::findInspected(widgets, "mainForm");
    const InspectedWidget* button = kwtest::findInspected(widgets, "pressMeBtn");
    ASSERT_TRUE(form && button);
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    ASSERT_TRUE(XQueryTree(display(), button->window, &root, &parent, &children, &count));
    if (children)
        XFree(children);
    EXPECT_EQ(form->window, parent);
}

TEST_F(InspectedProgramTest, TheDumpCompletesTheListing) {
    start({"dump"});
    std::vector<InspectedWidget> widgets;
    std::string why;
    ASSERT_TRUE(kwtest::inspectProgram(display(), _shell, _program->pid(), widgets, &why)) << why;
    expectProgramWidgets(widgets, true);

    // The dump alone lists the same widgets, the popup shells included.
    std::vector<InspectedWidget> dumped;
    ASSERT_TRUE(kwtest::requestWidgetDump(display(), _shell, _program->pid(), dumped, &why)) << why;
    expectProgramWidgets(dumped, true);
    EXPECT_EQ(widgets.size(), dumped.size()) << describe(dumped);
}

TEST_F(InspectedProgramTest, AButtonFoundByNameIsPressed) {
    start({"dump"});
    std::vector<InspectedWidget> widgets;
    std::string why;
    ASSERT_TRUE(kwtest::inspectProgram(display(), _shell, _program->pid(), widgets, &why)) << why;
    // The insensitive button does nothing; the sensitive one ends the program.
    const InspectedWidget* locked = kwtest::findInspected(widgets, "lockedBtn");
    ASSERT_TRUE(locked);
    ASSERT_TRUE(kwtest::clickInspected(display(), *locked));
    EXPECT_FALSE(_program->waitForOutput("pressed", 500));
    const InspectedWidget* press = kwtest::findInspected(widgets, "pressMeBtn");
    ASSERT_TRUE(press);
    ASSERT_TRUE(kwtest::clickInspected(display(), *press));
    EXPECT_EQ(0, _program->waitForExit(10000));
    EXPECT_EQ("ready\npressed Press Me\n", _program->output());
}

TEST_F(InspectedProgramTest, WithoutTheDumpTheUnknownStaysUnknown) {
    start({});
    std::vector<InspectedWidget> widgets;
    std::string why;
    ASSERT_TRUE(kwtest::inspectProgram(display(), _shell, 0, widgets, &why, 1000)) << why;
    expectProgramWidgets(widgets, false);
    const InspectedWidget* gadget = kwtest::findInspected(widgets, "noteLabel");
    ASSERT_TRUE(gadget);
    EXPECT_FALSE(gadget->geometryKnown);
    // A program without the dump is ended by the signal; the request fails and nothing
    // breaks in the inspector when the window goes.
    std::vector<InspectedWidget> dumped;
    EXPECT_FALSE(kwtest::requestWidgetDump(display(), _shell, _program->pid(), dumped, &why, 500));
    EXPECT_TRUE(dumped.empty());
    EXPECT_FALSE(kwtest::inspectProgram(display(), _shell, _program->pid(), widgets, &why, 500));
    EXPECT_FALSE(why.empty());
}

TEST(WidgetDumpText, ReadsFieldsAndEscapes) {
    const std::string text = "other output\n"
                             "widget\tshell\tVandra\t4194330\t0 0 300 200 0\t1\t1\t0\t\n"
                             "widget\tshell.a\\tb\tXmLabel\t2\t-5 7 40 20 1\t0\t0\t1\t"
                             "two\\nlines \\\\ and\\ttab\n" +
                             std::string(kwtest::kWidgetDumpEnd) + "\n";
    std::vector<InspectedWidget> widgets;
    std::string why;
    ASSERT_TRUE(kwtest::parseWidgetDump(text, widgets, &why)) << why;
    ASSERT_EQ(2u, widgets.size());
    EXPECT_EQ("shell", widgets[0].path);
    EXPECT_EQ(4194330u, widgets[0].window);
    EXPECT_EQ(300, widgets[0].width);
    EXPECT_TRUE(widgets[0].mapped);
    EXPECT_FALSE(widgets[0].hasLabel);
    EXPECT_EQ("shell.a\tb", widgets[1].path);
    EXPECT_EQ("a\tb", widgets[1].name());
    EXPECT_EQ(2u, widgets[1].window);
    EXPECT_EQ(-5, widgets[1].x);
    EXPECT_EQ(1, widgets[1].borderWidth);
    EXPECT_EQ(0, widgets[1].sensitive);
    EXPECT_TRUE(widgets[1].hasLabel);
    EXPECT_EQ("two\nlines \\ and\ttab", widgets[1].label);
}

TEST(WidgetDumpText, RefusesIncompleteAndMalformedDumps) {
    const std::string good = "widget\ts\tC\t5\t0 0 1 1 0\t1\t1\t0\t\n";
    const std::string end = std::string(kwtest::kWidgetDumpEnd) + "\n";
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"no end line", good},
        {"end line not finished", good + kwtest::kWidgetDumpEnd},
        {"too few fields", "widget\ts\tC\t5\t0 0 1 1 0\t1\t1\n" + end},
        {"bad window", "widget\ts\tC\tx5\t0 0 1 1 0\t1\t1\t0\t\n" + end},
        {"bad geometry", "widget\ts\tC\t5\t0 0 1 1\t1\t1\t0\t\n" + end},
        {"bad flag", "widget\ts\tC\t5\t0 0 1 1 0\t2\t1\t0\t\n" + end},
        {"bad escape", "widget\ts\\x\tC\t5\t0 0 1 1 0\t1\t1\t0\t\n" + end},
    };
    for (const Case& c : cases) {
        std::vector<InspectedWidget> widgets;
        std::string why;
        EXPECT_FALSE(kwtest::parseWidgetDump(c.text, widgets, &why)) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
        EXPECT_TRUE(widgets.empty()) << c.name;
    }
}

} // namespace
