// Globs, the glob table's storage and assignments, marker triangulation and the
// reprojection-weighted triangulations.
#include "KpGlobTable.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "KpDenseMatrix.h"
#include "toolkit/KtArray.h"

namespace {

// The triangulation's scratch rays: grown to the largest count needed so far, never shrunk.
KtDArray<KpImage_t> scratchRays;

// The memory is raw, so the caller has to fill or construct each element. A count of 0 gives null,
// which free and realloc both accept.
template <class T> T* allocateArray(size_t n) {
    if (n == 0)
        return nullptr;
    T* p = static_cast<T*>(std::malloc(sizeof(T) * n));
    if (!p)
        KpExitOutOfMemory(sizeof(T) * n);
    return p;
}

// Elements are moved bytewise without constructors or destructors, so T must bear that, and
// entries past the old count are raw. A count of 0 is freed by hand because realloc's answer to it
// varies and could look like a failure.
template <class T> T* reallocateArray(T* p, size_t n) {
    if (n == 0) {
        std::free(p);
        return nullptr;
    }
    T* q = static_cast<T*>(std::realloc(static_cast<void*>(p), sizeof(T) * n));
    if (!q)
        KpExitOutOfMemoryRealloc(sizeof(T) * n);
    return q;
}

} // namespace

KpGlob_t::KpGlob_t(KpCamera* cam, int pixels, double px, double py) {
    set(pixels, px, py);
    camera = cam;
    computeRay();
}

// Builds the glob a camera would see at a world point: the projection becomes its position, with 0
// pixels. Without a camera it sits at 0, 0.
KpGlob_t::KpGlob_t(KpCamera* cam, const KpPosVector& world) {
    double px = 0.0, py = 0.0;
    if (cam)
        cam->project(world, px, py);
    set(0, px, py);
    camera = cam;
    computeRay();
}

// Restarts the glob, current and initial position alike. The marker id is cleared here without any
// change to the table's slots.
void KpGlob_t::set(int pixels, double px, double py) {
    pixelCount = pixels;
    x = initialX = px;
    y = initialY = py;
    valid = 1;
    markerId = 0;
    camera = nullptr;
    image.weight = 1.0;
    computeRay();
}

void KpGlob_t::set(KpCamera* cam, int pixels, double px, double py) {
    pixelCount = pixels;
    x = initialX = px;
    y = initialY = py;
    valid = 1;
    markerId = 0;
    camera = cam;
    // With a camera the previous weight stays; the overload taking a weight overwrites it after
    // this call.
    if (!cam)
        image.weight = 1.0;
    computeRay();
}

void KpGlob_t::set(KpCamera* cam, int pixels, double px, double py, double weight) {
    set(cam, pixels, px, py);
    image.weight = weight;
}

void KpGlob_t::setInvalid(KpCamera* cam, int pixels, double px, double py, double weight) {
    set(cam, pixels, px, py, weight);
    valid = 0;
}

void KpGlob_t::computeRay() {
    if (camera) {
        // Only origin and direction are copied, so the glob's own weight survives a new ray.
        KpImage_t r = camera->castRay(x, y);
        image.origin = r.origin;
        image.direction = r.direction;
    } else {
        image.origin = KpPosVector(0, 0, 0);
        image.direction = KpPosVector(1, 0, 0);
    }
}

// The initial position is left alone, which lets reset undo any number of moves.
void KpGlob_t::moveTo(double px, double py) {
    x = px;
    y = py;
    computeRay();
}

void KpGlob_t::reset() {
    x = initialX;
    y = initialY;
    computeRay();
}

void KpGlob_t::setCamera(KpCamera* cam) {
    camera = cam;
    computeRay();
}

double KpGlob_t::pixelDistanceSquared(const KpGlob_t& o) const {
    return (x - o.x) * (x - o.x) + (y - o.y) * (y - o.y);
}

void KpGlob_t::printOn(std::ostream& os) const {
    os << "id: " << markerId << "  x: " << x << "  y: " << y << "  num pixels: " << pixelCount
       << "  camera ptr: " << static_cast<const void*>(camera) << '\n';
    os.flush();
}

KpGlobTable::~KpGlobTable() {
    setFrameCount(0);
}

