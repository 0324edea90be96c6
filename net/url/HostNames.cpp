/*
 * Turns the host of a URL into ASCII and leaves the rest of the URL as it is.
 * convertURLHostToASCII cuts the host out, decodes it to UTF-16 and passes it to idnToASCII, where
 * convertName splits it at the separators and hands each label to idnLabelToASCII. A label with a
 * non-ASCII unit goes through prepareLabel (mapping, form KC, checks) and then punycodeEncode; a
 * pure ASCII label skips both. No state is kept between calls: a failure number travels up until
 * idnToASCII stores it in error, and the URL function then returns its input.
 */
#include "net/url/HostNames.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace neturl {

namespace {

constexpr int32_t kMaxLabelUnits = 128;
constexpr int32_t kMaxLabelCodePoints = 256;
constexpr int32_t kMaxEncodedLabel = 252;
// This limit includes the "xn--" prefix, which leaves 59 bytes for the Punycode of a label.
constexpr int32_t kMaxLabelBytes = 63;
constexpr int kMaxDecompositionDepth = 20;
constexpr char kAcePrefix[] = "xn--";

// The character tables this system carries: one case mapping, one compatibility
// decomposition, one combining class, one composition pair and one right-to-left code point.
// Every other code point maps and decomposes to itself, has class 0 and composes with nothing.
uint32_t mapCodePoint(uint32_t c) { return c == 0x41 ? 0x61 : c; }

int combiningClass(uint32_t c) { return c == 0x300 ? 230 : 0; }

bool isRightToLeft(uint32_t c) { return c == 0x5BE; }

bool isLeftToRight(uint32_t c) { return c >= 'A' && c <= 'Z'; }

// Hangul syllables decompose into jamo and compose back by arithmetic.
constexpr uint32_t kHangulBase = 0xAC00;
constexpr uint32_t kLeadBase = 0x1100;
constexpr uint32_t kVowelBase = 0x1161;
// One below the first trailing jamo U+11A8, so that a trail index of 0 can mean "no trailing
// jamo".
constexpr uint32_t kTrailBase = 0x11A7;
constexpr uint32_t kLeadCount = 19;
constexpr uint32_t kVowelCount = 21;
constexpr uint32_t kTrailCount = 28;
constexpr uint32_t kSyllablesPerLead = kVowelCount * kTrailCount;
// 19 * 21 * 28 = 11172 syllables, U+AC00 to U+D7A3.
constexpr uint32_t kSyllableCount = kLeadCount * kSyllablesPerLead;

// The composite of the pair, or 0.
uint32_t compose(uint32_t first, uint32_t second)
{
    if (first >= kLeadBase && first < kLeadBase + kLeadCount && second >= kVowelBase && second < kVowelBase + kVowelCount)
        return kHangulBase + ((first - kLeadBase) * kVowelCount + (second - kVowelBase)) * kTrailCount;
    uint32_t syllable = first - kHangulBase;
    // Only a syllable without a trailing jamo (a multiple of 28 from the base) can take one. The
    // subtraction above wraps for a smaller first, so the test against kHangulBase must stay.
    if (first >= kHangulBase && syllable < kSyllableCount && syllable % kTrailCount == 0 && second >= 0x11A8 && second <= 0x11C2)
        return first + (second - kTrailBase);
    if (first == 0 && second == 0x3B)
        return 0x37E;
    return 0;
}

// Appends the full decomposition of c; false when it nests too deep.
bool decompose(uint32_t c, std::vector<uint32_t>& out, int depth)
{
    if (depth > kMaxDecompositionDepth)
        return false;
    uint32_t syllable = c - kHangulBase;
    // The index is lead * 588 + vowel * 28 + trail. U+D55C has index 10588 = 18 * 588 + 0 * 28 + 4
    // and gives U+1112, U+1161, U+11AB.
    if (c >= kHangulBase && syllable < kSyllableCount) {
        out.push_back(kLeadBase + syllable / kSyllablesPerLead);
        out.push_back(kVowelBase + (syllable % kSyllablesPerLead) / kTrailCount);
        if (syllable % kTrailCount)
            out.push_back(kTrailBase + syllable % kTrailCount);
        return true;
    }
    // The no-break space becomes a plain space, which idnLabelToASCII later refuses as disallowed
    // ASCII.
    if (c == 0xA0)
        return decompose(0x20, out, depth + 1);
    out.push_back(c);
    return true;
}

// Form KC over the tables above.
int32_t normalise(std::vector<uint32_t>& codePoints)
{
    if (codePoints.empty())
        return kIdnEmptyNormalisation;
    std::vector<uint32_t> decomposed;
    for (uint32_t c : codePoints) {
        // With zero refused here and an empty input refused above, decomposed holds at least one
        // code point, which the calls of front() below rely on.
        if (c == 0)
            return kIdnZeroCodePoint;
        if (!decompose(c, decomposed, 0))
            return kIdnNormalisedTooLong;
    }
    if (int32_t(decomposed.size()) > kMaxLabelCodePoints)
        return kIdnNormalisedTooLong;
    // Canonical order: each run of marks sorted by class, equal classes keeping their order.
    for (size_t start = 0; start < decomposed.size();) {
        if (!combiningClass(decomposed[start])) {
            ++start;
            continue;
        }
        size_t end = start;
        while (end < decomposed.size() && combiningClass(decomposed[end]))
            ++end;
        std::stable_sort(decomposed.begin() + start, decomposed.begin() + end,
            [](uint32_t a, uint32_t b) { return combiningClass(a) < combiningClass(b); });
        start = end;
    }
    // Composition: a mark joins the last starter unless a mark of the same or a higher class,
    // or another starter, stands between them.
    std::vector<uint32_t> composed { decomposed.front() };
    size_t starter = 0;
    // A first code point that is a mark blocks composition until a starter comes.
    int lastClass = combiningClass(decomposed.front()) ? 256 : 0;
    for (size_t i = 1; i < decomposed.size(); ++i) {
        uint32_t c = decomposed[i];
        int cls = combiningClass(c);
        // A lastClass of 0 means nothing stands between the starter and c, so adjacent starters
        // may join too: U+1100 U+1161 becomes U+AC00, and a following U+11A8 makes it U+AC01. A
        // code point that joins is not appended and leaves lastClass alone, which is what lets the
        // third one still join.
        if (lastClass < cls || lastClass == 0) {
            if (uint32_t composite = compose(composed[starter], c)) {
                composed[starter] = composite;
                continue;
            }
        }
        // The index is taken before the push below, so it is the place where c will land.
        if (cls == 0)
            starter = composed.size();
        lastClass = cls;
        composed.push_back(c);
    }
    if (int32_t(composed.size()) > kMaxLabelCodePoints)
        return kIdnNormalisedTooLong;
    codePoints.swap(composed);
    return kIdnOk;
}

// The preparation of a label that holds a non-ASCII unit: code points, mapping, form KC,
// prohibited code points and the bidirectional rule.
int32_t prepareLabel(const char16_t* label, int32_t length, std::vector<uint32_t>& codePoints)
{
    for (int32_t i = 0; i < length; ++i) {
        uint32_t unit = label[i];
        // A low surrogate met here has no high one before it, since a valid pair is consumed whole
        // further down.
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return kIdnBadSurrogates;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= length || label[i + 1] < 0xDC00 || label[i + 1] > 0xDFFF)
                return kIdnBadSurrogates;
            // The increment steps over the low half. For D83D DE00 this is 0x10000 + (0x3D << 10)
            // + 0x200 = U+1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (label[++i] - 0xDC00);
        }
        if (int32_t(codePoints.size()) >= kMaxLabelCodePoints)
            return kIdnLength;
        codePoints.push_back(unit);
    }
    std::transform(codePoints.begin(), codePoints.end(), codePoints.begin(), mapCodePoint);
    if (codePoints.empty())
        return kIdnNothingMapped;
    // Normalisation comes before the checks below because they must judge the code points that
    // will be encoded, not those that were typed.
    if (int32_t failure = normalise(codePoints))
        return failure;
    for (uint32_t c : codePoints) {
        if (c > 0x10FFFF)
            return kIdnBeyondUnicode;
        if (c >= 0x80 && c <= 0xA0)
            return kIdnProhibited;
    }
    // The rule applies only when a right-to-left code point is present; such a label must then
    // begin and end with one.
    if (std::any_of(codePoints.begin(), codePoints.end(), isRightToLeft)) {
        if (!isRightToLeft(codePoints.front()) || !isRightToLeft(codePoints.back()))
            return kIdnRightToLeftEnds;
        if (std::any_of(codePoints.begin(), codePoints.end(), isLeftToRight))
            return kIdnRightToLeftMixed;
    }
    return kIdnOk;
}

