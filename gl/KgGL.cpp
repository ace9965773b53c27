/*
 * Wraps fixed-function OpenGL for drawing code, turns small table indices into GL enums and adds
 * simple shapes such as boxes, spheres and arrows. One file-level state holds what the wrappers
 * must remember: the matrix mode and push counts, whether a primitive is open, the colour
 * override, the last raster position and the text functions. Mode changes or unpaired pushes made
 * past the wrappers would make the counts differ from GL's stacks. Vertices go between a KgBegin
 * call and KgEnd, and colours set by KgColor pass through the override on their way to GL. Counted
 * indices lead to a flush once a set amount is reached.
 */
#include "gl/KgGL.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gl/KgDrawingArea.h"

namespace {

// The position in each of these tables is the index that callers pass, so reordering a table
// changes what existing calls mean. Depth function 1 is GL_LESS, for example, and blend factors 6
// and 7 are source alpha and one minus source alpha.
const GLenum polygonModes[3] = {GL_POINT, GL_LINE, GL_FILL};
const GLenum matrixModes[3] = {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE};
const GLenum depthFunctions[8] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                  GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
const GLenum lights[8] = {GL_LIGHT0, GL_LIGHT1, GL_LIGHT2, GL_LIGHT3,
                          GL_LIGHT4, GL_LIGHT5, GL_LIGHT6, GL_LIGHT7};
const GLenum blendFactors[12] = {GL_ZERO,
                                 GL_ONE,
                                 GL_DST_COLOR,
                                 GL_SRC_COLOR,
                                 GL_ONE_MINUS_DST_COLOR,
                                 GL_ONE_MINUS_SRC_COLOR,
                                 GL_SRC_ALPHA,
                                 GL_ONE_MINUS_SRC_ALPHA,
                                 GL_DST_ALPHA,
                                 GL_ONE_MINUS_DST_ALPHA,
                                 GL_SRC_ALPHA_SATURATE,
                                 GL_CONSTANT_COLOR};

// GL keeps the current matrix and 31 pushed ones; deeper modelview pushes go to memory.
const unsigned glPushLimit = 31;

// One modelview matrix saved beyond GL's stack; newest first.
struct OverflowNode {
    // Sixteen floats in GL's column-major order, as glGetFloatv writes them and glLoadMatrixf
    // reads them back.
    float m[16];
    OverflowNode* next;
};

struct LayerState {
    int matrixMode = KgModelviewMatrix;
    // Pushes not yet popped, counted apart for the modelview, projection and texture stacks; the
    // overflow nodes are included in the modelview count.
    uint16_t depth[3] = {0, 0, 0};
    OverflowNode** overflowHead = nullptr; // the head cell, made on first use
    int insideBeginEnd = 0;
    uint32_t overrideMask = 0;
    uint32_t overrideValue = 0;
    float rasterX = 0, rasterY = 0, rasterZ = 0;
    KgTextFunctions text = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    int fontIndex = 0;
    float fontScale = 1.0f;
};

LayerState state;

// The lowest byte is red and the highest alpha: 0x800000ff is half-transparent red.
void setColorBytes(uint32_t w) {
    glColor4ub(GLubyte(w & 0xff), GLubyte((w >> 8) & 0xff), GLubyte((w >> 16) & 0xff),
               GLubyte((w >> 24) & 0xff));
}

// The normal is set once before the corners, so it holds for the whole face.
void polygon(const KtPoint& normal, const KtPoint* corners, int count) {
    KgBeginPolygon();
    KgNormal3f(normal.x, normal.y, normal.z);
    for (int i = 0; i < count; ++i)
        KgVertex3f(corners[i].x, corners[i].y, corners[i].z);
    KgEnd();
}


} // namespace

// The index is recorded along with the GL call because push and pop use it to pick the counter and
// to decide whether overflow applies.
void KgMatrixMode(int index) {
    glMatrixMode(matrixModes[index]);
    state.matrixMode = index;
}

// Modelview pushes 1 to 31 go to GL's own stack. The 32nd copies the current matrix into a new
// node and leaves it current, which is also what glPushMatrix does. The other two modes go to GL
// at whatever depth. The returned depth counts this push.
uint16_t KgPushMatrix() {
    const int mode = state.matrixMode;
    const uint16_t depth = ++state.depth[mode];
    if (mode != KgModelviewMatrix || depth <= glPushLimit) {
        glPushMatrix();
    } else {
        if (!state.overflowHead)
            state.overflowHead = new OverflowNode*(nullptr);
        OverflowNode* node = new OverflowNode;
        glGetFloatv(GL_MODELVIEW_MATRIX, node->m);
        node->next = *state.overflowHead;
        *state.overflowHead = node;
    }
    return depth;
}

