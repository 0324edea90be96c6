#pragma once

// The streams behind FileStream: a synchronous one that reads and writes through a 4096-byte
// block aligned to the file's 4096-byte boundaries, and (AsyncFileStream.h) an asynchronous one
// whose file work runs on a thread of its own. Operations answer 0 or an error number: 2030 for
// a read past what is available, 2037 for a call the stream's mode refuses, any other number
// an I/O error of the file (2038 when the file gave none).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace foundation {
class IGlimtFile;
}

namespace storage {

enum FileStreamFlag : uint32_t {
    kStreamRead = 0x01,
    kStreamWrite = 0x02,
    kStreamCreate = 0x10,
    kStreamTruncate = 0x20,
    kStreamAppend = 0x40,
};

constexpr int kStreamEndOfFile = 2030;
constexpr int kStreamIncorrectSequence = 2037;
constexpr int kStreamIOError = 2038;

// The flags of a FileMode value ("read", "write", "update", "append"); none for another text.
std::optional<uint32_t> fileStreamFlags(std::string_view mode);

class FileStreamCore {
public:
    explicit FileStreamCore(uint32_t flags)
        : m_flags(flags)
    {
    }
    virtual ~FileStreamCore() = default;

    FileStreamCore(const FileStreamCore&) = delete;
    FileStreamCore& operator=(const FileStreamCore&) = delete;

    uint32_t flags() const { return m_flags; }
    bool isClosed() const { return m_closed; }
    bool canRead() const { return !m_closed && (m_flags & kStreamRead); }
    bool canWrite() const { return !m_closed && (m_flags & kStreamWrite); }

    virtual uint32_t bytesAvailable() = 0;
    // All count bytes or none.
    virtual int read(void* destination, uint32_t count) = 0;
    virtual int write(const void* source, uint32_t count) = 0;
    virtual int setPosition(uint64_t position) = 0;
    virtual uint64_t position() = 0;
    // Ends the file at the position.
    virtual int truncate() = 0;
    virtual int close() = 0;
    virtual void setReadAhead(uint64_t) { }

protected:
    void markClosed()
    {
        m_closed = true;
        m_flags = 0;
    }

private:
    uint32_t m_flags;
    bool m_closed { false };
};

class SyncFileStream final : public FileStreamCore {
public:
    static constexpr uint32_t kBlockSize = 4096;

    // requestFlush asks the owner to call flush later (when it next drains its messages); it
    // is called once for each run of writes that leaves bytes in the block.
    SyncFileStream(std::unique_ptr<foundation::IGlimtFile> file, uint32_t flags, std::function<void()> requestFlush);
    ~SyncFileStream() override;

    // Moves to the end of the file in append mode; 0 or the error.
    int openAtEnd();

    uint32_t bytesAvailable() override;
    int read(void* destination, uint32_t count) override;
    int write(const void* source, uint32_t count) override;
    int setPosition(uint64_t position) override;
    uint64_t position() override { return m_position; }
    int truncate() override;
    // A failed flush leaves the stream open with its bytes.
    int close() override;

    // Writes the block's bytes and synchronises the file. A failure keeps the bytes in the
    // block, so that the next flush writes them again.
    int flush();
    // The owner's later flush: the request is answered.
    int flushRequested();
    bool isDirty() const { return m_dirty; }

private:
    int fileError() const;
    int seekTo(uint64_t position);
    int readStep(uint8_t* destination, uint32_t remaining, uint32_t& taken);
    int writeStep(const uint8_t* source, uint32_t remaining, uint32_t& taken);

    std::unique_ptr<foundation::IGlimtFile> m_file;
    std::function<void()> m_requestFlush;
    uint64_t m_position { 0 };
    uint64_t m_size { 0 };
    std::unique_ptr<uint8_t[]> m_block;
    uint32_t m_cursor { 0 };
    uint32_t m_limit { 0 };
    bool m_dirty { false };
    bool m_flushPending { false };
};

} // namespace storage
