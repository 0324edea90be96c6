#pragma once

// What publishing a stream to a server takes that both script engines' NetStream objects share
// (defined in NetStreamPublish.cpp, beside the script NetStream's publishing; the legacy
// NetStream's media uses them in script/LegacyNetStreamMedia.cpp): a camera's pictures coded as Spark video messages under the camera's settings, with the
// snapshot rules of attaching a camera; a microphone's packets stamped on the publish clock; and
// the way the messages leave, straight to the connection or, with a buffer time, through a
// publish queue that the connection's writer pulls.

#include "player/library/media/CameraEncoder.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace media {
class CoreCamera;
class MicrophoneInstance;
class QueuedMicrophoneConsumer;
}

namespace netconn {
class ConnectionClock;
class PublishQueue;
class PublishQueueHost;
}

namespace player {

// A camera's pictures as the video messages of a publishing stream.
class PublishedPictures {
public:
    PublishedPictures();
    ~PublishedPictures();
    PublishedPictures(const PublishedPictures&) = delete;
    PublishedPictures& operator=(const PublishedPictures&) = delete;

    // The snapshot time of attaching the camera: -1 (or any negative time) sends every picture,
    // 0 a single picture, a longer time one picture each time that much has passed. Each
    // snapshot is a key frame, so that it shows on its own whatever came before.
    void setSnapshotMilliseconds(int32_t milliseconds) { m_snapshotMilliseconds = milliseconds; }
    // The next picture starts the stream again with a key frame (a new publish); a stream of
    // snapshots takes its first one again.
    void restart();
    // The video message (frame kind and codec, then the Spark picture coded under the camera's
    // frame rate, bandwidth, quality and key frame interval; defaults without a camera) of the
    // picture (32-bit pixels, B, G, R, A in memory) arriving at the publish time. False when the
    // snapshot rules keep the picture back or it cannot be coded; message is then unchanged.
    bool encode(const uint8_t* pixels, int32_t width, int32_t height, const media::CoreCamera* camera, uint32_t publishTime,
        std::vector<uint8_t>& message);

private:
    bool takesPictureAt(uint32_t publishTime);

    CameraEncoder m_encoder;
    int32_t m_snapshotMilliseconds { -1 };
    bool m_snapshotTaken { false };
    uint32_t m_lastSnapshot { 0 };
};

// The packets of a microphone a stream publishes, handed over by the capture thread and taken on
// the main thread. Capture runs while some consumer holds the microphone: this one until it
// goes.
class PublishedSound {
public:
    explicit PublishedSound(std::shared_ptr<media::MicrophoneInstance> instance);
    ~PublishedSound();
    PublishedSound(const PublishedSound&) = delete;
    PublishedSound& operator=(const PublishedSound&) = delete;

    // The next packet sets the time base again (a new publish).
    void restart();
    // Drops what came so far.
    void discard();
    // The packets that came since the last take, each with the publish time it goes out at: the
    // first packet after a restart is stamped now, the ones after it keep the spacing they were
    // captured with. An empty packet marks a pause in the sound and sends nothing; while the
    // stream does not send, everything that came is dropped.
    void send(bool sending, int64_t now, const std::function<void(const std::vector<uint8_t>& payload, uint64_t time)>& out);

private:
    std::unique_ptr<media::QueuedMicrophoneConsumer> m_consumer;
    bool m_hasBase { false };
    int64_t m_base { 0 };
};

// Where the published audio and video of a server's stream go: without a buffer time straight to
// the connection (an RTMP connection's writer, or the stream's flows over "rtmfp:"), with one
// through a publish queue the connection pulls, which drops what lags too far behind.
class PublishedMediaOutput {
public:
    PublishedMediaOutput();
    ~PublishedMediaOutput();
    PublishedMediaOutput(const PublishedMediaOutput&) = delete;
    PublishedMediaOutput& operator=(const PublishedMediaOutput&) = delete;

    void send(netconn::PublishQueueHost& host, uint32_t streamId, uint8_t type, const std::vector<uint8_t>& bytes, uint32_t time,
        uint32_t bufferTimeMs);
    // The queue's statuses due ("NetStream.Buffer.Full", "NetStream.Buffer.Empty"), oldest first.
    std::vector<const char*> notifyStep();
    // The queue leaves the connection (null: the connection is gone), dropping what waits in it.
    void release(netconn::PublishQueueHost* host);

private:
    std::shared_ptr<netconn::ConnectionClock> m_clock;
    std::shared_ptr<netconn::PublishQueue> m_queue;
};

} // namespace player
