/*
 * Implements the rows and the shared menu records for scaling variables, marker weight overrides,
 * body scalings and the terms of linear combinations. Group records read the model and create the
 * child rows; the rows then format their text on demand, looking up variables, markers and weights
 * through their record's model. Menu commands go the other way, from the record's menu to its
 * callbacks with the current row, so an axis row makes itself current before its menu or default
 * command runs. The sign of a mapping's code decides the shape of an axis: negative is a linear
 * combination with child rows, zero is no variable, positive is the number of a scaling variable.
 */
#include "editor/motif/MotifScalingItems.h"

#include <Xm/Xm.h>

#include "editor/MarkerTexts.h"
#include "editor/ProbSpecModel.h"
#include "editor/RowTextFormat.h"
#include "editor/TempMarker.h"
#include "scene/KagBody.h"
#include "widgets/KwIconPixmaps.h"

namespace {

// The width of a marker's type and ID columns.
const int kMarkerTypeColumnWidth = 15;
// A weight row without a marker still begins its weight after 15 + 1 + 22 + 1 = 39 characters, in
// line with the other rows.
const int kMarkerBodyColumnWidth = 22;

const KtStr& nameOf(const KhScaleDefData::ScaleVar* var) {
    // Static because the function returns a reference; a local string would be gone when the
    // caller reads it.
    static const KtStr none;
    return var ? var->name : none;
}

// " (%s)" with the variable's description unless it is empty.
void addDescription(RowTextFormat& text, const KhScaleDefData::ScaleVar* var) {
    if (var && var->description.length() > 0)
        text.add(" (").add(var->description).add(')');
}

// Menu entries are gadgets, which the text-field background rule of KwSetSensitive does not
// serve (it needs a widget's display): plain Xt sensitivity is what a menu entry needs.
void setSensitive(Widget widget, bool on) {
    // A widget not created yet is skipped, so the records' update may run without a menu.
    if (widget)
        XtSetSensitive(widget, on ? True : False);
}

} // namespace

// Axes are numbered from 0 in the code and from 1st in the label. A number outside 0 to 2 gives an
// empty label, not an error.
const char* BodyParamAxisLabel(int axis) {
    switch (axis) {
    case 0:
        return "1st Axis";
    case 1:
        return "2nd Axis";
    case 2:
        return "3rd Axis";
    default:
        return "";
    }
}

// ---- Records ----

void MotifScaleVarItemShared::create(Widget parent) {
    // The menu has to exist before commands can be added to it; the other records keep the same
    // order.
    _createMenu(parent);
    _addCommand("Edit...", &MotifScaleVarItemMenuCallbacks::edit);
    _addCommand("Remove", &MotifScaleVarItemMenuCallbacks::remove);
}

void MotifScaleVarGroupItemShared::create(Widget parent) {
    _createMenu(parent);
    _addCommand("Add...", &MotifScaleVarGroupItemMenuCallbacks::add);
}

MotifScaleVarGroupItem* MotifScaleVarGroupItemShared::newRow(MotifScaleVarItemShared* items) {
    MotifScaleVarGroupItem* group = new MotifScaleVarGroupItem(this);
    const int count = model ? model->scaleVarCount() : 0;
    // Scaling variables are numbered from 1, because 0 means no variable in a mapping. With three
    // variables the rows get 1, 2 and 3; without a model the group has no children.
    for (int i = 1; i <= count; ++i)
        group->appendChild(new MotifScaleVarItem(i, items));
    return group;
}

void MotifMarkerWeightOverrideItemShared::create(Widget parent) {
    _createMenu(parent);
    _addCommand("Edit...", &MotifMarkerWeightOverrideItemMenuCallbacks::edit);
    _addCommand("Remove", &MotifMarkerWeightOverrideItemMenuCallbacks::remove);
}

void MotifMarkerWeightOverrideGroupItemShared::create(Widget parent) {
    _createMenu(parent);
    _addCommand("Add...", &MotifMarkerWeightOverrideGroupItemMenuCallbacks::add);
    _addCommand("editBtn", "Edit Default Weight...",
                &MotifMarkerWeightOverrideGroupItemMenuCallbacks::editDefaultWeight);
}

