#include "SparkFixtures.h"
#include "codecs/video/SparkDecoder.h"
#include "codecs/video/internal/SparkBlockLayer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace glimt::video {
namespace {

using testing::DequantReference;
using testing::SparkStream;

struct PlaneDifference {
    int32_t largest { 0 };
    int64_t squares { 0 };
    int64_t samples { 0 };
    double psnr() const { return squares ? 10 * std::log10(255.0 * 255.0 * samples / squares) : 99.0; }
};

// Compares the handle's visible picture with a planar 4:2:0 picture of the handle's size.
PlaneDifference comparePicture(const VideoCodecHandle& handle, const uint8_t* expected)
{
    PlaneDifference difference;
    int32_t chromaWidth = (handle.width + 1) / 2;
    int32_t chromaHeight = (handle.height + 1) / 2;
    auto compare = [&](const uint8_t* plane, int32_t stride, int32_t width, int32_t height, const uint8_t*& reference) {
        for (int32_t row = 0; row < height; ++row) {
            for (int32_t column = 0; column < width; ++column) {
                int32_t delta = plane[row * stride + column] - *reference++;
                difference.largest = std::max(difference.largest, std::abs(delta));
                difference.squares += delta * delta;
                ++difference.samples;
            }
        }
    };
    compare(handle.planes.y, handle.lumaStride, handle.width, handle.height, expected);
    compare(handle.planes.u, handle.chromaStride, chromaWidth, chromaHeight, expected);
    compare(handle.planes.v, handle.chromaStride, chromaWidth, chromaHeight, expected);
    return difference;
}

std::vector<uint8_t> copyPicture(const VideoCodecHandle& handle)
{
    std::vector<uint8_t> picture;
    auto append = [&](const uint8_t* plane, int32_t stride, int32_t width, int32_t height) {
        for (int32_t row = 0; row < height; ++row)
            picture.insert(picture.end(), plane + row * stride, plane + row * stride + width);
    };
    append(handle.planes.y, handle.lumaStride, handle.width, handle.height);
    append(handle.planes.u, handle.chromaStride, (handle.width + 1) / 2, (handle.height + 1) / 2);
    append(handle.planes.v, handle.chromaStride, (handle.width + 1) / 2, (handle.height + 1) / 2);
    return picture;
}

const SparkStream& streamNamed(const std::vector<SparkStream>& streams, const char* name)
{
    for (const SparkStream& stream : streams) {
        if (stream.name == name)
            return stream;
    }
    static const SparkStream none;
    ADD_FAILURE() << "no stream " << name;
    return none;
}

// The header bit of the picture type of a picture with a standard size code.
constexpr int pictureTypeBit = 17 + 5 + 8 + 3;

void setBits(std::vector<uint8_t>& data, int first, int count, uint32_t value)
{
    for (int k = 0; k < count; ++k) {
        int bit = first + k;
        uint8_t mask = static_cast<uint8_t>(0x80 >> (bit & 7));
        if ((value >> (count - 1 - k)) & 1)
            data[bit >> 3] |= mask;
        else
            data[bit >> 3] &= static_cast<uint8_t>(~mask);
    }
}

// Writes test pictures bit by bit.
class BitWriter {
public:
    BitWriter& put(uint32_t value, int count)
    {
        for (int k = count - 1; k >= 0; --k) {
            if (m_bits % 8 == 0)
                m_bytes.push_back(0);
            if ((value >> k) & 1)
                m_bytes.back() |= static_cast<uint8_t>(0x80 >> (m_bits % 8));
            ++m_bits;
        }
        return *this;
    }
    BitWriter& put(const char* code)
    {
        for (const char* bit = code; *bit; ++bit)
            put(*bit == '1', 1);
        return *this;
    }
    // A picture header with an 8-bit custom size.
    BitWriter& header(int32_t width, int32_t height, int32_t type, int32_t quant, int32_t version = 0)
    {
        return put(1, 17).put(version, 5).put(0, 8).put(0, 3).put(width, 8).put(height, 8).put(type, 2).put(0, 1)
            .put(quant, 5).put(0, 1);
    }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    int m_bits { 0 };
};

TEST(SparkDecoder, DecodesEncodedStreamsAsTheReferenceDecoder)
{
    DequantReference dequant;
    std::vector<SparkStream> streams = testing::loadSparkStreams();
    ASSERT_FALSE(streams.empty());
    for (const SparkStream& stream : streams) {
        ASSERT_FALSE(stream.decoded.empty()) << stream.name;
        std::unique_ptr<VideoCodecHandle> handle = SparkDecoder::create(stream.width, stream.height);
        ASSERT_TRUE(handle);
        ASSERT_EQ(SparkDecoder::setOption(*handle, { SparkOption::kindDeblocking, 1 }), 0u);
        for (size_t index = 0; index < stream.pictures.size(); ++index) {
            const std::vector<uint8_t>& picture = stream.pictures[index];
            ASSERT_EQ(SparkDecoder::decode(*handle, picture.data(), static_cast<int32_t>(picture.size()), nullptr), 0u)
                << stream.name << " picture " << index;
            PlaneDifference difference = comparePicture(*handle, stream.decoded.data() + index * stream.decodedPictureBytes());
            // ffmpeg's integer inverse transform rounds a few results one step apart from this one,
            // which inter pictures carry on: the pictures agree within that rounding.
            EXPECT_LE(difference.largest, 3) << stream.name << " picture " << index;
            EXPECT_GT(difference.psnr(), 55.0) << stream.name << " picture " << index;
        }
        EXPECT_EQ(SparkDecoder::picturesDecoded(*handle), static_cast<int32_t>(stream.pictures.size()));
    }
}

TEST(SparkDecoder, RefusesBrokenHeaders)
{
    DequantReference dequant;
    std::vector<uint8_t> wrongStart = BitWriter().put(3, 17).put(0, 30).bytes();
    std::vector<uint8_t> version2 = BitWriter().header(16, 16, 0, 5, 2).bytes();
    std::vector<uint8_t> zeroWidth = BitWriter().header(0, 16, 0, 5).bytes();
    std::vector<uint8_t> sizeCode7 = BitWriter().put(1, 17).put(0, 5).put(0, 8).put(7, 3).put(0, 16).bytes();
    std::vector<uint8_t> shortData = { 0, 0 };
    struct Case {
        const char* name;
        const std::vector<uint8_t>* data;
        uint32_t result;
    };
    const Case cases[] = {
        { "start code not 1", &wrongStart, VideoResultInvalidBitstream },
        { "version 2", &version2, VideoResultInvalidBitstream },
        { "width 0", &zeroWidth, VideoResultInvalidBitstream },
        { "size code 7", &sizeCode7, VideoResultInvalidBitstream },
        { "fewer than 17 bits", &shortData, VideoResultInvalidBitstream },
    };
    std::unique_ptr<VideoCodecHandle> handle = SparkDecoder::create(16, 16);
    for (const Case& c : cases) {
        EXPECT_EQ(SparkDecoder::decode(*handle, c.data->data(), static_cast<int32_t>(c.data->size()), nullptr), c.result)
            << c.name;
        EXPECT_EQ(SparkDecoder::peekHeader(*handle, c.data->data(), static_cast<int32_t>(c.data->size()), nullptr,
                      nullptr, nullptr),
            VideoResultInvalidBitstream)
            << c.name;
    }
    EXPECT_EQ(handle->planes.y, nullptr);
}

TEST(SparkDecoder, ASizeChangeKeepsTheReference)
{
    DequantReference dequant;
    std::vector<SparkStream> streams = testing::loadSparkStreams();
    const SparkStream& qcif = streamNamed(streams, "qcif_ip");
    const SparkStream& qvga = streamNamed(streams, "qvga_intra");
    std::unique_ptr<VideoCodecHandle> handle = SparkDecoder::create(qcif.width, qcif.height);
    SparkDecoder::setOption(*handle, { SparkOption::kindDeblocking, 1 });
    ASSERT_EQ(SparkDecoder::decode(*handle, qcif.pictures[0].data(), int32_t(qcif.pictures[0].size()), nullptr), 0u);
    int32_t type = -1, width = 0, height = 0;
    EXPECT_EQ(SparkDecoder::peekHeader(*handle, qvga.pictures[0].data(), int32_t(qvga.pictures[0].size()), &type, &width, &height), 0u);
    EXPECT_EQ(type, SparkPictureIntra);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_EQ(SparkDecoder::decode(*handle, qvga.pictures[0].data(), int32_t(qvga.pictures[0].size()), nullptr),
        VideoResultSizeChanged);
    // The next inter picture still predicts from the picture before the refused one.
    ASSERT_EQ(SparkDecoder::decode(*handle, qcif.pictures[1].data(), int32_t(qcif.pictures[1].size()), nullptr), 0u);
    EXPECT_GT(comparePicture(*handle, qcif.decoded.data() + qcif.decodedPictureBytes()).psnr(), 55.0);
    // Strides of a 320 x 240 picture: the coded width plus the two 16-sample borders.
    std::unique_ptr<VideoCodecHandle> large = SparkDecoder::create(320, 240);
    ASSERT_EQ(SparkDecoder::decode(*large, qvga.pictures[0].data(), int32_t(qvga.pictures[0].size()), nullptr), 0u);
    EXPECT_EQ(large->lumaStride, 352);
    EXPECT_EQ(large->chromaStride, 192);
}

TEST(SparkDecoder, DisposablePicturesAreNeverReferences)
{
    DequantReference dequant;
    std::vector<SparkStream> streams = testing::loadSparkStreams();
    const SparkStream& stream = streamNamed(streams, "qcif_ip");
    std::vector<uint8_t> disposable = stream.pictures[2];
    setBits(disposable, pictureTypeBit, 2, SparkPictureDisposable);
    std::unique_ptr<VideoCodecHandle> handle = SparkDecoder::create(stream.width, stream.height);
    SparkDecoder::setOption(*handle, { SparkOption::kindDeblocking, 1 });
    for (int index = 0; index < 2; ++index)
        ASSERT_EQ(SparkDecoder::decode(*handle, stream.pictures[index].data(), int32_t(stream.pictures[index].size()), nullptr), 0u);
    // Twice the same disposable picture: both predict from picture 1.
    std::vector<uint8_t> first, second;
    ASSERT_EQ(SparkDecoder::decode(*handle, disposable.data(), int32_t(disposable.size()), nullptr), 0u);
    first = copyPicture(*handle);
    ASSERT_EQ(SparkDecoder::decode(*handle, disposable.data(), int32_t(disposable.size()), nullptr), 0u);
    second = copyPicture(*handle);
    EXPECT_EQ(first, second);
    EXPECT_GT(comparePicture(*handle, stream.decoded.data() + 2 * stream.decodedPictureBytes()).psnr(), 55.0);
    // The stream goes on as if the disposable pictures had not been there.
    ASSERT_EQ(SparkDecoder::decode(*handle, stream.pictures[2].data(), int32_t(stream.pictures[2].size()), nullptr), 0u);
    ASSERT_EQ(SparkDecoder::decode(*handle, stream.pictures[3].data(), int32_t(stream.pictures[3].size()), nullptr), 0u);
    EXPECT_GT(comparePicture(*handle, stream.decoded.data() + 3 * stream.decodedPictureBytes()).psnr(), 55.0);
}

TEST(SparkDecoder, DeblockedPicturesAreShownButNotPredictedFrom)
{
    DequantReference dequant;
    std::vector<SparkStream> streams = testing::loadSparkStreams();
    const SparkStream& stream = streamNamed(streams, "qcif_ip");
    struct Decoder {
        uint32_t mode;
        std::unique_ptr<VideoCodecHandle> handle;
    };
    Decoder never { 1, SparkDecoder::create(stream.width, stream.height) };
    Decoder always { 2, SparkDecoder::create(stream.width, stream.height) };
    Decoder fromHeader { 0, SparkDecoder::create(stream.width, stream.height) };
    for (Decoder* decoder : { &never, &always, &fromHeader })
        ASSERT_EQ(SparkDecoder::setOption(*decoder->handle, { SparkOption::kindDeblocking, decoder->mode }), 0u);
    // The header's flag is set on picture 5 alone.
    constexpr size_t flaggedPicture = 5;
    for (size_t index = 0; index < stream.pictures.size(); ++index) {
        std::vector<uint8_t> picture = stream.pictures[index];
        setBits(picture, pictureTypeBit + 2, 1, index == flaggedPicture);
        for (Decoder* decoder : { &never, &always, &fromHeader })
            ASSERT_EQ(SparkDecoder::decode(*decoder->handle, picture.data(), int32_t(picture.size()), nullptr), 0u);
        std::vector<uint8_t> unfiltered = copyPicture(*never.handle);
        std::vector<uint8_t> filtered = copyPicture(*always.handle);
        EXPECT_NE(unfiltered, filtered) << index;
        EXPECT_GT(comparePicture(*always.handle, unfiltered.data()).psnr(), 35.0) << index;
        EXPECT_EQ(copyPicture(*fromHeader.handle), index == flaggedPicture ? filtered : unfiltered) << index;
    }
}

TEST(SparkDecoder, HandBuiltPictures)
{
    DequantReference dequant;
    // An intra macroblock whose six blocks carry only INTRADC 255 (which stands for 128).
    BitWriter intraDc255;
    intraDc255.header(16, 16, SparkPictureIntra, 5).put("1").put("0011");
    for (int block = 0; block < 6; ++block)
        intraDc255.put(255, 8);
    // Stuffing and then the end of the data.
    BitWriter stuffingAtEnd;
    stuffingAtEnd.header(16, 16, SparkPictureIntra, 5).put("000000001");
    // A header quantiser of 0: an intra picture decodes with quantiser 1 ...
    BitWriter intraQuant0;
    intraQuant0.header(16, 16, SparkPictureIntra, 0).put("1").put("0011");
    for (int block = 0; block < 6; ++block)
        intraQuant0.put(100, 8);
    // ... and an inter picture fails at its first coded macroblock without a quantiser change.
    BitWriter interQuant0;
    interQuant0.header(16, 16, SparkPictureInter, 0).put(0, 1).put("1").put("11").put("1").put("1");
    // An invalid CBPY code word.
    BitWriter badCbpy;
    badCbpy.header(16, 16, SparkPictureIntra, 5).put("1").put("00000").put(0, 24);
    // A coded intra block whose events run past the block: abandoned without an error.
    BitWriter pastTheEnd;
    pastTheEnd.header(16, 16, SparkPictureIntra, 5).put("1").put("00010").put(90, 8);
    pastTheEnd.put("0000011").put(0, 1).put(62, 6).put(5, 8); // escape: run 62 to position 63
    pastTheEnd.put("0000011").put(1, 1).put(3, 6).put(5, 8); // then a run past the end
    for (int block = 1; block < 6; ++block)
        pastTheEnd.put(60, 8);
    // The reserved picture type.
    BitWriter reserved;
    reserved.header(16, 16, 3, 5);
    struct Case {
        const char* name;
        const BitWriter* picture;
        uint32_t result;
        int32_t luma; // the first luma sample on success
    };
    const Case cases[] = {
        { "INTRADC 255", &intraDc255, 0, 128 },
        { "stuffing then the end", &stuffingAtEnd, VideoResultTruncated, -1 },
        { "intra quantiser 0", &intraQuant0, 0, 100 },
        { "inter quantiser 0", &interQuant0, VideoResultInvalidMacroblock, -1 },
        { "invalid code word", &badCbpy, VideoResultInvalidBitstream, -1 },
        { "run past the block", &pastTheEnd, 0, 127 },
        { "reserved picture type", &reserved, VideoResultInvalidBitstream, -1 },
    };
    for (const Case& c : cases) {
        std::unique_ptr<VideoCodecHandle> handle = SparkDecoder::create(16, 16);
        const std::vector<uint8_t>& bytes = c.picture->bytes();
        EXPECT_EQ(SparkDecoder::decode(*handle, bytes.data(), int32_t(bytes.size()), nullptr), c.result) << c.name;
        if (c.luma >= 0 && handle->planes.y)
            EXPECT_EQ(handle->planes.y[0], c.luma) << c.name;
    }
}

TEST(SparkDecoder, OptionsAndMissingCores)
{
    DequantReference dequant;
    std::unique_ptr<VideoCodecHandle> handle = SparkDecoder::create(16, 16);
    EXPECT_EQ(SparkDecoder::setOption(*handle, { 7, 1 }), VideoResultBadOption);
    // Sizes of no pixels or of more than a bitmap holds make no core: a header may name 65535 x
    // 65535, whose planes would take 13 GB.
    struct Size {
        int32_t width;
        int32_t height;
        bool made;
    };
    const Size sizes[] = {
        { 0, 16, false },
        { 16, -1, false },
        { 65535, 65535, false },
        { 4097, 4096, false },
        { 4096, 4096, false },
        { 4095, 4097, true },
        { 1, 65535, true },
    };
    for (const Size& size : sizes) {
        std::unique_ptr<VideoCodecHandle> made = SparkDecoder::create(size.width, size.height);
        ASSERT_TRUE(made) << size.width << "x" << size.height;
        EXPECT_EQ(made->instance != nullptr, size.made) << size.width << "x" << size.height;
        if (size.made)
            continue;
        uint8_t data[8] = {};
        EXPECT_EQ(SparkDecoder::decode(*made, data, 8, nullptr), VideoResultNoDecoder);
        EXPECT_EQ(SparkDecoder::setOption(*made, { SparkOption::kindDeblocking, 1 }), VideoResultNoDecoder);
    }
    VideoPlanes planes;
    int32_t yStride = -1, uvStride = -1, aStride = -1;
    handle->getPlanes(planes, yStride, uvStride, aStride);
    EXPECT_EQ(planes.a, nullptr);
    EXPECT_EQ(aStride, 0);
}

TEST(SparkDecoder, WithoutTheDequantisationTableNothingDecodes)
{
    std::vector<SparkStream> streams = testing::loadSparkStreams();
    const SparkStream& stream = streamNamed(streams, "odd_small");
    std::unique_ptr<VideoCodecHandle> handle = SparkDecoder::create(stream.width, stream.height);
    EXPECT_EQ(SparkDecoder::decode(*handle, stream.pictures[0].data(), int32_t(stream.pictures[0].size()), nullptr),
        VideoResultInvalidBitstream);
}

TEST(SparkBlockLayer, CodeTablesArePrefixCodes)
{
    struct Case {
        const char* name;
        const spark::CodeTable& table;
        double kraft; // the share of bit strings the code words cover
    };
    const Case cases[] = {
        { "TCOEF", spark::tcoefCodes(), 1.0 - 1.0 / 512 },
        { "intra MCBPC", spark::intraMcbpcCodes(), 1.0 - 7.0 / 512 },
        { "inter MCBPC", spark::interMcbpcCodes(), 1.0 - 1.0 / 512 },
        { "CBPY", spark::cbpyCodes(), 1.0 - 1.0 / 32 },
        { "MVD", spark::mvdCodes(), 1.0 - 1.0 / 2048 - 1.0 / 8192 },
    };
    for (const Case& c : cases) {
        double sum = 0;
        for (const char* code : c.table.codes) {
            sum += std::ldexp(1.0, -static_cast<int>(std::strlen(code)));
            for (const char* other : c.table.codes) {
                if (other != code)
                    EXPECT_NE(std::strncmp(code, other, std::strlen(code)), 0) << c.name << " " << code << " " << other;
            }
        }
        EXPECT_DOUBLE_EQ(sum, c.kraft) << c.name;
    }
}

// Each tree decodes every code word of its table to its symbol, consuming exactly its bits,
// whatever follows it (by the flat lookup for the short ones, by the levels for the long ones);
// a code word cut short by the end of the data gives 4, and bits that begin no code word give 12.
TEST(SparkBlockLayer, CodeTreesDecodeEveryCodeWord)
{
    const spark::CodeTable* tables[]
        = { &spark::tcoefCodes(), &spark::intraMcbpcCodes(), &spark::interMcbpcCodes(), &spark::cbpyCodes(), &spark::mvdCodes() };
    // Bits (as '0' and '1') packed most significant first, padded with pad.
    auto pack = [](const std::string& bits, char pad, size_t bytes) {
        std::vector<uint8_t> data(bytes, 0);
        for (size_t k = 0; k < bytes * 8; ++k) {
            char bit = k < bits.size() ? bits[k] : pad;
            if (bit == '1')
                data[k / 8] |= uint8_t(0x80 >> (k % 8));
        }
        return data;
    };
    for (const spark::CodeTable* table : tables) {
        spark::CodeTree tree(*table);
        int32_t symbol = table->firstSymbol;
        size_t longest = 0;
        for (const char* code : table->codes) {
            std::string bits(code);
            longest = std::max(longest, bits.size());
            for (char pad : { '0', '1' }) {
                std::vector<uint8_t> data = pack(bits, pad, 8);
                spark::SparkBitstream reader;
                reader.attach(data.data(), int32_t(data.size()));
                EXPECT_EQ(tree.decode(reader), symbol) << code;
                EXPECT_EQ(reader.remainingBits(), 64 - int64_t(bits.size())) << code;
                EXPECT_FALSE(reader.hasError()) << code;
            }
            // The code word alone, when it fills whole bytes, and cut one bit short.
            if (bits.size() % 8 == 0) {
                std::vector<uint8_t> data = pack(bits, '0', bits.size() / 8);
                spark::SparkBitstream reader;
                reader.attach(data.data(), int32_t(data.size()));
                EXPECT_EQ(tree.decode(reader), symbol) << code;
                EXPECT_FALSE(reader.hasError()) << code;
            }
            if (bits.size() > 1 && (bits.size() - 1) % 8 == 0) {
                std::vector<uint8_t> data = pack(bits, '0', (bits.size() - 1) / 8);
                spark::SparkBitstream reader;
                reader.attach(data.data(), int32_t(data.size()));
                EXPECT_EQ(tree.decode(reader), -1) << code;
                EXPECT_EQ(reader.takeError(), 4u) << code;
            }
            ++symbol;
        }
        // A bit string no code word begins, followed by more data.
        for (uint32_t value = 0; value < (1u << longest); ++value) {
            std::string bits;
            for (size_t k = 0; k < longest; ++k)
                bits += (value >> (longest - 1 - k)) & 1 ? '1' : '0';
            bool begun = std::any_of(table->codes.begin(), table->codes.end(),
                [&](const char* code) { return bits.compare(0, std::strlen(code), code) == 0; });
            if (begun)
                continue;
            std::vector<uint8_t> data = pack(bits, '1', 8);
            spark::SparkBitstream reader;
            reader.attach(data.data(), int32_t(data.size()));
            EXPECT_EQ(tree.decode(reader), -1) << bits;
            EXPECT_EQ(reader.takeError(), 12u) << bits;
            break;
        }
    }
}

// The coefficient lookup gives for every 12-bit string what the tree and the sign bit give
// (LAST, RUN, the signed level and the bits consumed), followed by zeros or ones, and leaves
// escapes and longer code words to the tree.
TEST(SparkBlockLayer, TheCoefficientLookupIsTheTreesEvent)
{
    uint32_t generation = 0;
    const spark::CodeTrees* trees = spark::acquireCodeTrees(generation);
    ASSERT_NE(trees, nullptr);
    int32_t looked = 0;
    for (uint32_t index = 0; index < (1u << spark::CoefficientCodes::bits); ++index) {
        const spark::CoefficientCodes::Code& code = trees->events.codes[index];
        for (uint32_t after : { 0u, 0xFFFFFu }) {
            uint32_t word = index << 20 | after;
            uint8_t data[8] = { uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word), 0, 0, 0, 0 };
            spark::SparkBitstream reader;
            reader.attach(data, 8);
            spark::CoefficientEvent event = spark::decodeCoefficientEvent(reader, *trees, 1);
            if (!code.length) {
                // Only the escape (symbol 102), code words past 12 bits and bits that begin none are
                // left out.
                spark::SparkBitstream tree;
                tree.attach(data, 8);
                int32_t symbol = trees->tcoef.decode(tree);
                EXPECT_TRUE(symbol < 0 || symbol == spark::tcoefEscape || tree.remainingBits() < 64 - 12) << index;
                continue;
            }
            ++looked;
            int32_t sign = (word >> (32 - code.length)) & 1 ? -1 : 1;
            EXPECT_EQ(event.last, code.last != 0) << index;
            EXPECT_EQ(event.run, int32_t(code.run)) << index;
            EXPECT_EQ(event.level, sign * int32_t(code.level)) << index;
            EXPECT_EQ(reader.remainingBits(), 64 - int64_t(code.length)) << index;
        }
    }
    EXPECT_GT(looked, 0);
    spark::releaseCodeTrees(generation);
}

