#pragma once

#include <cstdint>
#include <type_traits>

namespace glimt::bitmap {

// The process-wide 64-bit guard cookie, random and fixed for the life of the process.
uint64_t guardCookie();

// Stops the process at once: a guarded field whose check word disagrees means the memory
// of a bitmap has been overwritten, and going on would read or write through it.
[[noreturn]] void abortOnGuardMismatch();

// A value kept twice: plainly, and widened to 64 bits XOR the guard cookie. Every read
// compares the two. Signed values are sign-extended, unsigned ones zero-extended and
// pointers taken as they are.
template <typename T>
class Guarded {
public:
    Guarded() { set(T {}); }
    explicit Guarded(T value) { set(value); }

    void set(T value)
    {
        m_value = value;
        m_check = widen(value) ^ guardCookie();
    }
    T get() const
    {
        if ((widen(m_value) ^ guardCookie()) != m_check) [[unlikely]]
            abortOnGuardMismatch();
        return m_value;
    }
    operator T() const { return get(); }
    Guarded& operator=(T value)
    {
        set(value);
        return *this;
    }

    // Test hook: changes the plain value and leaves the check word, as a stray write would.
    void corruptForTesting(T value) { m_value = value; }

private:
    static uint64_t widen(T value)
    {
        if constexpr (std::is_pointer_v<T>)
            return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value));
        else if constexpr (std::is_signed_v<T>)
            return static_cast<uint64_t>(static_cast<int64_t>(value));
        else
            return static_cast<uint64_t>(value);
    }

    T m_value;
    uint64_t m_check;
};

} // namespace glimt::bitmap
