// The two fixed materials ("default_material" and the material of bones) and the stick figure
// of bones generated from a model's body tree.
#include "model/KaGraphicModel.h"
#include "model/KaMatAttr.h"
#include "model/KaModelData.h"
#include "toolkit/KtMessageList.h"

#include <cmath>

KtStr KaDefaultMaterialName() {
    return KtStr("default_material");
}

KtStr KaBoneMaterialName() {
    return KtStr("bone_material");
}

namespace {

// The constants below fill this by position, so reordering the fields means reordering both of
// them.
struct FixedMaterial {
    float emission[3], ambient[3], diffuse[3], specular[3], shininess, alpha;
};

const FixedMaterial kDefault = {
    {0, 0, 0}, {0.1402f, 0.1429f, 0.1429f}, {0.5f, 0.5f, 0.5f}, {0.1959f, 0.1959f, 0.1959f}, 60, 1};
const FixedMaterial kBone = {{0, 0, 0}, {0.7f, 0.7f, 0.7f}, {0.7f, 0.7f, 0.7f}, {0, 0, 0}, 30, 1};

// Sets every attribute the fixed table holds, so both materials are fully described and differ
// only in their numbers, id and name.
void setFixed(KaMaterial& m, const FixedMaterial& f, int id, const KtStr& name) {
    m.addAttr(KaMatEmissionAttr(f.emission[0], f.emission[1], f.emission[2]));
    m.addAttr(KaMatAmbientAttr(f.ambient[0], f.ambient[1], f.ambient[2]));
    m.addAttr(KaMatDiffuseAttr(f.diffuse[0], f.diffuse[1], f.diffuse[2]));
    m.addAttr(KaMatSpecularAttr(f.specular[0], f.specular[1], f.specular[2]));
    m.addAttr(KaMatShininessAttr(f.shininess));
    m.addAttr(KaMatAlphaAttr(f.alpha));
    m.id = id;
    m.name = name;
}

} // namespace

void KaMaterial::setDefault(int materialId) {
    setFixed(*this, kDefault, materialId, KaDefaultMaterialName());
}

void KaMaterial::setBone(int materialId) {
    setFixed(*this, kBone, materialId, KaBoneMaterialName());
}

void KaGraphicModel::addDefaultMaterial(int id) {
    KaMaterial m;
    m.setDefault(id);
    addMaterial(m);
}

void KaGraphicModel::addBoneMaterial(int id) {
    KaMaterial m;
    m.setBone(id);
    addMaterial(m);
}

// Takes its numbers from the same table as KaMaterial::setDefault, which keeps the two kinds of
// material in agreement. No id is set here.
void KaMDMaterial::setDefault() {
    name = KaDefaultMaterialName();
    for (int a = 0; a < 3; ++a) {
        emission[a] = kDefault.emission[a];
        ambient[a] = kDefault.ambient[a];
        diffuse[a] = kDefault.diffuse[a];
        specular[a] = kDefault.specular[a];
    }
    shininess = kDefault.shininess;
    alpha = kDefault.alpha;
    // All six values were just assigned, so none may remain flagged as unset.
    emissionUnset = ambientUnset = diffuseUnset = specularUnset = shininessUnset = alphaUnset =
        false;
}

void KaModelData::addDefaultMaterial() {
    KaMDMaterial m;
    m.setDefault();
    addMaterial(m);
}

namespace {

// One level of bone generation below the body id parent. False when the tree nests deeper
// than it has bodies (a cycle of parent ids).
bool generateBonesBelow(KaGraphicModel& model, int parent, int materialId, bool leafBones,
                        bool zeroLengthLeafBones, int depth) {
    const int n = model.bodies.count();
    if (depth > n)
        return false;
    // Slot and id must coincide: children are looked up by b->id(), while the recursion passes on
    // i as the parent id. The body in slot 0 must not name 0 as its own parent, or the descent
    // repeats until the depth limit stops it.
    for (int i = 0; i < n; ++i) {
        KaBody* b = model.bodies[i];
        if (!b || b->parentId() != parent)
            continue;
        int t = 0;
        // Sums the origins of b's children, which the division below turns into their mean.
        KtPoint m(0, 0, 0);
        for (int j = 0; j < n; ++j) {
            KaBody* c = model.bodies[j];
            if (c && c->parentId() == b->id()) {
                ++t;
                m.x += c->placement.m[12];
                m.y += c->placement.m[13];
                m.z += c->placement.m[14];
            }
        }
        // The first bone runs from b's origin to the mean of its children's origins. Children at
        // (1, 0, 2) and (-1, 0, 2) give a bone to (0, 0, 2), from which one branch goes to each
        // child.
        if (t > 0) {
            m.x /= float(t);
            m.y /= float(t);
            m.z /= float(t);
            model.removeBones(i);
            KaBone bone;
            bone.bodyId = i;
            bone.materialId = materialId;
            bone.first = KtPoint(0, 0, 0);
            bone.second = m;
            model.addBone(bone);
            // With one child the mean is that child's origin, so the first bone already reaches
            // it.
            if (t > 1)
                for (int j = 0; j < n; ++j) {
                    KaBody* c = model.bodies[j];
                    if (!c || c->parentId() != b->id())
                        continue;
                    const KtPoint o(c->placement.m[12], c->placement.m[13], c->placement.m[14]);
                    const float dx = o.x - m.x, dy = o.y - m.y, dz = o.z - m.z;
                    // A child lying exactly on the mean gets no branch, which would have no
                    // length: of three children at x -1, 0 and 1 the middle one is skipped.
                    if (std::sqrt(dx * dx + dy * dy + dz * dz) > 0) {
                        // Only the end points change; the body and material set above carry over
                        // to the branches.
                        bone.first = m;
                        bone.second = o;
                        model.addBone(bone);
                    }
                }
        } else if (leafBones) {
            model.removeBones(i);
            KaBone bone;
            bone.bodyId = b->id();
            bone.materialId = materialId;
            bone.first = KtPoint(0, 0, 0);
            // A leaf has no child to point at, so its bone repeats the body's own offset: a
            // placement translation of (0, 0, 3) gives a bone from the origin to (0, 0, 3).
            bone.second = zeroLengthLeafBones
                              ? KtPoint(0, 0, 0)
                              : KtPoint(b->placement.m[12], b->placement.m[13], b->placement.m[14]);
            model.addBone(bone);
        }
        // Goes down for leaves too, where the next level finds no body and returns true. A false
        // result ends every level above at once.
        if (!generateBonesBelow(model, i, materialId, leafBones, zeroLengthLeafBones, depth + 1))
            return false;
    }
    return true;
}

} // namespace

// Starts with the bodies whose parent id is 0, so bodies not reachable from there get no bones.
// When a cycle is reported, the bones added up to then stay in the model.
void KaGraphicModel::generateBones(int materialId, bool leafBones, bool zeroLengthLeafBones) {
    if (!generateBonesBelow(*this, 0, materialId, leafBones, zeroLengthLeafBones, 0))
        KtReportError("The body tree has a cycle of parent ids: no further bones were generated.");
}
