/*
 * Runs a shader program's records over an image, row by row, in groups of up to four pixels held
 * as lanes of each register. Once coordinates are placed, run prepares the slots, loads the
 * constants and lets runRow execute the records until the row's pixels are done. Sampling,
 * coordinates and output share the slot state, which nextGroup and endRow move on; slot 0 is also
 * the output. Branches narrow the lane range and set m_skip. The GLSL translation keeps this
 * arithmetic bit for bit, so rounding or operation order changed here must change there too.
 */
#include "bitmap/ShaderInterpreter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace glimt::bitmap {

namespace {

constexpr float kByteScale = 1.0f / 255.0f;
// Picks two 8-bit channels out of a word and leaves eight empty bits above each, which gives
// lerpPair room for its products.
constexpr uint32_t kPairMask = 0xFF00FF;
// Counts the first interpreter as well: createShaderInterpreters adds 16 bands to it.
constexpr int kBandInstances = 17;

// Component masks: bit 8 red, 4 green, 2 blue, 1 alpha; component j in the order red, green,
// blue, alpha.
bool hasComponent(uint8_t mask, int j)
{
    // Component 0 tests bit 8 and component 3 tests bit 1, so a mask of 10 (binary 1010) holds red
    // and blue.
    return mask & (8 >> j);
}

int bytesPerChannel(ShaderPixelKind kind)
{
    switch (kind) {
    case ShaderPixelKind::Floats:
        return 4;
    case ShaderPixelKind::Shorts:
        return 2;
    default:
        return 1;
    }
}

// Bytes of one pixel of an image: four channels for the byte and short kinds, whatever the
// format word says, since their readers always read four.
int imagePixelBytes(const ShaderTexture& texture)
{
    // A float image that reports no channels counts as having one, so the size is never 0. Shorts
    // give 8 bytes a pixel and bytes give 4.
    if (texture.kind() == ShaderPixelKind::Floats)
        return 4 * int(std::max<uint32_t>(1, texture.channels()));
    return 4 * bytesPerChannel(texture.kind());
}

// Rounds to the nearest integer, ties to even; NaN and values beyond the range of a long give
// the platform's answer, which callers clamp.
long roundToLong(float value)
{
    return std::lrintf(value);
}

// Blends two channels at once, with fraction from 0 to 255 in 256ths. The caller must have masked
// a; b is masked here. A negative difference wraps and the final mask drops the excess: from 0x20
// to 0x10 at 128, the shifted product is 0x00FFFFF8, the sum is 0x01000018, and the mask leaves
// 0x18.
uint32_t lerpPair(uint32_t a, uint32_t b, uint32_t fraction)
{
    return (a + ((((b & kPairMask) - a) * fraction) >> 8)) & kPairMask;
}

uint32_t pixelWord(const uint8_t* p)
{
    uint32_t word;
    std::memcpy(&word, p, 4);
    return word;
}

// The upper limit is a parameter because output clamps alpha to 1 but each colour to the pixel's
// alpha.
float clampUnit(float value, float high)
{
    // NaN goes to 0 with everything else below the range.
    if (!(value > 0))
        return 0;
    return value > high ? high : value;
}

} // namespace

void ShaderSlotState::placeLanes(float x0, float y0)
{
    for (int lane = 0; lane < 4; ++lane) {
        x[lane] = rowStartX[lane] = x0 + float(lane) + 0.5f;
        y[lane] = rowStartY[lane] = y0 + 0.5f;
    }
    pixelStepX = 1;
    pixelStepY = 0;
    rowStepX = 0;
    rowStepY = 1;
}

// Places the lanes along a line with a free step per pixel and adds no half pixel, so the caller
// passes the exact first position. The row steps are 0, which suits the single row that runMapped
// runs.
void ShaderSlotState::placeLanesAlong(float x0, float y0, float stepX, float stepY)
{
    for (int lane = 0; lane < 4; ++lane) {
        x[lane] = rowStartX[lane] = x0 + float(lane) * stepX;
        y[lane] = rowStartY[lane] = y0 + float(lane) * stepY;
    }
    pixelStepX = stepX;
    pixelStepY = stepY;
    rowStepX = 0;
    rowStepY = 0;
}

// Keeps the host as a plain pointer that arithmetic uses later, so the host must outlive the runs.
// Registers start at zero and exist only for a program that is not empty; run turns back on the
// same condition before touching them.
ShaderInterpreter::ShaderInterpreter(const ShaderHost* host, std::shared_ptr<const ShaderProgram> program,
    const ShaderTextureTable& textures)
    : m_host(host)
    , m_program(std::move(program))
    , m_textures(textures)
{
    for (ShaderSlotState& slot : m_slots) {
        slot = {};
        // Takes the half pixel of placeLanes off again, so that a centre of 0.5 samples pixel 0,
        // with fraction 0 in the linear case.
        slot.offsetX = -0.5f;
        slot.offsetY = -0.5f;
    }
    if (m_program && !m_program->isEmpty()) {
        // One spare register, as the file is laid out for aligned group access.
        size_t count = size_t(m_program->registerCount()) + 1;
        m_registers.reset(new Lanes[count]());
    }
}

