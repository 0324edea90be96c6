#include "net/peer/crypto/Sha256.h"

#include <array>
#include <cstring>

namespace peer {

namespace {

constexpr size_t kBlockSize = 64;

} // namespace

void Sha256::reset()
{
    m_hash = foundation::Sha256();
    explicit_bzero(m_digest, sizeof m_digest);
    m_finished = false;
    m_broken = false;
}

bool Sha256::update(const void* bytes, size_t n)
{
    if (!n)
        return true;
    if (!bytes || m_broken)
        return false;
    if (m_finished) {
        m_broken = true;
        return false;
    }
    m_hash.update(bytes, n);
    return true;
}

bool Sha256::finish(uint8_t* out)
{
    if (!out || m_broken)
        return false;
    if (!m_finished) {
        std::array<uint8_t, kSha256Size> digest = m_hash.finish();
        std::memcpy(m_digest, digest.data(), kSha256Size);
        m_hash = foundation::Sha256();
        m_finished = true;
    }
    std::memcpy(out, m_digest, kSha256Size);
    return true;
}

void Sha256::copyFrom(const Sha256& other)
{
    m_hash = other.m_hash;
    std::memcpy(m_digest, other.m_digest, kSha256Size);
    m_finished = other.m_finished;
    m_broken = other.m_broken;
}

bool sha256OneShot(const void* bytes, size_t n, uint8_t* out)
{
    Sha256 hash;
    return hash.update(bytes, n) && hash.finish(out);
}

bool HmacSha256::setKey(const void* key, size_t n)
{
    if (!key && n)
        return false;
    uint8_t block[kBlockSize] = {};
    if (n > kBlockSize) {
        if (!sha256OneShot(key, n, block))
            return false;
    } else if (n) {
        std::memcpy(block, key, n);
    }
    m_inner.reset();
    m_outer.reset();
    uint8_t padded[kBlockSize];
    for (size_t i = 0; i < kBlockSize; ++i)
        padded[i] = block[i] ^ 0x36;
    m_inner.update(padded, kBlockSize);
    for (size_t i = 0; i < kBlockSize; ++i)
        padded[i] = block[i] ^ 0x5C;
    m_outer.update(padded, kBlockSize);
    explicit_bzero(block, sizeof block);
    explicit_bzero(padded, sizeof padded);
    m_working.copyFrom(m_inner);
    return true;
}

bool HmacSha256::finish(uint8_t* out)
{
    uint8_t inner[kSha256Size];
    if (!out || !m_working.finish(inner))
        return false;
    Sha256 outer;
    outer.copyFrom(m_outer);
    return outer.update(inner, kSha256Size) && outer.finish(out);
}

bool hmacSha256OneShot(const void* key, size_t keyLength, const void* bytes, size_t n, uint8_t* out)
{
    HmacSha256 hmac;
    return hmac.setKey(key, keyLength) && hmac.update(bytes, n) && hmac.finish(out);
}

bool equalInConstantTime(const uint8_t* a, const uint8_t* b, uint32_t n)
{
    uint8_t difference = 0;
    for (uint32_t i = 0; i < n; ++i)
        difference |= a[i] ^ b[i];
    return !difference;
}

} // namespace peer
