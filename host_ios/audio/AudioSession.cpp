/*
 * Keeps one audio session state for the whole process behind a single mutex and works out from it
 * whether the output is overridden to the speaker. Changes of playback mode, speakerphone,
 * headphones or a starting recording are stored first, then the route rules run on the new state
 * under the same lock. The mutex is not recursive, so helpers ending in Locked expect it to be
 * held, and a function that locks must not be called while holding it. Interruption callbacks run
 * outside the lock and may call back into the session.
 */
#include "host_ios/audio/AudioSession.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace hostios {

namespace {

struct SessionState {
    std::mutex lock;
    AudioSessionState audio;
    bool routeListenerAdded { false };
    std::vector<std::pair<InterruptionCallback, void*>> listeners;
};

// Created at the first call and never deleted, so objects destroyed late in the process's exit can
// still reach the session.
SessionState& session()
{
    static auto* state = new SessionState();
    return *state;
}

// The route rules, under the session's lock.
void applySpeakerOverrideLocked(AudioSessionState& audio)
{
    // Read before any change: the port counts as the speaker either through the override or
    // because the route itself ends there.
    bool onSpeaker = audio.currentPort() == AudioOutputPort::BuiltInSpeaker;
    auto lastRule = [&] {
        // The speaker without the speakerphone goes back to the route's default.
        if (onSpeaker && !audio.speakerphoneForVoice)
            audio.speakerOverride = false;
    };
    // In voice mode the speakerphone flag decides. With the route at Other, turning the flag on
    // sets the override; turning it off finds the port on the speaker and clears it again.
    if (audio.playbackMode == 1) {
        if (!audio.speakerphoneForVoice)
            lastRule();
        else if (!onSpeaker)
            audio.speakerOverride = true;
        return;
    }
    // Media and ambient modes change the route only while microphones record.
    if (audio.microphonesRecording == 0)
        return;
    // Headphones only take the override away, and not while the speakerphone flag is set. Without
    // headphones a recording moves the output to the speaker.
    if (audio.headphonesConnected)
        lastRule();
    else if (!onSpeaker)
        audio.speakerOverride = true;
}

int setCategoryLocked(AudioSessionState& audio, AudioCategory category)
{
    // A running recording keeps the old category; only the route is brought up to date.
    if (audio.microphonesRecording > 0) {
        applySpeakerOverrideLocked(audio);
        return 0;
    }
    // The desktop takes every category with its mixing options at the first try.
    audio.category = category;
    return 1;
}

} // namespace

int setAudioSessionCategory(AudioCategory category)
{
    std::lock_guard<std::mutex> hold(session().lock);
    return setCategoryLocked(session().audio, category);
}

void applySpeakerOverride()
{
    std::lock_guard<std::mutex> hold(session().lock);
    applySpeakerOverrideLocked(session().audio);
}

void setAudioPlaybackMode(int mode)
{
    static const AudioCategory kCategories[] = { AudioCategory::Playback, AudioCategory::PlayAndRecord, AudioCategory::Ambient };
    // Called before the lock is taken, since it takes the same mutex. It also runs for a mode that
    // is then rejected.
    addRouteChangeListener();
    if (mode < 0 || mode > 2)
        return;
    std::lock_guard<std::mutex> hold(session().lock);
    AudioSessionState& audio = session().audio;
    // Stored before the rules run, and even when a recording keeps the category from changing.
    audio.playbackMode = mode;
    setCategoryLocked(audio, kCategories[mode]);
    applySpeakerOverrideLocked(audio);
}

void setSpeakerphoneForVoice(bool on)
{
    std::lock_guard<std::mutex> hold(session().lock);
    session().audio.speakerphoneForVoice = on;
    applySpeakerOverrideLocked(session().audio);
}

