// Loading a version-2 graphic model file into a model definition (with its includes merged)
// and building the graphic model from the definition.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "model/KaGraphicModel.h"
#include "model/KaModelData.h"
#include "model/KaModelDataLexer.h"
#include "model/KaModelLimits.h"
#include "model/KaPtrList.h"
#include "toolkit/KtCompStream.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtIncludeChain.h"
#include "toolkit/KtMessageList.h"

namespace {

// The model definitions being read with their includes resolved.
KtIncludeChain& includeChain() {
    // One chain for the whole process, built at the first call. Reads of included files run inside
    // the read of the including file, so they find its entry here.
    static KtIncludeChain chain;
    return chain;
}

// One include, read in full before anything is merged. It carries its own copy of the offset,
// suffix and file name because processIncludes clears the include list before it merges.
struct KaMDIncludedModel {
    KaModelData definition;
    int32_t bodyIdOffset = 0;
    KtStr bodyNameSuffix;
    KtStr fileName;
};

// Joins the parts as plain text, so a '%' in a name from the file is not taken for a format. A
// null part adds nothing.
KtStr concat(std::initializer_list<const char*> parts) {
    std::string s;
    for (const char* p : parts)
        s += p ? p : "";
    return KtStr(s.c_str(), int(s.size()));
}

const char* text(const KtStr& s) {
    return s.isNull() ? "" : s.chars();
}

// Two null names match, so a geometry that names no vertex set finds a set without a name. A null
// name does not match an empty one.
bool sameName(const KtStr& a, const KtStr& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return a == b;
}

} // namespace

// Errors go to the default message list and nothing is returned, so a caller takes a mark before
// the call and compares afterwards, as processIncludes does. Nested includes come back here
// through processIncludes, one level per file.
void KaModelData::readFile(const char* path, bool processIncludes) {
    KtMessageMark mark = KtDefaultMessageList.mark();
    // The records are read into a copy, which takes this definition's place only when the whole
    // file (with its includes) was read: a failed read keeps the definition as it was.
    try {
        KtCompIFStream in;
        in.refuseZeroBytes(); // a text file: a zero byte would cut a name short
        in.open(path, &KtDefaultMessageList);
        // An error pushed while opening is enough by itself; the test below covers a stream that
        // failed without one.
        if (KtDefaultMessageList.errorSince(mark))
            return;
        if (!in) {
            KtReportError("Unable to open '%s'.", path);
            return;
        }
        // A path without a directory gives null, and "." then stands for the current directory.
        KtStr directory = KtDirName(path);
        if (directory.isNull())
            directory = ".";
        KaModelData loaded(*this);
        loaded.read(in, directory, processIncludes, KtStr(path));
        if (!KtDefaultMessageList.errorSince(mark) && in.isCompressed())
            in.finish();
        // Tested again after finish, so an error pushed there also keeps the old contents.
        if (!KtDefaultMessageList.errorSince(mark))
            _swapContents(loaded);
    } catch (const std::bad_alloc&) {
        KtReportError("Insufficient memory.");
    }
    // Tells which file failed, after the detailed errors. For nested includes each level adds its
    // own line, from the innermost file outwards. A file that could not be opened returned earlier
    // and does not get this line.
    if (KtDefaultMessageList.errorSince(mark))
        KtReportError("Unable to read '%s'.", path);
}

// Has to cover every member a read can set: one missing here would keep its old value, and the
// value just read would vanish with the local copy in readFile.
void KaModelData::_swapContents(KaModelData& other) {
    std::swap(bodiesExternal, other.bodiesExternal);
    std::swap(materialsExternal, other.materialsExternal);
    std::swap(lengthUnits, other.lengthUnits);
    std::swap(lengthScale, other.lengthScale);
    std::swap(angleUnits, other.angleUnits);
    std::swap(angleScale, other.angleScale);
    std::swap(combineVertexNormals, other.combineVertexNormals);
    bodies.swapWith(other.bodies);
    sliderGroups.swapWith(other.sliderGroups);
    materials.swapWith(other.materials);
    vertexSets.swapWith(other.vertexSets);
    geometries.swapWith(other.geometries);
    includes.swapWith(other.includes);
}

