/*
 * Draws text in the current GL context through display lists, one per character code, as bitmaps
 * or as textured quads. A draw call looks for a record of the current context, font index and
 * scale; without one it gets the font, reserves 128 lists, compiles those for codes 32 to 127 and
 * links a new record. The bytes of the text then serve as offsets from the record's list base. The
 * metric functions ask the font directly and need no lists. KgwForgetTextLists drops a context's
 * records together with their GL objects.
 */
#include "gl/KgwGLFont.h"

#include <GL/gl.h>
#include <GL/glx.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gl/KgGL.h"
#include "gl/KgwXFont.h"
#include "toolkit/KtFont.h"
#include "toolkit/KtMessageList.h"

namespace {

// Point sizes before scaling, in ascending order; a font index is a position in this table, and
// the clamp in currentIndex relies on there being seven.
constexpr int BaseSizes[7] = {12, 18, 24, 30, 36, 48, 64};

// Lists made for one (context, font index, font scale), newest first. The bitmap and the
// textured set share this list; only the textured set's records hold textures.
struct TextRecord {
    GLXContext context;
    int fontIndex;
    float fontScale;
    // The list of code c is listBase + c.
    GLuint listBase;
    int listCount;
    std::vector<GLuint> textures; // one per glyph of the textured set; owned
    TextRecord* next;
};
// Head of the linked list. Records are allocated by the two draw functions and freed in
// KgwForgetTextLists.
TextRecord* textRecords = nullptr;

// Whether running out of display lists has been reported since lists were last made.
bool outOfListsReported = false;

// Returns null when nothing matches. The scale is compared exactly, so even a slightly different
// scale gets lists of its own.
TextRecord* findTextRecord(GLXContext context, int index, float scale) {
    TextRecord* record = textRecords;
    while (record && !(record->context == context && record->fontIndex == index &&
                       record->fontScale == scale))
        record = record->next;
    return record;
}

KtFontCache& glFontCache() {
    static KtFontCache cache;
    return cache;
}

// Clamps the index to 0 to 6, so that it can be used on BaseSizes unchecked.
int currentIndex() {
    const int index = KgGLFontIndex();
    return index < 0 ? 0 : (index > 6 ? 6 : index);
}

// Draws one glyph as a bitmap that moves the raster position by its advance.
void bitmapGlyph(const KtFont& font, int code, std::vector<GLubyte>& buffer) {
    const KtFont::GlyphBitmap* glyph = font.glyph(code);
    const int maxWidth = font.maxWidth(), maxRows = font.maxRows();
    // Every glyph is sent in a cell of the font's largest size, with rows rounded up to whole
    // bytes: 13 pixels take 2 bytes.
    const int rowBytes = (maxWidth + 7) / 8;
    // The buffer is shared by successive glyphs, so the bits of the one before must go first.
    std::fill(buffer.begin(), buffer.end(), GLubyte(0));
    if (!glyph) {
        // An empty bitmap with no advance: a code without a glyph leaves no gap in the text.
        glBitmap(0, 0, 0, 0, 0, 0, nullptr);
        return;
    }
    const int rows = std::min(glyph->rows, maxRows);
    // Limited by the glyph's width, its stored row and the cell's row, so the copy neither reads
    // past the one nor writes past the other.
    const int copyBytes = std::min((glyph->width + 7) / 8, std::min(glyph->pitch, rowBytes));
    // GL takes the bottom row first, so the rows are turned over: of 10 rows, row 0 goes to row 9
    // of the cell.
    for (int r = 0; r < rows && glyph->pixels.count() > 0; ++r)
        std::memcpy(&buffer[size_t((rows - 1 - r) * rowBytes)], &glyph->pixels[r * glyph->pitch],
                    size_t(copyBytes));
    // The origin lies as many rows above the cell's bottom as the glyph has below the baseline: 10
    // rows with a top of 8 put 2 rows under it.
    glBitmap(maxWidth, maxRows, float(-glyph->left), float(glyph->rows - glyph->top),
             float(glyph->advanceX), 0, buffer.data());
}

// Tightly packed one-byte-aligned bitmaps for the glyphs; the caller's settings come back.
class GlyphUnpackStore {
public:
    // An object of this class must live while pixel data is handed to GL, because the data is
    // unpacked at the call, even when a list is being compiled.
    GlyphUnpackStore() {
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        for (GLenum name : {GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST, GL_UNPACK_ROW_LENGTH,
                            GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS})
            glPixelStorei(name, 0);
        // With GL's default alignment of 4, a bitmap row of 2 bytes would be read as if it were 4
        // long.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    ~GlyphUnpackStore() { glPopClientAttrib(); }
    // A copy would pop the client attributes a second time.
    GlyphUnpackStore(const GlyphUnpackStore&) = delete;
    GlyphUnpackStore& operator=(const GlyphUnpackStore&) = delete;
};

// Room for one cell, with the same row length as bitmapGlyph computes. It holds at least one byte,
// even for a font that reports no size.
std::vector<GLubyte> glyphBuffer(const KtFont& font) {
    return std::vector<GLubyte>(size_t(std::max(font.maxRows(), 1)) *
                                size_t(std::max((font.maxWidth() + 7) / 8, 1)));
}

// The text's bytes with those outside the glyph range (128 and above) drawn as blanks.
std::string drawableBytes(const char* text) {
    std::string bytes(text);
    // Larger values would call lists beyond the 128 reserved. The cast matters where char is
    // signed, since such bytes are negative there. Each byte is replaced singly, so a two-byte
    // UTF-8 character gives two blanks.
    for (char& c : bytes)
        if (static_cast<unsigned char>(c) >= 128)
            c = ' ';
    return bytes;
}

// The metrics of the monochrome or anti-aliased font of the current index and scale; 0 when
// the font cannot be made.
int fontHeight(bool monochrome);
int fontWidth(bool monochrome, const char* text);
int fontAscent(bool monochrome);
int fontDescent(bool monochrome);

} // namespace

// Gets the font for the current index and scale from the cache, or null. The scaled size is
// rounded to the nearest whole point: 18 at scale 1.25 is 22.5 and becomes 23 with style 0, while
// 24 and above ask for style 1.
KtFont* KgwGLFont(bool monochrome) {
    const float scaled = KgGLFontScale() * float(BaseSizes[currentIndex()]);
    int pointSize = int(std::floor(double(scaled) + 0.5));
    const int style = pointSize > 23 ? 1 : 0;
    // A very small scale rounds to 0 points, so the smallest size asked for is 1.
    if (pointSize <= 0)
        pointSize = 1;
    // The font's own failure messages are dropped; those that were there stay.
    const KtMessageList before = KtDefaultMessageList;
    KtFont* font = nullptr;
    if (!KtFontCache::getFont(glFontCache(), font, monochrome, style, pointSize, true)) {
        KtDefaultMessageList = before;
        return nullptr;
    }
    return font;
}

namespace {

int fontHeight(bool monochrome) {
    const KtFont* font = KgwGLFont(monochrome);
    return font ? font->ascent() + font->belowBaseline() : 0;
}

int fontWidth(bool monochrome, const char* text) {
    const KtFont* font = KgwGLFont(monochrome);
    return font ? font->textWidth(text) : 0;
}

int fontAscent(bool monochrome) {
    const KtFont* font = KgwGLFont(monochrome);
    return font ? font->ascent() : 0;
}

int fontDescent(bool monochrome) {
    const KtFont* font = KgwGLFont(monochrome);
    return font ? font->belowBaseline() : 0;
}

} // namespace

// Compiles code c into list firstList + c - first. The caller must have reserved the lists, and no
// other list may be open, since GL does not nest compiles. GL copies each bitmap while compiling,
// which is why one buffer can serve all glyphs.
void KgwMakeBitmapGlyphLists(const KtFont& font, int first, int count, unsigned firstList) {
    std::vector<GLubyte> buffer = glyphBuffer(font);
    GlyphUnpackStore store;
    for (int c = first; c < first + count; ++c) {
        glNewList(firstList + unsigned(c - first), GL_COMPILE);
        bitmapGlyph(font, c, buffer);
        glEndList();
    }
}

// Only a strictly closer size replaces the best so far, so a tie goes to the smaller one: 21 is 3
// away from both 18 and 24 and gives 18. Sizes beyond the table give its first or last entry.
int KgwNearestFontSize(int size) {
    int best = BaseSizes[0];
    for (int candidate : BaseSizes) {
        if (candidate == size)
            return candidate;
        if (std::abs(candidate - size) < std::abs(best - size))
            best = candidate;
    }
    return best;
}

int KgwFontIndexForSize(int size) {
    const int nearest = KgwNearestFontSize(size);
    for (int i = 0; i < 7; ++i)
        if (BaseSizes[i] == nearest)
            return i;
    // Not reached, as the nearest size comes from the same table.
    return 0;
}

void KgwFontSizes(KtDArray<int>& sizes) {
    sizes.resize(0);
    for (int size : BaseSizes)
        sizes.append(size);
}

// Draws from the current raster position, which each glyph moves on by its advance. Null or empty
// text does nothing.
void KgwDrawBitmapText(const char* text) {
    if (!text || !*text)
        return;
    const GLXContext context = glXGetCurrentContext();
    const int index = currentIndex();
    const float scale = KgGLFontScale();
    TextRecord* record = findTextRecord(context, index, scale);
    const std::string bytes = drawableBytes(text);
    if (!record) {
        KtFont* font = KgwGLFont(true);
        if (!font)
            return;
        GLint compiling = 0;
        // GL gives the number of the list being compiled, or 0 when none is open.
        glGetIntegerv(GL_LIST_INDEX, &compiling);
        if (compiling != 0) {
            // Lists cannot be made inside another list's compile: draw the glyphs themselves.
            std::vector<GLubyte> buffer = glyphBuffer(*font);
            GlyphUnpackStore store;
            for (unsigned char c : bytes)
                bitmapGlyph(*font, c, buffer);
            // No record is made here, so the next call outside a compile still builds the lists.
            return;
        }
        KgReportGLErrors("Before creating bitmap font display lists");
        // All 128 numbers are reserved although only 96 are filled, so that a byte can be used as
        // an offset without subtracting 32.
        const GLuint base = KgwReserveFontLists(128);
        if (base == 0) {
            KgReportGLErrors("Error converting string to bitmap font");
            return;
        }
        // Codes 0 to 31 get no list. GL ignores calls to undefined lists, so a tab or newline
        // draws nothing and does not advance.
        KgwMakeBitmapGlyphLists(*font, 32, 96, base + 32);
        record = new TextRecord{context, index, scale, base, 128, {}, textRecords};
        textRecords = record;
    }
    // Saves the caller's list base, which the next line replaces.
    glPushAttrib(GL_LIST_BIT);
    glListBase(record->listBase);
    // Each byte is added to the list base, so "A" (65) calls listBase + 65.
    glCallLists(GLsizei(bytes.size()), GL_UNSIGNED_BYTE, bytes.data());
    glPopAttrib();
}

int KgwBitmapTextHeight() {
    return fontHeight(true);
}

int KgwBitmapTextWidth(const char* text) {
    return fontWidth(true, text);
}

int KgwBitmapTextAscent() {
    return fontAscent(true);
}

int KgwBitmapTextMaxAscent() {
    return fontAscent(true);
}

int KgwBitmapTextDescent() {
    return fontDescent(true);
}

// The context must be current and not yet destroyed, because the GL deletions act on the current
// context. Records of other contexts stay.
void KgwForgetTextLists(GLXContext context) {
    KgwForgetXFontLists(context);
    // Points at the pointer that leads to the record, so the first record is unlinked in the same
    // way as a later one.
    TextRecord** link = &textRecords;
    while (*link) {
        TextRecord* record = *link;
        if (record->context != context) {
            link = &record->next;
            continue;
        }
        glDeleteLists(record->listBase, record->listCount);
        if (!record->textures.empty())
            glDeleteTextures(GLsizei(record->textures.size()), record->textures.data());
        *link = record->next;
        delete record;
    }
}

// Returns the first of count consecutive list numbers, or 0, which callers must check before
// compiling. A success re-arms the message, so a later shortage is reported again.
GLuint KgwReserveFontLists(int count) {
    const GLuint base = glGenLists(count);
    if (base != 0) {
        outOfListsReported = false;
        return base;
    }
    // A desktop program must not end over a font: the text is left out, and said so once.
    if (!outOfListsReported)
        KtDefaultMessageList.error("Out of display lists for GL font");
    outOfListsReported = true;
    return 0;
}

// Counts the records of all contexts.
int KgwTextListRecordCount() {
    int n = 0;
    for (const TextRecord* record = textRecords; record; record = record->next)
        ++n;
    return n;
}

namespace {

// The least value must be a power of two and not 0, which would double forever. Size 20 with least
// 2 gives 32; a size below least gives least.
int powerOfTwoAtLeast(int size, int least) {
    int power = least;
    while (power < size)
        power *= 2;
    return power;
}

// One glyph as a texture of luminance 255 whose alpha is the glyph's grey value.
void loadGlyphTexture(const KtFont::GlyphBitmap* glyph, GLuint name, int& textureWidth,
                      int& textureHeight) {
    // A missing glyph counts as 0 by 0 and still gets a valid 2 by 1 texture, fully transparent.
    const int width = glyph ? glyph->width : 0, rows = glyph ? glyph->rows : 0;
    textureWidth = powerOfTwoAtLeast(width, 2);
    textureHeight = powerOfTwoAtLeast(rows, 1);
    // Two bytes per texel, luminance then alpha. The padding around the glyph has luminance 255
    // too, so linear filtering at the edge fades the alpha without darkening the colour.
    std::vector<GLubyte> texels(size_t(textureWidth) * size_t(textureHeight) * 2, GLubyte(0));
    for (size_t i = 0; i < texels.size(); i += 2)
        texels[i] = 255;
    // If the glyph holds fewer bytes than its rows need, nothing is read and the texture stays
    // transparent.
    if (glyph && glyph->pixels.count() >= rows * glyph->pitch)
        for (int r = 0; r < rows; ++r)
            for (int x = 0; x < width && x < glyph->pitch; ++x)
                texels[(size_t(r) * size_t(textureWidth) + size_t(x)) * 2 + 1] =
                    glyph->pixels[r * glyph->pitch + x];
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, textureWidth, textureHeight, 0, GL_LUMINANCE_ALPHA,
                 GL_UNSIGNED_BYTE, texels.data());
}

} // namespace

