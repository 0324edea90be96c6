#pragma once

#include "api/display/DisplayNodes.h"
#include "api/display/EventSystem.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/HeadlessMoviePlayer.h"
#include "movie/display/SObject.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace api::display::testing {

// The library square movie (40 x 40 pixels, white) played headless, its display player
// lent to the display objects' nodes: what scripts build is drawn by the render pass.
class HeadlessStage {
public:
    // The library square movie by default; another movie of the tests' own, drawn at another
    // antialias factor, when given.
    explicit HeadlessStage(EventSystem& events, const char* moviePath = GLIMT_APIDISPLAY_SQUARE_MOVIE, int32_t factor = 1)
        : m_events(events)
        , m_headless(options(factor))
    {
        std::ifstream file(moviePath, std::ios::binary);
        std::vector<uint8_t> bytes { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
        std::string error;
        m_loaded = m_headless.load(std::move(bytes), &error);
        EXPECT_TRUE(m_loaded) << error;
        m_headless.playFrame();
        m_events.displayNodes().usePlayer(&m_headless.displayPlayer());
    }
    ~HeadlessStage() { m_events.displayNodes().usePlayer(nullptr); }

    bool loaded() const { return m_loaded; }
    // The library's 5-pixel red square (#e02020) under the node, at its origin.
    bool placeSquare(movie::SObject* parent, int32_t depth = 1) { return placeCharacter(parent, 10, depth); }
    // A character of the movie's library under the node, at its origin.
    bool placeCharacter(movie::SObject* parent, uint16_t character, int32_t depth = 1)
    {
        movie::PlaceRecord record {};
        record.flags = movie::PlaceRecord::characterFlag;
        record.character = m_headless.movie()->findCharacter(character);
        record.depth = depth;
        record.matrix.setIdentity();
        record.colorTransform = glimt::render::ColorTransform::identity();
        return record.character && m_headless.displayPlayer().placeObject(parent, record, {}, nullptr);
    }
    void render()
    {
        m_headless.render();
        m_rgba = m_headless.display().rgba();
    }
    // Red, green, blue and alpha of a pixel of the last render.
    std::array<int, 4> pixel(int32_t x, int32_t y) const
    {
        size_t at = (size_t(y) * size_t(m_headless.width()) + size_t(x)) * 4;
        return { m_rgba[at], m_rgba[at + 1], m_rgba[at + 2], m_rgba[at + 3] };
    }
    std::string pixelText(int32_t x, int32_t y) const
    {
        std::array<int, 4> p = pixel(x, y);
        char text[32];
        std::snprintf(text, sizeof text, "%02x%02x%02x", p[0], p[1], p[2]);
        return text;
    }
    movie::HeadlessMoviePlayer& headless() { return m_headless; }
    // The last render's pixels: straight red, green, blue and alpha, row by row.
    const std::vector<uint8_t>& rgba() const { return m_rgba; }

private:
    static movie::HeadlessMoviePlayer::Options options(int32_t factor)
    {
        movie::HeadlessMoviePlayer::Options options;
        options.antialiasFactor = factor;
        return options;
    }

    EventSystem& m_events;
    movie::HeadlessMoviePlayer m_headless;
    bool m_loaded { false };
    std::vector<uint8_t> m_rgba;
};

} // namespace api::display::testing
