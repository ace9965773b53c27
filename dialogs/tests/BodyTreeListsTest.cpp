// Tests of the "Hierarchy", "Body" and "Mapping" trees of the editor widget: the rows, their
// order and leaf flags over problems of several shapes, and the expanded state kept by
// position across rebuilds.
#include "EditorTestSupport.h"

#include <functional>

#include "dialogs/TransformEditing.h"
#include "editor/ProbSpecModel.h"
#include "model/KaBodyMap.h"
#include "model/KaTransform.h"
#include "scene/KagModel.h"

using namespace editortestsupport;

namespace {

typedef std::vector<std::string> Lines;

// The rows of a body's marker group with n markers, at the depth.
Lines markerGroup(int depth, int n) {
    const std::string pad(size_t(2 * depth), ' ');
    Lines out{pad + "markers"};
    for (int i = 0; i < n; ++i)
        out.push_back(pad + "  marker leaf");
    return out;
}

// The transform rows at the depth: "t" a single-variable transform, "c<n>" a combination with
// n terms and its constant.
Lines transforms(int depth, const std::vector<std::string>& kinds) {
    const std::string pad(size_t(2 * depth), ' ');
    Lines out;
    for (const std::string& kind : kinds) {
        if (kind == "t") {
            out.push_back(pad + "transform leaf");
            continue;
        }
        out.push_back(pad + "combination");
        for (int i = 0; i < std::stoi(kind.substr(1)); ++i)
            out.push_back(pad + "  term leaf");
        out.push_back(pad + "  constant leaf");
    }
    return out;
}

Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A body row of the hierarchy or body list at the depth; a member has its marker group and
// mapping group, one outside the problem definition none (and is a leaf in the body list).
Lines bodyRow(int depth, const std::string& name, bool member,
              const std::vector<std::string>& kinds = {}, bool leaf = false) {
    const std::string pad(size_t(2 * depth), ' ');
    Lines out{pad + "body " + name + (leaf ? " leaf" : "")};
    if (!member)
        return out;
    return out + markerGroup(depth + 1, 3) + Lines{pad + "  mapping"} + transforms(depth + 2, kinds);
}

Lines rootRow(int depth) {
    return Lines{std::string(size_t(2 * depth), ' ') + "body ReferenceSystemZero"} +
           markerGroup(depth + 1, 0);
}

Lines mappingRow(const std::vector<std::string>& kinds) {
    return Lines{"bodymapping"} + transforms(1, kinds);
}

const std::vector<std::string> kPelvis{"t", "t", "t", "t", "t", "t"};
const std::vector<std::string> kJoint{"t", "t", "t"};

struct Shape {
    const char* name;
    std::function<void(ProbSpecModel&)> change;
    Lines hierarchy, bodies, mappings;
};

KagBody* bodyNamed(ProbSpecModel& model, const char* name) {
    const KagModel& scene = *model.sceneModel();
    for (int i = 0; i < scene.bodies.count(); ++i)
        if (scene.body(i) && scene.body(i)->name() == name)
            return scene.body(i);
    return nullptr;
}

// The spine's rotation about Y becomes a combination of two terms and a constant.
void spineCombination(ProbSpecModel& model) {
    KagBody* spine = bodyNamed(model, "Spine");
    KaUnlockedBodyMap* map = model.unlockedBodyMap(spine);
    KaUnlockedTransform* ry = nullptr;
    for (int i = 0; i < map->count(); ++i)
        if ((*map)[i]->typeCode() == KaUnlockedTransform::rotation && (*map)[i]->axis() == 1)
            ry = (*map)[i];
    ASSERT_NE(ry, nullptr);
    ConvertTransformToCombination(*map, ry);
    delete ry;
    for (int i = 0; i < map->count(); ++i)
        if (KaSysVarComb* combination = (*map)[i]->sysVarComb())
            combination->addTerm(3, 0.5f);
}

std::vector<Shape> shapes() {
    return {
        {"EveryBodyInTheProblem", [](ProbSpecModel&) {},
         rootRow(0) + bodyRow(1, "Pelvis", true, kPelvis) + bodyRow(2, "Spine", true, kJoint) +
             bodyRow(3, "Chest", true, kJoint) + bodyRow(4, "Head", true, kJoint),
         rootRow(0) + bodyRow(0, "Pelvis", true, kPelvis) + bodyRow(0, "Spine", true, kJoint) +
             bodyRow(0, "Chest", true, kJoint) + bodyRow(0, "Head", true, kJoint),
         mappingRow(kPelvis) + mappingRow(kJoint) + mappingRow(kJoint) + mappingRow(kJoint)},
        // The chest leaves the problem with the head below it: the hierarchy keeps both with
        // their child rows only, the body list shows them as leaves, the mapping list not.
        {"BodiesOutsideTheProblem",
         [](ProbSpecModel& m) { m.removeBodyFromProbDef(bodyNamed(m, "Chest")); },
         rootRow(0) + bodyRow(1, "Pelvis", true, kPelvis) + bodyRow(2, "Spine", true, kJoint) +
             bodyRow(3, "Chest", false) + bodyRow(4, "Head", false),
         rootRow(0) + bodyRow(0, "Pelvis", true, kPelvis) + bodyRow(0, "Spine", true, kJoint) +
             bodyRow(0, "Chest", false, {}, true) + bodyRow(0, "Head", false, {}, true),
         mappingRow(kPelvis) + mappingRow(kJoint)},
        // A transform without a variable has no row.
        {"UndrivenTransform",
         [](ProbSpecModel& m) { m.clearBodyTransform(bodyNamed(m, "Spine"), 0, 2); },
         rootRow(0) + bodyRow(1, "Pelvis", true, kPelvis) + bodyRow(2, "Spine", true, {"t", "t"}) +
             bodyRow(3, "Chest", true, kJoint) + bodyRow(4, "Head", true, kJoint),
         rootRow(0) + bodyRow(0, "Pelvis", true, kPelvis) +
             bodyRow(0, "Spine", true, {"t", "t"}) + bodyRow(0, "Chest", true, kJoint) +
             bodyRow(0, "Head", true, kJoint),
         mappingRow(kPelvis) + mappingRow({"t", "t"}) + mappingRow(kJoint) + mappingRow(kJoint)},
        {"CombinationWithTermsAndConstant", spineCombination,
         rootRow(0) + bodyRow(1, "Pelvis", true, kPelvis) +
             bodyRow(2, "Spine", true, {"t", "c2", "t"}) + bodyRow(3, "Chest", true, kJoint) +
             bodyRow(4, "Head", true, kJoint),
         rootRow(0) + bodyRow(0, "Pelvis", true, kPelvis) +
             bodyRow(0, "Spine", true, {"t", "c2", "t"}) + bodyRow(0, "Chest", true, kJoint) +
             bodyRow(0, "Head", true, kJoint),
         mappingRow(kPelvis) + mappingRow({"t", "c2", "t"}) + mappingRow(kJoint) +
             mappingRow(kJoint)},
    };
}

void PrintTo(const Shape& shape, std::ostream* os) {
    *os << shape.name;
}

class BodyTreeShapes : public LoadedEditor, public ::testing::WithParamInterface<Shape> {
protected:
    BodyTreeShapes() : LoadedEditor(800, 400) {}
};

TEST_P(BodyTreeShapes, BuildTheRowsInOrderWithTheirLeafFlags) {
    MotifTextInfoWidget& editor = harness->editor();
    GetParam().change(harness->model());
    editor.markAllListsDirty();
    EXPECT_EQ(joined(outline(&editor.hierarchyList().root())), joined(GetParam().hierarchy));
    ASSERT_TRUE(harness->clickTab("Body"));
    EXPECT_EQ(joined(outline(&editor.bodyList().root())), joined(GetParam().bodies));
    ASSERT_TRUE(harness->clickTab("Mapping"));
    EXPECT_EQ(joined(outline(&editor.mappingList().root())), joined(GetParam().mappings));
}

INSTANTIATE_TEST_SUITE_P(Shapes, BodyTreeShapes, ::testing::ValuesIn(shapes()),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                             return std::string(info.param.name);
                         });

