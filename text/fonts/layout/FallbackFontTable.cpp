/*
 * Keeps lists of font references filed under a script code or a block group and then under a
 * locale, and hands them out one at a time in search order. Callers fill the lists through
 * addForScript and addForBlock; an iterator then walks the script list along the locale chain and
 * after it the block list along the same chain. The iterator keeps plain pointers to the table and
 * to the caller's status, so both must outlive it.
 */
#include "text/fonts/layout/FallbackFontTable.h"

#include "text/fonts/layout/UnicodeProperties.h"

namespace fontengine {

namespace {

// Block groups by range start (group in bits 21 and up; 127 marks a gap no group covers).
constexpr uint32_t kBlockGroups[] = {
    0x00000000, 0x00200370, 0x00400400, 0x00600530, 0x00A00590, 0x00C00600,
    0x00E00700, 0x00C00750, 0x01000780, 0x012007C0, 0x01400900, 0x01600980,
    0x01800A00, 0x01A00A80, 0x01C00B00, 0x01E00B80, 0x02000C00, 0x02200C80,
    0x02400D00, 0x02600D80, 0x02800E00, 0x02A00E80, 0x02C00F00, 0x02E01000,
    0x008010A0, 0x03001100, 0x03201200, 0x034013A0, 0x03601400, 0x03801680,
    0x03A016A0, 0x03C01700, 0x03E01720, 0x04001740, 0x04201760, 0x04401780,
    0x04601800, 0x04801900, 0x04A01950, 0x04C01980, 0x044019E0, 0x04E01A00,
    0x05001B00, 0x05201B80, 0x05401C00, 0x05601C50, 0x00001D00, 0x00201F00,
    0x05802000, 0x05A02070, 0x05C020D0, 0x05A02100, 0x05C02190, 0x05E02200,
    0x05C02300, 0x06002440, 0x07802460, 0x05C02500, 0x05E027C0, 0x05C027F0,
    0x06202800, 0x05C02900, 0x05E02980, 0x05C02B00, 0x06402C00, 0x00002C60,
    0x00202C80, 0x00802D00, 0x06602D30, 0x03202D80, 0x00402DE0, 0x05802E00,
    0x06802E80, 0x06A02F00, 0x06C02FF0, 0x06E03000, 0x07003040, 0x07203100,
    0x03003130, 0x07403190, 0x072031A0, 0x076031C0, 0x070031F0, 0x03003200,
    0x07803220, 0x03003260, 0x07803280, 0x07A03400, 0x07C04DC0, 0x07A04E00,
    0x07E0A000, 0x0800A500, 0x0040A640, 0x0820A700, 0x0000A720, 0x0840A800,
    0x0860A840, 0x0880A880, 0x08A0A900, 0x08C0A930, 0x08E0AA00, 0x0300AC00,
    0x07A0F900, 0x0000FB00, 0x0060FB10, 0x00A0FB1D, 0x00C0FB50, 0x0900FE10,
    0x0000FE20, 0x06E0FE30, 0x00C0FE70, 0x06E0FF00, 0x0300FFA0, 0x06E0FFE0,
    0x0920FFF0, 0x09410000, 0x09610100, 0x05A10190, 0x098101D0, 0x09A10280,
    0x09C102A0, 0x09E10300, 0x0A010330, 0x0A210380, 0x0A4103A0, 0x0A610400,
    0x0A810450, 0x0AA10480, 0x0AC10800, 0x0AE10900, 0x0B010920, 0x0B210A00,
    0x0B412000, 0x0B61D000, 0x0B81D300, 0x0BA1D360, 0x05E1D400, 0x0BC1F000,
    0x0BE1F030, 0x0C020000,
    0x00110000,
};

constexpr uint32_t kBlockGroupCount = sizeof(kBlockGroups) / sizeof(kBlockGroups[0]);

} // namespace

// Uses a binary search, so the entries must stay sorted by range start. For 0x391 the first entry
// starting later is the one for 0x400; the entry before it, 0x00200370, starts at 0x370 and gives
// group 1 after the shift. A group may cover several ranges: 0x600 and 0x750 both begin ranges of
// group 6.
uint32_t fallbackBlockGroup(uint32_t codePoint)
{
    // The closing entry at 0x110000 carries group 0, so code points past the Unicode range have to
    // be turned away before the search.
    if (codePoint >= 0x110000)
        return kNoBlockGroup;
    // The last range starting at or before the code point.
    const uint32_t* after = std::upper_bound(kBlockGroups, kBlockGroups + kBlockGroupCount, codePoint,
        [](uint32_t value, uint32_t entry) { return value < (entry & 0x1FFFFF); });
    return after == kBlockGroups ? kNoBlockGroup : (after[-1] >> 21) & 0x7F;
}

FallbackFontTable* FallbackFontTable::create(EngineAllocator* allocator, EngineStatus* status, FallbackFontOwner* owner)
{
    auto* table = engineNew<FallbackFontTable>(allocator);
    if (!table) {
        setFirstError(status, 0x010D3601);
        return nullptr;
    }
    table->m_allocator = allocator;
    table->m_owner = owner;
    return table;
}

// A reference is released before its node is freed, and the next pointers are read first because
// the nodes are gone afterwards. With a null release the nodes are freed and the references left
// alone.
void FallbackFontTable::freeList(EngineAllocator* allocator, LocaleNode* list, void (*release)(EngineAllocator*, void*))
{
    while (list) {
        LocaleNode* nextNode = list->next;
        for (ReferenceNode* node = list->references; node;) {
            ReferenceNode* nextReference = node->next;
            if (release)
                release(allocator, node->reference);
            engineFree(allocator, node);
            node = nextReference;
        }
        engineFree(allocator, list);
        list = nextNode;
    }
}

void FallbackFontTable::destroy(FallbackFontTable* table, void (*release)(EngineAllocator*, void*))
{
    if (!table)
        return;
    EngineAllocator* allocator = table->m_allocator;
    for (LocaleNode* list : table->m_scripts)
        freeList(allocator, list, release);
    for (LocaleNode* list : table->m_blocks)
        freeList(allocator, list, release);
    engineDelete(allocator, table);
}

// Locales are matched by pointer, so callers must pass the same LanguageEntry for the same locale.
// A new locale goes to the front of the list, but references join the tail of their locale, so the
// iterator offers them in the order of adding. A reference added twice is offered twice.
void FallbackFontTable::add(EngineStatus* status, LocaleNode** list, const LanguageEntry* locale, void* reference)
{
    LocaleNode* node = *list;
    while (node && node->locale != locale)
        node = node->next;
    if (!node) {
        node = engineAllocArray<LocaleNode>(m_allocator, 1);
        if (!node) {
            setFirstError(status, 0x01483601);
            return;
        }
        *node = { locale, nullptr, *list };
        *list = node;
    }
    // If this fails, a new locale node stays with an empty reference list; refill() takes that as
    // no match and goes on to the parent locale.
    auto* referenceNode = engineAllocArray<ReferenceNode>(m_allocator, 1);
    if (!referenceNode) {
        setFirstError(status, 0x01283601);
        return;
    }
    *referenceNode = { reference, nullptr };
    ReferenceNode** tail = &node->references;
    while (*tail)
        tail = &(*tail)->next;
    *tail = referenceNode;
}

void FallbackFontTable::addForScript(EngineStatus* status, uint32_t scriptCode, const LanguageEntry* locale, void* reference)
{
    if (scriptCode < kFallbackScriptCount)
        add(status, &m_scripts[scriptCode], locale, reference);
}

void FallbackFontTable::addForBlock(EngineStatus* status, uint32_t blockGroup, const LanguageEntry* locale, void* reference)
{
    if (blockGroup < kFallbackBlockGroupCount)
        add(status, &m_blocks[blockGroup], locale, reference);
}

FallbackFontIterator* FallbackFontIterator::create(const FallbackFontTable* table, uint32_t scriptCode, uint32_t codePoint,
    const LanguageEntry* locale, const void* element, EngineStatus* status)
{
    auto* iterator = engineNew<FallbackFontIterator>(table->allocator());
    if (!iterator) {
        setFirstError(status, 0x01F03601);
        return nullptr;
    }
    iterator->m_allocator = table->allocator();
    iterator->m_status = status;
    iterator->m_table = table;
    // kFallbackScriptCount stands for no script list, so an out-of-range code sends the search
    // straight to the block list.
    iterator->m_scriptIndex = scriptCode < kFallbackScriptCount ? scriptCode : kFallbackScriptCount;
    iterator->m_blockGroup = fallbackBlockGroup(codePoint);
    // Without a locale the search starts at the default entry.
    iterator->m_startLocale = locale ? locale : languageLookup("", 0, nullptr, 0);
    iterator->m_locale = iterator->m_startLocale;
    iterator->m_element = element;
    iterator->refill();
    return iterator;
}

void FallbackFontIterator::destroy(FallbackFontIterator* iterator)
{
    if (iterator)
        engineDelete(iterator->m_allocator, iterator);
}

// The position is held in the members, so a call resumes where the last one stopped. With script 5
// and a locale whose parent is the default, the order is script list 5 for the locale and the
// default, then the block list for both again. A null m_locale means that the chain of the current
// list is used up.
void FallbackFontIterator::refill()
{
    // Walk the locale chain of the script list, then of the block list, until a node is found.
    while (!m_pending) {
        if (!m_locale) {
            if (m_scriptIndex >= kFallbackScriptCount && m_blockGroup == kNoBlockGroup)
                return;
            if (m_scriptIndex < kFallbackScriptCount) {
                m_scriptIndex = kFallbackScriptCount;
            } else {
                m_blockGroup = kNoBlockGroup;
                continue;
            }
            m_locale = m_startLocale;
            continue;
        }
        bool scripts = m_scriptIndex < kFallbackScriptCount;
        const FallbackFontTable::LocaleNode* list = scripts ? m_table->scriptList(m_scriptIndex) : m_table->blockList(m_blockGroup);
        for (const auto* node = list; node; node = node->next) {
            if (node->locale == m_locale) {
                m_pending = node->references;
                break;
            }
        }
        // Stepping to the parent even after a match keeps the next call from finding the same node
        // again.
        m_locale = languageParent(m_locale);
    }
}

bool FallbackFontIterator::hasNext()
{
    return m_pending != nullptr;
}

// The position moves on before the owner is called, and a reference is resolved only when its turn
// comes. Null can mean the end or a reference without a font, so loops should be driven by
// hasNext().
SfntFont* FallbackFontIterator::next()
{
    if (!m_pending)
        return nullptr;
    void* reference = m_pending->reference;
    m_pending = m_pending->next;
    if (!m_pending)
        refill();
    FallbackFontOwner* owner = m_table->owner();
    return owner && owner->resolve ? owner->resolve(owner, m_status, reference, m_element) : nullptr;
}

} // namespace fontengine