// Dense blocks at the dequantised coefficients' limits (-2048..2047), which a stream can make,
// are transformed as the exact transform gives them (within the fixed-point rounding), with no
// sum running past its width; the residuals are the result saturated to 16 bits.
TEST(SparkBlockLayer, DenseBlocksAtTheCoefficientLimitsAreTransformedExactly)
{
    auto exact = [](const std::array<int32_t, 64>& coefficients, int x, int y) {
        const double pi = 3.14159265358979323846;
        double sum = 0;
        for (int v = 0; v < 8; ++v) {
            for (int u = 0; u < 8; ++u) {
                double cu = u == 0 ? std::sqrt(0.5) : 1.0;
                double cv = v == 0 ? std::sqrt(0.5) : 1.0;
                sum += cu * cv * coefficients[size_t(v * 8 + u)] * std::cos((2 * x + 1) * u * pi / 16)
                    * std::cos((2 * y + 1) * v * pi / 16);
            }
        }
        return sum / 4;
    };
    // (a block's pattern: the coefficient at row v, column u)
    const std::function<int32_t(int, int)> patterns[] = {
        [](int, int) { return 2047; },
        [](int, int) { return -2048; },
        [](int v, int u) { return (v + u) % 2 ? -2048 : 2047; },
        [](int v, int u) { return v % 2 ? 2047 : -2048 + u; },
        [](int v, int u) { return (v * 8 + u) % 3 ? 2047 : -2048; },
    };
    for (size_t p = 0; p < std::size(patterns); ++p) {
        std::array<int32_t, 64> coefficients {};
        for (int v = 0; v < 8; ++v) {
            for (int u = 0; u < 8; ++u)
                coefficients[size_t(v * 8 + u)] = patterns[p](v, u);
        }
        int32_t result[64];
        spark::inverseTransformScalar(coefficients.data(), result);
        int16_t residuals[64];
        spark::inverseTransformToResiduals(coefficients.data(), residuals, 8);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                double expected = exact(coefficients, x, y);
                EXPECT_NEAR(result[y * 8 + x], expected, 2) << "pattern " << p << " at " << x << "," << y;
                EXPECT_EQ(residuals[y * 8 + x], std::clamp<int32_t>(result[y * 8 + x], -32768, 32767))
                    << "pattern " << p << " at " << x << "," << y;
            }
        }
    }
}

