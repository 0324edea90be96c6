#pragma once

// The CPU interpreter of display shader programs. It runs a checked ShaderProgram over a
// rectangle of pixels row by row, up to four pixels (lanes) at a time: every register holds one
// 32-bit value per lane, and every operation works lane by lane. Inputs are images or buffers
// described by a table of sixteen textures; texture 0 is the output.
//
// One instance serves one thread. A job makes one; a banded fill makes seventeen at once and
// copies the first one's slot state into the instance of each band (copyShaderInterpreterState).

#include "bitmap/ShaderProgram.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace glimt::bitmap {

// Pixel kinds in bits 0-3 of a texture's format word.
enum class ShaderPixelKind : uint32_t {
    Bytes = 0, // four 8-bit channels in memory order B, G, R, A
    Shorts = 1, // four 16-bit channels in the same order
    Floats = 2, // one 32-bit float per channel
};

struct ShaderTexture {
    int16_t width;
    int16_t height;
    // Bits 0-3 the pixel kind, bits 4-7 the number of channels, bits 8-31 the row stride in bytes.
    uint32_t format;
    // The first row; null ends the list of inputs.
    uint8_t* pixels;

    static uint32_t formatWord(ShaderPixelKind kind, uint32_t channels, uint32_t rowStride)
    {
        return uint32_t(kind) | (channels & 0xF) << 4 | rowStride << 8;
    }
    ShaderPixelKind kind() const { return ShaderPixelKind(format & 0xF); }
    uint32_t channels() const { return (format >> 4) & 0xF; }
    uint32_t rowStride() const { return format >> 8; }
};

using ShaderTextureTable = std::array<ShaderTexture, kShaderTextureSlots>;

// Where a texture slot reads from, per lane, and how that moves.
struct ShaderSlotState {
    enum Flags : uint32_t {
        ReadsCoordinates = 1,
        Buffer = 2, // read in pixel order rather than sampled as an image
        NoPixelStride = 4,
        AdvancesPerPixel = 8, // the data pointer moves with every group
    };
    float x[4];
    float y[4];
    float rowStartX[4];
    float rowStartY[4];
    float pixelStepX, pixelStepY;
    float rowStepX, rowStepY;
    float groupStepX, groupStepY;
    float offsetX, offsetY;
    uint8_t* data;
    int32_t pixelStride;
    int64_t rowRemainder;
    uint32_t flags;

    // Lane i of the first group at (x0 + i + 0.5, y0 + 0.5), one pixel per step to the right and
    // one row per row down: how jobs and the filter place their output.
    void placeLanes(float x0, float y0);
    // Lane i of the first group at (x0 + i x stepX, y0 + i x stepY), moving by the step per pixel.
    void placeLanesAlong(float x0, float y0, float stepX, float stepY);
};

// The services a program's power operations use: the script's own power function, so that a
// shader and a script agree on special values. Without one the C library's is used.
struct ShaderHost {
    double (*power)(double base, double exponent) = nullptr;
};

class ShaderInterpreter {
public:
    ~ShaderInterpreter();

    ShaderTexture& texture(int slot) { return m_textures[slot]; }
    ShaderSlotState& slot(int index) { return m_slots[index]; }
    void setProgressCounter(std::atomic<int32_t>* counter) { m_progress = counter; }
    void setCancelFlag(const std::atomic<uint8_t>* cancelled) { m_cancelled = cancelled; }

    // The bits of register `reg` in `lane` (for tests and debugging).
    uint32_t registerBits(uint32_t reg, int lane) const { return m_registers[reg].lane[lane]; }

    // Runs the program over `rows` rows of `width` pixels in groups of `groupSize` lanes (1 to 4).
    void run(int width, int rows, int groupSize);

    // Runs `rows` rows of `width` output pixels whose first pixel is (x0, y0) and whose first row
    // starts at texture 0's pixels: the columns that fill groups of four first, then the 1 to 3
    // left over in one smaller group (which does not count progress again).
    void runPlaced(float x0, float y0, int width, int rows);

