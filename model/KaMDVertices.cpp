// The VERTICES section: its coordinates and its EFFECTS block with FLEX and BLEND entries,
// read in place over the section's text, and its writer.
#include <cctype>
#include <charconv>
#include <cstring>
#include <memory>
#include <ostream>
#include <system_error>
#include <vector>

#include "model/KaMDNumbers.h"
#include "model/KaMDTextOut.h"
#include "model/KaModelData.h"
#include "model/KaModelDataLexer.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtReadTag.h"
#include "toolkit/KtStringStream.h"

namespace {

// After a block's entries: '}' and a clean line end, else the messages naming the block.
bool closeBlock(char*& p, const char* block, KtMessageList* list) {
    // The entry loops stop only at '}' or at the text's end, so anything other than '}' here means
    // the text ran out.
    if (*p == '}') {
        ++p;
        if (KaMDEndLine(&p, list))
            return true;
    } else {
        KtError(list, "Hit end of file without reading '}'.");
    }
    KtError(list, "Error at end of %s section.", block);
    return false;
}

// Past the next line end; a backslash directly before it continues the line.
char* skipLine(char* p) {
    for (;;) {
        while (*p != '\n' && *p != '\0')
            ++p;
        if (*p == '\0')
            return p;
        // Looking one character back needs text before `p`. The caller has just read a vertex
        // index on this line, so there is some.
        bool continued = p[-1] == '\\';
        ++p;
        if (!continued)
            return p;
    }
}

// Reads pairs of weight and vertex index; line ends mean no more than blanks. "0.5 12 0.25 13"
// gives weight 0.5 for vertex 12 and 0.25 for vertex 13. The pairs gather in a local, so `weights`
// is replaced only when the whole list is good.
bool readWeights(const char* text, KtDArray<KaMDFlexVEffects::Weight>& weights) {
    std::vector<KaMDFlexVEffects::Weight> read;
    read.reserve(100);
    const char* p = text;
    for (;;) {
        p = KaMDSkipSpace(p);
        if (*p == '\0')
            break;
        // Read as a double and then tested against the float range: 1e39 is read without trouble
        // but refused, as it would turn into infinity in the entry.
        double w = 0;
        int index = 0;
        if (!KaMDExtract(p, w) || !KaMDFitsFloat(w)) {
            KtReportError("Unable to read weighting in WEIGHTS section.");
            return false;
        }
        if (!KaMDExtract(p, index)) {
            KtReportError("Unable to read vertex index in WEIGHTS section.");
            return false;
        }
        // Indices count from 1. The upper limit cannot be tested here, since COORDINATES may
        // follow later; KaMDVertices::read() does that once all entries are in.
        if (index <= 0) {
            KtReportError("Invalid vertex index (%d) in WEIGHTS section.", index);
            return false;
        }
        KaMDFlexVEffects::Weight entry;
        entry.weight = float(w);
        entry.vertexIndex = index;
        read.push_back(entry);
    }
    weights.resize(int(read.size()));
    for (size_t i = 0; i < read.size(); ++i)
        weights[int(i)] = read[i];
    return true;
}

} // namespace

// FLEX.

void KaMDFlexVEffects::read(std::istream& in) {
    // This reader works on the default list only, unlike the BLEND and EFFECTS readers, which are
    // given a list. KaMDVEffects::read() carries a failure over to its own list.
    KtMessageList& list = KtDefaultMessageList;
    for (;;) {
        KtStr tag, value;
        bool simple = false;
        if (!KtReadTag(in, &tag, &value, &simple, &list))
            return;
        if (tag.isNull())
            break;
        if (tag.compareNoCase("BODY") == 0) {
            if (!simple || value.findChar(' ') || value.findChar('\t')) {
                if (simple)
                    KtReportError("Body names cannot contain spaces.");
                KtReportError("Invalid value for BODY in FLEX section.");
                return;
            }
            body = value;
        } else if (tag.compareNoCase("WEIGHTS") == 0) {
            if (!readWeights(value.isNull() ? "" : value.chars(), weights))
                return;
        } else {
            KtReportErrorStr(KtStr("Unrecognized key word \"") + tag + "\".");
            return;
        }
    }
    // Only BODY is required; a FLEX without WEIGHTS is accepted with no weights.
    if (body.isNull())
        KtReportError("No BODY specified in FLEX section.");
}

