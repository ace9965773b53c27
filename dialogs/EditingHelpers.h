// Small helpers the cameras dialog and the main window share: the check of a save file
// dialog's chosen path and the text of a whole number. (The transform helpers are in
// TransformEditing.h.)
#pragma once

#include "toolkit/KtStr.h"

class KwFSDialog;

// The OK check of the save file dialogs (user data unused): refuses a directory, asks before
// an existing writable file is overwritten, refuses an existing file that may not be written,
// and takes a path that does not exist yet. The boxes are modal over the file dialog.
bool SaveFileCheck(KwFSDialog* dialog, void* userData);

// "%i" of the number.
KtStr IntToText(int n);
