#pragma once

#include <cstdint>
#include <vector>

namespace glimt::sound {

// Changes the tempo of mono 16-bit audio without changing its pitch: the input is cut into
// frames whose material is overlapped at the best-matching offsets with raised-cosine
// cross-fades (compressed when speeding up, repeated by a pitch period when slowing down).
class TimeScaler {
public:
    static constexpr int kInputArea = 3000;
    static constexpr int kOutputArea = 6000;

    TimeScaler(int32_t sampleRate, double speed);

    void setSpeed(double speed);
    double speed() const { return m_speed; }
    int32_t window() const { return m_window; }
    int32_t inputPerWindow() const { return m_inputPerWindow; }

    // Scales count input samples into output; capacity is in/out (samples). Too small a
    // capacity stores the size needed and answers false, consuming nothing. searchOffset is the
    // offset a staged frame uses (-1: search), and comes back as the one it used (-1: none).
    bool process(const int16_t* input, int32_t count, int16_t* output, int32_t* capacity, bool flush,
        int32_t* searchOffset);
    // One frame of inputPerWindow samples into window samples; the offset used.
    int32_t processFrame(const int16_t* input, int16_t* output, int32_t offset);

private:
    void setFrameSizes(int32_t outputSize, int32_t inputSize);
    int32_t compress(int32_t b, int32_t n, int32_t offset);
    int32_t expand(int32_t b, int32_t n);
    int32_t searchLag(int32_t from, int32_t to, int32_t b) const;
    void overlapCopy(int32_t position, int32_t lag, int32_t b);

    int32_t m_rate { 8000 };
    int32_t m_outputFrame { 0 };
    int32_t m_inputFrame { 0 };
    int32_t m_carried { 0 };
    std::vector<double> m_in;
    std::vector<double> m_out;
    std::vector<int16_t> m_staging;
    double m_speed { 1 };
    int32_t m_staged { 0 };
    int32_t m_window { 0 };
    int32_t m_inputPerWindow { 0 };
};

} // namespace glimt::sound
