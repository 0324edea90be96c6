/*
 * Loads fixture and hand-built movies through ScriptPlayer and checks the movie's state together
 * with what a recording player was told. LoadedMovie feeds one byte vector in blocks of a chosen
 * size; tests that need settings before the first byte, or checks between blocks, drive a
 * ScriptPlayer by hand. Many tests repeat the same expectations over several block sizes, because
 * parsing state has to survive a cut inside a header, a tag or compressed data. Options such as
 * response headers, load flags and holds are set before the data, since the first block can
 * already start or refuse the movie.
 */
#include "movie/tests/MovieTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace movie {
namespace {

using testing::LoadedMovie;
using testing::readMovie;

// Copies out dataLength() bytes, so whole movies can be compared with == and the copy stays usable
// after the movie is gone.
std::vector<uint8_t> movieBytes(const ScriptPlayer& movie)
{
    return { movie.movieData(), movie.movieData() + movie.dataLength() };
}

TEST(MovieLoading, ChunkingChangesNothing)
{
    const std::vector<uint8_t> plain = readMovie("basic_none");
    // The last comparison of this test starts at byte 4 of this fixture, so a missing or tiny file
    // has to stop the test here.
    ASSERT_GT(plain.size(), 100u);
    for (const char* name : { "basic_none", "basic_zlib", "basic_lzma", "script", "stream" }) {
        const std::vector<uint8_t> bytes = readMovie(name);
        ASSERT_FALSE(bytes.empty()) << name;
        LoadedMovie whole(bytes, 0);
        ASSERT_EQ(whole.movie->loadError(), LoadError::None) << name;
        EXPECT_TRUE(whole.movie->allDataArrived()) << name;
        EXPECT_EQ(whole.movie->framesLoaded(), ScriptPlayer::allFramesLoaded) << name;
        // The compressed fixtures must show 'F' too: the stored movie carries the signature of the
        // uncompressed form, whatever container it came in.
        EXPECT_EQ(whole.movie->movieData()[0], 'F') << name;
        for (size_t chunk : { 1, 7, 4096 }) {
            LoadedMovie chunked(bytes, chunk);
            EXPECT_EQ(chunked.movie->loadError(), LoadError::None) << name << " " << chunk;
            EXPECT_EQ(movieBytes(*chunked.movie), movieBytes(*whole.movie)) << name << " " << chunk;
            EXPECT_EQ(chunked.movie->bytesReceived(), static_cast<int64_t>(bytes.size()));
            EXPECT_EQ(chunked.movie->framesLoaded(), ScriptPlayer::allFramesLoaded);
            // One start however many blocks deliver the movie; starting again for a later block
            // would show up as a larger count.
            EXPECT_EQ(chunked.player.started, 1) << name << " " << chunk;
            // Frames are counted as they arrive: never more than the movie has, never backwards.
            int32_t previous = -1;
            // Starting from -1 accepts blocks that end before the first frame is complete. The
            // final allFramesLoaded goes through the same comparison, so its value must not be
            // lower than a real frame count.
            for (int32_t frames : chunked.framesLoadedAfterEachBlock) {
                EXPECT_GE(frames, previous) << name << " " << chunk;
                EXPECT_TRUE(frames <= whole.movie->frameCount() || frames == ScriptPlayer::allFramesLoaded);
                previous = frames;
            }
        }
    }
    // Every container decompresses to the same movie.
    LoadedMovie zlib(readMovie("basic_zlib"), 0);
    LoadedMovie lzma(readMovie("basic_lzma"), 0);
    EXPECT_EQ(movieBytes(*zlib.movie), plain);
    std::vector<uint8_t> fromLzma = movieBytes(*lzma.movie);
    ASSERT_EQ(fromLzma.size(), plain.size());
    // Only the first four bytes, signature and version, are left out; the length field and all
    // that follows must match the plain movie. The size assertion above keeps std::equal inside
    // plain.
    EXPECT_TRUE(std::equal(fromLzma.begin() + 4, fromLzma.end(), plain.begin() + 4));
}

TEST(MovieLoading, FrameHeader)
{
    // Blocks of 7 bytes cut through the 8-byte header, so the fields below are put together from
    // pieces.
    LoadedMovie loaded(readMovie("basic_zlib"), 7);
    const ScriptPlayer& movie = *loaded.movie;
    EXPECT_EQ(movie.contentVersion(), 10u);
    EXPECT_EQ(movie.frameRect(), (foundation::SRECT { 0, 4000, 0, 2000 }));
    EXPECT_EQ(movie.frameRate(), 24.0);
    EXPECT_EQ(movie.frameCount(), 3);
    // The player is told pixels and tenths of a frame: 4000 / 20 = 200 wide, 2000 / 20 = 100 high,
    // and a rate of 24.0 arrives as 240.
    EXPECT_EQ(loaded.player.contentWidth, 200);
    EXPECT_EQ(loaded.player.contentHeight, 100);
    EXPECT_EQ(loaded.player.frameRate, 240);
    int32_t width, height;
    EXPECT_TRUE(movie.getPixelSize(width, height));
    EXPECT_EQ(width, 200);
}

// Builds a bare 8-byte movie header: three signature bytes, the version, then the length with its
// lowest byte first, so 100 becomes the hex bytes 64 00 00 00. The signature must have at least
// three characters.
std::vector<uint8_t> header(const char* signature, uint8_t version, uint32_t length)
{
    std::vector<uint8_t> bytes(signature, signature + 3);
    bytes.push_back(version);
    for (int i = 0; i < 4; i++)
        bytes.push_back(static_cast<uint8_t>(length >> (8 * i)));
    return bytes;
}

TEST(MovieLoading, BadHeadersAreRefused)
{
    struct Case {
        std::vector<uint8_t> bytes;
        LoadError error;
    };
    // Lengths 7 and 0 are smaller than the 8-byte header itself. The two oversized lengths cover
    // both sides of the sign bit: 0xFFFFFFF0 is -16 when taken as a signed 32-bit number, and
    // 0x7FFFFFFF is the largest positive one.
    const Case cases[] = {
        { header("FTK", 10, 7), LoadError::BadHeader },
        { header("FTK", 10, 0), LoadError::BadHeader },
        { header("FTX", 10, 100), LoadError::BadHeader },
        { header("FTK", 0, 100), LoadError::BadHeader },
        { header("ZTK", 12, 100), LoadError::DecompressionFailed },
        // A declared length beyond what a movie may take is refused before any allocation.
        { header("FTK", 10, 0xFFFFFFF0), LoadError::OutOfMemory },
        { header("CTK", 10, 0x7FFFFFFF), LoadError::OutOfMemory },
    };
    // The loop variable must stay a reference: &c - cases then gives the index of the case for the
    // failure message, which the address of a copy would not.
    for (const Case& c : cases) {
        for (size_t chunk : { 0, 1, 3 }) {
            LoadedMovie loaded(c.bytes, chunk);
            EXPECT_EQ(loaded.movie->loadError(), c.error) << "case " << &c - cases << " chunk " << chunk;
            EXPECT_EQ(loaded.player.started, 0);
        }
    }
}

TEST(MovieLoading, HeaderSplitThreeWays)
{
    std::vector<uint8_t> bytes = readMovie("basic_none");
    // Player, context and movie are declared in this order so that the movie, which was given the
    // context's address, is destroyed first.
    testing::RecordingPlayer player;
    PlayerContext context = player.context();
    ScriptPlayer movie(&context);
    movie.dataArrived(bytes.data(), 3, true);
    // Six bytes are in after this block, two short of a header, so the length is still unknown
    // although its first two bytes have arrived. The next two bytes complete it.
    movie.dataArrived(bytes.data() + 3, 3, false);
    EXPECT_EQ(movie.fileLength(), -1);
    movie.dataArrived(bytes.data() + 6, 2, false);
    EXPECT_EQ(movie.fileLength(), static_cast<int32_t>(bytes.size()));

    // Seven bytes are no header: nothing loads or starts, whatever completion says.
    LoadedMovie seven(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 7), 1);
    EXPECT_EQ(seven.movie->fileLength(), -1);
    EXPECT_EQ(seven.movie->framesLoaded(), -1);
    EXPECT_EQ(seven.player.started, 0);
    // Seeking to frame 0 reports that data is missing instead of failing, because no frame has
    // been counted yet.
    EXPECT_EQ(seven.movie->gotoFrame(0, true), ScriptThread::waitForData);
}

