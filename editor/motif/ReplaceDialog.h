// The "Search & Replace" dialog: a "Replace:" field and a "With:" field with OK and Cancel.
// The owner sets the client data and the confirm (OK) callback before the widgets exist,
// reads both texts in it and hides the dialog itself. With the "Replace:" field disabled the
// dialog is a plain rename: it opens with the whole "With:" text selected.
#pragma once

#include "toolkit/KtStr.h"
#include "widgets/KwDialog.h"

class ReplaceDialog : public KwDialog<ReplaceDialog> {
public:
    ReplaceDialog();

    void createContents(Widget contentForm) override;
    void show() override;

    // Editable and sensitive, or read-only and insensitive.
    void setSearchEnabled(bool enabled);
    void setSearchText(const char* text);
    void setReplaceText(const char* text);
    // The fields' texts without trailing white space.
    KtStr searchText() const;
    KtStr replaceText() const;
    // The fields' texts as typed, blanks at either end kept: a search and replace takes the
    // text typed as the text sought and put in.
    KtStr typedSearchText() const;
    KtStr typedReplaceText() const;

    Widget searchField() const { return _search; }
    Widget replaceField() const { return _replace; }

private:
    Widget _search;
    Widget _replace;
};
