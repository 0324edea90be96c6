#pragma once

#include <cstdint>

// The option elements of a DHCP message (the layout of RFC 2132): a code byte, and for codes 1
// to 254 a length byte and that many data bytes. Proxy auto-discovery reads a reply's options
// with it, one element a call, from byte 240 of the message to its end.
namespace glimt::render {

// One option element. A fresh record is code 255, length 0 and no data; the record owns its
// data buffer (exactly length bytes, no terminator).
struct DhcpOption {
    uint8_t code { 255 };
    uint8_t length { 0 };
    uint8_t* data { nullptr };

    DhcpOption() = default;
    ~DhcpOption();
    DhcpOption(const DhcpOption&) = delete;
    DhcpOption& operator=(const DhcpOption&) = delete;
};

// Cuts one element from the count bytes at cursor into option (a fresh record) and moves the
// cursor and the count past what it read. False when no whole element is there: a count of 0
// or less, a code without its length byte, a length of 0, or a length longer than what is
// left; the data buffer is made only once the element is known to fit, and no byte beyond
// count is read.
bool readTypedElement(DhcpOption& option, const uint8_t*& cursor, int32_t& count);

} // namespace glimt::render