TEST(MovieLoading, CorruptCompressedDataFails)
{
    for (const char* name : { "basic_zlib", "basic_lzma" }) {
        std::vector<uint8_t> bytes = readMovie(name);
        // Both spots lie past the 8-byte header, so the header still reads well and the damage is
        // met by the decompressor, once near its start and once halfway. XOR with a nonzero value
        // is certain to change each byte it touches.
        for (size_t at : { size_t(30), bytes.size() / 2 }) {
            std::vector<uint8_t> corrupt = bytes;
            for (size_t i = at; i < at + 8 && i < corrupt.size(); i++)
                corrupt[i] ^= 0x5A;
            for (size_t chunk : { 0, 7 }) {
                LoadedMovie loaded(corrupt, chunk);
                EXPECT_EQ(loaded.movie->loadError(), LoadError::DecompressionFailed) << name << " at " << at;
            }
        }
        // A declared length shorter than the compressed data holds: the stream does not end
        // where the movie does. (A zlib movie whose rest arrives in the same block as its last
        // byte keeps what fits.)
        std::vector<uint8_t> shorter = bytes;
        // Byte 4 is the lowest byte of the length and nothing is borrowed from byte 5, so the
        // length shrinks by 40 only while the fixture's byte 4 is at least 40.
        shorter[4] -= 40;
        for (size_t chunk : { 1, 7 }) {
            LoadedMovie loaded(shorter, chunk);
            EXPECT_EQ(loaded.movie->loadError(), LoadError::DecompressionFailed) << name << " chunk " << chunk;
        }
    }
}

