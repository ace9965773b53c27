// Body scalings in memory, and the "Kyn Graphic Scaling File" with its reader (row
// normalisation, INCLUDE blocks and their resolution) and its fixed-layout writer.
#include "model/KaGraphicScaling.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <memory>
#include <new>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "math/KtPointUtil.h"
#include "math/KtSVD.h"
#include "model/KaMDTextOut.h"
#include "model/KaModelLimits.h"
#include "toolkit/KtCompStream.h"
#include "toolkit/KtFile.h"
#include "toolkit/KtIncludeChain.h"
#include "toolkit/KtMessageList.h"
#include "toolkit/KtReadTag.h"
#include "toolkit/KtSaveFile.h"
#include "toolkit/KtStringStream.h"

// Holds body scalings in an array of owned pointers indexed by body id and moves them to and from
// a text file. Reading goes from readFile through readHeader and read to processIncludes, which
// calls readFile again for each listed file, so nesting is handled by recursion. Failures travel
// as messages on KtDefaultMessageList, not as return values: callers take a mark first and ask
// errorSince(mark) afterwards. Multi-step changes are built in a temporary KaGraphicScaling and
// taken over at the end. The writer must keep to the layout that read parses, so the two have to
// change together.
const char* const KaGraphicScaling::magic = "Kyn Graphic Scaling File";

namespace {

// Both the upper limit in readHeader and the version shown in its error. The writer has its own
// literal "v1.00", which must stay in step with this value.
const double fileVersion = 1.0;

// The scaling files being read with their includes resolved.
KtIncludeChain& includeChain() {
    // One chain serves every readFile call, so a nested read can see the files still open above it
    // and notice a loop. It is constructed on first use.
    static KtIncludeChain chain;
    return chain;
}

bool newestIsError() {
    // An empty list has no first message, so the null test must come before isError.
    return KtDefaultMessageList.first() && KtDefaultMessageList.first()->isError();
}

void deleteIncludes(KtList<KaGraphicScalingInclude*>& list) {
    while (list.count() != 0) {
        // Each node's data is a heap slot that holds the entry pointer. removeNode hands back the
        // slot, so the entry and the slot are both freed here.
        auto** slot = static_cast<KaGraphicScalingInclude**>(list.removeNode(list.lastNode()));
        delete *slot;
        delete slot;
    }
}

// An integer right-aligned in 15 columns, and a real in fixed notation with 6 decimals.
// A value wider than its field still gets one blank, so that it never runs into the value
// before it.
void field(KaMDTextOut& o, const char* text, size_t n) {
    // The text 12 gets 13 blanks. The 15 characters of -1234567.500000 get none from this loop, so
    // the next test adds the single separating blank.
    for (size_t i = n; i < 15; ++i)
        o.ch(' ');
    if (n >= 15)
        o.ch(' ');
    o.chars(text, n);
}
void i15(KaMDTextOut& o, long long v) {
    // A long long needs at most 20 characters, sign included. to_chars adds no terminating zero,
    // so the length comes from the returned end pointer.
    char buffer[32];
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, v);
    field(o, buffer, size_t(r.ptr - buffer));
}
void d15(KaMDTextOut& o, double v) {
    // In fixed notation the largest double has 309 digits before the point. With sign, point and
    // six decimals that is 317 characters, so 400 is enough. to_chars ignores the locale, which
    // keeps the decimal mark a point.
    char buffer[400];
    std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6);
    field(o, buffer, size_t(r.ptr - buffer));
}

const char* const rowNames[3] = {"first", "second", "third"};

// Values beyond the float range would be stored as infinities the file cannot hold.
bool finiteAsFloats(const double v[3]) {
    return std::isfinite(float(v[0])) && std::isfinite(float(v[1])) && std::isfinite(float(v[2]));
}

} // namespace

// KaBodyScaling.

KaBodyScaling::KaBodyScaling(const KaBodyScaling& other)
    : id(other.id), weightedId(other.weightedId), rotation(other.rotation), scale(other.scale),
      otoCorrection(other.otoCorrection) {}

