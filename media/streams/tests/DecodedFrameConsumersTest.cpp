// The consumers of a stream's pictures: each told once per picture in the order added, listed
// once however often added, forgotten when they go away, and a consumer that changes the list
// while it is told neither breaks the walk nor hears twice.

#include "media/streams/DecodedFrameConsumers.h"
#include "codecs/video/VideoCodecHandle.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

// Named: the test files of the library are compiled together in one batch.
namespace decoded_frame_consumers_test {

using media::DecodedFrameConsumer;
using media::DecodedFrameConsumers;

struct Recorder final : DecodedFrameConsumer {
    Recorder(std::string& log, char name)
        : log(log)
        , name(name)
    {
    }
    void pictureShown(const glimt::video::VideoCodecHandle&) override
    {
        log += name;
        if (onPicture)
            onPicture();
    }
    std::string& log;
    char name;
    std::function<void()> onPicture;
};

TEST(DecodedFrameConsumers, EachLivingConsumerHearsOncePerPictureInOrder)
{
    glimt::video::VideoCodecHandle picture(16, 16);
    std::string log;
    DecodedFrameConsumers list;
    auto a = std::make_shared<Recorder>(log, 'a');
    auto b = std::make_shared<Recorder>(log, 'b');
    list.add(a);
    list.add(b);
    list.add(a);
    list.add(nullptr);
    EXPECT_EQ(list.size(), 2u);
    list.pictureShown(picture);
    EXPECT_EQ(log, "ab");

    // A consumer gone is forgotten without being removed.
    a.reset();
    list.pictureShown(picture);
    EXPECT_EQ(log, "abb");
    EXPECT_EQ(list.size(), 1u);
    EXPECT_FALSE(list.contains(nullptr));
    list.remove(b.get());
    list.pictureShown(picture);
    EXPECT_EQ(log, "abb");
    EXPECT_EQ(list.size(), 0u);
}

TEST(DecodedFrameConsumers, ConsumersChangingTheListWhileTold)
{
    glimt::video::VideoCodecHandle picture(16, 16);
    std::string log;
    DecodedFrameConsumers list;
    auto a = std::make_shared<Recorder>(log, 'a');
    auto b = std::make_shared<Recorder>(log, 'b');
    auto c = std::make_shared<Recorder>(log, 'c');
    // a removes itself and adds c; b lets go of the last owner of a while a is being told.
    a->onPicture = [&] {
        list.remove(a.get());
        list.add(c);
    };
    list.add(a);
    list.add(b);
    list.pictureShown(picture);
    EXPECT_EQ(log, "ab");
    b->onPicture = [&] { c.reset(); };
    list.pictureShown(picture);
    EXPECT_EQ(log, "abbc");
    EXPECT_EQ(list.size(), 1u);
    EXPECT_TRUE(list.contains(b.get()));
}

} // namespace decoded_frame_consumers_test
