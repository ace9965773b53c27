// The 2D capture path of one frame: 40 pinhole cameras around a 60-marker subject (the synthetic
// body's markers at a random pose, filled up with points between them), each camera seeing 100
// globs (every marker with 0.1 pixel of noise, and 40 stray globs). Timed per frame: building
// the glob table from the raw frame and its glob ids, casting the rays, triangulating every
// marker, and the whole path; beside them, the same closest-point problems solved by a plain
// 3x3 normal-equation loop. Then the DLT fit on millimetre-scale correspondences beside an
// SVD fit of the same correspondences with Eigen: time and reprojection residuals.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include <Eigen/Dense>
#include <benchmark/benchmark.h>

#include "solver/KpDenseMatrix.h"
#include "solver/KpFrameCameras.h"
#include "solver/KpGlobTable.h"
#include "solver/KpMarker.h"
#include "solver/tests/CameraFixtures.h"
#include "solver/testsupport/KpSyntheticBody.h"

namespace {

using Clock = std::chrono::steady_clock;
using solvertest::Point3;

constexpr int kCameras = 40;
// KpMarker ids run from 1 to this count, and marker id i + 1 belongs to truth[i] and to glob i of
// each camera. The first kMarkers globs of a camera are the markers, so kGlobs must not be smaller
// than this.
constexpr int kMarkers = 60;
constexpr int kGlobs = 100;

// One captured frame with everything the path needs.
struct CaptureFrame {
    // Marker positions in metres. Index i holds the true place of the marker with id i + 1, which
    // is what compareTriangulations measures against.
    std::vector<KpPosVector> truth;
    KtDArray<KpCamera*> cameras;
    KhRDFrame raw;
    KhGIDRecords ids;
    KtList<KhGIDFrameCam*> records;
    std::vector<std::unique_ptr<KpMarker>> markers;
    // The same markers as plain pointers, in id order, because triangulateMarkers takes an array
    // of pointers. They stay valid while the vector above grows, since the markers themselves lie
    // on the heap and do not move.
    std::vector<KpMarker*> markerPointers;

    // The fixed seed gives the same pose, noise and stray globs on every run with the same
    // standard library. The cameras have to exist before the glob loop, which projects the true
    // points through them.
    CaptureFrame() {
        solvertest::SyntheticBody body;
        std::mt19937 random(7);
        std::vector<Point3> points = body.markerPositions(body.randomPose(random, 0.4));
        for (const Point3& p : points)
            truth.push_back(KpPosVector(p.x, p.y, p.z));
        // Appends midpoints of neighbouring points until there are enough. Each pass adds one
        // point and moves k by one, so k + 1 stays inside the vector as long as the body gives at
        // least two markers. With 50 markers, k runs from 0 to 9 and adds 10 points.
        for (size_t k = 0; truth.size() < kMarkers; ++k)
            truth.push_back((truth[k] + truth[k + 1]) * 0.5);
        // Cuts the list when the body has more markers than are wanted; otherwise it changes
        // nothing.
        truth.resize(kMarkers);
        KpPosVector centre(0, 0, 0);
        for (const KpPosVector& p : truth)
            centre = centre + p * (1.0 / kMarkers);

        // Two rings of cameras at different heights, 4 m from the subject.
        for (int c = 0; c < kCameras; ++c) {
            // Each ring has 20 cameras, 18 degrees apart. The second ring is turned by 0.15
            // radians, so its cameras do not stand straight above those of the first. Camera 5
            // gets a = pi / 2 and stands at centre + (0, -0.5, 4).
            double a = 2.0 * M_PI * (c % 20) / 20 + (c >= 20 ? 0.15 : 0.0);
            KpPosVector focal =
                centre + KpPosVector(4 * std::cos(a), c >= 20 ? 1.5 : -0.5, 4 * std::sin(a));
            double l[11];
            pinholeDlt(focal, centre, 500.0, l);
            cameras.append(KpCameraFromDlt(l, KhLensDistortion()));
        }

        std::normal_distribution<double> noise(0.0, 0.1);
        std::uniform_real_distribution<double> stray(20.0, 490.0);
        raw.number = 1;
        raw.setCameraCount(kCameras);
        // Camera numbers start at 1 in the raw frame and the id records, while the camera arrays
        // start at 0, hence the c - 1 below.
        for (int c = 1; c <= kCameras; ++c) {
            auto* camera = new KhRDCamera(c);
            KhGIDFrameCam* record = KhGIDFrameCam::create(ids, 1, c, 0);
            KtList<int> globIds;
            for (int g = 0; g < kGlobs; ++g) {
                KhRDGlob glob;
                glob.pixelCount = 12;
                double x, y;
                if (g < kMarkers) {
                    cameras[c - 1]->project(truth[g], x, y);
                    x += noise(random);
                    y += noise(random);
                } else {
                    x = stray(random);
                    y = stray(random);
                }
                glob.x = static_cast<float>(x);
                glob.y = static_cast<float>(y);
                camera->globs.append(glob);
                // Glob g shows truth[g] and so carries id g + 1; a stray glob gets id 0. The ids
                // are appended in the same order as the globs, as the two lists are matched by
                // index.
                globIds.append(g < kMarkers ? g + 1 : 0);
            }
            record->setGlobIds(globIds);
            raw.cameras[c - 1] = camera;
        }
        // Has to follow the loop above, which creates the records of frame 1 for all cameras.
        KhGIDFrameCam::recordsOfFrame(ids, 1, records);
        for (int id = 1; id <= kMarkers; ++id) {
            markers.push_back(
                std::make_unique<KpMarker>(id, KpMarker::kReal, KpPosVector(0, 0, 0), nullptr));
            markerPointers.push_back(markers.back().get());
        }
    }
    ~CaptureFrame() {
        KpDeleteCameras(cameras);
        KhGIDFrameCam::clearAll(ids);
    }

