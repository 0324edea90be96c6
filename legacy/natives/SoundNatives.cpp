// Class 500: the legacy Sound. A Sound object controls the sounds of a target timeline (volume and
// pan through the timeline's sound transform, starting and stopping library sounds), or of the
// whole player without a target, or one sound it loaded from a URL; and it reads the ID3 tags of
// MP3 sounds. The mixer, the timelines' sound streams and the libraries are the player's
// (SoundHost); without them every call reports the class as not built.

#include "gc/SystemAlloc.h"
#include "legacy/core/ClipObjects.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/LegacySound.h"
#include "legacy/runtime/PlayerServices.h"
#include "legacy/runtime/URLLoadRequest.h"
#include "media/sound/ID3Reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace legacy {

namespace {

// The order matters: soundNatives tests the range from kGetPan to kAttachSound to decide which
// calls need access to the target movie. An id added or moved inside that range changes which
// calls are checked.
enum SoundMethod : int64_t {
    kGetPan = 0,
    kGetTransform = 1,
    kGetVolume = 2,
    kSetPan = 3,
    kSetTransform = 4,
    kSetVolume = 5,
    kStop = 6,
    kAttachSound = 7,
    kStart = 8,
    kDuration = 9,
    kSetDuration = 10,
    kPosition = 11,
    kSetPosition = 12,
    kLoadSound = 13,
    kBytesLoaded = 14,
    kBytesTotal = 15,
    kInaccessiblePlaying = 16,
    kConstructor = 17,
    kGetCheckPolicyFile = 18,
    kSetCheckPolicyFile = 19,
    kId3 = 32,
    kSetId3 = 33,
};

// The accessors that installProperty makes carry this class number together with a SoundMethod id.
constexpr uint32_t kSoundClass = 500;
// Samples a second of the mixer's clock; the samples a library sound's rate code counts for one.
constexpr double kMixerRate = 44100;
constexpr int kSamplesPerRateCode[] = { 8, 4, 2, 1 };

// Runs ahead of every other step of soundNatives and changes call.args in place, so the handlers
// further down work on converted values. Methods not listed keep their arguments as passed.
void prepareArguments(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    switch (call.methodId) {
    case kSetPan:
    case kSetVolume:
        if (call.argc >= 1)
            player->toNumberIfObject(call.args[0]);
        return;
    case kStart:
        for (int32_t i = 0; i < std::min(call.argc, 2); ++i)
            player->toNumberIfObject(call.args[i]);
        return;
    case kStop:
    case kAttachSound:
    case kLoadSound:
    case kConstructor:
        if (call.argc >= 1)
            player->toStringIfObject(call.args[0]);
        return;
    case kSetTransform:
        // The names here have to match those in kTransformMembers, which setTransformMembers looks
        // up on the same argument later.
        if (call.argc >= 1) {
            player->toObjectInPlace(call.args[0]);
            static const char* const kMembers[] = { "ll", "lr", "rr", "rl" };
            player->copyNumericMembers(call.args[0], kMembers, 4);
        }
        return;
    default:
        return;
    }
}

// The finalizer that construct installs, and the owner of the record's deletion. The player, its
// host or the loaded sound may each be missing; the record is deleted in all these cases.
void freeSoundData(ScriptObject*, void* native)
{
    auto* data = static_cast<SoundNativeData*>(native);
    SoundHost* host = data->player ? data->player->soundHost() : nullptr;
    if (host && data->loadedId >= 0) {
        // The sound is stopped while its record still exists; loaded must not be used once
        // unloadSound has run.
        if (LoadedSound* loaded = host->loadedSound(data->loadedId)) {
            loaded->clearStopMark();
            loaded->stopSounds(std::string());
            host->unloadSound(data->loadedId);
        }
    }
    delete data;
}

// Binds native data only for a real constructor call on a plain object. The kind changes to
// kKindSound below, so running the constructor again on the same object returns here and cannot
// replace, and so leak, the first record.
void construct(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    ScriptObject* self = call.thisValue.getObject();
    if (!call.construct || !self || self->kind != kKindObject || !self->canAttachNativeData())
        return;
    auto* data = new SoundNativeData;
    data->player = player;
    // hasTarget is kept apart from the text: null, undefined or no argument selects the global
    // sound, while any other value counts as a target, even one whose text turns out to name
    // nothing.
    if (call.argc >= 1 && !call.args[0].isUndefinedOrNull()) {
        data->target = textOfValue(player, call.args[0]);
        data->hasTarget = true;
    }
    self->kind = kKindSound;
    self->setNativeData(data);
    self->setNativeDataFinalizer(freeSoundData);
    player->reportObjectToDebugger(self);
}

// The main timeline of the timeline's movie (a loaded movie's own root, not the clip it sits in).
ScriptThread* movieRootOf(ScriptThread* timeline)
{
    // Climbs until a timeline of type 97 or one without a parent is reached, so a clip nested in a
    // loaded movie stops at that movie. Null in gives null out.
    while (timeline && timeline->parentThread() && timeline->characterType() != 97)
        timeline = timeline->parentThread();
    return timeline;
}

// What a call works on: the loaded sound, else the target timeline, else the player's global
// sound. False when the target path names nothing.
struct SoundScope {
    // At most one of the two is set, and both null stands for the global sound. The helpers below
    // test loaded first and otherwise hand timeline to the host, null included.
    LoadedSound* loaded { nullptr };
    ScriptThread* timeline { nullptr };
};

// The target is kept as a path and resolved anew on each call, so the object follows whatever
// timeline the path names at that moment.
bool resolveScope(NativeCallInfo& call, SoundNativeData& data, SoundHost& host, SoundScope* scope)
{
    CorePlayer* player = call.player;
    // A loaded id whose record the host cannot find leaves loaded null, and the call falls through
    // to the target or the global sound.
    if (data.loadedId >= 0)
        scope->loaded = host.loadedSound(data.loadedId);
    if (scope->loaded || !data.hasTarget)
        return true;
    // The path is resolved from the calling timeline, or from level 0 when the call has none.
    ScriptThread* start = call.target ? call.target : player->levelTimeline(0);
    if (!start)
        return false;
    ScriptObject* found = player->resolveTarget(player->timelineObject(start), data.target.c_str(), 0);
    scope->timeline = found ? found->getTimeline() : nullptr;
    return scope->timeline != nullptr;
}

// Whether the running content may reach the scope's movie (the root movie's for the global
// sound and for loaded sounds, which the running content loaded itself).
bool mayAccess(CorePlayer* player, const SoundScope& scope)
{
    // With no movie to ask about, access is granted. A loaded sound has no timeline in its scope,
    // so it ends up at level 0 like the global sound.
    ScriptThread* movie = movieRootOf(scope.timeline ? scope.timeline : player->levelTimeline(0));
    return !movie || player->canAccessObject(player->timelineObject(movie), false);
}

// Gives the report the target movie's URL and the root movie's URL. For a scope without a timeline
// the first is empty, since no fallback to level 0 is made here.
void reportViolation(CorePlayer* player, const SoundScope& scope)
{
    ScriptThread* movie = movieRootOf(scope.timeline);
    ScriptThread* root = player->levelTimeline(0);
    ClipDisplayNode* movieNode = movie ? movie->displayNode() : nullptr;
    ClipDisplayNode* rootNode = root ? root->displayNode() : nullptr;
    player->reportSecurityViolation(movieNode ? movieNode->movieURL() : "", rootNode ? rootNode->movieURL() : "", 0);
}

// A loaded sound carries its own transform; other scopes share the one the host keeps for the
// timeline. Two Sound objects with the same target therefore read and change the same levels.
SoundXform transformOf(SoundHost& host, const SoundScope& scope)
{
    return scope.loaded ? scope.loaded->transform() : host.transformOf(scope.timeline);
}

void setTransformOf(SoundHost& host, const SoundScope& scope, const SoundXform& transform)
{
    if (scope.loaded)
        scope.loaded->setTransform(transform);
    else
        host.setTransform(scope.timeline, transform);
}

// Pan is derived from the two direct channels alone, left first: leftToLeft 70 gives 30, and
// leftToLeft 100 with rightToRight 60 gives -40. Both at 100 give 0. The absolute value makes a
// negative level count by its size, so -70 also gives 30.
int32_t panOf(const SoundXform& transform)
{
    if (transform.leftToLeft == 100)
        return transform.rightToRight == 100 ? 0 : std::abs(transform.rightToRight) - 100;
    return 100 - std::abs(transform.leftToLeft);
}

// The script's names of the four channel mixes: ll, lr (right into left), rr and rl (left into
// right).
struct TransformMember {
    const char* name;
    int32_t SoundXform::*field;
};
// transformObject writes by this table and setTransformMembers reads by it, so the two stay in
// step.
constexpr TransformMember kTransformMembers[] = { { "ll", &SoundXform::leftToLeft }, { "lr", &SoundXform::rightToLeft },
    { "rr", &SoundXform::rightToRight }, { "rl", &SoundXform::leftToRight } };

// Each call makes a new object holding a snapshot of the four mixes. Changing it alters no sound
// until it is passed back to setTransform, and the volume is not part of it.
ScriptObject* transformObject(CorePlayer* player, const SoundXform& transform)
{
    ScriptObject* result = player->newScriptObject(0);
    player->applyGlobalClassByName(result, "Object", false);
    for (const TransformMember& member : kTransformMembers) {
        ScriptAtom number;
        number.initInt(transform.*member.field, player);
        result->setVariableByName(member.name, number, 0);
    }
    return result;
}

// The caller passes in the current transform, so a member not found on the object keeps its
// present level. Values are stored as converted, with no range applied here.
void setTransformMembers(CorePlayer* player, const ScriptAtom& value, SoundXform& transform)
{
    ScriptObject* members = value.getObject();
    if (!members)
        return;
    for (const TransformMember& member : kTransformMembers) {
        if (ScriptVariable* entry = members->findVariableByName(member.name))
            transform.*member.field = player->toInteger(entry->value);
    }
}

// The native getter and setter pair of a property, on the object unless it has it.
void installProperty(CorePlayer* player, ScriptObject* object, const char* name, uint32_t getter, uint32_t setter)
{
    // A null object is accepted because installSoundProperties passes the prototype field without
    // testing it.
    if (!object)
        return;
    foundation::StringRep16* key = player->intern(name).getStringRep();
    // An existing variable of that name is left alone, so attaching or loading again does not
    // build the accessors twice, and a script's own member of that name stays in place. The name
    // is matched by the root movie's case rule.
    if (object->findVariable(key, player->rootCaseRule()))
        return;
    ScriptAtom get;
    ScriptAtom set;
    player->makeNativeFunction(kSoundClass, getter, false, &get);
    player->makeNativeFunction(kSoundClass, setter, false, &set);
    object->addProperty(key, get, set, 0);
}

// After attaching or loading a sound: "id3" on the prototype (once), "duration" and "position" on
// the object, and the object's ID3 data reset.
void installSoundProperties(CorePlayer* player, ScriptObject* self, SoundNativeData& data)
{
    // One accessor pair on the prototype can serve many sounds, because soundNatives takes the
    // record from call.thisValue and not from the object that holds the property.
    installProperty(player, self->prototypeField(), "id3", kId3, kSetId3);
    data.resetId3();
    installProperty(player, self, "duration", kDuration, kSetDuration);
    installProperty(player, self, "position", kPosition, kSetPosition);
}

// A loaded sound stops only its own playing. Otherwise a name stops the sounds of that name, and
// no name stops the accessible ones; neither of those host calls is given the scope's timeline.
void stop(NativeCallInfo& call, SoundHost& host, const SoundScope& scope)
{
    std::string name;
    if (call.argc >= 1 && !call.args[0].isUndefinedOrNull())
        name = textOfValue(call.player, call.args[0]);
    if (scope.loaded) {
        scope.loaded->clearStopMark();
        scope.loaded->stopSounds(name);
    } else if (!name.empty()) {
        host.stopSounds(name);
    } else {
        host.stopAccessibleSounds();
    }
}

// The name is looked up among the exports seen from the scope's timeline. If it is not found, the
// object keeps its earlier sound id and ID3 data, and no properties are installed.
void attach(NativeCallInfo& call, ScriptObject* self, SoundNativeData& data, SoundHost& host, const SoundScope& scope)
{
    if (call.argc < 1)
        return;
    LibrarySound sound;
    if (!host.findExportedSound(scope.timeline, textOfValue(call.player, call.args[0]), &sound))
        return;
    data.soundId = sound.id;
    installSoundProperties(call.player, self, data);
}

void start(NativeCallInfo& call, ScriptObject* self, SoundNativeData& data, SoundHost& host, const SoundScope& scope)
{
    CorePlayer* player = call.player;
    // A negative id means that nothing was attached or loaded yet; load sets a non-negative one so
    // that loaded sounds get past this test.
    if (data.soundId < 0)
        return;
    double seconds = call.argc >= 1 ? player->toNumber(call.args[0]) : 0;
    int32_t loops = call.argc >= 2 ? player->toInteger(call.args[1]) : 0;
    // A streaming sound with a known frame time starts at a whole frame and ignores the loop
    // count. Until the frame time is known, the call goes on to startEvent below.
    if (scope.loaded && scope.loaded->streaming() && scope.loaded->frameTimeMs() > 0) {
        double frameTime = scope.loaded->frameTimeMs();
        int32_t frames = scope.loaded->frameCount();
        // The frame before the wanted time is chosen. With 25 ms frames, 1 second gives 1000 / 25
        // - 1 = frame 39, and base becomes 25 * 40 * 44100 / 1000 = 44100 samples, which is one
        // second of the mixer's clock. Zero seconds gives -1, clamped to frame 0 with base 0.
        double wanted = std::floor(seconds * 1000 / frameTime) - 1;
        // NaN is sorted out first, because converting it to an integer is undefined. The inner max
        // keeps the upper bound from falling below the lower one when there are no frames, and a
        // time past the end picks the last frame.
        int32_t frame = std::isnan(wanted) ? 0 : int32_t(std::clamp(wanted, 0.0, double(std::max(frames - 1, 0))));
        uint64_t base = frame ? uint64_t(frameTime * (frame + 1) * kMixerRate / 1000) : 0;
        scope.loaded->playStreamFrom(frame, base);
        return;
    }
    if (std::isnan(seconds))
        seconds = 0;
    if (scope.loaded)
        scope.loaded->startEvent(seconds, loops);
    else
        host.startSound(scope.timeline, data.soundId, seconds, loops, *self);
}

// Milliseconds are rounded to the nearest by adding a half before the conversion cuts the
// fraction. Without a usable sound the result is left as it was.
void duration(NativeCallInfo& call, SoundNativeData& data, SoundHost& host, const SoundScope& scope)
{
    if (scope.loaded) {
        call.result.initInt(int64_t(scope.loaded->durationMs() + 0.5), call.player);
        return;
    }
    LibrarySound sound;
    if (data.soundId < 0 || !host.soundCharacter(scope.timeline, data.soundId, &sound))
        return;
    // The factor turns the sound's own samples into mixer samples: 11025 samples with rate code 1
    // count as 44100, so 1000 ms. The clamp keeps an unexpected rate code inside the table.
    double samples = double(sound.sampleCount) * kSamplesPerRateCode[std::clamp(sound.rateCode, 0, 3)];
    call.result.initInt(int64_t(samples * 1000 / kMixerRate + 0.5), call.player);
}

void position(NativeCallInfo& call, SoundNativeData& data, SoundHost& host, const SoundScope& scope)
{
    if (scope.loaded) {
        // ms already holds the half for rounding, so the cap has to hold it too. For a 1000 ms
        // sound with 44150 samples played, ms is about 1001.6, is cut to 1000.5 and is reported as
        // 1000. A length of 0 sets no cap.
        double ms = double(scope.loaded->playedSamples()) * 1000 / kMixerRate + 0.5;
        double length = scope.loaded->durationMs();
        if (length != 0)
            ms = std::min(ms, length + 0.5);
        call.result.initInt(int64_t(ms), call.player);
        return;
    }
    // For library sounds the host counts the samples for the timeline and sound id, and the time
    // is not capped to the sound's length here.
    if (data.soundId < 0)
        return;
    call.result.initInt(int64_t(double(host.playedSamples(scope.timeline, data.soundId)) * 1000 / kMixerRate + 0.5), call.player);
}

// The tests that can reject the call come before the first change to data, so a rejected call
// leaves the earlier sound loaded and playable. After them the old sound is given up, even if the
// new load then fails.
void load(NativeCallInfo& call, ScriptObject* self, SoundNativeData& data, SoundHost& host)
{
    CorePlayer* player = call.player;
    if (call.argc < 1 || call.args[0].isUndefinedOrNull())
        return;
    if (!player->hasURLLoader()) {
        player->raiseNotImplemented("Sound.loadSound");
        return;
    }
    std::string url = textOfValue(player, call.args[0]);
    bool streaming = call.argc >= 2 && player->toBoolean(call.args[1]);
    if (streaming && !host.carriesStreamingLoads()) {
        player->raiseNotImplemented("Sound.loadSound (streaming)");
        return;
    }
    // Needed by start, which returns on a negative id. While the loaded record exists, the scope's
    // loaded sound is used and this number is not looked up.
    data.soundId = 1;
    // Has to happen before loadedId is overwritten: the finalizer unloads only the current id, so
    // the earlier sound would otherwise stay with the host.
    if (data.loadedId >= 0)
        host.unloadSound(data.loadedId);
    data.resetId3();
    data.loadedId = player->nextLoadedSoundId();
    installSoundProperties(player, self, data);
    URLLoadRequest request;
    request.url = url;
    request.kind = streaming ? URLLoadRequest::kStreamingSoundLoad : URLLoadRequest::kSoundLoad;
    request.target = self;
    request.loadedSound = data.loadedId;
    // Copied into the request, so a later change of checkPolicyFile applies to the next load and
    // not to this one.
    request.checkPolicyFile = data.checkPolicyFile;
    // A URL the sandbox refuses outright fails at once; the request queue checks the others as
    // the load starts (and asks the server first when checkPolicyFile is set).
    bool refused = isScriptFunctionURL(url, LeadingSpaces::Skip) || player->checkURLPermissionSync(url, std::string()) == URLPermission::Denied;
    // The order of the tests counts: a refused URL creates no record, and the record exists before
    // the request that names its id is queued. Whichever step fails, the load is reported as ended
    // without success.
    if (refused || !host.createLoadedSound(data.loadedId, streaming, *self) || !player->queueURLRequest(request))
        soundLoadEnded(*player, *self, data.loadedId, false, std::string());
}

// Serves both byte methods and tells them apart by methodId. Only loaded sounds have counts; for
// others the result stays untouched.
void byteCount(NativeCallInfo& call, const SoundScope& scope)
{
    if (!scope.loaded)
        return;
    uint32_t received = 0;
    uint32_t total = 0;
    bool finished = false;
    scope.loaded->byteCounts(&received, &total, &finished);
    // A total of 0 is taken as not known, and the result is then left unset instead of reporting
    // 0.
    if (call.methodId == kBytesTotal) {
        if (total)
            call.result.initInt(total, call.player);
        return;
    }
    // The loaded count is made to agree with the total: 900 of 1000 bytes on a finished load
    // reports 1000, and 1200 of 1000 on a running one reports 1000. With no total, the received
    // count is reported as it is.
    if (finished)
        received = total ? total : received;
    else if (total)
        received = std::min(received, total);
    call.result.initInt(received, call.player);
}

// Takes the text by value because it is trimmed in place before it becomes a string variable of
// the object.
void setText(CorePlayer* player, ScriptObject* object, const char* name, std::string text)
{
    glimt::sound::trimTrailingSpace(text);
    ScriptAtom value;
    value.initString(player, text.c_str(), player->calcContentVersion());
    object->setVariableByName(name, value, 0);
}

// The ID3v1 fields of a 128-byte "TAG" trailer.
void readTrailer(CorePlayer* player, ScriptObject* result, const uint8_t* tag)
{
    // Fields have a fixed size and need no terminator: text ends at the first zero byte, or fills
    // the whole field when there is none. The caller must pass a full 128 bytes, since nothing is
    // checked here.
    auto field = [&](size_t offset, size_t size) {
        std::string text(reinterpret_cast<const char*>(tag + offset), size);
        return text.substr(0, text.find('\0'));
    };
    // ID3v1.1 puts a track number in the last comment byte and marks it with a zero before it. A
    // zero at offset 125 thus shortens the comment to 28 bytes and makes byte 126 the track;
    // otherwise the comment keeps all 30 bytes and no track is set.
    bool hasTrack = tag[125] == 0;
    setText(player, result, "songname", field(3, 30));
    setText(player, result, "artist", field(33, 30));
    setText(player, result, "album", field(63, 30));
    setText(player, result, "year", field(93, 4));
    setText(player, result, "comment", field(97, hasTrack ? 28 : 30));
    if (hasTrack)
        setText(player, result, "track", std::to_string(tag[126]));
    // The genre stays the number from the tag, written as decimal text.
    setText(player, result, "genre", std::to_string(tag[127]));
}

// The text frames of an ID3v2 tag of version 3 or 4 at the start of the data.
void readTag(CorePlayer* player, ScriptObject* result, const uint8_t* bytes, size_t length)
{
    glimt::sound::ID3Reader reader;
    // Data that does not open as a tag, or has another major version, adds nothing to the object.
    if (reader.open(bytes, length) <= 0 || (reader.majorVersion() != 3 && reader.majorVersion() != 4))
        return;
    // A frame listed here is stored twice, under the readable name and under its own id: TALB sets
    // both "album" and "TALB". Other text frames appear under their id only.
    static const std::pair<const char*, const char*> kNamed[] = { { "TALB", "album" }, { "TCON", "genre" }, { "TPE1", "artist" },
        { "TIT2", "songname" }, { "TYER", "year" }, { "TRCK", "track" } };
    while (reader.nextTextFrame()) {
        if (!reader.hasText())
            continue;
        std::string id = reader.frameId();
        ScriptAtom value;
        value.initString(player, reader.text().c_str(), player->calcContentVersion());
        // Tests for an id that begins with COMM. A tag may hold several comments, so "comment" is
        // set anew by each one, while the "COMM" array, made at the first, collects them in order.
        if (id.rfind("COMM", 0) == 0) {
            result->setVariableByName("comment", value, 0);
            ScriptAtom list;
            ScriptObject* comments = nullptr;
            if (player->getMemberByName(result, "COMM", &list) && list.getObject() && list.getObject()->kind == kKindArray)
                comments = list.getObject();
            if (!comments) {
                comments = player->newScriptArray(0);
                list.initObject(comments);
                result->setVariableByName("COMM", list, 0);
            }
            // The array's current length is the next free index: the first comment goes to 0, the
            // second to 1.
            ScriptAtom count;
            uint32_t next = 0;
            if (player->getMemberByName(comments, "length", &count))
                next = uint32_t(std::max(0, player->toInteger(count)));
            comments->setElement(int32_t(next), value);
            continue;
        }
        for (const auto& [frame, name] : kNamed) {
            if (id == frame)
                result->setVariableByName(name, value, 0);
        }
        result->setVariableByName(id.c_str(), value, 0);
    }
}

// Builds a new object on each read. Without access to the movie the result stays unset and no
// violation is reported.
void id3(NativeCallInfo& call, SoundNativeData& data, SoundHost& host, const SoundScope& scope)
{
    CorePlayer* player = call.player;
    if (!mayAccess(player, scope))
        return;
    LibrarySound sound;
    // False for a loaded sound, whose tags come from the bytes kept in data; only a library sound
    // brings its MP3 data along in sound.
    bool library = !scope.loaded && data.soundId >= 0 && host.soundCharacter(scope.timeline, data.soundId, &sound);
    ScriptObject* result = player->newScriptObject(0);
    player->applyGlobalClassByName(result, "Object", false);
    // The size test comes first because the subtraction would otherwise point before the start of
    // the data. The library sound's own trailer is preferred to the one kept in data.
    if (library && sound.mp3.size() >= kId3TrailerSize && !std::memcmp(sound.mp3.data() + sound.mp3.size() - kId3TrailerSize, "TAG", 3))
        readTrailer(player, result, sound.mp3.data() + sound.mp3.size() - kId3TrailerSize);
    else if (data.id3v1.size() == kId3TrailerSize)
        readTrailer(player, result, data.id3v1.data());
    // ID3v2 tags are read after the trailer so that their values take the place of its shorter
    // fields under the same names. The tag kept in data is used only once it is complete.
    if (library)
        readTag(player, result, sound.mp3.data(), sound.mp3.size());
    if (data.id3v2Complete)
        readTag(player, result, data.id3v2.data(), data.id3v2.size());
    call.result.initObject(result);
}

} // namespace

void soundNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    prepareArguments(call);
    // Handled before the record is looked up, since an object under construction has none yet.
    if (call.methodId == kConstructor) {
        construct(call);
        return;
    }
    SoundNativeData* data = soundDataOf(call.thisValue.getObject());
    if (!data)
        return;
    SoundHost* host = player->soundHost();
    if (!host) {
        player->raiseNotImplemented("Sound");
        return;
    }
    ScriptObject* self = call.thisValue.getObject();
    // These methods need no scope, so they also work while the target path names nothing;
    // loadSound in particular can then replace the target by a loaded sound.
    switch (call.methodId) {
    case kGetCheckPolicyFile:
        call.result.initBoolean(data->checkPolicyFile);
        return;
    case kSetCheckPolicyFile:
        data->checkPolicyFile = call.argc >= 1 && player->toBoolean(call.args[0]);
        return;
    case kInaccessiblePlaying:
        call.result.initBoolean(host->inaccessibleSoundPlaying());
        return;
    case kLoadSound:
        load(call, self, *data, *host);
        return;
    default:
        break;
    }
    // When the target cannot be found, the call ends here without a result or a report.
    SoundScope scope;
    if (!resolveScope(call, *data, *host, &scope))
        return;
    // Covers pan, transform, volume, stop and attachSound; id3 makes the same check for itself.
    bool guarded = call.methodId >= kGetPan && call.methodId <= kAttachSound;
    if (guarded && !mayAccess(player, scope)) {
        // Only the three setters report the refusal; the getters, stop and attachSound end
        // silently.
        if (call.methodId == kSetPan || call.methodId == kSetTransform || call.methodId == kSetVolume)
            reportViolation(player, scope);
        return;
    }
    switch (call.methodId) {
    case kGetPan:
        call.result.initInt(panOf(transformOf(*host, scope)), player);
        return;
    case kGetTransform:
        call.result.initObject(transformObject(player, transformOf(*host, scope)));
        return;
    case kGetVolume:
        call.result.initInt(transformOf(*host, scope).volume, player);
        return;
    // The channels are reset first, so pan replaces any earlier mix while the volume is kept. Only
    // the side turned away from is lowered: 30 gives leftToLeft 70 and -40 gives rightToRight 60,
    // which panOf turns back into 30 and -40.
    case kSetPan: {
        SoundXform transform = transformOf(*host, scope);
        transform.leftToLeft = 100;
        transform.rightToLeft = 0;
        transform.leftToRight = 0;
        transform.rightToRight = 100;
        if (call.argc >= 1) {
            int32_t pan = player->toInteger(call.args[0]);
            if (pan > 0)
                transform.leftToLeft = 100 - pan;
            else if (pan < 0)
                transform.rightToRight = 100 + pan;
        }
        setTransformOf(*host, scope, transform);
        return;
    }
    case kSetTransform:
        if (call.argc >= 1) {
            // Starts from the current transform so that the volume, and the channels the argument
            // does not name, survive the write.
            SoundXform transform = transformOf(*host, scope);
            setTransformMembers(player, call.args[0], transform);
            setTransformOf(*host, scope, transform);
        }
        return;
    case kSetVolume: {
        SoundXform transform = transformOf(*host, scope);
        // Without an argument the volume becomes 0; the channel mixes stay as they are.
        transform.volume = call.argc >= 1 ? player->toInteger(call.args[0]) : 0;
        setTransformOf(*host, scope, transform);
        return;
    }
    case kStop:
        stop(call, *host, scope);
        return;
    case kAttachSound:
        attach(call, self, *data, *host, scope);
        return;
    case kStart:
        start(call, self, *data, *host, scope);
        return;
    case kDuration:
        duration(call, *data, *host, scope);
        return;
    case kPosition:
        position(call, *data, *host, scope);
        return;
    case kBytesLoaded:
    case kBytesTotal:
        byteCount(call, scope);
        return;
    case kId3:
        id3(call, *data, *host, scope);
        return;
    // The setters of duration, position and id3 have no case and end here, so assigning to those
    // properties changes nothing.
    default:
        return;
    }
}

} // namespace legacy
