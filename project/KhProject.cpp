// The project record: the entry-type table, change notes, setters, resets, equality, the
// file time, the removal of a project's files and the user values.
#include "project/KhProject.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "toolkit/KtDirectories.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtMessageList.h"

namespace {

// The 54 constant rows; the six system-variable curve rows are appended when the table is built.
const EntryTypeLookupRec_t constantRows[] = {
    {1, "NOTES", nullptr, KhProject::NOTES},
    {0, "PROBLEM_SPEC", nullptr, KhProject::PROBLEM_SPEC},
    {0, "PROBLEM_TYPE", nullptr, KhProject::PROBLEM_TYPE},
    {0, "PROBLEM_DEF", nullptr, KhProject::PROBLEM_DEF},
    {0, "MEASURED_INSTRUMENT", nullptr, KhProject::MEASURED_INSTRUMENT},
    {0, "CALIBRATION", nullptr, KhProject::CALIBRATION},
    {0, "ACQUISITION_HOST", nullptr, KhProject::ACQUISITION_HOST},
    {0, "THRESHOLDS", nullptr, KhProject::THRESHOLDS},
    {0, "NUM_CAMERAS", nullptr, KhProject::NUM_CAMERAS},
    {0, "FIELDS_PER_SEC", "FRAMES_PER_SEC", KhProject::FRAMES_PER_SEC},
    {0, "FIRST_FIELD_TC", "FIRST_FRAME_TC", KhProject::FIRST_FRAME_TC},
    {0, "MEASURED", nullptr, KhProject::MEASURED},
    {0, "SCALE_DEF", nullptr, KhProject::SCALE_DEF},
    {0, "UNSCALED_MODELS", "UNSCALED_BODY_DEF", KhProject::UNSCALED_BODY_DEF},
    {0, "RAW_DATA", nullptr, KhProject::RAW_DATA},
    {0, "POINT_POSITIONS", nullptr, KhProject::POINT_POSITIONS},
    {0, "RAW_DATA_MASK", nullptr, KhProject::RAW_DATA_MASK},
    {0, "DEVICE_DATA", nullptr, KhProject::DEVICE_DATA},
    {1, "DEVICE", nullptr, KhProject::DEVICE},
    {0, "IMAGES_DIR", nullptr, KhProject::IMAGES_DIR},
    {0, "SCANS_DIR", nullptr, KhProject::SCANS_DIR},
    {0, "MAPPING", "GLOB_IDS", KhProject::GLOB_IDS},
    {0, "THREEDDATA", nullptr, KhProject::THREEDDATA},
    {0, "MODELS", "BODY_DEF", KhProject::BODY_DEF},
    {0, "LIMITS", nullptr, KhProject::LIMITS},
    {0, "SEARCH_PARAMS", nullptr, KhProject::SEARCH_PARAMS},
    {0, "EST_POSITION", nullptr, KhProject::EST_POSITION},
    {0, "GFX_MODEL", nullptr, KhProject::GFX_MODEL},
    {0, "GFX_MAPPING", nullptr, KhProject::GFX_MAPPING},
    {0, "GFX_SCALING", nullptr, KhProject::GFX_SCALING},
    {0, "PATTERN", nullptr, KhProject::PATTERN},
    {0, "MOTION", nullptr, KhProject::MOTION},
    {0, "OCCLUSION_MAP", nullptr, KhProject::OCCLUSION_MAP},
    {1, "POSE", nullptr, KhProject::POSE},
    {1, "BACKGROUND_MOVIE", nullptr, KhProject::BACKGROUND_MOVIE},
    {0, "MAX_POINT_ERROR", nullptr, KhProject::MAX_POINT_ERROR},
    {0, "IMPULSE", nullptr, KhProject::IMPULSE},
    {0, "MARKER_RADIUS", nullptr, KhProject::MARKER_RADIUS},
    {0, "IMAGE_DISPLAY_GAMMA", nullptr, KhProject::IMAGE_DISPLAY_GAMMA},
    {0, "MIN_VISIBILITY", nullptr, KhProject::MIN_VISIBILITY},
    {0, "MIN_KEEP_VISIBILITY", nullptr, KhProject::MIN_KEEP_VISIBILITY},
    {0, "FLOOR_Y", nullptr, KhProject::FLOOR_Y},
    {1, "ACQUIRED_IMAGE_GLOB_COORDS", nullptr, KhProject::ACQUIRED_IMAGE_GLOB_COORDS},
    {1, "IDENTIFIED_POINT_COLOR_OVERRIDES", nullptr, KhProject::IDENTIFIED_POINT_COLOR_OVERRIDES},
    {1, "ADDITIONAL_CAMERA", nullptr, KhProject::ADDITIONAL_CAMERA},
    {1, "IMU_MAP", nullptr, KhProject::IMU_MAP},
    {1, "SCALING_VAR", nullptr, KhProject::SCALING_VAR},
    {1, "FRAME_RANGE", nullptr, KhProject::FRAME_RANGE},
    {1, "MARKER_LOCAL_FCURVE", nullptr, KhProject::MARKER_LOCAL_FCURVE},
    {1, "MARKER_WEIGHT_FCURVE", nullptr, KhProject::MARKER_WEIGHT_FCURVE},
    {1, "BODY_SEARCH_PARAMS", nullptr, KhProject::BODY_SEARCH_PARAMS},
    {0, "TEMPORARY_FILE", nullptr, KhProject::TEMPORARY_FILE},
    {0, "PROJECT_IS_TEMPORARY", nullptr, KhProject::PROJECT_IS_TEMPORARY},
    {0, "GUIDE_WEIGHT_SCALE", nullptr, KhProject::GUIDE_WEIGHT_SCALE},
};

const EntryTypeLookupRec_t curveRows[] = {
    {1, "LOWER_LIMIT_FCURVE", nullptr, KhProject::LOWER_LIMIT_FCURVE},
    {1, "UPPER_LIMIT_FCURVE", nullptr, KhProject::UPPER_LIMIT_FCURVE},
    {1, "LOWER_LIMIT_WEIGHT_FCURVE", nullptr, KhProject::LOWER_LIMIT_WEIGHT_FCURVE},
    {1, "UPPER_LIMIT_WEIGHT_FCURVE", nullptr, KhProject::UPPER_LIMIT_WEIGHT_FCURVE},
    {1, "GUIDE_VALUE_FCURVE", nullptr, KhProject::GUIDE_VALUE_FCURVE},
    {1, "GUIDE_WEIGHT_FCURVE", nullptr, KhProject::GUIDE_WEIGHT_FCURVE},
};

const char* writtenTag(const EntryTypeLookupRec_t& row) {
    return row.altName ? row.altName : row.name;
}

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

bool KhProject::BackgroundSettings::operator==(const BackgroundSettings& o) const {
    return frameOffset == o.frameOffset && zoomFactor == o.zoomFactor && xOffset == o.xOffset &&
           yOffset == o.yOffset && overscan == o.overscan && timeScaling[0] == o.timeScaling[0] &&
           timeScaling[1] == o.timeScaling[1] && cycle == o.cycle && enabled == o.enabled &&
           isFilmPlate == o.isFilmPlate && rotation == o.rotation;
}

bool KhProject::AdditionalCamera::operator==(const AdditionalCamera& o) const {
    return frameOffset == o.frameOffset && cameraFile == o.cameraFile && motion == o.motion &&
           fps == o.fps && baseFps == o.baseFps && poseRotOrder == o.poseRotOrder &&
           interpMode == o.interpMode && movie == o.movie && single == o.single &&
           image == o.image && dir == o.dir && nameTemplate == o.nameTemplate && start == o.start &&
           end == o.end && step == o.step && settings == o.settings;
}

KtStr KhProject::AdditionalCamera::imagePath() const {
    if (single)
        return image;
    return KtJoinPath(dir, nameTemplate.chars());
}

bool KhProject::AdditionalCamera::isImageUnset() const {
    return single && image.isNull();
}

void KhProject::AdditionalCamera::resetImages() {
    single = true;
    image = KtStr();
    dir = KtStr();
    nameTemplate = KtStr();
    start = end = step = 0;
}

KhProject::KhProject() {
    labelWidth();
}

KhProject::~KhProject() {
    clear();
}

const KtDArray<EntryTypeLookupRec_t>& KhProject::entryTypes() {
    static const KtDArray<EntryTypeLookupRec_t> table = [] {
        KtDArray<EntryTypeLookupRec_t> rows;
        for (const EntryTypeLookupRec_t& row : constantRows)
            rows.append(row);
        for (const EntryTypeLookupRec_t& row : curveRows)
            rows.append(row);
        return rows;
    }();
    return table;
}

KtStr KhProject::entryName(int type) {
    const KtDArray<EntryTypeLookupRec_t>& rows = entryTypes();
    for (int i = 0; i < rows.count(); ++i)
        if (rows[i].type == type)
            return KtStr(writtenTag(rows[i]));
    std::cerr << "No name found for entry type " << type << ".";
    return KtStr();
}

KtStr KhProject::entryLabel(int type) {
    KtStr label = entryName(type) + ":";
    label.appendChars(labelWidth() - label.length(), ' ');
    return label;
}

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

void KhProject::_setText(KtStr& member, const KtStr& value, const char* note) {
    if (member == value)
        return;
    member = value;
    noteChange(note);
}

void KhProject::_setStripped(KtStr& member, const KtStr& path, const char* note) {
    if (member != path)
        noteChange(note);
    member = path.isNull() ? KtStr() : KtStripCompressionSuffix(path.chars());
}

void KhProject::_setInt(int& member, int value, const char* note) {
    if (member == value)
        return;
    member = value;
    noteChange(note);
}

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

void KhProject::setMarkerRadius(float value) {
    if (!(markerRadius.isSet && markerRadius.value == value))
        noteChange("Marker Radius");
    markerRadius.set(value);
}

void KhProject::setImpulse(const KhOptional<float>& value) {
    if (impulse != value)
        noteChange("Impulse");
    impulse = value;
}

void KhProject::setImpulse(float value) {
    KhOptional<float> v;
    v.set(value);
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

void KhProject::setImuMaps(const KtDArray<IMUMap>& maps) {
    if (KhArraysEqual(imuMaps, maps))
        return;
    imuMaps = maps;
    noteChange("IMU Maps");
}

void KhProject::setAdditionalCameras(const KtDArray<AdditionalCamera>& cameras) {
    if (KhArraysEqual(additionalCameras, cameras))
        return;
    additionalCameras = cameras;
    noteChange("Additional Cameras");
}

void KhProject::setDevices(const KtDArray<Device>& list) {
    devices = list;
    noteChange("Devices");
}

void KhProject::addDevice(const Device& device) {
    devices.append(device);
}

void KhProject::setBodySearchParams(const KtDArray<KhBodySearchParamsPaths::Entry>& list) {
    bool same = list.count() == bodySearchParams.count();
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

void KhProject::setImageRegion(int camera, const KhImageRegion& region) {
    imageRegions[camera] = region;
}

namespace {

template <class L> void replaceCurves(KhProject& p, L& member, const L& list, const char* note) {
    if (KhArraysEqual(member, list))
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

void nullWithNote(KhProject& p, KtStr& member, const char* note) {
    if (!member.isNull())
        p.noteChange(note);
    member = KtStr();
}

template <class A> void emptyWithNote(KhProject& p, A& member, const char* note) {
    if (member.count() > 0)
        p.noteChange(note);
    member.resize(0);
}

} // namespace

void KhProject::unsetEntry(int type) {
    switch (type) {
    case PROBLEM_SPEC:
        nullWithNote(*this, problemSpec, "Problem Specification File");
        break;
    case PROBLEM_DEF:
        nullWithNote(*this, problemDef, "Problem Definition File");
        break;
    case MEASURED_INSTRUMENT:
        nullWithNote(*this, measuredInstrument, "Measured Instrument File");
        break;
    case CALIBRATION:
        nullWithNote(*this, calibration, "Calibration File");
        break;
    case ACQUISITION_HOST:
        nullWithNote(*this, acquisitionHost, "Acquisition Host");
        break;
    case FIRST_FRAME_TC:
        nullWithNote(*this, firstFrameTc, "First Frame Timecode");
        break;
    case THREEDDATA:
        nullWithNote(*this, threeDData, "3D Data File");
        break;
    case BODY_DEF:
        nullWithNote(*this, bodyDef, "Body Definition File");
        break;
    case LIMITS:
        nullWithNote(*this, limits, "Limits File");
        break;
    case SEARCH_PARAMS:
        nullWithNote(*this, searchParams, "Search Parameters File");
        break;
    case EST_POSITION:
        nullWithNote(*this, estPosition, "Estimated Position");
        break;
    case GFX_MODEL:
        nullWithNote(*this, gfxModel, "Graphics Model File");
        break;
    case GFX_MAPPING:
        nullWithNote(*this, gfxMapping, "Graphic Mapping File");
        break;
    case GFX_SCALING:
        nullWithNote(*this, gfxScaling, "Graphic Scaling File");
        break;
    case NOTES:
        nullWithNote(*this, notes, "Notes");
        break;
    case MEASURED:
        nullWithNote(*this, measured, "Measured File");
        break;
    case SCALE_DEF:
        nullWithNote(*this, scaleDef, "Scale Definition File");
        break;
    case UNSCALED_BODY_DEF:
        nullWithNote(*this, unscaledBodyDef, "Unscaled Body Definition File");
        break;
    case PATTERN:
        nullWithNote(*this, pattern, "Pattern File");
        break;
    case PROBLEM_TYPE:
        nullWithNote(*this, problemType, "Problem Type");
        problemDef = KtStr();
        break;
    case RAW_DATA:
        setRawData(KtStr());
        break;
    case POINT_POSITIONS:
        setPointPositions(KtStr());
        break;
    case IMAGES_DIR:
        setImagesDir(KtStr());
        break;
    case GLOB_IDS:
        setGlobIds(KtStr());
        break;
    case MOTION:
        setMotion(KtStr());
        break;
    case OCCLUSION_MAP:
        setOcclusionMap(KtStr());
        break;
    case SCANS_DIR:
        setScansDir(KtStr());
        break;
    case RAW_DATA_MASK:
        setRawDataMask(KtStr());
        break;
    case DEVICE_DATA:
        setDeviceData(KtStr());
        break;
    case THRESHOLDS:
        thresholds.resize(0);
        break;
    case NUM_CAMERAS:
        _setInt(numCameras, -1, "Number of Cameras");
        break;
    case FRAMES_PER_SEC:
        _setInt(framesPerSec, -1, "Frames Per Second");
        break;
    case POSE:
        emptyWithNote(*this, poses, "Pose Frames");
        break;
    case BACKGROUND_MOVIE:
        setBackgroundMovie(BackgroundMovie());
        break;
    case MAX_POINT_ERROR:
        setMaxPointError(0.4f);
        break;
    case MARKER_RADIUS:
        markerRadius.unset();
        break;
    case IMPULSE:
        impulse.unset();
        break;
    case ACQUIRED_IMAGE_GLOB_COORDS:
        imageRegions.clear();
        break;
    case FLOOR_Y:
        setFloorY(0.0f);
        break;
    case IDENTIFIED_POINT_COLOR_OVERRIDES:
        emptyWithNote(*this, colorOverrides, "Identified Point Color Overrides");
        break;
    case ADDITIONAL_CAMERA:
        setAdditionalCameras(KtDArray<AdditionalCamera>());
        break;
    case IMU_MAP:
        setImuMaps(KtDArray<IMUMap>());
        break;
    case BODY_SEARCH_PARAMS:
        setBodySearchParams(KtDArray<KhBodySearchParamsPaths::Entry>());
        break;
    case MARKER_LOCAL_FCURVE:
        setMarkerLocalCurves(KtDArray<MarkerPropertyFCurve<KtPoint>>());
        break;
    case MARKER_WEIGHT_FCURVE:
        setMarkerWeightCurves(KtDArray<MarkerPropertyFCurve<float>>());
        break;
    case FRAME_RANGE:
        emptyWithNote(*this, frameRanges, "Frame Ranges");
        break;
    case MIN_VISIBILITY:
        setMinVisibility(2);
        break;
    case MIN_KEEP_VISIBILITY:
        setMinKeepVisibility(1);
        break;
    case DEVICE:
        setDevices(KtDArray<Device>());
        break;
    case LOWER_LIMIT_FCURVE:
        setLowerLimitCurves(SysVarCurveList());
        break;
    case UPPER_LIMIT_FCURVE:
        setUpperLimitCurves(SysVarCurveList());
        break;
    case GUIDE_VALUE_FCURVE:
        setGuideValueCurves(SysVarCurveList());
        break;
    case GUIDE_WEIGHT_FCURVE:
        setGuideWeightCurves(SysVarCurveList());
        break;
    case LOWER_LIMIT_WEIGHT_FCURVE:
        setLowerLimitWeightCurves(SysVarCurveList());
        break;
    case UPPER_LIMIT_WEIGHT_FCURVE:
        setUpperLimitWeightCurves(SysVarCurveList());
        break;
    case IMAGE_DISPLAY_GAMMA:
        setImageDisplayGamma(2.0f);
        break;
    case SCALING_VAR:
        emptyWithNote(*this, scalingVars, "Scaling var values");
        break;
    case TEMPORARY_FILE:
        temporaryFiles.resize(0);
        break;
    case GUIDE_WEIGHT_SCALE:
    case PROJECT_IS_TEMPORARY:
        break;
    default: {
        KtStr name = entryName(type);
        std::cerr << "Unhandled unset entry: " << (name.isNull() ? "" : name.chars()) << "\n";
    }
    }
}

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
    numCameras = -1;
    framesPerSec = -1;
    backgroundMovie = BackgroundMovie();
    maxPointError = 0.4f;
    imageDisplayGamma = 2.0f;
    floorY = 0.0f;
}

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

bool KhProject::operator==(const KhProject& o) const {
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
    if (!KhArraysEqual(thresholds, o.thresholds) || !KhArraysEqual(poses, o.poses) ||
        !KhArraysEqual(frameRanges, o.frameRanges) || !KhArraysEqual(scalingVars, o.scalingVars) ||
        !KhArraysEqual(devices, o.devices) || !KhArraysEqual(imuMaps, o.imuMaps) ||
        !KhArraysEqual(colorOverrides, o.colorOverrides) ||
        !KhArraysEqual(additionalCameras, o.additionalCameras) ||
        !KhArraysEqual(temporaryFiles, o.temporaryFiles))
        return false;
    if (bodySearchParams.count() != o.bodySearchParams.count())
        return false;
    for (int i = 0; i < bodySearchParams.count(); ++i)
        if (bodySearchParams[i].bodyName != o.bodySearchParams[i].bodyName ||
            bodySearchParams[i].searchParams != o.bodySearchParams[i].searchParams)
            return false;
    if (backgroundMovie != o.backgroundMovie || imageRegions.size() != o.imageRegions.size())
        return false;
    for (auto a = imageRegions.begin(), b = o.imageRegions.begin(); a != imageRegions.end();
         ++a, ++b)
        if (a->first != b->first || !(a->second == b->second))
            return false;
    return KhArraysEqual(markerLocalCurves, o.markerLocalCurves) &&
           KhArraysEqual(markerWeightCurves, o.markerWeightCurves) &&
           KhArraysEqual(lowerLimitCurves, o.lowerLimitCurves) &&
           KhArraysEqual(upperLimitCurves, o.upperLimitCurves) &&
           KhArraysEqual(guideValueCurves, o.guideValueCurves) &&
           KhArraysEqual(lowerLimitWeightCurves, o.lowerLimitWeightCurves) &&
           KhArraysEqual(upperLimitWeightCurves, o.upperLimitWeightCurves) &&
           KhArraysEqual(guideWeightCurves, o.guideWeightCurves);
}

bool KhProject::recordFileTime(const char* path) {
    time_t t = KtFileModTime(path);
    if (t == 0) {
        KtReportError("Unable to stat file '%s'.", path);
        return false;
    }
    fileTime = t;
    return true;
}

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
    fs::path parent = fs::weakly_canonical(p.parent_path(), ec);
    if (ec)
        return false;
    out = parent / p.filename();
    return true;
}

// True when the path lies strictly inside the directory (both already resolved).
bool strictlyInside(const fs::path& path, const fs::path& dir) {
    auto d = dir.begin();
    auto p = path.begin();
    for (; d != dir.end(); ++d, ++p) {
        if (d->empty())
            continue;
        if (p == path.end() || *p != *d)
            return false;
    }
    for (; p != path.end(); ++p)
        if (!p->empty())
            return true;
    return false;
}

} // namespace

bool KhProject::remove(KtStr& error, KtDArray<KtStr>* removed) {
    if (fileName.isNull()) {
        error = "Unable to remove a project that has no file name.";
        return false;
    }
    KtStr capture = captureDir();
    std::error_code ec;
    fs::path captureReal;
    fs::path projectReal;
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
            if (!e && (real == where || real / "" == where / ""))
                return true;
        }
        return strictlyInside(projectReal, where);
    };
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
        if (!linkLocation(path, where) || !strictlyInside(where, captureReal) || forbidden(where))
            return refuse(path);
        std::error_code e;
        if (!fs::remove(where, e) || e)
            return fail(path);
        if (removed)
            removed->append(path);
        return true;
    };
    auto removeData = [&](const KtStr& entry) {
        if (entry.isNull())
            return true;
        KtStr resolved = KtResolveCompressedPath(entry.chars());
        std::error_code e;
        if (!fs::exists(fs::symlink_status(resolved.chars(), e)))
            return true;
        return removeFile(resolved);
    };
    if (!removeData(rawData))
        return false;
    setRawData(KtStr());
    if (!removeData(globIds))
        return false;
    setGlobIds(KtStr());
    if (!imagesDirectory.isNull() && fs::exists(fs::symlink_status(imagesDirectory.chars(), ec))) {
        fs::path where;
        if (!linkLocation(imagesDirectory, where) || !strictlyInside(where, captureReal) ||
            forbidden(where))
            return refuse(imagesDirectory);
        std::error_code e;
        fs::remove_all(where, e); // links below are removed as links, never followed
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
        if (!linkLocation(fileName, where) || !fs::exists(fs::symlink_status(where, e)))
            return fail(fileName);
        if (fs::is_directory(fs::symlink_status(where, e)))
            return refuse(fileName);
        if (!fs::remove(where, e) || e)
            return fail(fileName);
        if (removed)
            removed->append(fileName);
    }
    clear();
    return true;
}

