#pragma once

namespace foundation {

// The process-wide table from character-set names (content-type headers, XML declarations, script calls) to
// Windows code-page numbers and back. Names match without regard to ASCII case.
class CharacterSetHandler {
public:
    static CharacterSetHandler* create();
    ~CharacterSetHandler();

    CharacterSetHandler(const CharacterSetHandler&) = delete;
    CharacterSetHandler& operator=(const CharacterSetHandler&) = delete;

    // -1 when the name is not in the table.
    int codePageForName(const char* name) const;
    // The first name of the code page in the table's order; null when it has none.
    const char* nameForCodePage(int codePage) const;

private:
    struct Entry;
    CharacterSetHandler() = default;
    void insert(const char* name, int codePage);
    void grow();

    // FIXME: use the player's text-keyed hash table once it exists; this chained table keeps its order.
    Entry** m_buckets { nullptr };
    int m_count { 0 };
    int m_size { 0 };
};

// The process's table, made on first use and kept until the process ends.
const CharacterSetHandler& processCharacterSets();

} // namespace foundation
