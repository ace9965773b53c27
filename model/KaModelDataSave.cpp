// Saving a graphic model as a version-2 file: the graphic model becomes a model definition
// (bodies with Euler placements, one indexed vertex set and one geometry per body) that the
// whole-file writer lays out. What version 2 cannot hold is left out with a warning, so that
// the file written always reads back.
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "math/KtRotation.h"
#include "model/KaGraphicModel.h"
#include "model/KaModelData.h"
#include "model/KaPtrList.h"
#include "model/KaVertexPool.h"
#include "toolkit/KtCompStream.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtSaveFile.h"

namespace {

// The body's name with every blank replaced by "_".
KtStr adjustedName(const KtStr& name) {
    // A null name becomes the empty string. Records, parent names, geometries and flex targets all
    // go through this function, so a body called "left foot" is "left_foot" in its record and in
    // every reference to it here.
    if (name.isNull())
        return KtStr("");
    KtStr out(name.chars());
    out.replaceAll(" ", "_");
    return out;
}

KtStr concat(const KtStr& a, const char* b) {
    std::string s = std::string(a.isNull() ? "" : a.chars()) + b;
    return KtStr(s.c_str(), int(s.size()));
}

// The text itself is the key: insert reports true only for a text not yet in the set, so a warning
// met on a thousand vertices is given once. The "%s" keeps a percent sign in the text from being
// read as a format.
void warnOnce(std::set<std::string>& given, const char* text) {
    if (given.insert(text).second)
        KtReportWarning("%s", text);
}

// Warnings of one save, each given once.
std::set<std::string>& saveWarnings() {
    // One set serves the whole process and outlives a save, so _addGraphicModelRecords and
    // fromGraphicModelBody clear it first. Without that, a second save would keep quiet about what
    // the first had already warned of.
    static std::set<std::string> given;
    return given;
}

} // namespace

void KaModelData::writeFile(const char* path) const {
    const bool saved = KtSaveFile(path, &KtDefaultMessageList,
                                  {"Unable to open '%s'.", "Unable to write '%s'."},
                                  [&](std::ostream& out) {
                                      write(out);
                                      return true;
                                  },
                                  KtSaveWithStreamNotes);
    // Only a successful save reaches the cache, so a failed one does not leave it describing a
    // file that was never completed.
    if (saved)
        KaModelDataCache::storeInCurrent(KtStr(path), *this);
}

// Reduces the body's transform to a translation and three Euler angles, and names the parent by
// its adjusted name instead of its id.
void KaModelData::addBodyRecord(const KaBodyObj& body) {
    KaMDBody record;
    record.name = adjustedName(body.name());
    record.id = body.id();
    record.noId = false;
    KtCoordSystem cs;
    body.transform(cs);
    record.translation = cs.translation();
    KtArray<int> order = KaMDDefaultRotationOrder();
    // Emptied first, so that the three appends leave exactly the default order whatever the record
    // started with.
    record.rotationOrder.resize(0);
    for (int i = 0; i < 3; ++i)
        record.rotationOrder.append(order[i]);
    KtMatrix3 r;
    cs.getRotation(r);
    // The angles are taken about the same axes, in the same order, as stored in rotationOrder. The
    // two must agree, or the angles would describe another rotation.
    int axes[3] = {order[0], order[1], order[2]};
    float angles[3];
    KtMatrix3ToEuler(angles, axes, r);
    record.setRotation(angles);
    // A body directly under the root, or one whose parent id leads to no body, is attached to
    // "GLOBAL", so the record does not name a missing parent.
    if (body.parentId() == 0 || !body.parent())
        record.parentName = "GLOBAL";
    else
        record.parentName = adjustedName(body.parent()->name());
    addBody(record);
}

// Adds the parent before its children, depth first, so a body's record precedes those of its
// descendants. The recursion ends only at bodies without children, so the child links must form a
// tree.
void KaModelData::addBodyTree(const KaBodyObj& body) {
    addBodyRecord(body);
    for (int i = 0; i < body.numChildren(); ++i)
        addBodyTree(*body.child(i));
}

void KaModelData::addBodyTrees(const KaGraphicModel& model) {
    for (int i = 0; i < model.bodies.count(); ++i) {
        const KaBody* b = model.bodies[i];
        // Starts only at bodies directly below the root; their descendants follow through
        // addBodyTree, and the root itself gets no record. A body not reached this way stays
        // unrecorded, which _addGraphicModelRecords later finds out by name.
        if (b && b->id() != 0 && b->parentId() == 0)
            addBodyTree(*b);
    }
}

