// Helpers for tests that work with scratch directories, files, environment variables, message
// lists and external programs.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/KtEnv.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtProgram.h"
#include "toolkit/KtStr.h"

namespace testsupport {

// A private directory made with mkdtemp (an empty path if that failed), removed with everything
// in it at the end.
class ScratchDir {
public:
    ScratchDir() {
        char templ[] = "/tmp/kt-test.XXXXXX";
        const char* made = mkdtemp(templ);
        path_ = made ? made : "";
    }
    ~ScratchDir() { remove(); }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    // Removes the directory now; true when nothing of it is left.
    bool remove() {
        if (path_.empty())
            return true;
        removeTree(path_);
        struct stat st;
        return lstat(path_.c_str(), &st) != 0;
    }

    static void removeTree(const std::string& path) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            return;
        if (S_ISDIR(st.st_mode)) {
            chmod(path.c_str(), 0700);
            if (DIR* d = opendir(path.c_str())) {
                std::vector<std::string> names;
                while (struct dirent* e = readdir(d))
                    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                        names.push_back(e->d_name);
                closedir(d);
                for (const std::string& n : names)
                    removeTree(path + "/" + n);
            }
            rmdir(path.c_str());
        } else {
            unlink(path.c_str());
        }
    }

private:
    std::string path_;
};

// Sets (or unsets, for a null value) an environment variable for the life of the object.
class EnvGuard {
public:
    EnvGuard(const char* name, const char* value) : name_(name) {
        const char* old = getenv(name);
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvGuard() {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    std::string name_;
    std::string old_;
    bool had_;
};

// Replaces the file's contents; false when it could not be written.
inline bool writeFile(const std::string& path, const std::string& data) {
    std::ofstream os(path, std::ios::binary | std::ios::trunc);
    os << data;
    return bool(os);
}

inline std::string readFile(const std::string& path) {
    std::ifstream is(path, std::ios::binary);
    std::stringstream ss;
    ss << is.rdbuf();
    return ss.str();
}

inline bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// An executable shell script.
inline void writeScript(const std::string& path, const std::string& body) {
    writeFile(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
}

// The names in a directory.
inline std::vector<std::string> listNames(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (struct dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// Runs a program found in /usr/bin or /bin with its output into outPath (or discarded) and
// returns its wait status.
inline int runTool(std::vector<std::string> args, const std::string& outPath = "") {
    std::string program = "/usr/bin/" + args[0];
    if (access(program.c_str(), X_OK) != 0)
        program = "/bin/" + args[0];
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    int out =
        outPath.empty() ? KtSpawnNull : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    KtSpawnStreams streams;
    streams.out = out;
    streams.err = KtSpawnNull;
    pid_t pid = KtSpawnProgram(program.c_str(), argv.data(), streams);
    if (out >= 0)
        close(out);
    return KtWaitProgram(pid);
}

// The texts of a message list, newest first, joined with " | ".
inline std::string messages(const KtMessageList& list) {
    std::string all;
    for (KtMessage* m = list.first(); m; m = m->next()) {
        if (!all.empty())
            all += " | ";
        all += m->text().chars();
    }
    return all;
}

// The texts of a message list, newest first.
inline std::vector<std::string> messageTexts(const KtMessageList& list = KtDefaultMessageList) {
    std::vector<std::string> texts;
    for (KtMessage* m = list.first(); m; m = m->next())
        texts.push_back(m->text().chars());
    return texts;
}

inline bool lastIsError(const KtMessageList& list) {
    return list.first() && list.first()->isError();
}

// A string's text, or "<null>" for a null string.
inline std::string str(const KtStr& s) {
    return s.isNull() ? std::string("<null>") : s.chars();
}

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
