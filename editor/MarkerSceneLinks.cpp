/*
 * Answers from the body's ghosted flag; a null body counts as not hidden.
 */
#include "editor/MarkerSceneLinks.h"

#include "scene/KagBody.h"

bool MarkerBodyHidden(const KagBody* body) {
    return body && body->ghosted;
}
