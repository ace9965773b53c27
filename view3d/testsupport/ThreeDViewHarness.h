// Test support of the 3D view: generated problems loaded from their ".psp" into a model as
// the program opens them, and the "3D View" window built, shown and ready to draw.
#pragma once

// GoogleTest before the X headers, whose macros (None, Bool) would break it.
#include "widgets/testsupport/KwTestApp.h"

#include <memory>
#include <string>
#include <vector>

#include "editor/ProbSpecModel.h"
#include "editor/testsupport/FixtureProblems.h"
#include "toolkit/testsupport/ScratchDir.h"
#include "view3d/MotifThreeDView.h"

namespace view3dtest {

// Reads the ".psp", loads its member files and integrates them into the model; false (the
// messages left on the default list) after an error.
bool loadProblem(const std::string& pspPath, ProbSpecModel& model);

// A generated problem of the size, written into its own scratch directory and loaded.
struct LoadedProblem {
    testsupport::ScratchDir dir;
    std::string psp;
    ProbSpecModel model;
    bool ok = false;
};
std::unique_ptr<LoadedProblem> loadFixture(editortest::FixtureSize size);

// The model's markers in list order.
std::vector<TempMarker*> markersOf(const ProbSpecModel& model);

// Puts "Vandra.<name>: <value>" into the display's resource database, so that the next
// widget that reads it finds it.
void setResource(const char* name, const char* value);

// Builds the window on the harness's top level, shows it and waits until its GL context is
// ready; false when it did not get ready in time.
bool buildAndShow(MotifThreeDView& view);
// Detaches the view's model, destroys the view and then its shell, and lets the server catch
// up; nothing when there is no view.
void destroyWindow(std::unique_ptr<MotifThreeDView>& view);

// The GL window position (y upwards) of a scene point, rounded to a pixel.
void projectToWindow(MotifThreeDView& view, const KtPoint& p, int& x, int& y);
// Where a user aims to place a point on a body: the body framed in the window, a point of its
// surface in sight (the vertex of its mesh farthest towards the viewer) and the window pixel
// where it shows (X coordinates, y downwards).
struct SurfaceAim {
    int x = 0, y = 0;
    KtPoint centre;   // the body's origin in the scene
    KtPoint surface;  // on the body's surface, seen at (x, y)
    float radius = 0; // of the farthest vertex from the origin
};
// False when the body has no geometry or cannot be placed in the scene.
bool aimAtBodySurface(MotifThreeDView& view, KagBody* body, SurfaceAim& aim);
// The user's gesture that places a point at the aim in the scene's placement mode, with real
// pointer input: on the surface a Control+click there; by line and point a Control+click,
// the view turned about the aimed point, and a Control+click where the point then shows.
// The view stays turned.
void placeByGesture(MotifThreeDView& view, const SurfaceAim& aim, int placementMode);

// The scene drawn afresh and read back: packed 0x00BBGGRR, column x and row y from the
// bottom; false when it could not be read.
class ScenePicture {
public:
    explicit ScenePicture(MotifThreeDView& view);
    bool ok() const { return _ok; }
    int width() const { return _width; }
    int height() const { return _height; }
    uint32_t at(int x, int y) const;
    // Whether some pixel within the distance of (x, y) has the colour (within the channel
    // tolerance).
    bool near(int x, int y, int distance, uint32_t colour, int tolerance = 8) const;
    int count(uint32_t colour, int tolerance = 8) const;

private:
    std::vector<uint32_t> _pixels;
    int _width = 0, _height = 0;
    bool _ok = false;
};
bool closeColour(uint32_t a, uint32_t b, int tolerance);

} // namespace view3dtest
