/*
 * Edits the transforms of one body as rows of a list, working on copies of the model's mapping and
 * variables until preOk() writes back. Rows point straight into the body map, so a transform may
 * be freed only once its rows are gone or no longer read. A change of variable use runs in a fixed
 * order: alter the transform, refresh the mapping copy, drop new variables nobody uses, rebuild
 * the rows. The scaling mode must be set before setModel(), which loads either system variables or
 * scaling variables by it.
 */
#include "dialogs/MotifBodyMapEditDialog.h"

#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "dialogs/DialogWidgets.h"
#include "dialogs/TransformEditing.h"
#include "editor/ProbSpecModel.h"
#include "editor/TransformLabels.h"
#include "scene/KagBody.h"
#include "scene/KagModel.h"
#include "widgets/KwArgList.h"
#include "widgets/KwMessageBox.h"
#include "widgets/KwStyle.h"

namespace {

// Every body map of the mapping in its list order.
template <class F> void forEachBodyMap(const KaGraphicMapping& mapping, F f) {
    KtDLListReadCursor cursor(mapping.bodyMaps);
    // The list stores pointers, and the cursor gives the address of the stored pointer, hence the
    // double dereference.
    for (cursor.first(); !cursor.atEnd(); cursor.next())
        f(**static_cast<KaUnlockedBodyMap* const*>(cursor.data()));
}

// The variable ids that drive a transform: a single variable above 0, or every term id of a
// combination that names a variable.
std::vector<int> drivingIds(const KaUnlockedTransform& t) {
    // A variable named by two terms appears twice here; sharedUseSuffix() filters repeated names
    // itself.
    std::vector<int> ids;
    if (const KaSysVarComb* comb = t.sysVarComb()) {
        for (int k = 0; k < comb->numTerms(); ++k)
            if (comb->termId(k) > 0)
                ids.push_back(comb->termId(k));
    } else if (t.sysVarId() > 0) {
        ids.push_back(t.sysVarId());
    }
    return ids;
}

bool hasTermId(const KaSysVarComb& comb, int id) {
    for (int k = 0; k < comb.numTerms(); ++k)
        if (comb.termId(k) == id)
            return true;
    return false;
}

// Whether the transform reads the variable (id above 0), without gathering its ids.
bool usesVariable(const KaUnlockedTransform& t, int id) {
    // An undriven transform has id 0, so without this test a query for 0 would match all undriven
    // transforms.
    if (id <= 0)
        return false;
    if (const KaSysVarComb* comb = t.sysVarComb())
        return hasTermId(*comb, id);
    return t.sysVarId() == id;
}

// "x" of the short type name and bare axis letter, in lower case ("tx", "crz").
KtStr shortKind(const KaUnlockedTransform& t) {
    KtStr kind = t.typeName(true);
    kind += t.axisName(true);
    kind.toLower();
    return kind;
}

// Takes the transform out of the list, the later ones moving up one place.
void takeOut(KaUnlockedTransformList& list, const KaUnlockedTransform* t) {
    // Compacts in place and frees nothing: taking B out of A, B, C leaves A, C, and the caller
    // must own B. If the transform is not in the list, the count stays the same.
    int to = 0;
    for (int from = 0; from < list.count(); ++from)
        if (list[from] != t)
            list[to++] = list[from];
    list.resize(to);
}

KtStr sceneBodyName(const ProbSpecModel* model, int bodyId) {
    const KagModel* scene = model ? model->sceneModel() : nullptr;
    const KagBody* body = scene ? scene->body(bodyId) : nullptr;
    // A missing model, scene or body gives an empty string, which preOk() can put into a variable
    // name as it is.
    return body ? body->name() : KtStr("");
}

} // namespace

// ---- Conversion to and from a position constraint's mappings ----

void BodyMapFromVarMappings(KaUnlockedBodyMap& map, int bodyId, const KtArray<int>& order,
                            const KtArray<KhScaleDefData::Mapping>& mappings) {
    // The order array holds codes from 1 to 6, and the mapping of a code sits one place lower:
    // code 4 reads mappings[3]. Whatever the map held before is discarded.
    map.clear();
    map.setBodyId(bodyId);
    for (int i = 0; i < order.count(); ++i) {
        const int code = order[i];
        if (code < 1 || code > 6 || code > mappings.count())
            continue;
        const KhScaleDefData::Mapping& m = mappings[code - 1];
        // The sign tells the two forms apart: zero or more is a single variable id, and a negative
        // code means a combination, whose ids come from the terms.
        if (m.code >= 0) {
            map.addTransform(code, m.code);
            continue;
        }
        KtDArray<int> ids;
        KtDArray<float> coefficients;
        KtDLListReadCursor cursor(m.terms);
        for (cursor.first(); !cursor.atEnd(); cursor.next()) {
            const KhScaleDefData::MappingTerm& term =
                *static_cast<const KhScaleDefData::MappingTerm*>(cursor.data());
            ids.append(term.sysVar);
            coefficients.append(term.factor.value);
        }
        map.addCombTransform(code, ids, coefficients, m.constant.value);
    }
}

