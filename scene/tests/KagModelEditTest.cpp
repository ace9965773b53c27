// Editing the scene model's body tree: renumbering, adding, inserting and deleting bodies keep
// the table, the parent links and children, the stored parent ids, the muscles and the flex
// references consistent; invalid ids change nothing.
#include "scene/KagModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "model/KaModelData.h"
#include "model/KaMuscle.h"
#include "model/KaPtrList.h"
#include "scene/KagBody.h"
#include "scene/KagVertex.h"

#include "BodyTestSupport.h"
#include "ModelTestSupport.h"

namespace {

using scenetest::bodyRecord;

// Bodies 1 to 4: 1 and 4 under the root, 2 and 3 under 1.
class KagModelEditTest : public ::testing::Test {
protected:
    // The record order fixes the ids: "a" becomes 1 and "d" becomes 4. The table has 5 entries
    // because slot 0 holds the root, so its count is the highest id plus one.
    void SetUp() override {
        KaModelData data;
        scenetest::readData(data, bodyRecord("a", "GLOBAL") + bodyRecord("b", "a") +
                                      bodyRecord("c", "a") + bodyRecord("d", "GLOBAL"));
        model.build(data);
        ASSERT_EQ(5, model.bodies.count());
    }

    // The children's ids in child order, so comparisons also check the order of siblings. A free
    // id gives an empty list, because the null body ends the loop at once.
    std::vector<int> childIds(int id) const {
        std::vector<int> out;
        const KagBody* b = model.body(id);
        for (int i = 0; b && i < b->children.count(); ++i)
            out.push_back(b->children[i]->id());
        return out;
    }

