// Decodes files made by the reference JPEG XR encoder (JxrEncApp) and compares every sample with
// the reference decoder's output (JxrDecApp). The fixtures are made at test time in a temporary
// folder from pictures drawn here; without the tools the tests are skipped.
#include "codecs/image/jxr/JxrContainer.h"
#include "codecs/image/jxr/JxrImage.h"
#include "codecs/image/jxr/tests/JxrTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using namespace glimt::jxr;
using namespace jxrtest;

namespace {

// Receives a whole decoded image, row by row with the channels of a pixel side by side. decodeFile
// sets the sizes and fills the samples with -1 before decoding, so an entry that is still -1 was
// not reached by an output block. This holds for 8-bit pictures, whose samples are not negative.
struct Capture {
    int width;
    int height;
    int samplesPerPixel;
    std::vector<int32_t> samples;
};

// Output callback that copies one macroblock into the Capture hung on the image as user data.
// Blocks are always 16 x 16, so those on the right and bottom edges reach past the picture and are
// clipped: in a picture 37 wide, macroblock column 2 covers x from 32 to 47 and only 32 to 36 are
// kept.
void captureBlock(JxrImage* image, int32_t mbx, int32_t mby, const int32_t* block)
{
    auto* capture = static_cast<Capture*>(image->userData());
    for (int py = 0; py < 16; ++py) {
        for (int px = 0; px < 16; ++px) {
            int x = mbx * 16 + px, y = mby * 16 + py;
            if (x >= capture->width || y >= capture->height)
                continue;
            // Two strides meet here: the capture has `width` pixels in a row, the block has 16.
            for (int c = 0; c < capture->samplesPerPixel; ++c)
                capture->samples[(size_t(y) * capture->width + x) * capture->samplesPerPixel + c] = block[(py * 16 + px) * capture->samplesPerPixel + c];
        }
    }
}

// Decodes the first image of a JPEG XR file with our decoder.
int32_t decodeFile(const std::vector<uint8_t>& file, Capture& capture, int32_t tileRow = -1)
{
    // Reads the container, then gives the codestream it points at to an image record. Each return
    // path destroys what was created up to that point, which matters because the damage test comes
    // through here hundreds of times. The tile row defaults to -1, which decodes the whole image.
    JxrContainer* container = JxrContainer::create();
    int32_t result = container->read(file.data(), file.size());
    if (result) {
        JxrContainer::destroy(container);
        return result;
    }
    int32_t format = container->pixelFormat(0);
    uint32_t offset = container->imageOffset(0), count = container->imageByteCount(0);
    capture.width = int(container->imageWidth(0));
    capture.height = int(container->imageHeight(0));
    // A pixel format past the end of the table gives 0 channels, so the capture stays empty and
    // captureBlock copies nothing.
    capture.samplesPerPixel = format < JxrPixelFormatCount ? JxrPixelFormatTable[format].channelCount : 0;
    // The product is formed in 64 bits because a damaged directory can name huge sizes that would
    // overflow an int. The limit is 4194304 pixels: 2048 x 2048 still passes.
    if (uint64_t(capture.width) * capture.height > (1u << 22)) {
        JxrContainer::destroy(container);
        return -5; // Damaged sizes: not worth a capture buffer.
    }
    JxrImage* image = JxrImage::create();
    image->setContainerInfo(format, capture.width, capture.height, false, 0, 0, false);
    image->setUserData(&capture);
    image->setOutputCallback(captureBlock);
    image->setTileRowSelection(tileRow);
    // The buffer takes its final size before decoding starts, as captureBlock writes by index and
    // does not grow it.
    capture.samples.assign(size_t(capture.width) * capture.height * capture.samplesPerPixel, -1);
    // The offset is compared first, so the subtraction after it cannot wrap below zero. In a file
    // of 100 bytes, offset 90 with count 20 fails because only 10 bytes remain, and the result is
    // -4 without a decode.
    result = offset < file.size() && count <= file.size() - offset ? image->decode(file.data() + offset, count, 0) : -4;
    JxrImage::destroy(image);
    JxrContainer::destroy(container);
    return result;
}

// The reference decoder's samples of base + ".jxr": grey and RGB through its PNM output, RGBA
// through its own layout.
bool referenceSamples(const std::string& base, int channels, int width, int height, std::vector<uint8_t>& samples)
{
    // Four channels take a separate route because alpha has no place in the PNM output used for
    // grey and RGB.
    if (channels == 4)
        return referenceDecodeRgba(base, width, height, samples);
    int readWidth = 0, readHeight = 0, readChannels = 0;
    return referenceDecode(base, channels == 1 ? "2" : "9", readWidth, readHeight, readChannels, samples);
}

// Our decoder's samples equal the reference decoder's, each one.
void expectSameSamples(const std::vector<int32_t>& ours, const std::vector<uint8_t>& reference)
{
    // An ASSERT leaves only this function, not the test that called it. Callers therefore wrap the
    // call in ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_EQ(ours.size(), reference.size());
    // Differences are counted instead of checked one by one, so a broken decode gives a single
    // failure and not thousands of lines.
    size_t mismatches = 0;
    for (size_t i = 0; i < reference.size(); ++i)
        mismatches += ours[i] != reference[i];
    EXPECT_EQ(mismatches, 0u);
}

// One picture and the encoder settings for it. The name also becomes the file name in the
// temporary folder, so two cases with the same name would overwrite each other's files.
struct PeerCase {
    const char* name;
    int channels;   // of the drawn picture: 1 grey, 3 RGB
    int width, height;
    const char* options;
    bool flat = false; // every 16 x 16 macroblock one colour
};

// Draws a picture, has JxrEncApp encode it, and decodes the result twice, once with JxrDecApp and
// once with decodeFile. The two decodes are compared with each other and not with the drawn
// picture, so lossy settings can be held to exact equality too.
void checkAgainstPeer(const PeerCase& c)
{
    std::string base = tempFolder() + "/" + c.name;
    std::vector<uint8_t> picture = drawPicture(c.width, c.height, c.channels, c.width * 31 + c.height);
    if (c.flat) {
        // Each macroblock gets one colour, so nothing varies within it and only the DC value
        // carries information. In the largest flat picture, 64 x 64, the highest sample is 40 + 3
        // * 30 + 3 * 20 + 2 * 25 = 240, so the cast to a byte does not wrap.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int ch = 0; ch < c.channels; ++ch)
                    picture[(size_t(y) * c.width + x) * c.channels + ch] = uint8_t(40 + (x / 16) * 30 + (y / 16) * 20 + ch * 25);
    }
    writePnm(base + ".pnm", c.width, c.height, c.channels, picture);
    std::string format = c.channels == 1 ? "2" : "9";
    std::string encode = "JxrEncApp -i " + base + ".pnm -o " + base + ".jxr -c " + format + " " + c.options + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(encode.c_str()), 0) << encode;
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> expected;
    ASSERT_TRUE(referenceDecode(base, format, width, height, channels, expected));

    Capture capture {};
    ASSERT_EQ(decodeFile(readFile(base + ".jxr"), capture), 0);
    // Equal sizes are a precondition of the comparison below, which runs over the reference
    // samples and uses the same index in ours.
    ASSERT_EQ(capture.width, width);
    ASSERT_EQ(capture.height, height);
    ASSERT_EQ(capture.samplesPerPixel, channels);
    size_t mismatches = 0, first = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        // The increment is reached only when the samples differ, and the old count is 0 just once,
        // so `first` keeps the earliest difference.
        if (capture.samples[i] != expected[i] && mismatches++ == 0)
            first = i;
    }
    // The index counts samples, not pixels. In an RGB picture 40 wide, sample 127 is pixel 42 and
    // channel 1, that is x = 2 in row 1.
    EXPECT_EQ(mismatches, 0u) << "first at sample " << first << ": ours " << capture.samples[first]
                              << ", reference " << int(expected[first]);
}

} // namespace

