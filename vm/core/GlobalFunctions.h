#pragma once

#include <cstdint>

namespace pondrak {

class String;
class StringCore;

// The text algorithms behind the package-level functions encodeURI, decodeURI, their
// component forms, escape, unescape, parseInt, parseFloat, isNaN and isFinite. The
// toplevel's natives call these and throw URIError 1052 where a URI function reports
// malformed text. A null string argument reads as the text "null".

// Compatibility bit of the running code that lets URI decoding accept 4-byte UTF-8
// sequences (code points above the basic plane).
constexpr uint32_t kCompatibilityFourByteUriSequences = 0x8000;

enum class UriPart {
    // encodeURI and decodeURI: the reserved characters keep their meaning.
    Whole,
    // encodeURIComponent and decodeURIComponent.
    Component,
};

// Null when the text holds a malformed escape or UTF-8 sequence.
String* decodeURIText(StringCore* core, const String* text, UriPart part, bool allowFourByteSequences);
// Null when the text holds an unpaired surrogate.
String* encodeURIText(StringCore* core, const String* text, UriPart part);

String* escapeText(StringCore* core, const String* text);
String* unescapeText(StringCore* core, const String* text);

double parseIntText(StringCore* core, const String* text, int32_t radix);
double parseFloatText(StringCore* core, const String* text);
bool isFiniteNumber(double value);

// The builtin query bugzilla: whether the compatibility flags carry the fix known by a bug
// number (504525, 574600 or 661330); false for every other number.
bool hasBugFix(uint32_t compatibilityFlags, int32_t bugNumber);

} // namespace pondrak
