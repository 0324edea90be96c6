/*
 * Tests XML names by binary search in sorted unit ranges and escapes text one unit at a time. Both
 * escapers share one loop and differ in the function that picks a unit's reference; only element
 * text can be trimmed first. The Atom forms turn their value into a string and hand it on.
 */
#include "vm/core/XMLText.h"

#include "vm/core/AvmCore.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/String.h"
#include "vm/core/StringCore.h"

#include <algorithm>
#include <iterator>

namespace pondrak {

namespace {

struct UnitRange {
    uint16_t low;
    uint16_t high;
};

#include "vm/core/internal/XMLNameRanges.inc"

template <size_t N> bool inRanges(const UnitRange (&ranges)[N], uint32_t unit)
{
    // Finds the first range that starts above the unit, so only the one before it can hold the
    // unit. The ranges must be ascending and disjoint: with 10-20 and 30-40, 25 lands on 30-40 and
    // fails against 20.
    const UnitRange* found = std::upper_bound(std::begin(ranges), std::end(ranges), unit,
        [](uint32_t value, const UnitRange& range) { return value < range.low; });
    // A unit below the first range has no predecessor to read.
    return found != std::begin(ranges) && unit <= found[-1].high;
}

bool isNameStart(uint32_t unit)
{
    return unit == '_' || inRanges(kLetterRanges, unit);
}

bool isNamePart(uint32_t unit)
{
    return unit == '-' || unit == '.' || isNameStart(unit) || inRanges(kDigitRanges, unit)
        || inRanges(kCombiningRanges, unit) || inRanges(kExtenderRanges, unit);
}

bool isTrimmedSpace(uint32_t unit)
{
    return unit == '\t' || unit == '\n' || unit == '\r' || unit == ' ';
}

// The reference that stands for a unit in element text, or null for the unit itself.
const char* elementReference(uint32_t unit)
{
    switch (unit) {
    case 0:
        return "&#x0;";
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    default:
        return nullptr;
    }
}

// Tab, line feed and carriage return need references here because an XML parser normalizes literal
// ones in attribute values to spaces.
const char* attributeReference(uint32_t unit)
{
    switch (unit) {
    case 0:
        return "&#x0;";
    case '\t':
        return "&#x9;";
    case '\n':
        return "&#xA;";
    case '\r':
        return "&#xD;";
    case '"':
        return "&quot;";
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    default:
        return nullptr;
    }
}

String* escapeRange(
    StringCore* core, const String* text, int32_t start, int32_t end, const char* (*reference)(uint32_t))
{
    StringBuilder builder(core);
    for (int32_t i = start; i < end; i++) {
        uint32_t unit = text->charAt(i);
        if (const char* replacement = reference(unit))
            builder.writeCString(replacement);
        else
            builder.writeCodepoint(unit);
    }
    return builder.toString();
}

} // namespace

bool isXMLNameText(const String* text)
{
    // Null and empty are ruled out before charAt(0) is read.
    if (!text || text->isEmpty() || !isNameStart(text->charAt(0)))
        return false;
    for (int32_t i = 1; i < text->length(); i++) {
        if (!isNamePart(text->charAt(i)))
            return false;
    }
    return true;
}

String* escapeElementValue(StringCore* core, const String* text, bool trim)
{
    int32_t start = 0;
    int32_t end = text->length();
    if (trim) {
        while (start < end && isTrimmedSpace(text->charAt(start)))
            start++;
        // Stops at start, so text of spaces alone ends with start == end.
        while (end > start && isTrimmedSpace(text->charAt(end - 1)))
            end--;
        if (start == end)
            return core->emptyString();
    }
    return escapeRange(core, text, start, end, elementReference);
}

String* escapeAttributeText(StringCore* core, const String* text)
{
    return escapeRange(core, text, 0, text->length(), attributeReference);
}

bool isXMLName(AvmCore* core, Atom value)
{
    // Null and undefined are ruled out before conversion, since the words themselves would pass as
    // names.
    return !isNullOrUndefined(value) && isXMLNameText(core->atomToString(value));
}

String* escapeAttributeValue(AvmCore* core, Atom value)
{
    return escapeAttributeText(core, core->atomToString(value));
}

} // namespace pondrak
