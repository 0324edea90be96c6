#pragma once

// System fonts by family name: a narrow service that finds the file of an installed font, a
// source over it, and the manager that opens, caches and purges the fonts it was asked for.

#include "text/fonts/engine/SfntFont.h"

#include <string>
#include <vector>

namespace fontengine {

class FallbackFontTable;

// How callers name a font: UTF-16 family name, and whether bold and italic are wanted.
struct FontNameRecord {
    const uint16_t* characters;
    uint32_t length;
    int32_t bold;
    int32_t italic;
};

struct SystemFontLocation {
    std::string path;
    uint32_t faceIndex { 0 };
};

// Finds installed fonts. The platform's font service implements it (fontconfig on Linux).
class SystemFontService {
public:
    virtual ~SystemFontService() = default;
    // The file of the installed font whose family is the requested one (not a substitute).
    virtual bool locate(const std::string& familyUtf8, bool bold, bool italic, SystemFontLocation& location) = 0;
    // The family the service shows for a name it may not have (a generic name such as
    // "sans-serif", or a missing family): its best substitute. False when there is none.
    virtual bool substitute(const std::string& /*familyUtf8*/, std::string& /*resolved*/) { return false; }
    // The installed families, each once, sorted; none when the service cannot list them.
    virtual std::vector<std::string> families() { return {}; }
};

// The fontconfig service; null when fontconfig cannot be initialised.
SystemFontService* fontconfigFontServiceCreate();
void fontconfigFontServiceDestroy(SystemFontService* service);

// A source over an installed font's file (device flag 1). The file's bytes are owned by the
// source.
FontSource* systemFontSourceCreate(EngineAllocator* allocator, EngineStatus* status, SystemFontService* service, const FontNameRecord& name);

// The name a family is installed under for a style: "Arial" bold and italic is
// "Arial-BoldItalicMT". Null when the family has no row in the alias table or no name in that
// style's column. Only names of at most 31 ASCII characters are looked up.
const char* fontNameAlias(const uint16_t* characters, uint32_t length, bool bold, bool italic);

// Registers the system's fallback fonts by script and block group, per locale. The references
// are name records the table's owner resolves through the font manager; they are constant data,
// so the table is destroyed without a release callback.
void registerFallbackFonts(FallbackFontTable* table, EngineStatus* status);

class FontManager {
public:
    static FontManager* create(EngineAllocator* allocator, EngineStatus* status, SystemFontService* service);
    void destroy();
    // The opened system font of that name and style, from the cache or newly opened; null when
    // no such font is installed. The name is first rewritten through the alias table.
    SfntFont* findFont(EngineStatus* status, const FontNameRecord& name);
    // Drops the table data of every cached font (memory pressure).
    void purgeFonts();
    size_t cachedFontCount() const;

private:
    struct Entry {
        uint16_t* name; // a copy, from the allocator
        uint32_t length;
        int32_t bold;
        int32_t italic;
        FontSource* source;
        SfntFont* font;
        Entry* next;
    };
    FontNameRecord aliasLookupOrSelf(const FontNameRecord& name);

    EngineAllocator* m_allocator { nullptr };
    SystemFontService* m_service { nullptr };
    // The last alias result, widened: the record aliasLookupOrSelf returns points here.
    uint16_t m_aliasBuffer[32] {};
    Entry* m_entries { nullptr };
};

} // namespace fontengine