// Running out of data is not a load error: the frames that did arrive stay countable, and
// allDataArrived() is what tells a cut movie from a whole one.
TEST(MovieLoading, TruncatedMovieKeepsWhatArrived)
{
    std::vector<uint8_t> bytes = readMovie("basic_lzma");
    bytes.resize(bytes.size() * 2 / 3);
    LoadedMovie loaded(bytes, 7);
    EXPECT_EQ(loaded.movie->loadError(), LoadError::None);
    EXPECT_FALSE(loaded.movie->allDataArrived());
    EXPECT_LT(loaded.movie->framesLoaded(), loaded.movie->frameCount());
}

TEST(MovieLoading, TextLikeCompressedContentTerminates)
{
    // A 'C' movie whose compressed bytes are all ASCII text.
    std::vector<uint8_t> bytes = header("CTK", 10, 100000);
    // Replaces the length bytes, since 100000 would put 0xA0 and 0x86 here, which are not ASCII.
    // The new length is 0x00012020, or 73760, far more than the 5000 bytes that follow.
    bytes[4] = 0x20;
    bytes[5] = 0x20;
    bytes[6] = 0x01;
    bytes[7] = 0x00;
    bytes.insert(bytes.end(), 5000, 'a');
    LoadedMovie text(bytes, 1000, true, true);
    EXPECT_TRUE(text.player.terminating);
    EXPECT_EQ(text.player.started, 0);

    testing::RecordingPlayer player;
    PlayerContext context = player.context();
    ScriptPlayer typed(&context);
    // The same bytes under this content type must not end the player. The type is set before the
    // first block, because the content is judged as it arrives.
    typed.setResponseContentType("application/x-tumbrical-glimt");
    typed.dataArrived(bytes.data(), static_cast<int32_t>(bytes.size()), true);
    typed.streamComplete(true);
    EXPECT_FALSE(player.terminating);

    LoadedMovie real(readMovie("basic_zlib"), 0);
    EXPECT_FALSE(real.player.terminating);
}

TEST(MovieLoading, TagSplitAtTheEndCountsNoFrame)
{
    std::vector<uint8_t> bytes = readMovie("stream");
    LoadedMovie whole(bytes, 0);
    // The decompressed copy begins with 'F', so it can be fed to a second movie as an uncompressed
    // file with known byte positions.
    std::vector<uint8_t> plain = movieBytes(*whole.movie);
    // Feed the uncompressed movie up to one byte short of the first show-frame tag's end.
    size_t firstShowFrame = 0;
    for (size_t i = 30; i + 1 < plain.size(); i++) {
        // These two bytes are a tag header of code 1 and length 0. The search compares raw bytes
        // and does not step from tag to tag, so it relies on the fixture having no such pair
        // earlier, from byte 30 on.
        if (plain[i] == 0x40 && plain[i + 1] == 0x00) {
            firstShowFrame = i;
            break;
        }
    }
    ASSERT_GT(firstShowFrame, 0u);
    testing::RecordingPlayer player;
    PlayerContext context = player.context();
    ScriptPlayer movie(&context);
    // This block ends between the two header bytes of the tag. The frame counts only once the
    // second byte is in, and framesLoaded() then goes from -1 to 0, so one complete frame reads as
    // 0.
    movie.dataArrived(plain.data(), static_cast<int32_t>(firstShowFrame + 1), true);
    EXPECT_EQ(movie.framesLoaded(), -1);
    movie.dataArrived(plain.data() + firstShowFrame + 1, 1, false);
    EXPECT_EQ(movie.framesLoaded(), 0);
}

