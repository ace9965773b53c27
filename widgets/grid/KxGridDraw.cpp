// Drawing of the grid and tree widgets: only the heading rows and the shown rows inside the
// view are drawn, each cell clipped to itself and to the grid area.
#include <Xm/DrawP.h>
#include <Xm/XmP.h>

#include <algorithm>

#include "widgets/grid/KxGridP.h"

namespace kxgrid {

namespace {

// Carries what the helpers need for one drawing pass. They share a single GC, so a foreground or
// clip set by one helper stays in force until another changes it; that is why each step sets its
// color right before it draws.
struct Painter {
    Display* dpy;
    Window win;
    GC gc;
    XFontStruct* font;
    int depth;
    XRectangle area;

    void color(unsigned long pixel) { XSetForeground(dpy, gc, pixel); }
    // Limits drawing to the part of r inside the grid area, so that a half-scrolled cell leaves
    // the shadow alone. With an area from x 2 to 102, a cell at -18 of width 40 gives x0 = 2 and
    // x1 = 22, a clip 20 wide. Without overlap a side becomes 0 and nothing is drawn; a negative
    // difference would wrap in the unsigned fields.
    void clip(const XRectangle& r) {
        XRectangle c = r;
        int x0 = std::max<int>(r.x, area.x), y0 = std::max<int>(r.y, area.y);
        int x1 = std::min<int>(r.x + r.width, area.x + area.width);
        int y1 = std::min<int>(r.y + r.height, area.y + area.height);
        c.x = short(x0);
        c.y = short(y0);
        c.width = (unsigned short)std::max(0, x1 - x0);
        c.height = (unsigned short)std::max(0, y1 - y0);
        XSetClipRectangles(dpy, gc, 0, 0, &c, 1, Unsorted);
    }
    void line(int x0, int y0, int x1, int y1) { XDrawLine(dpy, win, gc, x0, y0, x1, y1); }
};

XRectangle rect(int x, int y, int w, int h) {
    XRectangle r;
    r.x = short(x);
    r.y = short(y);
    r.width = (unsigned short)std::max(0, w);
    r.height = (unsigned short)std::max(0, h);
    return r;
}

// Both drawTreePart and treeTextOffset ask this, so the icon that is drawn and the room measured
// for it agree.
bool hasPixmap(const KxGridCell& c) {
    return c.pixmap != None && c.pixmap != XmUNSPECIFIED_PIXMAP && c.pixmapWidth > 0;
}

// Copies a cell pixmap at (x, y), through its mask when it has one, within the clip rectangle.
void drawPixmap(Painter& p, const KxGridCell& c, int x, int y, const XRectangle& within,
                unsigned long fg, unsigned long bg) {
    if (c.pixmap == None || c.pixmap == XmUNSPECIFIED_PIXMAP || c.pixmapWidth == 0)
        return;
    // The copy is cut to the rectangle by hand, because a clip mask replaces the GC's clip
    // rectangle. A pixmap at x = 5 in a cell starting at 10 is copied from its own column 5 on.
    int x0 = std::max<int>(x, within.x), y0 = std::max<int>(y, within.y);
    int x1 = std::min<int>(x + c.pixmapWidth, within.x + within.width);
    int y1 = std::min<int>(y + c.pixmapHeight, within.y + within.height);
    if (x1 <= x0 || y1 <= y0)
        return;
    bool masked = c.pixmapMask != None && c.pixmapMask != XmUNSPECIFIED_PIXMAP;
    if (masked) {
        XSetClipMask(p.dpy, p.gc, c.pixmapMask);
        // The mask's origin must lie on the pixmap's top left corner, or its bits would not line
        // up with the image.
        XSetClipOrigin(p.dpy, p.gc, x, y);
    }
    // XCopyArea needs equal depths. A one-bit pixmap goes through XCopyPlane instead, set bits in
    // fg and clear bits in bg; a pixmap of another depth is not drawn.
    if (c.pixmapDepth == p.depth) {
        XCopyArea(p.dpy, c.pixmap, p.win, p.gc, x0 - x, y0 - y, unsigned(x1 - x0),
                  unsigned(y1 - y0), x0, y0);
    } else if (c.pixmapDepth == 1) {
        XSetForeground(p.dpy, p.gc, fg);
        XSetBackground(p.dpy, p.gc, bg);
        XCopyPlane(p.dpy, c.pixmap, p.win, p.gc, x0 - x, y0 - y, unsigned(x1 - x0),
                   unsigned(y1 - y0), x0, y0, 1);
    }
    // Puts the cell's rectangle back in place of the mask, since drawCell goes on to draw the text
    // and borders with this GC.
    if (masked) {
        XSetClipOrigin(p.dpy, p.gc, 0, 0);
        p.clip(within);
    }
}

// Connecting lines, expander box and icon of a tree row; gives the x where its text starts.
int drawTreePart(Painter& p, const KxGridModel& m, int row, const XRectangle& cell, int x,
                 unsigned long fg, unsigned long bg) {
    const KxGridRowRec* rec = m.row(KxCONTENT, row);
    const KxGridCell& c = rec->cells[0];
    int mid = cell.y + cell.height / 2;
    int top = cell.y, bottom = cell.y + cell.height - 1;
    // The center x of a level's indentation slot; lines and expander boxes are placed on it, and
    // expanderCenter repeats the same sum for clicks.
    auto slot = [&](int level) { return x + level * treeIndent + treeIndent / 2; };
    int here = slot(rec->level);
    p.color(fg);
    int parent = m.parentOf(row);
    if (parent >= 0) {
        int px = slot(m.row(KxCONTENT, parent)->level);
        // The vertical line lies in the parent's slot. It runs through to the next row when a
        // sibling follows and stops at mid-height for the last child, which makes the corner.
        p.line(px, top, px, m.hasNextSibling(row) ? bottom : mid);
        p.line(px, mid, rec->expands ? here - expanderSize / 2 - 1 : here + 4, mid);
        // An ancestor with a later sibling needs its line carried through this row, in the slot of
        // that ancestor's own parent. The climb ends at a top-level row, which has no parent to be
        // joined to.
        for (int a = parent; a >= 0;) {
            int pa = m.parentOf(a);
            if (pa < 0)
                break;
            if (m.hasNextSibling(a)) {
                int ax = slot(m.row(KxCONTENT, pa)->level);
                p.line(ax, top, ax, bottom);
            }
            a = pa;
        }
    }
    if (rec->expands) {
        int bx = here - expanderSize / 2, by = mid - expanderSize / 2;
        p.color(bg);
        XFillRectangle(p.dpy, p.win, p.gc, bx, by, expanderSize, expanderSize);
        p.color(fg);
        XDrawRectangle(p.dpy, p.win, p.gc, bx, by, expanderSize - 1, expanderSize - 1);
        // The horizontal bar is there in both states; the vertical one is added only while the row
        // is collapsed, turning minus into plus.
        p.line(bx + 2, mid, bx + expanderSize - 3, mid);
        if (!rec->isExpanded)
            p.line(here, by + 2, here, by + expanderSize - 3);
    }
    int textX = here + treeIndent / 2 + 2;
    if (hasPixmap(c)) {
        drawPixmap(p, c, textX, mid - c.pixmapHeight / 2, cell, fg, bg);
        textX += c.pixmapWidth + 2;
    }
    return textX;
}

// For left 4, right 104 and width 40, centering gives 34 and right alignment 64. Content wider
// than the room sticks out at the left, right or both, and the caller's clip cuts it.
int alignedX(unsigned char alignment, int left, int right, int width) {
    if (alignment == KxALIGNMENT_CENTER)
        return left + (right - left - width) / 2;
    if (alignment == KxALIGNMENT_RIGHT)
        return right - width;
    return left;
}

// Paints back to front: background, tree part, content, sort arrow, borders, focus frame. The cell
// must exist, which drawRow and draw ensure by looping within the model's counts.
void drawCell(Widget w, Painter& p, unsigned char type, int row, int column, const XRectangle& r) {
    KxGridPart& gp = kxGridPart(w);
    const KxGridModel& m = *gp.model;
    const KxGridCell& c = *m.cell(type, row, column);
    // Under the cell policy one cell is highlighted, under the others the whole row; heading cells
    // never are.
    bool selected =
        type == KxCONTENT && (m.selectionPolicy() == KxSELECT_CELL
                                  ? m.selectedCellRow() == row && m.selectedCellColumn() == column
                                  : m.isSelected(row));
    unsigned long bg = selected ? gp.selectBackground : c.background;
    unsigned long fg = selected ? gp.selectForeground : c.foreground;
    p.clip(r);
    p.color(bg);
    XFillRectangle(p.dpy, p.win, p.gc, r.x, r.y, r.width, r.height);
    int left = r.x + c.margin[KxLEFT], right = r.x + r.width - c.margin[KxRIGHT];
    int top = r.y + c.margin[KxTOP], bottom = r.y + r.height - c.margin[KxBOTTOM];
    if (type == KxCONTENT && column == 0 && isTree(w))
        left = drawTreePart(p, m, row, r, left, fg, bg);
    int fontAscent = p.font ? p.font->ascent : 10, fontDescent = p.font ? p.font->descent : 3;
    if (c.type == KxSTRING_CELL && !c.text.empty() && p.font) {
        int tw = XTextWidth(p.font, c.text.data(), int(c.text.size()));
        int tx = alignedX(c.alignment, left, right, tw);
        // XDrawString takes the baseline, not the top. With top 0, bottom 20, ascent 10 and
        // descent 3, the spare 7 pixels give 3 above the text and a baseline at 13.
        int ty = top + (bottom - top - fontAscent - fontDescent) / 2 + fontAscent;
        p.color(fg);
        XDrawString(p.dpy, p.win, p.gc, tx, ty, c.text.data(), int(c.text.size()));
    } else if (c.type == KxPIXMAP_CELL && !(type == KxCONTENT && column == 0 && isTree(w))) {
        int px = alignedX(c.alignment, left, right, c.pixmapWidth);
        drawPixmap(p, c, px, top + (bottom - top - c.pixmapHeight) / 2, r, fg, bg);
    } else if (c.type == KxTOGGLE_CELL) {
        // The lower limit of 6 keeps the inner square's side, s - 6, from going below zero. At s =
        // 13 the filled mark is 7 pixels wide, inset by 3.
        int s = std::max(6, std::min(bottom - top - 2, fontAscent + fontDescent));
        int bx = alignedX(c.alignment, left, right, s), by = top + (bottom - top - s) / 2;
        p.color(fg);
        XDrawRectangle(p.dpy, p.win, p.gc, bx, by, unsigned(s - 1), unsigned(s - 1));
        if (c.toggleSet)
            XFillRectangle(p.dpy, p.win, p.gc, bx + 3, by + 3, unsigned(s - 6), unsigned(s - 6));
    }
    // The sort arrow of the column, in its heading cells.
    if (type == KxHEADING) {
        unsigned char sort = m.column(column)->sortType;
        if (sort != KxSORT_NONE) {
            // The arrow spans 12 pixels, ax to ax + 11, just inside the right margin.
            // cellContentWidth reserves 15 for it, so the two numbers belong together.
            int ax = r.x + r.width - c.margin[KxRIGHT] - 13, ay = r.y + r.height / 2 - 3;
            XPoint pts[3];
            if (sort == KxSORT_ASCENDING)
                pts[0] = {short(ax), short(ay + 6)}, pts[1] = {short(ax + 11), short(ay + 6)},
                pts[2] = {short(ax + 5), short(ay)};
            else
                pts[0] = {short(ax), short(ay)}, pts[1] = {short(ax + 11), short(ay)},
                pts[2] = {short(ax + 5), short(ay + 6)};
            p.color(fg);
            XFillPolygon(p.dpy, p.win, p.gc, pts, 3, Convex, CoordModeOrigin);
        }
    }
    // Right and bottom borders lie on the cell's last pixels, as the clip would remove anything
    // beyond them.
    const int x1 = r.x + r.width - 1, y1 = r.y + r.height - 1;
    if (c.borderType[KxLEFT] == KxBORDER_LINE)
        p.color(c.borderColor[KxLEFT]), p.line(r.x, r.y, r.x, y1);
    if (c.borderType[KxRIGHT] == KxBORDER_LINE)
        p.color(c.borderColor[KxRIGHT]), p.line(x1, r.y, x1, y1);
    if (c.borderType[KxTOP] == KxBORDER_LINE)
        p.color(c.borderColor[KxTOP]), p.line(r.x, r.y, x1, r.y);
    if (c.borderType[KxBOTTOM] == KxBORDER_LINE)
        p.color(c.borderColor[KxBOTTOM]), p.line(r.x, y1, x1, y1);
    // The frame sits one pixel inside the borders; the size test keeps width - 3 and height - 3
    // positive before the unsigned casts.
    if (type == KxCONTENT && row == m.focusRow() && column == m.focusColumn() && r.width > 4 &&
        r.height > 4) {
        p.color(fg);
        XDrawRectangle(p.dpy, p.win, p.gc, r.x + 1, r.y + 1, unsigned(r.width - 3),
                       unsigned(r.height - 3));
    }
}

// Draws one row's cells at y, the columns from the horizontal offset across the area.
void drawRow(Widget w, Painter& p, unsigned char type, int row, int y, int height) {
    const KxGridModel& m = *kxGridPart(w).model;
    int x = p.area.x - m.horizontalOffset();
    int end = p.area.x + p.area.width;
    for (int c = 0; c < m.columnCount() && x < end; c++) {
        // Columns of zero width or wholly left of the area are skipped but still advance x. With
        // area.x 2, offset 50 and widths 40 and 30, the first ends at -8 and is skipped, the
        // second ends at 22 and is drawn.
        int cw = m.column(c)->width;
        if (cw > 0 && x + cw > p.area.x)
            drawCell(w, p, type, row, c, rect(x, y, cw, height));
        x += cw;
    }
}

} // namespace

// Leaves out the left margin, which cellContentWidth adds itself.
int treeTextOffset(const KxGridRowRec& row) {
    // As drawTreePart lays the row out: the level's slots, the expander's half slot and the
    // gap before the icon, then the icon and its gap.
    const KxGridCell& c = row.cells[0];
    return (row.level + 1) * treeIndent + 2 + (hasPixmap(c) ? c.pixmapWidth + 2 : 0);
}

int cellContentWidth(Widget w, unsigned char type, int row, int column) {
    KxGridPart& gp = kxGridPart(w);
    const KxGridModel& m = *gp.model;
    const KxGridCell* c = m.cell(type, row, column);
    if (!c)
        return 0;
    // In a tree's first content column this becomes the text offset, which already counts the
    // icon; the later test for 0 keeps a pixmap cell there from being measured again.
    int inner = 0;
    if (type == KxCONTENT && column == 0 && isTree(w))
        inner = treeTextOffset(*m.row(type, row));
    // Without a font, 13 matches the ascent of 10 and descent of 3 that drawCell falls back on.
    const int fontHeight = gp.font ? gp.font->ascent + gp.font->descent : 13;
    if (c->type == KxSTRING_CELL && !c->text.empty())
        inner += gp.font ? XTextWidth(gp.font, c->text.data(), int(c->text.size()))
                         : 6 * int(c->text.size());
    else if (c->type == KxPIXMAP_CELL && inner == 0)
        inner = c->pixmapWidth;
    else if (c->type == KxTOGGLE_CELL)
        inner += std::max(6, fontHeight);
    // The sort arrow takes the right end of a heading cell.
    if (type == KxHEADING && m.column(column)->sortType != KxSORT_NONE)
        inner += 15;
    // A sorted heading with 40 pixels of text and margins of 2 comes to 2 + 40 + 15 + 2 = 59.
    return c->margin[KxLEFT] + inner + c->margin[KxRIGHT];
}

// The result is in the same coordinates as cellX, so a caller with an area-relative x has to add
// the area's origin.
int expanderCenter(const KxGridModel& m, int row, int cellX) {
    const KxGridRowRec* rec = m.row(KxCONTENT, row);
    return cellX + rec->cells[0].margin[KxLEFT] + rec->level * treeIndent + treeIndent / 2;
}

void draw(Widget w) {
    KxGridPart& gp = kxGridPart(w);
    if (!XtIsRealized(w) || gp.layoutFrozen || w->core.being_destroyed || !gp.model)
        return;
    Display* dpy = XtDisplay(w);
    Window win = XtWindow(w);
    // Created on the first pass, since it needs the window, and then kept. With graphics exposures
    // off, the pixmap copies send no exposure events back.
    if (!gp.gc) {
        XGCValues values;
        values.graphics_exposures = False;
        gp.gc = XCreateGC(dpy, win, GCGraphicsExposures, &values);
    }
    if (gp.font)
        XSetFont(dpy, gp.gc, gp.font->fid);
    gp.drawCount++;
    auto* mw = reinterpret_cast<KxGridWidget>(w);
    XRectangle area = dataArea(w);
    int st = mw->manager.shadow_thickness;
    XSetClipMask(dpy, gp.gc, None);
    if (st > 0)
        XmeDrawShadows(dpy, win, mw->manager.top_shadow_GC, mw->manager.bottom_shadow_GC, 0, 0,
                       Dimension(area.width + 2 * st), Dimension(area.height + 2 * st),
                       Dimension(st), XmSHADOW_IN);
    Painter p{dpy, win, gp.gc, gp.font, int(w->core.depth), area};
    p.clip(area);
    p.color(w->core.background_pixel);
    // Clears the whole area first, so the space right of the last column and below the last row
    // shows the widget's background.
    XFillRectangle(dpy, win, gp.gc, area.x, area.y, area.width, area.height);
    const KxGridModel& m = *gp.model;
    // y runs on from the headings into the content rows, so headings stay at the top however far
    // the content is scrolled.
    int y = area.y;
    int end = area.y + area.height;
    for (int r = 0; r < m.rowCount(KxHEADING) && y < end; r++) {
        int h = m.rowHeight(KxHEADING, r);
        drawRow(w, p, KxHEADING, r, y, h);
        y += h;
    }
    const std::vector<int>& shown = m.shownRows();
    // The scroll position indexes the shown rows, not row numbers: with rows 0, 3 and 4 shown and
    // a position of 1, drawing starts at row 3.
    for (size_t k = size_t(m.scrollPosition()); k < shown.size() && y < end; k++) {
        int h = m.rowHeight(KxCONTENT, shown[k]);
        drawRow(w, p, KxCONTENT, shown[k], y, h);
        y += h;
    }
    XSetClipMask(dpy, gp.gc, None);
}

} // namespace kxgrid
