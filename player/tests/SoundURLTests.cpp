// Sounds loaded from URLs: MP3 files that ffmpeg makes at the start of the suite, served by the
// loopback HTTP server of the loader tests (tests/loader_http_server.py), loaded by Sounds of a
// root movie's code through the host's streams, their events traced by the test scripts.

#include "api/display/EventSystem.h"
#include "gc/GCRootedMember.h"
#include "player/core/PlayerSound.h"
#include "player/globals/CTGlobals.h"
#include "player/library/media/SoundObjects.h"
#include "player/tests/ScriptPlayerTest.h"
#include "player/tests/SinkSoundMix.h"
#include "player/tests/TestHTTPServer.h"
#include "player/tests/TestScripts.h"
#include "player/tests/TestURLStreams.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace player::testing {
namespace {

using api::display::ApiClass;
using pondrak::Atom;
using pondrak::ScriptObject;

SinkSoundMix* s_urlSoundMix = nullptr;

std::vector<uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class PlayerSoundURLs : public ScriptPlayerTest {
public:
    static void SetUpTestSuite()
    {
        s_server = startTestHTTPServer("/tmp/glimt_soundurl_XXXXXX", s_folder);
        if (!s_server)
            return;
        // A tone with an ID3v2.3 tag in front and an ID3v1 tag behind, and one without tags at
        // half the rate, in mono.
        std::string tagged = "ffmpeg -v quiet -y -f lavfi -i sine=frequency=440:duration=1.2:sample_rate=44100 -ac 2 "
                             "-b:a 128k -id3v2_version 3 -write_id3v1 1 -metadata title=Tone -metadata artist=Glimt "
            + *s_folder + "/tone.mp3";
        std::string plain = "ffmpeg -v quiet -y -f lavfi -i sine=frequency=300:duration=0.8:sample_rate=22050 -ac 1 "
                            "-b:a 32k -id3v2_version 0 -write_xing 0 "
            + *s_folder + "/plain22.mp3";
        if (std::system(tagged.c_str()) != 0 || std::system(plain.c_str()) != 0)
            stopTestHTTPServer(s_server, s_folder);
    }
    static void TearDownTestSuite() { stopTestHTTPServer(s_server, s_folder); }
    void SetUp() override
    {
        if (!s_server)
            GTEST_SKIP() << "ffmpeg or the loader's HTTP server (python3 with Pillow) is missing";
        CTGlobals::setSoundMixFactory([](std::recursive_mutex& lock) -> std::unique_ptr<glimt::sound::SoundMix> {
            auto made = std::make_unique<SinkSoundMix>(lock);
            s_urlSoundMix = made.get();
            return made;
        });
        ScriptPlayerTest::SetUp();
        urlStreams.install(*player);
        // The root movie's code loads: the application's sandbox.
        context.player = player;
        context.bytecode = core;
        root.setRoot(true);
        root.setRequestUrl(rootURL());
        loadMovie(root, readMovie("player_sprites"));
        player->addTimeline(&root);
        scripts.load(core);
    }
    void TearDown() override
    {
        if (!s_server)
            return;
        held.reset();
        player->removeTimeline(&root);
        urlStreams.remove(*core);
        ScriptPlayerTest::TearDown();
        CTGlobals::setSoundMixFactory({});
        s_urlSoundMix = nullptr;
    }

    // The loading code's movie: the application's by default.
    virtual std::string rootURL() const { return "app:/sounds.zkt"; }
    static std::string served(const std::string& name)
    {
        return "http://127.0.0.1:" + std::to_string(s_server->port()) + "/" + name;
    }

    bool run(const std::function<void()>& work, int32_t* error = nullptr)
    {
        pondrak::embed::Report report = core->runNative(work);
        if (error)
            *error = report.errorNumber;
        return report.completed();
    }
    ScriptObject* newRequest(const std::string& url)
    {
        Atom argv[] = { pondrak::nullObjectAtom, core->internStringLatin1(url.c_str())->toAtom() };
        return api::display::objectOfAtom(core->events().apiClass(ApiClass::URLRequest)->construct(1, argv));
    }
    void setProperty(ScriptObject* object, const char* name, Atom value)
    {
        core->toplevel()->setPublicProperty(object->toAtom(), core->internStringLatin1(name), value);
    }
    // A new Sound, held by the test, its load events traced.
    SoundObject* newSound()
    {
        Atom argv[] = { pondrak::nullObjectAtom };
        auto* sound = static_cast<SoundObject*>(
            api::display::objectOfAtom(core->events().apiClass(ApiClass::Sound)->construct(0, argv)));
        held = std::make_unique<grumel::GCRootedMember<SoundObject>>(grumel::collectorOf(sound));
        *held = sound;
        for (const char* type : { "open", "id3", "complete" })
            listen(sound, type, "onSoundEvent");
        listen(sound, "progress", "onSoundProgress");
        listen(sound, "ioError", "onSoundError");
        listen(sound, "securityError", "onSoundError");
        return sound;
    }
    void listen(ScriptObject* target, const char* type, const char* function)
    {
        core->events().addListener(
            target, core->internStringLatin1(type), scripts.function(core, function), false, 0, false);
    }
    // A held Sound loads the URL; the load runs to its end.
    SoundObject* load(const std::string& url, double bufferTime = 1000)
    {
        SoundObject* sound = nullptr;
        platform.traceLines.clear();
        EXPECT_TRUE(run([&] {
            sound = newSound();
            sound->_load(newRequest(url), false, bufferTime);
        }));
        finishLoad();
        return sound;
    }
    void finishLoad()
    {
        auto ended = [&] {
            for (const std::string& line : platform.traceLines) {
                if (line == "complete" || line.rfind("ioError", 0) == 0 || line.rfind("securityError", 0) == 0)
                    return true;
            }
            return false;
        };
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ended() && std::chrono::steady_clock::now() < deadline) {
            urlStreams.step(*player);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    std::vector<std::string> foldedTrace() { return foldedProgressTrace(platform.traceLines, lastProgress); }
    // The sound's samples as extract writes them (float pairs), from its start.
    std::vector<float> extracted(SoundObject* sound)
    {
        std::vector<float> samples;
        EXPECT_TRUE(run([&] {
            auto* bytes = static_cast<pondrak::ByteArrayObject*>(
                core->toplevel()->builtinClass(pondrak::BuiltinClassId::ByteArray)->constructObject());
            double frames = sound->extract(bytes->toAtom(), 1e6, 0);
            bytes->set_position(0);
            for (double i = 0; i < frames * 2; ++i)
                samples.push_back(float(bytes->readFloat()));
        }));
        return samples;
    }
    // The same bytes given to a Sound from a byte array.
    SoundObject* fromBytes(const std::vector<uint8_t>& data)
    {
        SoundObject* sound = nullptr;
        EXPECT_TRUE(run([&] {
            Atom argv[] = { pondrak::nullObjectAtom };
            sound = static_cast<SoundObject*>(
                api::display::objectOfAtom(core->events().apiClass(ApiClass::Sound)->construct(0, argv)));
            otherHeld = std::make_unique<grumel::GCRootedMember<SoundObject>>(grumel::collectorOf(sound));
            *otherHeld = sound;
            auto* bytes = static_cast<pondrak::ByteArrayObject*>(
                core->toplevel()->builtinClass(pondrak::BuiltinClassId::ByteArray)->constructObject());
            bytes->store().setLength(uint32_t(data.size()));
            std::memcpy(bytes->store().data(), data.data(), data.size());
            sound->loadCompressedDataFromByteArray(bytes->toAtom(), uint32_t(data.size()));
        }));
        return sound;
    }
    std::string text(pondrak::String* value) { return value ? PlayerAvmCore::utf8(value) : std::string("null"); }

    PlayerTestScripts scripts;
    TestURLStreams urlStreams;
    movie::PlayerContext context {};
    movie::ScriptPlayer root { &context };
    std::unique_ptr<grumel::GCRootedMember<SoundObject>> held;
    std::unique_ptr<grumel::GCRootedMember<SoundObject>> otherHeld;
    std::pair<double, double> lastProgress { -1, -1 };
    static PeerProcess* s_server;
    static std::string* s_folder;
};

PeerProcess* PlayerSoundURLs::s_server = nullptr;
std::string* PlayerSoundURLs::s_folder = nullptr;

// A file that comes whole in one block (a local file the host reads at once) ends its
// buffering as one that comes in many blocks does.
TEST_F(PlayerSoundURLs, AFileInOneBlockIsNotLeftBuffering)
{
    std::vector<uint8_t> file = fileBytes(*s_folder + "/tone.mp3");
    ASSERT_LT(file.size(), 65536u) << "a local file up to 64 KiB is read in one block";
    SoundObject* sound = load("file://" + *s_folder + "/tone.mp3");
    ASSERT_FALSE(platform.traceLines.empty());
    EXPECT_EQ(platform.traceLines.back(), "complete");
    ASSERT_TRUE(run([&] {
        EXPECT_EQ(sound->get_bytesLoaded(), file.size());
        EXPECT_FALSE(sound->get_isBuffering());
    }));
}

// "open", then "progress" for the announced length and every block, "id3" while the leading
// tag waits for the first frame and once more for the trailing tag, "complete" last. The
// sound then holds the whole file: its counts, length, tags and samples are those of the same
// bytes given from a byte array.
TEST_F(PlayerSoundURLs, ALoadSendsItsEventsInOrderAndKeepsTheWholeFile)
{
    std::vector<uint8_t> file = fileBytes(*s_folder + "/tone.mp3");
    ASSERT_GT(file.size(), 10000u);
    SoundObject* sound = load(served("tone.mp3"));
    std::vector<std::string> events = foldedTrace();
    ASSERT_GE(events.size(), 5u);
    EXPECT_EQ(events.front(), "open");
    EXPECT_EQ(events[1], "progress");
    EXPECT_EQ(events[events.size() - 2], "id3");
    EXPECT_EQ(events.back(), "complete");
    EXPECT_GE(std::count(events.begin(), events.end(), "id3"), 2);
    EXPECT_EQ(lastProgress, std::make_pair(double(file.size()), double(file.size())));

    SoundObject* copy = fromBytes(file);
    ASSERT_TRUE(run([&] {
        EXPECT_EQ(sound->get_bytesLoaded(), file.size());
        EXPECT_EQ(sound->get_bytesTotal(), file.size());
        EXPECT_FALSE(sound->get_isBuffering());
        EXPECT_EQ(sound->get_length(), copy->get_length());
        EXPECT_NEAR(sound->get_length(), 1200, 60);
        EXPECT_EQ(text(sound->get_url()), served("tone.mp3"));
        EXPECT_FALSE(sound->get_isURLInaccessible());
        ScriptObject* id3 = sound->get_id3();
        auto property = [&](const char* name) {
            return text(core->atomToString(id3->getAtomProperty(core->internStringLatin1(name)->toAtom())));
        };
        EXPECT_EQ(property("songName"), "Tone");
        EXPECT_EQ(property("artist"), "Glimt");
        EXPECT_EQ(property("TIT2"), "Tone");
    }));
    std::vector<float> loaded = extracted(sound);
    EXPECT_GT(loaded.size(), 2u * 44100);
    EXPECT_EQ(loaded, extracted(copy));
}

// A missing file ends in "ioError" 2032 and no "complete"; the sound stays empty.
TEST_F(PlayerSoundURLs, AFailedLoadEndsInIOError2032)
{
    SoundObject* sound = load(served("missing.mp3"));
    std::vector<std::string> events = foldedTrace();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "ioError 2032");
    EXPECT_EQ(std::count(events.begin(), events.end(), "complete"), 0);
    ASSERT_TRUE(run([&] { EXPECT_EQ(sound->get_length(), 0); }));
}

// A redirect to another origin: the sound's URL is the one that answered, with the query of
// the one requested; code of another origin learns only the server.
TEST_F(PlayerSoundURLs, ARedirectKeepsTheRequestedQuery)
{
    std::string port = std::to_string(s_server->port());
    std::string target = "http://localhost:" + port + "/plain22.mp3";
    SoundObject* sound = load(served("redirect/302?to=" + target));
    EXPECT_EQ(foldedTrace().back(), "complete");
    SoundObject* copy = fromBytes(fileBytes(*s_folder + "/plain22.mp3"));
    ASSERT_TRUE(run([&] {
        bool hidden = sound->get_isURLInaccessible();
        std::string url = text(sound->get_url());
        if (hidden)
            EXPECT_EQ(url, "http://localhost:" + port + "/");
        else
            EXPECT_EQ(url, target + "?to=" + target);
        // 22050 Hz: the length counts the frames at 44.1 kHz (the encoder adds a frame or two).
        EXPECT_EQ(sound->get_length(), copy->get_length());
        EXPECT_NEAR(sound->get_length(), 800, 100);
    }));
}

// A second load while one is attached is refused with 2037; close ends the load and keeps the
// Sound's data, and a Sound without a stream cannot close (2029); a digest is refused (2042).
TEST_F(PlayerSoundURLs, LoadsAndClosesAreChecked)
{
    struct Case {
        const char* what;
        std::function<void(SoundObject*)> call;
        int32_t error;
    };
    // Made outside the calls: a throw skips the destructors of the frames it leaves.
    const std::string url = served("tone.mp3");
    const Case cases[] = {
        { "load twice", [&](SoundObject* sound) { sound->_load(newRequest(url), false, 1000); }, 2037 },
        { "close", [&](SoundObject* sound) { sound->close(); }, 0 },
        { "close twice",
            [&](SoundObject* sound) {
                sound->close();
                sound->close();
            },
            2029 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundObject* sound = nullptr;
        ASSERT_TRUE(run([&] {
            sound = newSound();
            sound->_load(newRequest(url), false, 1000);
        }));
        int32_t error = 0;
        EXPECT_EQ(run([&] { c.call(sound); }, &error), c.error == 0);
        EXPECT_EQ(error, c.error);
        if (c.error == 2037)
            ASSERT_TRUE(run([&] { sound->close(); }));
        // A closed load sends nothing more.
        platform.traceLines.clear();
        for (int step = 0; step < 20; ++step)
            urlStreams.step(*player);
        EXPECT_EQ(std::count(platform.traceLines.begin(), platform.traceLines.end(), "complete"), 0);
    }
    // A request with a digest is refused before anything is loaded.
    int32_t error = 0;
    const std::string digest(64, 'a');
    EXPECT_FALSE(run(
        [&] {
            ScriptObject* request = newRequest(url);
            setProperty(request, "digest", core->internStringLatin1(digest.c_str())->toAtom());
            newSound()->_load(request, false, 1000);
        },
        &error));
    EXPECT_EQ(error, 2042);
}

// A sound played after its load completed starts at the player's next idle step, and plays
// what the same bytes from a byte array play.
TEST_F(PlayerSoundURLs, AURLSoundPlaysFromTheNextIdleStep)
{
    std::vector<uint8_t> file = fileBytes(*s_folder + "/tone.mp3");
    SoundObject* sound = load(served("tone.mp3"));
    ASSERT_EQ(foldedTrace().back(), "complete");
    ASSERT_TRUE(run([&] { ASSERT_NE(sound->play(0, 0, nullptr), nullptr); }));
    ASSERT_NE(s_urlSoundMix, nullptr);
    s_urlSoundMix->pump(1);
    for (int16_t s : s_urlSoundMix->sink)
        ASSERT_EQ(s, 0);
    s_urlSoundMix->startDeferred(&player->sound());
    s_urlSoundMix->sink.clear();
    s_urlSoundMix->pump(8);
    std::vector<int16_t> fromURL = s_urlSoundMix->sink;
    ASSERT_TRUE(run([&] { player->sound().stopAll(); }));
    s_urlSoundMix->sink.clear();
    SoundObject* copy = fromBytes(file);
    ASSERT_TRUE(run([&] { ASSERT_NE(copy->play(0, 0, nullptr), nullptr); }));
    s_urlSoundMix->pump(8);
    EXPECT_EQ(fromURL, s_urlSoundMix->sink);
    bool heard = std::any_of(fromURL.begin(), fromURL.end(), [](int16_t s) { return std::abs(s) > 1000; });
    EXPECT_TRUE(heard);
}

// What a stream hands a loading Sound, given block by block: the test feeds the data itself to a
// Sound whose load was started but never reaches the player's URL step.
class PlayerSoundLoadBlocks : public PlayerSoundURLs {
public:
    SoundObject* pendingLoad(double bufferTime)
    {
        SoundObject* sound = nullptr;
        EXPECT_TRUE(run([&] {
            sound = newSound();
            sound->_load(newRequest(served("tone.mp3")), false, bufferTime);
        }));
        platform.traceLines.clear();
        return sound;
    }
    void feed(SoundObject* sound, const std::vector<uint8_t>& data, size_t from, size_t to)
    {
        ASSERT_TRUE(run([&] { ASSERT_TRUE(sound->appendData(data.data() + from, uint32_t(to - from))); }));
    }
    static size_t tagSize(const std::vector<uint8_t>& data)
    {
        return 10 + (size_t(data[6]) << 21 | size_t(data[7]) << 14 | size_t(data[8]) << 7 | data[9]);
    }
};

// No frame is looked for until the leading tag is whole; from the block that completes it to
// the one that brings the first frame header each block sends "id3" (a tag of version 2 sends
// none), and the end sends one more for the trailing tag before "complete". The sound's data
// starts after the tag.
TEST_F(PlayerSoundLoadBlocks, ATagWaitingForItsFirstFrameSendsId3PerBlock)
{
    std::vector<uint8_t> file = fileBytes(*s_folder + "/tone.mp3");
    size_t tag = tagSize(file);
    ASSERT_EQ(std::string(file.begin(), file.begin() + 4), "ID3\x03");
    ASSERT_EQ(file[tag], 0xFF);
    struct Block {
        size_t end;
        size_t id3Events;
        bool formatKnown;
    };
    const Block blocks[] = {
        { 20, 0, false },
        { tag, 1, false },
        { tag + 2, 2, false },
        { tag + 600, 3, true },
        { file.size(), 3, true },
    };
    for (uint8_t version : { 3, 2 }) {
        SCOPED_TRACE(int(version));
        file[3] = version;
        size_t perBlock = version > 2 ? 1 : 0;
        SoundObject* sound = pendingLoad(1000);
        size_t from = 0;
        for (const Block& block : blocks) {
            SCOPED_TRACE(block.end);
            feed(sound, file, from, block.end);
            from = block.end;
            EXPECT_EQ(size_t(std::count(platform.traceLines.begin(), platform.traceLines.end(), "id3")),
                block.id3Events * perBlock);
            EXPECT_EQ(sound->descriptor().formatFlags != 0, block.formatKnown);
        }
        EXPECT_EQ(sound->descriptor().dataLength, file.size() - tag);
        ASSERT_TRUE(run([&] { sound->finishLoad(); }));
        std::vector<std::string> events(3 * perBlock, "id3");
        events.insert(events.end(), { "id3", "complete" });
        EXPECT_EQ(platform.traceLines, events);
        ASSERT_TRUE(run([&] { sound->close(); }));
    }
}

// A channel of a loading sound starts once the format is known and plays silence until
// bufferTime of sound is in (looked at every 2304 bytes); the data that comes later plays
// without a gap, and the channel ends after the load's end.
TEST_F(PlayerSoundLoadBlocks, ALoadingSoundPlaysOnceItsBufferTimeIsIn)
{
    std::vector<uint8_t> file = fileBytes(*s_folder + "/tone.mp3");
    size_t tag = tagSize(file);
    SoundObject* sound = pendingLoad(500);
    feed(sound, file, 0, tag + 2000);
    SoundChannelObject* channel = nullptr;
    ASSERT_TRUE(run([&] {
        EXPECT_TRUE(sound->get_isBuffering());
        channel = sound->play(0, 0, nullptr);
        ASSERT_NE(channel, nullptr);
    }));
    ASSERT_NE(s_urlSoundMix, nullptr);
    s_urlSoundMix->startDeferred(&player->sound());
    s_urlSoundMix->pump(4);
    auto loud = [](const std::vector<int16_t>& samples) {
        return std::any_of(samples.begin(), samples.end(), [](int16_t s) { return std::abs(s) > 1000; });
    };
    EXPECT_FALSE(loud(s_urlSoundMix->sink));
    // About 16000 bytes a second: 500 ms are in after some 8000 bytes.
    size_t from = tag + 2000;
    while (from < file.size() && sound->get_isBuffering()) {
        size_t to = std::min(file.size(), from + 1024);
        feed(sound, file, from, to);
        from = to;
    }
    ASSERT_LT(from, file.size());
    ASSERT_TRUE(run([&] { EXPECT_GE(sound->get_length(), 500); }));
    s_urlSoundMix->sink.clear();
    s_urlSoundMix->pump(4);
    EXPECT_TRUE(loud(s_urlSoundMix->sink));
    feed(sound, file, from, file.size());
    ASSERT_TRUE(run([&] { sound->finishLoad(); }));
    s_urlSoundMix->pump(60);
    player->runSoundCompletions();
    EXPECT_FALSE(s_urlSoundMix->hasChannels());
    ASSERT_TRUE(run([&] { sound->close(); }));
}

// Sounds loaded by code of another server (localhost, the sounds being on 127.0.0.1): a sound
// plays from anywhere the load check allows, but the script's header lines and a file upload
// need the sound server's policy file, and checkPolicyFile reads it first whatever it says. Each
// case has a player of its own: a player reads a server's policy file once.
enum class RemoteKind { Plain, Header, Upload };
struct RemoteCase {
    const char* what;
    RemoteKind kind;
    const char* policy;
    bool checkPolicyFile;
    const char* ending;
};
const char* const kSoundHeadersGranted = "<cross-domain-policy><allow-http-request-headers-from domain=\"localhost\" "
                                         "headers=\"X-Lab*\"/></cross-domain-policy>";
const char* const kSoundDataGranted
    = "<cross-domain-policy><allow-access-from domain=\"localhost\"/></cross-domain-policy>";
const RemoteCase kRemoteCases[] = {
    { "plain", RemoteKind::Plain, nullptr, false, "complete" },
    { "plain, policy file read first", RemoteKind::Plain, nullptr, true, "complete" },
    { "header without a policy", RemoteKind::Header, nullptr, false, "securityError 2170" },
    { "header granted", RemoteKind::Header, kSoundHeadersGranted, false, "complete" },
    { "upload without a grant", RemoteKind::Upload, kSoundHeadersGranted, false, "securityError 2049" },
    { "upload granted", RemoteKind::Upload, kSoundDataGranted, false, "complete" },
};

class PlayerSoundRemoteURLs : public PlayerSoundURLs, public ::testing::WithParamInterface<RemoteCase> {
public:
    std::string rootURL() const override
    {
        return "http://localhost:" + std::to_string(s_server->port()) + "/sounds.zkt";
    }
    static void writePolicy(const char* policy)
    {
        std::filesystem::remove(*s_folder + "/crossdomain.xml");
        if (policy)
            std::ofstream(*s_folder + "/crossdomain.xml") << policy;
    }
    static bool serverSaw(const std::string& line)
    {
        std::ifstream log(*s_folder + "/requests.log");
        for (std::string seen; std::getline(log, seen);) {
            if (seen.rfind(line, 0) == 0)
                return true;
        }
        return false;
    }
    void setText(ScriptObject* request, const char* name, const char* value)
    {
        setProperty(request, name, core->internStringLatin1(value)->toAtom());
    }
};

TEST_P(PlayerSoundRemoteURLs, HeadersAndUploadsNeedThePolicyFile)
{
    const RemoteCase& c = GetParam();
    writePolicy(c.policy);
    std::filesystem::remove(*s_folder + "/requests.log");
    platform.traceLines.clear();
    const std::string url = served("tone.mp3");
    ASSERT_TRUE(run([&] {
        SoundObject* sound = newSound();
        ScriptObject* request = newRequest(url);
        if (c.kind == RemoteKind::Header) {
            Atom argv[] = { pondrak::nullObjectAtom, core->internStringLatin1("X-Lab-Run")->toAtom(),
                core->internStringLatin1("7")->toAtom() };
            Atom header = core->events().apiClass(ApiClass::URLRequestHeader)->construct(2, argv);
            ScriptObject* list = core->toplevel()->builtinClass(pondrak::BuiltinClassId::Array)->constructObject();
            list->setUintProperty(0, header);
            setProperty(request, "requestHeaders", list->toAtom());
        }
        if (c.kind == RemoteKind::Upload) {
            setText(request, "method", "POST");
            setText(request, "contentType", "multipart/form-data; boundary=b");
            setText(request, "data",
                "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"f.txt\"\r\n\r\n1\r\n--b--\r\n");
        }
        sound->_load(request, c.checkPolicyFile, 1000);
    }));
    finishLoad();
    ASSERT_FALSE(platform.traceLines.empty());
    EXPECT_EQ(platform.traceLines.back(), c.ending);
    bool refused = std::string(c.ending) != "complete";
    EXPECT_EQ(serverSaw(c.kind == RemoteKind::Upload ? "POST /tone.mp3" : "GET /tone.mp3"), !refused);
    if (c.checkPolicyFile)
        EXPECT_TRUE(serverSaw("GET /crossdomain.xml"));
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerSoundRemoteURLs, ::testing::ValuesIn(kRemoteCases),
    [](const ::testing::TestParamInfo<RemoteCase>& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p) {
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        }
        return name;
    });

} // namespace
} // namespace player::testing