// A null path stands for a stream without a file: it is neither checked against the include chain
// nor looked up or stored in the cache.
void KaModelData::read(std::istream& in, const KtStr& directory, bool processIncludes,
                       const KtStr& path) {
    if (!KaReadModelDataHeader(in, nullptr, &KtDefaultMessageList)) {
        KtReportError("File is not a valid %s.", "Kyn Graphic Model File");
        return;
    }
    readAfterHeader(in, directory, processIncludes, path);
}

// Expects the stream right after the version number. The order matters: first the include chain,
// so that a cycle is refused before any reading, then the cache or the stream, and last the
// includes.
void KaModelData::readAfterHeader(std::istream& in, const KtStr& directory, bool processIncludes,
                                  const KtStr& path) {
    KtMessageMark mark = KtDefaultMessageList.mark();
    // Held by pointer because only a named file gets an entry. It lives until this function
    // returns, which covers the processIncludes call below, so a file that includes itself through
    // others is caught as well.
    std::unique_ptr<KtIncludeChain::Entry> chainEntry;
    if (!path.isNull()) {
        const KtStr refusal = includeChain().refusal(
            path.chars(),
            {"The file '%s' includes itself.", "Includes nest more than %d deep at '%s'."});
        if (!refusal.isNull()) {
            KtReportErrorStr(refusal);
            return;
        }
        chainEntry.reset(new KtIncludeChain::Entry(includeChain(), path.chars()));
    }
    bool fromCache = false;
    // A hit replaces the whole definition and leaves the rest of the stream unread. The cached
    // copy still lists its includes, so they are merged below just as after a fresh read.
    if (!path.isNull() && KaModelDataCache::current())
        if (KaModelData* cached = KaModelDataCache::current()->find(path.chars())) {
            *this = *cached;
            fromCache = true;
        }
    if (!fromCache) {
        readContents(in, directory);
        if (KtDefaultMessageList.errorSince(mark))
            return;
        // Stored before the includes are merged. A later hit therefore merges them anew and picks
        // up an included file that has changed since, without this file being read again.
        if (!path.isNull())
            KaModelDataCache::storeInCurrent(path, *this);
    }
    // The parameter hides the method of the same name, hence the explicit this.
    if (processIncludes)
        this->processIncludes(&KtDefaultMessageList);
}

// Works in two passes: all included files are read first, then merged in list order. A file that
// cannot be read thus stops the work before this definition is touched.
void KaModelData::processIncludes(KtMessageList* list) {
    list = list ? list : &KtDefaultMessageList;
    if (includes.count() == 0)
        return;
    KtMessageMark mark = list->mark();
    std::vector<std::unique_ptr<KaMDIncludedModel>> included;
    for (int i = 0; i < includes.count(); ++i) {
        const KaMDInclude& entry = *includes[i];
        std::unique_ptr<KaMDIncludedModel> model(new KaMDIncludedModel());
        model->bodyIdOffset = entry.bodyIdOffset;
        model->bodyNameSuffix = entry.bodyNameSuffix;
        // Read with its own includes resolved, so the merge below gets a flat definition at any
        // nesting depth.
        model->definition.readFile(text(entry.fileName), true);
        model->fileName = entry.fileName;
        if (list->errorSince(mark)) {
            list->error("Unable to include sub-model.");
            return;
        }
        included.push_back(std::move(model));
    }
    // Cleared only after all reads succeeded. As include does not add to this list, a merged
    // definition has nothing left to merge and a second call returns at once.
    clearIncludes();
    for (const auto& model : included) {
        include(model->definition, model->bodyIdOffset, model->bodyNameSuffix.chars());
        // Models merged before the failing one stay merged. In a readFile call this happens in the
        // working copy, which is then thrown away.
        if (list->errorSince(mark)) {
            list->addError(concat({"Unable to include file ", text(model->fileName), "."}));
            return;
        }
    }
}

