// Rendering of the built-in fonts with FreeType, the font cache and the outline dump.
#include "toolkit/KtFont.h"

#include "toolkit/KtMessageList.h"
#include "toolkit/KtStringStream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

namespace {

// FreeType's own table of error texts.
// clang-format off
#undef FTERRORS_H_
// The three macros turn FreeType's error header into the rows of the table: each entry becomes a
// pair of code and text, and the end of the list adds a row with a null text and closes the
// initializer, semicolon included. The include guard is undefined first because the FreeType
// headers above may have read this header already, and it would then expand to nothing.
#define FT_ERRORDEF(e, v, s) {e, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}};
const struct {
    int code;
    const char* text;
} kFreeTypeErrors[] =
#include FT_ERRORS_H
    // clang-format on

    const char * freeTypeErrorText(int code) {
    // The row with the null text ends the search, so a code that is not in the table falls through
    // to the fixed text.
    for (int i = 0; kFreeTypeErrors[i].text; ++i)
        if (kFreeTypeErrors[i].code == code)
            return kFreeTypeErrors[i].text;
    return "unknown error";
}

// A FreeType library and one memory face over a built-in font, closed in the order the
// rendering requires, with their messages.
class FaceSession {
public:
    ~FaceSession() { close(); }

    // A failure may leave the library open and the data allocated; close, run by the destructor at
    // the latest, gives back whatever was obtained.
    bool open(int style, bool monospace) {
        if (FT_Init_FreeType(&_library) != 0) {
            _library = nullptr;
            KtReportError("Unable to init Freetype.");
            return false;
        }
        // FreeType reads the font from this buffer for as long as the face is open and makes no
        // copy, which is why the session keeps the buffer as a member.
        if (!KtFontData(_data, style, monospace) ||
            FT_New_Memory_Face(_library, reinterpret_cast<const FT_Byte*>(_data.start),
                               static_cast<FT_Long>(_data.end - _data.start), 0, &_face) != 0) {
            _face = nullptr;
            KtReportError("Unable to create new Font from data.");
            return false;
        }
        return true;
    }
    // The order matters: the face belongs to the library and reads from the data, so the face goes
    // first and the bytes last. Every member is reset on the way, so a second call, such as the
    // destructor's after an explicit close, does nothing.
    void close() {
        if (_face && FT_Done_Face(_face) != 0)
            KtReportError("Unable to deallocate font.");
        _face = nullptr;
        if (_library && FT_Done_FreeType(_library) != 0)
            KtReportError("Unable to de-init Freetype.");
        _library = nullptr;
        delete[] _data.start;
        _data.start = _data.end = nullptr;
    }
    FT_Face face() const { return _face; }

private:
    FT_Library _library = nullptr;
    FT_Face _face = nullptr;
    KtByteBuffer _data;
};

} // namespace

KtFont::KtFont(bool monochrome, int style, int pointSize, bool monospace)
    : _monochrome(monochrome), _style(style), _pointSize(pointSize), _monospace(monospace),
      _ascent(0), _belowBaseline(0), _maxWidth(0), _maxPitch(0), _maxRows(0) {
    _glyphs.resize(GlyphCount, nullptr);
}

KtFont::~KtFont() {
    _freeGlyphs();
}

// Empties the slots without removing them, so the index of code - 32 stays valid and render can
// fill them again.
void KtFont::_freeGlyphs() {
    for (int i = 0; i < _glyphs.count(); ++i) {
        delete _glyphs[i];
        _glyphs[i] = nullptr;
    }
}

const KtFont::GlyphBitmap* KtFont::glyph(int code) const {
    if (code < FirstCode || code > LastCode)
        return nullptr;
    return _glyphs[code - FirstCode];
}

