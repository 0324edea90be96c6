// Plays a movie headless and writes its frames as PNG files.
//
//     glimt_render_movie MOVIE FOLDER [FRAMES] [--scale S] [--size WxH] [--antialias F] [--workers N]
//
// FRAMES defaults to the movie's frame count. --size draws at WxH pixels with the stage
// stretched over them (in place of the movie's size times the scale). The frames are written
// as frame-00001.png and onwards into FOLDER, which is made when missing. Every failure ends
// with a message naming what was wrong and a non-zero status: 2 for arguments, 1 for a movie
// or folder that fails. A movie of the older script language plays with the legacy engine.
// On a terminal the error output shows how many frames are done.
#include "movie/display/HeadlessMoviePlayer.h"
#include "platform/TerminalProgress.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

const char* const kUsage = "usage: glimt_render_movie MOVIE FOLDER [FRAMES] [--scale S] [--antialias 1|2|4|8|16] "
                           "[--size WxH] [--workers N]\n";

const char* const kHelp
    = "Plays a movie without a screen and writes each frame as a PNG file.\n"
      "\n"
      "  MOVIE           the movie file to play\n"
      "  FOLDER          where frame-00001.png and the following frames go (made when missing)\n"
      "  FRAMES          how many frames to play, 1 to 100000 (default: the movie's frame count)\n"
      "  --scale S       the size of the frames against the stage, above 0 up to 16 (default 1)\n"
      "  --size WxH      draw at WxH pixels, the stage stretched over them (in place of the scale)\n"
      "  --antialias F   anti-aliasing samples per pixel side: 1, 2, 4, 8 or 16 (default 4)\n"
      "  --workers N     background workers that paint bands of each frame, 0 to 15 (default 0)\n"
      "  --help          this text\n";

int refuse(const std::string& message)
{
    std::fprintf(stderr, "glimt_render_movie: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// A whole number in [low, high] taking the whole text, or nothing.
std::optional<long> wholeNumber(const char* text, long low, long high)
{
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

int main(int argc, char** argv)
{
    std::string moviePath, folder;
    std::optional<long> frames;
    movie::HeadlessMoviePlayer::Options options;
    for (int i = 1; i < argc; i++) {
        std::string word = argv[i];
        if (word == "--help" || word == "-h") {
            std::printf("%s%s", kUsage, kHelp);
            return 0;
        }
        if (word.rfind("-", 0) == 0 && word.size() > 1) {
            if (word != "--scale" && word != "--size" && word != "--antialias" && word != "--workers")
                return refuse("unknown option " + word);
            if (i + 1 >= argc)
                return refuse(word + " needs a value");
            const char* value = argv[++i];
            if (word == "--scale") {
                char* end = nullptr;
                double scale = std::strtod(value, &end);
                if (!*value || *end || !std::isfinite(scale) || scale <= 0 || scale > 16)
                    return refuse(std::string("--scale takes a number above 0 up to 16, not ") + value);
                options.scale = scale;
            } else if (word == "--size") {
                if (!movie::parseCanvasSize(value, options.width, options.height))
                    return refuse(std::string("--size takes WxH in pixels, not ") + value);
            } else if (word == "--antialias") {
                std::optional<long> factor = wholeNumber(value, 1, 16);
                if (!factor || (*factor & (*factor - 1)))
                    return refuse(std::string("--antialias takes 1, 2, 4, 8 or 16, not ") + value);
                options.antialiasFactor = static_cast<int>(*factor);
            } else {
                std::optional<long> workers = wholeNumber(value, 0, 15);
                if (!workers)
                    return refuse(std::string("--workers takes a whole number from 0 to 15, not ") + value);
                options.bandWorkers = static_cast<int>(*workers);
            }
        } else if (moviePath.empty()) {
            moviePath = word;
        } else if (folder.empty()) {
            folder = word;
        } else if (!frames) {
            frames = wholeNumber(word.c_str(), 1, 100000);
            if (!frames)
                return refuse("FRAMES takes a whole number from 1 to 100000, not " + word);
        } else {
            return refuse("one argument too many: " + word);
        }
    }
    if (moviePath.empty())
        return refuse("no movie given");
    if (folder.empty())
        return refuse("no folder given for the frames");
    movie::HeadlessMoviePlayer player(options);
    std::string error;
    if (!player.loadFile(moviePath, &error)) {
        std::fprintf(stderr, "glimt_render_movie: %s: %s\n", moviePath.c_str(), error.c_str());
        return 1;
    }
    // A movie of the older script language plays with its engine: its fields' library images and
    // bound variables.
    player.startLegacyEngine();
    if (!frames && player.frameCount() < 1) {
        std::fprintf(stderr, "glimt_render_movie: %s: the movie holds no frames\n", moviePath.c_str());
        return 1;
    }
    long count = frames.value_or(player.frameCount());
    if (!glimt::render::makeFrameFolder(folder, &error)) {
        std::fprintf(stderr, "glimt_render_movie: %s: %s\n", folder.c_str(), error.c_str());
        return 1;
    }
    std::printf("playing %s: %ld frames of %d x %d into %s\n", moviePath.c_str(), count, player.width(),
        player.height(), folder.c_str());
    std::fflush(stdout);
    double drawing = 0;
    platform::TerminalProgress progress("glimt_render_movie", "frame", static_cast<int>(count));
    for (long frame = 1; frame <= count; frame++) {
        auto start = std::chrono::steady_clock::now();
        player.playFrame();
        drawing += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (player.display().writeFramePng(folder, static_cast<int32_t>(frame), &error).empty()) {
            progress.finish();
            std::fprintf(stderr, "glimt_render_movie: %s\n", error.c_str());
            return 1;
        }
        progress.stepDone(static_cast<int>(frame));
    }
    progress.finish();
    std::printf("%ld frames of %d x %d written to %s/frame-NNNNN.png (%.2f ms a frame played and drawn)\n", count,
        player.width(), player.height(), folder.c_str(), drawing * 1000 / count);
    return 0;
}
