/*
 * Answers lookups of interface texts by id from an XML file that is read on the first lookup. A
 * lookup without a loaded table runs the load: the loader gives path, size and bytes, textOf turns
 * the bytes into UTF-8, and the parser's callbacks gather entries in a local map. That map
 * replaces the member once the whole document has parsed, so a failed load leaves the table
 * unloaded and the next lookup starts again from the path.
 */
#include "host_ios/app/UIStringTable.h"

#include "host_ios/app/QORBundle.h"
#include "platform/xml/XmlReader.h"

#include <cstring>
#include <fstream>
#include <vector>

namespace hostios {

namespace {

class BundleFileLoader final : public UIStringTable::Loader {
public:
    bool path(std::string& path) override
    {
        path = QORBundle::qorbundle().pathForResource("ContentUIText", "xml");
        return !path.empty();
    }
    bool size(const std::string& path, uint64_t& size) override
    {
        // Opened at its end, so that the position told is the file's size.
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        if (!in)
            return false;
        size = uint64_t(in.tellg());
        return true;
    }
    bool read(const std::string& path, char* buffer, size_t capacity, size_t& length) override
    {
        // The size is taken afresh, so a file that has outgrown the caller's buffer since it was
        // measured is refused. A short read still answers true; load() notices it by comparing the
        // length.
        uint64_t fileSize = 0;
        if (!size(path, fileSize) || fileSize > capacity)
            return false;
        std::ifstream in(path, std::ios::binary);
        in.read(buffer, std::streamsize(fileSize));
        length = size_t(in.gcount());
        return true;
    }
};

// References from instance() point into this object and dangle after releaseInstance(); the next
// instance() call makes a new, unloaded table.
std::unique_ptr<UIStringTable> s_instance;

// The file's text as UTF-8: a UTF-8 mark is dropped, UTF-16 with a mark converted, anything else
// taken as it is; the text ends at its first zero.
std::optional<std::string> textOf(const std::vector<char>& bytes, size_t length)
{
    std::string_view data(bytes.data(), length);
    if (data.starts_with("\xEF\xBB\xBF")) {
        data.remove_prefix(3);
    } else if (data.starts_with("\xFE\xFF") || data.starts_with("\xFF\xFE")) {
        // The mark stays: it tells the conversion the byte order.
        size_t units = 1;
        // Counts two-byte units, the mark being the first, up to a unit whose bytes are both zero.
        // FF FE 3C 00 00 00 stops at two units, so four bytes are converted; the single zero in 3C
        // 00 does not end the text.
        while (2 * units + 1 < data.size() && (data[2 * units] || data[2 * units + 1]))
            ++units;
        std::optional<std::string> text = utf8FromUTF16Bytes(data.substr(0, 2 * units), true);
        // Its declaration names the encoding it no longer has.
        if (text && text->starts_with("<?xml")) {
            // A declaration without its closing mark empties the text.
            size_t end = text->find("?>");
            text->erase(0, end == std::string::npos ? text->size() : end + 2);
        }
        return text;
    }
    return std::string(data.data(), strnlen(data.data(), data.size()));
}

} // namespace

std::unique_ptr<UIStringTable::Loader> UIStringTable::bundleLoader()
{
    return std::make_unique<BundleFileLoader>();
}

UIStringTable& UIStringTable::instance()
{
    if (!s_instance)
        s_instance = std::make_unique<UIStringTable>(bundleLoader());
    return *s_instance;
}

void UIStringTable::releaseInstance()
{
    s_instance.reset();
}

UIStringTable::UIStringTable(std::unique_ptr<Loader> loader)
    : m_loader(std::move(loader))
{
}

std::string UIStringTable::lookup(const std::string& id)
{
    if (!m_loaded && !load())
        return std::string();
    auto found = m_entries.find(id);
    return found == m_entries.end() ? std::string() : found->second;
}

bool UIStringTable::load()
{
    std::string path;
    uint64_t size = 0;
    // Checked before the buffer is allocated: 2147483648 bytes still pass, one more does not.
    if (!m_loader->path(path) || !m_loader->size(path, size) || size > (uint64_t(1) << 31))
        return false;
    // Two zero bytes after the text end UTF-16 text with a zero unit too.
    std::vector<char> bytes(size_t(size) + 2, 0);
    size_t length = 0;
    if (!m_loader->read(path, bytes.data(), bytes.size(), length) || length < size)
        return false;
    std::optional<std::string> text = textOf(bytes, size_t(size) + 2);
    if (!text)
        return false;

    std::map<std::string, std::string> entries;
    // The depth counts the element being read: 1 is the root, 2 an entry, 3 its value, 4 a child
    // of the value.
    int depth = 0;
    bool inTable = false;
    std::optional<std::string> id, entryText, valueText;
    bool valueHasChild = false;
    platform::xml::XmlHandler handler;
    handler.startElement = [&](const std::string&, const std::string& name,
                               const std::vector<std::pair<std::string, std::string>>& attributes) {
        ++depth;
        if (depth == 1) {
            // Another root name is no failure: the table counts as loaded and stays empty.
            inTable = name == "asf";
        } else if (depth == 2 && inTable && name == "str") {
            id.reset();
            entryText.reset();
            for (const auto& [attribute, value] : attributes) {
                if (attribute == "name")
                    id = value;
            }
        } else if (depth == 3 && id && name == "val") {
            valueText.reset();
            valueHasChild = false;
        } else if (depth == 4) {
            // With "Cu<b>t</b>x" the value is "Cu": "t" comes at depth 4, and "x" comes after this
            // flag is set.
            valueHasChild = true;
        }
    };
    handler.characters = [&](const std::string& chunk) {
        // The value's first text node: chunks up to its first child element.
        if (depth == 3 && id && !valueHasChild)
            valueText = valueText.value_or(std::string()) + chunk;
    };
    handler.endElement = [&](const std::string&, const std::string& name) {
        // Runs before the depth is lowered, so the depth is still that of the closing element. A
        // val without text leaves an earlier val's text in place.
        if (depth == 3 && id && name == "val" && valueText)
            entryText = valueText;
        else if (depth == 2 && id && entryText)
            entries[*id] = *entryText;
        // Without this, a val inside a later element that is not a str would pass for part of this
        // entry.
        if (depth == 2)
            id.reset();
        --depth;
    };
    std::string error;
    if (!platform::xml::parseXml(*text, handler, error))
        return false;
    m_entries = std::move(entries);
    m_loaded = true;
    return true;
}

} // namespace hostios
