// Helpers for the member-file tests: scratch directories, whole-file reads and writes, the
// texts on a message list, environment overrides, a cancel hook that counts its calls and a
// stand-in gzip that fails.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/MessageTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

// The list's texts oldest first, the way they were pushed; the list is cleared.
inline std::vector<std::string> takeInOrder(KtMessageList& list = KtDefaultMessageList) {
    std::vector<std::string> texts = takeMessages(list);
    return std::vector<std::string>(texts.rbegin(), texts.rend());
}

// Sets (or with a null value unsets) a variable for the life of the guard.
class EnvOverride {
public:
    EnvOverride(const char* name, const char* value) : _name(name) {
        const char* old = getenv(name);
        _had = old != nullptr;
        if (old)
            _old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvOverride() {
        if (_had)
            setenv(_name.c_str(), _old.c_str(), 1);
        else
            unsetenv(_name.c_str());
    }

private:
    std::string _name, _old;
    bool _had;
};

// Installs a cancel hook that counts its calls and cancels on call number `cancelAt` (never
// when 0).
class CountingCancelHook {
public:
    explicit CountingCancelHook(int cancelAt = 0) : _cancelAt(cancelAt) {
        KtCancelHook = &CountingCancelHook::hook;
        KtCancelHookData = this;
    }
    ~CountingCancelHook() {
        KtCancelHook = nullptr;
        KtCancelHookData = nullptr;
    }
    int calls() const { return _calls; }

private:
    static bool hook(void* data) {
        CountingCancelHook* self = static_cast<CountingCancelHook*>(data);
        ++self->_calls;
        return self->_calls == self->_cancelAt;
    }
    int _cancelAt;
    int _calls = 0;
};

// Puts a gzip first on PATH that swallows its input and fails, as a full disk would make a
// save fail.
class FailingGzip {
public:
    FailingGzip() : _path("PATH", nullptr) {
        std::string script = _bin.file("gzip");
        writeWhole(script, "#!/bin/sh\ncat >/dev/null\necho 'gzip: no space left' >&2\nexit 1\n");
        chmod(script.c_str(), 0755);
        setenv("PATH", (_bin.path() + ":/usr/bin:/bin").c_str(), 1);
    }

private:
    ScratchDir _bin;
    EnvOverride _path;
};
