#pragma once

// The text rendering settings of a movie as the TextRenderer natives (classes 2150 and 2151) read
// and change them; the display list implements them over its movies.

#include <cstdint>
#include <string>
#include <vector>

namespace legacy {

// One entry of a font's anti-aliasing table as a script gives it: the font size in device pixels
// at which it applies, the colour class (0 dark text, 1 light text) and the two cut-off distances.
// The defaults are those of the entry used when no table yields one.
struct TextRenderTableEntry {
    float fontSize { 16.0f };
    int32_t colorType { 0 };
    float insideCutoff { 0.5f };
    float outsideCutoff { -0.56f };
};

class TextRenderSettings {
public:
    // The anti-alias override: 1 advanced, 0 normal, 999 each text its own.
    static constexpr int32_t kOverrideDefault = 999;

    virtual ~TextRenderSettings() = default;
    virtual int32_t antiAliasOverride() const = 0;
    virtual void setAntiAliasOverride(int32_t value) = 0;
    virtual int32_t maxLevel() const = 0;
    // Takes 3, 4 or 7 when it differs from the current level; a change redraws the movie's text.
    virtual void setMaxLevel(int32_t level) = 0;
    // Replaces the entries of the font's table (name and style: 0 regular, 1 bold, 2 italic, 3 bold
    // italic) by these, making the table when there is none; the movie's text redraws when any
    // entry was given.
    virtual void setLegacyTable(const std::string& fontName, int32_t style, const std::vector<TextRenderTableEntry>& entries) = 0;
};

} // namespace legacy