// The ASCII code points a host name may not hold: "." and "/", everything below "-", ":" to
// "@", "[" to "`" (which takes "_"), and "{" to DEL.
bool isDisallowedAscii(uint32_t c)
{
    return c == '.' || c == '/' || c < '-' || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= 0x7F);
}

// The full stop and its ideographic, fullwidth and halfwidth forms; convertName writes each of
// them as a plain ".".
bool isLabelSeparator(char16_t unit) { return unit == 0x2E || unit == 0x3002 || unit == 0xFF0E || unit == 0xFF61; }

// Punycode parameters (RFC 3492).
constexpr uint32_t kBase = 36;
constexpr uint32_t kTMin = 1;
constexpr uint32_t kTMax = 26;
constexpr uint32_t kSkew = 38;
constexpr uint32_t kDamp = 700;
constexpr uint32_t kInitialBias = 72;
constexpr uint32_t kInitialN = 128;

// Digits 0 to 25 are "a" to "z" and 26 to 35 are "0" to "9"; d must be below 36.
char digitOf(uint32_t d) { return char(d < 26 ? 'a' + d : '0' + (d - 26)); }

// The bias for the next number, from the delta just written. points counts the code points handled
// including the new one, so it is never 0. The first delta is damped harder: 745 with 6 points
// gives 745 / 700 = 1, then 1 + 1 / 6 = 1, and 36 * 1 / (1 + 38) = 0 as the new bias.
uint32_t adapt(uint32_t delta, uint32_t points, bool first)
{
    delta = first ? delta / kDamp : delta / 2;
    delta += delta / points;
    uint32_t k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) {
        delta /= kBase - kTMin;
        k += kBase;
    }
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

} // namespace

