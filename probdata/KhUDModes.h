// The markers of an unscaled body data set and the three mode families of its scaling bodies:
// how the scaling axes are oriented, how each axis's scale factor is found, and how the local
// coordinate system is determined. Every class can clone itself and compare by value.
#pragma once

#include <cstddef>
#include <iosfwd>

#include "toolkit/KtArray.h"
#include "toolkit/KtBlockPool.h"
#include "toolkit/KtStr.h"

// ---- Markers ----

// A marker measured from firstFrame on; firstFrame 0 marks a temporary marker.
class KhUDMarker {
public:
    int id;
    int firstFrame;

    KhUDMarker(int id_ = 0, int firstFrame_ = 0) : id(id_), firstFrame(firstFrame_) {}
    KhUDMarker(const KhUDMarker&) = default;
    KhUDMarker& operator=(const KhUDMarker&) = default;

    virtual KhUDMarker* clone() const;
    virtual ~KhUDMarker() = default;
    // The same class, equal id and firstFrame.
    virtual bool equals(const KhUDMarker& other) const;

    // A data set holds one marker record per marker line: plain markers come from a block pool
    // instead of a heap block each.
    static void* operator new(size_t size) { return KtSmallBlocks::allocate(size); }
    static void operator delete(void* record, size_t size) {
        KtSmallBlocks::release(record, size);
    }
};

// A temporary marker with its own position and name (firstFrame is 0).
class KhUDTempMarker : public KhUDMarker {
public:
    float x = 0, y = 0, z = 0;
    KtStr name;

    KhUDTempMarker(int id_ = 0) : KhUDMarker(id_, 0) {}
    KhUDTempMarker(const KhUDTempMarker&) = default;
    KhUDTempMarker& operator=(const KhUDTempMarker&) = default;

    KhUDTempMarker* clone() const override;
    ~KhUDTempMarker() override = default;
    // Equal id, firstFrame, position and name (floats compared exactly).
    bool equals(const KhUDMarker& other) const override;
};

// ---- Scale orientation ----

// Mode 0 Unscaled, 1 Body Local Axes, 2 Origin To Child, 3 Origin To Child Dir, 4 Axes. Every
// class of the family prints the base text.
class KhUDScaleOrient {
public:
    int mode;

    explicit KhUDScaleOrient(int mode_) : mode(mode_) {}
    KhUDScaleOrient(const KhUDScaleOrient&) = default;
    KhUDScaleOrient& operator=(const KhUDScaleOrient&) = default;

    virtual KhUDScaleOrient* clone() const;
    virtual ~KhUDScaleOrient() = default;
    virtual void print(std::ostream& os) const;
    // The same class and mode, then equal fields of the class.
    virtual bool equals(const KhUDScaleOrient& other) const;

    bool operator==(const KhUDScaleOrient& other) const { return equals(other); }
    bool operator!=(const KhUDScaleOrient& other) const { return !equals(other); }
};

class KhUDSOUnscaled : public KhUDScaleOrient {
public:
    KhUDSOUnscaled() : KhUDScaleOrient(0) {}
    KhUDSOUnscaled(const KhUDSOUnscaled&) = default;
    KhUDSOUnscaled* clone() const override;
    ~KhUDSOUnscaled() override = default;
};

class KhUDSOBodyLocalAxes : public KhUDScaleOrient {
public:
    KhUDSOBodyLocalAxes() : KhUDScaleOrient(1) {}
    KhUDSOBodyLocalAxes(const KhUDSOBodyLocalAxes&) = default;
    KhUDSOBodyLocalAxes* clone() const override;
    ~KhUDSOBodyLocalAxes() override = default;
};

// The axis runs from the body's origin to the child body's origin.
class KhUDSOOriginToChild : public KhUDScaleOrient {
public:
    KtStr childBody;

    explicit KhUDSOOriginToChild(const KtStr& child = KtStr())
        : KhUDScaleOrient(2), childBody(child) {}
    KhUDSOOriginToChild(const KhUDSOOriginToChild&) = default;
    KhUDSOOriginToChild* clone() const override;
    ~KhUDSOOriginToChild() override = default;
    bool equals(const KhUDScaleOrient& other) const override;

protected:
    KhUDSOOriginToChild(int mode_, const KtStr& child) : KhUDScaleOrient(mode_), childBody(child) {}
};

// As KhUDSOOriginToChild, with a direction.
class KhUDSOOriginToChildDir : public KhUDSOOriginToChild {
public:
    float x = 0, y = 0, z = 0;

