// Copy-on-write strings: the text record, its growth, and the operations of KtStr, plus the
// helpers on plain C strings.
#include "toolkit/KtStr.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>

#include "toolkit/KtBlockPool.h"

namespace {

// White space as the "C" classification has it, whatever the process locale.
inline bool isBlankChar(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool isDigitChar(char c) {
    return c >= '0' && c <= '9';
}

// Folds ASCII letters alone, and the unsigned cast keeps bytes above 127 positive. Folding upward
// decides the order against other signs: '_' is 95 and 'B' is 66, so compareNoCase puts "a_" after
// "ab".
inline int upperChar(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') ? u - 32 : u;
}

// Adding 3 and clearing the two low bits takes 5 and 8 both to 8, and 9 to 12.
inline int64_t roundUp4(int64_t n) {
    return (n + 3) & ~int64_t(3);
}

// The buffer a record is made with lies right behind it in the same heap block, so that a
// string costs one allocation; a buffer grown later is a block of its own.
char* inlineBuffer(KtStrRep* rep) {
    return reinterpret_cast<char*>(rep + 1);
}

// The blocks of records with short texts, the most common by far, come from the small-block
// pools; larger ones are heap blocks. `bytes` is the record and its first buffer.
void* allocateRep(size_t bytes) {
    return KtSmallBlocks::allocate(bytes);
}

// The size has to be the one the block was allocated with, not the present capacity; _free works
// it out through firstBufferSize.
void releaseRep(void* block, size_t bytes) {
    KtSmallBlocks::release(block, bytes);
}

// The size of the buffer a record was made with. While the text is in that buffer it is the
// capacity; once the text moved to a grown buffer, the first bytes of the unused first
// buffer keep it.
int32_t firstBufferSize(KtStrRep* rep) {
    if (rep->data == inlineBuffer(rep))
        return int32_t(rep->capacity);
    // Copied as bytes because the first buffer is plain char storage; setUsed puts the size there
    // in the same way.
    int32_t size;
    std::memcpy(&size, inlineBuffer(rep), sizeof size);
    return size;
}

// A fresh record holding n characters of s (s may be null when n is 0).
KtStrRep* newRep(const char* s, int64_t n, int64_t capacity = 0) {
    // One byte more than n is for the terminator, and capacity is a minimum that counts it too.
    // "hello" needs 6 bytes and gets 8; with a capacity of 20 it gets 20.
    const int64_t size = roundUp4(capacity > n + 1 ? capacity : n + 1);
    KtStrRep* rep = static_cast<KtStrRep*>(allocateRep(sizeof(KtStrRep) + size_t(size)));
    rep->capacity = size;
    rep->data = inlineBuffer(rep);
    if (n > 0)
        std::memcpy(rep->data, s, n);
    rep->data[n] = 0;
    // The count includes the terminator and runs from the start of the buffer, so a string that
    // begins at an offset has the length used - offset - 1.
    rep->used = n + 1;
    // This one reference belongs to the caller, which stores the record in a string without
    // raising the count.
    rep->refs = 1;
    return rep;
}

} // namespace

// Sets the end of the text and makes room for it when needed. n includes the terminator and counts
// from the buffer start, so callers add their offset. The buffer may be replaced here, so a
// pointer into data taken earlier must be fetched again after a call that can grow.
void KtStrRep::setUsed(int64_t n) {
    const int64_t old = used;
    if (n <= capacity) {
        used = n;
        return;
    }
    // Grow geometrically so that a run of small appends copies the text only O(log n) times.
    int64_t newCapacity = roundUp4(n);
    // With a capacity of 8, a request for 10 is rounded to 12 and then raised to 16, while a
    // request for 40 gets 40.
    if (newCapacity < 2 * capacity)
        newCapacity = 2 * capacity;
    char* fresh = new char[newCapacity];
    // What is carried over is the old text with its terminator; the bytes beyond it are for the
    // caller to fill.
    int64_t keep = old < n ? old : n;
    std::memcpy(fresh, data, keep);
    fresh[keep - 1] = 0;
    if (data != inlineBuffer(this)) {
        delete[] data;
    } else {
        // The first buffer is left unused: it keeps its size for the release of the block
        // (at least 4 bytes, as every buffer size is a multiple of 4).
        const int32_t firstSize = int32_t(capacity);
        std::memcpy(inlineBuffer(this), &firstSize, sizeof firstSize);
    }
    // Only now, with the new buffer in hand, does the record change: a failed allocation
    // leaves it as it was.
    data = fresh;
    capacity = newCapacity;
    used = n;
}

// ---------------------------------------------------------------------------------------------
// Construction, assignment, access

KtStr::KtStr(const char* s) : rep(nullptr), offset(0) {
    // A null pointer leaves rep null. That state is kept apart from the empty text: operator==
    // finds a null string and "" unequal.
    if (s)
        rep = newRep(s, std::strlen(s));
}

// Takes at most n characters and stops early at a terminator, so "abc" with n = 10 gives length 3.
// If s is not null, an n of zero or less gives an empty string, not a null one.
KtStr::KtStr(const char* s, int n) : rep(nullptr), offset(0) {
    if (s)
        rep = newRep(s, n > 0 ? strnlen(s, n) : 0);
}

// Copies exactly n bytes without looking for a terminator, so s must have that many to read. A
// zero byte among them counts in the length but ends the text for the methods built on strcmp or
// strstr.
KtStr::KtStr(const char* s, int n, KnownLength) : rep(nullptr), offset(0) {
    if (s)
        rep = newRep(s, n > 0 ? n : 0);
}

KtStr& KtStr::assign(const char* s, int n, KnownLength) {
    // The copy is made before the release because s may point into the very text that _release
    // gives back.
    KtStrRep* fresh = s ? newRep(s, n > 0 ? n : 0) : nullptr;
    _release();
    rep = fresh;
    return *this;
}

// Runs when the last reference is gone. The size is read first, while the record still exists. A
// record made with 8 bytes and grown to 16 goes back as sizeof(KtStrRep) + 8, since the grown
// buffer is a separate block.
void KtStr::_free(KtStrRep* record) {
    const int32_t firstSize = firstBufferSize(record);
    if (record->data != inlineBuffer(record))
        delete[] record->data;
    releaseRep(record, sizeof(KtStrRep) + size_t(firstSize));
}

// Gives up this string's share and leaves it null with offset 0, so a caller that installs a fresh
// record afterwards has just rep to set.
void KtStr::_release() {
    if (rep && --rep->refs == 0)
        _free(rep);
    rep = nullptr;
    offset = 0;
}

KtStr& KtStr::operator=(const KtStr& other) {
    // Covers self-assignment and two null strings as well. The reference count is already right,
    // so at most the start differs.
    if (rep == other.rep) {
        offset = other.offset;
        return *this;
    }
    // Assignment shares the record and copies no characters; the two strings part at the next edit
    // that goes through _makeUnique.
    if (other.rep)
        ++other.rep->refs;
    KtStrRep* r = other.rep;
    int64_t o = other.offset;
    _release();
    rep = r;
    offset = o;
    return *this;
}

KtStr& KtStr::operator=(const char* s) {
    // Equal ends are proved by the length. With "hello" in the buffer (used is 6) and s at data +
    // 2, strlen gives 3, and 3 + 1 equals 6 - 2. The offset belongs to this string alone, so this
    // works on a shared record too.
    if (s && rep && s >= rep->data && s < rep->data + rep->used &&
        int64_t(std::strlen(s)) + 1 == rep->data + rep->used - s) {
        // The tail of our own text: only the start moves.
        offset = s - rep->data;
        return *this;
    }
    // As in assign, the new record comes first, while s is still certain to be readable.
    KtStrRep* fresh = s ? newRep(s, std::strlen(s)) : nullptr;
    _release();
    rep = fresh;
    return *this;
}

// Gives this string a record of its own holding just its visible text; the part skipped by offset
// is not copied, which is why offset returns to 0.
void KtStr::unshare() {
    if (rep && rep->refs > 1) {
        // The copy is made first: when it runs out of memory the string still holds its share.
        KtStrRep* own = newRep(rep->data + offset, rep->used - offset - 1);
        // The count was above 1, so it cannot reach zero here and there is nothing to free.
        --rep->refs;
        rep = own;
        offset = 0;
    }
}

// Prepares for writing in place: afterwards rep is not null and has a single reference. A null
// string becomes an empty one on the way.
void KtStr::_makeUnique() {
    if (!rep)
        rep = newRep(nullptr, 0);
    else if (rep->refs > 1)
        unshare();
}

// Needs a record that _makeUnique has prepared. When the text gets longer, the added characters
// are undefined until the caller fills them, as appendChars does.
void KtStr::_setLength(int64_t n) {
    rep->setUsed(offset + n + 1);
    rep->data[offset + n] = 0;
}

// Replaces count characters at pos by tlen characters of text; the core of every edit.
void KtStr::_replace(int64_t pos, int64_t count, const char* text, int64_t tlen) {
    KtStr hold;
    // Text that lies in our own buffer is copied aside, because growing may free that buffer and
    // the move below may shift the characters before they are read. hold keeps the copy alive
    // until the method ends.
    if (rep && tlen > 0 && text >= rep->data && text < rep->data + rep->capacity) {
        hold = KtStr(text, int(tlen));
        text = hold.chars();
    }
    _makeUnique();
    // pos + count must not exceed the length; nothing here checks it. Replacing 2 characters at
    // position 1 of "abcdef" by 3 others gives len 6, tail 3 and newLen 7.
    int64_t len = rep->used - offset - 1;
    int64_t tail = len - pos - count;
    int64_t newLen = len - count + tlen;
    // Growing comes before the move, so that the shifted tail has room.
    if (tlen > count)
        rep->setUsed(offset + newLen + 1);
    // Taken after setUsed, which may have put the text into another buffer.
    char* d = rep->data + offset;
    if (tail > 0 && tlen != count)
        std::memmove(d + pos + tlen, d + pos + count, tail);
    // Shrinking waits until the tail has moved down. A smaller size fits the capacity, so the
    // buffer stays and d remains valid.
    if (tlen < count)
        rep->setUsed(offset + newLen + 1);
    if (tlen > 0)
        std::memcpy(d + pos, text, tlen);
    d[newLen] = 0;
}

char* KtStr::duplicate() const {
    // The copy comes from new[] and the caller gives it back with delete[], unlike the result of
    // KtStrDup, which comes from malloc.
    int n = length();
    char* copy = new char[n + 1];
    std::memcpy(copy, chars(), n);
    copy[n] = 0;
    return copy;
}

// i must be below the length, as the position after the last character holds the terminator.
KtStr& KtStr::setChar(int i, char c) {
    _makeUnique();
    rep->data[offset + i] = c;
    return *this;
}

KtStr& KtStr::setLength(int n) {
    rep->used = offset + n + 1;
    rep->data[offset + n] = 0;
    return *this;
}

void KtStr::checkTerminated() const {
    // Catches a zero byte inside the text as well as a length that has drifted from the
    // terminator. A null string passes.
    if (rep && int64_t(std::strlen(chars())) != rep->used - offset - 1)
        std::abort();
}

std::ostream& KtStr::printOn(std::ostream& os) const {
    if (rep)
        os.write(chars(), length());
    return os;
}

std::ostream& operator<<(std::ostream& os, const KtStr& s) {
    return s.printOn(os);
}

// ---------------------------------------------------------------------------------------------
// Comparison

bool KtStr::operator==(const KtStr& other) const {
    if (!rep || !other.rep)
        return !rep && !other.rep;
    // Two strings with the same record and start are equal without a look at the text.
    if (rep == other.rep && offset == other.offset)
        return true;
    return std::strcmp(chars(), other.chars()) == 0;
}

bool KtStr::operator==(const char* s) const {
    if (!rep || !s)
        return !rep && !s;
    return std::strcmp(chars(), s) == 0;
}

bool operator==(const char* s, const KtStr& t) {
    return t == s;
}
bool operator!=(const char* s, const KtStr& t) {
    return !(t == s);
}
// The ordering operators compare bytes through strcmp, so 'Z' sorts before 'a'. Plain pointers
// passed to them must not be null.
bool operator<(const KtStr& a, const KtStr& b) {
    return std::strcmp(a.chars(), b.chars()) < 0;
}
bool operator<(const KtStr& a, const char* b) {
    return std::strcmp(a.chars(), b) < 0;
}
bool operator<(const char* a, const KtStr& b) {
    return std::strcmp(a, b.chars()) < 0;
}
bool operator>(const KtStr& a, const KtStr& b) {
    return std::strcmp(a.chars(), b.chars()) > 0;
}
bool operator>(const KtStr& a, const char* b) {
    return std::strcmp(a.chars(), b) > 0;
}
bool operator>(const char* a, const KtStr& b) {
    return std::strcmp(a, b.chars()) > 0;
}
bool operator<=(const KtStr& a, const KtStr& b) {
    return std::strcmp(a.chars(), b.chars()) <= 0;
}
bool operator<=(const KtStr& a, const char* b) {
    return std::strcmp(a.chars(), b) <= 0;
}
bool operator<=(const char* a, const KtStr& b) {
    return std::strcmp(a, b.chars()) <= 0;
}
bool operator>=(const KtStr& a, const KtStr& b) {
    return std::strcmp(a.chars(), b.chars()) >= 0;
}
bool operator>=(const KtStr& a, const char* b) {
    return std::strcmp(a.chars(), b) >= 0;
}
bool operator>=(const char* a, const KtStr& b) {
    return std::strcmp(a, b.chars()) >= 0;
}

int KtStr::compare(const char* s) const {
    return std::strcmp(chars(), s);
}
int KtStr::compare(const char* s, int n) const {
    return std::strncmp(chars(), s, n);
}
// Looks no further than the length of s, so 0 means that the text begins with s: "abc" against
// "ab" gives 0.
int KtStr::comparePrefix(const char* s) const {
    return std::strncmp(chars(), s, std::strlen(s));
}

// Compares at most n characters and returns -1, 0 or 1. The end of a text sorts before a further
// character, and two texts that end together before n are equal.
int KtStr::compareNoCase(const char* s, int n) const {
    const char* t = chars();
    if (n <= 0)
        return 0;
    if (!*t)
        return *s ? -1 : 0;
    if (!*s)
        return 1;
    for (int i = 0; i < n; ++i) {
        if (!t[i])
            return s[i] ? -1 : 0;
        if (!s[i])
            return 1;
        int a = upperChar(t[i]), b = upperChar(s[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

int KtStr::compareNoCase(const char* s) const {
    // Taking the longer length as the limit makes the comparison run to the end of both texts, so
    // a mere prefix does not count as equal.
    int ls = int(std::strlen(s)), lt = length();
    return compareNoCase(s, ls > lt ? ls : lt);
}

int KtStr::comparePrefixNoCase(const char* s) const {
    return compareNoCase(s, int(std::strlen(s)));
}

bool KtStr::endsWith(const KtStr& other) const {
    int n = other.length(), len = length();
    if (n > len)
        return false;
    return std::memcmp(chars() + len - n, other.chars(), n) == 0;
}

// Returns false just for a number outside the range of long. Text without a leading number still
// gives true, with value 0 and used 0, so a caller that needs a number has to look at used.
bool KtStr::readLeadingInt(int* value, int* used) const {
    const char* s = chars();
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would be
    // taken for a failure of this call.
    errno = 0;
    long v = std::strtol(s, &end, 10);
    if (value)
        *value = int(v);
    if (used)
        *used = int(end - s);
    return errno != ERANGE;
}

// Compares digit runs by value and the text before them by bytes. "file9" comes before "file10":
// both have the prefix "file", and 9 < 10. After equal numbers the loop goes on behind them.
int KtStr::compareNatural(const KtStr& other) const {
    if (*this == other)
        return 0;
    const char* a = chars();
    const char* b = other.chars();
    for (;;) {
        const char* da = std::strpbrk(a, "0123456789");
        const char* db = std::strpbrk(b, "0123456789");
        // With no number left on one side, or numbers starting at different distances, the rest is
        // compared as plain text.
        if (!da || !db || da - a != db - b)
            return std::strcmp(a, b);
        int prefix = std::strncmp(a, b, da - a);
        if (prefix)
            return prefix;
        KtStr ra(da), rb(db);
        int va, vb, ua, ub;
        // Numbers too large for long are compared as text from their first digit on.
        if (!ra.readLeadingInt(&va, &ua) || !rb.readLeadingInt(&vb, &ub))
            return std::strcmp(da, db);
        if (va != vb)
            return va < vb ? -1 : 1;
        // Each side advances by its own digit count, since equal values can differ in length, as 7
        // and 007 do. If both texts end here the result is 0, although operator== tells them
        // apart.
        a = da + ua;
        b = db + ub;
        if (!*a || !*b)
            return *a ? 1 : (*b ? -1 : 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Search

bool KtStr::find(const char* pattern, int* index) const {
    // The index is written on success alone, so a caller must test the result before using it; the
    // other find methods work the same way. An empty pattern is found at 0.
    const char* p = std::strstr(chars(), pattern);
    if (p && index)
        *index = int(p - chars());
    return p != nullptr;
}

bool KtStr::findChar(char c, int* index) const {
    const char* p = std::strchr(chars(), c);
    if (p && index)
        *index = int(p - chars());
    return p != nullptr;
}

// n counts from 1: in "a/b/c" the second '/' is at 3. For an n of 0 or less the countdown never
// meets zero and nothing is found.
bool KtStr::findNth(char c, int n, int* index) const {
    const char* t = chars();
    for (int i = 0, len = length(); i < len; ++i)
        if (t[i] == c && --n == 0) {
            if (index)
                *index = i;
            return true;
        }
    return false;
}

bool KtStr::findLast(char c, int* index) const {
    const char* p = std::strrchr(chars(), c);
    if (p && index)
        *index = int(p - chars());
    return p != nullptr;
}

// A missing character gives the largest int, not -1, so a caller has to test for that value.
int KtStr::lastIndexOf(char c) const {
    int i;
    return findLast(c, &i) ? i : 2147483647;
}

int KtStr::countChar(char c) const {
    int n = 0;
    const char* t = chars();
    for (int i = 0, len = length(); i < len; ++i)
        n += t[i] == c;
    return n;
}

bool KtStr::findDigit(int* index) const {
    const char* t = chars();
    for (int i = 0, len = length(); i < len; ++i)
        if (isDigitChar(t[i])) {
            if (index)
                *index = i;
            return true;
        }
    return false;
}

int KtStr::countTrailingSlashes() const {
    const char* t = chars();
    int len = length(), n = 0;
    while (n < len && t[len - 1 - n] == '/')
        ++n;
    return n;
}

// ---------------------------------------------------------------------------------------------
// In-place changes

KtStr& KtStr::toUpper() {
    _makeUnique();
    for (char* p = rep->data + offset; *p; ++p)
        if (*p >= 'a' && *p <= 'z')
            *p -= 32;
    return *this;
}

KtStr& KtStr::toLower() {
    _makeUnique();
    for (char* p = rep->data + offset; *p; ++p)
        if (*p >= 'A' && *p <= 'Z')
            *p += 32;
    return *this;
}

// The range must lie within the text. There are three ways to do the work: move the start, shift
// the rest to the buffer start, or cut from the middle through _replace.
KtStr& KtStr::remove(int pos, int count) {
    if (count <= 0)
        return *this;
    // On a shared record, moving our own start saves a copy. On an unshared one it is done while
    // the skipped part stays below half of the buffer's text: of 100 characters at offset 0,
    // dropping 40 moves the start, dropping 60 shifts the rest.
    if (pos == 0 && (rep->refs > 1 || offset + count < (rep->used - 1) / 2)) {
        // Dropping a prefix only moves the start of the text.
        offset += count;
        return *this;
    }
    // With pos 0 the record is known to be unshared by now, so this call matters for the other
    // positions.
    _makeUnique();
    if (pos == 0) {
        // Move the rest to the buffer start so the dead space is reclaimed as well.
        int64_t rest = rep->used - offset - 1 - count;
        std::memmove(rep->data, rep->data + offset + count, rest + 1);
        offset = 0;
        rep->used = rest + 1;
        return *this;
    }
    _replace(pos, count, nullptr, 0);
    return *this;
}

KtStr& KtStr::removeAt(int pos) {
    return remove(pos, 1);
}
KtStr& KtStr::removeRange(int a, int b) {
    return remove(a, b - a);
}

KtStr& KtStr::removeFirst(const char* pattern) {
    int i;
    if (*pattern && find(pattern, &i))
        remove(i, int(std::strlen(pattern)));
    return *this;
}

KtStr& KtStr::replace(int pos, int count, const char* text) {
    _replace(pos, count, text, std::strlen(text));
    return *this;
}

KtStr& KtStr::replaceFirst(const char* pattern, const char* text) {
    int i;
    // An empty pattern matches at 0, so text is then inserted at the front, whereas replaceAll
    // leaves the string alone.
    if (find(pattern, &i))
        _replace(i, std::strlen(pattern), text, std::strlen(text));
    return *this;
}

KtStr& KtStr::replaceAll(const char* pattern, const char* text) {
    int64_t plen = std::strlen(pattern);
    if (plen == 0)
        return *this;
    const char* t = chars();
    const char* hit = std::strstr(t, pattern);
    if (!hit)
        return *this;
    // Built in one pass: matches are taken left to right without overlap and the inserted
    // text is never searched again.
    int64_t tlen = std::strlen(text);
    // Our own text stays in place until the final assignment, so pattern and text may point into
    // it. Replacing "aa" by "b" in "aaa" gives "ba".
    KtStr result;
    result.rep = newRep(nullptr, 0, length() + 1);
    int64_t outLen = 0;
    while (hit) {
        int64_t keep = hit - t;
        result._replace(outLen, 0, t, keep);
        outLen += keep;
        result._replace(outLen, 0, text, tlen);
        outLen += tlen;
        t = hit + plen;
        hit = std::strstr(t, pattern);
    }
    result._replace(outLen, 0, t, std::strlen(t));
    *this = result;
    return *this;
}

KtStr& KtStr::insert(int pos, const char* text) {
    _replace(pos, 0, text, std::strlen(text));
    return *this;
}

KtStr& KtStr::insert(int pos, const char* text, int n) {
    _replace(pos, 0, text, n > 0 ? strnlen(text, n) : 0);
    return *this;
}

KtStr& KtStr::insertChar(int pos, char c) {
    _replace(pos, 0, &c, 1);
    return *this;
}

// A null s adds nothing, but it turns a null string into an empty one.
KtStr& KtStr::operator+=(const char* s) {
    if (s)
        _replace(length(), 0, s, std::strlen(s));
    else if (!rep)
        _makeUnique();
    return *this;
}

KtStr& KtStr::operator+=(const KtStr& s) {
    if (s.rep) {
        KtStr hold(s); // keeps the text alive when s is this string
        _replace(length(), 0, hold.chars(), hold.length());
    } else if (!rep) {
        _makeUnique();
    }
    return *this;
}

KtStr& KtStr::appendChars(int count, char c) {
    if (count <= 0)
        return *this;
    _makeUnique();
    int64_t len = rep->used - offset - 1;
    // len keeps the old end, which is where the new characters go once the buffer has been grown.
    _setLength(len + count);
    std::memset(rep->data + offset + len, c, count);
    return *this;
}

KtStr& KtStr::prependChars(int count, char c) {
    if (count <= 0)
        return *this;
    appendChars(count, c); // the room, then the text moved behind the new characters
    const int64_t len = rep->used - offset - 1 - count;
    char* d = rep->data + offset;
    std::memmove(d + count, d, len);
    std::memset(d, c, count);
    return *this;
}

// Adds exactly width characters: "ab" with width 5 adds "ab" and three spaces, "abcdef" adds
// "abcde".
KtStr& KtStr::appendPadded(const char* s, int width) {
    if (width <= 0)
        return *this;
    int64_t n = strnlen(s, width);
    _replace(length(), 0, s, n);
    return appendChars(int(width - n), ' ');
}

// Formatting goes to a local buffer first, so the arguments may point into this string's own text.
// vsnprintf returns the length it would have needed: a result of 2000 characters gives n = 2000,
// which is cut to the 1023 stored. An error counts as empty text.
KtStr& KtStr::_vformat(bool append, const char* format, va_list args) {
    char buf[1024];
    int n = std::vsnprintf(buf, sizeof buf, format, args);
    if (n < 0)
        n = 0;
    else if (n > 1023)
        n = 1023;
    if (append) {
        _replace(length(), 0, buf, n);
    } else {
        KtStrRep* fresh = newRep(buf, n);
        _release();
        rep = fresh;
    }
    return *this;
}

KtStr& KtStr::appendFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    _vformat(true, format, args);
    va_end(args);
    return *this;
}

KtStr& KtStr::format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    _vformat(false, format, args);
    va_end(args);
    return *this;
}

// A smaller n cuts the text, with negative values taken as 0; a larger one fills up with spaces.
KtStr& KtStr::resize(int n) {
    int len = length();
    if (n < len) {
        _makeUnique();
        _setLength(n < 0 ? 0 : n);
        return *this;
    }
    return appendChars(n - len, ' ');
}

KtStr& KtStr::trimLeading(bool keepLineBreaks) {
    const char* t = chars();
    int n = 0;
    while (isBlankChar(t[n]) && !(keepLineBreaks && (t[n] == '\n' || t[n] == '\r')))
        ++n;
    return remove(0, n);
}

KtStr& KtStr::trimTrailing() {
    const char* t = chars();
    int len = length(), n = len;
    while (n > 0 && isBlankChar(t[n - 1]))
        --n;
    if (n < len) {
        _makeUnique();
        _setLength(n);
    }
    return *this;
}

KtStr& KtStr::removeWhitespace() {
    _makeUnique();
    // The text is closed up in place. j never passes i, so a character is read before its position
    // can be overwritten.
    char* d = rep->data + offset;
    int64_t len = rep->used - offset - 1, j = 0;
    for (int64_t i = 0; i < len; ++i)
        if (!isBlankChar(d[i]))
            d[j++] = d[i];
    _setLength(j);
    return *this;
}

KtStr& KtStr::escapeRegex() {
    static const char special[] = ".+$^*?(){[]";
    const char* t = chars();
    int len = length();
    KtStr result;
    // Sized for a backslash before each character, so the loop can write straight into the buffer
    // without checking for room. used is set at the end: "a.b" becomes 4 characters and used is 5.
    result.rep = newRep(nullptr, 0, 2 * int64_t(len) + 1);
    int64_t out = 0;
    for (int i = 0; i < len; ++i) {
        if (std::strchr(special, t[i])) {
            result.rep->data[out++] = '\\';
        }
        result.rep->data[out++] = t[i];
    }
    result.rep->data[out] = 0;
    result.rep->used = out + 1;
    *this = result;
    return *this;
}

KtStr& KtStr::removeCommonIndent() {
    KtDArray<KtStr> lines;
    KtStr rest(*this);
    // The loop ends on null, not on empty: a text that ends in a line break leaves an empty rest,
    // which still yields one last empty line.
    while (!rest.isNull())
        lines.append(rest.takeLine());
    // One pass removes one kind of blank, and the passes repeat for mixed indents. With two lines
    // that both start with two spaces and a tab, the first pass takes 2, the second 1, and the
    // third finds 0.
    for (;;) {
        char indentChar = 0;
        int common = -1;
        for (int i = 0; i < lines.count(); ++i) {
            const KtStr& line = lines[i];
            int len = line.length();
            if (len == 0)
                continue;
            const char* t = line.chars();
            int n = 0;
            while (n < len && isBlankChar(t[n])) {
                if (!indentChar)
                    indentChar = t[n];
                if (t[n] != indentChar)
                    break;
                ++n;
            }
            bool allBlank = true;
            for (int k = 0; k < len && allBlank; ++k)
                allBlank = isBlankChar(t[k]);
            // A blank line counts with its full length and can so limit a pass. Among lines
            // indented by 4 spaces, one of just 2 spaces makes the first pass take 2; it is then
            // empty and skipped, and the next pass takes the other 2.
            if (allBlank)
                n = len;
            if (common < 0 || n < common)
                common = n;
        }
        // common is -1 when no line has text left and 0 when some line has no common indent.
        // Otherwise each line that is not empty loses at least one character, so the passes come
        // to an end.
        if (common <= 0)
            break;
        for (int i = 0; i < lines.count(); ++i)
            if (lines[i].length() > 0)
                lines[i] = lines[i].dropLeft(common);
    }
    KtStr joined("");
    for (int i = 0; i < lines.count(); ++i) {
        if (joined.length() > 0)
            joined += "\n";
        joined += lines[i];
    }
    *this = joined;
    return *this;
}

// ---------------------------------------------------------------------------------------------
// New strings

KtStr KtStr::left(int n) const {
    int len = length();
    // The result has n characters even when the text is shorter: "ab" with n = 4 gives "ab" and
    // two spaces. A negative n gives an empty string.
    KtStr result(chars(), n < len ? n : len);
    return result.appendChars(n - len, ' ');
}

KtStr KtStr::right(int n) const {
    KtStr result;
    if (n <= 0) {
        result = "";
    } else {
        // The result shares the record and just starts later, so no characters are copied. left
        // cannot do this, because an earlier end needs a terminator of its own.
        result = *this;
        result.offset += length() - n;
    }
    return result;
}

KtStr KtStr::dropLeft(int n) const {
    if (!rep)
        return KtStr("");
    return right(length() - n);
}

KtStr KtStr::dropRight(int n) const {
    return left(length() - n);
}

KtStr KtStr::mid(int pos, int n) const {
    // Here an n of zero or less means the whole text, which is why substring answers that case
    // itself.
    if (n <= 0)
        return KtStr(chars());
    int avail = length() - pos;
    // Short text is filled up with spaces: "abc" from 1 with n = 4 gives "bc" and two spaces.
    KtStr result(chars() + pos, n < avail ? n : avail);
    return result.appendChars(n - result.length(), ' ');
}

KtStr KtStr::substring(int pos, int n) const {
    // Cutting n to what is there leaves mid nothing to pad.
    int avail = length() - pos;
    if (n > avail)
        n = avail;
    if (n <= 0)
        return KtStr("");
    return mid(pos, n);
}

KtStr KtStr::without(int pos, int count) const {
    // The copy shares our record, and remove leaves a shared text untouched, so this string does
    // not change.
    KtStr result(*this);
    return result.remove(pos, count);
}

KtStr KtStr::token(const char* delims) const {
    if (!rep)
        return KtStr();
    // Leading delimiters are skipped and the string itself stays as it is. A null result means
    // that no token is left.
    const char* t = chars() + std::strspn(chars(), delims);
    size_t n = std::strcspn(t, delims);
    return n ? KtStr(t, int(n)) : KtStr();
}

KtStr KtStr::takeToken(const char* delims) {
    if (!rep)
        return KtStr();
    const char* t = chars();
    int start = int(std::strspn(t, delims));
    int n = int(std::strcspn(t + start, delims));
    if (n == 0) {
        *this = KtStr();
        return KtStr();
    }
    // Copied out before remove changes the text it lies in.
    KtStr tok(t + start, n);
    // One delimiter behind the token goes with it: ",,a,b" has start 2 and n 1, so 4 characters
    // are dropped and "b" remains. A token that reaches the end leaves the string null.
    if (start + n >= length())
        *this = KtStr();
    else
        remove(0, start + n + 1);
    return tok;
}

KtStr KtStr::takeLine() {
    if (!rep)
        return KtStr();
    int i;
    // Without a line break the whole text is the last line, and the string turns null to show that
    // nothing is left.
    if (!findChar('\n', &i)) {
        KtStr line(*this);
        *this = KtStr();
        return line;
    }
    KtStr line(chars(), i);
    remove(0, i + 1);
    return line;
}

KtDArray<KtStr> KtStr::split(char sep) const {
    KtDArray<KtStr> pieces;
    const char* t = chars();
    int len = length(), start = 0;
    for (int i = 0; i < len; ++i)
        if (t[i] == sep) {
            pieces.append(substring(start, i - start));
            start = i + 1;
        }
    // The piece behind the last separator is added even when empty: "a,,b" gives "a", "" and "b",
    // and an empty text gives one empty piece.
    pieces.append(substring(start, len - start));
    return pieces;
}

KtDArray<KtStr> KtStr::splitLines() const {
    return split('\n');
}

KtStr KtStr::wordWrap(int width, int tabWidth) const {
    const char* t = chars();
    int n = length();
    KtStr result;
    result.rep = newRep(nullptr, 0, int64_t(n) + n / 8 + 2);
    int i = 0;
    for (;;) {
        // i is the start of the output line, k scans ahead and b is the latest place to break; b
        // == i means that none has been found yet.
        int k = i, column = 0, b = i;
        while (k < n) {
            char c = t[k];
            if (c == ' ' || c == '\t' || c == '\n')
                b = k;
            // A tab moves on to the next multiple of tabWidth: from column 5 with a width of 4 it
            // goes to 8.
            if (c == '\t')
                column = tabWidth > 0 ? tabWidth * (column / tabWidth + 1) : column + 1;
            else
                ++column;
            // Scanning goes on past the width while there is no place to break, so a word that is
            // too long stays whole. For "aaa bbb" and width 5, column reaches 6 at k = 5 with b =
            // 3; "aaa" is written and the next line starts at 4.
            if (!((c != '\n' && column <= width) || b == i))
                break;
            ++k;
        }
        if (k >= n) {
            result._replace(result.length(), 0, t + i, n - i);
            return result;
        }
        result._replace(result.length(), 0, t + i, b - i);
        result._replace(result.length(), 0, "\n", 1);
        i = b;
        // The blanks at the break and one line break after them are dropped, since the line break
        // has just been written.
        while (i < n && (t[i] == ' ' || t[i] == '\t'))
            ++i;
        if (i < n && t[i] == '\n')
            ++i;
    }
}

KtStr KtStr::_concat(const char* a, int64_t la, const char* b, int64_t lb) {
    KtStr result;
    // The capacity covers both parts, so the second is copied in without growing. A part of length
    // 0 is not read and may be null.
    result.rep = newRep(a, la, la + lb + 1);
    if (lb > 0)
        std::memcpy(result.rep->data + la, b, lb);
    result.rep->data[la + lb] = 0;
    result.rep->used = la + lb + 1;
    return result;
}

KtStr operator+(const KtStr& a, const KtStr& b) {
    return KtStr::_concat(a.chars(), a.length(), b.chars(), b.length());
}

KtStr operator+(const KtStr& a, const char* b) {
    return KtStr::_concat(a.chars(), a.length(), b, b ? std::strlen(b) : 0);
}

KtStr operator+(const char* a, const KtStr& b) {
    return KtStr::_concat(a, a ? std::strlen(a) : 0, b.chars(), b.length());
}

// ---------------------------------------------------------------------------------------------
// Conversions

bool KtStr::toDouble(double* value, bool allowNonFinite) const {
    const char* s = chars();
    char* end = nullptr;
    double v = std::strtod(s, &end);
    *value = v;
    // Something must have been read, and nothing may follow it, so "" and "12abc" both fail. The
    // value is stored even then.
    if (end == s || *end)
        return false;
    return allowNonFinite || std::isfinite(v);
}

bool KtStr::toFloat(float* value, bool allowNonFinite) const {
    double v;
    bool ok = toDouble(&v, allowNonFinite);
    *value = float(v);
    // Checked again after narrowing: 1e300 is finite as a double but beyond the range of float.
    return ok && (allowNonFinite || std::isfinite(*value));
}

bool KtStr::toLong(long* value) const {
    const char* s = chars();
    char* end = nullptr;
    *value = std::strtol(s, &end, 10);
    return end != s && !*end;
}

bool KtStr::toInt(int* value) const {
    long v;
    bool ok = toLong(&v);
    *value = int(v);
    return ok;
}

bool KtStr::toHexInt(int* value) const {
    const char* s = chars();
    char* end = nullptr;
    *value = int(std::strtol(s, &end, 16));
    return end != s && !*end;
}

bool KtStr::toBool(bool* value) const {
    const char* s = chars();
    // Case does not matter for the words. If no word matches, the target keeps its value.
    if (!std::strcmp(s, "1") || !KtStrCaseCmp(s, "TRUE") || !KtStrCaseCmp(s, "ON") ||
        !KtStrCaseCmp(s, "YES")) {
        *value = true;
        return true;
    }
    if (!std::strcmp(s, "0") || !KtStrCaseCmp(s, "FALSE") || !KtStrCaseCmp(s, "OFF") ||
        !KtStrCaseCmp(s, "NO")) {
        *value = false;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Stream input

bool KtStr::readLine(std::istream& is) {
    char chunk[256];
    bool first = true;
    for (;;) {
        // get stores at most 255 characters and leaves the line break in the stream, so a longer
        // line arrives over several rounds.
        is.get(chunk, sizeof chunk, '\n');
        std::streamsize got = is.gcount();
        if (first && got == 0 && is.eof()) {
            *this = KtStr();
            return false;
        }
        // get sets the fail state when it extracts nothing, which is what an empty line does; the
        // state is cleared so that reading can go on.
        if (is.fail() || is.bad()) {
            is.clear();
            got = 0;
        }
        if (got > 0 && chunk[got - 1] == '\r')
            --got;
        if (first) {
            KtStrRep* fresh = newRep(chunk, got);
            _release();
            rep = fresh;
            first = false;
        } else {
            _replace(length(), 0, chunk, got);
        }
        int next = is.peek();
        if (next == '\n' || next == '\r') {
            is.get();
            return true;
        }
        // A last line without a line break counts as a line. The state is cleared for it, and the
        // next call finds nothing and returns false.
        if (next == std::char_traits<char>::eof()) {
            is.clear();
            return true;
        }
    }
}

std::istream& KtStr::getLine(std::istream& is, int n, char delimiter) {
    if (n < 1)
        n = 1;
    char* buf = new char[n + 1];
    buf[0] = 0;
    // Stores at most n - 1 characters and leaves the delimiter unread in the stream.
    is.get(buf, n, delimiter);
    *this = buf;
    delete[] buf;
    return is;
}

std::istream& operator>>(std::istream& is, KtStr& s) {
    is >> std::ws;
    if (is.fail())
        return is;
    s = "";
    char chunk[256];
    int n = 0;
    bool any = false;
    for (;;) {
        int c = is.get();
        if (c == std::char_traits<char>::eof() || is.fail()) {
            // Reaching the end after some characters is a successful read, so the fail state that
            // get left is removed. With no characters it stays, and the caller sees the failure.
            if (any)
                is.clear();
            break;
        }
        if (isBlankChar(char(c))) {
            // The blank that ends the word stays in the stream for the next read.
            is.putback(char(c));
            break;
        }
        any = true;
        chunk[n++] = char(c);
        // The last place in the chunk is kept for the terminator.
        if (n == 255) {
            chunk[n] = 0;
            s += chunk;
            n = 0;
        }
    }
    if (n > 0) {
        chunk[n] = 0;
        s += chunk;
    }
    return is;
}

// ---------------------------------------------------------------------------------------------
// Numbered names

void KtSplitTrailingNumber(const KtStr& name, KtStr* stem, int* number) {
    const char* t = name.chars();
    int len = name.length(), digits = 0;
    while (digits < len && isDigitChar(t[len - 1 - digits]))
        ++digits;
    // A name without a number counts as number 1, so KtNextNumberedName makes "box2" from "box".
    int value = 1;
    if (digits > 0)
        name.right(digits).toInt(&value);
    if (stem)
        *stem = digits > 0 ? name.left(len - digits) : name;
    if (number)
        *number = value;
}

KtStr KtNextNumberedName(const KtStr& name) {
    KtStr stem;
    int number;
    KtSplitTrailingNumber(name, &stem, &number);
    // Leading zeros are not kept: "box09" splits into "box" and 9 and becomes "box10".
    return stem.appendFormat("%d", number + 1);
}

// ---------------------------------------------------------------------------------------------
// Plain C strings

char* KtNonConstStr(const char* s) {
    return const_cast<char*>(s);
}

char* KtStrCopy(char* dst, int, const char* src) {
    return std::strcpy(dst, src);
}

char* KtStrNCopy(char* dst, int, const char* src, int n) {
    return std::strncpy(dst, src, n);
}

char* KtStrCat(char* dst, int, const char* src) {
    return std::strcat(dst, src);
}

int KtVSNPrintf(char* buf, int size, const char* format, va_list args) {
    return std::vsnprintf(buf, size, format, args);
}

int KtSNPrintf(char* buf, int size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buf, size, format, args);
    va_end(args);
    return n;
}

// s must be null or come from malloc, and the result takes its place. On failure null is returned
// and s still belongs to the caller. t must not lie within s, because realloc may move the block.
char* KtStrAppend(char* s, const char* t) {
    size_t ls = s ? std::strlen(s) : 0, lt = std::strlen(t);
    char* grown = static_cast<char*>(std::realloc(s, ls + lt + 1));
    if (!grown)
        return nullptr;
    std::memcpy(grown + ls, t, lt + 1);
    return grown;
}

char* KtStrRChr(const char* s, char c) {
    return const_cast<char*>(std::strrchr(s, c));
}

char* KtStrDup(const char* s) {
    // The caller gives the copy back with free; null means that malloc failed.
    size_t n = std::strlen(s) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy)
        std::memcpy(copy, s, n);
    return copy;
}

char* KtStrTrimRight(char* s) {
    size_t n = std::strlen(s);
    while (n > 0 && isBlankChar(s[n - 1]))
        --n;
    s[n] = 0;
    return s;
}

char* KtStrTrimLeft(char* s) {
    size_t skip = 0;
    while (isBlankChar(s[skip]))
        ++skip;
    // The text moves to the front, terminator included, so the pointer returned is still s and can
    // be freed if s could.
    if (skip)
        std::memmove(s, s + skip, std::strlen(s + skip) + 1);
    return s;
}

char* KtStrTrim(char* s) {
    // Trimming the right end first leaves fewer characters for KtStrTrimLeft to move.
    return KtStrTrimLeft(KtStrTrimRight(s));
}

// Zero means equal but for case. The sign runs opposite to strcmp: "a" against "b" gives 98 - 97 =
// 1, and an a that ends first gives a positive result.
int KtStrCaseCmp(const char* a, const char* b) {
    for (int i = 0;; ++i) {
        int ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
        if (!ca)
            return cb;
        if (!cb)
            return -ca;
        if (upperChar(a[i]) != upperChar(b[i]))
            return cb - ca;
    }
}

int KtStrNCaseCmp(const char* a, const char* b, int n) {
    if (n == 0)
        return 0;
    if (n < 0)
        return static_cast<unsigned char>(b[0]) - static_cast<unsigned char>(a[0]);
    // Works as KtStrCaseCmp does, but stops after n characters; texts that end together earlier
    // give 0.
    for (int i = 0; i < n; ++i) {
        int ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
        if (!ca)
            return cb;
        if (!cb)
            return -ca;
        if (upperChar(a[i]) != upperChar(b[i]))
            return cb - ca;
    }
    return 0;
}
