/*
 * Turns 32-bit pixels into 4x4 texture blocks: eight bytes of colour, preceded for DXT5 by eight
 * bytes of alpha. The entry point checks its arguments, pads the picture when it can't be read in
 * place, and cuts the block rows into strips. Each strip is a job for the calling thread or an
 * idle worker and writes its own part of the output, so jobs share only what they read. Jobs point
 * into the call's locals, so it waits for them. Within a block, two endpoints are chosen and each
 * pixel gets an index between them.
 */
#include "host_ios/texture/TextureCompression.h"

#include "gc/SystemAlloc.h"
#include "player/globals/BackgroundWork.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace hostios {

namespace {

constexpr int32_t kMaxJobs = 15;

struct Rgb {
    int32_t r, g, b;
};

// Alpha is dropped, so a fully transparent pixel pulls on the endpoints as much as an opaque one.
Rgb channelsOf(uint32_t pixel)
{
    return { int32_t((pixel >> 16) & 0xFF), int32_t((pixel >> 8) & 0xFF), int32_t(pixel & 0xFF) };
}

// The low bits are cut off, not rounded: 0x336699 gives 6, 25 and 19, packed as 0x3333.
uint16_t rgb565(Rgb c)
{
    return uint16_t(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
}

void storeLittle16(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

// The 16 pixels of a block in row order.
void gatherBlock(const uint8_t* source, ptrdiff_t stride, uint32_t* pixels)
{
    for (int y = 0; y < 4; ++y)
        std::memcpy(pixels + 4 * y, source + y * stride, 16);
}

// The two endpoints the colour line runs between: the channel with the widest range splits the
// pixels in two groups, and each endpoint stands for one group.
void chooseEndpoints(const uint32_t* pixels, Rgb& first, Rgb& second)
{
    Rgb high { 0, 0, 0 }, low { 255, 255, 255 };
    for (int i = 0; i < 16; ++i) {
        Rgb c = channelsOf(pixels[i]);
        high = { std::max(high.r, c.r), std::max(high.g, c.g), std::max(high.b, c.b) };
        low = { std::min(low.r, c.r), std::min(low.g, c.g), std::min(low.b, c.b) };
    }
    // Green or red must be strictly wider to replace blue, so a grey block, whose ranges tie, is
    // split on blue.
    int32_t Rgb::*split = &Rgb::b;
    if (high.g - low.g > high.b - low.b)
        split = &Rgb::g;
    if (high.r - low.r > high.*split - low.*split)
        split = &Rgb::r;
    int32_t range = high.*split - low.*split;
    if (range <= 2) {
        first = high;
        second = low;
        return;
    }
    int32_t middle = (high.*split + low.*split) >> 1;
    Rgb lowMin { 255, 255, 255 }, highMax { 0, 0, 0 };
    Rgb lowSum { 0, 0, 0 }, highSum { 0, 0, 0 };
    int32_t lowCount = 0, highCount = 0;
    for (int i = 0; i < 16; ++i) {
        Rgb c = channelsOf(pixels[i]);
        if (c.*split > middle) {
            highMax = { std::max(highMax.r, c.r), std::max(highMax.g, c.g), std::max(highMax.b, c.b) };
            highSum = { highSum.r + c.r, highSum.g + c.g, highSum.b + c.b };
            ++highCount;
        } else {
            lowMin = { std::min(lowMin.r, c.r), std::min(lowMin.g, c.g), std::min(lowMin.b, c.b) };
            lowSum = { lowSum.r + c.r, lowSum.g + c.g, lowSum.b + c.b };
            ++lowCount;
        }
    }
    // A range above 2 puts the maximum above the middle and the minimum at or below it: both
    // groups have pixels.
    if (range < 65) {
        // A modest range takes each group's outermost values per channel; a wider one uses the
        // group means below, where one stray pixel moves an endpoint less.
        first = lowMin;
        second = highMax;
        return;
    }
    first = { lowSum.r / lowCount, lowSum.g / lowCount, lowSum.b / lowCount };
    second = { highSum.r / highCount, highSum.g / highCount, highSum.b / highCount };
}

// Position 0 (first endpoint) to 3 (second) of each pixel on the line, stored as the index of
// the colour that stands there when the first endpoint is colour0.
uint32_t colorIndices(const uint32_t* pixels, Rgb first, Rgb second)
{
    // In four-colour mode index 2 is the colour a third of the way from colour0 to colour1 and
    // index 3 the one two thirds along.
    static constexpr uint32_t kIndexOfPosition[4] = { 0, 2, 3, 1 };
    Rgb d { second.r - first.r, second.g - first.g, second.b - first.b };
    int32_t lengthSquared = d.r * d.r + d.g * d.g + d.b * d.b;
    // -402653184 is -3 x 2^27, so a projection becomes a position from 0 to 3 in 27-bit fixed
    // point, and adding 2^26 rounds it. From black to white the squared length is 195075 and the
    // scale -2064; grey 128 has dot -97920, which gives 269215744 >> 27 = 2, index 3. encodeColor
    // doesn't call this with equal endpoints, so the length isn't zero.
    int64_t scale = -402653184 / lengthSquared;
    uint32_t indices = 0;
    for (int i = 0; i < 16; ++i) {
        Rgb p = channelsOf(pixels[i]);
        int64_t dot = int64_t(first.r - p.r) * d.r + int64_t(first.g - p.g) * d.g + int64_t(first.b - p.b) * d.b;
        // The product is taken in 64 bits so that it is exact whatever the block; the clamp
        // puts pixels beyond an endpoint on that end.
        int64_t position = std::clamp<int64_t>((dot * scale + 67108864) >> 27, 0, 3);
        indices |= kIndexOfPosition[position] << (2 * i);
    }
    return indices;
}

// Pixels are placed against the endpoints as chosen, not against the 5:6:5 values that are stored.
void encodeColor(const uint32_t* pixels, uint8_t* block)
{
    Rgb first, second;
    chooseEndpoints(pixels, first, second);
    uint16_t firstColor = rgb565(first);
    uint16_t secondColor = rgb565(second);
    // Compared after packing, since close colours can meet there: greys 0x80 and 0x81 give the
    // same word. Index 0 everywhere then picks colour0, whatever colour1 holds.
    if (firstColor == secondColor) {
        storeLittle16(block, firstColor);
        storeLittle16(block + 2, 0);
        std::memset(block + 4, 0, 4);
        return;
    }
    uint32_t indices = colorIndices(pixels, first, second);
    // colour0 above colour1 selects the four-colour mode: swapping the endpoints swaps indices
    // 0 with 1 and 2 with 3.
    if (secondColor > firstColor) {
        std::swap(firstColor, secondColor);
        indices ^= 0x55555555u;
    }
    storeLittle16(block, firstColor);
    storeLittle16(block + 2, secondColor);
    storeLittle16(block + 4, indices);
    storeLittle16(block + 6, indices >> 16);
}

// The highest alpha goes first, because alpha0 above alpha1 selects the mode with six steps
// between them. Position 0 is the lowest alpha, code 1, and position 7 the highest, code 0.
void encodeAlpha(const uint32_t* pixels, uint8_t* block)
{
    static constexpr uint64_t kCodeOfPosition[8] = { 1, 7, 6, 5, 4, 3, 2, 0 };
    int32_t high = 0, low = 255;
    for (int i = 0; i < 16; ++i) {
        int32_t a = int32_t(pixels[i] >> 24);
        high = std::max(high, a);
        low = std::min(low, a);
    }
    std::memset(block, 0, 8);
    block[0] = uint8_t(high);
    block[1] = uint8_t(low);
    // Equal alphas leave every code 0, which reads alpha0, and must return before the division.
    if (high == low)
        return;
    // 7340032 is 7 x 2^20 and 524288 is half a step. With alphas from 0 to 255 the scale is 28784,
    // so alpha 85 gives 2970928 >> 20 = position 2, code 6. The scale is rounded down, so the
    // highest alpha can't pass position 7.
    int32_t scale = 7340032 / (high - low);
    uint64_t codes = 0;
    for (int i = 0; i < 16; ++i) {
        int32_t position = ((int32_t(pixels[i] >> 24) - low) * scale + 524288) >> 20;
        codes |= kCodeOfPosition[position] << (3 * i);
    }
    for (int i = 0; i < 6; ++i)
        block[2 + i] = uint8_t(codes >> (8 * i));
}

using BlockEncoder = void (*)(const uint8_t* source, ptrdiff_t stride, uint8_t* block);

// One strip of block rows: the first source row and output block of the strip.
struct TextureCompressionJob {
    BlockEncoder encoder;
    int32_t blocksPerRow;
    int32_t blockRows;
    ptrdiff_t stride;
    const uint8_t* source;
    uint8_t* output;
    int32_t wordsPerBlock;
};

// Workers and the calling thread both run this; data must be a TextureCompressionJob that lives
// until the job ends.
void runJob(void* data)
{
    const auto& job = *static_cast<const TextureCompressionJob*>(data);
    size_t blockBytes = size_t(job.wordsPerBlock) * 8;
    uint8_t* output = job.output;
    for (int32_t row = 0; row < job.blockRows; ++row) {
        const uint8_t* source = job.source + 4 * job.stride * row;
        for (int32_t column = 0; column < job.blocksPerRow; ++column) {
            job.encoder(source, job.stride, output);
            source += 16;
            output += blockBytes;
        }
    }
}

// Twice as many strips as idle workers, but no more than there are block rows, so each strip gets
// at least one. With 3 idle and 64 by 64 blocks that is 6; with none idle it is 1.
int32_t jobCountFor(player::BackgroundWorkManager* workers, int32_t blockRows, int32_t blocksPerRow)
{
    if (!workers)
        return 1;
    int32_t idle = workers->reserveIdleWorkers(kMaxJobs, nullptr, true);
    return std::max(1, std::min({ 2 * idle, blockRows, blocksPerRow, kMaxJobs }));
}

// Hands the highest-numbered remaining jobs to idle workers, runs the lowest one here and waits,
// until every job has run.
void runJobs(player::BackgroundWorkManager* workers, TextureCompressionJob* jobs, int32_t jobCount)
{
    int32_t next = 0;
    int32_t end = jobCount;
    // Workers take jobs from the top and this thread from the bottom. Each round runs at least one
    // job, even when no worker is free, so the loop ends.
    while (next < end) {
        player::BackgroundWorker* reserved[player::BackgroundWorkManager::kMaxWorkers] {};
        // workers may be null, but jobCount is then 1 and the call is skipped.
        int32_t count = jobCount > 1 ? workers->reserveIdleWorkers(end - next, reserved, false) : 0;
        for (int32_t i = 0; i < count; ++i)
            reserved[i]->startTask(player::BackgroundTaskType::CompressTexture, &jobs[--end]);
        if (next < end)
            runJob(&jobs[next++]);
        // Waiting here keeps the jobs on the caller's stack alive for as long as a worker uses
        // them.
        for (int32_t i = 0; i < count; ++i)
            reserved[i]->waitForCompletion();
    }
}

} // namespace

void encodeColorBlock(const uint8_t* source, ptrdiff_t stride, uint8_t* block)
{
    uint32_t pixels[16];
    gatherBlock(source, stride, pixels);
    encodeColor(pixels, block);
}

void encodeAlphaColorBlock(const uint8_t* source, ptrdiff_t stride, uint8_t* block)
{
    uint32_t pixels[16];
    gatherBlock(source, stride, pixels);
    encodeAlpha(pixels, block);
    encodeColor(pixels, block + 8);
}

bool compressTextureBlocks(const uint32_t* pixels, int32_t width, int32_t height, int32_t stride, int32_t format,
    uint8_t** out, size_t* outLength, player::BackgroundWorkManager* workers)
{
    bool alpha = format == kTextureBlockFormatDXT5;
    if (!alpha && format != kTextureBlockFormatDXT1 && format != kTextureBlockFormatDXT1Alt)
        return false;
    if (!pixels || !out || !outLength || width <= 0 || height <= 0)
        return false;
    // Widened to 64 bits, so neither the lowest int32 stride nor four times a large width
    // overflows.
    if (std::llabs(int64_t(stride)) < 4 * int64_t(width))
        return false;
    int32_t blocksPerRow = int32_t((int64_t(width) + 3) / 4);
    int32_t blockRows = int32_t((int64_t(height) + 3) / 4);
    int32_t wordsPerBlock = alpha ? 2 : 1;
    uint64_t length = uint64_t(blocksPerRow) * uint64_t(blockRows) * uint64_t(wordsPerBlock) * 8;
    // A block's 16 pixels take 64 bytes, the size of the padded copy; the limit holds even when no
    // copy is made.
    uint64_t paddedBytes = uint64_t(blocksPerRow) * uint64_t(blockRows) * 64;
    if (length > 0xFFFFFFFFull || paddedBytes > 0xFFFFFFFFull)
        return false;

    // Blocks are read straight from the source when every block row starts 16-byte aligned and
    // every block is whole; otherwise from an aligned copy padded to whole blocks.
    const uint8_t* source = reinterpret_cast<const uint8_t*>(pixels);
    ptrdiff_t sourceStride = stride;
    std::vector<uint32_t> padded;
    bool direct = width % 4 == 0 && height % 4 == 0 && reinterpret_cast<uintptr_t>(pixels) % 16 == 0 && stride % 16 == 0;
    if (!direct) {
        int32_t paddedWidth = blocksPerRow * 4;
        int32_t paddedHeight = blockRows * 4;
        padded.resize(size_t(paddedWidth) * size_t(paddedHeight));
        for (int32_t y = 0; y < paddedHeight; ++y) {
            const uint32_t* row = reinterpret_cast<const uint32_t*>(source + ptrdiff_t(std::min(y, height - 1)) * stride);
            uint32_t* to = padded.data() + size_t(y) * size_t(paddedWidth);
            std::memcpy(to, row, size_t(width) * 4);
            std::fill(to + width, to + paddedWidth, row[width - 1]);
        }
        source = reinterpret_cast<const uint8_t*>(padded.data());
        sourceStride = ptrdiff_t(paddedWidth) * 4;
    }

    auto* output = static_cast<uint8_t*>(grumel::systemAlloc(size_t(length), grumel::kSystemAllocZero));
    int32_t jobCount = jobCountFor(workers, blockRows, blocksPerRow);
    // Must come before runJobs, because startTask passes only the task type and the job.
    if (workers)
        player::BackgroundWorkManager::setTaskRunner(player::BackgroundTaskType::CompressTexture, runJob);
    TextureCompressionJob jobs[kMaxJobs];
    // The last job also takes the remainder: 17 rows over 4 jobs give 4, 4, 4 and 5.
    int32_t rowsPerJob = blockRows / jobCount;
    for (int32_t i = 0; i < jobCount; ++i) {
        int32_t firstRow = i * rowsPerJob;
        int32_t rows = i == jobCount - 1 ? blockRows - firstRow : rowsPerJob;
        jobs[i] = { alpha ? encodeAlphaColorBlock : encodeColorBlock, blocksPerRow, rows, sourceStride,
            source + 4 * sourceStride * firstRow, output + size_t(firstRow) * size_t(blocksPerRow) * size_t(wordsPerBlock) * 8,
            wordsPerBlock };
    }
    runJobs(workers, jobs, jobCount);
    *out = output;
    *outLength = size_t(length);
    return true;
}

} // namespace hostios
