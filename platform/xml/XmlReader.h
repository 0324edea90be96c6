#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

// A streaming XML reader with namespace processing (expat): element starts and ends by local
// name and namespace URI, their attributes, and character data. External entities are never
// resolved.
namespace platform::xml {

struct XmlHandler {
    // Attributes as (local name, value).
    std::function<void(const std::string& namespaceURI, const std::string& localName,
        const std::vector<std::pair<std::string, std::string>>& attributes)>
        startElement;
    std::function<void(const std::string& namespaceURI, const std::string& localName)> endElement;
    // One chunk of text; a text node may arrive in several chunks.
    std::function<void(const std::string& text)> characters;
};

// Parses a whole document; false with a message ("line 3: mismatched tag") when it is not
// well-formed.
bool parseXml(const std::string& document, const XmlHandler& handler, std::string& error);

} // namespace platform::xml
