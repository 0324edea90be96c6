#pragma once

// A media message as the decoder pipeline takes it: its kind of sample, time, the class of its
// picture and how its codec data starts. Shared (its count is atomic): the pipeline's decoder
// threads, the replay buffer and the configuration samples the feeder keeps may hold the same
// sample; the message it wraps lives as long as the sample.

#include "net/connections/rtmp/MediaTag.h"

#include <cstdint>
#include <memory>

namespace media {

struct MediaSample {
    enum Type : uint32_t {
        kAudio = 8,
        kVideo = 9,
        // An audio gap marker: silence from its time on, no data.
        kAudioGap = 10,
        kAudioFormatChange = 11,
        kVideoFormatChange = 12,
        kScriptData = 18,
    };
    // Frame classes: the picture kinds of the video header's frame type, and 4 for a decoder
    // configuration (an AAC or AVC sequence header, an AVC end of sequence).
    enum FrameClass : int32_t {
        kOther = 0,
        kKeyFrame = 1,
        kInterFrame = 2,
        kDisposableFrame = 3,
        kConfiguration = 4,
    };
    // Codec classes: the bytes of header before the codec data.
    enum CodecClass : uint32_t {
        kNoCodec = 0,
        kPlain = 1,
        kAudioWithConfiguration = 2,
        kAvc = 5,
    };

    uint32_t type { kAudio };
    uint32_t timeMs { 0 };
    uint32_t length { 0 };
    int32_t frameClass { kOther };
    uint32_t codecClass { kNoCodec };
    // The codec id of a format change sample.
    uint32_t codecId { 0 };
    std::unique_ptr<netconn::MediaTag> tag;

    const uint8_t* data() const { return tag ? tag->data() : nullptr; }
    bool isAudio() const { return type == kAudio || type == kAudioGap; }
    // The message's presentation time (an AVC picture's composition offset added), else the
    // sample's time.
    int64_t presentationTime() const;
};

// The frame class of a video message's header byte (the frame type in its high nibble).
int32_t frameClassOfVideoHeader(uint8_t header);

} // namespace media
