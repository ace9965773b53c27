// The body's vertex-array path: array vertices per corner key, the update lists of moving
// vertices and their replay, render elements by grouping, triangulation and kind, the
// animated-geometry shortcut, and the draw loops read back against immediate-mode drawing.
#include "scene/KagBody.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <random>
#include <string>
#include <vector>

#include "scene/KagLine.h"
#include "scene/KagMaterial.h"
#include "scene/KagRenderElement.h"
#include "scene/KagSliderGroup.h"

#include "BodyTestSupport.h"
#include "SceneGLTest.h"

using namespace scenetest;

namespace {

// Every element opaque, the render data emptied, then the arrays and render elements built.
void rebuild(KagBody& b) {
    // Old array entries and render elements are dropped first, so a body can be rebuilt after its
    // geometry has changed.
    clearRenderData(b);
    // Emptied before the loop fills it, or a second rebuild of the same body would list its
    // elements twice.
    b.opaqueElements.resize(0);
    for (int i = 0; i < b.elementCount; ++i)
        b.opaqueElements.append(b.elements[i]);
    // The vertices that carry effects are collected first, then the arrays and their update lists
    // are built.
    b.rebuildEffectVertices();
    b.buildVertexArrays();
}

// Pairs corner k of the loop with coordinate k of st, so both need the same length. Returns the
// polygon for callers that set its material or texture index, which they must do before rebuild
// groups the elements.
KagTexturedPolygon* addTextured(KagBody& b, std::vector<KagVertex*> loop,
                                std::vector<std::pair<float, float>> st) {
    auto* p = new KagTexturedPolygon();
    KtDArray<KagVertex*> v;
    for (KagVertex* x : loop)
        v.append(x);
    p->setVertices(v);
    KtDArray<KaTextureCoords> c;
    for (auto& x : st) {
        KaTextureCoords t;
        t.s = x.first;
        t.t = x.second;
        c.append(t);
    }
    p->setTextureCoords(c);
    addElement(b, p);
    return p;
}


// fill puts geometry into an empty body. arrayVertices is the number of different corner keys,
// where a key is the vertex, its texture coordinate and a normal; a corner has a smooth key with
// the vertex's normal and a flat key with the facet's.
struct CountCase {
    const char* name;
    std::function<void(KagBody&)> fill;
    int arrayVertices, updates1, updates2, updates3;
};

TEST(KagBodyArraysTest, ArrayVerticesAndUpdateListsByTable) {
    // Static, so that the lambdas in the table can use it without capturing it and the effects can
    // point to it for the whole test.
    static KagSliderGroup group;
    const CountCase cases[] = {
        {"no elements", [](KagBody&) {}, 0, 0, 0, 0},
        {"lines only",
         [](KagBody& b) {
             // A line takes no room in the arrays, so a body of lines alone leaves them empty.
             auto* l = new KagLine();
             l->vertices.append(addVertex(b, 0, 0, 0));
             l->vertices.append(addVertex(b, 1, 0, 0));
             addElement(b, l);
         },
         0, 0, 0, 0},
        {"cube, vertex normals on no face",
         [](KagBody& b) {
             // Each of the 8 vertices has one smooth key and a flat key for each of its 3 faces: 8
             // * 4 = 32. In the next case the 4 vertices on the +z face have that face's normal,
             // so one pair of keys falls together at each: 32 - 4 = 28.
             addBox(b, 0, 0, 0, 1, 1, 1);
             for (int i = 0; i < 8; ++i)
                 b.vertices[i]->normal = KtPoint(1, 1, 1);
         },
         32, 0, 0, 0},
        {"cube, vertex normals those of the +z face",
         [](KagBody& b) { addBox(b, 0, 0, 0, 1, 1, 1); }, 28, 0, 0, 0},
        {"shared vertex, same texture coordinates",
         [](KagBody& b) {
             // Both triangles face +z and give s the same coordinate, so s needs one entry and the
             // other four corners one each: 1 + 2 + 2 = 5.
             KagVertex* s = addVertex(b, 0, 0, 0);
             addTextured(b, {s, addVertex(b, 1, 0, 0), addVertex(b, 0, 1, 0)},
                         {{0.5f, 0.5f}, {1, 0}, {0, 1}});
             addTextured(b, {s, addVertex(b, -1, 0, 0), addVertex(b, 0, -1, 0)},
                         {{0.5f, 0.5f}, {1, 0}, {0, 1}});
         },
         5, 0, 0, 0}, // the facet normals are the vertex normals: one entry per corner key
        {"shared vertex, different s",
         [](KagBody& b) {
             // The same shape, but s has 0.5 in one triangle and 0.25 in the other. The coordinate
             // is part of the key, so s takes two entries and the total is 6.
             KagVertex* s = addVertex(b, 0, 0, 0);
             addTextured(b, {s, addVertex(b, 1, 0, 0), addVertex(b, 0, 1, 0)},
                         {{0.5f, 0.5f}, {1, 0}, {0, 1}});
             addTextured(b, {s, addVertex(b, -1, 0, 0), addVertex(b, 0, -1, 0)},
                         {{0.25f, 0.5f}, {1, 0}, {0, 1}});
         },
         6, 0, 0, 0},
        {"moving vertex in two polygons",
         [](KagBody& b) {
             // The effect makes both polygons moving ones. Their flat corners then get entries of
             // their own, as each facet normal may change by itself; these are the 6 entries in
             // the second update list.
             KagVertex* m = addVertex(b, 0, 0, 0, KtPoint(1, 0, 0));
             m->addEffect(blend(&group, 0, KtPoint(1, 0, 0)));
             addPolygon(b, {m, addVertex(b, 1, 0, 0), addVertex(b, 0, 1, 0)});
             addPolygon(b, {m, addVertex(b, -1, 0, 0), addVertex(b, 0, -1, 0)});
         },
         // Moving polygons: 3 smooth (one moving) + 3 flat each, the static smooth and flat
         // entries of unmoved vertices coinciding (normal (0, 0, 1) on both): 1 + 4 + 6.
         11, 1, 6, 0},
        {"moving vertex in a mesh",
         [](KagBody& b) {
             // Four smooth entries, of which the moving vertex is in the first update list, and
             // four flat ones. The flat entries of a mesh go into the third list, not the second
             // that polygons use.
             KagVertex* v[4] = {addVertex(b, 0, 0, 0), addVertex(b, 1, 0, 0),
                                addVertex(b, 0, 1, 0), addVertex(b, 1, 1, 0)};
             v[3]->addEffect(blend(&group, 0, KtPoint(0, 0, 1)));
             addStrip(b, {v[0], v[1], v[2], v[3]});
         },
         8, 1, 0, 4},
    };
    for (const CountCase& c : cases) {
        KagBody b;
        c.fill(b);
        rebuild(b);
        // An array vertex is three floats of position, three of normal and two of texture
        // coordinate, and the three arrays must stay the same number of vertices long.
        EXPECT_EQ(3 * c.arrayVertices, b.vertexArray.count()) << c.name;
        EXPECT_EQ(3 * c.arrayVertices, b.normalArray.count()) << c.name;
        EXPECT_EQ(2 * c.arrayVertices, b.texCoordArray.count()) << c.name;
        EXPECT_EQ(size_t(c.updates1), b.effectUpdates1.size()) << c.name;
        EXPECT_EQ(size_t(c.updates2), b.effectUpdates2.size()) << c.name;
        EXPECT_EQ(size_t(c.updates3), b.effectUpdates3.size()) << c.name;
    }
}

TEST(KagBodyArraysTest, IndicesAreDenseInRegistrationOrder) {
    // The first vertex has a normal of its own, (1, 0, 0); the other two are expected to have that
    // of the facet, so one corner takes two entries and the others one each.
    KagBody b;
    KagVertex* v[3] = {addVertex(b, 0, 0, 0, KtPoint(1, 0, 0)), addVertex(b, 1, 0, 0),
                       addVertex(b, 0, 1, 0)};
    addPolygon(b, {v[0], v[1], v[2]});
    rebuild(b);
    // Corner 0: smooth 0 (normal (1, 0, 0)), flat 1; corner 1 and 2 share both (normal +z).
    ASSERT_EQ(12, b.vertexArray.count());
    // Element 0 is x of the first normal, (1, 0, 0); element 5 is z of the second, (0, 0, 1);
    // element 6 of the positions is x of the third entry, which is 1 at corner 1.
    EXPECT_EQ(1.0f, b.normalArray[0]);
    EXPECT_EQ(1.0f, b.normalArray[5]);
    EXPECT_EQ(1.0f, b.vertexArray[6]) << "index 2 is corner 1";
    ASSERT_EQ(1u, b.renderElements.size());
    auto* g = static_cast<KagPolyGroupRenderElement*>(b.renderElements[0]);
    // The two index lists differ at corner 0 only: 0 for its smooth entry and 1 for its flat one.
    // The shared entries 2 and 3 are in both.
    EXPECT_EQ((std::vector<unsigned>{0, 2, 3}),
              std::vector<unsigned>(g->smoothTriangles.indices, g->smoothTriangles.indices + 3));
    EXPECT_EQ((std::vector<unsigned>{1, 2, 3}),
              std::vector<unsigned>(g->flatTriangles.indices, g->flatTriangles.indices + 3));
}

// A 3 x 3 grid of quads over shared vertices, the middle vertices moved by a blend effect.
struct Grid {
    // The blend effects point to the group held in this struct, so the Grid has to stay alive, and
    // in its place, while effects are applied to the body.
    explicit Grid(KagBody& b) {
        // One slider at zero, which leaves the blended vertices where they are until a test sets
        // it.
        group.sliderValues.append(0.0f);
        KagVertex* v[4][4];
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                // Normals lean outwards from the middle of the grid, by 0.45 at the corners before
                // they are scaled to unit length. They differ from the facet normals, so smooth
                // and flat drawing give different pixels.
                const KtPoint n = KtPoint(0.3f * (x - 1.5f), 0.3f * (y - 1.5f), 1.0f);
                v[y][x] = addVertex(b, 8.0f + 16 * x, 8.0f + 16 * y, 0, n * (1 / n.length()));
            }
        // 5 and 6 split into row and column by the width 4: v[1][1] and v[1][2], two inner
        // vertices that four quads each share.
        for (int k : {5, 6})
            v[k / 4][k % 4]->addEffect(blend(&group, 0, KtPoint(4, 3, 0)));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                addPolygon(b, {v[y][x], v[y][x + 1], v[y + 1][x + 1], v[y + 1][x]});
    }
    KagSliderGroup group;
};