// The argument is not used; the current mode and its count decide what is popped.
void KgPopMatrix(uint16_t) {
    const int mode = state.matrixMode;
    // The count is tested before it is lowered, so that a pop mirrors its push: at depth 32 the
    // newest node is loaded and freed, at depth 31 glPopMatrix takes over.
    if (mode != KgModelviewMatrix || state.depth[KgModelviewMatrix] <= glPushLimit) {
        glPopMatrix();
    } else if (state.overflowHead && *state.overflowHead) {
        OverflowNode* node = *state.overflowHead;
        glLoadMatrixf(node->m);
        *state.overflowHead = node->next;
        delete node;
    }
    // Keeps an extra pop from wrapping the unsigned count round to 65535.
    if (state.depth[mode] > 0)
        --state.depth[mode];
}

void KgLoadMatrix(const float m[16]) {
    glLoadMatrixf(m);
}
void KgMultMatrix(const float m[16]) {
    glMultMatrixf(m);
}
void KgLoadIdentity() {
    glLoadIdentity();
}

void KgGetCurrentMatrix(float m[16]) {
    glGetFloatv(state.matrixMode == KgModelviewMatrix ? GL_MODELVIEW_MATRIX : GL_PROJECTION_MATRIX,
                m);
}

void KgGetModelviewMatrix(float m[16]) {
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
}
void KgGetProjectionMatrix(float m[16]) {
    glGetFloatv(GL_PROJECTION_MATRIX, m);
}

// Asks GL and not the push counts, so the base matrix is included (1 with nothing pushed) and
// matrices kept in overflow nodes are not. A bad index ends the program.
int KgGetStackDepth(int index) {
    static const GLenum queries[3] = {GL_MODELVIEW_STACK_DEPTH, GL_PROJECTION_STACK_DEPTH,
                                      GL_TEXTURE_STACK_DEPTH};
    if (index < 0 || index > 2) {
        std::fputs("Invalid mode.\n", stderr);
        std::abort();
    }
    GLint depth = 0;
    glGetIntegerv(queries[index], &depth);
    return depth;
}

void KgTranslate(float x, float y, float z) {
    glTranslatef(x, y, z);
}
void KgScale(float x, float y, float z) {
    glScalef(x, y, z);
}
// Angles come in radians and GL wants degrees; the factor is 180 / pi, so 1.5707964 becomes 90.
void KgRotateX(float angle) {
    glRotatef(angle * 57.295776f, 1, 0, 0);
}
void KgRotateY(float angle) {
    glRotatef(angle * 57.295776f, 0, 1, 0);
}
void KgRotateZ(float angle) {
    glRotatef(angle * 57.295776f, 0, 0, 1);
}

void KgFrustum(float left, float right, float bottom, float top, float nearZ, float farZ) {
    glFrustum(left, right, bottom, top, nearZ, farZ);
}

void KgOrtho(float left, float right, float bottom, float top, float nearZ, float farZ) {
    glOrtho(left, right, bottom, top, nearZ, farZ);
}

// Leaves the modelview mode selected, whichever mode was current before; the modelview matrix
// itself is not changed.
void KgSetPixelProjection(float left, float right, float bottom, float top) {
    KgMatrixMode(KgProjectionMatrix);
    glLoadIdentity();
    gluOrtho2D(left, right, bottom, top);
    KgMatrixMode(KgModelviewMatrix);
}

// GL multiplies on the right, so the roll, though issued first, acts on points after the look-at
// and turns the finished view about the line of sight.
void KgLookAt(float eyeX, float eyeY, float eyeZ, float centreX, float centreY, float centreZ,
              float rollDegrees) {
    glRotatef(-rollDegrees, 0, 0, 1);
    gluLookAt(eyeX, eyeY, eyeZ, centreX, centreY, centreZ, 0, 1, 0);
}

