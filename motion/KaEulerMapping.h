// Euler-mapping conversion: a motion recorded under one model and mapping becomes a mapping of
// plain Euler joints (three translations, three rotations Z, Y, X) for another model with the
// motion that poses it alike.
#pragma once

class KaGraphicMapping;
class KaGraphicModel;
class KaMotion;

// Converts a motion recorded under model a and the old mapping into a mapping of Euler joints
// for model b: per body three translations (driven only where the old map drives one) and
// rotations Z, Y, X, each driven by a new system variable, and a motion with the values that
// give every body the same rest-to-pose motion in b's rest frame. A cycle of parents in either
// model is reported and nothing is converted.
void KaConvertToEulerMapping(KaGraphicMapping& newMapping, KaMotion& newMotion,
                             const KaGraphicModel& a, const KaGraphicModel& b,
                             const KaGraphicMapping& oldMapping, const KaMotion& oldMotion);
