// The per-user private directory under the temporary directory that holds the log and the
// crash reports, and the checks that keep other users out of it.
#ifndef TOOLKIT_KTUSERTEMPDIR_H
#define TOOLKIT_KTUSERTEMPDIR_H

#include <cstddef>

enum KtPrivateDirStatus {
    KtPrivateDirOk,
    KtPrivateDirCannotCreate, // missing and mkdir failed
    KtPrivateDirNotDirectory, // something else (a file, a symbolic link) has the name
    KtPrivateDirWrongOwner,   // owned by another user
    KtPrivateDirOpenToOthers  // group or others may write to it
};

// The directory "vandra-<uid>" in the temporary directory (KtTempDir), computed once.
const char* KtUserTempDir();

// Writes base + "/vandra-" + uid into out (cut to size); async-signal-safe.
void KtFormatUserTempDir(char* out, size_t size, const char* base);

// Checks that path is a directory (not a link to one) owned by the calling user and writable by
// nobody else; when it is missing and create is true, creates it with mode 0700 first.
// Uses only async-signal-safe calls.
KtPrivateDirStatus KtEnsurePrivateDir(const char* path, bool create);

// A fixed text for a status, such as "is owned by another user".
const char* KtPrivateDirProblem(KtPrivateDirStatus status);

// Opens path inside a private directory for writing with mode 0600, never through a symbolic
// link and never waiting on a named pipe; only a regular file is opened. flags adds O_APPEND,
// O_TRUNC or O_EXCL. Returns the descriptor or -1.
int KtOpenPrivateFile(const char* path, int flags);

#endif
