/*
 * Received bytes collect in a ring, whole AMF3 objects are read out of it, and answers leave
 * through a reply sink as response objects. append() fills the ring and calls the drain when it is
 * full; readRequest() either consumes complete values or puts the ring and the reference tables
 * back as they were. A request fills itself member by member as the reader names them, and a
 * command context answers it only if it has an id. Once m_failed is set, nothing here clears it.
 */
#include "debug/telemetry/TelemetryCommands.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace telemetry {

const Amf3StaticTraits& requestTraits()
{
    static const Amf3StaticTraits traits(".request", { "method", "params", "id" },
                                         [](Amf3Context*) -> Amf3Object* { return new TelemetryRequest(); });
    return traits;
}

const Amf3StaticTraits& responseTraits()
{
    static const Amf3StaticTraits traits(".response", { "result", "error", "id" });
    return traits;
}

const Amf3StaticTraits& errorTraits()
{
    static const Amf3StaticTraits traits(".error", { "code", "message", "data" });
    return traits;
}

// Members may come in whatever order the sender's class lists them. A double id is clamped before
// the cast, which would be undefined out of range: 7.9 gives 7 and 3e9 gives 2147483647. NaN or
// another type counts as no id, so the request gets no answer.
bool TelemetryRequest::readSealedMember(Amf3Input& input, const std::string& name)
{
    if (name == "params") {
        Amf3RecordedArray* params = nullptr;
        if (!input.readArray(&params))
            return false;
        m_params.reset(params);
        return true;
    }
    // An unknown member fails the read before its value is consumed.
    if (name != "method" && name != "id")
        return false;
    Amf3Value value;
    if (!input.readValue(&value))
        return false;
    if (name == "method") {
        m_hasMethod = value.type() == kAmf3String;
        m_method = m_hasMethod ? value.asText() : std::string();
    } else if (value.type() == kAmf3Integer) {
        m_id = value.asInt();
        m_hasId = true;
    } else if (value.type() == kAmf3Double && !std::isnan(value.asDouble())) {
        // A double id is truncated to an integer.
        m_id = int32_t(std::clamp(std::trunc(value.asDouble()), -2147483648.0, 2147483647.0));
        m_hasId = true;
    } else {
        m_hasId = false;
    }
    return true;
}

Amf3Value TelemetryRequest::firstParameter() const
{
    return m_params ? m_params->denseValue(0) : Amf3Value();
}

void TelemetryError::writeSealedMembers(Amf3Output& output) const
{
    // Values are matched to names by position, so this order must stay that of errorTraits():
    // code, message, data.
    output.writeInt(m_code);
    output.writeText(m_message);
    output.writeText(nullptr);
}

void TelemetryResponse::writeSealedMembers(Amf3Output& output) const
{
    output.writeValue(m_result.isEmpty() ? Amf3Value::null() : m_result);
    output.writeObject(m_error.get());
    output.writeInt(m_id);
}

TelemetryCommandContext::TelemetryCommandContext(TelemetryRequest* request, TelemetryReplySink* replies)
    : m_replies(replies)
{
    // reset() takes over a reference without adding one, so the context adds its own first and the
    // caller keeps the one it had.
    request->addRef();
    m_request.reset(request);
}

void TelemetryCommandContext::replyResult(const Amf3Value& result)
{
    if (!m_request->hasId())
        return;
    // The response lives in this stack frame, so the sink must be done with the pointer when
    // writeResponse() returns.
    TelemetryResponse response(result, nullptr, m_request->id());
    m_replies->writeResponse(&response);
}

void TelemetryCommandContext::replyError(int32_t code, const char* message)
{
    if (!m_request->hasId())
        return;
    TelemetryResponse response(Amf3Value::null(), Amf3Ref<TelemetryError>(new TelemetryError(code, message)), m_request->id());
    m_replies->writeResponse(&response);
}

