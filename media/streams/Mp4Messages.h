#pragma once

// The script-data messages of an MP4 file, built from what Mp4Parser read, in the form a stream
// file's data messages have: the handler name as an AMF0 string, then one ECMA array of the
// message's properties (onMetaData, onTextData, onImageData, onXMPData). An AMF3 message starts
// with one 0x00 byte and may carry byte arrays, which the AMF0 form leaves out.

#include "media/streams/MediaByteStream.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace media {

class Mp4Parser;

using Mp4Message = std::vector<uint8_t>;

class Mp4MessageWriter {
public:
    Mp4MessageWriter(const Mp4Parser& parser, bool amf3)
        : m_parser(parser)
        , m_amf3(amf3)
    {
    }

    Mp4Message buildMetaData() const;
    // None for a track index outside the file, or a sample whose modifier boxes do not fit it.
    std::optional<Mp4Message> buildTextData(uint32_t trackIndex, const uint8_t* sample, size_t length) const;
    std::optional<Mp4Message> buildImageData(uint32_t trackIndex, const uint8_t* sample, size_t length) const;

private:
    const Mp4Parser& m_parser;
    bool m_amf3;
};

// Looks for the XMP packet in a uuid box before the movie box or directly after it.
class XmpScanner {
public:
    XmpScanner() = default;
    virtual ~XmpScanner() = default;

    // True once the packet has been found and read; restartable like the parser's walk.
    virtual bool scan(MediaByteStream& stream, const volatile uint8_t* cancel, int64_t knownLength);

    bool found() const { return m_found; }
    bool done() const { return m_done; }
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
    bool m_found { false };
    bool m_done { false };
};

Mp4Message buildXmpData(const XmpScanner& scanner, bool amf3);

} // namespace media
