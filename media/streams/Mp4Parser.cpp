/*
 * Walks the nested boxes of an MP4 stream and gathers its tracks, sample tables, codec
 * configuration, tags and chapters. parse() clears the last result and starts walk(), which reads
 * a box header and hands the payload to handleBox(); container boxes come back to walk() through
 * walkChildren(). Handlers steer it by a Step: Next goes on, Stop ends this attempt so that a
 * later parse() may start again, Fail sets the lasting m_failed, and Parsed ends with success.
 * Table and description handlers fill the current track, so a trak box must come first. Short
 * field reads set m_readError, which all handlers share.
 */
#include "media/streams/Mp4Parser.h"

#include "media/streams/BoxView.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace media {

namespace {

// Counts above these are refused before anything is allocated from them.
constexpr uint32_t kMaxTableEntries = 1398101;
constexpr uint32_t kMaxSampleSizes = 4194304;
constexpr uint32_t kMaxSampleEntries = 149796;
constexpr uint32_t kMaxSamplesPerTrackRuns = 16777215;
// An exclusive bound, unlike the count limits above: a constant size of exactly 16 MiB is refused
// already.
constexpr uint32_t kMaxConstantSampleSize = 16777216;
constexpr uint32_t kMaxDownloadRates = 2097151;
constexpr uint64_t kMaxUuidPayload = 67108863;
constexpr uint32_t kMaxAudioConfig = 1048576;
// A visual sample entry's fields end this far into the entry, an audio entry's at 36 (52 in
// version 1).
constexpr int64_t kVisualEntryFields = 86;
// Counted from the entry's start: 16 bytes that all entries share, then 20 bytes of audio fields.
// Version 1 puts 16 more bytes behind them, which gives 52.
constexpr int64_t kAudioEntryFields = 36;
constexpr int64_t kAudioEntryFieldsVersion1 = 52;
// An asset tag's header: box header, version and flags, language.
constexpr int64_t kAssetTagHeader = 14;

constexpr uint8_t kSphericalUuid[16]
    = { 0xFF, 0xCC, 0x82, 0x63, 0xF8, 0x55, 0x4A, 0x93, 0x88, 0x14, 0x58, 0x7A, 0x02, 0x52, 0x1F, 0xDD };

// Indexed by the four-bit frequency index of an AAC configuration, so sixteen entries cover any
// index. The last one stands for a frequency written out in the configuration, which
// parseElementaryStream() reads in its place.
constexpr uint32_t kAacSampleRates[16]
    = { 96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 0, 0, 0, 0 };

// Formats for which parseVisualEntry() goes on to look for an avcC box; a VP6 entry is playable
// without one.
bool isAvcFormat(uint32_t format)
{
    return format == fourCC("avc1") || format == fourCC("h264") || format == fourCC("H264");
}

bool isVp6Format(uint32_t format)
{
    return format == fourCC("VP60") || format == fourCC("VP61") || format == fourCC("VP62") || format == fourCC("VP6A")
        || format == fourCC("VP6F");
}

} // namespace

// Offsets count from the start of the stream, also for nested boxes. A box at 100 with an 8-byte
// header and size 24 has payloadStart 108, end 124 and payload 16.
struct Mp4Parser::BoxHeader {
    uint32_t type;
    int64_t start;
    int64_t payloadStart;
    int64_t end;
    int64_t payload;
};

// Big-endian fields read from a stream; a short read gives 0 and sets the walk's error flag.
class Mp4Parser::Fields {
public:
    // The flag is held by reference, so the Fields objects that different handlers make over one
    // walk report into the same m_readError. Nothing here clears it; only reset() does.
    Fields(MediaByteStream& stream, bool& error)
        : m_stream(stream)
        , m_error(error)
    {
    }

    // Takes 1 to 8 bytes, the size of the local buffer. The bytes 00 00 01 2C read with n = 4 give
    // 300. As a failed read also gives 0, callers must look at the error flag before they trust a
    // zero.
    uint64_t read(int n)
    {
        uint8_t bytes[8];
        uint64_t count = 0;
        if (!m_stream.read(bytes, uint64_t(n), count) || count < uint64_t(n)) {
            m_error = true;
            return 0;
        }
        uint64_t value = 0;
        for (int i = 0; i < n; ++i)
            value = value << 8 | bytes[i];
        return value;
    }
    uint8_t u8() { return uint8_t(read(1)); }
    uint16_t u16() { return uint16_t(read(2)); }
    uint32_t u32() { return uint32_t(read(4)); }
    uint64_t u64() { return read(8); }
    // A failed seek shows only in the result and leaves the error flag alone, unlike a short read.
    bool skip(int64_t n)
    {
        int64_t position = 0;
        return m_stream.seek(n, kSeekCurrent, position);
    }
    bool seekTo(int64_t offset)
    {
        int64_t position = 0;
        return m_stream.seek(offset, kSeekAbsolute, position);
    }
    int64_t position()
    {
        // Stays -1 if the stream cannot tell its position.
        int64_t position = -1;
        m_stream.tell(position);
        return position;
    }
    bool bytes(void* out, uint64_t n)
    {
        uint64_t count = 0;
        // An empty read succeeds without touching the stream, so out may then be the null pointer
        // of an empty buffer.
        if (n == 0)
            return true;
        if (!m_stream.read(out, n, count) || count < n) {
            m_error = true;
            return false;
        }
        return true;
    }
    // At most n bytes, cut after the first NUL.
    std::string text(uint64_t n)
    {
        // The stream moves on by n bytes even when the text ends earlier at a NUL, so the fields
        // after it stay aligned.
        std::string value(size_t(n), '\0');
        if (!bytes(value.data(), n))
            return {};
        value.resize(std::strlen(value.c_str()));
        return value;
    }
    bool error() const { return m_error; }

private:
    MediaByteStream& m_stream;
    bool& m_error;
};

Mp4Parser::Mp4Parser() = default;
Mp4Parser::~Mp4Parser() = default;

// Clears what one walk gathers but not m_failed: a file once refused stays refused for this
// parser.
void Mp4Parser::reset()
{
    m_readError = false;
    // Points into a track's sample entries, which go away with m_tracks below.
    m_currentEntry = nullptr;
    m_movieParsed = false;
    m_movieHeaderSeen = false;
    m_downloadInfoSeen = false;
    m_chaptersRead = false;
    m_mainVideoTrack = 0;
    m_mainAudioTrack = 0;
    m_mainAudioCodec = Mp4AudioCodec::None;
    m_avcConfigSeen = false;
    m_hasOtherVideo = false;
    m_hasScriptData = false;
    m_hasText = false;
    m_hasImages = false;
    m_downloadRates.clear();
    m_chapters.clear();
    m_tags.clear();
    m_tracks.clear();
    m_movieTimescale = 0;
    m_movieDuration = 0;
    m_totalSamples = 0;
    m_moovPosition = 0;
}

