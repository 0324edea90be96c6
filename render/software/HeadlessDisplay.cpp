/*
 * Holds frames in a memory canvas and turns them into straight RGBA bytes or PNG files. The
 * reading methods go through the canvas conversions, which lock the canvas, convert the wanted
 * rows from its pixel format and unlock it again. Writing a frame passes that RGBA copy on to
 * libpng, and readRgbaPng loads a PNG into the same byte layout. Failure shows as false or an
 * empty result, and the file functions can also give a reason through an optional error string.
 */
#include "render/software/HeadlessDisplay.h"

#include "foundation/geometry/Geometry.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace glimt::render {

namespace {

constexpr uint8_t kExpand5Rounded[32] = { 0, 8, 16, 25, 33, 41, 49, 58, 66, 74, 82, 90, 99, 107, 115, 123, 132, 140, 148, 156,
    165, 173, 181, 189, 197, 206, 214, 222, 230, 239, 247, 255 };

struct FileCloser {
    void operator()(FILE* file) const
    {
        if (file)
            std::fclose(file);
    }
};

void setError(std::string* error, const std::string& message)
{
    if (error)
        *error = message;
}

} // namespace

// Any format other than 2 becomes 1, so this canvas is not created in the 16-bit format 0 that the
// conversions also accept.
HeadlessDisplay::HeadlessDisplay(int32_t width, int32_t height, uint32_t format)
    : m_canvas(nullptr, width, height, format == 2 ? 2 : 1)
{
}

bool HeadlessDisplay::beginFrame(int32_t)
{
    // The argument plays no part: m_refuse alone decides whether a frame may begin.
    return !m_refuse;
}

std::vector<uint8_t> HeadlessDisplay::rgba()
{
    return canvasToRgba(m_canvas);
}

void HeadlessDisplay::rgbaInto(std::vector<uint8_t>& out)
{
    canvasToRgba(m_canvas, out);
}

void HeadlessDisplay::rgbaAreaInto(std::vector<uint8_t>& out, const foundation::SRECT& area)
{
    canvasAreaToRgba(m_canvas, out, area);
}

bool HeadlessDisplay::writePng(const std::string& path, std::string* error)
{
    // This is a copy, so the canvas is already unlocked while the file is written.
    std::vector<uint8_t> pixels = rgba();
    if (pixels.empty()) {
        setError(error, "the canvas has no pixels");
        return false;
    }
    return writeRgbaPng(path, pixels.data(), m_canvas.width(), m_canvas.height(), error);
}

// Returns the path written, or an empty string on failure.
std::string HeadlessDisplay::writeFramePng(const std::string& folder, int32_t index, std::string* error)
{
    std::string path = framePngPath(folder, index);
    if (!writePng(path, error))
        return {};
    return path;
}

std::string framePngPath(const std::string& folder, int32_t index)
{
    char name[32];
    // Index 7 gives frame-00007.png; the zeros keep names in frame order up to 99999. The longest
    // int32_t takes 11 characters, so the name fits the buffer.
    std::snprintf(name, sizeof name, "frame-%05d.png", index);
    return folder.empty() ? std::string(name) : folder + "/" + name;
}

bool makeFrameFolder(const std::string& folder, std::string* error)
{
    std::error_code made;
    // The return value is not used, since it is also false when the folder already exists. The
    // error code and the directory test decide instead.
    std::filesystem::create_directories(folder, made);
    if (!made && std::filesystem::is_directory(folder))
        return true;
    if (error)
        *error = made ? "cannot make the folder: " + made.message() : "cannot make the folder (a file of that name is in the way)";
    return false;
}

std::vector<uint8_t> canvasToRgba(bitmap::Canvas& canvas)
{
    std::vector<uint8_t> out;
    canvasToRgba(canvas, out);
    return out;
}

namespace {

// Converts width pixels, writing four bytes for each. Format 0 has 16-bit pixels, format 1 has
// 32-bit pixels without alpha, and other formats are read as 32-bit premultiplied pixels.
void rowToRgba(const uint8_t* row, int32_t width, uint32_t format, uint8_t* to)
{
    if (format == 0) {
        const auto* pixels = reinterpret_cast<const uint16_t*>(row);
        for (int32_t x = 0; x < width; ++x, to += 4) {
            // Five bits per channel with red highest; the top bit is ignored. 0x7C00 selects table
            // entry 31 for red and entry 0 for green and blue.
            uint16_t v = pixels[x];
            to[0] = kExpand5Rounded[(v >> 10) & 31];
            to[1] = kExpand5Rounded[(v >> 5) & 31];
            to[2] = kExpand5Rounded[v & 31];
            to[3] = 255;
        }
        return;
    }
    const auto* pixels = reinterpret_cast<const uint32_t*>(row);
    if (format == 1) {
        // Opaque: a byte swap of each pixel, which the compiler turns into vector shuffles.
        for (int32_t x = 0; x < width; ++x, to += 4) {
            uint32_t pixel = pixels[x];
            to[0] = static_cast<uint8_t>(pixel >> 16);
            to[1] = static_cast<uint8_t>(pixel >> 8);
            to[2] = static_cast<uint8_t>(pixel);
            to[3] = 255;
        }
        return;
    }
    for (int32_t x = 0; x < width; ++x, to += 4) {
        // RGBA output carries straight alpha, so the premultiplication is undone before the bytes
        // are split.
        uint32_t pixel = foundation::unpremultiplyPixel(pixels[x]);
        to[0] = static_cast<uint8_t>(pixel >> 16);
        to[1] = static_cast<uint8_t>(pixel >> 8);
        to[2] = static_cast<uint8_t>(pixel);
        to[3] = static_cast<uint8_t>(pixel >> 24);
    }
}

} // namespace

