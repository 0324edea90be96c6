/*
 * Turns downloaded bytes into a playable movie, sound or image and keeps the dictionary of
 * characters the movie defines. dataArrived() sorts each piece by m_dataKind; movie pieces go
 * through parseData(), which collects the 8-byte header, allocates one buffer of the announced
 * length, fills it and counts frames. afterData() then starts a root movie or sends the load
 * event. dataEnded() settles a kind still undecided, and streamComplete() closes the load unless a
 * hold defers it. An m_loadError stops further parsing until clear(). The buckets in m_characters
 * own the characters; exports and font tables only point at them.
 */
#include "movie/ScriptPlayer.h"
#include "shared/movieformat/MovieTags.h"

#include "movie/MovieWriter.h"
#include "movie/internal/Decompressor.h"

#include "foundation/text/TextEncoding.h"
#include "gc/SystemAlloc.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace movie {

namespace {

constexpr int32_t headerSize = 8;
// The text check of compressed movies looks at this many compressed bytes.
constexpr int32_t textCheckLength = 4096;

// A piece of loading work timed for the profiler, with a value (a byte count) when given.
class MovieLoadSpan {
public:
    // The value is copied here, so a later change to the caller's variable is not reported. A null
    // context or player leaves the span silent, and the destructor then does nothing.
    MovieLoadSpan(PlayerContext* context, const char* name, const int64_t* value = nullptr)
        : m_player(context ? context->player : nullptr)
        , m_name(name)
        , m_value(value ? *value : 0)
        , m_hasValue(value != nullptr)
        , m_recording(m_player && m_player->openTelemetrySpan(m_start))
    {
    }
    ~MovieLoadSpan()
    {
        if (m_recording)
            m_player->closeTelemetrySpan(m_name, m_start, m_hasValue ? &m_value : nullptr);
    }
    MovieLoadSpan(const MovieLoadSpan&) = delete;
    MovieLoadSpan& operator=(const MovieLoadSpan&) = delete;

private:
    PlayerServices* m_player;
    const char* m_name;
    int64_t m_value;
    bool m_hasValue;
    // Must stay declared before m_recording: members are initialised in declaration order, and
    // openTelemetrySpan() writes the start time here while m_recording is being set. The other way
    // round, the 0 would overwrite it.
    uint64_t m_start { 0 };
    bool m_recording;
};

} // namespace

// The last release deletes the handle, so it has to come from new and must not be touched
// afterwards.
void ScriptPlayerHandle::release()
{
    if (--count <= 0)
        delete this;
}

ScriptPlayer::ScriptPlayer(PlayerContext* context)
    : ScriptThread(context)
{
    m_movie = this;
    SharedByteBuffer::ensure(m_parser.bufferHolder(), context ? context->memory : nullptr);
}

// Sounds stop first, while the characters still exist. The handle can outlive the player when
// others hold references, so its player pointer is nulled before the player gives up its own
// reference; holders must check it for null.
ScriptPlayer::~ScriptPlayer()
{
    if (m_context && m_context->sound)
        m_context->sound->stopMovieSounds(*this);
    clear();
    destroyCharacters();
    if (m_handle) {
        m_handle->player = nullptr;
        m_handle->release();
    }
}

// The handle is made on first use with a count of 1, which is the player's own reference.
// Returning it does not raise the count.
ScriptPlayerHandle* ScriptPlayer::getHandle()
{
    if (!m_handle)
        m_handle = new ScriptPlayerHandle { this, 1 };
    return m_handle;
}

// Ignores case, while readHeader() takes upper case only: "ftk" is classed as a movie here and
// then fails there with BadHeader. Fewer than 3 bytes is never a match.
bool ScriptPlayer::isMovieSignature(const uint8_t* bytes, size_t length)
{
    if (length < 3)
        return false;
    char first = static_cast<char>(toupper(bytes[0]));
    return (first == 'F' || first == 'C' || first == 'Z') && toupper(bytes[1]) == 'T' && toupper(bytes[2]) == 'K';
}

// Leaves width and height untouched when it returns false, which it does until the frame header
// has been read. The rectangle is in twips, 20 to a pixel: an xmax of 11000 with an xmin of 0
// gives 550.
bool ScriptPlayer::getPixelSize(int32_t& width, int32_t& height) const
{
    if (m_loadError != LoadError::None || !m_frameHeaderRead)
        return false;
    width = (m_frameRect.xmax - m_frameRect.xmin) / 20;
    height = (m_frameRect.ymax - m_frameRect.ymin) / 20;
    return true;
}

