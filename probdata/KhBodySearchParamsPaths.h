// KhBodySearchParamsPaths: the project's list of body search parameters files, one per body.
#pragma once

#include "toolkit/KtStr.h"

struct KhBodySearchParamsPaths {
    // One body's search parameters file.
    struct Entry {
        KtStr bodyName;
        KtStr searchParams; // the body's search parameters file
    };
};
