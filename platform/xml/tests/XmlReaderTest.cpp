/*
 * Records the handler calls as lines of text and compares them with the expected order, then
 * checks that malformed documents fail with a message that names a line.
 */
#include "platform/xml/XmlReader.h"

#include <gtest/gtest.h>

using namespace platform::xml;

TEST(XmlReader, LocalNamesNamespacesAttributesAndText)
{
    std::vector<std::string> seen;
    XmlHandler handler;
    handler.startElement = [&](const std::string& uri, const std::string& local, const auto& attributes) {
        std::string line = "start " + local + " {" + uri + "}";
        for (const auto& [name, value] : attributes)
            line += " " + name + "=" + value;
        seen.push_back(line);
    };
    handler.endElement = [&](const std::string&, const std::string& local) { seen.push_back("end " + local); };
    handler.characters = [&](const std::string& text) {
        // Chunks of only spaces and line breaks are left out, so layout does not affect the list.
        if (text.find_first_not_of(" \n") != std::string::npos)
            seen.push_back("text " + text);
    };
    std::string error;
    ASSERT_TRUE(parseXml("<?xml version=\"1.0\"?>\n<e:extension xmlns:e=\"urn:x\"><id>a&amp;b</id>"
                         "<platform e:name=\"default\"/></e:extension>",
        handler, error))
        << error;
    // The entity splits "a&amp;b" into three chunks, the xmlns declaration is not reported as an
    // attribute, and e:name loses its prefix.
    EXPECT_EQ(seen, (std::vector<std::string> { "start extension {urn:x}", "start id {}", "text a", "text &", "text b",
                        "end id", "start platform {} name=default", "end platform", "end extension" }));

    // In turn: no root element, an unclosed element, a mismatched end tag and a repeated
    // attribute.
    const char* const bad[] = { "", "<a>", "<a></b>", "<a x='1' x='2'/>" };
    for (const char* document : bad) {
        // Emptied each time, so that a message from the previous document cannot satisfy the
        // check.
        error.clear();
        EXPECT_FALSE(parseXml(document, handler, error)) << document;
        EXPECT_NE(error.find("line "), std::string::npos) << document;
    }

    // An entity of an external subset is skipped, never fetched.
    seen.clear();
    // With an external subset declared, expat does not treat the undeclared entity as an error; it
    // leaves it out, and no text arrives.
    EXPECT_TRUE(parseXml("<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a>&ext;</a>", handler, error)) << error;
    EXPECT_EQ(seen, (std::vector<std::string> { "start a {}", "end a" }));
}
