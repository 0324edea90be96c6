// The engine's URL request queue over a transport the test drives: what a load delivers to its data
// object (byte counts, onHTTPStatus, onData) and to a clip loader's listeners (onLoadStart,
// onLoadProgress, onLoadComplete or onLoadError, onLoadInit at the frame's end), in which order and
// under which content versions; refusals, the URL length limit, sends and unloads.
#include "ClipTestTree.h"

#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/URLLoadQueue.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace legacytest;

namespace {

// What the listening objects heard, one line per call: the event and its arguments' texts.
std::vector<std::string> g_heard;
const char* const kEvents[] = { "onData", "onHTTPStatus", "onLoadStart", "onLoadProgress", "onLoadComplete",
    "onLoadError", "onLoadInit", "onResolveSuccess", "onResolveFailure" };

void hear(NativeCallInfo& call)
{
    std::string line = kEvents[call.methodId];
    for (int32_t i = 0; i < call.argc; ++i)
        line += " " + (call.args[i].getType() == kTypeUndefined ? std::string("undefined") : textOfValue(call.player, call.args[i]));
    g_heard.push_back(line);
}

// A transport that keeps the loads it starts for the test to drive.
class DrivenTransport : public URLLoadTransport {
public:
    bool start(const URLLoadRequest& request, URLLoadEvents& events) override
    {
        started.push_back(request);
        loads.push_back(&events);
        return opens;
    }
    void close(URLLoadEvents& events) override { closed.push_back(&events); }
    bool send(const URLLoadRequest& request) override
    {
        sent.push_back(request.url);
        return true;
    }
    void askPermission(const std::string& url, std::function<void(bool)> decided) override
    {
        asked.push_back(url);
        answers.push_back(std::move(decided));
    }
    bool securityCommand(SecurityCommand, const std::vector<std::string>&) override { return false; }
    URLLoadEvents& last() { return *loads.back(); }

    bool opens { true };
    std::vector<URLLoadRequest> started;
    std::vector<URLLoadEvents*> loads;
    std::vector<URLLoadEvents*> closed;
    std::vector<std::string> sent;
    std::vector<std::string> asked;
    std::vector<std::function<void(bool)>> answers;
};

// A player whose display list places loaded movies in the clip they name.
class LoadingPlayer : public TestPlayer {
public:
    explicit LoadingPlayer(int version)
        : TestPlayer(version)
    {
        setURLTransport(&transport);
        root.add("holder", 0x4001);
        setLevel(0, &root);
        g_heard.clear();
    }
    ~LoadingPlayer() override
    {
        setURLTransport(nullptr);
        root.detachObjects();
    }
    bool placesLoadedMovies() const override { return true; }
    ScriptThread* placeLoadedMovie(const std::string& clipPath, int32_t, const std::string& bytes, const std::string&) override
    {
        placed.push_back(clipPath + " " + bytes);
        return bytes == "no movie" ? nullptr : findTargetFromRoot(clipPath);
    }
    bool unloadMovie(const std::string& clipPath, int32_t level) override
    {
        unloaded.push_back(clipPath + " " + std::to_string(level));
        return true;
    }
    // An object that hears every event.
    ScriptObject* listener()
    {
        ScriptObject* object = newScriptObject(0);
        for (int64_t i = 0; i < int64_t(std::size(kEvents)); ++i)
            object->setVariableByName(kEvents[i], this->object(newNativeFunction(hear, i)), 0);
        return object;
    }
    ScriptAtom loadVars(int64_t method, ScriptObject* self, std::vector<ScriptAtom> args)
    {
        return invoke(loadVarsNatives, method, object(self), std::move(args));
    }
    ScriptObject* clipLoader()
    {
        ScriptAtom made = invoke(movieClipLoaderNatives, 0, object(listener()), {}, true);
        return made.getObject();
    }
    void feed(URLLoadEvents& load, const char* bytes)
    {
        load.loadData(reinterpret_cast<const uint8_t*>(bytes), std::char_traits<char>::length(bytes));
    }

