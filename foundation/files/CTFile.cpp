/*
 * Keeps a logical position over a platform file handle and moves the handle only when its own
 * offset differs or an error is pending. m_handleOffset and m_size mirror what the handle last
 * reported, and syncToEnd refreshes both after writes and before appends. Reads and writes start
 * at m_position and advance it, while the guarded forms first ask the manager for free space.
 * CTDirectoryEnumerator is separate: it walks a list of names taken beforehand and looks up each
 * one's kind as it is reached.
 */
#include "foundation/files/CTFile.h"

#include "foundation/files/CTFileManager.h"
#include "foundation/files/internal/FilePathText.h"
#include "platform/FileSystem.h"

#include <atomic>
#include <cerrno>
#include <unistd.h>

namespace foundation {

// The manager is not owned and must outlive the file, because the guarded writes call it.
CTFile::CTFile(CTFileManager* manager, PlatformFileHandle* handle, const GlimtFileString& path, bool deleteOnClose)
    : m_manager(manager)
    , m_handle(handle)
    , m_deleteOnClose(deleteOnClose)
{
    m_path.assign(path);
    syncToEnd();
}

CTFile::~CTFile()
{
    // The handle goes first, so the file is closed before its name is removed.
    delete m_handle;
    if (m_deleteOnClose)
        ::unlink(pathText(m_path).c_str());
}

bool CTFile::syncToEnd()
{
    int64_t end = m_handle->seekToEnd();
    if (end < 0)
        return false;
    m_handleOffset = uint64_t(end);
    m_size = uint64_t(end);
    return true;
}

bool CTFile::failWithErrno(int errnoValue)
{
    m_error = CTFileManager::errorCodeFromErrno(errnoValue);
    return false;
}

bool CTFile::getPosition(int64_t& position)
{
    position = m_position;
    return true;
}

bool CTFile::getSize(int64_t& size)
{
    size = int64_t(m_size);
    return true;
}

bool CTFile::seek(int64_t offset, SeekOrigin origin, int64_t& position)
{
    uint64_t base = origin == SeekOrigin::Start ? 0 : origin == SeekOrigin::End ? m_size : uint64_t(m_position);
    // Adding 1 before negating keeps the smallest int64_t from overflowing. An offset of -5 gives
    // 4 + 1 = 5, which is out of range when the base is 3. For positive offsets a sum below the
    // base means it wrapped.
    bool outOfRange = offset < 0 ? uint64_t(-(offset + 1)) + 1 > base : base + uint64_t(offset) < base;
    // A position past the largest signed offset could not be kept or handed to the system.
    if (!outOfRange && base + uint64_t(offset) > uint64_t(INT64_MAX))
        outOfRange = true;
    if (outOfRange) {
        // A refused seek does not keep the old position: the file is back at 0, and the stored
        // error makes a following read or write within the file seek the handle again.
        m_error = kFileErrorIO;
        m_position = 0;
        position = 0;
        return false;
    }
    m_position = int64_t(base + uint64_t(offset));
    m_error = 0;
    position = m_position;
    return true;
}

bool CTFile::read(void* buffer, size_t size, size_t& count)
{
    bool errorPending = m_error != 0;
    m_error = 0;
    count = 0;
    // At or past the end a read succeeds with a count of 0, so callers detect the end by the
    // count.
    if (m_position < 0 || uint64_t(m_position) >= m_size)
        return true;
    if (errorPending || uint64_t(m_position) != m_handleOffset) {
        if (!m_handle->seek(uint64_t(m_position)))
            return failWithErrno(errno);
        m_handleOffset = uint64_t(m_position);
    }
    ssize_t got;
    do
        got = ::read(m_handle->fileDescriptor(), buffer, size);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return failWithErrno(errno);
    count = size_t(got);
    m_position += got;
    m_handleOffset += uint64_t(got);
    return true;
}

bool CTFile::write(const void* bytes, size_t length)
{
    bool errorPending = m_error != 0;
    m_error = 0;
    if (m_position < 0)
        return failWithErrno(EINVAL);
    uint64_t position = uint64_t(m_position);
    if (m_size < position) {
        // Writing past the end fills the gap with zero bytes first.
        if (!m_handle->truncate(position) || !m_handle->seek(position))
            return failWithErrno(errno);
        m_handleOffset = position;
    } else if (errorPending || m_handleOffset != position) {
        if (!m_handle->seek(position))
            return failWithErrno(errno);
        m_handleOffset = position;
    }
    if (!m_handle->writeAll(bytes, length)) {
        // errno is saved first because the seek in syncToEnd may replace it. The sync records how
        // much of the write reached the file; m_position stays where the write began.
        int failure = errno;
        syncToEnd();
        return failWithErrno(failure);
    }
    m_position += int64_t(length);
    // This leaves the handle at the end, so a following write in the middle of the file finds the
    // offsets different and seeks.
    if (!syncToEnd())
        return failWithErrno(errno);
    return true;
}

bool CTFile::append(const void* bytes, size_t length)
{
    // The end is measured again here, so bytes added through another handle are not overwritten.
    if (!syncToEnd())
        return failWithErrno(errno);
    m_position = int64_t(m_size);
    return write(bytes, length);
}

bool CTFile::truncate()
{
    m_error = 0;
    // The logical position becomes the new size, so callers seek to the wanted length first.
    if (m_position < 0 || !m_handle->truncate(uint64_t(m_position)))
        return failWithErrno(m_position < 0 ? EINVAL : errno);
    m_handleOffset = uint64_t(m_position);
    m_size = uint64_t(m_position);
    return true;
}

bool CTFile::flush()
{
    m_handle->synchronize();
    return true;
}

namespace {

std::atomic<double> s_guardedWriteFreeSpace { kGuardedWriteFreeSpace };

} // namespace

double guardedWriteFreeSpace()
{
    // Relaxed order is enough: the figure stands alone and no other data is published through it.
    return s_guardedWriteFreeSpace.load(std::memory_order_relaxed);
}

void setGuardedWriteFreeSpaceForTesting(double bytes)
{
    s_guardedWriteFreeSpace.store(bytes, std::memory_order_relaxed);
}

bool CTFile::writeGuarded(const void* bytes, size_t length)
{
    // Free space is measured on each call, and a refusal happens before any byte is written.
    return m_manager->hasWriteGuardSpace(m_path) && write(bytes, length);
}

bool CTFile::appendGuarded(const void* bytes, size_t length)
{
    return m_manager->hasWriteGuardSpace(m_path) && append(bytes, length);
}

CTDirectoryEnumerator::CTDirectoryEnumerator(const char* basePath, std::vector<std::string>&& names)
    : m_basePath(basePath)
    , m_names(std::move(names))
{
}

bool CTDirectoryEnumerator::next(CTDirectoryEntry& entry)
{
    if (m_nextIndex >= m_names.size())
        return false;
    const std::string& name = m_names[m_nextIndex++];
    bool isDirectory = false;
    // The look-up uses the name as it was listed; the composed form goes only to the caller. Its
    // result is ignored, so a name removed since the listing is still returned.
    PlatformFileManager::fileExists(m_basePath + "/" + name, isDirectory);
    entry.isDirectory = isDirectory ? 1 : 0;
    setPathText(entry.name, PlatformPathText::normalizeNFC(name));
    return true;
}

} // namespace foundation
