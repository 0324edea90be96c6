// A group's IP multicast datagrams and the wire forms of its multicast streams: the bytes are
// opened as a datagram under fixed keys (almost always dropped), read as a plaintext option
// list, sealed then opened again, and read as a fragment, an availability message and a stream
// descriptor, each written back and read again. Any bytes: nothing is read past the end,
// nothing crashes, every value read lies within the bytes, whatever seals opens to itself padded
// with zero bytes, and what is written back reads as what was read.
#include "gc/GCHeap.h"
#include "net/peer/groups/MulticastDatagram.h"
#include "net/peer/groups/MulticastStreamWire.h"
#include "net/peer/support/ByteBuffer.h"
#include "net/peer/support/RangeSet.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

using namespace peer;

// The engine's buffers come from the collector's fixed-size allocator.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    grumel::GCHeap::init();
    return 0;
}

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

void readFragment(const uint8_t* bytes, size_t size)
{
    MulticastFragmentView fragment;
    if (!readMulticastFragment(bytes, uint32_t(size), &fragment))
        return;
    if (fragment.data < bytes || fragment.data + fragment.length != bytes + size)
        std::abort();
    ByteBuffer written;
    MulticastFragmentView again;
    if (!appendMulticastFragment(fragment.flags, fragment.sequence, fragment.toFollow, fragment.data, fragment.length, &written)
        || !readMulticastFragment(written.data(), written.length(), &again) || again.sequence != fragment.sequence
        || again.toFollow != fragment.toFollow || again.length != fragment.length
        || (again.flags & ~MoreFragmentsFollow) != (fragment.flags & ~MoreFragmentsFollow))
        std::abort();
}

std::vector<std::pair<uint64_t, uint64_t>> rangesOf(const RangeSet& set)
{
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    set.forEachRange([](uint64_t first, uint64_t last, void* data) {
        static_cast<std::vector<std::pair<uint64_t, uint64_t>>*>(data)->emplace_back(first, last);
        return true;
    }, &ranges);
    return ranges;
}

// Written back with the window start at 0, the availability reads as the numbers within 8192
// below its top.
void readAvailabilityMessage(const uint8_t* bytes, size_t size)
{
    RefPtr<RangeSet> read = makeRef<RangeSet>();
    if (!readAvailability(bytes, uint32_t(size), read.get()) || read->isEmpty())
        return;
    uint64_t top = read->highest();
    if (read->lowest() == 0 || top - read->lowest() > kAvailabilityWindow)
        std::abort();
    ByteBuffer written;
    RefPtr<RangeSet> again = makeRef<RangeSet>();
    if (!appendAvailability(*read, 0, &written) || !readAvailability(written.data() + 1, written.length() - 1, again.get()))
        std::abort();
    if (top > kAvailabilitySpan)
        read->remove(0, top - kAvailabilitySpan - 1);
    if (rangesOf(*again) != rangesOf(*read))
        std::abort();
}

void readDescriptor(const uint8_t* bytes, size_t size)
{
    MulticastStreamDescriptor read;
    if (!parseMulticastStreamDescriptor(bytes, uint32_t(size), &read) || !read.hasStreamId || !read.hasMetadata)
        return;
    ByteBuffer written;
    MulticastStreamDescriptor again;
    if (!appendDescriptorStart(read.metadata.data(), uint32_t(read.metadata.size()), &written)
        || !appendDescriptorSettings(read, &written)
        || !parseMulticastStreamDescriptor(written.data(), written.length(), &again) || again.streamId != read.streamId
        || again.metadata != read.metadata || again.windowDuration != read.windowDuration
        || again.idleTimeout != read.idleTimeout || again.fetchPeriod != read.fetchPeriod
        || again.availabilityUpdatePeriod != read.availabilityUpdatePeriod
        || again.pushNeighborLimit != read.pushNeighborLimit || again.availabilityToAll != read.availabilityToAll)
        std::abort();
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
    readFragment(data, size);
    readAvailabilityMessage(data, size);
    readDescriptor(data, size);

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
