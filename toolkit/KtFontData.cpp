// The built-in TrueType data: the Liberation fonts, embedded by the build
// (cmake/VandraEmbed.cmake).
#include "toolkit/KtFont.h"

#include "toolkit/KtStringStream.h"

#include <cstring>

// Looks up one of eight embedded font files by family and style and hands out a heap copy of its
// bytes. The arrays are declared without a length, so each comes with a size variable, and the
// table pairs the two for the lookup.
extern const unsigned char KtFontBytes_LiberationSans_Regular[];
extern const unsigned long KtFontBytes_LiberationSans_Regular_size;
extern const unsigned char KtFontBytes_LiberationSans_Bold[];
extern const unsigned long KtFontBytes_LiberationSans_Bold_size;
extern const unsigned char KtFontBytes_LiberationSans_Italic[];
extern const unsigned long KtFontBytes_LiberationSans_Italic_size;
extern const unsigned char KtFontBytes_LiberationSans_BoldItalic[];
extern const unsigned long KtFontBytes_LiberationSans_BoldItalic_size;
extern const unsigned char KtFontBytes_LiberationMono_Regular[];
extern const unsigned long KtFontBytes_LiberationMono_Regular_size;
extern const unsigned char KtFontBytes_LiberationMono_Bold[];
extern const unsigned long KtFontBytes_LiberationMono_Bold_size;
extern const unsigned char KtFontBytes_LiberationMono_Italic[];
extern const unsigned long KtFontBytes_LiberationMono_Italic_size;
extern const unsigned char KtFontBytes_LiberationMono_BoldItalic[];
extern const unsigned long KtFontBytes_LiberationMono_BoldItalic_size;

namespace {

// The size is kept by address because its value is defined in another source file; the table then
// needs only addresses and is ready before any constructor of a static object runs.
struct FontBytes {
    const unsigned char* bytes;
    const unsigned long* size;
};

// By family (proportional, monospaced), then by style.
const FontBytes kFonts[2][4] = {
    {{KtFontBytes_LiberationSans_Regular, &KtFontBytes_LiberationSans_Regular_size},
     {KtFontBytes_LiberationSans_Bold, &KtFontBytes_LiberationSans_Bold_size},
     {KtFontBytes_LiberationSans_Italic, &KtFontBytes_LiberationSans_Italic_size},
     {KtFontBytes_LiberationSans_BoldItalic, &KtFontBytes_LiberationSans_BoldItalic_size}},
    {{KtFontBytes_LiberationMono_Regular, &KtFontBytes_LiberationMono_Regular_size},
     {KtFontBytes_LiberationMono_Bold, &KtFontBytes_LiberationMono_Bold_size},
     {KtFontBytes_LiberationMono_Italic, &KtFontBytes_LiberationMono_Italic_size},
     {KtFontBytes_LiberationMono_BoldItalic, &KtFontBytes_LiberationMono_BoldItalic_size}},
};

} // namespace

// The family picks the row and the style the column: style 3 with monospace set gives
// kFonts[1][3], the bold italic Mono font.
bool KtFontData(KtByteBuffer& out, int style, bool monospace) {
    // What the buffer pointed to before is not freed, so a caller reusing one must release it
    // first.
    out.start = out.end = nullptr;
    if (style < KtFont::Regular || style > KtFont::BoldItalic)
        return false;
    const FontBytes& font = kFonts[monospace ? 1 : 0][style];
    // The caller owns the copy. The end is one past the last byte, so end - start is the file
    // size, and no terminator is added.
    out.start = new char[*font.size];
    out.end = out.start + *font.size;
    memcpy(out.start, font.bytes, *font.size);
    return true;
}
