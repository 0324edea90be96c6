// The decoders against the libraries they are measured by, in the same run: libpng's
// simplified reader for PNG, libjpeg with the same 4-byte output for JPEG. The images are
// made once at start-up, 4000 x 3000, with smooth areas, edges and noise like a photograph.
#include "bench/foundation/ReferenceRatio.h"
#include "codecs/image/decoders/JpegDecoder.h"
#include "codecs/image/decoders/PixelBufferTarget.h"
#include "codecs/image/decoders/PngDecoder.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <png.h>
#include <vector>

namespace {

// 12,000,000 pixels, which is 48,000,000 bytes at four channels. The sizes are repeated in the
// benchmarks' names.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Takes 3 or 4 channels, tightly packed. The seed is fixed and the generator steps once per pixel,
// so the first three channels are the same in both forms and in every run.
std::vector<uint8_t> makePicture(int channels)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * channels);
    uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            noise = noise * 1103515245 + 12345;
            uint8_t* p = &pixels[(static_cast<size_t>(y) * kWidth + x) * channels];
            // Takes bits 16 to 18, a grain of 0 to 7, because the low bits of such a generator
            // repeat after short periods.
            int grain = (noise >> 16) & 7;
            p[0] = static_cast<uint8_t>((x / 16 + grain) & 255);
            // The mask makes the ramp start again at 256: at the far corner (3999 + 2999) / 24 =
            // 291, which becomes 35 before the grain.
            p[1] = static_cast<uint8_t>(((x + y) / 24 + grain) & 255);
            // Hard vertical edges every 200 pixels: 40 for x from 0 to 199, then 220 up to 399.
            // The largest sum is 227, so nothing wraps.
            p[2] = static_cast<uint8_t>(((x / 200) % 2 ? 220 : 40) + grain);
            if (channels == 4)
                p[3] = static_cast<uint8_t>((y / 300) % 2 ? 255 : 128 + (x & 63));
        }
    }
    return pixels;
}

const std::vector<uint8_t>& pngFile()
{
    // Encoded on the first call and kept for the life of the program, so repeated runs decode the
    // same bytes.
    static const std::vector<uint8_t> file = [] {
        std::vector<uint8_t> pixels = makePicture(4);
        png_image image {};
        image.version = PNG_IMAGE_VERSION;
        image.width = kWidth;
        image.height = kHeight;
        image.format = PNG_FORMAT_RGBA;
        png_alloc_size_t size = 0;
        // With no memory given, this call only reports the size needed. The next one writes the
        // file and sets size to the bytes really used, to which the vector is then cut.
        png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
        std::vector<uint8_t> out(size);
        png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
        out.resize(size);
        return out;
    }();
    return file;
}

const std::vector<uint8_t>& jpegFile()
{
    static const std::vector<uint8_t> file = [] {
        std::vector<uint8_t> pixels = makePicture(3);
        jpeg_compress_struct info {};
        jpeg_error_mgr error {};
        // Must be set before jpeg_create_compress(), which can already report errors through it.
        // The standard handler ends the program on a fatal error.
        info.err = jpeg_std_error(&error);
        jpeg_create_compress(&info);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        // With a null buffer the library allocates one with malloc and grows it as needed. It
        // belongs to the caller, hence the free() below.
        jpeg_mem_dest(&info, &buffer, &size);
        info.image_width = kWidth;
        info.image_height = kHeight;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        // Needs in_color_space to be set already, and must come before jpeg_set_quality(), whose
        // tables it would otherwise overwrite.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 85, TRUE);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            JSAMPROW row = &pixels[static_cast<size_t>(info.next_scanline) * kWidth * 3];
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        // buffer and size are final only after jpeg_finish_compress() has flushed the last bytes.
        std::vector<uint8_t> out(buffer, buffer + size);
        jpeg_destroy_compress(&info);
        free(buffer);
        return out;
    }();
    return file;
}

// Decoder and target are made anew each time, so their set-up is part of the time. A failed decode
// aborts, so it can never pass for a fast one.
void decodePngOurs(const std::vector<uint8_t>& file)
{
    glimt::codecs::DecodeHost host;
    glimt::codecs::PixelBufferTarget target;
    glimt::codecs::PngDecoder png(file.data(), static_cast<uint32_t>(file.size()), &target, host);
    if (!png.readHeader() || !png.decode())
        std::abort();
    benchmark::DoNotOptimize(target.bits());
}

void decodePngReference(const std::vector<uint8_t>& file)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        std::abort();
    // Chosen after the header is read, which fills in the image's own format, and before
    // PNG_IMAGE_SIZE, which depends on it.
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        std::abort();
    benchmark::DoNotOptimize(pixels.data());
}

void decodeJpegOurs(const std::vector<uint8_t>& file)
{
    glimt::codecs::ByteStreamParser parser(file.data(), static_cast<uint32_t>(file.size()));
    glimt::codecs::JpegDecoder jpeg;
    glimt::codecs::PixelBufferTarget target;
    if (!jpeg.readHeader(parser, nullptr) || !jpeg.decode(target, nullptr, 0, 1))
        std::abort();
    benchmark::DoNotOptimize(target.bits());
}

void decodeJpegReference(const std::vector<uint8_t>& file)
{
    jpeg_decompress_struct info {};
    jpeg_error_mgr error {};
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);
    // jpeg_read_header() sets a default output colour space, so this must follow it and come
    // before jpeg_start_decompress().
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    // output_width and output_height are valid only once decompression has started.
    std::vector<uint8_t> pixels(static_cast<size_t>(info.output_width) * info.output_height * 4);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &pixels[static_cast<size_t>(info.output_scanline) * info.output_width * 4];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(pixels.data());
}

void BM_PngDecode4000x3000(benchmark::State& state)
{
    // Fetched before the comparison, so making and encoding the picture stays out of both times.
    const std::vector<uint8_t>& file = pngFile();
    compareWithReference(state, [&] { decodePngOurs(file); }, [&] { decodePngReference(file); });
}
BENCHMARK(BM_PngDecode4000x3000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_JpegDecode4000x3000(benchmark::State& state)
{
    const std::vector<uint8_t>& file = jpegFile();
    compareWithReference(state, [&] { decodeJpegOurs(file); }, [&] { decodeJpegReference(file); });
}
BENCHMARK(BM_JpegDecode4000x3000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
