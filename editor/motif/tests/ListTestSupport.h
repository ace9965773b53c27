// Support of the list tests: the committed small problem loaded from its member files and
// integrated into a model as File > Open does, a shell for the lists on the test program's
// private X server, and clicks on table and tree rows through XTest.
#pragma once

#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <Xm/Xm.h>

#include <string>
#include <vector>

#include "editor/tests/CommittedFixture.h"
#include "editor/AppOptions.h"
#include "editor/ProbSpecFileSet.h"
#include "editor/ProbSpecModel.h"
#include "probdata/KhProbSpec.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "widgets/KwHList2.h"
#include "widgets/KwTable.h"
#include "widgets/grid/KxGrid.h"
#include "widgets/testsupport/KwTestApp.h"

#include "RecordingMenuCallbacks.h"

namespace listtest {

// The small problem of editor/tests/data/small: bodies Pelvis, Thigh, Shin and Arm, eight
// system variables, three real, one double, one artificial and one temporary marker.
inline void loadSmallProblem(ProbSpecModel& model) {
    KtDefaultMessageList.clear();
    const KhProbSpec spec = editortest::committedSmallSpec();
    ProbSpecFileSet loaded;
    loaded.loadFiles(spec);
    ASSERT_FALSE(KtDefaultMessageList.newestIsError()) << testsupport::takeJoinedMessages();
    model.integrate(loaded, AppOptions());
    KtDefaultMessageList.clear();
}

inline KagBody* bodyNamed(const ProbSpecModel& model, const char* name) {
    for (int i = 0; i < model.sceneModel()->bodies.count(); ++i)
        if (model.sceneModel()->body(i) && model.sceneModel()->body(i)->name() == name)
            return model.sceneModel()->body(i);
    return nullptr;
}

inline std::vector<std::string> tableTexts(KwTable& table) {
    std::vector<std::string> out;
    for (const KtStr& text : table.columnTexts(0))
        out.push_back(text.charsOrEmpty());
    return out;
}

// A shell of 700 x 500 for one list, destroyed with everything in it after the test.
class ListFixture : public ::testing::Test {
protected:
    void SetUp() override {
        VANDRA_REQUIRE_XT_APP();
        shell = XtVaCreatePopupShell("listShell", topLevelShellWidgetClass, kwtest::topLevel(),
                                     XmNwidth, 700, XmNheight, 500, nullptr);
    }
    void TearDown() override {
        if (!shell)
            return;
        kwtest::releaseButton(3);
        kwtest::releaseButton(1);
        kwtest::unmanageDialogs(kwtest::topLevel());
        XtDestroyWidget(shell);
        kwtest::waitIdle();
    }
    void popUp() {
        XtPopup(shell, XtGrabNone);
        kwtest::waitIdle();
    }
    // The middle of a content cell's row in the grid's own coordinates.
    static bool rowPoint(Widget grid, int row, int* x, int* y) {
        XRectangle rect;
        if (KxGridRowColumnToXY(grid, KxCONTENT, row, KxCONTENT, 0, True, &rect) != 0)
            return false;
        *x = rect.x + 10;
        *y = rect.y + rect.height / 2;
        return true;
    }
    static void clickRow(Widget grid, int row, unsigned int button = 1,
                         unsigned int modifiers = 0) {
        int x = 0, y = 0;
        ASSERT_TRUE(rowPoint(grid, row, &x, &y)) << "row " << row << " is not shown";
        kwtest::clickAt(grid, x, y, button, modifiers);
        kwtest::waitIdle();
    }
    // Presses button 3 over the row and reads which pop-up menu came up, then lets it go.
    static Widget pressMenuAt(Widget grid, int row, const std::vector<Widget>& menus) {
        int x = 0, y = 0;
        if (!rowPoint(grid, row, &x, &y))
            return nullptr;
        kwtest::pressButtonAt(grid, x, y, 3);
        kwtest::waitIdle();
        Widget shown = nullptr;
        for (Widget menu : menus)
            if (menu && XtIsManaged(menu))
                shown = menu;
        // Down first, so that the release activates no entry.
        for (Widget menu : menus)
            if (menu && XtIsManaged(menu))
                XtUnmanageChild(menu);
        kwtest::waitIdle();
        kwtest::releaseButtonAt(grid, x, y, 3);
        kwtest::waitIdle();
        return shown;
    }

    Widget shell = nullptr;
    ProbSpecModel model;
    rowtest::RecordingMenuCallbacks fake;
};

} // namespace listtest
