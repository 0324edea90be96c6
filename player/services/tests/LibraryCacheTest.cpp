#include "player/services/LibraryCache.h"
#include "foundation/hash/Sha256.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

using namespace player::services;
using foundation::Sha256;
namespace fs = std::filesystem;

namespace {

class TestCacheHost : public LibraryCacheHost {
public:
    bool localFileReadDisabled() const override { return readDisabled; }
    int64_t assetCacheSizeMegabytes() const override { return assetMegabytes; }
    int64_t secureCrossDomainCacheSize() override { return settingKilobytes; }
    int64_t nowMilliseconds() const override { return now; }

    bool readDisabled { false };
    int64_t assetMegabytes { -1 };
    int64_t settingKilobytes { -1 };
    int64_t now { 1700000000000 };
};

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
public:
    TempFolder()
    {
        std::random_device random;
        path = fs::temp_directory_path() / ("glimt-cache-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(path);
    }
    ~TempFolder()
    {
        std::error_code error;
        fs::remove_all(path, error);
    }
    fs::path path;
};

void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A library file in the cache, named by the digest of its bytes.
std::array<uint8_t, 32> addLibrary(LibraryCache& cache, const std::string& bytes)
{
    std::array<uint8_t, 32> digest = Sha256::digest(bytes.data(), bytes.size());
    writeFile(cache.directory() / (LibraryCache::stemOf(digest) + ".zkq"), bytes);
    return digest;
}

std::vector<std::string> recordFields(const fs::path& path)
{
    return LibraryCache::splitFields(readFile(path));
}

} // namespace

TEST(ServicesSha256, AgreesWithPythonHashlib)
{
    struct Case {
        const char* text;
        const char* hex;
    };
#define SHA256_CASE(text, hex) { text, hex },
    const Case cases[] = {
#include "data/Sha256Cases.inc"
    };
#undef SHA256_CASE
    for (const Case& c : cases)
        EXPECT_EQ(Sha256::hexDigest(c.text), c.hex) << c.text;
    // Fed in pieces of every size, the digest is the same.
    std::string text(1000, 'q');
    for (size_t piece : { 1, 7, 63, 64, 65, 999 }) {
        Sha256 hash;
        for (size_t at = 0; at < text.size(); at += piece)
            hash.update(text.data() + at, std::min(piece, text.size() - at));
        EXPECT_EQ(hash.finish(), Sha256::digest(text.data(), text.size())) << piece;
    }
}

TEST(ServicesLibraryCache, LimitSources)
{
    TempFolder folder;
    TestCacheHost host;
    LibraryCache cache(host, folder.path, "libs");
    EXPECT_EQ(cache.limit(), 20971520);
    host.settingKilobytes = 100;
    EXPECT_EQ(cache.limit(), 102400);
    host.assetMegabytes = 3;
    EXPECT_EQ(cache.limit(), 3 * 1048576);
    host.readDisabled = true;
    EXPECT_EQ(cache.limit(), 0);
}

TEST(ServicesLibraryCache, UseRecordsCountAndShare)
{
    TempFolder folder;
    TestCacheHost host;
    LibraryCache cache(host, folder.path, "libs");
    ASSERT_FALSE(cache.directory().empty());
    EXPECT_EQ(cache.directory().filename().string().size(), 8u);
    auto digest = addLibrary(cache, "library one");
    const std::string url = "http://example.com/lib.zkq";
    fs::path record = cache.directory() / (LibraryCache::stemOf(digest) + ".heu");
    EXPECT_EQ(LibraryCache::stemOf(digest).size(), 40u);

    ASSERT_TRUE(cache.lookup(digest, url));
    host.now += 10;
    ASSERT_TRUE(cache.lookup(digest, url));
    std::vector<std::string> fields = recordFields(record);
    ASSERT_EQ(fields.size(), 5u);
    EXPECT_EQ(fields[0], "0");
    EXPECT_EQ(fields[1], "1700000000010");
    EXPECT_EQ(fields[2], "2");
    EXPECT_EQ(fields[3], Sha256::hexDigest("library one"));
    // The URL hash is the one Python's hashlib gives (Sha256Cases.inc).
    EXPECT_EQ(fields[4], "75589937e3874bfb1de496c471e17df2c4fb26e10f5388d87ce899b834e2a69f");

    // From another URL the library becomes shared, and stays so; mode 0 no longer lists it.
    ASSERT_TRUE(cache.lookup(digest, "https://cdn.example.org/a/b/library.zkq?v=2"));
    ASSERT_TRUE(cache.lookup(digest, url));
    EXPECT_EQ(recordFields(record)[0], "1");
    EXPECT_EQ(cache.useRecords(0).size(), 0u);
    EXPECT_EQ(cache.useRecords(1).size(), 1u);

    // A missing library is not found; with local reads disabled nothing is.
    std::array<uint8_t, 32> absent {};
    EXPECT_FALSE(cache.lookup(absent, url));
    host.readDisabled = true;
    EXPECT_FALSE(cache.lookup(digest, url));
}

