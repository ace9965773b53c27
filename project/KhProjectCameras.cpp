// The camera sections of the project file: the per-camera image regions, the background
// movie and its settings, and the additional cameras.
#include "project/KhProject.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "math/KtColor.h"
#include "math/KtFCurve.h"
#include "math/KtFCurveFile.h"
#include "project/KhProjectEntries.h"
#include "project/KhScanner.h"
#include "toolkit/KtEnvPath.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtReadTag.h"
#include "toolkit/KtStringStream.h"
#include "toolkit/KtTagValueRule.h"
#include "toolkit/KtTagWriter.h"
#include "toolkit/KtTextValidator.h"

using namespace khentry;

namespace {

// Camera numbers and ranges from a file are bounded so that nothing is sized from them.
const int maxCameraNumber = 10000;

} // namespace

// ---------------------------------------------------------------------------------------------
// Image regions.

void KhProject::readImageRegions(ImageRegionMap& regions, std::istream& body,
                                 KtMessageList* messages) {
    // Two lists are watched because KtReadTag reports to the default list while the value errors
    // go to `messages`. An error in either rejects the section. `messages` must not be null, but
    // it may be the default list itself.
    KtMessageMark m = messages->mark();
    KtMessageMark dm = KtDefaultMessageList.mark();
    // Edges that the section does not mention keep the values of a fresh region.
    KhImageRegion region;
    KtDArray<int> cameras;
    bool stop = false;
    while (!stop) {
        KtStr tag, value;
        bool simple = false;
        if (!KtReadTag(body, &tag, &value, &simple, &KtDefaultMessageList) || tag.isNull())
            break;
        // Numbers and ranges can be mixed: "1-3 7" gives cameras 1, 2, 3 and 7.
        if (tag == "CAMERAS") {
            KtDArray<int> list;
            KtStr rest = value;
            for (;;) {
                // Run before each number, so a comment after the last one ends the list instead of
                // being taken for a bad number.
                rest.skipComments(true);
                if (rest.isNull() || rest.length() == 0)
                    break;
                int n = 0;
                if (!rest.readInt(&n, messages))
                    break;
                // A number without a dash is handled as a range of one.
                int last = n;
                if (rest.length() > 0 && rest.chars()[0] == '-') {
                    rest.remove(0, 1);
                    if (!rest.readInt(&last, messages))
                        break;
                    if (last < n) {
                        KtError(messages, "Bad range.");
                        break;
                    }
                }
                // The first two tests come first for a reason: they keep n and last within 0 to
                // 10000, so last - n cannot overflow. The third limits the whole list to 10001
                // entries, repeats included. The range "0-10000" on an empty list gives 0 + 10000
                // + 1 = 10001 and passes; any further number on the same line is refused.
                if (n < 0 || last > maxCameraNumber ||
                    list.count() + (long long)(last - n) + 1 > maxCameraNumber + 1) {
                    KtError(messages, "Camera numbers must lie between 0 and %d.", maxCameraNumber);
                    break;
                }
                for (int c = n; c <= last; ++c)
                    list.append(c);
            }
            // A later CAMERAS line replaces the list of an earlier one rather than adding to it.
            // After an error this may be a partial list, but the test after the loop keeps it from
            // being used.
            cameras = list;
            // A bad camera list ends the reading at once. A bad edge does not, so several wrong
            // edges can be reported in one pass.
            if (KtDefaultMessageList.anyErrorSince(dm) || messages->anyErrorSince(m))
                stop = true;
        } else if (tag == "LEFT_EDGE_X" || tag == "RIGHT_EDGE_X" || tag == "TOP_EDGE_Y" ||
                   tag == "BOTTOM_EDGE_Y") {
            float v;
            if (!value.toFloat(&v)) {
                KtAddError(messages, "Invalid value for " + tag + ".");
                continue;
            }
            if (tag == "LEFT_EDGE_X")
                region.left = v;
            else if (tag == "RIGHT_EDGE_X")
                region.right = v;
            else if (tag == "TOP_EDGE_Y")
                region.top = v;
            else
                region.bottom = v;
        } else {
            KtAddWarning(messages, "Unknown tag " + tag + ".");
        }
    }
    // The map is changed only after the whole section has been read without error, so a bad
    // section leaves the existing regions as they were.
    if (messages->anyErrorSince(m) || KtDefaultMessageList.anyErrorSince(dm))
        return;
    // A camera listed twice just gets the same region again, and one known from an earlier section
    // gets the new region. Without a CAMERAS line the list is empty and nothing is stored.
    for (int i = 0; i < cameras.count(); ++i)
        regions[cameras[i]] = region;
}

