// The program itself: the texts it prints without a display, its exit status for a bad
// command line (unknown options, Boolean options without a Boolean value), and a start on the sample problem under its own X server with a scratch
// workspace, driven from outside through the widget inspector and XTest.
#include "app/tests/AppTestSupport.h"
#include "app/tests/ProgramWindows.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>

#include "app/AppStartup.h"
#include "editor/AppOptions.h"
#include "toolkit/KtDirectories.h"
#include "toolkit/testsupport/LocaleTestSupport.h"
#include "toolkit/testsupport/ProcessTestSupport.h"
#include "toolkit/testsupport/XvfbServer.h"
#include "widgets/testsupport/KwInspector.h"

namespace {

// How long the program gets to bring up a window or to end.
constexpr int kWait = int(testsupport::kGenerousWaitMilliseconds);

// The usage text as the program prints it, line for line.
const char* const kUsage =
    "Usage:\n\n  vandra [-h|-?]\n         [-v]\n"
    "         [-applymotion|-am] <boolean value>\n"
    "         [-artificialweightspaired|-awp] <boolean value>\n"
    "         [-autoselectscenebody|-assb] <boolean value>\n"
    "         [-autoselectlistbody|-aslb] <boolean value>\n"
    "         [<problem specification file name>]\n\n  Options:\n\n    -h,-?\n\n"
    "      Prints this information.\n\n    -v\n\n      Prints the current version.\n\n"
    "    -applymotion <boolean value>\n\n"
    "      Toggles whether to apply the mapping file to the model at all times.\n"
    "      If True, then linear combinations with offsets will be shown\n"
    "      correctly at all times.\n"
    "      If False, the graphic model will be shown in reference position only.\n\n"
    "    -artificialwieghtspaired,-awp <boolean value>\n\n"
    "      When editing a marker, toggles whether to apply the current\n"
    "      edited artificial marker's weight to the \"other\" associated\n"
    "      artificial marker.\n\n"
    "    -autoselectscenebody,-assb <boolean value>\n\n"
    "      When selecting a body in the hierarchical list, toggles\n\n\n"
    "      whether to automatically select the body in the graphic scene.\n\n"
    "    -autoselectlistbody,-aslb <boolean value>\n\n"
    "      When selecting a body in the graphic scene, toggles\n"
    "      whether to automatically select the body in the hierarchical lists.\n\n";

const std::string kVersion = std::string("vandra ") + VANDRA_RELEASE + "\n";

struct InfoRun {
    const char* name;
    std::vector<std::string> args;
    bool usage; // else the version
};

void PrintTo(const InfoRun& r, std::ostream* os) { *os << r.name; }

class InfoOptionTest : public ::testing::TestWithParam<InfoRun> {};

// Without a display: the first of -h, -? and -v decides, on stdout with status 0.
TEST_P(InfoOptionTest, PrintsWithoutADisplay) {
    testsupport::EnvGuard noDisplay("DISPLAY", nullptr);
    const testsupport::ProgramRun run = testsupport::runProgram(VANDRA_PROGRAM, GetParam().args, ".");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, GetParam().usage ? std::string(kUsage) : kVersion);
    EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InfoOptionTest,
    ::testing::Values(InfoRun{"Help", {"-h"}, true}, InfoRun{"Question", {"-?"}, true},
                      InfoRun{"Version", {"-v"}, false},
                      InfoRun{"VersionBeforeHelp", {"-v", "-h"}, false},
                      InfoRun{"HelpBeforeVersion", {"-h", "-v"}, true},
                      InfoRun{"AfterAnOptionAndFile", {"-am", "False", "x.psp", "-v"}, false}),
    [](const ::testing::TestParamInfo<InfoRun>& info) { return std::string(info.param.name); });

TEST(VandraProgramTest, AnUnknownOptionPrintsTheUsageOnStderrAndFails) {
    std::string why;
    testsupport::XvfbServer* server = testsupport::sharedXvfbServer(&why);
    if (!server)
        GTEST_SKIP() << "no X server could be started: " << why;
    testsupport::EnvGuard display("DISPLAY", server->display().c_str());
    for (const char* option : {"-bogus", "-applymotio"}) {
        SCOPED_TRACE(option);
        const testsupport::ProgramRun run = testsupport::runProgram(VANDRA_PROGRAM, {option}, ".");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(kUsage), std::string::npos);
        EXPECT_NE(run.err.find(option), std::string::npos);
    }
}


