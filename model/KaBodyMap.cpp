/*
 * Holds the ordered transforms of a body, turns them into a pose and reads them from a text
 * stream. The transform list supplies cloning, insertion and lookup; the body map built on it owns
 * its transforms and deletes them in clear, which its destructor calls. A record read by
 * readRecord, or a map filled up by completeTransforms, ends in normalizeOrder, which keeps the
 * driven transforms in their given order and fits the undriven ones around them. Transforms are
 * addressed by a code (1 to 3 translations, 4 to 6 rotations along x, y, z), by a pose slot or by
 * position. The read-only wrapper at the end collects system variable ids while taking marks into
 * account.
 */
#include "model/KaBodyMap.h"

#include <cfloat>
#include <cmath>
#include <memory>
#include <set>

#include "math/KtCoordSystem.h"
#include "math/KtQuaternion.h"
#include "math/KtRotation.h"
#include "model/KaFrame.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtStringStream.h"

// ---- KaUnlockedTransformList --------------------------------------------------------------

KaUnlockedTransformList::KaUnlockedTransformList(const KaUnlockedTransformList& other)
    : KtDArray<KaUnlockedTransform*>() {
    // The transforms are cloned rather than their pointers copied, because two body maps sharing
    // one transform would both delete it.
    appendClones(other);
}

KaUnlockedTransformList& KaUnlockedTransformList::operator=(const KaUnlockedTransformList& other) {
    if (&other == this)
        return *this;
    resize(0);
    appendClones(other);
    return *this;
}

void KaUnlockedTransformList::appendClone(const KaUnlockedTransform& t) {
    append(t.clone());
}

void KaUnlockedTransformList::appendClones(const KaUnlockedTransformList& list) {
    int n = list.count();
    for (int i = 0; i < n; ++i)
        append(list[i]->clone());
}

// Positions outside the list are clamped to its ends, so position -1 inserts at the front and one
// past the count appends. The list takes the pointer as it is, without cloning.
void KaUnlockedTransformList::insert(int position, int n, KaUnlockedTransform* t) {
    if (n <= 0)
        return;
    if (position < 0)
        position = 0;
    if (position > _count)
        position = _count;
    int old = _count;
    reallocate(old + n);
    // The tail moves from its last element backwards, so that no element is overwritten before it
    // has been moved. Inserting one at position 1 of 4 moves 3 to 4, then 2 to 3, then 1 to 2.
    for (int i = old - 1; i >= position; --i)
        _items[i + n] = _items[i];
    for (int i = 0; i < n; ++i)
        _items[position + i] = t;
}

void KaUnlockedTransformList::insertAfterPoseSlot(int slot, KaUnlockedTransform* t) {
    for (int i = 0; i < _count; ++i)
        if (_items[i]->poseSlot() == slot) {
            insert(i + 1, 1, t);
            return;
        }
}

void KaUnlockedTransformList::insertTransform(int position, int code, int id) {
    // createSimple may give null, which must not enter the list, since the loops over it use the
    // elements without a test.
    KaUnlockedTransform* t = KaUnlockedTransform::createSimple(code, id);
    if (t)
        insert(position, 1, t);
}

void KaUnlockedTransformList::insertCombTransform(int position, int code, const KtArray<int>& ids,
                                                  const KtArray<float>& coefficients,
                                                  float constant) {
    KaUnlockedTransform* t = KaUnlockedTransform::createComb(code, ids, coefficients, constant);
    if (t)
        insert(position, 1, t);
}

void KaUnlockedTransformList::replaceAt(int position, const KaUnlockedTransform& t) {
    if (position < 0 || position >= _count)
        return;
    // The clone is made before the old transform is deleted, so t may be the very transform that
    // is being replaced. A position outside the list changes nothing.
    KaUnlockedTransform* old = _items[position];
    _items[position] = t.clone();
    delete old;
}

