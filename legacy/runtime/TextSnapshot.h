#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace legacy {

// One glyph of a snapshot as its run information describes it; lengths in pixels.
struct TextRunInfo {
    // The glyph's font name (UTF-8), when its font names one.
    bool hasFont { false };
    std::string font;
    uint32_t color { 0 }; // 0xAARRGGBB
    int32_t indexInRun { 0 };
    double height { 0 };
    // The glyph matrix scaled to a 1024-unit em, and its translation.
    double a { 0 };
    double b { 0 };
    double c { 0 };
    double d { 0 };
    double tx { 0 };
    double ty { 0 };
    bool selected { false };
    // The corners of the glyph's cell, x and y in turn, when it has one.
    bool hasCell { false };
    double corners[8] {};
};

// The static text of a clip as one string of UTF-16 units, built once when it is made, with the
// selection, searching and hit testing of its glyphs. Positions first and last are inclusive. The
// classic text engine implements it; tests use small stand-ins. The legacy TextSnapshot object owns
// its snapshot and deletes it.
class TextSnapshot {
public:
    virtual ~TextSnapshot() = default;

    virtual int32_t charCount() const = 0;
    // The units first..last; with line endings, the pieces of different texts joined by "\n".
    virtual std::u16string text(int32_t first, int32_t last, bool lineEndings) = 0;
    // The position where the text is found from start on, or -1.
    virtual int32_t findText(int32_t start, const std::u16string& text, bool caseSensitive) = 0;

    // What needs the glyphs of the texts: whether the snapshot offers it (false: the natives report
    // these operations as not built).
    virtual bool hasGlyphs() const { return true; }
    virtual void setSelected(int32_t first, int32_t last, bool selected) = 0;
    virtual bool isSelected(int32_t first, int32_t last) = 0;
    virtual std::u16string selectedText(bool lineEndings) = 0;
    // The position of the glyph under the point (pixels of the clip), else of the nearest one within
    // maxDistance pixels (0: none), else -1.
    virtual int32_t hitTestTextNearPos(double x, double y, double maxDistance) = 0;
    // 0xAARRGGBB.
    virtual void setSelectColor(uint32_t color) = 0;
    // Appends the run information of the glyphs first..last; false when it cannot be read.
    virtual bool textRunInfo(int32_t first, int32_t last, std::vector<TextRunInfo>* runs) = 0;
};

} // namespace legacy
