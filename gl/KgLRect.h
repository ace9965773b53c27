// Pixel rectangles: blocks of 32-bit ABGR pixels with their window bounds, read from the frame
// buffer and drawn back; and KgDrawPixels, which draws such a block at any window position with
// an optional depth and an alpha scale. The crash-info stack records each pixel copy in progress.
#pragma once

#include <cstdint>

struct KtCrashInfoStack;

// The process-wide crash-info stack shared by the pixel copies and the background images.
KtCrashInfoStack& KgCrashInfoStack();

class Kg_Rect {
public:
    virtual ~Kg_Rect() = default;
    virtual bool isNull() const = 0;
    virtual void freePixels() = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual bool readFromFrameBuffer(int x1, int y1, int x2, int y2) = 0;
    virtual void draw() = 0;
    virtual void drawAt(int x, int y) = 0;
};

class KgLRect : public Kg_Rect {
public:
    typedef uint32_t* (*Allocator)(int64_t count, void* userData);
    typedef void (*Releaser)(uint32_t* pixels, void* userData);

    KgLRect() = default;
    // Bounds from the arguments and a copy of width x height words of the source.
    KgLRect(const uint32_t* source, int x1, int x2, int y1, int y2);
    // Takes the other's allocator and releaser (user data starts null) and copies its pixels.
    KgLRect(const KgLRect& other);
    KgLRect& operator=(const KgLRect& other);
    ~KgLRect() override;

    void setAllocator(Allocator allocator, Releaser releaser, void* userData) {
        _allocator = allocator;
        _releaser = releaser;
        _userData = userData;
    }
    void* userData() const { return _userData; }

    bool isNull() const override { return _pixels == nullptr; }
    void freePixels() override;
    int width() const override { return _x2 - _x1 + 1; }
    int height() const override { return _y2 - _y1 + 1; }
    // Fails when the memory cannot be obtained or GL reports an error of its own.
    bool readFromFrameBuffer(int x1, int y1, int x2, int y2) override;
    void draw() override;
    void drawAt(int x, int y) override;

    // Width x height words for the present bounds; false when none could be obtained (also for
    // bounds without pixels or too many of them).
    bool allocatePixels();
    bool resize(int x1, int y1, int x2, int y2);

    int x1() const { return _x1; }
    int y1() const { return _y1; }
    int x2() const { return _x2; }
    int y2() const { return _y2; }
    uint32_t* pixels() const { return _pixels; }
    // The pixel count of the bounds, 0 when they enclose none.
    int64_t pixelCount() const;

    void setPixel(int column, int row, uint32_t value) { _pixels[column + row * width()] = value; }
    uint32_t pixel(int column, int row) const { return _pixels[column + row * width()]; }
    // Every pixel equal to key inside both rectangles takes the other's pixel at that place.
    void replaceValue(const KgLRect& other, uint32_t key);

private:
    void copyPixelsFrom(const KgLRect& other);

    uint32_t* _pixels = nullptr;
    Allocator _allocator = nullptr;
    Releaser _releaser = nullptr;
    int _x1 = 0, _y1 = 0, _x2 = 0, _y2 = 0;
    void* _userData = nullptr;
};

// The float maximum: a background image or pixel block drawn without depth.
constexpr float KgNoDepth = 3.4028235e38f;

// Draws width x height ABGR pixels with their lower-left corner at window pixel (x, y), which may
// lie outside the viewport. With a depth the block is depth-tested as if it lay that far in front
// of the camera of the current projection. Matrix modes, stacks, the alpha scale and the pixel
// store settings it touches are as before afterwards.
void KgDrawPixels(const uint32_t* pixels, int x, int y, int width, int height, float depth,
                  float alphaScale);
