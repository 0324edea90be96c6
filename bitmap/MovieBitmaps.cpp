/*
 * Turns the bitmap tags of a movie into pixels in an SBitmapCore. BitmapBuilder works in three
 * steps that must keep their order: prepare reads the tag and finds the image kind, decode fills
 * the pixels, and finish carries out postponed releases and lists the bitmap in the cache.
 * buildBits runs all three on the calling thread; BitmapDecodeJob runs prepare in start, decode on
 * the worker's thread and finish when completions are run. rebuildReduced is a separate path that
 * makes a mip level straight from the tag data. The flags decodeQueued and decodeRunning, guarded
 * by the bitmap's mutex, tie the threads together.
 */
#include "bitmap/MovieBitmaps.h"
#include "shared/movieformat/MovieTags.h"

#include "bitmap/internal/CoreDecodeTarget.h"
#include "bitmap/internal/CoreImageLoadTarget.h"
#include "codecs/image/jxr/JxrImageDecoder.h"
#include "codecs/image/texture/ZRPImageDecoder.h"
#include "codecs/image/decoders/GifDecoder.h"
#include "codecs/image/decoders/JpegDecoder.h"
#include "codecs/image/decoders/PngDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <zlib.h>

namespace glimt::bitmap {

using movie::MovieTag;

namespace {

const uint8_t kPngSignature[8] = { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A };
const uint8_t kJpegXrSignature[4] = { 0x49, 0x49, 0xBC, 0x01 };

// Inflates a zlib stream lying between the parser's position and an end.
class InflateReader {
public:
    // begin and end are offsets into data; an end before begin counts as no input. The cast is
    // there because zlib's input pointer may be non-const, though inflate does not write to it. If
    // inflateInit fails, every read fails.
    InflateReader(const uint8_t* data, uint32_t begin, uint32_t end)
    {
        m_stream.next_in = const_cast<uint8_t*>(data + begin);
        m_stream.avail_in = end > begin ? end - begin : 0;
        m_ready = inflateInit(&m_stream) == Z_OK;
    }
    ~InflateReader()
    {
        if (m_ready)
            inflateEnd(&m_stream);
    }
    // A copy would share zlib's internal state, and both destructors would end it.
    InflateReader(const InflateReader&) = delete;
    InflateReader& operator=(const InflateReader&) = delete;

