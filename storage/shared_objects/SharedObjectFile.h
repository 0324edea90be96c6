#pragma once

// The shared-object file: one tagged block (code 2, 32-bit length) holding "TCSO", a header
// version, a reserved word, the object's name, an encoding word and the records, and in the
// long-path form a second block (code 3) holding the relative path the file stands for. All
// integers are big-endian. A record is a name, a value and one synchronisation byte; this
// layer frames them, SharedObjectRecords codes them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace storage {

constexpr uint16_t kSharedObjectTagCode = 2;
constexpr uint16_t kSharedObjectPathTagCode = 3;
constexpr uint16_t kSharedObjectFileVersion = 4;
// The object encodings of the encoding word.
constexpr uint32_t kEncodingAmf0 = 0;
constexpr uint32_t kEncodingAmf3 = 3;

struct SharedObjectImage {
    uint16_t version { kSharedObjectFileVersion };
    uint32_t reserved { 0 };
    std::string name;
    uint32_t encoding { kEncodingAmf3 };
    // The record bytes: from the encoding word's end to the end of the first block.
    std::vector<uint8_t> records;
    // Empty unless the file is in the long-path form.
    std::string relativePath;
};

// The bytes of the file; version is always written as 4.
std::vector<uint8_t> writeSharedObjectImage(const SharedObjectImage& image);

// The header, records and relative path of a file, or none when its block code, length,
// magic or version is not that of a shared-object file (a file of 9 bytes or less is none).
// Reading never goes past the bytes given.
std::optional<SharedObjectImage> readSharedObjectImage(const uint8_t* bytes, size_t length);
inline std::optional<SharedObjectImage> readSharedObjectImage(const std::vector<uint8_t>& bytes)
{
    return readSharedObjectImage(bytes.data(), bytes.size());
}

// The length of an image without its long-path block: the size a script is told.
size_t sharedObjectImageLength(size_t nameLength, size_t recordsLength);

} // namespace storage
