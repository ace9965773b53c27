// The fixed-width lines of the "SysVar" list: the row of one system variable and the heading,
// both laid out by one column joiner so that the columns line up.
#pragma once

#include "probdata/KhScaleDefData.h"
#include "toolkit/KtStr.h"

class SysVar;

// ID cut or padded to 6, " ", name to w + 2, "  ", limits to 13, "  ", guide weight to 12,
// "  ", then the scaling limits unchanged.
KtStr JoinSysVarColumns(const KtStr& id, const KtStr& name, const KtStr& limits,
                        const KtStr& guideWeight, const KtStr& scalingLimits, int nameWidth);
// The heading line: " ID", "Name", "Limits", "Guide Weight", "Scaling Limits".
KtStr FormatSysVarHeading(int nameWidth);
// The row of a variable: "X" before the id when it is not used as a degree of freedom, the
// quoted description, its limits by limit mode ("W" after a limit with its own weight), the
// guide weight unless 0, and the scale definition's limit override when there is one.
KtStr FormatSysVarRow(int id, const KtStr& description, int nameWidth,
                      const KhScaleDefData::LimitOverride_t* scalingLimits, const SysVar& sysVar,
                      bool usedAsDegreeOfFreedom);
