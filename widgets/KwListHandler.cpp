/*
 * Feeds a list widget and the closures paired with its items, mostly through the list box's C
 * functions, after turning the toolkit's arrays and linked lists into plain arrays. adoptListBox
 * has to come before any call on items or selection; only the selection policy can be set earlier.
 * The overloads that take linked lists convert them and call the array overloads, so a change to
 * the real work belongs in the latter. If the widget dies before the handler, a destroy callback
 * clears the widget pointer in the list box.
 */
#include "widgets/KwListHandler.h"

#include <Xm/List.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "widgets/KwXUtil.h"

// Guards a pairing by index: text i belongs to closure i. The list box functions get one count for
// both arrays, so a shorter one would be read past its end.
void KwRequireEqualCounts(int texts, int closures, const char* what) {
    if (texts == closures)
        return;
    std::fprintf(stderr, "%s: %d texts and %d closures differ.\n", what, texts, closures);
    std::fflush(stderr);
    std::abort();
}

KwListHandler::KwListHandler() : _owned(0), _policy(XmBROWSE_SELECT), _listBox(nullptr) {}

KwListHandler::~KwListHandler() {
    _releaseOwned();
}

namespace {

// The list box forgets a widget that is destroyed before it.
void listDestroyed(Widget, XtPointer clientData, XtPointer) {
    static_cast<KwListBox*>(clientData)->list = nullptr;
}

} // namespace

void KwListHandler::_releaseOwned() {
    if (_listBox && _owned) {
        // The callback holds the list box as client data, so it must come off before the delete;
        // otherwise destroying the widget later would write into freed memory. A null list means
        // that the widget has already gone, and its callbacks with it.
        if (_listBox->list)
            XtRemoveCallback(_listBox->list, XmNdestroyCallback, listDestroyed, _listBox);
        KwListBoxRelease(_listBox);
        delete _listBox;
    }
    _listBox = nullptr;
    _owned = 0;
}

void KwListHandler::_requireListBox(const char* operation) const {
    if (_listBox)
        return;
    std::fprintf(stderr, "KwListHandler::%s: the list has no list box.\n", operation);
    std::fflush(stderr);
    std::abort();
}

void KwListHandler::adoptListBox(Widget list) {
    _releaseOwned();
    _listBox = new KwListBox;
    KwListBoxInit(_listBox, list);
    XtAddCallback(list, XmNdestroyCallback, listDestroyed, _listBox);
    _owned = 1;
    // The policy may have been chosen before there was a widget; it was only stored then and takes
    // effect here.
    XtVaSetValues(list, XmNselectionPolicy, XtArgVal(_policy), nullptr);
}

void KwListHandler::insertItem(const KtStr& text, void* closure, int position) {
    KwListBoxInsertItem(_listBox, text.charsOrEmpty(), closure, position);
}

void KwListHandler::setSelectionPolicy(int policy) {
    // Stored even without a live widget, so that the next adoptListBox can apply it.
    _policy = policy;
    if (_listBox && _listBox->list)
        XtVaSetValues(_listBox->list, XmNselectionPolicy, XtArgVal(policy), nullptr);
}

namespace {

std::vector<const char*> textPointers(const KtArray<KtStr>& texts, int from, int n) {
    // A negative n gives an empty vector instead of wrapping to a huge size. The result holds
    // pointers, not copies of the characters, so it is good only while the texts stay unchanged.
    std::vector<const char*> out(size_t(n > 0 ? n : 0));
    for (int i = 0; i < n; ++i)
        out[size_t(i)] = texts[from + i].charsOrEmpty();
    return out;
}

std::vector<void*> listToVector(const KtList<void*>& list) {
    std::vector<void*> out;
    KtDLListReadCursor cursor(list);
    for (; !cursor.atEnd(); cursor.next())
        out.push_back(*static_cast<void* const*>(cursor.data()));
    return out;
}

template <class R> std::vector<R> recordsToVector(const KtList<R>& list) {
    std::vector<R> out;
    KtDLListReadCursor cursor(list);
    for (; !cursor.atEnd(); cursor.next())
        out.push_back(*static_cast<const R*>(cursor.data()));
    return out;
}

template <class E> KtArray<E> vectorToArray(const std::vector<E>& v) {
    KtArray<E> out;
    out.resize(int(v.size()));
    for (size_t i = 0; i < v.size(); ++i)
        out[int(i)] = v[i];
    return out;
}

} // namespace

