// The graphic model file: the common header, the version-1 record stream with its checks and
// error context, the version-1 writer, and the entry points that read either version.
#include <cctype>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>
#include <string>

#include "model/KaGraphicModel.h"
#include "model/KaModelLimits.h"
#include "model/KaPtrList.h"
#include "toolkit/KtCancelPoll.h"
#include "toolkit/KtCompStream.h"
#include "toolkit/KtDirectories.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtSaveFile.h"

namespace {

// Loads and saves a graphic model as text, with failures reported to KtDefaultMessageList: a
// function takes a mark, runs its steps and asks errorSince(mark) whether one failed. For reading,
// KaReadGraphicModelPath opens the stream and hands it to KaGraphicModel::read, which checks the
// header and picks readV1Records or _readV2 by version. The version-1 reader looks up an element's
// body and material among those already read, so they must come earlier in the file, and writeV1
// keeps to that order. A read that reports an error leaves the model cleared.
const char kMagic[] = "Kyn Graphic Model File";

bool hasBody(const KaGraphicModel& m, int id) {
    return m.body(id) != nullptr;
}

} // namespace

// On success the stream stands just after the version number, where the model data begins. The
// version pointer may be null if the caller wants just the check, and it is not written on
// failure.
bool KaReadGraphicModelHeader(std::istream& in, float* version) {
    char line[80];
    // At most 79 characters fit. A longer first line sets failbit and is refused here, as is an
    // empty file.
    in.getline(line, sizeof line);
    if (in.fail()) {
        KtReportError("Unable to read from file.");
        return false;
    }
    // This is a prefix test, so further text after the magic on the same line is accepted.
    if (std::string(line).compare(0, sizeof kMagic - 1, kMagic) != 0) {
        KtReportError("Invalid datafile type.");
        return false;
    }
    char c;
    if (!(in >> c)) {
        KtReportError("Unable to read version identifier.");
        return false;
    }
    if (c != 'v') {
        KtReportError("Version identifier not found.");
        return false;
    }
    double number;
    if (!(in >> number)) {
        KtReportError("Unable to read datafile version number.");
        return false;
    }
    // Both ends of the range are accepted. The negated form would also turn away NaN, which fails
    // both comparisons.
    if (!(number >= 1.0 && number <= 2.0)) {
        KtReportError("Unsupported datafile version %.2f. Application supports versions 1.00 "
                      "through 2.00.",
                      number);
        return false;
    }
    if (version)
        *version = float(number);
    return true;
}

// Only the header is checked, so a true result says nothing about the records behind it.
bool KaReadGraphicModelFileVersion(const char* path, float* version) {
    KtCompIFStream in;
    in.open(path, &KtDefaultMessageList);
    if (!in) {
        KtReportError("Unable to open '%s'.", path);
        return false;
    }
    bool ok = KaReadGraphicModelHeader(in, version);
    if (in.isCompressed())
        in.finish();
    in.close();
    return ok;
}

// Skips white space, so records may be indented or separated by blank lines. Returns 0 at the end
// of input and also on a read error; the caller tells the two apart with in.eof().
char KaReadRecordLetter(std::istream& in) {
    char c;
    if (!(in >> c))
        return 0;
    return c;
}

