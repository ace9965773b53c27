// The model definition as a whole: deep copies and the definition operations, the top-level
// reader with its order rules and the SLIDER_GROUP section, and the whole-file writer.
#include <algorithm>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "model/KaMDTextOut.h"
#include "model/KaMaterial.h"
#include "model/KaModelData.h"
#include "model/KaModelDataHelpers.h"
#include "model/KaModelDataLexer.h"
#include "toolkit/KtCancelPoll.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtReadTag.h"
#include "toolkit/KtStringStream.h"

namespace {

// Handles a model definition as a whole: deep copying, renaming, reading from text and writing
// back. The reader takes one tagged entry at a time, hands its text to a fresh record's own
// reader, checks the result against the records already held and only then appends it. The writer
// puts sections out in an order this reader accepts, with INCLUDE last. Success is judged by the
// message list: a mark is taken before a step, and an error since that mark stops the work. Slider
// groups pair their names with a sorted index array, which every setter here fills together with
// the names.
template <class T> void copyRecords(KtDArray<T*>& to, const KtDArray<T*>& from) {
    // A null entry is left out of the copy, so later records can end up at a lower index than in
    // the source.
    for (int i = 0; i < from.count(); ++i)
        if (from[i])
            to.append(new T(*from[i]));
}

// Must stay equal to the length of the suffix renameBodies tests for, because that many characters
// are cut off to get the body name.
const int vSuffixLength = 9; // "_vertices"

} // namespace

// Copies and the definition operations.

KaModelData::KaModelData(const KaModelData& other) : KaModelData() {
    *this = other;
}

// Replaces the settings and records with deep copies, so afterwards the two definitions share no
// record and each deletes its own.
KaModelData& KaModelData::operator=(const KaModelData& other) {
    // Without this test, clear() would delete the very records about to be copied.
    if (this == &other)
        return *this;
    // Has to come first: copyRecords appends, so old records would otherwise stay in front of the
    // copies. It also nulls the unit names, which are assigned below.
    clear();
    bodiesExternal = other.bodiesExternal;
    materialsExternal = other.materialsExternal;
    lengthUnits = other.lengthUnits;
    lengthScale = other.lengthScale;
    angleUnits = other.angleUnits;
    angleScale = other.angleScale;
    combineVertexNormals = other.combineVertexNormals;
    skin = other.skin;
    copyRecords(bodies, other.bodies);
    copyRecords(sliderGroups, other.sliderGroups);
    copyRecords(materials, other.materials);
    copyRecords(vertexSets, other.vertexSets);
    copyRecords(geometries, other.geometries);
    copyRecords(includes, other.includes);
    return *this;
}

// Deletes the owned records and empties the arrays. The external flags, the scales,
// combineVertexNormals and skin keep their values, so a caller that reuses the object must set
// those itself; assignment does so.
void KaModelData::clear() {
    lengthUnits = KtStr();
    angleUnits = KtStr();
    bodies.deleteAll();
    sliderGroups.deleteAll();
    materials.deleteAll();
    vertexSets.deleteAll();
    geometries.deleteAll();
    includes.deleteAll();
    bodies.resize(0);
    sliderGroups.resize(0);
    materials.resize(0);
    vertexSets.resize(0);
    geometries.resize(0);
    includes.resize(0);
}

// Converts into a local record and passes it to the overload that appends a deep copy; the
// returned record belongs to this definition.
KaMDMaterial* KaModelData::addMaterial(const KaMaterial& material) {
    KaMDMaterial record;
    record.fromMaterial(material);
    return addMaterial(record);
}

