// The main window's member-file commands (File > New..., File > Edit...), the graphic-mapping
// import and export, the default system variables, the Edit menu and the Help menu.
#include "app/MotifMainWindow.h"

#include "widgets/KwXUtil.h"

void MotifMainWindow::newProbSpec() { KwUpdateDisplay(_topForm); }
void MotifMainWindow::editProbSpecCommand() { KwUpdateDisplay(_topForm); }
bool MotifMainWindow::editProbSpec(const KhProbSpec*) { return false; }
void MotifMainWindow::importGraphicMapping() { KwUpdateDisplay(_topForm); }
void MotifMainWindow::exportGraphicMapping() { KwUpdateDisplay(_topForm); }
void MotifMainWindow::exportDefaultSysVars() { KwUpdateDisplay(_topForm); }
void MotifMainWindow::editCameras() { KwUpdateDisplay(_topForm); }
void MotifMainWindow::renumberMarkers() { KwUpdateDisplay(_topForm); }
void MotifMainWindow::renumberSysVars() { KwUpdateDisplay(_topForm); }
void MotifMainWindow::showVersionCommand() { KwUpdateDisplay(_topForm); }
void MotifMainWindow::showChangesCommand() { KwUpdateDisplay(_topForm); }