TEST(MovieLoading, ZeroFrameRate)
{
    std::vector<uint8_t> bytes = readMovie("basic_none");
    // The rate follows the 9-byte frame rectangle.
    bytes[8 + 9] = 0;
    bytes[8 + 10] = 0;
    LoadedMovie loaded(bytes, 0);
    // A rate of 0 still has to give a finite interval, where dividing by the rate would give none.
    EXPECT_EQ(loaded.movie->frameInterval(), 1.0);
}

TEST(MovieLoading, MediaIsSniffed)
{
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t kind;
    };
    const Case cases[] = {
        { { 0xFF, 0xD8, 0xFF, 0xE0 }, DataJpeg },
        { { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0 }, DataPng },
        { { 'G', 'I', 'F', '8', '9', 'a', 0 }, DataGif },
        { { 'R', 'I', 'F', 'F', 0 }, DataUnknown },
    };
    for (const Case& c : cases) {
        // With one byte per block a signature is never complete in a single block, so the kind has
        // to be decided from the bytes gathered so far.
        LoadedMovie loaded(c.bytes, 1, false, false);
        EXPECT_EQ(loaded.movie->dataKind(), c.kind) << "case " << &c - cases;
    }
}

TEST(MovieLoading, HandleOutlivesTheMovie)
{
    testing::RecordingPlayer player;
    PlayerContext context = player.context();
    auto movie = std::make_unique<ScriptPlayer>(&context);
    ScriptPlayerHandle* handle = movie->getHandle();
    // The test needs a reference of its own: the handle is read after the movie is destroyed, and
    // must not be touched after release().
    handle->retain();
    EXPECT_EQ(handle->player, movie.get());
    movie.reset();
    EXPECT_EQ(handle->player, nullptr);
    handle->release();
}

} // namespace
} // namespace movie

namespace movie {
namespace {

// Version 8 script content ends the player without a start, while the newer fixture runs as a
// script-VM movie. Blocks of 7 bytes make the decision fall on partial data.
TEST(MovieHeaderTime, ScriptContentNeedsVersionNine)
{
    LoadedMovie old(readMovie("script_v8"), 7);
    EXPECT_TRUE(old.player.terminating);
    EXPECT_EQ(old.player.started, 0);
    LoadedMovie recent(readMovie("script"), 7);
    EXPECT_FALSE(recent.player.terminating);
    EXPECT_TRUE(recent.movie->isScriptVM());
}

TEST(MovieHeaderTime, ShortAttributesTagMeansNoAttributes)
{
    // A file-attributes tag of 2 bytes, then a frame.
    std::vector<uint8_t> bytes = { 'F', 'T', 'K', 10, 0, 0, 0, 0, 0x00, 0x00, 0x18, 0x01, 0x00, 0x42, 0x11, 0x08,
        0x00, 0x40, 0x00, 0x00, 0x00 };
    // Padding to 40 bytes keeps the length in one byte. The tag header 0x42 0x11 is the word
    // 0x1142, which is code 69 with length 2.
    bytes.resize(40, 0);
    bytes[4] = static_cast<uint8_t>(bytes.size());
    LoadedMovie loaded(bytes, 1);
    // The tag's body holds 0x08, which must not show up in the attributes. Bit 0x20 is masked out,
    // so the test accepts it set or clear.
    EXPECT_EQ(loaded.movie->fileAttributes() & ~0x20u, 0u);
    EXPECT_FALSE(loaded.movie->isScriptVM());
}

TEST(MovieHeaderTime, ScanTagsLength)
{
    testing::RecordingPlayer player;
    PlayerContext context = player.context();
    ScriptPlayer movie(&context);
    const uint8_t tags[] = { 0x40, 0x00, 0x83, 0x06, 1, 2, 3, 0x00, 0x00, 0x40, 0x00 };
    // A show-frame tag of 2 bytes and a tag of 2 + 3 bytes make 7. The scan stops at the end tag
    // 0x00 0x00 and counts neither it nor the tag behind it.
    EXPECT_EQ(movie.scanTagsLength(tags, sizeof(tags)), 7);
    const uint8_t corrupt[] = { 0x40, 0x00, 0x3F, 0x08, 0xFF, 0xFF, 0xFF, 0xFF };
    // The second tag declares a length of -1. The result is 0, not the 2 bytes of the good tag
    // before it, and the player is told to terminate.
    EXPECT_EQ(movie.scanTagsLength(corrupt, sizeof(corrupt)), 0);
    EXPECT_TRUE(player.terminating);
}

} // namespace
} // namespace movie

