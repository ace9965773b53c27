// The chain of problem definition files being read with their includes resolved, so that a
// file that includes itself, directly or through others, is noticed instead of read forever.
#pragma once

// Marks a file as being read for as long as the entry lives.
class KhIncludeChainEntry {
public:
    explicit KhIncludeChainEntry(const char* path);
    ~KhIncludeChainEntry();
    KhIncludeChainEntry(const KhIncludeChainEntry&) = delete;
    KhIncludeChainEntry& operator=(const KhIncludeChainEntry&) = delete;
};
