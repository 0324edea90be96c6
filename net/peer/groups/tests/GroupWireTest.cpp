/*
 * Runs hand-written bytes through readGreeting and MemberListReader and checks both what is
 * refused and how much is kept. Both formats use options made of a length, a type and a value,
 * ended by a length of zero. They differ in how they take damage: a bad option refuses a whole
 * greeting, while a bad list entry leaves the entries before it standing.
 */
#include "net/peer/groups/GroupWire.h"
#include "net/peer/support/SortedSet.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace peer {
namespace {

std::string field(const uint8_t* bytes, uint32_t length)
{
    // An absent field shows as "-", which keeps it apart from one that is present but has no
    // bytes.
    return bytes ? std::string(reinterpret_cast<const char*>(bytes), length) : "-";
}

// Greetings: a key is required, the last option of a type wins, a zero length ends the options
// and one that does not read refuses the whole greeting.
TEST(GroupWire, Greetings)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool reads;
        const char* key;
        const char* proof;
        const char* target;
    };
    // The length counts the type, so 02 00 'k' is an option of type 0 with one value byte. In the
    // last row 05 asks for five bytes where two remain, and the key already read does not save the
    // greeting.
    const Case cases[] = {
        { "the type byte alone", { 0x01 }, false, "", "", "" },
        { "another type", { 0x02, 0x02, 0x00, 'k' }, false, "", "", "" },
        { "no key", { 0x01, 0x02, 0x01, 'p' }, false, "", "", "" },
        { "key, proof and target", { 0x01, 0x02, 0x00, 'k', 0x02, 0x01, 'p', 0x02, 0x03, 't' }, true, "k", "p", "t" },
        { "the last key wins", { 0x01, 0x02, 0x00, 'a', 0x02, 0x00, 'b' }, true, "b", "-", "-" },
        { "a zero length ends the options", { 0x01, 0x02, 0x00, 'k', 0x00, 0x02, 0x01, 'p' }, true, "k", "-", "-" },
        { "unknown types are skipped", { 0x01, 0x02, 0x07, 'x', 0x02, 0x00, 'k' }, true, "k", "-", "-" },
        { "an option past the end", { 0x01, 0x02, 0x00, 'k', 0x05, 0x01, 'p' }, false, "", "", "" },
    };
    for (const Case& c : cases) {
        Greeting greeting;
        ASSERT_EQ(readGreeting(c.bytes.data(), uint32_t(c.bytes.size()), &greeting), c.reads) << c.what;
        if (!c.reads)
            continue;
        EXPECT_EQ(field(greeting.key, greeting.keyLength), c.key) << c.what;
        EXPECT_EQ(field(greeting.proof, greeting.proofLength), c.proof) << c.what;
        EXPECT_EQ(field(greeting.target, greeting.targetLength), c.target) << c.what;
    }
}

// A member list whose own options are malformed counts for nothing; a malformed entry ends the
// list after the entries before it.
TEST(GroupWire, MemberListsStopWhereTheyBreak)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool headReads;
        int entries;
    };
    // After the 00 that ends the head options, an entry is a key length, the key, an age and
    // options with their own 00: 01 'a' 05 00 is the key "a" with age 5. In the last row the
    // length 09 asks for more than the one byte left, so the head reads but no entry does.
    const Case cases[] = {
        { "empty options, no entries", { 0x00 }, true, 0 },
        { "options without their end", { 0x01, 0x0f }, false, 0 },
        { "a reported address cut short", { 0x04, 0x0d, 0x00, 0x0a, 0x00, 0x00 }, false, 0 },
        { "two entries", { 0x00, 0x01, 'a', 0x05, 0x00, 0x01, 'b', 0x06, 0x00 }, true, 2 },
        { "the second entry without its end", { 0x00, 0x01, 'a', 0x05, 0x00, 0x01, 'b', 0x06 }, true, 1 },
        { "a key longer than the list", { 0x00, 0x09, 'a' }, true, 0 },
    };
    for (const Case& c : cases) {
        RefPtr<UniqueSortedSet> addresses = makeRef<UniqueSortedSet>(NetAddress::lessByHash, NetAddress::equalAddresses);
        MemberListReader list(c.bytes.data(), c.bytes.data() + c.bytes.size());
        ASSERT_EQ(list.readHead(addresses.get()), c.headReads) << c.what;
        int entries = 0;
        const uint8_t* key = nullptr;
        uint32_t keyLength = 0;
        uint64_t age = 0;
        // readHead() moves the reader past the head options and so has to come first; entries are
        // asked for only where it succeeds. One hint set serves all entries of a row.
        for (RefPtr<UniqueSortedSet> hints = makeRef<UniqueSortedSet>(NetAddress::lessByHash, NetAddress::equalAddresses);
             c.headReads && list.nextEntry(&key, &keyLength, &age, hints.get());)
            ++entries;
        EXPECT_EQ(entries, c.entries) << c.what;
    }
}

} // namespace
} // namespace peer
