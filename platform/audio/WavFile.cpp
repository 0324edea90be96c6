/*
 * Builds the 44-byte header in memory, then writes it and the caller's samples unchanged in one
 * pass, so nothing is patched afterwards.
 */
#include "platform/audio/WavFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace platform::audio {

bool writePcmWav(const std::string& path, const void* samples, size_t bytes, int sampleRate, int channels, std::string& error)
{
    // The sizes a WAV header can state.
    if (bytes > 0xFFFFFFFFu - 36 || channels < 1 || sampleRate < 1) {
        error = "the sound does not fit a WAV file";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    uint8_t header[44];
    // Shifting fixes the byte order whatever the host's: 44100 (0xAC44) is stored as 44 AC 00 00.
    auto put32 = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            header[at + size_t(i)] = uint8_t(value >> (8 * i));
    };
    auto put16 = [&](size_t at, uint16_t value) {
        header[at] = uint8_t(value);
        header[at + 1] = uint8_t(value >> 8);
    };
    std::memcpy(header, "RIFF", 4);
    // Counts what follows these first 8 bytes: 36 of header plus the samples. The size check above
    // keeps the sum within 32 bits.
    put32(4, uint32_t(36 + bytes));
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, uint16_t(channels));
    put32(24, uint32_t(sampleRate));
    // Bytes per second: 44100 Hz stereo gives 176400.
    put32(28, uint32_t(sampleRate) * 2 * uint32_t(channels));
    put16(32, uint16_t(2 * channels));
    put16(34, 16);
    std::memcpy(header + 36, "data", 4);
    put32(40, uint32_t(bytes));
    bool written = std::fwrite(header, 1, sizeof header, file) == sizeof header
        && (bytes == 0 || std::fwrite(samples, 1, bytes, file) == bytes);
    // Closing flushes buffered data, so a full disk may only show here.
    if (std::fclose(file) != 0)
        written = false;
    if (!written)
        error = path + ": the sound could not be written";
    return written;
}

} // namespace platform::audio
