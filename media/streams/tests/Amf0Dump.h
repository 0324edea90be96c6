/*
 * Reads the bytes by recursive descent: message() calls value() until the bytes end, and value()
 * and members() call each other for nested objects. They share one cursor and one failure flag,
 * which is never set back, so a bad byte deep inside stops every enclosing loop and the text so
 * far is kept. The cursor isn't rewound either, so an object gives its text only once.
 */
#pragma once

// AMF0 messages as short text, for comparing with what a test expects: numbers as they print,
// strings quoted, objects {name:value,...}, ECMA arrays E{...}, strict arrays [..], AMF3 byte
// arrays bytes(n). Anything it cannot read ends the text with "!".

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace mp4test {

class Amf0Dump {
public:
    explicit Amf0Dump(const std::vector<uint8_t>& bytes)
        : m_bytes(bytes)
    {
    }

    // The handler and its array, with an AMF3 message's leading 0x00 shown as "amf3 ".
    std::string message()
    {
        std::ostringstream out;
        // 0 is also the AMF0 number marker, so a message that opens with a number would have its
        // marker taken for the AMF3 prefix.
        if (!m_bytes.empty() && m_bytes[0] == 0) {
            out << "amf3 ";
            m_at = 1;
        }
        // The separator test has to see the cursor after value() has moved it; C++17 evaluates the
        // operands of << from left to right.
        while (m_at < m_bytes.size() && m_ok)
            out << value() << (m_at < m_bytes.size() ? " " : "");
        if (!m_ok)
            out << "!";
        return out.str();
    }

private:
    uint64_t take(size_t n)
    {
        // m_at never passes the size, so the subtraction cannot wrap, whereas m_at + n could. On
        // failure the cursor jumps to the end, so later non-empty reads fail too.
        if (m_bytes.size() - m_at < n) {
            m_ok = false;
            m_at = m_bytes.size();
            return 0;
        }
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i)
            v = v << 8 | m_bytes[m_at++];
        return v;
    }
    std::string text(size_t n)
    {
        if (m_bytes.size() - m_at < n) {
            m_ok = false;
            m_at = m_bytes.size();
            return {};
        }
        std::string s(reinterpret_cast<const char*>(m_bytes.data() + m_at), n);
        m_at += n;
        return s;
    }
    std::string members()
    {
        std::string s;
        for (bool first = true; m_ok;) {
            std::string name = text(take(2));
            // An object ends with an empty name followed by 9; an empty name before another marker
            // is an ordinary member. A lone byte 3 gives "{:}!": the name comes back empty,
            // value() fails and the loop stops.
            if (name.empty() && m_at < m_bytes.size() && m_bytes[m_at] == 9) {
                ++m_at;
                break;
            }
            s += (first ? "" : ",") + name + ":" + value();
            first = false;
        }
        return s;
    }
    std::string value()
    {
        uint8_t marker = uint8_t(take(1));
        if (!m_ok)
            return {};
        switch (marker) {
        case 0: {
            uint64_t bits = take(8);
            double d;
            // take() has already put the big-endian bytes into an integer, so copying its bits
            // gives the right double on any host whose integers and doubles share a byte order.
            std::memcpy(&d, &bits, sizeof d);
            std::ostringstream out;
            out.precision(12);
            out << d;
            return out.str();
        }
        case 1:
            return take(1) ? "true" : "false";
        case 2:
            return "\"" + text(take(2)) + "\"";
        case 12:
            return "L\"" + text(take(4)) + "\"";
        case 3:
            return "{" + members() + "}";
        case 5:
            return "null";
        case 8:
            // The ECMA array's count is skipped because the end marker closes the list.
            take(4);
            return "E{" + members() + "}";
        case 10: {
            uint64_t count = take(4);
            std::string s = "[";
            // The count comes from the input and may be huge; m_ok ends the loop once the bytes
            // run out.
            for (uint64_t i = 0; i < count && m_ok; ++i)
                s += (i ? "," : "") + value();
            return s + "]";
        }
        case 17: {
            if (take(1) != 0x0C) {
                m_ok = false;
                return {};
            }
            uint32_t u29 = 0;
            for (int i = 0; i < 4; ++i) {
                uint8_t byte = uint8_t(take(1));
                // The first three bytes give seven bits each and the fourth all eight, 29 in
                // total.
                if (i == 3) {
                    u29 = u29 << 8 | byte;
                    break;
                }
                u29 = u29 << 7 | (byte & 0x7F);
                if (!(byte & 0x80))
                    break;
            }
            // The low bit is a flag, not part of the length: 0x81 0x00 gives 128, so 64 bytes
            // follow.
            size_t length = u29 >> 1;
            // Called only to step over the payload and to fail if it is cut short.
            text(length);
            return "bytes(" + std::to_string(length) + ")";
        }
        default:
            m_ok = false;
            return {};
        }
    }

    // A reference, so the vector must outlive the dump.
    const std::vector<uint8_t>& m_bytes;
    size_t m_at { 0 };
    bool m_ok { true };
};

inline std::string dump(const std::vector<uint8_t>& bytes)
{
    return Amf0Dump(bytes).message();
}

} // namespace mp4test