TEST(KagBodyArraysTest, ReplayGivesWhatAFreshBuildGivesAndResetRestores) {
    KagBody b;
    Grid grid(b);
    rebuild(b);
    // Copied out, because the replay writes into the same arrays.
    const std::vector<float> restPositions(b.vertexArray.items(),
                                           b.vertexArray.items() + b.vertexArray.count());
    const std::vector<float> restNormals(b.normalArray.items(),
                                         b.normalArray.items() + b.normalArray.count());
    grid.group.sliderValues[0] = 1.0f;
    // The order matters: the effects first move the vertices of the body, and the two replays then
    // copy the new positions and normals into the array entries that the update lists name.
    b.applyVertexEffects(nullptr);
    b.replaySmoothUpdates();
    b.replayFlatUpdates();
    const std::vector<float> replayed(b.vertexArray.items(),
                                      b.vertexArray.items() + b.vertexArray.count());
    const std::vector<float> replayedNormals(b.normalArray.items(),
                                             b.normalArray.items() + b.normalArray.count());
    // Makes sure that the slider moved something; otherwise the comparisons below would hold
    // without any replay.
    EXPECT_NE(restPositions, replayed);
    // A fresh build from the moved geometry, with the rest geometry kept.
    clearRenderData(b);
    // Not through rebuild: the list of effect vertices stays, and the build reads the vertices in
    // their moved state. The positions must then equal the replayed ones exactly.
    b.buildVertexArrays();
    EXPECT_EQ(replayed, std::vector<float>(b.vertexArray.items(),
                                           b.vertexArray.items() + b.vertexArray.count()));
    // Static entries keep their build-time normals; moving ones follow.
    for (const KagEffectUpdate1& u : b.effectUpdates1)
        for (int a = 0; a < 3; ++a)
            EXPECT_EQ(replayedNormals[size_t(3 * u.index + a)], b.normalArray[3 * u.index + a]);
    // Takes the moved geometry back to rest and writes the array entries too, so that no separate
    // replay is needed before the comparison.
    b.resetAnimatedGeometry();
    EXPECT_EQ(restPositions, std::vector<float>(b.vertexArray.items(),
                                                b.vertexArray.items() + b.vertexArray.count()));
    (void)restNormals;
}

