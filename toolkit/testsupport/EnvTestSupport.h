// Environment variables in tests: a guard that sets or unsets a variable for its lifetime, and
// an environment held in memory for the code that takes a KtAbstractEnv.
#pragma once

#include <stdlib.h>

#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "toolkit/KtEnv.h"

namespace testsupport {

// Sets (or, for a null value, unsets) a variable for the life of the guard.
class EnvGuard {
public:
    EnvGuard(const char* name, const char* value) : _name(name) {
        const char* old = getenv(name);
        _had = old != nullptr;
        if (_had)
            _old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvGuard() {
        if (_had)
            setenv(_name.c_str(), _old.c_str(), 1);
        else
            unsetenv(_name.c_str());
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    std::string _name;
    std::string _old;
    bool _had;
};

// An environment held in memory: counts its lookups and records the order of its exports.
class MapEnv : public KtAbstractEnv {
public:
    std::map<std::string, std::string> vars;
    std::vector<std::string> exported;
    int lookups = 0;

    MapEnv() = default;
    MapEnv(std::initializer_list<std::pair<const std::string, std::string>> init) : vars(init) {}

    char* get(const char* name) override {
        ++lookups;
        auto it = vars.find(name);
        return it == vars.end() ? nullptr : strdup(it->second.c_str());
    }
    void set(const char* name, const char* value) override {
        vars[name] = value;
        exported.push_back(name);
    }
    void unset(const char* name) override { vars.erase(name); }

    // The value held, or "<unset>".
    std::string value(const char* name) const {
        auto it = vars.find(name);
        return it == vars.end() ? "<unset>" : it->second;
    }
};

} // namespace testsupport

using testsupport::EnvGuard;
// The name the member-file tests were written with.
using EnvOverride = testsupport::EnvGuard;
