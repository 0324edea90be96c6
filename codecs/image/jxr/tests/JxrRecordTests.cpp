/*
 * Checks the bookkeeping around JPEG XR pictures with small hand-computed cases: the settings held
 * in an image record, and the directory that a container reads or writes. No pixels are decoded.
 * Objects come from static create functions and go back through destroy, while failures show up as
 * negative codes, either returned or held in the object. Two container tests feed the reader bytes
 * assembled by directory(); the last one lets the writer produce a file and reads it back.
 */
#include "codecs/image/jxr/JxrContainer.h"
#include "codecs/image/jxr/JxrImage.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace glimt::jxr;

TEST(JxrImage, CreateForEncodingPadsToMacroblocks)
{
    // All zeros leaves the padding to the call, which writes it back: 32 - 17 = 15 columns into
    // entry 4 and 16 - 1 = 15 rows into entry 3.
    uint8_t margins[5] = {};
    JxrImage* image = JxrImage::createForEncoding(17, 1, margins);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getPaddedWidth(), 32u);
    EXPECT_EQ(image->getPaddedHeight(), 16u);
    EXPECT_EQ(margins[4], 15);
    EXPECT_EQ(margins[3], 15);
    JxrImage::destroy(image);

    // A first entry of 1 makes the other entries the caller's own margins. The height of 16 with
    // margins of 0 would fit, so the refusal comes from the width alone.
    uint8_t explicitMargins[5] = { 1, 0, 8, 0, 8 }; // 17 + 16 = 33 is not a multiple of 16
    EXPECT_EQ(JxrImage::createForEncoding(17, 16, explicitMargins), nullptr);
    EXPECT_EQ(JxrImage::createForEncoding(0, 16, margins), nullptr);
}

TEST(JxrImage, ErrorIsStickyAndGettersReturnZero)
{
    JxrImage* image = JxrImage::create();
    image->setTileColumnCount(2);
    EXPECT_EQ(image->tileColumnCount(), 2u);
    image->setTileColumnCount(4097);
    EXPECT_EQ(image->error(), -5);
    // Once an error is held the getter gives 0, not the 2 accepted earlier, so a 0 has to be read
    // together with error().
    EXPECT_EQ(image->tileColumnCount(), 0u);
    image->setOverlapMode(1); // ignored once the error is set
    image->setTrimFlexbits(99);
    EXPECT_EQ(image->error(), -5);
    EXPECT_EQ(image->decode(nullptr, 0, 0), -5);
    JxrImage::destroy(image);

    // A fresh record is needed here, since the first one would report -5 whatever the call did.
    JxrImage* other = JxrImage::create();
    other->setContainerInfo(79, 1, 1, false, 0, 0, false);
    EXPECT_EQ(other->error(), -5);
    JxrImage::destroy(other);
}

TEST(JxrImage, EvenTileSplitAndRemainders)
{
    uint8_t margins[5] = {};
    JxrImage* image = JxrImage::createForEncoding(80, 16, margins);
    image->setTileColumnCount(2);
    // Zeros ask for an even split. 80 pixels are 5 macroblocks, and 5 / 2 gives 2 with the
    // remainder going to the last column. The call also fills entries past the two widths: a 0 at
    // index 2 and the last column's start, 2, at index 3, so the array needs room for count + 2
    // values.
    uint32_t widths[4] = {};
    image->setTileColumnWidths(widths);
    EXPECT_EQ(widths[0], 2u);
    EXPECT_EQ(widths[1], 3u);
    EXPECT_EQ(widths[2], 0u);
    EXPECT_EQ(widths[3], 2u);
    EXPECT_EQ(image->tileColumnWidth(1), 3u);
    EXPECT_EQ(image->tileColumnWidth(2), 3u); // the columns left after the last start
    EXPECT_EQ(image->tileColumnWidth(3), 0u);
    JxrImage::destroy(image);
}