namespace {

// The version-1 text of the last stored object of the record kind, at most five lines.
std::string lastObjectText(const KaGraphicModel& m, char letter, const KaBody* lastBody) {
    std::ostringstream out;
    out.setf(std::ios::fixed);
    switch (letter) {
    case 'B':
        if (!m.bones.empty())
            m.bones.back()->write(out);
        break;
    case 'F':
        if (!m.polygons.empty())
            m.polygons.back()->write(out);
        break;
    case 'P':
        if (!m.texturedPolygons.empty())
            m.texturedPolygons.back()->write(out);
        break;
    case 'T':
        if (!m.tmeshes.empty())
            m.tmeshes.back()->write(out);
        break;
    case 't':
        if (!m.texturedTMeshes.empty())
            m.texturedTMeshes.back()->write(out);
        break;
    case 'f':
        if (!m.flexiblePolygons.empty())
            m.flexiblePolygons.back()->write(out);
        break;
    case 'm':
        if (!m.muscles.empty())
            m.muscles.back()->write(out);
        break;
    case 'G':
        if (KaLightingModel* g = KaLastPtr(m.lightingModels))
            g->write(out);
        break;
    case 'I':
        if (KaLight* l = KaLastPtr(m.lights))
            l->write(out);
        break;
    case 'M':
        if (KaMaterial* mat = KaLastPtr(m.materials))
            mat->write(out);
        break;
    // Bodies are stored by id and not in reading order, so the last one read needs its own
    // pointer: after ids 9 and then 4, the highest slot holds 9 although 4 was read last.
    case 'X':
        if (lastBody)
            lastBody->write(out);
        break;
    default:
        break;
    }
    std::string text = out.str();
    std::size_t position = 0;
    // Each pass moves position past one newline. Text with fewer than five newlines is returned
    // whole; with eight lines, position ends at the start of the sixth.
    for (int lines = 0; lines < 5; ++lines) {
        position = text.find('\n', position);
        if (position == std::string::npos)
            return text;
        ++position;
    }
    // Exactly five lines end at text.size(), so they get no note.
    if (position < text.size())
        text = text.substr(0, position) + "(subsequent lines omitted)\n";
    return text;
}

// Stops at the first Flex2 effect whose body is missing and puts that id in *bad, which stays
// untouched on a true result. The lookup sees the bodies stored so far, so the body must precede
// the element in the file.
template <class T> bool flex2BodiesExist(const KaGraphicModel& m, const T& element, int* bad) {
    const KtDArray<KaVertex>& v = element.vertices();
    for (int i = 0; i < v.count(); ++i)
        for (int k = 0; k < v[i].effects().count(); ++k) {
            const Ka_VertexEffect* e = v[i].effects()[k];
            if (e->kind() == Ka_VertexEffect::Flex2) {
                int id = static_cast<const KaVertexFlex2Effect*>(e)->bodyId;
                if (!hasBody(m, id)) {
                    *bad = id;
                    return false;
                }
            }
        }
    return true;
}

} // namespace

