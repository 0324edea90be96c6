#include "platform/plist/PropertyList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace platform::plist;

namespace {

// The same document in the binary form, written by Python's plistlib.
std::string binaryFromPython(const char* literal)
{
    std::string command = std::string(GLIMT_TEST_PYTHON) + " -c \"import plistlib,sys; sys.stdout.buffer.write(plistlib.dumps("
        + literal + ", fmt=plistlib.FMT_BINARY))\"";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string bytes;
    char buffer[4096];
    size_t n;
    while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        bytes.append(buffer, n);
    return bytes;
}

const char kXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>CFBundleIdentifier</key>
	<string>com.example.demo</string>
	<key>Extensions</key>
	<array>
		<string>a.b</string>
		<string>c.d</string>
	</array>
	<key>UIStatusBarHidden</key>
	<false/>
	<key>incomingDebugPort</key>
	<integer>-7936</integer>
	<key>scale</key>
	<real>1.5</real>
</dict>
</plist>
)";

void expectDocument(const PlistValue& root)
{
    ASSERT_EQ(root.kind, PlistKind::Dictionary);
    EXPECT_EQ(root.find("CFBundleIdentifier")->string, "com.example.demo");
    const PlistValue* extensions = root.find("Extensions");
    ASSERT_TRUE(extensions);
    ASSERT_EQ(extensions->array.size(), 2u);
    EXPECT_EQ(extensions->array[1].string, "c.d");
    EXPECT_EQ(root.find("UIStatusBarHidden")->kind, PlistKind::Boolean);
    EXPECT_FALSE(root.find("UIStatusBarHidden")->boolean);
    EXPECT_EQ(root.find("incomingDebugPort")->integer, -7936);
    EXPECT_DOUBLE_EQ(root.find("scale")->real, 1.5);
    EXPECT_EQ(root.find("missing"), nullptr);
}

} // namespace

TEST(PropertyList, ReadsXmlAndBinaryForms)
{
    PlistValue root;
    std::string error;
    ASSERT_TRUE(readPropertyList(kXml, root, error)) << error;
    expectDocument(root);

    std::string binary = binaryFromPython("{'CFBundleIdentifier': 'com.example.demo', 'Extensions': ['a.b', 'c.d'], "
                                          "'UIStatusBarHidden': False, 'incomingDebugPort': -7936, 'scale': 1.5}");
    ASSERT_TRUE(binary.starts_with("bplist00"));
    ASSERT_TRUE(readPropertyList(binary, root, error)) << error;
    expectDocument(root);
}

TEST(PropertyList, MalformedInputIsAnError)
{
    std::string binary = binaryFromPython("{'a': [1, 2, 3], 'b': 'text' * 20}");
    const std::string cases[] = {
        "",
        "<plist><dict><key>a</key>",
        "not a property list at all",
        binary.substr(0, binary.size() / 2),
        "bplist00" + std::string(40, '\xff'),
        std::string("<plist><dict><key>a</key><string>x\0y</string></dict></plist>", 60), // found by the fuzzer
    };
    for (const std::string& bytes : cases) {
        PlistValue root;
        std::string error;
        EXPECT_FALSE(readPropertyList(bytes, root, error)) << bytes.substr(0, 20);
        EXPECT_FALSE(error.empty());
    }
    PlistValue root;
    std::string error;
    // The binary form may hold a NUL in a string; it never comes through.
    if (readPropertyList(binaryFromPython("{'a': 'x\\x00y'}"), root, error)) {
        EXPECT_EQ(root.find("a")->string.find('\0'), std::string::npos);
    }
    // A key with a NUL in the binary form (found by the fuzzer) is read cut at the NUL.
    ASSERT_TRUE(readPropertyList(binaryFromPython("{'CFBundle\\x00Identifier': 'x', 'b': 1}"), root, error)) << error;
    EXPECT_EQ(root.dictionary.at(0).key, "CFBundle");
    EXPECT_FALSE(readPropertyListFile("/nonexistent/Info.plist", root, error));
    EXPECT_NE(error.find("/nonexistent/Info.plist"), std::string::npos);
}
