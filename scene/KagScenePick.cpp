// Picking by GL selection mode: the scene drawn once around the pick rectangle with every body
// registering a GL name, the hit records read back into (animation, body, depth), the pick
// filter, and the sorts that put the nearest hit first.
#include <GL/gl.h>

#include "gl/KgGLConfig.h"
#include "scene/KagBody.h"
#include "scene/KagPickContext.h"
#include "scene/KagPickSort.h"
#include "scene/KagScene.h"
#include "scene/KagSceneView.h"

namespace {

// In-place quicksort over positions first .. last: the middle element becomes the pivot at
// first, every later element that belongs before it moves to the left part, and the pivot
// goes between the parts. The left part is sorted recursively, the right one by the loop.
template <class Before, class Swap>
void quickSort(int first, int last, const Before& before, const Swap& swap) {
    while (first < last) {
        swap(first, (first + last) / 2);
        int end = first;
        for (int i = first + 1; i <= last; ++i)
            if (before(i, first))
                swap(++end, i);
        swap(first, end);
        quickSort(first, end - 1, before, swap);
        first = end + 1;
    }
}

template <class T> void swapItems(KtArray<T>& a, int i, int j) {
    if (i == j)
        return;
    T t = a[i];
    a[i] = a[j];
    a[j] = t;
}

// The range clipped to positions both arrays hold.
void clampRange(int& first, int& last, int count) {
    if (first < 0)
        first = 0;
    if (last > count - 1)
        last = count - 1;
}

} // namespace

void KagPickSort(KtDArray<float>& keys, KtArray<KagPickAnimBody>& items, int mode, int first,
                 int last) {
    if (mode != 0 && mode != 1)
        return;
    clampRange(first, last, keys.count() < items.count() ? keys.count() : items.count());
    quickSort(
        first, last,
        [&](int i, int pivot) { return mode == 0 ? keys[i] < keys[pivot] : keys[i] > keys[pivot]; },
        [&](int i, int j) {
            swapItems(keys, i, j);
            swapItems(items, i, j);
        });
}

void KagHitFaceSort(KtArray<KagScene::HitFaceData_t>& items,
                    int (*compare)(const KagScene::HitFaceData_t& element,
                                   const KagScene::HitFaceData_t& pivot),
                    int mode, int first, int last) {
    if ((mode != 0 && mode != 1) || !compare)
        return;
    clampRange(first, last, items.count());
    quickSort(
        first, last,
        [&](int i, int pivot) {
            const int c = compare(items[i], items[pivot]);
            return mode == 0 ? c < 0 : c > 0;
        },
        [&](int i, int j) { swapItems(items, i, j); });
}

bool KagScene::acceptsPick(KagAnim* anim, int bodyId) {
    return !mPickFilter || mPickFilter(this, anim, bodyId, mPickFilterData);
}

void KagScene::pick(KtDArray<KagPickAnimBody>& hits, bool keepGhosts, float x1, float y1, float x2,
                    float y2) {
    SceneView view(this);
    pickRect(hits, keepGhosts, view, x1, y1, x2, y2);
}

void KagScene::pickRect(KtDArray<KagPickAnimBody>& hits, bool keepGhosts,
                        KagSceneViewInterface& /*view*/, float x1, float y1, float x2, float y2) {
    hits.resize(0);
    // The pick matrix divides by the viewport's size: a viewport without pixels picks nothing.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (viewport[2] <= 0 || viewport[3] <= 0)
        return;
    const float xmin = x1 < x2 ? x1 : x2, xmax = x1 < x2 ? x2 : x1;
    const float ymin = y1 < y2 ? y1 : y2, ymax = y1 < y2 ? y2 : y1;
    KagPickContext& context = KagPickContext::instance();
    context.setPickSize(xmax - xmin + 1.0f, ymax - ymin + 1.0f);
    context.resetRegistry();
    context.beginSelection((xmin + xmax) * 0.5f, (ymin + ymax) * 0.5f);
    const bool ghostsShown = mShowGhosts;
    if (!keepGhosts)
        mShowGhosts = false;
    KgGLConfig noView;
    render(noView, nullptr, nullptr);
    mShowGhosts = ghostsShown;
    context.endSelection();

    KtDArray<KagPickAnimBody> found;
    context.collectHits(found);
    KtDArray<float> keys;
    for (int i = 0; i < found.count(); ++i) {
        const KagPickAnimBody& hit = found[i];
        // Bodies drawn outside any animation, and the tail the collection leaves unnamed.
        if (!hit.anim || !hit.body)
            continue;
        if (!acceptsPick(hit.anim, hit.body->id()))
            continue;
        hits.append(hit);
        keys.append(1.0f - hit.depth);
    }
    KagPickSort(keys, hits, 1, 0, hits.count() - 1);
}
