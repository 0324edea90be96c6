/*
 * Random pages first go through both implementations once, outside the timing, to show that they
 * produce identical bytes under the same nonce. Each timed iteration then encrypts and decrypts
 * all 256 pages with the codec and after that with OpenSSLPages, taking the clock between the two
 * halves. Both halves start from the same plain pages and do matching copies, so the ratio of the
 * summed times compares like with like. A tag that fails on either side ends the benchmark with an
 * error.
 */
#include "storage/sql/PageCodec.h"

#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

// The database page codec against OpenSSL on the same pages in the same run: each page
// encrypted (a fresh nonce, the counter keystream, the CBC-MAC tag of the plain content) and
// decrypted with its tag checked. OpenSSL's AES-128-ECB makes the keystream from the same
// counter blocks and its AES-128-CBC the tag, so both produce the same bytes; the benchmark
// stops with an error when they differ. Counter "vs_openssl": our time over OpenSSL's.

namespace {

constexpr int kPageSize = 4096;
constexpr int kReserve = storage::PageCodec::kReservedBytes;
// The content takes the bytes up to kUsable, the tag the next 16 and the nonce the 16 after that.
// kUsable must be a multiple of 16, because the tag is computed over whole blocks without padding.
constexpr int kUsable = kPageSize - kReserve;
constexpr int kPages = 256;
constexpr size_t kBlock = 16;
const uint8_t kKey[16] = { 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 12, 13, 14, 15, 16 };

// The codec's transformation done with OpenSSL's ciphers.
class OpenSSLPages {
public:
    OpenSSLPages()
        : m_ecb(EVP_CIPHER_CTX_new())
        , m_cbc(EVP_CIPHER_CTX_new())
        , m_counters(kUsable + kBlock)
        , m_stream(kUsable + kBlock + kBlock)
        , m_macOut(kUsable + kBlock)
    {
        // ECB carries nothing over from one call to the next, so this context is keyed once and
        // serves all pages.
        EVP_EncryptInit_ex(m_ecb, EVP_aes_128_ecb(), nullptr, kKey, nullptr);
        EVP_CIPHER_CTX_set_padding(m_ecb, 0);
    }
    ~OpenSSLPages()
    {
        EVP_CIPHER_CTX_free(m_ecb);
        EVP_CIPHER_CTX_free(m_cbc);
    }

    // Plain page (with its nonce in place) to the bytes written.
    void encrypt(uint8_t* page, uint8_t* out)
    {
        uint8_t* nonce = page + kUsable + kBlock;
        keystream(nonce);
        // The tag is written into the page's own tag field before the XOR, because it is encrypted
        // along with the content. The caller's page is therefore changed there.
        tag(nonce, page, page + kUsable);
        for (int i = 0; i < kUsable + int(kBlock); ++i)
            out[i] = page[i] ^ m_stream[size_t(i)];
        // The nonce is stored unencrypted, since decrypt() needs it to make the keystream.
        std::memcpy(out + kUsable + kBlock, nonce, kBlock);
    }
    // Written bytes to the plain page; false when the tag does not match.
    bool decrypt(uint8_t* page)
    {
        uint8_t* nonce = page + kUsable + kBlock;
        keystream(nonce);
        // XOR with the same keystream undoes itself. The loop stops before the nonce, which the
        // tag calculation below still reads.
        for (int i = 0; i < kUsable + int(kBlock); ++i)
            page[i] ^= m_stream[size_t(i)];
        uint8_t expected[kBlock];
        tag(nonce, page, expected);
        return std::memcmp(expected, page + kUsable, kBlock) == 0;
    }

private:
    void keystream(const uint8_t* nonce)
    {
        uint8_t counter[kBlock];
        std::memcpy(counter, nonce, kBlock);
        // One block more than the content has, to cover the tag.
        size_t blocks = kUsable / kBlock + 1;
        for (size_t i = 0; i < blocks; ++i) {
            std::memcpy(m_counters.data() + kBlock * i, counter, kBlock);
            // The first block is the nonce itself; the count then runs in byte 4 and carries into
            // byte 5, so 255 becomes 0 and byte 5 goes up by one. A page needs at most 257 blocks,
            // far fewer than the 65536 these two bytes can count.
            if (++counter[4] == 0)
                ++counter[5];
        }
        int length = 0;
        EVP_EncryptUpdate(m_ecb, m_stream.data(), &length, m_counters.data(), int(blocks * kBlock));
    }
    void tag(const uint8_t* nonce, const uint8_t* data, uint8_t* out)
    {
        uint8_t chain[kBlock];
        int length = 0;
        // The encrypted nonce is the starting value of the CBC chain, so equal content under
        // another nonce gets another tag.
        EVP_EncryptUpdate(m_ecb, chain, &length, nonce, int(kBlock));
        // CBC keeps its chain between calls, so the context is started again for each page.
        EVP_EncryptInit_ex(m_cbc, EVP_aes_128_cbc(), nullptr, kKey, chain);
        EVP_CIPHER_CTX_set_padding(m_cbc, 0);
        EVP_EncryptUpdate(m_cbc, m_macOut.data(), &length, data, kUsable);
        // The last cipher block depends on all blocks before it, and it alone is the tag.
        std::memcpy(out, m_macOut.data() + kUsable - kBlock, kBlock);
    }

