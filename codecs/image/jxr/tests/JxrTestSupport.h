#pragma once

// Helpers of the JPEG XR tests that run the reference tools (JxrEncApp, JxrDecApp).

#include "codecs/image/jxr/ImageLoadTarget.h"
#include "codecs/image/jxr/JxrContainer.h"
#include "codecs/image/jxr/JxrImage.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace jxrtest {

inline bool haveTools()
{
    return std::system("command -v JxrEncApp >/dev/null 2>&1 && command -v JxrDecApp >/dev/null 2>&1") == 0;
}

// A temporary folder for the fixtures, removed when the test program ends.
struct FixtureFolder {
    std::string path;
    FixtureFolder()
    {
        char pattern[] = "/tmp/jxrpeerXXXXXX";
        if (mkdtemp(pattern))
            path = pattern;
    }
    ~FixtureFolder()
    {
        if (!path.empty())
            std::system(("rm -rf " + path).c_str());
    }
};

inline std::string tempFolder()
{
    static FixtureFolder folder;
    return folder.path;
}

// Reads a whole file in one go (the reference decoder's output of a large picture is tens of
// megabytes, which a character-by-character read of an unoptimised test takes seconds over).
inline std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::streamsize size = in ? std::streamsize(in.tellg()) : 0;
    std::vector<uint8_t> bytes(size_t(size > 0 ? size : 0));
    in.seekg(0);
    if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), size))
        bytes.clear();
    return bytes;
}

// The first image of a file: its codestream, pixel format and size, or an empty codestream
// when the container cannot be read or places the image outside the file.
struct FileImage {
    std::vector<uint8_t> codestream;
    int32_t pixelFormat { 0 };
    int32_t width { 0 }, height { 0 };
};

inline FileImage firstImageOf(const std::vector<uint8_t>& file)
{
    FileImage image;
    glimt::jxr::JxrContainer* container = glimt::jxr::JxrContainer::create();
    if (container->read(file.data(), file.size()) == 0 && container->imageCount() > 0) {
        uint32_t offset = container->imageOffset(0), count = container->imageByteCount(0);
        if (uint64_t(offset) + count <= file.size()) {
            image.codestream.assign(file.begin() + offset, file.begin() + offset + count);
            image.pixelFormat = container->pixelFormat(0);
            image.width = int32_t(container->imageWidth(0));
            image.height = int32_t(container->imageHeight(0));
        }
    }
    glimt::jxr::JxrContainer::destroy(container);
    return image;
}

// A picture of width x height with `channels` samples per pixel (1 grey, 3 RGB), smooth ramps
// with some texture so that every band carries something.
inline std::vector<uint8_t> drawPicture(int width, int height, int channels, int seed)
{
    std::vector<uint8_t> pixels(size_t(width) * height * channels);
    unsigned state = unsigned(seed) * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345u;
            int noise = int((state >> 16) % 9) - 4;
            for (int c = 0; c < channels; ++c) {
                int value = (x * (5 + c * 3) + y * (7 - c * 2) + c * 60) % 256 + noise;
                pixels[(size_t(y) * width + x) * channels + c] = uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
            }
        }
    }
    return pixels;
}

inline void writePnm(const std::string& path, int width, int height, int channels, const std::vector<uint8_t>& pixels)
{
    std::ofstream out(path, std::ios::binary);
    out << (channels == 1 ? "P5" : "P6") << "\n" << width << " " << height << "\n255\n";
    out.write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size()));
}

// Reads a binary PNM written by JxrDecApp (8-bit samples).
inline bool readPnm(const std::string& path, int& width, int& height, int& channels, std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> bytes = readFile(path);
    size_t at = 0;
    auto token = [&]() {
        while (at < bytes.size() && std::isspace(bytes[at]))
            ++at;
        std::string text;
        while (at < bytes.size() && !std::isspace(bytes[at]))
            text += char(bytes[at++]);
        return text;
    };
    std::string magic = token();
    channels = magic == "P5" ? 1 : magic == "P6" ? 3 : 0;
    width = std::atoi(token().c_str());
    height = std::atoi(token().c_str());
    token();
    ++at;
    size_t size = size_t(width) * height * channels;
    if (!channels || at + size > bytes.size())
        return false;
    pixels.assign(bytes.begin() + long(at), bytes.begin() + long(at + size));
    return true;
}

