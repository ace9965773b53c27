// Manipulators: objects in a GL view that a press picks by depth and that pointer motion drags.
// KgManipulator keeps the matrices each view drew it with, to project, unproject and cast pick
// rays; KgPointManip picks the point nearest the pick ray and drags it in the plane parallel to
// the screen.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"
#include "math/KtRotation.h"

class KgDrawingArea;

// Modifier mask bits of a press.
enum KgModifierBits {
    KgButton1Bit = 1 << 0,
    KgButton2Bit = 1 << 1,
    KgButton3Bit = 1 << 2, // also buttons 4 and 5
    KgAltBit = 1 << 3,
    KgControlBit = 1 << 4,
    KgShiftBit = 1 << 5,
};

// The depth a pick that found nothing returns.
constexpr float KgNoPick = 2.0f;

class KgManipulator {
public:
    KgManipulator() = default;
    virtual ~KgManipulator() = default;

    // Only a press without modifiers and without another button held.
    virtual bool acceptsModifiers(int mask) { return mask == 0; }
    // Normalised device depth (-1 near to +1 far) of what the press picks, KgNoPick for nothing.
    virtual float pickDepth(KgDrawingArea* view, int x, int y, int mask) = 0;
    virtual void buttonPress(KgDrawingArea* view) = 0;
    virtual void motion(KgDrawingArea* view, int x, int y) = 0;
    virtual void buttonRelease(KgDrawingArea* view) = 0;
    virtual void attach() { ++attachCount; }
    virtual void detach() { --attachCount; }
    virtual void resetTransform() { _transform = KtCoordSystem(); }
    virtual void translate(const KtPoint& p) { _transform.postTranslate(p); }
    // Composes the rotation part of the matrix, keeping the translation.
    virtual void rotate(const KtCoordSystem& m);

    float pickIfAccepted(KgDrawingArea* view, int x, int y, int mask);
    // Stores, for the current view, projection x modelview x transform and its inverse; called
    // while the manipulator draws itself.
    void recordViewMatrices();
    void fullMatrix(KtCoordSystem& out) const;
    // Whether matrices were recorded for the view; without them nothing is picked or moved.
    bool hasViewMatrices(const KgDrawingArea* view) const;
    // Window x and y in pixels and normalised device z.
    void project(KtPoint& out, const KgDrawingArea* view, const KtPoint& p) const;
    void unproject(KtPoint& out, const KgDrawingArea* view, const KtPoint& window) const;
    void computePickRay(const KgDrawingArea* view, int x, int y);
    void pointOnPickRay(KtPoint& out, float t) const;
    bool intersectPickPlane(const KgDrawingArea* view, const KtPoint& planePoint,
                            const KtPoint& axis1, const KtPoint& axis2, const KtPoint& origin,
                            const KtPoint& direction, KtPoint& hit, float* windowDepth,
                            float* planeCoordinates) const;
    float screenDistance(const KgDrawingArea* view, const KtPoint& p, int x, int y) const;

    KtCoordSystem& transform() { return _transform; }
    KtCoordSystem& pendingTransform() { return _pending; }
    void setTransform(const KtCoordSystem& m) { _transform = m; }
    void applyPendingTransform();
    void combinedTranslation(KtPoint& out) const;
    void combinedRotation(KtMatrix3& out) const;
    void setRotation(const KtMatrix3& r);
    void setTranslation(const KtPoint& p) { _transform.setTranslation(p); }
    void rotateAboutAxis(const KtPoint& axis, float angle);
    void rotateX(float angle);
    void rotateY(float angle);
    void rotateZ(float angle);
    // A cube of half size 0.08 around the point in the current colour.
    void drawPointHandle(const KtPoint& p) const;
    // The pick ray against the handle cube placed at (corner x 0.08 + point) x size: the smallest
    // ray parameter of a face hit in t (2 when none), true when it is below 2.
    bool pickPointHandle(const KgDrawingArea* view, const KtPoint& p, float size, float& t) const;
    bool pickHandleFaces(const KgDrawingArea* view, const KtPoint& p, float& t) const {
        return pickPointHandle(view, p, handleSize, t);
    }
    bool intersectScaledTrianglePlane(const KgDrawingArea* view, const KtPoint& a, const KtPoint& b,
                                      const KtPoint& c, const KtPoint& origin,
                                      const KtPoint& direction, KtPoint& hit, float* windowDepth,
                                      float* planeCoordinates) const;
    // Manipulator-space length of one normalised-device unit along the screen's x and y at the
    // manipulator's origin, from the view's recorded matrices or the current GL state.
    void ndcScale(const KgDrawingArea* view, bool useRecorded, float& sx, float& sy) const;
    // The pointer's foot on the screen line through the projected (scaled) ends: its unclamped
    // parameter, pixel distance, interpolated depth and, when asked, the unprojected point.
    void closestPointOnScreenSegment(const KgDrawingArea* view, const KtPoint& a, const KtPoint& b,
                                     int x, int y, float& t, float& distance, float& depth,
                                     KtPoint* foot) const;

    const KtPoint& rayOrigin() const { return _rayOrigin; }
    const KtPoint& rayDirection() const { return _rayDirection; }

    static constexpr uint64_t RecordTag = 0xAB8CD;
    const uint64_t tag = RecordTag;
    int modifierMask = 0;
    float handleSize = 1.0f;
    bool enabled = true;
    int attachCount = 0;
    float rotationScale = 1.0f;

private:
    struct ViewMatrices {
        KtCoordSystem forward, inverse;
    };
    KtCoordSystem _pending;
    KtCoordSystem _transform;
    KtPoint _rayOrigin, _rayDirection;
    std::map<const KgDrawingArea*, ViewMatrices> _views;
};

// For the sphere of the radius around the origin: the smaller root when it is 0 or more, else
// the larger one; -1 on a miss.
float KgRaySphere(const KtPoint& origin, const KtPoint& direction, float radius);
bool KgRaySphereRoots(const KtPoint& origin, const KtPoint& direction, float& t1, float& t2,
                      float radius);

class KgPointManip : public KgManipulator {
public:
    // Told when a pick finds no point.
    class PickListener {
    public:
        virtual ~PickListener() = default;
        virtual void noPointPicked() = 0;
    };

    float pickDepth(KgDrawingArea* view, int x, int y, int mask) override;
    void buttonPress(KgDrawingArea* view) override;
    void motion(KgDrawingArea* view, int x, int y) override;
    void buttonRelease(KgDrawingArea* view) override;

    virtual int pointCount() = 0;
    virtual void getPoint(int index, KtPoint& out) = 0;
    virtual void pointDragChanged(int index, bool dragging) = 0;
    virtual void movePoint(int index, const KtPoint& p) = 0;
    virtual bool isPointPickable(int) { return true; }

    std::unique_ptr<PickListener> pickListener;
    float rayDistanceLimit = 1.0f;        // squared distance from the ray; 0 no limit
    float screenDistanceLimit = 0.0f;     // pixels
    bool rayOnly = true;
    int pickedIndex = -1;
    KtPoint dragPoint;
    KtPoint dragAxis1, dragAxis2;
};