// Starts at offset 0 on each call and builds the result anew, so it can be called again when more
// of the stream has arrived. A negative knownLength means that the file's length is not known, and
// turns off the checks that depend on it.
bool Mp4Parser::parse(MediaByteStream& stream, const volatile uint8_t* cancel, int64_t knownLength)
{
    if (m_failed)
        return false;
    reset();
    m_cancel = cancel;
    m_knownLength = knownLength;
    m_sampleSizeLimit = knownLength;
    int64_t position = 0;
    int64_t end = 0;
    // The end is what the stream reports at this moment, which may be less than the file's full
    // length.
    if (!stream.seek(0, kSeekAbsolute, position) || !stream.size(end))
        return false;
    return walk(stream, end, true);
}

// Reads boxes one after another up to end. For a container, true means its children were gone
// through; at top level it means the movie box was parsed. False alone does not tell a refused
// file from an unfinished one: m_failed does.
bool Mp4Parser::walk(MediaByteStream& stream, int64_t end, bool topLevel)
{
    Fields fields(stream, m_readError);
    for (;;) {
        int64_t position = 0;
        if (cancelled() || !stream.tell(position))
            return false;
        // A movie payload begins at offset 8 or later, so m_moovPosition 0 can stand for no movie
        // box yet. With at most one byte of the file left, none can follow.
        if (m_knownLength >= 0 && position >= m_knownLength - 1 && m_moovPosition == 0) {
            m_failed = true;
            return false;
        }
        if (position == end)
            return topLevel ? m_movieParsed : true;

        uint8_t header[8];
        uint64_t count = 0;
        // Read straight from the stream and not through Fields, so that a container with a few
        // stray bytes at its end does not raise the error flag.
        bool whole = stream.read(header, 8, count) && count == 8;
        uint32_t size32 = uint32_t(header[0]) << 24 | uint32_t(header[1]) << 16 | uint32_t(header[2]) << 8 | header[3];
        int64_t size = size32;
        int64_t headerSize = 8;
        // A 32-bit size of 1 says that the true size follows the type as a 64-bit number, which
        // makes the header 16 bytes long.
        if (whole && size32 == 1) {
            uint8_t large[8];
            whole = stream.read(large, 8, count) && count == 8;
            uint64_t value = 0;
            for (uint8_t byte : large)
                value = value << 8 | byte;
            // A size with its top bit set would turn negative as int64_t and send the walk
            // backwards.
            if (whole && int64_t(value) < 0) {
                m_failed = true;
                return false;
            }
            size = int64_t(value);
            headerSize = 16;
        }
        // The whole file is here and no movie box has come: one that begins after this point
        // could never be read whole.
        bool wholeFileHeld = topLevel && m_knownLength >= 0 && end >= m_knownLength && m_moovPosition == 0;
        if (!whole && wholeFileHeld) {
            m_failed = true;
            return false;
        }
        // A top-level box of size 0 runs to the end of the file, which the last box of a file
        // may say (the movie box of a file written in one pass, say): with the file's length
        // known it is read as any other box.
        if (whole && size == 0 && topLevel && m_knownLength >= 0 && m_knownLength > position)
            size = m_knownLength - position;
        // Inside a container, a size of 0 or too few bytes for a header ends the list of children
        // without an error, and the stream is left at the container's end.
        if (!whole || size == 0) {
            int64_t at = 0;
            bool sought = stream.seek(end, kSeekAbsolute, at);
            return topLevel ? sought && m_movieParsed : sought;
        }
        BoxHeader box {};
        box.type = uint32_t(header[4]) << 24 | uint32_t(header[5]) << 16 | uint32_t(header[6]) << 8 | header[7];
        box.start = position;
        box.payloadStart = position + headerSize;
        box.payload = size - headerSize;
        // The size counts its own header, so a size of 4 gives payload -4 and is refused. The
        // second test is written as a subtraction because position + size could overflow before it
        // was compared.
        if (box.payload < 0 || size > std::numeric_limits<int64_t>::max() - position) {
            m_failed = true;
            return false;
        }
        box.end = position + size;
        if (m_readError || cancelled())
            return false;
        // A box before the movie box that ends past the file's end hides the rest of the file:
        // the movie box can never be reached.
        if (topLevel && m_knownLength >= 0 && box.end > m_knownLength && m_moovPosition == 0
            && box.type != fourCC("moov")) {
            m_failed = true;
            return false;
        }

        // Bounds the handler to this payload, so a damaged count or length in one box cannot take
        // its values from the next. Offsets in the view remain those of the stream, which lets
        // handlers compare them with box.end.
        BoxView view(stream, box.payload);
        switch (handleBox(view, box)) {
        case Step::Next:
            break;
        case Step::Stop:
            return false;
        case Step::Fail:
            m_failed = true;
            return false;
        case Step::Parsed:
            return true;
        }
        if (m_readError)
            return false;
        // Goes to the declared end wherever the handler stopped, so a handler may leave a box
        // partly read or untouched.
        if (!fields.seekTo(box.end))
            return false;
    }
}

Mp4Parser::Step Mp4Parser::walkChildren(MediaByteStream& view, const BoxHeader& box)
{
    // A child that fails also comes back as Stop, but by then the inner walk has set m_failed, so
    // the refusal is not lost on the way up.
    return walk(view, box.end, false) ? Step::Next : Step::Stop;
}

