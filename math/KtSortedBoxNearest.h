// KtSortedBoxNearestFunc: every pair of points of an array that lie within a tolerance of each
// other, found by sorting the points into cubic cells of the tolerance's size and comparing each
// cell only with itself and its 13 forward neighbours, so that each unordered pair is looked at
// once.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "math/KtPoint.h"
#include "toolkit/KtArray.h"

template <class Points> class KtSortedBoxNearestFunc {
public:
    // The cell of a point: its coordinates divided by the tolerance, rounded down.
    struct Box {
        int i, j, k;
    };
    struct Entry {
        Box box;
        int index; // the point's position in the array
    };

    // Cells of every point of the array (n points at positions 0 to n - 1), sorted by cell,
    // the points of a cell in ascending position.
    KtSortedBoxNearestFunc(const Points& points, float tolerance)
        : _points(points), _tolerance(tolerance) {
        const int n = points.count();
        _entries.resize(n);
        int lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
        for (int p = 0; p < n; ++p) {
            const Box box{_cell(points[p].x), _cell(points[p].y), _cell(points[p].z)};
            _entries[p] = Entry{box, p};
            const int c[3] = {box.i, box.j, box.k};
            for (int a = 0; a < 3; ++a) {
                lo[a] = p == 0 || c[a] < lo[a] ? c[a] : lo[a];
                hi[a] = p == 0 || c[a] > hi[a] ? c[a] : hi[a];
            }
        }
        // The cells as one number each, in the cells' order, when the occupied span of cells
        // allows: then a radix sort, stable and so keeping the positions ascending within a
        // cell, orders the entries in a few passes over them.
        const double spanI = double(hi[0]) - lo[0] + 1, spanJ = double(hi[1]) - lo[1] + 1,
                     spanK = double(hi[2]) - lo[2] + 1;
        if (n > 1 && spanI * spanJ * spanK < 0x1p62) {
            const std::uint64_t sj = std::uint64_t(spanJ), sk = std::uint64_t(spanK);
            std::vector<std::uint64_t> keys(static_cast<size_t>(n));
            std::uint64_t most = 0;
            for (int p = 0; p < n; ++p) {
                const Box& b = _entries[p].box;
                keys[size_t(p)] = (std::uint64_t(std::int64_t(b.i) - lo[0]) * sj +
                                   std::uint64_t(std::int64_t(b.j) - lo[1])) *
                                      sk +
                                  std::uint64_t(std::int64_t(b.k) - lo[2]);
                most = std::max(most, keys[size_t(p)]);
            }
            _radixSort(keys, most);
            return;
        }
        // Introsort finished by insertion sort over runs of up to 16 entries.
        std::sort(_entries.items(), _entries.items() + _entries.count(),
                  [](const Entry& a, const Entry& b) {
                      return _less(a.box, b.box) || (_sameBox(a.box, b.box) && a.index < b.index);
                  });
    }

    // Calls visit(a, b) with the positions of every pair of points at most the tolerance apart.
    template <class Visit> void forEachPair(Visit visit) const {
        // The forward neighbours of cell (i, j, k), in ascending cell order.
        static const int offsets[13][3] = {
            {0, 0, 1},  {0, 1, -1}, {0, 1, 0}, {0, 1, 1},  {1, -1, -1}, {1, -1, 0}, {1, -1, 1},
            {1, 0, -1}, {1, 0, 0},  {1, 0, 1}, {1, 1, -1}, {1, 1, 0},   {1, 1, 1}};
        int cursors[13] = {0};
        const int n = _entries.count();
        for (int start = 0; start < n;) {
            const Box& box = _entries[start].box;
            int end = start + 1;
            while (end < n && _sameBox(_entries[end].box, box))
                ++end;
            for (int a = start; a < end; ++a)
                for (int b = a + 1; b < end; ++b)
                    _report(a, b, visit);
            for (int c = 0; c < 13; ++c) {
                const Box want{box.i + offsets[c][0], box.j + offsets[c][1], box.k + offsets[c][2]};
                int& at = cursors[c];
                while (at < n && _less(_entries[at].box, want))
                    ++at;
                for (int b = at; b < n && _sameBox(_entries[b].box, want); ++b)
                    for (int a = start; a < end; ++a)
                        _report(a, b, visit);
            }
            start = end;
        }
    }

    const KtDArray<Entry>& entries() const { return _entries; }

private:
    // Orders the entries by their keys (at most `most`), equal keys keeping their order: a
    // least significant digit first radix sort, 11 bits a pass.
    void _radixSort(std::vector<std::uint64_t>& keys, std::uint64_t most) {
        const size_t n = keys.size();
        constexpr int kBits = 11;
        std::vector<int> order(n), moved(n);
        for (size_t p = 0; p < n; ++p)
            order[p] = int(p);
        std::vector<std::uint64_t> movedKeys(n);
        std::vector<size_t> count(size_t(1) << kBits);
        for (int shift = 0; shift < 64 && (most >> shift) != 0; shift += kBits) {
            std::fill(count.begin(), count.end(), 0);
            for (size_t p = 0; p < n; ++p)
                ++count[(keys[p] >> shift) & ((1u << kBits) - 1)];
            size_t at = 0;
            for (size_t& c : count) {
                const size_t here = c;
                c = at;
                at += here;
            }
            for (size_t p = 0; p < n; ++p) {
                const size_t to = count[(keys[p] >> shift) & ((1u << kBits) - 1)]++;
                moved[to] = order[p];
                movedKeys[to] = keys[p];
            }
            order.swap(moved);
            keys.swap(movedKeys);
        }
        KtDArray<Entry> sorted;
        sorted.resize(int(n));
        for (size_t p = 0; p < n; ++p)
            sorted[int(p)] = _entries[order[p]];
        _entries = sorted;
    }

    // Cells stay inside the int range with room for the neighbours' +1 and -1; a coordinate
    // that is not a number lands in the lowest cell, where its distances never pass the test.
    int _cell(float v) const {
        const double c = std::floor(double(v) / double(_tolerance));
        const double limit = 1 << 30;
        return int(c >= -limit ? (c <= limit ? c : limit) : -limit);
    }
    static bool _sameBox(const Box& a, const Box& b) {
        return a.i == b.i && a.j == b.j && a.k == b.k;
    }
    static bool _less(const Box& a, const Box& b) {
        if (a.i != b.i)
            return a.i < b.i;
        if (a.j != b.j)
            return a.j < b.j;
        return a.k < b.k;
    }
    template <class Visit> void _report(int a, int b, Visit& visit) const {
        const int p = _entries[a].index, q = _entries[b].index;
        const float dx = _points[p].x - _points[q].x, dy = _points[p].y - _points[q].y,
                    dz = _points[p].z - _points[q].z;
        if (dx * dx + dy * dy + dz * dz <= _tolerance * _tolerance)
            visit(p, q);
    }

    const Points& _points;
    float _tolerance;
    KtDArray<Entry> _entries;
};
