// Image and sound loads as movies: the files come from Pillow and ffmpeg at build time
// (tests/media/make_media_fixtures.py), with ffprobe's frame counts beside them.
#include "movie/MovieWriter.h"
#include "movie/tests/MovieTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace movie::testing {
namespace {

// What the two numbers mean depends on the kind of file. The bytes are empty when a listed file
// could not be read.
struct MediaFile {
    std::vector<uint8_t> bytes;
    int32_t first { 0 }; // width, or frames
    int32_t second { 0 }; // height, or sample rate
};

// The fixture files by name, with what media.txt says of them.
const std::map<std::string, MediaFile>& mediaFiles()
{
    // The files are read on the first call and kept until the program ends, so pointers to entries
    // stay valid between tests.
    static const std::map<std::string, MediaFile> files = [] {
        std::map<std::string, MediaFile> loaded;
        std::ifstream list(std::string(GLIMT_MEDIA_DIR) + "/media.txt");
        std::string line;
        // Without media.txt this loop does not run, the map is empty, and every lookup gives null.
        while (std::getline(list, line)) {
            std::istringstream fields(line);
            std::string name, kind;
            MediaFile file;
            // The kind is read only to get past it to the two numbers.
            fields >> name >> kind >> file.first >> file.second;
            std::ifstream in(std::string(GLIMT_MEDIA_DIR) + "/" + name, std::ios::binary);
            file.bytes.assign(std::istreambuf_iterator<char>(in), {});
            loaded[name] = file;
        }
        return loaded;
    }();
    return files;
}

// Null means the list does not name the file. Tests of files that need an outside encoder skip
// themselves on it, while the image tests that need no such tool fail.
const MediaFile* mediaFile(const std::string& name)
{
    auto found = mediaFiles().find(name);
    return found == mediaFiles().end() ? nullptr : &found->second;
}

// The tag codes of a loaded movie's body, in order.
std::vector<int> tagCodes(const ScriptPlayer& movie)
{
    MovieStreamParser reader;
    reader.attachData(movie.movieData(), movie.firstTagPos(), movie.fileLength());
    std::vector<int> codes;
    // A negative code ends the walk. getTag leaves the reader at the start of the body, so the
    // jump to the tag's end is needed to keep body bytes from being read as the next tag's header.
    for (int code; (code = reader.getTag(movie.fileLength())) >= 0;) {
        codes.push_back(code);
        reader.setPos(reader.tagEnd());
    }
    return codes;
}

// The body of the first tag of a code.
std::vector<uint8_t> tagBody(const ScriptPlayer& movie, int wanted)
{
    MovieStreamParser reader;
    reader.attachData(movie.movieData(), movie.firstTagPos(), movie.fileLength());
    for (int code; (code = reader.getTag(movie.fileLength())) >= 0;) {
        // Returns a copy, which stays usable after the movie is gone.
        if (code == wanted)
            return std::vector<uint8_t>(movie.movieData() + reader.pos(), movie.movieData() + reader.tagEnd());
        reader.setPos(reader.tagEnd());
    }
    // A missing tag and a tag without a body look the same to the caller, which is why a test
    // checks the size before it indexes.
    return {};
}

// A media load fed in blocks (0: whole) and ended.
struct MediaLoad {
    RecordingPlayer player;
    PlayerContext context;
    ScriptPlayer movie;

