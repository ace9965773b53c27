/*
 * Edits one held marker: its kind, id, weight, position and partner. setMarker fills the widgets
 * from the marker, and preOk builds a complete copy from them, which goes into the held marker
 * only once every check has passed. Choosing another kind while creating replaces the held marker
 * with a fresh one, and pressing Enter in a coordinate moves the held marker before any OK. The
 * model has to be set before setMarker, since the body and partner lists are filled from it.
 */
#include "dialogs/CreateMarkerDialog.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>

#include "dialogs/DialogWidgets.h"
#include "dialogs/MarkerIdCheck.h"
#include "editor/MarkerMaking.h"
#include "editor/MarkerNumbering.h"
#include "editor/MarkerTexts.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "scene/KagBody.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtTextValidator.h"
#include "widgets/KwArgList.h"
#include "widgets/KwMessageBox.h"
#include "widgets/KwTextField.h"
#include "widgets/KwXUtil.h"

// ---- CreateMarkerDialog ----

void CreateMarkerDialog::setMarker(TempMarker* m, const KtNullable<float>& scalingWeight) {
    // The kind is shown before the fields are filled, because fillFields ends by applying the
    // Double rule to currentKind(), which reads what showMarkerType has just set.
    clearFields();
    _marker = m;
    showMarkerType(m);
    _scalingWeight = scalingWeight;
    fillFields(m);
}

TempMarker* CreateMarkerDialog::marker(KtNullable<float>& scalingWeight) const {
    // The marker stays held after this call, so a later deleteMarker still frees the object the
    // caller was given.
    scalingWeight = _scalingWeight;
    return _marker;
}

void CreateMarkerDialog::deleteMarker() {
    // Only an Artificial marker takes its partner with it. A Double marker's partner was chosen
    // among the model's own markers and must outlive this one.
    std::unique_ptr<TempMarker> held(_marker);
    _marker = nullptr;
    // Declared second, so the partner goes first.
    std::unique_ptr<TempMarker> partner(held && held->isArtificial() ? MarkerPairOf(*held)
                                                                     : nullptr);
}

// ---- MotifCreateMarkerDialog ----

namespace {

const char* const coordinateNames[3] = {"X Coordinate", "Y Coordinate", "Z Coordinate"};
const float kHighestWeight = 999.999f;


// The weight cut (not rounded) to three decimals in single precision; a value too large for
// the thousandths to be exact in a float passes as it is.
float cutToThousandths(float w) {
    // For example 1.2345 scales to 1234.5, is floored to 1234 and comes back as 1.234. Floor goes
    // downwards for negative values too, so -0.0004 becomes -0.001 rather than 0.
    const float scaled = w * 1000.0f;
    // From this size on a float has no fractional bits, so floor would change nothing and the
    // division could only disturb the value. A product that overflows to infinity also leaves here
    // with w intact.
    if (std::fabs(scaled) >= 8388608.0f) // 2^23
        return w;
    return std::floor(scaled) / 1000.0f;
}

void reportWeightBound(Widget parent, const char* format, float bound) {
    KtCNumericScope numbers;
    KtStr message;
    message.format(format, double(bound));
    KwReportError(parent, message.chars());
}

bool inList(const KtList<TempMarker*>& markers, const TempMarker* marker) {
    // The result is latched in found because the visit goes on after a match. Only addresses are
    // compared, so a marker that has been deleted may be asked about.
    bool found = false;
    ForEachMarker(markers, [&](const TempMarker* m) { found = found || m == marker; });
    return found;
}

bool isProbDefBody(const ProbSpecModel* model, const KagBody* body) {
    if (!model)
        return false;
    // probDefBodies hands over a list that this function has to free, which the unique_ptr does on
    // either return. The body is matched by address and never read, so a stale pointer is a valid
    // question.
    std::unique_ptr<KtList<KagBody*>> bodies(model->probDefBodies());
    KtDLListReadCursor cursor(*bodies);
    for (cursor.first(); !cursor.atEnd(); cursor.next())
        if (*static_cast<KagBody**>(cursor.data()) == body)
            return true;
    return false;
}

// Copies the built marker into the held one with the copy operation of their kind.
void copyInto(TempMarker& held, const TempMarker& built) {
    // The held marker's kind decides the cast. This relies on built being of the same kind, which
    // holds because _buildResult starts from a clone of the held marker.
    switch (held.typeCode()) {
    case kRealMarker:
        static_cast<RealMarker&>(held).copyFrom(built);
        break;
    case kDoubleMarker:
        static_cast<DoubleMarker&>(held).copyFrom(built);
        break;
    case kArtificialMarker:
        static_cast<ArtificialMarker&>(held).copyFrom(built);
        break;
    default:
        held.copyFrom(built);
        break;
    }
}

} // namespace

