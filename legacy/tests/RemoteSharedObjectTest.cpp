// SharedObject objects a server shares, between two legacy NetConnections of one player and a
// Python server that shares objects between its clients (net/connections/tests/
// shared_object_peer.py, written from the message format): subscription, changes both ways with
// their acknowledgements, removals, statuses, handler calls sent by the server and by a client,
// and the URI check of connect.
#include "ClipTestTree.h"

#include "host_ios/net/tests/PeerProcess.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/LegacySharedObject.h"
#include "legacy/runtime/NetConnection.h"
#include "legacy/runtime/RemoteSharedObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace legacytest;

namespace {

// Method ids within sharedObjectNatives; they have to agree with that table, because invoke
// selects by number alone.
enum : int64_t { kSoConnect = 0, kSoSend = 1, kSoClose = 3, kSoGetRemote = 203, kSoCreateRemote = 205 };
// The same for netConnectionNatives, which is why both lists can begin at 0.
enum : int64_t { kConnectionConnect = 0, kConnectionCall = 2, kConnectionInitialise = 200 };

// One object plays both host roles for a player. It lets connections and remote sharing through
// and offers no local storage, so the shared objects in these tests can get their contents just
// from the server or from the test itself.
class RemoteMovieHost : public NetConnectionHost, public SharedObjectHost {
public:
    std::string movieURL() const override { return "http://example.com/lab/movie.zkt"; }
    // The server listens on a local port that differs from the movie's own location, so the host
    // accepts whatever URL it is asked about.
    bool mayConnect(const std::string&) override { return true; }
    SharedObjectData* findLocal(const std::string&, const std::optional<std::string>&, bool) override { return nullptr; }
    std::unique_ptr<SharedObjectStore> openLocal(SharedObjectData&, const std::string&, const std::optional<std::string>&, bool) override
    {
        return nullptr;
    }
    bool mayShareRemotely() const override { return true; }
    bool isSecureContent() const override { return false; }
};

// What the objects heard, one line each: the object's tag, the handler, and the codes of a
// change list (with each entry's name), a status code, or the arguments' texts.
std::vector<std::string> g_remoteHeard;

// One native serves the four handlers, told apart by the method id given in listener. The ids
// index kHandlers, so both places must keep the same order. A change of count that was
// acknowledged to object a becomes the line "a onSync success:count".
void hearRemote(NativeCallInfo& call)
{
    static const char* const kHandlers[] = { "onSync", "onStatus", "greet", "onResult" };
    ScriptObject* self = call.thisValue.getObject();
    ScriptAtom tag;
    // An object without a tag is logged as "?", so that an unexpected caller shows up in the log
    // instead of being lost.
    std::string line = self && call.player->getMemberByName(self, "tag", &tag) ? textOfValue(call.player, tag) : std::string("?");
    line += std::string(" ") + kHandlers[call.methodId];
    ScriptObject* first = call.argc ? call.args[0].getObject() : nullptr;
    if (call.methodId == 0 && first) {
        ScriptAtom length;
        // The change list is read through the player like a script would read it: its length
        // first, then each index as a member name. Without a length the count is 0 and the line
        // ends after the handler's name.
        int32_t count = call.player->getMemberByName(first, "length", &length) ? call.player->toInteger(length) : 0;
        for (int32_t i = 0; i < count; ++i) {
            ScriptAtom entry;
            call.player->getMemberByName(first, std::to_string(i).c_str(), &entry);
            ScriptAtom code;
            ScriptAtom name;
            // An entry that is no object or has no code adds nothing to the line.
            if (!entry.getObject() || !call.player->getMemberByName(entry.getObject(), "code", &code))
                continue;
            line += " " + textOfValue(call.player, code);
            // Some changes have no name, such as the clear after subscribing, and they are logged
            // as the bare code.
            if (call.player->getMemberByName(entry.getObject(), "name", &name) && name.getType() != kTypeUndefined)
                line += ":" + textOfValue(call.player, name);
        }
    } else if (call.methodId == 1 && first) {
        ScriptAtom code;
        if (call.player->getMemberByName(first, "code", &code))
            line += " " + textOfValue(call.player, code);
    } else {
        // Also reached by onSync and onStatus when their first argument is no object, so that such
        // a call still leaves its texts in the log.
        for (int32_t i = 0; i < call.argc; ++i)
            line += " " + textOfValue(call.player, call.args[i]);
    }
    g_remoteHeard.push_back(line);
}

// One movie's player with its hosts: a client of the server.
struct RemoteClient {
    RemoteClient()
    {
        // The same host is registered twice, once for each interface.
        player.setNetConnectionHost(&host);
        player.setSharedObjectHost(&host);
    }
    // Members are destroyed in reverse order, so host goes before player. Taking the hosts away
    // here keeps the player's own teardown from calling one that no longer exists.
    ~RemoteClient()
    {
        player.setSharedObjectHost(nullptr);
        player.setNetConnectionHost(nullptr);
    }

