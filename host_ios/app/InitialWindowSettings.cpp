/*
 * Reads the descriptor XML in one pass and turns the children of its window element into typed
 * settings. The parser callbacks share a depth counter, the current child's name and a text
 * buffer, and fill a map of trimmed texts. Values are converted only after the whole document has
 * parsed, so a broken document yields the defaults rather than half of its settings.
 */
#include "host_ios/app/InitialWindowSettings.h"

#include "platform/xml/XmlReader.h"

#include <charconv>
#include <map>

namespace hostios {

namespace {

std::string trimmed(const std::string& text)
{
    const char* space = " \t\r\n";
    size_t start = text.find_first_not_of(space);
    // Text of white space alone has no first character to cut from, so it returns empty before the
    // length is computed.
    if (start == std::string::npos)
        return {};
    return text.substr(start, text.find_last_not_of(space) - start + 1);
}

// A whole number inside the range, in plain decimal digits with an optional minus sign.
std::optional<int> wholeNumber(const std::string& text, int lowest, int highest)
{
    int value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    // Parsing must use up the whole text: "12px" stops early and is refused, as are "+5" and a
    // number too large for an int.
    if (text.empty() || error != std::errc() || stop != end || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

} // namespace

InitialWindowSettings readInitialWindowSettings(const std::string& descriptorXML)
{
    // The texts of the direct children of the root's "initialWindow".
    std::map<std::string, std::string> values;
    int depth = 0;
    bool inWindow = false;
    std::string current;
    std::string text;
    platform::xml::XmlHandler handler;
    handler.startElement = [&](const std::string&, const std::string& name, const auto&) {
        ++depth;
        // The root is depth 1, so only its own child can open the window section and only that
        // child's children are named.
        if (depth == 2 && name == "initialWindow")
            inWindow = true;
        else if (depth == 3 && inWindow)
            current = name;
        text.clear();
    };
    handler.endElement = [&](const std::string&, const std::string&) {
        // The depth still counts the closing element here. The first of several equal names wins:
        // titles "A" and then "B" give "A".
        if (depth == 3 && inWindow && !current.empty() && !values.count(current))
            values[current] = trimmed(text);
        if (depth == 3)
            current.clear();
        if (depth == 2)
            inWindow = false;
        --depth;
    };
    // A parser may deliver one text in several chunks, so they are appended until the child
    // closes.
    handler.characters = [&](const std::string& chunk) {
        if (depth == 3 && inWindow)
            text += chunk;
    };
    InitialWindowSettings settings;
    std::string error;
    if (descriptorXML.empty() || !platform::xml::parseXml(descriptorXML, handler, error))
        return settings;

    // A missing child reads as an empty text, which each rule below treats like an unknown value.
    auto value = [&](const char* name) {
        auto found = values.find(name);
        return found == values.end() ? std::string() : found->second;
    };
    settings.title = value("title");
    bool noChrome = value("systemChrome") == "none";
    settings.options.systemChrome = noChrome ? 3 : 0;
    std::string type = value("type");
    // "utility" gives 2 with or without chrome, while "lightweight" gives 1 only without it and
    // otherwise falls to 0.
    settings.options.type = type == "utility" ? 2 : type == "lightweight" && noChrome ? 1 : 0;
    settings.options.transparent = noChrome && value("transparent") == "true";
    settings.options.minimizable = value("minimizable") != "false";
    settings.options.maximizable = value("maximizable") != "false";
    settings.options.resizable = value("resizable") != "false";
    settings.visible = value("visible") != "false";
    static const char* const modes[] = { "auto", "cpu", "gpu", "direct" };
    std::string mode = value("renderMode");
    // The position in the table is the stored mode, so "gpu" gives 2; an unknown name leaves the
    // option's initial value.
    for (uint32_t i = 0; i < 4; ++i) {
        if (mode == modes[i])
            settings.options.renderMode = i;
    }
    settings.x = wholeNumber(value("x"), -32768, 32767);
    settings.y = wholeNumber(value("y"), -32768, 32767);
    settings.width = wholeNumber(value("width"), 1, 4096);
    settings.height = wholeNumber(value("height"), 1, 4096);
    return settings;
}

} // namespace hostios
