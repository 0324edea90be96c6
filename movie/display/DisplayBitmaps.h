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
    // The character's bitmap with its header only (size and alpha), its tag still undecoded
    // unless it was decoded before: the pending pixels of a BitmapData made from it, decoded
    // on their first use. Shared so that it outlives the movie; null for a character that is
    // not a bitmap or whose header cannot be read.
    std::shared_ptr<glimt::bitmap::SBitmapCore> headerFor(const SCharacter& character);
    // Starts decoding the character's pixels on the worker, so that they are there when first
    // drawn; the completion runs on the main thread when the worker's completions run. Null
    // for a character that is not a bitmap, or whose bitmap exists already.
    glimt::bitmap::BitmapDecodeJob* startDecode(const SCharacter& character, glimt::bitmap::BitmapDecodeWorker& worker,
        glimt::bitmap::BitmapDecodeJob::Completion completion);
    // Forgets every bitmap (the movies that defined them are going).
    void clear() { m_entries.clear(); }
    glimt::bitmap::BitmapCache& cache() { return m_cache; }
    // The workers that texture characters spread their parse over, kept while these bitmaps
    // live; null for none.
    void setTextureWorkers(std::shared_ptr<glimt::texture::ZRPWorkers> workers);

private:
    struct Entry {
        // The character's tag, header included, and where it came from: a new character at the
        // same address is decoded afresh.
        std::shared_ptr<const std::vector<uint8_t>> tag;
        const uint8_t* source { nullptr };
        // Shared with a background decode of it, which keeps it while the decode lives.
        std::shared_ptr<glimt::bitmap::SBitmapCore> bitmap;
        int version { 0 };
        bool failed { false };
        // A background decode was started: the first use waits for it.
        bool decoding { false };
        // Only the header was built: bitmapFor builds the pixels.
        bool headerOnly { false };
    };
    glimt::bitmap::BitmapPlayer& playerFor(int contentVersion);
    // The entry of a bitmap character, made afresh (its tag copied and attached) when new.
    Entry* entryFor(const SCharacter& character, bool& made);

    glimt::bitmap::BitmapCache m_cache;
    std::shared_ptr<glimt::texture::ZRPWorkers> m_textureWorkers;
    std::map<int, std::unique_ptr<glimt::bitmap::BitmapPlayer>> m_players;
    std::map<const SCharacter*, Entry> m_entries;
};

} // namespace movie