// The tests run in a fixed order: plain data loads first, then the movie kinds, then streamed
// sound, and last the collecting of bytes whose kind is still open. A piece goes down one path
// only.
void ScriptPlayer::dataArrived(const uint8_t* data, int32_t length, bool isFirst)
{
    if (length < 1)
        return;
    m_bytesReceived += length;
    if (m_dataLoad) {
        MovieLoadSpan span(m_context, ".zkt.data");
        // Summed in 64 bits so that the comparison with the limit cannot overflow. The same test
        // guards the held data and the media collection below.
        if (static_cast<int64_t>(m_mediaBuffer.size()) + length > m_maxFileLength) {
            m_loadError = LoadError::OutOfMemory;
            return;
        }
        m_mediaBuffer.insert(m_mediaBuffer.end(), data, data + length);
        return;
    }
    // Only the very first bytes of a load may name it a movie here. Once something has been
    // collected, a piece starts in the middle of the file and sniffMedia() judges the whole
    // collection instead.
    bool nothingCollected = m_mediaBuffer.empty() && m_headerCount == 0 && m_fileLength < 0;
    if (m_dataKind == DataUnknown && nothingCollected
        && (isMovieSignature(data, length) || (length > 2 && data[0] == '<' && data[1] == '?')))
        m_dataKind = DataMovie;
    if (m_dataKind == DataMovie && m_attachment && isMovieSignature(data, length)) {
        // A movie served as an attachment is downloaded, never played. A script loader tells
        // its code; without one the player warns.
        m_attachmentRefused = true;
        m_loadError = LoadError::Refused;
        if (!m_scriptLoader && !m_loaderObject && m_context && m_context->player)
            m_context->player->reportWarning(100);
        return;
    }
    if (m_dataKind == DataMovie && !isSoundLoad()) {
        // Only mode 4 keeps the movie's bytes back; any other nonzero mode lets them be parsed and
        // just defers the completion in streamComplete().
        if (m_holdMode == 4) {
            if (static_cast<int64_t>(m_heldData.size()) + length > m_maxFileLength) {
                m_loadError = LoadError::OutOfMemory;
                return;
            }
            m_heldData.insert(m_heldData.end(), data, data + length);
            return;
        }
        int64_t received = length;
        MovieLoadSpan span(m_context, ".network.zkt.received", &received);
        bool stop = false;
        parseData(data, length, &stop, true);
        // parseData() sets stop when the header pass wants loading to go no further for now, and
        // the movie must then not be started or sent its load event from here.
        if (!stop)
            afterData();
        return;
    }
    if (m_dataKind == DataStreamingSound) {
        appendStreamSound(data, length);
        return;
    }
    // Media, or a load whose kind is not known yet, is collected. The collection is bounded
    // like a movie: its length comes from the network.
    int64_t received = length;
    MovieLoadSpan span(m_context, ".network.image.received", &received);
    if (static_cast<int64_t>(m_mediaBuffer.size()) + length > m_maxFileLength) {
        m_loadError = LoadError::OutOfMemory;
        return;
    }
    m_mediaBuffer.insert(m_mediaBuffer.end(), data, data + length);
    if (m_dataKind != DataUnknown)
        return;
    sniffMedia();
    if (m_dataKind == DataStreamingSound) {
        // The bytes move to a local vector, which leaves m_mediaBuffer empty: they now belong to
        // the stream and must not be handled a second time as collected media.
        std::vector<uint8_t> collected;
        collected.swap(m_mediaBuffer);
        appendStreamSound(collected.data(), static_cast<int32_t>(collected.size()));
    }
}

// Header names are compared in lower case. The content type is stored as received and later tested
// by prefix with rfind(type, 0), so parameters after the type, such as a charset, do not spoil the
// match.
void ScriptPlayer::setResponseHeader(const std::string& name, const std::string& value)
{
    std::string key = name;
    std::string lowered = value;
    // The cast to unsigned char is needed because tolower() is undefined for negative values other
    // than EOF, and char may be signed.
    for (char& c : key)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    for (char& c : lowered)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (key == "content-type")
        m_contentType = value;
    else if (key == "x-content-type-options")
        m_noSniff = lowered.find("nosniff") != std::string::npos;
    else if (key == "content-disposition")
        m_attachment = lowered.find("attachment") != std::string::npos;
}

// Runs after each piece while the kind is unknown, always on everything collected so far. When
// nothing matches, the kind stays unknown and the next piece tries again, so a signature split
// over two pieces is still found.
void ScriptPlayer::sniffMedia()
{
    const uint8_t* bytes = m_mediaBuffer.data();
    size_t length = m_mediaBuffer.size();
    if (isSoundLoad()) {
        // Data starting with RIFF is not searched for MP3 frames, and fewer than 4 bytes cannot be
        // told apart from it yet. In the RIFF case the kind stays unknown.
        if (length < 4 || memcmp(bytes, "RIFF", 4))
            sniffMp3();
        return;
    }
    if (isMovieSignature(bytes, length) || (length > 2 && bytes[0] == '<' && bytes[1] == '?')) {
        m_dataKind = DataMovie;
        std::vector<uint8_t> collected;
        // Emptying m_mediaBuffer before parsing keeps dataEnded() from parsing or decoding the
        // same bytes again.
        collected.swap(m_mediaBuffer);
        bool stop = false;
        parseData(collected.data(), static_cast<int32_t>(collected.size()), &stop, true);
        if (!stop)
            afterData();
        return;
    }
    if (isJpegSignature(bytes, length)) {
        m_dataKind = DataJpeg;
        return;
    }
    // Content below version 8 can load JPEG images only, so the other image signatures are not
    // even looked at.
    if (calcVersion() < 8)
        return;
    if (isPngSignature(bytes, length))
        m_dataKind = DataPng;
    else if (isGifSignature(bytes, length))
        m_dataKind = DataGif;
    else if (isJpegXrSignature(bytes, length))
        m_dataKind = DataJpegXr;
    else if (isZrpSignature(bytes, length))
        m_dataKind = DataZrp;
}

