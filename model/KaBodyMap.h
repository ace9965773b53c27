// Body maps: the ordered transforms of one body with its scale-factor variables and named
// attributes, their completion to six degrees of freedom, the normalised order, queries,
// renumbering, the reading of one record of the graphic mapping file, and the read-only view
// of a body map under system-variable marks.
#pragma once

#include <istream>
#include <ostream>

#include "model/KaTransform.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"
#include "toolkit/KtStr.h"

class KaFrame;
struct KtQuaternion;
struct KtCoordSystem;

// A list of transform pointers in application order. The list itself never deletes them; copies
// and assignment take clones.
class KaUnlockedTransformList : public KtDArray<KaUnlockedTransform*> {
public:
    KaUnlockedTransformList() {}
    KaUnlockedTransformList(const KaUnlockedTransformList& other);
    KaUnlockedTransformList& operator=(const KaUnlockedTransformList& other);
    virtual ~KaUnlockedTransformList() {}

    void appendClone(const KaUnlockedTransform& t);
    void appendClones(const KaUnlockedTransformList& list);
    // Inserts n copies of the pointer at the position (clamped to 0 .. length).
    void insert(int position, int n, KaUnlockedTransform* t);
    void insertAfterPoseSlot(int slot, KaUnlockedTransform* t);
    void insertTransform(int position, int code, int id);
    void insertCombTransform(int position, int code, const KtArray<int>& ids,
                             const KtArray<float>& coefficients, float constant);
    void replaceAt(int position, const KaUnlockedTransform& t);
    KaUnlockedTransform* find(int typeCode, int axis) const;
    KaUnlockedTransform* transformAtPoseSlot(int slot) const;
    void transformsUsingSysVar(KtList<KaUnlockedTransform*>& out, int id) const;
};

// A named value of a body map kept per frame, in a system variable or in a frame tag.
struct KaBodyMapAttribute {
    static const int recordTag = 0xaaff123;

    KaBodyMapAttribute() = default;
    KaBodyMapAttribute(const KtStr& n, int id, int k) : name(n), sysVarId(id), kind(k) {}
    KaBodyMapAttribute(const KaBodyMapAttribute& other)
        : name(other.name), sysVarId(other.sysVarId), kind(other.kind) {}
    KaBodyMapAttribute& operator=(const KaBodyMapAttribute& other) {
        name = other.name;
        sysVarId = other.sysVarId;
        kind = other.kind;
        tag = recordTag;
        return *this;
    }

    // "body<id>.<name>"
    KtStr frameTagName(int bodyId) const;
    void setValue(KaFrame& frame, int bodyId, double x) const;
    bool value(const KaFrame& frame, int bodyId, double* out) const;

    int tag = recordTag;
    KtStr name;
    int sysVarId = 0; // 0 or less: the value lives in a frame tag
    int kind = 0;     // 1, 2 plain, 3 integer, 4 flag
};

class KaUnlockedBodyMap : public KaUnlockedTransformList {
public:
    KaUnlockedBodyMap();
    KaUnlockedBodyMap(int bodyId, const KtList<int>& order, const KtList<int>& ids);
    KaUnlockedBodyMap(const KaUnlockedBodyMap& other);
    KaUnlockedBodyMap& operator=(const KaUnlockedBodyMap& other);
    ~KaUnlockedBodyMap() override;

    int bodyId() const { return _bodyId; }
    void setBodyId(int id) { _bodyId = id; }
    // The scale-factor variables of the axes X, Y, Z (0: none).
    int factorSysVar(int axis) const { return _factorIds[axis]; }
    void setFactorSysVar(int axis, int id) { _factorIds[axis] = id; }
    KtDArray<KaBodyMapAttribute>& attributes() { return _attributes; }
    const KtDArray<KaBodyMapAttribute>& attributes() const { return _attributes; }

    void clear();
    void setTransforms(const KtList<int>& order, const KtList<int>& ids);
    void addTransform(int code, int id);
    void addCombTransform(int code, const KtArray<int>& ids, const KtArray<float>& coefficients,
                          float constant);
    void normalizeOrder();
    void completeTransforms();

    static KaUnlockedBodyMap* read(std::istream& is);
    bool readRecord(std::istream& is);

