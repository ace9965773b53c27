/*
 * Keeps a Motif list widget and a parallel heap array of client pointers in step, so that items
 * can be found, moved, replaced and selected by pointer as well as by position. The pointer of the
 * item at position p sits in closures[p - 1], and count is the length of that array. Functions
 * that add, delete or reorder items change the widget and the array in the same call; helpers in
 * the unnamed namespaces resize the array and save and restore the selection. KwListBoxInit has to
 * run first, and items changed directly on the widget put the array out of step.
 */
#include "widgets/KwListBox.h"

#include <Xm/List.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "toolkit/KtArray.h"
#include "widgets/KwXUtil.h"
#include "widgets/KwXmStr.h"

namespace {

// The closure array is sized exactly to the count.
void resizeClosures(KwListBox* box, int n) {
    // Zero is handled apart because realloc with a size of 0 may return null, which the check
    // below would take for a failed allocation.
    if (n <= 0) {
        free(box->closures);
        box->closures = nullptr;
        box->count = 0;
        return;
    }
    // Shrinking cuts off the tail, so a caller that deletes must first move the surviving closures
    // down. Slots gained by growing are undefined until the caller fills them.
    void** grown = static_cast<void**>(realloc(box->closures, sizeof(void*) * size_t(n)));
    if (!grown)
        KtArrayAllocationFailed(n, sizeof(void*));
    box->closures = grown;
    box->count = n;
}

// Asks the widget itself, whereas box->count is the length of the closure array. The two differ if
// items were put into the widget directly.
int itemCount(const KwListBox* box) {
    int n = 0;
    XtVaGetValues(box->list, XmNitemCount, &n, nullptr);
    return n;
}

// The 1-based position a position argument stands for (0: the last item).
int resolve(const KwListBox* box, int position) {
    // On an empty list 0 stays 0, which inRange then rejects.
    return position == 0 ? box->count : position;
}

bool inRange(const KwListBox* box, int position) {
    return position >= 1 && position <= box->count;
}

// The closures of the selected items, read before a change so that the selection can be found
// again afterwards. Positions without a closure slot are left out.
std::vector<void*> selectedClosures(const KwListBox* box) {
    std::vector<void*> out;
    int* positions = nullptr;
    int n = 0;
    if (XmListGetSelectedPos(box->list, &positions, &n)) {
        for (int i = 0; i < n; ++i)
            if (inRange(box, positions[i]))
                out.push_back(box->closures[positions[i] - 1]);
        // Motif allocates the position array for the caller, and only when the call answers True,
        // so it is freed inside this branch.
        XtFree(reinterpret_cast<char*>(positions));
    }
    return out;
}

std::vector<int> selectedPositions(const KwListBox* box) {
    std::vector<int> out;
    int* positions = nullptr;
    int n = 0;
    if (XmListGetSelectedPos(box->list, &positions, &n)) {
        out.assign(positions, positions + n);
        XtFree(reinterpret_cast<char*>(positions));
    }
    return out;
}

// Selects without notification, in the multiple policy for the time so that earlier
// selections stay.
void selectQuietly(KwListBox* box, const std::vector<int>& positions) {
    // The policy resource is one byte wide, and XtVaGetValues writes it through this address, so
    // the variable has to be an unsigned char.
    unsigned char policy = XmBROWSE_SELECT;
    XtVaGetValues(box->list, XmNselectionPolicy, &policy, nullptr);
    if (policy == XmEXTENDED_SELECT)
        XtVaSetValues(box->list, XmNselectionPolicy, XmMULTIPLE_SELECT, nullptr);
    // The multiple policy toggles, so selecting a position that is already selected would clear
    // it.
    for (int p : positions)
        if (!XmListPosSelected(box->list, p))
            XmListSelectPos(box->list, p, False);
    if (policy == XmEXTENDED_SELECT)
        XtVaSetValues(box->list, XmNselectionPolicy, XmEXTENDED_SELECT, nullptr);
}

// Looks each saved closure up where it stands now, so the selection follows items that have moved,
// and closures no longer in the list drop out. If two items hold the same closure, the lookup
// reaches only the first of them.
void reselectClosures(KwListBox* box, const std::vector<void*>& closures) {
    std::vector<int> positions;
    for (void* c : closures) {
        int p = KwListBoxFindClosure(box, c);
        if (p)
            positions.push_back(p);
    }
    selectQuietly(box, positions);
}

// Replaces the text of one item; the selection is kept by closures.
void replaceText(KwListBox* box, int position, XmString text) {
    // Has to come before the deselection, which would leave nothing to read.
    std::vector<void*> selected = selectedClosures(box);
    // XmListReplaceItemsPos selects a new item whose text matches a selected one. With the
    // selection cleared first, the new text cannot come up selected by accident.
    XmListDeselectAllItems(box->list);
    XmListReplaceItemsPos(box->list, &text, 1, position);
    reselectClosures(box, selected);
}

} // namespace