// Reads the four header bytes, so the caller must have that many. Example: FF FB 90 00 gives
// version 3 (MPEG-1), layer 1 (layer III), bitrate index 9 (128 kbit/s) and rate index 0 (44100
// Hz), so the length is 144 * 128000 / 44100 = 417 bytes with no padding. info is filled only when
// the header is accepted.
bool ScriptPlayer::decodeMp3Header(const uint8_t* b, Mp3FrameInfo& info)
{
    // Kilobits per second of MPEG-1 and of MPEG-2 and 2.5, layer III; 0 (free) and 15 are refused.
    static const int bitrates[2][16] = {
        { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 },
        { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 },
    };
    static const int sampleRates[3] = { 44100, 48000, 32000 };
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0)
        return false;
    int version = (b[1] >> 3) & 3; // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
    int layer = (b[1] >> 1) & 3; // 1 is layer III
    int bitrateIndex = b[2] >> 4;
    int rateIndex = (b[2] >> 2) & 3;
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3 || (b[3] & 3) == 2)
        return false;
    bool mpeg1 = version == 3;
    // The table holds the MPEG-1 rates; MPEG-2 halves them and MPEG-2.5 quarters them, so 44100
    // becomes 22050 or 11025.
    int sampleRate = sampleRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    int bitrate = bitrates[mpeg1 ? 0 : 1][bitrateIndex] * 1000;
    int padding = (b[2] >> 1) & 1;
    info.length = (mpeg1 ? 144 : 72) * bitrate / sampleRate + padding;
    info.sampleRate = sampleRate;
    info.samplesPerFrame = mpeg1 ? 1152 : 576;
    return true;
}

int32_t ScriptPlayer::mp3FrameLength(const uint8_t* bytes)
{
    Mp3FrameInfo info;
    return decodeMp3Header(bytes, info) ? info.length : 0;
}

// Answers 1 for a frame, 0 for none and -1 when more data is needed. One valid header can turn up
// by chance, so a second must follow it, or the data must end exactly with the frame. For a
// 417-byte frame at 0, 417 bytes give 1, 419 give -1, and from 421 on the header at 417 decides.
// pos must not exceed length, or the unsigned subtraction wraps.
int ScriptPlayer::mp3FrameStartsAt(const uint8_t* bytes, size_t length, size_t pos)
{
    if (length - pos < 4)
        return -1;
    int32_t frame = mp3FrameLength(bytes + pos);
    if (!frame)
        return 0;
    size_t next = pos + static_cast<size_t>(frame);
    if (next == length || (next + 4 <= length && mp3FrameLength(bytes + next)))
        return 1;
    return next + 4 > length ? -1 : 0;
}

void ScriptPlayer::sniffMp3()
{
    const uint8_t* bytes = m_mediaBuffer.data();
    size_t length = m_mediaBuffer.size();
    // m_mp3ScanPos moves along with pos, so the next piece resumes at the first undecided position
    // instead of searching the whole collection again. clear() sets it back to 0.
    for (size_t pos = m_mp3ScanPos; length - pos > 3; pos++, m_mp3ScanPos = pos) {
        int found = mp3FrameStartsAt(bytes, length, pos);
        if (found == 1) {
            m_dataKind = isStreamingSoundLoad() ? DataStreamingSound : DataEventSound;
            return;
        }
        // The frame, or the header after it, has not all arrived: decide with more data.
        if (found < 0)
            return;
    }
}

// Without a load error the cause may still be a header that never became complete, which shows as
// a negative file length, or missing data. The result is empty when none of these applies.
std::string describeLoadFailure(const ScriptPlayer& movie)
{
    switch (movie.loadError()) {
    case LoadError::BadHeader:
        return "it is not a movie: it does not start with a movie header (FTK, CTK or ZTK, a version and a length)";
    case LoadError::OutOfMemory:
        return "its header announces a length larger than the player takes, or memory ran out";
    case LoadError::DecompressionFailed:
        return "its compressed body cannot be decompressed (corrupt data, or LZMA compression below version 13)";
    case LoadError::Refused:
        return "the player refused it";
    case LoadError::None:
        break;
    }
    if (movie.fileLength() < 0)
        return "the file is too short to hold a movie header";
    return describeCutShort(movie);
}

std::string describeCutShort(const ScriptPlayer& movie)
{
    if (movie.dataKind() == DataMovie && !movie.allDataArrived()) {
        return "the file is cut short: it holds " + std::to_string(movie.dataLength()) + " of the "
            + std::to_string(movie.fileLength()) + " bytes its header announces";
    }
    return {};
}

