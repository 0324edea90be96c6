#pragma once

// A stream's sound played through the host's voice-processing output instead of a channel of
// the process mixer. While the enhanced (echo-cancelling) microphone is in use, what a stream
// plays has to pass through the voice unit, so that its echo canceller hears it; the host
// installs the maker of that output and the rule that says when a stream's sound takes it.
// Without an installed host every stream's sound stays on the mixer.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace media {

// What a voice output plays: the stream's queued sound, 16-bit interleaved samples.
class StreamVoiceSource {
public:
    virtual ~StreamVoiceSource() = default;
    // The rate and channel count of the queued sound, fixed from the first block on.
    virtual int32_t voiceRate() const = 0;
    virtual int32_t voiceChannels() const = 0;
    // The output's thread: copies up to `frames` frames of the sound due next into out; the
    // frames copied, 0 when nothing is queued.
    virtual size_t takeVoiceFrames(int16_t* out, size_t frames) = 0;
};

// The host's output of one stream's sound. Made, started and destroyed on the main thread;
// once destroyed it never reads its source again.
class StreamVoiceOutput {
public:
    virtual ~StreamVoiceOutput() = default;
    // False with the device's message when it cannot play.
    virtual bool start(std::string& error) = 0;
};

// The process's voice output for stream sound, as the host installs it.
class StreamVoiceOutputs {
public:
    // Whether a stream of a player at this API level plays through the voice output now.
    using Choice = std::function<bool(int32_t apiLevel)>;
    // A voice output for the source; null when it cannot play that sound.
    using Factory = std::function<std::unique_ptr<StreamVoiceOutput>(StreamVoiceSource&)>;

    // Empty functions take the voice output away again.
    static void install(Choice choice, Factory factory);
    static bool wanted(int32_t apiLevel);
    static std::unique_ptr<StreamVoiceOutput> make(StreamVoiceSource& source);
};

} // namespace media