// Expects an emptied model with version already set, since the first 50 slots are overwritten with
// null without deleting what they held. A rejected record reports an error and breaks out of the
// switch; its unique_ptr frees the object, and the check after the switch ends the loop. A new
// rejection path must report an error too, or reading would carry on.
void KaGraphicModel::readV1Records(std::istream& in) {
    KtMessageList& messages = KtDefaultMessageList;
    KtMessageMark mark = messages.mark();
    // Body 0 is made here and not read from the file, so an 'X' record with id 0 is refused as a
    // duplicate.
    KaBody* root = new KaBody();
    root->setId(0);
    root->setName("ReferenceSystemZero");
    bodies.resize(50);
    for (int i = 0; i < 50; ++i)
        bodies[i] = nullptr;
    bodies[0] = root;
    int highest = 0;
    char lastLetter = 0;
    const KaBody* lastBody = nullptr;
    int records = 0;
    bool aborted = false;
    bool failed = false;
    // The stored float widens to slightly more than the decimal limits, 1.1 to about 1.10000002
    // and 1.2 to about 1.20000005, so files of exactly those versions pass the tests below.
    double fileVersion = double(version);

    for (;;) {
        char letter = KaReadRecordLetter(in);
        bool swapped = false;
        // 'S' is a prefix to the record letter that follows it. The flag takes effect for 'F' and
        // 'P' records; the other kinds ignore it.
        if (letter == 'S') {
            swapped = true;
            letter = KaReadRecordLetter(in);
        }
        // This must precede the fail() test: running out of input sets failbit as well as eofbit,
        // and here that is the normal end of the records.
        if (in.eof() && letter == 0)
            break;
        if (in.fail()) {
            KtReportError("Error reading file.");
            failed = true;
            break;
        }
        switch (letter) {
        case '#':
            in.ignore(80, '\n');
            break;
        case 'X': {
            // Drops the rest of the 'X' line, up to 80 characters, so the body's data starts on
            // the line below.
            in.ignore(80, '\n');
            std::unique_ptr<KaBody> b(new KaBody());
            if (!b->read(in)) {
                KtReportError("Unable to read body data.");
                break;
            }
            int id = b->id();
            // Tested before the id serves as an index or a size, so a negative or oversized id
            // does not reach the table.
            if (id < 0 || id > KaMaxBodyId) {
                KtReportError("Body id %d is out of range (0 through %d).", id, KaMaxBodyId);
                break;
            }
            if (id < bodies.count() && bodies[id]) {
                KtReportError("Duplicate body id %d.", id);
                break;
            }
            if (id >= bodies.count()) {
                int old = bodies.count();
                // Grows by 50 slots, or to id + 50 if that is not enough. From 50 slots, id 60
                // gives 100, while id 100 gives 150 because 100 > 100 is false. The new size is
                // thus greater than id.
                int grown = old + 50 > id ? old + 50 : id + 50;
                bodies.resize(grown);
                // A non-null slot counts as an existing body, so the new ones must be null.
                for (int i = old; i < grown; ++i)
                    bodies[i] = nullptr;
            }
            KtStr name = b->name();
            if (!name.isNull())
                name.replaceAll(" ", "_");
            b->setName(name);
            if (id > highest)
                highest = id;
            // The pointer stays valid after the release below, because the table keeps this body
            // until the loop is over.
            lastBody = b.get();
            bodies[id] = b.release();
            break;
        }
        case 'M': {
            std::unique_ptr<KaMaterial> mat(new KaMaterial());
            mat->fileVersion = version;
            if (!mat->read(in)) {
                KtReportError("Unable to read material data.");
                break;
            }
            // Elements refer to materials by id, so a second material with the same id would make
            // the lookup ambiguous.
            if (findMaterial(mat->id)) {
                KtReportError("Duplicate material id %d.", int(mat->id));
                break;
            }
            materials.append(mat.release());
            break;
        }
        case 'G': {
            std::unique_ptr<KaLightingModel> g(new KaLightingModel());
            if (!g->read(in)) {
                KtReportError("Unable to read lighting model data.");
                break;
            }
            lightingModels.append(g.release());
            break;
        }
        case 'I': {
            std::unique_ptr<KaLight> l(new KaLight());
            KtMessageMark lightMark = messages.mark();
            // A light also counts as failed if read() returns true but reported an error on the
            // way.
            if (!l->read(in) || messages.errorSince(lightMark)) {
                KtReportError("Unable to read light data.");
                break;
            }
            lights.append(l.release());
            break;
        }
        case 'B': {
            std::unique_ptr<KaBone> b(new KaBone());
            if (!b->read(in)) {
                KtReportError("Unable to read bone data.");
                break;
            }
            if (!hasBody(*this, b->bodyId)) {
                KtReportError("Bone has an unspecified body id (%d).", int(b->bodyId));
                break;
            }
            if (!findMaterial(b->materialId)) {
                KtReportError("Bone of body id (%d) uses an unspecified material id (%d).",
                              int(b->bodyId), int(b->materialId));
                break;
            }
            // get() must come before release(), which empties the unique_ptr. Afterwards the
            // model's list and the body refer to the same bone.
            bones.push_back(b.get());
            bodies[b->bodyId]->appendBone(b.release());
            break;
        }
        case 'F':
        case 'P': {
            bool textured = letter == 'P';
            if (textured && fileVersion < 1.1) {
                KtReportError("The datafile version (%.2f) does not supporttextured polygons.  "
                              "Support for textured polygons beganwith version 1.10.",
                              fileVersion);
                break;
            }
            // One base pointer serves both kinds, so the checks below are shared. The downcast
            // further on is valid because it depends on the same textured flag.
            std::unique_ptr<KaPolygon> p(textured ? new KaTexturedPolygon() : new KaPolygon());
            p->swapped = swapped ? 1 : 0;
            KtMessageMark polygonMark = messages.mark();
            if (!p->read(in) || messages.errorSince(polygonMark)) {
                KtReportError(textured ? "Unable to read textured polygon data."
                                       : "Unable to read polygon data.");
                break;
            }
            const char* kind = textured ? "Textured Polygon" : "Polygon";
            if (!hasBody(*this, p->bodyId)) {
                KtReportError("%s has an undefined body id (%d).", kind, int(p->bodyId));
                break;
            }
            if (!findMaterial(p->materialId)) {
                KtReportError("%s has an undefined material id (%d).", kind, int(p->materialId));
                break;
            }
            int bad = 0;
            if (!textured && !flex2BodiesExist(*this, *p, &bad)) {
                KtReportError("Polygon has a flex2 vertex effect that references an undefined "
                              "body. (%d)",
                              bad);
                // With aborted set, this function clears the model itself at the end; for other
                // rejected records that is left to read().
                aborted = true;
                break;
            }
            KaBody* owner = bodies[p->bodyId];
            if (textured) {
                KaTexturedPolygon* t = static_cast<KaTexturedPolygon*>(p.release());
                texturedPolygons.push_back(t);
                owner->appendTexturedPolygon(t);
            } else {
                polygons.push_back(p.get());
                owner->appendPolygon(p.release());
            }
            break;
        }
        case 'T':
        case 't': {
            bool textured = letter == 't';
            if (fileVersion < 1.2) {
                if (textured)
                    KtReportError("The datafile version (%.2f) does not supporttextured triangle "
                                  "meshes.  Support for triangle meshes beganwith version 1.20.",
                                  fileVersion);
                else
                    KtReportError("The datafile version (%.2f) does not supporttriangle meshes.  "
                                  "Support for triangle meshes beganwith version 1.20.",
                                  fileVersion);
                break;
            }
            std::unique_ptr<KaTMesh> plain;
            std::unique_ptr<KaTexturedTMesh> tex;
            // A non-owning view of whichever mesh was created, for the shared body and material
            // checks. The owning pointers keep the concrete type that the lists and append calls
            // take.
            KaTMesh* mesh;
            bool ok;
            if (textured) {
                tex.reset(new KaTexturedTMesh());
                ok = tex->read(in);
                mesh = tex.get();
            } else {
                plain.reset(new KaTMesh());
                ok = plain->read(in);
                mesh = plain.get();
            }
            if (!ok) {
                KtReportError(textured ? "Unable to read textured triangle mesh data."
                                       : "Unable to read triangle mesh data.");
                break;
            }
            const char* kind = textured ? "Textured triangle mesh" : "Triangle mesh";
            if (!hasBody(*this, mesh->bodyId)) {
                KtReportError("%s has an undefined body id (%d).", kind, int(mesh->bodyId));
                break;
            }
            if (!findMaterial(mesh->materialId)) {
                KtReportError("%s has an undefined material id (%d).", kind, int(mesh->materialId));
                break;
            }
            KaBody* owner = bodies[mesh->bodyId];
            if (textured) {
                texturedTMeshes.push_back(tex.get());
                owner->appendTexturedTMesh(tex.release());
            } else {
                tmeshes.push_back(plain.get());
                owner->appendTMesh(plain.release());
            }
            break;
        }
        case 'f': {
            std::unique_ptr<KaFlexPolygon> p(new KaFlexPolygon());
            if (!p->read(in)) {
                KtReportError("Unable to read flexible polygon data.");
                break;
            }
            if (!hasBody(*this, p->bodyId)) {
                KtReportError("Flexible Polygon has an undefined body id (%d).", int(p->bodyId));
                break;
            }
            if (!findMaterial(p->materialId)) {
                KtReportError("Flexible Polygon has an undefined material id (%d).",
                              int(p->materialId));
                break;
            }
            flexiblePolygons.push_back(p.get());
            bodies[p->bodyId]->appendFlexiblePolygon(p.release());
            break;
        }
        case 'm': {
            std::unique_ptr<KaMuscle> muscle(new KaMuscle());
            if (!muscle->read(in)) {
                KtReportError("Unable to read muscle data.");
                break;
            }
            // Unlike the elements above, a muscle is not attached to a body; it is handed to the
            // model's list alone.
            muscles.push_back(muscle.release());
            break;
        }
        case 'V':
            // This goes to std::cerr and not to the message list, so it does not count as an error
            // and the loop goes on.
            std::cerr << "Unsupported Obj type 'V'" << std::endl;
            break;
        // Reached by a doubled prefix: in "SSF" both S letters are used up in this pass, and 'F'
        // is read in the next one with swapped false again.
        case 'S':
            break;
        default:
            KtReportError("Unknown object type '%c'.", letter);
            break;
        }

        // An earlier error would have ended the loop already, so one found here comes from the
        // current record.
        if (messages.errorSince(mark)) {
            if (lastLetter == 0) {
                KtReportError("Unable to read first object from file.");
            } else {
                // The writer's own messages are not wanted: set the list aside meanwhile.
                KtMessageList aside = messages;
                messages.clear();
                std::string text = lastObjectText(*this, lastLetter, lastBody);
                // Drops whatever write() reported and brings back the record's own error. This
                // must precede the append, which extends the last message, and the later
                // errorSince(mark) calls depend on the restored list.
                messages = aside;
                KtAppendToLastMessage(&messages, "\nThe last successfully read object was:\n%s",
                                      text.c_str());
            }
            break;
        }
        // A cancel adds no error here, so aborted is what leads to clear() at the end.
        if (KtPollCancelQuietly(++records, KtEveryNthRecord(40))) {
            aborted = true;
            break;
        }
        // Reached only by records that passed, so it names the last good one. A '#' line counts
        // too, and then the quoted text is empty.
        lastLetter = letter;
    }

    // Cuts the table down to the highest id in use: with highest 7, 50 slots become 8. Without any
    // 'X' record, one slot remains for the root.
    int keep = highest + 1;
    for (int i = keep; i < bodies.count(); ++i)
        delete bodies[i];
    bodies.resize(keep);
    // The error is already in the list, so read() will clear the model and the parent checks can
    // be skipped.
    if (failed) {
        buildHierarchy();
        return;
    }
    buildHierarchy();
    // Parents are checked only now because a body may name one that comes later in the file.
    if (!messages.errorSince(mark)) {
        // A parent id must name a body: the tree is linked from these ids.
        for (int i = 1; i < bodies.count(); ++i)
            if (KaBody* b = bodies[i])
                if (b->parentId() < 0 || b->parentId() == i || !hasBody(*this, b->parentId())) {
                    KtReportError("Body %d names a parent body %d that does not exist.", i,
                                  b->parentId());
                    aborted = true;
                    break;
                }
        // The parent links must form a tree: every chain ends at the root body.
        for (int i = 1; !aborted && i < bodies.count(); ++i)
            if (bodies[i] && !KaBodyChainEnds(bodies[i])) {
                // Catches ids that exist but run in a circle: with body 3 under 5 and body 5 under
                // 3, both pass the first loop. Setting aborted ends the loop, so a single body is
                // reported.
                KtReportError("The parents of body %d form a cycle that never reaches the root "
                              "body.",
                              i);
                aborted = true;
            }
    }
    if (aborted)
        clear();
}

