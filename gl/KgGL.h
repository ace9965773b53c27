// The procedural layer over OpenGL that every drawing part calls instead of GL itself: index
// tables for modes and factors, a modelview stack that never overflows, the begin/end flag, the
// process-wide colour override, text hooks filled by the GL widget, viewport helpers, the look-at
// transform, the depth-step shift and the small shape helpers.
#pragma once

#include <cstdint>

#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"

// Matrix operations on the matrix of the current mode, chosen by its index.
enum KgMatrixModeIndex { KgModelviewMatrix = 0, KgProjectionMatrix = 1, KgTextureMatrix = 2 };
void KgMatrixMode(int index);
// Pushes the matrix of the current mode; modelview pushes beyond GL's stack are kept in memory.
// Returns the new depth of the current mode.
uint16_t KgPushMatrix();
// Pops what the matching push saved; the argument is the depth that push returned (unused).
void KgPopMatrix(uint16_t depth);
void KgLoadMatrix(const float m[16]);
void KgMultMatrix(const float m[16]);
void KgLoadIdentity();
void KgGetCurrentMatrix(float m[16]);
void KgGetModelviewMatrix(float m[16]);
void KgGetProjectionMatrix(float m[16]);
// GL's stack depth of one mode; any other index prints "Invalid mode." and aborts.
int KgGetStackDepth(int index);
void KgTranslate(float x, float y, float z);
void KgScale(float x, float y, float z);
void KgRotateX(float angle);
void KgRotateY(float angle);
void KgRotateZ(float angle);
void KgFrustum(float left, float right, float bottom, float top, float nearZ, float farZ);
void KgOrtho(float left, float right, float bottom, float top, float nearZ, float farZ);
// An orthographic projection over the given bounds; leaves the modelview mode selected.
void KgSetPixelProjection(float left, float right, float bottom, float top);
// Rolls about the viewing axis, then looks from eye to centre with Y up.
void KgLookAt(float eyeX, float eyeY, float eyeZ, float centreX, float centreY, float centreZ,
              float rollDegrees);
// The matrix KgLookAt makes GL build, computed without GL.
void KgLookAtTransform(KtCoordSystem& out, const KtPoint& eye, const KtPoint& centre,
                       float rollDegrees);
// Projection times modelview, so that a point times it gives clip coordinates.
void KgGetProjectionModelviewMatrix(KtCoordSystem& out);
// m := m x T, T moving z by whole steps of the current area's depth buffer (16 bits at most).
void KgDepthShiftMatrix(KtCoordSystem& m, int steps);

// Primitives.
void KgBeginPolygon();
void KgBeginLineStrip();
void KgBeginLineLoop();
void KgBeginPoints();
void KgEnd();
inline void KgEndLineStrip() {
    KgEnd();
}
inline void KgEndLineLoop() {
    KgEnd();
}
inline void KgEndPoints() {
    KgEnd();
}
int KgInsideBeginEnd();
void KgVertex3f(float x, float y, float z);
void KgVertex3fv(const float v[3]);
void KgVertex2f(float x, float y);
void KgVertex2fv(const float v[2]);
void KgVertex2iv(const int v[2]);
void KgNormal3f(float x, float y, float z);
void KgNormal3fv(const float v[3]);
void KgTexCoord2f(float s, float t);
void KgTexCoord2fv(const float v[2]);
void KgIndex(int index);
void KgInitNames();
void KgPushName(unsigned name);
void KgPopName();
void KgLoadName(unsigned name);

// State setters and queries. Depth-function and light indices 0-7, blend factors 0-11,
// polygon modes 0 point, 1 line, 2 fill.
void KgSetCulling(bool on);
void KgSetTwoSidedLighting(bool on);
void KgSetDepthTest(bool on);
void KgEnableDepthTest();
void KgDisableDepthTest();
void KgDepthFunc(int index);
void KgDepthMask(bool on);
void KgColorMask(bool red, bool green, bool blue, bool alpha);
// Blending is off for the pair (one, zero) and on for every other pair.
void KgBlendFunc(int sourceIndex, int destinationIndex);
void KgPolygonMode(int index);
int KgGetPolygonMode();
void KgSetFlatShading(bool on);
void KgLineWidth(int width);
int KgGetLineWidth();
void KgLineStipple(int factor, uint16_t pattern);
void KgEnableLineStipple();
void KgDisableLineStipple();
void KgEnablePolygonOffsetFill();
void KgDisablePolygonOffsetFill();
void KgEnablePolygonOffsetLine();
void KgDisablePolygonOffsetLine();
void KgPolygonOffset(float factor, float units);
void KgEnableLight(int index);
void KgDisableLight(int index);
bool KgIsLightEnabled(int index);
void KgClearDepth();
void KgClearColorBuffer();
// Packed 0xAABBGGRR.
void KgClearColor(uint32_t packed);
void KgClearIndex(unsigned index);
void KgPixelZoom(float x, float y);
int KgStencilBits();
// Whether GL has an error pending (the code is consumed).
bool KgGLErrorPending();
// Prints every pending GL error as "label: (code) text"; true when there was one.
bool KgReportGLErrors(const char* label);

