// Body masses (the volume of each body's bounding box, summed up the body tree) and the weight
// of each system variable of a graphic mapping: the masses of the bodies its body maps drive.
#pragma once

#include "toolkit/KtArray.h"

class KaBody;
class KaGraphicMapping;
class KaGraphicModel;

struct KaBodyMass {
    int bodyId;
    float mass; // own mass, then own plus descendants' mass
};

// Weighs every body of the model, accumulates the masses up the tree and adds each system
// variable's weight into weights[id - 1].
void KaSysVarMassWeights(KtDArray<float>& weights, KaGraphicModel& model,
                         const KaGraphicMapping& mapping);
// The total mass of the body's subtree, also stored into the body's entry. A tree deeper than
// the number of entries (a cycle of parents) is not descended further.
float KaAccumulateBodyMass(KtDArray<KaBodyMass>& masses, const KaBody& body);
// Grows the weights to the mapping's system-variable count (or the highest id its transforms
// use, when that is more) and adds each driven body's mass to its variables.
void KaAddMassWeights(KtDArray<float>& weights, const KtDArray<KaBodyMass>& masses,
                      const KaGraphicMapping& mapping);
