// Cycle and depth checks of nested file reads, files told apart by their real paths.
#include "toolkit/KtIncludeChain.h"

#include <cstdlib>
#include <memory>

#include "toolkit/KtFile.h"

namespace {

// A name for the file that is the same however the path is spelt: the real path of the file the
// reader would open (its ".gz" or ".Z" variant when only that exists).
std::string fileIdentity(const char* path) {
    KtStr resolved = KtResolveCompressedPath(path);
    const char* name = resolved.isNull() ? path : resolved.chars();
    // The real path is held by its owner, so that it is freed also when the copy runs out of
    // memory.
    const std::unique_ptr<char, void (*)(void*)> real(realpath(name, nullptr), free);
    return real ? std::string(real.get()) : std::string(name);
}

} // namespace

KtIncludeChain::Verdict KtIncludeChain::check(const char* path) const {
    const std::string identity = fileIdentity(path);
    for (const std::string& open : open_) {
        if (open == identity)
            return kCycle;
    }
    if (open_.size() >= size_t(kMaxDepth))
        return kTooDeep;
    return !open_.empty() && included_ >= kMaxIncludedFiles ? kTooMany : kMayRead;
}

KtStr KtIncludeChain::refusal(const char* path, const KtIncludeTexts& texts) const {
    const char* text = nullptr;
    switch (check(path)) {
    case kMayRead:
        return KtStr();
    case kTooMany:
        return tooManyMessage(path);
    case kCycle:
        text = texts.cycle;
        break;
    case kTooDeep:
        text = texts.tooDeep;
        break;
    }
    std::string out(text ? text : "");
    const std::string name = path ? path : "";
    const std::string depth = std::to_string(kMaxDepth);
    for (size_t at = 0; (at = out.find('%', at)) != std::string::npos;) {
        const char what = at + 1 < out.size() ? out[at + 1] : '\0';
        const std::string* with = what == 's' ? &name : what == 'd' ? &depth : nullptr;
        if (!with) {
            ++at;
            continue;
        }
        out.replace(at, 2, *with);
        at += with->size();
    }
    return KtStr(out.c_str(), int(out.size()));
}

KtStr KtIncludeChain::tooManyMessage(const char* path) {
    KtStr text;
    text.format("More than %d files are read through includes; '", kMaxIncludedFiles);
    text += path ? path : "";
    text += "' is not read.";
    return text;
}

KtIncludeChain::Entry::Entry(KtIncludeChain& chain, const char* path) : chain_(chain) {
    if (!chain_.open_.empty())
        ++chain_.included_;
    chain_.open_.push_back(fileIdentity(path));
}

KtIncludeChain::Entry::~Entry() {
    chain_.open_.pop_back();
    // The outermost file is done: the next top-level read counts afresh.
    if (chain_.open_.empty())
        chain_.included_ = 0;
}
