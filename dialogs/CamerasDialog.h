// The dialog that edits the number of cameras the body definition keeps about the capture
// set-up. Its owner stores the number before showing it and reads it back in its OK callback;
// the number is checked before OK goes on, and a count below 0 or above the cameras a capture
// can hold, or text that is no integer, keeps the dialog open.
#pragma once

#include "probdata/KhBodyDefData.h"
#include "widgets/KwDialog.h"

class CamerasDialog : public KwDialog<CamerasDialog> {
public:
    // The most cameras a body definition counts.
    static constexpr int kMaxCameras = kKhMaxCameras;

    CamerasDialog();
    ~CamerasDialog() override;

    void createContents(Widget contentForm) override;
    // Refuses while the dialog is not shown; otherwise reads the field as a count from 0 and
    // stores it, a failure keeping the dialog open with its message.
    int preOk() override;

    // Stores the number and, once the widgets exist, shows it in the field.
    void setNumberOfCameras(int n);
    int numberOfCameras() const { return _numberOfCameras; }

    Widget textField() const { return _textField; }

private:
    Widget _textField;
    int _numberOfCameras;
};
