#pragma once

#include <memory>
#include <string>

// The sound of a run recorded frame by frame: while it exists, the process mixer plays into a
// queue that takes one frame interval of sound for each frame played, and what it took can be
// written as a WAV file. The sound so follows the frames, however fast they are played.
namespace hostios {

class AudioRecording {
public:
    // Made before the application's first sound; the mixer made after it plays into it.
    AudioRecording();
    ~AudioRecording();
    AudioRecording(const AudioRecording&) = delete;
    AudioRecording& operator=(const AudioRecording&) = delete;

    // One frame played at the given rate: the mixer's next frame interval of sound is taken.
    void framePlayed(double frameRate);
    // The sound taken so far (44.1 kHz, 16-bit stereo); false with a message.
    bool write(const std::string& path, std::string& error) const;

    struct Taken;

private:
    std::shared_ptr<Taken> m_taken;
};

} // namespace hostios