ShaderInterpreter::~ShaderInterpreter()
{
    while (!m_bands.empty())
        m_bands.pop_back();
}

// The bands belong to the first interpreter and are destroyed with it. They share the program, but
// each has registers and row state of its own, so they can run side by side.
std::unique_ptr<ShaderInterpreter> createShaderInterpreters(const ShaderHost* host,
    std::shared_ptr<const ShaderProgram> program, const ShaderTextureTable& textures, bool multiThreaded)
{
    std::unique_ptr<ShaderInterpreter> first(new ShaderInterpreter(host, program, textures));
    if (multiThreaded) {
        for (int i = 1; i < kBandInstances; ++i)
            first->m_bands.emplace_back(new ShaderInterpreter(host, program, textures));
    }
    return first;
}

// Hands out the first interpreter for index 0 and a band for 1 to 15, or null when that band was
// not made. Slots and textures are copied at this moment, so changes to the first one's slots must
// come before the call. The result stays owned by the first interpreter.
ShaderInterpreter* copyShaderInterpreterState(ShaderInterpreter* first, int index)
{
    if (index == 0)
        return first;
    if (index < 0 || index > 15 || size_t(index) > first->m_bands.size())
        return nullptr;
    ShaderInterpreter* band = first->m_bands[index - 1].get();
    band->m_slots = first->m_slots;
    band->m_textures = first->m_textures;
    return band;
}

// Registers hold untyped 32-bit words. Floats go in and out by bit cast, so an integer or a NaN
// passes through unchanged and one register can serve both kinds.
float ShaderInterpreter::floatAt(uint32_t reg, int lane) const
{
    return std::bit_cast<float>(m_registers[reg].lane[lane]);
}

int32_t ShaderInterpreter::intAt(uint32_t reg, int lane) const
{
    return int32_t(m_registers[reg].lane[lane]);
}

void ShaderInterpreter::setFloat(uint32_t reg, int lane, float value)
{
    m_registers[reg].lane[lane] = std::bit_cast<uint32_t>(value);
}

void ShaderInterpreter::setBits(uint32_t reg, int lane, uint32_t bits)
{
    m_registers[reg].lane[lane] = bits;
}

// Expects the slots to be placed already. The width should be a multiple of groupSize, as
// runInGroups arranges: with a width of 6 and groups of 4, output would drop the second group
// because 4 + 4 exceeds 6.
void ShaderInterpreter::run(int width, int rows, int groupSize)
{
    if (!m_program || m_program->isEmpty() || groupSize < 1 || groupSize > 4 || width <= 0 || rows <= 0)
        return;
    m_width = width;
    m_groupSize = groupSize;
    m_firstLane = 0;
    m_endLane = groupSize;
    prepareSlots(width);
    // Constants are loaded once for all rows, into all four lanes, and execute passes over their
    // records. A program that writes to such a register therefore sees its own value from then on.
    for (const ShaderRecord& record : m_program->records()) {
        if (record.op == uint8_t(ShaderOp::Constant)) {
            for (uint32_t& lane : m_registers[record.target].lane)
                lane = record.extra;
        }
    }
    for (int row = 0; row < rows; ++row) {
        // Cancelling takes effect between rows, so a row that has begun is carried on.
        if (m_cancelled && m_cancelled->load(std::memory_order_relaxed))
            return;
        if (m_progress)
            m_progress->fetch_add(1, std::memory_order_relaxed);
        // An abandoned row gets no endRow: the slots' data pointers and positions stay where the
        // row left them.
        if (runRow() == RowEnd::Complete)
            endRow();
    }
}

void ShaderInterpreter::runPlaced(float x0, float y0, int width, int rows)
{
    runInGroups(width, rows, [&](int first) { m_slots[0].placeLanes(x0 + float(first), y0); });
}

void ShaderInterpreter::runMapped(float x0, float y0, float stepX, float stepY, int width)
{
    runInGroups(width, 1, [&](int first) {
        m_slots[0].placeLanesAlong(x0 + float(first) * stepX, y0 + float(first) * stepY, stepX, stepY);
    });
}

