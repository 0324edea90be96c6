/*
 * Builds the text of a group specifier, mostly as hex strings that are ready to join. Each setter
 * of GroupSpecifierBuilder encodes its option at once through groupspecOption and stores the
 * result, with an empty string standing for an option that is not set. withoutAuthorizations then
 * joins the stored pieces in a fixed order around the separator. The address functions turn IPv4
 * and IPv6 text into address and port bytes, and report failure through GroupspecTextResult rather
 * than by throwing.
 */
#include "net/peer/groups/GroupSpecifierBuilder.h"

#include "foundation/hash/Sha256.h"
#include "foundation/numeric/RandomBytes.h"
#include "net/peer/support/Vlu.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace peer {

namespace {

bool isDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

void appendHexByte(std::string& out, uint32_t value)
{
    // The digits are lower case, and that is part of the format: the group ID is a digest of the
    // text's characters, so upper-case digits would name another group.
    static const char digits[] = "0123456789abcdef";
    out += digits[(value >> 4) & 0xf];
    out += digits[value & 0xf];
}

// A run of decimal digits as a number, held at 2^32 so a long run stays out of every range
// rather than wrapping into one.
uint64_t groupspecDecimalValue(const std::string& digits)
{
    uint64_t value = 0;
    for (char c : digits) {
        // The value is at most 0xffffffff before each step, so multiplying by ten and adding a
        // digit cannot overflow 64 bits.
        value = value * 10 + uint64_t(c - '0');
        if (value > 0xffffffffull)
            return 0x100000000ull;
    }
    return value;
}

// A port as the script's integer conversion sees it, refused (false) outside 0-65535. A value
// that would wrap into range is refused too: a port of 65616 must not become 80.
bool groupspecPortValue(double number, uint32_t* out)
{
    // NaN becomes port 0 rather than an error, as in an integer conversion.
    if (std::isnan(number)) {
        *out = 0;
        return true;
    }
    // The fraction is dropped before the range check, so 80.9 gives 80 and -0.5 gives 0.
    // Infinities fail the check.
    double whole = std::trunc(number);
    if (whole < 0 || whole > 65535)
        return false;
    *out = uint32_t(whole);
    return true;
}

// The numeric value of a text as the script's Number conversion reads the tokens an address
// can hold (decimal digits, hexadecimal runs, dotted quads): NaN unless the whole text is a
// decimal number.
double groupspecTokenNumber(const std::string& token)
{
    if (token.empty())
        return 0;
    const char* begin = token.c_str();
    char* end = nullptr;
    // strtod stops at the first character it cannot use, and the end check turns a partial read
    // into NaN. "1a" stops after the 1 and gives NaN, while "1e3" is read whole as 1000.
    double value = std::strtod(begin, &end);
    if (end != begin + token.size())
        return std::nan("");
    return value;
}

// The five digit runs of a dotted quad with a port, or four without, matched at `at`:
// "a.b.c.d" (in brackets when asked) and then ":port" when a port is wanted.
bool matchDottedQuadAt(const std::string& text, size_t at, bool bracketed, bool withPort, std::string* groups)
{
    // The two lambdas below share this position and move it only past what they accept. A failed
    // match can leave some groups filled in; a later successful one overwrites those it needs.
    size_t i = at;
    auto digitsRun = [&](std::string* out) {
        size_t start = i;
        while (i < text.size() && isDecimalDigit(text[i]))
            ++i;
        *out = text.substr(start, i - start);
        return i > start;
    };
    auto literal = [&](char c) {
        if (i >= text.size() || text[i] != c)
            return false;
        ++i;
        return true;
    };
    if (bracketed && !literal('['))
        return false;
    for (int group = 0; group < 4; ++group) {
        if (group > 0 && !literal('.'))
            return false;
        // A run can have any length here. Callers check the numeric range afterwards.
        if (!digitsRun(&groups[group]))
            return false;
    }
    if (bracketed && !literal(']'))
        return false;
    if (withPort && (!literal(':') || !digitsRun(&groups[4])))
        return false;
    return true;
}

// The first match anywhere in the text. A failed attempt inside a run of digits fails the same
// way from every later digit of that run, so only the starts of runs (and brackets) are tried.
bool findDottedQuad(const std::string& text, bool bracketed, bool withPort, std::string* groups)
{
    for (size_t at = 0; at < text.size(); ++at) {
        if (bracketed ? text[at] != '[' : !isDecimalDigit(text[at]) || (at > 0 && isDecimalDigit(text[at - 1])))
            continue;
        // The match does not have to reach the end of the text; whatever follows it is ignored.
        if (matchDottedQuadAt(text, at, bracketed, withPort, groups))
            return true;
    }
    return false;
}

// Quad and Group tokens carry numbers. The others only steer how groupspecIPv6Hex reads the
// numbers after them.
enum class AddressTokenKind { DoubleColon, Colon, Open, Close, Quad, Group };

struct AddressToken {
    AddressTokenKind kind;
    std::string text;
};

// The tokens of an IPv6 text: "::", one of ":[]", a dotted quad, or a run of hexadecimal
// digits, tried in that order at each place; other characters are passed over.
std::vector<AddressToken> addressTokens(const std::string& text)
{
    std::vector<AddressToken> tokens;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == ':' && i + 1 < text.size() && text[i + 1] == ':') {
            tokens.push_back({ AddressTokenKind::DoubleColon, "::" });
            i += 2;
            continue;
        }
        if (c == ':' || c == '[' || c == ']') {
            AddressTokenKind kind = c == ':' ? AddressTokenKind::Colon
                : c == '['                   ? AddressTokenKind::Open
                                             : AddressTokenKind::Close;
            tokens.push_back({ kind, std::string(1, c) });
            ++i;
            continue;
        }
        std::string groups[5];
        // This has to come before the hexadecimal run, which would otherwise take the first number
        // of a quad as a group.
        if (isDecimalDigit(c) && matchDottedQuadAt(text, i, false, false, groups)) {
            // The 3 counts the dots: four one-digit numbers make 4 + 3 = 7 characters.
            size_t length = groups[0].size() + groups[1].size() + groups[2].size() + groups[3].size() + 3;
            tokens.push_back({ AddressTokenKind::Quad, text.substr(i, length) });
            i += length;
            continue;
        }
        if (isHexDigit(c)) {
            size_t start = i;
            while (i < text.size() && isHexDigit(text[i]))
                ++i;
            tokens.push_back({ AddressTokenKind::Group, text.substr(start, i - start) });
            continue;
        }
        ++i;
    }
    return tokens;
}

