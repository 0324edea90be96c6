/*
 * Carries text format properties between a field and a record whose flags tell which properties
 * hold a value. Reading merges the formats of a range, or takes the field's current formats, and
 * turns twips into pixels; applying converts back and touches only the properties whose bit is
 * set. Faces are code-page bytes up to content version 5 and UTF-8 after it, while links and
 * targets are UTF-8 in both directions. Changing a range interns new formats first, then reassigns
 * the characters' indexes, and finally wraps the lines again.
 */
#include "text/fields/TextFormatRecord.h"

#include "text/fields/RichEdit.h"
#include "text/fields/TextEncoding.h"

#include <algorithm>
#include <cmath>

namespace textfields {

namespace {

constexpr int32_t kTwipsPerPixel = 20;
// One pixel, the smallest height a size can be applied as.
constexpr int64_t kMinTextTwips = 20;

// Merges the formats of a range into a record: the first value of a property is stored and
// sets its bit; a later different value clears the bit for good.
class RangeMerge {
public:
    explicit RangeMerge(TextFormatRecord& record)
        : m_record(record)
    {
    }

    // A property moves from unset to set to mixed and never back. When a value differs, the first
    // one stays in the record but its bit is off, so applying the record skips it.
    template <typename T> void merge(uint32_t bit, T& stored, const T& value)
    {
        // Without this memory the values A, B, A would set the bit again at the third, because a
        // cleared bit alone looks like a property not met yet.
        if (m_mixed & bit)
            return;
        if (!m_record.isSet(bit)) {
            stored = value;
            m_record.setBit(bit, true);
        } else if (!(stored == value)) {
            m_record.setBit(bit, false);
            m_mixed |= bit;
        }
    }

    // Values are compared after conversion to the record's units, so formats that differ only by
    // less than the record can express count as equal.
    void mergeChar(const ECharFormat& format, RichEdit& field)
    {
        int version = field.getContentVersion();
        std::u16string face;
        if (version <= 5) {
            RichEditHost* host = field.host();
            // The legacy face is in the system's double-byte encoding, so the host decides which
            // bytes are lead bytes; without a host every byte becomes its own unit.
            face = codePageBytesToUnits(reinterpret_cast<const uint8_t*>(format.legacyFace.data()),
                format.legacyFace.size(), [host](uint8_t b) { return host && host->isLeadByte(b); });
        } else {
            face = utf8ToUnitsLenient(format.face.c_str());
        }
        TextFormatRecord& r = m_record;
        merge(TextFormatRecord::kFont, r.font, face);
        merge(TextFormatRecord::kUrl, r.url, utf8ToUnitsLenient(format.url.c_str()));
        merge(TextFormatRecord::kTarget, r.target, utf8ToUnitsLenient(format.target.c_str()));
        auto bit = [&format](uint32_t mask) { return static_cast<uint8_t>((format.flags & mask) ? 1 : 0); };
        merge(TextFormatRecord::kBold, r.bold, bit(kFormatBold));
        merge(TextFormatRecord::kItalic, r.italic, bit(kFormatItalic));
        merge(TextFormatRecord::kUnderline, r.underline, bit(kFormatUnderline));
        merge(TextFormatRecord::kKerning, r.kerning, bit(kFormatKerning));
        // Divided as a double to keep fractions: 5 twips are 0.25 pixels.
        merge(TextFormatRecord::kLetterSpacing, r.letterSpacing, format.letterSpacing / double(kTwipsPerPixel));
        // Whole pixels, the rest dropped: 245 and 250 twips both give 12 and do not count as
        // mixed.
        merge(TextFormatRecord::kSize, r.size, format.heightTwips() / kTwipsPerPixel);
        // The alpha byte is left out of the record; applyToCharFormat puts an opaque one back.
        merge(TextFormatRecord::kColor, r.color, format.color & 0xFFFFFFu);
    }

