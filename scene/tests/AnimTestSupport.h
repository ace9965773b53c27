// Small scene models, motions and drawables for the animation tests: bodies placed by hand in a
// model's body table (slots may stay empty), motions with chosen frame ids, and a drawable that
// draws nothing.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "math/KtCoordSystem.h"
#include "model/KaFrame.h"
#include "model/KaGraphicMapping.h"
#include "motion/KaMotion.h"
#include "scene/KagAnim.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"

namespace animtest {

// A model whose bodies are placed in the slots of their ids; the model owns them.
struct Bodies {
    Bodies() { add(0, -1); }
    KagBody* add(int id, int parentId, const KtCoordSystem& local = KtCoordSystem(),
                 float scale = 1.0f) {
        auto* b = new KagBody();
        b->setId(id);
        b->setParentId(parentId);
        b->localTransform = local;
        b->setScale(scale);
        b->model = &model;
        if (id >= model.bodies.count()) {
            const int old = model.bodies.count();
            model.bodies.resize(id + 1);
            for (int i = old; i <= id; ++i)
                model.bodies[i] = nullptr;
        }
        model.bodies[id] = b;
        if (KagBody* p = model.body(parentId)) {
            b->setParent(p);
            p->children.append(b);
        }
        return b;
    }
    KagBody* operator[](int id) const { return model.body(id); }
    KagModel model;
};

// A motion of the frame ids in order, nvars values each; value i of frame f is f * 10 + i + 1.
inline KaMotion motionOf(std::initializer_list<int> ids, int nvars = 2) {
    KaMotion m;
    m.setNumSysVars(nvars);
    for (int id : ids) {
        KaFrame f(id, nvars);
        for (int i = 0; i < nvars; ++i)
            f.setValueAt(i, float(id * 10 + i + 1));
        m.insertFrame(f);
    }
    return m;
}

// A motion of the frame ids in order, nvars small values each: value i of frame f is
// perFrame * f + 0.01 * i, small enough for angles.
inline KaMotion smallMotionOf(const std::vector<int>& ids, int nvars, float perFrame) {
    KaMotion m;
    m.setNumSysVars(nvars);
    for (int id : ids) {
        KaFrame f(id, nvars);
        for (int i = 0; i < nvars; ++i)
            f.setValueAt(i, perFrame * float(id) + 0.01f * float(i));
        m.insertFrame(f);
    }
    return m;
}

// The body's map transform at the motion's frame of that id (the identity without either).
inline KtCoordSystem mapTransformAt(const KaGraphicMapping& mapping, int bodyId, const KaMotion& m,
                                    int frameId) {
    KtCoordSystem out;
    KagAnim::mapTransform(out, m.frame(frameId), mapping.bodyMap(bodyId));
    return out;
}

struct NullDrawable : KagDrawable {
    void draw(bool) override {}
};

inline KtCoordSystem translation(float x, float y, float z) {
    KtCoordSystem m;
    m.setTranslation(KtPoint(x, y, z));
    return m;
}

inline KtCoordSystem mul(const KtCoordSystem& a, const KtCoordSystem& b) {
    KtCoordSystem out;
    KtCoordSystemMultiply(out, a, b);
    return out;
}

// A turn about Z, then the translation.
inline KtCoordSystem placed(float angleZ, float x, float y, float z) {
    KtCoordSystem m;
    m.preRotateZ(angleZ);
    m.setTranslation(KtPoint(x, y, z));
    return m;
}

// The same values (not ids, tags or timecodes); false when either frame is missing.
inline bool sameValues(const KaFrame* a, const KaFrame* b) {
    if (!a || !b || a->numSysVars() != b->numSysVars())
        return false;
    for (int i = 0; i < a->numSysVars(); ++i)
        if (!(a->value(i) == b->value(i)))
            return false;
    return true;
}

// The same frame ids in order, and every frame whose id lies outside [a, b] with the same
// values.
inline void expectOutsideUnchanged(const KaMotion& before, const KaMotion& got, int a, int b) {
    ASSERT_EQ(before.numFrames(), got.numFrames());
    for (int i = 0; i < got.numFrames(); ++i) {
        const int id = got.frameAt(i)->id();
        ASSERT_EQ(before.frameAt(i)->id(), id);
        if (id < a || id > b) {
            EXPECT_TRUE(sameValues(before.frameAt(i), got.frameAt(i))) << "frame " << id;
        }
    }
}

inline void expectNear(const KtCoordSystem& want, const KtCoordSystem& got, float tolerance,
                       const std::string& what = "") {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(want.m[i], got.m[i], tolerance) << what << " element " << i;
}

} // namespace animtest
