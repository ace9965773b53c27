// Row texts of a problem specification loaded from the committed fixture files and integrated
// into a model, as the editor shows it after File > Open.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/AppOptions.h"
#include "editor/MotifBodyItems.h"
#include "editor/MotifScalingItems.h"
#include "editor/MotifSysVarItems.h"
#include "editor/ProbSpecFileSet.h"
#include "editor/ProbSpecModel.h"
#include "probdata/KhProbSpec.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

using testsupport::str;

namespace {

// Collects the texts of the direct children only, in child order. The row's own text and anything
// deeper are left out, so a test checks each level with a separate call.
std::vector<std::string> texts(const KwHListItem* row) {
    std::vector<std::string> out;
    for (KwHListItem* child : row->childVector())
        out.push_back(str(child->text()));
    return out;
}

// Ties a heap-allocated row tree to the scope of a test, so it is also freed when an ASSERT leaves
// the test early. Each row belongs in one Owned only, since the destructor deletes it.
template <class Row> struct Owned {
    Row* row;
    explicit Owned(Row* r) : row(r) {}
    ~Owned() {
        // The children go first, while the row that lists them still exists.
        row->deleteChildren();
        delete row;
    }
    Row* operator->() const { return row; }
};

// Brings a text to exactly the given width: shorter ones are filled with spaces on the right,
// longer ones cut. "-inf" at 15 gets eleven spaces.
std::string pad(const std::string& s, size_t width) {
    return s.size() >= width ? s.substr(0, width) : s + std::string(width - s.size(), ' ');
}

class FixtureRows : public ::testing::Test {
protected:
    void SetUp() override {
        // Messages of an earlier test would otherwise count in the error check after loading.
        KtDefaultMessageList.clear();
        const std::string dir = testsupport::testData("small");
        KhProbSpec spec;
        spec.model = KtFileTimestamp((dir + "/p.mdl").c_str());
        spec.probDef = KtFileTimestamp((dir + "/p.pdf").c_str());
        spec.unscaledBodyDef = KtFileTimestamp((dir + "/p.bdf").c_str());
        spec.scaleDef = KtFileTimestamp((dir + "/p.sdf").c_str());
        spec.limits = KtFileTimestamp((dir + "/p.lmt").c_str());
        spec.searchParameters = KtFileTimestamp((dir + "/p.sch").c_str());
        ProbSpecFileSet loaded;
        loaded.loadFiles(spec);
        // A fatal failure here ends SetUp and keeps the test body from running, so no test sees a
        // half-prepared fixture.
        ASSERT_FALSE(KtDefaultMessageList.newestIsError()) << testsupport::takeJoinedMessages();
        model.integrate(loaded, AppOptions());
        KtDefaultMessageList.clear();
        ProbSpecModel* m = &model;
        // Each shared record points at the fixture's own model, which outlives the rows because
        // those are locals of the test bodies.
        body.model = markerGroup.model = marker.model = mapping.model = m;
        tf.model = linComb.model = term.model = constant.model = sv.model = m;
        scaleVarGroup.model = scaleVar.model = bodyParamGroup.model = m;
        axis.model = axisLinComb.model = bodyParam.model = coef.model = coefConst.model = m;
    }
    // Returns the first body with this name, passing over empty slots, or null when there is none,
    // so callers check the result before using it.
    KagBody* bodyNamed(const char* name) {
        for (int i = 0; i < model.sceneModel()->bodies.count(); ++i)
            if (model.sceneModel()->body(i) && model.sceneModel()->body(i)->name() == name)
                return model.sceneModel()->body(i);
        return nullptr;
    }

    ProbSpecModel model;
    MotifBodyItemShared body;
    MotifMarkerGroupItemShared markerGroup;
    MotifMarkerItemShared marker;
    MotifMappingGroupItemShared mapping;
    MotifTFItemShared tf;
    MotifTFLinCombItemShared linComb;
    MotifTFCombSingleItemShared term;
    MotifTFConstItemShared constant;
    MotifSVItemShared sv;
    MotifScaleVarGroupItemShared scaleVarGroup;
    MotifScaleVarItemShared scaleVar;
    MotifBodyParamGroupItemShared bodyParamGroup;
    MotifBodyParamItemShared bodyParam;
    MotifBodyParamAxisItemShared axis;
    MotifBodyParamAxisLinCombItemShared axisLinComb;
    MotifScaleCoefItemShared coef;
    MotifScaleConstItemShared coefConst;
};

TEST_F(FixtureRows, BodyMarkerAndMappingRowsOfTheLoadedModel) {
    KagBody* thigh = bodyNamed("Thigh");
    ASSERT_NE(thigh, nullptr);
    Owned<MotifBodyItem> row(
        NewBodyRow(thigh, &body, &markerGroup, &marker, &mapping, &tf, &linComb, &term, &constant));
    // The column widths come from the longest names in the whole model, so they are asked for here
    // and not written as numbers.
    const int longest = model.longestBodyName(false);
    const int longestMember = model.longestBodyName(true);
    EXPECT_EQ(str(row->text()), pad("Thigh", size_t(longest + 2)) + ":  " +
                                    pad("Thigh", size_t(longestMember)) + "  (" +
                                    std::to_string(thigh->id()) + ")");
    // The marker group comes first and the mapping group second; the checks below rely on that
    // order.
    ASSERT_EQ(row->childCount(), 2);
    EXPECT_EQ(texts(row->childAt(0)), (std::vector<std::string>{"Real  <2>      ",
                                                                 "Temp  <4>      "}));
    EXPECT_EQ(str(row->childAt(1)->text()), "Mapping: 1");
    EXPECT_EQ(texts(row->childAt(1)), std::vector<std::string>{"rx: [  5 \"Thigh rx\"] "});
}

TEST_F(FixtureRows, SystemVariableAndScalingRowsOfTheLoadedModel) {
    MotifSVItem limited(5, &sv);
    const int w = model.longestSysVarDescription();
    // The longest description sets the column: 10 characters and two quotes make 12, so "Thigh
    // rx", 10 with its quotes, is followed by two spaces of padding.
    EXPECT_EQ(w, 10); // "Shin twist"
    EXPECT_EQ(str(limited.text()), std::string("  5   ") + " " + pad("\"Thigh rx\"", 12) + "  " +
                                       pad("-inf    1.50 ", 13) + "  " + "        0.50" + "  ");
    Owned<MotifScaleVarGroupItem> vars(scaleVarGroup.newRow(&scaleVar));
    EXPECT_EQ(texts(vars.row), std::vector<std::string>{"thighLength Lower: " + pad("-inf", 15) +
                                                        " Upper: " + pad("+inf", 15)});
    Owned<MotifBodyParamGroupItem> scalings(
        bodyParamGroup.newRow(&axis, &axisLinComb, &bodyParam, &coef, &coefConst));
    ASSERT_EQ(scalings->childCount(), 1);
    EXPECT_EQ(str(scalings->childAt(0)->text()), "Thigh");
    // Only the third axis has a scaling variable, so the other two rows end after their direction.
    EXPECT_EQ(texts(scalings->childAt(0)),
              (std::vector<std::string>{"1st Axis: [1 0 0]", "2nd Axis: [0 1 0]",
                                        "3rd Axis: [0 0 1] Scaling Variable: thighLength"}));
}

} // namespace
