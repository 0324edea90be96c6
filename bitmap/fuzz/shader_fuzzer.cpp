// Runs random record arrays as shader programs over a small picture: the program checks must
// refuse what the interpreter cannot run, and what they accept must run without touching memory
// outside the textures. The first two bytes choose the register count and the textures; the
// rest are records, with register fields folded into the register file for every other input
// so that most programs pass the checks and run. Every accepted program is also translated to
// GLSL, which either gives the text or says why the program stays with the interpreter.

#include "bitmap/ShaderGLSL.h"
#include "bitmap/ShaderInterpreter.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace glimt::bitmap;

namespace {

constexpr size_t kMaxRecords = 256;
constexpr int kWidth = 7;
constexpr int kHeight = 3;

ShaderTexture textureOf(ShaderPixelKind kind, uint32_t channels, std::vector<uint8_t>& pixels)
{
    uint32_t pixelBytes = kind == ShaderPixelKind::Floats ? 4 * channels : (kind == ShaderPixelKind::Shorts ? 8 : 4);
    pixels.assign(size_t(pixelBytes) * kWidth * kHeight, 0x5A);
    return { kWidth, kHeight, ShaderTexture::formatWord(kind, channels, pixelBytes * kWidth), pixels.data() };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 + kShaderRecordBytes)
        return 0;
    const uint32_t registers = 4 + data[0] % 61;
    const uint8_t choice = data[1];
    std::vector<uint8_t> records(data + 2, data + 2 + std::min(size - 2, kMaxRecords * kShaderRecordBytes));
    const size_t count = records.size() / kShaderRecordBytes;
    records.resize(count * kShaderRecordBytes);
    records[0] = uint8_t(ShaderOp::Header);
    std::memcpy(&records[4], &count, 4);
    std::memcpy(&records[12], &registers, 4);
    if (choice & 0x80) {
        for (size_t i = 1; i < count; ++i) {
            for (size_t field = 4; field < 20; field += 4) {
                uint32_t value;
                std::memcpy(&value, &records[i * kShaderRecordBytes + field], 4);
                // Constants keep their value; condition depths stay small.
                if (field == 16 && records[i * kShaderRecordBytes] == uint8_t(ShaderOp::Constant))
                    continue;
                value %= registers - 3;
                std::memcpy(&records[i * kShaderRecordBytes + field], &value, 4);
            }
        }
    }
    auto program = ShaderProgram::fromBytes(records.data(), records.size(), 4);
    if (!program)
        return 0;
    const ShaderGLSL& glsl = program->glsl();
    if (glsl.translated() == !glsl.refusal.empty())
        __builtin_trap();

    std::vector<uint8_t> out, image, buffer;
    ShaderTextureTable textures {};
    textures[0] = textureOf(ShaderPixelKind(choice % 3), 1 + (choice >> 2) % 4, out);
    textures[1] = textureOf(ShaderPixelKind((choice >> 4) % 3), 4, image);
    textures[2] = textureOf(ShaderPixelKind::Floats, 1 + (choice >> 5) % 3, buffer);
    auto interpreter = createShaderInterpreters(nullptr, program, textures, choice & 0x40);
    interpreter->slot(2).flags = ShaderSlotState::Buffer;
    interpreter->runPlaced(0, 0, kWidth, kHeight);
    if (ShaderInterpreter* band = copyShaderInterpreterState(interpreter.get(), 3))
        band->run(kWidth & ~3, 1, 4);
    return 0;
}
