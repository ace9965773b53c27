// Bones, transform nodes, the name tree and the model build.
#include "solver/KpBone.h"

#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "probdata/KhBodyDefData.h"
#include "probdata/KhProbDefData.h"
#include "solver/KpMarker.h"
#include "toolkit/KtMessageList.h"

// Builds the skeleton a solver works on and keeps its bones in an unbalanced binary search tree
// ordered by name. A bone owns its transform nodes and markers, while the tree links serve lookup
// and freeing and say nothing about the skeleton's parents, which are held as names. The model
// build first makes one bone per body map with its chain of transform nodes, then checks variable
// ids and ancestry, and last fills in base transforms and lengths from the body definition. Errors
// go to the message list, and a failed build frees the whole tree and returns null. On success the
// caller holds the root, from which KpFreeBoneTree can release everything.
const char* const KpRootBoneName = "ReferenceSystemZero";

namespace {
// Null becomes an empty string, so a bone built from null names can still be compared with strcmp
// and printed.
std::unique_ptr<char[]> copyText(const char* text) {
    if (!text)
        text = "";
    size_t n = std::strlen(text);
    auto copy = std::make_unique<char[]>(n + 1);
    std::memcpy(copy.get(), text, n + 1);
    return copy;
}
} // namespace

// ---- KpTransformNode ----

KpTransformNode::KpTransformNode()
    : recordTag(kRecordTag), kind(kTranslation), axis(kXAxis), code(kUnmapped), termIds(nullptr),
      coefficients(nullptr), axisVector{1, 0, 0}, jacobianMoment{0, 0, 0}, evaluationState{0, 0, 0},
      cachedAngle(std::numeric_limits<double>::quiet_NaN()), cachedSine(0), cachedCosine(1),
      posedValue(std::numeric_limits<double>::quiet_NaN()), next(nullptr) {}

// This form allocates no arrays, so it suits a variable id or 0. A code below 0 needs the
// constructor that takes ids and coefficients, because value() returns 0 when the coefficients are
// absent.
KpTransformNode::KpTransformNode(int kind_, int axis_, int variableId) : KpTransformNode() {
    kind = kind_;
    axis = axis_;
    code = variableId;
    axisVector = {axis == kXAxis ? 1.0 : 0.0, axis == kYAxis ? 1.0 : 0.0,
                  axis == kZAxis ? 1.0 : 0.0};
}

// Delegates with code 0 first and lets _copyArrays set the real code together with the arrays
// whose sizes follow from it.
KpTransformNode::KpTransformNode(int kind_, int axis_, int code_, const int* ids,
                                 const double* coefficients_)
    : KpTransformNode(kind_, axis_, 0) {
    _copyArrays(code_, ids, coefficients_);
}

KpTransformNode::KpTransformNode(const KpTransformNode& other) : KpTransformNode() {
    *this = other;
}

// The arrays are copied deeply, but next is copied as a plain pointer, so the copy points at the
// source's successor until appendTransform resets it. The self test matters because _free would
// otherwise destroy the arrays before they are read.
KpTransformNode& KpTransformNode::operator=(const KpTransformNode& other) {
    if (this == &other)
        return *this;
    _free();
    kind = other.kind;
    axis = other.axis;
    _copyArrays(other.code, other.termIds.get(), other.coefficients.get());
    axisVector = other.axisVector;
    jacobianMoment = other.jacobianMoment;
    evaluationState = other.evaluationState;
    cachedAngle = other.cachedAngle;
    cachedSine = other.cachedSine;
    cachedCosine = other.cachedCosine;
    next = other.next;
    return *this;
}

KpTransformNode::~KpTransformNode() {
    _free();
}

void KpTransformNode::_free() {
    termIds.reset();
    coefficients.reset();
}

// The code fixes both array sizes: a negative code has -code coefficients, the constant first, and
// below kConstant also -code - 1 variable ids. Code -3, for instance, holds three coefficients and
// two ids. Null inputs give zeros. Since the old arrays are released before the copy, the inputs
// must not point into this node's own arrays.
void KpTransformNode::_copyArrays(int code_, const int* ids, const double* coefficients_) {
    code = code_;
    termIds.reset();
    coefficients.reset();
    if (code < 0) {
        coefficients = std::make_unique<double[]>(-code);
        for (int i = 0; i < -code; ++i)
            coefficients[i] = coefficients_ ? coefficients_[i] : 0.0;
    }
    if (code < kConstant) {
        termIds = std::make_unique<int[]>(-code - 1);
        for (int i = 0; i < -code - 1; ++i)
            termIds[i] = ids ? ids[i] : 0;
    }
}