    enum class Result { Full, Ended, Failed };
    // Fills count bytes; the end of the stream before that zero-fills the rest. Data that
    // stops inside the stream is an error like any other.
    Result read(uint8_t* out, size_t count)
    {
        if (!m_ready)
            return Result::Failed;
        m_stream.next_out = out;
        m_stream.avail_out = static_cast<uInt>(count);
        // inflate may return Z_OK with the output only partly filled, so it is called until count
        // bytes are there. When the input runs dry it reports Z_BUF_ERROR, which lands in Failed.
        while (m_stream.avail_out) {
            int result = inflate(&m_stream, Z_SYNC_FLUSH);
            if (result == Z_STREAM_END) {
                std::memset(m_stream.next_out, 0, m_stream.avail_out);
                return Result::Ended;
            }
            if (result != Z_OK)
                return Result::Failed;
        }
        return Result::Full;
    }

private:
    z_stream m_stream {};
    bool m_ready { false };
};

} // namespace

// Judges by the first bytes, testing the length before each comparison so that short data is not
// read past its end. Whatever matches nothing, empty data included, is called JPEG, and the JPEG
// decoder's readHeader then has to refuse it.
DecodeKind sniffImageKind(const uint8_t* bytes, uint32_t length)
{
    if (length >= 8 && !std::memcmp(bytes, kPngSignature, 8))
        return DecodeKind::Png;
    if (length >= 6 && (!std::memcmp(bytes, "GIF87a", 6) || !std::memcmp(bytes, "GIF89a", 6)))
        return DecodeKind::Gif;
    if (length >= 4 && !std::memcmp(bytes, kJpegXrSignature, 4))
        return DecodeKind::JpegXr;
    if (length >= 3 && !std::memcmp(bytes, "ZRP", 3))
        return DecodeKind::CompressedTexture;
    return DecodeKind::Jpeg;
}

// Points the bitmap at its tag inside the movie data and shares ownership of the buffer, which the
// address points into. A range that does not fit leaves address null and length 0.
void attachCharacter(SBitmapCore& bitmap, const BitmapCharacter& character)
{
    bitmap.source.buffer = character.buffer;
    bitmap.source.address = nullptr;
    bitmap.source.length = 0;
    // The length is compared with what is left after the offset, so no sum of the two can wrap.
    if (!character.buffer || character.offset > character.buffer->size()
        || character.length > character.buffer->size() - character.offset)
        return;
    bitmap.source.address = character.buffer->data() + character.offset;
    bitmap.source.length = character.length;
}

BitmapBuilder::BitmapBuilder(SBitmapCore& bitmap, BitmapPlayer& player, BitmapMovie* movie)
    : m_bitmap(bitmap)
    , m_player(player)
    , m_movie(movie)
{
}

void BitmapBuilder::build(SBitmapCore& bitmap, BitmapPlayer& player, BitmapMovie* movie, bool headerOnly)
{
    BitmapBuilder builder(bitmap, player, movie);
    builder.prepare(headerOnly);
    builder.decode();
    builder.finish();
}

// The tag header of the movie format: a 16-bit word of code << 6 | length, the length 63
// meaning that a 32-bit length follows. -1 for a tag that is not all there, -2 for a
// length that cannot be right.
int BitmapBuilder::readTagHeader()
{
    // The word 0x08C5 is code 35 with length 5, while 0x08FF is code 35 with a 32-bit length
    // behind it. tagEnd is set only once the whole tag is known to be there.
    if (m_parser.remaining() < 2)
        return -1;
    uint16_t word = m_parser.getWord();
    m_tagCode = word >> 6;
    uint32_t length = word & 0x3F;
    if (length == 0x3F) {
        if (m_parser.remaining() < 4)
            return -1;
        length = m_parser.getDWord();
        if (length > 0x7FFFFFFF)
            return -2;
    }
    if (length > m_parser.remaining())
        return -1;
    m_parser.tagEnd = m_parser.position + length;
    return 0;
}

// Gets everything ready for decode. The mutex is taken and dropped at once, merely to wait for a
// thread that holds it now. A bitmap that already has pixels or shows a canvas goes no further.
void BitmapBuilder::prepare(bool headerOnly)
{
    { std::lock_guard<std::recursive_mutex> wait(m_bitmap.mutex); }
    m_headerOnly = headerOnly;
    // Only a request for pixels counts as a use in the cache. A bitmap met for the first time gets
    // its item here, which later allows its pixels to be purged and rebuilt.
    if (BitmapCacheItem* item = m_bitmap.cacheItem()) {
        if (!headerOnly)
            m_player.bitmapCache().touch(item);
    } else {
        m_bitmap.setCacheItem(std::make_unique<CharacterBitmapCacheItem>(m_player, m_bitmap));
    }
    if (m_bitmap.canvasView() || m_bitmap.hasPixelMemory())
        return;
    m_bitmap.freeBits(false);
    // The parser only points into the movie data, and decode may run later on another thread, so
    // the builder keeps the buffer as well.
    m_buffer = m_bitmap.source.buffer;
    m_parser = codecs::ByteStreamParser(m_bitmap.source.address, m_bitmap.source.length);
    if (!m_parser.data)
        return;
    int header = readTagHeader();
    // A tag that is cut short just leaves the bitmap without pixels. An impossible length is
    // fatal, and finish then marks the player as terminating.
    if (header == -1)
        return;
    if (header == -2) {
        m_fatal = true;
        m_failed = true;
        return;
    }
    m_parser.skip(2);
    switch (MovieTag(m_tagCode)) {
    // This kind is decoded right here and not in decode: it uses a decoder that belongs to the
    // movie, and prepare runs on the thread that called start or buildBits, not on the worker.
    case MovieTag::DefineBitsJpeg:
        decodeWithJpegTables();
        break;
    case MovieTag::DefineBitsLossless:
    case MovieTag::DefineBitsLossless2:
        m_kind = DecodeKind::Lossless;
        break;
    case MovieTag::DefineBitsJpeg2:
    case MovieTag::DefineBitsJpeg3:
    case MovieTag::DefineBitsJpeg4:
        sniffImageKind();
        break;
    default:
        break;
    }
}

// Narrows the parser to the image data and finds its kind. With the position at 10 after the
// offset field, an offset of 100 and a tag end of 150, the image ends at 110 and the alpha data
// fills 110 to 150. For tag 90 the deblocking value takes bytes 10 and 11 and the image starts at
// 12.
void BitmapBuilder::sniffImageKind()
{
    // The end of the whole tag is kept because tagEnd is about to move to the end of the image;
    // the alpha data lies between the two.
    m_tagEnd = m_parser.tagEnd;
    if (m_tagCode == MovieTag::DefineBitsJpeg3 || m_tagCode == MovieTag::DefineBitsJpeg4) {
        uint32_t offset = m_parser.getDWord();
        if (m_parser.error)
            offset = 0;
        if (static_cast<int32_t>(offset) < 0) {
            m_fatal = true;
            m_failed = true;
            return;
        }
        // The image data ends offset bytes after the offset field, for both tags; for tag
        // 90 the deblocking value counts inside that span.
        uint64_t imageEnd = static_cast<uint64_t>(m_parser.position) + offset;
        if (m_tagCode == MovieTag::DefineBitsJpeg4) {
            uint16_t value = m_parser.getWord();
            m_deblocking = m_parser.error ? 0 : static_cast<int16_t>(value);
        }
        // An offset past the tag keeps the image data within it.
        m_parser.tagEnd = static_cast<uint32_t>(std::min<uint64_t>(imageEnd, m_tagEnd));
        // A small offset can end before the position, for instance 0 or 1 with the two deblocking
        // bytes already read; the image is then empty.
        if (m_parser.tagEnd < m_parser.position)
            m_parser.tagEnd = m_parser.position;
    }
    m_imageLength = static_cast<int32_t>(m_parser.remaining());
    // The qualified name is needed: inside the class the plain one would find this member
    // function.
    m_kind = glimt::bitmap::sniffImageKind(m_parser.data + m_parser.position, m_parser.remaining());
}

void BitmapBuilder::decode()
{
    if (m_failed)
        return;
    switch (m_kind) {
    case DecodeKind::Gif:
        decodeGif();
        break;
    case DecodeKind::Png:
        decodePng();
        break;
    case DecodeKind::Jpeg:
        decodeJpeg();
        break;
    case DecodeKind::JpegXr:
        decodeWithLoader<jxr::JxrImageDecoder>();
        break;
    case DecodeKind::CompressedTexture:
        decodeWithLoader<texture::ZRPImageDecoder>();
        break;
    case DecodeKind::Lossless:
        decodeLossless();
        break;
    case DecodeKind::None:
        break;
    }
}

// The JPEG XR and texture loaders read the header with one object and decode with another.
template<typename Loader>
void BitmapBuilder::decodeWithLoader()
{
    CoreImageLoadTarget target(m_bitmap);
    DecodeHostLimits limits(m_player);
    const uint8_t* data = m_parser.data + m_parser.position;
    size_t length = static_cast<size_t>(m_imageLength);
    bool provisionalAlpha = false;
    Loader header(data, length, target, limits);
    if (!header.getInfo(provisionalAlpha)) {
        m_failed = true;
        return;
    }
    // For a header request only size, format and alpha are recorded, and no pixels are made.
    if (m_headerOnly) {
        m_bitmap.setHeader(kBitmapFormat32, header.width(), header.height(), 4 * header.width());
        m_bitmap.hasAlpha = header.hasAlpha();
        m_bitmap.alphaProvisional = provisionalAlpha;
        return;
    }
    // A fresh object reads the header again before decoding; the parser moves past the image only
    // when both succeed.
    Loader loader(data, length, target, limits);
    if constexpr (std::is_same_v<Loader, texture::ZRPImageDecoder>)
        loader.setWorkers(m_player.textureWorkers());
    if (loader.getInfo(provisionalAlpha) && loader.decode())
        m_parser.skip(static_cast<uint32_t>(m_imageLength));
    else
        m_failed = true;
}

void BitmapBuilder::decodeGif()
{
    CoreDecodeTarget target(m_bitmap);
    codecs::GifDecoder gif(m_parser.data + m_parser.position, m_imageLength, &target, &m_player);
    if (!gif.readHeader()) {
        m_failed = true;
        return;
    }
    if (m_headerOnly) {
        m_bitmap.setHeader(kBitmapFormat8, gif.screenWidth(), gif.screenHeight(),
            SBitmapCore::rowBytesFor(kBitmapFormat8, gif.screenWidth()));
        // A GIF states its transparency with the frames and not in the header, so alpha is assumed
        // and marked provisional. getTransparent decodes the image when it needs the real answer.
        m_bitmap.hasAlpha = true;
        m_bitmap.alphaProvisional = true;
        return;
    }
    if (gif.decode())
        m_parser.skip(static_cast<uint32_t>(m_imageLength));
    else
        m_failed = true;
}

void BitmapBuilder::decodePng()
{
    CoreDecodeTarget target(m_bitmap);
    codecs::PngDecoder png(m_parser.data + m_parser.position, static_cast<uint32_t>(m_imageLength), &target, m_player);
    if (!png.readHeader()) {
        m_failed = true;
        return;
    }
    if (m_headerOnly) {
        m_bitmap.setHeader(kBitmapFormat32, png.width(), png.height(), 4 * png.width());
        m_bitmap.hasAlpha = png.hasAlpha();
        return;
    }
    if (png.decode())
        m_parser.skip(static_cast<uint32_t>(m_imageLength));
    else
        m_failed = true;
}

// Decodes the image and then, where the tag carries one, its alpha plane. A bad Huffman table
// found while reading the header is fatal; one found during decode only fails this bitmap.
void BitmapBuilder::decodeJpeg()
{
    codecs::JpegDecoder jpeg;
    bool badHuffmanTable = false;
    if (!jpeg.readHeader(m_parser, &badHuffmanTable)) {
        m_failed = true;
        m_fatal = badHuffmanTable;
        return;
    }
    if (m_headerOnly) {
        m_bitmap.setHeader(kBitmapFormat32, jpeg.getWidth(), jpeg.getHeight(), 4 * jpeg.getWidth());
        // Without decoding, tag 90 is taken to have alpha when data lies between the end of the
        // image and the end of the tag.
        m_bitmap.hasAlpha = m_tagCode == MovieTag::DefineBitsJpeg3
            || (m_tagCode == MovieTag::DefineBitsJpeg4 && m_tagEnd != m_parser.tagEnd);
        return;
    }
    CoreDecodeTarget target(m_bitmap);
    if (!jpeg.decode(target, &badHuffmanTable, static_cast<uint16_t>(m_deblocking), 1, &m_player)) {
        m_failed = true;
        m_parser.tagEnd = m_tagEnd;
        return;
    }
    // Opens the parser up to the end of the tag again, so that the alpha data behind the image
    // comes within reach.
    m_parser.tagEnd = m_tagEnd;
    if (m_tagCode == MovieTag::DefineBitsJpeg3 || (m_tagCode == MovieTag::DefineBitsJpeg4 && m_parser.position < m_tagEnd))
        mergeAlpha();
}

// Lays the zlib-packed alpha plane, one byte per pixel, over the decoded image. Colour is held
// multiplied by alpha, so no channel may exceed it: with alpha 128 a channel of 200 becomes 128
// and one of 100 stays. A stream that ends early makes the remaining pixels transparent; a broken
// one leaves the remaining rows as they were decoded.
void BitmapBuilder::mergeAlpha()
{
    InflateReader reader(m_parser.data, m_parser.position, m_tagEnd);
    m_bitmap.hasAlpha = true;
    int32_t width = m_bitmap.getWidth();
    int32_t height = m_bitmap.getHeight();
    std::vector<uint8_t> row(static_cast<size_t>(width > 0 ? width : 0));
    m_bitmap.lockBits(true);
    uint8_t* pixels = m_bitmap.getBits();
    int32_t rowBytes = m_bitmap.rowBytes();
    for (int32_t y = 0; pixels && y < height; ++y) {
        if (reader.read(row.data(), row.size()) == InflateReader::Result::Failed)
            break;
        uint8_t* pixel = pixels + static_cast<int64_t>(y) * rowBytes;
        for (int32_t x = 0; x < width; ++x, pixel += 4) {
            uint8_t alpha = row[x];
            for (int c = 0; c < 3; ++c)
                pixel[c] = std::min(pixel[c], alpha);
            pixel[3] = alpha;
        }
    }
    m_bitmap.unlockBits();
}

// Reads a tag of zlib-packed pixels: format, width, height, for indexed formats a colour count and
// a palette, then the rows. The palette and the rows share one stream, so a single reader has to
// go through both in order.
void BitmapBuilder::decodeLossless()
{
    uint32_t format = m_parser.getByte();
    int32_t width = m_parser.getWord();
    int32_t height = m_parser.getWord();
    if (format >= 7) {
        m_failed = true;
        return;
    }
    bool withAlpha = m_tagCode == MovieTag::DefineBitsLossless2;
    if (m_headerOnly) {
        m_bitmap.setHeader(format, width, height, m_bitmap.rowBytes());
        m_bitmap.hasAlpha = withAlpha;
        return;
    }
    // A size the player refuses is not allocated.
    if (!m_player.isValidBitmapSize(width, height)) {
        m_failed = true;
        return;
    }
    uint32_t table[kPaletteWords] {};
    bool indexed = format <= kBitmapFormat8;
    // The byte holds the count less one, so 0 means one colour and 255 means 256. It lies before
    // the packed data, so it is read before the reader is set up at the parser's position.
    uint32_t colourCount = indexed ? m_parser.getByte() + 1u : 0;
    InflateReader reader(m_parser.data, m_parser.position, m_parser.tagEnd);
    if (indexed) {
        table[0] = colourCount;
        size_t entrySize = withAlpha ? 4 : 3;
        bool ended = false;
        for (uint32_t i = 0; i < colourCount && !ended; ++i) {
            // The preset 255 stays as alpha when entries have three bytes. The bytes 10, 20, 30
            // hex then become the word 0xFF102030.
            uint8_t entry[4] = { 0, 0, 0, 255 };
            InflateReader::Result result = reader.read(entry, entrySize);
            if (result == InflateReader::Result::Failed) {
                m_failed = true;
                return;
            }
            // An end inside the table leaves the remaining entries zero.
            if (result == InflateReader::Result::Ended) {
                ended = true;
                continue;
            }
            table[i + 1] = (static_cast<uint32_t>(entry[3]) << 24) | (entry[0] << 16) | (entry[1] << 8) | entry[2];
        }
    }
    m_bitmap.allocBits(format, width, height, indexed ? table : nullptr, false, false);
    m_bitmap.hasAlpha = withAlpha;
    // The allocation's outcome is judged by whether there is now somewhere to write. If not, the
    // bitmap stays without pixels and finish does not list it.
    if (!m_bitmap.canvasView() && !m_bitmap.hasPixelMemory())
        return;
    m_bitmap.lockBits(true);
    uint8_t* pixels = m_bitmap.getBits();
    int32_t rowBytes = m_bitmap.rowBytes();
    // Rows in the stream have their own size, which need not be the distance between rows of the
    // target, so each row is read to its own place.
    int32_t storedRowBytes = SBitmapCore::rowBytesFor(format, width);
    for (int32_t y = 0; pixels && y < height; ++y) {
        uint8_t* row = pixels + static_cast<int64_t>(y) * rowBytes;
        if (reader.read(row, static_cast<size_t>(storedRowBytes)) == InflateReader::Result::Failed) {
            m_failed = true;
            break;
        }
        // The stream stores the high byte first, while sourcePixel reads words low byte first. For
        // indexed formats the call changes nothing.
        swapPixelBytes(row, static_cast<size_t>(format == kBitmapFormat16 ? 2 * width : 4 * width), format);
    }
    m_bitmap.unlockBits();
}

// Reverses the bytes of each pixel in place: 11 22 33 44 becomes 44 33 22 11 at 32 bits, and pairs
// swap at 16. Other formats, and bytes at the end that do not fill a pixel, stay as they are.
void swapPixelBytes(uint8_t* buffer, size_t length, uint32_t format)
{
    if (format == kBitmapFormat32) {
        for (size_t i = 0; i + 4 <= length; i += 4) {
            std::swap(buffer[i], buffer[i + 3]);
            std::swap(buffer[i + 1], buffer[i + 2]);
        }
    } else if (format == kBitmapFormat16) {
        for (size_t i = 0; i + 2 <= length; i += 2)
            std::swap(buffer[i], buffer[i + 1]);
    }
}

namespace {

// Reads a group of rows from an inflating stream: after the stream's end, or data that ends
// short, the rows read as zeros.
class ReducedRows {
public:
    ReducedRows(InflateReader& reader)
        : m_reader(reader)
    {
    }
    bool read(uint8_t* out, size_t count)
    {
        if (m_ended) {
            std::memset(out, 0, count);
            return true;
        }
        InflateReader::Result result = m_reader.read(out, count);
        m_ended = result == InflateReader::Result::Ended;
        return result != InflateReader::Result::Failed;
    }

private:
    InflateReader& m_reader;
    bool m_ended { false };
};

// Halves `rows` rows of `columns` source pixels (2 x 2 averages) until one row is left,
// written at out: through two 32-bit scratch buffers when more than one halving is needed.
void reduceRows(const uint8_t* source, int32_t sourceRowBytes, uint32_t format, int32_t columns, int32_t rows,
    const uint32_t* palette, uint32_t* out, std::vector<uint32_t> scratch[2])
{
    // The two buffers take turns, since resizing the one being read could move it. Eight rows of
    // 800 pixels become 400 x 4 in the first, 200 x 2 in the second and 100 x 1 at out. After the
    // first pass the pixels are 32-bit and the palette no longer matters.
    int which = 0;
    while (rows > 2) {
        int32_t halfColumns = columns / 2, halfRows = rows / 2;
        scratch[which].resize(static_cast<size_t>(halfColumns) * halfRows);
        downsampleRows2x2(source, sourceRowBytes, format, reinterpret_cast<uint8_t*>(scratch[which].data()),
            4 * halfColumns, { 0, halfColumns, 0, halfRows }, palette);
        source = reinterpret_cast<const uint8_t*>(scratch[which].data());
        sourceRowBytes = 4 * halfColumns;
        format = kBitmapFormat32;
        columns = halfColumns;
        rows = halfRows;
        which ^= 1;
    }
    downsampleRows2x2(source, sourceRowBytes, format, reinterpret_cast<uint8_t*>(out), 4 * (columns / 2),
        { 0, columns / 2, 0, 1 }, palette);
}

// The tag of a movie record: its code, the parser at its body (after the character id) and
// the body's end in parser.tagEnd. False for a record that is not all there.
bool openRecord(codecs::ByteStreamParser& parser, int32_t& code)
{
    if (parser.remaining() < 2)
        return false;
    uint16_t word = parser.getWord();
    code = word >> 6;
    uint32_t length = word & 0x3F;
    if (length == 0x3F) {
        if (parser.remaining() < 4)
            return false;
        length = parser.getDWord();
    }
    // The body must at least hold the two bytes of the character id that are skipped below.
    if (length > parser.remaining() || length < 2)
        return false;
    parser.tagEnd = parser.position + length;
    parser.skip(2);
    return true;
}

} // namespace

// Builds this level from the tag data of the top core, reducing while it decodes. True means that
// the level has its pixels; on false rebuildLevel goes on with the ordinary reduction. Tags that
// need the movie's shared JPEG tables are not handled here.
bool SBitmapCore::rebuildReduced(const SBitmapCore& top, int32_t factor)
{
    if ((factor != 2 && factor != 4 && factor != 8) || !top.source.address || !top.source.length)
        return false;
    // The data stays while the rebuild reads it.
    std::shared_ptr<const std::vector<uint8_t>> held = top.source.buffer;
    codecs::ByteStreamParser parser(top.source.address, top.source.length);
    int32_t code = 0;
    if (!openRecord(parser, code))
        return false;
    // The helpers allocate, free and lock this level, so the count of locks held by others is put
    // back whatever the outcome.
    int32_t locks = m_lockCount;
    bool built = false;
    switch (MovieTag(code)) {
    case MovieTag::DefineBitsLossless:
    case MovieTag::DefineBitsLossless2:
        built = rebuildReducedLossless(parser, factor, MovieTag(code) == MovieTag::DefineBitsLossless2);
        break;
    case MovieTag::DefineBitsJpeg2:
    case MovieTag::DefineBitsJpeg3:
    case MovieTag::DefineBitsJpeg4:
        built = rebuildReducedJpeg(parser, factor, code);
        break;
    default:
        break;
    }
    m_lockCount = locks;
    return built;
}

bool SBitmapCore::rebuildReducedLossless(codecs::ByteStreamParser& parser, int32_t factor, bool withAlpha)
{
    uint32_t format = parser.getByte();
    int32_t width = parser.getWord();
    int32_t height = parser.getWord();
    // The stored size must be exactly factor times the level's. At factor 4 a width of 1000 fits a
    // level of 250; 1002 also divides to 250, but the remainder of 2 rules it out.
    if (parser.error || format < kBitmapFormat8 || format > kBitmapFormat32 || width / factor != getWidth()
        || height / factor != getHeight() || width % factor || height % factor || getWidth() <= 0 || getHeight() <= 0)
        return false;
    uint32_t table[kPaletteWords] {};
    bool indexed = format == kBitmapFormat8;
    uint32_t colourCount = indexed ? parser.getByte() + 1u : 0;
    InflateReader reader(parser.data, parser.position, parser.tagEnd);
    ReducedRows rows(reader);
    if (indexed) {
        table[0] = colourCount;
        size_t entrySize = withAlpha ? 4 : 3;
        for (uint32_t i = 0; i < colourCount; ++i) {
            uint8_t entry[4] = { 0, 0, 0, 255 };
            if (!rows.read(entry, entrySize))
                return false;
            table[i + 1] = (static_cast<uint32_t>(entry[3]) << 24) | (entry[0] << 16) | (entry[1] << 8) | entry[2];
        }
    }
    int32_t levelWidth = getWidth(), levelHeight = getHeight();
    if (!hasPixelMemory() && !allocBits(kBitmapFormat32, levelWidth, levelHeight, nullptr, true, false))
        return false;
    hasAlpha = withAlpha;
    lockBits(true);
    uint8_t* pixels = getBits();
    int32_t storedRowBytes = rowBytesFor(format, width);
    // Holds the factor source rows that make one level row, so memory grows with the width of the
    // image and not with its height.
    std::vector<uint8_t> group(static_cast<size_t>(storedRowBytes) * factor);
    std::vector<uint32_t> scratch[2];
    bool complete = pixels != nullptr;
    for (int32_t y = 0; complete && y < levelHeight; ++y) {
        if (!rows.read(group.data(), group.size())) {
            complete = false;
            break;
        }
        swapPixelBytes(group.data(), group.size(), format);
        reduceRows(group.data(), storedRowBytes, format, width, factor, indexed ? table : nullptr,
            reinterpret_cast<uint32_t*>(pixels + static_cast<int64_t>(y) * rowBytes()), scratch);
    }
    unlockBits();
    // A half-filled level is dropped, so that the caller's fallback starts from an empty one.
    if (!complete)
        freeBits(false);
    return complete;
}

// Decodes the JPEG at reduced size straight into this level, then reduces its alpha plane to
// match. The offset is handled as in BitmapBuilder::sniffImageKind, except that anything odd just
// gives false and is never fatal.
bool SBitmapCore::rebuildReducedJpeg(codecs::ByteStreamParser& parser, int32_t factor, int32_t code)
{
    uint32_t tagEnd = parser.tagEnd;
    uint16_t deblocking = 0;
    if (MovieTag(code) == MovieTag::DefineBitsJpeg3 || MovieTag(code) == MovieTag::DefineBitsJpeg4) {
        uint32_t offset = parser.getDWord();
        if (parser.error || static_cast<int32_t>(offset) < 0)
            return false;
        uint64_t imageEnd = static_cast<uint64_t>(parser.position) + offset;
        if (MovieTag(code) == MovieTag::DefineBitsJpeg4)
            deblocking = parser.getWord();
        parser.tagEnd = static_cast<uint32_t>(std::min<uint64_t>(imageEnd, tagEnd));
        if (parser.tagEnd < parser.position || parser.error)
            return false;
    }
    // These tags can also carry PNG, GIF and other images, which this path leaves to the ordinary
    // one.
    if (glimt::bitmap::sniffImageKind(parser.data + parser.position, parser.remaining()) != DecodeKind::Jpeg)
        return false;
    codecs::JpegDecoder jpeg;
    bool badHuffmanTable = false;
    if (!jpeg.readHeader(parser, &badHuffmanTable))
        return false;
    int32_t width = jpeg.getWidth(), height = jpeg.getHeight();
    if (width % factor || height % factor || width / factor != getWidth() || height / factor != getHeight())
        return false;
    freeBits(false);
    CoreDecodeTarget target(*this);
    // The decoder sets up the bitmap through the target, so the size is compared again after
    // decoding. The level is emptied on a mismatch.
    if (!jpeg.decode(target, &badHuffmanTable, deblocking, factor) || getWidth() != width / factor
        || getHeight() != height / factor || !hasPixelMemory()) {
        freeBits(false);
        return false;
    }
    hasAlpha = false;
    // The alpha plane after the image: code 35 always, code 90 when there is data after it.
    parser.tagEnd = tagEnd;
    bool alpha = MovieTag(code) == MovieTag::DefineBitsJpeg3
        || (MovieTag(code) == MovieTag::DefineBitsJpeg4 && parser.position < tagEnd);
    if (!alpha)
        return true;
    hasAlpha = true;
    InflateReader reader(parser.data, parser.position, tagEnd);
    ReducedRows rows(reader);
    // The alpha plane is stored at full size: each level row uses up width x factor bytes of it,
    // even though the colours were already decoded small.
    std::vector<uint8_t> group(static_cast<size_t>(width) * factor);
    std::vector<uint32_t> grey(static_cast<size_t>(width) * factor);
    std::vector<uint32_t> reduced(static_cast<size_t>(getWidth()));
    std::vector<uint32_t> scratch[2];
    lockBits(true);
    uint8_t* pixels = getBits();
    for (int32_t y = 0; pixels && y < getHeight(); ++y) {
        // Broken alpha data ends the merge but not the rebuild: rows not reached keep the alpha
        // they were decoded with, as in mergeAlpha.
        if (!rows.read(group.data(), group.size()))
            break;
        // Each alpha byte reduced as a pixel's alpha, the other channels unused.
        for (size_t i = 0; i < group.size(); ++i)
            grey[i] = static_cast<uint32_t>(group[i]) << 24;
        reduceRows(reinterpret_cast<const uint8_t*>(grey.data()), 4 * width, kBitmapFormat32, width, factor, nullptr,
            reduced.data(), scratch);
        uint8_t* pixel = pixels + static_cast<int64_t>(y) * rowBytes();
        for (int32_t x = 0; x < getWidth(); ++x, pixel += 4) {
            uint8_t value = static_cast<uint8_t>(reduced[x] >> 24);
            for (int c = 0; c < 3; ++c)
                pixel[c] = std::min(pixel[c], value);
            pixel[3] = value;
        }
    }
    unlockBits();
    return true;
}

// Decodes a tag whose JPEG tables are kept once for the movie, using the movie's own decoder.
// Without a movie the build fails; a movie without such a decoder just leaves the bitmap without
// pixels.
void BitmapBuilder::decodeWithJpegTables()
{
    if (!m_movie) {
        m_failed = true;
        return;
    }
    codecs::JpegDecoder* tables = m_movie->jpegTablesDecoder();
    if (!tables)
        return;
    // canPurge reads this flag. A rebuild through the cache item passes no movie and so could not
    // decode this bitmap again.
    m_bitmap.decodedWithJpegTables = true;
    tables->setSource(m_parser);
    CoreDecodeTarget target(m_bitmap);
    bool badHuffmanTable = false;
    tables->decode(target, &badHuffmanTable, 0, 1, &m_player);
}

// Ends a build, failed or not. Releases asked for during the decode were only noted on the bitmap
// and are done now, textures for every level of the chain. They come before the cache step, so a
// bitmap whose pixels are freed here is not listed.
void BitmapBuilder::finish()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_bitmap.mutex);
        if (m_bitmap.deferredTextureRelease) {
            m_bitmap.deferredTextureRelease = false;
            for (SBitmapCore* level = &m_bitmap; level; level = level->smallerLevel())
                level->releaseTexture(nullptr, 0);
        }
        if (m_bitmap.deferredFree) {
            m_bitmap.deferredFree = false;
            m_bitmap.freeBits(m_bitmap.deferredFreeArgument);
        }
    }
    if (m_fatal)
        m_player.markTerminating();
    if (m_failed)
        return;
    if ((m_bitmap.canvasView() || m_bitmap.hasPixelMemory()) && m_bitmap.cacheItem())
        m_bitmap.cacheItem()->addToCache();
}

