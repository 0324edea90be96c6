#include "vm/core/StringCore.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"
#include "vm/core/MathUtils.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/UnicodeUtils.h"

#include <cstring>

namespace pondrak {

using grumel::GC;

namespace {

String** allocateSlots(int32_t size)
{
    if (size < 0 || size > StringCore::kMaxStringTableSize)
        grumel::GCHeap::abortObjectTooLarge();
    auto* slots = static_cast<String**>(grumel::systemAlloc(size_t(size) * sizeof(String*)));
    std::memset(slots, 0, size_t(size) * sizeof(String*));
    return slots;
}

bool isLiveSlot(String* slot)
{
    return reinterpret_cast<uintptr_t>(slot) > StringCore::kDeletedSlot;
}

// Stack room for the UTF-16 text of a UTF-8 lookup; longer texts use scratch memory.
constexpr int32_t kStackLookupBytes = 4000;

} // namespace

StringCore::StringCore(GC* gc)
    : m_gc(gc)
    , m_sharedRoot(gc, &m_shared, sizeof(m_shared))
    , m_observer(gc, this)
{
    m_strings = allocateSlots(kInitialStringTableSize);
    m_numStrings = kInitialStringTableSize;
}

StringCore::~StringCore()
{
    if (m_gc->core() == this)
        m_gc->setCore(nullptr);
    for (int32_t i = m_numStrings - 1; i >= 0; i--) {
        if (isLiveSlot(m_strings[i]))
            m_strings[i]->decrementRef();
    }
    grumel::systemFree(m_strings);
    m_shared = SharedStrings {};
}

void StringCore::initStrings()
{
    m_gc->setCore(this);
    String* empty = internString(String::createLatin1(this, "", 0, String::k8Bit, String::Storage::Static));
    // The empty string is never freed: its count is made sticky.
    empty->incrementRef();
    grumel::RCObject::compositeOf(empty) |= grumel::ZeroCountTable::kSticky;
    m_shared.emptyString = empty;
    for (uint32_t unit = 0; unit < 128; unit++) {
        char text = char(unit);
        m_shared.cachedChars[unit] = internStringLatin1(&text, 1);
    }
}

// Lookup.

void StringCore::growIfNeeded()
{
    if (4 * int64_t(m_numStrings) >= 5 * int64_t(m_stringCount + m_deletedCount) + 5)
        return;
    rehashStrings(m_numStrings < 2 * m_stringCount ? 2 * m_numStrings : m_numStrings);
}

template <typename Equal> int32_t StringCore::probe(int32_t hash, Equal equal)
{
    growIfNeeded();
    int32_t mask = m_numStrings - 1;
    int32_t i = hash & mask & 0x7FFFFFFF;
    int32_t step = 7;
    int32_t firstDeleted = -1;
    while (String* slot = m_strings[i]) {
        if (reinterpret_cast<uintptr_t>(slot) == kDeletedSlot) {
            if (firstDeleted < 0)
                firstDeleted = i;
        } else if (equal(slot)) {
            return i;
        }
        i = (i + step++) & mask;
    }
    return firstDeleted >= 0 ? firstDeleted : i;
}

int32_t StringCore::findString(const String* string)
{
    return probe(string->hashCode(), [&](String* entry) { return entry->equals(string); });
}

int32_t StringCore::findStringLatin1(const char* bytes, int32_t length)
{
    return probe(hashLatin1(bytes, length), [&](String* entry) { return entry->equalsLatin1(bytes, length); });
}

int32_t StringCore::findStringUTF16(const char16_t* units, int32_t count)
{
    return probe(hashUTF16(units, count), [&](String* entry) { return entry->equalsUTF16(units, count); });
}

int32_t StringCore::findStringUint(int32_t value)
{
    return probe(hashUint(uint32_t(value)), [&](String* entry) {
        uint32_t index;
        return entry->toArrayIndex(index) && index == uint32_t(value);
    });
}

// Interning.

String* StringCore::enter(int32_t slot, String* string)
{
    if (reinterpret_cast<uintptr_t>(m_strings[slot]) == kDeletedSlot)
        m_deletedCount--;
    string->releaseLargeMaster();
    m_strings[slot] = string;
    string->incrementRef();
    m_stringCount++;
    string->setInterned();
    return string;
}

String* StringCore::internString(String* string)
{
    if (!string || string->isInterned())
        return string;
    int32_t slot = findString(string);
    if (isLiveSlot(m_strings[slot]))
        return m_strings[slot];
    return enter(slot, string);
}

template <typename Find, typename Create> String* StringCore::internRaw(Find find, Create create)
{
    int32_t slot = find();
    if (isLiveSlot(m_strings[slot]))
        return m_strings[slot];
    String** table = m_strings;
    String* string = create();
    if (string->isInterned())
        return string;
    // Creating may have collected and grown the table.
    if (table != m_strings)
        slot = find();
    return enter(slot, string);
}

String* StringCore::internStringLatin1(const char* bytes, int32_t length)
{
    if (length < 0)
        length = checkedStrlen(bytes);
    return internRaw(
        [&] { return findStringLatin1(bytes, length); }, [&] { return String::createLatin1(this, bytes, length); });
}

String* StringCore::internStringUTF16(const char16_t* units, int32_t count)
{
    if (count < 0)
        count = utf16Length(units);
    return internRaw(
        [&] { return findStringUTF16(units, count); }, [&] { return String::createUTF16(this, units, count); });
}

String* StringCore::internStringUTF8(const uint8_t* bytes, int32_t length, bool staticBuffer, bool strict)
{
    // Most texts interned so are in the table already (a pool's names and string constants,
    // fetched again at each use): they are looked up first, since a string made for them would
    // be garbage at once. A valid text decodes alike strictly and leniently, so the strict
    // lookup finds what either decoding would make; an invalid one is made and decoded below.
    if (!bytes)
        length = 0;
    else if (length < 0)
        length = checkedStrlen(reinterpret_cast<const char*>(bytes));
    if (asciiRunLength(bytes, length) == length) {
        int32_t slot = findStringLatin1(reinterpret_cast<const char*>(bytes), length);
        if (isLiveSlot(m_strings[slot]))
            return m_strings[slot];
    } else if (String* found = findStringUTF8(bytes, length)) {
        return found;
    }
    String* string = String::createUTF8(this, bytes, length, String::kAutoWidth,
        staticBuffer ? String::Storage::Static : String::Storage::Copy,
        strict ? String::Decoding::Strict : String::Decoding::Lenient);
    if (!string)
        return nullptr;
    return internString(string);
}

String* StringCore::internSubstring(String* string, int32_t start, int32_t end)
{
    if (start <= 0 && end >= string->length())
        return internString(string);
    start = std::max(start, 0);
    end = std::min(end, string->length());
    if (end < start)
        end = start;
    int32_t count = end - start;
    auto find = [&] {
        if (string->is8Bit())
            return findStringLatin1(reinterpret_cast<const char*>(string->latin1Chars()) + start, count);
        return findStringUTF16(string->utf16Chars() + start, count);
    };
    return internRaw(find, [&] { return string->substring(start, end); });
}

String* StringCore::internInt(int32_t value)
{
    if (value >= 0) {
        int32_t slot = findStringUint(value);
        if (isLiveSlot(m_strings[slot]))
            return m_strings[slot];
    }
    char buffer[MathUtils::kIntegerBufferSize];
    int32_t length = sizeof(buffer);
    const char* digits = MathUtils::formatIntegerDigits(value, buffer, length, 10, false);
    return internStringLatin1(digits, length);
}

String* StringCore::internUint(uint32_t value)
{
    if (value < 0x80000000u)
        return internInt(int32_t(value));
    FormattedNumber text;
    MathUtils::formatNumber(kFormatDefault, 15, double(value), currentCompatibilityFlags(), text);
    return internString(newStringLatin1(text.chars(), text.length()));
}

String* StringCore::internConstantStringLatin1(const char* literal)
{
    return internString(newConstantStringLatin1(literal));
}

// Queries.

bool StringCore::findInternedUint(uint32_t value, String*& string)
{
    int32_t slot;
    if (value < 0x80000000u) {
        slot = findStringUint(int32_t(value));
    } else {
        FormattedNumber text;
        MathUtils::formatNumber(kFormatDefault, 15, double(value), currentCompatibilityFlags(), text);
        slot = findStringLatin1(text.chars(), text.length());
    }
    if (!isLiveSlot(m_strings[slot]))
        return false;
    string = m_strings[slot];
    return true;
}

String* StringCore::findStringUTF8(const uint8_t* bytes, int32_t length)
{
    int32_t count = utf8ToUtf16(bytes, length, nullptr, 0, true);
    if (count < 0)
        return nullptr;
    char16_t stackUnits[kStackLookupBytes / sizeof(char16_t)];
    char16_t* units = stackUnits;
    GC::ScratchMark mark { nullptr, nullptr };
    bool scratch = size_t(count) * sizeof(char16_t) > sizeof(stackUnits);
    if (scratch)
        units = static_cast<char16_t*>(m_gc->scratchAlloc(size_t(count) * sizeof(char16_t), mark));
    utf8ToUtf16(bytes, length, units, count, true);
    int32_t slot = findStringUTF16(units, count);
    if (scratch)
        m_gc->scratchReleaseTo(mark);
    return isLiveSlot(m_strings[slot]) ? m_strings[slot] : nullptr;
}

// New strings.

String* StringCore::newStringLatin1(const char* bytes, int32_t length)
{
    return String::createLatin1(this, bytes, length);
}

String* StringCore::newStringUTF8(const uint8_t* bytes, int32_t length, bool strict)
{
    return String::createUTF8(this, bytes, length, String::kAutoWidth, String::Storage::Copy,
        strict ? String::Decoding::Strict : String::Decoding::Lenient);
}

String* StringCore::newStringUTF16(const char16_t* units, int32_t length)
{
    return String::createUTF16(this, units, length);
}

String* StringCore::newConstantStringLatin1(const char* literal)
{
    return String::createLatin1(this, literal, -1, String::kAutoWidth, String::Storage::Static);
}

// Maintenance.

void StringCore::rehashStrings(int32_t newSize)
{
    String** slots = allocateSlots(newSize);
    String** old = m_strings;
    int32_t oldSize = m_numStrings;
    int32_t mask = newSize - 1;
    for (int32_t j = 0; j < oldSize; j++) {
        String* string = old[j];
        if (!isLiveSlot(string))
            continue;
        int32_t i = string->hashCode() & mask & 0x7FFFFFFF;
        int32_t step = 7;
        while (slots[i])
            i = (i + step++) & mask;
        slots[i] = string;
    }
    m_strings = slots;
    m_numStrings = newSize;
    m_deletedCount = 0;
    grumel::systemFree(old);
}

void StringCore::presweepStrings()
{
    for (int32_t i = 0; i < m_numStrings; i++) {
        String* string = m_strings[i];
        if (!isLiveSlot(string) || (grumel::objectBitsOf(string) & grumel::BitMarked))
            continue;
        m_strings[i] = reinterpret_cast<String*>(kDeletedSlot);
        string->decrementRef();
        m_stringCount--;
        m_deletedCount++;
    }
}

} // namespace pondrak