// Works on a copy because materials, bodies and ids are changed before the merge and the caller's
// definition must stay as it is. Materials, bodies, geometries, vertex sets and slider groups are
// taken over; units, scales and the other settings of the included definition are not.
void KaModelData::include(const KaModelData& included, int bodyIdOffset,
                          const char* bodyNameSuffix) {
    KtMessageMark mark = KtDefaultMessageList.mark();
    KaModelData copy(included);
    bool haveSuffix = bodyNameSuffix && *bodyNameSuffix;

    for (int i = 0; i < copy.materials.count(); ++i) {
        KaMDMaterial& t = *copy.materials[i];
        // Skipped only when the equivalent material also has the same name, because then the
        // included geometry already refers to it. An equivalent under another name does not count,
        // and the material is added.
        KtStr equal = findEquivalentMaterial(t, true);
        if (!equal.isNull() && equal == t.name)
            continue;
        KtStr name = t.name;
        // The suffix is used only on a clash. With suffix "_arm" a second "steel" becomes
        // "steel_arm"; if that is taken too, the loop below tries "steel_arm_2", "steel_arm_3" and
        // so on.
        if (haveSuffix && findMaterial(name))
            name = concat({text(name), bodyNameSuffix});
        // The second test looks at materials of the copy itself: a suffixed name that another
        // included material already bears would make references to the two indistinguishable.
        if (findMaterial(name) || (name != t.name && copy.findMaterial(name))) {
            for (int n = 2;; ++n) {
                char number[16];
                std::snprintf(number, sizeof number, "_%d", n);
                KtStr candidate = concat({text(name), number});
                if (!findMaterial(candidate)) {
                    name = candidate;
                    break;
                }
            }
        }
        KaMDMaterial* added = addMaterial(t);
        added->name = name;
        // Lets the rest of the copy follow the new name before its geometry is added. The old name
        // goes in as a separate string, since t itself belongs to the copy.
        if (name != t.name)
            copy.renameMaterial(KtStr(t.name), name);
    }

    // Unlike a material, each body gets the suffix whether or not its name clashes: with "_L" the
    // body "arm" becomes "arm_L". A null or empty suffix maps the names to themselves. The map is
    // completed first, then applied in one call.
    std::map<KtStr, KtStr> names;
    for (int i = 0; i < copy.bodies.count(); ++i)
        names[copy.bodies[i]->name] = concat({text(copy.bodies[i]->name), bodyNameSuffix});
    copy.renameBodies(names);

    // The offset may take an id beyond the body-id bound or the int range; such an id is
    // refused before anything is added.
    for (int i = 0; i < copy.bodies.count(); ++i) {
        KaMDBody& b = *copy.bodies[i];
        if (b.noId)
            continue;
        // Added in long long, since the sum of two ints may not fit an int. For example, id 999990
        // with offset 20 gives 1000010 and is refused. A body without an id is passed over; it
        // gets its number when the bodies are built.
        const long long id = (long long)b.id + bodyIdOffset;
        if (id < 1 || id > KaMaxBodyId) {
            // The strings made by to_string live until the end of this whole statement, so the
            // pointers handed to concat stay valid while it runs.
            KtReportErrorStr(
                concat({"Body \"", text(b.name), "\" would get the id ", std::to_string(id).c_str(),
                        " after the offset ", std::to_string(bodyIdOffset).c_str(),
                        ", which is outside 1 through 1000000."}));
            return;
        }
        b.id = int(id);
    }
    // Compares the shifted ids with the bodies already here. Ids and names are checked for all
    // bodies before the first is added, so a clash does not leave half of them merged.
    for (int i = 0; i < copy.bodies.count(); ++i) {
        const KaMDBody& b = *copy.bodies[i];
        if (!b.noId && findBodyById(b.id)) {
            KtReportError("Duplicate body id %d.", int(b.id));
            break;
        }
    }
    if (KtDefaultMessageList.errorSince(mark))
        return;
    for (int i = 0; i < copy.bodies.count(); ++i)
        if (findBody(copy.bodies[i]->name)) {
            KtReportErrorStr(concat({"Duplicate body name ", text(copy.bodies[i]->name), "."}));
            return;
        }
    for (int i = 0; i < copy.bodies.count(); ++i)
        addBody(*copy.bodies[i]);
    for (int i = 0; i < copy.geometries.count(); ++i)
        addGeometry(*copy.geometries[i]);
    for (int i = 0; i < copy.vertexSets.count(); ++i)
        addVertices(*copy.vertexSets[i]);
    for (int i = 0; i < copy.sliderGroups.count(); ++i)
        addSliderGroup(*copy.sliderGroups[i]);
}