// BLEND.

char* KaMDBlendVEffects::read(char* text, KtStr& groupName,
                              const KtDArray<KaMDSliderGroup*>& groups, KtMessageList* list) {
    // Reads in place and returns the position of the closing '}', which is left for the caller's
    // closeBlock(). `groupName` goes in and out: it may arrive holding the group of an earlier
    // BLEND. Success is told only by the list.
    list = KtListOrDefault(list);
    KtMessageMark mark = list->mark();
    KtStr sliderName;
    char* p = text;
    for (;;) {
        KaMDSkipBlanks(&p);
        if (KaMDReadNameEntry("SLIDER_GROUP", &groupName, &p, list) ||
            KaMDReadNameEntry("SLIDER_NAME", &sliderName, &p, list)) {
        } else if (KaMDMatchBlock(&p, "VECTORS")) {
            for (;;) {
                KaMDSkipBlanks(&p);
                if (*p == '}' || *p == '\0')
                    break;
                Vector v;
                // Each later number is read only while there is no error, so one bad number does
                // not set off a chain of messages. A line "0 0 1.5 7" moves vertex 7 by (0, 0,
                // 1.5).
                v.x = KaMDReadFloat(&p, list);
                if (!list->errorSince(mark))
                    v.y = KaMDReadFloat(&p, list);
                if (!list->errorSince(mark))
                    v.z = KaMDReadFloat(&p, list);
                if (!list->errorSince(mark))
                    v.vertexIndex = KaMDReadVertexIndex(&p, list);
                if (list->errorSince(mark)) {
                    KtError(list, "Unable to read VECTORS section.");
                    return p;
                }
                KaAppendGrowing(vectors, v);
                // One vector per line: whatever follows the index is ignored, including lines
                // joined on by a backslash.
                p = skipLine(p);
            }
            if (!closeBlock(p, "VECTORS", list))
                return p;
        } else if (*p == '}' || *p == '\0') {
            break;
        } else {
            // Unknown entries are skipped here, whereas the FLEX reader refuses them.
            p = KaMDSkipEntry(p, list);
        }
        if (list->errorSince(mark))
            return p;
    }
    // Null only when neither this BLEND nor an earlier one in the same EFFECTS block has named a
    // group.
    if (groupName.isNull()) {
        KtError(list, "No SLIDER_GROUP specified in BLEND section.");
        return p;
    }
    if (sliderName.isNull()) {
        KtError(list, "No SLIDER_NAME specified in BLEND section.");
        return p;
    }
    // The group must already be in `groups`, so the slider groups have to be read before the
    // vertices. Null entries are passed over and the first match wins.
    const KaMDSliderGroup* group = nullptr;
    for (int i = 0; i < groups.count() && !group; ++i)
        if (groups[i] && groups[i]->name == groupName)
            group = groups[i];
    if (!group) {
        KtAddError(list, KtStr("Invalid SLIDER_GROUP '") + groupName + "' specified.");
        return p;
    }
    int index = group->indexOf(sliderName.chars());
    if (index < 0) {
        KtAddError(list, KtStr("Invalid SLIDER_NAME '") + sliderName + "' specified.");
        return p;
    }
    // The slider is kept as an index into its group, set only after all checks. write() looks the
    // name up again, so the index has a meaning only with the same slider order.
    sliderIndex = index;
    sliderGroup = groupName;
    return p;
}

// EFFECTS.

