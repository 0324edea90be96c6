#include "net/connections/rtmp/KxadDiscovery.h"

#include "foundation/numeric/NumericUtils.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace netconn {

namespace {

constexpr std::string_view kKxadBanner = "Korva Glimt Proxy Auto-Discovery";
constexpr std::string_view kKxadOlderBanner = "Pellistrum Glimt Proxy Auto-Discovery";
constexpr uint8_t kKxadCookie[4] = { 99, 130, 83, 99 };
constexpr uint8_t kOptionVendor = 43;
constexpr uint8_t kOptionMessageType = 53;
constexpr uint8_t kOptionParameters = 55;
constexpr uint8_t kOptionVendorClass = 60;
constexpr uint8_t kInform = 8;
constexpr uint8_t kAcknowledgement = 5;
constexpr uint8_t kRequestOp = 1;
constexpr uint8_t kReplyOp = 2;
// What one answer may hold; the rest of a longer datagram is cut off.
constexpr size_t kLargestAnswer = 1024;

std::vector<uint8_t> kxadBytesOf(std::string_view text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Whether the value is the same number of leading bytes of the banner.
bool kxadBannerStartsWith(std::string_view banner, const std::vector<uint8_t>& value)
{
    return value.size() <= banner.size() && std::equal(value.begin(), value.end(), banner.begin());
}

// A decimal integer with an optional sign, saturated to 32 bits; what follows the digits is
// ignored and no digits read as 0.
int32_t kxadDecimal(std::string_view text)
{
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        negative = text[at++] == '-';
    int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = std::min<int64_t>(value * 10 + (text[at] - '0'), int64_t(INT32_MAX) + 1);
    value = negative ? -value : value;
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// "host:port", "host/...", "[v6]:port": the host up to ":", "/" or the end (a bracketed
// literal whole), the port the digits after ":" (-1 without one).
void kxadReadProxyInfo(std::string_view text, KxadProxyRecord& record)
{
    size_t hostEnd = 0;
    if (!text.empty() && text[0] == '[') {
        size_t close = text.find(']');
        hostEnd = close == std::string_view::npos ? text.size() : close + 1;
    } else {
        hostEnd = std::min(text.find(':'), text.find('/'));
        hostEnd = std::min(hostEnd, text.size());
    }
    record.host = std::string(text.substr(0, hostEnd));
    record.port = -1;
    if (hostEnd < text.size() && text[hostEnd] == ':') {
        std::string_view digits = text.substr(hostEnd + 1);
        record.port = digits.empty() || digits[0] < '0' || digits[0] > '9' ? 0 : kxadDecimal(digits);
    }
}

} // namespace

KxadMessage::KxadMessage(uint8_t op, uint32_t transactionId)
{
    m_header[0] = op;
    m_header[4] = uint8_t(transactionId >> 24);
    m_header[5] = uint8_t(transactionId >> 16);
    m_header[6] = uint8_t(transactionId >> 8);
    m_header[7] = uint8_t(transactionId);
    addOption(kOptionVendorClass, kxadBytesOf(kKxadBanner));
    addOption(kEnd, {});
}

uint32_t KxadMessage::transactionId() const
{
    return uint32_t(m_header[4]) << 24 | uint32_t(m_header[5]) << 16 | uint32_t(m_header[6]) << 8 | m_header[7];
}

void KxadMessage::addOption(uint8_t code, const std::vector<uint8_t>& value)
{
    KxadOption option { code, code == kPad || code == kEnd ? std::vector<uint8_t>() : value };
    if (option.value.size() > 255)
        option.value.resize(255);
    auto at = m_options.end();
    if (code != kPad) {
        for (auto it = m_options.begin(); it != m_options.end(); ++it) {
            if (it->code > code) {
                at = it;
                break;
            }
            if (it->code == code) {
                at = it + 1;
                break;
            }
        }
    }
    m_options.insert(at, std::move(option));
}

const KxadOption* KxadMessage::findOption(uint8_t code) const
{
    for (const KxadOption& option : m_options) {
        if (option.code == code)
            return &option;
    }
    return nullptr;
}

std::vector<uint8_t> KxadMessage::serialize() const
{
    std::vector<uint8_t> out(m_header.begin(), m_header.end());
    out.insert(out.end(), std::begin(kKxadCookie), std::end(kKxadCookie));
    for (const KxadOption& option : m_options) {
        out.push_back(option.code);
        if (option.code == kPad || option.code == kEnd)
            continue;
        out.push_back(uint8_t(option.value.size()));
        out.insert(out.end(), option.value.begin(), option.value.end());
    }
    return out;
}

bool KxadMessage::parse(const uint8_t* bytes, size_t length)
{
    m_options.clear();
    if (length < kMinimumSize || !std::equal(std::begin(kKxadCookie), std::end(kKxadCookie), bytes + kHeaderSize))
        return false;
    std::copy(bytes, bytes + kHeaderSize, m_header.begin());
    size_t at = kMinimumSize;
    while (at < length) {
        uint8_t code = bytes[at++];
        if (code == kPad || code == kEnd) {
            addOption(code, {});
            continue;
        }
        if (at >= length)
            return false;
        size_t valueLength = bytes[at++];
        if (!valueLength || valueLength > length - at)
            return false;
        addOption(code, std::vector<uint8_t>(bytes + at, bytes + at + valueLength));
        at += valueLength;
    }
    return true;
}

KxadMessage makeKxadRequest(int32_t clockMilliseconds, int32_t zone, const std::string& uri)
{
    KxadMessage request(kRequestOp, uint32_t(foundation::integerNoise(clockMilliseconds)));
    request.addOption(kOptionMessageType, { kInform });
    request.addOption(kOptionParameters, { kOptionVendor });
    std::string query = "tag=kxadreq;timestamp=" + std::to_string(clockMilliseconds) + ";zone=" + std::to_string(zone)
        + ";uri=" + uri;
    request.addOption(kOptionVendor, kxadBytesOf(std::string_view(query).substr(0, 255)));
    return request;
}

std::optional<KxadProxyRecord> readKxadAnswer(const uint8_t* bytes, size_t length, uint32_t transactionId)
{
    KxadMessage answer;
    if (!answer.parse(bytes, length) || answer.transactionId() != transactionId)
        return std::nullopt;
    const KxadOption* vendorClass = answer.findOption(kOptionVendorClass);
    if (!vendorClass
        || !(kxadBannerStartsWith(kKxadBanner, vendorClass->value)
            || kxadBannerStartsWith(kKxadOlderBanner, vendorClass->value)))
        return std::nullopt;
    const KxadOption* type = answer.findOption(kOptionMessageType);
    const KxadOption* vendor = answer.findOption(kOptionVendor);
    if (answer.op() != kReplyOp || !type || type->value.size() != 1 || type->value[0] != kAcknowledgement || !vendor
        || vendor->value.empty())
        return std::nullopt;
    std::string_view text(reinterpret_cast<const char*>(vendor->value.data()), vendor->value.size());
    constexpr std::string_view tag = "tag=kxadresp;";
    if (text.substr(0, tag.size()) != tag)
        return std::nullopt;
    KxadProxyRecord record;
    text.remove_prefix(tag.size());
    while (!text.empty()) {
        size_t end = std::min(text.find(';'), text.size());
        std::string_view pair = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        size_t equals = pair.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::string_view key = pair.substr(0, equals);
        std::string_view value = pair.substr(equals + 1);
        if (key == "proxyinfo")
            kxadReadProxyInfo(value, record);
        else if (key == "timestamp")
            record.timestamp = kxadDecimal(value);
        else if (key == "wait")
            record.wait = kxadDecimal(value);
        else if (key == "affinity")
            record.affinity = kxadDecimal(value);
        else
            record.extraPairs.emplace_back(std::string(key), std::string(value));
    }
    if (record.host.empty() || record.port == 0)
        return std::nullopt;
    return record;
}

const KxadProxyRecord* chooseKxadProxy(const std::vector<KxadProxyRecord>& records, int32_t clockMilliseconds)
{
    bool laterWinsTies = foundation::integerNoise(clockMilliseconds) & 1;
    const KxadProxyRecord* chosen = nullptr;
    for (const KxadProxyRecord& record : records) {
        if (!chosen || record.affinity < chosen->affinity || (record.affinity == chosen->affinity && laterWinsTies))
            chosen = &record;
    }
    return chosen;
}

void KxadDiscovery::query(
    int32_t port, const std::string& uri, int32_t zone, int32_t waitMilliseconds, int32_t clockMilliseconds)
{
    KxadMessage made = makeKxadRequest(clockMilliseconds, zone, uri);
    std::vector<uint8_t> request = made.serialize();
    foundation::PlatformDatagramSocket ipv4;
    foundation::PlatformDatagramSocket ipv6;
    std::vector<foundation::PlatformDatagramSocket*> listening;
    if (ipv4.sendDiscovery(request.data(), request.size(), port, AF_INET) == int(request.size()))
        listening.push_back(&ipv4);
    if (ipv6.sendDiscovery(request.data(), request.size(), port, AF_INET6) == int(request.size()))
        listening.push_back(&ipv6);
    collectAnswers(listening, made.transactionId(), waitMilliseconds);
}

void KxadDiscovery::queryTo(const std::vector<foundation::SocketAddress>& targets, const std::string& uri, int32_t zone,
    int32_t waitMilliseconds, int32_t clockMilliseconds)
{
    KxadMessage made = makeKxadRequest(clockMilliseconds, zone, uri);
    std::vector<uint8_t> request = made.serialize();
    std::vector<std::unique_ptr<foundation::PlatformDatagramSocket>> sockets;
    std::vector<foundation::PlatformDatagramSocket*> listening;
    for (const foundation::SocketAddress& target : targets) {
        auto socket = std::make_unique<foundation::PlatformDatagramSocket>();
        if (!socket->open(target.family())
            || socket->sendTo(request.data(), request.size(), target) != int(request.size()))
            continue;
        listening.push_back(socket.get());
        sockets.push_back(std::move(socket));
    }
    collectAnswers(listening, made.transactionId(), waitMilliseconds);
}

// Reads until the wait is over; the time always runs out, whoever answers. A socket whose
// read fails is read no more.
void KxadDiscovery::collectAnswers(
    std::vector<foundation::PlatformDatagramSocket*>& sockets, uint32_t transactionId, int32_t waitMilliseconds)
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(std::max(waitMilliseconds, 0));
    while (!sockets.empty()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            break;
        std::vector<pollfd> watched;
        for (foundation::PlatformDatagramSocket* socket : sockets)
            watched.push_back({ socket->descriptor(), POLLIN, 0 });
        if (poll(watched.data(), watched.size(), int(left)) <= 0)
            continue;
        for (size_t i = watched.size(); i-- > 0;) {
            if (!watched[i].revents)
                continue;
            uint8_t datagram[kLargestAnswer];
            foundation::SocketAddress from;
            int received = sockets[i]->receiveFrom(datagram, sizeof(datagram), from);
            if (received < 1) {
                sockets.erase(sockets.begin() + long(i));
                continue;
            }
            // Read first: anything but an answer to this request goes without a reply.
            std::optional<KxadProxyRecord> record = readKxadAnswer(datagram, size_t(received), transactionId);
            if (!record)
                continue;
            // The proxy hears that its answer arrived.
            const uint8_t zero = 0;
            sockets[i]->sendTo(&zero, 1, from);
            m_answers.push_back(std::move(*record));
        }
    }
}

const KxadProxyRecord* KxadDiscovery::best(int32_t clockMilliseconds) const
{
    return chooseKxadProxy(m_answers, clockMilliseconds);
}

} // namespace netconn
