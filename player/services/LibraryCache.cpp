/*
 * Keeps libraries on disk under names taken from their SHA-256 digests, each ".zkq" file with a
 * ".heu" use record beside it, and holds the total size in a small text file. lookup checks a
 * library's bytes and updates its record; enforceLimit uses those records to delete the least
 * recently used libraries first. The size file is only a saved total: once it is removed,
 * currentSize rebuilds it by scanning the directory. An empty m_directory means there is no usable
 * cache, and lookup, currentSize and enforceLimit then return early.
 */
#include "player/services/LibraryCache.h"

#include "foundation/numeric/RandomBytes.h"
#include "foundation/hash/Sha256.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace player::services {

namespace fs = std::filesystem;
using foundation::Sha256;
using foundation::toHex;

namespace {

constexpr char kSizeFile[] = "cacheSize.txt";
constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr size_t kSubdirectoryLength = 8;
// A use record holds five short fields: 130 bytes would cut the last one (a 64-character hash).
constexpr size_t kRecordReadLimit = 256;
// Room for the 18 digits parseDecimal accepts and the zero byte written after them.
constexpr size_t kSizeReadLimit = 20;
// Libraries are far smaller; a larger file is not trusted as one.
constexpr uintmax_t kMaxLibraryBytes = uintmax_t(1) << 31;

// A file that cannot be opened reads as empty. The buffer is allocated at the full limit before
// reading and then cut to what arrived, so callers must pass a bounded limit.
std::string readAtMost(const fs::path& path, size_t limit)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::string();
    std::string bytes(limit, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(limit));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

bool writeWhole(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A decimal number of at most 18 digits, nothing else.
bool parseDecimal(const std::string& text, int64_t* out)
{
    // Eighteen nines still fit in an int64_t, so the loop below cannot overflow. Signs and spaces
    // are refused, so a negative number does not parse.
    if (text.empty() || text.size() > 18)
        return false;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    *out = value;
    return true;
}

// Uppercase hex digits are refused.
bool isHexText(const std::string& text, size_t length)
{
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

int64_t blocksOf(uintmax_t bytes)
{
    // Adds a block even on an exact multiple: an empty file counts as one block, and a file of
    // exactly one block counts as two.
    return LibraryCache::kBlockSize * static_cast<int64_t>(bytes / LibraryCache::kBlockSize + 1);
}

bool removeFile(const fs::path& path)
{
    // The error_code form does not throw on a file system error; false covers both a missing file
    // and a failed removal.
    std::error_code error;
    return fs::remove(path, error);
}

} // namespace

// Reuses the first directory under the base whose name has eight characters, and otherwise creates
// one with a random name. Any early return leaves m_directory empty, which turns the cache off for
// this object.
LibraryCache::LibraryCache(LibraryCacheHost& host, const fs::path& platformCacheDir, const std::string& subdirectory)
    : m_host(host)
{
    std::error_code error;
    fs::path base = platformCacheDir / subdirectory;
    fs::create_directories(base, error);
    if (error)
        return;
    for (const fs::directory_entry& entry : fs::directory_iterator(base, error)) {
        if (entry.is_directory(error) && entry.path().filename().string().size() == kSubdirectoryLength) {
            m_directory = entry.path();
            break;
        }
    }
    if (m_directory.empty()) {
        uint8_t random[kSubdirectoryLength];
        if (!foundation::generateRandomBytes(random, sizeof random))
            return;
        std::string name;
        // The low five bits give 0 to 31, which fits the 32-character alphabet exactly and favours
        // no character; a byte of 33 gives index 1, "B".
        for (uint8_t byte : random)
            name += kAlphabet[byte & 31];
        if (!fs::create_directory(base / name, error) || error)
            return;
        m_directory = base / name;
    }
    m_sizeFile = m_directory / kSizeFile;
}

std::string LibraryCache::stemOf(const std::array<uint8_t, 32>& digest)
{
    // Twenty of the 32 digest bytes make 40 hex characters. useRecords and enforceLimit recognise
    // files by kStemLength, so the two must agree.
    return toHex(digest.data(), 20);
}

// The first source that applies wins: disabled file reading gives 0, then the cached limit, the
// megabyte setting, the kilobyte setting and the default. The result is also stored in
// m_currentLimit, which purge reads without calling this again. A setting of 20 megabytes gives
// 20971520 bytes.
int64_t LibraryCache::limit()
{
    if (m_host.localFileReadDisabled())
        m_currentLimit = 0;
    else if (m_cachedLimit >= 0)
        m_currentLimit = m_cachedLimit;
    else if (m_host.assetCacheSizeMegabytes() >= 0)
        m_currentLimit = m_host.assetCacheSizeMegabytes() * 1048576;
    else if (int64_t kilobytes = m_host.secureCrossDomainCacheSize(); kilobytes != -1)
        m_currentLimit = kilobytes * 1024;
    else
        m_currentLimit = kDefaultLimit;
    return m_currentLimit;
}

std::vector<std::string> LibraryCache::splitFields(const std::string& bytes)
{
    std::vector<std::string> fields;
    size_t start = 0;
    // A zero byte ends a field, so "1", zero, "25", zero gives two fields and no empty third; an
    // unterminated tail is kept as a last field.
    for (size_t at = 0; at < bytes.size(); ++at) {
        if (bytes[at] == '\0') {
            fields.push_back(bytes.substr(start, at - start));
            start = at + 1;
        }
    }
    if (start < bytes.size())
        fields.push_back(bytes.substr(start));
    return fields;
}

// Fields are filled in as they pass, so after false the record may be partly written and must not
// be used. The fifth field, the URL hash, is optional.
bool LibraryCache::readRecord(const fs::path& path, LibraryUseRecord* record) const
{
    std::vector<std::string> fields = splitFields(readAtMost(path, kRecordReadLimit));
    if (fields.size() < 4 || fields.size() > 5 || (fields[0] != "0" && fields[0] != "1"))
        return false;
    if (!parseDecimal(fields[1], &record->lastUse) || !parseDecimal(fields[2], &record->useCount))
        return false;
    if (!isHexText(fields[3], 64) || (fields.size() == 5 && !isHexText(fields[4], 64)))
        return false;
    record->shared = fields[0] == "1";
    record->digestHex = fields[3];
    record->urlHash = fields.size() == 5 ? fields[4] : std::string();
    return true;
}

void LibraryCache::writeRecord(const fs::path& path, const LibraryUseRecord& record) const
{
    std::string bytes;
    for (const std::string& field : { std::string(record.shared ? "1" : "0"), std::to_string(record.lastUse),
             std::to_string(record.useCount), record.digestHex }) {
        bytes += field;
        bytes += '\0';
    }
    // A hash of any other length is left out; the resulting four-field record is still one
    // readRecord accepts.
    if (record.urlHash.size() == 64) {
        bytes += record.urlHash;
        bytes += '\0';
    }
    writeWhole(path, bytes);
}

std::optional<fs::path> LibraryCache::lookup(const std::array<uint8_t, 32>& digest, const std::string& url)
{
    if (limit() == 0 || m_directory.empty())
        return std::nullopt;
    std::string stem = stemOf(digest);
    fs::path library = file(stem + ".zkq");
    fs::path recordPath = file(stem + ".heu");
    std::error_code error;
    uintmax_t size = fs::file_size(library, error);
    if (error)
        return std::nullopt;
    // A library whose bytes are not what its digest names is dropped: it is fetched again.
    if (size > kMaxLibraryBytes || Sha256::digest(readAtMost(library, size).data(), size) != digest) {
        removeFile(library);
        removeFile(recordPath);
        // The saved total still counts the deleted files, so it is dropped and the next
        // currentSize scans again.
        removeFile(m_sizeFile);
        return std::nullopt;
    }
    std::string urlHash = Sha256::hexDigest(url);
    LibraryUseRecord old;
    bool known = readRecord(recordPath, &old);
    LibraryUseRecord record;
    // A library becomes shared once a URL with a different hash uses it, and stays so: URL A, then
    // B, then A again leaves it shared. The first pass of enforceLimit spares shared libraries.
    record.shared = known && (old.shared || (old.urlHash.size() == 64 && old.urlHash != urlHash));
    record.lastUse = m_host.nowMilliseconds();
    // A missing or unreadable record starts the count again at 1.
    record.useCount = known ? old.useCount + 1 : 1;
    record.digestHex = toHex(digest.data(), digest.size());
    record.urlHash = urlHash;
    writeRecord(recordPath, record);
    return library;
}

int64_t LibraryCache::addToSize(int64_t bytes)
{
    int64_t size = 0;
    std::string text = readAtMost(m_sizeFile, kSizeReadLimit);
    // The number ends at the zero byte; without one, find returns npos and substr takes the whole
    // text.
    if (!parseDecimal(text.substr(0, text.find('\0')), &size))
        size = 0;
    size += bytes;
    writeWhole(m_sizeFile, std::to_string(size) + '\0');
    return size;
}

int64_t LibraryCache::recomputeSize()
{
    int64_t size = 0;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_directory, error)) {
        // The size file is left out of its own total, while use records count like libraries.
        if (entry.path().filename() == kSizeFile || !entry.is_regular_file(error))
            continue;
        uintmax_t bytes = entry.file_size(error);
        if (!error)
            size += blocksOf(bytes);
    }
    writeWhole(m_sizeFile, std::to_string(size) + '\0');
    return size;
}

