#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace player::services {

// What the cache reads of the player: its configuration, its settings and the time.
class LibraryCacheHost {
public:
    virtual ~LibraryCacheHost() = default;
    // LocalFileReadDisable of the configuration.
    virtual bool localFileReadDisabled() const { return false; }
    // AssetCacheSize of the configuration in megabytes, or -1 when not given.
    virtual int64_t assetCacheSizeMegabytes() const { return -1; }
    // The settings manager's "secureCrossDomainCacheSize" in kilobytes (-1: absent).
    virtual int64_t secureCrossDomainCacheSize() { return -1; }
    // Milliseconds since the epoch.
    virtual int64_t nowMilliseconds() const = 0;
};

// One ".heu" use record.
struct LibraryUseRecord {
    bool shared { false };
    int64_t lastUse { 0 };
    int64_t useCount { 0 };
    std::string digestHex;
    std::string urlHash; // empty when unknown
    std::string name; // the 40-character file name stem
};

// The persistent cache of signed platform libraries (".zkq" files) by digest, with a use record per
// library and the total size in "cacheSize.txt". Everything read from the folder is checked: a record
// or size file that does not parse is ignored, and a library whose bytes do not match its digest is
// deleted and reported missing, so that it is fetched again.
class LibraryCache {
public:
    static constexpr int64_t kBlockSize = 4096;
    static constexpr int64_t kDefaultLimit = 20971520;
    static constexpr size_t kStemLength = 40;

    // The cache folder is platformCacheDir/subdirectory/<8 characters>; an existing 8-character folder
    // is reused, otherwise one is made from random bytes.
    LibraryCache(
        LibraryCacheHost& host, const std::filesystem::path& platformCacheDir, const std::string& subdirectory);

    const std::filesystem::path& directory() const { return m_directory; }
    int64_t limit();
    // The path of the cached library, with its use record updated, or nothing.
    std::optional<std::filesystem::path> lookup(const std::array<uint8_t, 32>& digest, const std::string& url);
    int64_t addToSize(int64_t bytes);
    // "cacheSize.txt", recomputed from the folder (and written back) when missing or unreadable.
    int64_t currentSize();
    // Mode 0: unshared libraries only; 1: all. Oldest use first.
    std::vector<LibraryUseRecord> useRecords(int mode);

    struct PurgeResult {
        int64_t freed;
        int64_t size;
    };
    PurgeResult purge(int mode, int64_t size);
    void enforceLimit();

    static std::string stemOf(const std::array<uint8_t, 32>& digest);
    // The NUL-separated fields of a use record (a last field without its NUL included).
    static std::vector<std::string> splitFields(const std::string& bytes);

private:
    std::filesystem::path file(const std::string& name) const { return m_directory / name; }
    int64_t recomputeSize();
    bool readRecord(const std::filesystem::path& path, LibraryUseRecord* record) const;
    void writeRecord(const std::filesystem::path& path, const LibraryUseRecord& record) const;

    LibraryCacheHost& m_host;
    std::filesystem::path m_directory;
    std::filesystem::path m_sizeFile;
    int64_t m_cachedLimit { -1 };
    int64_t m_currentLimit { 0 };
};

} // namespace player::services