TEST(JxrImage, QuantiserStepsAndLosslessModes)
{
    JxrImage* image = JxrImage::create();
    image->planeFlags = 0; // unscaled
    // Index 0 still gives a step of 1, never 0. Indices 31 and 32 are neighbours that must agree
    // on 8.
    EXPECT_EQ(image->quantStep(0, 1), 1);
    EXPECT_EQ(image->quantStep(31, 0), 8);
    EXPECT_EQ(image->quantStep(32, 0), 8);
    EXPECT_EQ(image->quantStep(48, 0), 16);
    image->planeFlags = 1; // scaled
    // In scaled mode the second argument doubles the step: 15 becomes 30.
    EXPECT_EQ(image->quantStep(15, 1), 30);
    EXPECT_EQ(image->quantStep(16, 0), 16);

    struct Case { int format; int channels; int mode; };
    const Case cases[] = { { 0, 1, 0 }, { 3, 3, 1 }, { 4, 4, 2 } };
    for (const Case& c : cases) {
        JxrImage* record = JxrImage::create();
        record->setInternalColorFormat(c.format, c.channels);
        record->setLossless();
        EXPECT_EQ(record->componentModes[0], c.mode) << c.format;
        EXPECT_EQ(record->componentModes[2], c.mode) << c.format;
        JxrImage::destroy(record);
    }
    JxrImage::destroy(image);
}

TEST(JxrImage, LevelLimits)
{
    JxrImage* image = JxrImage::create();
    image->channels = 3;
    image->outputFormatByte = 0x71; // RGB, BD8
    image->tileRows = image->tileColumns = 1;
    // One tile of 64 macroblocks, 64 x 16 = 1024 pixels, followed by a terminating 0.
    uint32_t rows[2] = { 64, 0 }, columns[2] = { 64, 0 };
    image->tileRowHeights = rows;
    image->tileColumnWidths = columns;
    image->paddedWidth = 1024;
    image->paddedHeight = 1024;
    image->level = 4;
    EXPECT_EQ(image->checkLevel(false), 0);
    // One macroblock more than 1024 is enough to break level 4.
    image->paddedWidth = 1040;
    EXPECT_EQ(image->checkLevel(false), -5);
    image->paddedWidth = 1024;
    image->level = 7;
    // The same level 7 passes or fails by the argument alone, so both values are tried on an
    // unchanged record.
    EXPECT_EQ(image->checkLevel(true), 0);
    EXPECT_EQ(image->checkLevel(false), -5);
    image->level = 3;
    EXPECT_EQ(image->checkLevel(true), -5);
    // The arrays live on this test's stack, so the record must let go of them before destroy sees
    // it.
    image->tileRowHeights = image->tileColumnWidths = nullptr;
    JxrImage::destroy(image);
}

namespace {

// Builds a little-endian file with a single directory at offset 8. An entry is { tag, type, count,
// value } and takes 12 bytes, so n entries give 8 + 2 + 12n + 4 bytes. The entry count is stored
// in one byte, which limits n to 255.
std::vector<uint8_t> directory(std::vector<std::array<uint32_t, 4>> entries)
{
    std::vector<uint8_t> file = { 0x49, 0x49, 0xBC, 0x01, 8, 0, 0, 0, uint8_t(entries.size()), 0 };
    for (auto& e : entries) {
        uint32_t words[4] = { e[0], e[1], e[2], e[3] };
        file.push_back(uint8_t(words[0]));
        file.push_back(uint8_t(words[0] >> 8));
        file.push_back(uint8_t(words[1]));
        file.push_back(uint8_t(words[1] >> 8));
        for (int k = 2; k < 4; ++k)
            for (int b = 0; b < 4; ++b)
                file.push_back(uint8_t(words[k] >> (8 * b)));
    }
    // A next-directory offset of 0 ends the chain.
    for (int i = 0; i < 4; ++i)
        file.push_back(0);
    return file;
}

} // namespace

