// Local shared objects of the legacy engine through the player's store: the class's natives
// (2106) make, find, flush, size and clear objects whose files the store writes under the
// sandbox's documents folder, and a second engine reads them back.

#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/LegacySharedObject.h"
#include "platform/FileSystem.h"
#include "player/script/LegacySharedObjectHost.h"
#include "player/tests/LegacyTestValues.h"
#include "storage/shared_objects/SharedObjectFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace player::testing {
namespace {

using legacy::NativeCallInfo;
using legacy::ScriptAtom;
using legacy::ScriptObject;

enum : int64_t { kTeardown = -2, kFlush = 2, kClose = 3, kGetSize = 4, kClear = 6, kGetLocal = 202, kCreateLocal = 204, kCreateRemote = 205 };

std::vector<std::string> g_sharedObjectStatus;

void hearSharedObjectStatus(NativeCallInfo& call)
{
    ScriptAtom code;
    ScriptObject* info = call.argc ? call.args[0].getObject() : nullptr;
    if (info && call.player->getMemberByName(info, "code", &code))
        g_sharedObjectStatus.push_back(legacy::textOfValue(call.player, code));
}

class SharedObjectEngine final : public legacy::CorePlayer {
public:
    SharedObjectEngine()
    {
        setContentVersion(10);
        setRootContentVersion(10);
    }
};

// A legacy movie of a URL with the player's store of its shared objects.
struct SharedObjectMovie {
    explicit SharedObjectMovie(const char* url, bool networkingDisabled = false, bool mayStore = true)
        : host(contextOf(url), std::string(), networkingDisabled, [mayStore] { return mayStore; })
    {
        engine.setSharedObjectHost(&host);
        if (ScriptObject* system = member(engine.globalObject(), "System"))
            system->setVariableByName("onStatus", legacyObject(engine.newNativeFunction(hearSharedObjectStatus, 0)), 0);
    }
    // The engine goes first; its objects' records leave the store as it empties them.
    ~SharedObjectMovie() { engine.setSharedObjectHost(nullptr); }

    static storage::SharedObjectContext contextOf(const char* url)
    {
        storage::SharedObjectContext context;
        context.url = url;
        context.actualURL = url;
        return context;
    }

    ScriptAtom call(int64_t method, ScriptObject* self, std::vector<ScriptAtom> args)
    {
        NativeCallInfo info { &engine, nullptr, int32_t(args.size()), args.data(), false, ScriptAtom(), legacyObject(self),
            method, 0, nullptr };
        legacy::sharedObjectNatives(info);
        return info.result;
    }
    // What the class's getLocal does: the live object, else a new one bound to the store.
    ScriptObject* getLocal(const std::string& name)
    {
        ScriptAtom found = call(kGetLocal, nullptr, { legacyText(engine, name) });
        if (found.getObject())
            return found.getObject();
        ScriptObject* made = engine.newScriptObject(0);
        ScriptAtom created = call(kCreateLocal, nullptr, { legacyObject(made), legacyText(engine, name), ScriptAtom() });
        return engine.toBoolean(created) ? made : nullptr;
    }
    ScriptObject* member(ScriptObject* object, const char* name)
    {
        ScriptAtom value;
        return object && engine.getMemberByName(object, name, &value) ? value.getObject() : nullptr;
    }
    ScriptObject* data(ScriptObject* shared) { return member(shared, "data"); }
    std::string text(ScriptObject* object, const char* name)
    {
        ScriptAtom value;
        if (!engine.getMemberByName(object, name, &value))
            return "missing";
        return value.getType() == legacy::kTypeUndefined ? "undefined" : legacy::textOfValue(&engine, value);
    }

