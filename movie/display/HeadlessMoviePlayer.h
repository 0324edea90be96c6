#pragma once

#include "movie/PlayerInterfaces.h"
#include "movie/ScriptPlayer.h"
#include "movie/display/DisplayCanvasRenderer.h"
#include "movie/display/DisplayHost.h"
#include "movie/display/DisplayPlayer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace movie {

class LegacyMoviePlayer;

// A movie played without a screen: its main timeline drives a display list, and every frame is
// drawn by the software renderer into a canvas kept in memory, from which frames are read
// back or written as PNG files. Sounds do not play, and bytecode does not run; the legacy engine
// runs over a movie of the older script language when started.
class HeadlessMoviePlayer final : private DisplayHost, private PlayerServices {
public:
    using Options = DisplayCanvasRenderer::Options;

    explicit HeadlessMoviePlayer(const Options& options);
    ~HeadlessMoviePlayer();
    HeadlessMoviePlayer(const HeadlessMoviePlayer&) = delete;
    HeadlessMoviePlayer& operator=(const HeadlessMoviePlayer&) = delete;

    // Loads a movie's bytes; false with a message when it is refused. Bytes that end before the
    // length the header announces are a stream that stopped: the frames that arrived play.
    bool load(std::vector<uint8_t> bytes, std::string* error = nullptr);
    // Loads a movie file, which must be whole: a file cut short is refused with a message.
    bool loadFile(const std::string& path, std::string* error = nullptr);

    // Advances the movie by one frame (the first call shows frame 1) and draws it.
    void playFrame()
    {
        advance();
        render();
    }
    // Advances the movie by one frame without drawing it (with the legacy engine's share of the
    // frame when it runs).
    void advance();
    // Runs the legacy script engine over a loaded movie of the older script language, from now
    // on: its fields' images, bound fields and loads. Null for a movie that runs bytecode, or
    // before a movie loaded; the engine made before otherwise.
    LegacyMoviePlayer* startLegacyEngine();
    LegacyMoviePlayer* legacyEngine() const { return m_legacyEngine.get(); }
    // Draws what changed since the last frame without advancing (after changes made directly).
    void render();
    // Forgets what is on the canvas: the next render paints the whole stage.
    void invalidateAll() { m_canvas->invalidateAll(); }

    int32_t frameCount() const;
    int32_t width() const { return m_canvas->width(); }
    int32_t height() const { return m_canvas->height(); }
    bool isTerminating() const override { return DisplayHost::isTerminating(); }
    ScriptPlayer* movie() const { return m_movie.get(); }
    DisplayPlayer& displayPlayer() { return *m_display; }
    glimt::render::DisplayRenderer& renderer() { return m_canvas->renderer(); }
    glimt::render::HeadlessDisplay& display() { return m_canvas->display(); }

private:
    bool loadBytes(std::vector<uint8_t> bytes, bool wholeFile, std::string* error);
    // PlayerServices.
    void setTerminating() override { DisplayHost::setTerminating(); }
    void setContentSize(int32_t, int32_t) override { }
    void setFrameRate(int32_t) override { }
    void setScriptLimits(int32_t, int32_t) override { }
    void reportWarning(int) override { }
    void startRootMovie(ScriptPlayer&) override { }
    int32_t nextRootNumber() override { return 1; }

    std::vector<uint8_t> m_bytes;
    PlayerContext m_context {};
    std::unique_ptr<DisplayPlayer> m_display;
    std::unique_ptr<ScriptPlayer> m_movie;
    std::unique_ptr<DisplayCanvasRenderer> m_canvas;
    // Goes before the movie and the display player, whose nodes its clips hold.
    std::unique_ptr<LegacyMoviePlayer> m_legacyEngine;
    bool m_started { false };
};

} // namespace movie
