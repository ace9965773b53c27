/*
 * Holds blocks of 4-byte pixels and moves them between memory and the frame buffer. KgLRect gets
 * its buffer from a caller's allocator or from new, and its bounds, inclusive at both ends, decide
 * through countInside how many words that is. readFromFrameBuffer fills the buffer with
 * glReadPixels; draw and drawAt pass it to KgDrawPixels, which sets up a pixel projection and
 * copies with glDrawPixels. PackedPixelStore guards the memory layout during both copies, and
 * PixelCopyEntry records a draw for the crash report.
 */
#include "gl/KgLRect.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <ostream>

#include "gl/KgGL.h"
#include "math/KtCoordSystem.h"
#include "toolkit/KtCrashHandler.h"

#ifndef GL_ABGR_EXT
#define GL_ABGR_EXT 0x8000
#endif

KtCrashInfoStack& KgCrashInfoStack() {
    static KtCrashInfoStack stack{};
    return stack;
}

namespace {

// "glDrawPixels <width> <height> <pointer>": width and height share the first word.
void printPixelCopy(const KtCrashInfoStack::Entry& entry, std::ostream& os) {
    const uint64_t sizes = uint64_t(entry.context[0]);
    os << "glDrawPixels " << int32_t(sizes >> 32) << " " << int32_t(sizes & 0xffffffffu) << " "
       << std::hex << "0x" << uintptr_t(entry.context[1]) << std::dec;
}

// Holds a pixel-copy entry on the crash-info stack for its lifetime, so that an exception
// passing through the GL call pops it too.
class PixelCopyEntry {
public:
    PixelCopyEntry(int width, int height, const void* pixels) {
        KtCrashInfoStack& stack = KgCrashInfoStack();
        if (stack.count >= KtCrashInfoStack::MaxEntries)
            KtCrashInfoStack::fatal("overflow");
        KtCrashInfoStack::Entry& entry = stack.entries[stack.count++];
        entry.printOn = printPixelCopy;
        // A 640 x 480 copy is stored as 640 * 2^32 + 480. Going through uint32_t keeps a negative
        // height from spreading its sign bits into the width half.
        entry.context[0] = intptr_t((uint64_t(uint32_t(width)) << 32) | uint32_t(height));
        entry.context[1] = intptr_t(pixels);
    }
    ~PixelCopyEntry() {
        KtCrashInfoStack& stack = KgCrashInfoStack();
        if (stack.count == 0)
            KtCrashInfoStack::fatal("underflow");
        // Lowering the count drops the newest entry, so these guards must end in reverse order of
        // construction, as scoped objects do.
        --stack.count;
    }
    PixelCopyEntry(const PixelCopyEntry&) = delete;
    PixelCopyEntry& operator=(const PixelCopyEntry&) = delete;
};

// Tightly packed rows of 4-byte words: row length and skips 0, alignment 4, for one copy; the
// caller's pixel store settings come back afterwards.
class PackedPixelStore {
public:
    PackedPixelStore() {
        // Has to come before the first change, because the pop in the destructor restores what is
        // saved here.
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        for (GLenum name : {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_PIXELS, GL_PACK_SKIP_ROWS,
                            GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SKIP_ROWS})
            glPixelStorei(name, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }
    ~PackedPixelStore() { glPopClientAttrib(); }
    PackedPixelStore(const PackedPixelStore&) = delete;
    PackedPixelStore& operator=(const PackedPixelStore&) = delete;
};

} // namespace

// The bounds come as x1, x2, y1, y2 here, while resize and readFromFrameBuffer take x1, y1, x2,
// y2. A null source leaves the new words unset.
KgLRect::KgLRect(const uint32_t* source, int x1, int x2, int y1, int y2)
    : _x1(x1), _y1(y1), _x2(x2), _y2(y2) {
    if (allocatePixels() && source)
        std::memcpy(_pixels, source, size_t(pixelCount()) * 4);
}

// _pixels is still null at this point, so copyPixelsFrom allocates with the allocator just copied.
KgLRect::KgLRect(const KgLRect& other) : _allocator(other._allocator), _releaser(other._releaser) {
    copyPixelsFrom(other);
}

KgLRect& KgLRect::operator=(const KgLRect& other) {
    if (this != &other)
        copyPixelsFrom(other);
    return *this;
}

KgLRect::~KgLRect() {
    freePixels();
}

// A buffer with the same pixel count is reused even when the shape differs, such as a 4 x 2 block
// taking a 2 x 4 one.
void KgLRect::copyPixelsFrom(const KgLRect& other) {
    // A source without pixels gives none: there is nothing to copy.
    if ((_pixels && other.pixelCount() != pixelCount()) || !other._pixels)
        freePixels();
    // Set after freePixels, which zeroes the bounds, and before allocatePixels, which sizes the
    // buffer from them.
    _x1 = other._x1;
    _y1 = other._y1;
    _x2 = other._x2;
    _y2 = other._y2;
    if (!other._pixels || (!_pixels && !allocatePixels()))
        return;
    std::memcpy(_pixels, other._pixels, size_t(pixelCount()) * 4);
}

namespace {
// Pixels inside inclusive bounds: 0 when they enclose none, the largest count when the product
// does not fit.
int64_t countInside(int x1, int y1, int x2, int y2) {
    // Inclusive bounds: 0 to 639 is 640 columns. The 64-bit arithmetic keeps the difference of two
    // far-apart ints from overflowing.
    const int64_t w = int64_t(x2) - x1 + 1;
    const int64_t h = int64_t(y2) - y1 + 1;
    if (w <= 0 || h <= 0)
        return 0;
    // Each side can reach 2^32, so the product can pass the int64_t maximum; dividing first
    // detects that without overflowing.
    if (w > std::numeric_limits<int64_t>::max() / h)
        return std::numeric_limits<int64_t>::max();
    return w * h;
}
} // namespace

int64_t KgLRect::pixelCount() const {
    return countInside(_x1, _y1, _x2, _y2);
}

void KgLRect::freePixels() {
    if (_pixels) {
        if (_releaser)
            _releaser(_pixels, _userData);
        else
            delete[] _pixels;
        _pixels = nullptr;
    }
    // Zero bounds still describe one pixel, with width() and height() of 1, so isNull() tells
    // whether pixels are held and the size does not.
    _x1 = _y1 = _x2 = _y2 = 0;
}

// Expects no buffer to be held, since _pixels is overwritten; the members here free or test it
// first.
bool KgLRect::allocatePixels() {
    const int64_t count = pixelCount();
    if (count <= 0 || uint64_t(count) > std::numeric_limits<size_t>::max() / 4)
        return false;
    if (_allocator)
        _pixels = _allocator(count, _userData);
    else
        _pixels = new (std::nothrow) uint32_t[size_t(count)];
    return _pixels != nullptr;
}

bool KgLRect::resize(int x1, int y1, int x2, int y2) {
    // The old pixels are not carried over. If the allocation fails, the new bounds stay and
    // _pixels is null.
    freePixels();
    _x1 = x1;
    _y1 = y1;
    _x2 = x2;
    _y2 = y2;
    return allocatePixels();
}

bool KgLRect::readFromFrameBuffer(int x1, int y1, int x2, int y2) {
    const int64_t newCount = countInside(x1, y1, x2, y2);
    // A buffer of matching count is kept and overwritten, which spares a reallocation when one
    // size is read repeatedly.
    if (_pixels && newCount != pixelCount())
        freePixels();
    _x1 = x1;
    _y1 = y1;
    _x2 = x2;
    _y2 = y2;
    if (!_pixels && !allocatePixels())
        return false;
    // Errors left by earlier calls are not this read's.
    while (glGetError() != GL_NO_ERROR) {
    }
    {
        PackedPixelStore store;
        glReadPixels(x1, y1, width(), height(), GL_ABGR_EXT, GL_UNSIGNED_BYTE, _pixels);
    }
    bool ok = true;
    // GL can hold several error flags, so they are fetched until none is left. A failed read keeps
    // its buffer.
    while (glGetError() != GL_NO_ERROR)
        ok = false;
    return ok;
}

void KgLRect::draw() {
    if (_pixels)
        KgDrawPixels(_pixels, _x1, _y1, width(), height(), KgNoDepth, 1.0f);
}

void KgLRect::drawAt(int x, int y) {
    if (_pixels)
        KgDrawPixels(_pixels, x, y, width(), height(), KgNoDepth, 1.0f);
}

void KgLRect::replaceValue(const KgLRect& other, uint32_t key) {
    if (!_pixels || !other._pixels)
        return;
    // Rows and columns count from each rectangle's own first pixel; the window bounds x1 and y1
    // play no part.
    const int rows = std::min(height(), other.height());
    const int columns = std::min(width(), other.width());
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            if (pixel(column, row) == key)
                setPixel(column, row, other.pixel(column, row));
}

void KgDrawPixels(const uint32_t* pixels, int x, int y, int width, int height, float depth,
                  float alphaScale) {
    KgMatrixMode(KgProjectionMatrix);
    float rasterZ = -0.9999f;
    if (depth != KgNoDepth) {
        KtCoordSystem projection;
        KgGetProjectionMatrix(projection.m);
        KtPoint z;
        KtTransformPoint(z, KtPoint(0, 0, -depth), projection);
        // The raster z is the negated normalised depth: 0.5 becomes -0.5, below -1 becomes 1, and
        // 1 or beyond becomes -0.9999, the value also used without a depth.
        if (z.z < -1)
            rasterZ = 1.0f;
        else if (z.z >= 1)
            rasterZ = -0.9999f;
        else
            rasterZ = -z.z;
    }
    const uint16_t projectionDepth = KgPushMatrix();
    KgMatrixMode(KgModelviewMatrix);
    const uint16_t modelviewDepth = KgPushMatrix();
    KgLoadIdentity();
    int x1, x2, y1, y2;
    KgGetViewport(x1, x2, y1, y2);
    KgSetPixelProjection(0, float(x2 - x1 + 1), 0, float(y2 - y1 + 1));

    // The raster position starts inside the viewport and moves by the bitmap step, so blocks
    // that begin left of or below the window are clipped instead of dropped.
    glRasterPos3f(0, 0, rasterZ);
    // An empty bitmap draws nothing but moves the raster position by (x, y).
    glBitmap(0, 0, 0, 0, float(x), float(y), nullptr);
    {
        PackedPixelStore store;
        glPixelTransferf(GL_ALPHA_SCALE, alphaScale);
        PixelCopyEntry entry(width, height, pixels);
        glDrawPixels(width, height, GL_ABGR_EXT, GL_UNSIGNED_BYTE, pixels);
    }
    // The alpha scale is not among the client attributes that PackedPixelStore saves, so it is put
    // back by hand.
    glPixelTransferf(GL_ALPHA_SCALE, 1.0f);
    // The matrices are popped in reverse order, each under its own matrix mode; modelview is still
    // current here.
    KgPopMatrix(modelviewDepth);
    KgMatrixMode(KgProjectionMatrix);
    KgPopMatrix(projectionDepth);
    KgMatrixMode(KgModelviewMatrix);
}