// Splits the width into whole groups of four and one narrower group for the rest: 10 pixels run as
// 8 in fours, then 2 as a pair. The slots must be placed again before the second run, since the
// first has moved them down the rows.
void ShaderInterpreter::runInGroups(int width, int rows, const std::function<void(int)>& placeFrom)
{
    const int whole = width & ~3;
    const int rest = width & 3;
    if (whole > 0) {
        placeFrom(0);
        run(whole, rows, 4);
    }
    if (rest == 0)
        return;
    const ShaderTexture& texture = m_textures[0];
    int pixelBytes = texture.kind() == ShaderPixelKind::Floats ? 4 * int(texture.channels()) : imagePixelBytes(texture);
    // prepareSlots adds this to the output pointer, so the rest lands to the right of the whole
    // groups: 8 byte pixels give 32. It goes back to 0 afterwards, or a later run would start
    // shifted.
    m_outputOffset = int64_t(whole) * pixelBytes;
    placeFrom(whole);
    // The rest covers the same rows as the whole groups did, so the counter is detached to keep
    // them from being counted twice.
    std::atomic<int32_t>* progress = std::exchange(m_progress, nullptr);
    run(rest, rows, rest);
    m_progress = progress;
    m_outputOffset = 0;
}

void ShaderInterpreter::prepareSlots(int width)
{
    m_inputCount = 0;
    // Inputs are the unbroken run of slots from 0 that have pixels. A slot behind an empty one is
    // not counted, and sample refuses it.
    for (int i = 0; i < kShaderTextureSlots && m_textures[i].pixels; ++i) {
        m_inputCount = i + 1;
        const ShaderTexture& texture = m_textures[i];
        ShaderSlotState& slot = m_slots[i];
        slot.groupStepX = 4 * slot.pixelStepX;
        slot.groupStepY = 4 * slot.pixelStepY;
        slot.data = i == 0 ? texture.pixels + m_outputOffset : texture.pixels;
        // One past the last row of the image, against which sampleBuffer checks its reads. A
        // negative height counts as 0, which leaves nothing to read.
        m_bufferEnds[i] = texture.pixels + std::max(0, int(texture.height)) * int64_t(texture.rowStride());
        if (i == 0 || (slot.flags & ShaderSlotState::Buffer)) {
            // Byte and short pixels always move four channels, whatever the format word says.
            int64_t channelBytes = texture.kind() == ShaderPixelKind::Floats ? 4 * int64_t(texture.channels())
                                                                             : imagePixelBytes(texture);
            // What is left of the stride after the pixels this run moves over. With a stride of 40
            // bytes and 8 byte pixels run, 8 remain, and adding them at the end of the row leads
            // to the next row.
            slot.rowRemainder = int64_t(texture.rowStride()) - int64_t(width) * channelBytes;
            slot.pixelStride = (slot.flags & ShaderSlotState::NoPixelStride) ? 0 : int32_t(channelBytes);
        } else {
            slot.pixelStride = 0;
            slot.rowRemainder = 0;
        }
    }
}

// Repeats the whole record list once per group. Only lane state and conditions are reset here;
// registers keep what the previous group or row left in them.
ShaderInterpreter::RowEnd ShaderInterpreter::runRow()
{
    // A row that was abandoned inside a branch leaves no condition behind for the next.
    m_pixelsDone = 0;
    m_outputsInRow = 0;
    m_conditions.clear();
    m_skip = false;
    m_serialisedLane = 0;
    m_firstLane = 0;
    m_endLane = m_groupSize;
    const std::vector<ShaderRecord>& records = m_program->records();
    while (m_pixelsDone < m_width) {
        // execute takes the index by reference because the end of a branch can send it back to the
        // outermost if for the next lane.
        for (size_t index = 0; index < records.size(); ++index) {
            RowEnd end = RowEnd::Complete;
            if (!execute(records[index], index, end))
                return end;
        }
    }
    return RowEnd::Complete;
}

// Takes the slots from the end of one row to the start of the next. A slot placed by placeLanes
// that has reached x = 8.5 goes back to 0.5, while y goes from 0.5 to 1.5. Slots whose coordinates
// were never read are not moved.
void ShaderInterpreter::endRow()
{
    for (int i = 0; i < m_inputCount; ++i) {
        ShaderSlotState& slot = m_slots[i];
        bool buffer = slot.flags & ShaderSlotState::Buffer;
        if (i == 0 || buffer)
            slot.data += slot.rowRemainder;
        if (!(slot.flags & ShaderSlotState::ReadsCoordinates))
            continue;
        for (int lane = 0; lane < 4; ++lane) {
            if (buffer) {
                slot.x[lane] = slot.rowStartX[lane];
                slot.y[lane] += 4 * slot.rowStepY;
                continue;
            }
            slot.rowStartX[lane] += 4 * slot.rowStepX;
            slot.rowStartY[lane] += slot.rowStepY;
            slot.x[lane] = slot.rowStartX[lane];
            slot.y[lane] = slot.rowStartY[lane];
        }
    }
}