// A kind still unknown at the end is tried as a movie, so that unrecognised data ends in a
// BadHeader error rather than in silence. Images are decoded only now, because they need all their
// bytes.
void ScriptPlayer::dataEnded()
{
    if (m_dataKind == DataUnknown && !m_mediaBuffer.empty()) {
        std::vector<uint8_t> collected;
        collected.swap(m_mediaBuffer);
        bool stop = false;
        parseData(collected.data(), static_cast<int32_t>(collected.size()), &stop, true);
    }
    int format = mediaFormatOf(m_dataKind);
    if (format >= 0 && !m_mediaBuffer.empty()) {
        std::vector<uint8_t> collected;
        collected.swap(m_mediaBuffer);
        makeImageMovie(collected.data(), static_cast<int32_t>(collected.size()), format);
    } else if (m_dataKind == DataStreamingSound && m_fileLength >= 0) {
        // The stream's movie ends with its data: every frame has arrived.
        m_fileLength = m_dataLength;
        readFrameHeaderAndCount();
    }
    afterData();
}

// Runs once m_headerBytes holds all 8 bytes. The length counts the header itself and is the
// uncompressed size, so 7 or less cannot be right.
bool ScriptPlayer::readHeader()
{
    const uint8_t* h = m_headerBytes;
    bool signature = (h[0] == 'F' || h[0] == 'C' || h[0] == 'Z') && h[1] == 'T' && h[2] == 'K';
    if (!signature || h[3] == 0) {
        m_loadError = LoadError::BadHeader;
        return false;
    }
    m_contentVersion = h[3];
    // Little-endian: the bytes 10 27 00 00 give 0x2710, or 10000. The top byte is cast first
    // because shifting a value of 0x80 or more by 24 would not fit a signed int.
    uint32_t length = h[4] | h[5] << 8 | h[6] << 16 | static_cast<uint32_t>(h[7]) << 24;
    if (length <= 7) {
        m_loadError = LoadError::BadHeader;
        return false;
    }
    if (length > static_cast<uint32_t>(m_maxFileLength)) {
        m_loadError = LoadError::OutOfMemory;
        return false;
    }
    m_fileLength = static_cast<int32_t>(length);
    if (h[0] == 'Z' && m_contentVersion < 13) {
        m_loadError = LoadError::DecompressionFailed;
        return false;
    }
    m_decompressor.reset();
    if (h[0] == 'C') {
        m_decompressor = Decompressor::create(Decompressor::Mode::Zlib);
        // A zlib movie served under another content type is suspected of being text until a byte
        // proves otherwise. While the suspicion lasts, afterData() will not start the movie.
        m_sniffSuspect = m_contentType.rfind(movieContentType, 0) != 0;
        m_sniffCount = 0;
        m_utf8Pending = 0;
        // The header bytes go through the check too, which is why its limit is textCheckLength +
        // headerSize, or 4104 bytes.
        checkTextContent(h, headerSize);
    } else if (h[0] == 'Z') {
        m_decompressor = Decompressor::create(Decompressor::Mode::Lzma);
    }
    return true;
}

bool ScriptPlayer::allocateMovieBuffer()
{
    // Zero-filled, so that a read of what has not arrived yet finds zeros, not old memory.
    auto* buffer = static_cast<uint8_t*>(calloc(static_cast<size_t>(m_fileLength) + 17, 1));
    if (!buffer) {
        m_loadError = LoadError::OutOfMemory;
        return false;
    }
    // The buffer has its final size from the start and never moves, so characters can keep plain
    // pointers into it while the rest of the movie arrives.
    SharedByteBuffer::attachOwned(m_parser.bufferHolder(), buffer, m_fileLength);
    if (m_context && m_context->player)
        m_context->player->writeTelemetryMetric(".zkt.size", uint32_t(m_fileLength));
    memcpy(buffer, m_headerBytes, headerSize);
    m_dataLength = headerSize;
    m_parser.setPos(headerSize);
    m_parser.setTagEnd(MovieStreamParser::noTagLimit);
    return true;
}

// Can be called with pieces of any size. Until m_fileLength is known, bytes go to m_headerBytes,
// so a header split over several calls is put together here; the remainder of the same piece then
// goes on to the body.
void ScriptPlayer::parseData(const uint8_t* data, int32_t length, bool* stopOut, bool isFirst)
{
    if (stopOut)
        *stopOut = false;
    if (m_loadError != LoadError::None || length <= 0)
        return;
    MovieLoadSpan span(m_context, ".zkt.parse");
    if (m_fileLength < 0) {
        while (m_headerCount < headerSize && length > 0) {
            m_headerBytes[m_headerCount++] = *data++;
            length--;
        }
        if (m_headerCount < headerSize)
            return;
        if (!readHeader() || !allocateMovieBuffer())
            return;
    }
    appendBody(data, length);
    if (m_loadError != LoadError::None)
        return;
    if (!m_headerTagsDone && (m_dataLength > 34 || allDataArrived())) {
        headerTimePass(isFirst, stopOut);
        if (m_loadError != LoadError::None)
            return;
    } else if (m_headerTagsDone) {
        applyParametersAfterHeader();
    }
    readFrameHeaderAndCount();
}

