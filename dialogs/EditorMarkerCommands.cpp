// The commands of the marker and marker-group rows.
#include "dialogs/MotifTextInfoWidget.h"

void MotifTextInfoWidget::xyzCreate(MotifMarkerGroupItem*) {}
void MotifTextInfoWidget::edit(MotifMarkerItem*) {}
void MotifTextInfoWidget::selectMarker(MotifMarkerItem*) {}
void MotifTextInfoWidget::copy(TempMarker*) {}
void MotifTextInfoWidget::copyToSelectedBodyLocal(MotifMarkerItem*) {}
void MotifTextInfoWidget::copyToSelectedBodyGlobal(MotifMarkerItem*) {}
void MotifTextInfoWidget::remove(MotifMarkerItem*) {}
void MotifTextInfoWidget::removeMarkers(const KtDArray<TempMarker*>&) {}
void MotifTextInfoWidget::bindToSelectedBody(MotifMarkerItem*) {}
void MotifTextInfoWidget::unbind(MotifMarkerItem*) {}
void MotifTextInfoWidget::editScaleWeight(MotifMarkerItem*) {}
