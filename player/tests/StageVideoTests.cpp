#include "api/display/EventSystem.h"
#include "player/library/video/StageVideoContent.h"
#include "player/view/View.h"
#include "player/library/input/InputEventFields.h"
#include "player/tests/PlainDisplay.h"
#include "player/tests/ScriptPlayerTest.h"
#include "player/tests/TestScripts.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace player::testing {
namespace {

using pondrak::Atom;
using pondrak::ScriptObject;

// A display of 400 by 300 pixels with two hardware video planes, the first of which refuses
// any entry; it records the attachments.
class PlanesDisplay : public PlainDisplay {
public:
    PlanesDisplay(std::vector<std::string>& log, const size_t& planes)
        : PlainDisplay(400, 300)
        , m_log(log)
        , m_planes(planes)
    {
    }
    size_t videoPlaneCount() const override { return m_planes; }
    bool attachVideoPlane(size_t entry, size_t k) override
    {
        m_log.push_back("attach " + std::to_string(entry) + " to " + std::to_string(k));
        return k != 0;
    }
    void detachVideoPlane(size_t k) override { m_log.push_back("detach " + std::to_string(k)); }

private:
    std::vector<std::string>& m_log;
    const size_t& m_planes;
};

// The display's plane count is the client's, 2 unless a test changes it.
class PlanesClient : public ViewClient {
public:
    explicit PlanesClient(std::vector<std::string>& log)
        : m_log(log)
    {
    }
    foundation::SRECT displayRect() override { return { 0, 400, 0, 300 }; }
    DisplayContext* createDisplayContext(bool, uint32_t, int32_t, int32_t, int32_t, int32_t) override
    {
        return new PlanesDisplay(m_log, planes);
    }
    size_t planes { 2 };

private:
    std::vector<std::string>& m_log;
};

class PlayerStageVideo : public ScriptPlayerTest {
protected:
    ScriptObject* makeStage()
    {
        ScriptObject* stage = nullptr;
        EXPECT_TRUE(core->runNative([&] {
            Atom argv[] = { pondrak::nullObjectAtom };
            stage = api::display::objectOfAtom(core->playerClass(PlayerClass::Stage)->construct(0, argv));
        }).completed());
        return stage;
    }
    Atom get(ScriptObject* object, const char* name)
    {
        Atom value = pondrak::undefinedAtom;
        pondrak::embed::Report report = core->runNative([&] {
            value = core->toplevel()->getPublicProperty(object->toAtom(), core->internStringLatin1(name));
        });
        EXPECT_TRUE(report.completed()) << name << ": " << report.message;
        return value;
    }
    pondrak::embed::Report set(ScriptObject* object, const char* name, Atom value)
    {
        return core->runNative(
            [&] { core->toplevel()->setPublicProperty(object->toAtom(), core->internStringLatin1(name), value); });
    }
    double number(Atom value) { return core->atomToNumber(value); }
    void listen(ScriptObject* dispatcher, const char* type, const char* function)
    {
        scripts.listen(core, dispatcher, type, function);
    }
    // A method of the object called with one argument.
    pondrak::embed::Report callWith(ScriptObject* object, const char* method, Atom argument)
    {
        return core->runNative([&] {
            Atom function = core->toplevel()->getPublicProperty(object->toAtom(), core->internStringLatin1(method));
            Atom argv[] = { object->toAtom(), argument };
            core->toplevel()->callFunction(function, 1, argv);
        });
    }

