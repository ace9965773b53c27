// Default names of a project's member files: the entry when it is set, otherwise a path
// derived from the project file name, the workspace folders, the problem specification and
// the scaling path style.
#include "project/KhProject.h"

#include <initializer_list>
#include <iostream>
#include <vector>

#include "probdata/KhProbSpec.h"
#include "toolkit/KtDirectories.h"
#include "toolkit/KtEnv.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"

namespace {

// The pieces joined, or null when any of them is null.
KtStr cat(std::initializer_list<KtStr> parts) {
    // Starts empty and not null, so that empty pieces give an empty string; null is kept to mean
    // that a part is unknown. With an unset subject, "/subject/" + s + ".lmt" therefore becomes
    // null and not the misleading "/subject/.lmt".
    KtStr out("");
    for (const KtStr& p : parts) {
        if (p.isNull())
            return KtStr();
        out += p;
    }
    return out;
}

// Passes null through, so the directory methods can wrap a file method without testing its answer.
// The result may also be null for a path that is set, when KtDirName() finds no directory in it.
KtStr dirOf(const KtStr& path) {
    return path.isNull() ? KtStr() : KtDirName(path.chars());
}
KtStr resolved(const KtStr& path) {
    return path.isNull() ? KtStr() : KtResolveCompressedPath(path.chars());
}
// Null counts as missing, so candidate lists may hold paths that cat() could not build.
bool exists(const KtStr& path) {
    return !path.isNull() && KtFileExists(path.chars());
}

// The path or its existing ".gz" or ".Z" variant, looking at each candidate once; `found`
// tells whether any of them exists.
KtStr resolvedExisting(const KtStr& path, bool& found) {
    found = false;
    if (path.isNull())
        return path;
    // The plain name comes first, so it wins when a compressed copy lies beside it. When no
    // candidate exists the path comes back unchanged, for callers that need a name anyway.
    for (const char* suffix : {"", ".gz", ".Z"}) {
        KtStr candidate = path + suffix;
        if (KtFileExists(candidate.chars())) {
            found = true;
            return candidate;
        }
    }
    return path;
}

KtStr stemOf(const KtStr& path) {
    KtStr stem;
    if (!path.isNull())
        KtSplitPath(path.chars(), nullptr, &stem, nullptr);
    return stem;
}

// Sets the default list aside while a step runs, so that the step's messages can be dropped
// or printed without touching what was there before.
class MessageStash {
public:
    MessageStash() : _older(KtDefaultMessageList) { KtDefaultMessageList.clear(); }
    // The step's messages stay, after the older ones.
    void keep() {
        std::vector<const KtMessage*> added;
        // The pointers refer to messages of the default list, so that list may be replaced only
        // after all of them have been copied into the merged one. The copying runs backwards over
        // the collected messages.
        for (const KtMessage* m = KtDefaultMessageList.first(); m; m = m->next())
            added.push_back(m);
        KtMessageList merged(_older);
        for (auto it = added.rbegin(); it != added.rend(); ++it) {
            if ((*it)->isWarning())
                merged.addWarning((*it)->text());
            else
                merged.addError((*it)->text());
        }
        KtDefaultMessageList = merged;
    }
    void drop() { KtDefaultMessageList = _older; }
    // The flush sees only the step's messages, because the older ones were set aside; those come
    // back unprinted.
    void printAndDrop() {
        KtFlushDefaultMessages();
        KtDefaultMessageList = _older;
    }

private:
    // The list as it was before the step. Nothing puts it back on destruction, so every way out of
    // a function that holds a stash has to call keep(), drop() or printAndDrop(), or the older
    // messages are lost.
    KtMessageList _older;
};

// What the located problem specification says about one member.
struct SpecLookup {
    // Set once there is a path to a specification, before it is read; it can be true together with
    // unreadable. A false value means that no specification was located at all.
    bool found = false;
    bool unreadable = false;
    KtStr path;
    // Null when the specification was read but does not name this member; callers then use their
    // own default path.
    KtStr member;
};

// The values index the members array in consultSpec(), so both must keep the same order: kUnscaled
// is 2 and picks unscaledBodyDef, kLimits is 4 and picks limits.
enum SpecMember { kModel, kProbDef, kUnscaled, kScaleDef, kLimits, kSearch };

// Locates the specification through the project's entry or by searching upward from d, reads it
// and picks one member's path. Errors of the read stay on the default message list, so a caller
// that wants them gone must hold a MessageStash around the call.
SpecLookup consultSpec(const KhProject& p, const KtStr& d, const KtStr& problem, SpecMember which) {
    SpecLookup r;
    r.path = KhProject::locateProbSpec(p.problemSpec, d, problem);
    if (r.path.isNull())
        return r;
    r.found = true;
    KhProbSpec spec;
    KtMessageMark m = KtDefaultMessageList.mark();
    spec.readFile(r.path.chars(), &KtDefaultMessageList);
    // Only errors make the specification unreadable; warnings leave it usable. The mark keeps
    // errors from before the read out of the decision.
    if (KtDefaultMessageList.anyErrorSince(m)) {
        r.unreadable = true;
        return r;
    }
    const KtFileTimestamp* members[] = {&spec.model,    &spec.probDef, &spec.unscaledBodyDef,
                                        &spec.scaleDef, &spec.limits,  &spec.searchParameters};
    r.member = members[which]->path;
    return r;
}

void reportUnreadable(const SpecLookup& r, const char* kindMessage) {
    KtReportError("Unable to read problem specification \"%s\".", r.path.chars());
    KtReportError("%s", kindMessage);
}

const char probDefMessage[] = "Unable to determine a reasonable default probdef file name.";
const char limitsMessage[] = "Unable to determine a reasonable default limits file name.";
const char scaleDefMessage[] = "Unable to determine a reasonable default scaledef file name.";
// Used when the specification cannot be read; scaleDefMessage is for a missing problem name or
// capture directory and for an unknown scope.
const char scaleDefReadMessage[] = "Unable to determine a reasonable default scale def file name.";

} // namespace