namespace movie {
namespace {

TEST(MovieLoading, ResponseHeadersAreHonoured)
{
    const std::vector<uint8_t> bytes = readMovie("basic_none");
    struct Case {
        const char* name;
        const char* value;
        const char* contentType;
        bool started;
        bool terminating;
        LoadError error;
        // A script loader's movie: its Loader reports a refusal, the player does not warn.
        bool scriptLoader { false };
    };
    // Mixed spellings such as "Attachment" and "NoSniff" must work like the lower-case ones, and
    // text after the semicolon is ignored. Only an attachment sets a load error; the nosniff case
    // with text/plain terminates the player and leaves loadError() at None.
    const Case cases[] = {
        { "Content-Disposition", "Attachment; filename=a.zkt", "", false, false, LoadError::Refused },
        { "Content-Disposition", "attachment", "", false, false, LoadError::Refused, true },
        { "X-Content-Type-Options", "NoSniff", "text/plain", false, true, LoadError::None },
        { "X-Content-Type-Options", "nosniff", "application/x-tumbrical-glimt", true, false, LoadError::None },
        { "Content-Disposition", "inline", "", true, false, LoadError::None },
    };
    for (const Case& c : cases) {
        testing::RecordingPlayer player;
        PlayerContext context = player.context();
        ScriptPlayer movie(&context);
        movie.setRoot(!c.scriptLoader);
        if (c.scriptLoader)
            movie.setMediaLoad(true, 0, 0, nullptr);
        // Both headers go in before the data, because the single block below is enough to start
        // the movie.
        movie.setResponseHeader(c.name, c.value);
        movie.setResponseHeader("content-type", c.contentType);
        movie.dataArrived(bytes.data(), static_cast<int32_t>(bytes.size()), true);
        EXPECT_EQ(player.started == 1, c.started) << "case " << &c - cases;
        EXPECT_EQ(player.terminating, c.terminating) << "case " << &c - cases;
        EXPECT_EQ(movie.loadError(), c.error) << "case " << &c - cases;
        EXPECT_EQ(movie.isAttachmentRefused(), c.error == LoadError::Refused);
        EXPECT_EQ(player.countEvents("warning"), c.error == LoadError::Refused && !c.scriptLoader ? 1 : 0);
    }
}

} // namespace
} // namespace movie

namespace movie {
namespace {

// Frames of MPEG-1 layer III at 128 kbit/s and 44.1 kHz: 417 bytes each.
std::vector<uint8_t> mp3Frames(int count, size_t junk)
{
    // The junk value 0x11 cannot be taken for the start of a frame, which needs a 0xFF byte. The
    // frame size is 144 * 128000 / 44100 = 417.9, cut to 417.
    std::vector<uint8_t> bytes(junk, 0x11);
    for (int i = 0; i < count; i++) {
        size_t start = bytes.size();
        bytes.resize(start + 417, 0x00);
        bytes[start] = 0xFF;
        bytes[start + 1] = 0xFB;
        bytes[start + 2] = 0x90;
        bytes[start + 3] = 0x64;
    }
    return bytes;
}

TEST(MovieLoading, SoundLoadsAreSniffedForMp3)
{
    const uint8_t header[] = { 0xFF, 0xFB, 0x90, 0x64 };
    EXPECT_EQ(ScriptPlayer::mp3FrameLength(header), 417);
    const uint8_t layerOne[] = { 0xFF, 0xFF, 0x90, 0x64 };
    EXPECT_EQ(ScriptPlayer::mp3FrameLength(layerOne), 0);

    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t flags;
        int32_t kind;
    };
    std::vector<uint8_t> riff = mp3Frames(3, 0);
    memcpy(riff.data(), "RIFF", 4);
    const Case cases[] = {
        { mp3Frames(3, 0), 0x1000, DataEventSound },
        { mp3Frames(3, 100), 0x0800, DataStreamingSound },
        { mp3Frames(1, 0), 0x1000, DataEventSound }, // one frame that is exactly the data
        { riff, 0x1000, DataUnknown },
        { std::vector<uint8_t>(5000, 0xFF), 0x1000, DataUnknown },
    };
    for (const Case& c : cases) {
        for (size_t chunk : { 0, 1, 100 }) {
            testing::RecordingPlayer player;
            PlayerContext context = player.context();
            ScriptPlayer sound(&context);
            sound.setLoadFlags(c.flags);
            // A chunk of 0 steps by the whole size, so the loop runs once; the minimum shortens
            // the last block to what is left.
            for (size_t pos = 0; pos < c.bytes.size(); pos += chunk ? chunk : c.bytes.size())
                sound.dataArrived(c.bytes.data() + pos, static_cast<int32_t>(std::min(chunk ? chunk : c.bytes.size(), c.bytes.size() - pos)), pos == 0);
            EXPECT_EQ(sound.dataKind(), c.kind) << "case " << &c - cases << " chunk " << chunk;
        }
    }
}

} // namespace
} // namespace movie

