#pragma once

// What every script engine's streams of an "rtmfp:" connection share when a stream made for
// direct connections publishes a name to the peers that play it: the published name and the
// descriptions of its statuses, the commands a subscriber's peer sends to the stream that serves
// it, the checks of its play, what it wants of the publisher's messages, and the user control
// event that starts its stream. Each engine keeps its own streams and script objects and asks
// these for every decision that does not depend on them.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace peer {

// The name a publisher publishes and a subscriber plays: "/" in front unless it has one, so that
// "cam" and "/cam" name the same stream.
std::string publishedNameOf(const std::string& name);

// The description of a publish status of a full name: the name without its "/" followed by
// " is now published." or " is now unpublished." ("NULL" for no name).
enum class PublishEvent { Published, Unpublished };
std::string publishDescription(const std::string& fullName, PublishEvent event);

// The user control event Stream Begin of a subscriber's stream (event 0, then its id), the start
// of what the publisher sends it.
std::vector<uint8_t> streamBeginEvent(uint32_t streamId);

// The commands a subscriber's peer sends to the stream that serves it, named in any case; any
// other command is a call of the subscriber's script.
enum class SubscriberCommand { None, ReceiveAudio, ReceiveVideo, CloseStream, Pause, Play };
SubscriberCommand subscriberCommandOf(const std::string& name);

// A subscriber's play carries the command's name, transaction and object, then the stream's name,
// a start and a length: 4 to 7 values, a start of -1 or -2 (live), a length of -1 (all of it).
// The start and length are NaN when they are no numbers.
bool isValidSubscriberPlay(int32_t valueCount, double start, double length);

// What a subscriber wants of its publisher's messages: sound, pictures, and nothing at all while
// paused (the statuses of its pause go to it as commands of its own).
class SubscriberWishes {
public:
    // Whether a publisher's message of the type goes to the subscriber.
    bool wants(uint8_t messageType) const;
    // receiveAudio(flag) and receiveVideo(flag); whether the sound was on and is now off.
    bool setAudio(bool on);
    void setVideo(bool on) { m_video = on; }
    // pause(flag) pauses or resumes; a pause without a flag turns it over. Whether it is paused.
    enum class PauseRequest { Pause, Resume, Toggle };
    bool pause(PauseRequest request);
    bool isPaused() const { return m_paused; }

private:
    bool m_audio { true };
    bool m_video { true };
    bool m_paused { false };
};

// The status texts a subscriber hears of its play, pause and stop ("Playing and resetting cam"
// ...); the name is as the subscriber asked for it, "NULL" when there is none.
enum class SubscriberStatus { Reset, Start, Stop, Pause, Unpause };
std::string subscriberDescription(SubscriberStatus status, const std::string& name);

} // namespace peer
