// The model definition sections read in the tag style and their writers: BODY with its
// COORDINATE_SYSTEM block, TEXTURE, MATERIAL, UNITS and INCLUDE, and the SLIDER_GROUP writer.
#include <cmath>
#include <cstring>
#include <istream>
#include <ostream>

#include "model/KaMDTextOut.h"
#include "model/KaMaterial.h"
#include "model/KaModelData.h"
#include "toolkit/KtDirectories.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtReadTag.h"
#include "toolkit/KtStringStream.h"
#include "toolkit/KtTagValueRule.h"
#include "toolkit/KtTextValidator.h"

namespace {

// The section readers return nothing. They pass this list to the tag and value readers, and a
// caller learns of a failure by comparing the list with a mark taken before the call.
KtMessageList& defaultList() {
    return KtDefaultMessageList;
}

// One entry of a tag-style section. False at the end of the text or after a syntax error
// (already reported); an entry whose last line ends the text without a line feed is still
// returned, since only a null tag means the end.
struct TagEntry {
    KtStr tag;
    KtStr value;
    bool simple = false;
    bool failed = false; // the reader stopped at a syntax error

    // Tag, value and `simple` are reset before each read so that nothing of the previous entry
    // shows through. `failed` stays set: a loop ends at the first false, and the code after it
    // asks `failed` whether to skip the messages about missing entries.
    bool next(std::istream& in) {
        tag = KtStr();
        value = KtStr();
        simple = false;
        if (!KtReadTag(in, &tag, &value, &simple, &defaultList())) {
            failed = true;
            return false;
        }
        return !tag.isNull();
    }
    bool is(const char* keyword) const { return tag.compareNoCase(keyword) == 0; }
    // A tag without a value gives an empty text, not a null pointer, so a stream can be opened
    // over it and the nested reader reports what is missing.
    const char* text() const { return value.isNull() ? "" : value.chars(); }
};

// A null value counts as having no blank, so a null PARENT_NAME passes this test and is caught
// only by the null test after the loop.
bool hasBlankOrTab(const KtStr& s) {
    return !s.isNull() && (s.findChar(' ') || s.findChar('\t'));
}

// `ending` begins with the closing quote: the tag FOO with the ending `" in BODY section` gives
// `Unrecognized key word "FOO" in BODY section`.
KtStr unrecognized(const KtStr& tag, const char* ending) {
    return KtStr("Unrecognized key word \"") + tag + ending;
}

KtStr abbreviatedPath(const KtStr& path) {
    return KaMDAbbreviatedPath(path);
}

// A texture's image name as read: variables expanded, a relative name joined to the
// directory of the file.
KtStr texturePath(const KtStr& value, const KtStr& directory) {
    // Variables are expanded before the test for an absolute path, since a value that begins with
    // a variable may become one. Joining first would put the directory in front of it.
    KtStr path = value.expandedEnvPath();
    if (!directory.isNull() && !path.isAbsolutePath())
        path = KtJoinPath(directory, path.chars());
    return path;
}

// The tag-style number readers take doubles; one beyond the float range would be stored as
// an infinity that no reader takes back.
bool finiteAsFloat(const KtPoint& p) {
    // For example 1e39 is a valid double but lies beyond the largest float, about 3.4e38, and
    // arrives here as infinity. The caller adds a second message naming the entry.
    if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
        return true;
    KtReportError("Invalid floating point value.");
    return false;
}
bool finiteAsFloat(float v) {
    return finiteAsFloat(KtPoint(v, 0, 0));
}

float zeroIfEqual(float v) {
    // Negative zero compares equal to zero, so it comes back as plain 0 and is written "0", not
    // "-0". A NaN compares unequal and passes through, to be refused by the number writer.
    return v == 0.0f ? 0.0f : v;
}

} // namespace

KtStr KaMDAbbreviatedPath(const KtStr& path) {
    if (path.isNull())
        return path;
    // Abbreviation may give a null result, and then the path is shown as it stands. `done` is only
    // there to satisfy the call; the null test decides.
    bool done = false;
    KtStr shown = path.abbreviatedEnvPath(KtDataDirVarName(), &done);
    return shown.isNull() ? path : shown;
}

