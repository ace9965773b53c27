// Tests of the material attribute classes, materials and the search for an equal material.
#include "model/KaMaterial.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Checks material attributes, whole materials and the search for an equal one, again by comparing
// packed floats. The rows drive the parameterised tests of packing, cloning, adding and assigning;
// the later tests share one sample material, which they change in one respect at a time. Materials
// own copies of the attributes added to them, so several tests compare addresses as well as
// values.
struct AttrCase {
    const char* name;
    std::function<Ka_MatAttr*()> make; // with the values 0.25, 0.5, 0.75 (or 64)
    int kind;
    int typeCode;
    std::vector<float> values;
};

// A type code cannot be worked out from the kind: the first five are kind plus one, but Alpha has
// kind 5 and code 7. Diffuse is built from a KtFColor here, while the sample material uses its
// three-float constructor.
const AttrCase attrCases[] = {
    {"Emission",
     [] { return new KaMatEmissionAttr(0.25f, 0.5f, 0.75f); },
     0,
     1,
     {0.25f, 0.5f, 0.75f}},
    {"Ambient",
     [] { return new KaMatAmbientAttr(0.25f, 0.5f, 0.75f); },
     1,
     2,
     {0.25f, 0.5f, 0.75f}},
    {"Diffuse",
     [] { return new KaMatDiffuseAttr(KtFColor(0.25f, 0.5f, 0.75f)); },
     2,
     3,
     {0.25f, 0.5f, 0.75f}},
    {"Specular",
     [] { return new KaMatSpecularAttr(0.25f, 0.5f, 0.75f); },
     3,
     4,
     {0.25f, 0.5f, 0.75f}},
    {"Shininess", [] { return new KaMatShininessAttr(64.0f); }, 4, 5, {64.0f}},
    {"Alpha", [] { return new KaMatAlphaAttr(64.0f); }, 5, 7, {64.0f}},
};

void PrintTo(const AttrCase& c, std::ostream* os) {
    *os << c.name;
}

// Returns what pack wrote and also reports how far the pointer moved. The buffer is filled with
// -99 first, so a slot that is counted but not written can be seen.
std::vector<float> packed(const Ka_MatAttr& a, int* advanced) {
    float buffer[8];
    for (float& f : buffer)
        f = -99.0f;
    float* end = a.pack(buffer);
    *advanced = int(end - buffer);
    return std::vector<float>(buffer, end);
}

class MaterialAttributeClass : public testing::TestWithParam<AttrCase> {};

TEST_P(MaterialAttributeClass, CarriesKindAndTypeCodeAndPacksCodeThenValues) {
    const AttrCase& c = GetParam();
    std::unique_ptr<Ka_MatAttr> a(c.make());
    EXPECT_EQ(a->kind(), c.kind);
    EXPECT_EQ(a->typeCode(), c.typeCode);

    int advanced = 0;
    std::vector<float> expected{float(c.typeCode)};
    expected.insert(expected.end(), c.values.begin(), c.values.end());
    EXPECT_EQ(packed(*a, &advanced), expected);
    EXPECT_EQ(advanced, int(expected.size()));
}

TEST_P(MaterialAttributeClass, CloneAndAddAttrKeepClassKindAndValues) {
    const AttrCase& c = GetParam();
    std::unique_ptr<Ka_MatAttr> a(c.make());
    // The clone is a separate object that the caller owns.
    std::unique_ptr<Ka_MatAttr> clone(a->clone());
    int n = 0;
    const Ka_MatAttr& cloned = *clone;
    const Ka_MatAttr& original = *a;
    EXPECT_EQ(typeid(cloned), typeid(original));
    EXPECT_EQ(packed(*clone, &n), packed(*a, &n));

    KaMaterial m;
    // The returned pointer is the material's own copy, not the argument, so it must not be deleted
    // by the caller.
    Ka_MatAttr* added = m.addAttr(*a);
    ASSERT_NE(added, nullptr);
    EXPECT_NE(added, a.get());
    EXPECT_EQ(typeid(*added), typeid(original));
    EXPECT_EQ(added->kind(), c.kind);
    EXPECT_EQ(packed(*added, &n), packed(*a, &n));
    EXPECT_EQ(m.attrCount(), 1);
}

