// Tests of the model definition records: defaults, ownership, deep copies and the cache
// interface.
#include "model/KaModelData.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "toolkit/testsupport/ScratchDir.h"

namespace {

TEST(ModelData, NewDefinitionHasTheDefaults) {
    KaModelData d;
    EXPECT_EQ(d.lengthUnits, "INCHES");
    EXPECT_EQ(d.lengthScale, 1.0f);
    EXPECT_EQ(d.angleUnits, "RADIANS");
    EXPECT_EQ(d.angleScale, 1.0f);
    EXPECT_TRUE(d.combineVertexNormals);
    EXPECT_FALSE(d.bodiesExternal);
    EXPECT_FALSE(d.materialsExternal);
    // Counts cannot go below zero, so a total of 0 proves that each of the six lists is empty.
    EXPECT_EQ(d.bodies.count() + d.sliderGroups.count() + d.materials.count() +
                  d.vertexSets.count() + d.geometries.count() + d.includes.count(),
              0);
    EXPECT_TRUE(d.isEmptyWithIncludes());
}

TEST(ModelData, NewRecordsHaveTheirDefaults) {
    KaMDBody body;
    EXPECT_TRUE(body.noId);
    EXPECT_EQ(body.id, 0);
    EXPECT_TRUE(body.name.isNull());
    EXPECT_TRUE(body.parentName.isNull());
    EXPECT_EQ(body.translation.length(), 0.0f);
    EXPECT_EQ(body.rotation.length(), 0.0f);
    // A hard stop here keeps the three index reads below from running past a shorter list.
    ASSERT_EQ(body.rotationOrder.count(), 3);
    EXPECT_EQ(body.rotationOrder[0], 3);
    EXPECT_EQ(body.rotationOrder[1], 2);
    EXPECT_EQ(body.rotationOrder[2], 1);

    KaMDMaterial m;
    EXPECT_TRUE(m.emissionUnset && m.ambientUnset && m.diffuseUnset && m.specularUnset &&
                m.shininessUnset && m.alphaUnset);
    EXPECT_EQ(m.alpha, 0.0f);

    KaMDTexture t;
    EXPECT_EQ(t.type, 0);
    EXPECT_EQ(t.unit, -1);

    KaMDMaterialGroup g;
    // An element list with no elements still holds one offset, 0, so there is one offset more than
    // there are elements. Code that appends or walks elements can rely on that first entry.
    ASSERT_EQ(g.polygons.offsets.count(), 1);
    EXPECT_EQ(g.polygons.offsets[0], 0);
    EXPECT_EQ(g.polygons.count(), 0);
    EXPECT_EQ(g.lines.offsets.count(), 1);
    EXPECT_EQ(g.lineWidth, 1);

    KaMDBlendVEffects blend;
    EXPECT_EQ(blend.sliderIndex, -1);

    KaMDInclude include;
    EXPECT_TRUE(include.fileName.isNull());
    EXPECT_EQ(include.bodyIdOffset, 0);
    // The two strings of an include start out differently: fileName is null, while bodyNameSuffix
    // is empty but not null. Both facts are checked because isNull tells the two states apart.
    EXPECT_FALSE(include.bodyNameSuffix.isNull());
    EXPECT_EQ(include.bodyNameSuffix, "");
}

// Copying goes by the unset flags. A value whose flag says unset is not carried over, so
// diffuse[0] arrives as 0 although the source holds 0.5, while alpha and emission arrive with
// their numbers.
TEST(ModelData, MaterialCopyCopiesOnlySetValues) {
    KaMDMaterial m;
    m.name = "skin";
    m.diffuse[0] = 0.5f; // a value left behind while the flag says unset
    m.alpha = 0.25f;
    m.alphaUnset = false;
    m.emission[2] = 0.75f;
    m.emissionUnset = false;
    KaMDTexture t;
    t.name = "/maps/skin.tif";
    t.alphaOverride = "/maps/mask.tif";
    t.type = 2;
    t.unit = 1;
    m.textures.append(t);

    KaMDMaterial copy(m);
    KaMDMaterial assigned;
    // The assignment target starts with a set shininess of 3. Assigning must bring back the unset
    // flag and the 0; an operator that merely skipped unset values would leave the 3 in place.
    assigned.shininess = 3;
    assigned.shininessUnset = false;
    assigned = m;
    // The copy constructor and the assignment operator must give the same result, so both objects
    // go through one set of checks.
    for (KaMDMaterial* c : {&copy, &assigned}) {
        EXPECT_EQ(c->name, "skin");
        EXPECT_TRUE(c->diffuseUnset);
        EXPECT_EQ(c->diffuse[0], 0.0f);
        EXPECT_FALSE(c->alphaUnset);
        EXPECT_EQ(c->alpha, 0.25f);
        EXPECT_FALSE(c->emissionUnset);
        EXPECT_EQ(c->emission[2], 0.75f);
        EXPECT_TRUE(c->shininessUnset);
        EXPECT_EQ(c->shininess, 0.0f);
        ASSERT_EQ(c->textures.count(), 1);
        EXPECT_EQ(c->textures[0].alphaOverride, "/maps/mask.tif");
        EXPECT_EQ(c->textures[0].type, 2);
        EXPECT_EQ(c->textures[0].unit, 1);
    }
}

// Builds a record with one flex entry and one blend entry, so the tests below can follow both
// kinds of effect through copying and index shifting.
KaMDVertices sampleVertices() {
    KaMDVertices v;
    v.name = "Hip_vertices";
    v.coordinates.allocate(2);
    v.coordinates[0] = KtPoint(1, 2, 3);
    v.coordinates[1] = KtPoint(4, 5, 6);
    KaMDFlexVEffects flex;
    flex.body = "Thigh";
    flex.weights.append({0.5f, 1});
    flex.weights.append({0.25f, 2});
    v.effects.addFlexCopy(flex);
    KaMDBlendVEffects blend;
    blend.sliderGroup = "face";
    blend.sliderIndex = 0;
    blend.vectors.append({1, 0, 0, 2});
    v.effects.addBlendCopy(blend);
    return v;
}

TEST(ModelData, VerticesCopiesOwnNewEffectEntries) {
    // The original lives on the heap so that it can be destroyed before the copies are read. A
    // copy that shared effect entries with it would then be left with pointers to deleted objects.
    std::unique_ptr<KaMDVertices> original(new KaMDVertices(sampleVertices()));
    KaMDVertices copy(*original);
    KaMDVertices assigned;
    // Gives the assignment target an entry of its own. The later count of 1 shows that assignment
    // replaces what was there; appending would give 2.
    assigned.effects.addFlexCopy(KaMDFlexVEffects());
    assigned = *original;
    EXPECT_NE(copy.effects.flexAt(0), original->effects.flexAt(0));
    EXPECT_NE(copy.effects.blend[0], original->effects.blend[0]);
    original.reset();
    for (KaMDVertices* v : {&copy, &assigned}) {
        EXPECT_EQ(v->name, "Hip_vertices");
        ASSERT_EQ(v->coordinates.count(), 2);
        EXPECT_EQ(v->coordinates[1].z, 6.0f);
        ASSERT_EQ(v->effects.flexCount(), 1);
        EXPECT_EQ(v->effects.flexAt(0)->body, "Thigh");
        EXPECT_EQ(v->effects.flexAt(0)->weights[1].vertexIndex, 2);
        ASSERT_EQ(v->effects.blend.count(), 1);
        EXPECT_EQ(v->effects.blend[0]->sliderGroup, "face");
        EXPECT_EQ(v->effects.blend[0]->vectors[0].vertexIndex, 2);
    }
    // Going through a reference makes this a self-assignment. An operator that deleted its own
    // entries before copying would lose the flex entry, so the count must still be 1.
    KaMDVertices& alias = copy;
    copy = alias;
    EXPECT_EQ(copy.effects.flexCount(), 1);
    copy.clearEffects();
    EXPECT_EQ(copy.effects.flexCount(), 0);
    EXPECT_EQ(copy.effects.blend.count(), 0);
    // Clearing one copy must leave the other's entries alone, which holds only if each record owns
    // its own.
    EXPECT_EQ(assigned.effects.flexCount(), 1);
}

TEST(ModelData, EffectsOffsetVertexIndicesAndCheckUniqueness) {
    KaMDVertices v = sampleVertices();
    // The offset is added to flex weights and blend vectors alike: flex indices 1 and 2 become 11
    // and 12, and blend index 2 becomes 12.
    v.effects.offsetVertexIndices(10);
    EXPECT_EQ(v.effects.flexAt(0)->weights[0].vertexIndex, 11);
    EXPECT_EQ(v.effects.flexAt(0)->weights[1].vertexIndex, 12);
    EXPECT_EQ(v.effects.blend[0]->vectors[0].vertexIndex, 12);

    KaMDFlexVEffects flex;
    // An entry without weights counts as unique.
    EXPECT_TRUE(flex.hasUniqueVertexIndices());
    flex.weights.append({0.1f, 3});
    flex.weights.append({0.2f, 4});
    flex.weights.append({0.3f, 5});
    EXPECT_TRUE(flex.hasUniqueVertexIndices());
    // The indices are now 3, 4, 5, 3. The repeat is not next to its twin, so a check that compared
    // only neighbours would miss it.
    flex.weights.append({0.4f, 3});
    EXPECT_FALSE(flex.hasUniqueVertexIndices());
}

// Builds one material group with a triangle, a quad and a bone. The two polygons differ in size,
// so a mistake in the element offsets shows up when the second one is read.
KaMDGeometry sampleGeometry() {
    KaMDGeometry g;
    g.body = "Hip";
    g.vertices = "Hip_vertices";
    g.textureCoords.append(KaTextureCoords(0.5f, 0.5f));
    KaMDMaterialGroup group;
    group.material = "skin";
    int32_t triangle[] = {1, 2, 3};
    group.polygons.addElement(triangle, 3);
    int32_t quad[] = {1, 2, 3, 4};
    group.polygons.addElement(quad, 4);
    group.bones.append({KtPoint(0, 0, 0), KtPoint(0, 1, 0)});
    g.addMaterialGroup(group);
    return g;
}

TEST(ModelData, GeometryCopiesOwnNewMaterialGroups) {
    std::unique_ptr<KaMDGeometry> original(new KaMDGeometry(sampleGeometry()));
    KaMDGeometry copy(*original);
    KaMDGeometry assigned;
    // Two groups are in place before the assignment, and the count must drop to the source's 1
    // afterwards.
    assigned.addMaterialGroup(KaMDMaterialGroup());
    assigned.addMaterialGroup(KaMDMaterialGroup());
    assigned = *original;
    EXPECT_NE(copy.materialGroupAt(0), original->materialGroupAt(0));
    original.reset();
    for (KaMDGeometry* g : {&copy, &assigned}) {
        EXPECT_EQ(g->body, "Hip");
        EXPECT_EQ(g->vertices, "Hip_vertices");
        EXPECT_EQ(g->textureCoordinateCount(), 1);
        ASSERT_EQ(g->materialGroupCount(), 1);
        const KaMDMaterialGroup& group = *g->materialGroupAt(0);
        EXPECT_EQ(group.material, "skin");
        ASSERT_EQ(group.polygons.count(), 2);
        EXPECT_EQ(group.polygons.elementSize(1), 4);
        EXPECT_EQ(group.polygons.element(1)[3], 4);
        // Two polygons, no lines and one bone make 3: the count covers more than the polygons.
        EXPECT_EQ(group.elementCount(), 3);
    }
    KaMDGeometry& alias = copy;
    copy = alias;
    EXPECT_EQ(copy.materialGroupCount(), 1);
}

// The adders copy their argument and return a pointer to the stored copy, so the caller's object
// stays independent of the definition.
TEST(ModelData, AddersStoreDeepCopiesAtTheEnd) {
    KaModelData d;
    KaMDBody body;
    body.name = "Hip";
    KaMDBody* stored = d.addBody(body);
    EXPECT_NE(stored, &body);
    KaMDBody* again = d.addBody(body);
    EXPECT_EQ(again, d.bodies[1]) << "repeated names are accepted";
    EXPECT_EQ(d.bodies.count(), 2);
    // The list holds pointers to records, so the pointer returned by the first call still names
    // the first entry after a second body was added.
    EXPECT_EQ(d.bodies[0], stored);

    KaMDSliderGroup group;
    group.name = "face";
    group.sliders.append("Smile");
    group.order.append(0);
    KaMDSliderGroup* g = d.addSliderGroup(group);
    EXPECT_EQ(g->sliders[0], "Smile");

    KaMDMaterial material;
    material.name = "skin";
    EXPECT_EQ(d.addMaterial(material)->name, "skin");

    KaMDVertices vertices = sampleVertices();
    KaMDVertices* v = d.addVertices(vertices);
    // Differing entry addresses show that the copy goes down to the effects and not just to the
    // outer record; the geometry check below does the same for material groups.
    EXPECT_NE(v->effects.flexAt(0), vertices.effects.flexAt(0));

    KaMDGeometry geometry = sampleGeometry();
    KaMDGeometry* stored2 = d.addGeometry(geometry);
    EXPECT_NE(stored2->materialGroupAt(0), geometry.materialGroupAt(0));

    d.includes.append(new KaMDInclude());
    EXPECT_FALSE(d.isEmpty());
    EXPECT_FALSE(d.isEmptyWithIncludes());
    d.clearIncludes();
    EXPECT_EQ(d.includes.count(), 0);
}

TEST(ModelData, EmptinessIgnoresIncludesUnlessAsked) {
    KaModelData d;
    d.includes.append(new KaMDInclude());
    EXPECT_TRUE(d.isEmpty());
    // A definition holding nothing but an include is empty for isEmpty but not for
    // isEmptyWithIncludes, so callers must pick the question they mean.
    EXPECT_FALSE(d.isEmptyWithIncludes());
}

class CountingCache : public KaModelDataCache {
public:
    Stamp stamp(const char*) override { return Stamp{42, false}; }
};

TEST(ModelDataCache, NothingSetsACurrentCacheAndTheDefaultStampsByModificationTime) {
    // This expects that no earlier test in the same process left a cache installed.
    EXPECT_EQ(KaModelDataCache::current(), nullptr);
    CountingCache counting;
    KaModelDataCache::setCurrent(&counting);
    EXPECT_EQ(KaModelDataCache::current(), &counting);
    // The counting cache is a local object, so it has to be uninstalled before the test ends;
    // otherwise current() would go on returning the address of a destroyed object.
    KaModelDataCache::setCurrent(nullptr);
    EXPECT_EQ(KaModelDataCache::current(), nullptr);

    ScratchDir dir;
    std::string path = dir.path() + "/model.mdl";
    KaDefaultModelDataCache cache;
    // The file has not been written yet, so the result is marked missing and carries stamp 0.
    KaModelDataCache::Stamp missing = cache.stamp(path.c_str());
    EXPECT_TRUE(missing.missing);
    EXPECT_EQ(missing.stamp, 0);
    { std::ofstream(path) << "Kyn Graphic Model File\nv2.00\n"; }
    // Only the name itself counts, not its compressed variants.
    { std::ofstream(dir.path() + "/other.mdl.gz") << "x"; }
    // Each temporary stream above closes at the end of its own statement, so the content is
    // written out before the stamp is taken.
    KaModelDataCache::Stamp present = cache.stamp(path.c_str());
    EXPECT_FALSE(present.missing);
    EXPECT_GT(present.stamp, 0);
    EXPECT_TRUE(cache.stamp((dir.path() + "/other.mdl").c_str()).missing);

    // Indexing with a new path creates the entry, which then owns the definition given to it. The
    // size of 1 also shows that the stamp calls above added no entries.
    KaModelDataCache::Entry& entry = cache.entries()[KtStr(path.c_str())];
    entry.definition.reset(new KaModelData);
    entry.stamp = present.stamp;
    EXPECT_EQ(cache.entries().size(), 1u);
}

} // namespace
