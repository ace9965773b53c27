// KhUnscaledData: how the bodies of an unscaled model are to be scaled: the marker list and the
// scaling sequence of bodies, with its consistency checks and its positional text file.
#pragma once

#include <iosfwd>

#include "probdata/KhUDModes.h"
#include "probdata/KhUDScalingBody.h"
#include "toolkit/KtArray.h"
#include "toolkit/KtList.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtStr.h"

class KhStreamCursor;

// Owns every marker and body it holds; copies are deep.
class KhUnscaledData {
public:
    KtDArray<KhUDMarker*> markers;   // in file order
    KtList<KhUDScalingBody*> bodies; // the scaling sequence in file order

    KhUnscaledData() = default;
    KhUnscaledData(const KhUnscaledData& other);
    KhUnscaledData& operator=(const KhUnscaledData& other);
    ~KhUnscaledData();

    // Replaces the markers by clones of the other set's markers; the bodies stay.
    void setMarkers(const KhUnscaledData& other);
    // Replaces the bodies by copies of the given list's bodies.
    void setBodies(const KtList<KhUDScalingBody*>& list);

    // Equal marker counts with every marker of this set found in the other (a containment
    // test), and pairwise equal bodies in order.
    bool operator==(const KhUnscaledData& other) const;
    bool operator!=(const KhUnscaledData& other) const { return !(*this == other); }

    // ---- Checks (nothing is changed) ----
    bool hasDuplicateMarkerIds() const;
    bool markerIdsStartAtOne() const;
    bool frameIdsStartAtOne() const;
    bool hasDuplicateFrameIds() const;
    // Writes the first gap found to the standard error stream.
    bool markerIdsConsecutive() const;
    bool frameIdsConsecutive() const;
    bool hasDuplicateBodyNames() const;
    bool bodyNumbersStartAtOne() const;
    bool bodyNumbersConsecutive() const;
    // Every two-weighted-bodies factor names bodies that come earlier in the sequence.
    bool weightedBodiesPrecede() const;
    // Reorders the sequence by body number, ascending.
    void sortBodies();

    // ---- File (messages on the default list) ----
    // Reads the markers (replacing those held) and appends the bodies read.
    void read(std::istream& is);
    void readFile(const char* path);
    // Writes nothing and returns false, with the reason on the default list, when a name or a
    // value does not fit the layout or would not read back.
    bool write(std::ostream& os) const;
    // Saves through a temporary file that replaces the target only once it is complete; true
    // when the file was saved.
    bool writeFile(const char* path) const;

private:
    // Section readers of read(); each leaves its failures on the default list.
    void readMarkers(KhStreamCursor& is);
    void readBodies(KhStreamCursor& is);
    // One body record; null at a clean end of the input or after a failure.
    KhUDScalingBody* readBody(KhStreamCursor& is);
    // Orientation data and, for modes 1 to 4, the three scale factors, stored in the body.
    void readScaleOrient(KhStreamCursor& is, KhUDScalingBody& body, int mode);
    // One scale factor record; null after a failure.
    KhUDScaleFactor* readScaleFactor(KhStreamCursor& is, bool xAxis);

    // Whether every name and value can be written so that it reads back; reports the first
    // that cannot on the default list.
    bool writable() const;

    void _deleteAll();
    void _copyFrom(const KhUnscaledData& other);
    // Whether a message was pushed onto the default list since the current read began.
    bool _newMessages() const;

    KtMessageMark _readMark; // the default list when the read began
};

// Labelled reads: true when the extraction left none of the fail, bad and end-of-file states;
// otherwise "Unable to read " + label goes onto the default list.
bool KhUDReadInt(std::istream& is, const KtStr& label, int* out);
bool KhUDReadFloat(std::istream& is, const KtStr& label, float* out);