void notifyAudioRouteChange(int reason)
{
    std::lock_guard<std::mutex> hold(session().lock);
    AudioSessionState& audio = session().audio;
    if (reason == 1)
        audio.headphonesConnected = true;
    else if (reason == 2)
        audio.headphonesConnected = false;
    else
        return;
    applySpeakerOverrideLocked(audio);
}

void microphoneRecordingStarted()
{
    std::lock_guard<std::mutex> hold(session().lock);
    // Counted first, so that the rules for media and ambient modes already see a recording.
    ++session().audio.microphonesRecording;
    applySpeakerOverrideLocked(session().audio);
}

void microphoneRecordingStopped()
{
    std::lock_guard<std::mutex> hold(session().lock);
    AudioSessionState& audio = session().audio;
    // Never falls below 0, so an unmatched stop does not swallow a later start. The route is not
    // worked out again here, and an override stays as it was.
    audio.microphonesRecording = std::max(0, audio.microphonesRecording - 1);
}

AudioSessionState audioSessionState()
{
    std::lock_guard<std::mutex> hold(session().lock);
    return session().audio;
}

void setAudioRoutePort(AudioOutputPort port)
{
    std::lock_guard<std::mutex> hold(session().lock);
    // Only stores the port; the override is worked out again at the next call that applies the
    // rules.
    session().audio.routePort = port;
}

void resetAudioSessionForTesting()
{
    std::lock_guard<std::mutex> hold(session().lock);
    session().audio = AudioSessionState {};
    session().routeListenerAdded = false;
}

void initializeAudioSession()
{
    std::lock_guard<std::mutex> hold(session().lock);
    AudioSessionState& audio = session().audio;
    if (audio.initialized)
        return;
    audio.initialized = true;
    audio.category = AudioCategory::Playback;
    if (audio.routePort == AudioOutputPort::Headphones)
        audio.headphonesConnected = true;
    // Without a recording the category passes through PlayAndRecord and ends at Playback. With
    // one, both calls only apply the route, and the Playback set above stays.
    setCategoryLocked(audio, AudioCategory::PlayAndRecord);
    setCategoryLocked(audio, AudioCategory::Playback);
}

bool isAudioSessionInitialized()
{
    std::lock_guard<std::mutex> hold(session().lock);
    return session().audio.initialized;
}

void addRouteChangeListener()
{
    std::lock_guard<std::mutex> hold(session().lock);
    session().routeListenerAdded = true;
}

bool hasRouteChangeListener()
{
    std::lock_guard<std::mutex> hold(session().lock);
    return session().routeListenerAdded;
}

void addInterruptionListener(InterruptionCallback callback, void* clientData)
{
    std::lock_guard<std::mutex> hold(session().lock);
    // The same pair may be added twice; it is then called twice and needs two removals.
    session().listeners.emplace_back(callback, clientData);
}

void removeInterruptionListener(InterruptionCallback callback, void* clientData)
{
    std::lock_guard<std::mutex> hold(session().lock);
    auto& listeners = session().listeners;
    auto found = std::find(listeners.begin(), listeners.end(), std::make_pair(callback, clientData));
    if (found != listeners.end())
        listeners.erase(found);
}

int interruptionListenerCount()
{
    std::lock_guard<std::mutex> hold(session().lock);
    return int(session().listeners.size());
}

void notifyAudioInterruption(int state)
{
    std::vector<std::pair<InterruptionCallback, void*>> listeners;
    {
        std::lock_guard<std::mutex> hold(session().lock);
        // The round walks a copy, because a callback may change the list. A listener added
        // meanwhile first hears the next interruption.
        listeners = session().listeners;
    }
    for (const auto& [callback, clientData] : listeners) {
        // A listener removed by an earlier one in this round hears nothing more.
        bool stillListening = false;
        {
            std::lock_guard<std::mutex> hold(session().lock);
            auto& current = session().listeners;
            stillListening = std::find(current.begin(), current.end(), std::make_pair(callback, clientData)) != current.end();
        }
        if (stillListening)
            callback(clientData, state);
    }
}

} // namespace hostios
