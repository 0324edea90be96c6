#pragma once

#include "movie/display/DisplayPlayer.h"
#include "render/software/BandWorkerPool.h"
#include "render/software/DisplayRenderer.h"
#include "render/software/HeadlessDisplay.h"

#include <cstdint>
#include <memory>
#include <string>

namespace movie {

// Draws a display player's main list with the software renderer into a canvas kept in memory,
// whoever drives the player: the headless movie player, or a runtime's frame presenter. The
// stage is the movie's frame in whole device pixels; the background is the one the movie set.
// A canvas size written "WIDTHxHEIGHT" (as programs take it, e.g. "1024x768"), each side 1 to
// 8192; false for anything else.
bool parseCanvasSize(const std::string& text, int32_t& width, int32_t& height);

class DisplayCanvasRenderer {
public:
    // The largest canvas side in pixels, and so of a stage drawn whole: a frame of 2^30 twips
    // a side must not become a canvas, and copies of it, of gigabytes. Windows that show the
    // stage are cut to it too.
    static constexpr int32_t largestSide = 4096;

    struct Options {
        // 1, 2, 4, 8 or 16 sub-samples a side.
        int32_t antialiasFactor { 4 };
        // Workers that take paint bands besides the caller (0 paints on the caller alone).
        int bandWorkers { 0 };
        // Device pixels per movie pixel.
        double scale { 1.0 };
        // A canvas of this size with the stage stretched over it; 0 (either side) takes the
        // movie's frame times the scale.
        int32_t width { 0 };
        int32_t height { 0 };
        // The canvas is cut to this many pixels a side (at most largestSide).
        int32_t maxSide { largestSide };
    };

    DisplayCanvasRenderer(DisplayPlayer& display, const Options& options);
    // Detaches the renderer from the display player.
    ~DisplayCanvasRenderer();
    DisplayCanvasRenderer(const DisplayCanvasRenderer&) = delete;
    DisplayCanvasRenderer& operator=(const DisplayCanvasRenderer&) = delete;

    // Makes the canvas for a movie's frame (twips) and attaches the renderer to the main list.
    void attach(const foundation::SRECT& frame, int32_t movieVersion);
    bool attached() const { return m_canvas != nullptr; }
    // Draws what changed since the last call (nothing before attach).
    void render();
    // Forgets what is on the canvas: the next render paints the whole stage.
    void invalidateAll() { m_renderer.invalidateAll(); }
    // A transparent stage is drawn without its background, premultiplied with alpha (canvas
    // format 2), for a display that composites it over the background and what lies beneath;
    // the next render paints the whole stage.
    void setTransparentStage(bool transparent);
    bool transparentStage() const { return m_transparent; }
    // The background colour the stage is drawn with, 0xRRGGBB.
    uint32_t backgroundColor() const { return uint32_t(m_renderer.backgroundColor()) & 0xFFFFFF; }

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    glimt::render::DisplayRenderer& renderer() { return m_renderer; }
    // The canvas; attach makes it.
    glimt::render::HeadlessDisplay& display() { return *m_canvas; }

private:
    DisplayPlayer& m_display;
    Options m_options;
    glimt::render::DisplayRenderer m_renderer;
    std::unique_ptr<glimt::render::BandWorkerPool> m_workers;
    std::unique_ptr<glimt::render::HeadlessDisplay> m_canvas;
    int32_t m_width { 0 };
    int32_t m_height { 0 };
    uint32_t m_background { 0 };
    bool m_transparent { false };
};

} // namespace movie