KaUnlockedTransform* KaUnlockedTransformList::find(int typeCode, int axis) const {
    for (int i = 0; i < _count; ++i)
        if (_items[i]->typeCode() == typeCode && _items[i]->axis() == axis)
            return _items[i];
    return nullptr;
}

KaUnlockedTransform* KaUnlockedTransformList::transformAtPoseSlot(int slot) const {
    for (int i = 0; i < _count; ++i)
        if (_items[i]->poseSlot() == slot)
            return _items[i];
    return nullptr;
}

// Matches are added to whatever out already holds, and the pointers still belong to the list.
void KaUnlockedTransformList::transformsUsingSysVar(KtList<KaUnlockedTransform*>& out,
                                                    int id) const {
    for (int i = 0; i < _count; ++i)
        if (_items[i]->usesSysVar(id))
            out.append(_items[i]);
}

// ---- KaBodyMapAttribute -------------------------------------------------------------------

KtStr KaBodyMapAttribute::frameTagName(int bodyId) const {
    KtStr name;
    // Body 3 with an attribute without a name gives "body3.", so setValue and value agree on the
    // tag in that case too.
    name.format("body%d.%s", bodyId, this->name.isNull() ? "" : this->name.chars());
    return name;
}

void KaBodyMapAttribute::setValue(KaFrame& frame, int bodyId, double x) const {
    // An attribute lives in a frame value when its id lies within the frame, otherwise in a text
    // tag of the frame. value makes the same test, so both must change together.
    if (sysVarId >= 1 && sysVarId <= frame.numSysVars()) {
        // Kinds 3 and 4 hold whole numbers, with halves rounded up: 2.5 becomes 3 and -2.5 becomes
        // -2. Kind 4 is then limited to 0 or 1, so 1.7 rounds to 2 and ends as 1.
        if (kind == 3 || kind == 4)
            x = std::floor(x + 0.5);
        if (kind == 4)
            x = x < 0.0 ? 0.0 : x > 1.0 ? 1.0 : x;
        frame.setValueAt(sysVarId - 1, float(x));
        return;
    }
    KtOSStream text;
    KtWriteDouble(text, x);
    KaSetTag(frame.tags(), frameTagName(bodyId), KtStr(text.text()));
}