char* KaMDVEffects::read(char* text, const KtDArray<KaMDSliderGroup*>& groups,
                         KtMessageList* list) {
    list = KtListOrDefault(list);
    KtMessageMark mark = list->mark();
    KtStr groupName; // carries over from one BLEND entry to the next
    char* p = text;
    for (;;) {
        KaMDSkipBlanks(&p);
        if (KaMDMatchBlock(&p, "FLEX")) {
            KtBlockEnd block = KtScanBlock(p, KtStr("FLEX"), list);
            if (list->errorSince(mark))
                return p;
            // The FLEX reader takes a stream, so it gets a copy of this block's contents alone.
            // `p` is still at their start, which makes block.end - p their length; block.next is
            // where reading goes on.
            KtStr body(p, int(block.end - p));
            KtISStream in(body.chars());
            // The entry is freed on an early return and released to the list only after it has
            // been read without error.
            std::unique_ptr<KaMDFlexVEffects> entry(new KaMDFlexVEffects);
            // FLEX errors go to the default list, which need not be `list`, so they need a mark of
            // their own. Without the message below, a caller with another list would not see the
            // failure.
            KtMessageMark defaultMark = KtDefaultMessageList.mark();
            entry->read(in);
            if (KtDefaultMessageList.errorSince(defaultMark)) {
                KtError(list, "Unable to read FLEX effect.");
                return p;
            }
            flex.append(entry.release());
            p = const_cast<char*>(block.next);
        } else if (KaMDMatchBlock(&p, "BLEND")) {
            std::unique_ptr<KaMDBlendVEffects> entry(new KaMDBlendVEffects);
            p = entry->read(p, groupName, groups, list);
            if (list->errorSince(mark)) {
                KtError(list, "Unable to read BLEND section.");
                return p;
            }
            if (!closeBlock(p, "BLEND", list))
                return p;
            KaAppendGrowing(blend, entry.release());
        } else if (*p == '}' || *p == '\0') {
            return p;
        } else {
            p = KaMDSkipEntry(p, list);
        }
        if (list->errorSince(mark))
            return p;
    }
}

// VERTICES.

void KaMDVertices::clear() {
    name = KtStr();
    coordinates.resize(0);
    effects.clear();
}

void KaMDVertices::appendEffects(const KaMDVEffects& other) {
    // Null BLEND entries are skipped, but the walk over the FLEX list dereferences each pointer,
    // so that list must hold no nulls.
    for (int i = 0; i < other.blend.count(); ++i)
        if (other.blend[i])
            effects.addBlendCopy(*other.blend[i]);
    KaForEachListed(other.flex, [this](const KaMDFlexVEffects& f) { effects.addFlexCopy(f); });
}

// True means that the block was found here, even if reading it failed; errors show on the list.
// False leaves `pos` where it was, so the caller can try the next kind of entry.
bool KaMDVertices::readCoordinates(char*& pos, KtMessageList* list) {
    char* p = pos;
    if (!KaMDMatchBlock(&p, "COORDINATES"))
        return false;
    list = KtListOrDefault(list);
    KtMessageMark mark = list->mark();
    std::vector<KtPoint> points;
    points.reserve(100);
    for (;;) {
        KaMDSkipBlanks(&p);
        if (*p == '}' || *p == '\0')
            break;
        float c[3];
        for (int i = 0; i < 3; ++i) {
            c[i] = KaMDReadFloat(&p, list);
            if (list->errorSince(mark)) {
                KtError(list, "Unable to read COORDINATES section.");
                pos = p;
                return true;
            }
        }
        points.push_back(KtPoint(c[0], c[1], c[2]));
        // The rest of the line after the third number is ignored, and here a backslash does not
        // continue it. The text's end is not stepped over, so the loop can see it.
        while (*p != '\n' && *p != '\0')
            ++p;
        if (*p == '\n')
            ++p;
    }
    closeBlock(p, "COORDINATES", list);
    // The new points replace those of an earlier COORDINATES block. This happens even when the
    // block's end was faulty, which the caller sees on the list.
    coordinates.resize(int(points.size()));
    for (size_t i = 0; i < points.size(); ++i)
        coordinates[int(i)] = points[i];
    pos = p;
    return true;
}

