#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pondrak {

// A map from object addresses to words by open addressing: key 0 marks an empty entry and
// key 1 a removed one. The probe starts at a mix of the address's bits and advances by 1, 2,
// 3, ...; an insertion reuses the first removed entry on its path. The table doubles when it
// is three quarters full and halves, above 16 entries, when fewer than a fifth are live.
class AddressMap {
public:
    explicit AddressMap(size_t capacity = 1024);

    bool find(uintptr_t key, uintptr_t& value) const;
    void put(uintptr_t key, uintptr_t value);
    // True when the key was present.
    bool remove(uintptr_t key);
    void clear();
    size_t size() const { return m_live; }

private:
    struct Entry {
        uintptr_t value;
        uintptr_t key;
    };
    static constexpr uintptr_t kEmpty = 0;
    static constexpr uintptr_t kRemoved = 1;

    size_t slotOf(uintptr_t key) const;
    void rehash(size_t capacity);

    std::vector<Entry> m_entries;
    size_t m_live { 0 };
    size_t m_used { 0 }; // Live and removed entries.
    size_t m_initialCapacity;
};

} // namespace pondrak
