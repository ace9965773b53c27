// KhUDScalingBody: one body of the scaling sequence of an unscaled body data set, with the mode
// objects that say how its axes are oriented and scaled and how its locals are determined.
#pragma once

#include "probdata/KhUDModes.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"

// Owns its five mode objects. The three factors are all set when the orientation mode is 1 to 4
// and all null when it is 0 (unscaled).
class KhUDScalingBody {
public:
    int number = 0; // position in the scaling sequence (1 for the first), 0 when not given
    KtStr name;
    int scaleType = 0;
    KtDArray<int> children; // child ids in order
    KhUDScaleOrient* orientation = nullptr;
    KhUDLocals* locals = nullptr;
    KhUDScaleFactor* factorX = nullptr;
    KhUDScaleFactor* factorY = nullptr;
    KhUDScaleFactor* factorZ = nullptr;

    KhUDScalingBody() = default;
    KhUDScalingBody(const KhUDScalingBody& other);
    KhUDScalingBody& operator=(const KhUDScalingBody& other);
    ~KhUDScalingBody();

    // Each deletes the object held and takes ownership of the given one (which may be null).
    void setOrientation(KhUDScaleOrient* value);
    void setLocals(KhUDLocals* value);
    void setFactorX(KhUDScaleFactor* value);
    void setFactorY(KhUDScaleFactor* value);
    void setFactorZ(KhUDScaleFactor* value);

    // Number, name, children, orientation and the three factors; scaleType and locals are not
    // compared.
    bool operator==(const KhUDScalingBody& other) const;
    bool operator!=(const KhUDScalingBody& other) const { return !(*this == other); }

private:
    void _deleteModes();
    void _copyFrom(const KhUDScalingBody& other);
};
