/*
 * Draws the visible drawables of a list over a drawing area in pixel coordinates. KgDrawOverlays
 * filters the list, then brackets the drawing with beginOverlay and endOverlay. The two must be
 * paired, since the second hands back the matrix depths the first stored.
 */
#include "gl/KgDrawable.h"

#include <ostream>

#include "gl/KgDrawingArea.h"
#include "gl/KgGL.h"

std::ostream& KgDrawable::printOn(std::ostream& os) const {
    os << "drawable name = [";
    if (name.isNull())
        os << "NULL";
    else
        os.write(name.chars(), name.length());
    return os << "]";
}

void KgAbstractOverlayDrawer::beginOverlay(const KgDrawingArea& area) {
    KgDisableDepthTest();
    KgMatrixMode(KgProjectionMatrix);
    _projectionDepth = KgPushMatrix();
    // The half-pixel margins put whole coordinates on pixel centres: a width of 640 spans -0.5 to
    // 639.5, so x = 0 is the middle of the first column.
    KgSetPixelProjection(-0.5f, float(area.width - 1) + 0.5f, -0.5f, float(area.height - 1) + 0.5f);
    KgMatrixMode(KgModelviewMatrix);
    _modelviewDepth = KgPushMatrix();
    KgLoadIdentity();
}

void KgAbstractOverlayDrawer::endOverlay() {
    KgMatrixMode(KgProjectionMatrix);
    KgPopMatrix(_projectionDepth);
    KgMatrixMode(KgModelviewMatrix);
    KgPopMatrix(_modelviewDepth);
    KgEnableDepthTest();
}

namespace {

class OverlayDrawer : public KgAbstractOverlayDrawer {
public:
    explicit OverlayDrawer(const KtList<KgDrawable*>& drawables) : _drawables(drawables) {}
    void drawOverlay() override {
        KtDLListReadCursor cursor(_drawables);
        while (!cursor.atEnd()) {
            KgDrawable* drawable = *static_cast<KgDrawable* const*>(cursor.data());
            // Advancing before the draw lets atEnd tell whether another drawable follows.
            cursor.next();
            drawable->draw(!cursor.atEnd());
        }
    }

private:
    const KtList<KgDrawable*>& _drawables;
};

} // namespace

void KgDrawOverlays(const KgDrawingArea& area, const KtList<KgDrawable*>& drawables) {
    KtList<KgDrawable*> visible;
    KtDLListReadCursor cursor(drawables);
    // Filtering first keeps a trailing hidden drawable from making the last visible one receive
    // true.
    for (; !cursor.atEnd(); cursor.next()) {
        KgDrawable* drawable = *static_cast<KgDrawable* const*>(cursor.data());
        if (!drawable->hidden)
            visible.append(drawable);
    }
    if (visible.count() == 0)
        return;
    OverlayDrawer drawer(visible);
    drawer.beginOverlay(area);
    drawer.drawOverlay();
    drawer.endOverlay();
    visible.clear();
}
