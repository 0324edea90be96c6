#pragma once

// What the text engine's natives share: the enumeration tables of their string properties and
// the errors they throw.

#include "player/library/LibrarySupport.h"
#include "player/library/textengine/TextEngineObjects.h"

#include <cstdint>
#include <vector>

namespace fontengine {
class GlyphBuffer;
struct SfntFont;
}

namespace player {
class TextLineContent;
}

namespace movie {
struct OutlineFont;
}

namespace pondrak::playerlib {

// The strings of an enumerated property, by code; a null entry is a code without a string.
struct NameTable {
    const char* const* names;
    int32_t count;
};

extern const NameTable kRotationNames;        // "rotate0" 0, "rotate270" 1, "rotate180" 2, "rotate90" 3, "auto" 4
extern const NameTable kBaselineNames;        // "ideographicTop" 0 ... "descent" 5, "useDominantBaseline" 6
extern const NameTable kLineValidityNames;    // "valid", "possiblyInvalid", "invalid", "static"

// The code of value in the table's first limit entries, -1 when it is none of them.
int32_t codeOfName(String* value, const NameTable& table, int32_t limit);
// The interned string of a code; null for a code outside the table.
String* nameOfCode(MethodEnv* env, const NameTable& table, int32_t code);
// The code of value, checked: null throws TypeError 2007 and a string outside the first limit
// entries ArgumentError 2008, both naming the property.
int32_t checkedCode(MethodEnv* env, String* value, const NameTable& table, int32_t limit, const char* property);

[[noreturn]] void throwInvalidParameter(MethodEnv* env);
[[noreturn]] void throwIndexOutOfBounds(MethodEnv* env);
[[noreturn]] void throwTextEngineError(MethodEnv* env, BuiltinClassId errorClass, int32_t number);

// A layout engine status as a script error: out of memory becomes Error 1000, any other
// failure Error 2161.
[[noreturn]] void throwEngineStatus(MethodEnv* env, int32_t status);
// The font a description selects: the first entry of its comma-separated name list that is an
// installed family (device lookup) or a compact font of the calling movie whose font file opens
// (embedded lookup, another style of the name serving when the asked one is missing); else the
// built-in missing-glyph font. Null only when that cannot be made (status says why). An embedded
// font found is added to keep, when given, so that its face lives as long as the holder.
fontengine::SfntFont* resolveFont(
    player::FontDescriptionObject* description, MethodEnv* env, int32_t* status, player::EmbeddedFontList* keep = nullptr);
// The movie font record of a face that keep holds; null for any other face.
const movie::OutlineFont* embeddedFontOf(const player::EmbeddedFontList& keep, const fontengine::SfntFont* face);
// Writes the format's attributes on the buffer's items [first, end), the font on its text items.
void writeElementFormat(fontengine::GlyphBuffer* buffer, int32_t first, int32_t end, player::ElementFormatObject* format,
    fontengine::SfntFont* font);
// Writes the format's ligature level, break opportunity and kerning on the boundary before the
// item at position (the buffer's cluster entry there).
void writeJoinAttributes(fontengine::GlyphBuffer* buffer, int32_t position, const player::ElementFormatObject* format);
// The case conversion of "uppercase", "lowercase" and "capsAndSmallCaps" over the text items
// [first, end); the new end (a conversion may change the count, as "ß" becomes "SS").
int32_t applyCaseConversion(fontengine::GlyphBuffer* buffer, int32_t first, int32_t end, const player::ElementFormatObject* format);
// Shows font fallback: every text item of [first, end) whose glyph came from a fallback font,
// in nested runs too, is drawn in rgb at full opacity.
void markFallbackGlyphs(fontengine::GlyphBuffer* buffer, int32_t first, int32_t end, uint32_t rgb);

// The line's atoms in visual order, gathered by one replay of its program on first use.
const std::vector<player::TextLineObject::LineAtom>& lineAtoms(player::TextLineObject* line);
// The line's mirror regions over the elements of its block in [its begin, contentEnd).
void collectMirrorRegions(player::TextLineObject* line, int32_t contentEnd, MethodEnv* env);
// The bits of a graphic item's element word that number the graphic in its block's list; the
// format's alpha sits above them.
inline constexpr uint32_t kGraphicNumberMask = 0xFFFFFF;
// The holders of the line's inline graphics become its children, where its program puts them,
// and the line notes how far across it they reach. fromBlock: the line was just made, loses
// the children it had and takes its graphic elements from its block; otherwise it places the
// ones it has again.
void placeLineGraphics(player::TextLineObject* line, bool fromBlock, MethodEnv* env);
// Lines pass the events they get on to the mirrors of their regions.
void forwardLineEventsToMirrors(MethodEnv* env);

// What the line's node draws; null when its node has other content.
player::TextLineContent* lineContentOf(player::TextLineObject* line, MethodEnv* env);

// The class objects of the text engine that natives construct.
ClassClosure* textEngineClass(MethodEnv* env, api::display::ApiClass kind);
// A new, empty vector of the text engine class.
ObjectVectorObject* newVectorOf(MethodEnv* env, api::display::ApiClass kind);
// A new, empty Vector.<ContentElement>.
ObjectVectorObject* newElementVector(MethodEnv* env);

} // namespace pondrak::playerlib