// running goes in as the next number to give and comes out as the id of this record; the caller
// then adds it to taken and increments it. Records with the ids none, 5, none get 1, 5 and 6. A
// later id 3 sets the count back, so the next record without one gets 4, and another would reach
// 5, which is held, and be refused.
bool KaMDNextBodyId(const KaMDBody& record, long long& running, const std::set<int>& taken) {
    if (!record.noId) {
        if (record.id < 1 || taken.count(record.id)) {
            char number[32];
            std::snprintf(number, sizeof number, "%d", int(record.id));
            KtReportErrorStr(concat({"Body \"", text(record.name), "\" has the id ", number,
                                     ", which is below 1 or held by an earlier body."}));
            return false;
        }
        running = record.id;
    }
    // The bound is tested before the cast to int, so the cast cannot lose digits. For a record
    // with its own id this repeats the taken test harmlessly and adds the upper bound.
    if (running > KaMaxBodyId || taken.count(int(running))) {
        char number[32];
        std::snprintf(number, sizeof number, "%lld", running);
        KtReportErrorStr(concat({"Body \"", text(record.name), "\" would get the id ", number,
                                 ", which is above 1000000 or held by an earlier body."}));
        return false;
    }
    return true;
}

void KaMDReportMissingParent(const KaMDBody& record) {
    KtReportErrorStr(concat({"Body \"", text(record.name), "\" specifies a parent body, \"",
                             text(record.parentName), "\", that does not exist."}));
}

// Builds in list order and stops at the first error, leaving the bodies added so far in the model;
// the failure shows only in the message list.
void KaModelData::buildBodies(KaGraphicModel& model) const {
    model.addReferenceSystemZero();
    // 0 is the id that children of "GLOBAL" get as their parent, so no body may take it.
    std::set<int> taken = {0};
    long long running = 1;
    for (int i = 0; i < bodies.count(); ++i) {
        const KaMDBody& record = *bodies[i];
        if (!KaMDNextBodyId(record, running, taken))
            return;
        int parentId = -1;
        // Parents are looked up in the model, not in the records, so a parent has to come before
        // its children in the list or be in the model already.
        if (record.parentName == "GLOBAL") {
            parentId = 0;
        } else if (KaBody* parent = model.findBody(text(record.parentName))) {
            parentId = parent->id();
        } else {
            KaMDReportMissingParent(record);
            return;
        }
        KaBodyObj body;
        body.setId(int(running));
        body.setParentId(parentId);
        body.setName(record.name);
        record.coordSystem(body.placement);
        model.addBody(body);
        taken.insert(int(running));
        ++running;
    }
}

