// The shared-object file, byte for byte: the block header, the magic, the version, the reserved
// word, the name, the encoding word, the records and the long-path block; what the independent
// reader (shared_object_file.py, beside this file) decodes of it; the headers of the fixture
// files that reader wrote (fixtures/, made with "shared_object_file.py fixtures fixtures");
// and files that are not shared-object files.

#include "storage/shared_objects/tests/StorageTestSupport.h"
#include "storage/shared_objects/SharedObjectFile.h"

#include "tests/support/Hex.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdlib.h>
#include <unistd.h>

namespace storage {
namespace {

using pondrak::testing::bytesFromHex;

using storage::testing::readFile;

// The system's Python: a version manager's wrapper earlier on PATH costs seconds per start.
std::string python()
{
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// What the independent reader prints for the bytes, or empty when it fails.
std::string decodedByPython(const std::vector<uint8_t>& bytes)
{
    char name[] = "/tmp/glimt-so-file-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0)
        return {};
    bool written = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    close(fd);
    std::string output;
    if (written) {
        FILE* pipe = popen((python() + " shared_object_file.py decode " + name).c_str(), "r");
        char buffer[512];
        while (pipe && std::fgets(buffer, sizeof(buffer), pipe))
            output += buffer;
        if (pipe && pclose(pipe) != 0)
            output.clear();
    }
    unlink(name);
    if (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}

// AMF0 records: "a" = 1 (a number), "b" = "x"; each with a synchronisation byte of 0.
const char* kAmf0Records = "00 01 61 00 3F F0 00 00 00 00 00 00 00"
                           "00 01 62 02 00 01 78 00";

TEST(SharedObjectFile, WritesTheTableByteForByte)
{
    SharedObjectImage image;
    image.name = "lab";
    image.encoding = kEncodingAmf0;
    image.records = bytesFromHex(kAmf0Records);
    std::vector<uint8_t> expected = bytesFromHex("00 BF 00 00 00 28"
                                                 "54 43 53 4F 00 04 00 00 00 00"
                                                 "00 03 6C 61 62 00 00 00 00");
    expected.insert(expected.end(), image.records.begin(), image.records.end());
    std::vector<uint8_t> written = writeSharedObjectImage(image);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(written.size(), sharedObjectImageLength(image.name.size(), image.records.size()));

    image.relativePath = "/x/y.sol";
    std::vector<uint8_t> withPath = writeSharedObjectImage(image);
    std::vector<uint8_t> tail = bytesFromHex("00 FF 00 00 00 0A 00 08 2F 78 2F 79 2E 73 6F 6C");
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(withPath, expected);
}

TEST(SharedObjectFile, ThePythonReaderDecodesWhatWeWrite)
{
    SharedObjectImage image;
    image.name = "lab";
    image.reserved = 7;
    image.encoding = kEncodingAmf0;
    image.records = bytesFromHex(kAmf0Records);
    image.relativePath = "/site/lab.sol";
    std::string decoded = decodedByPython(writeSharedObjectImage(image));
    if (decoded.empty())
        GTEST_SKIP() << "python3 could not run shared_object_file.py";
    EXPECT_EQ(decoded,
        "{\"encoding\": 0, \"name\": \"lab\", \"records\": [[\"a\", 1, 0], [\"b\", \"x\", 0]], "
        "\"relativePath\": \"/site/lab.sol\", \"reserved\": 7, \"version\": 4}");

    image.encoding = kEncodingAmf3;
    // "n" = 5 as an integer; then "s" = "n", the name sent as a reference to the first string.
    image.records = bytesFromHex("03 6E 04 05 00  03 73 06 00 01");
    image.relativePath.clear();
    EXPECT_EQ(decodedByPython(writeSharedObjectImage(image)),
        "{\"encoding\": 3, \"name\": \"lab\", \"records\": [[\"n\", 5, 0], [\"s\", \"n\", 1]], "
        "\"relativePath\": \"\", \"reserved\": 7, \"version\": 4}");
}

TEST(SharedObjectFile, ReadsTheHeadersThePythonWriterWrote)
{
    struct Case {
        const char* file;
        uint16_t version;
        uint32_t reserved;
        const char* name;
        uint32_t encoding;
        const char* relativePath;
        // The first bytes of the records: the first record's name.
        const char* firstRecord;
    };
    const Case cases[] = {
        { "amf3.sol", 4, 0, "state", 3, "", "0B 63 6F 75 6E 74" },
        { "amf0.sol", 4, 0, "state", 0, "", "00 05 63 6F 75 6E 74" },
        { "version2.sol", 2, 0, "state", 0, "", "00 05 63 6F 75 6E 74" },
        { "version3.sol", 3, 0, "state", 3, "", "0B 63 6F 75 6E 74" },
        { "reserved.sol", 4, 0x01020304, "state", 3, "", "0B 63 6F 75 6E 74" },
        { "longpath.sol", 4, 0, "state", 3, "/example.com/lab.zkt/state.sol", "0B 63 6F 75 6E 74" },
        { "othercase.sol", 4, 0, "STATE", 3, "", "0B 63 6F 75 6E 74" },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = readFile(std::string("fixtures/") + c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        std::optional<SharedObjectImage> image = readSharedObjectImage(bytes);
        ASSERT_TRUE(image) << c.file;
        EXPECT_EQ(image->version, c.version) << c.file;
        EXPECT_EQ(image->reserved, c.reserved) << c.file;
        EXPECT_EQ(image->name, c.name) << c.file;
        EXPECT_EQ(image->encoding, c.encoding) << c.file;
        EXPECT_EQ(image->relativePath, c.relativePath) << c.file;
        std::vector<uint8_t> first = bytesFromHex(c.firstRecord);
        ASSERT_GE(image->records.size(), first.size()) << c.file;
        EXPECT_TRUE(std::equal(first.begin(), first.end(), image->records.begin())) << c.file;
    }
}

// Files that are not shared-object files read as none, never past their bytes.
TEST(SharedObjectFile, ForeignAndTruncatedFilesReadAsNone)
{
    std::vector<uint8_t> good = readFile("fixtures/amf3.sol");
    ASSERT_FALSE(good.empty());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        { "empty", {} },
        { "nine bytes", std::vector<uint8_t>(good.begin(), good.begin() + 9) },
        { "wrong code", bytesFromHex("00 FF 00 00 00 04 54 43 53 4F") },
        { "length past the end", bytesFromHex("00 BF 00 00 10 00 54 43 53 4F 00 04") },
        { "wrong magic", bytesFromHex("00 BF 00 00 00 0A 54 43 53 58 00 04 00 00 00 00") },
        { "version 5", bytesFromHex("00 BF 00 00 00 0A 54 43 53 4F 00 05 00 00 00 00") },
        { "version 1", bytesFromHex("00 BF 00 00 00 0A 54 43 53 4F 00 01 00 00 00 00") },
        { "name past the block", bytesFromHex("00 BF 00 00 00 0C 54 43 53 4F 00 04 00 00 00 00 00 09") },
        { "no encoding word", bytesFromHex("00 BF 00 00 00 0E 54 43 53 4F 00 04 00 00 00 00 00 00 00 00") },
    };
    for (size_t cut = 10; cut < good.size(); cut += 7)
        cases.push_back({ "truncated", std::vector<uint8_t>(good.begin(), good.begin() + cut) });
    for (const Case& c : cases)
        EXPECT_FALSE(readSharedObjectImage(c.bytes)) << c.what << " " << c.bytes.size();

    // The short length form is a block too.
    std::vector<uint8_t> shortForm = bytesFromHex("00 92 54 43 53 4F 00 03 00 01 61 00 00 00 03 01 62 00");
    // 0x0092: code 2, length 18.
    shortForm[1] = uint8_t(2 << 6 | (shortForm.size() - 2));
    std::optional<SharedObjectImage> image = readSharedObjectImage(shortForm);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->name, "a");
    EXPECT_EQ(image->records, bytesFromHex("01 62 00"));
}

} // namespace
} // namespace storage
