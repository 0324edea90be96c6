// Movies of several origins in one player: the scripts of each security domain run in a
// toplevel of their own (its own globals and player classes) and share the domain's
// definitions, every toplevel sees the player's one Stage and native application, each domain
// has one SecurityDomain object, the player's events are of the receiver's domain's classes, and
// a domain's toplevel outlives its movies. The movies
// are the loader tests' loading movie (tests/scripts/LoaderParent.gs), opened from several URLs.

#include "api/display/EventSystem.h"
#include "gc/GCRootedMember.h"
#include "movie/ScriptPlayer.h"
#include "player/core/CorePlayerServices.h"
#include "player/script/PlayerSerialization.h"
#include "player/script/PlayerToplevel.h"
#include "player/script/ScriptLoaders.h"
#include "player/security/SandboxCheckerInterface.h"
#include "player/security/SecurityContext.h"
#include "player/library/LibrarySupport.h"
#include "player/library/system/SandboxBridge.h"
#include "player/library/system/SecurityDomainObject.h"
#include "player/tests/ScriptPlayerTest.h"
#include "player/tests/TestURLStreams.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/ScriptFields.h"
#include "vm/library/Serialization/Amf3Reader.h"
#include "vm/library/Serialization/Amf3Writer.h"
#include "vm/library/Serialization/DataStream.h"
#include "vm/library/Serialization/ObjectEncodingNatives.h"
#include "vm/library/Serialization/ObjectSerializer.h"
#include "vm/library/Vector/VectorNatives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <thread>

namespace player::testing {
namespace {

using pondrak::Atom;
using pondrak::ScriptObject;

class PlayerToplevels : public ScriptPlayerTest {
public:
    void SetUp() override
    {
        ScriptPlayerTest::SetUp();
        // URL loads go through the host's streams, started at the player's URL step.
        urlStreams.install(*player);
        registerBlock(core, GLIMT_PLAYER_LOADER_PARENT_BLOCK);
        registerBlock(core, GLIMT_PLAYER_LOADER_CHILD_BLOCK);
        context.player = player;
        context.bytecode = core;
        programBytes = readMovie("player_loader_parent");
        ASSERT_FALSE(programBytes.empty());
    }

    void TearDown() override
    {
        while (!movies.empty())
            close(movies.back().get());
        urlStreams.remove(*core);
        ScriptPlayerTest::TearDown();
    }

    // The loading movie opened from the URL as a timeline of the player (the first one opened
    // is the player's root movie); its program's initializer has run.
    movie::ScriptPlayer* open(const char* url)
    {
        movies.push_back(std::make_unique<movie::ScriptPlayer>(&context));
        movie::ScriptPlayer* made = movies.back().get();
        made->setRoot(true);
        made->setRequestUrl(url);
        loadMovie(*made, programBytes);
        player->addTimeline(made);
        return made;
    }
    // An application movie and a movie of another site, each with its own world: the reader's
    // and the publisher's sides of a sandbox bridge.
    struct BridgeSides {
        movie::ScriptPlayer* publisherMovie;
        pondrak::LibraryToplevel* reader;
        pondrak::LibraryToplevel* publisher;
    };
    BridgeSides openBridgeSides()
    {
        movie::ScriptPlayer* first = open("app:/first.zkt");
        movie::ScriptPlayer* other = open("http://other.example/other.zkt");
        return { other, core->toplevelForMovie(first), core->toplevelForMovie(other) };
    }
    // The movie goes: the player and the core forget it first.
    void close(movie::ScriptPlayer* movie)
    {
        player->removeTimeline(movie);
        core->forgetMovie(*movie);
        std::erase_if(movies, [movie](const auto& held) { return held.get() == movie; });
    }

    // The value of a package function of the movie's program called with the arguments, in a
    // script entry (undefined when the call throws); a string result also goes to resultText.
    Atom callAtom(movie::ScriptPlayer& movie, const char* function, std::vector<Atom> args = {},
        pondrak::embed::Report* report = nullptr)
    {
        Atom result = pondrak::undefinedAtom;
        pondrak::embed::Report ran = core->runNative([&] {
            Atom found = PlayerToplevel(*core).getDefinition(
                core->movieDomain(movie), core->internStringLatin1(function), 1065);
            Atom argv[4] = { pondrak::nullObjectAtom };
            for (size_t i = 0; i < args.size(); ++i)
                argv[i + 1] = args[i];
            Atom value = core->toplevel()->callFunction(found, int32_t(args.size()), argv);
            if (pondrak::atomKind(value) == pondrak::kStringType)
                resultText = PlayerAvmCore::utf8(core->atomToString(value));
            result = value;
        });
        if (report)
            *report = ran;
        return result;
    }
    // The same when the value is an object; null otherwise.
    ScriptObject* callObject(movie::ScriptPlayer& movie, const char* function, std::vector<Atom> args = {},
        pondrak::embed::Report* report = nullptr)
    {
        return api::display::objectOfAtom(callAtom(movie, function, std::move(args), report));
    }
    // A definition as the movie's own code finds it by name.
    ScriptObject* definition(movie::ScriptPlayer& movie, const char* name)
    {
        return callObject(movie, "glimt.parent.definitionByName", { core->internStringLatin1(name)->toAtom() });
    }
    // A global of the movie's program.
    ScriptObject* global(movie::ScriptPlayer& movie, const char* name)
    {
        ScriptObject* result = nullptr;
        core->runNative([&] {
            result = api::display::objectOfAtom(PlayerToplevel(*core).getDefinition(
                core->movieDomain(movie), core->internStringLatin1(name), 1065));
        });
        return result;
    }
    // A public property of an object, read in a script entry.
    ScriptObject* property(ScriptObject* object, const char* name)
    {
        ScriptObject* result = nullptr;
        core->runNative([&] {
            result = api::display::objectOfAtom(
                core->toplevel()->getPublicProperty(object->toAtom(), core->internStringLatin1(name)));
        });
        return result;
    }

