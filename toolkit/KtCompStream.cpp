// Compressed file streams over the external filter programs, and the safe save of
// KtCompOFStream.
#include "toolkit/KtCompStream.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtProgram.h"

namespace {

// The filter programs by compression type. Reading filters get the file as an argument and
// write the data on their standard output; writing filters read the data on their standard
// input and write the file on their standard output. compress is given "-f" so that data it
// cannot shrink still counts as success.
struct Filter {
    const char* type;
    const char* readProgram;
    const char* readOption;
    const char* writeProgram;
    const char* writeOption;
};

const Filter filters[] = {
    {"Z", "uncompress", "-c", "compress", "-f"},
    {"gz", "gunzip", "-c", "gzip", "-9"},
    {"jpeg", "djpeg", "-pnm", "cjpeg", nullptr},
};

const Filter* findFilter(const KtStr& type) {
    for (const Filter& f : filters)
        if (type == f.type)
            return &f;
    return nullptr;
}

KtMessageList* listOrDefault(KtMessageList* list) {
    return list ? list : &KtDefaultMessageList;
}

void pushSystemError(KtMessageList* list, int error) {
    list->error("%s", strerror(error));
}

// A file name handed to a program as an argument: one beginning with '-' is written "./-..."
// so that it cannot be taken for an option.
KtStr argumentPath(const char* path) {
    if (path[0] == '-')
        return KtStr("./") + path;
    return KtStr(path);
}

// An anonymous in-memory file for a filter's standard error, read back when it has ended.
int makeErrorCapture() {
    int fd = memfd_create("filter-messages", MFD_CLOEXEC);
    return fd < 0 ? KtSpawnNull : fd;
}

// Starts a compression program with standard input in and output out and its standard error
// captured into errCapture. channel is the pair of descriptors to the program: its end channel[1]
// is closed here once the program has it. On a failure channel[0] and the capture are closed too,
// the system's reason goes to list, and the result is negative.
pid_t startFilter(const KtStr& program, const char* const argv[], int in, int out,
                  const int channel[2], int& errCapture, KtMessageList* list) {
    KtSpawnStreams streams;
    streams.in = in;
    streams.out = out;
    streams.err = makeErrorCapture();
    int error = 0;
    pid_t pid = KtSpawnProgram(program.chars(), argv, streams, &error);
    ::close(channel[1]);
    errCapture = streams.err;
    if (pid < 0) {
        ::close(channel[0]);
        if (streams.err >= 0)
            ::close(streams.err);
        pushSystemError(list, error);
    }
    return pid;
}

// What the filter wrote on its standard error (at most about 1000 characters), trimmed.
KtStr readErrorCapture(int fd) {
    KtStr text("");
    if (fd < 0)
        return text;
    char buffer[1024];
    ssize_t n = pread(fd, buffer, sizeof buffer - 1, 0);
    if (n > 0) {
        buffer[n] = 0;
        text = buffer;
        text.trimLeading().trimTrailing();
    }
    return text;
}

void closeIfOpen(int* fd) {
    if (*fd >= 0)
        ::close(*fd);
    *fd = -1;
}

// Reports a filter that did not end with status 0: its own message first, then the statement
// about the file.
void reportFilterFailure(KtMessageList* list, int errFd, const char* program, int status,
                         bool compressing, const char* path) {
    KtStr said = readErrorCapture(errFd);
    if (said.length() > 0)
        list->error("%s", said.chars());
    KtStr how = KtDescribeWaitStatus(status);
    if (compressing)
        list->error("Unable to compress \"%s\": %s ended with %s.", path, program, how.chars());
    else
        list->error("Unable to decompress \"%s\": %s ended with %s.", path, program, how.chars());
}

bool writeAllTo(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t done = ::write(fd, data, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        data += done;
        n -= size_t(done);
    }
    return true;
}

// Copies the file at path into fd (for modes that keep the previous contents).
bool copyInto(const char* path, int fd) {
    int in = ::open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno == ENOENT;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        if (!writeAllTo(fd, buffer, size_t(n))) {
            ok = false;
            break;
        }
    }
    ::close(in);
    return ok;
}

KtStr procPath(int fd) {
    KtStr path("");
    path.format("/proc/self/fd/%d", fd);
    return path;
}

} // namespace

// ---- Reading ----

