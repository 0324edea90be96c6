/*
 * Codes 16-bit PCM into packets of band levels and quantised transform coefficients, and back. A
 * packet covers 256 samples as two blocks of 128, which share one header and one bit allocation.
 * Encoding folds the samples with the handle's overlap, transforms them with dct4, derives band
 * levels, allocates bits and writes the quantised bins; decoding reads the levels, repeats the
 * same allocation, restores the bins and overlaps the inverse transforms. The allocation itself is
 * not transmitted, so both directions must compute it from the same reconstructed levels with the
 * same integer arithmetic. The overlap passes from packet to packet, so the packets of a stream
 * need one handle and their original order.
 */
#include "media/sound/Nellymoser.h"

#include "foundation/numeric/NumericUtils.h"
#include "platform/PlatformTime.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <new>

namespace glimt::sound {

namespace {

#include "media/sound/NellymoserTables.inc"

// Marks a live handle: createHandle sets it, destroyHandle clears it and checkCall refuses a
// handle without it.
constexpr uint64_t kHandleMagic = 0xFACE;
constexpr uint8_t kEncoderKind = 10;
constexpr uint8_t kDecoderKind = 11;
constexpr int kBlock = 128;
constexpr int kHalf = 64;
constexpr int kBands = 23;
constexpr int kCodedBins = 124;
// Bits each of the two blocks takes, padding included. With the header's 6 + 22 × 5 = 116 bits a
// packet comes to 116 + 2 × 198 = 512 bits, which is 64 bytes.
constexpr int kBlockBits = 198;
constexpr int kHeaderBits = 6 + 22 * 5;
constexpr int kMaxBinBits = 6;
// The 128-point DCT-IV is its own inverse up to a factor of 2/128. Using 1/8 in both directions
// gives 1/8 × 1/8 = 1/64, so encoding and decoding together have unit gain.
constexpr float kTransformScale = 0.125f;
constexpr float kNoiseLevel = 0.70710678f;
// First bin of each band, closed by the end of the last one. Bins 124 to 127 belong to no band and
// are not coded.
constexpr int kBandStart[kBands + 1] = { 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 21, 24, 28, 32, 37, 43, 49, 56, 64, 73, 83,
    95, 109, 124 };

// The sine window's rising half (the falling half is its mirror) and the rotations of the
// 64-point FFT that computes the 128-point DCT-IV at the heart of both transforms.
struct TransformTables {
    // The squares of window[n] and window[127 - n] add up to 1, because their angles add up to
    // π/2. The window is applied once in each direction, and the overlapped halves rely on this
    // sum to restore the signal's level.
    float window[kBlock];
    std::complex<float> preRotation[kHalf];
    std::complex<float> postRotation[kHalf];
    std::complex<float> twiddle[kHalf / 2];
    uint8_t bitReverse[kHalf];

