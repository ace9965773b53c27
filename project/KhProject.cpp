// The project record: the entry-type table, change notes, setters, resets, equality, the
// file time, the removal of a project's files and the user values.
#include "project/KhProject.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <vector>

#include "project/KhProjectEntries.h"
#include "toolkit/KtDirectories.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"

namespace {

// Builds the lookup record of a single-value entry; the leading 0 sets it apart from the 1 that
// section() writes. When altName is given, both names are accepted on reading, but writtenTag()
// prefers altName for output.
EntryTypeLookupRec_t value(const char* name, int type, const char* altName = nullptr) {
    return {0, name, altName, type};
}
EntryTypeLookupRec_t section(const char* name, int type) {
    return {1, name, nullptr, type};
}

// Makes a row for an entry held as text. The member is kept as a pointer to member, so one static
// table serves each project object. With the defaults, the value is stored as given and unsetting
// makes it null; cleared names a second text that has to be dropped along with this one.
KhEntryRow pathRow(EntryTypeLookupRec_t lookup, int place, KtStr KhProject::*member,
                   KhPathExpansion expansion, const char* note,
                   KhPathStore store = KhPathStore::Text, KhPathReset reset = KhPathReset::ToNull,
                   KtStr KhProject::*cleared = nullptr) {
    // The empty braces value-initialise the row, so the fields that belong to other kinds keep
    // their defaults. unsetEntry() depends on this for cleared, which it tests before using.
    KhEntryRow row{};
    row.lookup = lookup;
    row.filePlace = place;
    row.kind = KhEntryKind::Path;
    row.note = note;
    row.text = member;
    row.expansion = expansion;
    row.store = store;
    row.reset = reset;
    row.cleared = cleared;
    return row;
}

// Makes a row for a whole-number entry. Int and Float rows share one initial field, so the int
// travels as a float and unsetEntry() casts it back. A starting value must therefore be one that a
// float holds exactly: -1 becomes -1.0f and returns as -1, but beyond 16777216 some ints would
// come back changed.
KhEntryRow intRow(EntryTypeLookupRec_t lookup, int place, int KhProject::*member, int initial,
                  const char* note) {
    KhEntryRow row{};
    row.lookup = lookup;
    row.filePlace = place;
    row.kind = KhEntryKind::Int;
    row.note = note;
    row.whole = member;
    row.initial = float(initial);
    return row;
}

// Makes a row for a float entry. The positive flag is merely carried in the row here; in the table
// below the display gamma row alone sets it.
KhEntryRow floatRow(EntryTypeLookupRec_t lookup, int place, float KhProject::*member, float initial,
                    const char* note, bool positive = false) {
    KhEntryRow row{};
    row.lookup = lookup;
    row.filePlace = place;
    row.kind = KhEntryKind::Float;
    row.note = note;
    row.real = member;
    row.initial = initial;
    row.positive = positive;
    return row;
}

// Makes a row for an entry with its own handlers. The address of the handlers is kept, not a copy,
// so they must live as long as the static table; a temporary passed here would leave a dangling
// pointer. Such a row has no member, note or initial value, so code must look at kind before using
// those fields.
KhEntryRow ownRow(EntryTypeLookupRec_t lookup, int place, const KhEntryHandlers& handlers) {
    KhEntryRow row{};
    row.lookup = lookup;
    row.filePlace = place;
    row.kind = KhEntryKind::Own;
    row.own = &handlers;
    return row;
}

using P = KhProject;
using E = KhProjectEntries;
const KhPathExpansion verbatim = KhPathExpansion::Verbatim;
const KhPathExpansion reader = KhPathExpansion::Reader;
const KhPathExpansion process = KhPathExpansion::Process;
const KhPathStore text = KhPathStore::Text;
const KhPathStore stripped = KhPathStore::Stripped;
const KhPathReset toNull = KhPathReset::ToNull;
const KhPathReset throughStore = KhPathReset::ThroughStore;

// The rows in the reader's order: the 54 rows up to GUIDE_WEIGHT_SCALE, then the six
// system-variable curve rows. The second number is the entry's place in the written file.
KtDArray<KhEntryRow> buildRows() {
    // Written places must stay unique, and -1 keeps an entry out of the written order:
    // PROJECT_IS_TEMPORARY and GUIDE_WEIGHT_SCALE have it. Reading and writing order differ on
    // purpose of the number alone, for example POINT_POSITIONS (15) stands before RAW_DATA_MASK
    // (14). The note texts equal those passed by the matching setters, so that a change by either
    // route is recorded once. The PROBLEM_TYPE row names problemDef as the text to clear with it.
    const KhEntryRow rows[] = {
        ownRow(section("NOTES", P::NOTES), 32, E::notes),
        pathRow(value("PROBLEM_SPEC", P::PROBLEM_SPEC), 0, &P::problemSpec, process,
                "Problem Specification File"),
        pathRow(value("PROBLEM_TYPE", P::PROBLEM_TYPE), 1, &P::problemType, process, "Problem Type",
                text, toNull, &P::problemDef),
        pathRow(value("PROBLEM_DEF", P::PROBLEM_DEF), 2, &P::problemDef, reader,
                "Problem Definition File"),
        pathRow(value("MEASURED_INSTRUMENT", P::MEASURED_INSTRUMENT), 3, &P::measuredInstrument,
                process, "Measured Instrument File"),
        pathRow(value("CALIBRATION", P::CALIBRATION), 4, &P::calibration, reader,
                "Calibration File"),
        pathRow(value("ACQUISITION_HOST", P::ACQUISITION_HOST), 5, &P::acquisitionHost, process,
                "Acquisition Host"),
        ownRow(value("THRESHOLDS", P::THRESHOLDS), 6, E::thresholds),
        intRow(value("NUM_CAMERAS", P::NUM_CAMERAS), 7, &P::numCameras, -1, "Number of Cameras"),
        intRow(value("FIELDS_PER_SEC", P::FRAMES_PER_SEC, "FRAMES_PER_SEC"), 8, &P::framesPerSec,
               -1, "Frames Per Second"),
        pathRow(value("FIRST_FIELD_TC", P::FIRST_FRAME_TC, "FIRST_FRAME_TC"), 9, &P::firstFrameTc,
                verbatim, "First Frame Timecode"),
        pathRow(value("MEASURED", P::MEASURED), 10, &P::measured, process, "Measured File"),
        pathRow(value("SCALE_DEF", P::SCALE_DEF), 11, &P::scaleDef, process,
                "Scale Definition File"),
        pathRow(value("UNSCALED_MODELS", P::UNSCALED_BODY_DEF, "UNSCALED_BODY_DEF"), 12,
                &P::unscaledBodyDef, process, "Unscaled Body Definition File"),
        pathRow(value("RAW_DATA", P::RAW_DATA), 13, &P::rawData, reader, "Raw Data File", stripped,
                throughStore),
        pathRow(value("POINT_POSITIONS", P::POINT_POSITIONS), 15, &P::pointPositions, process,
                "Point Positions", text, throughStore),
        pathRow(value("RAW_DATA_MASK", P::RAW_DATA_MASK), 14, &P::rawDataMask, process,
                "Raw Data Mask File", text, throughStore),
        pathRow(value("DEVICE_DATA", P::DEVICE_DATA), 16, &P::deviceData, process,
                "Device Data File", text, throughStore),
        ownRow(section("DEVICE", P::DEVICE), 55, E::device),
        pathRow(value("IMAGES_DIR", P::IMAGES_DIR), 17, &P::imagesDirectory, process,
                "Images Directory", text, throughStore),
        pathRow(value("SCANS_DIR", P::SCANS_DIR), 18, &P::scansDir, process, "Scans Directory",
                text, throughStore),
        pathRow(value("MAPPING", P::GLOB_IDS, "GLOB_IDS"), 19, &P::globIds, reader, "Glob Id File",
                stripped, throughStore),
        pathRow(value("THREEDDATA", P::THREEDDATA), 20, &P::threeDData, process, "3D Data File"),
        pathRow(value("MODELS", P::BODY_DEF, "BODY_DEF"), 21, &P::bodyDef, reader,
                "Body Definition File"),
        pathRow(value("LIMITS", P::LIMITS), 22, &P::limits, reader, "Limits File"),
        pathRow(value("SEARCH_PARAMS", P::SEARCH_PARAMS), 23, &P::searchParams, reader,
                "Search Parameters File"),
        pathRow(value("EST_POSITION", P::EST_POSITION), 24, &P::estPosition, process,
                "Estimated Position"),
        pathRow(value("GFX_MODEL", P::GFX_MODEL), 25, &P::gfxModel, reader, "Graphics Model File",
                KhPathStore::TextWithoutSuffix),
        pathRow(value("GFX_MAPPING", P::GFX_MAPPING), 26, &P::gfxMapping, process,
                "Graphic Mapping File"),
        pathRow(value("GFX_SCALING", P::GFX_SCALING), 27, &P::gfxScaling, reader,
                "Graphic Scaling File"),
        pathRow(value("PATTERN", P::PATTERN), 28, &P::pattern, reader, "Pattern File"),
        pathRow(value("MOTION", P::MOTION), 29, &P::motion, reader, "Motion File", stripped,
                throughStore),
        pathRow(value("OCCLUSION_MAP", P::OCCLUSION_MAP), 30, &P::occlusionMap, process,
                "Occlusion Map File", text, throughStore),
        ownRow(section("POSE", P::POSE), 33, E::pose),
        ownRow(section("BACKGROUND_MOVIE", P::BACKGROUND_MOVIE), 34, E::backgroundMovie),
        floatRow(value("MAX_POINT_ERROR", P::MAX_POINT_ERROR), 35, &P::maxPointError, 0.4f,
                 "Max Point Error"),
        ownRow(value("IMPULSE", P::IMPULSE), 37, E::impulse),
        ownRow(value("MARKER_RADIUS", P::MARKER_RADIUS), 36, E::markerRadius),
        floatRow(value("IMAGE_DISPLAY_GAMMA", P::IMAGE_DISPLAY_GAMMA), 38, &P::imageDisplayGamma,
                 2.0f, "Image Display Gamma", true),
        intRow(value("MIN_VISIBILITY", P::MIN_VISIBILITY), 39, &P::minVisibility, 2,
               "Min Visibility"),
        intRow(value("MIN_KEEP_VISIBILITY", P::MIN_KEEP_VISIBILITY), 40, &P::minKeepVisibility, 1,
               "Min Keep Visibility"),
        floatRow(value("FLOOR_Y", P::FLOOR_Y), 41, &P::floorY, 0.0f, "Floor Y"),
        ownRow(section("ACQUIRED_IMAGE_GLOB_COORDS", P::ACQUIRED_IMAGE_GLOB_COORDS), 42,
               E::imageRegions),
        ownRow(section("IDENTIFIED_POINT_COLOR_OVERRIDES", P::IDENTIFIED_POINT_COLOR_OVERRIDES), 43,
               E::colorOverrides),
        ownRow(section("ADDITIONAL_CAMERA", P::ADDITIONAL_CAMERA), 44, E::additionalCamera),
        ownRow(section("IMU_MAP", P::IMU_MAP), 54, E::imuMap),
        ownRow(section("SCALING_VAR", P::SCALING_VAR), 56, E::scalingVar),
        ownRow(section("FRAME_RANGE", P::FRAME_RANGE), 45, E::frameRange),
        ownRow(section("MARKER_LOCAL_FCURVE", P::MARKER_LOCAL_FCURVE), 46, E::markerLocalCurve),
        ownRow(section("MARKER_WEIGHT_FCURVE", P::MARKER_WEIGHT_FCURVE), 47, E::markerWeightCurve),
        ownRow(section("BODY_SEARCH_PARAMS", P::BODY_SEARCH_PARAMS), 31, E::bodySearchParams),
        ownRow(value("TEMPORARY_FILE", P::TEMPORARY_FILE), 57, E::temporaryFile),
        ownRow(value("PROJECT_IS_TEMPORARY", P::PROJECT_IS_TEMPORARY), -1, E::projectIsTemporary),
        ownRow(value("GUIDE_WEIGHT_SCALE", P::GUIDE_WEIGHT_SCALE), -1, E::guideWeightScale),
        ownRow(section("LOWER_LIMIT_FCURVE", P::LOWER_LIMIT_FCURVE), 48, E::sysVarCurve),
        ownRow(section("UPPER_LIMIT_FCURVE", P::UPPER_LIMIT_FCURVE), 49, E::sysVarCurve),
        ownRow(section("LOWER_LIMIT_WEIGHT_FCURVE", P::LOWER_LIMIT_WEIGHT_FCURVE), 50,
               E::sysVarCurve),
        ownRow(section("UPPER_LIMIT_WEIGHT_FCURVE", P::UPPER_LIMIT_WEIGHT_FCURVE), 51,
               E::sysVarCurve),
        ownRow(section("GUIDE_VALUE_FCURVE", P::GUIDE_VALUE_FCURVE), 52, E::sysVarCurve),
        ownRow(section("GUIDE_WEIGHT_FCURVE", P::GUIDE_WEIGHT_FCURVE), 53, E::sysVarCurve),
    };
    // The plain array is a local, so the rows are copied into the returned table; pointers to rows
    // may be taken from the static copy in KhEntryRows(), not from here.
    KtDArray<KhEntryRow> table;
    for (const KhEntryRow& row : rows)
        table.append(row);
    return table;
}

// Chooses the tag used for output and labels. The row named MODELS with the alternative BODY_DEF
// gives BODY_DEF, while a row without an alternative gives its own name.
const char* writtenTag(const EntryTypeLookupRec_t& row) {
    return row.altName ? row.altName : row.name;
}

// Gives the common width of all entry labels, worked out once from the table. The longest written
// tag, IDENTIFIED_POINT_COLOR_OVERRIDES, has 32 characters, so the width is 35. The extra 3 leaves
// room for the colon and at least two spaces.
int labelWidth() {
    static const int width = [] {
        int longest = 0;
        const KtDArray<EntryTypeLookupRec_t>& rows = KhProject::entryTypes();
        for (int i = 0; i < rows.count(); ++i)
            longest = std::max(longest, int(strlen(writtenTag(rows[i]))));
        return longest + 3;
    }();
    return width;
}

} // namespace