// m_dataLength counts uncompressed bytes in the buffer, header included, and not what came over
// the network.
void ScriptPlayer::appendBody(const uint8_t* data, int32_t length)
{
    uint8_t* buffer = const_cast<uint8_t*>(m_parser.data());
    if (!m_decompressor) {
        // Bytes beyond the announced length are dropped. With 90 of 100 bytes present, a piece of
        // 25 adds 10.
        int32_t count = length < m_fileLength - m_dataLength ? length : m_fileLength - m_dataLength;
        if (count > 0)
            memcpy(buffer + m_dataLength, data, count);
        m_dataLength += count > 0 ? count : 0;
        return;
    }
    if (m_sniffSuspect)
        checkTextContent(data, length);
    int32_t produced = 0;
    // The decompressor works on the body alone, so the buffer, its capacity and the write position
    // are all shifted by the header. What it produced before failing still counts.
    bool ok = m_decompressor->step(data, length, buffer + headerSize, m_fileLength - headerSize,
        m_dataLength - headerSize, produced);
    // The buffer now holds an uncompressed movie.
    buffer[0] = 'F';
    m_dataLength += produced;
    if (!ok)
        m_loadError = LoadError::DecompressionFailed;
}

// Looks for a byte that breaks UTF-8, which compressed data soon contains. The state is kept in
// members, so a character may be split between pieces. The first such byte clears m_sniffSuspect
// for good; if none turns up within the limit, the player is told to terminate.
void ScriptPlayer::checkTextContent(const uint8_t* data, int32_t length)
{
    for (int32_t i = 0; i < length && m_sniffSuspect; i++) {
        if (m_sniffCount >= textCheckLength + headerSize) {
            // Everything so far read as text: compressed movies are not text.
            if (m_context && m_context->player)
                m_context->player->setTerminating();
            return;
        }
        m_sniffCount++;
        uint8_t byte = data[i];
        if (m_utf8Pending > 0) {
            if ((byte & 0xC0) != 0x80)
                m_sniffSuspect = false;
            m_utf8Pending--;
            continue;
        }
        if (byte < 0x80)
            continue;
        // The number of continuation bytes a lead byte announces: 0xE2 gives 2, so the next two
        // bytes must lie in 0x80 to 0xBF. A stray continuation byte, 0xFE or 0xFF gives -1 and is
        // not text.
        int continuation = byte >= 0xFC && byte < 0xFE ? 5 : byte >= 0xF8 && byte < 0xFC ? 4 : byte >= 0xF0 && byte < 0xF8 ? 3
            : byte >= 0xE0 && byte < 0xF0 ? 2 : byte >= 0xC0 && byte < 0xE0 ? 1 : -1;
        if (continuation < 0)
            m_sniffSuspect = false;
        else
            m_utf8Pending = continuation;
    }
    // The loop tests the limit before taking a byte, so a piece that ends exactly on the limit has
    // to be caught here.
    if (m_sniffSuspect && m_sniffCount >= textCheckLength + headerSize && m_context && m_context->player)
        m_context->player->setTerminating();
}

void ScriptPlayer::readFrameHeaderAndCount()
{
    if (!m_frameHeaderRead && m_dataLength > 20) {
        // A separate reader over the same buffer tries the frame header, so that a failed attempt
        // leaves m_parser where it was and the next piece can start over.
        MovieStreamParser reader;
        reader.attachBuffer(m_parser, headerSize, m_dataLength);
        foundation::SRECT rect;
        reader.getRect(rect);
        uint16_t rate = reader.getWord();
        uint16_t count = reader.getWord();
        // The rectangle is up to 17 bytes long: wait until the whole frame header is there.
        if (reader.hasError() || reader.pos() > m_dataLength) {
            if (allDataArrived())
                m_loadError = LoadError::BadHeader;
            return;
        }
        m_frameRect = rect;
        // The rate is 8.8 fixed point: 0x1E00 is 7680, so 30 frames a second and an interval of
        // 33.3 ms. A rate of 0 gets an interval of 1 ms instead of a division by zero. The player
        // takes the rate in tenths, here 300.
        m_frameRate = rate / 256.0;
        m_frameInterval = rate ? 1000.0 / m_frameRate : 1.0;
        m_frameCount = count;
        if (m_isRoot && m_context && m_context->player) {
            m_context->player->setFrameRate(static_cast<int32_t>(m_frameRate * 10));
            int32_t width = 0, height = 0;
            if (m_loadError == LoadError::None) {
                width = (rect.xmax - rect.xmin) / 20;
                height = (rect.ymax - rect.ymin) / 20;
            }
            m_context->player->setContentSize(width, height);
        }
        m_firstTagPos = m_scanPos = reader.pos();
        m_parser.setPos(m_firstTagPos);
        m_currentFrame = -1;
        m_frameHeaderRead = true;
    }
    if (m_frameHeaderRead)
        countFrames();
}

