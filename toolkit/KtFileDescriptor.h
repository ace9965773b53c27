// A small owner of one POSIX file descriptor: it closes what it holds when it goes out of scope,
// so that functions with several failure exits need no hand-written close on each of them.
#pragma once

#include <unistd.h>

class KtFileDescriptor {
public:
    KtFileDescriptor() = default;
    explicit KtFileDescriptor(int fd) : _fd(fd) {}
    ~KtFileDescriptor() { reset(); }
    KtFileDescriptor(KtFileDescriptor&& other) noexcept : _fd(other.release()) {}
    KtFileDescriptor& operator=(KtFileDescriptor&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    KtFileDescriptor(const KtFileDescriptor&) = delete;
    KtFileDescriptor& operator=(const KtFileDescriptor&) = delete;

    int get() const { return _fd; }
    bool isOpen() const { return _fd >= 0; }

    // Gives up ownership: the caller closes the descriptor.
    int release() {
        int fd = _fd;
        _fd = -1;
        return fd;
    }
    // Closes what is held (a failure of close is not seen) and takes fd.
    void reset(int fd = -1) {
        if (_fd >= 0)
            ::close(_fd);
        _fd = fd;
    }
    // Closes what is held and tells whether close succeeded (errno tells why not); true when
    // nothing was held.
    bool close() {
        if (_fd < 0)
            return true;
        int fd = release();
        return ::close(fd) == 0;
    }

private:
    int _fd = -1;
};
