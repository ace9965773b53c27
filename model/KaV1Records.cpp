// Version-1 element records of the graphic model file: vertices with their effects, muscles,
// materials with texture entries, lighting models, lights, bodies, polygons, triangle meshes,
// flexible polygons and bones. Readers use formatted extraction (any white space separates
// numbers) and report their first failure on the default message list.
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <istream>
#include <ostream>
#include <string>

#include "model/KaBody.h"
#include "model/KaBone.h"
#include "model/KaFlexPolygon.h"
#include "model/KaLight.h"
#include "model/KaMaterial.h"
#include "model/KaMuscle.h"
#include "model/KaPolygon.h"
#include "model/KaTMesh.h"
#include "model/KaTexture.h"
#include "model/KaVertex.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtReadTag.h"

namespace {

// Counts beyond this are refused before anything is sized from them.
const int kMaxRecordCount = 50000000;

// A real stored as a float: one beyond float range fails the stream as an unreadable number
// does, instead of becoming an infinity that the writer cannot save.
bool readReal(std::istream& in, float& out) {
    // Parsing as double first lets the range be tested before narrowing: 1e39 is readable here but
    // refused below, while 1e-50 passes and becomes 0. On failure out keeps its old value.
    double d;
    if (!(in >> d))
        return false;
    // Written as a negated comparison so that NaN, for which the comparison is false, is refused
    // as well.
    if (!(std::fabs(d) <= double(FLT_MAX))) {
        in.setstate(std::ios::failbit);
        return false;
    }
    out = float(d);
    return true;
}

// Stops at the first bad number with the earlier ones already stored. Callers therefore read into
// a local array and copy it to the object after success.
bool readReals(std::istream& in, float* out, int n) {
    for (int i = 0; i < n; ++i)
        if (!readReal(in, out[i]))
            return false;
    return true;
}

// Reads into a wider type so that a number such as 3000000000 is recognised as out of range. It
// then fails the stream just as malformed text does, and out is left unchanged.
bool readInt(std::istream& in, int32_t& out) {
    long long v;
    if (!(in >> v))
        return false;
    if (v < INT32_MIN || v > INT32_MAX) {
        in.setstate(std::ios::failbit);
        return false;
    }
    out = int32_t(v);
    return true;
}

// Returns false so that a reader or writer can report and leave in one statement. Nested calls
// each add a line: the inner message names the field and the outer one the record it belongs to.
// The "%s" keeps a percent sign in the message from being taken as a format.
bool fail(const char* message) {
    KtReportError("%s", message);
    return false;
}

// A float in fixed notation with six decimals, whatever the stream's own format. A value that
// is not finite (which readReal refuses) is reported and fails the stream instead.
void putReal(std::ostream& out, float v) {
    if (!std::isfinite(v)) {
        KtReportError("A value that is not a finite number cannot be written.");
        out.setstate(std::ios::failbit);
        return;
    }
    // The longest finite float, -FLT_MAX, takes 47 characters: a sign, 39 digits, the point and
    // six decimals. Small values lose their digits, so 0.0000001 is saved as 0.000000.
    char buffer[64];
    int n = std::snprintf(buffer, sizeof buffer, "%.6f", double(v));
    if (n < 0 || n >= int(sizeof buffer))
        n = std::snprintf(buffer, sizeof buffer, "%g", double(v));
    out.write(buffer, n);
}

// Puts the separator between values but not after the last one, so the caller adds whatever must
// follow.
void putReals(std::ostream& out, const float* v, int n, const char* separator) {
    for (int i = 0; i < n; ++i) {
        if (i)
            out << separator;
        putReal(out, v[i]);
    }
}

// Reads up to the line end (consumed), keeping at most keep characters; a longer line has up
// to skip further characters dropped. False when nothing could be read at all.
bool readLinePart(std::istream& in, std::string& out, int keep, int skip) {
    // The count is tested before get(), so no character is lost once keep is reached. An empty
    // line gives true with empty text, whereas end of file before the first character gives false.
    out.clear();
    int c;
    int taken = 0;
    bool any = false;
    while (taken < keep && (c = in.get()) != EOF) {
        any = true;
        if (c == '\n')
            return true;
        out.push_back(char(c));
        ++taken;
    }
    // Fewer than keep characters without a newline means the input ended; a last line without a
    // newline still counts.
    if (taken < keep)
        return any;
    // Consumes the newline of a line that filled keep. With keep 79 and skip 80, a line of 79
    // characters is kept whole and its newline dropped here, and up to 80 characters after the
    // first 79 are discarded; what lies beyond stays in the stream.
    for (int i = 0; i < skip && (c = in.get()) != EOF; ++i)
        if (c == '\n')
            break;
    return true;
}

// The casts are needed because isspace is undefined for negative char values. Text of nothing but
// white space makes a and b meet and gives an empty string.
std::string trimmed(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

// Consumes at most limit characters, the newline included, so a longer line is skipped in part and
// its rest is what the next read sees.
void skipLine(std::istream& in, int limit) {
    in.ignore(limit, '\n');
}

// Reserves room for a count read from a file without trusting it to be small.
int initialRoom(int n) {
    return n < 4096 ? n : 4096;
}

} // namespace

// Vertices.

bool KaVertex::read(std::istream& in) {
    // Marks the message list before anything is read, so that errorSince(mark) below tells whether
    // this vertex has reported an error.
    KtMessageMark mark = KtDefaultMessageList.mark();
    float p[3];
    if (!readReals(in, p, 3))
        return fail("Unable to read x,y and z.");
    x = p[0];
    y = p[1];
    z = p[2];
    // After the coordinates come effects, each an integer type followed by that type's values,
    // until -1 ends the list. A plain vertex reads "1.0 2.0 3.0 -1".
    for (;;) {
        int32_t id = 0;
        if (!readInt(in, id))
            return fail("Unable to read effect type.");
        if (id == -1)
            return true;
        switch (id) {
        case 0: {
            KaVertexBulgeEffect e;
            // Zero until read: the error check below is what guards their use.
            float bo[3] = {}, bc[3] = {}, br = 0, fv = 0;
            int32_t vn = 0;
            // The order bo, bc, br, vn, fv must stay the same as in write. The inner fail calls
            // only record what went wrong; the check after the chain stops the read before an
            // unfinished effect can be added.
            if (!readReals(in, bo, 3))
                fail("Unable to read bo x,y,z coords for bulge effect.");
            else if (!readReals(in, bc, 3))
                fail("Unable to read bc x,y,z coords for bulge effect.");
            else if (!readReal(in, br) || !readInt(in, vn) || !readReal(in, fv))
                fail("Unable to read br, vn and fv for bulge effect.");
            if (KtDefaultMessageList.errorSince(mark))
                return fail("Unable to read bulge effect.");
            e.bo = KtPoint(bo[0], bo[1], bo[2]);
            e.bc = KtPoint(bc[0], bc[1], bc[2]);
            e.br = br;
            e.vn = vn;
            e.fv = fv;
            addEffect(e.clone());
            break;
        }
        case 1: {
            KaVertexMorphL1V2Effect e;
            float op[3] = {}, lv = 0, uv = 0;
            int32_t vn = 0;
            if (!readReals(in, op, 3))
                fail("Unable to read op x,y,z coords for morph effect.");
            else if (!readInt(in, vn) || !readReal(in, lv) || !readReal(in, uv))
                fail("Unable to read vn, lv and uv for morph effect.");
            if (KtDefaultMessageList.errorSince(mark))
                return fail("Unable to read morph effect.");
            // Copied only after the whole entry has been read, in the order op, vn, lv, uv that
            // write uses.
            e.op = KtPoint(op[0], op[1], op[2]);
            e.vn = vn;
            e.lv = lv;
            e.uv = uv;
            addEffect(e.clone());
            break;
        }
        case 2: {
            float w = 0;
            if (!readReal(in, w)) {
                fail("Unable to read weight for morph effect.");
                return fail("Unable to read flex effect.");
            }
            KaVertexFlexEffect* e = new KaVertexFlexEffect(w);
            // When addFlexEffect returns false the vertex has not taken the effect, so it is still
            // owned here and must be deleted. The flex2 case follows the same rule.
            if (!addFlexEffect(e))
                delete e;
            break;
        }
        case 3: {
            float w = 0;
            int32_t body = 0;
            if (!readReal(in, w))
                fail("Unable to read weight for flex2 effect.");
            else if (!readInt(in, body))
                fail("Unable to read body ID for flex2 effect.");
            if (KtDefaultMessageList.errorSince(mark))
                return fail("Unable to read flex2 effect.");
            KaVertexFlex2Effect* e = new KaVertexFlex2Effect(w, body);
            if (!addFlex2Effect(e))
                delete e;
            break;
        }
        // The number of values after an unknown type is not known, so the start of the next effect
        // cannot be found and reading has to stop.
        default:
            KtReportError("Unknown vertex effect type - %d.", int(id));
            return false;
        }
    }
}

// Mirrors read: coordinates, then each effect as its file id and values, then -1. Readers split on
// white space, so the line breaks inside a vertex are for people and carry no meaning.
bool KaVertex::write(std::ostream& out) const {
    putReal(out, x);
    out << "   ";
    putReal(out, y);
    out << "   ";
    putReal(out, z);
    out << "   ";
    if (!out)
        return fail("Unable to write x,y and z.");
    for (int i = 0; i < _effects.count(); ++i) {
        const Ka_VertexEffect* e = _effects[i];
        int id = e->fileId();
        // An effect with a negative file id is left out, because a -1 in this place would end the
        // effect list for the reader and leave the remaining text to be misread.
        if (id < 0) {
            std::fputs("Unknown effect type\n", stderr);
            continue;
        }
        out << id << " ";
        switch (e->kind()) {
        case Ka_VertexEffect::Bulge: {
            const KaVertexBulgeEffect* b = static_cast<const KaVertexBulgeEffect*>(e);
            // Seven reals in a row, bo, bc and br, since they share one separator; the integer vn
            // sits between them and fv and so is written apart.
            float v[7] = {b->bo.x, b->bo.y, b->bo.z, b->bc.x, b->bc.y, b->bc.z, b->br};
            putReals(out, v, 7, "   ");
            out << "   " << b->vn << "   ";
            putReal(out, b->fv);
            out << "\n";
            if (!out)
                return fail("Unable to write effect data.");
            break;
        }
        case Ka_VertexEffect::Morph: {
            const KaVertexMorphL1V2Effect* m = static_cast<const KaVertexMorphL1V2Effect*>(e);
            float v[3] = {m->op.x, m->op.y, m->op.z};
            putReals(out, v, 3, "   ");
            out << "   " << m->vn << "   ";
            putReal(out, m->lv);
            out << "   ";
            putReal(out, m->uv);
            out << "\n";
            if (!out)
                return fail("Unable to write morph effect data.");
            break;
        }
        case Ka_VertexEffect::Flex:
            putReal(out, static_cast<const KaVertexFlexEffect*>(e)->weight);
            break;
        case Ka_VertexEffect::Flex2: {
            const KaVertexFlex2Effect* f = static_cast<const KaVertexFlex2Effect*>(e);
            putReal(out, f->weight);
            out << " " << f->bodyId;
            break;
        }
        }
        // Flex effects write no separator after their last number. Without this space a weight of
        // 0.500000 followed by an effect with id 3 would be read back as 0.5000003.
        out << " ";
        if (!out)
            return fail("Unable to write effect.");
    }
    // Ends the effect list and is needed even when there are no effects.
    out << "-1\n";
    if (!out)
        return fail("Unable to write effect.");
    return true;
}

// Muscles.

bool KaMuscle::read(std::istream& in) {
    // The record is two lines: the material id and the name on the first, the body ids on the
    // second. The leading "m" that write puts out must already have been consumed.
    if (!readInt(in, materialId))
        return fail("Unable to read material id for muscle data.");
    std::string line;
    // The rest of the id's line is the name, so the space after the id counts towards the 79
    // characters kept. It is trimmed off afterwards, and a line that is blank after trimming is
    // refused.
    if (!readLinePart(in, line, 79, 80) || trimmed(line).empty())
        return fail("Unable to read name for muscle data.");
    name = KtStr(trimmed(line).c_str());
    bodyIds.clear();
    // Read character by character because the line end closes the list, and formatted extraction
    // would skip over it into the next record. "  3  7" gives the ids 3 and 7, and an empty line
    // gives none.
    for (;;) {
        int c = in.get();
        if (c == EOF)
            return fail("Error reading muscle data.");
        if (c == ' ')
            continue;
        if (c == '\n')
            return true;
        // The character belongs to a number, so it goes back for readInt to parse the number
        // whole.
        in.putback(char(c));
        int32_t id;
        if (!readInt(in, id))
            return fail("Error reading body id for muscle.");
        bodyIds.append(id);
    }
}

bool KaMuscle::write(std::ostream& out) const {
    out << "m " << materialId << " " << (name.isNull() ? "" : name.chars()) << "\n";
    // Nodes flagged as deleted are still linked in the list and must be passed over, or removed
    // bodies would come back when the file is read.
    for (Kt_DLListNode* n = bodyIds.head(); n; n = n->next)
        if (!n->deleted)
            out << "  " << *static_cast<int*>(n->data);
    out << "\n";
    return bool(out);
}

// Textures and materials.

bool KaTexture::read(std::istream& in) {
    // The file's source codes are not the values of the Source enum: 1 in the file stands for
    // FromFile, which is 0, and 2 for ExplicitImage, which is 1.
    int32_t imageSource;
    if (!readInt(in, imageSource))
        return fail("Unable to read texture data type.");
    if (imageSource == 2) {
        source = ExplicitImage;
        return fail("Explicit texture images not implemented.");
    }
    if (imageSource != 1)
        return fail("Unknown texture image specification.");
    source = FromFile;
    in >> std::ws;
    // The first character that is not white space becomes the delimiter, whatever it is, and the
    // name runs to its next unescaped occurrence. The writer uses double quotes.
    int delimiter = in.get();
    if (delimiter == EOF) {
        fail("Unable to read character.");
        return fail("Unable to read texture file name.");
    }
    std::string text;
    for (;;) {
        int c = in.get();
        if (c == EOF) {
            fail("Unable to read character.");
            return fail("Unable to read texture file name.");
        }
        // A bare line end inside the name means that the closing delimiter is absent. The name is
        // reset here so that an earlier one does not survive the failed read.
        if (c == '\n') {
            fileName = KtStr();
            return fail("Unterminated texture file name.");
        }
        if (c == delimiter)
            break;
        // A backslash makes the next character literal, even a delimiter, another backslash or a
        // line end. There are no letter escapes, so a backslash followed by n gives a plain n.
        if (c == '\\') {
            c = in.get();
            if (c == EOF) {
                fail("Unable to read character.");
                return fail("Unable to read texture file name.");
            }
        }
        text.push_back(char(c));
    }
    fileName = KtStr(text.c_str(), int(text.size()));
    // Integers are passed over until -1, and their values are not stored. The entry carries no
    // kind, unit or alpha image, so those members keep the values they had.
    for (;;) {
        int32_t parameter;
        if (!readInt(in, parameter))
            return fail("Unable to read texture parameter type.");
        if (parameter == -1)
            return true;
    }
}

bool KaTexture::write(std::ostream& out) const {
    // Writes the attribute code 100 itself, although read starts after it: KaMaterial::read
    // consumes the code in order to choose the texture case.
    out << "100 ";
    if (source == FromFile) {
        out << "1 \"";
        // Backslashes and double quotes are escaped so that the reader gets the name back.
        if (const char* s = fileName.chars())
            for (; *s; ++s) {
                if (*s == '\\' || *s == '"')
                    out << '\\';
                out << *s;
            }
        out << "\"\n";
        if (!out)
            return fail("Unable to write texture file name.");
        out << "-1\n";
    } else if (source == ExplicitImage) {
        out << "2\n[\n  EXPLICIT IMAGE OUTPUT NOT IMPLEMENTED\n]\n-1\n";
        if (!out)
            return fail("Unable to write explicit texture image data.");
    } else {
        out << "-1\n";
    }
    if (!out)
        return fail("Unable to write texture type id.");
    return true;
}

bool KaMaterial::read(std::istream& in) {
    // An error reported after this mark ends the attribute loop, even one from a called function
    // whose result is not tested.
    KtMessageMark mark = KtDefaultMessageList.mark();
    if (!readInt(in, id))
        return fail("Unable to read id.");
    std::string line;
    if (!KtGetLineCapped(in, line))
        return fail("Unable to read material name.");
    // White space is removed inside the name as well as around it, so "dark red" becomes
    // "darkred".
    std::string compact;
    for (char c : trimmed(line))
        if (!std::isspace(static_cast<unsigned char>(c)))
            compact.push_back(c);
    // A blank name is replaced by one made from the id: material 12 is called "material_12".
    if (compact.empty()) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "material_%d", int(id));
        compact = buffer;
    }
    name = KtStr(compact.c_str());
    while (!KtDefaultMessageList.errorSince(mark)) {
        int32_t code;
        if (!readInt(in, code))
            return fail("Unable to read material attribute type.");
        float v[3];
        // Each attribute is a code followed by its values, and 0 ends the material. The codes must
        // agree with what write puts out through typeCode().
        switch (code) {
        case 0:
            return true;
        case 1:
        case 2:
        case 3:
        case 4: {
            static const char* const messages[] = {"Unable to read material emission attribute.",
                                                   "Unable to read material ambient attribute.",
                                                   "Unable to read material diffuse attribute.",
                                                   "Unable to read material specular attribute."};
            // The values are read before the attribute is created, so a failed read adds none.
            // Code minus one picks the message: code 3 gives index 2, the diffuse text.
            if (!readReals(in, v, 3))
                return fail(messages[code - 1]);
            Ka_MatRGBAttr* a = code == 1   ? static_cast<Ka_MatRGBAttr*>(addEmission())
                               : code == 2 ? static_cast<Ka_MatRGBAttr*>(addAmbient())
                               : code == 3 ? static_cast<Ka_MatRGBAttr*>(addDiffuse())
                                           : static_cast<Ka_MatRGBAttr*>(addSpecular());
            a->r = v[0];
            a->g = v[1];
            a->b = v[2];
            break;
        }
        case 5:
            if (!readReal(in, v[0]))
                return fail("Unable to read material shininess attribute.");
            addShininess()->value = v[0];
            break;
        case 7:
            if (!readReal(in, v[0]))
                return fail("Unable to read material alpha attribute.");
            addAlpha()->value = v[0];
            break;
        case 100: {
            // The file's version must be in fileVersion before this runs, since it decides whether
            // texture entries are accepted.
            if (double(fileVersion) < 1.1) {
                KtReportError("The data file version (%.2f) does not support textures. Support "
                              "for textures began with version 1.10.",
                              double(fileVersion));
                return false;
            }
            // Read into a local texture and appended only after success, so a broken entry leaves
            // textures as it was.
            KaTexture t;
            if (!t.read(in))
                return fail("Unable to read texture data.");
            textures.append(t);
            break;
        }
        case 101: {
            int32_t flag;
            if (!readInt(in, flag))
                return fail("Unable to read material attribute type.");
            transparent = flag != 0;
            break;
        }
        default:
            KtReportError("Unknown material attribute %d.", int(code));
            return false;
        }
    }
    return false;
}