    KagModel model;
};

TEST_F(KagModelEditTest, RenumberingKeepsChildrenAndShrinksTheTable) {
    // Body 1 is about to be renumbered, so it is referred to from outside the tree as well: a
    // vertex of body 4 flexes toward it, and a muscle lists it beside body 4.
    KagVertex* v = scenetest::addVertex(*model.body(4), 0, 0, 0);
    v->addEffect(new KagVertexFlex2Effect(0.5f, 1));
    auto* muscle = new KaMuscle();
    muscle->bodyIds.append(1);
    muscle->bodyIds.append(4);
    model.muscles.append(muscle);

    model.renumberBody(1, 9);
    // The table is indexed by id, so moving 1 to 9 grows it from 5 to 10 slots. Slot 1 and slots 5
    // to 8 are then free.
    ASSERT_EQ(10, model.bodies.count());
    EXPECT_EQ(nullptr, model.body(1));
    EXPECT_EQ("a", std::string(model.body(9)->name().chars()));
    EXPECT_EQ((std::vector<int>{2, 3}), childIds(9));
    // The stored parent id is kept apart from the parent link, so the children of a renumbered
    // body need it rewritten too; otherwise bodies 2 and 3 would still say 1.
    EXPECT_EQ(9, model.body(2)->storedParentId());
    EXPECT_EQ(9, static_cast<const KagVertexFlex2Effect*>(v->effects[0])->bodyId);
    EXPECT_TRUE(muscle->hasBody(9));
    EXPECT_FALSE(muscle->hasBody(1));
    scenetest::expectConsistentTree(model);

    // The highest id moved down: the table ends at the new highest id.
    model.renumberBody(9, 1);
    // With 9 back at 1 the highest id is 4, so the free slots at the end are dropped and the count
    // is 4 + 1 = 5.
    EXPECT_EQ(5, model.bodies.count());
    scenetest::expectConsistentTree(model);
}

TEST_F(KagModelEditTest, AddInsertAndDelete) {
    // Id 7 skips 5 and 6: the table grows to 8 slots, and the two skipped ids stay free for the
    // edits below.
    KagBody* e = model.addChildBody(model.body(0), 7);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(8, model.bodies.count());
    EXPECT_EQ(model.body(0), e->parent());
    EXPECT_TRUE(e->name().isNull());
    EXPECT_EQ(&model.builtInMaterials, e->builtInMaterials);
    // The body count leaves out the root and the free slots: the four bodies of the fixture plus
    // the new one make 5, while the table has 8 entries.
    EXPECT_EQ(5, model.bodyCount);

    // Above a child of the root: the child gets the new body as parent, the root as
    // grandparent.
    KagBody* inserted = model.insertParentBody(model.body(4), 5);
    // Id 5 lies inside the table, in a slot left free when 7 was added, so this insertion fills a
    // gap and does not extend the table.
    ASSERT_NE(nullptr, inserted);
    EXPECT_EQ(inserted, model.body(4)->parent());
    EXPECT_EQ(model.body(0), inserted->parent());
    EXPECT_EQ((std::vector<int>{4}), childIds(5));
    scenetest::expectConsistentTree(model);

    // Deleting a body whose children have children moves only the children up.
    model.addChildBody(model.body(2), 6);
    // Body 1 has the children 2 and 3, and 2 has the new child 6. After the deletion 2 and 3 hang
    // under the root, while 6 stays under 2.
    model.deleteBody(1);
    EXPECT_EQ(nullptr, model.body(1));
    EXPECT_EQ(model.body(0), model.body(2)->parent());
    EXPECT_EQ(model.body(0), model.body(3)->parent());
    EXPECT_EQ(model.body(2), model.body(6)->parent());
    scenetest::expectConsistentTree(model);

    model.deleteBody(7);
    // Slot 7 was the last one, so the table ends at id 6 and has 7 entries. The free slot 1 in the
    // middle remains, since the other ids must not shift.
    EXPECT_EQ(7, model.bodies.count());
    scenetest::expectConsistentTree(model);
}

TEST_F(KagModelEditTest, InvalidIdsChangeNothing) {
    // An edit that returns nothing is wrapped to return false, so for those cases the checks of
    // the model after the edit carry the test. The add and insert cases also report whether a body
    // came back.
    struct Case {
        const char* name;
        std::function<bool(KagModel&)> edit; // true when the edit made a body
    };
    const Case cases[] = {
        {"renumber to an id in use",
         [](KagModel& m) {
             m.renumberBody(2, 3);
             return false;
         }},
        {"renumber the root",
         [](KagModel& m) {
             m.renumberBody(0, 8);
             return false;
         }},
        {"renumber a free id",
         [](KagModel& m) {
             m.renumberBody(7, 8);
             return false;
         }},
        {"renumber to 0",
         [](KagModel& m) {
             m.renumberBody(2, 0);
             return false;
         }},
        {"renumber beyond the bound",
         [](KagModel& m) {
             // An accepted id would need a table of 2000001 slots for five bodies; the id has to
             // be refused before the table grows.
             m.renumberBody(2, 2000000);
             return false;
         }},
        {"add with an id in use",
         [](KagModel& m) { return m.addChildBody(m.body(1), 2) != nullptr; }},
        {"add under no body", [](KagModel& m) { return m.addChildBody(nullptr, 8) != nullptr; }},
        {"add with a negative id",
         [](KagModel& m) { return m.addChildBody(m.body(1), -4) != nullptr; }},
        {"insert above the root",
         [](KagModel& m) { return m.insertParentBody(m.body(0), 8) != nullptr; }},
        {"insert with the root's id",
         [](KagModel& m) { return m.insertParentBody(m.body(2), 0) != nullptr; }},
        {"delete the root",
         [](KagModel& m) {
             m.deleteBody(0);
             return false;
         }},
        {"delete a free id",
         [](KagModel& m) {
             m.deleteBody(99);
             return false;
         }},
    };
    // The cases share one model, which is not rebuilt between them. An edit that wrongly changed
    // it would therefore also show in the cases after it; look at the first failing name.
    for (const Case& c : cases) {
        EXPECT_FALSE(c.edit(model)) << c.name;
        EXPECT_EQ(5, model.bodies.count()) << c.name;
        EXPECT_EQ(4, model.bodyCount) << c.name;
        EXPECT_EQ((std::vector<int>{2, 3}), childIds(1)) << c.name;
        scenetest::expectConsistentTree(model);
    }
}

// Every id a muscle lists names a body.
void expectMusclesValid(const KagModel& m) {
    KaForEachPtr(m.muscles, [&](const KaMuscle* muscle) {
        // A removed entry can stay linked in the list with its deleted flag set, so the walk has
        // to skip such nodes. The data of a live node points to the int id.
        for (Kt_DLListNode* n = muscle->bodyIds.head(); n; n = n->next)
            if (!n->deleted) {
                EXPECT_NE(nullptr, m.body(*static_cast<int*>(n->data)));
            }
    });
}

TEST(KagModelEditPropertyTest, RandomEditsKeepTheModelConsistent) {
    // The loop number seeds the generator, so a failing sequence can be run again from the seed
    // shown in the trace.
    for (unsigned seed = 1; seed <= 30; ++seed) {
        std::mt19937 random(seed);
        // Gives a number from 0 to n - 1. n must be at least 1, because the distribution needs its
        // lower bound not to exceed its upper one.
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
        KagModel model;
        KaModelData data;
        std::string text;
        // A parent is chosen among the bodies already written, so no cycle can arise: for i = 4,
        // pick(3) gives 0 to 2 and the parent is b1 to b3. The test for i == 1 comes first and
        // keeps pick(0) from being called.
        for (int i = 1; i <= 8; ++i)
            text += bodyRecord("b" + std::to_string(i),
                               i == 1 || pick(3) == 0 ? "GLOBAL"
                                                      : "b" + std::to_string(1 + pick(i - 1)));
        scenetest::readData(data, text);
        model.build(data);
        // Vertices that flex toward their parent and toward other bodies, and muscles.
        std::vector<int> ids;
        // Refills the shared list with the ids in use, leaving out the root. It has to run again
        // before each step, because the edit before may have renumbered, added or deleted a body.
        auto liveIds = [&]() {
            ids.clear();
            for (int id = 1; id < model.bodies.count(); ++id)
                if (model.body(id))
                    ids.push_back(id);
        };
        liveIds();
        for (int id : ids) {
            KagVertex* v = scenetest::addVertex(*model.body(id), float(id), 0, 0);
            v->addEffect(new KagVertexFlexEffect(0.25f));
            // The target is drawn from all the ids, so a vertex may also flex toward its own body.
            v->addEffect(new KagVertexFlex2Effect(0.25f, ids[size_t(pick(int(ids.size())))]));
            model.body(id)->rebuildEffectVertices();
        }
        for (int k = 0; k < 3; ++k) {
            auto* muscle = new KaMuscle();
            // The two draws are independent, so a muscle may list the same body twice; edits have
            // to cope with such duplicates.
            muscle->bodyIds.append(ids[size_t(pick(int(ids.size())))]);
            muscle->bodyIds.append(ids[size_t(pick(int(ids.size())))]);
            model.muscles.append(muscle);
        }
        for (int step = 0; step < 40; ++step) {
            liveIds();
            // Adding 0 to 2 to the offered id leaves gaps in the table and may also hit an id in
            // use. Such an edit must be refused without harm to the model.
            const int free = model.firstFreeBodyId() + pick(3);
            // 0 stands for "no body chosen". The renumber, insert and delete cases skip it, while
            // the add case then adds under the root.
            const int some = ids.empty() ? 0 : ids[size_t(pick(int(ids.size())))];
            switch (pick(4)) {
            case 0:
                if (some)
                    model.renumberBody(some, free);
                break;
            case 1:
                model.addChildBody(model.body(some), free);
                break;
            case 2:
                if (some)
                    model.insertParentBody(model.body(some), free);
                break;
            default:
                // The last body is kept, so that later steps still have something to renumber,
                // insert above or add under.
                if (some && ids.size() > 1)
                    model.deleteBody(some);
                break;
            }
            SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
            scenetest::expectConsistentTree(model);
            // These two checks end the whole test at the first failure, since later steps would
            // start from a broken model.
            ASSERT_TRUE(model.bodiesValid());
            ASSERT_TRUE(model.flexReferencesValid());
            expectMusclesValid(model);
        }
    }
}

} // namespace