// The checks add up: a list line must first pass as a value after a tag, and then also as block
// text with the line feed that the list writer puts after it.
bool KaMDValueReadsBack(const KtStr& value, bool asLine) {
    if (value.isNull())
        return false;
    if (KtTagValueProblem(value, KtTagValuePlace::LineInBlock))
        return false;
    if (!asLine)
        return true;
    // A line of its own in a list holds a name, and does not begin with '}' (which would end
    // the list) or '#' (a comment line).
    return value.length() > 0 &&
           !KtTagValueProblem(value + "\n", KtTagValuePlace::BlockText);
}

bool KaMDCheckWritable(const KtStr& value, const char* what, bool asLine) {
    if (KaMDValueReadsBack(value, asLine))
        return true;
    KtReportError("%s \"%s\" cannot be written as one value.", what,
                  value.isNull() ? "" : value.chars());
    return false;
}

KtStr KaMDWritablePath(const KtStr& path, const char* what) {
    // The abbreviated text is what ends up in the file, so that form is checked, not the full
    // path. A null path stays null, fails the check and is reported.
    KtStr shown = KaMDAbbreviatedPath(path);
    if (!KaMDCheckWritable(shown, what))
        return KtStr();
    if (shown.expandedEnvPath() != path) {
        // A literal '$' before a variable's name would be expanded when the file is read.
        KtReportError("%s \"%s\" would read back as another path.", what, path.chars());
        return KtStr();
    }
    return shown;
}

KtArray<int> KaMDDefaultRotationOrder() {
    return KtIntArray(3, 3, -1);
}

// BODY.

void KaMDBody::reportError(const char* message) const {
    // The name is known only once the NAME entry has been read, so an error in an entry before it
    // gives the message without a body.
    if (name.isNull())
        KtReportErrorStr(KtStr(message) + ".");
    else
        KtReportErrorStr(KtStr(message) + " for body \"" + name + "\".");
}

// Entries may come in any order, and a repeated one replaces the earlier. Reading stops at the
// first error and keeps what was stored so far. The tests after the loop look at the members
// themselves, so they expect an object whose names start out null.
void KaMDBody::read(std::istream& in) {
    KtMessageMark mark = defaultList().mark();
    bool hasCoordinateSystem = false;
    TagEntry e;
    while (e.next(in)) {
        if (e.is("NAME")) {
            if (!e.simple) {
                KtReportError("Invalid value for NAME in BODY section.");
                return;
            }
            if (!KtValidateBodyName(e.value, &defaultList()))
                return;
            name = e.value;
        } else if (e.is("ID")) {
            // The number goes through a local so that a failed read leaves `id` alone. Clearing
            // `noId` is what makes write() put out the ID line; the entry is optional.
            int value = 0;
            if (!e.value.readInt(&value, &defaultList())) {
                reportError("Unable to read ID");
                return;
            }
            id = value;
            noId = false;
        } else if (e.is("COORDINATE_SYSTEM")) {
            // The block's text gets a stream of its own, so the nested reader ends where the block
            // ends. It has no result to test, hence the look at the mark.
            KtISStream block(e.text());
            readCoordinateSystem(block);
            if (defaultList().errorSince(mark)) {
                reportError("Unable to read COORDINATE_SYSTEM section");
                return;
            }
            hasCoordinateSystem = true;
        } else if (e.is("PARENT_NAME")) {
            if (!e.simple) {
                reportError("Invalid value for PARENT_NAME");
                return;
            }
            parentName = e.value;
            if (hasBlankOrTab(e.value)) {
                KtReportError("Body names cannot contain spaces.");
                reportError("Invalid value for PARENT_NAME");
                return;
            }
        } else {
            reportError(unrecognized(e.tag, "\" in BODY section").chars());
            return;
        }
    }
    // The loop also ends at a syntax error. Without this test that error would be followed by
    // misleading messages about missing entries.
    if (defaultList().errorSince(mark))
        return;
    if (name.isNull())
        KtReportError("No NAME specified in BODY section.");
    else if (!hasCoordinateSystem)
        KtReportError("No COORDINATE_SYSTEM specified in BODY section.");
    else if (parentName.isNull())
        KtReportError("No PARENT_NAME specified in BODY section.");
}

