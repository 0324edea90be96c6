/*
 * Turns short assembly text into QELN bytes and hands back what the validator made of them. A test
 * assembles with qelnFragment or qelnVertex and gives the bytes to validateForTest, which uses a
 * fresh context on each call. The recording thrower also serves tests that check when an error is
 * raised.
 */
#pragma once

// Runs the validator with a thrower that records, so that tests read the error it raised.

#include "gpu3d/qeln/QelnValidator.h"
#include "gpu3d/qeln/tests/QelnAssembler.h"

#include <string>
#include <vector>

namespace glimt::gpu3d::testing {

class RecordingThrower : public QelnErrorThrower {
public:
    void throwQelnError(int32_t id, const std::string& message) override
    {
        thrownId = id;
        thrownMessage = message;
    }
    int32_t thrownId { 0 };
    std::string thrownMessage;
};

struct QelnCheck {
    bool passed;
    int32_t id;
    std::string message;
};

inline QelnCheck validateForTest(const std::vector<uint8_t>& program, int level = 5, bool internal = false)
{
    RecordingThrower thrower;
    // Byte 6 is the program type; the size test keeps a shorter program from being read past its
    // end.
    const char* kind = program.size() > 6 && program[6] == 1 ? "fragment" : "vertex";
    QelnValidationContext context(&thrower, kind);
    // Deferred, the error stays in the context, which is where the result below is read from.
    context.setDeferred(true);
    bool passed = validateQelnProgram(program.data(), program.size(), internal, level, context);
    return { passed, context.error().id, context.message() };
}

inline std::vector<uint8_t> qelnFragment(const std::string& code, uint32_t version = 1)
{
    return QelnAssembler(QelnProgramType::Fragment, version).code(code).bytes();
}

inline std::vector<uint8_t> qelnVertex(const std::string& code, uint32_t version = 1)
{
    return QelnAssembler(QelnProgramType::Vertex, version).code(code).bytes();
}

} // namespace glimt::gpu3d::testing
