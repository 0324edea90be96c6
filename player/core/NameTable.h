#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace player {

// A name of the legacy engine's intern table; the table owns it, and it stays where it is
// until the table goes.
struct InternedName {
    std::u16string text;
    std::u16string lowerCase;
    bool isInteger;
    int32_t integerValue;
};

// The legacy engine's intern table of names: open addressing over tagged pointers whose low
// three bits repeat the low three bits of the name's first character (a quick filter); an
// empty slot is 0 and a deleted one 1. Content below version 6 compares names without regard
// to letter case.
class NameTable {
public:
    static constexpr size_t kInitialCapacity = 1024;

    NameTable();
    ~NameTable();
    NameTable(const NameTable&) = delete;
    NameTable& operator=(const NameTable&) = delete;

    // The interned name of the text; the empty text gives the interned empty name.
    const InternedName* intern(const char16_t* text, size_t length, int32_t contentVersion);
    const InternedName* intern(const std::u16string& text, int32_t contentVersion)
    {
        return intern(text.data(), text.size(), contentVersion);
    }
    // Drops a name (the collector's sweep of names nobody holds any more).
    void remove(const InternedName* name);

    size_t capacity() const { return m_slots.size(); }
    size_t liveCount() const { return m_live; }
    size_t deletedCount() const { return m_deleted; }

    static uint32_t hash(const char16_t* text, size_t length);

private:
    static constexpr uintptr_t kEmpty = 0;
    static constexpr uintptr_t kDeleted = 1;
    static constexpr uintptr_t kTagMask = 7;

    void rebuild(size_t capacity);
    size_t probe(const char16_t* text, size_t length, bool ignoreCase, bool& found) const;
    static InternedName* nameOf(uintptr_t slot) { return reinterpret_cast<InternedName*>(slot & ~kTagMask); }

    std::vector<uintptr_t> m_slots;
    std::vector<std::unique_ptr<InternedName>> m_names;
    size_t m_live { 0 };
    size_t m_deleted { 0 };
};

} // namespace player