// Everything is reset first, so a second block does not inherit values from an earlier one. In
// `rotationOrder` -1 means that no axis has been given for that position.
void KaMDBody::readCoordinateSystem(std::istream& in) {
    translation = KtPoint(-1, -1, -1);
    rotation = KtPoint(-1, -1, -1);
    rotationOrder.resize(3);
    for (int i = 0; i < 3; ++i)
        rotationOrder[i] = -1;
    bool hasTranslation = false, hasRotation = false;
    TagEntry e;
    while (e.next(in)) {
        if (e.is("TRANSLATION")) {
            if (!e.value.readPoint(translation, &defaultList()) || !finiteAsFloat(translation)) {
                KtReportError("Unable to read value for TRANSLATION.");
                return;
            }
            hasTranslation = true;
        } else if (e.is("ROTATION")) {
            // The value holds three angles and then three axis names, as in "0 90 0 X Y Z".
            // Reading the point takes the angles off the front, and the loop below takes the names
            // from what remains.
            if (!e.value.readPoint(rotation, &defaultList()) || !finiteAsFloat(rotation)) {
                KtReportError("Unable to read value for ROTATION.");
                return;
            }
            // Catches a repeated axis: with "X Y X" the third word finds used[0] already set and
            // is refused.
            bool used[3] = {false, false, false};
            static const char* const axes[3] = {"X", "Y", "Z"};
            for (int i = 0; i < 3; ++i) {
                KtStr word = e.value.readIdentifier(&defaultList());
                if (word.isNull())
                    return;
                for (int a = 0; a < 3; ++a) {
                    if (word.compareNoCase(axes[a]) != 0)
                        continue;
                    if (used[a]) {
                        KtReportError("The \"%s\" component of the rotation order is specified "
                                      "more than once in the COORDINATE_SYSTEM section.",
                                      axes[a]);
                        return;
                    }
                    used[a] = true;
                    // Axes are stored from 1 in the order given, so "Z X Y" becomes 3, 1, 2. A
                    // word that names no axis stores nothing; in a block's first ROTATION its
                    // place is still -1 and the check below reports it.
                    rotationOrder[i] = a + 1;
                }
            }
            for (int i = 0; i < 3; ++i) {
                if (rotationOrder[i] == -1) {
                    KtReportError("The rotation order has not been fully specified.");
                    return;
                }
            }
            hasRotation = true;
        } else {
            KtReportErrorStr(unrecognized(e.tag, "\" in COORDINATE_SYSTEM section."));
            return;
        }
    }
    if (e.failed)
        return;
    // Flags are tested rather than the values, because -1 -1 -1 is also a translation that a file
    // may give.
    if (!hasTranslation)
        KtReportError("No TRANSLATION specified in COORDINATE_SYSTEM section.");
    else if (!hasRotation)
        KtReportError("No ROTATION specified in COORDINATE_SYSTEM section.");
}

// The names are checked before the first character is written, so a refused name leaves the stream
// untouched. Failures found later, such as an angle that is not finite, leave a partly written
// BODY behind.
void KaMDBody::write(std::ostream& out) const {
    if (name.isNull()) {
        KtReportError("A BODY without NAME cannot be written.");
        return;
    }
    if (parentName.isNull()) {
        KtReportErrorStr(KtStr("The BODY \"") + name + "\" has no PARENT_NAME to write.");
        return;
    }
    if (!KaMDCheckWritable(name, "The body name") ||
        !KaMDCheckWritable(parentName, "The parent name"))
        return;
    {
        KaMDTextOut o(out);
        o.text("BODY {\n  NAME: ").text(name).ch('\n');
        if (!noId)
            o.text("  ID: ").num(id).ch('\n');
        // good() also flushes, which puts NAME and ID into the stream before
        // writeCoordinateSystem() starts a buffer of its own. Text still held here would come out
        // after that block.
        if (!o.good()) {
            KtReportError("Unable to write file.");
            return;
        }
    }
    // writeCoordinateSystem() returns nothing, and a number that is not finite shows up only as an
    // error on the list, not in the stream's state. The mark catches both kinds of failure.
    KtMessageMark mark = defaultList().mark();
    writeCoordinateSystem(out);
    if (defaultList().errorSince(mark)) {
        KtReportError("Unable to write COORDINATE_SYSTEM section.");
        return;
    }
    KaMDTextOut o(out);
    o.text("  PARENT_NAME: ").text(parentName).text("\n}\n");
    if (!o.good())
        KtReportError("Unable to write file.");
}