    explicit KhUDSOOriginToChildDir(const KtStr& child = KtStr()) : KhUDSOOriginToChild(3, child) {}
    KhUDSOOriginToChildDir(const KhUDSOOriginToChildDir&) = default;
    KhUDSOOriginToChildDir* clone() const override;
    ~KhUDSOOriginToChildDir() override = default;
    bool equals(const KhUDScaleOrient& other) const override;
};

// An axis vector and the axis vector of the XZ plane.
class KhUDSOAxes : public KhUDScaleOrient {
public:
    float axisX = 0, axisY = 0, axisZ = 0;
    float planeX = 0, planeY = 0, planeZ = 0;

    KhUDSOAxes() : KhUDScaleOrient(4) {}
    KhUDSOAxes(const KhUDSOAxes&) = default;
    KhUDSOAxes* clone() const override;
    ~KhUDSOAxes() override = default;
    bool equals(const KhUDScaleOrient& other) const override;
};

// ---- Scale factors ----

// Mode 1 Prescribed, 2 Measured, 3 Camera, 4 SameBodyAxis, 5 BodyAxis, 6 TwoWeightedBodies.
class KhUDScaleFactor {
public:
    int mode;

    explicit KhUDScaleFactor(int mode_) : mode(mode_) {}
    KhUDScaleFactor(const KhUDScaleFactor&) = default;
    KhUDScaleFactor& operator=(const KhUDScaleFactor&) = default;

    virtual KhUDScaleFactor* clone() const;
    virtual ~KhUDScaleFactor() = default;
    virtual void print(std::ostream& os) const;
    virtual bool equals(const KhUDScaleFactor& other) const;

    bool operator==(const KhUDScaleFactor& other) const { return equals(other); }
    bool operator!=(const KhUDScaleFactor& other) const { return !equals(other); }
};

std::ostream& operator<<(std::ostream& os, const KhUDScaleFactor& factor);

class KhUDSFPrescribed : public KhUDScaleFactor {
public:
    float value = 0; // the prescribed measurement value

    KhUDSFPrescribed() : KhUDScaleFactor(1) {}
    KhUDSFPrescribed(const KhUDSFPrescribed&) = default;
    KhUDSFPrescribed* clone() const override;
    ~KhUDSFPrescribed() override = default;
    void print(std::ostream& os) const override;
    bool equals(const KhUDScaleFactor& other) const override;
};

class KhUDSFMeasured : public KhUDScaleFactor {
public:
    float unscaledValue = 0;
    int measuredFilePosition = 0;

    KhUDSFMeasured() : KhUDScaleFactor(2) {}
    KhUDSFMeasured(const KhUDSFMeasured&) = default;
    KhUDSFMeasured* clone() const override;
    ~KhUDSFMeasured() override = default;
    void print(std::ostream& os) const override;
    bool equals(const KhUDScaleFactor& other) const override;
};

// Two or four marker numbers seen by the cameras.
class KhUDSFCamera : public KhUDScaleFactor {
public:
    KtDArray<int> markers;

    KhUDSFCamera() : KhUDScaleFactor(3) {}
    KhUDSFCamera(const KhUDSFCamera&) = default;
    KhUDSFCamera* clone() const override;
    ~KhUDSFCamera() override = default;
    void print(std::ostream& os) const override;
    bool equals(const KhUDScaleFactor& other) const override;
};

// The factor of another axis of the same body.
class KhUDSFSameBodyAxis : public KhUDScaleFactor {
public:
    int axis = 0;

    KhUDSFSameBodyAxis() : KhUDScaleFactor(4) {}
    KhUDSFSameBodyAxis(const KhUDSFSameBodyAxis&) = default;
    KhUDSFSameBodyAxis* clone() const override;
    ~KhUDSFSameBodyAxis() override = default;
    void print(std::ostream& os) const override;
    bool equals(const KhUDScaleFactor& other) const override;
};

// The factor of an axis of another body.
class KhUDSFBodyAxis : public KhUDScaleFactor {
public:
    KtStr otherBody;
    int otherAxis = 0;

    KhUDSFBodyAxis() : KhUDScaleFactor(5) {}
    KhUDSFBodyAxis(const KhUDSFBodyAxis&) = default;
    KhUDSFBodyAxis* clone() const override;
    ~KhUDSFBodyAxis() override = default;
    void print(std::ostream& os) const override;
    bool equals(const KhUDScaleFactor& other) const override;
};

// A weighted blend of one axis factor each of two other bodies.
class KhUDSFTwoWeightedBodies : public KhUDScaleFactor {
public:
    int axis1 = 0;
    KtStr body1;
    float weight1 = 0;
    int axis2 = 0;
    KtStr body2;
    float weight2 = 0;

