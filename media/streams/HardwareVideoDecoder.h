#pragma once

// The hardware slot of a stream's video decoding: the decoder a device offers for a codec
// (here AVC), configured with the codec's configuration, fed each sample's codec data with its
// presentation time, and read through a codec handle that holds the finished picture.

#include "codecs/video/VideoCodecHandle.h"

#include <cstdint>
#include <memory>

namespace media {

class HardwareVideoDecoder {
public:
    virtual ~HardwareVideoDecoder() = default;

    // The codec's configuration (AVC: the decoder configuration record); false when refused.
    virtual bool configure(const uint8_t* data, uint32_t length) = 0;
    // One sample's codec data; false when refused.
    virtual bool decode(const uint8_t* data, uint32_t length, int64_t presentationMs) = 0;
    // Makes the next finished picture, in presentation order, the handle's; false when none is.
    virtual bool forward() = 0;
    // The presentation time of the handle's picture.
    virtual int64_t pictureTime() const = 0;
    // The handle holding the last picture forwarded (valid until the next call); null before.
    virtual const glimt::video::VideoCodecHandle* softwareHandle() const = 0;
    // No more input for now: the pictures held back for reordering can be forwarded.
    virtual void endOfInput() = 0;
    virtual const char* describe() const = 0;
};

// The hardware slot for a codec: the platform's decoder, or null when it has none for it.
std::unique_ptr<HardwareVideoDecoder> createHardwareVideoDecoder(uint8_t codec);

} // namespace media
