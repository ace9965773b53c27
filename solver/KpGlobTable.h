// Globs as the solver holds them (image position, pixel count, camera and ray) and the glob
// table: the globs of a set of frames by camera, the glob assigned to each marker in each camera,
// and the triangulation of markers from the rays of their assigned globs.
#pragma once

#include <ostream>

#include "KpCamera.h"
#include "KpMarker.h"

struct KpGlob_t {
    int pixelCount;
    double x, y;
    double initialX, initialY;
    int valid;
    KpImage_t image;
    KpCamera* camera; // not owned; null when there is none
    int markerId;     // 1-based marker slot, 0 when unassigned

    KpGlob_t() { set(); }
    KpGlob_t(KpCamera* cam, double px, double py) : KpGlob_t(cam, 0, px, py) {}
    KpGlob_t(KpCamera* cam, int pixels, double px, double py);
    KpGlob_t(KpCamera* cam, const KpPosVector& world);

    void set() { set(0, 0.0, 0.0); }
    void set(double px, double py) { set(0, px, py); }
    void set(int pixels, double px, double py);
    void set(KpCamera* cam, int pixels, double px, double py);
    void set(KpCamera* cam, int pixels, double px, double py, double weight);
    // As the form above, but marks the glob not valid.
    void setInvalid(KpCamera* cam, int pixels, double px, double py, double weight);

    void computeRay();
    void moveTo(double px, double py);
    void reset();
    void setCamera(KpCamera* cam);
    double pixelDistanceSquared(const KpGlob_t& other) const;
    void printOn(std::ostream& os) const;
};

class KpGlobTable {
public:
    struct CameraGlobs_t {
        int globCount;
        int tag;
        KpGlob_t* globs;
    };
    struct MarkerSlot_t {
        int assignedCount;
        int* globOfCamera; // cameraCount entries: 1-based glob index or 0
        KpPosVector point1, point2;
    };
    struct Frame_t {
        unsigned cameraCount;
        CameraGlobs_t* cameras;
        unsigned markerSlotCount;
        unsigned markerCount;
        MarkerSlot_t* slots;

        // Copies the rays of the marker's assigned globs into it and, with two or more, sets its
        // target to their nearest point; a marker whose rays have no nearest point keeps its
        // target.
        void triangulateMarker(KpMarker* marker, KpSysVarDesc* model, bool useWeights,
                               bool manageActivation);
        // The same from the globs of the given 1-based slot, for a marker whose own id numbers
        // it elsewhere (an analysis object's markers are numbered locally).
        void triangulateMarkerAt(unsigned slot, KpMarker* marker, KpSysVarDesc* model,
                                 bool useWeights, bool manageActivation);
    };

    unsigned frameCount = 0;
    Frame_t* frames = nullptr;

    KpGlobTable() = default;
    KpGlobTable(const KpGlobTable&) = delete;
    KpGlobTable& operator=(const KpGlobTable&) = delete;
    ~KpGlobTable();

    void setFrameCount(unsigned n);
    void resizeFrames(unsigned n);
    void setCameraCount(unsigned n);
    void setMarkerSlotCount(unsigned n);
    void setMarkerCount(unsigned n);
    void setGlobCount(unsigned frame, unsigned camera, int n);

    Frame_t& frame(unsigned f) { return frames[f - 1]; }
    unsigned cameraCount(unsigned f) const { return frames[f - 1].cameraCount; }
    unsigned markerSlotCount(unsigned f) const { return frames[f - 1].markerSlotCount; }
    CameraGlobs_t& cameraGlobs(unsigned f, unsigned c) { return frames[f - 1].cameras[c - 1]; }
    int globCount(unsigned f, unsigned c) const { return frames[f - 1].cameras[c - 1].globCount; }
    int tag(unsigned f, unsigned c) const { return frames[f - 1].cameras[c - 1].tag; }
    void setTag(unsigned f, unsigned c, int t) { frames[f - 1].cameras[c - 1].tag = t; }
    KpGlob_t* glob(unsigned f, unsigned c, int g) {
        return &frames[f - 1].cameras[c - 1].globs[g - 1];
    }
    void setGlob(unsigned f, unsigned c, int g, const KpGlob_t& value) { *glob(f, c, g) = value; }
    MarkerSlot_t markerSlot(unsigned f, unsigned m) const { return frames[f - 1].slots[m - 1]; }
    KpPosVector point1(unsigned f, unsigned m) const { return frames[f - 1].slots[m - 1].point1; }
    KpPosVector point2(unsigned f, unsigned m) const { return frames[f - 1].slots[m - 1].point2; }

    void assignGlob(unsigned f, unsigned c, int g, int marker);
    void setMarkerGlob(unsigned f, unsigned c, int g, int marker);
    double coverage(unsigned first, unsigned last, double* out) const;

    int triangulateMarkers(unsigned f, KpMarker** markers);
    int triangulateMarkersWeighted(unsigned f, KpMarker** markers);
    int triangulateMarkers(unsigned f, KpMarker** markers, KpSysVarDesc* model);
    int triangulateMarkersWeighted(unsigned f, KpMarker** markers, KpSysVarDesc* model);

    void printOn(std::ostream& os) const;
    void printFrameOn(std::ostream& os, unsigned f) const;
    void printCameraOn(std::ostream& os, unsigned f, unsigned c) const;

private:
    void clearFrame(Frame_t& fr);
    int triangulateAll(unsigned f, KpMarker** markers, KpSysVarDesc* model, bool useWeights);
};

void KpActivateMarkers(int n, KpMarker** markers, KpSysVarDesc& model);

// Reprojection-weighted nearest point of the globs' rays; false (nothing written) when the rays
// have no nearest point. Rays that meet exactly give their common point.
bool KpGlobTriangulate(KpPosVector& out, const KpGlob_t& g1, const KpGlob_t& g2);
bool KpGlobTriangulate(KpPosVector& out, const KpGlob_t& g1, const KpGlob_t& g2,
                       const KpGlob_t& g3);
bool KpGlobTriangulate(KpPosVector& out, const KpGlob_t& g1, const KpGlob_t& g2, const KpGlob_t& g3,
                       const KpGlob_t& g4);