// A null widget pointer means the contents have not been created. showMarkerType, fillFields,
// clearFields and preOk test _scaleField for this and skip their widget work until then.
MotifCreateMarkerDialog::MotifCreateMarkerDialog(Mode mode)
    : _mode(mode), _storedKind(kTempMarker), _positionChanged(nullptr), _typeChanged(nullptr),
      _kindMenu(nullptr), _kindButtons{nullptr, nullptr, nullptr, nullptr}, _description(nullptr),
      _idsFrame(nullptr), _scaleField(nullptr), _weightFrame(nullptr), _weightField(nullptr),
      _coordinatesFrame(nullptr), _relativeToForm(nullptr),
      _coordinateFields{nullptr, nullptr, nullptr}, _artificialFrame(nullptr), _useMenu(nullptr),
      _localItem(nullptr), _globalItem(nullptr), _doubleFrame(nullptr) {
    setButtons(2);
}

MotifCreateMarkerDialog::~MotifCreateMarkerDialog() = default;

void MotifCreateMarkerDialog::createContents(Widget contentForm) {
    KwArgList upperArgs;
    upperArgs.attachForm("TLR");
    Widget upper = XmCreateForm(contentForm, const_cast<char*>("upper_form"), upperArgs.args(),
                                Cardinal(upperArgs.count()));

    KwArgList springArgs;
    springArgs.attachForm("LTB");
    springArgs.attachPosition("R", 30, 0);
    _springBox.create(upper, "spring_box", springArgs);
    Widget spring = _springBox.form();
    // Only create mode offers a kind menu. In edit mode the kind is a plain label, so _kindButtons
    // stays null and must not be used there.
    if (_mode == CreateMode) {
        static const OptionMenuItem kinds[] = {{"temporaryItem", "Temporary"},
                                               {"realItem", "Real"},
                                               {"doubleItem", "Double"},
                                               {"artificialItem", "Artificial"}};
        // Runs parallel to kinds: entry i is the kind that menu item i stands for. The buttons are
        // then stored by kind code, not by menu position, so the first item, Temporary, lands in
        // _kindButtons[kTempMarker].
        static const MarkerType kindCodes[] = {kTempMarker, kRealMarker, kDoubleMarker,
                                               kArtificialMarker};
        Widget buttons[4];
        _kindMenu = CreateDialogOptionMenu(spring, "Type:", kinds, 4, buttons, KwArgList());
        for (int i = 0; i < 4; ++i) {
            _kindButtons[kindCodes[i]] = buttons[i];
            // The kind code travels in the client data pointer itself, and _kindChosen casts it
            // back through the same integer type. Nothing is allocated, so nothing has to be
            // freed.
            connect(buttons[i], XmNactivateCallback, &MotifCreateMarkerDialog::_kindChosen,
                    reinterpret_cast<XtPointer>(static_cast<intptr_t>(kindCodes[i])));
        }
    } else {
        KwArgList labelArgs;
        Widget label = CreateDialogLabel(spring, "label", "Type:", labelArgs);
        KwArgList descriptionArgs;
        descriptionArgs.attachWidget("L", label, 5);
        // The text is a placeholder that showMarkerType replaces with the name of the marker's
        // kind.
        _description = CreateDialogLabel(spring, "description", "WWWWWWWW", descriptionArgs);
    }
    _springBox.manage();

    KwArgList idArgs;
    idArgs.attachWidget("L", spring, 5);
    idArgs.attachForm("T");
    Widget idArea = CreateTitledFrame(upper, "IDsFrame", "ID", "workarea", idArgs, &_idsFrame);
    KwArgList scaleArgs;
    scaleArgs.attachForm("LRTB");
    _scaleField = CreateDialogTextField(idArea, "scaleTextField", 3, scaleArgs);

    KwArgList weightArgs;
    weightArgs.attachWidget("L", _idsFrame, 5);
    weightArgs.attachForm("T");
    Widget weightArea =
        CreateTitledFrame(upper, "WeightFrame", "Weight", "workarea", weightArgs, &_weightFrame);
    KwArgList weightFieldArgs;
    weightFieldArgs.attachForm("LRTB");
    _weightField = CreateDialogTextField(weightArea, "weightTextField", 10, weightFieldArgs);
    XtManageChild(upper);

    // The coordinates, with the reference body of a Temp marker above them.
    KwArgList coordinatesArgs;
    coordinatesArgs.attachWidget("T", upper, 5);
    coordinatesArgs.attachForm("L");
    Widget coordinates = CreateTitledFrame(contentForm, "coordinatesFrame", "Coordinates",
                                           "workarea", coordinatesArgs, &_coordinatesFrame);
    KwArgList relativeArgs;
    relativeArgs.attachForm("LRT");
    _relativeToForm = XmCreateForm(coordinates, const_cast<char*>("form"), relativeArgs.args(),
                                   Cardinal(relativeArgs.count()));
    KwArgList relativeLabelArgs;
    relativeLabelArgs.attachForm("TL");
    Widget relativeLabel =
        CreateDialogLabel(_relativeToForm, "label", "Relative to", relativeLabelArgs);
    KwArgList bodiesArgs;
    bodiesArgs.attachForm("LR");
    bodiesArgs.attachWidget("T", relativeLabel, 0);
    _bodies.setColumns(20);
    _bodies.create(_relativeToForm, "bodies", bodiesArgs);
    _bodies.manage();
    XtManageChild(_relativeToForm);

    static const char* const fieldNames[3] = {"x", "y", "z"};
    static const char* const labelNames[3] = {"x_label", "y_label", "z_label"};
    static const char* const labelTexts[3] = {"X", "Y", "Z"};
    // Each field hangs from the widget made before it: x from the reference form, y from x, z from
    // y. Only z is attached to the bottom of the frame as well, which closes the column.
    Widget above = _relativeToForm;
    for (int axis = 0; axis < 3; ++axis) {
        KwArgList fieldArgs;
        fieldArgs.attachWidget("T", above, 0);
        fieldArgs.attachForm(axis == 2 ? "RB" : "R");
        Widget field = CreateDialogTextField(coordinates, fieldNames[axis], 15, fieldArgs);
        connect(field, XmNactivateCallback, &MotifCreateMarkerDialog::_positionEntered, nullptr);
        KwArgList labelArgs;
        // The label is tied to its field on three sides, so the field has to be created first. The
        // two opposite attachments give the label the field's top and bottom edges.
        labelArgs.attachWidget("R", field, 5);
        labelArgs.attachOppositeWidget("T", field, 0);
        labelArgs.attachOppositeWidget("B", field, 0);
        CreateDialogLabel(coordinates, labelNames[axis], labelTexts[axis], labelArgs);
        _coordinateFields[axis] = field;
        above = field;
    }

    // The two partner groups share one place beside the coordinates; at most one is mapped.
    KwArgList partnerArgs;
    // A widget managed with this off keeps its geometry in the layout but stays invisible.
    // _showGroupsFor turns it on for the frame that suits the kind, so showing a group needs no
    // new layout.
    partnerArgs.add(XmNmappedWhenManaged, False);
    partnerArgs.attachWidget("T", upper, 5);
    partnerArgs.attachWidget("L", _coordinatesFrame, 5);
    partnerArgs.attachOppositeWidget("R", upper, 0);
    partnerArgs.attachOppositeWidget("B", _coordinatesFrame, 0);
    Widget artificial = CreateTitledFrame(contentForm, "coordinatesFrame", "Other Marker",
                                          "workarea", partnerArgs, &_artificialFrame);
    static const OptionMenuItem uses[] = {{"LocalCoordsItem", "Local Coordinates"},
                                          {"GlobalCoordsItem", "Global Coordinates"}};
    Widget useButtons[2];
    KwArgList useArgs;
    useArgs.attachForm("TL");
    _useMenu = CreateDialogOptionMenu(artificial, "Use ", uses, 2, useButtons, useArgs);
    _localItem = useButtons[0];
    _globalItem = useButtons[1];
    ShowInOptionMenu(_useMenu, _globalItem);
    KwArgList artificialBodiesArgs;
    artificialBodiesArgs.attachForm("L");
    artificialBodiesArgs.attachWidget("T", _useMenu, 5);
    _artificialBodies.setColumns(20);
    _artificialBodies.setLabelText("on Body:");
    _artificialBodies.create(artificial, "comboBox", artificialBodiesArgs);
    _artificialBodies.manage();

    Widget doubleArea = CreateTitledFrame(contentForm, "doubleMarkerOtherFrame", "Other Marker",
                                          "workarea", partnerArgs, &_doubleFrame);
    KwArgList partnersArgs;
    partnersArgs.attachForm("LT");
    _doublePartners.setColumns(42);
    _doublePartners.create(doubleArea, "comboBox", partnersArgs);
    _doublePartners.manage();
}