// m_framesLoaded starts at -1, so after the first ShowFrame it is 0: it is the index of the last
// complete frame, and a value of 0 or more means that the first frame can be shown.
void ScriptPlayer::countFrames()
{
    if (allDataArrived()) {
        m_framesLoaded = allFramesLoaded;
        return;
    }
    MovieStreamParser reader;
    reader.attachBuffer(m_parser, m_scanPos, -1);
    for (;;) {
        int code = reader.getTag(m_dataLength);
        if (code == MovieStreamParser::tagIncomplete)
            return;
        if (code == MovieStreamParser::tagCorrupt) {
            markTerminating();
            return;
        }
        // Advanced only past a tag that was read successfully. On tagIncomplete it still marks
        // where the next call has to resume, so no frame is counted twice.
        m_scanPos = reader.tagEnd();
        reader.setPos(m_scanPos);
        if (code == MovieTag::ShowFrame) {
            m_framesLoaded++;
            dispatchClipEvent(DataEvent);
        }
    }
}

void ScriptPlayer::afterData()
{
    // A timeline that was waiting for a frame tries it again now. If it has been set playing
    // meanwhile, the wait is simply dropped.
    if (m_flags & waitingForDataFlag) {
        m_flags &= ~waitingForDataFlag;
        if (!(m_flags & playingFlag))
            seekFrame(m_pendingFrame);
    }
    if (m_fileLength < 0)
        return;
    if (m_isRoot && !m_started) {
        // With nosniff the declared type is binding: a root movie not served as a movie is
        // terminated instead of started.
        if (m_noSniff && m_contentType.rfind(movieContentType, 0) != 0) {
            markTerminating();
            return;
        }
        bool decompressing = m_decompressor && !m_decompressor->isDone();
        bool mayShow = false;
        if (!m_sniffSuspect) {
            // While decompression is still going on, the first frame is tried only once it is
            // complete. gotoFrame() stands first in the condition so that it also runs when all
            // data is there and the result is already settled.
            if (!decompressing)
                mayShow = gotoFrame(0, true) == continueTags || allDataArrived();
            else if (m_framesLoaded >= 0 || allDataArrived())
                mayShow = gotoFrame(0, true) == continueTags || allDataArrived();
        }
        if (isTerminating() || !mayShow || m_loadError != LoadError::None || m_heldForDebugInfo)
            return;
        // A legacy movie's breakpoints are set from its debug information, so that arrives first.
        if (!isScriptVM() && m_debugTagSeen && m_context && m_context->debugger && m_context->debugger->holdsRootStart(*this)) {
            m_heldForDebugInfo = true;
            return;
        }
        // Set before the call, so that data handled while the movie starts cannot start it a
        // second time. debugInfoSettled() keeps the same order.
        m_started = true;
        if (m_context && m_context->player)
            m_context->player->startRootMovie(*this);
        return;
    }
    // A loaded movie gets its load event as soon as its first frame is complete, without waiting
    // for the rest of the file. m_loadInitSent keeps streamComplete() from sending it again.
    if (!m_isRoot && !m_loadInitSent && !(m_flags & loadEventSentFlag) && (m_framesLoaded >= 0 || allDataArrived())) {
        m_loadInitSent = true;
        dispatchClipEvent(LoadEvent);
    }
}

// Completes the start that afterData() put off. The state is tested again because the movie may
// have been terminated or have failed during the wait.
void ScriptPlayer::debugInfoSettled()
{
    if (!m_heldForDebugInfo)
        return;
    m_heldForDebugInfo = false;
    if (m_started || isTerminating() || m_loadError != LoadError::None)
        return;
    m_started = true;
    if (m_context && m_context->player)
        m_context->player->startRootMovie(*this);
}

void ScriptPlayer::setHold(int mode)
{
    m_holdMode = mode;
    m_heldData.clear();
    m_completionDeferred = false;
}

// The mode is cleared first; otherwise dataArrived() would hold the same bytes again and
// streamComplete() would defer once more. The data is replayed before the deferred completion, so
// the movie sees the usual order.
void ScriptPlayer::releaseHold(bool ok)
{
    m_holdMode = 0;
    if (m_completed)
        return;
    if (!ok) {
        streamComplete(false);
        return;
    }
    if (!m_heldData.empty()) {
        std::vector<uint8_t> held;
        held.swap(m_heldData);
        dataArrived(held.data(), static_cast<int32_t>(held.size()), true);
    }
    if (m_completionDeferred) {
        m_completionDeferred = false;
        if (m_dataKind == DataUnknown)
            dataEnded();
        streamComplete(true);
    }
}

