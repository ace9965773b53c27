// Support of the editor widget's tests: a recording notification target, the outline of a
// tree's rows (kind, text, leaf flag, depth) and the generated small problem loaded into the
// harness.
#pragma once

#include "dialogs/testsupport/EditorHarness.h"

#include <string>
#include <vector>

#include "editor/motif/MotifBodyItems.h"
#include "editor/motif/MotifMappingItems.h"
#include "editor/testsupport/FixtureProblems.h"
#include "editor/TempMarker.h"
#include "scene/KagBody.h"
#include "toolkit/testsupport/ScratchDir.h"

namespace editortestsupport {

inline std::string name(KagBody* body) {
    return body ? std::string(body->name().charsOrEmpty()) : std::string("null");
}

// Writes every notification as "<operation>" or "<operation> <argument>" (a body by name, a
// marker by Scale ID, a flag as 0 or 1); answers the queries from its fields.
struct RecordingCallback : TextInfoWidgetCallback {
    std::vector<std::string> calls;
    TempMarker* current = nullptr; // the scene's current marker
    int markerType = 0;

    void add(const std::string& call) { calls.push_back(call); }

    void selectBody(KagBody* body) override { add("selectBody " + name(body)); }
    void showScalingAxes(const KtNullable<ScalingAxes>& axes) override {
        add(axes.isNull ? "showScalingAxes null" : "showScalingAxes");
    }
    void clearBodySelection() override { add("clearBodySelection"); }
    void setBodyHidden(KagBody* body, bool on) override {
        add("setBodyHidden " + name(body) + (on ? " 1" : " 0"));
    }
    void hideBodyToRoot(KagBody* body) override { add("hideBodyToRoot " + name(body)); }
    void hideBodyWithDescendants(KagBody* body) override {
        add("hideBodyWithDescendants " + name(body));
    }
    void setBodyAxesShown(KagBody* body, bool on) override {
        add("setBodyAxesShown " + name(body) + (on ? " 1" : " 0"));
    }
    void resetMotion(int n) override { add("resetMotion " + std::to_string(n)); }
    void setSysVarValues(const KtDArray<int>&, float) override { add("setSysVarValues"); }
    void clearMotion() override { add("clearMotion"); }
    bool isBodyHidden(KagBody*) override { return false; }
    bool isBodyAxesShown(KagBody*) override { return false; }
    bool hasSceneSelection() override { return false; }
    void setCurrentMarker(TempMarker* marker) override {
        current = marker;
        add("setCurrentMarker");
    }
    TempMarker* currentMarker() override { return current; }
    int newMarkerType() override { return markerType; }
    void markerChanged(TempMarker*) override { add("markerChanged"); }
    void markerRemoved(TempMarker*) override { add("markerRemoved"); }
    void redraw() override { add("redraw"); }
    void mappingChanged() override { add("mappingChanged"); }
    void redrawIfApplyingMotion() override { add("redrawIfApplyingMotion"); }
};

// The kind of a row of the body trees.
inline std::string rowKind(KwHListItem* row) {
    if (dynamic_cast<MotifBodyItem*>(row))
        return "body";
    if (dynamic_cast<MotifMarkerGroupItem*>(row))
        return "markers";
    if (dynamic_cast<MotifMarkerItem*>(row))
        return "marker";
    if (dynamic_cast<MotifMappingItem*>(row))
        return "bodymapping";
    if (dynamic_cast<MotifMappingGroupItem*>(row))
        return "mapping";
    if (dynamic_cast<MotifTFItem*>(row))
        return "transform";
    if (dynamic_cast<MotifTFLinCombItem*>(row))
        return "combination";
    if (dynamic_cast<MotifTFCombSingleItem*>(row))
        return "term";
    if (dynamic_cast<MotifTFConstItem*>(row))
        return "constant";
    return "other";
}

inline void outlineInto(KwHListItem* under, int depth, bool texts, std::vector<std::string>& out) {
    for (KwHListItem* row : under->childVector()) {
        std::string line(size_t(2 * depth), ' ');
        line += rowKind(row);
        if (MotifBodyItem* body = dynamic_cast<MotifBodyItem*>(row))
            line += " " + name(body->body());
        if (texts)
            line += " [" + std::string(row->text().charsOrEmpty()) + "]";
        if (row->isLeaf())
            line += " leaf";
        out.push_back(line);
        outlineInto(row, depth + 1, texts, out);
    }
}

// One line per row below the item, depth first: two blanks per level, the row's kind, with
// texts its text in brackets, and " leaf" for a leaf row.
inline std::vector<std::string> outline(KwHListItem* under, bool texts = false) {
    std::vector<std::string> out;
    outlineInto(under, 0, texts, out);
    return out;
}

inline std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

// The generated problem of the size written into the directory; the ".psp" path.
inline std::string writeProblem(const testsupport::ScratchDir& dir,
                                editortest::FixtureSize size = editortest::FixtureSize::Small) {
    std::string psp;
    EXPECT_TRUE(editortest::writeFixtureProblem(size, dir.path(), "p", &psp));
    return psp;
}

// A test with the generated small problem loaded into the harness's editor.
class LoadedEditor : public ::testing::Test {
protected:
    explicit LoadedEditor(int width = 800, int height = 500) : _width(width), _height(height) {}
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        harness.reset(new editorharness::EditorHarness(_width, _height));
        beforeLoad();
        std::string why, findings;
        ASSERT_TRUE(harness->load(writeProblem(dir), &why, &findings)) << why;
        ASSERT_EQ(findings, "") << "the small problem passes the checks";
    }
    void TearDown() override { harness.reset(); }
    virtual void beforeLoad() {}

    testsupport::ScratchDir dir;
    std::unique_ptr<editorharness::EditorHarness> harness;

private:
    int _width, _height;
};

} // namespace editortestsupport