// Renders one character after another through FreeType's single glyph slot, copying each result
// into a GlyphBitmap of its own and gathering the maxima on the way. A failure returns at once:
// glyphs finished by then stay in their slots until the next render or the destructor, and the
// session closes itself.
bool KtFont::render() {
    _freeGlyphs();
    _ascent = _belowBaseline = _maxWidth = _maxPitch = _maxRows = 0;

    FaceSession session;
    if (!session.open(_style, _monospace))
        return false;
    FT_Face face = session.face();
    // Sizes are in 64ths of a point, and zero resolutions mean 72 dpi, where a point is a pixel:
    // size 12 passes 768 and gives 12 pixels per em, while size 3 is raised to 5 and passes 320.
    const int size = _pointSize < MinPointSize ? MinPointSize : _pointSize;
    if (FT_Set_Char_Size(face, 0, size * 64, 0, 0) != 0) {
        KtReportError("Unable to set font pixel size.");
        return false;
    }

    int largestTop = 0;
    for (int code = FirstCode; code <= LastCode; ++code) {
        // A character the font lacks gets index 0, the font's missing-glyph shape, and is rendered
        // like the others.
        const FT_UInt index = FT_Get_Char_Index(face, code);
        if (FT_Load_Glyph(face, index, FT_LOAD_FORCE_AUTOHINT) != 0) {
            KtReportError("Unable to load font glyph.");
            return false;
        }
        const FT_Error error =
            FT_Render_Glyph(face->glyph, _monochrome ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL);
        if (error != 0) {
            KtReportError("Unable to render font glyph for character %d: error code %d: %s.", code,
                          error, freeTypeErrorText(error));
            return false;
        }
        // The next FT_Load_Glyph overwrites this slot and its bitmap, so everything needed later
        // is copied out below.
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        GlyphBitmap* g = new GlyphBitmap;
        // Stored before it is filled, so that the font owns the glyph from here on.
        _glyphs[code - FirstCode] = g;
        g->left = slot->bitmap_left;
        g->top = slot->bitmap_top;
        // Advances come in 64ths of a pixel: 448 >> 6 gives 7.
        g->advanceX = static_cast<int>(slot->advance.x >> 6);
        g->advanceY = static_cast<int>(slot->advance.y >> 6);
        g->rows = static_cast<int>(bitmap.rows);
        g->width = static_cast<int>(bitmap.width);
        // The pitch is in bytes, not pixels: a monochrome row packs eight pixels into a byte, so
        // it can be smaller than the width. The sign only tells the row order and is dropped,
        // since the copy is stored top row first.
        g->pitch = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
        g->numGrays = static_cast<int16_t>(bitmap.num_grays);
        // A blank such as the space keeps its advance but has no pixels to copy, and it takes no
        // part in the maxima.
        if (g->rows * g->pitch == 0)
            continue;
        g->pixels.resize(g->rows * g->pitch);
        for (int row = 0; row < g->rows; ++row) {
            // A negative pitch stores the bottom row first.
            const int from = bitmap.pitch < 0 ? g->rows - 1 - row : row;
            memcpy(&g->pixels[row * g->pitch], bitmap.buffer + from * g->pitch, g->pitch);
        }
        if (g->width > _maxWidth)
            _maxWidth = g->width;
        if (g->pitch > _maxPitch)
            _maxPitch = g->pitch;
        if (g->rows > _maxRows)
            _maxRows = g->rows;
        if (g->top > largestTop)
            largestTop = g->top;
    }
    session.close();
    _ascent = largestTop;
    // The rows of the tallest bitmap that remain after the ascent: 15 rows with an ascent of 12
    // give 3.
    _belowBaseline = _maxRows - _ascent;
    return true;
}

// Adds whole-pixel advances without kerning. Before rendering the slots are null and the width is
// 0.
int KtFont::textWidth(const char* text) const {
    if (!text)
        return 0;
    int width = 0;
    // Read as unsigned, so that bytes from 128 up compare as large values and become spaces; a
    // two-byte UTF-8 character therefore counts as two spaces.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const int code = (*p >= FirstCode && *p <= LastCode) ? *p : FirstCode;
        const GlyphBitmap* g = _glyphs[code - FirstCode];
        if (g)
            width += g->advanceX;
    }
    return width;
}

KtFontCache::~KtFontCache() {
    deleteAll();
}