// Starts with no closures whatever the widget holds, so the list should be empty at this point. An
// array from earlier use is not freed here; such a box goes through KwListBoxRelease first.
void KwListBoxInit(KwListBox* box, Widget list) {
    box->magic = KwListBox::validMagic;
    box->list = list;
    box->closures = nullptr;
    box->count = 0;
}

// Frees the closure array but destroys neither the widget nor what the closures point to. The
// cleared magic makes KwListBoxIsInvalid answer true from then on.
void KwListBoxRelease(KwListBox* box) {
    box->magic = 0;
    box->list = nullptr;
    free(box->closures);
    box->closures = nullptr;
    box->count = 0;
}

// The order of the tests matters: the magic is read only from a non-null box, and the widget's
// class is asked only once the pointer has passed as an Xt object.
bool KwListBoxIsInvalid(const KwListBox* box) {
    return !box || box->magic != KwListBox::validMagic || !box->list || !XtIsObject(box->list) ||
           !XmIsList(box->list);
}

Widget KwListBoxWidget(const KwListBox* box) {
    return box->list;
}

XmString* KwMakeXmStringArray(const char* const* texts, int n) {
    // At least one slot is requested, since malloc(0) may return null and would look like a failed
    // allocation.
    XmString* strings = static_cast<XmString*>(malloc(sizeof(XmString) * size_t(std::max(n, 1))));
    if (!strings)
        KtArrayAllocationFailed(n, sizeof(XmString));
    for (int i = 0; i < n; ++i)
        strings[i] = KwXmStringCreate(texts[i]);
    return strings;
}

// n must be the count the array was made with: a smaller one leaks strings, a larger one reads
// past the end.
void KwFreeXmStringArray(XmString* strings, int n) {
    for (int i = 0; i < n; ++i)
        KwXmStringFree(strings[i]);
    free(strings);
}

void KwListBoxAddItem(KwListBox* box, const char* text, void* closure) {
    KwListBoxInsertItem(box, text, closure, box->count + 1);
}

void KwListBoxInsertItem(KwListBox* box, const char* text, void* closure, int position) {
    KwListBoxInsertItems(box, &text, &closure, 1, position);
}

void KwListBoxInsertItems(KwListBox* box, const char* const* texts, void* const* closures, int n,
                          int position) {
    if (n <= 0)
        return;
    // Here 0 means append, not the last item. With 5 items, positions 0, 6 and 9 all give 6, and
    // -2 gives 1.
    int at = (position == 0 || position > box->count) ? box->count + 1 : std::max(position, 1);
    XmString* strings = KwMakeXmStringArray(texts, n);
    // Motif takes 0 as the end of the list, so an append is passed on as 0. The unselected variant
    // keeps a new item from being selected because its text matches a selected one.
    XmListAddItemsUnselected(box->list, strings, n, at == box->count + 1 ? 0 : at);
    KwFreeXmStringArray(strings, n);
    int old = box->count;
    // The array must grow before the gap is opened. The resize may move it, so the closures
    // argument must not point into the box's own array.
    resizeClosures(box, old + n);
    // Opens a gap of n slots. With 5 old items, at 3 and n 2, the three closures from index 2 move
    // to index 4, and the new ones go to indexes 2 and 3. The ranges can overlap, hence memmove.
    memmove(box->closures + at - 1 + n, box->closures + at - 1,
            sizeof(void*) * size_t(old - (at - 1)));
    for (int i = 0; i < n; ++i)
        box->closures[at - 1 + i] = closures[i];
}

