/*
 * Carries values between a frame's system variables and the coordinate systems of bodies, in both
 * directions. Applying a transform reads its value from the frame and moves or turns a
 * KtCoordSystem along one axis, while setting a value solves for the variables and writes them
 * back. Ids count from 1 and 0 means undriven, whereas the frame is indexed from 0, so the code
 * here checks an id's range and subtracts one before touching the frame. The type code stands in
 * for the concrete class and picks the downcasts. Marked views treat held variables as constants.
 */
#include "model/KaTransform.h"

#include <strings.h>

#include "math/KtCoordSystem.h"
#include "model/KaFrame.h"

// Plain pointers with a constant initial value, so they are null before dynamic initialisation
// begins and a hook installed by another static initialiser is not overwritten afterwards.
KaTranslationGLHook KaTranslationHook = nullptr;
KaRotationGLHook KaRotationHook = nullptr;
KaCombTranslationGLHook KaCombTranslationHook = nullptr;
KaCombRotationGLHook KaCombRotationHook = nullptr;

namespace {

// An axis outside 0 to 2 leaves cs unchanged, here and in rotate.
void translate(KtCoordSystem& cs, int axis, float v) {
    switch (axis) {
    case 0:
        cs.preTranslateX(v);
        break;
    case 1:
        cs.preTranslateY(v);
        break;
    case 2:
        cs.preTranslateZ(v);
        break;
    default:
        break;
    }
}

void rotate(KtCoordSystem& cs, int axis, float v) {
    switch (axis) {
    case 0:
        cs.preRotateX(v);
        break;
    case 1:
        cs.preRotateY(v);
        break;
    case 2:
        cs.preRotateZ(v);
        break;
    default:
        break;
    }
}

const char* axisText(int axis) {
    return axis == 0 ? "X" : axis == 1 ? "Y" : "Z";
}

bool hasId(const KtDArray<int>& ids, int id) {
    for (int i = 0; i < ids.count(); ++i)
        if (ids[i] == id)
            return true;
    return false;
}

} // namespace

// ---- KaSysVarComb -------------------------------------------------------------------------

KaSysVarComb::KaSysVarComb(const KtArray<float>& coefficients, const KtArray<int>& ids,
                           float constant)
    : _constant(constant) {
    // Both arrays hold one entry per term; a longer one is cut to the shorter's length.
    int n = coefficients.count() < ids.count() ? coefficients.count() : ids.count();
    // The append pairs keep _coefficients and _ids equally long, which the loops below rely on
    // when they index one array by the other's count. Three coefficients with two ids give two
    // terms.
    for (int i = 0; i < n; ++i) {
        _coefficients.append(coefficients[i]);
        _ids.append(ids[i]);
    }
}

// A term whose id lies outside 1 to numSysVars() adds nothing. With constant 1 and terms 3 and 4
// on variables worth 2 and 0, the result is 1 + 6 + 0 = 7.
float KaSysVarComb::value(const KaFrame& frame) const {
    float sum = _constant;
    for (int i = 0; i < _ids.count(); ++i) {
        int id = _ids[i];
        if (id >= 1 && id <= frame.numSysVars())
            sum += frame.value(id - 1) * _coefficients[i];
    }
    return sum;
}

// Takes the smallest step that reaches the target: with distinct ids, each usable variable moves
// by d * coefficient / s, where s is the sum of squared coefficients. For constant 1, coefficients
// 3 and 4, both variables 0 and target 26, d is 25 and s is 25, so the variables become 3 and 4,
// and 1 + 9 + 16 = 26.
void KaSysVarComb::setValue(KaFrame& frame, float target) const {
    float current = value(frame);
    float s = 0.0f;
    for (int i = 0; i < _ids.count(); ++i)
        if (_ids[i] >= 1 && _ids[i] <= frame.numSysVars())
            s += _coefficients[i] * _coefficients[i];
    // With no usable term, or only zero coefficients, nothing can take up the change; returning
    // here leaves the frame as it was and avoids dividing by zero. The negated test also catches a
    // NaN sum.
    if (!(s > 0.0f))
        return;
    // The constant cancels, so d is target minus current apart from rounding.
    float d = (target - _constant) - (current - _constant);
    for (int i = 0; i < _ids.count(); ++i) {
        int id = _ids[i];
        if (id >= 1 && id <= frame.numSysVars())
            frame.setValueAt(id - 1, frame.value(id - 1) + d * _coefficients[i] / s);
    }
}

