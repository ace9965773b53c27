// The OpenGL drawing surface of a view: its size, colour mode, clear colour, depth, projection
// and background images, and the nested beginGL/endGL scope that keeps one process-wide current
// area. KgxDrawingArea supplies the GLX side of making contexts current.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"

// The X and GLX types as Xlib and GLX declare them, so that this header does not bring in the X
// headers' macros.
typedef struct _XDisplay Display;
typedef struct __GLXcontextRec* GLXContext;
typedef unsigned long GLXDrawable;

class KgDrawingArea {
public:
    // One background image; the pixels (ABGR words, see KgDrawPixels) are not owned.
    struct BackgroundImage {
        const uint32_t* pixels = nullptr;
        int32_t width = 0, height = 0;
        bool drawOpaque = false;          // opaque images are the backdrop; others are blended
        int32_t xOffset = 0, yOffset = 0; // window pixels from the centred position
        float zoom = 1.0f;
        float xScale = 1.0f, yScale = 1.0f;
        float depth = 3.4028235e38f; // the largest float: no depth
        float opacity = 1.0f;        // alpha scale of the pixels
    };
    typedef void (*ProjectionCallback)(KgDrawingArea* area, void* userData);

    KgDrawingArea() = default;
    // Forgets the area as the current one and wherever a scope still refers to it.
    virtual ~KgDrawingArea();
    KgDrawingArea(const KgDrawingArea&) = delete;
    KgDrawingArea& operator=(const KgDrawingArea&) = delete;

    virtual bool isGLInitialized() const { return false; }
    virtual bool hasSavedContext() const { return false; }
    virtual void saveCurrentContext() {}
    // Makes this area's GL context current.
    virtual void makeCurrent() = 0;
    // Called before endGL switches away from this area.
    virtual void beforeContextSwitch() {}
    virtual void restoreSavedContext() {}
    // The projection callback, or one unit per pixel with pixel centres on whole numbers.
    virtual void setupProjection();

    // Open and close a scope in which GL calls go to this area; scopes nest, also across areas,
    // and each endGL returns to the area that was current at its beginGL.
    void beginGL();
    void endGL();
    // makeCurrent and record the area as current, leaving the scopes as they are.
    void makeCurrentNow();

    // Clears colour (and depth) and draws the background images.
    void clear();
    // Draws the images of one layer: front = false the backdrop passes, true the translucent
    // images with a depth.
    void drawBackgroundImages(bool front);
    void setBackgroundImage(const BackgroundImage& image);
    void setBackgroundImage(const uint32_t* pixels, int width, int height, bool drawOpaque,
                            float depth);
    void removeBackgroundImage(const uint32_t* pixels);
    void backgroundImageOffset(int index, int& x, int& y) const;
    // The listing the crash-info stack shows while an image is drawn.
    std::ostream& printBackgroundImagesOn(std::ostream& os) const;

    // The area whose context the GL layer draws into; null outside every scope.
    static KgDrawingArea* current();
    // With the keep-current mode off, the outermost scope saves and restores the context that
    // was current before it. On by default.
    static void setKeepCurrent(bool on);

    // Set directly by the owning widget.
    KtStr name;
    ProjectionCallback projectionCallback = nullptr;
    void* projectionUserData = nullptr;
    int64_t lineWidth = 0; // GL's line width at the last setupProjection
    int32_t width = -1, height = -1;
    bool rgbaMode = false;
    bool depth = false; // clear and test depth
    // Depth-buffer bits of the visual, -1 until GL is initialised.
    int depthBits = -1;
    bool frontImagesInClear = true;
    uint32_t clearColor = 0; // 0x00BBGGRR in RGBA mode, a colour index otherwise
    KtDArray<BackgroundImage> backgroundImages;
    bool imagesOff = false;

protected:
    // Forgets the area as the current one, as when its context or widget goes.
    void forgetAsCurrent();

private:
    void drawImage(const BackgroundImage& image) const;
};

// The GLX context of an area and whether the area made (and so owns) it.
struct KgGLXContextHolder {
    GLXContext context = nullptr;
    bool created = false;
};

// The X display of every glXMakeCurrent, set when a GL window is initialised.
Display* KgGLDisplay();
void KgSetGLDisplay(Display* display);

class KgxDrawingArea : public KgDrawingArea {
public:
    static constexpr uint64_t RecordTag = 0x456123;
    const uint64_t tag = RecordTag;

    bool hasSavedContext() const override;
    void saveCurrentContext() override;
    // Does nothing while the area has no display, drawable or context.
    void makeCurrent() override;
    void restoreSavedContext() override;

    virtual GLXDrawable drawable() const = 0;
    virtual const KgGLXContextHolder& context() const = 0;
};
