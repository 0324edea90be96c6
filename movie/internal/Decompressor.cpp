/*
 * Implements the two decompressors behind Decompressor::create, both writing straight into the
 * movie buffer at the position the caller has filled so far. Each step consumes one arrived block,
 * reports the bytes it wrote and carries the decoder's state over to the next block. Once the end
 * of the compressed stream is seen, m_done makes later steps succeed without reading or writing,
 * so bytes behind the stream are ignored.
 */
#include "movie/internal/Decompressor.h"

extern "C" {
#include <lzma/LzmaDec.h>
}
#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace movie {

namespace {

class ZlibDecompressor final : public Decompressor {
public:
    ZlibDecompressor()
    {
        // Zeroed allocator fields tell zlib to use its own allocation functions, so this has to
        // come before inflateInit2.
        memset(&m_stream, 0, sizeof(m_stream));
        m_ready = inflateInit2(&m_stream, 15) == Z_OK;
    }
    ~ZlibDecompressor() override
    {
        // Only a stream whose initialisation succeeded may be ended; after a failure step returns
        // false instead.
        if (m_ready)
            inflateEnd(&m_stream);
    }

    bool step(const uint8_t* input, int32_t length, uint8_t* output, int32_t capacity, int32_t used,
        int32_t& produced) override
    {
        produced = 0;
        if (m_done)
            return true;
        // Input left over last time means the declared length was already full.
        if (!m_ready || m_leftOver > 0)
            return false;
        m_stream.next_in = const_cast<Bytef*>(input);
        m_stream.avail_in = static_cast<uInt>(length);
        m_stream.next_out = output + used;
        // Limiting the room to what is left of capacity is what keeps inflate inside the movie
        // buffer.
        m_stream.avail_out = static_cast<uInt>(capacity - used);
        int result = inflate(&m_stream, Z_NO_FLUSH);
        produced = static_cast<int32_t>(m_stream.next_out - (output + used));
        if (result == Z_STREAM_END) {
            m_done = true;
            return true;
        }
        // Z_BUF_ERROR only says that no progress was possible. With all input consumed that means
        // waiting for the next block; with input remaining the output is full, which is a failure.
        if (result != Z_OK && !(result == Z_BUF_ERROR && m_stream.avail_in == 0))
            return false;
        m_leftOver = static_cast<int32_t>(m_stream.avail_in);
        return true;
    }

private:
    z_stream m_stream;
    bool m_ready { false };
    int32_t m_leftOver { 0 };
};

void* lzmaAlloc(void*, size_t size)
{
    return malloc(size);
}

void lzmaFree(void*, void* address)
{
    free(address);
}

ISzAlloc lzmaAllocator = { lzmaAlloc, lzmaFree };

// The container: u32 length of the compressed stream, 5 property bytes, then the stream.
class LzmaDecompressor final : public Decompressor {
public:
    static constexpr int headerSize = 9;

    LzmaDecompressor() { LzmaDec_Construct(&m_decoder); }
    // Frees the probability tables only. The dictionary is the caller's movie buffer, which
    // LzmaDec_Free would try to free too. The constructor nulls the pointers, so this also works
    // if the header never arrived.
    ~LzmaDecompressor() override { LzmaDec_FreeProbs(&m_decoder, &lzmaAllocator); }

    bool step(const uint8_t* input, int32_t length, uint8_t* output, int32_t capacity, int32_t used,
        int32_t& produced) override
    {
        produced = 0;
        if (m_done)
            return true;
        // The header may be split over several blocks. With blocks of 4 bytes it takes 4, 4 and 1,
        // and the other 3 bytes of the third block are already compressed data.
        while (m_headerCount < headerSize && length > 0) {
            m_header[m_headerCount++] = *input++;
            length--;
        }
        if (m_headerCount < headerSize)
            return true;
        // The buffer is handed to the decoder once, on the first step with a complete header.
        // Later steps continue from dicPos and do not look at output or used again.
        if (!m_initialised && !initialise(output, capacity, used))
            return false;
        if (length == 0)
            return true;
        if (m_consumed >= m_compressedLength)
            return false;
        // Bytes past the declared compressed length are not shown to the decoder. With 100
        // declared and 90 consumed, a block of 20 is cut to 10.
        int64_t remaining = static_cast<int64_t>(m_compressedLength) - m_consumed;
        SizeT inputSize = static_cast<SizeT>(length < remaining ? length : remaining);
        // The end mark is at most 6 bytes: ask for the end once the input reaches it, or when
        // the output is full.
        bool finish = m_consumed + inputSize + 6 >= m_compressedLength || m_decoder.dicPos >= m_decoder.dicBufSize;
        // Goes in as the bytes available and comes back as the bytes consumed.
        SizeT inputUsed = inputSize;
        ELzmaStatus status;
        SizeT before = m_decoder.dicPos;
        SRes result = LzmaDec_DecodeToDic(&m_decoder, m_decoder.dicBufSize, input, &inputUsed,
            finish ? LZMA_FINISH_END : LZMA_FINISH_ANY, &status);
        produced = static_cast<int32_t>(m_decoder.dicPos - before);
        m_consumed += static_cast<uint32_t>(inputUsed);
        if (result != SZ_OK)
            return false;
        if (status == LZMA_STATUS_FINISHED_WITH_MARK || status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK) {
            m_done = true;
            return true;
        }
        // The one way to carry on is a decoder that used up the whole block and wants more.
        // Stopping early with input left means the output is full before the stream has ended.
        return status == LZMA_STATUS_NEEDS_MORE_INPUT && inputUsed == inputSize;
    }

private:
    bool initialise(uint8_t* output, int32_t capacity, int32_t used)
    {
        // The top byte is widened to unsigned first, because shifting a value of 0x80 or more by
        // 24 would overflow int. Bytes 10 02 00 00 give 0x210 = 528.
        m_compressedLength = m_header[0] | m_header[1] << 8 | m_header[2] << 16 | static_cast<uint32_t>(m_header[3]) << 24;
        // Only the probability tables are allocated: the movie buffer itself is the dictionary,
        // so a hostile dictionary size in the properties costs nothing.
        if (LzmaDec_AllocateProbs(&m_decoder, m_header + 4, LZMA_PROPS_SIZE, &lzmaAllocator) != SZ_OK)
            return false;
        m_decoder.dic = output;
        m_decoder.dicBufSize = static_cast<SizeT>(capacity);
        LzmaDec_Init(&m_decoder);
        // LzmaDec_Init sets dicPos to 0, so the position has to be set after it, or decoding would
        // overwrite the bytes already in the buffer.
        m_decoder.dicPos = static_cast<SizeT>(used);
        m_initialised = true;
        return true;
    }

    CLzmaDec m_decoder;
    uint8_t m_header[headerSize] {};
    int m_headerCount { 0 };
    bool m_initialised { false };
    uint32_t m_compressedLength { 0 };
    uint32_t m_consumed { 0 };
};

} // namespace

std::unique_ptr<Decompressor> Decompressor::create(Mode mode)
{
    if (mode == Mode::Zlib)
        return std::make_unique<ZlibDecompressor>();
    return std::make_unique<LzmaDecompressor>();
}

} // namespace movie
