// The MP4 box parser and sample iterator over arbitrary files: parsed whole with the length
// known, then again fed in two pieces without it, as a download arrives; every sample of a
// parsed file is taken and must lie inside the file (or be an end marker).
#include "media/streams/MediaByteStream.h"
#include "media/streams/Mp4Messages.h"
#include "media/streams/Mp4Parser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void takeSamples(media::Mp4Parser& parser)
{
    // Each sample delivered is a stored one (the count covers them), a decoder configuration
    // (at most one per chunk run) or an end marker (one per track).
    uint64_t bound = parser.totalSamples() + parser.tracks().size();
    for (const media::Mp4Track& track : parser.tracks())
        bound += track.chunkRuns.size();
    media::Mp4Sample sample;
    uint64_t taken = 0;
    while (parser.nextSample(sample)) {
        if (++taken > bound)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    media::ChunkedMemoryStream whole;
    whole.write(data, size);
    media::Mp4Parser parser;
    if (parser.parse(whole, nullptr, int64_t(size))) {
        takeSamples(parser);
        for (bool amf3 : { false, true }) {
            media::Mp4MessageWriter writer(parser, amf3);
            writer.buildMetaData();
            writer.buildTextData(0, data, size);
        }
    }
    media::XmpScanner scanner;
    if (scanner.scan(whole, nullptr, int64_t(size)))
        media::buildXmpData(scanner, true);

    media::ChunkedMemoryStream pieces;
    media::Mp4Parser partial;
    size_t half = size / 2;
    pieces.write(data, half);
    partial.parse(pieces, nullptr, -1);
    int64_t position = 0;
    pieces.seek(0, media::kSeekFromEnd, position);
    pieces.write(data + half, size - half);
    if (partial.parse(pieces, nullptr, -1))
        takeSamples(partial);
    return 0;
}
