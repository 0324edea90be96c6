/*
 * Feeds a whole document to expat in one call and passes what it reports on to the functions of an
 * XmlHandler. The handler travels through expat as user data, and the callbacks skip any function
 * that was left empty. Names arrive as one joined string and are split before they are handed on.
 */
#include "platform/xml/XmlReader.h"

#include <expat.h>

#include <cstring>

namespace platform::xml {

namespace {

// Namespace URI and local name arrive joined by this separator.
constexpr char kSeparator = '\x01';

// "urn:x", the separator and "extension" give uri "urn:x" and local "extension"; a name without a
// separator has no namespace. XML 1.0 does not allow the separator character in a document, so the
// first one found is the only one.
void splitName(const char* name, std::string& uri, std::string& local)
{
    const char* mark = std::strchr(name, kSeparator);
    if (!mark) {
        uri.clear();
        local = name;
        return;
    }
    uri.assign(name, mark);
    local = mark + 1;
}

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    const XmlHandler& handler = *static_cast<const XmlHandler*>(data);
    if (!handler.startElement)
        return;
    std::string uri, local, attributeURI, attributeName;
    splitName(name, uri, local);
    std::vector<std::pair<std::string, std::string>> list;
    // The array alternates names and values and ends with a null name. The attribute's URI is
    // dropped, so a:name and b:name both arrive as "name".
    for (int i = 0; attributes[i]; i += 2) {
        splitName(attributes[i], attributeURI, attributeName);
        list.emplace_back(attributeName, attributes[i + 1]);
    }
    handler.startElement(uri, local, list);
}

void XMLCALL onEnd(void* data, const XML_Char* name)
{
    const XmlHandler& handler = *static_cast<const XmlHandler*>(data);
    if (!handler.endElement)
        return;
    std::string uri, local;
    splitName(name, uri, local);
    handler.endElement(uri, local);
}

void XMLCALL onCharacters(void* data, const XML_Char* text, int length)
{
    // The text is not null-terminated; only the length tells where the chunk ends.
    const XmlHandler& handler = *static_cast<const XmlHandler*>(data);
    if (handler.characters)
        handler.characters(std::string(text, static_cast<size_t>(length)));
}

} // namespace

// The handler is called while parsing goes on, so it may have seen many elements before a later
// error makes the result false. The error string is written only on failure.
bool parseXml(const std::string& document, const XmlHandler& handler, std::string& error)
{
    XML_Parser parser = XML_ParserCreateNS(nullptr, kSeparator);
    if (!parser) {
        error = "the XML parser cannot be made";
        return false;
    }
    XML_SetUserData(parser, const_cast<XmlHandler*>(&handler));
    XML_SetElementHandler(parser, onStart, onEnd);
    XML_SetCharacterDataHandler(parser, onCharacters);
    // A document's own entity declarations are not expanded beyond the parser's defaults, and
    // external ones are never fetched.
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    bool ok = document.size() <= static_cast<size_t>(INT32_MAX)
        && XML_Parse(parser, document.data(), static_cast<int>(document.size()), XML_TRUE) == XML_STATUS_OK;
    if (!ok)
        error = "line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ": "
            + XML_ErrorString(XML_GetErrorCode(parser));
    // The line number and error code are read from the parser, so the message has to be built
    // before this.
    XML_ParserFree(parser);
    return ok;
}

} // namespace platform::xml