// Builds the bitmap on the calling thread, or waits for a background job that already has it. The
// caller must not hold the bitmap's mutex: the wait gives up only the one lock taken here, and the
// job needs the mutex to report its end.
void buildBits(SBitmapCore& bitmap, BitmapPlayer& player, const BitmapCharacter* character, bool headerOnly)
{
    {
        std::unique_lock<std::recursive_mutex> lock(bitmap.mutex);
        if (bitmap.decodeQueued) {
            // The background job builds the pixels. Its locks are its own: the count is
            // neither read nor restored here, which could bring back a lock the job held.
            bitmap.condition.wait(lock);
            return;
        }
    }
    // A build can reset the lock count, so the callers' locks are put back afterwards.
    int32_t lockCount = bitmap.lockCount();
    BitmapBuilder::build(bitmap, player, character ? character->movie : nullptr, headerOnly);
    bitmap.setLockCount(lockCount);
}

// Decodes the whole image only when the answer is still provisional and there are no pixels;
// otherwise the flag is taken as it stands.
bool getTransparent(SBitmapCore& bitmap, BitmapPlayer& player)
{
    if (bitmap.canvasView())
        return bitmap.hasAlpha;
    if (!bitmap.hasPixelMemory() && bitmap.alphaProvisional)
        buildBits(bitmap, player, nullptr, false);
    return bitmap.hasAlpha;
}