// Sends a box to its reader by type; types without a case are passed over by Next. The view stands
// at the first payload byte when the reader starts.
Mp4Parser::Step Mp4Parser::handleBox(MediaByteStream& view, const BoxHeader& box)
{
    Fields fields(view, m_readError);
    // Inside a sample description only its decoder configuration counts: a track or table box
    // there is filler, and opening a track would move the description being read.
    if (m_currentEntry && box.type != fourCC("esds") && box.type != fourCC("avcC"))
        return Step::Next;
    switch (box.type) {
    case fourCC("moov"):
        return parseMovie(view, box);
    case fourCC("trak"):
        if (m_tracks.size() >= kMaxTracks)
            return Step::Stop;
        m_tracks.emplace_back();
        // A starting value only: parseMediaHeader() replaces it with the track's own timescale.
        m_tracks.back().timescale = m_movieTimescale;
        return walkChildren(view, box);
    case fourCC("edts"):
    case fourCC("mdia"):
    case fourCC("minf"):
    case fourCC("stbl"):
    case fourCC("udta"):
        return walkChildren(view, box);
    case fourCC("meta"):
        // A meta box has four bytes of version and flags before its children, which the other
        // containers here do not have.
        if (!fields.skip(4))
            return Step::Stop;
        return walkChildren(view, box);
    case fourCC("mvhd"):
        return parseMovieHeader(view);
    case fourCC("tkhd"):
        return parseTrackHeader(view);
    case fourCC("mdhd"):
        return parseMediaHeader(view);
    case fourCC("elst"):
        return parseEditList(view, box);
    case fourCC("stsd"):
        return parseSampleDescriptions(view);
    case fourCC("stts"):
    case fourCC("ctts"):
    case fourCC("stsc"):
    case fourCC("stco"):
    case fourCC("co64"):
    case fourCC("stss"):
        return parseSampleTable(view, box);
    case fourCC("stsz"):
        return parseSampleSizes(view, box);
    case fourCC("esds"):
        if (!currentTrack())
            return Step::Fail;
        // The decoder boxes describe a sample entry, so one met outside any entry has nothing to
        // fill and is passed over.
        return m_currentEntry ? parseElementaryStream(view) : Step::Next;
    case fourCC("avcC"):
        return m_currentEntry ? parseAvcConfig(view, box) : Step::Next;
    case fourCC("pdin"):
        return parseDownloadInfo(view, box);
    case fourCC("chpl"):
        return parseChapters(view);
    case fourCC("titl"):
    case fourCC("dscp"):
    case fourCC("cprt"):
    case fourCC("auth"):
        return parseAssetTag(view, box);
    case fourCC("ilst"):
        return parseItemList(view, box);
    case fourCC("uuid"):
        return parseSphericalUuid(view, box);
    default:
        return Step::Next;
    }
}

// The movie and spherical uuid boxes are read only once the stream holds them whole; a file of
// known length that cannot hold them is refused.
Mp4Parser::Step Mp4Parser::parseWholeBox(MediaByteStream& view, const BoxHeader& box)
{
    int64_t available = 0;
    if (!view.size(available))
        return Step::Stop;
    // The box's end is an offset in the stream, so it compares directly with the stream's size.
    if (available >= box.end)
        return Step::Next;
    // With a box that ends at 5000, a known length of 4000 gives Fail, as those bytes will never
    // come. A known length of 6000 with 4500 bytes held gives Stop, and a later parse() tries
    // again.
    if (m_knownLength >= 0 && m_knownLength < box.end)
        return Step::Fail;
    return Step::Stop;
}

Mp4Parser::Step Mp4Parser::parseMovie(MediaByteStream& view, const BoxHeader& box)
{
    // Set before the test for a whole box, so that from here on the checks in walk() no longer
    // take the movie box for missing, even while it is still arriving.
    m_moovPosition = box.payloadStart;
    Step whole = parseWholeBox(view, box);
    if (whole != Step::Next)
        return whole;
    if (!walk(view, box.end, false)) {
        // The box is wholly in the stream, so a field that reads past its box can never be read:
        // the file is malformed, not unfinished.
        if (m_readError && !cancelled())
            return Step::Fail;
        return Step::Stop;
    }
    if (cancelled())
        return Step::Stop;
    // Needs the finished sample tables, so it runs only after the whole movie box was walked.
    countSamples();
    if (m_totalSamples >= kMaxTotalSamples)
        return Step::Stop;
    m_movieParsed = true;
    return Step::Parsed;
}

Mp4Parser::Step Mp4Parser::parseSphericalUuid(MediaByteStream& view, const BoxHeader& box)
{
    Step whole = parseWholeBox(view, box);
    if (whole != Step::Next)
        return whole;
    Fields fields(view, m_readError);
    uint8_t identifier[16];
    if (!fields.bytes(identifier, sizeof identifier))
        return Step::Stop;
    // Wraps around for a payload of under 16 bytes, which is why the condition below tests the
    // payload before it uses rest. A payload of 20 leaves 4 bytes of text.
    uint64_t rest = uint64_t(box.payload) - sizeof identifier;
    if (box.payload < int64_t(sizeof identifier) || std::memcmp(identifier, kSphericalUuid, sizeof identifier)
        || rest > kMaxUuidPayload)
        return Step::Next;
    // The text belongs to the track being read. A spherical box before any track refuses the file,
    // while uuid boxes with another identifier were passed over above.
    Mp4Track* track = currentTrack();
    if (!track)
        return Step::Fail;
    track->sphericalXml = fields.text(rest);
    // Tells an empty text that was read from one cut short, which text() also returns as empty.
    track->hasSphericalXml = !m_readError;
    return Step::Next;
}

Mp4Parser::Step Mp4Parser::parseMovieHeader(MediaByteStream& view)
{
    // A movie has one header; a second would change the timescale that tracks opened so far have
    // taken over.
    if (m_movieHeaderSeen)
        return Step::Fail;
    m_movieHeaderSeen = true;
    Fields fields(view, m_readError);
    uint8_t version = fields.u8();
    if (version > 1)
        return Step::Next;
    // Passes three flag bytes and two times, which are 4 bytes each in version 0 (3 + 8 = 11) and
    // 8 bytes each in version 1 (3 + 16 = 19).
    fields.skip(version == 0 ? 11 : 19);
    m_movieTimescale = fields.u32();
    uint64_t duration = version == 0 ? fields.u32() : fields.u64();
    // A duration means nothing without a timescale, so it then stays 0.
    if (m_movieTimescale)
        m_movieDuration = duration;
    return Step::Next;
}

Mp4Parser::Step Mp4Parser::parseTrackHeader(MediaByteStream& view)
{
    Mp4Track* track = currentTrack();
    if (!track)
        return Step::Fail;
    Fields fields(view, m_readError);
    uint8_t version = fields.u8();
    fields.skip(3);
    if (version > 1)
        return Step::Next;
    // The first number covers the times, track id, a reserved word and duration, 20 bytes in
    // version 0 and 32 in version 1. The 16 after it cover reserved bytes, layer, group and
    // volume, which leaves the view at the matrix.
    fields.skip(version == 0 ? 20 + 16 : 32 + 16);
    // parseVisualEntry() uses the matrix for the display size, so it takes effect only if this box
    // comes before the track's sample descriptions.
    for (int32_t& value : track->matrix)
        value = int32_t(fields.u32());
    return Step::Next;
}