void KhProject::setUserValues(const std::map<KtStr, KtStr>& values) {
    for (const auto& pair : values)
        userValues.setValue(pair.first, pair.second);
}

void KhProject::setUserValue(const KtStr& path, const KtStr& value) {
    userValues.setValue(path, value);
}

KtStr KhProject::userValue(const KtStr& path) const {
    const KtTagNode* node = userValues.find(path);
    if (node && !node->value().isNull())
        return node->value();
    return KtStr("");
}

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
    float v;
    if (!text.toFloat(&v))
        return false;
    *value = v;
    return true;
}

} // namespace

bool KhProject::frameRate(float* value) const {
    return rateValue(userValue("FRAME_RATE"), value);
}
bool KhProject::timecodeRate(float* value) const {
    return rateValue(userValue("TIMECODE_RATE"), value);
}

std::map<KtStr, KtStr> KhProject::userValueMap() const {
    std::map<KtStr, KtStr> map;
    for (const KtTagNode& child : userValues.children()) {
        if (child.value().isNull())
            continue;
        KtStr key = child.tag();
        for (int n = 2; map.count(key); ++n) {
            key = child.tag();
            key.appendFormat("%d", n);
        }
        map[key] = child.value();
    }
    return map;
}

void KhProject::addRateValues(std::map<KtStr, KtStr>& values) const {
    for (const char* key : {"FRAME_RATE", "TIMECODE_RATE"}) {
        KtStr v = userValue(key);
        if (v != "")
            values[key] = v;
    }
}