void markCharacterRemoved(SBitmapCore& bitmap)
{
    for (SBitmapCore* level = &bitmap; level; level = level->smallerLevel())
        level->characterRemoved = true;
}

CharacterBitmapCacheItem::CharacterBitmapCacheItem(BitmapPlayer& player, SBitmapCore& bitmap)
    : BitmapCacheItem(&player.bitmapCache(), kCategory)
    , m_player(player)
    , m_bitmap(bitmap)
{
}

CharacterBitmapCacheItem::~CharacterBitmapCacheItem() { removeFromCache(); }

int32_t CharacterBitmapCacheItem::byteSize() const
{
    return static_cast<int32_t>(static_cast<int64_t>(m_bitmap.rowBytes()) * m_bitmap.getHeight());
}

// A bitmap decoded with the movie's JPEG tables stays while it has users, locks, a texture or a
// smaller level, because rebuild could not bring it back. The general rule applies after that.
bool CharacterBitmapCacheItem::canPurge() const
{
    if (m_bitmap.decodedWithJpegTables
        && (m_bitmap.userCount() || m_bitmap.lockCount() || m_bitmap.texture() || m_bitmap.smallerLevel()))
        return false;
    return canPurgeBitmap(m_bitmap);
}

void CharacterBitmapCacheItem::purge() { m_bitmap.freeBits(false); }