GroupspecTextResult refused(GroupspecTextError error)
{
    return { std::string(), error };
}

// The four bytes of a dotted quad token; false when a number is above 255.
bool appendQuadBytes(std::string& out, const std::string& quad)
{
    std::string groups[5];
    // The result goes unchecked because callers pass text that has already matched this pattern.
    matchDottedQuadAt(quad, 0, false, false, groups);
    for (int group = 0; group < 4; ++group) {
        // Leading zeros do not mean octal: 010 is ten.
        uint64_t value = groupspecDecimalValue(groups[group]);
        // Bytes appended before the bad number stay in the output, so the caller has to discard it
        // on failure.
        if (value > 255)
            return false;
        appendHexByte(out, uint32_t(value));
    }
    return true;
}

void appendPort(std::string& out, uint32_t port)
{
    // The high byte goes first: 8080 becomes "1f90".
    appendHexByte(out, port >> 8);
    appendHexByte(out, port & 0xff);
}

} // namespace

std::string groupspecVlu(uint64_t value)
{
    uint8_t bytes[kVluMaxSize];
    size_t length = vluEncode(value, bytes);
    return groupspecHex(bytes, length);
}

std::string groupspecHex(const void* bytes, size_t length)
{
    std::string out;
    out.reserve(length * 2);
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < length; ++i)
        appendHexByte(out, in[i]);
    return out;
}

std::string groupspecOption(uint64_t id, const std::string& hexData)
{
    // The length counts the type and the data in bytes, hence half the number of hex digits, so
    // hexData must have an even number of them. Type 0x02 without data has the body "02", one
    // byte, and gives "0102".
    std::string body = groupspecVlu(id) + hexData;
    return groupspecVlu(body.size() / 2) + body;
}

