// The record sections of the project file: poses, IMU maps, identified-point colour overrides,
// body search parameters, frame ranges, devices and scaling variables; and the value entries
// with a reader of their own.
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

// ---------------------------------------------------------------------------------------------
// Record sections.

void KhProject::_readColorOverrides(const char* text, std::ostream& warnings) {
    // The section is collected here first and reaches the project only if every part of it was
    // read, so a bad entry halfway through leaves the present overrides as they were.
    KtDArray<IdPointColorOverride> list;
    KtMessageMark m = KtDefaultMessageList.mark();
    forEachTag(text, [&](const KtStr& tag, const KtStr& value, bool simple) {
        // Only nested sections can hold an override; plain tags and sections with other names are
        // passed over without a message.
        if (simple)
            return true;
        bool root = tag == "ROOT";
        // ROOT is left at -1 because it has no number of its own here: SELECTED_BODY gives 0,
        // SELECTED_BODY_DESCENDANTS gives 1, and -1 without ROOT means the section is not an
        // override.
        int kind = tag == "SELECTED_BODY" ? 0 : tag == "SELECTED_BODY_DESCENDANTS" ? 1 : -1;
        if (!root && kind < 0)
            return true;
        // This inner mark separates errors of the current override from those before it, while the
        // outer mark covers the whole section.
        KtMessageMark sm = KtDefaultMessageList.mark();
        IdPointColorOverride o;
        bool haveName = false, haveColor = false;
        forEachTag(value.chars(), [&](const KtStr& t, const KtStr& v, bool) {
            if (t == "COLOR") {
                // The colour is read through a copy because v is const and readColor is called on
                // a string that can be changed.
                KtStr rest = v;
                int color;
                if (!rest.readColor(&color)) {
                    KtReportError("Unable to read value for COLOR.");
                    return false;
                }
                // Red and blue are swapped on the way in and again by the write handler before it
                // formats the hex text, so both places must change together.
                o.color = KtSwapRedBlue(color);
                haveColor = true;
            } else if (root && t == "NAME") {
                o.name = v;
                haveName = true;
            } else if (!root) {
                // Reached only for the two selected-body kinds, where a NAME counts as unknown
                // too. In a ROOT section other tags are skipped silently.
                warnings << "Unknown tag " << t << ".\n";
            }
            return true;
        });
        // The checks for missing tags run only when nothing has failed yet, so an unreadable COLOR
        // is not followed by a second message saying that no COLOR was given. A ROOT lacking both
        // tags reports just the NAME.
        if (!KtDefaultMessageList.anyErrorSince(sm)) {
            if (root && !haveName)
                KtReportError("No NAME specified.");
            else if (!haveColor)
                KtReportError("No COLOR specified.");
            else {
                // A ROOT override keeps the kind that the struct starts with. The write handler
                // treats any kind other than 0 or 1 as ROOT, so that starting value must be
                // neither of them.
                if (!root)
                    o.kind = kind;
                list.append(o);
            }
        }
        // Tested again because the missing-tag checks above may have just added an error. The
        // message names the inner section, and the one after the walk then names the outer
        // section.
        if (KtDefaultMessageList.anyErrorSince(sm)) {
            KtReportErrorStr("Unable to read " + tag + " section.");
            return false;
        }
        return true;
    });
    if (KtDefaultMessageList.anyErrorSince(m)) {
        KtReportErrorStr("Unable to read " + entryName(IDENTIFIED_POINT_COLOR_OVERRIDES) +
                         " section.");
        return;
    }
    // Assigning only on a difference keeps a reread of identical overrides from being noted as a
    // change. The new list replaces the old one and is not added to it.
    if (!KtArraysEqual(colorOverrides, list)) {
        colorOverrides = list;
        noteChange("Identified Point Color Overrides");
    }
}

// ---------------------------------------------------------------------------------------------
// The value entries with a reader of their own, and NOTES.

