// Reading graphic model files of both versions into the scene model, saving it as a version-2
// file, and exporting it back into a graphic model or a model definition.
#include <algorithm>
#include <istream>
#include <map>
#include <ostream>
#include <utility>
#include <vector>

#include "math/KtRotation.h"
#include "model/KaGraphicModel.h"
#include "model/KaModelData.h"
#include "model/KaPtrList.h"
#include "scene/KagBody.h"
#include "scene/KagLight.h"
#include "scene/KagLine.h"
#include "scene/KagMaterial.h"
#include "scene/KagModel.h"
#include "scene/KagPolygon.h"
#include "scene/KagSliderGroup.h"
#include "scene/KagTMesh.h"
#include "scene/KagVertex.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtSaveFile.h"

namespace {

// The name as model data holds it: every blank a "_".
KtStr writtenName(const KtStr& name) {
    // A null name goes back unchanged, before its characters are handed to std::string, which must
    // not be given a null pointer.
    if (name.isNull())
        return name;
    std::string s(name.chars());
    // Only the blank character is replaced: "left upper arm" becomes "left_upper_arm", while a tab
    // would stay. Names and the references to them both have to pass through here, or a parent,
    // material or flex reference would no longer match the record it points to.
    for (char& c : s)
        if (c == ' ')
            c = '_';
    return KtStr(s.c_str());
}

// Model vertices of the element's corners with their effects written back one to one.
void exportCorners(const Kag_VertexListElement& e, KtDArray<KaVertex>& out) {
    // The slider group list goes in empty and is dropped after the call; only the vertices in out
    // are kept.
    KtDArray<KagSliderGroup*> groups;
    KagExportVertices(e.vertices, out, -2, -2, -1, -1, nullptr, groups);
}

// Stops at the first morph or bulge effect found. The vertex records carry blend and flex effects
// only, so write() uses this to warn that something will be left out.
bool hasMorphOrBulge(const KagModel& m) {
    for (int i = 0; i < m.bodies.count(); ++i)
        for (int v = 0; m.bodies[i] && v < m.bodies[i]->vertices.count(); ++v) {
            // The inner loop's condition has already turned away a null body, so gaps in the body
            // table are not dereferenced here.
            const KagVertex& vertex = *m.bodies[i]->vertices[v];
            for (int k = 0; k < vertex.effects.count(); ++k)
                if (vertex.effects[k]->kind() == Ka_VertexEffect::Morph ||
                    vertex.effects[k]->kind() == Ka_VertexEffect::Bulge)
                    return true;
        }
    return false;
}

// The vertex and geometry records of one body.
class BodyRecords {
public:
    // Keeps references to the model and the body, so both must outlive the object. The vertex
    // numbers and texture coordinates gathered belong to one body; use a fresh object for each, so
    // that numbering starts at 1 again.
    BodyRecords(const KagModel& model, const KagBody& body) : _model(model), _body(body) {}

    // The order matters: the body's own vertices are numbered first, so vertex n of the file is
    // vertices[n - 1] as long as none repeats. The vertex record is then filled from that
    // numbering, and the geometry record looks its corners up in it.
    void addTo(KaModelData& out) {
        const KtStr name = writtenName(_body.name());
        for (int i = 0; i < _body.vertices.count(); ++i)
            _number(_body.vertices[i]);
        KaMDVertices set;
        set.name = KaMDVertices::defaultName(name);
        _vertexRecord(set);
        KaMDGeometry geometry;
        geometry.body = name;
        _geometryRecord(geometry);
        // A body without vertices gets no vertex record, and its geometry then names none; such a
        // body can still have a geometry record for its bones.
        const bool hasVertices = _order.size() > 0;
        if (hasVertices) {
            out.addVertices(set);
            geometry.vertices = set.name;
        }
        // Geometry is written only if at least one material group came out of it, whereas the
        // vertex record above does not depend on that.
        if (geometry.materialGroupCount() > 0)
            out.addGeometry(geometry);
    }

private:
    // The 1-based number of a vertex; the first occurrence fixes it.
    int _number(KagVertex* v) {
        // Vertices are told apart by pointer, not by position, so two vertices at the same place
        // keep separate numbers and effects. Asking for A, B, A gives 1, 2, 1.
        auto found = _numbers.find(v);
        if (found != _numbers.end())
            return found->second;
        _order.push_back(v);
        // The vertex is already appended, so the size of the list is its 1-based number: the third
        // new vertex finds a size of 3.
        return _numbers[v] = int(_order.size());
    }