    // Gives a new table on each call, owned by the caller. Its rays still have to be cast with
    // KpCastGlobRays before markers can be triangulated from it.
    std::unique_ptr<KpGlobTable> buildTable() {
        return KpBuildGlobTable(raw, records, kMarkers, kMarkers);
    }
};

// Built on the first call and kept until the process ends, so all benchmarks share one frame. The
// markers in it are shared too: each triangulation writes its results into them.
CaptureFrame& frame() {
    static CaptureFrame* f = new CaptureFrame;
    return *f;
}

// The nearest point of the rays from the normal equations sum w (I - d d^T) x = sum w (I - d d^T)
// o, solved by Cramer's rule.
bool normalEquationPoint(const KtDArray<KpInitWeightImage_t>& rays, KpPosVector& out) {
    double a[3][3] = {}, b[3] = {};
    for (int k = 0; k < rays.count(); ++k) {
        const KpInitWeightImage_t& r = rays[k];
        const double d[3] = {r.direction.x, r.direction.y, r.direction.z};
        const double o[3] = {r.origin.x, r.origin.y, r.origin.z};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                // An element of the weighted projector onto the plane across the ray, so a ray
                // says nothing about the position along itself. A ray along Z with weight 1 adds
                // diag(1, 1, 0) to a and (o.x, o.y, 0) to b.
                double m = r.weight * ((i == j ? 1.0 : 0.0) - d[i] * d[j]);
                a[i][j] += m;
                b[i] += m * o[j];
            }
    }
    // Cofactors of the first row, signs included. They give the determinant and are used again as
    // the factors of b[0] in the solution.
    double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    double c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    double c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    // Without rays, with a single ray or with parallel rays no single nearest point exists and the
    // determinant vanishes; out is then left as it was. Two unit-weight rays along Z and X give
    // diag(1, 2, 1) and a determinant of 2. The limit is absolute, so it depends on the ray
    // weights.
    if (std::fabs(det) < 1e-12)
        return false;
    double inv = 1.0 / det;
    out.x = inv * (b[0] * c00 + b[1] * (a[0][2] * a[2][1] - a[0][1] * a[2][2]) +
                   b[2] * (a[0][1] * a[1][2] - a[0][2] * a[1][1]));
    out.y = inv * (b[0] * c01 + b[1] * (a[0][0] * a[2][2] - a[0][2] * a[2][0]) +
                   b[2] * (a[0][2] * a[1][0] - a[0][0] * a[1][2]));
    out.z = inv * (b[0] * c02 + b[1] * (a[0][1] * a[2][0] - a[0][0] * a[2][1]) +
                   b[2] * (a[0][0] * a[1][1] - a[0][1] * a[1][0]));
    return true;
}

double distance(const KpPosVector& a, const KpPosVector& b) {
    KpPosVector d = a - b;
    return std::sqrt(d.dot(d));
}

void BM_BuildGlobTable(benchmark::State& state) {
    CaptureFrame& f = frame();
    for (auto _ : state) {
        // The table is destroyed at the end of each pass, so the measured time includes freeing
        // it.
        std::unique_ptr<KpGlobTable> table(f.buildTable());
        benchmark::DoNotOptimize(table.get());
    }
}
BENCHMARK(BM_BuildGlobTable)->Unit(benchmark::kMicrosecond);

