// String streams: KtOSStream formats text into a growing heap block, KtISStream parses a
// borrowed C string; both are standard iostreams over KtSStreamBuf. Also KtWriteDouble and
// KtByteBuffer, two small helpers that write or collect bytes.
#pragma once

#include <istream>
#include <ostream>
#include <streambuf>

class KtSStreamBuf : public std::streambuf {
public:
    // An output buffer with a first block of 1024 bytes.
    KtSStreamBuf();
    // An input buffer over text, which is not copied and must outlive the buffer.
    explicit KtSStreamBuf(const char* text);
    virtual ~KtSStreamBuf();

    // Replaces the contents of an output buffer by text (without its zero byte).
    void setText(const char* text);
    // The text written so far, zero-terminated; valid until the next write.
    const char* text();
    // Debugging aid: writes the put area's characters to the standard error stream.
    void dump() const;

protected:
    int sync() override;
    int_type underflow() override;
    int_type overflow(int_type ch) override;

private:
    char* _storage;       // owned heap block of an output buffer, null for an input buffer
    int _capacity;        // size of the block in bytes
    bool _abortOnFailure; // a failed allocation prints a message and aborts
};

// Holds the buffer so that it is constructed before the stream base that uses it.
class KtSStreamBase : public virtual std::basic_ios<char> {
protected:
    KtSStreamBase() {}
    explicit KtSStreamBase(const char* text) : _buf(text) {}
    KtSStreamBuf _buf;
};

class KtOSStream : public KtSStreamBase, public std::ostream {
public:
    KtOSStream();
    virtual ~KtOSStream();
    // The text written so far as a C string, owned by the stream and valid until the next
    // write or the stream's destruction.
    const char* text() { return _buf.text(); }
    KtSStreamBuf* rdbuf() const { return const_cast<KtSStreamBuf*>(&_buf); }
};

class KtISStream : public KtSStreamBase, public std::istream {
public:
    // Reads text in place; the text must stay alive and unchanged while the stream is read.
    explicit KtISStream(const char* text);
    virtual ~KtISStream();
    KtSStreamBuf* rdbuf() const { return const_cast<KtSStreamBuf*>(&_buf); }
};

// Writes value with 16 significant digits ("%.*g"), independent of the stream's formatting.
void KtWriteDouble(std::ostream& os, double value);

// A heap block the caller fills through its own write position; the owner frees start with
// delete[].
struct KtByteBuffer {
    char* start = nullptr; // start of the block
    char* end = nullptr;   // end of the block (its capacity)

    // Enlarges the block so that exactly n more bytes fit after pos, and moves pos to the
    // same offset in the new block.
    void grow(char*& pos, unsigned n);
};
