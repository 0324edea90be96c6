// Image and sound loads become movies: a small uncompressed movie is written around the data
// and parsed by the movie's own parser, so that every other part of the system sees an ordinary
// movie (a bitmap placed on frame 1, a sound character, or a timeline of stream blocks).
#include "movie/MovieWriter.h"
#include "movie/ScriptPlayer.h"

#include "codecs/image/decoders/GifDecoder.h"
#include "codecs/image/decoders/JpegDecoder.h"
#include "codecs/image/decoders/PngDecoder.h"
#include "codecs/image/jxr/JxrImageDecoder.h"
#include "codecs/image/texture/ZRPImageDecoder.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace movie {

namespace {

// 12 frames a second, in 8.8.
constexpr uint16_t mediaFrameRate = 0x0C00;
// The streaming MP3 window, and the largest piece of an arrival written into it at once.
constexpr int32_t streamWindow = 10000;
constexpr int32_t streamPiece = 5000;
// The trailer that carries ID3 version 1 tags.
constexpr int32_t id3TrailerLength = 128;
// A longer frame is not accepted: the stream skips ahead and resynchronises.
constexpr int32_t maxStreamFrameBits = 8407;
constexpr int32_t oversizedFrameSkip = 1050;
// The offset of the frame rate in a movie whose rectangle needs 9 bytes.
constexpr size_t streamRateOffset = 17;
// The movie of a stream whose length is not announced is at most this long.
constexpr int32_t unannouncedStreamLength = 64 * 1024 * 1024;
// Coordinates stay below this many twips, so that every field fits the 5-bit widths.
constexpr int32_t maxImageTwips = (1 << 30) - 1;
// MP3 format, 44 kHz, 16-bit, stereo: the format byte of the sounds these movies carry.
constexpr uint8_t mp3SoundFormat = 0x2F;

void putMovieHeader(MovieWriter& writer, uint32_t version)
{
    static const uint8_t signature[] = { 'F', 'T', 'K' };
    writer.putBytes(signature, sizeof signature);
    writer.putByte(uint8_t(std::min<uint32_t>(version, 255)));
    // The length is patched once the movie is written.
    writer.putU32(0);
}

void putFrameHeader(MovieWriter& writer, const foundation::SRECT& rect, uint16_t frameCount)
{
    writer.putRect(rect);
    writer.putU16(mediaFrameRate);
    writer.putU16(frameCount);
}

// The header passes of JPEG XR and ZRP files read the size only: a target that refuses pixels.
class SizeOnlyTarget final : public glimt::jxr::ImageLoadTarget {
public:
    bool hasBits() const override { return false; }
    bool allocBits(int, int) override { return false; }
    bool allocBitsPadded(int, int, int, int) override { return false; }
    void setHasAlpha(bool) override { }
    bool lockForWriting() override { return false; }
    void unlock() override { }
    bool isLocked() const override { return false; }
    uint32_t* pixels() override { return nullptr; }
    int rowPitch() const override { return 0; }
    int storageWidth() const override { return 0; }
    int storageHeight() const override { return 0; }
};

class SizeCheckingPlayer final : public glimt::jxr::ImageLoadPlayer {
public:
    explicit SizeCheckingPlayer(int contentVersion)
        : m_host(contentVersion)
    {
    }
    bool isValidBitmapSize(int width, int height) const override { return m_host.isValidBitmapSize(width, height); }
    int contentVersion() const override { return m_host.contentVersion(); }

private:
    glimt::codecs::DecodeHost m_host;
};

// The size from a JPEG XR or ZRP decoder's header pass, false when it fails.
template <typename Decoder>
bool readHeaderSize(const uint8_t* data, int32_t length, int contentVersion, int32_t& width, int32_t& height)
{
    SizeOnlyTarget target;
    SizeCheckingPlayer checker { contentVersion };
    Decoder decoder(data, size_t(length), target, checker);
    bool provisionalAlpha = false;
    if (!decoder.getInfo(provisionalAlpha))
        return false;
    width = decoder.width();
    height = decoder.height();
    return true;
}

// A stream block of an MP3 frame: its sample count twice, then its bytes.
void putStreamBlock(MovieWriter& writer, uint32_t samples, const std::vector<uint8_t>& bytes)
{
    writer.beginTag(19, true);
    writer.putU32(0);
    writer.putU16(samples);
    writer.putU16(samples);
    writer.putBytes(bytes.data(), bytes.size());
    writer.finishTag();
}

} // namespace

