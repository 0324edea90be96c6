/*
 * Picks a stream's decoder by walking a fixed table from a given entry and reports which entry
 * gave it. The caller resumes after a decoder that gave up by passing that index plus one; with
 * the one-entry standard table, a start at 1 finds nothing and gives null.
 */
#include "media/streams/VideoDecoderFactory.h"

#include "media/streams/MessageQueue.h"

#include <cstring>

namespace media {

VideoDecoderFactory::VideoDecoderFactory(std::vector<VideoDecoderEntry> entries)
    : m_entries(std::move(entries))
{
}

const VideoDecoderFactory& VideoDecoderFactory::standard()
{
    static const VideoDecoderFactory table({
        { kAvcCodecId, VideoDecoderKind::Hardware, [] { return createHardwareVideoDecoder(kAvcCodecId); } },
    });
    return table;
}

std::unique_ptr<HardwareVideoDecoder> VideoDecoderFactory::create(
    uint8_t codec, int32_t firstIndex, const VideoDecoderChoice& choice, int32_t& index) const
{
    // Set before the walk so that running off the table leaves -1; a negative firstIndex starts at
    // entry 0.
    index = -1;
    for (size_t i = size_t(firstIndex < 0 ? 0 : firstIndex); i < m_entries.size(); ++i) {
        const VideoDecoderEntry& entry = m_entries[i];
        if (entry.codec != codec || !entry.create)
            continue;
        if (choice.skipHardware && entry.kind == VideoDecoderKind::Hardware)
            continue;
        std::unique_ptr<HardwareVideoDecoder> decoder = entry.create();
        if (!decoder)
            continue;
        // The description can only be asked of a decoder already made, so a refused one is
        // destroyed by the continue before the next entry is tried. A null description is
        // accepted.
        const char* description = decoder->describe();
        if (choice.refuseBroadcom && description && std::strstr(description, "Broadcom"))
            continue;
        index = int32_t(i);
        return decoder;
    }
    return nullptr;
}

} // namespace media
