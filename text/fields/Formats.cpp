/*
 * Gives character and paragraph formats an equality test and a hash that agree, so a field can
 * find an existing table entry before adding one. The character setters each finish with
 * invalidateMetrics, because the cached ascent, descent and tab unit hold only for the font they
 * were measured with. Whatever equals compares must either enter the hash or, like the line
 * insets, be left to equals alone.
 */
#include "text/fields/Formats.h"
#include "text/fields/internal/TextChars.h"

#include <algorithm>

namespace textfields {

namespace {

// The shifted seed makes the order of calls count, so margins 20 and 40 generally hash apart from
// 40 and 20.
size_t mix(size_t seed, size_t value)
{
    return seed ^ (value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}

} // namespace

size_t ECharFormat::hash() const
{
    // equals ignores the case of the target, so "_Top" and "_top" must become the same bytes
    // before they are hashed.
    std::string lowerTarget = target;
    for (char& c : lowerTarget) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    std::hash<std::string> text;
    size_t h = mix(text(legacyFace), text(face));
    h = mix(h, text(lowerTarget));
    h = mix(h, text(url));
    h = mix(h, text(imageText));
    h = mix(h, static_cast<size_t>(size));
    // Measuring sets the valid bit on formats already in a table; hashing it would leave them
    // under a stale key.
    h = mix(h, flags & ~kFormatMetricsValid);
    h = mix(h, color);
    return mix(h, static_cast<size_t>(letterSpacing));
}

size_t EParaFormat::hash() const
{
    size_t h = mix(static_cast<size_t>(align), static_cast<size_t>(leftMargin));
    h = mix(h, static_cast<size_t>(rightMargin));
    h = mix(h, static_cast<size_t>(indent));
    h = mix(h, static_cast<size_t>(leading));
    h = mix(h, static_cast<size_t>(blockIndent));
    h = mix(h, bullet);
    for (int32_t stop : tabStops)
        h = mix(h, static_cast<size_t>(stop));
    // The per-line insets stay out of the hash: images write them into formats already in a
    // field's table, whose index must still find them.
    return h;
}

// Both slots are emptied before name is read, so name must not refer to either of them.
void ECharFormat::setFace(const std::string& name, int version)
{
    legacyFace.clear();
    face.clear();
    std::string& slot = version <= 5 ? legacyFace : face;
    slot = name.substr(0, maxFaceLength);
    invalidateMetrics();
}

// Letter spacing is the one layout attribute that stays as it was.
void ECharFormat::setFont(const std::string& name, int32_t height, uint32_t formatFlags, uint32_t formatColor, int version)
{
    setFace(name, version);
    size = height;
    flags = formatFlags & ~kFormatMetricsValid;
    color = formatColor;
    target.clear();
    url.clear();
    imageText.clear();
    invalidateMetrics();
}

void ECharFormat::setURL(const std::string& text, bool keepWhole)
{
    url = keepWhole ? text : text.substr(0, maxShortUrlLength);
    invalidateMetrics();
}

void ECharFormat::setTarget(const std::string& text)
{
    target = text.substr(0, maxTargetLength);
    invalidateMetrics();
}

// computeMetrics looks at the valid bit alone, so clearing it is what forces a new measurement.
void ECharFormat::invalidateMetrics()
{
    flags &= ~kFormatMetricsValid;
    ascent = -1;
    descent = -1;
    tabUnit = -1;
}

bool ECharFormat::equalsForLayout(const ECharFormat& other) const
{
    return legacyFace == other.legacyFace && face == other.face && size == other.size
        && (flags & ~kFormatMetricsValid) == (other.flags & ~kFormatMetricsValid) && color == other.color
        && letterSpacing == other.letterSpacing;
}

bool ECharFormat::equals(const ECharFormat& other) const
{
    return equalsForLayout(other) && target.size() == other.target.size() && equalsNoCase(target.c_str(), other.target.c_str()) && url == other.url
        && imageText == other.imageText;
}

// The insets count here though the hash leaves them out: formats that differ just there share a
// key and are told apart by this test.
bool EParaFormat::equals(const EParaFormat& other) const
{
    return tabStops == other.tabStops && leftInsets == other.leftInsets && rightInsets == other.rightInsets
        && leftMargin == other.leftMargin && rightMargin == other.rightMargin && align == other.align
        && indent == other.indent && blockIndent == other.blockIndent && bullet == other.bullet
        && leading == other.leading;
}

bool EParaFormat::isDefault() const
{
    auto zero = [](uint16_t v) { return v == 0; };
    return std::all_of(leftInsets.begin(), leftInsets.end(), zero)
        && std::all_of(rightInsets.begin(), rightInsets.end(), zero) && leftMargin == 0 && rightMargin == 0
        && indent == 0 && blockIndent == 0 && leading == 0 && tabStops.empty();
}

void EParaFormat::setLineCount(size_t count)
{
    count = std::max<size_t>(count, 1);
    leftInsets.assign(count, 0);
    rightInsets.assign(count, 0);
}

void EParaFormat::growLineInsets(size_t neededIndex)
{
    size_t length = leftInsets.size();
    // With 1 entry and index 25 needed, grow is 25 - 1 + 10 = 34, giving 35 entries. An index
    // already covered still adds 10, and the comparison keeps the unsigned subtraction from
    // wrapping.
    size_t grow = std::max<size_t>(10, neededIndex >= length ? neededIndex - length + 10 : 10);
    leftInsets.resize(length + grow, 0);
    rightInsets.resize(length + grow, 0);
}

void EParaFormat::setTabStops(const int32_t* stops, int32_t count)
{
    tabStops.clear();
    if (stops && count > 0)
        tabStops.assign(stops, stops + count);
}

void EParaFormat::parseTabStops(const std::string& text)
{
    tabStops.clear();
    if (text.empty())
        return;
    size_t count = static_cast<size_t>(std::count(text.begin(), text.end(), ',')) + 1;
    tabStops.assign(count, 0);
    size_t current = 0;
    for (char c : text) {
        // Digits accumulate in unsigned arithmetic, which wraps instead of overflowing: 4294967297
        // ends as 1. A minus sign is skipped, so "-5" reads as 5.
        if (c == ',')
            ++current;
        else if (c >= '0' && c <= '9')
            tabStops[current] = static_cast<int32_t>(static_cast<uint32_t>(tabStops[current]) * 10u + static_cast<uint32_t>(c - '0'));
    }
}

std::string EParaFormat::writeTabStops() const
{
    std::string out;
    for (size_t i = 0; i < tabStops.size(); ++i) {
        if (i)
            out += ',';
        out += std::to_string(tabStops[i]);
    }
    return out;
}

} // namespace textfields