// Compares member by member and exactly, with no tolerance for the numbers. A new setting has to
// be added here by hand, or a change in it will go unseen by whatever compares settings.
bool KhProject::BackgroundSettings::operator==(const BackgroundSettings& o) const {
    return frameOffset == o.frameOffset && zoomFactor == o.zoomFactor && xOffset == o.xOffset &&
           yOffset == o.yOffset && overscan == o.overscan && timeScaling[0] == o.timeScaling[0] &&
           timeScaling[1] == o.timeScaling[1] && cycle == o.cycle && enabled == o.enabled &&
           isFilmPlate == o.isFilmPlate && rotation == o.rotation;
}

// Compares the fields of both image modes whatever single says, so two cameras can differ through
// fields that imagePath() does not use in their current mode. setAdditionalCameras() and the
// equality of projects rest on the equality of cameras.
bool KhProject::AdditionalCamera::operator==(const AdditionalCamera& o) const {
    return frameOffset == o.frameOffset && cameraFile == o.cameraFile && motion == o.motion &&
           fps == o.fps && baseFps == o.baseFps && poseRotOrder == o.poseRotOrder &&
           interpMode == o.interpMode && movie == o.movie && single == o.single &&
           image == o.image && dir == o.dir && nameTemplate == o.nameTemplate && start == o.start &&
           end == o.end && step == o.step && settings == o.settings;
}

