#include "platform/audio/AudioDevice.h"

#include <SDL2/SDL.h>

#include <dlfcn.h>

namespace platform::audio {

namespace {

void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) { }

// ALSA writes its own complaints on the error output before SDL reports the failure (on a
// machine without a sound card, eight lines about the "default" device each time a device
// opens), while the caller already has SDL's message and goes on without sound. Its message
// handler is set to one that says nothing; the library stays loaded, so SDL's use of it keeps
// the handler.
void quietAlsaMessages()
{
    static const bool quieted = [] {
        void* library = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
        if (!library)
            return false;
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        auto setHandler = reinterpret_cast<SetHandler>(::dlsym(library, "snd_lib_error_set_handler"));
        return setHandler && setHandler(&ignoreAlsaMessage) == 0;
    }();
    (void)quieted;
}

bool startAudio()
{
    quietAlsaMessages();
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

} // namespace

AudioDevice::AudioDevice(Callback callback, int sampleRate, int channels)
    : m_callback(std::move(callback))
    , m_sampleRate(sampleRate)
    , m_channels(channels)
{
}

std::vector<std::string> AudioDevice::captureDeviceNames()
{
    std::vector<std::string> names;
    if (!startAudio())
        return names;
    int count = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 1);
        names.push_back(name ? name : "");
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return names;
}

void AudioDevice::releaseThreadState()
{
    SDL_TLSCleanup();
}

std::unique_ptr<AudioDevice> AudioDevice::open(Direction direction, int sampleRate, int channels, int framesPerCallback,
    Callback callback, std::string& error, const std::string& deviceName)
{
    if (sampleRate <= 0 || channels < 1 || channels > 8 || framesPerCallback <= 0 || framesPerCallback > 65535) {
        error = "unsupported audio device format";
        return nullptr;
    }
    if (!startAudio()) {
        error = SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<AudioDevice> device(new AudioDevice(std::move(callback), sampleRate, channels));
    SDL_AudioSpec wanted {};
    wanted.freq = sampleRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.samples = static_cast<Uint16>(framesPerCallback);
    wanted.callback = &AudioDevice::pull;
    wanted.userdata = device.get();
    SDL_AudioSpec obtained {};
    // No changes allowed: SDL converts to what the hardware takes, so the callback always
    // sees the format asked for, in buffers of the size asked for.
    int capture = direction == Direction::Capture ? 1 : 0;
    device->m_device = SDL_OpenAudioDevice(deviceName.empty() ? nullptr : deviceName.c_str(), capture, &wanted, &obtained, 0);
    if (!device->m_device) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return device;
}

AudioDevice::~AudioDevice()
{
    // Closing waits for the callback to return.
    SDL_CloseAudioDevice(m_device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioDevice::pull(void* context, uint8_t* stream, int length)
{
    auto* device = static_cast<AudioDevice*>(context);
    device->m_callback(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(length) / sizeof(int16_t));
}

void AudioDevice::setPaused(bool paused)
{
    SDL_PauseAudioDevice(m_device, paused ? 1 : 0);
    m_paused = paused;
}

bool AudioDevice::isLost() const
{
    // A disconnected device reports stopped; an open one reports playing or paused.
    return SDL_GetAudioDeviceStatus(m_device) == SDL_AUDIO_STOPPED;
}

void AudioDevice::lock() { SDL_LockAudioDevice(m_device); }

void AudioDevice::unlock() { SDL_UnlockAudioDevice(m_device); }

} // namespace platform::audio
