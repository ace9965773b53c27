// The chain of files of one kind being read with their includes resolved, outermost first, so
// that a file including itself, directly or through others, a chain nested too deep to be meant,
// or includes that fan out to more files than any real set holds (each file including the next
// one twice doubles the reading per level) are refused instead of read for ever.
#pragma once

#include <string>
#include <vector>

#include "toolkit/KtStr.h"

class KhIncludeChain {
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

    // The message for kTooMany, naming the file that was not read.
    static KtStr tooManyMessage(const char* path);

    // Marks a file as being read for as long as the entry lives.
    class Entry {
    public:
        Entry(KhIncludeChain& chain, const char* path);
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

    private:
        KhIncludeChain& chain_;
    };

private:
    std::vector<std::string> open_;
    int included_ = 0; // files read inside the outermost one since it began
};
