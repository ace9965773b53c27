// The report tree dialog: a modal dialog whose only content is an indented tree list, and the
// tree row built from a report tree node. Load warnings, load errors and the errors found
// before a save are shown in it fully expanded; the caller learns which button was pressed.
#pragma once

#include <X11/Intrinsic.h>

#include <ostream>

#include "editor/StrTree.h"
#include "toolkit/KtStr.h"
#include "widgets/KwDialog.h"
#include "widgets/KwHList.h"

// One row of a report: the node's text, with one child item per child node. The item owns
// its descendants; every item with children is expanded and every childless child is a leaf.
class MotifStrTreeItem : public KwHListItem {
public:
    explicit MotifStrTreeItem(const StrTree& node);
    ~MotifStrTreeItem() override;
    MotifStrTreeItem(const MotifStrTreeItem&) = delete;
    MotifStrTreeItem& operator=(const MotifStrTreeItem&) = delete;

    KtStr text() const override { return _text; }
    // Report rows are never copied into another tree.
    KwHListItem* clone() const override { return nullptr; }

    // The text indented by two blanks per ancestor, then each child the same way.
    void printOn(std::ostream& out) const;
    // The number of ancestors.
    int depth() const;

private:
    KtStr _text;
};

class HListDialog : public KwDialog<HListDialog> {
public:
    HListDialog();
    ~HListDialog() override;

    void createContents(Widget contentForm) override;
    // Shows the item's descendants (not the item itself) and runs the dialog modally; the
    // list is then emptied so that it holds none of the caller's items. KwResultOk, or
    // KwResultCancel for Cancel and window close.
    int setTree(MotifStrTreeItem* root);

    KwHList& list() { return _list; }

private:
    KwHList _list;
};
