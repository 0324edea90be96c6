// Plays a movie headless and writes its frames as PNG files.
//
//     glimt_render_movie MOVIE FOLDER [FRAMES] [--scale S] [--size WxH] [--antialias F] [--workers N]
//
// FRAMES defaults to the movie's frame count. --size draws at WxH pixels with the stage
// stretched over them (in place of the movie's size times the scale). The frames are written as frame-00001.png and
// onwards into FOLDER, which is made when missing.
#include "movie/display/HeadlessMoviePlayer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: glimt_render_movie MOVIE FOLDER [FRAMES] [--scale S] [--size WxH] [--antialias 1|2|4|8|16] [--workers N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string moviePath, folder;
    long frames = -1;
    movie::HeadlessMoviePlayer::Options options;
    for (int i = 1; i < argc; i++) {
        std::string word = argv[i];
        if (word.rfind("--", 0) == 0) {
            if (i + 1 >= argc)
                return usage();
            const char* value = argv[++i];
            if (word == "--scale")
                options.scale = std::atof(value);
            else if (word == "--antialias")
                options.antialiasFactor = std::atoi(value);
            else if (word == "--workers")
                options.bandWorkers = std::atoi(value);
            else if (word == "--size") {
                if (!movie::parseCanvasSize(value, options.width, options.height))
                    return usage();
            } else
                return usage();
        } else if (moviePath.empty()) {
            moviePath = word;
        } else if (folder.empty()) {
            folder = word;
        } else {
            frames = std::strtol(word.c_str(), nullptr, 10);
        }
    }
    if (moviePath.empty() || folder.empty() || options.scale <= 0 || options.scale > 16 || options.bandWorkers < 0
        || options.bandWorkers > 15)
        return usage();
    movie::HeadlessMoviePlayer player(options);
    std::string error;
    if (!player.loadFile(moviePath, &error)) {
        std::fprintf(stderr, "glimt_render_movie: %s\n", error.c_str());
        return 1;
    }
    if (frames < 0)
        frames = player.frameCount();
    if (frames < 1 || frames > 100000) {
        std::fprintf(stderr, "glimt_render_movie: the frame count must be between 1 and 100000\n");
        return 2;
    }
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    double drawing = 0;
    for (long frame = 1; frame <= frames; frame++) {
        auto start = std::chrono::steady_clock::now();
        player.playFrame();
        drawing += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (player.display().writeFramePng(folder, static_cast<int32_t>(frame), &error).empty()) {
            std::fprintf(stderr, "glimt_render_movie: %s\n", error.c_str());
            return 1;
        }
    }
    std::printf("%ld frames of %d x %d written to %s/frame-NNNNN.png (%.2f ms a frame played and drawn)\n", frames,
        player.width(), player.height(), folder.c_str(), drawing * 1000 / frames);
    return 0;
}