    bool hasTranslationX() const { return _hasDriven(0, true); }
    bool hasTranslationY() const { return _hasDriven(1, true); }
    bool hasTranslationZ() const { return _hasDriven(2, true); }
    bool hasRotationX() const { return _hasDriven(0, false); }
    bool hasRotationY() const { return _hasDriven(1, false); }
    bool hasRotationZ() const { return _hasDriven(2, false); }
    bool hasTranslation() const;
    bool hasRotation() const;
    KaUnlockedTransform* transformForDof(int code) const;
    KaUnlockedTransform* simpleTranslationX() const { return find(0, 0); }
    KaUnlockedTransform* simpleTranslationY() const { return find(0, 1); }
    KaUnlockedTransform* simpleTranslationZ() const { return find(0, 2); }
    KaUnlockedTransform* simpleRotationX() const { return find(2, 0); }
    KaUnlockedTransform* simpleRotationY() const { return find(2, 1); }
    KaUnlockedTransform* simpleRotationZ() const { return find(2, 2); }
    // The ids of those simple transforms; 0 when the map lacks one.
    int translationXSysVar() const { return _idOf(simpleTranslationX()); }
    int translationYSysVar() const { return _idOf(simpleTranslationY()); }
    int translationZSysVar() const { return _idOf(simpleTranslationZ()); }
    int rotationXSysVar() const { return _idOf(simpleRotationX()); }
    int rotationYSysVar() const { return _idOf(simpleRotationY()); }
    int rotationZSysVar() const { return _idOf(simpleRotationZ()); }
    int dofCodeAt(int position) const;
    void dofOrder(KtList<int>& out) const;
    // Axis numbers (1 X, 2 Y, 3 Z) of the rotations in list order; at most three are written.
    void rotationOrder(int order[3]) const;
    void rotationOrder(KtArray<int>& order) const;
    void rotationOrderFromDofs(KtArray<int>& order) const;
    void rotationAxesDriven(KtDArray<int>& out) const;
    void sysVarIds(KtDArray<int>& out) const;
    void translationSysVarIds(KtDArray<int>& out) const;
    void rotationSysVarIds(KtDArray<int>& out) const;
    bool usesSysVar(int id) const;
    const KaBodyMapAttribute* findAttribute(const KtStr& name, int* index) const;
    bool hasInterpolatedAttributes() const;
    // The local pose of the body for the frame: the transforms applied in order to the identity.
    void localPose(const KaFrame& frame, KtCoordSystem& out) const;
    void rotationQuaternion(const KaFrame& frame, KtQuaternion& out) const;
    bool sameContents(const KaUnlockedBodyMap& other) const;
    bool operator==(const KaUnlockedBodyMap& other) const;
    bool operator!=(const KaUnlockedBodyMap& other) const { return !(*this == other); }
    void print(std::ostream& os) const;

    void remapSysVarIds(const KtArray<int>& table);

private:
    bool _hasDriven(int axis, bool translation) const;
    static int _idOf(const KaUnlockedTransform* t) { return t ? t->sysVarId() : 0; }
    void _rotationAxes(int* out, int max) const;

    int _bodyId;
    int _factorIds[3];
    KtDArray<KaBodyMapAttribute> _attributes;
};

std::ostream& operator<<(std::ostream& os, const KaUnlockedBodyMap& map);

// The body map of the problem-specification views.
class KaExtBodyMap : public KaUnlockedBodyMap {
public:
    KaExtBodyMap() {}
    KaExtBodyMap(const KaUnlockedBodyMap& map) : KaUnlockedBodyMap(map) {}
    ~KaExtBodyMap() override {}
};

// A body map seen with the marks that apply (both pointers not owned; marks may be null).
struct KaReadOnlyBodyMapWrapper {
    KaReadOnlyBodyMapWrapper(const KaUnlockedBodyMap* m = nullptr, const KaSysVarMarks* k = nullptr)
        : map(m), marks(k) {}

    bool sameMarks(const KaReadOnlyBodyMapWrapper& other) const;
    void unmarkedSysVarIds(KtDArray<int>& out) const;
    void translationSysVarIds(KtDArray<int>& out) const;
    void rotationSysVarIds(KtDArray<int>& out) const;

    const KaUnlockedBodyMap* map;
    const KaSysVarMarks* marks;
};