// Trailing slashes are cut so that callers can append "/subject" and the like: "/data//" becomes
// "/data". A lone "/" is kept.
KtStr KhWorkspaceDir(KtDirectories& dirs) {
    KtStr d = dirs.dataDir();
    while (d.length() > 1 && d.chars()[d.length() - 1] == '/')
        d = d.dropRight(1);
    return d;
}
KtStr KhWorkspaceDir() {
    return KhWorkspaceDir(KtDirectories::instance());
}
KtStr KhSubjectsDir(KtDirectories& dirs) {
    return KhWorkspaceDir(dirs) + "/subject";
}
KtStr KhSubjectsDir() {
    return KhSubjectsDir(KtDirectories::instance());
}
KtStr KhCaptureTmpDir() {
    return KhWorkspaceDir() + "/capture/tmp/";
}

// Tries the directory itself and then each parent. From "/a/b" with "/probspec/x.psp" it looks at
// "/a/b/probspec/x.psp", "/a/probspec/x.psp" and "/probspec/x.psp". The relative path must begin
// with a slash, since none is put in between. Null when no candidate exists.
KtStr KhFindUpward(const KtStr& directory, const KtStr& relativePath) {
    KtStr dir = directory;
    while (!dir.isNull()) {
        // The root adds nothing of its own, or the candidate would begin with two slashes.
        KtStr candidate = (dir == "/" ? KtStr("") : dir) + relativePath;
        if (KtFileExists(candidate.chars()))
            return candidate;
        dir = KtDirName(dir.chars());
    }
    return KtStr();
}

void KhProject::setFileName(const KtStr& name) {
    // The name is made absolute before the comparison, so another spelling that leads to the same
    // absolute path notes no change.
    KtStr abs = name.isNull() ? KtStr() : KtAbsolutePath(name.chars());
    if (abs == fileName)
        return;
    fileName = abs;
    noteChange("File Name");
}

// The base name without ".prj": "/cap/walk.prj" gives "walk". Another ending stays, and so does a
// file called just ".prj", which would otherwise leave an empty name. Null while the project has
// no file name, which most of the defaults below pass on as their own null.
KtStr KhProject::projectName() const {
    if (fileName.isNull())
        return KtStr();
    KtStr base = KtBaseName(fileName.chars());
    if (base.length() > 4 && base.endsWith(".prj"))
        return base.dropRight(4);
    return base;
}

// The part of the project name before its first dot: "s1.walk.prj" has the project name "s1.walk"
// and the subject "s1". A name that begins with a dot has no subject and gives null.
KtStr KhProject::subjectName() const {
    KtStr n = projectName();
    if (n.isNull() || (n.length() > 0 && n.chars()[0] == '.'))
        return KtStr();
    int dot;
    return n.findChar('.', &dot) ? n.left(dot) : n;
}

// The raw data entry decides first, by its directory, with "." for a bare file name. Otherwise it
// is a folder beside the project file that bears the project's name: "/cap/walk.prj" gives
// "/cap/walk". It is not checked for existence.
KtStr KhProject::captureDir() const {
    if (!rawData.isNull()) {
        KtStr d = KtDirName(rawData.chars());
        return d.isNull() ? KtStr(".") : d;
    }
    if (fileName.isNull())
        return KtStr();
    return cat({KtDirName(fileName.chars()), "/", projectName()});
}

