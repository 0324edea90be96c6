/*
 * Seals option lists into datagrams, opens them again, and reads or builds the lists themselves.
 * What multicastAnnouncement returns is in the form seal takes, and what open yields is in the
 * form readMulticastDatagram takes. The spans it reports point into the plaintext, so that buffer
 * must stay unchanged while they are used. Sealing and opening both need an earlier successful
 * setKeys and share one HMAC object.
 */
#include "net/peer/groups/MulticastDatagram.h"

#include "net/peer/support/ByteBuffer.h"
#include "net/peer/support/Vlu.h"

#include <cstring>

namespace peer {

namespace {

constexpr uint32_t kBlock = AesCipher::kBlockSize;

} // namespace

bool MulticastDatagramCipher::setKeys(const uint8_t* digest, const uint8_t* text, uint32_t length)
{
    // The chain stops at the first refusal, so some objects may already hold the new key; m_keyed
    // is false then, and seal and open refuse until a later call succeeds.
    m_keyed = digest && text && m_encrypt->setKey(digest, AesCipher::Key128, false)
        && m_decrypt->setKey(digest, AesCipher::Key128, true) && m_hmac->setKey(text, length);
    return m_keyed;
}

bool MulticastDatagramCipher::tagOf(const uint8_t* ciphertext, uint32_t length, uint8_t* tag)
{
    // One HMAC object serves every tag, so what an earlier one left behind has to go before new
    // bytes are added.
    m_hmac->restart();
    return m_hmac->update(ciphertext, length) && m_hmac->finish(tag);
}

bool MulticastDatagramCipher::seal(const uint8_t* plaintext, uint32_t length, std::vector<uint8_t>& datagram)
{
    datagram.clear();
    if (!m_keyed || (length && !plaintext))
        return false;
    // Rounds up to whole blocks of 16: 20 bytes become 32, 32 stay 32, and 0 stays 0.
    uint32_t padded = (length + kBlock - 1) / kBlock * kBlock;
    // A length within 15 of the 32-bit limit wraps in the sum and comes out smaller than it was.
    // Otherwise 8176 is the largest padded size that passes, being the last multiple of 16 within
    // 8192 - 8.
    if (padded < length || padded > kMaxDatagram - kTrailerLength)
        return false;
    datagram.assign(padded + kTrailerLength, 0);
    if (length)
        std::memcpy(datagram.data(), plaintext, length);
    uint8_t iv[kBlock] {};
    uint8_t tag[32];
    // Encrypts in place, then tags the ciphertext, the order open relies on to check before
    // decrypting. An empty list skips the cipher and becomes a trailer alone.
    if ((padded && !m_encrypt->cbcEncrypt(iv, datagram.data(), padded / kBlock, datagram.data()))
        || !tagOf(datagram.data(), padded, tag)) {
        datagram.clear();
        return false;
    }
    std::memcpy(datagram.data() + padded, tag, kTrailerLength);
    return true;
}

bool MulticastDatagramCipher::open(const uint8_t* datagram, uint32_t length, std::vector<uint8_t>& plaintext)
{
    plaintext.clear();
    // The lower bound comes before the subtraction, which would wrap below 8. Lengths 8 and 24
    // pass; 20 fails, leaving 12 bytes that are no whole block.
    if (!m_keyed || !datagram || length < kTrailerLength || length > kMaxDatagram || (length - kTrailerLength) % kBlock)
        return false;
    uint32_t cipherLength = length - kTrailerLength;
    uint8_t tag[32];
    if (!tagOf(datagram, cipherLength, tag) || !equalInConstantTime(tag, datagram + cipherLength, kTrailerLength))
        return false;
    plaintext.resize(cipherLength);
    uint8_t iv[kBlock] {};
    if (cipherLength && !m_decrypt->cbcDecrypt(iv, datagram, cipherLength / kBlock, plaintext.data())) {
        plaintext.clear();
        return false;
    }
    return true;
}

// Adds to what out already holds and clears nothing, so contents used for a second datagram would
// mix the options of both.
void readMulticastDatagram(const uint8_t* plaintext, uint32_t length, MulticastDatagramContents* out)
{
    if (!plaintext || !out)
        return;
    forEachOption(plaintext, plaintext + length, [out](const OptionView& option) {
        MulticastDatagramValue value { option.value, option.valueLength };
        switch (option.type) {
        case MulticastDatagramContents::StreamIdOption:
            out->hasStreamId = true;
            out->streamId = value;
            break;
        case MulticastDatagramContents::FragmentOption:
            out->fragments.push_back(value);
            break;
        case MulticastDatagramContents::AnnouncementOption:
            out->announcedPeers.push_back(value);
            break;
        case MulticastDatagramContents::ConnectPeerOption:
            out->peersToConnect.push_back(value);
            break;
        case MulticastDatagramContents::StreamDescriptorOption:
            out->streamDescriptors.push_back(value);
            break;
        case MulticastDatagramContents::AnswerRequestOption:
            out->answerRequested = true;
            break;
        default:
            break;
        }
        return true;
    });
}

std::vector<uint8_t> multicastAnnouncement(const uint8_t* peerId, uint32_t peerIdLength, bool answerRequested)
{
    ByteBuffer options;
    // The answer request carries no value: its presence is the whole message. A failed append
    // gives an empty vector, not a partial list.
    if (!appendOption(MulticastDatagramContents::AnnouncementOption, peerId, peerIdLength, &options)
        || (answerRequested && !appendOption(MulticastDatagramContents::AnswerRequestOption, nullptr, 0, &options)))
        return {};
    return std::vector<uint8_t>(options.data(), options.data() + options.length());
}

} // namespace peer