    LegacySharedObjectHost host;
    SharedObjectEngine engine;
};

struct LegacySharedObjects : ::testing::Test {
    void SetUp() override
    {
        char pattern[] = "/tmp/glimt-legacy-so-XXXXXX";
        root = mkdtemp(pattern);
        PlatformSandbox::setRoot(root);
        g_sharedObjectStatus.clear();
    }
    void TearDown() override
    {
        PlatformSandbox::setRoot("");
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    // The shared-object files under the documents folder.
    std::vector<std::filesystem::path> files() const
    {
        std::vector<std::filesystem::path> found;
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
            if (entry.is_regular_file() && entry.path().extension() == ".sol")
                found.push_back(entry.path());
        }
        return found;
    }
    static std::vector<uint8_t> bytesOf(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    std::string root;
};

// A new object has no file and flushes true; its data written and flushed makes a file of the
// store's format (tag 2 with a long length, "TCSO", version 4, a zero reserved word, the name,
// encoding 0) whose records a second movie of the same URL reads back: numbers, texts,
// booleans, null, nested objects and arrays. Functions are never written.
TEST_F(LegacySharedObjects, DataWrittenByOneMovieIsReadByTheNext)
{
    {
        SharedObjectMovie movie("http://example.com/lab/movie.zkt");
        ScriptObject* shared = movie.getLocal("Bench");
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(shared->kind, legacy::kKindSharedObject);
        EXPECT_EQ(movie.engine.toNumber(movie.call(kGetSize, shared, {})), 0);
        EXPECT_TRUE(movie.engine.toBoolean(movie.call(kFlush, shared, {})));
        EXPECT_TRUE(files().empty());

        legacy::CorePlayer& engine = movie.engine;
        ScriptObject* data = movie.data(shared);
        ASSERT_NE(data, nullptr);
        ScriptAtom number;
        number.initNumber(&engine, 2.5);
        data->setVariableByName("mass", number, 0);
        data->setVariableByName("name", legacyText(engine, "copper sulfate"), 0);
        ScriptAtom yes;
        yes.initBoolean(true);
        data->setVariableByName("heated", yes, 0);
        ScriptAtom none;
        none.setNull();
        data->setVariableByName("lid", none, 0);
        ScriptObject* beaker = engine.newScriptObject(0);
        beaker->setVariableByName("volume", legacyText(engine, "250"), 0);
        data->setVariableByName("beaker", legacyObject(beaker), 0);
        ScriptObject* list = engine.newScriptArray(0);
        list->setElement(0, legacyText(engine, "water"));
        list->setElement(1, legacyText(engine, "NaOH"));
        data->setVariableByName("list", legacyObject(list), 0);
        data->setVariableByName("react", legacyObject(engine.newNativeFunction(hearSharedObjectStatus, 0)), 0);

        EXPECT_GT(engine.toNumber(movie.call(kGetSize, shared, {})), 0);
        EXPECT_TRUE(engine.toBoolean(movie.call(kFlush, shared, {})));
        // The same name is the same live object.
        EXPECT_EQ(movie.getLocal("Bench"), shared);
    }
    std::vector<std::filesystem::path> written = files();
    ASSERT_EQ(written.size(), 1u);
    std::vector<uint8_t> bytes = bytesOf(written[0]);
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0xBF);
    EXPECT_EQ(std::string(bytes.begin() + 6, bytes.begin() + 10), "TCSO");
    EXPECT_EQ(bytes[10], 0);
    EXPECT_EQ(bytes[11], 4);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 12, bytes.begin() + 16), std::vector<uint8_t>(4, 0));
    std::optional<storage::SharedObjectImage> image = storage::readSharedObjectImage(bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->name, "Bench");
    EXPECT_EQ(image->encoding, storage::kEncodingAmf0);
    // The first record: "mass", an AMF0 number 2.5, synchronisation byte 0.
    const std::vector<uint8_t> mass = { 0, 4, 'm', 'a', 's', 's', 0, 0x40, 0x04, 0, 0, 0, 0, 0, 0, 0 };
    ASSERT_GE(image->records.size(), mass.size());
    EXPECT_EQ(std::vector<uint8_t>(image->records.begin(), image->records.begin() + std::ptrdiff_t(mass.size())), mass);

    SharedObjectMovie next("http://example.com/lab/movie.zkt");
    ScriptObject* shared = next.getLocal("Bench");
    ASSERT_NE(shared, nullptr);
    ScriptObject* data = next.data(shared);
    ASSERT_NE(data, nullptr);
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = { { "mass", "2.5" }, { "name", "copper sulfate" }, { "heated", "true" }, { "lid", "null" },
        { "react", "missing" } };
    for (const Case& c : cases)
        EXPECT_EQ(next.text(data, c.name), c.text) << c.name;
    ScriptObject* beaker = next.member(data, "beaker");
    ASSERT_NE(beaker, nullptr);
    EXPECT_EQ(next.text(beaker, "volume"), "250");
    ScriptObject* list = next.member(data, "list");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->kind, legacy::kKindArray);
    EXPECT_EQ(next.text(list, "1"), "NaOH");
    // Another site's movie has a store of its own.
    SharedObjectMovie other("http://elsewhere.org/movie.zkt");
    ScriptObject* foreign = other.getLocal("Bench");
    ASSERT_NE(foreign, nullptr);
    EXPECT_EQ(other.text(other.data(foreign), "mass"), "missing");
}

