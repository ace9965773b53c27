// Colours: the packed int form 0x00BBGGRR, the float colour KtFColor, RGB and HSV conversion,
// blending, and the hexadecimal text form with its parser.
#ifndef MATH_KTCOLOR_H
#define MATH_KTCOLOR_H

#include "math/KtPoint.h"
#include "toolkit/KtStr.h"

#include <iosfwd>

// RGB colour of three floats, normally 0 to 1; the base of material and light colours.
class KtFColor {
public:
    KtFColor() : r(0.0f), g(0.0f), b(0.0f) {}
    KtFColor(float red, float green, float blue) : r(red), g(green), b(blue) {}
    virtual ~KtFColor() {}

    std::ostream& printOn(std::ostream& os) const;

    float r, g, b;
};

// Packs channels of 0 to 1 into 0x00BBGGRR, rounding to the nearest byte (no clamping).
int KtPackRGB(float r, float g, float b);
void KtUnpackRGB(int packed, float& r, float& g, float& b);
// Bits 16-23, 8-15 and 0-7, in that order, and back.
void KtSplitPackedColor(int packed, unsigned char& high, unsigned char& middle, unsigned char& low);
int KtJoinPackedColor(unsigned char high, unsigned char middle, unsigned char low);
// Exchanges bits 0-7 and 16-23 (0x00BBGGRR to 0x00RRGGBB and back), clearing bits 24-31.
int KtSwapRedBlue(int color);
void KtSwapRedBlue(int& out, int color);

// Per-channel blend a*(1 - t) + b*t, clamped to 0..1.
KtPoint KtBlendPackedColors(int a, int b, float t);
int KtBlendPackedColorsPacked(int a, int b, float t);
KtFColor KtBlendColors(const KtFColor& a, const KtFColor& b, float t);

// HSV (x hue, y saturation, z value, all 0 to 1) and RGB (x red, y green, z blue).
KtPoint KtHSVToRGB(const KtPoint& hsv);
KtPoint KtRGBToHSV(const KtPoint& rgb);
int KtHSVToPacked(float h, float s, float v);

// "#rrggbb" of a 0x00RRGGBB colour.
KtStr KtColorToHex(int color);
// Reads "#rrggbb" (giving 0x00RRGGBB) or "0x..." after leading white space; start and end are
// the indexes of the colour text's first character and of the character after it.
bool KtParseColorText(const char* text, int& color, int& start, int& end);
// The same, true only when the colour is the whole text.
bool KtParseWholeColorText(const char* text, int& color);

#endif
