#include "host_ios/app/launcher/AudioRecording.h"

#include "host_ios/runtime/ZKTPlayer.h"
#include "platform/audio/AudioQueue.h"
#include "platform/audio/WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <vector>

namespace hostios {

using platform::audio::AudioFormat;
using platform::audio::AudioQueue;
using platform::audio::NullAudioQueue;

// What the queues took, kept by the recording and by each queue: the mixer may replace its
// queue, or outlive the recording.
struct AudioRecording::Taken {
    std::mutex lock;
    NullAudioQueue* queue { nullptr };
    std::vector<char> sound; // what was taken, silence where the mixer had nothing queued
    double owedFrames { 0 };
};

namespace {

// The mixer's queue: it plays only when the recording takes a frame's sound.
class RecordingQueue final : public NullAudioQueue {
public:
    RecordingQueue(std::shared_ptr<AudioRecording::Taken> taken, BufferDone done)
        : NullAudioQueue(AudioFormat {}, std::move(done))
        , m_taken(std::move(taken))
    {
    }
    ~RecordingQueue() override
    {
        std::lock_guard<std::mutex> guard(m_taken->lock);
        if (m_taken->queue == this)
            m_taken->queue = nullptr;
    }

private:
    std::shared_ptr<AudioRecording::Taken> m_taken;
};

} // namespace

AudioRecording::AudioRecording()
    : m_taken(std::make_shared<Taken>())
{
    std::shared_ptr<Taken> taken = m_taken;
    runtime::ZKTPlayer::setAudioQueueFactory([taken](AudioQueue::BufferDone done, std::string&) -> std::unique_ptr<AudioQueue> {
        auto queue = std::make_unique<RecordingQueue>(taken, std::move(done));
        std::lock_guard<std::mutex> guard(taken->lock);
        taken->queue = queue.get();
        return queue;
    });
}

AudioRecording::~AudioRecording() { runtime::ZKTPlayer::setAudioQueueFactory({}); }

void AudioRecording::framePlayed(double frameRate)
{
    AudioFormat format;
    NullAudioQueue* queue = nullptr;
    size_t bytes = 0;
    {
        std::lock_guard<std::mutex> guard(m_taken->lock);
        m_taken->owedFrames += format.sampleRate / std::max(frameRate, 1.0);
        size_t frames = size_t(std::floor(m_taken->owedFrames));
        m_taken->owedFrames -= double(frames);
        bytes = frames * size_t(format.bytesPerFrame);
        queue = m_taken->queue;
    }
    // The queue hands its played buffers back to the mixer on this thread, which refills them.
    size_t before = queue ? queue->played().size() : 0;
    if (queue && bytes)
        queue->play(bytes);
    std::lock_guard<std::mutex> guard(m_taken->lock);
    size_t taken = 0;
    if (queue) {
        const std::vector<char>& played = queue->played();
        taken = played.size() - before;
        m_taken->sound.insert(m_taken->sound.end(), played.begin() + std::ptrdiff_t(before), played.end());
    }
    m_taken->sound.resize(m_taken->sound.size() + (bytes - std::min(bytes, taken)), 0);
}

bool AudioRecording::write(const std::string& path, std::string& error) const
{
    std::lock_guard<std::mutex> guard(m_taken->lock);
    AudioFormat format;
    return platform::audio::writePcmWav(path, m_taken->sound.data(), m_taken->sound.size(), format.sampleRate, format.channels, error);
}

} // namespace hostios
