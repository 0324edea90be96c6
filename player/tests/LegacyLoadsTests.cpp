// The legacy engine's loads through the player: LoadVars and XML loads and sends of a legacy movie
// queued by the engine's natives, checked by the player's sandbox, read through the host's streams
// from the loopback HTTP server of the loader tests (tests/loader_http_server.py) and from files,
// and delivered to the legacy objects on the player's thread.

#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/FileReferenceHost.h"
#include "legacy/runtime/TextFieldEngine.h"
#include "movie/display/HeadlessMoviePlayer.h"
#include "movie/display/LegacyDisplayBridge.h"
#include "movie/display/SObject.h"
#include "player/library/filesystem/LegacyFileReferenceHost.h"
#include "player/script/LegacyURLTransport.h"
#include "player/security/SecurityContext.h"
#include "player/tests/LegacyTestValues.h"
#include "player/tests/PicturePixels.h"
#include "player/tests/RecordingPlayerTelemetry.h"
#include "player/tests/ScriptPlayerTest.h"
#include "player/tests/TestHTTPServer.h"
#include "player/tests/TestURLStreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace player::testing {
namespace {

using legacy::NativeCallInfo;
using legacy::ScriptAtom;
using legacy::ScriptObject;

// What the legacy objects heard, one line per call: the event and its arguments' texts.
std::vector<std::string> g_heard;
const char* const kEvents[] = { "onData", "onHTTPStatus", "onLoadStart", "onLoadProgress", "onLoadComplete",
    "onLoadError", "onLoadInit", "onResolveSuccess", "onResolveFailure", "onCancel", "onSecurityError", "onSelect", "onOpen",
    "onProgress", "onComplete", "onUploadCompleteData", "onHTTPError", "onIOError" };

void hear(NativeCallInfo& call)
{
    std::string line = kEvents[call.methodId];
    for (int32_t i = 0; i < call.argc; ++i) {
        bool undefined = call.args[i].getType() == legacy::kTypeUndefined;
        line += " " + (undefined ? std::string("undefined") : legacy::textOfValue(call.player, call.args[i]));
    }
    g_heard.push_back(line);
}

// The legacy engine of a movie of content version 10, without a display list.
class LegacyEngine final : public legacy::CorePlayer {
public:
    LegacyEngine()
    {
        setContentVersion(10);
        setRootContentVersion(10);
    }
};

class PlayerLegacyLoads : public ScriptPlayerTest {
public:
    static void SetUpTestSuite()
    {
        s_server = startTestHTTPServer("/tmp/glimt_legacyloads_XXXXXX", s_folder);
        if (!s_server)
            return;
        std::ofstream(*s_folder + "/vars.txt") << "a=1&b=two";
        std::ofstream(*s_folder + "/doc.xml") << "<lab><flask volume=\"250\"/></lab>";
        // Scripts' headers need the server's permission: every header from everywhere.
        std::ofstream(*s_folder + "/crossdomain.xml")
            << "<cross-domain-policy><allow-access-from domain=\"*\"/>"
               "<allow-http-request-headers-from domain=\"*\" headers=\"*\"/></cross-domain-policy>";
    }
    static void TearDownTestSuite() { stopTestHTTPServer(s_server, s_folder); }
    void SetUp() override
    {
        if (!s_server)
            GTEST_SKIP() << "the loader's HTTP server (python3 with Pillow) is missing";
        ScriptPlayerTest::SetUp();
        urlStreams.install(*player);
        g_heard.clear();
        useMovie("app:/legacy.zkt");
    }
    void TearDown() override
    {
        if (!s_server)
            return;
        // The engine's loads go before the transport, the transport before the streams' host.
        engine.reset();
        stage.reset();
        transport.reset();
        urlStreams.remove(*core);
        ScriptPlayerTest::TearDown();
    }