Mp4Parser::Step Mp4Parser::parseMediaHeader(MediaByteStream& view)
{
    Mp4Track* track = currentTrack();
    // A duration other than 0 marks a header as read, so a second one is refused. After a header
    // with duration 0 another may still follow.
    if (!track || track->duration)
        return Step::Fail;
    Fields fields(view, m_readError);
    uint8_t version = fields.u8();
    if (version > 1)
        return Step::Next;
    fields.skip(version == 0 ? 11 : 19);
    track->timescale = fields.u32();
    if (version == 1) {
        uint64_t duration = fields.u64();
        // Keeps durations within int64_t, so that signed time arithmetic can hold them.
        if (int64_t(duration) < 0)
            return Step::Fail;
        track->duration = duration;
    } else if (track->timescale) {
        track->duration = fields.u32();
    }
    // A zero timescale or duration leaves the track incomplete, so no user divides by it.
    if (!track->timescale || !track->duration)
        return Step::Next;
    // Three letters of five bits each below one padding bit, kept packed: "und" is 21, 14, 4 and
    // gives 0x55C4.
    track->language = fields.u16() & 0x7FFF;
    // Counts towards the boxes a complete track needs; the returns above leave the track one
    // short.
    track->tablesRead++;
    return Step::Next;
}

// The edits of a track: an empty edit (media time -1) delays the track and is passed over; the
// first edit with media starts it. The entries read are bounded by the box's own length.
Mp4Parser::Step Mp4Parser::parseEditList(MediaByteStream& view, const BoxHeader& box)
{
    // Without a track the box is passed over, where most other track boxes refuse the file.
    Mp4Track* track = currentTrack();
    if (!track)
        return Step::Next;
    Fields fields(view, m_readError);
    uint8_t version = fields.u8();
    if (version > 1 || !fields.skip(3))
        return Step::Next;
    uint32_t count = fields.u32();
    // An entry holds a duration, a media time and a four-byte rate. The first two are 8 bytes each
    // in version 1 and 4 bytes each in version 0.
    int64_t entryBytes = version == 1 ? 20 : 12;
    // With 30 bytes left in a version 0 box, two entries of 12 fit, whatever the count says.
    int64_t room = (box.end - fields.position()) / entryBytes;
    for (int64_t i = 0; i < std::min<int64_t>(count, room) && !m_readError; ++i) {
        int64_t mediaTime = 0;
        if (version == 1) {
            fields.u64();
            mediaTime = int64_t(fields.u64());
        } else {
            fields.u32();
            mediaTime = int32_t(fields.u32());
        }
        fields.u32();
        if (mediaTime == -1)
            continue;
        // A negative media time other than -1 is taken as a start at 0.
        track->editMediaTime = std::max<int64_t>(mediaTime, 0);
        break;
    }
    return Step::Next;
}

// Uses the first used audio track for which an elementary stream gave an object type, and returns
// 0 if there is none. A start delay of 1024 at timescale 44100 gives 23219, as the division cuts
// the fraction off.
int64_t Mp4Parser::aacPrimingMicroseconds() const
{
    constexpr int64_t kMicroseconds = 1000000;
    for (const Mp4Track& track : m_tracks) {
        if (!track.isUsed() || !track.isAudio || track.aacObjectType == 0)
            continue;
        return track.startDelay() * kMicroseconds / int64_t(track.timescale);
    }
    return 0;
}

// Reads one of the tables that share a layout: version, flags, a count, then the entries. A
// repeated table refuses the file, as its entries would be added to the first one's. A version
// other than 0 is passed over without being counted, which leaves the track incomplete.
Mp4Parser::Step Mp4Parser::parseSampleTable(MediaByteStream& view, const BoxHeader& box)
{
    Mp4Track* track = currentTrack();
    if (!track)
        return Step::Fail;
    bool present = false;
    switch (box.type) {
    case fourCC("stts"):
        present = !track->timeToSample.empty();
        break;
    case fourCC("ctts"):
        present = !track->compositionOffsets.empty();
        break;
    case fourCC("stsc"):
        present = !track->chunkRuns.empty();
        break;
    case fourCC("stco"):
    case fourCC("co64"):
        // Both box types fill chunkOffsets, so a track that has one kind refuses the other as
        // well.
        present = track->hasChunkOffsets;
        break;
    default:
        present = !track->syncSamples.empty();
        break;
    }
    if (present)
        return Step::Fail;
    Fields fields(view, m_readError);
    if (fields.u8() != 0)
        return Step::Next;
    if (!fields.skip(3))
        return Step::Stop;
    uint32_t count = fields.u32();
    if (m_readError)
        return Step::Stop;
    // A sync table may be empty and leaves syncSamples empty; in the other tables a count of 0
    // refuses the file.
    if (count == 0 && box.type == fourCC("stss"))
        return Step::Next;
    // The count comes from the file and sizes the reserve() calls below, so it has to be bounded
    // first.
    if (count == 0 || count > kMaxTableEntries)
        return Step::Fail;

    switch (box.type) {
    case fourCC("stts"):
        track->timeToSample.reserve(count);
        for (uint32_t i = 0; i < count && !m_readError; ++i) {
            if (cancelled())
                return Step::Stop;
            uint32_t sampleCount = fields.u32();
            int32_t delta = int32_t(fields.u32());
            // A delta is read as signed and cut off at 0, so 0xFFFFFFFF is stored as 0 and time
            // cannot run backwards or leap ahead.
            track->timeToSample.push_back({ sampleCount, uint32_t(std::max(delta, 0)) });
        }
        break;
    case fourCC("ctts"):
        track->compositionOffsets.reserve(count);
        for (uint32_t i = 0; i < count && !m_readError; ++i) {
            if (cancelled())
                return Step::Stop;
            uint32_t sampleCount = fields.u32();
            track->compositionOffsets.push_back({ sampleCount, int32_t(fields.u32()) });
        }
        // Composition offsets and sync samples are optional in a track, so both tables return here
        // and in the default case without raising tablesRead.
        return m_readError ? Step::Stop : Step::Next;
    case fourCC("stsc"): {
        track->chunkRuns.reserve(size_t(count) + 1);
        uint64_t samples = 0;
        for (uint32_t i = 0; i < count && !m_readError; ++i) {
            if (cancelled())
                return Step::Stop;
            Mp4ChunkRun run;
            // Chunks are numbered from 1 in the file and from 0 here: first chunks 1 and 5 become
            // 0 and 4.
            run.firstChunk = fields.u32() - 1;
            run.samplesPerChunk = fields.u32();
            run.sampleDescriptionIndex = fields.u32();
            // Adds one chunk's samples for each run, not the run's whole length, which is unknown
            // until the next run. The sum is 64 bits wide, so large 32-bit values cannot wrap it
            // below the limit.
            samples += run.samplesPerChunk;
            track->chunkRuns.push_back(run);
        }
        if (samples > kMaxSamplesPerTrackRuns)
            return Step::Fail;
        // A closing entry that lies past the real chunks, so the last run too has a following
        // entry whose firstChunk ends it. The extra place in reserve() is for this one.
        track->chunkRuns.push_back({ 0xFFFFFFFF, 0, 0 });
        break;
    }
    case fourCC("stco"):
    case fourCC("co64"): {
        bool wide = box.type == fourCC("co64");
        track->chunkOffsets.reserve(count);
        for (uint32_t i = 0; i < count && !m_readError; ++i) {
            if (cancelled())
                return Step::Stop;
            uint64_t offset = wide ? fields.u64() : fields.u32();
            // An offset must fit a signed stream position. Only a 64-bit offset can fail this.
            if (int64_t(offset) < 0)
                return Step::Fail;
            track->chunkOffsets.push_back(offset);
        }
        track->hasChunkOffsets = true;
        break;
    }
    default:
        track->syncSamples.reserve(count);
        for (uint32_t i = 0; i < count && !m_readError; ++i) {
            if (cancelled())
                return Step::Stop;
            // Only the sample number is in the file, still counted from 1; the other two members
            // start at 0.
            track->syncSamples.push_back({ fields.u32(), 0, 0 });
        }
        return m_readError ? Step::Stop : Step::Next;
    }
    if (m_readError)
        return Step::Stop;
    track->tablesRead++;
    return Step::Next;
}