// Reads a filter's output from the pipe; at the end of the data it waits for the filter and
// reports a failure.
class KtCompIFStream::FilterBuf : public std::streambuf {
public:
    FilterBuf(int fd, pid_t pid, int errFd, const char* program, const char* path,
              KtMessageList* list)
        : _fd(fd), _pid(pid), _errFd(errFd), _program(program), _path(path), _list(list) {}
    ~FilterBuf() override { stop(); }

    // Ends the filter early (the reader has closed the stream): it is stopped and reaped
    // without a report.
    void stop() {
        if (_pid <= 0)
            return;
        closeIfOpen(&_fd);
        kill(_pid, SIGTERM);
        KtWaitProgram(_pid);
        _pid = -1;
        closeIfOpen(&_errFd);
    }

protected:
    int_type underflow() override {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        if (_fd < 0)
            return traits_type::eof();
        ssize_t n;
        do
            n = ::read(_fd, _buffer, sizeof _buffer);
        while (n < 0 && errno == EINTR);
        if (n <= 0) {
            _finish(n < 0 ? errno : 0);
            return traits_type::eof();
        }
        setg(_buffer, _buffer, _buffer + n);
        return traits_type::to_int_type(*gptr());
    }

private:
    void _finish(int readError) {
        closeIfOpen(&_fd);
        int status = KtWaitProgram(_pid);
        _pid = -1;
        if (readError != 0) {
            pushSystemError(_list, readError);
            _list->error("Unable to decompress \"%s\".", _path.chars());
        } else if (status != 0) {
            reportFilterFailure(_list, _errFd, _program.chars(), status, false, _path.chars());
        }
        closeIfOpen(&_errFd);
    }

    int _fd;
    pid_t _pid;
    int _errFd;
    KtStr _program;
    KtStr _path;
    KtMessageList* _list;
    char _buffer[65536];
};

KtCompIFStream::KtCompIFStream() : _compressed(false) {}

KtCompIFStream::~KtCompIFStream() {
    close();
}

bool KtCompIFStream::is_open() const {
    return _filter ? true : std::ifstream::is_open();
}

void KtCompIFStream::close() {
    if (_filter) {
        _filter->stop();
        std::ios::rdbuf(std::ifstream::rdbuf());
        _filter.reset();
        return;
    }
    if (std::ifstream::is_open())
        std::ifstream::close();
}

void KtCompIFStream::open(const char* path, KtMessageList* list, std::ios::openmode mode) {
    list = listOrDefault(list);
    if (is_open() || !path) {
        setstate(std::ios::failbit);
        return;
    }
    KtStr name(path);
    if (!KtCompressionSuffix(path, nullptr))
        name = KtResolveCompressedPath(path);
    KtStr type;
    _compressed = KtCompressionSuffix(name.chars(), &type);

    if (!_compressed || !KtFileExists(name.chars())) {
        // A plain file, or a compressed name that does not exist (the check then says so).
        _compressed = false;
        if (KtCheckReadable(path, list)) {
            std::ifstream::open(name.chars(), mode | std::ios::in);
            if (std::ifstream::is_open())
                clear();
            else
                setstate(std::ios::failbit);
        } else {
            setstate(std::ios::failbit);
        }
        return;
    }

    if (!KtCheckReadable(name.chars(), list)) {
        setstate(std::ios::failbit);
        return;
    }
    const Filter* filter = findFilter(type);
    if (!filter) {
        list->error("Unknown compression extension '%s'.", type.chars());
        setstate(std::ios::failbit);
        return;
    }
    KtStr program;
    if (!KtFindInPath(filter->readProgram, &program)) {
        list->error("Cannot find command '%s' to uncompress\n'%s'.\nThis command needs to be in "
                    "your path.",
                    filter->readProgram, name.chars());
        setstate(std::ios::failbit);
        return;
    }

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        pushSystemError(list, errno);
        list->error("Unable to decompress file.");
        setstate(std::ios::failbit);
        return;
    }
    KtStr fileArgument = argumentPath(name.chars());
    const char* argv[] = {filter->readProgram, filter->readOption, fileArgument.chars(), nullptr};
    int errCapture;
    pid_t pid = startFilter(program, argv, KtSpawnNull, fds[1], fds, errCapture, list);
    if (pid < 0) {
        list->error("Unable to decompress file.");
        setstate(std::ios::failbit);
        return;
    }
    _filter.reset(new FilterBuf(fds[0], pid, errCapture, filter->readProgram, name.chars(), list));
    std::ios::rdbuf(_filter.get());
    clear();
}

bool KtCheckReadableCompressed(const char* path, KtMessageList* list) {
    return KtCheckReadable(KtResolveCompressedPath(path).chars(), list);
}

