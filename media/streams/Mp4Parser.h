#pragma once

// The structure of an MP4 (ISO base media) file read through a MediaByteStream: per track the
// sample tables, the sample descriptions and a few codec facts, and beside them the file's tags,
// chapters, progressive-download rates and spherical-video text. The parser never reads media
// data. It is restartable: each top-level parse forgets everything and walks from the first
// byte, and a call made before the whole movie box has arrived answers "not finished" rather
// than failure, so the owner calls again when more bytes are in. The walk stops as soon as the
// movie box has been read.

#include "media/streams/MediaByteStream.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace media {

constexpr uint32_t fourCC(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8
        | uint8_t(text[3]);
}

struct Mp4Font {
    uint16_t fontId;
    std::string name;
};

// The defaults of a 3GPP timed-text description.
struct Mp4TextDescription {
    uint32_t displayFlags;
    uint8_t horizontalJustification;
    uint8_t verticalJustification;
    uint32_t backgroundColor;
    uint16_t boxTop, boxLeft, boxBottom, boxRight;
    uint16_t startChar, endChar, fontId;
    uint8_t faceStyleFlags;
    uint8_t fontSize;
    uint32_t textColor;
    std::vector<Mp4Font> fonts;
};

struct Mp4SampleEntry {
    uint32_t format { 0 };
    uint32_t reference { 0 };
    int32_t channels { 0 };
    int32_t sampleSize { 0 };
    double sampleRate { 0 };
    // The decoder configuration: the avcC payload or the AAC AudioSpecificConfig bytes.
    int64_t configOffset { 0 };
    uint32_t configSize { 0 };
    int32_t width { 0 };
    int32_t height { 0 };
    Mp4TextDescription text {};
};

struct Mp4ChunkRun {
    uint32_t firstChunk; // Zero-based; the terminator holds 0xFFFFFFFF.
    uint32_t samplesPerChunk;
    uint32_t sampleDescriptionIndex; // One-based, as stored.
};

struct Mp4TimeToSample {
    uint32_t sampleCount;
    uint32_t delta;
};

struct Mp4CompositionOffset {
    uint32_t sampleCount;
    int32_t offset;
};

struct Mp4SyncSample {
    uint32_t sampleNumber; // One-based.
    int64_t decodeTime;
    int64_t fileOffset;
};

// Where the sample iterator stands in one track.
struct Mp4TrackCursor {
    int64_t decodeTime { 0 };
    uint64_t sampleOffset { 0 };
    uint32_t chunkIndex { 0 };
    uint32_t sampleInChunk { 0 };
    uint32_t sampleIndex { 0 };
    uint32_t chunkRunIndex { 0 };
    uint32_t samplesInChunk { 0 };
    uint32_t timeToSampleIndex { 0 };
    uint32_t timeToSampleCounter { 0 };
    uint32_t compositionIndex { 0 };
    uint32_t compositionCounter { 0 };
    uint32_t syncIndex { 0 };
    int32_t lastDescriptionIndex { -1 };
    uint8_t sampleKind { 0 };
    bool keyFrameCapable { false };
};

struct Mp4Track {
    static constexpr uint32_t kTableCount = 6;

    bool isVideo { false };
    bool isAudio { false };
    bool isText { false };
    bool isPlayable { false };
    std::array<int32_t, 9> matrix { 0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000 };
    // Raised once for each of mdhd, stsd, stts, stsc, stsz and stco/co64 accepted.
    uint32_t tablesRead { 0 };
    std::vector<Mp4SampleEntry> sampleEntries;
    std::vector<Mp4ChunkRun> chunkRuns;
    // A constant sample size is one entry with constantSampleSize set.
    std::vector<uint32_t> sampleSizes;
    bool constantSampleSize { false };
    std::vector<uint64_t> chunkOffsets;
    bool hasChunkOffsets { false };
    std::vector<Mp4TimeToSample> timeToSample;
    std::vector<Mp4CompositionOffset> compositionOffsets;
    std::vector<Mp4SyncSample> syncSamples;
    uint32_t timescale { 0 };
    uint64_t duration { 0 };
    uint16_t language { 0 };
    int32_t width { 0 };
    int32_t height { 0 };
    int32_t avcProfile { 0 };
    int32_t avcLevel { 0 };
    int32_t aacObjectType { 0 };
    // Where the track's first edit starts in its media, in the track's timescale: what comes
    // before it is not presented (for sound, the encoder's priming, decoded and not heard).
    int64_t editMediaTime { 0 };
    bool hasSphericalXml { false };
    std::string sphericalXml;
    Mp4TrackCursor cursor;