// The Boolean options' values: every spelling the toolkit converts passes, in any case; values
// of the toolkit's own options are passed over as the toolkit passes over them.
TEST(VandraProgramTest, BooleanOptionValuesThatTheToolkitConvertsPass) {
    const std::vector<std::vector<const char*>> accepted = {
        {"vandra"},
        {"vandra", "-am", "true", "-awp", "False", "-assb", "ON", "-aslb", "off"},
        {"vandra", "-applymotion", "Yes", "-artificialweightspaired", "no"},
        {"vandra", "-autoselectscenebody", "1", "-autoselectlistbody", "0", "walk.psp"},
        {"vandra", "-applym", "tRuE"},                    // an abbreviation the toolkit takes
        {"vandra", "-title", "-am", "walk.psp"},          // "-am" is the title
        {"vandra", "-xrm", "*applyMotionAlways: x", "-am", "on"},
        {"vandra", "-a", "walk.psp"},                     // ambiguous: left for the toolkit
    };
    for (const auto& args : accepted) {
        std::string line;
        for (const char* a : args)
            line += std::string(a) + " ";
        SCOPED_TRACE(line);
        const KtStr problem = BooleanOptionProblem(int(args.size()), args.data());
        EXPECT_TRUE(problem.isNull()) << problem.charsOrEmpty();
    }
}

// A Boolean option without its value, or with a file name or any other word in its place,
// stops the program with the usage, the option named, before the toolkit is opened (so no
// display is needed) and before any file is read.
struct BadOptionRun {
    const char* name;
    std::vector<std::string> args;
    const char* report; // the first line on the standard error stream
};

void PrintTo(const BadOptionRun& r, std::ostream* os) { *os << r.name; }

class BadBooleanOption : public ::testing::TestWithParam<BadOptionRun> {};

TEST_P(BadBooleanOption, StopsWithTheUsageNamingTheOption) {
    testsupport::EnvGuard noDisplay("DISPLAY", nullptr);
    apptest::Workspace workspace;
    const testsupport::ProgramRun run =
        testsupport::runProgram(VANDRA_PROGRAM, GetParam().args, workspace.dir.path());
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("vandra: ") + GetParam().report + "\n\n" + kUsage);
}

#define VANDRA_TAKES_BOOLEAN "takes a Boolean value (true or false, on or off, yes or no, 1 or 0), not "
#define VANDRA_NEEDS_BOOLEAN "needs a Boolean value (true or false, on or off, yes or no, 1 or 0)"

INSTANTIATE_TEST_SUITE_P(
    Cases, BadBooleanOption,
    ::testing::Values(
        BadOptionRun{"MissingValue", {"-am"}, "option \"-am\" " VANDRA_NEEDS_BOOLEAN},
        BadOptionRun{"MissingValueAfterAGoodOne", {"-am", "on", "-aslb"},
                     "option \"-aslb\" " VANDRA_NEEDS_BOOLEAN},
        BadOptionRun{"FileNameAsValue", {"-am", "sample.psp"},
                     "option \"-am\" " VANDRA_TAKES_BOOLEAN "\"sample.psp\""},
        BadOptionRun{"WordAsValue", {"-artificialweightspaired", "maybe", "walk.psp"},
                     "option \"-artificialweightspaired\" " VANDRA_TAKES_BOOLEAN "\"maybe\""},
        BadOptionRun{"NumberAsValue", {"-assb", "2"}, "option \"-assb\" " VANDRA_TAKES_BOOLEAN "\"2\""},
        BadOptionRun{"EmptyValue", {"-autoselectlistbody", ""},
                     "option \"-autoselectlistbody\" " VANDRA_TAKES_BOOLEAN "\"\""},
        BadOptionRun{"AbbreviatedOption", {"-applym", "walk.psp"},
                     "option \"-applymotion\" " VANDRA_TAKES_BOOLEAN "\"walk.psp\""},
        BadOptionRun{"AfterAToolkitOption", {"-title", "Walk", "-awp", "sample.psp"},
                     "option \"-awp\" " VANDRA_TAKES_BOOLEAN "\"sample.psp\""}),
    [](const ::testing::TestParamInfo<BadOptionRun>& info) { return std::string(info.param.name); });

