// A movie keeps a count in a local shared object: the first run finds no count, stores 1 and
// flushes; a second player over the same storage finds 1 and stores 2; the file in the store
// root holds the count as an AMF3 record that the independent reader decodes. A store in AMF0
// reads back its list; a store without properties and a cleared one leave no file. Then the same
// movie's interval timers run on the fake clock: setInterval repeats, setTimeout calls once,
// a cleared timeout never calls, and ids are given once.

#include "player/library/LibraryNatives.h"
#include "player/script/PlayerToplevel.h"
#include "player/tests/PythonReader.h"
#include "player/tests/ScriptPlayerTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sys/xattr.h>
#include <unistd.h>

namespace player::testing {
namespace {

using Lines = std::vector<std::string>;

class PlayerSharedObjects : public ::testing::Test {
protected:
    // Plays the storage movie in a new player from its first frame; returns its trace.
    Lines run(int32_t startTime, const std::function<void(CorePlayer&, PlayerAvmCore&, TestPlatform&)>& then = {})
    {
        TestPlatform platform;
        platform.setTime(startTime);
        CorePlayer* player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
        EXPECT_NE(player, nullptr);
        if (!player)
            return {};
        pondrak::embed::Report failure;
        PlayerAvmCore* core = PlayerAvmCore::create(*player, true, failure);
        EXPECT_NE(core, nullptr) << failure.message;
        registerBlock(core, GLIMT_PLAYER_SHARED_OBJECTS_BLOCK);
        std::vector<uint8_t> bytes = readMovie("player_shared_objects");
        EXPECT_FALSE(bytes.empty());
        movie::PlayerContext context {};
        context.player = player;
        context.bytecode = core;
        movie::ScriptPlayer movie(&context);
        movie.setRoot(true);
        loadMovie(movie, bytes);
        player->addTimeline(&movie);
        if (then)
            then(*player, *core, platform);
        player->removeTimeline(&movie);
        destroyCTPlayer(player);
        return platform.traceLines;
    }
    // The store files the runs left, anywhere under the sandbox.
    std::vector<std::string> storeFiles() const
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(sandbox.root())) {
            if (entry.is_regular_file() && entry.path().extension() == ".sol")
                files.push_back(entry.path().string());
        }
        return files;
    }

    Sandbox sandbox;
    GlobalsOwner owner;
};

// What the independent reader beside the store's tests prints for a file.
std::string decodedByPython(const std::string& file)
{
    return pythonFirstLine(
        std::string(GLIMT_PLAYER_TEST_DIR) + "/../../storage/shared_objects/tests/shared_object_file.py", "decode " + file);
}

TEST_F(PlayerSharedObjects, AMovieFindsWhatItsLastRunFlushed)
{
    Lines first = run(1000);
    ASSERT_GE(first.size(), 3u);
    EXPECT_EQ(first[0], "count undefined");
    // The image: 6 + 4 + 2 + 4 + 2 + "state" + 4 + the record ("count", the integer 1, 0).
    EXPECT_EQ(first[1], "flush flushed 36");
    EXPECT_EQ(first[2], "same true");

    // The AMF0 store: its record is 6 + the name "list" + a strict array of 1, "two", true
    // (22 bytes) + the synchronisation byte; the empty store and the cleared one leave no file.
    EXPECT_EQ(Lines(first.begin() + 4, first.end()),
        (Lines { "amf0 undefined 0", "amf0 flush flushed 55", "empty flushed", "gone 0" }));

    std::vector<std::string> files = storeFiles();
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 2u);
    EXPECT_NE(files[1].find("/#SharedObjects/"), std::string::npos) << files[1];
    EXPECT_EQ(files[0].substr(files[0].size() - 9), "/amf0.sol");
    EXPECT_EQ(files[1].substr(files[1].size() - 10), "/state.sol");
    struct Decoded {
        const std::string& file;
        const char* json;
    };
    for (const Decoded& d :
        { Decoded { files[1],
              "{\"encoding\": 3, \"name\": \"state\", \"records\": [[\"count\", 1, 0]], \"relativePath\": \"\", "
              "\"reserved\": 0, \"version\": 4}" },
            Decoded { files[0],
                "{\"encoding\": 0, \"name\": \"amf0\", \"records\": [[\"list\", [1, \"two\", true], 0]], "
                "\"relativePath\": \"\", \"reserved\": 0, \"version\": 4}" } }) {
        EXPECT_EQ(decodedByPython(d.file), d.json);
    }

    Lines second = run(1000);
    ASSERT_GE(second.size(), 6u);
    EXPECT_EQ(second[0], "count 1");
    EXPECT_EQ(second[1], "flush flushed 36");
    EXPECT_EQ(second[4], "amf0 1,two,true 0");
    std::vector<std::string> again = storeFiles();
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, files);
}