void BodyMapToVarMappings(KtArray<int>& order, KtArray<KhScaleDefData::Mapping>& mappings,
                          const KaUnlockedBodyMap& map) {
    // Both arrays grow if they are too short and are not shrunk.
    if (order.count() < map.count())
        order.resize(map.count());
    if (mappings.count() < 6)
        mappings.resize(6);
    for (int i = 0; i < map.count(); ++i) {
        const KaUnlockedTransform* t = map[i];
        // The code doubles as an index below, so the map's transforms must have codes from 1 to 6.
        const int code = t->dofCode();
        order[i] = code;
        KhScaleDefData::Mapping& m = mappings[code - 1];
        // The mapping may come with old terms; new ones are appended, so it has to be emptied
        // first.
        m.terms.clear();
        const KaSysVarComb* comb = t->sysVarComb();
        if (!comb) {
            m.code = t->sysVarId() > 0 ? t->sysVarId() : 0;
            m.constant = KhScaleDefData::ScaleFloat(0.0f);
            continue;
        }
        // One term gives -2 and three give -4. The added 1 keeps even an empty combination
        // negative, at -1, so BodyMapFromVarMappings() still reads it as a combination.
        m.code = -(comb->numTerms() + 1);
        m.constant = KhScaleDefData::ScaleFloat(comb->constant());
        for (int k = 0; k < comb->numTerms(); ++k) {
            KhScaleDefData::MappingTerm term;
            term.sysVar = comb->termId(k);
            term.factor = KhScaleDefData::ScaleFloat(comb->termCoefficient(k));
            m.terms.append(term);
        }
    }
}

// ---- Rows ----

MotifBodyMapEditDialog::TransformItem::~TransformItem() = default;

MotifBodyMapEditDialog::StandardTrans::StandardTrans(KaUnlockedTransform* transform,
                                                     MotifBodyMapEditDialog* dialog)
    : TransformItem(transform, dialog) {
    setLeaf(true);
}

MotifBodyMapEditDialog::StandardTrans::~StandardTrans() = default;

KtStr MotifBodyMapEditDialog::StandardTrans::text() const {
    return FormatTransformLabel(_transform, _dialog->_model, _dialog->scalingMode) +
           _dialog->sharedUseSuffix(_transform);
}

void MotifBodyMapEditDialog::StandardTrans::remove(KwHList& list) {
    const ProbSpecModel* model = _dialog->_model;
    // The warning does not stop the removal. It appears only when no other transform shares the
    // variable, and it must be decided here, while the transform is still in place.
    if (!_dialog->scalingMode && model && _dialog->sharedUseSuffix(_transform).length() == 0 &&
        _transform->sysVarId() > 0 && model->typeOneUseCount(_transform->sysVarId()) > 0)
        KwReportWarning(_dialog->dialogWidget(),
                        "There is a type one body associated with this transformation.", nullptr);
    // The row leaves the list before its transform is freed, since text() reads the transform.
    list.removeItem(this);
    // Out of the dialog's map, the transform is the row's to free.
    const std::unique_ptr<KaUnlockedTransform> removed(_transform);
    _transform = nullptr;
    takeOut(_dialog->_bodyMap, removed.get());
}

void MotifBodyMapEditDialog::StandardTrans::edit() {
    _dialog->_editVariable(_transform);
}

MotifBodyMapEditDialog::CombinationTrans::CombinationTrans(KaUnlockedTransform* transform,
                                                           MotifBodyMapEditDialog* dialog)
    : TransformItem(transform, dialog) {
    setLeaf(false);
}

MotifBodyMapEditDialog::CombinationTrans::~CombinationTrans() = default;

KtStr MotifBodyMapEditDialog::CombinationTrans::text() const {
    KtStr label(_transform->isTranslation() ? "T" : "R");
    label += _transform->axisName(true);
    label += ": Combination";
    return label;
}

void MotifBodyMapEditDialog::CombinationTrans::remove(KwHList& list) {
    list.removeItem(this);
    // Out of the dialog's map, the transform is the row's to free.
    const std::unique_ptr<KaUnlockedTransform> removed(_transform);
    // Rows under this one still point at the transform that is freed when this method returns.
    // removeSelected() deletes them right after, and nothing may read them in between.
    _transform = nullptr;
    takeOut(_dialog->_bodyMap, removed.get());
}

MotifBodyMapEditDialog::SysVarComb::SysVarComb(KaUnlockedTransform* transform,
                                               MotifBodyMapEditDialog* dialog, int position)
    : CombinationTrans(transform, dialog), _position(position) {
    setLeaf(true);
}

MotifBodyMapEditDialog::SysVarComb::~SysVarComb() = default;

KtStr MotifBodyMapEditDialog::SysVarComb::text() const {
    const KaSysVarComb* comb = _transform->sysVarComb();
    const ProbSpecModel* model = _dialog->_model;
    const int id = comb->termId(_position);
    const float coefficient = comb->termCoefficient(_position);
    KtStr label;
    // A variable known to the model is labelled with the model's data. One made in this dialog is
    // not in the model yet and shows as "New".
    if (_dialog->scalingMode && model && id >= 1 && id <= model->scaleVarCount())
        label = FormatCombinationTermLabel(model->scaleVarName(id).charsOrEmpty(),
                                           model->scaleVarDescription(id).chars(), true,
                                           coefficient);
    else if (!_dialog->scalingMode && model && model->isSysVarValid(id))
        label = FormatSysVarTermLabel(id, model->sysVarDescription(id).charsOrEmpty(), coefficient);
    else
        label = FormatCombinationTermLabel("New", nullptr, true, coefficient);
    return label + _dialog->sharedUseSuffix(_transform);
}

void MotifBodyMapEditDialog::SysVarComb::remove(KwHList& list) {
    list.removeItem(this);
    // Only the term goes; the transform stays in the map. The rows of later terms are now one
    // position off until _afterRemoval() rebuilds them.
    if (KaSysVarComb* comb = _transform->sysVarComb())
        comb->removeTerm(_position);
}