// The inverse transform into pixels and residuals, which runs eight columns at a time where the
// machine has vector instructions and the coefficients allow, gives the butterfly passes' result
// clamped: for sparse and dense blocks and DC alone, and for columns past what the 16-bit passes
// take, where the butterflies take over; with 16-byte and with 64-byte vectors.
TEST(SparkBlockLayer, TheFastInverseTransformMatchesTheButterflies)
{
    uint32_t random = 11;
    auto next = [&random] {
        random = random * 1664525u + 1013904223u;
        return random >> 8;
    };
    std::vector<std::array<int32_t, 64>> blocks;
    for (int32_t range : { 1, 64, 600, 2100, 3500 }) {
        for (int32_t n = 0; n < 600; ++n) {
            std::array<int32_t, 64> coefficients {};
            int32_t filled = n % 3 == 0 ? 1 : n % 3 == 1 ? 6 : 64;
            for (int32_t i = 0; i < filled; ++i) {
                int32_t at = filled == 64 ? i : int32_t(next() % 64);
                coefficients[size_t(at)] = int32_t(next() % uint32_t(2 * range + 1)) - range;
            }
            // Columns summing past 6300 are past the vector passes' reach, where both paths are
            // the butterflies (dense blocks at the limits are the test above's).
            bool inRange = true;
            for (int32_t column = 0; column < 8; ++column) {
                int32_t sum = 0;
                for (int32_t row = 0; row < 8; ++row)
                    sum += std::abs(coefficients[size_t(row * 8 + column)]);
                inRange = inRange && sum <= 6300;
            }
            if (inRange)
                blocks.push_back(coefficients);
        }
    }
    ASSERT_GT(blocks.size(), 2000u);
    for (int32_t value : { 5906, -5906, 6000, -6000 }) {
        for (size_t at = 0; at < 64; ++at) {
            std::array<int32_t, 64> coefficients {};
            coefficients[at] = value;
            blocks.push_back(coefficients);
        }
    }
    // DC alone at every value a block's coefficients take.
    for (int32_t value = -2048; value <= 2047; ++value) {
        std::array<int32_t, 64> coefficients {};
        coefficients[0] = value;
        blocks.push_back(coefficients);
    }
    // Both the 64-byte vector passes (where the processor has them) and the 16-byte ones.
    for (bool wide : { true, false }) {
        for (size_t n = 0; n < blocks.size(); ++n) {
            int32_t expected[64];
            spark::inverseTransformScalar(blocks[n].data(), expected);
            uint8_t pixels[64];
            int16_t residuals[64];
            spark::inverseTransformToPixels(blocks[n].data(), pixels, 8, wide);
            spark::inverseTransformToResiduals(blocks[n].data(), residuals, 8, wide);
            for (int32_t i = 0; i < 64; ++i) {
                ASSERT_EQ(pixels[i], std::clamp(expected[i], 0, 255)) << "block " << n << " sample " << i << " wide " << wide;
                ASSERT_EQ(residuals[i], std::clamp(expected[i], -32768, 32767)) << "block " << n << " sample " << i << " wide " << wide;
            }
        }
    }
}

