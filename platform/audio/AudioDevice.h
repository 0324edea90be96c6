#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One SDL2 audio device of signed 16-bit interleaved samples, playback or capture. A playback
// device pulls: its callback fills the samples the device plays next (silence is the callback's
// to write). A capture device pushes: its callback reads what was just recorded. Callbacks run
// on SDL's audio thread, a whole device buffer (frames per callback × channels samples) at a
// time. A new device starts paused.
namespace platform::audio {

class AudioDevice {
public:
    enum class Direction { Playback, Capture };
    // samples: count interleaved samples to fill (playback) or read (capture).
    using Callback = std::function<void(int16_t* samples, size_t count)>;

    // The system's default device, or the one named; null with SDL's message when there is none.
    static std::unique_ptr<AudioDevice> open(Direction, int sampleRate, int channels, int framesPerCallback, Callback,
        std::string& error, const std::string& deviceName = {});
    // The names of the system's recording devices (none when audio cannot start).
    static std::vector<std::string> captureDeviceNames();
    // Frees what SDL keeps for the calling thread (its error text): a thread that SDL did not
    // make calls this once it is done with devices, before it ends.
    static void releaseThreadState();
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    // The device went away (unplugged, or its server stopped): it plays or records nothing
    // more, and only a new device brings sound back.
    bool isLost() const;

    // While locked the callback does not run; it is never called with the lock held.
    void lock();
    void unlock();

    int sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }

private:
    AudioDevice(Callback callback, int sampleRate, int channels);
    static void pull(void* context, uint8_t* stream, int length);

    Callback m_callback;
    uint32_t m_device { 0 };
    int m_sampleRate;
    int m_channels;
    bool m_paused { true };
};

} // namespace platform::audio
