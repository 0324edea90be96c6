#include "foundation/files/CacheAccounting.h"

#include "foundation/files/CTFile.h"
#include "foundation/files/CTFileManager.h"
#include "foundation/files/internal/FilePathText.h"
#include "foundation/text/TextUtils.h"
#include "gc/SystemAlloc.h"

#include <cstring>
#include <string>

namespace foundation {

namespace {

constexpr int kInitialIndexCapacity = 2000;
// The head of an index file holds its text fields.
constexpr size_t kIndexHeadSize = 130;
constexpr size_t kSizeFileDigits = 10;

bool nameEndsWith(const CTDirectoryEntry& entry, char letter)
{
    std::string name = pathText(entry.name);
    return !name.empty() && name.back() == letter;
}

GlimtFileString cacheEntryPath(const GlimtFileString& directory, const CTDirectoryEntry& entry)
{
    GlimtFileString path;
    setPathText(path, pathText(directory) + "/" + pathText(entry.name));
    return path;
}

// Calls visit with every listed entry of the folder that is not itself a folder.
template <typename Visit> void forEachCacheFile(CTFileManager& manager, const GlimtFileString& directory, Visit visit)
{
    CTDirectoryEntry entry;
    CTDirectoryEnumerator* enumerator = manager.findFirst(directory, entry);
    if (!enumerator)
        return;
    do {
        if (!entry.isDirectory)
            visit(entry);
    } while (manager.findNext(enumerator, entry));
    manager.findClose(enumerator);
}

double parseDigits(const char* text)
{
    double value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10 + (*text - '0');
    return value;
}

} // namespace

int64_t computeCacheSize(
    CTFileManager& manager, const GlimtFileString& cacheDirectory, const GlimtFileString& sizeFilePath)
{
    if (manager.exists(sizeFilePath)) {
        // A short file still gives the digits it has; the extra byte keeps them terminated.
        char digits[kSizeFileDigits + 1] = {};
        readFileExact(manager, sizeFilePath, digits, kSizeFileDigits);
        return parseDecimalInt(digits);
    }
    int64_t total = 0;
    forEachCacheFile(manager, cacheDirectory, [&](const CTDirectoryEntry& entry) {
        int64_t size = 0;
        if (nameEndsWith(entry, 'n') && manager.getFileSize(cacheEntryPath(cacheDirectory, entry), size))
            total += kCacheAllocationUnit + (size / kCacheAllocationUnit + 1) * kCacheAllocationUnit;
    });
    std::string text = std::to_string(total);
    writeFileExact(manager, sizeFilePath, text.c_str(), text.size() + 1, 1);
    return total;
}

CacheIndexRecord* readCacheIndex(
    CTFileManager& manager, const GlimtFileString& cacheDirectory, bool includeAll, int& count)
{
    int capacity = kInitialIndexCapacity;
    auto* records = static_cast<CacheIndexRecord*>(
        grumel::systemAlloc(sizeof(CacheIndexRecord) * size_t(capacity), grumel::kSystemAllocZero));
    int next = 1;
    forEachCacheFile(manager, cacheDirectory, [&](const CTDirectoryEntry& entry) {
        if (!nameEndsWith(entry, 'u'))
            return;
        // The fields are NUL-separated; the extra NUL ends the last one inside the buffer.
        char head[kIndexHeadSize + 1] = {};
        readFileExact(manager, cacheEntryPath(cacheDirectory, entry), head, kIndexHeadSize);
        const char* fields[4];
        const char* field = head;
        const char* end = head + kIndexHeadSize;
        for (const char*& start : fields) {
            start = field;
            field = std::min(end, field + std::strlen(field) + 1);
        }
        if (parseDecimalInt(fields[0]) != 0 && !includeAll)
            return;
        if (next == capacity) {
            auto* grown = static_cast<CacheIndexRecord*>(
                grumel::systemAlloc(sizeof(CacheIndexRecord) * size_t(capacity) * 2, grumel::kSystemAllocZero));
            std::memcpy(grown, records, sizeof(CacheIndexRecord) * size_t(capacity));
            grumel::systemFree(records);
            records = grown;
            capacity *= 2;
        }
        CacheIndexRecord& record = records[next++];
        record.value = parseDigits(fields[1]);
        record.number = parseDecimalInt(fields[2]);
        // The name ends at its NUL, at the end of the head or at the record's last byte.
        size_t length = std::min(std::strlen(fields[3]), kCacheIndexNameSize - 1);
        std::memcpy(record.name, fields[3], length);
        record.name[length] = '\0';
    });
    count = next;
    return records;
}

} // namespace foundation