    void _vertexRecord(KaMDVertices& set) {
        // Coordinates are stored by 0-based place, while the effects below refer to vertices by
        // 1-based number: _order[4] fills coordinates[4] and is called vertex 5.
        set.coordinates.resize(int(_order.size()));
        for (size_t i = 0; i < _order.size(); ++i)
            set.coordinates[int(i)] = _order[i]->position();
        // BLEND: per slider of every group, the offsets its vertices' effects give.
        for (int g = 0; g < _model.sliderGroups.count(); ++g) {
            const KagSliderGroup* group = _model.sliderGroups[g];
            // A null group ends the loop at once. Each slider takes its own pass over all the
            // vertices, because the file groups offsets by slider whereas the scene model keeps
            // them by vertex.
            for (int s = 0; group && s < group->sliderNames.count(); ++s) {
                KaMDBlendVEffects entry;
                entry.sliderGroup = group->name;
                entry.sliderIndex = s;
                for (size_t i = 0; i < _order.size(); ++i) {
                    const KagVertex& v = *_order[i];
                    for (int k = 0; k < v.effects.count(); ++k) {
                        if (v.effects[k]->kind() != Ka_VertexEffect::Blend)
                            continue;
                        const auto* b = static_cast<const KagVertexBlendEffect*>(v.effects[k]);
                        // The group is matched by pointer, so an effect that points to a group
                        // outside the model's list is not written.
                        if (b->sliderGroup != group || b->sliderIndex != s)
                            continue;
                        KaMDBlendVEffects::Vector vector;
                        vector.x = b->offset.x;
                        vector.y = b->offset.y;
                        vector.z = b->offset.z;
                        vector.vertexIndex = int(i) + 1;
                        entry.vectors.append(vector);
                    }
                }
                // Sliders that move none of this body's vertices leave no entry.
                if (entry.vectors.count() > 0)
                    set.effects.addBlendCopy(entry);
            }
        }
        // FLEX: one entry per body that the vertices' weights refer to, in the order first met.
        std::vector<int> targets;
        // The map finds an entry by body id but would iterate in id order, so targets keeps the
        // order of first meeting: weights met for bodies 7, 3, 7 give the entry of 7 with two
        // weights, then that of 3.
        std::map<int, KaMDFlexVEffects> entries;
        const KagBody* parent = _body.parent();
        for (size_t i = 0; i < _order.size(); ++i) {
            const KagVertex& v = *_order[i];
            for (int k = 0; k < v.effects.count(); ++k) {
                const Kag_VertexEffect* e = v.effects[k];
                const KagBody* target = nullptr;
                float weight = 0.0f;
                if (e->kind() == Ka_VertexEffect::Flex) {
                    // A Flex effect stores no body of its own; it means the parent. If that is the
                    // root, the weight is dropped, since the root is not exported as a body and an
                    // entry could not name it.
                    target = parent && parent->id() != 0 ? parent : nullptr;
                    weight = static_cast<const KagVertexFlexEffect*>(e)->weight;
                } else if (e->kind() == Ka_VertexEffect::Flex2) {
                    // Flex2 names its body by id, which may no longer be in the model; the lookup
                    // then gives null and the effect is skipped below, as are effects of other
                    // kinds.
                    target = _model.body(static_cast<const KagVertexFlex2Effect*>(e)->bodyId);
                    weight = static_cast<const KagVertexFlex2Effect*>(e)->weight;
                }
                if (!target)
                    continue;
                if (!entries.count(target->id())) {
                    targets.push_back(target->id());
                    entries[target->id()].body = writtenName(target->name());
                }
                KaMDFlexVEffects::Weight w;
                w.weight = weight;
                w.vertexIndex = int(i) + 1;
                entries[target->id()].weights.append(w);
            }
        }
        for (int id : targets)
            set.effects.addFlexCopy(entries[id]);
    }

