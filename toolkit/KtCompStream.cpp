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

#include <algorithm>
#include <string>
#include <vector>

#include "toolkit/KtFile.h"
#include "toolkit/KtFileDescriptor.h"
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

// An anonymous in-memory file for a filter's standard error, read back when it has ended.
KtFileDescriptor makeErrorCapture() {
    return KtFileDescriptor(memfd_create("filter-messages", MFD_CLOEXEC));
}

// A started filter program: its process, the descriptor this process talks to it through and
// the capture of what it says on its standard error.
struct FilterProcess {
    pid_t pid = -1;
    KtFileDescriptor channel;
    KtFileDescriptor errCapture;
    const char* program = "";

    bool running() const { return pid > 0; }
    // Waits for the program; its wait status, or -1 when none was running.
    int wait() {
        if (!running())
            return -1;
        int status = KtWaitProgram(pid);
        pid = -1;
        return status;
    }
};

// Starts a compression program with standard input in and output out (KtSpawnNull for
// /dev/null). childEnd, the program's end of the channel, is closed here once the program has
// it. On a failure the system's reason goes to list and the result is false.
bool startFilter(const Filter& filter, const KtStr& path, bool reading, const char* const argv[],
                 int in, int out, KtFileDescriptor childEnd, FilterProcess* process,
                 KtMessageList* list) {
    KtFileDescriptor capture = makeErrorCapture();
    KtSpawnStreams streams;
    streams.in = in;
    streams.out = out;
    streams.err = capture.isOpen() ? capture.get() : KtSpawnNull;
    int error = 0;
    pid_t pid = KtSpawnProgram(path.chars(), argv, streams, &error);
    childEnd.reset();
    if (pid < 0) {
        pushSystemError(list, error);
        return false;
    }
    process->pid = pid;
    process->errCapture = std::move(capture);
    process->program = reading ? filter.readProgram : filter.writeProgram;
    return true;
}

// What the filter wrote on its standard error (at most about 1000 characters), trimmed.
KtStr readErrorCapture(const KtFileDescriptor& capture) {
    KtStr text("");
    if (!capture.isOpen())
        return text;
    char buffer[1024];
    ssize_t n = pread(capture.get(), buffer, sizeof buffer - 1, 0);
    if (n > 0) {
        buffer[n] = 0;
        text = buffer;
        text.trimLeading().trimTrailing();
    }
    return text;
}

// Reports a filter that did not end with status 0: its own message first, then the statement
// about the file.
void reportFilterFailure(KtMessageList* list, const FilterProcess& filter, int status,
                         bool compressing, const char* path) {
    KtStr said = readErrorCapture(filter.errCapture);
    if (said.length() > 0)
        list->error("%s", said.chars());
    KtStr how = KtDescribeWaitStatus(status);
    if (compressing)
        list->error("Unable to compress \"%s\": %s ended with %s.", path, filter.program,
                    how.chars());
    else
        list->error("Unable to decompress \"%s\": %s ended with %s.", path, filter.program,
                    how.chars());
}

// While it lives, a write beyond the file-size limit (RLIMIT_FSIZE) fails with EFBIG instead
// of ending the process with SIGXFSZ.
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored() {
        struct sigaction ignore;
        memset(&ignore, 0, sizeof ignore);
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        _saved = sigaction(SIGXFSZ, &ignore, &_old) == 0;
    }
    ~FileSizeSignalIgnored() {
        if (_saved)
            sigaction(SIGXFSZ, &_old, nullptr);
    }
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

private:
    struct sigaction _old;
    bool _saved;
};

// Writes a whole block; 0, or the reason of the failure.
int writeAllTo(int fd, const char* data, size_t n, bool toSocket) {
    FileSizeSignalIgnored guard;
    while (n > 0) {
        // Sending with MSG_NOSIGNAL means a filter that has died gives a write error instead
        // of a SIGPIPE for the whole program.
        ssize_t done = toSocket ? ::send(fd, data, n, MSG_NOSIGNAL) : ::write(fd, data, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            return errno;
        if (done == 0)
            return EIO;
        data += done;
        n -= size_t(done);
    }
    return 0;
}

// Copies the file at path into fd (for modes that keep the previous contents); 0, or the
// reason of the failure. A missing file copies nothing.
int copyInto(const char* path, int fd) {
    KtFileDescriptor in(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!in.isOpen())
        return errno == ENOENT ? 0 : errno;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        if (int error = writeAllTo(fd, buffer, size_t(n), false))
            return error;
    }
}

