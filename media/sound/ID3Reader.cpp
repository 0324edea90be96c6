/*
 * Parses an ID3v2 tag held in the caller's memory and turns its text frames into UTF-8. A
 * successful open checks the header and leaves the cursor on the first frame; each nextTextFrame
 * call then moves it past unwanted frames until one yields text or the tag ends. The byte readers
 * share that cursor and stop at the tag's end, dropping the zeros of unsynchronisation when asked
 * to. The data is not copied, so it must outlive the walk.
 */
#include "media/sound/ID3Reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace glimt::sound {

namespace {

constexpr uint32_t kMaxDecodedLength = 715827882;

// Writes one code point as one to four UTF-8 bytes; 0xE9 becomes C3 A9.
void appendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// One string of the payload from position on, to UTF-8; position ends after its terminator.
std::string convert(const std::vector<uint8_t>& payload, size_t& position, int encoding)
{
    std::string out;
    // Encoding 0 holds one Latin-1 character per byte, which equals its code point; encoding 3 is
    // already UTF-8 and is copied without validation.
    if (encoding == 0 || encoding == 3) {
        while (position < payload.size()) {
            uint8_t byte = payload[position++];
            if (byte == 0)
                break;
            if (encoding == 0)
                appendUtf8(out, byte);
            else
                out += char(byte);
        }
        return out;
    }
    // Big-endian unless a byte order mark says otherwise. The mark is looked for on each call
    // because every string of a frame carries its own.
    bool little = false;
    if (encoding == 1 && position + 1 < payload.size()) {
        if (payload[position] == 0xFF && payload[position + 1] == 0xFE) {
            little = true;
            position += 2;
        } else if (payload[position] == 0xFE && payload[position + 1] == 0xFF) {
            position += 2;
        }
    }
    uint32_t high = 0;
    // Needs a whole unit, so an odd last byte is left unread.
    while (position + 1 < payload.size()) {
        uint32_t unit = little ? payload[position] | payload[position + 1] << 8 : payload[position] << 8 | payload[position + 1];
        position += 2;
        if (unit == 0)
            break;
        // A high surrogate waits for its partner: D83D then DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600. A surrogate without its partner is dropped.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            high = unit;
            continue;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            if (high)
                appendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
            high = 0;
            continue;
        }
        high = 0;
        appendUtf8(out, unit);
    }
    return out;
}

} // namespace

// Comparing the returned length with the new size tells whether anything was removed.
size_t trimTrailingSpace(std::string& text)
{
    size_t before = text.size();
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return before;
}

// Frames may be read only after a positive result, because nextTextFrame checks its bounds against
// m_tagEnd and not against the data length, and m_tagEnd is already set when 0 is returned.
int64_t ID3Reader::open(const uint8_t* data, size_t length)
{
    m_data = data;
    m_length = length;
    m_cursor = 0;
    m_tagEnd = -1;
    m_version = 4;
    m_unsynchronised = false;
    m_previous = 0;
    if (!data || length < 10 || std::memcmp(data, "ID3", 3) != 0)
        return -1;
    int version = data[3];
    if (version < 2 || version > 4)
        return -1;
    uint8_t flags = data[5];
    // Any flag other than 0x80 (unsynchronised), 0x40 (extended header) and 0x10 makes the tag
    // unacceptable.
    if (flags & ~0xD0)
        return -1;
    // The size is stored with seven bits per byte, so a set top bit means this is not a size.
    for (int i = 6; i < 10; ++i) {
        if (data[i] & 0x80)
            return -1;
    }
    // Size bytes 00 00 02 01 give 2 * 128 + 1 = 257, which with the ten header bytes makes a tag
    // of 267 bytes.
    uint32_t size = uint32_t(data[6]) << 21 | uint32_t(data[7]) << 14 | uint32_t(data[8]) << 7 | data[9];
    m_version = version;
    m_tagEnd = int64_t(size) + 10;
    if (uint64_t(m_tagEnd) > length)
        return 0;
    m_unsynchronised = flags & 0x80;
    m_cursor = 10;
    if (flags & 0x40) {
        uint32_t extended = 0;
        // Version 4 stores this size with seven bits per byte, version 3 as a plain integer that
        // unsynchronisation may have stretched.
        bool read = version == 4 ? readSyncSafe(4, &extended) : readInteger(4, m_unsynchronised, &extended);
        if (!read)
            return -1;
        // Version 4 counts the size field itself; version 3 does not.
        size_t skip = version == 4 ? (extended >= 4 ? extended - 4 : 0) : extended;
        if (m_cursor + skip > size_t(m_tagEnd))
            return -1;
        m_cursor += skip;
    }
    return m_tagEnd;
}