TEST_P(MaterialAttributeClass, AssignCopiesValuesOfTheSameClass) {
    const AttrCase& c = GetParam();
    std::unique_ptr<Ka_MatAttr> source(c.make());
    KaMaterial m;
    // A fresh attribute of the same kind holds zeros until assigned.
    Ka_MatAttr* target = nullptr;
    // The add functions are separate members, so the kind picks one. A kind without a case would
    // leave target null and stop at the assertion below.
    switch (c.kind) {
    case 0:
        target = m.addEmission();
        break;
    case 1:
        target = m.addAmbient();
        break;
    case 2:
        target = m.addDiffuse();
        break;
    case 3:
        target = m.addSpecular();
        break;
    case 4:
        target = m.addShininess();
        break;
    case 5:
        target = m.addAlpha();
        break;
    }
    ASSERT_NE(target, nullptr);
    int n = 0;
    std::vector<float> zeros{float(c.typeCode)};
    // Growing keeps the code and fills the rest with zeros: 5, 0 for Shininess and 1, 0, 0, 0 for
    // Emission.
    zeros.resize(c.values.size() + 1, 0.0f);
    EXPECT_EQ(packed(*target, &n), zeros);
    // Works through the base class, so the source must be of the target's own class.
    target->assign(*source);
    EXPECT_EQ(packed(*target, &n), packed(*source, &n));
    EXPECT_EQ(target->kind(), c.kind);
}

INSTANTIATE_TEST_SUITE_P(Classes, MaterialAttributeClass, testing::ValuesIn(attrCases),
                         [](const testing::TestParamInfo<AttrCase>& i) { return i.param.name; });

// An attribute class of a kind outside 0 to 5.
class OddAttr : public Ka_MatFAttr {
public:
    // Kind 9 has no place among the kinds a material can add.
    OddAttr() : Ka_MatFAttr(9, 1.0f) {}
    int typeCode() const override { return 99; }
    Ka_MatAttr* clone() const override { return new OddAttr(*this); }
};

// A pointer returned by addAttr does not prove that anything was added. For an unknown kind it is
// the last attribute already there, or null when the material is empty, so a caller that needs to
// know must compare attrCount.
TEST(Material, AddAttrOfUnknownKindAddsNothingAndReturnsTheLastAttribute) {
    KaMaterial m;
    EXPECT_EQ(m.addAttr(OddAttr()), nullptr);
    EXPECT_EQ(m.attrCount(), 0);
    KaMatAlphaAttr* alpha = m.addAlpha();
    EXPECT_EQ(m.addAttr(OddAttr()), alpha);
    EXPECT_EQ(m.attrCount(), 1);
}

// Holds two diffuse attributes with different colours, so that order matters, and shininess at
// index 2, which other tests rely on. It is transparent and has one texture.
KaMaterial sample() {
    KaMaterial m;
    m.id = 4;
    m.name = "skin";
    m.fileVersion = 1.5f;
    m.transparent = true;
    m.addAttr(KaMatDiffuseAttr(1, 0, 0));
    m.addAttr(KaMatDiffuseAttr(0, 1, 0));
    m.addAttr(KaMatShininessAttr(10));
    KaTexture t;
    t.fileName = "$DATA/skin.tif";
    t.unit = 2;
    m.textures.append(t);
    return m;
}

std::vector<std::vector<float>> packedAll(const KaMaterial& m) {
    std::vector<std::vector<float>> out;
    int n = 0;
    for (int i = 0; i < m.attrCount(); ++i)
        out.push_back(packed(*m.attrAt(i), &n));
    return out;
}

TEST(Material, CopiesAreDeepAndIndependent) {
    std::unique_ptr<KaMaterial> original(new KaMaterial(sample()));
    KaMaterial copy(*original);
    KaMaterial assigned;
    // The target starts with an attribute and three textures of its own; assignment must leave
    // neither behind.
    assigned.addAmbient();
    assigned.textures.resize(3);
    assigned = *original;
    for (KaMaterial* m : {&copy, &assigned}) {
        EXPECT_EQ(m->id, 4);
        EXPECT_EQ(m->name, "skin");
        EXPECT_EQ(m->fileVersion, 1.5f);
        EXPECT_TRUE(m->transparent);
        EXPECT_EQ(packedAll(*m), packedAll(*original));
        ASSERT_EQ(m->textures.count(), 1);
        EXPECT_TRUE(m->textures[0] == original->textures[0]);
        // Equal values at different addresses: this is what makes the copy deep.
        for (int i = 0; i < m->attrCount(); ++i)
            EXPECT_NE(m->attrAt(i), original->attrAt(i));
    }
    // Saved before the original is destroyed, since the copies are compared again afterwards.
    std::vector<std::vector<float>> before = packedAll(*original);
    original.reset();
    EXPECT_EQ(packedAll(copy), before);
    EXPECT_EQ(packedAll(assigned), before);
}

TEST(Material, SelfAssignmentKeepsEverything) {
    KaMaterial m = sample();
    std::vector<std::vector<float>> before = packedAll(m);
    // The reference makes this a self-assignment, which must keep the attributes and the texture.
    KaMaterial& alias = m;
    m = alias;
    EXPECT_EQ(packedAll(m), before);
    EXPECT_EQ(m.textures.count(), 1);
}