// Turns the map from camera to region round, so that each distinct region is written once with all
// its cameras. If cameras 1, 2, 3 and 7 share a region and camera 4 has another, the result is two
// sections, with "CAMERAS: 1-3 7" and "CAMERAS: 4".
void KhProject::writeImageRegions(std::ostream& out, const KtStr& tag,
                                  const ImageRegionMap& regions, const KtStr& indentation) {
    // The region itself is the key, so KhImageRegion must have an ordering. The sections come out
    // in that order, not in the order of the camera numbers.
    std::map<KhImageRegion, std::vector<int>> groups;
    // The source map runs through the cameras in ascending order, so each list is sorted and free
    // of repeats, as the search for runs below requires.
    for (const auto& entry : regions)
        groups[entry.second].push_back(entry.first);
    std::string text;
    for (const auto& group : groups) {
        appendStr(text, indentation);
        appendStr(text, tag);
        text += " {\n";
        appendStr(text, indentation);
        text += "  CAMERAS:";
        const std::vector<int>& list = group.second;
        // i is the start of a run and j its end, and the next run starts at j + 1. For 1, 2, 3, 7
        // the first pass stops at j = 2 and writes "1-3"; the second starts at i = 3 and writes
        // "7".
        for (size_t i = 0; i < list.size();) {
            size_t j = i;
            while (j + 1 < list.size() && list[j + 1] == list[j] + 1)
                ++j;
            text += ' ';
            appendInt(text, list[i]);
            if (j > i) {
                text += '-';
                appendInt(text, list[j]);
            }
            i = j + 1;
        }
        text += '\n';
        const KhImageRegion& r = group.first;
        const std::pair<const char*, float> edges[] = {{"LEFT_EDGE_X", r.left},
                                                       {"RIGHT_EDGE_X", r.right},
                                                       {"TOP_EDGE_Y", r.top},
                                                       {"BOTTOM_EDGE_Y", r.bottom}};
        // All four edges are written, even those equal to a default, so the section does not
        // depend on the defaults of a fresh region.
        for (const auto& e : edges) {
            appendStr(text, indentation);
            text += "  ";
            text += e.first;
            text += ": ";
            appendFloat(text, e.second);
            text += '\n';
        }
        appendStr(text, indentation);
        text += "}\n";
    }
    out << text;
}

// ---------------------------------------------------------------------------------------------
// Background settings and additional cameras.