// Moves inputs on by one group. Data pointers advance only for buffers that sample has marked; the
// output pointer is moved by output itself.
void ShaderInterpreter::nextGroup()
{
    m_pixelsDone += m_groupSize;
    for (int i = 0; i < m_inputCount; ++i) {
        ShaderSlotState& slot = m_slots[i];
        if (slot.flags & ShaderSlotState::AdvancesPerPixel)
            slot.data += m_groupSize * slot.pixelStride;
        if (!(slot.flags & ShaderSlotState::ReadsCoordinates))
            continue;
        bool buffer = slot.flags & ShaderSlotState::Buffer;
        for (int lane = 0; lane < m_groupSize; ++lane) {
            slot.x[lane] += slot.groupStepX;
            if (!buffer)
                slot.y[lane] += slot.groupStepY;
        }
    }
}

// Returns false when the row must be given up, with the reason in end. m_skip holds back
// arithmetic, coordinates and sampling, but NextGroup and Output take effect even inside an
// inactive branch.
bool ShaderInterpreter::execute(const ShaderRecord& record, size_t& index, RowEnd& end)
{
    switch (ShaderOp(record.op)) {
    case ShaderOp::Header:
    case ShaderOp::Constant:
        return true;
    case ShaderOp::NextGroup:
        nextGroup();
        return true;
    case ShaderOp::If:
    case ShaderOp::Else:
    case ShaderOp::EndIf:
        if (control(record, index))
            return true;
        end = RowEnd::Abandoned;
        return false;
    case ShaderOp::Sample:
        if (sample(record))
            return true;
        end = RowEnd::Abandoned;
        return false;
    case ShaderOp::CoordinateX:
    case ShaderOp::CoordinateY:
        coordinate(record);
        return true;
    case ShaderOp::Output:
        output(record);
        return true;
    default: {
        // Codes without an operation do nothing (and name no register the checks looked at).
        ShaderOperands operands = shaderOperandsOf(record.op);
        bool computes = operands == ShaderOperands::Unary || operands == ShaderOperands::Binary
            || operands == ShaderOperands::Select;
        if (computes && !m_skip)
            arithmetic(record);
        return true;
    }
    }
}