void KwListBoxInsertBeforeClosure(KwListBox* box, const char* text, void* closure, void* before) {
    int p = KwListBoxFindClosure(box, before);
    KwListBoxInsertItem(box, text, closure, p ? p : box->count + 1);
}

void KwListBoxDeletePos(KwListBox* box, int position) {
    int p = resolve(box, position);
    if (!inRange(box, p))
        return;
    XmListDeletePos(box->list, p);
    // Closes the gap before the resize cuts off the last slot. Deleting position 2 of 5 moves the
    // closures of items 3 to 5 down by one; deleting the last item moves nothing.
    memmove(box->closures + p - 1, box->closures + p, sizeof(void*) * size_t(box->count - p));
    resizeClosures(box, box->count - 1);
}

// Removes only the first item that holds the closure.
bool KwListBoxDeleteClosure(KwListBox* box, void* closure) {
    int p = KwListBoxFindClosure(box, closure);
    if (!p)
        return false;
    KwListBoxDeletePos(box, p);
    return true;
}

void KwListBoxDeletePositions(KwListBox* box, const int* positions, int n) {
    std::vector<int> wanted;
    for (int i = 0; i < n; ++i) {
        // Positions refer to the list as it stands before the deletion, so with 5 items {5, 0}
        // names the same item twice and deletes it once.
        int p = resolve(box, positions[i]);
        if (inRange(box, p))
            wanted.push_back(p);
    }
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    if (wanted.empty())
        return;
    XmListDeletePositions(box->list, wanted.data(), int(wanted.size()));
    int kept = 0;
    size_t next = 0;
    // Compacts the array in one pass, which needs the wanted positions sorted and unique. With 5
    // items and {2, 4}, the closures of 1, 3 and 5 end up in slots 0 to 2 and kept is 3. Since
    // kept never gets ahead of p - 1, no closure is overwritten before it is read.
    for (int p = 1; p <= box->count; ++p) {
        if (next < wanted.size() && wanted[next] == p) {
            ++next;
            continue;
        }
        box->closures[kept++] = box->closures[p - 1];
    }
    resizeClosures(box, kept);
}

void KwListBoxDeleteClosures(KwListBox* box, void* const* closures, int n) {
    if (box->count == 0)
        return;
    if (n == 1) {
        KwListBoxDeleteClosure(box, closures[0]);
        return;
    }
    // All closures are looked up before anything is deleted, so the positions found stay valid and
    // the widget changes in a single call. With n 0 nothing is collected and nothing is deleted.
    std::vector<int> positions;
    for (int i = 0; i < n; ++i) {
        int p = KwListBoxFindClosure(box, closures[i]);
        if (p)
            positions.push_back(p);
    }
    KwListBoxDeletePositions(box, positions.data(), int(positions.size()));
}

void KwListBoxDeleteSelected(KwListBox* box) {
    // The test is needed because without a selection the position would be 0, which
    // KwListBoxDeletePos takes as the last item. When several items are selected, only the first
    // position reported goes.
    if (KwListBoxHasSelection(box))
        KwListBoxDeletePos(box, KwListBoxGetSelectedPos(box));
}

void KwListBoxDeleteItemsPos(KwListBox* box, int n, int position) {
    int p = resolve(box, position);
    if (n <= 0 || !inRange(box, p))
        return;
    // With 5 items, asking for 9 from position 4 is cut to 2.
    n = std::min(n, box->count - p + 1);
    XmListDeleteItemsPos(box->list, n, p);
    // The closures follow their items whether or not the run reaches the end.
    memmove(box->closures + p - 1, box->closures + p - 1 + n,
            sizeof(void*) * size_t(box->count - (p - 1 + n)));
    resizeClosures(box, box->count - n);
}

