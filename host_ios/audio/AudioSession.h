#pragma once

// The process's audio session as the sound outputs share it: initialised once, a route-change
// listener added once, the category and speaker route chosen by the script's playback mode, and
// the objects that hear interruptions (state 1 began, 0 ended). A desktop has no session
// service: interruptions and route changes come only from the host (or the tests) through
// notifyAudioInterruption and notifyAudioRouteChange, and the route override is remembered,
// not sent to a device.
namespace hostios {

// Playback modes of the script's sound mixer and the session categories they choose.
enum class AudioCategory {
    None,
    Playback,
    PlayAndRecord,
    Ambient,
};

// The kind of the first output of the current route.
enum class AudioOutputPort {
    BuiltInSpeaker,
    BuiltInReceiver,
    Headphones,
    // A desktop's output: the sound server's sink, neither a phone's speaker nor its receiver.
    Other,
};

struct AudioSessionState {
    bool initialized { false };
    AudioCategory category { AudioCategory::None };
    // 0 media, 1 voice, 2 ambient, as the script's mixer chose it (-1: never chosen).
    int playbackMode { -1 };
    bool speakerphoneForVoice { false };
    bool headphonesConnected { false };
    int microphonesRecording { 0 };
    // The route's own first output, and whether the output is overridden to the speaker.
    AudioOutputPort routePort { AudioOutputPort::Other };
    bool speakerOverride { false };
    AudioOutputPort currentPort() const { return speakerOverride ? AudioOutputPort::BuiltInSpeaker : routePort; }
};

using InterruptionCallback = void (*)(void* clientData, int state);

// Runs once; later calls return at once.
void initializeAudioSession();
bool isAudioSessionInitialized();
// Adds the route-change listener once.
void addRouteChangeListener();
bool hasRouteChangeListener();

// Sets the category unless microphones are recording (then only the speaker route is applied):
// 1 when it stopped before applying the route, 0 after applying it.
int setAudioSessionCategory(AudioCategory);
// Routes the output to the speaker or back to the route's default, from the playback mode,
// the speakerphone flag, the headphones and the recording microphones.
void applySpeakerOverride();
// The script's mixer chose a playback mode (0 to 2; other values change nothing): the route
// listener is installed, the mode's category set and the route applied.
void setAudioPlaybackMode(int mode);
// The speakerphone flag for voice mode: stored and the route applied again.
void setSpeakerphoneForVoice(bool on);
// A route change: reason 1 (a new device appeared) marks headphones connected, 2 (the old
// device went away) clears them, other reasons change nothing; then the route is applied.
void notifyAudioRouteChange(int reason);
// The microphone input counts its recordings: while any runs, the category stays.
void microphoneRecordingStarted();
void microphoneRecordingStopped();
AudioSessionState audioSessionState();
// The route's own first output (a desktop's is Other); for tests and hosts that know better.
void setAudioRoutePort(AudioOutputPort);
// Back to a process that never touched the session (tests; listeners are kept).
void resetAudioSessionForTesting();

// Adds a listener; removing takes away the first with the same callback and data (nothing
// when there is none).
void addInterruptionListener(InterruptionCallback callback, void* clientData);
void removeInterruptionListener(InterruptionCallback callback, void* clientData);
int interruptionListenerCount();
// Calls every listener with the state; a listener may remove itself or others meanwhile.
void notifyAudioInterruption(int state);

} // namespace hostios