// Works in two passes: bodies and vertex sets first, noting each set's old and new name, then the
// geometries, which need those notes. With arm mapped to limb, the set "arm_vertices" becomes
// "limb_vertices", and a geometry using "arm_vertices" is switched to the new name.
void KaModelData::renameBodies(const std::map<KtStr, KtStr>& names) {
    for (int i = 0; i < bodies.count(); ++i) {
        KaRenameThroughMap(bodies[i]->name, names);
        KaRenameThroughMap(bodies[i]->parentName, names);
    }
    // A set follows its body only when it has the body's conventional name and that body is
    // renamed; the geometries refer to the sets through the same map, so a geometry keeps the
    // set it used whatever its name.
    std::map<KtStr, KtStr> sets;
    for (int i = 0; i < vertexSets.count(); ++i) {
        KtStr& name = vertexSets[i]->name;
        // The length must exceed the suffix's 9 characters, so a set called just "_vertices" is
        // passed over instead of giving an empty body name.
        if (!name.isNull() && name.length() > vSuffixLength && name.endsWith(KtStr("_vertices"))) {
            auto body = names.find(name.dropRight(vSuffixLength));
            if (body != names.end()) {
                KtStr renamed = KaMDVertices::defaultName(body->second);
                // The old name is recorded before the assignment below, since name is a reference
                // into the set and would already hold the new text.
                sets[name] = renamed;
                name = renamed;
            }
        }
        // Done for every set, including those whose own name stays, because FLEX entries can name
        // a renamed body from any set.
        KaForEachListed(vertexSets[i]->effects.flex,
                        [&](KaMDFlexVEffects& f) { KaRenameThroughMap(f.body, names); });
    }
    for (int i = 0; i < geometries.count(); ++i) {
        KaRenameThroughMap(geometries[i]->body, names);
        // A null name stands for the unnamed set, which is not renamed, so there is nothing to
        // look up.
        if (!geometries[i]->vertices.isNull())
            KaRenameThroughMap(geometries[i]->vertices, sets);
    }
}

// Compares by building temporary materials from the records, so equality is decided by KaMaterial
// and not field by field here. The unique pointers free each temporary on every path, including
// the continues.
KtStr KaModelData::findEquivalentMaterial(const KaMDMaterial& material,
                                          bool compareTextures) const {
    std::unique_ptr<KaMaterial> wanted(material.toMaterial());
    for (int i = 0; i < materials.count(); ++i) {
        std::unique_ptr<KaMaterial> m(materials[i]->toMaterial());
        if (!m->sameAttributes(*wanted))
            continue;
        if (compareTextures) {
            // The counts must agree before the loop below, which indexes both texture arrays with
            // the same t. Textures are compared position by position, so the same ones in another
            // order do not match.
            if (m->textures.count() != wanted->textures.count())
                continue;
            bool same = true;
            for (int t = 0; same && t < m->textures.count(); ++t)
                same = m->textures[t] == wanted->textures[t];
            if (!same)
                continue;
        }
        return materials[i]->name;
    }
    return KtStr();
}

// Sorts indices instead of names, so slider positions, which BLEND entries refer to, stay as
// given. For the names smile, blink, jaw the order becomes 1, 2, 0.
void KaMDSliderGroup::setSliders(const KtDArray<KtStr>& names) {
    sliders = names;
    std::vector<int> indices(size_t(names.count()));
    for (int i = 0; i < names.count(); ++i)
        indices[size_t(i)] = i;
    // The stable sort keeps equal names in their given order, which makes the result predictable
    // when a name occurs twice.
    std::stable_sort(indices.begin(), indices.end(),
                     [&](int a, int b) { return names[a] < names[b]; });
    order.resize(names.count());
    for (int i = 0; i < names.count(); ++i)
        order[i] = indices[size_t(i)];
}

// The names are not checked: the caller must pass them sorted and unique, or the bisection in
// indexOf works on a wrong order.
void KaMDSliderGroup::setSortedSliders(const KtDArray<KtStr>& names) {
    sliders = names;
    order = KaIdentityOrder(names.count());
}

// SLIDER_GROUP reader.

