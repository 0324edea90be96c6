/*
 * Times batches of packets through the project's AES-CBC cipher and HMAC and through OpenSSL's, in
 * four registered benchmarks. Each benchmark only picks an engine and a kind of work and hands
 * them to one shared routine, which keys both sides once before timing and passes
 * compareWithReference one closure per side. The closures do the same steps on separate, equally
 * filled buffers, so that key setup stays out of the measured loops.
 */
#include "bench/foundation/ReferenceRatio.h"
#include "net/peer/crypto/AesCipher.h"
#include "net/peer/crypto/Sha256.h"

#include <openssl/evp.h>
#include <openssl/core_names.h>
#include <openssl/params.h>
#include <vector>

// One packet of the session cipher: 1195 bytes of payload padded to whole blocks, enciphered
// with AES-128-CBC and authenticated with HMAC-SHA-256, as the engine does per packet. Our
// cipher and MAC against OpenSSL's EVP, timed side by side ("vs_reference" below 1 is faster).

namespace {

constexpr size_t kPacketBytes = 1195;
// Rounds up to whole AES blocks: (1195 + 15) / 16 = 75, so each buffer holds 1200 bytes.
constexpr size_t kBlocks = (kPacketBytes + 15) / 16;
constexpr size_t kPacketsPerBatch = 64;
const uint8_t kKey[16] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
const uint8_t kMacKey[32] = { 7 };

struct Packets {
    // Both buffers are enciphered in place, so each packet's input is the previous packet's
    // output. Separate buffers keep one side from changing the other's input.
    std::vector<uint8_t> ours = std::vector<uint8_t>(kBlocks * 16, 0x5A);
    std::vector<uint8_t> theirs = std::vector<uint8_t>(kBlocks * 16, 0x5A);
    uint8_t tag[32] {};
};

enum class Work { CipherAndMac, CipherOnly, MacOnly };

void sealPackets(benchmark::State& state, peer::AesEngine engine, Work work)
{
    Packets packets;
    peer::AesCipher cipher(engine);
    cipher.setKey(kKey, peer::AesCipher::Key128, false);
    peer::HmacSha256 mac;
    mac.setKey(kMacKey, sizeof kMacKey);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(context, EVP_aes_128_cbc(), nullptr, kKey, nullptr);
    // The buffer is already whole blocks, so the update call writes all 1200 bytes and no final
    // call is needed.
    EVP_CIPHER_CTX_set_padding(context, 0);
    // The reference keeps its keyed MAC context too and only restarts it per packet.
    EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* macContext = EVP_MAC_CTX_new(hmac);
    char digestName[] = "SHA256";
    // A size of 0 makes OpenSSL take the length from the terminated string.
    OSSL_PARAM parameters[] = { OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0), OSSL_PARAM_construct_end() };
    EVP_MAC_init(macContext, kMacKey, sizeof kMacKey, parameters);
    bool cipherToo = work != Work::MacOnly;
    bool macToo = work != Work::CipherOnly;
    compareWithReference(
        state,
        [&] {
            for (size_t i = 0; i < kPacketsPerBatch; ++i) {
                uint8_t iv[16] = {};
                if (cipherToo)
                    cipher.cbcEncrypt(iv, packets.ours.data(), kBlocks, packets.ours.data());
                if (macToo) {
                    mac.restart();
                    // With both kinds of work on, this runs after the cipher and so covers the
                    // ciphertext; with MacOnly it covers the unchanged fill bytes.
                    mac.update(packets.ours.data(), packets.ours.size());
                    mac.finish(packets.tag);
                }
            }
            benchmark::DoNotOptimize(packets.tag);
        },
        [&] {
            for (size_t i = 0; i < kPacketsPerBatch; ++i) {
                uint8_t iv[16] = {};
                int written = 0;
                if (cipherToo) {
                    // Null cipher and key keep those set before the timing; only the IV is
                    // replaced, which restarts the CBC chain for this packet.
                    EVP_EncryptInit_ex(context, nullptr, nullptr, nullptr, iv);
                    EVP_EncryptUpdate(context, packets.theirs.data(), &written, packets.theirs.data(), int(packets.theirs.size()));
                }
                if (macToo) {
                    size_t length = 0;
                    EVP_MAC_init(macContext, nullptr, 0, nullptr);
                    EVP_MAC_update(macContext, packets.theirs.data(), packets.theirs.size());
                    EVP_MAC_final(macContext, packets.tag, &length, sizeof packets.tag);
                }
            }
            benchmark::DoNotOptimize(packets.tag);
        });
    // Counts payload, not padding: 64 * 1195 = 76480 bytes per iteration, though 1200 bytes per
    // packet are processed.
    state.SetBytesProcessed(int64_t(state.iterations() * kPacketsPerBatch * kPacketBytes));
    EVP_CIPHER_CTX_free(context);
    EVP_MAC_CTX_free(macContext);
    EVP_MAC_free(hmac);
}

void packetCipherAndMac(benchmark::State& state)
{
    sealPackets(state, peer::AesEngine::ProcessorInstructions, Work::CipherAndMac);
}

void packetCipherOnly(benchmark::State& state)
{
    sealPackets(state, peer::AesEngine::ProcessorInstructions, Work::CipherOnly);
}

void packetMacOnly(benchmark::State& state)
{
    sealPackets(state, peer::AesEngine::ProcessorInstructions, Work::MacOnly);
}

// The reference side is the same as in packetCipherOnly; only the engine on our side differs.
void packetPortableCipherOnly(benchmark::State& state)
{
    sealPackets(state, peer::AesEngine::Portable, Work::CipherOnly);
}

} // namespace

BENCHMARK(packetCipherAndMac);
BENCHMARK(packetCipherOnly);
BENCHMARK(packetMacOnly);
BENCHMARK(packetPortableCipherOnly);
