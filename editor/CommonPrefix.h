// The longest beginning a set of names shares (the seed of a search and replace over them).
#pragma once

#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"

// Tries the first name's length, then one shorter each time; a name shorter than the
// candidate rejects it. "" when no beginning is shared, and for an empty array.
KtStr CommonPrefix(const KtArray<KtStr>& names);
