// Slider set-up of an animation: the maps built from a mapping's slider groups against the
// model's groups, and the exact messages, judged only by what the set-up pushed itself.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "AnimTestSupport.h"
#include "SliderTestSupport.h"
#include "model/KaGraphicMapping.h"
#include "model/KaModelData.h"
#include "scene/KagAnim.h"
#include "scene/KagSliderGroup.h"
#include "toolkit/testsupport/MessageTestSupport.h"

namespace {

// The set-up's messages are compared character for character, so a change of wording there must be
// made here too. A missing group gives both texts, this one first and then kUnable.
const char* const kNoGroup = "The mapping specifies a slider group that doesn't exist in the model.";
const char* const kUnable = "Unable to set up sliders.";

using scenetest::mappingGroup;

KagSliderGroup* modelGroup(const char* name, const std::vector<const char*>& sliders) {
    auto* g = new KagSliderGroup();
    g->set(scenetest::record(name, sliders));
    return g;
}

// (slider index, system-variable id) of each map, group by group.
std::vector<std::vector<std::pair<int, int>>> pairsOf(const KtArray<KagSliderGroupMap>& maps) {
    std::vector<std::vector<std::pair<int, int>>> out;
    for (int i = 0; i < maps.count(); ++i) {
        // Added before the sliders are read, so a group whose sliders were all missing shows as
        // one empty list. OlderErrorAndMissingSlider relies on this to tell {{}} from no maps.
        out.emplace_back();
        for (int j = 0; j < maps[i].maps.count(); ++j)
            out.back().push_back({maps[i].maps[j].sliderIndex, maps[i].maps[j].sysVarId});
    }
    return out;
}

struct SliderCase {
    // Becomes the test's name suffix through the lambda that ends the suite, so it must be unique
    // and use only letters, digits and underscores.
    const char* name;
    bool olderError; // an unrelated error is the newest message before the set-up
    std::vector<KaSliderGroup> mapping;
    bool ok;
    std::vector<std::vector<std::pair<int, int>>> maps;
    std::vector<std::string> messages; // pushed by the set-up, oldest first
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; otherwise it
// would dump the struct as raw bytes.
void PrintTo(const SliderCase& c, std::ostream* os) { *os << c.name; }

class SliderSetup : public ::testing::TestWithParam<SliderCase> {
protected:
    void SetUp() override {
        // The message list is global, so it is emptied before and after each test to keep
        // leftovers from one out of the next.
        KtDefaultMessageList.clear();
        // Slider names are sorted for lookups; indices stay in definition order.
        groups.append(modelGroup("face", {"smile", "blink", "frown"}));
        groups.append(modelGroup("hands", {"grip"}));
    }
    void TearDown() override {
        groups.deleteAll();
        KtDefaultMessageList.clear();
    }
    KtDArray<KagSliderGroup*> groups;
};

TEST_P(SliderSetup, MapsAndMessages) {
    const SliderCase& c = GetParam();
    if (c.olderError)
        KtReportErrorStr(KtStr("older unrelated error"));
    KtDArray<KagSliderGroupMap> maps;
    // The result must come from this call's own errors: with olderError set the list is already
    // non-empty, yet good input still has to return true.
    EXPECT_EQ(c.ok, KagSetupSliderGroupMaps(maps, c.mapping, groups));
    EXPECT_EQ(c.maps, pairsOf(maps));
    std::vector<std::string> got = testsupport::takeInOrder();
    // The older message was pushed first, so it has to come out first. Once it is checked and
    // removed, what is left is what the set-up pushed.
    if (c.olderError) {
        ASSERT_FALSE(got.empty());
        EXPECT_EQ("older unrelated error", got.front());
        got.erase(got.begin());
    }
    EXPECT_EQ(c.messages, got);
}

const std::string kMissingBlush = "The mapping specifies slider blush, which doesn't exist in the model.";

// Expected pairs follow the mapping's order and carry definition indices. In AllFound, frown is
// third in face, so it gives {2, 7} and then smile gives {0, 3}; by sorted name frown would have
// been 1. A missing slider is left out of its group's list, so blush and blink leave {1, 4}. A
// missing group empties the whole result, even the face map that was found before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SliderSetup,
    ::testing::Values(
        SliderCase{"NoGroups", false, {}, true, {}, {}},
        SliderCase{"AllFound",
                   false,
                   {mappingGroup("face", {{"frown", 7}, {"smile", 3}}), mappingGroup("hands", {{"grip", 1}})},
                   true,
                   {{{2, 7}, {0, 3}}, {{0, 1}}},
                   {}},
        SliderCase{"MissingSliderWarns",
                   false,
                   {mappingGroup("face", {{"blush", 2}, {"blink", 4}})},
                   true,
                   {{{1, 4}}},
                   {kMissingBlush}},
        SliderCase{"MissingGroupEmptiesEveryMap",
                   false,
                   {mappingGroup("face", {{"blink", 4}}), mappingGroup("feet", {{"toe", 5}})},
                   false,
                   {},
                   {kNoGroup, kUnable}},
        SliderCase{"OlderErrorLeavesGoodMaps",
                   true,
                   {mappingGroup("face", {{"blink", 4}})},
                   true,
                   {{{1, 4}}},
                   {}},
        SliderCase{"OlderErrorAndMissingSlider",
                   true,
                   {mappingGroup("face", {{"blush", 2}})},
                   true,
                   {{}},
                   {kMissingBlush}},
        SliderCase{"OlderErrorAndMissingGroup",
                   true,
                   {mappingGroup("feet", {{"toe", 5}})},
                   false,
                   {},
                   {kNoGroup, kUnable}},
        SliderCase{"TwoMapsDriveOneGroup",
                   false,
                   {mappingGroup("hands", {{"grip", 1}}), mappingGroup("hands", {{"grip", 2}})},
                   true,
                   {{{0, 1}}, {{0, 2}}},
                   {}}),
    [](const ::testing::TestParamInfo<SliderCase>& info) { return std::string(info.param.name); });

} // namespace

