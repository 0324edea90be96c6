// The streaming rate converter against sox's very-high-quality linear-phase conversion of the
// same two-tone sounds (tests/make_fixtures.py): rates the mixer has no code for, up and down,
// mono and stereo.

#include "media/sound/SampleRateConverter.h"
#include "media/sound/tests/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace sample_rate_converter_test {

using glimt::sound::SampleRateConverter;
using glimt::sound::testing::FixtureLine;
using glimt::sound::testing::fixtureLines;
using glimt::sound::testing::readSamples;
using glimt::sound::testing::snrDb;

// Converts the whole input, handed over in pieces of the given sizes in turn.
std::vector<int16_t> convertInPieces(SampleRateConverter& converter, const std::vector<int16_t>& input,
    std::initializer_list<int32_t> pieces)
{
    std::vector<int16_t> output;
    int32_t channels = converter.channels();
    int32_t frames = int32_t(input.size()) / channels;
    int32_t at = 0;
    for (size_t i = 0; at < frames; ++i) {
        int32_t piece = std::min(*(pieces.begin() + i % pieces.size()), frames - at);
        converter.convert(input.data() + size_t(at) * size_t(channels), piece, output);
        at += piece;
    }
    converter.finish(output);
    return output;
}

// The output lasts as long as the input, and apart from the first and last 10 ms (where the
// sounds start and stop at full level, and each converter's longer or shorter filter rings
// differently) it is sox's within the floor.
TEST(SampleRateConverter, MatchesSoxsConversion)
{
    std::vector<FixtureLine> lines = fixtureLines("resample");
    ASSERT_EQ(lines.size(), 7u);
    for (const FixtureLine& line : lines) {
        SCOPED_TRACE(line.fields[0]);
        int32_t rate = std::atoi(line.fields[1].c_str());
        int32_t channels = std::atoi(line.fields[2].c_str());
        std::vector<int16_t> input = readSamples(line.fields[0] + ".s16");
        std::vector<int16_t> wanted = readSamples(line.fields[0] + "_sox.s16");
        ASSERT_FALSE(input.empty());

        SampleRateConverter converter(channels, rate, 44100);
        std::vector<int16_t> got = convertInPieces(converter, input, { 4096 });
        int64_t inputFrames = int64_t(input.size()) / channels;
        EXPECT_EQ(int64_t(got.size()) / channels, (inputFrames * 44100 + rate - 1) / rate);
        EXPECT_NEAR(double(got.size()), double(wanted.size()), double(channels));

        size_t edge = size_t(441 * channels);
        size_t common = std::min(got.size(), wanted.size());
        ASSERT_GT(common, 4 * edge);
        double snr = snrDb(wanted.data() + edge, got.data() + edge, common - 2 * edge);
        EXPECT_GT(snr, 85.0);
    }
}

// How the input is cut changes nothing in the output, and a reset starts as if new.
TEST(SampleRateConverter, PiecesAndResetsGiveTheSameOutput)
{
    std::vector<int16_t> input = readSamples("resample_48000_2.s16");
    SampleRateConverter whole(2, 48000, 44100);
    std::vector<int16_t> once = convertInPieces(whole, input, { 1 << 30 });
    for (auto pieces : { std::initializer_list<int32_t> { 1 }, { 7, 333 }, { 4095, 1, 9000 } }) {
        SampleRateConverter converter(2, 48000, 44100);
        EXPECT_EQ(convertInPieces(converter, input, pieces), once);
    }
    // finish leaves the converter reset: the same input again gives the same output.
    EXPECT_EQ(convertInPieces(whole, input, { 4096 }), once);
    std::vector<int16_t> ignored;
    whole.convert(input.data(), 500, ignored);
    whole.reset();
    EXPECT_EQ(convertInPieces(whole, input, { 4096 }), once);
}

// Constants pass unchanged (each phase sums to one) whatever the rates, and full scale
// saturates instead of wrapping.
TEST(SampleRateConverter, LevelsAndLimits)
{
    struct Case {
        int32_t from;
        int32_t to;
        int16_t level;
    };
    const Case cases[] = {
        { 48000, 44100, 12345 },
        { 8000, 44100, -20000 },
        { 44100, 44100, 777 },
        { 44100, 11025, 32767 },
        { 1000, 384000, -32768 },
        { 384000, 8000, 3000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        std::vector<int16_t> input(size_t(c.from / 5), c.level);
        SampleRateConverter converter(1, c.from, c.to);
        std::vector<int16_t> output = convertInPieces(converter, input, { 1000 });
        ASSERT_FALSE(output.empty());
        // Away from the ends, where the filter reaches into silence.
        size_t edge = size_t(converter.halfWidth()) * size_t(c.to) / size_t(c.from) + 2;
        ASSERT_GT(output.size(), 2 * edge);
        for (size_t i = edge; i < output.size() - edge; ++i)
            ASSERT_NEAR(output[i], c.level, 1) << i;
    }
    // Far past the largest decimation the filter's length stays bounded (unbounded, 384 kHz to
    // 1 Hz would take 9,701 input frames a side for each output frame).
    EXPECT_EQ(SampleRateConverter(1, 384000, 1).halfWidth(), 405);
    EXPECT_EQ(SampleRateConverter(2, 48000, 44100).halfWidth(), 28);

    // A square wave at full scale rings past it: the output saturates.
    std::vector<int16_t> square(4800);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 24) % 2 ? int16_t(32767) : int16_t(-32768);
    SampleRateConverter converter(1, 48000, 44100);
    std::vector<int16_t> output = convertInPieces(converter, square, { 4800 });
    EXPECT_EQ(*std::max_element(output.begin(), output.end()), 32767);
    EXPECT_EQ(*std::min_element(output.begin(), output.end()), -32768);
}

} // namespace sample_rate_converter_test