GroupspecTextResult groupspecIPv4Hex(const std::string& address, const GroupspecPort& port)
{
    // A port argument takes precedence. The text is then matched without a port, and one written
    // there is ignored.
    bool portInText = !port.present;
    std::string groups[5];
    // The bracketed form is searched for through the whole text first, so it wins over a bare quad
    // that appears earlier.
    if (!findDottedQuad(address, true, portInText, groups) && !findDottedQuad(address, false, portInText, groups))
        return refused(GroupspecTextError::InvalidAddress);
    GroupspecTextResult result;
    if (!appendQuadBytes(result.hex, groups[0] + "." + groups[1] + "." + groups[2] + "." + groups[3]))
        return refused(GroupspecTextError::Range);
    uint32_t portValue = 0;
    // groups[4] is filled only when the port was asked for in the text.
    double portNumber = portInText ? double(groupspecDecimalValue(groups[4])) : port.number;
    if (!groupspecPortValue(portNumber, &portValue))
        return refused(GroupspecTextError::Range);
    appendPort(result.hex, portValue);
    return result;
}

GroupspecTextResult groupspecIPv6Hex(const std::string& address, const GroupspecPort& portArgument)
{
    std::vector<AddressToken> tokens = addressTokens(address);
    if (tokens.empty())
        return refused(GroupspecTextError::Argument);
    // Hex digits before "::" collect in head and those after it in tail, so the gap can be filled
    // once both lengths are known.
    std::string head;
    std::string tail;
    bool seenColon = false;
    bool seenDoubleColon = false;
    bool portNext = false;
    // The port as the text or the argument gives it: present, truthy, and its number.
    bool portPresent = portArgument.present;
    // A port that is present but not truthy satisfies the need for one, yet still gives way to a
    // port in the text.
    bool portTruthy = portArgument.truthy;
    double portNumber = portArgument.number;
    for (const AddressToken& token : tokens) {
        switch (token.kind) {
        case AddressTokenKind::Close:
            // After a closing bracket the next number is the port, not an address group.
            portNext = true;
            continue;
        case AddressTokenKind::DoubleColon:
            // With two gaps there would be no telling how many zeros belong to each.
            if (seenDoubleColon)
                return refused(GroupspecTextError::Range);
            seenColon = seenDoubleColon = true;
            continue;
        case AddressTokenKind::Colon:
            seenColon = true;
            continue;
        case AddressTokenKind::Open:
            continue;
        case AddressTokenKind::Quad:
        case AddressTokenKind::Group:
            break;
        }
        if (portNext) {
            // Refuses a port given both as an argument and in the text. Reading a port sets
            // portTruthy, so a second number after the first port is refused here as well.
            if (portTruthy)
                return refused(GroupspecTextError::Argument);
            portPresent = portTruthy = true;
            portNumber = groupspecTokenNumber(token.text);
            continue;
        }
        if (token.kind == AddressTokenKind::Quad) {
            // A quad fills the last four bytes. Without "::" it must follow exactly six groups, 6
            // * 4 = 24 hex digits, and its 8 digits then complete the 32. A quad with no colon
            // before it is refused, which lets groupspecIPMulticastOption go on to IPv4.
            if (!seenColon || (!seenDoubleColon && head.size() != 24))
                return refused(GroupspecTextError::Argument);
            if (!appendQuadBytes(tail, token.text))
                return refused(GroupspecTextError::Range);
            // The quad ends the address, so a number after it is the port even without brackets.
            portNext = true;
            continue;
        }
        // Leading zeros aside, a group of more than four digits is above 0xffff.
        size_t firstSignificant = token.text.find_first_not_of('0');
        // A group made up of zeros has no significant digit and is read as a single 0.
        std::string digits = firstSignificant == std::string::npos ? "0" : token.text.substr(firstSignificant);
        if (digits.size() > 4)
            return refused(GroupspecTextError::Range);
        uint32_t value = uint32_t(std::strtoul(digits.c_str(), nullptr, 16));
        std::string& side = seenDoubleColon ? tail : head;
        appendHexByte(side, value >> 8);
        appendHexByte(side, value & 0xff);
        portNext = false;
    }
    if (!seenColon)
        return refused(GroupspecTextError::Argument);
    // This also keeps the unsigned subtraction in the next step from wrapping.
    if (head.size() + tail.size() > 32)
        return refused(GroupspecTextError::Range);
    // The zeros go between head and tail, where "::" stood. A head of "ff02" and a tail of "0001"
    // get 32 - 4 - 4 = 24 of them.
    head.append(32 - head.size() - tail.size(), '0');
    if (!portPresent)
        return refused(GroupspecTextError::Argument);
    uint32_t port = 0;
    if (!groupspecPortValue(portNumber, &port))
        return refused(GroupspecTextError::Range);
    GroupspecTextResult result { head + tail, GroupspecTextError::None };
    appendPort(result.hex, port);
    return result;
}

