// Local connections between the legacy engines of two movies in one process, through the
// player's host: their security contexts give the sandboxes and domains, and they meet in the
// process's global and per-user areas (the shared blocks behind the named semaphore).

#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/LocalConnection.h"
#include "net/connections/local/SharedMemoryTransport.h"
#include "player/script/LegacyLocalConnectionHost.h"
#include "player/security/SecurityContext.h"
#include "player/tests/LegacyTestValues.h"
#include "player/tests/ScriptPlayerTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace player::testing {
namespace {

using legacy::NativeCallInfo;
using legacy::ScriptAtom;
using legacy::ScriptObject;

// What the movies' connections heard, one line per call: the method and its arguments' texts.
std::vector<std::string> g_localMoviesHeard;
// The index of a name is its native method id: connection() installs the names by position and
// hearLocalMovie looks them up again, so id 1 is logged as "onStatus".
const char* const kLocalMovieMethods[] = { "hello", "onStatus" };

// Handlers of every movie append to the one global list, so its order shows which movie was called
// first.
void hearLocalMovie(NativeCallInfo& call)
{
    std::string line = kLocalMovieMethods[call.methodId];
    for (int32_t i = 0; i < call.argc; ++i) {
        ScriptAtom level;
        ScriptObject* object = call.args[i].getObject();
        // An object with a "level" member is logged by that member alone, which is how a status
        // call becomes "onStatus status"; any other argument is logged by its own text.
        if (object && call.player->getMemberByName(object, "level", &level))
            line += " " + legacy::textOfValue(call.player, level);
        else
            line += " " + legacy::textOfValue(call.player, call.args[i]);
    }
    g_localMoviesHeard.push_back(line);
}

class LocalMovieEngine final : public legacy::CorePlayer {
public:
    LocalMovieEngine()
    {
        setContentVersion(10);
        setRootContentVersion(10);
    }
};

// One legacy movie of a URL, with the player's host of its local connections.
struct LocalMovie {
    LocalMovie(PlayerAvmCore& core, const char* url)
        : host(core.security().contextForURL(url))
    {
        engine.setLocalConnectionHost(&host);
    }
    // The members are destroyed after this body, host before engine, so the engine must let go of
    // the host here or it would be left with a dangling pointer.
    ~LocalMovie() { engine.setLocalConnectionHost(nullptr); }

    // Constructs through native 6 with the construct flag set, then adds both handlers, so
    // whatever the object receives ends up in g_localMoviesHeard.
    ScriptObject* connection()
    {
        ScriptObject* made = engine.newScriptObject(0);
        call(6, made, {}, true);
        for (int64_t i = 0; i < 2; ++i)
            made->setVariableByName(kLocalMovieMethods[i], legacyObject(engine.newNativeFunction(hearLocalMovie, i)), 0);
        return made;
    }
    // A call of the LocalConnection natives (class 2200) on the object.
    ScriptAtom call(int64_t method, ScriptObject* self, std::vector<ScriptAtom> args, bool construct = false)
    {
        // The info points into args, which is taken by value and so stays alive until the native
        // returns.
        NativeCallInfo info { &engine, nullptr, static_cast<int32_t>(args.size()), args.data(), construct, ScriptAtom(),
            legacyObject(self), method, 0, nullptr };
        legacy::localConnectionNatives(info);
        return info.result;
    }
    ScriptAtom text(const std::string& value) { return legacyText(engine, value); }
    // Names registered in the per-user or the global area, read through this movie's engine; names
    // that other movies registered there are listed too.
    std::vector<std::string> listeners(bool perUser = false)
    {
        return engine.localConnections(perUser, true)->area()->listListeners("", "");
    }

