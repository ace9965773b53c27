// Display options of an animation: the setters down the tree of sub-animations and the body
// hierarchy, body overrides, shadow casting, bone colours and tints, the alpha override with the
// materials' own translucency kept, and the display lists made and deleted in a GL context.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <functional>

#include "AnimTestSupport.h"
#include "SceneGLTest.h"
#include "math/KtColor.h"
#include "model/KaMatAttr.h"
#include "scene/KagVertex.h"

using namespace animtest;

namespace {

// A root animation with one sub-animation that has one of its own.
struct Tree {
    // Links run both ways, down through subAnimations and up through parent, and they hold
    // addresses of this object's own members. A copied or moved Tree would still point at the
    // animations of the first one, so build it in place and leave it there.
    Tree() {
        root.subAnimations.push_back(&child);
        child.parent = &root;
        child.subAnimations.push_back(&grandchild);
        grandchild.parent = &child;
    }
    KagAnim root, child, grandchild;
};

// Returns the colour by value. A material with no diffuse attribute gives a default KtFColor
// instead of failing, and the cast is unchecked: it relies on the attribute stored under Diffuse
// being an RGB one.
KtFColor diffuseOf(const KagMaterial& m) {
    const Ka_MatAttr* a = m.findAttr(Ka_MatAttr::Diffuse);
    return a ? static_cast<const KtFColor&>(*static_cast<const Ka_MatRGBAttr*>(a)) : KtFColor();
}

} // namespace

// Runs each row of a setter table twice, with the recursive flag off and on, and reads the result
// back at three depths. To cover a further setter, add a row whose isSet is false on a fresh
// animation; otherwise the checks that the child stayed untouched would fail.
TEST(KagAnimDisplay, SettersWalkTheTreeAsAsked) {
    struct Setter {
        const char* name;
        std::function<void(KagAnim&, bool recursive)> set; // sets the non-default value
        // Must read false at the default, so options that start switched on (skin, flexible
        // polygons, axis labels) are set to false and tested negated.
        std::function<bool(const KagAnim&)> isSet;
        // True for setters that take no recursive argument; their lambdas drop the flag and the
        // whole tree is expected to change on both passes.
        bool alwaysRecursive;
    };
    const Setter setters[] = {
        {"draw style", [](KagAnim& a, bool r) { a.setDrawStyle(2, r); },
         [](const KagAnim& a) { return a.displayOptions.style == 2; }, false},
        {"wireframe", [](KagAnim& a, bool r) { a.setWireframe(true, r); },
         [](const KagAnim& a) { return a.displayOptions.wireframe; }, false},
        {"flexible polygons", [](KagAnim& a, bool r) { a.setFlexiblePolygons(false, r); },
         [](const KagAnim& a) { return !a.displayOptions.flexiblePolygons; }, false},
        {"dynamic normals", [](KagAnim& a, bool r) { a.setDynamicNormals(true, r); },
         [](const KagAnim& a) { return a.displayOptions.dynamicNormals; }, false},
        {"backface removal", [](KagAnim& a, bool r) { a.setBackfaceRemoval(true, r); },
         [](const KagAnim& a) { return a.displayOptions.backfaceRemoval; }, false},
        {"view culling", [](KagAnim& a, bool r) { a.setViewCulling(true, r); },
         [](const KagAnim& a) { return a.displayOptions.viewCulling; }, false},
        {"x-ray", [](KagAnim& a, bool r) { a.setXRay(true, r); },
         [](const KagAnim& a) { return a.displayOptions.xRay; }, false},
        {"skin", [](KagAnim& a, bool r) { a.setSkinShown(false, r); },
         [](const KagAnim& a) { return !a.skinShown; }, false},
        {"bones", [](KagAnim& a, bool r) { a.setBonesShown(true, r); },
         [](const KagAnim& a) { return a.bonesShown; }, false},
        {"flat shading", [](KagAnim& a, bool r) { a.setFlatShading(1, r); },
         [](const KagAnim& a) { return a.flatShading == 1; }, false},
        {"two-sided lighting", [](KagAnim& a, bool r) { a.setTwoSidedLighting(true, r); },
         [](const KagAnim& a) { return a.twoSidedLighting; }, false},
        {"outline", [](KagAnim& a, bool r) { a.setOutlineFlag(true, r); },
         [](const KagAnim& a) { return a.outlineFlag; }, false},
        {"options block",
         [](KagAnim& a, bool r) {
             // The whole block is handed over, and the tint weight serves as the mark that it
             // arrived. 0.75 has an exact binary form, so comparing with == holds.
             KagDisplayOptions o;
             o.tintWeight = 0.75f;
             a.setDisplayOptions(o, r);
         },
         [](const KagAnim& a) { return a.displayOptions.tintWeight == 0.75f; }, false},
        {"axes labelled", [](KagAnim& a, bool) { a.setBodyAxesLabelled(false); },
         [](const KagAnim& a) { return !a.axesLabelled; }, true},
        {"ghost axes", [](KagAnim& a, bool) { a.setGhostAxesShown(true); },
         [](const KagAnim& a) { return a.ghostedAxesShown; }, true},
        {"axes size", [](KagAnim& a, bool) { a.setBodyAxesSize(40); },
         [](const KagAnim& a) { return a.bodyAxesSize == 40.0f; }, true},
    };
    for (const Setter& s : setters)
        for (bool recursive : {false, true}) {
            // All rows share the same three checks, so without this trace a failure would not tell
            // which setter or which pass it came from.
            SCOPED_TRACE(std::string(s.name) + (recursive ? ", recursive" : ", this one only"));
            // A new tree for each pass keeps a value set by the recursive pass or by another row
            // from making a later check succeed.
            Tree t;
            s.set(t.root, recursive);
            // With recursive false, "wireframe" gives false here and must stop at the root, while
            // "axes size" gives true and must reach the grandchild.
            const bool walks = recursive || s.alwaysRecursive;
            EXPECT_TRUE(s.isSet(t.root));
            // Equality checks both directions: a walk that should happen must arrive, and one that
            // should not must leave the child alone. The grandchild shows that the walk goes on
            // past the first level.
            EXPECT_EQ(walks, s.isSet(t.child));
            EXPECT_EQ(walks, s.isSet(t.grandchild));
        }
}