KaBodyScaling& KaBodyScaling::operator=(const KaBodyScaling& other) {
    id = other.id;
    weightedId = other.weightedId;
    // The target's own child ids are dropped too, so an assigned object ends up like a
    // copy-constructed one.
    children.resize(0);
    rotation = other.rotation;
    scale = other.scale;
    otoCorrection = other.otoCorrection;
    return *this;
}

// Child ids take part and their order counts. A scaling that has children is therefore unequal to
// its own copy, because copying leaves them out.
bool KaBodyScaling::operator==(const KaBodyScaling& other) const {
    if (id != other.id || weightedId != other.weightedId ||
        children.count() != other.children.count() || !(rotation == other.rotation))
        return false;
    for (int i = 0; i < children.count(); ++i)
        if (children[i] != other.children[i])
            return false;
    return scale.x == other.scale.x && scale.y == other.scale.y && scale.z == other.scale.z &&
           otoCorrection.x == other.otoCorrection.x && otoCorrection.y == other.otoCorrection.y &&
           otoCorrection.z == other.otoCorrection.z;
}

void KaBodyScaling::scalingTransform(KtCoordSystem& out) const {
    KtCoordSystem r, s, inverse, rs;
    r.setScaledIdentity(1.0f);
    r.setRotation(rotation);
    // Starting from all zeros leaves only the diagonal to fill. Elements 0, 5, 10 and 15 are the
    // diagonal of the 4x4 matrix, and the last one is 1 so that the homogeneous coordinate passes
    // through unchanged.
    s.setScaledIdentity(0.0f);
    s.m[0] = scale.x;
    s.m[5] = scale.y;
    s.m[10] = scale.z;
    s.m[15] = 1.0f;
    // A real inverse is computed instead of using the transpose. The reader normalises the length
    // of each row but does not test that the rows are perpendicular, so the transpose need not be
    // the inverse.
    inverse.setInverse(r);
    KtCoordSystemMultiply(rs, r, s);
    KtCoordSystemMultiply(out, rs, inverse);
}

void KaBodyScaling::setFromMatrix(const KtMatrix3& m) {
    // Both tests are needed: perpendicular axes of length 2 are still a scaling and have to go
    // through the decomposition below.
    if (m.isOrthogonal() && m.hasUnitAxes()) {
        rotation = m;
        scale = KtPoint(1, 1, 1);
        return;
    }
    KtFloatMatrix a(3, 3);
    for (int i = 0; i < 9; ++i)
        a.elements[i] = m.m[i];
    KtSVD svd(a, false, true, true);
    // m = U * diag(w) * V^T with V as the decomposition returns it. The rotation is V itself:
    // then R * S * R^-1 = V * diag(w) * V^T, which is m for a matrix that scales along its own
    // axes (the singular vectors).
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            rotation.m[3 * i + j] = svd.v().at(i, j);
    // Each singular value belongs to the singular vector with the same index, so the factors must
    // stay in the order the decomposition gives them.
    const KtDArray<float>& w = svd.singularValues();
    scale = KtPoint(w[0], w[1], w[2]);
    onRotationSet();
}

std::ostream& operator<<(std::ostream& os, const KaBodyScaling& s) {
    os << ">--- body scaling for body id = " << s.id << "\n";
    os << "  weighted body id = " << s.weightedId << "\n";
    os << "  rotation matrix  = " << s.rotation << "\n";
    os << "  scaling vector   = " << s.scale << "\n";
    os << "  oto correction   = " << s.otoCorrection << "\n";
    os << "  child bodies     = [  ";
    for (int i = 0; i < s.children.count(); ++i)
        os << s.children[i] << "  ";
    os << "]\n<---";
    return os;
}

// KaGraphicScaling in memory.

KaGraphicScaling::KaGraphicScaling(const KaGraphicScaling& other) {
    _copyFrom(other);
}

KaGraphicScaling& KaGraphicScaling::operator=(const KaGraphicScaling& other) {
    if (this != &other) {
        KaGraphicScaling copy(other);
        // _copyFrom overwrites slots without freeing what they hold, so the old contents have to
        // go first.
        clear();
        _copyFrom(copy);
    }
    return *this;
}

void KaGraphicScaling::_swapContents(KaGraphicScaling& other) noexcept {
    std::swap(bodyCount, other.bodyCount);
    _scalings.swapWith(other._scalings);
    includes.swapWith(other.includes);
}

