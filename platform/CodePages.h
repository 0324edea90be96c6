#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Conversion between UTF-16 and Windows code pages (932, 936, 10000 and so on) through the C library's
// character-set converter, in place of the system's string services.

// True when the code page has a converter on this system.
bool platformHasCodePage(int codePage);

enum class UnmappableCharacters { Replace, Fail };

// Converts count units to the code page. With Replace every character the code page cannot represent, and
// every unpaired surrogate, becomes "?"; with Fail such a character fails the whole conversion. False when
// the code page has no converter or the conversion failed.
bool platformCodePageFromUTF16(const uint16_t* units, size_t count, int codePage, std::string& out,
    UnmappableCharacters unmappable = UnmappableCharacters::Replace);

// Converts count bytes of the code page to UTF-16. False when the code page has no converter or the bytes
// are not valid text of it.
bool platformCodePageToUTF16(const char* bytes, size_t count, int codePage, std::u16string& out);

// Marks in leadBytes the bytes that begin a two-byte character of the code page (none for single-byte
// code pages). False when the code page has no converter.
bool platformLeadBytes(int codePage, bool (&leadBytes)[256]);