// Follows symbolic links from path to the name a save replaces: the first name that is not a
// link, also when a link leads to a name that does not exist yet. False with *error set
// (ELOOP for a loop of links) when the links cannot be followed.
bool followLinks(const char* path, KtStr* result, int* error) {
    std::string current(path);
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0) {
            if (errno == ELOOP) {
                *error = ELOOP;
                return false;
            }
            break;
        }
        if (!S_ISLNK(st.st_mode))
            break;
        if (hops >= 40) {
            *error = ELOOP;
            return false;
        }
        std::vector<char> text(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        ssize_t n = readlink(current.c_str(), text.data(), text.size());
        if (n < 0 || size_t(n) >= text.size()) {
            *error = n < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        std::string next(text.data(), size_t(n));
        if (next.empty() || next[0] != '/') {
            size_t slash = current.rfind('/');
            if (slash != std::string::npos)
                next = current.substr(0, slash + 1) + next;
        }
        current = next;
    }
    *result = current.c_str();
    return true;
}

// The new file takes the owner, group and permissions of the file it replaces as far as the
// process may set them. A set-user-id or set-group-id bit stays only where the owner or group
// it belongs to was kept.
void takeOwnershipAndMode(int fd, const struct stat& old) {
    mode_t perms = old.st_mode & 07777;
    if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, uid_t(-1), old.st_gid) != 0) {
        // The file keeps the process's owner and group.
    }
    struct stat now;
    if (fstat(fd, &now) != 0) {
        perms &= mode_t(~(S_ISUID | S_ISGID));
    } else {
        if (now.st_uid != old.st_uid)
            perms &= mode_t(~S_ISUID);
        if (now.st_gid != old.st_gid)
            perms &= mode_t(~S_ISGID);
    }
    fchmod(fd, perms);
}

// The mode of a new file: 0666 less the process's mask.
mode_t newFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

// ---- Reading ----

// Reads a file, or a filter's output from its pipe. At the end of the data a filter is waited
// for and its failure reported. For text files a zero byte ends the data with an error naming
// the file and the line.
class KtCompIFStream::InputBuf : public std::streambuf {
public:
    InputBuf(KtFileDescriptor source, FilterProcess process, const char* path, bool refuseZeroBytes,
             KtMessageList* list)
        : _source(std::move(source)), _process(std::move(process)), _path(path), _list(list),
          _refuseZeroBytes(refuseZeroBytes), _filtered(_process.running()) {
        setg(_buffer, _buffer, _buffer);
    }
    ~InputBuf() override { stop(); }

    // Ends the reading early (the reader has closed the stream): a filter is stopped and
    // reaped without a report.
    void stop() {
        _source.reset();
        if (!_process.running())
            return;
        kill(_process.pid, SIGTERM);
        _process.wait();
    }

