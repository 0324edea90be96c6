#pragma once

#include "text/fields/distance/DistanceFieldTextRenderer.h"
#include "text/fonts/engine/FontSource.h"
#include "text/fonts/engine/SfntFont.h"
#include "text/fonts/scaler/GlyphScaler.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace textfields::distance::testing {

inline constexpr const char* kDejaVuSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A font file opened by the font engine with a grey scaler; scaler is null when the file is
// missing or unreadable.
struct TestFont {
    std::vector<uint8_t> bytes;
    fontengine::FontSource* source { nullptr };
    fontengine::SfntFont* font { nullptr };
    fontengine::GlyphScaler* scaler { nullptr };

    explicit TestFont(const char* path)
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (bytes.empty())
            return;
        fontengine::EngineStatus status = 0;
        source = fontengine::memorySourceCreate(fontengine::plainEngineAllocator(), &status, bytes.data(), bytes.size(), 0, nullptr);
        if (source)
            font = fontengine::sfntOpen(fontengine::plainEngineAllocator(), &status, source, 0);
        if (font)
            scaler = fontengine::scalerOpen(fontengine::plainEngineAllocator(), &status, font, fontengine::plainEngineAllocator(),
                fontengine::AntialiasGray, 0);
    }
    ~TestFont()
    {
        if (scaler)
            fontengine::scalerClose(scaler);
        fontengine::sfntClose(font);
        if (source)
            source->destroy();
    }
    TestFont(const TestFont&) = delete;
    TestFont& operator=(const TestFont&) = delete;

    DeviceGlyph glyph(uint32_t character) const
    {
        fontengine::EngineStatus status = 0;
        DeviceGlyph g;
        g.scaler = scaler;
        g.glyphIndex = fontengine::sfntMapCharacter(&status, font, character);
        g.characterCode = character;
        g.fontHash = 0x1234;
        return g;
    }
};

} // namespace textfields::distance::testing

// Skips the test when the font file is missing from this machine.
#define GLIMT_REQUIRE_TEST_FONT(testFont, path)                  \
    do {                                                         \
        if (!(testFont).scaler)                                  \
            GTEST_SKIP() << "font not installed: " << (path);    \
    } while (0)
