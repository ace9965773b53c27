// The "Scaling" tab: scaling variables, limit and weight overrides, poses and
// their limit adjustments, and what follows the Scaling list's selection.
#include "dialogs/MotifTextInfoWidget.h"

void MotifTextInfoWidget::add(MotifSVLimitOverrideGroupItem*) {}
void MotifTextInfoWidget::edit(MotifSVLimitOverrideItem*) {}
void MotifTextInfoWidget::remove(MotifSVLimitOverrideItem*) {}
void MotifTextInfoWidget::add(MotifPoseLimitAdjsGroupItem*) {}
void MotifTextInfoWidget::add(MotifScaleVarGroupItem*) {}
void MotifTextInfoWidget::edit(MotifScaleVarItem*) {}
void MotifTextInfoWidget::remove(MotifScaleVarItem*) {}
void MotifTextInfoWidget::add(MotifMarkerWeightOverrideGroupItem*) {}
void MotifTextInfoWidget::editDefaultWeight(MotifMarkerWeightOverrideGroupItem*) {}
void MotifTextInfoWidget::edit(MotifMarkerWeightOverrideItem*) {}
void MotifTextInfoWidget::remove(MotifMarkerWeightOverrideItem*) {}
void MotifTextInfoWidget::selectMarker(MotifMarkerWeightOverrideItem*) {}
void MotifTextInfoWidget::add(MotifPosesGroupItem*) {}
void MotifTextInfoWidget::edit(MotifPoseItem*) {}
void MotifTextInfoWidget::remove(MotifPoseItem*) {}
void MotifTextInfoWidget::ScalingListClient::selectionChanged() {}
void MotifTextInfoWidget::PoseLimitAdjsItemMenuClient::edit(MotifPoseLimitAdjsItem*) {}
void MotifTextInfoWidget::PoseLimitAdjsItemMenuClient::remove(MotifPoseLimitAdjsItem*) {}