    // Reads and drops the rest of the data, so that the end is checked; true when no fault
    // was seen.
    bool drain() {
        setg(eback(), egptr(), egptr());
        while (!traits_type::eq_int_type(underflow(), traits_type::eof()))
            setg(eback(), egptr(), egptr());
        return !_failed;
    }

protected:
    int_type underflow() override {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        if (!_source.isOpen())
            return traits_type::eof();
        // The last characters stay in front of the new data, for putback.
        size_t keep = std::min(size_t(gptr() - eback()), kPutback);
        memmove(_buffer + kPutback - keep, gptr() - keep, keep);
        char* start = _buffer + kPutback;
        ssize_t n;
        do
            n = ::read(_source.get(), start, sizeof _buffer - kPutback);
        while (n < 0 && errno == EINTR);
        if (n <= 0) {
            _finish(n < 0 ? errno : 0);
            return traits_type::eof();
        }
        _fileOffset += n;
        // Line feeds are counted for every file, so that a refusal switched on after a header
        // still names the right line.
        char* zero = _refuseZeroBytes ? static_cast<char*>(memchr(start, 0, size_t(n))) : nullptr;
        _lines += std::count(start, zero ? zero : start + n, '\n');
        if (zero) {
            refuseZeroOnLine(_lines + 1);
            n = zero - start;
            if (n == 0)
                return traits_type::eof();
        }
        setg(start - keep, start, start + n);
        return traits_type::to_int_type(*gptr());
    }

public:
    // Refuses zero bytes from the next character read on; one already buffered ends the data.
    void refuseZeroBytesFromHere() {
        if (_refuseZeroBytes)
            return;
        _refuseZeroBytes = true;
        char* zero = static_cast<char*>(memchr(gptr(), 0, size_t(egptr() - gptr())));
        if (!zero)
            return;
        refuseZeroOnLine(_lines - std::count(zero, egptr(), '\n') + 1);
        setg(eback(), gptr(), zero);
    }

protected:
    // A plain file can be positioned as a std::ifstream can (the frame index of the raw data
    // reader jumps through one); a filter's pipe cannot.
    pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                     std::ios_base::openmode which = std::ios_base::in) override {
        const pos_type failed = pos_type(off_type(-1));
        if (!(which & std::ios_base::in) || _filtered || !_source.isOpen())
            return failed;
        const off_type current = _fileOffset - off_type(egptr() - gptr());
        if (dir == std::ios_base::cur && off == 0)
            return pos_type(current);
        off_type target = off;
        if (dir == std::ios_base::cur) {
            target = current + off;
        } else if (dir == std::ios_base::end) {
            const off_t end = lseek(_source.get(), 0, SEEK_END);
            if (end < 0)
                return failed;
            target = off_type(end) + off;
        }
        if (target < 0 || lseek(_source.get(), off_t(target), SEEK_SET) < 0) {
            lseek(_source.get(), off_t(_fileOffset), SEEK_SET);
            return failed;
        }
        _fileOffset = target;
        setg(_buffer + kPutback, _buffer + kPutback, _buffer + kPutback);
        return pos_type(target);
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode which = std::ios_base::in) override {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }

private:
    static constexpr size_t kPutback = 16;

    // Ends the data at a zero byte on that line, with the error.
    void refuseZeroOnLine(long line) {
        _list->error("Line %ld of \"%s\" holds a zero byte.", line, _path.chars());
        _failed = true;
        stop();
    }

    void _finish(int readError) {
        const bool filtered = _process.running();
        // A plain file stays open at its end, so that it can still be positioned.
        if (filtered || readError != 0)
            _source.reset();
        int status = _process.wait();
        if (readError != 0) {
            pushSystemError(_list, readError);
            if (filtered)
                _list->error("Unable to decompress \"%s\".", _path.chars());
            else
                _list->error("Unable to read \"%s\".", _path.chars());
            _failed = true;
        } else if (filtered && status != 0) {
            reportFilterFailure(_list, _process, status, false, _path.chars());
            _failed = true;
        }
        _process.errCapture.reset();
    }

    KtFileDescriptor _source; // the file, or the pipe from the filter
    FilterProcess _process;
    KtStr _path;
    KtMessageList* _list;
    bool _refuseZeroBytes;
    bool _filtered;           // the data comes through a filter's pipe
    off_type _fileOffset = 0; // where the file's next read starts (plain files)
    bool _failed = false;
    long _lines = 0; // line feeds in the data delivered so far
    char _buffer[65536];
};

KtCompIFStream::KtCompIFStream() : _compressed(false), _refuseZeroBytes(false) {}

KtCompIFStream::~KtCompIFStream() {
    close();
}

bool KtCompIFStream::is_open() const {
    return _input != nullptr;
}

void KtCompIFStream::refuseZeroBytesFromHere() {
    _refuseZeroBytes = true;
    if (_input)
        _input->refuseZeroBytesFromHere();
}

bool KtCompIFStream::finish() {
    return _input ? _input->drain() : true;
}