// Inner arrays go before the arrays that hold their pointers. Cameras that the globs point to are
// not deleted here.
void KpGlobTable::clearFrame(Frame_t& fr) {
    for (unsigned c = 0; c < fr.cameraCount; ++c)
        std::free(fr.cameras[c].globs);
    std::free(fr.cameras);
    for (unsigned m = 0; m < fr.markerSlotCount; ++m)
        std::free(fr.slots[m].globOfCamera);
    std::free(fr.slots);
    fr = Frame_t{0, nullptr, 0, 0, nullptr};
}

void KpGlobTable::setFrameCount(unsigned n) {
    // Unlike resizeFrames, this discards every existing frame, even when n equals the present
    // count.
    for (unsigned f = 0; f < frameCount; ++f)
        clearFrame(frames[f]);
    std::free(frames);
    frames = allocateArray<Frame_t>(n);
    for (unsigned f = 0; f < n; ++f)
        frames[f] = Frame_t{0, nullptr, 0, 0, nullptr};
    frameCount = n;
}

void KpGlobTable::resizeFrames(unsigned n) {
    if (n == frameCount)
        return;
    for (unsigned f = n; f < frameCount; ++f)
        clearFrame(frames[f]);
    frames = reallocateArray(frames, n);
    for (unsigned f = frameCount; f < n; ++f)
        frames[f] = Frame_t{0, nullptr, 0, 0, nullptr};
    frameCount = n;
}

// Keeps the camera array and each slot's globOfCamera at one length; cameraCount changes last
// because the loops need the old value. Dropped cameras are taken out of assignedCount: a marker
// seen by cameras 1, 3 and 5 goes from 3 to 2 when n is 4.
void KpGlobTable::setCameraCount(unsigned n) {
    for (unsigned f = 0; f < frameCount; ++f) {
        Frame_t& fr = frames[f];
        for (unsigned c = n; c < fr.cameraCount; ++c)
            std::free(fr.cameras[c].globs);
        fr.cameras = reallocateArray(fr.cameras, n);
        for (unsigned c = fr.cameraCount; c < n; ++c)
            fr.cameras[c] = CameraGlobs_t{0, 0, nullptr};
        for (unsigned m = 0; m < fr.markerSlotCount; ++m) {
            MarkerSlot_t& s = fr.slots[m];
            for (unsigned c = n; c < fr.cameraCount; ++c)
                if (s.globOfCamera[c] != 0)
                    --s.assignedCount;
            s.globOfCamera = reallocateArray(s.globOfCamera, n);
            for (unsigned c = fr.cameraCount; c < n; ++c)
                s.globOfCamera[c] = 0;
        }
        fr.cameraCount = n;
    }
}

void KpGlobTable::setMarkerSlotCount(unsigned n) {
    for (unsigned f = 0; f < frameCount; ++f) {
        Frame_t& fr = frames[f];
        for (unsigned m = n; m < fr.markerSlotCount; ++m)
            std::free(fr.slots[m].globOfCamera);
        fr.slots = reallocateArray(fr.slots, n);
        for (unsigned m = fr.markerSlotCount; m < n; ++m) {
            MarkerSlot_t& s = fr.slots[m];
            s.assignedCount = 0;
            s.globOfCamera = allocateArray<int>(fr.cameraCount);
            for (unsigned c = 0; c < fr.cameraCount; ++c)
                s.globOfCamera[c] = 0;
            s.point1 = KpPosVector(0, 0, 0);
            s.point2 = KpPosVector(0, 0, 0);
        }
        fr.markerSlotCount = n;
    }
}

void KpGlobTable::setMarkerCount(unsigned n) {
    for (unsigned f = 0; f < frameCount; ++f)
        frames[f].markerCount = n;
}

void KpGlobTable::setGlobCount(unsigned f, unsigned c, int n) {
    CameraGlobs_t& cg = cameraGlobs(f, c);
    if (n < 0)
        n = 0;
    cg.globs = reallocateArray(cg.globs, size_t(n));
    // Globs already there keep their contents; added ones are constructed in place. The array can
    // move, so glob pointers taken earlier may no longer hold.
    for (int g = cg.globCount; g < n; ++g)
        new (&cg.globs[g]) KpGlob_t();
    cg.globCount = n;
}

