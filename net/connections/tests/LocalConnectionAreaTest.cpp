// The local connection area: its listener table, message slot and expiry over a plain buffer
// with a clock the test sets, hostile bytes written straight into the block, and the shared
// blocks and lock of the process's transports.

#include "net/connections/local/LocalConnectionArea.h"
#include "net/connections/local/SharedMemoryTransport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <memory>
#include <semaphore.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using netconn::LocalConnectionArea;
using netconn::SharedMemoryTransport;

// An area over a buffer the test owns, whose lock always succeeds (unless refused) and whose
// clock the test sets.
class BufferArea final : public LocalConnectionArea {
public:
    BufferArea()
        : memory(kBlockSize, 0xAB)
    {
        EXPECT_TRUE(acceptBlock(memory.data(), true));
        setBlock(memory.data());
    }
    int lock() override
    {
        if (refuse)
            return 0;
        if (depth == 0)
            lockTicks = now;
        return ++depth;
    }
    int unlock() override { return depth > 0 ? --depth : 0; }
    uint32_t lockTime() const override { return lockTicks; }

    uint8_t* tableBytes() { return memory.data() + kTableOffset; }
    void putMessage(const std::vector<uint8_t>& bytes, uint32_t recordedLength)
    {
        std::memcpy(memory.data() + kMessageOffset, bytes.data(), bytes.size());
        std::memcpy(memory.data() + kLengthOffset, &recordedLength, 4);
    }

    std::vector<uint8_t> memory;
    uint32_t now { 0 };
    uint32_t lockTicks { 0 };
    int depth { 0 };
    bool refuse { false };
};

// An AMF0 string value of the short or the long form, then one number.
std::vector<uint8_t> messageTo(const std::string& name, bool longForm = false)
{
    std::vector<uint8_t> bytes;
    uint32_t n = static_cast<uint32_t>(name.size());
    if (longForm)
        bytes = { 0x0C, uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n) };
    else
        bytes = { 0x02, uint8_t(n >> 8), uint8_t(n) };
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.insert(bytes.end(), { 0x00, 0, 0, 0, 0, 0, 0, 0, 0 });
    return bytes;
}

TEST(LocalConnectionArea, AnEmptyTableHasNoListeners)
{
    BufferArea area;
    EXPECT_EQ(area.listenerVersion("localhost:a", 3), 0);
    EXPECT_TRUE(area.listListeners("", "").empty());
    EXPECT_FALSE(area.removeListener("localhost:a", 3));
    std::vector<uint8_t> message;
    EXPECT_FALSE(area.peekMessage(&message));
}

