#pragma once

#include <cstdint>

namespace foundation {
class StringRep16;
}

namespace legacy {

struct ScriptVariable;

enum class CaseRule { Insensitive, Sensitive };

// The hash of a name's UTF-16 text used by the intern table.
int32_t nameHash(const uint16_t* units, int32_t count);

// An open-addressed table from interned names to pointers. Probing starts from the name's lower-case
// link, so that a case-insensitive lookup walks the same sequence as the name's other case forms.
class ScriptAtomHashTable {
public:
    explicit ScriptAtomHashTable(uint32_t capacityHint);
    ~ScriptAtomHashTable();
    ScriptAtomHashTable(const ScriptAtomHashTable&) = delete;
    ScriptAtomHashTable& operator=(const ScriptAtomHashTable&) = delete;

    bool insert(foundation::StringRep16* name, void* value, CaseRule rule);
    bool lookup(foundation::StringRep16* name, void** out, CaseRule rule) const;
    bool remove(foundation::StringRep16* name, CaseRule rule);
    void clear();

    uint32_t capacity() const { return m_capacity; }
    uint32_t used() const { return m_used; }
    uint32_t deleted() const { return m_deleted; }
    // Calls visit for every live value (used by owners that free their values).
    template <typename Visit>
    void forEachValue(Visit visit) const
    {
        for (uint32_t i = 0; i < m_capacity; ++i) {
            if (m_entries[i].key > 1)
                visit(reinterpret_cast<foundation::StringRep16*>(m_entries[i].key), m_entries[i].value);
        }
    }

private:
    struct Entry {
        uintptr_t key; // 0 empty, 1 deleted, else the name
        void* value;
    };
    uint32_t probe(foundation::StringRep16* name, CaseRule rule) const;
    void rebuild();

    Entry* m_entries { nullptr };
    uint32_t m_capacity { 0 };
    uint32_t m_used { 0 };
    uint32_t m_deleted { 0 };
};

// The hash index of an object's variable table: slots hold entry numbers of the table.
class ScriptVariableIndex {
public:
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    static constexpr uint32_t kDeleted = 0xFFFFFFFEu;

    explicit ScriptVariableIndex(uint32_t capacityHint);
    ~ScriptVariableIndex();
    ScriptVariableIndex(const ScriptVariableIndex&) = delete;
    ScriptVariableIndex& operator=(const ScriptVariableIndex&) = delete;

    void insert(const ScriptVariable* table, uint32_t entry, CaseRule rule);
    // The entry number, or kEmpty.
    uint32_t find(const ScriptVariable* table, foundation::StringRep16* name, CaseRule rule) const;
    bool remove(const ScriptVariable* table, foundation::StringRep16* name, CaseRule rule);
    void clear();
    void grow(const ScriptVariable* table);

    uint32_t capacity() const { return m_capacity; }

private:
    uint32_t probe(const ScriptVariable* table, foundation::StringRep16* name, CaseRule rule) const;

    uint32_t* m_slots { nullptr };
    uint32_t m_capacity { 0 };
    uint32_t m_used { 0 };
    uint32_t m_deleted { 0 };
};

// Whether two interned names match under the rule: the same rep, or the same lower-case link.
bool namesMatch(foundation::StringRep16* a, foundation::StringRep16* b, CaseRule rule);

} // namespace legacy
