// The GEOMETRY section with its texture coordinates and MATERIAL_GROUP entries (bones and the
// five element lists), read in place over the section's text, and its writer.
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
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

// Expects p on the closing '}' that the block's reader stopped at, and moves past it and the rest
// of its line. Either failure, no brace or a rejected line end, adds the same closing message
// naming the block, so the list reads from the detail to the section.
bool closeBlock(char*& p, const char* block, KtMessageList* list) {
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

// The text of the block that starts at p (after its opener line); p moves after the block.
bool takeBlock(char*& p, const char* tag, KtStr* text, KtMessageList* list) {
    // The mark separates errors of this scan from older ones in the list. When the scan fails, p
    // and text stay untouched and the caller's own marks pick up the error.
    KtMessageMark mark = list->mark();
    KtBlockEnd block = KtScanBlock(p, KtStr(tag), list);
    if (list->errorSince(mark))
        return false;
    *text = KtStr(p, int(block.end - p));
    p = const_cast<char*>(block.next);
    return true;
}

// Reads s t pairs up to the end of the text. They are gathered in a local vector first, so a bad
// number leaves coords as it was, and a successful read replaces the former contents instead of
// adding to them. An odd count of numbers is an error: in "0.5 0.5 0.25" the fourth extraction
// finds nothing.
bool readTextureCoords(const char* text, KtDArray<KaTextureCoords>& coords) {
    std::vector<KaTextureCoords> read;
    const char* p = text;
    for (;;) {
        p = KaMDSkipSpace(p);
        if (*p == '\0')
            break;
        // Read as double and limited before the narrowing to float, so 1e300 becomes 10000 with a
        // warning and not an infinity.
        double v[2];
        for (int i = 0; i < 2; ++i) {
            if (!KaMDExtract(p, v[i])) {
                KtReportError("Error reading texture coordinate.");
                return false;
            }
            if (v[i] < -10000.0 || v[i] > 10000.0) {
                KtReportWarning("Bad value of %g specified for texture coordinate.", v[i]);
                v[i] = v[i] < 0 ? -10000.0 : 10000.0;
            }
        }
        KaTextureCoords c;
        c.s = float(v[0]);
        c.t = float(v[1]);
        read.push_back(c);
    }
    coords.resize(int(read.size()));
    for (size_t i = 0; i < read.size(); ++i)
        coords[int(i)] = read[i];
    return true;
}

// Reads two points per bone until the text ends. Bones are appended one at a time, so those read
// before an error stay in the list.
bool readBones(const char* text, KtDArray<KaMDBone>& bones) {
    KtISStream in(text);
    KtMessageMark mark = KtDefaultMessageList.mark();
    for (;;) {
        KaMDBone bone;
        if (!KaMDStreamReadPoint(in, bone.first)) {
            // A first point that cannot be read without any new error means the text ended between
            // two bones, which is the normal way out. For the second point the same result is an
            // error, because it leaves half a bone.
            if (!KtDefaultMessageList.errorSince(mark))
                return true;
            KtReportError("Unable to read BONE coordinates.");
            return false;
        }
        if (!KaMDStreamReadPoint(in, bone.second)) {
            KtReportError("Unable to read BONE coordinates.");
            return false;
        }
        // Values beyond the float range would be written as infinities no reader takes back.
        bool finite = true;
        for (const KtPoint* p : {&bone.first, &bone.second})
            finite = finite && std::isfinite(p->x) && std::isfinite(p->y) && std::isfinite(p->z);
        if (!finite) {
            KtReportError("Unable to read BONE coordinates.");
            return false;
        }
        KaAppendGrowing(bones, bone);
    }
}

// The end of one element: duplicates of the first vertex dropped for closed kinds, too short
// elements dropped with a warning, the rest appended.
template <class T, class Same>
void finishElement(std::vector<T>& scratch, KaMDElementList<T>& elements, bool closed, bool isLine,
                   const KtStr& kind, KtMessageList* list, Same same) {
    // Blank lines, and a '}' straight after a line break, arrive here with nothing collected and
    // must not count as degenerate elements.
    if (scratch.empty())
        return;
    // A polygon given as 1 2 3 1 becomes 1 2 3. One removal is enough: the callers already drop
    // equal neighbours, so the vertex before the removed one differs from the first. The size test
    // keeps a lone vertex from being compared with itself.
    if (closed && scratch.size() >= 2 && same(scratch.back(), scratch.front())) {
        scratch.pop_back();
        KtWarning(list, "Duplicate vertex in %s removed.", kind.chars());
    }
    // Runs after the duplicates are gone, so a polygon 1 2 1 shrinks to 1 2 and is dropped for
    // having fewer than 3 vertices. A line needs 2.
    if (int(scratch.size()) < (isLine ? 2 : 3))
        KtWarning(list, "Degenerate %s removed.", kind.chars());
    else
        elements.addElement(scratch.data(), int(scratch.size()));
    // The callers reuse scratch for the next element, so it is emptied whether this one was kept
    // or dropped.
    scratch.clear();
}

bool hasNonBoneElements(const KaMDMaterialGroup& g) {
    return g.hasElements();
}

// An empty list writes no block at all. Otherwise head supplies the opener line and each element
// gets its own line, which the readers depend on because a line break ends an element.
template <class F> void writeList(KaMDTextOut& o, const char* head, int count, F element) {
    if (count == 0)
        return;
    o.text(head);
    for (int k = 0; k < count; ++k) {
        o.text("      ");
        element(k);
        o.ch('\n');
    }
    o.text("    }\n");
}

} // namespace

