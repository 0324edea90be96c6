/*
 * Runs a shader program as a blend mode over spans of premultiplied pixels. Each span is cut into
 * chunks that are narrowed to bytes, laid out as one-row textures, run through an interpreter and
 * widened back into the destination. Interpreters are pooled: a call takes one out under the lock,
 * works unlocked, and puts it back at the end, so concurrent spans never share one.
 */
#include "render/software/ShaderBlend.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace glimt::render {

namespace {

// Pixels per interpreter run: the span buffers' chunk.
constexpr int kBlendChunk = 64;

void storeBytes(const SpanPixel& pixel, uint8_t* out)
{
    // Lanes are 16 bits wide, so a value above 255 saturates here instead of wrapping: 260 becomes
    // 255, not 4.
    out[0] = uint8_t(std::min<uint32_t>(pixel.blue, 255));
    out[1] = uint8_t(std::min<uint32_t>(pixel.green, 255));
    out[2] = uint8_t(std::min<uint32_t>(pixel.red, 255));
    out[3] = uint8_t(std::min<uint32_t>(pixel.alpha, 255));
}

bitmap::ShaderTexture rowTexture(int count, uint8_t* pixels)
{
    return { int16_t(count), 1,
        bitmap::ShaderTexture::formatWord(bitmap::ShaderPixelKind::Bytes, 4, uint32_t(count) * 4), pixels };
}

} // namespace

ShaderBlend::ShaderBlend(std::shared_ptr<const bitmap::ShaderProgram> program)
    : m_program(std::move(program))
{
}

ShaderBlend::~ShaderBlend() = default;

SpanPixel ShaderBlend::blend(SpanPixel source, SpanPixel destination)
{
    blendSpan(&source, &destination, 1, true);
    return destination;
}

void ShaderBlend::blendSpan(const SpanPixel* source, SpanPixel* destination, int n, bool singleColour)
{
    if (n <= 0)
        return;
    std::unique_ptr<bitmap::ShaderInterpreter> interpreter;
    {
        std::lock_guard<std::mutex> hold(m_idleLock);
        if (!m_idle.empty()) {
            interpreter = std::move(m_idle.back());
            m_idle.pop_back();
        }
    }
    if (!interpreter) {
        bitmap::ShaderTextureTable textures {};
        // Made only when the pool is empty, so the pool grows to the number of calls that
        // overlapped. The empty table is enough, as slots 0 to 2 are filled before each run.
        interpreter = bitmap::createShaderInterpreters(nullptr, m_program, textures, false);
    }
    uint8_t below[kBlendChunk * 4];
    uint8_t over[kBlendChunk * 4];
    uint8_t out[kBlendChunk * 4];
    // 150 pixels run as chunks of 64, 64 and 22.
    for (int start = 0; start < n; start += kBlendChunk) {
        int count = std::min(n - start, kBlendChunk);
        for (int i = 0; i < count; ++i) {
            storeBytes(destination[start + i], below + 4 * i);
            storeBytes(source[singleColour ? 0 : start + i], over + 4 * i);
        }
        std::fill(out, out + count * 4, uint8_t(0));
        // Set again for every chunk: the textures point into this call's stack arrays, which a
        // pooled interpreter outlives.
        interpreter->texture(0) = rowTexture(count, out);
        interpreter->texture(1) = rowTexture(count, below);
        interpreter->texture(2) = rowTexture(count, over);
        interpreter->runPlaced(0, 0, count, 1);
        // A premultiplied result: no colour channel above its alpha.
        for (int i = 0; i < count; ++i) {
            const uint8_t* p = out + 4 * i;
            uint8_t alpha = p[3];
            // With alpha 128, a blue of 200 is lowered to 128 and a green of 50 stays.
            destination[start + i] = { std::min(p[0], alpha), std::min(p[1], alpha), std::min(p[2], alpha), alpha };
        }
    }
    std::lock_guard<std::mutex> hold(m_idleLock);
    m_idle.push_back(std::move(interpreter));
}

} // namespace glimt::render