// In binary operations the operand is the left side and the source the right: operand 5 and source
// 3 subtract to 2. Unary operations read the source, b or ib. Both inputs are read before the
// target is written, so a target may be one of its own inputs.
void ShaderInterpreter::arithmetic(const ShaderRecord& r)
{
    // Unary operations leave the operand field unchecked: read the source in its place.
    ShaderOperands operands = shaderOperandsOf(r.op);
    const bool hasOperand = operands == ShaderOperands::Binary || operands == ShaderOperands::Select;
    const uint32_t t = r.target, s = r.source, o = hasOperand ? r.operand : r.source;
    // The host can supply its own power function; PowerOfTwo goes through it too, so both give
    // results of the same kind.
    auto power = [this](float base, float exponent) {
        double result = m_host && m_host->power ? m_host->power(base, exponent) : std::pow(double(base), double(exponent));
        return float(result);
    };
    for (int lane = m_firstLane; lane < m_endLane; ++lane) {
        float a = floatAt(o, lane);
        float b = floatAt(s, lane);
        uint32_t ia = m_registers[o].lane[lane];
        uint32_t ib = m_registers[s].lane[lane];
        switch (ShaderOp(r.op)) {
        case ShaderOp::Move: setBits(t, lane, ib); break;
        case ShaderOp::Add: setFloat(t, lane, a + b); break;
        case ShaderOp::Subtract: setFloat(t, lane, a - b); break;
        case ShaderOp::Multiply: setFloat(t, lane, a * b); break;
        case ShaderOp::Divide: setFloat(t, lane, a / b); break;
        // Equal values and NaN fail the comparison and give the source, b. std::min would return
        // the other one, so it is no replacement.
        case ShaderOp::Minimum: setFloat(t, lane, a < b ? a : b); break;
        case ShaderOp::Maximum: setFloat(t, lane, a > b ? a : b); break;
        // Rounds the quotient down, so the result takes the sign of the divisor: -1 modulo 3 is -1
        // + 3 = 2, where std::fmod gives -1.
        case ShaderOp::Modulo: setFloat(t, lane, a - b * std::floor(a / b)); break;
        case ShaderOp::Power: setFloat(t, lane, power(a, b)); break;
        case ShaderOp::Step: setFloat(t, lane, a < b ? 0.0f : 1.0f); break;
        case ShaderOp::ArcTangent2: setFloat(t, lane, std::atan2(a, b)); break;
        case ShaderOp::Absolute: setBits(t, lane, ib & 0x7FFFFFFF); break;
        case ShaderOp::Reciprocal: setFloat(t, lane, 1.0f / b); break;
        case ShaderOp::Sine: setFloat(t, lane, std::sin(b)); break;
        case ShaderOp::Cosine: setFloat(t, lane, std::cos(b)); break;
        case ShaderOp::Tangent: setFloat(t, lane, std::tan(b)); break;
        case ShaderOp::ArcSine: setFloat(t, lane, std::asin(b)); break;
        case ShaderOp::ArcCosine: setFloat(t, lane, std::acos(b)); break;
        case ShaderOp::ArcTangent: setFloat(t, lane, std::atan(b)); break;
        case ShaderOp::Sign: setFloat(t, lane, b > 0 ? 1.0f : (b < 0 ? -1.0f : 0.0f)); break;
        case ShaderOp::SquareRoot: setFloat(t, lane, std::sqrt(b)); break;
        case ShaderOp::ReciprocalSquareRoot: setFloat(t, lane, 1.0f / std::sqrt(b)); break;
        case ShaderOp::Exponential: setFloat(t, lane, std::exp(b)); break;
        case ShaderOp::PowerOfTwo: setFloat(t, lane, power(2.0f, b)); break;
        case ShaderOp::Logarithm: setFloat(t, lane, std::log(b)); break;
        case ShaderOp::LogarithmBase2: setFloat(t, lane, float(std::log(double(b))) / 0.6931472f); break;
        case ShaderOp::Floor: setFloat(t, lane, std::floor(b)); break;
        case ShaderOp::Ceiling: setFloat(t, lane, std::ceil(b)); break;
        case ShaderOp::Fraction: setFloat(t, lane, b - std::floor(b)); break;
        // Comparisons write the integers 0 and 1, not floats. If tests for 0 and Select for
        // exactly 1.
        case ShaderOp::FloatEqual: setBits(t, lane, a == b); break;
        case ShaderOp::FloatNotEqual: setBits(t, lane, a != b); break;
        case ShaderOp::FloatLess: setBits(t, lane, a < b); break;
        case ShaderOp::FloatLessEqual: setBits(t, lane, a <= b); break;
        // Ties go to the even number: 2.5 gives 2 and 3.5 gives 4. A cast would cut off the
        // fraction instead.
        case ShaderOp::FloatToInteger: setBits(t, lane, uint32_t(roundToLong(b))); break;
        // Done on unsigned words, so that overflow wraps; signed overflow would be undefined in
        // C++.
        case ShaderOp::IntegerAdd: setBits(t, lane, ia + ib); break;
        case ShaderOp::IntegerSubtract: setBits(t, lane, ia - ib); break;
        case ShaderOp::IntegerMultiply: setBits(t, lane, ia * ib); break;
        // Division by zero gives 0. Division by -1 is a negation on unsigned words, because the
        // lowest integer divided by -1 overflows; here 0x80000000 stays 0x80000000.
        case ShaderOp::IntegerDivide:
            if (ib == 0)
                setBits(t, lane, 0);
            else if (int32_t(ib) == -1)
                setBits(t, lane, 0u - ia);
            else
                setBits(t, lane, uint32_t(int32_t(ia) / int32_t(ib)));
            break;
        case ShaderOp::Not: setBits(t, lane, ~ib); break;
        case ShaderOp::Or: setBits(t, lane, ia | ib); break;
        case ShaderOp::And: setBits(t, lane, ia & ib); break;
        case ShaderOp::ExclusiveOr: setBits(t, lane, ia ^ ib); break;
        case ShaderOp::IntegerEqual: setBits(t, lane, ia == ib); break;
        case ShaderOp::IntegerNotEqual: setBits(t, lane, ia != ib); break;
        case ShaderOp::IntegerLess: setBits(t, lane, int32_t(ia) < int32_t(ib)); break;
        case ShaderOp::IntegerLessEqual: setBits(t, lane, int32_t(ia) <= int32_t(ib)); break;
        case ShaderOp::IntegerToFloat: setFloat(t, lane, float(int32_t(ib))); break;
        // A source other than 0 leaves the target as it was, so this reads the target as well as
        // writing it.
        case ShaderOp::ClearIfFalse:
            if (ib == 0)
                setBits(t, lane, 0);
            break;
        // Only the integer 1 chooses the operand. Any other word, even a nonzero one such as the
        // 0xFFFFFFFF that Not makes of 0, takes the register named by extra.
        case ShaderOp::Select:
            setBits(t, lane, ib == 1 ? ia : m_registers[r.extra].lane[lane]);
            break;
        default:
            // Codes without an operation do nothing.
            return;
        }
    }
}

