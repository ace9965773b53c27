/*
 * Manages the mode objects a scaling body owns through raw pointers: copying clones them, setters
 * replace them and the destructor deletes them. Assignment must release the old objects before
 * copying, because the copy step overwrites the pointers without deleting anything. Comparison
 * goes by value through each object's virtual equals.
 */
#include "probdata/KhUDScalingBody.h"

namespace {

template <class T> T* cloneOrNull(const T* object) {
    // The virtual clone keeps the dynamic class although T is only the family's base class.
    return object ? object->clone() : nullptr;
}

// The same pointer, or both present and equal.
template <class T> bool sameOrEqual(const T* a, const T* b) {
    if (a == b)
        return true;
    // Two nulls have already matched above, so a single null means unequal.
    return a && b && a->equals(*b);
}

// Deletes the object held unless it is the one given, and holds the given one.
template <class T> void replaceOwned(T*& held, T* value) {
    // Setting the object already held must not delete it, or the body would keep a dangling
    // pointer.
    if (value != held)
        delete held;
    held = value;
}

} // namespace

KhUDScalingBody::KhUDScalingBody(const KhUDScalingBody& other) {
    _copyFrom(other);
}

KhUDScalingBody& KhUDScalingBody::operator=(const KhUDScalingBody& other) {
    // Without this test, self-assignment would delete the very objects about to be cloned.
    if (this != &other) {
        _deleteModes();
        _copyFrom(other);
    }
    return *this;
}

KhUDScalingBody::~KhUDScalingBody() {
    _deleteModes();
}

void KhUDScalingBody::_deleteModes() {
    delete orientation;
    delete locals;
    delete factorX;
    delete factorY;
    delete factorZ;
    // Cleared so that a later delete, such as the destructor's, cannot free them twice.
    orientation = nullptr;
    locals = nullptr;
    factorX = factorY = factorZ = nullptr;
}

void KhUDScalingBody::_copyFrom(const KhUDScalingBody& other) {
    number = other.number;
    name = other.name;
    scaleType = other.scaleType;
    children = other.children;
    orientation = cloneOrNull(other.orientation);
    locals = cloneOrNull(other.locals);
    factorX = cloneOrNull(other.factorX);
    factorY = cloneOrNull(other.factorY);
    factorZ = cloneOrNull(other.factorZ);
}

void KhUDScalingBody::setOrientation(KhUDScaleOrient* value) {
    replaceOwned(orientation, value);
}

void KhUDScalingBody::setLocals(KhUDLocals* value) {
    replaceOwned(locals, value);
}

// Each factor needs its own object; one pointer given to two setters would be deleted twice.
void KhUDScalingBody::setFactorX(KhUDScaleFactor* value) {
    replaceOwned(factorX, value);
}

void KhUDScalingBody::setFactorY(KhUDScaleFactor* value) {
    replaceOwned(factorY, value);
}

void KhUDScalingBody::setFactorZ(KhUDScaleFactor* value) {
    replaceOwned(factorZ, value);
}

bool KhUDScalingBody::operator==(const KhUDScalingBody& other) const {
    if (this == &other)
        return true;
    if (number != other.number || name != other.name)
        return false;
    if (children.count() != other.children.count())
        return false;
    for (int i = 0; i < children.count(); ++i)
        if (children[i] != other.children[i])
            return false;
    return sameOrEqual(orientation, other.orientation) && sameOrEqual(factorX, other.factorX) &&
           sameOrEqual(factorY, other.factorY) && sameOrEqual(factorZ, other.factorZ);
}
