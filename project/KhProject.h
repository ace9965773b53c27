// KhProject: the record of one capture project (its member files, capture and display
// settings, poses, frame ranges, additional cameras, devices, IMU maps, scaling variables,
// colour overrides, body search parameters, property curves and per-camera image regions),
// its entry-type table, its file and the default names of its member files.
#pragma once

#include <ctime>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>

#include "capture/KhImageRegion.h"
#include "math/KtPoint.h"
#include "math/KtRotation.h"
#include "probdata/KhBodySearchParamsPaths.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"
#include "toolkit/KtTagNode.h"

// References and pointers to these types are all that the declarations below use, so forward
// declarations are enough. A member or parameter held by value would need the full definition
// here.
class KtAbstractEnv;
class KtDirectories;
class KtMessageList;
class KtTagWriter;
class KhScanner;
struct KhEntryRow;

// Exact equality of curve key values: a number, or a point component by component.
inline bool KhPointsEqual(const KtPoint& a, const KtPoint& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
// Overloaded with the point form so that FCurveKey can compare values and slopes with one
// expression, whether its T is a float or a KtPoint.
inline bool KhPointsEqual(float a, float b) {
    // There is no tolerance: 0.5 and 0.5000001 are different values. A NaN is unequal even to
    // itself, so a key that holds one differs from its own copy.
    return a == b;
}

// One row of the entry-type table.
struct EntryTypeLookupRec_t {
    int isSection;
    const char* name;
    // A second tag under which lookupEntry finds the same row.
    const char* altName;
    int type;
};

// The members are public, and most have a setter that also notes the change; code that assigns a
// member directly leaves no such note. The entry handlers connect the members to the file: for a
// given entry type they read its section into a member, reset it, check that it can be written and
// write it.
class KhProject {
public:
    // Entry types, numbered as the table holds them.
    enum EntryType {
        // The numbers are written out because they must agree with the entry table. Adding or
        // moving a name must not shift the existing values.
        PROBLEM_SPEC = 0,
        PROBLEM_TYPE = 1,
        PROBLEM_DEF = 2,
        MEASURED_INSTRUMENT = 3,
        CALIBRATION = 4,
        ACQUISITION_HOST = 5,
        THRESHOLDS = 6,
        NUM_CAMERAS = 7,
        FRAMES_PER_SEC = 8,
        FIRST_FRAME_TC = 9,
        RAW_DATA = 10,
        POINT_POSITIONS = 11,
        IMAGES_DIR = 12,
        GLOB_IDS = 13,
        THREEDDATA = 14,
        BODY_DEF = 15,
        LIMITS = 16,
        SEARCH_PARAMS = 17,
        EST_POSITION = 18,
        GFX_MODEL = 19,
        GFX_MAPPING = 20,
        GFX_SCALING = 21,
        MOTION = 22,
        NOTES = 23,
        MEASURED = 24,
        SCALE_DEF = 25,
        UNSCALED_BODY_DEF = 26,
        OCCLUSION_MAP = 27,
        POSE = 28,
        BACKGROUND_MOVIE = 29,
        MAX_POINT_ERROR = 30,
        MARKER_RADIUS = 31,
        IMPULSE = 32,
        // This section can occur several times in one file: each occurrence adds its cameras to
        // imageRegions, and the writer makes one section for each distinct region.
        ACQUIRED_IMAGE_GLOB_COORDS = 33,
        FLOOR_Y = 34,
        PATTERN = 35,
        IDENTIFIED_POINT_COLOR_OVERRIDES = 36,
        // One section describes one camera. A section that is read without error is appended to
        // additionalCameras, so the order in the file becomes the order in the array.
        ADDITIONAL_CAMERA = 37,
        IMU_MAP = 38,
        FRAME_RANGE = 39,
        MARKER_LOCAL_FCURVE = 40,
        MARKER_WEIGHT_FCURVE = 41,
        SCANS_DIR = 42,
        MIN_VISIBILITY = 43,
        RAW_DATA_MASK = 44,
        MIN_KEEP_VISIBILITY = 45,
        DEVICE_DATA = 46,
        DEVICE = 47,
        LOWER_LIMIT_FCURVE = 48,
        UPPER_LIMIT_FCURVE = 49,
        GUIDE_VALUE_FCURVE = 50,
        GUIDE_WEIGHT_SCALE = 51,
        GUIDE_WEIGHT_FCURVE = 52,
        LOWER_LIMIT_WEIGHT_FCURVE = 53,
        UPPER_LIMIT_WEIGHT_FCURVE = 54,
        BODY_SEARCH_PARAMS = 55,
        IMAGE_DISPLAY_GAMMA = 56,
        SCALING_VAR = 57,
        TEMPORARY_FILE = 58,
        PROJECT_IS_TEMPORARY = 59
    };

    // Where the scoped default-name operations look for a file.
    enum FileScope { Problem = 0, Subject = 1, Capture = 2 };

    struct PoseFrame {
        KtStr name;
        int frame = 0;
        bool operator==(const PoseFrame& o) const { return name == o.name && frame == o.frame; }
    };

    struct FrameRange {
        int start = 0;
        int end = 0;
        KtStr name;
        KtDArray<KtStr> bodyNameSuffixes;
        bool operator==(const FrameRange& o) const {
            return start == o.start && end == o.end && name == o.name &&
                   KtArraysEqual(bodyNameSuffixes, o.bodyNameSuffixes);
        }
    };

    struct ScalingVar {
        KtStr description;
        float value = 0;
        // The value is compared exactly, so the smallest change in the float makes two variables
        // unequal.
        bool operator==(const ScalingVar& o) const {
            return description == o.description && value == o.value;
        }
    };

    struct Device {
        KtStr address;
        KtStr problemType;
        bool operator==(const Device& o) const {
            return address == o.address && problemType == o.problemType;
        }
    };

    struct IMUMap {
        KtStr imuName;
        KtStr bodyName;
        KtStr calibration;
        float orientWeight = 1.0f;
        float posWeight = 0.0f;
        // All five fields take part, so two maps for the same sensor and body still differ when
        // just a weight or the calibration differs.
        bool operator==(const IMUMap& o) const {
            return imuName == o.imuName && bodyName == o.bodyName && calibration == o.calibration &&
                   orientWeight == o.orientWeight && posWeight == o.posWeight;
        }
    };

    // Kind unset: the body named by `name` (ROOT); 0 the selected body; 1 its descendants.
    struct IdPointColorOverride {
        // Red is the lowest byte: pure red is 0x000000FF (255) and pure blue is 0x00FF0000
        // (16711680).
        int color = 0; // 0x00BBGGRR
        KtStr name;
        std::optional<int> kind;
        // An unset kind equals another unset kind but not 0. An override for a named body
        // therefore stays distinct from one for the selected body, even with the same name and
        // colour.
        bool operator==(const IdPointColorOverride& o) const {
            return name == o.name && color == o.color && kind == o.kind;
        }
    };

    // One set of values serves the project's background movie and the movie, image or image
    // sequence of an additional camera. The defaults below are tied to the file format: the writer
    // leaves out several values when they equal the default, and the reader then relies on a fresh
    // object to supply them. Changing a default changes the meaning of files that lack the line.
    struct BackgroundSettings {
        // Zero is not written, so a missing FRAME_OFFSET reads back as zero.
        int frameOffset = 0;
        // Unset means that the file has no such line. A value that is set is written even when it
        // is zero, so the two states survive saving and reading.
        std::optional<float> zoomFactor;
        std::optional<int> xOffset;
        std::optional<int> yOffset;
        std::optional<float> overscan;
        // The two parts of TIME_SCALING, in the order in which they stand around the slash; the
        // defaults are written as "60/30".
        float timeScaling[2] = {60.0f, 30.0f};
        // Written in both states, unlike the two flags below, which appear in the file just when
        // they are false.
        bool cycle = false;
        bool enabled = true;
        bool isFilmPlate = true;
        // This holds an index, not an angle. The file holds degrees, so the reader turns 90 into 2
        // and the writer turns 2 back into 90.
        int rotation = 0; // 0 none, 1 -90 degrees, 2 90 degrees, 3 180 degrees
        bool operator==(const BackgroundSettings& o) const;
        bool operator!=(const BackgroundSettings& o) const { return !(*this == o); }
    };

    // A null movie name means that there is no background movie. The section is then neither
    // checked nor written, and changed settings alone are not saved.
    struct BackgroundMovie {
        BackgroundSettings settings;
        KtStr movie;
        bool operator==(const BackgroundMovie& o) const {
            return settings == o.settings && movie == o.movie;
        }
        bool operator!=(const BackgroundMovie& o) const { return !(*this == o); }
    };

    // A camera can carry a movie together with either a single image or an image sequence. These
    // share the one settings object, so the movie and the image cannot have different offsets or
    // zoom.
    struct AdditionalCamera {
        int frameOffset = 0;
        // Decides whether the RUNO_CAM block is written. While it is null, the frame rates,
        // rotation order and interpolation mode below are not saved either.
        KtStr cameraFile;
        KtStr motion;
        // Zero stands for "not given": the writer omits the line, and reading then leaves zero
        // again. The same holds for baseFps.
        float fps = 0;
        float baseFps = 0;
        // Stays unset until a rotation order that can be parsed is read, so no order is written
        // that was never chosen.
        std::optional<KtRotationOrder> poseRotOrder;
        // The value 0 means that no mode was given and produces no INTERP_MODE line.
        int interpMode = 0; // 1 constant, 2 smooth
        KtStr movie;
        // Selects which fields below count: image when true, and dir, nameTemplate, start, end and
        // step when false. When it is false the sequence block is written even if its folder and
        // template are empty.
        bool single = true;
        KtStr image;
        KtStr dir;
        KtStr nameTemplate;
        int start = 0;
        int end = 0;
        // A new object holds 0, but reading a sequence without a STEP line sets 1. The writer
        // therefore omits the line for 1 and writes it for 0.
        int step = 0;
        // Used by whichever background blocks are written. With both a movie and an image the same
        // values are written in both blocks, and on reading both blocks set this one object.
        BackgroundSettings settings;

        bool operator==(const AdditionalCamera& o) const;
        // The single image, or the sequence's template joined to its folder.
        KtStr imagePath() const;
        bool isImageUnset() const;
        void resetImages();
    };

    // One key of a property curve: T is KtPoint for marker positions and float for weights, limits
    // and guide values.
    template <class T> struct FCurveKey {
        struct Tangents {
            bool shared = true;
            // In the comparison below, type 2 is the one for which a slope matters; with another
            // type the slope field may hold anything. The same holds for outType and outSlope.
            int inType = 0;
            int outType = 0;
            T inSlope{};
            T outSlope{};
        };
        int frameId = 0;
        T value{};
        // While this is false the contents of tangents have no meaning and must not be relied on;
        // equality ignores them.
        bool hasTangents = false;
        Tangents tangents;

        // Compares what the keys mean rather than every stored field, so leftover tangent data
        // does not make two projects look different.
        bool operator==(const FCurveKey& o) const {
            if (frameId != o.frameId || !KhPointsEqual(value, o.value) ||
                hasTangents != o.hasTangents)
                return false;
            // Both flags are equal at this point. Two keys at frame 10 with the value 1.5 and no
            // tangents are equal even if their unused inType fields are 0 and 2.
            if (!hasTangents)
                return true;
            const Tangents& a = tangents;
            const Tangents& b = o.tangents;
            // The types are compared before the slopes, so testing a's type is enough: if it is 2,
            // b's is 2 as well. With inType 1 on both sides, inSlope values of 0 and 3 still
            // compare equal.
            return a.shared == b.shared && a.inType == b.inType && a.outType == b.outType &&
                   (a.inType != 2 || KhPointsEqual(a.inSlope, b.inSlope)) &&
                   (a.outType != 2 || KhPointsEqual(a.outSlope, b.outSlope));
        }
    };

    // The curve names its marker by number and holds keys for one property: the local position
    // with T = KtPoint or the weight with T = float.
    template <class T> struct MarkerPropertyFCurve {
        int markerId = 0;
        KtDArray<FCurveKey<T>> keys;
        bool operator==(const MarkerPropertyFCurve& o) const {
            return markerId == o.markerId && KtArraysEqual(keys, o.keys);
        }
    };

    // These curves are tied to their variable by its description text, not by a number, so a
    // variable whose description changes no longer matches its curve.
    struct SysVarPropertyFCurve {
        KtStr description;
        KtDArray<FCurveKey<float>> keys;
        bool operator==(const SysVarPropertyFCurve& o) const {
            return description == o.description && KtArraysEqual(keys, o.keys);
        }
    };

    typedef KtDArray<FCurveKey<float>> FloatKeyList;
    typedef KtDArray<SysVarPropertyFCurve> SysVarCurveList;
    // Ordered by camera number. writeImageRegions depends on that order to find runs of
    // consecutive cameras, so an unordered map would not do here.
    typedef std::map<int, KhImageRegion> ImageRegionMap;

    // The flags one read of a project file carries from entry to entry.
    struct ReaderFlags {
        bool temporary = false;
        bool linearGuideWeights = false;
    };

    // Members, in the order of the entry table's declaration.
    KtStr fileName;
    KtStr acquisitionHost;
    KtStr problemSpec;
    KtStr problemType;
    KtStr problemDef;
    KtStr calibration;
    KtStr measuredInstrument;
    KtStr measured;
    KtStr scaleDef;
    KtStr unscaledBodyDef;
    // Starts at -1, which cannot be a real number of cameras, so an unset count can be told from
    // zero. framesPerSec follows the same pattern.
    int numCameras = -1;
    int framesPerSec = -1;
    KtDArray<short> thresholds;
    // Holds at most one region per camera. When a later section names a camera again, its region
    // replaces the earlier one, while cameras it does not name keep theirs.
    ImageRegionMap imageRegions;
    KtDArray<IdPointColorOverride> colorOverrides;
    // Kept in file order; the writer goes through the array from first to last, so saving and
    // reading keep the order.
    KtDArray<AdditionalCamera> additionalCameras;
    KtDArray<IMUMap> imuMaps;
    KtDArray<MarkerPropertyFCurve<KtPoint>> markerLocalCurves;
    KtDArray<MarkerPropertyFCurve<float>> markerWeightCurves;
    SysVarCurveList lowerLimitCurves;
    SysVarCurveList upperLimitCurves;
    SysVarCurveList guideValueCurves;
    SysVarCurveList lowerLimitWeightCurves;
    SysVarCurveList upperLimitWeightCurves;
    SysVarCurveList guideWeightCurves;
    KtDArray<FrameRange> frameRanges;
    KtStr firstFrameTc;
    KtStr rawData;
    KtStr rawDataMask;
    KtStr pointPositions;
    KtStr globIds;
    KtStr threeDData;
    KtStr imagesDirectory;
    KtStr scansDir;
    KtStr bodyDef;
    KtStr limits;
    KtStr searchParams;
    KtStr estPosition;
    KtStr gfxModel;
    KtStr gfxMapping;
    KtStr gfxScaling;
    KtStr pattern;
    KtStr motion;
    KtStr deviceData;
    KtDArray<Device> devices;
    KtStr occlusionMap;
    KtStr notes;
    KtDArray<KhBodySearchParamsPaths::Entry> bodySearchParams;
    KtDArray<PoseFrame> poses;
    // Present even when the project has no background movie; test its movie name for null to find
    // out.
    BackgroundMovie backgroundMovie;
    float maxPointError = 0.4f;
    // Optional so that a radius that was never given can be told from a given one; the same holds
    // for impulse.
    std::optional<float> markerRadius;
    std::optional<float> impulse;
    float imageDisplayGamma = 2.0f;
    KtDArray<ScalingVar> scalingVars;
    float floorY = 0.0f;
    KtStr changes;
    time_t fileTime = 0;
    int minVisibility = 2;
    int minKeepVisibility = 1;
    KtDArray<KtStr> temporaryFiles;
    KtTagNode userValues;

    KhProject();
    ~KhProject();
    // The copy takes every member, including the file name, the noted changes and the file time,
    // not just the capture settings. A new member is copied without further work, but the
    // hand-written operations, such as clear, isEmpty and operator==, do not pick it up by
    // themselves.
    KhProject(const KhProject&) = default;
    KhProject& operator=(const KhProject&) = default;

    // The entry-type table.
    static const KtDArray<EntryTypeLookupRec_t>& entryTypes();
    static KtStr entryName(int type);
    static KtStr entryLabel(int type);
    // The first row whose tag or second tag equals the identifier without regard to case.
    static const EntryTypeLookupRec_t* lookupEntry(const KtStr& tag);

    void noteChange(const char* text);

    // Setters that note what changed.
    void setImagesDir(const KtStr& path);
    void setScansDir(const KtStr& path);
    void setRawData(const KtStr& path);
    void setGlobIds(const KtStr& path);
    void setMotion(const KtStr& path);
    void setPointPositions(const KtStr& path);
    void setRawDataMask(const KtStr& path);
    void setDeviceData(const KtStr& path);
    void setOcclusionMap(const KtStr& path);
    void setMaxPointError(float value);
    void setMarkerRadius(float value);
    // This form can also unset the impulse by passing an empty optional, which the float form
    // cannot express.
    void setImpulse(const std::optional<float>& value);
    void setImpulse(float value);
    void setImageDisplayGamma(float value);
    void setMinVisibility(int value);
    void setMinKeepVisibility(int value);
    void setFloorY(float value);
    void setImuMaps(const KtDArray<IMUMap>& maps);
    // Replaces the whole list; the entry's reset passes an empty array. Reading a section appends
    // to the member instead.
    void setAdditionalCameras(const KtDArray<AdditionalCamera>& cameras);
    void setDevices(const KtDArray<Device>& list);
    void addDevice(const Device& device);
    void setBodySearchParams(const KtDArray<KhBodySearchParamsPaths::Entry>& list);
    void addBodySearchParams(const KhBodySearchParamsPaths::Entry& entry);
    void addPose(const PoseFrame& pose);
    // Passing a default-constructed movie removes the background movie, since its name is null;
    // the entry's reset does this.
    void setBackgroundMovie(const BackgroundMovie& movie);
    void setImageRegion(int camera, const KhImageRegion& region);

    void setMarkerLocalCurves(const KtDArray<MarkerPropertyFCurve<KtPoint>>& list);
    void setMarkerWeightCurves(const KtDArray<MarkerPropertyFCurve<float>>& list);
    void setLowerLimitCurves(const SysVarCurveList& list);
    void setUpperLimitCurves(const SysVarCurveList& list);
    void setGuideValueCurves(const SysVarCurveList& list);
    void setLowerLimitWeightCurves(const SysVarCurveList& list);
    void setUpperLimitWeightCurves(const SysVarCurveList& list);
    void setGuideWeightCurves(const SysVarCurveList& list);

    // Resets, emptiness, equality, file time and removal.
    void unsetEntry(int type);
    void clear();
    bool isEmpty() const;
    // Written by hand rather than defaulted, so a new member affects equality only after it is
    // added to the definition.
    bool operator==(const KhProject& other) const;
    bool operator!=(const KhProject& other) const { return !(*this == other); }
    bool recordFileTime(const char* path);
    bool fileChangedOnDisk() const;
    // Deletes the data files, the images folder and the project file, then clears the
    // project. Only paths strictly inside the project's capture directory are deleted;
    // `error` tells what failed or was refused, `removed` (when given) lists what went.
    bool remove(KtStr& error, KtDArray<KtStr>* removed = nullptr);
    void setUserValues(const std::map<KtStr, KtStr>& values);

    // Section values read through the scanner.
    static std::optional<int> readPositiveIntValue(KhScanner& scanner, const KtStr& tag);
    static std::optional<float> readFloatValue(KhScanner& scanner, const KtStr& tag);
    static KtStr readQuotedValue(KhScanner& scanner, const KtStr& tag);

    // Curve sections.
    static bool readMarkerLocalCurve(std::istream& body, MarkerPropertyFCurve<KtPoint>& curve);
    static bool readFloatKeys(KhScanner& scanner, FloatKeyList& keys);
    static void writeFloatKeys(KtTagWriter& writer, const FloatKeyList& keys);
    static void writeSysVarCurves(std::ostream& out, const KtStr& tag,
                                  const SysVarCurveList& curves);

    // Camera-set image regions.
    static void readImageRegions(ImageRegionMap& regions, std::istream& body,
                                 KtMessageList* messages);
    // The reverse of readImageRegions: cameras with the same region are joined in one section, and
    // consecutive numbers become ranges.
    static void writeImageRegions(std::ostream& out, const KtStr& tag,
                                  const ImageRegionMap& regions, const KtStr& indentation);

    // Background settings and additional cameras.
    static void writeBackgroundSettings(std::ostream& out, const BackgroundSettings& s,
                                        const KtStr& indent);
    // Takes one tag at a time so that the movie, image and camera readers can share it. `handled`
    // is false just for a tag that is not a background setting; a known tag with a bad value is
    // reported but still counts as handled.
    static void readBackgroundSetting(BackgroundSettings& s, const KtStr& tag, const KtStr& value,
                                      bool& handled);
    // Resets the camera first, then fills it. It returns nothing: a caller must mark the default
    // message list before the call and look for errors afterwards to learn whether the section was
    // good.
    static void readAdditionalCamera(AdditionalCamera& camera, std::istream& body,
                                     KtAbstractEnv& env);

    // The file.
    // Writes the whole file; false, with nothing written, when a value would not read back
    // unchanged (checkWritable, which reports the first such value).
    bool write(std::ostream& out) const;
    bool checkWritable() const;
    bool saveAs(const char* path, bool temporary);
    bool saveAs(const char* path) { return saveAs(path, false); }
    bool readFile(const char* path, KtAbstractEnv& env);
    bool readFile(const char* path);
    bool readStream(std::istream& in, KtAbstractEnv& env, std::ostream& warnings);
    bool readStream(std::istream& in);
    static bool checkHeader(std::istream& in);
    // The same flags object has to be passed for all entries of one read, because an entry can
    // depend on what an earlier one set.
    void readEntry(int type, const char* text, KtAbstractEnv& env, std::ostream& warnings,
                   ReaderFlags& flags);
    void addUserValue(const KtStr& tag, const KtStr& value);

    // Saving conveniences and user values.
    bool save();
    bool saveTemporary(const char* path);
    static bool isProjectFile(const char* path);
    void setUserValue(const KtStr& path, const KtStr& value);
    KtStr userValue(const KtStr& path) const;
    void setFrameRate(const KtStr& value);
    bool frameRate(float* value) const;
    void setTimecodeRate(const KtStr& value);
    bool timecodeRate(float* value) const;
    std::map<KtStr, KtStr> userValueMap() const;
    void addRateValues(std::map<KtStr, KtStr>& values) const;

    // Default file names.
    void setFileName(const KtStr& name);
    KtStr projectName() const;
    KtStr subjectName() const;
    KtStr captureDir() const;
    KtStr problemName() const;
    KtStr captureSubDir() const;
    KtStr captureStemFile(const char* extension) const;
    KtStr captureNamedFile(const char* extension) const;
    KtStr scalingPath(const KtStr& directory, const KtStr& name, KtAbstractEnv& env,
                      std::ostream& errors) const;
    static KtStr resolveProjectPath(const KtStr& name);
    // The PROBLEM_SPEC entry when it is set; otherwise probspec/<problem>.psp found upward
    // from the start directory.
    static KtStr locateProbSpec(const KtStr& entry, const KtStr& startDir, const KtStr& problem);

    KtStr rawDataFile() const;
    KtStr rawDataDir() const;
    KtStr rawDataFileDir() const;
    KtStr globIdFile() const;
    KtStr globIdDir() const;
    KtStr globIdFileDir() const;
    KtStr rawDataMaskFile() const;
    KtStr threeDDataFile() const;
    KtStr threeDDataDir() const;
    KtStr motionFile() const;
    KtStr motionDir() const;
    KtStr refinedMotionFile() const;
    KtStr imagesDir() const;
    KtStr markerFile() const;
    KtStr bodyDefDir() const;
    KtStr ppfFile() const;
    KtStr calibrationDir() const;
    KtStr calibrationVolume() const;
    // Returns the entry just as it stands, possibly empty; locateProbSpec is the one that falls
    // back to searching upward.
    KtStr probSpec() const { return problemSpec; }
    KtStr probSpecDir() const;
    KtStr estPositionFile() const;
    KtStr estPositionDir() const;
    KtStr measuredFile() const;
    KtStr measuredDir() const;
    KtStr limitsFile() const;
    KtStr limitsDir() const;
    // The scope is a FileScope value passed as an int: 0 for the problem, 1 for the subject and 2
    // for the capture. The compiler does not reject other numbers.
    KtStr limitsFileFor(int scope, KtDirectories& dirs) const;
    KtStr limitsFileFor(int scope) const;
    KtStr limitsDirFor(int scope, KtDirectories& dirs) const;
    KtStr limitsDirFor(int scope) const;
    KtStr probDefFile() const;
    KtStr probDefFileIfKnown() const;
    KtStr probDefDir() const;
    KtStr probDefFileFor(int scope) const;
    KtStr probDefDirFor(int scope) const;
    KtStr scaleDefFile() const;
    KtStr scaleDefDir() const;
    KtStr scaleDefFileFor(int scope, KtDirectories& dirs) const;
    KtStr scaleDefFileFor(int scope) const;
    KtStr scaleDefDirFor(int scope, KtDirectories& dirs) const;
    KtStr scaleDefDirFor(int scope) const;
    KtStr unscaledBodyDefFile() const;
    KtStr unscaledBodyDefDir() const;
    KtStr searchParamsFile() const;
    KtStr searchParamsDir() const;
    KtStr searchParamsFileFor(int scope) const;
    KtStr bodyDefFileFor(int scope) const;
    KtStr bodyDefDirFor(int scope) const;
    KtStr modelsDirFor(int scope, KtDirectories& dirs, KtAbstractEnv& env,
                       std::ostream& errors) const;
    KtStr modelsDirFor(int scope, KtDirectories& dirs) const;
    KtStr modelsDirFor(int scope) const;
    KtStr modelsFileFor(int scope, KtDirectories& dirs) const;
    KtStr modelsFileFor(int scope) const;
    KtStr sysVarPredictionFile() const;
    KtStr sysVarPredictionDir() const;
    KtStr graphicsModelFile() const;
    KtStr graphicsModelDir() const;
    KtStr graphicScalingFile(KtDirectories& dirs, KtAbstractEnv& env, std::ostream& errors) const;
    KtStr graphicScalingFile(KtAbstractEnv& env, std::ostream& errors) const;
    KtStr graphicScalingFile() const;
    KtStr graphicScalingDir() const;

private:
    // The handlers of the project file's entries set members through the noting setters.
    friend struct KhProjectEntries;

    // Takes the member by reference, so one function can serve the text entries, with the note
    // passed alongside.
    void _setText(KtStr& member, const KtStr& value, const char* note);
    // Sets a path entry's member as its row says.
    void _storePath(const KhEntryRow& row, const KtStr& value);
    void _setStripped(KtStr& member, const KtStr& path, const char* note);
    void _setInt(int& member, int value, const char* note);
    void _setFloat(float& member, float value, const char* note);
    bool _readEntries(const std::string& text, KtAbstractEnv& env, std::ostream& warnings,
                      ReaderFlags& flags);
    void _readSysVarCurve(int type, const char* text);
    void _readColorOverrides(const char* text, std::ostream& warnings);
    // The two flags let the caller tell a specification that was not found from one that was found
    // but could not be read.
    KtStr _probSpecMember(const char* member, bool& located, bool& unreadable,
                          KtStr& specPath) const;
};

// The workspace directory: the data directory without its trailing '/'.
KtStr KhWorkspaceDir(KtDirectories& dirs);
KtStr KhWorkspaceDir();
KtStr KhSubjectsDir(KtDirectories& dirs);
KtStr KhSubjectsDir();
KtStr KhCaptureTmpDir();
// The directory + relative path that exists, trying the directory and each of its ancestors.
KtStr KhFindUpward(const KtStr& directory, const KtStr& relativePath);
// The float form of the project file: six significant digits, the shorter notation.
KtStr KhFormatFloat(double value);