// Fills one texture and compiles one list per code; textureNames must hold count generated names,
// the first belonging to code first. As with the bitmap lists, no list may be open.
void KgwMakeTextureGlyphLists(const KtFont& font, int first, int count, unsigned firstList,
                              const GLuint* textureNames) {
    GlyphUnpackStore store;
    GLint boundTexture = 0;
    // Loading binds each glyph's texture in turn, so the caller's binding is kept and put back at
    // the end.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
    for (int c = first; c < first + count; ++c) {
        const KtFont::GlyphBitmap* glyph = font.glyph(c);
        const GLuint name = textureNames[c - first];
        int textureWidth = 0, textureHeight = 0;
        // Done before the list is opened, so that the upload runs once instead of being compiled
        // into the list.
        loadGlyphTexture(glyph, name, textureWidth, textureHeight);
        const float rows = glyph ? float(glyph->rows) : 0.0f;
        const float rowLength = glyph ? float(glyph->pitch) : 0.0f;
        // The glyph covers only a corner of its power-of-two texture: a width of 20 in 32 texels
        // ends at 0.625.
        const float s = glyph ? float(glyph->width) / float(textureWidth) : 0.0f;
        const float t = rows / float(textureHeight);
        glNewList(firstList + unsigned(c - first), GL_COMPILE);
        glBindTexture(GL_TEXTURE_2D, name);
        // The glyph's own offset is undone by the matching pop, so only the advance after it
        // carries over to the next glyph's list.
        glPushMatrix();
        // Lowers the quad by the part under the baseline: a top of 8 with 10 rows gives -2.
        if (glyph)
            glTranslatef(float(glyph->left), float(glyph->top) - rows, 0.0f);
        glBegin(GL_QUADS);
        glTexCoord2f(0.0f, 0.0f);
        // The first texture row is the glyph's top row, so texture coordinate 0 belongs to the
        // quad's upper edge.
        glVertex2f(0.0f, rows);
        glTexCoord2f(0.0f, t);
        glVertex2f(0.0f, 0.0f);
        glTexCoord2f(s, t);
        glVertex2f(rowLength, 0.0f);
        glTexCoord2f(s, 0.0f);
        glVertex2f(rowLength, rows);
        glEnd();
        glPopMatrix();
        glTranslatef(glyph ? float(glyph->advanceX) : 0.0f, 0.0f, 0.0f);
        glEndList();
    }
    glBindTexture(GL_TEXTURE_2D, GLuint(boundTexture));
}

