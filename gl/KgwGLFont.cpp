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
#include "toolkit/KtFont.h"
#include "toolkit/KtMessageList.h"

namespace {

constexpr int BaseSizes[7] = {12, 18, 24, 30, 36, 48, 64};

// Lists made for one (context, font index, font scale), newest first.
struct TextRecord {
    GLXContext context;
    int fontIndex;
    float fontScale;
    GLuint listBase;
    int listCount;
    TextRecord* next;
};
TextRecord* textRecords = nullptr;

KtFontCache& glFontCache() {
    static KtFontCache cache;
    return cache;
}

int currentIndex() {
    const int index = KgGLFontIndex();
    return index < 0 ? 0 : (index > 6 ? 6 : index);
}

// Draws one glyph as a bitmap that moves the raster position by its advance.
void bitmapGlyph(const KtFont& font, int code, std::vector<GLubyte>& buffer) {
    const KtFont::GlyphBitmap* glyph = font.glyph(code);
    const int maxWidth = font.maxWidth(), maxRows = font.maxRows();
    const int rowBytes = (maxWidth + 7) / 8;
    std::fill(buffer.begin(), buffer.end(), GLubyte(0));
    if (!glyph) {
        glBitmap(0, 0, 0, 0, 0, 0, nullptr);
        return;
    }
    const int rows = std::min(glyph->rows, maxRows);
    const int copyBytes = std::min((glyph->width + 7) / 8, std::min(glyph->pitch, rowBytes));
    for (int r = 0; r < rows && glyph->pixels.count() > 0; ++r)
        std::memcpy(&buffer[size_t((rows - 1 - r) * rowBytes)], &glyph->pixels[r * glyph->pitch],
                    size_t(copyBytes));
    glBitmap(maxWidth, maxRows, float(-glyph->left), float(glyph->rows - glyph->top),
             float(glyph->advanceX), 0, buffer.data());
}

// Tightly packed one-byte-aligned bitmaps for the glyphs; the caller's settings come back.
class GlyphUnpackStore {
public:
    GlyphUnpackStore() {
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        for (GLenum name : {GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST, GL_UNPACK_ROW_LENGTH,
                            GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS})
            glPixelStorei(name, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    ~GlyphUnpackStore() { glPopClientAttrib(); }
    GlyphUnpackStore(const GlyphUnpackStore&) = delete;
    GlyphUnpackStore& operator=(const GlyphUnpackStore&) = delete;
};

std::vector<GLubyte> glyphBuffer(const KtFont& font) {
    return std::vector<GLubyte>(size_t(std::max(font.maxRows(), 1)) *
                                size_t(std::max((font.maxWidth() + 7) / 8, 1)));
}

// The text's bytes with those outside the glyph range (128 and above) drawn as blanks.
std::string drawableBytes(const char* text) {
    std::string bytes(text);
    for (char& c : bytes)
        if (static_cast<unsigned char>(c) >= 128)
            c = ' ';
    return bytes;
}

} // namespace

KtFont* KgwGLFont(bool monochrome) {
    const float scaled = KgGLFontScale() * float(BaseSizes[currentIndex()]);
    int pointSize = int(std::floor(double(scaled) + 0.5));
    const int style = pointSize > 23 ? 1 : 0;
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

void KgwMakeBitmapGlyphLists(const KtFont& font, int first, int count, unsigned firstList) {
    std::vector<GLubyte> buffer = glyphBuffer(font);
    GlyphUnpackStore store;
    for (int c = first; c < first + count; ++c) {
        glNewList(firstList + unsigned(c - first), GL_COMPILE);
        bitmapGlyph(font, c, buffer);
        glEndList();
    }
}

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
    return 0;
}

void KgwFontSizes(KtDArray<int>& sizes) {
    sizes.resize(0);
    for (int size : BaseSizes)
        sizes.append(size);
}

void KgwDrawBitmapText(const char* text) {
    if (!text || !*text)
        return;
    const GLXContext context = glXGetCurrentContext();
    const int index = currentIndex();
    const float scale = KgGLFontScale();
    TextRecord* record = textRecords;
    while (record && !(record->context == context && record->fontIndex == index &&
                       record->fontScale == scale))
        record = record->next;
    const std::string bytes = drawableBytes(text);
    if (!record) {
        KtFont* font = KgwGLFont(true);
        if (!font)
            return;
        GLint compiling = 0;
        glGetIntegerv(GL_LIST_INDEX, &compiling);
        if (compiling != 0) {
            // Lists cannot be made inside another list's compile: draw the glyphs themselves.
            std::vector<GLubyte> buffer = glyphBuffer(*font);
            GlyphUnpackStore store;
            for (unsigned char c : bytes)
                bitmapGlyph(*font, c, buffer);
            return;
        }
        KgReportGLErrors("Before creating bitmap font display lists");
        const GLuint base = glGenLists(128);
        if (base == 0) {
            std::fputs("Out of display lists for GL font\n", stderr);
            KgReportGLErrors("Error converting string to bitmap font");
            std::abort();
        }
        KgwMakeBitmapGlyphLists(*font, 32, 96, base + 32);
        record = new TextRecord{context, index, scale, base, 128, textRecords};
        textRecords = record;
    }
    glPushAttrib(GL_LIST_BIT);
    glListBase(record->listBase);
    glCallLists(GLsizei(bytes.size()), GL_UNSIGNED_BYTE, bytes.data());
    glPopAttrib();
}

int KgwBitmapTextHeight() {
    const KtFont* font = KgwGLFont(true);
    return font ? font->ascent() + font->belowBaseline() : 0;
}

int KgwBitmapTextWidth(const char* text) {
    const KtFont* font = KgwGLFont(true);
    return font ? font->textWidth(text) : 0;
}

int KgwBitmapTextAscent() {
    const KtFont* font = KgwGLFont(true);
    return font ? font->ascent() : 0;
}

int KgwBitmapTextMaxAscent() {
    return KgwBitmapTextAscent();
}

int KgwBitmapTextDescent() {
    const KtFont* font = KgwGLFont(true);
    return font ? font->belowBaseline() : 0;
}

void KgwForgetTextLists(GLXContext context) {
    TextRecord** link = &textRecords;
    while (*link) {
        TextRecord* record = *link;
        if (record->context != context) {
            link = &record->next;
            continue;
        }
        glDeleteLists(record->listBase, record->listCount);
        *link = record->next;
        delete record;
    }
}

int KgwTextListRecordCount() {
    int n = 0;
    for (const TextRecord* record = textRecords; record; record = record->next)
        ++n;
    return n;
}