const char* const KaMorphBulgeNotSavedText =
    "Morph and bulge vertex effects cannot be saved in version 2 and were left out.";

// Goes over the pool twice: first for positions and flex weights, which are gathered per target
// body before being added, then for blend effects, which are added one by one. A null pool yields
// an empty vertex set.
void KaModelData::addBodyVertices(const KaGraphicModel& model, const KaBody& body,
                                  const KaVertexPool* pool) {
    KaMDVertices set;
    set.name = concat(adjustedName(body.name()), "_vertices");
    int n = pool ? pool->count() : 0;
    set.coordinates.resize(n);
    // Per target body: the weights, and where each vertex index stands among them, so that
    // two weights of one vertex toward one body become one entry.
    std::map<int, std::vector<KaMDFlexVEffects::Weight>> weights;
    // Holds places in the weight list rather than pointers, because a growing vector may move its
    // entries.
    std::map<int, std::map<int, int>> positions;
    for (int i = 0; i < n; ++i) {
        const KaVertex& v = pool->vertex(i);
        set.coordinates[i] = v.position();
        // Indices in the definition count from 1, so pool index 0 becomes 1. The blend vectors
        // below and the elements in addBodyGeometry add the same 1, and all of them must stay in
        // step.
        int index = pool->indexOfVertex(i) + 1;
        for (int k = 0; k < v.effects().count(); ++k) {
            const Ka_VertexEffect* e = v.effects()[k];
            int target;
            float weight;
            if (e->kind() == Ka_VertexEffect::Flex) {
                // A flex effect has no target of its own and pulls toward this body's parent,
                // while a flex2 effect names its body. Both feed the same lists, so a flex and a
                // flex2 toward the parent on one vertex are summed.
                target = body.parentId();
                weight = static_cast<const KaVertexFlexEffect*>(e)->weight;
            } else if (e->kind() == Ka_VertexEffect::Flex2) {
                target = static_cast<const KaVertexFlex2Effect*>(e)->bodyId;
                weight = static_cast<const KaVertexFlex2Effect*>(e)->weight;
            } else {
                // Blend effects are passed over without a warning because the second pass handles
                // them.
                if (e->kind() != Ka_VertexEffect::Blend)
                    warnOnce(saveWarnings(), KaMorphBulgeNotSavedText);
                continue;
            }
            auto& list = weights[target];
            auto& at = positions[target];
            auto found = at.find(index);
            if (found != at.end()) {
                // Weights of 0.3 and 0.2 for vertex 4 toward the same body end as one entry of
                // 0.5.
                list[std::size_t(found->second)].weight += weight;
                continue;
            }
            KaMDFlexVEffects::Weight w;
            w.weight = weight;
            w.vertexIndex = index;
            // Taken before the push, when the list's size is still the slot the new weight will
            // fill.
            at[index] = int(list.size());
            list.push_back(w);
        }
    }
    // Walks the model's body table rather than the weight map, so flex effects come out by
    // ascending body id and a target id without a body in the model produces none.
    for (int id = 0; id < model.bodies.count(); ++id) {
        const KaBody* target = model.bodies[id];
        auto it = weights.find(id);
        if (!target || it == weights.end() || it->second.empty())
            continue;
        // Must be the adjusted form, since that is the name addBodyRecord stored and findBody
        // compares against.
        KtStr targetName = adjustedName(target->name());
        // A target the file does not define would make the file unreadable.
        if (id != 0 && !findBody(targetName)) {
            warnOnce(saveWarnings(), "Vertex weights toward bodies that are not saved were left "
                                     "out.");
            continue;
        }
        KaMDFlexVEffects flex;
        flex.body = targetName;
        for (const KaMDFlexVEffects::Weight& w : it->second)
            flex.weights.append(w);
        set.effects.addFlexCopy(flex);
    }
    for (int i = 0; i < n; ++i) {
        const KaVertex& v = pool->vertex(i);
        for (int k = 0; k < v.effects().count(); ++k) {
            if (v.effects()[k]->kind() != Ka_VertexEffect::Blend)
                continue;
            const KaVertexBlendEffect* e = static_cast<const KaVertexBlendEffect*>(v.effects()[k]);
            // The search runs over this definition's own slider groups, not the model's, so they
            // have to be added before any vertices are.
            const KaMDSliderGroup* group = findSliderGroup(e->sliderGroup);
            // A missing group and an unknown slider both give -1, and a null slider name is looked
            // up as the empty string.
            int slider =
                group ? group->indexOf(e->sliderName.isNull() ? "" : e->sliderName.chars()) : -1;
            if (!group || slider < 0) {
                warnOnce(saveWarnings(), "Blend effects whose slider group or slider is not in "
                                         "the model were left out.");
                continue;
            }
            KaMDBlendVEffects blend;
            blend.sliderGroup = e->sliderGroup;
            blend.sliderIndex = slider;
            KaMDBlendVEffects::Vector vec;
            vec.x = e->offset.x;
            vec.y = e->offset.y;
            vec.z = e->offset.z;
            vec.vertexIndex = pool->indexOfVertex(i) + 1;
            // Each blend effect becomes a record of its own with a single offset vector.
            blend.vectors.append(vec);
            set.effects.addBlendCopy(blend);
        }
    }
    addVertices(set);
}

