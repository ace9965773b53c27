// Colours: packing, blending, HSV conversion and the hexadecimal text form.
#include "math/KtColor.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

namespace {

// Not a number fails both comparisons and comes back unchanged.
float clamp01(float v) {
    if (v > 1.0f)
        return 1.0f;
    if (v < 0.0f)
        return 0.0f;
    return v;
}

// The mask follows the shift, so the sign bits that a negative packed value drags in are dropped.
float channel(int packed, int shift) {
    return float((packed >> shift) & 0xff) / 255.0f;
}

} // namespace

std::ostream& KtFColor::printOn(std::ostream& os) const {
    return os << "[ " << r << ", " << g << ", " << b << " ]";
}

// A channel above 1 spills into its neighbour: red 2.0 becomes 510, or 0x1fe, whose top bit lands
// in green.
int KtPackRGB(float r, float g, float b) {
    // The half is added in double: in float a product just below one half would round up to 1.
    return int(r * 255 + 0.5) | (int(g * 255 + 0.5) << 8) | (int(b * 255 + 0.5) << 16);
}

void KtUnpackRGB(int packed, float& r, float& g, float& b) {
    r = channel(packed, 0);
    g = channel(packed, 8);
    b = channel(packed, 16);
}

void KtSplitPackedColor(int packed, unsigned char& high, unsigned char& middle,
                        unsigned char& low) {
    high = (unsigned char)((packed >> 16) & 0xff);
    middle = (unsigned char)((packed >> 8) & 0xff);
    low = (unsigned char)(packed & 0xff);
}

int KtJoinPackedColor(unsigned char high, unsigned char middle, unsigned char low) {
    return (int(high) << 16) | (int(middle) << 8) | int(low);
}

// For example 0x00112233 becomes 0x00332211; the middle byte stays where it is.
int KtSwapRedBlue(int color) {
    return ((color & 0xff) << 16) | (color & 0xff00) | ((color >> 16) & 0xff);
}

void KtSwapRedBlue(int& out, int color) {
    out = KtSwapRedBlue(color);
}

// A t outside 0 to 1 extrapolates past a or b before the clamp cuts each channel back.
KtPoint KtBlendPackedColors(int a, int b, float t) {
    const float u = 1.0f - t;
    return KtPoint(clamp01(channel(a, 0) * u + channel(b, 0) * t),
                   clamp01(channel(a, 8) * u + channel(b, 8) * t),
                   clamp01(channel(a, 16) * u + channel(b, 16) * t));
}

// Truncates where KtPackRGB rounds: halfway between 0x00 and 0xff a channel is 127.5 and packs as
// 127, not 128. The blend is already clamped, so no channel reaches into the next byte.
int KtBlendPackedColorsPacked(int a, int b, float t) {
    const KtPoint c = KtBlendPackedColors(a, b, t);
    return int(c.x * 255) | (int(c.y * 255) << 8) | (int(c.z * 255) << 16);
}

KtFColor KtBlendColors(const KtFColor& a, const KtFColor& b, float t) {
    const float u = 1.0f - t;
    return KtFColor(clamp01(a.r * u + b.r * t), clamp01(a.g * u + b.g * t),
                    clamp01(a.b * u + b.b * t));
}

// Each sixth of the hue circle holds one channel at v, one at the minimum m, and ramps the third
// between them. Hue 0.25 with s = v = 1 lies in the second sixth: f = 0.5, so red falls to 0.5,
// green is 1 and blue 0.
KtPoint KtHSVToRGB(const KtPoint& hsv) {
    const float h = hsv.x, s = hsv.y, v = hsv.z;
    float r = 0, g = 0, b = 0;
    if (v == 0.0f)
        return KtPoint(0, 0, 0);
    // Without saturation the hue does not matter, and the result is grey even for a hue outside 0
    // to 1.
    if (s == 0.0f)
        return KtPoint(v, v, v);
    const float m = v - s * v;
    const float sixth = 1.0f / 6.0f, third = 1.0f / 3.0f, half = 1.0f / 2.0f;
    const float twoThirds = 2.0f / 3.0f, fiveSixths = 5.0f / 6.0f;
    // A negative hue also lands here; with full saturation its green goes below 0 and the final
    // clamp makes it 0.
    if (h <= sixth) {
        r = v;
        g = m + 6 * h * (v - m);
        b = m;
    } else if (h <= third) {
        const float f = (h - sixth) * 6;
        r = v + (m - v) * f;
        g = v;
        b = m;
    } else if (h <= half) {
        const float f = (h - third) * 6;
        r = m;
        g = v;
        b = m + (v - m) * f;
    } else if (h <= twoThirds) {
        const float f = (h - half) * 6;
        r = m;
        g = v + (m - v) * f;
        b = v;
    } else if (h <= fiveSixths) {
        const float f = (h - twoThirds) * 6;
        r = m + (v - m) * f;
        g = m;
        b = v;
    } else if (h <= 1.0f) {
        const float f = (h - fiveSixths) * 6;
        r = v;
        g = m;
        b = v + (m - v) * f;
    } // a hue above 1 or not a number stays black
    return KtPoint(clamp01(r), clamp01(g), clamp01(b));
}

