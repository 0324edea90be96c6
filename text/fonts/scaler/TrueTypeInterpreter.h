/*
 * Splits interpreter state by lifetime. TTGlobalState holds what outlasts a single run: the stack,
 * storage, control values, function and instruction definitions, budgets and two sets of graphics
 * settings. TTExecContext works on it by reference and adds what belongs to one run: zones,
 * vectors, reference points, loop count and the error. Control enters through run or execute and
 * reaches single opcodes through step. The small checking helpers record an error in the context
 * and return false, so a failed check doubles as a stop signal.
 */
#pragma once

// The TrueType bytecode interpreter: the per-font-and-size global state, the per-run execution
// context with its graphics state, and the instruction set.

#include "text/fonts/scaler/TrueTypeGlyph.h"

namespace fontengine {

enum TTProgramKind : uint8_t { TTControlValueProgram = 0, TTFontProgram = 1, TTGlyphProgram = 2 };

// Interpreter error codes.
enum TTError : uint32_t {
    // No code is 0, because m_error uses 0 to mean that nothing has failed.
    TTInvalidOpcode = 0x1101,
    TTDivideByZero = 0x1103,
    TTMissingEndf = 0x1104,
    TTMissingEif = 0x1105,
    TTCallDepth = 0x1106,
    TTJumpBudget = 0x1107,
    TTFdefInGlyph = 0x1108,
    TTIdefInGlyph = 0x1109,
    TTJumpBeforeStart = 0x110B,
    TTNotInFontProgram = 0x110C,
    TTAdvanceOutsideGlyph = 0x110D,
    TTStackUnderflow = 0x1110,
    TTStackOverflow = 0x1111,
    TTPointRange = 0x1112,
    TTStackPosition = 0x1113,
    TTFunctionRange = 0x1114,
    TTUndefined = 0x1115,
    TTZoneRange = 0x1116,
    TTIdefOpcode = 0x1117,
    TTTooManyIdefs = 0x1118,
    TTStorageRange = 0x1119,
    TTContourRange = 0x111A,
    TTCvtRange = 0x111B,
    TTNotAllowed = 0x111C,
    TTInstructionBudget = 0x111D,
    TTPushPastEnd = 0x111E,
};

enum TTResultFlags : uint32_t {
    // Each value is a separate bit, so one result can carry several: an inhibited grid fit on a
    // whole-pixel axis reads 0x400 | 0x800 = 0xC00.
    TTGridFitInhibited = 0x400,
    TTWholePixelAxis = 0x800,
    TTFontProgramFailed = 0x1000,
    TTGlyphProgramFailed = 0x2000,
};

struct TTDefinition {
    int32_t offset;
    uint16_t length;
    // The empty mark has the same value as TTGlyphProgram, so a definition stored with a glyph
    // program as its origin would read as an empty slot.
    uint8_t kind; // the defining program; 2 marks an empty slot
    uint8_t opcode;
};

enum class TTRoundState : uint8_t { Grid, HalfGrid, DoubleGrid, UpToGrid, DownToGrid, Off, Super, Super45 };

// Holds plain values and no pointers, so an assignment copies a whole set. TTGlobalState keeps one
// set as the defaults and another as the current settings.
struct TTGraphicsSettings {
    int32_t controlValueCutIn;
    int32_t singleWidthCutIn;
    int32_t singleWidthValue;
    uint16_t scanControl;
    int16_t scanType;
    uint32_t instructControl;
    int32_t minimumDistance;
    TTRoundState roundState;
    int32_t periodMask;
    int16_t period45;
    int16_t period;
    int16_t phase;
    int16_t threshold;
    uint16_t deltaBase;
    int16_t deltaShift;
    bool autoFlip;