// Works out a look-at with roll in memory, without touching GL. The eye and centre must differ and
// the view must not run along the y axis, as the vectors normalised here would then have no
// length. For an eye at (0, 0, 5) looking at the origin, f is (0, 0, -1), s is (1, 0, 0) and u is
// (0, 1, 0).
void KgLookAtTransform(KtCoordSystem& out, const KtPoint& eye, const KtPoint& centre,
                       float rollDegrees) {
    KtPoint f(centre.x - eye.x, centre.y - eye.y, centre.z - eye.z);
    KgNormalizeInPlace(f);
    KtPoint s(-f.z, 0, f.x); // f x (0, 1, 0)
    KgNormalizeInPlace(s);
    const KtPoint u = KtCrossProduct(s, f);

    KtCoordSystem look;
    // The side, up and backward vectors form the rows of the rotation, in column-major storage.
    // The view thus looks down its negative z axis, as GL expects.
    look.m[0] = s.x, look.m[4] = s.y, look.m[8] = s.z;
    look.m[1] = u.x, look.m[5] = u.y, look.m[9] = u.z;
    look.m[2] = -f.x, look.m[6] = -f.y, look.m[10] = -f.z;
    look.m[3] = look.m[7] = look.m[11] = 0;
    // The translation is minus the rotated eye, so the eye lands on the origin. With the eye at
    // (0, 0, 5) and f at (0, 0, -1), m[14] is -5, and the centre lies 5 units ahead.
    look.m[12] = -(s.x * eye.x + s.y * eye.y + s.z * eye.z);
    look.m[13] = -(u.x * eye.x + u.y * eye.y + u.z * eye.z);
    look.m[14] = f.x * eye.x + f.y * eye.y + f.z * eye.z;
    look.m[15] = 1;

    const float angle = -rollDegrees * 3.1415927f / 180.0f;
    KtCoordSystem roll;
    roll.m[0] = std::cos(angle), roll.m[1] = std::sin(angle);
    roll.m[4] = -std::sin(angle), roll.m[5] = std::cos(angle);
    KtCoordSystemMultiply(out, look, roll);
}

// GL does the multiplication: the current stack serves as scratch space, where the projection is
// loaded and multiplied by the modelview. The pop then brings back the matrix that was there.
void KgGetProjectionModelviewMatrix(KtCoordSystem& out) {
    float projection[16], modelview[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    glPushMatrix();
    glLoadMatrixf(projection);
    glMultMatrixf(modelview);
    KgGetCurrentMatrix(out.m);
    glPopMatrix();
}

// Adds a z translation of a multiple of 32 depth-buffer steps to m, which is both input and
// result. Without a depth buffer m stays as it is.
void KgDepthShiftMatrix(KtCoordSystem& m, int steps) {
    // Scenes may draw before any area exists: then the live context answers.
    const KgDrawingArea* area = KgDrawingArea::current();
    int bits = area ? area->depthBits : -1;
    // A negative count means that no initialised area is current, so GL is asked directly.
    if (bits < 0) {
        GLint glBits = 0;
        glGetIntegerv(GL_DEPTH_BITS, &glBits);
        bits = glBits;
    }
    if (bits <= 0)
        return;
    // The cap keeps the shift from shrinking further on finer buffers: 24 bits give the same shift
    // as 16.
    if (bits > 16)
        bits = 16;
    KtCoordSystem shift;
    // With depth running from -1 to 1, one buffer step is 2 / 2^bits. For steps = 1 and 16 bits
    // the shift is 32 * -2 / 65536, about -0.00098.
    shift.m[14] = float(steps * 32) * -2.0f / float(1 << bits);
    KtCoordSystemMultiply(m, m, shift);
}

void KgBeginPolygon() {
    state.insideBeginEnd = 1;
    glBegin(GL_POLYGON);
}

void KgBeginLineStrip() {
    state.insideBeginEnd = 1;
    glBegin(GL_LINE_STRIP);
}

void KgBeginLineLoop() {
    state.insideBeginEnd = 1;
    glBegin(GL_LINE_LOOP);
}

void KgBeginPoints() {
    state.insideBeginEnd = 1;
    glBegin(GL_POINTS);
}

void KgEnd() {
    state.insideBeginEnd = 0;
    glEnd();
}

// Reflects just the primitives opened by the KgBegin functions; KgDrawCircle calls glBegin itself
// and does not set the flag.
int KgInsideBeginEnd() {
    return state.insideBeginEnd;
}
void KgVertex3f(float x, float y, float z) {
    glVertex3f(x, y, z);
}
void KgVertex3fv(const float v[3]) {
    glVertex3fv(v);
}
void KgVertex2f(float x, float y) {
    glVertex2f(x, y);
}
void KgVertex2fv(const float v[2]) {
    glVertex2fv(v);
}
void KgVertex2iv(const int v[2]) {
    glVertex2iv(v);
}
void KgNormal3f(float x, float y, float z) {
    glNormal3f(x, y, z);
}
void KgNormal3fv(const float v[3]) {
    glNormal3fv(v);
}
void KgTexCoord2f(float s, float t) {
    glTexCoord2f(s, t);
}
void KgTexCoord2fv(const float v[2]) {
    glTexCoord2fv(v);
}
void KgIndex(int index) {
    glIndexi(index);
}
void KgInitNames() {
    glInitNames();
}
void KgPushName(unsigned name) {
    glPushName(name);
}
void KgPopName() {
    glPopName();
}
void KgLoadName(unsigned name) {
    glLoadName(name);
}

void KgSetCulling(bool on) {
    if (on) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
    } else {
        glDisable(GL_CULL_FACE);
    }
}

