// The controller's settings store in the headless player: the controller (made without its
// start-up) over a world and a bench on the test movie's timeline, its store the local shared
// object "Alembra_save40" in the test's sandbox, which outlives a restart of the player. What one
// run stores the next one restores, kid mode included; a store without a time speed runs at 1;
// with the sound switched off the mix is silent.

#include "LabScripts.h"
#include "player/globals/CTGlobals.h"
#include "player/tests/SinkSoundMix.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/VTable.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace player::testing {
namespace {

using pondrak::falseAtom;
using pondrak::nullObjectAtom;
using pondrak::trueAtom;

SinkSoundMix* s_settingsMix = nullptr;

class LabSettings : public LabModelScripts {
protected:
    const char* movieName() const override { return "lab_settings"; }
    void SetUp() override
    {
        CTGlobals::setSoundMixFactory([](std::recursive_mutex& lock) -> std::unique_ptr<glimt::sound::SoundMix> {
            auto made = std::make_unique<SinkSoundMix>(lock);
            s_settingsMix = made.get();
            return made;
        });
        LabModelScripts::SetUp();
        build();
    }
    void TearDown() override
    {
        LabModelScripts::TearDown();
        CTGlobals::setSoundMixFactory({});
        s_settingsMix = nullptr;
    }
    // The player stopped and started again over the same storage, with a new world and
    // controller: the next run of the application.
    void nextRun()
    {
        restart();
        build();
    }
    void build()
    {
        inPlayer([&] {
            Atom main = timeline()->toAtom();
            domain = make("cDomain", { main, num(0) });
            Atom lab = make("iLab", { domain });
            call(main, "addChild", { lab });
            set(main, "myLab", lab);
            set(main, "myDomain", domain);
            welcome = construct("lab.test.Welcome", {});
            set(welcome, "name", str("iWc"));
            set(main, "iWc", welcome);
            call(main, "addChild", { welcome });
            pan = bareController();
            set(pan, "name", str("pPan"));
            set(pan, "iStage", main);
            set(pan, "iRolling", construct("Object", {}));
            set(pan, "num", num(0));
            set(pan, "ConfigSo", call(definition("glimt.net.SharedObject"), "getLocal", { str("Alembra_save40") }));
            menu = construct("lab.test.SettingsMenu", {});
            set(pan, "iMenu", menu);
            call(pan, "addChild", { menu });
            call(main, "addChild", { pan });
        });
    }
    // The controller as its class makes it, without the start-up its constructor runs: only its
    // clip's own construction.
    Atom bareController()
    {
        auto* cls = static_cast<pondrak::ClassClosure*>(pondrak::atomToScriptObject(get(global->toAtom(), "iPan")));
        pondrak::ScriptObject* made = cls->newInstance();
        auto* clip = static_cast<pondrak::ClassClosure*>(pondrak::atomToScriptObject(definition("glimt.display.MovieClip")));
        Atom argv[1] = { made->toAtom() };
        clip->ivtable()->init()->invoke(0, argv);
        return made->toAtom();
    }
    Atom data() { return get(get(pan, "ConfigSo"), "data"); }
    Atom stored(const char* key) { return get(data(), key); }
    void store(const char* key, Atom value) { set(data(), key, value); }
    Atom storedArray(const std::vector<double>& values)
    {
        Atom made = make("Array", {});
        for (double v : values)
            call(made, "push", { num(v) });
        return made;
    }
    std::string joined(Atom array) { return textOf(call(array, "join", { str(",") })); }
    double volume() { return number(get(definition("glimt.media.SoundMixer"), "soundTransform"), "volume"); }

