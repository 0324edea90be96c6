#pragma once

#include <cstdint>

namespace peer {

// The MODP groups key agreement may use: the 1024-bit group 2, the 1536-bit group 5 and the
// 2048-bit group 14, all with generator 2. The private key length is what a key of the group
// draws from the random source.
struct DiffieHellmanGroup {
    int32_t id;
    const uint8_t* prime;
    uint32_t primeLength;
    uint32_t privateKeyLength;
};

constexpr int32_t kDiffieHellmanGenerator = 2;

// Null for any other group ID.
const DiffieHellmanGroup* findDiffieHellmanGroup(int32_t id);

} // namespace peer
