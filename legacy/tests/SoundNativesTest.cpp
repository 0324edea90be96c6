// The legacy Sound class over a sound system the test records: transforms of the global sound and
// of target timelines, library sounds attached, started, stopped and timed, ID3 tags of library
// and loaded sounds, and loads through the request queue.
#include "ClipTestTree.h"

#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/LegacySound.h"
#include "legacy/runtime/PlayerServices.h"
#include "legacy/runtime/URLLoadQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace legacytest;

namespace {

enum : int64_t { kGetPan = 0, kGetTransform = 1, kGetVolume = 2, kSetPan = 3, kSetTransform = 4, kSetVolume = 5, kStop = 6,
    kAttach = 7, kStart = 8, kDuration = 9, kPosition = 11, kLoad = 13, kBytesLoaded = 14, kBytesTotal = 15,
    kInaccessible = 16, kConstructor = 17, kId3 = 32 };

class RecordedLoadedSound : public LoadedSound {
public:
    SoundXform transform() const override { return record; }
    void setTransform(const SoundXform& transform) override { record = transform; }
    void clearStopMark() override { log.push_back("clear"); }
    void stopSounds(const std::string& name) override { log.push_back("stop " + name); }
    bool streaming() const override { return isStreaming; }
    double frameTimeMs() const override { return frameTime; }
    int32_t frameCount() const override { return frames; }
    void playStreamFrom(int32_t frame, uint64_t base) override { log.push_back("stream " + std::to_string(frame) + " " + std::to_string(base)); }
    void startEvent(double offset, int32_t loops) override { log.push_back("event " + std::to_string(offset) + " " + std::to_string(loops)); }
    double durationMs() const override { return duration; }
    uint64_t playedSamples() const override { return played; }
    void byteCounts(uint32_t* received, uint32_t* total, bool* finished) const override
    {
        *received = uint32_t(data.size());
        *total = expected;
        *finished = done;
    }
    void append(const uint8_t* bytes, size_t length) override { data.append(reinterpret_cast<const char*>(bytes), length); }
    bool finish() override
    {
        done = true;
        return plays;
    }

    SoundXform record;
    std::vector<std::string> log;
    bool isStreaming { false };
    double frameTime { 0 };
    int32_t frames { 0 };
    double duration { 0 };
    uint64_t played { 0 };
    std::string data;
    uint32_t expected { 0 };
    bool done { false };
    bool plays { true };
};

class RecordedSoundHost : public SoundHost {
public:
    SoundXform transformOf(ScriptThread* timeline) const override
    {
        auto found = transforms.find(timeline);
        return found == transforms.end() ? SoundXform() : found->second;
    }
    void setTransform(ScriptThread* timeline, const SoundXform& transform) override { transforms[timeline] = transform; }
    bool findExportedSound(ScriptThread*, const std::string& name, LibrarySound* out) override
    {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        auto found = library.find(lower);
        if (found == library.end())
            return false;
        *out = found->second;
        return true;
    }
    bool soundCharacter(ScriptThread*, int32_t id, LibrarySound* out) override
    {
        for (const auto& [name, sound] : library) {
            if (sound.id == id) {
                *out = sound;
                return true;
            }
        }
        return false;
    }
    void startSound(ScriptThread*, int32_t id, double offset, int32_t loops, ScriptObject& sound) override
    {
        startedBy = &sound;
        log.push_back("start " + std::to_string(id) + " " + std::to_string(offset) + " " + std::to_string(loops));
    }
    uint64_t playedSamples(ScriptThread*, int32_t) const override { return played; }
    void stopSounds(const std::string& name) override { log.push_back("stop " + name); }
    void stopAccessibleSounds() override { log.push_back("stop accessible"); }
    bool inaccessibleSoundPlaying() const override { return inaccessible; }
    LoadedSound* createLoadedSound(int32_t id, bool streaming, ScriptObject&) override
    {
        auto& made = loaded[id];
        made = std::make_unique<RecordedLoadedSound>();
        made->isStreaming = streaming;
        return made.get();
    }
    LoadedSound* loadedSound(int32_t id) override
    {
        auto found = loaded.find(id);
        return found == loaded.end() ? nullptr : found->second.get();
    }
    void unloadSound(int32_t id) override
    {
        log.push_back("unload " + std::to_string(id));
        loaded.erase(id);
    }