Mp4Parser::Step Mp4Parser::parseSampleSizes(MediaByteStream& view, const BoxHeader& box)
{
    Mp4Track* track = currentTrack();
    if (!track || !track->sampleSizes.empty())
        return Step::Fail;
    // Version and flags, the constant size and the count take 12 bytes. The subtraction further
    // down relies on the payload being at least that long.
    if (box.payload < 12)
        return Step::Fail;
    Fields fields(view, m_readError);
    if (fields.u8() != 0)
        return Step::Next;
    fields.skip(3);
    uint32_t sampleSize = fields.u32();
    uint32_t sampleCount = fields.u32();
    if (m_readError)
        return Step::Stop;
    // Takes no more entries than the box has room for: a payload of 52 holds (52 - 12) / 4 = 10
    // sizes even if the count says 100. With a constant size there is normally no table, so 0 is
    // refused only when the size is 0 too.
    uint32_t count = uint32_t(std::min<uint64_t>(sampleCount, uint64_t(box.payload - 12) / 4));
    if (count > kMaxSampleSizes || (count == 0 && sampleSize == 0) || sampleSize >= kMaxConstantSampleSize)
        return Step::Fail;
    if (sampleSize) {
        // One entry stands for all samples, so constantSampleSize must be checked before
        // sampleSizes is indexed by sample.
        track->sampleSizes.push_back(sampleSize);
        track->constantSampleSize = true;
    } else {
        track->sampleSizes.reserve(count);
        for (uint32_t i = 0; i < count && !m_readError; ++i) {
            if (cancelled())
                return Step::Stop;
            track->sampleSizes.push_back(fields.u32());
        }
    }
    if (m_readError)
        return Step::Stop;
    track->tablesRead++;
    return Step::Next;
}

Mp4Parser::Step Mp4Parser::parseSampleDescriptions(MediaByteStream& view)
{
    Mp4Track* track = currentTrack();
    if (!track || !track->sampleEntries.empty())
        return Step::Fail;
    Fields fields(view, m_readError);
    if (fields.u8() != 0)
        return Step::Next;
    fields.skip(3);
    uint32_t count = fields.u32();
    if (m_readError)
        return Step::Stop;
    if (count == 0 || count > kMaxSampleEntries)
        return Step::Fail;
    // Sized once before any entry is read: m_currentEntry and the references passed on point into
    // this vector, and growing it later would leave them dangling.
    track->sampleEntries.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (cancelled())
            return Step::Stop;
        int64_t entryStart = fields.position();
        uint32_t size = fields.u32();
        Mp4SampleEntry& entry = currentTrack()->sampleEntries[i];
        entry.format = fields.u32();
        // Six reserved bytes and a 16-bit data reference index follow the format. Four are passed
        // here, and the next word holds the other two above the index, so it equals the index when
        // they are zero.
        fields.skip(4);
        entry.reference = fields.u32();
        if (m_readError)
            return Step::Stop;
        int64_t entryEnd = entryStart + int64_t(size);
        // While this is set, handleBox() lets only decoder configuration through. It is cleared
        // before the step is looked at, so that no early return leaves it behind.
        m_currentEntry = &entry;
        Step step = parseSampleEntry(view, entry, entryStart, entryEnd);
        m_currentEntry = nullptr;
        if (step != Step::Next)
            return step;
        // Each entry is consumed to its declared size, whatever happened inside it.
        if (m_readError || !fields.seekTo(entryEnd))
            return Step::Stop;
    }
    currentTrack()->tablesRead++;
    return Step::Next;
}

// Chooses by format how the rest of the entry is read, with the view 16 bytes into it. An unknown
// format changes nothing, so such an entry alone does not make its track playable.
Mp4Parser::Step Mp4Parser::parseSampleEntry(
    MediaByteStream& view, Mp4SampleEntry& entry, int64_t entryStart, int64_t entryEnd)
{
    Mp4Track& track = *currentTrack();
    uint32_t format = entry.format;
    if (isAvcFormat(format) || isVp6Format(format))
        return parseVisualEntry(view, entry, entryStart, entryEnd);
    if (format == fourCC("mp4a") || format == fourCC(".mp3"))
        return parseAudioEntry(view, entry, entryStart, entryEnd);
    if (format == fourCC("amf0") || format == fourCC("amf3")) {
        // Only the first script-data entry of the file makes its track playable, whereas each text
        // or image track becomes playable.
        if (!m_hasScriptData) {
            m_hasScriptData = true;
            track.isPlayable = true;
        }
        return Step::Next;
    }
    if (format == fourCC("text")) {
        track.isText = track.isPlayable = m_hasText = true;
        return Step::Next;
    }
    if (format == fourCC("tx3g")) {
        track.isText = track.isPlayable = m_hasText = true;
        return parseTextEntry(view, entry);
    }
    if (format == fourCC("jpeg") || format == fourCC("png ") || format == fourCC("gif ")) {
        track.isPlayable = m_hasImages = true;
        return Step::Next;
    }
    return Step::Next;
}

