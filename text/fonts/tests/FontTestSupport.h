#pragma once

#include "text/fonts/engine/SfntFont.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fontengine::testing {

inline const char* dejaVuSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* dejaVuSansBoldPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline const char* latinModernPath = "/usr/share/texmf/fonts/opentype/public/lm/lmroman10-regular.otf";
inline const char* cantarellPath = "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf";

std::vector<uint8_t> readFile(const std::string& path);
// A test-name part for a font file: its base name in letters and digits only.
std::string fontTestName(const std::string& path);
std::string fixturePath(const std::string& name);

// A font opened from bytes in memory, closed with its source.
struct OpenedFont {
    std::vector<uint8_t> bytes;
    FontSource* source { nullptr };
    SfntFont* font { nullptr };
    EngineStatus status { 0 };

    explicit OpenedFont(std::vector<uint8_t> data);
    ~OpenedFont();
    OpenedFont(const OpenedFont&) = delete;
    OpenedFont& operator=(const OpenedFont&) = delete;
};

} // namespace fontengine::testing

// Skips the test when a font file is missing from this machine.
#define GLIMT_REQUIRE_FONT(path)                                           \
    do {                                                                   \
        if (::fontengine::testing::readFile(path).empty())                 \
            GTEST_SKIP() << "font not installed: " << (path);              \
    } while (0)
