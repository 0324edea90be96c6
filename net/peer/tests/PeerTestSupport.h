#pragma once

#include "net/peer/crypto/Sha256.h"
#include "net/peer/support/RefCounted.h"

#include <cstdint>
#include <string>
#include <vector>

namespace peer::testing {

// A counted object that notes its destruction.
class Probe : public RefCounted {
public:
    explicit Probe(int* destroyed = nullptr, int value = 0)
        : m_destroyed(destroyed)
        , m_value(value)
    {
    }
    ~Probe() override
    {
        if (m_destroyed)
            ++*m_destroyed;
    }
    int value() const { return m_value; }
    int32_t references() const { return referenceCount(); }

private:
    int* m_destroyed;
    int m_value;
};

inline std::vector<uint8_t> bytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

inline std::vector<uint8_t> fromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

inline std::string toHex(const uint8_t* bytes, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// The SHA-256 digest of the bytes in hex.
inline std::string digestOf(const std::vector<uint8_t>& bytes)
{
    uint8_t digest[32];
    sha256OneShot(bytes.data(), bytes.size(), digest);
    return toHex(digest, 32);
}

inline std::string toHex(const std::vector<uint8_t>& bytes)
{
    return toHex(bytes.data(), bytes.size());
}

// Hands the bytes of the hex text to the object's parse; an empty text still passes a non-null
// pointer, as a received empty field would.
template<typename Parsed>
bool parseHexInto(Parsed& object, const std::string& hex)
{
    std::vector<uint8_t> bytes = fromHex(hex);
    static const uint8_t nothing = 0;
    return object.parse(bytes.empty() ? &nothing : bytes.data(), uint32_t(bytes.size()));
}

} // namespace peer::testing