MotifMarkerWeightOverrideGroupItem* MotifMarkerWeightOverrideGroupItemShared::newRow(
    MotifMarkerWeightOverrideItemShared* items) {
    MotifMarkerWeightOverrideGroupItem* group = new MotifMarkerWeightOverrideGroupItem(this);
    if (!model)
        return group;
    // The row gets only the marker's id and looks up the weight and the marker by it whenever its
    // text is formed.
    for (auto o = model->realWeightOverridesBegin(); o != model->realWeightOverridesEnd(); ++o)
        group->appendChild(new MotifMarkerWeightOverrideItem((*o).markerId, items));
    return group;
}

// One class serves the terms of body axes, position constraints and poses; each place has its own
// instance, and with it its own menu and callbacks.
void MotifScaleCoefItemShared::create(Widget parent) {
    _createMenu(parent);
    _addCommand("Edit...", &MotifScaleCoefItemMenuCallbacks::edit);
    _addCommand("Remove", &MotifScaleCoefItemMenuCallbacks::remove);
}

// There is no Remove here: AppendScaleTermRows gives each linear combination exactly one constant
// row.
void MotifScaleConstItemShared::create(Widget parent) {
    _createMenu(parent);
    _addCommand("Edit...", &MotifScaleConstItemMenuCallbacks::edit);
}

void MotifBodyParamItemShared::create(Widget parent) {
    _createMenu(parent);
    _addCommand("removeBtn", "Remove", &MotifBodyParamItemMenuCallbacks::remove);
    _addCommand("matchBtn", "Match Selected Body Scaling Axes",
                &MotifBodyParamItemMenuCallbacks::matchSelectedBodyScalingAxes);
}

void MotifBodyParamGroupItemShared::create(Widget parent) {
    _createMenu(parent);
    _addCommand("Add...", &MotifBodyParamGroupItemMenuCallbacks::add);
}

MotifBodyParamGroupItem* MotifBodyParamGroupItemShared::newRow(
    MotifBodyParamAxisItemShared* axes, MotifBodyParamAxisLinCombItemShared* combinationAxes,
    MotifBodyParamItemShared* scalings, MotifScaleCoefItemShared* terms,
    MotifScaleConstItemShared* constants) {
    MotifBodyParamGroupItem* group = new MotifBodyParamGroupItem(this);
    if (!model)
        return group;
    // Each scaling becomes one body row with three axis rows below it. Simple and
    // linear-combination axes take different records because their menus differ.
    for (auto s = model->bodyScalingsBegin(); s != model->bodyScalingsEnd(); ++s)
        group->appendChild(NewBodyParamRow(axes, combinationAxes, scalings, terms, constants, *s));
    return group;
}

// ---- Axis records ----

void MotifBodyParamAxisItemShared::create(Widget parent) {
    // The buttons get this record as callback data, so it must stay at the same address for as
    // long as the menu can be used.
    menu = MotifCreateItemMenu(parent);
    _setAxisButton = MotifAddMenuButton(menu, "setAxisBtn", "Set Axis...", _pushed, this);
    // The submenu starts out empty; update fills it each time the menu is about to be shown.
    scaleVarPane = MotifAddMenuCascade(menu, "setScaleVarBtn", "Set Scaling Variable");
    convertButton = MotifAddMenuButton(menu, "convertToLinearBtn", "Convert To Linear Combination",
                                       _pushed, this);
}

// Serves both the Set Axis button and activation of the row. Without callbacks or a current row,
// as after a rebuild, it does nothing.
void MotifBodyParamAxisItemShared::activate() {
    if (callbacks && current)
        callbacks->setAxis(current);
}

// The number is 1-based; 0 comes from the None entry and takes the variable away from the axis.
void MotifBodyParamAxisItemShared::setScalingVariable(int scaleVar) {
    if (callbacks && current)
        callbacks->setScalingVariable(current, scaleVar);
}

void MotifBodyParamAxisItemShared::convertToLinearCombination() {
    if (callbacks && current)
        callbacks->convertToLinearCombination(current);
}

// One handler serves both fixed buttons and tells them apart by widget. The variable entries use
// _scaleVarChosen instead, since each of them carries a number.
void MotifBodyParamAxisItemShared::_pushed(Widget button, XtPointer record, XtPointer) {
    MotifBodyParamAxisItemShared* self = static_cast<MotifBodyParamAxisItemShared*>(record);
    if (button == self->_setAxisButton)
        self->activate();
    else if (button == self->convertButton)
        self->convertToLinearCombination();
}