// Breaks the line before each coefficient but the first, so the output ends without a newline and
// the caller must add one.
void KaSysVarComb::print(std::ostream& os) const {
    os << "  System Variables:" << std::endl;
    for (int i = 0; i < _coefficients.count(); ++i)
        os << "  " << _ids[i] << std::endl;
    os << "  Coefficients:" << std::endl;
    for (int i = 0; i < _coefficients.count(); ++i) {
        if (i > 0)
            os << std::endl;
        os << "  " << _coefficients[i];
    }
}

// Terms are compared by position, so the same terms in another order count as different. Values
// are compared exactly, and a NaN makes even a combination unequal to itself.
bool KaSysVarComb::operator==(const KaSysVarComb& other) const {
    if (!(_constant == other._constant))
        return false;
    if (_coefficients.count() != other._coefficients.count() || _ids.count() != other._ids.count())
        return false;
    for (int i = 0; i < _coefficients.count(); ++i)
        if (!(_coefficients[i] == other._coefficients[i]))
            return false;
    for (int i = 0; i < _ids.count(); ++i)
        if (_ids[i] != other._ids[i])
            return false;
    return true;
}

void KaSysVarComb::addTerm(int id, float coefficient) {
    _ids.append(id);
    _coefficients.append(coefficient);
}

// Rebuilds both arrays without the term, so ids and coefficients stay paired and in their order.
void KaSysVarComb::removeTerm(int position) {
    if (position < 0 || position >= _ids.count())
        return;
    KtDArray<int> ids;
    KtDArray<float> coefficients;
    for (int i = 0; i < _ids.count(); ++i) {
        if (i == position)
            continue;
        ids.append(_ids[i]);
        coefficients.append(_coefficients[i]);
    }
    _ids = ids;
    _coefficients = coefficients;
}

// The result has the same value in this frame as source, but marked variables no longer appear as
// terms. For 1 + 2a + 3b with a marked and worth 5, it is 11 + 3b. A marked id beyond the frame
// folds in as nothing, just as value() ignores it.
KaSysVarComb KaSysVarComb::foldMarked(const KaMarkedTransform& view, const KaSysVarComb& source,
                                      const KaFrame& frame) {
    KaSysVarComb result;
    float fold = 0.0f;
    for (int i = 0; i < source._ids.count(); ++i) {
        int id = source._ids[i];
        if (KaIsMarked(view.marks, id)) {
            if (id >= 1 && id <= frame.numSysVars())
                fold += source._coefficients[i] * frame.value(id - 1);
        } else {
            result.addTerm(id, source._coefficients[i]);
        }
    }
    result._constant = fold + source._constant;
    return result;
}

// ---- KaUnlockedTransform ------------------------------------------------------------------

bool KaUnlockedTransform::equals(const KaUnlockedTransform& other) const {
    return _typeCode == other._typeCode && _axis == other._axis;
}

bool KaUnlockedTransform::isDriven() const {
    return isComb() || sysVarId() != 0;
}

// Returns a new object that the caller owns, or null for a code outside 1 to 6, because decodeDof
// then leaves kind at 0.
KaUnlockedTransform* KaUnlockedTransform::createSimple(int dofCode, int sysVarId) {
    int axis = -1, kind = 0;
    decodeDof(dofCode, axis, kind);
    if (kind == 1)
        return new KaTranslation(axis, sysVarId);
    if (kind == 2)
        return new KaRotation(axis, sysVarId);
    return nullptr;
}

KaUnlockedTransform* KaUnlockedTransform::createComb(int dofCode, const KtArray<int>& ids,
                                                     const KtArray<float>& coefficients,
                                                     float constant) {
    int axis = -1, kind = 0;
    decodeDof(dofCode, axis, kind);
    if (kind == 1)
        return new KaCombTranslation(axis, coefficients, ids, constant);
    if (kind == 2)
        return new KaCombRotation(axis, coefficients, ids, constant);
    return nullptr;
}

// The casts trust the type code, so a class must pass its own code to the base constructor. The
// caller owns the copy.
KaUnlockedTransform* KaUnlockedTransform::clone() const {
    switch (_typeCode) {
    case translation:
        return new KaTranslation(static_cast<const KaTranslation&>(*this));
    case combTranslation:
        return new KaCombTranslation(static_cast<const KaCombTranslation&>(*this));
    case rotation:
        return new KaRotation(static_cast<const KaRotation&>(*this));
    case combRotation:
        return new KaCombRotation(static_cast<const KaCombRotation&>(*this));
    default:
        return nullptr;
    }
}

