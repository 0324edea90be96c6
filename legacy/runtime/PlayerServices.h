#pragma once

#include <cstdint>

namespace legacy {

// The bug-compatibility level of a content version: 0 below 10, then version - 9 up to 35.
int compatibilityLevelForVersion(int32_t version);

// Whether the system code page mixes one- and two-byte characters (Japanese, Chinese, Korean), and
// whether a byte starts a two-byte character in it.
bool systemCodePageIsMultiByte();
bool isLeadByte(uint8_t byte);

// A piece of work that a background operation hands to the main thread (CorePlayer's message list).
class ASyncMessage {
public:
    virtual ~ASyncMessage() = default;
    virtual void run() = 0;
    // The background operation the message belongs to.
    virtual int32_t operationId() const = 0;
    ASyncMessage* next { nullptr };
};

} // namespace legacy
