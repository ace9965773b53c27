// What the reader and the writer of the scale definition file share: the file's first line,
// the short names of the definition's records and the text of a string that may be null.
#pragma once

#include <string>

#include "probdata/KhScaleDefData.h"
#include "toolkit/KtStr.h"

namespace {

const char* const kMagic = "Kyn Scale Definition File";

typedef KhScaleDefData::ScaleFloat ScaleFloat;
typedef KhScaleDefData::Mapping Mapping;
typedef KhScaleDefData::LimitOverride_t LimitOverride;
typedef KhScaleDefData::SysVarGuideOverride GuideOverride;
typedef KhScaleDefData::GlobalConst_t GlobalConst;
typedef KhScaleDefData::PositionConst_t PositionConst;
typedef KhScaleDefData::Pose_t Pose;

inline std::string str(const KtStr& s) {
    return std::string(s.charsOrEmpty());
}

} // namespace