    // Returns the 1-based place of the pair in the body's shared list, adding it if new. The
    // comparison is exact, so only identical values are merged: (0, 0), (0.5, 1), (0, 0) give 1,
    // 2, 1.
    int _textureIndex(const KaTextureCoords& c) {
        for (int i = 0; i < _coords.count(); ++i)
            if (_coords[i].s == c.s && _coords[i].t == c.t)
                return i + 1;
        _coords.append(c);
        return _coords.count();
    }

    void _geometryRecord(KaMDGeometry& geometry) {
        // The materials in the order of first use, bones before elements.
        std::vector<const KagMaterial*> used;
        // Collects each material once. Bones and elements without a material are not noted, match
        // no group in the loop below and so are not written.
        auto note = [&](const KagMaterial* m) {
            if (m && std::find(used.begin(), used.end(), m) == used.end())
                used.push_back(m);
        };
        for (int i = 0; i < _body.bones.count(); ++i)
            note(_body.bones[i].material);
        for (int i = 0; i < _body.elementCount; ++i)
            note(_body.elements[i]->material);
        for (const KagMaterial* m : used) {
            KaMDMaterialGroup group;
            group.material = writtenName(m->name);
            bool any = false;
            for (int i = 0; i < _body.bones.count(); ++i)
                if (_body.bones[i].material == m) {
                    group.bones.append(KaMDBone{_body.bones[i].start, _body.bones[i].end});
                    any = true;
                }
            // The width belongs to the whole group, so this flag starts afresh for each material
            // and outlasts the single elements.
            bool widthSet = false;
            for (int i = 0; i < _body.elementCount; ++i) {
                const Kag_BodyElement* e = _body.elements[i];
                if (e->material == m)
                    any = _addElement(group, *e, widthSet) || any;
            }
            if (any)
                geometry.addMaterialGroup(group);
        }
        // Has to come after the groups, since adding textured elements is what fills the list.
        geometry.textureCoords = _coords;
    }

    // Adds one element to the list of its type within the group and returns whether it was added,
    // so that a group holding only unsupported elements is not written. A non-null coords marks
    // the element as textured and decides which of the two corner arrays is filled.
    bool _addElement(KaMDMaterialGroup& group, const Kag_BodyElement& e, bool& widthSet) {
        const auto& list = static_cast<const Kag_VertexListElement&>(e);
        KtDArray<int32_t> plain;
        KtDArray<KaMDTVertexIndex> textured;
        const KtArray<KaTextureCoords>* coords = nullptr;
        if (e.elementType() == Kag_BodyElement::TexturedPolygonType)
            coords = &static_cast<const KagTexturedPolygon&>(e).textureCoords;
        if (e.elementType() == Kag_BodyElement::TexturedTMeshType)
            coords = &static_cast<const KagTexturedTMesh&>(e).textureCoords;
        for (int c = 0; c < list.vertices.count(); ++c) {
            const int vertex = _number(list.vertices[c]);
            if (coords) {
                KaMDTVertexIndex pair;
                pair.vertexIndex = vertex;
                // If the element has fewer texture coordinates than corners, the remaining corners
                // get a default-constructed pair, so every corner has a texture index.
                pair.textureIndex =
                    _textureIndex(c < coords->count() ? (*coords)[c] : KaTextureCoords());
                textured.append(pair);
            } else {
                plain.append(vertex);
            }
        }
        switch (e.elementType()) {
        case Kag_BodyElement::PolygonType:
            group.polygons.addElement(plain.items(), plain.count());
            return true;
        case Kag_BodyElement::TexturedPolygonType:
            group.texturedPolygons.addElement(textured.items(), textured.count());
            return true;
        case Kag_BodyElement::TMeshType:
            group.triangleStrips.addElement(plain.items(), plain.count());
            return true;
        case Kag_BodyElement::TexturedTMeshType:
            group.texturedTriangleStrips.addElement(textured.items(), textured.count());
            return true;
        case Kag_BodyElement::LineType:
            group.lines.addElement(plain.items(), plain.count());
            // A group has one line width, and its first line decides it: lines of widths 2 and 5
            // with the same material are both written under width 2.
            if (!widthSet)
                group.lineWidth = static_cast<const KagLine&>(e).lineWidth;
            widthSet = true;
            return true;
        default:
            return false;
        }
    }