void KgSetTwoSidedLighting(bool on) {
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, on ? 1 : 0);
}

void KgSetDepthTest(bool on) {
    if (on)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
}

void KgEnableDepthTest() {
    glEnable(GL_DEPTH_TEST);
}
void KgDisableDepthTest() {
    glDisable(GL_DEPTH_TEST);
}
void KgDepthFunc(int index) {
    glDepthFunc(depthFunctions[index]);
}
void KgDepthMask(bool on) {
    glDepthMask(on ? GL_TRUE : GL_FALSE);
}
void KgColorMask(bool red, bool green, bool blue, bool alpha) {
    glColorMask(red, green, blue, alpha);
}

// Factors one and zero replace the destination outright, so for that pair blending is switched
// off; other pairs switch it on. Callers can therefore use (1, 0) to end a blended pass.
void KgBlendFunc(int sourceIndex, int destinationIndex) {
    if (sourceIndex == 1 && destinationIndex == 0)
        glDisable(GL_BLEND);
    else
        glEnable(GL_BLEND);
    glBlendFunc(blendFactors[sourceIndex], blendFactors[destinationIndex]);
}

void KgPolygonMode(int index) {
    glPolygonMode(GL_FRONT_AND_BACK, polygonModes[index]);
}

// GL returns the front and back modes; the back one is read, and both agree after KgPolygonMode.
// The result is an index that KgPolygonMode accepts.
int KgGetPolygonMode() {
    GLint modes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    switch (modes[1]) {
    case GL_POINT:
        return 0;
    case GL_LINE:
        return 1;
    default:
        return 2;
    }
}

void KgSetFlatShading(bool on) {
    glShadeModel(on ? GL_FLAT : GL_SMOOTH);
}
void KgLineWidth(int width) {
    glLineWidth(float(width));
}

// The fraction is cut off, so a width of 1.5 is returned as 1.
int KgGetLineWidth() {
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    return int(width);
}

void KgLineStipple(int factor, uint16_t pattern) {
    glLineStipple(factor, pattern);
}
void KgEnableLineStipple() {
    glEnable(GL_LINE_STIPPLE);
}
void KgDisableLineStipple() {
    glDisable(GL_LINE_STIPPLE);
}
void KgEnablePolygonOffsetFill() {
    glEnable(GL_POLYGON_OFFSET_FILL);
}
void KgDisablePolygonOffsetFill() {
    glDisable(GL_POLYGON_OFFSET_FILL);
}
void KgEnablePolygonOffsetLine() {
    glEnable(GL_POLYGON_OFFSET_LINE);
}
void KgDisablePolygonOffsetLine() {
    glDisable(GL_POLYGON_OFFSET_LINE);
}
void KgPolygonOffset(float factor, float units) {
    glPolygonOffset(factor, units);
}
void KgEnableLight(int index) {
    glEnable(lights[index]);
}
void KgDisableLight(int index) {
    glDisable(lights[index]);
}
bool KgIsLightEnabled(int index) {
    return glIsEnabled(lights[index]) == GL_TRUE;
}
void KgClearDepth() {
    glClear(GL_DEPTH_BUFFER_BIT);
}
void KgClearColorBuffer() {
    glClear(GL_COLOR_BUFFER_BIT);
}

void KgClearColor(uint32_t packed) {
    glClearColor(float(packed & 0xff) / 255.0f, float((packed >> 8) & 0xff) / 255.0f,
                 float((packed >> 16) & 0xff) / 255.0f, float((packed >> 24) & 0xff) / 255.0f);
}

void KgClearIndex(unsigned index) {
    glClearIndex(float(index));
}
void KgPixelZoom(float x, float y) {
    glPixelZoom(x, y);
}

int KgStencilBits() {
    GLint bits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &bits);
    return bits;
}

// glGetError clears the flag it returns, so a pending error is used up by this test and will not
// show in a later KgReportGLErrors.
bool KgGLErrorPending() {
    return glGetError() != GL_NO_ERROR;
}

bool KgReportGLErrors(const char* label) {
    bool reported = false;
    // GL keeps one flag per kind of error, so the loop ends; the bound guards a broken driver.
    for (int i = 0; i < 64; ++i) {
        const GLenum code = glGetError();
        if (code == GL_NO_ERROR)
            break;
        const GLubyte* text = gluErrorString(code);
        std::fprintf(stderr, "%s: (%d) %s\n", label, int(code),
                     text ? reinterpret_cast<const char*>(text) : "");
        reported = true;
    }
    return reported;
}

