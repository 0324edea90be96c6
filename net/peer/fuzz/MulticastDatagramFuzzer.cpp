// A group's IP multicast datagrams: the bytes are opened as a datagram under fixed keys (almost
// always dropped), read as a plaintext option list, and sealed then opened again. Any bytes:
// nothing is read past the end, nothing crashes, every value read lies within the plaintext,
// and whatever seals opens to itself padded with zero bytes.
#include "net/peer/groups/MulticastDatagram.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace peer;

namespace {

MulticastDatagramCipher& fuzzCipher()
{
    static MulticastDatagramCipher cipher = [] {
        MulticastDatagramCipher keyed;
        static const char kText[] = "G:0101010c0e0866757a7a6564";
        uint8_t digest[32];
        for (uint8_t i = 0; i < sizeof digest; ++i)
            digest[i] = uint8_t(i * 7 + 1);
        keyed.setKeys(digest, reinterpret_cast<const uint8_t*>(kText), sizeof kText - 1);
        return keyed;
    }();
    return cipher;
}

void checkWithin(const MulticastDatagramValue& value, const uint8_t* start, size_t size)
{
    if (value.bytes < start || value.bytes + value.length > start + size)
        std::abort();
}

void readPlaintext(const uint8_t* bytes, size_t size)
{
    MulticastDatagramContents contents;
    readMulticastDatagram(bytes, uint32_t(size), &contents);
    if (contents.hasStreamId)
        checkWithin(contents.streamId, bytes, size);
    for (const auto* list : { &contents.fragments, &contents.announcedPeers, &contents.peersToConnect, &contents.streamDescriptors }) {
        for (const MulticastDatagramValue& value : *list)
            checkWithin(value, bytes, size);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > MulticastDatagramCipher::kMaxDatagram + 16)
        return 0;
    MulticastDatagramCipher& cipher = fuzzCipher();
    std::vector<uint8_t> plaintext;
    if (cipher.open(data, uint32_t(size), plaintext))
        readPlaintext(plaintext.data(), plaintext.size());
    readPlaintext(data, size);

    std::vector<uint8_t> datagram;
    if (!cipher.seal(data, uint32_t(size), datagram)) {
        if (size + MulticastDatagramCipher::kTrailerLength <= MulticastDatagramCipher::kMaxDatagram - 15)
            std::abort();
        return 0;
    }
    std::vector<uint8_t> opened;
    if (!cipher.open(datagram.data(), uint32_t(datagram.size()), opened) || opened.size() < size
        || (size && std::memcmp(opened.data(), data, size)))
        std::abort();
    for (size_t i = size; i < opened.size(); ++i) {
        if (opened[i])
            std::abort();
    }
    return 0;
}