bool KaBodyMapAttribute::value(const KaFrame& frame, int bodyId, double* out) const {
    if (sysVarId >= 1 && sysVarId <= frame.numSysVars()) {
        *out = frame.value(sysVarId - 1);
        return true;
    }
    KtStr text = KaFindTag(frame.tags(), frameTagName(bodyId));
    double v;
    // A missing tag, text that is no number and a value that is not finite all count as no value,
    // and out is left untouched.
    if (text.isNull() || !text.toDouble(&v) || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

// ---- KaUnlockedBodyMap --------------------------------------------------------------------

KaUnlockedBodyMap::KaUnlockedBodyMap() : _bodyId(-1), _factorIds{0, 0, 0} {}

KaUnlockedBodyMap::KaUnlockedBodyMap(int bodyId, const KtList<int>& order, const KtList<int>& ids)
    : KaUnlockedBodyMap() {
    _bodyId = bodyId;
    setTransforms(order, ids);
}

KaUnlockedBodyMap::KaUnlockedBodyMap(const KaUnlockedBodyMap& other)
    : KaUnlockedTransformList(other),
      _bodyId(other._bodyId), _factorIds{other._factorIds[0], other._factorIds[1],
                                         other._factorIds[2]},
      _attributes(other._attributes) {}

KaUnlockedBodyMap& KaUnlockedBodyMap::operator=(const KaUnlockedBodyMap& other) {
    // Assigning a map to itself has to stop here, because the loop below would delete the very
    // transforms that are to be cloned.
    if (&other == this)
        return *this;
    for (int i = _count - 1; i >= 0; --i)
        delete _items[i];
    resize(0);
    appendClones(other);
    _bodyId = other._bodyId;
    _attributes = other._attributes;
    return *this;
}

KaUnlockedBodyMap::~KaUnlockedBodyMap() {
    clear();
}

// The elements are deleted one by one because resize only drops the pointers. The body id and the
// attributes are kept.
void KaUnlockedBodyMap::clear() {
    for (int i = _count - 1; i >= 0; --i)
        delete _items[i];
    resize(0);
    _factorIds[0] = _factorIds[1] = _factorIds[2] = 0;
}

// order gives the sequence of the codes, while ids is indexed by code, not by position. With order
// 4, 1 and ids 7, 0, 0, 9 the map gets code 4 with id 9, then code 1 with id 7. At most six
// entries are used, and codes out of range or without an id are skipped. The order is kept as
// given; normalizeOrder is not called.
void KaUnlockedBodyMap::setTransforms(const KtList<int>& order, const KtList<int>& ids) {
    clear();
    for (int i = 0; i < order.count() && i < 6; ++i) {
        int code = *static_cast<const int*>(order[i]);
        if (code < 1 || code > 6 || code > ids.count())
            continue;
        int id = *static_cast<const int*>(ids[code - 1]);
        if (KaUnlockedTransform* t = KaUnlockedTransform::createSimple(code, id))
            append(t);
    }
}

void KaUnlockedBodyMap::addTransform(int code, int id) {
    if (KaUnlockedTransform* t = KaUnlockedTransform::createSimple(code, id))
        append(t);
}

void KaUnlockedBodyMap::addCombTransform(int code, const KtArray<int>& ids,
                                         const KtArray<float>& coefficients, float constant) {
    if (KaUnlockedTransform* t = KaUnlockedTransform::createComb(code, ids, coefficients, constant))
        append(t);
}

// Rearranges the pointers without creating or deleting a transform. If rz then tx are driven and
// the other four are not, ty and tz follow tx, ry follows rz and rx follows ry, giving rz ry rx tx
// ty tz. With no driven transform at all the result is tx ty tz rz ry rx.
void KaUnlockedBodyMap::normalizeOrder() {
    KaUnlockedTransformList ordered;
    for (int i = 0; i < _count; ++i)
        if (_items[i]->isDriven())
            ordered.append(_items[i]);
    // Pose slots: 0 rx, 1 ry, 2 rz, 3 tx, 4 ty, 5 tz. Each undriven one is taken from the map
    // as it still stands and placed after its predecessor in the fixed order tx ty tz rz ry rx.
    struct Step {
        bool driven;
        int slot;
        int after; // -1: to the front
    };
    // The rows must stay in this order: each undriven transform looks for its predecessor in the
    // new list, so that one has to be placed already.
    const Step steps[6] = {
        {hasTranslationX(), 3, -1}, {hasTranslationY(), 4, 3}, {hasTranslationZ(), 5, 4},
        {hasRotationZ(), 2, 5},     {hasRotationY(), 1, 2},    {hasRotationX(), 0, 1},
    };
    // Starts with the driven transforms, so the last pass can tell which pointers of the map are
    // still missing from the new list.
    std::set<const KaUnlockedTransform*> placed(ordered.items(), ordered.items() + ordered.count());
    for (const Step& step : steps) {
        if (step.driven)
            continue;
        KaUnlockedTransform* t = nullptr;
        for (int i = 0; i < _count; ++i)
            if (_items[i]->poseSlot() == step.slot && !_items[i]->isDriven()) {
                t = _items[i];
                break;
            }
        if (!t)
            continue;
        if (step.after < 0)
            ordered.insert(0, 1, t);
        else if (ordered.transformAtPoseSlot(step.after))
            ordered.insertAfterPoseSlot(step.after, t);
        else
            ordered.insert(0, 1, t);
        placed.insert(t);
    }
    // Anything not placed (a second undriven transform of one slot in an incomplete map) keeps
    // its place at the end, so that nothing the map owns is lost.
    for (int i = 0; i < _count; ++i)
        if (!placed.count(_items[i]))
            ordered.append(_items[i]);
    resize(0);
    for (int i = 0; i < ordered.count(); ++i)
        append(ordered[i]);
    // The pointers are back in the map, which owns them; the helper list lets go of its copies.
    ordered.resize(0);
}

void KaUnlockedBodyMap::completeTransforms() {
    // Indexed by the code itself, so element 0 stays unused: translations of axis 0 to 2 have
    // codes 1 to 3, rotations 4 to 6.
    bool present[7] = {false, false, false, false, false, false, false};
    for (int i = 0; i < _count; ++i)
        present[_items[i]->dofCode()] = true;
    for (int axis = 0; axis < 3; ++axis)
        if (!present[axis + 1])
            append(new KaTranslation(axis, 0));
    for (int axis = 0; axis < 3; ++axis)
        if (!present[axis + 4])
            append(new KaRotation(axis, 0));
    // The new transforms were appended at the end, so the map has to be sorted again to bring them
    // to their places.
    normalizeOrder();
}

namespace {

// Stream extraction of a value; false when the stream failed.
template <class T> bool extract(std::istream& is, T& value) {
    is >> value;
    return bool(is);
}

// A double that is stored as a float: false, with the stream failed, for a value beyond float
// range, which would be stored as an infinity that no writer can save.
bool extractFloat(std::istream& is, double& value) {
    if (!extract(is, value))
        return false;
    // The comparison is negated so that a NaN, for which every ordered comparison is false, is
    // refused as well. A value of 1e39 reads fine as a double but fails here.
    if (!(std::fabs(value) <= double(FLT_MAX))) {
        is.setstate(std::ios::failbit);
        return false;
    }
    return true;
}

} // namespace

KaUnlockedBodyMap* KaUnlockedBodyMap::read(std::istream& is) {
    // The map stays in the unique_ptr until the record has been read completely, so a failed read
    // frees it and gives null. On success the caller owns the result.
    std::unique_ptr<KaUnlockedBodyMap> map(new KaUnlockedBodyMap);
    if (!map->readRecord(is))
        return nullptr;
    return map.release();
}

// A record is the body id, six codes giving the order of the transforms, then six entries in the
// fixed order of codes 1 to 6. The transforms are appended only after everything has been read, so
// a failure leaves the list as it was. Nothing is cleared first: the map is expected to be empty,
// as read provides it.
bool KaUnlockedBodyMap::readRecord(std::istream& is) {
    int bodyId;
    if (!extract(is, bodyId)) {
        KtReportError("Error reading body id\n");
        return false;
    }
    _bodyId = bodyId;
    int codes[6];
    for (int k = 0; k < 6; ++k) {
        if (!extract(is, codes[k])) {
            KtReportError("Cannot read transformation type for body id %d.", bodyId);
            return false;
        }
        if (codes[k] < 1 || codes[k] > 6) {
            KtReportError("Invalid transformation type (%d) for body id %d.", codes[k], bodyId);
            return false;
        }
        // A repeated code would put one transform into the map twice.
        for (int j = 0; j < k; ++j)
            if (codes[j] == codes[k]) {
                KtReportError("Repeated transformation type (%d) for body id %d.", codes[k],
                              bodyId);
                return false;
            }
    }
    // Holds the transforms by code until the order is applied; on an early return they are freed
    // with the array.
    std::unique_ptr<KaUnlockedTransform> entries[6];
    for (int k = 1; k <= 6; ++k) {
        int v;
        if (!extract(is, v)) {
            KtReportError("Unable to read system variable id for transform #%d, body %d.", k,
                          bodyId);
            return false;
        }
        // An entry of 0 or more is a plain system variable id. A negative one announces a linear
        // combination: -1 has a constant and no pairs, -3 a constant and two pairs of id and
        // coefficient.
        if (v >= 0) {
            entries[k - 1].reset(KaUnlockedTransform::createSimple(k, v));
            continue;
        }
        double constant;
        if (!extractFloat(is, constant)) {
            KtReportError("Unable to read constant for linear combination for transform #%d, "
                          "body %d.",
                          k, bodyId);
            return false;
        }
        // Widened before the sign changes, because the smallest int has no positive counterpart in
        // an int.
        long long n = -(long long)v - 1;
        KtDArray<int> ids;
        KtDArray<float> coefficients;
        for (long long j = 0; j < n; ++j) {
            int id;
            double coefficient;
            if (!extract(is, id) || !extractFloat(is, coefficient)) {
                KtReportError("Cannot read sysvar/coefficent pair for transform #%d, body id %d.",
                              k, bodyId);
                return false;
            }
            if (id < 1) {
                KtReportError("Invalid system variable id in linear combination for transform "
                              "#%d, body id %d.",
                              k, bodyId);
                return false;
            }
            ids.append(id);
            coefficients.append(float(coefficient));
        }
        entries[k - 1].reset(
            KaUnlockedTransform::createComb(k, ids, coefficients, float(constant)));
    }
    // The codes are six different numbers from 1 to 6, so each entry is released exactly once and
    // none is left behind. Codes 4 5 6 1 2 3 put the rotations ahead of the translations.
    for (int k = 0; k < 6; ++k)
        append(entries[codes[k] - 1].release());
    normalizeOrder();
    return true;
}

bool KaUnlockedBodyMap::_hasDriven(int axis, bool translation) const {
    for (int i = 0; i < _count; ++i) {
        const KaUnlockedTransform* t = _items[i];
        // With translation false this matches the transforms that are not translations, so one
        // loop serves both kinds.
        if (t->axis() == axis && t->isTranslation() == translation && t->isDriven())
            return true;
    }
    return false;
}

bool KaUnlockedBodyMap::hasTranslation() const {
    return hasTranslationX() || hasTranslationY() || hasTranslationZ();
}

bool KaUnlockedBodyMap::hasRotation() const {
    return hasRotationX() || hasRotationY() || hasRotationZ();
}

KaUnlockedTransform* KaUnlockedBodyMap::transformForDof(int code) const {
    if (code < 1 || code > 6)
        return nullptr;
    for (int i = 0; i < _count; ++i)
        if (_items[i]->dofCode() == code)
            return _items[i];
    return nullptr;
}

int KaUnlockedBodyMap::dofCodeAt(int position) const {
    if (position < 0 || position >= _count)
        return -1;
    return _items[position]->dofCode();
}

// Always gives six entries: positions past the end of the map yield -1, so a map with four
// transforms ends in two of them.
void KaUnlockedBodyMap::dofOrder(KtList<int>& out) const {
    out.clear();
    for (int i = 0; i < 6; ++i)
        out.append(dofCodeAt(i));
}

// Axes are numbered 1 to 3 here, unlike the 0 to 2 of axis(). Only as many elements are written as
// there are rotations, up to max; the rest of out keeps its old content.
void KaUnlockedBodyMap::_rotationAxes(int* out, int max) const {
    int n = 0;
    for (int i = 0; i < _count && n < max; ++i)
        if (_items[i]->isRotation())
            out[n++] = _items[i]->axis() + 1;
}

void KaUnlockedBodyMap::rotationOrder(int order[3]) const {
    _rotationAxes(order, 3);
}

void KaUnlockedBodyMap::rotationOrder(KtArray<int>& order) const {
    // The limit follows the array's own size, so a shorter array is filled only as far as it
    // reaches and is not enlarged.
    _rotationAxes(order.items(), order.count() < 3 ? order.count() : 3);
}

void KaUnlockedBodyMap::rotationOrderFromDofs(KtArray<int>& order) const {
    int n = 0;
    int max = order.count() < 3 ? order.count() : 3;
    for (int i = 0; i < 6 && n < max; ++i) {
        int code = dofCodeAt(i);
        // Codes 4 to 6 become axes 1 to 3, the same numbering that _rotationAxes gives. The -1 of
        // an empty position fails the test.
        if (code >= 4 && code <= 6)
            order[n++] = code - 3;
    }
}

void KaUnlockedBodyMap::rotationAxesDriven(KtDArray<int>& out) const {
    out.resize(0);
    for (int i = 0; i < _count; ++i)
        if (_items[i]->isRotation() && _items[i]->isDriven())
            out.append(_items[i]->axis() + 1);
}

// Appends to out without clearing it. An id used by several transforms appears once for each use.
void KaUnlockedBodyMap::sysVarIds(KtDArray<int>& out) const {
    for (int i = 0; i < _count; ++i) {
        KtDArray<int> ids = _items[i]->sysVarIds();
        for (int k = 0; k < ids.count(); ++k)
            out.append(ids[k]);
    }
}

// Gives at most one id for each translation: a combination of ids 5 and 8 contributes only 5, and
// a transform without ids nothing, so the positions in out need not match the axes.
void KaUnlockedBodyMap::translationSysVarIds(KtDArray<int>& out) const {
    for (int i = 0; i < _count; ++i)
        if (_items[i]->isTranslation()) {
            KtDArray<int> ids = _items[i]->sysVarIds();
            if (ids.count())
                out.append(ids[0]);
        }
}

void KaUnlockedBodyMap::rotationSysVarIds(KtDArray<int>& out) const {
    for (int i = 0; i < _count; ++i)
        if (_items[i]->isRotation()) {
            KtDArray<int> ids = _items[i]->sysVarIds();
            if (ids.count())
                out.append(ids[0]);
        }
}

bool KaUnlockedBodyMap::usesSysVar(int id) const {
    for (int i = 0; i < _count; ++i)
        if (_items[i]->usesSysVar(id))
            return true;
    return false;
}

const KaBodyMapAttribute* KaUnlockedBodyMap::findAttribute(const KtStr& name, int* index) const {
    for (int i = 0; i < _attributes.count(); ++i) {
        const KtStr& own = _attributes[i].name;
        // A missing name matches only an attribute that has none as well; otherwise upper and
        // lower case are treated alike. The null test comes first, so compareNoCase is reached
        // only when both names exist.
        bool same = own.isNull() || name.isNull() ? own.isNull() && name.isNull()
                                                  : own.compareNoCase(name.chars()) == 0;
        if (same) {
            if (index)
                *index = i;
            return &_attributes[i];
        }
    }
    if (index)
        *index = -1;
    return nullptr;
}

bool KaUnlockedBodyMap::hasInterpolatedAttributes() const {
    for (int i = 0; i < _attributes.count(); ++i)
        if (_attributes[i].kind >= 1 && _attributes[i].kind <= 4)
            return true;
    return false;
}

void KaUnlockedBodyMap::localPose(const KaFrame& frame, KtCoordSystem& out) const {
    out = KtCoordSystem();
    // Each transform works on the result of those before it, so changing the list order changes
    // the pose.
    for (int i = 0; i < _count; ++i)
        _items[i]->apply(frame, out);
}

void KaUnlockedBodyMap::rotationQuaternion(const KaFrame& frame, KtQuaternion& out) const {
    KtCoordSystem pose;
    localPose(frame, pose);
    KtMatrix3 rotation;
    pose.getRotation(rotation);
    KtMatrix3ToQuaternion(rotation, out);
}

// Transforms and attributes are compared position by position, so the same ones in another order
// count as different. The body id is left out and compared only by operator==. Attribute names
// must match exactly here, unlike in findAttribute.
bool KaUnlockedBodyMap::sameContents(const KaUnlockedBodyMap& other) const {
    if (_count != other._count)
        return false;
    for (int i = 0; i < _count; ++i)
        if (!_items[i]->equals(*other._items[i]))
            return false;
    if (_attributes.count() != other._attributes.count())
        return false;
    for (int i = 0; i < _attributes.count(); ++i) {
        const KaBodyMapAttribute& a = _attributes[i];
        const KaBodyMapAttribute& b = other._attributes[i];
        if (a.name != b.name || a.sysVarId != b.sysVarId || a.kind != b.kind)
            return false;
    }
    return true;
}

bool KaUnlockedBodyMap::operator==(const KaUnlockedBodyMap& other) const {
    return _bodyId == other._bodyId && sameContents(other);
}

void KaUnlockedBodyMap::print(std::ostream& os) const {
    os << _bodyId << "  ";
    for (int i = 0; i < _count; ++i) {
        if (i > 0)
            os << std::endl;
        _items[i]->print(os);
    }
}

std::ostream& operator<<(std::ostream& os, const KaUnlockedBodyMap& map) {
    map.print(os);
    return os;
}

// table[id - 1] is the new id of an old one; ids outside the table, among them 0, stay as they
// are. Each id is looked up just once, so a table that swaps ids works: with 2, 1 id 1 becomes 2
// and id 2 becomes 1.
void KaUnlockedBodyMap::remapSysVarIds(const KtArray<int>& table) {
    int n = table.count();
    for (int i = 0; i < _count; ++i) {
        KaUnlockedTransform* t = _items[i];
        if (KaSysVarComb* comb = t->sysVarComb()) {
            KtDArray<int> ids = comb->ids();
            KtDArray<float> coefficients = comb->coefficients();
            // The ids are changed in a copy and the combination is rebuilt from it, with its
            // coefficients and constant carried over.
            for (int k = 0; k < ids.count(); ++k)
                if (ids[k] >= 1 && ids[k] <= n)
                    ids[k] = table[ids[k] - 1];
            *comb = KaSysVarComb(coefficients, ids, comb->constant());
        } else {
            int id = t->sysVarId();
            if (id >= 1 && id <= n)
                t->setSysVarId(table[id - 1]);
        }
    }
}

// ---- KaReadOnlyBodyMapWrapper -------------------------------------------------------------

bool KaReadOnlyBodyMapWrapper::sameMarks(const KaReadOnlyBodyMapWrapper& other) const {
    // Null marks and an empty set mean the same, so two wrappers without marked variables are
    // equal whatever their marksInForce say. It is compared only when both sides have marked
    // variables.
    bool mine = marks && !marks->markedSysVars.empty();
    bool theirs = other.marks && !other.marks->markedSysVars.empty();
    if (!mine && !theirs)
        return true;
    if (mine != theirs)
        return false;
    return marks->markedSysVars == other.marks->markedSysVars &&
           marks->marksInForce == other.marks->marksInForce;
}

// Unlike the evaluation functions, the three collecting methods use map without a null test, so
// the wrapper must hold one. They append to out.
void KaReadOnlyBodyMapWrapper::unmarkedSysVarIds(KtDArray<int>& out) const {
    for (int i = 0; i < map->count(); ++i) {
        KtDArray<int> ids = KaMarkedTransform((*map)[i], marks).unmarkedSysVarIds();
        for (int k = 0; k < ids.count(); ++k)
            out.append(ids[k]);
    }
}

void KaReadOnlyBodyMapWrapper::translationSysVarIds(KtDArray<int>& out) const {
    for (int i = 0; i < map->count(); ++i)
        if ((*map)[i]->isTranslation()) {
            // The first id is taken after marked ones are dropped, so a combination whose first id
            // is marked can still contribute a later one.
            KtDArray<int> ids = KaMarkedTransform((*map)[i], marks).unmarkedSysVarIds();
            if (ids.count())
                out.append(ids[0]);
        }
}

void KaReadOnlyBodyMapWrapper::rotationSysVarIds(KtDArray<int>& out) const {
    for (int i = 0; i < map->count(); ++i)
        if ((*map)[i]->isRotation()) {
            KtDArray<int> ids = KaMarkedTransform((*map)[i], marks).unmarkedSysVarIds();
            if (ids.count())
                out.append(ids[0]);
        }
}
