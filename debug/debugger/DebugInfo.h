#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace debugger {

// The oldest debug information a player reads.
constexpr uint8_t kMinimumDebugInfoVersion = 6;

// The register names of one function: register numbers and the names of what they hold.
struct RegisterNameTable {
    int32_t functionStart { 0 };
    std::vector<uint8_t> registers;
    std::vector<std::string> names;

    // The index of the first name equal to the text byte for byte, or -1.
    int32_t find(const std::string& name) const;
};

// The records of a movie's debug information file ("FTD", a version byte, then records of a u32
// type each), in file order. Scripts and lines name the movie's local script indices.
struct DebugInfoFile {
    struct Script {
        uint32_t localIndex;
        uint32_t flags;
        std::string name;
        std::string text;
    };
    struct Line {
        uint32_t localIndex;
        uint16_t line;
        uint32_t offset;
    };
    uint8_t version { 0 };
    std::vector<Script> scripts;
    std::vector<Line> lines;
    // Packed: line in the high 16 bits, local script index in the low 16 bits.
    std::vector<uint32_t> breakpoints;
    std::optional<std::array<uint8_t, 16>> identifier;
    std::vector<RegisterNameTable> registerTables;
};

// Nothing for data without the signature or older than version 6. A record cut short by the end
// of the data, or of an unknown type, ends the parse; what came before it stands.
std::optional<DebugInfoFile> parseDebugInfo(const uint8_t* bytes, size_t length);

// The debug information URL of a movie: a ".zkt" extension becomes ".zkd", any other URL gets
// ".zkd" added; a query after "?" stays behind it.
std::string debugInfoUrl(const std::string& movieUrl);

// Location keys: line in the high 16 bits, module identifier in the low 16 bits.
inline uint32_t locationKey(uint32_t module, uint32_t line)
{
    return (line << 16) | (module & 0xFFFF);
}
inline uint32_t keyModule(uint32_t key)
{
    return key & 0xFFFF;
}
inline uint32_t keyLine(uint32_t key)
{
    return key >> 16;
}

// A place in a script unit as the debugger names it. Legacy code keys its tables by the packed
// form, which holds 16 bits of each; script-VM code and the wide wire form carry both in full.
struct CodeLocation {
    uint32_t module { 0 };
    uint32_t line { 0 };

    static CodeLocation fromKey(uint32_t key) { return { keyModule(key), keyLine(key) }; }
    bool isSet() const { return module || line; }
    bool fitsKey() const { return module <= 0xFFFF && line <= 0xFFFF; }
    // The packed key; a line past its 16 bits is shown as the last line it holds.
    uint32_t key() const { return locationKey(module, line > 0xFFFF ? 0xFFFF : line); }
    bool operator==(const CodeLocation&) const = default;
};

} // namespace debugger