// Branches run the lanes of a group one at a time between the outermost if and its end: each
// lane's pass resumes at that if, and the group's lanes are whole again after the last one.
bool ShaderInterpreter::control(const ShaderRecord& record, size_t& index)
{
    switch (ShaderOp(record.op)) {
    case ShaderOp::If:
        if (m_conditions.empty()) {
            m_firstLane = m_serialisedLane;
            m_endLane = m_serialisedLane + 1;
            // Remembered on lane 0's pass only; the later lanes come back to this same record.
            if (m_serialisedLane == 0)
                m_resumeIndex = index;
        }
        // The depth limit comes from the first if ever run and is kept for the interpreter's
        // lifetime. An if nested deeper than that abandons the row.
        if (!m_conditionStackMade) {
            m_conditionStackMade = true;
            m_conditionCapacity = record.source;
            m_conditions.reserve(m_conditionCapacity);
        }
        if (m_conditions.size() >= m_conditionCapacity)
            return false;
        // Only the current lane's condition counts here, as the range is one lane wide by now. An
        // if inside an inactive branch is pushed too, so that its else and end find their own
        // entry.
        m_conditions.push_back({ intAt(record.target, m_firstLane) == 0, uint32_t(index) });
        break;
    case ShaderOp::Else:
        if (!m_conditions.empty())
            m_conditions.back().inactive ^= 1;
        break;
    default:
        if (m_conditions.empty())
            break;
        m_conditions.pop_back();
        if (!m_conditions.empty())
            break;
        // With four lanes, an if at record 10 and its end at 20, lanes 1 to 3 each set index to 9
        // and run 10 to 20 again. For an if at record 0 the subtraction wraps, and the increment
        // brings it back to 0.
        if (++m_serialisedLane < m_groupSize) {
            // The loop's increment lands on the if again.
            index = m_resumeIndex - 1;
        } else {
            m_serialisedLane = 0;
            m_firstLane = 0;
            m_endLane = m_groupSize;
        }
        break;
    }
    updateSkip();
    return true;
}

// One inactive level is enough to skip, so a true condition or an else inside an inactive branch
// does not switch execution back on.
void ShaderInterpreter::updateSkip()
{
    m_skip = std::any_of(m_conditions.begin(), m_conditions.end(), [](const Condition& c) { return c.inactive; });
}

void ShaderInterpreter::coordinate(const ShaderRecord& record)
{
    ShaderSlotState& slot = m_slots[record.b3];
    // Marked even when the read is skipped, since nextGroup and endRow move only marked slots and
    // a later group may take the branch.
    slot.flags |= ShaderSlotState::ReadsCoordinates;
    if (m_skip)
        return;
    const float* values = record.op == uint8_t(ShaderOp::CoordinateX) ? slot.x : slot.y;
    for (int lane = m_firstLane; lane < m_endLane; ++lane)
        setFloat(record.target, lane, values[lane]);
}

// Slot checks come before the skip test, so a missing image abandons the row even from an inactive
// branch.
bool ShaderInterpreter::sample(const ShaderRecord& record)
{
    if (record.b3 >= kShaderTextureSlots || record.b3 >= m_inputCount || !m_textures[record.b3].pixels)
        return false;
    ShaderSlotState& slot = m_slots[record.b3];
    const ShaderTexture& texture = m_textures[record.b3];
    if (slot.flags & ShaderSlotState::Buffer) {
        // Set before the skip test: the buffer must keep step with the pixels even where its
        // sample is skipped.
        slot.flags |= ShaderSlotState::AdvancesPerPixel;
        if (!m_skip)
            sampleBuffer(record, slot, texture);
        return true;
    }
    // An image without an area has no pixel to read: abandoned like a missing one.
    if (texture.width <= 0 || texture.height <= 0)
        return false;
    if (m_skip)
        return true;
    if (record.b1 & 1)
        sampleLinear(record, slot, texture);
    else
        sampleNearest(record, slot, texture);
    return true;
}

// Reads the pixel at the lane's place in the stream and ignores the record's coordinates. A lane
// whose pixel lies outside the image keeps its registers.
void ShaderInterpreter::sampleBuffer(const ShaderRecord& record, ShaderSlotState& slot, const ShaderTexture& texture)
{
    const int pixelBytes = texture.kind() == ShaderPixelKind::Floats ? 4 * int(std::clamp<uint32_t>(texture.channels(), 1, 4))
                                                                      : imagePixelBytes(texture);
    const uint8_t* end = m_bufferEnds[record.b3];
    for (int lane = m_firstLane; lane < m_endLane; ++lane) {
        const uint8_t* p = slot.data + int64_t(lane) * slot.pixelStride;
        // A program that reads more often than it advances would read past the buffer.
        if (p < texture.pixels || p + pixelBytes > end)
            continue;
        float values[4] = { 0, 0, 0, 0 };
        int count = 4;
        switch (texture.kind()) {
        case ShaderPixelKind::Shorts: {
            uint16_t v[4];
            std::memcpy(v, p, sizeof v);
            // Pixels are stored blue, green, red, alpha, hence the swap. Shorts use the byte
            // scale, so 255 is 1.0 and larger values go above it.
            values[0] = float(v[2]) * kByteScale;
            values[1] = float(v[1]) * kByteScale;
            values[2] = float(v[0]) * kByteScale;
            values[3] = float(v[3]) * kByteScale;
            break;
        }
        case ShaderPixelKind::Floats:
            // Only the channels a pixel has are read; the rest keep their registers.
            count = int(std::clamp<uint32_t>(texture.channels(), 1, 4));
            std::memcpy(values, p, 4 * size_t(count));
            break;
        default:
            values[0] = float(p[2]) * kByteScale;
            values[1] = float(p[1]) * kByteScale;
            values[2] = float(p[0]) * kByteScale;
            values[3] = float(p[3]) * kByteScale;
            break;
        }
        for (int j = 0; j < count; ++j) {
            if (hasComponent(record.b2, j))
                setFloat(record.target + j, lane, values[j]);
        }
    }
}