// DC-only codestreams (every band above DC skipped) without overlap filtering: the DC entropy
// code, the prediction, the quantisers, the inverse transforms and the colour conversion.
TEST(JxrPeer, DCOnlyCodestreamsMatchReferenceDecoder)
{
    if (!haveTools())
        GTEST_SKIP() << "JxrEncApp and JxrDecApp (package libjxr-tools) are not installed";
    // In the options, -s 3 keeps only the DC band and -l 0 turns overlap off; -d selects 4:2:0,
    // 4:2:2 or 4:4:4 as 1, 2 or 3, and -f selects spatial order, with frequency order otherwise.
    // Sizes such as 37 x 21 and 48 x 33 leave partly filled macroblocks at the edges; 33 rows put
    // a single visible row in the third macroblock row.
    const PeerCase cases[] = {
        { "grey_lossless", 1, 40, 24, "-s 3 -l 0 -q 1" },
        { "grey_q30", 1, 37, 21, "-s 3 -l 0 -q 30" },
        { "rgb444_lossless", 3, 40, 24, "-s 3 -l 0 -d 3 -q 1" },
        { "rgb444_q20", 3, 48, 33, "-s 3 -l 0 -d 3 -q 20" },
        { "rgb420", 3, 48, 32, "-s 3 -l 0 -d 1 -q 10" },
        { "rgb422", 3, 48, 32, "-s 3 -l 0 -d 2 -q 10" },
        { "rgb_frequency", 3, 40, 40, "-s 3 -l 0 -d 3 -q 8" },
        { "rgb_spatial", 3, 40, 40, "-s 3 -l 0 -d 3 -q 8 -f" },
        { "rgb_tiles", 3, 64, 64, "-s 3 -l 0 -d 3 -q 8 -U 2 2" },
    };
    for (const PeerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed ASSERT in the helper returns only from the helper, so the remaining cases still
        // run and the trace names the one that failed.
        checkAgainstPeer(c);
    }
}

// Codestreams with an LP band whose blocks are all zero (pictures of flat macroblocks): the LP
// coded-block patterns, the refinement bits and the LP model.
TEST(JxrPeer, ZeroLowpassBandsMatchReferenceDecoder)
{
    if (!haveTools())
        GTEST_SKIP() << "JxrEncApp and JxrDecApp (package libjxr-tools) are not installed";
    // With -s 2 the LP band is written, and the trailing `true` asks for the flat pictures that
    // keep it zero. The frequency case has 2 x 2 tiles, so each tile starts its own LP coding
    // state.
    const PeerCase cases[] = {
        { "lp_grey_lossless", 1, 64, 48, "-s 2 -l 0 -q 1", true },
        { "lp_grey_q20", 1, 64, 48, "-s 2 -l 0 -q 20", true },
        { "lp_rgb420", 3, 64, 48, "-s 2 -l 0 -d 1 -q 4", true },
        { "lp_rgb422", 3, 64, 48, "-s 2 -l 0 -d 2 -q 4", true },
        { "lp_rgb444", 3, 64, 48, "-s 2 -l 0 -d 3 -q 4", true },
        { "lp_rgb420_frequency_tiles", 3, 64, 64, "-s 2 -l 0 -d 1 -q 4 -U 2 2", true },
    };
    for (const PeerCase& c : cases) {
        SCOPED_TRACE(c.name);
        checkAgainstPeer(c);
    }
}

// Codestreams with every band: LP and HP run-level blocks, the HP block patterns and their
// prediction, flexbits (whole or trimmed) and both overlap stages, across quantisers, chroma
// subsampling, bitstream orders and tiles.
TEST(JxrPeer, AllBandsMatchReferenceDecoder)
{
    if (!haveTools())
        GTEST_SKIP() << "JxrEncApp and JxrDecApp (package libjxr-tools) are not installed";
    // Here -s 2 stops after LP, -s 1 leaves out only the flexbits, and no -s keeps every band; -F
    // sets how many flexbits are trimmed. The groups add one thing at a time, from LP alone to HP,
    // flexbits, overlap and tiles, so the first group that fails hints at the stage to look into.
    // The last case is 300 wide, 19 macroblocks with the last one partly filled.
    const PeerCase cases[] = {
        { "lp_grey_q8", 1, 48, 40, "-s 2 -l 0 -q 8" },
        { "lp_rgb444_q8", 3, 48, 40, "-s 2 -l 0 -d 3 -q 8" },
        { "lp_rgb420_q8", 3, 48, 40, "-s 2 -l 0 -d 1 -q 8" },
        { "lp_rgb422_q8", 3, 48, 40, "-s 2 -l 0 -d 2 -q 8" },
        { "hp_grey_q8", 1, 48, 40, "-s 1 -l 0 -q 8" },
        { "hp_rgb444_q8", 3, 48, 40, "-s 1 -l 0 -d 3 -q 8" },
        { "hp_rgb420_q8", 3, 48, 40, "-s 1 -l 0 -d 1 -q 8" },
        { "hp_rgb422_q8", 3, 48, 40, "-s 1 -l 0 -d 2 -q 8" },
        { "all_grey_lossless", 1, 48, 40, "-l 0 -q 1" },
        { "all_rgb444_lossless", 3, 48, 40, "-l 0 -d 3 -q 1" },
        { "all_rgb444_q20", 3, 48, 40, "-l 0 -d 3 -q 20" },
        { "all_rgb420_q20", 3, 48, 40, "-l 0 -d 1 -q 20" },
        { "all_rgb422_q20", 3, 48, 40, "-l 0 -d 2 -q 20" },
        { "all_rgb_spatial", 3, 48, 40, "-l 0 -d 3 -q 6 -f" },
        { "all_trim_flexbits", 3, 48, 40, "-l 0 -d 3 -q 2 -F 3" },
        { "trim_flexbits_1_spatial", 3, 48, 40, "-l 1 -d 3 -q 1 -F 1 -f" },
        { "trim_flexbits_8_420", 3, 48, 40, "-l 1 -d 1 -q 3 -F 8" },
        { "trim_flexbits_15_grey", 1, 48, 40, "-l 2 -q 2 -F 15" },
        { "overlap1_grey", 1, 48, 40, "-l 1 -q 10" },
        { "overlap1_rgb444", 3, 48, 40, "-l 1 -d 3 -q 10" },
        { "overlap1_rgb420", 3, 48, 40, "-l 1 -d 1 -q 10" },
        { "overlap1_rgb422", 3, 48, 40, "-l 1 -d 2 -q 10" },
        { "overlap2_grey", 1, 48, 40, "-l 2 -q 10" },
        { "overlap2_rgb444", 3, 48, 40, "-l 2 -d 3 -q 10" },
        { "overlap2_rgb420", 3, 48, 40, "-l 2 -d 1 -q 10" },
        { "overlap2_rgb422", 3, 48, 40, "-l 2 -d 2 -q 10" },
        { "overlap1_tiles", 3, 80, 64, "-l 1 -d 3 -q 12 -U 2 2" },
        { "overlap2_tiles_spatial", 3, 80, 64, "-l 2 -d 1 -q 12 -U 2 2 -f" },
        { "coarse_overlap2", 3, 64, 48, "-l 2 -d 1 -q 120" },
        { "wide_rows", 3, 300, 36, "-l 1 -d 3 -q 5" },
    };
    for (const PeerCase& c : cases) {
        SCOPED_TRACE(c.name);
        checkAgainstPeer(c);
    }
}

