// GL text from X core fonts: seven Helvetica fonts, one per GL font index, loaded once on the GL
// display, and their glyphs as display lists made by glXUseXFont once per GLX context and font
// index. A text set that can be installed with KgSetTextFunctions instead of the bitmap set.
#pragma once

#include <X11/Xlib.h>

typedef struct __GLXcontextRec* GLXContext;

// The X font of the current font index, loaded on first use. A font the server does not have
// ends the program (status 0) after "Font not found: <name>" and "No font found for GL" on the
// standard error stream. Null only when there is no display to load from.
XFontStruct* KgwXFont();
// The X font name of a font index (0 to 6).
const char* KgwXFontName(int index);

// The six text operations: text at the current raster position; the font's ascent plus descent,
// XTextWidth, ascent, ascent less 2 for index 0, and descent (0 without a font). Bytes beyond
// the font's highest character draw as blanks.
void KgwDrawXFontText(const char* text);
int KgwXFontTextHeight();
int KgwXFontTextWidth(const char* text);
int KgwXFontAscent();
int KgwXFontMaxAscent();
int KgwXFontDescent();

// Forgets the X-font lists made in a context and deletes them; the context must be current.
void KgwForgetXFontLists(GLXContext context);
// How many contexts and indices have X-font lists (for checks).
int KgwXFontListRecordCount();
