#pragma once

// What the MP4 tests share: files read whole, streams fed from bytes, the producer's messages of
// a whole file, the samples of a parsed
// file, a writer of boxes for files built by hand, a stream host that plays local files and the
// step of its play that shows the picture due, and an AVC decoder of a decoder table that
// refuses a message.

#include "media/streams/DecodedFrameConsumers.h"
#include "media/streams/HardwareVideoDecoder.h"
#include "media/streams/MediaByteStream.h"
#include "media/streams/MediaMessageProducer.h"
#include "media/streams/Mp4Parser.h"
#include "media/streams/NetStreamEngine.h"
#include "media/streams/StreamVideoDecoder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mp4test {

// A stream host playing local files by path with a clock the test moves: the statuses kept by
// code, script data dropped; what it does with media is the test's.
struct LocalFileHost : media::NetStreamHost {
    uint32_t now() override { return clock; }
    int32_t contentVersion() override { return 12; }
    bool hasScriptObject() override { return false; }
    void deliverStatus(const char* code, const char*, const std::string& description, const std::string&) override
    {
        statuses.push_back(code);
        descriptions.push_back(description);
    }
    void deliverData(const uint8_t*, uint32_t, uint32_t) override { }
    void dropMetaData() override { }
    media::ReaderSource resolveSource(const std::string& url) override
    {
        return { media::ReaderSource::Kind::LocalFile, url, url };
    }
    bool loadAllowed(const std::string&) override { return true; }
    void seekPoint(double, double) override { }
    bool showsOnVideo() override { return onVideo; }
    bool stopped() const
    {
        for (const std::string& status : statuses) {
            if (status == "NetStream.Play.Stop")
                return true;
        }
        return false;
    }

    // Read by a data feeder's thread too.
    std::atomic<uint32_t> clock { 1000 };
    // The display the test attaches is a Video (a close keeps its last picture on show).
    bool onVideo { true };
    std::vector<std::string> statuses;
    std::vector<std::string> descriptions;
};

// One step of a play whose feeder and video thread run on their own threads: the clock moves
// 10 ms and the step runs; then the test waits until the video due soon is handed on (the
// pictures put back for a rebuilt decoder too, or the feeder holds it back for a format it cannot
// hand on) and decoded, so that the clock never runs
// ahead of them, and presents the picture due. False when the feeder did not hand the video on
// within the deadline.
inline bool stepShowingTheDuePicture(media::NetStreamEngine& engine, LocalFileHost& host, media::DecodedFrameConsumers& consumers,
    std::chrono::steady_clock::time_point deadline, bool& shown)
{
    host.clock += 10;
    engine.frameStep();
    auto formatChanged = [&] {
        std::lock_guard<foundation::PlatformCriticalSection> guard(engine.decodeLock());
        return engine.dataFeeder().state().formatChanged;
    };
    // Pictures the feeder put back for a rebuilt decoder wait for its next pass.
    auto picturesPending = [&] {
        std::lock_guard<foundation::PlatformCriticalSection> guard(engine.decodeLock());
        const auto& pending = engine.dataFeeder().pendingSamples();
        return engine.pipeline()->video().waitingBytes() == 0
            && std::any_of(pending.begin(), pending.end(), [](const auto& sample) { return sample->type == media::MediaSample::kVideo; });
    };
    while (engine.isPlaying() && (!engine.videoHandedOn() || picturesPending()) && !formatChanged()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        engine.dataFeeder().wake();
        std::this_thread::yield();
    }
    if (!engine.pipeline()->video().waitUntilDecoded(10000))
        return false;
    shown = engine.presentPicture(consumers);
    return true;
}

// The messages the producer makes of a whole file, put into the sink as the reader's loop puts
// them (bounded, so that a broken file cannot hang a test); what the recognition reported.
inline uint32_t produceWholeFile(const std::vector<uint8_t>& bytes, media::MediaMessageSink& sink, int32_t contentVersion)
{
    media::ChunkedMemoryStream stream;
    stream.write(bytes.data(), bytes.size());
    media::MediaMessageProducer producer(sink, false, contentVersion);
    producer.open(&stream, int64_t(bytes.size()));
    uint32_t recognised = producer.recognise(nullptr);
    producer.scanXmp(nullptr);
    for (int guard = 0; guard < 100000; ++guard) {
        producer.beginIteration();
        producer.produce();
        if (producer.endIteration() & media::kReaderEndReached)
            producer.endOfMedia();
        if (!producer.produced())
            break;
    }
    return recognised;
}

