// Scene models for the editing-model tests: bodies built by hand (id, parent, name, placement,
// scale), and marker-list helpers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "editor/MarkerMaking.h"
#include "editor/TempMarker.h"
#include "model/KaGraphicModel.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"

namespace editortest {

struct SceneBody {
    int id;
    int parent; // -1 for the root
    const char* name;
    KtCoordSystem placement;
    float scale = 1.0f;
};

// A scene model with the bodies (the caller owns it); parents come before their children.
inline KagModel* makeScene(const std::vector<SceneBody>& entries) {
    KagModel* model = new KagModel;
    int highest = 0;
    for (const SceneBody& s : entries)
        highest = s.id > highest ? s.id : highest;
    model->bodies.resize(highest + 1);
    for (int i = 0; i <= highest; ++i)
        model->bodies[i] = nullptr;
    for (const SceneBody& s : entries) {
        KagBody* b = new KagBody;
        b->setId(s.id);
        b->setName(s.name);
        b->localTransform = s.placement;
        b->setScale(s.scale);
        b->model = model;
        if (s.parent >= 0) {
            KagBody* p = model->bodies[s.parent];
            b->setParent(p);
            b->setParentId(s.parent);
            p->children.append(b);
        }
        model->bodies[s.id] = b;
    }
    return model;
}

inline KtCoordSystem translated(float x, float y, float z) {
    KtCoordSystem m;
    m.setTranslation(KtPoint(x, y, z));
    return m;
}

inline KtCoordSystem turnedZ(float angle, float x, float y, float z) {
    KtCoordSystem m;
    m.setRotationZ(angle);
    m.setTranslation(KtPoint(x, y, z));
    return m;
}

// A new marker of the type code: 0 real, 1 double, 2 artificial, any other temporary; the
// caller owns it.
inline TempMarker* newMarkerOfType(int code) {
    return NewMarkerOfKind(code).release();
}

// The markers of a list in order.
inline std::vector<TempMarker*> listed(const KtList<TempMarker*>& list) {
    std::vector<TempMarker*> out;
    KtDLListReadCursor cursor(list);
    for (cursor.first(); !cursor.atEnd(); cursor.next())
        out.push_back(*static_cast<TempMarker**>(cursor.data()));
    return out;
}

} // namespace editortest