    // Runs one row of `width` output pixels into texture 0's first row, the pixels' coordinates
    // in slot 0 starting at (x0, y0) and moving by (stepX, stepY) from one pixel to the next (a
    // fill's row seen through its matrix); groups of four first, then the 1 to 3 left over.
    void runMapped(float x0, float y0, float stepX, float stepY, int width);

private:
    friend std::unique_ptr<ShaderInterpreter> createShaderInterpreters(const ShaderHost*,
        std::shared_ptr<const ShaderProgram>, const ShaderTextureTable&, bool);
    friend ShaderInterpreter* copyShaderInterpreterState(ShaderInterpreter*, int);

    struct alignas(16) Lanes {
        uint32_t lane[4];
    };
    struct Condition {
        uint32_t inactive;
        uint32_t resumeIndex;
    };
    enum class RowEnd { Complete, Abandoned };

    ShaderInterpreter(const ShaderHost*, std::shared_ptr<const ShaderProgram>, const ShaderTextureTable&);

    // Whole groups of four from the first pixel, then the 1 to 3 left over in one smaller group
    // (which does not count progress again); placeFrom(first) places slot 0's lanes at a pixel.
    void runInGroups(int width, int rows, const std::function<void(int)>& placeFrom);
    void prepareSlots(int width);
    RowEnd runRow();
    void endRow();
    void nextGroup();
    bool execute(const ShaderRecord&, size_t& index, RowEnd& end);
    void arithmetic(const ShaderRecord&);
    bool control(const ShaderRecord&, size_t& index);
    bool sample(const ShaderRecord&);
    void sampleBuffer(const ShaderRecord&, ShaderSlotState&, const ShaderTexture&);
    void sampleNearest(const ShaderRecord&, const ShaderSlotState&, const ShaderTexture&);
    void sampleLinear(const ShaderRecord&, const ShaderSlotState&, const ShaderTexture&);
    void coordinate(const ShaderRecord&);
    void output(const ShaderRecord&);
    void updateSkip();

    float floatAt(uint32_t reg, int lane) const;
    int32_t intAt(uint32_t reg, int lane) const;
    void setFloat(uint32_t reg, int lane, float value);
    void setBits(uint32_t reg, int lane, uint32_t bits);

    const ShaderHost* m_host;
    std::shared_ptr<const ShaderProgram> m_program;
    ShaderTextureTable m_textures;
    std::array<ShaderSlotState, kShaderTextureSlots> m_slots;
    std::unique_ptr<Lanes[]> m_registers;
    int m_inputCount { 0 };

    int m_width { 0 };
    int m_groupSize { 0 };
    int m_firstLane { 0 };
    int m_endLane { 0 };
    int m_pixelsDone { 0 };
    int m_outputsInRow { 0 };
    // Where the output starts within texture 0's rows (the columns left over by runPlaced).
    int64_t m_outputOffset { 0 };
    std::array<const uint8_t*, kShaderTextureSlots> m_bufferEnds {};
    bool m_skip { false };
    std::vector<Condition> m_conditions;
    uint32_t m_conditionCapacity { 0 };
    bool m_conditionStackMade { false };
    int m_serialisedLane { 0 };
    size_t m_resumeIndex { 0 };
    const std::atomic<uint8_t>* m_cancelled { nullptr };
    std::atomic<int32_t>* m_progress { nullptr };

    // The instances of a banded run; only the first instance holds them.
    std::vector<std::unique_ptr<ShaderInterpreter>> m_bands;
};

// Makes one instance, or seventeen (the first holding the others) when `multiThreaded`. A null
// program makes instances whose runs do nothing.
std::unique_ptr<ShaderInterpreter> createShaderInterpreters(const ShaderHost* host,
    std::shared_ptr<const ShaderProgram> program, const ShaderTextureTable& textures, bool multiThreaded);

// The instance of band `index` (0 to 15) with instance 0's slot states and textures copied in;
// instance 0 itself for index 0, null beyond 15 or when the instances were made single.
ShaderInterpreter* copyShaderInterpreterState(ShaderInterpreter* first, int index);

} // namespace glimt::bitmap