// Taken from the specification entry, then the problem definition entry, then the plain type. The
// first path that is set decides, even if its name is too short and gives null.
KtStr KhProject::problemName() const {
    auto fromPath = [](const KtStr& path) {
        KtStr base = KtBaseName(path.chars());
        if (base.length() <= 3)
            return KtStr();
        // Cuts four characters, a dot and a three-letter extension, whatever they are: "run.psp"
        // gives "run".
        return base.dropRight(4);
    };
    if (!problemSpec.isNull())
        return fromPath(problemSpec);
    if (!problemDef.isNull())
        return fromPath(problemDef);
    return problemType;
}

// The part of the raw data's path between the capture directory and the capture's own folder. With
// "/data/capture/" as capture directory, "/data/capture/day1/walk/walk.raw" gives "day1". The
// result is empty, not null, when the data lies elsewhere or directly below, so scalingPath() only
// has to test its length.
KtStr KhProject::captureSubDir() const {
    if (rawData.isNull())
        return KtStr("");
    KtStr g = dirOf(dirOf(rawData));
    KtStr capture = KtCaptureDir();
    if (g.isNull() || g.length() < capture.length() || g.comparePrefix(capture.chars()) != 0)
        return KtStr("");
    return g.dropLeft(capture.length());
}

// A file named after the raw data, beside it: "/c/walk/walk.raw" with ".ppf" gives
// "/c/walk/walk.ppf". Without raw data the project file "/c/walk.prj" leads to the same path,
// through a folder named after its stem.
KtStr KhProject::captureStemFile(const char* extension) const {
    KtStr dir, stem;
    if (rawData.isNull()) {
        if (fileName.isNull())
            return KtStr();
        KtSplitPath(fileName.chars(), &dir, &stem, nullptr);
        return KtJoinPath(KtJoinPath(dir, stem.chars()), (stem + extension).chars());
    }
    KtSplitPath(rawData.chars(), &dir, &stem, nullptr);
    return KtJoinPath(dir, (stem + extension).chars());
}

// Unlike captureStemFile(), this takes the project name even when raw data is set, so it is null
// for a project without a file name.
KtStr KhProject::captureNamedFile(const char* extension) const {
    return cat({captureDir(), "/", projectName(), extension});
}

// Places a name under a scaling directory. In the "match_capture" style the capture's subfolder
// goes in between: "/data/subject" with "day1" gives "/data/subject/day1/" and the name. Unset and
// "flat" join directly, and any other style is noted on the errors stream and treated as flat.
KtStr KhProject::scalingPath(const KtStr& directory, const KtStr& name, KtAbstractEnv& env,
                             std::ostream& errors) const {
    if (directory.isNull() || name.isNull())
        return KtStr();
    KtStr style = KtGetEnvVar(env, "TOVAK_SCALING_PATH_STYLE");
    if (style == "match_capture") {
        KtStr sub = captureSubDir();
        KtStr dir = sub.length() > 0 ? KtJoinPath(directory, sub.chars()) : directory;
        return KtJoinPath(dir, name.chars());
    }
    if (!style.isNull() && style != "flat")
        errors << "Unknown value for TOVAK_SCALING_PATH_STYLE: " << style << "\n";
    return KtJoinPath(directory, name.chars());
}

// Turns a name given by a user into a project path. A name that starts with '.' or '/' is returned
// untouched. Otherwise "walk" becomes "walk.prj", is looked for relative to the current directory,
// and falls back to the capture directory without a check that it exists there.
KtStr KhProject::resolveProjectPath(const KtStr& name) {
    if (name.isNull())
        return KtStr();
    if (name.length() > 0 && (name.chars()[0] == '.' || name.chars()[0] == '/'))
        return name;
    KtStr n = name;
    if (!(n.length() > 3 && n.endsWith(".prj")))
        n += ".prj";
    if (KtFileExists(n.chars()))
        return KtAbsolutePath(n.chars());
    return KtCaptureDir() + n;
}

// A set entry is returned as it is, without a look at the disk, so a bad entry only shows when the
// file is read. The search by problem name returns existing files only.
KtStr KhProject::locateProbSpec(const KtStr& entry, const KtStr& startDir, const KtStr& problem) {
    if (!entry.isNull())
        return entry;
    if (problem.isNull())
        return KtStr();
    return KhFindUpward(startDir, "/probspec/" + problem + ".psp");
}

// ---------------------------------------------------------------------------------------------

