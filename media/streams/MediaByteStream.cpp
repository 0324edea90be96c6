/*
 * Gives media code one seekable byte stream over either memory chunks or a file. `lock` and
 * `unlock` bracket a user's turn and can carry the stream position from one turn to the next
 * through a saved position. The memory stream keeps its own position and size and allocates chunks
 * as writes reach them. The file streams share a base that forwards to an open file and deletes it
 * on close, and they differ in how `open` obtains that file.
 */
#include "media/streams/MediaByteStream.h"

#include "foundation/files/CTFile.h"
#include "foundation/files/CTFileManager.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace media {

MediaByteStream::MediaByteStream() = default;
MediaByteStream::~MediaByteStream() = default;

void MediaByteStream::lock(bool restorePosition)
{
    m_lock.enter();
    if (!restorePosition)
        return;
    int64_t position = 0;
    // A negative saved position means none has been kept yet: this turn then records where the
    // stream stands instead of moving it. Later turns seek back to the saved place.
    if (m_savedPosition < 0) {
        if (tell(position))
            m_savedPosition = position;
        return;
    }
    seek(m_savedPosition, kSeekAbsolute, position);
}

void MediaByteStream::unlock(bool savePosition)
{
    int64_t position = 0;
    // Taken while the lock is still held, so that no other holder can have moved the stream in
    // between.
    if (savePosition && tell(position))
        m_savedPosition = position;
    m_lock.leaveLevel();
    m_lock.unlock();
}

// Pure arithmetic with no clamping: with size 100, an offset of -10 from the end gives 90, and
// -120 gives -20. An unknown origin leaves the position where it is.
int64_t MediaByteStream::seekTarget(int64_t offset, int32_t whence, int64_t position, int64_t size)
{
    switch (whence) {
    case kSeekCurrent:
        return position + offset;
    case kSeekAbsolute:
        return offset;
    case kSeekFromEnd:
        return size + offset;
    default:
        return position;
    }
}

ChunkedMemoryStream::ChunkedMemoryStream() = default;
ChunkedMemoryStream::~ChunkedMemoryStream() = default;

bool ChunkedMemoryStream::open()
{
    m_open = true;
    return true;
}

bool ChunkedMemoryStream::seek(int64_t offset, int32_t whence, int64_t& newPosition)
{
    // A target beyond the end lands on the end; a negative one is kept, and reads and writes
    // there do nothing.
    m_position = std::min(seekTarget(offset, whence, m_position, m_size), m_size);
    newPosition = m_position;
    return true;
}

bool ChunkedMemoryStream::read(void* buffer, uint64_t length, uint64_t& count)
{
    count = 0;
    // Reading at the end is a success with a count of 0, not a failure.
    if (length == 0 || m_position < 0 || m_position >= m_size)
        return true;
    uint64_t available = uint64_t(m_size - m_position);
    uint64_t total = std::min(length, available);
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < total) {
        uint64_t at = uint64_t(m_position) + done;
        uint64_t inChunk = at % kChunkSize;
        // Stops each copy at the chunk's edge. With 10 bytes left in the chunk and 25 wanted, this
        // pass takes 10 and the next starts at offset 0 of the following chunk.
        uint64_t n = std::min(total - done, kChunkSize - inChunk);
        // The chunk needs no null check: `seek` never goes beyond the end, so writes leave no gaps
        // and each chunk below the size has been allocated.
        std::memcpy(out + done, m_chunks[at / kChunkSize].get() + inChunk, n);
        done += n;
    }
    m_position += int64_t(total);
    // The count is a 32-bit quantity: a larger single read reports the largest one and fails.
    constexpr uint64_t kLargest = std::numeric_limits<uint32_t>::max();
    if (total > kLargest) {
        count = kLargest;
        return false;
    }
    count = total;
    return true;
}

