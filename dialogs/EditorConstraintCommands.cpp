// The "Scaling" tab: body scalings, vector and position constraints, global and
// per pose.
#include "dialogs/MotifTextInfoWidget.h"

void MotifTextInfoWidget::add(MotifBodyParamGroupItem*) {}
void MotifTextInfoWidget::remove(MotifBodyParamItem*) {}
void MotifTextInfoWidget::matchSelectedBodyScalingAxes(MotifBodyParamItem*) {}
void MotifTextInfoWidget::setAxis(MotifBodyParamAxisItem*) {}
void MotifTextInfoWidget::setScalingVariable(MotifBodyParamAxisItem*, int) {}
void MotifTextInfoWidget::convertToLinearCombination(MotifBodyParamAxisItem*) {}
void MotifTextInfoWidget::setAxis(MotifBodyParamAxisLinCombItem*) {}
void MotifTextInfoWidget::appendTerm(MotifBodyParamAxisLinCombItem*) {}
void MotifTextInfoWidget::convertToSimple(MotifBodyParamAxisLinCombItem*) {}
void MotifTextInfoWidget::editCoefficient(MotifScaleCoefItem*) {}
void MotifTextInfoWidget::removeCoefficient(MotifScaleCoefItem*) {}
void MotifTextInfoWidget::editConstant(MotifScaleConstItem*) {}
void MotifTextInfoWidget::appendLinCombTerm(MotifScaleLinCombItem*) {}
void MotifTextInfoWidget::convertLinCombToSimple(MotifScaleLinCombItem*) {}
void MotifTextInfoWidget::removeLinComb(MotifScaleLinCombItem*) {}
void MotifTextInfoWidget::add(MotifGlobalConstGroupItem*) {}
void MotifTextInfoWidget::edit(MotifGlobalConstItem*) {}
void MotifTextInfoWidget::remove(MotifGlobalConstItem*) {}
void MotifTextInfoWidget::add(MotifPosConstGroupItem*) {}
void MotifTextInfoWidget::remove(MotifPosConstItem*) {}
void MotifTextInfoWidget::edit(MotifPosConstLocalItem*) {}
void MotifTextInfoWidget::edit(MotifPosConstWeightItem*) {}
void MotifTextInfoWidget::edit(MotifPosConstBaseTItem*) {}
void MotifTextInfoWidget::edit(MotifPosConstBaseRItem*) {}
void MotifTextInfoWidget::edit(MotifPosConstMapGroupItem*) {}
void MotifTextInfoWidget::edit(MotifPosConstTFItem*) {}
void MotifTextInfoWidget::convertToLinearCombination(MotifPosConstTFItem*) {}
void MotifTextInfoWidget::remove(MotifPosConstTFItem*) {}
void MotifTextInfoWidget::add(MotifPoseGlobalConstGroupItem*) {}
void MotifTextInfoWidget::edit(MotifPoseGlobalConstItem*) {}
void MotifTextInfoWidget::remove(MotifPoseGlobalConstItem*) {}
void MotifTextInfoWidget::add(MotifPosePosConstGroupItem*) {}
void MotifTextInfoWidget::remove(MotifPosePosConstItem*) {}
void MotifTextInfoWidget::edit(MotifPosePosConstLocalItem*) {}
void MotifTextInfoWidget::edit(MotifPosePosConstWeightItem*) {}
void MotifTextInfoWidget::edit(MotifPosePosConstBaseTItem*) {}
void MotifTextInfoWidget::edit(MotifPosePosConstBaseRItem*) {}
void MotifTextInfoWidget::edit(MotifPosePosConstMapGroupItem*) {}
void MotifTextInfoWidget::edit(MotifPosePosConstTFItem*) {}
void MotifTextInfoWidget::convertToLinearCombination(MotifPosePosConstTFItem*) {}
void MotifTextInfoWidget::remove(MotifPosePosConstTFItem*) {}
