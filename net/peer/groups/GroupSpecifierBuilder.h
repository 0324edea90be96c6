#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace peer {

// The writing side of group specifier texts, as the script GroupSpecifier builds them: every
// piece is lower-case hexadecimal, two digits a byte, and an option is VLU(size of the body),
// then the body: VLU(option number) and its data. parseGroupSpecifier reads what these write.
// Secrets stay apart: the passwords themselves are the authorizations after the "00"
// separator, which only the texts with authorizations carry.

// Why an encoding was refused; the script class maps each to its error.
enum class GroupspecTextError {
    None,
    // ArgumentError with an empty message: an IPv6 text without tokens, colons or a port, a
    // port given twice, a dotted quad where none may stand.
    Argument,
    // ArgumentError "Invalid address": no dotted quad in an IPv4 text.
    InvalidAddress,
    // RangeError with an empty message: a byte, group or port out of range, two "::", too
    // many groups.
    Range,
};

// The hex of a number as a VLU: most significant 7-bit group first, 0x80 on every byte but the
// last ("00" for 0, "8148" for 200).
std::string groupspecVlu(uint64_t value);

// The hex of bytes, two lower-case digits each.
std::string groupspecHex(const void* bytes, size_t length);

// One option: VLU(byte count of the body), then VLU(id) and the data, which is hex already.
std::string groupspecOption(uint64_t id, const std::string& hexData);

// A port argument as the script passed it: absent for null and undefined; `truthy` as the
// script's Boolean conversion would answer; `number` its numeric conversion.
struct GroupspecPort {
    bool present { false };
    bool truthy { false };
    double number { 0 };
};

struct GroupspecTextResult {
    std::string hex;
    GroupspecTextError error { GroupspecTextError::None };
    bool ok() const { return error == GroupspecTextError::None; }
};

// The address bytes and the big-endian port of an IPv4 text: "a.b.c.d:port" or "[a.b.c.d]:port"
// when no port is given, "a.b.c.d" or "[a.b.c.d]" otherwise; the first dotted quad anywhere in
// the text counts.
GroupspecTextResult groupspecIPv4Hex(const std::string& address, const GroupspecPort& port);

// The sixteen address bytes and the big-endian port of an IPv6 text. The port comes from the
// token after "]" or from the argument, never both; a dotted quad may end the address after six
// groups.
GroupspecTextResult groupspecIPv6Hex(const std::string& address, const GroupspecPort& port);

// Option 10: the address tried as IPv6 and, when refused, as IPv4 (whose refusal is final);
// with a source, the source's address bytes of the same family follow the port.
GroupspecTextResult groupspecIPMulticastOption(
    const std::string& address, const GroupspecPort& port, const std::string* source);

// The options of one group specifier, each kept in its written form ("" when absent), and the
// texts made from them.
class GroupSpecifierBuilder {
public:
    enum class Flag {
        Routing,
        Multicast,
        ObjectReplication,
        Posting,
        ServerChannel,
        PeerToPeerDisabled,
        IPMulticastMemberUpdates,
    };
    enum class PasswordKind { Publish, Posting };

    // The group's name as UTF-8 (the caller refuses an empty one); content of file-format
    // version 18 and later starts at specifier version 2.
    GroupSpecifierBuilder(const std::string& name, int32_t contentVersion);

    void setFlag(Flag flag, bool enabled);
    bool flag(Flag flag) const;

    // A null or empty password drops both options of its kind. Otherwise the hash option holds
    // the salt's bytes and SHA-256 of the salt and the password (just the password's digest
    // without a salt), and the authorization option the password.
    void setPassword(PasswordKind kind, const std::string* password, const std::string* salt);

    void addBootstrapPeer(const std::string& peerID);
    // Nothing is added when the address is refused.
    GroupspecTextError addIPMulticastAddress(
        const std::string& address, const GroupspecPort& port, const std::string* source);
    void clearBootstrapPeers() { m_bootstrapPeers.clear(); }
    void clearIPMulticastAddresses() { m_ipMulticastAddresses.clear(); }

    // A second name option of 32 random bytes, replacing any earlier one; false, with nothing
    // changed, when the system has no random source to give them.
    bool makeUnique();
    // The same with the bytes given (tests).
    void setUniqueBytes(const uint8_t* bytes, size_t length);

    int32_t minVersion() const { return m_minVersion; }
    // At least 1; no upper bound (the reader refuses a version it does not know).
    void setMinVersion(int32_t version) { m_minVersion = version < 1 ? 1 : version; }

    std::string withoutAuthorizations() const;
    std::string authorizations() const { return m_publishAuthorization + m_postingAuthorization; }
    std::string withAuthorizations() const { return withoutAuthorizations() + authorizations(); }

    static constexpr int32_t kMaxSupportedVersion = 2;
    static std::string encodeAuthorization(PasswordKind kind, const std::string& password);
    static std::string encodeBootstrapPeer(const std::string& peerID);

private:
    std::string& flagField(Flag flag);
    const std::string& flagField(Flag flag) const { return const_cast<GroupSpecifierBuilder*>(this)->flagField(flag); }

    std::string m_routing;
    std::string m_multicast;
    std::string m_objectReplication;
    std::string m_posting;
    std::string m_publishAuthHash;
    std::string m_postingAuthHash;
    std::string m_ipMulticastAddresses;
    std::string m_bootstrapPeers;
    std::string m_openServerChannel;
    std::string m_disablePeerToPeer;
    std::string m_tag;
    std::string m_unique;
    std::string m_publishAuthorization;
    std::string m_postingAuthorization;
    std::string m_ipMulticastMemberUpdates;
    int32_t m_minVersion { 1 };
};

} // namespace peer
