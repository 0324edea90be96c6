#pragma once

// The table of video decoders a stream's video may be decoded by, walked in order: the first
// entry for the message's codec that can be made (and opened) decodes it, and when that decoder
// later refuses a message the walk goes on from the entry after it. The standard table has the
// hardware slot for AVC; Sorenson Spark and screen video are decoded by `StreamVideoDecoder`'s
// own software paths, which refuse single pictures but never fail the stream.

#include "media/streams/HardwareVideoDecoder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace media {

enum class VideoDecoderKind { Hardware, Software };

struct VideoDecoderEntry {
    uint8_t codec { 0 };
    VideoDecoderKind kind { VideoDecoderKind::Software };
    // Makes the decoder; null when it cannot be had (the walk goes on).
    std::function<std::unique_ptr<HardwareVideoDecoder>()> create;
};

// What the stream asks of the walk.
struct VideoDecoderChoice {
    // Hardware entries are passed over.
    bool skipHardware { false };
    // A decoder whose description names the chip maker "Broadcom" is let go and the walk goes
    // on (displays whose drivers mishandle its pictures ask for this).
    bool refuseBroadcom { false };
};

class VideoDecoderFactory {
public:
    explicit VideoDecoderFactory(std::vector<VideoDecoderEntry> entries);

    // The player's table: the platform's AVC decoder in the hardware slot.
    static const VideoDecoderFactory& standard();

    // The first decoder for codec from entry firstIndex on, with its entry's index in index;
    // null (index -1) when no entry left gives one.
    std::unique_ptr<HardwareVideoDecoder> create(
        uint8_t codec, int32_t firstIndex, const VideoDecoderChoice& choice, int32_t& index) const;

    size_t size() const { return m_entries.size(); }

private:
    std::vector<VideoDecoderEntry> m_entries;
};

} // namespace media
