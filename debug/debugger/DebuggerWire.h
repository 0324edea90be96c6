#pragma once

#include "debug/debugger/DataRecorder.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace debugger {

// The bounded reader of one inbound message: integers little-endian, strings up to their 0 byte.
// A read past the end marks the reader failed and yields 0 (or no string); so does every later
// read, so a handler of a short message goes on with zero values and never reads out of bounds.
class MessageReader {
public:
    MessageReader(const uint8_t* bytes, size_t length)
        : m_bytes(bytes)
        , m_length(length)
    {
    }

    uint8_t readU8() { return uint8_t(readLittleEndian(1)); }
    uint16_t readU16() { return uint16_t(readLittleEndian(2)); }
    uint32_t readU32() { return uint32_t(readLittleEndian(4)); }
    uint64_t readU64() { return readLittleEndian(8); }
    double readDouble();
    // The text up to its 0 byte; nothing when no 0 byte ends it within the message.
    std::optional<std::string> readString();
    // The text, empty when absent.
    std::string readText() { return readString().value_or(std::string()); }
    // The next n bytes; nothing when fewer remain (they are then all taken).
    bool skip(size_t n);

    bool failed() const { return m_failed; }
    size_t remaining() const { return m_failed ? 0 : m_length - m_position; }

private:
    uint64_t readLittleEndian(size_t size);

    const uint8_t* m_bytes;
    size_t m_length;
    size_t m_position { 0 };
    bool m_failed { false };
};

// The largest frame body either side accepts. A longer length word is taken as a broken peer:
// waiting for it would hold the connection's memory for ever.
constexpr uint32_t kMaximumFrameBody = 16 * 1024 * 1024;

// Cuts an inbound byte stream into frames: a u32 body length, then the type and the body. Each
// frame is handed on from its type word, as one block of 4 + body length bytes.
class FrameAssembler {
public:
    using FrameSink = std::function<void(std::vector<uint8_t>&& frame)>;

    // Appends the bytes and hands on every frame now complete, in order. False when a length
    // word is past the limit: the stream is then broken and nothing more is taken.
    bool append(const uint8_t* bytes, size_t length, const FrameSink& sink);
    // Bytes of a frame not yet complete.
    int32_t pending() const { return m_buffer.length(); }
    bool broken() const { return m_broken; }

private:
    DataRecorder m_buffer;
    bool m_broken { false };
};

// Outbound message types, player to debugger.
namespace outbound {
constexpr uint32_t Status = 0;
constexpr uint32_t FocusProperty = 1;
constexpr uint32_t PlayerEnding = 2;
constexpr uint32_t ObjectCreated = 3;
constexpr uint32_t ObjectDeleted = 4;
constexpr uint32_t Trace = 5;
constexpr uint32_t RecursionLimit = 7;
constexpr uint32_t LevelLimit = 9;
constexpr uint32_t VariableText = 10;
constexpr uint32_t VariableDeleted = 11;
constexpr uint32_t Parameter = 12;
constexpr uint32_t ClipRegistered = 13;
constexpr uint32_t Script = 14;
constexpr uint32_t InitialStateEnd = 15;
constexpr uint32_t Stopped = 16;
constexpr uint32_t RunFinished = 17;
constexpr uint32_t Breakpoints = 19;
constexpr uint32_t ScriptList = 20;
constexpr uint32_t ScriptGone = 21;
constexpr uint32_t BreakpointsRemoved = 22;
constexpr uint32_t DebugInfoMismatch = 23;
constexpr uint32_t LoadFailed = 24;
constexpr uint32_t Suspended = 25;
constexpr uint32_t SessionStart = 26;
constexpr uint32_t CallStack = 27;
constexpr uint32_t VariableValue = 28;
constexpr uint32_t Squelch = 29;
constexpr uint32_t Variables = 30;
constexpr uint32_t FrameVariables = 31;
constexpr uint32_t Option = 32;
constexpr uint32_t Watch = 33;
constexpr uint32_t MovieFile = 34;
constexpr uint32_t DebugInfo = 35;
constexpr uint32_t Exception = 36;
constexpr uint32_t BreakReason = 40;
constexpr uint32_t IndexAnswer = 41;
constexpr uint32_t MovieInfo = 42;
constexpr uint32_t ConstantPool = 43;
constexpr uint32_t FunctionInfo = 45;
constexpr uint32_t CallResult = 54;
constexpr uint32_t WideWatch = 55;
constexpr uint32_t CaughtExceptions = 56;
constexpr uint32_t OperatorResult = 57;
constexpr uint32_t PlayerAnnounce = 58;
constexpr uint32_t WorkerEnding = 59;
constexpr uint32_t PlayerList = 60;
constexpr uint32_t PlayerSelected = 61;
constexpr uint32_t Selection = 62;
} // namespace outbound

// Inbound message types, debugger to player.
namespace inbound {
constexpr uint32_t ZoomIn = 0;
constexpr uint32_t ZoomOut = 1;
constexpr uint32_t ActualSize = 2;
constexpr uint32_t ShowAll = 3;
constexpr uint32_t SetQuality = 4;
constexpr uint32_t TogglePlay = 5;
constexpr uint32_t ToggleLoop = 6;
constexpr uint32_t Rewind = 7;
constexpr uint32_t Forward = 8;
constexpr uint32_t Back = 9;
constexpr uint32_t SetVariable = 11;
constexpr uint32_t SetProperty = 12;
constexpr uint32_t EndSession = 13;
constexpr uint32_t Focus = 14;
constexpr uint32_t Continue = 15;
constexpr uint32_t Stop = 16;
constexpr uint32_t SetBreakpoint = 17;
constexpr uint32_t ClearBreakpoint = 18;
constexpr uint32_t ClearAllBreakpoints = 19;
constexpr uint32_t StepOver = 20;
constexpr uint32_t StepInto = 21;
constexpr uint32_t StepOut = 22;
constexpr uint32_t Resume = 23;
constexpr uint32_t SetSquelch = 24;
constexpr uint32_t GetVariable = 25;
constexpr uint32_t GetFrame = 26;
constexpr uint32_t GetOption = 27;
constexpr uint32_t SetOption = 28;
constexpr uint32_t AddWatch = 29;
constexpr uint32_t RemoveWatch = 30;
constexpr uint32_t ResumeStepping = 31;
constexpr uint32_t GetMovieFile = 32;
constexpr uint32_t GetDebugInfo = 33;
constexpr uint32_t GetVariableWithGetters = 34;
constexpr uint32_t GetBreakReason = 35;
constexpr uint32_t IndexRequest = 36;
constexpr uint32_t IndexRequestWithData = 37;
constexpr uint32_t GetMovieInfo = 38;
constexpr uint32_t GetConstantPool = 39;
constexpr uint32_t GetFunctionInfo = 40;
constexpr uint32_t CallFunction = 48;
constexpr uint32_t AddWideWatch = 49;
constexpr uint32_t RemoveWideWatch = 50;
constexpr uint32_t SetCaughtExceptions = 51;
constexpr uint32_t EvaluateOperator = 52;
constexpr uint32_t ListPlayers = 53;
constexpr uint32_t SelectPlayer = 54;
} // namespace inbound

} // namespace debugger