KtStr KhProject::rawDataFile() const {
    // The project name is required even when the entry is set, so a project without a file name
    // gives null here.
    KtStr n = projectName();
    if (n.isNull())
        return KtStr();
    if (!rawData.isNull())
        return resolved(rawData);
    return resolved(cat({captureDir(), "/", n, ".raw"}));
}
KtStr KhProject::rawDataDir() const {
    // Falls back to the capture directory, which needs no project name when raw data is set: with
    // "/c/walk/walk.raw" and no file name this gives "/c/walk", while rawDataFileDir() gives null.
    KtStr f = rawDataFile();
    return f.isNull() ? captureDir() : dirOf(f);
}
KtStr KhProject::rawDataFileDir() const {
    return dirOf(rawDataFile());
}

// Follows rawDataFile(): null without a project name, then the entry, then the default in the
// capture directory, with the compressed variant looked up for both.
KtStr KhProject::globIdFile() const {
    KtStr n = projectName();
    if (n.isNull())
        return KtStr();
    if (!globIds.isNull())
        return resolved(globIds);
    return resolved(cat({captureDir(), "/", n, ".gid"}));
}
KtStr KhProject::globIdDir() const {
    KtStr f = globIdFile();
    return f.isNull() ? captureDir() : dirOf(f);
}
KtStr KhProject::globIdFileDir() const {
    return dirOf(globIdFile());
}

KtStr KhProject::rawDataMaskFile() const {
    return rawDataMask.isNull() ? captureStemFile(".rdmask") : rawDataMask;
}

// The entry and the default are both returned as they stand, with no lookup of a compressed
// variant as for raw data and motion.
KtStr KhProject::threeDDataFile() const {
    if (!threeDData.isNull())
        return threeDData;
    return cat({captureDir(), "/", projectName(), ".3d"});
}
KtStr KhProject::threeDDataDir() const {
    return threeDData.isNull() ? captureDir() : dirOf(threeDData);
}

KtStr KhProject::motionFile() const {
    if (!motion.isNull())
        return resolved(motion);
    return resolved(cat({captureDir(), "/", projectName(), ".kmo"}));
}
KtStr KhProject::motionDir() const {
    return dirOf(motionFile());
}

KtStr KhProject::refinedMotionFile() const {
    return resolved(cat({captureDir(), "/", projectName(), ".refine.kmo"}));
}

KtStr KhProject::imagesDir() const {
    // Without a project name the images go to one folder shared by the workspace; otherwise each
    // capture has its own.
    if (projectName().isNull())
        return KhWorkspaceDir() + "/capture/images";
    return cat({captureDir(), "/images"});
}

KtStr KhProject::markerFile() const {
    KtStr n = projectName();
    return n.isNull() ? KtStr() : KtJoinPath(KtMarkerDir(), n.chars(), "mkr");
}

KtStr KhProject::bodyDefDir() const {
    KtStr subjects = KhSubjectsDir();
    if (bodyDef.isNull())
        return subjects;
    KtStr d = dirOf(bodyDef);
    // The entry's directory is used only if it exists; a stale path falls back to the subjects
    // folder.
    return exists(d) ? d : subjects;
}

KtStr KhProject::ppfFile() const {
    // Named after the body definition and placed by bodyDefDir(), so the file moves to the
    // subjects folder when the entry's own directory is missing. Without a body definition it is
    // named after the capture.
    KtStr stem = stemOf(bodyDef);
    if (!bodyDef.isNull() && !stem.isNull())
        return bodyDefDir() + "/" + stem + ".ppf";
    return captureStemFile(".ppf");
}

KtStr KhProject::calibrationDir() const {
    return calibration.isNull() ? KhWorkspaceDir() + "/calib/" : dirOf(calibration);
}
KtStr KhProject::calibrationVolume() const {
    // Not symmetrical: a set entry gives the calibration file itself, an unset one gives a folder.
    return calibration.isNull() ? KhWorkspaceDir() + "/volume/" : calibration;
}
KtStr KhProject::probSpecDir() const {
    return problemSpec.isNull() ? KhWorkspaceDir() + "/probspec/" : dirOf(problemSpec);
}

KtStr KhProject::estPositionFile() const {
    if (!estPosition.isNull())
        return estPosition;
    // The default depends on the problem name alone: "run" gives "/probspec/run/run.3d" in the
    // workspace. estPositionDir() does not follow it and falls back to the capture directory.
    KtStr p = problemName();
    if (p.isNull()) {
        KtReportError("Unable to determine a reasonable default 3d estimate file name.");
        return KtStr();
    }
    return KhWorkspaceDir() + "/probspec/" + p + "/" + p + ".3d";
}
KtStr KhProject::estPositionDir() const {
    return estPosition.isNull() ? captureDir() : dirOf(estPosition);
}