TEST(KagAnimSliders, BindingSetsSlidersUpOnlyWithModelAndMapping) {
    KtDefaultMessageList.clear();
    animtest::Bodies bodies;
    KaGraphicMapping mapping;
    mapping.sliderGroups.push_back(mappingGroup("face", {{"blink", 4}}));
    KagAnim anim;
    anim.setMapping(&mapping);
    // Without a model nothing is set up and nothing reported.
    EXPECT_EQ(0, anim.sliderGroupMaps.count());
    EXPECT_TRUE(testsupport::takeInOrder().empty());
    // The model has no such group: both errors, no maps.
    anim.setModel(&bodies.model);
    EXPECT_EQ(0, anim.sliderGroupMaps.count());
    // Taking the messages also empties the list, which lets the last check below expect none.
    EXPECT_EQ((std::vector<std::string>{kNoGroup, kUnable}), testsupport::takeInOrder());
    // A mapping without slider groups gives no maps and no message.
    KaGraphicMapping plain;
    anim.setMapping(&plain);
    EXPECT_EQ(0, anim.sliderGroupMaps.count());
    EXPECT_TRUE(testsupport::takeInOrder().empty());
}

TEST(KagAnimSliders, ModelAndMappingGroupsBindInEitherOrder) {
    KtDefaultMessageList.clear();
    KaGraphicMapping mapping;
    mapping.sliderGroups.push_back(mappingGroup("face", {{"frown", 6}, {"blink", 4}}));
    // Whichever of the two is bound second has to trigger the set-up. The mapping is shared by
    // both passes, while the model and animation are made afresh so the first pass can't supply
    // the second's maps.
    for (bool modelFirst : {true, false}) {
        SCOPED_TRACE(modelFirst ? "model first" : "mapping first");
        animtest::Bodies bodies;
        bodies.model.sliderGroups.append(modelGroup("face", {"smile", "blink", "frown"}));
        KagAnim anim;
        if (modelFirst) {
            anim.setModel(&bodies.model);
            anim.setMapping(&mapping);
        } else {
            anim.setMapping(&mapping);
            anim.setModel(&bodies.model);
        }
        ASSERT_EQ(1, anim.sliderGroupMaps.count());
        // The map refers to the model's own group object and not to a copy.
        EXPECT_EQ(bodies.model.sliderGroups[0], anim.sliderGroupMaps[0].group);
        EXPECT_EQ((std::vector<std::vector<std::pair<int, int>>>{{{2, 6}, {1, 4}}}),
                  pairsOf(anim.sliderGroupMaps));
        EXPECT_TRUE(testsupport::takeInOrder().empty());
        // Dropping the model has to drop the maps as well, since they hold pointers to its groups.
        anim.setModel(nullptr);
        EXPECT_EQ(0, anim.sliderGroupMaps.count());
    }
}
