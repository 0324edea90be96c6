#include "player/core/PlayerLegacySound.h"

#include "media/sound/SoundFormat.h"
#include "media/sound/SoundMix.h"
#include "movie/SCharacter.h"
#include "movie/ScriptPlayer.h"
#include "movie/ScriptThread.h"
#include "movie/display/LegacyDisplayBridge.h"
#include "movie/display/SObject.h"
#include "player/core/PlayerSound.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace player {

using glimt::sound::CSoundChannel;
using glimt::sound::SoundXform;

PlayerLegacySound::PlayerLegacySound(PlayerSound& sound, movie::LegacyMoviePlayer& engine)
    : m_sound(sound)
    , m_engine(engine)
{
}

movie::ScriptThread* PlayerLegacySound::playerTimeline(legacy::ScriptThread* timeline) const
{
    auto* clip = dynamic_cast<movie::LegacyClip*>(timeline ? timeline : m_engine.rootClip());
    return clip ? clip->node().thread() : nullptr;
}

SoundXform PlayerLegacySound::transformOf(legacy::ScriptThread* timeline) const
{
    if (!timeline)
        return m_sound.globalTransform();
    movie::ScriptThread* thread = playerTimeline(timeline);
    const movie::SoundStreamState* state = thread ? thread->soundStream() : nullptr;
    if (!state)
        return SoundXform {};
    return { state->transform[0], state->transform[1], state->transform[2], state->transform[3], state->transform[4] };
}

void PlayerLegacySound::setTransform(legacy::ScriptThread* timeline, const SoundXform& transform)
{
    if (!timeline) {
        m_sound.setGlobalTransform(transform);
        return;
    }
    movie::ScriptThread* thread = playerTimeline(timeline);
    if (!thread)
        return;
    thread->getSoundStream().transform
        = { transform.volume, transform.leftToLeft, transform.rightToLeft, transform.leftToRight, transform.rightToRight };
    // Sounds already playing in the timeline or inside it take the new transform at once.
    m_sound.refreshTimelineTransforms();
}

namespace {

bool describeLegacySound(const movie::SCharacter* character, legacy::LibrarySound* out)
{
    if (!character || character->type != movie::CharacterType::Sound)
        return false;
    const movie::SoundDescriptor& sound = character->typeData.sound;
    out->id = character->id;
    out->sampleCount = sound.sampleCount;
    out->rateCode = (sound.formatFlags >> 2) & 3;
    out->mp3.clear();
    if (glimt::sound::formatCodeOf(sound.formatFlags) == glimt::sound::kFormatMp3 && sound.samples && sound.samplesLength > 0)
        out->mp3.assign(sound.samples, sound.samples + sound.samplesLength);
    return true;
}

} // namespace

bool PlayerLegacySound::findExportedSound(legacy::ScriptThread* timeline, const std::string& name, legacy::LibrarySound* out)
{
    movie::ScriptThread* thread = playerTimeline(timeline);
    return thread && describeLegacySound(thread->findExportedCharacter(name), out);
}

movie::SCharacter* PlayerLegacySound::soundCharacterOf(legacy::ScriptThread* timeline, int32_t id) const
{
    movie::ScriptThread* thread = playerTimeline(timeline);
    if (!thread || !thread->movie() || id < 0 || id > 0xFFFF)
        return nullptr;
    movie::SCharacter* character = thread->movie()->findCharacter(uint16_t(id));
    return character && character->type == movie::CharacterType::Sound ? character : nullptr;
}

bool PlayerLegacySound::soundCharacter(legacy::ScriptThread* timeline, int32_t id, legacy::LibrarySound* out)
{
    return describeLegacySound(soundCharacterOf(timeline, id), out);
}

void PlayerLegacySound::startSound(legacy::ScriptThread* timeline, int32_t id, double offsetSeconds, int32_t loops)
{
    movie::SCharacter* character = soundCharacterOf(timeline, id);
    movie::ScriptThread* thread = playerTimeline(timeline);
    if (!character || !thread)
        return;
    double inPoint = std::clamp(offsetSeconds * 44100, 0.0, 2147483647.0);
    m_lastPositions.erase({ thread, id });
    m_sound.startLibrarySound(*thread, *character, std::isnan(inPoint) ? 0 : int32_t(inPoint), loops);
}

uint64_t PlayerLegacySound::playedSamples(legacy::ScriptThread* timeline, int32_t id) const
{
    movie::SCharacter* character = soundCharacterOf(timeline, id);
    movie::ScriptThread* thread = playerTimeline(timeline);
    glimt::sound::SoundMix* mix = m_sound.existingMixer();
    uint64_t& last = m_lastPositions[{ thread, id }];
    if (!character || !mix)
        return last;
    // The newest channel of the sound that the timeline started is the one a script asks about.
    mix->anyChannelWhere([&](const CSoundChannel& channel) {
        if (channel.owner() != character || channel.startingTimeline() != thread || channel.isStopped())
            return false;
        last = uint64_t(std::max(channel.playedSamples(), 0));
        return true;
    });
    return last;
}

void PlayerLegacySound::stopSounds(const std::string& name)
{
    glimt::sound::SoundMix* mix = m_sound.existingMixer();
    movie::ScriptThread* root = playerTimeline(nullptr);
    if (!mix || !root)
        return;
    const movie::ScriptPlayer* rootMovie = root->movie();
    mix->stopSoundsWhere(&m_sound, [&](const CSoundChannel& channel) {
        return channel.creatorContext() == rootMovie && channel.exportName() && strcasecmp(channel.exportName(), name.c_str()) == 0;
    });
}

void PlayerLegacySound::stopAccessibleSounds()
{
    // Every sound of this player is the running content's: the legacy engine runs over the root
    // movie, as the script SoundMixer.stopAll sees it.
    m_sound.stopAll();
}

} // namespace player
