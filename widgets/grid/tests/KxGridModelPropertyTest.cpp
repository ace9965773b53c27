// Random operation sequences on the grid model against a naive model that recomputes every
// answer from first principles, and the agreement of the two hit tests on every cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "widgets/grid/KxGridModel.h"

namespace {

// The naive model: rows in order, the tree read by scanning.
struct NaiveRow {
    // Also the text of column 0 of the same row in the real model, which is how a row is
    // recognised after it has moved. Ids come from nextId and start at 0, so -1 can stand for no
    // row.
    int id;
    int level;
    bool expanded;
    bool selected;
    int height;
};

struct Naive {
    std::vector<NaiveRow> rows;
    // Has to equal the policy a new KxGridModel starts with, because the random steps may select a
    // row before any of them has set a policy.
    unsigned char policy = KxSELECT_BROWSE_ROW;
    // Held as an id and not as an index, so insertions, reordering and deletions of other rows
    // need no adjustment here.
    int focusId = -1;

    // The nearest row above with a smaller level. With levels 0 1 2 1 the parent of row 3 is row
    // 0: rows 2 and 1 are not shallower than level 1 and are passed over.
    int parent(int r) const {
        for (int i = r - 1; i >= 0; i--)
            if (rows[size_t(i)].level < rows[size_t(r)].level)
                return i;
        return -1;
    }
    // Climbs through the ancestors, all of which have to be expanded. The row's own flag concerns
    // the rows below it, so it is not looked at.
    bool shown(int r) const {
        for (int p = parent(r); p >= 0; p = parent(p))
            if (!rows[size_t(p)].expanded)
                return false;
        return true;
    }
    // The first later row that is not deeper decides. With levels 0 1 2 1 0, row 1 skips row 2 and
    // finds row 3 at its own level, while row 2 meets the shallower row 3 and has no sibling.
    bool nextSibling(int r) const {
        for (size_t i = size_t(r) + 1; i < rows.size(); i++)
            if (rows[i].level <= rows[size_t(r)].level)
                return rows[i].level == rows[size_t(r)].level;
        return false;
    }
    int indexOf(int id) const {
        for (size_t i = 0; i < rows.size(); i++)
            if (rows[i].id == id)
                return int(i);
        return -1;
    }
    // Moves a hidden focus to its nearest shown ancestor. The climb ends at the latest at a row
    // without a parent, which counts as shown; a focus id that is not among the rows becomes -1.
    void keepFocusShown() {
        int f = indexOf(focusId);
        while (f >= 0 && !shown(f))
            f = parent(f);
        focusId = f >= 0 ? rows[size_t(f)].id : -1;
    }
};

// std::stoi throws on an empty text, so a new row needs its id written before compare runs.
int idOf(const KxGridModel& m, int r) {
    return std::stoi(m.cell(KxCONTENT, r, 0)->text);
}

void compare(const KxGridModel& m, const Naive& n, int step) {
    std::string why;
    ASSERT_TRUE(m.checkInvariants(&why)) << "step " << step << ": " << why;
    ASSERT_EQ(m.rowCount(KxCONTENT), int(n.rows.size())) << "step " << step;
    std::vector<int> shown;
    for (int r = 0; r < int(n.rows.size()); r++) {
        const NaiveRow& nr = n.rows[size_t(r)];
        ASSERT_EQ(idOf(m, r), nr.id) << "step " << step << " row " << r;
        ASSERT_EQ(m.row(KxCONTENT, r)->level, nr.level) << "step " << step;
        ASSERT_EQ(m.isSelected(r), nr.selected) << "step " << step << " row " << r;
        ASSERT_EQ(m.parentOf(r), n.parent(r)) << "step " << step << " row " << r;
        ASSERT_EQ(m.hasNextSibling(r), n.nextSibling(r)) << "step " << step << " row " << r;
        if (n.shown(r))
            shown.push_back(r);
    }
    ASSERT_EQ(m.shownRows(), shown) << "step " << step;
    int focus = n.indexOf(n.focusId);
    ASSERT_EQ(m.focusRow(), focus) << "step " << step;
    // Visibility: a shown row below the scroll row whose rows up to it fit the view.
    int view = m.viewHeight() - m.headingHeight();
    // An index into the shown rows, not a row number. It is taken from the model, since the naive
    // model keeps no scroll position.
    int pos = m.scrollPosition();
    for (size_t k = 0; k < shown.size(); k++) {
        int used = 0;
        for (size_t j = size_t(pos); j <= k; j++)
            used += n.rows[size_t(shown[j])].height;
        // The test on pos is needed because a row above it leaves used at 0, which would seem to
        // fit. With a view of 75 and rows of 10 from position 0, k = 6 uses 70 and is visible, k =
        // 7 uses 80 and is not. The row at pos counts even when it is taller than the view, as
        // long as the view has some height.
        bool visible = int(k) >= pos && (used <= view || (int(k) == pos && view > 0));
        ASSERT_EQ(m.rowIsVisible(shown[k]), visible) << "step " << step << " row " << shown[k];
    }
}

// Every pixel of the view hits the cell whose rectangle holds it, and every rectangle's
// corners and centre hit its cell.
void checkHitTests(const KxGridModel& m) {
    for (int y = 0; y < m.viewHeight(); y++)
        for (int x = 0; x < m.viewWidth(); x++) {
            unsigned char type;
            int r, c;
            // Pixels beside the last column or below the last row belong to no cell.
            if (!m.xyToRowColumn(x, y, &type, &r, &c))
                continue;
            KxGridRect rect;
            ASSERT_TRUE(m.rowColumnToXY(type, r, c, true, &rect)) << x << "," << y;
            ASSERT_TRUE(x >= rect.x && x < rect.x + rect.width && y >= rect.y &&
                        y < rect.y + rect.height)
                << x << "," << y;
        }
    // The way back is needed as well: the loop above skips pixels without a hit, so a hit test
    // that found nothing would pass it.
    for (unsigned char type : {KxHEADING, KxCONTENT})
        for (int r = 0; r < m.rowCount(type); r++)
            for (int c = 0; c < m.columnCount(); c++) {
                KxGridRect rect;
                if (!m.rowColumnToXY(type, r, c, true, &rect))
                    continue;
                // The last pixel inside lies at width - 1. A rectangle without width or height
                // would put that point outside the cell, so this relies on rowColumnToXY answering
                // false for such cells, a column of width 0 for instance.
                int xs[] = {rect.x, rect.x + rect.width - 1, rect.x + rect.width / 2};
                int ys[] = {rect.y, rect.y + rect.height - 1, rect.y + rect.height / 2};
                for (int x : xs)
                    for (int y : ys) {
                        unsigned char t;
                        int hr, hc;
                        ASSERT_TRUE(m.xyToRowColumn(x, y, &t, &hr, &hc));
                        ASSERT_EQ(t, type);
                        ASSERT_EQ(hr, r);
                        ASSERT_EQ(hc, c);
                    }
            }
}

class KxGridModelProperty : public ::testing::TestWithParam<unsigned> {};

TEST_P(KxGridModelProperty, RandomOperationsMatchTheNaiveModel) {
    // The seed fixes the generator, so a failing step comes up again when the same seed runs with
    // the same standard library.
    std::mt19937 rng(GetParam());
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    KxGridModel m;
    Naive n;
    KtMessageList msgs;
    ASSERT_TRUE(m.addColumns(-1, 2, msgs));
    // The naive rows are inserted with height 10, so the model has to use the same default.
    m.setDefaultRowHeight(10);
    m.setViewSize(50, 75);
    int nextId = 0;
    // Reads the size anew at each call, unlike count below, which keeps the size from before the
    // operation.
    auto rowCount = [&] { return int(n.rows.size()); };
    for (int step = 0; step < 400; step++) {
        int op = pick(0, 11);
        int count = rowCount();
        switch (op) {
        case 0: { // plain rows
            // Both ends of pick are included: -1 and count append, count + 1 has to be refused,
            // and k = 0 at a valid position succeeds without effect.
            int at = pick(-1, count + 1), k = pick(0, 3);
            bool ok = m.addRows(KxCONTENT, at, k, msgs);
            ASSERT_EQ(ok, at <= count);
            if (ok) {
                int p = at < 0 ? count : at;
                for (int i = 0; i < k; i++) {
                    n.rows.insert(n.rows.begin() + p + i, {nextId, 0, true, false, 10});
                    m.cell(KxCONTENT, p + i, 0)->text = std::to_string(nextId++);
                }
                // A focus that case 9 put on a hidden row therefore stays there when k is 0 and
                // moves up when rows are added.
                if (k > 0) // adding no row changes nothing
                    n.keepFocusShown();
            }
            break;
        }
        case 1: { // tree rows, levels rising by at most one
            int at = pick(-1, count + 2), k = pick(1, 4);
            // Unlike addRows, addTreeRows takes a position beyond the end as an append instead of
            // failing.
            int p = at < 0 || at > count ? count : at;
            std::vector<KxGridModel::TreeRow> defs(static_cast<size_t>(k));
            int prev = p > 0 ? n.rows[size_t(p - 1)].level : -1;
            bool valid = true;
            for (int i = 0; i < k; i++) {
                // The range ends one past the permitted level: after a row at level 3 it is 0 to
                // 5, and a 5 makes the whole call invalid.
                defs[size_t(i)].level = pick(0, std::max(0, prev) + 2);
                defs[size_t(i)].expands = true;
                defs[size_t(i)].isExpanded = pick(0, 1);
                defs[size_t(i)].text = std::to_string(nextId + i);
                // prev is -1 just for the first row of the grid, which may start at any level.
                if (prev >= 0 && defs[size_t(i)].level > prev + 1)
                    valid = false;
                prev = defs[size_t(i)].level;
            }
            // The row that ends up below the new ones must not be more than one level deeper than
            // the last of them.
            if (p < count && n.rows[size_t(p)].level > prev + 1)
                valid = false;
            ASSERT_EQ(m.addTreeRows(defs.data(), k, at, msgs), valid) << "step " << step;
            if (valid) {
                // Gives the ids already written as texts above, in the same order. A refused call
                // uses up none.
                for (int i = 0; i < k; i++)
                    n.rows.insert(n.rows.begin() + p + i, {nextId++, defs[size_t(i)].level,
                                                           defs[size_t(i)].isExpanded, false, 10});
                n.keepFocusShown();
            }
            break;
        }
        case 2: { // delete
            int at = pick(0, count), k = pick(0, 3);
            bool ok = m.deleteRows(KxCONTENT, at, k, msgs);
            ASSERT_EQ(ok, at + k <= count);
            if (ok) {
                // Looked up before the erase, after which a deleted id could no longer be found.
                int focus = n.indexOf(n.focusId);
                n.rows.erase(n.rows.begin() + at, n.rows.begin() + at + k);
                if (focus >= at && focus < at + k) {
                    // The focus passes to the row that took the place of the first deleted one,
                    // else to the last row, else to none. rowCount() is already the new size here,
                    // while count is still the old one.
                    int f = at < rowCount() ? at : rowCount() - 1;
                    n.focusId = f >= 0 ? n.rows[size_t(f)].id : -1;
                }
                if (k > 0)
                    n.keepFocusShown();
            }
            break;
        }
        case 3: { // reorder, sometimes with a list that is no permutation
            if (count == 0)
                break;
            int at = pick(0, count - 1), k = pick(1, count - at);
            std::vector<int> perm(static_cast<size_t>(k));
            for (int i = 0; i < k; i++)
                perm[size_t(i)] = at + i;
            std::shuffle(perm.begin(), perm.end(), rng);
            // k > 1 guards the read of perm[1]. Copying one of the distinct positions over another
            // leaves a duplicate and a gap, so the list is no permutation.
            bool broken = k > 1 && pick(0, 4) == 0;
            if (broken)
                perm[0] = perm[1];
            ASSERT_EQ(m.reorderRows(perm.data(), at, k, msgs), !broken);
            if (!broken) {
                std::vector<NaiveRow> moved(static_cast<size_t>(k));
                // perm gives the new row number for each old row, not the reverse: with at = 2 and
                // perm 3 2, old row 2 goes to moved[1] and becomes row 3.
                for (int i = 0; i < k; i++)
                    moved[size_t(perm[size_t(i)] - at)] = n.rows[size_t(at + i)];
                std::copy(moved.begin(), moved.end(), n.rows.begin() + at);
                // Moved rows keep their levels, so the focused row can come under other ancestors
                // and be hidden.
                n.keepFocusShown();
            }
            break;
        }
        case 4: { // expand or collapse
            int r = pick(-1, count);
            bool on = pick(0, 1);
            ASSERT_EQ(m.setExpanded(r, on, msgs), r >= 0 && r < count);
            if (r >= 0 && r < count) {
                n.rows[size_t(r)].expanded = on;
                n.keepFocusShown();
            }
            break;
        }
        case 5: { // level change
            if (count == 0)
                break;
            int r = pick(0, count - 1), level = pick(0, 4);
            // Both neighbours limit the level. With 1 above and 3 below just 2 is accepted: 3
            // would be two deeper than the row above, and 1 would leave the row below two deeper.
            bool valid = (r == 0 || level <= n.rows[size_t(r - 1)].level + 1) &&
                         (r + 1 >= count || n.rows[size_t(r + 1)].level <= level + 1);
            ASSERT_EQ(m.setLevel(r, level, msgs), valid);
            if (valid) {
                n.rows[size_t(r)].level = level;
                n.keepFocusShown();
            }
            break;
        }
        case 6: { // select
            int r = pick(-1, count);
            bool valid = r >= 0 && r < count && n.policy != KxSELECT_NONE;
            ASSERT_EQ(m.selectRow(r, nullptr, msgs), valid);
            if (valid) {
                if (n.policy != KxSELECT_MULTIPLE_ROW)
                    for (auto& nr : n.rows)
                        nr.selected = false;
                n.rows[size_t(r)].selected = true;
            }
            break;
        }
        case 7: { // deselect one or all
            int r = pick(-2, count);
            // -2 stands for deselecting all rows, while -1 and count have to be refused.
            // Deselecting a row that is not selected succeeds.
            if (r == -2) {
                m.deselectAllRows(nullptr);
                for (auto& nr : n.rows)
                    nr.selected = false;
            } else {
                ASSERT_EQ(m.deselectRow(r, nullptr, msgs), r >= 0 && r < count);
                if (r >= 0 && r < count)
                    n.rows[size_t(r)].selected = false;
            }
            break;
        }
        case 8: { // policy
            unsigned char p = (unsigned char)pick(1, 5);
            ASSERT_TRUE(m.setSelectionPolicy(p, msgs));
            // The selected rows stay as they are, so several can remain selected under a policy
            // that allows one, until the next select replaces them.
            n.policy = p;
            break;
        }
        case 9: { // focus
            int r = pick(-1, count);
            bool valid = r >= 0 && r < count;
            // A hidden row may take the focus, so keepFocusShown is not called here.
            ASSERT_EQ(m.setFocus(r, pick(0, 1), msgs), valid);
            if (valid)
                n.focusId = n.rows[size_t(r)].id;
            break;
        }
        case 10: { // scrolling
            if (count == 0)
                break;
            int r = pick(0, count - 1);
            if (pick(0, 1)) {
                // Succeeds for hidden rows too, whereas makeRowVisible refuses them.
                ASSERT_TRUE(m.setScrollRow(r, msgs));
            } else {
                ASSERT_EQ(m.makeRowVisible(r, msgs), n.shown(r));
                if (n.shown(r) && m.viewHeight() > m.headingHeight()) {
                    ASSERT_TRUE(m.rowIsVisible(r)) << "step " << step;
                }
            }
            break;
        }
        case 11: { // row height and view size
            if (count > 0) {
                int r = pick(0, count - 1), h = pick(1, 30);
                // Written straight into the row record with no call to follow; compare then
                // expects rowIsVisible to reckon with the new height.
                m.row(KxCONTENT, r)->height = (unsigned short)h;
                n.rows[size_t(r)].height = h;
            }
            m.setViewSize(pick(0, 60), pick(0, 90));
            break;
        }
        }
        compare(m, n, step);
        // An ASSERT in compare leaves compare alone; without this check the steps would go on with
        // two models that already differ.
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, KxGridModelProperty, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u),
                         [](const auto& info) { return "Seed" + std::to_string(info.param); });

class KxGridHitTestProperty : public ::testing::TestWithParam<unsigned> {};

TEST_P(KxGridHitTestProperty, BothHitTestsAgreeOnEveryCell) {
    std::mt19937 rng(GetParam());
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 20; round++) {
        KxGridModel m;
        KtMessageList msgs;
        ASSERT_TRUE(m.addColumns(-1, pick(1, 5), msgs));
        ASSERT_TRUE(m.addRows(KxHEADING, -1, pick(0, 2), msgs));
        ASSERT_TRUE(m.addRows(KxCONTENT, -1, pick(0, 30), msgs));
        m.setDefaultRowHeight(pick(3, 12));
        // Widths include 0, a column that no pixel can hit.
        for (int c = 0; c < m.columnCount(); c++)
            m.column(c)->width = (unsigned short)pick(0, 25);
        for (int r = 0; r < m.rowCount(KxCONTENT); r++) {
            if (pick(0, 3) == 0)
                m.row(KxCONTENT, r)->height = (unsigned short)pick(1, 20);
            // Stays at most one level deeper than the row above, the rule the model's own methods
            // enforce for tree rows.
            m.row(KxCONTENT, r)->level = r == 0 ? 0 : pick(0, m.row(KxCONTENT, r - 1)->level + 1);
            m.row(KxCONTENT, r)->isExpanded = pick(0, 2) != 0;
        }
        // Levels and expansion flags were written past the model's methods, so it has to be told
        // before the shown rows are read.
        m.structureChanged();
        m.setViewSize(pick(1, 70), pick(1, 90));
        m.setScrollPosition(pick(0, 30));
        m.setHorizontalOffset(pick(0, 40));
        checkHitTests(m);
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, KxGridHitTestProperty, ::testing::Values(11u, 12u, 13u),
                         [](const auto& info) { return "Seed" + std::to_string(info.param); });

} // namespace