// Variable ids count from 1, hence the - 1 on both lookups. A positive code reads that variable
// directly, 0 gives 0, and a negative code gives the constant plus the weighted variables. With
// code -3, coefficients 2, 0.5 and 1, ids 4 and 7, and variables 4 and 7 at 10 and 3, the result
// is 2 + 5 + 3 = 10.
double KpTransformNode::value(const KpDoubleVector& values) const {
    if (code >= 0 || !coefficients)
        return code > 0 ? values.values[code - 1] : 0.0;
    double v = coefficients[0];
    for (int i = 1; i < -code; ++i)
        v += coefficients[i] * values.values[termIds[i - 1] - 1];
    return v;
}

// Drops the old mapping and leaves zeros in its place. For a code below kConstant the ids are then
// 0, which is no valid variable id, so they must be filled in before value() is called.
void KpTransformNode::setCode(int code_) {
    _free();
    _copyArrays(code_, nullptr, nullptr);
}

// Replaces code and arrays together so that their sizes always agree. The number of ids and
// coefficients passed must match the code as _copyArrays reads them.
void KpTransformNode::setMapping(int code_, const int* ids, const double* coefficients_) {
    _free();
    _copyArrays(code_, ids, coefficients_);
}

void KpTransformNode::printOn(std::ostream& os) const {
    if (kind == kTranslation)
        os << "Translate";
    else if (kind == kRotation)
        os << "Rotate   ";
    os << "  " << (axis == kXAxis ? "XAxis" : axis == kYAxis ? "YAxis" : "ZAxis") << "  " << code;
    if (code <= kConstant)
        os << std::endl << coefficients[0];
    // The terms are printed one per line without a newline after the last; the caller adds it, as
    // KpPrintTransformList and KpBone::printOn do.
    if (code < kConstant) {
        os << std::endl;
        for (int i = 0; i < -code - 1; ++i) {
            os << termIds[i] << "  " << coefficients[i + 1];
            if (i + 1 < -code - 1)
                os << std::endl;
        }
    }
}

void KpPrintTransformList(std::ostream& os, const KtDArray<KpTransformNode*>& nodes) {
    for (int i = 0; i < nodes.count(); ++i) {
        nodes[i]->printOn(os);
        if (i + 1 < nodes.count())
            os << std::endl;
    }
}

// ---- KpBone ----

KpBone::KpBone(const char* name_, const char* parentName_, const KpTransform& base,
               KpBone* treeBone, int graphicsId_)
    : recordTag(kRecordTag), graphicsId(graphicsId_), type(0), rotationVar(0), stretchVar(0),
      foreArmLength(0), stretchLength(0), axisDirection{0, 0, 0}, name(copyText(name_)),
      parentName(copyText(parentName_)), treeLeft(nullptr), treeRight(nullptr), treeUp(nullptr),
      parent(nullptr), savedParent(nullptr), prevInList(nullptr), nextInList(nullptr), listIndex(0),
      level(0), baseTransform(base), originalBase(base),
      worldTransform(base), forceSum{0, 0, 0}, momentSum{0, 0, 0}, firstTransform(nullptr),
      firstMarker(nullptr), activeMarkers(nullptr), inChain(1), activeCount(1),
      mass(0), massCenter{0, 0, 0}, hasExtraRotation(0) {
    // Without a tree bone the new bone is the root of a tree of its own. With one, which may be
    // any bone of the tree, a bone already there under the same name is destroyed, and pointers to
    // it become invalid.
    if (treeBone)
        _insertInto(treeBone);
}

