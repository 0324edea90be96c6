/*
 * Checks the property list reader against XML text, binary lists dumped by a Python child process,
 * and binary lists laid out byte by byte for shapes an ordinary writer would not produce. One
 * document is read from both forms and compared by the same function. The other tests feed in
 * broken, deeply nested, self-sharing and cyclic input, or paths that are not regular files, and
 * look at the error text as well as the result.
 */
#include "platform/plist/PropertyList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace platform::plist;

namespace {

// The same document in the binary form, written by Python's plistlib.
std::string binaryFromPython(const char* literal)
{
    // The command passes through a shell inside double quotes, so `literal` has to quote its
    // strings with single quotes. A backslash before an x survives the shell, which lets a test
    // write \\x00 in C++ and have Python turn it into a NUL.
    std::string command = std::string(GLIMT_TEST_PYTHON) + " -c \"import plistlib,sys; sys.stdout.buffer.write(plistlib.dumps("
        + literal + ", fmt=plistlib.FMT_BINARY))\"";
    // When popen fails the pointer is null, the deleter does not run and the loop below is
    // skipped, so the caller gets an empty string.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string bytes;
    char buffer[4096];
    size_t n;
    while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        bytes.append(buffer, n);
    return bytes;
}

// The Python literal in ReadsXmlAndBinaryForms must carry the same keys and values, since
// expectDocument checks both.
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

// A failed ASSERT leaves just this function and not the calling test; it also requires the return
// type to be void.
void expectDocument(const PlistValue& root)
{
    ASSERT_EQ(root.kind, PlistKind::Dictionary);
    EXPECT_EQ(root.find("CFBundleIdentifier")->string, "com.example.demo");
    const PlistValue* extensions = root.find("Extensions");
    ASSERT_TRUE(extensions);
    ASSERT_EQ(extensions->array.size(), 2u);
    EXPECT_EQ(extensions->array[1].string, "c.d");
    // The kind is checked as well because `boolean` is false by default: the next line alone would
    // pass for a value of another kind.
    EXPECT_EQ(root.find("UIStatusBarHidden")->kind, PlistKind::Boolean);
    EXPECT_FALSE(root.find("UIStatusBarHidden")->boolean);
    EXPECT_EQ(root.find("incomingDebugPort")->integer, -7936);
    EXPECT_DOUBLE_EQ(root.find("scale")->real, 1.5);
    EXPECT_EQ(root.find("missing"), nullptr);
}

// A binary list of arrays: object i holds the references children[i] (an empty array when it
// holds none); object 0 is the top. References and offsets are four bytes wide.
std::string binaryOfArrays(const std::vector<std::vector<uint32_t>>& children)
{
    std::string bytes = "bplist00";
    // Writes the highest byte first: 18 at width 4 becomes 00 00 00 12 in hex.
    auto appendBigEndian = [&bytes](uint64_t value, int width) {
        for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
            bytes += char((value >> shift) & 0xFF);
    };
    std::vector<uint64_t> offsets;
    for (const std::vector<uint32_t>& references : children) {
        offsets.push_back(bytes.size());
        // The low four bits of the marker hold a count up to 14, so two references give 0xA2. The
        // value 15 says that the count follows as an integer object, here 0x12, an integer of 2^2
        // = 4 bytes.
        if (references.size() < 15) {
            bytes += char(0xA0 | references.size());
        } else {
            bytes += char(0xAF);
            bytes += char(0x12);
            appendBigEndian(references.size(), 4);
        }
        for (uint32_t reference : references)
            appendBigEndian(reference, 4);
    }
    // For { {1}, {0} } the header takes 8 bytes and each object 5, so the offsets are 8 and 13 and
    // the table starts at 18.
    uint64_t table = bytes.size();
    for (uint64_t offset : offsets)
        appendBigEndian(offset, 4);
    // The trailer is 32 bytes, found from the end of the data: six zero bytes, the width of an
    // offset, the width of a reference, then the object count, the top object and the table's
    // position in eight bytes each.
    bytes += std::string(6, '\0');
    bytes += char(4);
    bytes += char(4);
    appendBigEndian(children.size(), 8);
    appendBigEndian(0, 8);
    appendBigEndian(table, 8);
    return bytes;
}

// `depth` counts the arrays alone; the string sits inside the innermost one.
std::string xmlOfNestedArrays(int depth)
{
    std::string text = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < depth; ++i)
        text += "<array>";
    text += "<string>x</string>";
    for (int i = 0; i < depth; ++i)
        text += "</array>";
    return text + "</plist>";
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
    // The halved binary list has lost its trailer, and the 0xff case has a valid signature with
    // nonsense behind it. The last case passes its length of 60 because a plain literal would end
    // at the NUL, after 34 characters.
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
    // The cut key comes first in the binary list too, as 'C' sorts before 'b'.
    EXPECT_EQ(root.dictionary.at(0).key, "CFBundle");
    EXPECT_FALSE(readPropertyListFile("/nonexistent/Info.plist", root, error));
    EXPECT_NE(error.find("/nonexistent/Info.plist"), std::string::npos);
}