    bool isComplete() const { return tablesRead == kTableCount; }
    // The start of the first edit when it lies within the first second, in the track's
    // timescale: an encoder's delay (AAC priming, the reordering delay of B-frames), whose media
    // is decoded and not presented. A later start is an edit of the content, which is not
    // followed: 0.
    int64_t startDelay() const { return editMediaTime > 0 && editMediaTime < int64_t(timescale) ? editMediaTime : 0; }
    // Complete and delivering samples: the only tracks the samples and the metadata use.
    bool isUsed() const { return isComplete() && isPlayable; }
};

enum class Mp4TagKind : int32_t {
    Integers = 0,
    Text = 1,
    Jpeg = 13,
    Png = 14,
    SignedIntegers = 21,
};

struct Mp4Tag {
    static constexpr size_t kMaxIntegers = 64;
    static constexpr size_t kMaxText = 65535;
    static constexpr size_t kMaxPicture = 4194304;

    uint32_t type { 0 };
    int32_t kind { 0 };
    uint16_t language { 0 };
    std::vector<int32_t> integers;
    std::string text;
    std::vector<uint8_t> picture;
};

struct Mp4Chapter {
    int64_t time;
    std::string title;
};

struct Mp4DownloadRate {
    uint32_t rate;
    uint32_t initialDelay;
};

enum class Mp4AudioCodec : int32_t {
    None = 0,
    Mp3 = 8,
    Aac = 10,
};

// Kinds of the samples the iterator delivers.
enum Mp4SampleKind : uint8_t {
    kMp4Unknown = 0,
    kMp4ScriptAmf0 = 1,
    kMp4ScriptAmf3 = 2,
    kMp4Vp6 = 3,
    kMp4Vp6Alpha = 4,
    kMp4Avc = 5,
    kMp4AvcConfig = 6,
    kMp4AvcEndOfSequence = 7,
    kMp4Mp3 = 8,
    kMp4AacConfig = 9,
    kMp4Aac = 10,
    kMp4Text = 11,
    kMp4Image = 12,
};

struct Mp4Sample {
    uint64_t fileOffset { 0 };
    uint32_t size { 0 };
    int32_t decodeTime { 0 }; // Milliseconds.
    int32_t compositionOffset { 0 }; // Milliseconds after decodeTime.
    uint8_t kind { 0 };
    uint8_t trackIndex { 0 };
    uint8_t frameKind { 0 }; // Non-zero where decoding may start.
};

class Mp4Parser {
public:
    static constexpr size_t kMaxTracks = 64;
    static constexpr size_t kMaxTags = 256;
    static constexpr uint64_t kMaxTotalSamples = 16777216;

    Mp4Parser();
    virtual ~Mp4Parser();

    Mp4Parser(const Mp4Parser&) = delete;
    Mp4Parser& operator=(const Mp4Parser&) = delete;

    // True once the movie box has been read whole. False with failed() set: the file can never
    // play. False otherwise: not finished (more bytes needed, cancelled, or a read came up
    // short); call again later. knownLength is the whole file's length, or negative.
    virtual bool parse(MediaByteStream& stream, const volatile uint8_t* cancel, int64_t knownLength);

    // The next sample in playing order, merged across the used tracks by decode time; false
    // when none is left. Valid only after a successful parse.
    bool nextSample(Mp4Sample& sample);

    bool failed() const { return m_failed; }
    bool movieParsed() const { return m_movieParsed; }
    const std::vector<Mp4Track>& tracks() const { return m_tracks; }
    int32_t mainVideoTrack() const { return m_mainVideoTrack; }
    int32_t mainAudioTrack() const { return m_mainAudioTrack; }
    Mp4AudioCodec mainAudioCodec() const { return m_mainAudioCodec; }
    bool avcConfigSeen() const { return m_avcConfigSeen; }
    bool hasOtherVideo() const { return m_hasOtherVideo; }
    bool hasScriptData() const { return m_hasScriptData; }
    bool hasText() const { return m_hasText; }
    bool hasImages() const { return m_hasImages; }
    const std::vector<Mp4DownloadRate>& downloadRates() const { return m_downloadRates; }
    const std::vector<Mp4Chapter>& chapters() const { return m_chapters; }
    const std::vector<Mp4Tag>& tags() const { return m_tags; }
    uint32_t movieTimescale() const { return m_movieTimescale; }
    // The encoder's priming of the first used AAC track, in microseconds: the start of its first
    // edit, when that lies within the first second (a later start is an edit of the content,
    // which is not followed); 0 without one.
    int64_t aacPrimingMicroseconds() const;
    uint64_t movieDuration() const { return m_movieDuration; }
    uint64_t totalSamples() const { return m_totalSamples; }
    int64_t moovPosition() const { return m_moovPosition; }

private:
    enum class Step { Next, Stop, Fail, Parsed };
    struct BoxHeader;
    class Fields;

