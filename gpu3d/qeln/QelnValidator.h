#pragma once

// Checks a shader bytecode program against its format, its register model and the limits of the
// context's level before anything else reads it. Every later stage (summary, rewriting, native
// accounting, translation) relies on a program having passed and checks nothing itself.

#include "gpu3d/qeln/QelnFormat.h"

#include <cstdint>
#include <string>

namespace glimt::gpu3d {

// How a recorded error fills its message's arguments.
enum class QelnErrorKind : uint8_t {
    None = 0,
    Program = 1, // %1 program kind, %2 token number.
    ProgramInteger = 2, // %1 program kind, %2 the integer, %3 token number.
    ProgramOpcode = 3, // %1 program kind, %2 opcode name, %3 token number.
    Plain = 4, // No arguments.
    Text = 5, // %1 a text given with the error.
    Operand = 6, // %1 program kind, %2 operand name, %3 token number, %4 the integer.
    Limit = 7, // %1 "vertex" or "fragment", %2 and %3 the two counts.
};

struct QelnError {
    QelnErrorKind kind { QelnErrorKind::None };
    int32_t id { 0 };
    int64_t integer { 0 };
    const char* opcodeName { "" };
    int64_t first { 0 };
    int64_t second { 0 };
    bool vertex { false };
    std::string text;
    // Where the error was found, for the message.
    const char* programKind { "" };
    const char* operandName { "" };
    uint32_t tokenNumber { 0 };
};

// What raises a recorded error in the script core: an Error with the id and the message. It
// does not return (the script's exception unwinds past the validation).
class QelnErrorThrower {
public:
    virtual ~QelnErrorThrower() = default;
    virtual void throwQelnError(int32_t id, const std::string& message) = 0;
};

class QelnValidationContext {
public:
    // `programKind` is what messages call the program ("vertex" or "fragment"), as the caller
    // names it. Without a thrower nothing is recorded: a failed check only returns false.
    QelnValidationContext(QelnErrorThrower* thrower, const char* programKind)
        : m_thrower(thrower)
        , m_programKind(programKind)
    {
    }

    void setDeferred(bool deferred) { m_deferred = deferred; }
    void setProgramKind(const char* kind) { m_programKind = kind; }
    void setOperandName(const char* name) { m_operandName = name; }
    void setTokenNumber(uint32_t number) { m_tokenNumber = number; }
    void setOpcodeName(const char* name) { m_opcodeName = name; }

    bool hasError() const { return m_error.kind != QelnErrorKind::None; }
    const QelnError& error() const { return m_error; }
    void clearError() { m_error = {}; }
    // The message of the recorded error with its arguments filled in.
    std::string message() const;

    // Records the first error of a program and raises it unless raising is deferred.
    void record(QelnErrorKind, int32_t id, int64_t integer = 0);
    void setTextError(int32_t id, std::string text);
    void setLimitError(int32_t id, int64_t supported, int64_t detected, bool vertex);
    // Throws the recorded error; nothing happens without one or without a thrower.
    void raise();

private:
    void raiseUnlessDeferred();

    QelnErrorThrower* m_thrower;
    const char* m_programKind;
    const char* m_operandName { "" };
    uint32_t m_tokenNumber { 0 };
    const char* m_opcodeName { "" };
    bool m_deferred { false };
    QelnError m_error;
};

// Operands are checked against the written components of the temporaries of the current branch.
using QelnWrittenMap = std::array<uint8_t, kQelnMaxTemporaries>;

// `internal` is true only for programs the rewriting passes produce, which may use their own
// register types. `level` is the context's validation level (qelnLevelForProfile).
bool validateQelnProgram(const uint8_t* program, size_t length, bool internal, int level,
    QelnValidationContext& context);

bool checkQelnSource(uint64_t operand, uint8_t sourceKind, QelnProgramType, bool internal,
    const QelnWrittenMap& written, const QelnLimits&, QelnValidationContext&, uint32_t version);
bool checkQelnRegister(uint8_t type, uint32_t index, QelnProgramType, const QelnLimits&, QelnValidationContext&);

// Replaces %1 to %4 in a message text.
std::string formatQelnMessage(const char* text, const std::string* arguments, size_t count);

} // namespace glimt::gpu3d