// The effect formulas written out literally in double precision, apart from the body's code.
namespace reference {

// Double precision, so that rounding in the reference stays far below the tolerance the body's
// float results are given.
struct P {
    double x, y, z;
};
P of(const KtPoint& p) {
    return {p.x, p.y, p.z};
}
P operator+(P a, P b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
P operator-(P a, P b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
P operator*(P a, double w) {
    return {a.x * w, a.y * w, a.z * w};
}
double dot(P a, P b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Rows 0 to 2 of a frame are its axes and row 3 is its origin; points are multiplied from the left
// as row vectors.
P row(const KtCoordSystem& t, int r) {
    return {t(r, 0), t(r, 1), t(r, 2)};
}
// Multiplies by the transpose. For unit axes at right angles this undoes rotated; for scaled axes
// it does not, since there is no division by their lengths.
P dotRows(P v, const KtCoordSystem& t) {
    return {dot(v, row(t, 0)), dot(v, row(t, 1)), dot(v, row(t, 2))};
}
// Turns a direction from the frame's coordinates to those outside it, without the origin.
P rotated(P v, const KtCoordSystem& t) {
    return row(t, 0) * v.x + row(t, 1) * v.y + row(t, 2) * v.z;
}
P placed(P v, const KtCoordSystem& t) {
    return rotated(v, t) + row(t, 3);
}
// The inverse of placed when the axes are at right angles, also when they are scaled. With an axis
// (2, 0, 0) and a distance of 4 along x the dot product is 8, and 8 / 4 = 2 axis lengths. An axis
// of zero length gives 0 and not a division by zero.
P expressedIn(P p, const KtCoordSystem& t) {
    const P d = p - row(t, 3);
    double out[3];
    for (int a = 0; a < 3; ++a) {
        const double l2 = dot(row(t, a), row(t, a));
        out[a] = l2 > 0 ? dot(d, row(t, a)) / l2 : 0;
    }
    return {out[0], out[1], out[2]};
}

// Position and normal of a vertex from its rest values and effects.
void apply(const KagVertex& v, P rest, P restNormal, const KtCoordSystem* motion,
           const KagBody& own, P& position, P& normal) {
    // The vertex passed in supplies its effects; its own position may have moved already, so the
    // rest values come in as separate arguments.
    position = rest;
    normal = restNormal;
    // Blends add their offset times the slider value and leave the normal alone. A missing group
    // or an index outside it adds nothing.
    for (int k = 0; k < v.effects.count(); ++k)
        if (auto* b = dynamic_cast<const KagVertexBlendEffect*>(v.effects[k]))
            if (b->sliderGroup && b->sliderIndex >= 0 &&
                b->sliderIndex < b->sliderGroup->sliderValues.count())
                position = position + of(b->offset) * b->sliderGroup->sliderValues[b->sliderIndex];
    // A flex effect needs the motion and is skipped without one. It adds the weighted difference
    // between the rest point carried back through the motion and the rest point itself, so the
    // order of the effects makes no difference.
    for (int k = 0; k < v.effects.count() && motion; ++k)
        if (auto* f = dynamic_cast<const KagVertexFlexEffect*>(v.effects[k])) {
            position = position + (dotRows(rest - row(*motion, 3), *motion) - rest) * f->weight;
            normal = normal + (dotRows(restNormal, *motion) - restNormal) * f->weight;
        }
    for (int k = 0; k < v.effects.count(); ++k)
        if (auto* f = dynamic_cast<const KagVertexFlex2Effect*>(v.effects[k])) {
            // The target is looked up by id in the model, and an id that no body has leaves the
            // vertex as it is.
            const KagBody* target = own.model->body(f->bodyId);
            if (!target)
                continue;
            // Four steps: out to the world by the body's own rest frame, into the target's rest
            // frame, out again with the target where it is now, and back into the body's present
            // frame. A target that moved exactly as the body did gives the rest point back.
            P p = placed(rest, own.restWorldTransform);
            p = expressedIn(p, target->restWorldTransform);
            p = placed(p, target->worldTransform);
            p = expressedIn(p, own.worldTransform);
            // The normal takes the same path without origins. The steps inward use dotRows, which
            // does not divide by the axis lengths, so under scaled frames the normal's length
            // changes, unlike the treatment of positions.
            P n = rotated(restNormal, own.restWorldTransform);
            n = dotRows(n, target->restWorldTransform);
            n = rotated(n, target->worldTransform);
            n = dotRows(n, own.worldTransform);
            position = position + (p - rest) * f->weight;
            normal = normal + (n - restNormal) * f->weight;
        }
}

} // namespace reference

// Random effect sets on a grid of polygons, a strip and a textured quad, applied under random
// body frames and motions: every moved vertex lands where the effect formulas, evaluated here
// from the rest geometry in double precision, put it, and the replayed arrays equal a fresh
// build from the moved geometry. Half the rounds apply the effects in two ranges.
TEST(KagBodyArraysTest, ReplayAfterRandomEffectsMatchesTheEffectFormulas) {
    // A fixed seed makes each round repeatable; the messages name the round.
    std::mt19937 random(3636);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    auto randomFrame = [&](bool scaled) {
        KtCoordSystem t = KtIdentityCoordSystem;
        KtPoint axis(uniform(random), uniform(random), uniform(random));
        // The lower bound on the length avoids a division by zero for a random axis close to zero.
        axis = axis * (1 / std::max(axis.length(), 1e-3f));
        t.preRotate(axis, 3 * uniform(random));
        // Each factor lies between 0.5 and 2.5, so a scaled frame is stretched unevenly but not
        // flattened or mirrored.
        if (scaled)
            t.postScale(1.5f + uniform(random), 1.5f + uniform(random), 1.5f + uniform(random));
        t.setTranslation(KtPoint(4 * uniform(random), 4 * uniform(random), 4 * uniform(random)));
        return t;
    };
    for (int round = 0; round < 40; ++round) {
        const std::string where = "round " + std::to_string(round);
        KagModel model;
        // Ids 0 to 2 go in at the same positions, so bodies[1] is the body with id 1. It is the
        // one tested, with a body on either side as a target.
        for (int id = 0; id < 3; ++id) {
            auto* b = new KagBody();
            b->setId(id);
            b->model = &model;
            // Rest and present frames are drawn separately, so a bound vertex moves a long way.
            // Every third round uses scaled frames, where the division by squared lengths counts.
            b->restWorldTransform = randomFrame(round % 3 == 0);
            b->worldTransform = randomFrame(round % 3 == 0);
            model.bodies.append(b);
        }
        KagBody& b = *model.bodies[1];
        KagSliderGroup group;
        for (int k = 0; k < 3; ++k)
            group.sliderValues.append(2 * uniform(random));
        KagVertex* v[4][4];
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                KtPoint n(uniform(random), uniform(random), 1);
                v[y][x] = addVertex(b, float(x), float(y), uniform(random), n * (1 / n.length()));
                // None to three effects, so some vertices stay static and others sum several
                // effects of different kinds.
                const int effects = int(random() % 4);
                for (int e = 0; e < effects; ++e) {
                    const float w = 1.5f * uniform(random);
                    switch (random() % 4) {
                    case 0:
                        // One group in five is null, and the index runs from -1 to 3 while the
                        // group has values 0 to 2. Both ends outside the range must add nothing.
                        v[y][x]->addEffect(
                            blend(random() % 5 ? &group : nullptr, int(random() % 5) - 1,
                                  KtPoint(uniform(random), uniform(random), uniform(random))));
                        break;
                    case 1:
                        v[y][x]->addEffect(new KagVertexFlexEffect(w));
                        break;
                    case 2: {
                        const int targets[4] = {0, 1, 2, 7}; // 7: no such body
                        v[y][x]->addEffect(new KagVertexFlex2Effect(w, targets[random() % 4]));
                        break;
                    }
                    default:
                        // The reference has no term for this kind, so the test expects a bulge
                        // effect to move nothing, alone or among others.
                        v[y][x]->addEffect(new KagVertexBulgeEffect());
                    }
                }
            }
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                addPolygon(b, {v[y][x], v[y][x + 1], v[y + 1][x + 1], v[y + 1][x]});
        // The strip and the textured quad reuse vertices of the grid, so one moving vertex has
        // entries from polygons, from a mesh and under different texture coordinates, and all of
        // them must follow.
        addStrip(b, {v[0][0], v[1][0], v[0][1], v[1][1], v[0][2]});
        addTextured(b, {v[2][2], v[2][3], v[3][3], v[3][2]}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        rebuild(b);

        // Taken before the effects run, because they overwrite the vertices.
        std::vector<reference::P> rest, restNormals;
        for (int i = 0; i < b.vertices.count(); ++i) {
            rest.push_back(reference::of(b.vertices[i]->position()));
            restNormals.push_back(reference::of(b.vertices[i]->normal));
        }
        const KtCoordSystem motion = randomFrame(false);
        // Every fourth round passes no motion, which must switch the flex effects off and leave
        // the others working.
        const KtCoordSystem* m = round % 4 == 3 ? nullptr : &motion;
        if (round % 2) {
            // The split may be 0 or the full count, so one of the two ranges can be empty.
            // Together they cover each effect vertex once, and the result must match a single
            // call.
            const int split = int(random() % unsigned(b.effectVertices.count() + 1));
            b.applyVertexEffectsRange(0, split, m);
            b.applyVertexEffectsRange(split, b.effectVertices.count() - split, m);
        } else {
            b.applyVertexEffects(m);
        }
        // Only the vertices have moved so far; these two calls bring the arrays up to date before
        // they are compared.
        b.replaySmoothUpdates();
        b.replayFlatUpdates();

        for (int i = 0; i < b.vertices.count(); ++i) {
            const KagVertex& x = *b.vertices[i];
            reference::P position = rest[size_t(i)], normal = restNormals[size_t(i)];
            // A vertex without effects is expected at its rest values, so a write to a wrong
            // vertex is found as well.
            if (x.hasEffects())
                reference::apply(x, rest[size_t(i)], restNormals[size_t(i)], m, b, position,
                                 normal);
            const double got[6] = {x.x, x.y, x.z, x.normal.x, x.normal.y, x.normal.z};
            const double want[6] = {position.x, position.y, position.z,
                                    normal.x,   normal.y,   normal.z};
            // The tolerance grows with the value: 1e-4 near zero and about 1.1e-3 for a coordinate
            // of 10, since float error grows in the same way.
            for (int a = 0; a < 6; ++a)
                EXPECT_NEAR(want[a], got[a], 1e-4 * (1 + std::fabs(want[a])))
                    << where << ", vertex " << i << ", component " << a;
        }
        const std::vector<float> positions(b.vertexArray.items(),
                                           b.vertexArray.items() + b.vertexArray.count());
        const std::vector<float> normals(b.normalArray.items(),
                                         b.normalArray.items() + b.normalArray.count());
        // The build now reads the moved vertices. Both arrays must come out exactly equal to the
        // replayed ones, so the two paths have to compute normals alike and give entries the same
        // order.
        clearRenderData(b);
        b.buildVertexArrays();
        EXPECT_EQ(positions, std::vector<float>(b.vertexArray.items(),
                                                b.vertexArray.items() + b.vertexArray.count()))
            << where;
        EXPECT_EQ(normals, std::vector<float>(b.normalArray.items(),
                                              b.normalArray.items() + b.normalArray.count()))
            << where;
    }
}

// Degenerate geometry: NaN positions (and so NaN normals), two-corner polygons and empty
// meshes still give indices inside the arrays.
TEST(KagBodyArraysTest, DegenerateGeometryStaysInsideTheArrays) {
    // A NaN does not compare equal to itself, so a lookup that compares keys as floats can fail to
    // find an entry it has just stored. The test asks that the indices still stay in range.
    const float nan = std::nanf("");
    KagBody b;
    // Two vertices have a NaN in their position and two in their normal, one of them wholly and
    // one in a single component.
    KagVertex* v[4] = {addVertex(b, nan, 0, 0, KtPoint(nan, nan, nan)), addVertex(b, 1, 0, 0),
                       addVertex(b, 0, nan, 0), addVertex(b, 1, 1, 0, KtPoint(nan, 0, 1))};
    addPolygon(b, {v[0], v[1], v[2]});
    // Two corners make no triangle, yet the polygon must pass through the build without spoiling
    // the entries of the others.
    addPolygon(b, {v[3], v[0]});
    addPolygon(b, {v[0], v[3], v[1], v[2]});
    addStrip(b, {});
    addStrip(b, {v[0], v[1], v[2], v[3]});
    rebuild(b);
    // Three floats to a vertex. The check after it keeps the loop from comparing against an empty
    // array.
    const unsigned arrayVertices = unsigned(b.vertexArray.count() / 3);
    ASSERT_GT(arrayVertices, 0u);
    for (Kag_BodyRenderElement* r : b.renderElements) {
        // Smooth and flat indices are collected together, from polygon groups with three per
        // triangle and from meshes with count in each list. An empty mesh adds none.
        std::vector<unsigned> indices;
        if (auto* g = dynamic_cast<KagPolyGroupRenderElement*>(r)) {
            indices.assign(g->smoothTriangles.indices,
                           g->smoothTriangles.indices + 3 * g->smoothTriangles.triangleCount);
            indices.insert(indices.end(), g->flatTriangles.indices,
                           g->flatTriangles.indices + 3 * g->flatTriangles.triangleCount);
        } else if (auto* m = dynamic_cast<KagTMeshRenderElement*>(r)) {
            indices.assign(m->smoothIndices, m->smoothIndices + m->count);
            indices.insert(indices.end(), m->flatIndices, m->flatIndices + m->count);
        }
        for (unsigned i : indices)
            EXPECT_LT(i, arrayVertices) << "render element of kind " << r->kind;
    }

    // A vertex whose own normal is NaN keeps its flat corners apart from its smooth one: 1
    // smooth and 64 flat entries of the hub, and 2 shared entries of each other pair.
    KagBody fan;
    // The hub is in all 64 triangles with one NaN normal. Its smooth corners must still find a
    // single entry, so NaN keys have to match each other here.
    KagVertex* hub = addVertex(fan, 0, 0, 0, KtPoint(nan, nan, nan));
    for (int k = 0; k < 64; ++k) {
        // Each triangle is turned by a further 0.02 about the x axis, so the 64 facet normals
        // differ and the hub needs a flat entry for each.
        const float angle = 0.02f * float(k);
        const KtPoint n(0, -std::sin(angle), std::cos(angle));
        KagVertex* a = addVertex(fan, 1, 0, 0, n);
        KagVertex* c = addVertex(fan, 0, std::cos(angle), std::sin(angle), n);
        addPolygon(fan, {hub, a, c});
        // Set after the polygon is added, from the facet normal it worked out, so that the rim
        // normals equal it to the last bit. Each rim vertex then has one entry for smooth and
        // flat.
        a->normal = c->normal = static_cast<KagPolygon*>(fan.elements[k])->facetNormal;
    }
    rebuild(fan);
    // 1 + 64 + 128 = 193 array vertices, at three floats each.
    EXPECT_EQ(3 * (1 + 64 + 128), fan.vertexArray.count());
}

// A textured 40 x 40 grid of quads whose corners take their vertex's grid coordinate, except
// the quads of column 20, which take s + 1 (a seam); every other vertex's normal is +z written
// with negative zeros. Smooth and flat corners coincide (facet normal +z), so each vertex has
// one array vertex, the seam's two columns two; every triangle corner finds the array vertex
// of its own vertex and texture coordinate.
TEST(KagBodyArraysTest, ManyCornersEachFindTheirOwnArrayVertex) {
    // 41 vertices a side, 1681 in all, so that many keys are looked up in one build.
    const int n = 40, seam = 20;
    KagBody b;
    std::vector<KagVertex*> grid;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            grid.push_back(addVertex(b, float(x), float(y), 0,
                                     (x + y) % 2 ? KtPoint(-0.0f, -0.0f, 1) : KtPoint(0, 0, 1)));
    KagMaterial m;
    struct Corner {
        float x, y, s, t;
    };
    // Holds what each triangle corner should find in the arrays, written down while the quads are
    // made.
    std::vector<Corner> corners; // of the triangles, in drawing order
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int at[4][2] = {{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}};
            std::vector<KagVertex*> loop;
            std::vector<std::pair<float, float>> st;
            for (const auto& c : at) {
                // Row by row, 41 to a row: the vertex at column c[0] and row c[1].
                loop.push_back(grid[size_t(c[1] * (n + 1) + c[0])]);
                // s runs from 0 to 1 over the columns. The quads of column 20 add 1, so the
                // vertices at their left and right edges have two values of s, one from each side.
                st.emplace_back(float(c[0]) / n + (x == seam ? 1.0f : 0.0f), float(c[1]) / n);
            }
            // One material for all the quads, so that they make one render element and the indices
            // come in one run.
            addTextured(b, loop, st)->material = &m;
            // The two triangles of a quad fan out from its first corner; this has to match the
            // triangulation of the body for the corners to line up.
            for (int k : {0, 1, 2, 0, 2, 3})
                corners.push_back({float(at[k][0]), float(at[k][1]), st[size_t(k)].first,
                                   st[size_t(k)].second});
        }
    rebuild(b);
    // 1681 vertices plus a second entry for those in columns 20 and 21, 2 * 41 = 82: 1763 array
    // vertices. Negative zeros in a normal must not make a further key.
    ASSERT_EQ(3 * ((n + 1) * (n + 1) + 2 * (n + 1)), b.vertexArray.count());
    ASSERT_EQ(1u, b.renderElements.size());
    auto* g = dynamic_cast<KagPolyGroupRenderElement*>(b.renderElements[0]);
    ASSERT_TRUE(g);
    ASSERT_EQ(int(corners.size()), 3 * g->smoothTriangles.triangleCount);
    ASSERT_EQ(int(corners.size()), 3 * g->flatTriangles.triangleCount);
    for (size_t k = 0; k < corners.size(); ++k) {
        const unsigned i = g->smoothTriangles.indices[k];
        // Vertex normal and facet normal are both +z, so smooth and flat must lead to the same
        // entry even where the zeros differ in sign.
        EXPECT_EQ(i, g->flatTriangles.indices[k]) << "corner " << k;
        EXPECT_EQ(corners[k].x, b.vertexArray[int(3 * i)]) << "corner " << k;
        EXPECT_EQ(corners[k].y, b.vertexArray[int(3 * i + 1)]) << "corner " << k;
        EXPECT_EQ(corners[k].s, b.texCoordArray[int(2 * i)]) << "corner " << k;
        EXPECT_EQ(corners[k].t, b.texCoordArray[int(2 * i + 1)]) << "corner " << k;
    }
}

// Fans of textured triangles round one apex, whose corners take a texture coordinate of
// their own, so that every triangle gives the apex a smooth and a flat array vertex of its
// own: small fans, fans whose apex holds more corners than a vertex's chain keeps, and fans
// over a rim vertex the body's vertex list does not hold. Each corner's smooth and flat index
// is the one a map over whole keys gives in registration order (smooth, then flat, corner
// after corner), and the arrays hold each key's values.
struct FanCase {
    // The table picks the number of triangles round the apex and whether one rim vertex is unknown
    // to the body's vertex list.
    const char* name;
    int triangles;
    bool rimOutsideTheList;
};

class KagBodyArraysFanTest : public ::testing::TestWithParam<FanCase> {};

// The body's arrays and its one render group against a map over whole corner keys (vertex,
// texture coordinate, normal), indices given in the order of first registration: every smooth
// and flat index and every array value.
void expectCornersByWholeKeys(const KagBody& b,
                              const std::vector<KagTexturedPolygon*>& polygons) {
    using Key = std::tuple<const KagVertex*, float, float, float, float, float>;
    std::map<Key, unsigned> first;
    std::vector<Key> byIndex;
    // emplace offers the next free index. If the key is already there, its old index is returned
    // and nothing is added, which is what numbering by first registration means.
    auto indexOf = [&](const Key& key) {
        auto found = first.emplace(key, unsigned(byIndex.size()));
        if (found.second)
            byIndex.push_back(key);
        return found.first->second;
    };
    std::vector<unsigned> smooth, flat;
    // Smooth first and then flat, corner after corner. Swapping the two pushes would number the
    // entries differently and fail, although the drawing would be the same.
    for (KagTexturedPolygon* p : polygons)
        for (int j = 0; j < 3; ++j) {
            const KagVertex* v = p->vertices[j];
            const KaTextureCoords& st = p->textureCoords[j];
            const KtPoint& n = v->normal, &f = p->facetNormal;
            smooth.push_back(indexOf(Key(v, st.s, st.t, n.x, n.y, n.z)));
            flat.push_back(indexOf(Key(v, st.s, st.t, f.x, f.y, f.z)));
        }
    // Must hold before the loop, which reads the arrays for each key of the map.
    ASSERT_EQ(int(3 * byIndex.size()), b.vertexArray.count());
    for (size_t i = 0; i < byIndex.size(); ++i) {
        const Key& k = byIndex[i];
        // Position, normal and texture coordinate of the key, in the order the values are read
        // from the three arrays below.
        const float expected[8] = {std::get<0>(k)->x, std::get<0>(k)->y, std::get<0>(k)->z,
                                   std::get<3>(k),    std::get<4>(k),    std::get<5>(k),
                                   std::get<1>(k),    std::get<2>(k)};
        const float actual[8] = {b.vertexArray[int(3 * i)],     b.vertexArray[int(3 * i + 1)],
                                 b.vertexArray[int(3 * i + 2)], b.normalArray[int(3 * i)],
                                 b.normalArray[int(3 * i + 1)], b.normalArray[int(3 * i + 2)],
                                 b.texCoordArray[int(2 * i)],   b.texCoordArray[int(2 * i + 1)]};
        for (int q = 0; q < 8; ++q)
            EXPECT_EQ(expected[q], actual[q]) << "array vertex " << i << " value " << q;
    }
    // Needs polygons of one material and texture index, and triangles only, so that the indices of
    // the one group follow the order of the corners collected above.
    ASSERT_EQ(1u, b.renderElements.size());
    auto* g = dynamic_cast<KagPolyGroupRenderElement*>(b.renderElements[0]);
    ASSERT_TRUE(g);
    ASSERT_EQ(int(polygons.size()), g->smoothTriangles.triangleCount);
    EXPECT_EQ(smooth, std::vector<unsigned>(g->smoothTriangles.indices,
                                            g->smoothTriangles.indices + smooth.size()));
    EXPECT_EQ(flat, std::vector<unsigned>(g->flatTriangles.indices,
                                          g->flatTriangles.indices + flat.size()));
}

TEST_P(KagBodyArraysFanTest, EveryCornerHasTheIndexOfItsKeysFirstRegistration) {
    const FanCase& c = GetParam();
    KagBody b;
    KagVertex* apex = addVertex(b, 0, 0, 0, KtPoint(0, 0, 1));
    std::vector<KagVertex*> rim;
    // One rim vertex more than there are triangles, because triangle k uses rim vertices k and k +
    // 1.
    for (int k = 0; k <= c.triangles; ++k) {
        // The rim covers 3 radians, less than half a turn, and its height steps through 0, 0.1 and
        // 0.2, so that the triangles do not lie in one plane.
        const float a = 3.0f * float(k) / float(c.triangles);
        rim.push_back(addVertex(b, std::cos(a), std::sin(a), 0.1f * float(k % 3),
                                KtPoint(0, 0, k % 2 ? 1.0f : 0.5f)));
    }
    // A vertex that a polygon uses but b.vertices does not hold. The build cannot rely on a place
    // in that list for it and must still give it its entries.
    std::unique_ptr<KagVertex> outside(new KagVertex());
    outside->setPosition(KtPoint(0.5f, -0.5f, 0));
    outside->normal = KtPoint(0, 1, 0);
    // Rim vertex 1 belongs to triangles 0 and 1, so the outside vertex has to be found again at
    // its second use.
    if (c.rimOutsideTheList)
        rim[1] = outside.get();
    KagMaterial m;
    std::vector<KagTexturedPolygon*> fan;
    for (int k = 0; k < c.triangles; ++k) {
        // Triangle 7 has s = 0 again, like triangle 0, so the smooth key of the apex comes back
        // after six others and must lead to its first entry.
        const float s = float(k % 7) / 8.0f; // apex corners repeat every seven triangles
        fan.push_back(addTextured(b, {apex, rim[size_t(k)], rim[size_t(k) + 1]},
                                  {{s, 0.5f}, {0.0f, 1.0f}, {1.0f, 1.0f}}));
        fan.back()->material = &m;
    }
    rebuild(b);

    expectCornersByWholeKeys(b, fan);
}

INSTANTIATE_TEST_SUITE_P(
    Fans, KagBodyArraysFanTest,
    ::testing::Values(FanCase{"FiveTriangles", 5, false}, FanCase{"TwelveTriangles", 12, false},
                      FanCase{"TwoHundredTriangles", 200, false},
                      FanCase{"FiveTrianglesOverAVertexOutsideTheList", 5, true},
                      FanCase{"TwoHundredTrianglesOverAVertexOutsideTheList", 200, true}),
    [](const ::testing::TestParamInfo<FanCase>& info) { return std::string(info.param.name); });

// Two layers of textured triangles over a two-row grid in the z = 0 plane (every facet normal
// +z), each vertex held by up to a dozen triangle corners: the corners' texture coordinates
// and the vertices' normals decide how many array vertices a vertex has (one, when its smooth
// and flat corners coincide at one coordinate; up to one smooth and one flat per corner when
// every corner has a coordinate of its own), and a vertex's uses come back to a coordinate it
// had before or go to a new one. Each corner's smooth and flat index is the one a map over
// whole keys gives in registration order.
struct SharedCornerCase {
    // A case sets one normal for all vertices and a rule for the coordinates. With normal (0, 0,
    // 1) smooth and flat keys coincide; with (0.6, 0, 0.8) they differ.
    const char* name;
    KtPoint normal;                           // of every vertex
    // Most rules give values that repeat over the triangles. The last gives (3k + j) / 256, exact
    // in float and different for every corner: with 48 triangles the highest is 143 / 256.
    std::function<float(int, int)> coordinate; // s (and t) of corner j of triangle k
};

class KagBodyArraysSharedCornerTest : public ::testing::TestWithParam<SharedCornerCase> {};

TEST_P(KagBodyArraysSharedCornerTest, EveryCornerHasTheIndexOfItsKeysFirstRegistration) {
    const SharedCornerCase& c = GetParam();
    const int n = 12;
    KagBody b;
    std::vector<KagVertex*> row[2];
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x <= n; ++x)
            row[y].push_back(addVertex(b, float(x), float(y), 0, c.normal));
    KagMaterial m;
    std::vector<KagTexturedPolygon*> triangles;
    // The second layer runs over the same vertices again, so each vertex is met long after its
    // first entries were made. Two layers of 12 quads in two halves make 48 triangles.
    for (int layer = 0; layer < 2; ++layer)
        for (int x = 0; x < n; ++x)
            for (int half = 0; half < 2; ++half) {
                // The number of the triangle about to be added, which the coordinate rules take as
                // k.
                const int k = int(triangles.size());
                // Both halves share the diagonal from the lower left to the upper right and run
                // counter-clockwise, which gives them the facet normal +z.
                std::vector<KagVertex*> loop =
                    half == 0 ? std::vector<KagVertex*>{row[0][size_t(x)], row[0][size_t(x) + 1],
                                                        row[1][size_t(x) + 1]}
                              : std::vector<KagVertex*>{row[0][size_t(x)], row[1][size_t(x) + 1],
                                                        row[1][size_t(x)]};
                std::vector<std::pair<float, float>> st;
                for (int j = 0; j < 3; ++j)
                    st.emplace_back(c.coordinate(k, j), 1.0f - c.coordinate(k, j));
                triangles.push_back(addTextured(b, loop, st));
                // The same material throughout, as expectCornersByWholeKeys asks for a single
                // render element.
                triangles.back()->material = &m;
            }
    rebuild(b);

    expectCornersByWholeKeys(b, triangles);
}

INSTANTIATE_TEST_SUITE_P(
    SharedCorners, KagBodyArraysSharedCornerTest,
    ::testing::Values(
        SharedCornerCase{"OneCoordinateAndTheFacetNormal", KtPoint(0, 0, 1),
                         [](int, int) { return 0.0f; }},
        SharedCornerCase{"OneCoordinateAndANormalOfTheirOwn", KtPoint(0.6f, 0, 0.8f),
                         [](int, int) { return 0.0f; }},
        SharedCornerCase{"TwoCoordinatesInTurn", KtPoint(0.6f, 0, 0.8f),
                         [](int k, int) { return k % 2 ? 0.5f : 0.0f; }},
        SharedCornerCase{"ThreeCoordinatesInTurnWithTheFacetNormal", KtPoint(0, 0, 1),
                         [](int k, int j) { return float((k + j) % 3) / 4.0f; }},
        SharedCornerCase{"NegativeAndPositiveZeroAsOneCoordinate", KtPoint(0.6f, 0, 0.8f),
                         [](int k, int) { return k % 2 ? -0.0f : 0.0f; }},
        SharedCornerCase{"EveryCornerACoordinateOfItsOwn", KtPoint(0.6f, 0, 0.8f),
                         [](int k, int j) { return float(3 * k + j) / 256.0f; }}),
    [](const ::testing::TestParamInfo<SharedCornerCase>& info) {
        return std::string(info.param.name);
    });

TEST(KagBodyArraysTest, TriangulationFans) {
    KagPolygonList list;
    // Corner counts of three polygons. The corners follow in one flat list, 4 + 2 + 3 = 9 of them,
    // so the two of the second polygon must be stepped over even though it is not drawn.
    for (int c : {4, 2, 3})
        list.cornerCounts.append(c);
    for (unsigned k : {10u, 11u, 12u, 13u, 20u, 21u, 30u, 31u, 32u})
        list.corners.append(k);
    KagTriangulation t;
    KagTriangulate(list, t);
    // The quad becomes a fan round its first corner, 10 11 12 and 10 12 13; corners 20 and 21 do
    // not appear; the triangle is kept as it is.
    EXPECT_EQ((std::vector<unsigned>{10, 11, 12, 10, 12, 13, 30, 31, 32}),
              std::vector<unsigned>(t.triangleCorners.items(), t.triangleCorners.items() + 9));
    EXPECT_EQ(3, t.polygonOfTriangle.count());
    // The second triangle still belongs to polygon 0. The third belongs to polygon 2, since
    // polygons that give no triangle keep their number.
    EXPECT_EQ(0, t.polygonOfTriangle[1]);
    EXPECT_EQ(2, t.polygonOfTriangle[2]) << "the two-corner polygon gives no triangle";
}

// Polygons are grouped in runs of equal material and texture index and are not sorted: A A B A
// gives three groups. Plain and textured runs are kept apart, so alternating A and t still gives
// one group of each.
struct GroupCase {
    const char* name;
    // 'A', 'B': polygons of that material; 't', 'T': textured polygons of material A with
    // texture index 0 or 1; 'm' mesh; 'l' line
    std::vector<char> elements;
    // The kind as a number, followed by the material's letter for polygon groups. Elements for
    // meshes and lines come out before the polygon group that was open around them, and they do
    // not end its run.
    std::vector<std::string> made; // kind and material of each render element
};

TEST(KagBodyArraysTest, RenderElementsByTable) {
    const GroupCase cases[] = {
        {"no elements", {}, {}},
        {"material runs", {'A', 'A', 'B', 'A'}, {"2A", "2B", "2A"}},
        {"meshes and lines between polygons", {'A', 'm', 'A', 'l'}, {"1", "0", "2A"}},
        {"textured and plain polygons apart", {'A', 't', 'A', 't'}, {"2A", "3A"}},
        {"texture index runs", {'t', 'T', 'T', 't'}, {"3A", "3A", "3A"}},
    };
    KagMaterial a, bm;
    for (const GroupCase& c : cases) {
        KagBody b;
        for (char e : c.elements) {
            // New vertices for each element, so that grouping cannot depend on shared corners.
            KagVertex* v[3] = {addVertex(b, 0, 0, 0), addVertex(b, 1, 0, 0), addVertex(b, 0, 1, 0)};
            if (e == 'A' || e == 'B')
                addPolygon(b, {v[0], v[1], v[2]})->material = e == 'A' ? &a : &bm;
            else if (e == 't' || e == 'T') {
                KagTexturedPolygon* p = addTextured(b, {v[0], v[1], v[2]}, {{0, 0}, {1, 0}, {0, 1}});
                p->material = &a;
                // The material is the same for 't' and 'T', so in the last case the texture index
                // alone splits the run.
                p->textureIndex = e == 'T' ? 1 : 0;
            }
            else if (e == 'm')
                addStrip(b, {v[0], v[1], v[2]});
            else {
                auto* l = new KagLine();
                l->vertices.append(v[0]);
                l->vertices.append(v[1]);
                addElement(b, l);
            }
        }
        rebuild(b);
        std::vector<std::string> made;
        for (Kag_BodyRenderElement* r : b.renderElements) {
            // The cast gives null for meshes and lines, and their entry stays a bare number.
            std::string s = std::to_string(r->kind);
            if (auto* g = dynamic_cast<KagPolyGroupRenderElement*>(r))
                s += g->material == &a ? "A" : "B";
            made.push_back(s);
        }
        EXPECT_EQ(c.made, made) << c.name;
    }
}

TEST(KagBodyArraysTest, MeshRenderElements) {
    KagBody b;
    // A mesh without vertices must still yield a render element, so that render elements and
    // meshes keep step; its count is 0 and its index pointer null.
    addStrip(b, {}); // no vertex entries
    KagVertex* v[5];
    for (int k = 0; k < 5; ++k)
        v[k] = addVertex(b, float(k % 2), float(k / 2), 0);
    // Added as an ordinary strip first; the swap flags are put in below.
    KagTMesh* swapped = addStrip(b, {v[0], v[1], v[2], v[3], v[4]});
    KtDArray<KagVertex*> list;
    for (KagVertex* x : v)
        list.append(x);
    KtDArray<int> flags;
    // One flag per vertex, with the swap at the fourth. The flag changes which corners the
    // triangle there joins, so the strip can no longer be sent as a plain GL strip.
    for (int f : {0, 0, 0, 1, 0})
        flags.append(f);
    swapped->setVertices(list, flags);
    swapped->hasSwaps = 1;
    // The flags change the triangles, so the facet normals made for the plain strip have to be
    // computed again before the build.
    swapped->computeFacetNormals();
    rebuild(b);
    ASSERT_EQ(2u, b.renderElements.size());
    auto* empty = static_cast<KagTMeshRenderElement*>(b.renderElements[0]);
    EXPECT_EQ(0, empty->count);
    EXPECT_EQ(nullptr, empty->smoothIndices);
    auto* walk = static_cast<KagTMeshRenderElement*>(b.renderElements[1]);
    EXPECT_EQ(unsigned(GL_TRIANGLES), walk->mode) << "a strip with swaps is drawn as triangles";
    std::vector<std::vector<int>> triangles;
    // The walk reports the three corner positions of each triangle in the strip and is the
    // reference for the expanded index list.
    swapped->walkStrip([&](int, int x, int y, int z) { triangles.push_back({x, y, z}); });
    ASSERT_EQ(int(3 * triangles.size()), walk->count);
    // Same vertex positions, corner by corner, as the strip walk.
    for (size_t t = 0; t < triangles.size(); ++t)
        for (int j = 0; j < 3; ++j) {
            // Three indices to a triangle, in the order of the walk. Positions are compared
            // because the entry numbers themselves are not part of the rule; z is 0 throughout.
            const unsigned index = walk->smoothIndices[3 * t + size_t(j)];
            EXPECT_EQ(v[triangles[t][size_t(j)]]->x, b.vertexArray[int(3 * index)]);
            EXPECT_EQ(v[triangles[t][size_t(j)]]->y, b.vertexArray[int(3 * index + 1)]);
        }
    // The copy must have an index array of its own, of the same length and not the same pointer.
    KagTMeshRenderElement copy(*walk);
    EXPECT_NE(walk->smoothIndices, copy.smoothIndices);
    EXPECT_EQ(walk->count, copy.count);
}

struct AnimatedCase {
    const char* name;
    // The length of the y offset in the second blend. The shortcut asks for unit offsets, so 0.5
    // rules the body out.
    float secondWeight;
    // The first of three consecutive slider channels. The source has nine values, so 6 uses 6 to 8
    // and fits, while 8 would also need 9 and 10.
    int firstChannel;
    bool translucent;
    bool qualifies;
};

TEST(KagBodyArraysTest, AnimatedGeometryByTable) {
    const AnimatedCase cases[] = {
        {"unit blends on 6, 7, 8", 1.0f, 6, false, true},
        {"a weight of 0.5", 0.5f, 6, false, false},
        {"a translucent element", 1.0f, 6, true, false},
        {"channels past the source's values", 1.0f, 8, false, false},
    };
    for (const AnimatedCase& c : cases) {
        KagSliderGroup source;
        source.sliderValues.resize(9);
        KagMaterial m;
        KagBody b;
        KagVertex* v[4];
        // Each vertex gets three blends, along x, y and z, from three channels in a row. In that
        // form the slider values are themselves the displacement of the vertex.
        for (int k = 0; k < 4; ++k) {
            v[k] = addVertex(b, float(k % 2), float(k / 2), 0, KtPoint(1, 0, 0));
            v[k]->addEffect(blend(&source, c.firstChannel, KtPoint(1, 0, 0)));
            v[k]->addEffect(blend(&source, c.firstChannel + 1, KtPoint(0, c.secondWeight, 0)));
            v[k]->addEffect(blend(&source, c.firstChannel + 2, KtPoint(0, 0, 1)));
        }
        // The corners go round the square, so v[3] comes before v[2].
        KagPolygon* quad = addPolygon(b, {v[0], v[1], v[3], v[2]});
        quad->material = &m;
        b.opaqueElements.append(quad);
        // The quad is in the opaque list as well; its presence in the translucent one is enough to
        // turn the shortcut down.
        if (c.translucent)
            b.translucentElements.append(quad);
        b.rebuildEffectVertices();
        b.buildAnimatedGeometry();
        // The table exists exactly when the body qualifies. Otherwise no render element may be
        // left behind either, so a caller can fall back to the ordinary build.
        EXPECT_EQ(c.qualifies, b.blendChannelTable != nullptr) << c.name;
        EXPECT_EQ(c.qualifies ? 1u : 0u, b.renderElements.size()) << c.name;
        if (!c.qualifies)
            continue;
        EXPECT_EQ(&source, b.blendChannelTable->source);
        // The channels are kept three to a vertex, so entry 3 is the first channel of the second
        // vertex, which is 6 again.
        EXPECT_EQ(6, b.blendChannelTable->channels[3]);
        auto* e = static_cast<KagAnimatedGeoRenderElement*>(b.renderElements[0]);
        EXPECT_EQ(4, e->vertexCount);
        // 4 shared vertices and 3 corners for each of the two triangles make 10 array vertices, 30
        // floats. The shared ones come first.
        EXPECT_EQ(30, b.vertexArray.count()) << "4 shared and 6 flat corners";
        EXPECT_EQ(1.0f, b.normalArray[0]) << "shared vertices keep their normals";
        // Entries 4 to 9 have the facet normal +z and not the vertex normal (1, 0, 0) of the four
        // before them.
        for (int k = 4; k < 10; ++k)
            EXPECT_EQ(1.0f, b.normalArray[3 * k + 2]) << "flat corner " << k;
    }
}

class KagBodyArraysDrawTest : public SceneGLTest {};

// The draw loops have to switch off the client arrays they enabled. One left on would make a later
// glDrawElements read through pointers of a body that may be gone.
void expectNoClientArrays() {
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
}

TEST_F(KagBodyArraysDrawTest, GridReadsBackAsImmediateDrawing) {
    KagBody b;
    Grid grid(b);
    rebuild(b);
    // With lighting on, the normals decide the colours, so a wrong normal in an array shows in the
    // pixels.
    light();
    for (int moved = 0; moved < 2; ++moved) {
        if (moved) {
            // The second turn draws the same body after a replay. The immediate drawing reads the
            // moved vertices and the arrays must show the same.
            grid.group.sliderValues[0] = 1.0f;
            b.applyVertexEffects(nullptr);
            b.replaySmoothUpdates();
            b.replayFlatUpdates();
        }
        const std::string when = moved ? "after effects" : "at rest";
        // Both ways of drawing go through drawn, so they start from the same conditions and can be
        // compared pixel for pixel.
        const auto smooth = drawn([&] { b.drawRenderElementsSmooth(false); });
        expectNoClientArrays();
        const auto smoothImmediate = drawn([&] {
            for (int i = 0; i < b.elementCount; ++i)
                b.elements[i]->drawSmooth();
        });
        EXPECT_EQ(smoothImmediate, smooth) << when;
        const auto flat = drawn([&] { b.drawRenderElementsFlat(false); });
        expectNoClientArrays();
        const auto flatImmediate = drawn([&] {
            for (int i = 0; i < b.elementCount; ++i)
                b.elements[i]->drawFlat();
        });
        EXPECT_EQ(flatImmediate, flat) << when;
        // If smooth and flat looked alike, a mix-up of the two index lists would go unnoticed
        // above.
        EXPECT_NE(smooth, flat) << "the normals differ between the forms";
    }
    glDisable(GL_LIGHTING);
}

// Two grids crossing in depth, the second tilted through the first, drawn with the commands
// flushed after every draw call and with no flush in the frame: the same pixels, and the count
// of indices since the last flush follows the draws.
TEST_F(KagBodyArraysDrawTest, FrameFlushedInPartsReadsBackAsOneDrawnWhole) {
    KagBody flat, tilted;
    Grid flatGrid(flat), tiltedGrid(tilted);
    rebuild(flat);
    rebuild(tilted);
    // 54 indices for one grid, which is drawn as a single group. The thresholds and expected
    // counts below are multiples of it.
    const long indicesPerGrid = 3 * 2 * 9; // nine quads, two triangles each
    light();
    glEnable(GL_DEPTH_TEST);
    // The setting is global, so it is put back after the last frame for the tests that follow.
    const long saved = KgIndicesPerFlush();
    auto frame = [&](long perFlush, std::vector<long>& pending) {
        KgSetIndicesPerFlush(perFlush);
        // The count runs across draws, so each frame has to start it anew or the draws of the
        // frame before would bring the flush forward.
        KgRestartDrawnIndexCount();
        return drawn([&] {
            flat.drawRenderElementsSmooth(false);
            pending.push_back(KgDrawnIndicesSinceFlush());
            // The push returns a depth that the matching pop takes, so the view is restored to
            // that point.
            const uint16_t depth = KgPushMatrix();
            // Turns the second grid by 30 degrees about an upright line through its inside, so
            // that it passes through the first and the depth test decides pixels in both.
            KgTranslate(32, 32, 0);
            KgRotateY(30);
            KgTranslate(-28, -28, 0);
            tilted.drawRenderElementsFlat(false);
            KgPopMatrix(depth);
            pending.push_back(KgDrawnIndicesSinceFlush());
        });
    };
    std::vector<long> never, everyDraw, everyTwoGrids;
    // 0 means no flush at all, 1 is reached by any draw, and 108 is reached just when the second
    // grid has been drawn.
    const auto whole = frame(0, never);
    const auto parts = frame(1, everyDraw);
    const auto pairs = frame(2 * indicesPerGrid, everyTwoGrids);
    KgSetIndicesPerFlush(saved);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    EXPECT_EQ(whole, parts);
    EXPECT_EQ(whole, pairs);
    EXPECT_EQ((std::vector<long>{indicesPerGrid, 2 * indicesPerGrid}), never)
        << "with no flush the count only grows";
    EXPECT_EQ((std::vector<long>{0, 0}), everyDraw);
    // After the first grid 54 of 108 are pending; the second brings the count to 108, which
    // flushes and sets it to 0.
    EXPECT_EQ((std::vector<long>{indicesPerGrid, 0}), everyTwoGrids)
        << "the flush comes when a part is full, and the count starts again";
    // Two empty frames would be equal too, so this makes sure there is something in the picture.
    EXPECT_NE(whole, drawn([] {})) << "the grids show";
}

// Triangles turned every way, wound either way, drawn from the arrays (which leave out what
// GL culls before sending it) and drawn in immediate mode (all of it sent, GL culling): the
// same pixels for every view and cull setting, in a perspective, an orthographic and a mirrored
// view, and in each view that culls fewer indices sent than the triangles have.
TEST_F(KagBodyArraysDrawTest, TrianglesLeftOutAheadAreThoseGLCulls) {
    KagBody b;
    std::mt19937 random(7);
    // z reaches 20 both ways, so the triangles cross each other in depth, and random corners give
    // both windings.
    std::uniform_real_distribution<float> xy(4, 60), z(-20, 20), unit(-1, 1);
    const int triangles = 80;
    for (int t = 0; t < triangles; ++t) {
        KagVertex* v[3];
        for (KagVertex*& x : v) {
            // z of the normal lies between 0.5 and 2.5 before it is scaled to unit length, so the
            // normals lean towards the viewer whichever way the triangle is wound.
            KtPoint n(unit(random), unit(random), unit(random) + 1.5f);
            x = addVertex(b, xy(random), xy(random), z(random), n * (1 / n.length()));
        }
        addPolygon(b, {v[0], v[1], v[2]});
    }
    rebuild(b);
    // One group holds all 80 triangles, so its own count of indices can stand for the whole body.
    ASSERT_EQ(1u, b.renderElements.size());
    auto* group = static_cast<KagPolyGroupRenderElement*>(b.renderElements[0]);
    ASSERT_EQ(Kag_BodyRenderElement::PolyGroup, group->kind);
    light();
    glEnable(GL_DEPTH_TEST);
    struct View {
        const char* name;
        std::function<void()> set;
    };
    const View views[] = {
        {"orthographic", [] {}},
        {"perspective",
         [] {
             // The projection is replaced and then the modelview moved. At a distance of 60, z
             // from -20 to 20 lies 40 to 80 in front of the eye, within the planes at 1 and 200.
             KgMatrixMode(KgProjectionMatrix);
             KgLoadIdentity();
             KgFrustum(-1, 1, -1, 1, 1, 200);
             KgMatrixMode(KgModelviewMatrix);
             KgTranslate(-32, -32, -60);
         }},
        {"mirrored",
         [] {
             // x becomes 64 - x, which turns the winding of each triangle on the screen. A test on
             // the modelview's rotation alone would leave out the wrong half.
             KgTranslate(64, 0, 0);
             KgScale(-1, 1, 1);
         }},
    };
    // The clockwise case swaps which side is the front, so the drawing code has to read both the
    // culled face and the front winding from GL.
    struct Cull {
        const char* name;
        bool on;
        GLenum face, front;
    };
    const Cull culls[] = {{"back faces", true, GL_BACK, GL_CCW},
                          {"back faces, clockwise front", true, GL_BACK, GL_CW},
                          {"front faces", true, GL_FRONT, GL_CCW},
                          {"no culling", false, GL_BACK, GL_CCW}};
    for (const View& view : views)
        for (const Cull& cull : culls) {
            SCOPED_TRACE(std::string(view.name) + ", " + cull.name);
            // The views change the matrices without restoring them, so each turn starts again from
            // the pixel view.
            gltest::usePixelView(kSize);
            glEnable(GL_DEPTH_TEST);
            view.set();
            if (cull.on)
                glEnable(GL_CULL_FACE);
            glCullFace(cull.face);
            glFrontFace(cull.front);
            const auto arrays = drawn([&] { b.drawRenderElementsSmooth(false); });
            // Read right after the array drawing, as it belongs to that draw. Without culling
            // nothing may be left out, so all 240 indices are assumed sent.
            const int sent = cull.on ? group->facingIndexCount() : 3 * triangles;
            const auto immediate = drawn([&] {
                for (int i = 0; i < b.elementCount; ++i)
                    b.elements[i]->drawSmooth();
            });
            // Back to GL's defaults before the next turn, whose case may not enable culling at
            // all.
            glDisable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            glFrontFace(GL_CCW);
            EXPECT_EQ(immediate, arrays);
            EXPECT_NE(drawn([] {}), arrays) << "triangles show";
            if (cull.on) {
                // Equal pixels would also result from sending everything; this shows that
                // triangles were really left out, and the next check that not all of them were.
                EXPECT_LT(sent, 3 * triangles) << "the culled ones are not sent";
                EXPECT_GT(sent, 0);
            }
        }
    // A display list made in one view and called in the mirrored one: every triangle went in.
    gltest::usePixelView(kSize);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    const GLuint list = glGenLists(1);
    // Compiles without drawing. The matrices at the time of the call are not known yet, so nothing
    // may be left out while a list is being made.
    glNewList(list, GL_COMPILE);
    b.drawRenderElementsSmooth(false);
    glEndList();
    // Mirroring turns the windings round, so the triangles facing away when the list was made are
    // those that show now. Had they been left out, they would be missing here.
    views[2].set();
    const auto called = drawn([&] { glCallList(list); });
    const auto immediate = drawn([&] {
        for (int i = 0; i < b.elementCount; ++i)
            b.elements[i]->drawSmooth();
    });
    glDeleteLists(list, 1);
    glDisable(GL_CULL_FACE);
    EXPECT_EQ(immediate, called) << "a display list";
    gltest::usePixelView(kSize);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
}

// A view shifted to coordinates whose origin is elsewhere judges a triangle given in them as
// the unshifted view judges the same triangle moved there.
TEST_F(KagBodyArraysDrawTest, ShiftedCullViewJudgesMovedTrianglesAlike) {
    // A perspective view, because there the answer depends on where a triangle is and not just on
    // its direction, so a wrong shift changes answers.
    KgMatrixMode(KgProjectionMatrix);
    KgLoadIdentity();
    KgFrustum(-1, 1, -1, 1, 1, 200);
    KgMatrixMode(KgModelviewMatrix);
    KgTranslate(-32, -32, -60);
    KgRotateY(20);
    // Culling is switched on before the view is set up, which must report success for the
    // comparisons to mean anything.
    glEnable(GL_CULL_FACE);
    KagCullView view;
    ASSERT_TRUE(view.setUp());
    std::mt19937 random(11);
    std::uniform_real_distribution<float> corner(-3, 3), place(-30, 30);
    int culled = 0;
    for (int t = 0; t < 200; ++t) {
        float a[3], b[3], c[3], shift[3];
        for (int k = 0; k < 3; ++k) {
            a[k] = corner(random), b[k] = corner(random), c[k] = corner(random);
            shift[k] = place(random);
        }
        float local[4], moved[4];
        // The plane of the triangle in its own coordinates. The same corners moved by shift give
        // the second plane, as if the triangle had been placed in the view's coordinates.
        KagTrianglePlane(a, b, c, local);
        const float ma[3] = {a[0] + shift[0], a[1] + shift[1], a[2] + shift[2]};
        const float mb[3] = {b[0] + shift[0], b[1] + shift[1], b[2] + shift[2]};
        const float mc[3] = {c[0] + shift[0], c[1] + shift[1], c[2] + shift[2]};
        KagTrianglePlane(ma, mb, mc, moved);
        const bool whole = view.culls(moved);
        culled += whole;
        // Shifting the view by the same amount must give the same answer as moving the triangle,
        // so planes can be kept in local coordinates and judged without being recomputed.
        EXPECT_EQ(whole, view.shifted(shift[0], shift[1], shift[2]).culls(local))
            << "triangle " << t;
    }
    // Out of 200, so neither answer may take more than four fifths; a function with a constant
    // result would fail here.
    EXPECT_GT(culled, 40) << "both answers occur";
    EXPECT_LT(culled, 160);
    glDisable(GL_CULL_FACE);
    gltest::usePixelView(kSize);
}

TEST_F(KagBodyArraysDrawTest, TextureCoordinateStateFollowsTheElements) {
    KagBody b;
    KagMaterial m;
    m.compile();
    // Plain, textured, plain with one material: the two plain triangles join into one group and
    // the textured one makes the second.
    for (int k = 0; k < 3; ++k) {
        KagVertex* v[3] = {addVertex(b, 10.0f * k, 0, 0), addVertex(b, 10.0f * k + 8, 0, 0),
                           addVertex(b, 10.0f * k, 8, 0)};
        Kag_BodyElement* e = k == 1 ? static_cast<Kag_BodyElement*>(addTextured(
                                          b, {v[0], v[1], v[2]}, {{0, 0}, {1, 0}, {0, 1}}))
                                    : addPolygon(b, {v[0], v[1], v[2]});
        e->material = &m;
    }
    rebuild(b);
    ASSERT_EQ(2u, b.renderElements.size());
    // Set by hand on the finished render element. With the argument true the loop passes over it,
    // with false it draws it, so the texture coordinate array is wanted in one case and not in the
    // other.
    b.renderElements[1]->translucent = true;
    b.drawRenderElementsSmooth(true); // the textured group is skipped as translucent
    expectNoClientArrays();
    b.drawRenderElementsSmooth(false);
    expectNoClientArrays();
    b.drawRenderElementsFlat(true);
    expectNoClientArrays();
    // A body whose arrays were never built must return without leaving client arrays enabled.
    KagBody noVertices;
    noVertices.drawRenderElementsSmooth(false);
    expectNoClientArrays();
    // m is about to go out of scope and may be the current material, so it is released first.
    KagReleaseMaterial();
}

TEST_F(KagBodyArraysDrawTest, MaterialOrAmbientColour) {
    KagMaterial m;
    auto* ambient = m.addAmbient();
    ambient->r = 1.0f;
    ambient->g = 0.5f;
    ambient->b = 0.0f;
    // This material was not compiled, so there is nothing to bind. Its ambient colour becomes the
    // drawing colour and no material may count as current.
    KagApplyMaterialOrColour(&m, false);
    EXPECT_EQ(nullptr, KagCurrentMaterial());
    // The colour is set to white in between, so the pixels below show that the second call really
    // set it again.
    white();
    KagApplyMaterialOrColour(&m, false);
    const auto p = drawn([] { KgDrawSolidBox(KtPoint(32, 32, 0), 10); });
    // The byte offset of pixel (32, 32), inside the box: rows of kSize pixels at four bytes each,
    // red first.
    const size_t centre = size_t(32 * kSize + 32) * 4;
    EXPECT_EQ(255, p[centre]);
    // 0.5 * 255 = 127.5, which the test expects to be read back as 127.
    EXPECT_EQ(127, p[centre + 1]);
    EXPECT_EQ(0, p[centre + 2]);
    // Without an ambient entry the colour falls back to black and does not keep the one set
    // before; red was 255 a moment ago and must now be 0.
    KagMaterial none;
    KagApplyMaterialOrColour(&none, false);
    const auto black = drawn([] { KgDrawSolidBox(KtPoint(32, 32, 0), 10); });
    EXPECT_EQ(0, black[centre]);
}

} // namespace