    TransformTables()
    {
        const double pi = 3.14159265358979323846;
        for (int n = 0; n < kBlock; ++n)
            window[n] = float(std::sin((n + 0.5) * pi / 256));
        for (int k = 0; k < kHalf; ++k) {
            preRotation[k] = std::polar(1.0f, float(-pi * (k + 0.25) / kBlock));
            postRotation[k] = std::polar(1.0f, float(-pi * k / kBlock));
            int reversed = 0;
            // Reverses the six bits of the index: 1 becomes 32, and 3 becomes 48.
            for (int bit = 0; bit < 6; ++bit)
                reversed |= ((k >> bit) & 1) << (5 - bit);
            bitReverse[k] = uint8_t(reversed);
        }
        for (int k = 0; k < kHalf / 2; ++k)
            twiddle[k] = std::polar(1.0f, float(-2 * pi * k / kHalf));
    }
};

const TransformTables& tables()
{
    // Built on first use; the language makes the initialisation of a local static thread-safe.
    static const TransformTables instance;
    return instance;
}

// The product written out: the library's operator also checks the result for NaNs, which costs
// a branch in every butterfly.
inline std::complex<float> times(std::complex<float> a, std::complex<float> b)
{
    return { a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real() };
}

// In-place radix-2 FFT of 64 points (forward, e^(-2πi nk/64)).
void fft64(std::complex<float>* z)
{
    const TransformTables& t = tables();
    for (int i = 0; i < kHalf; ++i) {
        int j = t.bitReverse[i];
        // Swapping only when j is the larger exchanges each pair once; without the test the second
        // visit would undo the first.
        if (j > i)
            std::swap(z[i], z[j]);
    }
    for (int size = 2; size <= kHalf; size *= 2) {
        // The twiddle table is made for size 64, so smaller stages step through it: size 2 uses
        // entry 0 alone, size 4 entries 0 and 16, size 64 all 32.
        int stride = kHalf / size;
        for (int start = 0; start < kHalf; start += size) {
            for (int k = 0; k < size / 2; ++k) {
                std::complex<float> odd = times(z[start + k + size / 2], t.twiddle[k * stride]);
                // The difference is stored first, since the next line overwrites the even term it
                // needs.
                z[start + k + size / 2] = z[start + k] - odd;
                z[start + k] += odd;
            }
        }
    }
}

// out[n] = scale × Σ in[k] cos(π/128 (n + ½)(k + ½)), through the 64-point FFT.
void dct4(const float* in, float* out, float scale)
{
    const TransformTables& t = tables();
    std::complex<float> z[kHalf];
    // Packs 128 real inputs into 64 complex ones, even indices rising as real parts and odd
    // indices falling as imaginary parts: z[0] takes in[0] and in[127], z[1] takes in[2] and
    // in[125]. The outputs are unpacked in the same pattern.
    for (int k = 0; k < kHalf; ++k)
        z[k] = times(std::complex<float>(in[2 * k], in[kBlock - 1 - 2 * k]), t.preRotation[k]);
    fft64(z);
    for (int n = 0; n < kHalf; ++n) {
        std::complex<float> v = times(z[n], t.postRotation[n]);
        out[2 * n] = v.real() * scale;
        out[kBlock - 1 - 2 * n] = -v.imag() * scale;
    }
}

} // namespace

// State of one stream in one direction. The overlap means different things to the encoder and the
// decoder, which is why the kind is checked on every call.
struct NellymoserHandle {
    uint64_t magic;
    uint8_t kind;
    // Encoder: the previous block's windowed samples folded to 64 values. Decoder: the 64
    // transform outputs that make the previous block's second half.
    float overlap[kHalf];
};

namespace {

int32_t createHandle(NellymoserHandle** handle, uint8_t kind)
{
    if (!handle)
        return kNellyNoHandleOrFrame;
    // Plain new leaves the fields unset, so each is filled below. A zero overlap makes the first
    // block join onto silence.
    auto* made = new (std::nothrow) NellymoserHandle;
    if (!made)
        return kNellyNoMemory;
    made->magic = kHandleMagic;
    made->kind = kind;
    std::fill(std::begin(made->overlap), std::end(made->overlap), 0.0f);
    *handle = made;
    return kNellyOk;
}

// Takes the address of the caller's pointer so that it can be nulled: a second call through the
// same pointer then returns kNellyNoHandleOrFrame. On an error the handle is left as it was.
int32_t destroyHandle(NellymoserHandle** handle, uint8_t kind)
{
    if (!handle || !*handle)
        return kNellyNoHandleOrFrame;
    if ((*handle)->magic != kHandleMagic)
        return kNellyBadHandle;
    if ((*handle)->kind != kind)
        return kNellyWrongEncoderKind;
    (*handle)->magic = 0;
    (*handle)->kind = 0;
    delete *handle;
    *handle = nullptr;
    return kNellyOk;
}

// Runs before encoding or decoding touches anything, so a refused call changes neither the frame
// nor the handle. The order matters: the frame's fields are read only once the frame is known to
// be non-null.
int32_t checkCall(const NellymoserHandle* handle, const NellymoserFrame* frame, uint8_t kind)
{
    if (!handle || handle->magic != kHandleMagic)
        return kNellyBadHandle;
    if (handle->kind != kind)
        return kind == kEncoderKind ? kNellyWrongEncoderKind : kNellyWrongDecoderKind;
    if (!frame)
        return kNellyNoHandleOrFrame;
    if (!frame->coded)
        return kNellyNoCoded;
    if (!frame->pcm)
        return kNellyNoPcm;
    // Starting inside the buffer is what lets readBits and writeBits stay in bounds by wrapping
    // alone. This also refuses a codedSize of zero.
    if (frame->readByte >= frame->codedSize)
        return kNellyReadByteRange;
    if (frame->writeByte >= frame->codedSize)
        return kNellyWriteByteRange;
    if (frame->readBit > 7)
        return kNellyReadBitRange;
    if (frame->writeBit > 7)
        return kNellyWriteBitRange;
    return kNellyOk;
}

// Least significant bit first; the position wraps at the buffer's end.
uint32_t readBits(NellymoserFrame& frame, int count)
{
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        // The first bit read becomes bit 0 of the value. Six bits from the start of byte 0xB4
        // (10110100) give 110100, or 52; the next field begins with that byte's two top bits.
        value |= uint32_t((frame.coded[frame.readByte] >> frame.readBit) & 1) << i;
        if (++frame.readBit == 8) {
            frame.readBit = 0;
            if (++frame.readByte >= frame.codedSize)
                frame.readByte = 0;
        }
    }
    return value;
}

// As many bits at a time as the current byte has room for.
void writeBits(NellymoserFrame& frame, uint32_t value, int count)
{
    while (count > 0) {
        int taken = std::min(count, 8 - int(frame.writeBit));
        // Only the masked bits change, so neighbouring fields survive. Five bits written at bit 6
        // go out as two under mask 0xC0, then three under mask 0x07 in the next byte.
        uint8_t mask = uint8_t(((1u << taken) - 1) << frame.writeBit);
        uint8_t& byte = frame.coded[frame.writeByte];
        byte = uint8_t((byte & ~mask) | ((value << frame.writeBit) & mask));
        value >>= taken;
        count -= taken;
        frame.writeBit = uint16_t(frame.writeBit + taken);
        if (frame.writeBit == 8) {
            frame.writeBit = 0;
            if (++frame.writeByte >= frame.codedSize)
                frame.writeByte = 0;
        }
    }
}

// Keeps the low 16 bits, so 40000 becomes -25536. The allocation depends on this wrap-around
// giving the same result in both directions.
int16_t asInt16(int32_t value) { return int16_t(uint16_t(uint32_t(value))); }

// Doublings that bring a non-zero value to at least 2^30 in magnitude (at most -2^30 when
// negative); the value is doubled as counted.
int normalise(int32_t& value)
{
    // The value must not be zero, which would keep the second loop running for ever. For example,
    // 3 is doubled 29 times to 3 × 2^29, and -1 is doubled 30 times to -2^30.
    int count = 0;
    if (value > 0) {
        while (value < (1 << 30)) {
            value *= 2;
            ++count;
        }
    } else {
        while (value > -(1 << 30)) {
            value *= 2;
            ++count;
        }
    }
    return count;
}

// A negative shift moves right and rounds towards minus infinity, so -5 shifted by -1 gives -3.
// The left shift goes through unsigned because bits may be lost at the top.
int32_t shiftBy(int32_t value, int shift) { return shift >= 0 ? int32_t(uint32_t(value) << shift) : value >> -shift; }

// The bits of one bin at an offset (the allocation rule), without a branch, so that the sums
// over every bin vectorise.
inline int binBits(int16_t level, int32_t offset, int32_t round, int shift)
{
    // With shift 12 and round 2048, a level 9000 above the offset gets (9000 + 2048) >> 12 = 2
    // bits. Levels below the offset get none, and six is the ceiling.
    int32_t above = int32_t(level) - offset;
    int count = std::min((above + round) >> shift, kMaxBinBits);
    return above >= 0 ? count : 0;
}

// Bits of every bin at one offset, and their sum; the allocation searches by the sum alone.
int bitsAt(const int16_t* levels, int32_t offset, int shift, int* bits)
{
    int total = 0;
    int32_t round = shift > 0 ? 1 << (shift - 1) : 0;
    // Without an array to fill, only the sum is computed; the search calls it this way many times.
    if (!bits) {
        for (int i = 0; i < kCodedBins; ++i)
            total += binBits(levels[i], offset, round, shift);
        return total;
    }
    for (int i = 0; i < kCodedBins; ++i) {
        bits[i] = binBits(levels[i], offset, round, shift);
        total += bits[i];
    }
    return total;
}

// Levels of the 23 bands, expanded to the 124 bins.
void binLevels(const int32_t* bandLevels, float* levels)
{
    for (int band = 0; band < kBands; ++band)
        for (int bin = kBandStart[band]; bin < kBandStart[band + 1]; ++bin)
            levels[bin] = float(bandLevels[band]);
}

// Levels are logarithmic, 2048 units to a doubling of amplitude. Level 4096 gives 4 when decoding
// and 1/4 when encoding, so the two gains cancel.
float binGain(int32_t level, bool decoding)
{
    return std::exp2(float(decoding ? level : -level) / 2048.0f);
}

// The n-bit table starts at index 2^n - 1 of the dequantisation list.
const float* dequantisationTable(int bits) { return kDequantisation + (1 << bits) - 1; }

// The nearest level of the n-bit table; a tie goes to the lower index.
int quantise(float value, int bits)
{
    const float* table = dequantisationTable(bits);
    // Halves the range down to two neighbouring entries, which needs an ascending table. With one
    // bit the range starts that narrow and the loop is skipped. Values beyond either end take the
    // end entry.
    int low = 0;
    int high = (1 << bits) - 1;
    while (high - low > 1) {
        int middle = (low + high) / 2;
        if (value >= table[middle])
            low = middle;
        else
            high = middle;
    }
    if (value <= table[low])
        return low;
    if (value >= table[high])
        return high;
    return value - table[low] <= table[high] - value ? low : high;
}

// The index of the level of an ascending table nearest the target, the lower of two as near.
// The target and the levels are whole numbers, so the squared distances compare exactly.
int nearestLevel(const int16_t* table, int size, float target)
{
    // lower_bound finds the first level not below the target, so the nearest is that one or the
    // one before it. The ends are handled first because they have only one neighbour.
    int above = int(std::lower_bound(table, table + size, target, [](int16_t level, float value) { return float(level) < value; }) - table);
    if (above == 0)
        return 0;
    if (above == size)
        return size - 1;
    float below = (target - float(table[above - 1])) * (target - float(table[above - 1]));
    float over = (target - float(table[above])) * (target - float(table[above]));
    return over < below ? above : above - 1;
}

} // namespace

