// The decisions of publishing to peers directly that every script engine shares: the published
// name, the texts of the statuses, the subscriber's commands, its play's checks and its wishes.
#include "net/peer/adapter/DirectPublishing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace peer {
namespace {

TEST(DirectPublishing, NamesTakeOneSlashAndDescribeWithoutIt)
{
    struct Case {
        const char* name;
        const char* published;
        const char* publishedText;
        const char* unpublishedText;
    };
    const Case cases[] = {
        { "cam", "/cam", "cam is now published.", "cam is now unpublished." },
        { "/cam", "/cam", "cam is now published.", "cam is now unpublished." },
        { "//cam", "//cam", "/cam is now published.", "/cam is now unpublished." },
        { "", "/", " is now published.", " is now unpublished." },
    };
    for (const Case& c : cases) {
        std::string full = publishedNameOf(c.name);
        EXPECT_EQ(full, c.published) << c.name;
        EXPECT_EQ(publishDescription(full, PublishEvent::Published), c.publishedText) << c.name;
        EXPECT_EQ(publishDescription(full, PublishEvent::Unpublished), c.unpublishedText) << c.name;
    }
    // A publisher that published nothing unpublishes "NULL".
    EXPECT_EQ(publishDescription("", PublishEvent::Unpublished), "NULL is now unpublished.");
    EXPECT_EQ(subscriberDescription(SubscriberStatus::Stop, ""), "Stopped playing NULL");
    EXPECT_EQ(subscriberDescription(SubscriberStatus::Reset, "cam"), "Playing and resetting cam");
}

// The values of a subscriber's play: name, transaction and object, then the stream's name, a
// start (live -1 or either -2) and a length (all, -1); NaN stands for a value that is no number.
TEST(DirectPublishing, ASubscribersPlayTakesOnlyLiveStartsAndWholeLengths)
{
    struct Case {
        int32_t count;
        double start;
        double length;
        bool valid;
    };
    const Case cases[] = {
        { 3, NAN, NAN, false },
        { 4, NAN, NAN, true },
        { 5, -1, NAN, true },
        { 5, -2, NAN, true },
        { 5, 0, NAN, false },
        { 5, -3, NAN, false },
        { 5, NAN, NAN, false },
        { 6, -2, -1, true },
        { 6, -1, 5, false },
        { 6, 0, -1, false },
        { 7, -1, -1, true },
        { 8, -1, -1, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(isValidSubscriberPlay(c.count, c.start, c.length), c.valid) << c.count << " " << c.start << " " << c.length;
}

TEST(DirectPublishing, SubscriberCommandsAreNamedInAnyCase)
{
    struct Case {
        const char* name;
        SubscriberCommand command;
    };
    const Case cases[] = { { "play", SubscriberCommand::Play }, { "pause", SubscriberCommand::Pause },
        { "pauseRaw", SubscriberCommand::Pause }, { "receiveAudio", SubscriberCommand::ReceiveAudio },
        { "receiveVideo", SubscriberCommand::ReceiveVideo }, { "closeStream", SubscriberCommand::CloseStream },
        { "PAUSE", SubscriberCommand::Pause }, { "PauseRaw", SubscriberCommand::Pause }, { "Play", SubscriberCommand::Play },
        { "receiveVideoFPS", SubscriberCommand::None }, { "pausing", SubscriberCommand::None }, { "onStatus", SubscriberCommand::None },
        { "", SubscriberCommand::None } };
    for (const Case& c : cases)
        EXPECT_EQ(subscriberCommandOf(c.name), c.command) << c.name;
}

// Audio 8, video 9, data 18: a paused subscriber gets none of them.
TEST(DirectPublishing, WishesFilterTheKindsAndPauseStopsAll)
{
    SubscriberWishes wishes;
    EXPECT_TRUE(wishes.wants(8) && wishes.wants(9) && wishes.wants(18));
    EXPECT_TRUE(wishes.setAudio(false));
    EXPECT_FALSE(wishes.setAudio(false));
    wishes.setVideo(false);
    EXPECT_FALSE(wishes.wants(8) || wishes.wants(9));
    EXPECT_TRUE(wishes.wants(18));
    EXPECT_TRUE(wishes.pause(SubscriberWishes::PauseRequest::Toggle));
    EXPECT_FALSE(wishes.wants(18));
    EXPECT_TRUE(wishes.pause(SubscriberWishes::PauseRequest::Pause));
    EXPECT_FALSE(wishes.pause(SubscriberWishes::PauseRequest::Toggle));
    EXPECT_FALSE(wishes.pause(SubscriberWishes::PauseRequest::Resume));
    EXPECT_TRUE(wishes.wants(18));
    // Stream Begin: event 0, then the stream's id, big-endian.
    EXPECT_EQ(streamBeginEvent(0x01020304), (std::vector<uint8_t> { 0, 0, 1, 2, 3, 4 }));
}

} // namespace
} // namespace peer
