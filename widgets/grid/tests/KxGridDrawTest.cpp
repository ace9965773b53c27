// What the grid and tree widgets draw, read back from the server: selection colours, borders,
// toggle states, sort arrows, masked icons, expander boxes, indentation by level, cells shown
// whole in a column of their content width, and an XOR line drawn over the widget's window by
// a client.
#include "GridTestSupport.h"

namespace {

using namespace gridtest;

Arg arg(const char* name, XtArgVal value) {
    return {const_cast<char*>(name), value};
}

class KxGridDrawing : public GridFixture {
protected:
    void SetUp() override {
        GridFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        white = namedColor("white");
        black = namedColor("black");
        red = namedColor("red");
        green = namedColor("green");
        blue = namedColor("blue");
    }

    std::vector<Arg> colours(std::vector<Arg> more) {
        more.push_back(arg(XmNbackground, XtArgVal(white)));
        more.push_back(arg(XmNforeground, XtArgVal(black)));
        more.push_back(arg(KxNautoSelect, False));
        return more;
    }

    XRectangle cell(Widget w, unsigned char type, int row, int column) {
        XRectangle r = {0, 0, 0, 0};
        EXPECT_EQ(KxGridRowColumnToXY(w, type, row, KxCONTENT, column, True, &r), 0)
            << row << "," << column;
        return r;
    }

    Pixel white = 0, black = 0, red = 0, green = 0, blue = 0;
};

TEST_F(KxGridDrawing, SelectedRowsUseTheSelectionColours) {
    Widget w =
        make(false, colours({arg(KxNcolumns, 2), arg(KxNselectionPolicy, KxSELECT_MULTIPLE_ROW),
                             arg(KxNselectBackground, XtArgVal(red)),
                             arg(KxNselectForeground, XtArgVal(blue))}));
    KxGridAddRows(w, KxCONTENT, -1, 3);
    for (int r = 0; r < 3; r++)
        KxGridSetStringsPos(w, KxCONTENT, r, KxCONTENT, 0, "WWWW|MMMM");
    KxGridSelectRow(w, 0, False);
    KxGridSelectRow(w, 2, False);
    realize(w);
    Snapshot shot(w);
    ASSERT_TRUE(shot.ok());
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 2; c++) {
            XRectangle rc = cell(w, KxCONTENT, r, c);
            int area = rc.width * rc.height;
            int reds = shot.count(rc.x, rc.y, rc.width, rc.height, red);
            int blues = shot.count(rc.x, rc.y, rc.width, rc.height, blue);
            int blacks = shot.count(rc.x, rc.y, rc.width, rc.height, black);
            if (r != 1) {
                EXPECT_GT(reds, area / 2) << r << "," << c;
                EXPECT_GT(blues, 0) << "selected text in the selection foreground";
            } else {
                EXPECT_EQ(reds, 0);
                EXPECT_GT(blacks, 0) << "text of an unselected row";
            }
        }
}

TEST_F(KxGridDrawing, EachSetBorderIsDrawnOnItsSideOnly) {
    struct Case {
        const char* side;
        const char* typeName;
        const char* colorName;
    } cases[] = {
        {"left", KxNcellLeftBorderType, KxNcellLeftBorderColor},
        {"right", KxNcellRightBorderType, KxNcellRightBorderColor},
        {"top", KxNcellTopBorderType, KxNcellTopBorderColor},
        {"bottom", KxNcellBottomBorderType, KxNcellBottomBorderColor},
    };
    for (const Case& c : cases) {
        Widget w = make(false, colours({arg(KxNcolumns, 3)}));
        KxGridAddRows(w, KxCONTENT, -1, 3);
        XtVaSetValues(w, KxNrow, 1, KxNcolumn, 1, c.typeName, KxBORDER_LINE, c.colorName, green,
                      nullptr);
        realize(w);
        XRectangle r = cell(w, KxCONTENT, 1, 1);
        Snapshot shot(w);
        int left = shot.count(r.x, r.y, 1, r.height, green);
        int right = shot.count(r.x + r.width - 1, r.y, 1, r.height, green);
        int top = shot.count(r.x, r.y, r.width, 1, green);
        int bottom = shot.count(r.x, r.y + r.height - 1, r.width, 1, green);
        int all = shot.count(0, 0, w->core.width, w->core.height, green);
        std::string side = c.side;
        EXPECT_EQ(left == r.height, side == "left") << side;
        EXPECT_EQ(right == r.height, side == "right") << side;
        EXPECT_EQ(top == r.width, side == "top") << side;
        EXPECT_EQ(bottom == r.width, side == "bottom") << side;
        EXPECT_EQ(all, side == "left" || side == "right" ? r.height : r.width) << side;
        XtDestroyWidget(w);
        pump(20);
    }
}