// The start-up file name rule.
TEST(VandraProgramTest, StartupFileNames) {
    apptest::Workspace workspace;
    const std::string existing = workspace.path("here.psp");
    apptest::writeText(existing, "x");
    const std::string probspec = std::string(KtProbSpecDir().chars());
    struct Case {
        std::string given, expected;
    } cases[] = {
        {"walk.psp", probspec + "walk.psp"},          // bare and missing: the probspec folder
        {"sub/walk.psp", probspec + "sub/walk.psp"},  // relative and missing too
        {"./walk.psp", "./walk.psp"},                 // begins with "."
        {"/no/such/walk.psp", "/no/such/walk.psp"},   // absolute
        {existing, existing},                         // exists
        {"", ""},                                     // empty
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(std::string(ResolveStartupFileName(KtStr(c.given.c_str())).charsOrEmpty()), c.expected);
    }
    EXPECT_TRUE(ResolveStartupFileName(KtStr()).isNull());
    const char* argv[] = {"vandra", "first.psp", "second.psp"};
    EXPECT_STREQ(StartupArgument(3, argv).chars(), "first.psp");
    EXPECT_TRUE(StartupArgument(1, argv).isNull());
}

// Each Boolean option sets its own flag only, through the toolkit's option table.
TEST(VandraProgramTest, EachBooleanOptionSetsOnlyItsFlag) {
    std::string why;
    if (!kwtest::testApp(&why))
        GTEST_SKIP() << "no X server could be started: " << why;
    struct Case {
        const char* option;
        bool AppOptions::*flag;
    } cases[] = {
        {"-am", &AppOptions::applyMotionAlways},
        {"-applymotion", &AppOptions::applyMotionAlways},
        {"-awp", &AppOptions::artificialWeightsPaired},
        {"-artificialweightspaired", &AppOptions::artificialWeightsPaired},
        {"-assb", &AppOptions::autoSelectSceneBody},
        {"-autoselectscenebody", &AppOptions::autoSelectSceneBody},
        {"-aslb", &AppOptions::autoSelectListBody},
        {"-autoselectlistbody", &AppOptions::autoSelectListBody},
    };
    bool AppOptions::*all[] = {&AppOptions::applyMotionAlways, &AppOptions::artificialWeightsPaired,
                               &AppOptions::autoSelectSceneBody, &AppOptions::autoSelectListBody};
    const char* resourceOf[] = {"applyMotionAlways", "artificialWeightsPaired",
                                "autoSelectSceneBody", "autoSelectListBody"};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        // The option table puts the value under the program's resource name.
        XrmDatabase parsed = nullptr;
        int argc = 3;
        char* argv[] = {const_cast<char*>("vandra"), const_cast<char*>(c.option),
                        const_cast<char*>("False"), nullptr};
        XrmParseCommand(&parsed, kVandraOptions, 8, "probe", &argc, argv);
        EXPECT_EQ(argc, 1); // the option and its value were taken
        // A shell of a name of its own reads the parsed value as the program's shell would.
        const std::string name = "optionsProbe" + std::to_string(n++);
        XrmDatabase db = XtDatabase(kwtest::display());
        int matched = 0;
        for (const char* resource : resourceOf) {
            char* type = nullptr;
            XrmValue value;
            if (XrmGetResource(parsed, ("probe." + std::string(resource)).c_str(),
                               ("Probe." + std::string(resource)).c_str(), &type, &value)) {
                ++matched;
                XrmPutStringResource(&db, (name + "." + resource).c_str(), value.addr);
            }
        }
        XrmDestroyDatabase(parsed);
        EXPECT_EQ(matched, 1);
        Widget shell = XtVaAppCreateShell(name.c_str(), "Vandra", applicationShellWidgetClass,
                                          kwtest::display(), nullptr);
        AppOptions options;
        ReadAppOptions(shell, options);
        for (bool AppOptions::*flag : all)
            EXPECT_EQ(options.*flag, flag != c.flag);
        XtDestroyWidget(shell);
    }
}

