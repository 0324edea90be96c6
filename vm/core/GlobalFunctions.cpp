/*
 * Converts text to and from percent escapes and parses numbers out of it. The encoders test each
 * unit against a constant bit set and write to a StringBuilder. The decoders fill a scratch buffer
 * sized by their input and turn it into a string at the end. The two URI functions give null for
 * malformed text, unescapeText copies a malformed escape as it stands, and parseFloatText answers
 * NaN when nothing parses.
 */
#include "vm/core/GlobalFunctions.h"

#include "gc/GC.h"
#include "vm/core/MathUtils.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/String.h"
#include "vm/core/StringCore.h"

namespace pondrak {

namespace {

// A 128-bit set of code units below 128, bit c of word c / 32.
struct AsciiSet {
    uint32_t words[4];

    // The range test comes first, so a unit of 128 or more never indexes past words[3]. 'A' is 65:
    // word 65 >> 5 = 2, bit 65 & 31 = 1.
    bool contains(uint32_t unit) const { return unit < 128 && (words[unit >> 5] >> (unit & 31)) & 1; }
};

// Evaluated at compile time for the sets below, so a member of 128 or more, which would index past
// the four words, fails to compile.
constexpr AsciiSet makeSet(const char* members)
{
    AsciiSet set {};
    for (const char* c = members; *c; c++)
        set.words[uint8_t(*c) >> 5] |= 1u << (uint8_t(*c) & 31);
    return set;
}

#define GLIMT_ALNUM "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
constexpr AsciiSet kUriUnescaped = makeSet(GLIMT_ALNUM "-_.!~*'()");
// With UriPart::Whole the encoder lets these through and the decoder leaves their escapes as
// written, so both must use the same set.
constexpr AsciiSet kUriReserved = makeSet("#$&+,/:;=?@");
// Unlike the URI sets, this one passes '+', '/' and '@' for every call but has '!', '~', quotes
// and parentheses escaped.
constexpr AsciiSet kEscapeSafe = makeSet(GLIMT_ALNUM "*+-./@_");
#undef GLIMT_ALNUM

const char kUpperHex[] = "0123456789ABCDEF";

int32_t hexValue(uint32_t unit)
{
    if (unit >= '0' && unit <= '9')
        return int32_t(unit - '0');
    if (unit >= 'A' && unit <= 'F')
        return int32_t(unit - 'A' + 10);
    if (unit >= 'a' && unit <= 'f')
        return int32_t(unit - 'a' + 10);
    return -1;
}

// The value of count hexadecimal digits at start, or -1 when one is not a digit.
int32_t hexDigits(const String* text, int32_t start, int32_t count)
{
    // Callers check that the digits lie within the text. They ask for 2 or 4 of them, so the value
    // stays at or below 0xFFFF.
    int32_t value = 0;
    for (int32_t i = start; i < start + count; i++) {
        int32_t digit = hexValue(text->charAt(i));
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// The byte of an escape "%XY" at position, or -1 when it is not one.
int32_t escapedByte(const String* text, int32_t position)
{
    // The length test guards the reads after it: an escape at position 0 needs a length of at
    // least 3.
    if (position + 2 >= text->length() || text->charAt(position) != '%')
        return -1;
    return hexDigits(text, position + 1, 2);
}

const String* textOrNullWord(StringCore* core, const String* text)
{
    return text ? text : core->internConstantStringLatin1("null");
}

// Output of the decoders, which never write more units than they read: a buffer of the
// input's length in the collector's scratch area, released when the result is made.
class UnitBuffer {
public:
    // m_mark is declared before m_units, so it already exists when scratchAlloc receives it. The
    // extra two bytes keep the request above zero for empty text.
    UnitBuffer(StringCore* core, int32_t capacity)
        : m_core(core)
        , m_units(static_cast<char16_t*>(core->gc()->scratchAlloc(size_t(capacity) * 2 + 2, m_mark)))
    {
    }

    // There is no bounds check: the capacity holds because a three-unit escape yields one unit and
    // a twelve-unit sequence yields two.
    void append(uint32_t unit) { m_units[m_length++] = char16_t(unit); }
    void appendRange(const String* text, int32_t start, int32_t end)
    {
        for (int32_t i = start; i < end; i++)
            append(text->charAt(i));
    }
    // The string is made before the release, as m_units points into the scratch area. No
    // destructor releases the mark, so each path out of a decoder must end in finish or fail.
    String* finish()
    {
        String* result = m_core->newStringUTF16(m_units, m_length);
        release();
        return result;
    }
    String* fail()
    {
        release();
        return nullptr;
    }

private:
    void release() { m_core->gc()->scratchReleaseTo(m_mark); }

    StringCore* m_core;
    grumel::GC::ScratchMark m_mark;
    char16_t* m_units;
    int32_t m_length { 0 };
};

// Decodes the UTF-8 sequence whose lead byte is at position i; the code point, or -1.
int32_t decodeUtf8Escapes(const String* text, int32_t i, int32_t lead, int32_t& count, bool allowFourByte)
{
    // The leading one bits of the lead byte give the sequence length. For "%E2%82%AC" the lead
    // 0xE2 has three, its low four bits give 2, and the next bytes make (2 << 6) | 2 = 0x82, then
    // (0x82 << 6) | 0x2C = 0x20AC.
    count = 0;
    while (count < 8 && (lead << count) & 0x80)
        count++;
    // A single leading one bit marks a continuation byte, which cannot start a sequence. The last
    // test makes sure that all the escapes fit: three bytes from position 0 need nine units.
    if (count == 1 || count > 4 || i + 3 * count - 1 >= text->length())
        return -1;
    int32_t value = lead & (0xFF >> (count + 1));
    for (int32_t k = 1; k < count; k++) {
        int32_t next = escapedByte(text, i + 3 * k);
        if (next < 0 || (next & 0xC0) != 0x80)
            return -1;
        value = (value << 6) | (next & 0x3F);
    }
    // Indexed by count, this refuses code points written with more bytes than they need: "%C0%AF"
    // gives 0x2F, below 0x80. The upper limit is still needed, as four bytes can hold values up to
    // 0x1FFFFF.
    static const int32_t kSmallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
    if (value < kSmallest[count] || (count == 4 && !allowFourByte) || value > 0x10FFFF)
        return -1;
    return value;
}

// The byte must be below 256, since its upper half indexes the sixteen digits directly.
void writePercentByte(PrintWriter& writer, uint32_t byte)
{
    char escape[3] = { '%', kUpperHex[byte >> 4], kUpperHex[byte & 15] };
    writer.writeBytes(escape, 3);
}

} // namespace

String* decodeURIText(StringCore* core, const String* input, UriPart part, bool allowFourByteSequences)
{
    const String* text = textOrNullWord(core, input);
    int32_t length = text->length();
    UnitBuffer output(core, length);
    for (int32_t i = 0; i < length;) {
        uint32_t unit = text->charAt(i);
        if (unit != '%') {
            output.append(unit);
            i++;
            continue;
        }
        int32_t byte = escapedByte(text, i);
        if (byte < 0)
            return output.fail();
        // "%23" is a reserved '#': Component writes the '#', while Whole copies the three units,
        // so that an escaped '#' stays distinct from a literal one.
        if (byte < 0x80) {
            if (part == UriPart::Component || !kUriReserved.contains(uint32_t(byte)))
                output.append(uint32_t(byte));
            else
                output.appendRange(text, i, i + 3);
            i += 3;
            continue;
        }
        int32_t count;
        int32_t value = decodeUtf8Escapes(text, i, byte, count, allowFourByteSequences);
        if (value < 0)
            return output.fail();
        // A code point above 0xFFFF becomes a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
        // whose upper bits 0x3D and lower bits 0x200 give 0xD83D and 0xDE00.
        if (value >= 0x10000) {
            output.append(0xD800 + ((value - 0x10000) >> 10));
            output.append(0xDC00 + ((value - 0x10000) & 0x3FF));
        } else {
            output.append(uint32_t(value));
        }
        i += 3 * count;
    }
    return output.finish();
}

String* encodeURIText(StringCore* core, const String* input, UriPart part)
{
    const String* text = textOrNullWord(core, input);
    if (text->isEmpty())
        return core->emptyString();
    StringBuilder builder(core);
    int32_t length = text->length();
    for (int32_t i = 0; i < length; i++) {
        uint32_t unit = text->charAt(i);
        // '%' is in neither set, so text that is already encoded gets encoded again: "%20" becomes
        // "%2520".
        if (kUriUnescaped.contains(unit) || (part == UriPart::Whole && kUriReserved.contains(unit))) {
            builder.writeChar(char(unit));
            continue;
        }
        uint32_t codePoint = unit;
        // A low surrogate seen here is unpaired, because the second half of a pair is skipped when
        // its first half is handled.
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return nullptr;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // At the end of the text 0 stands in for the next unit and fails the range test, so a
            // trailing high surrogate is malformed too.
            uint32_t next = i + 1 < length ? text->charAt(i + 1) : 0;
            if (next < 0xDC00 || next > 0xDFFF)
                return nullptr;
            codePoint = (unit - 0xD800) * 0x400 + (next - 0xDC00) + 0x10000;
            i++;
        }
        // Writes the UTF-8 bytes of the code point, one escape each: 0xE9 gives 0xC0 | 3 and 0x80
        // | 0x29, so "%C3%A9".
        if (codePoint < 0x80) {
            writePercentByte(builder, codePoint);
        } else if (codePoint < 0x800) {
            writePercentByte(builder, 0xC0 | (codePoint >> 6));
            writePercentByte(builder, 0x80 | (codePoint & 0x3F));
        } else if (codePoint < 0x10000) {
            writePercentByte(builder, 0xE0 | (codePoint >> 12));
            writePercentByte(builder, 0x80 | ((codePoint >> 6) & 0x3F));
            writePercentByte(builder, 0x80 | (codePoint & 0x3F));
        } else {
            writePercentByte(builder, 0xF0 | (codePoint >> 18));
            writePercentByte(builder, 0x80 | ((codePoint >> 12) & 0x3F));
            writePercentByte(builder, 0x80 | ((codePoint >> 6) & 0x3F));
            writePercentByte(builder, 0x80 | (codePoint & 0x3F));
        }
    }
    return builder.toString();
}

// Works on single units, not code points: 0xE9 becomes "%E9", 0x20AC becomes "%u20AC", and a
// surrogate pair becomes two "%u" escapes. An unpaired surrogate is therefore no error.
String* escapeText(StringCore* core, const String* input)
{
    const String* text = textOrNullWord(core, input);
    StringBuilder builder(core);
    for (int32_t i = 0; i < text->length(); i++) {
        uint32_t unit = text->charAt(i);
        if (kEscapeSafe.contains(unit)) {
            builder.writeChar(char(unit));
        } else if (unit >= 256) {
            char escape[6] = { '%', 'u', kUpperHex[unit >> 12], kUpperHex[(unit >> 8) & 15],
                kUpperHex[(unit >> 4) & 15], kUpperHex[unit & 15] };
            builder.writeBytes(escape, 6);
        } else {
            writePercentByte(builder, unit);
        }
    }
    return builder.toString();
}

String* unescapeText(StringCore* core, const String* input)
{
    const String* text = textOrNullWord(core, input);
    int32_t length = text->length();
    UnitBuffer output(core, length);
    for (int32_t i = 0; i < length; i++) {
        uint32_t unit = text->charAt(i);
        if (unit == '%') {
            // The wide form needs six units. A shorter "%u20" at the end is tried as a two-digit
            // escape, fails on the 'u', and has its '%' copied.
            bool wide = i + 5 < length && text->charAt(i + 1) == 'u';
            int32_t start = i + (wide ? 2 : 1);
            int32_t digits = wide ? 4 : 2;
            int32_t value = start + digits <= length ? hexDigits(text, start, digits) : -1;
            if (value >= 0) {
                unit = uint32_t(value);
                // Stops on the last digit, as the loop's own step moves past it. The decoded unit
                // is not scanned again: "%2541" gives "%41".
                i = start + digits - 1;
            }
        }
        output.append(unit);
    }
    return output.finish();
}

double parseIntText(StringCore* core, const String* input, int32_t radix)
{
    const String* text = textOrNullWord(core, input);
    // The branch matches the stored character width, so the parser reads the characters in place.
    if (text->is8Bit())
        return MathUtils::parseInteger(TextUnits(text->latin1Chars(), text->length()), radix, false);
    return MathUtils::parseInteger(TextUnits(text->utf16Chars(), text->length()), radix, false);
}

double parseFloatText(StringCore* core, const String* input)
{
    const String* text = textOrNullWord(core, input);
    double value;
    // The flags come from the running code, so the same text may parse by different rules for
    // different callers.
    uint32_t flags = core->currentCompatibilityFlags();
    bool parsed = text->is8Bit()
        ? MathUtils::parseDecimal(TextUnits(text->latin1Chars(), text->length()), value, false, flags)
        : MathUtils::parseDecimal(TextUnits(text->utf16Chars(), text->length()), value, false, flags);
    // value is not set beforehand, so it may be read only after a successful parse.
    return parsed ? value : MathUtils::kNaN;
}

bool isFiniteNumber(double value)
{
    return !MathUtils::isNaN(value) && !MathUtils::isInfinite(value);
}

// Several fixes can be present at once: flags of 0x1008 answer true for both 504525 and 574600.
bool hasBugFix(uint32_t compatibilityFlags, int32_t bugNumber)
{
    switch (bugNumber) {
    case 504525:
        return compatibilityFlags & 0x8;
    case 574600:
        return compatibilityFlags & 0x1000;
    case 661330:
        return compatibilityFlags & 0x20000;
    default:
        return false;
    }
}

} // namespace pondrak
