/*
 * Turns a debug information file into lists of scripts, lines, breakpoints and register names, and
 * derives that file's URL from the movie's. parseDebugInfo checks the four-byte header, then hands
 * parseRecord one type word at a time along with a shared reader, whose position carries over from
 * record to record. Reading stops at the first record that is unknown or cut short, and what was
 * gathered before it is still returned.
 */
#include "debug/debugger/DebugInfo.h"

#include "debug/debugger/DebuggerWire.h"

#include <cstring>

namespace debugger {

// Returns an index into names, which parseRecord fills in step with registers, so the same index
// finds the register number. The first of equal names wins, and -1 means none.
int32_t RegisterNameTable::find(const std::string& name) const
{
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name)
            return int32_t(i);
    }
    return -1;
}

namespace {

enum RecordType : uint32_t {
    ScriptRecord = 0,
    LineRecord = 1,
    BreakpointRecord = 2,
    IdentifierRecord = 3,
    RegisterNamesRecord = 5,
};

// One record after its type word; false when it was cut short or unknown.
bool parseRecord(uint32_t type, MessageReader& reader, DebugInfoFile& info)
{
    // Each case reads its fields in file order and stores the record only after checking failed(),
    // so a truncated record leaves nothing in info.
    switch (type) {
    case ScriptRecord: {
        DebugInfoFile::Script script;
        script.localIndex = reader.readU32();
        script.flags = reader.readU32();
        script.name = reader.readText();
        script.text = reader.readText();
        if (reader.failed())
            return false;
        info.scripts.push_back(std::move(script));
        return true;
    }
    case LineRecord: {
        DebugInfoFile::Line line;
        line.localIndex = reader.readU32();
        line.line = uint16_t(reader.readU32());
        line.offset = reader.readU32();
        if (reader.failed())
            return false;
        info.lines.push_back(line);
        return true;
    }
    case BreakpointRecord: {
        uint32_t location = reader.readU32();
        if (reader.failed())
            return false;
        info.breakpoints.push_back(location);
        return true;
    }
    case IdentifierRecord: {
        std::array<uint8_t, 16> identifier {};
        for (uint8_t& byte : identifier)
            byte = reader.readU8();
        if (reader.failed())
            return false;
        // A later identifier record replaces an earlier one.
        info.identifier = identifier;
        return true;
    }
    case RegisterNamesRecord: {
        RegisterNameTable table;
        table.functionStart = int32_t(reader.readU32());
        uint8_t count = reader.readU8();
        // The count is one byte, so a table has at most 255 pairs. Testing failed() here ends the
        // loop early when the data runs out.
        for (uint8_t i = 0; i < count && !reader.failed(); ++i) {
            table.registers.push_back(reader.readU8());
            table.names.push_back(reader.readText());
        }
        if (reader.failed())
            return false;
        info.registerTables.push_back(std::move(table));
        return true;
    }
    default:
        // Records carry no length of their own, so an unknown type cannot be skipped to find the
        // next one.
        return false;
    }
}

} // namespace

std::optional<DebugInfoFile> parseDebugInfo(const uint8_t* bytes, size_t length)
{
    // The length test comes first because the other two read the first four bytes.
    if (length < 4 || std::memcmp(bytes, "FTD", 3) != 0 || bytes[3] < kMinimumDebugInfoVersion)
        return std::nullopt;
    DebugInfoFile info;
    info.version = bytes[3];
    MessageReader reader(bytes + 4, length - 4);
    // Fewer than four bytes left cannot hold a type word and are ignored.
    while (reader.remaining() >= 4) {
        uint32_t type = reader.readU32();
        if (!parseRecord(type, reader, info))
            break;
    }
    return info;
}

std::string debugInfoUrl(const std::string& movieUrl)
{
    // The query is set aside so that only the path's ending is examined: "a.zkt?x=1" becomes
    // "a.zkd?x=1", and "a?x=.zkt" becomes "a.zkd?x=.zkt". The comparison is case-sensitive, so
    // "a.ZKT" becomes "a.ZKT.zkd".
    size_t query = movieUrl.find('?');
    std::string path = movieUrl.substr(0, query);
    std::string rest = query == std::string::npos ? std::string() : movieUrl.substr(query);
    const std::string extension = ".zkt";
    if (path.size() >= extension.size() && path.compare(path.size() - extension.size(), extension.size(), extension) == 0)
        path.back() = 'd';
    else
        path += ".zkd";
    return path + rest;
}

} // namespace debugger
