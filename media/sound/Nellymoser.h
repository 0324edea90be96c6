#pragma once

#include "media/sound/SoundDecoder.h"

#include <cstdint>
#include <memory>

namespace glimt::sound {

// The Nellymoser speech codec: 256 signed 16-bit samples to one 64-byte packet and back, at
// whatever rate the caller's stream uses. Each packet holds two 128-sample blocks of a sine-
// windowed MDCT; 23 band levels (a 6-bit start and 22 five-bit steps) and 198 bits a block of
// coefficient indices, given to the bins by a search both sides run on the levels.

// Answers of the handle interface: 0 is success.
enum NellymoserError : int32_t {
    kNellyOk = 0,
    kNellyNoMemory = 6000,
    kNellyBadHandle = 6100,
    kNellyWrongEncoderKind = 6110,
    kNellyWrongDecoderKind = 6115,
    kNellyNoPcm = 6125,
    kNellyNoCoded = 6130,
    kNellyReadBitRange = 6135,
    kNellyWriteBitRange = 6140,
    kNellyReadByteRange = 6145,
    kNellyWriteByteRange = 6150,
    kNellyNoHandleOrFrame = 6170,
};

// One call's buffers and positions, filled by the caller. Bits go least significant first;
// positions wrap to 0 at the coded buffer's size.
struct NellymoserFrame {
    int16_t* pcm { nullptr };
    uint16_t pcmCount { 0 }; // set to 256 by the decoder
    uint8_t* coded { nullptr };
    uint16_t codedSize { 0 };
    uint16_t readByte { 0 };
    uint16_t readBit { 0 };
    uint16_t writeByte { 0 };
    uint16_t writeBit { 0 };
};

struct NellymoserHandle;

constexpr int kNellyPacketBytes = 64;
constexpr int kNellyPacketSamples = 256;

int32_t nellyCreateEncoder(NellymoserHandle** handle);
int32_t nellyCreateDecoder(NellymoserHandle** handle);
// Free the handle and null the caller's pointer.
int32_t nellyDestroyEncoder(NellymoserHandle** handle);
int32_t nellyDestroyDecoder(NellymoserHandle** handle);
// Reads 256 samples and writes one packet at the write position.
int32_t nellyEncode(NellymoserHandle* handle, NellymoserFrame* frame);
// Reads one packet at the read position and writes 256 samples. Bins given no bits carry noise
// of ±sqrt(1/2) times their band's gain, its sign taken from `noiseSeed` (the millisecond timer
// unless a caller gives its own).
int32_t nellyDecode(NellymoserHandle* handle, NellymoserFrame* frame);
int32_t nellyDecode(NellymoserHandle* handle, NellymoserFrame* frame, int32_t noiseSeed);

// The bits each of the 124 coded bins gets from 198 by the levels of their bands; answers the
// padding left. Shared by both sides of the codec.
int nellyAllocateBits(const float levels[124], int bits[124]);
// The allocation of a 64-byte packet, from the levels in its header.
int nellyPacketAllocation(const uint8_t* packet, int bits[124]);

// The decoder of format codes 4, 5 and 6 (64-byte packets of 256 samples each).
std::unique_ptr<SoundDecoder> createNellymoserSoundDecoder();

} // namespace glimt::sound