KaGraphicScaling::~KaGraphicScaling() {
    clear();
}

// Expects this object to hold no scalings and no includes: stored pointers would be overwritten
// and include entries appended to the old ones. bodyIdOffset is not copied, so a new copy has 0
// and an assigned object keeps its own.
void KaGraphicScaling::_copyFrom(const KaGraphicScaling& other) {
    bodyCount = other.bodyCount;
    _setSlots(other._scalings.count());
    for (int i = 0; i < other._scalings.count(); ++i)
        if (other._scalings[i])
            _scalings[i] = new KaBodyScaling(*other._scalings[i]);
    KaForEachListed(other.includes, [this](const KaGraphicScalingInclude& inc) {
        addInclude(inc.fileName, inc.bodyIdOffset);
    });
}

void KaGraphicScaling::_setSlots(int n) {
    // Shrinking from 50 to 3 deletes slots 3 through 49 before resize drops their pointers.
    // Growing from 3 to 7 sets slots 3 through 6 to null below, because the rest of the class
    // takes a non-null slot as a stored scaling.
    for (int i = n; i < _scalings.count(); ++i)
        delete _scalings[i];
    int old = _scalings.count();
    _scalings.resize(n);
    for (int i = old; i < n; ++i)
        _scalings[i] = nullptr;
}

// The range test makes this callable with any id. bodyScaling() indexes the array directly and
// relies on the caller having checked.
bool KaGraphicScaling::hasBodyScaling(int id) const {
    return id >= 0 && id < _scalings.count() && _scalings[id] != nullptr;
}

void KaGraphicScaling::addBodyScaling(const KaBodyScaling& scaling, KtMessageList* list) {
    int id = scaling.id;
    // A negative id is dropped without a message. bodyCount is not updated here, nor when
    // replacing, moving or removing, so a caller that relies on it must adjust it.
    if (id < 0)
        return;
    // The array grows just far enough: adding id 7 to an empty object makes 8 slots, of which 0
    // through 6 stay null.
    if (id >= _scalings.count())
        _setSlots(id + 1);
    if (_scalings[id]) {
        KtError(list ? list : &KtDefaultMessageList, "There is already a body scaling for body %d.",
                id);
        return;
    }
    _scalings[id] = new KaBodyScaling(scaling);
}

void KaGraphicScaling::replaceBodyScaling(const KaBodyScaling& scaling) {
    if (hasBodyScaling(scaling.id)) {
        // The slot must be emptied first, since addBodyScaling refuses one that is in use. With
        // nothing stored under the id this is a plain add.
        delete _scalings[scaling.id];
        _scalings[scaling.id] = nullptr;
    }
    addBodyScaling(scaling, &KtDefaultMessageList);
}

void KaGraphicScaling::moveBodyScaling(int from, int to) {
    if (from == to || !hasBodyScaling(from) || to < 0)
        return;
    // The array must grow before the target slot is touched. A scaling already stored at the
    // target id is deleted, not swapped.
    if (to >= _scalings.count())
        _setSlots(to + 1);
    delete _scalings[to];
    _scalings[to] = _scalings[from];
    _scalings[from] = nullptr;
    // The stored id has to follow the slot: write() puts this field in the file, and combine()
    // computes the shifted id from it.
    _scalings[to]->id = to;
}

void KaGraphicScaling::removeBodyScaling(int id) {
    if (id < 0 || id >= _scalings.count())
        return;
    // Deleting a null slot does nothing, so removing an absent id is harmless. The array does not
    // shrink, so slotCount() stays the same.
    delete _scalings[id];
    _scalings[id] = nullptr;
}

int KaGraphicScaling::lastBodyId() const {
    // Slot 0 is left out of the search, so a scaling stored there alone still gives 0.
    for (int id = _scalings.count() - 1; id >= 1; --id)
        if (_scalings[id])
            return id;
    return 0;
}

void KaGraphicScaling::clear() {
    // Frees the scalings and the include entries but leaves bodyCount and bodyIdOffset alone.
    // read() sets the count itself where it ends with no bodies.
    _setSlots(0);
    clearIncludes();
}