    movie::PlayerContext context {};
    std::vector<std::unique_ptr<movie::ScriptPlayer>> movies;
    TestURLStreams urlStreams;
    std::vector<uint8_t> programBytes;
    std::string resultText;
};

// Two origins, two toplevels: each movie's code finds class objects of its own (the core's and
// the player library's), while a second movie of the first origin shares the first toplevel.
// Every toplevel sees the one Stage (each movie's code adds a Loader to it) and the one native
// application.
TEST_F(PlayerToplevels, EachSecurityDomainRunsInAToplevelOfItsOwn)
{
    movie::ScriptPlayer* first = open("app:/first.zkt");
    movie::ScriptPlayer* other = open("http://other.example/other.zkt");
    movie::ScriptPlayer* second = open("app:/second.zkt");

    pondrak::LibraryToplevel* own = core->toplevelForMovie(first);
    pondrak::LibraryToplevel* foreign = core->toplevelForMovie(other);
    EXPECT_EQ(own, core->toplevel());
    ASSERT_NE(foreign, nullptr);
    EXPECT_NE(foreign, own);
    EXPECT_EQ(core->toplevelForMovie(second), own);
    EXPECT_EQ(core->toplevelOfMovieCode(other), foreign);
    EXPECT_EQ(core->toplevelCount(), 2u);
    EXPECT_EQ(core->events().classTableCount(), 2u);

    struct Case {
        const char* name;
    };
    const Case classes[] = { { "Object" }, { "Error" }, { "glimt.display.Sprite" }, { "glimt.display.Loader" },
        { "glimt.events.Event" }, { "glimt.system.ApplicationDomain" }, { "glimt.desktop.NativeApplication" } };
    for (const Case& c : classes) {
        ScriptObject* inFirst = definition(*first, c.name);
        ScriptObject* inOther = definition(*other, c.name);
        ASSERT_NE(inFirst, nullptr) << c.name;
        ASSERT_NE(inOther, nullptr) << c.name;
        EXPECT_NE(inFirst, inOther) << c.name;
        EXPECT_EQ(definition(*second, c.name), inFirst) << c.name;
    }
    // The records the player makes objects of follow the toplevel.
    EXPECT_EQ(core->playerClass(PlayerClass::Loader, foreign), definition(*other, "glimt.display.Loader"));
    EXPECT_EQ(core->playerClass(PlayerClass::Loader, own), definition(*first, "glimt.display.Loader"));
    EXPECT_EQ(core->events().apiClass(api::display::ApiClass::Sprite, foreign), definition(*other, "glimt.display.Sprite"));

    // Each movie's code runs in its own security context.
    callObject(*first, "glimt.parent.sandbox");
    EXPECT_EQ(resultText, "application");
    callObject(*other, "glimt.parent.sandbox");
    EXPECT_EQ(resultText, "remote");

    // The globals of one program are the movie's: a Loader made by one is not the other's.
    for (movie::ScriptPlayer* movie : { first, other }) {
        pondrak::embed::Report placed;
        callObject(*movie, "glimt.parent.makeLoader", {}, &placed);
        ASSERT_TRUE(placed.completed()) << placed.message;
        callObject(*movie, "glimt.parent.placeLoader", { core->stage()->toAtom() }, &placed);
        ASSERT_TRUE(placed.completed()) << placed.message;
    }
    ScriptObject* otherLoader = global(*other, "glimt.parent.loader");
    ScriptObject* firstLoader = global(*first, "glimt.parent.loader");
    ASSERT_NE(otherLoader, nullptr);
    EXPECT_NE(otherLoader, firstLoader);
    EXPECT_EQ(property(otherLoader, "stage"), core->stage());
    EXPECT_EQ(property(firstLoader, "stage"), core->stage());

    ScriptObject* application = property(definition(*first, "glimt.desktop.NativeApplication"), "nativeApplication");
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(property(definition(*other, "glimt.desktop.NativeApplication"), "nativeApplication"), application);
    EXPECT_EQ(core->nativeApplication(), application);
}

// Access across security domains is refused as before: the first origin's code loads a movie
// file of a third origin, whose content it may not reach (application code reaches every
// sandbox: the content's realm refuses every other realm here, a forced verdict).
TEST_F(PlayerToplevels, ContentAcrossDomainsStaysRefused)
{
    movie::ScriptPlayer* first = open("app:/first.zkt");
    open("http://other.example/other.zkt");
    std::vector<uint8_t> child = readMovie("player_loader_child");
    std::string path = sandbox.root() + "/child.zkt";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(child.data()), std::streamsize(child.size()));
    std::string url = "file://" + path;
    core->security().contextForURL(url).setForcedVerdict(neturl::kVerdictScriptingDenied);
    pondrak::embed::Report report;
    callObject(*first, "glimt.parent.makeLoader", {}, &report);
    ASSERT_TRUE(report.completed()) << report.message;
    callObject(*first, "glimt.parent.loadURL", { core->internStringLatin1(url.c_str())->toAtom() }, &report);
    ASSERT_TRUE(report.completed()) << report.message;
    // The load ends at the player's URL steps and its content comes at the next frame; the
    // content is refused once it is there.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        urlStreams.step(*player);
        platform.setTime(platform.time() + 42);
        player->doPlay(true);
        callObject(*first, "glimt.parent.loaderContent", {}, &report);
        if (report.errorNumber == 2193)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(report.errorNumber, 2193) << report.message;
    EXPECT_FALSE(PlayerToplevel(*core).canAccess(
        &core->security().contextForURL("http://other.example/other.zkt"), &core->security().contextForURL("app:/first.zkt")));
}

// The sandbox checker hears the SecurityDomain object of the caller's domain: none without
// movies, the root movie's for the player's own calls, and reads the sandbox behind it.
TEST_F(PlayerToplevels, TheSandboxCheckerHearsTheCallersDomainObject)
{
    struct Checker final : SandboxPermissionChecker {
        std::optional<std::string> checkPermission(const std::string&, ScriptObject* domain) override
        {
            asked.push_back(domain);
            const char* name = sandboxTypeNameOfDomainObject(domain);
            sandboxes.push_back(name ? name : "none");
            return std::nullopt;
        }
        std::vector<ScriptObject*> asked;
        std::vector<std::string> sandboxes;
    } checker;
    core->setSandboxPermissionChecker(&checker);
    auto check = [&] { return core->runNative([&] { core->checkSandboxPermission(core->internStringLatin1("File")); }); };
    ASSERT_TRUE(check().completed());
    movie::ScriptPlayer* first = open("app:/first.zkt");
    // The movie's code holds its domain's object: the class's own reference is weak.
    ScriptObject* kept = callObject(*first, "glimt.parent.keepSecurityDomain");
    ASSERT_NE(kept, nullptr);
    ASSERT_TRUE(check().completed());
    ASSERT_TRUE(check().completed());
    ASSERT_EQ(checker.asked.size(), 3u);
    EXPECT_EQ(checker.asked[0], nullptr);
    EXPECT_EQ(checker.sandboxes[0], "none");
    ASSERT_NE(checker.asked[1], nullptr);
    EXPECT_EQ(checker.sandboxes[1], "application");
    // The one object of the domain, the one its code gets from the class.
    EXPECT_EQ(checker.asked[2], checker.asked[1]);
    EXPECT_EQ(checker.asked[1], kept);
    core->setSandboxPermissionChecker(nullptr);
}

// SecurityDomain.currentDomain: one object per security domain, of the class of the domain's
// toplevel, the same on every read; scripts cannot make one; its domainID is null.
TEST_F(PlayerToplevels, EachSecurityDomainHasOneScriptObject)
{
    movie::ScriptPlayer* first = open("app:/first.zkt");
    movie::ScriptPlayer* other = open("http://other.example/other.zkt");
    movie::ScriptPlayer* second = open("app:/second.zkt");
    // Each movie's code holds its domain's object: the class's own reference is weak.
    ScriptObject* own = callObject(*first, "glimt.parent.keepSecurityDomain");
    ScriptObject* foreign = callObject(*other, "glimt.parent.keepSecurityDomain");
    ASSERT_NE(own, nullptr);
    ASSERT_NE(foreign, nullptr);
    EXPECT_NE(own, foreign);
    EXPECT_EQ(callObject(*first, "glimt.parent.currentSecurityDomain"), own);
    EXPECT_EQ(callObject(*second, "glimt.parent.currentSecurityDomain"), own);
    EXPECT_STREQ(sandboxTypeNameOfDomainObject(own), "application");
    EXPECT_STREQ(sandboxTypeNameOfDomainObject(foreign), "remote");
    EXPECT_EQ(sandboxTypeNameOfDomainObject(definition(*first, "glimt.display.Sprite")), nullptr);
    EXPECT_EQ(sandboxTypeNameOfDomainObject(nullptr), nullptr);
    // Each object is of its own domain's class.
    Atom className = core->internStringLatin1("glimt.system.SecurityDomain")->toAtom();
    EXPECT_EQ(callAtom(*first, "glimt.parent.isInstanceOf", { own->toAtom(), className }), pondrak::trueAtom);
    EXPECT_EQ(callAtom(*other, "glimt.parent.isInstanceOf", { foreign->toAtom(), className }), pondrak::trueAtom);
    EXPECT_EQ(callAtom(*other, "glimt.parent.isInstanceOf", { own->toAtom(), className }), pondrak::falseAtom);
    ScriptObject* ownClass = definition(*first, "glimt.system.SecurityDomain");
    ScriptObject* foreignClass = definition(*other, "glimt.system.SecurityDomain");
    ASSERT_NE(ownClass, nullptr);
    EXPECT_NE(ownClass, foreignClass);
    EXPECT_EQ(core->events().apiClass(api::display::ApiClass::SecurityDomain, core->toplevelForMovie(other)), foreignClass);

    pondrak::embed::Report made;
    callObject(*first, "glimt.parent.newSecurityDomain", {}, &made);
    EXPECT_EQ(made.errorNumber, 2012) << made.message;
    // The refusal left the domain's object as it was.
    EXPECT_EQ(callObject(*first, "glimt.parent.currentSecurityDomain"), own);
    Atom id = pondrak::undefinedAtom;
    core->runNative(
        [&] { id = core->toplevel()->getPublicProperty(own->toAtom(), core->internStringLatin1("domainID")); });
    EXPECT_TRUE(pondrak::isNullOrUndefined(id) && id != pondrak::undefinedAtom);
}

// The movies of one security domain share its definitions: what the first movie's code defines
// and sets is what the second one's code finds. A movie of another domain has its own.
TEST_F(PlayerToplevels, MoviesOfOneDomainShareItsDefinitions)
{
    movie::ScriptPlayer* first = open("app:/first.zkt");
    movie::ScriptPlayer* other = open("http://other.example/other.zkt");
    movie::ScriptPlayer* second = open("app:/second.zkt");
    EXPECT_EQ(core->movieDomain(*first), core->movieDomain(*second));
    EXPECT_NE(core->movieDomain(*first), core->movieDomain(*other));
    EXPECT_EQ(core->movieDomain(*first)->toplevel(), core->toplevelForMovie(first));
    EXPECT_EQ(core->movieDomain(*other)->toplevel(), core->toplevelForMovie(other));

    pondrak::embed::Report report;
    callObject(*first, "glimt.parent.makeLoader", {}, &report);
    ASSERT_TRUE(report.completed()) << report.message;
    ScriptObject* loader = global(*first, "glimt.parent.loader");
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(global(*second, "glimt.parent.loader"), loader);
    EXPECT_EQ(global(*other, "glimt.parent.loader"), nullptr);
    EXPECT_EQ(definition(*second, "glimt.parent.Shared"), definition(*first, "glimt.parent.Shared"));
    EXPECT_NE(definition(*other, "glimt.parent.Shared"), definition(*first, "glimt.parent.Shared"));
}

// An event the player dispatches into a movie's object (a broadcast, made with no script
// running) is of the Event class of that movie's toplevel, for each of two domains.
TEST_F(PlayerToplevels, PlayerEventsAreOfTheReceiversDomainClasses)
{
    movie::ScriptPlayer* first = open("app:/first.zkt");
    movie::ScriptPlayer* other = open("http://other.example/other.zkt");
    pondrak::embed::Report report;
    for (movie::ScriptPlayer* movie : { first, other }) {
        callObject(*movie, "glimt.parent.makeLoader", {}, &report);
        ASSERT_TRUE(report.completed()) << report.message;
        callObject(*movie, "glimt.parent.listenOn", { core->internStringLatin1("activate")->toAtom() }, &report);
        ASSERT_TRUE(report.completed()) << report.message;
    }
    player->enter([&] { core->broadcastActivation(true); });
    struct Case {
        movie::ScriptPlayer* receiver;
        movie::ScriptPlayer* other;
    };
    const Case cases[] = { { first, other }, { other, first } };
    for (const Case& c : cases) {
        ScriptObject* heard = global(*c.receiver, "glimt.parent.heard");
        ASSERT_NE(heard, nullptr);
        Atom event = core->internStringLatin1("glimt.events.Event")->toAtom();
        EXPECT_EQ(callAtom(*c.receiver, "glimt.parent.isInstanceOf", { heard->toAtom(), event }), pondrak::trueAtom);
        EXPECT_EQ(callAtom(*c.other, "glimt.parent.isInstanceOf", { heard->toAtom(), event }), pondrak::falseAtom);
    }
    // A main movie's LoaderInfo is of its own toplevel's class, whoever asks first.
    ScriptObject* info = core->loaderInfoOf(other);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(callAtom(*other, "glimt.parent.isInstanceOf",
                  { info->toAtom(), core->internStringLatin1("glimt.display.LoaderInfo")->toAtom() }),
        pondrak::trueAtom);
}

// A URL load's security domain: only remote code may name one (2142), only its own (2113);
// the content of a load into the caller's domain joins that domain.
TEST_F(PlayerToplevels, ALoadIntoTheCallersSecurityDomain)
{
    movie::ScriptPlayer* local = open("app:/first.zkt");
    movie::ScriptPlayer* remote = open("http://127.0.0.1/remote.zkt");
    ScriptObject* localDomain = callObject(*local, "glimt.parent.keepSecurityDomain");
    ScriptObject* remoteDomain = callObject(*remote, "glimt.parent.keepSecurityDomain");
    ASSERT_NE(localDomain, nullptr);
    ASSERT_NE(remoteDomain, nullptr);
    pondrak::embed::Report report;
    for (movie::ScriptPlayer* movie : { local, remote }) {
        callObject(*movie, "glimt.parent.makeLoader", {}, &report);
        ASSERT_TRUE(report.completed()) << report.message;
    }
    Atom url = core->internStringLatin1("http://127.0.0.1:47/child.zkt")->toAtom();
    struct Case {
        movie::ScriptPlayer* caller;
        ScriptObject* domain;
        int32_t errorNumber; // 0: the load starts
    };
    const Case cases[] = {
        { local, localDomain, 2142 },
        { remote, localDomain, 2113 },
        { remote, definition(*remote, "glimt.display.Sprite"), 2113 },
        { remote, remoteDomain, 0 },
    };
    for (const Case& c : cases) {
        callObject(*c.caller, "glimt.parent.loadURLInSecurityDomain", { url, c.domain->toAtom() }, &report);
        EXPECT_EQ(report.errorNumber, c.errorNumber) << report.message;
    }
    ScriptObject* loader = global(*remote, "glimt.parent.loader");
    LoaderRecord* record = core->loaders().loaderRecord(loader);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->info->movie, nullptr);
    EXPECT_EQ(record->securityDomain, &core->security().contextForURL("http://127.0.0.1/remote.zkt").securityDomain());
    SecurityContext* content = core->securityContextOf(*record->info->movie);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(&content->securityDomain(), record->securityDomain);
    EXPECT_EQ(content->url(), "http://127.0.0.1:47/child.zkt");
    // A load without one leaves the content its own origin's.
    callObject(*remote, "glimt.parent.loadURL", { url }, &report);
    ASSERT_TRUE(report.completed()) << report.message;
    EXPECT_EQ(record->securityDomain, nullptr);
    EXPECT_TRUE(record->allowCodeImport);
}

