/*
 * Implements cloning, printing and value comparison for four families of classes: markers, scale
 * orientations, scale factors and ways of determining local coordinates. A derived equals lets its
 * parent's version settle the dynamic class and the shared fields, then casts the other object and
 * compares the fields it adds. The print methods of the factor and locals classes take their label
 * from the name functions at the end, using the object's mode. The mode numbers set by the
 * constructors must therefore stay in step with those tables. Each clone returns a new object that
 * the caller must delete.
 */
#include "probdata/KhUDModes.h"

#include <ostream>
#include <typeinfo>

namespace {

bool sameInts(const KtArray<int>& a, const KtArray<int>& b) {
    // The loop below indexes b up to a's count, so the counts must match first. Order matters: 3,
    // 7 and 7, 3 differ, while two empty lists are equal.
    if (a.count() != b.count())
        return false;
    for (int i = 0; i < a.count(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// "[  " then every number followed by two blanks, then "]".
void printInts(std::ostream& os, const KtArray<int>& values) {
    // Values 3 and 7 give "[  3  7  ]", and an empty list gives "[  ]".
    os << "[  ";
    for (int i = 0; i < values.count(); ++i)
        os << values[i] << "  ";
    os << "]";
}

} // namespace

// ---- Markers ----

KhUDMarker* KhUDMarker::clone() const {
    // A derived class needs its own clone, as the ones here have; otherwise a call through a base
    // pointer would copy only the base part and lose the dynamic class.
    return new KhUDMarker(*this);
}

bool KhUDMarker::equals(const KhUDMarker& other) const {
    // typeid sees the dynamic class, so a plain marker with firstFrame 0 never equals a
    // KhUDTempMarker with the same id.
    return typeid(*this) == typeid(other) && id == other.id && firstFrame == other.firstFrame;
}

KhUDTempMarker* KhUDTempMarker::clone() const {
    // The operator new inherited from KhUDMarker serves this larger record too, asking for its
    // full size. The virtual destructor makes a delete through a KhUDMarker pointer release that
    // same size.
    return new KhUDTempMarker(*this);
}

bool KhUDTempMarker::equals(const KhUDMarker& other) const {
    // Keeps a marker equal to itself even when a coordinate is NaN, which the exact float
    // comparison below would reject.
    if (&other == this)
        return true;
    if (!KhUDMarker::equals(other))
        return false;
    // The parent's check has already established the same class, so the cast is there to reach the
    // added fields.
    const KhUDTempMarker* o = dynamic_cast<const KhUDTempMarker*>(&other);
    return o && x == o->x && y == o->y && z == o->z && name == o->name;
}

// ---- Scale orientation ----

KhUDScaleOrient* KhUDScaleOrient::clone() const {
    return new KhUDScaleOrient(*this);
}

void KhUDScaleOrient::print(std::ostream& os) const {
    os << "KhUDScaleOrient (Base Class)";
}

// The mode is a public field and can be changed after construction, so equal classes alone do not
// settle it. KhUDSOUnscaled and KhUDSOBodyLocalAxes add no fields and use this version as it is.
bool KhUDScaleOrient::equals(const KhUDScaleOrient& other) const {
    // The same class first, asked of both sides, so that a comparison never depends on which
    // side asks.
    return typeid(*this) == typeid(other) && mode == other.mode;
}

KhUDSOUnscaled* KhUDSOUnscaled::clone() const {
    return new KhUDSOUnscaled(*this);
}

KhUDSOBodyLocalAxes* KhUDSOBodyLocalAxes::clone() const {
    return new KhUDSOBodyLocalAxes(*this);
}

KhUDSOOriginToChild* KhUDSOOriginToChild::clone() const {
    return new KhUDSOOriginToChild(*this);
}

bool KhUDSOOriginToChild::equals(const KhUDScaleOrient& other) const {
    if (!KhUDScaleOrient::equals(other))
        return false;
    // When called from KhUDSOOriginToChildDir::equals both objects are of that derived class, and
    // the cast to this parent class still succeeds.
    const KhUDSOOriginToChild* o = dynamic_cast<const KhUDSOOriginToChild*>(&other);
    return o && childBody == o->childBody;
}

KhUDSOOriginToChildDir* KhUDSOOriginToChildDir::clone() const {
    return new KhUDSOOriginToChildDir(*this);
}

bool KhUDSOOriginToChildDir::equals(const KhUDScaleOrient& other) const {
    // Calls the direct parent rather than KhUDScaleOrient, so that childBody is compared along
    // with class and mode.
    if (!KhUDSOOriginToChild::equals(other))
        return false;
    const KhUDSOOriginToChildDir* o = dynamic_cast<const KhUDSOOriginToChildDir*>(&other);
    return o && x == o->x && y == o->y && z == o->z;
}

KhUDSOAxes* KhUDSOAxes::clone() const {
    return new KhUDSOAxes(*this);
}

bool KhUDSOAxes::equals(const KhUDScaleOrient& other) const {
    if (!KhUDScaleOrient::equals(other))
        return false;
    const KhUDSOAxes* o = dynamic_cast<const KhUDSOAxes*>(&other);
    // Vectors are compared component by component without normalising: axes 1, 0, 0 and 2, 0, 0
    // share a direction but are unequal.
    return o && axisX == o->axisX && axisY == o->axisY && axisZ == o->axisZ &&
           planeX == o->planeX && planeY == o->planeY && planeZ == o->planeZ;
}

// ---- Scale factors ----

KhUDScaleFactor* KhUDScaleFactor::clone() const {
    return new KhUDScaleFactor(*this);
}

void KhUDScaleFactor::print(std::ostream& os) const {
    // The derived factor classes all override print, so this text appears only for an object of
    // the base class itself.
    os << "KhUDScaleFactor (Base Class)";
}

bool KhUDScaleFactor::equals(const KhUDScaleFactor& other) const {
    // The same class first, asked of both sides, so that a comparison never depends on which
    // side asks.
    return typeid(*this) == typeid(other) && mode == other.mode;
}

std::ostream& operator<<(std::ostream& os, const KhUDScaleFactor& factor) {
    // The virtual call selects the text of the dynamic class, so a factor held by base reference
    // still prints its own details.
    factor.print(os);
    return os;
}

KhUDSFPrescribed* KhUDSFPrescribed::clone() const {
    return new KhUDSFPrescribed(*this);
}

void KhUDSFPrescribed::print(std::ostream& os) const {
    // On a stream with default formatting, mode 1 and value 2.5 give "Prescribed 2.5".
    os << KhUDScaleFactorName(mode) << " " << value;
}

bool KhUDSFPrescribed::equals(const KhUDScaleFactor& other) const {
    if (!KhUDScaleFactor::equals(other))
        return false;
    const KhUDSFPrescribed* o = dynamic_cast<const KhUDSFPrescribed*>(&other);
    return o && value == o->value;
}

KhUDSFMeasured* KhUDSFMeasured::clone() const {
    return new KhUDSFMeasured(*this);
}

void KhUDSFMeasured::print(std::ostream& os) const {
    os << KhUDScaleFactorName(mode) << " Unscaled value:" << unscaledValue
       << " Measured file Pos:" << measuredFilePosition;
}

bool KhUDSFMeasured::equals(const KhUDScaleFactor& other) const {
    if (!KhUDScaleFactor::equals(other))
        return false;
    const KhUDSFMeasured* o = dynamic_cast<const KhUDSFMeasured*>(&other);
    return o && unscaledValue == o->unscaledValue &&
           measuredFilePosition == o->measuredFilePosition;
}

KhUDSFCamera* KhUDSFCamera::clone() const {
    return new KhUDSFCamera(*this);
}

void KhUDSFCamera::print(std::ostream& os) const {
    os << KhUDScaleFactorName(mode) << " ";
    printInts(os, markers);
}

bool KhUDSFCamera::equals(const KhUDScaleFactor& other) const {
    if (!KhUDScaleFactor::equals(other))
        return false;
    const KhUDSFCamera* o = dynamic_cast<const KhUDSFCamera*>(&other);
    // The same markers listed in a different order make an unequal factor.
    return o && sameInts(markers, o->markers);
}

KhUDSFSameBodyAxis* KhUDSFSameBodyAxis::clone() const {
    return new KhUDSFSameBodyAxis(*this);
}

void KhUDSFSameBodyAxis::print(std::ostream& os) const {
    os << KhUDScaleFactorName(mode) << " " << axis;
}

bool KhUDSFSameBodyAxis::equals(const KhUDScaleFactor& other) const {
    if (!KhUDScaleFactor::equals(other))
        return false;
    const KhUDSFSameBodyAxis* o = dynamic_cast<const KhUDSFSameBodyAxis*>(&other);
    return o && axis == o->axis;
}

KhUDSFBodyAxis* KhUDSFBodyAxis::clone() const {
    return new KhUDSFBodyAxis(*this);
}

void KhUDSFBodyAxis::print(std::ostream& os) const {
    os << KhUDScaleFactorName(mode) << " Other Body Name:" << otherBody
       << " Other Body Axis:" << otherAxis;
}

bool KhUDSFBodyAxis::equals(const KhUDScaleFactor& other) const {
    if (!KhUDScaleFactor::equals(other))
        return false;
    const KhUDSFBodyAxis* o = dynamic_cast<const KhUDSFBodyAxis*>(&other);
    return o && otherBody == o->otherBody && otherAxis == o->otherAxis;
}

KhUDSFTwoWeightedBodies* KhUDSFTwoWeightedBodies::clone() const {
    return new KhUDSFTwoWeightedBodies(*this);
}

void KhUDSFTwoWeightedBodies::print(std::ostream& os) const {
    os << KhUDScaleFactorName(mode) << " Body 1 Name:" << body1 << " Body 1 Axis:" << axis1
       << " Body 1 Weighting:" << weight1 << " Body 2 Name:" << body2 << " Body 2 Axis:" << axis2
       << " Body 2 Weighting:" << weight2;
}

bool KhUDSFTwoWeightedBodies::equals(const KhUDScaleFactor& other) const {
    if (!KhUDScaleFactor::equals(other))
        return false;
    const KhUDSFTwoWeightedBodies* o = dynamic_cast<const KhUDSFTwoWeightedBodies*>(&other);
    // The two halves are compared by position: swapping the bodies together with their axes and
    // weights gives an unequal factor, unless both halves are identical.
    return o && axis1 == o->axis1 && body1 == o->body1 && weight1 == o->weight1 &&
           axis2 == o->axis2 && body2 == o->body2 && weight2 == o->weight2;
}

// ---- Local coordinate determination ----

KhUDLocals* KhUDLocals::clone() const {
    return new KhUDLocals(*this);
}

void KhUDLocals::print(std::ostream& os) const {
    os << "KhUDLocals (Base Class)";
}

bool KhUDLocals::equals(const KhUDLocals& other) const {
    // The same class first, asked of both sides, so that a comparison never depends on which
    // side asks.
    return typeid(*this) == typeid(other) && mode == other.mode;
}

std::ostream& operator<<(std::ostream& os, const KhUDLocals& locals) {
    locals.print(os);
    return os;
}

KhUDLFromModels* KhUDLFromModels::clone() const {
    return new KhUDLFromModels(*this);
}

void KhUDLFromModels::print(std::ostream& os) const {
    os << KhUDLocalsName(mode);
}

KhUDLThreeOrMore* KhUDLThreeOrMore::clone() const {
    return new KhUDLThreeOrMore(*this);
}

void KhUDLThreeOrMore::print(std::ostream& os) const {
    // KhUDLTwoOrMorePlusBody and KhUDLFiveDegrees inherit this method, and the label follows their
    // mode: mode 2 with markers 3 and 7 prints "TwoOrMorePlusBody [  3  7  ]".
    os << KhUDLocalsName(mode) << " ";
    printInts(os, markers);
}

bool KhUDLThreeOrMore::equals(const KhUDLocals& other) const {
    // The class test in the base keeps the classes that inherit this method apart, even when their
    // marker lists match.
    if (!KhUDLocals::equals(other))
        return false;
    const KhUDLThreeOrMore* o = dynamic_cast<const KhUDLThreeOrMore*>(&other);
    return o && sameInts(markers, o->markers);
}

KhUDLTwoOrMorePlusBody* KhUDLTwoOrMorePlusBody::clone() const {
    // Overridden although the class adds no fields: the inherited clone would return a
    // KhUDLThreeOrMore, which equals would then report as different.
    return new KhUDLTwoOrMorePlusBody(*this);
}

KhUDLZeroSysVar* KhUDLZeroSysVar::clone() const {
    return new KhUDLZeroSysVar(*this);
}

void KhUDLZeroSysVar::print(std::ostream& os) const {
    os << KhUDLocalsName(mode);
}

KhUDLFiveDegrees* KhUDLFiveDegrees::clone() const {
    return new KhUDLFiveDegrees(*this);
}

KhUDLRefOrient* KhUDLRefOrient::clone() const {
    return new KhUDLRefOrient(*this);
}

void KhUDLRefOrient::print(std::ostream& os) const {
    // With equals inherited from KhUDLocals, objects with translation markers 3 and 7 print
    // differently yet compare equal.
    os << KhUDLocalsName(mode) << " Translation Marker: " << translationMarker;
}

KhUDLChildZeroSysVar* KhUDLChildZeroSysVar::clone() const {
    return new KhUDLChildZeroSysVar(*this);
}

void KhUDLChildZeroSysVar::print(std::ostream& os) const {
    os << KhUDLocalsName(mode) << " Child Body: " << childBody;
}

bool KhUDLChildZeroSysVar::equals(const KhUDLocals& other) const {
    if (!KhUDLocals::equals(other))
        return false;
    const KhUDLChildZeroSysVar* o = dynamic_cast<const KhUDLChildZeroSysVar*>(&other);
    return o && childBody == o->childBody;
}

// ---- Mode names ----

KtStr KhUDScaleOrientName(int mode) {
    static const char* const names[] = {"Unscaled", "Body Local Axes", "Origin To Child",
                                        "Origin To Child Dir", "Axes"};
    // The mode indexes the table directly, so these bounds must change together with the table
    // when a mode is added.
    if (mode < 0 || mode > 4)
        return KtStr("");
    return KtStr(names[mode]);
}

KtStr KhUDScaleFactorName(int mode) {
    static const char* const names[] = {"Prescribed",   "Measured", "Camera",
                                        "SameBodyAxis", "BodyAxis", "TwoWeightedBodies"};
    // Factor modes start at 1, hence the shift by one: mode 3 reads names[2], "Camera", and mode 0
    // is turned away before it could index -1.
    if (mode < 1 || mode > 6)
        return KtStr();
    return KtStr(names[mode - 1]);
}

KtStr KhUDLocalsName(int mode) {
    static const char* const names[] = {"FromModels",     "ThreeOrMore", "TwoOrMorePlusBody",
                                        "ZeroSysVar",     "FiveDegrees", "RefOrient",
                                        "ChildZeroSysVar"};
    // No shift here, because these modes start at 0: mode 6 reads the last entry,
    // "ChildZeroSysVar".
    if (mode < 0 || mode > 6)
        return KtStr();
    return KtStr(names[mode]);
}
