// The process-wide application options, read once from the application
// resources at start-up and never written afterwards.
#pragma once

// Four one-byte flags, all true from static initialisation until the program
// entry fills them from the resources of the same names (a flag is true when
// its resource value is not 0).
struct AppOptions
{
    // The 3D view shows a preview pose built from the system variables.
    bool applyMotionAlways = true;
    // A weight given to an Artificial marker is given to its partner too.
    bool artificialWeightsPaired = true;
    // Selecting a body or marker row also selects it in the 3D view.
    bool autoSelectSceneBody = true;
    // A body selected elsewhere is also selected in the visible Hierarchy or Body list.
    bool autoSelectListBody = true;

    // The one record of the process.
    static AppOptions& instance();
};