namespace {

// Converts the area of the canvas into out, a copy of the whole canvas; false when the canvas
// has no pixels to read.
bool convertArea(bitmap::Canvas& canvas, std::vector<uint8_t>& out, const foundation::SRECT& area)
{
    // The size is tested before locking, so this return owes no unlock; each later return must
    // release the lock.
    if (canvas.width() <= 0 || canvas.height() <= 0 || !canvas.lock(nullptr))
        return false;
    if (!canvas.getBits()) {
        canvas.unlock(0);
        return false;
    }
    int32_t width = canvas.width();
    // Cutting to the canvas keeps the row arithmetic below inside both buffers. An area wholly
    // outside copies nothing yet still returns true, because the canvas was readable.
    foundation::SRECT cut = foundation::SRECT::intersect(area, { 0, width, 0, canvas.height() });
    uint32_t pixelBytes = canvas.format() == 0 ? 2 : 4;
    bool inside = !cut.isEmpty() && cut.xmin < cut.xmax;
    for (int32_t y = cut.ymin; inside && y < cut.ymax; ++y) {
        // Source rows are a stride apart and may carry padding, while rows in out are packed. At
        // width 100, row 2 and xmin 5, writing starts at byte (200 + 5) * 4 = 820.
        const uint8_t* row = canvas.getBits() + static_cast<ptrdiff_t>(canvas.getRowBytes()) * y;
        uint8_t* to = out.data() + (static_cast<size_t>(y) * width + cut.xmin) * 4;
        rowToRgba(row + static_cast<size_t>(cut.xmin) * pixelBytes, cut.xmax - cut.xmin, canvas.format(), to);
    }
    canvas.unlock(0);
    return true;
}

size_t rgbaSize(bitmap::Canvas& canvas)
{
    // A negative side counts as zero, and the product is formed in size_t so that large canvases
    // do not overflow 32 bits.
    return static_cast<size_t>(std::max(canvas.width(), 0)) * std::max(canvas.height(), 0) * 4;
}

} // namespace

void canvasToRgba(bitmap::Canvas& canvas, std::vector<uint8_t>& out)
{
    // Every byte is written below: a buffer of the right size from the last frame is reused
    // as it is, and only a first or a resized frame pays for the allocation and its zeroing.
    out.resize(rgbaSize(canvas));
    if (!convertArea(canvas, out, { 0, canvas.width(), 0, canvas.height() }))
        out.clear();
}

void canvasAreaToRgba(bitmap::Canvas& canvas, std::vector<uint8_t>& out, const foundation::SRECT& area)
{
    // A partial update makes sense only over an earlier copy of the whole canvas. Only the byte
    // count is checked, so the caller must pass the buffer last filled from this canvas; a missing
    // or resized one gets a full conversion.
    if (out.size() != rgbaSize(canvas) || out.empty()) {
        canvasToRgba(canvas, out);
        return;
    }
    // Stale pixels are discarded when the canvas cannot be read, so an empty buffer means failure
    // here too.
    if (!convertArea(canvas, out, area))
        out.clear();
}

// rgba must hold height rows of width * 4 bytes with no padding between them.
bool writeRgbaPng(const std::string& path, const uint8_t* rgba, int32_t width, int32_t height, std::string* error)
{
    if (width <= 0 || height <= 0 || !rgba) {
        setError(error, "empty image");
        return false;
    }
    // Opened before the setjmp below, so the file is closed on every return, including the one
    // after a libpng error.
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        setError(error, "cannot open " + path + " for writing");
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        // libpng accepts null pointers here, so one call covers a failure of either creation.
        png_destroy_write_struct(&png, &info);
        setError(error, "libpng could not start");
        return false;
    }
    // Nothing with a destructor is created between here and the end of the write.
    if (setjmp(png_jmpbuf(png))) {
        // libpng reports an error by jumping back to the setjmp, which then returns non-zero.
        // Whatever was already written stays at the path.
        png_destroy_write_struct(&png, &info);
        setError(error, "libpng failed writing " + path);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
        PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rgba + static_cast<size_t>(y) * width * 4));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool readRgbaPng(
    const std::string& path, std::vector<uint8_t>& rgba, int32_t& width, int32_t& height, std::string* error)
{
    png_image image {};
    // libpng's simplified reader needs the version set and the rest of the structure zeroed before
    // it starts.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        setError(error, std::string("cannot read ") + path + ": " + image.message);
        return false;
    }
    // Makes libpng convert any source layout to 8-bit RGBA. It must be set before PNG_IMAGE_SIZE,
    // which depends on the format.
    image.format = PNG_FORMAT_RGBA;
    // Checked before allocating: at the limit of 16384 by 16384 the buffer takes 1 GiB.
    if (image.width > 16384 || image.height > 16384) {
        png_image_free(&image);
        setError(error, path + ": image too large");
        return false;
    }
    rgba.assign(PNG_IMAGE_SIZE(image), 0);
    // A row stride of 0 means packed rows. If decoding fails, rgba has already been resized, while
    // width and height keep their old values.
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        setError(error, std::string("cannot decode ") + path + ": " + image.message);
        png_image_free(&image);
        return false;
    }
    width = static_cast<int32_t>(image.width);
    height = static_cast<int32_t>(image.height);
    return true;
}

} // namespace glimt::render
