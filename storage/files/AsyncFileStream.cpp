/*
 * Does a file's reading and writing on a thread of its own while the owner works on memory buffers
 * under one lock. Writes and truncations queue up as chunks, which the thread writes out before it
 * closes or reads ahead. Results gather as due flags until a posted call to deliverEvents turns
 * them into one report for the owner. The stream, the thread and the posted calls share ownership
 * of the state, so it lives until the last of them lets go.
 */
#include "storage/files/AsyncFileStream.h"

#include "foundation/files/CTFile.h"
#include "foundation/files/CTFileManager.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace storage {

namespace {

// Bytes asked for by one read, and the size of the thread's buffer on its stack.
constexpr size_t kReadStep = 8192;
// Checked before joining: a chunk of 8192 bytes still takes a whole further write, one of 8193
// does not.
constexpr size_t kChunkJoinLimit = 8192;
// The most written between two progress reports: 150000 bytes go out as 65536, 65536 and 18928.
constexpr size_t kWritePiece = 65536;
// Reports the owner has not picked up before the thread waits for a delivery.
constexpr int kUndeliveredReports = 3;

// Bytes for one place in the file. The position is ignored in append mode, where the thread seeks
// to the end. With no data and truncateAfter set, it is a bare truncation at the position.
struct WriteChunk {
    uint64_t position { 0 };
    std::vector<uint8_t> data;
    bool truncateAfter { false };
};

} // namespace

// Everything the owner and the thread share; each field only under the lock.
struct AsyncFileStream::State {
    State(std::string path, uint32_t flags, AsyncPoster& poster, std::function<void(const FileStreamEvents&)> deliver)
        : path(std::move(path))
        , flags(flags)
        , poster(poster)
        , deliver(std::move(deliver))
    {
    }

    // The path and the flags do not change after construction, so the thread reads them without
    // the lock.
    const std::string path;
    const uint32_t flags;
    AsyncPoster& poster;
    // Null once the stream is cancelled or has made its last report; a delivery that finds it null
    // tells nothing.
    std::function<void(const FileStreamEvents&)> deliver;

    std::mutex lock;
    std::condition_variable condition;
    // Holds the file's bytes from bufferStart on, so bufferStart plus its size is where the next
    // read begins.
    std::deque<uint8_t> readBuffer;
    std::deque<WriteChunk> chunks;
    // Counts all bytes ever given to write, whereas pendingBytes falls as the thread writes them
    // out.
    uint64_t totalQueued { 0 };
    uint64_t pendingBytes { 0 };
    uint64_t bytesTotal { 0 };
    // The owner's position in the file: read, write and setPosition move it, the thread does not.
    uint64_t bufferStart { 0 };
    // Compared before each read, so one step can take the buffer past it. The initial maximum
    // means no limit.
    uint64_t readAhead { UINT64_MAX };
    bool closeRequested { false };
    bool eof { false };
    // Lets the thread read ahead. A read-only stream has it from opening; in update mode a
    // delivery sets it and writing clears it.
    bool readWanted { false };
    bool opening { true };
    // A delivery is posted and has not begun. It keeps deliveries from piling up in the poster.
    bool messagePending { false };
    bool threadWaiting { false };
    bool noEvents { false };
    // Ends the thread without writing the chunks still queued, unlike closeRequested.
    bool stopNow { false };
    // The due flags hold what the next delivery will tell; reports of the same kind made before
    // then merge into one.
    bool progressDue { false };
    bool closeDue { false };
    bool completeDue { false };
    bool outputProgressDue { false };
    int errorDue { 0 };
    int undelivered { 0 };
    bool threadRunning { false };

    bool isUpdate() const { return (flags & kStreamRead) && (flags & kStreamWrite); }

    // With the lock held.
    void postEvents(const std::shared_ptr<State>& self)
    {
        // Nothing is lost when a delivery is already pending: it takes whatever flags are set by
        // the time it runs.
        if (messagePending || noEvents)
            return;
        messagePending = true;
        // The posted call holds the state, so it may run after the stream is destroyed.
        poster.post([self] { self->deliverEvents(); });
    }