// Each tile row decoded by a record of its own, the records running at the same time on threads
// of their own as the background workers run them, gives what the same records give one after
// another; without overlap filtering or chroma upsampling, which reach across tile rows, the
// rows put together are the decode of the whole image.
TEST(JxrPeer, TileRowDecodesOnThreadsEqualOneThread)
{
    if (!haveTools())
        GTEST_SKIP() << "JxrEncApp and JxrDecApp (package libjxr-tools) are not installed";
    struct Case {
        const char* name;
        const char* options;
        // Used twice: as the expected answer of tileRowsDecodeAlone, and to decide whether the
        // assembled rows are compared with the whole image.
        bool equalsWhole;
    };
    // The numbers after -H are tile row heights in macroblocks. They add up to 5, the 80 rows of
    // the picture, and make three tile rows each time; -V 2 2 does the same for the 4 macroblocks
    // across.
    const Case cases[] = {
        { "rows_444_spatial", "-f -l 0 -d 3 -q 6 -H 2 1 2", true },
        { "rows_444_frequency", "-l 0 -d 3 -q 6 -H 2 1 2", true },
        { "rows_420_overlap2", "-f -l 2 -d 1 -q 9 -H 2 1 2 -V 2 2", false },
        { "rows_422_overlap1_frequency", "-l 1 -d 2 -q 3 -H 1 3 1", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string base = tempFolder() + "/" + c.name;
        writePnm(base + ".pnm", 64, 80, 3, drawPicture(64, 80, 3, 7));
        std::string encode = "JxrEncApp -i " + base + ".pnm -o " + base + ".jxr -c 9 -s 3 " + c.options + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(encode.c_str()), 0) << encode;
        std::vector<uint8_t> file = readFile(base + ".jxr");
        Capture whole {};
        ASSERT_EQ(decodeFile(file, whole), 0);
        // The plane headers tell whether rows decoded alone can be put together.
        JxrContainer* container = JxrContainer::create();
        ASSERT_EQ(container->read(file.data(), file.size()), 0);
        // A record of its own for this pass, since a record is good for one decode only.
        JxrImage* probe = JxrImage::create();
        probe->setContainerInfo(container->pixelFormat(0), whole.width, whole.height, false, 0, 0, false);
        EXPECT_EQ(probe->decode(file.data() + container->imageOffset(0), container->imageByteCount(0), JxrImage::DecodePlaneHeaders), 0);
        EXPECT_EQ(probe->tileRowsDecodeAlone(), c.equalsWhole);
        JxrImage::destroy(probe);
        JxrContainer::destroy(container);
        Capture parallel[3] {}, sequential[3] {};
        // The value -99 is none of the codes decodeFile itself returns, so a worker that stored
        // nothing is noticed. Each worker writes only its own elements of `results` and `parallel`
        // and just reads `file`, so no lock is needed. The row number is captured by value because
        // the loop changes it while the workers run.
        int32_t results[3] = { -99, -99, -99 };
        std::vector<std::thread> workers;
        for (int row = 0; row < 3; ++row)
            workers.emplace_back([&, row] { results[row] = decodeFile(file, parallel[row], row); });
        // The results and captures may be read only after these joins, which also order the
        // workers' writes before the reads below.
        for (std::thread& worker : workers)
            worker.join();
        Capture assembled = parallel[0];
        for (int row = 0; row < 3; ++row) {
            ASSERT_EQ(results[row], 0) << row;
            // The same row once more, alone and on this thread. A difference from the parallel
            // result would mean that the records share state.
            ASSERT_EQ(decodeFile(file, sequential[row], row), 0) << row;
            EXPECT_EQ(parallel[row].samples, sequential[row].samples) << row;
            for (size_t i = 0; i < parallel[row].samples.size(); ++i) {
                if (parallel[row].samples[i] != -1)
                    assembled.samples[i] = parallel[row].samples[i];
            }
        }
        // No sample may be left at -1: together the three rows cover the picture, also in the
        // cases whose values differ from the whole decode at the tile borders.
        EXPECT_EQ(std::count(assembled.samples.begin(), assembled.samples.end(), -1), 0);
        if (c.equalsWhole)
            EXPECT_EQ(assembled.samples, whole.samples);
    }
}

// The header pass reads the tile layout; the record is then spent, as a decode of one codestream.
TEST(JxrPeer, HeaderOnlyPassReportsTilesAndSpendsTheRecord)
{
    if (!haveTools())
        GTEST_SKIP() << "JxrEncApp and JxrDecApp (package libjxr-tools) are not installed";
    std::string base = tempFolder() + "/header";
    // The size is chosen so that padding shows: 70 x 50 needs 5 x 4 macroblocks, hence the 80 x 64
    // expected below. In the encoder options, -U 2 3 means two tile rows and three tile columns.
    writePnm(base + ".pnm", 70, 50, 3, drawPicture(70, 50, 3, 3));
    std::string encode = "JxrEncApp -i " + base + ".pnm -o " + base + ".jxr -c 9 -q 10 -U 2 3 >/dev/null 2>&1";
    ASSERT_EQ(std::system(encode.c_str()), 0);
    std::vector<uint8_t> file = readFile(base + ".jxr");
    JxrContainer* container = JxrContainer::create();
    ASSERT_EQ(container->read(file.data(), file.size()), 0);
    EXPECT_EQ(container->imageCount(), 1);
    EXPECT_EQ(container->pixelFormat(0), 0); // 24bppRGB
    EXPECT_EQ(container->imageWidth(0), 70u);
    EXPECT_EQ(container->imageHeight(0), 50u);
    EXPECT_EQ(container->alphaOffset(0), 0u);
    EXPECT_EQ(container->error(), 0);
    JxrImage* image = JxrImage::create();
    image->setContainerInfo(0, 70, 50, false, 0, 0, false);
    // Points into `file`, which has to stay alive and unchanged for the decodes of both records.
    const uint8_t* codestream = file.data() + container->imageOffset(0);
    EXPECT_EQ(image->decode(codestream, container->imageByteCount(0), JxrImage::DecodeHeaderOnly), 0);
    EXPECT_EQ(image->tilingFlag(), 1u);
    EXPECT_EQ(image->tileColumnCount(), 3u);
    EXPECT_EQ(image->tileRowCount(), 2u);
    EXPECT_EQ(image->getPaddedWidth(), 80u);
    EXPECT_EQ(image->getPaddedHeight(), 64u);
    // The same record, bytes and length as the header pass, which succeeded, so the -5 comes from
    // the record having been used and not from the data.
    EXPECT_EQ(image->decode(codestream, container->imageByteCount(0), 0), -5);
    JxrImage::destroy(image);

    // A record expecting another size refuses the header.
    JxrImage* wrongSize = JxrImage::create();
    // One pixel wider than the codestream says, 71 against 70. The size from the container and the
    // size in the image header have to agree.
    wrongSize->setContainerInfo(0, 71, 50, false, 0, 0, false);
    EXPECT_EQ(wrongSize->decode(codestream, container->imageByteCount(0), JxrImage::DecodeHeaderOnly), -5);
    JxrImage::destroy(wrongSize);
    JxrContainer::destroy(container);
}

// Truncated and bit-flipped codestreams end in a result code; the sanitizer build checks that
// nothing outside the bytes is touched.
TEST(JxrPeer, DamagedCodestreamsGiveResultCodes)
{
    if (!haveTools())
        GTEST_SKIP() << "JxrEncApp and JxrDecApp (package libjxr-tools) are not installed";
    struct Case { const char* name; const char* options; };
    const Case cases[] = {
        { "damaged_dc", "-s 3 -l 0 -q 4 -U 2 2" },
        { "damaged_all_bands", "-l 2 -d 1 -q 3 -U 2 2" },
        { "damaged_spatial", "-l 1 -d 2 -q 2 -f" },
        { "damaged_lossless", "-l 0 -d 3 -q 1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string base = tempFolder() + "/" + c.name;
        writePnm(base + ".pnm", 48, 40, 3, drawPicture(48, 40, 3, 5));
        std::string encode = "JxrEncApp -i " + base + ".pnm -o " + base + ".jxr -c 9 " + c.options + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(encode.c_str()), 0);
        std::vector<uint8_t> file = readFile(base + ".jxr");
        // About 80 cuts for a long file, with steps of at least 7 bytes for a short one: 4000
        // bytes are cut every 50, 400 bytes every 7. The first cut leaves an empty file, and early
        // cuts end inside the container's directory instead of the codestream.
        for (size_t cut = 0; cut < file.size(); cut += std::max<size_t>(7, file.size() / 80)) {
            Capture capture {};
            std::vector<uint8_t> truncated(file.begin(), file.begin() + long(cut));
            int32_t result = decodeFile(truncated, capture);
            EXPECT_LE(result, 0) << cut;
        }
        // A fixed start value makes every run flip the same bits, so a failure can be repeated.
        // The first round gives state 1873839200, which picks bit 6 of byte 7319684 modulo the
        // file size.
        unsigned state = 99;
        for (int round = 0; round < 200; ++round) {
            // Starts again from the intact file, so each round tests exactly one flipped bit and
            // damage does not pile up.
            std::vector<uint8_t> flipped = file;
            state = state * 1103515245u + 12345u;
            size_t at = (state >> 8) % flipped.size();
            flipped[at] ^= uint8_t(1u << ((state >> 4) % 8));
            Capture capture {};
            // A result of 0 is allowed, as a flipped bit may merely change a sample. Flips that
            // enlarge the stated size are stopped by the pixel limit in decodeFile.
            EXPECT_LE(decodeFile(flipped, capture), 0);
        }
    }
}

