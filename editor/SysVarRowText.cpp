/*
 * Builds the text lines of the system variable list. FormatSysVarRow turns one variable into
 * column texts, and both it and the heading pass through JoinSysVarColumns, which alone decides
 * the widths. A change of width there must be matched by the printf formats in the row, which are
 * sized to fill their columns.
 */
#include "editor/SysVarRowText.h"

#include "editor/RowTextFormat.h"
#include "editor/SysVar.h"

namespace {

const float kLowest = -KhScaleDefData::kUnbounded;
const float kHighest = KhScaleDefData::kUnbounded;

// "%5.2f" of the limit, then "W" when it carries its own weight, else a blank.
KtStr limitText(float value, bool weighted) {
    return RowFormat("%5.2f%c", double(value), weighted ? 'W' : ' ');
}

// One side of a scale-definition limit override; empty when the side is unbounded.
KtStr scalingLimitText(const KhScaleDefData::ScaleFloat& number, bool upper) {
    // Whether there is a bound is decided on the constant part, while the text further down shows
    // the value, so the two can lead to different branches.
    const float constant = number.constantPart();
    const bool bounded = upper ? constant < kHighest : constant > kLowest;
    if (!bounded)
        return KtStr("");
    // A number tied to a measured id shows that id and its value, for example "[m2 1.5]" for id 2
    // and value 1.5.
    if (number.measuredId != 0)
        return RowFormat("[m%i %g]", int(number.measuredId), double(number.value));
    if (number.value == (upper ? kHighest : kLowest))
        return KtStr(upper ? "+inf" : "-inf");
    return RowFormat("%5.2f", double(number.value));
}

} // namespace

KtStr JoinSysVarColumns(const KtStr& id, const KtStr& name, const KtStr& limits,
                        const KtStr& guideWeight, const KtStr& scalingLimits, int nameWidth) {
    RowTextFormat line;
    line.padded(id, 6).add(' ');
    line.padded(name, nameWidth + 2).add("  ");
    line.padded(limits, 13).add("  ");
    line.padded(guideWeight, 12).add("  ");
    line.add(scalingLimits);
    return line.text();
}

KtStr FormatSysVarHeading(int nameWidth) {
    return JoinSysVarColumns(" ID", "Name", "Limits", "Guide Weight", "Scaling Limits", nameWidth);
}

KtStr FormatSysVarRow(int id, const KtStr& description, int nameWidth,
                      const KhScaleDefData::LimitOverride_t* scalingLimits, const SysVar& sysVar,
                      bool usedAsDegreeOfFreedom) {
    // One flag character, a blank and four places for the id fill the column of 6: id 3, not used
    // as a degree of freedom, gives "X 3" and three blanks.
    const KtStr idText = RowFormat("%c %-4d", usedAsDegreeOfFreedom ? ' ' : 'X', id);

    RowTextFormat name;
    name.add('"').add(description).add('"');

    KtStr lower(""), upper("");
    // A one-sided mode shows the open side as infinite: mode 1 with upper 12.5 and no weight gives
    // "-inf" and "12.50". Mode 0 leaves both sides blank.
    const int mode = sysVar.mode;
    if (mode == 2 || mode == 3)
        lower = limitText(sysVar.lower, sysVar.lowerWeightGiven);
    else if (mode == 1)
        lower = "-inf";
    if (mode == 1 || mode == 3)
        upper = limitText(sysVar.upper, sysVar.upperWeightGiven);
    else if (mode == 2)
        upper = "+inf";
    // Two fields of 6 and the blank between them make up the 13 characters of the limits column.
    const KtStr limits = RowFormat("%-6s %-6s", lower.charsOrEmpty(), upper.charsOrEmpty());

    const KtStr guide =
        sysVar.guideWeight == 0.0f ? KtStr("") : RowFormat("%12.2f", double(sysVar.guideWeight));

    KtStr scaling("");
    if (scalingLimits) {
        const KtStr low = scalingLimitText(scalingLimits->lower, false);
        const KtStr high = scalingLimitText(scalingLimits->upper, true);
        scaling = RowFormat("%-6s %-6s", low.charsOrEmpty(), high.charsOrEmpty());
    }
    return JoinSysVarColumns(idText, name.text(), limits, guide, scaling, nameWidth);
}