// Element lists.

char* KaMDMaterialGroup::readElements(char* text, KaMDElementList<int32_t>& elements, bool closed,
                                      bool isLine, const KtStr& kind, KtMessageList* list) {
    // Must come before mark(), which is called through list.
    list = KtListOrDefault(list);
    KtMessageMark mark = list->mark();
    std::vector<int32_t> scratch;
    scratch.reserve(10);
    auto same = [](int32_t a, int32_t b) { return a == b; };
    char* p = text;
    for (;;) {
        KaMDSkipBlanks(&p);
        // The line break is the element separator, so it is handled here and not skipped as a
        // blank.
        if (*p == '\n') {
            ++p;
            finishElement(scratch, elements, closed, isLine, kind, list, same);
            continue;
        }
        // The last element may share its line with the '}', so it is finished here too. p stays on
        // the brace for closeBlock() to consume.
        if (*p == '}' || *p == '\0') {
            finishElement(scratch, elements, closed, isLine, kind, list, same);
            return p;
        }
        int index = KaMDReadVertexIndex(&p, list);
        // The index is not used after an error. The unfinished element is discarded, while
        // elements of earlier lines remain in the list.
        if (list->errorSince(mark))
            return p;
        // Compares with the last vertex kept, so 4 4 4 7 yields 4 7 and two warnings. A repeat
        // that is not adjacent, as in 4 7 4, passes here and is left to finishElement().
        if (!scratch.empty() && scratch.back() == index)
            KtWarning(list, "Duplicate vertex in %s removed.", kind.chars());
        else
            scratch.push_back(index);
    }
}

