// The replay buffer: what it keeps near its limits, how the play head trims it, the groups of
// pictures it drops, and the order in which it gives its samples again.

#include "media/streams/ReplayBuffer.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace replay_buffer_test {

using media::MediaSample;
using media::ReplayBuffer;

std::shared_ptr<MediaSample> sample(uint32_t type, int32_t frameClass, uint32_t timeMs, uint32_t length)
{
    auto s = std::make_shared<MediaSample>();
    s->type = type;
    s->frameClass = frameClass;
    s->timeMs = timeMs;
    s->length = length;
    return s;
}

std::shared_ptr<MediaSample> picture(int32_t frameClass, uint32_t timeMs, uint32_t length = 100)
{
    return sample(MediaSample::kVideo, frameClass, timeMs, length);
}

std::shared_ptr<MediaSample> sound(uint32_t timeMs, uint32_t length = 100)
{
    return sample(MediaSample::kAudio, MediaSample::kOther, timeMs, length);
}

std::vector<uint32_t> timesOf(const std::vector<ReplayBuffer::SampleRef>& samples)
{
    std::vector<uint32_t> times;
    for (const auto& s : samples)
        times.push_back(s->timeMs);
    return times;
}

TEST(ReplayBuffer, DropOldestGroupMovesTheKeyFramePositions)
{
    ReplayBuffer buffer;
    buffer.keep(picture(MediaSample::kConfiguration, 0), false);
    for (uint32_t i = 1; i < 60; ++i)
        buffer.keep(picture(i == 30 || i == 55 ? MediaSample::kKeyFrame : MediaSample::kInterFrame, i * 40), false);
    // The configuration at 0 is no key frame: the first group starts at the first key frame.
    EXPECT_EQ(buffer.keyFramePositions(), std::vector<uint32_t>({ 30, 55 }));
    buffer.dropOldestGroup();
    EXPECT_EQ(buffer.keyFramePositions(), std::vector<uint32_t>({ 0 }));
    EXPECT_EQ(buffer.video().size(), 5u);
    EXPECT_EQ(buffer.video().front()->timeMs, 2200u);
    EXPECT_EQ(buffer.totalBytes(), 500u);
    // The configuration of the groups left is held aside.
    ASSERT_TRUE(buffer.configuration());
    EXPECT_EQ(buffer.configuration()->timeMs, 0u);
}

TEST(ReplayBuffer, DropOldestGroupWithKeyFramesAtZeroThirtyAndFiftyFive)
{
    ReplayBuffer buffer;
    for (uint32_t i = 0; i < 60; ++i)
        buffer.keep(picture(i == 0 || i == 30 || i == 55 ? MediaSample::kKeyFrame : MediaSample::kInterFrame, i * 40), false);
    buffer.dropOldestGroup();
    EXPECT_EQ(buffer.keyFramePositions(), std::vector<uint32_t>({ 0, 25 }));
    EXPECT_EQ(buffer.video().front()->timeMs, 1200u);
}

TEST(ReplayBuffer, TrimVideoBeforeDropsOnlyEarlierDisposablePictures)
{
    ReplayBuffer buffer;
    buffer.keep(picture(MediaSample::kKeyFrame, 0), false);
    buffer.keep(picture(MediaSample::kDisposableFrame, 40), false);
    buffer.keep(picture(MediaSample::kInterFrame, 80), false);
    buffer.keep(picture(MediaSample::kDisposableFrame, 120), false);
    buffer.keep(picture(MediaSample::kKeyFrame, 160), false);
    buffer.keep(picture(MediaSample::kDisposableFrame, 200), false);
    buffer.trimVideoBefore(120);
    // The disposable picture at exactly 120 ms stays.
    EXPECT_EQ(timesOf(buffer.video()), std::vector<uint32_t>({ 0, 80, 120, 160, 200 }));
    EXPECT_EQ(buffer.keyFramePositions(), std::vector<uint32_t>({ 0, 3 }));
    EXPECT_EQ(buffer.totalBytes(), 500u);
}

