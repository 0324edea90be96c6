#include "vm/library/JSON/internal/JsonStringifier.h"

#include <cmath>

namespace pondrak::json {

std::string gapOfCount(double count)
{
    if (!(count >= 1))
        return std::string();
    return std::string(size_t(count < 10 ? std::floor(count) : 10), ' ');
}

std::u16string gapOfText(const std::u16string& text)
{
    return text.substr(0, 10);
}

namespace {

std::u16string unitsOfUtf8(std::string_view utf8)
{
    std::u16string units;
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    for (size_t i = 0; i < utf8.size();) {
        if (bytes[i] < 0x80)
            units.push_back(char16_t(bytes[i++]));
        else
            i += Utf8Text::appendCharacter(units, bytes + i, utf8.size() - i);
    }
    return units;
}

bool isAscii(std::string_view text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

void TextOutput::appendUtf8(std::string_view utf8)
{
    if (isAscii(utf8)) {
        append(utf8);
        return;
    }
    std::u16string units = unitsOfUtf8(utf8);
    for (char16_t unit : units) {
        if (unit > 0xFF && !m_wide)
            widen();
    }
    appendRun(units.data(), units.size());
}

void TextOutput::appendQuotedUtf8(std::string_view utf8)
{
    if (isAscii(utf8)) {
        appendQuotedUnits(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size());
        return;
    }
    std::u16string units = unitsOfUtf8(utf8);
    appendQuoted(units.data(), units.size());
}

} // namespace pondrak::json
