/*
 * Turns a font name and style into an open font and keeps it for later requests. findFont maps the
 * name through the alias table, searches the list of open entries, and on a miss has the font
 * service locate a file, loads it whole into memory, opens it and links a new entry. Entries last
 * until the manager is destroyed; a purge drops only their table data. The same file fills the
 * layout engine's fallback table with static name records, which later come back to findFont as
 * requests. The entry list and alias buffer have no lock here, so callers must not use one manager
 * from two threads at once.
 */
#include "text/fonts/system/FontManager.h"

#include "text/fonts/layout/FallbackFontTable.h"
#include "text/fonts/layout/UnicodeProperties.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <fstream>

namespace fontengine {

namespace {

// All of these have a nonzero low byte, which is what makes FontEngineHost::scriptErrorFor count a
// status as a failure.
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
        // Joins a surrogate pair into one code point, and ++i consumes the second half. D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The length test comes before the read of
        // the next unit, so a high surrogate at the end reads nothing beyond the array.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && characters[i + 1] >= 0xDC00 && characters[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (characters[++i] - 0xDC00);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            // The lead byte carries the high bits and each following byte six more: U+00E9 becomes
            // C3 A9.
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
    // A failure may leave the object half filled. The caller then calls destroy, which releases
    // whatever was obtained so far.
    bool open(EngineStatus* status, const std::string& path)
    {
        // Opening at the end makes tellg return the file size; the seek back to 0 before the read
        // depends on this. A file that cannot be opened and an empty one both end up as a size of
        // 0 and the same error.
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
        // A short read also sets the stream's fail state, so a file that shrank after it was
        // measured is rejected here.
        if (!in) {
            setFirstError(status, statusNoSuchFont);
            return false;
        }
        m_memory = memorySourceCreate(m_allocator, status, m_bytes, uint64_t(size), 1, nullptr);
        return m_memory != nullptr;
    }
    // The face index passed in is ignored. The service already chose a face, possibly inside a
    // collection, so callers use 0 and m_faceIndex selects the real one.
    const uint8_t* getTableBytes(EngineStatus* status, uint32_t, uint32_t tag, uint64_t* length) override
    {
        return m_memory->getTableBytes(status, m_faceIndex, tag, length);
    }
    bool hasTable(EngineStatus* status, uint32_t, uint32_t tag) override { return m_memory->hasTable(status, m_faceIndex, tag); }
    uint64_t tableLength(EngineStatus* status, uint32_t, uint32_t tag) override { return m_memory->tableLength(status, m_faceIndex, tag); }
    void destroy() override
    {
        // The memory source goes before the bytes it was created over. It is null when open failed
        // early.
        if (m_memory)
            m_memory->destroy();
        engineFree(m_allocator, m_bytes);
        // Copied out so that no member is needed while the object itself is being deleted.
        EngineAllocator* allocator = m_allocator;
        engineDelete(allocator, this);
    }

private:
    uint8_t* m_bytes { nullptr };
    uint32_t m_faceIndex;
    FontSource* m_memory { nullptr };
};

// Family names and the names their styles are installed under, sorted by family name in byte
// order for the binary search.
struct FontAlias {
    // A null style means there is no installed name for it, as with an italic Geeza Pro. The
    // lookup then yields null and the font is requested under the name it was asked for.
    const char* family;
    const char* regular;
    const char* bold;
    const char* italic;
    const char* boldItalic;
};

// The comparison is case-sensitive, so "arial" finds no row. A new row has to go in its sorted
// place, or the search may miss it and its neighbours. Family names must be ASCII and at most 31
// characters long to be found.
constexpr FontAlias kFontAliases[] = {
    { "American Typewriter", "AmericanTypewriter", "AmericanTypewriter-Bold", nullptr, nullptr },
    { "Arial", "ArialMT", "Arial-BoldMT", "Arial-ItalicMT", "Arial-BoldItalicMT" },
    { "Arial Hebrew", "ArialHebrew", "ArialHebrew-Bold", nullptr, nullptr },
    { "Arial Rounded MT Bold", "ArialRoundedMTBold", nullptr, nullptr, nullptr },
    { "Arial Unicode MS", "ArialUnicodeMS", nullptr, nullptr, nullptr },
    { "Courier", "Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique" },
    { "Courier New", "CourierNewPSMT", "CourierNewPS-BoldMT", "CourierNewPS-ItalicMT", "CourierNewPS-BoldItalicMT" },
    { "DB LCD Temp", "DBLCDTempBlack", nullptr, nullptr, nullptr },
    { "Geeza Pro", "GeezaPro", "GeezaPro-Bold", nullptr, nullptr },
    { "Georgia", "Georgia", "Georgia-Bold", "Georgia-Italic", "Georgia-BoldItalic" },
    { "Heiti J", "STHeitiJ-Light", "STHeitiJ-Medium", nullptr, nullptr },
    { "Heiti K", "STHeitiK-Light", "STHeitiK-Medium", nullptr, nullptr },
    { "Heiti SC", "STHeitiSC-Light", "STHeitiSC-Medium", nullptr, nullptr },
    { "Heiti TC", "STHeitiTC-Light", "STHeitiTC-Medium", nullptr, nullptr },
    { "Helvetica", "Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique" },
    { "Helvetica Neue", "HelveticaNeue", "HelveticaNeue-Bold", nullptr, nullptr },
    { "Hiragino Kaku Gothic ProN", "HiraKakuProN-W3", "HiraKakuProN-W6", nullptr, nullptr },
    { "Marker Felt", "MarkerFelt-Thin", "MarkerFelt-Wide", nullptr, nullptr },
    { "SFUIText", ".SFUIText-Regular", ".SFUIText-Bold", ".SFUIText-Italic", ".SFUIText-BoldItalic" },
    { "Thonburi", "Thonburi", "Thonburi-Bold", nullptr, nullptr },
    { "Times New Roman", "TimesNewRomanPSMT", "TimesNewRomanPS-BoldMT", "TimesNewRomanPS-ItalicMT", "TimesNewRomanPS-BoldItalicMT" },
    { "Trebuchet MS", "TrebuchetMS", "TrebuchetMS-Bold", "TrebuchetMS-Italic", "Trebuchet-BoldItalic" },
    { "Verdana", "Verdana", "Verdana-Bold", "Verdana-Italic", "Verdana-BoldItalic" },
};

// The fallback fonts, named by family with no style.
enum FallbackFont {
    // The values index kFallbackFontNames and the records built from it, so the enum and the name
    // list must keep the same order.
    TimesNewRoman, AppleSDGothicNeo, ArialUnicode, Thonburi, HeitiTC, HeitiSC, HiraginoKakuGothic, HeitiJ, HeitiK,
    // The eight fonts from BanglaSangam to MalayalamSangam must stay consecutive and in this
    // order, because registerFallbackFonts computes them from block groups 11 to 18. Group 14, for
    // example, gives BanglaSangam + 3, which is OriyaSangam.
    BanglaSangam, Gurmukhi, GujaratiSangam, OriyaSangam, TamilSangam, TeluguSangam, KannadaSangam, MalayalamSangam,
    DevanagariSangam, FallbackFontCount
};

// The array size is fixed by the enum. An enumerator added without a name would leave a null
// pointer here, which the string_view in fallbackFontRecords cannot be built from.
constexpr const char16_t* kFallbackFontNames[FallbackFontCount] = { u"Times New Roman", u"AppleSDGothicNeo-Regular",
    u"Arial Unicode MS", u"Thonburi", u"Heiti TC", u"Heiti SC", u"Hiragino Kaku Gothic ProN", u"Heiti J", u"Heiti K",
    u"Bangla Sangam MN", u"Gurmukhi MN", u"Gujarati Sangam MN", u"Oriya Sangam MN", u"Tamil Sangam MN",
    u"Telugu Sangam MN", u"Kannada Sangam MN", u"Malayalam Sangam MN", u"Devanagari Sangam MN" };

const FontNameRecord* fallbackFontRecords()
{
    // Built once and never moved or freed, because the fallback table is given the addresses of
    // these records and the resolver reads them long after registration. The characters are those
    // of the string literals, which also last for the whole process.
    static const auto records = [] {
        std::array<FontNameRecord, FallbackFontCount> out {};
        for (size_t i = 0; i < FallbackFontCount; ++i) {
            std::u16string_view name = kFallbackFontNames[i];
            out[i] = { reinterpret_cast<const uint16_t*>(name.data()), uint32_t(name.size()), 0, 0 };
        }
        return out;
    }();
    return records.data();
}

// The locales the fallback registrations are keyed by.
enum FallbackLocale { AnyLocale, ZhHK, ZhTW, ZhMO, ZhCN, Japanese, Korean };

struct FallbackRegistration {
    bool byScript; // else by block group
    // Every code is combined with every font of the row: two codes and two fonts make four
    // registrations, with the fonts of each code added in list order.
    std::vector<uint32_t> codes;
    FallbackLocale locale;
    std::vector<FallbackFont> fonts;
};

// The order matters: the fonts of one code and locale are tried in the order they were added.
const std::vector<FallbackRegistration>& fallbackRegistrations()
{
    static const std::vector<FallbackRegistration> registrations = {
        { true, { ScriptArab, ScriptCyrl, ScriptGrek, ScriptHebr, ScriptLatn }, AnyLocale, { TimesNewRoman } },
        { true, { ScriptHang }, AnyLocale, { AppleSDGothicNeo, TimesNewRoman } },
        { true, { ScriptArmn, ScriptGeor }, AnyLocale, { ArialUnicode } },
        { true, { ScriptThai }, AnyLocale, { Thonburi, ArialUnicode } },
        { true, { ScriptLaoo }, AnyLocale, { ArialUnicode } },
        { false, { 0, 1, 2, 5, 6 }, AnyLocale, { TimesNewRoman } },
        { false, { 20 }, AnyLocale, { Thonburi, ArialUnicode } },
        { false, { 21 }, AnyLocale, { ArialUnicode } },
        { false, { 47, 46 }, AnyLocale, { TimesNewRoman } },
    };
    return registrations;
}

// The East Asian block groups, each registered for every locale in turn.
constexpr uint32_t kEastAsianGroups[] = { 44, 45, 46, 47, 60, 56, 55, 61, 96, 52 };

} // namespace