void MotifCreateMarkerDialog::setModel(ProbSpecModel* model) {
    // The entries carry addresses of bodies and markers from the former model, so they are dropped
    // before the switch. Setting the same model again keeps the lists and their selection.
    if (model != _model && _bodies.isCreated()) {
        for (KwComboBox2* list : {&_bodies, &_artificialBodies, &_doublePartners})
            if (list->itemCount() > 0)
                list->clear();
    }
    _model = model;
}

int MotifCreateMarkerDialog::currentKind() const {
    if (_mode == CreateMode && _kindMenu) {
        // In create mode the menu is the authority, and the item it shows is looked up among the
        // buttons. In edit mode, or before the menu exists, the kind last stored is returned.
        const Widget shown = OptionMenuShown(_kindMenu);
        for (int kind = kRealMarker; kind <= kTempMarker; ++kind)
            if (_kindButtons[kind] == shown)
                return kind;
    }
    return _storedKind;
}

void MotifCreateMarkerDialog::show() {
    // Every showing starts at Global Coordinates, whatever was chosen the time before.
    if (_useMenu)
        ShowInOptionMenu(_useMenu, _globalItem);
    KwDialog<MotifCreateMarkerDialog>::show();
}

// ---- Showing a marker ----

void MotifCreateMarkerDialog::showMarkerType(TempMarker* m) {
    // The kind is stored before the widget test, so it is known even while there is nothing to
    // show it in. A null marker keeps the kind stored earlier and blanks the coordinates.
    if (m)
        _storedKind = m->typeCode();
    if (!_scaleField)
        return;
    if (_mode == CreateMode)
        ShowInOptionMenu(_kindMenu, _kindButtons[_storedKind]);
    else
        KwSetLabelString(_description, MarkerTypeName(_storedKind).charsOrEmpty());
    _showGroupsFor(currentKind());
    for (int axis = 0; axis < 3; ++axis) {
        const float v = !m ? TempMarker::kUnset
                        : axis == 0 ? m->localPosition.x
                        : axis == 1 ? m->localPosition.y
                                    : m->localPosition.z;
        // Each axis is tested by itself, so a position with only some coordinates set shows those
        // and leaves the others empty.
        if (v == TempMarker::kUnset)
            KwTextFieldSetString(_coordinateFields[axis], "");
        else
            KwTextFieldSetFloat(_coordinateFields[axis], nullptr, v);
    }
}