// ---- Writing ----

// Hands the data to a filter through one end of a socket pair; sending with MSG_NOSIGNAL means
// a filter that has died gives a write error instead of a SIGPIPE for the whole program.
class KtCompOFStream::FilterBuf : public std::streambuf {
public:
    FilterBuf(int fd, pid_t pid, int errFd, const char* program)
        : _fd(fd), _pid(pid), _errFd(errFd), _broken(false), _program(program) {
        setp(_buffer, _buffer + sizeof _buffer);
    }
    ~FilterBuf() override { finish(); }

    // Sends what is buffered, ends the filter's input and waits for it; the wait status, or -1.
    int finish() {
        if (_pid <= 0)
            return -1;
        _flush();
        closeIfOpen(&_fd);
        int status = KtWaitProgram(_pid);
        _pid = -1;
        return status;
    }
    bool broken() const { return _broken; }
    int errorFd() const { return _errFd; }
    const char* program() const { return _program; }
    void closeErrorFd() { closeIfOpen(&_errFd); }

protected:
    int_type overflow(int_type c) override {
        if (!_flush())
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return _flush() ? 0 : -1; }

private:
    bool _flush() {
        const char* p = pbase();
        size_t n = size_t(pptr() - pbase());
        while (n > 0 && !_broken) {
            ssize_t done = ::send(_fd, p, n, MSG_NOSIGNAL);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0) {
                _broken = true;
                break;
            }
            p += done;
            n -= size_t(done);
        }
        setp(_buffer, _buffer + sizeof _buffer);
        return !_broken;
    }

    int _fd;
    pid_t _pid;
    int _errFd;
    bool _broken;
    const char* _program;
    char _buffer[65536];
};

KtCompOFStream::KtCompOFStream() : _list(nullptr), _fd(-1), _open(false) {}

KtCompOFStream::~KtCompOFStream() {
    if (_open)
        close();
}

bool KtCompOFStream::is_open() const {
    return _open;
}

void KtCompOFStream::open(const char* path, KtMessageList* list, std::ios::openmode mode) {
    list = listOrDefault(list);
    if (_open || !path) {
        setstate(std::ios::failbit);
        return;
    }
    _list = list;
    KtStr type;
    bool compressed = KtCompressionSuffix(path, &type);
    if (!KtCheckWritable(path, list)) {
        setstate(std::ios::failbit);
        return;
    }
    const Filter* filter = nullptr;
    KtStr program;
    if (compressed) {
        filter = findFilter(type);
        if (!filter) {
            list->error("Unknown compression extension '%s'.", type.chars());
            setstate(std::ios::failbit);
            return;
        }
        if (!KtFindInPath(filter->writeProgram, &program)) {
            list->error("Cannot find command '%s' to compress\n'%s'.\nThis command needs to be in "
                        "your path.",
                        filter->writeProgram, path);
            setstate(std::ios::failbit);
            return;
        }
    }

    // A link is followed, so that the file it leads to is replaced and the link stays.
    _target = path;
    char real[PATH_MAX];
    if (KtIsSymlink(path) && realpath(path, real))
        _target = real;

    struct stat old;
    bool exists = stat(_target.chars(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        // A device or a pipe cannot be replaced: it is written in place.
        _fd = ::open(_target.chars(), O_WRONLY | O_CLOEXEC);
        if (_fd < 0) {
            pushSystemError(list, errno);
            list->error("Unable to open \"%s\".", path);
            setstate(std::ios::failbit);
            return;
        }
    } else {
        // The temporary file is made beside the target (mkstemp: a new file of our own), so
        // that renaming it over the target never crosses a file system.
        const char* slash = strrchr(_target.chars(), '/');
        KtStr dir = slash ? KtStr(_target.chars(), int(slash - _target.chars()) + 1) : KtStr("");
        KtStr base(slash ? slash + 1 : _target.chars());
        KtStr temp = dir + ".";
        temp += base.length() <= 200 ? base.chars() : "save";
        temp += ".XXXXXX";
        char* templ = temp.duplicate();
        _fd = mkostemp(templ, O_CLOEXEC);
        int error = errno;
        if (_fd >= 0)
            _tempPath = templ;
        delete[] templ;
        if (_fd < 0) {
            pushSystemError(list, error);
            list->error("Unable to create a temporary file in \"%s\" to save \"%s\".",
                        dir.length() > 0 ? dir.chars() : ".", path);
            setstate(std::ios::failbit);
            return;
        }
        // The new file gets the permissions of the one it replaces, or those of a new file.
        mode_t perms;
        if (exists) {
            perms = old.st_mode & 07777;
        } else {
            mode_t mask = umask(0);
            umask(mask);
            perms = 0666 & ~mask;
        }
        fchmod(_fd, perms);
        bool keepContents =
            (mode & std::ios::app) || ((mode & std::ios::in) && !(mode & std::ios::trunc));
        if (!compressed && exists && keepContents && !copyInto(_target.chars(), _fd)) {
            list->error("Unable to copy \"%s\".", path);
            _discard();
            setstate(std::ios::failbit);
            return;
        }
    }

    if (!compressed) {
        // The stream opens the very file made above through its descriptor; without /proc the
        // temporary file's own (unique) name serves.
        std::ofstream::open(procPath(_fd).chars(), mode | std::ios::out);
        if (!std::ofstream::is_open() && !_tempPath.isNull())
            std::ofstream::open(_tempPath.chars(), mode | std::ios::out);
        if (!std::ofstream::is_open()) {
            list->error("Unable to open \"%s\".", path);
            _discard();
            setstate(std::ios::failbit);
            return;
        }
        _open = true;
        clear();
        return;
    }

    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        pushSystemError(list, errno);
        _discard();
        setstate(std::ios::failbit);
        return;
    }
    const char* argv[] = {filter->writeProgram, filter->writeOption, nullptr};
    int errCapture;
    pid_t pid = startFilter(program, argv, fds[1], _fd, fds, errCapture, list);
    if (pid < 0) {
        _discard();
        setstate(std::ios::failbit);
        return;
    }
    _filter.reset(new FilterBuf(fds[0], pid, errCapture, filter->writeProgram));
    // The file stream's own buffer stays open on /dev/null, so that code holding this stream
    // as a std::ofstream sees it open and may close it without harm; the data goes to the
    // filter and is finished by close() or the destructor.
    std::ofstream::open("/dev/null", std::ios::out);
    std::ios::rdbuf(_filter.get());
    _open = true;
    clear();
}

