#pragma once

// OpenSSL's side of a group's IP multicast datagrams, for tests: the keys from the specifier's
// hashed prefix, AES-128-CBC under a zero IV without padding, and the 8-byte HMAC-SHA-256
// trailer, each from libcrypto rather than the engine's own primitives.

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace peer::testing {

struct ReferenceMulticastKeys {
    uint8_t digest[SHA256_DIGEST_LENGTH] {};
    std::string prefix;
};

inline ReferenceMulticastKeys referenceMulticastKeys(const std::string& hashedPrefix)
{
    ReferenceMulticastKeys keys;
    keys.prefix = hashedPrefix;
    SHA256(reinterpret_cast<const uint8_t*>(hashedPrefix.data()), hashedPrefix.size(), keys.digest);
    return keys;
}

// AES-128-CBC with a zero IV over whole blocks, either way; empty on failure.
inline std::vector<uint8_t> referenceCbc(const ReferenceMulticastKeys& keys, const std::vector<uint8_t>& in, bool encrypt)
{
    if (in.size() % 16)
        return {};
    uint8_t iv[16] {};
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    std::vector<uint8_t> out(in.size() + 16);
    int written = 0;
    int last = 0;
    bool ok = context && EVP_CipherInit_ex(context, EVP_aes_128_cbc(), nullptr, keys.digest, iv, encrypt ? 1 : 0)
        && EVP_CIPHER_CTX_set_padding(context, 0)
        && EVP_CipherUpdate(context, out.data(), &written, in.data(), int(in.size()))
        && EVP_CipherFinal_ex(context, out.data() + written, &last);
    EVP_CIPHER_CTX_free(context);
    if (!ok)
        return {};
    out.resize(size_t(written + last));
    return out;
}

inline std::vector<uint8_t> referenceTrailer(const ReferenceMulticastKeys& keys, const uint8_t* bytes, size_t length)
{
    uint8_t tag[32];
    unsigned tagLength = 0;
    HMAC(EVP_sha256(), keys.prefix.data(), int(keys.prefix.size()), bytes, length, tag, &tagLength);
    return std::vector<uint8_t>(tag, tag + 8);
}

// The plaintext of a datagram when its trailer checks; empty otherwise.
inline std::vector<uint8_t> referenceOpen(const ReferenceMulticastKeys& keys, const std::vector<uint8_t>& datagram)
{
    if (datagram.size() < 8 || (datagram.size() - 8) % 16)
        return {};
    size_t cipherLength = datagram.size() - 8;
    if (referenceTrailer(keys, datagram.data(), cipherLength) != std::vector<uint8_t>(datagram.begin() + long(cipherLength), datagram.end()))
        return {};
    return referenceCbc(keys, std::vector<uint8_t>(datagram.begin(), datagram.begin() + long(cipherLength)), false);
}

// The datagram of a plaintext padded with zero bytes.
inline std::vector<uint8_t> referenceSeal(const ReferenceMulticastKeys& keys, std::vector<uint8_t> plaintext)
{
    plaintext.resize((plaintext.size() + 15) / 16 * 16, 0);
    std::vector<uint8_t> datagram = referenceCbc(keys, plaintext, true);
    std::vector<uint8_t> trailer = referenceTrailer(keys, datagram.data(), datagram.size());
    datagram.insert(datagram.end(), trailer.begin(), trailer.end());
    return datagram;
}

} // namespace peer::testing