// There are two modes. With single set, the image text is returned as it is and may be null;
// otherwise the result is the directory joined with the name template, still a template and not
// the name of one frame.
KtStr KhProject::AdditionalCamera::imagePath() const {
    if (single)
        return image;
    return KtJoinPath(dir, nameTemplate.chars());
}

// Can be true in single mode alone: a camera set up with a directory and template counts as having
// images even if those two are null.
bool KhProject::AdditionalCamera::isImageUnset() const {
    return single && image.isNull();
}

// Returns to single mode with a null image, which is the state isImageUnset() reports as true. The
// frame range is zeroed too, so no old range stays behind for a later template.
void KhProject::AdditionalCamera::resetImages() {
    single = true;
    image = KtStr();
    dir = KtStr();
    nameTemplate = KtStr();
    start = end = step = 0;
}

KhProject::KhProject() {
    // The result is not used. The call makes sure the static tables exist once a project has been
    // constructed, since the width needs entryTypes(), which in turn builds the rows.
    labelWidth();
}

KhProject::~KhProject() {
    clear();
}

// Holds the one copy of the table, built at the first call. KhEntryRowOf() and
// KhEntryRowsInFileOrder() keep pointers into it, so it must not grow or be rebuilt afterwards.
const KtDArray<KhEntryRow>& KhEntryRows() {
    static const KtDArray<KhEntryRow> rows = buildRows();
    return rows;
}

// Finds a row by its type number in constant time, or returns null for a number without a row.
// Callers must test for null, as unsetEntry() does.
const KhEntryRow* KhEntryRowOf(int type) {
    // Indexed by type, built with the table.
    static const std::vector<const KhEntryRow*> byType = [] {
        const KtDArray<KhEntryRow>& rows = KhEntryRows();
        std::vector<const KhEntryRow*> index(size_t(rows.count()), nullptr);
        // The index has as many slots as there are rows, so the type numbers need to run from 0 to
        // count - 1. With 60 rows, a type numbered 60 would get no slot and be looked up as
        // unknown. If two rows had the same type, the later one would win.
        for (int i = 0; i < rows.count(); ++i)
            if (rows[i].lookup.type >= 0 && rows[i].lookup.type < rows.count())
                index[size_t(rows[i].lookup.type)] = &rows[i];
        return index;
    }();
    return type >= 0 && size_t(type) < byType.size() ? byType[size_t(type)] : nullptr;
}