bool KaMaterial::write(std::ostream& out) const {
    // The texture loop below looks at the message list and not at what write returns, so the mark
    // has to be taken before the first texture is written.
    KtMessageMark mark = KtDefaultMessageList.mark();
    out << "M   " << id;
    if (!out)
        return fail("Unable to write id.");
    out << "  " << (name.isNull() ? "" : name.chars()) << "\n";
    if (!out)
        return fail("Unable to write material name.");
    // Indexed by kind(), so the order must follow the enumerators of Ka_MatAttr.
    static const char* const names[] = {"emission", "ambient",   "diffuse",
                                        "specular", "shininess", "alpha"};
    for (int i = 0; i < attrCount(); ++i) {
        const Ka_MatAttr* a = attrAt(i);
        int kind = a->kind();
        char message[80];
        out << a->typeCode() << "   ";
        if (!out) {
            std::snprintf(message, sizeof message, "Unable to write %s attribute type.",
                          names[kind]);
            return fail(message);
        }
        // Relies on the colour kinds coming first, with Specular as the last of them. A new kind
        // placed on the wrong side of it would be cast to the wrong class.
        if (kind <= Ka_MatAttr::Specular) {
            const Ka_MatRGBAttr* c = static_cast<const Ka_MatRGBAttr*>(a);
            float v[3] = {c->r, c->g, c->b};
            putReals(out, v, 3, "   ");
        } else {
            putReal(out, static_cast<const Ka_MatFAttr*>(a)->value);
        }
        out << "\n";
        if (!out) {
            std::snprintf(message, sizeof message, "Unable to write %s attribute data.",
                          names[kind]);
            return fail(message);
        }
    }
    for (int i = 0; i < textures.count(); ++i) {
        textures[i].write(out);
        if (KtDefaultMessageList.errorSince(mark))
            return fail("Unable to write texture data.");
    }
    // Written only when set. A file without the entry leaves the reader's flag at the value it
    // had.
    if (transparent)
        out << "101 1\n";
    out << "0\n";
    return bool(out);
}