TEST(ServicesLibraryCache, EvictionCountsWholeBlocks)
{
    struct Case {
        size_t libraryBytes;
        int64_t freed;
    };
    const Case cases[] = {
        { 1, 8192 }, // 4096 for the library and 4096 for its record
        { 4095, 8192 },
        { 4096, 12288 }, // a library of exactly one block counts two
        { 10000, 16384 },
    };
    for (const Case& c : cases) {
        TempFolder folder;
        TestCacheHost host;
        LibraryCache cache(host, folder.path, "libs");
        auto digest = addLibrary(cache, std::string(c.libraryBytes, 'L'));
        ASSERT_TRUE(cache.lookup(digest, "http://a/"));
        host.readDisabled = true; // limit 0: everything must go
        cache.limit();
        LibraryCache::PurgeResult result = cache.purge(0, cache.currentSize());
        EXPECT_EQ(result.freed, c.freed) << c.libraryBytes;
        EXPECT_EQ(result.size, 0) << c.libraryBytes;
    }
}

TEST(ServicesLibraryCache, EnforcingEvictsOldestUnsharedFirst)
{
    TempFolder folder;
    TestCacheHost host;
    LibraryCache cache(host, folder.path, "libs");
    auto oldest = addLibrary(cache, std::string(5000, 'a'));
    auto newer = addLibrary(cache, std::string(5000, 'b'));
    auto shared = addLibrary(cache, std::string(5000, 'c'));
    cache.lookup(oldest, "http://a/");
    host.now += 1000;
    cache.lookup(newer, "http://a/");
    cache.lookup(shared, "http://a/");
    cache.lookup(shared, "http://b/");
    // Three libraries of 12288 bytes (two blocks and a record): 36864. A limit of 30 KB asks to free
    // down to 60 %, 18432: the oldest unshared one is not enough, the second goes too.
    host.settingKilobytes = 30;
    EXPECT_EQ(cache.currentSize(), 36864);
    cache.enforceLimit();
    EXPECT_FALSE(fs::exists(cache.directory() / (LibraryCache::stemOf(oldest) + ".zkq")));
    EXPECT_FALSE(fs::exists(cache.directory() / (LibraryCache::stemOf(newer) + ".zkq")));
    EXPECT_TRUE(fs::exists(cache.directory() / (LibraryCache::stemOf(shared) + ".zkq")));
    EXPECT_EQ(cache.currentSize(), 12288);

    // Limit 0: the stray files go, then the shared library.
    writeFile(cache.directory() / "stray.tmp", "x");
    host.readDisabled = true;
    cache.enforceLimit();
    EXPECT_EQ(cache.currentSize(), 0);
    EXPECT_FALSE(fs::exists(cache.directory() / "stray.tmp"));
}

TEST(ServicesLibraryCache, CorruptFilesAreDroppedNeverTrusted)
{
    TempFolder folder;
    TestCacheHost host;
    LibraryCache cache(host, folder.path, "libs");
    auto digest = addLibrary(cache, "genuine bytes");
    fs::path library = cache.directory() / (LibraryCache::stemOf(digest) + ".zkq");
    fs::path record = cache.directory() / (LibraryCache::stemOf(digest) + ".heu");

    // A record that does not parse counts as none: the library starts a fresh record.
    writeFile(record, std::string("9\0garbage\0", 10));
    ASSERT_TRUE(cache.lookup(digest, "http://a/"));
    EXPECT_EQ(recordFields(record)[2], "1");
    writeFile(record, std::string(5000, '\0'));
    EXPECT_EQ(cache.useRecords(1).size(), 0u);
    EXPECT_FALSE(fs::exists(record)); // dropped when listed

    // A size file that does not parse is recomputed.
    writeFile(cache.directory() / "cacheSize.txt", "12ab");
    EXPECT_EQ(cache.currentSize(), 4096);
    EXPECT_EQ(cache.addToSize(100), 4196);

    // Library bytes that are not what the digest names: dropped, reported missing (fetched again).
    writeFile(library, "tampered bytes");
    EXPECT_FALSE(cache.lookup(digest, "http://a/"));
    EXPECT_FALSE(fs::exists(library));
}

TEST(ServicesLibraryCache, SubdirectoryIsReused)
{
    TempFolder folder;
    TestCacheHost host;
    fs::create_directories(folder.path / "libs" / "SHORT");
    fs::create_directories(folder.path / "libs" / "MUCHTOOLONG");
    LibraryCache first(host, folder.path, "libs");
    LibraryCache second(host, folder.path, "libs");
    EXPECT_EQ(first.directory().filename().string().size(), 8u);
    EXPECT_EQ(first.directory(), second.directory());
    for (char c : first.directory().filename().string())
        EXPECT_NE(std::string("ABCDEFGHJKLMNPQRSTUVWXYZ23456789").find(c), std::string::npos);
}
