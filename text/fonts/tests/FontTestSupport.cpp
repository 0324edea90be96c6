/*
 * Reads font files into memory and opens them with the engine for the tests; an unreadable file
 * gives an empty vector, which the skip macro looks for.
 */
#include "text/fonts/tests/FontTestSupport.h"

#include <cctype>
#include <fstream>
#include <iterator>

namespace fontengine::testing {

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string fontTestName(const std::string& path)
{
    std::string name;
    size_t start = path.find_last_of('/');
    // Stops at the first dot and drops other signs: "/a/DejaVuSans-Bold.ttf" gives
    // "DejaVuSansBold".
    for (char c : path.substr(start == std::string::npos ? 0 : start + 1)) {
        if (c == '.')
            break;
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
    }
    return name;
}

std::string fixturePath(const std::string& name) { return std::string(GLIMT_FONTS_FIXTURE_DIR) + "/" + name; }

OpenedFont::OpenedFont(std::vector<uint8_t> data)
    : bytes(std::move(data))
{
    source = memorySourceCreate(plainEngineAllocator(), &status, bytes.data(), bytes.size(), 0, nullptr);
    if (source)
        font = sfntOpen(plainEngineAllocator(), &status, source, 0);
}

OpenedFont::~OpenedFont()
{
    // The font is closed before the source it was opened on; bytes, a member, outlives both.
    sfntClose(font);
    if (source)
        source->destroy();
}

} // namespace fontengine::testing
