// Font names and code tables: records of (code choice, length, body) become font and
// font-information tags of a movie; every font of the loaded movie then gives its name, the
// code of each glyph, and searches of its table for every code it read and for units of the
// input.
#include "movie/FontCodeTable.h"
#include "movie/fuzz/FuzzSupport.h"

namespace {

// Keeps the reads observable, so that none is optimised away.
volatile uint32_t g_sink;

void readFont(const movie::SCharacter& font, const uint8_t* data, size_t size)
{
    g_sink = g_sink + static_cast<uint32_t>(movie::classicFontName(font).size());
    movie::FontCodeTable table(&font);
    // A glyph count is at most 65535; the searches of a few thousand keep one input quick.
    for (uint32_t glyph = 0; glyph < 4096; ++glyph) {
        char16_t code = 0;
        if (!table.code(glyph, code))
            break;
        g_sink = g_sink + table.contains(code);
    }
    for (size_t i = 0; i + 1 < size && i < 512; i += 2)
        g_sink = g_sink + table.contains(uint32_t(data[i]) | uint32_t(data[i + 1]) << 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint16_t codes[] = { 10, 13, 48, 62, 75, 91, 11 };
    std::vector<uint8_t> tags = movie::fuzz::tagsFromRecords(data, size, codes, 7);
    std::vector<uint8_t> bytes = movie::fuzz::movieAround(tags.data(), tags.size(), 6 + (size & 7));
    movie::fuzz::loadThen(bytes, 0, false, {}, [&](movie::ScriptPlayer& movie, movie::PlayerContext&) {
        movie.forEachCharacter([&](const movie::SCharacter& character) {
            if (character.type == movie::CharacterType::Font)
                readFont(character, data, size);
        });
        for (bool compact : { false, true }) {
            movie.forEachNamedFont(compact, [&](const std::string& key, movie::SCharacter*) {
                if (movie::SCharacter* font = movie.findFontByKey(key, compact))
                    readFont(*font, data, size);
            });
        }
    });
    return 0;
}