// Lighting models and lights.

bool KaLightingModel::read(std::istream& in) {
    int32_t flag;
    if (!readInt(in, id))
        return fail("Unable to read lighting model id.");
    if (!readInt(in, flag))
        return fail("Unable to read lighting model on/off status.");
    on = flag != 0;
    // Attributes follow the id and the on/off flag as code and values until code 0. An unknown
    // code stops the read, because the length of its data is not known.
    for (;;) {
        int32_t code;
        if (!readInt(in, code))
            return fail("Unable to read lighting model attribute type.");
        float v[3];
        switch (code) {
        case 0:
            return true;
        case 201:
            if (!readReal(in, v[0]))
                return fail("Unable to read lighting model local viewer attribute.");
            addAttr(KaLightLocalViewerAttr(v[0]));
            break;
        case 202:
            if (!readReals(in, v, 2))
                return fail("Unable to read lighting model attenuation attribute.");
            // The file holds two numbers for attenuation, so the third argument is fixed at 0. The
            // writer likewise saves just constant and linear.
            addAttr(KaLightAttenuationAttr(v[0], v[1], 0.0f));
            break;
        case 2:
            if (!readReals(in, v, 3))
                return fail("Unable to read lighting model ambient attribute.");
            addAttr(KaLightAmbientAttr(v[0], v[1], v[2]));
            break;
        default:
            KtReportError("Unknown lighting model attribute type %d.", int(code));
            return false;
        }
    }
}

