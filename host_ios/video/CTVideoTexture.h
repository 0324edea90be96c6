#pragma once

#include "host_ios/video/CTVideoTextureController.h"
#include "platform/video/MovieLocation.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A video texture whose URL the system player plays: while that path is active the texture
// answers its queries itself, each new frame of the player becoming the texture's image (BGRA,
// under a fresh texture name); otherwise it answers as a texture without a frame source.
namespace hostios {

class CTVideoTexture {
public:
    static constexpr uint32_t kTexture2D = 3553;

    using ApplicationFiles = platform::video::ApplicationFiles;

    CTVideoTexture(ApplicationFiles files, CTVideoTextureController::Clock clock, VideoStreamReports* stream);
    // Stops system playback first.
    ~CTVideoTexture();
    CTVideoTexture(const CTVideoTexture&) = delete;
    CTVideoTexture& operator=(const CTVideoTexture&) = delete;

    // Hands the URL to a new system player: an application URL (leading spaces skipped, the
    // scheme in any case) plays its file when that exists; any other URL must be a file path,
    // a "file:" URL or an HTTP or HTTPS URL. What cannot be mapped ends in the player's
    // urlError.
    void playURL(const std::string& url);
    void stopURL();
    // The renderer's question for the next frame: false without one; true with newFrame set
    // when the player's latest frame became the texture's image.
    bool updateFrame(bool& newFrame);

    struct Binding {
        uint32_t target;
        uint32_t name;
    };
    Binding bindTexture();
    bool isReady();
    bool hasFrame();
    void seek(double milliseconds);
    double duration();
    double width();
    double height();
    void pause(bool paused);
    double time();
    int64_t bytesTotal();

    bool onSystemPath() const { return m_systemPath; }
    bool isPlaying() const { return m_playing; }
    CTVideoTextureController* controller() const { return m_controller.get(); }
    // The current texture's image (BGRA rows) and size.
    const std::vector<uint8_t>& textureImage() const { return m_image; }
    int frameWidth() const { return m_frameWidth; }
    int frameHeight() const { return m_frameHeight; }

private:
    void deleteTexture();

    ApplicationFiles m_files;
    CTVideoTextureController::Clock m_clock;
    VideoStreamReports* m_stream;
    std::mutex m_frameLock;
    std::unique_ptr<CTVideoTextureController> m_controller;
    std::vector<uint8_t> m_image;
    int m_frameWidth { 0 };
    int m_frameHeight { 0 };
    uint32_t m_textureName { 0 };
    bool m_systemPath { false };
    bool m_playing { false };
};

} // namespace hostios
