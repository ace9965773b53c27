// The body that dominates a polygon through its vertices' flex and flex2 weights, which
// decides where polygon re-homing (KaGraphicModel::rehomePolygons) moves it.
#pragma once

#include "model/KaVertex.h"
#include "toolkit/KtArray.h"

class KaGenericBody;

// Each vertex gives its flex weight to the body's parent, its flex2 weights to their bodies
// and the rest of 1 to the body itself (effects toward the body itself are skipped). Returns
// the id with the largest sum, the smaller id on a tie, and writes that sum into weight; -1
// when no body has a sum above 0 (always so without vertices).
int KaDominantBody(const KtDArray<KaVertex>& vertices, const KaGenericBody& body, float& weight);
