#pragma once

#include "debug/telemetry/Amf3Composites.h"

#include <cstdio>
#include <unistd.h>
#include <string>
#include <vector>

namespace telemetry::testing {

// A context with tables of its own, as a session makes one.
struct TestContext {
    Amf3WriteReferences writeReferences;
    Amf3ReadReferences readReferences;
    Amf3ClassRegistry registry;
    Amf3Context context { &writeReferences, &readReferences, &registry };
};

// A writer that keeps every byte and, like the session's, forgets objects after each value.
class CaptureOutput : public Amf3Output {
public:
    explicit CaptureOutput(Amf3Context* context)
        : Amf3Output(context)
    {
    }
    void write(const uint8_t* bytes, size_t length) override { this->bytes.insert(this->bytes.end(), bytes, bytes + length); }
    void valueComplete() override { outputContext()->writeReferences->clearObjects(); }
    std::vector<uint8_t> bytes;
};

// A reader over a fixed block of bytes.
class BytesInput : public Amf3Input {
public:
    BytesInput(Amf3Context* context, std::vector<uint8_t> bytes)
        : Amf3Input(context)
        , m_bytes(std::move(bytes))
    {
    }
    bool read(uint8_t* out, size_t length) override
    {
        if (length > available())
            return false;
        std::copy(m_bytes.begin() + long(m_position), m_bytes.begin() + long(m_position + length), out);
        m_position += length;
        return true;
    }
    uint32_t available() const override { return uint32_t(m_bytes.size() - m_position); }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_position { 0 };
};

// "0A 23 0D" with quoted texts spelled out: "06 07 \"3,2\"".
inline std::vector<uint8_t> bytesOf(const std::string& spelled)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < spelled.size();) {
        char c = spelled[i];
        if (c == ' ') {
            ++i;
        } else if (c == '"') {
            size_t end = spelled.find('"', i + 1);
            bytes.insert(bytes.end(), spelled.begin() + long(i + 1), spelled.begin() + long(end));
            i = end + 1;
        } else {
            bytes.push_back(uint8_t(std::stoul(spelled.substr(i, 2), nullptr, 16)));
            i += 2;
        }
    }
    return bytes;
}

// The system's Python: a version manager's wrapper earlier on PATH costs seconds per start.
inline std::string pythonCommand(const std::string& arguments)
{
    return std::string(access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3 " : "python3 ") + arguments;
}

inline std::string hexOf(const std::vector<uint8_t>& bytes)
{
    std::string text;
    char byte[4];
    for (uint8_t b : bytes) {
        snprintf(byte, sizeof byte, text.empty() ? "%02X" : " %02X", b);
        text += byte;
    }
    return text;
}

} // namespace telemetry::testing