bool KaMDSliderGroup::readSliders(const char** position, KtMessageList* list) {
    char* p = const_cast<char*>(*position);
    // Matching moves only the local pointer, so when the keyword is absent the caller's position
    // is untouched and another entry can be tried there.
    if (!KaMDMatchBlock(&p, "SLIDERS"))
        return false;
    list = list ? list : &KtDefaultMessageList;
    std::vector<KtStr> names;
    bool failed = false;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == '}' || *p == '\0')
            break;
        KtStr name;
        if (!KaMDReadName(&p, &name, list)) {
            KtError(list, "Invalid slider name.");
            failed = true;
            break;
        }
        if (*p != '\n')
            break; // the name ended at the text's end: the list ends without it
        ++p;
        names.push_back(name);
    }
    // The names collected so far are dropped and the group keeps its former sliders. The result is
    // still true, since the keyword was there; the caller learns of the failure from the list.
    if (failed) {
        KtError(list, "Unable to read SLIDERS section.");
        *position = p;
        return true;
    }
    // Slider indices count in this sorted list without duplicates, not in file order: the lines
    // smile, blink, smile give blink as 0 and smile as 1.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    KtDArray<KtStr> sorted;
    sorted.resize(int(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        sorted[int(i)] = names[i];
    setSortedSliders(sorted);
    if (*p == '}') {
        ++p;
        if (!KaMDEndLine(&p, list))
            KtError(list, "Error at end of SLIDERS section.");
    } else if (*p == '\0') {
        KtError(list, "Hit end of file without reading '}'.");
        KtError(list, "Error at end of SLIDERS section.");
    }
    *position = p;
    return true;
}

// Tries NAME, then SLIDERS, and skips an entry that is neither. It stops at the closing brace
// without consuming it, at the end of the text, or after the first entry that caused an error.
const char* KaMDSliderGroup::read(const char* text, KtMessageList* list) {
    list = list ? list : &KtDefaultMessageList;
    // Errors that were on the list before this call do not count, so a reused list does not end
    // the loop early.
    KtMessageMark mark = list->mark();
    char* p = const_cast<char*>(text);
    for (;;) {
        KaMDSkipBlanks(&p);
        // readSliders advances this copy, and p takes the new position over only when the entry
        // was a SLIDERS block.
        const char* q = p;
        if (KaMDReadNameEntry("NAME", &name, &p, list)) {
        } else if (readSliders(&q, list)) {
            p = const_cast<char*>(q);
        } else if (*p == '}' || *p == '\0') {
            return p;
        } else {
            p = KaMDSkipEntry(p, list);
        }
        if (list->errorSince(mark))
            return p;
    }
}

// The returned position points into the local text and is therefore dropped here.
void KaMDSliderGroup::read(std::istream& in, KtMessageList* list) {
    std::string text = KaMDStreamText(in);
    read(text.c_str(), list);
}

// Top level.

void KaModelData::readContents(std::istream& in, const KtStr& directory) {
    KtMessageList& list = KtDefaultMessageList;
    bool includeSeen = false;
    int entries = 1;
    for (;;) {
        KtStr tag, value;
        bool simple = false;
        if (!KtReadTag(in, &tag, &value, &simple, &list))
            return;
        if (tag.isNull())
            break; // the end of the input; an entry that ended it was still returned
        // Taken anew for each entry, so the errorSince tests below see only what this entry
        // reported.
        KtMessageMark mark = list.mark();
        const char* text = value.isNull() ? "" : value.chars();
        auto is = [&](const char* keyword) { return tag.compareNoCase(keyword) == 0; };
        bool orderFree = false;
        if (is("COMMENT")) {
            orderFree = true;
        } else if (is("BODIES") || is("MATERIALS")) {
            bool bodiesEntry = is("BODIES");
            if (!simple || value != "EXTERNAL") {
                KtReportError("Invalid value for %s section.",
                              bodiesEntry ? "BODIES" : "MATERIALS");
                return;
            }
            (bodiesEntry ? bodiesExternal : materialsExternal) = true;
        } else if (is("COMBINE_VERTEX_NORMALS")) {
            bool b = true;
            KtStr word = value;
            if (!word.readBool(&b, &list)) {
                KtReportError("Invalid value for COMBINE_VERTEX_NORMALS.");
                return;
            }
            combineVertexNormals = b;
        } else if (is("UNITS")) {
            KtISStream s(text);
            readUnits(s);
            if (list.errorSince(mark)) {
                KtReportError("Unable to read UNITS section.");
                return;
            }
        } else if (is("BODY")) {
            // The record stays owned by the pointer until release() hands it to the array, so each
            // early return below frees it. The other sections follow the same pattern.
            std::unique_ptr<KaMDBody> body(new KaMDBody);
            KtISStream s(text);
            body->read(s);
            if (list.errorSince(mark)) {
                KtReportError("Unable to read BODY section.");
                return;
            }
            if (body->parentName.isNull()) {
                KtReportErrorStr(KtStr("No parent specified for body ") + body->name + ".");
                return;
            }
            // The parent must already have been read, which also rules out a body as its own
            // parent and cycles. GLOBAL, in either case, is the one parent that needs no record.
            if (body->parentName.compareNoCase("GLOBAL") != 0 && !findBody(body->parentName)) {
                KtReportError("Body \"%s\" specifies an undefined parent body \"%s\".",
                              body->name.chars(), body->parentName.chars());
                return;
            }
            if (findBody(body->name)) {
                KtReportError("Multiple bodies have name \"%s\".", body->name.chars());
                return;
            }
            // Only explicit ids are compared; a body without one holds a meaningless 0 here.
            if (!body->noId && findBodyById(body->id)) {
                KtReportError("Multiple bodies have id %d.", body->id);
                return;
            }
            bodies.append(body.release());
        } else if (is("SLIDER_GROUP")) {
            std::unique_ptr<KaMDSliderGroup> group(new KaMDSliderGroup);
            group->read(text, &list);
            if (list.errorSince(mark)) {
                KtReportError("Unable to read SLIDER_GROUP section.");
                return;
            }
            sliderGroups.append(group.release());
        } else if (is("MATERIAL")) {
            std::unique_ptr<KaMDMaterial> material(new KaMDMaterial);
            KtISStream s(text);
            material->read(s, directory);
            if (list.errorSince(mark)) {
                KtReportError("Unable to read MATERIAL section.");
                return;
            }
            if (findMaterial(material->name)) {
                KtReportError("Multiple materials have name \"%s\".", material->name.chars());
                return;
            }
            materials.append(material.release());
        } else if (is("VERTICES")) {
            std::unique_ptr<KaMDVertices> set(new KaMDVertices);
            // Receives the slider groups read so far, so a group has to stand in the file before
            // the sets whose BLEND entries use it.
            set->read(text, sliderGroups, &list);
            if (list.errorSince(mark)) {
                if (set->name.isNull())
                    KtReportError("Unable to read VERTICES section.");
                else
                    KtReportError("Unable to read \"%s\" VERTICES section.", set->name.chars());
                return;
            }
            vertexSets.append(set.release());
        } else if (is("GEOMETRY")) {
            std::unique_ptr<KaMDGeometry> geometry(new KaMDGeometry);
            // Null tells the reader that materials are defined elsewhere. Otherwise it sees those
            // read so far, so both MATERIAL sections and the "MATERIALS: EXTERNAL" entry belong
            // before the geometries they concern.
            geometry->read(text, materialsExternal ? nullptr : &materials, &list);
            if (list.errorSince(mark)) {
                if (geometry->body.isNull())
                    KtReportError("Unable to read GEOMETRY section.");
                else
                    KtReportError("Unable to read GEOMETRY section \"%s\".",
                                  geometry->body.chars());
                return;
            }
            geometries.append(geometry.release());
        } else if (is("INCLUDE")) {
            std::unique_ptr<KaMDInclude> include(new KaMDInclude);
            KtISStream s(text);
            include->read(s);
            if (list.errorSince(mark)) {
                KtReportError("Unable to read %s section.", tag.chars());
                return;
            }
            includes.append(include.release());
            includeSeen = true;
            orderFree = true;
        } else if (is("END")) {
            break;
        } else {
            KtReportErrorStr(KtStr("Unrecognized key word \"") + tag + "\".");
            return;
        }
        if (KtPollCancelQuietly(entries, KtEveryNthRecord(40))) {
            KtReportError("Read aborted.");
            return;
        }
        // Tested after the entry was handled, so the offending record is already in the definition
        // when the error is reported. COMMENT and further INCLUDE entries pass, and END has left
        // the loop before this point.
        if (includeSeen && !orderFree) {
            KtReportError("%s cannot occur after an INCLUDE section.", tag.chars());
            return;
        }
        ++entries;
    }
    // Left until all entries are in, since a GEOMETRY is appended above without a lookup of its
    // body or vertex set. The early returns skip this check.
    checkGeometries(&list);
}

// Writer.

void KaModelData::write(std::ostream& out) const {
    KaWriteModelDataHeader(out);
    if (!out) {
        KtReportError("Unable to write file.");
        return;
    }
    writeContents(out, &KtDefaultMessageList);
}

// The external flags go first because the reader needs them before it meets a GEOMETRY, and
// INCLUDE goes last because the reader refuses other sections after it. Output already written
// before an error stays in the stream.
void KaModelData::writeContents(std::ostream& out, KtMessageList* list) const {
    list = list ? list : &KtDefaultMessageList;
    if (bodiesExternal)
        out << "BODIES: EXTERNAL\n";
    if (materialsExternal)
        out << "MATERIALS: EXTERNAL\n";
    // Written only when false, as true is the value a new definition starts with.
    if (!combineVertexNormals)
        out << "COMBINE_VERTEX_NORMALS: false\n";
    writeUnits(out);
    if (!out) {
        KtError(list, "Unable to write file.");
        return;
    }
    // Two marks are needed: the record writers take no list and report on the default one, while
    // the caller may have passed another.
    KtMessageMark mark = list->mark();
    KtMessageMark defaultMark = KtDefaultMessageList.mark();
    auto failed = [&]() {
        return list->errorSince(mark) || KtDefaultMessageList.errorSince(defaultMark);
    };
    for (int i = 0; !bodiesExternal && i < bodies.count(); ++i) {
        bodies[i]->write(out);
        if (failed()) {
            KtError(list, "Unable to write BODY section.");
            return;
        }
    }
    for (int i = 0; !materialsExternal && i < materials.count(); ++i) {
        materials[i]->write(out);
        if (failed()) {
            KtError(list, "Unable to write MATERIAL section.");
            return;
        }
    }
    for (int i = 0; i < sliderGroups.count(); ++i) {
        sliderGroups[i]->write(out);
        if (failed() || !out) {
            KtError(list, "Unable to write SLIDER_GROUP section.");
            return;
        }
    }
    writeVerticesAndGeometries(out);
    // No message is added here, because writeVerticesAndGeometries has already named the section
    // that failed.
    if (failed())
        return;
    // Every include is checked before the first is written, so one bad file name or suffix means
    // that no INCLUDE section is put out. An empty suffix is not checked.
    for (int i = 0; i < includes.count(); ++i)
        if (KaMDWritablePath(includes[i]->fileName, "The INCLUDE file name").isNull() ||
            (includes[i]->bodyNameSuffix.length() > 0 &&
             !KaMDCheckWritable(includes[i]->bodyNameSuffix, "The body name suffix")))
            return;
    KaMDTextOut o(out);
    for (int i = 0; i < includes.count(); ++i) {
        o.text("INCLUDE {\n  FILE_NAME: ").text(KaMDAbbreviatedPath(includes[i]->fileName));
        o.text("\n  BODY_ID_OFFSET: ").num(includes[i]->bodyIdOffset);
        o.text("\n  BODY_NAME_SUFFIX: ").text(includes[i]->bodyNameSuffix).text("\n}\n");
    }
}

// Reports on the default list only, which is why writeContents watches that list as well as its
// own.
void KaModelData::writeVerticesAndGeometries(std::ostream& out) const {
    KtMessageMark mark = KtDefaultMessageList.mark();
    for (int i = 0; i < vertexSets.count(); ++i) {
        // The slider groups are passed along because a BLEND record holds its slider only as an
        // index into a group.
        vertexSets[i]->write(out, sliderGroups);
        if (KtDefaultMessageList.errorSince(mark)) {
            KtReportError("Unable to write VERTICES section.");
            return;
        }
    }
    for (int i = 0; i < geometries.count(); ++i) {
        // With external bodies the bones are left out too, as the second argument below is then
        // false, so a geometry without elements is skipped.
        if (bodiesExternal && !geometries[i]->hasElements())
            continue;
        geometries[i]->write(out, !bodiesExternal);
        if (KtDefaultMessageList.errorSince(mark)) {
            KtReportError("Unable to write GEOMETRY section.");
            return;
        }
    }
}
