/*
 * Fills a table with one row per system variable, narrowed by a combo box to those the selected
 * body, or it and its descendants, use. _buildItems makes the rows from the model, and the menu,
 * move and dialog callbacks are static functions that cast their data pointer back to the list and
 * forward to a method. Those methods change the model by variable id and then refresh row texts
 * and selection. The current row in the shared menu record follows the table's selection, and is
 * null unless exactly one row is selected.
 */
#include "editor/motif/MotifSysVarGroupList.h"

#include <Xm/Form.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>

#include "editor/CommonPrefix.h"
#include "editor/ProbSpecModel.h"
#include "editor/SysVarRowText.h"
#include "model/KaBodyMap.h"
#include "probdata/KhProbDefData.h"
#include "scene/KagBody.h"
#include "widgets/KwConstruct.h"
#include "widgets/KwMessageBox.h"
#include "widgets/MotifMenu.h"

namespace {

// One entry of the filter combo box: its label and the filter it stands for.
struct FilterComboBoxEntry {
    const char* label;
    // Stored in the combo box as an item's closure and compared by number in _buildItems, so a new
    // entry here also needs a branch there.
    int value;
};

const FilterComboBoxEntry filterEntries[] = {
    {"Show All", 0},
    {"Selected Body", 1},
    {"Selected Body And Descendants", 2},
};

// Width in characters of the name column while the list has no model to measure.
const int noModelNameWidth = 21;

// A body without an unlocked map counts as using no variable.
bool bodyMapUses(const ProbSpecModel& model, const KagBody* body, int id) {
    const KaUnlockedBodyMap* map = model.unlockedBodyMap(body);
    return map && map->usesSysVar(id);
}

// Depth-first search that stops at the first body using the variable. The body is dereferenced, so
// it must not be null; null children are skipped.
bool subtreeUses(const ProbSpecModel& model, const KagBody* body, int id) {
    if (bodyMapUses(model, body, id))
        return true;
    for (int i = 0; i < body->children.count(); ++i)
        if (body->children[i] && subtreeUses(model, body->children[i], id))
            return true;
    return false;
}

// The selected variables by id; restores exactly those rows that still exist.
class SavedSysVarSelection : public SavedSelection {
public:
    // Keeps ids rather than row pointers, because _buildItems creates new row objects each time
    // and an id still finds its variable's row among them.
    SavedSysVarSelection(MotifSysVarGroupList* list, const KtDArray<int>& ids)
        : _list(list), _ids(ids) {}
    void restore() override {
        std::map<int, MotifProbSpecItem*> rowOfId;
        KtDArray<MotifProbSpecItem*> all = _list->allItems();
        // The cast holds because _buildItems puts nothing but MotifSVItem rows in this list.
        for (int i = 0; i < all.count(); ++i)
            rowOfId[static_cast<MotifSVItem*>(all[i])->id()] = all[i];
        KtDArray<MotifProbSpecItem*> rows;
        for (int i = 0; i < _ids.count(); ++i) {
            // An id whose variable was deleted or is now filtered out has no row and is dropped
            // from the selection.
            auto found = rowOfId.find(_ids[i]);
            if (found != rowOfId.end())
                rows.append(found->second);
        }
        _list->selectItems(rows);
        // A single restored row is the shared record's current row again.
        if (rows.count() == 1)
            _list->shared().current = static_cast<MotifSVItem*>(rows[0]);
    }

private:
    MotifSysVarGroupList* _list;
    KtDArray<int> _ids;
};

} // namespace

MotifSysVarGroupList::MotifSysVarGroupList()
    : _changeCallback(nullptr), _changeData(nullptr), _listMenu(nullptr), _outerForm(nullptr) {}

MotifSysVarGroupList::~MotifSysVarGroupList() {
    _changeCallback = nullptr;
    _changeData = nullptr;
    _listMenu = nullptr;
}

// The heading takes its width from the longest description in the model, so it has to be set again
// when descriptions or the model change; _updateHeading does that.
int MotifSysVarGroupList::_nameWidth() const {
    return _model ? _model->longestSysVarDescription() : noModelNameWidth;
}