// m_previous carries the last byte from call to call, so an 0xFF and its added zero are recognised
// even when two calls read them.
bool ID3Reader::readByte(uint8_t* out, bool unsynchronised)
{
    if (m_cursor >= size_t(m_tagEnd))
        return false;
    uint8_t byte = m_data[m_cursor++];
    // Unsynchronisation put a zero after every 0xFF: that zero is dropped.
    if (unsynchronised && m_previous == 0xFF && byte == 0) {
        m_previous = 0;
        if (m_cursor >= size_t(m_tagEnd))
            return false;
        byte = m_data[m_cursor++];
    }
    m_previous = byte;
    *out = byte;
    return true;
}

// Big-endian. The count is of bytes after unsynchronisation is undone, so the cursor can move
// further than that.
bool ID3Reader::readInteger(int bytes, bool unsynchronised, uint32_t* out)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        uint8_t byte;
        if (!readByte(&byte, unsynchronised))
            return false;
        value = value << 8 | byte;
    }
    *out = value;
    return true;
}

// Seven bits per byte leave no 0xFF in the field, so there are no added zeros to drop.
bool ID3Reader::readSyncSafe(int bytes, uint32_t* out)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        uint8_t byte;
        if (!readByte(&byte, false))
            return false;
        value = value << 7 | (byte & 0x7F);
    }
    *out = value;
    return true;
}

void ID3Reader::readBytes(size_t count, bool unsynchronised, std::vector<uint8_t>* out)
{
    out->clear();
    // The count is in stored bytes, dropped zeros included, so the cursor lands exactly on the end
    // the caller worked out. The cursor must not be past the tag's end on entry.
    size_t end = std::min(m_cursor + count, size_t(m_tagEnd));
    out->reserve(end - m_cursor);
    // Kept apart from m_previous: a payload starts afresh, whatever the last header byte was.
    uint8_t previous = 0;
    for (; m_cursor < end; ++m_cursor) {
        uint8_t byte = m_data[m_cursor];
        // Unsynchronisation put a zero after every 0xFF: that zero is dropped.
        if (unsynchronised && previous == 0xFF && byte == 0) {
            previous = 0;
            continue;
        }
        previous = byte;
        out->push_back(byte);
    }
}