// Returns old name to new name for each material that had to be renamed. buildGeometry takes this
// map as materialNames, so that elements find the added material and not the older one of the same
// name.
std::map<KtStr, KtStr> KaModelData::addMaterials(KaGraphicModel& model, bool boneMaterial,
                                                 bool skipExisting) const {
    std::map<KtStr, KtStr> renamed;
    for (int i = 0; i < materials.count(); ++i) {
        const KaMDMaterial& record = *materials[i];
        // "bone_material" is never duplicated: it is left out when not asked for or when the model
        // has one already, and so does not enter the map.
        bool isBone = record.name == "bone_material";
        if (isBone && (!boneMaterial || model.findMaterial(text(record.name))))
            continue;
        KtStr name = record.name;
        if (model.findMaterial(text(name))) {
            // The material already in the model then serves the geometry under the same name, so
            // no entry in the map is needed.
            if (skipExisting)
                continue;
            for (int n = 2;; ++n) {
                char number[16];
                std::snprintf(number, sizeof number, "_%d", n);
                // Built from the record's name each time, so the numbers do not pile up: "steel",
                // "steel_2", "steel_3".
                KtStr candidate = concat({text(record.name), number});
                if (!model.findMaterial(text(candidate))) {
                    name = candidate;
                    break;
                }
            }
            renamed[record.name] = name;
        }
        // The new object is owned here and freed at the end of this pass.
        std::unique_ptr<KaMaterial> m(record.toMaterial());
        // Ids are given by the model, asked anew in each pass because the material added before
        // has used one.
        m->id = model.firstFreeMaterialId();
        m->name = name;
        model.addMaterial(*m);
    }
    return renamed;
}

namespace {

// The element vertices of one GEOMETRY: positions of its vertex set with clones of each
// vertex's effects.
class GeometryVertices {
public:
    // A null set is allowed: count is then 0 and make refuses each index, so a geometry with a
    // missing set fails only when an element uses a vertex.
    GeometryVertices(const KaMDVertices* set) : _set(set) {
        if (set)
            _effects.resize(std::size_t(set->coordinates.count()));
    }

    int count() const { return _set ? _set->coordinates.count() : 0; }
    // Takes a 0-based index and does not check it, whereas make takes the 1-based index of the
    // file; callers test the range and subtract 1.
    KaVertexEffects& effectsOf(int index) { return _effects[std::size_t(index)]; }

    // Vertex of the 1-based index; false for an index outside the set.
    bool make(int index, KaVertex& out) const {
        if (index < 1 || index > count())
            return false;
        out.reset();
        out.setPosition(_set->coordinates[index - 1]);
        const KaVertexEffects& effects = _effects[std::size_t(index - 1)];
        if (effects.count() > 0) // reset left out's effects empty
            out.effects() = effects;
        return true;
    }

private:
    const KaMDVertices* _set;
    std::vector<KaVertexEffects> _effects;
};

void badIndex(const KtStr& body, int index) {
    char number[32];
    std::snprintf(number, sizeof number, "%d", index);
    KtReportErrorStr(concat({"GEOMETRY of body \"", text(body), "\" uses the vertex ", number,
                             ", which its vertex set does not hold."}));
}

// An index outside the list gives default coordinates instead of an error, unlike a vertex index,
// which stops the build.
KaTextureCoords textureAt(const KaMDGeometry& g, int index) {
    if (index >= 1 && index <= g.textureCoords.count())
        return g.textureCoords[index - 1];
    return KaTextureCoords();
}

// Removes repeated positions (and a last one equal to the first) with one warning.
void dropRepeats(KtDArray<KaVertex>& v, KtDArray<KaTextureCoords>* coords) {
    if (KaRemoveDuplicateVertices(v, coords))
        KtReportWarning("Duplicate vertex coordinates in polygon removed.");
}

} // namespace