// clear empties the data and removes the file, so the next movie starts empty; close writes
// what changed, and so does the player's flush of every object before its engine ends; an
// object the engine empties and lets go of without either leaves its file as it was.
TEST_F(LegacySharedObjects, ClearRemovesTheFileAndAnUnflushedObjectLeavesItAlone)
{
    auto store = [&](const char* value, int64_t ending) {
        SharedObjectMovie movie("http://example.com/movie.zkt");
        ScriptObject* shared = movie.getLocal("settings");
        ASSERT_NE(shared, nullptr);
        movie.data(shared)->setVariableByName("sound", legacyText(movie.engine, value), 0);
        if (ending == kTeardown)
            movie.host.flushAll();
        else if (ending >= 0)
            movie.call(ending, shared, {});
    };
    auto stored = [&]() {
        SharedObjectMovie movie("http://example.com/movie.zkt");
        ScriptObject* shared = movie.getLocal("settings");
        return shared ? movie.text(movie.data(shared), "sound") : std::string("no object");
    };
    store("on", kClose);
    EXPECT_EQ(stored(), "on");
    EXPECT_EQ(files().size(), 1u);
    // Torn down without a flush: the engine empties the data before its objects go, and that
    // emptied data must not reach the file.
    store("off", -1);
    EXPECT_EQ(stored(), "on");
    store("half", kTeardown);
    EXPECT_EQ(stored(), "half");
    store("off", kClear);
    EXPECT_TRUE(files().empty());
    EXPECT_EQ(stored(), "missing");
}

// A store is refused while networking is disabled, while the player's rules keep the movie from
// storing on the device, and for a secure store of content that did not come over https: the object is not bound and System.onStatus hears "SharedObject.Failed".
// Objects a server shares that the device keeps as well are not built: they raise 1001.
TEST_F(LegacySharedObjects, RefusedStoresReportFailureAndDeviceKeptRemoteOnesAreNotBuilt)
{
    {
        SharedObjectMovie movie("http://example.com/movie.zkt", true);
        EXPECT_EQ(movie.getLocal("settings"), nullptr);
    }
    {
        SharedObjectMovie movie("http://example.com/movie.zkt", false, false);
        EXPECT_EQ(movie.getLocal("settings"), nullptr);
    }
    {
        SharedObjectMovie movie("http://example.com/movie.zkt");
        ScriptObject* made = movie.engine.newScriptObject(0);
        ScriptAtom yes;
        yes.initBoolean(true);
        ScriptAtom created = movie.call(kCreateLocal, nullptr,
            { legacyObject(made), legacyText(movie.engine, "settings"), ScriptAtom(), yes });
        EXPECT_FALSE(movie.engine.toBoolean(created));
        EXPECT_EQ(made->kind, legacy::kKindObject);
        EXPECT_EQ(movie.call(kGetSize, made, {}).getType(), legacy::kTypeUndefined);
        // An object a server shares and the device keeps too (a string persistence).
        ScriptAtom kept = movie.call(kCreateRemote, nullptr,
            { legacyObject(made), legacyText(movie.engine, "room"), legacyText(movie.engine, "rtmp://example.com/app"),
                legacyText(movie.engine, "/") });
        EXPECT_FALSE(movie.engine.toBoolean(kept));
        ASSERT_EQ(movie.engine.raisedErrors().size(), 1u);
        EXPECT_EQ(movie.engine.raisedErrors()[0].number, 1001);
        EXPECT_EQ(movie.engine.raisedErrors()[0].name, "SharedObject.getRemote (kept on the device)");
    }
    EXPECT_EQ(g_sharedObjectStatus, (std::vector<std::string> { "SharedObject.Failed", "SharedObject.Failed", "SharedObject.Failed" }));
    EXPECT_TRUE(files().empty());
}

} // namespace
} // namespace player::testing