TEST(Material, SameAttributesComparesPairwiseInOrder) {
    KaMaterial a = sample();
    KaMaterial b = sample();
    // Id, name and textures differ, yet the materials count as equal, because they are no part of
    // this comparison.
    b.id = 9;
    b.name = "other";
    b.textures.resize(0);
    EXPECT_TRUE(a.sameAttributes(b));

    // The same three attributes with the two diffuse ones exchanged: equality goes by position,
    // not by content as a set.
    KaMaterial swapped;
    swapped.transparent = true;
    swapped.addAttr(KaMatDiffuseAttr(0, 1, 0));
    swapped.addAttr(KaMatDiffuseAttr(1, 0, 0));
    swapped.addAttr(KaMatShininessAttr(10));
    EXPECT_FALSE(a.sameAttributes(swapped));

    KaMaterial opaque = sample();
    // The transparent flag takes part although it is not an attribute.
    opaque.transparent = false;
    EXPECT_FALSE(a.sameAttributes(opaque));

    KaMaterial shorter = sample();
    shorter.clearAttributes();
    // Matches the first attribute of the sample and then ends, so comparing just the common part
    // would wrongly find them equal.
    shorter.addAttr(KaMatDiffuseAttr(1, 0, 0));
    EXPECT_FALSE(a.sameAttributes(shorter));

    KaMaterial otherValue = sample();
    // The cast holds only because sample puts shininess at index 2.
    static_cast<KaMatShininessAttr*>(otherValue.attrAt(2))->value = 10.5f;
    EXPECT_FALSE(a.sameAttributes(otherValue));
}

TEST(Texture, EqualityComparesSourceKindUnitAndBothNames) {
    KaTexture fresh;
    EXPECT_EQ(fresh.source, 0);
    EXPECT_EQ(fresh.kind, 0);
    EXPECT_EQ(fresh.unit, -1);
    EXPECT_TRUE(fresh.fileName.isNull());
    EXPECT_TRUE(fresh.alphaOverride.isNull());

    KaTexture a;
    a.fileName = "a.tif";
    KaTexture b = a;
    EXPECT_TRUE(a == b);
    // An empty string is a value, unlike null, so the two differ.
    b.alphaOverride = "";
    EXPECT_FALSE(a == b) << "a null alpha image equals only a null one";
    // b is set back to a before the next change, so a single field differs each time.
    b = a;
    b.kind = KaTexture::CubeMap;
    EXPECT_FALSE(a == b);
    b = a;
    b.unit = 0;
    EXPECT_FALSE(a == b);
    b = a;
    b.source = KaTexture::ExplicitImage;
    EXPECT_FALSE(a == b);
}

TEST(FindEqualMaterial, FirstWithSameAttributesAndOptionallySameTextures) {
    KaMaterial target = sample();
    KaMaterial differentAttrs = sample();
    differentAttrs.addAlpha();
    KaMaterial noTextures = sample();
    noTextures.name = "bare";
    noTextures.textures.resize(0);
    KaMaterial sameTextures = sample();
    sameTextures.name = "twin";
    sameTextures.id = 77;

    KtList<KaMaterial*> list;
    // Has an extra alpha, so the search must pass over it although it comes first.
    list.append(&differentAttrs);
    list.append(&noTextures);
    list.append(&sameTextures);
    EXPECT_EQ(KaFindEqualMaterial(list, target, false), &noTextures);
    // Asking for equal textures skips the bare material. The twin is found despite its other name
    // and id, which the search ignores.
    EXPECT_EQ(KaFindEqualMaterial(list, target, true), &sameTextures);

    KaMaterial reordered = sample();
    KaTexture second;
    second.fileName = "b.tif";
    reordered.textures.append(second);
    target.textures.append(second);
    // Both materials now hold the same two textures, but in opposite order, and that is enough to
    // make them unequal.
    std::swap(reordered.textures[0], reordered.textures[1]);
    KtList<KaMaterial*> one;
    one.append(&reordered);
    EXPECT_EQ(KaFindEqualMaterial(one, target, true), nullptr);
    EXPECT_EQ(KaFindEqualMaterial(KtList<KaMaterial*>(), target, false), nullptr);
}

TEST(TextureCoords, DefaultsAndTag) {
    KtDArray<KaTextureCoords> coords;
    // Elements made by growing the array must carry the defaults and the tag, without an explicit
    // constructor call.
    coords.resize(2);
    EXPECT_EQ(coords[1].s, 0.0f);
    EXPECT_EQ(coords[1].t, 0.0f);
    EXPECT_EQ(coords[1].recordTag, 0x97819u);
    KaTextureCoords c(0.5f, 0.25f);
    EXPECT_EQ(c.s, 0.5f);
    EXPECT_EQ(c.t, 0.25f);
}

} // namespace