TEST_F(KxGridDrawing, ToggleCellsShowTheirState) {
    Widget w = make(false, colours({arg(KxNcolumns, 1)}));
    KxGridAddRows(w, KxCONTENT, -1, 2);
    XtVaSetValues(w, KxNcolumn, 0, KxNcellType, KxTOGGLE_CELL, nullptr);
    XtVaSetValues(w, KxNrow, 1, KxNcellToggleSet, True, nullptr);
    realize(w);
    Snapshot shot(w);
    for (int r = 0; r < 2; r++) {
        XRectangle rc = cell(w, KxCONTENT, r, 0);
        XFontStruct* font = kxGridPart(w).font;
        int s = std::max(6, std::min(rc.height - 2, font->ascent + font->descent));
        int bx = rc.x + 2, by = rc.y + (rc.height - s) / 2;
        EXPECT_EQ(shot.at(bx, by + s / 2), black) << "box outline of row " << r;
        EXPECT_EQ(shot.at(bx + s / 2, by + s / 2), r == 1 ? black : white) << "row " << r;
    }
}

TEST_F(KxGridDrawing, TheFocusCellIsFramed) {
    Widget w = make(false, colours({arg(KxNcolumns, 3)}));
    KxGridAddRows(w, KxCONTENT, -1, 3);
    ASSERT_EQ(KxGridSetFocus(w, 1, 2), 0);
    realize(w);
    Snapshot shot(w);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            XRectangle rc = cell(w, KxCONTENT, r, c);
            bool focus = r == 1 && c == 2;
            int frame = shot.count(rc.x + 1, rc.y + 1, 1, rc.height - 2, black) +
                        shot.count(rc.x + rc.width - 2, rc.y + 1, 1, rc.height - 2, black);
            EXPECT_EQ(frame == 2 * (rc.height - 2), focus) << r << "," << c;
        }
}

TEST_F(KxGridDrawing, EachSortArrowPointsItsWayAndOnlyOneIsShown) {
    Widget w =
        make(false, colours({arg(KxNcolumns, 3), arg(KxNsimpleHeadings, XtArgVal("A|B|C"))}));
    KxGridAddRows(w, KxCONTENT, -1, 2);
    realize(w);
    struct Case {
        int column;
        unsigned char sort;
    } cases[] = {{1, KxSORT_ASCENDING}, {2, KxSORT_DESCENDING}, {2, KxSORT_NONE}};
    for (const Case& c : cases) {
        XtVaSetValues(w, KxNcolumn, c.column, KxNcolumnSortType, c.sort, nullptr);
        waitIdle(w);
        Snapshot shot(w);
        for (int col = 0; col < 3; col++) {
            XRectangle r = cell(w, KxHEADING, 0, col);
            int ax = r.x + r.width - 2 - 13, ay = r.y + r.height / 2 - 3;
            bool arrow = col == c.column && c.sort != KxSORT_NONE;
            bool up = arrow && c.sort == KxSORT_ASCENDING;
            bool down = arrow && c.sort == KxSORT_DESCENDING;
            // Near the base the arrow is wide; near the apex it is narrow.
            EXPECT_EQ(shot.at(ax + 2, ay + 5) == black, up) << col << " sort " << int(c.sort);
            EXPECT_EQ(shot.at(ax + 2, ay + 1) == black, down) << col << " sort " << int(c.sort);
            EXPECT_EQ(shot.at(ax + 5, ay + 3) == black, arrow) << col << " sort " << int(c.sort);
        }
    }
}