TEST(SparkBlockLayer, Arithmetic)
{
    EXPECT_EQ(spark::dequantisationRow(4)[1024 - 3], -27);
    EXPECT_EQ(spark::dequantisationRow(5)[1024 + 3], 35);
    EXPECT_EQ(spark::dequantisationRow(31)[1024 + 1023], 2047);
    EXPECT_EQ(spark::dequantisationRow(7)[1024], 0);
    // Four luma vectors of (3, 0) give the chroma vector (1, 0).
    EXPECT_EQ(spark::fourVectorChromaComponent(12), 1);
    EXPECT_EQ(spark::fourVectorChromaComponent(-12), -1);
    const int32_t oneVector[][2] = { { 0, 0 }, { 1, 1 }, { 2, 1 }, { 3, 1 }, { 4, 2 }, { -5, -3 }, { -6, -3 } };
    for (const auto& c : oneVector)
        EXPECT_EQ(spark::chromaVectorComponent(c[0]), c[1]) << c[0];

    struct Line {
        uint8_t a, b, c, d;
        int32_t strength;
        uint8_t ea, eb, ec, ed;
    };
    const Line lines[] = {
        { 100, 100, 108, 108, 4, 101, 103, 105, 107 }, // a small step is smoothed
        { 100, 100, 180, 180, 4, 100, 100, 180, 180 }, // a real edge (m >= 2S) is kept
        { 100, 100, 108, 108, 0, 100, 100, 108, 108 }, // strength 0 filters nothing
        { 0, 0, 2, 250, 12, 0, 0, 2, 250 },
    };
    for (const Line& line : lines) {
        uint8_t a = line.a, b = line.b, c = line.c, d = line.d;
        spark::filterEdgeLine(&a, &b, &c, &d, line.strength);
        EXPECT_EQ((std::array<int, 4> { a, b, c, d }), (std::array<int, 4> { line.ea, line.eb, line.ec, line.ed }))
            << int(line.a) << " " << int(line.d);
    }
}