// Returns the installed name for a family and style, or null when the family is unknown or lacks
// that style. The result points at a string literal and needs no release.
const char* fontNameAlias(const uint16_t* characters, uint32_t length, bool bold, bool italic)
{
    // 31 characters plus the terminator fill the buffer below exactly.
    if (length > 31)
        return nullptr;
    char ascii[32];
    for (uint32_t i = 0; i < length; ++i) {
        // The table holds only ASCII names, so one character outside that range already rules out
        // a match.
        if (characters[i] >= 128)
            return nullptr;
        ascii[i] = char(characters[i]);
    }
    ascii[length] = 0;
    const FontAlias* end = std::end(kFontAliases);
    // lower_bound yields the first row not below the name, which need not be equal to it, hence
    // the second comparison. "Arial Black" lands on "Arial Hebrew" and is turned down there.
    const FontAlias* row = std::lower_bound(std::begin(kFontAliases), end, ascii,
        [](const FontAlias& entry, const char* name) { return std::strcmp(entry.family, name) < 0; });
    if (row == end || std::strcmp(row->family, ascii) != 0)
        return nullptr;
    if (bold)
        return italic ? row->boldItalic : row->bold;
    return italic ? row->italic : row->regular;
}

// The order of the calls to add is the order of preference within one code and locale, so moving a
// block of registrations changes which font is tried first.
void registerFallbackFonts(FallbackFontTable* table, EngineStatus* status)
{
    if (!table)
        return;
    // The order has to follow FallbackLocale, whose values index this array.
    const LanguageEntry* locales[] = { languageFromTag("", 0), languageFromTag("zh_HK", 5), languageFromTag("zh_TW", 5),
        languageFromTag("zh_MO", 5), languageFromTag("zh_CN", 5), languageFromTag("ja", 2), languageFromTag("ko", 2) };
    const FontNameRecord* records = fallbackFontRecords();
    auto add = [&](bool byScript, uint32_t code, FallbackLocale locale, FallbackFont font) {
        // The table takes an untyped pointer, so const is cast away here; resolveFallbackFont
        // casts it back to a const record.
        void* reference = const_cast<FontNameRecord*>(&records[font]);
        if (byScript)
            table->addForScript(status, code, locales[locale], reference);
        else
            table->addForBlock(status, code, locales[locale], reference);
    };
    auto addAll = [&](const FallbackRegistration& registration) {
        for (uint32_t code : registration.codes) {
            for (FallbackFont font : registration.fonts)
                add(registration.byScript, code, registration.locale, font);
        }
    };
    for (const FallbackRegistration& registration : fallbackRegistrations())
        addAll(registration);
    // Each group gets the regional fonts for its five East Asian locales first. The last inner
    // loop then adds a general list for AnyLocale.
    for (uint32_t group : kEastAsianGroups) {
        for (FallbackLocale chinese : { ZhHK, ZhTW, ZhMO })
            add(false, group, chinese, HeitiTC);
        add(false, group, ZhCN, HeitiSC);
        add(false, group, Japanese, HiraginoKakuGothic);
        add(false, group, Japanese, HeitiJ);
        add(false, group, Korean, AppleSDGothicNeo);
        add(false, group, Korean, HeitiK);
        for (FallbackFont font : { TimesNewRoman, HeitiTC, HeitiSC, HiraginoKakuGothic })
            add(false, group, AnyLocale, font);
    }
    add(false, 57, ZhCN, HeitiSC);
    add(false, 57, AnyLocale, HeitiTC);
    // Added after the loop above so that Arial Unicode comes as a last resort. Group 44 for
    // AnyLocale ends up with Times New Roman, Heiti TC, Heiti SC, Hiragino Kaku Gothic and then
    // Arial Unicode.
    static const std::vector<FallbackRegistration> rest = {
        { false, { 58, 53 }, AnyLocale, { HiraginoKakuGothic } },
        { false, { 6, 48, 45, 44, 47, 46, 60 }, AnyLocale, { ArialUnicode } },
    };
    for (const FallbackRegistration& registration : rest)
        addAll(registration);
    // Groups 11 to 18 take one Indic font each, in order; group 10 is Devanagari.
    for (uint32_t group = 11; group <= 18; ++group)
        add(false, group, AnyLocale, FallbackFont(BanglaSangam + (group - 11)));
    add(false, 10, AnyLocale, DevanagariSangam);
}