namespace {

// Source picture for the encoder, with the channels of a pixel side by side. The encoder reaches
// it through the image's user data, so it has to outlive the call to encode.
struct Picture {
    int width;
    int height;
    int channels;
    std::vector<uint8_t> pixels;
};

// Input callback, the counterpart of captureBlock. It writes the entire 16 x 16 block, giving 0 to
// positions outside the picture: for a picture 24 rows high, macroblock row 1 takes rows 16 to 23
// from the pixels and zeros for rows 24 to 31. Without the range test it would read past the end
// of the pixels.
void deliverPicture(JxrImage* image, int32_t mbx, int32_t mby, int32_t* samples)
{
    auto* picture = static_cast<Picture*>(image->userData());
    for (int py = 0; py < 16; ++py) {
        for (int px = 0; px < 16; ++px) {
            int x = mbx * 16 + px, y = mby * 16 + py;
            for (int c = 0; c < picture->channels; ++c) {
                int32_t value = 0;
                if (x < picture->width && y < picture->height)
                    value = picture->pixels[(size_t(y) * picture->width + x) * picture->channels + c];
                samples[(py * 16 + px) * picture->channels + c] = value;
            }
        }
    }
}

// Settings for encodePicture. The test tables fill it by position, so a new member belongs at the
// end; one put in the middle would silently shift the values after it.
struct EncodeOptions {
    int internalFormat;
    uint8_t qp;
    int tileColumns;
    int tileRows;
    bool frequency;
    // Counts what is left out, like the reference encoder's -s: 0 keeps all bands, 1 drops the
    // flexbits, 2 keeps DC and LP, and the default 3 keeps DC only.
    int bands = 3;
    int overlap = 0;
    int trimFlexbits = 0;
    bool hardTiling = true;
    std::vector<JxrTileQuantiserSets> tileQuantisers = {};
};

// Encodes with the configured record into a one-image file of the container's pixel format
// (an index of JxrPixelFormatTable), then destroys the record; empty when encoding fails.
std::vector<uint8_t> encodeIntoFile(JxrImage* image, int pixelFormat, int width, int height, int32_t& result)
{
    // The container's header, with format, size and directory, is written before the image is
    // encoded behind it, and finish comes last. The caller gives up the image record here; it is
    // destroyed whether or not encoding worked.
    JxrContainer* container = JxrContainer::create();
    container->startFile();
    container->beginImage();
    container->setPixelFormat(pixelFormat);
    container->setImageSize(uint32_t(width), uint32_t(height));
    container->writeDirectory();
    result = image->encode(container);
    std::vector<uint8_t> file;
    // The bytes are copied out while the container still owns them. A failing encode sets
    // `result`, whereas a failing finish shows only in the empty vector, so a caller can tell the
    // two apart.
    if (result == 0 && container->finish() == 0)
        file.assign(container->stream().data(), container->stream().data() + container->stream().size());
    JxrImage::destroy(image);
    JxrContainer::destroy(container);
    return file;
}

// Encodes a picture with our encoder into a complete JPEG XR file.
std::vector<uint8_t> encodePicture(Picture& picture, const EncodeOptions& options, int32_t& result)
{
    uint8_t margins[5] = {};
    JxrImage* image = JxrImage::createForEncoding(uint32_t(picture.width), uint32_t(picture.height), margins);
    bool grey = picture.channels == 1;
    // A grey picture overrides the requested internal format and has one channel. Four-channel
    // pictures also pass 3 here: their alpha is not a colour channel but goes into the alpha plane
    // switched on further down.
    image->setInternalColorFormat(grey ? 0 : options.internalFormat, grey ? 1 : 3);
    image->setOutputColorFormat(grey ? JxrYOnly : JxrRGB);
    image->setOutputBitDepth(JxrBD8);
    image->setBandsPresent(options.bands);
    image->setUniformQP(options.qp);
    image->setOverlapMode(options.overlap);
    image->setTrimFlexbits(options.trimFlexbits);
    image->setHardTiling(options.hardTiling ? 1 : 0);
    image->setFrequencyMode(options.frequency ? 1 : 0);
    image->setTileColumnCount(options.tileColumns);
    image->setTileRowCount(options.tileRows);
    // An empty list leaves the uniform quantiser set above in force for every tile.
    if (!options.tileQuantisers.empty())
        image->setTileQuantisers(options.tileQuantisers);
    image->setLongWordFlag(1);
    image->setInputCallback(deliverPicture);
    image->setUserData(&picture);
    bool alpha = picture.channels == 4;
    image->setAlphaPlane(alpha ? 1 : 0);
    // The container's pixel format has to agree with the planes configured above, because
    // decodeFile takes the number of samples per pixel from it. RGB uses index 0.
    int pixelFormat = grey ? JxrPixelFormat8bppGray : alpha ? JxrPixelFormat32bppBGRA : 0;
    return encodeIntoFile(image, pixelFormat, picture.width, picture.height, result);
}

} // namespace

