/*
 * Cuts a received byte stream into zero-ended messages and turns each into text, and builds such
 * messages for sending. receive keeps the unfinished tail in a buffer from one call to the next,
 * so a message may arrive in any number of pieces, and decode sees it only once it is whole. The
 * port and time-out helpers keep no state.
 */
#include "net/connections/xml/XMLSocketMessages.h"

#include "foundation/text/PlatformText.h"
#include "foundation/text/TextEncoding.h"
#include "gc/SystemAlloc.h"

#include <algorithm>
#include <cstring>

namespace netconn {

namespace {

constexpr int kUnicodeContentVersion = 6;
constexpr int32_t kDefaultTimeoutMs = 20000;
constexpr int32_t kMinimumTimeoutMs = 250;
constexpr int32_t kMaximumTimeoutMs = 600000;

// Takes a text of the runtime allocator.
std::string takeText(char* text)
{
    std::string result = text ? text : "";
    grumel::systemFree(text);
    return result;
}

// UTF-16 bytes after a byte-order mark; a last odd byte stands alone as the low byte of a unit.
std::string decodeUTF16(const std::string& bytes, bool bigEndian)
{
    std::vector<uint16_t> units;
    // Starts past the two mark bytes: FE FF 00 41 read big-endian gives the single unit 0x0041.
    for (size_t i = 2; i < bytes.size(); i += 2) {
        uint8_t a = uint8_t(bytes[i]);
        uint8_t b = i + 1 < bytes.size() ? uint8_t(bytes[i + 1]) : 0;
        if (i + 1 >= bytes.size())
            units.push_back(a);
        else
            units.push_back(bigEndian ? uint16_t(a << 8 | b) : uint16_t(b << 8 | a));
    }
    // The conversion is passed no length, so a zero unit has to end the text.
    units.push_back(0);
    return takeText(foundation::utf16ToNewUTF8(units.data(), false));
}

} // namespace

XMLSocketReceiver::XMLSocketReceiver(int contentVersion, bool useCodepage, int codePage, size_t maxMessageBytes)
    : m_contentVersion(contentVersion)
    , m_useCodepage(useCodepage)
    , m_codePage(codePage)
    , m_maxMessageBytes(maxMessageBytes)
{
}

bool XMLSocketReceiver::receive(const uint8_t* bytes, size_t count, std::vector<std::string>& messages)
{
    const uint8_t* end = bytes + count;
    while (bytes < end) {
        const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(bytes, 0, size_t(end - bytes)));
        const uint8_t* stop = zero ? zero : end;
        // Tested before the append, so the buffer never exceeds the limit; a message of exactly
        // the limit passes. Messages completed earlier in the same call stay in messages even when
        // this returns false.
        if (m_buffer.size() + size_t(stop - bytes) > m_maxMessageBytes) {
            m_buffer.clear();
            m_buffer.shrink_to_fit();
            m_pendingShare.set(0);
            return false;
        }
        m_buffer.append(reinterpret_cast<const char*>(bytes), size_t(stop - bytes));
        if (!zero)
            break;
        // Two zero bytes in a row deliver an empty message as well.
        messages.push_back(decode(m_buffer));
        m_buffer.clear();
        bytes = zero + 1;
    }
    m_pendingShare.set(m_buffer.size());
    return true;
}

std::string XMLSocketReceiver::decode(const std::string& message) const
{
    if (m_contentVersion < kUnicodeContentVersion)
        return message;
    // Tested ahead of the code page, so a mark wins even when m_useCodepage is set.
    if (message.size() >= 2) {
        uint8_t first = uint8_t(message[0]);
        uint8_t second = uint8_t(message[1]);
        if (first == 0xFE && second == 0xFF)
            return decodeUTF16(message, true);
        if (first == 0xFF && second == 0xFE)
            return decodeUTF16(message, false);
    }
    if (!m_useCodepage)
        return message;
    uint16_t* units = foundation::codePageToUTF16(message.c_str(), m_codePage);
    std::string text = takeText(foundation::utf16ToNewUTF8(units, false));
    grumel::systemFree(units);
    return text;
}

bool isValidXMLSocketPort(int64_t port)
{
    return port >= 1 && port <= 65535;
}

int32_t xmlSocketTimeout(bool present, int64_t requested)
{
    if (!present)
        return kDefaultTimeoutMs;
    // Clamped as 64 bits before narrowing, so 5000000000 becomes 600000 instead of wrapping.
    return int32_t(std::clamp<int64_t>(requested, kMinimumTimeoutMs, kMaximumTimeoutMs));
}

std::string frameXMLSocketMessage(const std::vector<std::string>& texts)
{
    std::string message;
    for (const std::string& text : texts)
        message.append(text.c_str());
    message.push_back('\0');
    return message;
}

} // namespace netconn