const KhEntryHandlers KhProjectEntries::thresholds = {
    [](KhProject& p, int, const char* text, KhEntryRead&) {
        // The numbers are gathered in a local array and then replace the project's thresholds. For
        // example, "10 +20 30x 40" gives 10 and 20: parsing stops at "30x", and what was read
        // before it is kept.
        KtDArray<short> values;
        const char* at = text;
        const char* end = text + strlen(text);
        for (;;) {
            while (at < end && isBlank(*at))
                ++at;
            if (at == end)
                break;
            const char* q = at;
            // std::from_chars does not accept a leading plus sign, so it is stepped over by hand.
            if (*q == '+')
                ++q;
            short v;
            auto r = std::from_chars(q, end, v);
            // A number must fit in a short and be followed by a blank or the end of the text.
            // 40000 fails with a range error, and "30x" fails because the parse ends on the x;
            // either one ends the list without a message.
            if (r.ec != std::errc() || (r.ptr < end && !isBlank(*r.ptr)))
                break;
            values.append(v);
            // Continuing from where the parse ended makes each pass consume at least one
            // character, so the loop finishes.
            at = r.ptr;
        }
        p.thresholds = values;
    },
    [](KhProject& p, int) { p.thresholds.resize(0); }, nullptr,
    [](const KhProject& p, int type, KhEntryOut& out) {
        // An empty list writes no entry at all, not a label without numbers.
        if (p.thresholds.count() == 0)
            return;
        appendStr(out.text, KhProject::entryLabel(type));
        for (int i = 0; i < p.thresholds.count(); ++i) {
            appendInt(out.text, p.thresholds[i]);
            // The last number gets a blank after it as well, which the reader skips before it
            // looks for the end of the text.
            out.text += ' ';
        }
        out.text += '\n';
    }};

// The four handlers of an entry come in a fixed order: read the text into the project, clear the
// value, check it before writing, and write it. A nullptr stands where an entry has no such step.
const KhEntryHandlers KhProjectEntries::notes = {
    [](KhProject& p, int, const char* text, KhEntryRead&) {
        p._setText(p.notes, KtStr(text), "Notes");
    },
    [](KhProject& p, int) {
        // A change is noted only if there were notes to remove, and the test has to come before
        // the assignment that makes them null.
        if (!p.notes.isNull())
            p.noteChange("Notes");
        p.notes = KtStr();
    },
    [](const KhProject& p, int, WriteCheck& check) {
        // Null means that the project has no notes, and the write handler makes the same test, so
        // the check covers exactly the text that will be written.
        if (!p.notes.isNull())
            check.blockBody("NOTES", p.notes);
    },
    [](const KhProject& p, int, KhEntryOut& out) {
        if (!p.notes.isNull())
            appendBlock(out.text, "NOTES", p.notes);
    }};

const KhEntryHandlers KhProjectEntries::temporaryFile = {
    [](KhProject& p, int, const char* text, KhEntryRead& in) {
        // Each entry adds one path, so a file may hold several of them, and reading again without
        // clearing first would add to the paths already there.
        p.temporaryFiles.append(expandedThrough(text, in.env));
    },
    [](KhProject& p, int) { p.temporaryFiles.resize(0); },
    [](const KhProject& p, int, WriteCheck& check) {
        for (int i = 0; i < p.temporaryFiles.count(); ++i)
            check.topPath("TEMPORARY_FILE", p.temporaryFiles[i]);
    },
    [](const KhProject& p, int type, KhEntryOut& out) {
        for (int i = 0; i < p.temporaryFiles.count(); ++i)
            if (!p.temporaryFiles[i].isNull())
                valueLine(out.text, type, writtenPath(p.temporaryFiles[i]));
    }};

// The presence of the entry is what counts: its text is ignored. The result goes into the flags of
// the current read and not into the project, so there is nothing here to clear, check or write.
const KhEntryHandlers KhProjectEntries::projectIsTemporary = {
    [](KhProject&, int, const char*, KhEntryRead& in) { in.flags.temporary = true; },
    [](KhProject&, int) {}, nullptr, nullptr};

// Written with the guide weight curves, which it describes.
const KhEntryHandlers KhProjectEntries::guideWeightScale = {
    [](KhProject&, int, const char* text, KhEntryRead& in) {
        KtStr value(text);
        // The comparison is exact. "linear" sets the flag, "quadratic" leaves it alone, and
        // anything else draws a warning and is then treated as linear, so an unknown word does not
        // make the read fail.
        if (value == "linear") {
            in.flags.linearGuideWeights = true;
        } else if (value != "quadratic") {
            KtReportWarningStr("Unknown value for GUIDE_WEIGHT_SCALE: " + value);
            in.flags.linearGuideWeights = true;
        }
    },
    [](KhProject&, int) {}, nullptr, nullptr};

