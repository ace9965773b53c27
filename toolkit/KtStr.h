// KtStr: the string type of the whole system, a small handle over a shared,
// reference-counted text record with copy-on-write and a null state distinct from "".
#pragma once

#include <cstdarg>
#include <cstdint>
#include <iosfwd>

#include "toolkit/KtArray.h"

class KtMessageList;
class KtAbstractEnv;
struct KtPoint;
template <class T> class KtList;

#if defined(__GNUC__)
#define KT_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define KT_PRINTF_FORMAT(fmt, args)
#endif

// The shared text record. `data` holds `used` bytes (terminating zero included) from the
// buffer start; a handle's text begins `offset` bytes in. `capacity` is the buffer size.
struct KtStrRep {
    char* data;
    int64_t used;
    int64_t capacity;
    int32_t refs;

    // Sets the used size to n bytes, growing the buffer when needed; the caller writes the
    // terminating zero byte.
    void setUsed(int64_t n);
};

class KtStr {
public:
    // Construction, assignment, access.
    KtStr() : rep(nullptr), offset(0) {}
    KtStr(const char* s);
    KtStr(const char* s, int n);
    // Exact-length forms for readers that have scanned the text already: the n characters at
    // s hold no zero byte, so none is looked for (n of 0 or less gives the empty string, a
    // null pointer the null string).
    struct KnownLength {};
    static constexpr KnownLength knownLength{};
    KtStr(const char* s, int n, KnownLength);
    KtStr& assign(const char* s, int n, KnownLength);
    KtStr(const KtStr& other) : rep(other.rep), offset(other.offset) {
        if (rep)
            ++rep->refs;
    }
    ~KtStr() {
        if (rep && --rep->refs == 0)
            _free(rep);
    }
    KtStr& operator=(const KtStr& other);
    KtStr& operator=(const char* s);

    const char* chars() const { return rep ? rep->data + offset : nullptr; }
    // The text as a C string, "" for the null string: for printing and formatting, where the
    // null string reads as empty.
    const char* charsOrEmpty() const { return rep ? rep->data + offset : ""; }
    int length() const { return rep ? int(rep->used - offset - 1) : 0; }
    bool isNull() const { return rep == nullptr; }
    bool isValidIndex(int i) const { return i >= 0 && i < length(); }
    char* duplicate() const; // new[] copy; the caller frees it with delete[]
    KtStr& setChar(int i, char c);
    KtStr& setLength(int n); // truncates without detaching: only for unshared strings
    void checkTerminated() const;
    std::ostream& printOn(std::ostream& os) const;

    // Comparison (the equality operators also accept null strings and pointers).
    bool operator==(const KtStr& other) const;
    bool operator==(const char* s) const;
    bool operator!=(const KtStr& other) const { return !(*this == other); }
    bool operator!=(const char* s) const { return !(*this == s); }
    int compare(const char* s) const;
    int compare(const char* s, int n) const;
    int comparePrefix(const char* s) const;
    int compareNoCase(const char* s) const;
    int compareNoCase(const char* s, int n) const;
    int comparePrefixNoCase(const char* s) const;
    bool endsWith(const KtStr& other) const;
    int compareNatural(const KtStr& other) const;

    // Search; index pointers may be null.
    bool find(const char* pattern, int* index = nullptr) const;
    bool findChar(char c, int* index = nullptr) const;
    bool findNth(char c, int n, int* index = nullptr) const;
    bool findLast(char c, int* index = nullptr) const;
    int lastIndexOf(char c) const; // 2147483647 when absent
    int countChar(char c) const;
    bool findDigit(int* index = nullptr) const;
    int countTrailingSlashes() const;