namespace {

// Distinct (s, t) pairs in order of first registration.
class TexturePairs {
public:
    // Returns the index already given to an equal pair, or appends a new one: (0,0), (1,0), (0,0)
    // yield 0, 1, 0 and leave two pairs. Equality is exact on the floats, so nearly equal
    // coordinates stay separate.
    int add(const KaTextureCoords& c) {
        auto key = std::make_pair(c.s, c.t);
        auto it = _index.find(key);
        if (it != _index.end())
            return it->second;
        int index = int(_pairs.size());
        _index[key] = index;
        _pairs.push_back(c);
        return index;
    }
    // Indices count from 0, and -1 means the pair was never added.
    int indexOf(const KaTextureCoords& c) const {
        auto it = _index.find(std::make_pair(c.s, c.t));
        return it == _index.end() ? -1 : it->second;
    }
    const std::vector<KaTextureCoords>& pairs() const { return _pairs; }

private:
    std::map<std::pair<float, float>, int> _index;
    std::vector<KaTextureCoords> _pairs;
};

// Vertices beyond the end of the coordinate list get the default pair. Registering and writing
// both go through pairAt, so such a vertex finds its pair again.
KaTextureCoords pairAt(const KtDArray<KaTextureCoords>& c, int i) {
    return i < c.count() ? c[i] : KaTextureCoords();
}

// Whether any swap flag changes the strip's triangles (flags of the first two vertices do not).
bool hasSwaps(const KaTMesh& m) {
    // The flag list may be shorter or longer than the vertex list; missing flags count as unset,
    // and surplus ones are ignored.
    for (int k = 2; k < m.swapFlags.count() && k < m.vertices.count(); ++k)
        if (m.swapFlags[k])
            return true;
    return false;
}

KaTextureCoords pairAt(const KaTexturedTMesh& m, int i) {
    // A mesh without coordinates gives the default pair for every vertex. Otherwise the array must
    // reach index i, as no length is checked here.
    return m.textureCoords() ? m.textureCoords()[i] : KaTextureCoords();
}

} // namespace

