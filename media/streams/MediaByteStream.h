#pragma once

// The random-access byte streams of file and progressive playback. One stream has one position
// shared by every party using it (a download appends at the end while a reader thread reads
// further back), so `lock` can restore and `unlock` can save the reader's own position: the
// reader thread finds its place again at every locked section.

#include "foundation/files/GlimtFileString.h"
#include "foundation/threads/PlatformThreads.h"

#include <array>
#include <cstdint>
#include <memory>

namespace foundation {
class CTFile;
class CTFileManager;
} // namespace foundation

namespace media {

enum SeekWhence : int32_t {
    kSeekCurrent = 0,
    kSeekAbsolute = 1,
    kSeekFromEnd = 2,
};

class MediaByteStream {
public:
    MediaByteStream();
    virtual ~MediaByteStream();

    MediaByteStream(const MediaByteStream&) = delete;
    MediaByteStream& operator=(const MediaByteStream&) = delete;

    // Every compound use (seek then read, seek to the end then write) is bracketed by one
    // lock/unlock pair. Only the reader thread passes true.
    virtual void lock(bool restorePosition);
    virtual void unlock(bool savePosition);
    virtual bool open() = 0;
    // Any whence other than the three keeps the current position.
    virtual bool seek(int64_t offset, int32_t whence, int64_t& newPosition) = 0;
    virtual bool read(void* buffer, uint64_t length, uint64_t& count) = 0;
    virtual bool write(const void* buffer, uint64_t length) = 0;
    virtual bool tell(int64_t& position) = 0;
    virtual bool size(int64_t& size) = 0;
    virtual bool isOpen() = 0;
    virtual int64_t savedPosition() { return m_savedPosition; }
    // A sub-range view of another stream answers true; a new view is built on the stream under it.
    virtual bool isView() { return false; }

    // The target of a seek by the whence rule, from the current position and the size.
    static int64_t seekTarget(int64_t offset, int32_t whence, int64_t position, int64_t size);

protected:
    foundation::PlatformCriticalSection m_lock;
    int64_t m_savedPosition { -1 };
};

// Downloaded bytes in memory, in fixed chunks allocated when first written, so appending never
// moves stored bytes.
class ChunkedMemoryStream final : public MediaByteStream {
public:
    static constexpr uint64_t kChunkSize = 0x40000;
    static constexpr size_t kChunkCount = 16384;
    static constexpr uint64_t kCapacity = kChunkSize * kChunkCount;

    ChunkedMemoryStream();
    ~ChunkedMemoryStream() override;

    bool open() override;
    bool seek(int64_t offset, int32_t whence, int64_t& newPosition) override;
    bool read(void* buffer, uint64_t length, uint64_t& count) override;
    // A write that would pass the 4 GiB capacity fails and stores nothing.
    bool write(const void* buffer, uint64_t length) override;
    bool tell(int64_t& position) override;
    bool size(int64_t& size) override;
    bool isOpen() override { return m_open; }

private:
    std::array<std::unique_ptr<uint8_t[]>, kChunkCount> m_chunks;
    int64_t m_size { 0 };
    int64_t m_position { 0 };
    bool m_open { true };
};

// The stream over an open platform file shared by the local file and the temporary file.
class FileBackedStream : public MediaByteStream {
public:
    ~FileBackedStream() override;

    bool seek(int64_t offset, int32_t whence, int64_t& newPosition) override;
    bool read(void* buffer, uint64_t length, uint64_t& count) override;
    bool tell(int64_t& position) override;
    bool size(int64_t& size) override;
    bool isOpen() override { return m_file != nullptr; }

protected:
    explicit FileBackedStream(foundation::CTFileManager* files);
    void closeFile();

    foundation::CTFileManager* m_files;
    foundation::CTFile* m_file { nullptr };
};

// A local media file read in place; read-only.
class MediaFileStream final : public FileBackedStream {
public:
    MediaFileStream(const foundation::GlimtFileString& path, foundation::CTFileManager* files);
    ~MediaFileStream() override;

    bool open() override;
    bool write(const void*, uint64_t) override { return false; }

private:
    foundation::GlimtFileString m_path;
};

// Downloaded bytes in a temporary file of the file service, deleted when closed.
class TempFileStream final : public FileBackedStream {
public:
    explicit TempFileStream(foundation::CTFileManager* files);
    ~TempFileStream() override;

    bool open() override;
    bool write(const void* buffer, uint64_t length) override;
    // Continues empty on a fresh temporary file.
    bool reset();
};

} // namespace media