namespace {

// MARKER_RADIUS and IMPULSE: a number that is either set or not.
void readOptionalFloat(std::optional<float>& member, int type, const char* text) {
    // The number is parsed into a local, so text that cannot be read reports an error and leaves
    // the member with its earlier value, or unset if it had none.
    float f;
    if (!KtStr(text).toFloat(&f))
        KtReportErrorStr("Invalid value for " + KhProject::entryName(type) + ".");
    else
        member = f;
}

// An unset member writes nothing, which keeps "not given" distinct from a stored 0 when the file
// is read back.
void writeOptionalFloat(const std::optional<float>& member, int type, KhEntryOut& out) {
    if (!member.has_value())
        return;
    appendStr(out.text, KhProject::entryLabel(type));
    appendFloat(out.text, *member);
    out.text += '\n';
}

} // namespace

const KhEntryHandlers KhProjectEntries::markerRadius = {
    [](KhProject& p, int type, const char* text, KhEntryRead&) {
        readOptionalFloat(p.markerRadius, type, text);
    },
    [](KhProject& p, int) { p.markerRadius.reset(); },
    [](const KhProject& p, int, WriteCheck& check) {
        // The optional must be tested before it is dereferenced; an unset value has nothing to
        // check because it will not be written.
        if (p.markerRadius.has_value())
            check.finite("MARKER_RADIUS", *p.markerRadius);
    },
    [](const KhProject& p, int type, KhEntryOut& out) {
        writeOptionalFloat(p.markerRadius, type, out);
    }};

const KhEntryHandlers KhProjectEntries::impulse = {
    [](KhProject& p, int type, const char* text, KhEntryRead&) {
        readOptionalFloat(p.impulse, type, text);
    },
    [](KhProject& p, int) { p.impulse.reset(); },
    [](const KhProject& p, int, WriteCheck& check) {
        if (p.impulse.has_value())
            check.finite("IMPULSE", *p.impulse);
    },
    [](const KhProject& p, int type, KhEntryOut& out) {
        writeOptionalFloat(p.impulse, type, out);
    }};

// ---------------------------------------------------------------------------------------------
// The record sections.

const KhEntryHandlers KhProjectEntries::pose = {
    [](KhProject& p, int, const char* text, KhEntryRead&) {
        // The pose is built up locally and appended only when no error was reported since the
        // mark, so the project does not receive a half-read pose. NAME and FRAME may come in
        // either order, and a repeated tag overwrites the earlier one.
        KhProject::PoseFrame pose;
        bool haveFrame = false, haveName = false, invalidFrame = false;
        KtMessageMark m = KtDefaultMessageList.mark();
        forEachTag(text, [&](const KtStr& t, const KtStr& v, bool) {
            if (t == "NAME") {
                pose.name = v;
                haveName = true;
            } else if (t == "FRAME") {
                int f;
                // Frames count from 1, so 0 and negative numbers are refused just like text that
                // is not an integer.
                if (!v.toInt(&f) || f <= 0) {
                    KtReportError("Invalid FRAME");
                    invalidFrame = true;
                    return false;
                }
                pose.frame = f;
                haveFrame = true;
            }
            return true;
        });
        // A missing tag is reported only if nothing failed before. The walk stops at an invalid
        // FRAME, so a NAME placed after it has not been seen and must not be reported as missing.
        if (!invalidFrame && !KtDefaultMessageList.anyErrorSince(m)) {
            if (!haveFrame)
                KtReportError("No FRAME specified.");
            else if (!haveName)
                KtReportError("No NAME specified.");
        }
        if (KtDefaultMessageList.anyErrorSince(m))
            KtReportErrorStr("Unable to read " + KhProject::entryName(KhProject::POSE) +
                             " section.");
        else
            p.poses.append(pose);
    },
    [](KhProject& p, int) {
        // Clearing a list that is already empty is not noted as a change, so the count has to be
        // looked at before the resize.
        if (p.poses.count() > 0)
            p.noteChange("Pose Frames");
        p.poses.resize(0);
    },
    [](const KhProject& p, int, WriteCheck& check) {
        for (int i = 0; i < p.poses.count(); ++i) {
            check.inSection("POSE.NAME", p.poses[i].name);
            // This matches the rule of the reader, which refuses a frame of 0 or less, so a pose
            // that passes can be read back.
            check.positive("POSE.FRAME", p.poses[i].frame);
        }
    },
    [](const KhProject& p, int, KhEntryOut& out) {
        for (int i = 0; i < p.poses.count(); ++i) {
            out.text += "POSE {\n  NAME: ";
            appendStr(out.text, p.poses[i].name);
            out.text += "\n  FRAME: ";
            appendInt(out.text, p.poses[i].frame);
            out.text += "\n}\n";
        }
    }};

