/*
 * Fills two body lists and hands back the body picked in each. createContents builds the lists,
 * setBodies refills them and changes nothing before they exist, and leftBody and rightBody read
 * back the pointer stored with the selected row.
 */
#include "dialogs/BodyPairDialog.h"

#include "scene/KagBody.h"
#include "widgets/KwArgList.h"

BodyPairDialog::BodyPairDialog() : _showGlobal(false) {}

BodyPairDialog::~BodyPairDialog() = default;

void BodyPairDialog::createContents(Widget contentForm) {
    KwArgList leftArgs;
    leftArgs.attachForm("LTB");
    leftArgs.attachPosition("R", 50, 2);
    _left.create(contentForm, "leftList", leftArgs);
    _left.setManaged(true);
    _left.updateItems();
    KwArgList rightArgs;
    rightArgs.attachForm("RTB");
    rightArgs.attachWidget("L", _left.widget(), 2);
    _right.create(contentForm, "rightList", rightArgs);
    _right.setManaged(true);
    _right.updateItems();
}

void BodyPairDialog::setBodies(const KtList<KagBody*>& left, const KtList<KagBody*>& right) {
    _fill(_left, left);
    _fill(_right, right);
}

void BodyPairDialog::_fill(KwList& list, const KtList<KagBody*>& bodies) {
    if (!list.isCreated())
        return;
    list.removeAllItems();
    for (KtDLListReadCursor c(bodies); !c.atEnd(); c.next()) {
        // The cursor gives the address of the list element, itself a KagBody*, hence the cast to a
        // pointer to pointer.
        KagBody* body = *static_cast<KagBody* const*>(c.data());
        if (!body)
            continue;
        // With the flag on, id 0 reads GLOBAL even if the body has a name; a null name becomes an
        // empty row text.
        const KtStr text = _showGlobal && body->id() == 0 ? KtStr("GLOBAL")
                           : body->name().isNull() ? KtStr("")
                                                   : body->name();
        list.addItem(text, body);
    }
    list.updateItems();
}

KagBody* BodyPairDialog::leftBody() {
    return _left.isCreated() ? static_cast<KagBody*>(_left.selectedClosure()) : nullptr;
}

KagBody* BodyPairDialog::rightBody() {
    return _right.isCreated() ? static_cast<KagBody*>(_right.selectedClosure()) : nullptr;
}