void KhProject::writeBackgroundSettings(std::ostream& out, const BackgroundSettings& s,
                                        const KtStr& indent) {
    // Collected here and sent to the stream in one piece at the end. It goes straight to `out`, so
    // a caller that holds text in a buffer of its own must flush that first.
    std::string text;
    const char* in = indent.isNull() ? "" : indent.chars();
    std::string v;
    // Left out when zero, which is what a fresh BackgroundSettings holds when the line is missing.
    if (s.frameOffset != 0) {
        appendInt(v, s.frameOffset);
        tagLine(text, in, "FRAME_OFFSET", v);
    }
    // Written whenever a value is set, even zero, because a missing line means "not set".
    if (s.zoomFactor.has_value())
        tagLine(text, in, "ZOOM_FACTOR", KhFormatFloat(*s.zoomFactor).chars());
    if (s.overscan.has_value())
        tagLine(text, in, "OVERSCAN", KhFormatFloat(*s.overscan).chars());
    // Written every time, in the form the reader splits at the slash, such as "60/30".
    tagLine(text, in, "TIME_SCALING",
            (KhFormatFloat(s.timeScaling[0]) + "/" + KhFormatFloat(s.timeScaling[1])).chars());
    if (s.xOffset.has_value()) {
        // appendInt adds to the end of the string, so v must be emptied first. With a frame offset
        // of 5 still in it, an X offset of 12 would come out as 512.
        v.clear();
        appendInt(v, *s.xOffset);
        tagLine(text, in, "X_OFFSET", v);
    }
    if (s.yOffset.has_value()) {
        v.clear();
        appendInt(v, *s.yOffset);
        tagLine(text, in, "Y_OFFSET", v);
    }
    // Turns the index back into degrees. Index 0 writes no line, and the reader's fresh object
    // then supplies 0.
    if (s.rotation == 1)
        tagLine(text, in, "ROTATION", "-90");
    else if (s.rotation == 2)
        tagLine(text, in, "ROTATION", "90");
    else if (s.rotation == 3)
        tagLine(text, in, "ROTATION", "180");
    tagLine(text, in, "CYCLE", s.cycle ? "yes" : "no");
    // Only "no" is written, since the default is true; the same holds for IS_FILM_PLATE.
    if (!s.enabled)
        tagLine(text, in, "ENABLED", "no");
    if (!s.isFilmPlate)
        tagLine(text, in, "IS_FILM_PLATE", "no");
    out << text;
}

// Sets the one field that the tag names. When a value cannot be parsed an error is reported and
// that field keeps what it held.
void KhProject::readBackgroundSetting(BackgroundSettings& s, const KtStr& tag, const KtStr& value,
                                      bool& handled) {
    // Set at the start so that the early returns for a bad TIME_SCALING also leave it true; the
    // last branch alone clears it.
    handled = true;
    auto invalid = [&] { KtReportErrorStr("Invalid value for " + tag + "."); };
    int i;
    float f;
    bool b;
    if (tag == "FRAME_OFFSET") {
        if (value.toInt(&i))
            s.frameOffset = i;
        else
            invalid();
    } else if (tag == "ZOOM_FACTOR" || tag == "OVERSCAN") {
        // The parentheses make the conditional choose the member to assign to. Without them the
        // assignment would belong to the second choice alone, and ZOOM_FACTOR would set nothing.
        if (value.toFloat(&f))
            (tag == "ZOOM_FACTOR" ? s.zoomFactor : s.overscan) = f;
        else
            invalid();
    } else if (tag == "TIME_SCALING") {
        int slash;
        // There must be text on both sides of the slash. "60/30" has it at index 2, giving "60"
        // and "30"; "/30" (index 0) and "60/" (nothing after it) are refused.
        if (!value.findChar('/', &slash) || slash <= 0 || slash + 1 >= value.length()) {
            invalid();
            return;
        }
        if (!value.left(slash).toFloat(&f)) {
            invalid();
            return;
        }
        s.timeScaling[0] = f;
        if (!value.dropLeft(slash + 1).toFloat(&f)) {
            invalid();
            return;
        }
        s.timeScaling[1] = f;
    } else if (tag == "X_OFFSET" || tag == "Y_OFFSET") {
        if (value.toInt(&i))
            (tag == "X_OFFSET" ? s.xOffset : s.yOffset) = i;
        else
            invalid();
    } else if (tag == "ROTATION") {
        // Degrees become the stored index: -90 gives 1, 90 gives 2 and 180 gives 3. Any other
        // whole number, such as 0 or 45, means no rotation and is not reported.
        if (value.toInt(&i))
            s.rotation = i == 90 ? 2 : i == 180 ? 3 : i == -90 ? 1 : 0;
        else
            invalid();
    } else if (tag == "CYCLE" || tag == "ENABLED" || tag == "IS_FILM_PLATE") {
        if (!value.toBool(&b))
            invalid();
        else if (tag == "CYCLE")
            s.cycle = b;
        else if (tag == "ENABLED")
            s.enabled = b;
        else
            s.isFilmPlate = b;
    } else {
        // An unknown tag is not reported here, because the callers differ in what they do with it.
        handled = false;
    }
}

