#pragma once

// The anti-aliasing tables of distance-field text: per font name and style, the pairs of cut-off
// distances that turn a glyph's signed distance field into coverage, by text colour class and
// font size. The process keeps a built-in list; a movie may keep its own list set by scripts.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace textfields::distance {

struct CsmTableEntry {
    float fontSize { 16.0f }; // device pixels
    int32_t colorType { 0 }; // 0 dark text, 1 light text
    float insideCutoff { 0.5f }; // coverage is full at and above this distance
    float outsideCutoff { -0.56f }; // coverage is zero at and below this distance
    float scale { 1.0f };
    float adjustedInside { 0 };
    float adjustedOutside { 0 };

    // The entry that serves when no table yields one.
    static CsmTableEntry defaultEntry() { return {}; }
};

enum CsmStyle : int32_t { CsmRegular = 0, CsmBold = 1, CsmItalic = 2, CsmBoldItalic = 3 };

// The table of one font: its name (compared byte for byte), its style and its entries in order.
struct CsmFontTable {
    std::string fontName;
    int32_t style { CsmRegular };
    std::vector<CsmTableEntry> entries;

    // The entries that bracket a font size among those of a colour class: lower is the largest
    // size not above `size` (the later of equal sizes), upper the smallest size above it (the
    // earlier of equal sizes). False when neither exists.
    bool selectEntries(int32_t colorType, float size, const CsmTableEntry*& lower, const CsmTableEntry*& upper) const;
};

class CsmTableList {
public:
    // The first table of that name and style; when none and style is not regular, the last
    // table of that name in bold italic; else null.
    const CsmFontTable* find(const std::string& fontName, int32_t style) const;
    // The table of that name and style, emptied, or a new empty one appended.
    CsmFontTable& resetTable(const std::string& fontName, int32_t style);
    size_t size() const { return m_tables.size(); }
    const CsmFontTable& at(size_t index) const { return *m_tables[index]; }

    // The process's built-in tables: sizes listed in points are loaded in pixels.
    void loadBuiltinTables();

private:
    std::vector<std::unique_ptr<CsmFontTable>> m_tables;
};

// 1 (light) when the text colour's luminance (red x 30 + green x 59 + blue x 11) is above 20000,
// else 0 (dark). The colour is 0xAARRGGBB or 0xRRGGBB.
int32_t colorClassOf(uint32_t color);

// Interpolates between the bracketing entries (either may be null, not both) at `size` and
// adjusts the pair by thickness (-200 .. 200 effective) and sharpness (-400 .. 400 effective).
CsmTableEntry computeCutoffs(const CsmTableEntry* lower, const CsmTableEntry* upper, float size, float thickness, float sharpness);

// The cut-offs for a glyph of a table: entries of the glyph's colour class, else of the other
// class, else the default entry, then computeCutoffs.
CsmTableEntry cutoffsFor(const CsmFontTable* table, uint32_t color, float size, float thickness, float sharpness);

} // namespace textfields::distance
