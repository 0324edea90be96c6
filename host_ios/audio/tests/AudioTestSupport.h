#pragma once

#include "host_ios/audio/CTSoundMix.h"
#include "media/sound/SoundMix.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hostios::testing {

// What a test plays through the mixer: interleaved signed 16-bit stereo frames at 44 100 Hz,
// rendered on demand (on the output's thread, under the sound lock).
class SoundMixerSource {
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;
    static constexpr size_t kBytesPerFrame = kChannels * sizeof(int16_t);

    virtual ~SoundMixerSource() = default;
    virtual void render(int16_t* interleaved, size_t frames) = 0;
};

// A sound that plays a source for ever through the mixer: an event channel of 44.1 kHz 16-bit
// stereo whose decoder, supplied by this player, renders the source.
class SourceSound final : public glimt::sound::SoundPlayer {
public:
    explicit SourceSound(SoundMixerSource& source)
        : m_source(source)
    {
        static const uint8_t placeholder = 0;
        m_descriptor.formatFlags = 0x3F;
        m_descriptor.samples = &placeholder;
        m_descriptor.dataLength = 0x7FFFFFFF;
        m_descriptor.sampleCount = 0x7FFFFFFF;
    }
    ~SourceSound() override { stop(); }

    std::unique_ptr<glimt::sound::SoundDecoder> createAudioDecoder(uint32_t) override
    {
        return std::make_unique<Decoder>(*this);
    }
    // Starts the channel (opening the mixer's output when it is closed).
    bool start(glimt::sound::SoundMix& mixer)
    {
        stop();
        m_mixer = &mixer;
        m_channel = new glimt::sound::CSoundChannel(this, nullptr);
        m_channel->setDescriptor(&m_descriptor);
        return mixer.startChannel(*m_channel, 10);
    }
    void stop()
    {
        if (!m_channel)
            return;
        m_mixer->stopSound(&m_descriptor);
        m_channel->release();
        m_channel = nullptr;
    }
    // Frames the source rendered so far (read under the sound lock).
    uint64_t framesRendered() const
    {
        if (!m_mixer)
            return m_rendered;
        std::lock_guard<std::recursive_mutex> guard(m_mixer->lock());
        return m_rendered;
    }

private:
    class Decoder final : public glimt::sound::SoundDecoder {
    public:
        explicit Decoder(SourceSound& owner)
            : m_owner(owner)
        {
        }
        int32_t decode(void* destination, int32_t frames) override
        {
            if (destination && frames > 0) {
                m_owner.m_source.render(static_cast<int16_t*>(destination), size_t(frames));
                m_owner.m_rendered += uint64_t(frames);
            }
            return frames;
        }

    private:
        SourceSound& m_owner;
    };

    SoundMixerSource& m_source;
    glimt::sound::SoundDescriptor m_descriptor;
    glimt::sound::SoundMix* m_mixer { nullptr };
    glimt::sound::CSoundChannel* m_channel { nullptr };
    uint64_t m_rendered { 0 };
};

// A stereo tone, the same on both channels but for the sign of the right one; frame n is
// amplitude × cos(2π f n / rate), so the first frame is never silent.
class SineSource final : public SoundMixerSource {
public:
    SineSource(double frequency, double amplitude)
        : m_frequency(frequency)
        , m_amplitude(amplitude)
    {
    }
    static int16_t sample(double frequency, double amplitude, uint64_t frame)
    {
        return static_cast<int16_t>(std::lround(amplitude * std::cos(2 * M_PI * frequency * double(frame) / kSampleRate)));
    }
    void render(int16_t* interleaved, size_t frames) override
    {
        for (size_t i = 0; i < frames; ++i, ++m_frame) {
            int16_t value = sample(m_frequency, m_amplitude, m_frame);
            interleaved[2 * i] = value;
            interleaved[2 * i + 1] = static_cast<int16_t>(-value);
        }
    }
    // Frames from `first` on, as render gives them.
    std::vector<int16_t> frames(uint64_t first, size_t count) const
    {
        std::vector<int16_t> out(count * 2);
        for (size_t i = 0; i < count; ++i) {
            out[2 * i] = sample(m_frequency, m_amplitude, first + i);
            out[2 * i + 1] = static_cast<int16_t>(-out[2 * i]);
        }
        return out;
    }

private:
    double m_frequency;
    double m_amplitude;
    uint64_t m_frame { 0 };
};