bool KaLightingModel::write(std::ostream& out) const {
    out << "G   " << id << "   " << (on ? 1 : 0) << "\n";
    if (!out)
        return fail("Unable to write id and flag indicating whether the lighting model is on or "
                    "off.");
    // Uses the same codes as read: 201 for local viewer, 202 for attenuation and 2 for ambient. An
    // attribute of another kind writes nothing, code included, so the list stays readable.
    for (int i = 0; i < attrCount(); ++i) {
        const Ka_LightAttr* a = attrAt(i);
        if (a->kind() == Ka_LightAttr::LocalViewer) {
            out << "201   ";
            putReal(out, static_cast<const KaLightLocalViewerAttr*>(a)->value);
            out << "\n";
            if (!out)
                return fail("Unable to write local viewer attribute data.");
        } else if (a->kind() == Ka_LightAttr::Attenuation) {
            const KaLightAttenuationAttr* t = static_cast<const KaLightAttenuationAttr*>(a);
            float v[2] = {t->constant, t->linear};
            out << "202   ";
            putReals(out, v, 2, "   ");
            out << "\n";
            if (!out)
                return fail("Unable to write attenuation attribute data.");
        } else if (a->kind() == Ka_LightAttr::Ambient) {
            const KaLightAmbientAttr* c = static_cast<const KaLightAmbientAttr*>(a);
            float v[3] = {c->r, c->g, c->b};
            out << "2   ";
            putReals(out, v, 3, "   ");
            out << "\n";
            if (!out)
                return fail("Unable to write ambient attribute data.");
        }
    }
    out << "0\n";
    return bool(out);
}

