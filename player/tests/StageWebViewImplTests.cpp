// StageWebViewImpl, the sprite that stands for a web view in the display list: the back, menu
// and search keys go to the stage first and are kept from the page when a stage listener
// prevents them; other keys pass untouched; focus does not leave it by the tab key, and focus
// given to one of its children comes back to it.

#include "player/library/app/StageWebView.h"
#include "player/script/PlayerToplevel.h"
#include "player/tests/PlayerInputTest.h"
#include "player/tests/ScriptCallTest.h"
#include "player/tests/TestScripts.h"
#include "vm/library/Array/ArrayNatives.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace player::testing {
namespace {

using pondrak::Atom;

constexpr uint32_t kKeyBack = 0x01000016;
constexpr uint32_t kKeyMenu = 0x01000012;
constexpr uint32_t kKeySearch = 0x0100001F;

class StageWebViewImpls : public ScriptCallTest {
protected:
    void SetUp() override
    {
        ScriptCallTest::SetUp();
        scripts.load(core);
    }
    // The following run within a script entry.
    Atom made()
    {
        Atom found = PlayerToplevel(*core).getDefinition(
            core->systemDomainEnv(), core->internStringLatin1("glimt.media.StageWebViewImpl"), 1065);
        Atom argv[] = { pondrak::nullObjectAtom };
        return api::display::objectOfAtom(found)->construct(0, argv);
    }
    void clearLog() { scripts.clearEventLog(core); }
    // The types of the logged events.
    std::string log()
    {
        auto* entries = static_cast<pondrak::ArrayObject*>(api::display::objectOfAtom(scripts.value(core, "eventLog")));
        std::string out;
        for (uint32_t i = 0; i < entries->get_length(); ++i)
            out += (out.empty() ? "" : " ") + string(get(entries->getUintProperty(i), "type"));
        return out;
    }
    Atom keyEvent(const char* type, uint32_t code)
    {
        return make(api::display::ApiClass::KeyboardEvent,
            { text(type), pondrak::trueAtom, pondrak::trueAtom, core->uintToAtom(0), core->uintToAtom(code) });
    }
    Atom stage() { return core->stage()->toAtom(); }

    PlayerTestScripts scripts;
};

// keyDown of the three keys: the stage hears it first; a stage listener that prevents it keeps it
// from the page (the object's own event is prevented too), and either way it goes no further on
// the object; keyUp is sent on and stopped but never prevented; other keys pass untouched.
TEST_F(StageWebViewImpls, TheDevicesKeysGoToTheStageFirst)
{
    struct Case {
        const char* type;
        uint32_t code;
        bool stagePrevents;
        bool prevented;
        const char* heard;
    };
    const Case cases[] = {
        { "keyDown", kKeyBack, true, true, "keyDown" },
        { "keyDown", kKeyBack, false, false, "keyDown" },
        { "keyDown", kKeyMenu, true, true, "keyDown" },
        { "keyDown", kKeySearch, false, false, "keyDown" },
        { "keyUp", kKeyMenu, true, false, "keyUp" },
        { "keyUp", kKeyBack, false, false, "keyUp" },
        // Any other key is left to the object's own listeners (the stage hears it bubble).
        { "keyDown", 65, false, false, "keyDown" },
        { "keyUp", 65, false, false, "keyUp" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.code) + (c.stagePrevents ? " prevented on the stage" : ""));
        bool prevented = false;
        std::string stageHeard, objectHeard;
        ASSERT_EQ(errorOf([&] {
            Atom view = made();
            call(stage(), "addChild", { view });
            const char* stageListener = c.stagePrevents ? "onLoggedEventPrevent" : "onLoggedEvent";
            call(stage(), "addEventListener", { text(c.type), scripts.function(core, stageListener)->toAtom() });
            clearLog();
            Atom event = keyEvent(c.type, c.code);
            call(view, "dispatchEvent", { event });
            prevented = boolean(call(event, "isDefaultPrevented"));
            stageHeard = log();
            // The object's own listener, below the relay's priority, hears only keys not relayed.
            clearLog();
            call(view, "addEventListener", { text(c.type), scripts.function(core, "onLoggedEvent")->toAtom() });
            call(view, "dispatchEvent", { keyEvent(c.type, c.code) });
            objectHeard = log();
            call(stage(), "removeEventListener", { text(c.type), scripts.function(core, stageListener)->toAtom() });
            call(stage(), "removeChild", { view });
        }), 0) << lastMessage;
        bool relayed = c.code != 65;
        EXPECT_EQ(prevented, c.prevented);
        EXPECT_EQ(stageHeard, c.heard);
        EXPECT_EQ(objectHeard, relayed ? std::string(c.heard) : std::string(c.heard) + " " + c.heard);
    }
}

// Without a stage a relayed key is stopped and prevented; a null event is error 1009.
TEST_F(StageWebViewImpls, OffTheStageTheKeysAreKeptFromThePage)
{
    bool prevented = false;
    ASSERT_EQ(errorOf([&] {
        Atom view = made();
        Atom event = keyEvent("keyDown", kKeyBack);
        call(view, "dispatchEvent", { event });
        prevented = boolean(call(event, "isDefaultPrevented"));
    }), 0) << lastMessage;
    EXPECT_TRUE(prevented);
}