void MotifBodyMapEditDialog::SysVarComb::edit() {
    _dialog->_editTerm(_transform, _position);
}

MotifBodyMapEditDialog::SysVarConst::SysVarConst(KaUnlockedTransform* transform,
                                                 MotifBodyMapEditDialog* dialog)
    : CombinationTrans(transform, dialog) {
    setLeaf(true);
}

MotifBodyMapEditDialog::SysVarConst::~SysVarConst() = default;

KtStr MotifBodyMapEditDialog::SysVarConst::text() const {
    return KtStr().format("Offset: %g", double(_transform->sysVarComb()->constant()));
}

void MotifBodyMapEditDialog::SysVarConst::edit() {
    _dialog->_editConstant(_transform);
}

// ---- The dialog ----

MotifBodyMapEditDialog::MotifBodyMapEditDialog() {
    setButtons(2);
    setResizable(true);
    // The id -1 stands for no body: _refreshMappingCopy() skips negative ids, so nothing is filed
    // under it.
    _bodyMap.setBodyId(-1);
}

MotifBodyMapEditDialog::~MotifBodyMapEditDialog() {
    _editTarget = nullptr;
}

void MotifBodyMapEditDialog::createContents(Widget contentForm) {
    _list.setMoveButtons("Move", _afterMove, this, _mayMove, this, _moveState, this, nullptr,
                         nullptr);
    // The three buttons pair an action with a test. Both go through selectedRow(), so a button is
    // enabled by the same condition its action checks again.
    _removeButton = _list.addButton("Remove", _removeActivated, _mayRemove, this, false);
    _list.addSpacer();
    _convertButton =
        _list.addButton("Convert To Lin. Comb.", _convertActivated, _mayConvert, this, false);
    _editButton = _list.addButton("Edit...", _editActivated, _mayEdit, this, true);
    _list.setSelectionCallback(_selectionChanged, this);
    _list.constantSize = true; // "listSizePolicy" 1
    _list.sampleWidth = 40;
    _list.visibleItemCount = 7;
    _list.childAreaWanted = true;
    _list.listName = "list";
    KwArgList listArgs;
    listArgs.attachForm("LRTB");
    _list.create(contentForm, "list", listArgs);

    KwArgList frameArgs;
    frameArgs.add(XmNshadowType, 5);
    frameArgs.attachForm("LRTB");
    frameArgs.add(XmNmarginWidth, 5);
    frameArgs.add(XmNmarginHeight, 5);
    Widget frame = XmCreateFrame(_list.childArea(), const_cast<char*>("frame"), frameArgs.args(),
                                 Cardinal(frameArgs.count()));
    Widget frameForm = XmCreateForm(frame, const_cast<char*>("frameForm"), nullptr, 0);
    KwArgList upperArgs;
    upperArgs.attachForm("LRTB");
    Widget upperForm = XmCreateForm(frameForm, const_cast<char*>("upperForm"), upperArgs.args(),
                                    Cardinal(upperArgs.count()));

    // Translations and rotations differ only in this data, so one loop builds both button rows.
    // The buttons pointer leads to the member array that receives the widgets.
    struct Row {
        const char* label;
        const char* labelText;
        const char* form;
        Widget* buttons;
        KwAlignedColumn* column;
        int kindOffset; // 0 translations, 3 rotations
    };
    const Row rows[2] = {
        {"translationsLabel", "Add Translations:", "transButtonForm", _transButtons,
         &_transColumn, 0},
        {"rotationsLabel", "Add Rotations:", "rotButtonForm", _rotButtons, &_rotColumn, 3},
    };
    // Null for the first row, which therefore attaches to the form; the second row hangs below the
    // first.
    Widget above = nullptr;
    for (const Row& row : rows) {
        KwArgList labelArgs;
        labelArgs.attachForm("L");
        AttachToWidgetOrForm(labelArgs, "T", above, 5);
        Widget label = CreateDialogLabel(upperForm, row.label, row.labelText, labelArgs);
        KwArgList formArgs;
        formArgs.attachWidget("L", label, 5);
        formArgs.attachForm("R");
        AttachToWidgetOrForm(formArgs, "T", above, 5);
        Widget buttonForm = XmCreateForm(upperForm, const_cast<char*>(row.form), formArgs.args(),
                                         Cardinal(formArgs.count()));
        const char* names[3] = {"xButton", "yButton", "zButton"};
        const char* letters[3] = {"X", "Y", "Z"};
        Widget left = nullptr;
        for (int axis = 0; axis < 3; ++axis) {
            KwArgList args;
            args.attachForm("TB");
            AttachToWidgetOrForm(args, "L", left, 0);
            args.add(XmNmarginWidth, 10);
            args.add(XmNshadowThickness, KwGetShadowThickness());
            args.add(XmNhighlightThickness, KwGetHighlightThickness());
            args.add(XmNlabelString, XtArgVal(args.xmString(letters[axis])));
            Widget button = XmCreatePushButton(buttonForm, const_cast<char*>(names[axis]),
                                               args.args(), Cardinal(args.count()));
            // Kind and axis travel as one number from 0 to 5. The Y rotation is 3 + 1 = 4, which
            // _addPressed() takes apart again: 4 is at least 3, and 4 % 3 is 1.
            connect(button, XmNactivateCallback, &MotifBodyMapEditDialog::_addPressed,
                    reinterpret_cast<XtPointer>(static_cast<intptr_t>(row.kindOffset + axis)));
            XtManageChild(button);
            row.buttons[axis] = button;
            row.column->add(button);
            left = button;
        }
        XtManageChild(buttonForm);
        row.column->align();
        above = buttonForm;
    }
    XtManageChild(upperForm);
    XtManageChild(frameForm);
    XtManageChild(frame);
    _list.setManaged(true);
    // The map may have been set before the widgets existed, so the rows are put into the new list
    // now.
    _rebuildList();
}