    DrivenTransport transport;
    TreeClip root { "", nullptr, 0 };
    std::vector<std::string> placed;
    std::vector<std::string> unloaded;
};

// A load into a data object: the counts as the data comes, then the status (from version 8) and the
// text; a failed load's status and undefined; a refused or unopened one undefined alone.
TEST(LegacyURLLoadQueue, ADataLoadDeliversCountsStatusAndText)
{
    struct Case {
        int version;
        const char* ending;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        { 8, "completed", { "onHTTPStatus 200", "onData a=1&b=two" } },
        { 7, "completed", { "onData a=1&b=two" } },
        { 8, "failed", { "onHTTPStatus 404", "onData undefined" } },
        { 8, "refused", { "onData undefined" } },
        { 8, "unopened", { "onData undefined" } },
    };
    for (const Case& c : cases) {
        LoadingPlayer player(c.version);
        ScriptObject* vars = player.listener();
        player.transport.opens = std::string(c.ending) != "unopened";
        EXPECT_TRUE(player.loadVars(0, vars, { player.string("http://h/vars.txt") }).isTrue()) << c.ending;
        EXPECT_TRUE(player.transport.started.empty()) << "a request waits for the URL step";
        player.processURLRequests();
        ASSERT_EQ(player.transport.started.size(), 1u) << c.ending;
        EXPECT_EQ(player.transport.started[0].url, "http://h/vars.txt");
        URLLoadEvents& load = player.transport.last();
        if (std::string(c.ending) == "refused")
            load.loadRefused();
        else if (std::string(c.ending) != "unopened") {
            load.loadOpened(9);
            EXPECT_EQ(player.text(player.member(vars, "_bytesTotal")), "9");
            load.loadStatus(std::string(c.ending) == "failed" ? 404 : 200);
            player.feed(load, "a=1&");
            EXPECT_EQ(player.text(player.member(vars, "_bytesLoaded")), "4");
            player.feed(load, "b=two");
            EXPECT_EQ(player.text(player.member(vars, "_bytesLoaded")), "9");
            EXPECT_TRUE(g_heard.empty()) << c.ending;
            if (std::string(c.ending) == "failed")
                load.loadFailed(404);
            else
                load.loadCompleted();
        }
        EXPECT_EQ(g_heard, c.heard) << c.ending << " " << c.version;
        // Nothing is heard twice, and the ended load is let go of at the next step.
        load.loadCompleted();
        EXPECT_EQ(g_heard.size(), c.heard.size()) << c.ending;
        player.processURLRequests();
        EXPECT_EQ(player.urlQueue()->running(), 0u);
    }
}

// A sendAndLoad delivers into its target; a send without a target goes out unread; URLs of 8192
// bytes are refused at once, loads that bring more than the bound fail; removing the transport
// closes every running load.
TEST(LegacyURLLoadQueue, SendsTargetsAndLimits)
{
    LoadingPlayer player(10);
    ScriptObject* vars = player.listener();
    ScriptObject* reply = player.listener();
    EXPECT_TRUE(player.loadVars(2, vars, { player.string("http://h/r"), player.object(reply) }).isTrue());
    EXPECT_TRUE(player.loadVars(1, vars, { player.string("http://h/s") }).isTrue());
    std::string longURL = "http://h/" + std::string(8192 - 9, 'x');
    EXPECT_FALSE(player.loadVars(0, vars, { player.string(longURL.c_str()) }).isTrue());
    longURL.pop_back();
    EXPECT_TRUE(player.loadVars(0, vars, { player.string(longURL.c_str()) }).isTrue());
    EXPECT_EQ(player.urlQueue()->queued(), 3u);
    player.processURLRequests();
    EXPECT_EQ(player.transport.sent, std::vector<std::string> { "http://h/s" });
    ASSERT_EQ(player.transport.started.size(), 2u);
    EXPECT_EQ(player.transport.started[0].target, reply);
    player.transport.loads[0]->loadStatus(200);
    player.feed(*player.transport.loads[0], "ok=1");
    player.transport.loads[0]->loadCompleted();
    EXPECT_EQ(g_heard, (std::vector<std::string> { "onHTTPStatus 200", "onData ok=1" }));
    EXPECT_EQ(player.text(player.member(reply, "_bytesLoaded")), "4");
    EXPECT_EQ(player.text(player.member(vars, "_bytesLoaded")), "0");
    // A load that brings more than the bound fails there, and nothing of it is heard after.
    g_heard.clear();
    player.urlQueue()->setMaxLoadBytes(6);
    EXPECT_TRUE(player.loadVars(0, vars, { player.string("http://h/big") }).isTrue());
    player.processURLRequests();
    URLLoadEvents& big = player.transport.last();
    big.loadStatus(200);
    player.feed(big, "abcd");
    player.feed(big, "efg");
    player.feed(big, "h");
    big.loadCompleted();
    EXPECT_EQ(g_heard, (std::vector<std::string> { "onHTTPStatus 200", "onData undefined" }));
    EXPECT_EQ(player.text(player.member(vars, "_bytesLoaded")), "4");
    player.setURLTransport(nullptr);
    EXPECT_EQ(player.transport.closed.size(), 3u);
    EXPECT_FALSE(player.hasURLLoader());
    player.setURLTransport(&player.transport);
}

// Before the URL step, content of version 8 and later keeps one request per object, clip and
// window: a later one takes the earlier one's place in the queue; older content keeps both. A
// header text of 8192 bytes or more refuses the request.
TEST(LegacyURLLoadQueue, LaterRequestsForTheSameTargetReplaceQueuedOnes)
{
    struct Case {
        int version;
        std::vector<std::string> started;
    };
    const Case cases[] = {
        { 8, { "http://h/second", "http://h/other", "http://h/clip2" } },
        { 7, { "http://h/first", "http://h/other", "http://h/second", "http://h/clip1", "http://h/clip2" } },
    };
    for (const Case& c : cases) {
        LoadingPlayer player(c.version);
        ScriptObject* vars = player.listener();
        ScriptObject* other = player.listener();
        ScriptObject* loader = player.clipLoader();
        player.loadVars(0, vars, { player.string("http://h/first") });
        player.loadVars(0, other, { player.string("http://h/other") });
        player.loadVars(0, vars, { player.string("http://h/second") });
        for (const char* url : { "http://h/clip1", "http://h/clip2" })
            player.invoke(movieClipLoaderNatives, 100, player.object(loader), { player.string(url), player.string("holder") });
        player.processURLRequests();
        std::vector<std::string> started;
        for (const URLLoadRequest& request : player.transport.started)
            started.push_back(request.url);
        EXPECT_EQ(started, c.started) << "version " << c.version;
    }

    LoadingPlayer player(10);
    URLLoadRequest request;
    request.url = "http://h/headers";
    // One header line is its name, ": ", its value and a line end.
    request.headers = { { "X", std::string(8186, 'v') } };
    EXPECT_EQ(URLLoadQueue::headerTextLength(request), 8191u);
    EXPECT_TRUE(player.urlQueue()->enqueue(request));
    request.headers[0].second += 'v';
    EXPECT_FALSE(player.urlQueue()->enqueue(request));
    EXPECT_EQ(player.urlQueue()->queued(), 1u);
}

// A clip load tells the loader's listeners (the loader itself first) of its start once, of each
// block, of its completion with the status, and of the placed clip's initialisation at the end of
// the frame; an unload goes to the display list.
TEST(LegacyURLLoadQueue, AClipLoadIsHeardByTheLoadersListeners)
{
    LoadingPlayer player(10);
    ScriptObject* loader = player.clipLoader();
    ASSERT_NE(loader, nullptr);
    ScriptAtom holder = player.string("_root.holder");
    EXPECT_TRUE(player.invoke(movieClipLoaderNatives, 100, player.object(loader), { player.string("http://h/m.mv"), holder }).isTrue());
    player.processURLRequests();
    ASSERT_EQ(player.transport.loads.size(), 1u);
    URLLoadEvents& load = player.transport.last();
    load.loadOpened(10);
    load.loadStatus(200);
    player.feed(load, "movie");
    player.feed(load, " data");
    load.loadCompleted();
    EXPECT_EQ(player.placed, std::vector<std::string> { "_root.holder movie data" });
    player.urlFrameDone();
    player.urlFrameDone();
    EXPECT_EQ(g_heard, (std::vector<std::string> { "onLoadStart _level0.holder", "onLoadProgress _level0.holder 5 10",
                           "onLoadProgress _level0.holder 10 10", "onLoadComplete _level0.holder 200",
                           "onLoadInit _level0.holder" }));

    g_heard.clear();
    EXPECT_TRUE(player.invoke(movieClipLoaderNatives, 102, player.object(loader), { holder }).isTrue());
    player.processURLRequests();
    EXPECT_EQ(player.unloaded, std::vector<std::string> { "_root.holder -1" });
    EXPECT_TRUE(g_heard.empty());
}

// How a clip load ends in an error: not found before it started (its error page is no progress),
// broken off after it started, refused by the player, or bytes that are no movie; nothing follows
// an error.
TEST(LegacyURLLoadQueue, ClipLoadErrorsNameWhatWentWrong)
{
    struct Case {
        const char* name;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        { "not found", { "onLoadError _level0.holder URLNotFound 404" } },
        { "broken", { "onLoadStart _level0.holder", "onLoadProgress _level0.holder 3 0",
                        "onLoadError _level0.holder LoadNeverCompleted 0" } },
        { "refused", { "onLoadError _level0.holder IllegalRequest 0" } },
        { "no movie", { "onLoadStart _level0.holder", "onLoadProgress _level0.holder 8 0",
                          "onLoadError _level0.holder LoadNeverCompleted 200" } },
    };
    for (const Case& c : cases) {
        LoadingPlayer player(10);
        ScriptObject* loader = player.clipLoader();
        player.invoke(movieClipLoaderNatives, 100, player.object(loader), { player.string("http://h/m.mv"), player.string("holder") });
        player.processURLRequests();
        URLLoadEvents& load = player.transport.last();
        std::string name = c.name;
        if (name == "not found") {
            load.loadStatus(404);
            player.feed(load, "error page");
            load.loadFailed(404);
        } else if (name == "broken") {
            load.loadStatus(200);
            player.feed(load, "abc");
            load.loadFailed(0);
        } else if (name == "refused")
            load.loadRefused();
        else {
            load.loadStatus(200);
            player.feed(load, "no movie");
            load.loadCompleted();
        }
        load.loadCompleted();
        player.urlFrameDone();
        EXPECT_EQ(g_heard, c.heard) << c.name;
    }
}

// A URL permission query (class 15) of an object hears the answer when it comes, in
// onResolveSuccess or onResolveFailure with the URL; an object cleared meanwhile hears nothing, and
// a call without a string URL asks nothing.
TEST(LegacyURLLoadQueue, PermissionQueriesAnswerTheAskingObject)
{
    LoadingPlayer player(10);
    ScriptObject* asker = player.listener();
    ScriptObject* gone = player.listener();
    auto ask = [&](ScriptObject* self, std::vector<ScriptAtom> args) { player.invoke(urlPermissionNatives, 0, player.object(self), std::move(args)); };
    ask(asker, { player.string("http://h/data.txt") });
    ask(asker, { player.string("http://other/data.txt") });
    ask(gone, { player.string("http://h/late.txt") });
    ask(asker, { player.number(7) });
    ask(asker, {});
    player.invoke(urlPermissionNatives, 1, player.object(asker), { player.string("http://h/method1") });
    ASSERT_EQ(player.transport.asked, (std::vector<std::string> { "http://h/data.txt", "http://other/data.txt", "http://h/late.txt" }));
    EXPECT_TRUE(g_heard.empty());
    gone->clear();
    player.transport.answers[1](false);
    player.transport.answers[0](true);
    player.transport.answers[2](true);
    EXPECT_EQ(g_heard, (std::vector<std::string> { "onResolveFailure http://other/data.txt", "onResolveSuccess http://h/data.txt" }));
    // Once the queue is gone, a late answer reaches nothing.
    ask(asker, { player.string("http://h/after.txt") });
    player.setURLTransport(nullptr);
    player.transport.answers.back()(true);
    EXPECT_EQ(g_heard.size(), 2u);

    TestPlayer bare;
    bare.invoke(urlPermissionNatives, 0, bare.object(bare.newScriptObject(0)), { bare.string("http://h/x") });
    ASSERT_EQ(bare.raisedErrors().size(), 1u);
    EXPECT_EQ(bare.raisedErrors()[0].number, 1001);
    EXPECT_EQ(bare.raisedErrors()[0].name, "URLPermission");
}

} // namespace
