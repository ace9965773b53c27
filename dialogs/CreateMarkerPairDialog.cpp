/*
 * Makes the second marker of a pair and ties it to the first. setMarker creates the partner, show
 * numbers it from the model and lists the bodies, and the combo-box callback moves it as the user
 * picks. preOk then fixes body, position and links in that order before the owner hears of OK.
 * _ownedPartner settles who deletes the partner, while _partner is the plain pointer the methods
 * work with, and both are cleared together in _dropPartner.
 */
#include "dialogs/CreateMarkerPairDialog.h"

#include <Xm/Separator.h>

#include <memory>

#include "dialogs/DialogWidgets.h"
#include "editor/ProbSpecModel.h"
#include "editor/TempMarker.h"
#include "scene/KagBody.h"
#include "widgets/KwArgList.h"

CreateMarkerPairDialog::CreateMarkerPairDialog()
    : _model(nullptr), _marker(nullptr), _partner(nullptr), _optionMenu(nullptr),
      _localItem(nullptr), _globalItem(nullptr) {
    setButtons(2);
}

CreateMarkerPairDialog::~CreateMarkerPairDialog() {
    _dropPartner();
}

void CreateMarkerPairDialog::createContents(Widget contentForm) {
    KwArgList labelArgs;
    labelArgs.attachForm("TLR");
    Widget label = CreateDialogLabel(contentForm, "otherMarkerLabel", "Other Marker", labelArgs);

    KwArgList separatorArgs;
    separatorArgs.attachWidget("T", label, 0);
    separatorArgs.attachOppositeWidget("L", label, 0);
    separatorArgs.attachOppositeWidget("R", label, 0);
    Widget separator = XmCreateSeparator(contentForm, const_cast<char*>("separator"),
                                         separatorArgs.args(), Cardinal(separatorArgs.count()));
    XtManageChild(separator);

    static const OptionMenuItem items[] = {{"LocalCoordsItem", "Local Coordinates"},
                                           {"GlobalCoordsItem", "Global Coordinates"}};
    Widget buttons[2];
    KwArgList menuArgs;
    menuArgs.attachForm("LR");
    menuArgs.attachWidget("T", separator, 10);
    _optionMenu = CreateDialogOptionMenu(contentForm, "Duplicate of created marker using", items,
                                         2, buttons, menuArgs);
    // The indices follow the order of items: 0 is local, 1 is global.
    _localItem = buttons[0];
    _globalItem = buttons[1];
    // CreateDialogOptionMenu shows the first button, here the local one, so the global default has
    // to be set explicitly.
    ShowInOptionMenu(_optionMenu, _globalItem);

    KwArgList comboArgs;
    comboArgs.attachForm("L");
    comboArgs.attachWidget("T", _optionMenu, 5);
    _comboBox.setColumns(20);
    _comboBox.setLabelText("on Body:");
    _comboBox.setCallback(_bodySelected, this);
    // The list is shown with nothing selected, so that the first pick is a change too.
    _comboBox.setAlwaysNotify(true);
    _comboBox.create(contentForm, "comboBox", comboArgs);
    _comboBox.manage();
}

// The previous partner goes before anything else, so a null m leaves the dialog without one and
// preOk then refuses OK.
void CreateMarkerPairDialog::setMarker(TempMarker* m) {
    _dropPartner();
    _marker = m;
    if (!m)
        return;
    if (m->typeCode() == kDoubleMarker)
        _ownedPartner = std::make_unique<RealMarker>();
    else
        _ownedPartner = std::make_unique<ArtificialMarker>();
    _partner = _ownedPartner.get();
}

// The model and the marker have to be set before this call, because the body list and the
// partner's ids are taken from them here.
void CreateMarkerPairDialog::show() {
    if (_comboBox.isCreated())
        FillProbDefBodies(_comboBox, _model);
    if (_model && _partner)
        _model->assignNewMarkerIds(_partner);
    if (_optionMenu)
        ShowInOptionMenu(_optionMenu, _globalItem);
    KwDialog<CreateMarkerPairDialog>::show();
}

void CreateMarkerPairDialog::_bodySelected(KwComboBox2*, void* clientData) {
    static_cast<CreateMarkerPairDialog*>(clientData)->_moveOntoSelectedBody();
}

void CreateMarkerPairDialog::_moveOntoSelectedBody() {
    if (!_partner || !_comboBox.hasSelection())
        return;
    _partner->setBody(static_cast<KagBody*>(_comboBox.selectedClosure()));
    // A partner without a position has nothing to update yet; preOk gives it one.
    if (_partner->positionSet)
        _partner->updateCachedPosition();
}

int CreateMarkerPairDialog::preOk() {
    if (!_marker || !_partner || !_optionMenu)
        return 0;
    // The body is settled before the position, since local coordinates mean something only on a
    // given body.
    _moveOntoSelectedBody();
    if (OptionMenuShown(_optionMenu) == _globalItem)
        _partner->setWorldPosition(_marker->worldPosition());
    else
        _partner->setLocalPosition(_marker->localPosition);
    // A Double points at its Real partner, which has no pointer of its own; Artificial
    // markers point at each other.
    SetMarkerPair(*_marker, _partner);
    SetMarkerPair(*_partner, _marker);
    // From here on the owner has the partner.
    _ownedPartner.release();
    // With _ownedPartner empty, a later _dropPartner only forgets the partner and no longer
    // deletes it.
    return 1;
}

// The base class runs first, so that the owner's Cancel handling can still read the partner.
void CreateMarkerPairDialog::cancelPressed() {
    KwDialog<CreateMarkerPairDialog>::cancelPressed();
    // A modal run reads the result and the markers after its loop; the partner goes then,
    // with the next setMarker or with the dialog.
    if (resultCode() != KwResultCancel)
        _dropPartner();
}

void CreateMarkerPairDialog::_dropPartner() {
    _ownedPartner.reset();
    _partner = nullptr;
}
