// Running a child as another user. Root reads and writes every file, so a test of what a user
// may not read or write runs its child as "nobody". That user reaches only what this fixture
// gives it: a fresh directory of its own under the system temporary directory, opened up as
// far as the case asks. Nothing of the checkout or the build tree is assumed reachable (a
// clone often sits in a private home directory or a private scratch directory), so the
// programs the child runs and the files it reads are placed in the fixture first.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/testsupport/EnvTestSupport.h"
#include "toolkit/testsupport/FileTestSupport.h"
#include "toolkit/testsupport/ProcessTestSupport.h"
#include "toolkit/testsupport/ScratchDir.h"

namespace testsupport {

// The program that starts a child with another user's ids.
inline const char* setprivProgram() { return "/usr/bin/setpriv"; }

// The user a child runs as, with the primary group of that user.
struct OtherUser {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string name;
};

// Finds "nobody"; false when this system has no such user.
inline bool findOtherUser(OtherUser& user) {
    const passwd* entry = getpwnam("nobody");
    if (!entry || entry->pw_uid == 0)
        return false;
    user.uid = entry->pw_uid;
    user.gid = entry->pw_gid;
    user.name = entry->pw_name;
    return true;
}

// Why a child cannot run as another user here, or "" when it can. Tests skip with this text.
inline std::string otherUserUnavailable() {
    if (geteuid() != 0)
        return "the child runs as another user only when the tests run as root";
    if (access(setprivProgram(), X_OK) != 0)
        return std::string("running as root, but ") + setprivProgram() +
               " is missing (util-linux), so no child can run as another user";
    OtherUser user;
    if (!findOtherUser(user))
        return "running as root, but this system has no user \"nobody\"";
    return "";
}

// Skips the test, saying why, when no child can run as another user.
#define VANDRA_REQUIRE_OTHER_USER()                                                                \
    do {                                                                                           \
        const std::string otherUserWhy = testsupport::otherUserUnavailable();                      \
        if (!otherUserWhy.empty())                                                                 \
            GTEST_SKIP() << otherUserWhy;                                                          \
    } while (0)

// A fixture directory for a child run as the other user. Made with mode 0700 (nobody else may
// enter it) and opened up by the calls the case makes; everything in it goes with it.
class OtherUserFixture {
public:
    OtherUserFixture() {
        findOtherUser(_user);
        // The sanitizers' suppression files sit in the checkout: the child reads copies.
        for (const char* variable : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
            _stageSanitizerOptions(variable);
    }
    OtherUserFixture(const OtherUserFixture&) = delete;
    OtherUserFixture& operator=(const OtherUserFixture&) = delete;

    const OtherUser& user() const { return _user; }
    const std::string& path() const { return _dir.path(); }
    std::string file(const std::string& name) const { return _dir.file(name); }

    // Lets the other user pass through the fixture directory to what is opened up inside it,
    // without listing it or making anything in it.
    bool allowPassage() { return chmod(path().c_str(), 0711) == 0; }

    // Makes a directory in the fixture with exactly this mode (the umask does not cut it);
    // its path, "" when it could not be made.
    std::string makeDirectory(const std::string& name, mode_t mode) {
        const std::string dir = file(name);
        if (mkdir(dir.c_str(), 0700) != 0 || chmod(dir.c_str(), mode) != 0)
            return "";
        return dir;
    }

    // Gives a file or directory of the fixture to the other user.
    bool giveToOtherUser(const std::string& target) {
        return chown(target.c_str(), _user.uid, _user.gid) == 0;
    }

    // Places a program in the fixture that everyone may run and gives its path ("" when it
    // could not be placed). The passage to it is opened too.
    std::string addProgram(const std::string& program) {
        if (!allowPassage())
            return "";
        const std::string dir = path() + "/bin";
        struct stat st;
        if (lstat(dir.c_str(), &st) != 0 && mkdir(dir.c_str(), 0711) != 0)
            return "";
        chmod(dir.c_str(), 0711);
        const std::string placed = dir + "/" + _baseName(program);
        if (!_place(program, placed) || !_placeLibrariesOf(program))
            return "";
        return placed;
    }

    // Places the running test program in the fixture (for a child that runs one of its tests).
    std::string addThisProgram() {
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0)
            return "";
        self[n] = 0;
        return addProgram(self);
    }