    EVP_CIPHER_CTX* m_ecb;
    EVP_CIPHER_CTX* m_cbc;
    std::vector<uint8_t> m_counters;
    std::vector<uint8_t> m_stream;
    std::vector<uint8_t> m_macOut;
};

std::vector<uint8_t> plainPages()
{
    std::vector<uint8_t> pages(size_t(kPages) * kPageSize);
    // The fixed seed gives the same pages in every run.
    std::mt19937 random(7);
    for (uint8_t& byte : pages)
        byte = uint8_t(random());
    return pages;
}

void BM_PageCodecAgainstOpenSSL(benchmark::State& state)
{
    storage::registerPageCodec();
    std::vector<uint8_t> plain = plainPages();
    storage::PageCodec codec(kKey, sizeof kKey);
    codec.setPageSize(kPageSize, kReserve);
    OpenSSLPages peer;
    std::vector<uint8_t> ours(plain.size());
    std::vector<uint8_t> theirs(plain.size());
    std::vector<uint8_t> working(plain.size());

    // The same bytes: OpenSSL encrypts each page under the nonce our codec chose.
    for (int p = 0; p < kPages; ++p) {
        uint8_t* page = working.data() + size_t(p) * kPageSize;
        std::memcpy(page, plain.data() + size_t(p) * kPageSize, kPageSize);
        uint8_t* written = nullptr;
        // In this benchmark mode 6 encrypts and mode 3 decrypts. The page numbers run from 2 to
        // 257.
        codec.transform(page, uint32_t(p + 2), 6, &written);
        std::memcpy(ours.data() + size_t(p) * kPageSize, written, kPageSize);
        // This has to follow the codec's call, as the peer reads from the page the nonce that call
        // put there.
        peer.encrypt(page, theirs.data() + size_t(p) * kPageSize);
        if (std::memcmp(ours.data() + size_t(p) * kPageSize, theirs.data() + size_t(p) * kPageSize, kPageSize) != 0) {
            state.SkipWithError("the codec's page differs from OpenSSL's");
            return;
        }
    }

    double ourNanos = 0;
    double theirNanos = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int p = 0; p < kPages; ++p) {
            uint8_t* page = working.data() + size_t(p) * kPageSize;
            // The plain page is copied in afresh, since the round trip leaves a tag and a nonce in
            // its reserved bytes.
            std::memcpy(page, plain.data() + size_t(p) * kPageSize, kPageSize);
            uint8_t* written = nullptr;
            codec.transform(page, uint32_t(p + 2), 6, &written);
            // The encrypted bytes go back over the working page, so that decryption starts from
            // what was written; the OpenSSL half makes the same copy.
            std::memcpy(page, written, kPageSize);
            if (codec.transform(page, uint32_t(p + 2), 3, &written) != storage::PageCodec::Result::Done) {
                state.SkipWithError("a page of the codec failed its tag");
                return;
            }
        }
        auto middle = std::chrono::steady_clock::now();
        for (int p = 0; p < kPages; ++p) {
            uint8_t* page = working.data() + size_t(p) * kPageSize;
            std::memcpy(page, plain.data() + size_t(p) * kPageSize, kPageSize);
            // Drawing the nonce belongs to the cost of a page, so it is timed here as well.
            RAND_bytes(page + kUsable + kBlock, int(kBlock));
            uint8_t* written = theirs.data() + size_t(p) * kPageSize;
            peer.encrypt(page, written);
            std::memcpy(page, written, kPageSize);
            if (!peer.decrypt(page)) {
                state.SkipWithError("a page of OpenSSL failed its tag");
                return;
            }
        }
        auto end = std::chrono::steady_clock::now();
        ourNanos += std::chrono::duration<double, std::nano>(middle - start).count();
        theirNanos += std::chrono::duration<double, std::nano>(end - middle).count();
        benchmark::DoNotOptimize(working.data());
    }
    // Each page counts twice, once for each direction: 256 * 4096 * 2 is 2 MiB per iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * kPages * kPageSize * 2);
    // Below 1 our codec is faster: 30 ms against 40 ms gives 0.75.
    state.counters["vs_openssl"] = theirNanos > 0 ? ourNanos / theirNanos : 0;
}
BENCHMARK(BM_PageCodecAgainstOpenSSL)->Unit(benchmark::kMillisecond);

} // namespace
