#pragma once

#include "foundation/hash/Sha256.h"
#include "net/peer/support/RefCounted.h"

#include <cstddef>
#include <cstdint>

namespace peer {

constexpr size_t kSha256Size = 32;

// A SHA-256 context of the engine: peer and group identifiers. Input after the digest was
// produced breaks the context until it is reset, so a caller that forgot to reset learns of it
// instead of getting the hash of a message it did not mean.
class Sha256 : public RefCounted {
public:
    Sha256() = default;

    void reset();
    // n = 0 succeeds at once; null bytes with n > 0 fail; after the digest, input fails and
    // breaks the context.
    bool update(const void* bytes, size_t n);
    // The 32-byte digest; again the same one on a finished context; false when broken.
    bool finish(uint8_t* out);
    void copyFrom(const Sha256& other);

private:
    foundation::Sha256 m_hash;
    uint8_t m_digest[kSha256Size] {};
    bool m_finished { false };
    bool m_broken { false };
};

// False when the bytes are null with n > 0 or out is null.
bool sha256OneShot(const void* bytes, size_t n, uint8_t* out);

// HMAC-SHA-256: session keys and packet and datagram authentication. The keyed inner and outer
// contexts are kept, so restart authenticates the next message without hashing the key again.
class HmacSha256 : public RefCounted {
public:
    HmacSha256() = default;

    // A key longer than a block is replaced by its digest.
    bool setKey(const void* key, size_t n);
    bool update(const void* bytes, size_t n) { return m_working.update(bytes, n); }
    // The 32-byte tag; the keyed contexts are untouched.
    bool finish(uint8_t* out);
    void restart() { m_working.copyFrom(m_inner); }

private:
    Sha256 m_inner;
    Sha256 m_outer;
    Sha256 m_working;
};

bool hmacSha256OneShot(const void* key, size_t keyLength, const void* bytes, size_t n, uint8_t* out);

// Compares every byte whatever the first difference, so the time taken tells nothing of where a
// forged tag or proof goes wrong.
bool equalInConstantTime(const uint8_t* a, const uint8_t* b, uint32_t n);

} // namespace peer