void ScriptPlayer::streamComplete(bool ok)
{
    // Only success is deferred. A failure or a terminating player goes through at once, hold or no
    // hold.
    if (m_holdMode && ok && !isTerminating()) {
        m_completionDeferred = true;
        return;
    }
    m_decompressor.reset();
    // The whole file arrived and still reads as text, which can happen when it is shorter than the
    // check's limit, so the movie is terminated here.
    if (m_sniffSuspect) {
        markTerminating();
        return;
    }
    if (!ok)
        return;
    if (m_executeAtCompletion && !isStreamingSoundLoad()) {
        m_executeAtCompletion = false;
        gotoFrame(m_frameCount > 0 ? m_frameCount - 1 : 0, false);
    } else {
        dispatchClipEvent(DataEvent);
    }
    if (!m_loadInitSent && !(m_flags & loadEventSentFlag))
        dispatchClipEvent(LoadEvent);
    m_completed = true;
}

// Returns the player to the state before a load. The root object leaves the display list before
// the characters are deleted, because display nodes may point at them. The export and font tables
// hold raw pointers to those characters and must be emptied along with them.
void ScriptPlayer::clear()
{
    if (m_rootObject && m_context && m_context->displayList)
        m_context->displayList->removeObjectAtDepth(*this, m_rootParent, m_layer);
    m_rootObject = nullptr;
    destroyCharacters();
    m_decompressor.reset();
    m_exports.clear();
    m_fontsByName.clear();
    m_fontsByNameAndStyle.clear();
    reset();
    m_frameHeaderRead = false;
    m_fileAttributes = 0;
    m_headerTagsDone = false;
    m_fileLength = -1;
    m_framesLoaded = -1;
    m_scanPos = 0;
    m_headerCount = 0;
    m_mediaBuffer.clear();
    m_expectedLength = 0;
    m_dataKind = DataUnknown;
    m_loadFlags = 0;
    m_loadError = LoadError::None;
    m_contentVersion = 0;
    m_sniffSuspect = false;
    m_sniffCount = 0;
    m_started = false;
    m_completed = false;
    m_loadInitSent = false;
    m_jpegTables = nullptr;
    m_jpegTablesLength = 0;
    m_bytesReceived = 0;
    m_mp3ScanPos = 0;
    m_attachmentRefused = false;
    m_imports.clear();
    m_symbolClasses.clear();
    m_importTagCode = -1;
    m_importTagStart = m_importTagEnd = 0;
    m_streamRing.reset();
    m_streamCarry = 0;
    m_streamFrames = 0;
    m_streamDuration = 0;
    m_streamBegun = false;
}

// Returns the offset just past the last tag read before the data ends or a tag with code 0 stops
// the scan; that closing tag is not included. Corrupt data terminates the movie and gives 0.
int32_t ScriptPlayer::scanTagsLength(const uint8_t* data, int32_t length)
{
    MovieStreamParser reader;
    reader.attachData(data, 0, length);
    int32_t end = 0;
    for (;;) {
        int code = reader.getTag(length);
        if (code == MovieStreamParser::tagCorrupt) {
            markTerminating();
            return 0;
        }
        if (code <= 0)
            return end;
        end = reader.tagEnd();
        reader.setPos(end);
    }
}

// Keeps the pointer without copying, so the tables must stay in place for as long as the movie may
// use them.
void ScriptPlayer::setJpegTables(const uint8_t* tables, int32_t length)
{
    m_jpegTables = tables;
    m_jpegTablesLength = length;
}

// Copies as many bytes as m_debugId holds; the caller must have checked that they are there.
void ScriptPlayer::setDebugId(const uint8_t* id)
{
    memcpy(m_debugId.data(), id, m_debugId.size());
}

// Returns null when the id is taken, so the first definition of an id wins and callers have to
// handle null. Ids are spread by their low 7 bits: 300 lands in bucket 44, together with 44 and
// 172.
SCharacter* ScriptPlayer::createCharacter(uint16_t id)
{
    SCharacter*& bucket = m_characters[id & 0x7F];
    for (SCharacter* character = bucket; character; character = character->next) {
        if (character->id == id)
            return nullptr;
    }
    auto* character = new SCharacter;
    character->owner = this;
    character->id = id;
    character->next = bucket;
    bucket = character;
    return character;
}

// Returns the record as stored, import aliases included; findCharacter() is the one that follows
// them.
SCharacter* ScriptPlayer::findCharacterRecord(uint16_t id) const
{
    for (SCharacter* character = m_characters[id & 0x7F]; character; character = character->next) {
        if (character->id == id)
            return character;
    }
    return nullptr;
}

SCharacter* ScriptPlayer::findCharacter(uint16_t id) const
{
    SCharacter* character = findCharacterRecord(id);
    // Aliases never form a cycle (they point into other movies' dictionaries), but a bound
    // keeps a corrupt chain from looping.
    for (int hops = 0; character && character->type == CharacterType::ImportAlias; hops++)
        character = hops < 64 ? character->aliasTarget : nullptr;
    return character;
}