// The program on the sample under its own server: an "Errors" dialog of the sample's
// findings is answered with OK, the main window then carries the file's name, the 3D View
// comes up only when its button is pressed, and a screenshot shows both windows.
TEST(VandraProgramTest, StartsOnTheSampleAndOpensThe3DView) {
    testsupport::XvfbServer server;
    if (!server.started())
        GTEST_SKIP() << "no X server could be started: " << server.failure();
    apptest::Workspace workspace;
    testsupport::EnvGuard display("DISPLAY", server.display().c_str());
    testsupport::EnvGuard mesa("LIBGL_ALWAYS_SOFTWARE", "1");
    const std::string psp = apptest::copySample(workspace.dir.path());
    Display* x = XOpenDisplay(server.display().c_str());
    ASSERT_NE(x, nullptr);
    testsupport::BackgroundProgram program(VANDRA_PROGRAM, {psp});

    const Window main = apptest::waitForLoadedSample(x);
    ASSERT_NE(main, 0u);
    XClassHint hint;
    ASSERT_TRUE(XGetClassHint(x, main, &hint));
    EXPECT_STREQ(hint.res_name, "vandra");
    EXPECT_STREQ(hint.res_class, "Vandra");
    XFree(hint.res_name);
    XFree(hint.res_class);
    EXPECT_EQ(apptest::waitForTitle(x, "3D View", 300), 0u) << "the 3D View is up before its button";

    // "3D View..." sits at the window's top left, below the menu bar.
    apptest::clickAt(x, main, -30, 48);
    Window view = apptest::waitForTitle(x, "3D View", kWait);
    ASSERT_NE(view, 0u);

    // Both windows in one picture: the main window's grey and the scene's black are there.
    // Pictures are taken until the windows are drawn.
    const std::string png = workspace.path("shot.png");
    const std::string txt = workspace.path("shot.txt");
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    int colours = 0;
    for (;;) {
        ASSERT_EQ(testsupport::runTool({"import", "-display", server.display(), "-window", "root", png}), 0);
        ASSERT_EQ(testsupport::runTool({"convert", png, "-format", "%k", "info:"}, txt), 0);
        colours = std::stoi(apptest::readText(txt));
        if (colours > 3 || std::chrono::steady_clock::now() >= end)
            break;
        usleep(250000);
    }
    EXPECT_GT(colours, 3) << "the screenshot holds hardly any colours";
    XCloseDisplay(x);
}

// Under a decimal-comma locale (LC_ALL, as a user's desktop sets it) the program still reads
// and writes numbers with a point: the sample loads and its name reaches the title. Had the
// toolkit's locale kept its decimal comma, every number of the member files would misread and
// the load would fail.
TEST(VandraProgramTest, LoadsTheSampleUnderADecimalCommaLocale) {
    testsupport::XvfbServer server;
    if (!server.started())
        GTEST_SKIP() << "no X server could be started: " << server.failure();
    {
        // Builds the locale and puts its folder into LOCPATH, which the program inherits.
        testsupport::DecimalCommaNumbers comma;
        if (!comma.active())
            GTEST_SKIP() << "no decimal-comma locale: " << comma.why();
        apptest::Workspace workspace;
        testsupport::EnvGuard display("DISPLAY", server.display().c_str());
        testsupport::EnvGuard mesa("LIBGL_ALWAYS_SOFTWARE", "1");
        testsupport::EnvGuard all("LC_ALL", "de_DE.UTF-8");
        const std::string psp = apptest::copySample(workspace.dir.path());
        Display* x = XOpenDisplay(server.display().c_str());
        ASSERT_NE(x, nullptr);
        testsupport::BackgroundProgram program(VANDRA_PROGRAM, {psp});
        EXPECT_NE(apptest::waitForLoadedSample(x), 0u) << "the sample did not load under the decimal-comma locale";
        XCloseDisplay(x);
    }
}

