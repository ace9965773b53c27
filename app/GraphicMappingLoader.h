// Reading a graphic mapping file the user picks: the file dialog is offered until a file was
// read without error or the user cancelled, so that a wrong choice can be corrected at once.
#pragma once

#include <X11/Intrinsic.h>

class KaGraphicMapping;
class KwFSDialog;

// Shows the dialog modally and reads the chosen file, with its INCLUDE sub-mappings, into
// the target; the reader's messages are shown over the parent and cleared. True once a file
// was read without error, false when the user cancelled. Each attempt reads into a fresh
// mapping, which becomes the target's contents only when it was read without error.
bool loadGraphicMappingFile(KwFSDialog& dialog, KaGraphicMapping& target, Widget parent);
