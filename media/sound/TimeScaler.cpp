/*
 * Turns frames of m_inputPerWindow samples into windows of m_window samples. process hands full
 * frames to processFrame and keeps leftovers in m_staging for the next call. processFrame loads
 * m_in, then copies, compresses or expands it into m_out behind the m_carried samples left by the
 * frame before. It emits one window and moves the surplus to the front, so frames must run in
 * stream order.
 */
#include "media/sound/TimeScaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace glimt::sound {

namespace {

int32_t windowOf(int32_t rate)
{
    switch (rate) {
    case 8000:
    case 10000:
        return 270;
    case 11000:
    case 11025:
        return 360;
    case 12000:
        return 370;
    case 16000:
        return 510;
    case 22000:
    case 22050:
        return 730;
    case 44000:
        return 1200;
    case 44100:
        return 1480;
    default:
        // Other rates are divided and truncated: 48000 gives 1567.
        return int32_t(rate / 30.625);
    }
}

} // namespace

TimeScaler::TimeScaler(int32_t sampleRate, double speed)
    : m_rate(sampleRate)
    , m_in(kInputArea)
    , m_out(kOutputArea)
    , m_speed(speed)
{
    m_window = std::clamp(windowOf(sampleRate), 1, kOutputArea / 3);
    m_inputPerWindow = std::clamp(int32_t(m_window * speed), 1, kInputArea);
    setFrameSizes(m_window, m_inputPerWindow);
    // The 512 spare samples let a moderate rise in speed keep the staged input: 405 samples per
    // window get room for 917.
    m_staging.resize(size_t(m_inputPerWindow) + 512);
}

void TimeScaler::setFrameSizes(int32_t outputSize, int32_t inputSize)
{
    // setSpeed passes the same m_window, so a change of speed keeps the carried samples and the
    // overlap continues.
    if (outputSize != m_outputFrame)
        m_carried = 0;
    m_outputFrame = outputSize;
    m_inputFrame = inputSize;
}

void TimeScaler::setSpeed(double speed)
{
    // Far from 1 a frame would outgrow the fixed work areas: the input is kept within them.
    m_speed = speed;
    m_inputPerWindow = std::clamp(int32_t(m_window * speed), 1, kInputArea);
    setFrameSizes(m_window, m_inputPerWindow);
    if (size_t(m_inputPerWindow) > m_staging.size()) {
        m_staging.assign(size_t(m_inputPerWindow) + 512, 0);
        m_staged = 0;
    }
}

bool TimeScaler::process(const int16_t* input, int32_t count, int16_t* output, int32_t* capacity, bool flush,
    int32_t* searchOffset)
{
    count = std::max(count, 0);
    int64_t total = int64_t(count) + m_staged;
    // With a window of 270, 405 input samples per window and speed 1.5, 900 samples make two
    // frames, 540 out; a flush adds the remaining 90 / 1.5 = 60.
    int64_t needed = int64_t(m_window) * (total / m_inputPerWindow);
    if (flush)
        needed += int64_t((total % m_inputPerWindow) / m_speed);
    if (*capacity < needed) {
        *capacity = int32_t(std::min<int64_t>(needed, INT32_MAX));
        return false;
    }
    int32_t written = 0;
    int32_t used = 0;
    int32_t offsetUsed = -1;
    if (m_staged > 0) {
        int32_t take = std::min(m_inputPerWindow - m_staged, count);
        std::copy(input, input + take, m_staging.begin() + m_staged);
        m_staged += take;
        used = take;
        if (m_staged == m_inputPerWindow) {
            // Only this frame takes the caller's offset; the later ones search for their own.
            offsetUsed = processFrame(m_staging.data(), output + written, *searchOffset);
            written += m_window;
            m_staged = 0;
        }
    }
    while (count - used >= m_inputPerWindow) {
        processFrame(input + used, output + written, -1);
        written += m_window;
        used += m_inputPerWindow;
    }
    int32_t rest = count - used;
    std::copy(input + used, input + count, m_staging.begin() + m_staged);
    m_staged += rest;
    if (flush && m_staged > 0) {
        std::fill(m_staging.begin() + m_staged, m_staging.begin() + m_inputPerWindow, int16_t(0));
        // processFrame writes a whole window, but the output may have room only for the part that
        // real input accounts for.
        std::vector<int16_t> scratch(static_cast<size_t>(m_window));
        processFrame(m_staging.data(), scratch.data(), -1);
        int32_t part = std::min(int32_t(m_staged / m_speed), m_window);
        std::copy(scratch.begin(), scratch.begin() + part, output + written);
        written += part;
        m_staged = 0;
    }
    *capacity = written;
    *searchOffset = offsetUsed;
    return true;
}