void MotifSysVarGroupList::create(Widget parent, const char* name, const KwArgList& args) {
    _table.setTitle("X = System Variable NOT used as degree of freedom");
    _table.setSelectionMode(3);
    _table.setColumnWidths({FormatSysVarHeading(noModelNameWidth).length()});
    _table.setSelectionCallback(_selectionChanged, this);
    _table.setMoveControl("Move", nullptr, nullptr, nullptr, nullptr, _moveState, this, _move,
                          this);
    _table.setColumnTitles({FormatSysVarHeading(_nameWidth())});

    _outerForm = KwCreateWidgetWithArgList(XmCreateForm, parent, name, args);

    // The combo box is made as wide as its longest label, here the 29 characters of "Selected Body
    // And Descendants".
    int longest = 0;
    for (const FilterComboBoxEntry& entry : filterEntries)
        longest = std::max(longest, int(std::strlen(entry.label)));
    _filter.setColumns(longest);
    _filter.setCallback(_filterChosen, this);
    KwArgList comboArgs;
    comboArgs.attachForm("LT");
    _filter.create(_outerForm, "filterCombobox", comboArgs);
    KtDArray<KtStr> labels;
    KtDArray<void*> closures;
    for (const FilterComboBoxEntry& entry : filterEntries) {
        labels.append(KtStr(entry.label));
        // The filter number travels in the pointer itself, not as an address; _filterValue casts
        // it back the same way.
        closures.append(reinterpret_cast<void*>(intptr_t(entry.value)));
    }
    _filter.setItems(labels, closures);
    _filter.selectPosition(1, false);
    _filter.manage();

    KwArgList tableArgs;
    tableArgs.attachForm("LRB");
    // The table hangs from the bottom of the combo box, so the combo box has to be created first.
    tableArgs.attachWidget("T", _filter.widget(), 0);
    MotifProbSpecHList::create(_outerForm, "sysVarList", tableArgs);
    XtManageChild(_outerForm);

    // Both the row menu and the list menu are children of the table's grid, so they come after the
    // base class's create.
    _shared.create(_table.grid());
    _listMenu = KwCreatePopupMenu(_table.grid());
    MotifAddMenuButton(_listMenu, "renameBtn", "Rename (Search & Replace)...", _renamePressed,
                       this);
    MotifAddMenuButton(_listMenu, "editLimitsBtn", "Edit Limits...", _editLimitsPressed, this);
    MotifAddMenuButton(_listMenu, "removeBtn", "Remove", _removePressed, this);
    _table.manage();
    _table.setColumnWidths({0});
}

void MotifSysVarGroupList::setModel(ProbSpecModel* model) {
    MotifProbSpecHList::setModel(model);
    // The shared menu record holds its own model pointer, which must change together with the
    // list's.
    _shared.model = model;
}

KtDArray<MotifSVItem*> MotifSysVarGroupList::selectedSysVarItems() {
    KtDArray<MotifSVItem*> out;
    KtDArray<MotifProbSpecItem*> items = selectedItems();
    for (int i = 0; i < items.count(); ++i)
        out.append(static_cast<MotifSVItem*>(items[i]));
    return out;
}

KtDArray<int> MotifSysVarGroupList::selectedSysVarIds() {
    KtDArray<int> out;
    KtDArray<MotifSVItem*> items = selectedSysVarItems();
    for (int i = 0; i < items.count(); ++i)
        out.append(items[i]->id());
    return out;
}

void MotifSysVarGroupList::_showPopup(XButtonEvent* event) {
    _showRowOrListMenu(event, _listMenu);
}

// With nothing chosen in the combo box the result is 0, the same as "Show All".
int MotifSysVarGroupList::_filterValue() const {
    if (!_filter.hasSelection())
        return 0;
    return int(reinterpret_cast<intptr_t>(_filter.selectedClosure()));
}

// Returns newly allocated rows in ascending id order, or no rows without a model. Ids start at 1
// and may have gaps, so the loop runs up to and including the highest id and skips invalid ones.
// If ids 1, 2 and 4 are valid, the highest is 4 and three rows result.
KtList<MotifProbSpecItem*> MotifSysVarGroupList::_buildItems() {
    KtList<MotifProbSpecItem*> rows;
    if (!_model)
        return rows;
    const int filter = _filterValue();
    // Without callbacks there is no selected body, and both body filters then give an empty list.
    KagBody* body = _shared.callbacks ? _shared.callbacks->selectedBody() : nullptr;
    // The array of unused ids is owned here and freed on return. If it is null, the rows are all
    // marked as used.
    std::unique_ptr<KtArray<int>> unused(_model->unusedSysVars());
    const SysVarList& vars = _model->sysVars;
    for (int id = 1; id <= vars.highestId(); ++id) {
        if (!vars.isValid(id))
            continue;
        // The body is tested before the call because neither body filter can match without one.
        if (filter == 1 && !(body && bodyMapUses(*_model, body, id)))
            continue;
        if (filter == 2 && !(body && subtreeUses(*_model, body, id)))
            continue;
        MotifSVItem* row = new MotifSVItem(id, &_shared);
        bool isUnused = false;
        for (int i = 0; unused && i < unused->count() && !isUnused; ++i)
            isUnused = (*unused)[i] == id;
        row->setUsedAsDegreeOfFreedom(!isUnused);
        rows.append(row);
    }
    return rows;
}

