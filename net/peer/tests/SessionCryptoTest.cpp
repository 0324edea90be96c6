/*
 * Runs SessionCrypto from negotiation through key derivation to encrypting and decrypting packets.
 * A near and a far SessionEnd are keyed from fixed keys and nonces, so their output can be
 * compared byte for byte with the included table. Other cases cover buffer sizes, damaged and
 * repeated packets, the two negotiations, the option bytes and key generation. Packets must be
 * encrypted in the expected order wherever sequence numbers are in use, because each end keeps its
 * own running state.
 */
#include "net/peer/crypto/SessionCrypto.h"

#include "PeerTestSupport.h"
#include "net/peer/support/RandomSource.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace peer {
namespace {

using testing::fromHex;
using testing::toHex;

// A nonzero hmacLength selects the pair of ends that negotiated HMACs and sequence numbers, and
// zero the checksum pair. Rows of the first kind have to stay in sending order, since the number
// that goes into each packet advances with every encryption.
struct PacketRow {
    const char* what;
    const char* packet;
    int sequence;
    uint32_t hmacLength;
    const char* encrypted;
};

#include "SessionCryptoTable.inc"

// Checksum is what the ends use when neither option was agreed; the other value negotiates both
// options together.
enum class Trailer { Checksum, HmacAndSequence };

// One end of a session whose keys come from the table's fixed keys and nonces. The near end's
// HMAC and sequence numbers are negotiated as an initiator's, the far end's as a responder's.
struct SessionEnd {
    RefPtr<SessionCrypto> crypto { makeRef<SessionCrypto>() };

    // Sets the modes, settles the options if the trailer needs them, and then derives the keys.
    // Any refused step makes the result false, and the && chains skip whatever follows it.
    bool key(bool near, Trailer trailer)
    {
        SessionCrypto& c = *crypto;
        c.setHmacModes(SessionCrypto::SendOnRequest, 10, near ? SessionCrypto::NotRequested : SessionCrypto::Requested);
        c.setSequenceModes(SessionCrypto::SendOnRequest, near ? SessionCrypto::NotRequested : SessionCrypto::Requested);
        if (trailer == Trailer::HmacAndSequence) {
            // Each end is told that its peer wants these options and will always send them itself.
            // The near end hears this as an answer and the far end as an offer, so both directions
            // end up protected by 10-byte HMACs.
            const uint8_t both = SessionCrypto::AsksPeerToSend | SessionCrypto::SendsAlways;
            bool agreed = near ? c.takeHmacAnswer(both, 10) && c.takeSequenceAnswer(both) : c.takeHmacOffer(both, 10) && c.takeSequenceOffer(both);
            if (!agreed)
                return false;
        }
        std::vector<uint8_t> privateKey = fromHex(near ? nearPrivateKey : farPrivateKey);
        std::vector<uint8_t> mine = fromHex(near ? nearNonce : farNonce);
        // Each end combines its own private key and nonce with the other's public key and nonce,
        // so the two calls mirror each other. Swapping only one of these pairs would give the ends
        // different keys.
        std::vector<uint8_t> theirs = fromHex(near ? farNonce : nearNonce);
        std::vector<uint8_t> publicKey = fromHex(near ? farPublicKey : nearPublicKey);
        return c.useStaticKey(2, privateKey.data(), uint32_t(privateKey.size())) && c.setNearNonce(mine.data(), uint32_t(mine.size()))
            && c.setFarNonce(theirs.data(), uint32_t(theirs.size())) && c.deriveKeys(publicKey.data(), uint32_t(publicKey.size()), 0);
    }

    std::vector<uint8_t> encrypt(const std::vector<uint8_t>& packet)
    {
        // The buffer is sized by encryptedSize and then trimmed to the length actually written. An
        // empty result stands for a failure.
        std::vector<uint8_t> out(crypto->encryptedSize(uint32_t(packet.size())));
        uint32_t length = 0;
        if (!crypto->encrypt(packet.data(), uint32_t(packet.size()), out.data(), uint32_t(out.size()), &length))
            return {};
        out.resize(length);
        return out;
    }

