// The loading natives: class 301, the LoadVars and XML transport (decoding URL-encoded text into
// variables, against the pairs Python's parse_qsl reads, tests/data/make_query_cases.py, and the
// requests loads and sends hand to the player's request queue), and class 112, MovieClipLoader.
#include "ClipTestTree.h"

#include "legacy/natives/NativeTable.h"
#include "legacy/runtime/URLLoadRequest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace legacytest;

namespace {

// A player whose request queue keeps what it is given (or refuses everything).
class QueuePlayer : public TestPlayer {
public:
    bool hasURLLoader() const override { return loader; }
    bool placesLoadedMovies() const override { return loader; }
    bool queueURLRequest(const URLLoadRequest& request) override
    {
        requests.push_back(request);
        return accepts;
    }
    bool loader { true };
    bool accepts { true };
    std::vector<URLLoadRequest> requests;
};

struct QueryCase {
    const char* text;
    std::vector<const char*> variables;
};

const QueryCase kQueryCases[] = {
#include "data/QueryCases.inc"
};

// The object's variables in table order, as "name=value".
std::vector<std::string> variablesOf(TestPlayer& player, ScriptObject* object)
{
    std::vector<std::string> found;
    ScriptVariableIterator it(object, ScriptVariableIterator::Direction::Forward);
    while (ScriptVariable* entry = it.next()) {
        char* name = entry->getName()->newUTF8();
        found.push_back(std::string(name) + "=" + player.text(entry->value));
        grumel::systemFree(name);
    }
    return found;
}

TEST(LegacyLoadVars, DecodedTextSetsTheVariablesPythonReads)
{
    for (const QueryCase& c : kQueryCases) {
        QueuePlayer player;
        ScriptObject* object = player.newScriptObject(0);
        player.invoke(loadVarsNatives, 3, player.object(object), { player.string(c.text) });
        EXPECT_EQ(variablesOf(player, object), std::vector<std::string>(c.variables.begin(), c.variables.end())) << c.text;
    }
    // A piece without a name sets nothing; only plain objects and LoadVars objects take variables.
    QueuePlayer player;
    ScriptObject* plain = player.newScriptObject(0);
    player.invoke(loadVarsNatives, 3, player.object(plain), { player.string("=nameless&b=1") });
    EXPECT_EQ(variablesOf(player, plain), std::vector<std::string> { "b=1" });
    ScriptObject* array = player.newScriptArray(0);
    player.invoke(loadVarsNatives, 3, player.object(array), { player.string("a=1") });
    EXPECT_EQ(array->findVariableByName("a"), nullptr);
}

TEST(LegacyLoadVars, LoadsAndSendsBecomeRequests)
{
    QueuePlayer player;
    ScriptObject* vars = player.newScriptObject(0);
    vars->setVariableByName("toString", player.object(player.newNativeFunction(
        [](NativeCallInfo& call) { call.result.initString(call.player, "a=1&b=x%20y", 8); }, 0)), 0);
    ScriptObject* reply = player.newScriptObject(0);
    ScriptAtom self = player.object(vars);
    struct Case {
        int64_t method;
        std::vector<ScriptAtom> args;
        const char* url;
        URLLoadRequest::Method httpMethod;
        const char* body;
        uint32_t kind;
        const char* window;
        ScriptObject* target;
    };
    using M = URLLoadRequest::Method;
    const Case cases[] = {
        { 0, { player.string("http://h/vars.txt") }, "http://h/vars.txt", M::Get, "", 0xC0, "", vars },
        { 1, { player.string("http://h/s"), player.string("_blank"), player.string("get") }, "http://h/s?a=1&b=x%20y",
            M::Get, "", 0, "_blank", nullptr },
        { 1, { player.string("http://h/s") }, "http://h/s", M::Post, "a=1&b=x%20y", 0x40, "", nullptr },
        { 2, { player.string("http://h/r"), player.object(reply), player.string("POST") }, "http://h/r", M::Post,
            "a=1&b=x%20y", 0xC0, "", reply },
    };
    for (const Case& c : cases) {
        player.requests.clear();
        EXPECT_TRUE(player.invoke(loadVarsNatives, c.method, self, c.args).isTrue()) << c.url;
        ASSERT_EQ(player.requests.size(), 1u) << c.url;
        const URLLoadRequest& made = player.requests[0];
        EXPECT_EQ(made.url, c.url);
        EXPECT_EQ(made.method, c.httpMethod) << c.url;
        EXPECT_EQ(made.body, c.body) << c.url;
        EXPECT_EQ(made.kind, c.kind) << c.url;
        EXPECT_EQ(made.window, c.window) << c.url;
        EXPECT_EQ(made.target, c.target) << c.url;
    }
    // A load marks its target as not loaded before anything arrives.
    EXPECT_EQ(player.text(player.member(reply, "loaded")), "false");
    EXPECT_EQ(player.text(player.member(reply, "_bytesLoaded")), "0");
    EXPECT_EQ(player.member(reply, "_bytesTotal").getType(), kTypeUndefined);

    // Refusals queue nothing: no URL, a target that is no object, a script function URL in any case
    // after spaces; a queue that refuses gives false.
    player.requests.clear();
    EXPECT_FALSE(player.invoke(loadVarsNatives, 0, self, {}).isTrue());
    EXPECT_FALSE(player.invoke(loadVarsNatives, 2, self, { player.string("http://h/r"), player.number(3) }).isTrue());
    EXPECT_FALSE(player.invoke(loadVarsNatives, 0, self, { player.string("  ASFUNCTION:f,x") }).isTrue());
    EXPECT_TRUE(player.requests.empty());
    player.accepts = false;
    EXPECT_FALSE(player.invoke(loadVarsNatives, 0, self, { player.string("http://h/x") }).isTrue());
    EXPECT_TRUE(player.raisedErrors().empty());
}

// Without a request queue a load is reported as not built, before the target is touched.
TEST(LegacyLoadVars, WithoutAQueueALoadIsReportedNotBuilt)
{
    QueuePlayer player;
    player.loader = false;
    ScriptObject* vars = player.newScriptObject(0);
    EXPECT_FALSE(player.invoke(loadVarsNatives, 0, player.object(vars), { player.string("http://h/v") }).isTrue());
    EXPECT_EQ(vars->findVariableByName("loaded"), nullptr);
    EXPECT_TRUE(player.requests.empty());
    ASSERT_EQ(player.raisedErrors().size(), 1u);
    EXPECT_EQ(player.raisedErrors()[0].name, "LoadVars.load");
}

// The headers a script added go with a send as pairs of texts: pairs with a value of another type are
// skipped, a name without a value is ignored, and the elements present bound the walk, not a length
// the script set far beyond them.
TEST(LegacyLoadVars, AddedHeadersTravelAsPairsOfTexts)
{
    QueuePlayer player;
    ScriptObject* vars = player.newScriptObject(0);
    ScriptObject* headers = player.newScriptArray(0);
    const ScriptAtom elements[] = { player.string("X-One"), player.string("1"), player.string("X-Number"), player.number(2),
        player.string("x_two"), player.string("b"), player.string("Dangling") };
    for (int32_t i = 0; i < 7; ++i)
        headers->setElement(i, elements[i]);
    headers->setVariableByName("length", player.number(1e9), 0);
    vars->setVariableByName("_customHeaders", player.object(headers), 0);
    EXPECT_TRUE(player.invoke(loadVarsNatives, 2, player.object(vars), { player.string("http://h/v"), player.object(vars) }).isTrue());
    ASSERT_EQ(player.requests.size(), 1u);
    using Pair = std::pair<std::string, std::string>;
    EXPECT_EQ(player.requests[0].headers, (std::vector<Pair> { { "X-One", "1" }, { "x_two", "b" } }));
}

// A MovieClipLoader lists itself as its listener; loads and unloads name their clip by reference,
// path or level; progress reads the clip's byte counts.
TEST(LegacyMovieClipLoader, LoadsUnloadsAndProgressNameTheirClip)
{
    QueuePlayer player;
    TreeClip root { "", nullptr, 0 };
    player.setLevel(0, &root);
    TreeClip* holder = root.add("holder", 0x4001);
    holder->bytesLoaded = 300;
    holder->bytesTotal = 1200;
    ScriptAtom loader = player.invoke(movieClipLoaderNatives, 0, player.object(player.newScriptObject(0)), {}, true);
    ASSERT_NE(loader.getObject(), nullptr);
    ScriptObject* listeners = player.member(loader.getObject(), "_listeners").getObject();
    ASSERT_NE(listeners, nullptr);
    EXPECT_EQ(listeners->getLength(), 1);
    ScriptAtom first;
    listeners->getElement(0, &first);
    EXPECT_EQ(first.getObject(), loader.getObject());
    EXPECT_EQ(player.text(player.member(loader.getObject(), "checkPolicyFile")), "false");

    ScriptAtom holderClip;
    player.timelineObject(holder);
    holderClip.initClip(holder);
    struct Case {
        int64_t method;
        std::vector<ScriptAtom> args;
        bool queued;
        const char* url;
        const char* window;
        int32_t level;
    };
    const Case cases[] = {
        { 100, { player.string("http://h/a.mv"), holderClip }, true, "http://h/a.mv", "/holder", -1 },
        { 100, { player.string("http://h/b.mv"), player.string("_root.holder") }, true, "http://h/b.mv", "/holder", -1 },
        { 100, { player.string("http://h/c.mv"), player.number(3) }, true, "http://h/c.mv", "_level3", 3 },
        { 102, { holderClip }, true, "", "/holder", -1 },
        { 100, { player.number(7), holderClip }, false, "", "", 0 },
        { 100, { player.string("asfunction:f"), holderClip }, false, "", "", 0 },
        { 100, { player.string(" http://h/d.mv"), player.string("nowhere") }, false, "", "", 0 },
        { 102, { player.string("nowhere") }, false, "", "", 0 },
    };
    for (const Case& c : cases) {
        player.requests.clear();
        EXPECT_EQ(player.invoke(movieClipLoaderNatives, c.method, loader, c.args).isTrue(), c.queued) << c.url;
        ASSERT_EQ(player.requests.size(), c.queued ? 1u : 0u) << c.url;
        if (!c.queued)
            continue;
        EXPECT_EQ(player.requests[0].url, c.url);
        EXPECT_EQ(player.requests[0].window, c.window) << c.url;
        EXPECT_EQ(player.requests[0].level, c.level) << c.url;
        EXPECT_EQ(player.requests[0].kind, URLLoadRequest::kLoadsAnswer) << c.url;
        EXPECT_EQ(player.requests[0].loader, c.method == 100 ? loader.getObject() : nullptr) << c.url;
    }

    ScriptObject* progress = player.invoke(movieClipLoaderNatives, 101, loader, { holderClip }).getObject();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(player.text(player.member(progress, "bytesLoaded")) + "/" + player.text(player.member(progress, "bytesTotal")),
        "300/1200");
    ScriptObject* unknown = player.invoke(movieClipLoaderNatives, 101, loader, { player.string("nowhere") }).getObject();
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->findVariableByName("bytesLoaded"), nullptr);
    EXPECT_TRUE(player.raisedErrors().empty());

    // A loader that asks for the policy file says so in its request.
    player.requests.clear();
    loader.getObject()->setVariableByName("checkPolicyFile", player.boolean(true), 0);
    EXPECT_TRUE(player.invoke(movieClipLoaderNatives, 100, loader, { player.string("http://h/a.mv"), holderClip }).isTrue());
    ASSERT_EQ(player.requests.size(), 1u);
    EXPECT_TRUE(player.requests[0].checkPolicyFile);

    // Without a request queue a load reports itself as not built.
    player.loader = false;
    EXPECT_FALSE(player.invoke(movieClipLoaderNatives, 100, loader, { player.string("http://h/a.mv"), holderClip }).isTrue());
    ASSERT_EQ(player.raisedErrors().size(), 1u);
    EXPECT_EQ(player.raisedErrors()[0].name, "MovieClipLoader.loadClip");
    root.detachObjects();
}

} // namespace
