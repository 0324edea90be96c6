// Any bytes as a movie played and drawn: every frame's display tree goes through the software
// renderer into a small canvas. Nothing read from the movie (shape records, styles, bitmaps,
// morphs, masks, colour transforms, placements) may crash the player or the renderer.
#include "movie/display/HeadlessMoviePlayer.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    uint8_t control = data[size - 1];
    movie::HeadlessMoviePlayer::Options options;
    options.antialiasFactor = 1 << (control & 3);
    options.maxSide = 96;
    options.scale = control & 4 ? 0.5 : 1.0;
    movie::HeadlessMoviePlayer player(options);
    if (!player.load(std::vector<uint8_t>(data, data + size - 1)))
        return 0;
    int32_t frames = player.frameCount() < 8 ? player.frameCount() : 8;
    for (int32_t frame = 0; frame < frames || frame < 1; frame++)
        player.playFrame();
    return 0;
}
