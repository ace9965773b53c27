// Matching texts against a stored pattern: a POSIX extended regular expression, or a glob
// pattern ("*", "?" and "|" alternatives) turned into one.
#pragma once

#include <regex.h>

#include "toolkit/KtStr.h"

class KtStrMatcher {
public:
    KtStrMatcher();
    virtual ~KtStrMatcher();
    KtStrMatcher(const KtStrMatcher&) = delete;
    KtStrMatcher& operator=(const KtStrMatcher&) = delete;

    // True when the text matches the compiled pattern; false when no pattern compiled.
    virtual bool matches(const char* text) const;

    // Stores and compiles a pattern (a glob is converted first); true when it compiled.
    bool setPattern(const char* pattern, bool isGlob, bool ignoreCase);
    // Turns the stored glob pattern into a regular expression matching whole texts.
    void globToRegex();

    // The pattern text, after glob conversion when it was a glob.
    const KtStr& pattern() const { return _pattern; }

private:
    void _freeCompiled();

    KtStr _pattern;
    regex_t* _compiled; // null before the first pattern and when compiling failed
};