void KaGraphicModel::read(std::istream& in, const KtStr& directory, const KtStr& path) {
    KtMessageMark mark = KtDefaultMessageList.mark();
    // Emptied first, so a bad header does not leave the earlier contents in place.
    clear();
    float fileVersion = 0.0f;
    if (!KaReadGraphicModelHeader(in, &fileVersion)) {
        KtReportError("File is not a valid %s.", kMagic);
        return;
    }
    // Must be set before readV1Records, which takes its version tests from this field.
    version = fileVersion;
    // The header admits 1.0 through 2.0, so _readV2 gets exactly 2.0. The directory and path
    // matter to that branch alone.
    if (double(fileVersion) < 2.0) {
        readV1Records(in);
        if (KtDefaultMessageList.errorSince(mark))
            clear();
        return;
    }
    _readV2(in, directory, path);
    if (KtDefaultMessageList.errorSince(mark))
        clear();
}

// Both texts are formats that take the path as their one %s. Returns true only if no error was
// reported since the start. Failures to open return early and so do not add notReadText.
bool KaReadGraphicModelPath(
    const char* path, const char* notOpenedText, const char* notReadText,
    const std::function<void(std::istream&, const KtStr&, const KtStr&)>& read) {
    KtMessageMark mark = KtDefaultMessageList.mark();
    bool ok = false;
    try {
        KtCompIFStream in;
        in.refuseZeroBytes(); // a text file: a zero byte would cut a name short
        in.open(path, &KtDefaultMessageList);
        if (KtDefaultMessageList.errorSince(mark))
            return false;
        if (!in) {
            KtReportError(notOpenedText, path);
            return false;
        }
        KtStr directory = KtDirName(path);
        if (directory.isNull())
            directory = ".";
        read(in, directory, KtStr(path));
        // ok is worked out after finish(), so an error reported there fails the read as well.
        if (!KtDefaultMessageList.errorSince(mark) && in.isCompressed())
            in.finish();
        ok = !KtDefaultMessageList.errorSince(mark);
    } catch (const std::bad_alloc&) {
        // ok is still false here, so notReadText follows this message.
        KtReportError("Insufficient memory.");
    }
    if (!ok)
        KtReportError(notReadText, path);
    return ok;
}