// Chooses an offset such that the bits of all bins come as close as possible to 198, then trims
// any surplus. Returns the bits left over in each block, never negative, which the callers write
// or skip as padding. Any change to the rounding, the wrap-around or the trial limit changes the
// packet format, since a decoder must arrive at the same bits.
int nellyAllocateBits(const float levels[124], int bits[124])
{
    int32_t largest = 0;
    for (int i = 0; i < kCodedBins; ++i)
        largest = std::max(largest, int32_t(levels[i]));
    // Counts the doublings that bring the largest level to 2^30 or more, so that the levels can
    // use the full 16-bit range. 10000 needs 17; 31 stands when no level is positive.
    int headroom = 31;
    if (largest > 0) {
        headroom = 0;
        while (largest < (1 << 30)) {
            largest *= 2;
            ++headroom;
        }
    }
    int16_t scaled[kCodedBins];
    int32_t sum = 0;
    for (int i = 0; i < kCodedBins; ++i) {
        // Scales to 16 bits and then takes three quarters. With headroom 17, level 10000 becomes
        // 20000, then 15000.
        int16_t r = asInt16(shiftBy(int32_t(levels[i]), headroom - 16));
        r = asInt16((3 * r) >> 2);
        scaled[i] = r;
        sum += r;
    }
    // One bit is worth 2^shift scaled units. With the scaling above that is 2048 / 0.75, about
    // 2731 level units, whatever the headroom.
    int shift = headroom - 5;
    // The sum less the budget, in 32-bit arithmetic as the levels were.
    int32_t excess = int32_t(uint32_t(sum) - (uint32_t(kBlockBits) << std::clamp(shift, 0, 31)));
    int normalised = shift + 31;
    // Zero has to be kept away from normalise, which would not return.
    if (excess != 0)
        normalised = shift + normalise(excess);
    // First guess: the excess shared among 124 bins. 4228 / 32768 is about 16 / 124, and the shift
    // below removes the factor 16 and the normalisation. With headroom 17 and an excess of 688992,
    // 11 doublings and the >> 16 give 21531, the product 2778, and the final shift by one 5556,
    // which is 688992 / 124.
    int32_t offset = asInt16(((excess >> 16) * 4228) >> 15);
    offset = asInt16(shiftBy(offset, headroom + 7 - normalised));

    int count = bitsAt(scaled, offset, shift, nullptr);
    // The guess treats the rule as linear, but bins below the offset, the six-bit ceiling and
    // rounding bend it, so the count usually needs a search.
    if (count != kBlockBits) {
        int32_t delta = asInt16(count - kBlockBits);
        int doublings = 0;
        // Doubles the error to use the 16-bit range; the bounds are the largest values that can
        // still be doubled without wrapping.
        while ((delta > 0 && delta < 16384) || (delta < 0 && delta > -16385)) {
            delta = asInt16(delta * 2);
            ++doublings;
        }
        // The step is the count error per bin in offset units. With 62 bits too many and headroom
        // 17, it comes to 2047, about half of the 4096 that one bit is worth. Too many bits give a
        // positive step, which raises the offset and lowers the count.
        int32_t step = asInt16((4228 * delta) >> 15);
        step = shiftBy(step, headroom - 9 - doublings);

        // Shared by both loops below, so that walking and bisecting together make at most 19
        // trials.
        int counter = 1;
        int32_t previousOffset = offset;
        int previousCount = count;
        // Walks in equal steps until the count reaches or crosses 198, leaving the last two
        // offsets as a bracket.
        do {
            previousOffset = offset;
            previousCount = count;
            offset += step;
            count = bitsAt(scaled, offset, shift, nullptr);
            ++counter;
        } while (counter <= 19 && (count - kBlockBits) * (previousCount - kBlockBits) > 0);

        if (count != kBlockBits) {
            // The names go by bit count: big holds the offset that spends more than the budget,
            // small the one that spends no more. The swap puts them right when the walk ended at
            // or under it.
            int32_t big = offset;
            int bigCount = count;
            int32_t small = previousOffset;
            int smallCount = previousCount;
            if (count <= kBlockBits) {
                std::swap(big, small);
                std::swap(bigCount, smallCount);
            }
            int last = count;
            while (counter <= 19 && last != kBlockBits) {
                int32_t middle = asInt16((small + big) >> 1);
                last = bitsAt(scaled, middle, shift, nullptr);
                ++counter;
                if (last > kBlockBits) {
                    big = middle;
                    bigCount = last;
                } else {
                    // An exact hit lands here too, which ends the loop and makes small the choice
                    // below.
                    small = middle;
                    smallCount = last;
                }
            }
            // The nearer count wins, and a tie goes to small, which stays within the budget.
            offset = std::abs(bigCount - kBlockBits) < std::abs(smallCount - kBlockBits) ? big : small;
        }
    }

    int total = bitsAt(scaled, offset, shift, bits);
    // Cuts the surplus from the high bins. If the running sum goes from 195 to 200 at a bin of 5
    // bits, that bin keeps 3 and all later bins get none.
    if (total > kBlockBits) {
        int16_t running = 0;
        int i = 0;
        for (; i < kCodedBins; ++i) {
            running = asInt16(running + bits[i]);
            if (running >= kBlockBits) {
                bits[i] -= running - kBlockBits;
                ++i;
                break;
            }
        }
        for (; i < kCodedBins; ++i)
            bits[i] = 0;
        total = kBlockBits;
    }
    return kBlockBits - total;
}