// Searches linearly, then renders. The size compared is the one asked for, so sizes 3 and 5 make
// two entries although both are rendered at 5. On failure outFont is left as it was and nothing is
// cached, so the next request tries again.
bool KtFontCache::getFont(KtFontCache& cache, KtFont*& outFont, bool monochrome, int style,
                          int pointSize, bool monospace) {
    for (int i = 0; i < cache.count(); ++i) {
        KtFont* font = cache[i];
        if (font->monochrome() == monochrome && font->style() == style &&
            font->pointSize() == pointSize && font->monospace() == monospace) {
            outFont = font;
            return true;
        }
    }
    KtFont* font = new KtFont(monochrome, style, pointSize, monospace);
    if (!font->render()) {
        fprintf(stderr,
                "Unable to create font!!\n  monochrome=%d\n  style=%d\n  point_size=%d\n"
                "  monospaced=%d\n",
                monochrome ? 1 : 0, style, pointSize, monospace ? 1 : 0);
        delete font;
        return false;
    }
    cache.append(font);
    outFont = font;
    return true;
}

namespace {

// Prints an empty line after a FreeType step that worked; otherwise the step's message and the
// code, and ends the process.
void checkStep(std::ostream& os, FT_Error error, const char* message) {
    if (error == 0) {
        os << "\n";
        return;
    }
    os << message << ": " << error << "\n"
       << "program halted\n";
    // Exit does not destroy the callers' local objects, so a stream among them would lose its
    // buffered text without this.
    os.flush();
    exit(1);
}

// True for a bitmap glyph; otherwise hands out the glyph as an outline glyph.
bool isBitmapGlyph(FT_Glyph glyph, FT_OutlineGlyph* outline) {
    if (glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return true;
    *outline = reinterpret_cast<FT_OutlineGlyph>(glyph);
    // The cast holds because an FT_OutlineGlyph record begins with the plain glyph record.
    return false;
}

} // namespace

void KtDumpGlyphOutline(std::ostream& os) {
    FT_Library library;
    checkStep(os, FT_Init_FreeType(&library), "error initializing FT lib");
    KtByteBuffer data;
    KtFontData(data, KtFont::Regular, false);
    FT_Face face;
    checkStep(os,
              FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data.start),
                                 static_cast<FT_Long>(data.end - data.start), 0, &face),
              "error creating face");
    // 3200 is 50 points in 64ths; at 72 dpi that is 50 pixels per em.
    checkStep(os, FT_Set_Char_Size(face, 3200, 3200, 72, 72), "error setting char size");
    // The glyph is loaded but not rendered, since rendering would replace the outline by a bitmap.
    // 36 is an index into the font, not a character code.
    checkStep(os, FT_Load_Glyph(face, 36, FT_LOAD_FORCE_AUTOHINT), "error loading glyph");
    FT_Glyph glyph;
    checkStep(os, FT_Get_Glyph(face->glyph, &glyph), "error getting glyph");
    FT_OutlineGlyph outlineGlyph = nullptr;
    checkStep(os, isBitmapGlyph(glyph, &outlineGlyph) ? 1 : 0, "error getting outline");
    const FT_Outline& outline = outlineGlyph->outline;
    // Runs on across the contours, because each contour entry holds the index of its last point:
    // with ends 3 and 9 the first contour prints points 0 to 3 and the second 4 to 9. Bit 0 of a
    // tag is 1 for a point on the curve and 0 for a control point.
    int point = 0;
    for (int contour = 0; contour < outline.n_contours; ++contour) {
        os << "\nContour " << contour << ":\n";
        for (; point <= outline.contours[contour]; ++point)
            os << "Point " << point << ": X=" << outline.points[point].x
               << " Y=" << outline.points[point].y << " Flag=" << (outline.tags[point] & 1) << "\n";
    }
    // The glyph is a copy separate from the face's slot and has to be freed itself, before the
    // library that made it; the font bytes go last.
    FT_Done_Glyph(glyph);
    FT_Done_Face(face);
    if (FT_Done_FreeType(library) != 0)
        KtReportError("Unable to de-init Freetype.");
    delete[] data.start;
}