bool ChunkedMemoryStream::write(const void* buffer, uint64_t length)
{
    if (length == 0 || m_position < 0)
        return true;
    // Testing the length first keeps the subtraction from wrapping, and no sum is formed that
    // could overflow. A write that does not fit is refused whole, before any byte is stored.
    if (length > kCapacity || uint64_t(m_position) > kCapacity - length)
        return false;
    const auto* in = static_cast<const uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < length) {
        uint64_t at = uint64_t(m_position) + done;
        uint64_t inChunk = at % kChunkSize;
        uint64_t n = std::min(length - done, kChunkSize - inChunk);
        std::unique_ptr<uint8_t[]>& chunk = m_chunks[at / kChunkSize];
        // The new bytes are left uninitialised; reads stop at the size, which covers only bytes
        // already written.
        if (!chunk)
            chunk.reset(new uint8_t[kChunkSize]);
        std::memcpy(chunk.get() + inChunk, in + done, n);
        done += n;
    }
    m_position += int64_t(length);
    // Writing inside the stored range (after a seek back) keeps the bytes after it.
    m_size = std::max(m_size, m_position);
    return true;
}

bool ChunkedMemoryStream::tell(int64_t& position)
{
    position = m_position;
    // A negative position is reported as a failure, so `lock` and `unlock` do not save it.
    return m_position >= 0;
}

bool ChunkedMemoryStream::size(int64_t& size)
{
    size = m_size;
    return m_size >= 0;
}

FileBackedStream::FileBackedStream(foundation::CTFileManager* files)
    : m_files(files)
{
}

FileBackedStream::~FileBackedStream()
{
    closeFile();
}

void FileBackedStream::closeFile()
{
    m_lock.enter();
    // Deleting null does nothing, so closing twice, or without ever opening, is harmless. Clearing
    // the pointer is what lets `open` obtain a file again.
    delete m_file;
    m_file = nullptr;
    m_lock.leaveLevel();
    m_lock.unlock();
}

bool FileBackedStream::seek(int64_t offset, int32_t whence, int64_t& newPosition)
{
    newPosition = -1;
    if (!m_file)
        return false;
    // An unknown origin moves nothing and reports the current position, matching `seekTarget`.
    if (whence != kSeekCurrent && whence != kSeekAbsolute && whence != kSeekFromEnd)
        return m_file->getPosition(newPosition);
    foundation::SeekOrigin origin = whence == kSeekAbsolute ? foundation::SeekOrigin::Start
        : whence == kSeekFromEnd                            ? foundation::SeekOrigin::End
                                                            : foundation::SeekOrigin::Current;
    return m_file->seek(offset, origin, newPosition);
}

bool FileBackedStream::read(void* buffer, uint64_t length, uint64_t& count)
{
    count = 0;
    if (!m_file)
        return false;
    size_t done = 0;
    bool ok = m_file->read(buffer, size_t(length), done);
    // Set even when the read fails, so the caller sees the count the file reported.
    count = done;
    return ok;
}

bool FileBackedStream::tell(int64_t& position)
{
    position = -1;
    return m_file && m_file->getPosition(position);
}

bool FileBackedStream::size(int64_t& size)
{
    size = 0;
    return m_file && m_file->getSize(size);
}

MediaFileStream::MediaFileStream(const foundation::GlimtFileString& path, foundation::CTFileManager* files)
    : FileBackedStream(files)
    , m_path(path)
{
}

MediaFileStream::~MediaFileStream() = default;

bool MediaFileStream::open()
{
    m_lock.enter();
    // Opening an already open stream keeps its file and reports success.
    if (!m_file)
        m_file = m_files->openForRead(m_path);
    bool opened = m_file != nullptr;
    m_lock.leaveLevel();
    m_lock.unlock();
    return opened;
}

TempFileStream::TempFileStream(foundation::CTFileManager* files)
    : FileBackedStream(files)
{
}

TempFileStream::~TempFileStream() = default;

bool TempFileStream::open()
{
    m_lock.enter();
    if (!m_file)
        m_file = m_files->openTemporaryFile();
    bool opened = m_file != nullptr;
    m_lock.leaveLevel();
    m_lock.unlock();
    return opened;
}

bool TempFileStream::write(const void* buffer, uint64_t length)
{
    return m_file && m_file->write(buffer, size_t(length));
}

bool TempFileStream::reset()
{
    // A stream that was never opened has nothing to discard, so no temporary file is made for it.
    if (!m_file)
        return true;
    // `open` keeps a file that is still there, so without this step the old contents would remain.
    closeFile();
    return open();
}

} // namespace media
