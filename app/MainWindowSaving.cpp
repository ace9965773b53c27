// The main window's saving commands, the save questions before New and Open, and the exit.
#include "app/MotifMainWindow.h"

#include "widgets/KwXUtil.h"

bool MotifMainWindow::confirmDiscard() { return true; }
void MotifMainWindow::saveAllChanges() { KwUpdateDisplay(_topForm); }
void MotifMainWindow::saveAs() { KwUpdateDisplay(_topForm); }
void MotifMainWindow::saveProbDef() { KwUpdateDisplay(_topForm); }
void MotifMainWindow::saveBodyDef() { KwUpdateDisplay(_topForm); }
void MotifMainWindow::saveScaleDef() { KwUpdateDisplay(_topForm); }
void MotifMainWindow::saveLimits() { KwUpdateDisplay(_topForm); }
void MotifMainWindow::saveProbDefAs() { KwUpdateDisplay(_topForm); }
void MotifMainWindow::saveBodyDefAs() { KwUpdateDisplay(_topForm); }
void MotifMainWindow::saveScaleDefAs() { KwUpdateDisplay(_topForm); }
void MotifMainWindow::saveLimitsAs() { KwUpdateDisplay(_topForm); }
void MotifMainWindow::saveSearchParametersAs() { KwUpdateDisplay(_topForm); }

void MotifMainWindow::exitCommand() {
    if (_exitAction)
        _exitAction(this, _exitArgument);
}

void MotifMainWindow::_closeWindowRequest(Widget, XtPointer clientData, XtPointer) {
    static_cast<MotifMainWindow*>(clientData)->exitCommand();
}
