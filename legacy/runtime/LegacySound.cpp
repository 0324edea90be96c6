/*
 * Passes a loading sound's bytes to the movie that carries it, gathers its ID3 tags on the way and
 * reports progress to the Sound object through script callbacks. Chunks arrive through
 * soundLoadData; soundLoadEnded then offers the last 128 bytes for the trailer, finishes the sound
 * and calls onLoad. The load and play-out entry points compare their loadedId with the one in
 * SoundNativeData, so events of a replaced load are dropped. The tag buffers there keep their
 * state between chunks until resetId3 empties them.
 */
#include "legacy/runtime/LegacySound.h"

#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "media/sound/ID3Reader.h"

#include <algorithm>
#include <cstring>

namespace legacy {

namespace {

constexpr size_t kId3HeaderSize = 10;

// The full size of the ID3v2 tag of version 3 or 4 that the data starts with (its ten-byte header
// read), else 0: version 2 tags are not collected.
size_t id3TagSize(const uint8_t* bytes, size_t length)
{
    if (length < kId3HeaderSize || std::memcmp(bytes, "ID3", 3) || (bytes[3] != 3 && bytes[3] != 4))
        return 0;
    size_t size = 0;
    // Each size byte carries seven bits, so a set high bit means this is no valid size. Bytes 00
    // 00 02 01 give (2 << 7) | 1 = 257, and 267 once the header is added.
    for (int i = 6; i < 10; ++i) {
        if (bytes[i] & 0x80)
            return 0;
        size = (size << 7) | bytes[i];
    }
    return size + kId3HeaderSize;
}

bool hasId3Property(ScriptObject& sound)
{
    // Only the prototype object is asked; an "id3" variable on the sound itself does not count
    // here.
    ScriptObject* prototype = sound.prototypeField();
    return prototype && prototype->findVariableByName("id3");
}

void callWithBoolean(CorePlayer& player, ScriptObject& sound, const char* method, bool value)
{
    ScriptAtom argument;
    argument.initBoolean(value);
    player.operandStack().push(argument);
    player.callMethodForResult(&sound, player.intern(method), 1);
}

} // namespace

void SoundNativeData::resetId3()
{
    id3v1.clear();
    id3v2.clear();
    id3v2Size = 0;
    id3v2Complete = false;
}

SoundNativeData* soundDataOf(ScriptObject* object)
{
    if (!object || object->kind != kKindSound)
        return nullptr;
    return static_cast<SoundNativeData*>(object->nativeData());
}

void accumulateId3(CorePlayer& player, ScriptObject& sound, const uint8_t* bytes, size_t length, SoundChunk chunk)
{
    SoundNativeData* data = soundDataOf(&sound);
    if (!data)
        return;
    bool notify = false;
    // The Last chunk repeats bytes that were already delivered, so adding them to the tag would
    // count them twice.
    if (chunk != SoundChunk::Last && !data->id3v2Complete) {
        // The tag's header comes with the first bytes; a tag longer than one chunk goes on filling
        // from the chunks after it.
        if (!data->id3v2Size && chunk != SoundChunk::Middle)
            data->id3v2Size = id3TagSize(bytes, length);
        if (data->id3v2Size && data->id3v2.size() < data->id3v2Size) {
            // Takes no more than the tag still lacks: with 2048 of 3000 bytes held, a 2048-byte
            // chunk gives 952 and the rest is left out.
            size_t wanted = std::min(length, data->id3v2Size - data->id3v2.size());
            data->id3v2.insert(data->id3v2.end(), bytes, bytes + wanted);
            if (data->id3v2.size() < data->id3v2Size)
                return;
        }
    }
    if ((chunk == SoundChunk::Whole || chunk == SoundChunk::Last) && length >= kId3TrailerSize) {
        const uint8_t* tail = bytes + length - kId3TrailerSize;
        if (!std::memcmp(tail, "TAG", 3)) {
            data->id3v1.assign(tail, tail + kId3TrailerSize);
            notify = true;
        }
    }
    // Without an "id3" property, or when the reader does not open the tag, id3v2Complete stays
    // false and the collected tag is tried again on the next call.
    if (hasId3Property(sound) && data->id3v2Size && data->id3v2.size() == data->id3v2Size && !data->id3v2Complete) {
        glimt::sound::ID3Reader reader;
        if (reader.open(data->id3v2.data(), data->id3v2.size()) > 0) {
            data->id3v2Complete = true;
            notify = true;
        }
    }
    // One call gives at most one onID3, even when it finds both the tag and the trailer.
    if (notify)
        callWithBoolean(player, sound, "onID3", true);
}

void soundLoadData(CorePlayer& player, ScriptObject& sound, int32_t loadedId, const uint8_t* bytes, size_t length, bool first)
{
    SoundNativeData* data = soundDataOf(&sound);
    SoundHost* host = player.soundHost();
    // A later load of the same object has taken over: this one's data goes nowhere.
    if (!data || data->loadedId != loadedId || !host)
        return;
    if (LoadedSound* loaded = host->loadedSound(loadedId))
        loaded->append(bytes, length);
    accumulateId3(player, sound, bytes, length, first ? SoundChunk::First : SoundChunk::Middle);
}

void soundLoadEnded(CorePlayer& player, ScriptObject& sound, int32_t loadedId, bool succeeded, const std::string& bytes)
{
    SoundNativeData* data = soundDataOf(&sound);
    if (!data || data->loadedId != loadedId)
        return;
    SoundHost* host = player.soundHost();
    LoadedSound* loaded = host ? host->loadedSound(loadedId) : nullptr;
    bool plays = false;
    if (succeeded && loaded) {
        if (bytes.size() >= kId3TrailerSize) {
            const auto* tail = reinterpret_cast<const uint8_t*>(bytes.data() + bytes.size() - kId3TrailerSize);
            // The trailer is handled before finish and onLoad, so script hears onID3 for it first.
            accumulateId3(player, sound, tail, kId3TrailerSize, SoundChunk::Last);
        }
        plays = loaded->finish();
    }
    callWithBoolean(player, sound, "onLoad", plays);
}

void soundPlayedOut(CorePlayer& player, ScriptObject& sound, int32_t loadedId)
{
    SoundNativeData* data = soundDataOf(&sound);
    if (!data || data->loadedId != loadedId)
        return;
    soundCompleted(player, sound);
}

void soundCompleted(CorePlayer& player, ScriptObject& sound)
{
    if (!soundDataOf(&sound))
        return;
    player.callMethodForResult(&sound, player.intern("onSoundComplete"), 0);
    player.endScriptCall();
}

} // namespace legacy
