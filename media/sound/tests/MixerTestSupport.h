/*
 * Lets a test run SoundMix without a sound device and look at what it mixed. A test starts
 * channels playing a ConstantSound's descriptor and calls pump, which fills buffers under the
 * sound lock; submitted bytes collect in sink, and samples16 turns them into samples. soxStat can
 * then measure those with the external sox tool. The clock is a plain counter moved by pump, so
 * timing does not depend on real time.
 */
#pragma once

#include "media/sound/SoundMix.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace glimt::sound::testing {

// A mixer whose output device appends every submitted buffer to a sink.
class SinkMixer final : public SoundMix {
public:
    explicit SinkMixer(uint32_t format = makeFormatFlags(0, 3, true, true), int bufferBytes = 4096)
        : SoundMix(m_soundLock)
        , m_format(format)
        , m_requestedBytes(bufferBytes)
    {
        // Called in the body, once the members are set, so virtual calls made from here reach this
        // class's overrides.
        init();
    }
    // Runs while the overrides and the lock still exist; both are gone by the time the base
    // destructor runs.
    ~SinkMixer() override { destroy(); }

    void configureFormat(uint32_t* formatFlags, int* bufferCount, int* bufferBytes) override
    {
        *formatFlags = m_format;
        *bufferCount = 2;
        *bufferBytes = m_requestedBytes;
    }
    bool openOutput(uint32_t) override
    {
        // Read at each call, so a test can set the flag after construction to make a later open
        // fail.
        m_open = !m_refuseOpen;
        return m_open;
    }
    void closeOutput() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    void submitBuffer(SoundMixBuffer& buffer) override
    {
        sink.insert(sink.end(), buffer.data, buffer.data + buffer.length);
    }
    int32_t nowMillis() const override { return clock; }

    // Mixes n buffers, as the output would, each played at once.
    void pump(int buffers)
    {
        for (int i = 0; i < buffers; ++i) {
            // Taken anew for each buffer, so another thread can get the lock between two of them.
            std::lock_guard<std::recursive_mutex> guard(lock());
            fillBuffer(0, false);
            bufferQueued(0, 0);
            // A fixed step whatever the buffer size: pump(3) takes the clock from 1000 to 1069.
            clock += 23;
        }
    }
    std::vector<int16_t> samples16() const
    {
        // An odd last byte is dropped: 5 bytes give 2 samples.
        std::vector<int16_t> out(sink.size() / 2);
        // An empty vector's data() may be null, which memcpy must not be given even for zero
        // bytes.
        if (!out.empty())
            std::memcpy(out.data(), sink.data(), out.size() * 2);
        return out;
    }

    std::vector<uint8_t> sink;
    int32_t clock { 1000 };
    bool m_refuseOpen { false };

private:
    std::recursive_mutex m_soundLock;
    uint32_t m_format;
    int m_requestedBytes;
    bool m_open { false };
};

class TestPlayer final : public SoundPlayer {
public:
    SoundXform globalTransform() const override { return global; }
    bool isSoundPaused() const override { return paused; }
    bool isSoundMuted() const override { return muted; }
    void queueCompletion(CSoundChannel& channel) override
    {
        ++completions;
        channel.release();
    }
    SoundXform global;
    bool paused { false };
    bool muted { false };
    int completions { 0 };
};

// A descriptor over data of constant samples.
struct ConstantSound {
    ConstantSound(uint32_t flags, int32_t frames, int16_t value)
    {
        int frameBytes = bytesPerFrameOf(flags);
        data.resize(size_t(frames) * size_t(frameBytes));
        for (size_t i = 0; i < data.size();) {
            if (is16Bit(flags)) {
                // Low byte first: 300 is stored as 0x2C, 0x01. The 8-bit branch keeps just the low
                // byte.
                data[i++] = uint8_t(value & 0xFF);
                data[i++] = uint8_t(value >> 8);
            } else {
                data[i++] = uint8_t(value);
            }
        }
        descriptor.formatFlags = flags;
        // Points into this object's own data, so the object must outlive whatever plays the
        // descriptor, and a copy's descriptor would still point at the original's bytes.
        descriptor.samples = data.data();
        descriptor.dataLength = uint32_t(data.size());
        descriptor.sampleCount = frames;
    }
    std::vector<uint8_t> data;
    SoundDescriptor descriptor;
};

// sox's statistics of 16-bit stereo samples at 44.1 kHz, written as a WAV file.
struct SoxStat {
    // A maximum below the minimum, or a negative RMS, shows that no figure was read.
    double maximumAmplitude { -1 };
    double minimumAmplitude { 1 };
    double rmsAmplitude { -1 };
};

inline SoxStat soxStat(const std::vector<int16_t>& samples, int channels = 2)
{
    // A writable array, since mkstemp replaces the X's in place.
    char path[] = "/tmp/glimt-sound-XXXXXX";
    int fd = mkstemp(path);
    SoxStat stat;
    if (fd < 0)
        return stat;
    FILE* file = fdopen(fd, "wb");
    uint32_t dataBytes = uint32_t(samples.size() * 2);
    auto put32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, file); };
    auto put16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, file); };
    std::fwrite("RIFF", 1, 4, file);
    // The RIFF size leaves out its own 8-byte preamble: 4 for "WAVE", 24 for the format chunk and
    // 8 for the data chunk's header make 36. 1000 samples give 2036.
    put32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, file);
    put32(16);
    put16(1);
    put16(uint16_t(channels));
    put32(44100);
    put32(44100u * 2 * uint32_t(channels));
    put16(uint16_t(2 * channels));
    put16(16);
    std::fwrite("data", 1, 4, file);
    put32(dataBytes);
    std::fwrite(samples.data(), 2, samples.size(), file);
    // Flushes the samples and closes fd too, before sox opens the file by its path.
    std::fclose(file);
    // sox prints its statistics to stderr, while popen's pipe carries just stdout.
    std::string command = std::string("sox ") + path + " -n stat 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    char line[256];
    while (pipe && std::fgets(line, sizeof line, pipe)) {
        double value;
        // A result of 1 means the label matched and a number followed; other lines of the report
        // fall through.
        if (std::sscanf(line, "Maximum amplitude: %lf", &value) == 1)
            stat.maximumAmplitude = value;
        else if (std::sscanf(line, "Minimum amplitude: %lf", &value) == 1)
            stat.minimumAmplitude = value;
        else if (std::sscanf(line, "RMS     amplitude: %lf", &value) == 1)
            stat.rmsAmplitude = value;
    }
    if (pipe)
        pclose(pipe);
    std::remove(path);
    return stat;
}

} // namespace glimt::sound::testing
