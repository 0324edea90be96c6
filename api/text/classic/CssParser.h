#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace apitext {

// What a style sheet's CSS text parses into: for each selector (lower case, in order of first
// appearance) its declarations, property names in the script's form ("font-size" becomes
// "fontSize") with their values as written.
using CssDeclarations = std::vector<std::pair<std::string, std::string>>;
using CssTable = std::vector<std::pair<std::string, CssDeclarations>>;

// The CSS text of a style sheet; no table (the script's null) when the text breaks the rules:
// the parser never answers a partial table.
std::optional<CssTable> parseCSS(const std::string& text);
// A CSS font-family list as the comma-separated font names of text fields ("sans-serif",
// "serif" and "mono" become the generic names); no text when nothing was named.
std::optional<std::string> parseCSSFontFamily(const std::string& text);
// "#" and up to six hexadecimal digits, white space after them only; 0 otherwise.
uint32_t parseCSSColor(const std::string& text);

} // namespace apitext
