// Includes that fan out: a chain of files each including the next one twice doubles the reading
// per level, so every include-following reader of the model library stops at the bound on files
// read through includes, and counts afresh for its next top-level read.
#include <gtest/gtest.h>

#include <string>

#include "model/KaGraphicMapping.h"
#include "model/KaGraphicScaling.h"
#include "model/KaModelData.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/IncludeFanOutSupport.h"

namespace {

using testsupport::IncludeFanOutKind;

// A writer of files that hold nothing but their includes, after the kind's head.
std::function<void(const std::string&, const std::string&)> includesOnly(const char* head) {
    return [head](const std::string& path, const std::string& next) {
        std::string text = head;
        for (int copy = 0; copy < 2 && !next.empty(); ++copy)
            text += "INCLUDE {\n  FILE_NAME: " + next + "\n}\n";
        writeWhole(path, text);
    };
}

class IncludeFanOut : public ::testing::TestWithParam<IncludeFanOutKind> {
protected:
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
    ScratchDir dir;
};

TEST_P(IncludeFanOut, StopsAtTheBoundOnFilesReadAndCountsAfreshForTheNextRead) {
    testsupport::expectFanOutStopsAtTheBound(GetParam(), dir);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, IncludeFanOut,
    ::testing::Values(
        IncludeFanOutKind{"ModelDefinition", ".kgm",
                          includesOnly("Kyn Graphic Model File\nv2.00\n"),
                          [](const std::string& p) { KaModelData().readFile(p.c_str(), true); },
                          "Unable to include sub-model.", "Unable to read '%s'."},
        IncludeFanOutKind{
            "GraphicScaling", ".kgs", includesOnly("Kyn Graphic Scaling File\nv1.00\n"),
            [](const std::string& p) { KaGraphicScaling().readFile(p.c_str(), true); },
            "Unable to include sub-scaling.", nullptr},
        IncludeFanOutKind{
            "GraphicMapping", ".dof", includesOnly("Kyn Graphic Mapping File\nv1.0\n0\n0\n"),
            [](const std::string& p) { KaGraphicMapping().readFile(p.c_str(), true); },
            "Unable to include sub-mapping.", nullptr}),
    testsupport::includeFanOutName);

} // namespace