void KwListHandler::insertItems(const KtArray<KtStr>& texts, const KtArray<void*>& closures,
                                int position) {
    KwRequireEqualCounts(texts.count(), closures.count(), "KwListHandler::insertItems");
    if (texts.count() == 0)
        return;
    std::vector<const char*> chars = textPointers(texts, 0, texts.count());
    KwListBoxInsertItems(_listBox, chars.data(), closures.items(), texts.count(), position);
}

void KwListHandler::setItems(const KtArray<KtStr>& texts, const KtArray<void*>& closures) {
    KwRequireEqualCounts(texts.count(), closures.count(), "KwListHandler::setItems");
    // Overwrites the first k items, then trims or extends the tail. With 5 items and 3 new texts,
    // k is 3: positions 1 to 3 are replaced and 2 items are deleted from position 4. With 2 items
    // and 5 texts, k is 2: the texts from index 2 on are inserted as 3 items from position 3.
    const int n = texts.count();
    const int m = KwListBoxGetItemCount(_listBox);
    const int k = n < m ? n : m;
    if (k > 0) {
        std::vector<const char*> chars = textPointers(texts, 0, k);
        KwListBoxReplaceItems(_listBox, chars.data(), closures.items(), k, 1);
    } else {
        // Nothing is overwritten when either count is 0, so the selection has to be cleared
        // explicitly.
        XmListDeselectAllItems(_listBox->list);
    }
    if (n < m)
        KwListBoxDeleteItemsPos(_listBox, m - n, k + 1);
    if (n > m) {
        std::vector<const char*> chars = textPointers(texts, k, n - k);
        KwListBoxInsertItems(_listBox, chars.data(), closures.items() + k, n - k, k + 1);
    }
}

void KwListHandler::deleteClosures(const KtArray<void*>& closures) {
    if (closures.count() == 0)
        return;
    KwListBoxDeleteClosures(_listBox, closures.items(), closures.count());
}

void KwListHandler::deleteClosures(const KtList<void*>& closures) {
    deleteClosures(vectorToArray(listToVector(closures)));
}

void KwListHandler::deletePositions(const KtArray<int>& positions) {
    if (positions.count() == 0)
        return;
    KwListBoxDeletePositions(_listBox, positions.items(), positions.count());
}

KtArray<void*> KwListHandler::allClosures() const {
    int n = 0;
    // This array is copied and not freed, unlike those in selectedPositions and selectedClosures,
    // which are handed over to the caller.
    void** closures = KwListBoxClosures(_listBox, &n);
    KtArray<void*> out;
    out.resize(n);
    for (int i = 0; i < n; ++i)
        out[i] = closures[i];
    return out;
}

KtList<void*> KwListHandler::allClosureList() const {
    int n = 0;
    void** closures = KwListBoxClosures(_listBox, &n);
    KtList<void*> out;
    for (int i = 0; i < n; ++i)
        out.append(closures[i]);
    return out;
}

int KwListHandler::selectedItemCount() const {
    int count = 0;
    XtVaGetValues(_listBox->list, XmNselectedItemCount, &count, nullptr);
    return count;
}

KtDArray<int> KwListHandler::selectedPositions() const {
    int* positions = nullptr;
    int n = 0;
    KwListBoxSelectedPositions(_listBox, &positions, &n);
    KtDArray<int> out;
    out.resize(n);
    for (int i = 0; i < n; ++i)
        out[i] = positions[i];
    // The array belongs to this method once the call returns, so it is freed after copying; free
    // accepts the null pointer it started as.
    std::free(positions);
    return out;
}

KtDArray<void*> KwListHandler::selectedClosures() const {
    void** closures = nullptr;
    int n = 0;
    KwListBoxSelectedClosures(_listBox, &closures, &n);
    KtDArray<void*> out;
    out.resize(n);
    for (int i = 0; i < n; ++i)
        out[i] = closures[i];
    std::free(closures);
    return out;
}