    MediaLoad(const std::vector<uint8_t>& bytes, size_t chunk, uint32_t loadFlags, bool scriptLoader,
        uint32_t version)
        : context(player.context())
        , movie(&context)
    {
        movie.setRoot(true);
        movie.setLoadFlags(loadFlags);
        // The media settings have to be in place before the first block, as the load turns into a
        // movie while data arrives. The 1.0 is the deblocking value found again in the bitmap tag.
        movie.setMediaLoad(scriptLoader, 1.0, version, nullptr);
        size_t step = chunk ? chunk : bytes.size();
        for (size_t pos = 0; pos < bytes.size(); pos += step)
            movie.dataArrived(bytes.data() + pos, int32_t(std::min(step, bytes.size() - pos)), pos == 0);
        movie.dataEnded();
        movie.streamComplete(true);
    }
};

TEST(MovieWriter, RectanglesTagsAndEdgesAsTheParserReadsThem)
{
    MovieWriter writer;
    // A largest coordinate of 200 still takes 15-bit fields: 9 bytes.
    writer.putRect(foundation::SRECT { 0, 200, 0, 200 });
    // The field width takes 5 bits and the four fields 15 each: 65 bits, rounded up to 9 bytes.
    EXPECT_EQ(writer.length(), 9u);
    // 70000 lies above 65535, so with its sign it needs 18 bits, more than the usual smallest
    // field.
    writer.putRect(foundation::SRECT { -70000, 70000, 0, 1 });
    writer.beginTag(1, false);
    writer.finishTag();
    writer.beginTag(21, true);
    // This is the place of the long form's length and no part of the body: the reader takes it in
    // with the tag header and finds only the 7 after it.
    writer.putU32(0);
    writer.putU16(7);
    writer.finishTag();
    // The second argument picks the axis and is true only for the negative delta. That delta is
    // too long for one edge, so three calls yield five edges.
    for (int32_t delta : { 5, -70000, 0x7FFF })
        writer.putStraightEdge(delta, delta < 0);
    // Writes out the last, partly filled byte, which the final edge would otherwise lose.
    writer.flushBits();

    MovieStreamParser reader;
    reader.attachData(writer.data(), 0, int32_t(writer.length()));
    foundation::SRECT rect;
    reader.getRect(rect);
    EXPECT_EQ(rect.xmax, 200);
    reader.getRect(rect);
    EXPECT_EQ(rect.xmin, -70000);
    EXPECT_EQ(rect.xmax, 70000);
    EXPECT_EQ(rect.ymax, 1);
    EXPECT_EQ(reader.getTag(int32_t(writer.length())), 1);
    // A tag without a body ends where its body would start.
    EXPECT_EQ(reader.tagEnd(), reader.pos());
    EXPECT_EQ(reader.getTag(int32_t(writer.length())), 21);
    EXPECT_EQ(reader.getWord(), 7);
    EXPECT_EQ(reader.pos(), reader.tagEnd());
    // The edges: 5; -70000 as -32767, -32767, -4466; 32767.
    std::vector<int32_t> deltas;
    // The edges start on a fresh byte, so any bits left over from earlier reads must be dropped
    // first.
    reader.initBits();
    for (int i = 0; i < 5; i++) {
        // Two set bits mark an edge record that is straight. The next four hold the field width
        // less two, and then a clear bit says the line runs along one axis.
        EXPECT_EQ(reader.getBits(2), 3u);
        int bits = int(reader.getBits(4)) + 2;
        EXPECT_EQ(reader.getBits(1), 0u);
        // The axis bit is skipped, as only the lengths are compared.
        reader.getBits(1);
        deltas.push_back(reader.getSBits(bits));
    }
    EXPECT_EQ(deltas, (std::vector<int32_t> { 5, -32767, -32767, -4466, 32767 }));
    EXPECT_FALSE(reader.hasError());
}

TEST(MovieWriter, TheRingBufferDropsWhatDoesNotFitAndWraps)
{
    RingBuffer ring(8);
    const uint8_t bytes[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    // A write that does not fit is refused as a whole; no part of the nine bytes is stored.
    EXPECT_FALSE(ring.write(bytes, 9));
    EXPECT_TRUE(ring.write(bytes, 6));
    uint8_t out[8] {};
    EXPECT_TRUE(ring.read(out, 4, true));
    // Bytes 5 and 6 are still unread. The three new ones go to places 6, 7 and 0, so this write
    // wraps round the end.
    EXPECT_TRUE(ring.write(bytes + 6, 3));
    // Five of the eight places are taken, and four bytes do not fit into the three left.
    EXPECT_FALSE(ring.write(bytes, 4));
    EXPECT_EQ(ring.unread(), 5);
    EXPECT_TRUE(ring.peek(out, 1, 4));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t> { 6, 7, 8, 9 }));
    // Skipping two of the five unread bytes leaves three, one short of the four asked for.
    EXPECT_FALSE(ring.peek(out, 2, 4));
}

