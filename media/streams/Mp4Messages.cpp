/*
 * Turns what Mp4Parser knows of a movie, and single timed-text and image samples, into script-data
 * messages, and searches a stream for its XMP packet. Each message starts as a MessageBuilder,
 * which writes the handler name and opens an array; members are added through its writer, and
 * finish() closes the array and copies the bytes out. Text samples are read through SampleFields,
 * whose short flag makes the caller drop the whole message. XmpScanner walks the top-level boxes
 * from the start of the stream on each call, unless an earlier call settled that there is nothing
 * to find, and buildXmpData wraps the text it kept.
 */
#include "media/streams/Mp4Messages.h"

#include "foundation/text/TextEncoding.h"
#include "media/streams/Mp4Parser.h"
#include "net/connections/Amf0Output.h"

#include <cmath>
#include <cstring>

namespace media {

namespace {

using netconn::Amf0Output;
using netconn::BigEndianBuffer;

// Compared with the 16 bytes that follow a uuid box's header; a box with another identifier is
// stepped over.
constexpr uint8_t kXmpUuid[16]
    = { 0xBE, 0x7A, 0xCF, 0xCB, 0x97, 0xA9, 0x42, 0xE8, 0x9C, 0x71, 0x99, 0x94, 0x91, 0xE3, 0xAF, 0xAC };
// One byte less than 64 MiB. The whole packet is read into memory, so a box with a larger payload
// is passed over like a foreign one.
constexpr uint64_t kMaxXmpPayload = 67108863;

// A message in the making: its buffer, the AMF0 writer over it, and the handler and array
// that open every message.
class MessageBuilder {
public:
    MessageBuilder(bool amf3, const char* handler, uint32_t count = 0)
        : out(m_buffer)
    {
        // An AMF3 data message carries one zero byte ahead of its AMF0 values, so it has to be
        // written before the handler name.
        if (amf3)
            m_buffer.writeU8(0);
        out.string(handler);
        out.beginEcmaArray(count);
    }

    Mp4Message finish()
    {
        // Closes the array the constructor opened. Objects and ECMA arrays opened by the caller
        // must be closed before this, or this end marker would close the inner one.
        out.endObject();
        return Mp4Message(m_buffer.data(), m_buffer.data() + m_buffer.position());
    }

