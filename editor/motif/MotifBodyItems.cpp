/*
 * Builds the tree rows for bodies and their markers, and runs the popup menus that act on them.
 * Rows of one kind share a record holding the menu, the callbacks, the model and the current row,
 * so a menu command finds its target through the record and not through the widget. Before a menu
 * shows, the row has the record set each entry's sensitivity and toggle state from the current
 * row. NewBodyRow assembles a body's row with its groups, and FindMarkerRow leads from a marker
 * back to its row.
 */
#include "editor/motif/MotifBodyItems.h"

#include <Xm/ToggleBG.h>
#include <Xm/Xm.h>

#include "editor/AppOptions.h"
#include "editor/MarkerTexts.h"
#include "editor/ProbSpecModel.h"
#include "editor/RowTextFormat.h"
#include "editor/TempMarker.h"
#include "model/KaBodyMap.h"
#include "scene/KagBody.h"
#include "widgets/KwIconPixmaps.h"

namespace {

// Membership is asked of the model only once it has data; a null model, a null body or an empty
// model counts as outside the problem definition.
bool inProbDef(const ProbSpecModel* model, const KagBody* body) {
    return model && body && model->hasData() && model->isBodyInProbDef(body);
}

// Menu entries are gadgets, which the text-field background rule of KwSetSensitive does not
// serve (it needs a widget's display): plain Xt sensitivity is what a menu entry needs.
void setSensitive(Widget widget, bool on) {
    // A null widget is passed over, so an entry that was not created or not found by name needs no
    // test in the callers.
    if (widget)
        XtSetSensitive(widget, on ? True : False);
}

// The last argument, False, keeps Motif from calling the value-changed callbacks. Without it,
// update() setting a toggle would come back through _toggled and send the state to the callbacks
// as if the user had clicked.
void setToggle(Widget toggle, bool on) {
    if (toggle)
        XmToggleButtonSetState(toggle, on ? True : False, False);
}

} // namespace

// ---- Body record ----

void MotifBodyItemShared::create(Widget parent) {
    _createMenu(parent);
    selectButton = _addCommand("selectBtn", "Select", &MotifBodyItemMenuCallbacks::select);
    // Entries made with _pushed are told apart by widget, so each result must be kept in its
    // field; an entry with no branch in _pushed would do nothing when clicked.
    unselectButton = MotifAddMenuButton(menu, "clearSelectedBtn", "Unselect", _pushed, this);
    deleteFromProbDefButton = MotifAddMenuButton(menu, "deleteFromProbDefBtn",
                                                 "Delete From Problem Definition", _pushed, this);
    addToProbDefButton = MotifAddMenuButton(menu, "addToProbDefBtn", "Add To Problem Definition",
                                            _pushed, this);
    editTypeButton = MotifAddMenuButton(menu, "editTypeBtn", "Edit Type...", _pushed, this);
    renameButton = MotifAddMenuButton(menu, "renameBtn", "Rename...", _pushed, this);
    renameDescendantsButton = MotifAddMenuButton(menu, "renameDescendantsBtn",
                                                 "Rename Descendants...", _pushed, this);
    MotifAddMenuSeparator(menu);
    hideToRootButton = MotifAddMenuButton(menu, "hideToRootBtn", "Hide To Root", _pushed, this);
    hideWithDescendantsButton = MotifAddMenuButton(menu, "hideWithDescendantsBtn",
                                                   "Hide With Descendants", _pushed, this);
    hiddenToggle = MotifAddMenuToggle(menu, "hideTogl", "Hidden", _toggled, this);
    axesToggle = MotifAddMenuToggle(menu, "showAxesTogl", "Display Axes", _toggled, this);
}

// The callback takes no body, yet nothing is sent unless a row is current.
void MotifBodyItemShared::unselect() {
    if (callbacks && current)
        callbacks->unselect();
}

// The command is a pointer to a callbacks method taking a body, which lets one guarded call serve
// the entries that need only the current row's body.
void MotifBodyItemShared::runOnBody(BodyCommand command) {
    if (callbacks && current)
        (callbacks->*command)(current->body());
}

void MotifBodyItemShared::setHidden(bool hidden) {
    if (callbacks && current)
        callbacks->setHidden(current->body(), hidden);
}

void MotifBodyItemShared::setAxesShown(bool shown) {
    if (callbacks && current)
        callbacks->setAxesShown(current->body(), shown);
}