    // A progress report is due: after kUndeliveredReports reports the owner has not picked up,
    // the thread waits once for a delivery. With the lock held.
    void reportProgress(const std::shared_ptr<State>& self, bool& due, std::unique_lock<std::mutex>& held)
    {
        if (due && messagePending) {
            // With a delivery pending, the first three further reports only count up from 0, 1 and
            // 2; the fourth finds 3 and waits. This slows the thread down to an owner who falls
            // behind.
            if (undelivered++ >= kUndeliveredReports) {
                threadWaiting = true;
                condition.wait(held);
                threadWaiting = false;
            }
            // The flag is already set, and the delivery will read the totals as they stand then.
            return;
        }
        due = true;
        undelivered = 0;
        postEvents(self);
    }

    void deliverEvents()
    {
        // The report is built under the lock and handed over after its release, because the
        // owner's function may call read or write, which take the same lock.
        FileStreamEvents events;
        std::function<void(const FileStreamEvents&)> target;
        {
            std::lock_guard<std::mutex> held(lock);
            messagePending = false;
            if (!deliver || noEvents)
                return;
            // In update mode reading ahead starts, and starts again after writes, once the
            // queue is written out and a delivery has run.
            if (isUpdate() && !readWanted && chunks.empty()) {
                readWanted = true;
                condition.notify_all();
            }
            if (errorDue) {
                // An error is told alone; progress and completion still due are dropped.
                events.error = errorDue;
                errorDue = 0;
                progressDue = completeDue = outputProgressDue = false;
            } else {
                bool buffered = !readBuffer.empty();
                // Progress needs bytes to read or a completion beside it. An empty file therefore
                // reports completion alone, and progress whose bytes the owner has already read is
                // dropped unless the end was reached.
                if ((progressDue && (buffered || completeDue)) || (completeDue && buffered)) {
                    events.progress = true;
                    // Counts from the start of the file: after 100 of 8192 loaded bytes are read,
                    // 100 + 8092 still gives 8192.
                    events.bytesLoaded = bufferStart + readBuffer.size();
                    events.bytesTotal = bytesTotal;
                }
                progressDue = false;
                if (outputProgressDue) {
                    events.outputProgress = true;
                    events.bytesPending = pendingBytes;
                    events.bytesQueued = totalQueued;
                    outputProgressDue = false;
                }
                events.complete = std::exchange(completeDue, false);
                events.close = std::exchange(closeDue, false);
            }
            if (threadWaiting)
                condition.notify_all();
            target = deliver;
            // After the last report the function is dropped, so a delivery still to come returns
            // early; target keeps it alive for this call.
            if (events.ends())
                deliver = nullptr;
        }
        target(events);
    }
};

AsyncFileStream::AsyncFileStream(
    std::string path, uint32_t flags, AsyncPoster& poster, std::function<void(const FileStreamEvents&)> deliver)
    : FileStreamCore(flags)
    , m_state(std::make_shared<State>(std::move(path), flags, poster, std::move(deliver)))
{
}

AsyncFileStream::~AsyncFileStream()
{
    {
        std::lock_guard<std::mutex> held(m_state->lock);
        // From here no delivery reaches the owner. The thread still writes out its queue, as it
        // looks at closeRequested only when no chunk is left.
        m_state->deliver = nullptr;
        m_state->noEvents = true;
        m_state->closeRequested = true;
        m_state->condition.notify_all();
    }
    // Joined after the lock is released, since the thread needs the lock to finish.
    if (m_thread.joinable())
        m_thread.join();
}

void AsyncFileStream::start()
{
    std::lock_guard<std::mutex> held(m_state->lock);
    m_state->opening = true;
    if (m_state->isUpdate())
        m_state->postEvents(m_state);
    // std::thread throws when no thread can be started. The failure then reaches the owner through
    // a delivery, like a failed opening.
    try {
        m_state->threadRunning = true;
        m_thread = std::thread(threadMain, m_state);
    } catch (const std::system_error&) {
        m_state->threadRunning = false;
        m_state->opening = false;
        m_state->errorDue = kThreadNotStarted;
        m_state->postEvents(m_state);
    }
}

void AsyncFileStream::cancel()
{
    // Like destruction but without waiting: queued chunks are still written, and the destructor
    // joins the thread later.
    std::lock_guard<std::mutex> held(m_state->lock);
    m_state->deliver = nullptr;
    m_state->noEvents = true;
    m_state->closeRequested = true;
    m_state->condition.notify_all();
    markClosed();
}