// Works in three steps: register the texture pairs, list the material ids in use, then build one
// group per material by picking that material's elements from the body's lists.
void KaModelData::addBodyGeometry(const KaGraphicModel& model, const KaBody& body,
                                  const KaVertexPool* pool) {
    KaMDGeometry geometry;
    KtStr name = adjustedName(body.name());
    geometry.body = name;
    // Without a pool or elements only bones are written, and the geometry names no vertex set.
    bool withElements = pool && body.hasElements();
    if (withElements)
        geometry.vertices = concat(name, "_vertices");

    // All pairs are registered before any element is written, so the shared list is complete and
    // the later indexOf calls only look pairs up.
    TexturePairs pairs;
    if (withElements) {
        for (const KaTexturedPolygon* p : body.texturedPolygons)
            for (int i = 0; i < p->vertices().count(); ++i)
                pairs.add(pairAt(p->textureCoords, i));
        for (const KaTexturedTMesh* m : body.texturedTMeshes)
            if (m->vertices.count() >= 3)
                for (int i = 0; i < m->vertices.count(); ++i)
                    pairs.add(pairAt(*m, i));
    }
    for (const KaTextureCoords& c : pairs.pairs())
        geometry.textureCoords.append(c);

    // The vector keeps the order of first use and the set rejects repeats: ids 3, 1, 3 give groups
    // for 3 and then 1. Bones are noted first, so their materials lead.
    std::vector<int> ids;
    std::set<int> seen;
    auto note = [&](int id) {
        if (seen.insert(id).second)
            ids.push_back(id);
    };
    for (const KaBone* e : body.bones)
        note(e->materialId);
    if (withElements) {
        for (const KaPolygon* e : body.polygons)
            note(e->materialId);
        for (const KaTexturedPolygon* e : body.texturedPolygons)
            note(e->materialId);
        for (const KaTMesh* e : body.tmeshes)
            note(e->materialId);
        for (const KaTexturedTMesh* e : body.texturedTMeshes)
            note(e->materialId);
        for (const KaLine* e : body.lines)
            note(e->materialId);
    }

    // Uses the pool unchecked, so it may be called only inside the withElements branches.
    auto index = [&](const KaVertex& v) { return pool->indexOf(v) + 1; };
    for (int id : ids) {
        const KaMaterial* material = model.findMaterial(id);
        if (!material) {
            warnOnce(saveWarnings(), "Elements whose material is not in the model were left "
                                     "out.");
            // Skipping the id drops the bones as well as the elements of the missing material.
            continue;
        }
        KaMDMaterialGroup group;
        group.material = material->name;
        for (const KaBone* e : body.bones)
            if (e->materialId == id) {
                KaMDBone bone;
                bone.first = e->first;
                bone.second = e->second;
                group.bones.append(bone);
            }
        if (withElements) {
            // The pool kept each polygon corner's index when it registered it.
            const bool kept = pool->hasPolygonCorners(body.polygons.count());
            // Counts by position because the pool's kept corners are filed under the polygon's
            // place in the list.
            for (int k = 0; k < body.polygons.count(); ++k) {
                const KaPolygon* e = body.polygons[k];
                if (e->materialId != id)
                    continue;
                if (e->vertices().count() < 3) {
                    warnOnce(saveWarnings(), "Polygons of fewer than 3 vertices were left out.");
                    continue;
                }
                // The kept indices save a lookup per corner, but are used only if their number
                // matches the polygon's present vertex count; otherwise each vertex is looked up.
                if (kept && pool->polygonCornerCount(k) == e->vertices().count()) {
                    const int* corners = pool->polygonCornerIndices(k);
                    for (int i = 0; i < e->vertices().count(); ++i)
                        group.polygons.append(corners[i] + 1);
                } else {
                    for (int i = 0; i < e->vertices().count(); ++i)
                        group.polygons.append(index(e->vertices()[i]));
                }
                // Closes the run of indices as one polygon. Without it the next polygon's corners
                // would join this one.
                group.polygons.endElement();
            }
            for (const KaTexturedPolygon* e : body.texturedPolygons) {
                if (e->materialId != id)
                    continue;
                if (e->vertices().count() < 3) {
                    warnOnce(saveWarnings(), "Polygons of fewer than 3 vertices were left out.");
                    continue;
                }
                for (int i = 0; i < e->vertices().count(); ++i) {
                    KaMDTVertexIndex pair;
                    pair.vertexIndex = index(e->vertices()[i]);
                    // The first pass registered this pair through the same pairAt, so the lookup
                    // succeeds and the stored index is at least 1.
                    pair.textureIndex = pairs.indexOf(pairAt(e->textureCoords, i)) + 1;
                    group.texturedPolygons.append(pair);
                }
                group.texturedPolygons.endElement();
            }
            for (const KaTMesh* e : body.tmeshes) {
                if (e->materialId != id)
                    continue;
                if (e->vertices.count() < 3) {
                    warnOnce(saveWarnings(), "Triangle meshes of fewer than 3 vertices were left "
                                             "out.");
                    continue;
                }
                if (hasSwaps(*e)) {
                    // A strip cannot carry swap flags: each triangle becomes a strip of its own,
                    // so that the mesh keeps its shape and winding.
                    KaStripWalker walker(*e);
                    int a, b, c;
                    // The walker yields positions in the mesh's vertex list, not pool indices,
                    // hence the lookups. A strip of 5 vertices that yields three triangles is
                    // written as three strips, 9 indices instead of 5.
                    while (walker.next(a, b, c)) {
                        group.triangleStrips.append(index(e->vertices[a]));
                        group.triangleStrips.append(index(e->vertices[b]));
                        group.triangleStrips.append(index(e->vertices[c]));
                        group.triangleStrips.endElement();
                    }
                    // The mesh is already written triangle by triangle, so the whole strip must
                    // not follow.
                    continue;
                }
                for (int i = 0; i < e->vertices.count(); ++i)
                    group.triangleStrips.append(index(e->vertices[i]));
                group.triangleStrips.endElement();
            }
            for (const KaTexturedTMesh* e : body.texturedTMeshes) {
                if (e->materialId != id)
                    continue;
                if (e->vertices.count() < 3) {
                    warnOnce(saveWarnings(), "Triangle meshes of fewer than 3 vertices were left "
                                             "out.");
                    continue;
                }
                // Writes a corner's vertex and texture index together, for both the split and the
                // unsplit strip, so the two ways of writing cannot drift apart.
                auto put = [&](int i) {
                    KaMDTVertexIndex pair;
                    pair.vertexIndex = index(e->vertices[i]);
                    pair.textureIndex = pairs.indexOf(pairAt(*e, i)) + 1;
                    group.texturedTriangleStrips.append(pair);
                };
                if (hasSwaps(*e)) {
                    KaStripWalker walker(*e);
                    int a, b, c;
                    while (walker.next(a, b, c)) {
                        put(a);
                        put(b);
                        put(c);
                        group.texturedTriangleStrips.endElement();
                    }
                    continue;
                }
                for (int i = 0; i < e->vertices.count(); ++i)
                    put(i);
                group.texturedTriangleStrips.endElement();
            }
            for (const KaLine* e : body.lines) {
                if (e->materialId != id)
                    continue;
                if (e->vertices().count() < 2) {
                    warnOnce(saveWarnings(), "Lines of fewer than 2 vertices were left out.");
                    continue;
                }
                for (int i = 0; i < e->vertices().count(); ++i)
                    group.lines.append(index(e->vertices()[i]));
                group.lines.endElement();
            }
        }
        // A group can end up empty when all its elements were too short, for example a material
        // used only by a two-vertex polygon.
        if (group.bones.count() == 0 && !group.hasElements())
            continue;
        geometry.addMaterialGroup(group);
    }
    addGeometry(geometry);
}

