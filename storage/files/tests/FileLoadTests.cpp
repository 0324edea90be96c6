// Loading a whole file on the reader's thread, on a fake message queue: the hand-overs an
// empty file, one exactly a chunk long and one a byte over two chunks give, the bytes put
// together again, what a missing file, a folder or a FIFO gives, and a reader stopped half-way.

#include "storage/files/FileLoad.h"
#include "storage/files/tests/FakeMessageQueue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include <sys/stat.h>

namespace storage {
namespace {

namespace fs = std::filesystem;
using testing::FakeQueue;

class FileLoads : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/glimt-load-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        reader.reset();
        fs::remove_all(folder);
    }

    std::string at(const char* name) const { return folder + "/" + name; }
    std::vector<uint8_t> fill(const char* name, size_t count)
    {
        std::vector<uint8_t> bytes(count);
        for (size_t i = 0; i < count; ++i)
            bytes[i] = uint8_t(i * 31 + i / 7);
        std::ofstream(at(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(count));
        return bytes;
    }
    void load(const std::string& path)
    {
        reader = std::make_unique<FileLoadReader>(path, queue, [this](FileLoadHandOver& handed) { handOvers.push_back(std::move(handed)); });
        ASSERT_TRUE(reader->start());
    }
    // Delivers until a hand-over ends the load; false when none came in time.
    bool deliverToTheEnd()
    {
        while (handOvers.empty() || !(handOvers.back().last || handOvers.back().failed)) {
            if (!queue.deliverOne())
                return false;
        }
        return true;
    }

    std::string folder;
    FakeQueue queue;
    std::vector<FileLoadHandOver> handOvers;
    std::unique_ptr<FileLoadReader> reader;
};

TEST_F(FileLoads, HandsTheFileOverInChunksAfterAnEmptyFirstOne)
{
    struct Case {
        size_t size;
        std::vector<size_t> chunks;
    };
    const Case cases[] = {
        { 0, { 0 } },
        { 5, { 0, 5 } },
        { kFileLoadChunkSize, { 0, kFileLoadChunkSize } },
        { 2 * kFileLoadChunkSize + 1, { 0, kFileLoadChunkSize, kFileLoadChunkSize, 1 } },
    };
    for (const Case& c : cases) {
        handOvers.clear();
        std::vector<uint8_t> written = fill("file", c.size);
        load(at("file"));
        ASSERT_TRUE(deliverToTheEnd()) << c.size;
        std::vector<size_t> sizes;
        std::vector<uint8_t> joined;
        for (const FileLoadHandOver& handed : handOvers) {
            EXPECT_FALSE(handed.failed) << c.size;
            EXPECT_EQ(handed.fileSize, c.size);
            sizes.push_back(handed.bytes.size());
            joined.insert(joined.end(), handed.bytes.begin(), handed.bytes.end());
        }
        EXPECT_EQ(sizes, c.chunks) << c.size;
        EXPECT_EQ(joined, written) << c.size;
        reader.reset();
        EXPECT_EQ(queue.waiting(), 0u) << c.size;
    }
}

// A FIFO fails at once, without waiting for a writer.
TEST_F(FileLoads, WhatCannotBeReadFails)
{
    fs::create_directory(at("folder"));
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
    for (const char* name : { "missing", "folder", "fifo" }) {
        handOvers.clear();
        load(at(name));
        ASSERT_TRUE(deliverToTheEnd()) << name;
        ASSERT_EQ(handOvers.size(), 1u) << name;
        EXPECT_TRUE(handOvers[0].failed) << name;
        reader.reset();
    }
}

// Stopped after the first hand-over, from inside its delivery: nothing more comes, and the
// reader lets its thread go at once, though the file had chunks left.
TEST_F(FileLoads, AStoppedReaderDeliversNothingMore)
{
    fill("file", 3 * kFileLoadChunkSize);
    reader = std::make_unique<FileLoadReader>(at("file"), queue, [this](FileLoadHandOver& handed) {
        handOvers.push_back(std::move(handed));
        reader->stop();
    });
    ASSERT_TRUE(reader->start());
    ASSERT_TRUE(queue.deliverOne());
    while (queue.waiting() > 0)
        queue.deliverOne();
    reader.reset();
    while (queue.waiting() > 0)
        queue.deliverOne();
    EXPECT_EQ(handOvers.size(), 1u);
}

} // namespace
} // namespace storage