std::function<bool(int)> AsyncFileStream::shutdownWaiter()
{
    // The returned function holds the state itself, so it can be called after the stream is gone.
    std::shared_ptr<State> state = m_state;
    return [state](int remainingMillis) {
        std::unique_lock<std::mutex> held(state->lock);
        // Cancelled, as a stream whose object goes: it writes out its queue and ends.
        state->deliver = nullptr;
        state->noEvents = true;
        state->closeRequested = true;
        // With little time left, the chunks still queued are given up so that the thread can end.
        if (remainingMillis < kStopAtShutdownMillis)
            state->stopNow = true;
        state->condition.notify_all();
        // Waits for a limited time and answers whether the thread has ended, so the caller can try
        // again with less time remaining. A thread that was never started counts as ended.
        state->condition.wait_for(held, std::chrono::milliseconds(kShutdownWaitMillis), [&] { return !state->threadRunning; });
        return !state->threadRunning;
    };
}

void AsyncFileStream::stopNow()
{
    std::lock_guard<std::mutex> held(m_state->lock);
    m_state->noEvents = true;
    // Seen between steps: a chunk the thread has already taken is still written in full.
    m_state->stopNow = true;
    m_state->condition.notify_all();
}

uint32_t AsyncFileStream::bytesAvailable()
{
    std::lock_guard<std::mutex> held(m_state->lock);
    return uint32_t(std::min<size_t>(m_state->readBuffer.size(), UINT32_MAX));
}

int AsyncFileStream::read(void* destination, uint32_t count)
{
    std::lock_guard<std::mutex> held(m_state->lock);
    State& state = *m_state;
    // All or nothing: with fewer bytes buffered than asked for, none are taken, even if the file
    // holds more that has not been read yet.
    if (state.readBuffer.size() < count)
        return kStreamEndOfFile;
    bool wasFull = state.readAhead <= state.readBuffer.size();
    std::copy_n(state.readBuffer.begin(), count, static_cast<uint8_t*>(destination));
    state.readBuffer.erase(state.readBuffer.begin(), state.readBuffer.begin() + count);
    state.bufferStart += count;
    // The thread sleeps while the buffer is at its limit. With a limit of 1000 and 8192 bytes
    // buffered, reading 7000 leaves 1192 and wakes nobody; reading 200 more leaves 992 and does.
    if (wasFull && state.readAhead > state.readBuffer.size())
        state.condition.notify_all();
    return 0;
}

int AsyncFileStream::write(const void* source, uint32_t count)
{
    if (count == 0)
        return 0;
    std::lock_guard<std::mutex> held(m_state->lock);
    State& state = *m_state;
    bool wasEmpty = state.chunks.empty();
    bool append = state.flags & kStreamAppend;
    uint64_t at = state.bufferStart;
    if (!append) {
        // The written bytes replace what was read ahead of them.
        size_t dropped = std::min<size_t>(count, state.readBuffer.size());
        state.readBuffer.erase(state.readBuffer.begin(), state.readBuffer.begin() + long(dropped));
        // Moves by the full count, even past the buffered bytes. With 10 buffered, writing 4 drops
        // 4 and the other 6 still match the new position.
        state.bufferStart += count;
    }
    // Joins only bytes that directly follow the last chunk: 100 bytes at 0 take a write at 100.
    // After a truncation a new chunk must start, or the cut would come after the later bytes.
    bool joins = !state.chunks.empty() && !state.chunks.back().truncateAfter
        && state.chunks.back().data.size() <= kChunkJoinLimit
        && (append || state.chunks.back().position + state.chunks.back().data.size() == at);
    if (!joins)
        state.chunks.push_back(WriteChunk { at, {}, false });
    const auto* bytes = static_cast<const uint8_t*>(source);
    state.chunks.back().data.insert(state.chunks.back().data.end(), bytes, bytes + count);
    state.totalQueued += count;
    state.pendingBytes += count;
    // The thread does not enter its main wait while chunks are queued, so only the first one has
    // to wake it.
    if (wasEmpty)
        state.condition.notify_all();
    return 0;
}