inline std::string fixture(const std::string& name)
{
    return std::string(GLIMT_MP4_FIXTURES) + "/" + name;
}

inline std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Keeps the messages of one kind put into it.
struct MessageCollector : media::MediaMessageSink {
    explicit MessageCollector(netconn::MediaKind kind)
        : kind(kind)
    {
    }
    void put(std::unique_ptr<netconn::MediaTag> message) override
    {
        if (message->kind() == kind)
            messages.push_back(std::move(message));
    }
    netconn::MediaKind kind;
    std::vector<std::unique_ptr<netconn::MediaTag>> messages;
};

// The messages of one kind of a fixture, as the reader makes them.
inline std::vector<std::unique_ptr<netconn::MediaTag>> messagesOf(const std::string& file, netconn::MediaKind kind)
{
    MessageCollector sink(kind);
    produceWholeFile(readFile(fixture(file)), sink, 11);
    return std::move(sink.messages);
}

inline std::vector<std::unique_ptr<netconn::MediaTag>> audioMessagesOf(const std::string& file)
{
    return messagesOf(file, netconn::MediaKind::Audio);
}

// A stream file: the 9-byte header (its data offset given), the first previous-tag size, then
// each tag with its trailer.
struct QbzWriter {
    explicit QbzWriter(uint32_t dataOffset = 9, uint8_t flags = 5)
    {
        bytes = { 'Q', 'B', 'Z', 1, flags, uint8_t(dataOffset >> 24), uint8_t(dataOffset >> 16), uint8_t(dataOffset >> 8),
            uint8_t(dataOffset) };
        bytes.resize(dataOffset, 0xEE);
        bytes.insert(bytes.end(), { 0, 0, 0, 0 });
    }
    QbzWriter& tag(uint8_t type, uint32_t time, std::vector<uint8_t> payload)
    {
        uint32_t size = uint32_t(payload.size());
        const uint8_t header[] = { type, uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size), uint8_t(time >> 16),
            uint8_t(time >> 8), uint8_t(time), uint8_t(time >> 24), 0, 0, 1 };
        bytes.insert(bytes.end(), std::begin(header), std::end(header));
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        uint32_t total = size + 11;
        bytes.insert(bytes.end(), { uint8_t(total >> 24), uint8_t(total >> 16), uint8_t(total >> 8), uint8_t(total) });
        return *this;
    }
    std::vector<uint8_t> bytes;
};

// One line of ffprobe's packet list of a fixture.
struct Packet {
    int stream;
    int64_t pts, dts, pos, size;
    bool key;
    // The presentation time with the file's edit lists applied.
    int64_t shownPts;
};

inline std::vector<Packet> packets(const std::string& name)
{
    std::ifstream in(fixture(name + ".packets"));
    std::vector<Packet> list;
    Packet p {};
    int key = 0;
    while (in >> p.stream >> p.pts >> p.dts >> p.pos >> p.size >> key >> p.shownPts) {
        p.key = key;
        list.push_back(p);
    }
    return list;
}

// Appends at the end and leaves the position where it was, as the download side does.
inline void append(media::MediaByteStream& stream, const uint8_t* bytes, size_t length)
{
    int64_t position = 0;
    int64_t back = 0;
    stream.tell(position);
    stream.seek(0, media::kSeekFromEnd, back);
    stream.write(bytes, length);
    stream.seek(position, media::kSeekAbsolute, back);
}

inline std::vector<media::Mp4Sample> allSamples(media::Mp4Parser& parser)
{
    std::vector<media::Mp4Sample> samples;
    media::Mp4Sample sample;
    while (parser.nextSample(sample))
        samples.push_back(sample);
    return samples;
}

// Big-endian bytes of a box tree.
struct Bytes {
    std::vector<uint8_t> data;