// Same convention as readCoordinates(). The effects are cleared first, so a second EFFECTS block
// replaces the first.
bool KaMDVertices::readEffects(char*& pos, const KtDArray<KaMDSliderGroup*>& groups,
                               KtMessageList* list) {
    char* p = pos;
    if (!KaMDMatchBlock(&p, "EFFECTS"))
        return false;
    list = KtListOrDefault(list);
    KtMessageMark mark = list->mark();
    effects.clear();
    p = effects.read(p, groups, list);
    if (list->errorSince(mark))
        KtError(list, "Unable to read EFFECTS section.");
    else
        closeBlock(p, "EFFECTS", list);
    pos = p;
    return true;
}

const char* KaMDVertices::read(const char* text, const KtDArray<KaMDSliderGroup*>& groups,
                               KtMessageList* list) {
    list = KtListOrDefault(list);
    KtMessageMark mark = list->mark();
    // The shared helpers move a char*, hence the cast. The stream form passes the text of a
    // string's c_str(), so nothing may be written through `p`.
    char* p = const_cast<char*>(text);
    for (;;) {
        KaMDSkipBlanks(&p);
        if (KaMDReadNameEntry("NAME", &name, &p, list) || readCoordinates(p, list) ||
            readEffects(p, groups, list)) {
        } else if (*p == '}' || *p == '\0') {
            break;
        } else {
            p = KaMDSkipEntry(p, list);
        }
        // Leaving here also skips the index check below, which would make little sense against
        // coordinates that were only partly read.
        if (list->errorSince(mark))
            return p;
    }
    // Effects name vertices by index: each index must name one of the coordinates.
    int count = coordinates.count();
    // `ok` stops the checks at the first bad index, so only one is reported. Checking after the
    // loop lets EFFECTS stand before COORDINATES in the section.
    bool ok = true;
    KaForEachListed(effects.flex, [&](const KaMDFlexVEffects& f) {
        for (int i = 0; ok && i < f.weights.count(); ++i)
            ok = KaMDCheckVertexIndex(f.weights[i].vertexIndex, count, "FLEX weight", list);
    });
    for (int b = 0; ok && b < effects.blend.count(); ++b)
        for (int i = 0; ok && i < effects.blend[b]->vectors.count(); ++i)
            ok = KaMDCheckVertexIndex(effects.blend[b]->vectors[i].vertexIndex, count,
                                      "BLEND vector", list);
    return p;
}

