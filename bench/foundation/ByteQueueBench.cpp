#include "bench/foundation/ReferenceRatio.h"
#include "foundation/containers/ChainedBuffer.h"

#include <cstdint>
#include <deque>
#include <vector>

// Steady streaming through a byte queue: writes of one size, reads of another, the queue
// never drained to empty. The reference is std::deque<uint8_t> with bulk insert and erase.

namespace {

constexpr size_t rounds = 256;

void chainedBufferStreaming(benchmark::State& state)
{
    const uint32_t writeSize = static_cast<uint32_t>(state.range(0));
    const uint32_t readSize = writeSize - writeSize / 4;
    std::vector<uint8_t> input(writeSize, 0x5A);
    std::vector<uint8_t> output(writeSize);
    foundation::ChainedBuffer buffer;
    std::deque<uint8_t> reference;
    compareWithReference(
        state,
        [&] {
            for (size_t i = 0; i < rounds; ++i) {
                buffer.write(input.data(), writeSize);
                buffer.read(output.data(), readSize, false);
            }
            // Keep a steady backlog: drop what piled up beyond one write.
            if (buffer.available() > writeSize)
                buffer.consume(buffer.available() - writeSize);
            benchmark::DoNotOptimize(output.data());
        },
        [&] {
            for (size_t i = 0; i < rounds; ++i) {
                reference.insert(reference.end(), input.begin(), input.end());
                std::copy_n(reference.begin(), readSize, output.begin());
                reference.erase(reference.begin(), reference.begin() + readSize);
            }
            if (reference.size() > writeSize)
                reference.erase(reference.begin(), reference.end() - writeSize);
            benchmark::DoNotOptimize(output.data());
        });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rounds * writeSize));
}
BENCHMARK(chainedBufferStreaming)->Arg(512)->Arg(4096)->Arg(32768);

} // namespace
