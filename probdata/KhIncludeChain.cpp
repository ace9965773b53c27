// Cycle and depth checks of nested file reads, files told apart by their real paths.
#include "probdata/KhIncludeChain.h"

#include <cstdlib>

#include "toolkit/KtFile.h"

namespace {

// A name for the file that is the same however the path is spelt: the real path of the file the
// reader would open (its ".gz" or ".Z" variant when only that exists).
std::string fileIdentity(const char* path) {
    KtStr resolved = KtResolveCompressedPath(path);
    const char* name = resolved.isNull() ? path : resolved.chars();
    char* real = realpath(name, nullptr);
    std::string identity = real ? real : name;
    free(real);
    return identity;
}

} // namespace

KhIncludeChain::Verdict KhIncludeChain::check(const char* path) const {
    const std::string identity = fileIdentity(path);
    for (const std::string& open : open_) {
        if (open == identity)
            return kCycle;
    }
    if (open_.size() >= size_t(kMaxDepth))
        return kTooDeep;
    return !open_.empty() && included_ >= kMaxIncludedFiles ? kTooMany : kMayRead;
}

KtStr KhIncludeChain::tooManyMessage(const char* path) {
    KtStr text;
    text.format("More than %d files are read through includes; '", kMaxIncludedFiles);
    text += path ? path : "";
    text += "' is not read.";
    return text;
}

KhIncludeChain::Entry::Entry(KhIncludeChain& chain, const char* path) : chain_(chain) {
    if (!chain_.open_.empty())
        ++chain_.included_;
    chain_.open_.push_back(fileIdentity(path));
}

KhIncludeChain::Entry::~Entry() {
    chain_.open_.pop_back();
    // The outermost file is done: the next top-level read counts afresh.
    if (chain_.open_.empty())
        chain_.included_ = 0;
}