const KhEntryHandlers KhProjectEntries::imuMap = {
    [](KhProject& p, int, const char* text, KhEntryRead& in) {
        KhProject::IMUMap map;
        KtMessageMark m = KtDefaultMessageList.mark();
        forEachTag(text, [&](const KtStr& t, const KtStr& v, bool simple) {
            float f;
            // Each known name is accepted only as a plain value. If the same name opens a nested
            // section, it falls through to the warning at the end of the chain.
            if (simple && t == "IMU_NAME")
                map.imuName = v;
            else if (simple && t == "BODY_NAME")
                map.bodyName = v;
            else if (simple && t == "IMU_CALIBRATION")
                map.calibration = expandedThrough(v.chars(), in.env);
            else if (simple && t == "ORIENT_WEIGHT") {
                if (v.toFloat(&f))
                    map.orientWeight = f;
            } else if (simple && t == "POS_WEIGHT") {
                if (v.toFloat(&f))
                    map.posWeight = f;
            } else
                in.warnings << "Unknown tag " << t << " in IMU_MAP section.\n";
            // The walk goes on after an unknown tag, which is only a warning, but ends once an
            // error has been reported since the mark.
            return !KtDefaultMessageList.anyErrorSince(m);
        });
        p.imuMaps.append(map);
    },
    [](KhProject& p, int) { p.setImuMaps(KtDArray<KhProject::IMUMap>()); },
    [](const KhProject& p, int, WriteCheck& check) {
        for (int i = 0; i < p.imuMaps.count(); ++i) {
            check.inSection("IMU_MAP.IMU_NAME", p.imuMaps[i].imuName);
            check.inSection("IMU_MAP.BODY_NAME", p.imuMaps[i].bodyName);
            check.inSectionPath("IMU_MAP.IMU_CALIBRATION", p.imuMaps[i].calibration);
            check.finite("IMU_MAP.ORIENT_WEIGHT", p.imuMaps[i].orientWeight);
            check.finite("IMU_MAP.POS_WEIGHT", p.imuMaps[i].posWeight);
        }
    },
    [](const KhProject& p, int, KhEntryOut& out) {
        for (int i = 0; i < p.imuMaps.count(); ++i) {
            const KhProject::IMUMap& m = p.imuMaps[i];
            out.text += "IMU_MAP {\n";
            tagLine(out.text, "  ", "IMU_NAME", m.imuName.isNull() ? "" : m.imuName.chars());
            tagLine(out.text, "  ", "BODY_NAME", m.bodyName.isNull() ? "" : m.bodyName.chars());
            // The calibration line is left out when there is no path, whereas the two names are
            // written even when null, as empty values.
            if (!m.calibration.isNull())
                tagLine(out.text, "  ", "IMU_CALIBRATION", writtenPath(m.calibration).chars());
            tagLine(out.text, "  ", "ORIENT_WEIGHT", KhFormatFloat(m.orientWeight).chars());
            tagLine(out.text, "  ", "POS_WEIGHT", KhFormatFloat(m.posWeight).chars());
            out.text += "}\n";
        }
    }};