    void reset();
    bool cancelled() const { return m_cancel && *m_cancel; }
    bool walk(MediaByteStream& stream, int64_t end, bool topLevel);
    Step walkChildren(MediaByteStream& view, const BoxHeader& box);
    Step handleBox(MediaByteStream& view, const BoxHeader& box);
    Step parseMovie(MediaByteStream& view, const BoxHeader& box);
    Step parseWholeBox(MediaByteStream& view, const BoxHeader& box);
    Step parseSphericalUuid(MediaByteStream& view, const BoxHeader& box);
    Step parseMovieHeader(MediaByteStream& view);
    Step parseTrackHeader(MediaByteStream& view);
    Step parseMediaHeader(MediaByteStream& view);
    Step parseEditList(MediaByteStream& view, const BoxHeader& box);
    Step parseSampleTable(MediaByteStream& view, const BoxHeader& box);
    Step parseSampleSizes(MediaByteStream& view, const BoxHeader& box);
    Step parseSampleDescriptions(MediaByteStream& view);
    Step parseSampleEntry(MediaByteStream& view, Mp4SampleEntry& entry, int64_t entryStart, int64_t entryEnd);
    Step parseVisualEntry(MediaByteStream& view, Mp4SampleEntry& entry, int64_t entryStart, int64_t entryEnd);
    Step parseAudioEntry(MediaByteStream& view, Mp4SampleEntry& entry, int64_t entryStart, int64_t entryEnd);
    Step parseTextEntry(MediaByteStream& view, Mp4SampleEntry& entry);
    Step parseChildAt(MediaByteStream& view, int64_t from, int64_t entryEnd, uint32_t type);
    Step parseElementaryStream(MediaByteStream& view);
    Step parseAvcConfig(MediaByteStream& view, const BoxHeader& box);
    Step parseDownloadInfo(MediaByteStream& view, const BoxHeader& box);
    Step parseChapters(MediaByteStream& view);
    Step parseAssetTag(MediaByteStream& view, const BoxHeader& box);
    Step parseItemList(MediaByteStream& view, const BoxHeader& box);
    Step parseItemData(MediaByteStream& view, uint32_t itemType, int64_t payload);
    Mp4Track* currentTrack() { return m_tracks.empty() ? nullptr : &m_tracks.back(); }
    Mp4Track* trackAt(int32_t index)
    {
        return index >= 0 && size_t(index) < m_tracks.size() ? &m_tracks[size_t(index)] : nullptr;
    }

    // The sample iterator's halves (Mp4SampleIterator.cpp).
    void countSamples();
    bool nextTrackSample(Mp4Track& track, uint8_t trackIndex, Mp4Sample& sample, bool& delivered);
    bool endOfSequence(Mp4Sample& sample);
    uint32_t sampleSizeLimit() const;

    const volatile uint8_t* m_cancel { nullptr };
    int64_t m_knownLength { -1 };
    bool m_readError { false };
    // Set while the entries of a sample description are read: esds and avcC count only there.
    Mp4SampleEntry* m_currentEntry { nullptr };

    bool m_failed { false };
    bool m_movieParsed { false };
    bool m_movieHeaderSeen { false };
    bool m_downloadInfoSeen { false };
    bool m_chaptersRead { false };
    int32_t m_mainVideoTrack { 0 };
    int32_t m_mainAudioTrack { 0 };
    Mp4AudioCodec m_mainAudioCodec { Mp4AudioCodec::None };
    bool m_avcConfigSeen { false };
    bool m_hasOtherVideo { false };
    bool m_hasScriptData { false };
    bool m_hasText { false };
    bool m_hasImages { false };
    std::vector<Mp4DownloadRate> m_downloadRates;
    std::vector<Mp4Chapter> m_chapters;
    std::vector<Mp4Tag> m_tags;
    std::vector<Mp4Track> m_tracks;
    uint32_t m_movieTimescale { 0 };
    uint64_t m_movieDuration { 0 };
    uint64_t m_totalSamples { 0 };
    int64_t m_moovPosition { 0 };
    int64_t m_sampleSizeLimit { -1 };
};

} // namespace media
