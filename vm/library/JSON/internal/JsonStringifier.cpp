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

} // namespace pondrak::json
