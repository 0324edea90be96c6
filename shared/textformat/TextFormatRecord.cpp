/*
 * Moves character and paragraph properties between a TextFormatRecord and a text field. Reading
 * walks a range of characters and merges their formats, so a property stays set only where the
 * formats agree on it. Writing copies the field's formats, overwrites the properties whose bit is
 * set in flags, and points the characters at the resulting table entries. Values whose bit is
 * clear are ignored when writing. Sizes and margins are whole pixels in the record and twips in
 * the field, at 20 twips to the pixel.
 */
#include "shared/textformat/TextFormatRecord.h"

#include "foundation/text/GlimtString16.h"
#include "foundation/text/String16Host.h"
#include "foundation/text/TextUtils.h"
#include "gc/SystemAlloc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace legacy {

namespace {

constexpr int32_t kTwipsPerPixel = 20;
constexpr int32_t kMaxSmallTextTwips = 2540;
constexpr int32_t kMinTextTwips = 20;
constexpr int32_t kMaxFontNameUnits = 64;
constexpr size_t kMaxTargetLength = 31;
constexpr size_t kOldUrlLimit = 128;

// Identical pointers match without a comparison, which also makes two nulls equal; a null and a
// string are unequal.
bool stringsEqual(foundation::StringRep16* a, foundation::StringRep16* b)
{
    return a == b || (a && b && a->compare(b) == 0);
}

// One property of a merge: the first value is stored and sets the bit; a later different value
// clears the bit for good.
template <typename T, typename Equal>
void mergeValue(uint32_t bit, T& stored, const T& value, uint32_t& flags, uint32_t& mixed, Equal equal)
{
    // Has to come before the test of the set bit: a mixed property has that bit cleared too, so
    // its next value would pass for the first one. Sizes 12, 14, 12 store 12, clear the bit at 14,
    // and return here for the last 12.
    if (mixed & bit)
        return;
    if (!(flags & bit)) {
        stored = value;
        flags |= bit;
        return;
    }
    if (!equal(stored, value)) {
        flags &= ~bit;
        mixed |= bit;
    }
}

template <typename T> bool plainEqual(const T& a, const T& b)
{
    return a == b;
}

foundation::StringRep16* textRep(foundation::String16Host* player, const std::string& text, int version)
{
    return foundation::GlimtString16::GlimtString16FromChars(player, text.c_str(), version).rep();
}

// Copies the characters before the buffer is freed. A null rep or a null buffer gives an empty
// string, which applyToCharFormat treats as no link or no target.
std::string utf8Text(foundation::StringRep16* rep)
{
    char* text = rep ? rep->newUTF8() : nullptr;
    std::string result = text ? text : "";
    grumel::systemFree(text);
    return result;
}

// Walks characters begin..end-1 (clamped to the text), telling visit each character's format indices
// and whether they changed from the previous character's; stops when visit answers false.
template <typename Visit> void walkFormats(const TextFormatField& field, int32_t begin, int32_t end, Visit visit)
{
    int32_t length = field.textLength();
    // Clamping makes a reversed range, or one that begins past the text, visit nothing. On a text
    // of 10 characters, 8..50 visits 8 and 9.
    begin = std::clamp(begin, 0, length);
    end = std::clamp(end, 0, length);
    // Differs from an index of 0 or more, so the first character visited reports both formats as
    // changed and a visitor can set up its state there.
    int32_t lastChar = -1;
    int32_t lastPara = -1;
    for (int32_t i = begin; i < end; ++i) {
        // Both indices are read before visit runs, so a visitor may rewrite character i and the
        // next comparison still uses the old indices.
        int32_t charIndex = field.charFormatIndex(i);
        int32_t paraIndex = field.paraFormatIndex(i);
        if (!visit(i, charIndex, charIndex != lastChar, paraIndex, paraIndex != lastPara))
            return;
        lastChar = charIndex;
        lastPara = paraIndex;
    }
}

} // namespace

// Starts with no bit set and with the player's empty string for the three texts, so they can be
// read before a setter has run. owner is dereferenced and must not be null.
TextFormatRecord::TextFormatRecord(foundation::String16Host* owner)
    : player(owner)
    , font(owner->emptyBody())
    , url(owner->emptyBody())
    , target(owner->emptyBody())
{
}

TextFormatRecord::~TextFormatRecord()
{
    grumel::systemFree(tabStops);
}