KtStr KhProject::measuredFile() const {
    if (!measured.isNull())
        return measured;
    KtStr s = subjectName();
    if (s.isNull())
        return KtStr();
    KtStr d = KhWorkspaceDir();
    KtStr a = d + "/subject/" + s + "/" + s + ".mea";
    // A file in the subject's own folder wins if it exists. If not, the path directly under
    // "subject" is returned whether or not it exists, so callers still get a name.
    return exists(a) ? a : d + "/subject/" + s + ".mea";
}
KtStr KhProject::measuredDir() const {
    return dirOf(measuredFile());
}

// Goes from the most specific to the most general: the entry, an existing file of the capture, an
// existing file of the subject, the specification's member, and last the problem's default path.
// Only the two candidates in the middle are checked on disk.
KtStr KhProject::limitsFile() const {
    if (!limits.isNull())
        return limits;
    KtStr d = KhWorkspaceDir();
    KtStr s = subjectName();
    KtStr candidates[] = {cat({captureDir(), "/", projectName(), ".lmt"}),
                          cat({d, "/subject/", s, "/", s, ".lmt"})};
    for (const KtStr& c : candidates)
        if (exists(c))
            return c;
    KtStr p = problemName();
    if (p.isNull()) {
        KtReportError(limitsMessage);
        return KtStr();
    }
    SpecLookup r = consultSpec(*this, d, p, kLimits);
    // An unreadable specification ends the search with null; the default path is for one that was
    // not located or does not name a limits file.
    if (r.unreadable) {
        reportUnreadable(r, limitsMessage);
        return KtStr();
    }
    if (!r.member.isNull())
        return r.member;
    return d + "/probspec/" + p + "/" + p + ".lmt";
}

// Walks the same steps as limitsFile() but is content with less: without a problem name or a
// located specification it returns the general probspec folder and reports nothing. A project with
// neither a capture directory nor a name gives null at once, unless the entry is set.
KtStr KhProject::limitsDir() const {
    if (!limits.isNull())
        return dirOf(limits);
    KtStr c = captureDir();
    KtStr n = projectName();
    if (c.isNull() || n.isNull())
        return KtStr();
    KtStr d = KhWorkspaceDir();
    KtStr s = subjectName();
    KtStr candidates[] = {cat({c, "/", n, ".lmt"}), cat({d, "/subject/", s, "/", s, ".lmt"})};
    for (const KtStr& cand : candidates)
        if (exists(cand))
            return dirOf(cand);
    KtStr p = problemName();
    if (p.isNull())
        return d + "/probspec/";
    SpecLookup r = consultSpec(*this, d, p, kLimits);
    if (!r.found)
        return d + "/probspec/";
    if (r.unreadable) {
        reportUnreadable(r, limitsMessage);
        return KtStr();
    }
    return r.member.isNull() ? d + "/probspec/" : dirOf(r.member);
}

KtStr KhProject::limitsFileFor(int scope, KtDirectories& dirs) const {
    // Names the file that belongs to one scope, without looking at the limits entry and without
    // checking that the file exists.
    KtStr d = KhWorkspaceDir(dirs);
    switch (scope) {
    case Capture:
        return captureNamedFile(".lmt");
    case Subject: {
        KtStr s = subjectName();
        return cat({d, "/subject/", s, "/", s, ".lmt"});
    }
    case Problem: {
        KtStr p = problemName();
        if (p.isNull())
            return KtStr();
        // Here an unreadable specification is no failure: its messages are dropped and the folder
        // of the problem definition entry is tried. After a readable one the messages, such as
        // warnings, are kept.
        MessageStash stash;
        SpecLookup r = consultSpec(*this, d, p, kLimits);
        if (r.unreadable)
            stash.drop();
        else
            stash.keep();
        if (!r.unreadable && !r.member.isNull())
            return r.member;
        if (!problemDef.isNull())
            return KtJoinPath(dirOf(problemDef), (p + ".lmt").chars());
        return KtStr();
    }
    default:
        return KtStr();
    }
}
KtStr KhProject::limitsFileFor(int scope) const {
    return limitsFileFor(scope, KtDirectories::instance());
}
KtStr KhProject::limitsDirFor(int scope, KtDirectories& dirs) const {
    return dirOf(limitsFileFor(scope, dirs));
}
KtStr KhProject::limitsDirFor(int scope) const {
    return dirOf(limitsFileFor(scope));
}

