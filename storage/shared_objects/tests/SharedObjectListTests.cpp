// The life of a local shared object in a real temporary folder: flush writes the file (and only
// when the data changed), an object without properties has no file, clear removes it, a header
// name differing in case still loads, foreign and truncated files load nothing and stay, a
// failed rename keeps the old file and the object dirty, and a file at the oldest path moves
// into the store. The records here are raw bytes: the script side codes the values.

#include "storage/shared_objects/tests/StorageTestSupport.h"
#include "storage/shared_objects/SharedObjectList.h"

#include "tests/support/Hex.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdlib.h>

namespace storage {
namespace {

namespace fs = std::filesystem;
using pondrak::testing::bytesFromHex;

using storage::testing::readFile;

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Records are whatever bytes the test gives; loading keeps what the file held.
class RawCore final : public SharedObjectCore {
public:
    using SharedObjectCore::SharedObjectCore;
    Records encodeRecords(std::vector<uint8_t>& records, uint32_t& encoding) override
    {
        if (failing)
            return Records::Failed;
        records = data;
        encoding = kEncodingAmf3;
        return data.empty() ? Records::None : Records::Written;
    }
    void decodeRecords(const SharedObjectImage& image) override { data = image.records; }
    void resetData() override { data.clear(); }

    std::vector<uint8_t> data;
    bool failing { false };
};

class SharedObjectLife : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "glimt-so-life-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        context.url = context.actualURL = "app:/Lab.zkt";
        context.sandbox = SandboxType::Application;
        context.applicationStorage = folder + "/Local Store";
        context.siteKey = "#appid/org.example.lab";
    }
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(folder, error);
    }
    RawCore* make(const std::string& name, bool secure = false)
    {
        SharedObjectRequest request;
        request.context = &context;
        request.name = name;
        request.secure = secure;
        request.resolve = request.wantRelativePath = request.wantOldestPath = true;
        SharedObjectPaths paths;
        if (!buildSharedObjectPaths(request, nullptr, paths))
            return nullptr;
        auto* core = static_cast<RawCore*>(list.add(std::make_unique<RawCore>(list, paths, name, secure)));
        core->load();
        return core;
    }
    std::string fileOf(const std::string& name)
    {
        return context.applicationStorage + "/#SharedObjects/Lab.zkt/" + name;
    }

    std::string folder;
    SharedObjectContext context;
    SharedObjectList list { SharedObjectStoreRoots("", nullptr) };
};

// "n" = 5 as an AMF3 record with its synchronisation byte.
const char* kRecord = "03 6E 04 05 00";

TEST_F(SharedObjectLife, FlushWritesTheFileAndOnlyWhenTheDataChanged)
{
    RawCore* state = make("state");
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->size(), 0u);
    EXPECT_TRUE(state->flush());
    EXPECT_FALSE(fs::exists(fileOf("state.sol")));

    state->data = bytesFromHex(kRecord);
    // 6 + 4 + 2 + 4 + 2 + the name + 4 + the record.
    EXPECT_EQ(state->size(), 6u + 4 + 2 + 4 + 2 + 5 + 4 + 5);
    ASSERT_TRUE(state->flush());
    std::vector<uint8_t> expected = bytesFromHex("00 BF 00 00 00 1A 54 43 53 4F 00 04 00 00 00 00"
                                                 "00 05 73 74 61 74 65 00 00 00 03 03 6E 04 05 00");
    EXPECT_EQ(readFile(fileOf("state.sol")), expected);
    EXPECT_EQ(state->existingPath(), fileOf("state.sol"));
    EXPECT_FALSE(fs::exists(fileOf("state.sxx")));

    // Unchanged data is not written again.
    fs::remove(fileOf("state.sol"));
    EXPECT_TRUE(state->flush());
    EXPECT_FALSE(fs::exists(fileOf("state.sol")));
    state->setDirty();
    EXPECT_TRUE(state->flush());
    EXPECT_TRUE(fs::exists(fileOf("state.sol")));

    // The secure twin has a file of its own.
    RawCore* secure = make("state", true);
    secure->data = bytesFromHex(kRecord);
    ASSERT_TRUE(secure->flush());
    EXPECT_TRUE(fs::exists(fileOf("state.ssl")));
    EXPECT_EQ(list.find(state->key(), false), state);
    EXPECT_EQ(list.find(state->key(), true), secure);
}