// Files from our encoder decode in the reference decoder exactly as in ours.
TEST(JxrPeer, EncodedFilesDecodeAlikeInReferenceDecoder)
{
    if (!haveTools())
        GTEST_SKIP() << "JxrEncApp and JxrDecApp (package libjxr-tools) are not installed";
    struct Case { const char* name; int channels; int width, height; EncodeOptions options; };
    // The options stop after the frequency flag, so the defaults apply: DC band only, no overlap.
    // The first number is the internal format, with 1, 2 and 3 for 4:2:0, 4:2:2 and 4:4:4;
    // enc_tiles has two tile columns and three tile rows.
    const Case cases[] = {
        { "enc_grey", 1, 37, 29, { 0, 1, 1, 1, false } },
        { "enc_rgb444", 3, 40, 24, { 3, 4, 1, 1, false } },
        { "enc_rgb420", 3, 48, 32, { 1, 10, 1, 1, false } },
        { "enc_rgb422", 3, 33, 20, { 2, 6, 1, 1, false } },
        { "enc_tiles", 3, 64, 80, { 3, 2, 2, 3, false } },
        { "enc_frequency", 3, 64, 48, { 3, 3, 2, 2, true } },
        { "enc_coarse", 3, 50, 50, { 3, 120, 1, 1, false } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Smooth ramps, so that the mean of a macroblock survives the clamping to 0..255.
        Picture picture { c.width, c.height, c.channels, std::vector<uint8_t>(size_t(c.width) * c.height * c.channels) };
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int ch = 0; ch < c.channels; ++ch)
                    picture.pixels[(size_t(y) * c.width + x) * c.channels + ch] = uint8_t(ch == 0 ? 30 + 150 * x / c.width
                            : ch == 1 ? 30 + 150 * y / c.height : 100 + 50 * (x + y) / (c.width + c.height));
        int32_t result = 0;
        std::vector<uint8_t> file = encodePicture(picture, c.options, result);
        ASSERT_EQ(result, 0);
        std::string base = tempFolder() + "/" + c.name;
        {
            // The inner scope flushes and closes the file before JxrDecApp opens it.
            std::ofstream out(base + ".jxr", std::ios::binary);
            out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        }
        std::string format = c.channels == 1 ? "2" : "9";
        int width = 0, height = 0, channels = 0;
        std::vector<uint8_t> expected;
        ASSERT_TRUE(referenceDecode(base, format, width, height, channels, expected));
        Capture capture {};
        ASSERT_EQ(decodeFile(file, capture), 0);
        // Two separate claims are tested: this one says that both decoders read the file alike,
        // the loop below that the encoder put the right picture into it. A mistake shared by our
        // encoder and decoder would still show here.
        ASSERT_NO_FATAL_FAILURE(expectSameSamples(capture.samples, expected));
        // DC-only coding keeps the mean of every macroblock inside the picture (edge macroblocks
        // also average the repeated edge pixels).
        double worst = 0;
        // Only macroblocks entirely inside the picture are visited: at 37 x 29 these are columns 0
        // and 1 of row 0. The std::min bounds further in therefore do not shorten any block.
        for (int my = 0; my * 16 + 16 <= c.height; ++my) {
            for (int mx = 0; mx * 16 + 16 <= c.width; ++mx) {
                for (int ch = 0; ch < c.channels; ++ch) {
                    double source = 0, decoded = 0;
                    int count = 0;
                    for (int y = my * 16; y < std::min(c.height, my * 16 + 16); ++y) {
                        for (int x = mx * 16; x < std::min(c.width, mx * 16 + 16); ++x, ++count) {
                            size_t at = (size_t(y) * c.width + x) * c.channels + ch;
                            source += picture.pixels[at];
                            decoded += expected[at];
                        }
                    }
                    // The difference of two sums over 256 pixels, taken back to sample steps: sums
                    // that are 512 apart mean an average error of 2.
                    worst = std::max(worst, std::abs(source - decoded) / count);
                }
            }
        }
        // Only the case with quantiser 120 gets the wide bound of 24; with fine quantisers the
        // mean may move by less than 4.
        EXPECT_LT(worst, c.options.qp > 50 ? 24.0 : 4.0);
    }
}

// Every band and overlap mode from our encoder: the reference decoder reads the files as ours
// does, quantiser 0 gives back the picture exactly, and at a coarser one the picture is as
// close to the source as the reference encoder's at the same settings.
TEST(JxrPeer, EncodedBandsAndOverlapDecodeAlike)
{
    if (!haveTools())
        GTEST_SKIP() << "JxrEncApp and JxrDecApp (package libjxr-tools) are not installed";
    struct Case { const char* name; int channels; int width, height; EncodeOptions options; const char* peerOptions; };
    // After the frequency flag come bands, overlap and, where given, trimmed flexbits. Where
    // peerOptions is set it repeats the same settings for JxrEncApp, so the two have to be changed
    // together: { 3, 4, 1, 1, false, 0, 1, 3 } goes with -d 3 -q 4 -l 1 -F 3. A null pointer skips
    // the comparison with the reference encoder.
    const Case cases[] = {
        { "encb_grey_lossless", 1, 40, 36, { 0, 0, 1, 1, false, 0, 0 }, nullptr },
        { "encb_rgb_lossless", 3, 40, 36, { 3, 0, 1, 1, false, 0, 1 }, nullptr },
        { "encb_bgra_lossless", 4, 40, 36, { 3, 0, 1, 1, false, 0, 2 }, nullptr },
        { "encb_lp_only", 3, 48, 32, { 3, 6, 1, 1, false, 2, 0 }, "-d 3 -q 6 -l 0 -s 2" },
        { "encb_no_flexbits", 3, 48, 32, { 3, 6, 1, 1, false, 1, 1 }, "-d 3 -q 6 -l 1 -s 1" },
        { "encb_420_overlap2", 3, 64, 48, { 1, 8, 1, 1, false, 0, 2 }, "-d 1 -q 8 -l 2" },
        { "encb_422_overlap1", 3, 64, 48, { 2, 8, 1, 1, false, 0, 1 }, "-d 2 -q 8 -l 1" },
        { "encb_grey_q20", 1, 64, 48, { 0, 20, 1, 1, false, 0, 1 }, "-q 20 -l 1" },
        { "encb_trimmed", 3, 48, 32, { 3, 4, 1, 1, false, 0, 1, 3 }, "-d 3 -q 4 -l 1 -F 3" },
        { "encb_frequency_tiles", 3, 64, 64, { 3, 5, 2, 2, true, 0, 1, 2 }, "-d 3 -q 5 -l 1 -F 2 -U 2 2" },
        { "encb_spatial_tiles_overlap2", 3, 64, 64, { 3, 5, 2, 2, false, 0, 2 }, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture { c.width, c.height, c.channels, drawPicture(c.width, c.height, c.channels, c.width + 3) };
        int32_t result = 0;
        std::vector<uint8_t> file = encodePicture(picture, c.options, result);
        ASSERT_EQ(result, 0);
        std::string base = tempFolder() + "/" + c.name;
        {
            std::ofstream out(base + ".jxr", std::ios::binary);
            out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        }
        Capture capture {};
        ASSERT_EQ(decodeFile(file, capture), 0);
        ASSERT_EQ(capture.samplesPerPixel, c.channels);
        std::vector<uint8_t> expected;
        ASSERT_TRUE(referenceSamples(base, c.channels, c.width, c.height, expected));
        ASSERT_NO_FATAL_FAILURE(expectSameSamples(capture.samples, expected));
        // `expected` already equals our own decode at this point, so this single comparison shows
        // that both decoders return the source exactly. There is no loss left to measure, hence
        // the continue.
        if (c.options.qp == 0) {
            EXPECT_EQ(expected, picture.pixels);
            continue;
        }
        if (!c.peerOptions)
            continue;
        // A second base name keeps the reference encoder's files apart from ours, which were
        // written under the plain case name.
        std::string peerBase = base + "_peer";
        std::string format = c.channels == 1 ? "2" : "9";
        writePnm(peerBase + ".pnm", c.width, c.height, c.channels, picture.pixels);
        std::string encode = "JxrEncApp -i " + peerBase + ".pnm -o " + peerBase + ".jxr -c " + format + " " + c.peerOptions + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(encode.c_str()), 0);
        int width = 0, height = 0, channels = 0;
        std::vector<uint8_t> peer;
        // Both sides of the comparison below go through the reference decoder, so what differs is
        // the work of the two encoders alone. With 36.000 dB for the reference file, ours passes
        // at 35.995 and fails at 35.980.
        ASSERT_TRUE(referenceDecode(peerBase, format, width, height, channels, peer));
        // Within a hundredth of a decibel: with the HP band dropped both lose the same detail.
        EXPECT_GE(psnr(picture.pixels, expected) + 0.01, psnr(picture.pixels, peer));
    }
}

namespace {

// Tiles of four kinds, row by row: fine, coarse, several LP and HP sets chosen macroblock by
// macroblock, and lossless. The sets' maps are filled for a tile of `macroblocks`. With `shared`
// the coarse tile's LP quantiser is its DC's, and the tile of several sets uses its LP sets for
// HP, which the tile headers flag instead of repeating.
std::vector<JxrTileQuantiserSets> fourKindsOfTiles(const std::vector<size_t>& macroblocks, bool shared)
{
    // One element per tile, so the length of the argument has to match the tile grid of the image.
    std::vector<JxrTileQuantiserSets> tiles(macroblocks.size());
    for (size_t t = 0; t < tiles.size(); ++t) {
        JxrTileQuantiserSets& tile = tiles[t];
        switch (t % 4) {
        case 0:
            tile = { 2, { 2 }, { 3 }, {}, {} };
            break;
        case 1:
            tile = { 60, { 64 }, { 90 }, {}, {} };
            break;
        case 2:
            // Three LP sets and six HP sets, with an index into each list for every macroblock of
            // the tile. The LP indices begin 0, 2, 1, 1, 0, 2 and the HP indices 1, 2, 3, 4, 5, 0,
            // so neighbouring macroblocks mostly differ and each set gets used.
            tile = { 10, { 4, 30, 12 }, { 6, 40, 2, 20, 9, 14 }, {}, {} };
            for (size_t i = 0; i < macroblocks[t]; ++i) {
                tile.lpIndices.push_back(uint8_t((i * 5 + i / 3) % 3));
                tile.hpIndices.push_back(uint8_t((i * 7 + 1) % 6));
            }
            break;
        default:
            tile = { 0, { 0 }, { 0 }, {}, {} };
            break;
        }
        // The flags are set after the switch because its branches assign the whole structure and
        // would reset them.
        tile.lpUsesDC = shared && t % 4 == 1;
        tile.hpUsesLP = shared && t % 4 == 2;
    }
    return tiles;
}

} // namespace

