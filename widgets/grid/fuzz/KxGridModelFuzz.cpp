// Fuzzing the grid model: the input is read as a sequence of operations with their arguments
// (rows, columns, tree rows, reordering, strings, levels, expansion, selection, focus,
// scrolling and view sizes); after each one the model's invariants must hold, and a refused
// operation must have pushed a warning.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "widgets/grid/KxGridModel.h"

namespace {

// Reads the input a byte at a time; zeros once it is used up.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool more() const { return pos_ < size_; }
    // Yields 0 to 255. An operation cut short by the end of the input still gets arguments, all
    // zero, and the main loop stops before the next step.
    int byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // A small signed number around zero, so that edges and bad values come up often.
    int small() { return byte() % 40 - 4; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Aborting is what makes the fuzzer record the input as a crash; the step number tells which
// operation to look at.
void fail(const std::string& why, int step) {
    fprintf(stderr, "grid model fuzz: step %d: %s\n", step, why.c_str());
    abort();
}

} // namespace

// The model starts empty and the input bytes are the only source of choices, so the same input
// replays the same steps. The step limit bounds the time one long input can take.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    KxGridModel m;
    m.setDefaultRowHeight(8);
    for (int step = 0; step < 2000 && in.more(); step++) {
        // A new list for each step, so a warning left by an earlier operation cannot satisfy the
        // check after the switch.
        KtMessageList msgs;
        bool ok = true;
        int op = in.byte() % 16;
        switch (op) {
        case 0:
            // The remainder 2 is neither content nor heading, so unknown row types are tried as
            // well.
            ok = m.addRows((unsigned char)(in.byte() % 3), in.small(), in.small(), msgs);
            break;
        case 1:
            ok = m.deleteRows((unsigned char)(in.byte() % 3), in.small(), in.small(), msgs);
            break;
        case 2:
            ok = m.addColumns(in.small(), in.byte() % 6 - 1, msgs);
            break;
        case 3:
            ok = m.deleteColumns(in.small(), in.small(), msgs);
            break;
        case 4: {
            int count = in.byte() % 8;
            std::vector<KxGridModel::TreeRow> rows(static_cast<size_t>(count));
            for (auto& r : rows) {
                r.level = in.byte() % 6 - 1;
                r.expands = in.byte() & 1;
                r.isExpanded = in.byte() & 1;
                r.text = "t";
            }
            ok = m.addTreeRows(rows.data(), count, in.small(), msgs);
            break;
        }
        case 5: {
            int position = in.small(), count = in.byte() % 8;
            std::vector<int> perm(static_cast<size_t>(count));
            // Values run from position to position + count, one past the last allowed. With
            // position 2 and count 3 they are 2 to 5, so 5 and repeated values test the refusal,
            // while 4, 2, 3 is a proper permutation.
            for (int& p : perm)
                p = position + in.byte() % (count + 1);
            ok = m.reorderRows(perm.data(), position, count, msgs);
            break;
        }
        case 6: {
            std::string text;
            // Up to seven characters, such as "a||a", whose middle field is empty and leaves its
            // cell alone.
            for (int i = in.byte() % 8; i > 0; i--)
                text += "a|"[in.byte() % 2];
            ok = m.setStrings((unsigned char)(in.byte() % 3), in.small(), in.small(), text.c_str(),
                              msgs);
            break;
        }
        case 7:
            ok = m.setLevel(in.small(), in.byte() % 6 - 1, msgs);
            break;
        case 8:
            ok = m.setExpanded(in.small(), in.byte() & 1, msgs);
            break;
        case 9:
            ok = m.selectRow(in.small(), nullptr, msgs);
            break;
        case 10:
            ok = m.deselectRow(in.small(), nullptr, msgs);
            break;
        case 11:
            // Covers 0 to 6, one value beyond each end of the valid policies 1 to 5.
            ok = m.setSelectionPolicy((unsigned char)(in.byte() % 7), msgs);
            break;
        case 12:
            ok = m.setFocus(in.small(), in.small(), msgs);
            break;
        case 13:
            ok = m.setScrollRow(in.small(), msgs);
            break;
        case 14:
            m.setViewSize(in.byte(), in.byte());
            break;
        case 15: {
            int r = in.small();
            // The height is written straight into the record, from 0 to 19, where 0 means the
            // default height of 8 set above.
            if (KxGridRowRec* rec = m.row(KxCONTENT, r))
                rec->height = (unsigned short)(in.byte() % 20);
            // A hidden row makes this call return false without being an error, so false counts as
            // a refusal only when a message came with it.
            ok = m.makeRowVisible(r, msgs) || !msgs.hasMessages();
            break;
        }
        }
        if (!ok && !msgs.lastIsWarning())
            fail("a refused operation pushed no warning", step);
        std::string why;
        // Runs after refused operations too, since those must leave the model intact.
        if (!m.checkInvariants(&why))
            fail(why, step);
        unsigned char type;
        int row, column;
        // Round trip: the cell found at a point must have a rectangle whose half-open vertical
        // range holds that point; y = 8 and height 8 cover 8 to 15. A step of 7 touches each fully
        // shown row of the default height.
        for (int y = 0; y < m.viewHeight(); y += 7)
            if (m.xyToRowColumn(3, y, &type, &row, &column)) {
                KxGridRect rect;
                if (!m.rowColumnToXY(type, row, column, true, &rect) || y < rect.y ||
                    y >= rect.y + rect.height)
                    fail("the hit tests disagree", step);
            }
    }
    return 0;
}
