#pragma once

// The frame of a sound movie as the movie writer makes it, shared by the sound tests and the
// streaming-sound fuzz target: the header, the start-sound tag and the end.

#include "foundation/geometry/Geometry.h"
#include "movie/MovieWriter.h"

#include <cstdint>
#include <vector>

namespace player::testing {

// The header of a movie of content version 10 on a 100 x 100 pixel stage.
inline void beginSoundMovie(movie::MovieWriter& writer, int frameRate, int frames)
{
    const uint8_t signature[] = { 'F', 'T', 'K' };
    writer.putBytes(signature, sizeof signature);
    writer.putByte(10);
    writer.putU32(0);
    writer.putRect(foundation::SRECT { 0, 2000, 0, 2000 });
    writer.putU16(uint32_t(frameRate << 8));
    writer.putU16(uint32_t(frames));
}

// A start-sound tag of the sound id without sound info.
inline void putStartSound(movie::MovieWriter& writer, uint16_t id)
{
    writer.beginTag(15, false);
    writer.putU16(id);
    writer.putByte(0);
    writer.finishTag();
}

// The end tag, the movie's length in its header, and the movie's bytes.
inline std::vector<uint8_t> endSoundMovie(movie::MovieWriter& writer)
{
    writer.beginTag(0, false);
    writer.finishTag();
    writer.patchU32(4, uint32_t(writer.length()));
    return std::vector<uint8_t>(writer.data(), writer.data() + writer.length());
}

} // namespace player::testing
