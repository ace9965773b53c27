// Includes that fan out: a chain of files each including the next one twice doubles the reading
// per level, so every include-following reader of the model library stops at the bound on files
// read through includes, and counts afresh for its next top-level read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "model/KaGraphicMapping.h"
#include "model/KaGraphicScaling.h"
#include "model/KaModelData.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

namespace {

struct FanOutKind {
    const char* name;
    const char* extension;
    const char* head; // a file of the kind that holds nothing but its includes
    const char* unableToInclude;
    std::function<void(const std::string&)> read;
};

void PrintTo(const FanOutKind& kind, std::ostream* os) {
    *os << kind.name;
}

class IncludeFanOut : public ::testing::TestWithParam<FanOutKind> {
protected:
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
    ScratchDir dir;
};

TEST_P(IncludeFanOut, StopsAtTheBoundOnFilesReadAndCountsAfreshForTheNextRead) {
    const FanOutKind& kind = GetParam();
    // Twenty levels, each file including the next one twice: a million reads without the bound.
    const int levels = 20;
    auto level = [&](int i) { return dir.file("level" + std::to_string(i) + kind.extension); };
    for (int i = 0; i <= levels; ++i) {
        std::string text = kind.head;
        for (int copy = 0; copy < 2 && i < levels; ++copy)
            text += "INCLUDE {\n  FILE_NAME: " + level(i + 1) + "\n}\n";
        ASSERT_TRUE(writeWhole(level(i), text));
    }

    alarm(120); // a read that does not stop fails the test instead of hanging it
    const auto start = std::chrono::steady_clock::now();
    kind.read(level(0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    alarm(0);
    EXPECT_TRUE(newestIsError());
    std::vector<std::string> texts = takeInOrder();
    size_t capped = 0;
    while (capped < texts.size() &&
           texts[capped].find("More than 1000 files are read through includes; '" + dir.path() +
                              "/level") != 0)
        ++capped;
    ASSERT_LT(capped, texts.size()) << ::testing::PrintToString(texts);
    std::vector<std::string> after(texts.begin() + long(capped) + 1, texts.end());
    EXPECT_NE(std::find(after.begin(), after.end(), kind.unableToInclude), after.end())
        << ::testing::PrintToString(texts);

    // Eight levels read 510 files through includes: within the bound, once the count starts over.
    kind.read(level(levels - 8));
    EXPECT_EQ(std::vector<std::string>(), takeMessages());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, IncludeFanOut,
    ::testing::Values(
        FanOutKind{"ModelDefinition", ".kgm", "Kyn Graphic Model File\nv2.00\n",
                   "Unable to include sub-model.",
                   [](const std::string& p) { KaModelData().readFile(p.c_str(), true); }},
        FanOutKind{"GraphicScaling", ".kgs", "Kyn Graphic Scaling File\nv1.00\n",
                   "Unable to include sub-scaling.",
                   [](const std::string& p) { KaGraphicScaling().readFile(p.c_str(), true); }},
        FanOutKind{"GraphicMapping", ".dof", "Kyn Graphic Mapping File\nv1.0\n0\n0\n",
                   "Unable to include sub-mapping.",
                   [](const std::string& p) { KaGraphicMapping().readFile(p.c_str(), true); }}),
    [](const ::testing::TestParamInfo<FanOutKind>& info) { return std::string(info.param.name); });

} // namespace