// Codes 1 to 3 are translations and 4 to 6 rotations, each in the order X, Y, Z: code 5 gives axis
// 1 and kind 2. A code out of range leaves both outputs untouched, so callers must initialise
// them.
void KaUnlockedTransform::decodeDof(int code, int& axis, int& kind) {
    if (code < 1 || code > 6)
        return;
    axis = (code - 1) % 3;
    kind = code <= 3 ? 1 : 2;
}

int KaUnlockedTransform::dofCode() const {
    int axis = _axis >= 0 && _axis <= 2 ? _axis : 0;
    return isTranslation() ? axis + 1 : axis + 4;
}

// Pose slots put rotations first (0 to 2) and translations after them (3 to 5), the opposite of
// the codes: Y rotation is code 5 but slot 1.
int KaUnlockedTransform::poseSlot() const {
    if (_axis < 0 || _axis > 2)
        return 3;
    return isTranslation() ? _axis + 3 : _axis;
}

KtStr KaUnlockedTransform::typeNameOf(int typeCode, bool shortForm) {
    switch (typeCode) {
    case translation:
        return shortForm ? "T" : "Translation";
    case combTranslation:
        return shortForm ? "CT" : "Combination Translation";
    case rotation:
        return shortForm ? "R" : "Rotation";
    case combRotation:
        return shortForm ? "CR" : "Combination Rotation";
    default:
        return KtStr();
    }
}

KtStr KaUnlockedTransform::axisName(bool bare) const {
    KtStr name(axisText(_axis));
    if (!bare)
        name += "Axis";
    return name;
}

KtDArray<int> KaUnlockedTransform::sysVarIds() const {
    if (const KaSysVarComb* comb = sysVarComb())
        return comb->ids();
    KtDArray<int> ids;
    if (sysVarId() > 0)
        ids.append(sysVarId());
    return ids;
}

bool KaUnlockedTransform::usesSysVar(int id) const {
    if (isSimple() && sysVarId() == 0)
        return false;
    return hasId(sysVarIds(), id);
}

void KaUnlockedTransform::setSysVarId(int id) {
    if (isSimple())
        static_cast<KaSimpleTransform*>(this)->setSysVarId(id);
}

// Not virtual: the cast selects the function of the same name in KaSimpleTransform, which hides
// this one, so the call does not recurse.
int KaUnlockedTransform::sysVarId() const {
    return isSimple() ? static_cast<const KaSimpleTransform*>(this)->sysVarId() : 0;
}

// KaSysVarComb is a second base class, so the cast must go through the concrete class for the
// pointer to be adjusted to that part of the object.
KaSysVarComb* KaUnlockedTransform::sysVarComb() {
    if (_typeCode == combTranslation)
        return static_cast<KaCombTranslation*>(this);
    if (_typeCode == combRotation)
        return static_cast<KaCombRotation*>(this);
    return nullptr;
}

const KaSysVarComb* KaUnlockedTransform::sysVarComb() const {
    return const_cast<KaUnlockedTransform*>(this)->sysVarComb();
}

// ---- simple transforms --------------------------------------------------------------------

float KaSimpleTransform::value(const KaFrame& frame) const {
    if (_sysVarId < 1 || _sysVarId > frame.numSysVars())
        return 0.0f;
    return frame.value(_sysVarId - 1);
}

void KaSimpleTransform::setValue(KaFrame& frame, float v) const {
    if (_sysVarId < 1 || _sysVarId > frame.numSysVars())
        return;
    frame.setValueAt(_sysVarId - 1, v);
}

bool KaSimpleTransform::equals(const KaUnlockedTransform& other) const {
    return KaUnlockedTransform::equals(other) && _sysVarId == other.sysVarId();
}

void KaTranslation::applyGL(const KaFrame& frame) const {
    if (KaTranslationHook)
        KaTranslationHook(*this, frame);
}

// Id 0 means undriven, so cs is not touched at all.
void KaTranslation::apply(const KaFrame& frame, KtCoordSystem& cs) const {
    if (sysVarId() == 0)
        return;
    translate(cs, axis(), value(frame));
}

void KaTranslation::print(std::ostream& os) const {
    os << "Translation  " << axisName(false) << "  " << sysVarId();
}

void KaRotation::applyGL(const KaFrame& frame) const {
    if (KaRotationHook)
        KaRotationHook(*this, frame);
}

void KaRotation::apply(const KaFrame& frame, KtCoordSystem& cs) const {
    if (sysVarId() == 0)
        return;
    rotate(cs, axis(), value(frame));
}

void KaRotation::print(std::ostream& os) const {
    os << "Rotation  " << axisName(false) << "  " << sysVarId();
}

