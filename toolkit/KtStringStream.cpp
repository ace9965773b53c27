// The stream buffer under KtOSStream and KtISStream, KtWriteDouble and KtByteBuffer.
#include "toolkit/KtStringStream.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {

// Backs the toolkit's string streams with a malloc'd block that grows as it fills, or with a
// caller's C string read in place. Characters go into the put area until it is full; overflow then
// enlarges the block and text() hands the block out with a zero added. _storage stays null in a
// buffer built for input. Two independent helpers format a double and enlarge a byte block.
const int kFirstBlock = 1024;

[[noreturn]] void abortWith(const char* text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
    std::abort();
}

} // namespace

KtSStreamBuf::KtSStreamBuf() : _storage(nullptr), _capacity(0), _abortOnFailure(true) {
    _storage = static_cast<char*>(std::malloc(kFirstBlock));
    if (_storage) {
        _capacity = kFirstBlock;
        setp(_storage, _storage + _capacity);
    }
}

KtSStreamBuf::KtSStreamBuf(const char* text)
    : _storage(nullptr), _capacity(0), _abortOnFailure(true) {
    // setg takes non-const pointers, hence the cast; a null text reads as an empty input.
    char* begin = const_cast<char*>(text ? text : "");
    setg(begin, begin, begin + std::strlen(begin));
}

KtSStreamBuf::~KtSStreamBuf() {
    std::free(_storage);
}

int KtSStreamBuf::sync() {
    return 0;
}

KtSStreamBuf::int_type KtSStreamBuf::underflow() {
    // The get area spans the whole text from the start, so running out of it is the end of the
    // input.
    return traits_type::eof();
}

KtSStreamBuf::int_type KtSStreamBuf::overflow(int_type ch) {
    if (!_storage) {
        if (_abortOnFailure)
            abortWith("\nUnable to allocate stream buffer, aborting.\n");
        return traits_type::eof();
    }
    // The block doubles (at least 1024 bytes more), so long texts are not copied on every
    // kilobyte written.
    long long grown = static_cast<long long>(_capacity) * 2;
    if (grown < _capacity + kFirstBlock)
        grown = _capacity + kFirstBlock;
    if (grown > INT_MAX)
        grown = INT_MAX;
    // A block already at INT_MAX cannot grow, which leaves block null and takes the failure path
    // below.
    char* block = grown > _capacity ? static_cast<char*>(std::realloc(_storage, grown)) : nullptr;
    if (!block) {
        if (_abortOnFailure)
            abortWith("\nUnable to increase stream buffer size, aborting.\n");
        return traits_type::eof();
    }
    int oldCapacity = _capacity;
    _storage = block;
    _capacity = int(grown);
    // The put area restarts at the old end, so after growth pbase() no longer marks the start of
    // the text; only _storage does. The first growth goes from 1024 to 2048 bytes and resumes at
    // offset 1024.
    char* growthPoint = _storage + oldCapacity;
    setp(growthPoint, _storage + _capacity);
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
        return ch;
    }
    return traits_type::not_eof(ch);
}

const char* KtSStreamBuf::text() {
    // A full block has no room for the zero and is grown first. The write position does not move
    // past the zero, so the next write overwrites it.
    if (pptr() == epptr() &&
        traits_type::eq_int_type(overflow(traits_type::eof()), traits_type::eof()))
        return "";
    *pptr() = 0;
    return _storage;
}

void KtSStreamBuf::setText(const char* text) {
    if (!_storage)
        return;
    size_t len = std::strlen(text);
    if (len > size_t(_capacity)) {
        if (len > size_t(INT_MAX))
            abortWith("\nUnable to increase stream buffer size, aborting.\n");
        char* block = static_cast<char*>(std::realloc(_storage, len));
        if (!block)
            abortWith("\nUnable to increase stream buffer size, aborting.\n");
        _storage = block;
        _capacity = int(len);
    }
    std::memmove(_storage, text, len);
    setp(_storage, _storage + _capacity);
    pbump(int(len));
}

void KtSStreamBuf::dump() const {
    std::cerr << "Buffer is '";
    std::cerr.write(pbase(), pptr() - pbase());
    std::cerr << "'\n";
}

KtOSStream::KtOSStream() : KtSStreamBase(), std::ostream(&_buf) {}
KtOSStream::~KtOSStream() {}

KtISStream::KtISStream(const char* text) : KtSStreamBase(text), std::istream(&_buf) {}
KtISStream::~KtISStream() {}

void KtWriteDouble(std::ostream& os, double value) {
    char buf[256];
    int n = std::snprintf(buf, sizeof buf, "%.*g", 16, value);
    // snprintf returns the length the full text would need, so the count is limited to what the
    // buffer holds.
    if (n > 0)
        os.write(buf, n < int(sizeof buf) ? n : int(sizeof buf) - 1);
}

void KtByteBuffer::grow(char*& pos, unsigned n) {
    // pos must point into the current block; with no block yet its value is ignored. Other
    // pointers into the old block are invalid afterwards.
    size_t used = start ? size_t(pos - start) : 0;
    char* block = new char[used + n];
    if (used)
        std::memcpy(block, start, used);
    delete[] start;
    start = block;
    end = block + used + n;
    pos = block + used;
}