// Without a workspace the program asks whether to make one; its "Exit" (the question's
// Cancel, which Escape presses) ends the program with status 0 and makes nothing.
TEST(VandraProgramTest, DecliningTheWorkspaceQuestionExitsWithZero) {
    testsupport::XvfbServer server;
    if (!server.started())
        GTEST_SKIP() << "no X server could be started: " << server.failure();
    apptest::Workspace workspace;
    const std::string missing = workspace.path("nowhere/data");
    testsupport::EnvGuard data("TOVAK_DATA_DIR", missing.c_str());
    testsupport::EnvGuard display("DISPLAY", server.display().c_str());
    testsupport::EnvGuard mesa("LIBGL_ALWAYS_SOFTWARE", "1");
    // The program ends from inside the event loop with its widgets still allocated; in a
    // sanitizer build the leak report would replace its exit status.
    const char* asan = std::getenv("ASAN_OPTIONS");
    testsupport::EnvGuard noLeakCheck(
        "ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str());
    Display* x = XOpenDisplay(server.display().c_str());
    ASSERT_NE(x, nullptr);
    testsupport::BackgroundProgram program(VANDRA_PROGRAM, {});
    const Window main = apptest::waitForTitle(x, "Vandra | Tovak Foundry - No File", kWait);
    Window question = 0;
    for (int waited = 0; main && waited < kWait && !question; waited += 250) {
        std::vector<kwtest::InspectedWidget> widgets;
        std::string why;
        if (kwtest::inspectProgram(x, main, 0, widgets, &why, 2000))
            if (const kwtest::InspectedWidget* box = kwtest::findInspected(widgets, "questionMessageBox"))
                if (box->mapped && box->window > 2)
                    question = Window(box->window);
        if (!question)
            usleep(250000);
    }
    if (question) {
        XSetInputFocus(x, question, RevertToParent, CurrentTime);
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_Escape), True, 0);
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_Escape), False, 50);
        XFlush(x);
    }
    XCloseDisplay(x);
    ASSERT_NE(main, 0u);
    ASSERT_NE(question, 0u) << "no workspace question came up";
    EXPECT_EQ(program.waitForExit(kWait), 0);
    struct stat st;
    EXPECT_NE(stat(missing.c_str(), &st), 0) << "the workspace was made all the same";
}


// Without HOME (and without a variable naming the workspace) the program offers no workspace
// under "/Documents": an error box comes up in place of the question (its text is pinned with
// the workspace check), its OK ends the program with status 0, and nothing is made.
TEST(VandraProgramTest, WithoutHomeNoWorkspaceIsOfferedAndTheProgramEnds) {
    testsupport::XvfbServer server;
    if (!server.started())
        GTEST_SKIP() << "no X server could be started: " << server.failure();
    apptest::Workspace workspace;
    testsupport::EnvGuard noHome("HOME", nullptr);
    testsupport::EnvGuard tovakData("TOVAK_DATA_DIR", nullptr), kynData("KYN_DATA_DIR", nullptr);
    testsupport::EnvGuard tovakDir("TOVAK_DIR", nullptr), kynDir("KYN_DIR", nullptr);
    testsupport::EnvGuard display("DISPLAY", server.display().c_str());
    testsupport::EnvGuard mesa("LIBGL_ALWAYS_SOFTWARE", "1");
    const char* asan = std::getenv("ASAN_OPTIONS");
    testsupport::EnvGuard noLeakCheck(
        "ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str());
    struct stat st;
    const bool documentsBefore = stat("/Documents", &st) == 0;
    Display* x = XOpenDisplay(server.display().c_str());
    ASSERT_NE(x, nullptr);
    testsupport::BackgroundProgram program(VANDRA_PROGRAM, {});
    const Window main = apptest::waitForTitle(x, "Vandra | Tovak Foundry - No File", kWait);
    Window errorBox = 0;
    bool asked = false;
    for (int waited = 0; main && waited < kWait && !errorBox && !asked; waited += 250) {
        std::vector<kwtest::InspectedWidget> widgets;
        std::string why;
        if (kwtest::inspectProgram(x, main, 0, widgets, &why, 2000)) {
            // The shown boxes: boxes made earlier may still be listed by the same names.
            for (const kwtest::InspectedWidget& box : widgets) {
                if (!box.mapped || box.window <= 2)
                    continue;
                if (box.name() == "questionMessageBox")
                    asked = true;
                if (box.name() == "errorMessageBox")
                    errorBox = Window(box.window);
            }
        }
        if (!errorBox && !asked)
            usleep(250000);
    }
    if (errorBox) {
        XSetInputFocus(x, errorBox, RevertToParent, CurrentTime);
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_Return), True, 0);
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_Return), False, 50);
        XFlush(x);
    }
    XCloseDisplay(x);
    ASSERT_NE(main, 0u);
    EXPECT_FALSE(asked) << "a workspace was offered";
    ASSERT_NE(errorBox, 0u) << "no error box came up";
    EXPECT_EQ(program.waitForExit(kWait), 0);
    EXPECT_EQ(stat("/Documents", &st) == 0, documentsBefore);
}

} // namespace
