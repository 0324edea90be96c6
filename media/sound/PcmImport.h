#pragma once

#include <cstddef>
#include <cstdint>

namespace glimt::sound {

// Raw samples a script hands a sound: 32-bit floats (full scale 1.0) or signed 16-bit integers,
// mono or stereo, in the byte order of their array.
struct PcmImportInput {
    enum class SampleType { Float, Short };
    const uint8_t* bytes { nullptr };
    // Bytes from which samples are read; the conversion reads at most this many.
    size_t length { 0 };
    SampleType type { SampleType::Float };
    bool stereo { true };
    bool bigEndian { false };
};

// The frames at 44.1 kHz that samples at the rate make: floor(samples x 44100 / rate), 0 for a
// rate that gives none (NaN).
uint64_t pcmOutputFrames(uint32_t samples, double sampleRate);

// Converts input frames at the rate (above 1 Hz, at most 96 kHz) into outFrames frames of 44.1
// kHz 16-bit stereo. Rates that round to 44100 are copied frame by frame (the accumulator
// skipping or repeating a frame now and then); others pass a 32-tap windowed-sinc filter
// (Kaiser window, beta 16) of 4 phases for 11025, 22050 and 88200 Hz and 64 for the others,
// cut off at the lower Nyquist rate. Output is delayed by the filter's history of 31 frames;
// frames after the input ran out are silent. Answers the input frames read.
uint32_t importPcm(const PcmImportInput& input, uint32_t samples, double sampleRate, int16_t* out, uint64_t outFrames);

} // namespace glimt::sound
