#pragma once

#include <cstddef>
#include <cstdint>

// The rounds of the two AES engines over an expanded schedule (rounds + 1 keys of 16 bytes).
namespace foundation::aes {

// The S-box and its inverse computed from the field inverse, with no table lookups.
uint8_t subByte(uint8_t x);

void portableEncrypt(const uint8_t* roundKeys, uint32_t rounds, const uint8_t* in, uint8_t* out);
void portableDecrypt(const uint8_t* roundKeys, uint32_t rounds, const uint8_t* in, uint8_t* out);
void inverseMixColumns(uint8_t* block);

bool processorHasAes();
// CBC over n blocks with the processor's instructions; iv receives the last ciphertext block.
void instructionsCbcEncrypt(const uint8_t* roundKeys, uint32_t rounds, uint8_t* iv, const uint8_t* in, size_t n, uint8_t* out);
void instructionsCbcDecrypt(const uint8_t* roundKeys, uint32_t rounds, uint8_t* iv, const uint8_t* in, size_t n, uint8_t* out);
// Each of n independent blocks, four at a time through the pipeline.
void instructionsEcbEncrypt(const uint8_t* roundKeys, uint32_t rounds, const uint8_t* in, size_t n, uint8_t* out);

} // namespace foundation::aes