GroupspecTextResult groupspecIPMulticastOption(
    const std::string& address, const GroupspecPort& port, const std::string* source)
{
    bool v6 = true;
    // IPv6 is tried first. When both forms fail, the caller gets the IPv4 error and the IPv6 one
    // is lost.
    GroupspecTextResult result = groupspecIPv6Hex(address, port);
    if (!result.ok()) {
        v6 = false;
        result = groupspecIPv4Hex(address, port);
        if (!result.ok())
            return result;
    }
    if (source && !source->empty()) {
        // The converters insist on a port, but a source has none. This one is present, so it
        // satisfies them, and not truthy, so a port in an IPv6 source text does not clash with it.
        GroupspecPort zero { true, false, 0 };
        // The source is read in the family the group address turned out to have, so mixing the two
        // fails.
        GroupspecTextResult from = v6 ? groupspecIPv6Hex(*source, zero) : groupspecIPv4Hex(*source, zero);
        if (!from.ok())
            return from;
        // Cuts off the port's four hex digits. With IPv4 the value becomes 8 + 4 + 8 = 20 digits,
        // the 10 bytes parseMulticastAddress expects for an address with a source.
        result.hex += from.hex.substr(0, from.hex.size() - 4);
    }
    result.hex = groupspecOption(10, result.hex);
    return result;
}

namespace {

// These numbers must match GroupSpecifier::OptionType, since the parser sets its flags from them.
uint64_t flagOptionId(GroupSpecifierBuilder::Flag flag)
{
    switch (flag) {
    case GroupSpecifierBuilder::Flag::Routing:
        return 0x00;
    case GroupSpecifierBuilder::Flag::Multicast:
        return 0x01;
    case GroupSpecifierBuilder::Flag::ObjectReplication:
        return 0x02;
    case GroupSpecifierBuilder::Flag::Posting:
        return 0x03;
    case GroupSpecifierBuilder::Flag::ServerChannel:
        return 0x0c;
    case GroupSpecifierBuilder::Flag::PeerToPeerDisabled:
        return 0x0d;
    case GroupSpecifierBuilder::Flag::IPMulticastMemberUpdates:
        return 0x1b;
    }
    return 0;
}

std::string textHex(const std::string& text)
{
    return groupspecHex(text.data(), text.size());
}

// The salt's bytes in hex, then SHA-256 of the salt and the password; without a salt, the
// password's digest alone.
std::string saltedPasswordHash(const std::string* salt, const std::string& password)
{
    if (!salt || salt->empty()) {
        std::array<uint8_t, 32> digest = foundation::Sha256::digest(password.data(), password.size());
        return groupspecHex(digest.data(), digest.size());
    }
    foundation::Sha256 hash;
    hash.update(salt->data(), salt->size());
    hash.update(password.data(), password.size());
    std::array<uint8_t, 32> digest = hash.finish();
    // The salt goes in front because the parser takes the last 32 bytes as the hash and everything
    // before them as the salt.
    return textHex(*salt) + groupspecHex(digest.data(), digest.size());
}

} // namespace

// The name is stored under the same option type as the unique suffix, and both are hashed into the
// group ID. Content versions up to 17 produce specifier version 1, and 18 or more version 2.
GroupSpecifierBuilder::GroupSpecifierBuilder(const std::string& name, int32_t contentVersion)
    : m_tag(groupspecOption(0x0e, textHex(name)))
    , m_minVersion(contentVersion <= 17 ? 1 : 2)
{
}

std::string& GroupSpecifierBuilder::flagField(Flag flag)
{
    switch (flag) {
    case Flag::Routing:
        return m_routing;
    case Flag::Multicast:
        return m_multicast;
    case Flag::ObjectReplication:
        return m_objectReplication;
    case Flag::Posting:
        return m_posting;
    case Flag::ServerChannel:
        return m_openServerChannel;
    case Flag::PeerToPeerDisabled:
        return m_disablePeerToPeer;
    case Flag::IPMulticastMemberUpdates:
        return m_ipMulticastMemberUpdates;
    }
    return m_routing;
}