bool KaLight::read(std::istream& in) {
    int32_t flag;
    if (!readInt(in, id))
        return fail("Unable to read light id.");
    if (!readInt(in, flag))
        return fail("Unable to read light on/off status.");
    on = flag != 0;
    for (;;) {
        int32_t code;
        if (!readInt(in, code))
            return fail("Unable to read light attribute status.");
        float v[4];
        // These codes must match the ones chosen in write. Position takes four numbers, the
        // colours and the spot direction three, and the spot light two: exponent, then cutoff.
        switch (code) {
        case 0:
            return true;
        case 2:
            if (!readReals(in, v, 3))
                return fail("Unable to read light ambient attribute.");
            addAttr(KaLightAmbientAttr(v[0], v[1], v[2]));
            break;
        case 101:
            if (!readReals(in, v, 3))
                return fail("Unable to read light color attribute.");
            addAttr(KaLightDiffuseAttr(v[0], v[1], v[2]));
            break;
        case 102:
            if (!readReals(in, v, 4))
                return fail("Unable to read light position attribute.");
            addAttr(KaLightPosAttr(v[0], v[1], v[2], v[3]));
            break;
        case 103:
            if (!readReals(in, v, 3))
                return fail("Unable to read light spot direction attribute.");
            addAttr(KaLightSpotDirectionAttr(v[0], v[1], v[2]));
            break;
        case 104: {
            if (!readReals(in, v, 2))
                return fail("Unable to read light spot light attribute.");
            float exponent = v[0];
            // Keeps the exponent within 0 to 128, the range OpenGL accepts: 200 becomes 128 and -5
            // becomes 0. An out-of-range value costs a warning and not the file. The cutoff is
            // passed on as read.
            float clipped = exponent < 0.0f ? 0.0f : exponent > 128.0f ? 128.0f : exponent;
            if (clipped != exponent && exponent == exponent) {
                KtReportWarning("Spot light exponent (%f) should be between 0.0 and 128.0.  "
                                "Value clipped to %f.",
                                double(exponent), double(clipped));
                // Adds the light id to the warning just reported, so nothing may be reported
                // between the two calls.
                KtPrependToLastMessage(&KtDefaultMessageList, "Warning while reading light id %i.",
                                       int(id));
                exponent = clipped;
            }
            addAttr(KaLightSpotLightAttr(exponent, v[1]));
            break;
        }
        default:
            return fail("Invalid light attribute.");
        }
    }
}

