// Movies of several origins in one player: the scripts of each security domain run in a
// toplevel of their own (its own globals and player classes), every toplevel sees the player's
// one Stage and native application, and a domain's toplevel outlives its movies. The movies
// are the loader tests' loading movie (tests/scripts/LoaderParent.gs), opened from several URLs.

#include "api/display/EventSystem.h"
#include "movie/ScriptPlayer.h"
#include "player/CorePlayerServices.h"
#include "player/PlayerToplevel.h"
#include "player/ScriptLoaders.h"
#include "player/SandboxPermissionChecker.h"
#include "player/SecurityContext.h"
#include "player/tests/ScriptPlayerTest.h"
#include "player/tests/TestURLStreams.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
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
    // The movie goes: the player and the core forget it first.
    void close(movie::ScriptPlayer* movie)
    {
        player->removeTimeline(movie);
        core->forgetMovie(*movie);
        std::erase_if(movies, [movie](const auto& held) { return held.get() == movie; });
    }

    // The value of a package function of the movie's program called with the arguments, in a
    // script entry; null when it is no object or the call throws.
    ScriptObject* callObject(movie::ScriptPlayer& movie, const char* function, std::vector<Atom> args = {},
        pondrak::embed::Report* report = nullptr)
    {
        ScriptObject* result = nullptr;
        pondrak::embed::Report ran = core->runNative([&] {
            Atom found = PlayerToplevel(*core).getDefinition(
                core->movieDomain(movie), core->internStringLatin1(function), 1065);
            Atom argv[4] = { pondrak::nullObjectAtom };
            for (size_t i = 0; i < args.size(); ++i)
                argv[i + 1] = args[i];
            Atom value = core->toplevel()->callFunction(found, int32_t(args.size()), argv);
            result = api::display::objectOfAtom(value);
            if (pondrak::atomKind(value) == pondrak::kStringType)
                resultText = PlayerAvmCore::utf8(core->atomToString(value));
        });
        if (report)
            *report = ran;
        return result;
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
// file of a third origin, whose content it may not reach.
TEST_F(PlayerToplevels, ContentAcrossDomainsStaysRefused)
{
    movie::ScriptPlayer* first = open("app:/first.zkt");
    open("http://other.example/other.zkt");
    std::vector<uint8_t> child = readMovie("player_loader_child");
    std::string path = sandbox.root() + "/child.zkt";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(child.data()), std::streamsize(child.size()));
    std::string url = "file://" + path;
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

// The sandbox checker hears the security domain the caller acts for: none without movies, the
// root movie's for the player's own calls.
TEST_F(PlayerToplevels, TheSandboxCheckerHearsTheCallersDomain)
{
    struct Checker final : SandboxPermissionChecker {
        std::optional<std::string> checkPermission(const std::string&, const SecurityDomain* domain) override
        {
            asked.push_back(domain);
            return std::nullopt;
        }
        std::vector<const SecurityDomain*> asked;
    } checker;
    core->setSandboxPermissionChecker(&checker);
    auto check = [&] { return core->runNative([&] { core->checkSandboxPermission(core->internStringLatin1("File")); }); };
    ASSERT_TRUE(check().completed());
    open("app:/first.zkt");
    ASSERT_TRUE(check().completed());
    ASSERT_EQ(checker.asked.size(), 2u);
    EXPECT_EQ(checker.asked[0], nullptr);
    EXPECT_EQ(checker.asked[1], &core->security().contextForURL("app:/first.zkt").securityDomain());
    core->setSandboxPermissionChecker(nullptr);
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

} // namespace
} // namespace player::testing
