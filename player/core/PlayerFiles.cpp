#include "player/core/PlayerFiles.h"

#include "foundation/log/PlayerLog.h"
#include "foundation/text/PlatformText.h"
#include "gc/SystemAlloc.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>

namespace player {

namespace {

constexpr uint64_t kFourGigabytes = 1ull << 32;
constexpr double kMinimumFreeBytes = 104857600.0;
constexpr int kCanonicalSteps = 30;
constexpr uint32_t kNeverLoggedBit = 1u << 8;

const char* const kLogFileNames[] = { "playerstats.txt", "extvideo.txt", "playerlifeevents.txt",
    "playerinstancemanagement.txt", "gpustats.txt", "memorystats.txt", "reserved", "reserved", "instaback.txt" };

std::mutex s_logLock;
std::filesystem::path s_logs;
std::atomic<uint32_t> s_fileLogMask { 0 };

void appendUTF8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

std::vector<uint16_t> unitsOf(const std::string& bytes, size_t start, bool bigEndian)
{
    std::vector<uint16_t> units;
    for (size_t at = start; at + 1 < bytes.size(); at += 2) {
        uint8_t first = uint8_t(bytes[at]);
        uint8_t second = uint8_t(bytes[at + 1]);
        units.push_back(bigEndian ? uint16_t(first << 8 | second) : uint16_t(second << 8 | first));
    }
    return units;
}

void appendBigEndian(std::vector<uint8_t>& out, uint64_t value, int bytes)
{
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

} // namespace

std::string utf16ToUTF8(const std::vector<uint16_t>& units)
{
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00
            && units[i + 1] <= 0xDFFF) {
            appendUTF8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUTF8(out, 0xFFFD);
        } else {
            appendUTF8(out, unit);
        }
    }
    return out;
}

std::optional<std::string> readEntireFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::error_code error;
    uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size >= kFourGigabytes)
        return std::nullopt;
    std::string bytes(size_t(size), '\0');
    if (!in.read(bytes.data(), std::streamsize(size)) || size_t(in.gcount()) != size)
        return std::nullopt;
    return bytes;
}

std::optional<std::string> readTextFile(const std::filesystem::path& path)
{
    std::optional<std::string> bytes = readEntireFile(path);
    if (!bytes)
        return std::nullopt;
    const std::string& b = *bytes;
    if (b.size() >= 3 && b.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return b.substr(3);
    if (b.size() >= 2 && uint8_t(b[0]) == 0xFF && uint8_t(b[1]) == 0xFE)
        return utf16ToUTF8(unitsOf(b, 2, false));
    if (b.size() >= 2 && uint8_t(b[0]) == 0xFE && uint8_t(b[1]) == 0xFF)
        return utf16ToUTF8(unitsOf(b, 2, true));
    // The system code page conversion stops at a zero byte, as the 8-bit text does.
    char* converted = foundation::platformToUTF8(b.c_str(), 6, false);
    if (!converted)
        return std::string();
    std::string text(converted);
    grumel::systemFree(converted);
    return text;
}

bool writeEntireFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    return !out.fail();
}

bool ensureParentDirectory(const std::filesystem::path& path)
{
    std::filesystem::path parent = path.parent_path();
    if (parent.empty())
        return false;
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    return !error && std::filesystem::is_directory(parent, error);
}

std::optional<std::filesystem::path> logsDirectory(const std::filesystem::path& documents)
{
    if (documents.empty())
        return std::nullopt;
    std::filesystem::path logs = documents / "Logs";
    std::error_code error;
    std::filesystem::create_directories(logs, error);
    if (!std::filesystem::is_directory(logs, error))
        return std::nullopt;
    return logs;
}

bool appendToLogFile(const std::filesystem::path& logs, const std::string& name, const std::string& text, int mode)
{
    if (mode == 0 && text.empty())
        return false;
    std::ofstream out(logs / name, std::ios::binary | (mode == 1 ? std::ios::trunc : std::ios::app));
    if (!out)
        return false;
    out.write(text.data(), std::streamsize(text.size()));
    out.close();
    return !out.fail();
}

bool canonicalPath(std::string& path, const std::function<bool(std::string&)>& step)
{
    std::string current = path;
    for (int i = 0; i < kCanonicalSteps; ++i) {
        std::string next = current;
        if (!step(next))
            return false;
        if (next == current) {
            path = next;
            return true;
        }
        current = std::move(next);
    }
    return false;
}

bool freeSpaceAllowsWrite(double freeBytes)
{
    return freeBytes > kMinimumFreeBytes;
}