KtStr KhProject::probDefFile() const {
    if (!problemDef.isNull())
        return problemDef;
    KtStr p = problemName();
    if (p.isNull()) {
        KtReportError(probDefMessage);
        return KtStr();
    }
    KtStr d = KhWorkspaceDir();
    // With the older messages set aside, the errors of an unreadable specification can be printed
    // at once without printing the older ones too. Callers then see only the null result, as the
    // list is back to what it was.
    MessageStash stash;
    SpecLookup r = consultSpec(*this, d, p, kProbDef);
    if (r.unreadable) {
        reportUnreadable(r, probDefMessage);
        stash.printAndDrop();
        return KtStr();
    }
    stash.keep();
    if (!r.member.isNull())
        return r.member;
    return d + "/probspec/" + p + "/" + p + ".pdf";
}

KtStr KhProject::probDefFileIfKnown() const {
    // Stays null, without an error, unless the definition or the type is set. A project with only
    // a specification entry gets null here, although probDefFile() could derive a path for it.
    if (problemDef.isNull() && problemType.isNull())
        return KtStr();
    return probDefFile();
}

KtStr KhProject::probDefDir() const {
    KtStr d = KhWorkspaceDir();
    KtStr p = problemName();
    if (p.isNull())
        return d + "/probspec/";
    SpecLookup r = consultSpec(*this, d, p, kProbDef);
    // A problem without a specification, or with one that names no definition, gets its own folder
    // below "probspec"; without a problem name it is the "probspec" folder itself.
    if (!r.found)
        return d + "/probspec/" + p + "/";
    if (r.unreadable) {
        reportUnreadable(r, probDefMessage);
        return KtStr();
    }
    return r.member.isNull() ? d + "/probspec/" + p + "/" : dirOf(r.member);
}

KtStr KhProject::probDefFileFor(int scope) const {
    // A set entry answers for every scope, even one that the switch below does not know.
    if (!problemDef.isNull())
        return problemDef;
    KtStr d = KhWorkspaceDir();
    switch (scope) {
    case Subject: {
        KtStr s = subjectName();
        return cat({d, "/subject/", s, "/", s, ".pdf"});
    }
    case Capture: {
        KtStr c = captureDir();
        if (c.isNull())
            return KtStr();
        KtStr name = projectName();
        // A project that was never saved can still have raw data; its base name then stands in for
        // the project name, so "walk.raw" gives "walk.pdf" beside it.
        if (name.isNull() && !rawData.isNull()) {
            KtStr base = KtBaseName(rawData.chars());
            name = base.length() > 4 && base.endsWith(".raw") ? base.dropRight(4) : base;
        }
        return cat({c, "/", name, ".pdf"});
    }
    case Problem: {
        KtStr p = problemName();
        return cat({d, "/probspec/", p, "/", p, ".pdf"});
    }
    default:
        return KtStr();
    }
}
KtStr KhProject::probDefDirFor(int scope) const {
    return dirOf(probDefFileFor(scope));
}

KtStr KhProject::scaleDefFile() const {
    if (!scaleDef.isNull())
        return scaleDef;
    KtStr n = projectName();
    if (n.isNull())
        return KtStr();
    KtStr d = KhWorkspaceDir();
    // The subject folder is looked up by the whole project name here, not by the part before the
    // first dot.
    KtStr a = d + "/subject/" + n + "/" + n + ".sdf";
    if (exists(a))
        return a;
    KtStr p = problemName();
    if (p.isNull()) {
        KtReportError(scaleDefMessage);
        return KtStr();
    }
    SpecLookup r = consultSpec(*this, d, p, kScaleDef);
    if (r.unreadable) {
        reportUnreadable(r, scaleDefReadMessage);
        return KtStr();
    }
    if (!r.member.isNull())
        return r.member;
    // Only when no specification was located does the problem definition's place count:
    // "/p/run.pdf" gives "/p/run.sdf". A specification that was read but names no scale definition
    // leads to the default below.
    if (!r.found && !problemDef.isNull())
        return KtJoinPath(dirOf(problemDef), stemOf(problemDef).chars(), "sdf");
    return d + "/probspec/" + p + "/" + p + ".sdf";
}

KtStr KhProject::scaleDefDir() const {
    KtStr f = scaleDefFile();
    // When scaleDefFile() gives null, any error it reported stays on the message list although a
    // folder is returned.
    return f.isNull() ? KhWorkspaceDir() + "/probspec" : dirOf(f);
}