// ASCII code points are copied first, then the others are inserted in ascending order, each
// written as the distance from the previous insertion. "bücher" gives "bcher-kva". The output gets
// no terminating zero, and on failure the length stays as it was while some bytes may already be
// written.
int32_t punycodeEncode(const uint32_t* codePoints, int32_t count, int32_t* length, char* output)
{
    const int32_t capacity = *length;
    int32_t out = 0;
    for (int32_t j = 0; j < count; ++j) {
        if (codePoints[j] >= 0x80)
            continue;
        if (out >= capacity)
            return 1;
        output[out++] = char(codePoints[j]);
    }
    // Kept apart from handled, which grows: it decides whether the "-" is written and marks the
    // first insertion for adapt.
    const uint32_t basic = uint32_t(out);
    uint32_t handled = basic;
    if (basic > 0) {
        if (out >= capacity)
            return 1;
        output[out++] = '-';
    }
    uint32_t n = kInitialN;
    uint32_t delta = 0;
    uint32_t bias = kInitialBias;
    while (handled < uint32_t(count)) {
        // The smallest code point not yet handled. One always exists, because handled is still
        // below count and all those under n are done.
        uint32_t next = UINT32_MAX;
        for (int32_t j = 0; j < count; ++j) {
            if (codePoints[j] >= n && codePoints[j] < next)
                next = codePoints[j];
        }
        // Tested by division before the multiplication below, which could otherwise wrap and
        // encode a wrong position.
        if (next - n > (UINT32_MAX - delta) / (handled + 1))
            return kIdnLength;
        // Skipping a code point value costs one step for each place it could be inserted, which is
        // handled + 1. For "bücher" this is (252 - 128) * 6 = 744.
        delta += (next - n) * (handled + 1);
        n = next;
        for (int32_t j = 0; j < count; ++j) {
            // Each smaller code point in front moves the insertion one place on; a wrap to 0 is an
            // overflow.
            if (codePoints[j] < n && ++delta == 0)
                return kIdnLength;
            if (codePoints[j] != n)
                continue;
            uint32_t q = delta;
            // Writes delta as digits of varying weight, lowest first; a digit below its threshold
            // t ends the number. For "bücher" delta is 745 and the bias 72: t = 1 gives digit 10
            // ("k") and leaves 21, t = 1 gives 21 ("v") and leaves 0, and 0 is below t = 26, so
            // "a" ends it.
            for (uint32_t k = kBase;; k += kBase) {
                uint32_t t = k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
                if (q < t)
                    break;
                if (out >= capacity)
                    return 1;
                output[out++] = digitOf(t + (q - t) % (kBase - t));
                q = (q - t) / (kBase - t);
            }
            if (out >= capacity)
                return 1;
            output[out++] = digitOf(q);
            bias = adapt(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        // The pass over the label is over, so the next one starts one value higher, at its first
        // place.
        ++delta;
        ++n;
    }
    *length = out;
    return kIdnOk;
}

// On success buffer holds the label without a terminating zero. On failure neither buffer nor
// bufferLength has been changed.
int32_t idnLabelToASCII(const char16_t* label, int32_t length, char* buffer, int32_t* bufferLength)
{
    if (!label || length <= 0 || !buffer || !bufferLength || *bufferLength <= 0)
        return kIdnArgument;
    if (length > kMaxLabelUnits || *bufferLength < kIdnLabelCapacity)
        return kIdnLength;
    std::vector<uint32_t> codePoints;
    // A pure ASCII label skips the mapping, which is why its upper-case letters survive.
    bool ascii = std::all_of(label, label + length, [](char16_t unit) { return unit < 0x80; });
    if (ascii)
        codePoints.assign(label, label + length);
    else if (int32_t failure = prepareLabel(label, length, codePoints))
        return failure;
    bool nonAscii = false;
    for (uint32_t c : codePoints) {
        if (c >= 0x80) {
            nonAscii = true;
            continue;
        }
        // Run after the preparation, so that ASCII produced by normalisation is tested like ASCII
        // that was typed. It also catches a zero unit in a pure ASCII label.
        if (isDisallowedAscii(c))
            return kIdnDisallowedAscii;
    }
    if (codePoints.front() == '-' || codePoints.back() == '-')
        return kIdnHyphenAtEnd;
    if (nonAscii) {
        static constexpr int32_t prefixLength = int32_t(sizeof kAcePrefix - 1);
        // A label with non-ASCII code points may not already begin with the prefix that is about
        // to be added. A pure ASCII "xn--" label does not come here and passes as it is.
        if (codePoints.size() >= 4 && std::equal(kAcePrefix, kAcePrefix + prefixLength, codePoints.begin()))
            return kIdnAcePrefix;
        char encoded[kIdnLabelCapacity];
        // One byte more than the limit is offered, so that a result of 253 bytes fits and is
        // refused by the test below.
        int32_t encodedLength = kMaxEncodedLabel + 1;
        if (punycodeEncode(codePoints.data(), int32_t(codePoints.size()), &encodedLength, encoded) != kIdnOk)
            return kIdnLength;
        if (encodedLength > kMaxEncodedLabel)
            return kIdnLength;
        if (prefixLength + encodedLength > kMaxLabelBytes)
            return kIdnLabelLength;
        std::memcpy(buffer, kAcePrefix, prefixLength);
        std::memcpy(buffer + prefixLength, encoded, size_t(encodedLength));
        *bufferLength = prefixLength + encodedLength;
        return kIdnOk;
    }
    if (codePoints.size() < 1 || int32_t(codePoints.size()) > kMaxLabelBytes)
        return kIdnLabelLength;
    std::transform(codePoints.begin(), codePoints.end(), buffer, [](uint32_t c) { return char(c); });
    *bufferLength = int32_t(codePoints.size());
    return kIdnOk;
}

namespace {

// The name's labels converted and joined by "."; a failure number or 0.
int32_t convertName(const char16_t* text, int32_t count, char* output, int32_t capacity, int32_t& written)
{
    // The second test lets the writes below be checked against kIdnNameCapacity alone: output is
    // known to be at least that large.
    if (count > kIdnNameCapacity || capacity < kIdnNameCapacity)
        return kIdnLength;
    written = 0;
    int32_t start = 0;
    // Runs one step past the last unit, so that a final label without a separator behind it is
    // converted too.
    for (int32_t i = 0; i <= count; ++i) {
        bool separator = i < count && isLabelSeparator(text[i]);
        if (i < count && !separator)
            continue;
        // An empty label is skipped but its separator is still written, so "a..b" and a trailing
        // dot keep their form.
        if (i > start) {
            char label[kIdnLabelCapacity];
            int32_t labelLength = kIdnLabelCapacity;
            if (int32_t failure = idnLabelToASCII(text + start, i - start, label, &labelLength))
                return failure;
            if (written + labelLength > kIdnNameCapacity)
                return kIdnLength;
            std::memcpy(output + written, label, size_t(labelLength));
            written += labelLength;
        }
        if (separator) {
            if (written + 1 > kIdnNameCapacity)
                return kIdnLength;
            output[written++] = '.';
        }
        start = i + 1;
    }
    return kIdnOk;
}

} // namespace

int32_t idnToASCII(const char16_t* text, int32_t count, char* output, int32_t* capacity, int32_t* error)
{
    if (!text || !output || !capacity || !error || count <= 0 || *capacity < kIdnLabelCapacity)
        return kIdnArgument;
    // With the whole buffer cleared, a name shorter than the capacity is followed by a zero byte.
    // One that fills the buffer is not, so the returned length has to be used.
    std::memset(output, 0, size_t(*capacity));
    *error = kIdnOk;
    int32_t written = 0;
    if (int32_t failure = convertName(text, count, output, *capacity, written)) {
        // Labels before the failing one may already be written, so they are wiped; the capacity
        // keeps its value.
        std::memset(output, 0, size_t(*capacity));
        *error = failure;
        return kIdnConversion;
    }
    *capacity = written;
    return kIdnOk;
}

namespace {

// The UTF-16 units of well-formed UTF-8: shortest forms only, no surrogates, nothing beyond
// U+10FFFF. A host that is not well formed is left for the network to refuse.
bool decodeStrictUTF8(const std::string& text, std::u16string& out)
{
    for (size_t i = 0; i < text.size();) {
        uint8_t lead = uint8_t(text[i]);
        // The lead byte gives the sequence length; 0 marks a stray continuation byte or a lead of
        // 0xF8 and above.
        int length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
        if (!length || i + size_t(length) > text.size())
            return false;
        // Keeps the payload bits of the lead: mask 0x1F for two bytes, 0x0F for three, 0x07 for
        // four.
        uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            uint8_t next = uint8_t(text[i + size_t(k)]);
            if ((next & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3F);
        }
        static constexpr uint32_t kSmallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
        // The table is indexed by length and refuses overlong forms: C0 80 decodes to 0, below the
        // 0x80 that two bytes must reach.
        if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        if (c >= 0x10000) {
            out.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
        i += size_t(length);
    }
    return true;
}

} // namespace

std::string convertURLHostToASCII(const std::string& url)
{
    size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return url;
    size_t authorityStart = scheme + 3;
    size_t authorityEnd = url.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string::npos)
        authorityEnd = url.size();
    // The last "@" counts, since the user part may hold one itself. A match before authorityStart
    // lies outside the authority and is dropped below.
    size_t hostStart = url.rfind('@', authorityEnd);
    hostStart = hostStart == std::string::npos || hostStart < authorityStart ? authorityStart : hostStart + 1;
    // A bracketed address holds colons, which the port search below would take for the end of the
    // host.
    if (hostStart < authorityEnd && url[hostStart] == '[')
        return url;
    size_t hostEnd = url.find(':', hostStart);
    // A colon past the authority belongs to the path or query, not to a port.
    if (hostEnd == std::string::npos || hostEnd > authorityEnd)
        hostEnd = authorityEnd;
    const std::string host = url.substr(hostStart, hostEnd - hostStart);
    if (std::all_of(host.begin(), host.end(), [](char c) { return uint8_t(c) < 0x80; }))
        return url;
    std::u16string wide;
    if (!decodeStrictUTF8(host, wide) || wide.size() > size_t(kIdnNameCapacity))
        return url;
    char converted[kIdnNameCapacity];
    int32_t length = kIdnNameCapacity;
    int32_t error = kIdnOk;
    if (idnToASCII(wide.data(), int32_t(wide.size()), converted, &length, &error) != kIdnOk)
        return url;
    return url.substr(0, hostStart) + std::string(converted, size_t(length)) + url.substr(hostEnd);
}

} // namespace neturl
