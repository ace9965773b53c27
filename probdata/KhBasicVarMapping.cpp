// Text form of the float mappings of the problem definition file.
#include "probdata/KhBasicVarMapping.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <limits>
#include <ostream>

#include "probdata/KhLineBuffer.h"
#include "probdata/KhPDDReport.h"
#include "probdata/KhReadSection.h"
#include "probdata/KhStreamCursor.h"

const char* KhVarMappingValueProblem(float value) {
    if (!std::isfinite(value))
        return "is not a finite number";
    if (value == 0)
        return nullptr;
    if (!KhFixedWritesAsZero(double(value), kKhVarMappingDecimals))
        return nullptr;
    return "is nearer to 0 than the 6 decimals the file keeps, which would write it as 0";
}

void KhWriteVarMapping(const KhBasicVarMapping<float>& mapping, std::ostream& os) {
    os << ' ';
    os.width(3);
    os << mapping.code;
    if (mapping.code >= 0)
        return;
    os << '\n' << std::flush << ' ' << mapping.constant;
    if (mapping.code > -2)
        return;
    for (KtDLListReadCursor c(mapping.terms); !c.atEnd(); c.next()) {
        const KhVarMappingTerm* term = static_cast<const KhVarMappingTerm*>(c.data());
        os << '\n' << std::flush << "    " << term->sysVar << "   " << term->factor;
    }
}

void KhWriteVarMapping(const KhBasicVarMapping<float>& mapping, KhLineBuffer& out) {
    out.put(' ');
    out.integer(mapping.code, 3);
    if (mapping.code >= 0)
        return;
    out.endLine();
    out.put(' ');
    out.fixed(mapping.constant, kKhVarMappingDecimals);
    if (mapping.code > -2)
        return;
    for (KtDLListReadCursor c(mapping.terms); !c.atEnd(); c.next()) {
        const KhVarMappingTerm* term = static_cast<const KhVarMappingTerm*>(c.data());
        out.endLine();
        out.text("    ");
        out.integer(term->sysVar);
        out.text("   ");
        out.fixed(term->factor, kKhVarMappingDecimals);
    }
}

bool KhReadVarMappingTerm(KhVarMappingTerm& term, KhStreamCursor& is, int sysVarCount) {
    if (!(is >> term.sysVar)) {
        KhPDDReportError("Unable to read system variable id for coefficient.");
        return false;
    }
    if (term.sysVar < 1 || term.sysVar > sysVarCount) {
        KtOSStream text;
        text << "Invalid system variable (" << term.sysVar << ") in linear combination term.";
        if (term.sysVar > sysVarCount)
            text << "  The highest variable is " << sysVarCount << ".";
        KhPDDReportError(text);
        return false;
    }
    if (!(is >> term.factor)) {
        KhPDDReportError("Unable to read coefficient.");
        return false;
    }
    return true;
}

namespace {

// A code line as the writer lays it out, a blank and the code right-aligned in at least 3
// columns ("   0", "  12", " 1234"), and its line feed: taken at once when the code is 0 or one
// of the system variables, as the number and the line skip would take it. False, with nothing
// taken, for any other text or code, which goes the general way.
bool takeLaidOutCode(KhBasicVarMapping<float>& mapping, KhStreamCursor& is, int sysVarCount) {
    // Nine digits at most, so that the code stays within an int, and the line feed after them.
    const size_t kMostDigits = 9;
    size_t count = 0;
    const char* p = is.held(&count);
    if (count < 4 || !is.skipsWhite() || p[0] != ' ')
        return false;
    size_t at = p[1] == ' ' ? (p[2] == ' ' ? 3 : 2) : 1;
    const size_t digits = at;
    const size_t end = std::min(count, digits + kMostDigits);
    int code = 0;
    for (; at < end && p[at] >= '0' && p[at] <= '9'; ++at)
        code = 10 * code + (p[at] - '0');
    if (at == digits || at == count || p[at] != '\n' || code > sysVarCount)
        return false;
    mapping.code = code;
    is.advance(at + 1);
    return true;
}

// The general way, kept out of line so that the common code line costs no frame for the
// messages.
[[gnu::noinline]] void readVarMapping(KhBasicVarMapping<float>& mapping, KhStreamCursor& is,
                                      int sysVarCount) {
    if (!(is >> mapping.code)) {
        KhPDDReportError("Unable to read system variable id for mapping.");
        return;
    }
    if (mapping.code > sysVarCount) {
        KtOSStream text;
        text << "Invalid system variable (" << mapping.code
             << ") specified for transformation.  The highest system variable is " << sysVarCount
             << ".";
        KhPDDReportError(text);
        return;
    }
    if (mapping.code >= 0) {
        is.skipLine();
        return;
    }
    if (!(is >> mapping.constant)) {
        KhPDDReportError("Unable to constant for mapping.");
        return;
    }
    if (mapping.code == -1) {
        is.skipLine();
        return;
    }
    // The code's range is the only bound on the number of terms; every term consumes input,
    // so a short file ends the loop with a read error.
    const long termCount = -(long(mapping.code) + 1);
    for (long k = 1; k <= termCount; ++k) {
        KhVarMappingTerm term;
        if (!KhReadVarMappingTerm(term, is, sysVarCount)) {
            KtOSStream text;
            text << "Unable to read linear combination term " << k << ".";
            KhPDDReportError(text);
            return;
        }
        mapping.terms.append(term);
    }
    is.skipLine();
}

} // namespace

void KhReadVarMapping(KhBasicVarMapping<float>& mapping, KhStreamCursor& is, int sysVarCount) {
    if (!takeLaidOutCode(mapping, is, sysVarCount))
        readVarMapping(mapping, is, sysVarCount);
}

bool KhReadVarMappingTerm(KhVarMappingTerm& term, std::istream& is, int sysVarCount) {
    KhStreamCursor cursor(is);
    return KhReadVarMappingTerm(term, cursor, sysVarCount);
}

void KhReadVarMapping(KhBasicVarMapping<float>& mapping, std::istream& is, int sysVarCount) {
    KhStreamCursor cursor(is);
    KhReadVarMapping(mapping, cursor, sysVarCount);
}