class BodyTrees : public LoadedEditor {
protected:
    BodyTrees() : LoadedEditor(800, 400) {}
};

// The expanded flags of the rows that can have children, depth first.
std::vector<bool> expandedFlags(KwHListItem* under) {
    std::vector<bool> flags;
    std::function<void(KwHListItem*)> walk = [&](KwHListItem* item) {
        for (KwHListItem* row : item->childVector()) {
            if (!row->isLeaf())
                flags.push_back(row->isExpanded());
            walk(row);
        }
    };
    walk(under);
    return flags;
}

// Expanded rows come back at their positions, the first visible row comes back and the
// selection goes; after a row above goes away the expansion follows the position, not the
// object.
TEST_F(BodyTrees, RebuildKeepsExpansionByPositionAndTheFirstVisibleRowButNoSelection) {
    MotifTextInfoWidget& editor = harness->editor();
    ASSERT_TRUE(harness->clickTab("Body"));
    MotifBodyGroupList& list = editor.bodyList();
    KwHList2& tree = list.tree();
    std::vector<KwHListItem*> tops = list.root().childVector();
    ASSERT_EQ(tops.size(), 5u);
    for (KwHListItem* top : tops)
        tree.expandAll(top);
    tree.collapseItem(tops[2]->childVector()[1]); // the spine's mapping group
    tree.scrollToRow(20);
    const int top = tree.topRow();
    ASSERT_GT(top, 0);
    tree.selectItem(tops[3], false);
    const std::vector<bool> before = expandedFlags(&list.root());

    editor.markAllListsDirty();
    EXPECT_EQ(expandedFlags(&list.root()), before);
    EXPECT_EQ(tree.topRow(), top);
    EXPECT_FALSE(tree.hasSelection());

    // The pelvis leaves the problem with every body below it: its row loses its groups, and
    // the expanded state of the rows below lines up with the old positions.
    harness->model().removeBodyFromProbDef(bodyNamed(harness->model(), "Pelvis"));
    editor.markAllListsDirty();
    tops = list.root().childVector();
    ASSERT_EQ(tops.size(), 5u);
    for (size_t i = 1; i < tops.size(); ++i) {
        EXPECT_TRUE(tops[i]->isLeaf()) << i;
        EXPECT_EQ(tops[i]->childCount(), 0) << i;
    }
    EXPECT_TRUE(tops[0]->isExpanded());
    EXPECT_TRUE(tops[0]->childVector()[0]->isExpanded()) << "the root's marker group";
}

