#pragma once

#include "foundation/net/NetworkASync.h"
#include "gc/GCRootedMember.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace player {

class InputMediaStreamObject;
class MediaBufferSource;

// Makes a picked image's bytes readable for its InputMediaStream: a worker thread encodes the
// image (the source's load), then releases the bytes 8192 at a time, each step announced to
// the main thread with at most one announcement in flight; the worker waits until the main
// thread took note of a step before making the next. The main thread turns the announcements
// into "progress", "complete", "close" and "ioError" events on the stream.
//
// The reader is an operation of the player: the stream cancels it when it goes, and the
// registry deletes it once cancelled and no worker runs. While events may still be due, the
// reader holds the stream (a rooted, counted reference).
class MediaStreamReader final : public foundation::NetworkASync {
public:
    static constexpr uint32_t kStepBytes = 8192;

    MediaStreamReader(InputMediaStreamObject& stream, std::unique_ptr<MediaBufferSource> source);
    ~MediaStreamReader() override;

    // Starts a pass from byte 0 when closed: the worker loads the source (once) and steps.
    void start();
    // Asks the worker to stop; "close" follows.
    void close();
    // The stream goes: no more events, the worker stopped and the reader cancelled.
    void detach();

    bool isSourceLoaded();
    // The readable bytes: as many as the worker made available, at the read position.
    pondrak::bytes::ByteStore& readable();
    uint32_t bytesAvailable() { return readable().available(); }

    // The main thread's handling of an announcement.
    void onNotify();

    // foundation::NetworkASync
    void onCancel() override;
    void abort() override;
    void waitIdle(int remainingMs, int totalMs) override;

private:
    void run();
    // Lock held.
    void postNotify();
    // Holds the stream while an announcement, a stop or the loading may still make events.
    // Main thread only.
    void updateScriptReference();
    void stopWorker();

    InputMediaStreamObject* m_stream;
    std::unique_ptr<grumel::GCRootedMember<InputMediaStreamObject>> m_scriptReference;
    std::unique_ptr<MediaBufferSource> m_source;
    pondrak::bytes::ByteStore m_readable;

    std::mutex m_lock;
    std::condition_variable m_condition;
    bool m_stopRequested { false };
    bool m_loading { false };
    bool m_notifyPosted { false };
    bool m_workerWaiting { false };
    bool m_chunkPending { false };
    bool m_stopped { false };
    bool m_complete { false };
    bool m_failed { false };
    bool m_workerRunning { false };
    bool m_sourceLoaded { false };
    uint32_t m_bytesLoaded { 0 };
    uint32_t m_bytesTotal { 0 };

    bool m_closed { true };
    std::thread m_worker;
};

} // namespace player
