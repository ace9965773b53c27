// The "renderMode" resource's spellings, and the scene pointer the editor reads.
#include <gtest/gtest.h>

#include "dialogs/ThreeDViewScene.h"
#include "model/KaGraphicMapping.h"
#include "scene/KagAnim.h"
#include "view3d/MotifThreeDView.h"

namespace {

// Checks how renderStyleFromText turns a resource string into a shading style. Each table row runs
// as its own test with SmoothShaded as the fallback, and a separate test changes the fallback.
struct RenderModeCase {
    // Becomes the test's name suffix, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    const char* text;
    KwRenderDialog::Shading expected;
};

class RenderModeText : public ::testing::TestWithParam<RenderModeCase> {};

TEST_P(RenderModeText, GivesItsStyle) {
    EXPECT_EQ(MotifThreeDView::renderStyleFromText(GetParam().text, KwRenderDialog::SmoothShaded),
              GetParam().expected);
}

// Case and trailing blanks don't matter, but a leading blank does: " FlatShaded" matches nothing
// and yields the fallback, SmoothShaded.
INSTANTIATE_TEST_SUITE_P(
    Spellings, RenderModeText,
    ::testing::Values(
        RenderModeCase{"Smooth", "SmoothShaded", KwRenderDialog::SmoothShaded},
        RenderModeCase{"FlatLowerCaseTrailingBlanks", "flatshaded  \t", KwRenderDialog::FlatShaded},
        RenderModeCase{"BoundingBox", "BoundingBox", KwRenderDialog::BoundingBox},
        RenderModeCase{"MixedCaseBox", "boundingBOX", KwRenderDialog::BoundingBox},
        RenderModeCase{"LeadingBlankKeepsSmooth", " FlatShaded", KwRenderDialog::SmoothShaded},
        RenderModeCase{"OtherWordKeepsSmooth", "Wireframe", KwRenderDialog::SmoothShaded},
        RenderModeCase{"EmptyKeepsSmooth", "", KwRenderDialog::SmoothShaded},
        RenderModeCase{"NullKeepsSmooth", nullptr, KwRenderDialog::SmoothShaded}),
    [](const ::testing::TestParamInfo<RenderModeCase>& info) { return info.param.name; });

// With BoundingBox as fallback, a parser that returned a fixed SmoothShaded for unknown words
// would fail here.
TEST(RenderModeText, AnUnknownWordKeepsTheStyleGiven) {
    EXPECT_EQ(MotifThreeDView::renderStyleFromText("garbage", KwRenderDialog::BoundingBox),
              KwRenderDialog::BoundingBox);
}

} // namespace
