// KhScanner: walks one block of the tagged text format as a tree of tagged values, entering
// sections and simple values by tag and reporting missing, repeated, misplaced, over-long and
// never-asked-for values with dotted paths. Nested sections are parsed only when looked into.
#pragma once

#include <iosfwd>
#include <map>

#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"

class KtMessageList;

class KhScanner {
public:
    // One entry of the tree: a simple value (tag, colon, text) or a section (tag and block).
    struct Value {
        std::map<KtStr, KtDArray<Value*>> children; // owned values, per tag in file order
        KtStr text;                 // simple value's text, or a section's body until it is scanned
        std::istream* in = nullptr; // where the entries are read from
        bool ownsStream = false;
        bool isSimple = false;
        bool used = false;
        bool scanned = false;

        Value() = default;
        Value(const Value&) = delete;
        Value& operator=(const Value&) = delete;
        ~Value();

        // Reads the value's entries into the child map; false on a syntax error (whose message
        // is on the default list). Entries read before the error stay.
        bool scan();
    };

    explicit KhScanner(std::istream& in);
    ~KhScanner();
    KhScanner(const KhScanner&) = delete;
    KhScanner& operator=(const KhScanner&) = delete;

    // The values given for the tag in the innermost entered value, or null.
    KtDArray<Value*>* find(const KtStr& tag);
    bool has(const KtStr& tag) { return find(tag) != nullptr; }
    int count(const KtStr& tag);

    // Enters the one value of the tag; an error when there is none or more than one.
    bool enter(const KtStr& tag, KtMessageList* list);
    bool enter(const KtStr& tag);
    // Enters value number index of the tag; the caller keeps index below count(tag).
    void enter(const KtStr& tag, int index);
    void leave();

    // Takes the innermost value's text into text(); an error when it is a section.
    bool getValue(KtMessageList* list);
    // Warns when anything but blanks and comment lines is left of text().
    void checkEnd(KtMessageList* list);
    bool expectSection();
    // Warns for every tag of the innermost value whose first value was never entered.
    bool warnUnknown();

    KtStr path();
    KtStr path(const KtStr& tag);
    static KtStr nameOf(const Value* parent, const Value* child);
    Value* current();
    // The innermost entered value as it is, without scanning it.
    Value* innermost() { return _top(); }

    // The text of the last simple value taken; typed readers remove what they parse.
    KtStr& text() { return _text; }

private:
    Value _root;
    KtDArray<Value*> _stack;
    KtStr _text;

    Value* _top() { return _stack[_stack.count() - 1]; }
};

// Destroys every value of a child map entry's list and empties the list.
void KhScannerDeleteValues(KtDArray<KhScanner::Value*>& values);
