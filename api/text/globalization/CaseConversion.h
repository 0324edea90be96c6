#pragma once

#include "api/text/globalization/GlobalizationStatus.h"

#include <cstdint>

namespace apitext {

struct LocalePair;

enum class CaseDirection { Lower, Upper };

// The text (up to its first NUL within length) in lower or upper case by the rules of the
// pair's actual locale, NUL-terminated; returns its length plus one. Capacity 0 only
// measures; a smaller capacity than the result needs gives 13.
int32_t convertCase(const LocalePair* pair, char16_t* output, int32_t capacity, const char16_t* text, int32_t length,
    GlobalizationStatus* status, CaseDirection direction);

} // namespace apitext