class KxTreeDrawing : public KxGridDrawing {
protected:
    // Rows: 0 level 0 expanded, 1 level 1 collapsed (expands), 2 level 2 hidden leaf,
    // 3 level 1 leaf with the icon.
    Widget tree(Pixmap icon = XmUNSPECIFIED_PIXMAP, Pixmap mask = XmUNSPECIFIED_PIXMAP) {
        Widget w = make(true, colours({}));
        XmString s = XmStringCreateLocalized(const_cast<char*>("item"));
        KxTreeRowDefinition rows[] = {
            {0, True, True, XmUNSPECIFIED_PIXMAP, XmUNSPECIFIED_PIXMAP, s},
            {1, True, False, XmUNSPECIFIED_PIXMAP, XmUNSPECIFIED_PIXMAP, s},
            {2, False, False, XmUNSPECIFIED_PIXMAP, XmUNSPECIFIED_PIXMAP, s},
            {1, False, False, icon, mask, s},
        };
        KxTreeAddRows(w, rows, 4, 0);
        XmStringFree(s);
        realize(w);
        return w;
    }
};

TEST_F(KxTreeDrawing, ExpanderBoxesOnExpandingRowsOnlyIndentedByLevel) {
    Widget w = tree();
    Snapshot shot(w);
    struct Case {
        int row;
        int level;
        bool box;
        bool plus;
    } cases[] = {{0, 0, true, false}, {1, 1, true, true}, {3, 1, false, false}};
    for (const Case& c : cases) {
        XRectangle r = cell(w, KxCONTENT, c.row, 0);
        int cx = r.x + 2 + c.level * kxgrid::treeIndent + kxgrid::treeIndent / 2;
        int mid = r.y + r.height / 2;
        EXPECT_EQ(shot.at(cx - 4, mid - 3) == black, c.box) << "box edge, row " << c.row;
        EXPECT_EQ(shot.at(cx + 4, mid + 3) == black, c.box) << "box edge, row " << c.row;
        EXPECT_EQ(shot.at(cx, mid - 2) == black, c.plus) << "plus, row " << c.row;
        // The box of a level sits a whole indent right of where the level before has it.
        if (c.level > 0) {
            EXPECT_NE(shot.at(cx - kxgrid::treeIndent - 4, mid - 3), black) << "row " << c.row;
        }
    }
    // The hidden row under the collapsed one takes no place: row 3 follows row 1.
    XRectangle r1 = cell(w, KxCONTENT, 1, 0), r3 = cell(w, KxCONTENT, 3, 0);
    EXPECT_EQ(r3.y, r1.y + r1.height);
    XRectangle none;
    EXPECT_EQ(KxGridRowColumnToXY(w, KxCONTENT, 2, KxCONTENT, 0, True, &none), -1);
}

TEST_F(KxTreeDrawing, IconsAreDrawnThroughTheirMasks) {
    Display* dpy = app().dpy;
    Window root = DefaultRootWindow(dpy);
    Pixmap icon = XCreatePixmap(dpy, root, 8, 8, unsigned(DefaultDepth(dpy, DefaultScreen(dpy))));
    Pixmap mask = XCreatePixmap(dpy, root, 8, 8, 1);
    GC gc = XCreateGC(dpy, icon, 0, nullptr);
    XSetForeground(dpy, gc, red);
    XFillRectangle(dpy, icon, gc, 0, 0, 8, 8);
    GC mgc = XCreateGC(dpy, mask, 0, nullptr);
    XSetForeground(dpy, mgc, 0);
    XFillRectangle(dpy, mask, mgc, 0, 0, 8, 8);
    XSetForeground(dpy, mgc, 1);
    XFillRectangle(dpy, mask, mgc, 0, 0, 4, 8); // only the left half shows
    Widget w = tree(icon, mask);
    Snapshot shot(w);
    XRectangle r = cell(w, KxCONTENT, 3, 0);
    int iconX = r.x + 2 + 1 * kxgrid::treeIndent + kxgrid::treeIndent + 2;
    int iconY = r.y + r.height / 2 - 4;
    EXPECT_EQ(shot.count(iconX, iconY, 4, 8, red), 32);
    EXPECT_EQ(shot.count(iconX + 4, iconY, 4, 8, red), 0);
    XtDestroyWidget(w);
    pump(20);
    // The client's pixmaps outlive the widget.
    Window rootOut;
    int x, y;
    unsigned pw, ph, border, depth;
    EXPECT_TRUE(XGetGeometry(dpy, icon, &rootOut, &x, &y, &pw, &ph, &border, &depth));
    XFreeGC(dpy, gc);
    XFreeGC(dpy, mgc);
    XFreePixmap(dpy, icon);
    XFreePixmap(dpy, mask);
}