// Viewport and pixels, by inclusive bounds.
void KgGetViewport(int& x1, int& x2, int& y1, int& y2);
void KgViewport(int x1, int x2, int y1, int y2);
void KgViewportSize(int64_t& width, int64_t& height);
void KgReadDepthPixels(float* out, int x1, int x2, int y1, int y2);

// Colour. Colours are packed 0xAABBGGRR; the override replaces the masked bits of every colour
// set through the layer by those of its value.
void KgSetColorOverride(uint32_t mask, uint32_t value);
void KgGetColorOverride(uint32_t& mask, uint32_t& value);
uint32_t KgApplyColorOverride(uint32_t packed);
// A 0x00BBGGRR colour with alpha 0-255, the override applied; turns lighting off.
void KgColor(uint32_t packed, int alpha);
void KgColorOpaque(uint32_t packed);

// Raster position; the last one set through the layer is remembered.
void KgRasterPos3f(float x, float y, float z);
void KgRasterPos2f(float x, float y);
void KgGetRasterPos(float& x, float& y, float& z);

// Text hooks, in the order the GL widget fills them.
struct KgTextFunctions {
    void (*drawText)(const char* text);
    int (*textHeight)();
    int (*textWidth)(const char* text);
    int (*textAscent)();
    int (*textMaxAscent)();
    int (*textDescent)();
};
void KgSetTextFunctions(const KgTextFunctions& functions);
// Each forwards to its hook; before a hook is installed nothing is drawn and 0 is returned.
void KgDrawText(const char* text);
int KgTextHeight();
int KgTextWidth(const char* text);
int KgTextAscent();
int KgTextMaxAscent();
int KgTextDescent();

// The GL widget's bitmap font (0-6) and its scale.
void KgSetGLFontIndex(int index);
int KgGLFontIndex();
void KgSetGLFontScale(float scale);
float KgGLFontScale();

// Keeps freed heap memory in the process up to a bound instead of handing it back at every
// free. Mesa's software rasteriser allocates and frees its vertex buffers at each draw call;
// with the heap trimmed after each of them every frame faulted the same pages in again, which
// was about 40 % of drawing a scene of many bodies. Called before a GL context is made; the
// later calls do nothing.
void KgKeepFreedHeapForDrawing();

// Drawing a large frame in parts. Mesa's software renderer bins a frame's triangles on the
// drawing thread and rasterises them on its worker threads only when the commands are flushed,
// so a frame of many triangles waited for all of its rasterising at the buffer swap. The large
// indexed draws count their indices here, and after every KgIndicesPerFlush() of them the
// commands so far are flushed: the workers rasterise that part while the rest is being binned.
// A flush changes no pixel. The count starts again when a drawing area is cleared.
void KgCountDrawnIndices(long count);
void KgRestartDrawnIndexCount();
// The indices counted since the last flush or restart.
long KgDrawnIndicesSinceFlush();
// The indices between two flushes; 0 or less never flushes.
void KgSetIndicesPerFlush(long count);
long KgIndicesPerFlush();

// Shapes. Solid box colours are packed, for the faces +X, +Y, +Z, -X, -Y, -Z.
void KgDrawSolidBox(const KtPoint& centre, bool useColors, const uint32_t colors[6],
                    float halfSize);
void KgDrawSolidBox(const KtPoint& centre, float halfSize);
void KgDrawSolidBox(const KtPoint& centre, const uint32_t colors[6], float halfSize);
void KgDrawBox(const KtPoint& centre, float halfSize);
// The outlines of many boxes of one half size: for each centre the edges, corners and normals
// KgDrawBox draws, in its order, all in one draw call of lines from client arrays (a box costs
// no immediate-mode calls). The vertex and normal arrays are switched off again.
void KgDrawBoxes(const KtPoint* centres, int count, float halfSize);
void KgDrawCross(const KtPoint& centre, float halfLength);
struct KgSphere {
    float x, y, z;
    float radius;
};
int KgDrawSphere(const KgSphere& sphere);
void KgDrawCircle(float centreX, float centreY, float radius);
void KgDrawTriangle(const float p0[3], const float p1[3], const float p2[3]);
void KgNormalizeInPlace(KtPoint& p);
void KgNormalized(const KtPoint& p, KtPoint& out);

// An arrow from origin along direction, with a prism or line shaft, an optional head over the
// last fifth and an optional label.
struct KgArrow {
    float length = 0; // filled by callers, not read by drawing
    KtPoint origin;
    float labelX = 0, labelY = 0, labelZ = 0;
    float shaftRadius = 0;
    const char* label = nullptr; // not owned
    int head = 0;
    int lineWidth = 0;            // 0: a solid prism shaft
    float dx = 0, dy = 0, dz = 0; // the whole arrow vector

    void draw() const;
};

// The texture environment mode the scene keeps; KgModulateTexEnv sets GL_MODULATE.
struct KgTexEnvMode {
    int mode;
    KgTexEnvMode() : mode(0) {}
    void reset() { mode = 0; }
    void setModulate() { mode = 1; }
};
void KgModulateTexEnv(KgTexEnvMode& mode);