int AsyncFileStream::setPosition(uint64_t position)
{
    if (flags() & kStreamAppend)
        return kStreamIncorrectSequence;
    std::lock_guard<std::mutex> held(m_state->lock);
    State& state = *m_state;
    // The unsigned difference read as signed tells the direction: from 500 to 200 gives -300,
    // which empties the buffer. From 0 to 100 with 8192 bytes buffered, 100 are dropped and 8092
    // kept.
    int64_t ahead = int64_t(position - state.bufferStart);
    if (ahead >= 1 && uint64_t(ahead) < state.readBuffer.size()) {
        state.readBuffer.erase(state.readBuffer.begin(), state.readBuffer.begin() + ahead);
        state.progressDue = true;
        state.postEvents(m_state);
    } else {
        state.readBuffer.clear();
    }
    // Lets the thread read again from the new place, and withdraws a completion not yet delivered,
    // which belonged to the old one.
    state.eof = false;
    state.completeDue = false;
    state.bufferStart = position;
    state.condition.notify_all();
    if (state.isUpdate())
        state.postEvents(m_state);
    return 0;
}

uint64_t AsyncFileStream::position()
{
    std::lock_guard<std::mutex> held(m_state->lock);
    return m_state->bufferStart;
}

int AsyncFileStream::truncate()
{
    std::lock_guard<std::mutex> held(m_state->lock);
    State& state = *m_state;
    bool wasEmpty = state.chunks.empty();
    bool joins = !state.chunks.empty() && state.chunks.back().position + state.chunks.back().data.size() == state.bufferStart;
    // If the last chunk ends at the position, the cut is attached to it; otherwise an empty chunk
    // carries it there, in order with the writes.
    if (!joins)
        state.chunks.push_back(WriteChunk { state.bufferStart, {}, false });
    state.chunks.back().truncateAfter = true;
    if (wasEmpty)
        state.condition.notify_all();
    return 0;
}

int AsyncFileStream::close()
{
    std::lock_guard<std::mutex> held(m_state->lock);
    // Returns at once. The thread writes out its queue, closes the file and then reports the
    // close.
    m_state->closeRequested = true;
    m_state->condition.notify_all();
    markClosed();
    return 0;
}

void AsyncFileStream::setReadAhead(uint64_t readAhead)
{
    std::lock_guard<std::mutex> held(m_state->lock);
    m_state->readAhead = readAhead;
    // A raised limit may let a sleeping thread read on.
    m_state->condition.notify_all();
}

bool AsyncFileStream::needsOwner(uint32_t listeners)
{
    std::lock_guard<std::mutex> held(m_state->lock);
    const State& state = *m_state;
    if (state.noEvents)
        return false;
    // Holds whatever the owner listens to: a delivery, queued bytes or the opening is still
    // outstanding.
    if (state.messagePending || !state.chunks.empty() || state.opening)
        return true;
    constexpr uint32_t others = kListensIOError | kListensProgress | kListensComplete;
    if ((listeners & kListensClose) && (state.closeRequested || state.closeDue))
        return true;
    if (!(listeners & others))
        return false;
    // With the buffer at its limit or the end reached, the thread reads nothing more by itself, so
    // no further read events will come.
    return (state.flags & kStreamRead) && !state.eof && state.readBuffer.size() < state.readAhead;
}