    // A new engine whose loads run for the movie of the URL: a bare one, or the legacy player of the
    // played stage fixture.
    void useMovie(const std::string& url, bool withStage = false)
    {
        engine.reset();
        stage.reset();
        transport = std::make_unique<LegacyURLTransport>(*core, core->security().contextForURL(url));
        if (withStage) {
            stage = std::make_unique<movie::HeadlessMoviePlayer>(movie::HeadlessMoviePlayer::Options {});
            ASSERT_TRUE(stage->load(readMovie("display_legacy_stage")));
            stage->playFrame();
            engine = std::make_unique<movie::LegacyMoviePlayer>(stage->displayPlayer(), *movie::asSObject(stage->movie()->rootObject()));
        } else
            engine = std::make_unique<LegacyEngine>();
        engine->setURLTransport(transport.get());
    }
    static std::string served(const std::string& name)
    {
        return "http://127.0.0.1:" + std::to_string(s_server->port()) + "/" + name;
    }
    ScriptAtom text(const std::string& value) { return legacyText(*engine, value); }
    ScriptAtom object(ScriptObject* value) { return legacyObject(value); }
    // An object that hears every event; its text form is the body it sends.
    ScriptObject* listener(const char* body = "")
    {
        ScriptObject* made = engine->newScriptObject(0);
        for (int64_t i = 0; i < int64_t(std::size(kEvents)); ++i)
            made->setVariableByName(kEvents[i], object(engine->newNativeFunction(hear, i)), 0);
        made->setVariableByName("body", text(body), 0);
        made->setVariableByName("toString", object(engine->newNativeFunction([](NativeCallInfo& call) {
            ScriptAtom body;
            call.player->getMemberByName(call.thisValue.getObject(), "body", &body);
            call.result = body;
        }, 0)), 0);
        return made;
    }
    // A new legacy FileReference whose listener hears every event.
    ScriptObject* listenedFileReference()
    {
        ScriptObject* file = engine->newScriptObject(0);
        fileReferenceCall(file, 200, { object(file) });
        ScriptObject* listeners = engine->newScriptArray(0);
        listeners->pushElement(object(listener()), 0);
        file->setVariableByName("_listeners", object(listeners), 0);
        return file;
    }
    // A call of the FileReference natives (class 2204) on the object.
    ScriptAtom fileReferenceCall(ScriptObject* self, int64_t method, std::vector<ScriptAtom> args)
    {
        NativeCallInfo call { engine.get(), nullptr, static_cast<int32_t>(args.size()), args.data(), false, ScriptAtom(),
            object(self), method, 0, nullptr };
        legacy::fileReferenceNatives(call);
        return call.result;
    }
    // A call of the LoadVars and XML transport (class 301) on the object.
    bool transportCall(int64_t method, ScriptObject* self, std::vector<ScriptAtom> args)
    {
        NativeCallInfo call { engine.get(), nullptr, static_cast<int32_t>(args.size()), args.data(), false,
            ScriptAtom(), object(self), method, 0, nullptr };
        legacy::loadVarsNatives(call);
        return call.result.isTrue();
    }
    // The engine's URL step and the player's, until the objects heard the line or count lines, or
    // ten seconds passed.
    void runUntilHeard(size_t count, const char* last = nullptr)
    {
        auto heard = [&] {
            if (last)
                return std::find(g_heard.begin(), g_heard.end(), last) != g_heard.end();
            return g_heard.size() >= count;
        };
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!heard() && std::chrono::steady_clock::now() < deadline) {
            engine->processURLRequests();
            urlStreams.step(*player);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    std::string member(ScriptObject* object, const char* name)
    {
        ScriptAtom value;
        engine->getMemberByName(object, name, &value);
        return legacy::textOfValue(engine.get(), value);
    }
    // The lines the server logged for requests of the path: "<method> <path> <header names>".
    static std::vector<std::string> requestsFor(const std::string& path)
    {
        std::ifstream log(*s_folder + "/requests.log");
        std::vector<std::string> found;
        for (std::string line; std::getline(log, line);) {
            if (line.find(" " + path + " ") != std::string::npos)
                found.push_back(line);
        }
        return found;
    }

    TestURLStreams urlStreams;
    std::unique_ptr<LegacyURLTransport> transport;
    std::unique_ptr<movie::HeadlessMoviePlayer> stage;
    std::unique_ptr<legacy::CorePlayer> engine;
    static PeerProcess* s_server;
    static std::string* s_folder;
};

PeerProcess* PlayerLegacyLoads::s_server = nullptr;
std::string* PlayerLegacyLoads::s_folder = nullptr;

// Loads and sendAndLoads of the server's files and answers, and of a local file: the status, then
// the text (undefined for a missing file); the byte counts of the target follow the data.
TEST_F(PlayerLegacyLoads, LoadsDeliverTheStatusAndTheText)
{
    struct Case {
        const char* name;
        int64_t method;
        std::string url;
        const char* sentMethod;
        std::vector<std::string> heard;
    };
    std::string fileURL = "file://" + *s_folder + "/vars.txt";
    const Case cases[] = {
        { "load", 0, served("vars.txt"), nullptr, { "onHTTPStatus 200", "onData a=1&b=two" } },
        { "xml", 0, served("doc.xml"), nullptr, { "onHTTPStatus 200", "onData <lab><flask volume=\"250\"/></lab>" } },
        { "post", 2, served("echo"), "POST", { "onHTTPStatus 200", "onData POST x=1&y=2" } },
        { "get", 2, served("echo"), "GET", { "onHTTPStatus 200", "onData GET " } },
        { "missing", 0, served("missing.txt"), nullptr, { "onHTTPStatus 404", "onData undefined" } },
        { "file", 0, fileURL, nullptr, { "onHTTPStatus 0", "onData a=1&b=two" } },
    };
    for (const Case& c : cases) {
        g_heard.clear();
        ScriptObject* self = listener("x=1&y=2");
        std::vector<ScriptAtom> args { text(c.url) };
        if (c.method == 2) {
            args.push_back(object(self));
            args.push_back(text(c.sentMethod));
        }
        ASSERT_TRUE(transportCall(c.method, self, args)) << c.name;
        runUntilHeard(c.heard.size());
        EXPECT_EQ(g_heard, c.heard) << c.name;
        if (std::string(c.name) == "load") {
            EXPECT_EQ(member(self, "_bytesLoaded"), "9");
            EXPECT_EQ(member(self, "_bytesTotal"), "9");
        }
    }
    // The GET sent the object's text in the URL.
    std::vector<std::string> gets = requestsFor("/echo?x=1&y=2");
    EXPECT_EQ(gets.size(), 1u);
}

// The profiler times the start of each load under the URL loaded, the load's data and end
// coming after it.
TEST_F(PlayerLegacyLoads, TheStartOfALoadIsTimedUnderItsURL)
{
    RecordingPlayerTelemetry telemetry;
    player->setTelemetry(&telemetry);
    g_heard.clear();
    ScriptObject* self = listener("x=1");
    bool started = transportCall(0, self, { text(served("vars.txt")) });
    runUntilHeard(2);
    player->setTelemetry(nullptr);
    ASSERT_TRUE(started);
    EXPECT_EQ(g_heard, (std::vector<std::string> { "onHTTPStatus 200", "onData a=1&b=two" }));
    std::vector<std::string> spans;
    for (const std::string& line : telemetry.lines) {
        if (line.rfind("span .network.loadfile ", 0) == 0)
            spans.push_back(line.substr(line.find(" = ") + 3));
    }
    EXPECT_EQ(spans, (std::vector<std::string> { served("vars.txt") }));
    EXPECT_EQ(telemetry.openSpans, 0);
}

// The headers a script added reach the server once it allowed them; those content may not set are
// dropped; a movie from the network may not read a local file, and its target hears undefined.
TEST_F(PlayerLegacyLoads, HeadersGoAsAllowedAndTheSandboxDecides)
{
    ScriptObject* self = listener("q=1");
    ScriptObject* headers = engine->newScriptArray(0);
    const char* pairs[] = { "X-Lab", "flask", "Referer", "http://elsewhere/", "X_Under", "line" };
    for (int32_t i = 0; i < 6; ++i)
        headers->setElement(i, text(pairs[i]));
    self->setVariableByName("_customHeaders", object(headers), 0);
    ASSERT_TRUE(transportCall(2, self, { text(served("echo?headers")), object(self), text("POST") }));
    runUntilHeard(2);
    EXPECT_EQ(g_heard, (std::vector<std::string> { "onHTTPStatus 200", "onData POST q=1" }));
    std::vector<std::string> posts = requestsFor("/echo?headers");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_NE(posts[0].find("x-lab"), std::string::npos) << posts[0];
    EXPECT_NE(posts[0].find("x_under"), std::string::npos) << posts[0];
    EXPECT_EQ(posts[0].find("referer"), std::string::npos) << posts[0];

    g_heard.clear();
    useMovie(served("movie.zkt"));
    ScriptObject* remote = listener();
    ASSERT_TRUE(transportCall(0, remote, { text("file://" + *s_folder + "/vars.txt") }));
    runUntilHeard(1);
    EXPECT_EQ(g_heard, (std::vector<std::string> { "onData undefined" }));
}

// A movie of another server reads data, and a clip loader that asks for the policy file loads a
// movie, only once the target server's policy file allows it; without one the data load hears
// undefined and the clip load an illegal request.
TEST_F(PlayerLegacyLoads, AnotherServersDataNeedsItsPolicyFile)
{
    std::string otherServer = "http://localhost:" + std::to_string(s_server->port()) + "/movie.zkt";
    useMovie(otherServer);
    ScriptObject* vars = listener();
    ASSERT_TRUE(transportCall(0, vars, { text(served("vars.txt?policy")) }));
    runUntilHeard(2);
    EXPECT_EQ(g_heard, (std::vector<std::string> { "onHTTPStatus 200", "onData a=1&b=two" }));
    EXPECT_FALSE(requestsFor("/crossdomain.xml").empty());
}

// (The player keeps the policy files it read: a new one asks the server without one.)
TEST_F(PlayerLegacyLoads, WithoutAPolicyFileAnotherServerRefuses)
{
    std::string otherServer = "http://localhost:" + std::to_string(s_server->port()) + "/movie.zkt";
    std::string policy = *s_folder + "/crossdomain.xml";
    std::filesystem::rename(policy, policy + ".away");
    useMovie(otherServer, true);
    ScriptObject* refused = listener();
    ASSERT_TRUE(transportCall(0, refused, { text(served("vars.txt?refused")) }));
    ScriptAtom loader;
    loader.initObject(listener());
    NativeCallInfo construct { engine.get(), nullptr, 0, nullptr, true, ScriptAtom(), loader, 0, 0, nullptr };
    legacy::movieClipLoaderNatives(construct);
    ScriptAtom yes;
    yes.initBoolean(true);
    loader.getObject()->setVariableByName("checkPolicyFile", yes, 0);
    std::vector<ScriptAtom> args { text(served("stage.zkt?refused")), text("texts") };
    NativeCallInfo load { engine.get(), nullptr, 2, args.data(), false, ScriptAtom(), loader, 100, 0, nullptr };
    legacy::movieClipLoaderNatives(load);
    EXPECT_TRUE(load.result.isTrue());
    runUntilHeard(2);
    std::filesystem::rename(policy + ".away", policy);
    std::sort(g_heard.begin(), g_heard.end());
    EXPECT_EQ(g_heard, (std::vector<std::string> { "onData undefined", "onLoadError _level0.texts IllegalRequest 0" }));
    EXPECT_TRUE(requestsFor("/vars.txt?refused").empty());
    EXPECT_TRUE(requestsFor("/stage.zkt?refused").empty());
}

// URL permission queries (class 15) of a movie of the server: its own server's data is allowed, a
// local file is not; a movie of another server may read the server's data once its policy file
// allows it.
TEST_F(PlayerLegacyLoads, PermissionQueriesFollowTheSandboxAndThePolicyFile)
{
    auto ask = [&](ScriptObject* self, const std::string& url) {
        std::vector<ScriptAtom> args { text(url) };
        NativeCallInfo call { engine.get(), nullptr, 1, args.data(), false, ScriptAtom(), object(self), 0, 0, nullptr };
        legacy::urlPermissionNatives(call);
    };
    useMovie(served("movie.zkt"));
    std::string localFile = "file://" + *s_folder + "/vars.txt";
    ask(listener(), served("vars.txt"));
    ask(listener(), localFile);
    runUntilHeard(2);
    std::sort(g_heard.begin(), g_heard.end());
    EXPECT_EQ(g_heard, (std::vector<std::string> { "onResolveFailure " + localFile, "onResolveSuccess " + served("vars.txt") }));

    g_heard.clear();
    useMovie("http://localhost:" + std::to_string(s_server->port()) + "/movie.zkt");
    ask(listener(), served("vars.txt?query"));
    runUntilHeard(1);
    EXPECT_EQ(g_heard, (std::vector<std::string> { "onResolveSuccess " + served("vars.txt?query") }));
    EXPECT_TRUE(requestsFor("/vars.txt?query").empty());
}

// The security settings (class 12) of a legacy movie change its own context: code of a domain it
// allows may reach it from then on, plain-HTTP code of a domain reaches a secure movie only once
// allowed as insecure.
TEST_F(PlayerLegacyLoads, SecurityCommandsGrantTheMoviesOwnContext)
{
    auto command = [&](int64_t method, const char* domain) {
        std::vector<ScriptAtom> args { text(domain) };
        NativeCallInfo call { engine.get(), nullptr, 1, args.data(), false, ScriptAtom(), ScriptAtom(), method, 0, nullptr };
        legacy::securityNatives(call);
        return call.result.isTrue();
    };
    GlimtSecurity& security = core->security();
    useMovie("http://a.example/movie.zkt");
    SecurityContext& movie = security.contextForURL("http://a.example/movie.zkt");
    SecurityContext& other = security.contextForURL("http://b.example/other.zkt");
    EXPECT_FALSE(security.canAccess(other, movie));
    EXPECT_TRUE(command(0, "b.example"));
    EXPECT_TRUE(security.canAccess(other, movie));

    useMovie("https://c.example/movie.zkt");
    SecurityContext& secure = security.contextForURL("https://c.example/movie.zkt");
    SecurityContext& plain = security.contextForURL("http://d.example/other.zkt");
    EXPECT_TRUE(command(0, "d.example"));
    EXPECT_FALSE(security.canAccess(plain, secure));
    EXPECT_TRUE(command(1, "d.example"));
    EXPECT_TRUE(security.canAccess(plain, secure));
}

// A MovieClipLoader loads a served movie into a clip of the stage (the sprite of static texts): its listeners hear the start, the
// progress, the completion and, at the end of the legacy player's next frame, the initialisation;
// the clip then shows the loaded movie alone, until the unload. A missing movie is an error.
TEST_F(PlayerLegacyLoads, AClipLoaderLoadsAMovieIntoAClip)
{
    useMovie("app:/legacy.zkt", true);
    {
        std::vector<uint8_t> bytes = readMovie("display_legacy_stage");
        std::ofstream(*s_folder + "/stage.zkt", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    auto& legacyPlayer = static_cast<movie::LegacyMoviePlayer&>(*engine);
    ScriptAtom loader;
    loader.initObject(listener());
    NativeCallInfo construct { engine.get(), nullptr, 0, nullptr, true, ScriptAtom(), loader, 0, 0, nullptr };
    legacy::movieClipLoaderNatives(construct);
    auto clipLoaderCall = [&](int64_t method, std::vector<ScriptAtom> args) {
        NativeCallInfo call { engine.get(), nullptr, static_cast<int32_t>(args.size()), args.data(), false, ScriptAtom(),
            loader, method, 0, nullptr };
        legacy::movieClipLoaderNatives(call);
        return call.result.isTrue();
    };
    legacy::ScriptThread* texts = engine->findTargetFromRoot("texts");
    ASSERT_NE(texts, nullptr);
    movie::SObject& textsNode = static_cast<movie::LegacyClip*>(texts)->node();
    movie::SObject* ownChild = textsNode.firstChild();

    ASSERT_TRUE(clipLoaderCall(100, { text(served("stage.zkt")), text("texts") }));
    runUntilHeard(0, "onLoadComplete _level0.texts 200");
    EXPECT_EQ(legacyPlayer.loadedMovieCount(), 1u);
    legacyPlayer.advanceFrame();
    std::vector<std::string> folded;
    for (const std::string& line : g_heard) {
        if (line.rfind("onLoadProgress", 0) == 0 && !folded.empty() && folded.back().rfind("onLoadProgress", 0) == 0)
            folded.back() = line;
        else
            folded.push_back(line);
    }
    std::string size = std::to_string(readMovie("display_legacy_stage").size());
    EXPECT_EQ(folded, (std::vector<std::string> { "onLoadStart _level0.texts",
                          "onLoadProgress _level0.texts " + size + " " + size, "onLoadComplete _level0.texts 200",
                          "onLoadInit _level0.texts" }));
    movie::SObject* shown = textsNode.firstChild();
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, ownChild);
    EXPECT_EQ(shown->nextSibling(), nullptr);

    g_heard.clear();
    ASSERT_TRUE(clipLoaderCall(102, { text("texts") }));
    engine->processURLRequests();
    EXPECT_EQ(legacyPlayer.loadedMovieCount(), 0u);
    EXPECT_EQ(textsNode.firstChild(), nullptr);

    ASSERT_TRUE(clipLoaderCall(100, { text(served("absent.zkt")), text("texts") }));
    runUntilHeard(1);
    EXPECT_EQ(g_heard, (std::vector<std::string> { "onLoadError _level0.texts URLNotFound 404" }));
    EXPECT_TRUE(engine->raisedErrors().empty());
}

// The stage's pixels as 0xRRGGBB, row by row.
std::vector<uint32_t> stagePixels(movie::HeadlessMoviePlayer& stage)
{
    stage.render();
    std::vector<uint8_t> rgba = stage.display().rgba();
    std::vector<uint32_t> pixels(rgba.size() / 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint32_t(rgba[i * 4]) << 16 | uint32_t(rgba[i * 4 + 1]) << 8 | rgba[i * 4 + 2];
    return pixels;
}

// The images of a legacy field's HTML load their URLs through the player: the picture (PNG,
// JPEG, GIF) shows in the image's holder, drawn on the stage where the field placed it, each
// pixel as Pillow reads the served file blended over the stage before (within the rounding of
// the alpha blend); a size the tag gives scales the picture to it, and setting the text again
// takes the holder and the picture away. A missing picture leaves the holder empty.
TEST_F(PlayerLegacyLoads, AFieldsImageShowsThePictureOfItsURL)
{
    useMovie("app:/legacy.zkt", true);
    auto& legacyPlayer = static_cast<movie::LegacyMoviePlayer&>(*engine);
    auto makeField = [&](const char* name, int32_t depth) {
        std::vector<ScriptAtom> args = { text(name), engine->newNumberAtom(depth), engine->newNumberAtom(0),
            engine->newNumberAtom(20), engine->newNumberAtom(100), engine->newNumberAtom(60) };
        // The root's clip object exists before a native is called on it.
        engine->timelineObject(legacyPlayer.rootClip());
        ScriptAtom self;
        self.initClip(legacyPlayer.rootClip());
        NativeCallInfo call { engine.get(), legacyPlayer.rootClip(), static_cast<int32_t>(args.size()), args.data(), false,
            ScriptAtom(), self, 200, 0, nullptr };
        legacy::textFieldNatives(call);
        auto* field = static_cast<movie::LegacyClip*>(call.result.toScriptThread());
        EXPECT_NE(field, nullptr);
        field->textField()->setFlags(field->textField()->flags() | legacy::TextFieldEngine::kHtml
            | legacy::TextFieldEngine::kMultiline | legacy::TextFieldEngine::kWordWrap);
        return field;
    };
    // The URL step and the player's, until the engine placed one more loaded movie or ten seconds
    // passed; then the frame that shows the loaded picture.
    auto loadInto = [&] {
        size_t placed = legacyPlayer.loadedMovieCount();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (legacyPlayer.loadedMovieCount() == placed && std::chrono::steady_clock::now() < deadline) {
            engine->processURLRequests();
            urlStreams.step(*player);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        legacyPlayer.advanceFrame();
    };

    struct Case {
        const char* file;
        const char* format;
        int32_t width, height;
        int32_t tolerance;
    };
    const Case cases[] = {
        { "image.png", "PNG", 100, 50, 2 },
        { "image.jpg", "JPEG", 64, 32, 0 },
        { "image.gif", "GIF", 48, 24, 0 },
    };
    int32_t depth = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<uint32_t> before = stagePixels(*stage);
        movie::LegacyClip* field = makeField(c.file, depth++);
        field->textField()->setText("<img src=\"" + served(c.file) + "\" id=\"pic\" hspace=\"0\" vspace=\"0\">", true);
        movie::SObject* holder = field->node().childAtDepth(0);
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(holder->name(), "pic");
        loadInto();
        ASSERT_NE(holder->firstChild(), nullptr);
        EXPECT_NE(holder->maskPartner(), nullptr);
        std::vector<uint32_t> shown = stagePixels(*stage);

        PicturePixels picture = readPicturePixels(*s_folder + "/" + c.file);
        ASSERT_EQ(picture.format, c.format);
        ASSERT_EQ(picture.width, c.width);
        ASSERT_EQ(picture.height, c.height);
        int32_t width = picture.width;
        // Content version 8: the picture stands at the field's corner, its spaces 0.
        int32_t worst = worstBlendedDifference(picture, before, shown, size_t(stage->width()), 0, 20);
        EXPECT_LE(worst, c.tolerance);
        // Beside the picture the stage is as it was.
        if (width < 100)
            EXPECT_EQ(shown[size_t(21) * size_t(stage->width()) + size_t(width + 2)], 0xFFFFFFu);

        field->textField()->setText("", true);
        EXPECT_EQ(field->node().childAtDepth(0), nullptr);
        EXPECT_EQ(legacyPlayer.loadedMovieCount(), 0u);
    }

    // The tag's size scales the picture to it; the holder reads that size.
    movie::LegacyClip* sized = makeField("sized", depth++);
    sized->textField()->setText("<img src=\"" + served("image.png") + "\" id=\"half\" width=\"50\" height=\"20\">", true);
    movie::SObject* holder = sized->node().childAtDepth(0);
    ASSERT_NE(holder, nullptr);
    loadInto();
    legacy::ScriptThread* holderClip = engine->findTargetFromRoot("sized.half");
    ASSERT_NE(holderClip, nullptr);
    EXPECT_DOUBLE_EQ(engine->getNumericProperty(holderClip, 2), 50.0);
    EXPECT_DOUBLE_EQ(engine->getNumericProperty(holderClip, 3), 40.0);
    EXPECT_DOUBLE_EQ(engine->getNumericProperty(holderClip, 8), 50.0);
    EXPECT_DOUBLE_EQ(engine->getNumericProperty(holderClip, 9), 20.0);

    // A picture the server does not have: the holder stays empty.
    movie::LegacyClip* missing = makeField("missing", depth++);
    missing->textField()->setText("<img src=\"" + served("absent.png") + "\" id=\"none\">", true);
    movie::SObject* empty = missing->node().childAtDepth(0);
    ASSERT_NE(empty, nullptr);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (requestsFor("/absent.png").empty() && std::chrono::steady_clock::now() < deadline) {
        engine->processURLRequests();
        urlStreams.step(*player);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int i = 0; i < 50; ++i) {
        engine->processURLRequests();
        urlStreams.step(*player);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(empty->firstChild(), nullptr);
    EXPECT_TRUE(engine->raisedErrors().empty());
}

// What an upload of the legacy FileReference host told, one line per event (progress once, its
// last counts kept).
class UploadRecorder final : public legacy::FileUploadEvents {
public:
    void uploadOpened() override { heard.push_back("open"); }
    void uploadProgress(uint64_t sent, uint64_t total) override
    {
        if (heard.empty() || heard.back() != "progress")
            heard.push_back("progress");
        progress = { sent, total };
    }
    void uploadCompleted(int status, const std::string& answer) override { end("complete " + std::to_string(status) + " " + answer); }
    void uploadFailed(int status) override { end("failed " + std::to_string(status)); }
    void uploadRefused() override { end("refused"); }

    std::vector<std::string> heard;
    std::pair<uint64_t, uint64_t> progress { 0, 0 };
    bool ended { false };

private:
    void end(const std::string& line)
    {
        heard.push_back(line);
        ended = true;
    }
};

// The legacy FileReference's host on this device: uploads go to the server as a form (the file
// after the request variables), their progress up to the file's size, the answer or the status at
// the end; a file that cannot be read fails; a server of another domain without a policy file
// refuses. The device shows no dialog: a browse answers no file at the player's next delivery,
// one at a time; a download shows the device's alert and starts nothing.
TEST_F(PlayerLegacyLoads, TheFileReferenceHostUploadsFormsAndShowsNoDialogs)
{
    LegacyFileReferenceHost host(*core, core->security().contextForURL("app:/legacy.zkt"));
    std::string file = *s_folder + "/sample.bin";
    {
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < 100000; ++i)
            out.put(char(i * 7 % 251));
    }
    auto runUntil = [&](const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            urlStreams.step(*player);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    struct Case {
        const char* name;
        std::string url;
        std::string path;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        { "stored", served("upload"), file,
            { "open", "progress", "complete 200 Filename=sample.bin;kind=lab notes;Filedata:sample.bin:100000;Upload=Submit Query" } },
        { "not found", served("upload/404"), file, { "open", "progress", "failed 404" } },
        { "no file", served("upload"), *s_folder + "/absent.bin", { "open", "failed 0" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto events = std::make_shared<UploadRecorder>();
        host.startUpload({ c.url, c.path, "Filedata", "kind=lab+notes" }, events);
        runUntil([&] { return events->ended; });
        EXPECT_EQ(events->heard, c.heard);
        if (c.heard.size() > 2)
            EXPECT_EQ(events->progress, std::make_pair(uint64_t(100000), uint64_t(100000)));
    }
    std::ifstream sent(file, std::ios::binary), kept(*s_folder + "/uploaded.bin", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), std::string(std::istreambuf_iterator<char>(sent), {}));

    // A movie of another domain uploads only where the server's policy file allows it.
    {
        std::string policy = *s_folder + "/crossdomain.xml";
        std::string allowing;
        {
            std::ifstream in(policy);
            allowing.assign(std::istreambuf_iterator<char>(in), {});
        }
        std::filesystem::remove(policy);
        LegacyFileReferenceHost remote(*core, core->security().contextForURL("http://example.com/lab.zkt"));
        auto refused = std::make_shared<UploadRecorder>();
        remote.startUpload({ served("upload"), file, "Filedata", "" }, refused);
        runUntil([&] { return refused->ended; });
        std::ofstream(policy) << allowing;
        EXPECT_EQ(refused->heard, std::vector<std::string> { "refused" });
    }

    // A cancelled upload tells nothing more.
    auto cancelled = std::make_shared<UploadRecorder>();
    host.startUpload({ served("upload"), file, "Filedata", "" }, cancelled);
    host.cancelUpload(*cancelled);
    for (int i = 0; i < 100; ++i)
        urlStreams.step(*player);
    EXPECT_TRUE(cancelled->heard.empty());

    bool answered = false;
    std::vector<std::string> chosen { "not yet" };
    ASSERT_TRUE(host.browse(false, {}, [&](const std::vector<std::string>& paths) {
        answered = true;
        chosen = paths;
    }));
    EXPECT_FALSE(host.browse(true, {}, [](const std::vector<std::string>&) { }));
    EXPECT_EQ(host.startDownload(served("report.bin"), ""), -1);
    runUntil([&] { return answered; });
    EXPECT_TRUE(chosen.empty());
    platform.alerts.clear();
    EXPECT_EQ(host.startDownload(served("report.bin"), ""), 0);
    EXPECT_EQ(platform.alerts, std::vector<std::string> { "Download Error / File downloads not supported." });
    EXPECT_EQ(host.startDownload("ftp://127.0.0.1/report.bin", ""), -2);
    EXPECT_EQ(platform.alerts.size(), 1u);
}

// A file of 4 GiB or more uploads like any other: the body is streamed from the file, its 64-bit
// length announced. The server answers on the announced length before asking for the body, so
// none of the (sparse) file travels.
TEST_F(PlayerLegacyLoads, TheFileReferenceHostUploadsFilesOfFourGigabytesAndMore)
{
    LegacyFileReferenceHost host(*core, core->security().contextForURL("app:/legacy.zkt"));
    std::string file = *s_folder + "/large.bin";
    const uint64_t length = (uint64_t(1) << 32) + 3;
    {
        std::ofstream out(file, std::ios::binary);
        out.seekp(std::streamoff(length - 1));
        out.put('z');
    }
    auto events = std::make_shared<UploadRecorder>();
    host.startUpload({ served("announced"), file, "Filedata", "" }, events);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!events->ended && std::chrono::steady_clock::now() < deadline) {
        urlStreams.step(*player);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::filesystem::remove(file);
    ASSERT_EQ(events->heard.size(), 2u);
    EXPECT_EQ(events->heard[0], "open");
    ASSERT_EQ(events->heard[1].rfind("complete 200 ", 0), 0u) << events->heard[1];
    uint64_t announced = std::stoull(events->heard[1].substr(13));
    EXPECT_GT(announced, length) << "the form's parts go around the file";
    EXPECT_LT(announced, length + 1000);
}

// Through the legacy engine's natives: a FileReference's browse ends with "onCancel" to its
// listeners; a download answers false after the device's alert; another domain's address it may
// not read tells "onSecurityError".
TEST_F(PlayerLegacyLoads, ALegacyFileReferenceHearsTheDevicesAnswers)
{
    LegacyFileReferenceHost host(*core, core->security().contextForURL("app:/legacy.zkt"));
    engine->setFileReferenceHost(&host);
    ScriptObject* file = listenedFileReference();

    ASSERT_TRUE(fileReferenceCall(file, 0, {}).isTrue());
    EXPECT_FALSE(fileReferenceCall(file, 0, {}).isTrue());
    runUntilHeard(1);
    EXPECT_EQ(g_heard, (std::vector<std::string> { "onCancel " + legacy::textOfValue(engine.get(), object(file)) }));
    platform.alerts.clear();
    EXPECT_FALSE(fileReferenceCall(file, 2, { text(served("report.bin")) }).isTrue());
    EXPECT_EQ(platform.alerts.size(), 1u);
    engine->setFileReferenceHost(nullptr);
    EXPECT_TRUE(engine->raisedErrors().empty());
}

// The device's FileReference host with a dialog that picks the given file once the test says so;
// everything else is the device's.
class PickingFileHost final : public legacy::FileReferenceHost {
public:
    PickingFileHost(LegacyFileReferenceHost& device, std::string path)
        : m_device(device)
        , m_path(std::move(path))
    {
    }
    void pick()
    {
        auto chosen = std::exchange(m_chosen, nullptr);
        chosen({ m_path });
    }

    bool downloadsBlocked() override { return m_device.downloadsBlocked(); }
    bool uploadsBlocked() override { return m_device.uploadsBlocked(); }
    bool localFileReadDisabled() override { return m_device.localFileReadDisabled(); }
    bool networkingDisabled() override { return m_device.networkingDisabled(); }
    bool userActionAllowed() override { return m_device.userActionAllowed(); }
    std::string resolveURL(const std::string& url) override { return m_device.resolveURL(url); }
    bool isWebURL(const std::string& resolved) override { return m_device.isWebURL(resolved); }
    bool mayLoad(const std::string& resolved) override { return m_device.mayLoad(resolved); }
    bool browse(bool, const std::vector<legacy::FileTypeFilter>&, std::function<void(const std::vector<std::string>&)> chosen) override
    {
        m_chosen = std::move(chosen);
        return true;
    }
    int32_t startDownload(const std::string& url, const std::string& name) override { return m_device.startDownload(url, name); }
    void startUpload(const legacy::FileUploadRequest& request, const std::shared_ptr<legacy::FileUploadEvents>& events) override
    {
        m_device.startUpload(request, events);
    }
    void cancelUpload(legacy::FileUploadEvents& events) override { m_device.cancelUpload(events); }

private:
    LegacyFileReferenceHost& m_device;
    std::string m_path;
    std::function<void(const std::vector<std::string>&)> m_chosen;
};

// A picked file uploaded by the legacy FileReference to Python's http.server: its listeners hear
// "onOpen", "onProgress" up to the file's size, then for 200 "onComplete" and the server's answer
// in "onUploadCompleteData", for 204 "onComplete" alone (no answer to tell), and for 404
// "onHTTPError" with the status; the first argument of each is the FileReference itself.
TEST_F(PlayerLegacyLoads, ALegacyFileReferenceUploadTellsTheServersAnswer)
{
    std::string path = *s_folder + "/notes.txt";
    std::ofstream(path) << "burette readings";
    LegacyFileReferenceHost device(*core, core->security().contextForURL("app:/legacy.zkt"));
    PickingFileHost host(device, path);
    engine->setFileReferenceHost(&host);
    ScriptObject* file = listenedFileReference();
    ASSERT_TRUE(fileReferenceCall(file, 0, {}).isTrue());
    host.pick();
    std::string self = legacy::textOfValue(engine.get(), object(file));
    ASSERT_EQ(g_heard, (std::vector<std::string> { "onSelect " + self }));

    // "@" stands for the FileReference's text.
    struct Case {
        const char* path;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        { "upload", { "onOpen @", "onProgress @ 16 16", "onComplete @", "onUploadCompleteData @ Filename=notes.txt;Filedata:notes.txt:16;Upload=Submit Query" } },
        { "upload/204", { "onOpen @", "onProgress @ 16 16", "onComplete @" } },
        { "upload/404", { "onOpen @", "onProgress @ 16 16", "onHTTPError @ 404" } },
    };
    for (const Case& c : cases) {
        std::vector<std::string> expected;
        for (std::string line : c.heard)
            expected.push_back(line.replace(line.find('@'), 1, self));
        g_heard.clear();
        ASSERT_TRUE(fileReferenceCall(file, 1, { text(served(c.path)) }).isTrue()) << c.path;
        runUntilHeard(0, expected.back().c_str());
        // Progress may be told more than once on its way to the file's size: its last count is kept.
        std::vector<std::string> heard;
        for (const std::string& line : g_heard) {
            if (line.rfind("onProgress", 0) == 0 && !heard.empty() && heard.back().rfind("onProgress", 0) == 0)
                heard.back() = line;
            else
                heard.push_back(line);
        }
        EXPECT_EQ(heard, expected) << c.path;
    }
    std::ifstream kept(*s_folder + "/uploaded.bin");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "burette readings");
    engine->setFileReferenceHost(nullptr);
    EXPECT_TRUE(engine->raisedErrors().empty());
}

} // namespace
} // namespace player::testing
