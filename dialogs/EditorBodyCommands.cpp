// The commands of the body rows and of the mapping and transform rows.
#include "dialogs/MotifTextInfoWidget.h"

void MotifTextInfoWidget::deleteFromProbDef(KagBody*) {}
void MotifTextInfoWidget::addToProbDef(KagBody*) {}
void MotifTextInfoWidget::setHidden(KagBody*, bool) {}
void MotifTextInfoWidget::editType(KagBody*) {}
void MotifTextInfoWidget::rename(KagBody*) {}
void MotifTextInfoWidget::renameDescendants(KagBody*) {}
void MotifTextInfoWidget::hideToRoot(KagBody*) {}
void MotifTextInfoWidget::hideWithDescendants(KagBody*) {}
void MotifTextInfoWidget::setAxesShown(KagBody*, bool) {}
void MotifTextInfoWidget::edit(MotifMappingGroupItem*) {}
void MotifTextInfoWidget::edit(MotifTFItem*) {}
void MotifTextInfoWidget::convertToLinearCombination(MotifTFItem*) {}
void MotifTextInfoWidget::edit(MotifTFCombSingleItem*) {}
void MotifTextInfoWidget::removeTerm(MotifTFCombSingleItem*) {}
void MotifTextInfoWidget::edit(MotifTFConstItem*) {}

void MotifTextInfoWidget::closeSysVarIdDialogs() {}