    PlayerTestScripts scripts;
};

// Stage.stage3Ds holds the one Stage3D: its place reads back, and a context cannot be asked
// for before a "context3DCreate" listener exists (3688). Scripts cannot make either class.
TEST_F(PlayerStageVideo, TheStageHasOneStage3DWithoutContexts)
{
    ScriptObject* stage = makeStage();
    ASSERT_NE(stage, nullptr);
    ScriptObject* list = api::display::objectOfAtom(get(stage, "stage3Ds"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(number(get(list, "length")), 1);
    EXPECT_EQ(get(stage, "stage3Ds"), list->toAtom());
    ScriptObject* stage3D = nullptr;
    ASSERT_TRUE(core->runNative([&] { stage3D = api::display::objectOfAtom(list->getUintProperty(0)); }).completed());
    ASSERT_NE(stage3D, nullptr);
    EXPECT_TRUE(core->events().isInstanceOf(stage3D, api::display::ApiClass::Stage3D));
    EXPECT_EQ(get(stage3D, "visible"), pondrak::trueAtom);
    EXPECT_TRUE(set(stage3D, "x", core->doubleToAtom(12.5)).completed());
    EXPECT_TRUE(set(stage3D, "visible", pondrak::falseAtom).completed());
    EXPECT_EQ(number(get(stage3D, "x")), 12.5);
    EXPECT_EQ(get(stage3D, "visible"), pondrak::falseAtom);
    EXPECT_EQ(get(stage3D, "context3D"), pondrak::nullObjectAtom);
    pondrak::embed::Report request = core->runNative([&] {
        ScriptObject* method = api::display::objectOfAtom(
            core->toplevel()->getPublicProperty(stage3D->toAtom(), core->internStringLatin1("requestContext3D")));
        Atom argv[] = { stage3D->toAtom() };
        method->call(0, argv);
    });
    EXPECT_EQ(request.errorNumber, 3688) << request.message;
    for (api::display::ApiClass cls : { api::display::ApiClass::Stage3D, api::display::ApiClass::StageVideo }) {
        pondrak::embed::Report made = core->runNative([&] {
            Atom argv[] = { pondrak::nullObjectAtom };
            core->events().apiClass(cls)->construct(0, argv);
        });
        EXPECT_EQ(made.errorNumber, 2012) << made.message;
    }
}

// One StageVideo per plane of the view's display: its viewport and depth are the view's entry,
// and the next frame attaches the entries that have a plane by depth. Without a view there are
// none.
TEST_F(PlayerStageVideo, StageVideosAreTheViewsPlanes)
{
    ScriptObject* stage = makeStage();
    ASSERT_NE(stage, nullptr);
    ScriptObject* none = api::display::objectOfAtom(get(stage, "stageVideos"));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(number(get(none, "length")), 0);

    std::vector<std::string> log;
    View view(*player, nullptr);
    view.setViewClient(std::make_unique<PlanesClient>(log));
    player->addView(&view);
    view.updateDisplay(false);
    ASSERT_NE(view.displayContext(), nullptr);
    ScriptObject* list = api::display::objectOfAtom(get(stage, "stageVideos"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(number(get(list, "length")), 2);
    EXPECT_EQ(get(stage, "stageVideos"), list->toAtom());
    ScriptObject* second = nullptr;
    ASSERT_TRUE(core->runNative([&] { second = api::display::objectOfAtom(list->getUintProperty(1)); }).completed());
    ASSERT_NE(second, nullptr);

    // Objects made here live only within one script entry: each step makes and reads its own.
    double x = 0, width = 0, spaceCount = 0;
    ASSERT_TRUE(core->runNative([&] {
        Atom argv[] = { pondrak::nullObjectAtom, pondrak::AvmCore::intToAtom(10), pondrak::AvmCore::intToAtom(20),
            pondrak::AvmCore::intToAtom(100), pondrak::AvmCore::intToAtom(50) };
        Atom rect = core->events().apiClass(api::display::ApiClass::Rectangle)->construct(4, argv);
        pondrak::Toplevel* toplevel = core->toplevel();
        toplevel->setPublicProperty(second->toAtom(), core->internStringLatin1("viewPort"), rect);
        toplevel->setPublicProperty(
            second->toAtom(), core->internStringLatin1("depth"), pondrak::AvmCore::intToAtom(-3));
        Atom viewPort = toplevel->getPublicProperty(second->toAtom(), core->internStringLatin1("viewPort"));
        x = core->atomToNumber(toplevel->getPublicProperty(viewPort, core->internStringLatin1("x")));
        width = core->atomToNumber(toplevel->getPublicProperty(viewPort, core->internStringLatin1("width")));
        Atom spaces = toplevel->getPublicProperty(second->toAtom(), core->internStringLatin1("colorSpaces"));
        spaceCount = core->atomToNumber(toplevel->getPublicProperty(spaces, core->internStringLatin1("length")));
    }).completed());
    EXPECT_EQ(x, 10);
    EXPECT_EQ(width, 100);
    EXPECT_EQ(spaceCount, 8);
    EXPECT_EQ(set(second, "viewPort", pondrak::nullObjectAtom).errorNumber, 2007);
    EXPECT_EQ(number(get(second, "depth")), -3);
    EXPECT_EQ(number(get(second, "videoWidth")), 0);

    ASSERT_TRUE(view.stageVideosChanged());
    StageVideoEntry* entry = view.stageVideoAt(1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->depth, -3);
    // Only entries with a plane attach: the first gets one, the second none.
    view.stageVideoAt(0)->hasPlane = true;
    view.updateStageVideo();
    EXPECT_FALSE(view.stageVideosChanged());
    EXPECT_EQ(entry->deviceRect.xmin, 10);
    EXPECT_EQ(entry->deviceRect.xmax, 110);
    EXPECT_EQ(entry->deviceRect.ymax, 70);
    EXPECT_EQ(log, (std::vector<std::string> { "attach 0 to 0", "detach 1" }));
    // Plane 0 refused the entry: it is drawn through the software path.
    EXPECT_EQ(view.firstVideoPlane(), 0);
    EXPECT_EQ(view.attachedStageVideoCount(), 2u);

    // An object that is no NetStream is taken and shows nothing; a camera needs the camera's
    // permission (3800 naming it) before anything else. Null detaches what the plane showed,
    // for the next frame.
    ScriptObject* first = nullptr;
    ASSERT_TRUE(core->runNative([&] { first = api::display::objectOfAtom(list->getUintProperty(0)); }).completed());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(callWith(first, "attachNetStream", stage->toAtom()).completed());
    pondrak::embed::Report refused = callWith(first, "attachCamera", stage->toAtom());
    EXPECT_EQ(refused.errorNumber, 3800);
    EXPECT_NE(refused.message.find("Camera"), std::string::npos) << refused.message;
    EXPECT_EQ(number(get(first, "videoWidth")), 0);
    EXPECT_TRUE(callWith(first, "attachNetStream", pondrak::nullObjectAtom).completed());
    EXPECT_FALSE(view.stageVideoAt(0)->hasPlane);
    EXPECT_TRUE(view.stageVideosChanged());
    // Even detaching a camera needs the camera's permission.
    EXPECT_EQ(callWith(first, "attachCamera", pondrak::nullObjectAtom).errorNumber, 3800);
    player->removeView(&view);
}

// A StageVideo's viewport, pan and zoom: each reads back as a new Rectangle or Point and lands
// in the view's entry, where only a change asks for the next frame's placement. Null is 2007
// naming the parameter ("rect", "pan", "zoom"), NaN or an infinity 2004, a negative viewport size
// 2004, and a value outside -8192..8191 (viewport, its size up to 8191), -1..1 (pan) or 1..16
// (zoom) 2006: a RangeError for content from version 13, an ArgumentError before.
// Colour-space indexes name the matrices and RGB, the full-range forms from 16, and nothing at 21.
TEST(StageVideoColorSpaces, IndexesNameTheMatricesAndTheirFullRangeForms)
{
    const struct {
        uint32_t index;
        const char* name;
    } cases[] = { { 0, "BT.601" }, { 3, "USFCC" }, { 5, "Unknown" }, { 6, "RGB" }, { 7, "Unknown" }, { 15, "Unknown" },
        { 16, "BT.601 full range" }, { 18, "SMP240M full range" }, { 20, "Custom full range" }, { 21, nullptr },
        { 22, "Unknown" }, { 0xFFFFFFFF, "Unknown" } };
    for (const auto& entry : cases) {
        const char* name = player::stageVideoColorSpaceName(entry.index);
        if (!entry.name)
            EXPECT_EQ(name, nullptr) << entry.index;
        else
            EXPECT_STREQ(name, entry.name) << entry.index;
    }
    std::vector<std::string> listed;
    for (uint32_t index : player::kStageVideoColorSpaces)
        listed.push_back(player::stageVideoColorSpaceName(index));
    EXPECT_EQ(listed, (std::vector<std::string> { "BT.601", "BT.601 full range", "BT.709", "BT.709 full range", "SMP240M",
                          "SMP240M full range", "USFCC", "USFCC full range" }));
}

TEST_F(PlayerStageVideo, ViewportPanAndZoomAreCheckedAndKeptInTheViewsEntry)
{
    ScriptObject* stage = makeStage();
    ASSERT_NE(stage, nullptr);
    std::vector<std::string> log;
    View view(*player, nullptr);
    auto client = std::make_unique<PlanesClient>(log);
    client->planes = 1;
    view.setViewClient(std::move(client));
    player->addView(&view);
    view.updateDisplay(false);
    ScriptObject* list = api::display::objectOfAtom(get(stage, "stageVideos"));
    ASSERT_NE(list, nullptr);
    ScriptObject* video = nullptr;
    ASSERT_TRUE(core->runNative([&] { video = api::display::objectOfAtom(list->getUintProperty(0)); }).completed());
    ASSERT_NE(video, nullptr);
    StageVideoEntry* entry = view.stageVideoAt(0);
    ASSERT_NE(entry, nullptr);

    // Sets the property to a new Point (x, y) or Rectangle (x, y, width, height), or to null
    // without values.
    auto setValue = [&](const char* property, const std::vector<double>& values) {
        return core->runNative([&] {
            Atom value = pondrak::nullObjectAtom;
            if (!values.empty()) {
                Atom argv[5] = { pondrak::nullObjectAtom };
                for (size_t i = 0; i < values.size() && i < 4; ++i)
                    argv[i + 1] = core->doubleToAtom(values[i]);
                api::display::ApiClass cls
                    = values.size() == 4 ? api::display::ApiClass::Rectangle : api::display::ApiClass::Point;
                value = core->events().apiClass(cls)->construct(int32_t(values.size()), argv);
            }
            core->toplevel()->setPublicProperty(video->toAtom(), core->internStringLatin1(property), value);
        });
    };
    auto readPoint = [&](const char* property) {
        std::pair<double, double> read;
        EXPECT_TRUE(core->runNative([&] {
            pondrak::Toplevel* toplevel = core->toplevel();
            Atom point = toplevel->getPublicProperty(video->toAtom(), core->internStringLatin1(property));
            read = { core->atomToNumber(toplevel->getPublicProperty(point, core->internStringLatin1("x"))),
                core->atomToNumber(toplevel->getPublicProperty(point, core->internStringLatin1("y"))) };
        }).completed());
        return read;
    };
    EXPECT_EQ(readPoint("pan"), std::make_pair(0.0, 0.0));
    EXPECT_EQ(readPoint("zoom"), std::make_pair(1.0, 1.0));

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* property;
        std::vector<double> values;
        int32_t version;
        // 0 when it is taken.
        int32_t error;
        const char* errorClass;
    };
    const Case cases[] = {
        { "pan", { -1, 1 }, 10, 0, "" },
        { "pan", { 0.25, -0.5 }, 13, 0, "" },
        { "zoom", { 16, 1 }, 13, 0, "" },
        { "zoom", { 2, 3.5 }, 10, 0, "" },
        { "viewPort", { -8192, 8191, 8191, 0 }, 13, 0, "" },
        { "viewPort", { 10, 20, 30.5, 40 }, 13, 0, "" },
        { "pan", {}, 13, 2007, "TypeError" },
        { "zoom", {}, 13, 2007, "TypeError" },
        { "viewPort", {}, 13, 2007, "TypeError" },
        { "pan", { nan, 0 }, 13, 2004, "ArgumentError" },
        { "pan", { 0, -inf }, 13, 2004, "ArgumentError" },
        { "zoom", { inf, 1 }, 13, 2004, "ArgumentError" },
        { "zoom", { 2, nan }, 10, 2004, "ArgumentError" },
        { "viewPort", { 0, 0, nan, 10 }, 13, 2004, "ArgumentError" },
        { "viewPort", { 0, 0, -1, 10 }, 13, 2004, "ArgumentError" },
        { "pan", { 1.01, 0 }, 13, 2006, "RangeError" },
        { "pan", { 0, -2 }, 12, 2006, "ArgumentError" },
        { "zoom", { 0.99, 1 }, 13, 2006, "RangeError" },
        { "zoom", { 1, 16.5 }, 13, 2006, "RangeError" },
        { "zoom", { 17, 1 }, 10, 2006, "ArgumentError" },
        { "viewPort", { -8193, 0, 10, 10 }, 13, 2006, "RangeError" },
        { "viewPort", { 0, 8192, 10, 10 }, 13, 2006, "RangeError" },
        { "viewPort", { 0, 0, 8192, 10 }, 12, 2006, "ArgumentError" },
    };
    // What the entry keeps of the property, in the order the script gives it.
    auto kept = [&](const char* property) -> std::vector<double> {
        std::string name = property;
        if (name == "viewPort") {
            const StageViewport& v = entry->viewport;
            return { v.left, v.top, v.right - v.left, v.bottom - v.top };
        }
        const StageVideoPoint& p = name == "pan" ? entry->pan : entry->zoom;
        return { p.x, p.y };
    };
    for (const Case& c : cases) {
        std::string what = std::string(c.property) + " version " + std::to_string(c.version) + " error "
            + std::to_string(c.error);
        player->setContentVersion(c.version);
        std::vector<double> before = kept(c.property);
        view.updateStageVideo();
        pondrak::embed::Report report = setValue(c.property, c.values);
        EXPECT_EQ(report.errorNumber, c.error) << what << ": " << report.message;
        if (c.error) {
            EXPECT_EQ(report.message.rfind(c.errorClass, 0), 0u) << what << ": " << report.message;
            if (c.error == 2007) {
                const char* named = std::string(c.property) == "viewPort" ? "rect" : c.property;
                EXPECT_NE(report.message.find(named), std::string::npos) << report.message;
            }
            // A refused value leaves the entry and the placement as they were.
            EXPECT_EQ(kept(c.property), before) << what;
            EXPECT_FALSE(view.stageVideosChanged()) << what;
            continue;
        }
        ASSERT_TRUE(report.completed()) << what << ": " << report.message;
        EXPECT_EQ(kept(c.property), c.values) << what;
        if (std::string(c.property) != "viewPort") {
            EXPECT_EQ(readPoint(c.property), std::make_pair(c.values[0], c.values[1])) << what;
        }
        EXPECT_TRUE(view.stageVideosChanged()) << what;
        // The same value again is no change.
        view.updateStageVideo();
        EXPECT_TRUE(setValue(c.property, c.values).completed()) << what;
        EXPECT_FALSE(view.stageVideosChanged()) << what;
    }
    player->removeView(&view);
}

// "stageVideoAvailability" goes to the stage when a display is attached, at the frame after a
// listener was added, and when the planes come or go; the reason is there from content version
// 20 on and the driver above 25.
TEST_F(PlayerStageVideo, TheStageReportsStageVideoAvailability)
{
    ScriptObject* stage = makeStage();
    ASSERT_NE(stage, nullptr);
    listen(stage, "stageVideoAvailability", "onStageVideoAvailability");
    player->setContentVersion(26);

    std::vector<std::string> log;
    View view(*player, nullptr);
    auto client = std::make_unique<PlanesClient>(log);
    PlanesClient* planes = client.get();
    view.setViewClient(std::move(client));
    player->addView(&view);
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> traced;
    };
    const Step steps[] = {
        { "attached", [&] { view.updateDisplay(false); }, { "available noError software" } },
        // The listener's request was answered by the attachment: nothing is due.
        { "next frame", [&] { view.updateStageVideo(); }, {} },
        // From version 26 the view offers its software plane when the display has none.
        { "planes gone, version 26",
            [&] {
                planes->planes = 0;
                view.updateStageVideo();
            },
            {} },
        { "planes gone, version 25",
            [&] {
                player->setContentVersion(25);
                view.updateStageVideo();
            },
            { "unavailable wModeIncompatible null" } },
        { "unchanged", [&] { view.updateStageVideo(); }, {} },
        { "a second listener",
            [&] {
                listen(stage, "stageVideoAvailability", "onFrame");
                view.updateStageVideo();
            },
            { "unavailable wModeIncompatible null", "frame 1 stageVideoAvailability" } },
        { "planes back, version 20",
            [&] {
                player->setContentVersion(20);
                planes->planes = 1;
                view.updateStageVideo();
            },
            { "available noError null", "frame 2 stageVideoAvailability" } },
        { "version 10",
            [&] {
                player->setContentVersion(10);
                planes->planes = 0;
                view.updateStageVideo();
            },
            { "unavailable null null", "frame 3 stageVideoAvailability" } },
    };
    for (const Step& step : steps) {
        platform.traceLines.clear();
        step.act();
        EXPECT_EQ(platform.traceLines, step.traced) << step.what;
    }
    player->removeView(&view);
}

} // namespace
} // namespace player::testing
