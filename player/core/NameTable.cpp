#include "player/core/NameTable.h"

#include <algorithm>

namespace player {

namespace {

char16_t lowerCase(char16_t c)
{
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return char16_t(c + 0x20);
    return c;
}

bool equalText(const std::u16string& name, const char16_t* text, size_t length, bool ignoreCase)
{
    if (name.size() != length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        char16_t a = name[i];
        char16_t b = text[i];
        if (a != b && (!ignoreCase || lowerCase(a) != lowerCase(b)))
            return false;
    }
    return true;
}

// A decimal integer without sign or leading zeros that fits in an int32.
bool parseInteger(const std::u16string& text, int32_t& value)
{
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == u'0'))
        return false;
    int64_t result = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            return false;
        result = result * 10 + (c - u'0');
    }
    if (result > INT32_MAX)
        return false;
    value = int32_t(result);
    return true;
}

} // namespace

NameTable::NameTable()
    : m_slots(kInitialCapacity, kEmpty)
{
}

NameTable::~NameTable() = default;

uint32_t NameTable::hash(const char16_t* text, size_t length)
{
    int32_t h = 0;
    for (size_t i = 0; i < length; ++i)
        h = int32_t(uint32_t(text[i]) ^ (uint32_t(h) << 4) ^ uint32_t(h >> 28));
    return uint32_t(h);
}

// Step 7, then 8, 9, ... from the hash's slot; the first deleted slot seen is the place of a
// name that is absent.
size_t NameTable::probe(const char16_t* text, size_t length, bool ignoreCase, bool& found) const
{
    size_t capacity = m_slots.size();
    size_t index = hash(text, length) & (capacity - 1) & 0x7fffffff;
    uintptr_t tag = length ? (text[0] & kTagMask) : 0;
    size_t firstDeleted = capacity;
    for (size_t step = 7;; ++step) {
        uintptr_t slot = m_slots[index];
        if (slot == kEmpty) {
            found = false;
            return firstDeleted < capacity ? firstDeleted : index;
        }
        if (slot == kDeleted) {
            firstDeleted = std::min(firstDeleted, index);
        } else if ((slot & kTagMask) == tag && equalText(nameOf(slot)->text, text, length, ignoreCase)) {
            found = true;
            return index;
        }
        index = (index + step) % capacity;
    }
}

void NameTable::rebuild(size_t capacity)
{
    std::vector<uintptr_t> old = std::move(m_slots);
    m_slots.assign(capacity, kEmpty);
    m_deleted = 0;
    for (uintptr_t slot : old) {
        if (slot == kEmpty || slot == kDeleted)
            continue;
        const std::u16string& text = nameOf(slot)->text;
        bool found = false;
        m_slots[probe(text.data(), text.size(), false, found)] = slot;
    }
}

const InternedName* NameTable::intern(const char16_t* text, size_t length, int32_t contentVersion)
{
    size_t capacity = m_slots.size();
    if (4 * capacity < 5 * (m_live + m_deleted) + 5)
        rebuild(capacity < 2 * m_live ? capacity * 2 : capacity);
    bool found = false;
    size_t index = probe(text, length, contentVersion < 6, found);
    if (found)
        return nameOf(m_slots[index]);
    auto name = std::make_unique<InternedName>();
    name->text.assign(text, length);
    name->lowerCase = name->text;
    std::transform(name->lowerCase.begin(), name->lowerCase.end(), name->lowerCase.begin(), lowerCase);
    name->isInteger = parseInteger(name->text, name->integerValue);
    if (m_slots[index] == kDeleted)
        --m_deleted;
    uintptr_t tag = length ? (text[0] & kTagMask) : 0;
    m_slots[index] = reinterpret_cast<uintptr_t>(name.get()) | tag;
    ++m_live;
    m_names.push_back(std::move(name));
    return m_names.back().get();
}

void NameTable::remove(const InternedName* name)
{
    bool found = false;
    size_t index = probe(name->text.data(), name->text.size(), false, found);
    if (!found || nameOf(m_slots[index]) != name)
        return;
    m_slots[index] = kDeleted;
    --m_live;
    ++m_deleted;
    m_names.erase(std::find_if(m_names.begin(), m_names.end(),
        [name](const std::unique_ptr<InternedName>& owned) { return owned.get() == name; }));
}

} // namespace player
