/*
 * Chooses the pair of cut-off distances for a glyph from per-font tables and adjusts it to the
 * glyph's size, thickness and sharpness. A list owns the tables, filled from built-in data or
 * through resetTable, and find picks one by name and style. cutoffsFor then ties the rest
 * together: it classes the colour, has the table select bracketing entries, and passes them to
 * computeCutoffs. Selected entries are pointers into the table's vector, so they last only until
 * its entries change.
 */
#include "text/fields/distance/AntiAliasTables.h"

#include <algorithm>
#include <iterator>

namespace textfields::distance {

namespace {

struct BuiltinRow {
    float points;
    int32_t colorType;
    float insideCutoff;
    float outsideCutoff;
};

// loadBuiltinTables reads rowCount rows through the pointer with no other bound, so the two must
// agree.
struct BuiltinRecord {
    const char* name;
    int32_t style;
    const BuiltinRow* rows;
    size_t rowCount;
};

#include "text/fields/distance/internal/BuiltinTables.inc"

// Sizes in the built-in data are in points; the tables hold device pixels like script sizes.
constexpr float kPixelsPerPoint = 1.3333334f;

} // namespace

bool CsmFontTable::selectEntries(int32_t colorType, float size, const CsmTableEntry*& lower, const CsmTableEntry*& upper) const
{
    lower = nullptr;
    upper = nullptr;
    for (const CsmTableEntry& entry : entries) {
        if (entry.colorType != colorType)
            continue;
        if (entry.fontSize <= size) {
            // With sizes 10, 12 and 16, a request for 14 gives lower 12 and upper 16; a request
            // for 12 also gives lower 12, since an exact match counts as lower.
            if (!lower || entry.fontSize >= lower->fontSize)
                lower = &entry;
        } else if (!upper || entry.fontSize < upper->fontSize) {
            upper = &entry;
        }
    }
    return lower || upper;
}

const CsmFontTable* CsmTableList::find(const std::string& fontName, int32_t style) const
{
    const CsmFontTable* boldItalic = nullptr;
    for (const auto& table : m_tables) {
        if (table->fontName != fontName)
            continue;
        if (table->style == style)
            return table.get();
        if (table->style == CsmBoldItalic)
            boldItalic = table.get();
    }
    return style != CsmRegular ? boldItalic : nullptr;
}

// Tables are held by pointer, so the returned reference survives later additions to the list.
CsmFontTable& CsmTableList::resetTable(const std::string& fontName, int32_t style)
{
    for (auto& table : m_tables) {
        if (table->fontName == fontName && table->style == style) {
            table->entries.clear();
            return *table;
        }
    }
    auto table = std::make_unique<CsmFontTable>();
    table->fontName = fontName;
    table->style = style;
    m_tables.push_back(std::move(table));
    return *m_tables.back();
}

void CsmTableList::loadBuiltinTables()
{
    // Loads into an empty list only, so a repeated call adds no duplicates.
    if (!m_tables.empty())
        return;
    for (const BuiltinRecord& record : kBuiltinRecords) {
        auto table = std::make_unique<CsmFontTable>();
        table->fontName = record.name;
        table->style = record.style;
        for (size_t i = 0; i < record.rowCount; ++i) {
            const BuiltinRow& row = record.rows[i];
            CsmTableEntry entry;
            // 12 points become 16 pixels.
            entry.fontSize = row.points * kPixelsPerPoint;
            entry.colorType = row.colorType;
            entry.insideCutoff = row.insideCutoff;
            entry.outsideCutoff = row.outsideCutoff;
            table->entries.push_back(entry);
        }
        m_tables.push_back(std::move(table));
    }
}

int32_t colorClassOf(uint32_t color)
{
    uint32_t red = (color >> 16) & 0xFF;
    uint32_t green = (color >> 8) & 0xFF;
    uint32_t blue = color & 0xFF;
    // Grey 200 sums to exactly 20000 and is still dark; grey 201 is light. Pure green reaches only
    // 15045, so it is dark.
    return red * 30 + green * 59 + blue * 11 > 20000 ? 1 : 0;
}

CsmTableEntry computeCutoffs(const CsmTableEntry* lower, const CsmTableEntry* upper, float size, float thickness, float sharpness)
{
    // Size, colour type and scale stay those of the copied entry, even when the cut-offs are
    // interpolated. With one neighbour its cut-offs serve unchanged, without extrapolation.
    CsmTableEntry result = lower ? *lower : upper ? *upper : CsmTableEntry::defaultEntry();
    float inside = result.insideCutoff;
    float outside = result.outsideCutoff;
    // Unequal sizes keep the division below from being by zero.
    if (lower && upper && upper->fontSize != lower->fontSize) {
        float t = (size - lower->fontSize) / (upper->fontSize - lower->fontSize);
        inside = lower->insideCutoff + (upper->insideCutoff - lower->insideCutoff) * t;
        outside = lower->outsideCutoff + (upper->outsideCutoff - lower->outsideCutoff) * t;
    }
    float s = std::clamp(sharpness / 10000.0f, -0.04f, 0.04f);
    float k = std::clamp(thickness / 10000.0f, -0.02f, 0.02f);
    result.insideCutoff = inside;
    result.outsideCutoff = outside;
    // Thickness lowers both cut-offs and sharpness draws them together, in proportion to size. At
    // size 16, thickness 100 and sharpness 200, inside falls by 0.32 and outside stays put.
    result.adjustedInside = inside + (-s / 2 - k) * size;
    result.adjustedOutside = outside + (s / 2 - k) * size;
    return result;
}

CsmTableEntry cutoffsFor(const CsmFontTable* table, uint32_t color, float size, float thickness, float sharpness)
{
    const CsmTableEntry* lower = nullptr;
    const CsmTableEntry* upper = nullptr;
    int32_t colorType = colorClassOf(color);
    // The other class is tried only when the glyph's own class has no entry at all; a single
    // neighbour is enough to prevent it.
    if (table && !table->selectEntries(colorType, size, lower, upper))
        table->selectEntries(1 - colorType, size, lower, upper);
    CsmTableEntry fallback = CsmTableEntry::defaultEntry();
    if (!lower && !upper)
        lower = &fallback;
    return computeCutoffs(lower, upper, size, thickness, sharpness);
}

} // namespace textfields::distance