// Leaves the name tree first, while the links are still valid, so that the remaining bones stay
// findable. The bone owns its nodes and markers; parent and children are not touched.
KpBone::~KpBone() {
    _unlinkFromTree();
    for (int i = 0; i < transforms.count(); ++i)
        delete transforms[i];
    for (int i = 0; i < markers.count(); ++i) {
        // Cleared before the delete, so that the marker's destructor finds no bone to go back to
        // while this one is being torn down.
        markers[i]->bone = nullptr;
        delete markers[i];
    }
}

KpBone* KpBone::treeRoot() const {
    const KpBone* b = this;
    while (b->treeUp)
        b = b->treeUp;
    return const_cast<KpBone*>(b);
}

// Descends from the root of the tree by strcmp, smaller names to the left, until it meets an equal
// name or a free link. There is no rebalancing, so names inserted in sorted order form a chain.
void KpBone::_insertInto(KpBone* treeBone) {
    KpBone* node = treeBone->treeRoot();
    for (;;) {
        int c = std::strcmp(name.get(), node->name.get());
        if (c == 0) {
            // The new bone takes the old one's place; the old one is destroyed untouched.
            treeLeft = node->treeLeft;
            treeRight = node->treeRight;
            treeUp = node->treeUp;
            if (treeLeft)
                treeLeft->treeUp = this;
            if (treeRight)
                treeRight->treeUp = this;
            if (treeUp) {
                if (treeUp->treeLeft == node)
                    treeUp->treeLeft = this;
                else
                    treeUp->treeRight = this;
            }
            // The neighbours already point at the new bone. With its links cleared, the old bone's
            // destructor has nothing to unlink; otherwise it would splice these subtrees a second
            // time and damage the tree.
            node->treeLeft = node->treeRight = node->treeUp = nullptr;
            delete node;
            return;
        }
        // A reference to the link itself, so that assigning to it below stores the new bone in its
        // tree parent.
        KpBone*& link = c < 0 ? node->treeLeft : node->treeRight;
        if (!link) {
            link = this;
            treeUp = node;
            return;
        }
        node = link;
    }
}

namespace {
KpBone* rightmost(KpBone* b) {
    while (b->treeRight)
        b = b->treeRight;
    return b;
}
} // namespace

// The left subtree moves up into this bone's place and the right subtree is hung below the left
// one's rightmost bone. This keeps the order, since all names on the right are greater than those
// on the left. If M has D on the left, with H to D's right, and T on the right, D replaces M and T
// becomes the right child of H.
void KpBone::_unlinkFromTree() {
    KpBone* u = treeUp;
    KpBone* l = treeLeft;
    KpBone* r = treeRight;
    KpBone* replacement = nullptr;
    if (l) {
        replacement = l;
        if (r) {
            KpBone* m = rightmost(l);
            m->treeRight = r;
            r->treeUp = m;
        }
    } else {
        replacement = r;
    }
    // When this bone was the root, u is null and the replacement becomes the new root.
    if (replacement)
        replacement->treeUp = u;
    if (u) {
        if (u->treeLeft == this)
            u->treeLeft = replacement;
        else if (u->treeRight == this)
            u->treeRight = replacement;
    }
    treeUp = treeLeft = treeRight = nullptr;
}

// The search starts at the tree's root whichever bone is passed. A null bone, a null name and an
// unknown name all give null.
KpBone* KpBone::find(const KpBone* anyBone, const char* name) {
    if (!anyBone || !name)
        return nullptr;
    KpBone* node = anyBone->treeRoot();
    while (node) {
        int c = std::strcmp(name, node->name.get());
        if (c == 0)
            return node;
        node = c < 0 ? node->treeLeft : node->treeRight;
    }
    return nullptr;
}

// Takes ownership of the node, which the destructor deletes. The array and the linked list from
// firstTransform must hold the same nodes in the same order, and a next pointer left over from
// copying is cleared here.
void KpBone::appendTransform(KpTransformNode* node) {
    node->next = nullptr;
    if (transforms.count() == 0)
        firstTransform = node;
    else
        transforms[transforms.count() - 1]->next = node;
    // Appended last, because the line above finds the previous tail as the array's last element.
    transforms.append(node);
}

