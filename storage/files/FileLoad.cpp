#include "storage/files/FileLoad.h"

#include "platform/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace storage {

struct FileLoadReader::State {
    State(std::string path, AsyncPoster& poster, Deliver deliver)
        : path(std::move(path))
        , poster(poster)
        , deliver(std::move(deliver))
    {
    }

    // Waits until the owner took the last hand-over, then posts this one; false once stopped.
    bool handOver(const std::shared_ptr<State>& self, FileLoadHandOver handed)
    {
        {
            std::unique_lock<std::mutex> held(lock);
            condition.wait(held, [&] { return stopped || !pending; });
            if (stopped)
                return false;
            pending = true;
        }
        auto carried = std::make_shared<FileLoadHandOver>(std::move(handed));
        poster.post([self, carried] {
            {
                std::lock_guard<std::mutex> held(self->lock);
                self->pending = false;
                self->condition.notify_all();
            }
            // A copy: the owner may stop the reader, or let it go, from inside.
            Deliver deliver = self->deliver;
            if (deliver)
                deliver(*carried);
        });
        return true;
    }
    bool isStopped()
    {
        std::lock_guard<std::mutex> held(lock);
        return stopped;
    }

    const std::string path;
    AsyncPoster& poster;
    // Read and written on the owner's thread only.
    Deliver deliver;
    std::mutex lock;
    std::condition_variable condition;
    bool pending { false };
    bool stopped { false };
};

FileLoadReader::FileLoadReader(std::string path, AsyncPoster& poster, Deliver deliver)
    : m_state(std::make_shared<State>(std::move(path), poster, std::move(deliver)))
{
}

FileLoadReader::~FileLoadReader()
{
    stop();
    if (m_thread.joinable())
        m_thread.join();
}

bool FileLoadReader::start()
{
    try {
        m_thread = std::thread(threadMain, m_state);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void FileLoadReader::stop()
{
    {
        std::lock_guard<std::mutex> held(m_state->lock);
        m_state->stopped = true;
        m_state->condition.notify_all();
    }
    m_state->deliver = nullptr;
}

namespace {

// Reads count bytes at the file's offset; false on a failure or an early end.
bool readFully(int file, uint8_t* into, size_t count)
{
    while (count > 0) {
        ssize_t got = ::read(file, into, count);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        into += got;
        count -= size_t(got);
    }
    return true;
}

FileLoadHandOver failure()
{
    FileLoadHandOver failed;
    failed.failed = true;
    return failed;
}

} // namespace

void FileLoadReader::threadMain(std::shared_ptr<State> state)
{
    // Regular files only, opened without waiting: a FIFO would hold this thread, and the
    // player's end that waits for it, for as long as nobody writes to it.
    std::string refusal;
    int file = platform::openRegularFile(state->path, refusal);
    struct stat info {};
    if (file < 0 || ::fstat(file, &info) != 0 || uint64_t(info.st_size) > kFileLoadSizeLimit) {
        if (file >= 0)
            ::close(file);
        state->handOver(state, failure());
        return;
    }
    const uint64_t size = uint64_t(info.st_size);
    FileLoadHandOver first;
    first.fileSize = size;
    first.last = size == 0;
    uint64_t loaded = 0;
    bool going = state->handOver(state, std::move(first));
    while (going && loaded < size && !state->isStopped()) {
        FileLoadHandOver next;
        next.fileSize = size;
        next.bytes.resize(size_t(std::min<uint64_t>(kFileLoadChunkSize, size - loaded)));
        if (!readFully(file, next.bytes.data(), next.bytes.size())) {
            state->handOver(state, failure());
            break;
        }
        loaded += next.bytes.size();
        next.last = loaded == size;
        going = state->handOver(state, std::move(next));
    }
    ::close(file);
}

} // namespace storage
