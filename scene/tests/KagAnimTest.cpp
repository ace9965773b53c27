// The animated scene object: defaults of construction, copying and copyDisplaySettings, the
// drawable lists and what destruction leaves of them, body records over a body table with empty
// slots and through body edits, the writable body maps, and frame lookups under each fallback.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "AnimTestSupport.h"
#include "model/KaGraphicMapping.h"
#include "model/testsupport/BodyMapTestSupport.h"
#include "motion/KaPoseBodyMap.h"

using namespace animtest;

namespace {

std::string ptr(const void* p) { return p ? std::to_string(reinterpret_cast<uintptr_t>(p)) : "null"; }
// Flags, ints and floats all pass through double and get six decimals, so true, 1 and 1.0f give
// the same text, 1.000000. Expected values must be built with num too. The fractions used here,
// 0.25 and 0.5, are exact in binary, so float and double forms agree.
std::string num(double v) { return std::to_string(v); }

// Every field the construction and copy rules speak of, by name.
std::map<std::string, std::string> fieldsOf(const KagAnim& a) {
    // Flattens an animation into name and text pairs, so that a whole object can be compared in
    // one loop and a mismatch reported by field name. The text is taken at once, so the result
    // outlives a temporary animation passed in. The lists entry adds three counts, and zero
    // therefore means that all three lists are empty.
    const KagDisplayOptions& o = a.displayOptions;
    std::map<std::string, std::string> f = {
        {"name", a.name.charsOrEmpty()},
        {"hidden", num(a.hidden)},
        {"anim", ptr(a.anim)},
        {"bodyId", num(a.bodyId)},
        {"referenceBody", ptr(a.referenceBody)},
        {"rotationMode", num(a.rotationMode)},
        {"recordTag", num(double(a.recordTag))},
        {"parent", ptr(a.parent)},
        {"parentBody", ptr(a.parentBody)},
        {"model", ptr(a.model)},
        {"mapping", ptr(a.mapping)},
        {"motion", ptr(a.motion())},
        {"userPointer", ptr(a.userPointer())},
        {"frame", num(a.currentFrame())},
        {"framePtr is ownFrame", num(a.framePtr == &a.ownFrame)},
        {"lists", num(a.worldDrawables.count() + a.translucentDrawables.count() +
                      a.showThroughDrawables.count())},
        {"records", num(a.bodyRecords.count())},
        {"recordIndex", num(a.bodyRecordIndex.count())},
        {"sliderGroupMaps", num(a.sliderGroupMaps.count())},
        {"drawablesShown", num(a.drawablesShown)},
        {"bodyAxesSize", num(a.bodyAxesSize)},
        {"styleSet", num(o.styleSet)},
        {"style", num(o.style)},
        {"flagsSet", num(o.flagsSet)},
        {"wireframe", num(o.wireframe)},
        {"flexiblePolygons", num(o.flexiblePolygons)},
        {"dynamicNormals", num(o.dynamicNormals)},
        {"backfaceRemoval", num(o.backfaceRemoval)},
        {"viewCulling", num(o.viewCulling)},
        {"castsShadow", num(o.castsShadow)},
        {"xRay", num(o.xRay)},
        {"tintWeight", num(o.tintWeight)},
        {"colour", num(o.colour)},
        {"useMaterial", num(o.useMaterial)},
        {"material", ptr(o.material)},
        {"axesLabelled", num(a.axesLabelled)},
        {"ghostedAxesShown", num(a.ghostedAxesShown)},
        {"skinShown", num(a.skinShown)},
        {"bonesShown", num(a.bonesShown)},
        {"depthBias", num(a.depthBias)},
        {"depthOnly", num(a.depthOnly)},
        {"earlyPass", num(a.earlyPass)},
        {"outlineFlag", num(a.outlineFlag)},
        {"pickable", num(a.pickable)},
        {"cullingApplied", num(a.cullingApplied)},
        {"allGhosted", num(a.allGhosted)},
        {"flatShading", num(a.flatShading)},
        {"twoSidedLighting", num(a.twoSidedLighting)},
        {"placement x", num(a.placement().m[12])},
        {"frameFallback", num(a.frameFallback)},
        {"alphaOverride", num(a.alphaOverride())},
        {"palette", num(a.boneColors->materials.count())},
        {"usePalette", num(a.boneColors->usePalette)},
        {"singleColour", num(a.boneColors->useSingleColour)},
        {"boneColour", num(a.boneColors->colour)},
        {"boneMaterialsDirty", num(a.boneMaterialsDirty)},
        {"firstFrameNumber", num(a.firstFrameNumber)},
        {"frameIndex", num(a.frameIndex.count())},
        {"frameRate", num(a.frameRate)},
        {"subAnimations", num(double(a.subAnimations.size()))},
        {"frameOffset", num(a.frameOffset)},
    };
    return f;
}

} // namespace