    // Whether the other user may reach the path with the access mode (R_OK, W_OK, X_OK, F_OK):
    // checked in a child that takes the other user's ids, so that a case can stop with a
    // clear message when its fixture was not opened far enough.
    bool otherUserCan(const std::string& target, int mode) const {
        const pid_t child = fork();
        if (child < 0)
            return false;
        if (child == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(_user.gid) != 0 || setuid(_user.uid) != 0)
                _exit(2);
            _exit(access(target.c_str(), mode) == 0 ? 0 : 1);
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // Runs the program (placed by addProgram) as the other user, with no supplementary groups,
    // in the directory (the fixture when empty). The child's temporary directory is the
    // system's, its home the fixture, and its sanitizers read the fixture's copies of their
    // suppression files.
    ProgramRun run(const std::string& program, const std::vector<std::string>& args,
                   const std::string& directory = "") const {
        std::vector<std::string> all = {"--reuid=" + std::to_string(_user.uid),
                                        "--regid=" + std::to_string(_user.gid), "--clear-groups",
                                        program};
        all.insert(all.end(), args.begin(), args.end());
        EnvGuard tmp("TMPDIR", "/tmp");
        EnvGuard home("HOME", path().c_str());
        // The placed libraries come before the build tree's, which the child may not reach.
        const std::string libraries = path() + "/lib";
        struct stat st;
        EnvGuard loaderPath("LD_LIBRARY_PATH",
                            stat(libraries.c_str(), &st) == 0 ? libraries.c_str() : nullptr);
        std::vector<std::unique_ptr<EnvGuard>> sanitizers;
        for (const auto& [variable, value] : _sanitizerOptions)
            sanitizers.push_back(std::make_unique<EnvGuard>(variable.c_str(), value.c_str()));
        return runProgram(setprivProgram(), all, directory.empty() ? path() : directory);
    }

private:
    static std::string _baseName(const std::string& program) {
        const size_t slash = program.rfind('/');
        return slash == std::string::npos ? program : program.substr(slash + 1);
    }
    static bool _isRegularFile(const std::string& file) {
        struct stat st;
        return stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    static bool _copy(const std::string& from, const std::string& to) {
        return _isRegularFile(from) && writeWhole(to, readWhole(from));
    }
    // Places a file that everyone may read and run: a link costs nothing when the build tree
    // is on the same file system; else a copy.
    static bool _place(const std::string& from, const std::string& to) {
        struct stat st;
        if (lstat(to.c_str(), &st) == 0)
            return true;
        if (link(from.c_str(), to.c_str()) != 0 && !_copy(from, to))
            return false;
        if (stat(to.c_str(), &st) != 0 || (st.st_mode & 0005) != 0005)
            chmod(to.c_str(), 0755);
        return true;
    }
    // Where the build links its folders as shared libraries, a program loads them from the
    // build tree: those of its libraries that are not the system's (as the loader finds them,
    // listed by ldd) are placed in the fixture's "lib" directory, which run() names to the
    // child's loader. A program linked statically needs nothing.
    bool _placeLibrariesOf(const std::string& program) {
        const ProgramRun listed = runProgram("/usr/bin/ldd", {program}, "/");
        if (listed.status != 0)
            return true; // not a dynamic program, or no ldd: nothing to place
        const std::string dir = path() + "/lib";
        size_t at = 0;
        while ((at = listed.out.find("=> /", at)) != std::string::npos) {
            const size_t start = at + 3;
            const size_t end = listed.out.find_first_of(" \n", start);
            at = start;
            const std::string library = listed.out.substr(start, end - start);
            bool system = false;
            for (const char* prefix : {"/lib/", "/lib64/", "/usr/"})
                system = system || library.rfind(prefix, 0) == 0;
            if (system)
                continue;
            struct stat st;
            if (lstat(dir.c_str(), &st) != 0 && mkdir(dir.c_str(), 0711) != 0)
                return false;
            chmod(dir.c_str(), 0711);
            if (!_place(library, dir + "/" + _baseName(library)))
                return false;
        }
        return true;
    }

    // Copies each "suppressions=PATH" file of the variable into the fixture, readable by all,
    // and keeps the variable's value with the copies named.
    void _stageSanitizerOptions(const char* variable) {
        const char* value = getenv(variable);
        if (!value)
            return;
        std::string options = value;
        const std::string key = "suppressions=";
        for (size_t at = options.find(key); at != std::string::npos;
             at = options.find(key, at + key.size())) {
            if (at != 0 && options[at - 1] != ':' && options[at - 1] != ' ')
                continue;
            const size_t start = at + key.size();
            const size_t end = options.find_first_of(": ", start);
            const std::string original =
                options.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!_isRegularFile(original))
                continue;
            const std::string dir = path() + "/sanitizer";
            mkdir(dir.c_str(), 0711);
            const std::string copy =
                dir + "/" + std::to_string(_sanitizerOptions.size()) + "-" + _baseName(original);
            writeWhole(copy, readWhole(original));
            chmod(copy.c_str(), 0644);
            options.replace(start, original.size(), copy);
        }
        if (options != value)
            _sanitizerOptions.push_back({variable, options});
    }

    ScratchDir _dir;
    OtherUser _user;
    std::vector<std::pair<std::string, std::string>> _sanitizerOptions;
};

} // namespace testsupport