void KaGraphicModel::readFile(const char* path) {
    // Clearing is needed here too: read() does not run if the file cannot be opened, and
    // std::bad_alloc can cut it short before its own clear().
    if (!KaReadGraphicModelPath(path, "Unable to open '%s'.", "Unable to read '%s'.",
                                [&](std::istream& in, const KtStr& directory, const KtStr& p) {
                                    read(in, directory, p);
                                }))
        clear();
}

// Writes the given body and then its subtree, parents before children. Unlike writeBodiesV1, it
// includes the starting body and does not look at the message list between bodies.
void KaWriteBodyTreeV1(std::ostream& out, const KaBody& body) {
    body.write(out);
    for (int i = 0; i < body.numChildren(); ++i)
        KaWriteBodyTreeV1(out, *body.childBody(i));
}

// Body 0 itself is left out, because readV1Records creates it and would refuse a second one.
// Without a body 0 nothing is written.
void KaGraphicModel::writeBodiesV1(std::ostream& out) const {
    KaBody* root = body(0);
    if (!root)
        return;
    KtMessageMark mark = KtDefaultMessageList.mark();
    // Depth first from the children of body 0; a failed body ends the output.
    std::vector<const KaBody*> stack;
    // Pushed in reverse so that they pop in order: children A, B, C go on as C, B, A, and A's
    // whole subtree comes out before B.
    for (int i = root->numChildren() - 1; i >= 0; --i)
        stack.push_back(root->childBody(i));
    while (!stack.empty()) {
        const KaBody* b = stack.back();
        stack.pop_back();
        b->write(out);
        if (KtDefaultMessageList.errorSince(mark)) {
            KtReportError("Unable to write body.");
            return;
        }
        for (int i = b->numChildren() - 1; i >= 0; --i)
            stack.push_back(b->childBody(i));
    }
}

