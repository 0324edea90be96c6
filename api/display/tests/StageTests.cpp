/*
 * Checks how a Stage stores what scripts assign: some values are normalised, some are limited to a
 * range, some are ignored and some raise an error. Most checks create their own stage, so settings
 * do not carry over. Two tests go beyond properties: one drives render passes by hand, the other
 * installs player services and reads the commands sent to the host.
 */
#include "api/display/tests/ApiDisplayTestSupport.h"
#include "player/core/CorePlayerServices.h"

namespace api::display::testing {
namespace {

using Lines = std::vector<std::string>;

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class ApiDisplayStage : public ApiDisplayTest { };

TEST_F(ApiDisplayStage, SettingsReadBackAsStored)
{
    struct Case {
        const char* property;
        const char* written;
        const char* read;
    };
    // Quality ignores case and reads back in capitals, and the unknown "sharpest" gives HIGH
    // without an error. Align keeps the letters it knows in its own order: "rbx" becomes "BR" and
    // "xyz" becomes empty. A scale mode reads back as written.
    const Case cases[] = {
        { "quality", "best", "BEST" },
        { "quality", "low", "LOW" },
        { "quality", "autoMedium", "MEDIUM" },
        { "quality", "8x8linear", "8X8" },
        { "quality", "sharpest", "HIGH" },
        { "align", "tl", "TL" },
        { "align", "rbx", "BR" },
        { "align", "xyz", "" },
        { "scaleMode", "noScale", "noScale" },
        { "scaleMode", "exactFit", "exactFit" },
    };
    for (const Case& c : cases) {
        runClean([&] {
            // A fresh stage for each row keeps an earlier value from being mistaken for the result
            // of this one.
            ScriptObject* stage = make(ApiClass::Stage, "stage");
            set(stage, c.property, textAtom(c.written));
            EXPECT_EQ(string(get(stage, c.property)), c.read) << c.property << " " << c.written;
        });
    }
}

TEST_F(ApiDisplayStage, RefusedValuesHaveTheirErrors)
{
    struct Case {
        const char* property;
        Atom value;
        int32_t error;
    };
    // The setters differ in strictness: scaleMode refuses a known name in capitals, while quality
    // accepts any case. Null is refused with 2007 even by align, which tolerates unknown letters.
    const Case cases[] = {
        { "scaleMode", textAtom("NOSCALE"), 2008 },
        { "scaleMode", pondrak::nullStringAtom, 2007 },
        { "align", pondrak::nullStringAtom, 2007 },
        { "quality", pondrak::nullStringAtom, 2007 },
        { "mouseLock", pondrak::trueAtom, 3708 },
    };
    for (const Case& c : cases) {
        Report report = run([&] { set(make(ApiClass::Stage), c.property, c.value); });
        EXPECT_EQ(report.errorNumber, c.error) << c.property << ": " << report.message;
    }
}

TEST_F(ApiDisplayStage, NumbersAreKeptInTheirRanges)
{
    runClean([&] {
        ScriptObject* stage = make(ApiClass::Stage);
        set(stage, "frameRate", core->doubleToAtom(0));
        // Out-of-range rates are moved to the nearest limit and not refused: 0 becomes 0.01 and
        // 5000 becomes 1000.
        EXPECT_DOUBLE_EQ(core->atomToNumber(get(stage, "frameRate")), 0.01);
        set(stage, "frameRate", core->doubleToAtom(5000));
        EXPECT_DOUBLE_EQ(core->atomToNumber(get(stage, "frameRate")), 1000);
        set(stage, "stageWidth", pondrak::AvmCore::intToAtom(320));
        set(stage, "stageWidth", pondrak::AvmCore::intToAtom(-5));
        // The negative width is dropped without an error, so the 320 from the assignment before it
        // stays.
        EXPECT_EQ(get(stage, "stageWidth"), pondrak::AvmCore::intToAtom(320));
        set(stage, "color", pondrak::AvmCore::intToAtom(0x123456));
        // The getter adds a full top byte to 0x123456. The result, 4279383126, is beyond a signed
        // 32-bit integer, so the comparison is made in doubles.
        EXPECT_EQ(core->atomToNumber(get(stage, "color")), double(0xFF123456u));
        EXPECT_EQ(string(get(stage, "colorCorrectionSupport")), "notSupported");
    });
}

TEST_F(ApiDisplayStage, RenderGoesOutOnlyAfterInvalidate)
{
    // Declared outside the run because the later steps call invalidate on the same stage.
    ScriptObject* stage = nullptr;
    runClean([&] {
        stage = make(ApiClass::Stage, "stage");
        listen(stage, "render", "recordA");
    });
    // A render pass with a listener but no invalidate must leave the trace empty.
    player->enter([&] { core->dispatchRender(); });
    EXPECT_EQ(takeTrace(), Lines {});
    runClean([&] { call(stage, "invalidate"); });
    player->enter([&] { core->dispatchRender(); });
    // The second pass finds no request left, as the first one used it up; one invalidate therefore
    // gives one trace line, not two.
    player->enter([&] { core->dispatchRender(); });
    EXPECT_EQ(takeTrace(), (Lines { "A stage 2" }));
}

// The display settings of a stage that no display list holds yet, and the context menu switch,
// which tells the host of each change.
TEST_F(ApiDisplayStage, DisplaySettingsAndTheContextMenuSwitch)
{
    ::player::CorePlayerServices services(*player);
    // The services have to be in place before the run below, since its menu changes are read from
    // them afterwards.
    player->setServices(&services);
    runClean([&] {
        ScriptObject* stage = make(ApiClass::Stage);
        EXPECT_EQ(core->atomToNumber(get(stage, "contentsScaleFactor")), 1);
        EXPECT_EQ(core->atomToNumber(get(stage, "browserZoomFactor")), 1);
        EXPECT_EQ(get(stage, "vsyncEnabled"), pondrak::trueAtom);
        // Only the runtime maker's own movies learn about a GPU context.
        EXPECT_EQ(get(stage, "displayContextInfo"), pondrak::nullStringAtom);
        // The switch starts as true and is written three times: false, false, true. The repeated
        // false is no change, so two commands are expected.
        EXPECT_EQ(get(stage, "showDefaultContextMenu"), pondrak::trueAtom);
        set(stage, "showDefaultContextMenu", pondrak::falseAtom);
        set(stage, "showDefaultContextMenu", pondrak::falseAtom);
        EXPECT_EQ(get(stage, "showDefaultContextMenu"), pondrak::falseAtom);
        set(stage, "showDefaultContextMenu", pondrak::trueAtom);
    });
    std::vector<std::string> commands;
    // Joins each command with its argument, so that one comparison covers the text, the number and
    // the order of the commands.
    for (const ::player::CorePlayerServices::HostCommand& command : services.hostCommands())
        commands.push_back(command.command + " " + command.argument);
    EXPECT_EQ(commands, (Lines { "VQCommand:showmenu false", "VQCommand:showmenu true" }));
}

} // namespace
} // namespace api::display::testing