// Reads one element per line as vertex/texture index pairs, such as 1/5 2/6 3/7. There is no list
// parameter: errors go to the default list, where the group's read() finds them through its second
// mark. Texture indices are not range checked here, since the coordinates may not have been read
// yet.
void KaMDMaterialGroup::readTexturedElements(std::istream& in,
                                             KaMDElementList<KaMDTVertexIndex>& elements,
                                             bool closed, bool isLine, const KtStr& kind) {
    KtMessageList* list = &KtDefaultMessageList;
    std::vector<KaMDTVertexIndex> scratch;
    // Two pairs are the same when their vertices are, whatever their texture indices: 4/1 4/2
    // keeps 4/1 alone, and a polygon 1/1 2/2 3/3 1/4 loses its 1/4.
    auto same = [](const KaMDTVertexIndex& a, const KaMDTVertexIndex& b) {
        return a.vertexIndex == b.vertexIndex;
    };
    KtStr line;
    while (line.readLine(in)) {
        const char* p = line.chars();
        for (;;) {
            KaMDTVertexIndex pair;
            p = KaMDSkipSpace(p);
            if (*p == '\0')
                break;
            if (!KaMDExtract(p, pair.vertexIndex)) {
                KtReportError("Unable to read vertex index.");
                return;
            }
            p = KaMDSkipSpace(p);
            if (*p == '\0') {
                KtReportError("Unable to read delimiter.");
                return;
            }
            // Steps over one character without looking at which it is. The writer puts '/' there.
            ++p;
            if (!KaMDExtract(p, pair.textureIndex)) {
                KtReportError("Unable to read texture coordinate index.");
                return;
            }
            if (!scratch.empty() && scratch.back().vertexIndex == pair.vertexIndex)
                KtWarning(list, "Duplicate vertex in %s removed.", kind.chars());
            else
                scratch.push_back(pair);
        }
        finishElement(scratch, elements, closed, isLine, kind, list, same);
    }
}

// MATERIAL_GROUP.