bool clampToInt32(int64_t value, int32_t* out)
{
    int64_t clamped = value < 0 ? 0 : (value > INT32_MAX ? INT32_MAX : value);
    *out = int32_t(clamped);
    return clamped != value;
}

bool clampToUInt32(int64_t value, uint32_t* out)
{
    int64_t clamped = value < 0 ? 0 : (value > int64_t(UINT32_MAX) ? int64_t(UINT32_MAX) : value);
    *out = uint32_t(clamped);
    return clamped != value;
}

// --- Log files

const char* PlayerLogFiles::fileName(int category)
{
    if (category < 0 || size_t(category) >= std::size(kLogFileNames))
        return nullptr;
    return kLogFileNames[category];
}

void PlayerLogFiles::install(const std::filesystem::path& logs, uint32_t fileLogMask)
{
    {
        std::lock_guard<std::mutex> lock(s_logLock);
        s_logs = logs;
    }
    s_fileLogMask = logs.empty() ? 0 : fileLogMask & ~kNeverLoggedBit;
    foundation::setPlayerLogSink(logs.empty() ? nullptr : &PlayerLogFiles::write);
}

uint32_t PlayerLogFiles::fileLogMask()
{
    return s_fileLogMask;
}

void PlayerLogFiles::write(int category, const char* text)
{
    const char* name = fileName(category);
    if (!name || category >= 32 || !(s_fileLogMask.load() & (1u << category)) || !text)
        return;
    std::string message(text, strnlen(text, kMaxMessage));
    std::lock_guard<std::mutex> lock(s_logLock);
    if (!s_logs.empty())
        appendToLogFile(s_logs, name, message, 0);
}

// --- Script data

void ScriptDataWriter::reset()
{
    m_bytes.clear();
    m_capacity = kInitialCapacity;
    m_bytes.reserve(m_capacity);
}

void ScriptDataWriter::appendByte(uint8_t byte)
{
    // The capacity doubles whenever a byte would fill it.
    if (m_bytes.size() + 1 >= m_capacity) {
        m_capacity *= 2;
        m_bytes.reserve(m_capacity);
    }
    m_bytes.push_back(byte);
}

void ScriptDataWriter::writeText(const std::string& input, bool withMarker)
{
    std::string text = input;
    if (text.size() >= 2 && uint8_t(text[0]) == 0xFE && uint8_t(text[1]) == 0xFF) {
        // Little-endian units after the mark, up to the first zero unit.
        std::vector<uint16_t> units = unitsOf(text, 2, false);
        for (size_t i = 0; i < units.size(); ++i) {
            if (units[i] == 0) {
                units.resize(i);
                break;
            }
        }
        text = utf16ToUTF8(units);
    } else if (text.size() >= 2 && uint8_t(text[0]) == 0xFF && uint8_t(text[1]) == 0xFF) {
        text.clear();
    }
    std::vector<uint8_t> header;
    if (withMarker && text.size() >= 65536) {
        header.push_back(12);
        appendBigEndian(header, text.size(), 4);
    } else {
        if (text.size() > 65535)
            text.resize(65535);
        if (withMarker)
            header.push_back(2);
        appendBigEndian(header, text.size(), 2);
    }
    for (uint8_t byte : header)
        appendByte(byte);
    for (char c : text)
        appendByte(uint8_t(c));
}

void ScriptDataWriter::writeNamedNumber(const std::string& name, double value)
{
    writeText(name, false);
    appendByte(0);
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 56; shift >= 0; shift -= 8)
        appendByte(uint8_t(bits >> shift));
}

void ScriptDataWriter::writeVariableUInt(uint32_t value)
{
    if (value < (1u << 7)) {
        appendByte(uint8_t(value));
    } else if (value < (1u << 14)) {
        appendByte(uint8_t(0x80 | (value >> 7)));
        appendByte(uint8_t(value & 0x7F));
    } else if (value < (1u << 21)) {
        appendByte(uint8_t(0x80 | (value >> 14)));
        appendByte(uint8_t(0x80 | ((value >> 7) & 0x7F)));
        appendByte(uint8_t(value & 0x7F));
    } else if (value < (1u << 29)) {
        // Three 7-bit groups and a last 8-bit one hold 29 bits: a larger value would lose its
        // top bit, so it is written as out of range like those from 2^30 on.
        appendByte(uint8_t(0x80 | (value >> 22)));
        appendByte(uint8_t(0x80 | ((value >> 15) & 0x7F)));
        appendByte(uint8_t(0x80 | ((value >> 8) & 0x7F)));
        appendByte(uint8_t(value & 0xFF));
    } else {
        appendByte(0);
    }
}

} // namespace player
