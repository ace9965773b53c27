// Fonts for GL text: the seven sizes chosen by the GL layer's font index and scale, the FreeType
// fonts behind them, and the display lists of their glyphs, made once per GLX context, font
// index and scale. The bitmap set is the one the OpenGL widget installs; the textured set draws
// anti-aliased glyphs as textured quads and can be installed instead with KgSetTextFunctions.
// The two sets keep their lists in one record list found by context, index and scale, so one
// program uses only one of them.
#pragma once

#include "toolkit/KtArray.h"

class KtFont;
typedef struct __GLXcontextRec* GLXContext;

// The font of the current index and scale: point size floor(scale x base + 0.5), at least 1,
// bold above 23 points; null when the font cannot be made.
KtFont* KgwGLFont(bool monochrome);
// Compiles the glyphs of characters first .. first + count - 1 into the lists firstList ...
void KgwMakeBitmapGlyphLists(const KtFont& font, int first, int count, unsigned firstList);
// The same with one texture per glyph, textureNames[c - first] for character c: its size is the
// smallest power of two not below the glyph's width (at least 2) and rows (at least 1).
void KgwMakeTextureGlyphLists(const KtFont& font, int first, int count, unsigned firstList,
                              const unsigned* textureNames);
// Reserves count display lists; 0 when GL has none left, which is reported once on the default
// message list (again only after lists were made since). Text is then left out, never fatal.
unsigned KgwReserveFontLists(int count);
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

// The textured set: the same six operations with the anti-aliased font's metrics. The text is
// drawn from the raster position last set through the GL layer, blended over what is there.
void KgwDrawTextureText(const char* text);
int KgwTextureTextHeight();
int KgwTextureTextWidth(const char* text);
int KgwTextureTextAscent();
int KgwTextureTextMaxAscent();
int KgwTextureTextDescent();

// Forgets the text lists (and the X-font lists, and the textures) made in a context and deletes
// them; the context must be current.
void KgwForgetTextLists(GLXContext context);
// How many contexts, indices and scales have text lists (for checks).
int KgwTextListRecordCount();
// The texture of a character (32 to 127) of the textured set in the context at the current
// index and scale; 0 when none was made (for checks).
unsigned KgwGlyphTexture(GLXContext context, int code);