// Xt hands back the record given when the entry was added; the button is then compared with the
// record's fields to choose the command. A new entry using this callback needs both a field and a
// branch here.
void MotifBodyItemShared::_pushed(Widget button, XtPointer record, XtPointer) {
    MotifBodyItemShared* self = static_cast<MotifBodyItemShared*>(record);
    typedef MotifBodyItemMenuCallbacks C;
    if (button == self->unselectButton)
        self->unselect();
    else if (button == self->deleteFromProbDefButton)
        self->runOnBody(&C::deleteFromProbDef);
    else if (button == self->addToProbDefButton)
        self->runOnBody(&C::addToProbDef);
    else if (button == self->editTypeButton)
        self->runOnBody(&C::editType);
    else if (button == self->renameButton)
        self->runOnBody(&C::rename);
    else if (button == self->renameDescendantsButton)
        self->runOnBody(&C::renameDescendants);
    else if (button == self->hideToRootButton)
        self->runOnBody(&C::hideToRoot);
    else if (button == self->hideWithDescendantsButton)
        self->runOnBody(&C::hideWithDescendants);
}

void MotifBodyItemShared::_toggled(Widget toggle, XtPointer record, XtPointer callData) {
    MotifBodyItemShared* self = static_cast<MotifBodyItemShared*>(record);
    // Missing call data reads as off. The two toggles treat the state differently: any nonzero
    // value hides the body, while the axes are shown only for exactly 1, so a state of 2 would
    // hide but not show axes.
    const int state = callData ? static_cast<XmToggleButtonCallbackStruct*>(callData)->set : 0;
    if (toggle == self->hiddenToggle)
        self->setHidden(state != 0);
    else if (toggle == self->axesToggle)
        self->setAxesShown(state == 1);
}

// Id 0 is the root, which cannot be selected, renamed, hidden or moved in or out of the problem
// definition, but can have its descendants renamed. For example, a member with id 3 and no
// children gets Rename and Delete live, while Add and Rename Descendants are greyed. Without a
// current body the entries keep their last state.
void MotifBodyItemShared::update() {
    const KagBody* body = current ? current->body() : nullptr;
    if (!body)
        return;
    const int id = body->id();
    const bool member = inProbDef(model, body);
    setSensitive(selectButton, id != 0);
    setSensitive(unselectButton, callbacks && callbacks->hasSelectedBody());
    setSensitive(deleteFromProbDefButton, id != 0 && member);
    setSensitive(editTypeButton, id != 0 && member);
    setSensitive(renameButton, id != 0 && member);
    setSensitive(addToProbDefButton, id != 0 && !member);
    setSensitive(renameDescendantsButton, id == 0 || (member && body->numChildren() > 0));
    setSensitive(hideToRootButton, id != 0);
    setSensitive(hideWithDescendantsButton, id != 0);
    KagBody* shown = current->body();
    setToggle(hiddenToggle, callbacks && callbacks->isHidden(shown));
    setToggle(axesToggle, callbacks && callbacks->isAxesShown(shown));
}

// Searches the children first and stops at the first hit. Unlike the two queries below, it also
// descends into bodies outside the problem definition.
bool MotifBodyItemShared::hasMarkersInSubtree(const KagBody* body) const {
    if (!body || !model)
        return false;
    for (int i = 0; i < body->numChildren(); ++i)
        if (hasMarkersInSubtree(body->child(i)))
            return true;
    return model->hasMarkersOnBody(body);
}

// Adds one for each translation or rotation axis the body's unlocked map reports, then the sums of
// its children. A body with translation X and rotations X and Y, whose child has only rotation Z,
// gives 3 + 1 = 4. A child outside the problem definition is skipped with its whole subtree.
int MotifBodyItemShared::drivenAxesInSubtree(const KagBody* body) const {
    if (!body || !model)
        return 0;
    int n = 0;
    if (const KaUnlockedBodyMap* map = model->unlockedBodyMap(body)) {
        if (map->hasTranslation() || map->hasRotation())
            n = int(map->hasTranslationX()) + int(map->hasTranslationY()) +
                int(map->hasTranslationZ()) + int(map->hasRotationX()) +
                int(map->hasRotationY()) + int(map->hasRotationZ());
    }
    for (int i = 0; i < body->numChildren(); ++i)
        if (inProbDef(model, body->child(i)))
            n += drivenAxesInSubtree(body->child(i));
    return n;
}

std::unique_ptr<KtList<TempMarker*>>
MotifBodyItemShared::markersInSubtree(const KagBody* body) const {
    auto out = std::make_unique<KtList<TempMarker*>>();
    if (!body || !model || !model->hasMarkersOnBody(body))
        return out;
    // The list returned by markersOnBody is owned here and freed on return. The cursor yields the
    // address of a stored pointer, hence the extra dereference when appending.
    const std::unique_ptr<KtList<TempMarker*>> own(model->markersOnBody(body));
    for (KtDLListReadCursor c(*own); !c.atEnd(); c.next())
        out->append(*static_cast<TempMarker* const*>(c.data()));
    for (int i = 0; i < body->numChildren(); ++i) {
        if (!inProbDef(model, body->child(i)))
            continue;
        const std::unique_ptr<KtList<TempMarker*>> below = markersInSubtree(body->child(i));
        for (KtDLListReadCursor c(*below); !c.atEnd(); c.next())
            out->append(*static_cast<TempMarker* const*>(c.data()));
    }
    return out;
}