void MotifCreateMarkerDialog::_showGroupsFor(int kind) {
    // Both partner frames are hidden first, because they occupy the same place; then at most one
    // is shown, and none for a Temp or Real marker.
    KwSetValue(_artificialFrame, XmNmappedWhenManaged, False);
    KwSetValue(_doubleFrame, XmNmappedWhenManaged, False);
    if (kind == kDoubleMarker)
        KwSetValue(_doubleFrame, XmNmappedWhenManaged, True);
    else if (kind == kArtificialMarker)
        KwSetValue(_artificialFrame, XmNmappedWhenManaged, True);
    if (kind == kTempMarker)
        XtManageChild(_relativeToForm);
    else
        XtUnmanageChild(_relativeToForm);
    KwSetSensitive(_scaleField, true);
    XtSetSensitive(_idsFrame, True);
    KwSetSensitive(_weightField, true);
    KwSetTextEditable(_weightField, true);
    if (_mode == EditMode)
        // An Artificial marker's partner stays what it is while the marker is edited.
        XtSetSensitive(_artificialFrame, False);
    else
        _applyDoubleRule(kind);
}

// A Double marker needs a partner from the list: with none to choose, "Double" cannot be
// picked again while it is the kind shown.
void MotifCreateMarkerDialog::_applyDoubleRule(int kind) {
    // With an empty partner list and Double shown, the item goes insensitive; with the same empty
    // list and Real shown, it can still be picked. The button exists only in create mode, which
    // both callers check before calling.
    XtSetSensitive(_kindButtons[kDoubleMarker],
                   !(kind == kDoubleMarker && _doublePartners.itemCount() == 0));
}

