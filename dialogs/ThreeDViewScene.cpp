/*
 * Keeps one process-wide scene pointer without owning the scene, and judges the scene by its first
 * animation's mapping; with nothing to judge, the answer is true.
 */
#include "dialogs/ThreeDViewScene.h"

#include "model/KaGraphicMapping.h"
#include "scene/KagScene.h"

namespace {
KagScene* gScene = nullptr; // not owned
} // namespace

KagScene* ThreeDViewScene() { return gScene; }

void SetThreeDViewScene(KagScene* scene) { gScene = scene; }

bool SceneHasValidMapping() {
    if (!gScene)
        return true;
    KagAnim* first = gScene->subAnimations.empty() ? nullptr : gScene->subAnimations.front();
    if (!first || !first->mapping)
        return true;
    return first->mapping->tag == KaGraphicMapping::recordTag;
}