// The upper bounds are inclusive: a viewport at 0, 0 of 640 by 480 gives x2 = 639 and y2 = 479.
// Note the order, both x values before both y values, which KgViewport shares.
void KgGetViewport(int& x1, int& x2, int& y1, int& y2) {
    GLint v[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, v);
    x1 = v[0];
    x2 = v[0] + v[2] - 1;
    y1 = v[1];
    y2 = v[1] + v[3] - 1;
}

void KgViewport(int x1, int x2, int y1, int y2) {
    glViewport(x1, y1, x2 - x1 + 1, y2 - y1 + 1);
}

void KgViewportSize(int64_t& width, int64_t& height) {
    int x1, x2, y1, y2;
    KgGetViewport(x1, x2, y1, y2);
    // Widened before the subtraction, so the difference is taken in 64 bits.
    width = int64_t(x2) - x1 + 1;
    height = int64_t(y2) - y1 + 1;
}

// The bounds are inclusive, so out must hold (x2 - x1 + 1) * (y2 - y1 + 1) floats. Rows come
// bottom first, as GL delivers them.
void KgReadDepthPixels(float* out, int x1, int x2, int y1, int y2) {
    glReadPixels(x1, y1, x2 - x1 + 1, y2 - y1 + 1, GL_DEPTH_COMPONENT, GL_FLOAT, out);
}

void KgSetColorOverride(uint32_t mask, uint32_t value) {
    state.overrideMask = mask;
    state.overrideValue = value;
}

void KgGetColorOverride(uint32_t& mask, uint32_t& value) {
    mask = state.overrideMask;
    value = state.overrideValue;
}

// Bits in the mask are taken away and the value's bits are put in. With mask 0xff000000 and value
// 0x80000000, 0xff0000ff becomes 0x800000ff: the colour stays and the alpha is forced. The value
// is not masked, so its bits outside the mask are set as well.
uint32_t KgApplyColorOverride(uint32_t packed) {
    return (packed & ~state.overrideMask) | state.overrideValue;
}

// The alpha is combined by OR, so the top byte of packed should be 0; otherwise the two alphas
// mix. Red 0x0000ff with alpha 128 gives 0x800000ff before the override.
void KgColor(uint32_t packed, int alpha) {
    const uint32_t w =
        (((uint32_t(alpha) << 24) | packed) & ~state.overrideMask) | state.overrideValue;
    // While lighting is on, GL takes the colour from the material and not from glColor. Lighting
    // stays off afterwards, so lit drawing has to enable it again.
    glDisable(GL_LIGHTING);
    setColorBytes(w);
}

void KgColorOpaque(uint32_t packed) {
    KgColor(packed, 255);
}

void KgRasterPos3f(float x, float y, float z) {
    glRasterPos3f(x, y, z);
    // Keeps the position as the caller gave it, since GL itself stores the transformed window
    // position. KgGetRasterPos returns these values.
    state.rasterX = x, state.rasterY = y, state.rasterZ = z;
}

void KgRasterPos2f(float x, float y) {
    glRasterPos2f(x, y);
    state.rasterX = x, state.rasterY = y, state.rasterZ = 0;
}

void KgGetRasterPos(float& x, float& y, float& z) {
    x = state.rasterX, y = state.rasterY, z = state.rasterZ;
}

// The functions are copied as a set. A null entry makes KgDrawText do nothing and the measuring
// calls return 0, so text may be used before a font is installed.
void KgSetTextFunctions(const KgTextFunctions& functions) {
    state.text = functions;
}

void KgDrawText(const char* text) {
    if (state.text.drawText)
        state.text.drawText(text);
}

int KgTextHeight() {
    return state.text.textHeight ? state.text.textHeight() : 0;
}
int KgTextWidth(const char* text) {
    return state.text.textWidth ? state.text.textWidth(text) : 0;
}
int KgTextAscent() {
    return state.text.textAscent ? state.text.textAscent() : 0;
}
int KgTextMaxAscent() {
    return state.text.textMaxAscent ? state.text.textMaxAscent() : 0;
}
int KgTextDescent() {
    return state.text.textDescent ? state.text.textDescent() : 0;
}

void KgSetGLFontIndex(int index) {
    state.fontIndex = index;
}
int KgGLFontIndex() {
    return state.fontIndex;
}
void KgSetGLFontScale(float scale) {
    state.fontScale = scale;
}
float KgGLFontScale() {
    return state.fontScale;
}

