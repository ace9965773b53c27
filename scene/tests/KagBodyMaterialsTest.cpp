// The ways a body is drawn and the element lists they give: the partition by table, when a
// switch of the way of drawing repartitions, the translucent-subtree flag, grouping by
// material, and deferred rebuilds through an update context.
#include "scene/KagBody.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/KaMatAttr.h"
#include "scene/KagMaterial.h"
#include "scene/KagRenderElement.h"

#include "BodyTestSupport.h"

using namespace scenetest;

namespace {

// A triangle polygon of the material; its vertices belong to the body.
KagPolygon* addTriangle(KagBody& b, KagMaterial* m, float x = 0) {
    // Every triangle gets three vertices of its own, shared with no other. The sizes of the vertex
    // array checked later rely on this: 3 vertices with 3 coordinates make 9 numbers a triangle.
    KagPolygon* p = addPolygon(b, {addVertex(b, x, 0, 0), addVertex(b, x + 1, 0, 0),
                                   addVertex(b, x, 1, 0)});
    p->material = m;
    return p;
}

// The flag for a translucent texture sits on the element, not on the material, so two triangles
// with the same material can end up in different lists.
KagTexturedPolygon* addTexturedTriangle(KagBody& b, KagMaterial* m, bool translucentTexture) {
    auto* p = new KagTexturedPolygon();
    KtDArray<KagVertex*> v;
    v.append(addVertex(b, 0, 0, 0));
    v.append(addVertex(b, 1, 0, 0));
    v.append(addVertex(b, 0, 1, 0));
    p->setVertices(v);
    p->material = m;
    p->translucentTexture = translucentTexture;
    addElement(b, p);
    return p;
}

// Materials of each kind of translucency.
struct Materials {
    // Covers both sources of alpha: an attribute set on the material, and the run-time value from
    // setAlpha. Each comes with a half and a zero value, because zero is dropped while a half is
    // drawn as translucent.
    Materials() {
        opaque.setAttr(KaMatAlphaAttr(1.0f));
        half.setAttr(KaMatAlphaAttr(0.5f));
        clear.setAttr(KaMatAlphaAttr(0.0f));
        runtimeHalf.setAlpha(0.5f);
        runtimeZero.setAlpha(0.0f);
        // Writing the field directly does not update the material's stored transparency, so the
        // next line computes it again. Without that the partition would work from an outdated
        // value.
        textureOnly.textureTransparent = true;
        textureOnly.transparent = textureOnly.isTransparent();
    }
    KagMaterial opaque, half, clear, runtimeHalf, runtimeZero, textureOnly;
};

// 'o' opaque list, 't' translucent list, '-' neither, per element.
std::string placement(const KagBody& b) {
    // A '!' marks an element that the translucent list names although it was already placed, for
    // instance one that is in both lists. No expected string contains it, so such a double entry
    // fails the test.
    std::string out;
    for (int i = 0; i < b.elementCount; ++i) {
        char c = '-';
        for (int k = 0; k < b.opaqueElements.count(); ++k)
            if (b.opaqueElements[k] == b.elements[i])
                c = 'o';
        for (int k = 0; k < b.translucentElements.count(); ++k)
            if (b.translucentElements[k] == b.elements[i])
                c = c == '-' ? 't' : '!';
        out += c;
    }
    return out;
}

// Each row gets a body of its own: fill it, set the way of drawing, partition, then compare the
// placement with one letter for each element.
TEST(KagBodyMaterialsTest, PartitionByTable) {
    Materials m;
    // The last rows show what takes precedence. In colour mode the materials' alpha is ignored, so
    // even an alpha of 0 stays in the opaque list. An override decides for each element, including
    // one that has no material.
    struct Case {
        const char* name;
        std::function<void(KagBody&)> fill;
        // An empty function means the default way of drawing, with the elements' own materials.
        std::function<void(KagBody&)> mode; // the way of drawing before the partition
        std::string want;
    } cases[] = {
        {"no material and opaque materials",
         [&](KagBody& b) { addTriangle(b, nullptr), addTriangle(b, &m.opaque); }, nullptr, "oo"},
        {"alpha attribute below 1 is translucent, 0 is dropped",
         [&](KagBody& b) { addTriangle(b, &m.half), addTriangle(b, &m.clear); }, nullptr, "t-"},
        {"run-time alpha",
         [&](KagBody& b) { addTriangle(b, &m.runtimeHalf), addTriangle(b, &m.runtimeZero); },
         nullptr, "t-"},
        {"transparent through its texture: the element's flag decides",
         [&](KagBody& b) {
             // One material, three outcomes: flag set gives 't', flag not set gives 'o', and a
             // plain polygon, which has no such flag, gives 'o' as well.
             addTexturedTriangle(b, &m.textureOnly, true);
             addTexturedTriangle(b, &m.textureOnly, false);
             addTriangle(b, &m.textureOnly);
         },
         nullptr, "too"},
        {"colour mode keeps every element opaque",
         [&](KagBody& b) { addTriangle(b, &m.half), addTriangle(b, &m.clear); },
         [](KagBody& b) { b.useMaterials = false; }, "oo"},
        {"a translucent override replaces the materials",
         [&](KagBody& b) { addTriangle(b, &m.opaque), addTriangle(b, nullptr); },
         [&](KagBody& b) { b.overrideMaterial = &m.half; }, "tt"},
        {"an opaque override makes translucent elements opaque",
         [&](KagBody& b) { addTriangle(b, &m.half); },
         [&](KagBody& b) { b.overrideMaterial = &m.opaque; }, "o"},
    };
    for (const Case& c : cases) {
        // Declared after the materials, so each body is gone before the materials that its
        // elements point to.
        KagBody b;
        c.fill(b);
        if (c.mode)
            c.mode(b);
        b.partitionElements();
        EXPECT_EQ(c.want, placement(b)) << c.name;
        EXPECT_FALSE(b.renderElements.empty()) << c.name << ": render data rebuilt";
    }
}

// Whether a call repartitioned: the lists are emptied first, and only a partition fills them.
bool repartitions(KagBody& b, const std::function<void()>& call) {
    // When the call does not partition, the lists stay empty afterwards, so placement gives '-'
    // until something fills them again. The body also needs at least one element that is not
    // dropped, or a partition would go unnoticed.
    b.opaqueElements.resize(0);
    b.translucentElements.resize(0);
    call();
    return b.opaqueElements.count() + b.translucentElements.count() > 0;
}

// Sorting the lists again costs a rebuild, so a switch does it when elements would change lists.
// The steps build on each other: each starts with the override that the one before left behind.
TEST(KagBodyMaterialsTest, SwitchesRepartitionOnlyWhenTranslucencyChanges) {
    Materials m;
    KagMaterial opaque2, half2;
    // A different material from m.half with a different alpha, but translucent too. It shows that
    // the kind of material counts, not which one it is.
    half2.setAttr(KaMatAlphaAttr(0.25f));
    KagBody b;
    addTriangle(b, &m.opaque);
    b.bones.append(KagBone(KtPoint(0, 0, 0), KtPoint(0, 1, 0)));

    // The second argument passes the override on to the bones, the third keeps the lists as they
    // are.
    EXPECT_FALSE(repartitions(b, [&] { b.setOverrideMaterial(&opaque2, true, false); }))
        << "opaque override over opaque materials";
    EXPECT_EQ(&opaque2, b.bones[0].overrideMaterial);
    EXPECT_FALSE(repartitions(b, [&] { b.setOverrideMaterial(&opaque2, true, false); }))
        << "the same override again";
    EXPECT_TRUE(repartitions(b, [&] { b.setOverrideMaterial(&m.half, false, false); }))
        << "translucent override after an opaque one";
    EXPECT_EQ(&opaque2, b.bones[0].overrideMaterial) << "bones untouched without the flag";
    EXPECT_EQ("t", placement(b));
    EXPECT_FALSE(repartitions(b, [&] { b.setOverrideMaterial(&half2, false, false); }))
        << "translucent after translucent";
    // Going from translucent to opaque would normally sort the lists again; the third argument
    // holds that back, although the override itself is still changed.
    EXPECT_FALSE(repartitions(b, [&] { b.setOverrideMaterial(&opaque2, true, true); }))
        << "keeping the lists";
    EXPECT_EQ(&opaque2, b.overrideMaterial);
    EXPECT_FALSE(repartitions(b, [&] { b.clearOverrideMaterial(false); }))
        << "clearing an opaque override over opaque materials";
    EXPECT_EQ(nullptr, b.overrideMaterial);
    EXPECT_EQ(nullptr, b.bones[0].overrideMaterial);
    EXPECT_FALSE(repartitions(b, [&] { b.clearOverrideMaterial(false); })) << "no override";

    // The calls above left the lists empty, so they are filled again. The translucent override is
    // then set with the lists kept, so that the clearing is the step being watched.
    b.partitionElements();
    b.setOverrideMaterial(&m.half, true, true);
    EXPECT_TRUE(repartitions(b, [&] { b.clearOverrideMaterial(false); }))
        << "clearing a translucent override over opaque materials";
    EXPECT_EQ("o", placement(b));
    // The same clearing as before, but with the lists kept: the override goes while the element
    // lists are not touched.
    b.setOverrideMaterial(&m.half, true, true);
    EXPECT_FALSE(repartitions(b, [&] { b.clearOverrideMaterial(true); })) << "keeping the lists";
    EXPECT_EQ(nullptr, b.overrideMaterial);
}

// The model drops every body's override as the body itself would: bones included, and the
// element lists sorted again, so that the elements draw in their own material's pass.
TEST(KagBodyMaterialsTest, ModelClearsEveryOverrideWithItsBonesAndLists) {
    Materials m;
    BodyTree tree;
    // Two bodies of the tree get an override, so clearing has to go through the model and not stop
    // at the first one it finds.
    for (int id : {1, 3}) {
        addTriangle(tree[id], &m.opaque);
        tree[id].bones.append(KagBone(KtPoint(0, 0, 0), KtPoint(0, 1, 0)));
        // The opaque material first puts the triangle in the opaque list; the override then moves
        // it to the translucent one. The assertion makes sure that clearing has something to undo.
        tree[id].partitionElements();
        tree[id].setOverrideMaterial(&m.half, true, false);
        ASSERT_EQ("t", placement(tree[id]));
    }
    // This body is translucent through its own material and has no override, so its 't' must
    // survive the clearing.
    addTriangle(tree[4], &m.half);
    tree[4].partitionElements();
    tree.model.clearOverrideMaterials();
    for (int id : {1, 3}) {
        SCOPED_TRACE("body " + std::to_string(id));
        EXPECT_EQ(nullptr, tree[id].overrideMaterial);
        EXPECT_EQ(nullptr, tree[id].bones[0].overrideMaterial);
        EXPECT_EQ("o", placement(tree[id]));
    }
    EXPECT_EQ("t", placement(tree[4])) << "a body without an override keeps its lists";
}

// Switches between one colour and the elements' own materials, with a bone that has to follow each
// change.
TEST(KagBodyMaterialsTest, ColourModeAndOwnMaterials) {
    Materials m;
    KagBody b;
    addTriangle(b, &m.half);
    b.bones.append(KagBone(KtPoint(0, 0, 0), KtPoint(0, 1, 0)));
    b.partitionElements();
    EXPECT_FALSE(repartitions(b, [&] { b.useOwnMaterials(); })) << "already own materials";

    // The top byte of the colour is its alpha, here 0x80, about a half. The triangle still goes to
    // the opaque list: in colour mode the partition does not look at the alpha.
    EXPECT_TRUE(repartitions(b, [&] { b.useColour(0x800000ffu); }));
    EXPECT_EQ("o", placement(b));
    EXPECT_FALSE(b.useMaterials);
    EXPECT_EQ(0x800000ffu, b.colour);
    EXPECT_FALSE(b.bones[0].useMaterial);
    EXPECT_EQ(0x800000ffu, b.bones[0].colour);

    // Again in colour mode with unchanged elements: the colour changes, the lists stay.
    Kag_BodyRenderElement* before = b.renderElements.at(0);
    b.useColour(0xff00ff00u);
    EXPECT_EQ(0xff00ff00u, b.colour);
    EXPECT_EQ(0xff00ff00u, b.bones[0].colour);
    ASSERT_EQ(1u, b.renderElements.size());
    EXPECT_EQ(before, b.renderElements[0]) << "no rebuild";
    // A new element since the last partition: the lists are made again.
    addTriangle(b, &m.opaque, 3);
    // The colour is the same as before, so the new element alone is the reason for sorting again.
    b.useColour(0xff00ff00u);
    EXPECT_EQ("oo", placement(b));

    // Back to materials, alpha counts again: the first triangle is half transparent and the second
    // opaque, hence "to".
    EXPECT_TRUE(repartitions(b, [&] { b.useOwnMaterials(); }));
    EXPECT_TRUE(b.useMaterials);
    EXPECT_TRUE(b.bones[0].useMaterial);
    EXPECT_EQ("to", placement(b));
}

// The flag says whether a body or anything below it is translucent. The root has no elements of
// its own, so its value comes from its descendants, each of which is translucent for a different
// reason: an element, a bone or a colour.
TEST(KagBodyMaterialsTest, TranslucentSubtreeFlag) {
    Materials m;
    KagBody root, plain, leaf, boned, coloured;
    root.children.append(&plain);
    plain.children.append(&leaf);
    root.children.append(&boned);
    root.children.append(&coloured);
    addTriangle(plain, &m.opaque);
    addTriangle(leaf, &m.half);
    boned.bones.append(KagBone(KtPoint(0, 0, 0), KtPoint(0, 1, 0)));
    boned.bones[0].material = &m.half;
    addTriangle(coloured, &m.opaque);
    coloured.useMaterials = false;
    coloured.colour = 0x80ffffffu; // half alpha

    KagBodyUpdateContext context;
    root.refreshTranslucency(&context);
    EXPECT_TRUE(root.translucentSubtree);
    EXPECT_TRUE(plain.translucentSubtree) << "through its child";
    EXPECT_TRUE(leaf.translucentSubtree);
    EXPECT_TRUE(boned.translucentSubtree) << "through its bone";
    EXPECT_TRUE(coloured.translucentSubtree) << "colour mode with a translucent colour";

    // The three sources are changed directly, without a setter, so the bodies learn of it at the
    // next refresh and not before.
    leaf.elements[0]->material = &m.opaque;
    boned.bones[0].material = &m.opaque;
    coloured.colour = 0xffffffffu;
    // Without a context nothing is partitioned, so the leaf's element is still in the translucent
    // list from the first refresh and keeps the flag set.
    root.refreshTranslucency(nullptr);
    EXPECT_TRUE(leaf.translucentSubtree) << "without a context the lists stay";
    // With a context the lists are made again and the flags clear from the leaf up to the root.
    // One remaining source would have been enough to keep the root's flag set.
    root.refreshTranslucency(&context);
    EXPECT_FALSE(root.translucentSubtree);
    EXPECT_FALSE(plain.translucentSubtree);
    EXPECT_FALSE(boned.translucentSubtree);
    EXPECT_FALSE(coloured.translucentSubtree);
}

TEST(KagBodyMaterialsTest, GroupingByMaterialMakesEachMaterialOneRun) {
    KagMaterial a, c, d;
    KagBody b;
    // No two neighbours are equal, so this order has eight runs for four materials. Null counts as
    // a material of its own.
    KagMaterial* order[] = {&a, &c, &a, nullptr, &d, &c, nullptr, &a};
    for (KagMaterial* m : order)
        addTriangle(b, m);
    b.bones.append(KagBone(KtPoint(0, 0, 0), KtPoint(0, 1, 0)));
    // The bone has d, which among the elements appears only in fifth place. That it leads the
    // collected list shows that bones are read before elements.
    b.bones[0].material = &d;
    KtDArray<KagMaterial*> materials;
    b.collectMaterials(materials);
    const std::vector<KagMaterial*> distinct = {&d, &a, &c, nullptr};
    EXPECT_EQ(distinct,
              std::vector<KagMaterial*>(materials.items(), materials.items() + materials.count()))
        << "bones first, each material once";

    KagBodyUpdateContext context;
    b.groupElementsByMaterial(context);
    // A new run starts whenever the material changes from one element to the next. Four runs for
    // four materials mean that none is split. Beyond the first run, the order of the materials is
    // left open.
    std::vector<KagMaterial*> runs;
    std::map<KagMaterial*, int> counts;
    for (int i = 0; i < b.elementCount; ++i) {
        KagMaterial* m = b.elements[i]->material;
        ++counts[m];
        if (runs.empty() || runs.back() != m)
            runs.push_back(m);
    }
    EXPECT_EQ(4u, runs.size()) << "one run per material";
    EXPECT_EQ(&a, runs.front()) << "the first element's material leads";
    // The counts add up to 3 + 2 + 2 + 1 = 8, so sorting neither lost an element nor doubled one.
    EXPECT_EQ(3, counts[&a]);
    EXPECT_EQ(2, counts[&c]);
    EXPECT_EQ(2, counts[nullptr]);
    EXPECT_EQ(1, counts[&d]);
}

TEST(KagBodyMaterialsTest, DeferredRebuildsRunOncePerBody) {
    KagMaterial a;
    // Declared outside the block, so both bodies outlive the context, which may still rebuild them
    // when it ends.
    KagBody one, two;
    addTriangle(one, &a);
    addTriangle(two, &a);
    {
        KagBodyUpdateContext context;
        context.setDeferring(true);
        // Six requests for the same body, of two kinds, must leave a single entry. With the other
        // body that makes two pending.
        for (int i = 0; i < 3; ++i) {
            one.partitionElements(context);
            one.geometryChanged(context);
        }
        two.partitionElements(context);
        EXPECT_EQ(2, context.pendingCount()) << "each body once";
        EXPECT_TRUE(one.renderElements.empty()) << "nothing built while deferring";
        EXPECT_TRUE(one.boundsValid) << "the bounds are not deferred";

        // Switching deferral on again keeps what is pending.
        context.setDeferring(true);
        EXPECT_EQ(2, context.pendingCount());
        // Switching deferral off is what runs the pending rebuilds, and it empties the list.
        context.setDeferring(false);
        EXPECT_EQ(0, context.pendingCount());
        EXPECT_EQ(1u, one.renderElements.size());
        EXPECT_EQ(1u, two.renderElements.size());
        EXPECT_EQ(9, one.vertexArray.count());

        // A body pending when the context ends is rebuilt then.
        context.setDeferring(true);
        // The new triangle has no material, so it cannot share a render element with the first.
        // While the rebuild is pending, the body keeps its old single render element.
        addTriangle(two, nullptr, 5);
        two.partitionElements(context);
        EXPECT_EQ(1u, two.renderElements.size());
    }
    // The end of the block destroyed the context and so ran the rebuild: one render element for
    // each of the two materials, and 6 vertices with 3 coordinates make 18 numbers.
    EXPECT_EQ(2u, two.renderElements.size());
    EXPECT_EQ(18, two.vertexArray.count());

    // Without deferral a rebuild runs at once, and a body without elements has no render data.
    KagBodyUpdateContext direct;
    // A false result means that the body was not queued, so the caller has to do the rebuild
    // itself.
    EXPECT_FALSE(direct.note(&one));
    KagBody empty;
    empty.rebuildRenderData(direct);
    EXPECT_TRUE(empty.renderElements.empty());
    EXPECT_EQ(0, empty.vertexArray.count());
}

} // namespace