void CharacterBitmapCacheItem::rebuild()
{
    // Stops a rebuild that is asked for again while this one is running.
    if (m_rebuilding)
        return;
    m_rebuilding = true;
    buildBits(m_bitmap, m_player, nullptr, false);
    m_rebuilding = false;
}

BitmapDecodeWorker::BitmapDecodeWorker() = default;

// Takes the waiting jobs off the queue, lets the running one finish, and joins the thread. Only
// then are the waiting jobs cancelled, with no lock held, since cancelling takes each bitmap's
// mutex and may free pixels.
BitmapDecodeWorker::~BitmapDecodeWorker()
{
    std::deque<std::unique_ptr<BitmapDecodeJob>> queued;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
        queued.swap(m_queue);
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    for (auto& job : queued)
        job->cancelAndRelease();
}

void BitmapDecodeWorker::submit(std::unique_ptr<BitmapDecodeJob> job)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_queue.push_back(std::move(job));
        // The thread starts with the first job. It is created under the lock, which threadMain
        // takes first, so it cannot look at the queue before submit is done.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { threadMain(); });
    }
    m_wake.notify_all();
}

// Runs jobs one at a time in the order they came. The stop flag is tested between jobs, so a stop
// never cuts a decode short and leaves queued jobs untouched.
void BitmapDecodeWorker::threadMain()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || (!m_held && !m_queue.empty()); });
        if (m_stopping)
            return;
        std::unique_ptr<BitmapDecodeJob> job = std::move(m_queue.front());
        m_queue.pop_front();
        // Counted before the lock is given up: while it runs, the job is in neither list, and
        // drain would otherwise take the worker for idle.
        ++m_running;
        lock.unlock();
        job->run();
        lock.lock();
        --m_running;
        m_completed.push_back(std::move(job));
        m_wake.notify_all();
        if (m_finishedNotice) {
            // The notice is called without the lock, so it may call back into the worker.
            lock.unlock();
            m_finishedNotice();
            lock.lock();
        }
    }
}