void BM_CastRays(benchmark::State& state) {
    CaptureFrame& f = frame();
    // Built outside the timed loop, so only the casting is measured; each pass casts again into
    // the same table.
    std::unique_ptr<KpGlobTable> table(f.buildTable());
    for (auto _ : state) {
        KpCastGlobRays(*table, f.cameras);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CastRays)->Unit(benchmark::kMicrosecond);

void BM_TriangulateMarkers(benchmark::State& state) {
    CaptureFrame& f = frame();
    std::unique_ptr<KpGlobTable> table(f.buildTable());
    // The triangulation works from these rays, so they must be cast first.
    KpCastGlobRays(*table, f.cameras);
    for (auto _ : state) {
        table->triangulateMarkers(1, f.markerPointers.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TriangulateMarkers)->Unit(benchmark::kMicrosecond);

// The same closest-point problems (each marker's rays, as the triangulation copied them) by the
// plain normal-equation loop.
void BM_NormalEquationLoop(benchmark::State& state) {
    CaptureFrame& f = frame();
    std::unique_ptr<KpGlobTable> table(f.buildTable());
    KpCastGlobRays(*table, f.cameras);
    // Fills the rays of every marker, which the loop below reads. Copying them is therefore not
    // part of the measured time.
    table->triangulateMarkers(1, f.markerPointers.data());
    KpPosVector p;
    for (auto _ : state)
        for (KpMarker* m : f.markerPointers) {
            normalEquationPoint(m->rays, p);
            benchmark::DoNotOptimize(p);
        }
}
BENCHMARK(BM_NormalEquationLoop)->Unit(benchmark::kMicrosecond);

void BM_WholeFramePath(benchmark::State& state) {
    CaptureFrame& f = frame();
    for (auto _ : state) {
        std::unique_ptr<KpGlobTable> table(f.buildTable());
        KpCastGlobRays(*table, f.cameras);
        table->triangulateMarkers(1, f.markerPointers.data());
        benchmark::ClobberMemory();
    }
    // One iteration handles one frame, so the iteration count divided by the measured time is the
    // frame rate: 5000 iterations in 2 seconds show as 2500. It is set after the loop, when the
    // count is complete.
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeFramePath)->Unit(benchmark::kMicrosecond);

// How far the triangulation and the normal-equation loop lie from the truth and from each other.
void compareTriangulations() {
    CaptureFrame& f = frame();
    std::unique_ptr<KpGlobTable> table(f.buildTable());
    KpCastGlobRays(*table, f.cameras);
    table->triangulateMarkers(1, f.markerPointers.data());
    double worstTruth = 0, worstLoop = 0, worstBetween = 0;
    for (int i = 0; i < kMarkers; ++i) {
        const KpMarker& m = *f.markerPointers[i];
        KpPosVector p;
        // A marker the loop cannot solve is left out of all three maxima, so they cover the same
        // markers.
        if (!normalEquationPoint(m.rays, p))
            continue;
        worstTruth = std::max(worstTruth, distance(m.target, f.truth[i]));
        worstLoop = std::max(worstLoop, distance(p, f.truth[i]));
        worstBetween = std::max(worstBetween, distance(p, m.target));
    }
    printf("Triangulation of %d markers from %d cameras x %d globs (0.1 px noise):\n", kMarkers,
           kCameras, kGlobs);
    printf("  largest distance from the truth: glob table %.3g m, normal-equation loop %.3g m\n",
           worstTruth, worstLoop);
    printf("  largest distance between the two: %.3g m\n\n", worstBetween);
}

// ---- DLT fit ----

struct Correspondences {
    std::vector<KpPosVector> world;
    std::vector<double> x, y;
    // The exact parameters the points were projected with, before noise.
    double dlt[11];
};

// 200 points in a 2 m cube given in millimetres, seen by a pinhole camera 5 m away, with 0.2
// pixel noise.
Correspondences dltCorrespondences() {
    Correspondences c;
    pinholeDlt(KpPosVector(5000, 1200, 3000), KpPosVector(0, 0, 1000), 500.0, c.dlt);
    KpCamera camera(c.dlt, KhLensDistortion());
    std::mt19937 random(17);
    std::uniform_real_distribution<double> cube(-1000.0, 1000.0);
    std::normal_distribution<double> noise(0.0, 0.2);
    for (int i = 0; i < 200; ++i) {
        // The offset of 1000 in z centres the cube on (0, 0, 1000), the second point handed to
        // pinholeDlt.
        KpPosVector p(cube(random), cube(random), 1000.0 + cube(random));
        double x, y;
        camera.project(p, x, y);
        c.world.push_back(p);
        c.x.push_back(x + noise(random));
        c.y.push_back(y + noise(random));
    }
    return c;
}

// The homogeneous DLT system in the same parametrisation (constant terms scaled by 10), solved
// by the right singular vector of the smallest singular value.
bool eigenDlt(const Correspondences& c, double l[11]) {
    const int n = static_cast<int>(c.world.size());
    Eigen::MatrixXd a = Eigen::MatrixXd::Zero(2 * n, 12);
    for (int i = 0; i < n; ++i) {
        const KpPosVector& p = c.world[i];
        // Moves the origin to (256, 256) and turns y upwards: pixel (300, 200) becomes u = 44, v =
        // 56. rmsResidual undoes the same mapping.
        double u = c.x[i] - 256.0, v = 256.0 - c.y[i];
        // The projection equation for u multiplied by its denominator, which makes it linear in
        // the twelve unknowns; the next row does the same for v. The constant column is 10 instead
        // of 1, so l[3] and l[7] come out as a tenth of the plain constant terms.
        a.row(2 * i) << p.x, p.y, p.z, 10.0, 0, 0, 0, 0, -u * p.x, -u * p.y, -u * p.z, -u;
        a.row(2 * i + 1) << 0, 0, 0, 0, p.x, p.y, p.z, 10.0, -v * p.x, -v * p.y, -v * p.z, -v;
    }
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(a, Eigen::ComputeFullV);
    // Eigen sorts singular values in decreasing order, so the last of the 12 columns belongs to
    // the smallest one.
    Eigen::VectorXd h = svd.matrixV().col(11);
    // The singular vector is fixed only up to scale and sign. Dividing by its last element makes
    // the constant of the denominator 1, as the 11-parameter form requires; with a zero there that
    // is impossible and l stays unwritten.
    if (h[11] == 0.0)
        return false;
    for (int k = 0; k < 11; ++k)
        l[k] = h[k] / h[11];
    return true;
}

double rmsResidual(const Correspondences& c, const double l[11]) {
    double sum = 0;
    for (size_t i = 0; i < c.world.size(); ++i) {
        const KpPosVector& p = c.world[i];
        double d = l[8] * p.x + l[9] * p.y + l[10] * p.z + 1.0;
        double x = 256.0 + (l[0] * p.x + l[1] * p.y + l[2] * p.z + 10.0 * l[3]) / d;
        double y = 256.0 - (l[4] * p.x + l[5] * p.y + l[6] * p.z + 10.0 * l[7]) / d;
        sum += (x - c.x[i]) * (x - c.x[i]) + (y - c.y[i]) * (y - c.y[i]);
    }
    // The mean is taken per point, not per coordinate. Noise of 0.2 pixels in both x and y thus
    // gives about sqrt(2 * 0.04) = 0.28 for the true parameters.
    return std::sqrt(sum / c.world.size());
}

// The caller releases the result with std::free; null means that no fit was found. The pointers
// refer into c.world, so the points are not copied here.
double* fitDlt(const Correspondences& c) {
    std::vector<const KpPosVector*> world;
    for (const KpPosVector& p : c.world)
        world.push_back(&p);
    return KpFitDltPoints(static_cast<int>(c.world.size()), c.x.data(), c.y.data(), world.data());
}

void BM_FitDlt(benchmark::State& state) {
    Correspondences c = dltCorrespondences();
    for (auto _ : state) {
        // The measured time also covers building the pointer list in fitDlt and freeing the
        // result.
        double* l = fitDlt(c);
        benchmark::DoNotOptimize(l);
        std::free(l);
    }
}
BENCHMARK(BM_FitDlt)->Unit(benchmark::kMicrosecond);

void BM_EigenSvdDlt(benchmark::State& state) {
    Correspondences c = dltCorrespondences();
    double l[11];
    for (auto _ : state) {
        eigenDlt(c, l);
        benchmark::DoNotOptimize(l);
    }
}
BENCHMARK(BM_EigenSvdDlt)->Unit(benchmark::kMicrosecond);

void compareDltFits() {
    Correspondences c = dltCorrespondences();
    printf("DLT fit of %zu millimetre-scale correspondences (0.2 px noise), RMS residual:\n",
           c.world.size());
    // This residual is the noise alone. A fit may come out slightly below it, because its 11
    // parameters adapt to the noisy pixels.
    printf("  true DLT          %.4f px\n", rmsResidual(c, c.dlt));
    if (double* l = fitDlt(c)) {
        printf("  normal equations  %.4f px\n", rmsResidual(c, l));
        std::free(l);
    } else {
        printf("  normal equations  no fit\n");
    }
    double e[11];
    if (eigenDlt(c, e))
        printf("  Eigen SVD         %.4f px\n\n", rmsResidual(c, e));
    else
        printf("  Eigen SVD         no fit\n\n");
}

} // namespace

int main(int argc, char** argv) {
    // The accuracy reports run before the benchmark flags are read, so they are printed whatever
    // filter is given. The first one also builds the shared frame ahead of the benchmarks.
    compareTriangulations();
    compareDltFits();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
