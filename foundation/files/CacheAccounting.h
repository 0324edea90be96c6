#pragma once

#include <cstddef>
#include <cstdint>

namespace foundation {

class CTFileManager;
class GlimtFileString;

// Accounting of the signed-library cache folder: the space its files take and the index
// of its entries. The cache keeps the total in a size file beside its entries.

constexpr int64_t kCacheAllocationUnit = 4096;
constexpr size_t kCacheIndexNameSize = 40;

struct CacheIndexRecord {
    double value;
    int32_t number;
    // NUL-terminated, cut to fit.
    char name[kCacheIndexNameSize];
};

// The stored total when the size file exists; otherwise the space of every entry whose
// name ends in "n", each rounded up to whole units plus one unit of overhead, which is
// then stored in the size file.
int64_t computeCacheSize(
    CTFileManager& manager, const GlimtFileString& cacheDirectory, const GlimtFileString& sizeFilePath);

// The records of the entries whose names end in "u", from index 1 on (index 0 stays
// empty); count receives the index after the last record. Entries marked in their first
// field are left out unless includeAll is set. The caller frees the block with systemFree.
CacheIndexRecord* readCacheIndex(
    CTFileManager& manager, const GlimtFileString& cacheDirectory, bool includeAll, int& count);

} // namespace foundation