void KwListBoxDeleteAllItems(KwListBox* box) {
    XmListDeleteAllItems(box->list);
    resizeClosures(box, 0);
}

void KwListBoxReplaceItems(KwListBox* box, const char* const* texts, void* const* closures, int n,
                           int position) {
    int p = resolve(box, position);
    // Unlike a deletion, a run that passes the end is refused whole: with 5 items, replacing 3
    // from position 4 would reach position 6, so nothing changes.
    if (n <= 0 || p < 1 || p + n - 1 > box->count)
        return;
    XmString* strings = KwMakeXmStringArray(texts, n);
    // The selection is not given back afterwards, so the list ends up with nothing selected.
    XmListDeselectAllItems(box->list);
    XmListReplaceItemsPosUnselected(box->list, strings, n, p);
    KwFreeXmStringArray(strings, n);
    for (int i = 0; i < n; ++i)
        box->closures[p - 1 + i] = closures[i];
}

void KwListBoxSetText(KwListBox* box, int position, const char* text) {
    int p = resolve(box, position);
    if (!inRange(box, p))
        return;
    XmString s = KwXmStringCreate(text);
    replaceText(box, p, s);
    // The list keeps its own copy of the item, so the string made here is released.
    KwXmStringFree(s);
}

bool KwListBoxSetClosureText(KwListBox* box, void* closure, const char* text) {
    int p = KwListBoxFindClosure(box, closure);
    if (!p)
        return false;
    KwListBoxSetText(box, p, text);
    return true;
}

bool KwListBoxSetClosureTextKeepPositions(KwListBox* box, void* closure, const char* text) {
    // Read first, because the text change clears the selection and restores it by closure.
    // Selecting these positions again also reaches a selected item whose closure occurs earlier in
    // the list, which that lookup cannot find.
    std::vector<int> positions = selectedPositions(box);
    if (!KwListBoxSetClosureText(box, closure, text))
        return false;
    selectQuietly(box, positions);
    return true;
}

// Changes only what the item stands for; its text, place and selection stay.
bool KwListBoxReplaceClosure(KwListBox* box, void* oldClosure, void* newClosure) {
    int p = KwListBoxFindClosure(box, oldClosure);
    if (!p)
        return false;
    box->closures[p - 1] = newClosure;
    return true;
}

void KwListBoxSetClosureAt(KwListBox* box, int position, void* closure) {
    int p = resolve(box, position);
    if (inRange(box, p))
        box->closures[p - 1] = closure;
}

namespace {

// XmNitems hands out the widget's own array, so the string is copied before a replacement can
// release it. The caller checks the range and frees the copy.
XmString itemString(const KwListBox* box, int position) {
    XmString* items = nullptr;
    XtVaGetValues(box->list, XmNitems, &items, nullptr);
    return XmStringCopy(items[position - 1]);
}

} // namespace

void KwListBoxSwapPositions(KwListBox* box, int a, int b) {
    a = resolve(box, a);
    b = resolve(box, b);
    if (!inRange(box, a) || !inRange(box, b) || a == b)
        return;
    // The selection is saved while the closures are still in their old slots, and both texts are
    // copied before either item is replaced, since the first replacement discards the text of a.
    std::vector<void*> selected = selectedClosures(box);
    XmListDeselectAllItems(box->list);
    XmString textA = itemString(box, a);
    XmString textB = itemString(box, b);
    std::swap(box->closures[a - 1], box->closures[b - 1]);
    XmListReplaceItemsPos(box->list, &textB, 1, a);
    XmListReplaceItemsPos(box->list, &textA, 1, b);
    XmStringFree(textA);
    XmStringFree(textB);
    // The closures have changed slots by now, so the selection moves along with the items.
    reselectClosures(box, selected);
}

bool KwListBoxSwapClosures(KwListBox* box, void* a, void* b) {
    int pa = KwListBoxFindClosure(box, a);
    int pb = KwListBoxFindClosure(box, b);
    if (!pa || !pb)
        return false;
    KwListBoxSwapPositions(box, pa, pb);
    return true;
}

