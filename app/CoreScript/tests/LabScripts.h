#pragma once

// The laboratory's script classes driven by name from the tests, in the headless player with
// the block's movie playing.

#include "LabPlayer.h"
#include "api/display/DisplayNodes.h"
#include "app/CoreScript/model/tests/LabFixtures.h"
#include "player/input/TouchDispatcher.h"
#include "player/script/PlayerToplevel.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/VTable.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace player::testing {

using pondrak::Atom;



class LabModelScripts : public LabBlock {
protected:
    void SetUp() override
    {
        LabBlock::SetUp();
        ASSERT_NE(core = play(movieName()), nullptr);
        for (size_t block = 0; block < 4 && !global; ++block) {
            pondrak::ScriptObject* candidate = core->blockGlobal(block);
            if (candidate && !pondrak::isNullOrUndefined(get(candidate->toAtom(), "cDomain")))
                global = candidate;
        }
        ASSERT_NE(global, nullptr) << "the block's classes are not defined";
    }
    void TearDown() override
    {
        if (player)
            player->removeTimeline(&movie);
        LabBlock::TearDown();
    }
    // The movie the fixture plays.
    virtual const char* movieName() const { return "lab_block"; }

    // Plays frames, the clock moving 34 ms a frame.
    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            m_now += 34;
            platform.setTime(m_now);
            player->doPlay(true);
        }
    }

    // One touch record of a finger as the host reports it, in stage pixels; finger 1 is the
    // primary touch point.
    void fingerTouch(uint8_t phase, int32_t id, double x, double y)
    {
        input::TouchEventData data;
        data.timestamp = uint64_t(m_now);
        data.touchPointID = id;
        data.isPrimaryTouchPoint = id == 1;
        data.x = float(x);
        data.y = float(y);
        data.phase = phase;
        view->touch(data);
    }

    // The first finger as a touch screen gives it: each touch comes with the pointer at the same
    // point.
    void fingerDown(double x, double y)
    {
        fingerTouch(input::kTouchBegin, 1, x, y);
        view->mouseMove(int32_t(x), int32_t(y));
        view->mouseDown(int32_t(x), int32_t(y), 1);
    }
    void fingerMove(double x, double y)
    {
        fingerTouch(input::kTouchMove, 1, x, y);
        view->mouseMove(int32_t(x), int32_t(y));
    }
    void fingerUp(double x, double y)
    {
        fingerTouch(input::kTouchEnd, 1, x, y);
        view->mouseUp(int32_t(x), int32_t(y), 1);
    }

    // The player stopped and started again over the same storage.
    void restart()
    {
        LabModelScripts::TearDown();
        std::destroy_at(&movie);
        std::destroy_at(&display);
        std::construct_at(&display, nullptr, &context);
        std::construct_at(&movie, &context);
        core = nullptr;
        global = nullptr;
        scriptCore = nullptr;
        platform.traceLines.clear();
        LabModelScripts::SetUp();
    }

    pondrak::String* text(const std::string& value)
    {
        return core->newStringUTF8(reinterpret_cast<const uint8_t*>(value.data()), int32_t(value.size()));
    }
    Atom str(const std::string& value) { return text(value)->toAtom(); }
    Atom num(double value) { return core->doubleToAtom(value); }
    Atom get(Atom object, const char* name)
    {
        return core->toplevel()->getPublicProperty(object, core->internStringLatin1(name));
    }
    // An entry of a dictionary (cCore, cBox) by its text key.
    Atom entry(Atom dictionary, const std::string& key)
    {
        return pondrak::atomToScriptObject(dictionary)->getAtomProperty(core->internString(text(key))->toAtom());
    }
    double number(Atom object, const char* name) { return core->atomToNumber(get(object, name)); }
    std::string textOf(Atom value)
    {
        pondrak::StackUTF8String copy(core->atomToString(value));
        return std::string(copy.c_str(), size_t(copy.length()));
    }
    // Calls a method by name; a script error fails the test with its message.
    Atom call(Atom object, const char* name, std::initializer_list<Atom> arguments = {})
    {
        Atom result = pondrak::undefinedAtom;
        pondrak::embed::Report report = core->runNative([&] {
            Atom argv[12] = { object };
            int32_t argc = 0;
            for (Atom a : arguments)
                argv[++argc] = a;
            result = core->toplevel()->callFunction(get(object, name), argc, argv);
        });
        EXPECT_TRUE(report.completed()) << name << ": " << report.message;
        return result;
    }
    // new on a class of the block; the report tells how construction ended.
    Atom make(const char* cls, std::initializer_list<Atom> arguments, pondrak::embed::Report* ended = nullptr)
    {
        Atom result = pondrak::undefinedAtom;
        pondrak::embed::Report report = core->runNative([&] {
            Atom argv[12] = { pondrak::nullObjectAtom };
            int32_t argc = 0;
            for (Atom a : arguments)
                argv[++argc] = a;
            pondrak::ClassClosure* made = std::string(cls) == "Array"
                ? core->toplevel()->builtinClass(pondrak::BuiltinClassId::Array)
                : std::string(cls) == "Object"
                ? core->toplevel()->builtinClass(pondrak::BuiltinClassId::Object)
                : static_cast<pondrak::ClassClosure*>(pondrak::atomToScriptObject(get(global->toAtom(), cls)));
            result = made->construct(argc, argv);
        });
        if (ended)
            *ended = report;
        else
            EXPECT_TRUE(report.completed()) << cls << ": " << report.message;
        return result;
    }
    // A shelf bottle of the class (iElement1 to iElement4) made with the constructor's arguments
    // label, the unused text, state, lab, controller, colour 0x3366cc, pattern, alpha 0.5, key,
    // flag (and the liquid's type text "acid").
    Atom shelfBottle(const char* cls, const std::string& label, double state, Atom lab, Atom pan, double pattern,
        const std::string& key, Atom flag)
    {
        // The arguments stay on the machine stack, where the collector's scans find them: the
        // strings made here are held by nothing else until the constructor stores them.
        Atom arguments[] = { pondrak::nullObjectAtom, str(label), str("unused"), num(state), lab, pan, num(0x3366cc),
            num(pattern), num(0.5), str(key), flag, str("acid") };
        int32_t count = std::string(cls) == "iElement2" ? 11 : 10;
        Atom made = pondrak::undefinedAtom;
        pondrak::embed::Report report = core->runNative([&] {
            auto* closure = static_cast<pondrak::ClassClosure*>(pondrak::atomToScriptObject(get(global->toAtom(), cls)));
            made = closure->construct(count, arguments);
        });
        EXPECT_TRUE(report.completed()) << cls << ": " << report.message;
        return made;
    }
    Atom array(const std::vector<std::string>& cells)
    {
        Atom made = make("Array", {});
        for (const std::string& cell : cells)
            call(made, "push", { str(cell) });
        return made;
    }

    // A definition of the player library by its qualified name ("glimt.net.URLRequest").
    Atom definition(const char* name)
    {
        Atom found = pondrak::undefinedAtom;
        pondrak::embed::Report report = core->runNative([&] {
            found = PlayerToplevel(*core).getDefinition(core->movieDomain(movie),
                core->internStringUTF8(reinterpret_cast<const uint8_t*>(name), int32_t(std::char_traits<char>::length(name))), 1065);
        });
        EXPECT_TRUE(report.completed()) << report.message;
        return found;
    }
    // new on a class of the player library.
    Atom construct(const char* name, std::initializer_list<Atom> arguments)
    {
        Atom cls = definition(name), made = pondrak::undefinedAtom;
        pondrak::embed::Report report = core->runNative([&] {
            Atom argv[12] = { pondrak::nullObjectAtom };
            int32_t argc = 0;
            for (Atom a : arguments)
                argv[++argc] = a;
            made = pondrak::atomToScriptObject(cls)->construct(argc, argv);
        });
        EXPECT_TRUE(report.completed()) << name << ": " << report.message;
        return made;
    }
    void set(Atom object, const char* name, Atom value)
    {
        core->toplevel()->setPublicProperty(object, core->internStringLatin1(name), value);
    }

    // A controller of the class (the block's iPan or a test's subclass of it) without the
    // start-up its constructor runs: only its clip's own construction, as the controller's first
    // step does.
    Atom bareController(const char* cls)
    {
        auto* made = static_cast<pondrak::ClassClosure*>(pondrak::atomToScriptObject(definition(cls)))->newInstance();
        auto* clip = static_cast<pondrak::ClassClosure*>(pondrak::atomToScriptObject(definition("glimt.display.MovieClip")));
        Atom argv[1] = { made->toAtom() };
        clip->ivtable()->init()->invoke(0, argv);
        return made->toAtom();
    }

    // The movie's main timeline, which the tests make the laboratory view of their domains.
    pondrak::ScriptObject* timeline()
    {
        movie::SObject* root = display.mainDisplayList().root()->firstChild();
        return root ? api::display::DisplayNodes::objectOf(root) : nullptr;
    }
    size_t restoredCount() const
    {
        return size_t(std::count(platform.traceLines.begin(), platform.traceLines.end(), "lab restored"));
    }

    // A domain of the timeline and its database, which reads the data files of the application
    // folder through its loading chain; given once the chain has restored the laboratory.
    Atom labWithData()
    {
        pondrak::ScriptObject* main = timeline();
        EXPECT_NE(main, nullptr);
        if (!main)
            return pondrak::nullObjectAtom;
        core->toplevel()->setPublicProperty(main->toAtom(), core->internStringLatin1("myLab"), main->toAtom());
        size_t restored = restoredCount();
        Atom domain = make("cDomain", { main->toAtom(), num(0) });
        make("cDb", { domain });
        EXPECT_TRUE(finishLoads([&] { return restoredCount() > restored; })) << "the laboratory was not restored";
        return domain;
    }

    // A portion made by the domain's factory and handed to the contents.
    Atom add(Atom domain, Atom group, const std::string& name, double mass, double temp, double position,
        bool dissolved = false)
    {
        Atom key = call(domain, "cCreatMatter", { str(name), num(mass), num(temp) });
        Atom portion = entry(get(domain, "cCore"), textOf(key));
        if (dissolved)
            call(portion, "cFlow", { num(1), str("cIsSolu") });
        call(group, "cAddSub", { portion, num(position) });
        return portion;
    }

    // The beaker of the neutralisation tests: 50 ml of 1 mol/l hydrochloric acid and 50 ml of
    // 1 mol/l sodium hydroxide poured below the beaker's air as the laboratory pours; gives the
    // water portion.
    static constexpr double kAcidMass = 50 * 36.461 / 1000, kBaseMass = 50 * 39.997 / 1000;
    static constexpr unsigned kSeed = 7;
    Atom neutralisationBeaker(Atom domain)
    {
        call(domain, "cCreate", { str("g0"), str("cGroup") });
        Atom group = entry(get(domain, "cBox"), "g0");
        call(domain, "cCreate", { str("d0"), str("cDevice"), group, str("Beaker1") });
        Atom water = add(domain, group, "H2O", 100, 25, 1);
        add(domain, group, "HCl", kAcidMass, 25, 1, true);
        add(domain, group, "NaOH", kBaseMass, 25, 1, true);
        return water;
    }
    // The same beaker stepped in the plain C++ model: the water's temperature after each step.
    // Dissolved densities are drawn at random as records load: both loads seed the draw alike.
    static std::vector<double> plainNeutralisation(int steps)
    {
        std::srand(kSeed);
        lab::ChemicalDatabase reference;
        lab::testing::installFolder(reference, GLIMT_LAB_CSV_DIR);
        lab::Domain plain(reference, 0);
        auto* contents = static_cast<lab::Group*>(plain.cCreate("g0", "cGroup"));
        plain.cCreate("d0", "cDevice", contents, "Beaker1");
        lab::Matter* water = lab::testing::add(plain, *contents, "H2O", 100, 25, 1);
        lab::testing::add(plain, *contents, "HCl", kAcidMass, 25, 1, true);
        lab::testing::add(plain, *contents, "NaOH", kBaseMass, 25, 1, true);
        std::vector<double> temperatures;
        for (int step = 0; step < steps; ++step) {
            plain.cExist();
            temperatures.push_back(water->cTemp);
        }
        return temperatures;
    }

    // Runs the body inside the player: script objects the test keeps in its locals are then
    // on the stack the collector scans (only the stack below the entry is).
    template <typename Body> void inPlayer(Body body)
    {
        EXPECT_TRUE(player->enter([&] { body(); }));
    }

    PlayerAvmCore* core { nullptr };
    pondrak::ScriptObject* global { nullptr };
    int32_t m_now { 1000 };
};

} // namespace player::testing