// After an error this object holds a's scalings and those of b added so far, with a's bodyCount.
// processIncludes therefore combines into a temporary and discards it on failure.
void KaGraphicScaling::combine(const KaGraphicScaling& a, const KaGraphicScaling& b, int offset) {
    KaGraphicScaling first(a), second(b); // a or b may be this scaling
    *this = first;
    if (offset < 0)
        offset = first.lastBodyId();
    int added = 0;
    for (int i = 0; i < second._scalings.count(); ++i) {
        if (!second._scalings[i])
            continue;
        KaBodyScaling copy(*second._scalings[i]);
        // Slots are held for every id up to the highest: an offset id beyond the body-id bound
        // (or the int range) is refused instead of exhausting memory or wrapping around.
        const long long id = (long long)copy.id + offset;
        if (id < 0 || id > KaMaxBodyId) {
            KtReportError("Body %d with the offset %d would get the id %lld, which is outside 0 "
                          "through %d.",
                          copy.id, offset, id, KaMaxBodyId);
            return;
        }
        copy.id = int(id);
        if (hasBodyScaling(copy.id)) {
            KtReportError("Combining would result in two scalings for body %d", copy.id);
            return;
        }
        addBodyScaling(copy, &KtDefaultMessageList);
        ++added;
    }
    // Only scalings really added are counted on top of a's count: a count of 3 and two additions
    // give 5.
    bodyCount = first.bodyCount + added;
}

bool KaGraphicScaling::operator==(const KaGraphicScaling& other) const {
    // Array lengths are compared as well, so two objects with the same scalings differ when one
    // has spare empty slots at its end. bodyIdOffset is not compared.
    if (bodyCount != other.bodyCount || _scalings.count() != other._scalings.count() ||
        includes.count() != other.includes.count())
        return false;
    for (int i = 0; i < _scalings.count(); ++i) {
        // The negations turn each pointer into a used-or-empty flag, so a slot filled on one side
        // only ends the comparison before either pointer is followed.
        if (!_scalings[i] != !other._scalings[i])
            return false;
        if (_scalings[i] && !(*_scalings[i] == *other._scalings[i]))
            return false;
    }
    for (int i = 0; i < includes.count(); ++i) {
        const auto* x = *static_cast<KaGraphicScalingInclude* const*>(includes[i]);
        const auto* y = *static_cast<KaGraphicScalingInclude* const*>(other.includes[i]);
        if (x->fileName != y->fileName || x->bodyIdOffset != y->bodyIdOffset)
            return false;
    }
    return true;
}

void KaGraphicScaling::addInclude(const KtStr& fileName, int offset) {
    // The list takes ownership of the new entry. deleteIncludes releases it.
    auto* inc = new KaGraphicScalingInclude;
    inc->fileName = fileName;
    inc->bodyIdOffset = offset;
    includes.append(inc);
}

void KaGraphicScaling::clearIncludes() {
    deleteIncludes(includes);
}

// The file.

bool KaGraphicScaling::readHeader(std::istream& in, float* version) {
    char line[80];
    in.getline(line, sizeof line);
    if (in.fail() && !(in.eof() && in.gcount() > 0)) {
        KtReportError("Unable to read from file.");
        return false;
    }
    // Only the start of the line is compared, so text after the identifier is accepted.
    if (std::strncmp(line, magic, std::strlen(magic)) != 0) {
        KtReportError("Invalid datafile header id.");
        return false;
    }
    int c = in.get();
    if (c == EOF) {
        KtReportError("Unable to read version identifier.");
        return false;
    }
    if (c != 'v') {
        KtReportError("Version identifier not found.");
        return false;
    }
    double number = 0;
    if (!(in >> number)) {
        KtReportError("Unable to read datafile version number.");
        return false;
    }
    // Together the two tests admit exactly 1.0: 1.5 is above fileVersion, and 0.9 has the floor 0.
    if (number > fileVersion || std::floor(number) != 1.0) {
        KtReportError("Unsupported datafile version %.2f. Application uses version %.2f.", number,
                      fileVersion);
        return false;
    }
    if (version)
        *version = float(number);
    // Skips the rest of the version line so that the next read starts on a fresh one. The clear()
    // after it drops the failure flags but keeps end of file.
    in.ignore(80, '\n');
    in.clear(in.rdstate() & std::ios::eofbit);
    return true;
}