int32_t TimeScaler::processFrame(const int16_t* input, int16_t* output, int32_t offset)
{
    int32_t b = m_inputFrame;
    int32_t n = m_outputFrame;
    for (int32_t i = 0; i < b; ++i)
        m_in[size_t(i)] = input[i];
    int32_t used = 0;
    if (b == n) {
        std::copy(m_in.begin(), m_in.begin() + b, m_out.begin() + m_carried);
    } else if (n < b) {
        used = compress(b, n, offset);
    } else {
        used = expand(b, n);
    }
    for (int32_t i = 0; i < n; ++i)
        output[i] = int16_t(std::clamp(std::trunc(m_out[size_t(i)]), -32767.0, 32767.0));
    // What is carried moves to the start of the output area for the next frame.
    m_carried = std::clamp(m_carried, 0, kOutputArea - n);
    // The ranges overlap when more than one window is carried. The clamp above also turns a
    // shortfall left by expand into 0.
    std::memmove(m_out.data(), m_out.data() + n, size_t(m_carried) * sizeof(double));
    return used;
}

int32_t TimeScaler::compress(int32_t b, int32_t n, int32_t offset)
{
    int32_t c = m_carried;
    // Until carry and input exceed two windows, the input is just appended and the carry grows.
    // With n 270 and b 405 the carry goes 0, 135, 270; the third frame has 675 > 540, and an
    // offset of 60 then leaves 405 - 60 - 270 = 75.
    if (2 * n < b + c) {
        if (offset < 0) {
            double best = -1e37;
            offset = 0;
            for (int32_t i = 0; i < b - n; ++i) {
                double correlation = 0;
                for (int32_t k = 0; k < c && i + k < b; ++k)
                    correlation += m_in[size_t(i + k)] * m_out[size_t(k)];
                // Strictly greater, so silence keeps offset 0.
                if (correlation > best) {
                    best = correlation;
                    offset = i;
                }
            }
        }
        offset = std::clamp(offset, 0, std::max(b - c, 0));
        for (int32_t k = 0; k < c && k + offset < b; ++k) {
            // The weight is 1 at the first sample, which continues the previous output unbroken,
            // and falls through 0.5 at c / 2 towards 0.
            double w = (std::cos(k * M_PI / c) + 1) / 2;
            m_out[size_t(k)] = w * m_out[size_t(k)] + (1 - w) * m_in[size_t(k + offset)];
        }
        int32_t from = c + offset;
        int32_t count = std::max(0, std::min(b - from, kOutputArea - c));
        std::copy(m_in.begin() + from, m_in.begin() + from + count, m_out.begin() + c);
        m_carried = b - offset - n;
        return offset;
    }
    int32_t count = std::min(b, kOutputArea - c);
    std::copy(m_in.begin(), m_in.begin() + count, m_out.begin() + c);
    m_carried = b + c - n;
    return 0;
}