int64_t LibraryCache::currentSize()
{
    if (m_directory.empty())
        return 0;
    std::string text = readAtMost(m_sizeFile, kSizeReadLimit);
    int64_t size = 0;
    if (parseDecimal(text.substr(0, text.find('\0')), &size))
        return size;
    return recomputeSize();
}

std::vector<LibraryUseRecord> LibraryCache::useRecords(int mode)
{
    std::vector<LibraryUseRecord> records;
    std::error_code error;
    // Bad records are collected here and removed after the loop, so the directory does not change
    // while it is being iterated.
    std::vector<fs::path> corrupt;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_directory, error)) {
        const fs::path& path = entry.path();
        if (path.extension() != ".heu" || path.stem().string().size() != kStemLength)
            continue;
        LibraryUseRecord record;
        if (!readRecord(path, &record)) {
            corrupt.push_back(path);
            continue;
        }
        record.name = path.stem().string();
        // Mode 0 leaves out shared libraries; any other mode returns them too.
        if (mode == 0 && record.shared)
            continue;
        records.push_back(record);
    }
    // A record that does not parse is never trusted; its library stays until a purge that takes all.
    for (const fs::path& path : corrupt)
        removeFile(path);
    // Oldest use comes first, which is the order in which purge deletes.
    std::stable_sort(records.begin(), records.end(),
        [](const LibraryUseRecord& a, const LibraryUseRecord& b) { return a.lastUse < b.lastUse; });
    return records;
}

