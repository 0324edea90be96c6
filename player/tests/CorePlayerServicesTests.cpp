#include "player/core/CorePlayerServices.h"
#include "player/view/View.h"
#include "player/tests/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace player::testing {
namespace {

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
        ASSERT_NE(player, nullptr);
        services = std::make_unique<CorePlayerServices>(*player);
        player->setServices(services.get());
    }
    void TearDown() override
    {
        services.reset();
        destroyCTPlayer(player);
    }

    Sandbox sandbox;
    GlobalsOwner owner;
    TestPlatform platform;
    CorePlayer* player { nullptr };
    std::unique_ptr<CorePlayerServices> services;
};

class RecordingListener : public PlayerEventListener {
public:
    explicit RecordingListener(std::vector<std::string>& log, const char* name)
        : m_log(log)
        , m_name(name)
    {
    }
    void onPlayerEvent(CorePlayer&, PlayerEvent event) override
    {
        m_log.push_back(m_name + " " + std::to_string(int(event)));
    }
    void onClickTag(CorePlayer&, const std::string& text) override { m_log.push_back(m_name + " clickTag " + text); }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

// The host's parameters and the root URL's query become the movie parameters; a click tag is
// told to the listeners before the pairs are stored, and '#' ends the URL's query.
TEST_F(ServicesTest, MovieParametersComeFromTheHostAndTheRootQuery)
{
    std::vector<std::string> log;
    RecordingListener listener(log, "L");
    services->addEventListener(&listener);
    services->setRootParameters("a=1&clickTAG=http%3A%2F%2Fx&&=5", "http://host/movie.zkt?b=John+Smith%21#c=3", 10);
    std::map<std::string, std::string> expected { { "a", "1" }, { "clickTAG", "http://x" }, { "b", "John Smith!" } };
    EXPECT_EQ(services->movieParameters(), expected);
    EXPECT_EQ(log, (std::vector<std::string> { "L clickTag a=1&clickTAG=http%3A%2F%2Fx&&=5" }));
}

// Player events go to every listener in the order they were added; a listener added twice
// hears once.
TEST_F(ServicesTest, PlayerEventsReachTheListenersInOrder)
{
    std::vector<std::string> log;
    RecordingListener first(log, "first");
    RecordingListener second(log, "second");
    services->addEventListener(&first);
    services->addEventListener(&second);
    services->addEventListener(&first);
    services->dispatchPlayerEvent(PlayerEvent::Offscreen);
    services->removeEventListener(&first);
    services->dispatchPlayerEvent(PlayerEvent::Onscreen);
    EXPECT_EQ(log, (std::vector<std::string> { "first 2", "second 2", "second 3" }));
}

// A descriptor element tree written in the test.
class Element : public DescriptorElement {
public:
    Element(std::string text = "")
        : m_text(std::move(text))
    {
    }
    Element& add(const std::string& name, std::string text = "")
    {
        return m_children.emplace(name, Element(std::move(text))).first->second;
    }
    const DescriptorElement* findChild(const std::string& name) const override
    {
        auto found = m_children.find(name);
        return found == m_children.end() ? nullptr : &found->second;
    }
    std::string text() const override { return m_text; }

private:
    std::string m_text;
    std::map<std::string, Element> m_children;
};

// The render mode comes from the descriptor's "initialWindow"/"renderMode", compared exactly;
// "direct" also reads "depthAndStencil" without regard to case.
TEST_F(ServicesTest, TheDescriptorChoosesTheRenderMode)
{
    struct Case {
        const char* renderMode;
        const char* depthAndStencil;
        uint32_t mode;
        bool depth;
    };
    static const Case cases[] = {
        { "direct", "TRUE", RenderDirect, true },
        { "direct", "no", RenderDirect, false },
        { "gpu", "true", RenderGpu, false },
        { "GPU", "true", RenderAuto, false },
        { "cpu", nullptr, RenderCpu, false },
        { nullptr, nullptr, RenderAuto, false },
    };
    for (const Case& c : cases) {
        CorePlayerServices fresh(*player);
        player->setRenderMode(RenderAuto);
        Element root;
        Element& window = root.add("initialWindow");
        if (c.renderMode)
            window.add("renderMode", c.renderMode);
        if (c.depthAndStencil)
            window.add("depthAndStencil", c.depthAndStencil);
        fresh.setDescriptor(&root);
        EXPECT_EQ(fresh.getRenderMode(), c.mode) << (c.renderMode ? c.renderMode : "none");
        EXPECT_TRUE(fresh.renderModeKnown());
        EXPECT_EQ(fresh.wantsDepthAndStencil(), c.depth) << (c.renderMode ? c.renderMode : "none");
    }
    // Without a descriptor the mode stays unknown and is asked again.
    CorePlayerServices none(*player);
    EXPECT_EQ(none.getRenderMode(), RenderAuto);
    EXPECT_FALSE(none.renderModeKnown());
    EXPECT_STREQ(none.networkingModeName(), "all");
    none.setNetworkingMode(2);
    EXPECT_STREQ(none.networkingModeName(), "none");
    none.setNetworkingMode(7);
    EXPECT_STREQ(none.networkingModeName(), "all");
}

// A legacy engine stand-in: records what is pushed and answers with a result of its choice.
class FakeEngine : public LegacyBroadcastEngine {
public:
    bool privilegedBroadcastsRestricted() const override { return restricted; }
    bool isPrivileged(uintptr_t listener) const override { return listener == 1; }
    void push(const LegacyValue& value) override
    {
        pushed.push_back(value.kind == LegacyValue::Kind::Null ? "null" : value.text);
    }
    bool callMethodByName(uintptr_t, const char* method, int32_t count) override
    {
        calls.push_back(std::string(method) + "/" + std::to_string(count));
        return true;
    }
    void endScriptCall() override { ++ended; }
    bool pop(LegacyValue* value) override
    {
        if (!hasResult)
            return false;
        *value = result;
        return true;
    }