void KpBone::printOn(std::ostream& os) const {
    if (!name || !parentName) {
        os.setstate(std::ios::failbit);
        return;
    }
    os << name.get() << "     Body Name" << std::endl;
    os << parentName.get() << "     Parent Name" << std::endl;
    os << graphicsId << "    Graphics ID Number" << std::endl;
    baseTransform.printOn(os);
    os << "    Base 4 x 4 rel to Parent" << std::endl;
    if (type == kRigid)
        os << "Rigid   ";
    else if (type == kTwist)
        os << "ForeArm ";
    else if (type == kStretch)
        os << "Stretch ";
    os << " : Body Type" << std::endl;
    // Tested by bit, since a type can carry both twist and stretch, in which case both sections
    // are printed.
    if (type & kTwist) {
        os << rotationVar << "   Axial Rotation Driving Variable" << std::endl;
        os << foreArmLength << "   Fore Arm Length" << std::endl;
        axisDirection.printOn(os);
        os << "   Fore Arm Direction" << std::endl;
    }
    if (type & kStretch) {
        os << stretchVar << "   Axial Stretch Driving Variable" << std::endl;
        os << stretchLength << "   Stretch Length" << std::endl;
        axisDirection.printOn(os);
        os << "   Stretch Direction" << std::endl;
    }
    os << mass << "  Mass" << std::endl;
    massCenter.printOn(os);
    os << "  Local Mass Center" << std::endl;
    inertia.printOn(os);
    os << " Local Inertia Tensor" << std::endl;
    os << "Transformations" << std::endl;
    for (const KpTransformNode* n = firstTransform; n; n = n->next) {
        n->printOn(os);
        os << std::endl;
    }
    os << std::endl;
    os << "Markers Attached" << std::endl;
    for (const KpMarker* m = firstMarker; m; m = m->nextMarker)
        m->printOn(os);
    os << " Body has " << children.count() << " graphic children\n";
    for (int i = 0; i < children.count(); ++i)
        os << "   " << children[i]->name.get();
}

// Frees the whole tree from any of its bones, without recursion, by deleting the root again and
// again.
void KpFreeBoneTree(KpBone* anyBone) {
    if (!anyBone)
        return;
    KpBone* current = anyBone->treeRoot();
    while (current) {
        // The child is picked before the delete clears the links. The destructor joins the two
        // subtrees, so climbing from the right child leads to the new root, which is the former
        // left child when there was one.
        KpBone* nextBone = current->treeRight ? current->treeRight : current->treeLeft;
        delete current;
        current = nextBone ? nextBone->treeRoot() : nullptr;
    }
}

// ---- KpBuildModel ----

namespace {

// One node per used mapping, in the body's transform order.
void buildChain(KpBone* bone, const KhPDDBodyMap& map) {
    // The order entries are transform numbers from 1 to 6; others are skipped, and so are
    // transforms whose mapping code is 0. The nodes keep the order of the entries, not that of the
    // numbers.
    for (int k = 0; k < map.transformOrder.count() && k < KhPDDBodyMap::kTransformCount; ++k) {
        int t = map.transformOrder[k];
        if (t < 1 || t > 6 || t > map.mappings.count())
            continue;
        const KhBasicVarMapping<float>& mapping = map.mappings[t - 1];
        if (mapping.code == 0)
            continue;
        // Transforms 1 to 3 translate along X, Y and Z, 4 to 6 rotate about them.
        int kind = t <= 3 ? KpTransformNode::kTranslation : KpTransformNode::kRotation;
        // Relies on the axis constants being consecutive. Transform 5, for instance, is a rotation
        // about kXAxis + 1, the Y axis.
        int axis = (t <= 3 ? t - 1 : t - 4) + KpTransformNode::kXAxis;
        KpTransformNode* node;
        if (mapping.code > 0) {
            node = new KpTransformNode(kind, axis, mapping.code);
        } else {
            // The node's code is derived from the number of terms, not from the mapping's own
            // negative code, so it agrees with the arrays built here: two terms give -3, with
            // three coefficients and two ids, and no terms give kConstant with the constant alone.
            int terms = mapping.terms.count();
            std::vector<int> ids(terms, 0);
            std::vector<double> coefficients(terms + 1, 0.0);
            coefficients[0] = mapping.constant;
            int i = 0;
            for (KtDLListReadCursor c(mapping.terms); !c.atEnd() && i < terms; c.next(), ++i) {
                const KhVarMappingTerm* term = static_cast<const KhVarMappingTerm*>(c.data());
                ids[i] = term->sysVar;
                coefficients[i + 1] = term->factor;
            }
            node = new KpTransformNode(kind, axis,
                                       terms == 0 ? KpTransformNode::kConstant : -(terms + 1),
                                       ids.data(), coefficients.data());
        }
        bone->appendTransform(node);
    }
}

// True when every variable id the model uses lies within the problem's variables.
bool checkVariableIds(const KpBone* bone, int sysVarCount, KtMessageList* list) {
    // Reports the error itself and returns true for an id outside 1 to sysVarCount. The function
    // stops at the first bad id, so a body yields at most one message. An id in range is what lets
    // KpTransformNode::value index the values without a check.
    auto bad = [&](int id) {
        if (id >= 1 && id <= sysVarCount)
            return false;
        KtError(list, "Body '%s' uses system variable %d, which is not defined.", bone->name.get(),
                id);
        return true;
    };
    if ((bone->type & KpBone::kTwist) && bad(bone->rotationVar))
        return false;
    if ((bone->type & KpBone::kStretch) && bad(bone->stretchVar))
        return false;
    for (const KpTransformNode* n = bone->firstTransform; n; n = n->next) {
        if (n->code > 0 && bad(n->code))
            return false;
        for (int i = 0; n->code < KpTransformNode::kConstant && i < -n->code - 1; ++i)
            if (bad(n->termIds[i]))
                return false;
    }
    return true;
}

} // namespace