void KaMDBody::writeCoordinateSystem(std::ostream& out) const {
    KaMDTextOut o(out);
    // Numbers keep six significant digits, so 0.1234567 is written as 0.123457. Only the angles
    // are rid of a negative zero; the translation is written as it stands.
    o.text("  COORDINATE_SYSTEM {\n    TRANSLATION: ")
        .point(translation.x, translation.y, translation.z)
        .text("\n    ROTATION: ")
        .point(zeroIfEqual(rotation.x), zeroIfEqual(rotation.y), zeroIfEqual(rotation.z));
    if (!o.good()) {
        KtReportError("Error writing file.");
        return;
    }
    // Turns the stored axis back into its letter: 2 gives 'X' + 2 - 1, which is 'Y'. An entry
    // outside 1 to 3, such as an unset -1, writes no letter.
    for (int i = 0; i < rotationOrder.count(); ++i) {
        int axis = rotationOrder[i];
        if (axis >= 1 && axis <= 3)
            o.ch(' ').ch(char('X' + axis - 1));
    }
    o.text("\n  }\n");
    if (!o.good())
        KtReportError("Error writing file.");
}

// TEXTURE.

void KaMDTexture::read(std::istream& in, const KtStr& directory) {
    TagEntry e;
    while (e.next(in)) {
        if (e.is("NAME")) {
            // The blank test sees the text as given in the file, before variables are expanded.
            // The general message follows for either cause, and the one about spaces only for a
            // simple value.
            if (!e.simple || hasBlankOrTab(e.value)) {
                if (e.simple)
                    KtReportError("TEXTURE names cannot contain spaces.");
                KtReportError("Invalid value for NAME in TEXTURE section.");
                return;
            }
            name = texturePath(e.value, directory);
        } else if (e.is("ALPHA_OVERRIDE_IMAGE")) {
            if (!e.simple) {
                KtReportError("Invalid value for ALPHA_OVERRIDE_IMAGE in TEXTURE section.");
                return;
            }
            alphaOverride = texturePath(e.value, directory);
        } else if (e.is("TYPE")) {
            // The codes 0, 1 and 2 are handed on by toMaterial() as the texture's kind. write()
            // puts out a TYPE line for 1 and 2 only.
            if (e.simple && e.value.compareNoCase("2D_DECAL") == 0)
                type = 0;
            else if (e.simple && e.value.compareNoCase("2D_ENV") == 0)
                type = 1;
            else if (e.simple && e.value.compareNoCase("CUBE_ENV") == 0)
                type = 2;
            else {
                KtReportError("Invalid value for TYPE in TEXTURE section.");
                return;
            }
        } else if (e.is("UNIT")) {
            if (!e.simple) {
                KtReportError("Invalid value for UNIT in TEXTURE section.");
                return;
            }
            int value = 0;
            if (!e.value.readInt(&value, &defaultList())) {
                KtReportError("Unable to read value for UNIT in TEXTURE section.");
                return;
            }
            unit = value;
        } else if (e.is("S_ATTRIBUTES") || e.is("T_ATTRIBUTES")) {
            // Either entry makes the texture a 2D_ENV, whatever its value says. As entries apply
            // in file order, a TYPE after it wins, and a TYPE before it is overridden.
            type = 1;
        } else {
            KtReportErrorStr(unrecognized(e.tag, "\"."));
            return;
        }
    }
    if (e.failed)
        return; // a syntax error, already reported
    if (name.isNull())
        KtReportError("No NAME specified in TEXTURE section.");
}

// Expects KaMDMaterial::write() to have checked both paths, and reports no stream failure itself.
// The buffer is emptied when `o` goes out of scope, so this block is in the stream before the next
// one starts.
void KaMDTexture::write(std::ostream& out) const {
    KaMDTextOut o(out);
    o.text("  TEXTURE {\n    NAME: ").text(abbreviatedPath(name)).ch('\n');
    if (!alphaOverride.isNull())
        o.text("    ALPHA_OVERRIDE_IMAGE: ").text(abbreviatedPath(alphaOverride)).ch('\n');
    if (unit > 0)
        o.text("    UNIT: ").num(unit).ch('\n');
    if (type == 1)
        o.text("    TYPE: 2D_ENV\n");
    else if (type == 2)
        o.text("    TYPE: CUBE_ENV\n");
    o.text("  }\n");
}

// MATERIAL.