    const KagModel& _model;
    const KagBody& _body;
    std::map<const KagVertex*, int> _numbers;
    // Vertices in numbering order: _order[n - 1] is the vertex whose number in _numbers is n. The
    // two must grow together.
    std::vector<KagVertex*> _order;
    KtDArray<KaTextureCoords> _coords;
};

// Calls visit(child, parent) for every body below root, each before its children and the
// children before the next sibling. The path from the root is kept on the heap, so that a
// hierarchy of any depth is walked without deep recursion.
template <class Visit> void forEachBodyBelow(const KagBody& root, Visit visit) {
    // Each entry holds a body and the index of its next child to visit. For a root with children A
    // and B, where A has a child A1, the visits are A, A1, B; the root itself is not visited.
    std::vector<std::pair<const KagBody*, int>> path{{&root, 0}};
    while (!path.empty()) {
        // This refers to the body, not to the path entry, so it stays valid when emplace_back
        // below moves the vector's storage.
        const KagBody& parent = *path.back().first;
        // Advanced before the child is pushed, so that the walk goes on with the next sibling once
        // the child's subtree is done and popped.
        const int next = path.back().second++;
        if (next >= parent.children.count()) {
            path.pop_back();
            continue;
        }
        const KagBody& child = *parent.children[next];
        visit(child, parent);
        path.emplace_back(&child, 0);
    }
}

// The bodies below root, each before its children.
void exportSubtree(const KagModel& model, const KagBody& root, KaModelData& out, bool bodiesOnly) {
    // As the walk gives parents first, a parent's record is already in out when a child names it.
    forEachBodyBelow(root, [&](const KagBody& child, const KagBody& b) {
        KaMDBody record;
        record.name = writtenName(child.name());
        record.id = child.id();
        record.noId = false;
        record.translation = child.localTransform.translation();
        KtMatrix3 r;
        child.localTransform.getRotation(r);
        const int order[3] = {3, 2, 1};
        float angles[3];
        KtMatrix3ToEuler(angles, order, r);
        record.setRotation(angles);
        // Children of the root are attached to "GLOBAL", because the root gets no record that they
        // could name.
        record.parentName = b.id() == 0 ? KtStr("GLOBAL") : writtenName(b.name());
        out.addBody(record);
        if (!bodiesOnly)
            BodyRecords(model, child).addTo(out);
    });
}

// The elements and bones of the bodies below root into the graphic model, each body before
// its children.
void exportSubtree(const KagBody& root, KaGraphicModel& out) {
    // Unlike the model data export, this one links by number: elements and bones carry the body's
    // id and the material's index, with index 0 where they have no material.
    forEachBodyBelow(root, [&](const KagBody& child, const KagBody&) {
        KaBodyObj record;
        child.exportTo(record);
        out.addBody(record);
        const int id = child.id();
        for (int i = 0; i < child.elementCount; ++i) {
            const Kag_BodyElement& e = *child.elements[i];
            const int material = e.material ? e.material->index : 0;
            // A new array for each element, so no corners carry over from the one before. The
            // strips are exported straight into their record and leave it empty.
            KtDArray<KaVertex> vertices;
            switch (e.elementType()) {
            case Kag_BodyElement::PolygonType: {
                const auto& p = static_cast<const KagPolygon&>(e);
                KaPolygon r;
                exportCorners(p, vertices);
                r.setVertices(vertices);
                r.bodyId = id;
                r.materialId = material;
                r.swapped = p.swapped;
                out.addPolygon(id, r);
                break;
            }
            case Kag_BodyElement::TexturedPolygonType: {
                const auto& p = static_cast<const KagTexturedPolygon&>(e);
                KaTexturedPolygon r;
                exportCorners(p, vertices);
                r.setVertices(vertices);
                r.setTextureCoords(p.textureCoords);
                r.bodyId = id;
                r.materialId = material;
                r.swapped = p.swapped;
                out.addTexturedPolygon(id, r);
                break;
            }
            case Kag_BodyElement::TMeshType: {
                const auto& m = static_cast<const KagTMesh&>(e);
                KaTMesh r;
                exportCorners(m, r.vertices);
                r.swapFlags = m.swapFlags;
                r.bodyId = id;
                r.materialId = material;
                out.addTMesh(id, r);
                break;
            }
            case Kag_BodyElement::TexturedTMeshType: {
                const auto& m = static_cast<const KagTexturedTMesh&>(e);
                KaTexturedTMesh r;
                exportCorners(m, r.vertices);
                r.swapFlags = m.swapFlags;
                r.setTextureCoords(m.textureCoords);
                r.bodyId = id;
                r.materialId = material;
                out.addTexturedTMesh(id, r);
                break;
            }
            case Kag_BodyElement::LineType: {
                KaLine r;
                exportCorners(static_cast<const KagLine&>(e), vertices);
                r.setVertices(vertices);
                r.bodyId = id;
                r.materialId = material;
                out.addLine(id, r);
                break;
            }
            // Element types without a counterpart above are passed over without a message.
            default:
                break;
            }
        }
        // A scene bone holds its material by pointer, the exported one by index, so the pointer is
        // resolved here.
        for (int k = 0; k < child.bones.count(); ++k) {
            KaBone bone;
            bone.bodyId = id;
            bone.materialId = child.bones[k].material ? child.bones[k].material->index : 0;
            bone.first = child.bones[k].start;
            bone.second = child.bones[k].end;
            out.addBone(bone);
        }
    });
}

} // namespace

