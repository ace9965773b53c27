// The "renderMode" resource's spellings, and the scene pointer the editor reads.
#include <gtest/gtest.h>

#include "dialogs/ThreeDViewScene.h"
#include "model/KaGraphicMapping.h"
#include "scene/KagAnim.h"
#include "view3d/MotifThreeDView.h"

namespace {

struct RenderModeCase {
    const char* name;
    const char* text;
    int expected;
};

class RenderModeText : public ::testing::TestWithParam<RenderModeCase> {};

TEST_P(RenderModeText, GivesItsStyle) {
    EXPECT_EQ(MotifThreeDView::renderStyleFromText(GetParam().text, 0), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, RenderModeText,
    ::testing::Values(RenderModeCase{"Smooth", "SmoothShaded", 0},
                      RenderModeCase{"FlatLowerCaseTrailingBlanks", "flatshaded  \t", 1},
                      RenderModeCase{"BoundingBox", "BoundingBox", 2},
                      RenderModeCase{"MixedCaseBox", "boundingBOX", 2},
                      RenderModeCase{"LeadingBlankKeepsSmooth", " FlatShaded", 0},
                      RenderModeCase{"OtherWordKeepsSmooth", "Wireframe", 0},
                      RenderModeCase{"EmptyKeepsSmooth", "", 0},
                      RenderModeCase{"NullKeepsSmooth", nullptr, 0}),
    [](const ::testing::TestParamInfo<RenderModeCase>& info) { return info.param.name; });

TEST(RenderModeText, AnUnknownWordKeepsTheStyleGiven) {
    EXPECT_EQ(MotifThreeDView::renderStyleFromText("garbage", 2), 2);
}

} // namespace