void GroupSpecifierBuilder::setFlag(Flag flag, bool enabled)
{
    // A flag's option has no data: its presence is the value. Turning a flag off empties the
    // string, which flag() reads as not set.
    flagField(flag) = enabled ? groupspecOption(flagOptionId(flag), std::string()) : std::string();
}

bool GroupSpecifierBuilder::flag(Flag flag) const
{
    return !flagField(flag).empty();
}

void GroupSpecifierBuilder::setPassword(PasswordKind kind, const std::string* password, const std::string* salt)
{
    std::string& hash = kind == PasswordKind::Publish ? m_publishAuthHash : m_postingAuthHash;
    std::string& authorization = kind == PasswordKind::Publish ? m_publishAuthorization : m_postingAuthorization;
    // A null or empty password removes both the hash and the authorization, so neither is left
    // behind without the other. The salt is ignored in that case.
    if (!password || password->empty()) {
        hash.clear();
        authorization.clear();
        return;
    }
    // The authorization carries the password itself in hex, not a digest. That is why
    // withoutAuthorizations leaves it out and the text holds just the hash.
    authorization = encodeAuthorization(kind, *password);
    hash = groupspecOption(kind == PasswordKind::Publish ? 0x05 : 0x07, saltedPasswordHash(salt, *password));
}

void GroupSpecifierBuilder::addBootstrapPeer(const std::string& peerID)
{
    m_bootstrapPeers += encodeBootstrapPeer(peerID);
}

GroupspecTextError GroupSpecifierBuilder::addIPMulticastAddress(
    const std::string& address, const GroupspecPort& port, const std::string* source)
{
    GroupspecTextResult option = groupspecIPMulticastOption(address, port, source);
    // A failed address adds nothing, and those added earlier stay.
    if (option.ok())
        m_ipMulticastAddresses += option.hex;
    return option.error;
}

bool GroupSpecifierBuilder::makeUnique()
{
    // The suffix keeps a group apart from every other of the same name, so it must not be
    // guessable: the kernel's generator or nothing.
    uint8_t bytes[32];
    // On failure any earlier suffix stays as it was, so the caller must check the result before
    // relying on a new one.
    if (!foundation::generateSecureRandomBytes(bytes, sizeof bytes))
        return false;
    setUniqueBytes(bytes, sizeof bytes);
    return true;
}

void GroupSpecifierBuilder::setUniqueBytes(const uint8_t* bytes, size_t length)
{
    // Replaces the previous suffix. Since it is part of the hashed prefix, each change gives the
    // group another ID.
    m_unique = groupspecOption(0x0e, groupspecHex(bytes, length));
}

std::string GroupSpecifierBuilder::withoutAuthorizations() const
{
    std::string text = "G:";
    // Version 1 is what the parser assumes without this option, so it is left out. Version 2 adds
    // "027f02": two bytes, the type 7f and the value 02.
    if (m_minVersion > 1)
        text += groupspecOption(0x7f, groupspecVlu(uint64_t(m_minVersion)));
    // The order is part of the group's identity, because the digest covers these characters.
    // Moving an option would give the same settings another group ID.
    for (const std::string* option :
        { &m_routing, &m_multicast, &m_objectReplication, &m_posting, &m_publishAuthHash, &m_postingAuthHash,
            &m_openServerChannel, &m_disablePeerToPeer, &m_tag, &m_unique, &m_ipMulticastMemberUpdates })
        text += *option;
    // The zero-length option that ends the hashed prefix. Addresses and bootstrap peers come after
    // it, so members can use different ones and still be in the same group.
    text += "00";
    return text + m_ipMulticastAddresses + m_bootstrapPeers;
}

std::string GroupSpecifierBuilder::encodeAuthorization(PasswordKind kind, const std::string& password)
{
    // The password is raw text and is converted to hex here, unlike a peer ID, which
    // encodeBootstrapPeer expects to be in hex already.
    return groupspecOption(kind == PasswordKind::Publish ? 0x15 : 0x17, textHex(password));
}

std::string GroupSpecifierBuilder::encodeBootstrapPeer(const std::string& peerID)
{
    return groupspecOption(0x0b, peerID);
}

} // namespace peer