namespace {

// The triple is read into a local, so a failure leaves the old colour and its flag alone. No range
// is enforced beyond being finite: a component of 1.5 is accepted.
bool readColor(TagEntry& e, float color[3], bool& unset, const char* keyword) {
    KtPoint p;
    if (!e.value.readPoint(p, &defaultList()) || !finiteAsFloat(p)) {
        KtReportError("Unable to read value for %s.", keyword);
        return false;
    }
    color[0] = p.x;
    color[1] = p.y;
    color[2] = p.z;
    unset = false;
    return true;
}

bool readValue(TagEntry& e, float& value, bool& unset, const char* keyword) {
    float v = 0;
    if (!e.value.readFloat(&v, &defaultList()) || !finiteAsFloat(v)) {
        KtReportError("Unable to read value for %s.", keyword);
        return false;
    }
    value = v;
    unset = false;
    return true;
}

// An unset colour gets no line at all, so it is still unset when the file is read back into a new
// object.
void writeColor(KaMDTextOut& o, const char* line, const float c[3], bool unset) {
    if (!unset)
        o.text(line).point(c[0], c[1], c[2]).ch('\n');
}

} // namespace

void KaMDMaterial::read(std::istream& in, const KtStr& directory) {
    TagEntry e;
    while (e.next(in)) {
        bool ok = true;
        if (e.is("NAME")) {
            if (!e.simple || hasBlankOrTab(e.value)) {
                if (e.simple)
                    KtReportError("Material names cannot contain spaces.");
                KtReportError("Invalid value for NAME in MATERIAL section.");
                return;
            }
            name = e.value;
        } else if (e.is("EMISSION")) {
            ok = readColor(e, emission, emissionUnset, "EMISSION");
        } else if (e.is("AMBIENT")) {
            ok = readColor(e, ambient, ambientUnset, "AMBIENT");
        } else if (e.is("DIFFUSE")) {
            ok = readColor(e, diffuse, diffuseUnset, "DIFFUSE");
        } else if (e.is("SPECULAR")) {
            ok = readColor(e, specular, specularUnset, "SPECULAR");
        } else if (e.is("SHININESS")) {
            ok = readValue(e, shininess, shininessUnset, "SHININESS");
        } else if (e.is("ALPHA")) {
            ok = readValue(e, alpha, alphaUnset, "ALPHA");
        } else if (e.is("TEXTURE")) {
            // A fresh mark for each TEXTURE ties an error to this block. The texture is appended
            // only after the test, so a half-read one does not get into the list.
            KtMessageMark mark = defaultList().mark();
            KaMDTexture texture;
            KtISStream block(e.text());
            texture.read(block, directory);
            if (defaultList().errorSince(mark)) {
                KtReportError("Unable to read TEXTURE section.");
                return;
            }
            textures.append(texture);
        } else if (e.is("VERTEX_SHADER") || e.is("FRAGMENT_SHADER")) {
            // accepted and discarded
        } else {
            KtReportErrorStr(unrecognized(e.tag, "\"."));
            return;
        }
        if (!ok)
            return;
    }
    if (e.failed)
        return;
    if (name.isNull())
        KtReportError("No NAME specified in MATERIAL section.");
}

void KaMDMaterial::write(std::ostream& out) const {
    if (name.isNull()) {
        KtReportError("A MATERIAL without NAME cannot be written.");
        return;
    }
    if (!KaMDCheckWritable(name, "The material name"))
        return;
    // Only the null result matters here. KaMDTexture::write() abbreviates the same path again, so
    // the text checked is the text written. A null texture name is refused, while a null alpha
    // override just means there is none.
    for (int i = 0; i < textures.count(); ++i) {
        if (KaMDWritablePath(textures[i].name, "The texture name").isNull())
            return;
        if (!textures[i].alphaOverride.isNull() &&
            KaMDWritablePath(textures[i].alphaOverride, "The alpha override image").isNull())
            return;
    }
    {
        // This scope has to close before the textures are written: `o` hands over its text when
        // destroyed, and each texture uses a separate buffer. Kept open, it would put NAME and the
        // colours after the TEXTURE blocks.
        KaMDTextOut o(out);
        o.text("MATERIAL {\n  NAME: ").text(name).ch('\n');
        writeColor(o, "  EMISSION: ", emission, emissionUnset);
        writeColor(o, "  AMBIENT: ", ambient, ambientUnset);
        writeColor(o, "  DIFFUSE: ", diffuse, diffuseUnset);
        writeColor(o, "  SPECULAR: ", specular, specularUnset);
        if (!shininessUnset)
            o.text("  SHININESS: ").num(shininess).ch('\n');
        if (!alphaUnset)
            o.text("  ALPHA: ").num(alpha).ch('\n');
    }
    for (int i = 0; i < textures.count(); ++i)
        textures[i].write(out);
    out << "}\n";
    // A stream stays in its failed state until it is cleared, so this one test also covers the
    // buffers and textures written above.
    if (!out)
        KtReportError("Unable to write file.");
}

