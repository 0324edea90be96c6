#pragma once

namespace pondrak::test {

// What escaping as element content gives, interpreted (e4xEscapedElements of E4XScripts.gs) and
// compiled (aotToXMLString), for an element, a list, a text-only element and a string.
inline constexpr const char* kEscapedElements = "<a x=\"1\">\n  <b>t&amp;</b>\n</a>|<b>1</b>\n<b>2</b>|<c>x&lt;y</c>|a&lt;b";

} // namespace pondrak::test
