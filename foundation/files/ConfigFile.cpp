#include "foundation/files/ConfigFile.h"

#include "foundation/files/CTFile.h"
#include "foundation/files/CTFileManager.h"
#include "foundation/files/GlimtFileString.h"
#include "foundation/text/TextEncoding.h"
#include "foundation/text/TextUtils.h"
#include "gc/SystemAlloc.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace foundation {

namespace {

bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isLineEnd(char c)
{
    return c == '\0' || c == '\r' || c == '\n';
}

const char* skipToLineEnd(const char* p)
{
    while (!isLineEnd(*p))
        ++p;
    return p;
}

// The whole file, or false when it cannot be opened or read.
bool readWholeFile(CTFileManager& manager, const GlimtFileString& path, std::string& contents)
{
    std::unique_ptr<CTFile> file(manager.openForRead(path));
    if (!file)
        return false;
    int64_t size = 0;
    file->getSize(size);
    contents.assign(size_t(size), '\0');
    size_t total = 0;
    while (total < contents.size()) {
        size_t count = 0;
        if (!file->read(contents.data() + total, contents.size() - total, count))
            return false;
        if (count == 0)
            break;
        total += count;
    }
    contents.resize(total);
    return true;
}

// The file's text as UTF-8, decided by its byte-order mark.
char* decodeConfigText(const std::string& bytes)
{
    auto startsWith = [&](const char* mark, size_t length) { return bytes.compare(0, length, mark, length) == 0; };
    if (startsWith("\xEF\xBB\xBF", 3))
        return stringDuplicate(bytes.c_str() + 3);
    bool littleEndian = startsWith("\xFF\xFE", 2);
    if (littleEndian || startsWith("\xFE\xFF", 2)) {
        // The units are read as they lie in memory, then converted with the file's order.
        std::vector<uint16_t> units((bytes.size() - 2) / 2 + 1, 0);
        std::memcpy(units.data(), bytes.data() + 2, (bytes.size() - 2) / 2 * 2);
        return utf16ToNewUTF8(units.data(), !littleEndian);
    }
    return convertToUTF8(bytes.c_str(), kTextSystem, false);
}

} // namespace

void parseConfigText(const char* text, ConfigKeyHandler& handler)
{
    const char* p = text;
    while (*p) {
        if (*p == '#') {
            p = skipToLineEnd(p);
        } else if (isLetter(*p)) {
            handler.handleKeyLine(p);
            p = skipToLineEnd(p);
        } else {
            ++p;
        }
    }
}

bool readConfigFile(
    CTFileManager& manager, const GlimtFileString& directory, const char* fileName, ConfigKeyHandler& handler)
{
    if (directory.isEmpty())
        return false;
    GlimtFileString path(directory);
    path.appendPathComponentUTF8(fileName);
    std::string bytes;
    if (!readWholeFile(manager, path, bytes))
        return false;
    char* text = decodeConfigText(bytes);
    if (!text)
        return false;
    parseConfigText(text, handler);
    grumel::systemFree(text);
    return true;
}

const char* configMatchKey(const char* line, const char* name)
{
    size_t length = std::strlen(name);
    if (stringCompareNoCaseN(line, name, length) != 0)
        return nullptr;
    const char* value = line + length;
    while (*value == ' ' || *value == '=')
        ++value;
    return value;
}

bool configBoolean(const char* value)
{
    return value[0] == '1' || std::strncmp(value, "true", 4) == 0 || std::strncmp(value, "yes", 3) == 0;
}

int32_t configInteger(const char* value)
{
    return parseDecimalInt(value[0] == '+' ? value + 1 : value);
}

uint32_t configHexInteger(const char* value)
{
    bool negative = value[0] == '-';
    if (negative || value[0] == '+')
        ++value;
    uint32_t result = 0;
    for (int digit; (digit = hexDigitValue(static_cast<unsigned char>(*value))) >= 0; ++value)
        result = result * 16 + uint32_t(digit);
    return negative ? 0u - result : result;
}

char* configText(const char* value)
{
    const char* end = skipToLineEnd(value);
    while (end > value && end[-1] == ' ')
        --end;
    return stringDuplicateN(value, size_t(end - value));
}

} // namespace foundation
