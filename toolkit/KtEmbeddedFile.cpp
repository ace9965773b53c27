// Stored line tables, their extraction to disk, and whole-file byte blocks.
#include "toolkit/KtEmbeddedFile.h"

#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtProgram.h"
#include "toolkit/KtStringStream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

// The mask keeps the result within 0 to 63 for any character. Both a space (32) and a backquote
// (96) give 0, the two usual ways to write a zero; 'M' (77) gives 45.
int sixBits(char c) {
    return (c - 32) & 63;
}

// The third blank-separated word of a "begin <mode> <name>" line.
KtStr nameOfFirstLine(const char* line) {
    if (!line)
        return KtStr();
    const char* p = line;
    // Skips the keyword and the mode without checking either. The name then runs to the next blank
    // or line end, so a name containing a blank is cut there; with no third word the result is
    // null.
    for (int word = 0; word < 2; ++word) {
        while (*p == ' ' || *p == '\t')
            ++p;
        while (*p && *p != ' ' && *p != '\t')
            ++p;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    const char* end = p;
    while (*end && *end != ' ' && *end != '\t' && *end != '\n' && *end != '\r')
        ++end;
    if (end == p)
        return KtStr();
    return KtStr(p, static_cast<int>(end - p));
}

// Runs "gunzip name" without a shell and waits for it; true when it ran and succeeded.
bool gunzip(const char* name) {
    KtStr program;
    if (!KtFindInPath("gunzip", &program))
        return false;
    // The name is passed as a single argument, so blanks or shell characters in it need no
    // quoting.
    const char* argv[] = {"gunzip", name, nullptr};
    const pid_t pid = KtSpawnProgram(program.chars(), argv, KtSpawnStreams());
    if (pid < 0)
        return false;
    const int status = KtWaitProgram(pid);
    // Success needs a wait that worked, a normal exit rather than a signal, and exit code 0.
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

// The first character gives the byte count, at most 63, so out needs room for that many. Each four
// characters then make three bytes: in "#0V%T" the count is 3 and the values 16, 54, 5 and 52 give
// 67, 97 and 116, the text "Cat".
int KtUudecodeLine(const char* line, unsigned char* out) {
    if (!line || !*line)
        return 0;
    const int count = sixBits(line[0]);
    const char* p = line + 1;
    int produced = 0;
    while (produced < count) {
        int v[4];
        for (int i = 0; i < 4; ++i) {
            // Past the end of the line p stays on the terminator and zeros are supplied, so a line
            // whose trailing blanks were stripped still yields its full count.
            v[i] = *p ? sixBits(*p) : 0;
            if (*p)
                ++p;
        }
        const unsigned char bytes[3] = {
            static_cast<unsigned char>((v[0] << 2) | (v[1] >> 4)),
            static_cast<unsigned char>((v[1] << 4) | (v[2] >> 2)),
            static_cast<unsigned char>((v[2] << 6) | v[3]),
        };
        // The last group may be needed only in part: with a count of 4 the second group
        // contributes one byte.
        for (int i = 0; i < 3 && produced < count; ++i)
            out[produced++] = bytes[i];
    }
    return count;
}

KtStr KtDecodeEmbedded(KtStr& outName, KtByteBuffer& outBytes, KtEmbeddedLines lines) {
    outName = KtStr();
    if (!lines || !lines[0])
        return outName;
    outName = nameOfFirstLine(lines[0]);
    // Decoding begins at the present end of the block, so the new bytes go after whatever the
    // buffer already holds.
    char* pos = outBytes.end;
    unsigned char decoded[64];
    for (KtEmbeddedLines line = lines + 1; *line; ++line) {
        // The closing line has to be caught before decoding, because its 'e' (101) would be taken
        // as a count of 5. The loop itself ends at the null pointer that closes the table.
        if (std::strcmp(*line, "end") == 0)
            continue;
        const int n = KtUudecodeLine(*line, decoded);
        if (n == 0)
            continue;
        if (outBytes.end - pos < n)
            outBytes.grow(pos, static_cast<unsigned>(n));
        std::memcpy(pos, decoded, static_cast<size_t>(n));
        pos += n;
    }
    return outName;
}

// Decodes the table, writes the bytes under the stored name and, if asked, unpacks a ".gz" file in
// place. False covers both a reported failure and a target that already exists, which is left as
// it is.
bool KtExtractEmbeddedFile(KtEmbeddedLines lines, bool decompress) {
    KtStr name;
    KtByteBuffer bytes;
    KtDecodeEmbedded(name, bytes, lines);
    // Frees the decoded block on every return path below; KtByteBuffer's block is released by hand
    // here because KtDecodeEmbedded leaves it to the caller.
    struct BlockOwner {
        KtByteBuffer& b;
        ~BlockOwner() { delete[] b.start; }
    } owner{bytes};
    if (name.isNull()) {
        KtReportError("No file name in the stored file.");
        return false;
    }
    const KtStr target = KtStripCompressionSuffix(name.chars());
    // The length test keeps a file named just ".gz" from counting as compressed, since nothing
    // would remain of its name.
    const bool gzipped = name.length() > 3 && name.endsWith(".gz");

    if (KtFileExists(target.chars())) {
        KtCheckReadable(target.chars(), nullptr);
        return false;
    }

    const KtStr folder = KtDirName(name.chars());
    // A missing folder is created, with a relative one first anchored at the current directory; an
    // existing one must be writable; anything else of that name stops the extraction.
    if (!folder.isNull()) {
        if (!KtFileExists(folder.chars())) {
            const KtStr path =
                folder.isAbsolutePath() ? folder : KtJoinPath(KtCurrentDirectory(), folder.chars());
            if (!KtMakeDirectories(path)) {
                KtReportError("Unable to create %s.", folder.chars());
                return false;
            }
        } else if (KtIsDirectory(folder.chars(), true)) {
            if (!KtFileWritable(folder.chars())) {
                KtReportError("Insufficient privileges to write to %s.", folder.chars());
                return false;
            }
        } else {
            KtReportError("File %s is in the way.", folder.chars());
            return false;
        }
    }

    if (!KtCheckWritable(name.chars(), nullptr))
        return false;
    FILE* file = std::fopen(name.chars(), "wb");
    if (!file) {
        KtReportError("Couldn't create %s", name.chars());
        return false;
    }
    const size_t size = static_cast<size_t>(bytes.end - bytes.start);
    const bool written = (size == 0 || std::fwrite(bytes.start, 1, size, file) == size);
    // fclose() stands first so that the file is closed even after a failed write. Its result
    // matters too, as buffered data may reach the disk only at this point.
    if (std::fclose(file) != 0 || !written) {
        KtReportError("Unable to write %s.", name.chars());
        return false;
    }
    KtCheckReadable(name.chars(), nullptr);

    if (gzipped && decompress) {
        if (!gunzip(name.chars())) {
            KtReportError("Unable to decompress %s.", name.chars());
            return false;
        }
        // gunzip has replaced the ".gz" file by the target. Read permission for everyone is added
        // to the bits it has, so 0600 becomes 0644; a failure here only warns, because the
        // contents are already in place.
        struct stat st;
        if (stat(target.chars(), &st) != 0 ||
            chmod(target.chars(), (st.st_mode & 07777) | S_IRUSR | S_IRGRP | S_IROTH) != 0)
            KtReportWarning("Unable to change file permissions.");
    }
    return true;
}

// The buffer is assigned only after a complete read, so a failure leaves it as it was. On success
// the caller takes over a block to be freed with delete[].
bool KtReadFileBytes(KtByteBuffer& buffer, const char* path) {
    if (!KtCheckReadable(path, nullptr))
        return false;
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        KtReportError("Unable to open file.");
        return false;
    }
    // The size stays -1 if the seek fails, so one test below covers a failed seek and a failed
    // ftell(), as happens with a pipe.
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        KtReportError("Unable to read file.");
        return false;
    }
    // At least one byte is allocated, so an empty file gives a non-null start with end equal to
    // it.
    char* block = new char[size > 0 ? size : 1];
    const size_t got = size > 0 ? std::fread(block, 1, static_cast<size_t>(size), file) : 0;
    std::fclose(file);
    if (got != static_cast<size_t>(size)) {
        delete[] block;
        KtReportError("Unable to read file.");
        return false;
    }
    buffer.start = block;
    buffer.end = block + size;
    return true;
}

bool KtWriteFileBytes(const KtByteBuffer& buffer, const char* path) {
    if (!KtCheckWritable(path, nullptr))
        return false;
    FILE* file = std::fopen(path, "wb");
    if (!file) {
        KtReportError("Unable to create file.");
        return false;
    }
    // A buffer without a block counts as empty, and the result is then an empty file, not an
    // error.
    const size_t size = buffer.start ? static_cast<size_t>(buffer.end - buffer.start) : 0;
    const bool written = size == 0 || std::fwrite(buffer.start, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) {
        KtReportError("Unable to write file.");
        return false;
    }
    return true;
}