// The last movie of a domain goes and a full collection runs: what the domain's code left on
// the stage and the domain's toplevel stay usable, and a later movie of that origin runs in the
// same toplevel with the same classes.
TEST_F(PlayerToplevels, ACollectionAfterADomainsLastMovieKeepsWhatIsInUse)
{
    open("app:/first.zkt");
    movie::ScriptPlayer* other = open("http://other.example/other.zkt");
    pondrak::LibraryToplevel* foreign = core->toplevelForMovie(other);
    ScriptObject* sprite = definition(*other, "glimt.display.Sprite");
    pondrak::embed::Report report;
    callObject(*other, "glimt.parent.makeLoader", {}, &report);
    ASSERT_TRUE(report.completed()) << report.message;
    callObject(*other, "glimt.parent.placeLoader", { core->stage()->toAtom() }, &report);
    ASSERT_TRUE(report.completed()) << report.message;

    close(other);
    for (int i = 0; i < 2; ++i)
        player->enter([&] { player->gc()->collect(false, true); });

    // The Loader the gone movie placed is still the stage's child, and still works.
    ScriptObject* placed = nullptr;
    int32_t x = 0;
    ASSERT_TRUE(core->runNative([&] {
        pondrak::Toplevel* toplevel = core->toplevel();
        Atom argv[] = { core->stage()->toAtom(), pondrak::AvmCore::intToAtom(0) };
        Atom method = toplevel->getPublicProperty(core->stage()->toAtom(), core->internStringLatin1("getChildAt"));
        placed = api::display::objectOfAtom(toplevel->callFunction(method, 1, argv));
        x = int32_t(core->atomToNumber(toplevel->getPublicProperty(placed->toAtom(), core->internStringLatin1("x"))));
    }).completed());
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(property(placed, "stage"), core->stage());

    movie::ScriptPlayer* again = open("http://other.example/again.zkt");
    EXPECT_EQ(core->toplevelForMovie(again), foreign);
    EXPECT_EQ(definition(*again, "glimt.display.Sprite"), sprite);
    callObject(*again, "glimt.parent.makeLoader", {}, &report);
    EXPECT_TRUE(report.completed()) << report.message;
    EXPECT_EQ(core->toplevelCount(), 2u);
}

