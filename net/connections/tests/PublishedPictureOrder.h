#pragma once

// What the tests of publish queues publish and check: media messages made to a length, a picture
// stream whose frame kinds follow the picture numbers, and whether pictures that left in some
// order still decode.

#include "net/connections/rtmp/MediaTag.h"
#include "net/connections/rtmp/PublishQueue.h"

#include <cstdint>
#include <string>
#include <vector>

namespace netconn::testing {

// A media message of the length whose first byte is first and whose others are the time's low
// byte.
inline MediaTag* publishedMedia(MessageType type, uint32_t time, uint8_t first, uint32_t length)
{
    auto* made = new MediaTag(length);
    std::vector<uint8_t> bytes(length, uint8_t(time));
    bytes[0] = first;
    made->append(bytes.data(), length);
    made->setType(uint8_t(type));
    made->setTimestamp(time);
    return made;
}

// The frame kind of a published picture, by its number: a key picture every 25, every third of
// the others disposable.
inline uint8_t slowLinkPictureKind(uint32_t number)
{
    if (number % 25 == 0)
        return 1;
    return number % 3 == 0 ? 3 : 2;
}

// Whether pictures in this order decode: each that is not a key picture follows the last
// reference picture (one not disposable) published before it. The first fault, or empty.
inline std::string firstUndecodablePicture(const std::vector<uint32_t>& numbers)
{
    int64_t lastReference = -1;
    for (uint32_t number : numbers) {
        uint8_t kind = slowLinkPictureKind(number);
        if (kind == 1) {
            lastReference = number;
            continue;
        }
        int64_t reference = int64_t(number) - 1;
        while (reference >= 0 && slowLinkPictureKind(uint32_t(reference)) == 3)
            --reference;
        if (lastReference != reference)
            return "picture " + std::to_string(number) + " without picture " + std::to_string(reference);
        if (kind == 2)
            lastReference = number;
    }
    return {};
}

// Sound and numbered pictures captured in real time: each call queues what fell due by the
// elapsed time, sounds of 65 bytes (first byte 0x52) every sound step and pictures of the picture
// size every picture step, each picture's kind by slowLinkPictureKind and its number in its
// second and third bytes.
struct PublishedMediaSchedule {
    uint32_t soundStep;
    uint32_t pictureStep;
    uint32_t pictureBytes;
    uint32_t soundCount;
    uint32_t pictureCount;
    uint32_t sounds { 0 };
    uint32_t pictures { 0 };

    void queueDue(PublishQueue& queue, uint32_t elapsed)
    {
        for (; sounds < soundCount && sounds * soundStep <= elapsed; ++sounds)
            queue.queue(publishedMedia(MessageType::Audio, sounds * soundStep, 0x52, 65));
        for (; pictures < pictureCount && pictures * pictureStep <= elapsed; ++pictures) {
            MediaTag* picture = publishedMedia(MessageType::Video, pictures * pictureStep, uint8_t(slowLinkPictureKind(pictures) << 4 | 2), pictureBytes);
            picture->data()[1] = uint8_t(pictures);
            picture->data()[2] = uint8_t(pictures >> 8);
            queue.queue(picture);
        }
    }
    bool finished() const { return sounds == soundCount && pictures == pictureCount; }
};

} // namespace netconn::testing