    Amf0Output out;

private:
    BigEndianBuffer m_buffer;
};

// The four bytes of a 4CC as Latin-1 characters in UTF-8.
std::string fourCCText(uint32_t code)
{
    // Bytes from 0x80 up take two UTF-8 bytes, so the text can be longer than four: 0xA9 becomes
    // C2 A9, and a code with one such byte gives five bytes.
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        uint8_t byte = uint8_t(code >> shift);
        if (byte < 0x80) {
            text += char(byte);
        } else {
            text += char(0xC0 | byte >> 6);
            text += char(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

// A codec id is the 4CC's text cut to 4 bytes, never inside a character.
std::string codecId(uint32_t code)
{
    std::string text = fourCCText(code);
    size_t length = std::min<size_t>(text.size(), 4);
    // Backs up while the first byte cut off is a continuation byte. For 61 62 63 C2 A9 the cut at
    // 4 would split the last character, so the length drops to 3 and "abc" remains.
    while (length < text.size() && (uint8_t(text[length]) & 0xC0) == 0x80)
        --length;
    return text.substr(0, length);
}

// Three letters of a packed language code, a zero letter as a space.
std::string languageText(uint16_t code)
{
    std::string text;
    for (int shift = 10; shift >= 0; shift -= 5) {
        // Five bits a letter, with 1 standing for 'a': 0x15C7 splits into 5, 14 and 7, which gives
        // "eng".
        uint32_t letter = code >> shift & 0x1F;
        text += letter ? char(letter + 0x60) : ' ';
    }
    return text;
}

double seconds(int64_t time, uint32_t timescale)
{
    // A timescale of 0 gives 0 seconds, which keeps infinities and NaN out of the messages.
    return timescale ? double(time) / double(timescale) : 0;
}

// Seconds rounded to the nearest millisecond.
double roundedSeconds(int64_t time, uint32_t timescale)
{
    // For example, 1001 units at a timescale of 30000 are 0.03336... seconds, written as 0.033.
    return std::round(seconds(time, timescale) * 1000.0) / 1000.0;
}

// Writes one member and leaves index at the last tag it used up. The caller's loop then adds one,
// so a run of pictures at 3, 4 and 5 leaves index at 5 and the loop goes on at 6.
void writeTag(Amf0Output& out, const std::vector<Mp4Tag>& tags, size_t& index, bool amf3)
{
    const Mp4Tag& tag = tags[index];
    std::string name = fourCCText(tag.type);
    // A tag with a language gets it as a suffix, such as "-eng", which keeps the same item in
    // several languages apart.
    if (tag.language)
        name += "-" + languageText(tag.language);
    out.name(name);
    switch (tag.kind) {
    case int32_t(Mp4TagKind::Integers):
    case int32_t(Mp4TagKind::SignedIntegers):
        // One integer is written as a bare number; any other count, none included, becomes an
        // array.
        if (tag.integers.size() == 1) {
            out.number(tag.integers[0]);
            return;
        }
        out.beginStrictArray(uint32_t(tag.integers.size()));
        for (int32_t value : tag.integers)
            out.number(value);
        return;
    case int32_t(Mp4TagKind::Text):
        out.string(tag.text);
        return;
    case int32_t(Mp4TagKind::Jpeg):
    case int32_t(Mp4TagKind::Png): {
        // Byte arrays exist only in AMF3. An AMF0 message gets 0 as a placeholder, one for each
        // picture, since index does not move here.
        if (!amf3) {
            out.number(0);
            return;
        }
        // Pictures of one item that follow each other go into one array.
        size_t last = index;
        while (last + 1 < tags.size() && tags[last + 1].kind == tag.kind && tags[last + 1].type == tag.type)
            ++last;
        // A strict array has no end marker: its reader goes by the count. The run is therefore
        // measured first, and the count must equal the number of values that follow.
        out.beginStrictArray(uint32_t(last - index + 1));
        for (size_t i = index; i <= last; ++i)
            out.amf3ByteArray(tags[i].picture.data(), uint32_t(tags[i].picture.size()));
        index = last;
        return;
    }
    default:
        // The name is already out, so some value must follow it even for a kind not handled here;
        // otherwise the next name would be read as this member's value.
        out.number(0);
        return;
    }
}

void writeTextDescription(Amf0Output& out, const Mp4TextDescription& text)
{
    out.numberMember("displayflags", text.displayFlags);
    out.numberMember("horizontaljustification", text.horizontalJustification);
    out.numberMember("verticaljustification", text.verticalJustification);
    out.numberMember("backgroundcolor", text.backgroundColor);
    out.name("defaulttextbox");
    out.beginObject();
    out.numberMember("top", text.boxTop);
    out.numberMember("left", text.boxLeft);
    out.numberMember("bottom", text.boxBottom);
    out.numberMember("right", text.boxRight);
    out.endObject();
    out.name("defaultstyle");
    out.beginObject();
    out.numberMember("startchar", text.startChar);
    out.numberMember("endchar", text.endChar);
    out.numberMember("fontid", text.fontId);
    out.numberMember("facestyleflags", text.faceStyleFlags);
    out.numberMember("fontsize", text.fontSize);
    out.numberMember("textcolor", text.textColor);
    out.endObject();
    // Without fonts the member is left out entirely; no empty array is written.
    if (text.fonts.empty())
        return;
    out.name("fonttable");
    out.beginStrictArray(uint32_t(text.fonts.size()));
    for (const Mp4Font& font : text.fonts) {
        out.beginObject();
        out.numberMember("fontid", font.fontId);
        out.stringMember("fontname", font.name);
        out.endObject();
    }
}

void writeTrackInfo(Amf0Output& out, const std::vector<Mp4Track>& tracks)
{
    out.name("trackinfo");
    // Every track is listed, used or not, so that an entry's place in this array equals the track
    // index that text and image messages send as "trackid".
    out.beginStrictArray(uint32_t(tracks.size()));
    for (const Mp4Track& track : tracks) {
        out.beginObject();
        // The length stays in the track's own units; the timescale beside it is what turns it into
        // seconds.
        out.numberMember("length", double(track.duration));
        out.numberMember("timescale", track.timescale);
        if (track.language)
            out.stringMember("language", languageText(track.language));
        out.name("sampledescription");
        out.beginStrictArray(uint32_t(track.sampleEntries.size()));
        for (const Mp4SampleEntry& entry : track.sampleEntries) {
            out.beginObject();
            out.stringMember("sampletype", fourCCText(entry.format));
            // The text description goes out only for a tx3g entry of a used track; other entries
            // carry just their sample type.
            if (entry.format == fourCC("tx3g") && track.isUsed())
                writeTextDescription(out, entry.text);
            out.endObject();
        }
        out.endObject();
    }
}

// Reads the fields of one timed-text modifier box; every read is checked against the sample.
class SampleFields {
public:
    SampleFields(const uint8_t* bytes, size_t length, size_t at)
        : m_bytes(bytes)
        , m_length(length)
        , m_at(at)
    {
    }

    // Reads n bytes, at most 4, as a big-endian number: 01 2C gives 300. Past the end it returns 0
    // and leaves the position alone. The short flag is never cleared, so callers can read a whole
    // group of fields and test once afterwards.
    uint32_t read(int n)
    {
        // The difference is unsigned and would wrap to a huge value if the position lay past the
        // end; the second test covers that case.
        if (m_length - m_at < size_t(n) || m_at > m_length) {
            m_short = true;
            return 0;
        }
        uint32_t value = 0;
        for (int i = 0; i < n; ++i)
            value = value << 8 | m_bytes[m_at++];
        return value;
    }
    uint32_t u8() { return read(1); }
    uint32_t u16() { return read(2); }
    uint32_t u32() { return read(4); }
    std::string text(size_t n)
    {
        if (m_length - m_at < n) {
            m_short = true;
            return {};
        }
        std::string value(reinterpret_cast<const char*>(m_bytes + m_at), n);
        m_at += n;
        return value;
    }
    bool isShort() const { return m_short; }

private:
    const uint8_t* m_bytes;
    size_t m_length;
    size_t m_at;
    bool m_short { false };
};

std::string sampleText(const uint8_t* bytes, size_t length)
{
    // A leading FE FF marks the text as big-endian UTF-16; without it the bytes are passed on
    // unchanged as UTF-8.
    if (length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        std::vector<uint16_t> units;
        // Starts after the mark and takes whole pairs only, so an odd last byte is dropped.
        for (size_t i = 2; i + 1 < length; i += 2)
            units.push_back(uint16_t(bytes[i] << 8 | bytes[i + 1]));
        // Three bytes a unit is the most UTF-8 can need: a single unit takes up to 3, and a
        // surrogate pair takes 4 for its two units. The string is cut to the written length
        // afterwards.
        std::string text(units.size() * 3, '\0');
        int written = foundation::utf16ToUTF8(units.data(), int(units.size()), text.data(), int(text.size()));
        text.resize(size_t(written));
        return text;
    }
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

// One modifier box's properties. A field past the sample's end makes the reader short; the
// caller then drops the whole message, so what was written of it does not matter.
void writeModifier(Amf0Output& out, uint32_t type, SampleFields& in, uint32_t movieTimescale)
{
    // Shared by the boxes that hold just a start and an end character. Both fields are read before
    // anything is written, in the order they have in the box.
    auto range = [&](const char* name) {
        uint32_t start = in.u16();
        uint32_t end = in.u16();
        out.name(name);
        out.beginObject();
        out.numberMember("startchar", start);
        out.numberMember("endchar", end);
        out.endObject();
    };
    switch (type) {
    case fourCC("styl"): {
        uint32_t count = in.u16();
        out.name("style");
        out.beginStrictArray(count);
        // The count comes from the sample and can be as high as 65535; stopping at the first short
        // read keeps a false count from producing thousands of zero entries.
        for (uint32_t i = 0; i < count && !in.isShort(); ++i) {
            out.beginObject();
            out.numberMember("startchar", in.u16());
            out.numberMember("endchar", in.u16());
            out.numberMember("fontid", in.u16());
            out.numberMember("facestyleflags", in.u8());
            out.numberMember("fontsize", in.u8());
            out.numberMember("textcolor", in.u32());
            out.endObject();
        }
        return;
    }
    case fourCC("hlit"):
        range("highlight");
        return;
    case fourCC("hclr"):
        out.numberMember("highlightcolor", in.u32());
        return;
    case fourCC("krok"): {
        uint32_t start = in.u32();
        uint32_t count = in.u16();
        out.name("karaoke");
        out.beginObject();
        // Karaoke and scroll times count in the movie's timescale, not the text track's: 1500 at a
        // movie timescale of 600 is 2.5 seconds.
        out.numberMember("starttime", seconds(start, movieTimescale));
        out.name("highlight");
        out.beginStrictArray(count);
        for (uint32_t i = 0; i < count && !in.isShort(); ++i) {
            uint32_t end = in.u32();
            uint32_t startChar = in.u16();
            uint32_t endChar = in.u16();
            out.beginObject();
            out.numberMember("endtime", seconds(end, movieTimescale));
            out.numberMember("startchar", startChar);
            out.numberMember("endchar", endChar);
            out.endObject();
        }
        out.endObject();
        return;
    }
    case fourCC("dlay"):
        out.numberMember("scrolldelay", seconds(in.u32(), movieTimescale));
        return;
    case fourCC("href"): {
        uint32_t start = in.u16();
        uint32_t end = in.u16();
        // Each string is preceded by its own length byte, so the url has to be read in full before
        // the length of the alt text can be found.
        std::string url = in.text(in.u8());
        std::string alt = in.text(in.u8());
        out.name("hypertext");
        out.beginObject();
        out.numberMember("startchar", start);
        out.numberMember("endchar", end);
        out.stringMember("url", url);
        out.stringMember("alt", alt);
        out.endObject();
        return;
    }
    case fourCC("tbox"): {
        uint32_t top = in.u16();
        uint32_t left = in.u16();
        uint32_t bottom = in.u16();
        uint32_t right = in.u16();
        out.name("textbox");
        out.beginObject();
        out.numberMember("top", top);
        out.numberMember("left", left);
        out.numberMember("bottom", bottom);
        out.numberMember("right", right);
        out.endObject();
        return;
    }
    case fourCC("blnk"):
        range("blink");
        return;
    case fourCC("twrp"):
        out.numberMember("wrapflag", in.u8());
        return;
    case fourCC("drpo"): {
        // The shadow offsets are signed: 0xFFFE has to come out as -2, not 65534.
        int16_t x = int16_t(in.u16());
        int16_t y = int16_t(in.u16());
        out.numberMember("dropshadowoffsetx", x);
        out.numberMember("dropshadowoffsety", y);
        return;
    }
    case fourCC("drpt"):
        out.numberMember("dropshadowalpha", in.u16());
        return;
    default:
        // An unknown box adds nothing to the message; the caller steps over it by its size.
        return;
    }
}

} // namespace

// Members are written straight from the parser's tables, so the movie box must have been parsed
// before this is called. Used tracks are taken to have at least one sample entry and one
// time-to-sample entry, since the first of each is read without a test.
Mp4Message Mp4MessageWriter::buildMetaData() const
{
    const Mp4Parser& parser = m_parser;
    const std::vector<Mp4Track>& tracks = parser.tracks();
    MessageBuilder message(m_amf3, "onMetaData");
    Amf0Output& out = message.out;

    double duration = 0;
    // The movie lasts as long as its longest used track. Each track is converted with its own
    // timescale before comparing, because raw durations of different tracks are not in the same
    // unit.
    for (const Mp4Track& track : tracks)
        if (track.isUsed())
            duration = std::max(duration, seconds(int64_t(track.duration), track.timescale));
    out.numberMember("duration", duration);
    out.numberMember("moovposition", double(parser.moovPosition()));

    for (const Mp4Track& track : tracks) {
        if (!track.isUsed())
            continue;
        const Mp4SampleEntry& entry = track.sampleEntries[0];
        // The sample entry's fields decide here, not the track's flags: a width and height make it
        // a picture codec, otherwise a sample rate makes it a sound codec, and an entry with
        // neither adds nothing.
        if (entry.width && entry.height) {
            out.numberMember("width", entry.width);
            out.numberMember("height", entry.height);
            out.stringMember("videocodecid", codecId(entry.format));
        } else if (entry.sampleRate > 0) {
            out.stringMember("audiocodecid", codecId(entry.format));
        }
    }
    // The main video track's index is used without a check, so it must be valid whenever a
    // configuration has been seen.
    if (parser.avcConfigSeen()) {
        const Mp4Track& video = tracks[size_t(parser.mainVideoTrack())];
        out.numberMember("avcprofile", video.avcProfile);
        out.numberMember("avclevel", video.avcLevel);
    }
    if (parser.mainAudioCodec() == Mp4AudioCodec::Aac)
        out.numberMember("aacaot", tracks[size_t(parser.mainAudioTrack())].aacObjectType);

    for (const Mp4Track& track : tracks) {
        if (!track.isUsed())
            continue;
        // The frame rate comes from the first time-to-sample entry alone: a timescale of 30000
        // with a delta of 1001 gives about 29.97, even if later frames are spaced differently.
        if (track.isVideo) {
            // A first delta of 0 has no frame rate.
            if (uint32_t delta = track.timeToSample[0].delta)
                out.numberMember("videoframerate", double(track.timescale) / delta);
            // Each seek point pairs the time of a sync sample with its byte position in the file;
            // a track that lists no sync samples gets no member.
            if (!track.syncSamples.empty()) {
                out.name("seekpoints");
                out.beginStrictArray(uint32_t(track.syncSamples.size()));
                for (const Mp4SyncSample& sync : track.syncSamples) {
                    out.beginObject();
                    out.numberMember("time", roundedSeconds(sync.decodeTime, track.timescale));
                    out.numberMember("offset", double(sync.fileOffset));
                    out.endObject();
                }
            }
        } else if (track.isAudio) {
            out.numberMember("audiosamplerate", track.sampleEntries[0].sampleRate);
            out.numberMember("audiochannels", track.sampleEntries[0].channels);
        }
    }

    const std::vector<Mp4Tag>& tags = parser.tags();
    if (!tags.empty()) {
        out.name("tags");
        out.beginEcmaArray(uint32_t(tags.size()));
        for (size_t i = 0; i < tags.size(); ++i)
            writeTag(out, tags, i, m_amf3);
        // Unlike the strict arrays around it, an ECMA array needs its own end marker. Without it
        // the chapters and track list would be read as tags.
        out.endObject();
    }
    if (!parser.chapters().empty()) {
        out.name("chapters");
        out.beginStrictArray(uint32_t(parser.chapters().size()));
        for (const Mp4Chapter& chapter : parser.chapters()) {
            out.beginObject();
            // Chapter times count in units of 100 ns, whatever the movie's timescale.
            out.numberMember("time", double(chapter.time) / 1e7);
            out.stringMember("title", chapter.title);
            out.endObject();
        }
    }
    if (!parser.downloadRates().empty()) {
        out.name("progressivedownloadinfo");
        out.beginStrictArray(uint32_t(parser.downloadRates().size()));
        for (const Mp4DownloadRate& rate : parser.downloadRates()) {
            out.beginObject();
            out.numberMember("rate", rate.rate);
            out.numberMember("initialdelay", rate.initialDelay);
            out.endObject();
        }
    }
    writeTrackInfo(out, tracks);

    if (m_amf3) {
        // The texts are gathered first because the array's count must be written ahead of its
        // values. Only pointers into the parser's tracks are kept, so no text is copied here.
        std::vector<const std::string*> spherical;
        for (const Mp4Track& track : tracks)
            if (track.isComplete() && track.isVideo && track.hasSphericalXml)
                spherical.push_back(&track.sphericalXml);
        if (!spherical.empty()) {
            out.name("sphericalVideoInfo");
            out.beginStrictArray(uint32_t(spherical.size()));
            for (const std::string* text : spherical)
                out.string(*text);
        }
    }
    return message.finish();
}

// A text sample is a 16-bit length, the text, then modifier boxes up to the end. Returns nullopt
// for an unknown track, a box header or field cut off by the sample's end, or an impossible box
// size.
std::optional<Mp4Message> Mp4MessageWriter::buildTextData(
    uint32_t trackIndex, const uint8_t* sample, size_t length) const
{
    if (trackIndex >= m_parser.tracks().size())
        return std::nullopt;
    MessageBuilder message(m_amf3, "onTextData");
    Amf0Output& out = message.out;
    out.numberMember("trackid", trackIndex);
    SampleFields head(sample, length, 0);
    // The stated length is held to what the sample has: a length of 5 in a sample of 5 bytes
    // leaves 3 for text. A sample under 2 bytes gives an empty text and no boxes.
    size_t textLength = std::min<size_t>(head.u16(), length >= 2 ? length - 2 : 0);
    out.stringMember("text", textLength ? sampleText(sample + 2, textLength) : std::string());

    uint64_t at = 2 + textLength;
    while (at < length) {
        // Each box gets a fresh reader at its own start, so the walk depends on the box sizes and
        // not on how many fields were read. After the text "Hi" the first box is at 4; with a size
        // of 12 the next is at 16.
        SampleFields box(sample, length, size_t(at));
        uint64_t size = box.u32();
        uint32_t type = box.u32();
        if (size == 1)
            size = uint64_t(box.u32()) << 32 | box.u32();
        // A size below 8 cannot even cover the size and type fields, and stepping by it would land
        // inside the same box.
        if (box.isShort() || (size != 0 && size < 8))
            return std::nullopt;
        // A size of 0 ends the walk, and that box's own properties are not written.
        if (size == 0)
            break;
        writeModifier(out, type, box, m_parser.movieTimescale());
        if (box.isShort())
            return std::nullopt;
        // The box claims more than the sample holds, but its fields were all there: they are kept
        // and the message is still sent.
        if (size > length - at)
            break;
        at += size;
    }
    return message.finish();
}

std::optional<Mp4Message> Mp4MessageWriter::buildImageData(
    uint32_t trackIndex, const uint8_t* sample, size_t length) const
{
    if (trackIndex >= m_parser.tracks().size())
        return std::nullopt;
    MessageBuilder message(m_amf3, "onImageData");
    message.out.numberMember("trackid", trackIndex);
    // An AMF0 message has no way to carry the bytes, so it tells only which track had an image.
    if (m_amf3) {
        message.out.name("data");
        message.out.amf3ByteArray(sample, uint32_t(length));
    }
    return message.finish();
}

Mp4Message buildXmpData(const XmpScanner& scanner, bool amf3)
{
    MessageBuilder message(amf3, "onXMPData");
    message.out.stringMember("data", scanner.text());
    return message.finish();
}

// Returns true once a packet has been read. False means either not yet, in which case a later call
// starts again from position 0, or never, in which case m_done is set and further calls return at
// once.
bool XmpScanner::scan(MediaByteStream& stream, const volatile uint8_t* cancel, int64_t knownLength)
{
    if (m_done)
        return false;
    m_text.clear();
    m_found = false;
    int64_t position = 0;
    int64_t end = 0;
    // The size is taken once, here; bytes that arrive during the walk count only at the next call.
    if (!stream.seek(0, kSeekAbsolute, position) || !stream.size(end))
        return false;
    bool moviePassed = false;
    for (;;) {
        // Tested once per box, so a cancelled scan stops at the next box without marking the
        // search as done.
        if (cancel && *cancel)
            return false;
        if (m_found)
            return true;
        // With the file's length known, a walk that gets to its last byte or beyond has seen every
        // box, so the absence of a packet is final.
        if (!stream.tell(position) || (knownLength >= 0 && position >= knownLength - 1)) {
            m_done = true;
            return m_found;
        }
        uint8_t header[16];
        uint64_t count = 0;
        bool whole = stream.read(header, 8, count) && count == 8;
        uint64_t size = uint64_t(header[0]) << 24 | uint64_t(header[1]) << 16 | uint64_t(header[2]) << 8 | header[3];
        uint32_t type = uint32_t(header[4]) << 24 | uint32_t(header[5]) << 16 | uint32_t(header[6]) << 8 | header[7];
        uint64_t headerSize = 8;
        // A size of 1 means that the real size follows the type as 64 bits, making the header 16
        // bytes long. A value with the top bit set does not fit a stream position and ends the
        // search for good.
        if (whole && size == 1) {
            whole = stream.read(header + 8, 8, count) && count == 8;
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = size << 8 | header[i];
            if (whole && int64_t(size) < 0) {
                m_done = true;
                return false;
            }
            headerSize = 16;
        }
        // Either the header has not fully arrived or the box has no stated end. The stream is left
        // at the end measured on entry and m_done stays clear, so the search can be repeated.
        if (!whole || size == 0) {
            int64_t at = 0;
            return stream.seek(end, kSeekAbsolute, at) && m_found;
        }
        // A box smaller than its header would never move the walk on.
        if (size < headerSize || size > uint64_t(INT64_MAX - position)) {
            m_done = true;
            return false;
        }
        int64_t boxEnd = position + int64_t(size);
        if (type == fourCC("moov")) {
            moviePassed = true;
        } else if (type == fourCC("uuid")) {
            // The box is not all here yet, so a later call tries again, unless the known file
            // length shows that it can never be complete.
            if (end < boxEnd) {
                if (knownLength >= 0 && knownLength < boxEnd)
                    m_done = true;
                return false;
            }
            uint8_t identifier[16];
            // This wraps for a box too small to hold the identifier, which is why the size test
            // comes first in the condition below and the limit on rest comes last.
            uint64_t rest = size - headerSize - sizeof identifier;
            if (size >= headerSize + sizeof identifier && stream.read(identifier, sizeof identifier, count)
                && count == sizeof identifier && !std::memcmp(identifier, kXmpUuid, sizeof identifier)
                && rest <= kMaxXmpPayload) {
                std::string text(size_t(rest), '\0');
                if (!stream.read(text.data(), rest, count) || count != rest)
                    return false;
                // Cuts the packet at its first zero byte, dropping any padding after the text.
                text.resize(std::strlen(text.c_str()));
                m_text = std::move(text);
                m_found = true;
            }
        } else if (moviePassed) {
            m_done = true;
            return false;
        }
        // Goes to the box's end whatever was read of it, and updates position for the next round.
        if (!stream.seek(boxEnd, kSeekAbsolute, position))
            return false;
    }
}

} // namespace media
