// The commands of the "SysVar" tab's rows.
#include "dialogs/MotifTextInfoWidget.h"

void MotifTextInfoWidget::SVItemMenuClient::selectionChanged() {}
void MotifTextInfoWidget::SVItemMenuClient::rename(MotifSVItem*) {}
void MotifTextInfoWidget::SVItemMenuClient::editLimits(MotifSVItem*) {}
void MotifTextInfoWidget::SVItemMenuClient::editScalingLimits(MotifSVItem*) {}
void MotifTextInfoWidget::SVItemMenuClient::remove(MotifSVItem*) {}
