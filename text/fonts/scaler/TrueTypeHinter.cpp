/*
 * Runs a font's TrueType programs and keeps the state they share: stack, storage, scaled control
 * values, function definitions and the twilight zone, all carved from one allocation. The order of
 * calls is create, setSize, prepare, then runGlyphProgram for the elements of a glyph. prepare
 * runs the font program once, and the control value program when the chosen slot's size has
 * changed; otherwise it copies the slot's saved results back. Glyph programs then start from the
 * settings that prepare left. A failing font or control value program disables the hinter.
 */
#include "text/fonts/scaler/TrueTypeHinter.h"

#include <cstring>

namespace fontengine {

namespace {

constexpr int32_t instructionBudget = 10000000;
constexpr int32_t jumpBudget = 10000;
constexpr int32_t callDepthBudget = 100;

// Opens a window over a whole program table; the bytes stay lent while the hinter lives.
const uint8_t* programBytes(TableStream* stream, TableWindow& window, uint32_t* length)
{
    *length = 0;
    // Null with length 0 stands for an absent table, a failed read or more than 0xFFFFFF bytes;
    // prepare then skips that program and carries on.
    if (!stream)
        return nullptr;
    EngineStatus status = 0;
    window = TableWindow {};
    stream->getBytes(&status, window);
    if (status || !window.pointer || window.length > 0xFFFFFFu)
        return nullptr;
    *length = uint32_t(window.length);
    return window.pointer;
}

} // namespace

// The loader must already be initialised, because its maxp limits size the areas. It is kept by
// pointer, as is the font, so both must outlive the hinter.
TrueTypeHinter* TrueTypeHinter::create(EngineAllocator* allocator, SfntFont* font, TrueTypeGlyphLoader& loader)
{
    auto* hinter = engineNew<TrueTypeHinter>(allocator);
    if (!hinter)
        return nullptr;
    // Set before allocateAreas, since on failure destroy needs the allocator and releaseAreas
    // needs the font.
    hinter->m_allocator = allocator;
    hinter->m_font = font;
    hinter->m_loader = &loader;
    if (!hinter->allocateAreas()) {
        hinter->destroy();
        return nullptr;
    }
    return hinter;
}

void TrueTypeHinter::destroy()
{
    releaseAreas();
    engineDelete(m_allocator, this);
}

bool TrueTypeHinter::allocateAreas()
{
    const TTMaxp& maxp = m_loader->maxp();
    m_global.stackSize = std::max<uint32_t>(maxp.maxStackElements, 1);
    m_global.storageCount = maxp.maxStorage;
    m_global.functionDefCount = maxp.maxFunctionDefs;
    m_global.instructionDefCapacity = maxp.maxInstructionDefs;
    uint64_t cvtLength = m_font->cvtStream ? m_font->cvtStream->length() : 0;
    // Entries are two bytes each, so an odd last byte is dropped: 101 bytes give 50 entries.
    m_global.cvtCount = uint32_t(std::min<uint64_t>(cvtLength / 2, 0xFFFF));
    m_global.fontProgram = programBytes(m_font->fpgmStream, m_fpgmWindow, &m_global.fontProgramLength);
    m_global.controlValueProgram = programBytes(m_font->prepStream, m_prepWindow, &m_global.controlValueProgramLength);
    uint32_t twilight = maxp.maxTwilightPoints;
    size_t words = size_t(m_global.stackSize) + 3 * size_t(m_global.storageCount) + 4 * size_t(m_global.cvtCount)
        + 6 * size_t(twilight) * 3 + 2;
    size_t bytes = words * 4 + size_t(m_global.functionDefCount + m_global.instructionDefCapacity) * sizeof(TTDefinition)
        + 2 * size_t(twilight) + 2 * size_t(m_global.cvtCount) + 64;
    m_area = engineAllocArray<uint8_t>(m_allocator, bytes);
    if (!m_area)
        return false;
    auto* cursor = static_cast<uint8_t*>(m_area);
    // Hands out consecutive slices, rounding each size up to 8 so that the next slice keeps the
    // block's alignment: a request for 10 bytes advances 16. A new array needs its share in the
    // byte total above as well as a call here.
    auto take = [&](size_t size) {
        uint8_t* p = cursor;
        cursor += (size + 7) & ~size_t(7);
        return p;
    };
    m_global.stack = reinterpret_cast<int32_t*>(take(4 * size_t(m_global.stackSize)));
    m_global.storage = reinterpret_cast<int32_t*>(take(4 * size_t(m_global.storageCount)));
    for (Snapshot& snapshot : m_snapshots)
        snapshot.storage = reinterpret_cast<int32_t*>(take(4 * size_t(m_global.storageCount)));
    m_global.cvt = reinterpret_cast<int32_t*>(take(4 * size_t(m_global.cvtCount)));
    for (Snapshot& snapshot : m_snapshots)
        snapshot.cvt = reinterpret_cast<int32_t*>(take(4 * size_t(m_global.cvtCount)));
    m_cvtFUnits = reinterpret_cast<int16_t*>(take(2 * size_t(m_global.cvtCount)));
    m_global.functionDefs = reinterpret_cast<TTDefinition*>(take(sizeof(TTDefinition) * m_global.functionDefCount));
    m_global.instructionDefs = reinterpret_cast<TTDefinition*>(take(sizeof(TTDefinition) * m_global.instructionDefCapacity));
    m_twilight.x = reinterpret_cast<int32_t*>(take(4 * size_t(twilight)));
    m_twilight.y = reinterpret_cast<int32_t*>(take(4 * size_t(twilight)));
    m_twilight.ox = reinterpret_cast<int32_t*>(take(4 * size_t(twilight)));
    m_twilight.oy = reinterpret_cast<int32_t*>(take(4 * size_t(twilight)));
    m_twilight.ux = reinterpret_cast<int32_t*>(take(4 * size_t(twilight)));
    m_twilight.uy = reinterpret_cast<int32_t*>(take(4 * size_t(twilight)));
    for (Snapshot& snapshot : m_snapshots)
        snapshot.twilight = reinterpret_cast<int32_t*>(take(4 * 6 * size_t(twilight)));
    m_twilight.onCurve = take(twilight);
    m_twilight.touched = take(twilight);
    m_twilight.contourStart = reinterpret_cast<int32_t*>(take(4));
    m_twilight.contourEnd = reinterpret_cast<int32_t*>(take(4));
    m_twilight.contourFlags = take(1);
    m_twilight.pointCount = twilight;
    // The twilight points form a single contour: 16 points give start 0 and end 15, while none
    // give a count of 0 and end -1.
    m_twilight.contourCount = twilight ? 1 : 0;
    m_twilight.contourStart[0] = 0;
    m_twilight.contourEnd[0] = int32_t(twilight) - 1;
    EngineStatus status = 0;
    for (uint32_t i = 0; i < m_global.cvtCount; ++i)
        m_cvtFUnits[i] = int16_t(m_font->cvtStream->readS16(&status, 2 * uint64_t(i)));
    // A failed read doesn't fail creation; the font is hinted with no control values instead.
    if (status)
        m_global.cvtCount = 0;
    m_global.jumpBudget = jumpBudget;
    m_global.callDepthBudget = callDepthBudget;
    m_global.instructionBudget = instructionBudget;
    m_global.maxContours = maxp.maxContours;
    // These point at members that setSize refills in place, so the hinter must stay at its
    // address.
    m_global.xScale = &m_xScale;
    m_global.yScale = &m_yScale;
    m_global.majorScale = &m_xScale;
    m_global.pointSize = 72;
    return true;
}

// The program pointers in m_global are lent from these windows, so no program may run after this.
void TrueTypeHinter::releaseAreas()
{
    if (m_font->fpgmStream)
        m_font->fpgmStream->releaseBytes(m_fpgmWindow);
    if (m_font->prepStream)
        m_font->prepStream->releaseBytes(m_prepWindow);
    engineFree(m_allocator, m_area);
    m_area = nullptr;
}

// Selects the slot, which must be a valid index into m_snapshots, and marks it pending if its
// scales or antialias value differ from last time. Nothing runs until prepare. Rotation is not
// compared, so changing it alone keeps the snapshot.
void TrueTypeHinter::setSize(Fixed16_16 xScale, Fixed16_16 yScale, int32_t antialias, bool rotated, int slot)
{
    m_slot = slot;
    Snapshot& snapshot = m_snapshots[slot];
    if (snapshot.xScale != xScale || snapshot.yScale != yScale || snapshot.antialias != antialias) {
        snapshot.pending = true;
        snapshot.xScale = xScale;
        snapshot.yScale = yScale;
        snapshot.antialias = antialias;
    }
    int32_t unitsPerEm = m_loader->unitsPerEm();
    m_xScale.setup(xScale, unitsPerEm);
    m_yScale.setup(yScale, unitsPerEm);
    bool xLarger = xScale >= yScale;
    Fixed16_16 larger = xLarger ? xScale : yScale;
    m_global.majorScale = xLarger ? &m_xScale : &m_yScale;
    // Rounds to the nearest whole pixel, taking the larger axis: 12.5 becomes 13.
    m_global.ppem = uint16_t(std::min<int32_t>((larger + 0x8000) >> 16, 0xFFFF));
    m_global.squareScale = xScale == yScale;
    // Ratios are relative to the larger axis: scales of 12 and 24 give 0.5 for x and 1.0 for y. A
    // zero scale yields 1.0 for both and avoids dividing by zero.
    m_global.xRatio = larger ? fixedDiv(xScale, larger) : 0x10000;
    m_global.yRatio = larger ? fixedDiv(yScale, larger) : 0x10000;
    m_global.transformBits = (rotated ? 1u : 0u) | (xScale != yScale ? 2u : 0u);
    m_mode = antialias == 0 ? 0 : 7;
    m_xFactor = antialias == 1 ? 8 : antialias == 2 ? 6 : 1;
    m_yFactor = 1;
    m_global.grayscale = m_mode == 7;
}

// Makes the next prepare on each slot rebuild its state; the font program is not run again.
void TrueTypeHinter::invalidateSnapshots()
{
    for (Snapshot& snapshot : m_snapshots)
        snapshot.pending = true;
}

uint32_t TrueTypeHinter::runProgram(TTProgramKind kind, const uint8_t* program, uint32_t length, TTZone& glyph)
{
    m_global.programKind = kind;
    TTRunRequest request { m_mode, 0, m_xFactor, m_yFactor };
    TTExecContext context(m_global, m_twilight, glyph, request);
    uint32_t error = context.run(program, length);
    // Flags accumulate over the glyph's programs, composites included, until prepare clears them.
    m_resultFlags |= context.resultFlags();
    return error;
}

void TrueTypeHinter::saveSnapshot()
{
    Snapshot& snapshot = m_snapshots[m_slot];
    std::memcpy(snapshot.storage, m_global.storage, 4 * size_t(m_global.storageCount));
    std::memcpy(snapshot.cvt, m_global.cvt, 4 * size_t(m_global.cvtCount));
    size_t twilight = m_twilight.pointCount;
    int32_t* arrays[6] = { m_twilight.x, m_twilight.y, m_twilight.ox, m_twilight.oy, m_twilight.ux, m_twilight.uy };
    // The six coordinate arrays lie end to end; with 16 points, oy (index 3) starts at element 48.
    // restoreSnapshot must use the same order.
    for (int i = 0; i < 6; ++i)
        std::memcpy(snapshot.twilight + i * twilight, arrays[i], 4 * twilight);
    snapshot.settings = m_global.defaultSettings;
    snapshot.singleWidth = m_global.singleWidthFUnits;
    snapshot.valid = true;
}

// Undoes what glyph programs, or a prepare for another slot, left in the shared storage, control
// values and twilight points.
void TrueTypeHinter::restoreSnapshot()
{
    const Snapshot& snapshot = m_snapshots[m_slot];
    std::memcpy(m_global.storage, snapshot.storage, 4 * size_t(m_global.storageCount));
    std::memcpy(m_global.cvt, snapshot.cvt, 4 * size_t(m_global.cvtCount));
    size_t twilight = m_twilight.pointCount;
    int32_t* arrays[6] = { m_twilight.x, m_twilight.y, m_twilight.ox, m_twilight.oy, m_twilight.ux, m_twilight.uy };
    for (int i = 0; i < 6; ++i)
        std::memcpy(arrays[i], snapshot.twilight + i * twilight, 4 * twilight);
    std::memset(m_twilight.touched, 0, twilight);
    m_global.defaultSettings = snapshot.settings;
    m_global.singleWidthFUnits = snapshot.singleWidth;
}

// Returns 0 when glyph programs may run. A control value program failure returns its error once,
// and later calls return -1, since neither setSize nor invalidateSnapshots clears m_disabled.
int32_t TrueTypeHinter::prepare()
{
    if (m_disabled)
        return -1;
    m_resultFlags = 0;
    // The font and control value programs run without a glyph, so they get a zone with no points.
    TTZone noGlyph {};
    if (m_fontProgramPending) {
        m_fontProgramPending = false;
        for (uint32_t i = 0; i < m_global.functionDefCount; ++i)
            m_global.functionDefs[i] = TTDefinition { 0, 0, 2, 0 };
        m_global.instructionDefCount = 0;
        std::memset(m_global.compensation, 0, sizeof(m_global.compensation));
        m_global.currentSettings = m_global.defaultSettings = TTGraphicsSettings::defaults();
        if (m_global.fontProgram && runProgram(TTFontProgram, m_global.fontProgram, m_global.fontProgramLength, noGlyph)) {
            m_disabled = true;
            return -1;
        }
    }
    Snapshot& snapshot = m_snapshots[m_slot];
    if (!snapshot.pending) {
        if (!snapshot.valid)
            return -1;
        restoreSnapshot();
        return 0;
    }
    snapshot.pending = false;
    m_global.defaultSettings = TTGraphicsSettings::defaults();
    std::memset(m_global.compensation, 0, sizeof(m_global.compensation));
    // Scales afresh from the font unit copies, so no rounding carries over between sizes. At 16
    // pixels per em and 2048 units, 1024 becomes 8 pixels, or 512 in 26.6.
    for (uint32_t i = 0; i < m_global.cvtCount; ++i)
        m_global.cvt[i] = m_global.majorScale->scale(m_cvtFUnits[i]);
    std::memset(m_global.storage, 0, 4 * size_t(m_global.storageCount));
    size_t twilight = m_twilight.pointCount;
    int32_t* arrays[6] = { m_twilight.x, m_twilight.y, m_twilight.ox, m_twilight.oy, m_twilight.ux, m_twilight.uy };
    for (int i = 0; i < 6; ++i)
        std::memset(arrays[i], 0, 4 * twilight);
    std::memset(m_twilight.touched, 0, twilight);
    std::memset(m_twilight.onCurve, 0, twilight);
    m_global.singleWidthFUnits = 0;
    m_global.currentSettings = m_global.defaultSettings;
    m_global.instructControlAllowed = true;
    uint32_t error = 0;
    // Below 2 pixels per em the program is skipped, and the snapshot holds just the scaled values
    // and default settings.
    if (m_global.controlValueProgram && m_global.ppem >= 2)
        error = runProgram(TTControlValueProgram, m_global.controlValueProgram, m_global.controlValueProgramLength, noGlyph);
    m_global.instructControlAllowed = false;
    if (error) {
        m_disabled = true;
        return int32_t(error);
    }
    // With bit 2 set, the program's settings are dropped and glyphs start from the defaults. This
    // must precede saveSnapshot, which stores defaultSettings.
    if (!(m_global.currentSettings.instructControl & 2))
        m_global.defaultSettings = m_global.currentSettings;
    saveSnapshot();
    return 0;
}

int32_t TrueTypeHinter::runGlyphProgram(TTZone& zone, const uint8_t* program, uint32_t length, bool isComposite)
{
    // Starting from the defaults keeps one glyph's setting changes out of the next.
    m_global.currentSettings = m_global.defaultSettings;
    // Bit 1 turns glyph programs off; the zone stays untouched and the loader sees success.
    if (m_global.currentSettings.instructControl & 1)
        return 0;
    if (m_mode == 7 && m_global.storageCount > 8)
        m_global.storage[8] = 0;
    m_global.useScaledUnhinted = isComposite;
    return int32_t(runProgram(TTGlyphProgram, program, length, zone));
}

} // namespace fontengine