bool KaLight::write(std::ostream& out) const {
    out << "I   " << id << "   " << (on ? 1 : 0) << "\n";
    if (!out)
        return fail("Unable to write id and flag indicating whether the light is on or off.");
    // Each case only fills v, n, code and message; the lines after the switch do the writing and
    // checking for all of them. A new kind needs a case here and its code in read.
    for (int i = 0; i < attrCount(); ++i) {
        const Ka_LightAttr* a = attrAt(i);
        float v[4];
        int n = 0;
        const char* code = nullptr;
        const char* message = nullptr;
        switch (a->kind()) {
        case Ka_LightAttr::Diffuse:
        case Ka_LightAttr::Ambient: {
            const Ka_LightRGBAttr* c = static_cast<const Ka_LightRGBAttr*>(a);
            v[0] = c->r, v[1] = c->g, v[2] = c->b, n = 3;
            bool diffuse = a->kind() == Ka_LightAttr::Diffuse;
            code = diffuse ? "101" : "2";
            message = diffuse ? "Unable to write color attribute data."
                              : "Unable to write ambient attribute data.";
            break;
        }
        case Ka_LightAttr::Position: {
            const KaLightPosAttr* p = static_cast<const KaLightPosAttr*>(a);
            v[0] = p->x, v[1] = p->y, v[2] = p->z, v[3] = p->w, n = 4;
            code = "102";
            message = "Unable to write position attribute data.";
            break;
        }
        case Ka_LightAttr::SpotDirection: {
            const KaLightSpotDirectionAttr* d = static_cast<const KaLightSpotDirectionAttr*>(a);
            v[0] = d->x, v[1] = d->y, v[2] = d->z, n = 3;
            code = "103";
            message = "Unable to write spot direction attribute data.";
            break;
        }
        case Ka_LightAttr::SpotLight: {
            const KaLightSpotLightAttr* s = static_cast<const KaLightSpotLightAttr*>(a);
            v[0] = s->exponent, v[1] = s->cutoff, n = 2;
            code = "104";
            message = "Unable to write spot light attribute data.";
            break;
        }
        // Skips the shared output below, where code would still be null.
        default:
            continue;
        }
        out << code << "   ";
        putReals(out, v, n, "   ");
        out << "\n";
        if (!out)
            return fail(message);
    }
    out << "0\n";
    return bool(out);
}

// Bodies.

bool KaBodyObj::read(std::istream& in) {
    // The name is read as a whole line, so the line with the leading "X" must already have been
    // consumed up to its end. Names may contain spaces.
    std::string line;
    if (!KtGetLineCapped(in, line))
        return fail("Unable to read name.");
    std::string n = trimmed(line);
    _name = KtStr(n.c_str(), int(n.size()));
    if (!readInt(in, _id))
        return fail("Unable to read id.");
    // The first call finishes the line of the id, where readInt stopped before the newline; the
    // second passes over the parent's name. That name line must fit in 80 characters with its
    // newline for the parent id to be found next.
    skipLine(in, 80);
    skipLine(in, 80);
    // Only the id is stored, not a pointer to the parent. Until _parent is set, write puts this id
    // out again.
    if (!readInt(in, _parentId))
        return fail("Unable to read parent id.");
    // The file holds four rows of three numbers. The reset gives the fourth column its default
    // values, which the loop below does not touch. Row 3, column 1 comes from v[10].
    placement = KtCoordSystem();
    float v[12];
    if (!readReals(in, v, 12))
        return fail("Unable to read matrix.");
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column)
            placement(row, column) = v[3 * row + column];
    return true;
}

bool KaBodyObj::write(std::ostream& out) const {
    const char* n = _name.isNull() ? "" : _name.chars();
    out << "   X\n " << n << "\n " << _id << "\n";
    if (!out)
        return fail("Unable to write name and id.");
    if (_parent) {
        out << " " << (_parent->name().isNull() ? "" : _parent->name().chars()) << "\n";
        if (!out)
            return fail("Unable to write parent name.");
        out << " " << _parent->id() << "\n";
    } else {
        // The placeholder fills the parent name's line. Read skips exactly one line there, so
        // leaving it out would shift the parent id out of place.
        out << " <NOT_YET_ASSIGNED>\n";
        if (!out)
            return fail("Unable to write parent name.");
        out << " " << _parentId << "\n";
    }
    if (!out)
        return fail("Unable to write parent id.");
    static const char* const messages[] = {
        "Unable to write transformation row 1.", "Unable to write transformation row 2.",
        "Unable to write transformation row 3.", "Unable to write transformation row 4."};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column) {
            out << "  ";
            putReal(out, placement(row, column));
        }
        out << "\n";
        if (!out)
            return fail(messages[row]);
    }
    return true;
}

// Polygons.

namespace {

// Removes vertices equal to their predecessor, then a last vertex equal to the first, with
// their texture coordinates and a warning for each; warns about fewer than three left.
void dropPolygonDuplicates(KaPolygon& p, KtDArray<KaTextureCoords>* coords) {
    KtDArray<KaVertex>& v = p.vertices();
    // Swaps the vertex step by step to the end and cuts it off there, which keeps the order of the
    // others. The texture coordinates are shifted the same way, so index k still belongs to vertex
    // k.
    auto removeAt = [&](int i) {
        int n = v.count();
        for (int k = i; k + 1 < n; ++k)
            v[k].swap(v[k + 1]);
        v.resize(n - 1);
        if (coords && i < coords->count()) {
            int m = coords->count();
            for (int k = i; k + 1 < m; ++k)
                (*coords)[k] = (*coords)[k + 1];
            coords->resize(m - 1);
        }
        KtReportWarning("Duplicate vertex removed in polygon.");
    };
    // Exact comparison of the position alone; vertices that differ only in their effects still
    // count as duplicates.
    auto same = [](const KaVertex& a, const KaVertex& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    };
    // After a removal i stays put, because the vertex that moved into its place must be compared
    // with the same predecessor. A A A B loses index 1 twice and leaves A B.
    for (int i = 1; i < v.count();)
        if (same(v[i], v[i - 1]))
            removeAt(i);
        else
            ++i;
    // One test is enough. Neighbours differ by now, so once a last vertex equal to the first is
    // gone, the new last one differs from it: A B C A becomes A B C. The count test keeps a single
    // vertex from being compared with itself.
    if (v.count() > 1 && same(v[v.count() - 1], v[0]))
        removeAt(v.count() - 1);
    p.syncVertexCount();
    if (v.count() < 3)
        KtReportWarning("Degnerate polygon in model.");
}

// Shared start of polygon and triangle mesh records. The count is checked here, before the callers
// use it for sizes and loops.
bool readElementHead(std::istream& in, int32_t& body, int32_t& material, int32_t& count) {
    if (!readInt(in, body))
        return fail("Unable to read body id.");
    if (!readInt(in, material))
        return fail("Unable to read material id.");
    if (!readInt(in, count) || count < 0 || count > kMaxRecordCount)
        return fail("Unable to read the number of vertices.");
    return true;
}

} // namespace

