#include "movie/display/DisplayBitmaps.h"

#include "movie/SCharacter.h"
#include "movie/ScriptPlayer.h"

namespace movie {

DisplayBitmaps::DisplayBitmaps() = default;

DisplayBitmaps::~DisplayBitmaps()
{
    // The bitmaps leave the cache before it goes.
    m_entries.clear();
}

glimt::bitmap::BitmapPlayer& DisplayBitmaps::playerFor(int contentVersion)
{
    std::unique_ptr<glimt::bitmap::BitmapPlayer>& player = m_players[contentVersion];
    if (!player)
        player = std::make_unique<glimt::bitmap::BitmapPlayer>(m_cache, contentVersion);
    return *player;
}

glimt::bitmap::SBitmapCore* DisplayBitmaps::bitmapFor(const SCharacter& character)
{
    if (character.type != CharacterType::Bitmap || !character.data || character.dataLength <= 0
        || character.dataLength == INT32_MAX)
        return nullptr;
    Entry& entry = m_entries[&character];
    if (entry.source != character.data) {
        entry = Entry {};
        entry.source = character.data;
        entry.tag = std::make_shared<const std::vector<uint8_t>>(character.data, character.data + character.dataLength);
        entry.bitmap = std::make_unique<glimt::bitmap::SBitmapCore>();
        glimt::bitmap::BitmapCharacter tag { entry.tag, 0, static_cast<uint32_t>(entry.tag->size()), nullptr };
        int version = character.owner ? static_cast<int>(character.owner->calcVersion()) : 13;
        glimt::bitmap::attachCharacter(*entry.bitmap, tag);
        glimt::bitmap::buildBits(*entry.bitmap, playerFor(version), &tag, false);
        entry.failed = !entry.bitmap->hasPixelMemory() || entry.bitmap->getWidth() <= 0 || entry.bitmap->getHeight() <= 0;
    }
    return entry.failed ? nullptr : entry.bitmap.get();
}

} // namespace movie