int noteAnyXError(Display*, XErrorEvent*) {
    return 0;
}

// Rows that take turns with a few icons (a tree of bodies, marker groups and mappings) ask the
// server about each distinct icon once per call, not once per row: every question is a round
// trip, which made a list of a few hundred rows take tens of milliseconds. Each row keeps the
// size of its own icon.
TEST_F(KxTreeDrawing, RowsSharingIconsAskTheServerOncePerIcon) {
    Display* dpy = app().dpy;
    const unsigned depth = unsigned(DefaultDepth(dpy, DefaultScreen(dpy)));
    Pixmap small = XCreatePixmap(dpy, DefaultRootWindow(dpy), 8, 8, depth);
    Pixmap large = XCreatePixmap(dpy, DefaultRootWindow(dpy), 16, 12, depth);
    Pixmap mask = XCreatePixmap(dpy, DefaultRootWindow(dpy), 16, 12, 1);
    Widget w = make(true, colours({}));
    XmString s = XmStringCreateLocalized(const_cast<char*>("item"));
    std::vector<KxTreeRowDefinition> rows;
    for (int i = 0; i < 300; ++i)
        rows.push_back({0, False, False, i % 2 ? large : small, i % 3 ? mask : XmUNSPECIFIED_PIXMAP, s});
    XSync(dpy, False);
    const unsigned long before = XNextRequest(dpy);
    KxTreeAddRows(w, rows.data(), int(rows.size()), 0);
    const unsigned long requests = XNextRequest(dpy) - before;
    XmStringFree(s);
    // Three requests per question (the size and two syncs around it), four distinct pixmaps
    // and masks; asking per row would take about 1,500.
    EXPECT_LE(requests, 30u);
    EXPECT_TRUE(warnings().empty());
    realize(w);
    XtDestroyWidget(w);
    pump(20);
    XFreePixmap(dpy, small);
    XFreePixmap(dpy, large);
    XFreePixmap(dpy, mask);
}

// A client pixmap the server does not know (here one already freed) is a warning and a blank
// place, both as a tree row's icon and as a cell resource; the X error of the check goes to a
// handler in force for the check only.
TEST_F(KxTreeDrawing, AnIconThatIsNoPixmapIsAWarningAndABlankCell) {
    // The row drawn without any icon, for comparison.
    std::vector<Pixel> plain;
    {
        Widget reference = tree();
        XRectangle r = cell(reference, KxCONTENT, 3, 0);
        Snapshot shot(reference);
        for (int y = r.y; y < r.y + r.height; y++)
            for (int x = r.x; x < r.x + r.width; x++)
                plain.push_back(shot.at(x, y));
        XtDestroyWidget(reference);
        pump(20);
    }
    Display* dpy = app().dpy;
    Pixmap gone = XCreatePixmap(dpy, DefaultRootWindow(dpy), 8, 8,
                                unsigned(DefaultDepth(dpy, DefaultScreen(dpy))));
    XFreePixmap(dpy, gone);
    XSync(dpy, False);
    const XErrorHandler before = XSetErrorHandler(noteAnyXError);
    warnings().clear();
    Widget w = tree(gone, XmUNSPECIFIED_PIXMAP);
    EXPECT_EQ(XSetErrorHandler(before), &noteAnyXError) << "the handler of before is back";
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_NE(warnings()[0].find("is not a pixmap"), std::string::npos) << warnings()[0];
    {
        XRectangle r = cell(w, KxCONTENT, 3, 0);
        Snapshot shot(w);
        std::vector<Pixel> drawn;
        for (int y = r.y; y < r.y + r.height; y++)
            for (int x = r.x; x < r.x + r.width; x++)
                drawn.push_back(shot.at(x, y));
        EXPECT_TRUE(drawn == plain) << "the row is drawn as one without an icon";
    }
    // The same id set as a cell's pixmap or mask.
    for (const char* resource : {KxNcellPixmap, KxNcellPixmapMask}) {
        warnings().clear();
        XtVaSetValues(w, KxNrow, 0, KxNcolumn, 0, KxNcellType, KxPIXMAP_CELL, resource, gone,
                      nullptr);
        EXPECT_EQ(warnings().size(), 1u) << resource;
        Pixmap stored = 0;
        XtVaGetValues(w, KxNrow, 0, KxNcolumn, 0, resource, &stored, nullptr);
        EXPECT_EQ(stored, Pixmap(XmUNSPECIFIED_PIXMAP)) << resource;
    }
    waitIdle(w);
    Snapshot again(w);
    EXPECT_TRUE(again.ok()) << "the widget draws on after the refused pixmaps";
    XtDestroyWidget(w);
}

