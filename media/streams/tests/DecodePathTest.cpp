// The decoding path of a stream's setup: the hardware path asked for by a display drawn through
// the stage video plane, or by the device engine for AVC and AAC (or the device's sound format
// 13) and nothing else; software for every other stream and after a hardware failure; and a
// pipeline's decode kind deciding what a hardware request becomes.

#include "media/streams/DecodePath.h"
#include "media/streams/SoftwarePipeline.h"

#include <gtest/gtest.h>

#include <mutex>

namespace decode_path_test {

using media::DecodePathRequest;

constexpr uint32_t kNone = DecodePathRequest::kNoFormat;
constexpr uint32_t kStage = DecodePathRequest::kStageVideoFlag;

TEST(DecodePath, TheModeOfEachRequest)
{
    struct Case {
        const char* what;
        bool display;
        uint32_t displayFlags;
        bool deviceEngine;
        uint32_t videoCodec;
        uint32_t audioFormat;
        bool forceSoftware;
        bool stageVideo;
        uint32_t requested;
        // Through a pipeline that decodes in software, and one that may try a device decoder.
        uint32_t software;
        uint32_t trial;
    };
    const Case cases[] = {
        { "no display", false, kStage, false, 2, 32, false, false, 2, 2, 2 },
        { "a Video drawn in software", true, 0x0E, false, 7, 160, false, false, 2, 2, 2 },
        { "a Video on the stage video plane", true, kStage, false, 2, 32, false, true, 1, 2, 4 },
        { "other render flags than the plane's", true, 0xBF, false, 7, 160, false, false, 2, 2, 2 },
        { "stage video after a hardware failure", true, kStage, false, 7, 160, true, true, 2, 2, 2 },
        { "the device engine, AVC and AAC", true, 0, true, 7, 160, false, true, 1, 2, 4 },
        { "the device engine, AVC alone", false, 0, true, 7, kNone, false, false, 1, 2, 4 },
        { "the device engine, sound format 13 alone", false, 0, true, kNone, 13 << 4, false, false, 1, 2, 4 },
        { "the device engine, Spark", false, 0, true, 2, 160, false, false, 2, 2, 2 },
        { "the device engine, MP3", false, 0, true, 7, 32, false, false, 2, 2, 2 },
        { "the device engine, MP3, drawn on the plane", true, 0, true, 7, 32, false, true, 1, 2, 4 },
        { "the device engine after a hardware failure", true, 0, true, 7, 160, true, true, 2, 2, 2 },
    };
    for (const Case& c : cases) {
        DecodePathRequest request;
        request.display = c.display;
        request.displayFlags = c.displayFlags;
        request.deviceEngine = c.deviceEngine;
        request.videoCodec = c.videoCodec;
        request.audioFormat = c.audioFormat;
        request.forceSoftware = c.forceSoftware;
        EXPECT_EQ(media::rendersToStageVideo(request), c.stageVideo) << c.what;
        EXPECT_EQ(media::requestedDecodeMode(request), c.requested) << c.what;
        EXPECT_EQ(media::chooseDecodeMode(request, media::kSoftwareDecoding), c.software) << c.what;
        EXPECT_EQ(media::chooseDecodeMode(request, media::kSoftwareDecoding | media::kDecodeKindTriesHardware), c.trial)
            << c.what;
    }
}

// The stream's own pipeline decodes in software: a stream that asks for the hardware path
// decodes in software through it.
TEST(DecodePath, TheSoftwarePipelineKeepsNoHardwarePath)
{
    foundation::PlatformCriticalSection lock;
    media::SoftwarePipeline pipeline(lock, [] { return nullptr; });
    std::lock_guard<foundation::PlatformCriticalSection> guard(lock);
    uint32_t kind = pipeline.capabilities().decodeKind;
    EXPECT_EQ(kind, uint32_t(media::kSoftwareDecoding));
    DecodePathRequest request;
    request.display = true;
    request.displayFlags = kStage;
    EXPECT_EQ(media::requestedDecodeMode(request), uint32_t(media::kHardwareDecoding));
    EXPECT_EQ(media::chooseDecodeMode(request, kind), uint32_t(media::kSoftwareDecoding));
}

} // namespace decode_path_test
