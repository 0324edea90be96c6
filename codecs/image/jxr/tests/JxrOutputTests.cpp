// The conversion of reconstructed samples to the output format where the plane header's bytes
// reach past a machine word: a float mantissa field of any length and shifts of any size.
#include "codecs/image/jxr/JxrImage.h"
#include "codecs/image/jxr/internal/JxrOutput.h"
#include "codecs/image/jxr/tests/JxrTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace glimt::jxr;

namespace {

// BD32F packing of a scaled sample; the rows come from make_float_sample_table.py (unbounded
// integers, the packing's steps as written), lengths from short mantissas to the byte's
// largest value.
struct FloatSampleCase { int32_t sample; int length; int bias; uint32_t bits; };
// The length splits the magnitude into an exponent above and a mantissa below. For -40000 with
// length 10 that is 39 * 1024 + 64: exponent 39 and mantissa 64 / 1024, so 1.0625 * 2^39 with bias
// 0, negative, which is 0xD3080000. With length 23 and bias 127 the fields already sit where a
// float has them, and 305419896 keeps its bits, 0x12345678. An exponent too large for a float
// becomes 255 with the mantissa kept, as in 0x7FCF0000. Values too small become zero with the
// sample's sign, so -1 can give 0x80000000.
const FloatSampleCase floatSampleCases[] = {
    { 0, 10, 0, 0x00000000u },
    { 0, 10, 100, 0x00000000u },
    { 0, 10, 127, 0x00000000u },
    { 0, 23, 0, 0x00000000u },
    { 0, 23, 100, 0x00000000u },
    { 0, 23, 127, 0x00000000u },
    { 0, 40, 0, 0x00000000u },
    { 0, 40, 100, 0x00000000u },
    { 0, 40, 127, 0x00000000u },
    { 0, 64, 0, 0x00000000u },
    { 0, 64, 100, 0x00000000u },
    { 0, 64, 127, 0x00000000u },
    { 0, 150, 0, 0x00000000u },
    { 0, 150, 100, 0x00000000u },
    { 0, 150, 127, 0x00000000u },
    { 0, 219, 0, 0x00000000u },
    { 0, 219, 100, 0x00000000u },
    { 0, 219, 127, 0x00000000u },
    { 0, 255, 0, 0x00000000u },
    { 0, 255, 100, 0x00000000u },
    { 0, 255, 127, 0x00000000u },
    { 1, 10, 0, 0x3B000000u },
    { 1, 10, 100, 0x09000000u },
    { 1, 10, 127, 0x00002000u },
    { 1, 23, 0, 0x34800000u },
    { 1, 23, 100, 0x02800000u },
    { 1, 23, 127, 0x00000001u },
    { 1, 40, 0, 0x2C000000u },
    { 1, 40, 100, 0x00000400u },
    { 1, 40, 127, 0x00000000u },
    { 1, 64, 0, 0x20000000u },
    { 1, 64, 100, 0x00000000u },
    { 1, 64, 127, 0x00000000u },
    { 1, 150, 0, 0x00000001u },
    { 1, 150, 100, 0x00000000u },
    { 1, 150, 127, 0x00000000u },
    { 1, 219, 0, 0x00000000u },
    { 1, 219, 100, 0x00000000u },
    { 1, 219, 127, 0x00000000u },
    { 1, 255, 0, 0x00000000u },
    { 1, 255, 100, 0x00000000u },
    { 1, 255, 127, 0x00000000u },
    { -1, 10, 0, 0xBB000000u },
    { -1, 10, 100, 0x89000000u },
    { -1, 10, 127, 0x80002000u },
    { -1, 23, 0, 0xB4800000u },
    { -1, 23, 100, 0x82800000u },
    { -1, 23, 127, 0x80000001u },
    { -1, 40, 0, 0xAC000000u },
    { -1, 40, 100, 0x80000400u },
    { -1, 40, 127, 0x80000000u },
    { -1, 64, 0, 0xA0000000u },
    { -1, 64, 100, 0x80000000u },
    { -1, 64, 127, 0x80000000u },
    { -1, 150, 0, 0x80000001u },
    { -1, 150, 100, 0x80000000u },
    { -1, 150, 127, 0x80000000u },
    { -1, 219, 0, 0x80000000u },
    { -1, 219, 100, 0x80000000u },
    { -1, 219, 127, 0x80000000u },
    { -1, 255, 0, 0x80000000u },
    { -1, 255, 100, 0x80000000u },
    { -1, 255, 127, 0x80000000u },
    { 255, 10, 0, 0x3EFF0000u },
    { 255, 10, 100, 0x0CFF0000u },
    { 255, 10, 127, 0x001FE000u },
    { 255, 23, 0, 0x387F0000u },
    { 255, 23, 100, 0x067F0000u },
    { 255, 23, 127, 0x000000FFu },
    { 255, 40, 0, 0x2FFF0000u },
    { 255, 40, 100, 0x0003FC00u },
    { 255, 40, 127, 0x00000000u },
    { 255, 64, 0, 0x23FF0000u },
    { 255, 64, 100, 0x00000000u },
    { 255, 64, 127, 0x00000000u },
    { 255, 150, 0, 0x000000FFu },
    { 255, 150, 100, 0x00000000u },
    { 255, 150, 127, 0x00000000u },
    { 255, 219, 0, 0x00000000u },
    { 255, 219, 100, 0x00000000u },
    { 255, 219, 127, 0x00000000u },
    { 255, 255, 0, 0x00000000u },
    { 255, 255, 100, 0x00000000u },
    { 255, 255, 127, 0x00000000u },
    { -40000, 10, 0, 0xD3080000u },
    { -40000, 10, 100, 0xA1080000u },
    { -40000, 10, 127, 0x93880000u },
    { -40000, 23, 0, 0xBC1C4000u },
    { -40000, 23, 100, 0x8A1C4000u },
    { -40000, 23, 127, 0x80009C40u },
    { -40000, 40, 0, 0xB39C4000u },
    { -40000, 40, 100, 0x819C4000u },
    { -40000, 40, 127, 0x80000000u },
    { -40000, 64, 0, 0xA79C4000u },
    { -40000, 64, 100, 0x80000002u },
    { -40000, 64, 127, 0x80000000u },
    { -40000, 150, 0, 0x80009C40u },
    { -40000, 150, 100, 0x80000000u },
    { -40000, 150, 127, 0x80000000u },
    { -40000, 219, 0, 0x80000000u },
    { -40000, 219, 100, 0x80000000u },
    { -40000, 219, 127, 0x80000000u },
    { -40000, 255, 0, 0x80000000u },
    { -40000, 255, 100, 0x80000000u },
    { -40000, 255, 127, 0x80000000u },
    { 305419896, 10, 0, 0x7FCF0000u },
    { 305419896, 10, 100, 0x7FCF0000u },
    { 305419896, 10, 127, 0x7FCF0000u },
    { 305419896, 23, 0, 0x51B45678u },
    { 305419896, 23, 100, 0x1FB45678u },
    { 305419896, 23, 127, 0x12345678u },
    { 305419896, 40, 0, 0x3A11A2B3u },
    { 305419896, 40, 100, 0x0811A2B3u },
    { 305419896, 40, 127, 0x0000091Au },
    { 305419896, 64, 0, 0x2E11A2B3u },
    { 305419896, 64, 100, 0x000048D1u },
    { 305419896, 64, 127, 0x00000000u },
    { 305419896, 150, 0, 0x0311A2B3u },
    { 305419896, 150, 100, 0x00000000u },
    { 305419896, 150, 127, 0x00000000u },
    { 305419896, 219, 0, 0x00000000u },
    { 305419896, 219, 100, 0x00000000u },
    { 305419896, 219, 127, 0x00000000u },
    { 305419896, 255, 0, 0x00000000u },
    { 305419896, 255, 100, 0x00000000u },
    { 305419896, 255, 127, 0x00000000u },
    { -2147483648, 10, 0, 0xFF800000u },
    { -2147483648, 10, 100, 0xFF800000u },
    { -2147483648, 10, 127, 0xFF800000u },
    { -2147483648, 23, 0, 0xFF800000u },
    { -2147483648, 23, 100, 0xFF800000u },
    { -2147483648, 23, 127, 0xFF800000u },
    { -2147483648, 40, 0, 0xBB800000u },
    { -2147483648, 40, 100, 0x89800000u },
    { -2147483648, 40, 127, 0x80004000u },
    { -2147483648, 64, 0, 0xAF800000u },
    { -2147483648, 64, 100, 0x80020000u },
    { -2147483648, 64, 127, 0x80000000u },
    { -2147483648, 150, 0, 0x84800000u },
    { -2147483648, 150, 100, 0x80000000u },
    { -2147483648, 150, 127, 0x80000000u },
    { -2147483648, 219, 0, 0x80000000u },
    { -2147483648, 219, 100, 0x80000000u },
    { -2147483648, 219, 127, 0x80000000u },
    { -2147483648, 255, 0, 0x80000000u },
    { -2147483648, 255, 100, 0x80000000u },
    { -2147483648, 255, 127, 0x80000000u },
};

// Drops each block: the test that uses it has no reference samples to compare with and looks only
// at the result code and the mantissa length.
void ignoreOutputBlock(JxrImage*, int32_t, int32_t, const int32_t*) { }

} // namespace