Widget MotifBodyMapEditDialog::removeButton() const {
    return _removeButton ? _removeButton->widget() : nullptr;
}

Widget MotifBodyMapEditDialog::convertButton() const {
    return _convertButton ? _convertButton->widget() : nullptr;
}

Widget MotifBodyMapEditDialog::editButton() const {
    return _editButton ? _editButton->widget() : nullptr;
}

void MotifBodyMapEditDialog::_createSubDialogs() {
    // The chooser is created last, so its widget shows that all three exist. Without a parent
    // widget nothing is made, and the edit methods test their own dialog before using it.
    if (!dialogWidget() || _chooser.dialogWidget())
        return;
    _constantDialog.setTitle("Edit Constant");
    _constantDialog.setResizable(true);
    _constantDialog.setUserData(this);
    _constantDialog.setOkCallback(_constantOk);
    _constantDialog.setCancelCallback(_hideConstant);
    _constantDialog.create(dialogWidget(), "edit_sysvar_constant_dialog");
    _termDialog.setTitle("Edit Combination");
    _termDialog.setResizable(true);
    _termDialog.setUserData(this);
    _termDialog.setOkCallback(_termOk);
    _termDialog.setCancelCallback(_hideTerm);
    _termDialog.create(dialogWidget(), "combinationEditDialog");
    _chooser.setTitle("Edit System Variable");
    _chooser.setResizable(true);
    _chooser.setUserData(this);
    _chooser.setOkCallback(_chooserOk);
    _chooser.create(dialogWidget(), "standard_trans_edit_dialog");
}

void MotifBodyMapEditDialog::show() {
    _rebuildList();
    KwDialog<MotifBodyMapEditDialog>::show();
}

// ---- Loading ----

void MotifBodyMapEditDialog::setModel(ProbSpecModel* model) {
    // An open editor may aim at a transform of the old contents, so the sub-dialogs go before
    // anything is replaced.
    _hideSubDialogs();
    _model = model;
    _mapping.clear();
    _sysVars = SysVarList();
    if (!model)
        return;
    if (!scalingMode) {
        // Editing works on copies, so the model stays unchanged unless preOk() runs.
        if (model->mapping())
            _mapping = *model->mapping();
        _sysVars = model->sysVars;
        return;
    }
    // A constraint whose body names no scene body has no id to file its map under; its
    // variables are still kept by the count rule of the scaling variables.
    const KagModel* scene = model->sceneModel();
    const KtDArray<KhScaleDefData::PositionConst_t>& constraints =
        model->scaleDef().positionConstraints;
    for (int i = 0; i < constraints.count(); ++i) {
        const KhScaleDefData::PositionConst_t& c = constraints[i];
        const KagBody* body = scene && !c.bodyName.isNull() ? scene->findBody(c.bodyName.chars())
                                                           : nullptr;
        if (!body)
            continue;
        KaUnlockedBodyMap map;
        // Each constraint is turned into a body map, so that the search for shared variables works
        // the same way in both modes.
        BodyMapFromVarMappings(map, body->id(), c.transformOrder, c.mappings);
        _mapping.addBodyMap(map);
    }
    // The id in this list is the scaling variable's own number, so ids in the converted maps can
    // be looked up here directly.
    for (int i = 1; i <= model->scaleVarCount(); ++i) {
        _sysVars.ensure(i);
        _sysVars[i].name = model->scaleVarName(i);
        _sysVars[i].description = model->scaleVarDescription(i);
    }
}

void MotifBodyMapEditDialog::setBodyMap(const KaUnlockedBodyMap& map) {
    _hideSubDialogs();
    _bodyMap = map;
    // The loop runs backwards because takeOut() moves later transforms up one place; going
    // forwards would skip the one after each removal.
    for (int i = _bodyMap.count() - 1; i >= 0; --i) {
        KaUnlockedTransform* t = _bodyMap[i];
        // A simple transform without a variable gets no row, so it is taken out here. A
        // combination stays even if it has no terms.
        if (t->isSimple() && t->sysVarId() == 0) {
            const std::unique_ptr<KaUnlockedTransform> undriven(t);
            takeOut(_bodyMap, t);
        }
    }
    _rebuildList();
}

void MotifBodyMapEditDialog::clearBodyMap() {
    _hideSubDialogs();
    _bodyMap = KaUnlockedBodyMap();
    _bodyMap.setBodyId(-1);
    _rebuildList();
}

KaUnlockedBodyMap& MotifBodyMapEditDialog::bodyMap() {
    // The edited map leaves out undriven transforms, so it is completed before the caller gets it.
    // The reference is to the dialog's own map, not a copy.
    _bodyMap.completeTransforms();
    return _bodyMap;
}

// ---- The list ----

bool MotifBodyMapEditDialog::_hasRowFor(const KaUnlockedTransform* t, int before) const {
    // Only the transforms ahead of this one are compared, so the first of an axis and kind gets
    // the row and later ones do not. Three axes and two kinds make at most six rows.
    for (int i = 0; i < before; ++i) {
        const KaUnlockedTransform* u = _bodyMap[i];
        if (u->axis() == t->axis() && u->isTranslation() == t->isTranslation())
            return true;
    }
    return false;
}

