/*
 * Turns raw sample bytes into 44.1 kHz stereo by pulling input frames through a reader into a
 * 32-frame ring and forming each output frame from that ring. An accumulator paces the two sides:
 * an input frame takes 44100 off it, an output frame adds the input rate, and input is read while
 * it is not negative. Its value between reads also picks the filter row. When input runs out, the
 * rest of the output is zeroed.
 */
#include "media/sound/PcmImport.h"

#include "media/sound/internal/KaiserWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace glimt::sound {

namespace {

constexpr int kTaps = 32;

// phases + 1 rows of 32 taps, each row summing to 1; the last row repeats the first.
std::vector<float> filterTable(int phases, double sampleRate)
{
    // As a fraction of the input's Nyquist rate: 1.0 for 22050 Hz, 0.5 for 88200 Hz.
    double cutoff = std::min(1.0, 44100 / sampleRate);
    std::vector<float> table(size_t(phases + 1) * kTaps);
    for (int p = 0; p < phases; ++p) {
        double taps[kTaps];
        double sum = 0;
        for (int i = 0; i < kTaps; ++i) {
            // Distance in input frames from the row's centre, which lies p / phases past tap 15:
            // with 4 phases, row 2 puts taps 15 and 16 at -0.5 and +0.5.
            double e = i - 15 - double(p) / phases;
            double x = cutoff * e * 3.14159265;
            double sinc = std::fabs(x) < 1.8e-8 ? 1.0 : std::sin(x) / x;
            double tap = sinc * kaiserWindow(e, 16, 16);
            taps[i] = float(tap);
            sum += tap;
        }
        // Dividing by the sum keeps a constant input at its level in every row.
        for (int i = 0; i < kTaps; ++i)
            table[size_t(p) * kTaps + size_t(i)] = float(taps[i] / sum);
    }
    std::copy(table.begin(), table.begin() + kTaps, table.begin() + size_t(phases) * kTaps);
    return table;
}

class SampleReader {
public:
    explicit SampleReader(const PcmImportInput& input)
        : m_input(input)
    {
    }
    // False when the input holds no further whole frame.
    bool readFrame(float& left, float& right)
    {
        size_t frameBytes
            = size_t(m_input.type == PcmImportInput::SampleType::Float ? 4 : 2) * (m_input.stereo ? 2 : 1);
        // The offset moves only by whole frames that passed this test, so the subtraction cannot
        // wrap; a partial frame at the end stays unread.
        if (m_input.length - m_offset < frameBytes)
            return false;
        left = readSample();
        right = m_input.stereo ? readSample() : left;
        return true;
    }

private:
    float readSample()
    {
        bool isFloat = m_input.type == PcmImportInput::SampleType::Float;
        size_t size = isFloat ? 4 : 2;
        uint8_t raw[4];
        // Leaves the least significant byte first: big-endian 12 34 (hex) becomes 34 12 and reads
        // as 0x1234.
        for (size_t i = 0; i < size; ++i)
            raw[i] = m_input.bytes[m_offset + (m_input.bigEndian ? size - 1 - i : i)];
        m_offset += size;
        if (!isFloat)
            return float(int16_t(uint16_t(raw[0] | raw[1] << 8)));
        float value;
        std::memcpy(&value, raw, 4);
        return float(double(value) * 32767);
    }

    // Held by reference, so the input must outlive the reader.
    const PcmImportInput& m_input;
    size_t m_offset { 0 };
};

} // namespace

uint64_t pcmOutputFrames(uint32_t samples, double sampleRate)
{
    // 1000 samples at 48000 Hz give 918.75, so 918 frames.
    double frames = std::floor(double(samples) * 44100 / sampleRate);
    return std::isfinite(frames) && frames > 0 ? uint64_t(frames) : 0;
}

uint32_t importPcm(const PcmImportInput& input, uint32_t samples, double sampleRate, int16_t* out, uint64_t outFrames)
{
    // A rate that makes no frames (NaN among them) reads nothing.
    if (outFrames == 0 || !(sampleRate > 1 && sampleRate <= 96000)) {
        std::fill(out, out + outFrames * 2, int16_t(0));
        return 0;
    }
    int32_t rounded = int32_t(std::nearbyint(sampleRate));
    int phases = 0;
    std::vector<float> table;
    if (rounded != 44100) {
        phases = (rounded == 11025 || rounded == 22050 || rounded == 88200) ? 4 : 64;
        table = filterTable(phases, sampleRate);
    }
    SampleReader reader(input);
    float history[kTaps][2] = {};
    int head = 0;
    double accumulator = 0;
    uint32_t read = 0;
    uint64_t frame = 0;
    for (; frame < outFrames; ++frame) {
        bool exhausted = false;
        // At 22050 Hz one read serves two output frames; at 88200 Hz each output frame after the
        // first takes two reads.
        while (accumulator >= 0) {
            float left = 0;
            float right = 0;
            if (read == samples || !reader.readFrame(left, right)) {
                exhausted = true;
                break;
            }
            history[head][0] = left;
            history[head][1] = right;
            head = (head + 1) % kTaps;
            ++read;
            accumulator -= 44100;
        }
        if (exhausted)
            break;
        double value[2];
        if (phases) {
            // After the reads the accumulator lies in [-44100, 0). At 22050 Hz it alternates
            // between -44100 and -22050, giving rows 0 and 2 of 4; just below 0 it rounds up to
            // row `phases`, hence the table's extra row.
            int row = std::clamp(int(std::nearbyint((accumulator + 44100) * phases / 44100)), 0, phases);
            const float* taps = table.data() + size_t(row) * kTaps;
            for (int c = 0; c < 2; ++c) {
                double sum = 0;
                for (int i = 0; i < kTaps; ++i)
                    sum += taps[i] * history[(head + i) % kTaps][c];
                value[c] = sum;
            }
        } else {
            // The head has already advanced, so it points at the oldest frame: at 44100 Hz, output
            // frame 31 is the first to carry input.
            value[0] = history[head][0];
            value[1] = history[head][1];
        }
        // Saturated; a NaN among a script's floats gives silence where it reaches.
        for (int c = 0; c < 2; ++c) {
            double sample = std::isnan(value[c]) ? 0 : std::clamp(std::nearbyint(value[c]), -32768.0, 32767.0);
            out[frame * 2 + uint64_t(c)] = int16_t(sample);
        }
        accumulator += sampleRate;
    }
    std::fill(out + frame * 2, out + outFrames * 2, int16_t(0));
    return read;
}

} // namespace glimt::sound
