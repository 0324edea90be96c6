#pragma once

#include <cstdint>

namespace foundation {

class CharacterSetHandler;

// Conversion between Unicode and 8-bit text in Windows code pages or the system's code page (Mac Roman),
// with a built-in Windows-1252 table. New texts are blocks of the runtime allocator that the caller frees
// with grumel::systemFree.

// The Windows code page of the system encoding.
constexpr int kCodePageMacRoman = 10000;
constexpr int kCodePageWindows1252 = 1252;

// To a code page; characters it cannot represent become "?". Code pages 1200 and 1201 give a copy of the
// UTF-16 text (byte-swapped for 1201); a code page without a converter is taken as Mac Roman.
char* codePageFromUTF16(const uint16_t* units, int codePage);
// From a code page; bytes that are not valid text of the code page are decoded as UTF-8 instead.
uint16_t* codePageToUTF16(const char* bytes, int codePage);
// The code page of the system encoding when the handler knows it, else Mac Roman.
int systemCodePage(const CharacterSetHandler* handler);

// UTF-8 to the system code page (Windows-1252 when forceLatin1): "" for null or empty text or when a
// character has no form there, a copy for ASCII text.
char* utf8ToPlatform(const char* text, bool forceLatin1);
// Types 3 and 5 (and forceLatin1) use the built-in Windows-1252 conversion, in which a character outside
// the code page becomes "?"; other types go through the system encoding.
char* utf8ToPlatformImpl(const char* text, int type, bool forceLatin1);
// 8-bit text of type 3 (Windows-1252), 4 (Mac Roman), 5 (Windows Latin-1) or 6 (the system encoding, or
// Windows Latin-1 with forceLatin1) to UTF-8; other types give "".
char* platformToUTF8(const char* text, int type, bool forceLatin1);
char* systemToUTF8(const char* text, int type, bool forceLatin1);

} // namespace foundation
