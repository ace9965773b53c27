#include "probdata/KhUDScalingBody.h"

namespace {

template <class T> T* cloneOrNull(const T* object) {
    return object ? object->clone() : nullptr;
}

// The same pointer, or both present and equal.
bool sameFactor(const KhUDScaleFactor* a, const KhUDScaleFactor* b) {
    if (a == b)
        return true;
    return a && b && a->equals(*b);
}

} // namespace

KhUDScalingBody::KhUDScalingBody(const KhUDScalingBody& other) {
    _copyFrom(other);
}

KhUDScalingBody& KhUDScalingBody::operator=(const KhUDScalingBody& other) {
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
    if (value != orientation)
        delete orientation;
    orientation = value;
}

void KhUDScalingBody::setLocals(KhUDLocals* value) {
    if (value != locals)
        delete locals;
    locals = value;
}

void KhUDScalingBody::setFactorX(KhUDScaleFactor* value) {
    if (value != factorX)
        delete factorX;
    factorX = value;
}

void KhUDScalingBody::setFactorY(KhUDScaleFactor* value) {
    if (value != factorY)
        delete factorY;
    factorY = value;
}

void KhUDScalingBody::setFactorZ(KhUDScaleFactor* value) {
    if (value != factorZ)
        delete factorZ;
    factorZ = value;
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
    if ((orientation == nullptr) != (other.orientation == nullptr))
        return false;
    if (orientation && !orientation->equals(*other.orientation))
        return false;
    return sameFactor(factorX, other.factorX) && sameFactor(factorY, other.factorY) &&
           sameFactor(factorZ, other.factorZ);
}