// An empty or null list still sets the bit: having no tab stops is a value of its own. The old
// array is freed before the new one is copied, so stops must not point into this record's
// tabStops.
void TextFormatRecord::setTabStops(const int32_t* stops, int32_t count)
{
    grumel::systemFree(tabStops);
    tabStops = nullptr;
    tabStopCount = 0;
    flags |= kTabStops;
    if (!stops || count <= 0)
        return;
    tabStops = static_cast<int32_t*>(grumel::systemAllocOrNull(sizeof(int32_t) * static_cast<size_t>(count), true));
    if (!tabStops)
        return;
    std::memcpy(tabStops, stops, sizeof(int32_t) * static_cast<size_t>(count));
    // Written after the copy, so the count is above zero only while tabStops holds that many
    // entries.
    tabStopCount = count;
}

// Ignores case. An unknown name leaves both align and its bit as they were. Note the numbering:
// right is 1 and center is 2.
void TextFormatRecord::setAlignByName(const char* name)
{
    static const struct {
        const char* name;
        uint32_t align;
    } kAligns[] = { { "left", 0 }, { "center", 2 }, { "right", 1 }, { "justify", 3 } };
    for (const auto& entry : kAligns) {
        if (foundation::stringEqualsNoCase(name, entry.name)) {
            align = entry.align;
            flags |= kAlign;
            return;
        }
    }
}

// Keeps the units before the first control character, double quote, angle bracket or backslash, 64
// at most; the terminating zero counts as a control character. A name cut to nothing still sets
// the bit, but applyToCharFormat skips an empty font.
void TextFormatRecord::setFontName(const uint16_t* units)
{
    int32_t count = 0;
    while (count < kMaxFontNameUnits && units && units[count] >= 0x20 && units[count] != 0x7F && units[count] != '"'
        && units[count] != '<' && units[count] != '>' && units[count] != '\\')
        ++count;
    font = foundation::GlimtString16::GlimtString16FromUTF16N(player, units, static_cast<uint32_t>(count), 8).rep();
    flags |= kFont;
}

void TextFormatRecord::mergeCharFormat(const ECharFormat& format, int version, uint32_t& mixed)
{
    foundation::StringRep16* fontValue = textRep(player, version < 6 ? format.fontLegacyName : format.fontName, version);
    mergeValue(kFont, font, fontValue, flags, mixed, stringsEqual);
    mergeValue(kUrl, url, textRep(player, format.url, version), flags, mixed, stringsEqual);
    mergeValue(kTarget, target, textRep(player, format.target, version), flags, mixed, stringsEqual);
    // Reduces a flag to 0 or 1 before it is stored. Narrowing the masked value directly would turn
    // the kerning mask 0x100 into 0.
    auto bit = [&format](uint32_t mask) { return static_cast<uint8_t>((format.flags & mask) ? 1 : 0); };
    mergeValue(kBold, bold, bit(1), flags, mixed, plainEqual<uint8_t>);
    mergeValue(kItalic, italic, bit(2), flags, mixed, plainEqual<uint8_t>);
    mergeValue(kUnderline, underline, bit(8), flags, mixed, plainEqual<uint8_t>);
    mergeValue(kKerning, kerning, bit(0x100), flags, mixed, plainEqual<uint8_t>);
    // Divided as a double, so 30 twips are kept as 1.5 pixels.
    mergeValue(kLetterSpacing, letterSpacing, format.letterSpacing / 20.0, flags, mixed, plainEqual<double>);
    // A negative height counts twentieths and a positive one tenths, so -240 and 120 both give 12.
    // The remainder is dropped.
    int32_t sizeValue = format.height < 0 ? -format.height / 20 : format.height / 10;
    mergeValue(kSize, size, sizeValue, flags, mixed, plainEqual<int32_t>);
    // Without the alpha byte, two colors that differ only in alpha count as equal.
    mergeValue(kColor, color, format.color & 0xFFFFFFu, flags, mixed, plainEqual<uint32_t>);
}

