#pragma once

// The fonts to ask, in order, when a text element's font cannot show a character: lists of font
// references by script code, or else by the character's block group, each per locale, searched
// along the locale's fallback chain (language-region, language, default).

#include "text/fonts/engine/EngineTypes.h"

namespace fontengine {

struct LanguageEntry;
struct SfntFont;

// The table's owner turns a reference into a font when the iterator reaches it (null when it
// cannot), and is told to release each reference when the table is destroyed.
struct FallbackFontOwner {
    SfntFont* (*resolve)(FallbackFontOwner* self, EngineStatus* status, void* reference, const void* element);
};

inline constexpr uint32_t kFallbackScriptCount = 126;
inline constexpr uint32_t kFallbackBlockGroupCount = 97;
inline constexpr uint32_t kNoBlockGroup = 127;

uint32_t fallbackBlockGroup(uint32_t codePoint);

class FallbackFontTable {
public:
    struct ReferenceNode {
        void* reference;
        ReferenceNode* next;
    };
    struct LocaleNode {
        const LanguageEntry* locale;
        ReferenceNode* references;
        LocaleNode* next;
    };

    static FallbackFontTable* create(EngineAllocator* allocator, EngineStatus* status, FallbackFontOwner* owner);
    static void destroy(FallbackFontTable* table, void (*release)(EngineAllocator*, void*));

    void addForScript(EngineStatus* status, uint32_t scriptCode, const LanguageEntry* locale, void* reference);
    void addForBlock(EngineStatus* status, uint32_t blockGroup, const LanguageEntry* locale, void* reference);

    FallbackFontOwner* owner() const { return m_owner; }
    EngineAllocator* allocator() const { return m_allocator; }
    const LocaleNode* scriptList(uint32_t code) const { return code < kFallbackScriptCount ? m_scripts[code] : nullptr; }
    const LocaleNode* blockList(uint32_t group) const { return group < kFallbackBlockGroupCount ? m_blocks[group] : nullptr; }

    FallbackFontTable() = default;

private:
    void add(EngineStatus* status, LocaleNode** list, const LanguageEntry* locale, void* reference);
    static void freeList(EngineAllocator* allocator, LocaleNode* list, void (*release)(EngineAllocator*, void*));

    EngineAllocator* m_allocator { nullptr };
    FallbackFontOwner* m_owner { nullptr };
    LocaleNode* m_scripts[kFallbackScriptCount] {};
    LocaleNode* m_blocks[kFallbackBlockGroupCount] {};
};

class FallbackFontIterator {
public:
    static FallbackFontIterator* create(const FallbackFontTable* table, uint32_t scriptCode, uint32_t codePoint,
        const LanguageEntry* locale, const void* element, EngineStatus* status);
    static void destroy(FallbackFontIterator* iterator);

    bool hasNext();
    // The next font; null when the owner cannot resolve the reference (the walk still moves on).
    SfntFont* next();

    FallbackFontIterator() = default;

private:
    void refill();

    EngineAllocator* m_allocator { nullptr };
    EngineStatus* m_status { nullptr };
    const FallbackFontTable* m_table { nullptr };
    uint32_t m_scriptIndex { 0 };
    uint32_t m_blockGroup { kNoBlockGroup };
    const FallbackFontTable::ReferenceNode* m_pending { nullptr };
    const LanguageEntry* m_startLocale { nullptr };
    const LanguageEntry* m_locale { nullptr };
    const void* m_element { nullptr };
};

} // namespace fontengine