// Nesting and sharing are measured before the parsing library walks the bytes: it recurses per
// level and copies every use of a shared object.
TEST(PropertyList, DeepOrExpandingListsAreRefusedBeforeParsing)
{
    // Object i holds object i + 1 and the last one is empty: chain(3) is { {1}, {2}, {} }.
    auto chain = [](uint32_t depth) {
        std::vector<std::vector<uint32_t>> objects(depth);
        for (uint32_t i = 0; i + 1 < depth; ++i)
            objects[i] = { i + 1 };
        return objects;
    };
    // Each level names the level below twice: 2^60 values in a few hundred bytes.
    std::vector<std::vector<uint32_t>> doubling(60);
    // Only 60 levels deep, far below the 250 that are accepted further down, so the refusal must
    // come from the number of values and not from the depth.
    for (uint32_t i = 0; i + 1 < doubling.size(); ++i)
        doubling[i] = { i + 1, i + 1 };
    struct Case {
        const char* name;
        std::string bytes;
        // Null means that the list must be read successfully.
        const char* error;
    };
    // The pair 250 and 257 leaves the exact depth limit open between them. In the cycle, objects 0
    // and 1 hold each other; in the last case the reference 7 points past a single object.
    const Case cases[] = {
        { "xml 200000 deep", xmlOfNestedArrays(200000), "the property list nests too deeply" },
        { "xml 257 deep", xmlOfNestedArrays(257), "the property list nests too deeply" },
        { "xml 250 deep", xmlOfNestedArrays(250), nullptr },
        { "binary 200000 deep", binaryOfArrays(chain(200000)), "the property list nests too deeply" },
        { "binary 250 deep", binaryOfArrays(chain(250)), nullptr },
        { "binary doubling", binaryOfArrays(doubling), "the property list stands for too many values" },
        { "binary cycle", binaryOfArrays({ { 1 }, { 0 } }), "the property list is malformed" },
        { "binary reference out of range", binaryOfArrays({ { 7 } }), "the property list is malformed" },
    };
    for (const Case& c : cases) {
        PlistValue root;
        std::string error;
        EXPECT_EQ(readPropertyList(c.bytes, root, error), c.error == nullptr) << c.name << ": " << error;
        if (c.error)
            EXPECT_EQ(error, c.error) << c.name;
        else
            EXPECT_EQ(root.kind, PlistKind::Array) << c.name;
    }
}

// Folders and special files in place of a list are refused without being read.
TEST(PropertyList, OnlyRegularFilesAreRead)
{
    // /dev/zero has no end, so a reader that went on to the end of the file would never return.
    for (const char* path : { "/", "/dev/zero", "/dev/null" }) {
        PlistValue root;
        std::string error;
        EXPECT_FALSE(readPropertyListFile(path, root, error)) << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
}