// Motion compensation gives each sample its half-sample prediction ((a + b + 1) >> 1 across
// one half, (a + b + c + d + 2) >> 2 at the centre of four) plus the residual of the coded
// blocks only, clamped to 0..255: one and four vectors at every half-sample phase, every
// pattern of coded blocks, residuals past the sample range, random references.
TEST(SparkBlockLayer, MotionCompensationIsTheHalfSampleFormulas)
{
    constexpr int32_t width = 48, height = 48, lumaStride = width + 2 * spark::border;
    constexpr int32_t chromaStride = width / 2 + 2 * spark::border;
    uint32_t seed = 4242;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    auto plane = [&](int32_t stride, int32_t rows) {
        std::vector<uint8_t> samples(size_t(stride) * size_t(rows + 2 * spark::border));
        for (uint8_t& sample : samples)
            sample = uint8_t(next() >> 24);
        return samples;
    };
    std::vector<uint8_t> ry = plane(lumaStride, height), ru = plane(chromaStride, height / 2), rv = plane(chromaStride, height / 2);
    auto origin = [](std::vector<uint8_t>& samples, int32_t stride) { return samples.data() + spark::border * stride + spark::border; };
    spark::PlaneSet reference { origin(ry, lumaStride), origin(ru, chromaStride), origin(rv, chromaStride) };
    auto predicted = [](const uint8_t* at, int32_t stride, int32_t vx, int32_t vy) {
        const uint8_t* a = at + (vy >> 1) * stride + (vx >> 1);
        if ((vx & 1) && (vy & 1))
            return (a[0] + a[1] + a[stride] + a[stride + 1] + 2) >> 2;
        if (vx & 1)
            return (a[0] + a[1] + 1) >> 1;
        if (vy & 1)
            return (a[0] + a[stride] + 1) >> 1;
        return int32_t(a[0]);
    };
    for (int32_t round = 0; round < 64; ++round) {
        bool four = round % 2 == 1;
        spark::MacroblockVectors vectors;
        for (int32_t block = 0; block < 4; ++block) {
            // Every phase of the first vector over the rounds, the others random.
            int32_t phase = round / 2 % 4;
            vectors[size_t(block)] = block == 0 || !four
                ? spark::MotionVector { int32_t(next() % 20) * 2 - 20 + (phase & 1), int32_t(next() % 20) * 2 - 20 + (phase >> 1) }
                : spark::MotionVector { int32_t(next() % 64) - 32, int32_t(next() % 64) - 32 };
            if (!four)
                vectors[size_t(block)] = vectors[0];
        }
        uint32_t codedMask = uint32_t(round * 7 % 64);
        std::vector<int16_t> residual(384);
        for (int16_t& term : residual)
            term = int16_t(int32_t(next() % 801) - 400);
        std::vector<uint8_t> dy(ry.size()), du(ru.size()), dv(rv.size());
        spark::PlaneSet destination { origin(dy, lumaStride), origin(du, chromaStride), origin(dv, chromaStride) };
        spark::compensateMacroblock(vectors, four, 16, 16, reference, destination, residual.data(), lumaStride, chromaStride, codedMask);
        int32_t mismatches = 0;
        for (int32_t row = 0; row < 16; ++row) {
            for (int32_t column = 0; column < 16; ++column) {
                int32_t block = (row / 8) * 2 + column / 8;
                const spark::MotionVector& vector = vectors[size_t(four ? block : 0)];
                ptrdiff_t at = ptrdiff_t(16 + row) * lumaStride + 16 + column;
                int32_t expected = predicted(reference.y + at, lumaStride, vector.x, vector.y);
                if (codedMask & (8u >> block))
                    expected = std::clamp(expected + residual[size_t(row * 16 + column)], 0, 255);
                if (destination.y[at] != expected && mismatches++ < 3)
                    ADD_FAILURE() << "round " << round << " luma (" << column << ", " << row << ")";
            }
        }
        int32_t cx = four ? spark::fourVectorChromaComponent(vectors[0].x + vectors[1].x + vectors[2].x + vectors[3].x)
                          : spark::chromaVectorComponent(vectors[0].x);
        int32_t cy = four ? spark::fourVectorChromaComponent(vectors[0].y + vectors[1].y + vectors[2].y + vectors[3].y)
                          : spark::chromaVectorComponent(vectors[0].y);
        for (int32_t chroma = 0; chroma < 2; ++chroma) {
            const uint8_t* from = chroma ? reference.v : reference.u;
            const uint8_t* to = chroma ? destination.v : destination.u;
            for (int32_t row = 0; row < 8; ++row) {
                for (int32_t column = 0; column < 8; ++column) {
                    ptrdiff_t at = ptrdiff_t(8 + row) * chromaStride + 8 + column;
                    int32_t expected = predicted(from + at, chromaStride, cx, cy);
                    if (codedMask & (chroma ? 0x10u : 0x20u))
                        expected = std::clamp(expected + residual[size_t(256 + chroma * 64 + row * 8 + column)], 0, 255);
                    if (to[at] != expected && mismatches++ < 3)
                        ADD_FAILURE() << "round " << round << " chroma " << chroma << " (" << column << ", " << row << ")";
                }
            }
        }
    }
}