void MotifBodyParamAxisItemShared::_scaleVarChosen(Widget button, XtPointer record, XtPointer) {
    // XtVaGetValues stores a whole XtPointer here, so the target must be pointer-sized; the number
    // is narrowed to int only afterwards.
    XtPointer number = nullptr;
    XtVaGetValues(button, XmNuserData, &number, nullptr);
    static_cast<MotifBodyParamAxisItemShared*>(record)->setScalingVariable(
        int(reinterpret_cast<intptr_t>(number)));
}

// Must run after current is set and before the menu is shown. The submenu is rebuilt on each call,
// so it follows variables added, renamed or removed since the last time.
void MotifBodyParamAxisItemShared::update() {
    if (!model) {
        setSensitive(scaleVarPane, false);
        setSensitive(convertButton, false);
        return;
    }
    setSensitive(scaleVarPane, true);
    // Only an axis mapped to a variable can be converted: code 2 enables the entry, code 0 leaves
    // it disabled, and so does having no current row.
    setSensitive(convertButton, current && current->mapping().code > 0);
    if (!scaleVarPane)
        return;
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(scaleVarPane, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    // Xt returns a pointer to the pane's own child array, which changes as children are destroyed,
    // so the loop runs over a copy.
    const std::vector<Widget> old(children, children + count);
    for (Widget child : old) {
        // Xt may put off the real destruction until the event being dispatched is done; unmanaging
        // first takes the old entry out of the layout at once.
        XtUnmanageChild(child);
        XtDestroyWidget(child);
    }
    const int variables = model->scaleVarCount();
    // The upper bound is included because entry 0 is None. Two variables give button0 (None), a
    // separator, button1 and button2.
    for (int i = 0; i <= variables; ++i) {
        RowTextFormat label;
        if (i == 0) {
            label.add("None");
        } else {
            const KhScaleDefData::ScaleVar* var = MotifScaleVar(*model, i);
            label.add(var->name);
            if (var->description.length() > 0)
                label.add(" \"").add(var->description).add('"');
        }
        const KtStr name = RowFormat("button%d", i);
        Widget button = MotifAddMenuButton(scaleVarPane, name.chars(), label.text().chars(),
                                           _scaleVarChosen, this);
        // _scaleVarChosen reads this number back; it must match the 1-based number of the
        // variable, not the position in the pane, where the separator counts as a child too.
        XtVaSetValues(button, XmNuserData, reinterpret_cast<XtPointer>(intptr_t(i)), nullptr);
        if (i == 0)
            MotifAddMenuSeparator(scaleVarPane);
    }
}

void MotifBodyParamAxisLinCombItemShared::create(Widget parent) {
    menu = MotifCreateItemMenu(parent);
    _setAxisButton = MotifAddMenuButton(menu, "setAxisBtn", "Set Axis...", _pushed, this);
    _appendButton = MotifAddMenuButton(menu, "appendTermBtn", "Append Term...", _pushed, this);
    _convertButton =
        MotifAddMenuButton(menu, "convertToSimpleBtn", "Convert To Simple", _pushed, this);
}

// Reached only from the Set Axis button; activating the row itself goes to appendTerm.
void MotifBodyParamAxisLinCombItemShared::activate() {
    if (callbacks && current)
        callbacks->setAxis(current);
}

void MotifBodyParamAxisLinCombItemShared::appendTerm() {
    if (callbacks && current)
        callbacks->appendTerm(current);
}

void MotifBodyParamAxisLinCombItemShared::convertToSimple() {
    if (callbacks && current)
        callbacks->convertToSimple(current);
}

// The button is compared with the three widgets kept by create; each branch ends in a method that
// checks callbacks and current itself.
void MotifBodyParamAxisLinCombItemShared::_pushed(Widget button, XtPointer record, XtPointer) {
    MotifBodyParamAxisLinCombItemShared* self =
        static_cast<MotifBodyParamAxisLinCombItemShared*>(record);
    if (button == self->_setAxisButton)
        self->activate();
    else if (button == self->_appendButton)
        self->appendTerm();
    else if (button == self->_convertButton)
        self->convertToSimple();
}

// ---- Scaling-variable and weight rows ----

MotifScaleVarGroupItem::MotifScaleVarGroupItem(MotifScaleVarGroupItemShared* shared)
    : MotifSharedItem(shared, false, false) {}

KtStr MotifScaleVarGroupItem::text() const {
    return KtStr("Scaling Variables");
}

void MotifScaleVarGroupItem::activate() {
    _activateWith(&MotifScaleVarGroupItemMenuCallbacks::add);
}

// The row keeps the variable's 1-based number, not the variable. Numbers run without gaps up to
// the count, so removing variable 1 of 3 makes the old 2 the new 1, and the rows must then be
// rebuilt.
MotifScaleVarItem::MotifScaleVarItem(int index, MotifScaleVarItemShared* shared)
    : MotifSharedItem(shared, true, true), _index(index) {}

KtStr MotifScaleVarItem::text() const {
    const ProbSpecModel* model = _model();
    if (!model)
        return KtStr("");
    RowTextFormat text;
    text.add(FormatScaleVarColumn(*model, _index, _shared->widths()));
    const KhScaleDefData::ScaleVar* var = MotifScaleVar(*model, _index);
    // Both bounds are set to 15 characters so that the Upper label stays in line from row to row;
    // a variable that is not found leaves its bounds blank.
    text.add(" Lower: ").leftAligned(var ? FormatScaleFloat(var->lower, false) : KtStr(""), 15);
    text.add(" Upper: ").leftAligned(var ? FormatScaleFloat(var->upper, true) : KtStr(""), 15);
    return text.text();
}

void MotifScaleVarItem::activate() {
    _activateWith(&MotifScaleVarItemMenuCallbacks::edit);
}

MotifMarkerWeightOverrideGroupItem::MotifMarkerWeightOverrideGroupItem(
    MotifMarkerWeightOverrideGroupItemShared* shared)
    : MotifSharedItem(shared, false, false) {}

// The default weight is read from the model each time, so a default of 1.5 shows as (Default:
// 1.5); without a model it shows 0.
KtStr MotifMarkerWeightOverrideGroupItem::text() const {
    const ProbSpecModel* model = _model();
    const float weight = model ? model->defaultRealWeight() : 0.0f;
    return RowFormat("Marker Weight Overrides:   (Default: %g)", double(weight));
}

void MotifMarkerWeightOverrideGroupItem::activate() {
    _activateWith(&MotifMarkerWeightOverrideGroupItemMenuCallbacks::editDefaultWeight);
}

MotifMarkerWeightOverrideItem::MotifMarkerWeightOverrideItem(
    int scaleId, MotifMarkerWeightOverrideItemShared* shared)
    : MotifSharedItem(shared, true, true), _scaleId(scaleId) {}

KtStr MotifMarkerWeightOverrideItem::text() const {
    const ProbSpecModel* model = _model();
    if (!model)
        return KtStr("");
    // The two lookups are independent. An override whose marker is gone still shows its weight
    // behind blank columns, and a marker without an override shows no weight.
    const KhScaleDefData::RealWeightOverride_t* weight = model->findRealWeightOverride(_scaleId);
    const TempMarker* marker = model->findMarkerById(_scaleId);
    RowTextFormat text;
    if (marker)
        text.add(FormatMarkerTypeColumn(*marker));
    else
        text.blanks(kMarkerTypeColumnWidth);
    text.add(' ');
    text.padded(marker && marker->body ? marker->body->name() : KtStr(), kMarkerBodyColumnWidth);
    text.add(' ');
    if (weight)
        text.format("%g", double(weight->weight));
    return text.text();
}

void MotifMarkerWeightOverrideItem::activate() {
    _activateWith(&MotifMarkerWeightOverrideItemMenuCallbacks::edit);
}

// Called by the list when this row becomes the selected one, so choosing an override passes it to
// the selectMarker callback.
void MotifMarkerWeightOverrideItem::select() {
    _activateWith(&MotifMarkerWeightOverrideItemMenuCallbacks::selectMarker);
}

// ---- Body-scaling rows ----

MotifBodyParamGroupItem::MotifBodyParamGroupItem(MotifBodyParamGroupItemShared* shared)
    : MotifSharedItem(shared, false, false) {}

KtStr MotifBodyParamGroupItem::text() const {
    return KtStr("Body Scaling Parameters");
}

void MotifBodyParamGroupItem::activate() {
    _activateWith(&MotifBodyParamGroupItemMenuCallbacks::add);
}

MotifBodyParamItem::MotifBodyParamItem(const KhScaleDefData::BodyParams_t& scaling,
                                       MotifBodyParamItemShared* shared)
    : MotifSharedItem(shared, false, true), _scaling(scaling) {}

KtStr MotifBodyParamItem::text() const {
    return _scaling.bodyName.isNull() ? KtStr("") : _scaling.bodyName;
}

// A body row has no default command; activation only makes it the record's current row, while the
// commands stay in its menu.
void MotifBodyParamItem::activate() {
    _becomeCurrent();
}

// The record is held by its base type; the two derived rows reach the commands of their own record
// type through _record().
MotifBodyParamAxisItemBase::MotifBodyParamAxisItemBase(int axis, const KtPoint& direction,
                                                       const KhScaleDefData::Mapping& mapping,
                                                       MotifBodyParamAxisItemSharedBase* shared)
    : _axis(axis), _mapping(mapping), _shared(shared), _direction(direction) {}

Pixmap MotifBodyParamAxisItemBase::pixmap() const {
    return MotifIconPixmap(MotifNothingIcon(), _shared ? _shared->menu : nullptr);
}

// Axis 0 with direction (1, 0, 0) gives "1st Axis: [1 0 0]", the start of the text for both kinds
// of axis row.
KtStr MotifBodyParamAxisItemBase::_labelAndDirection() const {
    RowTextFormat text;
    text.add(BodyParamAxisLabel(_axis));
    text.format(": [%g %g %g]", double(_direction.x), double(_direction.y), double(_direction.z));
    return text.text();
}

MotifBodyParamAxisItem::MotifBodyParamAxisItem(int axis, const KtPoint& direction,
                                               const KhScaleDefData::Mapping& mapping,
                                               MotifBodyParamAxisItemShared* shared)
    : MotifBodyParamAxisItemBase(axis, direction, mapping, shared) {
    // A simple axis has no children; a linear-combination row is not marked so, because its terms
    // and constant hang below it.
    setLeaf(true);
}

KtStr MotifBodyParamAxisItem::text() const {
    RowTextFormat text;
    text.add(_labelAndDirection());
    // For a simple axis the code is the variable's number: 2 adds the name and description of
    // variable 2, 0 adds nothing. Without a record or a model the name stays blank.
    const int n = _mapping.code;
    if (n != 0) {
        const KhScaleDefData::ScaleVar* var = _shared && _shared->model
                                                  ? MotifScaleVar(*_shared->model, n)
                                                  : nullptr;
        text.add(" Scaling Variable: ").add(nameOf(var));
        addDescription(text, var);
    }
    return text.text();
}

void MotifBodyParamAxisItem::popup(XEvent* event) {
    if (!_shared)
        return;
    // The order matters: update reads the current row's mapping to enable the convert entry, and
    // the entries must be ready before the menu appears.
    _record()->current = this;
    _record()->update();
    MotifShowItemMenu(_shared->menu, event);
}

void MotifBodyParamAxisItem::activate() {
    if (!_shared)
        return;
    // The record's activate passes on its current row, so without this line the command would go
    // to the row used last, or to none.
    _record()->current = this;
    _record()->activate();
}

MotifBodyParamAxisLinCombItem::MotifBodyParamAxisLinCombItem(
    int axis, const KtPoint& direction, const KhScaleDefData::Mapping& mapping,
    MotifBodyParamAxisLinCombItemShared* shared)
    : MotifBodyParamAxisItemBase(axis, direction, mapping, shared) {}

KtStr MotifBodyParamAxisLinCombItem::text() const {
    RowTextFormat text;
    text.add(_labelAndDirection()).add(" Linear Combination");
    return text.text();
}

void MotifBodyParamAxisLinCombItem::popup(XEvent* event) {
    if (!_shared)
        return;
    _record()->current = this;
    _record()->update();
    MotifShowItemMenu(_shared->menu, event);
}

void MotifBodyParamAxisLinCombItem::activate() {
    if (!_shared)
        return;
    _record()->current = this;
    // The default command differs from that of a simple axis: it appends a term, and Set Axis is
    // reached through the menu.
    _record()->appendTerm();
}

// ---- Term and constant rows ----

MotifScaleCoefItem::MotifScaleCoefItem(const KhScaleDefData::MappingTerm& term,
                                       MotifScaleCoefItemShared* shared)
    : MotifSharedItem(shared, true, true), _scaleVar(term.sysVar), _factor(term.factor) {}

KtStr MotifScaleCoefItem::text() const {
    // A factor with a measured id shows neither its value nor its variable.
    if (_factor.measuredId != 0)
        return KtStr("measured file");
    const ProbSpecModel* model = _model();
    const KhScaleDefData::ScaleVar* var = model ? MotifScaleVar(*model, _scaleVar) : nullptr;
    RowTextFormat text;
    // The factor is stored as a fraction and shown in percent: 0.25 gives "25%". %g keeps six
    // significant digits, which hides float rounding, so 0.1 shows as "10%".
    text.format("%g%% Scaling Variable: ", double(_factor.value) * 100.0).add(nameOf(var));
    addDescription(text, var);
    return text.text();
}

void MotifScaleCoefItem::activate() {
    _activateWith(&MotifScaleCoefItemMenuCallbacks::edit);
}

MotifScaleConstItem::MotifScaleConstItem(const KhScaleDefData::ScaleFloat& constant,
                                         MotifScaleConstItemShared* shared)
    : MotifSharedItem(shared, true, true), _constant(constant) {}

KtStr MotifScaleConstItem::text() const {
    // A measured constant shows its id as well: id 3 with value 1.2 gives "[m3 1.2]", 8 characters
    // filled up to 15.
    if (_constant.measuredId == 0)
        return RowFormat("Constant: %g", double(_constant.value));
    RowTextFormat text;
    text.add("Constant: ")
        .leftAligned(RowFormat("[m%i %g]", int(_constant.measuredId), double(_constant.value)), 15);
    return text.text();
}

void MotifScaleConstItem::activate() {
    _activateWith(&MotifScaleConstItemMenuCallbacks::edit);
}

// ---- Builders ----

void AppendScaleTermRows(MotifProbSpecItem* row, const KhScaleDefData::Mapping& mapping,
                         MotifScaleCoefItemShared* terms, MotifScaleConstItemShared* constants) {
    // Child rows follow the order of the mapping's term list, so a row's position among its
    // siblings is the position of its term.
    for (KtDLListReadCursor c(mapping.terms); !c.atEnd(); c.next())
        row->appendChild(
            new MotifScaleCoefItem(*static_cast<const KhScaleDefData::MappingTerm*>(c.data()), terms));
    // The constant is always the last row, even without terms: two terms give three rows, none
    // gives one.
    row->appendChild(new MotifScaleConstItem(mapping.constant, constants));
}

MotifBodyParamItem* NewBodyParamRow(MotifBodyParamAxisItemShared* axes,
                                    MotifBodyParamAxisLinCombItemShared* combinationAxes,
                                    MotifBodyParamItemShared* scalings,
                                    MotifScaleCoefItemShared* terms,
                                    MotifScaleConstItemShared* constants,
                                    const KhScaleDefData::BodyParams_t& scaling) {
    MotifBodyParamItem* row = new MotifBodyParamItem(scaling, scalings);
    // The table follows the index order of scaling.scalings, so direction and mapping of an axis
    // are picked by the same number.
    const KtPoint* directions[3] = {&scaling.firstAxis, &scaling.secondAxis, &scaling.thirdAxis};
    for (int axis = 0; axis < 3; ++axis) {
        // Codes of 2, 0 and -1 give a simple row with a variable, a simple row without one and a
        // linear combination. Rows are appended in axis order either way.
        if (scaling.scalings[axis].code < 0)
            row->appendChild(NewAxisLinCombRow(combinationAxes, axis, scaling, terms, constants));
        else
            row->appendChild(
                new MotifBodyParamAxisItem(axis, *directions[axis], scaling.scalings[axis], axes));
    }
    return row;
}

MotifBodyParamAxisLinCombItem* NewAxisLinCombRow(MotifBodyParamAxisLinCombItemShared* combinationAxes,
                                                 int axis, const KhScaleDefData::BodyParams_t& scaling,
                                                 MotifScaleCoefItemShared* terms,
                                                 MotifScaleConstItemShared* constants) {
    const KtPoint* directions[3] = {&scaling.firstAxis, &scaling.secondAxis, &scaling.thirdAxis};
    // An axis outside 0 to 2 uses the first axis's direction and mapping, which keeps the array
    // access in range. The row still stores the number it was given, so its label is empty.
    const int index = axis >= 0 && axis < 3 ? axis : 0;
    MotifBodyParamAxisLinCombItem* row = new MotifBodyParamAxisLinCombItem(
        axis, *directions[index], scaling.scalings[index], combinationAxes);
    AppendScaleTermRows(row, scaling.scalings[index], terms, constants);
    return row;
}