// Completes finished jobs on the calling thread and returns how many there were, cancelled ones
// included. The list is swapped out first so that a completion can submit new jobs without meeting
// the lock.
int BitmapDecodeWorker::runCompletions()
{
    std::vector<std::unique_ptr<BitmapDecodeJob>> completed;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        completed.swap(m_completed);
    }
    for (auto& job : completed)
        job->complete();
    return static_cast<int>(completed.size());
}

// Returns once nothing is queued, running or waiting for completion. It looks again after each
// round, since completions may submit more. While the worker is held with jobs queued, this call
// waits for the hold to end.
void BitmapDecodeWorker::drain()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_wake.wait(lock, [this] { return !m_completed.empty() || (m_queue.empty() && !m_running); });
            if (m_completed.empty() && m_queue.empty() && !m_running)
                return;
        }
        runCompletions();
    }
}

// Keeps queued jobs from starting; one already running goes on. The wake-up matters when the hold
// ends.
void BitmapDecodeWorker::holdForTesting(bool hold)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_held = hold;
    }
    m_wake.notify_all();
}

BitmapDecodeJob::BitmapDecodeJob(SBitmapCore& bitmap, std::unique_ptr<BitmapBuilder> builder, Completion completion)
    : m_builder(std::move(builder))
    , m_completion(std::move(completion))
    , m_bitmap(&bitmap)
{
}

