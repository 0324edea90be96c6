// The sampler's package functions and Trace, in a core made with debugger support (the tests'
// cores): samples of the script world read back as records, the sizes of values, accessors,
// the trace levels and listener; and what content the sampler does not trust gets (nothing).

#include "player/script/PlayerDebuggerGlue.h"
#include "player/script/PlayerToplevel.h"
#include "player/tests/RootMovieTest.h"
#include "player/tests/TestScripts.h"
#include "vm/core/ClassClosure.h"
#include "vm/exec/debugger/Sampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace player::testing {
namespace {

using pondrak::Atom;

class SamplerFunctions : public RootMovieTest {
protected:
    void SetUp() override
    {
        RootMovieTest::SetUp();
        // Application content: the sampler trusts it.
        openMovie("app:/movie.zkt");
    }
    Atom definition(const char* name)
    {
        return PlayerToplevel(*core).getDefinition(core->systemDomainEnv(), core->internStringLatin1(name), 1065);
    }
    // A package function of glimt.sampler, called as a script would.
    Atom sampler(const char* function, std::initializer_list<Atom> arguments = {})
    {
        Atom f = definition((std::string("glimt.sampler.") + function).c_str());
        Arguments argv = this->arguments(pondrak::nullObjectAtom, arguments);
        return core->toplevel()->callFunction(f, argv.count, argv.values);
    }
    Atom trace() { return definition("glimt.trace.Trace"); }
    Atom qname(const char* name)
    {
        Atom argv[] = { pondrak::nullObjectAtom, text(""), text(name) };
        return core->toplevel()->builtinClass(pondrak::BuiltinClassId::QName)->construct(2, argv);
    }
    // Takes each value as a for-each loop over the object would, while it is reachable from
    // the loop alone; the number of values.
    template <typename Take> size_t forEach(Atom object, Take take)
    {
        size_t count = 0;
        pondrak::ScriptObject* o = api::display::objectOfAtom(object);
        for (int32_t i = o->nextNameIndex(0); i > 0; i = o->nextNameIndex(i), ++count)
            take(o->nextValue(i));
        return count;
    }
};

// Samples taken while objects are made come back as records of the four classes: new objects
// with their id, type and size and the stack they were made on, and the object itself while it
// lives; the reading ends as soon as the samples are cleared.
TEST_F(SamplerFunctions, SamplesComeBackAsRecords)
{
    // The even points stay in an array a script variable holds; the odd ones are dropped.
    PlayerTestScripts scripts;
    scripts.load(core);
    Atom kept = pondrak::nullObjectAtom;
    EXPECT_EQ(errorOf([&] {
        EXPECT_EQ(number(sampler("getSampleCount")), 0);
        EXPECT_EQ(sampler("getSamples"), pondrak::undefinedAtom);
        Atom none[] = { pondrak::nullObjectAtom };
        kept = core->toplevel()->builtinClass(pondrak::BuiltinClassId::Array)->construct(0, none);
        scripts.assign(core, "eventLog", kept);
        sampler("sampleInternalAllocs", { pondrak::trueAtom });
        sampler("startSampling");
        for (int i = 0; i < 20; ++i) {
            Atom point = make(api::display::ApiClass::Point, { core->intToAtom(i), core->intToAtom(1) });
            if (i % 2 == 0)
                call(kept, "push", { point });
        }
        sampler("pauseSampling");
    }),
        0)
        << lastMessage;
    int32_t held = 0;
    EXPECT_EQ(errorOf([&] {
        held = int32_t(number(sampler("getSampleCount")));
        EXPECT_GT(held, 20);
        Atom newObjectClass = definition("glimt.sampler.NewObjectSample");
        Atom deleteObjectClass = definition("glimt.sampler.DeleteObjectSample");
        Atom pointClass = core->events().apiClass(api::display::ApiClass::Point)->toAtom();
        int points = 0;
        int keptPoints = 0;
        size_t deaths = 0;
        size_t taken = forEach(sampler("getSamples"), [&](Atom record) {
            EXPECT_FALSE(std::isnan(number(get(record, "time"))));
            auto* cls = static_cast<pondrak::ClassClosure*>(api::display::objectOfAtom(newObjectClass));
            auto* deleted = static_cast<pondrak::ClassClosure*>(api::display::objectOfAtom(deleteObjectClass));
            if (core->isOfType(record, deleted->instanceTraits()))
                ++deaths;
            if (!core->isOfType(record, cls->instanceTraits()))
                return;
            EXPECT_GT(number(get(record, "id")), 0);
            EXPECT_GT(number(get(record, "size")), 0);
            if (get(record, "type") != pointClass)
                return;
            ++points;
            // A point the test keeps is the record's object; a dropped one may be gone.
            Atom object = get(record, "object");
            if (object == pondrak::undefinedAtom)
                return;
            EXPECT_EQ(number(get(object, "y")), 1);
            int32_t x = int32_t(number(get(object, "x")));
            if (x % 2 == 0) {
                EXPECT_EQ(get(kept, std::to_string(x / 2).c_str()), object) << x;
                ++keptPoints;
            }
        });
        EXPECT_EQ(keptPoints, 10);
        // Sampled objects that die are recorded while sampling pauses too: a collection between
        // the count and the reading adds their deaths, nothing else.
        EXPECT_GE(taken, size_t(held));
        EXPECT_LE(taken - size_t(held), deaths);
        EXPECT_EQ(points, 20);
    }),
        0)
        << lastMessage;
    // Clearing the samples in the middle of a reading ends it.
    EXPECT_EQ(errorOf([&] {
        Atom samples = sampler("getSamples");
        pondrak::ScriptObject* o = api::display::objectOfAtom(samples);
        int32_t index = o->nextNameIndex(0);
        ASSERT_GT(index, 0);
        o->nextValue(index);
        sampler("clearSamples");
        EXPECT_EQ(o->nextNameIndex(index), 0);
        // Nothing is sampled while paused, but a collection since the clearing (the collector's
        // stress mode makes one at any allocation) records the deaths of sampled objects.
        auto* deleted = static_cast<pondrak::ClassClosure*>(api::display::objectOfAtom(definition("glimt.sampler.DeleteObjectSample")));
        size_t others = 0;
        Atom after = sampler("getSamples");
        if (after != pondrak::undefinedAtom)
            forEach(after, [&](Atom record) {
                if (!core->isOfType(record, deleted->instanceTraits()))
                    ++others;
            });
        EXPECT_EQ(others, 0u);
        sampler("stopSampling");
    }),
        0)
        << lastMessage;
}

// Sizes: what an object, a string or a double uses; 4 for the other values.
TEST_F(SamplerFunctions, SizesOfValues)
{
    EXPECT_EQ(errorOf([&] {
        const struct {
            Atom value;
            double size;
        } rows[] = {
            { pondrak::trueAtom, 4 },
            { core->intToAtom(5), 4 },
            { pondrak::nullObjectAtom, 4 },
            { pondrak::undefinedAtom, 4 },
            { core->doubleToAtom(1.5), 8 },
        };
        for (const auto& row : rows)
            EXPECT_EQ(number(sampler("getSize", { row.value })), row.size);
        EXPECT_GT(number(sampler("getSize", { text("a longer text than a few bytes") })), 4);
        EXPECT_GT(number(sampler("getSize", { make(api::display::ApiClass::Point, {}) })), 4);
        Atom external = definition("glimt.external.ExternalInterface");
        EXPECT_TRUE(boolean(sampler("isGetterSetter", { external, qname("available") })));
        EXPECT_FALSE(boolean(sampler("isGetterSetter", { external, qname("call") })));
    }),
        0)
        << lastMessage;
    EXPECT_EQ(errorOf([&] { sampler("isGetterSetter", { core->intToAtom(5), qname("x") }); }), 1508);
    EXPECT_EQ(errorOf([&] { sampler("isGetterSetter", { make(api::display::ApiClass::Point, {}), pondrak::nullObjectAtom }); }), 1508);
}

// Member names: a type's members come once each as QNames (an accessor pair once), before those
// of its bases; a class gives its own members unless its instances' are asked for. A function's
// saved scopes come innermost first, the global object last. A sampler callback is accepted.
TEST_F(SamplerFunctions, MemberNamesAndLexicalScopes)
{
    PlayerTestScripts scripts;
    scripts.load(core);
    EXPECT_EQ(errorOf([&] {
        Atom colorTransform = definition("glimt.geom.ColorTransform");
        auto namesOf = [&](Atom names) {
            std::vector<std::string> taken;
            forEach(names, [&](Atom name) {
                ASSERT_NE(pondrak::AvmCore::atomToQName(name), nullptr);
                taken.push_back(string(get(name, "uri")) + "::" + string(get(name, "localName")));
            });
            return taken;
        };
        std::vector<std::string> instance = namesOf(sampler("getMemberNames", { colorTransform, pondrak::trueAtom }));
        ASSERT_GE(instance.size(), 11u);
        // The class's own declarations first, in their order, the accessor pair once.
        std::vector<std::string> own(instance.begin(), instance.begin() + 11);
        EXPECT_EQ(own, (std::vector<std::string> { "::redMultiplier", "::greenMultiplier", "::blueMultiplier",
                           "::alphaMultiplier", "::redOffset", "::greenOffset", "::blueOffset", "::alphaOffset",
                           "::color", "::concat", "::toString" }));
        EXPECT_EQ(std::count(instance.begin(), instance.end(), "::color"), 1);
        std::vector<std::string> statics = namesOf(sampler("getMemberNames", { colorTransform }));
        EXPECT_EQ(std::count(statics.begin(), statics.end(), "::color"), 0);
        EXPECT_EQ(sampler("getMemberNames", { core->intToAtom(3) }), pondrak::undefinedAtom);

        Atom scopes = sampler("getLexicalScopes", { scripts.value(core, "onTraced") });
        ASSERT_NE(api::display::objectOfAtom(scopes), nullptr);
        uint32_t depth = uint32_t(number(get(scopes, "length")));
        ASSERT_GE(depth, 1u);
        for (uint32_t i = 0; i < depth; ++i)
            EXPECT_NE(api::display::objectOfAtom(get(scopes, std::to_string(i).c_str())), nullptr);
        // The sampler keeps no callback: setting one, or null, is accepted and changes nothing.
        sampler("setSamplerCallback", { scripts.value(core, "onTraced") });
        sampler("setSamplerCallback", { pondrak::nullObjectAtom });
    }),
        0)
        << lastMessage;
}

// Trace: the file level and the listener's level are kept apart; a listener must be a function
// (1508), hears the calls at its level, and is cleared by null.
TEST_F(SamplerFunctions, TraceLevelsAndListener)
{
    PlayerTestScripts scripts;
    scripts.load(core);
    EXPECT_EQ(errorOf([&] {
        call(trace(), "setLevel", { core->intToAtom(3), core->intToAtom(1) });
        EXPECT_EQ(number(call(trace(), "getLevel", { core->intToAtom(1) })), 3);
        EXPECT_EQ(number(call(trace(), "getLevel", { core->intToAtom(2) })), 0);
        call(trace(), "setLevel", { core->intToAtom(1), core->intToAtom(2) });
        EXPECT_EQ(number(call(trace(), "getLevel", { core->intToAtom(2) })), 1);
        EXPECT_EQ(number(call(trace(), "getLevel", { core->intToAtom(3) })), 1);
        call(trace(), "setLevel", { core->intToAtom(0), core->intToAtom(1) });
    }),
        0)
        << lastMessage;
    EXPECT_EQ(errorOf([&] { call(trace(), "setListener", { text("x") }); }), 1508);
    EXPECT_EQ(errorOf([&] {
        Atom none[] = { pondrak::nullObjectAtom };
        Atom log = core->toplevel()->builtinClass(pondrak::BuiltinClassId::Array)->construct(0, none);
        scripts.assign(core, "eventLog", log);
        Atom listener = scripts.value(core, "onTraced");
        call(trace(), "setListener", { listener });
        EXPECT_EQ(call(trace(), "getListener"), listener);
        Atom argv[] = { pondrak::nullObjectAtom, core->intToAtom(1) };
        core->toplevel()->callFunction(scripts.value(core, "externalEcho"), 1, argv);
        call(trace(), "setListener", { pondrak::nullObjectAtom });
        EXPECT_EQ(call(trace(), "getListener"), pondrak::nullObjectAtom);
        // The calls were heard by name, externalEcho's among them.
        std::string heard;
        for (uint32_t i = 0; i < uint32_t(number(get(log, "length"))); ++i)
            heard += string(get(get(log, std::to_string(i).c_str()), "2")) + " ";
        EXPECT_NE(heard.find("externalEcho"), std::string::npos) << heard;
    }),
        0)
        << lastMessage;
}

// Content the sampler does not trust (here a remote movie) reads nothing, starts nothing and
// sets no listener; the count of samples and the sizes are open to all.
TEST_F(SamplerFunctions, UntrustedContentGetsNothing)
{
    openMovie("http://site.example/movie.zkt");
    PlayerTestScripts scripts;
    scripts.load(core);
    EXPECT_EQ(errorOf([&] {
        sampler("startSampling");
        make(api::display::ApiClass::Point, {});
        EXPECT_EQ(number(sampler("getSampleCount")), 0);
        EXPECT_EQ(sampler("getSamples"), pondrak::undefinedAtom);
        EXPECT_EQ(number(sampler("getInvocationCount", { make(api::display::ApiClass::Point, {}), qname("clone") })), -1);
        EXPECT_EQ(number(sampler("getSize", { core->doubleToAtom(1.5) })), 8);
        EXPECT_EQ(sampler("getMemberNames", { make(api::display::ApiClass::Point, {}) }), pondrak::undefinedAtom);
        EXPECT_EQ(sampler("getLexicalScopes", { scripts.value(core, "onTraced") }), pondrak::nullObjectAtom);
        call(trace(), "setListener", { scripts.value(core, "onLoggedEvent") });
        EXPECT_EQ(call(trace(), "getListener"), pondrak::nullObjectAtom);
    }),
        0)
        << lastMessage;
}

} // namespace
} // namespace player::testing