void MotifBodyMapEditDialog::_addRows(KaUnlockedTransform* t, bool expanded) {
    if (t->isSimple()) {
        _list.addItem(new StandardTrans(t, this));
        return;
    }
    CombinationTrans* row = new CombinationTrans(t, this);
    const KaSysVarComb* comb = t->sysVarComb();
    // One row for each term and a last one for the offset. They are attached before the parent
    // enters the list, so it arrives complete with its expansion state.
    for (int k = 0; k < comb->numTerms(); ++k)
        row->appendChild(new SysVarComb(t, this, k));
    row->appendChild(new SysVarConst(t, this));
    row->setExpanded(expanded);
    _list.addItem(row);
}

void MotifBodyMapEditDialog::_rebuildList() {
    KwHListItem* root = _list.ownRoot();
    // Expansion is remembered by row position, as the row objects are about to be deleted. Six
    // places are enough, because _hasRowFor() allows one row for each axis and kind.
    bool expanded[6] = {false, false, false, false, false, false};
    for (int i = 0; i < root->childCount() && i < 6; ++i)
        expanded[i] = root->childAt(i)->isExpanded();
    // The list lets go of the rows before they are deleted, so it does not hold pointers to freed
    // items.
    if (_list.isCreated())
        _list.removeAllItems();
    root->deleteChildren();
    int position = 0;
    for (int i = 0; i < _bodyMap.count(); ++i) {
        KaUnlockedTransform* t = _bodyMap[i];
        if (_hasRowFor(t, i))
            continue;
        // The position counts rows, not transforms. If the second of three transforms has no row,
        // the third takes the state saved at position 1.
        _addRows(t, position < 6 && expanded[position]);
        ++position;
    }
    _list.setRoot(root);
    if (_list.isCreated())
        _list.buttons.updateButtons();
}

MotifBodyMapEditDialog::TransformItem* MotifBodyMapEditDialog::selectedRow() {
    if (!_list.isCreated() || _list.selectedItemCount() != 1)
        return nullptr;
    KwHListItem* item = static_cast<KwHListItem*>(_list.selectedClosure());
    // The cast down relies on the list holding nothing but TransformItem rows, which is all that
    // _addRows() puts in.
    TransformItem* row = item ? static_cast<TransformItem*>(item) : nullptr;
    return row ? row->itself() : nullptr;
}

// ---- Copies ----

void MotifBodyMapEditDialog::_refreshMappingCopy() {
    if (_bodyMap.bodyId() < 0)
        return;
    // The completion runs on a copy, so the undriven transforms do not come back into the edited
    // map.
    KaUnlockedBodyMap completed(_bodyMap);
    completed.completeTransforms();
    // Removing first replaces the body's entry; adding alone would leave the old one in the
    // mapping as well.
    _mapping.removeBodyMap(completed.bodyId());
    _mapping.addBodyMap(completed);
}

bool MotifBodyMapEditDialog::_isProtected(int id) const {
    if (!_model)
        return true;
    // Variables the model already has must survive even if unused. With five scaling variables, id
    // 5 is protected and id 6 was made here. With no model all ids count as protected.
    if (scalingMode)
        return id <= _model->scaleVarCount();
    return _model->sysVars.isValid(id);
}

void MotifBodyMapEditDialog::_removeUnusedNewSysVars() {
    const int highest = _sysVars.highestId();
    // Sized one above the highest id so that an id is its own index; the bounds test in mark()
    // drops ids outside that range.
    std::vector<bool> used(size_t(highest) + 1, false);
    auto mark = [&used, highest](int id) {
        if (id >= 0 && id <= highest)
            used[size_t(id)] = true;
    };
    // All bodies are scanned, because a variable made here may also have been given to a body
    // edited earlier.
    forEachBodyMap(_mapping, [&mark](const KaUnlockedBodyMap& map) {
        for (int i = 0; i < map.count(); ++i) {
            const KaUnlockedTransform* t = map[i];
            if (const KaSysVarComb* comb = t->sysVarComb()) {
                for (int k = 0; k < comb->numTerms(); ++k)
                    mark(comb->termId(k));
            } else if (t->sysVarId() != 0) {
                mark(t->sysVarId());
            }
        }
    });
    for (int id = 1; id <= highest; ++id) {
        if (!_sysVars.isValid(id) || _isProtected(id) || used[size_t(id)])
            continue;
        if (!scalingMode && _model && _model->typeOneUseCount(id) > 0)
            continue;
        _sysVars.remove(id);
    }
}

void MotifBodyMapEditDialog::_afterRemoval() {
    // The search for unused variables reads the mapping copy, so the copy must be brought up to
    // date first. The rows come last, since their labels depend on both.
    _refreshMappingCopy();
    _removeUnusedNewSysVars();
    _rebuildList();
}

bool MotifBodyMapEditDialog::_holds(const KaUnlockedTransform* t) const {
    if (!t)
        return false;
    // Compares addresses without reading through t, so it can be asked about a pointer whose
    // transform has already been freed.
    for (int i = 0; i < _bodyMap.count(); ++i)
        if (_bodyMap[i] == t)
            return true;
    return false;
}

// ---- Adding, removing, converting ----

void MotifBodyMapEditDialog::_addPressed(XtPointer clientData, XtPointer) {
    const int code = static_cast<int>(reinterpret_cast<intptr_t>(clientData));
    addTransform(code >= 3, code % 3);
}