    // Makes a script object with a tag and all four handlers. It serves as a connection and as a
    // shared object alike, so both kinds report to the same log.
    ScriptObject* listener(const char* tag)
    {
        ScriptObject* made = player.newScriptObject(0);
        made->setVariableByName("tag", player.string(tag), 0);
        made->setVariableByName("onSync", player.object(player.newNativeFunction(hearRemote, 0)), 0);
        made->setVariableByName("onStatus", player.object(player.newNativeFunction(hearRemote, 1)), 0);
        made->setVariableByName("greet", player.object(player.newNativeFunction(hearRemote, 2)), 0);
        made->setVariableByName("onResult", player.object(player.newNativeFunction(hearRemote, 3)), 0);
        return made;
    }
    ScriptObject* connect(const char* tag, const std::string& url)
    {
        connection = listener(tag);
        // The object has to be initialised as a connection before connect is invoked on it. The
        // result of connect arrives later as an onStatus line, once the player's network steps
        // have run.
        player.invoke(netConnectionNatives, kConnectionInitialise, ScriptAtom(), { player.object(connection) });
        player.invoke(netConnectionNatives, kConnectionConnect, player.object(connection), { player.string(url.c_str()) });
        return connection;
    }
    // The first argument is the name of the remote method and the second is the object that gets
    // the reply, or undefined for none.
    void call(std::vector<ScriptAtom> args) { player.invoke(netConnectionNatives, kConnectionCall, player.object(connection), std::move(args)); }
    // What the class's getRemote does: the live object, else a new one.
    ScriptObject* getRemote(const char* tag, const char* name, const std::string& uri)
    {
        // When a live object is found, the tag is ignored and the earlier object keeps its own.
        ScriptAtom found = player.invoke(sharedObjectNatives, kSoGetRemote, ScriptAtom(), { player.string(name), player.string(uri.c_str()) });
        if (found.getObject())
            return found.getObject();
        ScriptObject* made = listener(tag);
        ScriptAtom created = player.invoke(sharedObjectNatives, kSoCreateRemote, ScriptAtom(),
            { player.object(made), player.string(name), player.string(uri.c_str()) });
        // A refused creation gives null, which the callers check before using the object.
        return player.toBoolean(created) ? made : nullptr;
    }
    ScriptAtom so(ScriptObject* self, int64_t method, std::vector<ScriptAtom> args = {})
    {
        return player.invoke(sharedObjectNatives, method, player.object(self), std::move(args));
    }
    // Stores and deletions on this inner object are what gets shared; members of the outer object,
    // such as the tag, are local.
    ScriptObject* data(ScriptObject* shared) { return player.member(shared, "data").getObject(); }

    TestPlayer player;
    RemoteMovieHost host;
    ScriptObject* connection { nullptr };
};

struct LegacyRemoteSharedObjects : ::testing::Test {
    // The log is global and would otherwise still hold lines of an earlier test.
    LegacyRemoteSharedObjects() { g_remoteHeard.clear(); }

