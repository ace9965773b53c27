/*
 * Computes the left, right, bottom and top of an orthographic view in pixel units, fits boxes to
 * an aspect ratio, and draws the rubber-band rectangle. Boxes are inclusive pixel ranges, so x1 to
 * x2 is x2 - x1 + 1 wide, and KgViewExtent passes an area on as 0 to width - 1. Results go back
 * through the reference parameters.
 */
#include "gl/KgViewExtent.h"

#include "gl/KgDrawingArea.h"
#include "gl/KgGL.h"
#include "gl/KgGLConfig.h"

void KgViewExtent(const KgDrawingArea& area, const KgGLConfig& configuration, float& left,
                  float& right, float& bottom, float& top) {
    KgViewExtentFromBox(0, float(area.width - 1), 0, float(area.height - 1), left, right, bottom,
                        top, configuration.regionW, configuration.regionH,
                        configuration.aspectRatio, configuration.imageShiftX,
                        configuration.imageShiftY);
}

void KgViewExtentFromBox(float x1, float x2, float y1, float y2, float& left, float& right,
                         float& bottom, float& top, float regionWidth, float regionHeight,
                         float aspect, float shiftX, float shiftY) {
    float a = regionWidth, b = regionHeight;
    // Only a region of 0 by 0 takes the box's size and the aspect ratio; any other region is used
    // as given.
    if (a == 0 && b == 0) {
        a = x2 - x1 + 1;
        b = y2 - y1 + 1;
        // An unsized window has no extent to fit; it stays a point instead of dividing by 0.
        if (a > 0 && b > 0 && aspect > 0) {
            // The side that is too long is cut: a 200 by 100 box becomes 100 by 100 for aspect 1
            // and 200 by 50 for aspect 4.
            if (aspect > a / b)
                b = a / aspect;
            else
                a = aspect * b;
        }
    }
    // A box from 0 to 99 has its centre at 49.5, so its extent runs from -0.5 to 99.5 and whole
    // numbers fall on pixel centres.
    const float my = float((y2 + y1) * 0.5);
    bottom = my - b * 0.5f + shiftY;
    top = my + b * 0.5f + shiftY;
    const float mx = float((x2 + x1) * 0.5);
    left = mx - a * 0.5f + shiftX;
    right = mx + a * 0.5f + shiftX;
}

void KgFitAspect(float& width, float& height, float x1, float x2, float y1, float y2,
                 float aspect) {
    width = x2 - x1 + 1;
    height = y2 - y1 + 1;
    // The caller then gets the box's own size, unfitted.
    if (width <= 0 || height <= 0 || aspect <= 0)
        return;
    if (aspect > width / height)
        height = width / aspect;
    else
        width = height * aspect;
}

void KgFitConfigAspect(float& width, float& height, const KgGLConfig& configuration, float x1,
                       float x2, float y1, float y2) {
    KgFitAspect(width, height, x1, x2, y1, y2, configuration.aspectRatio);
}

void KgRectSelectDrawable::draw(bool) {
    if (hidden)
        return;
    KgLineWidth(1);
    KgColorOpaque(0xffff00);
    KgBeginLineLoop();
    KgVertex2f(x1, y1);
    KgVertex2f(x2, y1);
    KgVertex2f(x2, y2);
    KgVertex2f(x1, y2);
    KgEndLineLoop();
}
