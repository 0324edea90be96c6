#pragma once

// The stream behind FileStream.openAsync. Its file work runs on an I/O thread of its own: the
// thread opens the file, reads ahead into a buffer the owner drains, and writes out the chunks
// the owner queues. What the thread finds out is carried to the owner's thread by one events
// message at a time (through a poster) and reported in a fixed order: an error, progress,
// output progress, completion of the read, close.

#include "storage/files/AsyncOperationWorker.h"
#include "storage/files/FileStreams.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace storage {

// What one delivery reports, in this order. A stream that reports an error or its close ends.
struct FileStreamEvents {
    int error { 0 };
    bool progress { false };
    uint64_t bytesLoaded { 0 };
    uint64_t bytesTotal { 0 };
    bool outputProgress { false };
    uint64_t bytesPending { 0 };
    uint64_t bytesQueued { 0 };
    bool complete { false };
    bool close { false };
    bool ends() const { return error != 0 || close; }
};

// Which events the owner listens for: the stream keeps asking for its owner only while
// something it would report has a listener.
enum FileStreamListener : uint32_t {
    kListensIOError = 1,
    kListensProgress = 2,
    kListensComplete = 4,
    kListensClose = 8,
};

class AsyncFileStream final : public FileStreamCore {
public:
    static constexpr int kThreadNotStarted = 3005;

    // deliver runs on the owner's thread for every events message, until the stream is
    // cancelled or destroyed.
    AsyncFileStream(std::string path, uint32_t flags, AsyncPoster& poster, std::function<void(const FileStreamEvents&)> deliver);
    // Waits for the thread, which finishes the queued writes first unless stopped.
    ~AsyncFileStream() override;

    // Starts the thread; one that cannot start is reported as error 3005.
    void start();
    // Nothing more is reported; queued writes are still written.
    void cancel();
    // The thread stops at its next step, leaving queued writes unwritten.
    void stopNow();

    // What the player's shutdown calls, with the milliseconds it has left, until it answers
    // that the thread has ended; usable after the stream is gone. The stream is cancelled:
    // nothing more is reported, and queued writes are still written until fewer than
    // kStopAtShutdownMillis remain, when the thread stops at its next step. Each call waits
    // at most kShutdownWaitMillis.
    static constexpr int kStopAtShutdownMillis = 2000;
    static constexpr int kShutdownWaitMillis = 50;
    std::function<bool(int remainingMillis)> shutdownWaiter();

    uint32_t bytesAvailable() override;
    int read(void* destination, uint32_t count) override;
    int write(const void* source, uint32_t count) override;
    int setPosition(uint64_t position) override;
    uint64_t position() override;
    int truncate() override;
    int close() override;
    void setReadAhead(uint64_t readAhead) override;

    // Whether the owner must be kept for what the stream will still do or report, given the
    // events it listens for (FileStreamListener bits).
    bool needsOwner(uint32_t listeners);

private:
    struct State;
    static void threadMain(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace storage