TEST_F(SharedObjectLife, ClearRemovesTheFileAndANewObjectStartsEmpty)
{
    RawCore* state = make("state");
    state->data = bytesFromHex(kRecord);
    ASSERT_TRUE(state->flush());
    ASSERT_TRUE(state->clear());
    EXPECT_FALSE(fs::exists(fileOf("state.sol")));
    list.destroyAll();
    EXPECT_TRUE(make("state")->data.empty());
}

TEST_F(SharedObjectLife, WhatLoadsAndWhatIsLeftAlone)
{
    SharedObjectImage image;
    image.records = bytesFromHex(kRecord);
    image.name = "STATE";
    std::vector<uint8_t> otherCase = writeSharedObjectImage(image);
    image.name = "other";
    std::vector<uint8_t> otherName = writeSharedObjectImage(image);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        bool loads;
    };
    const Case cases[] = {
        { "header name in another case", otherCase, true },
        { "another object's name", otherName, false },
        { "truncated", std::vector<uint8_t>(otherCase.begin(), otherCase.end() - 3), false },
        { "nine bytes", std::vector<uint8_t>(otherCase.begin(), otherCase.begin() + 9), false },
        { "not a shared-object file", bytesFromHex("89 50 4E 47 0D 0A 1A 0A 00 00 00 0D"), false },
    };
    for (const Case& c : cases) {
        list.destroyAll();
        writeFile(fileOf("state.sol"), c.file);
        RawCore* state = make("state");
        EXPECT_EQ(!state->data.empty(), c.loads) << c.what;
        // Loading never rewrites the file: what could not be read stays as it was.
        EXPECT_TRUE(state->flush()) << c.what;
        EXPECT_EQ(readFile(fileOf("state.sol")), c.file) << c.what;
    }
}

TEST_F(SharedObjectLife, AFailedRenameKeepsTheOldFileAndTheObjectDirty)
{
    RawCore* state = make("state");
    state->data = bytesFromHex(kRecord);
    ASSERT_TRUE(state->flush());
    std::vector<uint8_t> saved = readFile(fileOf("state.sol"));

    bool failing = true;
    list.setRenameFile([&](const std::string& from, const std::string& to) {
        EXPECT_EQ(readFile(from).size(), saved.size() + 5);
        return failing ? false : ::rename(from.c_str(), to.c_str()) == 0;
    });
    state->data.insert(state->data.end(), { 0x03, 0x6D, 0x04, 0x06, 0x00 });
    EXPECT_FALSE(state->flush());
    EXPECT_TRUE(state->isDirty());
    EXPECT_EQ(readFile(fileOf("state.sol")), saved);
    EXPECT_FALSE(fs::exists(fileOf("state.sxx")));

    failing = false;
    EXPECT_TRUE(state->flush());
    EXPECT_FALSE(state->isDirty());
    EXPECT_EQ(readFile(fileOf("state.sol")).size(), saved.size() + 5);
}

// Data that cannot be coded (a getter that throws) fails the flush and leaves the file: it is
// never taken for an object without properties, whose file would be removed.
TEST_F(SharedObjectLife, DataThatCannotBeCodedKeepsTheFile)
{
    RawCore* state = make("state");
    state->data = bytesFromHex(kRecord);
    ASSERT_TRUE(state->flush());
    std::vector<uint8_t> saved = readFile(fileOf("state.sol"));
    state->failing = true;
    EXPECT_FALSE(state->flush());
    EXPECT_FALSE(state->clear());
    EXPECT_EQ(readFile(fileOf("state.sol")), saved);
}

// A file written by an older layout at the oldest path (the legacy root without escaping or
// splitting) is read once, written into the store and removed.
TEST_F(SharedObjectLife, AFileAtTheOldestPathMovesIntoTheStore)
{
    std::string name = std::string(40, 'n');
    SharedObjectImage image;
    image.name = name;
    image.records = bytesFromHex(kRecord);
    std::string oldest = context.applicationStorage + "/#SharedObjects/Lab.zkt/" + name + ".sol";
    writeFile(oldest, writeSharedObjectImage(image));
    RawCore* state = make(name);
    EXPECT_EQ(state->data, image.records);
    EXPECT_FALSE(fs::exists(oldest));
    std::string split = context.applicationStorage + "/#SharedObjects/Lab.zkt/" + std::string(13, 'n') + "#/"
        + std::string(27, 'n') + ".sol";
    EXPECT_EQ(state->existingPath(), split);
    EXPECT_TRUE(fs::exists(split));
}

} // namespace
} // namespace storage
