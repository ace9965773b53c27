// The chain of files of one kind being read with their includes resolved, outermost first, so
// that a file including itself, directly or through others, or a chain nested too deep to be
// meant is refused instead of read for ever.
#pragma once

#include <string>
#include <vector>

class KhIncludeChain {
public:
    // How many files may be nested inside each other before the read is refused.
    static constexpr int kMaxDepth = 32;

    enum Verdict {
        kMayRead, // the file may be read inside the chain
        kCycle,   // the file is being read further out already
        kTooDeep  // the chain holds kMaxDepth files
    };
    Verdict check(const char* path) const;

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
};