// The child in the middle gets no model, so the call has to pass through an animation without body
// records to reach the grandchild. Root and grandchild share one model but are checked through
// their own records.
TEST(KagAnimDisplay, AllBodyAxesLeaveTheRootBodyOff) {
    Bodies bodies;
    bodies.add(1, 0);
    bodies.add(2, 1);
    Tree t;
    t.root.setModel(&bodies.model);
    t.grandchild.setModel(&bodies.model);
    t.root.setAllBodyAxesShown(true);
    for (KagAnim* a : {&t.root, &t.grandchild}) {
        // Body 0 is the root that the Bodies constructor adds; it stays off although the call asks
        // for all bodies.
        EXPECT_FALSE(a->bodyRecord(0)->axesShown);
        EXPECT_TRUE(a->bodyRecord(1)->axesShown);
        EXPECT_TRUE(a->bodyRecord(2)->axesShown);
    }
    t.root.setAllBodyAxesShown(false);
    EXPECT_FALSE(t.grandchild.bodyRecord(2)->axesShown);
}

// The bodies form a chain 1, 2, 3 with body 4 beside it under the root. Recursion here means down
// the body hierarchy, not down the sub-animations.
TEST(KagAnimDisplay, BodyOptionsFollowTheBodyHierarchyAndOverridesClearWithoutTheMaterial) {
    Bodies bodies;
    bodies.add(1, 0);
    bodies.add(2, 1);
    bodies.add(3, 2);
    bodies.add(4, 0);
    KagMaterial material;
    KagAnim anim;
    anim.setModel(&bodies.model);
    KagDisplayOptions o;
    // styleSet and flagsSet mark which parts of the block count as overrides; the clear further
    // down is expected to drop both marks.
    o.styleSet = true;
    o.style = 1;
    o.flagsSet = true;
    o.useMaterial = false;
    o.colour = 0xabcdef;
    o.material = &material;
    anim.setBodyDisplayOptions(1, o, true);
    for (int id : {1, 2, 3})
        EXPECT_EQ(1, anim.bodyDisplayOptions(id)->style) << id;
    // Body 4 is a sibling of body 1, not a descendant, so the recursive call must pass it by.
    EXPECT_FALSE(anim.bodyDisplayOptions(4)->styleSet);
    anim.setBodyDisplayOptions(4, o, false);
    EXPECT_TRUE(anim.bodyDisplayOptions(4)->styleSet);

    // Clearing switches off both marks and puts useMaterial back to true, yet the material pointer
    // stays in each record. Code that clears overrides must therefore not expect the record to
    // have let go of the material.
    anim.clearBodyDisplayOverrides(false);
    for (int id : {1, 2, 3, 4}) {
        const KagDisplayOptions* r = anim.bodyDisplayOptions(id);
        EXPECT_FALSE(r->styleSet);
        EXPECT_FALSE(r->flagsSet);
        EXPECT_TRUE(r->useMaterial);
        EXPECT_EQ(&material, r->material);
    }
}

