// Slider groups: the name index and lookups, re-setting from model records, and matching a
// mapping's slider group against the model's groups with its messages.
#include "scene/KagSliderGroup.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <ostream>
#include <string>
#include <vector>

#include "model/KaGraphicMapping.h"
#include "model/KaModelData.h"
#include "toolkit/testsupport/MessageTestSupport.h"

#include "SliderTestSupport.h"

namespace {

using scenetest::mappingGroup;
using scenetest::record;

// Goes through set() with a model record, so the name index and the value array are built by the
// code under test rather than filled in by hand.
KagSliderGroup group(const char* name, const std::vector<const char*>& sliders) {
    KagSliderGroup g;
    g.set(record(name, sliders));
    return g;
}

// Copies the items into a std::vector so that one EXPECT_EQ compares length and order together and
// prints both lists on a mismatch.
std::vector<int> ints(const KtArray<int>& a) {
    return std::vector<int>(a.items(), a.items() + a.count());
}

struct Lookup {
    const char* name;
    std::vector<const char*> sliders;
    const char* wanted;
    // An empty list means the lookup must return -1.
    std::vector<int> found; // any of these indices
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Lookup.
void PrintTo(const Lookup& c, std::ostream* os) {
    *os << c.name;
}

class SliderLookupTest : public ::testing::TestWithParam<Lookup> {};

} // namespace

TEST(KagSliderGroupTest, SortedIndexOrdersNamesByBytes) {
    KagSliderGroup g = group("face", {"smile", "blink", "frown"});
    EXPECT_EQ(-1, g.slot);
    // Each entry is a definition index, listed in name order: blink is 1, frown is 2, smile is 0.
    // The sliders themselves are not moved.
    EXPECT_EQ((std::vector<int>{1, 2, 0}), ints(g.sortedIndex));
    EXPECT_EQ(3, g.sliderValues.count());
    // Byte order puts "B" (0x42) before "b" (0x62), so index 1 comes first; an order that ignored
    // case would not separate the two.
    EXPECT_EQ((std::vector<int>{1, 0, 2}), ints(group("g", {"b", "B", "c"}).sortedIndex));
}

TEST_P(SliderLookupTest, FindsTheSliderIndex) {
    const Lookup& c = GetParam();
    KagSliderGroup g = group("g", c.sliders);
    const int i = g.findSlider(KtStr(c.wanted));
    if (c.found.empty())
        EXPECT_EQ(-1, i);
    else
        EXPECT_NE(c.found.end(), std::find(c.found.begin(), c.found.end(), i)) << i;
}

// The row names become test names, so they must be unique and hold only letters and digits. With
// the duplicate "a" at 0 and 2 either index passes, since the test does not fix which of two equal
// names a lookup returns.
INSTANTIATE_TEST_SUITE_P(
    Lookups, SliderLookupTest,
    ::testing::Values(Lookup{"first", {"smile", "blink", "frown"}, "smile", {0}},
                      Lookup{"middle", {"smile", "blink", "frown"}, "blink", {1}},
                      Lookup{"last", {"smile", "blink", "frown"}, "frown", {2}},
                      Lookup{"absent", {"smile", "blink", "frown"}, "wink", {}},
                      Lookup{"caseDiffers", {"smile", "blink", "frown"}, "Smile", {}},
                      Lookup{"emptyName", {"smile", "blink", "frown"}, "", {}},
                      Lookup{"noSliders", {}, "smile", {}},
                      Lookup{"duplicate", {"a", "b", "a", "c"}, "a", {0, 2}},
                      Lookup{"besideDuplicates", {"a", "b", "a", "c"}, "c", {3}},
                      Lookup{"oneSlider", {"only"}, "only", {0}}),
    [](const ::testing::TestParamInfo<Lookup>& info) { return std::string(info.param.name); });

TEST(KagSliderGroupTest, SettingAgainKeepsValuesOnlyWhenTheCountStays) {
    KagSliderGroup g = group("face", {"smile", "blink"});
    // These values are exact in binary, so plain EXPECT_EQ is enough for the floats.
    g.sliderValues[0] = 0.5f;
    g.sliderValues[1] = 0.25f;
    g.slot = 4;
    // Values stay with their position, not their name: the 0.5 set for "smile" is now the value of
    // "wink". The slot does not survive and returns to -1.
    g.set(record("face2", {"wink", "blink"}));
    EXPECT_EQ(-1, g.slot);
    EXPECT_EQ("face2", testsupport::str(g.name));
    EXPECT_EQ(0.5f, g.sliderValues[0]);
    EXPECT_EQ(0.25f, g.sliderValues[1]);
    EXPECT_EQ(0, g.findSlider(KtStr("wink")));
    // Growing from two sliders to three leaves the value at index 0 in place and starts the new
    // last one at zero.
    g.set(record("face2", {"wink", "blink", "frown"}));
    ASSERT_EQ(3, g.sliderValues.count());
    EXPECT_EQ(0.5f, g.sliderValues[0]);
    EXPECT_EQ(0.0f, g.sliderValues[2]);
    EXPECT_EQ(2, g.findSlider(KtStr("frown")));
}

TEST(KagSliderGroupTest, NamedValuesReplaceNamesAndValuesAndExportKeepsDefinitionOrder) {
    KagSliderGroup g = group("face", {"a"});
    g.slot = 2;
    KtArray<std::pair<KtStr, float>> pairs;
    pairs.resize(2);
    pairs[0] = {KtStr("z"), 1.5f};
    pairs[1] = {KtStr("m"), -1.0f};
    // Unlike set(), this leaves the slot and the group name alone. The name index must follow the
    // new sliders, or the lookups of "m" and "a" below would give stale answers.
    g.setNamedValues(pairs);
    EXPECT_EQ(2, g.slot);
    EXPECT_EQ("face", testsupport::str(g.name));
    EXPECT_EQ(1, g.findSlider(KtStr("m")));
    EXPECT_EQ(-1.0f, g.sliderValues[1]);
    EXPECT_EQ(-1, g.findSlider(KtStr("a")));

    KaMDSliderGroup out;
    g.exportTo(out);
    EXPECT_EQ("face", testsupport::str(out.name));
    ASSERT_EQ(2, out.sliders.count());
    // "z" comes before "m" as in the pairs, so the export follows definition order and not the
    // sorted index.
    EXPECT_EQ("z", testsupport::str(out.sliders[0]));
    EXPECT_EQ("m", testsupport::str(out.sliders[1]));
    EXPECT_EQ(1, out.indexOf("m"));
}

TEST(KagSliderGroupMapTest, MapsTheFoundSlidersInMappingOrderAndWarnsOfTheOthers) {
    // The message list is shared by the whole process, so it is emptied first to keep messages
    // from earlier tests out of the comparison below.
    KtDefaultMessageList.clear();
    KagSliderGroup other = group("body", {"x"});
    KagSliderGroup face = group("face", {"smile", "blink", "frown"});
    // A second group with the wanted name shows that the first match wins. Had this one been
    // taken, "frown" would map to index 0 instead of 2.
    KagSliderGroup faceAgain = group("face", {"frown"});
    KtDArray<KagSliderGroup*> groups;
    groups.append(&other);
    groups.append(&face);
    groups.append(&faceAgain);
    KagSliderGroupMap map;
    // "100%sad" has no slider, so it yields a warning and no map entry, and the two others close
    // up in mapping order: (2, 7), then (0, 9). Its percent sign must reach the message unchanged,
    // not be read as a format directive.
    map.set(mappingGroup("face", {{"frown", 7}, {"100%sad", 8}, {"smile", 9}}), groups);
    EXPECT_EQ(&face, map.group);
    ASSERT_EQ(2, map.maps.count());
    EXPECT_EQ(2, map.maps[0].sliderIndex);
    EXPECT_EQ(7, map.maps[0].sysVarId);
    EXPECT_EQ(0, map.maps[1].sliderIndex);
    EXPECT_EQ(9, map.maps[1].sysVarId);
    EXPECT_TRUE(KtDefaultMessageList.lastIsWarning());
    EXPECT_EQ(std::vector<std::string>{"The mapping specifies slider 100%sad, which doesn't exist "
                                       "in the model."},
              testsupport::takeMessages());
}

TEST(KagSliderGroupMapTest, AGroupTheModelLacksIsAnErrorAndLeavesNoMaps) {
    struct Case {
        const char* label;
        std::vector<const char*> modelGroups;
    };
    const Case cases[] = {{"no groups", {}}, {"case differs", {"Face", "FACE"}}};
    for (const Case& c : cases) {
        KtDefaultMessageList.clear();
        std::vector<KagSliderGroup> made;
        for (const char* n : c.modelGroups)
            made.push_back(group(n, {"smile"}));
        // Pointers are taken only once the vector is full, because a push_back that reallocates
        // would leave earlier ones dangling.
        KtDArray<KagSliderGroup*> groups;
        for (KagSliderGroup& g : made)
            groups.append(&g);
        KagSliderGroupMap map;
        // A leftover entry goes in first, so the zero count below proves that a failed set() also
        // clears old maps.
        map.maps.append(KagSliderMap());
        map.set(mappingGroup("face", {{"smile", 1}}), groups);
        EXPECT_EQ(nullptr, map.group) << c.label;
        EXPECT_EQ(0, map.maps.count()) << c.label;
        EXPECT_TRUE(KtDefaultMessageList.newestIsError()) << c.label;
        // Exactly one message is expected: the missing group is reported once, with no further
        // warning for its slider "smile".
        EXPECT_EQ(std::vector<std::string>{"The mapping specifies a slider group that doesn't "
                                           "exist in the model."},
                  testsupport::takeMessages())
            << c.label;
    }
}

// Zero is a valid slider index, so -1 marks an unset entry.
TEST(KagSliderGroupMapTest, DefaultMapsHoldNoSliderAndNoVariable) {
    KagSliderMap m;
    EXPECT_EQ(-1, m.sliderIndex);
    EXPECT_EQ(-1, m.sysVarId);
}
