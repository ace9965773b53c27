// What the readers of the sectioned data files share: the count that opens a section, the
// records collected while a section is read, and the cancel poll of long reads (how often a
// reader asks the cancel check and what it leaves on the list when the user cancels), and the
// number readers and fixed-number text of the data files.
#pragma once

#include <istream>
#include <memory>
#include <vector>

#include "probdata/KhHeldBuffer.h"
#include "toolkit/KtArray.h"

class KtMessageList;

// Reads the count that opens a section. When it cannot be read pushes `readFailure` as an
// error; when it is negative pushes `negative` as an error, with "%d" in it standing for the
// count (put in as a number: the text is never used as a format). False in both cases.
bool KhReadCount(std::istream& is, int* count, const char* readFailure, const char* negative);
// The messages of KhReadCount for a count that was (or was not) read by another reader.
bool KhCheckCount(bool read, int count, const char* readFailure, const char* negative);

// Whether a gathered number (sign, digits, point, exponent with 'e') that no double holds is
// too large rather than too small: its decimal magnitude is positive.
bool KhBeyondDoubles(const char* first, const char* last);

// Takes one double from `is` exactly as `is >> *value` takes it (white space skipped, the
// same characters taken, the same stream state left), but straight from the stream's buffer
// and converted with from_chars. False, with the fail bit set, when no number is there or it
// lies beyond double range; *value is set only on success. A value too small for a double
// may come out as the zero of its sign where the stream gives the nearest subnormal: both
// are the same float.
bool KhExtractDouble(std::istream& is, double* value);

// The same for text in memory: takes one double from [*p, end) as the stream version takes it
// and moves *p past the characters taken (also when they do not make a number).
bool KhExtractDouble(const char** p, const char* end, double* value);

// The text [first, last) of a real number as the stream's conversion gives it, converted with
// from_chars (short decimals without exponent exactly from their digits): the whole text must be
// a number, a value too large fails, one too small is the zero of its sign. *value is set only
// on success.
bool KhConvertReal(const char* first, const char* last, bool exponent, double* value);
bool KhConvertReal(const char* first, const char* last, bool exponent, float* value);

// A decimal of digits with at most one point, no exponent, at most 19 digits that fit a
// double's exact integers and at most 22 of them after the point, which takes [first, last)
// whole: its value, exactly the double from_chars gives. False, with *value untouched, for
// any other text, which the caller converts the general way.
bool KhShortDecimal(const char* first, const char* last, double* value);

// Owns the records of a section read so far; the array takes them over at the end, releasing
// what it held before. Records are collected as they arrive, so memory follows what the file
// holds, never what its count claims; what is not taken over is deleted with the collection.
template <class T> class KhCollected {
public:
    // Room for the count a section claims, up to a bound, so that a long section does not
    // grow its collection step by step and a false count costs little.
    void reserveFor(int claimed) { _items.reserve(size_t(claimed < 65536 ? claimed : 65536)); }
    void add(std::unique_ptr<T> item) { _items.push_back(std::move(item)); }
    void add(T* item) { add(std::unique_ptr<T>(item)); }
    int count() const { return int(_items.size()); }
    void moveTo(KtDArray<T*>& array) {
        array.deleteAll();
        array.allocate(count());
        for (int i = 0; i < count(); ++i)
            array[i] = _items[size_t(i)].release();
        _items.clear();
    }

private:
    std::vector<std::unique_ptr<T>> _items;
};

// Records stored before the first poll and between two polls.
struct KhCancelCadence {
    long first;
    long step;
};

// The cadence of the problem definition, body definition and unscaled data readers: after the
// 4th record of a section and after every 3rd from then on (records 4, 7, 10, ...).
const KhCancelCadence KhRecordCancelCadence = {4, 3};

// Asks KtCheckCanceled when `stored` records are stored and the cadence calls for a poll. On a
// cancel pushes the warning "Read aborted." onto the list (the default list when null), so
// that it stands above the error "Canceled.", and returns true. The count is judged inline;
// the check itself is asked by KhAskCancel, which pushes the warning.
bool KhAskCancel(KtMessageList* list);
inline bool KhPollCancel(long stored, KtMessageList* list = nullptr,
                         KhCancelCadence cadence = KhRecordCancelCadence) {
    if (stored < cadence.first || (stored - cadence.first) % cadence.step != 0)
        return false;
    return KhAskCancel(list);
}

// Writes `value` as "%*.*f" writes it (width `width`, `decimals` digits after the point, at
// most 9; right-aligned with spaces) at `out` and returns the end; no zero byte is added. The
// digits are those of printf, correctly rounded with ties to even, the sign included for a
// negative zero. `out` must hold kKhFixedTextSize characters, or `width` when that is more.
const int kKhFixedTextSize = 340;
char* KhFormatFixed(char* out, double value, int decimals, int width = 0);

// `is >> std::ws`, straight from the stream's buffer: white space skipped, the end-of-file bit
// set when the input ends; a stream that is not good only gets its fail bit.
void KhSkipSpace(std::istream& is);

// The rest of a line of at most n characters, straight from the stream's buffer: up to n
// characters are dropped, and a line feed among them or right after them too (unlike
// `is.ignore(n, '\n')`, the character after the n-th is looked at); the end of the input sets
// the end-of-file bit, and a stream that is not good only gets its fail bit.
void KhIgnoreLine(std::istream& is, int n);

// `is >> *value` for a float and for an int, as KhExtractDouble does it for a double: the same
// characters taken and the same stream state left, converted with from_chars. A float too
// large fails, one too small is the zero of its sign; an int beyond the range of an int fails.
// *value is set only on success.
bool KhExtractFloat(std::istream& is, float* value);
bool KhExtractInt(std::istream& is, int* value);

// Reads from an input stream's buffer as a run of the calls above reads (the same characters
// taken, the same values, the same state bits, the buffer asked for more at the same
// moments), but without setting each call up again: for readers that take many numbers in a
// row. The stream's state is taken when it is made; the state and the position go back to the
// stream by release() or the destructor, and the stream itself must not be used in between.
class KhStreamNumbers : public KhHeldBuffer {
public:
    explicit KhStreamNumbers(std::istream& is) : KhHeldBuffer(is) {}

    bool eof() const { return (_state & std::ios::eofbit) != 0; }
    bool fail() const { return (_state & (std::ios::failbit | std::ios::badbit)) != 0; }

    // As KhSkipSpace, KhIgnoreLine, KhExtractInt, KhExtractFloat and KhExtractDouble.
    void skipSpace() {
        if (_state != std::ios::goodbit)
            _state |= std::ios::failbit;
        else if (_skipWhite() == Traits::eof())
            _state |= std::ios::eofbit;
    }
    void ignoreLine(int n);
    bool extract(int* value);
    bool extract(float* value);
    bool extract(double* value);

private:
    // Skips white space as snextc does; the first other character, or EOF.
    int _skipWhite() {
        if (_cur != _end && !(*_cur == ' ' || unsigned(*_cur - '\t') <= unsigned('\r' - '\t')))
            return Traits::to_int_type(*_cur);
        return _skipSomeWhite();
    }
    int _skipSomeWhite();
    // Takes one number of the type and converts its text; false, with the fail bit, when it
    // does not. The number that does not end among the characters held, or whose value is
    // not taken as it is scanned, goes the general way.
    template <class T> bool _extract(T* value);
    template <class T> bool _extractInGeneral(T* value);
};