void MotifCreateMarkerDialog::_showIdOf(const TempMarker& m) {
    // A fixed marker is shown by its first-field id, any other by its scale id. preOk later writes
    // the typed number to both.
    KwTextFieldSetInt(_scaleField, m.isFixed() ? MarkerFirstFieldIdOf(m) : m.scaleId());
}

void MotifCreateMarkerDialog::fillFields(TempMarker* m) {
    if (!m || !_scaleField)
        return;
    _showIdOf(*m);
    KwTextFieldSetFloat(_weightField, nullptr, m->weight);
    FillProbDefBodies(_bodies, _model);
    FillProbDefBodies(_artificialBodies, _model);
    // The reference body is found by identity: its problem-definition name, which the entry
    // shows, need not be its name in the graphic model.
    if (m->typeCode() == kTempMarker && m->referenceBody && _bodies.hasClosure(m->referenceBody))
        _bodies.selectClosure(m->referenceBody, true);

    if (_doublePartners.itemCount() > 0)
        _doublePartners.clear();
    if (_model) {
        // A marker edited in place is still listed in the model; it cannot be its own partner.
        ForEachMarker(_model->markers(), [&](TempMarker* other) {
            // Only fixed markers qualify as partners. The marker's address is stored with the row
            // and is what _buildResult gets back from the selection.
            if (other != m && other->isFixed())
                _doublePartners.addItem(FormatMarkerRow(*other, *_model).charsOrEmpty(), other);
        });
    }
    // The refilled list starts with nothing selected, so a partner counts as chosen only if this
    // Double marker already has one or the user picks one.
    UnselectComboBox(_doublePartners);
    TempMarker* partner = m->typeCode() == kDoubleMarker ? MarkerPairOf(*m) : nullptr;
    if (partner && _doublePartners.hasClosure(partner))
        _doublePartners.selectClosure(partner, true);
    // The list is known only now; the rule set with the kind saw it empty.
    if (_mode == CreateMode)
        _applyDoubleRule(currentKind());
}

void MotifCreateMarkerDialog::clearFields() {
    if (!_scaleField)
        return;
    KwTextFieldSetString(_scaleField, "");
    for (Widget field : _coordinateFields)
        KwTextFieldSetString(field, "");
    for (KwComboBox2* list : {&_bodies, &_artificialBodies, &_doublePartners})
        if (list->itemCount() > 0)
            list->clear();
}

// ---- While the user edits ----

void MotifCreateMarkerDialog::_kindChosen(XtPointer clientData, XtPointer) {
    const int kind = static_cast<int>(reinterpret_cast<intptr_t>(clientData));
    ShowInOptionMenu(_kindMenu, _kindButtons[kind]);
    // Picking the kind already held keeps the marker, along with its id and its position.
    if (!_marker || kind == _marker->typeCode())
        return;
    _showGroupsFor(kind);
    // The fresh marker takes over the body and any set position. Weight and partner are not
    // copied, since preOk reads both from the widgets.
    std::unique_ptr<TempMarker> fresh = NewMarkerOfKind(kind);
    fresh->setBody(_marker->body);
    if (_marker->positionSet)
        fresh->setLocalPosition(_marker->localPosition);
    if (_model) {
        // Failure to find an id is seen only through the message list: the mark separates errors
        // of this call from older ones. On failure the unique_ptr frees the fresh marker.
        const KtMessageMark mark = KtDefaultMessageList.mark();
        _model->assignNewMarkerIds(fresh.get());
        if (KtDefaultMessageList.errorSince(mark)) {
            // No id left for the kind: the held marker and its kind stay.
            ShowInOptionMenu(_kindMenu, _kindButtons[_marker->typeCode()]);
            _showGroupsFor(_marker->typeCode());
            KwReportGlobalMessages(dialogWidget());
            return;
        }
    }
    // The previous marker is the owner's to dispose of, from typeChanged.
    _marker = fresh.release();
    _storedKind = kind;
    // The id just assigned for the new kind replaces whatever was typed in the field. The callback
    // follows last, so marker() already returns the new marker and the owner must have kept its
    // own pointer to the old one.
    _showIdOf(*_marker);
    if (_typeChanged)
        _typeChanged(this, userData());
}