// One name registered by a file listener and by a remote one: each sandbox class sees its own.
TEST(LocalConnectionArea, FileAndNetworkListenersOfOneNameNeverSeeEachOther)
{
    BufferArea area;
    ASSERT_TRUE(area.addListener("_shared", 1, 1, '3'));
    EXPECT_FALSE(area.addListener("_SHARED", 1, 1, '3')) << "names differing in case are one name";
    ASSERT_TRUE(area.addListener("_shared", 0, 0, '4'));
    EXPECT_FALSE(area.addListener("_shared", 2, 2, '3')) << "localWithNetwork shares the remote class";

    struct Case {
        int kind;
        int version;
    };
    const Case cases[] = {
        { 0, 4 }, // remote: the remote listener
        { 1, 3 }, // localWithFile: the file listener
        { 2, 4 }, // localWithNetwork: the remote listener
        { 3, 3 }, // localTrusted: the first in table order
        { 5, 3 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(area.listenerVersion("_Shared", c.kind), c.version) << "kind " << c.kind;

    EXPECT_EQ(area.listListeners("", "").size(), 2u);
    ASSERT_TRUE(area.removeListener("_shared", 0));
    EXPECT_EQ(area.listenerVersion("_shared", 0), 0);
    EXPECT_EQ(area.listenerVersion("_shared", 1), 3);
}

// Entries of other implementations may be a bare name or lack the sandbox marker.
TEST(LocalConnectionArea, BareNamesOfOtherWritersAreSeenByEveryKind)
{
    BufferArea area;
    const char raw[] = "bare\0other\0::2\0";
    std::memcpy(area.tableBytes(), raw, sizeof raw);
    for (int kind : { 0, 1, 2, 3, 4, 5 }) {
        EXPECT_EQ(area.listenerVersion("BARE", kind), 1) << kind;
        EXPECT_EQ(area.listenerVersion("other", kind), 2) << kind;
    }
    EXPECT_EQ(area.listListeners("", ""), (std::vector<std::string> { "bare", "other" }));
    EXPECT_EQ(area.listListeners("OT", ""), (std::vector<std::string> { "other" }));
    EXPECT_EQ(area.listListeners("", "ARE"), (std::vector<std::string> { "bare" }));
    EXPECT_TRUE(area.listListeners("", "longer than any name").empty());

    // Removing the first entry moves the rest down, the closing NUL with them.
    ASSERT_TRUE(area.removeListener("bare", 0));
    EXPECT_EQ(std::memcmp(area.tableBytes(), "other\0::2\0\0", 11), 0);
    ASSERT_TRUE(area.addListener("new", 0, 0, '3'));
    EXPECT_EQ(area.listListeners("", ""), (std::vector<std::string> { "other", "new" }));
}

TEST(LocalConnectionArea, AnEntryMayEndOnTheTablesLastByteAndNoFurther)
{
    const size_t fits = LocalConnectionArea::kTableSize - 10;
    BufferArea area;
    EXPECT_FALSE(area.addListener(std::string(fits + 1, 'n'), 0, 0, '3'));
    ASSERT_TRUE(area.addListener(std::string(fits, 'n'), 0, 0, '3'));
    EXPECT_EQ(area.tableBytes()[LocalConnectionArea::kTableSize - 1], 0);
    EXPECT_FALSE(area.addListener("x", 0, 0, '3')) << "the table is full";
    ASSERT_TRUE(area.removeListener(std::string(fits, 'N'), 0));
    EXPECT_TRUE(area.addListener("x", 0, 0, '3'));
}

// A table another writer left without its closing NUL: lookups stop at the table's end, nothing
// is added, and removal keeps the rest inside the table.
TEST(LocalConnectionArea, ATableWithoutItsEndIsReadOnlyToItsLastByte)
{
    BufferArea area;
    std::memset(area.tableBytes(), 'z', LocalConnectionArea::kTableSize);
    std::memcpy(area.tableBytes(), "first\0", 6);
    EXPECT_EQ(area.listenerVersion("zzz", 3), 0);
    EXPECT_EQ(area.listenerVersion("first", 3), 1);
    EXPECT_FALSE(area.addListener("second", 0, 0, '3'));
    EXPECT_EQ(area.listListeners("", "").size(), 1u);
    ASSERT_TRUE(area.removeListener("first", 3));
    EXPECT_EQ(area.tableBytes()[0], 'z');
    EXPECT_EQ(area.tableBytes()[LocalConnectionArea::kTableSize - 1], 0);
}

TEST(LocalConnectionArea, TargetNamesAreReadOnlyWhenWhollyInsideTheMessage)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t recordedLength;
        bool read;
    };
    std::vector<uint8_t> longest = messageTo(std::string(1023, 'a'));
    std::vector<uint8_t> tooLong = messageTo(std::string(1024, 'a'));
    std::vector<uint8_t> longForm = messageTo("host:b", true);
    std::vector<uint8_t> cut = messageTo("host:b");
    const Case cases[] = {
        { "1023 bytes", longest, uint32_t(longest.size()), true },
        { "1024 bytes", tooLong, uint32_t(tooLong.size()), false },
        { "long form", longForm, uint32_t(longForm.size()), true },
        { "name past the length", cut, 5, false },
        { "header past the length", cut, 2, false },
        { "not a string", { 0x00, 0x02, 0, 1, 'a' }, 5, false },
        { "length past the slot", cut, LocalConnectionArea::kMessageCapacity + 1, false },
        { "long form of 0xFFFFFFFF", { 0x0C, 0xFF, 0xFF, 0xFF, 0xFF, 'a' }, 6, false },
    };
    for (const Case& c : cases) {
        BufferArea area;
        area.putMessage(c.bytes, c.recordedLength);
        std::string name;
        EXPECT_EQ(area.readTargetName(&name), c.read) << c.what;
        std::vector<uint8_t> copy;
        EXPECT_EQ(area.peekMessage(&copy), c.recordedLength <= LocalConnectionArea::kMessageCapacity) << c.what;
    }
}