// On success the caller owns the returned source and must destroy it. Each failure path below
// releases what was made and returns null.
FontSource* systemFontSourceCreate(EngineAllocator* allocator, EngineStatus* status, SystemFontService* service, const FontNameRecord& name)
{
    // An error already in status stops the work before the service is asked, and that earlier
    // error is what the caller keeps.
    if (*status)
        return nullptr;
    SystemFontLocation location;
    // A missing service is reported in the same way as a font that is not installed.
    if (!service || !service->locate(toUtf8(name.characters, name.length), name.bold, name.italic, location)) {
        setFirstError(status, statusNoSuchFont);
        return nullptr;
    }
    auto* source = engineNew<SystemFileSource>(allocator, allocator, location.faceIndex);
    if (!source) {
        setFirstError(status, statusSourceMemory);
        return nullptr;
    }
    // open has already recorded its error, so only the cleanup remains.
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
    // The next pointer is read before the entry is deleted, and each font closes before the source
    // it reads from. Font pointers handed out by findFont end here.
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

// When an alias is found, the record returned points into m_aliasBuffer, which the next such call
// overwrites. Anyone keeping the name has to copy it, as findFont does for its entry. The style
// flags are carried over, so bold "Arial" becomes "Arial-BoldMT" with bold still set.
FontNameRecord FontManager::aliasLookupOrSelf(const FontNameRecord& name)
{
    const char* alias = fontNameAlias(name.characters, name.length, name.bold, name.italic);
    if (!alias)
        return name;
    uint32_t length = 0;
    // No terminator is written, because the length travels in the record.
    for (; alias[length] && length < 31; ++length)
        m_aliasBuffer[length] = uint8_t(alias[length]);
    return FontNameRecord { m_aliasBuffer, length, name.bold, name.italic };
}

// The manager keeps ownership of the returned font, so callers must not close it. Failed lookups
// are not remembered: asking again for a missing font goes back to the service.
SfntFont* FontManager::findFont(EngineStatus* status, const FontNameRecord& asked)
{
    // The cache is keyed by the mapped name, so bold "Arial" and bold "Arial-BoldMT" share one
    // entry.
    FontNameRecord name = aliasLookupOrSelf(asked);
    // Reduced to 0 or 1 so that flags with different nonzero values compare equal to those stored
    // in an entry.
    int32_t bold = name.bold ? 1 : 0;
    int32_t italic = name.italic ? 1 : 0;
    for (Entry* entry = m_entries; entry; entry = entry->next) {
        // Lengths are compared first, which keeps std::equal from reading past the end of a
        // shorter stored name.
        bool sameName = entry->length == name.length && std::equal(name.characters, name.characters + name.length, entry->name);
        if (sameName && entry->bold == bold && entry->italic == italic)
            return entry->font;
    }
    FontSource* source = systemFontSourceCreate(m_allocator, status, m_service, name);
    if (!source)
        return nullptr;
    SfntStyleRequest style { name.characters, name.length, bold, italic };
    SfntFont* font = sfntOpenStyled(m_allocator, status, source, 0, &style);
    // From here until the entry is linked, nothing else owns the source, so each failure has to
    // release it by hand.
    if (!font) {
        source->destroy();
        return nullptr;
    }
    auto* copy = engineAllocArray<uint16_t>(m_allocator, name.length);
    // The new entry already has the current head as its next, so the assignment to m_entries
    // further down completes the link. Its name array is still unfilled at this point.
    auto* entry = copy ? engineNew<Entry>(m_allocator, Entry { copy, name.length, bold, italic, source, font, m_entries }) : nullptr;
    if (!entry) {
        // A null copy means the name allocation failed; otherwise it was the entry.
        setFirstError(status, copy ? statusEntryMemory : statusNameMemory);
        engineFree(m_allocator, copy);
        sfntClose(font);
        source->destroy();
        return nullptr;
    }
    // Filled before the entry joins the list, so a search never compares against an unset name.
    std::copy(name.characters, name.characters + name.length, copy);
    m_entries = entry;
    return font;
}

// Entries and their fonts stay in the list, so a later findFont for the same name still hits and
// does not load the file again.
void FontManager::purgeFonts()
{
    for (Entry* entry = m_entries; entry; entry = entry->next)
        sfntPurgeTables(entry->font);
}

// Walks the whole list, and fonts whose tables were purged still count.
size_t FontManager::cachedFontCount() const
{
    size_t count = 0;
    for (Entry* entry = m_entries; entry; entry = entry->next)
        ++count;
    return count;
}

} // namespace fontengine