int32_t nellyCreateEncoder(NellymoserHandle** handle) { return createHandle(handle, kEncoderKind); }
int32_t nellyCreateDecoder(NellymoserHandle** handle) { return createHandle(handle, kDecoderKind); }
int32_t nellyDestroyEncoder(NellymoserHandle** handle) { return destroyHandle(handle, kEncoderKind); }
int32_t nellyDestroyDecoder(NellymoserHandle** handle) { return destroyHandle(handle, kDecoderKind); }

int32_t nellyEncode(NellymoserHandle* handle, NellymoserFrame* frame)
{
    if (int32_t error = checkCall(handle, frame, kEncoderKind))
        return error;
    const float* window = tables().window;

    // Each block folds its 128 new samples with the previous block's folded half, then the
    // DCT-IV gives its 128 coefficients.
    float coefficients[2][kBlock];
    // Each block of samples is used twice: here under the falling window, and in the next
    // transform under the rising one. The transform therefore spans the previous block and this
    // one, so decoded sound comes 128 samples late.
    for (int block = 0; block < 2; ++block) {
        const int16_t* samples = frame->pcm + block * kBlock;
        float folded[kBlock];
        for (int n = 0; n < kHalf; ++n) {
            float c = samples[kHalf - 1 - n] * window[kHalf + n];
            float d = samples[kHalf + n] * window[kHalf - 1 - n];
            folded[n] = -c - d;
            folded[kHalf + n] = handle->overlap[n];
        }
        // Must follow the loop above, which still reads the previous block's fold.
        for (int n = 0; n < kHalf; ++n)
            handle->overlap[n] = samples[n] * window[n] - samples[kBlock - 1 - n] * window[kBlock - 1 - n];
        dct4(folded, coefficients[block], kTransformScale);
    }

    int32_t bandLevels[kBands];
    int indices[kBands];
    int32_t reconstructed = 0;
    // One level serves both blocks, taken from the mean energy of the band's bins in the two. The
    // floor of 1 keeps the logarithm from going below zero in silence.
    for (int band = 0; band < kBands; ++band) {
        float energy = 0.0f;
        int width = kBandStart[band + 1] - kBandStart[band];
        for (int bin = kBandStart[band]; bin < kBandStart[band + 1]; ++bin)
            energy += coefficients[0][bin] * coefficients[0][bin] + coefficients[1][bin] * coefficients[1][bin];
        energy = std::max(energy / float(2 * width), 1.0f);
        float logarithm = float(std::log(double(energy)));
        // 1.442695 is 1 / ln 2, so this is 1024 × log2 of the energy, or 2048 × log2 of the
        // amplitude. A mean energy of 65536 gives 16384, which binGain turns into 2^8 = 256.
        float level = std::floor(logarithm * 1.442695f * 1024.0f + 0.5f);
        const int16_t* table = band == 0 ? kInitialLevels : kLevelDeltas;
        int size = band == 0 ? 64 : 32;
        // The difference is taken from the level the decoder will have rebuilt, not from the true
        // one, so rounding errors do not add up across bands.
        float target = band == 0 ? level : level - float(reconstructed);
        int best = nearestLevel(table, size, target);
        indices[band] = best;
        reconstructed = band == 0 ? table[best] : reconstructed + table[best];
        bandLevels[band] = reconstructed;
    }

    float levels[kCodedBins];
    binLevels(bandLevels, levels);
    int bits[kCodedBins];
    // Works from the reconstructed levels, the only ones the decoder has.
    int padding = nellyAllocateBits(levels, bits);

    writeBits(*frame, uint32_t(indices[0]), 6);
    for (int band = 1; band < kBands; ++band)
        writeBits(*frame, uint32_t(indices[band]), 5);
    float scales[kBands];
    for (int band = 0; band < kBands; ++band)
        scales[band] = binGain(bandLevels[band], false);
    for (int block = 0; block < 2; ++block) {
        for (int band = 0; band < kBands; ++band) {
            float scale = scales[band];
            for (int bin = kBandStart[band]; bin < kBandStart[band + 1]; ++bin) {
                // Bins without bits are left out of the packet; the decoder fills them with noise.
                if (bits[bin] > 0)
                    writeBits(*frame, uint32_t(quantise(coefficients[block][bin] * scale, bits[bin])), bits[bin]);
            }
        }
        // Brings the block to exactly 198 bits, so the next block starts where the decoder expects
        // it. A padding of 20 is written as 8, 8 and 4.
        for (int left = padding; left > 0; left -= 8)
            writeBits(*frame, 0, std::min(left, 8));
    }
    return kNellyOk;
}

