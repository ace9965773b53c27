#include "dialogs/CamerasDialog.h"

#include <climits>

#include "dialogs/DialogWidgets.h"
#include "toolkit/KtStr.h"
#include "widgets/KwArgList.h"
#include "widgets/KwMessageBox.h"
#include "widgets/KwTextField.h"

CamerasDialog::CamerasDialog() : _textField(nullptr), _numberOfCameras(4) {
    setButtons(2);
}

CamerasDialog::~CamerasDialog() = default;

void CamerasDialog::createContents(Widget contentForm) {
    KwArgList labelArgs;
    labelArgs.attachForm("LTB");
    Widget label = CreateDialogLabel(contentForm, "label",
                                     "Number of Cameras in Problem Definition:", labelArgs);
    KwArgList fieldArgs;
    fieldArgs.attachWidget("L", label, 0);
    _textField = CreateDialogTextField(contentForm, "textField", 2, fieldArgs);
    KwTextFieldSetInt(_textField, _numberOfCameras);
}

// A body definition counts its cameras from 0, which is also what it has when it names none;
// a negative count would be written into the member file as it is. A capture numbers its
// cameras in 16 bits, and the body definition holds a line per camera for every real marker:
// a larger count would make a save that writes until the disk is full.
int CamerasDialog::preOk() {
    if (!isShown())
        return 0;
    int n = 0;
    if (!KwTextFieldGetInt(_textField, "Integer", &n, 0, INT_MAX))
        return 0;
    if (n > kMaxCameras) {
        KtStr message;
        message.format("The number of cameras must be at most %d.", kMaxCameras);
        KwReportError(_textField, message.chars());
        return 0;
    }
    _numberOfCameras = n;
    return 1;
}

void CamerasDialog::setNumberOfCameras(int n) {
    _numberOfCameras = n;
    if (_textField)
        KwTextFieldSetInt(_textField, n);
}