// Fills in everything except vertices and geometries, then sorts the bodies, in index order, into
// those that need a vertex set and those that need a geometry. The first list is a subset of the
// second.
void KaModelData::_addGraphicModelRecords(const KaGraphicModel& model,
                                          std::vector<const KaBody*>& withElements,
                                          std::vector<const KaBody*>& withGeometry) {
    saveWarnings().clear();
    combineVertexNormals = model.combineVertexNormals;
    // Slider groups replace those already present, whereas bodies and materials are added to what
    // the definition holds. They must be in place before addBodyVertices resolves blend effects.
    sliderGroups.deleteAll();
    KaForEachPtr(model.sliderGroups, [&](KaMDSliderGroup* g) { addSliderGroup(*g); });
    lengthUnits = model.lengthUnitName;
    lengthScale = model.lengthUnitScale;
    angleUnits = model.angleUnitName;
    angleScale = model.angleUnitScale;
    // Has to run before the body loop below, which uses findBody to tell which bodies were
    // written.
    addBodyTrees(model);
    KaForEachPtr(model.materials, [&](KaMaterial* m) { addMaterial(*m); });

    if (!model.flexiblePolygons.empty())
        warnOnce(saveWarnings(), "Flexible polygons cannot be saved in version 2 and were left "
                                 "out.");
    if (!model.muscles.empty())
        warnOnce(saveWarnings(), "Muscles cannot be saved in version 2 and were left out.");
    if (model.lights.count() || model.lightingModels.count())
        warnOnce(saveWarnings(), "Lights and lighting models cannot be saved in version 2 and "
                                 "were left out.");

    // Only bodies that were written get elements: a GEOMETRY of an unwritten body would make
    // the file unreadable.
    for (int i = 0; i < model.bodies.count(); ++i) {
        const KaBody* b = model.bodies[i];
        if (!b || b->id() == 0 || !findBody(adjustedName(b->name()))) {
            if (b && (b->hasElements() || b->bones.count()))
                warnOnce(saveWarnings(), "Elements of bodies that are not saved were left out.");
            continue;
        }
        if (b->hasElements())
            withElements.push_back(b);
        // A body with bones alone gets a geometry but no vertex set, so its pool is later null.
        if (b->hasElements() || b->bones.count())
            withGeometry.push_back(b);
    }
}