// The caller owns the returned object. Unset values add no attribute, and a texture's `unit` is
// not passed on, so a trip through a material and back loses it.
KaMaterial* KaMDMaterial::toMaterial() const {
    KaMaterial* m = new KaMaterial;
    m->name = name;
    if (!emissionUnset)
        m->addAttr(KaMatEmissionAttr(emission[0], emission[1], emission[2]));
    if (!ambientUnset)
        m->addAttr(KaMatAmbientAttr(ambient[0], ambient[1], ambient[2]));
    if (!diffuseUnset)
        m->addAttr(KaMatDiffuseAttr(diffuse[0], diffuse[1], diffuse[2]));
    if (!specularUnset)
        m->addAttr(KaMatSpecularAttr(specular[0], specular[1], specular[2]));
    if (!shininessUnset)
        m->addAttr(KaMatShininessAttr(shininess));
    if (!alphaUnset) {
        m->addAttr(KaMatAlphaAttr(alpha));
        // An alpha of 0.5 marks the material transparent; 1 or more, or no ALPHA at all, leaves
        // the flag as the constructor set it.
        if (alpha < 1.0f)
            m->transparent = true;
    }
    for (int i = 0; i < textures.count(); ++i) {
        KaTexture t;
        t.kind = textures[i].type;
        t.fileName = textures[i].name;
        t.alphaOverride = textures[i].alphaOverride;
        m->textures.append(t);
    }
    return m;
}

// Meant for a fresh object: a value the material lacks keeps whatever is here already, and
// textures are appended to those present.
void KaMDMaterial::fromMaterial(const KaMaterial& material) {
    name = material.name;
    for (int i = 0; i < material.attrCount(); ++i) {
        const Ka_MatAttr* a = material.attrAt(i);
        // The kind picks the destination and the cast confirms the type. An attribute whose type
        // does not fit its kind gives a null pointer here and is skipped, which leaves the value
        // unset.
        const Ka_MatRGBAttr* rgb = dynamic_cast<const Ka_MatRGBAttr*>(a);
        const Ka_MatFAttr* f = dynamic_cast<const Ka_MatFAttr*>(a);
        float* color = nullptr;
        bool* unset = nullptr;
        switch (a->kind()) {
        case Ka_MatAttr::Emission:
            color = emission, unset = &emissionUnset;
            break;
        case Ka_MatAttr::Ambient:
            color = ambient, unset = &ambientUnset;
            break;
        case Ka_MatAttr::Diffuse:
            color = diffuse, unset = &diffuseUnset;
            break;
        case Ka_MatAttr::Specular:
            color = specular, unset = &specularUnset;
            break;
        case Ka_MatAttr::Shininess:
            if (f)
                shininess = f->value, shininessUnset = false;
            break;
        case Ka_MatAttr::Alpha:
            if (f)
                alpha = f->value, alphaUnset = false;
            break;
        default:
            break;
        }
        if (color && rgb) {
            color[0] = rgb->r;
            color[1] = rgb->g;
            color[2] = rgb->b;
            *unset = false;
        }
    }
    for (int i = 0; i < material.textures.count(); ++i) {
        KaMDTexture t;
        t.name = material.textures[i].fileName;
        t.type = material.textures[i].kind;
        if (!material.textures[i].alphaOverride.isNull())
            t.alphaOverride = material.textures[i].alphaOverride;
        // write() puts out a UNIT line only for values above 0, so -1 produces none.
        t.unit = -1;
        textures.append(t);
    }
}

// UNITS.