    KhUDSFTwoWeightedBodies() : KhUDScaleFactor(6) {}
    KhUDSFTwoWeightedBodies(const KhUDSFTwoWeightedBodies&) = default;
    KhUDSFTwoWeightedBodies* clone() const override;
    ~KhUDSFTwoWeightedBodies() override = default;
    void print(std::ostream& os) const override;
    bool equals(const KhUDScaleFactor& other) const override;
};

// ---- Local coordinate determination ----

// Mode 0 FromModels, 1 ThreeOrMore, 2 TwoOrMorePlusBody, 3 ZeroSysVar, 4 FiveDegrees,
// 5 RefOrient, 6 ChildZeroSysVar.
class KhUDLocals {
public:
    int mode;

    explicit KhUDLocals(int mode_) : mode(mode_) {}
    KhUDLocals(const KhUDLocals&) = default;
    KhUDLocals& operator=(const KhUDLocals&) = default;

    virtual KhUDLocals* clone() const;
    virtual ~KhUDLocals() = default;
    virtual void print(std::ostream& os) const;
    virtual bool equals(const KhUDLocals& other) const;

    bool operator==(const KhUDLocals& other) const { return equals(other); }
    bool operator!=(const KhUDLocals& other) const { return !equals(other); }
};

std::ostream& operator<<(std::ostream& os, const KhUDLocals& locals);

class KhUDLFromModels : public KhUDLocals {
public:
    KhUDLFromModels() : KhUDLocals(0) {}
    KhUDLFromModels(const KhUDLFromModels&) = default;
    KhUDLFromModels* clone() const override;
    ~KhUDLFromModels() override = default;
    void print(std::ostream& os) const override;
};

// Determined from three or more markers.
class KhUDLThreeOrMore : public KhUDLocals {
public:
    KtDArray<int> markers; // marker ids

    KhUDLThreeOrMore() : KhUDLocals(1) {}
    KhUDLThreeOrMore(const KhUDLThreeOrMore&) = default;
    KhUDLThreeOrMore* clone() const override;
    ~KhUDLThreeOrMore() override = default;
    void print(std::ostream& os) const override;
    bool equals(const KhUDLocals& other) const override;

protected:
    explicit KhUDLThreeOrMore(int mode_) : KhUDLocals(mode_) {}
};

class KhUDLTwoOrMorePlusBody : public KhUDLThreeOrMore {
public:
    KhUDLTwoOrMorePlusBody() : KhUDLThreeOrMore(2) {}
    KhUDLTwoOrMorePlusBody(const KhUDLTwoOrMorePlusBody&) = default;
    KhUDLTwoOrMorePlusBody* clone() const override;
    ~KhUDLTwoOrMorePlusBody() override = default;
};

class KhUDLZeroSysVar : public KhUDLocals {
public:
    KhUDLZeroSysVar() : KhUDLocals(3) {}
    KhUDLZeroSysVar(const KhUDLZeroSysVar&) = default;
    KhUDLZeroSysVar* clone() const override;
    ~KhUDLZeroSysVar() override = default;
    void print(std::ostream& os) const override;
};

class KhUDLFiveDegrees : public KhUDLThreeOrMore {
public:
    KhUDLFiveDegrees() : KhUDLThreeOrMore(4) {}
    KhUDLFiveDegrees(const KhUDLFiveDegrees&) = default;
    KhUDLFiveDegrees* clone() const override;
    ~KhUDLFiveDegrees() override = default;
};

// The translation marker is informative only and takes no part in equality.
class KhUDLRefOrient : public KhUDLocals {
public:
    int translationMarker = 0;

    KhUDLRefOrient() : KhUDLocals(5) {}
    KhUDLRefOrient(const KhUDLRefOrient&) = default;
    KhUDLRefOrient* clone() const override;
    ~KhUDLRefOrient() override = default;
    void print(std::ostream& os) const override;
};

class KhUDLChildZeroSysVar : public KhUDLocals {
public:
    KtStr childBody;

    explicit KhUDLChildZeroSysVar(const KtStr& child = KtStr()) : KhUDLocals(6), childBody(child) {}
    KhUDLChildZeroSysVar(const KhUDLChildZeroSysVar&) = default;
    KhUDLChildZeroSysVar* clone() const override;
    ~KhUDLChildZeroSysVar() override = default;
    void print(std::ostream& os) const override;
    bool equals(const KhUDLocals& other) const override;
};

// ---- Mode names ----

// The orientation name of a mode; the empty string for an unknown mode.
KtStr KhUDScaleOrientName(int mode);
// The factor and locals names of a mode; a null string for an unknown mode.
KtStr KhUDScaleFactorName(int mode);
KtStr KhUDLocalsName(int mode);