    std::map<ScriptThread*, SoundXform> transforms;
    std::map<std::string, LibrarySound> library;
    std::map<int32_t, std::unique_ptr<RecordedLoadedSound>> loaded;
    std::vector<std::string> log;
    uint64_t played { 0 };
    bool inaccessible { false };
    ScriptObject* startedBy { nullptr };
};

// A transport that keeps the loads it starts for the test to drive.
class HeldTransport : public URLLoadTransport {
public:
    bool start(const URLLoadRequest& request, URLLoadEvents& events) override
    {
        started.push_back(request);
        loads.push_back(&events);
        return true;
    }
    void close(URLLoadEvents&) override {}
    bool send(const URLLoadRequest&) override { return true; }
    void askPermission(const std::string&, std::function<void(bool)> decided) override { decided(true); }
    bool securityCommand(SecurityCommand, const std::vector<std::string>&) override { return false; }

    std::vector<URLLoadRequest> started;
    std::vector<URLLoadEvents*> loads;
};

std::vector<std::string> g_soundEvents;

void hearSoundEvent(NativeCallInfo& call)
{
    const char* const names[] = { "onLoad", "onID3", "onSoundComplete" };
    std::string line = names[call.methodId];
    for (int32_t i = 0; i < call.argc; ++i)
        line += " " + textOfValue(call.player, call.args[i]);
    g_soundEvents.push_back(line);
}

// A player whose sandbox refuses URLs of the host "denied".
class SoundPlayer : public TestPlayer {
public:
    void checkURLPermission(URLPermissionRequest& request) override
    {
        request.complete(request.url.find("//denied/") == std::string::npos);
    }
};

// An ID3v2.3 tag of text frames (encoding 0; COMM with a language and an empty description).
std::vector<uint8_t> id3Tag(const std::vector<std::pair<std::string, std::string>>& frames)
{
    std::vector<uint8_t> body;
    for (const auto& [id, text] : frames) {
        std::string payload = id == "COMM" ? std::string("\0eng\0", 5) + text : std::string(1, '\0') + text;
        body.insert(body.end(), id.begin(), id.end());
        for (int shift : { 24, 16, 8, 0 })
            body.push_back(uint8_t(payload.size() >> shift));
        body.push_back(0);
        body.push_back(0);
        body.insert(body.end(), payload.begin(), payload.end());
    }
    std::vector<uint8_t> tag = { 'I', 'D', '3', 3, 0, 0 };
    for (int shift : { 21, 14, 7, 0 })
        tag.push_back(uint8_t((body.size() >> shift) & 0x7F));
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

// A 128-byte ID3v1 trailer; a track number puts a zero at byte 125.
std::vector<uint8_t> id3Trailer(const std::string& song, const std::string& comment, int track, int genre)
{
    std::vector<uint8_t> tag(128, 0);
    std::copy_n("TAG", 3, tag.begin());
    std::copy(song.begin(), song.end(), tag.begin() + 3);
    std::copy(comment.begin(), comment.end(), tag.begin() + 97);
    if (track >= 0) {
        tag[125] = 0;
        tag[126] = uint8_t(track);
    }
    tag[127] = uint8_t(genre);
    return tag;
}

struct SoundNatives : ::testing::Test {
    SoundNatives()
    {
        root.version = 10;
        player.setLevel(0, &root);
        player.setSoundHost(&host);
        player.setURLTransport(&transport);
        g_soundEvents.clear();
    }
    ~SoundNatives() override
    {
        player.setURLTransport(nullptr);
        player.setSoundHost(nullptr);
        root.detachObjects();
    }
    // A new Sound of the target (none: the global sound), listening for onLoad and onID3.
    ScriptObject* sound(const char* target = nullptr)
    {
        ScriptObject* prototype = player.newScriptObject(0);
        ScriptObject* object = player.newScriptObject(0);
        object->setVariableByName("__proto__", player.object(prototype), 0);
        std::vector<ScriptAtom> args;
        if (target)
            args.push_back(player.string(target));
        NativeCallInfo info { &player, &root, int32_t(args.size()), args.data(), true, ScriptAtom(), player.object(object), kConstructor,
            0, nullptr };
        soundNatives(info);
        object->setVariableByName("onLoad", player.object(player.newNativeFunction(hearSoundEvent, 0)), 0);
        object->setVariableByName("onID3", player.object(player.newNativeFunction(hearSoundEvent, 1)), 0);
        return object;
    }
    ScriptAtom call(ScriptObject* self, int64_t method, std::vector<ScriptAtom> args = {})
    {
        NativeCallInfo info { &player, &root, int32_t(args.size()), args.data(), false, ScriptAtom(), player.object(self), method, 0,
            nullptr };
        soundNatives(info);
        return info.result;
    }
    std::string text(const ScriptAtom& value) { return value.getType() == kTypeUndefined ? "undefined" : player.text(value); }
    std::string member(ScriptObject* object, const char* name) { return text(player.member(object, name)); }
    std::string transformText(ScriptObject* self)
    {
        ScriptObject* transform = call(self, kGetTransform).getObject();
        if (!transform)
            return "none";
        return member(transform, "ll") + " " + member(transform, "lr") + " " + member(transform, "rr") + " " + member(transform, "rl");
    }
    void feed(URLLoadEvents& load, const std::vector<uint8_t>& bytes) { load.loadData(bytes.data(), bytes.size()); }

    SoundPlayer player;
    TreeClip root { "", nullptr, 0 };
    RecordedSoundHost host;
    HeldTransport transport;
};

// A new Sound reads the default transform; pan, volume and transform objects change it as the
// class does (no clamping; a transform object changes only the members it has).
TEST_F(SoundNatives, PanVolumeAndTransform)
{
    ScriptObject* global = sound();
    EXPECT_EQ(text(call(global, kGetPan)), "0");
    EXPECT_EQ(text(call(global, kGetVolume)), "100");
    EXPECT_EQ(transformText(global), "100 0 100 0");
    struct Case {
        int64_t method;
        std::vector<ScriptAtom> args;
        const char* transform;
        const char* pan;
        const char* volume;
    };
    ScriptObject* onlyRight = player.newScriptObject(0);
    onlyRight->setVariableByName("rr", player.number(40), 0);
    ScriptObject* mixed = player.newScriptObject(0);
    mixed->setVariableByName("ll", player.string("60"), 0);
    mixed->setVariableByName("lr", player.number(40.7), 0);
    const Case cases[] = {
        { kSetPan, { player.number(30) }, "70 0 100 0", "30", "100" },
        { kSetPan, { player.number(-30) }, "100 0 70 0", "-30", "100" },
        { kSetPan, { player.number(150) }, "-50 0 100 0", "50", "100" },
        { kSetPan, {}, "100 0 100 0", "0", "100" },
        { kSetTransform, { player.object(onlyRight) }, "100 0 40 0", "-60", "100" },
        { kSetTransform, { player.object(mixed) }, "60 40 40 0", "40", "100" },
        { kSetVolume, { player.number(55.9) }, "60 40 40 0", "40", "55" },
        { kSetVolume, {}, "60 40 40 0", "40", "0" },
    };
    for (const Case& c : cases) {
        call(global, c.method, c.args);
        EXPECT_EQ(transformText(global), c.transform) << c.transform;
        EXPECT_EQ(text(call(global, kGetPan)), c.pan) << c.transform;
        EXPECT_EQ(text(call(global, kGetVolume)), c.volume) << c.transform;
    }
    // The global sound's transform is the player's.
    EXPECT_EQ(host.transforms[nullptr].volume, 0);
    EXPECT_EQ(host.transforms[nullptr].leftToLeft, 60);
}

// A target path picks the timeline's transform; a path that names nothing, or a movie the running
// content may not reach, leaves everything as it was.
TEST_F(SoundNatives, TargetsUseTheirTimelinesTransform)
{
    TreeClip* band = root.add("band", 0x4001);
    TreeClip* other = root.add("other", 0x4002);
    other->type = 97;
    player.timelineObject(other)->securityDomain = 1;
    ScriptObject* bandSound = sound("band");
    call(bandSound, kSetVolume, { player.number(40) });
    EXPECT_EQ(host.transforms[band].volume, 40);
    EXPECT_EQ(host.transforms[nullptr].volume, 100);
    ScriptObject* missing = sound("nowhere");
    EXPECT_EQ(text(call(missing, kGetVolume)), "undefined");
    call(missing, kSetVolume, { player.number(10) });
    ScriptObject* barred = sound("other");
    call(barred, kSetVolume, { player.number(10) });
    EXPECT_EQ(text(call(barred, kGetVolume)), "undefined");
    EXPECT_EQ(host.transforms[other].volume, 100);
    EXPECT_EQ(host.transforms[nullptr].volume, 100);
    // Objects that are no Sound objects are left alone.
    ScriptObject* plain = player.newScriptObject(0);
    EXPECT_EQ(text(call(plain, kGetVolume)), "undefined");
}

// A library sound: attached by its export name, started with an offset and loops, timed by its
// samples at its rate, stopped by name or all together; the properties appear on attaching.
TEST_F(SoundNatives, LibrarySoundsAttachStartStopAndTime)
{
    host.library["beep"] = LibrarySound { 7, 22050, 2, {} };
    ScriptObject* beep = sound();
    call(beep, kStart, { player.number(1) });
    EXPECT_TRUE(host.log.empty());
    EXPECT_EQ(text(call(beep, kDuration)), "undefined");
    call(beep, kAttach, { player.string("missing") });
    EXPECT_EQ(player.member(beep, "duration").getType(), kTypeUndefined);
    call(beep, kAttach, { player.string("BEEP") });
    EXPECT_NE(beep->findVariableByName("duration"), nullptr);
    EXPECT_NE(beep->findVariableByName("position"), nullptr);
    EXPECT_NE(beep->prototypeField()->findVariableByName("id3"), nullptr);
    // 22,050 samples at 22 kHz: one second.
    EXPECT_EQ(text(call(beep, kDuration)), "1000");
    host.played = 11025;
    EXPECT_EQ(text(call(beep, kPosition)), "250");
    call(beep, kStart, { player.number(1.5), player.number(2) });
    call(beep, kStart, {});
    call(beep, kStop, { player.string("beep") });
    call(beep, kStop, {});
    EXPECT_EQ(host.log, (std::vector<std::string> { "start 7 1.500000 2", "start 7 0.000000 0", "stop beep", "stop accessible" }));
    EXPECT_EQ(host.startedBy, beep);
    host.inaccessible = true;
    EXPECT_EQ(text(call(beep, kInaccessible)), "true");
    // Without the player's sound system the class is not built.
    player.setSoundHost(nullptr);
    call(beep, kGetVolume);
    ASSERT_FALSE(player.raisedErrors().empty());
    EXPECT_EQ(player.raisedErrors().back().name, "Sound");
}

// The end of a sound the object started reaches its "onSoundComplete": a library sound's always, a
// loaded sound's while that load is still the object's; an object that is no Sound hears nothing.
TEST_F(SoundNatives, PlayedSoundsCallOnSoundComplete)
{
    ScriptObject* beep = sound();
    beep->setVariableByName("onSoundComplete", player.object(player.newNativeFunction(hearSoundEvent, 2)), 0);
    soundCompleted(player, *beep);
    SoundNativeData* data = soundDataOf(beep);
    ASSERT_NE(data, nullptr);
    data->loadedId = 4;
    soundPlayedOut(player, *beep, 3);
    soundPlayedOut(player, *beep, 4);
    ScriptObject* plain = player.newScriptObject(0);
    plain->setVariableByName("onSoundComplete", player.object(player.newNativeFunction(hearSoundEvent, 2)), 0);
    soundCompleted(player, *plain);
    EXPECT_EQ(g_soundEvents, (std::vector<std::string> { "onSoundComplete", "onSoundComplete" }));
}

// The id3 object of a library MP3: the ID3v1 trailer's fields (a zero at byte 125 gives a track
// and a 28-byte comment), then the ID3v2 frames by name and by id, comments also in "COMM".
TEST_F(SoundNatives, Id3OfALibrarySound)
{
    std::vector<uint8_t> mp3 = id3Tag({ { "TIT2", "Titration" }, { "TPE1", "The Burettes" }, { "COMM", "first" }, { "COMM", "second" },
        { "TXXX", std::string("label\0value", 11) }, { "PRIV", "x" } });
    mp3.insert(mp3.end(), 400, 0x55);
    std::vector<uint8_t> trailer = id3Trailer("Old name  \t", "a comment that runs to thirty!", 9, 17);
    mp3.insert(mp3.end(), trailer.begin(), trailer.end());
    host.library["song"] = LibrarySound { 3, 1000, 3, mp3 };
    ScriptObject* song = sound();
    call(song, kAttach, { player.string("song") });
    ScriptObject* tags = call(song, kId3).getObject();
    ASSERT_NE(tags, nullptr);
    const std::pair<const char*, const char*> expected[] = { { "songname", "Titration" }, { "TIT2", "Titration" },
        { "artist", "The Burettes" }, { "comment", "second" }, { "track", "9" }, { "genre", "17" },
        { "TXXX", "value" }, { "PRIV", "undefined" } };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(member(tags, name), value) << name;
    ScriptObject* comments = player.member(tags, "COMM").getObject();
    ASSERT_NE(comments, nullptr);
    EXPECT_EQ(player.text(player.member(comments, "length")), "2");
    // Without the frames the trailer's own fields show: trimmed, the comment cut at 28 bytes.
    host.library["song"].mp3.assign(trailer.begin(), trailer.end());
    tags = call(song, kId3).getObject();
    EXPECT_EQ(member(tags, "songname"), "Old name");
    EXPECT_EQ(member(tags, "comment"), "a comment that runs to thirt");
    trailer[125] = 'y';
    host.library["song"].mp3.assign(trailer.begin(), trailer.end());
    tags = call(song, kId3).getObject();
    EXPECT_EQ(member(tags, "track"), "undefined");
}

// The id3 object of MP3s that ffmpeg tagged (media/sound/tests/data/make_ffmpeg_id3.py): the
// ID3v1 trailer's fields as ffprobe reads them, then the frames ffprobe reads by their names and
// by their ids; UTF-16 and UTF-8 text alike arrive as the same text.
TEST_F(SoundNatives, Id3OfMp3sTaggedByFfmpeg)
{
    struct Row {
        const char* file;
        const char* frame;
        const char* value;
    };
    const Row rows[] = {
#include "media/sound/tests/data/ffmpeg_id3_tags.inc"
    };
    const std::map<std::string, std::string> trailerNames = { { "ID3v1 title", "songname" }, { "ID3v1 artist", "artist" },
        { "ID3v1 album", "album" }, { "ID3v1 date", "year" }, { "ID3v1 comment", "comment" }, { "ID3v1 track", "track" } };
    const std::map<std::string, std::string> frameNames = { { "TIT2", "songname" }, { "TPE1", "artist" }, { "TALB", "album" },
        { "TYER", "year" }, { "TRCK", "track" }, { "TCON", "genre" } };
    // The trailer's fields first, then the frames over them, as the object is built.
    std::map<std::string, std::map<std::string, std::string>> expected;
    for (const Row& row : rows) {
        std::map<std::string, std::string>& names = expected[row.file];
        for (const char* name : { "songname", "artist", "album", "year", "comment" })
            names.insert({ name, "undefined" });
        if (auto trailer = trailerNames.find(row.frame); trailer != trailerNames.end())
            names[trailer->second] = row.value;
    }
    for (const Row& row : rows) {
        if (trailerNames.count(row.frame))
            continue;
        std::map<std::string, std::string>& names = expected[row.file];
        if (auto named = frameNames.find(row.frame); named != frameNames.end())
            names[named->second] = row.value;
        names[row.frame] = row.value;
    }
    ASSERT_EQ(expected.size(), 2u);
    int id = 20;
    for (const auto& [file, names] : expected) {
        std::ifstream in(std::string(GLIMT_SOUND_TEST_DATA) + "/" + file, std::ios::binary);
        std::vector<uint8_t> mp3((std::istreambuf_iterator<char>(in)), {});
        ASSERT_GT(mp3.size(), 128u) << file;
        host.library[file] = LibrarySound { id++, 2205, 2, mp3 };
        ScriptObject* song = sound();
        call(song, kAttach, { player.string(file.c_str()) });
        ScriptObject* tags = call(song, kId3).getObject();
        ASSERT_NE(tags, nullptr) << file;
        for (const auto& [name, value] : names)
            EXPECT_EQ(member(tags, name.c_str()), value) << file << " " << name;
    }
}

// A sound loaded from a URL: the request goes to the queue as a (streaming) sound load; its data
// reaches the loaded sound, a tag spanning two blocks is heard once whole and the trailer at the
// end; onLoad hears whether it plays; the byte counts and the timing are the loaded sound's.
TEST_F(SoundNatives, LoadedSoundsCollectTheirTagsAndReportTheLoad)
{
    ScriptObject* song = sound();
    call(song, kLoad, { player.string("http://host/song.mp3"), player.boolean(true) });
    ASSERT_EQ(host.loaded.size(), 1u);
    player.processURLRequests();
    ASSERT_EQ(transport.started.size(), 1u);
    EXPECT_EQ(transport.started[0].kind, URLLoadRequest::kStreamingSoundLoad);
    EXPECT_EQ(transport.started[0].url, "http://host/song.mp3");
    RecordedLoadedSound& loaded = *host.loaded.begin()->second;
    EXPECT_TRUE(loaded.isStreaming);
    loaded.expected = 1000;
    std::vector<uint8_t> tag = id3Tag({ { "TALB", "Lab Sounds" } });
    URLLoadEvents& load = *transport.loads[0];
    load.loadOpened(1000);
    load.loadStatus(200);
    feed(load, std::vector<uint8_t>(tag.begin(), tag.begin() + 12));
    EXPECT_TRUE(g_soundEvents.empty());
    EXPECT_EQ(text(call(song, kBytesLoaded)), "12");
    EXPECT_EQ(text(call(song, kBytesTotal)), "1000");
    std::vector<uint8_t> rest(tag.begin() + 12, tag.end());
    rest.insert(rest.end(), 300, 0x33);
    feed(load, rest);
    EXPECT_EQ(g_soundEvents, (std::vector<std::string> { "onID3 true" }));
    std::vector<uint8_t> trailer = id3Trailer("Song", "", -1, 2);
    feed(load, trailer);
    load.loadCompleted();
    EXPECT_EQ(g_soundEvents, (std::vector<std::string> { "onID3 true", "onID3 true", "onLoad true" }));
    EXPECT_EQ(loaded.data.size(), tag.size() + 300 + 128);
    EXPECT_EQ(text(call(song, kBytesLoaded)), "1000");
    ScriptObject* tags = call(song, kId3).getObject();
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(member(tags, "album"), "Lab Sounds");
    EXPECT_EQ(member(tags, "songname"), "Song");
    // Starting a stream seeks to the frame before the offset; the position stops at the duration.
    loaded.frameTime = 50;
    loaded.frames = 100;
    call(song, kStart, { player.number(1) });
    call(song, kStart, { player.number(0) });
    call(song, kStart, { player.number(100) });
    EXPECT_EQ(loaded.log, (std::vector<std::string> { "stream 19 44100", "stream 0 0", "stream 99 220500" }));
    loaded.duration = 2000;
    loaded.played = 441000;
    EXPECT_EQ(text(call(song, kPosition)), "2000");
    EXPECT_EQ(text(call(song, kDuration)), "2000");
    // Volume now goes to the loaded sound's own movie.
    call(song, kSetVolume, { player.number(20) });
    EXPECT_EQ(loaded.record.volume, 20);
    EXPECT_EQ(host.transforms[nullptr].volume, 100);
    // A second load lets the first sound go.
    call(song, kLoad, { player.string("http://host/next.mp3") });
    EXPECT_EQ(host.log, (std::vector<std::string> { "unload 1" }));
    player.processURLRequests();
    ASSERT_EQ(transport.started.size(), 2u);
    EXPECT_EQ(transport.started[1].kind, URLLoadRequest::kSoundLoad);
}

// A URL the sandbox refuses gives onLoad(false) at once; a failed load gives it when it fails; a
// load whose data does not play gives false at its end.
TEST_F(SoundNatives, RefusedAndFailedLoadsReportFalse)
{
    ScriptObject* refused = sound();
    call(refused, kLoad, { player.string("http://denied/a.mp3") });
    EXPECT_EQ(g_soundEvents, (std::vector<std::string> { "onLoad false" }));
    player.processURLRequests();
    EXPECT_TRUE(transport.started.empty());
    g_soundEvents.clear();
    ScriptObject* failing = sound();
    call(failing, kLoad, { player.string("http://host/a.mp3") });
    player.processURLRequests();
    ASSERT_EQ(transport.loads.size(), 1u);
    transport.loads[0]->loadFailed(404);
    ScriptObject* silent = sound();
    call(silent, kLoad, { player.string("http://host/b.mp3") });
    player.processURLRequests();
    ASSERT_EQ(transport.loads.size(), 2u);
    host.loaded.rbegin()->second->plays = false;
    feed(*transport.loads[1], { 1, 2, 3 });
    transport.loads[1]->loadCompleted();
    EXPECT_EQ(g_soundEvents, (std::vector<std::string> { "onLoad false", "onLoad false" }));
}

} // namespace
