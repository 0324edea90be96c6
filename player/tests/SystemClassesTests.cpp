#include "api/display/EventSystem.h"
#include "movie/ScriptPlayer.h"
#include "player/script/PlayerToplevel.h"
#include "player/tests/RootMovieTest.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/Toplevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace player::testing {
namespace {

using api::display::ApiClass;
using pondrak::Atom;

class PlayerSystemClasses : public RootMovieTest {
protected:
    // A class or package function of the library by its qualified name.
    Atom definition(const char* name)
    {
        return PlayerToplevel(*core).getDefinition(core->systemDomainEnv(), core->internStringLatin1(name), 1065);
    }
    Atom callFunction(const char* name, std::initializer_list<Atom> list)
    {
        Arguments argv = arguments(pondrak::nullObjectAtom, list);
        return core->toplevel()->callFunction(definition(name), argv.count, argv.values);
    }
    Atom construct(const char* name, std::initializer_list<Atom> list = {})
    {
        Arguments argv = arguments(definition(name), list);
        return api::display::objectOfAtom(definition(name))->construct(argv.count, argv.values);
    }
};

// Pan keeps each side to itself: sqrt(1 - p) on the left, sqrt(1 + p) on the right, read back
// as 1 - leftToLeft squared; any cross term makes it read 0. Nothing is clamped.
TEST_F(PlayerSystemClasses, SoundTransformPanMath)
{
    struct Case {
        double pan;
        double leftToLeft;
        double rightToRight;
        double read;
    };
    const Case cases[] = {
        { 0, 1, 1, 0 },
        { 1, 0, std::sqrt(2.0), 1 },
        { -1, std::sqrt(2.0), 0, -1.0000000000000004 },
        { 0.5, std::sqrt(0.5), std::sqrt(1.5), 1 - std::sqrt(0.5) * std::sqrt(0.5) },
        { 2, NAN, std::sqrt(3.0), NAN },
    };
    EXPECT_EQ(errorOf([&] {
        Atom made = make(ApiClass::SoundTransform, {});
        EXPECT_EQ(number(get(made, "volume")), 1);
        EXPECT_EQ(number(get(made, "pan")), 0);
        for (const Case& c : cases) {
            Atom transform = make(ApiClass::SoundTransform, { core->doubleToAtom(0.5), core->doubleToAtom(c.pan) });
            EXPECT_EQ(number(get(transform, "volume")), 0.5);
            auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
            EXPECT_TRUE(same(number(get(transform, "leftToLeft")), c.leftToLeft)) << c.pan;
            EXPECT_TRUE(same(number(get(transform, "rightToRight")), c.rightToRight)) << c.pan;
            EXPECT_EQ(number(get(transform, "leftToRight")), 0) << c.pan;
            EXPECT_TRUE(same(number(get(transform, "pan")), c.read)) << c.pan << " read " << number(get(transform, "pan"));
            set(transform, "leftToRight", core->doubleToAtom(0.25));
            EXPECT_EQ(number(get(transform, "pan")), 0) << c.pan;
        }
    }),
        0)
        << lastMessage;
}

// totalMemory is totalMemoryNumber as a uint (held at the largest uint from 4 GiB on, which
// api/system's table shows).
TEST_F(PlayerSystemClasses, TotalMemoryReadsTheHeapAsAUint)
{
    EXPECT_EQ(errorOf([&] {
        Atom system = core->events().apiClass(ApiClass::System)->toAtom();
        double bytes = number(get(system, "totalMemoryNumber"));
        ASSERT_GT(bytes, 0);
        ASSERT_LT(bytes, 4294967295.0);
        EXPECT_EQ(number(get(system, "totalMemory")), bytes);
    }),
        0)
        << lastMessage;
}

// A LoaderContext made without arguments: no policy file, no domains, decoding on demand, code
// imported; a SoundLoaderContext buffers 1000 ms and reads no policy file.
TEST_F(PlayerSystemClasses, LoaderContextDefaultsFollowTheSandbox)
{
    struct Case {
        const char* url;
        bool allowCodeImport;
    };
    const Case cases[] = {
        { "http://remote.example/movie.zkt", true },
        { "app:/Laboratory.zkt", true },
    };
    for (const Case& c : cases) {
        openMovie(c.url);
        EXPECT_EQ(errorOf([&] {
            Atom context = construct("glimt.system.LoaderContext");
            EXPECT_FALSE(boolean(get(context, "checkPolicyFile")));
            EXPECT_EQ(get(context, "applicationDomain"), pondrak::nullObjectAtom);
            EXPECT_EQ(get(context, "parameters"), pondrak::nullObjectAtom);
            EXPECT_EQ(string(get(context, "imageDecodingPolicy")), "onDemand");
            EXPECT_EQ(boolean(get(context, "allowCodeImport")), c.allowCodeImport) << c.url;
            Atom sound = construct("glimt.media.SoundLoaderContext");
            EXPECT_EQ(number(get(sound, "bufferTime")), 1000);
            EXPECT_FALSE(boolean(get(sound, "checkPolicyFile")));
        }),
            0)
            << lastMessage;
    }
}

// The package functions of glimt.utils give the core's answers; describeType adds the alias a
// class was registered under.
TEST_F(PlayerSystemClasses, DescribeTypeCarriesTheClassAlias)
{
    EXPECT_EQ(errorOf([&] {
        Atom clipboard = make(ApiClass::Clipboard, {});
        EXPECT_EQ(string(callFunction("glimt.utils.getQualifiedClassName", { clipboard })), "glimt.desktop::Clipboard");
        EXPECT_EQ(string(callFunction("glimt.utils.getQualifiedSuperclassName", { clipboard })), "Object");
        // An element with children reads as its XML text.
        std::string plain = string(callFunction("glimt.utils.describeType", { clipboard }));
        EXPECT_EQ(plain.find("<type name=\"glimt.desktop::Clipboard\""), 0u) << plain.substr(0, 200);
        EXPECT_EQ(plain.find("alias="), std::string::npos) << plain.substr(0, 200);
        core->toplevel()->registerClassAlias(core->internStringLatin1("lab.Clip"), core->events().apiClass(ApiClass::Clipboard));
        std::string aliased = string(callFunction("glimt.utils.describeType", { clipboard }));
        EXPECT_NE(aliased.find("alias=\"lab.Clip\""), std::string::npos) << aliased.substr(0, 200);
        Atom endian = definition("glimt.utils.Endian");
        EXPECT_EQ(string(get(endian, "BIG_ENDIAN")), "bigEndian");
        EXPECT_EQ(string(get(endian, "LITTLE_ENDIAN")), "littleEndian");
    }),
        0)
        << lastMessage;
}

} // namespace
} // namespace player::testing