// ---- Marker-group record ----

void MotifMarkerGroupItemShared::create(Widget parent) {
    _createMenu(parent);
    xyzCreateButton = _addCommand("xYZCreateBtn", "XYZ Create...",
                                  &MotifMarkerGroupItemMenuCallbacks::xyzCreate);
}

// ---- Marker record ----

void MotifMarkerItemShared::create(Widget parent) {
    typedef MotifMarkerItemMenuCallbacks C;
    _createMenu(parent);
    editButton = _addCommand("editBtn", "Edit...", &C::edit);
    // Copy passes the marker itself and not the row, unlike the other commands here, so it goes
    // through its own callback.
    copyButton = MotifAddMenuButton(menu, "copyBtn", "Copy", _copied, this);
    copyToSelectedPane = MotifAddMenuCascade(menu, "copyToSelectedBtn", "Copy To Selected Body");
    // The cascade button is looked up by the pane's name plus "_cascade". If the names stop
    // matching, XtNameToWidget returns null and update() no longer greys the button.
    copyToSelectedCascade = XtNameToWidget(menu, "copyToSelectedBtn_cascade");
    _addCommandTo(copyToSelectedPane, "copyToSelectedLocalBtn", "Using Local Coordinates",
                  &C::copyToSelectedBodyLocal);
    _addCommandTo(copyToSelectedPane, "copyToSelectedGlobalBtn", "Using Global Coordinates",
                  &C::copyToSelectedBodyGlobal);
    _addCommand("removeBtn", "Remove", &C::remove);
    bindButton = _addCommand("bindBtn", "Bind to Selected Body", &C::bindToSelectedBody);
    unbindButton = _addCommand("unbindBtn", "Unbind", &C::unbind);
    editScaleWeightButton =
        _addCommand("editScaleWeightBtn", "Edit Scale Weight...", &C::editScaleWeight);
}

void MotifMarkerItemShared::copy() {
    if (callbacks && current)
        callbacks->copy(current->marker());
}

void MotifMarkerItemShared::_copied(Widget, XtPointer record, XtPointer) {
    static_cast<MotifMarkerItemShared*>(record)->copy();
}

// Copying to a body and binding need a selected body, and unbinding needs a marker that has one.
// Edit, Copy and Remove are not touched here, so they keep the sensitivity they were created with.
void MotifMarkerItemShared::update() {
    const TempMarker* marker = current ? current->marker() : nullptr;
    if (!marker)
        return;
    const bool selected = callbacks && callbacks->hasSelectedBody();
    setSensitive(copyToSelectedPane, selected);
    // An insensitive pane alone leaves its entry looking live while it opens nothing.
    setSensitive(copyToSelectedCascade, selected);
    setSensitive(bindButton, selected);
    setSensitive(unbindButton, marker->body != nullptr);
    setSensitive(editScaleWeightButton, marker->typeCode() == kRealMarker);
}

// ---- Body rows ----

MotifBodyItem::MotifBodyItem(KagBody* body, MotifBodyItemShared* shared)
    : MotifSharedItem(shared, false, false), _body(body) {}

KtStr MotifBodyItem::text() const {
    const MotifRowWidths widths = _shared ? _shared->widths() : MotifRowWidths();
    const ProbSpecModel* model = _model();
    RowTextFormat text;
    if (!_body)
        return text.text();
    text.padded(_body->name(), widths.bodyName + 2);
    // Both branches add three characters and a field of the same width, which keeps the ids
    // aligned. With widths 6 and 5, the name takes 8 columns, the separator 3 and the second name
    // 5, so the id part starts after 16.
    if (_body->id() != 0 && inProbDef(model, _body))
        text.add(":  ").padded(model->probDefBodyName(_body), widths.probDefBodyName);
    else
        text.add("   ").padded(" ", widths.probDefBodyName);
    text.format("  (%d)", _body->id());
    return text.text();
}

Pixmap MotifBodyItem::pixmap() const {
    return MotifIconPixmap(MotifBoxIcon(), _shared ? _shared->menu : nullptr);
}

// update() reads the record's current row, so this row must already be the current one when the
// hook runs.
void MotifBodyItem::_beforeMenuShows() {
    _shared->update();
}