    static TTGraphicsSettings defaults();
};

struct TTGlobalState {
    // The struct has no destructor: the arrays and programs it points to are released by whoever
    // supplied them, and must outlive every context that uses them.
    int32_t* stack;
    uint32_t stackSize;
    int32_t* storage;
    uint32_t storageCount;
    int32_t* cvt;
    uint32_t cvtCount;
    uint16_t ppem;
    uint16_t pointSize;
    int32_t compensation[4];
    TTGraphicsSettings defaultSettings;
    TTGraphicsSettings currentSettings;
    int16_t singleWidthFUnits;
    TTDefinition* functionDefs;
    uint32_t functionDefCount;
    TTDefinition* instructionDefs;
    uint32_t instructionDefCapacity;
    // Signed, while the capacity is unsigned. A direct comparison converts the count to unsigned,
    // so a negative count would compare as a very large one.
    int32_t instructionDefCount;
    const AxisScale* xScale;
    const AxisScale* yScale;
    const AxisScale* majorScale;
    const uint8_t* controlValueProgram;
    uint32_t controlValueProgramLength;
    const uint8_t* fontProgram;
    uint32_t fontProgramLength;
    Fixed16_16 xRatio;
    Fixed16_16 yRatio;
    uint32_t transformBits; // 1 rotated, 2 stretched
    bool grayscale;
    bool instructControlAllowed;
    TTProgramKind programKind;
    bool squareScale;
    bool useScaledUnhinted;
    uint32_t maxContours;
    int32_t jumpBudget;
    int32_t callDepthBudget;
    int32_t instructionBudget;
};

struct TTVector {
    int16_t x;
    int16_t y;
};

// The request a run is made for: hinting mode (7 is the fractional-axis mode), the flags the
// run starts from, and the oversampling factors of the two axes.
struct TTRunRequest {
    uint32_t mode;
    uint32_t flags;
    int16_t xFactor;
    int16_t yFactor;
};

// Keeps references to the global state and to a settings set, so it must not outlive them, and
// settings changed through m_gs persist after the context is gone.
class TTExecContext {
public:
    TTExecContext(TTGlobalState& global, TTZone& twilight, TTZone& glyph, const TTRunRequest& request);

    // Runs a top-level program; 0 or the error that stopped it.
    uint32_t run(const uint8_t* program, uint32_t length);
    uint32_t execute(const uint8_t* start, const uint8_t* end);
    uint32_t resultFlags() const { return m_resultFlags; }

    // Exposed for tests of the arithmetic and rounding.
    int32_t round(int32_t value, int32_t compensation);
    void setVectorsToAxis(bool xAxis);

private:
    const uint8_t* step(uint8_t opcode, const uint8_t* ip);
    // Keeps only the first error, so a later failure caused by it cannot hide the cause. It
    // returns false in either case, which lets a caller fail and return in one expression.
    bool fail(uint32_t code)
    {
        if (!m_error)
            m_error = code;
        return false;
    }
    // Has to succeed before the matching pops, because pop itself does not test for an empty
    // stack.
    bool need(uint32_t count) { return m_top >= count ? true : fail(TTStackUnderflow); }
    // Subtracts instead of adding to m_top, so a large count cannot wrap around; this relies on
    // m_top never exceeding stackSize. With a size of 10 and m_top at 8, room(2) passes and
    // room(3) fails.
    bool room(uint32_t count) { return m_global.stackSize - m_top >= count ? true : fail(TTStackOverflow); }
    int32_t pop() { return m_stack[--m_top]; }
    void push(int32_t value) { m_stack[m_top++] = value; }
    // The sign is tested before the cast, since a negative point would turn into a large unsigned
    // number. In a zone of 4 points, 3 passes and 4 fails.
    bool pointInZone(const TTZone& zone, int32_t point) { return point >= 0 && uint32_t(point) < zone.pointCount ? true : fail(TTPointRange); }