// Looks at the header only, so success says nothing about the records that follow.
bool KaGraphicScaling::checkFileHeader(const char* path, float* version) {
    KtCompIFStream in;
    in.open(path, &KtDefaultMessageList);
    if (in.fail()) {
        KtReportError("Unable to open file \"%s\".", path);
        return false;
    }
    return readHeader(in, version);
}

void KaGraphicScaling::readFile(const char* path, bool process) {
    // read() returns nothing, so errors are found by asking whether any were added after this
    // mark. Messages already on the list do not count.
    KtMessageMark mark = KtDefaultMessageList.mark();
    // The file is read into a scaling of its own, which takes this one's place only when the
    // whole file (with its includes) was read: a failed read keeps the scaling as it was.
    try {
        if (!KtCheckReadable(path, &KtDefaultMessageList) || KtDefaultMessageList.errorSince(mark))
            return;
        // Asks the chain before opening anything. When a file includes itself, directly or through
        // another, the path is still registered by the outer call and the recursion ends here.
        const KtStr refusal =
            includeChain().refusal(path, {"The scaling file \"%s\" includes itself.",
                                          "Includes are nested too deeply at \"%s\"."});
        if (!refusal.isNull()) {
            KtReportErrorStr(refusal);
            return;
        }
        KtCompIFStream in;
        in.refuseZeroBytes();
        in.open(path, &KtDefaultMessageList);
        if (in.fail()) {
            KtReportError("Unable to open \"%s\".", path);
            return;
        }
        KaGraphicScaling work;
        {
            // Registers the path for as long as read() runs, including the nested readFile calls
            // made from processIncludes. The block ends the registration before the result is
            // taken over.
            KtIncludeChain::Entry reading(includeChain(), path);
            work.read(in, process);
        }
        if (!KtDefaultMessageList.errorSince(mark))
            _swapContents(work);
    } catch (const std::bad_alloc&) {
        KtReportError("Insufficient memory.");
    }
    if (KtDefaultMessageList.errorSince(mark))
        KtReportError("Unable to read \"%s\".", path);
}