// Near its limit the buffer gives up disposable pictures, then its oldest group; a new key frame
// starts over; above the hard limit, and for pictures that start no group, it takes nothing.
TEST(ReplayBuffer, WhatIsKeptNearTheLimits)
{
    constexpr uint32_t kBig = ReplayBuffer::kKeepLimit / 2;
    struct Case {
        const char* what;
        std::vector<std::shared_ptr<MediaSample>> held;
        std::shared_ptr<MediaSample> next;
        std::vector<uint32_t> videoAfter;
        std::vector<uint32_t> audioAfter;
    };
    const Case cases[] = {
        { "over the limit with two key frames: the oldest group goes",
            { picture(MediaSample::kKeyFrame, 0, kBig), picture(MediaSample::kInterFrame, 40, kBig),
                picture(MediaSample::kKeyFrame, 80, kBig) },
            picture(MediaSample::kInterFrame, 120), { 80, 120 }, {} },
        { "disposable pictures go first",
            { picture(MediaSample::kKeyFrame, 0, kBig), picture(MediaSample::kDisposableFrame, 40, kBig),
                picture(MediaSample::kInterFrame, 80, 2) },
            picture(MediaSample::kInterFrame, 120), { 0, 80, 120 }, {} },
        { "one group: a key frame starts over", { picture(MediaSample::kKeyFrame, 0, kBig), picture(MediaSample::kInterFrame, 40, kBig + 2) },
            picture(MediaSample::kKeyFrame, 80), { 80 }, {} },
        { "one group: an inter picture is not kept", { picture(MediaSample::kKeyFrame, 0, kBig), picture(MediaSample::kInterFrame, 40, kBig + 2) },
            picture(MediaSample::kInterFrame, 80), { 0, 40 }, {} },
        { "no pictures, a key frame: everything goes", { sound(0, kBig), sound(26, kBig + 2) },
            picture(MediaSample::kKeyFrame, 80), { 80 }, {} },
        { "sound under the hard limit is kept", { picture(MediaSample::kKeyFrame, 0, kBig), picture(MediaSample::kInterFrame, 40, kBig + 2) },
            sound(60), { 0, 40 }, { 60 } },
        { "sound over the hard limit is not", { picture(MediaSample::kKeyFrame, 0, ReplayBuffer::kHardLimit), sound(26) },
            sound(60), { 0 }, { 26 } },
    };
    for (const Case& c : cases) {
        ReplayBuffer buffer;
        for (const auto& s : c.held)
            buffer.keep(s, true);
        buffer.keep(c.next, false);
        EXPECT_EQ(timesOf(buffer.video()), c.videoAfter) << c.what;
        EXPECT_EQ(timesOf(buffer.audio()), c.audioAfter) << c.what;
        uint32_t total = 0;
        for (const auto& s : buffer.video())
            total += s->length;
        for (const auto& s : buffer.audio())
            total += s->length;
        EXPECT_EQ(buffer.totalBytes(), total) << c.what;
    }
}

TEST(ReplayBuffer, TrimFollowsThePlayHead)
{
    ReplayBuffer buffer;
    for (uint32_t t = 0; t < 400; t += 40) {
        buffer.keep(picture(t == 0 || t == 200 ? MediaSample::kKeyFrame : t % 80 ? MediaSample::kDisposableFrame : MediaSample::kInterFrame, t), false);
        buffer.keep(sound(t), false);
    }
    buffer.trim(150);
    // The sound from the last sample at or before the play head, the pictures of the group that
    // is still needed; its disposable pictures before the play head go.
    EXPECT_EQ(timesOf(buffer.audio()).front(), 120u);
    EXPECT_EQ(timesOf(buffer.video()), std::vector<uint32_t>({ 0, 80, 160, 200, 240, 280, 320, 360 }));
    buffer.trim(210);
    EXPECT_EQ(timesOf(buffer.video()), std::vector<uint32_t>({ 200, 240, 280, 320, 360 }));
    EXPECT_EQ(buffer.keyFramePositions(), std::vector<uint32_t>({ 0 }));

    std::deque<ReplayBuffer::SampleRef> requeued;
    buffer.requeueAll(requeued);
    ASSERT_EQ(requeued.size(), buffer.video().size() + buffer.audio().size());
    EXPECT_EQ(requeued.front()->type, uint32_t(MediaSample::kVideo));
    EXPECT_EQ(requeued.back()->type, uint32_t(MediaSample::kAudio));
    buffer.clear();
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(buffer.totalBytes(), 0u);
}

} // namespace replay_buffer_test
