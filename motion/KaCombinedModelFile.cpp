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

// Pushes the stream's messages onto the default list, oldest first.
void passOn(const KtMessageList& from) {
    std::vector<const KtMessage*> chain;
    for (const KtMessage* m = from.first(); m; m = m->next())
        chain.push_back(m);
    for (auto m = chain.rbegin(); m != chain.rend(); ++m) {
        if ((*m)->isError())
            KtDefaultMessageList.addError((*m)->text());
        else
            KtDefaultMessageList.addWarning((*m)->text());
    }
}

} // namespace

bool KaWriteCombinedModelFile(const KtStr& path, const KaModelData& model,
                              const KaGraphicMapping& mapping, const KaMotion& motion,
                              const KaGraphicScaling& scaling) {
    KtMessageMark mark = KtDefaultMessageList.mark();
    if (!KtCheckWritable(path.chars(), &KtDefaultMessageList) ||
        KtDefaultMessageList.anyErrorSince(mark))
        return false;
    // The stream reports on a list of its own: when a section fails, its note that the old
    // file was kept would only follow the section's own reasons.
    KtMessageList streamMessages;
    KtCompOFStream out;
    // The combined file is always plain text, whatever its name ends with.
    out.open(path.chars(), &streamMessages, std::ios::out, KtCompOFStream::Plain);
    if (!out.is_open() || !out) {
        passOn(streamMessages);
        KtDefaultMessageList.error("Unable to create \"%s\".", path.chars());
        return false;
    }
    const char* failure = writeSections(out, model, mapping, motion, scaling);
    if (!failure)
        out.flush();
    const bool streamFailed = !out.good();
    // A failed stream makes close() drop the temporary file and keep the old one.
    if (failure || streamFailed)
        out.setstate(std::ios::failbit);
    const bool saved = out.close();
    if (!failure || streamFailed)
        passOn(streamMessages);
    if (failure)
        KtDefaultMessageList.addError(failure);
    return saved && !failure;
}