void KagModel::read(std::istream& in, const KtStr& directory, const KtStr& path) {
    // Taken before anything is read, so that the error checks below see only errors from this call
    // and not older ones still in the list.
    const KtMessageMark mark = KtDefaultMessageList.mark();
    float version = 0.0f;
    if (!KaReadGraphicModelHeader(in, &version)) {
        KtReportError("File is not a valid %s.", "Kyn Graphic Model File");
        return;
    }
    // The header version picks the reader: a file of version 1.5 goes through the graphic model,
    // one of 2.0 or above through the model data. Either way the records are read in full first,
    // and build() runs only if that reported no error, so a faulty file does not get as far as the
    // scene model.
    if (double(version) < 2.0) {
        KaGraphicModel graphic;
        graphic.version = version;
        graphic.readV1Records(in);
        if (!KtDefaultMessageList.errorSince(mark))
            build(graphic);
        return;
    }
    KaModelData data;
    data.readAfterHeader(in, directory, true, path);
    if (!KtDefaultMessageList.errorSince(mark))
        build(data);
}

void KagModel::load(const char* path) {
    // The opening and the directory lookup are left to the helper, which calls back into read().
    // When it returns false the model is emptied, so a caller must not count on the earlier
    // contents surviving a failed load.
    if (!KaReadGraphicModelPath(path, "Unable to open \"%s\".", "Unable to read \"%s\".",
                                [&](std::istream& in, const KtStr& directory, const KtStr& p) {
                                    read(in, directory, p);
                                }))
        clear();
}

