/*
 * Loads movies through a recording player, at times with a recording loader object, and checks
 * what the header checks decide: sandbox, legacy refusal, reload, policy refusal, worker start and
 * query strings. CheckedLoad runs the complete load inside its constructor, so whatever should
 * influence a decision has to be set in the callback it is given. The tests then only read
 * results: the movie's errors, the player's records and the loader's log, which also shows the
 * order of the calls.
 */
#include "movie/tests/MovieTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace movie::testing {
namespace {

// The script loader object of a load, recording what the header checks tell it.
class RecordingLoader final : public LoaderObjectSink {
public:
    bool isReload() const override { return reload; }
    bool isLoadingFromBytes() const override { return fromBytes; }
    bool isPrivilegedDomain() const override { return privileged; }
    void closeStream() override { log.push_back("close"); }
    void failLoad(int error) override { log.push_back("fail " + std::to_string(error)); }
    void throwSecurityError(int error) override { log.push_back("throw " + std::to_string(error)); }
    bool isBound() const override { return bound; }
    void bindMovie(ScriptPlayer&) override
    {
        // From here on isBound() answers true, as the movie would find with a loader that is
        // already taken.
        bound = true;
        log.push_back("bind");
    }

    // These answers are read during the load, so a test sets them before it constructs the
    // CheckedLoad.
    bool reload { false };
    bool fromBytes { false };
    bool privileged { false };
    bool bound { false };
    std::vector<std::string> log;
};

// A movie loaded in blocks after the player and the movie are set up.
struct CheckedLoad {
    // The order of these members is the order of construction: the context is made from the
    // player, and the movie takes the context's address.
    RecordingPlayer player;
    PlayerContext context;
    ScriptPlayer movie;

