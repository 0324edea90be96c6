#pragma once

#include <cstdint>

namespace foundation {

// Conversions between UTF-8, UTF-16 and the 8-bit code pages that the player uses for file names, movie
// text, legacy strings and network data. New texts are blocks of the runtime allocator that the caller frees
// with grumel::systemFree.

// Encoding numbers of detectTextEncoding and convertToUTF8; 3 to 6 are the 8-bit types of platformToUTF8.
enum TextEncodingNumber : int {
    kTextUTF8 = 0,
    kTextUTF16BigEndian = 1,
    kTextUTF16LittleEndian = 2,
    kTextWindows1252 = 3,
    kTextMacRoman = 4,
    kTextWindowsLatin1 = 5,
    kTextSystem = 6,
};

// Windows code-page numbers of UTF-16.
constexpr int kCodePageUTF16LittleEndian = 1200;
constexpr int kCodePageUTF16BigEndian = 1201;

// Bytes of the UTF-8 sequence that a lead byte announces: 1 for 0x00-0xBF, then 2 to 6.
int utf8SequenceLength(uint8_t lead);

// Units before the NUL; 2^31 or more is a too-large request.
int32_t utf16Length(const uint16_t* units);
uint16_t* utf16Copy(uint16_t* destination, const uint16_t* source);
bool isUTF16CodePage(int codePage);
uint16_t* copyUTF16ForCodePage(const uint16_t* units, int codePage);

// Encodes one character into out without passing end; a high surrogate followed by a low one forms one
// character. Returns the byte count, or 0 when it does not fit.
int encodeUTF8Char(uint16_t unit, uint16_t nextUnit, char* out, const char* end);
// Without out, counts 1, 2 or 3 bytes per unit. With out, encodes and returns the byte count, or stores 0
// in out[0] and returns 0 when the text does not fit. Writes no NUL.
int utf16ToUTF8(const uint16_t* units, int count, char* out, int size);
// Decodes without legality checks: overlong forms decode to their value, stray continuation bytes to the
// unit of the same value, surrogates and values beyond U+10FFFF to U+FFFD. A sequence cut short by the end
// of the input stores a NUL unit that the count includes. Without out, only counts.
int utf8ToUTF16(const char* bytes, int count, uint16_t* out, int size);
uint16_t* utf8ToNewUTF16(const char* text);
char* utf16ToNewUTF8(const uint16_t* units, bool bigEndian);

int detectTextEncoding(const char* bytes);
char* convertToUTF8(const char* bytes, int encoding, bool forceLatin1);
char* movieTextToUTF8(const char* text, int version, bool toCodePage);
bool isAsciiText(const char* text);

int utf16Compare(const uint16_t* a, const uint16_t* b);
int utf16CompareN(const uint16_t* a, const uint16_t* b, int n);
int utf16CompareNoCaseN(const uint16_t* a, const uint16_t* b, int n);
void utf16ToUpperInPlace(uint16_t* units);
void utf16ToLowerInPlace(uint16_t* units);

} // namespace foundation