void KaGraphicScaling::read(std::istream& in, bool process) {
    if (!readHeader(in)) {
        KtReportError("Unable to validate datafile header.");
        KtReportError("Invalid datafile.");
        return;
    }
    // Happens only after the header was accepted, so a stream with a bad header leaves this object
    // unchanged. Later errors can leave it partly filled, which readFile avoids by reading into a
    // temporary.
    clear();
    _setSlots(50);
    in >> std::ws;
    int records = 0;
    int highest = -1;
    int otoId = -1;
    bool oto = false;
    // Body records start with a digit. Anything else, such as an INCLUDE section or the end of the
    // file, means there are no bodies, and control goes straight to the sections at the end.
    if (!std::isdigit(in.peek())) {
        _setSlots(0);
        bodyCount = 0;
    } else {
        for (;;) {
            char line[80];
            in.getline(line, sizeof line);
            // A last line without a newline sets end of file yet still delivers its characters, so
            // it counts as a line.
            bool gotLine = !in.fail() || (in.eof() && in.gcount() > 0);
            if (!gotLine && in.eof()) {
                if (records == 0) {
                    _setSlots(0);
                    bodyCount = 0;
                    break;
                }
                // Once a record has been read, the correction section is required, so ending here
                // is an error.
                KtReportError("Unexpected end of file.");
                clear();
                return;
            }
            if (!gotLine) {
                KtReportError("Error reading file.");
                return;
            }
            in.clear(in.rdstate() & std::ios::eofbit);
            long values[3];
            int count = 0;
            const char* p = line;
            // strtol leaves end at p when no number is found, which ends the loop. The count of
            // numbers then decides what kind of line this is.
            while (count < 3) {
                char* end = nullptr;
                long v = std::strtol(p, &end, 10);
                if (end == p)
                    break;
                values[count++] = v;
                p = end;
            }
            // "0 0 3" opens the record of body 3, while "0 3" starts the correction section with
            // body 3. The id is kept because its line has now been consumed.
            if (count == 2) {
                oto = true;
                otoId = int(values[1]);
                break;
            }
            if (count < 3) {
                KtReportError("Error reading file.");
                return;
            }
            long idValue = values[2];
            // An id outside the int range becomes -1, which the range check below rejects, instead
            // of being cut down to some valid-looking number.
            int id = idValue > INT_MAX || idValue < INT_MIN ? -1 : int(idValue);
            KaBodyScaling s;
            s.id = id;
            if (!(in >> s.weightedId)) {
                KtReportError("Error reading file.");
                KtReportError("Could not read other body id.");
                return;
            }
            // Slots are held for every id up to the highest: an id far beyond any model's
            // body count would only exhaust memory.
            if (id < 1 || id > KaMaxBodyId) {
                clear();
                KtReportError(
                    "Invalid body id %d or number of bodies does not match number in mapping.", id);
                return;
            }
            for (int r = 0; r < 3; ++r) {
                double v[3];
                if (!(in >> v[0] >> v[1] >> v[2])) {
                    KtReportError("Unable to read the %s row of the rotation matrix for body %d",
                                  rowNames[r], id);
                    return;
                }
                float length = std::sqrt(float(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
                if (!(length > 0.0f) || !std::isfinite(length)) {
                    // A zero (or overflowing) row has no direction to divide out.
                    KtReportError("The %s row of the scaling rotation matrix for body %d cannot "
                                  "be normalized.",
                                  rowNames[r], id);
                    return;
                }
                // A row of three 0.577350 has a length of about 0.9999995, so rounding to six
                // decimals stays inside the tolerance and the row is kept as read. A row 0 0 2 is
                // divided to 0 0 1 with a warning.
                bool normalise = std::fabs(length - 1.0f) >= 0.0001f;
                if (normalise)
                    KtReportWarning("The scaling rotation matrix for body %d was not normalized "
                                    "in the scaling file.",
                                    id);
                for (int c = 0; c < 3; ++c)
                    s.rotation.m[3 * r + c] = normalise ? float(v[c] / length) : float(v[c]);
            }
            double sv[3];
            if (!(in >> sv[0] >> sv[1] >> sv[2]) || !finiteAsFloats(sv)) {
                KtReportError("Unable to read scaling vector for body %d.", id);
                return;
            }
            // Keeps each factor at least 0.001 away from zero, since a zero would flatten the body
            // along that axis. The replacement is positive, so -0.0005 becomes 0.001 as well.
            for (double& c : sv)
                if (std::fabs(c) < 0.001)
                    c = 0.001;
            s.scale = KtPoint(float(sv[0]), float(sv[1]), float(sv[2]));
            // Grows with room to spare so that rising ids do not resize at each record. With 50
            // slots, id 50 gives 100 slots; with 100 slots, id 120 gives 170.
            if (id >= _scalings.count())
                _setSlots(std::max(_scalings.count() + 50, id + 50));
            // A later record with the same id takes the place of the earlier one, which has to be
            // freed first.
            delete _scalings[id];
            _scalings[id] = new KaBodyScaling(s);
            highest = std::max(highest, id);
            int children = 0;
            if (!(in >> children)) {
                KtReportError("Unable to read number of child bodies for body %d.", id);
                return;
            }
            // Child ids are read only to move past them; they are not stored. The writer
            // accordingly puts a child count of 0.
            for (int c = 0; c < children; ++c) {
                int child = 0;
                if (!(in >> child)) {
                    KtReportError("Unable to read child body id for scaling of body %d.", id);
                    return;
                }
            }
            in.ignore(80, '\n');
            ++records;
            in >> std::ws;
        }
    }
    if (oto) {
        // Cuts off the spare slots, so the array ends at the highest id read. Equality and
        // slotCount() depend on that length.
        _setSlots(highest + 1);
        bodyCount = records;
        int id = otoId;
        // Exactly one correction is expected for each record read. The id for the first pass comes
        // from the two-number line that ended the record loop.
        for (int k = 0; k < bodyCount; ++k) {
            if (!hasBodyScaling(id)) {
                clear();
                KtReportError("Unable to locate body id %d for origin to origin correction vector.",
                              id);
                return;
            }
            double v[3];
            if (!(in >> v[0] >> v[1] >> v[2]) || !finiteAsFloats(v)) {
                KtReportError("Unable to read origin to origin correction vector.");
                return;
            }
            _scalings[id]->otoCorrection = KtPoint(float(v[0]), float(v[1]), float(v[2]));
            // The next "0 id" line is read only when another vector is due. After the last vector
            // an INCLUDE section or the end of the file follows, and neither would parse as
            // numbers.
            if (k + 1 < bodyCount) {
                int zero = 0;
                if (!(in >> zero >> id)) {
                    KtReportError(
                        "Expected %d origin to origin correction vectors but there are only %d.",
                        bodyCount, k + 1);
                    KtReportError("Unexpected end of file.");
                    return;
                }
            }
        }
    }
    in.clear(in.rdstate() & std::ios::eofbit);
    for (;;) {
        KtStr tag, value;
        bool simple = false;
        if (!KtReadTag(in, &tag, &value, &simple, &KtDefaultMessageList))
            return;
        // A null tag marks the end of the sections. Includes are resolved only at this point, so
        // an error in any section prevents the included files from being opened.
        if (tag.isNull()) {
            if (process)
                processIncludes();
            return;
        }
        if (tag.compareNoCase("INCLUDE") != 0) {
            KtReportErrorStr(KtStr("Unexpected key word ") + tag + ".");
            return;
        }
        KtMessageMark mark = KtDefaultMessageList.mark();
        KaGraphicScalingInclude entry;
        // The section's value is parsed as a small stream of its own, with the same tag reader. A
        // missing BODY_ID_OFFSET leaves the default of 0.
        KtISStream block(value.isNull() ? "" : value.chars());
        for (;;) {
            KtStr key, v;
            if (!KtReadTag(block, &key, &v, nullptr, &KtDefaultMessageList) || key.isNull())
                break;
            if (key.compareNoCase("FILE_NAME") == 0) {
                entry.fileName = v.isNull() ? KtStr("") : v.expandEnvPath();
            } else if (key.compareNoCase("BODY_ID_OFFSET") == 0) {
                int offset = 0;
                if (!v.readInt(&offset, &KtDefaultMessageList) || newestIsError()) {
                    KtReportErrorStr(KtStr("Invalid value for ") + key + ".");
                    break;
                }
                entry.bodyIdOffset = offset;
            } else {
                KtReportErrorStr(KtStr("Unexpected key word \"") + key + "\".");
                break;
            }
        }
        // Reported only when the section had no other error, so a bad key does not also produce a
        // message about the missing name.
        if (!KtDefaultMessageList.errorSince(mark) && entry.fileName.isNull())
            KtReportError("No FILE_NAME specified.");
        if (KtDefaultMessageList.errorSince(mark)) {
            KtReportError("Unable to read %s section.", tag.chars());
            return;
        }
        addInclude(entry.fileName, entry.bodyIdOffset);
    }
}

void KaGraphicScaling::processIncludes() {
    if (includes.count() == 0)
        return;
    std::vector<std::unique_ptr<KaGraphicScaling>> subs;
    std::vector<KtStr> names; // the file of each included scaling
    bool failed = false;
    KaForEachListed(includes, [&](const KaGraphicScalingInclude& inc) {
        if (failed)
            return;
        KtMessageMark mark = KtDefaultMessageList.mark();
        std::unique_ptr<KaGraphicScaling> sub(new KaGraphicScaling);
        // Passing true makes the included file resolve its own includes first, so each result
        // arrives flattened. All files are read before anything is combined.
        sub->readFile(inc.fileName.chars(), true);
        if (KtDefaultMessageList.errorSince(mark)) {
            KtReportError("Unable to include sub-scaling.");
            failed = true;
            return;
        }
        // Set after the read because readFile exchanges the contents but not the offset.
        sub->bodyIdOffset = inc.bodyIdOffset;
        subs.push_back(std::move(sub));
        names.push_back(inc.fileName);
    });
    if (failed)
        return;
    KaGraphicScaling work(*this);
    // The entries are being resolved now, so the result must not list them. Leaving them in would
    // add the same files again on the next call.
    work.clearIncludes();
    for (size_t i = 0; i < subs.size(); ++i) {
        const auto& sub = subs[i];
        // The offset must keep the included ids within the body-id bound; the error names
        // the include.
        const int offset = sub->bodyIdOffset < 0 ? work.lastBodyId() : sub->bodyIdOffset;
        const long long highest = (long long)sub->lastBodyId() + offset;
        // An include without bodies has nothing to shift, so its offset is not held against the
        // bound.
        if (sub->lastBodyId() > 0 && highest > KaMaxBodyId) {
            KtReportError("The include \"%s\" with the offset %d would give body %d the id %lld, "
                          "which is beyond %d.",
                          names[i].isNull() ? "" : names[i].chars(), offset, sub->lastBodyId(),
                          highest, KaMaxBodyId);
            KtReportError("Unable to include sub-scaling.");
            return;
        }
        KtMessageMark mark = KtDefaultMessageList.mark();
        KaGraphicScaling next;
        next.combine(work, *sub, sub->bodyIdOffset);
        if (KtDefaultMessageList.errorSince(mark)) {
            KtReportError("Unable to include sub-scaling.");
            return;
        }
        work = next;
    }
    *this = work;
}

void KaGraphicScaling::write(std::ostream& out) {
    // The reader refuses numbers that are not finite: such a scaling is not written at all.
    for (int id = 0; id < _scalings.count(); ++id) {
        const KaBodyScaling* s = _scalings[id];
        if (!s)
            continue;
        bool finite = true;
        for (float v : s->rotation.m)
            finite = finite && std::isfinite(v);
        for (const KtPoint* p : {&s->scale, &s->otoCorrection})
            finite = finite && std::isfinite(p->x) && std::isfinite(p->y) && std::isfinite(p->z);
        if (!finite) {
            KtReportError("The scaling of body %d holds a value that is not a finite number and "
                          "cannot be written.",
                          s->id);
            out.setstate(std::ios::failbit);
            return;
        }
    }
    KaMDTextOut o(out);
    o.text(magic).text("\nv1.00\n");
    for (int id = 0; id < _scalings.count(); ++id) {
        const KaBodyScaling* s = _scalings[id];
        if (!s)
            continue;
        // Three numbers on the line are what read() recognises as a body record. It uses the third
        // and ignores the values of the first two.
        i15(o, 0), i15(o, 0), i15(o, s->id), o.ch('\n');
        i15(o, s->weightedId), o.ch('\n');
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                d15(o, s->rotation.m[3 * r + c]);
            o.ch('\n');
        }
        d15(o, s->scale.x), d15(o, s->scale.y), d15(o, s->scale.z), o.ch('\n');
        i15(o, 0), o.ch('\n');
    }
    // Corrections come after all the records, one for each stored scaling, because read() expects
    // as many as it counted records. Two numbers on the line mark the section.
    for (int id = 0; id < _scalings.count(); ++id) {
        const KaBodyScaling* s = _scalings[id];
        if (!s)
            continue;
        i15(o, 0), i15(o, s->id), o.ch('\n');
        d15(o, s->otoCorrection.x), d15(o, s->otoCorrection.y), d15(o, s->otoCorrection.z);
        o.ch('\n');
    }
    bool refused = false;
    KaForEachListed(includes, [&](const KaGraphicScalingInclude& inc) {
        if (refused)
            return;
        KtStr name = KaMDWritablePath(inc.fileName, "The INCLUDE file name");
        if (name.isNull()) {
            refused = true;
            return;
        }
        o.text("INCLUDE {\n  FILE_NAME: ").text(name).text("\n  BODY_ID_OFFSET: ");
        o.num(inc.bodyIdOffset).text("\n}\n");
    });
    if (!o.good())
        KtReportError("Unable to write file.");
}

void KaGraphicScaling::writeFile(const char* path) {
    KtMessageMark mark = KtDefaultMessageList.mark();
    if (!KtCheckWritable(path, &KtDefaultMessageList) || KtDefaultMessageList.errorSince(mark))
        return;
    KtSaveFile(path, &KtDefaultMessageList, {"Unable to open \"%s\".", "Unable to save \"%s\"."},
               [&](std::ostream& out) {
                   write(out);
                   return true;
               },
               KtSaveWithStreamNotes);
}
