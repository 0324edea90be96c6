/*
 * Runs two crypto adapters against each other in memory, from certificates through key agreement
 * to sealed packets. `agree` makes the initiator's component, feeds it to the responder and
 * returns the answer to the initiator; `sealWith` and `openWith` then pass packets between the two
 * session cryptos. Other tests feed hand-written option lists to the parsing and keying calls, to
 * fix what is accepted and what is refused. Blocks returned by the adapter belong to the caller
 * and go back through the crypto allocator, and session cryptos made without a `RefPtr` go back
 * through the adapter.
 */
#include "net/peer/crypto/CryptoAdapter.h"

#include "PeerTestSupport.h"
#include "foundation/memory/CodecAllocation.h"
#include "net/peer/crypto/SessionCrypto.h"
#include "net/peer/crypto/Sha256.h"
#include "net/peer/support/RandomSource.h"
#include "net/peer/support/Uint256.h"
#include "net/peer/support/Vlu.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace peer {
namespace {

using testing::fromHex;
using testing::toHex;

// Must be declared before the table include below, which supplies `defaultKeyRows`. Both packet
// fields are hex text.
struct DefaultKeyRow {
    const char* what;
    const char* packet;
    const char* encrypted;
};

#include "CryptoAdapterTable.inc"

using Adapter = std::unique_ptr<CryptoAdapter>;

Adapter makeAdapter(CryptoAdapter::KeyMode mode, const char* name = nullptr)
{
    // A null random source still gives a working adapter, unlike a source that cannot deliver.
    return Adapter(CryptoAdapter::create(mode, name, nullptr));
}

// A block handed out by the adapter, freed with the crypto allocator.
std::vector<uint8_t> takeBlock(uint8_t* bytes, uint32_t length)
{
    // The copy has to come before the free; the caller's pointer is dangling once this returns.
    std::vector<uint8_t> copy(bytes, bytes + length);
    cryptoFree(bytes);
    return copy;
}

std::vector<uint8_t> nearCertificateOf(const CryptoAdapter& adapter)
{
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    EXPECT_TRUE(adapter.copyNearCertificate(&bytes, &length));
    return takeBlock(bytes, length);
}

// The option types of a list, in order (-1 for an empty option).
std::vector<int64_t> optionTypes(const std::vector<uint8_t>& bytes, std::vector<uint32_t>* valueLengths = nullptr)
{
    std::vector<int64_t> types;
    const uint8_t* end = bytes.data() + bytes.size();
    // Each option is a length, a type and a value, the length counting the type. For 02 1d 02 the
    // reader consumes three bytes and reports type 0x1d with a value length of 1.
    for (const uint8_t* cursor = bytes.data(); cursor < end;) {
        OptionView option;
        size_t size = readOption(cursor, end, &option);
        // A size of zero means no option could be read. Stopping here is also what ends the loop,
        // since the cursor would not move; the types read so far are returned.
        if (!size)
            break;
        cursor += size;
        types.push_back(option.hasType ? int64_t(option.type) : -1);
        // Lengths are appended to whatever the vector holds, so a caller that reuses one must
        // clear it first.
        if (valueLengths)
            valueLengths->push_back(option.valueLength);
    }
    return types;
}

TEST(CryptoAdapter, BuildsTheNearCertificateOfEachKeyMode)
{
    Adapter staticA = makeAdapter(CryptoAdapter::KeyMode::Static);
    Adapter staticB = makeAdapter(CryptoAdapter::KeyMode::Static);
    ASSERT_TRUE(staticA && staticB);
    EXPECT_EQ(optionTypes(nearCertificateOf(*staticA)), std::vector<int64_t>({ 0x1d }));
    // Each adapter makes its own key, so two static ones have different peer IDs.
    EXPECT_STRNE(staticA->nearPeerIdText(), staticB->nearPeerIdText());
    // A 32-byte digest written as hex gives 64 characters.
    EXPECT_EQ(std::string(staticA->nearPeerIdText()).size(), 64u);

    Adapter named = makeAdapter(CryptoAdapter::KeyMode::Static, "n");
    std::vector<uint32_t> lengths;
    // The name becomes a second option, of type 0, whose value is the single byte "n".
    EXPECT_EQ(optionTypes(nearCertificateOf(*named), &lengths), std::vector<int64_t>({ 0x1d, 0 }));
    EXPECT_EQ(lengths[1], 1u);

    Adapter ephemeral = makeAdapter(CryptoAdapter::KeyMode::Ephemeral);
    lengths.clear();
    std::vector<uint8_t> certificate = nearCertificateOf(*ephemeral);
    EXPECT_EQ(optionTypes(certificate, &lengths), std::vector<int64_t>({ 10, 0x0e, 21, 21, 21 }));
    EXPECT_EQ(lengths[1], 64u);
    // The last nine bytes are three options of type 0x15 (21), listing groups 2, 5 and 14 in that
    // order.
    EXPECT_EQ(toHex(std::vector<uint8_t>(certificate.end() - 9, certificate.end())), "02150202150502150e");

    // The peer ID is the digest of the whole certificate: it has no section marker.
    uint8_t digest[32];
    std::vector<uint8_t> staticCertificate = nearCertificateOf(*staticA);
    ASSERT_TRUE(sha256OneShot(staticCertificate.data(), staticCertificate.size(), digest));
    EXPECT_EQ(toHex(digest, 32), staticA->nearPeerIdText());
}

TEST(CryptoAdapter, RefusesToRunWithoutKernelRandomness)
{
    // The path cannot be opened, so the source has nothing to read from.
    const char* const paths[] = { "/nonexistent/urandom" };
    RefPtr<RandomSource> none = makeRef<RandomSource>(new DeviceRandom(paths, 1));
    for (auto mode : { CryptoAdapter::KeyMode::Static, CryptoAdapter::KeyMode::Ephemeral })
        EXPECT_EQ(CryptoAdapter::create(mode, nullptr, none.get()), nullptr);
    // Only the test's reference is left, so the refused `create` calls kept none.
    EXPECT_EQ(none->referenceCount(), 1);
}

// The raw components are kept beside the cryptos so that a test can look at their options after
// keying.
struct KeyedPair {
    RefPtr<SessionCrypto> initiator;
    RefPtr<SessionCrypto> responder;
    std::vector<uint8_t> initiatorComponent;
    std::vector<uint8_t> responderComponent;
};

// Runs the three keying operations between two adapters; false when any refuses.
bool agree(CryptoAdapter& initiator, CryptoAdapter& responder, KeyedPair* out)
{
    // Each side parses the other's certificate from its bytes through its own adapter, as a
    // receiver would.
    RefPtr<PeerCertificate> responderCertificate(initiator.certificateFromBuffer(&responder.nearCertificate().bytes()));
    RefPtr<PeerCertificate> initiatorCertificate(responder.certificateFromBuffer(&initiator.nearCertificate().bytes()));
    // These outputs are reused by both component calls, so each result must be stored in the pair
    // before the next call overwrites it.
    SessionCrypto* crypto = nullptr;
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    if (!initiator.makeInitiatorKeyComponent(responderCertificate.get(), &crypto, &bytes, &length))
        return false;
    out->initiator = RefPtr<SessionCrypto>(crypto);
    out->initiatorComponent = takeBlock(bytes, length);
    if (!responder.makeResponderKeyComponent(initiatorCertificate.get(), out->initiatorComponent.data(),
            uint32_t(out->initiatorComponent.size()), &crypto, &bytes, &length))
        return false;
    out->responder = RefPtr<SessionCrypto>(crypto);
    out->responderComponent = takeBlock(bytes, length);
    // The initiator's crypto exists from the first step but lacks the responder's part until this
    // call, so it must not carry packets earlier.
    return initiator.completeInitiatorKeying(responderCertificate.get(), out->responderComponent.data(),
        uint32_t(out->responderComponent.size()), out->initiator.get());
}

std::vector<uint8_t> sealWith(CryptoAdapter& adapter, SessionCrypto* crypto, const std::vector<uint8_t>& packet)
{
    std::vector<uint8_t> in(packet);
    // Adds 16 spare bytes behind the packet, while the length passed on stays the packet's own. An
    // 18-byte packet sits in 34 bytes here and gets 82 bytes of output room.
    in.resize(packet.size() + 16);
    std::vector<uint8_t> out(packet.size() + 64);
    uint32_t length = 0;
    if (!adapter.encryptPacket(crypto, in.data(), uint32_t(packet.size()), out.data(), uint32_t(out.size()), &length))
        return {};
    out.resize(length);
    return out;
}

std::vector<uint8_t> openWith(CryptoAdapter& adapter, SessionCrypto* crypto, const std::vector<uint8_t>& datagram)
{
    // Opening needs no more room than the datagram itself. The result may run longer than the
    // packet that was sealed, so callers compare only its leading bytes.
    std::vector<uint8_t> out(datagram.size());
    uint32_t length = 0;
    if (!adapter.decryptPacket(crypto, datagram.data(), uint32_t(datagram.size()), out.data(), uint32_t(out.size()), &length))
        return {};
    out.resize(length);
    return out;
}

TEST(CryptoAdapter, KeyComponentsAgreeOnKeysInEveryPairingOfKeyModes)
{
    using Mode = CryptoAdapter::KeyMode;
    struct Case {
        Mode initiator;
        Mode responder;
        std::vector<int64_t> initiatorOptions;
        std::vector<int64_t> responderOptions;
        // Used only as the label printed when keying fails.
        int32_t group;
    };
    // Each side's options follow its own key mode, not the other's. A static initiator sends 0x1d
    // and 0x0e where an ephemeral one sends 0x0d, and the responder ends with 0x0e or 0x0d in the
    // same way.
    const Case cases[] = {
        { Mode::Static, Mode::Static, { 0x1d, 0x0e, 0x1a, 0x1e }, { 0x1a, 0x1e, 0x0e }, 2 },
        { Mode::Ephemeral, Mode::Ephemeral, { 0x0d, 0x1a, 0x1e }, { 0x1a, 0x1e, 0x0d }, 14 },
        { Mode::Ephemeral, Mode::Static, { 0x0d, 0x1a, 0x1e }, { 0x1a, 0x1e, 0x0e }, 2 },
        { Mode::Static, Mode::Ephemeral, { 0x1d, 0x0e, 0x1a, 0x1e }, { 0x1a, 0x1e, 0x0d }, 2 },
    };
    for (const Case& c : cases) {
        // Fresh adapters in each round keep keys and sequence numbers from carrying over between
        // pairings.
        Adapter initiator = makeAdapter(c.initiator);
        Adapter responder = makeAdapter(c.responder);
        KeyedPair pair;
        ASSERT_TRUE(agree(*initiator, *responder, &pair)) << c.group;
        EXPECT_EQ(optionTypes(pair.initiatorComponent), c.initiatorOptions);
        EXPECT_EQ(optionTypes(pair.responderComponent), c.responderOptions);

        // Both ends ask for HMACs and sequence numbers, so both are in use either way.
        for (SessionCrypto* crypto : { pair.initiator.get(), pair.responder.get() }) {
            EXPECT_EQ(crypto->receiveHmacMode(), SessionCrypto::InUse);
            EXPECT_EQ(crypto->sendHmacMode(), SessionCrypto::SendAlways);
            EXPECT_EQ(crypto->receiveSequenceMode(), SessionCrypto::InUse);
            EXPECT_EQ(crypto->sendSequenceMode(), SessionCrypto::SendAlways);
        }

        std::vector<uint8_t> packet = fromHex("0d0102030405060708090a0b0c0d0e0f1011");
        std::vector<uint8_t> sealed = sealWith(*initiator, pair.initiator.get(), packet);
        // Opening with the other end's crypto shows that both sides derived matching keys without
        // either key being sent.
        std::vector<uint8_t> opened = openWith(*responder, pair.responder.get(), sealed);
        ASSERT_GE(opened.size(), packet.size());
        EXPECT_EQ(std::vector<uint8_t>(opened.begin(), opened.begin() + packet.size()), packet);
        // A replay of the same datagram is refused by its sequence number.
        EXPECT_TRUE(openWith(*responder, pair.responder.get(), sealed).empty());
        // The opposite direction still works after the refused replay, so the refusal did not
        // spoil the session.
        sealed = sealWith(*responder, pair.responder.get(), packet);
        EXPECT_FALSE(openWith(*initiator, pair.initiator.get(), sealed).empty());

        uint8_t nearNonce[32], farNonce[32];
        // What is near for one end is far for the other, so the initiator's near nonce must equal
        // the responder's far nonce.
        EXPECT_EQ(initiator->copyNearNonce(nearNonce, 32, pair.initiator.get()), 32u);
        EXPECT_EQ(responder->copyFarNonce(farNonce, 32, pair.responder.get()), 32u);
        EXPECT_EQ(toHex(nearNonce, 32), toHex(farNonce, 32));
        // A null output with no room returns the full size, 32. A short buffer gets what fits and
        // returns that count, 8, and a null crypto gives 0.
        EXPECT_EQ(initiator->copyNearNonce(nullptr, 0, pair.initiator.get()), 32u);
        EXPECT_EQ(initiator->copyNearNonce(nearNonce, 8, pair.initiator.get()), 8u);
        EXPECT_EQ(initiator->copyNearNonce(nearNonce, 32, nullptr), 0u);
    }
}

// An initiator component made by hand: options as hex, to show what the responder refuses.
TEST(CryptoAdapter, ResponderRefusesMalformedComponents)
{
    Adapter initiator = makeAdapter(CryptoAdapter::KeyMode::Static);
    Adapter responder = makeAdapter(CryptoAdapter::KeyMode::Static);
    RefPtr<PeerCertificate> initiatorCertificate(responder->certificateFromBuffer(&initiator->nearCertificate().bytes()));
    struct Case {
        const char* what;
        const char* component;
        bool accepted;
    };
    // Adjacent literals join into one hex string. 031a020a reads as length 3, type 0x1a, then 02
    // and 0a: send HMACs of 10 bytes. The refused lengths 3 and 33 (0x21) are the last byte of
    // their options, and 091a02 claims nine bytes where two follow.
    const Case cases[] = {
        { "group select and negotiation", "021d02" "031a020a" "021e02", true },
        { "requests without a length", "021d02" "031a0100" "021e01", true },
        { "no negotiation at all", "021d02", true },
        { "an ephemeral key and a group select", "041d02" "0d02aa" "021d02", false },
        { "two group selects", "021d02" "021d02", false },
        { "an unknown group", "021d03", false },
        { "HMAC length 3 when sending", "021d02" "031a0203", false },
        { "HMAC length 33 when sending", "021d02" "031a0221", false },
        { "HMAC length without sending", "021d02" "031a010a", false },
        { "empty HMAC option", "021d02" "011a", false },
        { "empty sequence option", "021d02" "011e", false },
        { "an option running past the end", "021d02" "091a02", false },
        { "no group", "031a020a", false },
        { "empty", "", false },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> component = fromHex(c.component);
        // An empty vector may return a null data pointer. This gives the empty row a real address
        // with length 0, so it tests an empty component and not a null one.
        static const uint8_t nothing = 0;
        SessionCrypto* crypto = nullptr;
        uint8_t* bytes = nullptr;
        uint32_t length = 0;
        bool accepted = responder->makeResponderKeyComponent(initiatorCertificate.get(),
            component.empty() ? &nothing : component.data(), uint32_t(component.size()), &crypto, &bytes, &length);
        EXPECT_EQ(accepted, c.accepted) << c.what;
        if (accepted) {
            // On success the caller owns two things with different ways back: the crypto through
            // the adapter, the component through the allocator.
            responder->releaseSessionCrypto(crypto);
            cryptoFree(bytes);
        } else {
            // A refusal must leave both outputs null, so the caller has nothing to release, even
            // when the fault came late in the component.
            EXPECT_EQ(crypto, nullptr) << c.what;
            EXPECT_EQ(bytes, nullptr) << c.what;
        }
    }
}

TEST(CryptoAdapter, InitiatorNeedsAGroupTheFarCertificateAccepts)
{
    // The table below holds plain pointers to these adapters, so they must outlive the loop.
    Adapter staticKey = makeAdapter(CryptoAdapter::KeyMode::Static);
    Adapter ephemeral = makeAdapter(CryptoAdapter::KeyMode::Ephemeral);
    struct Case {
        const char* what;
        const char* farCertificate;
        CryptoAdapter* adapter;
        bool accepted;
    };
    // The static adapter needs group 2 in the far certificate, while the ephemeral one can also
    // use group 5. 021d02 names group 2 but has no key bytes after it, and 00 is a single empty
    // option that offers no group at all.
    const Case cases[] = {
        { "static near, far lists group 5 only", "021505", staticKey.get(), false },
        { "static near, far lists group 2", "021502", staticKey.get(), true },
        { "static near, far holds an empty group-2 key", "021d02", staticKey.get(), false },
        { "ephemeral near, far lists nothing", "00", ephemeral.get(), false },
        { "ephemeral near, far lists group 5", "021505", ephemeral.get(), true },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = fromHex(c.farCertificate);
        RefPtr<PeerCertificate> far(c.adapter->parseCertificate(bytes.data(), uint32_t(bytes.size())));
        // These certificates all parse; a refusal has to come from making the component, not from
        // reading the certificate.
        ASSERT_TRUE(far) << c.what;
        SessionCrypto* crypto = nullptr;
        uint8_t* component = nullptr;
        uint32_t length = 0;
        bool made = c.adapter->makeInitiatorKeyComponent(far.get(), &crypto, &component, &length);
        EXPECT_EQ(made, c.accepted) << c.what;
        if (made) {
            c.adapter->releaseSessionCrypto(crypto);
            cryptoFree(component);
        }
    }
}

TEST(CryptoAdapter, StartupPacketsUseTheDefaultSessionKey)
{
    Adapter adapter = makeAdapter(CryptoAdapter::KeyMode::Static);
    for (const DefaultKeyRow& row : defaultKeyRows) {
        std::vector<uint8_t> packet = fromHex(row.packet);
        // A null crypto selects the default session key. The sealed bytes are compared with a
        // fixed text, so sealing a packet with this key must give the same result each time.
        EXPECT_EQ(toHex(sealWith(*adapter, nullptr, packet)), row.encrypted) << row.what;
        std::vector<uint8_t> opened = openWith(*adapter, nullptr, fromHex(row.encrypted));
        ASSERT_GE(opened.size(), packet.size()) << row.what;
        // Only the packet's own length is compared, since the opened data may be longer.
        EXPECT_EQ(toHex(opened.data(), packet.size()), row.packet) << row.what;
    }
    // Releasing the default session crypto leaves it in place.
    SessionCrypto* defaultCrypto = adapter->defaultSessionCrypto();
    adapter->releaseSessionCrypto(defaultCrypto);
    EXPECT_EQ(adapter->defaultSessionCrypto(), defaultCrypto);
    // Naming the default crypto gives the same bytes as passing null. This reads the second row,
    // so the table needs at least two.
    EXPECT_EQ(toHex(sealWith(*adapter, defaultCrypto, fromHex(defaultKeyRows[1].packet))), defaultKeyRows[1].encrypted);

    // The output's room is checked, not trusted.
    std::vector<uint8_t> in(48), out(16);
    uint32_t length = 0;
    EXPECT_FALSE(adapter->encryptPacket(nullptr, in.data(), 20, out.data(), uint32_t(out.size()), &length));
}

TEST(CryptoAdapter, StubSignaturesAndCertificateChecks)
{
    Adapter adapter = makeAdapter(CryptoAdapter::KeyMode::Static);
    uint8_t* signature = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(adapter->sign(reinterpret_cast<const uint8_t*>("anything"), 8, &signature, &length));
    // The signature is a single byte, 0x58, for the eight-byte message.
    EXPECT_EQ(toHex(takeBlock(signature, length)), "58");
    // Returns true even with no certificate, no data and no signature.
    EXPECT_TRUE(adapter->verifySignature(nullptr, 0, nullptr, 0, nullptr));
    EXPECT_TRUE(adapter->acceptCertificate(nullptr, 1));

    // Releasing the near certificate leaves it in place.
    PeerCertificate* near = const_cast<PeerCertificate*>(&adapter->nearCertificate());
    adapter->releaseCertificate(near);
    EXPECT_EQ(adapter->compareWithNearCertificate(near), 0);
    EXPECT_EQ(adapter->compareWithNearCertificate(nullptr), -1);

    std::vector<uint8_t> bytes = nearCertificateOf(*adapter);
    RefPtr<PeerCertificate> copy(adapter->parseCertificate(bytes.data(), uint32_t(bytes.size())));
    EXPECT_TRUE(adapter->sameCertificate(copy.get(), near));
    EXPECT_FALSE(adapter->sameCertificate(copy.get(), nullptr));
    // A zero byte is an empty option, so the longer certificate still parses. The near one is now
    // a prefix of it and sorts first, giving -1.
    bytes.push_back(0);
    RefPtr<PeerCertificate> longer(adapter->parseCertificate(bytes.data(), uint32_t(bytes.size())));
    EXPECT_EQ(adapter->compareWithNearCertificate(longer.get()), -1);
    // The length byte claims five bytes and none follow, so parsing gives null.
    EXPECT_EQ(adapter->parseCertificate(fromHex("05").data(), 1), nullptr);
}

TEST(CryptoAdapter, IdentitiesAndGroupAddresses)
{
    Adapter staticKey = makeAdapter(CryptoAdapter::KeyMode::Static);
    Adapter ephemeral = makeAdapter(CryptoAdapter::KeyMode::Ephemeral);

    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(staticKey->identityOfCertificate(&staticKey->nearCertificate(), &bytes, &length));
    std::vector<uint8_t> identity = takeBlock(bytes, length);
    // 0x21 is 33: one type byte, 0x0f, and the 32 digest bytes of the peer ID. The whole identity
    // is 34 bytes.
    EXPECT_EQ(toHex(identity), "210f" + std::string(staticKey->nearPeerIdText()));
    ASSERT_TRUE(staticKey->encodeIdentity(&staticKey->nearIdentity(), &bytes, &length));
    EXPECT_EQ(takeBlock(bytes, length), identity);
    // A null certificate is not an error: the call succeeds with a null block and length 0,
    // leaving nothing to free.
    ASSERT_TRUE(staticKey->identityOfCertificate(nullptr, &bytes, &length));
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(length, 0u);

    // The group address hashes the identity option, not the certificate.
    Uint256 address;
    ASSERT_TRUE(staticKey->nearGroupAddress(&address));
    uint8_t expected[32], actual[32];
    // Hashes all 34 identity bytes, prefix included, which is why the address differs from the
    // peer ID.
    ASSERT_TRUE(sha256OneShot(identity.data(), identity.size(), expected));
    address.getBytes(actual);
    EXPECT_EQ(toHex(actual, 32), toHex(expected, 32));
    EXPECT_NE(toHex(actual, 32), staticKey->nearPeerIdText());
    EXPECT_FALSE(staticKey->groupAddressOf(nullptr, 0, &address));

    struct Case {
        const char* what;
        std::string identity;
        bool matchesStatic;
        bool matchesEphemeral;
    };
    // 010a is an option of type 10 with no value. It matches the ephemeral adapter, whose
    // certificate carries type 10, and not the static one, which has only 0x1d. The last row
    // claims nine bytes with none behind it, so neither adapter matches.
    const Case cases[] = {
        { "the static peer ID", toHex(identity), true, false },
        { "only an ancillary value", "010a", false, true },
        { "another peer ID", "210f" + std::string(64, '0'), false, false },
        { "not an option list", "09", false, false },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> raw = fromHex(c.identity);
        EXPECT_EQ(staticKey->matchesNearCertificate(raw.data(), uint32_t(raw.size())), c.matchesStatic) << c.what;
        EXPECT_EQ(ephemeral->matchesNearCertificate(raw.data(), uint32_t(raw.size())), c.matchesEphemeral) << c.what;
    }
}

} // namespace
} // namespace peer
