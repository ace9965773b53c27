// Expanding and abbreviating $NAME paths, and the locale order of strings.
#include "toolkit/KtEnvPath.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "toolkit/KtFile.h"
#include "toolkit/KtSystem.h"

namespace {

// The most references one expansion replaces. Values that refer to one another in a cycle
// are caught before; this bounds values that keep producing new references.
const int maxExpansions = 1000;

// A stretch of the text that came from one variable's value. A reference to that variable
// inside the stretch would expand without end, so it is left as written.
struct Expansion {
    int start;
    int end; // one past the last character
    std::string name;
};

bool endsName(char c) {
    return c == '/' || c == ' ' || c == '\t' || c == '\f' || c == '\n';
}

bool insideExpansionOf(const std::vector<Expansion>& expansions, int pos, const std::string& name) {
    for (const Expansion& e : expansions) {
        if (pos >= e.start && pos < e.end && e.name == name)
            return true;
    }
    return false;
}

} // namespace

KtStr& KtStr::expandEnv(bool trimSlash, KtAbstractEnv& env) {
    std::vector<Expansion> expansions;
    int replaced = 0;
    int from = 0;
    int dollar;
    // Text before `from` holds only references to variables that are not set (or that would
    // recurse), so continuing from there is the same as searching again from the start.
    while (replaced < maxExpansions && from < length()) {
        const char* text = chars();
        const char* found = strchr(text + from, '$');
        if (!found)
            break;
        dollar = static_cast<int>(found - text);
        int nameEnd = dollar + 1;
        while (text[nameEnd] != '\0' && !endsName(text[nameEnd]))
            ++nameEnd;
        std::string name(text + dollar + 1, static_cast<size_t>(nameEnd - dollar - 1));

        char* value = name.empty() || insideExpansionOf(expansions, dollar, name)
                          ? nullptr
                          : env.get(name.c_str());
        if (!value) {
            from = dollar + 1;
            continue;
        }
        size_t valueLength = strlen(value);
        if (trimSlash) {
            while (valueLength > 0 && value[valueLength - 1] == '/')
                --valueLength;
            value[valueLength] = '\0';
        }
        int referenceLength = nameEnd - dollar;
        int delta = static_cast<int>(valueLength) - referenceLength;
        replace(dollar, referenceLength, value);
        free(value);
        ++replaced;

        // Stretches that enclosed the reference now end later; those behind it are gone.
        std::vector<Expansion> kept;
        for (Expansion& e : expansions) {
            if (e.end <= dollar)
                continue;
            e.end += delta;
            kept.push_back(e);
        }
        kept.push_back(Expansion{dollar, dollar + static_cast<int>(valueLength), name});
        expansions.swap(kept);
        // The inserted value is searched too, so references inside it expand in turn.
        from = dollar;
    }
    return *this;
}

KtStr& KtStr::expandEnv() {
    KtSystemEnv env;
    return expandEnv(false, env);
}

KtStr& KtStr::expandEnv(KtAbstractEnv& env) {
    return expandEnv(false, env);
}

KtStr KtStr::expandedEnv() const {
    KtStr copy(*this);
    return copy.expandEnv();
}

KtStr KtStr::expandedEnv(KtAbstractEnv& env) const {
    KtStr copy(*this);
    return copy.expandEnv(env);
}

KtStr& KtStr::expandEnvPath() {
    KtSystemEnv env;
    return expandEnv(true, env);
}

KtStr& KtStr::expandEnvPath(KtAbstractEnv& env) {
    return expandEnv(true, env);
}

KtStr KtStr::expandedEnvPath() const {
    KtStr copy(*this);
    return copy.expandEnvPath();
}

KtStr KtStr::expandedEnvPath(KtAbstractEnv& env) const {
    KtStr copy(*this);
    return copy.expandEnvPath(env);
}

bool KtStr::abbreviateEnvPath(const KtStr& name, KtAbstractEnv& env) {
    KtStr value = KtGetEnvVar(env, name.chars());
    if (value.isNull())
        return false;
    int valueLength = value.length() - value.countTrailingSlashes();
    // The value must be followed by a path separator or the end: a data directory /d/data
    // does not contain /d/database.
    if (length() < valueLength || compare(value.chars(), valueLength) != 0)
        return false;
    const char* rest = chars() + valueLength;
    if (*rest != '\0' && *rest != '/')
        return false;
    while (*rest == '/')
        ++rest;
    KtStr abbreviated = KtStr("$") + name;
    if (*rest != '\0')
        abbreviated = KtJoinPath(abbreviated, rest);
    *this = abbreviated;
    return true;
}

bool KtStr::abbreviateEnvPath(const KtStr& name) {
    KtSystemEnv env;
    return abbreviateEnvPath(name, env);
}

KtStr KtStr::abbreviatedEnvPath(const KtStr& name, bool* done, KtAbstractEnv& env) const {
    KtStr copy(*this);
    bool result = copy.abbreviateEnvPath(name, env);
    if (done)
        *done = result;
    return copy;
}

KtStr KtStr::abbreviatedEnvPath(const KtStr& name, bool* done) const {
    KtSystemEnv env;
    return abbreviatedEnvPath(name, done, env);
}

int KtStr::compareLocale(const char* s) const {
    KtSetLocaleFromLang();
    return strcoll(chars(), s);
}
