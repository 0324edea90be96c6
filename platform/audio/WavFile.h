#pragma once

#include <cstddef>
#include <string>

// Sound written as a WAV file: 16-bit little-endian PCM samples, interleaved by channel.
namespace platform::audio {

// False with a message when the file cannot be written.
bool writePcmWav(const std::string& path, const void* samples, size_t bytes, int sampleRate, int channels, std::string& error);

} // namespace platform::audio