TEST(LocalConnectionArea, AMessageNobodyTakesExpiresAfterThreeHundredTicksWithItsListeners)
{
    BufferArea area;
    area.now = 0xFFFFFF00u; // the tick count wraps in between
    ASSERT_TRUE(area.addListener("host:gone", 1, 1, '3'));
    ASSERT_TRUE(area.addListener("host:gone", 0, 0, '3'));
    ASSERT_TRUE(area.addListener("host:stays", 0, 0, '3'));
    std::vector<uint8_t> message = messageTo("host:gone");
    ASSERT_EQ(area.send(message.data(), uint32_t(message.size()), 10, 3, 0), LocalConnectionArea::kSendWritten);

    area.now += 300;
    EXPECT_FALSE(area.expireStaleMessage());
    area.now += 1;
    EXPECT_TRUE(area.expireStaleMessage());
    EXPECT_EQ(area.listenerVersion("host:gone", 3), 0) << "every registration of the target goes";
    EXPECT_EQ(area.listenerVersion("host:stays", 3), 3);
    std::vector<uint8_t> copy;
    EXPECT_FALSE(area.peekMessage(&copy));
}

// What send does when the listener's version is not the one the message was built for, by the
// sender's content version; and with nobody listening, or the slot occupied.
TEST(LocalConnectionArea, SendReportsTheListenersChangeByContentVersion)
{
    struct Case {
        int senderVersion;
        int expected;
        int result;
        bool messageStays;
    };
    const Case cases[] = {
        { 8, 2, LocalConnectionArea::kSendWritten, true },
        { 9, 2, LocalConnectionArea::kSendRefused, true },
        { 10, 2, LocalConnectionArea::kSendRefused, true },
        { 11, 2, LocalConnectionArea::kSendRefused, false },
        { 11, 3, LocalConnectionArea::kSendWritten, true },
    };
    std::vector<uint8_t> message = messageTo("host:a");
    for (const Case& c : cases) {
        BufferArea area;
        ASSERT_TRUE(area.addListener("host:a", 0, 0, '3'));
        EXPECT_EQ(area.send(message.data(), uint32_t(message.size()), c.senderVersion, c.expected, 0), c.result)
            << c.senderVersion;
        std::vector<uint8_t> copy;
        EXPECT_EQ(area.peekMessage(&copy), c.messageStays) << c.senderVersion;
    }

    BufferArea area;
    EXPECT_EQ(area.send(message.data(), uint32_t(message.size()), 10, 0, 0), LocalConnectionArea::kSendRefused);
    std::vector<uint8_t> copy;
    EXPECT_FALSE(area.peekMessage(&copy)) << "a message for nobody is cleared at once";
    ASSERT_TRUE(area.addListener("host:a", 1, 1, '3'));
    EXPECT_EQ(area.send(message.data(), uint32_t(message.size()), 10, 3, 0), LocalConnectionArea::kSendRefused)
        << "a remote sender cannot reach a file listener";
    ASSERT_EQ(area.send(message.data(), uint32_t(message.size()), 10, 3, 1), LocalConnectionArea::kSendWritten);
    EXPECT_EQ(area.send(message.data(), uint32_t(message.size()), 10, 3, 1), LocalConnectionArea::kSendLater)
        << "the slot holds one message";
    area.refuse = true;
    area.clearMessage();
    EXPECT_TRUE(area.peekMessage(&copy) == false && area.listenerVersion("host:a", 1) == 0)
        << "without the lock nothing is read or changed";
    area.refuse = false;
    EXPECT_TRUE(area.peekMessage(&copy));
}

const std::string kTestSemaphore = "glimt-lc-area-test-" + std::to_string(getpid());
constexpr uint32_t kTestKey = 0x4C435431;

class SharedLocalAreas : public ::testing::Test {
protected:
    void TearDown() override { sem_unlink(("/" + kTestSemaphore).c_str()); }
    static std::unique_ptr<SharedMemoryTransport> open(uint32_t key = kTestKey)
    {
        return std::make_unique<SharedMemoryTransport>(netconn::LocalAreaKind::Global, key, kTestSemaphore);
    }
};