// Each case starts from the defaults, which cast a shadow, and changes the animation, the record
// of body 1, or both. The record's flags count only while its flagsSet is true, and then they
// replace the animation's flags as a group.
TEST(KagAnimDisplay, CastsShadowByTable) {
    struct Case {
        const char* name;
        std::function<void(KagAnim&, KagAnimBodyData_t&)> set;
        bool want;
    };
    const Case cases[] = {
        {"defaults", [](KagAnim&, KagAnimBodyData_t&) {}, true},
        {"depth-only animation", [](KagAnim& a, KagAnimBodyData_t&) { a.depthOnly = true; }, false},
        {"ghosted body", [](KagAnim&, KagAnimBodyData_t& r) { r.ghosted = true; }, false},
        {"animation wireframe", [](KagAnim& a, KagAnimBodyData_t&) { a.setWireframe(true, false); },
         false},
        {"animation casts none",
         [](KagAnim& a, KagAnimBodyData_t&) { a.displayOptions.castsShadow = false; }, false},
        {"record flags override the animation's wireframe",
         [](KagAnim& a, KagAnimBodyData_t& r) {
             // The animation alone would cast nothing in wireframe. Once the record's flagsSet is
             // true its own wireframe, still false by default, decides, so the shadow comes back.
             a.setWireframe(true, false);
             r.displayOptions.flagsSet = true;
         },
         true},
        {"record wireframe",
         [](KagAnim&, KagAnimBodyData_t& r) {
             r.displayOptions.flagsSet = true;
             r.displayOptions.wireframe = true;
         },
         false},
        {"record casts none",
         [](KagAnim&, KagAnimBodyData_t& r) {
             r.displayOptions.flagsSet = true;
             r.displayOptions.castsShadow = false;
         },
         false},
        {"record flags not set are ignored",
         [](KagAnim&, KagAnimBodyData_t& r) { r.displayOptions.castsShadow = false; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bodies bodies;
        bodies.add(1, 0);
        KagAnim anim;
        // The model has to be set before the case runs, because the record of body 1 handed to it
        // is looked up through the animation.
        anim.setModel(&bodies.model);
        c.set(anim, *anim.bodyRecord(1));
        EXPECT_EQ(c.want, anim.castsShadow(1));
    }
}

// The effect vertex keeps the rest position (1, 2, 3) and rest normal next to a pointer to the
// live vertex. Switching flexible polygons off is expected to write the rest position back into
// that vertex.
TEST(KagAnimDisplay, FlexiblePolygonsOffResetsFlexedVertices) {
    Bodies bodies;
    KagBody* body = bodies.add(1, 0);
    auto* v = new KagVertex();
    v->setPosition(KtPoint(1, 2, 3));
    body->vertices.append(v);
    KagBody_EffectVertex ev{{1, 2, 3}, {0, 0, 1}, v};
    body->effectVertices.append(ev);
    KagAnim anim;
    anim.setModel(&bodies.model);

    // Moves the vertex by hand as a deformation would. Switching the option on must leave it at 9;
    // only switching it off returns x to 1 and z to 3.
    v->setPosition(KtPoint(9, 9, 9));
    anim.setFlexiblePolygons(true, false);
    EXPECT_FLOAT_EQ(9, v->x);
    anim.setFlexiblePolygons(false, false);
    EXPECT_FLOAT_EQ(1, v->x);
    EXPECT_FLOAT_EQ(3, v->z);
}

// Bone colours.

TEST(KagAnimBones, SettingAModelBuildsThePaletteOnce) {
    Bodies bodies;
    KagAnim anim;
    // The colour holder exists from construction, but its palette stays empty until a model is
    // set.
    EXPECT_EQ(0, anim.boneColors->materials.count());
    anim.setModel(&bodies.model);
    EXPECT_TRUE(anim.boneMaterialsDirty);
    ASSERT_TRUE(anim.boneColors->hasFullPalette());
    // Expected palette in order, as bytes; the materials hold them divided by 255, so the first
    // entry 0, 66, 159 becomes 0, about 0.259 and about 0.624.
    const int bytes[8][3] = {{0, 66, 159},   {86, 108, 127}, {172, 190, 74}, {206, 121, 73},
                             {112, 71, 190}, {143, 114, 160}, {79, 230, 250}, {74, 178, 98}};
    for (int i = 0; i < 8; ++i) {
        const KtFColor c = diffuseOf(*anim.boneColors->materials[i]);
        EXPECT_FLOAT_EQ(bytes[i][0] / 255.0f, c.r) << i;
        EXPECT_FLOAT_EQ(bytes[i][1] / 255.0f, c.g) << i;
        EXPECT_FLOAT_EQ(bytes[i][2] / 255.0f, c.b) << i;
    }
    KagMaterial* first = anim.boneColors->materials[0];
    // Lowered by hand so that a rebuild in the second setModel would show. The unchanged pointer
    // and the flag staying false together prove that the palette was kept.
    anim.boneMaterialsDirty = false;
    anim.setModel(&bodies.model);
    EXPECT_EQ(first, anim.boneColors->materials[0]);
    EXPECT_FALSE(anim.boneMaterialsDirty);

    // The palette goes to drawing only when it is switched on; the single colour only without it.
    EXPECT_EQ(nullptr, anim.boneColors->palette());
    // The palette is already built at this point, but neither choice is switched on, so both
    // getters give null.
    EXPECT_EQ(nullptr, anim.boneColors->singleMaterial());
    anim.setBoneSingleColour(true);
    EXPECT_EQ(&anim.boneColors->single, anim.boneColors->singleMaterial());
    // The single colour is still switched on from the call above, yet the palette wins:
    // singleMaterial gives null as soon as the palette is in use.
    anim.setBonePalette(true);
    EXPECT_TRUE(anim.bonePalette());
    EXPECT_EQ(&anim.boneColors->materials, anim.boneColors->palette());
    EXPECT_EQ(nullptr, anim.boneColors->singleMaterial());
}

TEST(KagAnimBones, SingleColourAndTintsFollowTheColourChoice) {
    Bodies bodies;
    KagAnim anim;
    anim.setModel(&bodies.model);
    // This weight turns up as the blendFactor of the palette materials whenever a tint applies; 0
    // there means no tint.
    anim.displayOptions.tintWeight = 0.25f;

    anim.boneMaterialsDirty = false;
    // The colour is a packed integer with red in its lowest byte: 255 gives red 1, green 0 and
    // blue 0.
    anim.setBoneColour(255);
    EXPECT_TRUE(anim.boneMaterialsDirty);
    const KtFColor red = diffuseOf(anim.boneColors->single);
    EXPECT_FLOAT_EQ(1, red.r);
    EXPECT_FLOAT_EQ(0, red.g);
    EXPECT_FLOAT_EQ(0, red.b);
    // Without the single colour and without a material the palette carries no tint.
    for (KagMaterial* m : {anim.boneColors->materials[0], anim.boneColors->materials[7]})
        EXPECT_FLOAT_EQ(0, m->blendFactor);

    // Switching the single colour on tints all eight palette materials with it, here red at weight
    // 0.25, without any further call.
    anim.setBoneSingleColour(true);
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(0.25f, anim.boneColors->materials[i]->blendFactor);
        EXPECT_FLOAT_EQ(1, anim.boneColors->materials[i]->blendColor.r);
    }

    // The caller owns the new material, while the animation is given only the raw pointer. With
    // the single colour off, the tint is taken from this material, so its green replaces the red.
    std::unique_ptr<KagMaterial> green(KagNewColourMaterial(0, 1, 0));
    anim.setBoneSingleColour(false);
    anim.setMaterial(green.get(), false);
    EXPECT_FLOAT_EQ(1, anim.boneColors->materials[3]->blendColor.g);
    EXPECT_FLOAT_EQ(0.25f, anim.boneColors->materials[3]->blendFactor);
    // The palette has no display lists yet, so the bone materials stay to be compiled.
    EXPECT_TRUE(anim.boneMaterialsDirty);

    // With neither a material nor the single colour left there is nothing to tint with, and the
    // blend factor falls back to 0.
    anim.setMaterial(nullptr, false);
    EXPECT_FLOAT_EQ(0, anim.boneColors->materials[3]->blendFactor);

    // A tint reports a change only when colour or weight differ.
    anim.tintBonePalette(KtFColor(0, 0, 1), 0.5f);
    // The flag holds the outcome of the latest tint call. Repeating the same colour and weight
    // sets it back to false rather than leaving it raised from the call before.
    EXPECT_TRUE(anim.boneMaterialsDirty);
    anim.tintBonePalette(KtFColor(0, 0, 1), 0.5f);
    EXPECT_FALSE(anim.boneMaterialsDirty);
    anim.clearBoneTint();
    EXPECT_TRUE(anim.boneMaterialsDirty);
    anim.clearBoneTint();
    EXPECT_FALSE(anim.boneMaterialsDirty);
}

// The first setMaterial finds no earlier material of the animation and leaves the body's override
// alone. The second replaces one, and that replacement drops the override.
TEST(KagAnimBones, ChangingTheOwnMaterialClearsBodyOverridesOnlyWhenOneWasSet) {
    Bodies bodies;
    KagBody* body = bodies.add(1, 0);
    KagMaterial own, other, overrideMaterial;
    KagAnim anim;
    anim.setModel(&bodies.model);
    body->overrideMaterial = &overrideMaterial;
    anim.setMaterial(&own, false);
    EXPECT_EQ(&overrideMaterial, body->overrideMaterial);
    anim.setMaterial(&other, false);
    EXPECT_EQ(nullptr, body->overrideMaterial);
    EXPECT_EQ(&other, anim.displayOptions.material);

    // The same material is placed in the three spots that can refer to it: the animation's
    // options, the body record and the body itself. forgetMaterial must null all of them, since a
    // pointer left behind would dangle once the material is deleted.
    anim.bodyRecord(1)->displayOptions.material = &other;
    body->overrideMaterial = &other;
    anim.forgetMaterial(&other, false);
    EXPECT_EQ(nullptr, anim.displayOptions.material);
    EXPECT_EQ(nullptr, anim.bodyRecord(1)->displayOptions.material);
    EXPECT_EQ(nullptr, body->overrideMaterial);
}

// Alpha override.

class AlphaOverride : public ::testing::Test {
protected:
    // Sets up both kinds of material an override has to restore: own, which is opaque, and
    // recordMaterial, translucent at 0.2. The model must come first, because it brings the body
    // records and fills the bone palette.
    void SetUp() override {
        bodies.add(1, 0);
        anim.setModel(&bodies.model);
        anim.setMaterial(&own, false);
        anim.bodyRecord(1)->displayOptions.material = &recordMaterial;
        // This material is translucent of its own before any override.
        recordMaterial.setAlpha(0.2f);
    }
    // The materials the override reaches: own, record, palette and single colour.
    std::vector<KagMaterial*> reached() {
        // Eleven materials once the model is set: these three and the eight of the palette.
        std::vector<KagMaterial*> m = {&own, &recordMaterial, &anim.boneColors->single};
        for (int i = 0; i < anim.boneColors->materials.count(); ++i)
            m.push_back(anim.boneColors->materials[i]);
        return m;
    }

    // Members are destroyed in reverse order, so the animation goes first, while the model and the
    // materials it points to still exist. Keep it declared last.
    Bodies bodies;
    KagMaterial own, recordMaterial;
    KagAnim anim;
};

TEST_F(AlphaOverride, SetAndClearReportChangesAndRestoreEachMaterialsOwnState) {
    // The return value tells whether any material changed, so repeating the call with 0.5 gives
    // false. The override replaces a material's own alpha and does not scale it: recordMaterial
    // goes from 0.2 to 0.5, not to 0.1.
    EXPECT_TRUE(anim.applyAlpha(false, false, 0.5f));
    for (KagMaterial* m : reached()) {
        EXPECT_FALSE(m->opaque);
        EXPECT_FLOAT_EQ(0.5f, m->alpha);
    }
    EXPECT_FALSE(anim.hasAlphaOverride()); // applyAlpha stores nothing
    EXPECT_FALSE(anim.applyAlpha(false, false, 0.5f));

    // Each material gets back what it had before the first apply. The repeated apply in between
    // must not have saved 0.5 as the material's own state, or 0.2 would be lost here.
    EXPECT_TRUE(anim.removeAlpha(false, false));
    EXPECT_TRUE(own.opaque);
    EXPECT_FALSE(recordMaterial.opaque);
    EXPECT_FLOAT_EQ(0.2f, recordMaterial.alpha);
    EXPECT_FALSE(anim.removeAlpha(false, false));

    // Unlike applyAlpha, this both stores the value and puts it on the materials.
    anim.setAlphaOverride(false, false, 0.5f);
    EXPECT_TRUE(anim.hasAlphaOverride());
    EXPECT_FLOAT_EQ(0.5f, anim.alphaOverride());
    EXPECT_TRUE(anim.hasTranslucentMaterial(false));
    anim.clearAlphaOverride(false, false);
    EXPECT_FALSE(anim.hasAlphaOverride());
    EXPECT_TRUE(own.opaque);
    EXPECT_FALSE(recordMaterial.opaque);
    EXPECT_FLOAT_EQ(0.2f, recordMaterial.alpha);
    // False although recordMaterial is still at 0.2, so this query does not report the
    // translucency that material has of its own.
    EXPECT_FALSE(anim.hasTranslucentMaterial(false));
}

TEST_F(AlphaOverride, ModelMaterialsWithoutDisplayListTakeTheAlpha) {
    auto* modelMaterial = new KagMaterial();
    bodies.model.materials.append(modelMaterial); // the model owns it
    // An empty slot in the model's material list, which applying, querying and removing the alpha
    // all have to step over.
    bodies.model.materials.append(nullptr);
    EXPECT_TRUE(anim.applyAlpha(false, false, 0.3f));
    EXPECT_FALSE(modelMaterial->opaque);
    EXPECT_FLOAT_EQ(0.3f, modelMaterial->alpha);
    EXPECT_TRUE(anim.hasTranslucentMaterial(false));
    EXPECT_TRUE(anim.removeAlpha(false, false));
    EXPECT_TRUE(modelMaterial->opaque);
}

TEST_F(AlphaOverride, ClearingWithoutOverrideChangesNothing) {
    anim.clearAlphaOverride(false, false);
    // -1 is what alphaOverride gives when no override is stored, which keeps it apart from a valid
    // alpha of 0.
    EXPECT_FLOAT_EQ(-1.0f, anim.alphaOverride());
    EXPECT_FALSE(recordMaterial.opaque);
    EXPECT_FALSE(anim.removeAlpha(false, false));
}

TEST_F(AlphaOverride, GhostPassReapplyGivesBackTheStoredOverrideOrTheOwnState) {
    // No override stored: the ghost alpha goes and the own state comes back.
    EXPECT_TRUE(anim.applyAlpha(false, true, 0.35f));
    // Reports a change because taking the ghost alpha off alters the materials, even though there
    // is no stored value to put in its place.
    EXPECT_TRUE(anim.reapplyAlpha(false, true));
    EXPECT_TRUE(own.opaque);
    EXPECT_FLOAT_EQ(0.2f, recordMaterial.alpha);
    EXPECT_FALSE(recordMaterial.opaque);

    // An override stored: the ghost alpha is replaced by it; clearing restores the own state.
    anim.setAlphaOverride(false, false, 0.6f);
    // recordMaterial now passes through 0.2, 0.6, 0.35 and back to 0.6. A second reapply finds 0.6
    // in place and returns false, and clearing must still find the first 0.2 beneath both
    // overlays.
    EXPECT_TRUE(anim.applyAlpha(false, true, 0.35f));
    EXPECT_TRUE(anim.reapplyAlpha(false, true));
    EXPECT_FLOAT_EQ(0.6f, own.alpha);
    EXPECT_FLOAT_EQ(0.6f, recordMaterial.alpha);
    EXPECT_FALSE(anim.reapplyAlpha(false, true));
    anim.clearAlphaOverride(false, false);
    EXPECT_TRUE(own.opaque);
    EXPECT_FLOAT_EQ(0.2f, recordMaterial.alpha);
}

// The sub-animation has no model, so its own material shows whether the call arrived. The second
// flag of these calls is the recursive one.
TEST_F(AlphaOverride, RecursiveCallsReachSubAnimations) {
    KagAnim sub;
    KagMaterial subMaterial;
    sub.setMaterial(&subMaterial, false);
    anim.subAnimations.push_back(&sub);
    sub.parent = &anim;
    anim.setAlphaOverride(false, true, 0.4f);
    EXPECT_FLOAT_EQ(0.4f, sub.alphaOverride());
    EXPECT_FALSE(subMaterial.opaque);
    EXPECT_TRUE(anim.hasTranslucentMaterial(true));
    anim.setAlphaValue(false, true, 0.7f);
    EXPECT_FLOAT_EQ(0.7f, sub.alphaOverride());
    EXPECT_FLOAT_EQ(0.4f, subMaterial.alpha); // the value alone touches no material
    // The stored 0.7 never reached the material, which is still at 0.4; clearing nevertheless
    // restores it to opaque.
    anim.clearAlphaOverride(false, true);
    EXPECT_TRUE(subMaterial.opaque);
    EXPECT_FALSE(anim.hasTranslucentMaterial(true));
}

// GL resources.

class AnimGLResources : public scenetest::SceneGLTest {};

TEST_F(AnimGLResources, CreateAndReleaseEveryDisplayListRecursively) {
    Bodies bodies;
    bodies.add(1, 0);
    KagMaterial own, recordMaterial, subMaterial, current, selected;
    // The highlight materials are registered outside any animation, yet creating and releasing the
    // resources covers them too. They have to stay registered until the release is done.
    KagSetHighlightMaterials(&current, &selected);
    KagAnim anim, sub;
    anim.subAnimations.push_back(&sub);
    sub.parent = &anim;
    anim.setModel(&bodies.model);
    anim.setMaterial(&own, false);
    anim.bodyRecord(1)->displayOptions.material = &recordMaterial;
    sub.setMaterial(&subMaterial, false);

    // Holds the sub-animation's single colour but not subMaterial, which is checked by itself
    // because it must stay without a list until the recursive call.
    std::vector<KagMaterial*> lists = {&own, &recordMaterial, &current, &selected,
                                       &anim.boneColors->single, &sub.boneColors->single};
    for (int i = 0; i < 8; ++i)
        lists.push_back(anim.boneColors->materials[i]);

    anim.createGLResources(false);
    for (KagMaterial* m : lists) {
        if (m == &sub.boneColors->single)
            continue;
        // A valid list name is at least 1. Checking this first keeps a zero or negative value from
        // being cast to GLuint and passed to GL as a name.
        ASSERT_GE(m->displayList, 1);
        EXPECT_TRUE(glIsList(GLuint(m->displayList)));
    }
    EXPECT_EQ(0, subMaterial.displayList);
    EXPECT_TRUE(anim.bonePaletteCompiled());

    anim.createGLResources(true);
    ASSERT_GE(subMaterial.displayList, 1);
    EXPECT_TRUE(glIsList(GLuint(subMaterial.displayList)));

    // The names are copied before the release, which resets displayList in the materials;
    // afterwards there would be nothing left to ask GL about.
    std::vector<GLuint> ids;
    for (KagMaterial* m : lists)
        ids.push_back(GLuint(m->displayList));
    ids.push_back(GLuint(subMaterial.displayList));
    anim.releaseGLResources(true);
    for (GLuint id : ids)
        EXPECT_FALSE(glIsList(id)) << id;
    for (KagMaterial* m : lists)
        EXPECT_LT(m->displayList, 1);
    EXPECT_FALSE(anim.bonePaletteCompiled());
    // Both highlight materials are locals of this function, so the registered pointers must be
    // taken back before it ends.
    KagSetHighlightMaterials(nullptr, nullptr);
}