bool MotifCreateMarkerDialog::_readPosition(KtPoint* p) {
    // The values are gathered here first, so *p stays untouched if any of the three cannot be
    // read.
    float v[3];
    for (int axis = 0; axis < 3; ++axis)
        if (!KwTextFieldGetFloat(_coordinateFields[axis], coordinateNames[axis], &v[axis],
                                 -FLT_MAX, FLT_MAX))
            return false;
    // A coordinate typed as "-0" is 0, without the sign the files would write.
    for (float& c : v)
        if (c == 0.0f)
            c = 0.0f;
    *p = KtPoint(v[0], v[1], v[2]);
    return true;
}

void MotifCreateMarkerDialog::_positionEntered(XtPointer, XtPointer) {
    KtPoint p;
    if (!_readPosition(&p) || !_marker)
        return;
    // The held marker moves at once, without waiting for OK, but only when all three coordinates
    // could be read. The callback runs afterwards and so sees the new position.
    _marker->setLocalPosition(p);
    if (_positionChanged)
        _positionChanged(this, userData());
}

// ---- OK ----

int MotifCreateMarkerDialog::preOk() {
    if (!_marker || !_scaleField)
        return 0;
    // The held marker has the kind shown: a kind change replaces it.
    const int kind = _marker->typeCode();
    // Everything that can be refused happens on this copy. Returning 0 therefore leaves the held
    // marker's fields as they were.
    std::unique_ptr<TempMarker> result = _buildResult(kind);
    if (!result)
        return 0;
    // In create mode an Artificial marker's partner is the one an earlier OK made; the
    // result brings a new one, and the earlier one goes with this call.
    std::unique_ptr<TempMarker> earlierPartner(
        _mode == CreateMode && kind == kArtificialMarker ? MarkerPairOf(*_marker) : nullptr);
    // Both ids are saved before copyInto overwrites them, the last moment at which the marker
    // still has its old numbers.
    _scaleIdBeforeOk = _marker->scaleId();
    _firstFieldIdBeforeOk = MarkerFirstFieldIdOf(*_marker);
    // The contents are copied instead of swapping pointers, so the address the owner knows stays
    // valid. The built copy is freed at the end of this call.
    copyInto(*_marker, *result);
    return 1;
}

bool MotifCreateMarkerDialog::_selectedBody(KwComboBox2& comboBox, KagBody** body) {
    *body = nullptr;
    // No selection is a valid answer: the result is true with a null body. False is returned only
    // for a chosen body that has left the problem definition.
    if (!comboBox.hasSelection())
        return true;
    KagBody* chosen = static_cast<KagBody*>(comboBox.selectedClosure());
    if (isProbDefBody(_model, chosen)) {
        *body = chosen;
        return true;
    }
    // Both lists are refilled, not just the one asked about, since each may still offer the body
    // that is gone.
    FillProbDefBodies(_bodies, _model);
    FillProbDefBodies(_artificialBodies, _model);
    KwReportError(dialogWidget(), "The chosen body is no longer in the problem definition.");
    return false;
}