// Lists the rows that have a place in the written file, sorted by that place. The entries point
// into the table of KhEntryRows() and stay valid for the life of the program.
const KtDArray<const KhEntryRow*>& KhEntryRowsInFileOrder() {
    static const KtDArray<const KhEntryRow*> order = [] {
        const KtDArray<KhEntryRow>& rows = KhEntryRows();
        std::vector<const KhEntryRow*> written;
        for (int i = 0; i < rows.count(); ++i)
            if (rows[i].filePlace >= 0)
                written.push_back(&rows[i]);
        // std::sort does not keep equal elements in order, so two rows with the same place would
        // come out in an unspecified order. Gaps between the numbers would do no harm, since just
        // their order counts.
        std::sort(written.begin(), written.end(), [](const KhEntryRow* a, const KhEntryRow* b) {
            return a->filePlace < b->filePlace;
        });
        KtDArray<const KhEntryRow*> list;
        for (const KhEntryRow* row : written)
            list.append(row);
        return list;
    }();
    return order;
}

// Copies the lookup part of each row in the order of the row table. lookupEntry() hands out
// pointers into this static array, so it must stay unchanged once built.
const KtDArray<EntryTypeLookupRec_t>& KhProject::entryTypes() {
    static const KtDArray<EntryTypeLookupRec_t> table = [] {
        KtDArray<EntryTypeLookupRec_t> rows;
        const KtDArray<KhEntryRow>& entries = KhEntryRows();
        for (int i = 0; i < entries.count(); ++i)
            rows.append(entries[i].lookup);
        return rows;
    }();
    return table;
}

// Searches by type and returns the tag as it is written, which is the alternative name where there
// is one. An unknown type is reported on the error stream and gives a null string, so callers have
// to check before using the characters.
KtStr KhProject::entryName(int type) {
    const KtDArray<EntryTypeLookupRec_t>& rows = entryTypes();
    for (int i = 0; i < rows.count(); ++i)
        if (rows[i].type == type)
            return KtStr(writtenTag(rows[i]));
    std::cerr << "No name found for entry type " << type << ".";
    return KtStr();
}

// Pads the tag and its colon with spaces to the common width, so that values line up. For MOTION,
// the 7 characters of "MOTION:" are followed by 28 spaces to reach 35.
KtStr KhProject::entryLabel(int type) {
    KtStr label = entryName(type) + ":";
    label.appendChars(labelWidth() - label.length(), ' ');
    return label;
}

// Matches a tag against both names of each row without regard to case, and the first row that fits
// wins. So "models" and "BODY_DEF" lead to the same record. The result points into the static
// table and is null for an unknown tag.
const EntryTypeLookupRec_t* KhProject::lookupEntry(const KtStr& tag) {
    const KtDArray<EntryTypeLookupRec_t>& rows = entryTypes();
    for (int i = 0; i < rows.count(); ++i) {
        if (tag.compareNoCase(rows[i].name) == 0)
            return &rows[i];
        if (rows[i].altName && tag.compareNoCase(rows[i].altName) == 0)
            return &rows[i];
    }
    return nullptr;
}

// Collects what has changed as one text with the notes separated by commas. The search keeps
// repeats out: setting Floor Y, then the motion, then Floor Y again gives "Floor Y, Motion File".
// Since the search looks at plain text, the wording of a note is part of how it works.
void KhProject::noteChange(const char* text) {
    if (changes.isNull()) {
        changes = text;
        return;
    }
    if (changes.find(text))
        return;
    changes += ", ";
    changes += text;
}

// Setting an equal value returns early, so it neither writes nor leaves a note. Setters can thus
// be called freely without making the project look changed.
void KhProject::_setText(KtStr& member, const KtStr& value, const char* note) {
    if (member == value)
        return;
    member = value;
    noteChange(note);
}

// Stores the path without its compression suffix. The comparison uses the path as given, before
// stripping, so a path that arrives with a suffix is noted as a change even if its stripped form
// is the one already held.
void KhProject::_setStripped(KtStr& member, const KtStr& path, const char* note) {
    if (member != path)
        noteChange(note);
    // A null path is handled apart, so that its characters are not passed to the stripping
    // function and the member becomes null. Both remove() and unsetEntry() pass null here to unset
    // an entry.
    member = path.isNull() ? KtStr() : KtStripCompressionSuffix(path.chars());
}

void KhProject::_setInt(int& member, int value, const char* note) {
    if (member == value)
        return;
    member = value;
    noteChange(note);
}

// Compares exactly, so the smallest difference counts as a change. A NaN is unequal even to itself
// and would be noted each time it is set.
void KhProject::_setFloat(float& member, float value, const char* note) {
    if (member == value)
        return;
    member = value;
    noteChange(note);
}

void KhProject::setImagesDir(const KtStr& path) {
    _setText(imagesDirectory, path, "Images Directory");
}
void KhProject::setScansDir(const KtStr& path) {
    _setText(scansDir, path, "Scans Directory");
}
// Raw data, glob ids and motion go through the stripping store, in line with their rows in the
// table. Keep setter and row in step, or an entry would be held differently depending on the route
// it came by.
void KhProject::setRawData(const KtStr& path) {
    _setStripped(rawData, path, "Raw Data File");
}
void KhProject::setGlobIds(const KtStr& path) {
    _setStripped(globIds, path, "Glob Id File");
}
void KhProject::setMotion(const KtStr& path) {
    _setStripped(motion, path, "Motion File");
}
void KhProject::setPointPositions(const KtStr& path) {
    _setText(pointPositions, path, "Point Positions");
}
void KhProject::setRawDataMask(const KtStr& path) {
    _setText(rawDataMask, path, "Raw Data Mask File");
}
void KhProject::setDeviceData(const KtStr& path) {
    _setText(deviceData, path, "Device Data File");
}
void KhProject::setOcclusionMap(const KtStr& path) {
    _setText(occlusionMap, path, "Occlusion Map File");
}
void KhProject::setMaxPointError(float value) {
    _setFloat(maxPointError, value, "Max Point Error");
}

// The radius is optional, so the first value set is a change whatever its number. This setter can
// replace a value but has no way to make the radius unset again.
void KhProject::setMarkerRadius(float value) {
    if (!(markerRadius.has_value() && *markerRadius == value))
        noteChange("Marker Radius");
    markerRadius = value;
}

// Comparing optionals covers the unset state as well: two empty ones are equal, and an empty one
// differs from any number, 0 included. Passing an empty optional removes the impulse and notes it
// if there was one.
void KhProject::setImpulse(const std::optional<float>& value) {
    if (impulse != value)
        noteChange("Impulse");
    impulse = value;
}