// A column as wide as KxGridColumnContentWidth shows each of its cells whole: drawn in a far
// wider column, no cell puts anything right of that width, and the widest cell reaches to
// within half a character of it (the measure is not generous either).
class KxGridContentWidth : public KxTreeDrawing {
protected:
    // Foreground pixels (black text and lines, the red icon) of the rectangle, leaving out
    // the focus frame's lines at the cell's top and bottom.
    int ink(const Snapshot& shot, const XRectangle& row, int x0, int x1) {
        return shot.count(x0, row.y + 2, x1 - x0, row.height - 4, black) +
               shot.count(x0, row.y + 2, x1 - x0, row.height - 4, red);
    }

    void expectWholeAt(Widget w, int column, const char* what) {
        SCOPED_TRACE(what);
        const int needed = KxGridColumnContentWidth(w, column);
        ASSERT_GT(needed, 0);
        const int extra = 60;
        setValues(w, {arg(KxNcolumn, column), arg(KxNcolumnWidth, needed + extra)});
        waitIdle(w);
        Snapshot wide(w);
        ASSERT_TRUE(wide.ok());
        int widest = 0;
        std::vector<std::pair<unsigned char, int>> cells;
        int headings = 0;
        XtVaGetValues(w, KxNheadingRows, &headings, nullptr);
        for (int r = 0; r < headings; ++r)
            cells.push_back({KxHEADING, r});
        for (int r = 0; r < KxGridGetRowCount(w); ++r)
            cells.push_back({KxCONTENT, r});
        for (auto [type, r] : cells) {
            XRectangle rc = cell(w, type, r, column);
            // The focus frame's right line sits at the cell's end, inside its last 3 pixels;
            // a heading's sort arrow keeps to the last 15 pixels of the cell, however wide.
            const int end = rc.x + rc.width - (type == KxHEADING ? 16 : 3);
            EXPECT_EQ(ink(wide, rc, rc.x + needed, end), 0)
                << "row " << r << " of type " << int(type) << " draws past " << needed;
            const int cellNeed = KxGridCellContentWidth(w, type, r, column);
            if (cellNeed == needed)
                widest = std::max(widest, ink(wide, rc, rc.x + needed - 6, rc.x + needed));
        }
        EXPECT_GT(widest, 0) << "the widest cell ends well before " << needed;
    }
};

