// What the reader and the writer of the scale definition file share: the file's first line,
// the short names of the definition's records, the text of a string that may be null, the
// key of a text in a lookup and the problem definition's system variables by description, by
// which the file names them (for the writer, which names a variable by its description only
// when that names no other).
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "probdata/KhProbDefData.h"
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

// A text as the lookups key it: its characters up to the first zero byte.
inline std::string_view view(const KtStr& s) {
    return std::string_view(s.charsOrEmpty());
}
inline std::string_view view(std::string_view s) {
    return s.substr(0, s.find('\0'));
}

// The system variables of a problem definition indexed once: the description of each id (the
// first of each) and how many variables carry each description.
// The descriptions are keyed as the problem definition holds them, which outlives the index.
struct SysVarDescriptions {
    std::unordered_map<int, KtStr> byId;
    std::unordered_map<std::string_view, int> uses;

    explicit SysVarDescriptions(const KhProbDefData& def) {
        byId.reserve(size_t(def.sysVars.count()));
        uses.reserve(size_t(def.sysVars.count()));
        for (int i = 0; i < def.sysVars.count(); ++i) {
            const KhPDDSysVar* v = def.sysVars[i];
            if (!v)
                continue;
            byId.emplace(v->id, v->description);
            if (v->description.isNull())
                continue;
            ++uses[view(v->description)];
        }
    }
};

} // namespace
