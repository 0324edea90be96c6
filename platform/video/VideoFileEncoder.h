#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The system's movie recorder on Linux: frames of 32-bit BGRA rows (top to bottom, no
// padding) with their times, encoded with FFmpeg's libraries as H.264 (4:2:0) into one video
// track of an MP4 file.
namespace platform::video {

class VideoFileEncoder {
public:
    // Creates the movie file at path for frames of width x height pixels, shown about
    // framesPerSecond times a second; null with a message when it cannot. A frame of odd
    // width or height is scaled to the even size below it, as 4:2:0 chroma needs.
    static std::unique_ptr<VideoFileEncoder> create(
        const std::string& path, int width, int height, int framesPerSecond, std::string& error);
    // A movie not finished is closed as far as it got: its file is no complete movie.
    ~VideoFileEncoder();
    VideoFileEncoder(const VideoFileEncoder&) = delete;
    VideoFileEncoder& operator=(const VideoFileEncoder&) = delete;

    // Adds a frame of the size given at creation, shown from seconds after the movie's start.
    // A frame at or before the previous one's millisecond follows it by one millisecond.
    bool addFrame(const uint8_t* bgra, double seconds);
    // Writes the frames still in the encoder and the file's index; the movie is complete once
    // this answered true. Nothing may be added afterwards.
    bool finish();

    int width() const;
    int height() const;
    int64_t framesWritten() const;
    const std::string& error() const { return m_error; }

private:
    struct State;
    explicit VideoFileEncoder(std::unique_ptr<State> state);
    bool drain(bool flushing);

    std::unique_ptr<State> m_state;
    std::string m_error;
};

} // namespace platform::video