    // Matches whole lines and looks at all that was heard since the test began. A line that
    // already occurred satisfies a later wait at once, so each step has to wait for lines that are
    // new.
    bool heard(const std::string& line) const
    {
        return std::find(g_remoteHeard.begin(), g_remoteHeard.end(), line) != g_remoteHeard.end();
    }
    // Runs both clients' network steps until every line was heard (or 10 s passed).
    bool stepUntil(const std::vector<std::string>& lines)
    {
        // The steady clock keeps the limit right even if the system time is changed meanwhile.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        auto all = [&] { return std::all_of(lines.begin(), lines.end(), [&](const std::string& line) { return heard(line); }); };
        while (!all() && std::chrono::steady_clock::now() < until) {
            // Both players are stepped in each round, because a change sent by one becomes visible
            // only when the other reads it.
            one.player.pumpNetConnections();
            two.player.pumpNetConnections();
            // Leaves the server process time to answer without a busy loop.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Checked once more after the loop, so lines that arrived in the last step still count.
        return all();
    }
    std::string heardText() const
    {
        std::string text;
        for (const std::string& line : g_remoteHeard)
            text += line + "\n";
        return text;
    }

    RemoteClient one;
    RemoteClient two;
};

TEST(LegacyRemoteSharedObjectURIs, TheServersURIIsTheRtmpURLWithoutItsQuery)
{
    struct Case {
        const char* text;
        const char* uri;
    };
    // In the proxy case the rtmps URL sits inside another URL's query. The search for it must come
    // before the query is cut off, or nothing but the proxy's address would be left. Text without
    // such a URL comes back unchanged.
    const Case cases[] = {
        { "rtmp://host/app/room", "rtmp://host/app/room" },
        { "rtmpt://host:80/app?ticket=1", "rtmpt://host:80/app" },
        { "http://proxy/?u=rtmps://host/app", "rtmps://host/app" },
        { "rtmpx://host/app", "rtmpx://host/app" },
        { "plain", "plain" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(remoteSharedObjectURI(c.text), c.uri) << c.text;
}

// Two movies' players share "room": each subscribes and hears the server's clear; a change made
// by one reaches the other and its maker hears it acknowledged; a removal likewise; the
// server's status and handler calls, and a handler call one client sends, reach both; the
// server holds what was sent. An object of another application does not connect; a second
// getRemote of the same object in one player finds the first.
TEST_F(LegacyRemoteSharedObjects, TwoClientsShareAnObjectThroughTheServer)
{
    PeerProcess peer({ "/usr/bin/python3", std::string(GLIMT_RTMP_PEER_DIR) + "/shared_object_peer.py", "2" }, "PORT ");
    // Without a port there is no server to talk to, so the test ends here instead of waiting for
    // the time limit.
    ASSERT_GT(peer.port(), 0);
    std::string app = "rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/lab/one";
    // Capital tags mark the connections and small ones the shared objects, which keeps their
    // onStatus lines apart.
    one.connect("A", app);
    two.connect("B", app);
    ASSERT_TRUE(stepUntil({ "A onStatus NetConnection.Connect.Success", "B onStatus NetConnection.Connect.Success" })) << heardText();

    ScriptObject* room = one.getRemote("a", "room", app);
    // The query is not part of the object's identity, so this still names the same room as the
    // first client's.
    ScriptObject* mirror = two.getRemote("b", "room", app + "?ticket=2");
    ASSERT_NE(room, nullptr);
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(one.getRemote("x", "room", app), room);
    // Creating the object works; the mismatch shows at connect, which returns false. The status is
    // raised during that call, so it is checked without a network step.
    ScriptObject* stray = one.getRemote("s", "stray", "rtmp://127.0.0.1/other");
    EXPECT_EQ(one.player.text(one.so(stray, kSoConnect, { one.player.object(one.connection) })), "false");
    EXPECT_TRUE(heard("s onStatus SharedObject.UriMismatch"));

    EXPECT_EQ(one.player.text(one.so(room, kSoConnect, { one.player.object(one.connection) })), "true");
    EXPECT_EQ(two.player.text(two.so(mirror, kSoConnect, { two.player.object(two.connection) })), "true");
    // A true result from connect doesn't mean the object is subscribed yet. The clear from the
    // server shows that, so the changes below wait for it.
    ASSERT_TRUE(stepUntil({ "a onSync clear", "b onSync clear" })) << heardText();

    // A plain store on data is enough; the network steps carry it to the server. The maker hears
    // success and the other client hears change.
    one.data(room)->setVariableByName("count", one.player.number(5), 0);
    one.data(room)->setVariableByName("name", one.player.string("copper"), 0);
    ASSERT_TRUE(stepUntil({ "a onSync success:count", "a onSync success:name", "b onSync change:count", "b onSync change:name" }))
        << heardText();
    EXPECT_EQ(two.player.text(two.player.member(two.data(mirror), "count")), "5");
    EXPECT_EQ(two.player.text(two.player.member(two.data(mirror), "name")), "copper");

    // The removal follows the same path: the other client hears delete, while the maker hears
    // success for the name.
    two.data(mirror)->deleteVariable(two.player.rep("name"));
    ASSERT_TRUE(stepUntil({ "a onSync delete:name", "b onSync success:name" })) << heardText();
    EXPECT_EQ(one.player.member(one.data(room), "name").getType(), kTypeUndefined);
    one.call({ one.player.string("serverStatus"), ScriptAtom(), one.player.string("room"), one.player.string("Lab.Custom"),
        one.player.string("status") });
    one.call({ one.player.string("serverSend"), ScriptAtom(), one.player.string("room"), one.player.string("greet"),
        one.player.string("hello") });
    // A message sent by a client comes back to its sender as well, so both logs must show it.
    two.so(mirror, kSoSend, { two.player.string("greet"), two.player.string("from b"), two.player.number(2) });
    ASSERT_TRUE(stepUntil({ "a onStatus Lab.Custom", "b onStatus Lab.Custom", "a greet hello", "b greet hello", "a greet from b 2",
        "b greet from b 2" }))
        << heardText();

    // The connection itself takes the reply here, which is why the answer appears as an onResult
    // line with the tag A. The state it lists has count but no name, since name was deleted.
    one.call({ one.player.string("soState"), one.player.object(one.connection), one.player.string("room") });
    ASSERT_TRUE(stepUntil({ "A onResult room v3 {\"count\": 5.0} events 1,1,3,3,10,6" })) << heardText();
    one.so(room, kSoClose);
    two.so(mirror, kSoClose);
}

} // namespace