void KhProject::setImpulse(float value) {
    std::optional<float> v;
    // The value is wrapped in an optional first because passing the float on directly would pick
    // this same overload again and recurse without end.
    v = value;
    setImpulse(v);
}

void KhProject::setImageDisplayGamma(float value) {
    _setFloat(imageDisplayGamma, value, "Image Display Gamma");
}
void KhProject::setMinVisibility(int value) {
    _setInt(minVisibility, value, "Min Visibility");
}
void KhProject::setMinKeepVisibility(int value) {
    _setInt(minKeepVisibility, value, "Min Keep Visibility");
}
void KhProject::setFloorY(float value) {
    _setFloat(floorY, value, "Floor Y");
}

// Comparing before copying keeps an identical list from being noted. The same pattern holds for
// the additional cameras and for the curve lists further down.
void KhProject::setImuMaps(const KtDArray<IMUMap>& maps) {
    if (KtArraysEqual(imuMaps, maps))
        return;
    imuMaps = maps;
    noteChange("IMU Maps");
}

void KhProject::setAdditionalCameras(const KtDArray<AdditionalCamera>& cameras) {
    if (KtArraysEqual(additionalCameras, cameras))
        return;
    additionalCameras = cameras;
    noteChange("Additional Cameras");
}

// Replaces the list and leaves a note without comparing, so even an identical list counts as a
// change.
void KhProject::setDevices(const KtDArray<Device>& list) {
    devices = list;
    noteChange("Devices");
}

// Appends without leaving a change note; a caller that wants the addition recorded has to call
// noteChange() itself or go through setDevices(). addPose() works the same way.
void KhProject::addDevice(const Device& device) {
    devices.append(device);
}

// Compares the lists entry by entry on body name and search parameters, and replaces the held list
// if anything differs. Order matters: the same entries in another order are a change.
void KhProject::setBodySearchParams(const KtDArray<KhBodySearchParamsPaths::Entry>& list) {
    bool same = list.count() == bodySearchParams.count();
    // The test of same comes first in the loop condition, so with unequal counts the loop does not
    // start and bodySearchParams is not indexed past its end. It also stops at the first
    // difference.
    for (int i = 0; same && i < list.count(); ++i)
        same = list[i].bodyName == bodySearchParams[i].bodyName &&
               list[i].searchParams == bodySearchParams[i].searchParams;
    if (same)
        return;
    bodySearchParams = list;
    noteChange("Body Search Params");
}

void KhProject::addBodySearchParams(const KhBodySearchParamsPaths::Entry& entry) {
    bodySearchParams.append(entry);
    noteChange("Body Search Params");
}

void KhProject::addPose(const PoseFrame& pose) {
    poses.append(pose);
}

void KhProject::setBackgroundMovie(const BackgroundMovie& movie) {
    if (backgroundMovie != movie)
        noteChange("Background Movie");
    backgroundMovie = movie;
}

// Adds the region for a camera or overwrites the one already there, so there is at most one per
// camera number. No change note is left.
void KhProject::setImageRegion(int camera, const KhImageRegion& region) {
    imageRegions[camera] = region;
}

namespace {

// Shared by the marker and system-variable curve setters, whose list types differ; the template
// needs no more than KtArraysEqual() and assignment. It is a free function, so it goes through the
// project reference to leave the note.
template <class L> void replaceCurves(KhProject& p, L& member, const L& list, const char* note) {
    if (KtArraysEqual(member, list))
        return;
    member = list;
    p.noteChange(note);
}

} // namespace

void KhProject::setMarkerLocalCurves(const KtDArray<MarkerPropertyFCurve<KtPoint>>& list) {
    replaceCurves(*this, markerLocalCurves, list, "Marker local fcurves");
}
void KhProject::setMarkerWeightCurves(const KtDArray<MarkerPropertyFCurve<float>>& list) {
    replaceCurves(*this, markerWeightCurves, list, "Marker weight fcurves");
}
void KhProject::setLowerLimitCurves(const SysVarCurveList& list) {
    replaceCurves(*this, lowerLimitCurves, list, "System variable lower limit fcurves");
}
void KhProject::setUpperLimitCurves(const SysVarCurveList& list) {
    replaceCurves(*this, upperLimitCurves, list, "System variable upper limit fcurves");
}
void KhProject::setGuideValueCurves(const SysVarCurveList& list) {
    replaceCurves(*this, guideValueCurves, list, "System variable guide value fcurves");
}
void KhProject::setLowerLimitWeightCurves(const SysVarCurveList& list) {
    replaceCurves(*this, lowerLimitWeightCurves, list,
                  "System variable lower limit weight fcurves");
}
void KhProject::setUpperLimitWeightCurves(const SysVarCurveList& list) {
    replaceCurves(*this, upperLimitWeightCurves, list,
                  "System variable upper limit weight fcurves");
}
void KhProject::setGuideWeightCurves(const SysVarCurveList& list) {
    replaceCurves(*this, guideWeightCurves, list, "System variable guide weight fcurves");
}

namespace {

// Decides by whether the member is null, not by comparing values, and so leaves a note just when
// something was there to drop.
void nullWithNote(KhProject& p, KtStr& member, const char* note) {
    if (!member.isNull())
        p.noteChange(note);
    member = KtStr();
}

} // namespace

// Puts one entry back to its starting state, driven by the kind of its row. The plain kinds go
// through the noting helpers, so an entry already at its starting value adds no note.
void KhProject::unsetEntry(int type) {
    const KhEntryRow* row = KhEntryRowOf(type);
    if (!row) {
        // For a number that is not in the table, entryName() prints its own message and returns
        // null, hence the test before the characters are used. The project is left as it was.
        KtStr name = entryName(type);
        std::cerr << "Unhandled unset entry: " << (name.isNull() ? "" : name.chars()) << "\n";
        return;
    }
    switch (row->kind) {
    case KhEntryKind::Path:
        // The arrow binds more tightly than the pointer-to-member operator, so this->*row->text
        // means this->*(row->text). The rows that reset through the store end in the same helper
        // as their setters; the others are made null directly.
        if (row->reset == KhPathReset::ToNull)
            nullWithNote(*this, this->*row->text, row->note);
        else
            _storePath(*row, KtStr());
        // Applies to PROBLEM_TYPE, which takes the problem definition down with it. The second
        // text is cleared without a note of its own.
        if (row->cleared)
            this->*row->cleared = KtStr();
        break;
    case KhEntryKind::Int:
        _setInt(this->*row->whole, int(row->initial), row->note);
        break;
    case KhEntryKind::Float:
        _setFloat(this->*row->real, row->initial, row->note);
        break;
    case KhEntryKind::Own:
        // The type is passed along because handlers can be shared: the six system-variable curve
        // rows use one set, which needs the type to know which list is meant.
        row->own->reset(*this, type);
        break;
    }
}