// Starts a background decode, or returns null when the bitmap already has one queued. The flag is
// raised before prepare, so a second start or a buildBits call on another thread sees it. The
// worker owns the job: the returned pointer is good only until the job has been completed or
// released.
BitmapDecodeJob* BitmapDecodeJob::start(SBitmapCore& bitmap, BitmapPlayer& player, BitmapMovie* movie,
    BitmapDecodeWorker& worker, Completion completion)
{
    {
        std::lock_guard<std::recursive_mutex> lock(bitmap.mutex);
        if (bitmap.decodeQueued)
            return nullptr;
        bitmap.decodeQueued = true;
    }
    auto builder = std::make_unique<BitmapBuilder>(bitmap, player, movie);
    builder->prepare(false);
    auto job = std::make_unique<BitmapDecodeJob>(bitmap, std::move(builder), std::move(completion));
    BitmapDecodeJob* handle = job.get();
    worker.submit(std::move(job));
    return handle;
}

// Only sets a mark. A job that has not begun skips its decode, one under way runs to its end, and
// in both cases complete then does nothing. Null is accepted.
void BitmapDecodeJob::cancel(BitmapDecodeJob* job)
{
    if (job)
        job->m_cancelled = 1;
}

// Runs on the worker's thread. The mutex is held only while the flags change, not during the
// decode, so others can still note a deferred release. Waiters in buildBits wake as soon as the
// decode ends, which is before finish has run.
void BitmapDecodeJob::run()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_bitmap->mutex);
        m_bitmap->decodeRunning = true;
    }
    if (!m_cancelled)
        m_builder->decode();
    std::lock_guard<std::recursive_mutex> lock(m_bitmap->mutex);
    m_bitmap->decodeQueued = false;
    m_bitmap->decodeRunning = false;
    m_bitmap->condition.notify_all();
}