    // The callback runs after the movie is made root and before its first byte arrives. A chunk of
    // 0 sends the file as one block.
    CheckedLoad(const char* name, size_t chunk, const std::function<void(RecordingPlayer&, ScriptPlayer&)>& setUp)
        : context(player.context())
        , movie(&context)
    {
        movie.setRoot(true);
        setUp(player, movie);
        std::vector<uint8_t> bytes = readMovie(name);
        EXPECT_FALSE(bytes.empty()) << name;
        size_t step = chunk ? chunk : bytes.size();
        // The last block is cut to what is left: 20 bytes in blocks of 7 arrive as 7, 7 and 6.
        // Only the first block is flagged as the start. An empty file gives a step of 0, but the
        // loop is then not entered.
        for (size_t pos = 0; pos < bytes.size(); pos += step)
            movie.dataArrived(bytes.data() + pos, int32_t(std::min(step, bytes.size() - pos)), pos == 0);
        movie.dataEnded();
        movie.streamComplete(true);
    }
};

TEST(MovieHeaderChecks, LocalMoviesAskingForTheNetworkGetTheNetworkingSandbox)
{
    // The selector depends on the movie and on its address together. The movie with attributes
    // gets 2 from file: or app: and 1 from http:, while the one without gets 1 even from file:.
    struct Case {
        const char* movie;
        const char* url;
        int selector;
    };
    static const Case cases[] = {
        { "attributes", "file:///movies/a.zkt", 2 },
        { "attributes", "app:/a.zkt", 2 },
        { "attributes", "http://example.org/a.zkt", 1 },
        { "basic_none", "file:///movies/b.zkt", 1 },
    };
    for (const Case& c : cases) {
        CheckedLoad load(c.movie, 7, [&](RecordingPlayer&, ScriptPlayer& movie) { movie.setRequestUrl(c.url); });
        EXPECT_EQ(load.movie.sandboxSelector(), c.selector) << c.url;
        // One entry means the player was told once, although the movie came seven bytes at a time.
        EXPECT_EQ(load.player.selectors, (std::vector<int> { c.selector })) << c.url;
        EXPECT_EQ(load.player.rootUrl, c.url);
        EXPECT_EQ(load.movie.loadError(), LoadError::None);
    }
}

TEST(MovieHeaderChecks, LegacyMoviesAreRefusedAsTheSettingAndTheFlagSay)
{
    // Setting 0 follows the disabled flag, and setting 2 lets the movie in even with the flag set.
    // Setting 1 refuses, except for a privileged loader while the flag is clear.
    struct Case {
        int setting;
        bool disabled;
        bool loader;
        bool privileged;
        bool refused;
    };
    static const Case cases[] = {
        { 0, false, false, false, false },
        { 0, true, false, false, true },
        { 1, false, false, false, true },
        { 2, false, false, false, false },
        { 1, false, true, false, true },
        { 1, false, true, true, false },
        { 1, true, true, true, true },
        { 2, true, true, false, false },
    };
    for (const Case& c : cases) {
        // Declared before the load, so that the loader outlives the movie that is given its
        // address.
        RecordingLoader loader;
        loader.privileged = c.privileged;
        CheckedLoad load("basic_none", 0, [&](RecordingPlayer& player, ScriptPlayer& movie) {
            player.legacySetting = c.setting;
            player.legacyDisabled = c.disabled;
            if (c.loader)
                movie.setLoaderObject(&loader);
        });
        std::string label = std::to_string(c.setting) + (c.disabled ? " disabled" : "") + (c.loader ? " loader" : "")
            + (c.privileged ? " privileged" : "");
        EXPECT_EQ(load.movie.refusalError(), c.refused ? 2111 : 0) << label;
        EXPECT_EQ(load.movie.loadError(), c.refused ? LoadError::Refused : LoadError::None) << label;
        EXPECT_EQ(load.player.started, c.refused ? 0 : 1) << label;
        // The stream is closed before the failure is reported. Without a loader, the refusal shows
        // only in the movie's own errors and in the player not starting.
        if (c.refused && c.loader) {
            EXPECT_EQ(loader.log, (std::vector<std::string> { "close", "fail 2111" })) << label;
        }
    }
    // Script-VM movies are never refused as legacy content; a loader loading bytes has the
    // refusal thrown at once.
    CheckedLoad script("script", 0, [](RecordingPlayer& player, ScriptPlayer&) { player.legacySetting = 1; });
    EXPECT_EQ(script.movie.refusalError(), 0);
    RecordingLoader bytesLoader;
    bytesLoader.fromBytes = true;
    CheckedLoad fromBytes("basic_none", 0, [&](RecordingPlayer& player, ScriptPlayer& movie) {
        player.legacySetting = 1;
        movie.setLoaderObject(&bytesLoader);
    });
    // The order is the same, closing first, but the error is thrown and not reported as a failed
    // load.
    EXPECT_EQ(bytesLoader.log, (std::vector<std::string> { "close", "throw 2111" }));
}

TEST(MovieHeaderChecks, ReloadsPolicyRefusalsAndWorkersEndTheLoad)
{
    RecordingLoader reload;
    reload.reload = true;
    CheckedLoad reloaded("attributes", 7, [&](RecordingPlayer&, ScriptPlayer& movie) { movie.setLoaderObject(&reload); });
    // Being a reload is not enough for this refusal: the movie must carry the attribute too, as
    // the next load shows.
    EXPECT_EQ(reloaded.movie.refusalError(), 3764);
    EXPECT_EQ(reload.log, (std::vector<std::string> { "close", "fail 3764" }));
    // Without the attribute a reload loads, and the loader is bound to the movie.
    RecordingLoader plain;
    plain.reload = true;
    CheckedLoad bound("basic_none", 7, [&](RecordingPlayer&, ScriptPlayer& movie) { movie.setLoaderObject(&plain); });
    EXPECT_EQ(bound.movie.refusalError(), 0);
    EXPECT_EQ(plain.log, (std::vector<std::string> { "bind" }));

    CheckedLoad refused("basic_none", 0, [](RecordingPlayer& player, ScriptPlayer&) { player.refusal = 2140; });
    // The player's own refusal code is passed on unchanged, and the movie is not started.
    EXPECT_EQ(refused.movie.refusalError(), 2140);
    EXPECT_EQ(refused.player.started, 0);

    // A worker's movie must open with its attributes.
    CheckedLoad worker("basic_none", 0, [](RecordingPlayer& player, ScriptPlayer&) { player.worker = true; });
    EXPECT_TRUE(worker.player.terminating);
    CheckedLoad workerScript("script", 0, [](RecordingPlayer& player, ScriptPlayer&) { player.worker = true; });
    EXPECT_FALSE(workerScript.player.terminating);
}

TEST(MovieHeaderChecks, QueryStringsAreAppliedOnceExceptOnVersionEightMovies)
{
    const char* url = "http://example.org/movie.zkt?a=1&b=2#top";
    CheckedLoad v7("basic_v7", 64, [&](RecordingPlayer&, ScriptPlayer& movie) { movie.setRequestUrl(url); });
    // The query is what lies between the question mark and the hash; neither mark nor the fragment
    // is part of it.
    EXPECT_EQ(v7.player.queries, (std::vector<std::string> { "a=1&b=2" }));
    CheckedLoad v8("basic_v8", 64, [&](RecordingPlayer&, ScriptPlayer& movie) { movie.setRequestUrl(url); });
    // The exact number of repeats is left open; the test asks for more than two and for the same
    // text each time.
    ASSERT_GT(v8.player.queries.size(), 2u);
    for (const std::string& query : v8.player.queries)
        EXPECT_EQ(query, "a=1&b=2");
    // The player's parameters reach the root movie once.
    CheckedLoad parameters("basic_v7", 64, [](RecordingPlayer& player, ScriptPlayer&) { player.parameters = "x=1"; });
    EXPECT_EQ(parameters.player.queries, (std::vector<std::string> { "x=1" }));
}

} // namespace
} // namespace movie::testing