const KhEntryHandlers KhProjectEntries::colorOverrides = {
    [](KhProject& p, int, const char* text, KhEntryRead& in) {
        p._readColorOverrides(text, in.warnings);
    },
    [](KhProject& p, int) {
        if (p.colorOverrides.count() > 0)
            p.noteChange("Identified Point Color Overrides");
        p.colorOverrides.resize(0);
    },
    [](const KhProject& p, int, WriteCheck& check) {
        for (int i = 0; i < p.colorOverrides.count(); ++i) {
            const KhProject::IdPointColorOverride& o = p.colorOverrides[i];
            // Only ROOT overrides carry a name, so the two selected-body kinds have no text to
            // check.
            if (!(o.kind == 0 || o.kind == 1))
                check.inSection("IDENTIFIED_POINT_COLOR_OVERRIDES.ROOT.NAME", o.name);
        }
    },
    [](const KhProject& p, int, KhEntryOut& out) {
        // All overrides share one section, so an empty list must return before the opening line is
        // written.
        if (p.colorOverrides.count() == 0)
            return;
        out.text += "IDENTIFIED_POINT_COLOR_OVERRIDES {\n";
        for (int i = 0; i < p.colorOverrides.count(); ++i) {
            const KhProject::IdPointColorOverride& o = p.colorOverrides[i];
            // Undoes the swap made when the colour was read, so that the file gets the red and
            // blue order it was read with.
            KtStr color = KtColorToHex(KtSwapRedBlue(o.color));
            if (o.kind == 0) {
                out.text += "  SELECTED_BODY {\n";
            } else if (o.kind == 1) {
                out.text += "  SELECTED_BODY_DESCENDANTS {\n";
            } else {
                out.text += "  ROOT {\n";
                tagLine(out.text, "    ", "NAME", o.name.isNull() ? "" : o.name.chars());
            }
            tagLine(out.text, "    ", "COLOR", color.chars());
            out.text += "  }\n";
        }
        out.text += "}\n";
    }};

const KhEntryHandlers KhProjectEntries::bodySearchParams = {
    [](KhProject& p, int, const char* text, KhEntryRead& in) {
        // The body is read tag by tag through a scanner, BODY_NAME first. SEARCH_PARAMS is looked
        // up only once the name has been accepted, so a bad name does not bring further messages
        // about the path.
        KtISStream body(text);
        KhScanner scanner(body);
        KtMessageMark m = KtDefaultMessageList.mark();
        KhBodySearchParamsPaths::Entry entry;
        entry.bodyName = readWholeValue(scanner, "BODY_NAME");
        bool ok = !entry.bodyName.isNull();
        if (ok && !KtValidateBodyName(entry.bodyName, &KtDefaultMessageList)) {
            KtReportError("Invalid value specified for BODY_NAME.");
            ok = false;
        }
        if (ok) {
            KtStr path = readWholeValue(scanner, "SEARCH_PARAMS");
            ok = !path.isNull();
            if (ok)
                entry.searchParams = expandedThrough(path.chars(), in.env);
        }
        // Both tests are needed: ok covers a value that came back null or was refused, and the
        // mark covers an error reported while a value was still returned.
        if (!ok || KtDefaultMessageList.anyErrorSince(m))
            KtReportErrorStr("Unable to read " +
                             KhProject::entryName(KhProject::BODY_SEARCH_PARAMS) + " section.");
        else
            p.addBodySearchParams(entry);
    },
    [](KhProject& p, int) { p.setBodySearchParams(KtDArray<KhBodySearchParamsPaths::Entry>()); },
    [](const KhProject& p, int, WriteCheck& check) {
        for (int i = 0; i < p.bodySearchParams.count(); ++i) {
            // A null name is checked as an empty string, so that the tests below have a real
            // string to work on.
            const KtStr name = p.bodySearchParams[i].bodyName.isNull()
                                   ? KtStr("")
                                   : p.bodySearchParams[i].bodyName;
            check.inSection("BODY_SEARCH_PARAMS.BODY_NAME", name);
            // The reader accepts only a body name that KtValidateBodyName accepts.
            if (!name.isVisibleName())
                check.report("BODY_SEARCH_PARAMS.BODY_NAME", name, "has invalid characters");
            // The check looks at the path in the form that will be written, because that text, not
            // the expanded path in memory, is what must fit in the section.
            check.inSection("BODY_SEARCH_PARAMS.SEARCH_PARAMS",
                            writtenPath(p.bodySearchParams[i].searchParams));
        }
    },
    [](const KhProject& p, int, KhEntryOut& out) {
        for (int i = 0; i < p.bodySearchParams.count(); ++i) {
            out.text += "BODY_SEARCH_PARAMS {\n  BODY_NAME: ";
            appendStr(out.text, p.bodySearchParams[i].bodyName);
            out.text += "\n  SEARCH_PARAMS: ";
            appendStr(out.text, writtenPath(p.bodySearchParams[i].searchParams));
            out.text += "\n}\n";
        }
    }};

