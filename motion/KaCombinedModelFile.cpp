// The combined model, mapping, motion and scaling file.
#include "motion/KaCombinedModelFile.h"

#include <ostream>
#include <vector>

#include "model/KaGraphicMapping.h"
#include "model/KaGraphicScaling.h"
#include "model/KaModelData.h"
#include "motion/KaMotion.h"
#include "toolkit/KtCompStream.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtSaveFile.h"

namespace {

const char* const kSeparator = "END:\n";

// Runs one section writer: false when it pushed an error onto the default list or left the
// stream failed.
template <class Write> bool writeSection(std::ostream& out, Write write) {
    KtMessageMark mark = KtDefaultMessageList.mark();
    write();
    return !KtDefaultMessageList.anyErrorSince(mark) && out;
}

// Writes the sections in order; the summary error of the first that fails, or null.
const char* writeSections(std::ostream& out, const KaModelData& model,
                          const KaGraphicMapping& mapping, const KaMotion& motion,
                          const KaGraphicScaling& scaling) {
    if (!writeSection(out, [&] { model.write(out); }))
        return "Unable to write model.";
    out << kSeparator;
    if (!writeSection(out, [&] { mapping.write(out); }))
        return "Unable to write mapping.";
    out << kSeparator;
    if (!writeSection(out, [&] { motion.write(out, &KtDefaultMessageList); }))
        return "Unable to write motion.";
    if (scaling.slotCount() == 0 && scaling.includes.count() == 0)
        return nullptr;
    out << kSeparator;
    // The scaling's stream writer is not const.
    KaGraphicScaling copy(scaling);
    if (!writeSection(out, [&] { copy.write(out); }))
        return "Unable to write scaling.";
    return nullptr;
}

} // namespace

bool KaWriteCombinedModelFile(const KtStr& path, const KaModelData& model,
                              const KaGraphicMapping& mapping, const KaMotion& motion,
                              const KaGraphicScaling& scaling) {
    KtMessageMark mark = KtDefaultMessageList.mark();
    if (!KtCheckWritable(path.chars(), &KtDefaultMessageList) ||
        KtDefaultMessageList.anyErrorSince(mark))
        return false;
    // A failing section's summary ends the messages; the combined file is always plain text,
    // whatever its name ends with.
    KtSaveTexts texts = {"Unable to create \"%s\".", nullptr};
    return KtSaveFile(path.chars(), &KtDefaultMessageList, texts,
                      [&](std::ostream& out) {
                          texts.notSaved = writeSections(out, model, mapping, motion, scaling);
                          return texts.notSaved == nullptr;
                      },
                      KtSavePlain);
}