Mp4Parser::Step Mp4Parser::parseVisualEntry(
    MediaByteStream& view, Mp4SampleEntry& entry, int64_t entryStart, int64_t entryEnd)
{
    Mp4Track& track = *currentTrack();
    Fields fields(view, m_readError);
    fields.skip(16);
    // Written by each visual entry, so the last video track in the file is the one that stays.
    m_mainVideoTrack = int32_t(m_tracks.size() - 1);
    track.isVideo = true;
    int64_t width = fields.u16();
    int64_t height = fields.u16();
    // The track matrix turns the coded size into the display size. A rotation gives a negative
    // extent, and a size is its magnitude, rounded.
    const std::array<int32_t, 9>& m = track.matrix;
    // Matrix terms are 16.16 fixed point, where 65536 is 1, and adding 0x8000 rounds to the
    // nearest pixel. For a quarter turn with m[1] = 65536, m[3] = -65536 and m[0] = m[4] = 0, a
    // coded 1920 x 1080 gives |-65536 * 1080| / 65536 = 1080 wide and 1920 high.
    int64_t displayWidth = (std::llabs(int64_t(m[0]) * width + int64_t(m[3]) * height) + 0x8000) / 65536;
    int64_t displayHeight = (std::llabs(int64_t(m[1]) * width + int64_t(m[4]) * height) + 0x8000) / 65536;
    // Extreme matrix terms can give an extent near 2^32, which is more than int32_t holds.
    entry.width = track.width = int32_t(std::min<int64_t>(displayWidth, std::numeric_limits<int32_t>::max()));
    entry.height = track.height = int32_t(std::min<int64_t>(displayHeight, std::numeric_limits<int32_t>::max()));
    fields.skip(8);
    uint32_t reserved = fields.u32();
    uint16_t frameCount = fields.u16();
    fields.skip(32 + 2);
    uint16_t predefined = fields.u16();
    if (m_readError)
        return Step::Stop;
    // These fields have fixed values in a well-formed entry. With others the track keeps its size
    // but is not made playable here.
    if (reserved != 0 || frameCount != 1 || predefined != 0xFFFF)
        return Step::Next;
    if (isVp6Format(entry.format)) {
        track.isPlayable = true;
        m_hasOtherVideo = true;
        return Step::Next;
    }
    // A child needs at least an 8-byte header behind the fixed fields, so an entry of 93 bytes,
    // with 7 left over, has none.
    if (entryEnd - entryStart - kVisualEntryFields <= 7)
        return Step::Next;
    return parseChildAt(view, entryStart + kVisualEntryFields, entryEnd, fourCC("avcC"));
}

Mp4Parser::Step Mp4Parser::parseAudioEntry(
    MediaByteStream& view, Mp4SampleEntry& entry, int64_t entryStart, int64_t entryEnd)
{
    Mp4Track& track = *currentTrack();
    Fields fields(view, m_readError);
    track.isAudio = true;
    uint16_t version = fields.u16();
    fields.skip(6);
    entry.channels = fields.u16();
    entry.sampleSize = fields.u16();
    fields.skip(4);
    // Stored as 16.16 fixed point: 0xAC440000 gives 44100.
    entry.sampleRate = fields.u32() / 65536.0;
    if (m_readError)
        return Step::Stop;
    // The first audio track with a usable codec becomes the main one. MP3 needs no configuration
    // and is settled here, whereas an mp4a entry waits for parseElementaryStream().
    if (entry.format == fourCC(".mp3") && m_mainAudioCodec == Mp4AudioCodec::None) {
        m_mainAudioCodec = Mp4AudioCodec::Mp3;
        m_mainAudioTrack = int32_t(m_tracks.size() - 1);
        track.isPlayable = true;
    }
    int64_t fieldsEnd = version == 1 ? kAudioEntryFieldsVersion1 : kAudioEntryFields;
    if (version == 1)
        fields.skip(16);
    if (entry.format != fourCC("mp4a"))
        return Step::Next;
    return parseChildAt(view, entryStart + fieldsEnd, entryEnd, fourCC("esds"));
}

// Finds the child box of the given type anywhere in [from, entryEnd) of a sample description,
// byte by byte so that unknown boxes and filler before it are passed over, and reads it.
Mp4Parser::Step Mp4Parser::parseChildAt(MediaByteStream& view, int64_t from, int64_t entryEnd, uint32_t type)
{
    Fields fields(view, m_readError);
    if (entryEnd - from < 8 || !fields.seekTo(from))
        return Step::Next;
    constexpr int64_t kWindow = 65536;
    std::vector<uint8_t> window;
    int64_t found = -1;
    for (int64_t at = from; at + 8 <= entryEnd && found < 0; at += kWindow) {
        // Windows overlap by three bytes, so a four-byte type that begins in the last bytes of one
        // window is still seen whole.
        int64_t length = std::min<int64_t>(kWindow + 3, entryEnd - at);
        window.resize(size_t(length));
        if (!fields.seekTo(at) || !fields.bytes(window.data(), uint64_t(length)))
            return Step::Stop;
        for (int64_t i = 0; i + 4 <= length; ++i) {
            uint32_t word = uint32_t(window[size_t(i)]) << 24 | uint32_t(window[size_t(i) + 1]) << 16
                | uint32_t(window[size_t(i) + 2]) << 8 | window[size_t(i) + 3];
            // The box's size field stands in the four bytes before its type, so a match nearer to
            // from than that cannot be a child. With from at 86, a type at 90 puts the box at 86.
            if (word == type && at + i >= from + 4) {
                found = at + i - 4;
                break;
            }
        }
    }
    // A missing configuration is no error: the walk goes on, and this entry does not make the
    // track playable.
    if (found < 0)
        return Step::Next;
    if (!fields.seekTo(found))
        return Step::Stop;
    // Reaches to the end of the entry and not just of the child, so later boxes are walked too;
    // handleBox() passes over those that are not decoder configuration.
    BoxView rest(view, entryEnd - found);
    return walk(rest, entryEnd, false) ? Step::Next : Step::Stop;
}

// Reads the fields in the order they stand in the file, so the statements cannot be moved around.
Mp4Parser::Step Mp4Parser::parseTextEntry(MediaByteStream& view, Mp4SampleEntry& entry)
{
    Fields fields(view, m_readError);
    Mp4TextDescription& text = entry.text;
    text.displayFlags = fields.u32();
    text.horizontalJustification = fields.u8();
    text.verticalJustification = fields.u8();
    text.backgroundColor = fields.u32();
    text.boxTop = fields.u16();
    text.boxLeft = fields.u16();
    text.boxBottom = fields.u16();
    text.boxRight = fields.u16();
    text.startChar = fields.u16();
    text.endChar = fields.u16();
    text.fontId = fields.u16();
    text.faceStyleFlags = fields.u8();
    text.fontSize = fields.u8();
    text.textColor = fields.u32();
    // Passes the size and type of the font table box that follows the default style.
    fields.skip(8);
    uint16_t fonts = fields.u16();
    for (uint16_t i = 0; i < fonts && !m_readError; ++i) {
        Mp4Font font;
        font.fontId = fields.u16();
        font.name = fields.text(fields.u8());
        // A font cut short is not added; the loop then ends and the method answers Stop.
        if (!m_readError)
            text.fonts.push_back(std::move(font));
    }
    return m_readError ? Step::Stop : Step::Next;
}