bool KwListBoxMoveClosure(KwListBox* box, void* closure, int position) {
    int a = KwListBoxFindClosure(box, closure);
    int t = resolve(box, position);
    if (!a || !inRange(box, t))
        return false;
    if (t == a)
        return true;
    // The selection is taken by closures before anything moves and given back at the end,
    // so that no step looks a closure up while the array holds it twice.
    std::vector<void*> selected = selectedClosures(box);
    XmListDeselectAllItems(box->list);
    XmString moved = itemString(box, a);
    // Shifts the items in between by one place towards the gap. Moving item 4 to position 2 gives
    // step -1: slot 4 takes item 3, slot 3 takes item 2, and the moved item is written to slot 2
    // last.
    const int step = t < a ? -1 : 1;
    for (int i = a; i != t; i += step) {
        box->closures[i - 1] = box->closures[i - 1 + step];
        XmString neighbour = itemString(box, i + step);
        XmListReplaceItemsPos(box->list, &neighbour, 1, i);
        XmStringFree(neighbour);
    }
    box->closures[t - 1] = closure;
    XmListReplaceItemsPos(box->list, &moved, 1, t);
    XmStringFree(moved);
    reselectClosures(box, selected);
    return true;
}

bool KwListBoxMoveClosureAfter(KwListBox* box, void* closure, void* after) {
    int a = KwListBoxFindClosure(box, closure);
    if (!a)
        return false;
    // An absent `after` is no failure: the item goes to the front.
    int p = KwListBoxFindClosure(box, after);
    if (!p)
        return KwListBoxMoveClosure(box, closure, 1);
    // Behind `after` as it stands once the moved item has left its place.
    int target = p < a ? p + 1 : p;
    // Moving item 5 behind item 2 targets 3. Moving item 2 behind item 5 targets 5, because items
    // 3 to 5 each shift up one place first. If both closures are the same, the target is the
    // item's own place and nothing moves.
    return KwListBoxMoveClosure(box, closure, target);
}

bool KwListBoxMoveToFront(KwListBox* box, void* closure) {
    return KwListBoxMoveClosure(box, closure, 1);
}

int KwListBoxGetItemCount(const KwListBox* box) {
    return itemCount(box);
}

int KwListBoxGetVisibleItemCount(const KwListBox* box) {
    int n = 0;
    XtVaGetValues(box->list, XmNvisibleItemCount, &n, nullptr);
    return n;
}

// Motif compares compound strings, so the text is converted for this one search. The answer is the
// first equal item, or 0 if there is none.
int KwListBoxTextPos(const KwListBox* box, const char* text) {
    XmString s = KwXmStringCreate(text);
    int p = XmListItemPos(box->list, s);
    KwXmStringFree(s);
    return p;
}

bool KwListBoxContainsText(const KwListBox* box, const char* text) {
    return KwListBoxTextPos(box, text) != 0;
}

bool KwListBoxContainsClosure(const KwListBox* box, void* closure) {
    return KwListBoxFindClosure(box, closure) != 0;
}

// A linear scan in which the first match wins, so a closure held by several items stands for the
// first of them; null is matched like any other pointer. The 0 for a missing closure means the
// last item to functions that take a position, so it has to be tested before it is passed on.
int KwListBoxFindClosure(const KwListBox* box, void* closure) {
    for (int i = 0; i < box->count; ++i)
        if (box->closures[i] == closure)
            return i + 1;
    return 0;
}

// Null can mean a position out of range or an item whose closure is null.
void* KwListBoxClosureAt(const KwListBox* box, int position) {
    int p = resolve(box, position);
    return inRange(box, p) ? box->closures[p - 1] : nullptr;
}

void* KwListBoxFirstClosure(const KwListBox* box) {
    return KwListBoxClosureAt(box, 1);
}

void* KwListBoxLastClosure(const KwListBox* box) {
    return KwListBoxClosureAt(box, box->count);
}