const KhEntryHandlers KhProjectEntries::frameRange = {
    [](KhProject& p, int, const char* text, KhEntryRead&) {
        KtISStream body(text);
        KhScanner scanner(body);
        KtMessageMark m = KtDefaultMessageList.mark();
        KhProject::FrameRange range;
        // START, END and NAME form a chain in which each is read only if the one before it
        // succeeded. Any failure therefore leaves range.name null, and the test at the end relies
        // on that.
        std::optional<int> start = KhProject::readPositiveIntValue(scanner, "START");
        std::optional<int> end;
        if (start.has_value())
            end = KhProject::readPositiveIntValue(scanner, "END");
        if (end.has_value())
            range.name = KhProject::readQuotedValue(scanner, "NAME");
        if (!range.name.isNull()) {
            // The suffix tag may be repeated, or absent altogether. The count is taken once, and
            // each occurrence is then entered by its index, so the suffixes keep their order in
            // the file.
            int n = scanner.count("BODY_NAME_SUFFIX");
            for (int i = 0; i < n; ++i) {
                scanner.enter("BODY_NAME_SUFFIX", i);
                KtStr suffix;
                bool ok = scanner.getValue(&KtDefaultMessageList);
                if (ok && !scanner.text().readQuoted(&suffix, &KtDefaultMessageList)) {
                    KtReportError("Error reading BODY_NAME_SUFFIX.");
                    ok = false;
                }
                // The result of checkEnd is not kept in ok; a complaint about text after the
                // closing quote goes to the message list, and the test after the loop picks it up.
                if (ok)
                    scanner.checkEnd(&KtDefaultMessageList);
                // Each enter needs its leave, also after a failure. That is why errors only clear
                // ok up to this point and the loop is left afterwards.
                scanner.leave();
                if (!ok)
                    break;
                range.bodyNameSuffixes.append(suffix);
            }
        }
        // The zeros stand in only for values that were not read. In that case the name is null
        // too, so a range holding them is refused below.
        range.start = start.value_or(0);
        range.end = end.value_or(0);
        if (KtDefaultMessageList.anyErrorSince(m) || range.name.isNull())
            KtReportErrorStr("Unable to read " + KhProject::entryName(KhProject::FRAME_RANGE) +
                             " section.");
        else
            p.frameRanges.append(range);
    },
    [](KhProject& p, int) {
        if (p.frameRanges.count() > 0)
            p.noteChange("Frame Ranges");
        p.frameRanges.resize(0);
    },
    [](const KhProject& p, int, WriteCheck& check) {
        for (int i = 0; i < p.frameRanges.count(); ++i) {
            check.positive("FRAME_RANGE.START", p.frameRanges[i].start);
            check.positive("FRAME_RANGE.END", p.frameRanges[i].end);
            check.quotedText("FRAME_RANGE.NAME", p.frameRanges[i].name);
            // Suffixes are checked as quoted text, like the name, because the writer puts both in
            // quotes.
            for (int k = 0; k < p.frameRanges[i].bodyNameSuffixes.count(); ++k)
                check.quotedText("FRAME_RANGE.BODY_NAME_SUFFIX",
                                 p.frameRanges[i].bodyNameSuffixes[k]);
        }
    },
    [](const KhProject& p, int, KhEntryOut& out) {
        for (int i = 0; i < p.frameRanges.count(); ++i) {
            const KhProject::FrameRange& r = p.frameRanges[i];
            std::string v;
            out.text += "FRAME_RANGE {\n";
            appendInt(v, r.start);
            tagLine(out.text, "  ", "START", v);
            // appendInt adds to the string, so the buffer must be emptied between the two numbers:
            // with a start of 5 and an end of 90, END would otherwise be written as 590.
            v.clear();
            appendInt(v, r.end);
            tagLine(out.text, "  ", "END", v);
            tagLine(out.text, "  ", "NAME", quoted(r.name));
            for (int k = 0; k < r.bodyNameSuffixes.count(); ++k)
                tagLine(out.text, "  ", "BODY_NAME_SUFFIX", quoted(r.bodyNameSuffixes[k]));
            out.text += "}\n";
        }
    }};

