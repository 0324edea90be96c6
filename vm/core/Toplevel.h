#pragma once

#include <cstdint>

namespace pondrak {

// What the collections need of the toplevel: throwing a script Error by number. The
// toplevel's error throwers never return; the error travels to the innermost exception
// frame.
class Toplevel {
public:
    [[noreturn]] virtual void throwError(int32_t errorId) = 0;

protected:
    ~Toplevel() = default;
};

// Errors the collections throw.
constexpr int32_t kOutOfMemoryError = 1000;

} // namespace pondrak
