#pragma once

// The XML socket's wire form: text messages each ended by one zero byte. XMLSocketReceiver cuts
// the received bytes into messages and decodes their text; the other helpers check what a
// connect call asks for and frame what a send call writes.

#include "foundation/net/NetworkBuffers.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace netconn {

class XMLSocketReceiver {
public:
    // A peer that never sends the zero byte would otherwise grow one message until memory ran
    // out; past this the connection is closed.
    static constexpr size_t kMaxMessageBytes = 16 * 1024 * 1024;

    // The content version of the running code decides the decoding: below 6 a message's bytes
    // are its text; from 6 a UTF-16 byte-order mark selects UTF-16, else the text is UTF-8, or
    // in the system code page (codePage) when the player uses the code page.
    XMLSocketReceiver(int contentVersion, bool useCodepage, int codePage, size_t maxMessageBytes = kMaxMessageBytes);

    // Appends received bytes; each message they complete is appended to messages (UTF-8 from
    // content version 6). False, with the bytes of the unfinished message dropped, when a message
    // passed the limit: the caller closes the connection.
    bool receive(const uint8_t* bytes, size_t count, std::vector<std::string>& messages);

    size_t pendingBytes() const { return m_buffer.size(); }

private:
    std::string decode(const std::string& message) const;

    int m_contentVersion;
    bool m_useCodepage;
    int m_codePage;
    size_t m_maxMessageBytes;
    std::string m_buffer;
    // The unfinished message counts as network buffer memory.
    foundation::NetworkBufferShare m_pendingShare;
};

// Ports a connect call may ask for: 1 to 65535.
bool isValidXMLSocketPort(int64_t port);

// The connect time-out in milliseconds from the object's "timeout" property: 20000 when it is
// missing, else limited to 250..600000.
int32_t xmlSocketTimeout(bool present, int64_t requested);

// One message as send writes it: the texts one after the other, then one zero byte. A text stops
// at its own first zero byte, which would otherwise end the message early at the server.
std::string frameXMLSocketMessage(const std::vector<std::string>& texts);

} // namespace netconn
