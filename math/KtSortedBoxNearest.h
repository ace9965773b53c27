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
        // The cells as one number each, in the cells' order, with the position below it, when
        // the occupied span of cells and the count of points allow: then a radix sort over the
        // cell's digits, stable and so keeping the positions ascending within a cell, orders
        // the entries in a few passes over one array.
        const double spanI = double(hi[0]) - lo[0] + 1, spanJ = double(hi[1]) - lo[1] + 1,
                     spanK = double(hi[2]) - lo[2] + 1;
        const int positionBits = _bitsFor(std::uint64_t(n > 0 ? n - 1 : 0));
        if (n > 1 && spanI * spanJ * spanK < 0x1p62) {
            const std::uint64_t sj = std::uint64_t(spanJ), sk = std::uint64_t(spanK);
            std::vector<std::uint64_t> items(static_cast<size_t>(n));
            std::uint64_t most = 0;
            for (int p = 0; p < n; ++p) {
                const Box& b = _entries[p].box;
                items[size_t(p)] = (std::uint64_t(std::int64_t(b.i) - lo[0]) * sj +
                                    std::uint64_t(std::int64_t(b.j) - lo[1])) *
                                       sk +
                                   std::uint64_t(std::int64_t(b.k) - lo[2]);
                most = std::max(most, items[size_t(p)]);
            }
            const int cellBits = _bitsFor(most);
            if (cellBits + positionBits <= 64) {
                for (int p = 0; p < n; ++p)
                    items[size_t(p)] = items[size_t(p)] << positionBits | std::uint64_t(p);
                _radixSort(items, positionBits, cellBits);
                const std::uint64_t position = (std::uint64_t(1) << positionBits) - 1;
                KtDArray<Entry> sorted;
                sorted.resize(n);
                for (int e = 0; e < n; ++e)
                    sorted[e] = _entries[int(items[size_t(e)] & position)];
                _entries = sorted;
                return;
            }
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
    // The bits a number up to `v` needs.
    static int _bitsFor(std::uint64_t v) {
        int bits = 0;
        while (bits < 64 && (v >> bits) != 0)
            ++bits;
        return bits;
    }

    // Orders the items by their bits from `low` on (`bits` of them), items equal there keeping
    // their order: a least significant digit first radix sort, a byte a pass, so that a pass
    // writes to few places at once.
    static void _radixSort(std::vector<std::uint64_t>& items, int low, int bits) {
        std::vector<std::uint64_t> moved(items.size());
        size_t count[256];
        for (int shift = low; shift < low + bits; shift += 8) {
            std::fill(count, count + 256, 0);
            for (std::uint64_t item : items)
                ++count[(item >> shift) & 255];
            size_t at = 0;
            for (size_t& c : count) {
                const size_t here = c;
                c = at;
                at += here;
            }
            for (std::uint64_t item : items)
                moved[count[(item >> shift) & 255]++] = item;
            items.swap(moved);
        }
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