// Slot and glob must name each other, and assignedCount must equal the slot's nonzero entries, so
// both old partners are released first. If glob 2 has marker 5 and glob 4 has marker 7, assigning
// 7 to glob 2 empties marker 5 in this camera and leaves glob 4 with id 0. With m = 0 the glob is
// only released.
void KpGlobTable::assignGlob(unsigned f, unsigned c, int g, int m) {
    Frame_t& fr = frame(f);
    KpGlob_t& glob = fr.cameras[c - 1].globs[g - 1];
    if (glob.markerId != 0) {
        MarkerSlot_t& old = fr.slots[glob.markerId - 1];
        old.globOfCamera[c - 1] = 0;
        --old.assignedCount;
        glob.markerId = 0;
    }
    if (m == 0)
        return;
    MarkerSlot_t& s = fr.slots[m - 1];
    int g1 = s.globOfCamera[c - 1];
    if (g1 != 0) {
        fr.cameras[c - 1].globs[g1 - 1].markerId = 0;
        --s.assignedCount;
    }
    s.globOfCamera[c - 1] = g;
    glob.markerId = m;
    ++s.assignedCount;
}

// The same pairing approached from the marker, where g = 0 takes its glob away. Swapping one glob
// for another leaves the marker's count alone; it rises only if the marker had none in this
// camera. A glob taken from another marker lowers that marker's count.
void KpGlobTable::setMarkerGlob(unsigned f, unsigned c, int g, int m) {
    Frame_t& fr = frame(f);
    MarkerSlot_t& s = fr.slots[m - 1];
    int cur = s.globOfCamera[c - 1];
    if (cur == g)
        return;
    KpGlob_t* globs = fr.cameras[c - 1].globs;
    if (cur != 0) {
        globs[cur - 1].markerId = 0;
        if (g == 0) {
            s.globOfCamera[c - 1] = 0;
            --s.assignedCount;
            return;
        }
    } else {
        ++s.assignedCount;
    }
    KpGlob_t& glob = globs[g - 1];
    if (glob.markerId != 0 && glob.markerId != m) {
        MarkerSlot_t& other = fr.slots[glob.markerId - 1];
        other.globOfCamera[c - 1] = 0;
        --other.assignedCount;
    }
    glob.markerId = m;
    s.globOfCamera[c - 1] = g;
}

// Returns the best per-frame share of camera and marker pairs with a valid glob: 30 covered pairs
// of 4 cameras times 10 markers make 0.75. Frames count from 1, and out, if given, needs last -
// first + 1 entries; a bad range writes nothing and returns 0.
double KpGlobTable::coverage(unsigned first, unsigned last, double* out) const {
    double best = 0.0;
    if (first < 1 || first > last || last > frameCount)
        return best;
    unsigned markers = frames[first - 1].markerCount;
    for (unsigned f = first; f <= last; ++f) {
        const Frame_t& fr = frames[f - 1];
        // The first frame's marker count applies to the whole range; markers without a slot are
        // not looked up but still count in the denominator.
        unsigned slots = markers < fr.markerSlotCount ? markers : fr.markerSlotCount;
        int covered = 0;
        for (unsigned m = 0; m < slots; ++m)
            for (unsigned c = 0; c < fr.cameraCount; ++c) {
                int g = fr.slots[m].globOfCamera[c];
                if (g != 0 && fr.cameras[c].globs[g - 1].valid)
                    ++covered;
            }
        double pairs = double(fr.cameraCount) * double(markers);
        double v = pairs > 0.0 ? covered / pairs : 0.0;
        if (out)
            *out++ = v;
        if (v > best)
            best = v;
    }
    return best;
}

void KpGlobTable::Frame_t::triangulateMarker(KpMarker* marker, KpSysVarDesc* model, bool useWeights,
                                             bool manageActivation) {
    triangulateMarkerAt(unsigned(marker->id), marker, model, useWeights, manageActivation);
}

