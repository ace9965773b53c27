// Tests of the light attribute classes, lighting models, lights and the light presets.
#include "model/KaLight.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <vector>

namespace {

// Runs light attributes, lighting models, lights and presets through checks that compare packed
// floats. Rows of this type build one attribute and state what it must report; the parameterised
// tests and the lighting model copy test share them. Attributes are compared in packed form, the
// type code followed by the values, so equal vectors stand for equal records. Fields that packing
// leaves out are read directly.
struct LightAttrCase {
    const char* name;
    // Returns a new object on each call, which the caller must own; the tests wrap it in a
    // unique_ptr.
    std::function<Ka_LightAttr*()> make;
    int kind;
    int typeCode;
    std::vector<float> packedValues; // after the type code
};

// Google Test finds this by argument lookup and prints the row's name in a failure instead of its
// raw bytes.
void PrintTo(const LightAttrCase& c, std::ostream* os) {
    *os << c.name;
}

// Kinds are distinct, type codes are not: Diffuse and Specular both use 101. Attenuation is built
// from 1, 0.5 and 0.25 but packs just 1 and 0.5, so its third value needs a test of its own.
const LightAttrCase lightAttrCases[] = {
    {"Diffuse",
     [] { return new KaLightDiffuseAttr(0.1f, 0.2f, 0.3f); },
     0,
     101,
     {0.1f, 0.2f, 0.3f}},
    {"Ambient", [] { return new KaLightAmbientAttr(0.1f, 0.2f, 0.3f); }, 1, 2, {0.1f, 0.2f, 0.3f}},
    {"Specular",
     [] { return new KaLightSpecularAttr(0.1f, 0.2f, 0.3f); },
     2,
     101,
     {0.1f, 0.2f, 0.3f}},
    {"Position", [] { return new KaLightPosAttr(1, 2, 3, 0); }, 3, 102, {1, 2, 3, 0}},
    {"LocalViewer", [] { return new KaLightLocalViewerAttr(1); }, 4, 201, {1}},
    {"Attenuation", [] { return new KaLightAttenuationAttr(1, 0.5f, 0.25f); }, 5, 202, {1, 0.5f}},
    {"SpotDirection", [] { return new KaLightSpotDirectionAttr(0, 0, -1); }, 6, 103, {0, 0, -1}},
    {"SpotLight", [] { return new KaLightSpotLightAttr(8, 30); }, 7, 104, {8, 30}},
};

// The length of the result is whatever pack reports through its returned end pointer. Eight floats
// leave room for the longest record here, a position with its code and four values.
std::vector<float> packed(const Ka_LightAttr& a) {
    float buffer[8];
    // A slot that pack steps over without writing shows up as -99 instead of as leftover memory.
    for (float& f : buffer)
        f = -99.0f;
    float* end = a.pack(buffer);
    return std::vector<float>(buffer, end);
}

// Keeps list order, so comparing two results also compares the order of the attributes. The cursor
// gives an untyped pointer to the slot, and the slot holds a pointer, hence the double
// dereference.
std::vector<std::vector<float>> packedAll(const KtList<Ka_LightAttr*>& list) {
    std::vector<std::vector<float>> out;
    KtDLListReadCursor cursor(list);
    for (; !cursor.atEnd(); cursor.next())
        out.push_back(packed(**static_cast<Ka_LightAttr* const*>(cursor.data())));
    return out;
}

// Used where the question is which attributes survive a copy, not what they hold.
std::vector<int> kinds(const KtList<Ka_LightAttr*>& list) {
    std::vector<int> out;
    KtDLListReadCursor cursor(list);
    for (; !cursor.atEnd(); cursor.next())
        out.push_back((*static_cast<Ka_LightAttr* const*>(cursor.data()))->kind());
    return out;
}

class LightAttributeClass : public testing::TestWithParam<LightAttrCase> {};

TEST_P(LightAttributeClass, CarriesKindAndTypeCodeAndPacksCodeThenValues) {
    const LightAttrCase& c = GetParam();
    std::unique_ptr<Ka_LightAttr> a(c.make());
    EXPECT_EQ(a->kind(), c.kind);
    EXPECT_EQ(a->typeCode(), c.typeCode);
    // The type code is packed as a float too: the SpotLight row expects 104, 8, 30.
    std::vector<float> expected{float(c.typeCode)};
    expected.insert(expected.end(), c.packedValues.begin(), c.packedValues.end());
    EXPECT_EQ(packed(*a), expected);
}

TEST_P(LightAttributeClass, LightingModelTakesEveryKindAndLightAllButLocalViewer) {
    const LightAttrCase& c = GetParam();
    std::unique_ptr<Ka_LightAttr> a(c.make());
    KaLightingModel model;
    model.addAttr(*a);
    ASSERT_EQ(model.attrCount(), 1);
    // The model stores a copy, so the caller still owns and frees its own attribute.
    EXPECT_NE(model.attrAt(0), a.get());
    const Ka_LightAttr& stored = *model.attrAt(0);
    const Ka_LightAttr& original = *a;
    // typeid gives the dynamic class only when applied to the object; on the pointers it would
    // compare the base type with itself and pass for any pair.
    EXPECT_EQ(typeid(stored), typeid(original));
    EXPECT_EQ(packed(*model.attrAt(0)), packed(*a));

    KaLight light;
    light.addAttr(*a);
    // A light drops a local viewer attribute silently, so the count stays 0 and there is nothing
    // further to compare.
    if (c.kind == Ka_LightAttr::LocalViewer) {
        EXPECT_EQ(light.attrCount(), 0);
        return;
    }
    ASSERT_EQ(light.attrCount(), 1);
    EXPECT_EQ(light.findAttr(c.kind), light.attrAt(0));
    EXPECT_EQ(packed(*light.attrAt(0)), packed(*a));
}

INSTANTIATE_TEST_SUITE_P(Classes, LightAttributeClass, testing::ValuesIn(lightAttrCases),
                         [](const testing::TestParamInfo<LightAttrCase>& i) {
                             return i.param.name;
                         });

// Packed records omit the third coefficient, so a copy that lost it would still pass a packed
// comparison. The field is therefore read directly.
TEST(LightAttribute, AttenuationCarriesItsThirdCoefficientThroughCopies) {
    KaLight light;
    light.addAttr(KaLightAttenuationAttr(1, 0.5f, 0.25f));
    KaLight copy(light);
    ASSERT_NE(copy.attenuationAttr(), nullptr);
    EXPECT_EQ(copy.attenuationAttr()->quadratic, 0.25f);
}

TEST(LightingModel, CopyKeepsOnlyAmbientLocalViewerAndAttenuation) {
    KaLightingModel model;
    model.id = 3;
    model.on = true;
    // The model itself accepts the eight kinds; the filtering down to 1, 4 and 5 happens on
    // copying.
    for (const LightAttrCase& c : lightAttrCases) {
        std::unique_ptr<Ka_LightAttr> a(c.make());
        model.addAttr(*a);
    }
    KaLightingModel copy(model);
    EXPECT_EQ(copy.id, 3);
    EXPECT_TRUE(copy.on);
    EXPECT_EQ(kinds(copy.attributes()), (std::vector<int>{1, 4, 5}));
    KaLightingModel assigned;
    // An old ambient value that must be replaced: had it stayed, the packed check below would see
    // 2, 9, 9, 9.
    assigned.addAttr(KaLightAmbientAttr(9, 9, 9));
    assigned = model;
    EXPECT_EQ(kinds(assigned.attributes()), (std::vector<int>{1, 4, 5}));
    EXPECT_EQ(packed(*assigned.ambientAttr()), packed(KaLightAmbientAttr(0.1f, 0.2f, 0.3f)));
    // Assigning through a reference is self-assignment, which must not free the attributes before
    // they are copied.
    KaLightingModel& alias = assigned;
    assigned = alias;
    EXPECT_EQ(kinds(assigned.attributes()), (std::vector<int>{1, 4, 5}));

    model.clear();
    EXPECT_EQ(model.id, 0);
    EXPECT_FALSE(model.on);
    EXPECT_EQ(model.attrCount(), 0);
    EXPECT_EQ(model.ambientAttr(), nullptr);
    EXPECT_EQ(kinds(copy.attributes()), (std::vector<int>{1, 4, 5}));
}

TEST(Light, CopyKeepsFlagsAndEveryAcceptedAttributeIndependently) {
    std::unique_ptr<KaLight> light(new KaLight);
    light->id = 7;
    light->on = true;
    light->shadow = true;
    light->showsVolumes = true;
    light->eyeFixed = true;
    light->makeSpotLight();
    KaLight copy(*light);
    KaLight assigned;
    // Gives the target attributes of its own, so an assignment that appended instead of replacing
    // would fail.
    assigned.makeAmbientLight();
    assigned = *light;
    // Taken before the source is destroyed. With the source gone, a copy that shared its
    // attributes would be left with dangling pointers.
    std::vector<std::vector<float>> expected = packedAll(light->attributes());
    light.reset();
    for (KaLight* l : {&copy, &assigned}) {
        EXPECT_EQ(l->id, 7);
        EXPECT_TRUE(l->on);
        EXPECT_TRUE(l->shadow);
        EXPECT_TRUE(l->showsVolumes);
        EXPECT_TRUE(l->eyeFixed);
        EXPECT_EQ(packedAll(l->attributes()), expected);
    }
    KaLight& alias = copy;
    copy = alias;
    EXPECT_EQ(packedAll(copy.attributes()), expected);

    copy.clear();
    EXPECT_EQ(copy.id, 0);
    EXPECT_FALSE(copy.on);
    EXPECT_FALSE(copy.shadow);
    EXPECT_FALSE(copy.showsVolumes);
    EXPECT_FALSE(copy.eyeFixed);
    EXPECT_EQ(copy.attrCount(), 0);
}

TEST(Light, DisplayFlagsStartOffAndNeverReachTheRecord) {
    KaLight plain;
    EXPECT_FALSE(plain.showsVolumes);
    EXPECT_FALSE(plain.eyeFixed);
    plain.id = 3;
    plain.on = true;
    plain.makePointLight();
    std::ostringstream before;
    // The same light is written twice with just the two display flags changed in between, so any
    // difference in text would come from them.
    ASSERT_TRUE(plain.write(before));
    plain.showsVolumes = true;
    plain.eyeFixed = true;
    std::ostringstream after;
    ASSERT_TRUE(plain.write(after));
    EXPECT_EQ(after.str(), before.str());
}

TEST(Light, FindAttrGivesTheFirstOfItsKind) {
    KaLight light;
    light.addAttr(KaLightSpecularAttr(1, 1, 1));
    light.addAttr(KaLightDiffuseAttr(0.5f, 0, 0));
    light.addAttr(KaLightDiffuseAttr(0, 0.5f, 0));
    ASSERT_NE(light.diffuseAttr(), nullptr);
    // The list is specular, diffuse, diffuse, so the first diffuse is at index 1.
    EXPECT_EQ(light.diffuseAttr(), light.attrAt(1));
    EXPECT_EQ(light.specularAttr(), light.attrAt(0));
    EXPECT_EQ(light.positionAttr(), nullptr);
    EXPECT_EQ(light.spotDirectionAttr(), nullptr);
    EXPECT_EQ(light.spotLightAttr(), nullptr);
    EXPECT_EQ(light.attenuationAttr(), nullptr);
    // Kind 4 is the local viewer, which a light does not store.
    EXPECT_EQ(light.findAttr(4), nullptr);
}

struct PresetCase {
    const char* name;
    // A pointer to member, so that one test body can call whichever preset the row names.
    void (KaLight::*make)();
    std::vector<std::vector<float>> packed;
};

void PrintTo(const PresetCase& c, std::ostream* os) {
    *os << c.name;
}

// Records stand in the order the preset appends them. The fourth position value is 0 for
// Directional and 1 for Spot and Point. Where two 101 records follow each other, packing does not
// tell diffuse from specular.
const PresetCase presetCases[] = {
    {"Ambient", &KaLight::makeAmbientLight, {{2, 1, 1, 1}, {101, 0, 0, 0}, {101, 0, 0, 0}}},
    {"Spot",
     &KaLight::makeSpotLight,
     {{102, 0, 0, 1, 1},
      {103, 0, 0, -1},
      {104, 0, 20},
      {2, 0, 0, 0},
      {101, 1, 1, 1},
      {101, 0, 0, 0},
      {202, 1, 0}}},
    {"Directional",
     &KaLight::makeDirectionalLight,
     {{2, 0, 0, 0}, {101, 1, 1, 1}, {101, 1, 1, 1}, {202, 1, 0}, {102, 0, 0, 1, 0}}},
    {"Point",
     &KaLight::makePointLight,
     {{102, 0, 0, 1, 1}, {2, 0, 0, 0}, {101, 1, 1, 1}, {101, 0, 0, 0}, {202, 1, 0}}},
};

class LightPreset : public testing::TestWithParam<PresetCase> {};

TEST_P(LightPreset, AppendsItsAttributesInOrderAfterWhatIsThere) {
    const PresetCase& c = GetParam();
    KaLight light;
    // A preset that cleared the light first would lose this record. For Spot the result holds two
    // 104 records, 5, 5 and then 0, 20.
    light.addAttr(KaLightSpotLightAttr(5, 5));
    (light.*c.make)();
    std::vector<std::vector<float>> expected{{104, 5, 5}};
    expected.insert(expected.end(), c.packed.begin(), c.packed.end());
    EXPECT_EQ(packedAll(light.attributes()), expected);
}

INSTANTIATE_TEST_SUITE_P(Presets, LightPreset, testing::ValuesIn(presetCases),
                         [](const testing::TestParamInfo<PresetCase>& i) { return i.param.name; });

} // namespace