// Movies of another origin come and go: each later one runs in the toplevel its domain made
// first, so the toplevels and their class tables stay as many as the origins.
TEST_F(PlayerToplevels, MoviesComingAndGoingKeepOneToplevelPerOrigin)
{
    open("app:/first.zkt");
    pondrak::LibraryToplevel* foreign = nullptr;
    for (int i = 0; i < 4; ++i) {
        std::string url = "http://other.example/movie" + std::to_string(i) + ".zkt";
        movie::ScriptPlayer* other = open(url.c_str());
        pondrak::embed::Report report;
        callObject(*other, "glimt.parent.makeLoader", {}, &report);
        ASSERT_TRUE(report.completed()) << report.message;
        // The domain's object, held by nobody, goes with the collections and the next reads
        // make another for the same domain.
        EXPECT_EQ(callAtom(*other, "glimt.parent.sameSecurityDomainTwice"), pondrak::trueAtom);
        if (!foreign)
            foreign = core->toplevelForMovie(other);
        EXPECT_EQ(core->toplevelForMovie(other), foreign);
        close(other);
        player->enter([&] { player->gc()->collect(false, true); });
        EXPECT_EQ(core->toplevelCount(), 2u);
        EXPECT_EQ(core->events().classTableCount(), 2u);
    }
}

// NetMonitor lists the streams of the connections whose security context the caller may access
// (the context that connected them), the newest connection first and each one's newest stream
// first. A movie of another domain sees only its own connection's stream.
TEST_F(PlayerToplevels, NetMonitorsListTheStreamsOfTheConnectionsTheCallerMayAccess)
{
    movie::ScriptPlayer* first = open("http://one.example/first.zkt");
    movie::ScriptPlayer* other = open("http://other.example/other.zkt");
    ASSERT_NE(core->toplevelForMovie(first), core->toplevelForMovie(other));
    std::vector<std::unique_ptr<grumel::GCRootedMember<ScriptObject>>> kept;
    // What the movie's function makes, kept from inside the script entry: nothing else holds it.
    auto made = [&](movie::ScriptPlayer& movie, const char* function, std::vector<Atom> args = {}) {
        kept.push_back(std::make_unique<grumel::GCRootedMember<ScriptObject>>(core->gc()));
        grumel::GCRootedMember<ScriptObject>& holder = *kept.back();
        pondrak::embed::Report report = core->runNative([&] {
            Atom found = PlayerToplevel(*core).getDefinition(core->movieDomain(movie), core->internStringLatin1(function), 1065);
            Atom argv[2] = { pondrak::nullObjectAtom, args.empty() ? pondrak::undefinedAtom : args[0] };
            holder = api::display::objectOfAtom(core->toplevel()->callFunction(found, int32_t(args.size()), argv));
        });
        EXPECT_TRUE(report.completed() && holder.get()) << function << ": " << report.message;
        return holder.get();
    };
    ScriptObject* older = made(*first, "glimt.parent.connectedNowhere");
    ScriptObject* foreign = made(*other, "glimt.parent.connectedNowhere");
    ScriptObject* newer = made(*first, "glimt.parent.connectedNowhere");
    ASSERT_TRUE(older && foreign && newer);
    ScriptObject* a1 = made(*first, "glimt.parent.streamOn", { older->toAtom() });
    ScriptObject* b1 = made(*first, "glimt.parent.streamOn", { newer->toAtom() });
    ScriptObject* a2 = made(*first, "glimt.parent.streamOn", { older->toAtom() });
    ScriptObject* f1 = made(*other, "glimt.parent.streamOn", { foreign->toAtom() });
    auto listed = [&](movie::ScriptPlayer& movie) {
        auto* list = static_cast<pondrak::ObjectVectorObject*>(made(movie, "glimt.parent.listedStreams"));
        std::vector<ScriptObject*> streams;
        for (uint32_t i = 0; list && i < list->get_length(); ++i)
            streams.push_back(api::display::objectOfAtom(list->getUintProperty(i)));
        return streams;
    };
    EXPECT_EQ(listed(*first), (std::vector<ScriptObject*> { b1, a2, a1 }));
    EXPECT_EQ(listed(*other), (std::vector<ScriptObject*> { f1 }));
}

