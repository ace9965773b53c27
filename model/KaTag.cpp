/*
 * Keeps named text values in insertion-ordered lists, merges and compares such lists, and turns
 * them into one line of text and back. Single-pair changes go through KaSetTag, which the merging
 * functions and KaParseTags share, so a repeated name replaces the earlier value instead of adding
 * a second pair. Functions taking a list pointer treat null as a list without tags and may create
 * the list; the caller owns what they leave in the pointer. KaParseTags consumes its text as it
 * goes and stores each pair as soon as it is read.
 */
#include "model/KaTag.h"

#include "toolkit/KtMessageList.h"

namespace {

const char* const whiteSpace = " \t\n\r";

bool isWhite(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool onlyWhiteSpace(const KtStr& text) {
    const char* s = text.chars();
    if (!s)
        return true;
    for (; *s; ++s)
        if (!isWhite(*s))
            return false;
    return true;
}

// Lets KaSetTag report an emptied list as null, so its callers must not keep an older copy of the
// pointer.
void deleteIfEmpty(KaTagList*& list) {
    if (list && list->count() == 0) {
        delete list;
        list = nullptr;
    }
}

} // namespace

bool KaIsTimecodeTagName(const KtStr& name) {
    return !name.isNull() && name.comparePrefix("$$tc_") == 0;
}

// The self check must come before clear(), which would otherwise empty the source before it is
// copied.
void KaTagList::assign(const KaTagList& other, bool withTimecodes) {
    if (&other == this)
        return;
    clear();
    for (int i = 0; i < other.count(); ++i) {
        const KaTag& tag = other.at(i);
        if (withTimecodes || !KaIsTimecodeTagName(tag.name))
            append(tag);
    }
}

void KaTagList::assign(KaTagList*& target, const KaTagList* source, bool withTimecodes) {
    if (target == source)
        return;
    if (!source) {
        delete target;
        target = nullptr;
        return;
    }
    if (!target)
        target = new KaTagList;
    target->assign(*source, withTimecodes);
}

void KaTagList::removeLast() {
    if (count() != 0)
        delete static_cast<KaTag*>(removeNode(lastNode()));
}

KaTag* KaTagList::findPair(const KtStr& name) const {
    for (Kt_DLListNode* node = head(); node; node = node->next) {
        // Nodes marked deleted can still be linked, so every walk over the raw nodes has to skip
        // them.
        if (node->deleted)
            continue;
        KaTag* tag = static_cast<KaTag*>(node->data);
        if (tag->name == name)
            return tag;
    }
    return nullptr;
}

KtStr KaFindTag(const KaTagList& list, const KtStr& name) {
    KaTag* tag = list.findPair(name);
    return tag ? tag->value : KtStr();
}

KtStr KaFindTag(const KaTagList* list, const KtStr& name) {
    return list ? KaFindTag(*list, name) : KtStr();
}

// A null value removes the pair, or does nothing when the name is absent. An existing pair keeps
// its position when its value changes.
void KaSetTag(KaTagList& list, const KtStr& name, const KtStr& value) {
    for (Kt_DLListNode* node = list.head(); node; node = node->next) {
        if (node->deleted)
            continue;
        KaTag* tag = static_cast<KaTag*>(node->data);
        if (tag->name != name)
            continue;
        if (value.isNull())
            delete static_cast<KaTag*>(list.removeNode(node));
        else
            tag->value = value;
        // Returning here also keeps the loop from reading the next link of a node that was just
        // removed.
        return;
    }
    if (!value.isNull())
        list.append(KaTag{name, value});
}

void KaSetTag(KaTagList*& list, const KtStr& name, const KtStr& value) {
    if (!list) {
        if (value.isNull())
            return;
        list = new KaTagList;
    }
    KaSetTag(*list, name, value);
    deleteIfEmpty(list);
}

void KaSetTags(KaTagList& list, const KaTagList& other) {
    if (&list == &other)
        return;
    for (int i = 0; i < other.count(); ++i)
        KaSetTag(list, other.at(i).name, other.at(i).value);
}

void KaSetTags(KaTagList*& list, const KaTagList* other) {
    if (!other)
        return;
    if (!list) {
        // The copy takes timecode tags too, and an empty source still yields an allocated empty
        // list.
        list = new KaTagList(*other);
        return;
    }
    KaSetTags(*list, *other);
}

void KaAddMissingTags(KaTagList& list, const KaTagList& other, bool withTimecodes) {
    if (&list == &other)
        return;
    for (int i = 0; i < other.count(); ++i) {
        const KaTag& tag = other.at(i);
        if (!withTimecodes && KaIsTimecodeTagName(tag.name))
            continue;
        // Values already in the list win; other supplies only names not found there.
        if (!list.findPair(tag.name))
            KaSetTag(list, tag.name, tag.value);
    }
}

void KaAddMissingTags(KaTagList*& list, const KaTagList* other, bool withTimecodes) {
    if (!other)
        return;
    if (!list) {
        list = new KaTagList;
        list->assign(*other, withTimecodes);
        return;
    }
    KaAddMissingTags(*list, *other, withTimecodes);
}

// Order counts: the same pairs in a different sequence compare unequal, and a null list differs
// from an empty one.
bool KaTagsEqual(const KaTagList* a, const KaTagList* b) {
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    if (a->count() != b->count())
        return false;
    for (int i = 0; i < a->count(); ++i)
        if (a->at(i).name != b->at(i).name || a->at(i).value != b->at(i).value)
            return false;
    return true;
}

bool KaIsValidTagName(const KtStr& name) {
    if (!name.isNull() && name.comparePrefix("$$") == 0)
        return false;
    KtStr copy = name;
    KtStr token;
    KtMessageList quiet;
    if (!copy.readToken(&token, whiteSpace, &quiet))
        return false;
    // The name must survive as one whole token: "my tag" fails because reading stops at the blank.
    return token == name;
}

KtStr KaTagsToString(const KaTagList& list, bool colonMode) {
    KtStr out("");
    for (int i = 0; i < list.count(); ++i) {
        const KaTag& tag = list.at(i);
        if (i > 0)
            out += "  ";
        if (colonMode)
            out += ":";
        out += tag.name;
        out += " \"";
        KtStr value = tag.value.isNull() ? KtStr("") : tag.value;
        // Backslashes are doubled before quotes are escaped; the other order would double the
        // backslashes added for the quotes. The value a"b\c is written as a\"b\\c.
        value.replaceAll("\\", "\\\\");
        value.replaceAll("\"", "\\\"");
        out += value;
        out += "\"";
    }
    return out;
}

KtStr KaTagsToString(const KaTagList* list, bool colonMode) {
    return list ? KaTagsToString(*list, colonMode) : KtStr("");
}

// On failure, pairs read earlier stay in the list and the text stays partly consumed.
bool KaParseTags(KtStr& text, KaTagList*& list, bool colonMode, KtMessageList* messages) {
    KtMessageList& out = messages ? *messages : KtDefaultMessageList;
    for (;;) {
        if (text.isNull() || text.length() == 0)
            return true;
        text.trimLeading();
        if (text.length() == 0)
            return true;
        if (colonMode) {
            // In colon mode, text not starting with a colon ends the parse successfully and is
            // left for the caller.
            if (text.chars()[0] != ':')
                return true;
            text.remove(0, 1);
        }
        KtStr name;
        bool failed = false;
        if (!text.readToken(&name, whiteSpace, &out) || name.isNull()) {
            out.addError("Unable to read tag.");
            failed = true;
        } else if (name.length() > 0 && name.chars()[0] == '"') {
            out.error("Invalid tag: \"%s\"", name.chars());
            failed = true;
        } else if (onlyWhiteSpace(text)) {
            // A final name without a value is accepted in colon mode but stores nothing; without
            // colons it is an error.
            if (colonMode) {
                text = KtStr();
                return true;
            }
            out.error("No value exists for tag: \"%s\"", name.chars());
            failed = true;
        } else {
            text.trimLeading();
            if (colonMode && text.chars()[0] == ':')
                return true;
            KtStr value;
            bool ok;
            if (text.chars()[0] == '"')
                ok = text.readQuoted(&value, &out);
            else
                ok = text.readToken(&value, whiteSpace, &out);
            if (!ok) {
                out.error("Unable to read value for tag \"%s\".", name.chars());
                failed = true;
            } else if (!value.isNull()) {
                // Null values are kept away from KaSetTag, which would remove an existing pair of
                // that name. For a 1 b 2 a 3 without colons, the list ends as a=3, b=2.
                KaSetTag(list, name, value);
            }
        }
        if (failed) {
            if (out.first() && out.first()->isError())
                out.addError("Unable to read tag value pair.");
            return false;
        }
    }
}
