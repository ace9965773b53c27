// Timings of the math layer's inner-loop operations (4x4 products, point
// transforms, Euler angle round trips), each beside a plain loop of the same
// arithmetic on raw floats. The counter "per_op" is the time of one operation.
#include "math/KtCoordSystem.h"
#include "math/KtRotation.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Number of operations in one timed iteration. The arrays in Data have this length and each inner
// loop runs over all of it, so perOperation can use the same constant to turn iteration time into
// time per operation.
const int kBatch = 1024;

// Inputs and result buffers shared by all the benchmarks. The constructor fills a, b, points and
// angles once; out and moved are scratch that the loops overwrite, so no benchmark may rely on
// what they hold.
struct Data {
    std::vector<KtCoordSystem> a, b, out;
    std::vector<KtPoint> points, moved, angles;

    Data() : a(kBatch), b(kBatch), out(kBatch), points(kBatch), moved(kBatch), angles(kBatch) {
        // A fixed seed repeats the same number sequence on each run. Which component gets which
        // draw still depends on the order in which the compiler evaluates the arguments.
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> u(-3.0f, 3.0f);
        for (int i = 0; i < kBatch; ++i) {
            KtMatrix3 r;
            const int xyz[3] = {1, 2, 3};
            KtEulerToMatrix3(r, KtPoint(u(rng), u(rng), u(rng)), xyz);
            a[i].set(r, KtPoint(u(rng), u(rng), u(rng)));
            KtEulerToMatrix3(r, KtPoint(u(rng), u(rng), u(rng)), xyz);
            b[i].set(r, KtPoint(u(rng), u(rng), u(rng)));
            points[i] = KtPoint(u(rng), u(rng), u(rng));
            // Halving the middle angle keeps it within 1.5, just under pi/2 (about 1.571), so its
            // cosine stays positive and the angles can be read back uniquely.
            angles[i] = KtPoint(u(rng), 0.5f * u(rng), u(rng));
        }
    }
};

// Built on the first call. Each benchmark calls this before its timing loop, so the setup is not
// measured.
Data& data() {
    static Data d;
    return d;
}

// The flags multiply kBatch by the iteration count, divide by the time and invert the result. With
// 1000 iterations in 1 ms that is 1 ms / 1024000, or about 0.98 ns.
void perOperation(benchmark::State& state) {
    state.counters["per_op"] = benchmark::Counter(
        kBatch, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CoordSystemMultiply(benchmark::State& state) {
    Data& d = data();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            KtCoordSystemMultiply(d.out[i], d.a[i], d.b[i]);
        }
        // Makes the compiler assume that memory is read here, so the stores to out cannot be
        // dropped as unused.
        benchmark::ClobberMemory();
    }
    perOperation(state);
}
BENCHMARK(BM_CoordSystemMultiply);

void BM_Matrix4Multiply(benchmark::State& state) {
    Data& d = data();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            KtMatrix4Multiply(d.out[i], d.a[i], d.b[i]);
        }
        benchmark::ClobberMemory();
    }
    perOperation(state);
}
BENCHMARK(BM_Matrix4Multiply);

void BM_PlainMultiply(benchmark::State& state) {
    Data& d = data();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            // The output must be a different matrix from both inputs, because o is written while x
            // and y are still being read.
            const float* x = d.a[i].m;
            const float* y = d.b[i].m;
            float* o = d.out[i].m;
            for (int r = 0; r < 4; ++r) {
                for (int c = 0; c < 4; ++c) {
                    o[4 * r + c] = x[4 * r] * y[c] + x[4 * r + 1] * y[4 + c] +
                                   x[4 * r + 2] * y[8 + c] + x[4 * r + 3] * y[12 + c];
                }
            }
        }
        benchmark::ClobberMemory();
    }
    perOperation(state);
}
BENCHMARK(BM_PlainMultiply);

void BM_TransformPoint(benchmark::State& state) {
    Data& d = data();
    // One matrix serves the whole batch, so only the points vary.
    const KtCoordSystem& m = d.a[0];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            KtTransformPoint(d.moved[i], d.points[i], m);
        }
        benchmark::ClobberMemory();
    }
    perOperation(state);
}
BENCHMARK(BM_TransformPoint);

void BM_PlainTransformPoint(benchmark::State& state) {
    Data& d = data();
    const float* e = d.a[0].m;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            const KtPoint& p = d.points[i];
            // The matrix has a last column of 0, 0, 0, 1, so w is 1 here, but the divisions are
            // carried out all the same.
            const float w = p.x * e[3] + p.y * e[7] + p.z * e[11] + e[15];
            d.moved[i].x = (p.x * e[0] + p.y * e[4] + p.z * e[8] + e[12]) / w;
            d.moved[i].y = (p.x * e[1] + p.y * e[5] + p.z * e[9] + e[13]) / w;
            d.moved[i].z = (p.x * e[2] + p.y * e[6] + p.z * e[10] + e[14]) / w;
        }
        benchmark::ClobberMemory();
    }
    perOperation(state);
}
BENCHMARK(BM_PlainTransformPoint);

void BM_EulerRoundTrip(benchmark::State& state) {
    Data& d = data();
    const int xyz[3] = {1, 2, 3};
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            KtMatrix3 r;
            KtEulerToMatrix3(r, d.angles[i], xyz);
            float back[3];
            KtMatrix3ToEuler(back, xyz, r);
            d.moved[i] = KtPoint(back[0], back[1], back[2]);
        }
        benchmark::ClobberMemory();
    }
    perOperation(state);
}
BENCHMARK(BM_EulerRoundTrip);

// The same work for the order X, Y, Z written out: three axis matrices
// multiplied as R_Z * R_Y * R_X, then the angles read back with atan2.
void BM_PlainEulerRoundTrip(benchmark::State& state) {
    Data& d = data();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            const KtPoint& a = d.angles[i];
            const float cx = std::cos(a.x), sx = std::sin(a.x);
            const float cy = std::cos(a.y), sy = std::sin(a.y);
            const float cz = std::cos(a.z), sz = std::sin(a.z);
            // R_Y * R_X, then R_Z * that.
            const float yx[9] = {cy, sy * sx, -sy * cx, 0, cx, sx, sy, -cy * sx, cy * cx};
            float r[9];
            // R_Z mixes only the first two rows, so the third is copied unchanged.
            for (int c = 0; c < 3; ++c) {
                r[c] = cz * yx[c] + sz * yx[3 + c];
                r[3 + c] = -sz * yx[c] + cz * yx[3 + c];
                r[6 + c] = yx[6 + c];
            }
            // The root of (cy * cx)^2 + (cy * sx)^2 is |cy|, which pairs with r[6] = sy to give
            // the Y angle. In the other two atan2 calls the common factor cy cancels because it is
            // positive.
            const float s = std::sqrt(r[8] * r[8] + r[7] * r[7]);
            d.moved[i] =
                KtPoint(std::atan2(-r[7], r[8]), std::atan2(r[6], s), std::atan2(-r[3], r[0]));
        }
        benchmark::ClobberMemory();
    }
    perOperation(state);
}
BENCHMARK(BM_PlainEulerRoundTrip);

} // namespace

BENCHMARK_MAIN();
