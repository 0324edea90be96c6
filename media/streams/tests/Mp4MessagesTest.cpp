// The script-data messages built from parsed files, read back as text by a test-side AMF0
// reader (Amf0Dump.h).

#include "Amf0Dump.h"
#include "Mp4TestSupport.h"

#include "media/streams/Mp4Messages.h"

#include <gtest/gtest.h>

namespace {

using namespace mp4test;
using media::Mp4MessageWriter;

// The parser is filled in place and the function returns void, which ASSERT_TRUE needs to be able
// to leave it. The stream is gone when this returns, so whatever a test reads later must come from
// what parse kept in the parser.
void parseFile(media::Mp4Parser& parser, const Bytes& file)
{
    media::ChunkedMemoryStream stream;
    stream.write(file.data.data(), file.data.size());
    ASSERT_TRUE(parser.parse(stream, nullptr, int64_t(file.data.size())));
}

TEST(Mp4Messages, TimedTextSamples)
{
    media::Mp4Parser parser;
    // Movie and track both count 1000 units a second, so the karaoke case's 500, 1000 and 1500
    // read back as 0.5, 1 and 1.5.
    parseFile(parser, movie(track({}), 1000));
    Mp4MessageWriter writer(parser, false);
    // A text sample is a 16-bit byte count, the text, then modifier boxes up to the sample's end.
    Bytes hello = Bytes().u16(5).text("hello");
    // Size 22 is the 8-byte header, a 2-byte record count and one 12-byte record: start, end and
    // font in 16 bits each, face flags and size in 8 bits each, colour in 32. The colour
    // 0xFF0000FF reads back as 4278190335.
    Bytes style = Bytes().u32(22).text("styl").u16(1).u16(0).u16(5).u16(1).u8(1).u8(18).u32(0xFF0000FF);
    struct Case {
        const char* what;
        Bytes sample;
        const char* expected; // Null: no message.
    };
    // Box sizes count their own 8-byte header, so a changed payload needs its size changed too:
    // karaoke is 8 + 4 + 2 + 2 * 8 = 30. Broken boxes differ in outcome: a size of 6, less than a
    // header, or a record running past the sample gives no message at all, while a size of 0 keeps
    // the text and drops what follows.
    const Case cases[] = {
        { "text alone", hello, "\"onTextData\" E{trackid:0,text:\"hello\"}" },
        { "one style record ending at the sample's end", Bytes(hello).add(style),
            "\"onTextData\" "
            "E{trackid:0,text:\"hello\",style:[{startchar:0,endchar:5,fontid:1,facestyleflags:1,fontsize:18,"
            "textcolor:4278190335}]}" },
        { "a style record one byte short",
            Bytes(hello).u32(22).text("styl").u16(1).u16(0).u16(5).u16(1).u8(1).u8(18).u16(0).u8(0), nullptr },
        { "a modifier box of size 6", Bytes(hello).u32(6).text("hclr").u32(0), nullptr },
        { "a box header cut short", Bytes(hello).u32(12), nullptr },
        { "karaoke in seconds of the movie",
            Bytes(hello).u32(30).text("krok").u32(500).u16(2).u32(1000).u16(0).u16(2).u32(1500).u16(2).u16(5),
            "\"onTextData\" "
            "E{trackid:0,text:\"hello\",karaoke:{starttime:0.5,highlight:[{endtime:1,startchar:0,endchar:2},"
            "{endtime:1.5,startchar:2,endchar:5}]}}" },
        { "boxes in order, twice the same, unknown ones passed over",
            Bytes(hello)
                .u32(12)
                .text("hclr")
                .u32(7)
                .u32(12)
                .text("zzzz")
                .u32(0)
                .u32(12)
                .text("drpo")
                .u16(0xFFFE)
                .u16(3)
                .u32(12)
                .text("hclr")
                .u32(9),
            "\"onTextData\" "
            "E{trackid:0,text:\"hello\",highlightcolor:7,dropshadowoffsetx:-2,dropshadowoffsety:3,highlightcolor:9}" },
        { "hypertext",
            Bytes(hello).u32(8 + 4 + 1 + 3 + 1 + 2).text("href").u16(0).u16(5).u8(3).text("a.b").u8(2).text("hi"),
            "\"onTextData\" E{trackid:0,text:\"hello\",hypertext:{startchar:0,endchar:5,url:\"a.b\",alt:\"hi\"}}" },
        { "a size-0 box ends the list", Bytes(hello).u32(0).text("hclr").u32(7),
            "\"onTextData\" E{trackid:0,text:\"hello\"}" },
        { "a text longer than the sample is cut", Bytes().u16(50).text("abc"),
            "\"onTextData\" E{trackid:0,text:\"abc\"}" },
        { "UTF-16 text after a byte-order mark", Bytes().u16(6).u8(0xFE).u8(0xFF).u16(0xE9).u16(0x2603),
            "\"onTextData\" E{trackid:0,text:\"\xC3\xA9\xE2\x98\x83\"}" },
        { "an empty sample", Bytes(), "\"onTextData\" E{trackid:0,text:\"\"}" },
    };
    for (const Case& c : cases) {
        // For the empty sample the pointer may be null and the length is 0; a message with empty
        // text is still expected.
        std::optional<media::Mp4Message> message = writer.buildTextData(0, c.sample.data.data(), c.sample.data.size());
        if (!c.expected) {
            EXPECT_FALSE(message) << c.what;
            continue;
        }
        ASSERT_TRUE(message) << c.what;
        // The whole dump is compared, so the order of the properties and a repeated name count as
        // well as the values.
        EXPECT_EQ(dump(*message), c.expected) << c.what;
    }
    // The file has one track, so index 1 names none and no message is built even for a good
    // sample.
    EXPECT_FALSE(writer.buildTextData(1, hello.data.data(), hello.data.size()));
}

TEST(Mp4Messages, ImageDataCarriesBytesOnlyInAmf3)
{
    media::Mp4Parser parser;
    parseFile(parser, movie(track({})));
    // AMF3 writes a byte array's length as length * 2 + 1 in a variable-length integer: 300 gives
    // 601, above 127, so it takes two bytes. A picture under 64 bytes would exercise only the
    // one-byte form.
    uint8_t picture[300] {};
    EXPECT_EQ(dump(*Mp4MessageWriter(parser, false).buildImageData(0, picture, sizeof picture)),
        "\"onImageData\" E{trackid:0}");
    EXPECT_EQ(dump(*Mp4MessageWriter(parser, true).buildImageData(0, picture, sizeof picture)),
        "amf3 \"onImageData\" E{trackid:0,data:bytes(300)}");
    EXPECT_FALSE(Mp4MessageWriter(parser, true).buildImageData(3, picture, sizeof picture));
}

TEST(Mp4Messages, MetaDataOfABuiltFile)
{
    TrackSpec video;
    // Sync samples are numbered from one. With a delta of 100 at timescale 1000, sample 3 decodes
    // at 0.2 s, and with two samples to a chunk it opens the second chunk, at offset 2000. Those
    // are the seek points expected below.
    video.syncSamples = { 1, 3 };
    // The language packs three 5-bit letters, each less 0x60: 0x15C7 holds 5, 14 and 7, "eng",
    // which becomes the suffix of the tag's name.
    Bytes title = fullBox("titl", 0, Bytes().u16(0x15C7).text("Titration"));
    // Two 32-bit words precede the picture's bytes and are not part of it, so "ab" reads back as
    // bytes(2).
    auto cover = [](const char* bytes) { return box("data", Bytes().u32(13).u32(0).text(bytes)); };
    Bytes list = box("covr", Bytes().add(cover("ab")).add(cover("cde")));
    // track returns a finished box, so add puts udta after it, as its sibling in the movie box and
    // not as its child.
    Bytes file = movie(track(video).add(box("udta", Bytes().add(title).add(fullBox("meta", 0, box("ilst", list))))));
    media::Mp4Parser parser;
    parseFile(parser, file);
    // The frame rate is the timescale over the delta, 1000 / 100 = 10.
    std::string common = "duration:1,moovposition:" + std::to_string(parser.moovPosition())
        + ",width:640,height:480,videocodecid:\"avc1\",avcprofile:66,avclevel:30,videoframerate:10,"
          "seekpoints:[{time:0,offset:1000},{time:0.2,offset:2000}],";
    std::string trackInfo
        = "trackinfo:[{length:1000,timescale:1000,language:\"eng\",sampledescription:[{sampletype:\"avc1\"}]}]";
    // AMF0 carries no picture bytes: each of the two covers leaves its own covr entry with the
    // value 0.
    EXPECT_EQ(dump(Mp4MessageWriter(parser, false).buildMetaData()),
        "\"onMetaData\" E{" + common + "tags:E{titl-eng:\"Titration\",covr:0,covr:0}," + trackInfo + "}");
    // In AMF3 the two pictures of one item are one array of byte arrays.
    EXPECT_EQ(dump(Mp4MessageWriter(parser, true).buildMetaData()),
        "amf3 \"onMetaData\" E{" + common + "tags:E{titl-eng:\"Titration\",covr:[bytes(2),bytes(3)]}," + trackInfo
            + "}");

    // Without tags, chapters or rates none of the three is written.
    media::Mp4Parser plain;
    parseFile(plain, movie(track({})));
    std::string text = dump(Mp4MessageWriter(plain, false).buildMetaData());
    EXPECT_EQ(text.find("tags"), std::string::npos);
    EXPECT_EQ(text.find("chapters"), std::string::npos);
    EXPECT_EQ(text.find("progressivedownloadinfo"), std::string::npos);
    // This shows that the dump has content, without which the three absences above would prove
    // nothing.
    EXPECT_NE(text.find("trackinfo"), std::string::npos);
}

TEST(Mp4Messages, MetaDataGuardsZeroDeltasAndLeavesIncompleteTracksOut)
{
    TrackSpec stillFrame;
    // Four samples of delta 0 would make the frame rate a division by zero, so the property is
    // left out.
    stillFrame.timeToSample = { { 4, 0 } };
    TrackSpec noTimescale;
    noTimescale.timescale = 0;
    media::Mp4Parser parser;
    parseFile(parser, movie(track(stillFrame).add(track(noTimescale))));
    std::string text = dump(Mp4MessageWriter(parser, false).buildMetaData());
    EXPECT_EQ(text.find("videoframerate"), std::string::npos) << text;
    // The second search starts one past the first match, so it finds only a repeat: the track
    // without a timescale must not add its own width.
    EXPECT_EQ(text.find("width:640", text.find("width:640") + 1), std::string::npos) << text;
    // That track is still listed, with length 0 although its media header gives a duration of
    // 1000.
    EXPECT_NE(text.find("{length:0,timescale:0,"), std::string::npos) << text;

    // A movie timescale of 0 divides nothing: chapter times count in 100 ns whatever it is.
    Bytes chapters
        = box("chpl", Bytes().u8(0).zeros(3).u8(2).u64(0).u8(4).text("Heat").u64(50000000).u8(4).text("Cool"));
    media::Mp4Parser unscaled;
    // The 0 goes only into the movie header; the track keeps its timescale of 1000. The second
    // chapter's 50000000 units of 100 ns are 5 s.
    parseFile(unscaled, movie(track({}).add(box("udta", chapters)), 0));
    text = dump(Mp4MessageWriter(unscaled, false).buildMetaData());
    EXPECT_NE(text.find("chapters:[{time:0,title:\"Heat\"},{time:5,title:\"Cool\"}]"), std::string::npos) << text;
}

TEST(Mp4Messages, MetaDataOfFfmpegFiles)
{
    media::Mp4Parser parser;
    parseFile(parser, Bytes { readFile(fixture("chapters_text.mp4")) });
    std::string text = dump(Mp4MessageWriter(parser, false).buildMetaData());
    // ffprobe -show_chapters gives 0 and 1 s; the tags are ffmpeg's item list.
    EXPECT_NE(text.find("chapters:[{time:0,title:\"Opening\"},{time:1,title:\"Reaction\"}]"), std::string::npos)
        << text;
    // The tag type's first byte, 0xA9, appears in the message as its two-byte UTF-8 form, C2 A9.
    EXPECT_NE(text.find("\xC2\xA9nam:\"Bench test\""), std::string::npos) << text;
    EXPECT_NE(text.find("trkn:[3,7]"), std::string::npos) << text;
    EXPECT_NE(text.find("sampletype:\"tx3g\",displayflags:"), std::string::npos) << text;
    EXPECT_NE(text.find("fonttable:[{fontid:1,fontname:\"Arial\"}]"), std::string::npos) << text;

    media::Mp4Parser avc;
    parseFile(avc, Bytes { readFile(fixture("avc_aac.mp4")) });
    text = dump(Mp4MessageWriter(avc, false).buildMetaData());
    for (const char* part : { "width:320,height:240,videocodecid:\"avc1\"", "audiocodecid:\"mp4a\"", "aacaot:2",
             "videoframerate:25", "audiosamplerate:44100,audiochannels:1" })
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    // The seek points are ffprobe's key frames.
    std::ifstream packets(fixture("avc_aac.packets"));
    std::string seekPoints = "seekpoints:[";
    int stream, key;
    int64_t pts, dts, pos, size, shown;
    bool first = true;
    // Every column has to be read, used or not, or the next packet would start in the wrong field.
    while (packets >> stream >> pts >> dts >> pos >> size >> key >> shown) {
        if (stream != 0 || !key)
            continue;
        std::ostringstream point;
        point.precision(12);
        // Stream 0 counts 12800 units a second, so at 25 frames a second one frame is 512 units,
        // or 0.04 s. The text matches only while dump prints numbers the same way, hence the
        // precision set above.
        point << (first ? "" : ",") << "{time:" << double(dts) / 12800 << ",offset:" << pos << "}";
        seekPoints += point.str();
        first = false;
    }
    // The closing bracket makes the match cover the whole list, so an extra seek point at the end
    // fails too.
    EXPECT_NE(text.find(seekPoints + "]"), std::string::npos) << seekPoints << " in " << text;
}

TEST(Mp4Messages, XmpPacketBeforeOrDirectlyAfterTheMovieBox)
{
    // A uuid box starts with a 16-byte identifier, here the four words that mark XMP; the packet
    // is the text after it.
    Bytes xmp
        = box("uuid", Bytes().u32(0xBE7ACFCB).u32(0x97A942E8).u32(0x9C719994).u32(0x91E3AFAC).text("<x:xmpmeta/>"));
    // The same box type under another identifier, which the scan must step over without ending.
    Bytes other = box("uuid", Bytes().zeros(16).text("not this"));
    Bytes head = box("ftyp", Bytes().text("isom").u32(0));
    Bytes moov = box("moov", movieHeader());
    Bytes mdat = box("mdat", Bytes().zeros(16));
    struct Case {
        const char* what;
        Bytes file;
        bool found;
    };
    // Media data after the movie box ends the search, while a foreign uuid box does not.
    const Case cases[] = {
        { "before the movie box", Bytes(head).add(xmp).add(moov), true },
        { "directly after it", Bytes(head).add(moov).add(xmp), true },
        { "after another uuid box after it", Bytes(head).add(moov).add(other).add(xmp), true },
        { "after media data after it", Bytes(head).add(moov).add(mdat).add(xmp), false },
        { "none", Bytes(head).add(moov), false },
    };
    for (const Case& c : cases) {
        media::ChunkedMemoryStream stream;
        stream.write(c.file.data.data(), c.file.data.size());
        media::XmpScanner scanner;
        EXPECT_EQ(scanner.scan(stream, nullptr, int64_t(c.file.data.size())), c.found) << c.what;
        // The message is built only after a successful scan, and holds the packet without the 16
        // identifier bytes.
        if (c.found)
            EXPECT_EQ(dump(media::buildXmpData(scanner, false)), "\"onXMPData\" E{data:\"<x:xmpmeta/>\"}") << c.what;
    }
}

} // namespace