// Draws quads starting at the raster position, under the current matrix. Null or empty text does
// nothing.
void KgwDrawTextureText(const char* text) {
    if (!text || !*text)
        return;
    const GLXContext context = glXGetCurrentContext();
    const int index = currentIndex();
    const float scale = KgGLFontScale();
    TextRecord* record = findTextRecord(context, index, scale);
    if (!record) {
        KtFont* font = KgwGLFont(false);
        if (!font)
            return;
        GLint compiling = 0;
        glGetIntegerv(GL_LIST_INDEX, &compiling);
        if (compiling != 0)
            return; // lists and textures cannot be made inside another list's compile
        const GLuint base = KgwReserveFontLists(128);
        if (base == 0)
            return;
        std::vector<GLuint> names(96, 0);
        // Entry i belongs to code i + 32, the order KgwGlyphTexture relies on.
        glGenTextures(96, names.data());
        KgwMakeTextureGlyphLists(*font, 32, 96, base + 32, names.data());
        // The names move into the record, which keeps them until KgwForgetTextLists deletes the
        // textures.
        record = new TextRecord{context, index, scale, base, 128, std::move(names), textRecords};
        textRecords = record;
    }
    const std::string bytes = drawableBytes(text);
    float x = 0, y = 0, z = 0;
    KgGetRasterPos(x, y, z);
    // The lists move the matrix on by each advance, so it is saved before the text and restored
    // after it.
    const uint16_t depth = KgPushMatrix();
    // The blend function and the bound texture are the caller's again afterwards.
    glPushAttrib(GL_LIST_BIT | GL_ENABLE_BIT | GL_TRANSFORM_BIT | GL_CURRENT_BIT |
                 GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    // The glyph's grey value is its alpha, so this blends smooth edges into what is already drawn.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glListBase(record->listBase);
    glTranslatef(x, y, z);
    glCallLists(GLsizei(bytes.size()), GL_UNSIGNED_BYTE, bytes.data());
    glPopAttrib();
    KgPopMatrix(depth);
}

// The textured set measures the anti-aliased font of the current index and scale.
int KgwTextureTextHeight() {
    return fontHeight(false);
}

int KgwTextureTextWidth(const char* text) {
    return fontWidth(false, text);
}

int KgwTextureTextAscent() {
    return fontAscent(false);
}

int KgwTextureTextMaxAscent() {
    return fontAscent(false);
}

int KgwTextureTextDescent() {
    return fontDescent(false);
}

// Gives the texture of a code for the current index and scale, or 0 without a matching textured
// record or for a code outside 32 to 127. The record still owns the texture, so the caller must
// not delete it.
unsigned KgwGlyphTexture(GLXContext context, int code) {
    const TextRecord* record = findTextRecord(context, currentIndex(), KgGLFontScale());
    // The size test tells textured records from bitmap ones, whose vector is empty, and keeps the
    // index below in range.
    if (!record || record->textures.size() != 96 || code < 32 || code > 127)
        return 0;
    return record->textures[size_t(code - 32)];
}
