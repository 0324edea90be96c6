#include "bench/foundation/ReferenceRatio.h"
#include "bench/storage/TemporaryFolder.h"
#include "foundation/files/CTFile.h"
#include "foundation/files/CTFileManager.h"
#include "storage/files/FileStreams.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// Small writes through the synchronous file stream against C stdio writing the same bytes
// to another file. The stream writes and synchronises its 4096-byte block each time it fills;
// the reference flushes and synchronises after each 4096 bytes too, so that the ratio measures
// the stream's own work rather than the disk's.

namespace {

constexpr size_t kBytesPerRound = 65536;
constexpr size_t kBlock = 4096;

using glimt::bench::TemporaryFolder;

void smallStreamWrites(benchmark::State& state)
{
    const size_t writeSize = size_t(state.range(0));
    TemporaryFolder folder;
    std::string ours = folder.path + "/ours.bin";
    std::string theirs = folder.path + "/stdio.bin";
    std::vector<uint8_t> piece(writeSize, 0x42);
    foundation::CTFileManager manager;
    uint32_t flags = *storage::fileStreamFlags("write");
    storage::SyncFileStream stream(std::unique_ptr<foundation::IGlimtFile>(manager.openFileChecked(
                                       foundation::GlimtFileString::GlimtFileStringUTF8(ours.c_str()), flags)),
        flags, {});
    FILE* reference = std::fopen(theirs.c_str(), "wb");
    compareWithReference(
        state,
        [&] {
            stream.setPosition(0);
            for (size_t done = 0; done < kBytesPerRound; done += writeSize)
                stream.write(piece.data(), uint32_t(writeSize));
            stream.flush();
        },
        [&] {
            std::rewind(reference);
            size_t sinceSync = 0;
            for (size_t done = 0; done < kBytesPerRound; done += writeSize) {
                std::fwrite(piece.data(), 1, writeSize, reference);
                sinceSync += writeSize;
                if (sinceSync >= kBlock) {
                    std::fflush(reference);
                    ::fsync(::fileno(reference));
                    sinceSync -= kBlock;
                }
            }
            std::fflush(reference);
            ::fsync(::fileno(reference));
        });
    std::fclose(reference);
    state.SetBytesProcessed(int64_t(state.iterations() * kBytesPerRound));
}

} // namespace

BENCHMARK(smallStreamWrites)->Arg(4)->Arg(16)->Arg(64)->Arg(512);
