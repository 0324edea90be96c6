/*
 * Converts between code-page bytes and legacy units, where a double-byte character is packed into
 * one unit. Both directions allocate for the worst case and return a new block, and the lead-byte
 * table of the code page decides which bytes pair up.
 */
#include "foundation/text/LegacyText.h"

#include "foundation/text/PlatformText.h"
#include "foundation/text/internal/TextSupport.h"
#include "platform/CodePages.h"

#include <cstring>

namespace foundation {

namespace {

struct LeadBytes {
    bool isLead[256] {};
    explicit LeadBytes(int codePage) { platformLeadBytes(codePage, isLead); }
};

uint16_t* toLegacyUnits(const LeadBytes& leadBytes, const char* bytes, int32_t start, int32_t count)
{
    if (count < -1)
        textsupport::abortTooLargeRequest();
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes) + start;
    // An explicit count is taken as it is, so NUL bytes inside it become units too.
    size_t available = count == -1 ? std::strlen(reinterpret_cast<const char*>(p)) : size_t(count);
    uint16_t* units = textsupport::allocArray<uint16_t>(uint64_t(available) + 1);
    size_t written = 0;
    for (size_t i = 0; i < available; ++i) {
        if (!leadBytes.isLead[p[i]]) {
            units[written++] = p[i];
            continue;
        }
        if (i + 1 == available)
            break;
        // The bytes 0x82 0xA0 give 0x82A0, which legacyUnitsToBytes splits back into the same two.
        units[written++] = static_cast<uint16_t>(p[i] * 256 + p[i + 1]);
        ++i;
    }
    units[written] = 0;
    return units;
}

} // namespace

char* legacyUnitsToBytes(const uint16_t* units, int32_t start, int32_t count)
{
    if (count < 0 || count >= (1 << 30))
        textsupport::abortTooLargeRequest();
    // Two bytes for each unit plus the NUL; the limit above keeps this total within 2^31 - 1. The
    // loop writes no terminator and relies on the zero-filled block.
    char* bytes = textsupport::allocArray<char>(uint64_t(count) * 2 + 1);
    size_t written = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint16_t unit = units[start + i];
        if (unit >= 256)
            bytes[written++] = static_cast<char>(unit >> 8);
        bytes[written++] = static_cast<char>(unit & 0xFF);
    }
    return bytes;
}

uint16_t* codePageToLegacyUnits(const char* bytes, int32_t start, int32_t count)
{
    // Built on the first call and reused, while codePageToLegacyUnitsIn asks the platform for a
    // table on each call.
    static const LeadBytes systemLeadBytes(kCodePageMacRoman);
    return toLegacyUnits(systemLeadBytes, bytes, start, count);
}

uint16_t* codePageToLegacyUnitsIn(int codePage, const char* bytes, int32_t start, int32_t count)
{
    return toLegacyUnits(LeadBytes(codePage), bytes, start, count);
}

} // namespace foundation