TEST_F(KxGridContentWidth, TreeRowsAtEveryLevelWithAndWithoutIcons) {
    Display* dpy = app().dpy;
    Pixmap icon = XCreatePixmap(dpy, DefaultRootWindow(dpy), 10, 10,
                                unsigned(DefaultDepth(dpy, DefaultScreen(dpy))));
    GC gc = XCreateGC(dpy, icon, 0, nullptr);
    XSetForeground(dpy, gc, red);
    XFillRectangle(dpy, icon, gc, 0, 0, 10, 10);
    XtVaSetValues(shell, XtNwidth, 700, nullptr);
    struct Case {
        const char* name;
        int deepLevel;
        bool iconOnDeepest;
    } cases[] = {
        {"deepest row widest, plain", 3, false},
        {"deepest row widest, with an icon", 3, true},
        {"a top row widest", 0, false},
    };
    for (const Case& c : cases) {
        Widget w = make(true, colours({}));
        XmString shortText = XmStringCreateLocalized(const_cast<char*>("Pelvis"));
        XmString longText =
            XmStringCreateLocalized(const_cast<char*>("LUpperArm : LUpperArm (6) Mapping"));
        std::vector<KxTreeRowDefinition> rows;
        for (int level = 0; level <= 3; ++level) {
            const bool deep = level == c.deepLevel;
            const bool leaf = level == 3;
            rows.push_back({level, Boolean(!leaf), Boolean(!leaf),
                            deep && c.iconOnDeepest ? icon : XmUNSPECIFIED_PIXMAP,
                            XmUNSPECIFIED_PIXMAP, deep ? longText : shortText});
        }
        KxTreeAddRows(w, rows.data(), int(rows.size()), 0);
        XmStringFree(shortText);
        XmStringFree(longText);
        realize(w);
        expectWholeAt(w, 0, c.name);
        XtDestroyWidget(w);
    }
    XFreeGC(dpy, gc);
    XFreePixmap(dpy, icon);
}

TEST_F(KxGridContentWidth, GridCellsAndAHeadingWithItsSortArrow) {
    XtVaSetValues(shell, XtNwidth, 700, nullptr);
    Widget w = make(false, colours({arg(KxNcolumns, 2), arg(KxNheadingRows, 1)}));
    KxGridAddRows(w, KxCONTENT, -1, 3);
    KxGridSetStringsPos(w, KxHEADING, 0, KxCONTENT, 0, "Type|Body");
    KxGridSetStringsPos(w, KxCONTENT, 0, KxCONTENT, 0, "Real|(Pelvis)");
    KxGridSetStringsPos(w, KxCONTENT, 1, KxCONTENT, 0, "Artificial|(LUpperArm)");
    KxGridSetStringsPos(w, KxCONTENT, 2, KxCONTENT, 0, "Double|(Spine)");
    setValues(w, {arg(KxNcolumn, 1), arg(KxNcolumnSortType, KxSORT_ASCENDING)});
    realize(w);
    expectWholeAt(w, 0, "strings");
    expectWholeAt(w, 1, "strings under a sorted heading");
    // Out of range: no cell, no width.
    EXPECT_EQ(KxGridColumnContentWidth(w, 2), 0);
    EXPECT_EQ(KxGridCellContentWidth(w, KxCONTENT, 3, 0), 0);
}

TEST_F(KxGridDrawing, AnXorLineOverTheWidgetsWindowShowsInTheReadBack) {
    Widget w = make(false, colours({arg(KxNcolumns, 2)}));
    KxGridAddRows(w, KxCONTENT, -1, 5);
    realize(w);
    Display* dpy = XtDisplay(w);
    XGCValues values;
    values.function = GXxor;
    values.foreground = black ^ white;
    values.subwindow_mode = IncludeInferiors;
    values.graphics_exposures = False;
    GC gc = XCreateGC(dpy, XtWindow(w),
                      GCFunction | GCForeground | GCSubwindowMode | GCGraphicsExposures, &values);
    XRectangle r = cell(w, KxCONTENT, 2, 0);
    int y = r.y + r.height / 2;
    Snapshot before(w, r.x, y, r.width, 1);
    XDrawLine(dpy, XtWindow(w), gc, r.x, y, r.x + r.width - 1, y);
    Snapshot after(w, r.x, y, r.width, 1);
    int changed = 0;
    for (int x = r.x; x < r.x + r.width; x++)
        changed += before.at(x, y) != after.at(x, y);
    EXPECT_EQ(changed, r.width);
    XDrawLine(dpy, XtWindow(w), gc, r.x, y, r.x + r.width - 1, y);
    Snapshot again(w, r.x, y, r.width, 1);
    for (int x = r.x; x < r.x + r.width; x++)
        EXPECT_EQ(again.at(x, y), before.at(x, y));
    XFreeGC(dpy, gc);
}

} // namespace
