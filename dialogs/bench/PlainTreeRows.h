// The baseline of the editor's refresh benchmarks: the same number of rows added to a plain
// tree widget in one KxTreeAddRows call, in a shell of its own on the harness's X server.
#pragma once

#include "dialogs/testsupport/EditorHarness.h"

#include <benchmark/benchmark.h>

#include <X11/Shell.h>
#include <Xm/Xm.h>

#include <string>
#include <vector>

#include "widgets/grid/KxGrid.h"

namespace editorbench {

struct PlainRow {
    std::string text;
    int level = 0;
    bool expands = false;
};

// Each iteration deletes the tree's rows and adds the given ones, expanded, in one call.
inline void timePlainTreeRows(benchmark::State& state, const std::vector<PlainRow>& rows) {
    const int count = int(rows.size());
    Widget shell = XtVaCreatePopupShell("plainShell", topLevelShellWidgetClass,
                                        kwtest::topLevel(), XmNwidth, 800, XmNheight, 600,
                                        nullptr);
    Widget tree = KxCreateTree(shell, "plainTree", nullptr, 0);
    XtManageChild(tree);
    XtPopup(shell, XtGrabNone);
    editorharness::settle();
    std::vector<XmString> texts;
    std::vector<KxTreeRowDefinition> definitions(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        texts.push_back(XmStringCreateLocalized(const_cast<char*>(rows[size_t(i)].text.c_str())));
        KxTreeRowDefinition& row = definitions[size_t(i)];
        row.level = rows[size_t(i)].level;
        row.expands = Boolean(rows[size_t(i)].expands);
        row.isExpanded = True;
        row.pixmap = row.pixmask = XmUNSPECIFIED_PIXMAP;
        row.string = texts.back();
    }
    for (auto _ : state) {
        KxGridDeleteAllRows(tree, KxCONTENT);
        KxTreeAddRows(tree, definitions.data(), count, 0);
        editorharness::settle();
    }
    state.counters["rows"] = count;
    for (XmString text : texts)
        XmStringFree(text);
    XtDestroyWidget(shell);
    editorharness::settle();
}

} // namespace editorbench