TEST_F(SharedLocalAreas, TwoAreasOfOneKeyShareABlockThatGoesWithTheLast)
{
    auto first = open();
    ASSERT_TRUE(first->hasBlock());
    ASSERT_TRUE(first->addListener("_a", 0, 0, '3'));
    auto second = open();
    ASSERT_TRUE(second->hasBlock());
    EXPECT_EQ(second->block(), first->block());
    EXPECT_EQ(netconn::sharedblocks::attachedCount(first->blockId()), 2);
    EXPECT_EQ(second->listenerVersion("_A", 0), 3) << "the second found the block as it was";
    int id = first->blockId();
    first.reset();
    second.reset();
    EXPECT_EQ(netconn::sharedblocks::attachedCount(id), -1) << "the block left the registry";

    auto third = open();
    ASSERT_TRUE(third->hasBlock());
    EXPECT_EQ(third->listenerVersion("_a", 0), 0) << "a block opened anew starts empty";
}

TEST_F(SharedLocalAreas, ABlockWithAForeignFormatMarkerIsRefused)
{
    auto first = open();
    ASSERT_TRUE(first->hasBlock());
    const uint32_t foreign = 7;
    std::memcpy(first->block(), &foreign, 4);
    auto second = open();
    EXPECT_FALSE(second->hasBlock());
    EXPECT_EQ(second->lock(), 0);
    EXPECT_FALSE(second->addListener("_a", 0, 0, '3'));
    EXPECT_EQ(netconn::sharedblocks::attachedCount(first->blockId()), 1);
}

TEST_F(SharedLocalAreas, NestedLocksOfOneThreadPostTheSemaphoreOnce)
{
    auto area = open();
    ASSERT_TRUE(area->hasBlock());
    EXPECT_EQ(area->lock(), 1);
    EXPECT_EQ(area->lock(), 2);
    sem_t* semaphore = sem_open(("/" + kTestSemaphore).c_str(), 0);
    ASSERT_NE(semaphore, SEM_FAILED);
    int value = -1;
    sem_getvalue(semaphore, &value);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(area->unlock(), 1);
    sem_getvalue(semaphore, &value);
    EXPECT_EQ(value, 0) << "the inner release only counts";
    EXPECT_EQ(area->unlock(), 0);
    sem_getvalue(semaphore, &value);
    EXPECT_EQ(value, 1);
    sem_close(semaphore);
}

// A semaphore that somebody holds and never gives back (a process that died holding it) makes
// the lock fail after a bounded wait instead of stopping the player.
TEST_F(SharedLocalAreas, ASemaphoreNeverReleasedFailsTheLockInsteadOfHanging)
{
    auto area = open();
    ASSERT_TRUE(area->hasBlock());
    sem_t* semaphore = sem_open(("/" + kTestSemaphore).c_str(), 0);
    ASSERT_NE(semaphore, SEM_FAILED);
    ASSERT_EQ(sem_wait(semaphore), 0);
    EXPECT_EQ(area->lock(), 0);
    sem_post(semaphore);
    sem_close(semaphore);
    EXPECT_EQ(area->lock(), 1);
    area->unlock();
}

// The block never leaves the process, so no other user has any business with its semaphore:
// both kinds create it for their owner alone, even under a umask that lets everything through.
TEST_F(SharedLocalAreas, SemaphoresAreCreatedForTheirOwnerOnly)
{
    const netconn::LocalAreaKind kinds[] = { netconn::LocalAreaKind::Global, netconn::LocalAreaKind::PerUser };
    mode_t previousMask = umask(0);
    for (netconn::LocalAreaKind kind : kinds) {
        sem_unlink(("/" + kTestSemaphore).c_str());
        auto area = std::make_unique<SharedMemoryTransport>(kind, kTestKey, kTestSemaphore);
        ASSERT_TRUE(area->hasBlock());
        struct stat status {};
        ASSERT_EQ(stat(("/dev/shm/sem." + kTestSemaphore).c_str(), &status), 0) << "named semaphores live in /dev/shm";
        EXPECT_EQ(status.st_mode & 07777, 0600u) << int(kind);
        EXPECT_EQ(status.st_uid, geteuid());
    }
    umask(previousMask);
}

// The keys come from make_local_area_keys.py.
TEST(SharedMemoryTransportKeys, PerUserKeysMatchTheReference)
{
    struct Case {
        uint32_t uid;
        uint32_t key;
    };
    const Case cases[] = {
        { 0u, 3071522579u },
        { 1u, 3536271680u },
        { 1000u, 3418588408u },
        { 65534u, 3744067909u },
        { 2147483647u, 3412713523u },
        { 4294967295u, 467316864u },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SharedMemoryTransport::perUserKey(c.uid), c.key) << c.uid;
}

} // namespace