// The marker's ray arrays are resized before the early return, so no rays of an earlier call
// remain. scratchRays is shared by all calls, so they must not overlap.
void KpGlobTable::Frame_t::triangulateMarkerAt(unsigned slot, KpMarker* marker, KpSysVarDesc* model,
                                               bool useWeights, bool manageActivation) {
    const MarkerSlot_t& s = slots[slot - 1];
    int n = s.assignedCount;
    marker->rays.resize(n);
    for (int i = 0; i < n; ++i)
        marker->rays[i].weight = 1.0;
    marker->rayWeights.resize(n);
    marker->rayPoints.resize(n);
    if (n == 0) {
        // With no rays, a marker with a partner is activated and one without is deactivated; its
        // target stays as it was.
        if (model && manageActivation) {
            if (marker->partner && !marker->active)
                marker->activate(*model);
            else if (!marker->partner && marker->active)
                marker->deactivate(*model);
        }
        return;
    }
    if (scratchRays.count() < n)
        scratchRays.resize(n);
    // The marker's weight is split evenly: a weight of 2 over 4 rays multiplies each ray's weight
    // by 0.5.
    double share = useWeights ? marker->weight / n : 1.0;
    if (model && manageActivation && !marker->active)
        marker->activate(*model);
    int k = 0;
    for (unsigned c = 0; c < cameraCount && k < n; ++c) {
        int g = s.globOfCamera[c];
        if (g == 0)
            continue;
        const KpImage_t& ray = cameras[c].globs[g - 1].image;
        scratchRays[k] = ray;
        marker->rays[k] = ray;
        marker->rayWeights[k] = useWeights ? ray.weight * share : ray.weight;
        ++k;
    }
    KpPosVector point;
    // Fewer than two rays fix no point, so the target keeps its former value.
    if (k >= 2 && KpClosestPoint(point, scratchRays.items(), k))
        marker->target = point;
}

int KpGlobTable::triangulateAll(unsigned f, KpMarker** markers, KpSysVarDesc* model,
                                bool useWeights) {
    Frame_t& fr = frame(f);
    for (unsigned i = 0; i < fr.markerCount; ++i) {
        KpMarker* m = markers[i];
        // The id is tested as signed before the cast, as a negative one would turn into a large
        // unsigned number.
        if (m && m->id >= 1 && unsigned(m->id) <= fr.markerSlotCount)
            fr.triangulateMarker(m, model, useWeights, true);
    }
    return 0;
}

int KpGlobTable::triangulateMarkers(unsigned f, KpMarker** markers) {
    // Without a model, markers are neither activated nor deactivated.
    return triangulateAll(f, markers, nullptr, false);
}
int KpGlobTable::triangulateMarkersWeighted(unsigned f, KpMarker** markers) {
    return triangulateAll(f, markers, nullptr, true);
}
int KpGlobTable::triangulateMarkers(unsigned f, KpMarker** markers, KpSysVarDesc* model) {
    return triangulateAll(f, markers, model, false);
}
int KpGlobTable::triangulateMarkersWeighted(unsigned f, KpMarker** markers, KpSysVarDesc* model) {
    return triangulateAll(f, markers, model, true);
}

void KpGlobTable::printCameraOn(std::ostream& os, unsigned f, unsigned c) const {
    const CameraGlobs_t& cg = frames[f - 1].cameras[c - 1];
    for (int g = 0; g < cg.globCount; ++g)
        cg.globs[g].printOn(os);
}

void KpGlobTable::printFrameOn(std::ostream& os, unsigned f) const {
    for (unsigned c = 1; c <= frames[f - 1].cameraCount; ++c)
        printCameraOn(os, f, c);
}

void KpGlobTable::printOn(std::ostream& os) const {
    for (unsigned f = 1; f <= frameCount; ++f)
        printFrameOn(os, f);
}

void KpActivateMarkers(int n, KpMarker** markers, KpSysVarDesc& model) {
    for (int i = 0; i < n; ++i)
        if (markers[i] && !markers[i]->active)
            markers[i]->activate(model);
}

