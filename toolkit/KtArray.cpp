// Out-of-memory report of the arrays and the generated numeric arrays.
#include "toolkit/KtArray.h"

#include <cstdio>
#include <cstdlib>

void KtArrayAllocationFailed(long long count, size_t elemSize) {
    unsigned long long total = static_cast<unsigned long long>(count) * elemSize;
    std::fprintf(stderr,
                 "\nUnable to allocate memory!\nAttempted to allocate %lld elements, total size: "
                 "%llu.\n\n",
                 count, total);
    std::fflush(stderr);
    std::abort();
}

KtIntArray::KtIntArray(int count, int start, int step) {
    allocate(count);
    // Each value is computed from the one before only when it is stored, so a sequence that
    // ends at the limit of int does not overflow one step past its last element.
    for (int i = 0; i < _count; ++i)
        _items[i] = i == 0 ? start : _items[i - 1] + step;
}

KtFloatArray::KtFloatArray(int count, float start, float step) {
    allocate(count);
    float sum = 0;
    for (int i = 0; i < _count; ++i, sum += step)
        _items[i] = start + sum;
}