// Stores a value for a path row in the form that the row asks for. Callers must pass a row of the
// Path kind, since other kinds have no text member to point to.
void KhProject::_storePath(const KhEntryRow& row, const KtStr& value) {
    KtStr& member = this->*row.text;
    switch (row.store) {
    case KhPathStore::Text:
        _setText(member, value, row.note);
        break;
    case KhPathStore::Stripped:
        _setStripped(member, value, row.note);
        break;
    case KhPathStore::TextWithoutSuffix:
        // Strips before comparing, unlike the Stripped case, so a path that differs from the held
        // one by its suffix alone is no change. The value must not be null on this route;
        // GFX_MODEL, the row that uses it, is reset to null directly and so does not arrive here
        // from unsetEntry().
        _setText(member, KtStripCompressionSuffix(value.chars()), row.note);
        break;
    }
}

// Assigns the members directly instead of using the setters, so no change notes arise, and the
// collected notes are themselves emptied. The destructor calls it, and remove() does so as its
// last step. Only what is listed here is reset.
void KhProject::clear() {
    KtStr* texts[] = {&fileName,        &acquisitionHost, &problemSpec,
                      &problemType,     &problemDef,      &measuredInstrument,
                      &calibration,     &firstFrameTc,    &measured,
                      &scaleDef,        &unscaledBodyDef, &rawData,
                      &imagesDirectory, &globIds,         &threeDData,
                      &bodyDef,         &limits,          &searchParams,
                      &estPosition,     &gfxModel,        &gfxMapping,
                      &gfxScaling,      &pattern,         &motion,
                      &occlusionMap,    &notes,           &changes};
    for (KtStr* t : texts)
        *t = KtStr();
    thresholds.resize(0);
    poses.resize(0);
    colorOverrides.resize(0);
    // These starting numbers repeat the initial values of the rows in buildRows(). Change both
    // together, or a cleared project would differ from one whose entries were unset one by one.
    // isEmpty() also relies on -1 meaning that no number was given.
    numCameras = -1;
    framesPerSec = -1;
    backgroundMovie = BackgroundMovie();
    maxPointError = 0.4f;
    imageDisplayGamma = 2.0f;
    floorY = 0.0f;
}

// Looks at the texts that clear() resets, apart from the notes and the change text, so a project
// with nothing but those two still counts as empty. A file name alone makes it non-empty. Right
// after clear() the result is true.
bool KhProject::isEmpty() const {
    const KtStr* texts[] = {&fileName,        &acquisitionHost, &problemSpec,
                            &problemType,     &problemDef,      &measuredInstrument,
                            &calibration,     &firstFrameTc,    &measured,
                            &scaleDef,        &unscaledBodyDef, &rawData,
                            &imagesDirectory, &globIds,         &threeDData,
                            &bodyDef,         &limits,          &searchParams,
                            &estPosition,     &gfxModel,        &gfxMapping,
                            &gfxScaling,      &pattern,         &motion,
                            &occlusionMap};
    for (const KtStr* t : texts)
        if (!t->isNull())
            return false;
    return thresholds.count() == 0 && numCameras == -1 && framesPerSec == -1;
}

// Compares the content of two projects, cheapest parts first. The file name takes part, so the
// same content under two names is unequal. The change text, the recorded file time and the user
// values are not compared.
bool KhProject::operator==(const KhProject& o) const {
    // Pointers to members let one list read the same text from both objects. A new text member has
    // to be entered here, or a difference in it is missed.
    const KtStr KhProject::*texts[] = {&KhProject::fileName,
                                       &KhProject::acquisitionHost,
                                       &KhProject::problemSpec,
                                       &KhProject::problemType,
                                       &KhProject::problemDef,
                                       &KhProject::calibration,
                                       &KhProject::measuredInstrument,
                                       &KhProject::measured,
                                       &KhProject::scaleDef,
                                       &KhProject::unscaledBodyDef,
                                       &KhProject::firstFrameTc,
                                       &KhProject::rawData,
                                       &KhProject::rawDataMask,
                                       &KhProject::pointPositions,
                                       &KhProject::globIds,
                                       &KhProject::threeDData,
                                       &KhProject::imagesDirectory,
                                       &KhProject::scansDir,
                                       &KhProject::bodyDef,
                                       &KhProject::limits,
                                       &KhProject::searchParams,
                                       &KhProject::estPosition,
                                       &KhProject::gfxModel,
                                       &KhProject::gfxMapping,
                                       &KhProject::gfxScaling,
                                       &KhProject::pattern,
                                       &KhProject::motion,
                                       &KhProject::deviceData,
                                       &KhProject::occlusionMap,
                                       &KhProject::notes};
    for (auto t : texts)
        if (this->*t != o.*t)
            return false;
    if (numCameras != o.numCameras || framesPerSec != o.framesPerSec ||
        minVisibility != o.minVisibility || minKeepVisibility != o.minKeepVisibility ||
        maxPointError != o.maxPointError || imageDisplayGamma != o.imageDisplayGamma ||
        floorY != o.floorY || markerRadius != o.markerRadius || impulse != o.impulse)
        return false;
    if (!KtArraysEqual(thresholds, o.thresholds) || !KtArraysEqual(poses, o.poses) ||
        !KtArraysEqual(frameRanges, o.frameRanges) || !KtArraysEqual(scalingVars, o.scalingVars) ||
        !KtArraysEqual(devices, o.devices) || !KtArraysEqual(imuMaps, o.imuMaps) ||
        !KtArraysEqual(colorOverrides, o.colorOverrides) ||
        !KtArraysEqual(additionalCameras, o.additionalCameras) ||
        !KtArraysEqual(temporaryFiles, o.temporaryFiles))
        return false;
    // The counts are compared first because the loop below indexes both lists with one counter and
    // would otherwise run past the shorter one.
    if (bodySearchParams.count() != o.bodySearchParams.count())
        return false;
    for (int i = 0; i < bodySearchParams.count(); ++i)
        if (bodySearchParams[i].bodyName != o.bodySearchParams[i].bodyName ||
            bodySearchParams[i].searchParams != o.bodySearchParams[i].searchParams)
            return false;
    if (backgroundMovie != o.backgroundMovie || imageRegions.size() != o.imageRegions.size())
        return false;
    // Walks both containers in step and tests the end of the first alone, which works because the
    // sizes were found equal above. It also relies on both giving their cameras in the same order.
    for (auto a = imageRegions.begin(), b = o.imageRegions.begin(); a != imageRegions.end();
         ++a, ++b)
        if (a->first != b->first || !(a->second == b->second))
            return false;
    return KtArraysEqual(markerLocalCurves, o.markerLocalCurves) &&
           KtArraysEqual(markerWeightCurves, o.markerWeightCurves) &&
           KtArraysEqual(lowerLimitCurves, o.lowerLimitCurves) &&
           KtArraysEqual(upperLimitCurves, o.upperLimitCurves) &&
           KtArraysEqual(guideValueCurves, o.guideValueCurves) &&
           KtArraysEqual(lowerLimitWeightCurves, o.lowerLimitWeightCurves) &&
           KtArraysEqual(upperLimitWeightCurves, o.upperLimitWeightCurves) &&
           KtArraysEqual(guideWeightCurves, o.guideWeightCurves);
}

