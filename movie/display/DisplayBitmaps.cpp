/*
 * Each bitmap character is decoded once and its result kept in a map keyed by the character's
 * address. bitmapFor, headerFor and startDecode go through entryFor, which copies the tag and
 * attaches it to a new bitmap; they then build the pixels at once, the header alone, or the pixels
 * on a worker. The decoding and headerOnly flags record what is still owed, and the next bitmapFor
 * call settles them and notes failure.
 */
#include "movie/display/DisplayBitmaps.h"

#include "movie/SCharacter.h"
#include "movie/ScriptPlayer.h"

namespace movie {

DisplayBitmaps::DisplayBitmaps() = default;

DisplayBitmaps::~DisplayBitmaps()
{
    // The bitmaps leave the cache before it goes. Those still shown elsewhere (pending pixels
    // of bitmap data) keep what they have decoded but can no longer decode again nor reach the
    // cache.
    for (auto& [character, entry] : m_entries) {
        // A count of one means that only this map holds the bitmap, so clear() below destroys it
        // while the cache, declared first among the members and so destroyed last, still exists.
        if (!entry.bitmap || entry.bitmap.use_count() == 1)
            continue;
        // Smaller levels can have cache items of their own; clearing the top bitmap's item alone
        // would leave theirs pointing at a cache about to be destroyed.
        for (glimt::bitmap::SBitmapCore* level = entry.bitmap->smallerLevel(); level; level = level->smallerLevel()) {
            if (glimt::bitmap::BitmapCacheItem* item = level->cacheItem()) {
                item->removeFromCache();
                item->cache = nullptr;
            }
        }
        entry.bitmap->setCacheItem(nullptr);
    }
    m_entries.clear();
}

glimt::bitmap::BitmapPlayer& DisplayBitmaps::playerFor(int contentVersion)
{
    std::unique_ptr<glimt::bitmap::BitmapPlayer>& player = m_players[contentVersion];
    if (!player) {
        player = std::make_unique<glimt::bitmap::BitmapPlayer>(m_cache, contentVersion);
        player->setTextureWorkers(m_textureWorkers.get());
    }
    return *player;
}

void DisplayBitmaps::setTextureWorkers(std::shared_ptr<glimt::texture::ZRPWorkers> workers)
{
    // The players hold the workers borrowed: they change before the old workers can go.
    for (auto& [version, player] : m_players)
        player->setTextureWorkers(workers.get());
    m_textureWorkers = std::move(workers);
}

DisplayBitmaps::Entry* DisplayBitmaps::entryFor(const SCharacter& character, bool& made)
{
    made = false;
    if (character.type != CharacterType::Bitmap || !character.data || character.dataLength <= 0
        || character.dataLength == INT32_MAX)
        return nullptr;
    Entry& entry = m_entries[&character];
    // A new entry has a null source, which never equals the non-null data checked above, so first
    // use and a changed data pointer take the same path. Assigning a blank Entry also drops the
    // old flags.
    if (entry.source != character.data) {
        entry = Entry {};
        entry.source = character.data;
        entry.tag = std::make_shared<const std::vector<uint8_t>>(character.data, character.data + character.dataLength);
        entry.bitmap = std::make_shared<glimt::bitmap::SBitmapCore>();
        glimt::bitmap::BitmapCharacter tag { entry.tag, 0, static_cast<uint32_t>(entry.tag->size()), nullptr };
        entry.version = character.owner ? static_cast<int>(character.owner->calcVersion()) : 13;
        glimt::bitmap::attachCharacter(*entry.bitmap, tag);
        made = true;
    }
    return &entry;
}

glimt::bitmap::SBitmapCore* DisplayBitmaps::bitmapFor(const SCharacter& character)
{
    bool made = false;
    Entry* entry = entryFor(character, made);
    if (!entry)
        return nullptr;
    // After headerFor, made is false and headerOnly true, so the pixels are built here; a further
    // call finds the flags clear and returns the stored result. A background decode that already
    // has pixel memory is not built again, but its flags are still settled below.
    if (made || entry->headerOnly || (entry->decoding && !entry->bitmap->hasPixelMemory())) {
        // A queued background decode is waited for; otherwise the pixels are built now.
        glimt::bitmap::BitmapCharacter tag { entry->tag, 0, static_cast<uint32_t>(entry->tag->size()), nullptr };
        glimt::bitmap::buildBits(*entry->bitmap, playerFor(entry->version), &tag, false);
    }
    if (made || entry->decoding || entry->headerOnly) {
        entry->decoding = false;
        entry->headerOnly = false;
        entry->failed
            = !entry->bitmap->hasPixelMemory() || entry->bitmap->getWidth() <= 0 || entry->bitmap->getHeight() <= 0;
    }
    return entry->failed ? nullptr : entry->bitmap.get();
}

std::shared_ptr<glimt::bitmap::SBitmapCore> DisplayBitmaps::headerFor(const SCharacter& character)
{
    bool made = false;
    Entry* entry = entryFor(character, made);
    if (!entry)
        return nullptr;
    // A background decode of it was started: its pixels are waited for.
    if (entry->decoding)
        return bitmapFor(character) ? entry->bitmap : nullptr;
    if (made) {
        glimt::bitmap::BitmapCharacter tag { entry->tag, 0, static_cast<uint32_t>(entry->tag->size()), nullptr };
        glimt::bitmap::buildBits(*entry->bitmap, playerFor(entry->version), &tag, true);
        entry->headerOnly = true;
        // No pixels are asked for yet, so the size alone decides; bitmapFor judges again once it
        // has built them.
        entry->failed = entry->bitmap->getWidth() <= 0 || entry->bitmap->getHeight() <= 0;
    }
    return entry->failed ? nullptr : entry->bitmap;
}

glimt::bitmap::BitmapDecodeJob* DisplayBitmaps::startDecode(const SCharacter& character,
    glimt::bitmap::BitmapDecodeWorker& worker, glimt::bitmap::BitmapDecodeJob::Completion completion)
{
    bool made = false;
    Entry* entry = entryFor(character, made);
    if (!entry || !made)
        return nullptr;
    entry->decoding = true;
    // The completion's capture shares ownership, so the bitmap outlives a clear() of the entries
    // for as long as the job keeps the completion.
    std::shared_ptr<glimt::bitmap::SBitmapCore> kept = entry->bitmap;
    return glimt::bitmap::BitmapDecodeJob::start(*entry->bitmap, playerFor(entry->version), nullptr, worker,
        [kept, completion = std::move(completion)](glimt::bitmap::SBitmapCore& bitmap) {
            if (completion)
                completion(bitmap);
        });
}

} // namespace movie
