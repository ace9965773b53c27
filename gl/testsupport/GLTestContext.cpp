#include "gl/testsupport/GLTestContext.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "gl/KgGL.h"
#include "toolkit/testsupport/XvfbServer.h"

#if defined(__SANITIZE_ADDRESS__)
// The leak checker scans each thread's dynamically loaded TLS blocks at exit, and it learns
// where one lies by intercepting __tls_get_addr. For a block that starts 16 bytes into a page
// it takes the 16 bytes in front of it for the header glibc puts before an mmapped block and
// reads the block's start and size from there. The GL driver's LLVM asks for a small TLS
// block that glibc takes from malloc, so those bytes are the sanitizer's own chunk header;
// when the heap layout puts the block at such an address (it moves with the working directory
// and the arguments: under ctest it does), the leak check walks a made-up range and dies in
// its tracer with a segmentation fault. Without the interception the blocks are still reached
// as heap memory through the thread's TLS vector, and the leak check stays on.
extern "C" const char* __lsan_default_options() {
    return "intercept_tls_get_addr=0";
}
#endif

// A program that draws through a GL widget without calling this support still needs the
// options above: it names this symbol to the linker (the sanitizer runtime's own weak
// __lsan_default_options would satisfy a request for that name).
extern "C" void vandraGLTestLeakOptions() {}

namespace gltest {

GLTestContext::GLTestContext(int width, int height) : _width(width), _height(height) {
    _display = XOpenDisplay(nullptr);
    if (!_display) {
        _failure = "cannot open the X display";
        return;
    }
    int attributes[] = {GLX_RGBA,
                        GLX_DOUBLEBUFFER,
                        GLX_RED_SIZE,
                        8,
                        GLX_GREEN_SIZE,
                        8,
                        GLX_BLUE_SIZE,
                        8,
                        GLX_ALPHA_SIZE,
                        8,
                        GLX_DEPTH_SIZE,
                        16,
                        GLX_STENCIL_SIZE,
                        8,
                        None};
    XVisualInfo* visual = glXChooseVisual(_display, DefaultScreen(_display), attributes);
    if (!visual) {
        _failure = "no RGBA double-buffered visual with depth and stencil";
        return;
    }
    const Window root = RootWindow(_display, visual->screen);
    _colormap = XCreateColormap(_display, root, visual->visual, AllocNone);
    XSetWindowAttributes wa = {};
    wa.colormap = _colormap;
    wa.border_pixel = 0;
    _window =
        XCreateWindow(_display, root, 0, 0, unsigned(width), unsigned(height), 0, visual->depth,
                      InputOutput, visual->visual, CWColormap | CWBorderPixel, &wa);
    XMapWindow(_display, _window);
    XSync(_display, False);
    KgKeepFreedHeapForDrawing();
    _context = glXCreateContext(_display, visual, nullptr, True);
    XFree(visual);
    if (!_context) {
        _failure = "glXCreateContext failed";
        return;
    }
    makeCurrent();
    glViewport(0, 0, width, height);
    glReadBuffer(GL_BACK);
    glDrawBuffer(GL_BACK);
}

GLTestContext::~GLTestContext() {
    if (!_display)
        return;
    if (_context) {
        glXMakeCurrent(_display, None, nullptr);
        glXDestroyContext(_display, _context);
    }
    if (_window)
        XDestroyWindow(_display, _window);
    if (_colormap)
        XFreeColormap(_display, _colormap);
    XCloseDisplay(_display);
}

void GLTestContext::makeCurrent() {
    if (_context)
        glXMakeCurrent(_display, _window, _context);
}

GLTestContext* sharedGLContext(std::string* why) {
    // Kept to the end of the process: closing the display would unload the GL driver before the
    // leak check runs, and its allocations could then no longer be told apart by library.
    static GLTestContext* context = nullptr;
    static std::string failure;
    if (!context && failure.empty()) {
        if (!testsupport::sharedXvfbServer(&failure)) {
            failure = "no X server: " + failure;
        } else {
            context = new GLTestContext();
            if (!context->ok()) {
                failure = context->failure();
                delete context;
                context = nullptr;
            }
        }
    }
    if (why)
        *why = failure;
    if (context)
        context->makeCurrent();
    return context;
}

std::vector<uint8_t> readPixels(int x, int y, int width, int height) {
    std::vector<uint8_t> bytes(size_t(width) * size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    return bytes;
}

uint32_t readPixel(int x, int y) {
    const std::vector<uint8_t> b = readPixels(x, y, 1, 1);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void usePixelView(int size) {
    while (glGetError() != GL_NO_ERROR) {
    }
    KgViewport(0, size - 1, 0, size - 1);
    KgMatrixMode(1);
    KgLoadIdentity();
    KgOrtho(0, size, 0, size, -100, 100);
    KgMatrixMode(0);
    KgLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glShadeModel(GL_SMOOTH);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glLineWidth(1);
}

std::vector<float> litFeedback(const std::function<void()>& draw) {
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    std::vector<GLfloat> buffer(1 << 16);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint used = glRenderMode(GL_RENDER);
    glDisable(GL_LIGHT0);
    glDisable(GL_LIGHTING);
    buffer.resize(size_t(std::max(used, 0)));
    return buffer;
}

void pinRasteriserThreads(const char* threads) {
    setenv("LP_NUM_THREADS", threads, 0);
    std::printf("nproc %u, LP_NUM_THREADS %s\n", std::thread::hardware_concurrency(),
                std::getenv("LP_NUM_THREADS"));
}

} // namespace gltest