// Every skipped frame sets the cursor to its frameEnd, so the loop moves forward by at least a
// frame header each time. A frame that reaches past the tag, or one that fails to inflate, ends
// the walk instead, as does the zero padding after the last frame.
bool ID3Reader::nextTextFrame()
{
    m_hasText = false;
    m_text.clear();
    if (m_tagEnd < 0 || m_version == 2)
        return false;
    for (;;) {
        if (m_cursor + 10 > size_t(m_tagEnd))
            return false;
        // An 0xFF at the end of the previous frame must not swallow a zero in this header.
        m_previous = 0;
        char id[5] = {};
        for (int i = 0; i < 4; ++i)
            id[i] = char(m_data[m_cursor + size_t(i)]);
        if (id[0] == 0 && id[1] == 0 && id[2] == 0 && id[3] == 0)
            return false;
        m_cursor += 4;
        uint32_t size = 0;
        bool read = m_version == 4 ? readSyncSafe(4, &size) : readInteger(4, m_unsynchronised, &size);
        uint8_t status = 0;
        uint8_t format = 0;
        if (!read || !readByte(&status, false) || !readByte(&format, false))
            return false;
        // The size excludes the ten header bytes, which have been read by now.
        size_t frameEnd = m_cursor + size;
        if (frameEnd > size_t(m_tagEnd))
            return false;
        // Signed, because the optional fields below are counted in the size and a frame with a
        // tiny size can take it under zero.
        int64_t payload = size;
        bool skip = false;
        bool frameUnsynchronised = m_unsynchronised;
        bool compressed = false;
        uint32_t decodedLength = 0;
        if (m_version == 4) {
            // Version 4 order: a group byte (0x40), an encryption byte (0x04), then the decoded
            // length (0x01). Encrypted frames are skipped, and so are frames with flags outside
            // the two masks.
            if (format & 0x40) {
                m_cursor += 1;
                payload -= 1;
            }
            if (format & 0x04) {
                m_cursor += 1;
                payload -= 1;
                skip = true;
            }
            if ((status & ~0x70) || (format & ~0x4F))
                skip = true;
            frameUnsynchronised = m_unsynchronised || (format & 0x02);
            compressed = format & 0x08;
            if (format & 0x01) {
                if (!readSyncSafe(4, &decodedLength))
                    return false;
                payload -= 4;
            }
        } else {
            // Version 3 uses other bits and another order: the decoded length comes first, for
            // compressed frames, then the encryption byte (0x40) and the group byte (0x20).
            if ((status & ~0xE0) || (format & ~0xE0))
                skip = true;
            compressed = format & 0x80;
            if (compressed) {
                if (!readInteger(4, false, &decodedLength))
                    return false;
                payload -= 4;
            }
            if (format & 0x40) {
                m_cursor += 1;
                payload -= 1;
                skip = true;
            }
            if (format & 0x20) {
                m_cursor += 1;
                payload -= 1;
            }
        }
        // Also done for frames that are then skipped, so frameId belongs to the text only after a
        // true result.
        std::memcpy(m_frameId, id, 5);
        bool wanted = id[0] == 'T' || id[0] == 'W' || std::strcmp(id, "COMM") == 0;
        uint64_t announced = compressed ? decodedLength : uint64_t(payload > 0 ? payload : 0);
        // A compressed frame cannot inflate beyond zlib's ratio: a larger announcement is refused
        // before its memory is asked for.
        if (compressed && announced > uint64_t(payload > 0 ? payload : 0) * kMaxInflationRatio + 64)
            skip = true;
        // Optional fields can carry the cursor past a very short frame; it is then put back on
        // frameEnd.
        if (skip || !wanted || payload <= 0 || announced > kMaxDecodedLength || m_cursor > frameEnd) {
            m_cursor = frameEnd;
            if (!skip && wanted && payload <= 0)
                continue;
            continue;
        }
        // The frame's size counts its stored bytes: unsynchronisation makes the payload shorter
        // than that, never longer, so it is read up to the frame's end and no further.
        std::vector<uint8_t> bytes;
        readBytes(frameEnd - m_cursor, frameUnsynchronised, &bytes);
        if (compressed) {
            std::vector<uint8_t> inflated(decodedLength);
            uLongf outLength = decodedLength;
            // The inflated size must match the announced one exactly.
            if (uncompress(inflated.data(), &outLength, bytes.data(), uLong(bytes.size())) != Z_OK
                || outLength != decodedLength)
                return false;
            bytes.swap(inflated);
        }
        if (bytes.empty())
            continue;
        int encoding = bytes[0];
        if (encoding > 3)
            continue;
        // COMM has a three-letter language code after the encoding byte. A position equal to the
        // size is allowed and gives an empty text.
        size_t position = std::strcmp(id, "COMM") == 0 ? 4 : 1;
        if (position > bytes.size())
            continue;
        bool described = std::strcmp(id, "COMM") == 0 || std::strcmp(id + 1, "XXX") == 0;
        m_text = convert(bytes, position, encoding);
        // COMM, TXXX and WXXX hold a description before the value. The first conversion only moves
        // position past it, and its result is replaced. The address in WXXX is Latin-1 whatever
        // the encoding of its description.
        if (described)
            m_text = convert(bytes, position, id[0] == 'W' ? 0 : encoding);
        m_hasText = true;
        return true;
    }
}

} // namespace glimt::sound
