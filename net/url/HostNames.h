#pragma once

#include <cstdint>
#include <string>

// International host names: a host with non-ASCII labels is turned into the ASCII form the
// network carries. Each non-ASCII label is mapped, normalised, checked and written as "xn--"
// and its Punycode; ASCII labels pass unchanged (their case kept). The character tables are the
// small fixed ones this system carries (see HostNames.cpp), not the whole Unicode database.
namespace neturl {

// Failure numbers of the conversion.
enum IdnError : int32_t {
    kIdnOk = 0,
    kIdnArgument = 1,
    kIdnLength = 3,
    kIdnConversion = 4,
    kIdnProhibited = 201,
    kIdnZeroCodePoint = 202,
    kIdnRightToLeftEnds = 203,
    kIdnRightToLeftMixed = 204,
    kIdnEmptyNormalisation = 205,
    kIdnNormalisedTooLong = 207,
    kIdnNothingMapped = 208,
    kIdnBeyondUnicode = 209,
    kIdnDisallowedAscii = 300,
    kIdnHyphenAtEnd = 301,
    kIdnAcePrefix = 302,
    kIdnLabelLength = 303,
    kIdnBadSurrogates = 400,
};

// The smallest output buffer a name is converted into, and the longest name written.
constexpr int32_t kIdnNameCapacity = 1024;
// The smallest buffer the entry and a label accept.
constexpr int32_t kIdnLabelCapacity = 256;

// The host name of count UTF-16 units into output (cleared first), whose capacity is replaced by
// the bytes written. 0 on success; 1 for a missing argument, a count of 0 or less or a capacity
// below 256; 4 for a conversion failure, whose number goes to error.
int32_t idnToASCII(const char16_t* text, int32_t count, char* output, int32_t* capacity, int32_t* error);

// One label into buffer, whose length is replaced by the bytes written; 0 or a failure number.
int32_t idnLabelToASCII(const char16_t* label, int32_t length, char* buffer, int32_t* bufferLength);

// RFC 3492 Punycode of count code points into output, whose length is replaced by the bytes
// written; 0, 1 when the output is full, 3 on overflow.
int32_t punycodeEncode(const uint32_t* codePoints, int32_t count, int32_t* length, char* output);

// The URL with its host in ASCII form when the host of a "scheme://" URL has bytes of 0x80 or
// above (read as UTF-8); a host that does not convert, and every other URL, come back unchanged.
std::string convertURLHostToASCII(const std::string& url);

} // namespace neturl
