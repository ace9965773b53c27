/*
 * Compares the names byte by byte, case included, cutting the candidate from its end until it fits
 * them all.
 */
#include "editor/CommonPrefix.h"

#include <cstring>

KtStr CommonPrefix(const KtArray<KtStr>& names) {
    if (names.count() == 0)
        return KtStr("");
    const char* first = names[0].charsOrEmpty();
    // "LKNE" and "LKJC" fail at 4 and 3 and share "LK" at 2.
    for (int n = int(std::strlen(first)); n >= 1; --n) {
        bool shared = true;
        for (int i = 0; i < names.count() && shared; ++i) {
            const char* name = names[i].charsOrEmpty();
            shared = int(std::strlen(name)) >= n && std::strncmp(name, first, size_t(n)) == 0;
        }
        if (shared)
            return KtStr(first).left(n);
    }
    return KtStr("");
}
