/*
 * Supplies the release notes as one constant string put together at compile time, with the release
 * number spliced into its heading from a macro.
 */
#include "app/ReleaseNotes.h"

#ifndef VANDRA_RELEASE
// A value set by the build wins over this default. It has to be a quoted string, because it is
// joined to the literals around it.
#define VANDRA_RELEASE "0.22.0"
#endif

// One entry per release, newest first: the release and its date, then what changed.
const char* VandraReleaseNotes() {
    // The pieces merge into one literal with static lifetime, so callers must not free it. The
    // date is plain text and does not follow the macro.
    return "Release " VANDRA_RELEASE " (27 December 2026)\n"
           "\n"
           "  - File > New... makes a new problem specification with its companion directory\n"
           "    and lets you choose its member files in the component chooser.\n"
           "  - File > Edit... changes the member files of the loaded problem specification;\n"
           "    only the members that changed are read again, and the unsaved edits of the\n"
           "    others are kept. A File > Open... whose member files fail their checks goes\n"
           "    on into the same chooser, so that they can be corrected.\n"
           "  - Loading member files shows a working dialog whose Cancel stops the read.\n"
           "  - Import and Export of graphic mappings (DOF), and a default system-variables\n"
           "    motion (KMO) of one frame of zeros.\n"
           "  - Edit > Cameras..., Edit > Renumber Markers and Edit > Renumber System\n"
           "    Variables; the lists and the 3D view show the new ids at once.\n"
           "  - Help > On Version... and Help > On Changes....\n"
           "  - The editor's seven lists, the 3D view with its test modes and marker\n"
           "    creation, the edit dialogs, saving the changed member files and File > Open...\n"
           "    of a problem specification with its warnings and cross-file checks.\n";
}