// Plays the given frames once, then silence.
class BufferSource final : public SoundMixerSource {
public:
    explicit BufferSource(std::vector<int16_t> interleaved)
        : m_samples(std::move(interleaved))
    {
    }
    void render(int16_t* interleaved, size_t frames) override
    {
        for (size_t i = 0; i < frames * kChannels; ++i)
            interleaved[i] = m_at < m_samples.size() ? m_samples[m_at++] : 0;
    }

private:
    std::vector<int16_t> m_samples;
    size_t m_at { 0 };
};

// SDL's "disk" audio driver for the life of the object: playback goes to a file, capture
// comes from one, a callback every `delayMillis`. The variables are put back afterwards.
class DiskAudioDriver {
public:
    explicit DiskAudioDriver(int delayMillis = 1)
        : m_folder(std::filesystem::temp_directory_path() / ("glimt-audio-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(m_folder);
        set("SDL_AUDIODRIVER", "disk");
        set("SDL_DISKAUDIOFILE", outputPath());
        set("SDL_DISKAUDIOFILEIN", inputPath());
        set("SDL_DISKAUDIODELAY", std::to_string(delayMillis));
        std::ofstream(inputPath(), std::ios::binary | std::ios::trunc);
    }
    ~DiskAudioDriver()
    {
        // Backwards: a variable set twice gets the value it had before the first.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            auto& [name, value] = *it;
            if (value.first)
                setenv(name.c_str(), value.second.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    std::string outputPath() const { return (m_folder / "played.raw").string(); }
    std::string inputPath() const { return (m_folder / "recorded.raw").string(); }
    size_t playedBytes() const
    {
        std::error_code error;
        auto size = std::filesystem::file_size(outputPath(), error);
        return error ? 0 : static_cast<size_t>(size);
    }
    std::vector<int16_t> playedSamples() const { return readSamples(outputPath()); }
    // The time between callbacks of the devices opened from now on.
    void setDelay(int delayMillis) { set("SDL_DISKAUDIODELAY", std::to_string(delayMillis)); }
    void setRecording(const std::vector<int16_t>& samples) const
    {
        std::ofstream file(inputPath(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
    }
    static std::vector<int16_t> readSamples(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::vector<int16_t> samples(bytes.size() / 2);
        if (!samples.empty())
            std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }

private:
    void set(const char* name, const std::string& value)
    {
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, std::make_pair(old != nullptr, old ? std::string(old) : std::string()));
        setenv(name, value.c_str(), 1);
    }
    std::filesystem::path m_folder;
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> m_saved;
};

// A playback device of the disk driver that goes away mid-play, as when it is unplugged:
// the driver writes into a pipe whose reader takes `keepBytes` bytes and then leaves, so the
// driver's next writes fail and SDL reports the device lost. Devices opened after
// `backToFile` write into the driver's regular file again.
class VanishingDiskOutput {
public:
    VanishingDiskOutput(const DiskAudioDriver& disk, size_t keepBytes)
        : m_path(std::filesystem::path(disk.outputPath()).parent_path() / "vanishing.pipe")
        , m_filePath(disk.outputPath())
        , m_keep(keepBytes)
    {
        // A write into a pipe without a reader fails instead of ending the process.
        std::signal(SIGPIPE, SIG_IGN);
        ::unlink(m_path.c_str());
        ::mkfifo(m_path.c_str(), 0600);
        setenv("SDL_DISKAUDIOFILE", m_path.c_str(), 1);
        m_reader = std::thread([this] {
            int fd = ::open(m_path.c_str(), O_RDONLY);
            char buffer[4096];
            while (fd >= 0 && m_received.load() < m_keep) {
                ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                m_received += static_cast<size_t>(n);
            }
            if (fd >= 0)
                ::close(fd);
        });
    }
    ~VanishingDiskOutput()
    {
        // A reader still waiting for a writer (no device opened) is let go.
        int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        m_reader.join();
        ::unlink(m_path.c_str());
    }
    size_t received() const { return m_received.load(); }
    void backToFile() const { setenv("SDL_DISKAUDIOFILE", m_filePath.c_str(), 1); }

private:
    std::string m_path;
    std::string m_filePath;
    size_t m_keep;
    std::atomic<size_t> m_received { 0 };
    std::thread m_reader;
};

// The disk driver's microphone hears what it is given, as a room echoes a speaker: hear, called
// from the playback thread with each block just played, makes the capture device record that
// sound `delaySamples` later (silence before). A block becomes audible one call after it was
// given, once the player has passed it on, so a recorded sample never exists before the sound
// it echoes; a capture device opened with no delay then runs as fast as playback allows. The
// capture device reads a pipe, and waits while nothing plays until stop (or the destructor)
// ends the recording, after which it records silence. Devices opened after the object is gone
// read the driver's regular file again.
class DiskEcho {
public:
    DiskEcho(const DiskAudioDriver& disk, size_t delaySamples)
        : m_path(std::filesystem::path(disk.inputPath()).parent_path() / "echo.pipe")
        , m_inputPath(disk.inputPath())
        , m_held(delaySamples, 0)
    {
        // A write into the pipe once the capture device closed fails instead of ending the
        // process.
        std::signal(SIGPIPE, SIG_IGN);
        ::unlink(m_path.c_str());
        ::mkfifo(m_path.c_str(), 0600);
        // Opened for both directions (which waits for nobody on Linux), the pipe lets the
        // capture device open at once; the writer proper is opened beside it and the first
        // end closed, so the capture device reads an end when the writer closes.
        int both = ::open(m_path.c_str(), O_RDWR);
        m_writer = ::open(m_path.c_str(), O_WRONLY);
        if (both >= 0)
            ::close(both);
        setenv("SDL_DISKAUDIOFILEIN", m_path.c_str(), 1);
    }
    ~DiskEcho()
    {
        stop();
        ::unlink(m_path.c_str());
        setenv("SDL_DISKAUDIOFILEIN", m_inputPath.c_str(), 1);
    }
    void hear(const int16_t* samples, size_t count)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_writer >= 0) {
            const char* bytes = reinterpret_cast<const char*>(m_held.data());
            size_t size = m_held.size() * 2;
            while (size > 0) {
                ssize_t n = ::write(m_writer, bytes, size);
                if (n <= 0)
                    break;
                bytes += n;
                size -= static_cast<size_t>(n);
            }
        }
        m_held.assign(samples, samples + count);
    }
    // Ends the recording: the capture device reads its end.
    void stop()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_writer >= 0)
            ::close(m_writer);
        m_writer = -1;
    }

private:
    std::string m_path;
    std::string m_inputPath;
    std::mutex m_lock;
    int m_writer { -1 };
    std::vector<int16_t> m_held;
};

