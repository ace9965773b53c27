// KhDumpInfo: prints the loaded member files of a problem specification one record a line,
// and the value forms its items are written in.
#pragma once

#include <iosfwd>

#include "math/KtPoint.h"
#include "math/KtRotation.h"
#include "probdata/KhBasicVarMapping.h"
#include "probdata/KhScaleDefData.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"

class KhInfoData;

// One entry of a transform list: a transform name and its value.
struct ValueSpec {
    KtStr name;
    KtStr value;
};

// Writes every record to `out` and the warnings about a body or marker that the body
// definition lacks to `err`. The data is not changed.
void KhDumpInfo(std::ostream& out, std::ostream& err, const KhInfoData& data);

// ---- Value forms ----

// A float as "%g" writes the double: 1, 0.5, 1e-05, -0, nan, inf.
KtStr KhDumpReal(float value);
// "(x y z)" of three reals.
KtStr KhDumpVector(const KtPoint& point);
// The short printed form of a scale number.
KtStr KhDumpScaleNumber(const KhScaleDefData::ScaleFloat& number);
// A mapping as text with the variable prefix ('v' or 's'): P<n> for one variable, else the
// constant (when not zero) and "+"-joined terms "<factor>*P<n>" (factor left out when one).
// A null string for code 0, which has no value.
KtStr KhDumpExpression(const KhBasicVarMapping<float>& mapping, char prefix);
KtStr KhDumpExpression(const KhScaleDefData::Mapping& mapping, char prefix);

// "tx", "ty", "tz", "rx", "ry", "rz" for transform ids 1 to 6; any other id gives "unknown"
// and the line "invalid transform_id <id>" on standard error.
KtStr KhDumpTransformName(int id);

// Appends the entries of a base transform: tx, ty, tz of the translation and rx, ry, rz, the
// X-Y-Z Euler angles of the rotation, each left out when it is 0.
void KhDumpBaseTransform(KtDArray<ValueSpec>& list, const KtPoint& translation,
                         const KtMatrix3& rotation);
// Appends one entry per element of the transform order that has a mapping: named after the
// transform and valued with that transform's mapping (the mapping of transform k is element
// k - 1). An id outside 1 to 6 takes the mapping at its own position in the order.
void KhDumpMappedTransforms(KtDArray<ValueSpec>& list, const KtArray<int>& order,
                            const KtArray<KhBasicVarMapping<float>>& mappings, char prefix);
void KhDumpMappedTransforms(KtDArray<ValueSpec>& list, const KtArray<int>& order,
                            const KtArray<KhScaleDefData::Mapping>& mappings, char prefix);
// "(" + the entries as name=value joined by one blank + ")".
KtStr KhDumpTransformList(const KtDArray<ValueSpec>& list);
