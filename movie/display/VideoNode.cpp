#include "movie/display/VideoNode.h"

#include "movie/SCharacter.h"

namespace movie {

namespace {

const std::pair<const uint8_t*, int32_t>* frameData(const SCharacter& video, int32_t index)
{
    auto found = video.typeData.videoFrames.find(static_cast<uint16_t>(index));
    if (found == video.typeData.videoFrames.end() || !found->second.first || found->second.second <= 0)
        return nullptr;
    return &found->second;
}

} // namespace

VideoDecodePlan planVideoDecode(const SCharacter& video, uint16_t wanted, uint16_t lastDecoded,
    const std::function<bool(const uint8_t* data, int32_t size)>& isStart)
{
    VideoDecodePlan plan;
    uint16_t count = video.typeData.videoFrameCount;
    if (!count)
        return plan;
    int32_t target = wanted % count;
    while (target >= 0 && !frameData(video, target))
        --target;
    if (target < 0)
        return plan;
    plan.target = target;
    if (target == lastDecoded)
        return plan;
    bool lastBefore = lastDecoded != VideoNodeState::noFrame && lastDecoded < target;
    for (int32_t frame = target; frame >= 0; --frame) {
        if (lastBefore && frame == lastDecoded + 1) {
            // Going on from the last decoded frame is nearer than any start.
            for (int32_t next = frame; next <= target; ++next) {
                if (frameData(video, next)) {
                    plan.start = next;
                    break;
                }
            }
            return plan;
        }
        const auto* data = frameData(video, frame);
        if (data && isStart(data->first, data->second)) {
            plan.start = frame;
            return plan;
        }
    }
    return plan;
}

void decodeVideoFrames(const SCharacter& video, uint16_t wanted, VideoNodeState& state)
{
    if (!state.source)
        return;
    VideoFrameSource& source = *state.source;
    VideoDecodePlan plan = planVideoDecode(video, wanted, state.decodedFrame,
        [&source](const uint8_t* data, int32_t size) { return source.isKeyFrame(data, size); });
    if (plan.start < 0)
        return;
    for (int32_t frame = plan.start; frame <= plan.target; ++frame) {
        const auto* data = frameData(video, frame);
        if (!data)
            continue;
        source.decodeFrame(data->first, data->second);
        state.decodedFrame = static_cast<uint16_t>(frame);
    }
}

} // namespace movie