    // In-place changes; each detaches a shared record first.
    KtStr& toUpper();
    KtStr& toLower();
    KtStr& remove(int pos, int count);
    KtStr& removeAt(int pos);
    KtStr& removeRange(int a, int b);
    KtStr& removeFirst(const char* pattern);
    KtStr& replace(int pos, int count, const char* text);
    KtStr& replaceFirst(const char* pattern, const char* text);
    KtStr& replaceAll(const char* pattern, const char* text);
    KtStr& insert(int pos, const char* text);
    KtStr& insert(int pos, const char* text, int n);
    KtStr& insertChar(int pos, char c);
    KtStr& operator+=(const char* s);
    KtStr& operator+=(const KtStr& s);
    KtStr& appendChars(int count, char c);
    KtStr& prependChars(int count, char c);
    KtStr& appendPadded(const char* s, int width);
    KtStr& appendFormat(const char* format, ...) KT_PRINTF_FORMAT(2, 3);
    KtStr& format(const char* format, ...) KT_PRINTF_FORMAT(2, 3);
    KtStr& resize(int n);
    KtStr& trimLeading(bool keepLineBreaks = false);
    KtStr& trimTrailing();
    KtStr& removeWhitespace();
    KtStr& escapeRegex();
    KtStr& removeCommonIndent();

    // New strings made from this one.
    KtStr left(int n) const;
    KtStr right(int n) const;
    KtStr dropLeft(int n) const;
    KtStr dropRight(int n) const;
    KtStr mid(int pos, int n) const;
    KtStr substring(int pos, int n) const;
    KtStr without(int pos, int count) const;
    KtStr token(const char* delims) const;
    KtStr takeToken(const char* delims);
    KtStr takeLine();
    KtDArray<KtStr> split(char sep) const;
    KtDArray<KtStr> splitLines() const;
    KtStr wordWrap(int width, int tabWidth) const;

    // Conversions of the whole text; the output is written even on failure.
    bool toDouble(double* value, bool allowNonFinite = false) const;
    bool toFloat(float* value, bool allowNonFinite = false) const;
    bool toLong(long* value) const;
    bool toInt(int* value) const;
    bool toHexInt(int* value) const;
    bool toBool(bool* value) const;
    bool readLeadingInt(int* value, int* used) const;

    // Stream input. readLine leaves the string null at the end of the input and returns
    // whether a line was read.
    bool readLine(std::istream& is);
    std::istream& getLine(std::istream& is, int n, char delimiter = '\n');

    // Token readers off the front of the string, defined with the tagged text reader
    // (KtReadTag.cpp).
    KtStr readIdentifier(KtMessageList* list);
    int identifierLength() const;
    bool readLong(long* value, KtMessageList* list);
    bool readLong(long* value);
    bool readInt(int* value, KtMessageList* list);
    bool readInt(int* value);
    bool readUnsigned(unsigned long* value);
    bool readUnsigned(int* value, KtMessageList* list);           // stores only on success
    bool readUnsigned(unsigned long* value, KtMessageList* list); // stores only on success
    bool readBool(bool* value, KtMessageList* list);
    bool readDouble(double* value, bool report, KtMessageList* list);
    bool readDouble(double* value, bool report = true);
    bool readFloat(float* value, KtMessageList* list);
    bool readFloat(float* value);
    bool readToken(KtStr* out, const char* delims, KtMessageList* list);
    bool readUntil(char c, KtStr* out);
    bool expect(const char* text, KtMessageList* list);
    bool readDelimited(char quote, KtStr* out, KtMessageList* list);
    bool readQuoted(KtStr* out, KtMessageList* list);
    bool readSingleQuoted(KtStr* out);
    KtStr& dropLine();
    KtStr& skipComments(bool skipCommentLines, bool keepLineBreaks);
    KtStr& skipComments(bool skipCommentLines);
    bool isOption() const;

    // $NAME paths and locale order, defined in KtEnvPath.cpp.
    KtStr& expandEnv(bool trimSlash, KtAbstractEnv& env);
    KtStr& expandEnv();
    KtStr& expandEnv(KtAbstractEnv& env);
    KtStr expandedEnv() const;
    KtStr expandedEnv(KtAbstractEnv& env) const;
    KtStr& expandEnvPath();
    KtStr& expandEnvPath(KtAbstractEnv& env);
    KtStr expandedEnvPath() const;
    KtStr expandedEnvPath(KtAbstractEnv& env) const;
    bool abbreviateEnvPath(const KtStr& name);
    bool abbreviateEnvPath(const KtStr& name, KtAbstractEnv& env);
    KtStr abbreviatedEnvPath(const KtStr& name, bool* done) const;
    KtStr abbreviatedEnvPath(const KtStr& name, bool* done, KtAbstractEnv& env) const;
    int compareLocale(const char* s) const;

