// ByteArray's compress and uncompress (zlib, raw deflate and LZMA) against the libraries
// called directly on the same bytes in the same iteration: zlib's deflate at the same level
// and window, and liblzma's encoder of the same header form (level 9, 1 MB dictionary). The
// ratio is the wrapper's overhead for zlib; for LZMA it also sets the SDK's coder beside
// liblzma's. The input is 1 MB of the JSON benchmark's text.

#include "bench/corelib/CorelibBench.h"

#include "vm/library/ByteArray/internal/ByteStore.h"

#include <lzma.h>
#include <vector>
#include <zlib.h>

namespace pondrak::bench {
namespace {

using bytes::ByteFault;
using bytes::ByteStore;
using bytes::Compression;

// The first 1,048,576 bytes of jsonDocument, which holds at least 10 MB, so the range stays in
// bounds. The cut may fall inside a record, which is harmless because nothing here parses the
// text.
const std::vector<uint8_t>& input()
{
    static const std::vector<uint8_t> bytes(jsonDocument().begin(), jsonDocument().begin() + (1 << 20));
    return bytes;
}

// compress and uncompress replace the store's contents in place, so each round needs a fresh copy
// of its source, written from position 0. That copy counts in our timed side, while the peers read
// the source vector directly.
void fill(ByteStore& store, const std::vector<uint8_t>& bytes)
{
    store.clear();
    store.setPosition(0);
    if (store.write(bytes.data(), uint32_t(bytes.size())) != ByteFault::None)
        std::abort();
}

std::vector<uint8_t> compressedBy(Compression algorithm)
{
    ByteStore store;
    fill(store, input());
    if (store.compress(algorithm) != ByteFault::None)
        std::abort();
    return std::vector<uint8_t>(store.data(), store.data() + store.length());
}

// zlib's deflate at level 9 into a buffer of deflateBound's size, as one call.
void zlibCompress(const std::vector<uint8_t>& source, std::vector<uint8_t>& out, int windowBits)
{
    z_stream stream {};
    // A windowBits of 15 gives a 32 KB window with zlib's header and checksum; -15 keeps the
    // window but writes raw deflate.
    deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // The bound depends on the parameters set by deflateInit2, so it is asked for afterwards. With
    // that much room one Z_FINISH call reaches the end of the stream.
    out.resize(deflateBound(&stream, uLong(source.size())));
    stream.next_in = const_cast<uint8_t*>(source.data());
    stream.avail_in = uInt(source.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        std::abort();
    out.resize(stream.total_out);
    deflateEnd(&stream);
}

void zlibUncompress(const std::vector<uint8_t>& source, std::vector<uint8_t>& out, int windowBits)
{
    z_stream stream {};
    inflateInit2(&stream, windowBits);
    // The compressed data was made from input(), so its length is the exact output size.
    out.resize(input().size());
    stream.next_in = const_cast<uint8_t*>(source.data());
    stream.avail_in = uInt(source.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    if (inflate(&stream, Z_FINISH) != Z_STREAM_END)
        std::abort();
    inflateEnd(&stream);
}

// The caller has already set the stream up as an encoder or a decoder and sized out. The stream is
// ended here, so each one serves a single call.
void runLzma(lzma_stream& stream, const std::vector<uint8_t>& source, std::vector<uint8_t>& out)
{
    stream.next_in = source.data();
    stream.avail_in = source.size();
    stream.next_out = out.data();
    stream.avail_out = out.size();
    lzma_ret result = lzma_code(&stream, LZMA_FINISH);
    // LZMA_OK means progress without the end of the stream being reported, as can happen when the
    // output is full.
    if (result != LZMA_STREAM_END && result != LZMA_OK)
        std::abort();
    out.resize(stream.total_out);
    lzma_end(&stream);
}

void liblzmaCompress(const std::vector<uint8_t>& source, std::vector<uint8_t>& out)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 9);
    // Set after the preset, which fills in every option and would overwrite it. The value equals
    // the input's length, so a match can reach back to any earlier byte.
    options.dict_size = 1 << 20;
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&stream, &options) != LZMA_OK)
        std::abort();
    // For the 1 MB input this is 1,576,960 bytes; runLzma then trims the vector to what was
    // written.
    out.resize(source.size() + source.size() / 2 + 4096);
    runLzma(stream, source, out);
}

void liblzmaUncompress(const std::vector<uint8_t>& source, std::vector<uint8_t>& out)
{
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&stream, UINT64_MAX) != LZMA_OK)
        std::abort();
    out.resize(input().size());
    runLzma(stream, source, out);
}

void BM_Compress(benchmark::State& state, Compression algorithm)
{
    input(); // Made before the first timed iteration.
    // Both outlive the lambdas, so their final sizes can be read once the timing is over.
    ByteStore store;
    std::vector<uint8_t> out;
    auto ours = [&] {
        fill(store, input());
        if (store.compress(algorithm) != ByteFault::None)
            std::abort();
    };
    if (algorithm == Compression::Lzma)
        timeAgainst(state, "liblzma", ours, [&] { liblzmaCompress(input(), out); });
    else
        timeAgainst(state, "zlib", ours, [&] { zlibCompress(input(), out, algorithm == Compression::Zlib ? 15 : -15); });
    // Counts the input once per iteration although the loop also runs the peer; the time of our
    // side alone is in the "ms" counter.
    state.SetBytesProcessed(int64_t(state.iterations() * input().size()));
    state.counters["ours_bytes"] = double(store.length());
    state.counters["peer_bytes"] = double(out.size());
}
BENCHMARK_CAPTURE(BM_Compress, zlib, Compression::Zlib)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Compress, deflate, Compression::Deflate)->Unit(benchmark::kMillisecond);
// A fixed count replaces the framework's own choice of how many iterations to run.
BENCHMARK_CAPTURE(BM_Compress, lzma, Compression::Lzma)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Uncompress(benchmark::State& state, Compression algorithm)
{
    // Each side reads what its own coder wrote.
    std::vector<uint8_t> ourInput = compressedBy(algorithm);
    // Prepared before the loop, so compression stays out of the timings.
    std::vector<uint8_t> peerInput;
    if (algorithm == Compression::Lzma)
        liblzmaCompress(input(), peerInput);
    else
        zlibCompress(input(), peerInput, algorithm == Compression::Zlib ? 15 : -15);
    ByteStore store;
    std::vector<uint8_t> out;
    auto ours = [&] {
        fill(store, ourInput);
        if (store.uncompress(algorithm) != ByteFault::None)
            std::abort();
    };
    if (algorithm == Compression::Lzma)
        timeAgainst(state, "liblzma", ours, [&] { liblzmaUncompress(peerInput, out); });
    else
        timeAgainst(state, "zlib", ours, [&] { zlibUncompress(peerInput, out, algorithm == Compression::Zlib ? 15 : -15); });
    state.SetBytesProcessed(int64_t(state.iterations() * input().size()));
}
BENCHMARK_CAPTURE(BM_Uncompress, zlib, Compression::Zlib)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Uncompress, deflate, Compression::Deflate)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Uncompress, lzma, Compression::Lzma)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pondrak::bench