const char* KaMDMaterialGroup::read(const KtDArray<KaMDMaterial*>* materials, const char* text,
                                    KtMessageList* list) {
    list = KtListOrDefault(list);
    KtMessageMark mark = list->mark();
    // Two marks are needed because the bone and textured element readers report to the default
    // list even when the caller passed another one. Without the second mark their errors would go
    // unnoticed and parsing would go on.
    KtMessageMark defaultMark = KtDefaultMessageList.mark();
    auto failed = [&]() {
        return list->errorSince(mark) || KtDefaultMessageList.errorSince(defaultMark);
    };
    // Ties a block keyword to the member list it fills and to the rules finishElement() applies.
    // The length is the keyword's character count, for example 15 for TRIANGLE_STRIPS, so the two
    // must change together.
    struct Plain {
        const char* keyword;
        int length;
        KaMDElementList<int32_t> KaMDMaterialGroup::*elements;
        bool closed;
        bool isLine;
        const char* kind;
    };
    // Strips are not closed: one that ends on its starting vertex, such as 1 2 3 1, keeps all four
    // entries.
    static const Plain plain[] = {
        {"POLYGONS", 8, &KaMDMaterialGroup::polygons, true, false, "polygon"},
        {"TRIANGLE_STRIPS", 15, &KaMDMaterialGroup::triangleStrips, false, false, "triangle strip"},
        {"LINES", 5, &KaMDMaterialGroup::lines, true, true, "line"},
    };
    struct Textured {
        const char* keyword;
        int length;
        KaMDElementList<KaMDTVertexIndex> KaMDMaterialGroup::*elements;
        bool closed;
        const char* kind;
    };
    // The same scheme for elements with texture indices. None of them is a line, so read() passes
    // false for isLine.
    static const Textured textured[] = {
        {"TEXTURED_POLYGONS", 17, &KaMDMaterialGroup::texturedPolygons, true, "textured polygon"},
        {"TEXTURED_TRIANGLE_STRIPS", 24, &KaMDMaterialGroup::texturedTriangleStrips, false,
         "textured triangle strip"},
    };
    char* p = const_cast<char*>(text);
    // Takes one entry per pass, in any order, and tests for errors at the end of the pass. A
    // repeated element block adds to the list filled by the earlier one.
    for (;;) {
        KaMDSkipBlanks(&p);
        bool handled = true;
        if (KaMDReadNameEntry("MATERIAL", &material, &p, list)) {
            // The name is looked up among the materials already in the array, so these have to be
            // read before the geometry. With a null array the name is accepted unchecked.
            if (!failed() && materials) {
                bool known = false;
                for (int i = 0; i < materials->count() && !known; ++i)
                    known = (*materials)[i] && (*materials)[i]->name == material;
                if (!known)
                    KtAddError(list, KtStr("Non-existant material '") + material +
                                         "' specified in MATERIAL_GROUP section.");
            }
        } else if (KaMDMatchBlock(&p, "BONES")) {
            KtStr block;
            if (takeBlock(p, "BONES", &block, list))
                readBones(block.chars(), bones);
        } else {
            handled = false;
            for (const Plain& e : plain) {
                if (!KaMDMatchBlock(&p, e.keyword, e.length))
                    continue;
                handled = true;
                p = readElements(p, this->*e.elements, e.closed, e.isLine, KtStr(e.kind), list);
                if (failed())
                    KtError(list, "Unable to read %s section.", e.keyword);
                else
                    closeBlock(p, e.keyword, list);
                break;
            }
            for (const Textured& e : textured) {
                // Once a plain block has matched, p has moved on, possibly to the next entry. The
                // handled test keeps that entry from being consumed before the error check below.
                if (handled || !KaMDMatchBlock(&p, e.keyword, e.length))
                    continue;
                handled = true;
                KtStr block;
                if (takeBlock(p, e.keyword, &block, list)) {
                    KtISStream in(block.chars());
                    readTexturedElements(in, this->*e.elements, e.closed, false, KtStr(e.kind));
                }
                break;
            }
        }
        if (!handled) {
            // Works on a copy, so p still stands at the start of the entry when this is not
            // LINE_WIDTH followed by ':'.
            char* q = p;
            if (KaMDMatchKeyword(&q, "LINE_WIDTH") && *q == ':') {
                ++q;
                KaMDSkipBlanks(&q);
                char* end = q;
                errno = 0;
                // strtol skips white space including line breaks, so an empty value would silently
                // take a number from the next line. Requiring a digit or sign first leaves end
                // equal to q in that case, which the next test reports.
                long value = (*q >= '0' && *q <= '9') || *q == '-' || *q == '+'
                                 ? std::strtol(q, &end, 10)
                                 : 0;
                // ERANGE covers values too big for long. The comparisons with INT_MAX and INT_MIN
                // are for platforms where long is wider than int.
                if (end == q || errno == ERANGE || value > INT_MAX || value < INT_MIN) {
                    KtError(list, "Invalid int value.");
                    KtError(list, "Unable to read LINE_WIDTH.");
                    return q;
                }
                // Widths below 1 are raised without a message: 0 and -3 both become 1.
                lineWidth = value < 1 ? 1 : int32_t(value);
                p = end;
                // Drops whatever follows the number up to the end of the entry. A backslash
                // directly before the line break continues the entry on the next line. Looking at
                // p[-1] is valid because the number itself lies before p.
                for (;;) {
                    while (*p != '\n' && *p != '\0')
                        ++p;
                    if (*p == '\0')
                        break;
                    bool continued = p[-1] == '\\';
                    ++p;
                    if (!continued)
                        break;
                }
            } else if (*p == '}' || *p == '\0') {
                break;
            } else {
                // An entry with a keyword not handled above is passed over here instead of being
                // rejected as unknown.
                p = KaMDSkipEntry(p, list);
            }
        }
        if (failed())
            return p;
    }
    // Reached when the loop stopped at '}' or the end of the text without errors. The brace is
    // left for the caller to close.
    if (material.isNull())
        KtError(list, "No MATERIAL specified in MATERIAL_GROUP section.");
    return p;
}

// GEOMETRY.

void KaMDGeometry::clear() {
    // Also deletes the groups, which the list holds as owning pointers. read() does not call this,
    // so reading into a filled object adds its groups to those present.
    body = KtStr();
    vertices = KtStr();
    KaForEachListed(materialGroups, [](KaMDMaterialGroup& g) { delete &g; });
    materialGroups.clear();
    textureCoords.resize(0);
}

