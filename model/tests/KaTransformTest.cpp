// Body-map transforms: codes and names, values of simple and combined transforms, solving a
// combination for a target, the action on a coordinate system, printing, equality, marks and
// the drawing hooks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "math/KtCoordSystem.h"
#include "model/KaFrame.h"
#include "model/KaTransform.h"

namespace {

std::string str(const KtStr& s) {
    return s.isNull() ? std::string("<null>") : std::string(s.chars());
}

// System variable ids count from 1 while value indexes count from 0: the variable 2 reads the
// second entry, at index 1.
KaFrame frameOf(const std::vector<float>& values) {
    KaFrame f(1, int(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        f.setValueAt(int(i), values[i]);
    return f;
}

template <class T> KtDArray<T> array(const std::vector<T>& v) {
    KtDArray<T> a;
    for (const T& x : v)
        a.append(x);
    return a;
}

// The caller owns the result. It is null for a code outside 1 to 6, so test it before use where
// the code may be bad.
std::unique_ptr<KaUnlockedTransform> comb(int code, const std::vector<int>& ids,
                                          const std::vector<float>& coefficients, float constant) {
    return std::unique_ptr<KaUnlockedTransform>(
        KaUnlockedTransform::createComb(code, array(ids), array(coefficients), constant));
}

TEST(KaTransformCodes, EveryDegreeOfFreedom) {
    // Two orders meet in this table: the codes list translations before rotations, while the pose
    // slots hold rotations in 0 to 2 and translations in 3 to 5. Thus ry has code 5 but slot 1,
    // and tx has code 1 but slot 3.
    const struct {
        int code;
        const char* name;
        int typeCode;
        int axis;
        int poseSlot;
        const char* typeName;
        const char* combName;
    } cases[] = {
        {1, "tx", 0, 0, 3, "Translation", "CT"}, {2, "ty", 0, 1, 4, "Translation", "CT"},
        {3, "tz", 0, 2, 5, "Translation", "CT"}, {4, "rx", 2, 0, 0, "Rotation", "CR"},
        {5, "ry", 2, 1, 1, "Rotation", "CR"},    {6, "rz", 2, 2, 2, "Rotation", "CR"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<KaUnlockedTransform> t(KaUnlockedTransform::createSimple(c.code, 3));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->typeCode(), c.typeCode) << c.name;
        EXPECT_EQ(t->axis(), c.axis) << c.name;
        EXPECT_EQ(t->dofCode(), c.code) << c.name;
        EXPECT_EQ(t->poseSlot(), c.poseSlot) << c.name;
        EXPECT_EQ(str(t->typeName(false)), c.typeName);
        EXPECT_EQ(str(KaDofName(c.code)), c.name);
        EXPECT_EQ(KaDofCodeFromName(c.name), c.code);
        auto ct = comb(c.code, {}, {}, 0);
        // A combination's type code is that of the simple transform plus one: 0 and 1 for
        // translations, 2 and 3 for rotations.
        EXPECT_EQ(ct->typeCode(), c.typeCode + 1) << c.name;
        EXPECT_EQ(str(ct->typeName(true)), c.combName);
        EXPECT_EQ(ct->dofCode(), c.code);
        int axis = -1, kind = 0;
        KaUnlockedTransform::decodeDof(c.code, axis, kind);
        EXPECT_EQ(axis, c.axis);
        // The decoded kind is 1 for a translation and 2 for a rotation, a different numbering from
        // typeCode.
        EXPECT_EQ(kind, c.code <= 3 ? 1 : 2);
    }
    // The value -7 is neither an axis nor a kind, so finding it after the loop shows that
    // decodeDof leaves both outputs alone for a bad code. Callers must set them beforehand or
    // check the code.
    int axis = -7, kind = -7;
    for (int bad : {0, 7, -1}) {
        EXPECT_EQ(KaUnlockedTransform::createSimple(bad, 1), nullptr);
        EXPECT_EQ(comb(bad, {}, {}, 0), nullptr);
        EXPECT_EQ(str(KaDofName(bad)), "<null>");
        KaUnlockedTransform::decodeDof(bad, axis, kind);
    }
    EXPECT_EQ(axis, -7);
    EXPECT_EQ(kind, -7);
    // Names of degrees of freedom are read without regard to case, unlike tag names, and an
    // unknown name gives -1.
    EXPECT_EQ(KaDofCodeFromName("Rz"), 6);
    EXPECT_EQ(KaDofCodeFromName("TX"), 1);
    EXPECT_EQ(KaDofCodeFromName("tw"), -1);
    EXPECT_EQ(str(KaUnlockedTransform::typeNameOf(1, true)), "CT");
    EXPECT_EQ(str(KaUnlockedTransform::typeNameOf(3, false)), "Combination Rotation");
    EXPECT_EQ(str(KaUnlockedTransform::typeNameOf(4, false)), "<null>");
    KaRotation odd(5, 1);
    EXPECT_EQ(odd.dofCode(), 4);
    EXPECT_EQ(odd.poseSlot(), 3);
    EXPECT_EQ(str(KaTranslation(1).axisName(false)), "YAxis");
    EXPECT_EQ(str(KaTranslation(2).axisName(true)), "Z");
}

TEST(KaTransformValues, CombinationsSkipTermsBeyondTheFrame) {
    // The frame has three values, so the term for variable 9 is skipped and the result is 1 + 0.5
    // * 4 = 3.
    auto c = comb(1, {2, 9}, {0.5f, 2.0f}, 1.0f);
    EXPECT_FLOAT_EQ(c->value(frameOf({0, 4, 0})), 3.0f);
    auto constantOnly = comb(4, {}, {}, 0.25f);
    EXPECT_FLOAT_EQ(constantOnly->value(frameOf({1, 2})), 0.25f);
    // A combination without terms counts as driven, since its constant still moves the body.
    EXPECT_TRUE(constantOnly->isDriven());
    KaTranslation simple(0, 2);
    EXPECT_FLOAT_EQ(simple.value(frameOf({1, 7})), 7.0f);
}

TEST(KaTransformValues, SettingACombinationSpreadsTheChangeByCoefficients) {
    // The change is shared in proportion to the coefficients, so each value moves by change *
    // coefficient / sum of squared coefficients. In the weighted row the value goes from 1 to 6, a
    // change of 5; the squares add up to 5, so the variables move by 1 and 2, and 1 + 1 * 1 + 2 *
    // 2 = 6. With no usable term, or only zero coefficients, the target cannot be reached and the
    // frame stays as it was.
    const struct {
        const char* label;
        std::vector<int> ids;
        std::vector<float> coefficients;
        float constant;
        std::vector<float> before;
        float target;
        std::vector<float> after;
    } cases[] = {
        {"equal shares", {1, 2}, {1, 1}, 0, {1, 1}, 4, {2, 2}},
        {"weighted", {1, 2}, {1, 2}, 1, {0, 0}, 6, {1, 2}},
        {"all beyond the frame", {5, 6}, {1, 1}, 0, {1, 1}, 9, {1, 1}},
        {"all coefficients zero", {1, 2}, {0, 0}, 0, {1, 1}, 9, {1, 1}},
        {"no terms", {}, {}, 3, {1, 1}, 9, {1, 1}},
    };
    for (const auto& c : cases) {
        auto t = comb(2, c.ids, c.coefficients, c.constant);
        KaFrame f = frameOf(c.before);
        t->setValue(f, c.target);
        for (size_t i = 0; i < c.after.size(); ++i)
            EXPECT_FLOAT_EQ(f.value(int(i)), c.after[i]) << c.label << " value " << i;
    }
}

TEST(KaTransformValues, SimpleTransformBeyondTheFrameReadsZeroAndIgnoresWrites) {
    // Variable 5 lies beyond the two values of the frame. Reading gives 0, so applying the
    // rotation turns by nothing and the coordinate system stays the identity.
    KaRotation r(0, 5);
    KaFrame f = frameOf({1, 2});
    EXPECT_EQ(r.value(f), 0.0f);
    r.setValue(f, 9);
    EXPECT_EQ(f.value(0), 1.0f);
    EXPECT_EQ(f.value(1), 2.0f);
    KtCoordSystem cs;
    r.apply(f, cs);
    EXPECT_TRUE(cs == KtCoordSystem());
    KaTranslation t(1, 2);
    // Variable 2 is the last one the frame holds, so this write goes through to index 1.
    t.setValue(f, 5);
    EXPECT_EQ(f.value(1), 5.0f);
}

TEST(KaTransformApply, ActsInTheLocalFrameInListOrder) {
    KaFrame f = frameOf({0.5f, 3.0f});
    // Without a variable id the transform is undriven and must leave the coordinate system as it
    // is.
    KaTranslation undriven(0);
    KaTranslation ty(1, 2);
    KaRotation rz(2, 1);
    KtCoordSystem cs;
    undriven.apply(f, cs);
    ty.apply(f, cs);
    rz.apply(f, cs);
    // Row 3 of the coordinate system holds the translation, and rows 0 to 2 the directions of the
    // local axes.
    EXPECT_FLOAT_EQ(cs(3, 0), 0.0f);
    EXPECT_FLOAT_EQ(cs(3, 1), 3.0f);
    EXPECT_FLOAT_EQ(cs(3, 2), 0.0f);
    EXPECT_NEAR(cs(0, 0), std::cos(0.5f), 1e-6);
    // The first row is the turned X axis, (cos, sin, 0): a positive angle about Z carries X toward
    // Y.
    EXPECT_NEAR(cs(0, 1), std::sin(0.5f), 1e-6);
    EXPECT_NEAR(cs(1, 0), -std::sin(0.5f), 1e-6);

    // A positive angle turns Y toward Z about X and Z toward X about Y.
    const float a = 0.3f;
    KaFrame angle = frameOf({a});
    KtCoordSystem x;
    KaRotation(0, 1).apply(angle, x);
    EXPECT_NEAR(x(1, 2), std::sin(a), 1e-6);
    EXPECT_NEAR(x(2, 1), -std::sin(a), 1e-6);
    KtCoordSystem y;
    KaRotation(1, 1).apply(angle, y);
    EXPECT_NEAR(y(2, 0), std::sin(a), 1e-6);
    EXPECT_NEAR(y(0, 2), -std::sin(a), 1e-6);

    // A translation after a rotation moves along the turned axis.
    KtCoordSystem turned;
    // After a quarter turn about Z the local X axis points along the outer Y axis, so moving by 2
    // along local X ends at (0, 2). In the opposite order it would end at (2, 0).
    KaFrame quarter = frameOf({float(M_PI / 2), 2.0f});
    KaRotation(2, 1).apply(quarter, turned);
    KaTranslation(0, 2).apply(quarter, turned);
    EXPECT_NEAR(turned(3, 0), 0.0f, 1e-6);
    EXPECT_NEAR(turned(3, 1), 2.0f, 1e-6);
    // A constant-only combination moves by its constant.
    KtCoordSystem moved;
    comb(3, {}, {}, 1.5f)->apply(quarter, moved);
    EXPECT_FLOAT_EQ(moved(3, 2), 1.5f);
}

TEST(KaTransformPrint, DebuggingText) {
    std::ostringstream simple;
    KaTranslation(1, 4).print(simple);
    // The id comes last, and no line break follows, so a caller that prints several transforms has
    // to separate them.
    EXPECT_EQ(simple.str(), "Translation  YAxis  4");
    std::ostringstream rotation;
    KaRotation(7, 0).print(rotation);
    EXPECT_EQ(rotation.str(), "Rotation  ZAxis  0");
    std::ostringstream combined;
    comb(4, {2, 3}, {0.5f, 2}, 1)->print(combined);
    // The constant, 1 here, does not appear in the text, so two combinations that differ only in
    // it print alike.
    EXPECT_EQ(combined.str(), "CombRotation  XAxis  \n  System Variables:\n  2\n  3\n"
                              "  Coefficients:\n  0.5\n  2");
}

TEST(KaTransformEquality, TypeAxisIdsAndExactFloats) {
    KaTranslation t5(0, 5);
    // This combination yields the same value as the simple translation in every frame, yet the two
    // are unequal, because equality compares how a transform is built and not what it does.
    auto ct = comb(1, {5}, {1}, 0);
    EXPECT_FALSE(t5.equals(*ct));
    EXPECT_FALSE(ct->equals(t5));
    EXPECT_TRUE(t5.equals(KaTranslation(0, 5)));
    EXPECT_FALSE(t5.equals(KaTranslation(0, 6)));
    EXPECT_FALSE(t5.equals(KaTranslation(1, 5)));
    EXPECT_FALSE(t5.equals(KaRotation(0, 5)));
    float c = 0.1f;
    auto a = comb(4, {1, 2}, {1, c}, 0);
    // nextafter gives the closest float above 0.1, the smallest difference possible: equality has
    // no tolerance.
    auto b = comb(4, {1, 2}, {1, std::nextafter(c, 1.0f)}, 0);
    EXPECT_FALSE(a->equals(*b));
    // The clone is a separate object that the caller must delete, hence the unique_ptr.
    std::unique_ptr<KaUnlockedTransform> clone(a->clone());
    EXPECT_TRUE(clone->equals(*a));
    EXPECT_FALSE(a->equals(*comb(4, {1, 2}, {1, c}, 1)));
    EXPECT_FALSE(a->equals(*comb(4, {1, 3}, {1, c}, 0)));
}

TEST(KaTransformTerms, IdsEditsAndRemoval) {
    auto c = comb(2, {3, 4, 5}, {1, 2, 3}, 0);
    KtDArray<int> ids = c->sysVarIds();
    EXPECT_EQ(ids.count(), 3);
    EXPECT_TRUE(c->usesSysVar(4));
    // removeTerm takes a position, not a variable id: position 1 holds variable 4. The later terms
    // move up, so variable 5 is then at position 1 with its coefficient of 3, and a position past
    // the end is ignored.
    c->sysVarComb()->removeTerm(1);
    c->sysVarComb()->removeTerm(9);
    c->sysVarComb()->addTerm(7, 0.5f);
    const KaSysVarComb& sc = *c->sysVarComb();
    ASSERT_EQ(sc.numTerms(), 3);
    EXPECT_EQ(sc.termId(0), 3);
    EXPECT_EQ(sc.termId(1), 5);
    EXPECT_EQ(sc.termCoefficient(1), 3.0f);
    EXPECT_EQ(sc.termId(2), 7);
    EXPECT_FALSE(c->usesSysVar(4));
    // Setting a single variable id on a combination leaves its number of terms unchanged.
    c->setSysVarId(9);
    EXPECT_EQ(c->sysVarComb()->numTerms(), 3);

    KaTranslation undriven(0);
    EXPECT_EQ(undriven.sysVarIds().count(), 0);
    // The id 0 stands for no variable, so an undriven transform does not report using variable 0.
    EXPECT_FALSE(undriven.usesSysVar(0));
    undriven.setSysVarId(4);
    EXPECT_TRUE(undriven.usesSysVar(4));
    // A simple transform has no combination to hand out, so callers must check for null before
    // they edit terms.
    EXPECT_EQ(undriven.sysVarComb(), nullptr);
}

TEST(KaTransformMarks, MarkedVariablesAreHeld) {
    // Marks take effect only while marksInForce is set; the end of this test clears the flag and
    // leaves the marked ids as they are.
    KaSysVarMarks marks;
    marks.marksInForce = true;
    marks.markedSysVars = {2};
    auto c = comb(1, {1, 2}, {2, 3}, 1);
    KaMarkedTransform view(c.get(), &marks);
    KaSysVarComb folded = KaSysVarComb::foldMarked(view, *c->sysVarComb(), frameOf({10, 10}));
    // The marked variable 2 is held at its frame value and its term goes into the constant: 1 + 3
    // * 10 = 31. Variable 1 stays as the only term, with its coefficient of 2.
    EXPECT_FLOAT_EQ(folded.constant(), 31.0f);
    ASSERT_EQ(folded.numTerms(), 1);
    EXPECT_EQ(folded.termId(0), 1);
    EXPECT_EQ(folded.termCoefficient(0), 2.0f);
    KtDArray<int> unmarked = view.unmarkedSysVarIds();
    ASSERT_EQ(unmarked.count(), 1);
    EXPECT_EQ(unmarked[0], 1);
    EXPECT_TRUE(view.usesUnmarkedSysVar(1));
    EXPECT_FALSE(view.usesUnmarkedSysVar(2));
    int id = -1;
    // Only one unmarked variable is left, but the transform is still a combination with a scale
    // and a constant, so it has no simple variable id.
    EXPECT_FALSE(view.unmarkedSimpleSysVarId(id));

    KaRotation held(0, 2), free(0, 1);
    // A simple rotation whose variable is held is presented as a combination, since it now acts as
    // a constant. The other rotation, on the unmarked variable 1, keeps its simple type name.
    EXPECT_EQ(str(KaMarkedTransform(&held, &marks).typeName(false)), "Combination Rotation");
    EXPECT_EQ(str(KaMarkedTransform(&free, &marks).typeName(true)), "R");
    EXPECT_FALSE(KaMarkedTransform(&held, &marks).unmarkedSimpleSysVarId(id));
    EXPECT_TRUE(KaMarkedTransform(&free, &marks).unmarkedSimpleSysVarId(id));
    EXPECT_EQ(id, 1);
    marks.marksInForce = false;
    // With the marks out of force, the same rotation is presented as simple again, just as when no
    // marks are passed at all.
    EXPECT_EQ(str(KaMarkedTransform(&held, &marks).typeName(true)), "R");
    EXPECT_EQ(str(KaMarkedTransform(&held, nullptr).typeName(true)), "R");
    EXPECT_EQ(KaMarkedTransform(&held, nullptr).tag, 0xfdca9);
}

// Hooks that record what they were called with.
std::vector<std::string> hookCalls;
// Stores the variable id and the frame id, so "T1@4" reads as a translation by variable 1 in frame
// 4.
void recordTranslation(const KaTranslation& t, const KaFrame& f) {
    hookCalls.push_back("T" + std::to_string(t.sysVarId()) + "@" + std::to_string(f.id()));
}
void recordRotation(const KaRotation& r, const KaFrame& f) {
    hookCalls.push_back("R" + std::to_string(r.sysVarId()) + "@" + std::to_string(f.id()));
}

TEST(KaTransformDrawing, HooksAreCalledOnlyOnceInstalled) {
    // The hooks are global function pointers. The test stops here if one is already set, as the
    // check for no calls before installation would then mean nothing.
    ASSERT_EQ(KaTranslationHook, nullptr);
    ASSERT_EQ(KaRotationHook, nullptr);
    KaFrame f(4, 2);
    KaTranslation t(0, 1);
    KaRotation r(2, 2);
    auto c = comb(1, {1}, {1}, 0);
    t.applyGL(f);
    r.applyGL(f);
    c->applyGL(f);
    // With null hooks, applyGL has to do without the call and return normally for each kind of
    // transform.
    EXPECT_TRUE(hookCalls.empty());
    KaTranslationHook = recordTranslation;
    KaRotationHook = recordRotation;
    t.applyGL(f);
    r.applyGL(f);
    c->applyGL(f);
    // The hooks are reset before the last check, so they do not stay installed for the tests that
    // run afterwards.
    KaTranslationHook = nullptr;
    KaRotationHook = nullptr;
    // Three transforms were drawn but only two calls were recorded: a combination goes through
    // neither hook.
    EXPECT_EQ(hookCalls, (std::vector<std::string>{"T1@4", "R2@4"}));
}

} // namespace