// Becoming current only aims the menu commands at this row; the body is selected in the scene only
// when the option asks for it. A false answer from _becomeCurrent ends the call before the
// callback.
void MotifBodyItem::select() {
    if (!_becomeCurrent())
        return;
    if (AppOptions::instance().autoSelectSceneBody)
        _shared->run(&MotifBodyItemMenuCallbacks::select);
}

// ---- Marker rows ----

MotifMarkerGroupItem::MotifMarkerGroupItem(KagBody* body, MotifMarkerGroupItemShared* shared)
    : MotifSharedItem(shared, false, false), _body(body) {}

KtStr MotifMarkerGroupItem::text() const {
    return RowFormat("Markers: %i", childCount());
}

MotifMarkerItem::MotifMarkerItem(TempMarker* marker, MotifMarkerItemShared* shared)
    : MotifSharedItem(shared, true, true), _marker(marker) {}

KtStr MotifMarkerItem::text() const {
    return _marker ? FormatMarkerTypeColumn(*_marker) : KtStr("");
}

KtStr MotifMarkerItemGroup::text() const {
    const ProbSpecModel* model = _model();
    if (!marker())
        return KtStr("");
    // The full row needs the model; without one, only the type and ID columns are shown.
    return model ? FormatMarkerRow(*marker(), *model) : FormatMarkerTypeColumn(*marker());
}

KagBody* MotifMarkerItem::markerBody() const {
    return _marker ? _marker->body : nullptr;
}

void MotifMarkerItem::_beforeMenuShows() {
    _shared->update();
}

void MotifMarkerItem::activate() {
    _activateWith(&MotifMarkerItemMenuCallbacks::edit);
}

void MotifMarkerItem::select() {
    if (!_becomeCurrent())
        return;
    if (AppOptions::instance().autoSelectSceneBody)
        _shared->run(&MotifMarkerItemMenuCallbacks::selectMarker);
}

// ---- Builders ----

namespace {

void addMarkerRows(MotifMarkerGroupItem* group, const ProbSpecModel* model,
                   MotifMarkerItemShared* markers) {
    if (!model || !group->body())
        return;
    const int groupId = group->body()->id();
    for (KtDLListReadCursor c(model->markers()); !c.atEnd(); c.next()) {
        TempMarker* marker = *static_cast<TempMarker* const*>(c.data());
        // Bodies are matched by id, not by pointer. A marker bound to body 3 goes under group 3
        // only, while one bound to no body goes under the root's group, id 0.
        const bool belongs = marker->body ? marker->body->id() == groupId : groupId == 0;
        if (belongs)
            group->appendChild(new MotifMarkerItem(marker, markers));
    }
}

} // namespace

// Builds the row of this one body; rows for its child bodies are not added here. The new row is
// returned unattached, and a null body gives a bare row.
MotifBodyItem* NewBodyRow(KagBody* body, MotifBodyItemShared* bodies,
                          MotifMarkerGroupItemShared* markerGroups, MotifMarkerItemShared* markers,
                          MotifMappingGroupItemShared* mappings, MotifTFItemShared* transforms,
                          MotifTFLinCombItemShared* combinations, MotifTFCombSingleItemShared* terms,
                          MotifTFConstItemShared* constants) {
    MotifBodyItem* row = new MotifBodyItem(body, bodies);
    const ProbSpecModel* model = bodies ? bodies->model : nullptr;
    if (!body)
        return row;
    if (body->id() != 0 && !inProbDef(model, body))
        return row;
    MotifMarkerGroupItem* group = new MotifMarkerGroupItem(body, markerGroups);
    // The body record's model is used only when there is no marker-group record. A group record
    // whose own model is null gives an empty group, not a fallback.
    addMarkerRows(group, markerGroups ? markerGroups->model : model, markers);
    row->appendChild(group);
    if (body->id() != 0 && mappings)
        row->appendChild(mappings->newRow(body, transforms, combinations, terms, constants));
    return row;
}

// The row passed in is not tested itself, only what lies below it. Markers are compared by
// address, so a copy with equal contents is not found.
MotifMarkerItem* FindMarkerRow(KwHListItem* row, const TempMarker* marker) {
    if (!row)
        return nullptr;
    for (KwHListItem* child : row->childVector()) {
        if (MotifMarkerItem* found = FindMarkerRow(child, marker))
            return found;
        // Rows of other classes give null from the cast, and isMarker() must hold before the
        // static_cast to a marker row. Any other class answering nonzero there would break that
        // cast.
        MotifProbSpecItem* item = dynamic_cast<MotifProbSpecItem*>(child);
        if (item && item->isMarker()) {
            MotifMarkerItem* markerRow = static_cast<MotifMarkerItem*>(item);
            if (markerRow->marker() == marker)
                return markerRow;
        }
    }
    return nullptr;
}