// Bodies and materials go out before the elements that name them, as the reader requires. A
// failure ends the output at that point, and what was already written stays in the stream.
void KaGraphicModel::writeV1(std::ostream& out) const {
    KtMessageMark mark = KtDefaultMessageList.mark();
    out << kMagic << "\n";
    if (!out) {
        KtReportError("Unable to write header id.");
        return;
    }
    std::streamsize precision = out.precision();
    out.setf(std::ios::fixed, std::ios::floatfield);
    out.precision(2);
    // Gives "v1.30" whatever the model's own version field says, which passes the reader's limits
    // of 1.1 for textured polygons and 1.2 for meshes. Restoring the precision afterwards leaves
    // fixed notation switched on for the records.
    out << "v" << 1.3 << "\n";
    out.precision(precision);
    if (!out) {
        KtReportError("Unable to write header version.");
        return;
    }
    writeBodiesV1(out);
    if (KtDefaultMessageList.errorSince(mark))
        return;
    // The callback returns nothing and so cannot end the walk. Once ok is false the remaining
    // elements are passed over unwritten, and the message is reported once.
    auto each = [&](auto& list, const char* message) {
        bool ok = true;
        KaForEachPtr(list, [&](auto* e) {
            if (ok && (!e->write(out) || KtDefaultMessageList.errorSince(mark))) {
                KtReportError("%s", message);
                ok = false;
            }
        });
        return ok;
    };
    if (!each(materials, "Unable to write material.") ||
        !each(lightingModels, "Unable to write lighting model.") ||
        !each(lights, "Unable to write light."))
        return;
    // Skips null entries and returns at the first failure, which is either a false result or an
    // error reported during the write.
    auto all = [&](auto& v, const char* message) {
        for (auto* e : v)
            if (e && (!e->write(out) || KtDefaultMessageList.errorSince(mark))) {
                KtReportError("%s", message);
                return false;
            }
        return true;
    };
    if (!all(bones, "Unable to write bone data.") ||
        !all(tmeshes, "Unable to write triangle mesh.") ||
        !all(texturedTMeshes, "Unable to write textured triangle mesh.") ||
        !all(polygons, "Unable to write polygon.") ||
        !all(texturedPolygons, "Unable to write textured polygon.") ||
        !all(flexiblePolygons, "Unable to write flexible polygon."))
        return;
    for (const KaMuscle* m : muscles)
        if (!m->write(out)) {
            KtReportError("Unable to write muscle.");
            return;
        }
}

void KaGraphicModel::writeV1File(const char* path) const {
    // The callback returns true in every case because writeV1 returns nothing; a failed record
    // shows up as an error in the message list passed here.
    KtSaveFile(path, &KtDefaultMessageList,
               {"Unable to open '%s'.", "Unable to write '%s'; the file was left as it was."},
               [&](std::ostream& out) {
                   writeV1(out);
                   return true;
               },
               KtSaveWithStreamNotes);
}

// Reads into a temporary model, so out keeps its old contents if the read reports an error.
void KaReadBodyHierarchy(KaBodyHierarchy& out, std::istream& in) {
    KtMessageMark mark = KtDefaultMessageList.mark();
    KaGraphicModel model;
    model.read(in, KtModelDir());
    if (!KtDefaultMessageList.errorSince(mark))
        model.copyBodiesTo(out);
}

// Goes through readFile, so the failure messages name the path.
void KaReadBodyHierarchy(KaBodyHierarchy& out, const char* path) {
    KtMessageMark mark = KtDefaultMessageList.mark();
    KaGraphicModel model;
    model.readFile(path);
    if (!KtDefaultMessageList.errorSince(mark))
        model.copyBodiesTo(out);
}