void MotifBodyMapEditDialog::addTransform(bool rotation, int axis) {
    if (axis < 0 || axis > 2)
        return;
    // This only looks up a free id; it is claimed by ensure() further down, so the early return
    // uses up nothing.
    const int id = _sysVars.firstUnusedId();
    for (int i = 0; i < _bodyMap.count(); ++i)
        if (_bodyMap[i]->axis() == axis && _bodyMap[i]->isRotation() == rotation)
            return; // that kind along that axis has its row: the id stays free
    std::unique_ptr<KaUnlockedTransform> made;
    if (rotation)
        made = std::make_unique<KaRotation>(axis, id);
    else
        made = std::make_unique<KaTranslation>(axis, id);
    KaUnlockedTransform* t = made.get();
    _sysVars.ensure(id);
    SysVar& var = _sysVars[id];
    if (scalingMode)
        var.name.format("%d", id);
    // Marks the variable as made in the dialog until preOk() commits it.
    var.committed = false;
    var.description = _model ? FormatBodyTransformName(*_model, _bodyMap.bodyId(), *t, false)
                             : KtStr();
    // Ownership passes to the map here; t stays usable for the row because the map keeps the same
    // object.
    _bodyMap.append(made.release());
    _refreshMappingCopy();
    _addRows(t, false);
}

void MotifBodyMapEditDialog::removeSelected() {
    TransformItem* row = selectedRow();
    if (!row || !row->canRemove())
        return;
    // A sub-dialog may be editing the very transform that is about to be freed, so its target is
    // cleared first.
    _hideSubDialogs();
    {
        // Out of the list, the row and the rows below it are this call's to free.
        const std::unique_ptr<TransformItem> removed(row);
        removed->remove(_list);
        removed->deleteChildren();
    }
    _afterRemoval();
}

void MotifBodyMapEditDialog::convertSelected() {
    TransformItem* row = selectedRow();
    if (!row || !row->canConvert())
        return;
    _hideSubDialogs();
    KaUnlockedTransform* old = row->transform();
    ConvertTransformToCombination(_bodyMap, old);
    // The rows go with the rebuild; only then is the old transform freed, as this call ends.
    const std::unique_ptr<KaUnlockedTransform> replaced(old);
    _rebuildList();
}

void MotifBodyMapEditDialog::editSelected() {
    TransformItem* row = selectedRow();
    if (row && row->canEdit())
        row->edit();
}

void MotifBodyMapEditDialog::_followRows() {
    // The transforms that have rows take the row order in the places they held; transforms
    // without a row (a second one of an axis and kind) keep their places.
    std::vector<KaUnlockedTransform*> rowed;
    KwHListItem* root = _list.ownRoot();
    for (int i = 0; i < root->childCount(); ++i)
        rowed.push_back(static_cast<TransformItem*>(root->childAt(i))->transform());
    // Take A, B, A2, C in the map, where A2 has no row, and the new row order C, A, B. The places
    // 0, 1 and 3 are refilled in turn and give C, A, A2, B. Values come from the row vector, so
    // overwriting a place loses nothing.
    size_t next = 0;
    for (int i = 0; i < _bodyMap.count() && next < rowed.size(); ++i) {
        bool hasRow = false;
        for (KaUnlockedTransform* t : rowed)
            hasRow = hasRow || t == _bodyMap[i];
        if (hasRow)
            _bodyMap[i] = rowed[next++];
    }
}

// ---- Sub-dialogs ----

void MotifBodyMapEditDialog::_hideSubDialogs() {
    _editTarget = nullptr;
    _editTermPosition = -1;
    if (_chooser.isShown())
        _chooser.hide();
    if (_termDialog.isShown())
        _termDialog.hide();
    if (_constantDialog.isShown())
        _constantDialog.hide();
}

void MotifBodyMapEditDialog::_editVariable(KaUnlockedTransform* t) {
    _createSubDialogs();
    if (!_chooser.dialogWidget() || !t)
        return;
    _hideSubDialogs();
    // The target is set after _hideSubDialogs(), which clears it. The other two edit methods keep
    // the same order.
    _editTarget = t;
    _chooser.setSysVars(_sysVars, scalingMode);
    _chooser.select(t->sysVarId());
    _chooser.show();
}

void MotifBodyMapEditDialog::_editTerm(KaUnlockedTransform* t, int position) {
    _createSubDialogs();
    const KaSysVarComb* comb = t ? t->sysVarComb() : nullptr;
    // The position comes from a row, so it is checked against the current terms before it is used
    // as an index.
    if (!_termDialog.dialogWidget() || !comb || position < 0 || position >= comb->numTerms())
        return;
    _hideSubDialogs();
    _editTarget = t;
    _editTermPosition = position;
    _termDialog.setSysVars(_sysVars);
    _termDialog.setFactor(comb->termCoefficient(position));
    _termDialog.select(comb->termId(position));
    _termDialog.show();
}

void MotifBodyMapEditDialog::_editConstant(KaUnlockedTransform* t) {
    _createSubDialogs();
    const KaSysVarComb* comb = t ? t->sysVarComb() : nullptr;
    if (!_constantDialog.dialogWidget() || !comb)
        return;
    _hideSubDialogs();
    _editTarget = t;
    // The offset goes through OffsetShown() on the way in and OffsetStored() on the way back. The
    // two must stay paired, or each edit would change the unit of a rotation's offset.
    _constantDialog.setConstant(OffsetShown(*t, comb->constant()));
    // The dialog judges the value as stored: a rotation's degrees as radians.
    _constantDialog.setStoredPerShown(OffsetStoredPerShown(*t));
    _constantDialog.show();
}