// SDL's audio driver for the life of the object (a name SDL does not know leaves the
// process without sound devices); the previous value is put back afterwards.
class AudioDriverOverride {
public:
    explicit AudioDriverOverride(const char* driver)
    {
        const char* old = std::getenv("SDL_AUDIODRIVER");
        m_had = old != nullptr;
        m_old = old ? old : "";
        setenv("SDL_AUDIODRIVER", driver, 1);
    }
    ~AudioDriverOverride()
    {
        if (m_had)
            setenv("SDL_AUDIODRIVER", m_old.c_str(), 1);
        else
            unsetenv("SDL_AUDIODRIVER");
    }

private:
    bool m_had;
    std::string m_old;
};

// Polls until the condition holds, at most five seconds; answers whether it held.
inline bool waitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 500; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// 16-bit frames of a 12000-high sine, the same on every channel, from frame `first` on.
inline std::vector<uint8_t> toneBytes(int rate, int channels, double frequency, size_t frames, size_t first)
{
    std::vector<uint8_t> bytes(frames * static_cast<size_t>(channels) * 2);
    for (size_t i = 0; i < frames; ++i) {
        auto sample = static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * frequency * double(first + i) / rate)));
        for (int c = 0; c < channels; ++c)
            std::memcpy(&bytes[(i * static_cast<size_t>(channels) + static_cast<size_t>(c)) * 2], &sample, 2);
    }
    return bytes;
}

// Sign changes between neighbouring samples, and the root mean square.
struct ToneMeasure {
    int crossings { 0 };
    double rms { 0 };
};
inline ToneMeasure measureTone(const int16_t* samples, size_t count, size_t stride = 1)
{
    ToneMeasure measure;
    double energy = 0;
    size_t n = 0;
    for (size_t i = 0; i < count; i += stride, ++n) {
        if (i >= stride)
            measure.crossings += (samples[i - stride] < 0) != (samples[i] < 0);
        energy += double(samples[i]) * samples[i];
    }
    measure.rms = n ? std::sqrt(energy / double(n)) : 0;
    return measure;
}

} // namespace hostios::testing