// Decodes base.jxr with the reference decoder into 8-bit samples (format "2" grey, "9" RGB).
inline bool referenceDecode(const std::string& base, const std::string& format, int& width, int& height, int& channels,
    std::vector<uint8_t>& samples)
{
    std::string decode = "JxrDecApp -i " + base + ".jxr -o " + base + "_out.pnm -c " + format + " >/dev/null 2>&1";
    return std::system(decode.c_str()) == 0 && readPnm(base + "_out.pnm", width, height, channels, samples);
}

// Decodes base.jxr with the reference decoder into 8-bit red, green, blue and alpha samples
// (through a 32-bit bitmap file, rows bottom-up, pixels blue, green, red, alpha).
inline bool referenceDecodeRgba(const std::string& base, int width, int height, std::vector<uint8_t>& samples)
{
    std::string decode = "JxrDecApp -i " + base + ".jxr -o " + base + "_out.bmp -c 22 >/dev/null 2>&1";
    if (std::system(decode.c_str()) != 0)
        return false;
    std::vector<uint8_t> bmp = readFile(base + "_out.bmp");
    if (bmp.size() < 54 || bmp[28] != 32)
        return false;
    size_t offset = bmp[10] | (bmp[11] << 8) | (bmp[12] << 16) | (size_t(bmp[13]) << 24);
    if (offset > bmp.size() || bmp.size() - offset < size_t(width) * height * 4)
        return false;
    samples.resize(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = &bmp[offset + size_t(height - 1 - y) * width * 4];
        for (int x = 0; x < width; ++x) {
            static const int fromBgra[4] = { 2, 1, 0, 3 };
            for (int k = 0; k < 4; ++k)
                samples[(size_t(y) * width + x) * 4 + k] = row[x * 4 + fromBgra[k]];
        }
    }
    return true;
}

// Peak signal-to-noise ratio of decoded samples against their source, in decibels (99 when equal).
inline double psnr(const std::vector<uint8_t>& source, const std::vector<uint8_t>& decoded)
{
    double sum = 0;
    for (size_t i = 0; i < source.size() && i < decoded.size(); ++i)
        sum += (double(source[i]) - decoded[i]) * (double(source[i]) - decoded[i]);
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(source.size()) / sum);
}

// A bitmap over plain memory.
class MemoryBitmap : public glimt::jxr::ImageLoadTarget {
public:
    bool hasBits() const override { return !m_pixels.empty(); }
    bool allocBits(int width, int height) override { return allocBitsPadded(width, height, width, height); }
    bool allocBitsPadded(int storageWidth, int storageHeight, int width, int height) override
    {
        m_storageWidth = storageWidth;
        m_storageHeight = storageHeight;
        m_width = width;
        m_height = height;
        m_pixels.assign(size_t(storageWidth) * storageHeight, 0);
        return true;
    }
    void setHasAlpha(bool alpha) override { m_hasAlpha = alpha; }
    bool lockForWriting() override { return !m_locked && (m_locked = true); }
    void unlock() override { m_locked = false; }
    bool isLocked() const override { return m_locked; }
    uint32_t* pixels() override { return m_pixels.data(); }
    int rowPitch() const override { return m_storageWidth; }
    int storageWidth() const override { return m_storageWidth; }
    int storageHeight() const override { return m_storageHeight; }

    uint32_t at(int x, int y) const { return m_pixels[size_t(y) * m_storageWidth + x]; }
    int m_storageWidth { 0 }, m_storageHeight { 0 }, m_width { 0 }, m_height { 0 };
    bool m_hasAlpha { false };
    bool m_locked { false };
    std::vector<uint32_t> m_pixels;
};

// A picture of samples (channels interleaved) for the encoder, and what a decode gave back.
struct SampledPicture {
    int width;
    int height;
    int channels;
    std::vector<int32_t> samples;
    std::vector<int32_t> decoded;
};

// The encoder's input callback over a SampledPicture (its user data): macroblocks past the
// picture's edge repeat its last column and row.
inline void deliverSampled(glimt::jxr::JxrImage* image, int32_t mbx, int32_t mby, int32_t* samples)
{
    auto* picture = static_cast<SampledPicture*>(image->userData());
    for (int i = 0; i < 256; ++i) {
        int x = std::min(mbx * 16 + i % 16, picture->width - 1), y = std::min(mby * 16 + i / 16, picture->height - 1);
        for (int c = 0; c < picture->channels; ++c)
            samples[i * picture->channels + c] = picture->samples[(size_t(y) * picture->width + x) * picture->channels + c];
    }
}

} // namespace jxrtest
