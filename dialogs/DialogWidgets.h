// Widget helpers shared by the edit dialogs.
#pragma once

#include <X11/Intrinsic.h>

class KwArgList;

// A managed text field of the given width in columns, with the process-wide shadow and
// highlight thickness added to the caller's arguments.
Widget CreateDialogTextField(Widget parent, const char* name, int columns, KwArgList& args);

// A managed label of the given text.
Widget CreateDialogLabel(Widget parent, const char* name, const char* text, KwArgList& args);

// A managed frame (margins 5) titled by a label "title", holding a managed work-area form of
// the given name, which is returned; the frame itself goes to *frame when asked for.
Widget CreateTitledFrame(Widget parent, const char* name, const char* title,
                         const char* workAreaName, const KwArgList& args, Widget* frame);

// One push button of an option menu: its widget name and its label.
struct OptionMenuItem {
    const char* name;
    const char* label;
};

// A managed option menu "optionMenu" with the label and the pull-down "optionPane" holding one
// push button per item, in order; the buttons go to buttons[0 .. count - 1] and the first one
// is shown.
Widget CreateDialogOptionMenu(Widget parent, const char* label, const OptionMenuItem* items,
                              int count, Widget* buttons, const KwArgList& args);
// The button the option menu shows.
Widget OptionMenuShown(Widget optionMenu);
void ShowInOptionMenu(Widget optionMenu, Widget button);

class KwComboBox2;
class ProbSpecModel;

// Leaves the combo box with no item selected and an empty text (a box that is not editable
// shows its first item once it is filled).
void UnselectComboBox(KwComboBox2& comboBox);
// Empties the combo box and lists the model's problem-definition bodies in model order: text
// the body's problem-definition name, closure the body; nothing selected. A null model leaves
// the box empty.
void FillProbDefBodies(KwComboBox2& comboBox, const ProbSpecModel* model);