void MotifSysVarGroupList::_updateHeading() {
    _table.setColumnTitles({FormatSysVarHeading(_nameWidth())});
}

// The holder takes ownership of the new object, which carries a copy of the selected ids.
void MotifSysVarGroupList::_saveSelection(KtUniquePtr<SavedSelection>& holder) {
    holder = new SavedSysVarSelection(this, selectedSysVarIds());
}

void MotifSysVarGroupList::_selectionChanged(KuTableBase*, void* list) {
    MotifSysVarGroupList* self = static_cast<MotifSysVarGroupList*>(list);
    // Several selected rows leave no current row, so a command given the current row then receives
    // null.
    MotifSVItem* row = self->_table.selectedRowCount() == 1
                           ? static_cast<MotifSVItem*>(self->selectedItem())
                           : nullptr;
    self->_shared.setCurrent(row);
}

// Tells which way the selection can move: 0 up, 1 down, 2 both, 3 neither. The first two match the
// direction numbers that move takes. Only the outermost selected rows count, so gaps don't matter:
// of five rows, selecting 1 and 3 gives 2, 0 and 2 gives 1, 4 alone gives 0, and 0 and 4 together
// give 3.
int MotifSysVarGroupList::moveState() {
    const int n = _table.rowCount();
    std::vector<int> rows = _table.selectedRows();
    if (rows.empty())
        return 3;
    int first = rows[0], last = rows[0];
    for (int r : rows) {
        first = std::min(first, r);
        last = std::max(last, r);
    }
    const bool atTop = first == 0, atBottom = last == n - 1;
    if (atTop && atBottom)
        return 3;
    if (atTop)
        return 1;
    if (atBottom)
        return 0;
    return 2;
}

// Moves the selected variables one place by swapping each with its neighbour in the model:
// direction 0 is up, any other value down. Ids stay with their positions, so it is the variables
// that travel between ids.
void MotifSysVarGroupList::move(int direction) {
    if (!_model)
        return;
    KtDArray<MotifSVItem*> items = selectedSysVarItems();
    std::vector<int> rows = _table.selectedRows();
    // The loops below use one index for both lists, so their lengths must agree.
    if (items.count() == 0 || int(rows.size()) != items.count())
        return;
    if (direction == 0) {
        // Moving up works from the first item to the last so that a block keeps its order. With
        // ids 3 and 4 selected, 3 swaps with 2, then 4 with 3, and the two variables end at 2 and
        // 3. In reverse order, the variable from 4 would be carried on to 2 and the one from 3
        // would end at 4.
        for (int i = 0; i < items.count(); ++i) {
            _model->swapSysVarWithPrevious(items[i]->id());
            --rows[size_t(i)];
        }
    } else {
        // Moving down needs the opposite order for the same reason: the last item makes way before
        // the one above it follows.
        for (int i = items.count() - 1; i >= 0; --i) {
            _model->swapSysVarWithNext(items[i]->id());
            ++rows[size_t(i)];
        }
    }
    // Each row keeps its id and now shows the variable that took it.
    std::vector<int> selectedBefore = _table.selectedRows();
    for (size_t i = 0; i < selectedBefore.size(); ++i)
        _table.replaceRowText(selectedBefore[i], items[int(i)]->text());
    _changed();
    _table.selectRows(rows, false);
}

void MotifSysVarGroupList::removeSelected() {
    if (!_model || !_table.grid())
        return;
    if (KwAskYesNo(_table.grid(), "Are you sure that you want to remove these system variables?") !=
        KwAnswerYes)
        return;
    // The ids are collected before the selection is cleared, since they are read from the selected
    // rows.
    KtDArray<int> ids = selectedSysVarIds();
    _table.deselectAll(false);
    _model->deleteSysVars(ids);
    _changed();
}

