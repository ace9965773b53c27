// Bitmap fonts for the OpenGL views: KtFont holds the glyphs of the printable ASCII characters
// rendered once with FreeType from the built-in Liberation fonts; KtFontCache keeps them.
#ifndef TOOLKIT_KTFONT_H
#define TOOLKIT_KTFONT_H

#include "toolkit/KtArray.h"

#include <cstdint>
#include <iosfwd>

struct KtByteBuffer;

class KtFont {
public:
    static constexpr int FirstCode = 32;
    static constexpr int LastCode = 127;
    static constexpr int GlyphCount = LastCode - FirstCode + 1;
    static constexpr int MinPointSize = 5;
    enum Style { Regular = 0, Bold = 1, Italic = 2, BoldItalic = 3 };

    // One rendered character, owned by its font.
    struct GlyphBitmap {
        int left = 0;     // horizontal offset of the bitmap from the pen position
        int top = 0;      // rows of the bitmap above the baseline
        int advanceX = 0; // pen advance in whole pixels
        int advanceY = 0;
        KtArray<unsigned char> pixels; // rows * pitch bytes, top row first; empty without pixels
        int rows = 0;
        int width = 0;
        int pitch = 0;        // bytes per row
        int16_t numGrays = 0; // grey levels of the rendering
    };

    // Stores the parameters, zeroes the metrics and makes 96 empty glyph slots. A point size
    // below 5 is rendered at 5 but kept as given for matching.
    KtFont(bool monochrome, int style, int pointSize, bool monospace);
    ~KtFont();
    KtFont(const KtFont&) = delete;
    KtFont& operator=(const KtFont&) = delete;

    // Renders the 96 glyphs; messages go to the default message list. True on success.
    bool render();
    // Sum of the advances of the text's characters; other bytes count as spaces. Null gives 0.
    int textWidth(const char* text) const;

    // The glyph of a character code 32 to 127, or null (also before rendering).
    const GlyphBitmap* glyph(int code) const;

    bool monochrome() const { return _monochrome; }
    int style() const { return _style; }
    int pointSize() const { return _pointSize; }
    bool monospace() const { return _monospace; }
    int ascent() const { return _ascent; }
    int belowBaseline() const { return _belowBaseline; }
    int maxWidth() const { return _maxWidth; }
    int maxPitch() const { return _maxPitch; }
    int maxRows() const { return _maxRows; }

private:
    void _freeGlyphs();

    bool _monochrome;
    int _style;
    int _pointSize;
    bool _monospace;
    int _ascent;
    int _belowBaseline;
    int _maxWidth;
    int _maxPitch;
    int _maxRows;
    KtArray<GlyphBitmap*> _glyphs; // index code - 32; owned
};

// The fonts created so far; owns them. Fonts are never removed.
class KtFontCache : public KtDArray<KtFont*> {
public:
    KtFontCache() {}
    ~KtFontCache() override;
    KtFontCache(const KtFontCache&) = delete;
    KtFontCache& operator=(const KtFontCache&) = delete;

    // The cached font with all four parameters equal, or a newly rendered one appended to the
    // cache. False when rendering fails; the failure is described on the standard error stream.
    static bool getFont(KtFontCache& cache, KtFont*& outFont, bool monochrome, int style,
                        int pointSize, bool monospace);
};

// Fills out with a new heap copy (delete[] start) of the built-in TrueType file for the style
// (0 to 3) and family. False, with an empty buffer, for a style outside 0 to 3.
bool KtFontData(KtByteBuffer& out, int style, bool monospace);

// Diagnostic: prints the outline of glyph index 36 of the regular proportional font at 50 points.
// Ends the process with status 1 when a FreeType step fails; a failure to close FreeType is
// reported on the default message list.
void KtDumpGlyphOutline(std::ostream& os);

#endif