void KaMDVertices::write(std::ostream& out, const KtDArray<KaMDSliderGroup*>& groups) const {
    if (!name.isNull() && !KaMDCheckWritable(name, "The VERTICES name"))
        return;
    for (int b = 0; b < effects.blend.count(); ++b)
        if (!KaMDCheckWritable(effects.blend[b]->sliderGroup, "The slider group name"))
            return;
    // The list walk cannot be broken off, so the flag turns the remaining calls into no-ops. A
    // null body passes here and is refused when its effect is written.
    bool writable = true;
    KaForEachListed(effects.flex, [&](const KaMDFlexVEffects& f) {
        if (writable && !f.body.isNull())
            writable = KaMDCheckWritable(f.body, "The FLEX body name");
    });
    if (!writable)
        return;
    KaMDTextOut o(out);
    o.text("VERTICES {\n");
    if (!name.isNull())
        o.text("  NAME: ").text(name).ch('\n');
    if (coordinates.count() > 0) {
        o.text("  COORDINATES {\n");
        for (int i = 0; i < coordinates.count(); ++i) {
            const KtPoint& c = coordinates[i];
            o.text("    ").point(c.x, c.y, c.z).ch('\n');
            // Tests the stream after every 1024 points, at i = 1023, 2047 and so on, so that a
            // failure ends a long list early without a flush for each line.
            if ((i & 1023) == 1023 && !o.good()) {
                KtReportError("Unable to write file.");
                return;
            }
        }
        o.text("  }\n");
        if (!o.good()) {
            KtReportError("Unable to write file.");
            return;
        }
    }
    if (!effects.empty()) {
        o.text("  EFFECTS {\n");
        for (int b = 0; b < effects.blend.count(); ++b) {
            const KaMDBlendVEffects* e = effects.blend[b];
            const KaMDSliderGroup* group = nullptr;
            // A BLEND whose group is not in `groups` is left out with no message.
            for (int g = 0; e && g < groups.count() && !group; ++g)
                if (groups[g] && groups[g]->name == e->sliderGroup)
                    group = groups[g];
            if (!group)
                continue;
            // The lines before this are already buffered and still reach the stream when `o` is
            // destroyed, so the section is left incomplete. The messages run from the cause
            // outwards.
            if (e->sliderIndex < 0 || e->sliderIndex >= group->sliders.count()) {
                KtReportError("The BLEND effect names no slider of its group.");
                KtReportError("Unable to write BLEND effect.");
                KtReportError("Unable to write EFFECTS section.");
                return;
            }
            o.text("    BLEND {\n      SLIDER_GROUP: ").text(e->sliderGroup);
            o.text("\n      SLIDER_NAME: ").text(group->sliders[e->sliderIndex]);
            o.text("\n      VECTORS {\n");
            for (int i = 0; i < e->vectors.count(); ++i) {
                const KaMDBlendVEffects::Vector& v = e->vectors[i];
                o.text("        ").point(v.x, v.y, v.z).ch(' ').num(v.vertexIndex).ch('\n');
            }
            o.text("      }\n    }\n");
            if (!o.good()) {
                KtReportError("Unable to write BLEND effect.");
                KtReportError("Unable to write EFFECTS section.");
                return;
            }
        }
        // As above, the walk goes on after a failure; returning from the lambda skips just one
        // entry, so the flag holds back the rest and ends the method afterwards.
        bool failed = false;
        KaForEachListed(effects.flex, [&](const KaMDFlexVEffects& f) {
            if (failed)
                return;
            if (f.body.isNull()) {
                KtReportError("A FLEX effect without BODY cannot be written.");
                failed = true;
            } else {
                o.text("    FLEX {\n      BODY: ").text(f.body).text("\n      WEIGHTS {\n");
                for (int i = 0; i < f.weights.count(); ++i)
                    o.text("        ")
                        .num(f.weights[i].weight)
                        .ch(' ')
                        .num(f.weights[i].vertexIndex)
                        .ch('\n');
                o.text("      }\n    }\n");
                failed = !o.good();
            }
            if (failed) {
                KtReportError("Unable to write FLEX effect.");
                KtReportError("Unable to write EFFECTS section.");
            }
        });
        if (failed)
            return;
        o.text("  }\n");
    }
    o.text("}\n");
    if (!o.good())
        KtReportError("Unable to write file.");
}

// Stream forms.

void KaMDBlendVEffects::read(std::istream& in, KtStr& groupName,
                             const KtDArray<KaMDSliderGroup*>& groups, KtMessageList* list) {
    // The whole stream is read because the reader works in place. For an empty stream &text[0] is
    // the terminating null, which reads as the end of the text. The returned position is dropped,
    // as the text dies here.
    std::string text = KaMDStreamText(in);
    read(&text[0], groupName, groups, list);
}

void KaMDVEffects::read(std::istream& in, const KtDArray<KaMDSliderGroup*>& groups,
                        KtMessageList* list) {
    std::string text = KaMDStreamText(in);
    read(&text[0], groups, list);
}

void KaMDVertices::read(std::istream& in, const KtDArray<KaMDSliderGroup*>& groups,
                        KtMessageList* list) {
    std::string text = KaMDStreamText(in);
    read(text.c_str(), groups, list);
}

// Takes bare points without a COORDINATES header or braces. The first read that fails ends the
// list, and the points before it replace the old ones.
void KaMDVertices::readCoordinates(std::istream& in) {
    std::vector<KtPoint> points;
    KtPoint p;
    while (KaMDStreamReadPoint(in, p))
        points.push_back(p);
    coordinates.resize(int(points.size()));
    for (size_t i = 0; i < points.size(); ++i)
        coordinates[int(i)] = points[i];
}
