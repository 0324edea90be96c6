#pragma once

#include <string>
#include <vector>

namespace neturl {

// URL-encoded variables ("a=1&b=x%20y"), the text of query strings and form bodies.

struct URLVariable {
    std::string name;
    std::string value;
};

// "+" read as a space and each "%" with two hexadecimal digits (either case) as that byte; a
// "%" without them stays as it is. The bytes are UTF-8 as the text gave them.
std::string unescapeURLVariable(const std::string& text);
// Every byte that is no ASCII letter or digit written "%" and two upper-case hexadecimal digits.
std::string escapeURLVariable(const std::string& text);
// The pairs of the text split at every "&", each at its first "=", names and values unescaped.
// False at the first piece without "=" (the empty text is one such piece): the pairs before it
// are in out.
bool decodeURLVariables(const std::string& text, std::vector<URLVariable>& out);

} // namespace neturl
