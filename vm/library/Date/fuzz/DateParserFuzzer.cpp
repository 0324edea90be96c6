// The date string parser and the text forms on any input: the bytes are read as UTF-16 code
// units; every time value parsed is formatted back. Nothing may crash or read out of bounds.

#include "vm/library/Date/internal/DateArithmetic.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(char16_t(data[i] | (data[i + 1] << 8)));
    const pondrak::date::TimeZone& zone = pondrak::date::systemTimeZone();
    double t = pondrak::date::timeClip(pondrak::date::parse(text, zone));
    for (int form = 0; form < 7; ++form)
        pondrak::date::format(t, form, zone);
    return 0;
}
