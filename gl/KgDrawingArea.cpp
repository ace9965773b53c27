/*
 * Switches OpenGL between drawing areas through nested scopes, and paints a frame's clear colour
 * and background images. beginGL and endGL share the current area, the nesting count and the stack
 * of previous areas, so their calls must pair up, innermost first. With the keep-current mode off,
 * the outermost scope saves the GLX context it finds and hands it back at its end. Clearing sends
 * the image list, sorted by depth, through drawImage in layers, while an entry on the crash-info
 * stack points back to the area.
 */
#include "gl/KgDrawingArea.h"

#include <GL/gl.h>
#include <GL/glx.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

#include "gl/KgGL.h"
#include "gl/KgLRect.h"
#include "toolkit/KtCrashHandler.h"

namespace {
KgDrawingArea* currentArea = nullptr;
int nestingLevel = 0;
bool keepCurrent = true;
// The area current at each open beginGL, innermost last; an area that goes is replaced by null.
std::vector<KgDrawingArea*> previousAreas;

Display* glDisplay = nullptr;
GLXDrawable savedDrawable = 0;
GLXContext savedContext = nullptr;
bool haveSavedContext = false;

void printAreaImages(const KtCrashInfoStack::Entry& entry, std::ostream& os) {
    reinterpret_cast<const KgDrawingArea*>(entry.context[0])->printBackgroundImagesOn(os);
}

// Lists the area's images on the crash-info stack while one of them is drawn.
class ImageDrawEntry {
public:
    explicit ImageDrawEntry(const KgDrawingArea* area) {
        KtCrashInfoStack& stack = KgCrashInfoStack();
        if (stack.count >= KtCrashInfoStack::MaxEntries)
            KtCrashInfoStack::fatal("overflow");
        KtCrashInfoStack::Entry& entry = stack.entries[stack.count++];
        entry.printOn = printAreaImages;
        entry.context[0] = reinterpret_cast<intptr_t>(area);
        entry.context[1] = 0;
    }
    ~ImageDrawEntry() {
        KtCrashInfoStack& stack = KgCrashInfoStack();
        if (stack.count == 0)
            KtCrashInfoStack::fatal("underflow");
        --stack.count;
    }
    ImageDrawEntry(const ImageDrawEntry&) = delete;
    ImageDrawEntry& operator=(const ImageDrawEntry&) = delete;
};
} // namespace

KgDrawingArea::~KgDrawingArea() {
    if (currentArea == this)
        currentArea = nullptr;
    // Entries are nulled and not erased, so the stack keeps one entry per open scope and the
    // remaining endGL calls still pop their own.
    std::replace(previousAreas.begin(), previousAreas.end(), static_cast<KgDrawingArea*>(this),
                 static_cast<KgDrawingArea*>(nullptr));
}

KgDrawingArea* KgDrawingArea::current() {
    return currentArea;
}

void KgDrawingArea::setKeepCurrent(bool on) {
    keepCurrent = on;
}

// In keep-current mode, A.beginGL then B.beginGL leave null, A on the stack; B.endGL pops A and
// makes it current again, and A.endGL empties the stack.
void KgDrawingArea::beginGL() {
    if (!keepCurrent) {
        // The save must come before makeCurrent, which replaces the context to be remembered.
        // Inner scopes must not save, or they would overwrite it with an area's own context.
        if (nestingLevel == 0)
            saveCurrentContext();
        makeCurrent();
        currentArea = this;
        ++nestingLevel;
        return;
    }
    // Pushed even when no switch follows, because endGL pops one entry for its scope either way.
    previousAreas.push_back(currentArea);
    if (currentArea != this) {
        makeCurrent();
        currentArea = this;
    }
    ++nestingLevel;
}

