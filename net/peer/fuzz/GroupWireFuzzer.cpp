// The group layer's readers of wire bytes: group specifier texts, multicast addresses, object
// index sets, greetings and member lists; and the specifier builder's reading of IP multicast
// address texts. The first byte picks the reader. Any bytes: nothing is read past the end,
// nothing crashes, address sets stay within their bound, an index set that reads writes back
// to bytes that read as the same set, and an accepted address text is an option of an address,
// a port and perhaps a source, in lower-case hex, that the engine's reader takes apart.
#include "gc/GCHeap.h"
#include "net/peer/groups/GroupSpecifier.h"
#include "net/peer/groups/GroupSpecifierBuilder.h"
#include "net/peer/groups/GroupWire.h"
#include "net/peer/groups/IndexSet.h"
#include "net/peer/support/ByteBuffer.h"
#include "net/peer/support/RangeSet.h"
#include "net/peer/support/SortedSet.h"

#include <cstdlib>
#include <string>

using namespace peer;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    grumel::GCHeap::init();
    return 0;
}

static void readSpecifier(const uint8_t* data, size_t size)
{
    RefPtr<ByteBuffer> hex = makeRef<ByteBuffer>();
    hex->appendHex(data, uint32_t(size));
    std::string asHex = "G:" + std::string(reinterpret_cast<const char*>(hex->data()), hex->length());
    std::string asText(reinterpret_cast<const char*>(data), size);
    for (const std::string* text : { &asHex, &asText }) {
        GroupSpecifier specifier;
        groupspecPeerToPeerMode(text->c_str());
        if (!parseGroupSpecifier(text->c_str(), &specifier))
            continue;
        uint8_t id[32];
        if (specifier.hashedPrefixLength() > text->size() || !specifier.groupId(text->c_str(), id))
            std::abort();
        specifier.mayPublish();
        specifier.mayPost();
    }
    Uint256 address;
    parseGroupAddressText(asText.c_str(), &address);
}

static void readIndexSets(const uint8_t* data, size_t size)
{
    RefPtr<RangeSet> set = makeRef<RangeSet>();
    if (!readIndexSet(data, data + size, set.get()))
        return;
    RefPtr<ByteBuffer> written = makeRef<ByteBuffer>();
    RefPtr<RangeSet> again = makeRef<RangeSet>();
    RefPtr<ByteBuffer> rewritten = makeRef<ByteBuffer>();
    if (!appendIndexSet(*set, written.get()) || !readIndexSet(written->data(), written->data() + written->length(), again.get())
        || !appendIndexSet(*again, rewritten.get()) || !written->equals(rewritten.get()))
        std::abort();
}

static void readMemberList(const uint8_t* data, size_t size)
{
    RefPtr<UniqueSortedSet> sender = makeRef<UniqueSortedSet>(NetAddress::lessByHash, NetAddress::equalAddresses);
    MemberListReader list(data, data + size);
    if (!list.readHead(sender.get()))
        return;
    if (sender->size() > MemberListReader::kMaxAddresses)
        std::abort();
    const uint8_t* key = nullptr;
    uint32_t keyLength = 0;
    uint64_t age = 0;
    for (int entries = 0; entries < 4096; ++entries) {
        RefPtr<UniqueSortedSet> hints = makeRef<UniqueSortedSet>(NetAddress::lessByHash, NetAddress::equalAddresses);
        if (!list.nextEntry(&key, &keyLength, &age, hints.get()))
            return;
        if (key < data || key + keyLength > data + size || hints->size() > MemberListReader::kMaxAddresses)
            std::abort();
    }
}

// The first byte says whether a port is given (bit 0) and which (bit 1: 30000, bit 2: -1, else
// 0); the rest is the address text, and after a '|' the source text.
static void writeMulticastAddress(const uint8_t* data, size_t size)
{
    if (!size)
        return;
    uint8_t mode = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t split = text.find('|');
    std::string address = text.substr(0, split);
    std::string source = split == std::string::npos ? std::string() : text.substr(split + 1);
    GroupspecPort port;
    if (mode & 1) {
        port.present = true;
        port.number = (mode & 2) ? 30000 : (mode & 4) ? -1 : 0;
        port.truthy = port.number != 0;
    }
    GroupspecTextResult option = groupspecIPMulticastOption(address, port, split == std::string::npos ? nullptr : &source);
    if (!option.ok()) {
        if (!option.hex.empty())
            std::abort();
        return;
    }
    RefPtr<ByteBuffer> bytes = makeRef<ByteBuffer>();
    if (option.hex.find_first_not_of("0123456789abcdef") != std::string::npos || !bytes->appendFromHex(option.hex.c_str()))
        std::abort();
    // One length byte, the type 0a, then 4 or 16 address bytes, the port, and a source of the
    // same family or none.
    uint32_t dataLength = bytes->length() - 2;
    if (bytes->data()[0] != bytes->length() - 1 || bytes->data()[1] != 0x0a
        || (dataLength != 6 && dataLength != 10 && dataLength != 18 && dataLength != 34))
        std::abort();
    MulticastAddressSpec spec;
    parseMulticastAddress(bytes->data() + 2, dataLength, &spec);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!size)
        return 0;
    const uint8_t* body = data + 1;
    size_t bodySize = size - 1;
    switch (data[0] % 6) {
    case 0:
        readSpecifier(body, bodySize);
        break;
    case 1: {
        MulticastAddressSpec spec;
        parseMulticastAddress(body, uint32_t(bodySize), &spec);
        break;
    }
    case 2:
        readIndexSets(body, bodySize);
        break;
    case 3: {
        Greeting greeting;
        if (readGreeting(body, uint32_t(bodySize), &greeting) && (greeting.key < body || greeting.key + greeting.keyLength > body + bodySize))
            std::abort();
        break;
    }
    case 4:
        readMemberList(body, bodySize);
        break;
    default:
        writeMulticastAddress(body, bodySize);
        break;
    }
    return 0;
}
