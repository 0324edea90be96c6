// The laboratory's JPEG encoder on its 1024 x 768 thumbnail at the thumbnail's quality,
// against libjpeg with the floating-point transform and no chroma subsampling (what
// `cjpeg -dct float -sample 1x1` does) on the same picture in the same run. The goal is 1.5
// times libjpeg's time at most.

#include "app/Interface/model/JpegEncoder.h"
#include "app/Interface/model/tests/LabPicture.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <vector>

namespace {

constexpr int32_t kWidth = 1024;
constexpr int32_t kHeight = 768;
constexpr int kQuality = 80;

const std::vector<uint32_t>& picture()
{
    static const std::vector<uint32_t> pixels = lab::testing::labPicture(kWidth, kHeight);
    return pixels;
}

void BM_LabJpegEncoder(benchmark::State& state)
{
    const std::vector<uint32_t>& pixels = picture();
    lab::JpegEncoder encoder(kQuality);
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<uint8_t> file = encoder.encode(pixels.data(), kWidth, kHeight);
        bytes = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_LabJpegEncoder)->Unit(benchmark::kMillisecond);

void BM_LibjpegFloatNoSubsampling(benchmark::State& state)
{
    const std::vector<uint32_t>& pixels = picture();
    // libjpeg reads RGB rows, so the conversion from the bitmap's pixels is part of its work as
    // it is of ours.
    std::vector<uint8_t> row(size_t(kWidth) * 3);
    unsigned long bytes = 0;
    for (auto _ : state) {
        jpeg_compress_struct info {};
        jpeg_error_mgr errors {};
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        unsigned char* out = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&info, &out, &size);
        info.image_width = kWidth;
        info.image_height = kHeight;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, kQuality, TRUE);
        info.dct_method = JDCT_FLOAT;
        for (int c = 0; c < 3; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            const uint32_t* source = pixels.data() + size_t(info.next_scanline) * kWidth;
            for (int32_t x = 0; x < kWidth; ++x) {
                row[size_t(x) * 3] = uint8_t(source[x] >> 16);
                row[size_t(x) * 3 + 1] = uint8_t(source[x] >> 8);
                row[size_t(x) * 3 + 2] = uint8_t(source[x]);
            }
            JSAMPROW rows[] = { row.data() };
            jpeg_write_scanlines(&info, rows, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        bytes = size;
        std::free(out);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_LibjpegFloatNoSubsampling)->Unit(benchmark::kMillisecond);

} // namespace