// Steps through the nested descriptors of an esds box (tag 3, then 4, then 5) to the AAC
// configuration, and takes object type, sample rate and channels from its first bits. These
// replace the values of the audio entry's own fields, which need not match the coded sound.
Mp4Parser::Step Mp4Parser::parseElementaryStream(MediaByteStream& view)
{
    Mp4Track& track = *currentTrack();
    Mp4SampleEntry& entry = *m_currentEntry;
    Fields fields(view, m_readError);
    // Sizes are written seven bits to a byte, with the top bit set while more follow, in at most
    // four bytes: 0x81 0x05 is 1 * 128 + 5 = 133.
    auto descriptorSize = [&] {
        uint32_t size = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t byte = fields.u8();
            size = size << 7 | (byte & 0x7F);
            if (!(byte & 0x80))
                break;
        }
        return size;
    };
    if (fields.u8() != 0)
        return Step::Next;
    fields.skip(3);
    if (fields.u8() == 3) {
        descriptorSize();
        // Passes the 16-bit stream id and the flags byte.
        fields.skip(3);
    } else {
        fields.skip(2);
    }
    if (fields.u8() != 4)
        return m_readError ? Step::Stop : Step::Next;
    descriptorSize();
    // Passes the object type, stream type, buffer size and two bit rates: 1 + 1 + 3 + 4 + 4 bytes.
    fields.skip(13);
    if (fields.u8() != 5)
        return m_readError ? Step::Stop : Step::Next;
    uint32_t size = descriptorSize();
    if (m_readError)
        return Step::Stop;
    if (size >= kMaxAudioConfig)
        return Step::Next;
    // Only the place and size of the configuration are kept, so whoever needs all of it must read
    // it from the stream again.
    entry.configOffset = fields.position();
    entry.configSize = size;
    // Five bytes reach past the channel bits even with an explicit frequency (9 + 24 + 4 = 37
    // bits). A shorter configuration is filled up with zeros.
    uint8_t config[5] {};
    uint32_t taken = std::min<uint32_t>(size, sizeof config);
    if (!fields.bytes(config, taken))
        return Step::Stop;
    // The object type is the top five bits and the frequency index the next four. For 0x12 0x10
    // that is type 2 and index 4, so 44100 Hz, and the four bits after them give 2 channels.
    uint32_t objectType = config[0] >> 3;
    track.aacObjectType = int32_t(objectType);
    // Other object types stay recorded on the track, but do not change the entry's rate and
    // channels or make the track the main audio.
    if (objectType != 1 && objectType != 2 && objectType != 5)
        return Step::Next;
    uint32_t frequencyIndex = (config[0] & 7) << 1 | config[1] >> 7;
    uint32_t frequency = kAacSampleRates[frequencyIndex];
    // The channel configuration follows the index, or the explicit 24-bit frequency.
    uint32_t bits = frequencyIndex == 15 ? 9 + 24 : 9;
    // The 24 bits start at the second bit of config[1]: 7 bits from there, 8 and 8 from the next
    // two bytes, and 1 from config[4].
    if (frequencyIndex == 15)
        frequency
            = (uint32_t(config[1] & 0x7F) << 17 | uint32_t(config[2]) << 9 | uint32_t(config[3]) << 1 | config[4] >> 7);
    uint64_t word = 0;
    for (uint8_t byte : config)
        word = word << 8 | byte;
    // The five bytes form a 40-bit word. Shifting by 40 - 9 - 4 = 27, or by 3 with an explicit
    // frequency, brings the channel bits to the bottom.
    uint32_t channels = uint32_t(word >> (40 - bits - 4)) & 0xF;
    entry.sampleRate = frequency;
    entry.channels = int32_t(channels);
    if (m_mainAudioCodec == Mp4AudioCodec::None) {
        m_mainAudioCodec = Mp4AudioCodec::Aac;
        m_mainAudioTrack = int32_t(m_tracks.size() - 1);
        track.isPlayable = true;
    }
    return Step::Next;
}

// Notes where the decoder configuration lies and reads just its first four bytes. It uses
// m_currentEntry unchecked, so it may be called only while a sample entry is being read, as
// handleBox() makes sure.
Mp4Parser::Step Mp4Parser::parseAvcConfig(MediaByteStream& view, const BoxHeader& box)
{
    Mp4Track* track = currentTrack();
    m_currentEntry->configOffset = box.payloadStart;
    m_currentEntry->configSize = uint32_t(std::min<int64_t>(box.payload, std::numeric_limits<uint32_t>::max()));
    uint8_t head[4];
    uint64_t count = 0;
    if (!view.read(head, sizeof head, count) || count < sizeof head) {
        // An empty box leaves the error flag clear, so parseMovie() answers Stop. A partly read
        // head sets it, and parseMovie() then refuses the file unless the walk was cancelled.
        if (count == 0)
            return Step::Stop;
        m_readError = true;
        return Step::Stop;
    }
    if (head[0] != 1 || !track)
        return Step::Fail;
    // Byte 1 is the profile and byte 3 the level; the compatibility flags between them are not
    // kept.
    track->avcProfile = head[1];
    track->avcLevel = head[3];
    // Only the first AVC configuration in the file makes its track playable.
    if (!m_avcConfigSeen) {
        m_avcConfigSeen = true;
        track->isPlayable = true;
    }
    return Step::Next;
}

Mp4Parser::Step Mp4Parser::parseDownloadInfo(MediaByteStream& view, const BoxHeader& box)
{
    if (m_downloadInfoSeen)
        return Step::Fail;
    m_downloadInfoSeen = true;
    Fields fields(view, m_readError);
    if (fields.u8() != 0)
        return Step::Next;
    fields.skip(3);
    // The box has no count, so the number of pairs follows from its length: a payload of 20 less 4
    // bytes of version and flags gives 16 / 8 = 2 pairs.
    int64_t rest = box.payload - 4;
    if (rest < 0 || rest % 8)
        return Step::Next;
    int64_t count = rest / 8;
    if (count < 1 || count > kMaxDownloadRates)
        return Step::Fail;
    m_downloadRates.reserve(size_t(count));
    for (int64_t i = 0; i < count && !m_readError; ++i) {
        uint32_t rate = fields.u32();
        m_downloadRates.push_back({ rate, fields.u32() });
    }
    return m_readError ? Step::Stop : Step::Next;
}