int ScriptPlayer::mediaFormatOf(int32_t dataKind)
{
    switch (dataKind) {
    case DataJpeg:
        return JpegImage;
    case DataEventSound:
        return Mp3EventSound;
    case DataPng:
        return PngImage;
    case DataGif:
        return GifImage;
    case DataJpegXr:
        return JpegXrImage;
    case DataZrp:
        return ZrpImage;
    default:
        return -1;
    }
}

void ScriptPlayer::setMediaLoad(bool scriptLoader, double deblocking, uint32_t loadVersion, MediaDataSink* target)
{
    m_scriptLoader = scriptLoader;
    m_deblocking = deblocking;
    m_loadVersion = loadVersion;
    m_mediaTarget = target;
}

uint32_t ScriptPlayer::mediaMovieVersion() const
{
    uint32_t version = m_loadVersion ? m_loadVersion : calcVersion();
    if (m_scriptLoader)
        return std::max<uint32_t>(version, 9);
    return version < 7 ? 6 : version;
}

bool ScriptPlayer::readImageSize(const uint8_t* data, int32_t length, int format, int32_t& width, int32_t& height) const
{
    width = height = 0;
    switch (format) {
    case JpegImage: {
        glimt::codecs::ByteStreamParser source(data, uint32_t(length));
        glimt::codecs::JpegDecoder decoder;
        bool badHuffmanTable = false;
        // An image too big for the decoder still has its size read.
        if (!decoder.readHeader(source, &badHuffmanTable) && decoder.lastMessageCode() != glimt::codecs::kJpegImageTooBig)
            return false;
        PlayerServices* player = m_context ? m_context->player : nullptr;
        width = std::min(decoder.getWidth(), player ? player->maxBitmapWidth() : 8191);
        height = std::min(decoder.getHeight(), player ? player->maxBitmapHeight() : 8191);
        break;
    }
    case PngImage: {
        glimt::codecs::DecodeHost host { int(calcVersion()) };
        glimt::codecs::PngDecoder decoder(data, uint32_t(length), nullptr, host);
        if (!decoder.readHeader())
            return false;
        width = decoder.width();
        height = decoder.height();
        break;
    }
    case GifImage: {
        glimt::codecs::GifDecoder decoder(data, length, nullptr);
        if (!decoder.readHeader())
            return false;
        width = decoder.screenWidth();
        height = decoder.screenHeight();
        break;
    }
    case JpegXrImage:
        if (!readHeaderSize<glimt::jxr::JxrImageDecoder>(data, length, int(calcVersion()), width, height))
            return false;
        break;
    case ZrpImage:
        if (!readHeaderSize<glimt::texture::ZRPImageDecoder>(data, length, int(calcVersion()), width, height))
            return false;
        break;
    default:
        return false;
    }
    // Sizes come from the file: an empty or enormous image makes no movie.
    return width > 0 && height > 0 && width <= maxImageTwips / 20 && height <= maxImageTwips / 20;
}