// h is half the edge length, and colors is read just when useColors is true. Colouring goes
// through KgColorOpaque, so a coloured box leaves lighting off, while a plain one keeps the
// current colour and lighting.
void KgDrawSolidBox(const KtPoint& c, bool useColors, const uint32_t colors[6], float h) {
    const float x0 = c.x - h, x1 = c.x + h, y0 = c.y - h, y1 = c.y + h, z0 = c.z - h, z1 = c.z + h;
    // Faces in drawing order -Z, +Z, -X, +X, +Y, -Y, corners counter-clockwise from outside;
    // colour indices follow the colours' order +X, +Y, +Z, -X, -Y, -Z.
    struct Face {
        KtPoint normal;
        KtPoint corners[4];
        int color;
    };
    const Face faces[6] = {
        {{0, 0, -1}, {{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}}, 5},
        {{0, 0, 1}, {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}, 2},
        {{-1, 0, 0}, {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}}, 3},
        {{1, 0, 0}, {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}, 0},
        {{0, 1, 0}, {{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}}, 1},
        {{0, -1, 0}, {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}, 4},
    };
    for (const Face& face : faces) {
        if (useColors)
            KgColorOpaque(colors[face.color]);
        polygon(face.normal, face.corners, 4);
    }
}

void KgDrawSolidBox(const KtPoint& centre, float halfSize) {
    KgDrawSolidBox(centre, false, nullptr, halfSize);
}

void KgDrawSolidBox(const KtPoint& centre, const uint32_t colors[6], float halfSize) {
    KgDrawSolidBox(centre, true, colors, halfSize);
}

