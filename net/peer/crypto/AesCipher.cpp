/*
 * Guards a single expanded AES key so that each block or CBC call runs only when the key was set
 * for that direction. Callers set the key first; a call in the wrong direction, without a key or
 * with a null buffer returns false and never reaches the key object.
 */
#include "net/peer/crypto/AesCipher.h"

namespace peer {

using Direction = foundation::AesKey::Direction;

AesCipher::AesCipher()
    : AesCipher(AesEngine::ProcessorInstructions)
{
}

AesCipher::AesCipher(AesEngine engine)
    : m_key(engine)
{
}

AesCipher::~AesCipher() = default;

bool AesCipher::processorHasAesInstructions()
{
    return foundation::AesKey::processorHasAesInstructions();
}

bool AesCipher::isForDecryption() const
{
    // With no key stored this answers true, so it doesn't prove that decryptBlock will work.
    return !m_key.hasKey() || m_key.direction() == Direction::Decryption;
}

bool AesCipher::setKey(const uint8_t* key, int sizeCode, bool forDecryption)
{
    if (!key || sizeCode < Key128 || sizeCode > Key256)
        return false;
    // Size codes 0, 1 and 2 become 16, 24 and 32 bytes: code 1 gives 16 + 8 * 1 = 24.
    return m_key.setKey(key, 16 + 8 * size_t(sizeCode), forDecryption ? Direction::Decryption : Direction::Encryption);
}

bool AesCipher::isReady(bool forDecryption, const void* a, const void* b) const
{
    return m_key.hasKey() && (m_key.direction() == Direction::Decryption) == forDecryption && a && b;
}

bool AesCipher::encryptBlock(const uint8_t* in, uint8_t* out) const
{
    if (!isReady(false, in, out))
        return false;
    m_key.encryptBlock(in, out);
    return true;
}

bool AesCipher::decryptBlock(const uint8_t* in, uint8_t* out) const
{
    if (!isReady(true, in, out))
        return false;
    m_key.decryptBlock(in, out);
    return true;
}

bool AesCipher::cbcEncrypt(uint8_t* iv, const uint8_t* in, size_t blocks, uint8_t* out) const
{
    if (!isReady(false, in, out) || !iv)
        return false;
    m_key.cbcEncrypt(iv, in, blocks, out);
    return true;
}

bool AesCipher::cbcDecrypt(uint8_t* iv, const uint8_t* in, size_t blocks, uint8_t* out) const
{
    if (!isReady(true, in, out) || !iv)
        return false;
    m_key.cbcDecrypt(iv, in, blocks, out);
    return true;
}

} // namespace peer
