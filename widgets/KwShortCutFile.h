// The short-cut file: the keys of the short-cut table (KwShortCut.h) as text in the tagged
// format, after the file's own header line and version line, one "SHORT_CUT" block per
// function. Loading changes the current keys (never the defaults) and registers the functions
// it names that are not registered yet; an error anywhere leaves the table as it was.
#pragma once

#include "toolkit/KtStr.h"

// The id written in the header line ("Kyn Short Cut File" until set); once set, it is also
// accepted besides the default id. An empty text goes back to the default id alone.
void KwSetShortCutFileId(const KtStr& text);
// Writes the whole table; errors go to the process-wide message list. False when not saved.
bool KwSaveShortCuts(const char* path);
// Reads the file and applies it; errors go to the process-wide message list. False when
// nothing was applied.
bool KwLoadShortCuts(const char* path);
// True when the file can be opened and its header is valid.
bool KwIsShortCutFile(const char* path);