void KgDrawingArea::endGL() {
    if (nestingLevel <= 0)
        return; // an endGL without its beginGL
    const int level = --nestingLevel;
    if (!keepCurrent) {
        if (level == 0 && hasSavedContext()) {
            // Runs while the old context is still current; after the restore its GL calls would
            // reach another one.
            beforeContextSwitch();
            restoreSavedContext();
            currentArea = nullptr;
        }
        return;
    }
    KgDrawingArea* previous = previousAreas.empty() ? nullptr : previousAreas.back();
    if (!previousAreas.empty())
        previousAreas.pop_back();
    // An inner scope has ended. If the same area was current before it, no switch is needed; a
    // null previous, as left by a destroyed area, means that no area is recorded.
    if (level > 0) {
        if (previous != currentArea) {
            beforeContextSwitch();
            if (previous)
                previous->makeCurrent();
            currentArea = previous;
        }
    } else {
        // The context stays current in GLX; the next beginGL of this area makes it current again.
        previousAreas.clear();
        currentArea = nullptr;
    }
}

void KgDrawingArea::forgetAsCurrent() {
    if (currentArea == this)
        currentArea = nullptr;
}

void KgDrawingArea::makeCurrentNow() {
    makeCurrent();
    currentArea = this;
}

// The half-pixel margins give a width of 100 the range -0.5 to 99.5, so x = 0 is the middle of the
// first pixel. The line width is read first, so it is recorded with a callback too.
void KgDrawingArea::setupProjection() {
    lineWidth = KgGetLineWidth();
    if (projectionCallback) {
        projectionCallback(this, projectionUserData);
        return;
    }
    KgSetPixelProjection(-0.5f, float(width - 1) + 0.5f, -0.5f, float(height - 1) + 0.5f);
}

void KgDrawingArea::clear() {
    // The lowest byte is red: 0x0000ff clears to (1, 0, 0), with alpha 0.
    if (rgbaMode)
        glClearColor(float(clearColor & 0xff) / 255.0f, float((clearColor >> 8) & 0xff) / 255.0f,
                     float((clearColor >> 16) & 0xff) / 255.0f, 0.0f);
    else
        glClearIndex(float(clearColor));
    glClear(GL_COLOR_BUFFER_BIT | (depth ? GL_DEPTH_BUFFER_BIT : 0));
    // A new frame: its first flush comes after a full part of its geometry.
    KgRestartDrawnIndexCount();
    drawBackgroundImages(false);
    if (frontImagesInClear)
        drawBackgroundImages(true);
}

void KgDrawingArea::drawBackgroundImages(bool front) {
    if (imagesOff)
        return;
    const int n = backgroundImages.count();
    if (n == 0)
        return;
    // Farthest first; images of equal depth keep their list order.
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[size_t(i)] = i;
    // An image without a depth holds the largest float, so it sorts ahead of those that have one.
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        return backgroundImages[a].depth > backgroundImages[b].depth;
    });
    auto drawWhere = [&](auto wanted) {
        for (int i : order)
            if (wanted(backgroundImages[i]))
                drawImage(backgroundImages[i]);
    };
    const auto noDepth = [](const BackgroundImage& image) { return image.depth == KgNoDepth; };
    if (front) {
        drawWhere([&](const BackgroundImage& im) { return !im.drawOpaque && !noDepth(im); });
        return;
    }
    // The opaque images go first and without depth writes, so the backdrop cannot hide geometry
    // drawn later.
    KgDepthMask(false);
    drawWhere([](const BackgroundImage& im) { return im.drawOpaque; });
    KgDepthMask(true);
    // Translucent images without a depth blend over the backdrop by their source alpha.
    KgBlendFunc(6, 7);
    KgDepthMask(false);
    drawWhere([&](const BackgroundImage& im) { return !im.drawOpaque && noDepth(im); });
    KgDepthMask(true);
    // Blending goes off again, and opaque images that have a depth are drawn a second time, now
    // with depth writes on.
    KgBlendFunc(1, 0);
    drawWhere([&](const BackgroundImage& im) { return im.drawOpaque && !noDepth(im); });
}

// The image is centred before its offset is added: 40 pixels at scale 1 in an area 100 wide start
// at x = 30. floor also rounds negative positions down, so an image 205 wide starts at -53 (from
// -52.5), where a plain cast would give -52.
void KgDrawingArea::drawImage(const BackgroundImage& image) const {
    if (!image.pixels)
        return;
    ImageDrawEntry entry(this);
    const float zx = image.zoom * image.xScale;
    const float zy = image.zoom * image.yScale;
    KgPixelZoom(zx, zy);
    const float y = std::floor((float(height - 1) + 1.0f - zy * float(image.height)) * 0.5f +
                               float(image.yOffset));
    const float x = std::floor((float(width - 1) + 1.0f - zx * float(image.width)) * 0.5f +
                               float(image.xOffset));
    KgDrawPixels(image.pixels, int(x), int(y), image.width, image.height, image.depth,
                 image.opacity);
    // Pixel zoom is GL state that outlasts the call, so it is set back for other pixel drawing.
    KgPixelZoom(1, 1);
}