namespace movie {
namespace {

TEST(MovieLoading, HoldModeDefersDataAndCompletion)
{
    const std::vector<uint8_t> bytes = readMovie("basic_zlib");
    for (bool ok : { true, false }) {
        testing::RecordingPlayer player;
        PlayerContext context = player.context();
        ScriptPlayer movie(&context);
        movie.setRoot(true);
        movie.setHold(4);
        // Splitting at 100 needs a fixture longer than that. Both blocks and the completion come
        // in while the hold is on, so the release has to deal with all three.
        movie.dataArrived(bytes.data(), 100, true);
        movie.dataArrived(bytes.data() + 100, static_cast<int32_t>(bytes.size() - 100), false);
        movie.streamComplete(true);
        // Nothing was parsed or completed while held.
        EXPECT_EQ(movie.fileLength(), -1);
        EXPECT_TRUE(movie.isCompletionDeferred());
        EXPECT_FALSE(movie.isCompleted());
        // Releasing with true handles the kept data and then the completion, so the movie starts
        // once and is complete. Releasing with false leaves it as if nothing had arrived.
        movie.releaseHold(ok);
        EXPECT_EQ(movie.isCompleted(), ok);
        EXPECT_EQ(player.started, ok ? 1 : 0);
        EXPECT_EQ(movie.framesLoaded(), ok ? ScriptPlayer::allFramesLoaded : -1);
    }
}

} // namespace
} // namespace movie

namespace movie {
namespace {

// A root movie loaded while a debugger holds legacy roots: one whose first frame carries a debug
// tag waits, whole and ready, until its debug information has arrived or failed, then starts
// once. A movie without a debug tag has no debug information to ask for, and script-VM roots
// never wait.
TEST(MovieDebugInfoWait, ALegacyRootStartsWhenItsDebugInformationSettles)
{
    const struct {
        const char* name;
        bool scriptVM;
    } cases[] = { { "debug_tagged", false }, { "basic_none", false }, { "script", true } };
    for (const auto& test : cases) {
        testing::RecordingPlayer player;
        // Set before the data, because dataArrived() alone can start a movie.
        player.holdStart = true;
        PlayerContext context = player.context();
        ScriptPlayer movie(&context);
        movie.setRoot(true);
        const std::vector<uint8_t> bytes = readMovie(test.name);
        ASSERT_FALSE(bytes.empty()) << test.name;
        movie.dataArrived(bytes.data(), static_cast<int32_t>(bytes.size()), true);
        movie.dataEnded();
        movie.streamComplete(true);
        ASSERT_EQ(movie.isScriptVM(), test.scriptVM) << test.name;
        EXPECT_EQ(movie.carriesDebugTag(), std::string(test.name) == "debug_tagged") << test.name;
        // For these movies the player must not even be asked about a hold. The steps below apply
        // to the tagged movie alone.
        if (test.scriptVM || !movie.carriesDebugTag()) {
            EXPECT_EQ(player.holdsAsked, 0) << test.name;
            EXPECT_EQ(player.started, 1) << test.name;
            continue;
        }
        EXPECT_TRUE(movie.isHeldForDebugInfo()) << test.name;
        EXPECT_EQ(player.started, 0) << test.name;
        // More arrivals neither start it nor ask again.
        int asked = player.holdsAsked;
        movie.afterData();
        EXPECT_EQ(player.holdsAsked, asked) << test.name;
        EXPECT_EQ(player.started, 0) << test.name;
        movie.debugInfoSettled();
        EXPECT_FALSE(movie.isHeldForDebugInfo()) << test.name;
        EXPECT_EQ(player.started, 1) << test.name;
        // A repeated settlement and a late afterData() must both leave the start count at 1.
        movie.debugInfoSettled();
        movie.afterData();
        EXPECT_EQ(player.started, 1) << test.name;
    }
}

} // namespace
} // namespace movie