// Needs the bodies and materials in the model already, as elements refer to them by id. False
// comes with a reported error, and elements added before it stay in the model. A null
// materialNames means the names are used as they stand.
bool KaModelData::buildGeometry(KaGraphicModel& model, bool addBones,
                                const std::map<KtStr, KtStr>* materialNames) const {
    for (int g = 0; g < geometries.count(); ++g) {
        const KaMDGeometry& geometry = *geometries[g];
        KaBody* body = model.findBody(text(geometry.body));
        if (!body) {
            KtReportErrorStr(concat({"GEOMETRY section specifies a body, \"", text(geometry.body),
                                     "\", that does not exist."}));
            return false;
        }
        int bodyId = body->id();
        const KaMDVertices* set = nullptr;
        // The first set with a matching name wins; the loop ends as soon as set is filled.
        for (int i = 0; i < vertexSets.count() && !set; ++i)
            if (sameName(vertexSets[i]->name, geometry.vertices))
                set = vertexSets[i];
        // Effects are gathered per vertex below, before any element is made, because make copies
        // them into each vertex it builds.
        GeometryVertices vertices(set);
        if (set) {
            for (int f = 0; f < set->effects.flexCount(); ++f) {
                const KaMDFlexVEffects& flex = *set->effects.flexAt(f);
                KaBody* target = model.findBody(text(flex.body));
                if (!target) {
                    KtReportErrorStr(
                        concat({"A flexible vertex effect on body \"", text(body->name()),
                                "\" flexes to a non-existing body \"", text(flex.body), "\"."}));
                    return false;
                }
                for (int w = 0; w < flex.weights.count(); ++w) {
                    int index = flex.weights[w].vertexIndex;
                    if (index < 1 || index > vertices.count())
                        continue; // the reader checks these; nothing outside the set is touched
                    float weight = flex.weights[w].weight;
                    // Flexing to the parent needs only the weight; any other target has to be
                    // named by id. For a body with parent 2, a weight on body 2 makes the first
                    // kind, a weight on body 1 the second kind with id 1.
                    if (target->id() == body->parentId())
                        vertices.effectsOf(index - 1).append(new KaVertexFlexEffect(weight));
                    else
                        vertices.effectsOf(index - 1).append(
                            new KaVertexFlex2Effect(weight, target->id()));
                }
            }
            for (int b = 0; b < set->effects.blend.count(); ++b) {
                const KaMDBlendVEffects& blend = *set->effects.blend[b];
                const KaMDSliderGroup* group = findSliderGroup(blend.sliderGroup);
                // sliderIndex counts from 0, unlike the vertex indices. The effect made below
                // carries the names of the group and the slider, not the index.
                if (!group || blend.sliderIndex < 0 ||
                    blend.sliderIndex >= group->sliders.count()) {
                    KtReportErrorStr(concat({"A BLEND effect names a slider of group \"",
                                             text(blend.sliderGroup), "\" that does not exist."}));
                    return false;
                }
                const KtStr& slider = group->sliders[blend.sliderIndex];
                for (int k = 0; k < blend.vectors.count(); ++k) {
                    const KaMDBlendVEffects::Vector& vec = blend.vectors[k];
                    // As with the flex weights, an entry outside the set is passed over without a
                    // message.
                    if (vec.vertexIndex < 1 || vec.vertexIndex > vertices.count())
                        continue;
                    vertices.effectsOf(vec.vertexIndex - 1)
                        .append(new KaVertexBlendEffect(KtPoint(vec.x, vec.y, vec.z),
                                                        blend.sliderGroup, slider));
                }
            }
        }

        for (int m = 0; m < geometry.materialGroupCount(); ++m) {
            const KaMDMaterialGroup& group = *geometry.materialGroupAt(m);
            KtStr name = group.material;
            bool mapped = false;
            // With a map holding "steel" to "steel_2", a group naming "steel" gets the newly added
            // material; a name not in the map is looked up unchanged.
            if (materialNames) {
                auto it = materialNames->find(group.material);
                if (it != materialNames->end()) {
                    name = it->second;
                    mapped = true;
                }
            }
            KaMaterial* material = model.findMaterial(text(name));
            if (!material) {
                std::string message =
                    std::string("MATERIAL_GROUP specifies a material, \"") + text(name) + "\"";
                // Gives the name from the file too, as the new one does not appear there.
                if (mapped)
                    message += std::string(" (renamed from \"") + text(group.material) + "\")";
                message += ", that does not exist.";
                KtReportErrorStr(KtStr(message.c_str()));
                return false;
            }
            int materialId = material->id;
            if (addBones)
                for (int i = 0; i < group.bones.count(); ++i) {
                    KaBone bone;
                    bone.bodyId = bodyId;
                    bone.materialId = materialId;
                    bone.first = group.bones[i].first;
                    bone.second = group.bones[i].second;
                    model.addBone(bone);
                }
            // Appends the vertices of element k to out and stops at the first bad index. The
            // callers then return false, and their unique_ptr frees the half-filled element.
            auto plainVertices = [&](const KaMDElementList<int32_t>& list, int k,
                                     KtDArray<KaVertex>& out) {
                const int32_t* idx = list.element(k);
                int n = list.elementSize(k);
                const int base = out.count();
                out.resize(base + n); // sized once, made in place
                for (int i = 0; i < n; ++i)
                    if (!vertices.make(idx[i], out[base + i])) {
                        badIndex(geometry.body, idx[i]);
                        return false;
                    }
                return true;
            };
            // The coordinates are filled from 0 but the vertices from base, so the two line up
            // only when out comes in empty; each caller passes the array of a new element.
            auto texturedVertices = [&](const KaMDElementList<KaMDTVertexIndex>& list, int k,
                                        KtDArray<KaVertex>& out,
                                        KtDArray<KaTextureCoords>& coords) {
                const KaMDTVertexIndex* idx = list.element(k);
                int n = list.elementSize(k);
                coords.resize(n);
                const int base = out.count();
                out.resize(base + n);
                for (int i = 0; i < n; ++i) {
                    if (!vertices.make(idx[i].vertexIndex, out[base + i])) {
                        badIndex(geometry.body, idx[i].vertexIndex);
                        return false;
                    }
                    coords[i] = textureAt(geometry, idx[i].textureIndex);
                }
                return true;
            };
            // Each element is made where it stays: its vertices are read into it once.
            for (int k = 0; k < group.polygons.count(); ++k) {
                auto p = std::make_unique<KaPolygon>();
                KtDArray<KaVertex>& vs = p->vertices();
                if (!plainVertices(group.polygons, k, vs))
                    return false;
                // Has to come before the count test: the positions A, A, B, A shrink to A, B,
                // which is no polygon any more. Such an element is dropped with a warning and the
                // build goes on.
                dropRepeats(vs, nullptr);
                if (vs.count() < 3) {
                    KtReportWarning("Degenerate polygon removed");
                    continue;
                }
                // The vertex array was filled and shortened directly, so the element's count is
                // brought in line only now, before the model gets it.
                p->syncVertexCount();
                p->bodyId = bodyId;
                p->materialId = materialId;
                model.addPolygon(bodyId, std::move(p));
            }
            for (int k = 0; k < group.texturedPolygons.count(); ++k) {
                auto p = std::make_unique<KaTexturedPolygon>();
                KtDArray<KaVertex>& vs = p->vertices();
                if (!texturedVertices(group.texturedPolygons, k, vs, p->textureCoords))
                    return false;
                // The texture coordinates go along, so that each stays with its vertex when
                // repeats are taken out.
                dropRepeats(vs, &p->textureCoords);
                if (vs.count() < 3) {
                    KtReportWarning("Degenerate polygon removed.");
                    continue;
                }
                p->syncVertexCount();
                p->bodyId = bodyId;
                p->materialId = materialId;
                model.addTexturedPolygon(bodyId, std::move(p));
            }
            for (int k = 0; k < group.triangleStrips.count(); ++k) {
                auto mesh = std::make_unique<KaTMesh>();
                if (!plainVertices(group.triangleStrips, k, mesh->vertices))
                    return false;
                // One flag per vertex, all 0. Repeated vertices are not removed from a strip, and
                // no minimum count is asked for.
                mesh->swapFlags.resize(mesh->vertices.count(), 0);
                mesh->bodyId = bodyId;
                mesh->materialId = materialId;
                model.addTMesh(bodyId, std::move(mesh));
            }
            for (int k = 0; k < group.texturedTriangleStrips.count(); ++k) {
                auto mesh = std::make_unique<KaTexturedTMesh>();
                // Collected in a local array and handed to the mesh through setTextureCoords once
                // the vertices are in place.
                KtDArray<KaTextureCoords> coords;
                if (!texturedVertices(group.texturedTriangleStrips, k, mesh->vertices, coords))
                    return false;
                mesh->swapFlags.resize(mesh->vertices.count(), 0);
                mesh->setTextureCoords(coords);
                mesh->bodyId = bodyId;
                mesh->materialId = materialId;
                model.addTexturedTMesh(bodyId, std::move(mesh));
            }
            for (int k = 0; k < group.lines.count(); ++k) {
                auto line = std::make_unique<KaLine>();
                KtDArray<KaVertex>& vs = line->vertices();
                if (!plainVertices(group.lines, k, vs))
                    return false;
                dropRepeats(vs, nullptr);
                // Two vertices are enough for a line, where a polygon needs three.
                if (vs.count() < 2) {
                    KtReportWarning("Degenerate line removed.");
                    continue;
                }
                line->syncVertexCount();
                line->bodyId = bodyId;
                line->materialId = materialId;
                model.addLine(bodyId, std::move(line));
            }
        }
    }
    return true;
}

