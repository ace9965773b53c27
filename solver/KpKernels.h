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

// The error or the gradient kernel of a family.
double KpFamilyError(KpKernelFamily family, KpBone* root, const KpDoubleVector& values,
                     KpSysVarDesc& variables, const KpDoubleVector* prior, double hardLimitWeight,
                     double priorFactor);
double KpFamilyGradient(KpKernelFamily family, KpBone* root, const KpDoubleVector& values,
                        KpSysVarDesc& variables, KpDoubleVector& gradient,
                        const KpDoubleVector* prior, double hardLimitWeight, double priorFactor);