// ---- combinations -------------------------------------------------------------------------

void KaCombTranslation::applyGL(const KaFrame& frame) const {
    if (KaCombTranslationHook)
        KaCombTranslationHook(*this, frame);
}

// There is no undriven case here: a combination without terms still moves cs by its constant.
void KaCombTranslation::apply(const KaFrame& frame, KtCoordSystem& cs) const {
    translate(cs, axis(), value(frame));
}

void KaCombTranslation::print(std::ostream& os) const {
    os << "CombTranslation  " << axisName(false) << "  " << std::endl;
    KaSysVarComb::print(os);
}

// The base comparison must come first: it proves that both type codes match, so other.sysVarComb()
// is not null when it is dereferenced.
bool KaCombTranslation::equals(const KaUnlockedTransform& other) const {
    return KaUnlockedTransform::equals(other) && *sysVarComb() == *other.sysVarComb();
}

void KaCombRotation::applyGL(const KaFrame& frame) const {
    if (KaCombRotationHook)
        KaCombRotationHook(*this, frame);
}

void KaCombRotation::apply(const KaFrame& frame, KtCoordSystem& cs) const {
    rotate(cs, axis(), value(frame));
}

void KaCombRotation::print(std::ostream& os) const {
    os << "CombRotation  " << axisName(false) << "  " << std::endl;
    KaSysVarComb::print(os);
}

bool KaCombRotation::equals(const KaUnlockedTransform& other) const {
    return KaUnlockedTransform::equals(other) && *sysVarComb() == *other.sysVarComb();
}

// ---- marked views -------------------------------------------------------------------------

bool KaMarkedTransform::unmarkedSimpleSysVarId(int& id) const {
    // Leaves id unchanged when it returns false, which covers combinations, undriven transforms
    // and held variables.
    if (!transform->isSimple())
        return false;
    int own = transform->sysVarId();
    if (own <= 0 || KaIsMarked(marks, own))
        return false;
    id = own;
    return true;
}

// A simple transform whose variable is held is named as a combination, matching the view that its
// value is now a constant: a marked "T" reads "CT".
KtStr KaMarkedTransform::typeName(bool shortForm) const {
    int code = transform->typeCode();
    int own = transform->sysVarId();
    if (transform->isSimple() && own > 0 && KaIsMarked(marks, own))
        code = code == KaUnlockedTransform::translation ? KaUnlockedTransform::combTranslation
                                                        : KaUnlockedTransform::combRotation;
    return KaUnlockedTransform::typeNameOf(code, shortForm);
}

KtDArray<int> KaMarkedTransform::unmarkedSysVarIds() const {
    KtDArray<int> all = transform->sysVarIds();
    KtDArray<int> result;
    for (int i = 0; i < all.count(); ++i)
        if (!KaIsMarked(marks, all[i]))
            result.append(all[i]);
    return result;
}

bool KaMarkedTransform::usesUnmarkedSysVar(int id) const {
    if (transform->isSimple() && transform->sysVarId() == 0)
        return false;
    return hasId(unmarkedSysVarIds(), id);
}

// ---- names --------------------------------------------------------------------------------

namespace {
// The order must match decodeDof, since the position plus one is the code: "ry" is at index 4 and
// so has code 5.
const char* const dofNames[6] = {"tx", "ty", "tz", "rx", "ry", "rz"};
}

KtStr KaDofName(int code) {
    return code >= 1 && code <= 6 ? KtStr(dofNames[code - 1]) : KtStr();
}

// Ignores case, so "RY" also gives 5. Null or an unknown name gives -1, which createSimple and
// createComb turn into null.
int KaDofCodeFromName(const char* name) {
    if (!name)
        return -1;
    for (int i = 0; i < 6; ++i)
        if (strcasecmp(name, dofNames[i]) == 0)
            return i + 1;
    return -1;
}

// For 1 + 2a + 3b with a held at 5 and b at 0, setting 20 folds to 11 + 3b, so d is 9 and b
// becomes 3. When all terms are held, the folded combination has none left and the frame stays as
// it is.
void KaMarkedTransform::setValue(KaFrame& frame, float value) const {
    if (!transform)
        return;
    if (transform->isSimple()) {
        int id = transform->sysVarId();
        if (id > 0 && !KaIsMarked(marks, id))
            transform->setValue(frame, value);
        return;
    }
    // Marked terms become part of the constant at their values in the frame, so only the
    // unmarked terms take up the change.
    KaSysVarComb::foldMarked(*this, *transform->sysVarComb(), frame).setValue(frame, value);
}
