#pragma once

#include "bitmap/BitmapCache.h"
#include "bitmap/MovieBitmaps.h"
#include "bitmap/SBitmapCore.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace movie {

struct SCharacter;

// The decoded pixels of the bitmap characters that shapes fill with. A character's tag is
// copied out of its movie on first use and decoded through the bitmap store; a tag that does
// not decode is remembered and answers null from then on.
class DisplayBitmaps {
public:
    DisplayBitmaps();
    ~DisplayBitmaps();
    DisplayBitmaps(const DisplayBitmaps&) = delete;
    DisplayBitmaps& operator=(const DisplayBitmaps&) = delete;

    // Null for a character that is not a bitmap or whose pixels cannot be decoded.
    glimt::bitmap::SBitmapCore* bitmapFor(const SCharacter& character);
    // Forgets every bitmap (the movies that defined them are going).
    void clear() { m_entries.clear(); }
    glimt::bitmap::BitmapCache& cache() { return m_cache; }

private:
    struct Entry {
        // The character's tag, header included, and where it came from: a new character at the
        // same address is decoded afresh.
        std::shared_ptr<const std::vector<uint8_t>> tag;
        const uint8_t* source { nullptr };
        std::unique_ptr<glimt::bitmap::SBitmapCore> bitmap;
        bool failed { false };
    };
    glimt::bitmap::BitmapPlayer& playerFor(int contentVersion);

    glimt::bitmap::BitmapCache m_cache;
    std::map<int, std::unique_ptr<glimt::bitmap::BitmapPlayer>> m_players;
    std::map<const SCharacter*, Entry> m_entries;
};

} // namespace movie
