#pragma once

// Events that transport and peer-to-peer threads produce for a net connection and that the main
// thread delivers as status events, in a queue under its own lock.

#include "foundation/text/GlimtString.h"
#include "foundation/threads/PlatformThreads.h"

#include <cstdint>
#include <cstdlib>

namespace grumel {
class GCWeakRef;
}

class NetConnection;

namespace netconn {

// The record's target engines are kept as opaque pointers: their owners read them on delivery.
struct NetEventRecord {
    // A payload its deliverer did not take (by clearing the field) goes with the record, so that
    // clearing a queue loses no memory.
    ~NetEventRecord() { std::free(payload); }

    uint32_t kind { 0 };
    void* stream { nullptr };
    grumel::GCWeakRef* streamObjectRef { nullptr };
    void* group { nullptr };
    // Null makes delivery skip the record.
    NetConnection* connection { nullptr };
    foundation::GlimtString code;
    foundation::GlimtString level;
    foundation::GlimtString name;
    foundation::GlimtString peer;
    foundation::GlimtString text;
    bool fromLocal { false };
    int32_t requestId { 0 };
    double index { 0 };
    foundation::GlimtString neighbor;
    // AMF bytes from the system allocator; the deliverer frees them.
    uint8_t* payload { nullptr };
    uint32_t payloadLength { 0 };
    // A null-terminated list of field names and their values.
    const char* names[3] {};
    int64_t values[3] {};
    NetEventRecord* next { nullptr };
};

class NetEventQueue {
public:
    NetEventQueue() = default;
    ~NetEventQueue() { clear(); }
    NetEventQueue(const NetEventQueue&) = delete;
    NetEventQueue& operator=(const NetEventQueue&) = delete;

    // Takes the record and appends it.
    void push(NetEventRecord*);
    // The oldest record, now the caller's, or null.
    NetEventRecord* pop();
    // Deletes every record.
    void clear();

private:
    NetEventRecord* m_head { nullptr };
    NetEventRecord* m_tail { nullptr };
    foundation::PlatformCriticalSection m_lock;
};

} // namespace netconn