void KtCompIFStream::close() {
    if (!_input)
        return;
    _input->stop();
    std::ios::rdbuf(std::ifstream::rdbuf());
    _input.reset();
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
        name = path;
    }
    if (!KtCheckReadable(name.chars(), list)) {
        setstate(std::ios::failbit);
        return;
    }
    // Opened without waiting, and checked once more: a special file put in place of the file
    // after the check is still never waited on.
    KtFileDescriptor file(::open(name.chars(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!file.isOpen() || fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (file.isOpen())
            list->error("File is not a regular file.");
        else
            pushSystemError(list, errno);
        list->error("Unable to read \"%s\".", name.chars());
        setstate(std::ios::failbit);
        return;
    }
    FilterProcess process;
    if (_compressed) {
        const Filter* filter = findFilter(type);
        if (!filter) {
            list->error("Unknown compression extension '%s'.", type.chars());
            setstate(std::ios::failbit);
            return;
        }
        KtStr program;
        if (!KtFindInPath(filter->readProgram, &program)) {
            list->error("Cannot find command '%s' to uncompress\n'%s'.\nThis command needs to be "
                        "in your path.",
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
        KtFileDescriptor pipeEnd(fds[0]);
        KtFileDescriptor childEnd(fds[1]);
        const int childOut = childEnd.get();
        // The filter reads the very file checked above, as its standard input.
        const char* argv[] = {filter->readProgram, filter->readOption, nullptr};
        if (!startFilter(*filter, program, true, argv, file.get(), childOut, std::move(childEnd),
                         &process, list)) {
            list->error("Unable to decompress file.");
            setstate(std::ios::failbit);
            return;
        }
        file = std::move(pipeEnd);
    }
    // The file stream's own buffer is opened on /dev/null, so that code holding this stream as
    // a std::ifstream sees it open; the data comes from the buffer below.
    std::ifstream::open("/dev/null", mode | std::ios::in);
    _input.reset(
        new InputBuf(std::move(file), std::move(process), name.chars(), _refuseZeroBytes, list));
    std::ios::rdbuf(_input.get());
    clear();
}

bool KtCheckReadableCompressed(const char* path, KtMessageList* list) {
    return KtCheckReadable(KtResolveCompressedPath(path).chars(), list);
}

// ---- Writing ----

// The buffer of a save: it owns the temporary file and, when compressing, the filter that
// writes it; the data goes to the file, or through a socket pair to the filter. The reason of
// the first failed write is kept for the report.
class KtCompOFStream::OutputBuf : public std::streambuf {
public:
    explicit OutputBuf(KtFileDescriptor file) : _file(std::move(file)) {
        setp(_buffer, _buffer + sizeof _buffer);
    }
    ~OutputBuf() override {
        _filter.channel.reset();
        _filter.wait();
    }

    int file() const { return _file.get(); }
    KtFileDescriptor& fileOwner() { return _file; }
    FilterProcess& filter() { return _filter; }
    bool compressing() const { return _filter.running(); }
    int error() const { return _error; }

    // Sends what is buffered.
    bool flushAll() { return _flush(); }

    // Sends what is buffered, ends the filter's input and waits for it; the wait status.
    int finishFilter() {
        _flush();
        _filter.channel.reset();
        return _filter.wait();
    }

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
        size_t n = size_t(pptr() - pbase());
        if (n > 0 && _error == 0) {
            bool toFilter = _filter.channel.isOpen();
            _error =
                writeAllTo(toFilter ? _filter.channel.get() : _file.get(), pbase(), n, toFilter);
        }
        setp(_buffer, _buffer + sizeof _buffer);
        return _error == 0;
    }

    KtFileDescriptor _file;
    FilterProcess _filter;
    int _error = 0;
    char _buffer[65536];
};

KtCompOFStream::KtCompOFStream() : _list(nullptr), _open(false), _compressed(false) {}

KtCompOFStream::~KtCompOFStream() {
    if (_open)
        close();
}

bool KtCompOFStream::is_open() const {
    return _open;
}

void KtCompOFStream::open(const char* path, KtMessageList* list, std::ios::openmode mode,
                          Compression compression) {
    list = listOrDefault(list);
    if (_open || !path) {
        setstate(std::ios::failbit);
        return;
    }
    _list = list;
    KtStr type;
    _compressed = compression == BySuffix && KtCompressionSuffix(path, &type);
    if (!KtCheckWritable(path, list)) {
        setstate(std::ios::failbit);
        return;
    }
    const Filter* filter = nullptr;
    KtStr program;
    if (_compressed) {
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

    // A link is followed, so that the file it leads to is replaced (or made) and the link stays.
    int linkError = 0;
    if (!followLinks(path, &_target, &linkError)) {
        pushSystemError(list, linkError);
        list->error("Unable to save \"%s\"; the file was left as it was.", path);
        setstate(std::ios::failbit);
        return;
    }
    struct stat old;
    bool exists = stat(_target.chars(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        // A device or a pipe cannot be replaced, and opening one may block.
        list->error("\"%s\" is not a regular file.", _target.chars());
        list->error("Unable to save \"%s\"; the file was left as it was.", path);
        setstate(std::ios::failbit);
        return;
    }

    // The temporary file is made beside the target (mkstemp: a new file of our own), so that
    // renaming it over the target never crosses a file system.
    const char* slash = strrchr(_target.chars(), '/');
    KtStr dir = slash ? KtStr(_target.chars(), int(slash - _target.chars()) + 1) : KtStr("");
    KtStr base(slash ? slash + 1 : _target.chars());
    KtStr temp = dir + ".";
    temp += base.length() <= 200 ? base.chars() : "save";
    temp += ".XXXXXX";
    std::vector<char> templ(temp.chars(), temp.chars() + temp.length() + 1);
    KtFileDescriptor file(mkostemp(templ.data(), O_CLOEXEC));
    if (!file.isOpen()) {
        pushSystemError(list, errno);
        list->error("Unable to create a temporary file in \"%s\" to save \"%s\".",
                    dir.length() > 0 ? dir.chars() : ".", path);
        setstate(std::ios::failbit);
        return;
    }
    _tempPath = templ.data();
    std::unique_ptr<OutputBuf> output(new OutputBuf(std::move(file)));
    // From here on every failure removes the temporary file.
    auto discard = [&](int error) {
        if (error)
            pushSystemError(list, error);
        output.reset();
        unlink(_tempPath.chars());
        _tempPath = KtStr();
        setstate(std::ios::failbit);
    };

    // The new file gets the owner, group and permissions of the one it replaces, or the
    // permissions of a new file.
    if (exists)
        takeOwnershipAndMode(output->file(), old);
    else
        fchmod(output->file(), newFileMode());
    bool append = (mode & std::ios::app) != 0;
    bool keepContents = append || ((mode & std::ios::in) && !(mode & std::ios::trunc));
    if (!_compressed && exists && keepContents) {
        int error = copyInto(_target.chars(), output->file());
        // Without appending, writing starts over the old contents at the beginning.
        if (error == 0 && !append && lseek(output->file(), 0, SEEK_SET) < 0)
            error = errno;
        if (error) {
            pushSystemError(list, error);
            list->error("Unable to copy \"%s\".", path);
            discard(0);
            return;
        }
    }

    if (_compressed) {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
            discard(errno);
            return;
        }
        FilterProcess& process = output->filter();
        process.channel.reset(fds[0]);
        KtFileDescriptor childEnd(fds[1]);
        const int childIn = childEnd.get();
        const char* argv[] = {filter->writeProgram, filter->writeOption, nullptr};
        if (!startFilter(*filter, program, false, argv, childIn, output->file(),
                         std::move(childEnd), &process, list)) {
            discard(0);
            return;
        }
    }
    // The file stream's own buffer stays open on /dev/null, so that code holding this stream
    // as a std::ofstream sees it open and may close it without harm; the data goes to the
    // buffer above and is finished by close() or the destructor.
    std::ofstream::open("/dev/null", std::ios::out);
    _output = std::move(output);
    std::ios::rdbuf(_output.get());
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
    std::unique_ptr<OutputBuf> output = std::move(_output);
    bool good = !fail();
    bool ok = true;
    if (output->compressing()) {
        good = output->flushAll() && good;
        int status = output->finishFilter();
        if (status != 0) {
            reportFilterFailure(list, output->filter(), status, true, _target.chars());
            ok = false;
        }
    } else {
        good = output->flushAll() && good;
    }
    std::ios::rdbuf(std::ofstream::rdbuf());
    if (std::ofstream::is_open())
        std::ofstream::close();
    if (ok && !good) {
        if (output->error() != 0)
            pushSystemError(list, output->error());
        list->error("Unable to write \"%s\".", _target.chars());
        ok = false;
    }

    {
        FileSizeSignalIgnored guard;
        if (ok && fsync(output->file()) != 0) {
            pushSystemError(list, errno);
            list->error("Unable to write \"%s\".", _target.chars());
            ok = false;
        }
        if (!output->fileOwner().close() && ok) {
            pushSystemError(list, errno);
            list->error("Unable to write \"%s\".", _target.chars());
            ok = false;
        }
    }
    output.reset();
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
