// Merging one graphic model into another: materials (equal ones reused), the bodies below the
// root with their elements under shifted ids and suffixed names, and the slider groups.
#include "model/KaGraphicModel.h"
#include "model/KaPtrList.h"
#include "toolkit/KtMessageList.h"

#include <string>
#include <vector>

namespace {

// Every flex2 effect of the vertices names its body id + offset.
void shiftFlex2(KtDArray<KaVertex>& vertices, int offset) {
    for (int i = 0; i < vertices.count(); ++i) {
        KaVertexEffects& effects = vertices[i].effects();
        for (int k = 0; k < effects.count(); ++k)
            if (effects[k] && effects[k]->kind() == Ka_VertexEffect::Flex2)
                static_cast<KaVertexFlex2Effect*>(effects[k])->bodyId += offset;
    }
}

// Ids outside the map give 0, the same value the map holds for an id no source material has.
int mapped(const KtArray<int>& map, int id) {
    return id >= 0 && id < map.count() ? map[id] : 0;
}

// Adds the body and then its subtree, parents first. It returns false at the first error, which
// ends the whole walk; bodies added before that stay in the target.
bool mergeBody(KaGraphicModel& target, const KaBody& b, int offset, const char* suffix,
               const KtArray<int>& map, int depth, int maxDepth) {
    if (depth > maxDepth) {
        KtReportError("The body tree of the merged model has a cycle of parent ids.");
        return false;
    }
    if (b.id() != 0) {
        const int newId = b.id() + offset;
        // Parents shift with their children, except that the root stays the root: with offset 10,
        // body 3 under body 1 becomes 13 under 11, while body 1 under the root becomes 11 under 0.
        const int newParent = b.parentId() <= 0 ? 0 : b.parentId() + offset;
        if (newId < 0 || target.body(newId)) {
            KtReportError("Using the specified body id offset (%d) would result in a duplicate "
                          "body id for body %d (%s).",
                          offset, newId, b.name().charsOrEmpty());
            return false;
        }
        const KtStr newName = KtStr((std::string(b.name().charsOrEmpty()) + suffix).c_str());
        // Both the id and the name are checked before anything is added, so a refused body leaves
        // nothing of itself behind.
        if (target.findBody(newName.charsOrEmpty())) {
            KtReportErrorStr(
                KtStr((std::string("Using the specified body suffix (") + suffix +
                       ")  would result in a duplicate body name (" + newName.charsOrEmpty() + ").")
                          .c_str()));
            return false;
        }
        KaBodyObj obj;
        obj.setId(newId);
        obj.setParentId(newParent);
        obj.setName(newName);
        obj.placement = b.placement;
        // The body goes in before its elements, because the add calls below refer to it by its new
        // id.
        target.addBody(obj);
        for (const KaBone* e : b.bones) {
            KaBone c = *e;
            c.bodyId = newId;
            c.materialId = mapped(map, e->materialId);
            target.addBone(c);
        }
        for (const KaPolygon* e : b.polygons) {
            KaPolygon c(*e);
            c.setBodyId(newId);
            c.materialId = mapped(map, e->materialId);
            // Flex2 effects name their target body by id, so they must move by the same offset or
            // they would follow another body.
            shiftFlex2(c.vertices(), offset);
            target.addPolygon(newId, c);
        }
        for (const KaTexturedPolygon* e : b.texturedPolygons) {
            KaTexturedPolygon c(*e);
            c.setBodyId(newId);
            c.materialId = mapped(map, e->materialId);
            shiftFlex2(c.vertices(), offset);
            target.addTexturedPolygon(newId, c);
        }
        for (const KaTMesh* e : b.tmeshes) {
            KaTMesh c(*e);
            c.bodyId = newId;
            c.materialId = mapped(map, e->materialId);
            shiftFlex2(c.vertices, offset);
            target.addTMesh(newId, c);
        }
        for (const KaTexturedTMesh* e : b.texturedTMeshes) {
            KaTexturedTMesh c(*e);
            c.bodyId = newId;
            c.materialId = mapped(map, e->materialId);
            shiftFlex2(c.vertices, offset);
            target.addTexturedTMesh(newId, c);
        }
    }
    // Also reached for a body of id 0, which is not copied itself but whose children are.
    for (int i = 0; i < b.numChildren(); ++i)
        if (!mergeBody(target, *b.childBody(i), offset, suffix, map, depth + 1, maxDepth))
            return false;
    return true;
}

} // namespace

bool KaMergeBody(KaGraphicModel& target, const KaBody& source, int offset, const char* suffix,
                 const KtArray<int>& map, int maxDepth) {
    // A null suffix becomes the empty string, since the names are built with std::string, which
    // cannot take a null pointer.
    return mergeBody(target, source, offset, suffix ? suffix : "", map, 0, maxDepth);
}

void KaGraphicModel::merge(const KaGraphicModel& source, int offset, const char* suffix) {
    if (&source == this) {
        // Merging a model with itself reads a copy, so the lists do not grow while read.
        const KaGraphicModel copy(source);
        merge(copy, offset, suffix);
        return;
    }
    KtArray<int> map;
    // One slot for each id from 0 to the highest in the source, all starting at 0. The material
    // loop fills it before any body is merged.
    map.resize(source.highestMaterialId() + 1, 0);
    std::vector<const KaMaterial*> sourceMaterials;
    KaForEachPtr(source.materials, [&](KaMaterial* m) { sourceMaterials.push_back(m); });
    for (const KaMaterial* rp : sourceMaterials) {
        const KaMaterial& r = *rp;
        const int d = findEqualMaterialId(r, true);
        // A target material is reused only if its name matches as well; an equal one under another
        // name is not enough, and the source material is then copied.
        if (d != 0 && findMaterial(d) && findMaterial(d)->name == r.name) {
            if (r.id >= 0 && r.id < map.count())
                map[r.id] = d;
            continue;
        }
        const int highest = highestMaterialId();
        // New ids start at 1, which keeps 0 free to mean "no material" in the map.
        const int newId = highest > 0 ? highest + 1 : 1;
        if (r.id >= 0 && r.id < map.count())
            map[r.id] = newId;
        KaMaterial copy(r);
        copy.id = newId;
        if (suffix && findMaterial(copy.name.charsOrEmpty()))
            copy.name = KtStr((std::string(copy.name.charsOrEmpty()) + suffix).c_str());
        const std::string base = copy.name.charsOrEmpty();
        // If "steel" is taken and the suffix is "_b", "steel_b" is tried, then "steel_b_2",
        // "steel_b_3" and so on until a name is free.
        for (int n = 2; findMaterial(copy.name.charsOrEmpty()); ++n)
            copy.name = KtStr((base + "_" + std::to_string(n)).c_str());
        addMaterial(copy);
    }
    if (source.bodies.count() == 0 || !source.bodies[0])
        return;
    const KaBody& root = *source.bodies[0];
    // The source's body count serves as depth limit: a tree of 4 bodies including the root nests
    // no deeper than 2 below these starting points, so passing 4 proves a cycle.
    for (int i = 0; i < root.numChildren(); ++i)
        if (!KaMergeBody(*this, *root.childBody(i), offset, suffix, map, source.bodies.count()))
            return;
    addSliderGroups(source.sliderGroups);
}
