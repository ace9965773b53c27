/*
 * Turns a report tree into list rows and shows them in a modal dialog. Constructing one row
 * recursively builds the rows below it; the caller then lends the top row to the dialog's list for
 * one modal run and gets it back detached.
 */
#include "editor/motif/HListDialog.h"

#include <Xm/Form.h>

MotifStrTreeItem::MotifStrTreeItem(const StrTree& node) : _text(node.text()) {
    KtDLListReadCursor cursor(node.children());
    for (cursor.first(); !cursor.atEnd(); cursor.next()) {
        MotifStrTreeItem* child = new MotifStrTreeItem(*static_cast<const StrTree*>(cursor.data()));
        // The child's constructor has already added its rows, so a count of zero is final here.
        if (child->childCount() == 0)
            child->setLeaf(true);
        appendChild(child);
    }
    if (!isLeaf())
        setExpanded(true);
}

MotifStrTreeItem::~MotifStrTreeItem() {
    deleteChildren();
}

void MotifStrTreeItem::printOn(std::ostream& out) const {
    // The top row has depth 0 and no indent; a grandchild has depth 2 and gets four blanks.
    for (int i = depth(); i > 0; --i)
        out << "  ";
    out << _text.charsOrEmpty() << std::endl;
    for (KwHListItem* child : childVector())
        static_cast<const MotifStrTreeItem*>(child)->printOn(out);
}

int MotifStrTreeItem::depth() const {
    int n = 0;
    for (const KwHListItem* p = parent(); p; p = p->parent())
        ++n;
    return n;
}

HListDialog::HListDialog() {
    setButtons(2);
    setResizable(true);
}

// The dialog's widgets go first: they hold the list's widgets. The list's own root goes
// with the list; the caller's items were let go by setTree.
HListDialog::~HListDialog() {
    _destroyWidgets();
}

void HListDialog::createContents(Widget contentForm) {
    KwArgList args;
    args.attachForm("LRTB");
    _list.sampleWidth = 60;
    _list.leftMargin = 0;
    _list.rightMargin = 0;
    _list.topMargin = 0;
    _list.bottomMargin = 0;
    _list.create(contentForm, "hList", args);
    _list.buttons.update();
    _list.setManaged(true);
}

int HListDialog::setTree(MotifStrTreeItem* root) {
    _list.setRoot(root);
    int result = runModal();
    // Putting the list's own root back leaves no caller's row in the list once this returns.
    _list.setRoot(_list.ownRoot());
    return result;
}
