#pragma once

#include "movie/display/BitmapPixelData.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace api::display {

using movie::PixelRows;

// The encoders of BitmapData.encode; each appends one whole file to out and returns false
// when it cannot (out then holds what was written).

// PNG, 8 bits a channel: RGBA when a transparent bitmap has a pixel that is not opaque (or
// always with fast), RGB otherwise; one IDAT chunk. fast deflates at level 1 without
// filters; otherwise each row takes the filter whose bytes sum smallest as signed values.
bool writePng(const PixelRows& pixels, bool fast, std::vector<uint8_t>& out);
// Baseline JPEG through the JPEG library at quality 0-100, from the stored colours.
bool encodeJpeg(const PixelRows& pixels, int quality, std::vector<uint8_t>& out);
// JPEG XR through the system's codec, every band with one level of overlap filtering, from the
// stored colours: quantization 0 (lossless with 4:4:4) to 100, colour format 1 (4:2:0),
// 2 (4:2:2) or 3 (4:4:4), flexbits trimmed by trimFlexBits (at most 15). A transparent bitmap
// keeps its alpha as an interleaved plane and trims nothing.
bool encodeJpegXr(const PixelRows& pixels, int quantization, int colorFormat, int trimFlexBits, std::vector<uint8_t>& out);
// The codec's quantiser for a JPEG XR quantization of 0 to 100.
int jpegXrQuantiser(int quantization);

} // namespace api::display
