// The chain of files of one kind being read with their includes resolved, outermost first, so
// that a file including itself, directly or through others, a chain nested too deep to be meant,
// or includes that fan out to more files than any real set holds (each file including the next
// one twice doubles the reading per level) are refused instead of read for ever. Each kind of
// file keeps one chain for all its reads.
#pragma once

#include <string>
#include <vector>

#include "toolkit/KtStr.h"

// The errors that refuse a file of one kind. In each text "%s" stands for the path and "%d"
// for KtIncludeChain::kMaxDepth; both are put in as plain text (the texts are never formats).
struct KtIncludeTexts {
    const char* cycle;   // the file is being read further out already
    const char* tooDeep; // the chain is kMaxDepth files deep
};

class KtIncludeChain {
public:
    // How many files may be nested inside each other before the read is refused.
    static constexpr int kMaxDepth = 32;

    // How many files one top-level read may read through includes, all levels together.
    static constexpr int kMaxIncludedFiles = 1000;

    enum Verdict {
        kMayRead, // the file may be read inside the chain
        kCycle,   // the file is being read further out already
        kTooDeep, // the chain holds kMaxDepth files
        kTooMany  // this top-level read has read kMaxIncludedFiles files through includes
    };
    Verdict check(const char* path) const;

    // The error that refuses reading `path` inside the chain, from the kind's texts (the
    // fan-out bound has tooManyMessage); a null string when the file may be read.
    KtStr refusal(const char* path, const KtIncludeTexts& texts) const;

    // The message for kTooMany, naming the file that was not read.
    static KtStr tooManyMessage(const char* path);

    // Marks a file as being read for as long as the entry lives.
    class Entry {
    public:
        Entry(KtIncludeChain& chain, const char* path);
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

    private:
        KtIncludeChain& chain_;
    };

private:
    std::vector<std::string> open_;
    int included_ = 0; // files read inside the outermost one since it began
};
