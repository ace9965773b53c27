// Widget helpers shared by the edit dialogs.
#pragma once

#include <X11/Intrinsic.h>

class KwArgList;

// A managed text field of the given width in columns, with the process-wide shadow and
// highlight thickness added to the caller's arguments.
Widget CreateDialogTextField(Widget parent, const char* name, int columns, KwArgList& args);

// A managed label with the text, on the caller's arguments.
Widget CreateDialogLabel(Widget parent, const char* name, const char* text, KwArgList& args);

// Attaches the side ("L", "T") to the previous widget with the offset, or to the form when
// there is no previous widget (the first of a row or column).
void AttachAfter(KwArgList& args, const char* side, Widget previous, int offset);
