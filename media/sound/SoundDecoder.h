#pragma once

#include "media/sound/SoundFormat.h"

#include <cstdint>
#include <memory>

namespace glimt::sound {

// The interface through which every sound format is read. A decoder is started on a
// descriptor and then pulled: decode writes signed 16-bit samples (raw bytes for uncompressed
// 8-bit sounds) in the descriptor's channel layout and answers the sample frames produced; a
// null destination skips that many frames.
class SoundDecoder {
public:
    virtual ~SoundDecoder() = default;

    // Stores the descriptor and its data pointer, then resets.
    virtual void start(SoundDescriptor* descriptor, bool reset, bool countFrames);
    virtual void restart(SoundDescriptor*) { }
    virtual int32_t decode(void* destination, int32_t frames) = 0;
    virtual int status() const { return 0; }
    // Frames synthesised in place of lost data.
    virtual int32_t conceal(int16_t*, int32_t) { return 0; }
    // Frames decodable now.
    virtual int32_t available() { return 0x40000000; }
    virtual int activity() { return 100; }
    // Whether the decoder still reads from that memory.
    virtual bool usesInput(const void*, size_t) const { return false; }
    virtual bool isDrained() const { return false; }
    virtual void reset(SoundDescriptor*, bool) { }

    SoundDescriptor* descriptor() const { return m_descriptor; }

protected:
    SoundDescriptor* m_descriptor { nullptr };
    const uint8_t* m_data { nullptr };
};

// A new decoder for a flags value whose low four bits are zero (the format code shifted left
// by 4), or null: codes 0/3 uncompressed, 1 ADPCM, 2 MP3, 4/5/6 Nellymoser, 7/8 G.711, 11 Speex.
// Generated sound (16) is made by its owner, which holds the ring the decoder reads.
std::unique_ptr<SoundDecoder> createSoundDecoder(uint32_t flagsValue);

// The decoders of one stream, one slot per family, made on first use.
class SoundDecoderCache {
public:
    using Factory = std::unique_ptr<SoundDecoder> (*)(uint32_t);
    explicit SoundDecoderCache(Factory factory = createSoundDecoder)
        : m_factory(factory)
    {
    }
    SoundDecoder* get(uint32_t flagsValue, bool create);

private:
    static int slotOf(uint32_t flagsValue);
    Factory m_factory;
    std::unique_ptr<SoundDecoder> m_slots[6];
};

} // namespace glimt::sound
