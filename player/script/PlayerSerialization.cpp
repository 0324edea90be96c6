#include "player/script/PlayerSerialization.h"

#include "foundation/text/CharacterSetHandler.h"
#include "foundation/text/PlatformText.h"
#include "foundation/text/TextEncoding.h"
#include "gc/SystemAlloc.h"
#include "vm/core/AvmCore.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Serialization/Amf0Reader.h"
#include "vm/library/Serialization/Amf0Writer.h"

#include <memory>

namespace player {

namespace {

constexpr int kCodePageUTF8 = 65001;

std::string textOfString(pondrak::String* text)
{
    pondrak::StackUTF8String bytes(text);
    return std::string(bytes.c_str(), size_t(bytes.length()));
}

int codePageNamed(pondrak::String* charSet)
{
    const foundation::CharacterSetHandler& sets = foundation::processCharacterSets();
    int codePage = sets.codePageForName(textOfString(charSet).c_str());
    return codePage < 0 ? foundation::systemCodePage(&sets) : codePage;
}

struct SystemFree {
    void operator()(void* block) const { grumel::systemFree(block); }
};

} // namespace

pondrak::Atom PlayerSerializationHost::readAmf0(pondrak::Toplevel* toplevel, pondrak::serialization::DataInput& source)
{
    pondrak::serialization::Amf0Reader reader(source, toplevel);
    return reader.readAtom();
}

void PlayerSerializationHost::writeAmf0(
    pondrak::Toplevel* toplevel, pondrak::serialization::DataOutput& target, pondrak::Atom value)
{
    pondrak::serialization::Amf0Writer writer(target, toplevel);
    writer.writeAtom(value);
}

pondrak::String* PlayerSerializationHost::decodeText(
    pondrak::Toplevel* toplevel, const uint8_t* bytes, uint32_t length, pondrak::String* charSet)
{
    pondrak::AvmCore* core = toplevel->core();
    std::string text(reinterpret_cast<const char*>(bytes), length);
    int codePage = codePageNamed(charSet);
    if (codePage == kCodePageUTF8) {
        // As readUTFBytes: a byte-order mark skipped, the text ending at a NUL byte.
        size_t start = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
        size_t end = text.find('\0', start);
        std::string_view view(text.data() + start, (end == std::string::npos ? text.size() : end) - start);
        return pondrak::String::createUTF8(core, reinterpret_cast<const uint8_t*>(view.data()), int32_t(view.size()));
    }
    if (codePage == foundation::kCodePageUTF16LittleEndian || codePage == foundation::kCodePageUTF16BigEndian) {
        // UTF-16 in either byte order, up to a NUL unit; an odd last byte is left out.
        std::u16string units;
        for (uint32_t i = 0; i + 1 < length; i += 2) {
            char16_t unit = codePage == foundation::kCodePageUTF16LittleEndian ? char16_t(bytes[i] | bytes[i + 1] << 8) : char16_t(bytes[i] << 8 | bytes[i + 1]);
            if (!unit)
                break;
            units.push_back(unit);
        }
        return pondrak::String::createUTF16(core, units.data(), int32_t(units.size()));
    }
    std::unique_ptr<uint16_t, SystemFree> units(foundation::codePageToUTF16(text.c_str(), codePage));
    if (!units)
        return core->emptyString();
    int32_t count = 0;
    while (units.get()[count])
        ++count;
    return pondrak::String::createUTF16(core, reinterpret_cast<const char16_t*>(units.get()), count);
}

bool PlayerSerializationHost::encodeText(
    pondrak::Toplevel*, pondrak::String* value, pondrak::String* charSet, std::string& bytes)
{
    int codePage = codePageNamed(charSet);
    if (codePage == kCodePageUTF8) {
        bytes = textOfString(value);
        return true;
    }
    pondrak::StackUTF16String units(value);
    if (codePage == foundation::kCodePageUTF16LittleEndian || codePage == foundation::kCodePageUTF16BigEndian) {
        // UTF-16 in either byte order: its bytes hold NULs, so they are laid out here.
        bytes.clear();
        for (int32_t i = 0; i < units.length(); ++i) {
            uint16_t unit = uint16_t(units.c_str()[i]);
            uint8_t high = uint8_t(unit >> 8), low = uint8_t(unit);
            bytes.push_back(char(codePage == foundation::kCodePageUTF16LittleEndian ? low : high));
            bytes.push_back(char(codePage == foundation::kCodePageUTF16LittleEndian ? high : low));
        }
        return true;
    }
    std::u16string terminated(reinterpret_cast<const char16_t*>(units.c_str()), size_t(units.length()));
    std::unique_ptr<char, SystemFree> encoded(
        foundation::codePageFromUTF16(reinterpret_cast<const uint16_t*>(terminated.c_str()), codePage));
    bytes = encoded ? std::string(encoded.get()) : std::string();
    return true;
}

PlayerSerializationHost& PlayerSerializationHost::instance()
{
    static PlayerSerializationHost host;
    return host;
}

} // namespace player
