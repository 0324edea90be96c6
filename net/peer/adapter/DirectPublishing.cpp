// The engine-independent half of publishing to peers directly: names, status texts, subscriber
// commands and wishes.
#include "net/peer/adapter/DirectPublishing.h"

#include "net/connections/rtmp/MediaTag.h"

#include <cstring>
#include <strings.h>

namespace peer {

std::string publishedNameOf(const std::string& name)
{
    // Only the first character decides: "cam" becomes "/cam", "/cam" stays as it is, and an empty
    // name becomes "/".
    if (!name.empty() && name[0] == '/')
        return name;
    return "/" + name;
}

std::string publishDescription(const std::string& fullName, PublishEvent event)
{
    // The empty name is settled first because the other branch reads the first character. One
    // slash at most is cut, so "//cam" is described as "/cam".
    std::string name = fullName.empty() ? std::string("NULL") : fullName.substr(fullName[0] == '/' ? 1 : 0);
    return name + (event == PublishEvent::Published ? " is now published." : " is now unpublished.");
}

std::vector<uint8_t> streamBeginEvent(uint32_t streamId)
{
    // The id goes out high byte first: stream 258 gives 0, 0, 0, 0, 1, 2.
    return { 0, 0, uint8_t(streamId >> 24), uint8_t(streamId >> 16), uint8_t(streamId >> 8), uint8_t(streamId) };
}

SubscriberCommand subscriberCommandOf(const std::string& name)
{
    struct Entry {
        const char* name;
        SubscriberCommand command;
    };
    // Both pause spellings give one command, so a caller cannot tell them apart by the result.
    static const Entry kCommands[] = { { "receiveAudio", SubscriberCommand::ReceiveAudio },
        { "receiveVideo", SubscriberCommand::ReceiveVideo }, { "closeStream", SubscriberCommand::CloseStream },
        { "pause", SubscriberCommand::Pause }, { "pauseRaw", SubscriberCommand::Pause }, { "play", SubscriberCommand::Play } };
    // Peers name commands in any case, as servers do.
    for (const Entry& entry : kCommands) {
        // strcasecmp stops at a zero byte, so the length test keeps "play" followed by a zero and
        // more bytes from passing as "play".
        if (strcasecmp(name.c_str(), entry.name) == 0 && name.size() == std::strlen(entry.name))
            return entry.command;
    }
    return SubscriberCommand::None;
}

bool isValidSubscriberPlay(int32_t valueCount, double start, double length)
{
    if (valueCount < 4 || valueCount > 7)
        return false;
    // The start counts only from five values on. NaN differs from both numbers, so a start that is
    // no number is refused here.
    if (valueCount > 4 && start != -1 && start != -2)
        return false;
    // The length counts from six values on, where NaN fails too; a seventh value is accepted
    // unread.
    return valueCount <= 5 || length == -1;
}

bool SubscriberWishes::wants(uint8_t messageType) const
{
    // Pausing comes before the type and stops data messages as well; the sound and picture wishes
    // keep their values for the resume.
    if (m_paused)
        return false;
    if (messageType == uint8_t(netconn::MessageType::Audio))
        return m_audio;
    if (messageType == uint8_t(netconn::MessageType::Video))
        return m_video;
    return true;
}

bool SubscriberWishes::setAudio(bool on)
{
    // Worked out before the flag is overwritten, so a second "off" in a row returns false.
    bool turnedOff = m_audio && !on;
    m_audio = on;
    return turnedOff;
}

bool SubscriberWishes::pause(PauseRequest request)
{
    m_paused = request == PauseRequest::Toggle ? !m_paused : request == PauseRequest::Pause;
    return m_paused;
}

std::string subscriberDescription(SubscriberStatus status, const std::string& name)
{
    // Indexed by the value of SubscriberStatus: the order here must follow the enum, Reset first
    // and Unpause last.
    static const char* const kPrefixes[] = { "Playing and resetting ", "Started playing ", "Stopped playing ", "Pausing ",
        "Unpausing " };
    return kPrefixes[int(status)] + (name.empty() ? std::string("NULL") : name);
}

} // namespace peer