bool ScriptPlayer::makeImageMovie(const uint8_t* data, int32_t length, int format)
{
    if (!data || length <= 0)
        return false;
    if (format == Mp3EventSound)
        return makeEventSoundMovie(data, length);
    int32_t width = 0;
    int32_t height = 0;
    if (!readImageSize(data, length, format, width, height))
        return false;
    int32_t w = width * 20;
    int32_t h = height * 20;
    uint32_t version = mediaMovieVersion();
    bool jpeg = format == JpegImage;
    // A JPEG's own stream follows an empty tables stream (end of image, start of image).
    static const uint8_t jpegPrefix[] = { 0xFF, 0xD9, 0xFF, 0xD8 };
    foundation::SRECT rect { 0, w, 0, h };

    MovieWriter writer;
    putMovieHeader(writer, version);
    putFrameHeader(writer, rect, 1);
    if (m_scriptLoader) {
        writer.beginTag(69, true);
        writer.putU32(0);
        writer.putU32(8);
        writer.finishTag();
        // The alpha offset spans the deblocking value, the prefix and the image: no alpha data.
        writer.beginTag(90, true);
        writer.putU32(0);
        writer.putU16(1);
        writer.putU32(uint32_t(length) + (jpeg ? 6 : 2));
        writer.putU16(uint32_t(std::lround(m_deblocking * 256)));
        if (jpeg)
            writer.putBytes(jpegPrefix, sizeof jpegPrefix);
        writer.putBytes(data, size_t(length));
        writer.finishTag();
        writer.beginTag(85, false);
        writer.putU16(1);
        writer.putU16(1);
        writer.putRect(rect);
        writer.finishTag();
    } else {
        writer.beginTag(21, true);
        writer.putU32(0);
        writer.putU16(1);
        if (jpeg)
            writer.putBytes(jpegPrefix, sizeof jpegPrefix);
        writer.putBytes(data, size_t(length));
        writer.finishTag();

        // A rectangle filled with the bitmap (clipped; not smoothed from version 8 on).
        writer.beginTag(2, true);
        writer.putU32(0);
        writer.putU16(2);
        writer.putRect(rect);
        writer.putByte(2);
        uint8_t fillType = version >= 8 ? 0x43 : 0x41;
        for (uint16_t bitmapId : { uint16_t(0xFFFF), uint16_t(1) }) {
            writer.putByte(fillType);
            writer.putU16(bitmapId);
            writer.putBitmapFillMatrix();
        }
        writer.putByte(0);
        writer.putByte(0x20);
        writer.putBits(0, 1);
        writer.putBits(0x05, 5); // move-to and fill style 1
        int moveBits = MovieWriter::bitLength(uint32_t(std::max(w, h))) + 1;
        writer.putBits(uint32_t(moveBits), 5);
        writer.putBits(uint32_t(w), moveBits);
        writer.putBits(uint32_t(h), moveBits);
        writer.putBits(2, 2);
        writer.putStraightEdge(-w, false);
        writer.putStraightEdge(-h, true);
        writer.putStraightEdge(w, false);
        writer.putStraightEdge(h, true);
        writer.putBits(0, 6);
        writer.flushBits();
        writer.finishTag();

        // The place tag has no matrix flag, so that the image's top left corner is at the
        // origin; the translation behind it is never read.
        writer.beginTag(26, false);
        writer.putByte(0x02);
        writer.putU16(1);
        writer.putU16(2);
        writer.putBits(0, 1);
        writer.putBits(0, 1);
        writer.putBits(16, 5);
        writer.putBits(uint32_t(-(w / 2)), 16);
        writer.putBits(uint32_t(-(h / 2)), 16);
        writer.flushBits();
        writer.finishTag();
    }
    writer.beginTag(1, false);
    writer.finishTag();
    finishMediaMovie(writer, data, length);
    return true;
}

bool ScriptPlayer::makeEventSoundMovie(const uint8_t* data, int32_t length)
{
    size_t size = size_t(length);
    size_t first = 0;
    bool found = false;
    for (size_t pos = 0; size - pos >= 4; pos++) {
        if (mp3FrameStartsAt(data, size, pos) == 1) {
            first = pos;
            found = true;
            break;
        }
    }
    // Without a frame the whole data is the sound, of no known length.
    int64_t samples = 0;
    int32_t sampleRate = 44100;
    if (found) {
        Mp3FrameInfo info {};
        decodeMp3Header(data + first, info);
        sampleRate = info.sampleRate;
        // The last frame may claim more bytes than remain: the walk ends past the data.
        for (size_t pos = first; pos + 4 <= size && decodeMp3Header(data + pos, info); pos += size_t(info.length))
            samples += info.samplesPerFrame;
    }
    MovieWriter writer;
    putMovieHeader(writer, mediaMovieVersion());
    putFrameHeader(writer, foundation::SRECT { 0, 20, 0, 20 }, 1);
    writer.beginTag(1022, true);
    writer.putU32(0);
    writer.putU16(1);
    writer.putByte(mp3SoundFormat);
    writer.putU32(uint32_t(std::llround(44100.0 / sampleRate * double(samples))));
    writer.putU16(0);
    writer.putBytes(data + first, size - first);
    writer.finishTag();
    finishMediaMovie(writer, data, length);
    return true;
}

void ScriptPlayer::parseMediaMovie(const uint8_t* movie, size_t length)
{
    bool stop = false;
    parseData(movie, int32_t(length), &stop, true);
}

void ScriptPlayer::finishMediaMovie(MovieWriter& writer, const uint8_t* data, int32_t length)
{
    writer.patchU32(4, uint32_t(writer.length()));
    parseMediaMovie(writer.data(), writer.length());
    if (m_mediaTarget)
        m_mediaTarget->mediaData(*this, data, length, MediaDataSink::WholeData);
}

