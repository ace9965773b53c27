// Marker position updates: the deviations of observed positions from the markers' local
// positions, summed over solved frames by marker weight, and the updates that move every
// active marker by its damped mean deviation (printing to the standard output when asked).
#pragma once

class KpBone;
class KpDoubleVector;

void KpAccumulateMarkerDeltas(KpBone* root, const KpDoubleVector& values);
void KpApplyMarkerDeltas(KpBone* root, int print, double priorWeight);
// Returns the prior weight (the result carries no further information).
double KpApplyPairedMarkerShifts(KpBone* root, int print, double priorWeight);
void KpRevertMarkerDeltas(KpBone* root);
