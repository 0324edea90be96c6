#include "bench/foundation/ReferenceRatio.h"
#include "net/peer/crypto/Sha256.h"

#include <openssl/evp.h>

#include <string>
#include <vector>

// The identifier a group post gets: the SHA-256 of the posted message's bytes in lower-case
// hexadecimal (NetGroup.post). Our digest against OpenSSL's EVP, with the same hexadecimal text
// made on both sides, timed side by side ("vs_reference" below 1 is faster; the goal is at most
// 1.5). The message sizes: a short chat line, a kilobyte and a 64 KiB object.

namespace {

constexpr size_t kMessagesPerBatch = 64;

void appendHex(const uint8_t* digest, std::string& out)
{
    static const char kDigits[] = "0123456789abcdef";
    out.clear();
    for (size_t i = 0; i < 32; ++i) {
        out += kDigits[digest[i] >> 4];
        out += kDigits[digest[i] & 15];
    }
}

void messageIds(benchmark::State& state)
{
    const size_t size = size_t(state.range(0));
    std::vector<std::vector<uint8_t>> messages;
    for (size_t i = 0; i < kMessagesPerBatch; ++i)
        messages.emplace_back(size, uint8_t(i * 37 + 11));
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::string ours;
    std::string theirs;
    uint8_t digest[32];
    compareWithReference(
        state,
        [&] {
            for (const std::vector<uint8_t>& message : messages) {
                peer::sha256OneShot(message.data(), message.size(), digest);
                appendHex(digest, ours);
            }
            benchmark::DoNotOptimize(ours.data());
        },
        [&] {
            for (const std::vector<uint8_t>& message : messages) {
                unsigned length = 0;
                EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
                EVP_DigestUpdate(context, message.data(), message.size());
                EVP_DigestFinal_ex(context, digest, &length);
                appendHex(digest, theirs);
            }
            benchmark::DoNotOptimize(theirs.data());
        });
    state.SetBytesProcessed(int64_t(state.iterations() * kMessagesPerBatch * size));
    EVP_MD_CTX_free(context);
    if (ours != theirs)
        state.SkipWithError("the identifiers differ from OpenSSL's");
}

} // namespace

BENCHMARK(messageIds)->Arg(100)->Arg(1024)->Arg(65536);