TEST(MediaMovies, APngForAScriptLoaderBecomesABitmapPlacedOnFrameOne)
{
    const MediaFile* png = mediaFile("png_100x50.png");
    ASSERT_TRUE(png && !png->bytes.empty());
    // Single bytes and blocks of seven split the file's signature and headers across calls. The
    // movie must come out the same as from one whole block.
    for (size_t chunk : { size_t(1), size_t(7), size_t(4096), size_t(0) }) {
        MediaLoad load(png->bytes, chunk, 0, true, 10);
        ScriptPlayer& movie = load.movie;
        EXPECT_EQ(movie.dataKind(), DataPng) << chunk;
        ASSERT_EQ(movie.loadError(), LoadError::None) << chunk;
        EXPECT_EQ(movie.contentVersion(), 10u);
        // Frame sizes are in twips, 20 to the pixel: 100 × 50 pixels become 2000 × 1000.
        EXPECT_EQ(movie.frameRect().xmax, 2000);
        EXPECT_EQ(movie.frameRect().ymax, 1000);
        EXPECT_EQ(movie.frameCount(), 1);
        EXPECT_DOUBLE_EQ(movie.frameRate(), 12);
        EXPECT_EQ(tagCodes(movie), (std::vector<int> { 69, 90, 85, 1 })) << chunk;
        EXPECT_EQ(movie.fileAttributes() & 0x08, 0x08u);
        std::vector<uint8_t> bitmap = tagBody(movie, 90);
        ASSERT_GE(bitmap.size(), 8u);
        // The body is a 2-byte id, this 4-byte offset, 2 bytes of deblocking, then the image. The
        // cast keeps the top byte from being shifted into the sign bit of an int.
        uint32_t alphaOffset = bitmap[2] | bitmap[3] << 8 | bitmap[4] << 16 | uint32_t(bitmap[5]) << 24;
        // The offset counts from the byte after itself, so it spans the 2 deblocking bytes and the
        // image, and points to where the image ends.
        EXPECT_EQ(alphaOffset, png->bytes.size() + 2);
        EXPECT_EQ(bitmap[6] | bitmap[7] << 8, 256); // deblocking 1.0
        EXPECT_TRUE(std::equal(png->bytes.begin(), png->bytes.end(), bitmap.begin() + 8));
        SCharacter* character = movie.findCharacter(1);
        ASSERT_NE(character, nullptr);
        EXPECT_EQ(character->type, CharacterType::Bitmap);
        EXPECT_EQ(load.player.countEvents("place"), 1);
        EXPECT_TRUE(load.player.placed.back().flags & PlaceRecord::bitmapFlag);
        EXPECT_FALSE(load.player.terminating);
    }
}

TEST(MediaMovies, LegacyImagesBecomeARectangleFilledWithTheBitmap)
{
    // Holds the version asked for and the version the movie gets. Asking for 5 gives 6, while 8 to
    // 10 stay as they are. The fill type goes with it: 0x41 for the movie of version 6, 0x43 for
    // the later ones.
    struct Case {
        const char* file;
        uint32_t version;
        uint32_t movieVersion;
        uint8_t fillType;
    };
    static const Case cases[] = {
        { "jpeg_64x32.jpg", 8, 8, 0x43 },
        { "jpeg_64x32.jpg", 5, 6, 0x41 },
        { "gif_40x30.gif", 9, 9, 0x43 },
        { "png_2000x10.png", 10, 10, 0x43 },
    };
    for (const Case& c : cases) {
        const MediaFile* file = mediaFile(c.file);
        ASSERT_TRUE(file && !file->bytes.empty()) << c.file;
        // Passing false for the script loader is what selects the shape form, with its own place
        // tag, over the bitmap form of the test before.
        MediaLoad load(file->bytes, 4096, 0, false, c.version);
        ScriptPlayer& movie = load.movie;
        ASSERT_EQ(movie.loadError(), LoadError::None) << c.file;
        EXPECT_EQ(movie.contentVersion(), c.movieVersion) << c.file;
        EXPECT_EQ(tagCodes(movie), (std::vector<int> { 21, 2, 26, 1 })) << c.file;
        std::vector<uint8_t> bitmap = tagBody(movie, 21);
        // The first letter of the file name stands for the format, so a new case must keep to that
        // naming.
        bool jpeg = c.file[0] == 'j';
        std::vector<uint8_t> expected { 1, 0 };
        // Only a JPEG gets an end-of-image and a start-of-image marker between the id and its own
        // data. The other formats follow the id directly.
        if (jpeg)
            expected.insert(expected.end(), { 0xFF, 0xD9, 0xFF, 0xD8 });
        expected.insert(expected.end(), file->bytes.begin(), file->bytes.end());
        EXPECT_EQ(bitmap, expected) << c.file;
        std::vector<uint8_t> shape = tagBody(movie, 2);
        // Id, a 9 to 17 byte rectangle, then the fill count and the first fill's type.
        MovieStreamParser reader;
        // Starts at 2 to step over the shape's id.
        reader.attachData(shape.data(), 2, int32_t(shape.size()));
        foundation::SRECT bounds;
        reader.getRect(bounds);
        // For the 64 × 32 image this is 1280 × 640 twips.
        EXPECT_EQ(bounds.xmax, file->first * 20) << c.file;
        EXPECT_EQ(bounds.ymax, file->second * 20) << c.file;
        EXPECT_EQ(reader.getByte(), 2);
        EXPECT_EQ(reader.getByte(), c.fillType) << c.file;
        SCharacter* character = movie.findCharacter(2);
        ASSERT_NE(character, nullptr) << c.file;
        EXPECT_EQ(character->type, CharacterType::Shape);
        ASSERT_EQ(load.player.placed.size(), 2u) << c.file; // the root, then the shape
        const PlaceRecord& placed = load.player.placed.back();
        EXPECT_EQ(placed.character, character);
        // The place tag carries no matrix flag: the image's top left corner is at the origin.
        EXPECT_EQ(placed.matrix.tx, 0) << c.file;
        EXPECT_EQ(placed.matrix.ty, 0) << c.file;
        EXPECT_FALSE(load.player.terminating) << c.file;
    }
}

