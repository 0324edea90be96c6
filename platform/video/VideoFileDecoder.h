#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The system's video player on Linux: a movie file (or an HTTP or HTTPS URL) demuxed and its
// video track decoded with FFmpeg's libraries, each frame converted to 32-bit BGRA rows, top
// to bottom, with no padding.
namespace platform::video {

struct VideoFrame {
    int width { 0 };
    int height { 0 };
    double time { 0 }; // seconds from the start of the movie
    std::vector<uint8_t> bgra;
};

class VideoFileDecoder {
public:
    // Opens the movie and its first video track; null with a message when it cannot. Only the
    // file protocol serves a path or a "file:" URL, only HTTP and HTTPS serve a network URL:
    // a movie cannot name other protocols or other files for the decoder to open.
    static std::unique_ptr<VideoFileDecoder> open(const std::string& location, std::string& error);
    ~VideoFileDecoder();
    VideoFileDecoder(const VideoFileDecoder&) = delete;
    VideoFileDecoder& operator=(const VideoFileDecoder&) = delete;

    int width() const;
    int height() const;
    // Seconds; 0 when the container does not say.
    double duration() const;
    // The movie's size in bytes; 0 when unknown.
    int64_t bytesTotal() const;
    // The next frame in presentation order; false at the end of the movie or on a decoding
    // failure (error() says which).
    bool nextFrame(VideoFrame& frame);
    // Moves to the time: decoding resumes at the key frame at or before it, and the frames
    // before the time are passed over.
    bool seek(double seconds);
    const std::string& error() const { return m_error; }

private:
    struct State;
    explicit VideoFileDecoder(std::unique_ptr<State> state);
    bool receive(VideoFrame& frame);

    std::unique_ptr<State> m_state;
    std::string m_error;
};

} // namespace platform::video