void BitmapDecodeJob::complete()
{
    if (m_cancelled)
        return;
    m_builder->finish();
    if (m_completion)
        m_completion(*m_bitmap);
}

// Drops a job that the worker will not run any more. It waits out a decode in progress, then
// clears decodeQueued itself, since run will not, and wakes those waiting for the bitmap. finish
// still runs, to carry out releases that were put off.
void BitmapDecodeJob::cancelAndRelease()
{
    m_cancelled = 1;
    {
        std::unique_lock<std::recursive_mutex> lock(m_bitmap->mutex);
        m_bitmap->condition.wait(lock, [this] { return !m_bitmap->decodeRunning; });
        m_bitmap->decodeQueued = false;
        m_bitmap->condition.notify_all();
    }
    m_builder->finish();
    m_builder.reset();
    m_completion = nullptr;
}

// Resets the flags and wakes the waiters just as the end of run does, for a job that does not get
// there.
void BitmapDecodeJob::abortUnwind()
{
    std::lock_guard<std::recursive_mutex> lock(m_bitmap->mutex);
    m_bitmap->decodeQueued = false;
    m_bitmap->decodeRunning = false;
    m_bitmap->condition.notify_all();
}

// Converts sRGB to linear light for a colour multiplied by alpha: each channel is divided by
// alpha, converted, and multiplied back. With alpha 255 a channel of 128 becomes 55. Alpha 0
// returns early, as there is nothing to divide by.
void colorToLinearRGB(WideColour& colour)
{
    uint16_t alpha = colour.channels[3];
    if (!alpha)
        return;
    float a = alpha;
    float k = 1.0f / a;
    for (int i = 2; i >= 0; --i) {
        float c = k * colour.channels[i];
        if (c <= 0.04045f)
            c = c / 12.92f;
        else
            c = static_cast<float>(std::pow((c + 0.055f) / 1.055f, static_cast<double>(2.4f)));
        colour.channels[i] = static_cast<uint16_t>(lrintf(c * a));
    }
}

// Goes back to sRGB from channels scaled up by 1 << shift, such as a sum of that many colours.
// With shift 2, alpha 1020 becomes 255, and a channel of 220 is divided by 4 x 255 and comes out
// as 128. Alpha is scaled down first because the other channels are computed from it; when it is 0
// they are left as they are.
void colorFromLinearRGB(WideColour& colour, int shift)
{
    uint32_t alpha = (colour.channels[3] >> shift) & 0xFF;
    colour.channels[3] = static_cast<uint16_t>(alpha);
    if (!alpha)
        return;
    float k = 1.0f / static_cast<float>((1 << shift) * alpha);
    for (int i = 2; i >= 0; --i) {
        float c = k * colour.channels[i];
        if (c <= 0.003130805f)
            c = c * 12.92f;
        else
            c = static_cast<float>(std::pow(c, static_cast<double>(0.41666666f)) * 1.055 - 0.055);
        colour.channels[i] = static_cast<uint16_t>(lrintf(c * static_cast<float>(alpha)) & 0xFF);
    }
}

} // namespace glimt::bitmap
