#pragma once

#include "bitmap/Canvas.h"
#include "foundation/geometry/Geometry.h"
#include "render/software/DisplayRenderer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace glimt::render {

// A display context without a screen: the canvas lives in memory and frames are read
// back as pixels or written as PNG files. Used by tests and by the headless player.
class HeadlessDisplay final : public DisplayContext {
public:
    // format 1 (opaque) or 2 (premultiplied with alpha).
    HeadlessDisplay(int32_t width, int32_t height, uint32_t format = 1);

    bitmap::Canvas* canvas() override { return &m_canvas; }
    bool beginFrame(int32_t factor) override;
    void endFrame() override { ++m_frames; }
    // Test hook: the next frames are refused.
    void setRefuseFrames(bool refuse) { m_refuse = refuse; }
    int32_t frameCount() const { return m_frames; }

    // Straight (not premultiplied) RGBA bytes, rows top-down.
    std::vector<uint8_t> rgba();
    // The same into a buffer the caller keeps from frame to frame.
    void rgbaInto(std::vector<uint8_t>& out);
    // Updates the area's pixels (cut to the canvas) of a copy rgbaInto made of this canvas.
    void rgbaAreaInto(std::vector<uint8_t>& out, const foundation::SRECT& area);
    // Writes the canvas as an 8-bit RGBA PNG; false with a message on failure.
    bool writePng(const std::string& path, std::string* error = nullptr);
    // Writes frame number index as "frame-00001.png" (numbered from 1) in the folder and
    // gives the file's path.
    std::string writeFramePng(const std::string& folder, int32_t index, std::string* error = nullptr);

private:
    bitmap::MemoryCanvas m_canvas;
    int32_t m_frames { 0 };
    bool m_refuse { false };
};

// The path of frame number index ("frame-00001.png" from 1) in the folder (none when empty).
std::string framePngPath(const std::string& folder, int32_t index);
// Makes the folder the frames go into, with the folders above it; false with what is wrong
// ("cannot make the folder: ...") when it cannot be made or a file of its name is in the way.
bool makeFrameFolder(const std::string& folder, std::string* error);
// Straight RGBA bytes of a canvas in any of the three canvas formats.
std::vector<uint8_t> canvasToRgba(bitmap::Canvas& canvas);
// The same into out, which keeps its storage when its size is already right.
void canvasToRgba(bitmap::Canvas& canvas, std::vector<uint8_t>& out);
// Converts only the area (device pixels, cut to the canvas) into out, a whole copy of the canvas
// made before: out of another size is converted whole.
void canvasAreaToRgba(bitmap::Canvas& canvas, std::vector<uint8_t>& out, const foundation::SRECT& area);
// Writes straight RGBA rows as a PNG file through libpng.
bool writeRgbaPng(const std::string& path, const uint8_t* rgba, int32_t width, int32_t height, std::string* error);
// Reads a PNG file into straight RGBA bytes (any PNG colour type); false with a message.
bool readRgbaPng(
    const std::string& path, std::vector<uint8_t>& rgba, int32_t& width, int32_t& height, std::string* error);

} // namespace glimt::render
