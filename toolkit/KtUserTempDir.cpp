// The per-user private directory for the log and the crash reports.
#include "toolkit/KtUserTempDir.h"

#include "toolkit/KtSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Appends text to out[0..size) at *pos, keeping room for the terminating zero.
void append(char* out, size_t size, size_t* pos, const char* text) {
    // On entry *pos must be below size; text that does not fit is cut, so a size of 8 keeps at
    // most 7 characters.
    while (*text && *pos + 1 < size)
        out[(*pos)++] = *text++;
    out[*pos] = '\0';
}

void appendUnsigned(char* out, size_t size, size_t* pos, unsigned long value) {
    char digits[24];
    int n = 0;
    // The digits were produced lowest first, so 1000 gave 0, 0, 0, 1 and is reversed here; zero
    // still yields one digit because the loop above runs at least once.
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    char text[24];
    for (int i = 0; i < n; ++i)
        text[i] = digits[n - 1 - i];
    text[n] = '\0';
    append(out, size, pos, text);
}

} // namespace

void KtFormatUserTempDir(char* out, size_t size, const char* base) {
    if (size == 0)
        return;
    size_t pos = 0;
    out[0] = '\0';
    append(out, size, &pos, base);
    append(out, size, &pos, "/vandra-");
    appendUnsigned(out, size, &pos, static_cast<unsigned long>(getuid()));
}

const char* KtUserTempDir() {
    static char path[512] = "";
    // An empty path marks the first call; later calls return the stored text without asking
    // KtTempDir again.
    if (path[0] == '\0')
        KtFormatUserTempDir(path, sizeof path, KtTempDir().chars());
    return path;
}

KtPrivateDirStatus KtEnsurePrivateDir(const char* path, bool create) {
    struct stat st;
    // lstat describes a symbolic link itself, so a link to a directory fails the directory check
    // below.
    if (lstat(path, &st) != 0) {
        if (errno != ENOENT || !create)
            return KtPrivateDirCannotCreate;
        // EEXIST means something took the name since the lstat above; it is examined below like an
        // entry that was there from the start.
        if (mkdir(path, 0700) != 0 && errno != EEXIST)
            return KtPrivateDirCannotCreate;
        if (lstat(path, &st) != 0)
            return KtPrivateDirCannotCreate;
    }
    if (!S_ISDIR(st.st_mode))
        return KtPrivateDirNotDirectory;
    if (st.st_uid != getuid())
        return KtPrivateDirWrongOwner;
    // Only write permission counts: mode 0755 passes, 0775 does not.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return KtPrivateDirOpenToOthers;
    return KtPrivateDirOk;
}

const char* KtPrivateDirProblem(KtPrivateDirStatus status) {
    switch (status) {
    case KtPrivateDirOk:
        return "is usable";
    case KtPrivateDirCannotCreate:
        return "cannot be created";
    case KtPrivateDirNotDirectory:
        return "is not a directory";
    case KtPrivateDirWrongOwner:
        return "is owned by another user";
    case KtPrivateDirOpenToOthers:
        return "is writable by other users";
    }
    return "cannot be used";
}

int KtOpenPrivateFile(const char* path, int flags) {
    // A named pipe is opened without waiting for a reader; anything but a regular file is
    // refused (errno EINVAL).
    const int fd =
        open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | flags, 0600);
    if (fd < 0)
        return -1;
    struct stat st;
    // A pipe that already has a reader opens successfully, so the type is checked on the
    // descriptor itself.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        // Set after close, which may change errno itself.
        errno = EINVAL;
        return -1;
    }
    return fd;
}