void KgDrawBox(const KtPoint& c, float h) {
    // Scales a corner's (+-1, +-1, +-1) direction to length 1, so that the normals point outwards
    // along the diagonals.
    const float n = 1.0f / std::sqrt(3.0f);
    auto corner = [&](float sx, float sy, float sz) {
        KgNormal3f(sx * n, sy * n, sz * n);
        KgVertex3f(c.x + sx * h, c.y + sy * h, c.z + sz * h);
    };
    // The ring goes round the square without crossing it; two closed loops give eight edges and
    // the strips between them the other four.
    const float ring[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (float sz : {-1.0f, 1.0f}) {
        KgBeginLineLoop();
        for (const auto& r : ring)
            corner(r[0], r[1], sz);
        KgEnd();
    }
    for (const auto& r : ring) {
        KgBeginLineStrip();
        corner(r[0], r[1], -1);
        corner(r[0], r[1], 1);
        KgEnd();
    }
}

// The static initialiser makes the settings once, on the first call. mallopt returns 0 on failure,
// and the trim threshold is then not attempted if the first setting failed.
void KgKeepFreedHeapForDrawing() {
    // A fixed trim threshold switches off glibc's own rising of the mapping threshold, so that
    // is set to the ceiling glibc would rise to (32 MiB); 64 MiB kept is several frames' vertex
    // buffers of a large model, and a bound on what the process holds unused.
    static const bool done =
        mallopt(M_MMAP_THRESHOLD, 32 << 20) != 0 && mallopt(M_TRIM_THRESHOLD, 64 << 20) != 0;
    (void)done;
}

namespace {

// About 33,000 triangles: the large problem's frame (some 100,000 body triangles sent and its
// markers' 35,000) goes out in four parts, while each flush costs the renderer little beside a
// part's binning.
long indicesPerFlush = 100000;
// Shared by the counting and restart functions; a flush or a new frame sets it to 0.
long indicesSinceFlush = 0;

} // namespace

// Adds up indices and flushes at the limit, so that GL can start on a frame's early parts. With a
// limit of 100,000, counts of 60,000 and 50,000 reach 110,000 and flush; the extra 10,000 is not
// carried over.
void KgCountDrawnIndices(long count) {
    if (count <= 0)
        return;
    indicesSinceFlush += count;
    // A limit of 0 or less turns the flushes off, while the counting goes on.
    if (indicesPerFlush > 0 && indicesSinceFlush >= indicesPerFlush) {
        glFlush();
        indicesSinceFlush = 0;
    }
}

void KgRestartDrawnIndexCount() {
    indicesSinceFlush = 0;
}

long KgDrawnIndicesSinceFlush() {
    return indicesSinceFlush;
}

// The running count is kept, so a lower limit may cause a flush on the next counted draw.
void KgSetIndicesPerFlush(long count) {
    indicesPerFlush = count;
}

long KgIndicesPerFlush() {
    return indicesPerFlush;
}

// Draws the boxes in one indexed call instead of a series of begin and end pairs for each box. The
// corners are computed into arrays, the edge pattern of one box is repeated with an offset, and GL
// reads the arrays from client memory.
void KgDrawBoxes(const KtPoint* centres, int count, float h) {
    if (count <= 0)
        return;
    const float n = 1.0f / std::sqrt(3.0f);
    // A box's eight corners, corner k at the signs of its bits (bit 0 x, bit 1 y, bit 2 z; set
    // is +1); a corner's normal is the same on every edge it ends, as in KgDrawBox, so each
    // corner is lit once and the edges index the corners.
    auto sign = [](int k, int bit) { return (k >> bit) & 1 ? 1.0f : -1.0f; };
    // The twelve edges of KgDrawBox in its order: the loop at -z, the loop at +z (each closing
    // from its fourth corner back to the first), then the four edges from -z to +z.
    static const int ring[4] = {0, 1, 3, 2}; // (-1, -1), (1, -1), (1, 1), (-1, 1)
    // Twelve edges with two corner numbers each.
    GLuint edges[24];
    int e = 0;
    // Adding 4 sets bit 2, which moves a corner from -z to +z.
    for (int z : {0, 4})
        for (int i = 0; i < 4; ++i) {
            edges[e++] = GLuint(ring[i] + z);
            // The remainder closes the loop: at i = 3 the edge runs from ring[3], corner 2, back
            // to ring[0], corner 0.
            edges[e++] = GLuint(ring[(i + 1) % 4] + z);
        }
    for (int r : ring) {
        edges[e++] = GLuint(r);
        edges[e++] = GLuint(r + 4);
    }
    // Kept between calls: the boxes of a frame are drawn again on the next.
    static std::vector<float> positions, normals;
    static std::vector<GLuint> indices;
    positions.resize(size_t(count) * 8 * 3);
    normals.resize(positions.size());
    indices.resize(size_t(count) * 24);
    float* p = positions.data();
    float* q = normals.data();
    GLuint* index = indices.data();
    for (int b = 0; b < count; ++b) {
        const KtPoint& c = centres[b];
        for (int k = 0; k < 8; ++k) {
            const float sx = sign(k, 0), sy = sign(k, 1), sz = sign(k, 2);
            *p++ = c.x + sx * h, *p++ = c.y + sy * h, *p++ = c.z + sz * h;
            *q++ = sx * n, *q++ = sy * n, *q++ = sz * n;
        }
        // Box b owns the vertices from 8 * b on, so corner 3 of box 2 is vertex 19.
        for (GLuint corner : edges)
            *index++ = GLuint(8 * b) + corner;
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, positions.data());
    glNormalPointer(GL_FLOAT, 0, normals.data());
    // The range end is inclusive: three boxes use vertices 0 to 23 and 72 indices.
    glDrawRangeElements(GL_LINES, 0, GLuint(8 * count - 1), GLsizei(indices.size()),
                        GL_UNSIGNED_INT, indices.data());
    // The arrays are switched off again so that later draws do not read these pointers, which the
    // next resize may make stale.
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// Each line runs a distance l to both sides of the centre, so it is 2 * l long. No normals are
// set, so the current one applies.
void KgDrawCross(const KtPoint& c, float l) {
    const KtPoint axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const KtPoint& a : axes) {
        KgBeginLineStrip();
        KgVertex3f(c.x - a.x * l, c.y - a.y * l, c.z - a.z * l);
        KgVertex3f(c.x + a.x * l, c.y + a.y * l, c.z + a.z * l);
        KgEnd();
    }
}

int KgDrawSphere(const KgSphere& sphere) {
    GLUquadric* quadric = gluNewQuadric();
    // The wrapper is used, and not glPushMatrix, so that a sphere can also be drawn when GL's
    // modelview stack is full. The pop undoes the translation.
    KgPushMatrix();
    glTranslatef(sphere.x, sphere.y, sphere.z);
    if (quadric)
        gluSphere(quadric, sphere.radius, 7, 7);
    gluDeleteQuadric(quadric);
    KgPopMatrix(0);
    return 0;
}

// Draws 32 corners at steps of pi / 16, or 11.25 degrees, in the plane z = 0; i = 8 lies at 90
// degrees, straight above the centre. The loop closes itself, so the first point is not repeated.
void KgDrawCircle(float cx, float cy, float r) {
    glBegin(GL_LINE_LOOP);
    for (int i = 0; i < 32; ++i) {
        const double a = i * M_PI * 0.0625;
        glVertex2f(float(cx + r * std::cos(a)), float(cy + r * std::sin(a)));
    }
    glEnd();
}

// The normal follows the right-hand rule: (0, 0, 0), (1, 0, 0), (0, 1, 0) gives (0, 0, 1). Corners
// must not lie on one line, since their cross product would have no length to divide by.
void KgDrawTriangle(const float p0[3], const float p1[3], const float p2[3]) {
    const KtPoint a(p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]);
    const KtPoint b(p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]);
    KtPoint n = KtCrossProduct(a, b);
    KgNormalizeInPlace(n);
    KgBeginPolygon();
    KgNormal3f(n.x, n.y, n.z);
    KgVertex3fv(p0);
    KgVertex3fv(p1);
    KgVertex3fv(p2);
    KgEnd();
}

