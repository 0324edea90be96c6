#pragma once

// The sfnt name table: family names handed to a client as UTF-16, and the font-name check on
// the Macintosh version string.

#include "text/fonts/engine/SfntFont.h"

namespace fontengine {

struct NameTableHeader {
    uint32_t count;
    uint32_t storageOffset;
    const uint8_t* records;
};

// A client's family-name visitor: visit returns 0 to stop, 1 to go on. The text is the
// caller's buffer of at most 512 code units.
struct FamilyNameVisitor {
    int32_t (*visit)(FamilyNameVisitor* self, const uint16_t* text, uint32_t length, int32_t bold, int32_t italic);
};

using NameRecordVisit = int32_t (*)(uint32_t platform, uint32_t encoding, uint32_t language, uint32_t nameId,
    const uint8_t* bytes, uint32_t length, void* user);

bool nameTableHeader(EngineStatus* status, const TableWindow& window, NameTableHeader* header);
const uint8_t* nameTableFind(const TableWindow& window, EngineStatus* status, uint32_t platform, uint32_t encoding,
    uint32_t language, uint32_t nameId, uint32_t* length);
int32_t nameTableForEach(EngineStatus* status, const TableWindow& window, uint32_t nameIdFilter, NameRecordVisit visit, void* user);
uint32_t nameStringToUtf16(const uint8_t* bytes, uint32_t length, bool macRoman, uint16_t* out, uint32_t capacity);
int32_t sfntEnumerateFamilyNames(EngineStatus* status, SfntFont* font, FamilyNameVisitor* visitor);
int32_t sfntNameCheck(SfntFont* font);

} // namespace fontengine