// Names that look like formats are shown as they are; empty and long names, descriptions
// with "%", a body map of a body the model does not have and null entries in the body table
// give rows of what exists.
TEST_F(BodyTrees, HostileNamesAndHolesInTheModelGiveRowsOfWhatExists) {
    MotifTextInfoWidget& editor = harness->editor();
    ProbSpecModel& model = harness->model();
    KagModel& scene = *model.sceneModel();
    KagBody* spine = scene.body(2);
    KagBody* chest = scene.body(3);
    spine->setName("%s%n%x");
    chest->setName("");
    scene.body(4)->setName("TwentyCharacterName_");
    model.setProbDefBodyName(spine, "%s%n");
    for (int id = 1; id <= model.sysVars.highestId(); ++id)
        if (model.isSysVarValid(id))
            model.setSysVarDescription(id, "100% %s %n");
    editor.markAllListsDirty();
    const std::string rows = joined(outline(&editor.hierarchyList().root(), true));
    EXPECT_NE(rows.find("body %s%n%x [%s%n%x"), std::string::npos) << rows;
    EXPECT_NE(rows.find(":  %s%n"), std::string::npos) << rows;
    EXPECT_NE(rows.find("\"100% %s %n\""), std::string::npos) << rows;
    EXPECT_NE(rows.find("TwentyCharacterName_"), std::string::npos) << rows;

    // A hole in the body table (the head's entry gone) and a body table without a root.
    KagBody* head = scene.bodies[4];
    scene.bodies[4] = nullptr;
    chest->children.resize(0);
    editor.markAllListsDirty();
    ASSERT_TRUE(harness->clickTab("Body"));
    EXPECT_EQ(editor.bodyList().root().childCount(), 4);
    ASSERT_TRUE(harness->clickTab("Mapping"));
    EXPECT_EQ(editor.mappingList().root().childCount(), 3);
    scene.bodies[4] = head;
    chest->children.append(head);

    KagBody* root = scene.bodies[0];
    scene.bodies[0] = nullptr;
    ASSERT_TRUE(harness->clickTab("Hierarchy"));
    editor.markAllListsDirty();
    EXPECT_EQ(editor.hierarchyList().root().childCount(), 0);
    scene.bodies[0] = root;

    // A model without a scene: every list is empty.
    ProbSpecModel empty;
    harness->attach(&empty);
    for (const char* tab : {"Hierarchy", "Body", "Mapping", "Marker", "Transform", "SysVar"}) {
        ASSERT_TRUE(harness->clickTab(tab));
        editor.markAllListsDirty();
    }
    EXPECT_EQ(editor.hierarchyList().root().childCount(), 0);
    EXPECT_EQ(editor.bodyList().root().childCount(), 0);
    EXPECT_EQ(editor.mappingList().root().childCount(), 0);
    harness->attach(&model);
}

} // namespace