std::unique_ptr<TempMarker> MotifCreateMarkerDialog::_buildResult(int kind) {
    // The clone carries over what the dialog has no field for, such as the body. The partner is
    // dealt with last, after weight, position and id have passed, so a refused field never leaves
    // a newly made partner behind.
    std::unique_ptr<TempMarker> copy(CloneMarker(*_marker));
    if (!copy)
        return nullptr;
    // A new marker goes on a body of the problem definition; its body may have left it
    // while the dialog was up, and a marker there could be neither listed nor saved.
    if (_mode == CreateMode && copy->body && _model && !isProbDefBody(_model, copy->body)) {
        KwReportError(dialogWidget(), "The marker's body is no longer in the problem definition.");
        return nullptr;
    }

    float w = 0;
    if (!KwTextFieldGetFloat(_weightField, "Weight", &w, -FLT_MAX, FLT_MAX))
        return nullptr;
    // The cut comes before the range checks and decides the borders: 999.9995 becomes 999.999 and
    // is accepted, while -0.0004 becomes -0.001 and is refused as negative.
    w = cutToThousandths(w);
    // "-0" is a weight of 0: the lists and the files show no sign for it.
    if (w == 0.0f)
        w = 0.0f;
    if (w < 0.0f) {
        reportWeightBound(_weightFrame, "Weight must be greater than or equal to %.3f", 0.0f);
        return nullptr;
    }
    if (w > kHighestWeight) {
        reportWeightBound(_weightFrame, "Weight must be less than or equal to %.3f",
                          kHighestWeight);
        return nullptr;
    }
    copy->weight = w;

    KtPoint position;
    if (!_readPosition(&position))
        return nullptr;
    copy->setLocalPosition(position);

    int id = 0;
    if (!KwTextFieldGetInt(_scaleField, "ID", &id, 1, kHighestMarkerId))
        return nullptr;
    {
        // Without a model the id is checked against this empty list, so the check runs either way.
        const KtList<TempMarker*> none;
        MarkersAround around(_model ? _model->markers() : none, _marker);
        const KtStr refusal = MarkerIdRefusal(around.list(), kind, id);
        if (!refusal.isNull()) {
            KwReportError(_idsFrame, refusal.chars());
            return nullptr;
        }
    }
    copy->setScaleId(id);
    SetMarkerFirstFieldId(*copy, id);

    switch (kind) {
    case kTempMarker: {
        KagBody* reference = nullptr;
        if (!_selectedBody(_bodies, &reference))
            return nullptr;
        copy->referenceBody = reference;
        // The position was set before the reference body was known, so the cached position is
        // worked out again with the new reference.
        if (copy->positionSet)
            copy->updateCachedPosition();
        break;
    }
    case kDoubleMarker: {
        TempMarker* partner = _doublePartners.hasSelection()
                                  ? static_cast<TempMarker*>(_doublePartners.selectedClosure())
                                  : nullptr;
        // The chosen marker may have left the model since the list was filled.
        if (partner && !(_model && partner != _marker && inList(_model->markers(), partner))) {
            // The stale row is removed so that it cannot be picked again; clearing the pointer
            // then leads to the same message as having chosen nothing.
            _doublePartners.removeItem(partner);
            partner = nullptr;
        }
        if (!partner) {
            KtReportError("You must choose a marker from the list.");
            KwReportGlobalMessages(dialogWidget());
            return nullptr;
        }
        SetMarkerPair(*copy, partner);
        break;
    }
    case kArtificialMarker:
        if (_mode == EditMode) {
            // While editing, the held marker's partner is carried over as it is, and neither the
            // body list nor the coordinate menu is read.
            SetMarkerPair(*copy, MarkerPairOf(*_marker));
        } else {
            KagBody* on = nullptr;
            if (!_selectedBody(_artificialBodies, &on))
                return nullptr;
            std::unique_ptr<ArtificialMarker> partner(new ArtificialMarker);
            partner->setBody(on);
            // Global puts both markers at one point in the world, so their local coordinates may
            // differ. Local gives the partner the same numbers on its own body: (1, 0, 0) here is
            // (1, 0, 0) there, wherever that body is.
            if (OptionMenuShown(_useMenu) == _globalItem)
                partner->setWorldPosition(copy->worldPosition());
            else
                partner->setLocalPosition(copy->localPosition);
            if (_model) {
                // As with a change of kind, errors are recognised by the mark. The partner still
                // belongs to the unique_ptr at this point, so a failure frees it.
                const KtMessageMark mark = KtDefaultMessageList.mark();
                _model->assignNewMarkerIds(partner.get());
                if (KtDefaultMessageList.errorSince(mark)) {
                    KwReportGlobalMessages(dialogWidget());
                    return nullptr;
                }
            }
            // From here the pair link is the only hold on the partner. It is freed by
            // deleteMarker, or by the next successful OK in create mode, which replaces it.
            SetMarkerPair(*copy, partner.release());
        }
        break;
    default:
        break;
    }
    return copy;
}