namespace {

// Movie and stream sound of formats 4, 5 and 6: 64-byte packets decoded one at a time into a
// 256-sample block; samples come at the packet's own rate, which the descriptor's owner knows.
class NellymoserSoundDecoder final : public SoundDecoder {
public:
    NellymoserSoundDecoder()
    {
        // Without a handle decode delivers nothing, and the destructor's call merely returns an
        // error code.
        if (nellyCreateDecoder(&m_handle) != kNellyOk)
            m_handle = nullptr;
    }
    ~NellymoserSoundDecoder() override { nellyDestroyDecoder(&m_handle); }

    void reset(SoundDescriptor*, bool) override
    {
        m_inputPosition = 0;
        // A read index at the block's end means no decoded samples are waiting, so the next decode
        // starts a packet.
        m_readIndex = kNellyPacketSamples;
    }

    // Delivers one 16-bit sample per frame. A null destination skips: positions advance but
    // nothing is copied. Returns fewer frames than asked when less than a whole packet of data is
    // left. Samples of a partly used block wait for the next call.
    int32_t decode(void* destination, int32_t frames) override
    {
        if (!m_descriptor || !m_handle)
            return 0;
        auto* out = static_cast<int16_t*>(destination);
        int32_t delivered = 0;
        while (delivered < frames) {
            if (m_readIndex >= kNellyPacketSamples) {
                const uint8_t* data = m_descriptor->samples;
                if (!data || m_inputPosition + kNellyPacketBytes > m_descriptor->dataLength)
                    break;
                // A skip of more than a whole block passes the packet by undecoded.
                if (!out && frames - delivered > kNellyPacketSamples) {
                    // Skipping 600 frames from an empty block passes two packets by and decodes
                    // the third, of which 88 samples are dropped. Decoding the packet where the
                    // skip ends also renews the overlap for what follows it.
                    m_inputPosition += kNellyPacketBytes;
                    delivered += kNellyPacketSamples;
                    continue;
                }
                std::memcpy(m_packet, data + m_inputPosition, kNellyPacketBytes);
                // The result of nellyDecode is not examined; a refused packet leaves these zeros
                // in place and plays as silence.
                std::fill(std::begin(m_block), std::end(m_block), int16_t(0));
                NellymoserFrame frame;
                frame.pcm = m_block;
                frame.coded = m_packet;
                frame.codedSize = kNellyPacketBytes;
                nellyDecode(m_handle, &frame);
                m_inputPosition += kNellyPacketBytes;
                m_readIndex = 0;
            }
            int32_t count = std::min(frames - delivered, kNellyPacketSamples - m_readIndex);
            if (out)
                std::memcpy(out + delivered, m_block + m_readIndex, size_t(count) * sizeof(int16_t));
            m_readIndex += count;
            delivered += count;
        }
        return delivered;
    }

private:
    NellymoserHandle* m_handle { nullptr };
    uint8_t m_packet[kNellyPacketBytes] {};
    int16_t m_block[kNellyPacketSamples] {};
    int32_t m_readIndex { kNellyPacketSamples };
    uint32_t m_inputPosition { 0 };
};

} // namespace

