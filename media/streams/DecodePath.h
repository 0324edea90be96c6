#pragma once

// Which way a stream's media is decoded, chosen at every setup of its decoders. The hardware path
// (a device decoder keeps the media clock and draws through the display's own surface) is asked
// for by a `Video` display shown through a stage video plane (bit 6 of its render flags), or by an
// engine that plays AVC and AAC on the device; every other stream decodes in software, its clock
// kept from the sound output. The hardware path is first offered to a stub pipeline that has no
// decoders, and so falls to the decoder pipeline: one whose decode kind has bit 0x04 decodes in
// software and may try a device decoder, any other decodes in software. A software pipeline
// therefore never keeps the hardware path; nothing is reported, the stream plays in software.

#include <cstdint>

namespace media {

enum DecodeMode : uint32_t {
    kHardwareDecoding = 1,
    kSoftwareDecoding = 2,
    // Software decoding that may try a device decoder; a configuration it fails falls back to
    // software decoding once.
    kHardwareTrialDecoding = 4,
};

struct DecodePathRequest {
    static constexpr uint32_t kNoFormat = 2048;
    static constexpr uint32_t kStageVideoFlag = 0x40;
    // The display is a 3D video texture: its pictures go to the texture's surface.
    static constexpr uint32_t kVideoTextureFlag = 0x80;

    // A `Video` display is attached, with its render flags.
    bool display { false };
    uint32_t displayFlags { 0 };
    // The engine plays AVC and AAC on the device.
    bool deviceEngine { false };
    // The formats found: the video codec and the sound format (its byte with the low nibble 0).
    uint32_t videoCodec { kNoFormat };
    uint32_t audioFormat { kNoFormat };
    // An earlier hardware failure moved the play to software decoding for good.
    bool forceSoftware { false };
};

// The decode kind a pipeline reports that may try a device decoder.
constexpr uint32_t kDecodeKindTriesHardware = 0x04;

// The stream's display is drawn through the stage video plane.
bool rendersToStageVideo(const DecodePathRequest& request);
// The mode asked for before a pipeline exists.
uint32_t requestedDecodeMode(const DecodePathRequest& request);
// The mode the stream decodes in through a pipeline of this decode kind.
uint32_t chooseDecodeMode(const DecodePathRequest& request, uint32_t pipelineDecodeKind);

} // namespace media