void KgDrawingArea::setBackgroundImage(const BackgroundImage& image) {
    const BackgroundImage copy = image; // the record may be one of the list's own
    backgroundImages.resize(0);
    backgroundImages.append(copy);
}

// Offsets, zoom, scales and opacity carry over from the first image, so new pixels keep the old
// placement; an empty list gives the defaults. Further images are dropped.
void KgDrawingArea::setBackgroundImage(const uint32_t* pixels, int imageWidth, int imageHeight,
                                       bool drawOpaque, float imageDepth) {
    BackgroundImage image = backgroundImages.count() > 0 ? backgroundImages[0] : BackgroundImage();
    image.pixels = pixels;
    image.width = imageWidth;
    image.height = imageHeight;
    image.drawOpaque = drawOpaque;
    image.depth = imageDepth;
    setBackgroundImage(image);
}

// Removes the first image with this pixel address; a later one with the same address stays. The
// pixels are not freed.
void KgDrawingArea::removeBackgroundImage(const uint32_t* pixels) {
    const int n = backgroundImages.count();
    for (int i = 0; i < n; ++i) {
        if (backgroundImages[i].pixels != pixels)
            continue;
        KtDArray<BackgroundImage> kept;
        for (int j = 0; j < n; ++j)
            if (j != i)
                kept.append(backgroundImages[j]);
        backgroundImages = kept;
        return;
    }
}

void KgDrawingArea::backgroundImageOffset(int index, int& x, int& y) const {
    x = y = 0;
    if (index < 0 || index >= backgroundImages.count())
        return;
    x = backgroundImages[index].xOffset;
    y = backgroundImages[index].yOffset;
}

std::ostream& KgDrawingArea::printBackgroundImagesOn(std::ostream& os) const {
    os << "\n";
    for (int i = 0; i < backgroundImages.count(); ++i) {
        const BackgroundImage& im = backgroundImages[i];
        os << "bkg image index: " << i << "\n";
        os << "  pixels: " << std::hex << "0x" << reinterpret_cast<uintptr_t>(im.pixels) << std::dec
           << "\n";
        os << "  width: " << im.width << "\n";
        os << "  height: " << im.height << "\n";
        os << "  draw opaque: " << (im.drawOpaque ? 1 : 0) << "\n";
        os << "  x offset: " << im.xOffset << "\n";
        os << "  y offset: " << im.yOffset << "\n";
        os << "  zoom: " << im.zoom << "\n";
        os << "  x scale: " << im.xScale << "\n";
        os << "  y scale: " << im.yScale << "\n";
        os << "  depth: " << im.depth << "\n";
        os << "  opacity: " << im.opacity << "\n";
    }
    return os;
}

Display* KgGLDisplay() {
    return glDisplay;
}

void KgSetGLDisplay(Display* display) {
    glDisplay = display;
}

bool KgxDrawingArea::hasSavedContext() const {
    return haveSavedContext;
}

void KgxDrawingArea::saveCurrentContext() {
    savedDrawable = glXGetCurrentDrawable();
    savedContext = glXGetCurrentContext();
    haveSavedContext = savedDrawable != 0;
}

void KgxDrawingArea::makeCurrent() {
    const GLXDrawable target = drawable();
    const GLXContext glxContext = context().context;
    // Before GL initialisation, after destruction or without a context there is nothing to
    // make current.
    if (!glDisplay || !target || !glxContext)
        return;
    glXMakeCurrent(glDisplay, target, glxContext);
}

// The record is cleared even when no switch was possible, so one save is restored at most once.
void KgxDrawingArea::restoreSavedContext() {
    if (glDisplay && savedDrawable && savedContext)
        glXMakeCurrent(glDisplay, savedDrawable, savedContext);
    savedDrawable = 0;
    savedContext = nullptr;
    haveSavedContext = false;
}