// Hands out the box's own array, not a copy: the caller must not free it, and adding or deleting
// items may move it. It is null for an empty box.
void** KwListBoxClosures(const KwListBox* box, int* count) {
    if (count)
        *count = box->count;
    return box->closures;
}

KtStr KwListBoxTextAt(const KwListBox* box, int position) {
    int p = resolve(box, position);
    // Checked against the widget's count, since the text is read from the widget and not from the
    // closure array.
    if (p < 1 || p > itemCount(box))
        return KtStr();
    XmString* items = nullptr;
    XtVaGetValues(box->list, XmNitems, &items, nullptr);
    return KwXmStringText(items[p - 1]);
}

KtStr KwListBoxTextOfClosure(const KwListBox* box, void* closure) {
    int p = KwListBoxFindClosure(box, closure);
    return p ? KwListBoxTextAt(box, p) : KtStr();
}

int KwListBoxTopPos(const KwListBox* box) {
    int top = 0;
    XtVaGetValues(box->list, XmNtopItemPosition, &top, nullptr);
    return top;
}

// With top 4 and 10 visible rows this is 13. It names the last visible row, which in a short list
// can lie past the last item.
int KwListBoxBottomPos(const KwListBox* box) {
    return KwListBoxTopPos(box) + KwListBoxGetVisibleItemCount(box) - 1;
}

bool KwListBoxHasSelection(const KwListBox* box) {
    int n = 0;
    XtVaGetValues(box->list, XmNselectedItemCount, &n, nullptr);
    return n > 0;
}

int KwListBoxGetSelectedPos(const KwListBox* box) {
    std::vector<int> positions = selectedPositions(box);
    return positions.empty() ? 0 : positions.front();
}

void* KwListBoxGetSelectedClosure(const KwListBox* box) {
    return KwListBoxClosureAt(box, KwListBoxGetSelectedPos(box));
}

KtStr KwListBoxGetSelectedText(const KwListBox* box) {
    int p = KwListBoxGetSelectedPos(box);
    return p ? KwListBoxTextAt(box, p) : KtStr();
}

void KwListBoxSelectedPositions(const KwListBox* box, int** positions, int* count) {
    std::vector<int> selected = selectedPositions(box);
    *count = int(selected.size());
    *positions = nullptr;
    // Both results are already set to null and 0 here, so an empty selection needs no allocation.
    if (selected.empty())
        return;
    *positions = static_cast<int*>(malloc(sizeof(int) * selected.size()));
    if (!*positions)
        KtArrayAllocationFailed(static_cast<long long>(selected.size()), sizeof(int));
    std::copy(selected.begin(), selected.end(), *positions);
}

void KwListBoxSelectedClosures(const KwListBox* box, void*** closures, int* count) {
    std::vector<void*> selected = selectedClosures(box);
    *count = int(selected.size());
    *closures = nullptr;
    if (selected.empty())
        return;
    *closures = static_cast<void**>(malloc(sizeof(void*) * selected.size()));
    if (!*closures)
        KtArrayAllocationFailed(static_cast<long long>(selected.size()), sizeof(void*));
    std::copy(selected.begin(), selected.end(), *closures);
}

bool KwListBoxIsPosSelected(const KwListBox* box, int position) {
    int p = resolve(box, position);
    return inRange(box, p) && XmListPosSelected(box->list, p);
}

bool KwListBoxIsClosureSelected(const KwListBox* box, void* closure) {
    int p = KwListBoxFindClosure(box, closure);
    return p && XmListPosSelected(box->list, p);
}

void KwListBoxSelectPos(KwListBox* box, int position, bool notify) {
    int p = resolve(box, position);
    // In the multiple policy selecting a selected item would deselect it.
    if (inRange(box, p) && (notify || !XmListPosSelected(box->list, p)))
        XmListSelectPos(box->list, p, notify ? True : False);
}

bool KwListBoxSelectClosure(KwListBox* box, void* closure, bool notify) {
    int p = KwListBoxFindClosure(box, closure);
    if (!p)
        return false;
    KwListBoxSelectPos(box, p, notify);
    return true;
}