void KhProject::readAdditionalCamera(AdditionalCamera& camera, std::istream& body,
                                     KtAbstractEnv& env) {
    // Clears whatever the caller's object held, so that fields missing from the section have their
    // defaults.
    camera = AdditionalCamera();
    KtMessageMark m = KtDefaultMessageList.mark();
    for (;;) {
        KtStr tag, value;
        bool simple = false;
        if (!KtReadTag(body, &tag, &value, &simple, &KtDefaultMessageList) || tag.isNull())
            break;
        // The braced form is required for the nested blocks. A RUNO_CAM given as a simple value
        // matches no branch and is passed over.
        if (tag == "RUNO_CAM" && !simple) {
            forEachTag(value.chars(), [&](const KtStr& t, const KtStr& v, bool) {
                float f;
                if (t == "RCAM") {
                    camera.cameraFile = expandedInProcess(v.chars());
                } else if (t == "FPS" || t == "BASE_FPS") {
                    // Bad values in this block cause warnings, not errors, and leave the field at
                    // its default.
                    if (v.toFloat(&f))
                        (t == "FPS" ? camera.fps : camera.baseFps) = f;
                    else
                        KtReportWarningStr("Invalid value for " + t + ".");
                } else if (t == "POSE_ROT_ORDER") {
                    KtRotationOrder order;
                    if (KtParseRotationOrder(order, v))
                        camera.poseRotOrder = order;
                    else
                        KtReportWarning("Unknown POSE_ROT_ORDER.");
                } else if (t == "INTERP_MODE") {
                    if (v == "constant") {
                        camera.interpMode = 1;
                    } else {
                        // Any word other than "constant" selects smooth; a word that is neither of
                        // the two is also warned about.
                        if (v != "smooth")
                            KtReportWarning("Unknown INTERP_MODE");
                        camera.interpMode = 2;
                    }
                }
                return true;
            });
        } else if (tag == "BACKGROUND_MOVIE" && !simple) {
            forEachTag(value.chars(), [&](const KtStr& t, const KtStr& v, bool) {
                if (t == "MOVIE") {
                    // The movie path is expanded through the caller's environment; the other paths
                    // in this function use expandedInProcess.
                    camera.movie = expandedThrough(v.chars(), env);
                } else {
                    bool handled;
                    // `handled` is not looked at here, so an unknown tag in the movie block is
                    // skipped without a message.
                    readBackgroundSetting(camera.settings, t, v, handled);
                }
                return true;
            });
        } else if ((tag == "BACKGROUND_IMAGES" || tag == "BACKGROUND_IMAGE") && !simple) {
            bool sequence = tag == "BACKGROUND_IMAGES";
            // If a section holds both kinds of image block, the one read last decides which kind
            // the camera uses.
            camera.single = !sequence;
            // Tells a missing STEP from one that was given. Testing camera.step for 0 would not
            // do, because "STEP: 0" is kept as it stands.
            bool stepRead = false;
            forEachTag(value.chars(), [&](const KtStr& t, const KtStr& v, bool) {
                int i;
                // The sequence tags count only inside BACKGROUND_IMAGES, and IMAGE only inside
                // BACKGROUND_IMAGE. In the wrong block they fall through to the background
                // settings.
                if (sequence && t == "DIR") {
                    camera.dir = expandedInProcess(v.chars());
                } else if (sequence && t == "TEMPLATE") {
                    // Stored as written: unlike the folder, the template is not expanded.
                    camera.nameTemplate = v;
                } else if (sequence && (t == "START" || t == "END" || t == "STEP")) {
                    if (!v.toInt(&i)) {
                        KtReportWarningStr("Invalid value for " + t + ".");
                    } else if (t == "START") {
                        camera.start = i;
                    } else if (t == "END") {
                        camera.end = i;
                    } else {
                        camera.step = i;
                        stepRead = true;
                    }
                } else if (!sequence && t == "IMAGE") {
                    camera.image = expandedInProcess(v.chars());
                } else {
                    // Marked anew for each tag, so that only an error from this very setting ends
                    // the block, not one reported earlier.
                    KtMessageMark sm = KtDefaultMessageList.mark();
                    bool handled;
                    readBackgroundSetting(camera.settings, t, v, handled);
                    if (!handled)
                        std::cerr << "tag: " << t << "\n";
                    else if (KtDefaultMessageList.errorSince(sm))
                        return false;
                }
                return true;
            });
            // The counterpart of the writer, which leaves out a step of 1.
            if (sequence && !stepRead)
                camera.step = 1;
        } else if (tag == "FRAME_OFFSET") {
            int i;
            if (value.toInt(&i))
                camera.frameOffset = i;
            else
                KtReportWarning("Invalid value for FRAME_OFFSET.");
        } else if (tag == "MOTION") {
            camera.motion = expandedInProcess(value.chars());
        }
    }
    (void)m;
}