// Remembers the modification time that fileChangedOnDisk() later compares with. A time of 0 is
// taken as failure: it is reported, and the earlier time is kept.
bool KhProject::recordFileTime(const char* path) {
    time_t t = KtFileModTime(path);
    if (t == 0) {
        KtReportError("Unable to stat file '%s'.", path);
        return false;
    }
    fileTime = t;
    return true;
}

// Reports a change just when the file is newer than the recorded time. A project without a file
// name, a file whose time cannot be read and a file with an equal or older time all give false.
bool KhProject::fileChangedOnDisk() const {
    if (fileName.isNull())
        return false;
    time_t t = KtFileModTime(fileName.chars());
    return t != 0 && t > fileTime;
}

namespace {

namespace fs = std::filesystem;

// The real path of a path whose last component may be a link: the parent resolved, the
// last component kept, so that a link is judged by where it lies, not where it points.
bool linkLocation(const KtStr& path, fs::path& out) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(path.chars()), ec);
    if (ec)
        return false;
    // The weak form resolves the part of the parent that exists and accepts a missing tail. If
    // /cap/take/raw is a link to /big/raw, the result is /cap/take/raw; resolving the whole path
    // would give /big/raw, and the callers would then judge and delete the target instead of the
    // link.
    fs::path parent = fs::weakly_canonical(p.parent_path(), ec);
    if (ec)
        return false;
    out = parent / p.filename();
    return true;
}

// True when the path lies strictly inside the directory (both already resolved).
bool strictlyInside(const fs::path& path, const fs::path& dir) {
    // Compares whole components rather than characters. /cap/take10 is thus not inside /cap/take1,
    // although the text of one begins with that of the other.
    auto d = dir.begin();
    auto p = path.begin();
    for (; d != dir.end(); ++d, ++p) {
        if (d->empty())
            continue;
        if (p == path.end() || *p != *d)
            return false;
    }
    // Something must be left over after the directory's components have matched. A path equal to
    // the directory leaves nothing and gives false, which is why the capture directory does not
    // count as inside itself.
    for (; p != path.end(); ++p)
        if (!p->empty())
            return true;
    return false;
}

} // namespace