bool KaPolygon::readVertex(std::istream& in, int i) {
    if (!_vertices[i].read(in))
        return fail("Unable to read vertex.");
    return true;
}

bool KaTexturedPolygon::readVertex(std::istream& in, int i) {
    // Keeps the coordinates as long as the vertex array, which KaPolygon::read enlarges in steps.
    // Without this the index i would run past the end after such a step.
    if (i == 0 || textureCoords.count() != _vertices.count())
        textureCoords.resize(_vertices.count());
    float st[2];
    if (!readReals(in, st, 2))
        return fail("Unable to read vertex.");
    textureCoords[i].s = st[0];
    textureCoords[i].t = st[1];
    // The pair s, t stands before the vertex in the file, so the base class reads the rest of the
    // entry.
    return KaPolygon::readVertex(in, i);
}

bool KaPolygon::read(std::istream& in) {
    int32_t n;
    if (!readElementHead(in, bodyId, materialId, n))
        return false;
    _vertices.resize(0);
    // The array grows while vertices arrive, so a huge count in a short file costs nothing.
    for (int i = 0; i < n; ++i) {
        // The size goes to 4096 first and then doubles, capped at n: for 10000 vertices it is
        // 4096, 8192 and 10000. The cap makes the final size exactly n.
        if (i == _vertices.count())
            _vertices.resize(i < 4096 ? std::min(n, 4096) : std::min(n, 2 * i));
        // Cuts off the unread slots, so a failed read leaves just the vertices that arrived whole,
        // with a matching count.
        if (!readVertex(in, i)) {
            _vertices.resize(i);
            syncVertexCount();
            return false;
        }
    }
    // Texture coordinates must shrink along with the vertices, so a textured polygon passes its
    // own; a plain one passes null.
    KaTexturedPolygon* textured = dynamic_cast<KaTexturedPolygon*>(this);
    dropPolygonDuplicates(*this, textured ? &textured->textureCoords : nullptr);
    return true;
}

bool KaPolygon::write(std::ostream& out) const {
    // A swapped polygon has the letters "SF" and others "F"; textured ones use "SP" and "P". Read
    // starts at the body id, after the letters.
    out << (swapped ? "S" : "") << "F   " << bodyId << "   " << materialId << "   "
        << _vertices.count() << "\n";
    if (!out)
        return fail("Unable to write body id material id and number of vertices.");
    for (int i = 0; i < _vertices.count(); ++i)
        if (!_vertices[i].write(out))
            return fail("Unable to write vertex.");
    return true;
}

bool KaTexturedPolygon::write(std::ostream& out) const {
    out << (swapped ? "S" : "") << "P   " << bodyId << "   " << materialId << "   "
        << _vertices.count() << "\n";
    if (!out)
        return fail("Unable to write body id material id and number of vertices.");
    for (int i = 0; i < _vertices.count(); ++i) {
        // A vertex without coordinates gets 0 0, because the reader expects a pair before every
        // vertex.
        KaTextureCoords c = i < textureCoords.count() ? textureCoords[i] : KaTextureCoords();
        putReal(out, c.s);
        out << "   ";
        putReal(out, c.t);
        out << "   ";
        if (!_vertices[i].write(out))
            return fail("Unable to write vertex.");
    }
    return true;
}

// Triangle meshes.

namespace {

// Each entry is s and t for a textured mesh, then the swap flag, then the vertex. Null coords
// means that the file has no pairs. Arrays grow by appending, so the count alone reserves no
// memory.
bool readMeshVertices(std::istream& in, KaTMesh& m, int n, KtDArray<KaTextureCoords>* coords) {
    m.vertices.resize(0);
    m.swapFlags.resize(0);
    for (int i = 0; i < n; ++i) {
        if (coords) {
            float st[2];
            if (!readReals(in, st, 2))
                return fail("Unable to read texture coordinates.");
            KaTextureCoords c;
            c.s = st[0];
            c.t = st[1];
            coords->append(c);
        }
        int32_t flag;
        if (!readInt(in, flag))
            return fail("Unable to read swap flag.");
        KaVertex v;
        if (!v.read(in))
            return fail("Unable to read vertex.");
        // The flag is stored only after its vertex has been read, so both arrays have the same
        // length even when reading stops early.
        KaAppendVertex(m.vertices, v);
        m.swapFlags.append(flag);
    }
    return true;
}

// When coords is not null it must have at least as many entries as the mesh has vertices. A vertex
// without a stored swap flag is written with 0.
bool writeMeshVertices(std::ostream& out, const KaTMesh& m, const KaTextureCoords* coords,
                       char letter) {
    out << letter << "  " << m.bodyId << "  " << m.materialId << "  " << m.vertices.count() << "\n";
    if (!out)
        return fail("Unable to write body id material id and number of vertices.");
    for (int i = 0; i < m.vertices.count(); ++i) {
        if (coords) {
            putReal(out, coords[i].s);
            out << "  ";
            putReal(out, coords[i].t);
            out << "  ";
        }
        out << (i < m.swapFlags.count() ? m.swapFlags[i] : 0) << "  ";
        if (!m.vertices[i].write(out))
            return fail("Unable to write vertex.");
    }
    return true;
}

} // namespace