namespace {

double reprojectionError(const KpGlob_t& g, const KpPosVector& p) {
    double x, y;
    g.camera->project(p, x, y);
    return (x - g.x) * (x - g.x) + (y - g.y) * (y - g.y);
}

bool finitePoint(const KpPosVector& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The points on k rays nearest to their centroid, weighted by the reprojection errors of the
// centroid.
bool globTriangulateMany(KpPosVector& out, const KpGlob_t* const* g, int k) {
    for (int i = 0; i < k; ++i)
        if (!g[i]->camera)
            return false;
    KpPosVector sum(0, 0, 0);
    for (int i = 0; i < k; ++i)
        sum += g[i]->image.origin;
    // Setting the derivative of the summed squared distances to the centroid to zero gives one
    // equation per ray. The diagonal k - 1 relies on unit directions, and the array sizes limit k
    // to 4.
    double a[16], b[4];
    for (int i = 0; i < k; ++i) {
        for (int j = 0; j < k; ++j)
            a[k * i + j] =
                i == j ? double(k - 1) : -g[i]->image.direction.dot(g[j]->image.direction);
        b[i] = -g[i]->image.direction.dot(g[i]->image.origin * double(k) - sum);
    }
    double* rows[4];
    for (int i = 0; i < k; ++i)
        rows[i] = a + k * i;
    double** inv = KpInvertFullPivot(rows, k);
    KpPosVector p[4], centre(0, 0, 0);
    for (int i = 0; i < k; ++i) {
        double t = 0.0;
        for (int j = 0; j < k; ++j)
            t += inv[i][j] * b[j];
        p[i] = g[i]->image.origin + g[i]->image.direction * t;
        centre += p[i];
    }
    KpFreeRows(inv, k);
    centre = centre * (1.0 / k);
    // Parallel rays make the system singular, and a zero pivot shows up here as a non-finite
    // centre.
    if (!finitePoint(centre))
        return false;
    double total = 0.0;
    KpPosVector weighted(0, 0, 0);
    for (int i = 0; i < k; ++i) {
        // p[i] lies on ray i, so the camera that the centroid fits worst pulls hardest: errors 1,
        // 1 and 2 give weights 0.25, 0.25 and 0.5.
        double e = reprojectionError(*g[i], centre);
        total += e;
        weighted += p[i] * e;
    }
    KpPosVector result = total > 0.0 ? weighted * (1.0 / total) : centre;
    if (!finitePoint(result))
        return false;
    out = result;
    return true;
}

} // namespace

bool KpGlobTriangulate(KpPosVector& out, const KpGlob_t& g1, const KpGlob_t& g2) {
    if (!g1.camera || !g2.camera)
        return false;
    const KpImage_t& r1 = g1.image;
    const KpImage_t& r2 = g2.image;
    KpPosVector d = r1.origin - r2.origin;
    double c = r1.direction.dot(r2.direction);
    double den = 1.0 - c * c;
    // For unit directions den is the squared sine of the angle between the rays; written this way
    // the test also rejects NaN.
    if (!(den > 1e-12))
        return false;
    double ud = r1.direction.dot(d);
    // Solves for the nearest points: a ray along x from (0, 0, 0) and one along y from (3, -2, 1)
    // give t2 = 2, t1 = 3, q1 = (3, 0, 0) and q2 = (3, 0, 1).
    double t2 = (d.dot(r2.direction) - ud * c) / den;
    double t1 = c * t2 - ud;
    KpPosVector q1 = r1.origin + r1.direction * t1;
    KpPosVector q2 = r2.origin + r2.direction * t2;
    double e2 = reprojectionError(g2, q1);
    double e1 = reprojectionError(g1, q2);
    double total = e1 + e2;
    // q1 is judged in camera 2 and q2 in camera 1. With e1 = 1 and e2 = 3 the result lies three
    // quarters of the way to q2; a total of 0 gives q1.
    KpPosVector result = total > 0.0 ? q1 + (q2 - q1) * (e2 / total) : q1;
    if (!finitePoint(result))
        return false;
    out = result;
    return true;
}

bool KpGlobTriangulate(KpPosVector& out, const KpGlob_t& g1, const KpGlob_t& g2,
                       const KpGlob_t& g3) {
    const KpGlob_t* g[3] = {&g1, &g2, &g3};
    return globTriangulateMany(out, g, 3);
}

bool KpGlobTriangulate(KpPosVector& out, const KpGlob_t& g1, const KpGlob_t& g2, const KpGlob_t& g3,
                       const KpGlob_t& g4) {
    const KpGlob_t* g[4] = {&g1, &g2, &g3, &g4};
    return globTriangulateMany(out, g, 4);
}
