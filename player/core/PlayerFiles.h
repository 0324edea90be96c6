#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace player {

// The player's whole-file operations and its per-category log files. Every failure is silent:
// the operation answers false or nothing.

// The bytes of a file; nothing when it cannot be opened, is 4 GB or larger, or reads short.
std::optional<std::string> readEntireFile(const std::filesystem::path& path);
// A text file as UTF-8: a UTF-8 byte-order mark is dropped, UTF-16 with its mark (either order)
// is converted, and other text is taken as the system's 8-bit code page.
std::optional<std::string> readTextFile(const std::filesystem::path& path);
// True only when every byte was written.
bool writeEntireFile(const std::filesystem::path& path, const std::string& bytes);
// Creates the folder that holds the path; false for a path without a parent.
bool ensureParentDirectory(const std::filesystem::path& path);
// documents/"Logs", made when missing; nothing without a documents folder.
std::optional<std::filesystem::path> logsDirectory(const std::filesystem::path& documents);
// Mode 1 creates or empties the file and writes the text (even an empty one); mode 0 appends and
// writes nothing for an empty text. True when written.
bool appendToLogFile(const std::filesystem::path& logs, const std::string& name, const std::string& text, int mode);
// Repeats one platform canonicalisation step until the path no longer changes, at most 30
// times; false when a step fails or the path is still changing.
bool canonicalPath(std::string& path, const std::function<bool(std::string&)>& step);
// File streams write only while more than 100 MiB are free on the volume.
bool freeSpaceAllowsWrite(double freeBytes);

// Store the value clamped to 0..2147483647 (0..4294967295); true when it had to clamp.
bool clampToInt32(int64_t value, int32_t* out);
bool clampToUInt32(int64_t value, uint32_t* out);

// UTF-16 code units to UTF-8; unpaired surrogates become U+FFFD.
std::string utf16ToUTF8(const std::vector<uint16_t>& units);

// The per-category log files of the process ("playerstats.txt", "playerlifeevents.txt"...):
// a category is written when its bit is set in the file-log mask (bit 8 never counts).
class PlayerLogFiles {
public:
    static constexpr size_t kMaxMessage = 2047;
    static const char* fileName(int category);
    // Sends the process's player log into the folder with the mask; an empty folder stops it.
    static void install(const std::filesystem::path& logs, uint32_t fileLogMask);
    static void uninstall() { install({}, 0); }
    static uint32_t fileLogMask();
    // What the installed sink does with one message.
    static void write(int category, const char* text);
};

// A growable byte buffer of script data (metadata messages of media containers): texts with
// their lengths, named numbers, variable-length integers.
class ScriptDataWriter {
public:
    static constexpr size_t kInitialCapacity = 2048;

    ScriptDataWriter() { reset(); }
    void reset();
    void appendByte(uint8_t byte);
    // A text with its length; with the marker, marker 2 and a 16-bit length, or for 65536
    // bytes and more marker 12 and a 32-bit length; without it the text is cut to 65535 bytes.
    // A text marked FE FF is UTF-16 and converted; one marked FF FF counts as empty.
    void writeText(const std::string& text, bool withMarker);
    // The name without marker, marker 0 and the double's bytes, most significant first.
    void writeNamedNumber(const std::string& name, double value);
    // 1 to 4 bytes of 7-bit groups (the fourth holding 8 bits); a value of 2^29 or more does
    // not fit and is written as a single zero byte.
    void writeVariableUInt(uint32_t value);

    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    size_t capacity() const { return m_capacity; }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_capacity { kInitialCapacity };
};

} // namespace player