// Undoes KtHSVToRGB: for (0.5, 1, 0) green is largest, so h = (0 - 0.5) / 1 + 2 = 1.5, and a sixth
// of that is 0.25.
KtPoint KtRGBToHSV(const KtPoint& rgb) {
    const float r = rgb.x, g = rgb.y, b = rgb.z;
    const float mx = std::max(b, std::max(g, r));
    const float mn = std::min(b, std::min(g, r));
    // Black has no hue or saturation, and returning here keeps delta / mx from dividing by 0.
    if (mx == 0.0f)
        return KtPoint(0, 0, 0);
    const float delta = mx - mn;
    float h = 0.0f;
    // Grey keeps hue 0, since the quotients below would divide by 0.
    if (delta != 0.0f) {
        if (r == mx)
            h = (g - b) / delta;
        else if (g == mx)
            h = (b - r) / delta + 2;
        else
            h = (r - g) / delta + 4;
        h /= 6;
        // Only the red branch can go negative, when blue exceeds green: (1, 0, 0.5) gives -0.083,
        // which wraps to 0.917.
        if (h < 0)
            h += 1;
    }
    return KtPoint(h, delta / mx, mx);
}

int KtHSVToPacked(float h, float s, float v) {
    const KtPoint rgb = KtHSVToRGB(KtPoint(h, s, v));
    return KtPackRGB(rgb.x, rgb.y, rgb.z);
}

// Bits 16-23 are printed first as red, so a 0x00BBGGRR colour has to go through KtSwapRedBlue
// before it comes here. Bits 24-31 are dropped.
KtStr KtColorToHex(int color) {
    KtStr out("");
    out.format("#%02x%02x%02x", (color >> 16) & 0xff, (color >> 8) & 0xff, color & 0xff);
    return out;
}

// For "  #ff8000 x" start is 2, end is 9 and color 0xff8000. On failure color is left alone; start
// is not written for null or empty text, and otherwise start and end both stand at the first
// character that is not white space.
bool KtParseColorText(const char* text, int& color, int& start, int& end) {
    end = 0;
    if (!text || !*text)
        return false;
    int i = 0;
    while (text[i] && isspace((unsigned char)text[i]))
        end = ++i;
    start = i;
    // A colour has to be followed by white space or the end of the text, so "#ff8000;" is refused.
    const auto endsHere = [](char c) { return c == '\0' || isspace((unsigned char)c); };
    if (text[i] == '#') {
        int digits = 0;
        while (isxdigit((unsigned char)text[i + 1 + digits]))
            ++digits;
        // The digit count is tested first, so text[i + 7] is read only when six digits are known
        // to precede it.
        if (digits != 6 || !endsHere(text[i + 7]))
            return false;
        unsigned red, green, blue;
        if (sscanf(text + i + 1, "%02x%02x%02x", &red, &green, &blue) != 3)
            return false;
        end = i + 7;
        color = int((red << 16) | (green << 8) | blue);
        return true;
    }
    if (text[i] == '0') {
        // Only a lower-case x is accepted.
        if (text[i + 1] != 'x')
            return false;
        int digits = 0;
        while (isxdigit((unsigned char)text[i + 2 + digits]))
            ++digits;
        if (digits == 0 || !endsHere(text[i + 2 + digits]))
            return false;
        // strtoull skips the 0x itself. Of a longer number the low 32 bits are kept, so
        // 0x1ff000000 gives 0xff000000; a value beyond 64 bits saturates and gives 0xffffffff.
        const unsigned long long value = strtoull(text + i, nullptr, 16);
        end = i + 2 + digits;
        color = int((unsigned)(value & 0xffffffffULL));
        return true;
    }
    return false;
}

// Parses into a local so that color changes only on success. White space before or after the
// colour makes it fail, though KtParseColorText accepts both.
bool KtParseWholeColorText(const char* text, int& color) {
    int start = 0, end = 0, value = 0;
    if (!KtParseColorText(text, value, start, end))
        return false;
    if (start != 0 || text[end] != '\0')
        return false;
    color = value;
    return true;
}
