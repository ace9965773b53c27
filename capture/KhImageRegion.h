// KhImageRegion: a rectangle in image coordinates (the nominal 512 by 440 camera frame) with
// its mapping to and from the pixels of an image, and the valid-image-point test.
#pragma once

#include <iosfwd>

#include "math/KtPoint.h"

class KtMessageList;

class KhImageRegion {
public:
    float left;
    float right;
    float top;
    float bottom;

    // The null region: all four edges 0, meaning that no region has been set.
    KhImageRegion() : left(0), right(0), top(0), bottom(0) {}
    KhImageRegion(float l, float r, float t, float b) : left(l), right(r), top(t), bottom(b) {}

    void clear() { left = right = top = bottom = 0.0f; }
    bool isNull() const { return left == 0.0f && right == 0.0f && top == 0.0f && bottom == 0.0f; }

    // Pixel coordinates of an image point in a width by height image laid over the region;
    // pixel centres lie at whole coordinates.
    KtPoint2D toPixel(float x, float y, int width, int height) const;
    // The image point of pixel coordinates in a width by height image.
    KtPoint2D fromPixel(float px, float py, int width, int height) const;

    bool operator==(const KhImageRegion& o) const;
    bool operator!=(const KhImageRegion& o) const { return !(*this == o); }
    // Lexicographic over left, right, top, bottom (the order of maps keyed by region).
    bool operator<(const KhImageRegion& o) const;

    // Reads the body of an IMAGE_REGION block of the calibration file; edges not given keep
    // their values. Errors go onto the list, stopping at the first.
    void read(std::istream& is, KtMessageList* list);

    // The region that lays a width by height pixel image over the 512 by 440 frame.
    static KhImageRegion forImageSize(int width, int height);
    // Left 0, right 512, top 0, bottom 512.
    static KhImageRegion defaultRegion() { return KhImageRegion(0, 512, 0, 512); }
};

// True when both coordinates lie within -256 to 768, bounds included.
bool KhIsValidImagePoint(float x, float y);