// Reads the pixel under each lane's position, held to the image's edges. This needs a width and
// height above 0, which sample has checked.
void ShaderInterpreter::sampleNearest(const ShaderRecord& record, const ShaderSlotState& slot, const ShaderTexture& texture)
{
    const int pixelBytes = imagePixelBytes(texture);
    for (int lane = m_firstLane; lane < m_endLane; ++lane) {
        float x = floatAt(record.source, lane);
        float y = floatAt(record.operand, lane);
        // The position is rounded to 256ths before the shift drops the fraction. With an offset of
        // -0.5, x = 2.5 gives 640 and pixel 2, but x = 2.999 gives 768 and pixel 3.
        long px = std::min<long>(std::max(0L, roundToLong((x + slot.offsetX + 0.5f) * 256)) >> 8, texture.width - 1);
        long py = std::min<long>(std::max(0L, roundToLong((y + slot.offsetY + 0.5f) * 256)) >> 8, texture.height - 1);
        const uint8_t* p = texture.pixels + py * int64_t(texture.rowStride()) + px * pixelBytes;
        if (texture.kind() == ShaderPixelKind::Floats) {
            int channels = int(std::max<uint32_t>(1, texture.channels()));
            int taken = 0;
            // Stored channels are handed out in order to the components in the mask: a one-channel
            // image sampled with mask 2 puts its value in blue. sampleBuffer differs, pairing
            // channel j with component j.
            for (int j = 0; j < 4 && taken < channels; ++j) {
                if (!hasComponent(record.b2, j))
                    continue;
                float value;
                std::memcpy(&value, p + 4 * taken++, 4);
                setFloat(record.target + j, lane, value);
            }
            continue;
        }
        float values[4];
        if (texture.kind() == ShaderPixelKind::Shorts) {
            uint16_t v[4];
            std::memcpy(v, p, sizeof v);
            values[0] = float(v[2]) * kByteScale;
            values[1] = float(v[1]) * kByteScale;
            values[2] = float(v[0]) * kByteScale;
            values[3] = float(v[3]) * kByteScale;
        } else {
            values[0] = float(p[2]) * kByteScale;
            values[1] = float(p[1]) * kByteScale;
            values[2] = float(p[0]) * kByteScale;
            values[3] = float(p[3]) * kByteScale;
        }
        for (int j = 0; j < 4; ++j) {
            if (hasComponent(record.b2, j))
                setFloat(record.target + j, lane, values[j]);
        }
    }
}

