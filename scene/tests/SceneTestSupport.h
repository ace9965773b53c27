// Test helpers of the scene library: scene vertices owned by a test, a body vertex set that
// deletes its vertices, and small arrays from lists (the math tests' arrayOf).
#pragma once

#include <memory>
#include <vector>

#include "math/tests/MathTestUtil.h"
#include "scene/KagVertex.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtSearchTree.h"

namespace scenetest {

using mathtest::arrayOf;

// Scene vertices owned by a test, made by position (and normal).
class Vertices {
public:
    KagVertex* operator()(float x, float y, float z = 0, const KtPoint& normal = KtPoint(0, 0, 1)) {
        _made.emplace_back(new KagVertex());
        _made.back()->setPosition(KtPoint(x, y, z));
        _made.back()->normal = normal;
        return _made.back().get();
    }

private:
    std::vector<std::unique_ptr<KagVertex>> _made;
};

// A body vertex set that deletes its vertices with it.
struct VertexSet {
    VertexSet() {
        tree.setDisposal([](void* item, void*) { delete static_cast<KagVertex*>(item); }, nullptr);
    }
    KtSearchTree tree;
};

} // namespace scenetest