TelemetryInputBuffer::TelemetryInputBuffer(Amf3Context* context, TelemetryInputDrain* drain, uint32_t capacity)
    : Amf3Input(context)
    , m_capacity(capacity)
    , m_data(new uint8_t[capacity])
    , m_drain(drain)
{
}

// All or nothing: a short ring is left untouched. With capacity 8 and read position 6, five bytes
// come as two from the end and three from the start, and the position becomes 3.
bool TelemetryInputBuffer::read(uint8_t* bytes, size_t length)
{
    if (length > m_used)
        return false;
    size_t first = std::min<size_t>(length, m_capacity - m_readPosition);
    std::memcpy(bytes, m_data.get() + m_readPosition, first);
    std::memcpy(bytes + first, m_data.get(), length - first);
    m_readPosition = uint32_t((m_readPosition + length) % m_capacity);
    m_used -= uint32_t(length);
    return true;
}

size_t TelemetryInputBuffer::copyIn(const uint8_t* bytes, size_t length)
{
    // Equal positions can mean empty or full; only m_used tells them apart.
    size_t count = std::min<size_t>(length, m_capacity - m_used);
    size_t first = std::min<size_t>(count, m_capacity - m_writePosition);
    std::memcpy(m_data.get() + m_writePosition, bytes, first);
    std::memcpy(m_data.get(), bytes + first, count - first);
    m_writePosition = uint32_t((m_writePosition + count) % m_capacity);
    m_used += uint32_t(count);
    return count;
}

void TelemetryInputBuffer::append(const uint8_t* bytes, size_t length)
{
    size_t copied = copyIn(bytes, length);
    while (copied < length) {
        m_drain->drainInput();
        if (m_failed || m_used == m_capacity) {
            // Nothing could be read out of a full ring: the rest is lost, and so is the stream.
            m_failed = true;
            return;
        }
        copied += copyIn(bytes + copied, length - copied);
    }
}

bool TelemetryInputBuffer::readRequest(Amf3ClassObject** object)
{
    *object = nullptr;
    Amf3ReadReferences* references = inputContext()->readReferences;
    references->mark();
    m_savedReadPosition = m_readPosition;
    m_savedUsed = m_used;
    bool committed = false;
    while (!m_failed && !*object) {
        bool isObject = peekMarker() == kAmf3Object;
        Amf3ClassObject* read = nullptr;
        bool ok = !error() && (isObject ? readObject(&read) : skipValue());
        if (ok) {
            references->mark();
            m_savedReadPosition = m_readPosition;
            m_savedUsed = m_used;
            committed = true;
            *object = read;
        } else {
            // The unfinished value will be read again from its first byte, so table entries it
            // added must go too, or later reference indexes would be shifted.
            references->rollBack();
            m_readPosition = m_savedReadPosition;
            m_used = m_savedUsed;
            if (error() == kAmf3Malformed || error() == kAmf3OutOfMemory)
                m_failed = true;
        }
        references->clearObjects();
        if (!ok)
            break;
    }
    // A ring full of one unfinished value can never complete it, so it is enlarged here; append()
    // then finds room and goes on.
    if (!committed && !m_failed && m_used == m_capacity)
        grow();
    // Running out of bytes is only a pause, so the error is cleared for the next attempt.
    if (!m_failed)
        clearError();
    return *object != nullptr;
}

void TelemetryInputBuffer::grow()
{
    if (m_capacity > kMaximumCapacity / 2) {
        m_failed = true;
        return;
    }
    uint32_t capacity = m_capacity * 2;
    std::unique_ptr<uint8_t[]> data(new uint8_t[capacity]);
    uint32_t count = m_used;
    // read() still needs the old capacity to unwrap the bytes, and it changes m_used, hence the
    // saved count and the order of these steps.
    read(data.get(), count);
    m_data.swap(data);
    m_capacity = capacity;
    m_readPosition = 0;
    m_writePosition = count;
    m_used = count;
}

} // namespace telemetry