int32_t TimeScaler::searchLag(int32_t from, int32_t to, int32_t b) const
{
    from = std::max(from, 1);
    to = std::min(to, b);
    double best = -1e300;
    int32_t lag = from;
    for (int32_t l = from; l < to; ++l) {
        double correlation = 0;
        for (int32_t k = 0; k < b - l; ++k)
            correlation += m_in[size_t(k + l)] * m_in[size_t(k)];
        if (correlation > best) {
            best = correlation;
            lag = l;
        }
    }
    return lag;
}

// The whole input again at position + lag, cross-faded with the copy at position that it
// overlaps.
void TimeScaler::overlapCopy(int32_t position, int32_t lag, int32_t b)
{
    int32_t start = position + lag;
    if (start + b > kOutputArea)
        return;
    int32_t overlap = b - lag;
    for (int32_t j = 0; j < b; ++j) {
        double sample = m_in[size_t(j)];
        if (j < overlap) {
            // The cosine weight would be 1 for a lone sample and ignore the new copy, so the two
            // are averaged.
            if (overlap == 1) {
                sample = (m_in[size_t(lag)] + m_in[0]) / 2;
            } else {
                double w = (std::cos(j * M_PI / overlap) + 1) / 2;
                // The earlier copy's tail is read from m_in, because expand has written only its
                // first lag samples before the first call.
                sample = w * m_in[size_t(j + lag)] + (1 - w) * m_in[size_t(j)];
            }
        }
        m_out[size_t(start + j)] = sample;
    }
}

int32_t TimeScaler::expand(int32_t b, int32_t n)
{
    int32_t c = m_carried;
    if (b >= n - c) {
        int32_t count = std::min(b, kOutputArea - c);
        std::copy(m_in.begin(), m_in.begin() + count, m_out.begin() + c);
        m_carried = c + b - n;
        return 0;
    }
    double r = double(b) / n;
    int32_t e;
    // e is the shortest lag searched. From ratio 0.66 up it is what the window still lacks, so one
    // repeat fills it: b 216, n 270 and no carry give 54. Lower ratios start shorter and leave the
    // rest to the loop below.
    if (r >= 0.66)
        e = n - b - c;
    else if (r >= 0.61)
        e = int32_t((2.0 * b - n) / 2);
    else if (r >= 0.55)
        e = int32_t((2.3 * b - n) / 3);
    else
        e = int32_t((2.8 * b - n) / 3.3);
    e = std::clamp(e, 1, std::max(b - 1, 1));
    int32_t lag = searchLag(e, b, b);
    // A lag that repeats fewer than 60 times a second is refused: at 8000 Hz, 133 passes and 134
    // falls back to e.
    if (double(m_rate) / lag < 60)
        lag = e;
    // The input up to the lag, then the whole input from there on.
    std::copy(m_in.begin(), m_in.begin() + lag, m_out.begin() + c);
    int32_t position = c;
    overlapCopy(position, lag, b);
    position += lag;
    // Negative means the window is still short by that many samples; b 216, n 270, no carry and
    // lag 80 give 26.
    m_carried = c + b + lag - n;
    double t = e;
    // Each round lays the input down again, next samples after the latest copy, which lengthens
    // the material by next.
    for (int repeat = 0; repeat < 2 && m_carried < 0; ++repeat) {
        int32_t next;
        if (repeat == 0) {
            t = e + (r >= 0.55 ? e / 2.2 : 0.3 * e);
            next = searchLag(int32_t(t), b, b);
            if (double(m_rate) / next < 60 && b >= 2)
                next = searchLag(int32_t(t), int32_t(t) + b / 2, b);
        } else {
            t = r >= 0.55 ? 2 * t : 1.9 * t;
            next = searchLag(int32_t(t), b, b);
        }
        // searchLag returns its start when the range is empty, and that can reach b or beyond.
        next = std::clamp(next, 1, std::max(b - 1, 1));
        overlapCopy(position, next, b);
        position += next;
        m_carried += next;
    }
    return lag;
}

} // namespace glimt::sound
