// The bone model: building bones and their transform chains from problem data, the name tree,
// and the refusals of a model whose bodies would break the tree.
#include "solver/KpBone.h"

#include <sstream>

#include <ostream>

#include <gtest/gtest.h>

#include "SolverFixtures.h"
#include "toolkit/testsupport/MessageTestSupport.h"

namespace {

// Owns the bone tree for one test: the destructor also runs when a failed ASSERT returns early. A
// copy would free the same tree twice, so keep one Model per root.
struct Model {
    KpBone* root = nullptr;
    ~Model() { KpFreeBoneTree(root); }
};

TEST(KpBuildModelTest, BonesGetTheirChainsAndBases) {
    SmallProblem p(3);
    // The first number of a pair picks the slot: 1 becomes the translation checked below, 6 the
    // rotation about axis 2 (Z), and 4 is a rotation about X in the print test. The second number
    // is the variable.
    p.body("A", "ReferenceSystemZero", 0, 0, 0, {{1, 1}, {6, 2}});
    p.body("B", "A", 0, 0, 5, {{4, -50}});
    p.body("C", "B", 1, 2, 3);
    KtMessageList list;
    Model model;
    model.root = KpBuildModel(p.probDef, p.bodyDef, &list);
    ASSERT_NE(model.root, nullptr) << takeJoinedMessages(list);
    EXPECT_STREQ(model.root->name.get(), "ReferenceSystemZero");

    KpBone* a = KpBone::find(model.root, "A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->baseTransform.rotated, 0);
    ASSERT_EQ(a->transforms.count(), 2);
    // The default order translates first and rotates about Z before Y and X.
    EXPECT_EQ(a->firstTransform->kind, 0);
    EXPECT_EQ(a->firstTransform->code, 1);
    EXPECT_EQ(a->firstTransform->next->kind, 1);
    EXPECT_EQ(a->firstTransform->next->axis, 2);

    KpBone* b = KpBone::find(model.root, "B");
    ASSERT_EQ(b->transforms.count(), 1);
    // A negative mapping gives a constant instead of a variable: -50 comes out as 0.5, held in a
    // node whose own code is -1.
    EXPECT_EQ(b->firstTransform->code, -1);
    KpDoubleVector values(3);
    EXPECT_FLOAT_EQ(b->firstTransform->value(values), 0.5f); // a constant for any values
    EXPECT_EQ(b->baseTransform.rotated, 0);
    EXPECT_EQ(b->baseTransform.translation.z, 5.0);

    // A body without mappings gets no transforms at all; its offset (1, 2, 3) belongs to the base,
    // not to the chain.
    EXPECT_EQ(KpBone::find(model.root, "C")->transforms.count(), 0);
    EXPECT_EQ(KpBone::find(model.root, "a"), nullptr); // names compare case-sensitively
}

TEST(KpBuildModelTest, RotatedBasesAreReorthonormalisedKeepingTheFirstColumn) {
    SmallProblem p(0);
    p.body("A", "ReferenceSystemZero", 0, 0, 0);
    KhBDBody* body = p.bodyDef.bodies[0];
    // Columns (0, 1, 0) and (1, 0.2, 0): not orthogonal.
    float m[9] = {0, 1, 0, 1, 0.2f, 0, 0, 0, 1};
    // The base has four numbers per row and m has three, so row 1, column 0 goes from m[3] to
    // base.m[4]. The fourth column keeps what the body was created with.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            body->base.m[4 * r + c] = m[3 * r + c];
    KtMessageList list;
    Model model;
    model.root = KpBuildModel(p.probDef, p.bodyDef, &list);
    ASSERT_NE(model.root, nullptr);
    const KpTransform& base = KpBone::find(model.root, "A")->baseTransform;
    EXPECT_EQ(base.rotated, 1);
    KpPosVector c0 = base.rotation.column(0);
    EXPECT_NEAR(c0.x, 0, 1e-12);
    EXPECT_NEAR(c0.y, 1, 1e-12);
    KpPosVector c1 = base.rotation.column(1);
    // The columns came in with a dot product of 0.2, so with the first one kept, it is the second
    // that had to turn.
    EXPECT_NEAR(c0.dot(c1), 0.0, 1e-12);
}

struct RefusalCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters and
    // digits, as GoogleTest requires.
    const char* name;
    // A plain function pointer, so the lambdas below cannot capture anything and must do all their
    // work on the problem passed in.
    void (*build)(SmallProblem&);
    const char* message;
};

// Parametrized cases print as their names, so that test names stay stable.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class KpBuildModelRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(KpBuildModelRefusalTest, ReportsAndReturnsNull) {
    SmallProblem p(1);
    GetParam().build(p);
    KtMessageList list;
    // With a message already in the list, the checks below pass only if the build adds its own
    // error after it.
    list.addWarning(KtStr("older"));
    KpBone* root = KpBuildModel(p.probDef, p.bodyDef, &list);
    EXPECT_EQ(root, nullptr);
    ASSERT_TRUE(newestIsError(list));
    EXPECT_EQ(newestText(list), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KpBuildModelRefusalTest,
    ::testing::Values(
        RefusalCase{"BodyMissingFromProblem",
                    [](SmallProblem& p) {
                        // A is in both definitions, while Ghost is appended to the body definition
                        // alone, which is the mismatch to be refused.
                        p.body("A", "ReferenceSystemZero", 0, 0, 0);
                        KhBDBody extra;
                        extra.name = KtStr("Ghost");
                        p.bodyDef.addBody(extra);
                    },
                    "Model data file references body 'Ghost'\nbut this body is not in the "
                    "problem definition file."},
        RefusalCase{
            "BodyNamedLikeTheRoot",
            [](SmallProblem& p) { p.body("ReferenceSystemZero", "ReferenceSystemZero", 0, 0, 0); },
            "Body name 'ReferenceSystemZero' is reserved for the reference system."},
        RefusalCase{"ParentCycle",
                    [](SmallProblem& p) {
                        // Each body names the other as its parent, so neither chain ends at the
                        // root. The message names A, the first one added.
                        p.body("A", "B", 0, 0, 0);
                        p.body("B", "A", 0, 0, 0);
                    },
                    "Body 'A' does not reach ReferenceSystemZero through its parents."},
        RefusalCase{"FormatInName",
                    [](SmallProblem& p) {
                        // The same cycle with a name full of printf conversions, which must appear
                        // in the message letter for letter. Used as a format, it would make the
                        // formatting read and write through arguments that were not passed.
                        p.body("%s%n", "B", 0, 0, 0);
                        p.body("B", "%s%n", 0, 0, 0);
                    },
                    "Body '%s%n' does not reach ReferenceSystemZero through its parents."},
        RefusalCase{"UndefinedVariable",
                    [](SmallProblem& p) {
                        p.body("A", "ReferenceSystemZero", 0, 0, 0, {{1, 1}});
                        // The map is edited after the body is made: the second slot gets variable
                        // 7 and the order is made to use that slot, while the problem defines one
                        // variable.
                        p.probDef.bodyMaps[0]->mappings[1].code = 7;
                        p.probDef.bodyMaps[0]->transformOrder[1] = 2;
                    },
                    "Body 'A' uses system variable 7, which is not defined."}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST(KpBoneNameTreeTest, RemovingAnInnerBoneKeepsEveryOtherFindable) {
    KpBone* root = new KpBone("M", "M", KpTransform(), nullptr, 0);
    // The order matters. Inserted by plain comparison under M, F goes left and T right, then B and
    // H land under F, so F has two children when it is deleted.
    const char* names[] = {"F", "T", "B", "H", "R", "Z", "G", "K"};
    // The pointers are not kept: passing root enters each bone in the name tree, through which it
    // is later found and freed.
    for (const char* n : names)
        new KpBone(n, "M", KpTransform(), root, 1);
    // Searches can start at any bone of the tree, not just its root. This one outlives both
    // deletions and stands in for root, which dangles afterwards.
    KpBone* anchor = KpBone::find(root, "T");
    delete KpBone::find(root, "F"); // a bone with two children
    delete root;                    // the tree's root
    for (const char* n : names) {
        if (std::string(n) == "F")
            EXPECT_EQ(KpBone::find(anchor, n), nullptr);
        else
            EXPECT_NE(KpBone::find(anchor, n), nullptr) << n;
    }
    EXPECT_EQ(KpBone::find(anchor, "M"), nullptr);
    KpFreeBoneTree(anchor);
}

TEST(KpBoneNameTreeTest, ASecondBoneOfTheSameNameReplacesTheFirst) {
    KpBone* root = new KpBone("M", "M", KpTransform(), nullptr, 0);
    new KpBone("A", "M", KpTransform(), root, 1);
    // Both bones have the same name and parent, so only the pointer that find returns tells which
    // one the tree holds.
    KpBone* second = new KpBone("A", "M", KpTransform(), root, 2);
    EXPECT_EQ(KpBone::find(root, "A"), second);
    KpFreeBoneTree(root);
}

TEST(KpBonePrintTest, WritesTheBoneTable) {
    SmallProblem p(1);
    p.body("Arm", "ReferenceSystemZero", 0, 0, 2, {{4, 1}});
    KtMessageList list;
    Model model;
    model.root = KpBuildModel(p.probDef, p.bodyDef, &list);
    std::ostringstream os;
    KpBone::find(model.root, "Arm")->printOn(os);
    // The whole text is compared, spaces included. The base prints as four rows of three numbers,
    // the rotation first and the translation last, so the offset of 2 along Z ends the row "0  0
    // 2".
    EXPECT_EQ(os.str(), "Arm     Body Name\n"
                        "ReferenceSystemZero     Parent Name\n"
                        "1    Graphics ID Number\n"
                        "1  0  0\n0  1  0\n0  0  1\n0  0  2    Base 4 x 4 rel to Parent\n"
                        "Rigid    : Body Type\n"
                        "0  Mass\n"
                        "0  0  0  Local Mass Center\n"
                        "0  0  0\n0  0  0\n0  0  0 Local Inertia Tensor\n"
                        "Transformations\n"
                        "Rotate     XAxis  1\n"
                        "\n"
                        "Markers Attached\n"
                        " Body has 0 graphic children\n");
}

} // namespace

namespace {

TEST(KpTransformNodeTest, PrintsConstantsAndTerms) {
    const int ids[2] = {4, 7};
    const double coefficients[3] = {0.5, 2, -1};
    // The code goes with the number of coefficients: -3 means a constant followed by one factor
    // for each of two variable ids, and -1 means the constant alone, which is why the next node
    // can pass null for its ids.
    KpTransformNode combination(1, 1, -3, ids, coefficients);
    KpTransformNode constant(0, 2, -1, nullptr, coefficients);
    KpTransformNode copy(combination); // deep: the arrays are its own
    KtDArray<KpTransformNode*> nodes;
    nodes.append(&constant);
    nodes.append(&copy);
    std::ostringstream os;
    KpPrintTransformList(os, nodes);
    EXPECT_EQ(os.str(), "Translate  ZAxis  -1\n0.5\nRotate     YAxis  -3\n0.5\n4  2\n7  -1");
    KpDoubleVector values(7);
    // Variable ids count from 1, so ids 4 and 7 read values[3] and values[6]: 0.5 + 2 * 1 - 1 * 3
    // = -0.5.
    values[3] = 1, values[6] = 3;
    EXPECT_DOUBLE_EQ(copy.value(values), 0.5 + 2 - 3);
}

} // namespace