// Opens the rename dialog for the selected variables; the renaming itself happens in _rename once
// the dialog is confirmed.
void MotifSysVarGroupList::searchAndReplace() {
    if (!_model || !_table.grid())
        return;
    KtDArray<KtStr> descriptions;
    KtDArray<int> ids = selectedSysVarIds();
    for (int i = 0; i < ids.count(); ++i)
        descriptions.append(_model->isSysVarValid(ids[i]) ? _model->sysVarDescription(ids[i])
                                                          : KtStr(""));
    // The dialog is created on first use and kept. Its user data is this list, which _confirmed
    // casts back.
    if (!_replaceDialog.dialogWidget()) {
        _replaceDialog.setUserData(this);
        _replaceDialog.setOkCallback(_confirmed);
        _replaceDialog.create(_table.grid(), "search_and_replace_dialog");
        _replaceDialog.setSearchEnabled(true);
    }
    const KtStr prefix = descriptions.count() > 0 ? CommonPrefix(descriptions) : KtStr("");
    // Both fields start with the same text, so confirming without typing leaves the names as they
    // are.
    _replaceDialog.setSearchText(prefix.charsOrEmpty());
    _replaceDialog.setReplaceText(prefix.charsOrEmpty());
    _replaceDialog.show();
}

// Runs in two passes: the first works out and checks the new names without touching the model, the
// second stores them. With "left" sought and "right" put in, "left knee" becomes "right knee";
// each occurrence in a name is replaced.
void MotifSysVarGroupList::_rename(ReplaceDialog* dialog) {
    std::vector<int> rows = _table.selectedRows();
    if (!_model) {
        dialog->hide();
        return;
    }
    KtDArray<MotifSVItem*> items = selectedSysVarItems();
    // The texts as typed: a blank at either end is part of what is sought and put in, and
    // the name check below refuses a name that would begin or end with one.
    const KtStr search = dialog->typedSearchText();
    const KtStr replacement = dialog->typedReplaceText();
    // Every new name first: one the problem definition file would not give back refuses the
    // whole replacement, with the dialog left up on the text, so no variable is half renamed.
    KtDArray<KtStr> renamed;
    for (int i = 0; i < items.count(); ++i) {
        const int id = items[i]->id();
        KtStr description = _model->isSysVarValid(id) ? _model->sysVarDescription(id) : KtStr("");
        // An empty pattern would match everywhere; it changes nothing.
        if (search.length() > 0)
            description.replaceAll(search.chars(), replacement.charsOrEmpty());
        const char* why =
            _model->isSysVarValid(id) ? KhSysVarDescriptionProblem(description) : nullptr;
        if (why) {
            KtStr text;
            text.format("The new name of system variable %d cannot be saved: it %s.", id, why);
            KwReportError(dialog->dialogWidget(), text.chars());
            return;
        }
        // Invalid ids get an entry too, which keeps renamed[i] in step with items[i] for the
        // second pass.
        renamed.append(description);
    }
    dialog->hide();
    _table.deselectAll(false);
    for (int i = 0; i < items.count(); ++i) {
        const int id = items[i]->id();
        if (!_model->isSysVarValid(id))
            continue;
        _model->setSysVarDescription(id, renamed[i]);
        // The row is looked up by its item, and a negative result means the item is not in the
        // table, so there is no text to refresh.
        const int row = _table.rowOfClosure(items[i]);
        if (row >= 0)
            _table.replaceRowText(row, items[i]->text());
    }
    _table.selectRows(rows, false);
}

// Reports a change of the variables to whoever registered the callback, passing the registered
// data back; without a callback nothing happens.
void MotifSysVarGroupList::_changed() {
    if (_changeCallback)
        _changeCallback(this, _changeData);
}

int MotifSysVarGroupList::_moveState(KwTable*, void* list) {
    return static_cast<MotifSysVarGroupList*>(list)->moveState();
}

void MotifSysVarGroupList::_move(KwTable*, void* list, int direction) {
    static_cast<MotifSysVarGroupList*>(list)->move(direction);
}

// The chosen entry isn't passed on, because _buildItems reads it from the combo box itself.
void MotifSysVarGroupList::_filterChosen(KwComboBox2*, void* list) {
    static_cast<MotifSysVarGroupList*>(list)->rebuild();
}

void MotifSysVarGroupList::_renamePressed(Widget, XtPointer list, XtPointer) {
    static_cast<MotifSysVarGroupList*>(list)->searchAndReplace();
}

// The list menu shows while several rows are selected, so there is no current row: the
// null row asks the editor for every selected variable.
void MotifSysVarGroupList::_editLimitsPressed(Widget, XtPointer list, XtPointer) {
    MotifSVItemShared& shared = static_cast<MotifSysVarGroupList*>(list)->_shared;
    if (shared.callbacks)
        shared.callbacks->editLimits(shared.current);
}

void MotifSysVarGroupList::_removePressed(Widget, XtPointer list, XtPointer) {
    static_cast<MotifSysVarGroupList*>(list)->removeSelected();
}

void MotifSysVarGroupList::_confirmed(ReplaceDialog* dialog, void* list) {
    static_cast<MotifSysVarGroupList*>(list)->_rename(dialog);
}