// The tab key never takes the focus away; the object is focusable by the tab key but has no
// focus rectangle.
TEST_F(StageWebViewImpls, FocusStaysOnTheWebView)
{
    bool tabPrevented = false;
    std::string settings;
    ASSERT_EQ(errorOf([&] {
        Atom view = made();
        call(stage(), "addChild", { view });
        settings = string(get(view, "focusRect")) + " " + string(get(view, "tabIndex")) + " " + string(get(view, "tabEnabled"));
        Atom tab = make(api::display::ApiClass::FocusEvent, { text("keyFocusChange"), pondrak::trueAtom, pondrak::trueAtom });
        call(view, "dispatchEvent", { tab });
        tabPrevented = boolean(call(tab, "isDefaultPrevented"));
        call(stage(), "removeChild", { view });
    }), 0) << lastMessage;
    EXPECT_EQ(settings, "false -1 true");
    EXPECT_TRUE(tabPrevented);
}

// A page's view tells focus arriving and leaving with a direction code: the StageWebView's
// FocusEvents carry it as the direction's name (1 "none", 2 "top", 3 "bottom", else null), and
// a FocusEvent made by a script has "none" and copies its direction in a clone.
class FocusTellingView final : public player::app::PlatformWebView {
public:
    void loadURL(const std::string&) override { }
    void loadString(const std::string&, const std::string&) override { }
    std::string location() const override { return {}; }
    std::string title() const override { return {}; }
};

TEST_F(StageWebViewImpls, TheViewsFocusEventsCarryTheirDirection)
{
    player::app::CoreWebViewClient* client = nullptr;
    player::app::setWebViewFactory([&](player::app::CoreWebViewClient& told) {
        client = &told;
        return std::make_unique<FocusTellingView>();
    });
    std::string heard;
    std::string made;
    ASSERT_EQ(errorOf([&] {
        Atom found = PlayerToplevel(*core).getDefinition(
            core->systemDomainEnv(), core->internStringLatin1("glimt.media.StageWebView"), 1065);
        Atom argv[] = { pondrak::nullObjectAtom };
        Atom view = api::display::objectOfAtom(found)->construct(0, argv);
        for (const char* type : { "focusIn", "focusOut" })
            call(view, "addEventListener", { text(type), scripts.function(core, "onLoggedEvent")->toAtom() });
        Atom byScript = make(api::display::ApiClass::FocusEvent, { text("focusIn") });
        made = string(get(byScript, "direction")) + " " + string(get(call(byScript, "clone", {}), "direction"));
    }), 0) << lastMessage;
    ASSERT_NE(client, nullptr);
    clearLog();
    client->focusIn(1);
    client->focusOut(2);
    client->focusIn(3);
    client->focusOut(0);
    ASSERT_EQ(errorOf([&] {
        auto* entries = static_cast<pondrak::ArrayObject*>(api::display::objectOfAtom(scripts.value(core, "eventLog")));
        for (uint32_t i = 0; i < entries->get_length(); ++i) {
            Atom event = entries->getUintProperty(i);
            heard += (heard.empty() ? "" : ", ") + string(get(event, "type")) + " " + string(get(event, "direction"));
        }
    }), 0) << lastMessage;
    player::app::setWebViewFactory({});
    EXPECT_EQ(made, "none none");
    EXPECT_EQ(heard, "focusIn none, focusOut top, focusIn bottom, focusOut null");
}

// The same object on the stage of a player with a view and its input, where the stage's focus
// is kept: focus given to a child of the object comes back to the object (the page keeps the
// keyboard); focus given to anything else goes there, the object hearing its focusOut once.
class StageWebViewImplFocus : public PlayerInputEndToEnd {
protected:
    Atom made()
    {
        Atom found = PlayerToplevel(*core).getDefinition(
            core->systemDomainEnv(), core->internStringLatin1("glimt.media.StageWebViewImpl"), 1065);
        Atom argv[] = { pondrak::nullObjectAtom };
        return api::display::objectOfAtom(found)->construct(0, argv);
    }
    Atom stage() { return core->stage()->toAtom(); }
    Atom focus() { return get(stage(), "focus"); }
};

TEST_F(StageWebViewImplFocus, FocusGivenToAChildComesBackToTheWebView)
{
    PlayerTestScripts scripts;
    Atom focusAfterChild = pondrak::undefinedAtom;
    Atom focusAfterOther = pondrak::undefinedAtom;
    Atom view = pondrak::undefinedAtom;
    Atom other = pondrak::undefinedAtom;
    std::string heardByTheView;
    scripts.load(core);
    ASSERT_EQ(errorOf([&] {
        view = made();
        Atom child = make(api::display::ApiClass::Sprite, {});
        other = make(api::display::ApiClass::Sprite, {});
        call(view, "addChild", { child });
        call(stage(), "addChild", { view });
        call(stage(), "addChild", { other });
        set(stage(), "focus", view);
        set(stage(), "focus", child);
        focusAfterChild = focus();
        call(view, "addEventListener", { text("focusOut"), scripts.function(core, "onLoggedEvent")->toAtom() });
        scripts.clearEventLog(core);
        set(stage(), "focus", other);
        focusAfterOther = focus();
        auto* entries = static_cast<pondrak::ArrayObject*>(api::display::objectOfAtom(scripts.value(core, "eventLog")));
        for (uint32_t i = 0; i < entries->get_length(); ++i)
            heardByTheView += (heardByTheView.empty() ? "" : " ") + string(get(entries->getUintProperty(i), "type"));
    }), 0) << lastMessage;
    EXPECT_EQ(focusAfterChild, view);
    EXPECT_EQ(focusAfterOther, other);
    EXPECT_EQ(heardByTheView, "focusOut");
}

} // namespace
} // namespace player::testing