// The whole picture's deblocking, many lines at a time, gives what the line filter gives line
// by line in the same order (every horizontal edge top to bottom, then every vertical one column
// by column): blocks of levels from dark to bright with noise, so that some steps are smoothed
// and some kept, under every quantiser.
TEST(SparkBlockLayer, DeblockingAPictureIsTheLineFilterInOrder)
{
    constexpr int32_t columns = 5, rows = 4, width = columns * 16, height = rows * 16;
    constexpr int32_t lumaStride = width + 8, chromaStride = width / 2 + 8;
    std::vector<int32_t> quant(columns * rows);
    for (size_t k = 0; k < quant.size(); ++k)
        quant[k] = int32_t(k * 7 % 32);
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 4; ++round) {
        std::vector<uint8_t> y(size_t(lumaStride) * height), u(size_t(chromaStride) * height / 2), v(u.size());
        auto fill = [&](std::vector<uint8_t>& plane, int32_t stride) {
            for (size_t k = 0; k < plane.size(); ++k) {
                int32_t row = int32_t(k / size_t(stride)), column = int32_t(k % size_t(stride));
                uint32_t level = (uint32_t(row / 8) * 97 + uint32_t(column / 8) * 31 + uint32_t(round) * 50) % 256;
                plane[k] = uint8_t(std::clamp(int32_t(level) + int32_t(next() >> 28) - 8, 0, 255));
            }
        };
        fill(y, lumaStride);
        fill(u, chromaStride);
        fill(v, chromaStride);
        std::vector<uint8_t> ry = y, ru = u, rv = v;
        spark::deblockPicture({ y.data(), u.data(), v.data() }, lumaStride, chromaStride, width, height, quant.data());

        auto strength = [&](int32_t column, int32_t row) {
            return int32_t(spark::deblockingStrength[quant[size_t(row * columns + column)]]);
        };
        auto edge = [](uint8_t* at, ptrdiff_t across, ptrdiff_t along, int32_t length, int32_t level) {
            for (int32_t k = 0; k < length; ++k) {
                uint8_t* c = at + k * along;
                spark::filterEdgeLine(c - 2 * across, c - across, c, c + across, level);
            }
        };
        for (int32_t row = 0; row < rows; ++row) {
            for (int32_t column = 0; column < columns; ++column) {
                uint8_t* luma = ry.data() + ptrdiff_t(row * 16) * lumaStride + column * 16;
                edge(luma + 8 * lumaStride, lumaStride, 1, 16, strength(column, row));
                if (row + 1 == rows)
                    continue;
                edge(luma + 16 * lumaStride, lumaStride, 1, 16, strength(column, row + 1));
                ptrdiff_t chroma = ptrdiff_t(row * 8 + 8) * chromaStride + column * 8;
                edge(ru.data() + chroma, chromaStride, 1, 8, strength(column, row + 1));
                edge(rv.data() + chroma, chromaStride, 1, 8, strength(column, row + 1));
            }
        }
        for (int32_t column = 0; column < columns; ++column) {
            for (int32_t row = 0; row < rows; ++row) {
                uint8_t* luma = ry.data() + ptrdiff_t(row * 16) * lumaStride + column * 16;
                edge(luma + 8, 1, lumaStride, 16, strength(column, row));
                if (column + 1 == columns)
                    continue;
                edge(luma + 16, 1, lumaStride, 16, strength(column + 1, row));
                ptrdiff_t chroma = ptrdiff_t(row * 8) * chromaStride + column * 8 + 8;
                edge(ru.data() + chroma, 1, chromaStride, 8, strength(column + 1, row));
                edge(rv.data() + chroma, 1, chromaStride, 8, strength(column + 1, row));
            }
        }
        EXPECT_TRUE(y == ry) << "luma, round " << round;
        EXPECT_TRUE(u == ru) << "U, round " << round;
        EXPECT_TRUE(v == rv) << "V, round " << round;
    }
}