// The vector must not be zero, as its length is the divisor.
void KgNormalizeInPlace(KtPoint& p) {
    const float length = p.length();
    p.x /= length, p.y /= length, p.z /= length;
}

void KgNormalized(const KtPoint& p, KtPoint& out) {
    out = p;
    KgNormalizeInPlace(out);
}

// Draws the shaft as a line or a four-sided bar, then the optional head and label. The vector d
// holds both direction and length and must not be zero.
void KgArrow::draw() const {
    const KtPoint d(dx, dy, dz);
    KtPoint n;
    KgNormalized(d, n);
    // With a head, the shaft ends at 80 percent of the length and the head fills the rest: for d =
    // (10, 0, 0) the shaft stops 8 units from the origin and the tip lies at 10.
    const KtPoint q = origin + d * (head ? 0.8f : 1.0f);
    // The products cancel in the dot product with n, so w1 is perpendicular to the shaft, and w2
    // is perpendicular to both. For n = (1, 0, 0), w1 is (0, -1, 0) and w2 is (0, 0, -1).
    const KtPoint w1(n.x * n.y + n.z * n.z, n.y * n.z - n.x * n.x, -n.x * n.z - n.y * n.y);
    const KtPoint w2 = KtCrossProduct(n, w1);
    const float r = shaftRadius;

    if (lineWidth != 0) {
        KgLineWidth(lineWidth);
        KgBeginLineStrip();
        KgVertex3f(origin.x, origin.y, origin.z);
        KgVertex3f(q.x, q.y, q.z);
        KgEnd();
    } else {
        // Corners around the axis in the order +w1, +w2, -w1, -w2, at both ends.
        const KtPoint around[4] = {w1 * r, w2 * r, w1 * (-r), w2 * (-r)};
        // A side's normal points midway between its two corners: the side between w1 and w2 takes
        // w1 + w2. The order must match the sides table below.
        const KtPoint sideNormals[4] = {(w1 + w2) * r, (w1 - w2) * r, (w1 + w2) * (-r),
                                        (w2 - w1) * r};
        // Each side lies between two neighbouring corners: w1|w2, w1|-w2, -w1|-w2, -w1|w2.
        const int sides[4][2] = {{0, 1}, {3, 0}, {2, 3}, {1, 2}};
        for (int i = 0; i < 4; ++i) {
            const KtPoint corners[4] = {origin + around[sides[i][0]], q + around[sides[i][0]],
                                        q + around[sides[i][1]], origin + around[sides[i][1]]};
            polygon(sideNormals[i], corners, 4);
        }
        // The corners are listed in reverse because this end faces away from the arrow's
        // direction.
        const KtPoint cap[4] = {origin + around[3], origin + around[2], origin + around[1],
                                origin + around[0]};
        polygon(d * (-1), cap, 4);
    }

    if (head) {
        const KtPoint apex = q + d * 0.2f;
        // The head's base is four times as wide as the shaft. It uses shaftRadius even when the
        // shaft itself is drawn as a line.
        const KtPoint base[4] = {q + w1 * (4 * r), q + w2 * (4 * r), q + w1 * (-4 * r),
                                 q + w2 * (-4 * r)};
        const float a[3] = {apex.x, apex.y, apex.z};
        for (int i = 0; i < 4; ++i) {
            const KtPoint& b0 = base[i];
            const KtPoint& b1 = base[(i + 1) % 4];
            const float p0[3] = {b0.x, b0.y, b0.z};
            const float p1[3] = {b1.x, b1.y, b1.z};
            KgDrawTriangle(a, p0, p1);
        }
        const KtPoint under[4] = {base[3], base[2], base[1], base[0]};
        polygon(d * (-0.2f), under, 4);
    }

    if (label) {
        // The colour must be set before the raster position, because glRasterPos captures the
        // current colour and later changes do not affect the text. This also leaves lighting off.
        KgColorOpaque(0xffffff);
        KgRasterPos3f(labelX, labelY, labelZ);
        KgDrawText(label);
    }
}

// The argument is not read; the mode is set to modulate, so that the texture is multiplied by the
// lit or current colour.
void KgModulateTexEnv(KgTexEnvMode&) {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}