    bool restricted { false };
    bool hasResult { true };
    LegacyValue result;
    std::vector<std::string> pushed;
    std::vector<std::string> calls;
    int ended { 0 };
};

LegacyValue stringValue(const char* text)
{
    LegacyValue value;
    value.kind = LegacyValue::Kind::String;
    value.text = text;
    return value;
}

// The arguments go on the stack last first, unreachable ones as null, then the event name;
// only a boolean true answers true.
TEST_F(ServicesTest, BroadcastMessageAnswersOnlyABooleanTrue)
{
    FakeEngine engine;
    LegacyValue gone;
    gone.kind = LegacyValue::Kind::ClipReference;
    gone.resolves = false;
    engine.result.kind = LegacyValue::Kind::Boolean;
    engine.result.boolean = true;
    EXPECT_TRUE(
        CorePlayerServices::broadcastMessage(engine, 5, "onLoad", { stringValue("a"), gone, stringValue("c") }, false));
    EXPECT_EQ(engine.pushed, (std::vector<std::string> { "c", "null", "a", "onLoad" }));
    EXPECT_EQ(engine.calls, (std::vector<std::string> { "broadcastMessage/4" }));
    EXPECT_EQ(engine.ended, 1);

    engine.result.kind = LegacyValue::Kind::Number;
    engine.result.number = 1;
    EXPECT_FALSE(CorePlayerServices::broadcastMessage(engine, 5, "onLoad", {}, false));
    engine.hasResult = false;
    EXPECT_FALSE(CorePlayerServices::broadcastMessage(engine, 5, "onLoad", {}, false));

    // Privileged-only broadcasts reach only privileged listeners while the settings restrict them.
    engine.restricted = true;
    engine.calls.clear();
    EXPECT_FALSE(CorePlayerServices::broadcastMessage(engine, 5, "onLoad", {}, true));
    EXPECT_TRUE(engine.calls.empty());
    CorePlayerServices::broadcastMessage(engine, 1, "onLoad", {}, true);
    EXPECT_EQ(engine.calls.size(), 1u);
}

// Video activity counts down no further than zero; the process level follows the counts.
TEST_F(ServicesTest, ActivityCountsStayAtZeroAndReachThePlayer)
{
    services->setVideoActive(false);
    EXPECT_EQ(player->videoActivityCount(), 0);
    services->setVideoActive(true);
    services->setAudioActive(true);
    EXPECT_EQ(player->videoActivityCount(), 1);
    EXPECT_EQ(player->audioActivityCount(), 1);
    services->setVideoActive(false);
    services->setVideoActive(false);
    EXPECT_EQ(player->videoActivityCount(), 0);
}

// The action thread runs only for a runtime launched for debugging: the services of such a
// player start it at once (it is no thread the test's code runs on, and it takes the queued
// run and hands back), those of any other never do; ending the services stops it.
TEST_F(ServicesTest, TheActionThreadRunsOnlyInADebuggingRuntime)
{
    EXPECT_FALSE(services->doActions().isRunning());
    owner.globals.setDebuggingPlayer(true);
    auto debugging = std::make_unique<CorePlayerServices>(*player);
    DoActionsManager& actions = debugging->doActions();
    EXPECT_TRUE(actions.isRunning());
    EXPECT_FALSE(actions.isCurrentThread());
    // The player's tick hands its queued run over from inside its entry.
    EXPECT_TRUE(player->enter([&actions] { actions.runOnThreadAndWait(0); }));
    EXPECT_FALSE(actions.isBusy());
    debugging.reset();
    owner.globals.setDebuggingPlayer(false);
}

} // namespace
} // namespace player::testing