// Bilinear filtering on 8.8 fixed-point coordinates; byte pixels interpolate two channels at a
// time (blue with red, green with alpha) in one 32-bit word.
void ShaderInterpreter::sampleLinear(const ShaderRecord& record, const ShaderSlotState& slot, const ShaderTexture& texture)
{
    // Short pixels are not filtered; the target registers keep their values.
    if (texture.kind() == ShaderPixelKind::Shorts)
        return;
    const int pixelBytes = imagePixelBytes(texture);
    const int64_t stride = texture.rowStride();
    for (int lane = m_firstLane; lane < m_endLane; ++lane) {
        // No half pixel is added here, as the whole part names the left pixel and the fraction the
        // weight of the right one. With an offset of -0.5, x = 3.25 gives 704: pixel 2 and
        // fraction 192, three quarters of the way to pixel 3.
        long fx = std::max(0L, roundToLong((floatAt(record.source, lane) + slot.offsetX) * 256));
        long fy = std::max(0L, roundToLong((floatAt(record.operand, lane) + slot.offsetY) * 256));
        long ix = std::min<long>(texture.width - 1, fx >> 8);
        long iy = std::min<long>(texture.height - 1, fy >> 8);
        // In the last column or row the neighbour is the pixel itself, so the blend changes
        // nothing and no byte beyond the image is read.
        long right = ix == texture.width - 1 ? 0 : pixelBytes;
        int64_t down = iy == texture.height - 1 ? 0 : stride;
        const uint8_t* p00 = texture.pixels + iy * stride + ix * pixelBytes;
        const uint32_t gx = uint32_t(fx & 0xFF);
        const uint32_t gy = uint32_t(fy & 0xFF);
        if (texture.kind() == ShaderPixelKind::Floats) {
            float fgx = float(gx) / 256, fgy = float(gy) / 256;
            int channels = int(std::max<uint32_t>(1, texture.channels()));
            int taken = 0;
            for (int j = 0; j < 4 && taken < channels; ++j) {
                if (!hasComponent(record.b2, j))
                    continue;
                float c[4];
                const int at = 4 * taken++;
                std::memcpy(&c[0], p00 + at, 4);
                std::memcpy(&c[1], p00 + right + at, 4);
                std::memcpy(&c[2], p00 + down + at, 4);
                std::memcpy(&c[3], p00 + down + right + at, 4);
                float top = c[0] + (c[1] - c[0]) * fgx;
                float bottom = c[2] + (c[3] - c[2]) * fgx;
                setFloat(record.target + j, lane, top + (bottom - top) * fgy);
            }
            continue;
        }
        uint32_t w00 = pixelWord(p00), w10 = pixelWord(p00 + right);
        uint32_t w01 = pixelWord(p00 + down), w11 = pixelWord(p00 + down + right);
        // Blends along x first, then along y. The inner results come back masked, as lerpPair
        // requires of its first argument. The word order assumes a little-endian host, where blue
        // is the lowest byte.
        uint32_t blueRed = lerpPair(lerpPair(w00 & kPairMask, w10, gx), lerpPair(w01 & kPairMask, w11, gx), gy);
        uint32_t greenAlpha = lerpPair(lerpPair((w00 >> 8) & kPairMask, w10 >> 8, gx),
            lerpPair((w01 >> 8) & kPairMask, w11 >> 8, gx), gy);
        // Divides by 255 where the other readers multiply by kByteScale. The two can differ in the
        // last bit, so they are not interchangeable.
        float values[4] = { float((blueRed >> 16) & 0xFF) / 255, float(greenAlpha & 0xFF) / 255,
            float(blueRed & 0xFF) / 255, float((greenAlpha >> 16) & 0xFF) / 255 };
        for (int j = 0; j < 4; ++j) {
            if (hasComponent(record.b2, j))
                setFloat(record.target + j, lane, values[j]);
        }
    }
}

// Writes every lane of the group, active or not, and moves the output on by the group.
void ShaderInterpreter::output(const ShaderRecord& record)
{
    ShaderSlotState& slot = m_slots[0];
    const ShaderTexture& texture = m_textures[0];
    if (!slot.data)
        return;
    // A program that writes more than one group per group advanced would write past the row;
    // a sound program writes each pixel once.
    if (m_outputsInRow + m_groupSize > m_width)
        return;
    m_outputsInRow += m_groupSize;
    const uint32_t t = record.target;
    const uint8_t mask = record.b2;
    for (int lane = 0; lane < m_groupSize; ++lane) {
        if (texture.kind() == ShaderPixelKind::Floats) {
            const uint32_t channels = texture.channels();
            for (uint32_t j = 0; j < channels && j < 4; ++j) {
                // Components outside the mask are stored as 0, and float values are not clamped.
                float value = hasComponent(mask, int(j)) ? floatAt(t + j, lane) : 0.0f;
                std::memcpy(slot.data + 4 * j, &value, 4);
            }
            // Moves over all channels of the pixel, even those past the fourth that are not
            // written.
            slot.data += 4 * int64_t(channels);
            continue;
        }
        if (texture.kind() != ShaderPixelKind::Bytes && texture.kind() != ShaderPixelKind::Shorts)
            return;
        float alpha = 1.0f;
        if (hasComponent(mask, 3))
            alpha = clampUnit(floatAt(t + 3, lane), 1.0f);
        else
            setFloat(t + 3, lane, 1.0f);
        // Alpha comes first because it is the limit for the colours: with alpha 0.5, a red of 0.8
        // is cut to 0.5, and 127.5 rounds to 128 for both. Colours outside the mask stay 0.
        uint32_t channels[4] = { 0, 0, 0, uint32_t(roundToLong(alpha * 255)) };
        // Stored B, G, R: red is component 0 and goes to the third channel.
        for (int j = 0; j < 3; ++j) {
            if (hasComponent(mask, j))
                channels[2 - j] = uint32_t(roundToLong(clampUnit(floatAt(t + j, lane), alpha) * 255));
        }
        if (texture.kind() == ShaderPixelKind::Bytes) {
            for (int c = 0; c < 4; ++c)
                slot.data[c] = uint8_t(channels[c]);
            slot.data += 4;
        } else {
            for (int c = 0; c < 4; ++c) {
                // Shorts hold the same 0 to 255 values as bytes, which matches the scale the
                // samplers read them with.
                uint16_t value = uint16_t(channels[c]);
                std::memcpy(slot.data + 2 * c, &value, 2);
            }
            slot.data += 8;
        }
    }
}

} // namespace glimt::bitmap
