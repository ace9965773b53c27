// The row of dialog buttons ("btnForm") in one of five fixed sets, with an optional Help
// button, all equally wide; the Cancel or Close button also answers the Escape key.
#pragma once

#include <X11/Intrinsic.h>

#include <vector>

#include "toolkit/KtStr.h"
#include "widgets/KwLayout.h"

class KwDialogButtonBox {
public:
    // Sets: 0 none, 1 OK, 2 OK and Cancel, 3 Close, 4 OK, Apply and Cancel, 5 Apply and
    // Cancel; any other value makes no buttons.
    explicit KwDialogButtonBox(int buttonSet);
    KwDialogButtonBox(const KwDialogButtonBox&) = delete;
    KwDialogButtonBox& operator=(const KwDialogButtonBox&) = delete;

    void create(Widget parent, const char* name, Widget attachBelow, int offset);
    void manage();
    void hide();
    void connect1(XtCallbackProc first, XtPointer clientData);
    void connect2(XtCallbackProc first, XtCallbackProc second, XtPointer clientData);
    void connect3(XtCallbackProc first, XtCallbackProc second, XtCallbackProc third,
                  XtPointer clientData);
    void connectHelp(XtCallbackProc help, XtPointer clientData);
    void setSensitive(bool sensitive);

    Widget form() const { return _form; }
    Widget okButton() const;
    Widget applyButton() const;
    // The Cancel button, or Close in set 3.
    Widget cancelButton() const;
    Widget helpButton() const;
    const std::vector<Widget>& buttons() const { return _buttons; }
    int buttonSet() const { return _buttonSet; }

    KtStr okLabel, applyLabel, closeLabel, cancelLabel, helpLabel;
    bool hasHelp;
    bool makeDefault;
    bool resizePolicy;

private:
    Widget _button(int index) const;
    Widget _createButton(const KtStr& label, bool isDefault, Widget left);

    Widget _form;
    KwAlignedColumn _column;
    std::vector<Widget> _buttons;
    int _buttonSet;
};