const KhEntryHandlers KhProjectEntries::device = {
    [](KhProject& p, int, const char* text, KhEntryRead&) {
        KtISStream body(text);
        KhScanner scanner(body);
        KtMessageMark m = KtDefaultMessageList.mark();
        KhProject::Device device;
        device.address = readTokenValue(scanner, "ADDRESS");
        // The second value is read only after the first came back non-null and without an error,
        // and the device is appended only when both did, so a partly read device is dropped.
        if (!device.address.isNull() && !KtDefaultMessageList.anyErrorSince(m)) {
            device.problemType = readTokenValue(scanner, "PROBLEM_TYPE");
            if (!device.problemType.isNull() && !KtDefaultMessageList.anyErrorSince(m))
                p.devices.append(device);
        }
    },
    [](KhProject& p, int) { p.setDevices(KtDArray<KhProject::Device>()); },
    [](const KhProject& p, int, WriteCheck& check) {
        for (int i = 0; i < p.devices.count(); ++i) {
            check.token("DEVICE.ADDRESS", p.devices[i].address);
            check.token("DEVICE.PROBLEM_TYPE", p.devices[i].problemType);
        }
    },
    [](const KhProject& p, int, KhEntryOut& out) {
        for (int i = 0; i < p.devices.count(); ++i) {
            out.text += "DEVICE {\n";
            tagLine(out.text, "  ", "ADDRESS",
                    p.devices[i].address.isNull() ? "" : p.devices[i].address.chars());
            tagLine(out.text, "  ", "PROBLEM_TYPE",
                    p.devices[i].problemType.isNull() ? "" : p.devices[i].problemType.chars());
            out.text += "}\n";
        }
    }};

const KhEntryHandlers KhProjectEntries::scalingVar = {
    [](KhProject& p, int, const char* text, KhEntryRead&) {
        KtISStream body(text);
        KhScanner scanner(body);
        KtMessageMark m = KtDefaultMessageList.mark();
        KhProject::ScalingVar var;
        var.description = KhProject::readQuotedValue(scanner, "DESCRIPTION");
        std::optional<float> v;
        // VALUE is read only after a DESCRIPTION was found, so a missing description is not
        // followed by complaints about the number.
        if (!var.description.isNull())
            v = KhProject::readFloatValue(scanner, "VALUE");
        var.value = v.value_or(0.0f);
        // The optional tells a value of 0 in the file, which is valid, from one that could not be
        // read. The 0 filled in above for the second case is not stored, because this test refuses
        // the entry.
        if (!v.has_value() || KtDefaultMessageList.anyErrorSince(m))
            KtReportErrorStr("Unable to read " + KhProject::entryName(KhProject::SCALING_VAR) +
                             " section.");
        else
            p.scalingVars.append(var);
    },
    [](KhProject& p, int) {
        // As with the other lists, the change is noted only if there was something to remove.
        if (p.scalingVars.count() > 0)
            p.noteChange("Scaling var values");
        p.scalingVars.resize(0);
    },
    [](const KhProject& p, int, WriteCheck& check) {
        for (int i = 0; i < p.scalingVars.count(); ++i) {
            check.quotedText("SCALING_VAR.DESCRIPTION", p.scalingVars[i].description);
            // The value is written as plain number text, so one that is not finite has to be
            // caught here, before the write.
            check.finite("SCALING_VAR.VALUE", p.scalingVars[i].value);
        }
    },
    [](const KhProject& p, int, KhEntryOut& out) {
        for (int i = 0; i < p.scalingVars.count(); ++i) {
            out.text += "SCALING_VAR {\n";
            tagLine(out.text, "  ", "DESCRIPTION", quoted(p.scalingVars[i].description));
            tagLine(out.text, "  ", "VALUE", KhFormatFloat(p.scalingVars[i].value).chars());
            out.text += "}\n";
        }
    }};