std::unique_ptr<SoundDecoder> createNellymoserSoundDecoder()
{
    return std::make_unique<NellymoserSoundDecoder>();
}

int32_t nellyDecode(NellymoserHandle* handle, NellymoserFrame* frame)
{
    // The timer seeds the sign of the noise, so decoding the same packet twice may differ. The
    // overload with a seed gives repeatable output.
    return nellyDecode(handle, frame, platform::platformGetTimer());
}

namespace {

// The band levels a packet's header gives, and the allocation they make.
int readHeader(NellymoserFrame& frame, int32_t* bandLevels, int* bits)
{
    // The first level is absolute and each later one adds a difference to the level before it.
    // Afterwards the read position stands at the first block's coefficients, 116 bits on, and the
    // result is the padding per block.
    bandLevels[0] = kInitialLevels[readBits(frame, 6)];
    for (int band = 1; band < kBands; ++band)
        bandLevels[band] = bandLevels[band - 1] + kLevelDeltas[readBits(frame, 5)];
    float levels[kCodedBins];
    binLevels(bandLevels, levels);
    return nellyAllocateBits(levels, bits);
}

} // namespace

int nellyPacketAllocation(const uint8_t* packet, int bits[124])
{
    NellymoserFrame frame;
    // The cast is harmless because readHeader only reads through this pointer. No handle is
    // needed, as the allocation depends on the header alone.
    frame.coded = const_cast<uint8_t*>(packet);
    frame.codedSize = kNellyPacketBytes;
    int32_t bandLevels[kBands];
    return readHeader(frame, bandLevels, bits);
}