// ---------------------------------------------------------------------------------------------
// The rows of the camera sections.

const KhEntryHandlers KhProjectEntries::imageRegions = {
    [](KhProject& p, int, const char* text, KhEntryRead&) {
        KtISStream body(text);
        KtMessageMark m = KtDefaultMessageList.mark();
        // The default list serves as both message lists here, so one mark is enough to catch tag
        // errors and value errors alike.
        KhProject::readImageRegions(p.imageRegions, body, &KtDefaultMessageList);
        // Added after the detailed message, so the reader of the list also sees which section it
        // belongs to.
        if (KtDefaultMessageList.anyErrorSince(m))
            KtReportErrorStr("Unable to read " +
                             KhProject::entryName(KhProject::ACQUIRED_IMAGE_GLOB_COORDS) +
                             " section.");
    },
    [](KhProject& p, int) { p.imageRegions.clear(); },
    [](const KhProject& p, int, WriteCheck& check) {
        // Goes through the cameras one by one, so a region shared by several cameras is checked
        // once for each of them.
        for (const auto& entry : p.imageRegions) {
            const KhImageRegion& r = entry.second;
            check.finite("ACQUIRED_IMAGE_GLOB_COORDS.LEFT_EDGE_X", r.left);
            check.finite("ACQUIRED_IMAGE_GLOB_COORDS.RIGHT_EDGE_X", r.right);
            check.finite("ACQUIRED_IMAGE_GLOB_COORDS.TOP_EDGE_Y", r.top);
            check.finite("ACQUIRED_IMAGE_GLOB_COORDS.BOTTOM_EDGE_Y", r.bottom);
        }
    },
    [](const KhProject& p, int, KhEntryOut& out) {
        // writeImageRegions writes to the stream directly. Without this flush its sections would
        // come before entries still waiting in out.text.
        out.flush();
        KhProject::writeImageRegions(out.os, "ACQUIRED_IMAGE_GLOB_COORDS", p.imageRegions, "");
    }};