TEST(MediaMovies, AJpegXrImageFromTheReferenceEncoderBecomesABitmap)
{
    const MediaFile* jxr = mediaFile("jxr_48x24.jxr");
    if (!jxr)
        GTEST_SKIP() << "no JxrEncApp when the fixtures were made";
    MediaLoad load(jxr->bytes, 7, 0, true, 10);
    EXPECT_EQ(load.movie.dataKind(), DataJpegXr);
    ASSERT_EQ(load.movie.loadError(), LoadError::None);
    EXPECT_EQ(load.movie.frameRect().xmax, 48 * 20);
    EXPECT_EQ(load.movie.frameRect().ymax, 24 * 20);
    EXPECT_EQ(tagCodes(load.movie), (std::vector<int> { 69, 90, 85, 1 }));
}

TEST(MediaMovies, AnUndecodableImageMakesNoMovie)
{
    const MediaFile* png = mediaFile("png_100x50.png");
    ASSERT_TRUE(png);
    // Twenty bytes hold the 8-byte signature, the first chunk's length and type, and the width,
    // but not the height. The kind is recognised and the size is not.
    std::vector<uint8_t> truncated(png->bytes.begin(), png->bytes.begin() + 20);
    MediaLoad load(truncated, 0, 0, true, 10);
    EXPECT_EQ(load.movie.dataKind(), DataPng);
    // With no size there is no movie to build: the length stays at -1 and the player is never
    // started.
    EXPECT_EQ(load.movie.fileLength(), -1);
    EXPECT_EQ(load.player.started, 0);
}