bool KtCompOFStream::close() {
    if (!_open) {
        setstate(std::ios::failbit);
        return false;
    }
    _open = false;
    bool ok = _finish();
    if (!ok)
        setstate(std::ios::failbit);
    return ok;
}

bool KtCompOFStream::_finish() {
    KtMessageList* list = _list;
    bool ok = true;
    if (_filter) {
        bool good = !fail() && !_filter->broken();
        int status = _filter->finish();
        good = good && !_filter->broken();
        if (status != 0) {
            reportFilterFailure(list, _filter->errorFd(), _filter->program(), status, true,
                                _target.chars());
            ok = false;
        } else if (!good) {
            list->error("Unable to write \"%s\".", _target.chars());
            ok = false;
        }
        _filter->closeErrorFd();
        std::ios::rdbuf(std::ofstream::rdbuf());
        _filter.reset();
        if (std::ofstream::is_open())
            std::ofstream::close();
    } else {
        // The buffer may have been closed already through the std::ofstream interface; a
        // failure there has set fail.
        bool good = !fail();
        if (std::ofstream::is_open()) {
            flush();
            good = !fail();
            std::ofstream::close();
        }
        if (!good || fail()) {
            list->error("Unable to write \"%s\".", _target.chars());
            ok = false;
        }
    }

    if (_tempPath.isNull()) {
        closeIfOpen(&_fd);
        return ok;
    }
    if (ok && fsync(_fd) != 0) {
        pushSystemError(list, errno);
        list->error("Unable to write \"%s\".", _target.chars());
        ok = false;
    }
    if (ok && ::close(_fd) != 0) {
        pushSystemError(list, errno);
        list->error("Unable to write \"%s\".", _target.chars());
        ok = false;
    } else if (!ok) {
        ::close(_fd);
    }
    _fd = -1;
    if (ok && rename(_tempPath.chars(), _target.chars()) != 0) {
        pushSystemError(list, errno);
        ok = false;
    }
    if (!ok) {
        unlink(_tempPath.chars());
        list->error("Unable to save \"%s\"; the file was left as it was.", _target.chars());
    }
    _tempPath = KtStr();
    return ok;
}

void KtCompOFStream::_discard() {
    closeIfOpen(&_fd);
    if (!_tempPath.isNull())
        unlink(_tempPath.chars());
    _tempPath = KtStr();
}