namespace player::testing {
namespace {

// Cross-site storage: the context's privileges first, then the administrator, then the user's
// setting, and the platform last.
TEST_F(ServicesTest, CrossSiteStorageFollowsTheRulesInOrder)
{
    int platformAsked = 0;
    auto platform = [&platformAsked] {
        ++platformAsked;
        return false;
    };
    StorageContext plain;
    StorageContext privileged;
    privileged.privileged = true;
    StorageContext application;
    application.urlResolutionKind = 2;
    StorageContext sandboxed;
    sandboxed.applicationSandbox = true;
    EXPECT_TRUE(services->allowCrossSiteLocalStorage(privileged, 2, platform));
    EXPECT_TRUE(services->allowCrossSiteLocalStorage(application, 2, platform));
    EXPECT_TRUE(services->allowCrossSiteLocalStorage(sandboxed, 2, platform));
    EXPECT_TRUE(services->allowCrossSiteLocalStorage(plain, 1, platform));
    EXPECT_EQ(platformAsked, 0);
    services->settings().setBool("allowThirdPartyLSOAccess", false);
    EXPECT_FALSE(services->allowCrossSiteLocalStorage(plain, 0, platform));
    services->settings().setBool("allowThirdPartyLSOAccess", true);
    EXPECT_TRUE(services->allowCrossSiteLocalStorage(plain, 0, platform));
    EXPECT_FALSE(services->allowCrossSiteLocalStorage(plain, 2, platform));
    EXPECT_EQ(platformAsked, 2);
}

// The player's library cache lives under the platform's cache folder; its limit comes from the
// settings when the configuration gives none.
TEST_F(ServicesTest, TheLibraryCacheTakesItsLimitFromTheSettings)
{
    services->settings().setNumber("secureCrossDomainCacheSize", 100);
    services::LibraryCache& cache = services->libraryCache(sandbox.root() + "/cache");
    EXPECT_EQ(&cache, &services->libraryCache(sandbox.root() + "/other"));
    EXPECT_EQ(cache.directory().parent_path().filename(), "AssetCache");
    EXPECT_EQ(cache.limit(), 102400);
}

} // namespace
} // namespace player::testing
