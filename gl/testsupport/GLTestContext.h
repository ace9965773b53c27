// A GLX context for GL tests: RGBA, double buffered, with depth and an 8-bit stencil, on a small
// window of the program's private X server, and reading pixels back from it.
#pragma once

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gltest {

class GLTestContext {
public:
    // Opens the display named by DISPLAY and makes the new context current on a mapped window.
    explicit GLTestContext(int width = 64, int height = 64);
    ~GLTestContext();
    GLTestContext(const GLTestContext&) = delete;
    GLTestContext& operator=(const GLTestContext&) = delete;

    bool ok() const { return _context != nullptr; }
    // Why the context could not be made; empty when it was.
    const std::string& failure() const { return _failure; }
    void makeCurrent();
    Display* display() const { return _display; }
    Window window() const { return _window; }
    int width() const { return _width; }
    int height() const { return _height; }

private:
    Display* _display = nullptr;
    Window _window = 0;
    Colormap _colormap = 0;
    GLXContext _context = nullptr;
    int _width, _height;
    std::string _failure;
};

// One context for the whole test program, made on first use on the private X server (which is
// started then) and kept current; null with the reason in `why` when it cannot be made.
GLTestContext* sharedGLContext(std::string* why = nullptr);

// RGBA bytes of a rectangle of the back buffer, bottom row first.
std::vector<uint8_t> readPixels(int x, int y, int width, int height);
// The RGBA bytes of one pixel packed 0xAABBGGRR.
uint32_t readPixel(int x, int y);
// A size × size pixel view for drawing tests: pending GL errors drained, viewport and
// orthographic projection one unit a pixel (depth -100 to 100), identity modelview, and no
// depth test, blending, lighting or culling, polygons filled, smooth shading, lines 1 wide.
void usePixelView(int size);
// What `draw` produces in feedback mode (GL_3D_COLOR: window position and RGBA of every vertex,
// with the tokens) lit by light 0; lighting is off again afterwards.
std::vector<float> litFeedback(const std::function<void()>& draw);

// For benchmarks, before the first context is made: pins the software rasteriser's thread count
// (LP_NUM_THREADS) to `threads` unless the environment sets it already, so that runs compare,
// and prints the machine's core count and the count in use.
void pinRasteriserThreads(const char* threads);

} // namespace gltest

// Skips the test only when no X server can be started; a server without a usable GL context is a
// failure. Afterwards the shared context is current.
#define VANDRA_REQUIRE_GL_CONTEXT()                                                                \
    do {                                                                                           \
        VANDRA_REQUIRE_X_SERVER();                                                                 \
        std::string vandraGLWhy;                                                                   \
        if (!gltest::sharedGLContext(&vandraGLWhy))                                                \
            FAIL() << "no GL context: " << vandraGLWhy;                                            \
    } while (0)
