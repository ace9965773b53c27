// Checking a mapping against its source model's mapping, with and without body names.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/KaBody.h"
#include "model/KaGraphicMapping.h"
#include "model/KaGraphicModel.h"
#include "toolkit/testsupport/MessageTestSupport.h"

namespace {

// Compares a mapping with that of its source model and checks both the verdict and the message it
// leaves. The bodyMap helper builds complete maps in which translation X alone carries the given
// variable, and a case lists such maps for both sides. The comparison is one-sided: extra bodies
// of mine pass, whereas a source body that mine lacks fails. Order does not matter, as the first
// case shows.
KaUnlockedBodyMap bodyMap(int bodyId, int tx) {
    KaUnlockedBodyMap map;
    map.setBodyId(bodyId);
    map.addTransform(1, tx);
    map.completeTransforms();
    return map;
}

struct CheckCase {
    const char* label;
    std::vector<std::pair<int, int>> mine;   // body id, tx id
    std::vector<std::pair<int, int>> source; // body id, tx id
    bool withModel;
    const char* message; // "" when the check passes
};

class KaGraphicMappingCheckTest : public ::testing::TestWithParam<CheckCase> {
protected:
    // The message list is global, so it is emptied before and after a case to keep messages from
    // leaking into the next.
    void SetUp() override { KtDefaultMessageList.clear(); }
    void TearDown() override { KtDefaultMessageList.clear(); }
};

TEST_P(KaGraphicMappingCheckTest, Checks) {
    const CheckCase& c = GetParam();
    KaGraphicMapping mine, source;
    for (const auto& b : c.mine)
        mine.addBodyMap(bodyMap(b.first, b.second));
    for (const auto& b : c.source)
        source.addBodyMap(bodyMap(b.first, b.second));
    // The model holds body 2 alone, named "arm". Messages about bodies 1 and 4 therefore fall back
    // to the id even when the model is passed.
    KaGraphicModel model;
    KaBodyObj arm;
    arm.setId(2);
    arm.setParentId(0);
    arm.setName("arm");
    model.addBody(arm);
    bool ok = mine.checkAgainstSource(source, c.withModel ? &model : nullptr);
    // An empty expected message doubles as the sign that the check must pass.
    EXPECT_EQ(ok, std::string(c.message).empty());
    EXPECT_EQ(takeJoinedMessages(), c.message);
}

const CheckCase checkCases[] = {
    {"Equal", {{1, 1}, {2, 2}}, {{2, 2}, {1, 1}}, true, ""},
    {"ExtraBodiesOfMineAreAccepted", {{1, 1}, {2, 2}, {3, 3}}, {{1, 1}}, true, ""},
    {"DifferentByName",
     {{2, 2}},
     {{2, 3}},
     true,
     "The transformations do not match for body \"arm\"."},
    {"DifferentById",
     {{1, 2}},
     {{1, 3}},
     true,
     "The transformations do not match for body with id of 1."},
    {"DifferentWithoutModel",
     {{2, 2}},
     {{2, 3}},
     false,
     "The transformations do not match for body with id of 2."},
    {"SourceHasExtraByName",
     {{1, 1}},
     {{1, 1}, {2, 2}},
     true,
     "The source model has extra transformations for body \"arm\"."},
    {"SourceHasExtraById",
     {{2, 2}},
     {{2, 2}, {4, 1}},
     true,
     "The source model has extra transformations for body with id of 4."},
};

INSTANTIATE_TEST_SUITE_P(Mappings, KaGraphicMappingCheckTest, ::testing::ValuesIn(checkCases),
                         [](const ::testing::TestParamInfo<CheckCase>& info) {
                             return std::string(info.param.label);
                         });

} // namespace