// Tiles that carry their own quantisers (one set or several, chosen per macroblock, or those of
// the band before): the reference decoder reads our files as ours does, and each tile keeps its
// own fidelity.
TEST(JxrPeer, TilesWithQuantisersOfTheirOwnDecodeAlike)
{
    if (!haveTools())
        GTEST_SKIP() << "JxrEncApp and JxrDecApp (package libjxr-tools) are not installed";
    struct Case {
        const char* name;
        int channels;
        int internalFormat;
        bool frequency;
        int bands;
        int overlap;
        double gain; // dB the fine tile is closer to the picture than the coarse one (< 0: not checked)
        bool shared = false;
    };
    // Subsampled chroma bounds the fine tiles' fidelity; without the HP band the tiles differ
    // in the quantisers of the lower bands only.
    const Case cases[] = {
        { "tileqp_444_spatial", 3, 3, false, 0, 1, 10 },
        { "tileqp_444_frequency", 3, 3, true, 0, 1, 10 },
        { "tileqp_420_overlap2", 3, 1, false, 0, 2, 1 },
        { "tileqp_422_frequency", 3, 2, true, 0, 1, 1 },
        { "tileqp_grey_no_flexbits", 1, 0, false, 1, 0, 10 },
        { "tileqp_444_lp_only", 3, 3, true, 2, 2, -1 },
        { "tileqp_bgra", 4, 3, false, 0, 1, 10 },
        { "tileqp_shared_spatial", 3, 3, false, 0, 1, 10, true },
        { "tileqp_shared_frequency", 3, 1, true, 0, 2, 1, true },
    };
    // 7 x 6 macroblocks in 2 x 2 tiles: 3 and 4 macroblocks wide, 3 high.
    const int width = 104, height = 90;
    // In the order of the tiles, row by row: 3 x 3 and 4 x 3 macroblocks at the top, and the same
    // again below. fourKindsOfTiles makes one index per macroblock from these counts, so a change
    // of picture size or tile grid has to be carried over here.
    const std::vector<size_t> macroblocks = { 9, 12, 9, 12 };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture { width, height, c.channels, drawPicture(width, height, c.channels, 17) };
        EncodeOptions options { c.internalFormat, 0, 2, 2, c.frequency, c.bands, c.overlap };
        // Lets the overlap filter run across the tile borders, so tiles with very different
        // quantisers meet in the same filter.
        options.hardTiling = false;
        options.tileQuantisers = fourKindsOfTiles(macroblocks, c.shared);
        int32_t result = 0;
        std::vector<uint8_t> file = encodePicture(picture, options, result);
        ASSERT_EQ(result, 0);
        std::string base = tempFolder() + "/" + c.name;
        // The stream is a temporary that is destroyed at the end of this statement, so the file is
        // complete before the reference decoder reads it.
        std::ofstream(base + ".jxr", std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        std::vector<uint8_t> expected;
        ASSERT_TRUE(referenceSamples(base, c.channels, width, height, expected));
        Capture capture {};
        ASSERT_EQ(decodeFile(file, capture), 0);
        ASSERT_NO_FATAL_FAILURE(expectSameSamples(capture.samples, expected));
        // Inside the fine tile (top left) the picture is far closer than inside the coarse one
        // (top right), away from the edge that the overlap filter crosses.
        auto region = [&](int x0, int x1, std::vector<uint8_t>& source, std::vector<uint8_t>& decoded) {
            // Both regions leave out 8 pixels at the tile borders. The top tiles are 48 rows high
            // and 40 are used; the fine tile ends at x = 48, so it is read up to 40 and the coarse
            // one from 56.
            for (int y = 0; y < 40; ++y) {
                for (int x = x0; x < x1; ++x) {
                    for (int k = 0; k < c.channels; ++k) {
                        size_t at = (size_t(y) * width + x) * c.channels + k;
                        source.push_back(picture.pixels[at]);
                        decoded.push_back(expected[at]);
                    }
                }
            }
        };
        std::vector<uint8_t> fineSource, fine, coarseSource, coarse;
        region(0, 40, fineSource, fine);
        region(56, 104, coarseSource, coarse);
        // A gain of 10 dB means that the mean squared error in the fine tile is less than a tenth
        // of that in the coarse one, which shows that each quantiser reached its own tile.
        if (c.gain >= 0)
            EXPECT_GT(psnr(fineSource, fine), psnr(coarseSource, coarse) + c.gain);
    }
}