LibraryCache::PurgeResult LibraryCache::purge(int mode, int64_t size)
{
    // Aims for 60 percent of the limit, not the limit itself: a limit of 100 and a size of 130
    // give 70 to free. m_currentLimit must be fresh, so limit() has to run before this.
    int64_t amount = size - m_currentLimit * 6 / 10;
    int64_t freed = 0;
    for (const LibraryUseRecord& record : useRecords(mode)) {
        if (amount <= 0)
            break;
        fs::path library = file(record.name + ".zkq");
        std::error_code error;
        uintmax_t bytes = fs::file_size(library, error);
        // Saved now because the size can no longer be read after removal; a library of unknown
        // size is deleted but not counted as freed.
        bool sizeKnown = !error;
        if (removeFile(library) && sizeKnown) {
            amount -= blocksOf(bytes);
            freed += blocksOf(bytes);
        }
        if (removeFile(file(record.name + ".heu"))) {
            amount -= kBlockSize;
            freed += kBlockSize;
        }
    }
    removeFile(m_sizeFile);
    // The returned size comes from a new scan, so it does not depend on the running estimate
    // above.
    return { freed, recomputeSize() };
}

// Works in stages, each run only if the total is still over the limit: unshared libraries, then
// files with unexpected names, then shared libraries too.
void LibraryCache::enforceLimit()
{
    if (m_directory.empty())
        return;
    int64_t limitBytes = limit();
    int64_t size = currentSize();
    if (size <= limitBytes)
        return;
    size = purge(0, size).size;
    if (size > limitBytes) {
        std::error_code error;
        std::vector<fs::path> stray;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_directory, error)) {
            // A stem plus a four-character extension is the expected name length; anything else,
            // the size file included, counts as stray.
            if (entry.path().filename().string().size() != kStemLength + 4)
                stray.push_back(entry.path());
        }
        for (const fs::path& path : stray)
            removeFile(path);
        removeFile(m_sizeFile);
        size = recomputeSize();
    }
    if (size > limitBytes)
        purge(1, size);
}

} // namespace player::services