// The bones' parent pointers stay null here; parents are checked by name alone. Success is judged
// by errors added after the mark, so messages already in the list do not fail the build.
KpBone* KpBuildModel(const KhProbDefData& probDef, const KhBodyDefData& bodyDef,
                     KtMessageList* list) {
    KtMessageMark mark = list->mark();
    KpBone* root = new KpBone(KpRootBoneName, KpRootBoneName, KpTransform(), nullptr, 0);
    probDef.validate(list);
    int sysVarCount = probDef.maxSysVarId();
    if (!list->errorSince(mark)) {
        for (int i = 0; i < probDef.bodyMaps.count(); ++i) {
            const KhPDDBodyMap* map = probDef.bodyMaps[i];
            if (!map)
                continue;
            const char* bodyName = map->name.isNull() ? "" : map->name.chars();
            // A body with this name would replace the root in the tree and delete it, while root
            // is still used below.
            if (std::strcmp(bodyName, KpRootBoneName) == 0) {
                KtError(list, "Body name '%s' is reserved for the reference system.",
                        KpRootBoneName);
                break;
            }
            KpBone* bone = new KpBone(bodyName, map->parent.isNull() ? "" : map->parent.chars(),
                                      KpTransform(), root, map->graphicsId);
            // The type must be set before the driving variables, which depend on its bits, and
            // both before checkVariableIds, which would reject the initial 0 of a twist or stretch
            // variable.
            bone->type = map->type;
            buildChain(bone, *map);
            if (bone->type & KpBone::kTwist)
                bone->rotationVar = map->typeOneSysVar;
            if (bone->type & KpBone::kStretch)
                bone->stretchVar = map->typeTwoSysVar;
            if (!checkVariableIds(bone, sysVarCount, list))
                break;
        }
    }
    // Every body must reach the root through its parents within the number of bodies: a
    // cycle or a missing parent would make every walk up the ancestors endless or wrong.
    // Each bone's answer is kept, so that the walks of a deep chain cost its length once and
    // not once per body.
    if (!list->errorSince(mark)) {
        std::unordered_map<const KpBone*, bool> reaches; // a bone's answer once it is known
        std::unordered_map<std::string, KpBone*> byName; // KpBone::find's answers
        auto parentOf = [&](const KpBone* b) -> const KpBone* {
            auto known = byName.find(b->parentName.get());
            if (known != byName.end())
                return known->second;
            KpBone* parent = KpBone::find(root, b->parentName.get());
            byName.emplace(b->parentName.get(), parent);
            return parent;
        };
        std::vector<const KpBone*> path;
        std::unordered_map<const KpBone*, bool> onPath;
        int n = probDef.bodyMaps.count();
        for (int i = 0; i < n && !list->errorSince(mark); ++i) {
            const KhPDDBodyMap* map = probDef.bodyMaps[i];
            if (!map)
                continue;
            const KpBone* b = KpBone::find(root, map->name.isNull() ? "" : map->name.chars());
            path.clear();
            onPath.clear();
            bool result = false;
            for (;;) {
                if (!b)
                    break; // a missing parent
                // Tested before the parent is looked up, because the root names itself as its
                // parent and would otherwise be taken for a cycle.
                if (b == root) {
                    result = true;
                    break;
                }
                // An ancestor already judged settles the walk. If A hangs on B, B on C and C on
                // the root, the walk from A records all three, and the later walk from B ends at
                // its first lookup.
                auto known = reaches.find(b);
                if (known != reaches.end()) {
                    result = known->second;
                    break;
                }
                if (!onPath.emplace(b, true).second)
                    break; // a cycle
                path.push_back(b);
                b = parentOf(b);
            }
            // The bones on the path share one answer, since they all lead to the same end: the
            // root, a missing parent or a cycle.
            for (const KpBone* p : path)
                reaches[p] = result;
            if (!result)
                KtError(list, "Body '%s' does not reach %s through its parents.",
                        map->name.isNull() ? "" : map->name.chars(), KpRootBoneName);
        }
    }
    if (list->errorSince(mark)) {
        KpFreeBoneTree(root);
        return nullptr;
    }
    // Without body definitions the bones keep the default base transform and zero lengths from
    // their construction.
    if (bodyDef.bodies.count() == 0)
        return root;
    // Bodies of the problem definition that are not listed here keep their defaults too; the
    // reverse, a listed body without a bone, is an error.
    for (int i = 0; i < bodyDef.bodies.count(); ++i) {
        const KhBDBody* body = bodyDef.bodies[i];
        if (!body)
            continue;
        const char* bodyName = body->name.isNull() ? "" : body->name.chars();
        KpBone* bone = KpBone::find(root, bodyName);
        if (!bone || bone == root) {
            KtError(list,
                    "Model data file references body '%s'\nbut this body is not in the problem "
                    "definition file.",
                    bodyName);
            break;
        }
        // The translation sits in elements 12 to 14. The rotation is built from two columns of the
        // upper 3 by 3 part, and the third, elements 2, 6 and 10, is not read.
        const float* m = body->base.m;
        KpPosVector c0{m[0], m[4], m[8]};
        KpPosVector c1{m[1], m[5], m[9]};
        KpMatrix3 r;
        r.setFromAxes(c0, c1);
        r.transpose();
        // The comparison is exact: columns (1, 0, 0) and (0, 1, 0) count as unrotated, while the
        // smallest deviation gives a base with a rotation. The translation is likewise left out
        // only when its length is exactly 0.
        bool rotated =
            !(c0.x == 1 && c0.y == 0 && c0.z == 0 && c1.x == 0 && c1.y == 1 && c1.z == 0);
        KpPosVector t{m[12], m[13], m[14]};
        KpTransform base;
        if (t.length() == 0.0) {
            if (rotated)
                base = KpTransform(r);
        } else if (rotated) {
            base = KpTransform(r, t);
        } else {
            base = KpTransform(t);
        }
        // All three start equal, as in the constructor. The world transform therefore holds the
        // base relative to the parent at this point, not one composed along the ancestors.
        bone->baseTransform = base;
        bone->originalBase = base;
        bone->worldTransform = base;
        // The type comes from the problem definition, while the direction and the lengths come
        // from the body definition. Twist and stretch share the one normalized direction.
        if (bone->type & (KpBone::kTwist | KpBone::kStretch)) {
            KtPoint d = body->twistDirection();
            bone->axisDirection = {d.x, d.y, d.z};
            bone->axisDirection.normalize();
        }
        if (bone->type & KpBone::kTwist)
            bone->foreArmLength = body->typeOneLength;
        if (bone->type & KpBone::kStretch)
            bone->stretchLength = body->typeTwoValue;
    }
    if (list->errorSince(mark)) {
        KpFreeBoneTree(root);
        return nullptr;
    }
    return root;
}
