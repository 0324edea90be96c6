/*
 * Implements script strings of 8-bit or 16-bit units in three storage kinds: dynamic strings own a
 * buffer, static ones point at memory they do not own, and dependent ones view a range of a master
 * string. The create functions pick the width and the kind, and return the core's shared strings
 * for empty and single ASCII texts. Substrings and appends that fit in a buffer's spare room give
 * dependent strings over one master, so text is copied only when it must be. m_extra holds the
 * master of a dependent string and a cached number otherwise, so each reader checks the kind
 * first.
 */
#include "vm/core/String.h"

#include "gc/AllocationSampler.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "vm/core/MathUtils.h"
#include "vm/core/StackString.h"
#include "vm/core/StringCore.h"
#include "vm/core/UnicodeUtils.h"

#include <algorithm>
#include <cstring>

namespace pondrak {

using grumel::GC;

namespace {

constexpr int kStringAllocFlags = grumel::AllocZeroed | grumel::AllocExactTrace;
constexpr int64_t kLengthLimit = String::kLengthLimit;
// Headroom a buffer keeps at most when the first request with headroom failed.
constexpr int32_t kFallbackHeadroomBytes = 16384;
// Compatibility flag: the UTF-8 decoder of 8-bit strings accepts 5- and 6-byte forms.
constexpr uint32_t kCompatibilityLongUtf8Forms = 0x8000;

// The bytes the collector really gave an allocation (size classes may round up).
size_t usableSize(const void* item)
{
    // createDynamic and appendSpare both measure capacity this way, so their counts of spare units
    // agree.
    return grumel::blockHeaderOf(item)->size;
}

// Copies count units of srcWidth into dst of dstWidth, widening or narrowing each unit.
void copyUnits(void* dst, int32_t dstWidth, const void* src, int32_t srcWidth, int32_t count)
{
    if (count <= 0)
        return;
    if (dstWidth == srcWidth) {
        // A width doubles as a shift count: 8-bit units shift by 0 and 16-bit units by 1, which
        // turns units into bytes.
        std::memcpy(dst, src, size_t(count) << dstWidth);
        return;
    }
    if (dstWidth == String::k16Bit) {
        auto* out = static_cast<char16_t*>(dst);
        auto* in = static_cast<const uint8_t*>(src);
        for (int32_t i = 0; i < count; i++)
            out[i] = in[i];
        return;
    }
    auto* out = static_cast<uint8_t*>(dst);
    auto* in = static_cast<const char16_t*>(src);
    // Narrowing keeps the low byte only, so the caller must have found every unit to be at most
    // 0xFF.
    for (int32_t i = 0; i < count; i++)
        out[i] = uint8_t(in[i]);
}

void checkLength(int64_t units)
{
    if (units < 0 || units >= kLengthLimit)
        grumel::GCHeap::abortObjectTooLarge();
}

} // namespace

int32_t checkedStrlen(const char* text)
{
    if (!text)
        return 0;
    size_t length = std::strlen(text);
    // Checked while still 64 bits wide, before the cast to int32_t could wrap.
    checkLength(int64_t(length));
    return int32_t(length);
}

// Construction.

String::String(const void* buffer, int32_t length, uint32_t flags)
    : m_buffer(reinterpret_cast<uintptr_t>(buffer))
    , m_extra(0)
    , m_length(length)
    , m_flags(flags)
{
    grumel::sampleAllocationInfo(this, grumel::kStringTypeWord);
}

String::String(String* master, uintptr_t byteOffset, int32_t length, uint32_t flags)
    : m_buffer(byteOffset)
    , m_extra(0)
    , m_length(length)
    , m_flags(flags)
{
    grumel::sampleAllocationInfo(this, grumel::kStringTypeWord);
    // A dependent string holds a counted reference to its master, which the destructor or
    // adoptBuffer gives back. m_buffer is a byte offset here, not an address.
    GC::writeBarrierRC(collectorOf(this), this, &m_extra, reinterpret_cast<uintptr_t>(master));
}

String::~String()
{
    // Only a dynamic string frees its buffer; the memory behind a static string belongs to someone
    // else.
    if (isDynamic() && m_buffer)
        GC::freeObject(reinterpret_cast<void*>(m_buffer));
    else if (isDependent())
        GC::clearRCSlot(&m_extra);
    m_buffer = 0;
    m_extra = 0;
}

StringCore* String::core() const
{
    return static_cast<StringCore*>(grumel::collectorOf(this)->core());
}

const void* String::chars() const
{
    // One step is enough, because substring and appendChars take their master from masterOrSelf().
    // Keeping an offset instead of an address lets the master move to another buffer (see
    // copyToOwnBuffer) while its dependents stay valid.
    if (isDependent())
        return reinterpret_cast<const char*>(master()->m_buffer) + m_buffer;
    return reinterpret_cast<const void*>(m_buffer);
}

void String::setCharsLeft(uint32_t left)
{
    // The count shares m_flags with the kind and cache bits; clamping keeps a large count inside
    // its field.
    m_flags = (m_flags & ((1u << kCharsLeftShift) - 1)) | (std::min(left, kMaxCharsLeft) << kCharsLeftShift);
}

bool String::gcTrace(GC* gc, size_t cursor)
{
    // A static string has nothing to mark, and its m_extra may be a cached number that must not be
    // taken for a pointer.
    if (isDynamic())
        gc->markPointer(reinterpret_cast<void*>(m_buffer));
    else if (isDependent())
        gc->markPointer(master());
    return false;
}

size_t String::bytesUsed() const
{
    size_t bytes = sizeof(String);
    // A dependent string counts only itself; the buffer is counted by its master.
    if (isDynamic() && m_buffer)
        bytes += usableSize(reinterpret_cast<void*>(m_buffer));
    return bytes;
}

// Creation.

String* String::createDynamic(GC* gc, const void* data, int32_t length, int32_t width, bool sevenBit, int32_t extra)
{
    if (length < 0 || extra < 0 || width < k8Bit || width > k16Bit)
        grumel::GCHeap::abortObjectTooLarge();
    int64_t units = int64_t(length) + extra;
    checkLength(units);
    // The byte size has to pass as well as the unit count, so the limit bites sooner for 16-bit
    // text.
    checkLength(units << width);
    void* buffer = gc->alloc(size_t(units << width), grumel::AllocMayFail);
    if (!buffer) {
        // When the full request fails, the headroom is cut to 16384 bytes at most (8192 units of
        // 16 bits) and the allocation is tried again without AllocMayFail.
        int64_t fallback = int64_t(length) + std::min(extra, kFallbackHeadroomBytes >> width);
        buffer = gc->alloc(size_t(fallback << width), 0);
    }
    int64_t capacity = int64_t(usableSize(buffer) >> width);
    uint32_t flags = uint32_t(width) | (sevenBit && width == k8Bit ? uint32_t(kSevenBit) : 0u);
    auto* string = new (gc, kStringAllocFlags) String(buffer, length, flags | kDynamic);
    // Room from size rounding becomes append room too: 10 one-byte units in a 16-byte block leave
    // 6.
    string->setCharsLeft(uint32_t(std::min<int64_t>(capacity - length, kMaxCharsLeft)));
    // With null data the buffer is not filled, and the caller must write all length units before
    // the string is read.
    if (data && length > 0)
        std::memcpy(buffer, data, size_t(length) << width);
    return string;
}

String* String::createConverted(
    GC* gc, const void* units, int32_t length, int32_t fromWidth, int32_t toWidth, bool sevenBit)
{
    String* string = createDynamic(gc, nullptr, length, toWidth, sevenBit);
    copyUnits(reinterpret_cast<void*>(string->m_buffer), toWidth, units, fromWidth, length);
    return string;
}

String* String::createStatic(GC* gc, const void* buffer, int32_t length, uint32_t flags)
{
    // The buffer is used in place, so it must outlive the string or be given up through
    // detachFromRange first.
    return new (gc, kStringAllocFlags) String(buffer, length, flags | kStatic);
}

String* String::sharedString(StringCore* core, uint32_t unit, int32_t length)
{
    // Until the core has its empty string there is nothing to share, and callers fall through to
    // making a string of their own.
    if (!core || !core->emptyString())
        return nullptr;
    if (length == 0)
        return core->emptyString();
    if (length == 1 && unit < 0x80)
        return core->cachedChar(unit);
    return nullptr;
}

String* String::createLatin1(StringCore* core, const char* bytes, int32_t length, int32_t width, Storage storage)
{
    if (!bytes)
        length = 0;
    else if (length < 0)
        length = checkedStrlen(bytes);
    GC* gc = core->gc();
    // A 16-bit result from 8-bit input always needs a new buffer, whatever storage was asked for.
    if (width == k16Bit)
        return createConverted(gc, bytes, length, k8Bit, k16Bit, false);
    if (String* shared = sharedString(core, length ? uint8_t(bytes[0]) : 0, length))
        return shared;
    if (storage == Storage::Static || !bytes)
        return createStatic(gc, bytes, length, k8Bit);
    // False here means not known to be ASCII; the bytes were not scanned. StackUTF8String sets the
    // flag when its own scan finds no high byte.
    return createDynamic(gc, bytes, length, k8Bit, false);
}

String* String::createUTF16(
    StringCore* core, const char16_t* units, int32_t length, int32_t width, Storage storage, Decoding decoding)
{
    if (!units)
        length = 0;
    else if (length < 0)
        length = utf16Length(units);
    GC* gc = core->gc();
    bool wide = width == k16Bit;
    bool sevenBit = true;
    // A request for 16 bits skips the scan. Otherwise the text stays 8-bit while all units are at
    // most 0xFF, and a single larger unit makes it wide.
    if (!wide) {
        for (int32_t i = 0; i < length; i++) {
            char16_t unit = units[i];
            if (unit < 0x80)
                continue;
            sevenBit = false;
            if (unit <= 0xFF)
                continue;
            // Scanning goes on after wide is set, since a strict request must still refuse a high
            // surrogate without its partner further along.
            if (isHighSurrogate(unit) && !(i + 1 < length && isLowSurrogate(units[i + 1]))
                && decoding == Decoding::Strict)
                return nullptr;
            wide = true;
        }
        // The caller insisted on 8 bits and the text does not fit, which null reports.
        if (wide && width == k8Bit)
            return nullptr;
    }
    if (!wide) {
        if (String* shared = sharedString(core, length ? units[0] : 0, length))
            return shared;
        return createConverted(gc, units, length, k16Bit, k8Bit, sevenBit);
    }
    if (storage == Storage::Static || !units)
        return createStatic(gc, units, length, k16Bit);
    return createDynamic(gc, units, length, k16Bit, false);
}

String* String::createUTF8(
    StringCore* core, const uint8_t* bytes, int32_t length, int32_t width, Storage storage, Decoding decoding)
{
    if (!bytes)
        length = 0;
    else if (length < 0)
        length = checkedStrlen(reinterpret_cast<const char*>(bytes));
    bool strict = decoding == Decoding::Strict;
    int64_t asciiUnits = 0;
    int64_t narrowUnits = 0;
    int64_t wideUnits = 0;
    int64_t supplementary = 0;
    // The first pass only counts, because width and size must be known before allocating. The
    // bytes 61, C3 A9, E2 82 AC and F0 9F 98 80 count as one ASCII, one narrow, one wide and one
    // supplementary.
    for (int32_t i = 0; i < length;) {
        int32_t run = asciiRunLength(bytes + i, length - i);
        asciiUnits += run;
        i += run;
        if (i >= length)
            break;
        Utf8Sequence sequence = scanUtf8Sequence(bytes + i, length - i, strict);
        switch (sequence.kind) {
        case Utf8Sequence::Ascii:
            asciiUnits++;
            break;
        case Utf8Sequence::Narrow:
            narrowUnits++;
            break;
        case Utf8Sequence::Wide:
            wideUnits++;
            break;
        case Utf8Sequence::Supplementary:
            supplementary++;
            break;
        case Utf8Sequence::Invalid:
            if (strict)
                return nullptr;
            // Outside strict decoding a malformed sequence takes one unit and does not force a
            // wide string.
            narrowUnits++;
            break;
        }
        i += sequence.length;
    }
    GC* gc = core->gc();
    bool wide = width == k16Bit || supplementary || wideUnits;
    if (wide && width == k8Bit)
        return nullptr;
    if (wide) {
        // A supplementary character needs a surrogate pair: one of each class makes 1 + 1 + 1 + 2
        // = 5 units.
        int64_t units = asciiUnits + narrowUnits + wideUnits + 2 * supplementary;
        checkLength(units);
        String* string = createDynamic(gc, nullptr, int32_t(units), k16Bit, false);
        auto* out = const_cast<char16_t*>(string->utf16Chars());
        if (utf8ToUtf16(bytes, length, out, int32_t(units), strict) < 0)
            return nullptr;
        return string;
    }
    int32_t units = int32_t(asciiUnits + narrowUnits);
    // The first byte serves as the unit: a lone non-ASCII character has a lead byte from 0x80 up,
    // for which sharedString keeps no entry.
    if (String* shared = sharedString(core, units ? bytes[0] : 0, units))
        return shared;
    bool allAscii = narrowUnits == 0;
    // Only pure ASCII has the same bytes in UTF-8 and Latin-1, so only then can the caller's
    // buffer be used in place.
    if (allAscii && (storage == Storage::Static || !bytes))
        return createStatic(gc, bytes, units, uint32_t(k8Bit) | kSevenBit);
    // For mixed text the bytes copied here are placeholders that the loop below overwrites.
    String* string = createDynamic(gc, bytes, units, k8Bit, allAscii);
    if (allAscii)
        return string;
    auto* out = const_cast<uint8_t*>(string->latin1Chars());
    bool longForms = core->currentCompatibilityFlags() & kCompatibilityLongUtf8Forms;
    // The second pass copies ASCII runs whole and decodes what lies between them; o counts units
    // and i counts bytes, so they drift apart after the first two-byte sequence.
    for (int32_t i = 0, o = 0; i < length; o++) {
        int32_t run = asciiRunLength(bytes + i, length - i);
        std::memcpy(out + o, bytes + i, size_t(run));
        i += run;
        o += run;
        if (i >= length)
            break;
        uint32_t codePoint = bytes[i];
        int taken = codePoint < 0x80 ? 1 : utf8DecodeSequence(bytes + i, length - i, codePoint, longForms);
        // A byte that does not decode is kept as the Latin-1 unit of the same value, and decoding
        // goes on at the next byte.
        if (!taken) {
            codePoint = bytes[i];
            taken = 1;
        }
        out[o] = uint8_t(codePoint);
        i += taken;
    }
    return string;
}

// Editing.

String* String::concatStrings(String* left, String* right)
{
    // A null left counts as empty, and right comes back as it is, null included.
    if (!left || left->isEmpty())
        return right;
    return left->append(right);
}

String* String::append(String* other)
{
    if (!other || other->isEmpty())
        return this;
    return appendChars(other->chars(), other->m_length, other->width());
}

String* String::appendLatin1(const char* bytes, int32_t count)
{
    if (count < 0)
        count = checkedStrlen(bytes);
    return appendChars(bytes, count, k8Bit);
}

int32_t String::appendSpare(int32_t count, int32_t appendedWidth)
{
    String* master = masterOrSelf();
    if (width() < appendedWidth || master->isStatic())
        return 0;
    // Gives the spare units after this string, but only if it ends where the used part of the
    // buffer ends; otherwise an append would overwrite text another string shows. With capacity
    // 32, a master of 5 units and 27 left, used is 0 and the master may grow. After 3 units are
    // appended, 24 are left and used is 3: the dependent string of 8 units may grow, the master no
    // longer.
    int64_t capacity = int64_t(usableSize(reinterpret_cast<void*>(master->m_buffer)) >> width());
    int64_t left = master->charsLeft();
    int64_t used = capacity - left - master->m_length;
    bool endsAtUsedEnd = isDependent() ? int64_t(m_buffer >> width()) + m_length == master->m_length + used : used == 0;
    return endsAtUsedEnd ? int32_t(left) : 0;
}

String* String::appendChars(const void* units, int32_t count, int32_t appendedWidth)
{
    if (count <= 0)
        return this;
    // One unit added to an empty string may be one of the core's cached characters, which saves an
    // allocation.
    if (m_length == 0 && count == 1) {
        uint32_t unit
            = appendedWidth == k8Bit ? *static_cast<const uint8_t*>(units) : *static_cast<const char16_t*>(units);
        if (String* shared = sharedString(core(), unit, 1))
            return shared;
    }
    int64_t newLength = int64_t(m_length) + count;
    checkLength(newLength);
    GC* gc = grumel::collectorOf(this);

    int32_t spare = appendSpare(count, appendedWidth);
    if (spare >= count) {
        String* master = masterOrSelf();
        uintptr_t offset = isDependent() ? m_buffer : 0;
        char* end = reinterpret_cast<char*>(master->m_buffer) + offset + (size_t(m_length) << width());
        copyUnits(end, width(), units, appendedWidth, count);
        // Claims the units just written, so a second append to the same original string finds the
        // end taken and copies instead.
        master->setCharsLeft(uint32_t(spare - count));
        // The original keeps its own length and so its text. The seven-bit flag is left off, as
        // the added units were not examined.
        return new (gc, kStringAllocFlags) String(master, offset, int32_t(newLength), master->width() | kDependent);
    }

    int64_t target = newLength < 32 ? 32 : 2 * newLength;
    checkLength(target);
    int32_t resultWidth = std::max(width(), appendedWidth);
    // Doubling keeps repeated appends cheap: 10 units get a target of 32 and 22 spare, 100 units
    // get 100 spare, up to kMaxAppendHeadroom.
    int32_t extra = int32_t(std::min<int64_t>(target - newLength, kMaxAppendHeadroom));
    String* result = createDynamic(gc, nullptr, int32_t(newLength), resultWidth, false, extra);
    char* out = reinterpret_cast<char*>(result->m_buffer);
    copyUnits(out, resultWidth, chars(), width(), m_length);
    copyUnits(out + (size_t(m_length) << resultWidth), resultWidth, units, appendedWidth, count);
    return result;
}

String* String::substring(int32_t start, int32_t end)
{
    // Negative bounds become 0 here; counting from the end is done by substr and slice before they
    // call.
    int32_t s = start < 0 ? 0 : std::min(start, m_length);
    int32_t e = end < 0 ? 0 : std::min(end, m_length);
    if (s == 0 && e == m_length)
        return this;
    StringCore* stringCore = core();
    if (s >= e) {
        if (String* shared = sharedString(stringCore, 0, 0))
            return shared;
    } else if (e == s + 1) {
        if (String* shared = sharedString(stringCore, charAt(s), 1))
            return shared;
    }
    // Reached for an empty range only when the core has no shared empty string; the length must
    // then be 0, not negative.
    if (s >= e)
        e = s;
    String* master = masterOrSelf();
    // Offsets add up, so a substring of a substring refers straight to the first master: from 2
    // and then from 3 gives unit 5.
    uintptr_t offset = (isDependent() ? m_buffer : 0) + (uintptr_t(s) << width());
    uint32_t flags = master->width() | (master->m_flags & kSevenBit) | kDependent;
    return new (grumel::collectorOf(this), kStringAllocFlags) String(master, offset, e - s, flags);
}

int32_t String::clampIndex(int32_t index, int32_t length)
{
    if (index < 0)
        return std::max(index + length, 0);
    return std::min(index, length);
}

String* String::substr(int32_t start, int32_t length)
{
    start = clampIndex(start, m_length);
    length = clampIndex(length, m_length);
    // A negative length counts from the end too. For "hello", substr(-3, 2) starts at 2, and as 2
    // < 5 - 2 it ends at 4, giving "ll".
    int32_t end = start < m_length - length ? start + length : m_length;
    return substring(start, end);
}

String* String::slice(int32_t start, int32_t end)
{
    start = clampIndex(start, m_length);
    end = clampIndex(end, m_length);
    // An end before the start gives length 0. For "hello", slice(1, -1) becomes start 1 and end 4,
    // then substr(1, 3), giving "ell".
    return substr(start, std::max(end, start) - start);
}

// Buffer management.

void String::adoptBuffer(void* buffer, uint32_t kindAndFlags)
{
    // Releasing the master may free the text this string was reading, so callers copy the
    // characters before they come here.
    if (isDependent())
        GC::clearRCSlot(&m_extra);
    // This also discards a cached number, so kindAndFlags must not carry kIntegerCached or
    // kIndexCached.
    m_extra = 0;
    // The string may already be marked: the barrier keeps the new buffer from being
    // taken for garbage by a running collection.
    GC::writeBarrier(grumel::collectorOf(this), this, &m_buffer, buffer);
    m_flags = kindAndFlags;
}

void String::copyToOwnBuffer()
{
    if (isDynamic())
        return;
    GC* gc = grumel::collectorOf(this);
    void* buffer = gc->alloc(size_t(m_length) << width(), 0);
    if (m_length)
        std::memcpy(buffer, chars(), size_t(m_length) << width());
    // The positive cache flags are left out because adoptBuffer clears m_extra; the negative ones
    // need no stored number and stay true for the same text. The count of spare units drops to 0.
    uint32_t kept = m_flags & (kWidthBit | kSevenBit | kInterned | kNotInteger | kNotIndex);
    adoptBuffer(buffer, kept | kDynamic);
}

void String::releaseLargeMaster()
{
    // Copies when the master holds over 40 bytes more than this string: 10 one-byte units of a
    // 1000-unit master are copied, 970 of them are not.
    if (isDependent() && m_length < master()->m_length - (40 >> width()))
        copyToOwnBuffer();
}

void String::detachFromRange(const void* base, size_t size)
{
    auto start = reinterpret_cast<uintptr_t>(base);
    // Dependent strings are copied whichever buffer their master uses, static ones only if their
    // buffer starts inside the range. Subtracting start avoids computing an end address that could
    // wrap.
    if (isDependent() || (isStatic() && m_buffer >= start && m_buffer - start < size))
        copyToOwnBuffer();
}

// Hashing and numeric names.

namespace {

template <typename Unit> int32_t hashUnits(const Unit* units, int32_t count)
{
    int32_t h = 0;
    // Each step shifts by four bits, folds the top bits back in and mixes in the unit: for "ab",
    // 0x61 becomes 0x610, and with 0x62 that gives 0x672. The shift is done unsigned so that it
    // cannot overflow. Units enter by value, so the same text hashes alike in both widths.
    for (int32_t i = 0; i < count; i++)
        h = (h >> 28) ^ int32_t(uint32_t(h) << 4) ^ int32_t(units[i]);
    return h;
}

// Parses a canonical decimal: digits only, no leading zero but for the text 0, at most
// ten digits. Returns false otherwise.
template <typename Unit> bool parseCanonicalDecimal(const Unit* units, int32_t count, uint64_t& value)
{
    // Ten digits reach 9999999999 at most, which fits in 64 bits; the callers apply their own
    // upper limits.
    if (count == 0 || count > 10 || (count > 1 && units[0] == '0'))
        return false;
    value = 0;
    for (int32_t i = 0; i < count; i++) {
        uint32_t unit = units[i];
        if (unit < '0' || unit > '9')
            return false;
        value = value * 10 + (unit - '0');
    }
    return true;
}

} // namespace

int32_t hashLatin1(const char* bytes, int32_t length)
{
    // Read as unsigned, or bytes from 0x80 up would be sign-extended and hash differently from the
    // same 16-bit units.
    return hashUnits(reinterpret_cast<const uint8_t*>(bytes), length);
}

int32_t hashUTF16(const char16_t* units, int32_t count)
{
    return hashUnits(units, count);
}

int32_t hashUint(uint32_t value)
{
    char digits[10];
    int32_t count = 0;
    // Hashes the decimal text, so 42 gets the same hash as the string "42" without creating one.
    // The loop runs at least once so that 0 yields a digit, and the digits come out last first.
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    std::reverse(digits, digits + count);
    return hashLatin1(digits, count);
}

int32_t String::hashCode() const
{
    return is8Bit() ? hashUnits(latin1Chars(), m_length) : hashUnits(utf16Chars(), m_length);
}

bool String::toArrayIndex(uint32_t& value)
{
    if (m_flags & kNotIndex)
        return false;
    // Either flag means m_extra holds the parsed number.
    if (m_flags & (kIntegerCached | kIndexCached)) {
        value = uint32_t(m_extra);
        return true;
    }
    uint64_t parsed;
    bool ok = is8Bit() ? parseCanonicalDecimal(latin1Chars(), m_length, parsed)
                       : parseCanonicalDecimal(utf16Chars(), m_length, parsed);
    // The largest array index is 2^32 - 2, so "4294967294" passes and "4294967295" does not. The
    // failure is remembered in the flags, which works for every kind of string.
    if (!ok || parsed > 4294967294u) {
        m_flags |= kNotInteger | kNotIndex;
        return false;
    }
    if (parsed >= kIntegerLimit)
        m_flags |= kNotInteger;
    // A dependent string keeps its master in m_extra, so it has no room for the number and parses
    // again on each call.
    if (!isDependent()) {
        m_flags |= kIndexCached;
        m_extra = uintptr_t(parsed);
    }
    value = uint32_t(parsed);
    return true;
}

Atom String::toIntegerAtom()
{
    if (m_flags & kNotInteger)
        return 0;
    // A number cached only by toArrayIndex is not taken here; the text is parsed again and checked
    // against kIntegerLimit.
    if (m_flags & kIntegerCached)
        return (Atom(uint32_t(m_extra)) << 3) | kIntptrType;
    uint64_t parsed;
    bool ok = is8Bit() ? parseCanonicalDecimal(latin1Chars(), m_length, parsed)
                       : parseCanonicalDecimal(utf16Chars(), m_length, parsed);
    if (!ok || parsed >= kIntegerLimit) {
        // kNotIndex is left alone, since a number too large for this form may still be an array
        // index.
        m_flags |= kNotInteger;
        return 0;
    }
    if (!isDependent()) {
        m_flags |= kIntegerCached;
        m_extra = uintptr_t(parsed);
    }
    return (Atom(parsed) << 3) | kIntptrType;
}

double String::toNumber() const
{
    StringCore* stringCore = core();
    uint32_t compatibility = stringCore ? stringCore->currentCompatibilityFlags() : 0;
    TextUnits text = is8Bit() ? TextUnits(latin1Chars(), m_length) : TextUnits(utf16Chars(), m_length);
    return MathUtils::parseNumber(text, compatibility);
}

String* String::copyToCore(StringCore* target) const
{
    // The width carries over, so 16-bit text is not scanned for narrowing. The length is passed
    // explicitly, which keeps zero units inside the text.
    if (is16Bit())
        return createUTF16(target, utf16Chars(), m_length, k16Bit);
    return createLatin1(target, reinterpret_cast<const char*>(latin1Chars()), m_length);
}

} // namespace pondrak
