// Frame tags: the named text values a frame of a motion carries, their list operations and the
// one-line text form in which the system-variable text file writes them.
#pragma once

#include "toolkit/KtList.h"
#include "toolkit/KtStr.h"

class KtMessageList;

// One named text value.
struct KaTag {
    KtStr name;
    KtStr value;
};

// The tags of one frame in insertion order; names are unique and values never null.
class KaTagList : public KtList<KaTag> {
public:
    KaTagList() = default;
    KaTagList(const KaTagList& other) : KtList<KaTag>() { assign(other, true); }
    KaTagList& operator=(const KaTagList& other) {
        assign(other, true);
        return *this;
    }

    // Replaces the contents by copies of other's pairs; without withTimecodes the group
    // timecode tags ("$$tc_" names) are left out.
    void assign(const KaTagList& other, bool withTimecodes);
    // Pointer form: deletes the target when the source is null, creates it when it is null.
    static void assign(KaTagList*& target, const KaTagList* source, bool withTimecodes);

    void append(const KaTag& tag) { KtList<KaTag>::append(tag); }
    void removeLast();

    // The pair at a position (0 .. count - 1).
    const KaTag& at(int index) const { return *static_cast<const KaTag*>((*this)[index]); }
    KaTag& at(int index) { return *static_cast<KaTag*>((*this)[index]); }
    // The pair of that name, or null.
    KaTag* findPair(const KtStr& name) const;
};

// True when the name begins with the system's timecode tag prefix "$$tc_".
bool KaIsTimecodeTagName(const KtStr& name);

KtStr KaFindTag(const KaTagList& list, const KtStr& name);
// A null list pointer holds no tag.
KtStr KaFindTag(const KaTagList* list, const KtStr& name);
void KaSetTag(KaTagList& list, const KtStr& name, const KtStr& value);
// Pointer form: creates the list for a new pair, deletes it when it ends empty.
void KaSetTag(KaTagList*& list, const KtStr& name, const KtStr& value);
void KaSetTags(KaTagList& list, const KaTagList& other);
void KaSetTags(KaTagList*& list, const KaTagList* other);
void KaAddMissingTags(KaTagList& list, const KaTagList& other, bool withTimecodes);
void KaAddMissingTags(KaTagList*& list, const KaTagList* other, bool withTimecodes);
bool KaTagsEqual(const KaTagList* a, const KaTagList* b);
bool KaIsValidTagName(const KtStr& name);

KtStr KaTagsToString(const KaTagList& list, bool colonMode);
KtStr KaTagsToString(const KaTagList* list, bool colonMode);
// Parses the one-line form, consuming the text it reads; false when it reported an error.
bool KaParseTags(KtStr& text, KaTagList*& list, bool colonMode, KtMessageList* messages);