int32_t nellyDecode(NellymoserHandle* handle, NellymoserFrame* frame, int32_t noiseSeed)
{
    if (int32_t error = checkCall(handle, frame, kDecoderKind))
        return error;
    int32_t bandLevels[kBands];
    int bits[kCodedBins];
    int padding = readHeader(*frame, bandLevels, bits);
    // The sign is drawn once, so every bin without bits in both blocks gets the same one, at 0.707
    // of its band's level.
    float noise = foundation::integerNoise(noiseSeed) < 16385 ? -kNoiseLevel : kNoiseLevel;

    const float* window = tables().window;
    for (int block = 0; block < 2; ++block) {
        // The zeros remain in bins 124 to 127, which the band loop does not reach.
        float coefficients[kBlock] = {};
        for (int band = 0; band < kBands; ++band) {
            float gain = binGain(bandLevels[band], true);
            for (int bin = kBandStart[band]; bin < kBandStart[band + 1]; ++bin) {
                if (bits[bin] > 0)
                    coefficients[bin] = dequantisationTable(bits[bin])[readBits(*frame, bits[bin])] * gain;
                else
                    coefficients[bin] = noise * gain;
            }
        }
        // Steps over the padding; otherwise the second block would be read from the wrong
        // position.
        for (int left = padding; left > 0; left -= 8)
            readBits(*frame, std::min(left, 8));

        // The inverse transform unfolds the DCT-IV outputs u: the block's first half is
        // u[64..127] then -u[127..64]; its second half, kept for the next block, -u[63..0]
        // then -u[0..63].
        float u[kBlock];
        dct4(coefficients, u, kTransformScale);
        int16_t* out = frame->pcm + block * kBlock;
        for (int n = 0; n < kBlock; ++n) {
            float current = n < kHalf ? u[kHalf + n] : -u[kBlock + kHalf - 1 - n];
            float previous = n < kHalf ? -handle->overlap[kHalf - 1 - n] : -handle->overlap[n - kHalf];
            // The rising window on the new half and the falling one on the kept half cancel the
            // aliasing that the encoder's folding introduced.
            float sample = current * window[n] + previous * window[kBlock - 1 - n];
            // Corrupt levels can make the transform's output not a number: it plays as silence.
            out[n] = std::isnan(sample) ? int16_t(0) : int16_t(std::clamp(sample, -32768.0f, 32767.0f));
        }
        // Saved only after the loop has used the old overlap. The first block's values serve the
        // second block, and the second block's serve the next packet.
        std::memcpy(handle->overlap, u, sizeof handle->overlap);
    }
    frame->pcmCount = kNellyPacketSamples;
    return kNellyOk;
}

} // namespace glimt::sound
