/*
 * Loads sample fixtures from the directory GLIMT_SOUND_FIXTURES names and scores one run of
 * samples against another. A test walks the entries fixtureLines returns, builds file names from
 * their fields for readSamples, and passes the results to snrDb.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace glimt::sound::testing {

inline std::string fixturePath(const std::string& name) { return std::string(GLIMT_SOUND_FIXTURES) + "/" + name; }

inline std::vector<uint8_t> readFile(const std::string& path)
{
    // A file that can't be opened yields an empty vector, not an error, so callers have to check
    // for emptiness themselves.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<uint8_t> readFixture(const std::string& name) { return readFile(fixturePath(name)); }

inline std::vector<int16_t> readSamples(const std::string& name)
{
    std::vector<uint8_t> bytes = readFixture(name);
    std::vector<int16_t> samples(bytes.size() / 2);
    // Samples are stored low byte first: bytes 0x34 0x12 become 0x1234. An odd last byte is
    // dropped by the halving above.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return samples;
}

// A line of the fixtures' list: its kind, then its fields.
struct FixtureLine {
    std::string kind;
    std::vector<std::string> fields;
};

inline std::vector<FixtureLine> fixtureLines(const std::string& kind)
{
    std::ifstream in(fixturePath("fixtures.txt"));
    std::vector<FixtureLine> lines;
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream words(text);
        FixtureLine line;
        words >> line.kind;
        std::string field;
        while (words >> field)
            line.fields.push_back(field);
        if (line.kind == kind)
            lines.push_back(line);
    }
    return lines;
}

// Signal-to-noise ratio in dB of actual against reference over their common length.
inline double snrDb(const int16_t* reference, const int16_t* actual, size_t count)
{
    double signal = 0;
    double noise = 0;
    for (size_t i = 0; i < count; ++i) {
        signal += double(reference[i]) * reference[i];
        double difference = double(reference[i]) - actual[i];
        noise += difference * difference;
    }
    // Identical runs, and a count of zero, would divide by zero below, so they score a fixed 200
    // dB.
    if (noise == 0)
        return 200;
    return 10 * std::log10(signal / noise);
}

} // namespace glimt::sound::testing
