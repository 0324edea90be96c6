#pragma once

// H.264 pictures decoded by FFmpeg's libavcodec, the machine's stand-in for a hardware video
// decoder: configured with an AVC decoder configuration record, fed access units of NAL units
// with a length prefix, and handing out 8-bit 4:2:0 pictures in presentation order.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform::codecs {

// One decoded picture; its planes stay valid until the decoder's next call.
struct AvcPicture {
    const uint8_t* y { nullptr };
    const uint8_t* u { nullptr };
    const uint8_t* v { nullptr };
    int32_t yStride { 0 };
    int32_t uvStride { 0 };
    int32_t width { 0 };
    int32_t height { 0 };
    // The presentation time given with the access unit.
    int64_t time { 0 };
    // 0 BT.601, 1 BT.709 (as the stream's colour description says), and full or video range.
    int32_t matrix { 0 };
    bool fullRange { false };
};

class AvcDecoder {
public:
    // Null when the machine's libavcodec has no H.264 decoder.
    static std::unique_ptr<AvcDecoder> create();
    ~AvcDecoder();
    AvcDecoder(const AvcDecoder&) = delete;
    AvcDecoder& operator=(const AvcDecoder&) = delete;

    // Takes an AVC decoder configuration record (version, profile, NAL length size, sequence
    // and picture parameter sets). The same record again only forgets the pictures held for
    // reordering; false when the record is malformed or refused (the decoder is then
    // unconfigured).
    bool configure(const uint8_t* record, size_t length);
    bool configured() const;
    // Decodes one access unit presented at `time`. False when it is refused: not configured,
    // a NAL unit's length running past the end, or a bitstream the decoder reports broken.
    bool decode(const uint8_t* units, size_t length, int64_t time);
    // The next finished picture in presentation order; false when none is finished.
    bool nextPicture(AvcPicture& picture);
    // No more input for now: the pictures held for reordering are finished, and the decoder
    // then takes new input from a key frame on.
    void endOfInput();

    // "Platform,H.264,libavcodec,,"
    static const char* description();

private:
    struct State;
    explicit AvcDecoder(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

} // namespace platform::codecs