    // Defined with the file and path helpers (KtFile.cpp) and the input validation.
    bool isAbsolutePath() const;
    bool isVisibleName() const;

    // Readers of math-layer values off the front of the string, defined in the math layer.
    bool readColor(int* color);
    bool readPoint(KtPoint& point, KtMessageList* list);
    bool readPoints(KtList<KtPoint*>& points);
    bool readTimecodeRate(int* code, KtMessageList* list);
    bool readTimecodeRate(int* code);

    // Detaches a shared record so that this handle owns its text alone.
    void unshare();

private:
    KtStrRep* rep;  // null for the null string
    int64_t offset; // index into rep->data where this string's text begins

    void _release();
    // Frees a record no handle refers to any more.
    static void _free(KtStrRep* record);
    void _makeUnique();
    void _setLength(int64_t n);
    void _replace(int64_t pos, int64_t count, const char* text, int64_t tlen);
    static KtStr _concat(const char* a, int64_t la, const char* b, int64_t lb);
    friend KtStr operator+(const KtStr& a, const KtStr& b);
    friend KtStr operator+(const KtStr& a, const char* b);
    friend KtStr operator+(const char* a, const KtStr& b);
    KtStr& _vformat(bool append, const char* format, va_list args);
};

bool operator==(const char* s, const KtStr& t);
bool operator!=(const char* s, const KtStr& t);
bool operator<(const KtStr& a, const KtStr& b);
bool operator<(const KtStr& a, const char* b);
bool operator<(const char* a, const KtStr& b);
bool operator>(const KtStr& a, const KtStr& b);
bool operator>(const KtStr& a, const char* b);
bool operator>(const char* a, const KtStr& b);
bool operator<=(const KtStr& a, const KtStr& b);
bool operator<=(const KtStr& a, const char* b);
bool operator<=(const char* a, const KtStr& b);
bool operator>=(const KtStr& a, const KtStr& b);
bool operator>=(const KtStr& a, const char* b);
bool operator>=(const char* a, const KtStr& b);

KtStr operator+(const KtStr& a, const KtStr& b);
KtStr operator+(const KtStr& a, const char* b);
KtStr operator+(const char* a, const KtStr& b);

std::ostream& operator<<(std::ostream& os, const KtStr& s);
std::istream& operator>>(std::istream& is, KtStr& s);

// Splits a name into its stem and trailing decimal number (1 when it has none).
void KtSplitTrailingNumber(const KtStr& name, KtStr* stem, int* number);
// The name with its trailing number plus one: "Body" gives "Body2", "Body9" gives "Body10".
KtStr KtNextNumberedName(const KtStr& name);

// Helpers on plain C strings. A size argument is accepted for the caller's documentation and
// ignored unless stated.
char* KtNonConstStr(const char* s);
char* KtStrCopy(char* dst, int size, const char* src);
char* KtStrNCopy(char* dst, int size, const char* src, int n);
char* KtStrCat(char* dst, int size, const char* src);
int KtVSNPrintf(char* buf, int size, const char* format, va_list args) KT_PRINTF_FORMAT(3, 0);
int KtSNPrintf(char* buf, int size, const char* format, ...) KT_PRINTF_FORMAT(3, 4);
char* KtStrAppend(char* s, const char* t); // s is malloc'd (or null); returns the new pointer
char* KtStrRChr(const char* s, char c);    // last occurrence, null when absent
char* KtStrDup(const char* s);             // malloc'd copy
char* KtStrTrimRight(char* s);
char* KtStrTrimLeft(char* s);
char* KtStrTrim(char* s);
int KtStrCaseCmp(const char* a, const char* b);
int KtStrNCaseCmp(const char* a, const char* b, int n);