    LocalMovieEngine engine;
    LegacyLocalConnectionHost host;
};

class PlayerLegacyLocalConnections : public ScriptPlayerTest {
public:
    void SetUp() override
    {
        ScriptPlayerTest::SetUp();
        // The list is a global and outlives a test, so lines of an earlier one would break the
        // exact comparisons.
        g_localMoviesHeard.clear();
    }
};

TEST_F(PlayerLegacyLocalConnections, TwoMoviesTalkThroughTheProcesssArea)
{
    // Held by pointer so that the first movie can be destroyed in the middle of the test.
    auto first = std::make_unique<LocalMovie>(*core, "http://www.one.example/a.zkt");
    auto second = std::make_unique<LocalMovie>(*core, "http://www.one.example/b.zkt");
    ScriptObject* listening = first->connection();
    ASSERT_TRUE(first->call(0, listening, { first->text("chat") }).isTrue());
    EXPECT_EQ(second->listeners(), (std::vector<std::string> { "one.example:chat" })) << "the domain's name, seen by both";
    EXPECT_EQ(legacy::textOfValue(&first->engine, first->call(3, listening, {})), "www.one.example")
        << "content of exact-domain rules has the exact host";

    ScriptObject* talking = second->connection();
    ASSERT_TRUE(second->call(1, talking, { second->text("chat"), second->text("hello"), second->text("world") }).isTrue());
    // The sender is pumped before the listener, and the expected lines follow that order: its
    // status, then the listener's hello.
    second->engine.pumpLocalConnections();
    first->engine.pumpLocalConnections();
    EXPECT_EQ(g_localMoviesHeard, (std::vector<std::string> { "onStatus status", "hello world" }));

    // A movie of another domain reaches the name only when the listener allows it.
    auto other = std::make_unique<LocalMovie>(*core, "http://www.two.example/c.zkt");
    ScriptObject* stranger = other->connection();
    // The name carries the listener's domain because the sender belongs to another one. The call
    // still returns true although the message will not be delivered.
    ASSERT_TRUE(other->call(1, stranger, { other->text("one.example:chat"), other->text("hello") }).isTrue());
    other->engine.pumpLocalConnections();
    first->engine.pumpLocalConnections();
    // Two lines from before plus one status: the stranger hears "status" as well, and no second
    // hello arrives.
    EXPECT_EQ(g_localMoviesHeard.size(), 3u);
    EXPECT_EQ(g_localMoviesHeard.back(), "onStatus status");

    // A movie that ends takes its names out of the area.
    first.reset();
    EXPECT_TRUE(second->listeners().empty());
}

TEST_F(PlayerLegacyLocalConnections, LocalFilesAreLocalhostAndApartFromRemoteMovies)
{
    LocalMovie file(*core, "file:///tmp/local.zkt");
    LocalMovie remote(*core, "http://www.one.example/a.zkt");
    ScriptObject* fileListener = file.connection();
    ScriptObject* remoteListener = remote.connection();
    ASSERT_TRUE(file.call(0, fileListener, { file.text("_shared") }).isTrue());
    ASSERT_TRUE(remote.call(0, remoteListener, { remote.text("_shared") }).isTrue())
        << "a remote movie may use the name a file holds";
    EXPECT_EQ(legacy::textOfValue(&file.engine, file.call(3, fileListener, {})), "localhost");
    // Both registrations of "_shared" are listed, since the second did not replace the first.
    EXPECT_EQ(file.listeners().size(), 2u);
}

TEST_F(PlayerLegacyLocalConnections, PerUserAndGlobalAreasAreApart)
{
    LocalMovie first(*core, "http://www.one.example/a.zkt");
    LocalMovie second(*core, "http://www.one.example/b.zkt");
    ScriptObject* listening = first.connection();
    // This comes before the connect call (native 0), which then registers the name in the per-user
    // area.
    first.call(5, listening, { legacyText(first.engine, "yes") });
    ASSERT_TRUE(first.call(0, listening, { first.text("_mine") }).isTrue());
    // A name with a leading underscore is listed without a domain, unlike "chat" in the first
    // test.
    EXPECT_EQ(second.listeners(true), (std::vector<std::string> { "_mine" }));
    EXPECT_TRUE(second.listeners(false).empty());
}

} // namespace
} // namespace player::testing
