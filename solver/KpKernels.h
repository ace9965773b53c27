// The error and gradient kernels: pose the bone model for a vector of system-variable values,
// place every active marker, and return the weighted mean square marker error plus the prior,
// guide and limit terms. Family A gives every marker one target point; family B compares a
// real marker with the nearest point of each of its camera rays. The gradient kernels return
// the same error and half its gradient. None of them allocates memory.
#pragma once

class KpBone;
class KpDoubleVector;
class KpSysVarDesc;

enum class KpKernelFamily { A, B };

double KpMeanSquareError(KpBone* root, const KpDoubleVector& values, KpSysVarDesc& variables,
                         const KpDoubleVector* prior, double hardLimitWeight, double priorFactor);
double KpMeanSquareErrorPerRay(KpBone* root, const KpDoubleVector& values, KpSysVarDesc& variables,
                               const KpDoubleVector* prior, double hardLimitWeight,
                               double priorFactor);
double KpMeanSquareErrorGradient(KpBone* root, const KpDoubleVector& values,
                                 KpSysVarDesc& variables, KpDoubleVector& gradient,
                                 const KpDoubleVector* prior, double hardLimitWeight,
                                 double priorFactor);
double KpMeanSquareErrorGradientPerRay(KpBone* root, const KpDoubleVector& values,
                                       KpSysVarDesc& variables, KpDoubleVector& gradient,
                                       const KpDoubleVector* prior, double hardLimitWeight,
                                       double priorFactor);
// The gradient kernel of family A that also gives the sum of marker weights its marker error
// was divided by (1 when that sum is 0), for a caller that builds second derivatives to match.
double KpMeanSquareErrorGradientWeighted(KpBone* root, const KpDoubleVector& values,
                                         KpSysVarDesc& variables, KpDoubleVector& gradient,
                                         const KpDoubleVector* prior, double hardLimitWeight,
                                         double priorFactor, double& markerWeightSum);

// The error or the gradient kernel of a family.
double KpFamilyError(KpKernelFamily family, KpBone* root, const KpDoubleVector& values,
                     KpSysVarDesc& variables, const KpDoubleVector* prior, double hardLimitWeight,
                     double priorFactor);
double KpFamilyGradient(KpKernelFamily family, KpBone* root, const KpDoubleVector& values,
                        KpSysVarDesc& variables, KpDoubleVector& gradient,
                        const KpDoubleVector* prior, double hardLimitWeight, double priorFactor);

// The two halves of a family's gradient kernel, for a caller that evaluates one set of values
// under several descriptions: the averaged marker error with its half gradient for every
// variable, active or not (the description gives only the variable count), and then the
// prior, guide and limit terms of the description's active variables added to that gradient,
// which is cleared for the inactive ones; the second returns the terms' error. Their sum is
// the gradient kernel's error, and the gradient is the kernel's, to the last bit.
double KpFamilyMarkerGradient(KpKernelFamily family, KpBone* root, const KpDoubleVector& values,
                              KpSysVarDesc& variables, KpDoubleVector& gradient);
double KpAddTermsGradient(const KpDoubleVector& values, KpSysVarDesc& variables,
                          KpDoubleVector& gradient, const KpDoubleVector* prior,
                          double hardLimitWeight, double priorFactor);