// Lengths are cut to whole pixels before they are compared, so margins of 30 and 39 twips both
// become 1 and do not count as mixed.
void TextFormatRecord::mergeParaFormat(const EParaFormat& format, uint32_t& mixed)
{
    mergeValue(kAlign, align, format.align, flags, mixed, plainEqual<uint32_t>);
    mergeValue(kLeftMargin, leftMargin, format.leftMargin / kTwipsPerPixel, flags, mixed, plainEqual<int32_t>);
    mergeValue(kRightMargin, rightMargin, format.rightMargin / kTwipsPerPixel, flags, mixed, plainEqual<int32_t>);
    mergeValue(kIndent, indent, format.indent / kTwipsPerPixel, flags, mixed, plainEqual<int32_t>);
    mergeValue(kLeading, leading, format.leading / kTwipsPerPixel, flags, mixed, plainEqual<int32_t>);
    mergeValue(kBlockIndent, blockIndent, format.blockIndent / kTwipsPerPixel, flags, mixed, plainEqual<int32_t>);
    mergeValue(kBullet, bullet, static_cast<uint8_t>(format.bullet ? 1 : 0), flags, mixed, plainEqual<uint8_t>);
    if (mixed & kTabStops)
        return;
    // The sizes are compared first, so std::equal cannot read past tabStops. While tabStops is
    // null the count is 0, and the format's own data merely supplies a pointer for comparing no
    // elements.
    bool same = tabStopCount == static_cast<int32_t>(format.tabStops.size())
        && std::equal(format.tabStops.begin(), format.tabStops.end(), tabStops ? tabStops : format.tabStops.data());
    // Follows the steps of mergeValue by hand, because the record needs its own copy of the array;
    // setTabStops makes it and sets the bit.
    if (!(flags & kTabStops)) {
        setTabStops(format.tabStops.data(), static_cast<int32_t>(format.tabStops.size()));
    } else if (!same) {
        flags &= ~kTabStops;
        mixed |= kTabStops;
    }
}

// Merges a format only where the index changes, so a run sharing one format is merged once. flags
// is not cleared here: a property already set takes part as the first value. An index that does
// not resolve ends the walk, and what was merged before it stays.
void TextFormatRecord::gatherFromRange(const TextFormatField& field, int32_t begin, int32_t end)
{
    uint32_t mixed = 0;
    int version = field.contentVersion();
    walkFormats(field, begin, end, [&](int32_t, int32_t charIndex, bool newChar, int32_t paraIndex, bool newPara) {
        const ECharFormat* charFormat = newChar ? field.charFormat(charIndex) : nullptr;
        const EParaFormat* paraFormat = newPara ? field.paraFormat(paraIndex) : nullptr;
        if ((newChar && !charFormat) || (newPara && !paraFormat))
            return false;
        if (charFormat)
            mergeCharFormat(*charFormat, version, mixed);
        if (paraFormat)
            mergeParaFormat(*paraFormat, mixed);
        return true;
    });
}

void TextFormatRecord::setFromFieldDefaults(TextFormatField& field)
{
    uint32_t mixed = 0;
    // With no bit set and nothing mixed, the merges below store every value, replacing what the
    // record held.
    flags = 0;
    mergeCharFormat(field.defaultCharFormat(), field.contentVersion(), mixed);
    mergeParaFormat(field.defaultParaFormat(), mixed);
    flags = kAllBits;
}

void TextFormatRecord::applyToCharFormat(ECharFormat& format, int version, bool allowLargeText) const
{
    // An empty font leaves the format's names alone.
    if ((flags & kFont) && font->length()) {
        char* name = font->newUTF8();
        format.fontName = name ? name : "";
        grumel::systemFree(name);
        char* legacyName = font->newCString();
        // Without a name in the legacy encoding, the UTF-8 name serves for both.
        format.fontLegacyName = legacyName ? legacyName : format.fontName;
        grumel::systemFree(legacyName);
        format.metricsStale = true;
    }
    if (flags & kSize) {
        // Computed in 64 bits, as size times 20 can exceed int32_t. Size 12 gives 240 twips and a
        // height of -240. Size 200 gives 4000, held to 2540 (127 pixels) unless large text is
        // allowed. Size 0 or below ends at 20, one pixel.
        int64_t twips = static_cast<int64_t>(size) * kTwipsPerPixel;
        if (!allowLargeText && twips >= kMaxSmallTextTwips)
            twips = kMaxSmallTextTwips;
        if (twips <= kMinTextTwips)
            twips = kMinTextTwips;
        format.height = static_cast<int32_t>(-std::min<int64_t>(twips, INT32_MAX));
        format.metricsStale = true;
    }
    auto setFlag = [&format](bool on, uint32_t mask) {
        format.flags = on ? (format.flags | mask) : (format.flags & ~mask);
    };
    if (flags & kBold)
        setFlag(bold, 1);
    if (flags & kItalic)
        setFlag(italic, 2);
    if (flags & kUnderline)
        setFlag(underline, 8);
    if (flags & kKerning)
        setFlag(kerning, 0x100);
    if (flags & kLetterSpacing) {
        // Rounds to the nearest twip: 0.33 pixels are 6.6 twips and become 7.
        format.letterSpacing = static_cast<int32_t>(std::lrint(letterSpacing * kTwipsPerPixel));
        format.metricsStale = true;
    }
    if (flags & kColor)
        format.color = 0xFF000000u | color;
    // An empty url removes the link from version 7 on, but below that leaves the old one in place.
    // Version 7 also still has the limit of 128 bytes.
    if (flags & kUrl) {
        std::string text = utf8Text(url);
        if (!text.empty()) {
            if (version <= 7 && text.size() > kOldUrlLimit)
                text.resize(kOldUrlLimit);
            format.url = text;
            format.metricsStale = true;
        } else if (version >= 7) {
            format.url.clear();
            format.metricsStale = true;
        }
    }
    if (flags & kTarget) {
        std::string text = utf8Text(target);
        if (!text.empty()) {
            format.target = text.substr(0, kMaxTargetLength);
            format.metricsStale = true;
        } else if (version >= 7) {
            format.target.clear();
            format.metricsStale = true;
        }
    }
}