void MotifBodyMapEditDialog::_chooserOk(StdVarChooserDialog* chooser, void* data) {
    auto* self = static_cast<MotifBodyMapEditDialog*>(data);
    chooser->hide();
    KaUnlockedTransform* t = self->_editTarget;
    self->_editTarget = nullptr;
    const int id = chooser->selectedId();
    // The map may have changed while the chooser was open, so the target is looked up again before
    // it is touched. An id of 0 or less means there is no choice to apply.
    if (!self->_holds(t) || !t->isSimple() || id <= 0)
        return;
    t->setSysVarId(id);
    self->_refreshMappingCopy();
    self->_removeUnusedNewSysVars();
    self->_rebuildList();
}

void MotifBodyMapEditDialog::_termOk(MotifCombinationEditDialog* dialog, void* data) {
    auto* self = static_cast<MotifBodyMapEditDialog*>(data);
    dialog->hide();
    KaUnlockedTransform* t = self->_editTarget;
    // Both parts of the target are copied before they are cleared, so a second OK finds nothing to
    // change.
    const int position = self->_editTermPosition;
    self->_editTarget = nullptr;
    self->_editTermPosition = -1;
    if (!self->_holds(t) || !t->sysVarComb() || position < 0 ||
        position >= t->sysVarComb()->numTerms())
        return;
    // With no variable selected the term keeps its own, so the factor can be changed alone.
    const int id = dialog->selectedId() > 0 ? dialog->selectedId()
                                             : t->sysVarComb()->termId(position);
    SetCombinationTerm(t, position, id, dialog->factor());
    // A variable the term no longer uses may be one the dialog made: it goes like any other.
    self->_refreshMappingCopy();
    self->_removeUnusedNewSysVars();
    self->_rebuildList();
}

void MotifBodyMapEditDialog::_constantOk(ConstantEditDialog* dialog, void* data) {
    auto* self = static_cast<MotifBodyMapEditDialog*>(data);
    dialog->hide();
    KaUnlockedTransform* t = self->_editTarget;
    self->_editTarget = nullptr;
    if (!self->_holds(t) || !t->sysVarComb())
        return;
    const float value = dialog->constant();
    t->sysVarComb()->setConstant(OffsetStored(*t, value));
    // An offset changes neither the variables used nor the number of rows, so redrawing is enough.
    // The mapping copy picks the value up at its next refresh, at the latest in preOk().
    self->_list.refreshRows();
}

void MotifBodyMapEditDialog::_hideTerm(MotifCombinationEditDialog* dialog, void* data) {
    // With a null target a later OK does nothing, because _holds() answers false for null.
    static_cast<MotifBodyMapEditDialog*>(data)->_editTarget = nullptr;
    dialog->hide();
}

void MotifBodyMapEditDialog::_hideConstant(ConstantEditDialog* dialog, void* data) {
    static_cast<MotifBodyMapEditDialog*>(data)->_editTarget = nullptr;
    dialog->hide();
}

// ---- Labels ----

bool MotifBodyMapEditDialog::equivalent(const KaUnlockedTransform& a,
                                        const KaUnlockedTransform& b) {
    if (a.axis() != b.axis())
        return false;
    // Equal type codes are taken to mean that both are simple or both are combinations, so testing
    // one of them is enough.
    if (a.typeCode() == b.typeCode()) {
        if (a.isSimple())
            return a.sysVarId() == b.sysVarId();
        const KaSysVarComb& ca = *a.sysVarComb();
        const KaSysVarComb& cb = *b.sysVarComb();
        // Two combinations are compared by the variables they name; order, factors and offsets do
        // not count. Both directions are needed: 3 against 3 and 5 passes this loop and fails in
        // the next.
        for (int k = 0; k < ca.numTerms(); ++k)
            if (!hasTermId(cb, ca.termId(k)))
                return false;
        for (int k = 0; k < cb.numTerms(); ++k)
            if (!hasTermId(ca, cb.termId(k)))
                return false;
        return true;
    }
    if (a.isTranslation() != b.isTranslation())
        return false;
    const KaUnlockedTransform& single = a.isSimple() ? a : b;
    const KaSysVarComb& comb = *(a.isSimple() ? b : a).sysVarComb();
    // A combination equals a single variable only if it adds nothing to it: one term with a factor
    // of exactly 1 and an offset of 0.
    return comb.numTerms() == 1 && comb.constant() == 0.0f && comb.termCoefficient(0) == 1.0f &&
           comb.termId(0) == single.sysVarId();
}

KtStr MotifBodyMapEditDialog::sharedUseSuffix(const KaUnlockedTransform* t) const {
    if (!t || !_model)
        return KtStr("");
    std::string gathered;
    for (int id : drivingIds(*t)) {
        forEachBodyMap(_mapping, [&](const KaUnlockedBodyMap& map) {
            for (int i = 0; i < map.count(); ++i) {
                const KaUnlockedTransform* u = map[i];
                if (!usesVariable(*u, id))
                    continue;
                // The mapping holds copies, so the transform cannot recognise itself by address.
                // An equivalent transform on the same body is taken to be the transform itself.
                if (equivalent(*u, *t) && map.bodyId() == _bodyMap.bodyId())
                    continue;
                const KtStr name = FormatBodyTransformName(*_model, map.bodyId(), *u, true);
                // A combination that shares two variables with t would otherwise be named twice,
                // once for each id.
                if (gathered.find(name.charsOrEmpty()) != std::string::npos)
                    continue;
                if (!gathered.empty())
                    gathered += ",";
                gathered += name.charsOrEmpty();
            }
        });
    }
    // Empty text means that nothing else uses the variables; StandardTrans::remove() relies on
    // this when it tests the length.
    if (gathered.empty())
        return KtStr("");
    return KtStr(" (also used by: ") + gathered.c_str() + ")";
}