    Bytes& u8(uint32_t v)
    {
        data.push_back(uint8_t(v));
        return *this;
    }
    Bytes& u16(uint32_t v) { return u8(v >> 8).u8(v); }
    Bytes& u32(uint32_t v) { return u16(v >> 16).u16(v); }
    Bytes& u64(uint64_t v) { return u32(uint32_t(v >> 32)).u32(uint32_t(v)); }
    Bytes& text(const std::string& s)
    {
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& zeros(size_t n)
    {
        data.insert(data.end(), n, 0);
        return *this;
    }
    Bytes& add(const Bytes& other)
    {
        data.insert(data.end(), other.data.begin(), other.data.end());
        return *this;
    }
};

inline Bytes box(const char* type, const Bytes& payload = {})
{
    return Bytes().u32(uint32_t(8 + payload.data.size())).text(type).add(payload);
}

// Version and flags, then the payload.
inline Bytes fullBox(const char* type, uint8_t version, const Bytes& payload = {})
{
    return box(type, Bytes().u8(version).u8(0).u16(0).add(payload));
}

} // namespace mp4test

namespace mp4test {

// One track of a file built by hand; the defaults make a complete AVC track of four samples in
// two chunks.
struct TrackSpec {
    std::string format { "avc1" };
    uint32_t timescale { 1000 };
    uint32_t duration { 1000 };
    std::vector<std::pair<uint32_t, uint32_t>> timeToSample { { 4, 100 } };
    // {first chunk (one-based), samples per chunk, description index (one-based)}
    std::vector<std::array<uint32_t, 3>> chunkRuns { { 1, 2, 1 } };
    std::vector<uint32_t> sizes { 10, 20, 30, 40 };
    uint32_t constantSize { 0 };
    std::vector<uint32_t> offsets { 1000, 2000 };
    std::vector<uint32_t> syncSamples;
    // {sample count, offset}: the composition offset table (ctts), when not empty.
    std::vector<std::pair<uint32_t, int32_t>> compositionOffsets;
    std::vector<std::string> moreFormats;
    std::array<int32_t, 9> matrix { 0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000 };
    uint16_t width { 640 };
    uint16_t height { 480 };
    uint8_t avcVersion { 1 };
    Bytes audioConfig { Bytes().u8(0x12).u8(0x10) }; // AAC LC, 44100 Hz, two channels.
    // The track's edit box (edts), when not empty.
    Bytes edits;
};

// AudioSpecificConfig bits: object type (5), frequency index (4), the explicit frequency (24)
// when the index is 15, channels (4).
inline Bytes aacConfig(uint32_t objectType, uint32_t index, uint32_t frequency, uint32_t channels)
{
    uint64_t bits = objectType;
    int count = 5;
    bits = bits << 4 | index;
    count += 4;
    if (index == 15) {
        bits = bits << 24 | frequency;
        count += 24;
    }
    bits = bits << 4 | channels;
    count += 4;
    int bytes = (count + 7) / 8;
    bits <<= bytes * 8 - count;
    Bytes out;
    for (int i = bytes - 1; i >= 0; --i)
        out.u8(uint32_t(bits >> (8 * i)));
    return out;
}

inline Bytes sampleEntry(const std::string& format, const TrackSpec& spec)
{
    Bytes body;
    body.zeros(6).u16(1);
    bool visual = format == "avc1" || format.rfind("VP6", 0) == 0;
    if (visual) {
        body.zeros(16)
            .u16(spec.width)
            .u16(spec.height)
            .u32(0x480000)
            .u32(0x480000)
            .u32(0)
            .u16(1)
            .zeros(32)
            .u16(0x18)
            .u16(0xFFFF);
        if (format == "avc1")
            body.add(box("avcC", Bytes().u8(spec.avcVersion).u8(66).u8(0).u8(30).u8(0xFF).u8(0xE0).u8(0)));
    } else if (format == "mp4a" || format == ".mp3") {
        body.u16(0).zeros(6).u16(2).u16(16).zeros(4).u32(44100u << 16);
        if (format == "mp4a") {
            Bytes specific = Bytes().u8(5).u8(uint32_t(spec.audioConfig.data.size())).add(spec.audioConfig);
            Bytes decoder
                = Bytes().u8(4).u8(uint32_t(13 + specific.data.size())).u8(0x40).u8(0x15).zeros(11).add(specific);
            Bytes es = Bytes().u8(3).u8(uint32_t(3 + decoder.data.size())).u16(1).u8(0).add(decoder);
            body.add(fullBox("esds", 0, es));
        }
    }
    return box(format.c_str(), body);
}

inline Bytes track(const TrackSpec& spec)
{
    Bytes header = Bytes().zeros(20).zeros(16);
    for (int32_t value : spec.matrix)
        header.u32(uint32_t(value));
    header.u32(uint32_t(spec.width) << 16).u32(uint32_t(spec.height) << 16);

    Bytes descriptions = Bytes().u32(uint32_t(1 + spec.moreFormats.size())).add(sampleEntry(spec.format, spec));
    for (const std::string& format : spec.moreFormats)
        descriptions.add(sampleEntry(format, spec));
    Bytes times = Bytes().u32(uint32_t(spec.timeToSample.size()));
    for (auto [count, delta] : spec.timeToSample)
        times.u32(count).u32(delta);
    Bytes runs = Bytes().u32(uint32_t(spec.chunkRuns.size()));
    for (const auto& run : spec.chunkRuns)
        runs.u32(run[0]).u32(run[1]).u32(run[2]);
    Bytes sizes = Bytes().u32(spec.constantSize).u32(uint32_t(spec.constantSize ? 4 : spec.sizes.size()));
    if (!spec.constantSize)
        for (uint32_t size : spec.sizes)
            sizes.u32(size);
    Bytes offsets = Bytes().u32(uint32_t(spec.offsets.size()));
    for (uint32_t offset : spec.offsets)
        offsets.u32(offset);
    Bytes table = Bytes()
                      .add(fullBox("stsd", 0, descriptions))
                      .add(fullBox("stts", 0, times))
                      .add(fullBox("stsc", 0, runs))
                      .add(fullBox("stsz", 0, sizes))
                      .add(fullBox("stco", 0, offsets));
    if (!spec.syncSamples.empty()) {
        Bytes sync = Bytes().u32(uint32_t(spec.syncSamples.size()));
        for (uint32_t number : spec.syncSamples)
            sync.u32(number);
        table.add(fullBox("stss", 0, sync));
    }
    if (!spec.compositionOffsets.empty()) {
        Bytes composition = Bytes().u32(uint32_t(spec.compositionOffsets.size()));
        for (auto [count, offset] : spec.compositionOffsets)
            composition.u32(count).u32(uint32_t(offset));
        table.add(fullBox("ctts", 0, composition));
    }
    Bytes mediaHeader = Bytes().zeros(8).u32(spec.timescale).u32(spec.duration).u16(0x15C7).u16(0);
    Bytes media = Bytes().add(fullBox("mdhd", 0, mediaHeader)).add(box("minf", box("stbl", table)));
    Bytes trackBody = Bytes().add(fullBox("tkhd", 0, header));
    if (!spec.edits.data.empty())
        trackBody.add(box("edts", spec.edits));
    return box("trak", trackBody.add(box("mdia", media)));
}

inline Bytes movieHeader(uint32_t timescale = 1000, uint32_t duration = 1000)
{
    return fullBox("mvhd", 0, Bytes().zeros(8).u32(timescale).u32(duration).zeros(80));
}

// A file type box, then a movie box of the header and the given children.
inline Bytes movie(const Bytes& children, uint32_t timescale = 1000)
{
    return Bytes()
        .add(box("ftyp", Bytes().text("isom").u32(0)))
        .add(box("moov", Bytes().add(movieHeader(timescale)).add(children)));
}

// A decoder of the table that refuses a message after some it took, and what it was given.
struct RefusingAvcDecoder final : media::HardwareVideoDecoder {
    RefusingAvcDecoder(int refuseAt, const char* description, std::vector<std::string>& log)
        : inner(media::createHardwareVideoDecoder(media::StreamVideoDecoder::kAvcCodec))
        , refuseAt(refuseAt)
        , description(description)
        , log(log)
    {
    }
    bool configure(const uint8_t* data, uint32_t length) override
    {
        log.push_back(std::string(description) + " configure");
        return inner->configure(data, length);
    }
    bool decode(const uint8_t* data, uint32_t length, int64_t presentationMs) override
    {
        log.push_back(std::string(description) + " decode");
        if (++decodes == refuseAt)
            return false;
        return inner->decode(data, length, presentationMs);
    }
    bool forward() override { return inner->forward(); }
    int64_t pictureTime() const override { return inner->pictureTime(); }
    const glimt::video::VideoCodecHandle* softwareHandle() const override { return inner->softwareHandle(); }
    void endOfInput() override { inner->endOfInput(); }
    const char* describe() const override { return description; }

    std::unique_ptr<media::HardwareVideoDecoder> inner;
    int refuseAt;
    int decodes { 0 };
    const char* description;
    std::vector<std::string>& log;
};

} // namespace mp4test
