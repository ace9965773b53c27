// Bitmap fonts for GL text: the seven sizes chosen by the GL layer's font index and scale, the
// FreeType fonts behind them, and the display lists of their glyphs, made once per GLX context,
// font index and scale. These are the text operations the OpenGL widget installs.
#pragma once

#include "toolkit/KtArray.h"

class KtFont;
typedef struct __GLXcontextRec* GLXContext;

// The font of the current index and scale: point size floor(scale x base + 0.5), at least 1,
// bold above 23 points; null when the font cannot be made.
KtFont* KgwGLFont(bool monochrome);
// Compiles the glyphs of characters first .. first + count - 1 into the lists firstList ...
void KgwMakeBitmapGlyphLists(const KtFont& font, int first, int count, unsigned firstList);
// The table size nearest to size (of two equally near, the smaller).
int KgwNearestFontSize(int size);
int KgwFontIndexForSize(int size);
// The seven sizes in table order.
void KgwFontSizes(KtDArray<int>& sizes);

// The six text operations: text at the current raster position and the current font's metrics
// (0 without a font).
void KgwDrawBitmapText(const char* text);
int KgwBitmapTextHeight();
int KgwBitmapTextWidth(const char* text);
int KgwBitmapTextAscent();
int KgwBitmapTextMaxAscent();
int KgwBitmapTextDescent();

// Forgets the text lists made in a context and deletes them; the context must be current.
void KgwForgetTextLists(GLXContext context);
// How many contexts, indices and scales have text lists (for checks).
int KgwTextListRecordCount();
