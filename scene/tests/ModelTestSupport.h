// Scene-model tests: model definitions from version-2 text, and the body structure a model
// should keep (table, parent links, children, stored parent ids).
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "model/KaModelData.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "toolkit/KtMessageList.h"

namespace scenetest {

// A model definition read from the text of a version-2 file after its header.
inline void readData(KaModelData& data, const std::string& body) {
    std::istringstream in("Kyn Graphic Model File\nv2.00\n" + body);
    const KtMessageMark mark = KtDefaultMessageList.mark();
    data.read(in, KtStr("."), false);
    EXPECT_FALSE(KtDefaultMessageList.anyErrorSince(mark)) << body;
}

// BODY records: name, parent name and optionally an id and a translation.
inline std::string bodyRecord(const std::string& name, const std::string& parent, int id = 0,
                              const std::string& translation = "0 0 0") {
    return "BODY {\n  NAME: " + name + "\n" + (id ? "  ID: " + std::to_string(id) + "\n" : "") +
           "  COORDINATE_SYSTEM {\n    TRANSLATION: " + translation +
           "\n    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: " + parent + "\n}\n";
}

inline std::string materialRecord(const std::string& name, const std::string& extra = "") {
    return "MATERIAL {\n  NAME: " + name + "\n  DIFFUSE: 0.5 0.5 0.5\n" + extra + "}\n";
}

// Every body of the table sits in the slot of its id, its parent holds it among its children
// once, and its stored parent id is its parent's id.
inline void expectConsistentTree(const KagModel& m) {
    ASSERT_GT(m.bodies.count(), 0);
    ASSERT_NE(nullptr, m.bodies[0]);
    EXPECT_EQ(0, m.bodies[0]->id());
    EXPECT_NE(nullptr, m.bodies[m.bodies.count() - 1]) << "trailing free slots";
    int count = 0;
    for (int id = 1; id < m.bodies.count(); ++id) {
        const KagBody* b = m.bodies[id];
        if (!b)
            continue;
        ++count;
        EXPECT_EQ(id, b->id());
        ASSERT_NE(nullptr, b->parent()) << id;
        EXPECT_EQ(b->parent(), m.body(b->parent()->id())) << id;
        EXPECT_EQ(b->parent()->id(), b->storedParentId()) << id;
        EXPECT_EQ(&m, b->model) << id;
        int held = 0;
        for (int c = 0; c < b->parent()->children.count(); ++c)
            held += b->parent()->children[c] == b ? 1 : 0;
        EXPECT_EQ(1, held) << id;
        for (int c = 0; c < b->children.count(); ++c)
            EXPECT_EQ(b, b->children[c]->parent()) << id;
    }
    EXPECT_EQ(count, m.bodyCount);
}

} // namespace scenetest