void KaModelData::fromGraphicModel(const KaGraphicModel& model, bool shareEqualVertices) {
    // Stays in force until the function returns, so it must stand before the first pool is built.
    KaVertexPoolShareScope share(shareEqualVertices);
    std::vector<const KaBody*> withElements;
    std::vector<const KaBody*> withGeometry;
    _addGraphicModelRecords(model, withElements, withGeometry);
    std::map<const KaBody*, std::unique_ptr<KaVertexPool>> pools;
    // All pools exist at once here, until the last loop frees them one by one;
    // fromGraphicModelReleasing holds a single pool at a time.
    for (const KaBody* b : withElements)
        pools[b].reset(new KaVertexPool(*b));
    for (const KaBody* b : withElements)
        addBodyVertices(model, *b, pools[b].get());
    for (const KaBody* b : withGeometry) {
        auto it = pools.find(b);
        addBodyGeometry(model, *b, it == pools.end() ? nullptr : it->second.get());
        // A body's pool serves its geometry alone: freeing it here keeps the pools of the
        // bodies done from adding up to the model data being built.
        if (it != pools.end())
            pools.erase(it);
    }
}

// Builds the same definition as fromGraphicModel with less memory, at the price of the model's
// elements, which are given up body by body.
void KaModelData::fromGraphicModelReleasing(KaGraphicModel& model, bool shareEqualVertices) {
    KaVertexPoolShareScope share(shareEqualVertices);
    std::vector<const KaBody*> withElements;
    std::vector<const KaBody*> withGeometry;
    _addGraphicModelRecords(model, withElements, withGeometry);
    // Comes after the records, because sorting the bodies still asks each of them for its elements
    // and bones.
    KaReleasedElements released(model);
    // Body by body: the vertex set and the geometry each go to their own list in body order,
    // as fromGraphicModel makes them, and the records of the next body reuse what the body
    // done gave back.
    for (const KaBody* b : withGeometry) {
        std::unique_ptr<KaVertexPool> pool;
        if (b->hasElements()) {
            pool.reset(new KaVertexPool(*b));
            addBodyVertices(model, *b, pool.get());
        }
        addBodyGeometry(model, *b, pool.get());
        // The pool was built from this body's elements, so it goes before they do. Both add calls
        // must be finished by now, since they read the body too.
        pool.reset();
        released.releaseBody(b->id());
    }
    released.finish();
}

// Adds one body with the materials it uses, leaving the definition untouched if the index has no
// body.
void KaModelData::fromGraphicModelBody(const KaGraphicModel& model, int bodyIndex,
                                       bool shareEqualVertices) {
    const KaBody* b = model.body(bodyIndex);
    if (!b)
        return;
    saveWarnings().clear();
    addBodyRecord(*b);
    KtList<KaMaterial*> used;
    model.bodyMaterials(used, bodyIndex);
    KaForEachPtr(used, [&](KaMaterial* m) {
        // Materials are matched by name, so adding several bodies in turn does not repeat one they
        // share.
        if (!findMaterial(m->name))
            addMaterial(*m);
    });
    if (!b->hasElements())
        return;
    KaVertexPoolShareScope share(shareEqualVertices);
    KaVertexPool pool(*b);
    addBodyVertices(model, *b, &pool);
    addBodyGeometry(model, *b, &pool);
}

void KaGraphicModel::writeV2File(const char* path) const {
    // Marked before the conversion, so that errors already on the list do not stop the save. An
    // error during the conversion returns before the path is touched.
    KtMessageMark mark = KtDefaultMessageList.mark();
    KaModelData definition;
    definition.fromGraphicModel(*this, true);
    if (KtDefaultMessageList.errorSince(mark)) {
        KtReportError("Unable to convert to kyn format v2.0.");
        return;
    }
    definition.writeFile(path);
}