// A bridge published by one domain's code, as another domain's code sees it through its
// proxy: every object that comes across is a copy of the reader's own classes (objects, arrays
// with their shared references, regular expressions, errors thrown by the bridge's code),
// functions run in the publisher's domain on copies of their arguments, and writes and
// deletes leave the published object as it was.
TEST_F(PlayerToplevels, ASandboxBridgeCopiesWhatCrossesAndKeepsThePublishedObject)
{
    BridgeSides sides = openBridgeSides();
    movie::ScriptPlayer* other = sides.publisherMovie;
    pondrak::LibraryToplevel* own = sides.reader;
    pondrak::LibraryToplevel* foreign = sides.publisher;
    ASSERT_NE(own, foreign);

    auto name = [&](const char* text) { return core->internStringLatin1(text)->toAtom(); };
    // The world of a value: a function's code's toplevel, else the end of its prototype chain's.
    auto world = [&](Atom value) -> const pondrak::Toplevel* {
        ScriptObject* object = api::display::objectOfAtom(value);
        if (pondrak::MethodEnv* code = object ? object->callEnvironment() : nullptr)
            return code->toplevel();
        return core->events().toplevelOfObject(object);
    };
    auto makeObject = [&](pondrak::Toplevel* toplevel) {
        Atom argv[] = { pondrak::nullObjectAtom };
        return toplevel->objectClass()->construct(0, argv);
    };
    auto makeArray = [&](pondrak::Toplevel* toplevel) {
        return pondrak::ArrayObject::create(toplevel->builtinClass(pondrak::BuiltinClassId::Array), 0);
    };
    auto get = [&](Atom object, const char* property) { return own->getPublicProperty(object, core->internStringLatin1(property)); };

    // Published: { list: [1, 2, { x: "y" }], pair: { a: shared, b: shared }, pattern: /a+b/gi,
    // check: isInstanceOf, fail: throwError }, all of the other domain. One script entry holds
    // everything the test makes.
    std::set<std::string> names;
    pondrak::embed::Report report = core->runNative([&] {
        // The movie's package functions, as its code reads them (bound methods made here).
        auto definition = [&](const char* name) {
            return api::display::objectOfAtom(
                PlayerToplevel(*core).getDefinition(core->movieDomain(*other), core->internStringLatin1(name), 1065));
        };
        ScriptObject* isInstanceOf = definition("glimt.parent.isInstanceOf");
        ScriptObject* throwError = definition("glimt.parent.throwError");
        ASSERT_TRUE(isInstanceOf && throwError);
        Atom published = makeObject(foreign);
        pondrak::ArrayObject* items = makeArray(foreign);
        items->setUintProperty(0, pondrak::AvmCore::intToAtom(1));
        items->setUintProperty(1, pondrak::AvmCore::intToAtom(2));
        Atom inner = makeObject(foreign);
        foreign->setPublicProperty(inner, core->internStringLatin1("x"), name("y"));
        items->setUintProperty(2, inner);
        Atom list = items->toAtom();
        Atom shared = makeObject(foreign);
        Atom sharing = makeObject(foreign);
        foreign->setPublicProperty(sharing, core->internStringLatin1("a"), shared);
        foreign->setPublicProperty(sharing, core->internStringLatin1("b"), shared);
        Atom patternArgs[] = { pondrak::nullObjectAtom, name("a+b"), name("gi") };
        Atom regExp = foreign->builtinClass(pondrak::BuiltinClassId::RegExp)->construct(2, patternArgs);
        for (auto [property, value] : { std::pair { "list", list }, { "pair", sharing }, { "pattern", regExp },
                 { "check", isInstanceOf->toAtom() }, { "fail", throwError->toAtom() } })
            foreign->setPublicProperty(published, core->internStringLatin1(property), value);
        Atom none[] = { pondrak::nullObjectAtom };
        ScriptObject* proxy = api::display::objectOfAtom(
            core->events().apiClass(api::display::ApiClass::SandboxBridgeProxy, own)->construct(0, none));
        pondrak::setPrivateField(proxy, "_bridge", published);
        ASSERT_EQ(world(published), foreign);

        // Reads: copies of the reader's classes, equal to the published values.
        Atom copied = get(proxy->toAtom(), "list");
        EXPECT_NE(copied, list);
        EXPECT_EQ(world(copied), own);
        EXPECT_EQ(PlayerAvmCore::utf8(core->atomToString(get(get(copied, "2"), "x"))), "y");
        EXPECT_EQ(world(get(copied, "2")), own);
        own->setPublicProperty(copied, core->internStringLatin1("0"), pondrak::AvmCore::intToAtom(99));
        EXPECT_EQ(foreign->getPublicProperty(list, core->internStringLatin1("0")), pondrak::AvmCore::intToAtom(1));
        Atom pair = get(proxy->toAtom(), "pair");
        EXPECT_EQ(get(pair, "a"), get(pair, "b"));
        EXPECT_EQ(world(get(pair, "a")), own);
        // Every read is a fresh copy of the reader's world, for an Array of leaves and a record
        // alike: no two reads share an object, and writing to a copy changes neither the
        // published value nor the next copy.
        pondrak::ArrayObject* leaves = makeArray(foreign);
        for (uint32_t i = 0; i < 3; ++i)
            leaves->setUintProperty(i, pondrak::AvmCore::intToAtom(int32_t(i)));
        Atom record = makeObject(foreign);
        foreign->setPublicProperty(record, core->internStringLatin1("a"), pondrak::AvmCore::intToAtom(1));
        foreign->setPublicProperty(record, core->internStringLatin1("b"), name("x"));
        foreign->setPublicProperty(published, core->internStringLatin1("leaves"), leaves->toAtom());
        foreign->setPublicProperty(published, core->internStringLatin1("record"), record);
        for (const char* property : { "leaves", "record" }) {
            Atom first = get(proxy->toAtom(), property);
            Atom second = get(proxy->toAtom(), property);
            EXPECT_NE(first, second) << property;
            for (Atom copy : { first, second }) {
                EXPECT_EQ(world(copy), own) << property;
                EXPECT_NE(copy, foreign->getPublicProperty(published, core->internStringLatin1(property))) << property;
            }
            own->setPublicProperty(first, core->internStringLatin1("0"), name("changed"));
            own->setPublicProperty(first, core->internStringLatin1("b"), name("changed"));
            EXPECT_NE(get(second, "0"), name("changed")) << property;
            EXPECT_NE(get(get(proxy->toAtom(), property), "b"), name("changed")) << property;
        }
        EXPECT_EQ(leaves->getUintProperty(0), pondrak::AvmCore::intToAtom(0));
        EXPECT_EQ(leaves->get_length(), 3u);
        EXPECT_EQ(foreign->getPublicProperty(record, core->internStringLatin1("b")), name("x"));
        EXPECT_EQ(foreign->getPublicProperty(record, core->internStringLatin1("0")), pondrak::undefinedAtom);
        Atom leavesCopy = get(proxy->toAtom(), "leaves");
        EXPECT_EQ(get(leavesCopy, "2"), pondrak::AvmCore::intToAtom(2));
        EXPECT_EQ(get(leavesCopy, "length"), pondrak::AvmCore::intToAtom(3));
        EXPECT_EQ(get(get(proxy->toAtom(), "record"), "a"), pondrak::AvmCore::intToAtom(1));

        // A plain Object's names read as the publisher's own late-bound reads give them: integer
        // keys, names that only look like integers, missing names; the prototype's functions
        // come across bridged.
        Atom keyed = makeObject(foreign);
        foreign->setPublicProperty(keyed, core->internStringLatin1("7"), name("seven"));
        foreign->setPublicProperty(keyed, core->internStringLatin1("07"), name("oh-seven"));
        ScriptObject* keyedProxy = api::display::objectOfAtom(
            core->events().apiClass(api::display::ApiClass::SandboxBridgeProxy, own)->construct(0, none));
        pondrak::setPrivateField(keyedProxy, "_bridge", keyed);
        for (const char* property : { "7", "07", "missing" })
            EXPECT_EQ(get(keyedProxy->toAtom(), property), foreign->getPublicProperty(keyed, core->internStringLatin1(property)))
                << property;
        EXPECT_EQ(get(keyedProxy->toAtom(), "7"), name("seven"));
        Atom bridgedToString = get(keyedProxy->toAtom(), "toString");
        EXPECT_TRUE(pondrak::serialization::isFunctionValue(bridgedToString));
        EXPECT_EQ(world(bridgedToString), own);

        Atom pattern = get(proxy->toAtom(), "pattern");
        EXPECT_EQ(world(pattern), own);
        EXPECT_EQ(PlayerAvmCore::utf8(core->atomToString(get(pattern, "source"))), "a+b");
        EXPECT_EQ(get(pattern, "global"), pondrak::trueAtom);
        EXPECT_EQ(get(pattern, "ignoreCase"), pondrak::trueAtom);
        EXPECT_EQ(get(pattern, "multiline"), pondrak::falseAtom);

        // Writes and deletes leave the published object alone; presence is the published
        // object's.
        own->setPublicProperty(proxy->toAtom(), core->internStringLatin1("list"), pondrak::AvmCore::intToAtom(5));
        own->setPublicProperty(proxy->toAtom(), core->internStringLatin1("added"), pondrak::trueAtom);
        EXPECT_FALSE(proxy->deleteAtomProperty(name("pair")));
        EXPECT_EQ(foreign->getPublicProperty(published, core->internStringLatin1("list")), list);
        EXPECT_TRUE(api::display::objectOfAtom(published)->hasAtomProperty(name("pair")));
        EXPECT_FALSE(api::display::objectOfAtom(published)->hasAtomProperty(name("added")));
        EXPECT_TRUE(proxy->hasAtomProperty(name("list")));
        EXPECT_FALSE(proxy->hasAtomProperty(name("added")));

        // Calls: the publisher's function sees arguments of its own classes (instanceof its own
        // Array), whether called through the proxy or through the function read from it.
        pondrak::ArrayObject* argument = makeArray(own);
        Atom checkArgv[] = { proxy->toAtom(), argument->toAtom(), name("Array") };
        pondrak::Multiname check(core->findPublicNamespace(), core->internStringLatin1("check"));
        EXPECT_EQ(proxy->callProperty(check, 2, checkArgv), pondrak::trueAtom);
        Atom function = get(proxy->toAtom(), "check");
        EXPECT_NE(function, isInstanceOf->toAtom());
        EXPECT_EQ(world(function), own);
        Atom callArgv[] = { pondrak::nullObjectAtom, argument->toAtom(), name("Array") };
        EXPECT_EQ(own->callFunction(function, 2, callArgv), pondrak::trueAtom);
        // So does a function that crossed as a value, with no receiver.
        Atom loose = bridge::bridgedFunction(core, isInstanceOf->toAtom(), pondrak::nullObjectAtom, own);
        EXPECT_EQ(world(loose), own);
        EXPECT_EQ(own->callFunction(loose, 2, callArgv), pondrak::trueAtom);
        // Unbridged, the reader's own array is no instance of the publisher's Array.
        Atom directArgv[] = { pondrak::nullObjectAtom, argument->toAtom(), name("Array") };
        EXPECT_EQ(own->callFunction(isInstanceOf->toAtom(), 2, directArgv), pondrak::falseAtom);
        // A function passed across arrives as the publisher's own functions are seen there.
        Atom functionArgv[] = { proxy->toAtom(), function, name("Function") };
        Atom ownFunctionArgv[] = { pondrak::nullObjectAtom, isInstanceOf->toAtom(), name("Function") };
        EXPECT_EQ(proxy->callProperty(check, 2, functionArgv), own->callFunction(isInstanceOf->toAtom(), 2, ownFunctionArgv));

        // An error the publisher's code throws arrives as an Error of the reader's classes with
        // the message and number.
        bool completed = pondrak::playerlib::runCaught(core, [&] {
            Atom failArgv[] = { proxy->toAtom(), name("refused"), pondrak::AvmCore::intToAtom(7) };
            pondrak::Multiname fail(core->findPublicNamespace(), core->internStringLatin1("fail"));
            proxy->callProperty(fail, 2, failArgv);
        });
        EXPECT_FALSE(completed);
        Atom caught = core->pendingException()->atom;
        EXPECT_EQ(world(caught), own);
        EXPECT_TRUE(core->isOfType(caught, own->builtinClass(pondrak::BuiltinClassId::Error)->instanceTraits()));
        EXPECT_EQ(PlayerAvmCore::utf8(core->atomToString(get(caught, "message"))), "refused");
        EXPECT_EQ(get(caught, "errorID"), pondrak::AvmCore::intToAtom(7));

        // Enumeration: the published names, with values copied or bridged as reads are.
        for (int32_t index = proxy->nextNameIndex(0); index > 0; index = proxy->nextNameIndex(index)) {
            names.insert(PlayerAvmCore::utf8(core->atomToString(proxy->nextName(index))));
            EXPECT_EQ(world(proxy->nextValue(index)), own);
        }

        // The copying natives: arguments go into the owner's domain, a result comes from it;
        // a missing owner gives null.
        Atom security = core->events().apiClass(api::display::ApiClass::Security, own)->toAtom();
        Atom duplicate = own->getPublicProperty(security, core->internStringLatin1("duplicateSandboxBridgeInputArguments"));
        pondrak::ArrayObject* arguments = makeArray(own);
        arguments->setUintProperty(0, makeObject(own));
        Atom duplicateArgv[] = { security, published, arguments->toAtom() };
        Atom duplicated = own->callFunction(duplicate, 2, duplicateArgv);
        EXPECT_EQ(world(duplicated), foreign);
        EXPECT_EQ(world(get(duplicated, "0")), foreign);
        duplicateArgv[1] = pondrak::nullObjectAtom;
        EXPECT_EQ(own->callFunction(duplicate, 2, duplicateArgv), pondrak::nullObjectAtom);
        Atom output = own->getPublicProperty(security, core->internStringLatin1("duplicateSandboxBridgeOutputArgument"));
        Atom outputArgv[] = { security, published, list };
        Atom back = own->callFunction(output, 2, outputArgv);
        EXPECT_NE(back, list);
        EXPECT_EQ(world(back), own);
    });
    EXPECT_TRUE(report.completed()) << report.message;
    EXPECT_EQ(names, (std::set<std::string> { "check", "fail", "leaves", "list", "pair", "pattern", "record" }));
}