// An interleaved alpha plane: our encoder writes it, the reference decoder and ours read it alike.
TEST(JxrPeer, AlphaPlaneDecodesAlike)
{
    if (!haveTools())
        GTEST_SKIP() << "JxrEncApp and JxrDecApp (package libjxr-tools) are not installed";
    const int width = 48, height = 32;
    Picture picture { width, height, 4, std::vector<uint8_t>(size_t(width) * height * 4) };
    // Alpha grows with x and the colours with y, so a swap of planes would show. The maxima are 20
    // + 4 * 47 = 208 and 40 + 60 + 62 = 162, so nothing wraps in a byte.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                picture.pixels[(size_t(y) * width + x) * 4 + c] = uint8_t(c == 3 ? 20 + 4 * x : 40 + c * 30 + 2 * y);
    int32_t result = 0;
    std::vector<uint8_t> file = encodePicture(picture, { 3, 2, 1, 1, false }, result);
    ASSERT_EQ(result, 0);
    std::string base = tempFolder() + "/alpha";
    {
        std::ofstream out(base + ".jxr", std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    ASSERT_EQ(std::system(("JxrDecApp -i " + base + ".jxr -o " + base + "_out.bmp -c 22 >/dev/null 2>&1").c_str()), 0);
    std::vector<uint8_t> bmp = readFile(base + "_out.bmp");
    ASSERT_GE(bmp.size(), size_t(54) + size_t(width) * height * 4);
    // The position of the pixels is read from the file, little-endian at byte 10, so a longer info
    // header than 40 bytes would not disturb the comparison. Byte 28 holds the bits per pixel.
    uint32_t dataOffset = bmp[10] | (bmp[11] << 8) | (bmp[12] << 16) | (uint32_t(bmp[13]) << 24);
    ASSERT_EQ(bmp[28], 32);
    Capture capture {};
    ASSERT_EQ(decodeFile(file, capture), 0);
    ASSERT_EQ(capture.samplesPerPixel, 4);
    size_t mismatches = 0;
    for (int y = 0; y < height; ++y) {
        // Rows bottom-up, pixels blue, green, red, alpha.
        const uint8_t* row = &bmp[dataOffset + size_t(height - 1 - y) * width * 4];
        for (int x = 0; x < width; ++x) {
            const int32_t* ours = &capture.samples[(size_t(y) * width + x) * 4];
            // Our samples come as red, green, blue, alpha and the bitmap has blue first, hence
            // channels 0 and 2 trade places. A pixel counts once, however many of its channels
            // differ.
            mismatches += ours[0] != row[x * 4 + 2] || ours[1] != row[x * 4 + 1] || ours[2] != row[x * 4] || ours[3] != row[x * 4 + 3];
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

// 5:6:5 pixels: our encoder carries the 5-bit channels at the 6-bit scale, and the reference
// decoder packs what ours delivers (channel 0 in the low bits).
TEST(JxrPeer, Rgb565DecodesAlike)
{
    if (!haveTools())
        GTEST_SKIP() << "JxrEncApp and JxrDecApp (package libjxr-tools) are not installed";
    const int width = 48, height = 32;
    Picture picture { width, height, 3, std::vector<uint8_t>(size_t(width) * height * 3) };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &picture.pixels[(size_t(y) * width + x) * 3];
            // Each channel is constant within a macroblock, so DC-only coding can return it
            // exactly. The modulo keeps channels 0 and 2 below 32 and channel 1 below 64: the
            // second macroblock of the second row holds 13, 41 and 14.
            p[0] = uint8_t((x / 16) * 13 % 32);
            p[1] = uint8_t((y / 16) * 41 % 64);
            p[2] = uint8_t((x / 16 + y / 16) * 7 % 32);
        }
    uint8_t margins[5] = {};
    // Configures the record directly, since encodePicture fixes the output depth at 8 bits per
    // channel. The input callback is the same one, as the small channel values also fit in bytes.
    JxrImage* image = JxrImage::createForEncoding(width, height, margins);
    image->setInternalColorFormat(3, 3);
    image->setOutputColorFormat(JxrRGB);
    image->setOutputBitDepth(JxrBD565);
    image->setBandsPresent(3);
    image->setUniformQP(1);
    image->setInputCallback(deliverPicture);
    image->setUserData(&picture);
    int32_t result = 0;
    std::vector<uint8_t> file = encodeIntoFile(image, JxrPixelFormat16bppRGB565, width, height, result);
    ASSERT_EQ(result, 0);
    ASSERT_FALSE(file.empty());

    std::string base = tempFolder() + "/rgb565";
    {
        std::ofstream out(base + ".jxr", std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    ASSERT_EQ(std::system(("JxrDecApp -i " + base + ".jxr -o " + base + "_out.bmp -c 30 >/dev/null 2>&1").c_str()), 0);
    std::vector<uint8_t> bmp = readFile(base + "_out.bmp");
    ASSERT_GE(bmp.size(), size_t(54));
    uint32_t dataOffset = bmp[10] | (bmp[11] << 8) | (bmp[12] << 16) | (uint32_t(bmp[13]) << 24);
    ASSERT_GE(bmp.size(), dataOffset + size_t(width) * height * 2);
    Capture capture {};
    ASSERT_EQ(decodeFile(file, capture), 0);
    size_t mismatches = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // No padding enters the row offset: a row takes 48 * 2 = 96 bytes, already a multiple
            // of 4 as bitmap rows require. Another width could need rounding up here.
            const uint8_t* p = &bmp[dataOffset + (size_t(height - 1 - y) * width + x) * 2];
            uint32_t packed = p[0] | (p[1] << 8);
            const int32_t* ours = &capture.samples[(size_t(y) * width + x) * 3];
            // For channel values 13, 41 and 14 the word is 14 << 11 | 41 << 5 | 13 = 0x752D.
            mismatches += packed != (uint32_t(ours[2]) << 11 | uint32_t(ours[1]) << 5 | uint32_t(ours[0]));
            mismatches += ours[0] != picture.pixels[(size_t(y) * width + x) * 3]; // flat macroblocks come back exactly
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

namespace {

// A little-endian, uncompressed, one-strip TIFF file of RGB or grey samples (16 or 32 bits,
// unsigned, signed or floating point: sample format 1, 2 or 3), the reference tools' input and
// output for the formats beyond 8 bits.
void writeTiff(const std::string& path, int width, int height, int bits, int sampleFormat, const std::vector<uint8_t>& data,
    int channels = 3)
{
    std::vector<uint8_t> out = { 'I', 'I', 42, 0, 8, 0, 0, 0 };
    auto put16 = [&](uint32_t v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); };
    auto put32 = [&](uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
    const int entries = 11;
    // Everything is laid out before writing because the directory stores absolute offsets. With 11
    // entries the directory ends at 146, where the three bit depths go; the three sample formats
    // follow at 152 and the pixels at 158. `entries` has to equal the number of entry calls below,
    // or all three offsets are off.
    uint32_t extra = 8 + 2 + entries * 12 + 4, formats = extra + 6, pixels = formats + 6;
    put16(entries);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        put16(tag);
        put16(type);
        put32(count);
        put32(value);
    };
    // The entries are in ascending order of their tags, as TIFF asks.
    entry(256, 4, 1, uint32_t(width));
    entry(257, 4, 1, uint32_t(height));
    // One value fits in the entry itself; three are kept after the directory.
    entry(258, 3, uint32_t(channels), channels == 1 ? uint32_t(bits) : extra);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, channels == 1 ? 1 : 2);
    entry(273, 4, 1, pixels);
    entry(277, 3, 1, uint32_t(channels));
    entry(278, 4, 1, uint32_t(height));
    entry(279, 4, 1, uint32_t(data.size()));
    entry(284, 3, 1, 1);
    entry(339, 3, uint32_t(channels), channels == 1 ? uint32_t(sampleFormat) : formats);
    put32(0);
    // All three values are written for grey as well, where no entry points at them, so that the
    // pixels still begin at the offset stored above.
    for (int i = 0; i < 3; ++i)
        put16(uint32_t(bits));
    for (int i = 0; i < 3; ++i)
        put16(uint32_t(sampleFormat));
    out.insert(out.end(), data.begin(), data.end());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
}

// The first `channels` samples of every pixel of a one-strip TIFF file written by the reference
// decoder, as unsigned words of `bytes` bytes (an RGB pixel may carry a fourth, padding sample).
std::vector<uint32_t> readTiffSamples(const std::vector<uint8_t>& file, int width, int height, int bytes, int channels = 3)
{
    // These two helpers do not check their index. The size tests below therefore have to come
    // before each use.
    auto at16 = [&](size_t i) { return uint32_t(file[i] | file[i + 1] << 8); };
    auto at32 = [&](size_t i) { return at16(i) | at16(i + 2) << 16; };
    if (file.size() < 8)
        return {};
    size_t directory = at32(4);
    if (directory + 2 > file.size())
        return {};
    uint32_t offset = 0, count = 0;
    // The loop condition includes the entry's last byte: entry i ends at directory + 14 + i * 12.
    // A directory that claims more entries than the file holds is read only as far as the file
    // goes.
    for (uint32_t i = 0; i < at16(directory) && directory + 14 + i * 12 <= file.size(); ++i) {
        size_t entry = directory + 2 + i * 12;
        uint32_t tag = at16(entry), type = at16(entry + 2);
        // A value of type 3 is 16 bits wide and fills just the first two bytes of the field, so
        // the rest is ignored.
        uint32_t value = type == 3 ? at16(entry + 8) : at32(entry + 8);
        if (tag == 273)
            offset = value;
        if (tag == 279)
            count = value;
    }
    size_t pixels = size_t(width) * height;
    // Missing tags leave offset and count at 0 and are caught here too, since a count of 0 is
    // smaller than any picture needs. The sum is formed in 64 bits so that it cannot wrap past the
    // file size.
    if (!pixels || uint64_t(offset) + count > file.size() || count < pixels * size_t(channels) * size_t(bytes))
        return {};
    // The step between pixels follows from the strip size. For 40 x 24 pixels and 7680 bytes it is
    // 8, while three 16-bit samples take 6, so the last two bytes of each pixel are skipped.
    size_t stride = count / pixels;
    std::vector<uint32_t> samples;
    for (size_t p = 0; p < pixels; ++p)
        for (int c = 0; c < channels; ++c)
            samples.push_back(bytes == 2 ? at16(offset + p * stride + size_t(c) * 2) : at32(offset + p * stride + size_t(c) * 4));
    return samples;
}

} // namespace

// Sixteen-bit grey and RGB, fixed-point, half and single floating-point RGB from the reference
// encoder: every sample as the reference decoder writes it, losslessly and with every band and
// overlap.
TEST(JxrPeer, HighDepthFormatsMatchReferenceDecoder)
{
    if (!haveTools())
        GTEST_SKIP() << "JxrEncApp and JxrDecApp (package libjxr-tools) are not installed";
    enum Kind { Unsigned16, Signed16, Half, Float };
    struct Case {
        const char* name;
        Kind kind;
        const char* format; // of the reference tools
        const char* options;
        int channels { 3 };
    };
    // The format number is used for both tools, so the reference decoder writes the same sample
    // type that went in. Each RGB kind with more than one row is tried with and without loss.
    const Case cases[] = {
        { "rgb48_lossless", Unsigned16, "10", "-q 1 -l 0" },
        { "rgb48_overlap1", Unsigned16, "10", "-q 6 -l 1" },
        { "rgb48_fixed_overlap2", Signed16, "11", "-q 4 -l 2" },
        { "rgb48_half_overlap1", Half, "12", "-q 3 -l 1" },
        { "rgb128_float_lossless", Float, "15", "-q 1 -l 0" },
        { "rgb128_float_overlap2", Float, "15", "-q 8 -l 2" },
        { "grey16_lossless", Unsigned16, "3", "-q 1 -l 0", 1 },
        { "grey16_overlap2", Unsigned16, "3", "-q 6 -l 2", 1 },
    };
    const int width = 40, height = 24;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int bytes = c.kind == Float ? 4 : 2;
        std::vector<uint8_t> data;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                for (int ch = 0; ch < c.channels; ++ch) {
                    uint32_t word = 0;
                    switch (c.kind) {
                    case Unsigned16: word = uint32_t(x * 1500 + y * 900 + ch * 7000 + (x * y) % 97) % 65536; break;
                    case Signed16: word = uint16_t(int16_t(x * 700 - y * 900 + ch * 3000 + (x * y) % 31)); break;
                    // 0x3C00 is 1.0 as a half float and the added part stays below 0x0C00, so the
                    // values run from 1.0 to just under 8.0, without infinities or NaNs. Columns
                    // 31 to 39 get the sign bit.
                    case Half: word = uint32_t(0x3C00 + (x * 37 + y * 11 + ch * 300) % 0x0C00) | (x > 30 ? 0x8000 : 0); break;
                    case Float: {
                        float value = float(x) * 0.05f - float(y) * 0.03f + float(ch) * 0.4f + float((x * y) % 7) * 0.01f;
                        // Copies the bits of the float, as a cast would convert the value to an
                        // integer.
                        std::memcpy(&word, &value, 4);
                        break;
                    }
                    }
                    // Low byte first, to match the 'II' byte order that writeTiff puts in the
                    // header.
                    for (int b = 0; b < bytes; ++b)
                        data.push_back(uint8_t(word >> (8 * b)));
                }
            }
        }
        std::string base = tempFolder() + "/" + c.name;
        int sampleFormat = c.kind == Unsigned16 ? 1 : c.kind == Signed16 ? 2 : 3;
        writeTiff(base + ".tif", width, height, bytes * 8, sampleFormat, data, c.channels);
        std::string encode = "JxrEncApp -i " + base + ".tif -o " + base + ".jxr -c " + c.format + " " + c.options + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(encode.c_str()), 0) << encode;
        std::string decode = "JxrDecApp -i " + base + ".jxr -o " + base + "_out.tif -c " + c.format + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(decode.c_str()), 0) << decode;
        std::vector<uint32_t> expected = readTiffSamples(readFile(base + "_out.tif"), width, height, bytes, c.channels);
        ASSERT_EQ(expected.size(), size_t(width) * height * size_t(c.channels));

        Capture capture {};
        ASSERT_EQ(decodeFile(readFile(base + ".jxr"), capture), 0);
        ASSERT_EQ(capture.samplesPerPixel, c.channels);
        size_t mismatches = 0, first = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            // Our samples are signed 32-bit numbers, while the file holds plain words. The mask
            // brings both to the same form: a fixed-point sample of -1 becomes 0xFFFF.
            uint32_t ours = uint32_t(capture.samples[i]) & (bytes == 2 ? 0xFFFFu : 0xFFFFFFFFu);
            if (ours != expected[i] && mismatches++ == 0)
                first = i;
        }
        EXPECT_EQ(mismatches, 0u) << "first at sample " << first << ": ours " << capture.samples[first] << ", reference "
                                  << expected[first];
    }
}

