// Small helpers the editor widget, the edit dialogs and the main window share: turning a body
// transform driven by one system variable into a linear combination, the variable of a
// transform, the check of a save file dialog's chosen path, and the text of a whole number.
#pragma once

#include "toolkit/KtStr.h"

class KaUnlockedTransform;
class KaUnlockedTransformList;
class KwFSDialog;

// Replaces every element of the list that is this very transform (compared by address, so an
// equal copy stays) by a new combination on its axis: a combination translation for a
// translation, a combination rotation otherwise, with the one term (its variable, 1.0) and
// the constant 0.0. The list keeps its length; the caller frees the replaced transform.
void ConvertTransformToCombination(KaUnlockedTransformList& transforms,
                                   KaUnlockedTransform* transform);

// The system variable of a translation or rotation; -1 for a combination.
int TransformSysVarId(const KaUnlockedTransform* transform);

// The OK check of the save file dialogs (user data unused): refuses a directory, asks before
// an existing writable file is overwritten, refuses an existing file that may not be written,
// and takes a path that does not exist yet. The boxes are modal over the file dialog.
bool SaveFileCheck(KwFSDialog* dialog, void* userData);

// "%i" of the number.
KtStr IntToText(int n);