TEST(JxrContainer, RefusesMalformedDirectories)
{
    struct Case { const char* name; std::vector<uint8_t> bytes; int32_t result; };
    // The codes separate a wrong signature (-2), a value outside the file (-4) and a broken
    // directory (-5). Sixteen one-byte values don't fit the four-byte value field, so 4000 is
    // taken as an offset, far beyond this 26-byte file.
    const Case cases[] = {
        { "three bytes", { 0x49, 0x49, 0xBC }, -2 },
        { "TIFF magic", { 0x49, 0x49, 0x2A, 0x00, 8, 0, 0, 0 }, -2 },
        { "tags falling", directory({ { 0xBC80, 4, 1, 5 }, { 0xBC01, 1, 1, 0 } }), -5 },
        { "alpha offset alone", directory({ { 0xBC80, 4, 1, 5 }, { 0xBCC2, 4, 1, 0 } }), -5 },
        { "undefined type", directory({ { 0xBC80, 7, 1, 5 } }), -5 },
        { "value past the end", directory({ { 0xBC01, 1, 16, 4000 } }), -4 },
        { "well formed", directory({ { 0xBC80, 4, 1, 5 }, { 0xBC81, 3, 1, 6 } }), 0 },
    };
    for (const Case& c : cases) {
        JxrContainer* container = JxrContainer::create();
        EXPECT_EQ(container->read(c.bytes.data(), c.bytes.size()), c.result) << c.name;
        JxrContainer::destroy(container);
    }
}

TEST(JxrContainer, EntryShapesAndMissingAlpha)
{
    std::vector<uint8_t> file = directory({ { 0xBC80, 4, 2, 0 }, { 0xBC81, 3, 1, 6 } });
    file.resize(file.size() + 8, 0);
    // IMAGE_WIDTH with count 2 is fetched out of line: the shape is wrong for a width.
    file[8 + 2 + 8] = uint8_t(file.size() - 8);
    JxrContainer* container = JxrContainer::create();
    ASSERT_EQ(container->read(file.data(), file.size()), 0);
    EXPECT_EQ(container->imageHeight(0), 6u);
    EXPECT_EQ(container->alphaOffset(0), 0u);
    EXPECT_EQ(container->imageBandPresence(0), 255);
    EXPECT_EQ(container->error(), 0);
    // Asked last because it sets the error. The absent entries above only gave their defaults, 0
    // and 255.
    EXPECT_EQ(container->imageWidth(0), 0u);
    EXPECT_EQ(container->error(), -5);
    JxrContainer::destroy(container);
}

TEST(JxrContainer, WriterLayoutAndPadding)
{
    JxrContainer* container = JxrContainer::create();
    container->startFile();
    ASSERT_EQ(container->beginImage(), 0);
    EXPECT_EQ(container->beginImage(), -5);
    JxrContainer::destroy(container);

    container = JxrContainer::create();
    container->startFile();
    container->beginImage();
    container->setPixelFormat(JxrPixelFormat32bppBGRA);
    container->setImageSize(1, 1);
    ASSERT_EQ(container->writeDirectory(), 0);
    // 8 header bytes, 2 for the entry count, 5 x 12 for the entries, 4 for the next offset and 16
    // for the GUID make 90.
    EXPECT_EQ(container->dataStart(), 90);
    std::vector<uint8_t> codestream(41, 0xAA);
    container->stream().write(codestream.data(), 41);
    ASSERT_EQ(container->finish(), 0);
    JxrStream& stream = container->stream();
    // The data ends at 90 + 41 = 131. One zero makes the end even at 132, and one more zero
    // follows it, outside the byte count.
    EXPECT_EQ(stream.size(), 133);
    const uint8_t* bytes = stream.data();
    EXPECT_EQ(bytes[8], 5);
    // The fifth entry starts at 10 + 4 x 12 = 58, with its value at 66. The directory is written
    // before the codestream, so finish() has to fill in this length afterwards.
    EXPECT_EQ(bytes[66] | (bytes[67] << 8), 42); // IMAGE_BYTE_COUNT = even end - data start
    EXPECT_EQ(bytes[74 + 15], 0x0F);              // GUID at 12 x 5 + 14
    EXPECT_EQ(bytes[131], 0);
    EXPECT_EQ(bytes[132], 0);

    JxrContainer* reader = JxrContainer::create();
    ASSERT_EQ(reader->read(bytes, size_t(stream.size())), 0);
    EXPECT_EQ(reader->pixelFormat(0), JxrPixelFormat32bppBGRA);
    EXPECT_EQ(reader->imageOffset(0), 90u);
    EXPECT_EQ(reader->imageByteCount(0), 42u);
    // The bytes just read belong to the writer's stream, so the writer goes last.
    JxrContainer::destroy(reader);
    JxrContainer::destroy(container);
}