// Deletes the data named by the entries, then the project file, then clears the record. It stops
// at the first failure with a message in error, and nothing already deleted is brought back. Paths
// deleted up to then stay in removed, if the caller gave a list, and their entries are already
// unset. On success error is not touched.
bool KhProject::remove(KtStr& error, KtDArray<KtStr>* removed) {
    if (fileName.isNull()) {
        error = "Unable to remove a project that has no file name.";
        return false;
    }
    KtStr capture = captureDir();
    std::error_code ec;
    fs::path captureReal;
    fs::path projectReal;
    // Without a capture directory, or a resolved place for the project file, the checks below
    // would have nothing to measure against, so it stops before deleting anything.
    if (capture.isNull() || !linkLocation(fileName, projectReal)) {
        error = "Unable to remove " + fileName + ".";
        return false;
    }
    captureReal = fs::weakly_canonical(fs::absolute(capture.chars(), ec), ec);
    // Folders that are never removed, whatever the entries say: the root, HOME, the data
    // directory and every folder that holds the project file.
    auto forbidden = [&](const fs::path& where) {
        std::error_code e;
        if (where == where.root_path())
            return true;
        for (const KtStr& dir : {KtStr(getenv("HOME")), KtDataDir()}) {
            if (dir.isNull() || dir.length() == 0)
                continue;
            fs::path real = fs::weakly_canonical(dir.chars(), e);
            // Appending an empty component gives both paths a trailing separator, so /data/kh and
            // /data/kh/ count as the same folder.
            if (!e && (real == where || real / "" == where / ""))
                return true;
        }
        // Being strictly above the project file is enough to be refused. With the project at
        // /jobs/a/p.prj, the folder /jobs/a is forbidden while /jobs/a/p/raw is not.
        return strictlyInside(projectReal, where);
    };
    // Both refuse and fail return false, so a caller can set the message and leave in one
    // statement. They use different words for a path that was turned down and a deletion that did
    // not work.
    auto refuse = [&](const KtStr& path) {
        error = "Refused to remove " + path + ": it is not inside the capture directory " +
                KtStr(captureReal.c_str()) + ".";
        return false;
    };
    auto fail = [&](const KtStr& path) {
        error = "Unable to remove " + path + ".";
        return false;
    };
    // Deletes one file (a link is removed as a link); true when it is gone.
    auto removeFile = [&](const KtStr& path) {
        fs::path where;
        // The order matters: linkLocation() fills where, and the two tests after it use the
        // result. When it fails, the later tests are skipped and the path is refused.
        if (!linkLocation(path, where) || !strictlyInside(where, captureReal) || forbidden(where))
            return refuse(path);
        std::error_code e;
        // fs::remove returns false without an error when there was nothing to delete, so both the
        // result and the error code are tested. Here a missing file is a failure; removeData()
        // deals with missing files before it calls this.
        if (!fs::remove(where, e) || e)
            return fail(path);
        if (removed)
            removed->append(path);
        return true;
    };
    auto removeData = [&](const KtStr& entry) {
        if (entry.isNull())
            return true;
        // The entries passed here are held without their compression suffix, so the name has to be
        // resolved to the file on disk before looking for it.
        KtStr resolved = KtResolveCompressedPath(entry.chars());
        std::error_code e;
        // Asks about the link itself rather than its target, so a dangling link still counts as
        // present and is deleted. An entry whose file is already gone is a success, which lets a
        // removal that stopped halfway be run again.
        if (!fs::exists(fs::symlink_status(resolved.chars(), e)))
            return true;
        return removeFile(resolved);
    };
    if (!removeData(rawData))
        return false;
    // Each entry is unset as soon as its data is gone, before the next deletion is tried. If a
    // later step fails, the project no longer names files that do not exist.
    setRawData(KtStr());
    if (!removeData(globIds))
        return false;
    setGlobIds(KtStr());
    // The images are a directory tree, so they take a branch of their own with the same location
    // tests as single files. A directory that is missing is simply unset.
    if (!imagesDirectory.isNull() && fs::exists(fs::symlink_status(imagesDirectory.chars(), ec))) {
        fs::path where;
        if (!linkLocation(imagesDirectory, where) || !strictlyInside(where, captureReal) ||
            forbidden(where))
            return refuse(imagesDirectory);
        std::error_code e;
        fs::remove_all(where, e); // links below are removed as links, never followed
        // The error code is tested before the second call overwrites it. The look afterwards
        // confirms that the path itself is gone.
        if (e || fs::exists(fs::symlink_status(where, e)))
            return fail(imagesDirectory);
        if (removed)
            removed->append(imagesDirectory);
    }
    setImagesDir(KtStr());
    if (!removeData(motion))
        return false;
    setMotion(KtStr());
    // The project file itself lies beside its capture directory, not in it: it is removed
    // only when it is a plain file or link whose folder holds the capture directory.
    {
        fs::path where;
        std::error_code e;
        // A missing project file is a failure here, unlike missing data files.
        if (!linkLocation(fileName, where) || !fs::exists(fs::symlink_status(where, e)))
            return fail(fileName);
        // The status is that of the link itself, so a link to a directory passes this test and is
        // then deleted as a link, while a real directory is refused.
        if (fs::is_directory(fs::symlink_status(where, e)))
            return refuse(fileName);
        if (!fs::remove(where, e) || e)
            return fail(fileName);
        // The path must be recorded before clear() below, which makes fileName null.
        if (removed)
            removed->append(fileName);
    }
    clear();
    return true;
}

// Merges the given values into those already held: a path in the map sets its value, and paths not
// in the map keep theirs. No change note is left.
void KhProject::setUserValues(const std::map<KtStr, KtStr>& values) {
    for (const auto& pair : values)
        userValues.setValue(pair.first, pair.second);
}

void KhProject::setUserValue(const KtStr& path, const KtStr& value) {
    userValues.setValue(path, value);
}

// A path without a node and a node without a value look the same to the caller, and neither comes
// back as a null string.
KtStr KhProject::userValue(const KtStr& path) const {
    const KtTagNode* node = userValues.find(path);
    if (node && !node->value().isNull())
        return node->value();
    return KtStr("");
}

// The key has to match the one read by frameRate() and addRateValues(). The text is stored
// unchecked; whether it is a number comes out when it is read.
void KhProject::setFrameRate(const KtStr& value) {
    setUserValue("FRAME_RATE", value);
}
void KhProject::setTimecodeRate(const KtStr& value) {
    setUserValue("TIMECODE_RATE", value);
}

namespace {

bool rateValue(const KtStr& text, float* value) {
    if (text == "")
        return false;
    // Parses into a local first, so the caller's variable is written only on success and otherwise
    // keeps what it held, for example a default.
    float v;
    if (!text.toFloat(&v))
        return false;
    *value = v;
    return true;
}

} // namespace

// Returns false both when no rate was set and when the text does not parse as a number, so the
// caller has to test the result before using the value.
bool KhProject::frameRate(float* value) const {
    return rateValue(userValue("FRAME_RATE"), value);
}
bool KhProject::timecodeRate(float* value) const {
    return rateValue(userValue("TIMECODE_RATE"), value);
}

// Flattens the direct children of the user value tree into a map; deeper levels are not visited.
// Children without a value are left out and use up no number in the renaming below.
std::map<KtStr, KtStr> KhProject::userValueMap() const {
    std::map<KtStr, KtStr> map;
    for (const KtTagNode& child : userValues.children()) {
        if (child.value().isNull())
            continue;
        KtStr key = child.tag();
        // Repeated tags get a number so that none overwrites another: three children tagged TAKE
        // become TAKE, TAKE2 and TAKE3. The key is rebuilt from the tag on each turn, otherwise
        // the third would become TAKE23. Numbers already used are passed over, so TAKE2, TAKE,
        // TAKE gives TAKE2, TAKE and TAKE3.
        for (int n = 2; map.count(key); ++n) {
            key = child.tag();
            key.appendFormat("%d", n);
        }
        map[key] = child.value();
    }
    return map;
}

// Adds the two rates to a map the caller already has. A rate that is set replaces an entry of the
// same key, and one that is not set leaves the map's entry alone.
void KhProject::addRateValues(std::map<KtStr, KtStr>& values) const {
    for (const char* key : {"FRAME_RATE", "TIMECODE_RATE"}) {
        KtStr v = userValue(key);
        if (v != "")
            values[key] = v;
    }
}
