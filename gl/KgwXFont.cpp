/*
 * Draws GL text with X core fonts and answers their metrics. The GL font index, held to 0 to 6,
 * selects a font that is loaded once into its slot. The first draw in a context makes a block of
 * display lists for that font and records it; later draws find the record by context and index and
 * only call the lists. The metrics read the font alone and need no lists.
 */
#include "gl/KgwXFont.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gl/KgDrawingArea.h"
#include "gl/KgGL.h"
#include "gl/KgwGLFont.h"

namespace {

// The eighth field of an X font name is the size in tenths of a point, so 120 is 12 points and 640
// is 64.
const char* const XFontNames[7] = {
    "-adobe-helvetica-medium-r-normal-*-*-120-*-*-*-*-*-*",
    "-adobe-helvetica-bold-r-normal-*-*-180-*-*-*-*-*-*",
    "-adobe-helvetica-bold-r-normal-*-*-240-*-*-*-*-*-*",
    "-*-helvetica-bold-r-normal-*-*-300-*-*-*-*-*-*",
    "-*-helvetica-bold-r-normal-*-*-360-*-*-*-*-*-*",
    "-*-helvetica-bold-r-normal-*-*-480-*-*-*-*-*-*",
    "-*-helvetica-bold-r-normal-*-*-640-*-*-*-*-*-*",
};

// The loaded fonts, one slot per font index; they live as long as the program.
XFontStruct* xFonts[7] = {};

// Lists made for one (context, font index), newest first.
struct XFontRecord {
    GLXContext context;
    int fontIndex;
    // Character c has list listBase + c, so drawing needs no offset for the font's lowest
    // character.
    GLuint listBase;
    int listCount;
    XFontRecord* next;
};
XFontRecord* xFontRecords = nullptr;

int currentIndex() {
    const int index = KgGLFontIndex();
    return index < 0 ? 0 : (index > 6 ? 6 : index);
}

} // namespace

const char* KgwXFontName(int index) {
    return XFontNames[index < 0 ? 0 : (index > 6 ? 6 : index)];
}

XFontStruct* KgwXFont() {
    const int index = currentIndex();
    if (xFonts[index])
        return xFonts[index];
    Display* display = KgGLDisplay();
    if (!display)
        display = glXGetCurrentDisplay();
    if (!display)
        return nullptr;
    xFonts[index] = XLoadQueryFont(display, XFontNames[index]);
    if (!xFonts[index]) {
        std::fprintf(stderr, "Font not found: %s\n", XFontNames[index]);
        std::fputs("No font found for GL\n", stderr);
        std::exit(0);
    }
    return xFonts[index];
}

void KgwDrawXFontText(const char* text) {
    if (!text || !*text)
        return;
    XFontStruct* font = KgwXFont();
    if (!font)
        return;
    const GLXContext context = glXGetCurrentContext();
    const int index = currentIndex();
    XFontRecord* record = xFontRecords;
    while (record && !(record->context == context && record->fontIndex == index))
        record = record->next;
    const int lowest = int(font->min_char_or_byte2);
    const int highest = int(font->max_char_or_byte2);
    if (!record) {
        GLint compiling = 0;
        glGetIntegerv(GL_LIST_INDEX, &compiling);
        if (compiling != 0)
            return; // lists cannot be made inside another list's compile
        // Errors from before are reported as theirs; those glXUseXFont leaves are dropped:
        // Mesa flags GL_OUT_OF_MEMORY for characters without a bitmap, yet makes every list.
        KgReportGLErrors("Before creating X font display lists");
        // The block starts at character 0 rather than at lowest: with characters 32 to 255 it
        // takes 256 lists, and glXUseXFont fills them from base + 32.
        const GLuint base = KgwReserveFontLists(highest + 1);
        if (base == 0)
            return;
        glXUseXFont(font->fid, lowest, highest - lowest + 1, int(base) + lowest);
        for (int i = 0; i < 64 && KgGLErrorPending(); ++i) {
        }
        record = new XFontRecord{context, index, base, highest + 1, xFontRecords};
        xFontRecords = record;
    }
    // A byte beyond the font's characters would call a list outside the block.
    std::string bytes(text);
    // Without the unsigned cast a byte such as 200 would be negative where char is signed, and
    // would pass this test.
    for (char& c : bytes)
        if (int(static_cast<unsigned char>(c)) > highest)
            c = ' ';
    // The list base is GL state that the caller may rely on; popping the attribute group brings it
    // back.
    glPushAttrib(GL_LIST_BIT);
    glListBase(record->listBase);
    glCallLists(GLsizei(bytes.size()), GL_UNSIGNED_BYTE, bytes.data());
    glPopAttrib();
}

int KgwXFontTextHeight() {
    const XFontStruct* font = KgwXFont();
    return font ? font->ascent + font->descent : 0;
}

int KgwXFontTextWidth(const char* text) {
    XFontStruct* font = KgwXFont();
    if (!font || !text)
        return 0;
    return XTextWidth(font, text, int(std::char_traits<char>::length(text)));
}

int KgwXFontAscent() {
    const XFontStruct* font = KgwXFont();
    return font ? font->ascent : 0;
}

int KgwXFontMaxAscent() {
    const XFontStruct* font = KgwXFont();
    if (!font)
        return 0;
    return currentIndex() == 0 ? font->ascent - 2 : font->ascent;
}

int KgwXFontDescent() {
    const XFontStruct* font = KgwXFont();
    return font ? font->descent : 0;
}

// link points at the pointer that leads to the current record, so the head and later records are
// unlinked alike. After a removal it stays put, since it already leads to the next record.
void KgwForgetXFontLists(GLXContext context) {
    XFontRecord** link = &xFontRecords;
    while (*link) {
        XFontRecord* record = *link;
        if (record->context != context) {
            link = &record->next;
            continue;
        }
        glDeleteLists(record->listBase, record->listCount);
        *link = record->next;
        delete record;
    }
}

int KgwXFontListRecordCount() {
    int n = 0;
    for (const XFontRecord* record = xFontRecords; record; record = record->next)
        ++n;
    return n;
}