void KaModelData::readUnits(std::istream& in) {
    // Both entries are optional, and the end of the text and a syntax error leave by the same
    // return; only the message list tells them apart. An entry read before a failing one stays in
    // effect.
    for (;;) {
        KtStr tag, value;
        if (!KtReadTag(in, &tag, &value, nullptr, &defaultList()) || tag.isNull())
            return;
        bool length = tag.compareNoCase("LENGTH") == 0;
        if (!length && tag.compareNoCase("ANGLE") != 0) {
            KtReportErrorStr(unrecognized(tag, "\"."));
            return;
        }
        const char* key = length ? "LENGTH" : "ANGLE";
        // The value is a number and then a word: "2.5 METERS" gives the scale 2.5 and leaves
        // METERS for readIdentifier().
        float scale = 0;
        if (!value.readFloat(&scale, &defaultList()) || !finiteAsFloat(scale)) {
            KtReportError("Unable to read %s scale factor.", key);
            return;
        }
        KtStr word = value.readIdentifier(&defaultList());
        if (word.isNull()) {
            KtReportError("Unable to read %s units.", key);
            return;
        }
        bool supported =
            length ? word.compareNoCase("INCHES") == 0 || word.compareNoCase("METERS") == 0
                   : word.compareNoCase("DEGREES") == 0 || word.compareNoCase("RADIANS") == 0;
        if (!supported) {
            KtReportErrorStr(KtStr("Unsupported ") + key + " units \"" + word + "\".");
            return;
        }
        // Scale and units are stored together, only after both have passed. The word keeps the
        // file's spelling, so "meters" is also written back that way.
        if (length) {
            lengthUnits = word;
            lengthScale = scale;
        } else {
            angleUnits = word;
            angleScale = scale;
        }
    }
}

void KaModelData::writeUnits(std::ostream& out) const {
    KaMDTextOut o(out);
    o.text("UNITS {\n  LENGTH: ").num(lengthScale).ch(' ');
    o.text(lengthUnits.isNull() ? KtStr("INCHES") : lengthUnits);
    o.text("\n  ANGLE: ").num(angleScale).ch(' ');
    o.text(angleUnits.isNull() ? KtStr("RADIANS") : angleUnits);
    o.text("\n}\n");
}

// INCLUDE.

void KaMDInclude::read(std::istream& in) {
    // Resetting first lets the object be reused and supplies the values for absent entries: offset
    // 0 and an empty suffix. A null `fileName` marks the entry as missing.
    fileName = KtStr();
    bodyIdOffset = 0;
    bodyNameSuffix = "";
    TagEntry e;
    while (e.next(in)) {
        if (e.is("FILE_NAME")) {
            // A FILE_NAME without a value becomes an empty name, not a null one, so the test at
            // the end does not report it as missing.
            fileName = e.value.isNull() ? KtStr("") : e.value.expandedEnvPath();
        } else if (e.is("BODY_ID_OFFSET")) {
            int value = 0;
            if (!e.value.readInt(&value, &defaultList())) {
                KtReportError("Invalid value for %s.", e.tag.chars());
                return;
            }
            bodyIdOffset = value;
        } else if (e.is("BODY_NAME_SUFFIX")) {
            bodyNameSuffix = e.value.isNull() ? KtStr("") : e.value;
        } else {
            KtReportErrorStr(unrecognized(e.tag, "\"."));
            return;
        }
    }
    if (e.failed)
        return;
    if (fileName.isNull())
        KtReportError("No FILE_NAME specified.");
}

// Indented to sit inside another section. The offset and the suffix are written even when they are
// 0 and empty.
void KaMDInclude::writeNested(std::ostream& out) const {
    KaMDTextOut o(out);
    o.text("  INCLUDE {\n    FILE_NAME: ").text(abbreviatedPath(fileName));
    o.text("\n    BODY_ID_OFFSET: ").num(bodyIdOffset);
    o.text("\n    BODY_NAME_SUFFIX: ").text(bodyNameSuffix).text("\n  }\n");
}

// SLIDER_GROUP writer.

std::ostream& KaMDSliderGroup::write(std::ostream& out) const {
    if (!KaMDCheckWritable(name, "The slider group name"))
        return out;
    // Each slider stands on a line of its own, so it is checked by the stricter rule for list
    // lines. All names are checked before any output, so a refusal writes nothing; as the stream
    // is returned either way, only the message list shows it.
    for (int i = 0; i < sliders.count(); ++i)
        if (!KaMDCheckWritable(sliders[i], "The slider name", true))
            return out;
    KaMDTextOut o(out);
    o.text("SLIDER_GROUP {\n  NAME: ").text(name).text("\n  SLIDERS {\n");
    for (int i = 0; i < sliders.count(); ++i)
        o.text("    ").text(sliders[i]).ch('\n');
    o.text("  }\n}\n");
    return out;
}
