// The solver's bone model: KpBone (one body of the kinematic tree under the root
// "ReferenceSystemZero"), its chain of KpTransformNode driven by system variables, the search
// tree of bones by name, and KpBuildModel, which makes the model from a problem definition and
// a body definition. The model is handled through its root bone.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "solver/KpVector.h"
#include "toolkit/KtArray.h"

class KhProbDefData;
class KhBodyDefData;
class KtMessageList;
class KpMarker;
class KpBone;

// One translation or rotation of a bone's chain.
class KpTransformNode {
public:
    static const int64_t kRecordTag = 0x987ABC;

    // The values of kind.
    enum Kind { kTranslation = 0, kRotation = 1 };
    // The values of axis.
    enum Axis { kXAxis = 0, kYAxis = 1, kZAxis = 2 };
    // The two fixed values of code; a code above 0 is the driving variable's id and one below
    // kConstant a constant plus (-code - 1) weighted terms.
    enum Code { kUnmapped = 0, kConstant = -1 };

    int64_t recordTag;
    int kind; // a Kind
    int axis; // an Axis
    int code; // a variable id, a Code, or below kConstant the negated term count minus one
    std::unique_ptr<int[]> termIds;         // (-code - 1) ids; null unless code < -1
    std::unique_ptr<double[]> coefficients; // (-code) values: the constant, then the factors;
                                            // null for code >= 0
    KpPosVector axisVector; // unit axis; the gradient kernel stores the world axis here
    KpPosVector jacobianMoment; // world origin x world axis (rotations), gradient kernel
    KpPosVector evaluationState;
    // The last angle the kernels turned a rotation node by, with its sine and cosine, so that
    // an angle that did not change since is not taken through the sine again.
    double cachedAngle;
    double cachedSine;
    double cachedCosine;
    // The value the kernels last posed the node with (NaN before the first posing and in a
    // copy), compared on the next evaluation to tell whether the bone must be posed again.
    double posedValue;
    KpTransformNode* next; // next node of the bone's chain

    KpTransformNode();
    KpTransformNode(int kind, int axis, int variableId);
    KpTransformNode(int kind, int axis, int code, const int* ids, const double* coefficients);
    KpTransformNode(const KpTransformNode& other);
    KpTransformNode& operator=(const KpTransformNode& other);
    ~KpTransformNode();

    // The node's value for a vector of values indexed by id - 1.
    double valueFor(const KpDoubleVector& values) const {
        return code > 0 ? values.values[code - 1] : value(values);
    }
    // The constant plus the weighted terms (codes below 0).
    double value(const KpDoubleVector& values) const;
    void setCode(int code);
    void setMapping(int code, const int* ids, const double* coefficients);
    void printOn(std::ostream& os) const;

private:
    void _free();
    void _copyArrays(int code, const int* ids, const double* coefficients);
};

// Writes the nodes of a list with a flushed line break between two nodes.
void KpPrintTransformList(std::ostream& os, const KtDArray<KpTransformNode*>& nodes);

// What the kernels last posed a bone from. A bone whose parent was not posed since, and whose
// base, node values and twist and stretch inputs equal these, keeps its world transform and
// its markers' predictions; any other bone is posed afresh. The values are compared rather
// than tracked, so that a writer of a base or a value needs not know about the cache.
struct KpBonePoseCache {
    uint64_t stamp = 0; // the evaluation that posed the bone last; 0 for none
    const KpBone* parent = nullptr;
    KpTransform base;
    int nodeCount = 0;
    int type = 0;
    double twist = 0.0;
    double stretch = 0.0;
    double foreArmLength = 0.0;
    double stretchLength = 0.0;
    KpPosVector axisDirection{0, 0, 0};
    // The posing set the nodes' world axes and moments and the markers' twist and stretch
    // derivatives, which only the gradient kernels need.
    bool derivatives = false;
    // Kept on the root only: the count of the model's evaluations, which stamps the posings
    // (one thread at a time evaluates a model, as the kernels write into it); how many
    // evaluations in a row kept no bone's pose; and how many evaluations are still to pose
    // every bone without keeping anything. A search that moves every variable at each trial
    // keeps nothing, and then the recording is pure cost.
    uint64_t clock = 0;
    int evaluationsWithoutReuse = 0;
    int evaluationsWithoutCache = 0;
};

class KpBone {
public:
    static const int64_t kRecordTag = 0x123ABC;
    static const int kRigid = 0;   // type without a bit: a rigid bone
    static const int kTwist = 1;   // type bit: fore-arm twist
    static const int kStretch = 2; // type bit: axial stretch

    int64_t recordTag;
    int graphicsId;
    int type;
    int rotationVar; // id of the twist variable (type bit 1)
    int stretchVar;  // id of the stretch variable (type bit 2)
    double foreArmLength;
    double stretchLength;
    KpPosVector axisDirection; // unit twist and stretch axis in bone coordinates
    std::unique_ptr<char[]> name;
    std::unique_ptr<char[]> parentName;
    KpBone* treeLeft;          // name tree links
    KpBone* treeRight;
    KpBone* treeUp;
    KpBone* parent;
    KpBone* savedParent;
    KpBone* prevInList; // level-ordered list from the root
    KpBone* nextInList;
    int listIndex; // also the visit mark while levels are computed
    int level;
    KpTransform baseTransform; // relative to the parent
    KpTransform originalBase;  // snapshot of the chain set-up
    KpTransform worldTransform;
    KpPosVector forceSum; // gradient accumulators
    KpPosVector momentSum;
    KpBonePoseCache poseCache;
    KtDArray<KpTransformNode*> transforms; // owned, chain order
    KpTransformNode* firstTransform;
    KtDArray<KpMarker*> markers; // owned, in the order of the firstMarker sequence
    KpMarker* firstMarker;
    KpMarker* activeMarkers;
    KtDArray<KpBone*> children; // not owned; filled by the chain set-up
    int inChain;
    int activeCount;
    double mass;
    KpPosVector massCenter;
    KpInertiaTensor inertia;
    int hasExtraRotation;
    KpMatrix3 extraRotation;

    // Inserts the new bone into treeBone's name tree when treeBone is given.
    KpBone(const char* name, const char* parentName, const KpTransform& base, KpBone* treeBone,
           int graphicsId);
    ~KpBone();
    KpBone(const KpBone&) = delete;
    KpBone& operator=(const KpBone&) = delete;

    // The bone of exactly that name in the tree of any bone, or null.
    static KpBone* find(const KpBone* anyBone, const char* name);
    // The top of the name tree.
    KpBone* treeRoot() const;
    void appendTransform(KpTransformNode* node);
    void printOn(std::ostream& os) const;

private:
    void _insertInto(KpBone* treeBone);
    void _unlinkFromTree();
};

// Destroys every bone of the tree that holds the given bone.
void KpFreeBoneTree(KpBone* anyBone);

// The root of a new model, or null with errors on the list.
KpBone* KpBuildModel(const KhProbDefData& probDef, const KhBodyDefData& bodyDef,
                     KtMessageList* list);

// The name of the root bone.
extern const char* const KpRootBoneName;