// Reading through the proxy runs the published object's getters in its own domain: a getter
// that throws (a disposed BitmapData's width) reaches the reader as an error of the reader's
// classes with its number, while a plain object's properties, present or not, read as they
// are; the published object's domain stays the same from read to read.
// A plain Object read through a bridge is copied without the AMF3 round trip, yet comes out as
// the round trip makes it: the same members with the same values in the same enumeration order,
// functions and the empty name left out, for few members and for many, with integer keys among
// them and a removed one.
TEST_F(PlayerToplevels, ABridgedPlainObjectEnumeratesAsItsRoundTripCopy)
{
    BridgeSides sides = openBridgeSides();
    pondrak::LibraryToplevel* own = sides.reader;
    pondrak::LibraryToplevel* foreign = sides.publisher;
    struct Shape {
        uint32_t names;
        uint32_t integers;
        bool extras; // a function, the empty name, a removed member, a hidden one and an Array too
    };
    static const Shape shapes[] = { { 1, 0, false }, { 2, 0, false }, { 1, 1, false }, { 3, 0, false },
        { 2, 3, true }, { 8, 0, false }, { 9, 0, false }, { 6, 4, true }, { 12, 0, false }, { 30, 5, true } };
    // Names of several sets, so that members whose probe paths meet are among them.
    constexpr int kNameSets = 12;
    auto key = [&](std::string text) { return core->internStringLatin1(text.c_str()); };
    auto enumerate = [&](Atom value) {
        std::vector<std::string> members;
        ScriptObject* object = api::display::objectOfAtom(value);
        for (int32_t i = object->nextNameIndex(0); i > 0; i = object->nextNameIndex(i))
            members.push_back(PlayerAvmCore::utf8(core->atomToString(object->nextName(i))) + "="
                + PlayerAvmCore::utf8(core->atomToString(object->nextValue(i))));
        return members;
    };
    // Each set is a script entry of its own, within the entry's time limit under the collector's
    // stress mode too.
    for (int set = 0; set < kNameSets; ++set) {
        pondrak::embed::Report report = core->runNative([&] {
            bridge::WorldPair worlds = bridge::WorldPair::between(foreign, own);
            for (const Shape& shape : shapes) {
                Atom none[] = { pondrak::nullObjectAtom };
                Atom source = foreign->objectClass()->construct(0, none);
                std::string prefix = "set" + std::to_string(set) + "member";
                for (uint32_t i = 0; i < shape.integers; ++i)
                    foreign->setPublicProperty(source, key(std::to_string(7 * i + 3 + uint32_t(set))), pondrak::AvmCore::intToAtom(int32_t(i)));
                for (uint32_t i = 0; i < shape.names; ++i)
                    foreign->setPublicProperty(source, key(prefix + std::to_string(i)), key("value" + std::to_string(i))->toAtom());
                if (shape.extras) {
                    foreign->setPublicProperty(source, key("method"), foreign->getPublicProperty(source, key("toString")));
                    foreign->setPublicProperty(source, key(""), pondrak::AvmCore::intToAtom(1));
                    api::display::objectOfAtom(source)->deleteAtomProperty(key(prefix + "0")->toAtom());
                    foreign->setPublicProperty(source, key("hidden"), pondrak::AvmCore::intToAtom(2));
                    api::display::objectOfAtom(source)->setAtomPropertyIsEnumerable(key("hidden")->toAtom(), false);
                    Atom elements[] = { pondrak::AvmCore::intToAtom(4), key("five")->toAtom() };
                    auto* arrays = static_cast<pondrak::ArrayClass*>(foreign->builtinClass(pondrak::BuiltinClassId::Array));
                    foreign->setPublicProperty(source, key("list"), arrays->newArrayOf(elements, 2)->toAtom());
                }
                Atom plain = pondrak::undefinedAtom;
                ASSERT_TRUE(bridge::copyPlainData(worlds, source, plain)) << shape.names;
                auto* buffer = static_cast<pondrak::ByteArrayObject*>(
                    foreign->builtinClass(pondrak::BuiltinClassId::ByteArray)->constructObject());
                pondrak::serialization::ByteStoreOutput output(buffer->store());
                pondrak::serialization::Amf3Writer(output, foreign).writeAtom(source);
                buffer->store().setPosition(0);
                pondrak::serialization::ByteStoreInput input(buffer->store());
                Atom roundTrip = pondrak::serialization::Amf3Reader(input, own).readAtom();
                std::vector<std::string> members = enumerate(plain);
                EXPECT_EQ(members, enumerate(roundTrip)) << set << ": " << shape.names << " names, " << shape.integers << " integers";
                // The extras take one member away and add one.
                EXPECT_EQ(members.size(), shape.names + shape.integers);
            }
        });
        ASSERT_TRUE(report.completed()) << set << ": " << report.message;
    }
}

// A value as text for comparing copies: each object with its kind (an Array, a plain Object, or
// the value's own text for anything else, with the declared members named), whether it is of
// the world, and its members in enumeration order; an object met again is named by the order it
// was first met in, so shared and cyclic references show.
std::string describeCopy(pondrak::AvmCore* core, pondrak::Toplevel* world, Atom value, std::vector<ScriptObject*>& met,
    std::initializer_list<const char*> declared = {})
{
    ScriptObject* object = api::display::objectOfAtom(value);
    if (!object) {
        const char* kind = pondrak::atomKind(value) == pondrak::kStringType ? "'" : "";
        return kind + PlayerAvmCore::utf8(core->atomToString(value)) + kind;
    }
    auto at = std::find(met.begin(), met.end(), object);
    if (at != met.end())
        return "#" + std::to_string(at - met.begin());
    met.push_back(object);
    auto* playerCore = static_cast<PlayerAvmCore*>(core);
    std::string text = object->asArray() ? "[" : object->traits() == world->objectClass()->instanceTraits()
        ? "{"
        : "<" + PlayerAvmCore::utf8(core->atomToString(value)) + " ";
    if (playerCore->events().toplevelOfObject(object) != world)
        text += "(foreign) ";
    if (text[0] == '<') {
        for (const char* name : declared)
            text += std::string(name) + "=" + describeCopy(core, world, world->getPublicProperty(value, core->internStringLatin1(name)), met) + " ";
    }
    for (int32_t i = object->nextNameIndex(0); i > 0; i = object->nextNameIndex(i))
        text += PlayerAvmCore::utf8(core->atomToString(object->nextName(i))) + ":"
            + describeCopy(core, world, object->nextValue(i), met, declared) + " ";
    return text + (object->asArray() ? "]" : "}");
}