void ScriptPlayer::appendStreamSound(const uint8_t* data, int32_t length)
{
    if (length <= 0)
        return;
    if (!m_streamRing) {
        m_streamRing = std::make_unique<RingBuffer>(streamWindow);
    }
    if (m_mediaTarget)
        m_mediaTarget->mediaData(*this, data, length, MediaDataSink::StreamArrival);
    bool headerBefore = m_streamBegun;
    MovieWriter writer;
    int32_t frames = 0;
    double duration = 0;
    for (int32_t offset = 0; offset < length; offset += streamPiece) {
        int32_t piece = std::min(streamPiece, length - offset);
        // A piece that does not fit is lost; the header search resynchronises after it.
        m_streamRing->write(data + offset, piece);
        if (m_mediaTarget && m_streamRing->unread() >= id3TrailerLength) {
            uint8_t trailer[id3TrailerLength];
            m_streamRing->peek(trailer, m_streamRing->unread() - id3TrailerLength, id3TrailerLength);
            m_mediaTarget->mediaData(*this, trailer, id3TrailerLength, MediaDataSink::TrailerCheck);
        }
        streamFrames(offset + piece < length, writer, frames, duration);
    }
    if (!writer.length())
        return;
    m_streamDuration += duration;
    if (!headerBefore && duration > 0) {
        // Whole frames per second of this arrival's sound, in 8.8.
        uint32_t perSecond = std::min<uint32_t>(uint32_t(frames * 1000.0 / duration), 255);
        writer.patchU16(streamRateOffset, perSecond * 256);
    }
    parseMediaMovie(writer.data(), writer.length());
    // The header's frame count and rate stand for the whole stream; the timeline advances one
    // frame per MP3 frame accepted so far, at the sound's own pace.
    m_frameCount = m_streamFrames;
    if (m_streamFrames > 0)
        m_frameInterval = m_streamDuration / m_streamFrames;
}

void ScriptPlayer::streamFrames(bool moreToCome, MovieWriter& writer, int32_t& frames, double& duration)
{
    RingBuffer& ring = *m_streamRing;
    std::vector<uint8_t> frame;
    while (ring.unread() >= 4) {
        uint8_t header[4];
        ring.peek(header, 0, 4);
        Mp3FrameInfo info {};
        if (header[0] != 0xFF || !decodeMp3Header(header, info)) {
            ring.consume(1);
            continue;
        }
        int32_t frameLength = info.length;
        if (frameLength * 8 > maxStreamFrameBits) {
            ring.consume(oversizedFrameSkip);
            return;
        }
        if (ring.unread() < frameLength || (moreToCome && ring.unread() < frameLength + 4))
            return;
        if (ring.unread() >= frameLength + 4) {
            uint8_t next[4];
            ring.peek(next, frameLength, 4);
            if (!mp3FrameLength(next)) {
                ring.consume(1);
                continue;
            }
        }
        frame.resize(size_t(frameLength));
        ring.read(frame.data(), frameLength, true);
        // Samples at 44.1 kHz, the remainder carried into the next frame.
        int64_t scaled = int64_t(m_streamCarry) + int64_t(info.samplesPerFrame) * 44100;
        uint32_t samples = uint32_t(scaled / info.sampleRate);
        m_streamCarry = int32_t(scaled % info.sampleRate);
        if (!m_streamBegun) {
            m_streamBegun = true;
            m_frameCount = 0;
            uint32_t loadVersion = m_loadVersion ? m_loadVersion : calcVersion();
            putMovieHeader(writer, loadVersion == 8 || loadVersion == 7 ? loadVersion : 6);
            // The buffer of a movie is allocated once at its header: the stream's movie is given
            // room for the announced length with the tags around each frame, or a fixed bound.
            int64_t room = m_expectedLength > 0 ? 2 * int64_t(m_expectedLength) + 65536 : unannouncedStreamLength;
            writer.patchU32(4, uint32_t(std::min<int64_t>(room, m_maxFileLength)));
            putFrameHeader(writer, foundation::SRECT { 0, 200, 0, 200 }, 1000);
            // The sound reads on a buffer time after its first frame came (ScriptThread::streamReadAhead).
            m_streamStopStamp = m_context && m_context->sound ? m_context->sound->clockMillis() : -1;
            writer.beginTag(18, true);
            writer.putU32(0);
            writer.putByte(mp3SoundFormat);
            writer.putByte(mp3SoundFormat);
            writer.putU16(samples);
            writer.putU16(0);
            writer.finishTag();
        }
        writer.beginTag(1, false);
        writer.finishTag();
        if (m_streamFrames == 0) {
            // The first frame is preceded by as much silence as it lasts.
            std::vector<uint8_t> silence(frame.size(), 0);
            putStreamBlock(writer, samples, silence);
        }
        putStreamBlock(writer, samples, frame);
        m_streamFrames++;
        frames++;
        duration += info.samplesPerFrame * 1000.0 / info.sampleRate;
    }
}

} // namespace movie