TEST(MediaMovies, AnMp3EventSoundBecomesASoundOfTheSamplesFfprobeCounts)
{
    for (const char* name : { "sine_44k.mp3", "sine_22k.mp3" }) {
        const MediaFile* mp3 = mediaFile(name);
        if (!mp3)
            GTEST_SKIP() << "no ffmpeg when the fixtures were made";
        MediaLoad load(mp3->bytes, 7, 0x1000, false, 10);
        EXPECT_EQ(load.movie.dataKind(), DataEventSound) << name;
        // The whole file becomes one sound tag, with no frame of its own to show.
        EXPECT_EQ(tagCodes(load.movie), (std::vector<int> { 1022 })) << name;
        SCharacter* sound = load.movie.findCharacter(1);
        ASSERT_NE(sound, nullptr) << name;
        EXPECT_EQ(sound->type, CharacterType::Sound);
        const SoundDescriptor& descriptor = sound->typeData.sound;
        EXPECT_EQ(descriptor.formatFlags, 0x2F);
        // An MP3 frame holds 1152 samples at rates from 32000 Hz up and 576 below.
        int32_t perFrame = mp3->second >= 32000 ? 1152 : 576;
        // Samples are counted at 44100 Hz whatever the file's rate. At 22050 Hz a frame of 576
        // samples counts 44100 / 22050 × 576 = 1152.
        EXPECT_EQ(descriptor.sampleCount, uint32_t(std::llround(44100.0 / mp3->second * mp3->first * perFrame))) << name;
        EXPECT_EQ(descriptor.samplesLength, int32_t(mp3->bytes.size())) << name;

        // A last frame cut short still counts; the walk never reads past the data.
        std::vector<uint8_t> cut(mp3->bytes.begin(), mp3->bytes.end() - 100);
        // The missing 100 bytes come off the last frame, whose header is still there, so the
        // sample count must not change.
        MediaLoad shortLoad(cut, 0, 0x1000, false, 10);
        SCharacter* shortSound = shortLoad.movie.findCharacter(1);
        ASSERT_NE(shortSound, nullptr) << name;
        EXPECT_EQ(shortSound->typeData.sound.sampleCount, descriptor.sampleCount) << name;
    }
}

TEST(MediaMovies, AStreamingMp3GivesOneFrameForEachFrameFfprobeCountsWhateverItsBlocks)
{
    const MediaFile* mp3 = mediaFile("sine_44k.mp3");
    if (!mp3)
        GTEST_SKIP() << "no ffmpeg when the fixtures were made";
    // Frame headers fall across block borders in the small sizes; the count of frames must not
    // depend on that.
    for (size_t chunk : { size_t(1), size_t(7), size_t(4096), size_t(0) }) {
        MediaLoad load(mp3->bytes, chunk, 0x800, false, 10);
        ScriptPlayer& movie = load.movie;
        EXPECT_EQ(movie.dataKind(), DataStreamingSound) << chunk;
        ASSERT_EQ(movie.loadError(), LoadError::None) << chunk;
        EXPECT_EQ(movie.streamedSoundFrames(), mp3->first) << chunk;
        EXPECT_EQ(movie.frameCount(), mp3->first) << chunk;
        EXPECT_EQ(movie.framesLoaded(), ScriptPlayer::allFramesLoaded) << chunk;
        std::vector<int> codes = tagCodes(movie);
        // Tag 1 ends a movie frame, so there is one for every MP3 frame.
        EXPECT_EQ(std::count(codes.begin(), codes.end(), 1), mp3->first) << chunk;
        // The first frame also has its silence.
        EXPECT_EQ(std::count(codes.begin(), codes.end(), 19), mp3->first + 1) << chunk;
        EXPECT_EQ(codes.front(), 18);
        // A streamed sound becomes a version 6 movie, although 10 was asked for.
        EXPECT_EQ(movie.contentVersion(), 6u);
        // 1152 samples at 44.1 kHz last 26.1 ms.
        EXPECT_NEAR(movie.frameInterval(), 1152 * 1000.0 / 44100, 1e-9) << chunk;
        EXPECT_FALSE(load.player.terminating) << chunk;
    }
}