void TextFormatRecord::applyToParaFormat(EParaFormat& format) const
{
    if (flags & kAlign)
        format.align = align;
    if (flags & kBullet)
        format.bullet = bullet != 0;
    // An empty list assigns no elements and so clears the format's tab stops.
    if (flags & kTabStops)
        format.tabStops.assign(tabStops, tabStops + tabStopCount);
    // Fractions lost in reading do not come back: a margin of 30 twips, read as 1 pixel, is
    // written as 20.
    if (flags & kLeftMargin)
        format.leftMargin = leftMargin * kTwipsPerPixel;
    if (flags & kRightMargin)
        format.rightMargin = rightMargin * kTwipsPerPixel;
    if (flags & kIndent)
        format.indent = indent * kTwipsPerPixel;
    if (flags & kLeading)
        format.leading = leading * kTwipsPerPixel;
    if (flags & kBlockIndent)
        format.blockIndent = blockIndent * kTwipsPerPixel;
}

void TextFormatRecord::applyToRange(TextFormatField& field, int32_t begin, int32_t end) const
{
    int version = field.contentVersion();
    bool large = field.allowsLargeText();
    // Runs of characters sharing a format share the new format as well.
    int32_t newChar = -1;
    int32_t newPara = -1;
    // These cover only rewritten characters, so a walk cut short by an unresolved format still
    // lays out what it changed, and an empty range lays out nothing.
    int32_t first = -1;
    int32_t last = -1;
    walkFormats(field, begin, end, [&](int32_t i, int32_t charIndex, bool charChanged, int32_t paraIndex, bool paraChanged) {
        if (charChanged) {
            const ECharFormat* format = field.charFormat(charIndex);
            if (!format)
                return false;
            // Works on a copy, because characters outside the range may use the same table entry.
            ECharFormat changed = *format;
            applyToCharFormat(changed, version, large);
            newChar = field.addCharFormat(changed);
        }
        if (paraChanged) {
            const EParaFormat* format = field.paraFormat(paraIndex);
            if (!format)
                return false;
            EParaFormat changed = *format;
            applyToParaFormat(changed);
            newPara = field.addParaFormat(changed);
        }
        // Needs both indices even when one of them changed; the other keeps its value from earlier
        // in the run. Character indices 4, 4, 7, 7 lead to two addCharFormat calls.
        field.setFormatIndices(i, newChar, newPara);
        first = first < 0 ? i : first;
        last = i;
        return true;
    });
    if (first >= 0)
        field.relayout(first, last);
}

// Changes the field's default formats only and sets no character's indices. Both formats are
// prepared as copies and then stored back.
void TextFormatRecord::applyToFieldDefaults(TextFormatField& field) const
{
    ECharFormat charFormat = field.defaultCharFormat();
    applyToCharFormat(charFormat, field.contentVersion(), field.allowsLargeText());
    EParaFormat paraFormat = field.defaultParaFormat();
    applyToParaFormat(paraFormat);
    field.defaultCharFormat() = charFormat;
    field.defaultParaFormat() = paraFormat;
    field.markFormatsChanged();
}

} // namespace legacy
