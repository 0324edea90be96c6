#pragma once

#include <unicode/utypes.h>

#include <optional>
#include <string>

namespace platform {

// A text the platform writes into a caller's buffer, read by measuring first: read(buffer,
// capacity, error) returns the text's length.
template <typename Reader> std::optional<std::u16string> readIcuText(Reader read)
{
    UErrorCode error = U_ZERO_ERROR;
    int32_t length = read(nullptr, 0, &error);
    if (error != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(error))
        return std::nullopt;
    std::u16string text(static_cast<size_t>(length), u'\0');
    error = U_ZERO_ERROR;
    read(reinterpret_cast<UChar*>(text.data()), length, &error);
    if (U_FAILURE(error))
        return std::nullopt;
    return text;
}

} // namespace platform