KtDArray<KtStr> KwListHandler::selectedTexts() const {
    int n = 0;
    XmStringTable items = nullptr;
    // Motif returns its own table here, not a copy, so neither the table nor its strings may be
    // freed.
    XtVaGetValues(_listBox->list, XmNselectedItemCount, &n, XmNselectedItems, &items, nullptr);
    KtDArray<KtStr> out;
    out.resize(n);
    for (int i = 0; i < n; ++i)
        out[i] = KwXmStringText(items[i]);
    return out;
}

bool KwListHandler::selectPositions(const KtArray<int>& positions, bool notify) {
    _requireListBox("selectPositions");
    return KwListBoxSelectPositions(_listBox, positions.items(), positions.count(), notify);
}

bool KwListHandler::selectClosures(const KtArray<void*>& closures, bool notify) {
    _requireListBox("selectClosures");
    KtArray<int> positions;
    positions.resize(closures.count());
    // A closure that no item holds becomes position 0, which is out of range and makes the result
    // false.
    for (int i = 0; i < closures.count(); ++i)
        positions[i] = KwListBoxFindClosure(_listBox, closures[i]);
    return selectPositions(positions, notify);
}

bool KwListHandler::selectClosures(const KtList<void*>& closures, bool notify) {
    return selectClosures(vectorToArray(listToVector(closures)), notify);
}

void KwListHandler::replaceItemText(void* closure, const KtStr& text, bool reselect) {
    // Read before the text changes, so that the selection can be put back by position without
    // notifying. That works because replacing a text moves no item.
    KtDArray<int> before = selectedPositions();
    if (!KwListBoxSetClosureTextKeepPositions(_listBox, closure, text.charsOrEmpty()))
        return;
    if (reselect && before.count() > 0)
        KwListBoxSelectPositions(_listBox, before.items(), before.count(), false);
}

void KwListHandler::replaceItems(const KtArray<PositionText>& items) {
    const int n = items.count();
    if (n == 0)
        return;
    std::vector<int> positions(size_t(n), 0);
    XmString* strings = static_cast<XmString*>(std::malloc(sizeof(XmString) * size_t(n)));
    if (!strings)
        KtArrayAllocationFailed(n, sizeof(XmString));
    for (int i = 0; i < n; ++i) {
        positions[size_t(i)] = items[i].position;
        strings[i] = KwXmStringCreate(items[i].text.charsOrEmpty());
    }
    // Has to be read before the replacement, which can alter what the widget has selected.
    KtDArray<int> before = selectedPositions();
    XmListReplacePositions(_listBox->list, positions.data(), strings, n);
    // Ends with the selection as it was: the old positions are selected again, or, if there were
    // none, whatever the replacement left selected is cleared.
    if (before.count() > 0)
        KwListBoxSelectPositions(_listBox, before.items(), before.count(), false);
    else if (selectedItemCount() > 0)
        KwListBoxDeselectAll(_listBox);
    // The list widget keeps its own copies of the strings, so these can go.
    KwFreeXmStringArray(strings, n);
}

void KwListHandler::replaceItems(const KtList<PositionText>& items) {
    replaceItems(vectorToArray(recordsToVector(items)));
}

void KwListHandler::replaceClosureItems(const KtArray<ClosureText>& items) {
    // Entries whose closure no item holds are left out rather than handed to the list widget
    // as position 0, which it would only warn about.
    std::vector<PositionText> found;
    for (int i = 0; i < items.count(); ++i) {
        int position = KwListBoxFindClosure(_listBox, items[i].closure);
        if (position > 0)
            found.push_back(PositionText(position, items[i].text));
    }
    // When no closure was found the array is empty and replaceItems returns without touching the
    // widget.
    replaceItems(vectorToArray(found));
}

void KwListHandler::replaceClosureItems(const KtList<ClosureText>& items) {
    replaceClosureItems(vectorToArray(recordsToVector(items)));
}

void KwListHandler::manage() {
    // Needs an adopted list box; an earlier call ends the program with a message that names the
    // method.
    _requireListBox("manage");
    XtManageChild(_listBox->list);
}

void KwListHandler::unmanage() {
    _requireListBox("unmanage");
    XtUnmanageChild(_listBox->list);
}
