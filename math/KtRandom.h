// Random numbers from the standard library generator: uniform floats and
// integers and standard normal samples.
#ifndef MATH_KTRANDOM_H
#define MATH_KTRANDOM_H

// Seeds the standard library generator (srand).
void KtSeedRandom(int seed);
// lo * (1 - r) + hi * r with r = k * 2^-31, in double, rounded to float; k is
// a draw of the generator (0 .. 2^31 - 1).
float KtRandomLerp(int k, float lo, float hi);
// A float in [lo, hi); lo itself when the range is empty (lo == hi).
float KtRandomFloat(float lo, float hi);
// An int in [lo, hi - 1], drawn through floats; lo when lo and hi are the
// same float.
int KtRandomInt(int lo, int hi);
// A standard normal sample (Box-Muller, one value per call).
float KtRandomGaussian();

#endif