// Our encoder's 16-bit RGB and grey files at quantiser 0 give the reference decoder every sample
// back, with and without overlap filtering.
TEST(JxrPeer, SixteenBitEncodingIsLossless)
{
    if (!haveTools())
        GTEST_SKIP() << "JxrEncApp and JxrDecApp (package libjxr-tools) are not installed";
    struct Case {
        const char* name;
        int channels;
        int pixelFormat; // its index in JxrPixelFormatTable
        const char* format; // of the reference decoder
    };
    const Case cases[] = {
        { "rgb48", 3, 3, "10" },
        { "grey16", 1, 49, "3" },
    };
    // Neither side is a multiple of 16, so losslessness is also tested in the macroblocks that
    // reach past the right and bottom edges.
    const int width = 37, height = 29;
    for (const Case& c : cases) {
        SampledPicture picture { width, height, c.channels, std::vector<int32_t>(size_t(width) * height * size_t(c.channels)), {} };
        // The values wrap at 65536, which gives hard jumps between neighbours and uses the full
        // range. At x = 36, y = 28 and channel 2 the sum is 62388 + 25508 + 40022 + 3 = 127921,
        // stored as 62385.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int ch = 0; ch < c.channels; ++ch)
                    picture.samples[(size_t(y) * width + x) * size_t(c.channels) + size_t(ch)]
                        = (x * 1733 + y * 911 + ch * 20011 + (x * y * 37) % 401) % 65536;
        bool grey = c.channels == 1;
        // Each overlap mode gets a new record, because encodeIntoFile destroys the one it is
        // given, and a file name of its own. The picture is shared by all three.
        for (int overlap : { 0, 1, 2 }) {
            SCOPED_TRACE(std::string(c.name) + " overlap " + std::to_string(overlap));
            uint8_t margins[5] = {};
            JxrImage* image = JxrImage::createForEncoding(width, height, margins);
            image->setInternalColorFormat(grey ? 0 : 3, c.channels);
            image->setOutputColorFormat(grey ? JxrYOnly : JxrRGB);
            image->setOutputBitDepth(JxrBD16);
            image->setBandsPresent(0);
            image->setUniformQP(0);
            image->setOverlapMode(overlap);
            image->setInputCallback(deliverSampled);
            image->setUserData(&picture);
            int32_t result = 0;
            std::vector<uint8_t> file = encodeIntoFile(image, c.pixelFormat, width, height, result);
            ASSERT_EQ(result, 0);
            ASSERT_FALSE(file.empty());
            std::string base = tempFolder() + "/deep_lossless_" + c.name + "_" + std::to_string(overlap);
            std::ofstream(base + ".jxr", std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
            std::string decode = "JxrDecApp -i " + base + ".jxr -o " + base + "_out.tif -c " + c.format + " >/dev/null 2>&1";
            ASSERT_EQ(std::system(decode.c_str()), 0);
            std::vector<uint32_t> decoded = readTiffSamples(readFile(base + "_out.tif"), width, height, 2, c.channels);
            ASSERT_EQ(decoded.size(), picture.samples.size());
            size_t mismatches = 0;
            // Compares with the source directly and leaves our own decoder out, so an encoder
            // error that our decoder happened to undo would still be found.
            for (size_t i = 0; i < decoded.size(); ++i)
                mismatches += decoded[i] != uint32_t(picture.samples[i]);
            EXPECT_EQ(mismatches, 0u);
        }
    }
}