// Calls the packing directly, without a codestream around it, so a wrong row points at the
// arithmetic alone. The rows with lengths from 64 up are the ones where a plain shift of a 64-bit
// word by the length would be undefined in C++; a sample of 1 with length 150 and bias 0 must
// still give the smallest denormal, 0x00000001. Bits that do not fit are cut off, not rounded:
// 305419896 with length 40 and bias 127 is shifted down by 17 places, 2330.17 becoming 0x91A,
// which is 2330.
TEST(JxrOutput, FloatSampleOfAnyMantissaLength)
{
    // EXPECT keeps the loop going, so one run reports every row that differs. The message prints
    // sample, length and bias, which together identify the row.
    for (const FloatSampleCase& c : floatSampleCases)
        EXPECT_EQ(packFloatSample(c.sample, c.length, c.bias), c.bits) << c.sample << " " << c.length << " " << c.bias;
}

// A float image whose LEN_MANTISSA byte is 219: the decoder shifted a 64-bit word by the
// length. The file is a fuzzing find; the decode ends in a result code.
TEST(JxrOutput, FloatImageWithAMantissaLongerThanAWordDecodes)
{
    // The path is relative, so the test has to be started from a directory where ../fuzz/seeds
    // exists.
    jxrtest::FileImage file = jxrtest::firstImageOf(jxrtest::readFile("../fuzz/seeds/regression-float-mantissa-longer-than-a-word"));
    // Stops here when no codestream was found, since the decode below would otherwise have nothing
    // to work on.
    ASSERT_FALSE(file.codestream.empty());
    JxrImage* image = JxrImage::create();
    image->setContainerInfo(file.pixelFormat, file.width, file.height, false, 0, 0, false);
    image->setOutputCallback(ignoreOutputBlock);
    int32_t result = image->decode(file.codestream.data(), file.codestream.size(), 0);
    // Shows that this file still carries the long mantissa and that the decoder got as far as
    // reading it; without this check a decode that ended earlier would pass the test for the wrong
    // reason. The field is read before destroy, while the record still exists.
    EXPECT_EQ(image->lenMantissa, 219);
    JxrImage::destroy(image);
    // Zero and the negative error codes are both accepted: the test asks that the decode ends in
    // an orderly way, not that the picture is good.
    EXPECT_LE(result, 0);
}
