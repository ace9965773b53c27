/*
 * Checks packing, blending, hue conversion and hex text handling of colours against fixed expected
 * values. The packing functions keep red in the low byte, so 0xFF is pure red, while the text
 * functions treat the digits as one hex number, so "#ff8000" is 0xFF8000 with the red digits on
 * top. KtSwapRedBlue converts between the two orders. Computed float triples are compared through
 * expectPoint with a tolerance of 1e-6, while packed values and text must match exactly.
 */
#include "math/KtColor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

void expectPoint(const KtPoint& p, float x, float y, float z, const char* what) {
    EXPECT_NEAR(p.x, x, 1e-6f) << what;
    EXPECT_NEAR(p.y, y, 1e-6f) << what;
    EXPECT_NEAR(p.z, z, 1e-6f) << what;
}

TEST(KtColor, PacksAndUnpacks) {
    // Red 1 gives 255 (0xFF) in the low byte; green 0.5 gives 127.5, which rounds up to 128 (0x80)
    // in the next byte.
    EXPECT_EQ(KtPackRGB(1, 0.5f, 0), 0x80FF);
    EXPECT_EQ(KtPackRGB(0, 0, 1), 0xFF0000);
    // A channel whose product with 255 lies just below one half rounds down to 0 (a float sum
    // with one half would round it up to 1).
    const float justBelowHalf = std::nextafter(0.5f / 255.0f, 0.0f);
    // Confirms that the product really stays under one half in float arithmetic; without that the
    // next check would not test the rounding boundary.
    ASSERT_LT(justBelowHalf * 255, 0.5f);
    EXPECT_EQ(KtPackRGB(justBelowHalf, justBelowHalf, justBelowHalf), 0);
    EXPECT_EQ(KtPackRGB(0.5f / 255.0f, 0, 0), 1);
    float r, g, b;
    KtUnpackRGB(0x80FF, r, g, b);
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(g, 128.0f / 255.0f);
    EXPECT_EQ(b, 0.0f);

    unsigned char hi, mid, lo;
    KtSplitPackedColor(0x123456, hi, mid, lo);
    EXPECT_EQ(hi, 0x12);
    EXPECT_EQ(mid, 0x34);
    EXPECT_EQ(lo, 0x56);
    EXPECT_EQ(KtJoinPackedColor(hi, mid, lo), 0x123456);
    // The top byte 0x7F is dropped, and only the lower three bytes are reordered.
    EXPECT_EQ(KtSwapRedBlue(0x7F123456), 0x563412);
    int out = 0;
    KtSwapRedBlue(out, 0x0000FF);
    EXPECT_EQ(out, 0xFF0000);
}

TEST(KtColor, BlendsTruncateWhenPacked) {
    // Halfway between 255 and 0 is 127.5. The packed blend truncates it to 127 (0x7F), while the
    // float blend keeps the fraction and KtPackRGB then rounds it to 128 (0x80).
    EXPECT_EQ(KtBlendPackedColorsPacked(0xFF, 0xFF0000, 0.5f), 0x7F007F);
    KtPoint c = KtBlendPackedColors(0xFF, 0xFF0000, 0.5f);
    EXPECT_EQ(KtPackRGB(c.x, c.y, c.z), 0x800080);
    c = KtBlendPackedColors(0xFF, 0x00, 2.0f); // clamped
    expectPoint(c, 0, 0, 0, "clamped below");
    KtFColor a(1, 0, 0.5f), b(0, 1, 0.5f);
    // The weight belongs to the second colour: red is 1 * 0.75 + 0 * 0.25 = 0.75.
    KtFColor m = KtBlendColors(a, b, 0.25f);
    EXPECT_FLOAT_EQ(m.r, 0.75f);
    EXPECT_FLOAT_EQ(m.g, 0.25f);
    EXPECT_FLOAT_EQ(m.b, 0.5f);
    m = KtBlendColors(a, b, -1.0f);
    EXPECT_FLOAT_EQ(m.r, 1.0f);
    EXPECT_FLOAT_EQ(m.g, 0.0f);
    std::ostringstream os;
    KtFColor(1, 0.5f, 0).printOn(os);
    EXPECT_EQ(os.str(), "[ 1, 0.5, 0 ]");
}

