#pragma once

// ZRP texture files for tests: JPEG XR endpoint images of a textured picture made with the
// encoder (every band, overlap filtering, tile rows), LZMA planes, and the file around them.

#include "codecs/image/jxr/JxrContainer.h"
#include "codecs/image/jxr/JxrImage.h"
#include "codecs/image/texture/ZRPReader.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace glimt::texture::testing {

struct Pattern {
    int channels;
    int maxima[3];
};

inline void patternInput(glimt::jxr::JxrImage* image, int32_t mbx, int32_t mby, int32_t* samples)
{
    auto* pattern = static_cast<Pattern*>(image->userData());
    for (int i = 0; i < 256; ++i) {
        int x = mbx * 16 + i % 16, y = mby * 16 + i / 16;
        for (int c = 0; c < pattern->channels; ++c) {
            int range = pattern->maxima[c] + 1;
            samples[i * pattern->channels + c] = (x * (3 + c) + y * (5 - c) + ((x * y) % 7) * 3) % range;
        }
    }
}

enum Tiles { SoftTiles, HardTiles };

// A JPEG XR file of a textured picture with every band, overlap filtering and tile rows of
// the given heights in macroblocks (none: one tile).
inline std::vector<uint8_t> patternJxr(uint32_t width, uint32_t height, int pixelFormat, int bitDepth, int overlap,
    std::vector<uint32_t> rowHeights, Tiles tiles = HardTiles)
{
    uint8_t margins[5] = {};
    glimt::jxr::JxrImage* image = glimt::jxr::JxrImage::createForEncoding(width, height, margins);
    Pattern pattern = bitDepth == glimt::jxr::JxrBD565 ? Pattern { 3, { 31, 63, 31 } } : Pattern { 3, { 255, 255, 255 } };
    image->setInternalColorFormat(3, 3);
    image->setOutputColorFormat(glimt::jxr::JxrRGB);
    image->setOutputBitDepth(bitDepth);
    image->setBandsPresent(0);
    image->setUniformQP(6);
    image->setOverlapMode(overlap);
    image->setHardTiling(tiles == HardTiles);
    std::vector<uint32_t> rows(rowHeights.size() * 2);
    if (!rowHeights.empty()) {
        uint32_t start = 0;
        for (size_t i = 0; i < rowHeights.size(); ++i) {
            rows[i] = rowHeights[i];
            rows[rowHeights.size() + i] = start;
            start += rowHeights[i];
        }
        image->setTileRowCount(int32_t(rowHeights.size()));
        image->setTileRowHeights(rows.data());
    }
    image->setInputCallback(patternInput);
    image->setUserData(&pattern);
    glimt::jxr::JxrContainer* container = glimt::jxr::JxrContainer::create();
    container->startFile();
    container->beginImage();
    container->setPixelFormat(pixelFormat);
    container->setImageSize(width, height);
    container->writeDirectory();
    std::vector<uint8_t> file;
    if (image->encode(container) == 0 && container->finish() == 0)
        file.assign(container->stream().data(), container->stream().data() + container->stream().size());
    glimt::jxr::JxrImage::destroy(image);
    glimt::jxr::JxrContainer::destroy(container);
    return file;
}

// An LZMA plane section (5 bytes of properties, then the raw stream), made by Python's lzma.
inline std::vector<uint8_t> lzmaPlane(const std::vector<uint8_t>& plane)
{
    char folder[] = "/tmp/zrpworkersXXXXXX";
    if (!mkdtemp(folder))
        return {};
    std::string in = std::string(folder) + "/plane", out = std::string(folder) + "/plane.lzma";
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(plane.data()), std::streamsize(plane.size()));
    std::string command = "python3 -c \"import lzma,sys; d=open(sys.argv[1],'rb').read(); "
                          "p=lzma.compress(d,format=lzma.FORMAT_ALONE); open(sys.argv[2],'wb').write(p[:5]+p[13:])\" "
        + in + " " + out;
    std::vector<uint8_t> section;
    if (std::system(command.c_str()) == 0) {
        std::ifstream bytes(out, std::ios::binary);
        section.assign(std::istreambuf_iterator<char>(bytes), {});
    }
    std::system(("rm -rf " + std::string(folder)).c_str());
    return section;
}

// The index plane of a 256 x 256 DXT level (64 x 64 blocks, 4 bytes a block) in a varied pattern,
// as an LZMA plane section; empty when Python could not write it.
inline std::vector<uint8_t> dxtIndexPlaneSection()
{
    std::vector<uint8_t> indexBytes(64 * 64 * 4);
    for (size_t i = 0; i < indexBytes.size(); ++i)
        indexBytes[i] = uint8_t(i * 37 + (i >> 7));
    return lzmaPlane(indexBytes);
}

inline void appendSection(std::vector<uint8_t>& body, const std::vector<uint8_t>& bytes)
{
    body.push_back(uint8_t(bytes.size() >> 16));
    body.push_back(uint8_t(bytes.size() >> 8));
    body.push_back(uint8_t(bytes.size()));
    body.insert(body.end(), bytes.begin(), bytes.end());
}

inline std::vector<uint8_t> zrpFile(uint8_t format, uint8_t log2Width, uint8_t log2Height, const std::vector<std::vector<uint8_t>>& sections)
{
    std::vector<uint8_t> body = { format, log2Width, log2Height, 1 };
    for (const std::vector<uint8_t>& section : sections)
        appendSection(body, section);
    body.insert(body.end(), 6, 0); // the families after the first are empty
    std::vector<uint8_t> file = { 'Z', 'R', 'P', uint8_t(body.size() >> 16), uint8_t(body.size() >> 8), uint8_t(body.size()) };
    file.insert(file.end(), body.begin(), body.end());
    return file;
}


// The file rebuilt for a target, parsed with the workers given; empty when the parse fails.
inline std::vector<uint8_t> rebuild(const std::vector<uint8_t>& file, int target, glimt::texture::ZRPWorkers* workers)
{
    glimt::texture::ZRPReader reader(50, file.data(), file.size(), true, 0);
    reader.setWorkers(workers);
    if (!reader.parse(target))
        return {};
    return std::vector<uint8_t>(reader.output(), reader.output() + reader.outputSize());
}

} // namespace glimt::texture::testing
