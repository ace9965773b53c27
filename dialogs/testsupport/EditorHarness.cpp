/*
 * Loads problem specifications into an editor in its own popup shell, drives it by scripted steps
 * and turns its window into pixels that tests can compare. A load goes from the .psp through the
 * member file set into a model, which the editor is then given; a picture goes from the window
 * through a PNG into a Picture. Failures come back as false with an optional reason, and those of
 * a load are found in the process-wide KtDefaultMessageList. The editor uses models it does not
 * own, so a model is detached before it is replaced or destroyed.
 */
#include "dialogs/testsupport/EditorHarness.h"

#include <X11/Shell.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

#include "editor/AppOptions.h"
#include "editor/ProbSpecFileSet.h"
#include "editor/StrTree.h"
#include "probdata/KhProbSpec.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/ProcessTestSupport.h"
#include "widgets/KwArgList.h"

namespace editorharness {

bool loadProblem(const std::string& pspPath, ProbSpecModel& model, std::string* why,
                 std::string* findings) {
    // The steps below report failure through this shared list alone, so an error left by earlier
    // work would be taken for one of this load.
    KtDefaultMessageList.clear();
    KhProbSpec spec;
    spec.readFile(pspPath.c_str(), nullptr);
    if (KtDefaultMessageList.newestIsError()) {
        if (why)
            *why = "reading " + pspPath + ": " + testsupport::takeJoinedMessages();
        return false;
    }
    ProbSpecFileSet files;
    files.loadFiles(spec);
    if (KtDefaultMessageList.newestIsError()) {
        if (why)
            *why = "loading the member files: " + testsupport::takeJoinedMessages();
        return false;
    }
    StrTree errors = files.checkErrors();
    if (findings) {
        // Cleared even for a consistent set, so that a reused string does not keep the findings of
        // the previous load.
        findings->clear();
        if (!errors.isEmpty()) {
            std::ostringstream text;
            errors.printOn(text);
            *findings = text.str();
        }
    }
    // The model is first touched here; the two failures above leave it as it was.
    model.integrate(files, AppOptions::instance());
    if (KtDefaultMessageList.newestIsError()) {
        if (why)
            *why = "integrating: " + testsupport::takeJoinedMessages();
        return false;
    }
    KtDefaultMessageList.clear();
    return true;
}

long Picture::differingPixels(const Picture& other, int x, int y, int w, int h) const {
    long count = 0;
    for (int row = y; row < y + h; ++row)
        for (int column = x; column < x + w; ++column) {
            // Places outside either picture are skipped, not counted: with both 800 wide, x = 790
            // and w = 20 compare columns 790 to 799 only.
            if (row < 0 || column < 0 || row >= height || column >= width ||
                row >= other.height || column >= other.width)
                continue;
            // Each picture is indexed by its own width: row 2, column 5 is byte 4815 in a picture
            // 800 wide and 3855 in one 640 wide.
            const size_t here = (size_t(row) * size_t(width) + size_t(column)) * 3;
            const size_t there = (size_t(row) * size_t(other.width) + size_t(column)) * 3;
            if (rgb[here] != other.rgb[there] || rgb[here + 1] != other.rgb[there + 1] ||
                rgb[here + 2] != other.rgb[there + 2])
                ++count;
        }
    return count;
}

int Picture::colourCount(int x, int y, int w, int h) const {
    std::set<unsigned long> colours;
    for (int row = y; row < y + h && row < height; ++row)
        for (int column = x; column < x + w && column < width; ++column) {
            if (row < 0 || column < 0)
                continue;
            const size_t at = (size_t(row) * size_t(width) + size_t(column)) * 3;
            // The three bytes make one key, 255, 128, 0 becoming 0xff8000, so the set holds each
            // colour once.
            colours.insert((unsigned long)rgb[at] << 16 | (unsigned long)rgb[at + 1] << 8 |
                           rgb[at + 2]);
        }
    return int(colours.size());
}

bool screenshot(Window window, const std::string& path, std::string* why) {
    // import takes the window id in hexadecimal; with a 64-bit long that is at most 18 characters
    // and the ending null.
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", window);
    testsupport::ProgramRun run =
        testsupport::runProgram("/usr/bin/import", {"-window", id, path}, "/");
    if (run.status != 0) {
        if (why)
            *why = "import failed (" + std::to_string(run.status) + "): " + run.err;
        return false;
    }
    return true;
}

bool readPicture(const std::string& path, Picture& picture, std::string* why) {
    // A binary PPM on the standard output: "P6", width, height, 255, then the pixels.
    testsupport::ProgramRun run =
        testsupport::runProgram("/usr/bin/convert", {path, "-depth", "8", "ppm:-"}, "/");
    if (run.status != 0) {
        if (why)
            *why = "convert failed: " + run.err;
        return false;
    }
    const std::string& data = run.out;
    size_t at = 0;
    // Skips white space and # comments, then reads one run of digits and leaves `at` just behind
    // it. For "P6\n800 600\n255\n" the three calls end at offset 14, the last newline.
    auto nextNumber = [&](int* value) {
        while (at < data.size() && (isspace((unsigned char)data[at]) || data[at] == '#')) {
            if (data[at] == '#')
                while (at < data.size() && data[at] != '\n')
                    ++at;
            else
                ++at;
        }
        size_t start = at;
        while (at < data.size() && isdigit((unsigned char)data[at]))
            ++at;
        if (start == at)
            return false;
        *value = std::atoi(data.substr(start, at - start).c_str());
        return true;
    };
    int maximum = 0;
    if (data.compare(0, 2, "P6") != 0) {
        if (why)
            *why = "convert wrote no binary PPM";
        return false;
    }
    at = 2;
    // The depth of 8 asked of convert gives a maximum of 255, one byte a sample, which the three
    // bytes a pixel below rely on.
    if (!nextNumber(&picture.width) || !nextNumber(&picture.height) || !nextNumber(&maximum) ||
        maximum != 255) {
        if (why)
            *why = "unreadable PPM header";
        return false;
    }
    // Exactly one is skipped, because a first pixel byte of 10 or 32 would look like white space
    // too.
    ++at; // the one white-space character after the header
    const size_t bytes = size_t(picture.width) * size_t(picture.height) * 3;
    // By now the picture has its new size but still its old pixels, so it must not be used after
    // false.
    if (data.size() < at + bytes) {
        if (why)
            *why = "short PPM data";
        return false;
    }
    picture.rgb.assign(data.begin() + long(at), data.begin() + long(at + bytes));
    return true;
}

EditorHarness::EditorHarness(int width, int height)
    : _model(new ProbSpecModel()), _editor(new MotifTextInfoWidget()) {
    _shell = XtVaCreatePopupShell("editorShell", topLevelShellWidgetClass, kwtest::topLevel(),
                                  XmNwidth, width, XmNheight, height, nullptr);
    KwArgList args;
    args.attachForm("LRTB");
    _editor->buildTabs(_shell, "textInfoWidget", args);
    _editor->show();
    // Popping up realizes the shell with the widgets built so far, which gives them the windows
    // that clicks and screenshots need.
    XtPopup(_shell, XtGrabNone);
    kwtest::waitIdle();
}

// The order matters: buttons and dialogs are dealt with while the widgets exist, the model is
// detached before it goes, and the editor object outlives its widgets, so that what they call
// while being destroyed still finds it.
EditorHarness::~EditorHarness() {
    kwtest::releaseButton(1);
    kwtest::releaseButton(3);
    kwtest::unmanageDialogs(kwtest::topLevel());
    _editor->setModel(nullptr);
    XtDestroyWidget(_shell);
    kwtest::waitIdle();
    _editor.reset();
    _model.reset();
}

bool EditorHarness::load(const std::string& pspPath, std::string* why, std::string* findings) {
    _editor->clearSelectedBody();
    // Detached before the reset below frees it. If the load then fails, the editor stays without a
    // model while model() returns the new one, filled as far as the load got.
    _editor->setModel(nullptr);
    _model.reset(new ProbSpecModel());
    if (!loadProblem(pspPath, *_model, why, findings))
        return false;
    attach(_model.get());
    return true;
}

// model() keeps returning the harness's own model. One passed in by a test must live until another
// is attached or the harness is destroyed, which detaches it.
void EditorHarness::attach(ProbSpecModel* model) {
    _editor->setModel(model);
    _editor->markAllListsDirty();
    kwtest::waitIdle();
}

bool EditorHarness::clickTab(const char* label) {
    Widget tab = _editor->tabBox().labelWidget(label);
    if (!tab)
        return false;
    kwtest::click(tab);
    kwtest::waitIdle();
    return true;
}

bool EditorHarness::rectangleInShell(Widget widget, int* x, int* y, int* w, int* h) const {
    if (!widget || !XtIsRealized(widget) || !XtIsRealized(_shell))
        return false;
    Window child;
    if (!XTranslateCoordinates(XtDisplay(_shell), XtWindow(widget), XtWindow(_shell), 0, 0, x,
                               y, &child))
        return false;
    // Xt stores a Dimension, which is narrower than int, so the sizes cannot be fetched straight
    // into w and h.
    Dimension width = 0, height = 0;
    XtVaGetValues(widget, XmNwidth, &width, XmNheight, &height, nullptr);
    *w = width;
    *h = height;
    return true;
}

void settle() {
    kwtest::waitIdle();
    // The grid redraws from a work procedure, which runs only while the event loop waits;
    // wait for a short time-out so that it runs.
    bool fired = false;
    kwtest::after(30, [&fired] { fired = true; });
    // Each call blocks until there is something to handle, and the time-out ensures that the last
    // one returns.
    while (!fired)
        XtAppProcessEvent(kwtest::context(), XtIMAll);
    kwtest::waitIdle();
}

bool EditorHarness::takePicture(Picture& picture, std::string* why) {
    settle();
    // import is a separate client, so drawing requests still buffered here must be carried out by
    // the server before it reads the window.
    XSync(XtDisplay(_shell), False);
    testsupport::ScratchDir dir;
    const std::string path = dir.path() + "/shot.png";
    return screenshot(XtWindow(_shell), path, why) && readPicture(path, picture, why);
}

bool EditorHarness::run(const std::vector<Step>& steps, std::string* why) {
    for (const Step& step : steps) {
        if (step.op == "tab") {
            if (!clickTab(step.arg.c_str())) {
                if (why)
                    *why = "no tab " + step.arg;
                return false;
            }
        } else if (step.op == "refresh") {
            _editor->markAllListsDirty();
        } else if (step.op == "selectBody") {
            // Text that is not a number becomes 0 and selects index 0.
            _editor->setSelectedBody(std::atoi(step.arg.c_str()));
        } else if (step.op == "clearBody") {
            _editor->clearSelectedBody();
        } else if (step.op == "wait") {
            kwtest::runFor(std::strtoul(step.arg.c_str(), nullptr, 10));
        } else if (step.op == "screenshot") {
            // The idle wait after the previous step does not cover the grid's deferred redraw, so
            // the shot needs this longer one.
            settle();
            if (!screenshot(XtWindow(_shell), step.arg, why))
                return false;
        } else {
            // An unknown name stops the script, so a misspelt step cannot pass unnoticed.
            if (why)
                *why = "unknown step " + step.op;
            return false;
        }
        // Lets the step take effect before the next one acts on the editor.
        kwtest::waitIdle();
    }
    return true;
}

} // namespace editorharness