// The callback can run only for the last closure, so a group of selections notifies once at most,
// and not at all if that closure is not in the list.
void KwListBoxSelectClosures(KwListBox* box, void* const* closures, int n, bool notify) {
    for (int i = 0; i < n; ++i)
        KwListBoxSelectClosure(box, closures[i], notify && i == n - 1);
}

bool KwListBoxSelectText(KwListBox* box, const char* text, bool notify) {
    int p = KwListBoxTextPos(box, text);
    if (!p)
        return false;
    XmListSelectPos(box->list, p, notify ? True : False);
    XmListSetBottomPos(box->list, p);
    return true;
}

// Makes the given positions the selection. Position 0 does not mean the last item here; it counts
// as out of range and makes the answer false.
bool KwListBoxSelectPositions(KwListBox* box, const int* positions, int n, bool callCallback) {
    int items = itemCount(box);
    unsigned char policy = XmBROWSE_SELECT;
    XtVaGetValues(box->list, XmNselectionPolicy, &policy, nullptr);
    bool result = true;
    if (policy == XmMULTIPLE_SELECT || policy == XmEXTENDED_SELECT) {
        if (policy == XmEXTENDED_SELECT)
            XtVaSetValues(box->list, XmNselectionPolicy, XmMULTIPLE_SELECT, nullptr);
        XmListDeselectAllItems(box->list);
        for (int i = 0; i < n; ++i) {
            if (positions[i] >= 1 && positions[i] <= items) {
                // A position given twice would be toggled off again by its second turn.
                if (!XmListPosSelected(box->list, positions[i]))
                    XmListSelectPos(box->list, positions[i], False);
            } else {
                // The remaining positions are still selected; only the answer tells that one was
                // skipped.
                result = false;
            }
        }
        if (policy == XmEXTENDED_SELECT)
            XtVaSetValues(box->list, XmNselectionPolicy, XmEXTENDED_SELECT, nullptr);
    } else if (n == 0) {
        XmListDeselectAllItems(box->list);
    } else if (positions[0] >= 1 && positions[0] <= items) {
        // The single and browse policies hold one item, so only the first position counts.
        XmListSelectPos(box->list, positions[0], False);
    } else {
        XmListDeselectAllItems(box->list);
        result = false;
    }
    // The selections above were made without notification, so the callbacks run once for the whole
    // change. They get null call data and must not dereference it.
    if (callCallback) {
        const char* list = policy == XmSINGLE_SELECT     ? XmNsingleSelectionCallback
                           : policy == XmMULTIPLE_SELECT ? XmNmultipleSelectionCallback
                           : policy == XmEXTENDED_SELECT ? XmNextendedSelectionCallback
                                                         : XmNbrowseSelectionCallback;
        XtCallCallbacks(box->list, list, nullptr);
    }
    return result;
}

bool KwListBoxDeselectClosure(KwListBox* box, void* closure) {
    int p = KwListBoxFindClosure(box, closure);
    if (!p)
        return false;
    XmListDeselectPos(box->list, p);
    return true;
}

void KwListBoxDeselectAll(KwListBox* box) {
    XmListDeselectAllItems(box->list);
}

// Only 0 is translated; other positions go to Motif as they are.
void KwListBoxSetTopPos(KwListBox* box, int position) {
    XmListSetPos(box->list, resolve(box, position));
}

void KwListBoxSetBottomPos(KwListBox* box, int position) {
    XmListSetBottomPos(box->list, resolve(box, position));
}

bool KwListBoxSetTopClosure(KwListBox* box, void* closure) {
    int p = KwListBoxFindClosure(box, closure);
    if (!p)
        return false;
    KwListBoxSetTopPos(box, p);
    return true;
}

bool KwListBoxSetBottomClosure(KwListBox* box, void* closure) {
    int p = KwListBoxFindClosure(box, closure);
    if (!p)
        return false;
    KwListBoxSetBottomPos(box, p);
    return true;
}
