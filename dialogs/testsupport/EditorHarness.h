// Test harness of the editor widget: a problem specification loaded as File > Open loads it
// (the ".psp" read, its member files loaded and checked, the set integrated into a model),
// the editor in a plain top-level shell on the test program's private X server, scripted
// operations (tab switches by a click on the tab, refreshes, body selection, pauses,
// screenshots) and screenshots read back as pixels.
#pragma once

#include "widgets/testsupport/KwTestApp.h"

#include <memory>
#include <string>
#include <vector>

#include "dialogs/MotifTextInfoWidget.h"
#include "editor/ProbSpecModel.h"

namespace editorharness {

// Loads the ".psp" and its member files into the model; false with the reason (the messages
// of the failed step) when the .psp cannot be read or a member file fails to load.
// The findings of the checks of the loaded set go to `findings` ("" for a consistent set);
// as after File > Open, the set is integrated whatever they are.
bool loadProblem(const std::string& pspPath, ProbSpecModel& model, std::string* why,
                 std::string* findings = nullptr);

// The pixels of a picture, three bytes a pixel, rows from the top.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;

    // The pixels of the rectangle that differ from those of the other picture at the same
    // place (both must cover it).
    long differingPixels(const Picture& other, int x, int y, int w, int h) const;
    // The number of distinct colours in the rectangle.
    int colourCount(int x, int y, int w, int h) const;
};

// Handles events until the display is idle, the grids' deferred redraws included.
void settle();
// Writes a PNG of the window with ImageMagick's import; false with the reason.
bool screenshot(Window window, const std::string& path, std::string* why);
// Reads an image file through ImageMagick's convert; false with the reason.
bool readPicture(const std::string& path, Picture& picture, std::string* why);

// One scripted operation:
//   "tab" <label>          clicks the tab's label
//   "refresh"              markAllListsDirty
//   "selectBody" <index>   as the 3D view's selection does (setSelectedBody)
//   "clearBody"            clearSelectedBody
//   "wait" <milliseconds>  runs the event loop
//   "screenshot" <path>    a PNG of the shell
struct Step {
    std::string op;
    std::string arg;
};

class EditorHarness {
public:
    // The shell (width x height) with the editor built in it and shown; no model yet.
    EditorHarness(int width = 800, int height = 600);
    ~EditorHarness();
    EditorHarness(const EditorHarness&) = delete;
    EditorHarness& operator=(const EditorHarness&) = delete;

    // Loads the problem into the harness's model, attaches it and refreshes, as the main
    // window does after a load.
    bool load(const std::string& pspPath, std::string* why, std::string* findings = nullptr);
    // Attaches a model the test built (not owned) and refreshes.
    void attach(ProbSpecModel* model);

    // Runs the steps in order; false with the reason at the first that fails.
    bool run(const std::vector<Step>& steps, std::string* why);
    // Clicks the tab's label, as a user switches tabs.
    bool clickTab(const char* label);
    // A picture of the shell, read back.
    bool takePicture(Picture& picture, std::string* why);
    // The rectangle of a widget in the shell's coordinates.
    bool rectangleInShell(Widget widget, int* x, int* y, int* w, int* h) const;

    MotifTextInfoWidget& editor() { return *_editor; }
    ProbSpecModel& model() { return *_model; }
    Widget shell() const { return _shell; }

private:
    Widget _shell = nullptr;
    std::unique_ptr<ProbSpecModel> _model;
    std::unique_ptr<MotifTextInfoWidget> _editor;
};

} // namespace editorharness
