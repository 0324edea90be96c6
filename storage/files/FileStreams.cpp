/*
 * Reads and writes a file through a single block that serves both directions. m_position is where
 * the script stands, already past the bytes taken from or put into the block, so the block begins
 * in the file at m_position minus m_cursor. While m_dirty is set, the bytes before m_cursor still
 * wait to be written, and reading, moving, truncating and closing flush them first. Short writes
 * ask the owner for a later flush, which comes back through flushRequested.
 */
#include "storage/files/FileStreams.h"

#include "foundation/files/CTFile.h"

#include <algorithm>
#include <cstring>

namespace storage {

using foundation::SeekOrigin;

// "update" creates a missing file but keeps the contents of an existing one, as it lacks the
// truncate flag; "append" does not allow reading.
std::optional<uint32_t> fileStreamFlags(std::string_view mode)
{
    if (mode == "read")
        return kStreamRead;
    if (mode == "write")
        return kStreamWrite | kStreamCreate | kStreamTruncate;
    if (mode == "update")
        return kStreamRead | kStreamWrite | kStreamCreate;
    if (mode == "append")
        return kStreamWrite | kStreamCreate | kStreamAppend;
    return std::nullopt;
}

SyncFileStream::SyncFileStream(std::unique_ptr<foundation::IGlimtFile> file, uint32_t flags, std::function<void()> requestFlush)
    : FileStreamCore(flags)
    , m_file(std::move(file))
    , m_requestFlush(std::move(requestFlush))
    , m_block(std::make_unique<uint8_t[]>(kBlockSize))
{
}

// Defined here because the header only declares IGlimtFile, and destroying the pointer needs the
// full type. It does not flush: bytes still in the block are lost unless close or flush came
// first.
SyncFileStream::~SyncFileStream() = default;

int SyncFileStream::fileError() const
{
    int code = m_file ? m_file->getError() : 0;
    // Never 0, because callers take 0 for success.
    return code ? code : kStreamIOError;
}

int SyncFileStream::seekTo(uint64_t position)
{
    int64_t reached = 0;
    // A position too large for the signed seek is refused before the cast. m_position changes only
    // when the seek succeeds.
    if (position > uint64_t(INT64_MAX) || !m_file->seek(int64_t(position), SeekOrigin::Start, reached))
        return fileError();
    m_position = uint64_t(reached);
    return 0;
}

int SyncFileStream::openAtEnd()
{
    int64_t end = 0;
    if (!m_file->seek(0, SeekOrigin::End, end))
        return fileError();
    m_position = uint64_t(end);
    m_size = m_position;
    return 0;
}

uint32_t SyncFileStream::bytesAvailable()
{
    // The known size is trusted until the position reaches it; only then is the file asked again,
    // which is how growth from elsewhere is noticed.
    if (m_position >= m_size && m_file) {
        int64_t size = 0;
        if (m_file->getSize(size))
            m_size = uint64_t(size);
    }
    if (m_size <= m_position)
        return 0;
    return uint32_t(std::min<uint64_t>(m_size - m_position, UINT32_MAX));
}

int SyncFileStream::flush()
{
    if (!m_dirty)
        return 0;
    uint32_t count = m_cursor;
    int64_t start = 0;
    bool placed;
    // Appended bytes go to wherever the file ends now, and m_position is corrected to match below.
    // Otherwise the block goes back to its start: 100 bytes written at 5000 leave the position at
    // 5100, so the seek is to 5000.
    if (flags() & kStreamAppend)
        placed = m_file->seek(0, SeekOrigin::End, start);
    else
        placed = m_file->seek(int64_t(m_position - count), SeekOrigin::Start, start);
    if (!placed)
        return fileError();
    if (count && !m_file->writeGuarded(m_block.get(), count))
        return fileError();
    if (flags() & kStreamAppend)
        m_position = uint64_t(start) + count;
    m_dirty = false;
    m_cursor = 0;
    m_limit = 0;
    m_file->flush();
    return 0;
}

int SyncFileStream::flushRequested()
{
    // Cleared before the flush, so that after a failure a later write can ask again.
    m_flushPending = false;
    return flush();
}

int SyncFileStream::readStep(uint8_t* destination, uint32_t remaining, uint32_t& taken)
{
    if (int error = flush())
        return error;
    if (m_cursor == m_limit) {
        // Long reads bypass the block.
        if (remaining > kBlockSize) {
            size_t count = 0;
            if (int error = seekTo(m_position))
                return error;
            if (!m_file->read(destination, remaining, count) || count == 0)
                return kStreamEndOfFile;
            taken = uint32_t(count);
            m_position += count;
            return 0;
        }
        m_cursor = 0;
        m_limit = 0;
        size_t count = 0;
        if (int error = seekTo(m_position))
            return error;
        // Reads only up to the next 4096 boundary: at position 5000 that is 3192 bytes, and the
        // next fill starts at 8192.
        if (!m_file->read(m_block.get(), kBlockSize - m_position % kBlockSize, count) || count == 0)
            return kStreamEndOfFile;
        m_limit = uint32_t(count);
    }
    taken = std::min(m_limit - m_cursor, remaining);
    std::memcpy(destination, m_block.get() + m_cursor, taken);
    m_cursor += taken;
    m_position += taken;
    return 0;
}

int SyncFileStream::read(void* destination, uint32_t count)
{
    // Checked before any byte is taken. Bytes still waiting in the block count as available,
    // because write raises m_size over them.
    if (bytesAvailable() < count)
        return kStreamEndOfFile;
    auto* target = static_cast<uint8_t*>(destination);
    for (uint32_t done = 0; done < count;) {
        uint32_t taken = 0;
        if (int error = readStep(target + done, count - done, taken))
            return error;
        done += taken;
    }
    return 0;
}

int SyncFileStream::writeStep(const uint8_t* source, uint32_t remaining, uint32_t& taken)
{
    // A full block whose flush failed before is written first.
    if (m_dirty && m_cursor == m_limit) {
        if (int error = flush())
            return error;
    }
    // A clean block may hold bytes that were read; they are dropped and the block restarts at the
    // position. At 5000 it has room for 3192 bytes, so it ends on a boundary.
    if (!m_dirty) {
        m_cursor = 0;
        m_limit = kBlockSize - uint32_t(m_position % kBlockSize);
    }
    // Long writes bypass the block, but waiting bytes go first to keep the order. In append mode
    // that flush already leaves the position at the end; with nothing waiting, openAtEnd moves it
    // there.
    if (remaining > kBlockSize) {
        if (m_dirty) {
            if (int error = flush())
                return error;
        } else if (flags() & kStreamAppend) {
            if (int error = openAtEnd())
                return error;
        }
        if (int error = seekTo(m_position))
            return error;
        if (!m_file->writeGuarded(source, remaining))
            return fileError();
        m_cursor = 0;
        m_limit = 0;
        taken = remaining;
        m_position += remaining;
        return 0;
    }
    taken = std::min(m_limit - m_cursor, remaining);
    std::memcpy(m_block.get() + m_cursor, source, taken);
    m_cursor += taken;
    m_position += taken;
    m_dirty = true;
    // If this flush fails, the bytes already count as taken and stay in the block; the next
    // writeStep tries them again.
    if (m_cursor == m_limit)
        return flush();
    // An ordinary flush leaves m_flushPending set, so a request not yet answered also covers
    // writes made after it.
    if (!m_flushPending && m_requestFlush) {
        m_flushPending = true;
        m_requestFlush();
    }
    return 0;
}

int SyncFileStream::write(const void* source, uint32_t count)
{
    const auto* bytes = static_cast<const uint8_t*>(source);
    int error = 0;
    for (uint32_t done = 0; done < count && !error;) {
        uint32_t taken = 0;
        error = writeStep(bytes + done, count - done, taken);
        done += taken;
    }
    m_size = std::max(m_size, m_position);
    return error;
}

int SyncFileStream::setPosition(uint64_t position)
{
    if (flags() & kStreamAppend)
        return kStreamIncorrectSequence;
    if (int error = flush())
        return error;
    // The offset of the new position inside the block. With position 4196 and cursor 100, moving
    // to 4106 gives 10 and needs no seek; a move backwards wraps in the unsigned subtraction and
    // turns negative in the cast.
    int64_t within = int64_t(position - m_position) + int64_t(m_cursor);
    if (within >= 0 && within < int64_t(m_limit)) {
        m_cursor = uint32_t(within);
        m_position = position;
        return 0;
    }
    m_cursor = 0;
    m_limit = 0;
    if (int error = seekTo(position))
        return error;
    int64_t size = 0;
    if (m_file->getSize(size))
        m_size = uint64_t(size);
    return 0;
}

int SyncFileStream::truncate()
{
    if (int error = flush())
        return error;
    // Filling the block moves the file's own offset ahead of m_position, so it is set back before
    // the cut.
    if (int error = seekTo(m_position))
        return error;
    if (!m_file->truncate())
        return fileError();
    // What the block read beyond the new end is gone with it.
    m_cursor = 0;
    m_limit = 0;
    m_size = m_position;
    return 0;
}

int SyncFileStream::close()
{
    if (isClosed())
        return 0;
    if (int error = flush())
        return error;
    // Reached only once the waiting bytes are written. A requested flush that arrives after this
    // finds nothing dirty and answers 0.
    m_file.reset();
    markClosed();
    return 0;
}

} // namespace storage