KtStr KhProject::scaleDefFileFor(int scope, KtDirectories& dirs) const {
    if (!scaleDef.isNull())
        return scaleDef;
    KtStr d = KhWorkspaceDir(dirs);
    switch (scope) {
    case Subject: {
        KtStr stem = stemOf(fileName);
        if (stem.isNull())
            return KtStr();
        // The subject is the stem up to its first dot, so a project file "s1.walk.prj" leads to
        // "s1/s1.sdf" below the subjects folder, placed according to the scaling path style.
        int dot;
        if (stem.findChar('.', &dot))
            stem = stem.left(dot);
        KtSystemEnv env;
        return scalingPath(KhSubjectsDir(dirs), stem + "/" + stem + ".sdf", env, std::cerr);
    }
    case Capture: {
        KtStr c = captureDir();
        if (c.isNull()) {
            KtReportError(scaleDefMessage);
            return KtStr();
        }
        // Slashes at the end are cut before one is added; a directory that is just "/" is kept.
        while (c.length() > 1 && c.chars()[c.length() - 1] == '/')
            c = c.dropRight(1);
        return cat({c, "/", projectName(), ".sdf"});
    }
    case Problem: {
        KtStr p = problemName();
        if (p.isNull()) {
            KtReportError(scaleDefMessage);
            return KtStr();
        }
        SpecLookup r = consultSpec(*this, d, p, kScaleDef);
        if (r.unreadable) {
            reportUnreadable(r, scaleDefReadMessage);
            return KtStr();
        }
        if (!r.member.isNull())
            return r.member;
        return d + "/probspec/" + p + ".sdf";
    }
    default:
        KtReportError(scaleDefMessage);
        return KtStr();
    }
}
KtStr KhProject::scaleDefFileFor(int scope) const {
    return scaleDefFileFor(scope, KtDirectories::instance());
}
KtStr KhProject::scaleDefDirFor(int scope, KtDirectories& dirs) const {
    return dirOf(scaleDefFileFor(scope, dirs));
}
KtStr KhProject::scaleDefDirFor(int scope) const {
    return dirOf(scaleDefFileFor(scope));
}

KtStr KhProject::unscaledBodyDefFile() const {
    if (!unscaledBodyDef.isNull())
        return unscaledBodyDef;
    const char message[] = "Unable to determine a reasonable default unscaled file name.";
    KtStr p = problemName();
    if (p.isNull()) {
        KtReportError(message);
        return KtStr();
    }
    KtStr d = KhWorkspaceDir();
    SpecLookup r = consultSpec(*this, d, p, kUnscaled);
    // The two defaults differ: without a specification the file is "run/run.bdf" below "probspec",
    // and with one that names no unscaled body it is "run.bdf" directly there.
    if (!r.found)
        return d + "/probspec/" + p + "/" + p + ".bdf";
    if (r.unreadable) {
        reportUnreadable(r, message);
        return KtStr();
    }
    return r.member.isNull() ? d + "/probspec/" + p + ".bdf" : r.member;
}

KtStr KhProject::searchParamsFile() const {
    if (!searchParams.isNull())
        return searchParams;
    const char message[] = "Unable to determine a reasonable default search params file name.";
    KtStr p = problemName();
    if (p.isNull()) {
        KtReportError(message);
        return KtStr();
    }
    KtStr d = KhWorkspaceDir();
    SpecLookup r = consultSpec(*this, d, p, kSearch);
    // A specification that was not located leaves the member null, so it ends at the same default
    // as one that does not name the file.
    if (r.unreadable) {
        reportUnreadable(r, message);
        return KtStr();
    }
    return r.member.isNull() ? d + "/probspec/" + p + "/" + p + ".sch" : r.member;
}

KtStr KhProject::graphicsModelFile() const {
    if (!gfxModel.isNull())
        return gfxModel;
    const char message[] = "Unable to determine a reasonable default graphics model file name.";
    KtStr p = problemName();
    if (p.isNull()) {
        KtReportError(message);
        return KtStr();
    }
    KtStr d = KhWorkspaceDir();
    SpecLookup r = consultSpec(*this, d, p, kModel);
    if (r.unreadable) {
        reportUnreadable(r, message);
        return KtStr();
    }
    // Only the default path is tried for a compressed variant; the entry and the specification's
    // member are returned as written.
    return r.member.isNull() ? resolved(d + "/model/" + p + ".mdl") : r.member;
}

namespace {

// The directory of a file default; when there is none, the fallback folder, with the file
// operation's messages dropped and older messages kept.
template <class F> KtStr dirOrFallback(F file, const KtStr& fallback) {
    MessageStash stash;
    KtStr f = file();
    // A null answer comes with errors about a missing default, which no longer matter once the
    // fallback is used. After a success the messages are kept.
    if (f.isNull()) {
        stash.drop();
        return fallback;
    }
    stash.keep();
    return dirOf(f);
}

} // namespace

KtStr KhProject::unscaledBodyDefDir() const {
    return dirOrFallback([this] { return unscaledBodyDefFile(); }, KhWorkspaceDir() + "/probspec/");
}
KtStr KhProject::searchParamsDir() const {
    return dirOrFallback([this] { return searchParamsFile(); }, KhWorkspaceDir() + "/probspec/");
}
KtStr KhProject::graphicsModelDir() const {
    return dirOrFallback([this] { return graphicsModelFile(); }, KhWorkspaceDir() + "/model/");
}