TEST(KtColor, HSVToRGB) {
    // Hue is a fraction of a full turn, so 1/12 lies halfway between red and yellow. Outside the
    // range 0 to 1 the two sides differ: 1.2 gives black, but -0.1 gives red.
    struct Case {
        KtPoint hsv, rgb;
    } cases[] = {
        {{0, 1, 1}, {1, 0, 0}},
        {{1.0f / 3, 1, 1}, {0, 1, 0}},
        {{2.0f / 3, 1, 1}, {0, 0, 1}},
        {{0.5f, 0, 0.4f}, {0.4f, 0.4f, 0.4f}},
        {{1.2f, 1, 1}, {0, 0, 0}},
        {{0.3f, 1, 0}, {0, 0, 0}},
        {{1.0f / 12, 1, 1}, {1, 0.5f, 0}},
        {{0.75f, 0.5f, 1}, {0.75f, 0.5f, 1}},
        {{-0.1f, 1, 1}, {1, 0, 0}},
        {{1, 1, 1}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        KtPoint rgb = KtHSVToRGB(c.hsv);
        expectPoint(rgb, c.rgb.x, c.rgb.y, c.rgb.z, "hsv to rgb");
    }
    EXPECT_EQ(KtHSVToPacked(0, 1, 1), 0xFF);
}

TEST(KtColor, RGBToHSVAndBack) {
    // Black and grey have no hue of their own and must report hue 0 and saturation 0. For (1, 0,
    // 0.5) the hue would be -1/12, which wraps to 11/12.
    struct Case {
        KtPoint rgb, hsv;
    } cases[] = {
        {{1, 1, 0}, {1.0f / 6, 1, 1}},      {{0, 0, 0}, {0, 0, 0}},
        {{0.5f, 0.5f, 0.5f}, {0, 0, 0.5f}}, {{0, 0, 1}, {2.0f / 3, 1, 1}},
        {{1, 0, 0.5f}, {11.0f / 12, 1, 1}},
    };
    for (const Case& c : cases) {
        KtPoint hsv = KtRGBToHSV(c.rgb);
        expectPoint(hsv, c.hsv.x, c.hsv.y, c.hsv.z, "rgb to hsv");
        KtPoint back = KtHSVToRGB(hsv);
        expectPoint(back, c.rgb.x, c.rgb.y, c.rgb.z, "round trip");
    }
}

TEST(KtColor, ParsesColourText) {
    // start and end bound the colour text as a half-open range: two leading spaces and seven
    // characters give 2 and 9.
    struct Case {
        const char* text;
        bool ok;
        int color, start, end;
    } cases[] = {
        {"#ff8000", true, 0xFF8000, 0, 7},
        {"  #ff8000 more", true, 0xFF8000, 2, 9},
        {"0x1A", true, 0x1A, 0, 4},
        {"\t0xdeadBEEF\n", true, int(0xDEADBEEF), 1, 11},
        {"#ff800", false, 0, 0, 0},
        {"#ff8000x", false, 0, 0, 0},
        {"#ff80001", false, 0, 0, 0},
        {"0X10", false, 0, 0, 0},
        {"0x", false, 0, 0, 0},
        {"0x1g", false, 0, 0, 0},
        {"red", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        {"   ", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int color = -1, start = -1, end = -1;
        EXPECT_EQ(KtParseColorText(c.text, color, start, end), c.ok) << c.text;
        // On failure only the return value is checked, not what the outputs hold.
        if (!c.ok)
            continue;
        EXPECT_EQ(color, c.color) << c.text;
        EXPECT_EQ(start, c.start) << c.text;
        EXPECT_EQ(end, c.end) << c.text;
    }
    int color = 0;
    EXPECT_TRUE(KtParseWholeColorText("#ff8000", color));
    EXPECT_EQ(color, 0xFF8000);
    // The whole-text form rejects the surrounding blanks that KtParseColorText skips.
    EXPECT_FALSE(KtParseWholeColorText(" #ff8000", color));
    EXPECT_FALSE(KtParseWholeColorText("#ff8000 ", color));
    EXPECT_STREQ(KtColorToHex(0xFF8000).chars(), "#ff8000");
    EXPECT_STREQ(KtColorToHex(KtSwapRedBlue(0x0080FF)).chars(), "#ff8000");
}

} // namespace