bool KaTMesh::read(std::istream& in) {
    int32_t n;
    if (!readElementHead(in, bodyId, materialId, n))
        return false;
    return readMeshVertices(in, *this, n, nullptr);
}

bool KaTMesh::write(std::ostream& out) const {
    return writeMeshVertices(out, *this, nullptr, 'T');
}

bool KaTexturedTMesh::read(std::istream& in) {
    int32_t n;
    if (!readElementHead(in, bodyId, materialId, n))
        return false;
    KtDArray<KaTextureCoords> coords;
    bool ok = readMeshVertices(in, *this, n, &coords);
    // Done after a failed read too, so the pairs read so far go with the vertices that were kept.
    setTextureCoords(coords);
    return ok;
}

bool KaTexturedTMesh::write(std::ostream& out) const {
    // A textured mesh without coordinates still needs pairs in the file, since the reader of
    // letter "t" expects them. This array supplies them and has to live until the call below
    // returns.
    KtDArray<KaTextureCoords> none;
    if (!_textureCoords)
        none.resize(vertices.count());
    return writeMeshVertices(out, *this, _textureCoords ? _textureCoords.get() : none.items(), 't');
}

// Flexible polygons.

bool KaFlexibleVertex::read(std::istream& in) {
    // The mode comes first and the rest is an ordinary vertex with its effects. Write keeps the
    // same order.
    if (!readInt(in, mode))
        return fail("Unable to read mode.");
    return KaVertex::read(in);
}

bool KaFlexibleVertex::write(std::ostream& out) const {
    out << " " << mode << "\n";
    if (!out)
        return fail("Unable to write mode.");
    return KaVertex::write(out);
}

bool KaFlexPolygon::read(std::istream& in) {
    // The head cannot go through readElementHead, because here the other body's id follows the
    // vertex count.
    int32_t n;
    if (!readInt(in, bodyId))
        return fail("Unable to read body id.");
    if (!readInt(in, materialId))
        return fail("Unable to read material id.");
    if (!readInt(in, n) || n < 0 || n > kMaxRecordCount)
        return fail("Unable to read number of vertices.");
    // Sized at once for counts a real file holds; larger ones grow as vertices arrive.
    vertices.resize(initialRoom(n));
    if (!readInt(in, otherBodyId))
        return fail("Unable to read other body id.");
    // Grows like KaPolygon::read: 10000 vertices start at 4096, then go to 8192 and 10000. The
    // size is 0 only when n is 0 and the loop does not run, so doubling i makes progress.
    for (int i = 0; i < n; ++i) {
        if (i == vertices.count())
            vertices.resize(std::min(n, 2 * i));
        if (!vertices[i].read(in))
            return fail("Unable to read flexible vertex.");
    }
    return true;
}

bool KaFlexPolygon::write(std::ostream& out) const {
    // The flag stays set on the stream after the call. It does not affect the integers written
    // here or putReal, which formats its own text.
    out.setf(std::ios::fixed);
    out << "f   " << bodyId << "   " << materialId << "   " << vertices.count() << "   "
        << otherBodyId << "\n";
    if (!out)
        return fail("Unable to write body id, material id, numberof vertices, and other body id.");
    // Vertex failures are detected through messages reported after this mark, not through the
    // result of write.
    KtMessageMark mark = KtDefaultMessageList.mark();
    for (int i = 0; i < vertices.count(); ++i) {
        vertices[i].write(out);
        if (KtDefaultMessageList.errorSince(mark))
            return fail("Unable to write flexible vertex.");
    }
    return true;
}

// Bones.

bool KaBone::read(std::istream& in) {
    if (!readInt(in, bodyId))
        return fail("Unable to read body id.");
    if (!readInt(in, materialId))
        return fail("Unable to read material id.");
    // Reused for both end points; each is assigned only after its three numbers have been read, so
    // a failure leaves that point unchanged.
    float v[3];
    if (!readReals(in, v, 3))
        return fail("Unable to read first bone coordinate.");
    first = KtPoint(v[0], v[1], v[2]);
    if (!readReals(in, v, 3))
        return fail("Unable to read second bone coordinate.");
    second = KtPoint(v[0], v[1], v[2]);
    return true;
}

bool KaBone::write(std::ostream& out) const {
    out << "B  " << bodyId;
    if (!out)
        return fail("Unable to write body id.");
    out << "  " << materialId << "\n";
    if (!out)
        return fail("Unable to write material id.");
    float a[3] = {first.x, first.y, first.z};
    // Each number is followed by two spaces, the last one included, so the second point can follow
    // on the same line.
    for (float v : a) {
        putReal(out, v);
        out << "  ";
    }
    if (!out)
        return fail("Unable to write first bone coordinate.");
    float b[3] = {second.x, second.y, second.z};
    putReals(out, b, 3, "  ");
    out << "\n";
    if (!out)
        return fail("Unable to write second bone coordinate.");
    return true;
}