    Atom domain { nullObjectAtom };
    Atom pan { nullObjectAtom };
    Atom welcome { nullObjectAtom };
    Atom menu { nullObjectAtom };
};

// One run changes every group of settings; the next run restores them all, kid mode on as it
// was left.
TEST_F(LabSettings, SettingsSurviveARestart)
{
    inPlayer([&] {
        set(domain, "sExp", falseAtom);
        set(domain, "sFml", falseAtom);
        set(domain, "sAch", falseAtom);
        set(domain, "sKid", trueAtom);
        set(domain, "sSound", falseAtom);
        call(pan, "d_saveConfif");
        Atom gases = array({ "N2", "O2", "Ar" });
        set(domain, "sAtm", gases);
        set(domain, "sAtmPct", storedArray({ 0.78, 0.21, 0.01 }));
        set(domain, "sAtmN", num(3));
        set(domain, "sTemp", num(40));
        set(domain, "cSpeed", num(4));
        call(pan, "d_saveAtm");
        set(pan, "iShowLabel", trueAtom);
        set(pan, "LabelType", num(4));
        call(pan, "saveLabel");
        EXPECT_EQ(call(pan, "Acted"), falseAtom);
        call(pan, "d_saveAct");
        // The atmosphere's step in the lab report: temperature, atmosphere number, speed.
        Atom steps = get(get(get(timeline()->toAtom(), "myLab"), "myReport"), "dlist");
        ASSERT_GE(number(steps, "length"), 1);
        Atom step = call(steps, "pop");
        EXPECT_EQ(textOf(get(step, "iAction")), "Set lab");
        EXPECT_EQ(textOf(get(step, "a")) + " " + textOf(get(step, "b")) + " " + textOf(get(step, "c")), "40 3 4");
    });

    nextRun();
    inPlayer([&] {
        EXPECT_EQ(get(domain, "sKid"), trueAtom) << "the world starts in kid mode";
        set(domain, "sKid", falseAtom);
        call(pan, "d_loadConfig");
        call(pan, "d_loadAtm");
        EXPECT_EQ(get(domain, "sExp"), falseAtom);
        EXPECT_EQ(get(domain, "sFml"), falseAtom);
        EXPECT_EQ(get(domain, "sAch"), falseAtom);
        EXPECT_EQ(get(domain, "sKid"), trueAtom);
        EXPECT_EQ(get(domain, "sSound"), falseAtom);
        EXPECT_EQ(volume(), 0);
        EXPECT_EQ(joined(get(domain, "sAtm")), "N2,O2,Ar");
        EXPECT_EQ(joined(get(domain, "sAtmPct")), "0.78,0.21,0.01");
        EXPECT_EQ(number(domain, "sAtmN"), 3);
        EXPECT_EQ(number(domain, "sTemp"), 40);
        EXPECT_EQ(number(domain, "cSpeed"), 4);
        EXPECT_EQ(stored("iShowLabel"), trueAtom);
        EXPECT_EQ(number(data(), "LabelType"), 4);
        EXPECT_EQ(call(pan, "Acted"), trueAtom);
    });
}

// Kid mode comes back as the store holds it, on or off; before any configuration is stored the
// world keeps its own switches.
TEST_F(LabSettings, KidModeIsRestoredAsStored)
{
    struct Case {
        const char* what;
        Atom storedExp, storedKid;
        Atom kidBefore, kidAfter;
    };
    const Case cases[] = {
        { "kid mode stored on", falseAtom, trueAtom, falseAtom, trueAtom },
        { "kid mode stored off", falseAtom, falseAtom, trueAtom, falseAtom },
        { "no configuration stored", pondrak::undefinedAtom, falseAtom, trueAtom, trueAtom },
    };
    for (const Case& c : cases) {
        inPlayer([&] {
            call(get(pan, "ConfigSo"), "clear");
            if (c.storedExp != pondrak::undefinedAtom) {
                store("sExp", c.storedExp);
                store("sKid", c.storedKid);
            }
            set(domain, "sKid", c.kidBefore);
            set(domain, "sExp", trueAtom);
            call(pan, "d_loadConfig");
            EXPECT_EQ(get(domain, "sKid"), c.kidAfter) << c.what;
            EXPECT_EQ(get(domain, "sExp"), c.storedExp == pondrak::undefinedAtom ? trueAtom : c.storedExp) << c.what;
        });
    }
}

// What a stored atmosphere restores, key by key: the speed is 1 when the store has none, and a
// store that marks an atmosphere without gases leaves none.
TEST_F(LabSettings, StoredAtmospheresAreRestoredSoundly)
{
    struct Case {
        const char* what;
        bool withGases, withSpeed, marked;
        const char* gases;
        double speed, temperature;
    };
    const Case cases[] = {
        { "everything stored", true, true, true, "CO2", 8, 60 },
        { "no time speed", true, false, true, "CO2", 1, 60 },
        { "marked without gases", false, true, true, "", 8, 60 },
        { "not marked", true, true, false, "N2,O2", 2, 25 },
    };
    for (const Case& c : cases) {
        inPlayer([&] {
            call(get(pan, "ConfigSo"), "clear");
            set(domain, "sAtm", array({ "N2", "O2" }));
            set(domain, "sAtmPct", storedArray({ 0.8, 0.2 }));
            set(domain, "cSpeed", num(2));
            set(domain, "sTemp", num(25));
            if (c.marked)
                store("sHasAtm", trueAtom);
            if (c.withGases) {
                store("sAtm", array({ "CO2" }));
                store("sAtmPct", storedArray({ 1 }));
            }
            if (c.withSpeed)
                store("cSpeed", num(8));
            store("sTemp", num(60));
            store("sAtmN", num(5));
            call(pan, "d_loadAtm");
            EXPECT_EQ(joined(get(domain, "sAtm")), c.gases) << c.what;
            EXPECT_EQ(number(domain, "cSpeed"), c.speed) << c.what;
            EXPECT_EQ(number(domain, "sTemp"), c.temperature) << c.what;
        });
    }
}

// With an empty store nothing changes but the sound switch's application; Acted is false.
TEST_F(LabSettings, AnEmptyStoreChangesNothing)
{
    inPlayer([&] {
        set(domain, "sExp", falseAtom);
        set(domain, "cSpeed", num(3));
        call(pan, "d_loadConfig");
        call(pan, "d_loadAtm");
        EXPECT_EQ(get(domain, "sExp"), falseAtom);
        EXPECT_EQ(get(domain, "sKid"), trueAtom);
        EXPECT_EQ(number(domain, "cSpeed"), 3);
        EXPECT_EQ(joined(get(domain, "sAtm")), "O2");
        EXPECT_EQ(volume(), 1);
        EXPECT_EQ(call(pan, "Acted"), falseAtom);
    });
}

// The sound switch mutes every sound at once: a tone playing through the mixer is heard with the
// switch on and silent with it off.
TEST_F(LabSettings, SoundOffGivesASilentMix)
{
    inPlayer([&] {
        auto* bytes = static_cast<pondrak::ByteArrayObject*>(
            core->toplevel()->builtinClass(pondrak::BuiltinClassId::ByteArray)->constructObject());
        for (int i = 0; i < 2 * 44100; ++i)
            bytes->writeFloat(i % 2 ? 0.5f : -0.5f);
        bytes->set_position(0);
        Atom sound = construct("glimt.media.Sound", {});
        call(sound, "loadPCMFromByteArray", { bytes->toAtom(), num(44100), str("float"), trueAtom, num(44100) });
        call(sound, "play");
    });
    ASSERT_NE(s_settingsMix, nullptr);
    struct Case {
        Atom soundSwitch;
        bool heard;
    };
    const Case cases[] = { { trueAtom, true }, { falseAtom, false }, { trueAtom, true } };
    for (const Case& c : cases) {
        inPlayer([&] {
            set(domain, "sSound", c.soundSwitch);
            call(pan, "d_saveConfif");
        });
        s_settingsMix->sink.clear();
        s_settingsMix->pump(2);
        ASSERT_FALSE(s_settingsMix->sink.empty());
        bool anyHeard = false;
        for (int16_t sample : s_settingsMix->sink)
            anyHeard = anyHeard || sample != 0;
        EXPECT_EQ(anyHeard, c.heard) << (c.heard ? "sound on" : "sound off");
        inPlayer([&] { EXPECT_EQ(stored("sSound"), c.soundSwitch); });
    }
}

// The lab menu's pages: each handler shows its page, and the settings and reset pages close on
// their close button; saving and loading the lab close the menu.
TEST_F(LabSettings, MenuHandlersOpenTheirPages)
{
    struct Case {
        const char* handler;
        const char* label; // null: the menu is closed (frame 1)
        bool closes;
    };
    const Case cases[] = {
        { "d_stset", "StSet1", true },
        { "d_reset", "Reset", true },
        { "d_share", "Share", false },
        { "d_store", nullptr, false },
        { "d_load", nullptr, false },
    };
    Atom probe = nullObjectAtom;
    inPlayer([&] {
        probe = construct("lab.test.BenchProbe", {});
        set(timeline()->toAtom(), "myLab", probe);
    });
    for (const Case& c : cases) {
        inPlayer([&] {
            call(menu, "gotoAndStop", { str("Label") });
            Atom close = get(menu, "pClose");
            ASSERT_FALSE(pondrak::isNullOrUndefined(close)) << c.handler;
            call(close, "removeEventListener", { str("mouseDown"), get(pan, "d_quit") });
            set(pan, "temp_k", num(7));
            call(pan, c.handler, { nullObjectAtom });
            if (c.label)
                EXPECT_EQ(textOf(get(menu, "currentLabel")), c.label) << c.handler;
            else
                EXPECT_EQ(number(menu, "currentFrame"), 1) << c.handler;
            EXPECT_EQ(call(close, "hasEventListener", { str("mouseDown") }), c.closes ? trueAtom : falseAtom)
                << c.handler;
            EXPECT_EQ(number(pan, "temp_k"), std::string(c.handler) == "d_stset" ? 0 : 7) << c.handler;
        });
    }
    inPlayer([&] {
        EXPECT_EQ(number(probe, "stores"), 1);
        EXPECT_EQ(number(probe, "loads"), 1);
    });
}

// The lab menu's save relays write what the world holds into the store: the switches (the sound
// applied at once), or the atmosphere with its step in the lab report.
TEST_F(LabSettings, MenuRelaysStoreTheWorldsSettings)
{
    struct Case {
        const char* relay;
        const char* key;
        bool isSwitch;
        double value;
        bool reported;
    };
    const Case cases[] = {
        { "d_stsetsave", "sSound", true, 0, false },
        { "d_stsetsave2", "sTemp", false, 37, true },
        { "d_stsetsave2", "cSpeed", false, 4, true },
        { "d_stsetsave", "sExp", true, 1, false },
    };
    for (const Case& c : cases) {
        inPlayer([&] {
            call(get(pan, "ConfigSo"), "clear");
            Atom steps = get(get(get(timeline()->toAtom(), "myLab"), "myReport"), "dlist");
            double before = number(steps, "length");
            Atom value = c.isSwitch ? (c.value ? trueAtom : falseAtom) : num(c.value);
            set(domain, c.key, value);
            call(pan, c.relay, { nullObjectAtom });
            EXPECT_EQ(textOf(stored(c.key)), textOf(value)) << c.relay << " " << c.key;
            EXPECT_EQ(number(steps, "length") - before, c.reported ? 1 : 0) << c.relay << " " << c.key;
            if (std::string(c.key) == "sSound")
                EXPECT_EQ(volume(), 0) << "the sound switch applies at once";
        });
    }
}

// The atmosphere page's presets: each fills the page's list with its gases (a percentage and a
// gas a row), shows its temperature, and stores the atmosphere as the world holds it, with its
// step in the lab report; the world's own values stay.
TEST_F(LabSettings, AtmospherePresetsFillTheListAndStoreTheWorld)
{
    struct Row {
        double percentage;
        const char* gas;
    };
    struct Case {
        const char* preset;
        std::vector<Row> rows;
        const char* temperature;
    };
    const Case cases[] = {
        { "d_ideal", { { 100, "N2" } }, "25" },
        { "d_po", { { 100, "O2" } }, "25" },
        { "d_ss2", { { 78, "N2" }, { 22, "O2" } }, "0" },
        { "d_dft2", { { 78, "N2" }, { 21, "O2" }, { 0.03, "CO2" }, { 0.94, "He" }, { 0.02, "H2O" } }, "25" },
    };
    inPlayer([&] {
        call(menu, "gotoAndStop", { str("AtmSet") });
        set(domain, "sTemp", num(31));
        set(domain, "sAtmN", num(5));
        set(domain, "cSpeed", num(2));
    });
    for (const Case& c : cases) {
        inPlayer([&] {
            call(get(pan, "ConfigSo"), "clear");
            Atom steps = get(get(get(timeline()->toAtom(), "myLab"), "myReport"), "dlist");
            double before = number(steps, "length");
            call(pan, c.preset, { nullObjectAtom });
            Atom list = get(menu, "sAtm");
            Atom rows = get(list, "dataProvider");
            ASSERT_EQ(number(rows, "length"), double(c.rows.size())) << c.preset;
            EXPECT_EQ(number(list, "length"), double(c.rows.size())) << c.preset;
            for (size_t i = 0; i < c.rows.size(); ++i) {
                Atom row = call(rows, "getItemAt", { num(double(i)) });
                EXPECT_EQ(number(row, "Percentage"), c.rows[i].percentage) << c.preset << " row " << i;
                EXPECT_EQ(textOf(get(row, "Gas")), c.rows[i].gas) << c.preset << " row " << i;
            }
            EXPECT_EQ(textOf(get(get(menu, "txtTemp"), "text")), c.temperature) << c.preset;
            EXPECT_EQ(stored("sHasAtm"), trueAtom) << c.preset;
            EXPECT_EQ(number(data(), "sTemp"), 31) << c.preset;
            EXPECT_EQ(number(data(), "sAtmN"), 5) << c.preset;
            EXPECT_EQ(number(data(), "cSpeed"), 2) << c.preset;
            EXPECT_EQ(number(domain, "sTemp"), 31) << c.preset;
            EXPECT_EQ(number(steps, "length") - before, 1) << c.preset;
        });
    }
}

// The atmosphere page's switches copy the world's flags (a true argument by the script's truth
// rules) or write theirs into the world (a false one), the four of them each time.
TEST_F(LabSettings, TheAtmospherePageSwitchesCopyTheWorld)
{
    const char* const names[] = { "sExp", "sFml", "sAch", "sSound" };
    // The argument: true, false, the number 1 or the empty text.
    enum class Argument { True, One, False, Empty };
    struct Case {
        Argument argument;
        std::vector<bool> world, boxes;
    };
    const Case cases[] = {
        { Argument::True, { true, false, true, false }, { false, true, false, true } },
        { Argument::One, { false, true, true, false }, { true, false, false, true } },
        { Argument::False, { true, true, false, false }, { false, false, true, true } },
        { Argument::Empty, { false, false, false, true }, { true, true, true, false } },
    };
    auto flag = [](bool on) { return on ? trueAtom : falseAtom; };
    inPlayer([&] { call(menu, "gotoAndStop", { str("AtmSet") }); });
    for (const Case& c : cases) {
        bool toBoxes = c.argument == Argument::True || c.argument == Argument::One;
        int what = int(c.argument);
        inPlayer([&] {
            for (size_t i = 0; i < std::size(names); ++i) {
                set(domain, names[i], flag(c.world[i]));
                set(get(menu, names[i]), "selected", flag(c.boxes[i]));
            }
            Atom argument = c.argument == Argument::One ? num(1)
                : c.argument == Argument::Empty         ? str("")
                                                        : flag(toBoxes);
            call(pan, "iLoadStSet", { argument });
            for (size_t i = 0; i < std::size(names); ++i) {
                bool expected = toBoxes ? c.world[i] : c.boxes[i];
                EXPECT_EQ(get(get(menu, names[i]), "selected"), flag(expected)) << "argument " << what << " " << names[i];
                EXPECT_EQ(get(domain, names[i]), flag(expected)) << "argument " << what << " " << names[i];
            }
        });
    }
}

// The welcome tutorial goes on from its reset step when the reset page opens, and only there.
TEST_F(LabSettings, TheResetPageMovesTheWelcomeOnFromItsStep)
{
    for (double frame : { 454.0, 453.0 }) {
        inPlayer([&] {
            call(welcome, "gotoAndStop", { num(frame) });
            call(pan, "d_reset", { nullObjectAtom });
        });
        frames(1);
        inPlayer([&] { EXPECT_EQ(number(welcome, "currentFrame"), frame == 454 ? 455 : frame) << frame; });
    }
}

} // namespace
} // namespace player::testing