// What crosses a bridge comes out as the AMF3 round trip makes it, whether the copier copies it
// directly (Objects and Arrays of plain data) or through the round trip: nested graphs, sparse
// Arrays and Arrays with named members or functions among their elements, integer and empty
// names, shared and cyclic references, functions as members, dates, typed objects of classes
// with an alias in both worlds.
TEST_F(PlayerToplevels, WhatCrossesABridgeIsItsRoundTripCopy)
{
    BridgeSides sides = openBridgeSides();
    pondrak::LibraryToplevel* own = sides.reader;
    pondrak::LibraryToplevel* foreign = sides.publisher;
    pondrak::embed::Report report = core->runNative([&] {
        Atom none[] = { pondrak::nullObjectAtom };
        auto key = [&](const char* text) { return core->internStringLatin1(text); };
        auto object = [&](std::initializer_list<std::pair<const char*, Atom>> members) {
            Atom made = foreign->objectClass()->construct(0, none);
            for (auto [name, value] : members)
                foreign->setPublicProperty(made, key(name), value);
            return made;
        };
        auto array = [&](std::initializer_list<std::pair<const char*, Atom>> members) {
            Atom made = pondrak::ArrayObject::create(foreign->builtinClass(pondrak::BuiltinClassId::Array), 0)->toAtom();
            for (auto [name, value] : members)
                foreign->setPublicProperty(made, key(name), value);
            return made;
        };
        auto number = [](int32_t value) { return pondrak::AvmCore::intToAtom(value); };
        auto text = [&](const char* value) { return key(value)->toAtom(); };
        Atom function = foreign->getPublicProperty(object({}), key("toString"));
        Atom shared = object({ { "n", number(1) } });
        Atom cyclic = object({ { "a", number(1) } });
        foreign->setPublicProperty(cyclic, key("self"), cyclic);
        Atom selfList = array({ { "0", number(1) } });
        foreign->setPublicProperty(selfList, key("1"), selfList);
        Atom dateArgs[] = { pondrak::nullObjectAtom, core->doubleToAtom(86400000.0 * 365) };
        Atom date = foreign->builtinClass(pondrak::BuiltinClassId::Date)->construct(1, dateArgs);
        pondrak::ClassClosure* foreignPoints = core->events().apiClass(api::display::ApiClass::Point, foreign);
        pondrak::ClassClosure* ownPoints = core->events().apiClass(api::display::ApiClass::Point, own);
        foreign->registerClassAlias(core->newStringLatin1("bridge.Point"), foreignPoints);
        own->registerClassAlias(core->newStringLatin1("bridge.Point"), ownPoints);
        Atom pointArgs[] = { pondrak::nullObjectAtom, number(3), number(4) };
        Atom point = foreignPoints->construct(2, pointArgs);
        Atom longList = array({});
        for (int32_t i = 0; i < 40; ++i)
            foreign->setPublicProperty(longList, key(std::to_string(i).c_str()), i % 3 ? number(i) : object({ { "i", number(i) } }));

        struct Shape {
            const char* name;
            Atom value;
            bool plain; // copied without the round trip
        };
        const Shape shapes[] = {
            { "nested", object({ { "a", object({ { "b", array({ { "0", object({ { "c", text("deep") } }) } }) } }) }, { "n", number(2) } }), true },
            { "sparse array", array({ { "0", number(1) }, { "5", number(6) }, { "9", text("ten") } }), true },
            { "array with names", array({ { "0", number(1) }, { "1", number(2) }, { "label", text("x") }, { "-1", number(3) }, { "1.5", number(4) } }), true },
            { "array with a function", array({ { "0", number(1) }, { "1", function }, { "2", number(3) } }), true },
            { "array longer than its elements", [&] { Atom made = array({ { "0", number(1) } }); foreign->setPublicProperty(made, key("length"), number(4)); return made; }(), true },
            { "long array", longList, true },
            { "integer and empty names", object({ { "7", text("seven") }, { "07", text("oh-seven") }, { "", number(1) }, { "x", number(2) } }), true },
            { "shared", object({ { "a", shared }, { "b", array({ { "0", shared }, { "1", shared } }) } }), true },
            { "cycle", object({ { "c", cyclic }, { "list", selfList } }), true },
            { "function members", object({ { "f", function }, { "g", number(1) }, { "h", array({ { "0", function } }) } }), true },
            { "date", object({ { "when", date }, { "n", number(1) } }), false },
            { "typed object", array({ { "0", point }, { "1", point } }), false },
        };
        // The typed object comes across as the reader's class with its declared members.
        std::vector<ScriptObject*> pointMet;
        EXPECT_EQ(describeCopy(core, own, bridge::copyValue(core, point, foreign, own), pointMet, { "x", "y" }), "<[object Point] x=3 y=4 }");
        bridge::WorldPair worlds = bridge::WorldPair::between(foreign, own);
        for (const Shape& shape : shapes) {
            Atom direct = pondrak::undefinedAtom;
            EXPECT_EQ(bridge::copyPlainData(worlds, shape.value, direct), shape.plain) << shape.name;
            Atom copy = bridge::copyValue(core, shape.value, foreign, own);
            auto* buffer = static_cast<pondrak::ByteArrayObject*>(foreign->builtinClass(pondrak::BuiltinClassId::ByteArray)->constructObject());
            pondrak::serialization::ByteStoreOutput output(buffer->store());
            pondrak::serialization::Amf3Writer(output, foreign).writeAtom(shape.value);
            buffer->store().setPosition(0);
            pondrak::serialization::ByteStoreInput input(buffer->store());
            Atom roundTrip = pondrak::serialization::Amf3Reader(input, own).readAtom();
            std::vector<ScriptObject*> copyMet;
            std::vector<ScriptObject*> roundTripMet;
            std::string expected = describeCopy(core, own, roundTrip, roundTripMet, { "x", "y" });
            EXPECT_EQ(describeCopy(core, own, copy, copyMet, { "x", "y" }), expected) << shape.name;
            EXPECT_EQ(expected.find("(foreign)"), std::string::npos) << shape.name << ": " << expected;
            if (shape.plain) {
                std::vector<ScriptObject*> directMet;
                EXPECT_EQ(describeCopy(core, own, direct, directMet, { "x", "y" }), expected) << shape.name;
            }
        }
    });
    EXPECT_TRUE(report.completed()) << report.message;
}

// Hooks that count what they are asked and leave everything to the AMF3 reader and writer.
class CountingHooks final : public pondrak::serialization::SerializationHooks {
public:
    bool writeAtom(pondrak::serialization::Amf3Writer&, Atom) override
    {
        ++asked;
        return false;
    }
    bool readAtom(pondrak::serialization::Amf3Reader&, uint8_t, Atom&) override
    {
        ++asked;
        return false;
    }
    int asked { 0 };
};

// The player's host with those hooks for AMF3.
class HookedHost final : public pondrak::serialization::SerializationHost {
public:
    Atom readAmf0(pondrak::Toplevel* toplevel, pondrak::serialization::DataInput& source) override
    {
        return PlayerSerializationHost::instance().readAmf0(toplevel, source);
    }
    void writeAmf0(pondrak::Toplevel* toplevel, pondrak::serialization::DataOutput& target, Atom value) override
    {
        PlayerSerializationHost::instance().writeAmf0(toplevel, target, value);
    }
    pondrak::serialization::SerializationHooks* amf3Hooks(pondrak::Toplevel*) override { return &hooks; }
    CountingHooks hooks;
};

