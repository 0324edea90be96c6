#pragma once

// What the cloud lab's classes compute: the identifier a published lab is stored under, the
// multipart form an upload sends, and the catalogue text read and checked before anything of it
// reaches the substance database.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lab {

// A version-4 UUID from the system's random source, in upper case:
// XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX (Y one of 8, 9, A, B); null when the source fails.
std::optional<std::string> newLabIdentifier();
// The identifier made from 16 given bytes (the version and variant bits set).
std::string labIdentifierFrom(const uint8_t (&bytes)[16]);

// A multipart/form-data body: text fields and files between delimiter lines of the boundary.
// Names and file names have '"', CR and LF escaped as %22, %0D and %0A, so they cannot end
// their quoted parameter; a value holding the delimiter would end its part early and is
// refused.
class MultipartForm {
public:
    static constexpr const char* kBoundary = "---------------------------7db1851cd1158";

    bool addField(std::string_view name, std::string_view value);
    bool addFile(std::string_view partName, std::string_view fileName, const std::vector<uint8_t>& data,
        std::string_view contentType);
    // The closing delimiter, with no line end after it.
    void finish();

    // The pieces, for a body kept elsewhere: a text field's whole part (null when the value
    // holds the delimiter), a file part's lines before its bytes, and what follows them.
    static std::optional<std::string> fieldPart(std::string_view name, std::string_view value);
    static std::string fileHead(std::string_view partName, std::string_view fileName, std::string_view contentType);
    static constexpr const char* kFileTail = "\r\n";
    static std::string closing();
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    void append(std::string_view text);
    std::vector<uint8_t> m_bytes;
};

std::string escapeFormName(std::string_view name);

// The catalogue: A|version|number|substance~field~...*...|reaction~field~...*...
struct Catalogue {
    std::string version;
    std::vector<std::vector<std::string>> substances;
    std::vector<std::vector<std::string>> reactions;
};

inline constexpr size_t kCatalogueMaxBytes = 1 << 20;
inline constexpr size_t kCatalogueMaxRecords = 2000;

struct CatalogueReading {
    bool ok { false };
    Catalogue catalogue;
    std::string error;
};
// Reads and checks a catalogue whole: the mark "A", five fields at least, a version of letters,
// digits and dots; substance records of at least 12 fields with a name and finite numbers where
// the database reads numbers; reaction records of at least 10 fields with a name, reactants and
// finite coefficients; no more records than the limit.
CatalogueReading readCatalogue(std::string_view text);

} // namespace lab