// What getfattr reads of the backup-exclusion attribute of a path ("" when it has none).
std::string backupFlagByGetfattr(const std::string& path)
{
    std::string command = "getfattr --only-values -n user.glimt.excludedFromBackup '" + path + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "no getfattr";
    char value[16] = {};
    size_t length = std::fread(value, 1, sizeof value - 1, pipe);
    pclose(pipe);
    return std::string(value, length);
}

// SharedObject.preventBackup puts the backup-exclusion flag on the store folder and takes it off
// again, as getfattr (attr) reads it.
TEST_F(PlayerSharedObjects, PreventBackupMarksTheStoreFolder)
{
    run(1000);
    std::vector<std::string> files = storeFiles();
    ASSERT_FALSE(files.empty());
    std::string folder = files[0].substr(0, files[0].find("/#SharedObjects/") + std::string("/#SharedObjects").size());
    char names[256];
    if (::listxattr(folder.c_str(), names, sizeof names) < 0 && errno == ENOTSUP)
        GTEST_SKIP() << "the temporary folder's file system keeps no extended attributes";
    ASSERT_EQ(backupFlagByGetfattr(folder), "");
    for (bool prevent : { true, false }) {
        run(1000, [&](CorePlayer& player, PlayerAvmCore& core, TestPlatform&) {
            player.setContentVersion(29);
            pondrak::embed::Report set = core.runNative([&] {
                pondrak::Atom cls = PlayerToplevel(core).getDefinition(
                    core.systemDomainEnv(), core.internStringLatin1("glimt.net.SharedObject"), 1065);
                core.toplevel()->setPublicProperty(cls, core.internStringLatin1("preventBackup"),
                    prevent ? pondrak::trueAtom : pondrak::falseAtom);
            });
            ASSERT_TRUE(set.completed()) << set.message;
        });
        EXPECT_EQ(backupFlagByGetfattr(folder), prevent ? "1" : "") << prevent;
    }
}

TEST_F(PlayerSharedObjects, IntervalsAndTimeoutsOnTheFakeClock)
{
    struct Step {
        int32_t time;
        Lines traced;
    };
    const Step steps[] = {
        { 1049, {} },
        { 1050, { "once" } },
        { 1099, {} },
        { 1100, { "every" } },
        { 1170, {} },
        { 1200, { "every" } },
        { 1300, { "every" } },
    };
    bool stepped = false;
    run(1000, [&](CorePlayer& player, PlayerAvmCore& core, TestPlatform& platform) {
        ASSERT_GE(platform.traceLines.size(), 4u);
        EXPECT_EQ(platform.traceLines[3], "ids 1 2 3");
        for (const Step& step : steps) {
            platform.traceLines.clear();
            platform.setTime(step.time);
            player.enter([&] { core.runIntervalTimers(); });
            EXPECT_EQ(platform.traceLines, step.traced) << step.time;
        }
        // Clearing the interval ends it; ids of a fired timeout, 0 and one never given are
        // ignored.
        platform.traceLines.clear();
        pondrak::embed::Report cleared = core.runNative([&] {
            for (uint32_t id : { 2u, 0u, 99u, 1u })
                libraryClearInterval(nullptr, id);
        });
        EXPECT_TRUE(cleared.completed()) << cleared.message;
        platform.setTime(1500);
        player.enter([&] { core.runIntervalTimers(); });
        EXPECT_EQ(platform.traceLines, Lines {});
        stepped = true;
    });
    EXPECT_TRUE(stepped);
}

} // namespace
} // namespace player::testing
