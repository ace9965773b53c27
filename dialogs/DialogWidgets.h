// Widget helpers shared by the edit dialogs.
#pragma once

#include <X11/Intrinsic.h>

class KwArgList;

// A managed text field of the given width in columns, with the process-wide shadow and
// highlight thickness added to the caller's arguments.
Widget CreateDialogTextField(Widget parent, const char* name, int columns, KwArgList& args);