// Opens the file, then takes one step per round: stop, write a chunk, close, read a block, or
// sleep. That order lets a close wait for queued writes, and reading ahead see what was written.
// Seeks, reads and writes run with the lock released, so the owner can go on using the buffers.
// The state is passed by value, so it outlives the stream object.
void AsyncFileStream::threadMain(std::shared_ptr<State> state)
{
    // Tells a shutdown waiting for the thread that it has ended; destroyed last, once the
    // file is closed and the lock released.
    struct Ending {
        State& state;
        ~Ending()
        {
            std::lock_guard<std::mutex> held(state.lock);
            state.threadRunning = false;
            state.condition.notify_all();
        }
    } ending { *state };
    foundation::CTFileManager manager;
    foundation::GlimtFileString path = foundation::GlimtFileString::GlimtFileStringUTF8(state->path.c_str());
    if (state->flags & kStreamWrite)
        foundation::createParentDirectory(manager, path);
    std::unique_ptr<foundation::CTFile> file(manager.openFileChecked(path, state->flags));
    std::unique_lock<std::mutex> held(state->lock);
    state->opening = false;
    if (!file) {
        int error = manager.getLastError();
        // A zero errorDue means no error, so a failure without a code is given kStreamIOError.
        if (!state->noEvents)
            state->errorDue = error ? error : kStreamIOError;
        state->postEvents(state);
        return;
    }
    state->readWanted = (state->flags & kStreamRead) && !(state->flags & kStreamWrite);
    if (state->flags & kStreamRead) {
        int64_t size = 0;
        file->getSize(size);
        state->bytesTotal = uint64_t(size);
    }
    // In update mode this delivery is what starts reading ahead, even with nothing to report.
    state->postEvents(state);
    auto failure = [&] {
        int code = file->getError();
        return code ? code : kStreamIOError;
    };
    int error = 0;
    while (true) {
        if (state->stopNow)
            break;
        if (!state->chunks.empty()) {
            // Taken off the queue before unlocking, so the owner's next write cannot join a chunk
            // that is being written.
            WriteChunk chunk = std::move(state->chunks.front());
            state->chunks.pop_front();
            held.unlock();
            int64_t reached = 0;
            // Append mode seeks to the end for each chunk, wherever the owner's position is.
            bool placed = (state->flags & kStreamAppend) ? file->seek(0, foundation::SeekOrigin::End, reached)
                                                         : file->seek(int64_t(chunk.position), foundation::SeekOrigin::Start, reached);
            if (!placed) {
                error = failure();
                held.lock();
                break;
            }
            size_t done = 0;
            bool failed = false;
            while (done < chunk.data.size()) {
                size_t piece = std::min(kWritePiece, chunk.data.size() - done);
                if (!file->writeGuarded(chunk.data.data() + done, piece)) {
                    failed = true;
                    break;
                }
                done += piece;
                held.lock();
                // Writing moves the file on from reading, so reading ahead pauses until the queue
                // is empty and a delivery has run.
                state->readWanted = false;
                state->pendingBytes -= piece;
                state->reportProgress(state, state->outputProgressDue, held);
                held.unlock();
            }
            if (failed) {
                error = failure();
                held.lock();
                // A failed write ends the loop, and the chunks still queued are not written.
                break;
            }
            if (chunk.truncateAfter)
                file->truncate();
            held.lock();
            state->readWanted = false;
            continue;
        }
        if (state->closeRequested)
            break;
        if (state->readWanted && !state->eof && state->readBuffer.size() < state->readAhead) {
            // Worked out afresh for each read, so the thread follows the owner's position wherever
            // it moves.
            uint64_t offset = state->bufferStart + state->readBuffer.size();
            held.unlock();
            int64_t reached = 0;
            uint8_t bytes[kReadStep];
            size_t count = 0;
            // A seek that fails (a position past what the file system can address) is an I/O
            // error, not the end of the file: the script would take a truncated read for a
            // whole one.
            bool placed
                = offset <= uint64_t(INT64_MAX) && file->seek(int64_t(offset), foundation::SeekOrigin::Start, reached);
            bool readOk = placed && file->read(bytes, sizeof(bytes), count);
            held.lock();
            if (!readOk) {
                error = failure();
                break;
            }
            if (count == 0) {
                // Reading no bytes means the end of the file. It stays so until setPosition clears
                // it.
                state->eof = true;
                state->completeDue = true;
                state->postEvents(state);
                continue;
            }
            // Bytes that no longer continue the buffer (the position moved) are dropped.
            if (offset == state->bufferStart + state->readBuffer.size()) {
                state->readBuffer.insert(state->readBuffer.end(), bytes, bytes + count);
                state->reportProgress(state, state->progressDue, held);
            }
            continue;
        }
        // In update mode only a delivery turns readWanted back on, so one is requested before
        // sleeping.
        if ((state->flags & kStreamWrite) && !state->readWanted)
            state->postEvents(state);
        // Each wake goes back to the top of the loop and checks everything anew, so a needless one
        // does no harm.
        state->condition.wait(held);
    }
    held.unlock();
    // The file is closed before the close is reported, so an owner told of it finds the file
    // released.
    file.reset();
    held.lock();
    if (!state->noEvents) {
        // The thread's last report is either the error or the close, not both.
        if (error)
            state->errorDue = error;
        else
            state->closeDue = true;
        state->postEvents(state);
    }
}

} // namespace storage