KtStr KhProject::searchParamsFileFor(int scope) const {
    // The capture scope ignores the entry and always names the capture's own file; every other
    // scope gets the usual default.
    return scope == Capture ? captureNamedFile(".sch") : searchParamsFile();
}

KtStr KhProject::bodyDefFileFor(int scope) const {
    if (!bodyDef.isNull())
        return bodyDef;
    if (scope == Problem) {
        KtStr p = problemName();
        return cat({KhWorkspaceDir(), "/probspec/", p, "/", p, ".bdf"});
    }
    if (scope == Capture)
        return cat({captureDir(), "/", subjectName(), ".bdf"});
    return KtStr();
}
KtStr KhProject::bodyDefDirFor(int scope) const {
    // bodyDefFileFor() has no default for the subject scope, so its folder is given here directly.
    if (scope == Subject)
        return KhWorkspaceDir() + "/subject/";
    return dirOf(bodyDefFileFor(scope));
}

// The folder that holds a scope's body definitions. The problem and subject scopes take the
// directory of their entry when it is set; the subject default goes through scalingPath() with the
// subject's name as the last folder, so it depends on the path style in env.
KtStr KhProject::modelsDirFor(int scope, KtDirectories& dirs, KtAbstractEnv& env,
                              std::ostream& errors) const {
    switch (scope) {
    case Problem:
        if (!problemDef.isNull())
            return dirOf(problemDef);
        return cat({KhWorkspaceDir(dirs), "/probspec/", problemName()});
    case Subject:
        if (!bodyDef.isNull())
            return dirOf(bodyDef);
        return scalingPath(KhSubjectsDir(dirs), subjectName(), env, errors);
    case Capture:
        return captureDir();
    default:
        return KtStr();
    }
}
KtStr KhProject::modelsDirFor(int scope, KtDirectories& dirs) const {
    // The environment comes from the directories object, so the folder and the path style are
    // looked up in the same place.
    return modelsDirFor(scope, dirs, dirs.env(), std::cerr);
}
KtStr KhProject::modelsDirFor(int scope) const {
    return modelsDirFor(scope, KtDirectories::instance());
}

KtStr KhProject::modelsFileFor(int scope, KtDirectories& dirs) const {
    KtStr folder = modelsDirFor(scope, dirs);
    // The file bears the name that matches its scope. An unknown scope leaves both folder and name
    // null and gives null.
    KtStr name = scope == Subject   ? subjectName()
                 : scope == Problem ? problemName()
                 : scope == Capture ? projectName()
                                    : KtStr();
    if (folder.isNull() || name.isNull())
        return KtStr();
    return KtJoinPath(folder, (name + ".bdf").chars());
}
KtStr KhProject::modelsFileFor(int scope) const {
    return modelsFileFor(scope, KtDirectories::instance());
}

KtStr KhProject::sysVarPredictionFile() const {
    // The problem name only decides whether there is a default at all; the paths are built from
    // the project name.
    if (problemName().isNull()) {
        KtReportError("Unable to determine a reasonable default sysvar prediction file name.");
        return KtStr();
    }
    KtStr d = KhWorkspaceDir();
    KtStr n = projectName();
    // The subject folder is used only if the file or a compressed variant exists there. The
    // probspec path is the last resort and is returned even when nothing exists.
    bool found;
    KtStr a = resolvedExisting(cat({d, "/subject/", n, "/", n, ".kmo"}), found);
    if (found)
        return a;
    return resolved(cat({d, "/probspec/", n, "/", n, ".kmo"}));
}
KtStr KhProject::sysVarPredictionDir() const {
    return dirOf(sysVarPredictionFile());
}

KtStr KhProject::graphicScalingFile(KtDirectories& dirs, KtAbstractEnv& env,
                                    std::ostream& errors) const {
    if (!gfxScaling.isNull())
        return gfxScaling;
    // The default is named after the subject, so captures of one subject share a scaling file in
    // the flat style, while "match_capture" separates them by capture subfolder.
    KtStr s = subjectName();
    if (s.isNull())
        return KtStr();
    return scalingPath(dirs.scalingDir(), s + ".scl", env, errors);
}
KtStr KhProject::graphicScalingFile(KtAbstractEnv& env, std::ostream& errors) const {
    return graphicScalingFile(KtDirectories::instance(), env, errors);
}
KtStr KhProject::graphicScalingFile() const {
    KtSystemEnv env;
    return graphicScalingFile(env, std::cerr);
}
KtStr KhProject::graphicScalingDir() const {
    return dirOf(graphicScalingFile());
}
