// Drawables: the root of everything that draws itself into a GL view, and the overlay machinery
// that draws a list of drawables over a drawing area in pixel coordinates.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "toolkit/KtList.h"
#include "toolkit/KtStr.h"

class KgDrawingArea;

class KgDrawable {
public:
    KgDrawable() = default;
    virtual ~KgDrawable() = default;
    // The flag's meaning belongs to the caller; overlays get true while more drawables follow.
    virtual void draw(bool more) = 0;

    // "drawable name = [<name or NULL>]", no line end.
    std::ostream& printOn(std::ostream& os) const;

    static constexpr uint64_t RecordTag = 0x98123;
    const uint64_t tag = RecordTag;
    bool hidden = false; // left out of overlay drawing
    KtStr name;
};

// Prepares and restores GL for drawing in the pixel coordinates of a drawing area.
class KgAbstractOverlayDrawer {
public:
    virtual void drawOverlay() = 0;
    // Depth test off, pixel projection of the area, identity modelview; both stacks pushed.
    void beginOverlay(const KgDrawingArea& area);
    // Pops both stacks and switches the depth test on, whatever it was before.
    void endOverlay();

protected:
    uint16_t _projectionDepth = 0;
    uint16_t _modelviewDepth = 0;
};

// Draws the drawables of the list (not owned) whose hidden flag is clear, in list order, over the
// area; with none, GL is not touched.
void KgDrawOverlays(const KgDrawingArea& area, const KtList<KgDrawable*>& drawables);