// A proxy keeps what it learnt of the two worlds' serialisation from one read to the next, yet
// a change made after a read takes effect on the next one: the publisher's dynamic-property
// writer, a serialisation host with hooks on the reader's side, class aliases for Object.
TEST_F(PlayerToplevels, ABridgedReadFollowsSerializationChangesMadeAfterEarlierReads)
{
    BridgeSides sides = openBridgeSides();
    pondrak::LibraryToplevel* own = sides.reader;
    pondrak::LibraryToplevel* foreign = sides.publisher;
    HookedHost host;
    pondrak::embed::Report report = core->runNative([&] {
        Atom none[] = { pondrak::nullObjectAtom };
        auto key = [&](const char* text) { return core->internStringLatin1(text); };
        Atom record = foreign->objectClass()->construct(0, none);
        foreign->setPublicProperty(record, key("n"), pondrak::AvmCore::intToAtom(1));
        Atom published = foreign->objectClass()->construct(0, none);
        foreign->setPublicProperty(published, key("record"), record);
        ScriptObject* proxy = api::display::objectOfAtom(
            core->events().apiClass(api::display::ApiClass::SandboxBridgeProxy, own)->construct(0, none));
        pondrak::setPrivateField(proxy, "_bridge", published);
        auto read = [&] {
            std::vector<ScriptObject*> met;
            return describeCopy(core, own, own->getPublicProperty(proxy->toAtom(), key("record")), met);
        };
        auto* encoding = static_cast<pondrak::ObjectEncodingClass*>(foreign->builtinClass(pondrak::BuiltinClassId::ObjectEncoding));
        EXPECT_EQ(read(), "{n:1 }");
        // A writer without writeDynamicProperties writes no dynamic member.
        encoding->set_dynamicPropertyWriter(api::display::objectOfAtom(foreign->objectClass()->construct(0, none)));
        EXPECT_EQ(read(), "{}");
        encoding->set_dynamicPropertyWriter(nullptr);
        EXPECT_EQ(read(), "{n:1 }");

        own->setSerializationHost(&host);
        EXPECT_EQ(read(), "{n:1 }");
        EXPECT_GT(host.hooks.asked, 0);
        own->setSerializationHost(&PlayerSerializationHost::instance());
        int asked = host.hooks.asked;
        EXPECT_EQ(read(), "{n:1 }");
        EXPECT_EQ(host.hooks.asked, asked);

        // Object known by an alias in the publisher's world that names Array in the reader's.
        foreign->registerClassAlias(core->newStringLatin1("bridge.Record"), foreign->objectClass());
        own->registerClassAlias(core->newStringLatin1("bridge.Record"), own->builtinClass(pondrak::BuiltinClassId::Array));
        EXPECT_EQ(read(), "[n:1 ]");
    });
    own->setSerializationHost(&PlayerSerializationHost::instance());
    EXPECT_TRUE(report.completed()) << report.message;
}

// A proxy's read of a plain Object's member looks first where it found that member the last
// time, yet each read gives the member as it is then: replaced, hidden from enumeration, moved
// by the table's growth, removed and added again, after reads of other names, and on another
// published object.
TEST_F(PlayerToplevels, ABridgedReadSeesTheMemberAsItIsAtThatRead)
{
    BridgeSides sides = openBridgeSides();
    pondrak::LibraryToplevel* own = sides.reader;
    pondrak::LibraryToplevel* foreign = sides.publisher;
    pondrak::embed::Report report = core->runNative([&] {
        Atom none[] = { pondrak::nullObjectAtom };
        auto key = [&](std::string text) { return core->internStringLatin1(text.c_str()); };
        auto number = [](int32_t value) { return pondrak::AvmCore::intToAtom(value); };
        Atom published = foreign->objectClass()->construct(0, none);
        foreign->setPublicProperty(published, key("a"), number(1));
        foreign->setPublicProperty(published, key("7"), number(70));
        Atom other = foreign->objectClass()->construct(0, none);
        for (int32_t i = 0; i < 5; ++i)
            foreign->setPublicProperty(other, key("o" + std::to_string(i)), number(i));
        foreign->setPublicProperty(other, key("a"), key("other")->toAtom());
        ScriptObject* proxy = api::display::objectOfAtom(
            core->events().apiClass(api::display::ApiClass::SandboxBridgeProxy, own)->construct(0, none));
        pondrak::setPrivateField(proxy, "_bridge", published);
        ScriptObject* source = api::display::objectOfAtom(published);

        struct Step {
            const char* change;
            std::function<void()> apply;
            const char* name;
            const char* expected;
        };
        const Step steps[] = {
            { "first read", [] {}, "a", "1" },
            { "the value replaced", [&] { foreign->setPublicProperty(published, key("a"), number(2)); }, "a", "2" },
            { "hidden from enumeration", [&] { source->setAtomPropertyIsEnumerable(key("a")->toAtom(), false); }, "a", "2" },
            { "moved by growth", [&] {
                for (int32_t i = 0; i < 20; ++i)
                    foreign->setPublicProperty(published, key("m" + std::to_string(i)), number(i));
            }, "a", "2" },
            { "another name", [] {}, "m5", "5" },
            { "an index", [] {}, "7", "70" },
            { "removed", [&] { source->deleteAtomProperty(key("a")->toAtom()); }, "a", "undefined" },
            { "a name read where the removed one was found", [] {}, "m6", "6" },
            { "added again", [&] { foreign->setPublicProperty(published, key("a"), number(3)); }, "a", "3" },
            { "another published object", [&] { pondrak::setPrivateField(proxy, "_bridge", other); }, "a", "other" },
            { "the first again", [&] { pondrak::setPrivateField(proxy, "_bridge", published); }, "a", "3" },
        };
        for (const Step& step : steps) {
            step.apply();
            Atom read = own->getPublicProperty(proxy->toAtom(), key(step.name));
            EXPECT_EQ(PlayerAvmCore::utf8(core->atomToString(read)), step.expected) << step.change;
        }
    });
    EXPECT_TRUE(report.completed()) << report.message;
}

TEST_F(PlayerToplevels, ABridgesThrowingGetterReachesTheReaderAsItsOwnError)
{
    BridgeSides sides = openBridgeSides();
    pondrak::LibraryToplevel* own = sides.reader;
    pondrak::LibraryToplevel* foreign = sides.publisher;
    ASSERT_NE(own, foreign);
    auto text = [&](const char* value) { return core->internStringLatin1(value); };
    pondrak::embed::Report report = core->runNative([&] {
        Atom none[] = { pondrak::nullObjectAtom };
        auto proxyOf = [&](Atom published) {
            ScriptObject* proxy = api::display::objectOfAtom(
                core->events().apiClass(api::display::ApiClass::SandboxBridgeProxy, own)->construct(0, none));
            pondrak::setPrivateField(proxy, "_bridge", published);
            return proxy->toAtom();
        };
        Atom size[] = { pondrak::nullObjectAtom, pondrak::AvmCore::intToAtom(2), pondrak::AvmCore::intToAtom(1) };
        Atom bitmap = core->events().apiClass(api::display::ApiClass::BitmapData, foreign)->construct(2, size);
        Atom bitmapProxy = proxyOf(bitmap);
        EXPECT_EQ(own->getPublicProperty(bitmapProxy, text("width")), pondrak::AvmCore::intToAtom(2));
        Atom dispose = foreign->getPublicProperty(bitmap, text("dispose"));
        Atom disposeArgv[] = { bitmap };
        foreign->callFunction(dispose, 0, disposeArgv);
        for (int read = 0; read < 2; ++read) {
            bool completed = pondrak::playerlib::runCaught(core, [&] { own->getPublicProperty(bitmapProxy, text("width")); });
            ASSERT_FALSE(completed);
            Atom caught = core->pendingException()->atom;
            EXPECT_EQ(core->events().toplevelOfObject(api::display::objectOfAtom(caught)), own);
            EXPECT_EQ(own->getPublicProperty(caught, text("errorID")), pondrak::AvmCore::intToAtom(2015));
        }

        Atom plain = foreign->objectClass()->construct(0, none);
        foreign->setPublicProperty(plain, text("count"), pondrak::AvmCore::intToAtom(3));
        Atom plainProxy = proxyOf(plain);
        EXPECT_EQ(own->getPublicProperty(plainProxy, text("count")), pondrak::AvmCore::intToAtom(3));
        EXPECT_EQ(own->getPublicProperty(plainProxy, text("missing")), pondrak::undefinedAtom);
    });
    EXPECT_TRUE(report.completed()) << report.message;
}

} // namespace
} // namespace player::testing