Mp4Parser::Step Mp4Parser::parseChapters(MediaByteStream& view)
{
    if (m_tracks.empty())
        return Step::Fail;
    Fields fields(view, m_readError);
    // For a second chapter list the version is not read but set to 0xFF, which the next test
    // passes over. The first list stays and the file is not refused.
    uint8_t version = m_chaptersRead ? 0xFF : fields.u8();
    if (version > 1)
        return m_readError ? Step::Stop : Step::Next;
    m_chaptersRead = true;
    // Version 1, the form ffmpeg and other writers use, has a reserved word before the count.
    fields.skip(version == 1 ? 3 + 4 : 3);
    uint8_t count = fields.u8();
    for (uint8_t i = 0; i < count && !m_readError; ++i) {
        Mp4Chapter chapter;
        chapter.time = int64_t(fields.u64());
        // A time with its top bit set would lie before the start of the movie.
        if (chapter.time < 0)
            return Step::Fail;
        uint8_t length = fields.u8();
        if (m_readError)
            return Step::Stop;
        chapter.title = fields.text(length);
        if (m_readError)
            return Step::Fail;
        m_chapters.push_back(std::move(chapter));
    }
    return m_readError ? Step::Stop : Step::Next;
}

Mp4Parser::Step Mp4Parser::parseAssetTag(MediaByteStream& view, const BoxHeader& box)
{
    // A box too small for its own header holds no text: it is passed over, not read at a
    // negative length.
    if (m_tags.size() >= kMaxTags || box.end - box.start < kAssetTagHeader)
        return Step::Next;
    Fields fields(view, m_readError);
    if (fields.u8() != 0)
        return m_readError ? Step::Stop : Step::Next;
    fields.skip(3);
    Mp4Tag tag;
    // The box type itself names the tag, as parseItemList() does with the item type.
    tag.type = box.type;
    tag.kind = int32_t(Mp4TagKind::Text);
    tag.language = fields.u16() & 0x7FFF;
    // What is left after the 14-byte header is text: a box of 30 bytes has 16. Longer text than
    // kMaxText is cut, and walk() passes the remainder.
    tag.text = fields.text(std::min<uint64_t>(uint64_t(box.end - box.start - kAssetTagHeader), Mp4Tag::kMaxText));
    if (m_readError)
        return Step::Stop;
    m_tags.push_back(std::move(tag));
    return Step::Next;
}

// Goes through the items, each a box named by its tag, and turns every data child into a tag until
// kMaxTags is reached. A bad item size ends the list but keeps the tags gathered so far.
Mp4Parser::Step Mp4Parser::parseItemList(MediaByteStream& view, const BoxHeader& box)
{
    Fields fields(view, m_readError);
    int64_t left = box.payload;
    while (left >= 8 && m_tags.size() < kMaxTags) {
        int64_t itemStart = fields.position();
        int64_t itemSize = fields.u32();
        uint32_t itemType = fields.u32();
        if (m_readError)
            return Step::Stop;
        if (itemSize < 1 || itemSize > left)
            break;
        int64_t itemEnd = itemStart + itemSize;
        // An item of 1 to 7 bytes is too small for a header: it is stepped over by its size and
        // its children are not looked for.
        for (int64_t child = itemStart + 8; itemSize >= 8 && child + 8 <= itemEnd;) {
            if (!fields.seekTo(child))
                return Step::Stop;
            // Read as signed, so a size with its top bit set is negative and ends this item at the
            // check below.
            int64_t childSize = int32_t(fields.u32());
            uint32_t childType = fields.u32();
            if (m_readError)
                return Step::Stop;
            // A child smaller than its own header would never advance.
            if (childSize < 8 || childSize > itemEnd - child)
                break;
            if (childType == fourCC("data") && m_tags.size() < kMaxTags) {
                // Takes off the child's 8-byte header and the 8 bytes of type and locale before
                // the value. A child of 8 to 15 bytes gives a negative payload, which
                // parseItemData() passes over.
                Step step = parseItemData(view, itemType, childSize - 16);
                if (step != Step::Next)
                    return step;
            }
            child += childSize;
        }
        left -= itemSize;
        // Values may be read in part or not at all, so the next item is found from this one's
        // declared size.
        if (!fields.seekTo(itemEnd))
            return Step::Stop;
    }
    return Step::Next;
}

Mp4Parser::Step Mp4Parser::parseItemData(MediaByteStream& view, uint32_t itemType, int64_t payload)
{
    Fields fields(view, m_readError);
    if (payload < 0)
        return Step::Next;
    uint32_t kind = fields.u32();
    // These two items are read as text whatever type their data declares.
    if (itemType == fourCC("egid") || itemType == fourCC("purl"))
        kind = 1;
    fields.skip(4);
    Mp4Tag tag;
    tag.type = itemType;
    // A disc or track number has two unused bytes, then the number and the total: 00 00 00 03 00
    // 0C gives 3 and 12. With less than 6 bytes it falls through to the plain integers below.
    if (kind == 0 && (itemType == fourCC("disk") || itemType == fourCC("trkn")) && payload >= 6) {
        fields.skip(2);
        tag.kind = int32_t(Mp4TagKind::Integers);
        tag.integers.push_back(fields.u16());
        tag.integers.push_back(fields.u16());
    } else if (kind == 1) {
        tag.kind = int32_t(Mp4TagKind::Text);
        tag.text = fields.text(std::min<uint64_t>(uint64_t(payload), Mp4Tag::kMaxText));
    } else if (kind == 13 || kind == 14) {
        // Picture data keeps its type number as the tag's kind, so a user can tell the two picture
        // formats apart.
        tag.kind = int32_t(kind);
        tag.picture.resize(size_t(std::min<uint64_t>(uint64_t(payload), Mp4Tag::kMaxPicture)));
        fields.bytes(tag.picture.data(), tag.picture.size());
    } else if (kind == 0 || kind == 21) {
        tag.kind = int32_t(Mp4TagKind::SignedIntegers);
        for (int64_t left = payload; left > 0 && tag.integers.size() < Mp4Tag::kMaxIntegers;) {
            // A payload of 5 is read as one integer of 4 bytes and one of 1. If the last byte is
            // 0xFE, the shift by 56 up and down again gives -2 and not 254.
            int width = int(std::min<int64_t>(left, 4));
            uint64_t value = fields.read(width);
            // A shorter last integer is sign-extended from its own width.
            int shift = 64 - 8 * width;
            tag.integers.push_back(int32_t(int64_t(value << shift) >> shift));
            left -= width;
        }
    } else {
        return Step::Next;
    }
    // The branches above do not check their reads one by one, so this test keeps a tag with
    // missing values out of m_tags.
    if (m_readError)
        return Step::Stop;
    m_tags.push_back(std::move(tag));
    return Step::Next;
}

} // namespace media