// Like the other rows here, this holds four functions in a fixed order: read the section, reset
// the member, check the values before writing, and write.
const KhEntryHandlers KhProjectEntries::backgroundMovie = {
    [](KhProject& p, int, const char* text, KhEntryRead&) {
        // Filled apart from the project, so that a section with an error leaves the project's
        // current movie in place.
        KhProject::BackgroundMovie movie;
        KtMessageMark m = KtDefaultMessageList.mark();
        forEachTag(text, [&](const KtStr& t, const KtStr& v, bool) {
            if (t == "MOVIE") {
                movie.movie = expandedInProcess(v.chars());
            } else {
                bool handled;
                KhProject::readBackgroundSetting(movie.settings, t, v, handled);
            }
            // Stops at the first error, so one mistake does not bring a series of further
            // messages.
            return !KtDefaultMessageList.anyErrorSince(m);
        });
        // The missing movie is reported only when nothing else went wrong; after an earlier error
        // the MOVIE line may simply not have been reached.
        if (movie.movie.isNull() && !KtDefaultMessageList.anyErrorSince(m))
            KtReportError("No MOVIE specified.");
        if (KtDefaultMessageList.anyErrorSince(m))
            KtReportErrorStr("Unable to read " + KhProject::entryName(KhProject::BACKGROUND_MOVIE) +
                             " section.");
        else
            p.setBackgroundMovie(movie);
    },
    [](KhProject& p, int) { p.setBackgroundMovie(KhProject::BackgroundMovie()); },
    [](const KhProject& p, int, WriteCheck& check) {
        // Tests the same condition as the writer below, so settings that will not be written
        // cannot block the saving of the project.
        if (!p.backgroundMovie.movie.isNull()) {
            check.inSectionPath("BACKGROUND_MOVIE.MOVIE", p.backgroundMovie.movie);
            check.settings("BACKGROUND_MOVIE", p.backgroundMovie.settings);
        }
    },
    [](const KhProject& p, int, KhEntryOut& out) {
        if (p.backgroundMovie.movie.isNull())
            return;
        out.text += "BACKGROUND_MOVIE {\n";
        tagLine(out.text, "  ", "MOVIE", writtenPath(p.backgroundMovie.movie).chars());
        // Puts the opening line and MOVIE into the stream before the settings, which bypass the
        // buffer. The closing brace goes back into the buffer and follows at the next flush.
        out.flush();
        KhProject::writeBackgroundSettings(out.os, p.backgroundMovie.settings, "  ");
        out.text += "}\n";
    }};