// A sound loaded as a stream plays from the block of its first MP3 frame once its timeline is
// there; its read-ahead reads on a buffer time (5 s here) after the first frame came, stops
// where the data ends for now and waits a buffer time again, reads the rest at once when it has
// all come, and ends with the data (the movie has no end tag).
TEST(MediaMovies, AStreamedSoundReadsOnABufferTimeAfterItRanDryAndEndsWithItsData)
{
    const MediaFile* mp3 = mediaFile("sine_44k.mp3");
    if (!mp3)
        GTEST_SKIP() << "no ffmpeg when the fixtures were made";
    RecordingPlayer player;
    player.clock = 1000;
    PlayerContext context = player.context();
    ScriptPlayer movie(&context);
    movie.setLoadFlags(ScriptPlayer::streamingSoundLoadFlag);
    size_t half = mp3->bytes.size() / 2;
    // Only half the data comes, and its end is not announced, so the stream can run dry without
    // being finished.
    movie.dataArrived(mp3->bytes.data(), int32_t(half), true);
    ASSERT_GT(movie.streamedSoundFrames(), 2);
    // The wait is counted from this stamp, the clock at the first frame: 1000 + 5000 = 6000.
    EXPECT_EQ(movie.streamStopStamp(), 1000);
    // Starting the sound may take more than one step of the timeline. The limit of three keeps a
    // stream that does not start from looping forever.
    for (int step = 0; step < 3 && !(movie.soundStream() && movie.soundStream()->channelActive); ++step)
        movie.advance(1);
    SoundStreamState* state = movie.soundStream();
    ASSERT_NE(state, nullptr);
    ASSERT_TRUE(state->channelActive);
    EXPECT_EQ(player.countEvents("stream"), 1);

    player.clock = 5999;
    // 4999 ms have passed, one short of the buffer time; at 6000 the wait is over.
    EXPECT_FALSE(movie.streamReadAhead());
    player.clock = 6000;
    int32_t frames = 0;
    // Each true is one more frame read. The loop stops when the data at hand is used up.
    while (movie.streamReadAhead())
        ++frames;
    EXPECT_GE(frames, movie.streamedSoundFrames() - 1);
    // Running dry sets a new stamp, so the next read is due at 11000 and is still refused at
    // 10999.
    EXPECT_EQ(movie.streamStopStamp(), 6000);
    EXPECT_FALSE(state->ended);
    player.clock = 10999;
    EXPECT_FALSE(movie.streamReadAhead());

    movie.dataArrived(mp3->bytes.data() + half, int32_t(mp3->bytes.size() - half), false);
    movie.dataEnded();
    movie.streamComplete(true);
    // The clock is still at 10999, so these reads show that the end of the data lifts the wait.
    // The second condition leaves the loop at the sound's end.
    while (movie.streamReadAhead() && !state->ended)
        ++frames;
    EXPECT_TRUE(state->ended);
    // Every frame read: the first frame's blocks follow the head's frame.
    EXPECT_EQ(state->streamFrame, mp3->first - 1);
    EXPECT_FALSE(movie.streamReadAhead());
    EXPECT_FALSE(player.terminating);
}

TEST(MediaMovies, AnOversizedFrameIsSkippedAndTheStreamResynchronises)
{
    const MediaFile* mp3 = mediaFile("sine_44k.mp3");
    if (!mp3)
        GTEST_SKIP() << "no ffmpeg when the fixtures were made";
    // A header of a 1440-byte frame (320 kbit/s at 32 kHz), zeros, and the sound from byte 500:
    // the 1050 bytes skipped take the sound's first frames with them.
    const size_t soundStart = 500;
    std::vector<uint8_t> stream(soundStart, 0);
    const uint8_t oversized[] = { 0xFF, 0xFB, 0xE8, 0xC4 };
    std::copy(oversized, oversized + 4, stream.begin());
    ASSERT_EQ(ScriptPlayer::mp3FrameLength(stream.data()), 1440);
    stream.insert(stream.end(), mp3->bytes.begin(), mp3->bytes.end());
    int32_t expected = 0;
    // Steps from header to header, so the file must start with a frame and hold nothing else
    // between frames. Requiring four bytes keeps the last header read inside the data. A frame
    // counts if it starts at 550 or later, as 500 + 550 = 1050.
    for (size_t pos = 0; pos + 4 <= mp3->bytes.size(); pos += size_t(ScriptPlayer::mp3FrameLength(&mp3->bytes[pos])))
        expected += soundStart + pos >= 1050;
    // Makes sure the skip really costs some frames; otherwise the final comparison would prove
    // nothing.
    ASSERT_LT(expected, mp3->first);

    RecordingPlayer player;
    PlayerContext context = player.context();
    ScriptPlayer movie(&context);
    movie.setLoadFlags(0x800);
    // The sound is recognised from two frames of its own; the stream then carries on.
    std::vector<uint8_t> lead(mp3->bytes.begin(), mp3->bytes.begin() + 418);
    // The 418 bytes must hold two frames and no third; the check on the count below depends on it.
    movie.dataArrived(lead.data(), int32_t(lead.size()), true);
    int32_t before = movie.streamedSoundFrames();
    EXPECT_EQ(before, 2);
    movie.dataArrived(stream.data(), int32_t(stream.size()), false);
    movie.dataEnded();
    // The two frames of the lead are taken off, which leaves those found after the skipped bytes.
    EXPECT_EQ(movie.streamedSoundFrames() - before, expected);
}

} // namespace
} // namespace movie::testing