void KagModel::exportTo(KaGraphicModel& out) const {
    out.combineVertexNormals = combineVertexNormals;
    out.addReferenceSystemZero();
    // The material table may have gaps. Elements refer to a material by its own index, not by its
    // place among the records added here.
    for (int i = 0; i < materials.count(); ++i)
        if (materials[i]) {
            KaMaterial m;
            materials[i]->toModelMaterial(m);
            out.addMaterial(m);
        }
    KaForEachPtr(lights, [&](const KagLight* l) { out.addLight(*l); });
    KaForEachPtr(lightingModels, [&](const KagLightingModel* l) { out.addLightingModel(*l); });
    // Needs body 0 as the root; without it no bodies are exported. The root only serves as the
    // starting point and gets no record.
    if (bodies.count() > 0 && bodies[0])
        exportSubtree(*bodies[0], out);
}

void KagModel::exportModelData(KaModelData& out, bool bodiesOnly) const {
    out.combineVertexNormals = combineVertexNormals;
    // The scales are 1, so lengths and angles go out as the scene model holds them; the rotation
    // angles from exportSubtree must therefore be in radians.
    out.lengthUnits = "INCHES";
    out.lengthScale = 1.0f;
    out.angleUnits = "RADIANS";
    out.angleScale = 1.0f;
    // With bodiesOnly set, materials, slider groups, vertices and geometry are all left out, and
    // only the body hierarchy remains.
    if (!bodiesOnly) {
        for (int i = 0; i < materials.count(); ++i)
            if (materials[i]) {
                KaMDMaterial record;
                materials[i]->toModelData(record);
                // The material groups refer to materials through writtenName(), so the record's
                // own name has to be converted in the same way.
                record.name = writtenName(record.name);
                out.addMaterial(record);
            }
        for (int i = 0; i < sliderGroups.count(); ++i) {
            KaMDSliderGroup record;
            sliderGroups[i]->exportTo(record);
            out.addSliderGroup(record);
        }
    }
    if (bodies.count() > 0 && bodies[0])
        exportSubtree(*this, *bodies[0], out, bodiesOnly);
}

void KagModel::exportBodies(KaBodyHierarchy& out) const {
    KtDArray<KaBodyObj*> records;
    // One slot per entry of the body table, with null for the gaps, so each record keeps the index
    // of its body.
    records.resize(bodies.count());
    for (int i = 0; i < bodies.count(); ++i) {
        records[i] = nullptr;
        if (bodies[i]) {
            records[i] = new KaBodyObj();
            bodies[i]->exportTo(*records[i]);
        }
    }
    out.assign(records);
    // The records are only temporary and are freed here, so assign() must not keep the pointers it
    // was given.
    records.deleteAll();
}

// Adds vertices and geometry only, without body records. Null entries in the list are skipped, and
// each body starts its vertex numbers at 1 again.
void KagModel::exportBodyGeometry(KaModelData& out, const KtArray<KagBody*>& list) const {
    for (int i = 0; i < list.count(); ++i)
        if (list[i])
            BodyRecords(*this, *list[i]).addTo(out);
}

void KagModel::write(std::ostream& out) const {
    // Only a warning: the file is still written, without the morph and bulge effects.
    if (hasMorphOrBulge(*this))
        KtReportWarning("%s", KaMorphBulgeNotSavedText);
    KaModelData data;
    exportModelData(data, false);
    data.write(out);
}

bool KagModel::save(const char* path) const {
    return KtSaveFile(path, &KtDefaultMessageList,
                      {"Unable to save file \"%s\".", "Unable to save file \"%s\"."},
                      [&](std::ostream& out) {
                          write(out);
                          // Reports the stream's state, so that a write that failed partway is not
                          // passed on as a success.
                          return bool(out);
                      });
}