const KhEntryHandlers KhProjectEntries::additionalCamera = {
    [](KhProject& p, int, const char* text, KhEntryRead& in) {
        KtISStream body(text);
        KtMessageMark m = KtDefaultMessageList.mark();
        // Read into a local object, so a camera whose section has an error is never added to the
        // list.
        KhProject::AdditionalCamera camera;
        KhProject::readAdditionalCamera(camera, body, in.env);
        if (KtDefaultMessageList.anyErrorSince(m))
            KtReportErrorStr("Unable to read " +
                             KhProject::entryName(KhProject::ADDITIONAL_CAMERA) + " section.");
        else
            p.additionalCameras.append(camera);
    },
    [](KhProject& p, int) { p.setAdditionalCameras(KtDArray<KhProject::AdditionalCamera>()); },
    [](const KhProject& p, int, WriteCheck& check) {
        // Follows the conditions of the writer below, so that the blocks checked are those that
        // will be written. A block added to one must be added to the other.
        for (int i = 0; i < p.additionalCameras.count(); ++i) {
            const KhProject::AdditionalCamera& c = p.additionalCameras[i];
            if (!c.cameraFile.isNull()) {
                check.inSectionPath("ADDITIONAL_CAMERA.RUNO_CAM.RCAM", c.cameraFile);
                check.finite("ADDITIONAL_CAMERA.RUNO_CAM.FPS", c.fps);
                check.finite("ADDITIONAL_CAMERA.RUNO_CAM.BASE_FPS", c.baseFps);
            }
            check.inSectionPath("ADDITIONAL_CAMERA.MOTION", c.motion);
            if (!c.movie.isNull()) {
                check.inSectionPath("ADDITIONAL_CAMERA.BACKGROUND_MOVIE.MOVIE", c.movie);
                check.settings("ADDITIONAL_CAMERA.BACKGROUND_MOVIE", c.settings);
            }
            // The settings are checked again under this name although the movie may share them,
            // because they are written in both blocks and the report should name the right one.
            if (c.single && !c.image.isNull()) {
                check.inSectionPath("ADDITIONAL_CAMERA.BACKGROUND_IMAGE.IMAGE", c.image);
                check.settings("ADDITIONAL_CAMERA.BACKGROUND_IMAGE", c.settings);
            } else if (!c.single) {
                check.inSection("ADDITIONAL_CAMERA.BACKGROUND_IMAGES.DIR", writtenPath(c.dir));
                check.inSection("ADDITIONAL_CAMERA.BACKGROUND_IMAGES.TEMPLATE", c.nameTemplate);
                check.settings("ADDITIONAL_CAMERA.BACKGROUND_IMAGES", c.settings);
            }
        }
    },
    [](const KhProject& p, int, KhEntryOut& out) {
        // Written from first to last, and reading appends, so the order of the cameras is kept.
        for (int i = 0; i < p.additionalCameras.count(); ++i) {
            const KhProject::AdditionalCamera& c = p.additionalCameras[i];
            out.text += "ADDITIONAL_CAMERA {\n";
            std::string v;
            if (c.frameOffset != 0) {
                appendInt(v, c.frameOffset);
                tagLine(out.text, "  ", "FRAME_OFFSET", v);
            }
            // The frame rates, rotation order and interpolation mode are nested in this block, so
            // they are written only together with a camera file.
            if (!c.cameraFile.isNull()) {
                out.text += "  RUNO_CAM {\n";
                tagLine(out.text, "    ", "RCAM", writtenPath(c.cameraFile).chars());
                // Zero means "not given" and is what a fresh camera holds, so leaving out the line
                // loses nothing.
                if (c.fps != 0)
                    tagLine(out.text, "    ", "FPS", KhFormatFloat(c.fps).chars());
                if (c.baseFps != 0)
                    tagLine(out.text, "    ", "BASE_FPS", KhFormatFloat(c.baseFps).chars());
                if (c.poseRotOrder.has_value())
                    tagLine(out.text, "    ", "POSE_ROT_ORDER",
                            KtRotationOrderName(*c.poseRotOrder).chars());
                if (c.interpMode == 1)
                    tagLine(out.text, "    ", "INTERP_MODE", "constant");
                else if (c.interpMode == 2)
                    tagLine(out.text, "    ", "INTERP_MODE", "smooth");
                out.text += "  }\n";
            }
            if (!c.motion.isNull())
                tagLine(out.text, "  ", "MOTION", writtenPath(c.motion).chars());
            if (!c.movie.isNull()) {
                out.text += "  BACKGROUND_MOVIE {\n";
                tagLine(out.text, "    ", "MOVIE", writtenPath(c.movie).chars());
                // The settings go directly to the stream, so the text up to MOVIE has to be there
                // first. The image blocks below flush for the same reason.
                out.flush();
                KhProject::writeBackgroundSettings(out.os, c.settings, "    ");
                out.text += "  }\n";
            }
            // A camera with neither an image nor a sequence writes no image block, and reading it
            // gives `single` its default, true, again.
            if (c.single && !c.image.isNull()) {
                out.text += "  BACKGROUND_IMAGE {\n";
                tagLine(out.text, "    ", "IMAGE", writtenPath(c.image).chars());
                out.flush();
                KhProject::writeBackgroundSettings(out.os, c.settings, "    ");
                out.text += "  }\n";
            } else if (!c.single) {
                // Written even when the folder and template are empty, because the presence of
                // this block is what sets `single` to false on reading.
                out.text += "  BACKGROUND_IMAGES {\n";
                tagLine(out.text, "    ", "DIR", writtenPath(c.dir).chars());
                tagLine(out.text, "    ", "TEMPLATE",
                        c.nameTemplate.isNull() ? "" : c.nameTemplate.chars());
                // v may still hold the frame offset from above. Without clearing it, an offset of
                // 5 and a start of 100 would be written as 5100.
                v.clear();
                appendInt(v, c.start);
                tagLine(out.text, "    ", "START", v);
                v.clear();
                appendInt(v, c.end);
                tagLine(out.text, "    ", "END", v);
                // Only 1 may be left out, since the reader puts 1 in place of a missing STEP. A
                // step of 0 must be written, or it would come back as 1.
                if (c.step != 1) {
                    v.clear();
                    appendInt(v, c.step);
                    tagLine(out.text, "    ", "STEP", v);
                }
                out.flush();
                KhProject::writeBackgroundSettings(out.os, c.settings, "    ");
                out.text += "  }\n";
            }
            out.text += "}\n";
        }
    }};
