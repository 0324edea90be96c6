#pragma once

#include "debug/telemetry/Amf3Composites.h"

#include <cstdint>
#include <memory>
#include <string>

namespace telemetry {

// The wire classes of commands: ".request" received, ".response" and ".error" sent.
const Amf3StaticTraits& requestTraits();
const Amf3StaticTraits& responseTraits();
const Amf3StaticTraits& errorTraits();

// A command from the profiler: its method, its parameters (an array whose dense values are the
// parameters) and its id, when it wants an answer.
class TelemetryRequest : public Amf3ClassObject {
public:
    const Amf3Traits* classDescription() const override { return &requestTraits(); }
    // A request is only read; it writes no members.
    void writeSealedMembers(Amf3Output&) const override { }
    bool readSealedMember(Amf3Input& input, const std::string& name) override;

    const std::string* method() const { return m_hasMethod ? &m_method : nullptr; }
    Amf3RecordedArray* params() const { return m_params.get(); }
    int32_t id() const { return m_id; }
    bool hasId() const { return m_hasId; }
    // The first dense value of the parameters; empty when there is none.
    Amf3Value firstParameter() const;

private:
    std::string m_method;
    bool m_hasMethod { false };
    Amf3Ref<Amf3RecordedArray> m_params;
    int32_t m_id { -1 };
    bool m_hasId { false };
};

// The ".error" member of a response.
class TelemetryError : public Amf3ClassObject {
public:
    TelemetryError(int32_t code, std::string message)
        : m_code(code)
        , m_message(std::move(message))
    {
    }
    const Amf3Traits* classDescription() const override { return &errorTraits(); }
    void writeSealedMembers(Amf3Output& output) const override;

private:
    int32_t m_code;
    std::string m_message;
};

// The answer to a request with an id: a result or an error.
class TelemetryResponse : public Amf3ClassObject {
public:
    TelemetryResponse(Amf3Value result, Amf3Ref<TelemetryError> error, int32_t id)
        : m_result(std::move(result))
        , m_error(std::move(error))
        , m_id(id)
    {
    }
    const Amf3Traits* classDescription() const override { return &responseTraits(); }
    void writeSealedMembers(Amf3Output& output) const override;

private:
    Amf3Value m_result;
    Amf3Ref<TelemetryError> m_error;
    int32_t m_id;
};

// Where the answers go: the session writes ".response" objects and drops anything else.
class TelemetryReplySink {
public:
    virtual ~TelemetryReplySink() = default;
    virtual void writeResponse(Amf3ClassObject* object) = 0;
};

// One request being handled, with the way to answer it.
class TelemetryCommandContext {
public:
    TelemetryCommandContext(TelemetryRequest* request, TelemetryReplySink* replies);
    TelemetryRequest& request() const { return *m_request; }
    // Answers only a request that carries an id.
    void replyResult(const Amf3Value& result);
    void replyError(int32_t code, const char* message);

private:
    Amf3Ref<TelemetryRequest> m_request;
    TelemetryReplySink* m_replies;
};

class TelemetryCommandHandler {
public:
    virtual ~TelemetryCommandHandler() = default;
    // True when the handler took the request.
    virtual bool handle(TelemetryCommandContext& context) = 0;
};

// Called when the input ring runs full: the session reads the requests it can.
class TelemetryInputDrain {
public:
    virtual ~TelemetryInputDrain() = default;
    virtual void drainInput() = 0;
};

// The ring that collects the profiler's bytes until whole requests can be read from it.
class TelemetryInputBuffer : public Amf3Input {
public:
    // A request that does not fit this many bytes is refused: the input fails.
    static constexpr uint32_t kMaximumCapacity = 16 * 1024 * 1024;

    TelemetryInputBuffer(Amf3Context* context, TelemetryInputDrain* drain, uint32_t capacity);
    bool read(uint8_t* bytes, size_t length) override;
    uint32_t available() const override { return m_used; }

    void append(const uint8_t* bytes, size_t length);
    // The next object, holding one reference; false when no whole object has arrived (values
    // that are not objects are read and dropped).
    bool readRequest(Amf3ClassObject** object);
    void grow();

    uint32_t capacity() const { return m_capacity; }
    bool failed() const { return m_failed; }

private:
    size_t copyIn(const uint8_t* bytes, size_t length);

    uint32_t m_capacity;
    uint32_t m_readPosition { 0 };
    uint32_t m_writePosition { 0 };
    std::unique_ptr<uint8_t[]> m_data;
    uint32_t m_used { 0 };
    TelemetryInputDrain* m_drain;
    uint32_t m_savedReadPosition { 0 };
    uint32_t m_savedUsed { 0 };
    bool m_failed { false };
};

} // namespace telemetry
