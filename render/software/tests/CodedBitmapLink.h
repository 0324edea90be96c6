/*
 * Provides a bitmap fill source for tests that read a texel's position back from its colour. The
 * link counts no references, so whoever creates it must keep it alive while a command list uses
 * it.
 */
#pragma once

#include "bitmap/SBitmapCore.h"
#include "render/commands/GraphicsCommandList.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace glimt::render::testing {

// A square opaque bitmap whose texels say where they are: red step x, green step y, blue 0x80.
class CodedBitmapLink final : public glimt::render::BitmapDataLink {
public:
    explicit CodedBitmapLink(int32_t size, uint32_t step = 4)
    {
        m_core->allocBits(glimt::bitmap::kBitmapFormat32, size, size, nullptr, false, true);
        m_core->lockBits(true);
        for (int32_t y = 0; y < size; ++y) {
            // Texel (5, 3) at step 4 is 0xFF140C80. Coordinates wrap at a byte, so at step 4
            // positions repeat beyond 64 texels.
            auto* row = reinterpret_cast<uint32_t*>(m_core->getBits() + static_cast<ptrdiff_t>(m_core->rowBytes()) * y);
            for (int32_t x = 0; x < size; ++x)
                row[x] = 0xFF000080u | (uint32_t(x) * step & 0xFF) << 16 | (uint32_t(y) * step & 0xFF) << 8;
        }
        m_core->unlockBits();
    }
    void retain() override {}
    void release() override {}
    std::shared_ptr<glimt::bitmap::SBitmapCore> pixels() override { return m_core; }

private:
    std::shared_ptr<glimt::bitmap::SBitmapCore> m_core { std::make_shared<glimt::bitmap::SBitmapCore>() };
};

} // namespace glimt::render::testing
