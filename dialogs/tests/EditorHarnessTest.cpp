// Tests of the editor's test harness as the GUI tests use it: a scripted run over the tabs
// with a screenshot, and the tree rows seen in the pixels of the list area.
#include "EditorTestSupport.h"

#include "scene/KagModel.h"
#include "toolkit/testsupport/FileTestSupport.h"

using namespace editortestsupport;

namespace {

class Harness : public LoadedEditor {
protected:
    Harness() : LoadedEditor(700, 500) {}
};

TEST_F(Harness, RunsScriptedStepsAndWritesScreenshots) {
    const std::string shot = dir.file("body.png");
    std::string why;
    ASSERT_TRUE(harness->run({{"tab", "Body"},
                              {"selectBody", "2"},
                              {"refresh", ""},
                              {"wait", "50"},
                              {"screenshot", shot}},
                             &why))
        << why;
    EXPECT_EQ(harness->editor().visibleTab(), int(MotifTextInfoWidget::kBody));
    EXPECT_EQ(harness->editor().selectedBody(), harness->model().sceneModel()->body(2));
    editorharness::Picture picture;
    ASSERT_TRUE(editorharness::readPicture(shot, picture, &why)) << why;
    EXPECT_EQ(picture.width, 700);
    EXPECT_EQ(picture.height, 500);

    EXPECT_FALSE(harness->run({{"tab", "NoSuchTab"}}, &why));
    EXPECT_EQ(why, "no tab NoSuchTab");
    EXPECT_FALSE(harness->run({{"jump", ""}}, &why));
}

// The list area with the tree's rows differs from the same area of an empty list: the rows'
// texts and icons add pixels and colours.
TEST_F(Harness, TheScreenshotShowsTheTreeRows) {
    MotifHierarchicalGroupList& list = harness->editor().hierarchyList();
    for (KwHListItem* top : list.root().childVector())
        list.tree().expandAll(top);
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(harness->rectangleInShell(list.tree().tree(), &x, &y, &w, &h));
    ASSERT_GT(w, 100);
    ASSERT_GT(h, 100);
    editorharness::Picture rows, empty;
    std::string why;
    ASSERT_TRUE(harness->takePicture(rows, &why)) << why;

    ProbSpecModel nothing;
    harness->attach(&nothing);
    ASSERT_TRUE(harness->takePicture(empty, &why)) << why;
    EXPECT_GT(rows.differingPixels(empty, x, y, w, h), 2000);
    EXPECT_GT(rows.colourCount(x, y, w, h), empty.colourCount(x, y, w, h));
    // Outside the list the two pictures agree: the tab row is the same.
    int tx = 0, ty = 0, tw = 0, th = 0;
    ASSERT_TRUE(harness->rectangleInShell(
        harness->editor().tabBox().labelWidget("Hierarchy"), &tx, &ty, &tw, &th));
    EXPECT_EQ(rows.differingPixels(empty, tx, ty, tw, th), 0);
    harness->attach(&harness->model());
}

} // namespace
