#include "media/streams/DecodePath.h"

#include "media/streams/MessageQueue.h"

namespace media {

namespace {

// Sound format 13 (its byte with the low nibble 0), which the device engine plays.
constexpr uint32_t kDeviceSoundFormat = 13 << 4;

} // namespace

bool rendersToStageVideo(const DecodePathRequest& request)
{
    return request.display && (request.deviceEngine || (request.displayFlags & DecodePathRequest::kStageVideoFlag));
}

uint32_t requestedDecodeMode(const DecodePathRequest& request)
{
    uint32_t mode = rendersToStageVideo(request) ? kHardwareDecoding : kSoftwareDecoding;
    if (request.deviceEngine) {
        bool video = request.videoCodec == DecodePathRequest::kNoFormat || request.videoCodec == kAvcCodecId;
        bool sound = request.audioFormat == DecodePathRequest::kNoFormat || request.audioFormat == uint32_t(kAacSoundFormat) << 4
            || request.audioFormat == kDeviceSoundFormat;
        if (video && sound)
            mode = kHardwareDecoding;
    }
    return request.forceSoftware ? kSoftwareDecoding : mode;
}

uint32_t chooseDecodeMode(const DecodePathRequest& request, uint32_t pipelineDecodeKind)
{
    uint32_t mode = requestedDecodeMode(request);
    if (mode != kHardwareDecoding)
        return mode;
    // The stub pipeline that would keep the hardware path offers no decoders: the decoder
    // pipeline's kind decides.
    return pipelineDecodeKind & kDecodeKindTriesHardware ? kHardwareTrialDecoding : kSoftwareDecoding;
}

} // namespace media
