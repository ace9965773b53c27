// Pattern matching through the POSIX regular expression functions.
#include "toolkit/KtStrMatcher.h"

// Keeps one pattern text together with its compiled POSIX form. setPattern stores the text,
// converts a glob through globToRegex, drops the previous compiled form and builds a new one,
// which matches then runs against each text. A null _compiled marks the state without a usable
// pattern.
KtStrMatcher::KtStrMatcher() : _compiled(nullptr) {}

KtStrMatcher::~KtStrMatcher() {
    _freeCompiled();
}

void KtStrMatcher::_freeCompiled() {
    if (_compiled) {
        regfree(_compiled);
        delete _compiled;
        _compiled = nullptr;
    }
}

bool KtStrMatcher::matches(const char* text) const {
    if (!_compiled || !text)
        return false;
    return regexec(_compiled, text, 0, nullptr, 0) != REG_NOMATCH;
}

void KtStrMatcher::globToRegex() {
    if (_pattern.isNull())
        return;
    // The order matters: the "." and "$", "^" brought in by the later steps stay
    // unescaped.
    _pattern.replaceAll(".", "\\.");
    _pattern.replaceAll("+", "\\+");
    _pattern.replaceAll("$", "\\$");
    _pattern.replaceAll("^", "\\^");
    _pattern.replaceAll("*", ".*");
    _pattern.replaceAll("?", ".");
    _pattern.replaceAll("(", "\\(");
    _pattern.replaceAll(")", "\\)");
    // The outer anchors bind only to the first and last alternative, so each "|" closes one and
    // opens the next: "a*|b" ends as "^a.*$|^b$".
    _pattern.replaceAll("|", "$|^");
    _pattern = KtStr("^") + _pattern + "$";
}

bool KtStrMatcher::setPattern(const char* pattern, bool isGlob, bool ignoreCase) {
    _pattern = pattern;
    if (isGlob)
        globToRegex();
    _freeCompiled();
    if (_pattern.isNull())
        return false;
    regex_t* compiled = new regex_t;
    int flags = REG_EXTENDED | REG_NOSUB | (ignoreCase ? REG_ICASE : 0);
    if (regcomp(compiled, _pattern.chars(), flags) != 0) {
        delete compiled;
        return false;
    }
    _compiled = compiled;
    return true;
}
