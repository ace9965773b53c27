// The extent of an orthographic view in window pixels, fitting a box to an aspect ratio, and
// the rubber-band selection rectangle drawn over a view.
#pragma once

#include "gl/KgDrawable.h"

class KgDrawingArea;
class KgGLConfig;

void KgViewExtent(const KgDrawingArea& area, const KgGLConfig& configuration, float& left,
                  float& right, float& bottom, float& top);
void KgViewExtentFromBox(float x1, float x2, float y1, float y2, float& left, float& right,
                         float& bottom, float& top, float regionWidth, float regionHeight,
                         float aspect, float shiftX, float shiftY);
// The largest width and height of the aspect ratio (width / height) inside the inclusive box.
void KgFitAspect(float& width, float& height, float x1, float x2, float y1, float y2, float aspect);
void KgFitConfigAspect(float& width, float& height, const KgGLConfig& configuration, float x1,
                       float x2, float y1, float y2);

// Two opposite corners in window pixels, outlined in cyan unless hidden.
class KgRectSelectDrawable : public KgDrawable {
public:
    void draw(bool more) override;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
