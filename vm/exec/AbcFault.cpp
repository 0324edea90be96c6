/*
 * Throws load faults as C++ exceptions, carrying either numbers or names, and turns a caught fault
 * into readable text.
 */
#include "vm/exec/AbcFault.h"

#include "vm/core/ErrorMessages.h"

namespace pondrak {

void raiseAbcFault(int32_t errorId, int64_t first, int64_t second)
{
    throw AbcFault { errorId, first, second, {}, {}, {} };
}

void raiseAbcFaultNamed(int32_t errorId, std::string name, std::string otherName, std::string thirdName)
{
    throw AbcFault { errorId, 0, 0, std::move(name), std::move(otherName), std::move(thirdName) };
}

std::string AbcFault::describe() const
{
    std::string text = errorClass() == AbcErrorClass::ReferenceError ? "ReferenceError" : "VerifyError";
    text += ": Error #" + std::to_string(errorId);
    const char* message
        = findErrorMessageUTF8(errorId, kErrorMessageNumbers, kErrorMessageTexts[0], kErrorMessageCount);
    if (!message)
        return text;
    text += ": ";
    // An empty name means the fault was raised with numbers, so "%1" becomes the decimal form of
    // first; the third argument has no number to fall back on.
    std::string arguments[3] = { name.empty() ? std::to_string(first) : name,
        otherName.empty() ? std::to_string(second) : otherName, thirdName };
    for (const char* c = message; *c; ++c) {
        // Looking at c[1] is valid even for a final '%', since it is then the terminating zero.
        // Such a '%', or one before another character as in "%4", is copied unchanged.
        if (c[0] == '%' && c[1] >= '1' && c[1] <= '3') {
            text += arguments[c[1] - '1'];
            ++c;
        } else {
            text += *c;
        }
    }
    return text;
}

} // namespace pondrak