const char* KaMDGeometry::read(const char* text, const KtDArray<KaMDMaterial*>* materials,
                               KtMessageList* list) {
    // The same pair of marks as in the group's read(): texture coordinates and parts of the groups
    // report to the default list, and the results of those readers are not looked at directly.
    list = KtListOrDefault(list);
    KtMessageMark mark = list->mark();
    KtMessageMark defaultMark = KtDefaultMessageList.mark();
    auto failed = [&]() {
        return list->errorSince(mark) || KtDefaultMessageList.errorSince(defaultMark);
    };
    char* p = const_cast<char*>(text);
    for (;;) {
        KaMDSkipBlanks(&p);
        if (KaMDReadNameEntry("BODY", &body, &p, list) ||
            KaMDReadNameEntry("VERTICES", &vertices, &p, list)) {
        } else if (KaMDMatchBlock(&p, "TEXTURE_COORDINATES")) {
            KtStr block;
            if (takeBlock(p, "TEXTURE_COORDINATES", &block, list))
                readTextureCoords(block.chars(), textureCoords);
        } else if (KaMDMatchBlock(&p, "MATERIAL_GROUP")) {
            // The group belongs to the unique_ptr until its closing brace has been read, so a
            // group that fails is deleted and never enters materialGroups.
            std::unique_ptr<KaMDMaterialGroup> group(new KaMDMaterialGroup);
            p = const_cast<char*>(group->read(materials, p, list));
            if (failed())
                KtError(list, "Unable to read MATERIAL_GROUP section.");
            else if (closeBlock(p, "MATERIAL_GROUP", list))
                materialGroups.append(group.release());
        } else if (*p == '}' || *p == '\0') {
            break;
        } else {
            p = KaMDSkipEntry(p, list);
        }
        if (failed())
            return p;
    }
    // These checks wait until the whole section is read because its entries may come in any order.
    if (body.isNull()) {
        KtError(list, "No BODY specified in GEOMETRY section.");
        return p;
    }
    // Bones carry their own coordinates, so a geometry holding nothing else needs no VERTICES.
    if (vertices.isNull() && hasElements()) {
        KtError(list, "GEOMETRY contains non-bone elements but has no VERTICES specification.");
        return p;
    }
    // Texture indices count from 1: with 4 coordinates, 1 to 4 are valid while 0 and 5 are errors.
    // Without TEXTURE_COORDINATES any textured element fails.
    int count = textureCoords.count();
    bool ok = true;
    // Returning from the lambda ends the visit of one group and not the walk, so ok also stops the
    // inner loops for the remaining groups.
    KaForEachListed(materialGroups, [&](const KaMDMaterialGroup& g) {
        for (const KaMDElementList<KaMDTVertexIndex>* l :
             {&g.texturedPolygons, &g.texturedTriangleStrips})
            for (int i = 0; ok && i < l->indices.count(); ++i)
                ok = l->indices[i].textureIndex >= 1 && l->indices[i].textureIndex <= count;
    });
    if (!ok)
        KtError(list, "Invalid texture coordinate index.");
    return p;
}