    void mergePara(const EParaFormat& format)
    {
        TextFormatRecord& r = m_record;
        merge(TextFormatRecord::kAlign, r.align, static_cast<int32_t>(format.align));
        merge(TextFormatRecord::kLeftMargin, r.leftMargin, format.leftMargin / kTwipsPerPixel);
        merge(TextFormatRecord::kRightMargin, r.rightMargin, format.rightMargin / kTwipsPerPixel);
        merge(TextFormatRecord::kIndent, r.indent, format.indent / kTwipsPerPixel);
        merge(TextFormatRecord::kLeading, r.leading, format.leading / kTwipsPerPixel);
        merge(TextFormatRecord::kBlockIndent, r.blockIndent, format.blockIndent / kTwipsPerPixel);
        merge(TextFormatRecord::kBullet, r.bullet, static_cast<uint8_t>(format.bullet ? 1 : 0));
        // Tab stops are copied as they are, unlike the margins, and applyToParaFormat does not
        // convert them either.
        merge(TextFormatRecord::kTabStops, r.tabStops, format.tabStops);
    }

private:
    TextFormatRecord& m_record;
    uint32_t m_mixed { 0 };
};

// Calls visit(index, character) for each character of [begin, end), clamped to the text.
std::string encodeFor(const std::u16string& units, int version)
{
    const uint16_t* data = reinterpret_cast<const uint16_t*>(units.data());
    return version <= 5 ? unitsToCodePageBytes(data, units.size()) : unitsToUTF8(data, units.size());
}

} // namespace

// Keeps the name up to the first control character, quote, angle bracket or backslash, and at most
// maxFontLength units. The font bit is set even when nothing is kept; applyToCharFormat then
// leaves the face alone.
void TextFormatRecord::setFont(const char16_t* units, size_t count)
{
    size_t kept = 0;
    while (kept < count && kept < maxFontLength) {
        char16_t c = units[kept];
        if (c < 0x20 || c == 0x7F || c == u'"' || c == u'<' || c == u'>' || c == u'\\')
            break;
        ++kept;
    }
    font.assign(units, kept);
    flags |= kFont;
}

void TextFormatRecord::setTabStops(const int32_t* stops, size_t count)
{
    tabStops.assign(stops, stops + count);
    flags |= kTabStops;
}

// The flags are not reset here: a bit already set on entry takes part as if its value had been the
// first one met.
void TextFormatRecord::fillFromRange(RichEdit& field, int64_t begin, int64_t end)
{
    RangeMerge merge(*this);
    int32_t lastChar = -1;
    int32_t lastPara = -1;
    field.forEachChar(begin, end, [&](int64_t, const EChar& c) {
        // Formats are compared by index, so a run of characters sharing one format is merged only
        // once. Merging the same format again after another would change nothing, so remembering
        // just the last index is enough.
        if (c.charFormat != lastChar) {
            if (const ECharFormat* format = field.getCharFormatAt(c.charFormat))
                merge.mergeChar(*format, field);
            lastChar = c.charFormat;
        }
        if (c.paraFormat != lastPara) {
            if (const EParaFormat* format = field.getParaFormatAt(c.paraFormat))
                merge.mergePara(*format);
            lastPara = c.paraFormat;
        }
    });
}

void TextFormatRecord::fillFromDefault(RichEdit& field)
{
    // With no bits set, each merge below meets its property for the first time and stores the
    // value, replacing whatever the record held.
    flags = 0;
    RangeMerge merge(*this);
    merge.mergeChar(field.currentCharFormat(), field);
    merge.mergePara(field.currentParaFormat());
    flags = kAllBits;
}

// Changes only the properties whose bit is set. Changes to the face style, kerning, size or letter
// spacing also drop the format's cached metrics; underline and colour do not.
void TextFormatRecord::applyToCharFormat(ECharFormat& format, int version, bool allowLargeText) const
{
    if ((flags & kFont) && !font.empty())
        format.setFace(encodeFor(font, version), version);
    if (flags & kSize) {
        // Widened to 64 bits so that a huge pixel size cannot overflow before it is limited.
        int64_t twips = int64_t(size) * kTwipsPerPixel;
        if (!allowLargeText && twips >= RichEdit::maxSmallTextTwips)
            twips = RichEdit::maxSmallTextTwips;
        // A size of zero or less becomes 20 twips, and the upper bound keeps the negation below
        // within 32 bits. The height is stored negated: 12 pixels become -240.
        twips = std::clamp<int64_t>(twips, kMinTextTwips, INT32_MAX);
        format.size = -static_cast<int32_t>(twips);
        format.invalidateMetrics();
    }
    auto setFlag = [&format](bool on, uint32_t mask) {
        format.flags = on ? (format.flags | mask) : (format.flags & ~mask);
    };
    if (flags & kBold)
        setFlag(bold, kFormatBold);
    if (flags & kItalic)
        setFlag(italic, kFormatItalic);
    if (flags & kUnderline)
        setFlag(underline, kFormatUnderline);
    if (flags & kKerning)
        setFlag(kerning, kFormatKerning);
    if (flags & (kBold | kItalic | kKerning))
        format.invalidateMetrics();
    if (flags & kLetterSpacing) {
        // NaN would pass through the clamp and has no defined integer result, so it counts as 0.
        // The bounds keep the rounded value within 32 bits; 0.25 pixels give 5 twips.
        double twips = std::isnan(letterSpacing) ? 0 : std::clamp(letterSpacing * kTwipsPerPixel, -1e9, 1e9);
        format.letterSpacing = static_cast<int32_t>(std::lrint(twips));
        format.invalidateMetrics();
    }
    if (flags & kColor)
        format.color = 0xFF000000u | color;
    // An empty link or target clears the character's from version 7 on.
    if ((flags & kUrl) && (!url.empty() || version >= 7))
        format.setURL(encodeFor(url, 8), version >= 8);
    // The fixed version 8 selects UTF-8 for any content version, matching the way mergeChar reads
    // targets and links.
    if ((flags & kTarget) && (!target.empty() || version >= 7))
        format.setTarget(encodeFor(target, 8));
}

void TextFormatRecord::applyToParaFormat(EParaFormat& format) const
{
    // Saturates instead of wrapping: 200000000 pixels would be 4000000000 twips and become
    // INT32_MAX.
    auto twips = [](int32_t pixels) { return static_cast<int32_t>(std::clamp<int64_t>(int64_t(pixels) * kTwipsPerPixel, INT32_MIN, INT32_MAX)); };
    if (flags & kAlign)
        format.align = align;
    if (flags & kBullet)
        format.bullet = bullet != 0;
    if (flags & kTabStops)
        format.tabStops = tabStops;
    if (flags & kLeftMargin)
        format.leftMargin = twips(leftMargin);
    if (flags & kRightMargin)
        format.rightMargin = twips(rightMargin);
    if (flags & kIndent)
        format.indent = twips(indent);
    if (flags & kLeading)
        format.leading = twips(leading);
    if (flags & kBlockIndent)
        format.blockIndent = twips(blockIndent);
}

// Each character keeps the properties the record does not set, because the new format starts as a
// copy of its own old one.
void TextFormatRecord::applyToRange(RichEdit& field, int64_t begin, int64_t end) const
{
    int version = field.getContentVersion();
    bool large = field.host() && field.host()->allowsLargeText();
    // Characters that shared a format share the new one: each old index is converted once.
    int32_t oldChar = -1;
    int32_t oldPara = -1;
    int32_t newChar = 0;
    int32_t newPara = 0;
    int64_t first = -1;
    std::vector<std::pair<int64_t, std::pair<int32_t, int32_t>>> changes;
    field.forEachChar(begin, end, [&](int64_t i, const EChar& c) {
        if (c.charFormat != oldChar) {
            // A copy is edited and interned, since characters outside the range may still use the
            // old format. An index without a format starts from a default one.
            ECharFormat changed = field.getCharFormatAt(c.charFormat) ? *field.getCharFormatAt(c.charFormat) : ECharFormat();
            applyToCharFormat(changed, version, large);
            newChar = field.internCharFormat(changed);
            oldChar = c.charFormat;
        }
        if (c.paraFormat != oldPara) {
            EParaFormat changed = field.getParaFormatAt(c.paraFormat) ? *field.getParaFormatAt(c.paraFormat) : EParaFormat();
            applyToParaFormat(changed);
            newPara = field.internParaFormat(changed);
            oldPara = c.paraFormat;
        }
        // Both indexes are recorded for every character, so each visited character gets a complete
        // pair even where only one of its formats changed.
        changes.push_back({ i, { newChar, newPara } });
        first = first < 0 ? i : first;
    });
    // The indexes change after the walk: the walk reads the lines they would invalidate.
    for (const auto& [index, formats] : changes) {
        field.setCharFormatIndex(index, formats.first);
        field.setParaFormatIndex(index, formats.second);
    }
    // No character was visited, so there is nothing to measure or wrap again.
    if (first < 0)
        return;
    field.invalidateMetrics();
    field.wrapLines(std::max(field.getLineIndexOfChar(first) - 1, 0), 0);
}

// Edits the field's current formats in place; no existing character is touched.
void TextFormatRecord::applyAsDefault(RichEdit& field) const
{
    int version = field.getContentVersion();
    bool large = field.host() && field.host()->allowsLargeText();
    applyToCharFormat(field.currentCharFormat(), version, large);
    applyToParaFormat(field.currentParaFormat());
    // The saved formats are copied only after both current ones have been changed, so the two sets
    // agree afterwards.
    field.savedCharFormat() = field.currentCharFormat();
    field.savedParaFormat() = field.currentParaFormat();
    field.setDefaultFormatSet(true);
}

} // namespace textfields