    int32_t project(int32_t dx, int32_t dy) const;
    int32_t dualProject(int32_t dx, int32_t dy) const;
    bool movePoint(TTZone& zone, int32_t point, int32_t distance);
    void updateDotProduct();
    void useGeneralProjection(bool dual);
    Fixed16_16 projectionScale();
    int32_t readCvt(uint32_t index);
    void addCvtDelta(uint32_t index, int32_t delta);
    int32_t singleWidth();
    int32_t applySingleWidth(int32_t distance);
    int32_t fractionalFactor() const;
    bool onWholePixelAxis() const;
    int32_t unhintedDistance(const TTZone& zoneA, int32_t a, const TTZone& zoneB, int32_t b);
    const uint8_t* skipBranch(const uint8_t* ip, bool stopAtElse);
    const uint8_t* skipInstruction(const uint8_t* ip);
    const uint8_t* define(const uint8_t* ip, TTDefinition& definition);
    bool call(const TTDefinition& definition, int32_t times);
    const uint8_t* programBase(uint8_t kind) const;
    bool rangeIs(const uint8_t* pattern, uint32_t length) const;
    bool rangeStartsWith(const uint8_t* pattern, uint32_t length) const;
    void setSuperRound(int32_t selector, bool diagonal);
    void markWholePixelReference(int32_t reference);

    // Instructions that move points.
    void mdap(bool round);
    void miap(bool round);
    void msirp(bool setRp0);
    void mdrp(uint8_t flags);
    void mirp(uint8_t flags);
    void alignrp();
    void alignpts();
    void isect();
    void shiftReference(bool useRp1, TTZone** zone, int32_t* reference, int32_t* dx, int32_t* dy);
    void shiftPoint(TTZone& zone, int32_t p, int32_t dx, int32_t dy);
    // Pops loop + 1 points and shifts them, touched along the freedom vector.
    void shiftLoopPoints(TTZone& zone, int32_t dx, int32_t dy);
    void shp(bool useRp1);
    void shc(bool useRp1);
    void shz(bool useRp1);
    void shpix();
    void ip();
    void iup(bool xAxis);
    void deltaPoints(int32_t base);
    void deltaCvt(int32_t base);
    bool deltaPairs(int32_t extraBase, int32_t* count, int32_t* first, int32_t* k);

    TTGlobalState& m_global;
    TTGraphicsSettings& m_gs;
    TTZone m_zones[2];
    int m_zp[3] { 1, 1, 1 };
    // Vector components are 2.14 fixed point, where 0x4000 is 1.0, so all three vectors start
    // along the x axis. The Axis members below start at X to match.
    TTVector m_projection { 0x4000, 0 };
    TTVector m_freedom { 0x4000, 0 };
    TTVector m_dualProjection { 0x4000, 0 };
    enum class Axis : uint8_t { X, Y, General, Dual };
    Axis m_projectKind { Axis::X };
    Axis m_dualKind { Axis::X };
    Axis m_moveKind { Axis::X };
    int32_t* m_stack;
    uint32_t m_top { 0 };
    int32_t m_rp0 { 0 }, m_rp1 { 0 }, m_rp2 { 0 };
    // Stored as one less than the number of points to handle: 0 means a single point, and 2 means
    // three.
    int32_t m_loop { 0 };
    // Matches the dot product of the starting projection and freedom vectors, 1 × 1 + 0 × 0 = 1.0.
    // Changing either vector makes this value stale.
    int16_t m_fDotP { 0x4000 };
    Fixed16_16 m_projectionScaleCache { 0 };
    bool m_scaledCvt { false };
    uint32_t m_error { 0 };
    const uint8_t* m_start { nullptr };
    const uint8_t* m_end { nullptr };
    // These three counters have no default value here, so the constructor has to set them before
    // anything runs.
    int32_t m_jumpsLeft;
    int32_t m_instructionsLeft;
    int32_t m_callDepthLeft;
    uint32_t m_mode;
    uint32_t m_resultFlags;
    int16_t m_xFactor;
    int16_t m_yFactor;
};

// Fixed-point routines of the interpreter.
int32_t mul2Dot14(int32_t a, int32_t b);
int16_t dot2Dot14(int32_t a, int32_t b);
int32_t mulDivRound(int32_t a, int32_t b, int32_t c);
Fixed2_30 fixedMul2_30(Fixed2_30 a, Fixed2_30 b);
TTVector normalizeVector(int32_t dx, int32_t dy);

} // namespace fontengine