// Writes entries in the form read() takes, reporting failures to the default list. An error after
// output has begun leaves an incomplete section in the stream.
void KaMDGeometry::write(std::ostream& out, bool writeBones) const {
    if (body.isNull()) {
        KtReportError("A GEOMETRY without BODY cannot be written.");
        return;
    }
    if (!KaMDCheckWritable(body, "The GEOMETRY body name") ||
        (!vertices.isNull() && !KaMDCheckWritable(vertices, "The VERTICES name")))
        return;
    // The material names are checked in a pass of their own, before the first output, so an
    // unwritable name leaves the stream untouched. A missing name is left to the writing pass,
    // since a skipped group does not need one.
    bool writable = true;
    KaForEachListed(materialGroups, [&](const KaMDMaterialGroup& g) {
        if (writable && !g.material.isNull())
            writable = KaMDCheckWritable(g.material, "The material name");
    });
    if (!writable)
        return;
    KaMDTextOut o(out);
    o.text("GEOMETRY {\n  BODY: ").text(body).ch('\n');
    if (!vertices.isNull())
        o.text("  VERTICES: ").text(vertices).ch('\n');
    if (!o.good()) {
        KtReportError("Unable to write file.");
        return;
    }
    if (textureCoords.count() > 0) {
        o.text("  TEXTURE_COORDINATES {\n");
        for (int i = 0; i < textureCoords.count(); ++i)
            o.text("    ").num(textureCoords[i].s).ch(' ').num(textureCoords[i].t).ch('\n');
        o.text("  }\n");
        if (!o.good()) {
            KtReportError("Unable to write file.");
            return;
        }
    }
    bool failed = false;
    KaForEachListed(materialGroups, [&](const KaMDMaterialGroup& g) {
        // Without writeBones a group holding just bones is left out entirely, which avoids an
        // empty MATERIAL_GROUP. After a failure the remaining groups are passed over.
        if (failed || (!writeBones && !hasNonBoneElements(g)))
            return;
        if (g.material.isNull()) {
            KtReportError("A MATERIAL_GROUP without MATERIAL cannot be written.");
            KtReportError("Unable to write MATERIAL_GROUP section.");
            failed = true;
            return;
        }
        o.text("  MATERIAL_GROUP {\n    MATERIAL: ").text(g.material).ch('\n');
        // One bone per line, first point and then second, the order in which readBones() takes
        // them.
        if (writeBones && g.bones.count() > 0) {
            o.text("    BONES {\n");
            for (int i = 0; i < g.bones.count(); ++i) {
                const KaMDBone& b = g.bones[i];
                o.text("      ").point(b.first.x, b.first.y, b.first.z).ch(' ');
                o.point(b.second.x, b.second.y, b.second.z).ch('\n');
            }
            o.text("    }\n");
        }
        // Makes the element callback for writeList(): the indices of element k with single spaces
        // between them, such as 4 7 9.
        auto plain = [&](const KaMDElementList<int32_t>& l) {
            return [&](int k) {
                const int32_t* e = l.element(k);
                for (int i = 0; i < l.elementSize(k); ++i) {
                    if (i)
                        o.ch(' ');
                    o.num(e[i]);
                }
            };
        };
        // The same for textured elements, written as 4/1 7/2 9/3, the form readTexturedElements()
        // splits again.
        auto paired = [&](const KaMDElementList<KaMDTVertexIndex>& l) {
            return [&](int k) {
                const KaMDTVertexIndex* e = l.element(k);
                for (int i = 0; i < l.elementSize(k); ++i) {
                    if (i)
                        o.ch(' ');
                    o.num(e[i].vertexIndex).ch('/').num(e[i].textureIndex);
                }
            };
        };
        writeList(o, "    POLYGONS {\n", g.polygons.count(), plain(g.polygons));
        writeList(o, "    TEXTURED_POLYGONS {\n", g.texturedPolygons.count(),
                  paired(g.texturedPolygons));
        writeList(o, "    TRIANGLE_STRIPS {\n", g.triangleStrips.count(), plain(g.triangleStrips));
        writeList(o, "    TEXTURED_TRIANGLE_STRIPS {\n", g.texturedTriangleStrips.count(),
                  paired(g.texturedTriangleStrips));
        // The width the reader takes for the lines of the group; 1 is what it assumes.
        if (g.lines.count() > 0 && g.lineWidth != 1)
            o.text("    LINE_WIDTH: ").num(g.lineWidth).ch('\n');
        writeList(o, "    LINES {\n", g.lines.count(), plain(g.lines));
        o.text("  }\n");
        if (!o.good()) {
            KtReportError("Unable to write MATERIAL_GROUP section.");
            failed = true;
        }
    });
    // The failure is already reported, so the closing brace is left out and no second message is
    // added.
    if (failed)
        return;
    o.text("}\n");
    if (!o.good())
        KtReportError("Unable to write file.");
}

// Stream forms.

void KaMDMaterialGroup::read(const KtDArray<KaMDMaterial*>* materials, std::istream& in,
                             KtMessageList* list) {
    // The position returned by the text form points into this local string, so it is dropped.
    // Callers learn of errors from the message lists.
    std::string text = KaMDStreamText(in);
    read(materials, text.c_str(), list);
}

void KaMDGeometry::read(std::istream& in, const KtDArray<KaMDMaterial*>* materials,
                        KtMessageList* list) {
    // As above, the text lives until read() returns, and the result is left in the members and the
    // message lists.
    std::string text = KaMDStreamText(in);
    read(text.c_str(), materials, list);
}
