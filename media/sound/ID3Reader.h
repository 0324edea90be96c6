#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace glimt::sound {

// Walks an ID3v2 tag frame by frame and gives each text frame ("T..." and "W..." frames and
// "COMM") as UTF-8. Tags of major version 2 give no frames.
class ID3Reader {
public:
    // Compressed frames announcing more than this many bytes per compressed byte cannot be
    // real (zlib's best ratio is about 1032 to 1): they are skipped before anything is allocated.
    static constexpr uint64_t kMaxInflationRatio = 1032;

    // -1 when the data is no acceptable ID3v2 tag, 0 when the tag is longer than the data,
    // else the tag's size in bytes (header included).
    int64_t open(const uint8_t* data, size_t length);
    // False when no further frame can be read; else the frame's id and, for a text frame that
    // could be decoded, its text (empty otherwise).
    bool nextTextFrame();

    const char* frameId() const { return m_frameId; }
    const std::string& text() const { return m_text; }
    bool hasText() const { return m_hasText; }
    int majorVersion() const { return m_version; }

private:
    bool readByte(uint8_t* out, bool unsynchronised);
    bool readInteger(int bytes, bool unsynchronised, uint32_t* out);
    bool readSyncSafe(int bytes, uint32_t* out);
    // The next count stored bytes (those of the tag), without the zeros unsynchronisation added.
    void readBytes(size_t count, bool unsynchronised, std::vector<uint8_t>* out);
    void decodeText(const std::vector<uint8_t>& payload);

    const uint8_t* m_data { nullptr };
    size_t m_length { 0 };
    size_t m_cursor { 0 };
    int64_t m_tagEnd { -1 };
    bool m_unsynchronised { false };
    int m_version { 4 };
    uint8_t m_previous { 0 };
    char m_frameId[5] {};
    std::string m_text;
    bool m_hasText { false };
};

// Removes trailing tabs, line feeds, carriage returns and spaces; returns the length it had.
size_t trimTrailingSpace(std::string& text);

} // namespace glimt::sound