// The edges filtered with wide vectors (where the processor has them) give the picture the
// sixteen-line path gives, border included: pictures of one and of several macroblocks a row
// (past the four luma and eight chroma macroblocks of a wide step), steps of every size around
// the edges under every quantiser, neighbours of strength 0; and so does filtering a copy that
// the filter makes as it goes.
TEST(SparkBlockLayer, WideDeblockingIsTheNarrowOne)
{
    uint32_t seed = 777;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    const int32_t sizes[][2] = { { 16, 16 }, { 16, 48 }, { 48, 32 }, { 112, 64 }, { 160, 32 } };
    for (const auto& size : sizes) {
        int32_t width = size[0], height = size[1];
        int32_t columns = width / 16, rows = height / 16;
        int32_t lumaStride = width + 2 * spark::border, chromaStride = width / 2 + 2 * spark::border;
        for (int32_t round = 0; round < 8; ++round) {
            std::vector<int32_t> quant(size_t(columns * rows));
            for (size_t k = 0; k < quant.size(); ++k)
                quant[k] = round == 7 ? int32_t(k % 2) * 31 : int32_t((k * 5 + size_t(round) * 11) % 32);
            auto plane = [&](int32_t stride, int32_t planeHeight) {
                std::vector<uint8_t> samples(size_t(stride) * size_t(planeHeight + 2 * spark::border));
                for (size_t k = 0; k < samples.size(); ++k) {
                    int32_t row = int32_t(k / size_t(stride)), column = int32_t(k % size_t(stride));
                    int32_t level = ((row / 8) * 41 + (column / 8) * 67 + round * 23) % 256;
                    samples[k] = uint8_t(std::clamp(level + int32_t(next() >> 27) - 16, 0, 255));
                }
                return samples;
            };
            std::vector<uint8_t> y = plane(lumaStride, height), u = plane(chromaStride, height / 2), v = plane(chromaStride, height / 2);
            std::vector<uint8_t> ny = y, nu = u, nv = v;
            const std::vector<uint8_t> oy = y, ou = u, ov = v;
            auto planes = [&](std::vector<uint8_t>& ly, std::vector<uint8_t>& lu, std::vector<uint8_t>& lv) {
                return spark::PlaneSet { ly.data() + spark::border * lumaStride + spark::border,
                    lu.data() + spark::border * chromaStride + spark::border, lv.data() + spark::border * chromaStride + spark::border };
            };
            spark::deblockPicture(planes(y, u, v), lumaStride, chromaStride, width, height, quant.data(), true, nullptr);
            spark::deblockPicture(planes(ny, nu, nv), lumaStride, chromaStride, width, height, quant.data(), false, nullptr);
            EXPECT_TRUE(y == ny) << width << "x" << height << " round " << round;
            EXPECT_TRUE(u == nu && v == nv) << width << "x" << height << " round " << round;
            // Filtering a copy made as it goes (into other samples) gives the same coded samples
            // and leaves the source as it was.
            for (bool wide : { true, false }) {
                std::vector<uint8_t> cy(y.size(), 0x5A), cu(u.size(), 0xA5), cv(v.size(), 0x33);
                std::vector<uint8_t> sy = oy, su = ou, sv = ov;
                spark::PlaneSet source = planes(sy, su, sv);
                spark::deblockPicture(planes(cy, cu, cv), lumaStride, chromaStride, width, height, quant.data(), wide, &source);
                EXPECT_TRUE(sy == oy && su == ou && sv == ov) << width << "x" << height << " round " << round;
                auto sameCoded = [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t stride, int32_t w, int32_t h) {
                    for (int32_t row = 0; row < h; ++row) {
                        size_t at = size_t(row + spark::border) * size_t(stride) + spark::border;
                        if (!std::equal(a.begin() + ptrdiff_t(at), a.begin() + ptrdiff_t(at) + w, b.begin() + ptrdiff_t(at)))
                            return false;
                    }
                    return true;
                };
                EXPECT_TRUE(sameCoded(cy, ny, lumaStride, width, height)) << width << "x" << height << " round " << round << " wide " << wide;
                EXPECT_TRUE(sameCoded(cu, nu, chromaStride, width / 2, height / 2) && sameCoded(cv, nv, chromaStride, width / 2, height / 2))
                    << width << "x" << height << " round " << round << " wide " << wide;
            }
        }
    }
}

} // namespace
} // namespace glimt::video