    // The plaintext with its padding, or "dropped".
    std::string decrypt(const std::vector<uint8_t>& bytes)
    {
        // An output as long as the packet is enough, since the plaintext with its padding does not
        // exceed the encrypted bytes.
        std::vector<uint8_t> out(bytes.size());
        uint32_t length = 0;
        if (!crypto->decrypt(bytes.data(), uint32_t(bytes.size()), out.data(), uint32_t(out.size()), &length))
            return "dropped";
        return toHex(out.data(), length);
    }
};

// Drops whole trailing ff bytes, two digits at a time, so 41ffff becomes 41. A packet may itself
// end in ff, which is why callers strip both sides before comparing.
std::string withoutPadding(std::string hex)
{
    while (hex.size() >= 2 && hex.compare(hex.size() - 2, 2, "ff") == 0)
        hex.resize(hex.size() - 2);
    return hex;
}

TEST(SessionCrypto, DerivesTheKeyChainAndEncryptsAsTheReference)
{
    SessionEnd plainNear, plainFar, signedNear, signedFar;
    ASSERT_TRUE(plainNear.key(true, Trailer::Checksum));
    ASSERT_TRUE(plainFar.key(false, Trailer::Checksum));
    ASSERT_TRUE(signedNear.key(true, Trailer::HmacAndSequence));
    ASSERT_TRUE(signedFar.key(false, Trailer::HmacAndSequence));
    EXPECT_EQ(toHex(plainNear.crypto->exposedNearNonce(), 32), exposedNearNonce);
    EXPECT_EQ(toHex(plainNear.crypto->exposedFarNonce(), 32), exposedFarNonce);
    EXPECT_EQ(toHex(plainFar.crypto->exposedFarNonce(), 32), exposedNearNonce) << "the far end sees them the other way";
    uint32_t length = 0;
    // Deriving the session keys discards the key pair, so no public key is left to ask for,
    // although the group number remains readable.
    EXPECT_FALSE(plainNear.crypto->publicKey(&length)) << "the key agreement is dropped";
    EXPECT_EQ(plainNear.crypto->group(), 2);

    for (const PacketRow& row : packetRows) {
        SCOPED_TRACE(row.what);
        // The same ends serve all rows of their kind, so sequence state carries over from one row
        // to the next.
        SessionEnd& near = row.hmacLength ? signedNear : plainNear;
        SessionEnd& far = row.hmacLength ? signedFar : plainFar;
        std::vector<uint8_t> packet = fromHex(row.packet);
        std::vector<uint8_t> sent = near.encrypt(packet);
        EXPECT_EQ(toHex(sent), row.encrypted);
        EXPECT_EQ(withoutPadding(far.decrypt(sent)), withoutPadding(row.packet));
    }
}

TEST(SessionCrypto, SizesAndCapacity)
{
    SessionEnd plain, authenticated;
    ASSERT_TRUE(plain.key(true, Trailer::Checksum));
    ASSERT_TRUE(authenticated.key(true, Trailer::HmacAndSequence));
    struct Case {
        uint32_t packet;
        uint32_t plain;
        uint32_t authenticated;
    };
    // The checksum sizes fit two extra bytes rounded up to 16: 14 + 2 gives 16, but 15 + 2 needs
    // 32. The authenticated sizes fit one extra byte, the same rounding and then a 10-byte HMAC:
    // 15 + 1 gives 16 + 10 = 26, and 20 + 1 gives 32 + 10 = 42.
    static const Case cases[] = {
        { 0, 16, 26 },
        { 13, 16, 26 },
        { 14, 16, 26 },
        { 15, 32, 26 },
        { 20, 32, 42 },
        { 1195, 1200, 1210 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plain.crypto->encryptedSize(c.packet), c.plain) << c.packet;
        EXPECT_EQ(authenticated.crypto->encryptedSize(c.packet), c.authenticated) << c.packet;
    }
    // An output one byte short is refused, not overrun.
    std::vector<uint8_t> packet(20, 0x41);
    // A packet of 20 bytes needs 32 with a checksum, so this buffer is one short.
    std::vector<uint8_t> out(31, 0xee);
    uint32_t length = 0;
    EXPECT_FALSE(plain.crypto->encrypt(packet.data(), 20, out.data(), 31, &length));
    EXPECT_FALSE(plain.crypto->encrypt(packet.data(), 20, nullptr, 64, &length));
    // Without derived keys encryption is refused even when the output has ample room.
    SessionCrypto unkeyed;
    out.resize(64);
    EXPECT_FALSE(unkeyed.encrypt(packet.data(), 20, out.data(), 64, &length));
}

TEST(SessionCrypto, DropsDamagedPackets)
{
    for (Trailer trailer : { Trailer::Checksum, Trailer::HmacAndSequence }) {
        SessionEnd near, far;
        ASSERT_TRUE(near.key(true, trailer));
        ASSERT_TRUE(far.key(false, trailer));
        std::vector<uint8_t> packet(40, 0x5a);
        std::vector<uint8_t> good = near.encrypt(packet);
        struct Damage {
            const char* what;
            size_t at; // the byte flipped; SIZE_MAX: the packet is cut instead
            size_t cut;
        };
        // The last encrypted byte sits before the 10-byte HMAC, or at the very end with a
        // checksum. For 40 bytes of payload that is index 47 in both modes: the packets are 48 and
        // 58 bytes long.
        const Damage damages[] = {
            { "first block", 0, 0 },
            { "last block", good.size() - 1 - (trailer == Trailer::Checksum ? 0 : 10), 0 },
            { "trailer", good.size() - 1, 0 },
            { "cut by one", SIZE_MAX, 1 },
            { "cut by a block", SIZE_MAX, 16 },
            { "cut to nothing", SIZE_MAX, good.size() },
        };
        for (const Damage& d : damages) {
            // Every kind of damage starts from a fresh copy, so the faults do not add up.
            std::vector<uint8_t> bad = good;
            if (d.at == SIZE_MAX)
                bad.resize(bad.size() - d.cut);
            else
                bad[d.at] ^= 0x01;
            EXPECT_EQ(far.decrypt(bad), "dropped") << d.what << (trailer == Trailer::Checksum ? " with a checksum" : " with an HMAC");
        }
        // The intact packet must still be accepted after all the damaged ones. With sequence
        // numbers this shows that a dropped packet does not mark its number as received; otherwise
        // the good one would be refused as a repeat.
        EXPECT_NE(far.decrypt(good), "dropped");
        std::vector<uint8_t> small(good.size() - 1);
        uint32_t length;
        EXPECT_FALSE(far.crypto->decrypt(good.data(), uint32_t(good.size()), small.data(), uint32_t(small.size()), &length));
    }
}

TEST(SessionCrypto, RefusesReplayedSequenceNumbers)
{
    SessionEnd near, far;
    ASSERT_TRUE(near.key(true, Trailer::HmacAndSequence));
    ASSERT_TRUE(far.key(false, Trailer::HmacAndSequence));
    std::vector<std::vector<uint8_t>> sent;
    // Encrypting in order gives packet i sequence number i, so the cases below can deliver them in
    // whatever order they like by index.
    for (int i = 0; i <= 100; ++i)
        sent.push_back(near.encrypt({ uint8_t(i) }));
    struct Case {
        int sequence;
        bool accepted;
    };
    // The cases share one receiver and depend on their order. Number 1 is accepted after 2 because
    // a late packet may fill a gap, but only once. After 100 arrives the receiver still tells
    // apart the 31 numbers from 69 to 99, so 60 and 68 are refused although they never came.
    static const Case cases[] = {
        { 0, true },
        { 0, false },
        { 2, true },
        { 1, true },
        { 1, false },
        { 100, true },
        // A gap is open and 100 arrived: everything up to 68 counts as received.
        { 60, false },
        { 68, false },
        { 69, true },
        { 99, true },
        { 99, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(far.decrypt(sent[c.sequence]) != "dropped", c.accepted) << c.sequence;
}

TEST(SessionCrypto, NegotiatesHmacs)
{
    struct Case {
        const char* what;
        // True feeds the flags to takeHmacOffer, false to takeHmacAnswer. The two follow different
        // rules for the same flags.
        bool responder;
        int32_t sendMode;
        uint32_t sendLength;
        int32_t receiveMode;
        uint8_t flags;
        uint32_t length;
        bool agreed;
        int32_t sendModeAfter;
        uint32_t sendLengthAfter;
        int32_t receiveModeAfter;
        uint32_t receiveLengthAfter;
    };
    using S = SessionCrypto;
    // In the first row the peer asks for HMACs and always sends them, so SendOnRequest becomes
    // SendAlways and NotRequested becomes InUse. The receive length is the peer's: the third row
    // sends nothing but expects 12 bytes. An offer that does not ask turns SendOnRequest into
    // SendNever, whereas the answer without HMAC leaves the mode and only clears the length. A
    // receive mode that is already InUse is a demand, which fails if the peer never sends or gives
    // length 0.
    static const Case cases[] = {
        { "asked and always sending", true, S::SendOnRequest, 10, S::NotRequested, S::AsksPeerToSend | S::SendsAlways, 10, true, S::SendAlways, 10, S::InUse, 10 },
        { "unasked peer on request", true, S::SendOnRequest, 10, S::NotRequested, S::SendsOnRequest, 10, true, S::SendNever, 0, S::NotRequested, 0 },
        { "requested from a peer on request", true, S::SendOnRequest, 10, S::Requested, S::SendsOnRequest, 12, true, S::SendNever, 0, S::InUse, 12 },
        { "required, peer never sends", true, S::SendOnRequest, 10, S::InUse, 0, 0, false, S::SendOnRequest, 10, S::InUse, 0 },
        { "required, length 0", true, S::SendOnRequest, 10, S::InUse, S::SendsAlways, 0, false, S::SendOnRequest, 10, S::InUse, 0 },
        { "we always send", true, S::SendAlways, 16, S::NotRequested, 0, 0, true, S::SendAlways, 16, S::NotRequested, 0 },
        { "answer asks", false, S::SendOnRequest, 10, S::Requested, S::AsksPeerToSend | S::SendsAlways, 10, true, S::SendAlways, 10, S::InUse, 10 },
        { "answer without HMAC", false, S::SendOnRequest, 10, S::Requested, 0, 0, true, S::SendOnRequest, 0, S::Requested, 0 },
        { "answer length 0 when required", false, S::SendOnRequest, 10, S::InUse, S::SendsAlways, 0, false, S::SendOnRequest, 10, S::InUse, 0 },
    };
    for (const Case& c : cases) {
        SessionCrypto crypto;
        crypto.setHmacModes(c.sendMode, c.sendLength, c.receiveMode);
        bool agreed = c.responder ? crypto.takeHmacOffer(c.flags, c.length) : crypto.takeHmacAnswer(c.flags, c.length);
        EXPECT_EQ(agreed, c.agreed) << c.what;
        // After a refusal the modes are not compared, so the After columns count only in rows that
        // agree.
        if (!agreed)
            continue;
        EXPECT_EQ(crypto.sendHmacMode(), c.sendModeAfter) << c.what;
        EXPECT_EQ(crypto.sendHmacLength(), c.sendLengthAfter) << c.what;
        EXPECT_EQ(crypto.receiveHmacMode(), c.receiveModeAfter) << c.what;
        EXPECT_EQ(crypto.receiveHmacLength(), c.receiveLengthAfter) << c.what;
    }
}

TEST(SessionCrypto, NegotiatesSequenceNumbers)
{
    struct Case {
        const char* what;
        bool responder;
        int32_t sendMode;
        int32_t receiveMode;
        uint8_t flags;
        bool agreed;
        int32_t sendModeAfter;
        int32_t receiveModeAfter;
    };
    using S = SessionCrypto;
    // An offer from a peer that sends on request satisfies Requested, but in an answer
    // SendsOnRequest is not enough once the mode is InUse. Being asked for numbers while set to
    // SendNever is tolerated in an offer, where the mode simply stays, and refused in an answer.
    // The zeros in refused rows are placeholders that are not compared.
    static const Case cases[] = {
        { "offer: asked, always sending", true, S::SendOnRequest, S::NotRequested, S::AsksPeerToSend | S::SendsAlways, true, S::SendAlways, S::InUse },
        { "offer: on request, unasked", true, S::SendOnRequest, S::NotRequested, S::SendsOnRequest, true, S::SendNever, S::NotRequested },
        { "offer: on request, requested", true, S::SendOnRequest, S::Requested, S::SendsOnRequest, true, S::SendNever, S::InUse },
        { "offer: required, never sent", true, S::SendOnRequest, S::InUse, 0, false, 0, 0 },
        { "offer: never sending stays", true, S::SendNever, S::NotRequested, S::AsksPeerToSend, true, S::SendNever, S::NotRequested },
        { "answer: always", false, S::SendOnRequest, S::Requested, S::SendsAlways, true, S::SendNever, S::InUse },
        { "answer: asks", false, S::SendOnRequest, S::NotRequested, S::AsksPeerToSend, true, S::SendAlways, S::NotRequested },
        { "answer: required, not always", false, S::SendOnRequest, S::InUse, S::SendsOnRequest, false, 0, 0 },
        { "answer: asks one that never sends", false, S::SendNever, S::NotRequested, S::AsksPeerToSend, false, 0, 0 },
    };
    for (const Case& c : cases) {
        SessionCrypto crypto;
        crypto.setSequenceModes(c.sendMode, c.receiveMode);
        bool agreed = c.responder ? crypto.takeSequenceOffer(c.flags) : crypto.takeSequenceAnswer(c.flags);
        EXPECT_EQ(agreed, c.agreed) << c.what;
        if (!agreed)
            continue;
        EXPECT_EQ(crypto.sendSequenceMode(), c.sendModeAfter) << c.what;
        EXPECT_EQ(crypto.receiveSequenceMode(), c.receiveModeAfter) << c.what;
    }
}

TEST(SessionCrypto, WritesNegotiationOptions)
{
    SessionCrypto crypto;
    ByteBuffer out;
    crypto.setHmacModes(SessionCrypto::SendOnRequest, 10, SessionCrypto::Requested);
    crypto.setSequenceModes(SessionCrypto::SendAlways, SessionCrypto::NotRequested);
    ASSERT_TRUE(crypto.writeHmacOption(&out));
    // The second option is appended after the first in the same buffer.
    ASSERT_TRUE(crypto.writeSequenceOption(&out));
    // Each option begins with the number of bytes that follow it: 03 covers 1a 03 0a, whose last
    // byte is the HMAC length 10, and 02 covers 1e 04.
    EXPECT_EQ(toHex(out.data(), out.length()), "031a030a" "021e04");
    EXPECT_FALSE(crypto.writeHmacOption(nullptr));
}

TEST(SessionCrypto, MakesKeysForKnownGroupsOnly)
{
    RandomSource source;
    SessionCrypto crypto;
    EXPECT_FALSE(crypto.generateKey(3, false, &source));
    // A refused group leaves no trace: the object still reports -1, its value for having no group.
    EXPECT_EQ(crypto.group(), -1);
    EXPECT_FALSE(crypto.useStaticKey(1, reinterpret_cast<const uint8_t*>("0123456789abcdef"), 16));
    ASSERT_TRUE(crypto.generateKey(5, false, &source));
    uint32_t length = 0;
    EXPECT_TRUE(crypto.publicKey(&length));
    // The modulus of group 5 has 1536 bits, so a public key takes at most 192 bytes; a smaller
    // value may take fewer.
    EXPECT_LE(length, 192u);
    EXPECT_EQ(crypto.group(), 5);
    EXPECT_FALSE(crypto.deriveKeys(reinterpret_cast<const uint8_t*>("\x02"), 1, 0)) << "no nonces, and a bad peer value";

    // With no paths to try, no device opens, so the source refuses its fill and key generation has
    // to fail even for a known group.
    RefPtr<DeviceRandom> none = makeRef<DeviceRandom>(nullptr, 0);
    RandomSource broken(none.leak());
    EXPECT_FALSE(crypto.generateKey(14, true, &broken));
}

} // namespace
} // namespace peer
