#include "editor/MarkerSceneLinks.h"

#include "scene/KagBody.h"

void MarkerBodyGlobalTransform(const KagBody* body, KtCoordSystem& out) {
    out = KtCoordSystem();
    for (const KagBody* b = body; b && b->id() != 0; b = b->parent()) {
        // out := out * diag(s, s, s, 1): columns 0 to 2 scaled, translation entries included.
        const float s = b->scale();
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 3; ++column)
                out(row, column) *= s;
        KtCoordSystem placement;
        b->transform(placement);
        out.postMultiplyAffine(placement);
        out.m[15] = 1.0f;
    }
}

bool MarkerBodyHidden(const KagBody* body) {
    return body && body->ghosted;
}