// With destroy the record is deleted at once, so nothing may point at it any more. Without it the
// record is only unlinked and kept until destroyCharacters(). Once maxFreedCharacters records are
// waiting, such a call does nothing and the character stays in the dictionary.
void ScriptPlayer::freeCharacter(uint16_t id, bool destroy)
{
    if (!destroy && m_freedCount >= maxFreedCharacters)
        return;
    SCharacter** link = &m_characters[id & 0x7F];
    while (*link) {
        SCharacter* character = *link;
        if (character->id != id) {
            link = &character->next;
            continue;
        }
        *link = character->next;
        if (destroy) {
            delete character;
            continue;
        }
        // Display nodes may still point at it: it waits on the freed list.
        character->id = freedCharacterId;
        m_freedCount++;
        // The entry at bucketCount holds the freed list, apart from the hashed buckets, so lookups
        // by id do not walk it. destroyCharacters() does, as it loops over the whole array.
        character->next = m_characters[bucketCount];
        m_characters[bucketCount] = character;
    }
}

void ScriptPlayer::destroyCharacters()
{
    m_freedCount = 0;
    for (SCharacter*& bucket : m_characters) {
        while (bucket) {
            SCharacter* next = bucket->next;
            delete bucket;
            bucket = next;
        }
    }
}

// A name belongs to one character at a time: the previous holder loses its exportName before the
// table entry is replaced.
void ScriptPlayer::setExport(const std::string& name, SCharacter* character)
{
    auto found = m_exports.find(name);
    if (found != m_exports.end() && found->second != character)
        found->second->exportName.clear();
    character->exportName = name;
    m_exports[name] = character;
}

SCharacter* ScriptPlayer::findFont(const std::string& name, int style, bool byNameAndStyle) const
{
    // The key is one style character followed by the name. Style 0 gives a space and style 1 gives
    // "!", so "Sans" in style 1 is stored as "!Sans". Keys passed to addFontName() must be built
    // the same way.
    std::string key(1, static_cast<char>(32 + ((style & 3) | (style & 0x40))));
    key += name;
    const auto& table = byNameAndStyle ? m_fontsByNameAndStyle : m_fontsByName;
    auto found = table.find(key);
    return found == table.end() ? nullptr : found->second;
}

// A wait id of -1 means that nothing is awaited. Without an import sink the wait stays in place
// and this keeps returning false, so it can be asked again later.
bool ScriptPlayer::importsReady()
{
    if (m_importWaitId == -1)
        return true;
    ImportSink* imports = m_context ? m_context->imports : nullptr;
    if (imports && imports->bindImports(*this, m_importWaitId))
        m_importWaitId = -1;
    return m_importWaitId == -1;
}

// The exact style comes first, and substitutes are tried only for content of version 9 or later.
// Style 1, for example, falls back to 0, then 3, then 2. The 0x40 bit is carried over, so a
// substitute comes from the same group of fonts.
SCharacter* ScriptPlayer::findFontWithFallback(const std::string& name, int style, bool byNameAndStyle, bool fallback) const
{
    if (SCharacter* font = findFont(name, style, byNameAndStyle))
        return font;
    if (!fallback || m_contentVersion < 9)
        return nullptr;
    // Regular, bold, italic and bold italic each try the closest styles first.
    static const int order[4][3] = { { 1, 2, 3 }, { 0, 3, 2 }, { 0, 3, 1 }, { 0, 1, 2 } };
    for (int other : order[style & 3]) {
        if (SCharacter* font = findFont(name, other | (style & 0x40), byNameAndStyle))
            return font;
    }
    return nullptr;
}

// The byte order mark decides the encoding: UTF-8 loses its mark, UTF-16 is converted, and bytes
// without a mark are returned unchanged.
std::string ScriptPlayer::dataAsText() const
{
    const uint8_t* data = m_mediaBuffer.data();
    int32_t length = static_cast<int32_t>(m_mediaBuffer.size());
    if (length <= 0)
        return {};
    if (length >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
        return std::string(reinterpret_cast<const char*>(data) + 3, length - 3);
    bool bigEndian = length >= 2 && data[0] == 0xFE && data[1] == 0xFF;
    bool littleEndian = length >= 2 && data[0] == 0xFF && data[1] == 0xFE;
    if (!bigEndian && !littleEndian)
        return std::string(reinterpret_cast<const char*>(data), length);
    // The units after the mark, in memory order, with a terminating unit; an odd last byte is
    // dropped.
    std::vector<uint16_t> units((length - 2) / 2 + 1, 0);
    // The division drops an odd last byte: 7 bytes leave 5 after the mark, so 2 units or 4 bytes
    // are copied. The extra unit stays zero and ends the text for the converter, which is given no
    // length.
    memcpy(units.data(), data + 2, (length - 2) / 2 * 2);
    char* text = foundation::utf16ToNewUTF8(units.data(), bigEndian);
    std::string result(text);
    // The converter hands over a newly allocated string, which is released here with the matching
    // free function once it has been copied.
    grumel::systemFree(text);
    return result;
}

// emplace() leaves an existing entry alone, so the first font registered under a key keeps it and
// a duplicate returns false.
bool ScriptPlayer::addFontName(const std::string& key, SCharacter* font, bool byNameAndStyle)
{
    auto& table = byNameAndStyle ? m_fontsByNameAndStyle : m_fontsByName;
    return table.emplace(key, font).second;
}

} // namespace movie
