#pragma once

#include "foundation/files/GlimtFileString.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class PlatformFileHandle;

namespace foundation {

class CTFileManager;

// Where a seek counts from.
enum class SeekOrigin : int {
    Current = 0,
    Start = 1,
    End = 2,
};

// Writes through the guarded operations happen only while the file's volume has more
// than this many bytes free, so that a full device never fills to the last byte.
constexpr double kGuardedWriteFreeSpace = 104857600.0;

// The free space the guard keeps: kGuardedWriteFreeSpace, unless a test has set another (a
// figure above what a volume has free makes that volume count as nearly full).
double guardedWriteFreeSpace();
void setGuardedWriteFreeSpaceForTesting(double bytes);

// An open file that can be read.
class IGlimtFileReadOnly {
public:
    virtual ~IGlimtFileReadOnly() = default;
    virtual bool getPosition(int64_t& position) = 0;
    virtual bool getSize(int64_t& size) = 0;
    virtual bool seek(int64_t offset, SeekOrigin origin, int64_t& position) = 0;
    virtual bool read(void* buffer, size_t size, size_t& count) = 0;
    virtual const GlimtFileString& getPath() const = 0;
    virtual int getError() const = 0;
};

// An open file that can also be written.
class IGlimtFile : public IGlimtFileReadOnly {
public:
    virtual bool truncate() = 0;
    virtual bool writeGuarded(const void* bytes, size_t length) = 0;
    virtual bool flush() = 0;
    virtual bool appendGuarded(const void* bytes, size_t length) = 0;
    virtual bool write(const void* bytes, size_t length) = 0;
    virtual bool append(const void* bytes, size_t length) = 0;
    virtual void setDeleteOnClose(bool deleteOnClose) = 0;
};

// The view of a file that log writers get: they may only add to its end.
class IGlimtFileAppendOnly {
public:
    virtual bool appendGuarded(const void* bytes, size_t length) = 0;
    virtual ~IGlimtFileAppendOnly() = default;
};

// One open file with a logical position over a platform file handle. Every file starts
// at position 0 whatever it was opened with; only append writes at the end.
class CTFile final : public IGlimtFile, public IGlimtFileAppendOnly {
public:
    // Takes ownership of the handle.
    CTFile(CTFileManager* manager, PlatformFileHandle* handle, const GlimtFileString& path, bool deleteOnClose);
    ~CTFile() override;

    CTFile(const CTFile&) = delete;
    CTFile& operator=(const CTFile&) = delete;

    bool getPosition(int64_t& position) override;
    bool getSize(int64_t& size) override;
    bool seek(int64_t offset, SeekOrigin origin, int64_t& position) override;
    bool read(void* buffer, size_t size, size_t& count) override;
    const GlimtFileString& getPath() const override { return m_path; }
    int getError() const override { return m_error; }
    bool truncate() override;
    bool writeGuarded(const void* bytes, size_t length) override;
    bool flush() override;
    bool appendGuarded(const void* bytes, size_t length) override;
    bool write(const void* bytes, size_t length) override;
    bool append(const void* bytes, size_t length) override;
    void setDeleteOnClose(bool deleteOnClose) override { m_deleteOnClose = deleteOnClose; }

private:
    bool failWithErrno(int errnoValue);
    // Moves the handle to the end and records that end as the size and handle offset.
    bool syncToEnd();

    CTFileManager* m_manager;
    PlatformFileHandle* m_handle;
    GlimtFileString m_path;
    bool m_deleteOnClose;
    int64_t m_position { 0 };
    uint64_t m_handleOffset { 0 };
    uint64_t m_size { 0 };
    int m_error { 0 };
};

// One listed name of a folder.
struct CTDirectoryEntry {
    int32_t isDirectory { 0 };
    GlimtFileString name;
};

// Lists one folder, one level deep, a name at a time.
class CTDirectoryEnumerator {
public:
    CTDirectoryEnumerator(const char* basePath, std::vector<std::string>&& names);
    virtual ~CTDirectoryEnumerator() = default;
    virtual bool next(CTDirectoryEntry& entry);

protected:
    CTDirectoryEnumerator() = default;

private:
    std::string m_basePath;
    std::vector<std::string> m_names;
    size_t m_nextIndex { 0 };
};

// The enumerator of the root list: "/" is handed out with it, and it yields nothing more.
class CTRootEnumerator final : public CTDirectoryEnumerator {
public:
    bool next(CTDirectoryEntry&) override { return false; }
};

} // namespace foundation
