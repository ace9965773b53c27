// The grid widget's resources, addressed cell, row and column resources, calls with their
// refusals, callbacks of notified calls, frozen layout, scrolling, preferred size, hit tests
// and destruction from inside a callback.
#include "GridTestSupport.h"

#include <Xm/ScrollBar.h>

#include <cstring>
#include <random>

namespace {

using namespace gridtest;

// Each test builds a grid, drives it through Xt resources and the KxGrid and KxTree calls, and
// reads the outcome back through the same interface, or from kxGridPart(w).model when the stored
// cells themselves matter. Refusals are counted in warnings() and callbacks in recorded(), so a
// test clears or starts these just before the step it judges. Scrolling and drawing settle only
// when the event loop runs, so tests about them realize the widget and then call waitIdle or pump
// before comparing.
class KxGridResources : public GridFixture {
protected:
    // Automatic selection is off so that a test starts with no selected row and sees only the
    // selections it makes. Position -1 appends the rows at the end.
    Widget grid(int rows = 5, int columns = 3) {
        Widget w = make(false, {arg(KxNcolumns, columns), arg(KxNautoSelect, False)});
        KxGridAddRows(w, KxCONTENT, -1, rows);
        return w;
    }
};

// The size is the byte width of the resource as the widget stores it, for example 1 for a Boolean,
// 2 for a Dimension and 8 for a Pixel where long has 64 bits. A wrong size makes the read-back
// cover the wrong number of bytes.
struct WidgetResource {
    const char* name;
    XtArgVal value;
    int size;
    unsigned long expected;
};

TEST_F(KxGridResources, WidgetResourcesReadBackAsSet) {
    // Forty rows are needed because the table later scrolls to row 12, which the default five rows
    // would not have.
    Widget w = grid(40);
    const WidgetResource table[] = {
        {KxNselectionPolicy, KxSELECT_NONE, 1, KxSELECT_NONE},
        {KxNselectionPolicy, KxSELECT_MULTIPLE_ROW, 1, KxSELECT_MULTIPLE_ROW},
        {KxNselectionPolicy, KxSELECT_CELL, 1, KxSELECT_CELL},
        {KxNselectionPolicy, KxSELECT_SINGLE_ROW, 1, KxSELECT_SINGLE_ROW},
        {KxNvisibleRows, 7, 4, 7},
        {KxNcolumns, 4, 4, 4},
        {KxNvisibleColumns, 2, 4, 2},
        {KxNheadingRows, 2, 4, 2},
        {KxNheadingRows, 1, 4, 1},
        {KxNallowColumnResize, True, 1, True},
        {KxNautoSelect, False, 1, False},
        {KxNminColumnWidth, 5, 2, 5},
        {KxNhorizontalSizePolicy, XmVARIABLE, 1, XmVARIABLE},
        {KxNlayoutFrozen, True, 1, True},
        {KxNlayoutFrozen, False, 1, False},
        {KxNscrollRow, 12, 4, 12},
        {KxNselectBackground, XtArgVal(namedColor("red")), 8, namedColor("red")},
        {KxNselectForeground, XtArgVal(namedColor("green")), 8, namedColor("green")},
        {XmNshadowThickness, 3, 2, 3},
        {XmNhighlightThickness, 2, 2, 2},
        {XmNbackground, XtArgVal(namedColor("blue")), 8, namedColor("blue")},
        {XmNforeground, XtArgVal(namedColor("white")), 8, namedColor("white")},
    };
    // All entries act on the same widget, so earlier values stay in force for later ones. The
    // order counts: layoutFrozen is set back to False before the scroll row is tried, and the
    // column count set to 4 is still expected after the loop.
    for (const WidgetResource& r : table) {
        setValues(w, {arg(r.name, r.value)});
        EXPECT_EQ(getValue(w, r.name, r.size), r.expected) << r.name;
    }
    EXPECT_EQ(KxGridGetColumnCount(w), 4);
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(warnings().empty()) << warnings().front();
    Widget vsb = nullptr, hsb = nullptr;
    XtVaGetValues(w, KxNverticalScrollBar, &vsb, KxNhorizontalScrollBar, &hsb, nullptr);
    ASSERT_TRUE(vsb && hsb);
    EXPECT_TRUE(XmIsScrollBar(vsb) && XmIsScrollBar(hsb));
    EXPECT_EQ(XtParent(vsb), w);
    EXPECT_EQ(XtParent(hsb), w);
}

// The kept values are those the grid has before the loop: three columns come from grid(), and row
// 99 is out of range because there are only five rows. Since every case is refused, no case
// disturbs the next.
TEST_F(KxGridResources, RefusedWidgetValuesWarnAndKeepTheOldValue) {
    Widget w = grid();
    struct Case {
        const char* name;
        XtArgVal value;
        int size;
        unsigned long kept;
    } cases[] = {
        {KxNuseTextWidget, True, 1, False},
        {KxNselectionPolicy, 0, 1, KxSELECT_BROWSE_ROW},
        {KxNselectionPolicy, 9, 1, KxSELECT_BROWSE_ROW},
        {KxNcolumns, -2, 4, 3},
        {KxNheadingRows, -1, 4, 0},
        {KxNscrollRow, 99, 4, 0},
    };
    for (const Case& c : cases) {
        // Clearing here makes the count below belong to this one assignment. A refusal must warn
        // exactly once, so both a silent refusal and a repeated warning fail.
        warnings().clear();
        setValues(w, {arg(c.name, c.value)});
        EXPECT_EQ(getValue(w, c.name, c.size), c.kept) << c.name;
        ASSERT_EQ(warnings().size(), 1u) << c.name;
    }
}

TEST_F(KxGridResources, AFontListIsCopiedAndSetsTheDefaultRowHeight) {
    Widget w = grid(3, 1);
    // Reads the height of content row 0, which this test never sets itself, so the answer follows
    // the default height and changes with the font.
    auto headingless = [&] { return int(getValue(w, KxNrowHeight, 2, {arg(KxNrow, 0)})); };
    int small = headingless();
    XmFontListEntry entry =
        XmFontListEntryLoad(XtDisplay(w), const_cast<char*>("10x20"), XmFONT_IS_FONT,
                            const_cast<char*>(XmFONTLIST_DEFAULT_TAG));
    ASSERT_NE(entry, nullptr);
    XmFontList fonts = XmFontListAppendEntry(nullptr, entry);
    // Appending copies the entry into the list, so the entry is released here and the list
    // separately once the widget has been given it.
    XmFontListEntryFree(&entry);
    setValues(w, {arg(KxNfontList, XtArgVal(fonts))});
    XmFontListFree(fonts); // the grid keeps its own copy
    XmFontList got = nullptr;
    XtVaGetValues(w, KxNfontList, &got, nullptr);
    EXPECT_NE(got, nullptr);
    // The 10x20 font is 20 pixels high and the grid adds 4, giving 24. The next check makes sure
    // the height really changed and was not 24 from the start.
    EXPECT_EQ(headingless(), 20 + 4);
    EXPECT_NE(headingless(), small);
}

TEST_F(KxGridResources, TheHorizontalScrollBarFollowsTheColumnsAndMovesThem) {
    Widget w = grid(3, 4);
    realize(w);
    Widget hsb = nullptr;
    XtVaGetValues(w, KxNhorizontalScrollBar, &hsb, nullptr);
    EXPECT_FALSE(XtIsManaged(hsb)); // four narrow columns fit
    // Four columns of 300 pixels make 1200, which no longer fits, so the bar must become managed
    // and its maximum must equal that total. The bar therefore counts pixels, not columns.
    for (int c = 0; c < 4; c++)
        setValues(w, {arg(KxNcolumn, c), arg(KxNcolumnWidth, 300)});
    waitIdle(w);
    ASSERT_TRUE(XtIsManaged(hsb));
    int maximum = 0;
    XtVaGetValues(hsb, XmNmaximum, &maximum, nullptr);
    EXPECT_EQ(maximum, 1200);
    // The last argument asks the scroll bar to call its value-changed callbacks, as a user's drag
    // would. Without it the bar would move but the grid would not be told.
    XmScrollBarSetValues(hsb, 250, 100, 10, 100, True);
    waitIdle(w);
    EXPECT_EQ(kxGridPart(w).model->horizontalOffset(), 250);
    unsigned char type, ctype;
    int row, column;
    XRectangle area = kxgrid::dataArea(w);
    // The point is 60 pixels into the data area, and with the offset of 250 that is pixel 310 of
    // the columns. Column 0 covers 0 to 299, so the hit must be column 1.
    ASSERT_EQ(KxGridXYToRowColumn(w, area.x + 60, area.y + 2, &type, &row, &ctype, &column), 0);
    EXPECT_EQ(column, 1);
}

TEST_F(KxGridResources, AutoSelectSelectsTheFirstRowOfABrowseGrid) {
    struct Case {
        unsigned char policy;
        Boolean autoSelect;
        int selected;
    } cases[] = {{KxSELECT_BROWSE_ROW, True, 1},
                 {KxSELECT_BROWSE_ROW, False, 0},
                 {KxSELECT_MULTIPLE_ROW, True, 0}};
    for (const Case& c : cases) {
        Widget w = make(false, {arg(KxNcolumns, 1), arg(KxNselectionPolicy, c.policy),
                                arg(KxNautoSelect, c.autoSelect)});
        // The grid is created empty and gets its rows afterwards, so the automatic selection has
        // to come from adding rows and not from creation. It is expected for the browse policy
        // only; a multiple-row grid stays unselected even with autoSelect on.
        KxGridAddRows(w, KxCONTENT, -1, 3);
        EXPECT_EQ(KxGridGetSelectedRowCount(w), c.selected);
        EXPECT_EQ(KxGridRowIsSelected(w, 0), c.selected == 1);
        XtDestroyWidget(w);
    }
}

// There is no expected field because each of these values must read back exactly as it was set.
struct CellResource {
    const char* name;
    XtArgVal value;
    int size;
};

TEST_F(KxGridResources, AddressedResourcesReadBackOnlyWhereSet) {
    Widget w = grid(4, 3);
    Pixel red = namedColor("red");
    // Only the pixmap's id is compared, and the widget is never realized, so its contents need no
    // drawing and one pixmap can serve as both image and mask.
    Pixmap pix = XCreatePixmap(XtDisplay(w), DefaultRootWindow(XtDisplay(w)), 8, 6,
                               unsigned(DefaultDepth(XtDisplay(w), 0)));
    const CellResource table[] = {
        {KxNcellType, KxTOGGLE_CELL, 1},
        {KxNcellType, KxPIXMAP_CELL, 1},
        {KxNcellPixmap, XtArgVal(pix), 8},
        {KxNcellPixmapMask, XtArgVal(pix), 8},
        {KxNcellToggleSet, True, 1},
        {KxNcellAlignment, KxALIGNMENT_RIGHT, 1},
        {KxNcellLeftBorderType, 1, 1},
        {KxNcellRightBorderType, 1, 1},
        {KxNcellTopBorderType, 1, 1},
        {KxNcellBottomBorderType, 1, 1},
        {KxNcellLeftBorderColor, XtArgVal(red), 8},
        {KxNcellRightBorderColor, XtArgVal(red), 8},
        {KxNcellTopBorderColor, XtArgVal(red), 8},
        {KxNcellBottomBorderColor, XtArgVal(red), 8},
        {KxNcellBackground, XtArgVal(red), 8},
        {KxNcellForeground, XtArgVal(red), 8},
        {KxNcellMarginLeft, 6, 2},
        {KxNcellMarginRight, 7, 2},
        {KxNcellMarginTop, 3, 2},
        {KxNcellMarginBottom, 4, 2},
    };
    for (const CellResource& r : table) {
        // This reading of cell (0, 2) is the baseline for two neighbours after cell (1, 2) is set:
        // the same column in another row, and the same row in another column. A new table entry
        // should use a value that differs from the default, or the leak checks cannot fail.
        unsigned long before = getValue(w, r.name, r.size, {arg(KxNrow, 0), arg(KxNcolumn, 2)});
        setValues(w, {arg(KxNrow, 1), arg(KxNcolumn, 2), arg(r.name, r.value)});
        EXPECT_EQ(getValue(w, r.name, r.size, {arg(KxNrow, 1), arg(KxNcolumn, 2)}),
                  (unsigned long)r.value)
            << r.name;
        EXPECT_EQ(getValue(w, r.name, r.size, {arg(KxNrow, 0), arg(KxNcolumn, 2)}), before)
            << r.name << " leaked to another row";
        EXPECT_EQ(getValue(w, r.name, r.size, {arg(KxNrow, 1), arg(KxNcolumn, 1)}), before)
            << r.name << " leaked to another column";
    }
    // These belong to a whole row or a whole column, so there is no check for leaks into
    // neighbouring cells. Row and column are addressed together all the same, which shows that the
    // extra address does no harm.
    const CellResource columnAndRow[] = {
        {KxNcolumnWidth, 77, 2}, {KxNcolumnResizable, False, 1}, {KxNcolumnSortType, 2, 1},
        {KxNrowHeight, 31, 2},   {KxNrowExpands, True, 1},       {KxNrowIsExpanded, False, 1},
        {KxNrowLevel, 1, 4},
    };
    for (const CellResource& r : columnAndRow) {
        setValues(w, {arg(KxNrow, 1), arg(KxNcolumn, 2), arg(r.name, r.value)});
        EXPECT_EQ(getValue(w, r.name, r.size, {arg(KxNrow, 1), arg(KxNcolumn, 2)}),
                  (unsigned long)r.value)
            << r.name;
    }
    EXPECT_TRUE(warnings().empty()) << warnings().front();
    XFreePixmap(XtDisplay(w), pix);
}

TEST_F(KxGridResources, CellStringsAreReadAsNewCompoundStrings) {
    Widget w = grid(2, 2);
    XmString s = XmStringCreateLocalized(const_cast<char*>("hello"));
    setValues(w, {arg(KxNrow, 1), arg(KxNcolumn, 1), arg(KxNcellString, XtArgVal(s))});
    // The string is freed before the cell is read, so the cell must have kept its own copy of the
    // text.
    XmStringFree(s);
    XmString got = nullptr;
    // Reading the string hands over a new one that the caller must free, unlike most resources,
    // and the unparsed text needs its own XtFree.
    XtVaGetValues(w, KxNrow, 1, KxNcolumn, 1, KxNcellString, &got, nullptr);
    ASSERT_NE(got, nullptr);
    char* text = static_cast<char*>(
        XmStringUnparse(got, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
    EXPECT_STREQ(text, "hello");
    XtFree(text);
    XmStringFree(got);
    // A null string is refused; the cell keeps its text.
    setValues(w, {arg(KxNrow, 1), arg(KxNcolumn, 1), arg(KxNcellString, 0)});
    // The count covers the whole test, so it also shows that the valid set and the read before it
    // gave no warning.
    EXPECT_EQ(warnings().size(), 1u);
    EXPECT_EQ(kxGridPart(w).model->cell(KxCONTENT, 1, 1)->text, "hello");
}

TEST_F(KxGridResources, AddressingFormsChooseTheirCells) {
    Widget w = grid(4, 3);
    KxGridModel& m = *kxGridPart(w).model;
    // Draws the content cells as text, one character per column and a space between rows, with 1
    // where the background carries the mark. Heading cells are left out, so they have to be
    // checked separately.
    auto backgrounds = [&] {
        std::string out;
        for (int r = 0; r < m.rowCount(KxCONTENT); r++) {
            for (int c = 0; c < m.columnCount(); c++)
                out += m.cell(KxCONTENT, r, c)->background == 1 ? '1' : '.';
            out += r + 1 < m.rowCount(KxCONTENT) ? " " : "";
        }
        return out;
    };
    // Clears content cells only. A mark on a heading cell survives into the check after the loop.
    auto reset = [&] {
        for (int r = 0; r < m.rowCount(KxCONTENT); r++)
            for (int c = 0; c < m.columnCount(); c++)
                m.cell(KxCONTENT, r, c)->background = 0;
    };
    // Ranges include both ends: rows 1 to 2 with columns 1 to 2 mark four cells. An unaddressed
    // dimension means all of it, so a row alone marks its three columns, while row -1 marks
    // nothing.
    struct Case {
        const char* name;
        std::vector<Arg> address;
        const char* expected;
    } cases[] = {
        {"Nothing addressed means every cell", {}, "111 111 111 111"},
        {"Row only", {arg(KxNrow, 2)}, "... ... 111 ..."},
        {"Column only", {arg(KxNcolumn, 1)}, ".1. .1. .1. .1."},
        {"Row and column", {arg(KxNrow, 0), arg(KxNcolumn, 2)}, "..1 ... ... ..."},
        {"Row handle",
         {arg(KxNrowPtr, XtArgVal(KxGridGetRow(w, KxCONTENT, 3)))},
         "... ... ... 111"},
        {"Column handle",
         {arg(KxNrow, 1), arg(KxNcolumnPtr, XtArgVal(KxGridGetColumn(w, KxCONTENT, 0)))},
         "... 1.. ... ..."},
        {"Ranges",
         {arg(KxNrowRangeStart, 1), arg(KxNrowRangeEnd, 2), arg(KxNcolumnRangeStart, 1),
          arg(KxNcolumnRangeEnd, 2)},
         "... .11 .11 ..."},
        {"Heading rows are not content rows", {arg(KxNrowType, KxHEADING)}, "... ... ... ..."},
        {"Row minus one addresses nothing", {arg(KxNrow, -1)}, "... ... ... ..."},
    };
    // The heading row is added after the row and column handles in the table were taken, so those
    // handles must still lead to content row 3 and column 0 afterwards.
    setValues(w, {arg(KxNheadingRows, 1)});
    for (Case& c : cases) {
        reset();
        c.address.push_back(arg(KxNcellBackground, 1));
        setValues(w, c.address);
        EXPECT_EQ(backgrounds(), c.expected) << c.name;
    }
    EXPECT_EQ(m.cell(KxHEADING, 0, 2)->background, 1u);
    // Cell defaults reach the cells made later, and only those.
    reset();
    // Setting defaults marks no existing cell. The row added next takes the mark in columns 0 and
    // 1, and the column added after it lies outside the range and stays plain, so only the last
    // row reads 11.. in the picture.
    setValues(w, {arg(KxNcellDefaults, True), arg(KxNcolumnRangeStart, 0),
                  arg(KxNcolumnRangeEnd, 1), arg(KxNcellBackground, 1)});
    KxGridAddRows(w, KxCONTENT, -1, 1);
    KxGridAddColumns(w, KxCONTENT, -1, 1);
    EXPECT_EQ(backgrounds(), ".... .... .... .... 11..");
}

// The grid has four rows and two columns, and many cases step just past that: deleting two rows
// from row 3 would need a row 4, and a|b|c has three fields for two columns.
TEST_F(KxGridResources, BadCallsWarnNamingTheCallAndChangeNothing) {
    Widget w = grid(4, 2);
    XmString s = XmStringCreateLocalized(const_cast<char*>("x"));
    struct Case {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"KxGridAddRows", [&] { KxGridAddRows(w, KxCONTENT, 9, 1); }},
        {"KxGridAddRows", [&] { KxGridAddRows(w, KxCONTENT, -1, -4); }},
        {"KxGridAddRows", [&] { KxGridAddRows(w, 7, -1, 1); }},
        {"KxGridAddColumns", [&] { KxGridAddColumns(w, KxHEADING, -1, 1); }},
        {"KxGridDeleteRows", [&] { KxGridDeleteRows(w, KxCONTENT, 3, 2); }},
        {"KxGridReorderRows",
         [&] {
             // Both entries name row 0, so this is no permutation: row 0 would appear twice and
             // row 1 would be lost.
             int p[] = {0, 0};
             KxGridReorderRows(w, p, 0, 2);
         }},
        {"KxGridSetStringsPos",
         [&] { KxGridSetStringsPos(w, KxCONTENT, 0, KxCONTENT, 0, "a|b|c"); }},
        {"KxGridSetStringsPos",
         [&] { KxGridSetStringsPos(w, KxCONTENT, 0, KxCONTENT, 0, nullptr); }},
        {"KxGridSetFocus", [&] { KxGridSetFocus(w, 4, 0); }},
        {"KxGridSelectRow", [&] { KxGridSelectRow(w, -1, True); }},
        {"KxGridDeselectRow", [&] { KxGridDeselectRow(w, 8, True); }},
        {"KxGridGetRow", [&] { KxGridGetRow(w, KxCONTENT, 4); }},
        {"KxTreeAddRows",
         [&] {
             KxTreeRowDefinition d = {0, False, False, XmUNSPECIFIED_PIXMAP, XmUNSPECIFIED_PIXMAP,
                                      s};
             KxTreeAddRows(w, &d, 1, 0); // a grid is no tree
         }},
    };
    // Recording starts after the setup, so any callback found at the end came from a refused call,
    // including the selection calls that ask for notification.
    recordAll(w);
    for (const Case& c : cases) {
        warnings().clear();
        c.call();
        // This must stop the test on failure, because the next line reads the first warning. The
        // rfind with position 0 matches only at the start, so the message has to begin with the
        // name of the call.
        ASSERT_EQ(warnings().size(), 1u) << c.name;
        EXPECT_EQ(warnings()[0].rfind(c.name, 0), 0u) << warnings()[0];
        EXPECT_EQ(KxGridGetRowCount(w), 4) << c.name;
        EXPECT_EQ(KxGridGetColumnCount(w), 2) << c.name;
    }
    EXPECT_TRUE(recorded().empty()) << trace();
    XmStringFree(s);
}

TEST_F(KxGridResources, TreeRowsWithNullStringsOrLevelJumpsAreRefused) {
    Widget w = make(true);
    XmString s = XmStringCreateLocalized(const_cast<char*>("x"));
    // The first call fails because the level jumps from 1 to 3. The second repairs the level to 2
    // but has a null string. Row 0 is valid both times, yet no row may be added, so a call is
    // accepted or refused as a whole.
    KxTreeRowDefinition rows[] = {{1, True, True, XmUNSPECIFIED_PIXMAP, XmUNSPECIFIED_PIXMAP, s},
                                  {3, False, False, XmUNSPECIFIED_PIXMAP, XmUNSPECIFIED_PIXMAP, s}};
    KxTreeAddRows(w, rows, 2, 0);
    rows[1].level = 2;
    rows[1].string = nullptr;
    KxTreeAddRows(w, rows, 2, 0);
    EXPECT_EQ(warnings().size(), 2u);
    EXPECT_EQ(KxGridGetRowCount(w), 0);
    // With both faults repaired the same rows are accepted. Levels 1 and 2 show that the first row
    // may start below level 0 and that a step of one is allowed.
    rows[1].string = s;
    KxTreeAddRows(w, rows, 2, 0);
    EXPECT_EQ(KxGridGetRowCount(w), 2);
    EXPECT_EQ(getValue(w, KxNrowLevel, 4, {arg(KxNrow, 1)}), 2u);
    XmStringFree(s);
}

// In a trace the row follows the @ sign. For the single policy, row 1 is selected quietly, then
// selecting row 3 with notification reports the deselection of 1, the selection of 3 and one
// closing change that names row 3. When all rows are deselected, the closing entry names the last
// changed row, 2.
TEST_F(KxGridResources, NotifiedCallsReportEachChangedRowThenOneChange) {
    struct Case {
        const char* name;
        unsigned char policy;
        std::function<void(Widget)> calls;
        const char* trace;
    } cases[] = {
        {"Single replaces", KxSELECT_SINGLE_ROW,
         [](Widget w) {
             KxGridSelectRow(w, 1, False);
             KxGridSelectRow(w, 3, True);
         },
         "deselect:928@1 select:925@3 rowSelectionChanged:960@3"},
        {"Unnotified calls call nothing", KxSELECT_MULTIPLE_ROW,
         [](Widget w) {
             KxGridSelectRow(w, 1, False);
             KxGridDeselectAllRows(w, False);
         },
         ""},
        {"Deselect all", KxSELECT_MULTIPLE_ROW,
         [](Widget w) {
             KxGridSelectRow(w, 0, False);
             KxGridSelectRow(w, 2, False);
             KxGridDeselectAllRows(w, True);
         },
         "deselect:928@0 deselect:928@2 rowSelectionChanged:960@2"},
        {"No change, no callback", KxSELECT_BROWSE_ROW,
         [](Widget w) {
             KxGridSelectRow(w, 2, False);
             KxGridSelectRow(w, 2, True);
         },
         ""},
    };
    for (const Case& c : cases) {
        Widget w = grid(4, 1);
        // The policy is set before recording starts, so callbacks caused by the change of policy
        // cannot enter the trace.
        setValues(w, {arg(KxNselectionPolicy, c.policy)});
        recordAll(w);
        c.calls(w);
        EXPECT_EQ(trace(), c.trace) << c.name;
        // The selections come from program calls and not from user input, so no callback may carry
        // an X event.
        for (const Recorded& r : recorded())
            EXPECT_FALSE(r.hasEvent) << c.name;
        XtDestroyWidget(w);
    }
}

TEST_F(KxGridResources, FrozenLayoutDrawsNothingAndThawDrawsOnceWhenIdle) {
    Widget w = grid(30, 2);
    realize(w);
    KxGridPart& gp = kxGridPart(w);
    // Later draw counts are compared with this one, taken after realize, so the first display of
    // the widget is not counted.
    unsigned long before = gp.drawCount;
    setValues(w, {arg(KxNlayoutFrozen, True)});
    for (int i = 0; i < 20; i++)
        KxGridSetStringsPos(w, KxCONTENT, i, KxCONTENT, 0, "text|more");
    KxGridAddRows(w, KxCONTENT, 0, 5);
    // A width and height of 0 clear the whole window, and the final True makes the server send an
    // Expose event. The pump below lets that event arrive while the layout is still frozen.
    XClearArea(XtDisplay(w), XtWindow(w), 0, 0, 0, 0, True); // an expose while frozen
    pump(100);
    EXPECT_EQ(gp.drawCount, before);
    // Each thaw is followed by a freeze before the event loop runs, so a redraw asked for by the
    // thaw must not take place once the layout is frozen again.
    for (int i = 0; i < 5; i++) {
        setValues(w, {arg(KxNlayoutFrozen, False)});
        setValues(w, {arg(KxNlayoutFrozen, True)});
    }
    pump(50);
    EXPECT_EQ(gp.drawCount, before);
    setValues(w, {arg(KxNlayoutFrozen, False)});
    EXPECT_EQ(gp.drawCount, before); // not at once
    ASSERT_TRUE(waitIdle(w));
    // Runs the loop once more after the grid is idle, so a second, late redraw would show. All the
    // changes made while frozen must end in exactly one.
    pump(50);
    EXPECT_EQ(gp.drawCount, before + 1);
}

TEST_F(KxGridResources, ScrollRowVisibilityMakeVisibleAndTheScrollBarAgree) {
    Widget w = make(true, {arg(KxNvisibleRows, 10), arg(KxNautoSelect, False)});
    // 60 rows: each tenth row is a top-level row with nine children.
    XmString s = XmStringCreateLocalized(const_cast<char*>("row"));
    std::vector<KxTreeRowDefinition> defs;
    for (int i = 0; i < 60; i++)
        defs.push_back({i % 10 == 0 ? 0 : 1, i % 10 == 0, True, XmUNSPECIFIED_PIXMAP,
                        XmUNSPECIFIED_PIXMAP, s});
    KxTreeAddRows(w, defs.data(), 60, 0);
    XmStringFree(s);
    realize(w);
    Widget vsb = nullptr;
    XtVaGetValues(w, KxNverticalScrollBar, &vsb, nullptr);
    // The scroll bar counts shown rows, while scrollRow is an index among all rows, so the bar's
    // value is looked up in shownRows() before the two are compared. Once rows are collapsed the
    // two numbers can differ. The slider size must match the number of visible rows, which is 10
    // here.
    auto check = [&](const char* step) {
        const KxGridModel& m = *kxGridPart(w).model;
        int top = int(getValue(w, KxNscrollRow, 4));
        int value = 0, maximum = 0, slider = 0;
        XtVaGetValues(vsb, XmNvalue, &value, XmNmaximum, &maximum, XmNsliderSize, &slider, nullptr);
        EXPECT_EQ(m.shownRows()[size_t(value)], top) << step;
        EXPECT_EQ(maximum, int(m.shownRows().size())) << step;
        int visible = 0;
        for (int r = 0; r < KxGridGetRowCount(w); r++)
            visible += KxGridRowIsVisible(w, r);
        EXPECT_EQ(visible, slider) << step;
        EXPECT_EQ(visible, 10) << step;
        EXPECT_TRUE(KxGridRowIsVisible(w, top)) << step;
    };
    check("initial");
    setValues(w, {arg(KxNscrollRow, 25)});
    waitIdle(w);
    EXPECT_EQ(getValue(w, KxNscrollRow, 4), 25u);
    check("scrolled");
    // Row 55 is beyond the ten rows shown from row 25, so this call has to scroll.
    KxGridMakeRowVisible(w, 55);
    waitIdle(w);
    EXPECT_TRUE(KxGridRowIsVisible(w, 55));
    check("made visible");
    // Collapsing the rows above hides their children from the scroll range.
    for (int r = 0; r < 50; r += 10)
        setValues(w, {arg(KxNrow, r), arg(KxNrowIsExpanded, False)});
    // Rows 0, 10, 20, 30 and 40 are now closed. Five of them plus rows 50 to 59 leave 15 shown
    // rows, so the bar's range shrinks from 60 to 15 while the row count stays 60 and the scroll
    // position has to be brought back into range.
    waitIdle(w);
    EXPECT_FALSE(KxGridRowIsVisible(w, 12));
    check("collapsed");
    KxGridMakeRowVisible(w, 12); // hidden: nothing to show
    EXPECT_FALSE(KxGridRowIsVisible(w, 12));
}

TEST_F(KxGridResources, VisibleRowsAndSizePolicyGiveThePreferredSize) {
    Widget w = make(false, {arg(KxNcolumns, 3), arg(KxNvisibleRows, 5), arg(KxNheadingRows, 1),
                            arg(XmNshadowThickness, 2)});
    for (int c = 0; c < 3; c++)
        setValues(w, {arg(KxNcolumn, c), arg(KxNcolumnWidth, 40 + c)});
    setValues(w, {arg(KxNhorizontalSizePolicy, XmVARIABLE)});
    Widget vsb = nullptr;
    XtVaGetValues(w, KxNverticalScrollBar, &vsb, nullptr);
    // The grid has no content rows, so the heading row supplies the height used in the sums below.
    int rowHeight = int(getValue(w, KxNrowHeight, 2, {arg(KxNrowType, KxHEADING), arg(KxNrow, 0)}));
    XtWidgetGeometry answer;
    // A null request asks only for the preferred size and proposes no change.
    XtQueryGeometry(w, nullptr, &answer);
    // Shadows of 2 pixels on both sides give 4, and five visible rows plus one heading give 6 row
    // heights, although no content row exists. The width adds the columns, 40 + 41 + 42 = 123, and
    // the vertical scroll bar.
    EXPECT_EQ(answer.height, 2 * 2 + 6 * rowHeight);
    EXPECT_EQ(answer.width, 2 * 2 + 123 + vsb->core.width);
    setValues(w, {arg(KxNvisibleRows, 8)});
    // Changing visibleRows must resize the widget itself, not just its preferred size: eight rows
    // and the heading make 9 row heights.
    EXPECT_EQ(w->core.height, 2 * 2 + 9 * rowHeight);
}

TEST_F(KxGridResources, HitTestsAgreeOnEveryCellOfTheWidget) {
    std::mt19937 rng(7);
    Widget w = make(true, {arg(KxNcolumns, 4), arg(KxNheadingRows, 1), arg(KxNvisibleRows, 6)});
    XmString s = XmStringCreateLocalized(const_cast<char*>("r"));
    std::vector<KxTreeRowDefinition> defs;
    // Every fourth row is a parent, and those divisible by 8 start closed. Rows 1 to 3 are hidden
    // while rows 5 to 7 are shown, so the hit tests also have to skip hidden rows.
    for (int i = 0; i < 40; i++)
        defs.push_back({i % 4 == 0 ? 0 : 1, i % 4 == 0, i % 8 != 0, XmUNSPECIFIED_PIXMAP,
                        XmUNSPECIFIED_PIXMAP, s});
    KxTreeAddRows(w, defs.data(), 40, 0);
    XmStringFree(s);
    for (int c = 0; c < 4; c++)
        setValues(w, {arg(KxNcolumn, c), arg(KxNcolumnWidth, 50 + 30 * c)});
    // One taller row and columns of 50, 80, 110 and 140 pixels keep the layout uneven, so a
    // conversion that assumes equal sizes fails.
    setValues(w, {arg(KxNrow, 5), arg(KxNrowHeight, 33), arg(KxNscrollRow, 4)});
    realize(w);
    for (int y = 0; y < w->core.height; y++)
        for (int x = 0; x < w->core.width; x++) {
            unsigned char type, ctype;
            int r, c;
            // A result other than 0 means the pixel lies on no cell, as on a shadow or a scroll
            // bar, and there is nothing to compare.
            if (KxGridXYToRowColumn(w, x, y, &type, &r, &ctype, &c) != 0)
                continue;
            XRectangle rect;
            ASSERT_EQ(KxGridRowColumnToXY(w, type, r, ctype, c, True, &rect), 0);
            // The two conversions must be inverse: the rectangle of the reported cell has to
            // contain the pixel. Its right and bottom edges are excluded, so a pixel there must be
            // reported as the next cell.
            ASSERT_TRUE(x >= rect.x && x < rect.x + rect.width && y >= rect.y &&
                        y < rect.y + rect.height)
                << x << "," << y;
        }
    XRectangle rect;
    // The view starts at row 4, so row 0 is scrolled off and has no rectangle, even though no
    // closed parent hides it.
    EXPECT_EQ(KxGridRowColumnToXY(w, KxCONTENT, 0, KxCONTENT, 0, True, &rect), -1); // above
}

// When Xt is not dispatching an event, as in a direct call from a test, XtDestroyWidget can finish
// the destruction before it returns. The grid therefore cannot count on its widget still existing
// after a callback.
void destroyInCallback(Widget w, XtPointer, XtPointer) {
    XtDestroyWidget(w);
}

TEST_F(KxGridResources, DestroyedInItsOwnCallbackOrWithARedrawPendingLeavesNothing) {
    Widget w = grid(5, 2);
    realize(w);
    XtAddCallback(w, KxNdeselectCallback, destroyInCallback, nullptr);
    XtAddCallback(w, KxNselectCallback, record, const_cast<char*>("selectCallback"));
    recorded().clear();
    setValues(w, {arg(KxNselectionPolicy, KxSELECT_SINGLE_ROW)});
    // Selects row 0 without notification, so nothing is destroyed yet. The next call must first
    // deselect this row, and that runs the destroying callback before the select callback is due.
    KxGridSelectRow(w, 0, False);
    KxGridSelectRow(w, 1, True); // the deselect destroys it: nothing after may run
    pump(50);
    EXPECT_TRUE(recorded().empty()) << trace();
    // A redraw is pending when this one goes.
    Widget other = grid(5, 2);
    realize(other);
    KxGridSetStringsPos(other, KxCONTENT, 0, KxCONTENT, 0, "x");
    // Makes sure a work procedure really is registered; otherwise destroying the widget now would
    // test nothing.
    ASSERT_NE(kxGridPart(other).idle, XtWorkProcId(0));
    XtDestroyWidget(other);
    // A work procedure left behind would run here on a destroyed widget. There is no expectation
    // after this, so the test passes by getting through the pump.
    pump(50);
}

} // namespace