void KaModelData::buildBodiesAndMaterials(KaGraphicModel& model) const {
    model.combineVertexNormals = combineVertexNormals;
    model.setSliderGroups(sliderGroups);
    // The map of renamed materials is not kept, and buildGraphicModel gives buildGeometry no
    // names. This pair therefore fits a model that does not yet hold materials of the same names.
    addMaterials(model, true, false);
    buildBodies(model);
}

void KaModelData::buildGraphicModel(KaGraphicModel& model) const {
    // The units travel with the model so that a model saved again keeps them.
    model.lengthUnitName = lengthUnits;
    model.lengthUnitScale = lengthScale;
    model.angleUnitName = angleUnits;
    model.angleUnitScale = angleScale;
    // Bodies and materials have to be in place before the geometry, which looks both up by name.
    buildBodiesAndMaterials(model);
    // The result is not passed on; a caller learns of a failure from the default message list.
    buildGeometry(model, true, nullptr);
}

// The cache entry operations.

KaModelData* KaModelDataCache::find(const char* path) {
    // Looked up first, so a path that was never stored costs no look at the disk.
    auto it = _entries.find(KtStr(path));
    if (it == _entries.end())
        return nullptr;
    // The file's present stamp must equal the one kept with the entry. The returned pointer stays
    // owned by the cache and is good only until the entry is erased or stored again, so
    // readAfterHeader copies from it at once.
    Stamp now = stamp(path);
    if (!now.missing && now.stamp == it->second.stamp)
        return it->second.definition.get();
    // The file has changed or is gone, so the entry can no longer serve; null makes the caller
    // read the file itself.
    _entries.erase(it);
    return nullptr;
}

