#include "text/fonts/system/FontManager.h"

#include <algorithm>
#include <fstream>

namespace fontengine {

namespace {

constexpr int32_t statusNoSuchFont = 0xF53C10;
constexpr int32_t statusNoOutlines = 0x10E3C07;
constexpr int32_t statusSourceMemory = 0x1153C01;
constexpr int32_t statusManagerMemory = 0x251C01;
constexpr int32_t statusEntryMemory = 0x641C01;
constexpr int32_t statusNameMemory = 0x6F1C01;

std::string toUtf8(const uint16_t* characters, uint32_t length)
{
    std::string out;
    for (uint32_t i = 0; i < length; ++i) {
        uint32_t c = characters[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && characters[i + 1] >= 0xDC00 && characters[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (characters[++i] - 0xDC00);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A memory source that owns the bytes of the font file it serves (from its allocator).
class SystemFileSource final : public FontSource {
public:
    SystemFileSource(EngineAllocator* allocator, uint32_t faceIndex)
        : FontSource(allocator, 1)
        , m_faceIndex(faceIndex)
    {
    }
    bool open(EngineStatus* status, const std::string& path)
    {
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        std::streamoff size = in ? std::streamoff(in.tellg()) : 0;
        if (size <= 0) {
            setFirstError(status, statusNoSuchFont);
            return false;
        }
        m_bytes = static_cast<uint8_t*>(m_allocator->alloc(m_allocator, size_t(size)));
        if (!m_bytes) {
            setFirstError(status, statusSourceMemory);
            return false;
        }
        in.seekg(0);
        in.read(reinterpret_cast<char*>(m_bytes), size);
        if (!in) {
            setFirstError(status, statusNoSuchFont);
            return false;
        }
        m_memory = memorySourceCreate(m_allocator, status, m_bytes, uint64_t(size), 1, nullptr);
        return m_memory != nullptr;
    }
    const uint8_t* getTableBytes(EngineStatus* status, uint32_t, uint32_t tag, uint64_t* length) override
    {
        return m_memory->getTableBytes(status, m_faceIndex, tag, length);
    }
    bool hasTable(EngineStatus* status, uint32_t, uint32_t tag) override { return m_memory->hasTable(status, m_faceIndex, tag); }
    uint64_t tableLength(EngineStatus* status, uint32_t, uint32_t tag) override { return m_memory->tableLength(status, m_faceIndex, tag); }
    void destroy() override
    {
        if (m_memory)
            m_memory->destroy();
        engineFree(m_allocator, m_bytes);
        EngineAllocator* allocator = m_allocator;
        engineDelete(allocator, this);
    }

private:
    uint8_t* m_bytes { nullptr };
    uint32_t m_faceIndex;
    FontSource* m_memory { nullptr };
};

} // namespace

FontSource* systemFontSourceCreate(EngineAllocator* allocator, EngineStatus* status, SystemFontService* service, const FontNameRecord& name)
{
    if (*status)
        return nullptr;
    SystemFontLocation location;
    if (!service || !service->locate(toUtf8(name.characters, name.length), name.bold, name.italic, location)) {
        setFirstError(status, statusNoSuchFont);
        return nullptr;
    }
    auto* source = engineNew<SystemFileSource>(allocator, allocator, location.faceIndex);
    if (!source) {
        setFirstError(status, statusSourceMemory);
        return nullptr;
    }
    if (!source->open(status, location.path)) {
        source->destroy();
        return nullptr;
    }
    // Only fonts with outlines the engine draws.
    if (!source->hasTable(status, 0, makeTag('C', 'F', 'F', ' ')) && !source->hasTable(status, 0, makeTag('g', 'l', 'y', 'f'))) {
        setFirstError(status, statusNoOutlines);
        source->destroy();
        return nullptr;
    }
    return source;
}

FontManager* FontManager::create(EngineAllocator* allocator, EngineStatus* status, SystemFontService* service)
{
    auto* manager = engineNew<FontManager>(allocator);
    if (!manager) {
        setFirstError(status, statusManagerMemory);
        return nullptr;
    }
    manager->m_allocator = allocator;
    manager->m_service = service;
    return manager;
}

void FontManager::destroy()
{
    for (Entry* entry = m_entries; entry;) {
        Entry* next = entry->next;
        sfntClose(entry->font);
        entry->source->destroy();
        engineFree(m_allocator, entry->name);
        engineDelete(m_allocator, entry);
        entry = next;
    }
    engineDelete(m_allocator, this);
}

SfntFont* FontManager::findFont(EngineStatus* status, const FontNameRecord& name)
{
    int32_t bold = name.bold ? 1 : 0;
    int32_t italic = name.italic ? 1 : 0;
    for (Entry* entry = m_entries; entry; entry = entry->next) {
        bool sameName = entry->length == name.length && std::equal(name.characters, name.characters + name.length, entry->name);
        if (sameName && entry->bold == bold && entry->italic == italic)
            return entry->font;
    }
    FontSource* source = systemFontSourceCreate(m_allocator, status, m_service, name);
    if (!source)
        return nullptr;
    SfntStyleRequest style { name.characters, name.length, bold, italic };
    SfntFont* font = sfntOpenStyled(m_allocator, status, source, 0, &style);
    if (!font) {
        source->destroy();
        return nullptr;
    }
    auto* copy = engineAllocArray<uint16_t>(m_allocator, name.length);
    auto* entry = copy ? engineNew<Entry>(m_allocator, Entry { copy, name.length, bold, italic, source, font, m_entries }) : nullptr;
    if (!entry) {
        setFirstError(status, copy ? statusEntryMemory : statusNameMemory);
        engineFree(m_allocator, copy);
        sfntClose(font);
        source->destroy();
        return nullptr;
    }
    std::copy(name.characters, name.characters + name.length, copy);
    m_entries = entry;
    return font;
}

void FontManager::purgeFonts()
{
    for (Entry* entry = m_entries; entry; entry = entry->next)
        sfntPurgeTables(entry->font);
}

size_t FontManager::cachedFontCount() const
{
    size_t count = 0;
    for (Entry* entry = m_entries; entry; entry = entry->next)
        ++count;
    return count;
}

} // namespace fontengine