TEST(KagAnimDefaults, ConstructionCopyAndCopyDisplaySettingsSetTheFieldsTheirRulesGive) {
    Bodies bodies;
    bodies.add(1, 0);
    KaGraphicMapping mapping;
    KaMotion motion = motionOf({1, 2});
    KagMaterial material;
    int user = 0;
    KagAnim parentAnim;

    // Every value given to the source differs from its default in the table below, so a setting
    // that is copied can be told from one that is left alone.
    KagAnim source(&bodies.model, &mapping, &motion, &user);
    source.name = KtStr("Source");
    source.hidden = true;
    source.setReferenceBody(bodies[1]);
    source.rotationMode = 1;
    // The attachment, seen as anim and bodyId, is separate from parent and parentBody. The copy
    // constructor is expected to carry over the parent pair but to leave the copy unattached.
    source.attach(&parentAnim, bodies[1]);
    source.parent = &parentAnim;
    source.parentBody = bodies[1];
    // copyDisplaySettings takes over frame 7, while a copy-constructed animation starts at frame
    // 0. In both, framePtr has to point at the new object's own frame and not into the source.
    source.ownFrame = 7;
    source.drawablesShown = false;
    source.bodyAxesSize = 50;
    source.displayOptions.styleSet = true;
    source.displayOptions.style = 2;
    source.displayOptions.flagsSet = true;
    source.displayOptions.wireframe = true;
    source.displayOptions.flexiblePolygons = false;
    source.displayOptions.dynamicNormals = true;
    source.displayOptions.backfaceRemoval = true;
    source.displayOptions.viewCulling = true;
    source.displayOptions.castsShadow = false;
    source.displayOptions.xRay = true;
    source.displayOptions.tintWeight = 0.25f;
    source.displayOptions.colour = 0x123456;
    source.displayOptions.useMaterial = false;
    source.displayOptions.material = &material;
    source.axesLabelled = false;
    source.ghostedAxesShown = true;
    source.skinShown = false;
    source.bonesShown = true;
    source.depthBias = true;
    source.depthOnly = true;
    source.earlyPass = true;
    source.outlineFlag = true;
    source.pickable = false;
    source.flatShading = 1;
    source.twoSidedLighting = true;
    source.setPlacement(translation(3, 0, 0));
    source.frameFallback = 2;
    source.setAlphaValue(false, false, 0.5f);
    source.frameOffset = 4;

    // Fields of a bare KagAnim. The other cases are written as changes to this table, so a new
    // field in fieldsOf needs an entry here or in a case before it is checked.
    const std::map<std::string, std::string> defaults = {
        {"name", "Animation"},   {"hidden", num(0)},           {"anim", "null"},
        {"bodyId", num(-1)},     {"referenceBody", "null"},    {"rotationMode", num(2)},
        {"recordTag", num(double(0x987654))},                  {"parent", "null"},
        {"parentBody", "null"},  {"model", "null"},            {"mapping", "null"},
        {"motion", "null"},      {"userPointer", "null"},      {"frame", num(0)},
        {"framePtr is ownFrame", num(1)},                      {"lists", num(0)},
        {"records", num(0)},     {"recordIndex", num(0)},      {"sliderGroupMaps", num(0)},
        {"drawablesShown", num(1)},                            {"bodyAxesSize", num(100)},
        {"styleSet", num(0)},    {"style", num(0)},            {"flagsSet", num(0)},
        {"wireframe", num(0)},   {"flexiblePolygons", num(1)}, {"dynamicNormals", num(0)},
        {"backfaceRemoval", num(0)},                           {"viewCulling", num(0)},
        {"castsShadow", num(1)}, {"xRay", num(0)},             {"tintWeight", num(0.5)},
        {"colour", num(0)},      {"useMaterial", num(1)},      {"material", "null"},
        {"axesLabelled", num(1)},                              {"ghostedAxesShown", num(0)},
        {"skinShown", num(1)},   {"bonesShown", num(0)},       {"depthBias", num(0)},
        {"depthOnly", num(0)},   {"earlyPass", num(0)},        {"outlineFlag", num(0)},
        {"pickable", num(1)},    {"cullingApplied", num(0)},   {"allGhosted", num(0)},
        {"flatShading", num(0)}, {"twoSidedLighting", num(0)}, {"placement x", num(0)},
        {"frameFallback", num(0)},                             {"alphaOverride", num(-1)},
        {"palette", num(0)},     {"usePalette", num(0)},       {"singleColour", num(0)},
        {"boneColour", num(0xffffff)},                         {"boneMaterialsDirty", num(0)},
        {"firstFrameNumber", num(1)},                          {"frameIndex", num(0)},
        {"frameRate", num(-1)},  {"subAnimations", num(0)},    {"frameOffset", num(0)},
    };
    // Starts from a copy of the defaults and overwrites just the listed fields. A case therefore
    // also demands that a field it doesn't list stays at its default, which is how settings that
    // must not be copied are checked.
    auto with = [&](std::map<std::string, std::string> changes) {
        std::map<std::string, std::string> want = defaults;
        for (const auto& c : changes)
            want[c.first] = c.second;
        return want;
    };

    struct Case {
        const char* name;
        std::function<std::map<std::string, std::string>()> got;
        std::map<std::string, std::string> want;
    };
    // The constructor with bindings builds two records for the two bodies, yet leaves the frame
    // index empty. The copy constructor keeps the bindings, name, parent pair, placement, pickable
    // flag and alpha, but no records: it has a model and still shows 0. Display options,
    // drawablesShown, bodyAxesSize and frameOffset are back at their defaults in the copy.
    const Case cases[] = {
        {"default constructor", [] { return fieldsOf(KagAnim()); }, defaults},
        {"constructor with bindings: records but no frame index and no palette",
         [&] { return fieldsOf(KagAnim(&bodies.model, &mapping, &motion, &user)); },
         with({{"model", ptr(&bodies.model)},
               {"mapping", ptr(&mapping)},
               {"motion", ptr(&motion)},
               {"userPointer", ptr(&user)},
               {"records", num(2)},
               {"recordIndex", num(2)}})},
        {"copy constructor",
         [&] { return fieldsOf(KagAnim(source)); },
         with({{"name", "Source"},
               {"hidden", num(1)},
               {"referenceBody", ptr(bodies[1])},
               {"rotationMode", num(1)},
               {"parent", ptr(&parentAnim)},
               {"parentBody", ptr(bodies[1])},
               {"model", ptr(&bodies.model)},
               {"mapping", ptr(&mapping)},
               {"motion", ptr(&motion)},
               {"userPointer", ptr(&user)},
               {"pickable", num(0)},
               {"twoSidedLighting", num(1)},
               {"placement x", num(3)},
               {"frameFallback", num(2)},
               {"alphaOverride", num(0.5)}})},
        {"copyDisplaySettings",
         [&] {
             KagAnim target;
             // Attached on purpose: the expected anim is null, so copyDisplaySettings also has to
             // leave the target unattached.
             target.attach(&parentAnim, nullptr);
             // Model, mapping and motion come across, and here the two records are there as well,
             // unlike in a copy. What stays at the target's own value includes userPointer,
             // rotationMode, bodyAxesSize, drawablesShown, skinShown, bonesShown, pickable,
             // flatShading, twoSidedLighting, the alpha override and frameOffset.
             target.copyDisplaySettings(source);
             return fieldsOf(target);
         },
         with({{"name", "Source"},
               {"hidden", num(1)},
               {"model", ptr(&bodies.model)},
               {"mapping", ptr(&mapping)},
               {"motion", ptr(&motion)},
               {"frame", num(7)},
               {"records", num(2)},
               {"recordIndex", num(2)},
               {"styleSet", num(1)},
               {"style", num(2)},
               {"flagsSet", num(1)},
               {"wireframe", num(1)},
               {"flexiblePolygons", num(0)},
               {"dynamicNormals", num(1)},
               {"backfaceRemoval", num(1)},
               {"viewCulling", num(1)},
               {"castsShadow", num(0)},
               {"xRay", num(1)},
               {"tintWeight", num(0.25)},
               {"colour", num(0x123456)},
               {"useMaterial", num(0)},
               {"material", ptr(&material)},
               {"axesLabelled", num(0)},
               {"ghostedAxesShown", num(1)},
               {"depthBias", num(1)},
               {"depthOnly", num(1)},
               {"earlyPass", num(1)},
               {"outlineFlag", num(1)},
               {"placement x", num(3)},
               {"frameFallback", num(2)}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::map<std::string, std::string> got = c.got();
        for (const auto& w : c.want) {
            auto g = got.find(w.first);
            ASSERT_NE(got.end(), g) << w.first;
            EXPECT_EQ(w.second, g->second) << w.first;
        }
    }
}

TEST(KagAnimDefaults, CopyDisplaySettingsKeepsTheOwnColourWhenTheSourceUsesMaterials) {
    KagAnim source, target;
    // The source keeps useMaterial at its default of true. The flag is copied, but the colour is
    // taken only from a source that doesn't use materials, so 0x222222 survives here while
    // 0x123456 was copied in the table above.
    source.displayOptions.colour = 0x111111;
    target.displayOptions.colour = 0x222222;
    target.displayOptions.useMaterial = false;
    target.copyDisplaySettings(source);
    EXPECT_TRUE(target.displayOptions.useMaterial);
    EXPECT_EQ(0x222222, target.displayOptions.colour);
}

TEST(KagAnimDefaults, AnimationFacts) {
    KagAnim anim;
    EXPECT_TRUE(anim.isPickable());
    EXPECT_FALSE(anim.hasMotion());
    EXPECT_FALSE(anim.hasAlphaOverride());
    KaMotion motion = motionOf({1, 2});
    KagAnim bound(nullptr, nullptr, &motion, nullptr);
    // The frame index is built only when the motion is announced.
    EXPECT_EQ(nullptr, bound.frameRecord(true, 1));
    bound.motionChanged();
    EXPECT_EQ(motion.frame(1), bound.frameRecord(true, 1));
}

// Drawable lists.

TEST(KagAnimLists, EachListAppendsAndAttachesToTheAnimationAndBody) {
    Bodies bodies;
    bodies.add(3, 0);
    // The drawables outlive the animation that holds them, as their owners guarantee.
    NullDrawable drawables[5], stray;
    KagAnim anim;
    anim.setModel(&bodies.model);
    struct Case {
        const char* name;
        std::function<void(KagDrawable*)> add;
        std::function<const KtList<KagDrawable*>&()> list;
        // The id the drawable must report after being added: -1 for the lists of the whole
        // animation, the body's id for the lists of a record.
        int bodyId;
    };
    const Case cases[] = {
        {"world", [&](KagDrawable* d) { anim.addDrawable(d); },
         [&]() -> const KtList<KagDrawable*>& { return anim.worldDrawables; }, -1},
        {"translucent", [&](KagDrawable* d) { anim.addTranslucentDrawable(d); },
         [&]() -> const KtList<KagDrawable*>& { return anim.translucentDrawables; }, -1},
        {"show-through", [&](KagDrawable* d) { anim.addShowThroughDrawable(d); },
         [&]() -> const KtList<KagDrawable*>& { return anim.showThroughDrawables; }, -1},
        {"body", [&](KagDrawable* d) { anim.addBodyDrawable(3, d); },
         [&]() -> const KtList<KagDrawable*>& { return anim.bodyRecord(3)->bodyDrawables; }, 3},
        {"body show-through", [&](KagDrawable* d) { anim.addBodyShowThroughDrawable(3, d); },
         [&]() -> const KtList<KagDrawable*>& {
             return anim.bodyRecord(3)->bodyShowThroughDrawables;
         },
         3},
    };
    // Each case takes its own drawable, so anim and bodyId can't be left over from an earlier
    // case. The array has to be at least as long as the case table.
    int next = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NullDrawable& d = drawables[next++];
        c.add(&d);
        c.add(&d); // twice is allowed and kept twice
        EXPECT_EQ(2, c.list().count());
        EXPECT_EQ(&d, *static_cast<KagDrawable**>(c.list()[1]));
        EXPECT_EQ(&anim, d.anim);
        EXPECT_EQ(c.bodyId, d.bodyId);
    }
    // Nothing happens for a body id without a record.
    anim.addBodyDrawable(2, &stray);
    // Id 2 is an empty slot below the highest id, and 99 lies beyond the table, so both kinds of
    // missing record are covered.
    anim.addBodyDrawable(99, &stray);
    EXPECT_EQ(nullptr, stray.anim);
}

TEST(KagAnimLists, DestructionDetachesEveryDrawableStillAttachedToIt) {
    Bodies bodies;
    bodies.add(1, 0);
    NullDrawable world, translucent, showThrough, body, bodyShowThrough, movedOn;
    KagAnim other;
    {
        KagAnim anim;
        anim.setModel(&bodies.model);
        anim.addDrawable(&world);
        anim.addTranslucentDrawable(&translucent);
        anim.addShowThroughDrawable(&showThrough);
        anim.addBodyDrawable(1, &body);
        anim.addBodyShowThroughDrawable(1, &bodyShowThrough);
        anim.addDrawable(&movedOn);
        // The second add moves the attachment to other, and anim's destructor must not undo it:
        // only a drawable whose anim is still the dying animation may be reset.
        other.addDrawable(&movedOn);
    }
    for (NullDrawable* d : {&world, &translucent, &showThrough, &body, &bodyShowThrough}) {
        EXPECT_EQ(nullptr, d->anim);
        EXPECT_EQ(-1, d->bodyId);
    }
    // A drawable attached elsewhere since keeps that attachment.
    EXPECT_EQ(&other, movedOn.anim);
}

// Body records.

TEST(KagAnimRecords, RebuildGivesConsecutiveRecordsOverEmptySlots) {
    Bodies bodies;
    bodies.add(2, 0);
    bodies.add(5, 2);
    KagAnim anim;
    anim.setModel(&bodies.model);
    ASSERT_EQ(3, anim.bodyRecords.count());
    EXPECT_EQ(0, anim.bodyRecords[0].bodyId);
    EXPECT_EQ(2, anim.bodyRecords[1].bodyId);
    EXPECT_EQ(5, anim.bodyRecords[2].bodyId);
    // Position of each id's record, or -1 for an id without a body. Body 5 is looked up as
    // bodyRecordIndex[5] = 2, and bodyRecords[2].bodyId is 5 again. The index has highest id plus
    // one entries, 6 here, against 3 records.
    const int want[] = {0, -1, 1, -1, -1, 2};
    ASSERT_EQ(6, anim.bodyRecordIndex.count());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(want[i], anim.bodyRecordIndex[i]) << "slot " << i;
    // A new record's display override culls back faces and sets nothing.
    EXPECT_TRUE(anim.bodyRecords[1].displayOptions.backfaceRemoval);
    EXPECT_FALSE(anim.bodyRecords[1].displayOptions.styleSet);
    // Ids without a record are answered with none.
    for (int id : {-1, 1, 4, 6, 1000})
        EXPECT_EQ(nullptr, anim.bodyRecord(id)) << id;
    // Accessors that go through a record must cope with having none: id 4 is an empty slot and id
    // 1000 lies past the table. The shadow answer is then false, although an animation casts
    // shadows by default.
    EXPECT_FALSE(anim.castsShadow(4));
    EXPECT_EQ(nullptr, anim.bodyDisplayOptions(1000));

    anim.setModel(nullptr);
    EXPECT_EQ(0, anim.bodyRecords.count());
    EXPECT_EQ(0, anim.bodyRecordIndex.count());
}

TEST(KagAnimRecords, BodyEditsKeepTheStateOfEverySurvivingBody) {
    Bodies bodies;
    bodies.add(1, 0);
    bodies.add(2, 1);
    bodies.add(4, 1);
    KagMaterial material;
    NullDrawable onTwo, showOnTwo, onFour;
    KagAnim anim;
    anim.setModel(&bodies.model);
    anim.addBodyDrawable(2, &onTwo);
    anim.addBodyShowThroughDrawable(2, &showOnTwo);
    anim.addBodyDrawable(4, &onFour);
    {
        // r refers to the record itself, and its scope closes before the edits that add and remove
        // records. Later checks fetch the record again and must not reuse an old reference.
        KagAnimBodyData_t& r = *anim.bodyRecord(2);
        r.selected = true;
        r.selectionSerial = 9;
        r.ghosted = true;
        r.axesShown = true;
        r.current = true;
        r.displayOptions.styleSet = true;
        r.displayOptions.style = 1;
        // Needed for the colour below to last: a record that draws with materials comes out of an
        // edit with colour 0, as body 4 shows.
        r.displayOptions.useMaterial = false;
        r.displayOptions.colour = 0xff;
        r.displayOptions.material = &material;
    }
    anim.bodyRecord(4)->ghosted = true;
    // A record drawing with materials keeps no colour of its own through an edit.
    anim.bodyRecord(4)->displayOptions.colour = 0x33;

    // The new body goes below body 1, at an id past the end of the table, which has to grow from
    // five slots to eight. Its record starts unghosted and takes nothing from its ghosted
    // neighbours.
    KagBody* added = anim.addBody(bodies[1], 7);
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(7, added->id());
    ASSERT_NE(nullptr, anim.bodyRecord(7));
    EXPECT_FALSE(anim.bodyRecord(7)->ghosted);

    // Removing a body doesn't remove what hangs below it. Body 2 moves up to the root, which was
    // the parent of body 1.
    anim.removeBody(1);
    EXPECT_EQ(nullptr, anim.bodyRecord(1));
    EXPECT_EQ(bodies[0], bodies[2]->parent());

    anim.changeBodyId(2, 9);
    EXPECT_EQ(nullptr, anim.bodyRecord(2));
    // State belongs to the body and not to the id, so everything set on record 2 has to turn up
    // under 9.
    const KagAnimBodyData_t* r = anim.bodyRecord(9);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(9, r->bodyId);
    EXPECT_TRUE(r->selected);
    EXPECT_EQ(9u, r->selectionSerial);
    EXPECT_TRUE(r->ghosted);
    EXPECT_TRUE(r->axesShown);
    EXPECT_TRUE(r->current);
    EXPECT_TRUE(r->displayOptions.styleSet);
    EXPECT_EQ(1, r->displayOptions.style);
    EXPECT_FALSE(r->displayOptions.useMaterial);
    EXPECT_EQ(0xff, r->displayOptions.colour);
    EXPECT_EQ(&material, r->displayOptions.material);
    EXPECT_EQ(1, r->bodyDrawables.count());
    EXPECT_EQ(1, r->bodyShowThroughDrawables.count());
    // The renumbered body's drawables follow it.
    EXPECT_EQ(9, onTwo.bodyId);
    EXPECT_EQ(9, showOnTwo.bodyId);
    EXPECT_EQ(bodies[9], onTwo.attachedBody());
    EXPECT_TRUE(anim.bodyRecord(4)->ghosted);
    EXPECT_EQ(0, anim.bodyRecord(4)->displayOptions.colour);
    EXPECT_EQ(1, anim.bodyRecord(4)->bodyDrawables.count());
    EXPECT_EQ(bodies[4], onFour.attachedBody());

    // Edits naming ids without a body change nothing.
    const int records = anim.bodyRecords.count();
    anim.removeBody(3);
    anim.changeBodyId(3, 10);
    // Body 4 exists, but 9 is taken by the renumbered body, so the change is refused and neither
    // body is lost.
    anim.changeBodyId(4, 9);
    EXPECT_EQ(records, anim.bodyRecords.count());
    EXPECT_EQ(bodies[4], onFour.attachedBody());
}

// Writable body maps.

TEST(KagAnimMapping, WritableBodyMapsAreIndexedByBodyId) {
    KaGraphicMapping plain;
    KagAnim anim;
    anim.setMapping(&plain);
    // A mapping without maps still gives one empty entry, for id 0; with maps the count is the
    // highest mapped id plus one. Having no mapping at all gives a count of 0, as the end of the
    // test shows.
    ASSERT_EQ(1, anim.writableBodyMaps.count());
    EXPECT_TRUE(anim.writableBodyMaps[0].isNull());

    plain.addBodyMap(motiontest::mapOf(3, {{motiontest::kTransX, 1}}));
    plain.addBodyMap(motiontest::mapOf(1, {{motiontest::kTransY, 2}}));
    // Maps added to a bound mapping are taken in by setting it again, so the call has to rebuild
    // even when the pointer is the same.
    anim.setMapping(&plain);
    ASSERT_EQ(4, anim.writableBodyMaps.count());
    EXPECT_EQ(plain.bodyMap(1), anim.writableBodyMaps[1]->map);
    EXPECT_EQ(plain.bodyMap(3), anim.writableBodyMaps[3]->map);
    EXPECT_TRUE(anim.writableBodyMaps[2].isNull());
    EXPECT_EQ(nullptr, anim.writableBodyMaps[3]->marks);
    EXPECT_TRUE(anim.writableBodyMap(17).isNull());

    anim.setMapping(nullptr);
    EXPECT_EQ(0, anim.writableBodyMaps.count());
}

TEST(KagAnimMapping, PoseThroughAMarkedMappingHoldsMarkedVariables) {
    KaMarkedGraphicMapping marked;
    marked.addBodyMap(
        motiontest::mapOf(1, {{motiontest::kTransX, 1}, {motiontest::kTransY, 2}}));
    // System variable 2 is the one that the map above ties to the y translation, so only y can be
    // held.
    marked.marks.markedSysVars.insert(2);
    KagAnim anim;
    anim.setMapping(&marked);
    KtWrapperPtr<KaWritableBodyMapWrapper> entry = anim.writableBodyMap(1);
    ASSERT_EQ(&marked.marks, entry->marks);
    // The same record handed over as a plain mapping carries no marks.
    KagAnim plain;
    // The cast changes the pointer's static type and nothing else. Which kind of binding is made
    // depends on that type, so code that passes a marked mapping through a base pointer loses the
    // marks.
    plain.setMapping(static_cast<KaGraphicMapping*>(&marked));
    EXPECT_EQ(nullptr, plain.writableBodyMap(1)->marks);
    // A copy keeps the marks of its source's mapping.
    KagAnim copy(anim);
    EXPECT_EQ(&marked.marks, copy.writableBodyMap(1)->marks);

    struct Case {
        const char* name;
        bool inForce;
        float wantY;
    };
    for (const Case& c : {Case{"marks in force", true, 5.0f}, Case{"marks lifted", false, 8.0f}}) {
        SCOPED_TRACE(c.name);
        // The entry points at the mapping's own marks, so the switch takes effect on an entry
        // fetched earlier, without binding again.
        marked.marks.marksInForce = c.inForce;
        // The frame starts as x 4, y 5 and the pose asks for 7, 8. With marks in force x becomes 7
        // and y stays 5; with marks lifted y becomes 8. Each pass needs a new frame because the
        // call writes into it.
        KaFrame frame = motiontest::frameOf({4, 5});
        KaBodyMapSetTranslationValues(frame, *entry, KtPoint(7, 8, 0));
        EXPECT_FLOAT_EQ(7.0f, frame.value(0));
        EXPECT_FLOAT_EQ(c.wantY, frame.value(1));
    }
}

// A mapping with a map for every id up to a hundred thousand, as a problem definition gives
// one for ids no body has, and the one body of the model at id 1,000,000: the writable maps are
// set in one walk of the stored maps, and the body still poses from its own map.
TEST(KagAnimMapping, ManyStoredMapsAndAHighBodyIdAreBoundQuickly) {
    const int highId = 1000000;
    const int placeholders = 100000;
    Bodies bodies;
    bodies.add(highId, 0);
    // The high id first, so that the mapping's own index is sized once.
    KaGraphicMapping mapping;
    mapping.addBodyMap(motiontest::mapOf(highId, {{motiontest::kTransY, 2}}));
    for (int id = 1; id <= placeholders; ++id) {
        auto* empty = new KaUnlockedBodyMap();
        empty->setBodyId(id);
        mapping.adoptBodyMap(empty);
    }
    KaMotion motion = motionOf({1, 2}, 2); // frame 2 moves y by 22
    KagAnim anim;
    anim.setModel(&bodies.model);
    anim.setMotion(&motion);
    // Model and motion are bound beforehand, so the clock covers the binding of the mapping alone.
    const auto start = std::chrono::steady_clock::now();
    anim.setMapping(&mapping);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // One walk touches 100,001 stored maps. A walk for each map would come to about ten billion
    // steps, which is the growth this limit guards against.
    EXPECT_LT(seconds, 5.0) << "a hundred thousand stored maps are walked once, not per map";
    ASSERT_EQ(highId + 1, anim.writableBodyMaps.count());
    EXPECT_EQ(mapping.bodyMap(highId), anim.writableBodyMap(highId)->map);
    EXPECT_EQ(mapping.bodyMap(placeholders), anim.writableBodyMap(placeholders)->map);
    anim.setFrame(2);
    // Starting at the root, the update has to reach the high body as its child and pose it from
    // frame 2. Its map covers only y, so m[13] becomes 22 and m[12], the x part, stays 0.
    anim.updateBodyTransforms(bodies[0], anim.currentFrameRecord(false));
    EXPECT_FLOAT_EQ(22.0f, bodies[highId]->worldTransform.m[13]);
    EXPECT_FLOAT_EQ(0.0f, bodies[highId]->worldTransform.m[12]);
}

// Frame index and frame records.

TEST(KagAnimFrames, FrameIndexPointsAtTheFrameOrTheNearestEarlierOne) {
    struct Case {
        const char* name;
        std::initializer_list<int> ids;
        std::vector<int> index;
    };
    // Entry i answers for frame i + 1 and holds a position in the motion's frame list. With frames
    // 1, 2, 5, entries 2 and 3 (frames 3 and 4) repeat position 1, which is frame 2. With -2, 0, 2
    // the entry for frame 1 is -1, since frames below 1 don't count as earlier ones, yet they
    // still take up positions, so frame 2 is at position 2.
    const Case cases[] = {
        {"gaps", {1, 2, 5}, {0, 1, 1, 1, 2}},
        {"first frame above 1", {3, 4}, {-1, -1, 0, 1}},
        {"frames below 1 get no entry", {-2, 0, 2}, {-1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KaMotion motion = motionOf(c.ids);
        KagAnim anim;
        anim.setMotion(&motion);
        ASSERT_EQ(int(c.index.size()), anim.frameIndex.count());
        for (int i = 0; i < anim.frameIndex.count(); ++i)
            EXPECT_EQ(c.index[size_t(i)], anim.frameIndex[i]) << "entry " << i;
    }
}

TEST(KagAnimFrames, FrameRecordUnderEachFallbackRule) {
    KaMotion gaps = motionOf({1, 2, 5});
    KaMotion late = motionOf({3, 6});
    struct Case {
        const char* name;
        KaMotion* motion;
        // Rule 0 accepts no substitute. Rule 2 takes the nearest earlier frame, or the last one
        // past the end. Rule 1 does the same and also gives the first frame when the request lies
        // before it; 7 behaves as rule 1.
        int fallback;
        // Overrides the fallback: with it set, a gap gives no record even under rule 2.
        bool exactOnly;
        int frame;
        int wantId; // -1: no record
    };
    // In gaps, frame 4 falls back to frame 2 and frame 9 to frame 5. In late, frame 1 has nothing
    // earlier, so rule 2 gives no record and rule 1 gives frame 3, while frame 5 finds 3 as its
    // nearest earlier frame.
    const Case cases[] = {
        {"exact frame", &gaps, 0, true, 2, 2},
        {"gap, exact only", &gaps, 2, true, 4, -1},
        {"gap, no fallback", &gaps, 0, false, 4, -1},
        {"gap, rule 2", &gaps, 2, false, 4, 2},
        {"beyond the end, rule 2", &gaps, 2, false, 9, 5},
        {"beyond the end, rule 1", &gaps, 1, false, 9, 5},
        {"frame 0, rule 2", &gaps, 2, false, 0, -1},
        {"frame -1, rule 2", &gaps, 2, false, -1, -1},
        {"before the first frame, rule 2", &late, 2, false, 1, -1},
        {"before the first frame, rule 1", &late, 1, false, 1, 3},
        {"in a gap, rule 1", &late, 1, false, 5, 3},
        {"before the first frame, rule 7 as rule 1", &late, 7, false, 2, 3},
        {"no motion, rule 1", nullptr, 1, false, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KagAnim anim;
        anim.setMotion(c.motion);
        anim.frameFallback = c.fallback;
        const KaFrame* got = anim.frameRecord(c.exactOnly, c.frame);
        if (c.wantId == -1) {
            EXPECT_EQ(nullptr, got);
            continue;
        }
        ASSERT_NE(nullptr, got);
        EXPECT_EQ(c.wantId, got->id());
        // The current-frame lookup has to agree with the direct one, so it must apply the same
        // exact flag and fallback.
        anim.setFrame(c.frame);
        EXPECT_EQ(got, anim.currentFrameRecord(c.exactOnly));
    }
}

TEST(KagAnimFrames, UnbindingTheMotionEmptiesTheIndex) {
    KaMotion motion = motionOf({1, 2});
    KagAnim anim;
    anim.setMotion(&motion);
    anim.setFrame(1);
    ASSERT_NE(nullptr, anim.currentFrameRecord(true));
    anim.setMotion(nullptr);
    EXPECT_EQ(0, anim.frameIndex.count());
    // Rule 1 is the most lenient one, so a null answer here comes from the missing motion and not
    // from the rule.
    anim.frameFallback = 1;
    EXPECT_EQ(nullptr, anim.currentFrameRecord(false));
    KaMotion empty;
    anim.setMotion(&empty);
    EXPECT_EQ(0, anim.frameIndex.count());
}

TEST(KagAnimRecords, BadBodyArgumentsChangeNothing) {
    Bodies bodies;
    bodies.add(1, 0);
    NullDrawable d;
    KagAnim anim;
    anim.setModel(&bodies.model);
    // Has the same id as the model's own body 1, so an addBody that checked the parent by id alone
    // would accept it. The parent has to be the very object in the model.
    KagBody stranger;
    stranger.setId(1);
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"null world drawable", [&] { anim.addDrawable(nullptr); }},
        {"null body drawable", [&] { anim.addBodyDrawable(1, nullptr); }},
        {"add under no parent", [&] { EXPECT_EQ(nullptr, anim.addBody(nullptr, 5)); }},
        {"add under a body of another model", [&] { EXPECT_EQ(nullptr, anim.addBody(&stranger, 5)); }},
        {"add at a taken id", [&] { EXPECT_EQ(nullptr, anim.addBody(bodies[0], 1)); }},
        {"add at a negative id", [&] { EXPECT_EQ(nullptr, anim.addBody(bodies[0], -3)); }},
        {"remove the root", [&] { anim.removeBody(0); }},
        {"remove beyond the table", [&] { anim.removeBody(50); }},
        {"renumber the root", [&] { anim.changeBodyId(0, 6); }},
        {"renumber to a negative id", [&] { anim.changeBodyId(1, -1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        // The cases share one animation, so these counts are checked after each of them. An
        // accepted add at id 5 would widen the table beyond two slots, and a renumbering to 6
        // would do the same.
        EXPECT_EQ(2, bodies.model.bodies.count());
        EXPECT_EQ(2, anim.bodyRecords.count());
        EXPECT_EQ(0, anim.worldDrawables.count());
        EXPECT_EQ(0, anim.bodyRecord(1)->bodyDrawables.count());
    }
    // The model changed without a rebuild: the stale record of a body that went is ignored.
    delete bodies.model.bodies[1];
    bodies.model.bodies[1] = nullptr;
    bodies[0]->children.resize(0);
    anim.addBodyDrawable(1, &d);
    EXPECT_EQ(nullptr, d.anim);
}