void KaModelDataCache::store(const char* path, const KaModelData& definition, std::ostream& out) {
    Stamp now = stamp(path);
    // Without a stamp there would be nothing to compare later, so no entry is made. An older entry
    // for the path stays until the next find.
    if (now.missing) {
        out << "Model " << path << " is not on disk\n";
        return;
    }
    // Creates the entry or reuses the one of that path; reset then frees the older definition.
    Entry& entry = _entries[KtStr(path)];
    entry.definition.reset(new KaModelData(definition));
    entry.stamp = now.stamp;
    stored(path);
}

void KaModelDataCache::storeInCurrent(const KtStr& path, const KaModelData& definition) {
    // Does nothing when no cache is current. The note about a missing file goes to std::cerr and
    // not to the message list, so it does not turn a good read into a failed one.
    if (KaModelDataCache* cache = current())
        cache->store(path.chars(), definition, std::cerr);
}

// Starts after the header, like readAfterHeader, and reads into a local definition. An error on
// the way returns before anything is built, so this model is left unchanged by a failed read.
void KaGraphicModel::_readV2(std::istream& in, const KtStr& directory, const KtStr& path) {
    KtMessageMark mark = KtDefaultMessageList.mark();
    KaModelData definition;
    definition.readAfterHeader(in, directory, true, path);
    if (KtDefaultMessageList.errorSince(mark))
        return;
    definition.buildGraphicModel(*this);
}