// ---- Committing ----

int MotifBodyMapEditDialog::preOk() {
    _hideSubDialogs();
    // Moves, conversions and offset edits do not refresh the copy themselves, so they reach the
    // mapping here, before it is written to the model.
    _refreshMappingCopy();
    if (!_model)
        return 1;
    if (!scalingMode) {
        // An existing mapping is assigned into, which keeps its address for whoever holds the
        // pointer; a new object is made only if the model has none.
        if (_model->mapping())
            *_model->mapping() = _mapping;
        else
            _model->setMapping(new KaGraphicMapping(_mapping));
        _model->sysVars = _sysVars;
        for (int id = 1; id < _model->sysVars.elementCount(); ++id)
            if (_model->sysVars.isValid(id))
                _model->sysVars[id].committed = true;
        _model->mapping()->updateNumSysVars();
        return 1;
    }
    // Read once before the loop, because each insertion raises the model's count.
    const int known = _model->scaleVarCount();
    const int highest = _sysVars.highestId();
    for (int i = known + 1; i <= highest; ++i) {
        if (!_sysVars.isValid(i))
            continue;
        KtStr suffix("");
        // The first transform that reads the variable gives the name its ending, such as "tx" for
        // a translation along X.
        for (int k = 0; k < _bodyMap.count(); ++k)
            if (usesVariable(*_bodyMap[k], i)) {
                suffix = shortKind(*_bodyMap[k]);
                break;
            }
        const KtStr base = KtStr().format("%s_to_%s_%s",
                                          sceneBodyName(_model, _bodyMap.bodyId()).charsOrEmpty(),
                                          referenceName.charsOrEmpty(), suffix.charsOrEmpty());
        KtStr name = base;
        // A taken name gets _2, then _3 and so on. Each try starts from the base, so the endings
        // do not pile up.
        for (int n = 2; _model->hasScaleVarNamed(name); ++n)
            name = base + KtStr().format("_%d", n).chars();
        KhScaleDefData::ScaleVar var;
        var.name = name;
        // The two limits are the ends of the float range, so the new variable starts out unbounded
        // in practice.
        var.lower = KhScaleDefData::ScaleFloat(-3.4028235e38f);
        var.upper = KhScaleDefData::ScaleFloat(3.4028235e38f);
        const int number = _model->scaleVarCount() + 1;
        _model->insertScaleVar(number, var);
        // Removed ids leave gaps, while the model numbers without gaps. With five known variables
        // and only id 7 new, the variable becomes number 6 and the body map must follow.
        if (number < i) {
            KtArray<int> table;
            table.resize(i);
            // The table sends each id to itself except the last, which goes to the new number: for
            // 7 becoming 6 it reads 1, 2, 3, 4, 5, 6, 6. Ids are handled in rising order, so a
            // lower new id has already moved when its number is reused.
            for (int k = 0; k < i; ++k)
                table[k] = k + 1;
            table[i - 1] = number;
            _bodyMap.remapSysVarIds(table);
        }
        _sysVars[i].committed = true;
    }
    // The new variables now have names in the model, so their rows stop showing "New".
    _list.refreshRows();
    return 1;
}

// ---- List buttons ----

void MotifBodyMapEditDialog::_selectionChanged(KwHList*, void* data) {
    // The button tests depend on the selected row, so they are asked again at each change of
    // selection.
    static_cast<MotifBodyMapEditDialog*>(data)->_list.buttons.updateButtons();
}

void MotifBodyMapEditDialog::_removeActivated(KwList*, void* data, void*) {
    static_cast<MotifBodyMapEditDialog*>(data)->removeSelected();
}

void MotifBodyMapEditDialog::_convertActivated(KwList*, void* data, void*) {
    static_cast<MotifBodyMapEditDialog*>(data)->convertSelected();
}

void MotifBodyMapEditDialog::_editActivated(KwList*, void* data, void*) {
    static_cast<MotifBodyMapEditDialog*>(data)->editSelected();
}

bool MotifBodyMapEditDialog::_mayRemove(KwList*, void* data, KuListBtnsClient<KwList>*) {
    TransformItem* row = static_cast<MotifBodyMapEditDialog*>(data)->selectedRow();
    return row && row->canRemove();
}

bool MotifBodyMapEditDialog::_mayConvert(KwList*, void* data, KuListBtnsClient<KwList>*) {
    TransformItem* row = static_cast<MotifBodyMapEditDialog*>(data)->selectedRow();
    return row && row->canConvert();
}

bool MotifBodyMapEditDialog::_mayEdit(KwList*, void* data, KuListBtnsClient<KwList>*) {
    TransformItem* row = static_cast<MotifBodyMapEditDialog*>(data)->selectedRow();
    return row && row->canEdit();
}

int MotifBodyMapEditDialog::_mayMove(KwHList*, void* data, int) {
    TransformItem* row = static_cast<MotifBodyMapEditDialog*>(data)->selectedRow();
    return row && row->canMove() ? 1 : 0;
}

int MotifBodyMapEditDialog::_moveState(KwList*, void* data) {
    TransformItem* row = static_cast<MotifBodyMapEditDialog*>(data)->selectedRow();
    return row && row->canMove() ? 2 : 3;
}

void MotifBodyMapEditDialog::_afterMove(KwList*, void* data, int) {
    // The list has moved only its rows; the order of the transforms in the map has to be brought
    // in line with them.
    static_cast<MotifBodyMapEditDialog*>(data)->_followRows();
}
