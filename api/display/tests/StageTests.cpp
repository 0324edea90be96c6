#include "api/display/tests/ApiDisplayTestSupport.h"

namespace api::display::testing {
namespace {

using Lines = std::vector<std::string>;

class ApiDisplayStage : public ApiDisplayTest { };

TEST_F(ApiDisplayStage, SettingsReadBackAsStored)
{
    struct Case {
        const char* property;
        const char* written;
        const char* read;
    };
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
        EXPECT_DOUBLE_EQ(core->atomToNumber(get(stage, "frameRate")), 0.01);
        set(stage, "frameRate", core->doubleToAtom(5000));
        EXPECT_DOUBLE_EQ(core->atomToNumber(get(stage, "frameRate")), 1000);
        set(stage, "stageWidth", pondrak::AvmCore::intToAtom(320));
        set(stage, "stageWidth", pondrak::AvmCore::intToAtom(-5));
        EXPECT_EQ(get(stage, "stageWidth"), pondrak::AvmCore::intToAtom(320));
        set(stage, "color", pondrak::AvmCore::intToAtom(0x123456));
        EXPECT_EQ(core->atomToNumber(get(stage, "color")), double(0xFF123456u));
        EXPECT_EQ(string(get(stage, "colorCorrectionSupport")), "notSupported");
    });
}

TEST_F(ApiDisplayStage, RenderGoesOutOnlyAfterInvalidate)
{
    ScriptObject* stage = nullptr;
    runClean([&] {
        stage = make(ApiClass::Stage, "stage");
        listen(stage, "render", "recordA");
    });
    player->enter([&] { core->dispatchRender(); });
    EXPECT_EQ(takeTrace(), Lines {});
    runClean([&] { call(stage, "invalidate"); });
    player->enter([&] { core->dispatchRender(); });
    player->enter([&] { core->dispatchRender(); });
    EXPECT_EQ(takeTrace(), (Lines { "A stage 2" }));
}

} // namespace
} // namespace api::display::testing
