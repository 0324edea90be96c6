#pragma once

// What the tests of the laboratory played by the launcher share: where its local stores lie
// under a storage root, a file's bytes, a named node of the display tree, and the bench the
// laboratory last saved.

#include "app/Interface/model/LabSaveCode.h"
#include "movie/display/SObject.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace labrun {

// Where the launcher keeps the laboratory's local stores under a storage root.
inline std::string storesUnder(const std::string& root)
{
    return root + "/.local/share/com.pelvanor.alembra/Local Store/#SharedObjects/Laboratory.zkt";
}

inline std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline const movie::SObject* named(const movie::SObject* node, const std::string& name)
{
    for (const movie::SObject* child = node->firstChild(); child; child = child->nextSibling()) {
        if (child->hasName() && child->name() == name)
            return child;
        if (const movie::SObject* found = named(child, name))
            return found;
    }
    return nullptr;
}

// The lab code of the bench store's "main" record: the record's name, then an AMF3 string (its
// marker, its length as a variable-length integer shifted by one, its bytes); none when the
// store holds no such record.
inline std::optional<std::string> savedCode(const std::string& root)
{
    std::string file = fileText(storesUnder(root) + "/Alembra_Lab50.sol");
    size_t at = file.find(std::string("\x09main\x06", 6));
    if (at == std::string::npos)
        return std::nullopt;
    size_t i = at + 6;
    uint32_t length = 0;
    for (int n = 0; n < 4 && i < file.size(); ++n) {
        uint8_t byte = uint8_t(file[i++]);
        if (n == 3) {
            length = (length << 8) | byte;
            break;
        }
        length = (length << 7) | (byte & 0x7f);
        if (!(byte & 0x80))
            break;
    }
    length >>= 1;
    if (i + length > file.size())
        return std::nullopt;
    return file.substr(i, length);
}

inline std::optional<lab::SavedBench> savedBench(const std::string& root)
{
    std::optional<std::string> code = savedCode(root);
    if (!code)
        return std::nullopt;
    lab::LabCodeReading reading = lab::decodeLabCode(*code);
    if (!reading.ok)
        return std::nullopt;
    return reading.bench;
}

} // namespace labrun
