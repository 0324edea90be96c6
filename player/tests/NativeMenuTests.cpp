// NativeMenu and NativeMenuItem: the menu's items in order and the items' menus, submenus and
// their parents, the index, membership and cycle refusals, copies, and clones; the events of
// the platform's reports and of key equivalents, in order; context menus, their selection and
// their events.

#include "api/display/EventSystem.h"
#include "player/core/CorePlayer.h"
#include "player/library/menus/MenuEvents.h"
#include "player/library/menus/MenuObjects.h"
#include "player/tests/ScriptCallTest.h"
#include "player/tests/TestScripts.h"
#include "vm/library/Array/ArrayNatives.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace player::testing {
namespace {

using api::display::ApiClass;
using pondrak::Atom;

class NativeMenus : public ScriptCallTest {
protected:
    Atom item(const char* label, const char* name = nullptr)
    {
        Atom made = make(ApiClass::NativeMenuItem, { text(label) });
        if (name)
            set(made, "name", text(name));
        return made;
    }
    // The labels of the menu's items in order.
    std::vector<std::string> labels(Atom menu)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < int32_t(number(get(menu, "numItems"))); ++i)
            out.push_back(string(get(call(menu, "getItemAt", { core->intToAtom(i) }), "label")));
        return out;
    }

    // The following run within a script entry, with the test scripts loaded.
    void listen(Atom dispatcher, const char* type, const char* function)
    {
        core->events().addListener(api::display::objectOfAtom(dispatcher), core->internStringLatin1(type),
            scripts.function(core, function), false, 0, false);
    }
    // Starts a new log of what the listeners see.
    void clearLog()
    {
        Atom argv[] = { pondrak::nullObjectAtom };
        scripts.assign(core, "menuLog", core->toplevel()->builtinClass(pondrak::BuiltinClassId::Array)->construct(0, argv));
    }
    // The log as "type:name" words, the objects named by the map (ContextMenuEvent entries
    // come in threes: "type:mouse target:owner").
    std::string log(const std::map<Atom, std::string>& names)
    {
        auto* entries = static_cast<pondrak::ArrayObject*>(api::display::objectOfAtom(scripts.value(core, "menuLog")));
        std::string out;
        auto nameOf = [&](Atom value) {
            auto found = names.find(value);
            return found == names.end() ? std::string(value == pondrak::nullObjectAtom ? "null" : "?") : found->second;
        };
        for (uint32_t i = 0; i < entries->get_length();) {
            std::string type = string(entries->getUintProperty(i++));
            out += (out.empty() ? "" : " ") + type + ":" + nameOf(entries->getUintProperty(i++));
            if (type == "menuSelect" || type == "menuItemSelect")
                out += ":" + nameOf(entries->getUintProperty(i++));
        }
        return out;
    }
    // A plain keyboard-event-like object: its character code and the modifiers held.
    Atom key(uint32_t charCode, bool ctrl, bool alt = false, bool shift = false)
    {
        Atom argv[] = { pondrak::nullObjectAtom };
        Atom event = core->toplevel()->builtinClass(pondrak::BuiltinClassId::Object)->construct(0, argv);
        set(event, "charCode", core->uintToAtom(charCode));
        set(event, "keyCode", core->uintToAtom(charCode >= 'a' && charCode <= 'z' ? charCode - 32 : charCode));
        set(event, "ctrlKey", ctrl ? pondrak::trueAtom : pondrak::falseAtom);
        set(event, "altKey", alt ? pondrak::trueAtom : pondrak::falseAtom);
        set(event, "shiftKey", shift ? pondrak::trueAtom : pondrak::falseAtom);
        return event;
    }

    PlayerTestScripts scripts;
};

TEST_F(NativeMenus, ItemsKeepTheirOrderAndTheirMenu)
{
    EXPECT_EQ(errorOf([&] {
        EXPECT_FALSE(boolean(get(core->events().apiClass(ApiClass::NativeMenu)->toAtom(), "isSupported")));
        Atom menu = make(ApiClass::NativeMenu, {});
        Atom copy = item("Copy", "copy");
        Atom paste = item("Paste", "paste");
        Atom cut = item("Cut", "cut");
        EXPECT_EQ(call(menu, "addItem", { copy }), copy);
        call(menu, "addItem", { paste });
        call(menu, "addItemAt", { cut, core->intToAtom(0) });
        EXPECT_EQ(labels(menu), (std::vector<std::string> { "Cut", "Copy", "Paste" }));
        EXPECT_EQ(get(copy, "menu"), menu);
        EXPECT_EQ(call(menu, "getItemByName", { text("paste") }), paste);
        EXPECT_EQ(call(menu, "getItemByName", { text("none") }), pondrak::nullObjectAtom);
        EXPECT_EQ(number(call(menu, "getItemIndex", { paste })), 2);
        call(menu, "setItemIndex", { paste, core->intToAtom(0) });
        EXPECT_EQ(labels(menu), (std::vector<std::string> { "Paste", "Cut", "Copy" }));
        EXPECT_EQ(call(menu, "removeItem", { cut }), cut);
        EXPECT_EQ(get(cut, "menu"), pondrak::nullObjectAtom);
        EXPECT_FALSE(boolean(call(menu, "containsItem", { cut })));
        EXPECT_EQ(labels(menu), (std::vector<std::string> { "Paste", "Copy" }));

        // items is a copy; setting it replaces every item.
        Atom items = get(menu, "items");
        call(items, "pop");
        EXPECT_EQ(number(get(menu, "numItems")), 2);
        set(menu, "items", items);
        EXPECT_EQ(labels(menu), (std::vector<std::string> { "Paste" }));
        EXPECT_EQ(get(copy, "menu"), pondrak::nullObjectAtom);
        call(menu, "removeAllItems");
        EXPECT_EQ(number(get(menu, "numItems")), 0);
        EXPECT_EQ(get(paste, "menu"), pondrak::nullObjectAtom);
    }),
        0)
        << lastMessage;
}

// Submenus: the item that opens one is made with its label, and the submenu's parent is that
// item's menu for as long as the item is in it.
TEST_F(NativeMenus, SubmenusKnowTheirParent)
{
    EXPECT_EQ(errorOf([&] {
        Atom menu = make(ApiClass::NativeMenu, {});
        Atom edit = make(ApiClass::NativeMenu, {});
        Atom opener = call(menu, "addSubmenu", { edit, text("Edit") });
        EXPECT_EQ(string(get(opener, "label")), "Edit");
        EXPECT_EQ(get(opener, "submenu"), edit);
        EXPECT_EQ(get(edit, "parent"), menu);
        call(menu, "removeItem", { opener });
        EXPECT_EQ(get(edit, "parent"), pondrak::nullObjectAtom);
        call(menu, "addItem", { opener });
        EXPECT_EQ(get(edit, "parent"), menu);
        set(opener, "submenu", pondrak::nullObjectAtom);
        EXPECT_EQ(get(edit, "parent"), pondrak::nullObjectAtom);
    }),
        0)
        << lastMessage;
}

// Indexes outside the items, null items and items of another menu are refused.
TEST_F(NativeMenus, BadIndexesAndItemsAreRefused)
{
    Atom menu = pondrak::nullObjectAtom;
    Atom other = pondrak::nullObjectAtom;
    Atom held = pondrak::nullObjectAtom;
    ASSERT_EQ(errorOf([&] {
        menu = make(ApiClass::NativeMenu, {});
        other = make(ApiClass::NativeMenu, {});
        held = item("Held");
        call(other, "addItem", { held });
        call(menu, "addItem", { item("One") });
    }),
        0)
        << lastMessage;
    struct Case {
        const char* method;
        int kind; // 0: index only, 1: a new item and the index, 2: null item, 3: the other menu's item
        int32_t index;
        int32_t error;
    };
    const Case cases[] = {
        { "getItemAt", 0, 1, 2006 },
        { "getItemAt", 0, -1, 2006 },
        { "removeItemAt", 0, 1, 2006 },
        { "addItemAt", 1, 2, 2006 },
        { "addItemAt", 1, -1, 2006 },
        { "addItemAt", 2, 0, 2007 },
        { "addItemAt", 3, 0, 2004 },
        { "setItemIndex", 3, 0, 2004 },
    };
    for (const Case& c : cases) {
        int32_t error = errorOf([&] {
            Atom index = core->intToAtom(c.index);
            if (c.kind == 0)
                call(menu, c.method, { index });
            else if (c.kind == 1)
                call(menu, c.method, { item("New"), index });
            else
                call(menu, c.method, { c.kind == 2 ? pondrak::nullObjectAtom : held, index });
        });
        EXPECT_EQ(error, c.error) << c.method << " " << c.kind << " " << c.index << ": " << lastMessage;
    }
    EXPECT_EQ(errorOf([&] { EXPECT_EQ(labels(menu), (std::vector<std::string> { "One" })); }), 0);

    // An items list with anything but items is refused as addItem would refuse it.
    EXPECT_EQ(errorOf([&] {
        Atom argv[] = { pondrak::nullObjectAtom };
        Atom list = core->toplevel()->builtinClass(pondrak::BuiltinClassId::Array)->construct(0, argv);
        call(list, "push", { item("Two"), make(ApiClass::NativeMenu, {}) });
        set(menu, "items", list);
    }),
        1034)
        << lastMessage;
}

// A new item is enabled, unchecked, without a mnemonic, and its key equivalent goes with
// Control; a clone copies everything but the menu, and clones the submenu.
TEST_F(NativeMenus, ItemDefaultsAndClones)
{
    EXPECT_EQ(errorOf([&] {
        Atom save = item("Save", "save");
        EXPECT_TRUE(boolean(get(save, "enabled")));
        EXPECT_FALSE(boolean(get(save, "checked")));
        EXPECT_FALSE(boolean(get(save, "isSeparator")));
        EXPECT_EQ(number(get(save, "mnemonicIndex")), -1);
        EXPECT_EQ(string(get(save, "keyEquivalent")), "");
        EXPECT_EQ(string(get(save, "keyEquivalentModifiers")), "17");
        Atom separator = make(ApiClass::NativeMenuItem, { text(""), pondrak::trueAtom });
        EXPECT_TRUE(boolean(get(separator, "isSeparator")));

        set(save, "keyEquivalent", text("s"));
        set(save, "checked", pondrak::trueAtom);
        set(save, "data", core->intToAtom(7));
        Atom sub = make(ApiClass::NativeMenu, {});
        call(sub, "addItem", { item("Inner") });
        set(save, "submenu", sub);
        Atom menu = make(ApiClass::NativeMenu, {});
        call(menu, "addItem", { save });
        Atom copy = call(save, "clone");
        EXPECT_NE(copy, save);
        EXPECT_EQ(string(get(copy, "label")), "Save");
        EXPECT_EQ(string(get(copy, "name")), "save");
        EXPECT_EQ(string(get(copy, "keyEquivalent")), "s");
        EXPECT_TRUE(boolean(get(copy, "checked")));
        EXPECT_EQ(number(get(copy, "data")), 7);
        EXPECT_EQ(get(copy, "menu"), pondrak::nullObjectAtom);
        EXPECT_NE(get(copy, "submenu"), sub);
        EXPECT_EQ(labels(get(copy, "submenu")), (std::vector<std::string> { "Inner" }));
        Atom menuCopy = call(menu, "clone");
        EXPECT_EQ(labels(menuCopy), (std::vector<std::string> { "Save" }));
        EXPECT_NE(call(menuCopy, "getItemAt", { core->intToAtom(0) }), save);
    }),
        0)
        << lastMessage;
}

// Each menu and item stands on its platform peer from construction: the menu's peer keeps
// the menu and names it as its parent, and answers as this device's menus do (no items,
// nothing shown); the item's peer keeps the item. Context menus and their items inherit them.
TEST_F(NativeMenus, MenusAndItemsStandOnTheirPlatformPeers)
{
    EXPECT_EQ(errorOf([&] {
        for (ApiClass kind : { ApiClass::NativeMenu, ApiClass::ContextMenu }) {
            auto* menu = dynamic_cast<MenuObject*>(api::display::objectOfAtom(make(kind, {})));
            ASSERT_NE(menu, nullptr);
            foundation::PlatformMenu* peer = menu->platformMenu();
            ASSERT_NE(peer, nullptr);
            EXPECT_EQ(peer->getMenu(), menu);
            EXPECT_EQ(peer->parent(), menu);
            EXPECT_EQ(peer->itemCount(), 0);
            EXPECT_FALSE(peer->display(10, 20));
            EXPECT_EQ(menu->platformMenu(), peer) << "made once";
        }
        Atom made[] = { item("Open"), make(ApiClass::ContextMenuItem, { text("Zoom") }) };
        for (Atom value : made) {
            auto* item = dynamic_cast<MenuItemObject*>(api::display::objectOfAtom(value));
            ASSERT_NE(item, nullptr);
            ASSERT_NE(item->platformItem(), nullptr);
            EXPECT_EQ(item->platformItem()->getItem(), item);
        }
    }),
        0)
        << lastMessage;
}

// A platform selection reaches the script item through its peer, with the player's flag of
// a user's choice set while the item dispatches and clear afterwards. An item whose peer no
// longer holds it hears nothing.
TEST_F(NativeMenus, SelectionsPassThroughThePeerWithTheUsersFlag)
{
    scripts.load(core);
    // Notes the player's flag each time an item is dispatched to, then hands the call on.
    struct FlagWatch final : foundation::MenuItemHost {
        bool hasScriptCore(CorePlayer* p) override { return inner->hasScriptCore(p); }
        void setUserDispatchFlag(CorePlayer* p, bool set) override { inner->setUserDispatchFlag(p, set); }
        int32_t dispatchToItem(CorePlayer* p, grumel::RCObject* item, int32_t selection) override
        {
            seen.push_back(p->isDispatchingMenuItem());
            return inner->dispatchToItem(p, item, selection);
        }
        foundation::MenuItemHost* inner { foundation::MenuItemHost::installed() };
        std::vector<bool> seen;
    } watch;
    ASSERT_NE(watch.inner, nullptr);
    foundation::MenuItemHost::install(&watch);
    EXPECT_EQ(errorOf([&] {
        Atom menu = make(ApiClass::NativeMenu, {});
        Atom chosen = item("Open", "open");
        call(menu, "addItem", { chosen });
        std::map<Atom, std::string> names { { menu, "menu" }, { chosen, "open" } };
        listen(chosen, "select", "onMenuEvent");
        listen(menu, "select", "onMenuEvent");
        clearLog();
        EXPECT_FALSE(reportMenuItemSelected(*core, api::display::objectOfAtom(chosen)));
        EXPECT_EQ(log(names), "select:open select:menu");
        EXPECT_EQ(watch.seen, std::vector<bool> { true });
        EXPECT_FALSE(player->isDispatchingMenuItem());

        auto* object = dynamic_cast<MenuItemObject*>(api::display::objectOfAtom(chosen));
        object->platformItem()->setItem(nullptr);
        clearLog();
        EXPECT_FALSE(reportMenuItemSelected(*core, object));
        EXPECT_EQ(log(names), "");
        EXPECT_FALSE(player->isDispatchingMenuItem());
        object->platformItem()->setItem(object);
    }),
        0)
        << lastMessage;
    foundation::MenuItemHost::install(watch.inner);
}

// The events of the platform's reports and of key equivalents, in order. The menu "file" holds
// "open" and the opener of the submenu "edit", which holds "copy" (Control+C), "paste"
// (Control+Shift+V: an upper-case key equivalent asks for Shift), "cut" (disabled, Control+X),
// a separator and "quiet" (no listeners). Every object but "quiet" logs what it hears.
TEST_F(NativeMenus, EventsFollowTheItemsAndKeysInOrder)
{
    scripts.load(core);
    struct Case {
        const char* what;
        std::function<Atom(const std::map<std::string, Atom>&)> action;
        const char* events;
        Atom result;
    };
    auto report = [&](bool (*entry)(PlayerAvmCore&, pondrak::ScriptObject*), const char* name) {
        return [&, entry, name](const std::map<std::string, Atom>& objects) {
            return entry(*core, api::display::objectOfAtom(objects.at(name))) ? pondrak::trueAtom : pondrak::falseAtom;
        };
    };
    auto perform = [&](const char* target, const char* method, uint32_t charCode, bool ctrl, bool shift = false) {
        return [&, target, method, charCode, ctrl, shift](const std::map<std::string, Atom>& objects) {
            return call(objects.at(target), method, { key(charCode, ctrl, false, shift) });
        };
    };
    const Case cases[] = {
        { "an item chosen: the item, its menu, the menu above", report(reportMenuItemSelected, "copy"),
            "select:copy select:edit select:file", pondrak::falseAtom },
        { "an item without listeners still reaches its menus", report(reportMenuItemSelected, "quiet"),
            "select:edit select:file", pondrak::falseAtom },
        { "an item of the top menu", report(reportMenuItemSelected, "open"), "select:open select:file",
            pondrak::falseAtom },
        { "preparing: the menu, then its items in order", report(reportMenuPreparing, "file"),
            "preparing:file preparing:open preparing:opener", pondrak::falseAtom },
        { "displaying of the submenu: its own items only", report(reportMenuDisplaying, "edit"),
            "displaying:edit displaying:copy displaying:paste displaying:cut", pondrak::falseAtom },
        { "Control+C from the top menu: preparing, then the item's selection",
            perform("file", "performKeyEquivalent", 'c', true),
            "preparing:file preparing:open preparing:opener select:copy select:edit select:file", pondrak::trueAtom },
        { "Control+Shift+V chooses the upper-case key equivalent", perform("edit", "performKeyEquivalent", 'V', true, true),
            "preparing:edit preparing:copy preparing:paste preparing:cut select:paste select:edit select:file",
            pondrak::trueAtom },
        { "Control+V without Shift chooses nothing", perform("edit", "performKeyEquivalent", 'v', true),
            "preparing:edit preparing:copy preparing:paste preparing:cut", pondrak::falseAtom },
        { "C without Control chooses nothing", perform("copy", "performKeyEquivalent", 'c', false), "",
            pondrak::falseAtom },
        { "a disabled item does not answer its key", perform("cut", "performKeyEquivalent", 'x', true), "",
            pondrak::falseAtom },
        { "the item answers its own key", perform("copy", "performKeyEquivalent", 'C', true),
            "select:copy select:edit select:file", pondrak::trueAtom },
        { "willPerform looks into submenus and dispatches nothing", perform("file", "willPerformKeyEquivalent", 'c', true),
            "", pondrak::trueAtom },
        { "willPerform of another key", perform("file", "willPerformKeyEquivalent", 'q', true), "", pondrak::falseAtom },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf([&] {
            std::map<std::string, Atom> objects;
            objects["file"] = make(ApiClass::NativeMenu, {});
            objects["edit"] = make(ApiClass::NativeMenu, {});
            for (const char* label : { "open", "copy", "paste", "cut", "quiet" })
                objects[label] = item(label, label);
            call(objects["file"], "addItem", { objects["open"] });
            objects["opener"] = call(objects["file"], "addSubmenu", { objects["edit"], text("Edit") });
            for (const char* label : { "copy", "paste", "cut" })
                call(objects["edit"], "addItem", { objects[label] });
            call(objects["edit"], "addItem", { make(ApiClass::NativeMenuItem, { text(""), pondrak::trueAtom }) });
            call(objects["edit"], "addItem", { objects["quiet"] });
            set(objects["copy"], "keyEquivalent", text("c"));
            set(objects["paste"], "keyEquivalent", text("V"));
            set(objects["cut"], "keyEquivalent", text("x"));
            set(objects["cut"], "enabled", pondrak::falseAtom);
            std::map<Atom, std::string> names;
            for (const auto& [name, object] : objects) {
                names[object] = name;
                if (name == "quiet")
                    continue;
                for (const char* type : { "select", "preparing", "displaying" })
                    listen(object, type, "onMenuEvent");
            }
            clearLog();
            EXPECT_EQ(c.action(objects), c.result) << c.what;
            EXPECT_EQ(log(names), c.events) << c.what;
        }),
            0)
            << c.what << ": " << lastMessage;
    }
}

// A listener that stops the event keeps it from the menus above (or, on a menu, from its
// items), though the other listeners of its own object still hear it; the events cannot be
// cancelled; a listener's error is reported and the event goes on.
TEST_F(NativeMenus, ListenersStopPreventAndFail)
{
    scripts.load(core);
    EXPECT_EQ(errorOf([&] {
        Atom top = make(ApiClass::NativeMenu, {});
        Atom sub = make(ApiClass::NativeMenu, {});
        Atom save = item("Save", "save");
        Atom opener = call(top, "addSubmenu", { sub, text("File") });
        call(sub, "addItem", { save });
        std::map<Atom, std::string> names { { top, "top" }, { sub, "sub" }, { save, "save" }, { opener, "opener" } };
        auto dispatch = [&](bool (*entry)(PlayerAvmCore&, pondrak::ScriptObject*), Atom target) {
            clearLog();
            return entry(*core, api::display::objectOfAtom(target));
        };

        listen(save, "select", "onMenuEventStop");
        listen(sub, "select", "onMenuEvent");
        listen(top, "select", "onMenuEvent");
        EXPECT_FALSE(dispatch(reportMenuItemSelected, save));
        EXPECT_EQ(log(names), "select:save");

        core->events().removeListener(api::display::objectOfAtom(save), core->internStringLatin1("select"),
            scripts.function(core, "onMenuEventStop"), false);
        listen(sub, "select", "onMenuEventStop");
        EXPECT_FALSE(dispatch(reportMenuItemSelected, save));
        EXPECT_EQ(log(names), "select:sub select:sub");

        listen(top, "preparing", "onMenuEventStop");
        listen(opener, "preparing", "onMenuEvent");
        EXPECT_FALSE(dispatch(reportMenuPreparing, top));
        EXPECT_EQ(log(names), "preparing:top");

        // The events are not cancelable: preventing their default changes nothing.
        listen(top, "displaying", "onMenuEventPrevent");
        listen(opener, "displaying", "onMenuEventThrow");
        EXPECT_FALSE(dispatch(reportMenuDisplaying, top));
        EXPECT_EQ(log(names), "displaying:top displaying:opener");
    }),
        0)
        << lastMessage;
}

// A menu never becomes its own submenu, however the cycle would be closed: 2004, and the
// menus stay as they were (their clones end).
TEST_F(NativeMenus, SubmenuCyclesAreRefused)
{
    Atom top = pondrak::nullObjectAtom;
    Atom middle = pondrak::nullObjectAtom;
    Atom bottom = pondrak::nullObjectAtom;
    Atom loose = pondrak::nullObjectAtom;
    struct Case {
        const char* what;
        std::function<void()> action;
    };
    const Case cases[] = {
        { "a menu as its own submenu", [&] { call(top, "addSubmenu", { top, text("Self") }); } },
        { "the top menu under the bottom one", [&] { call(bottom, "addSubmenuAt", { top, core->intToAtom(0), text("Up") }); } },
        { "an item opening the top menu set into the bottom one", [&] {
              Atom opener = item("Up");
              set(opener, "submenu", top);
              call(bottom, "addItem", { opener });
          } },
        { "a submenu set on an item of the bottom menu", [&] { set(loose, "submenu", middle); } },
    };
    for (const Case& c : cases) {
        int32_t error = errorOf([&] {
            top = make(ApiClass::NativeMenu, {});
            middle = make(ApiClass::NativeMenu, {});
            bottom = make(ApiClass::NativeMenu, {});
            call(top, "addSubmenu", { middle, text("Middle") });
            call(middle, "addSubmenu", { bottom, text("Bottom") });
            loose = item("Loose");
            call(bottom, "addItem", { loose });
            c.action();
        });
        EXPECT_EQ(error, 2004) << c.what << ": " << lastMessage;
        EXPECT_EQ(errorOf([&] {
            EXPECT_EQ(labels(bottom), (std::vector<std::string> { "Loose" })) << c.what;
            EXPECT_EQ(get(loose, "submenu"), pondrak::nullObjectAtom) << c.what;
            EXPECT_EQ(labels(call(top, "clone")), (std::vector<std::string> { "Middle" })) << c.what;
        }),
            0)
            << c.what << ": " << lastMessage;
    }
}

// A context menu opened on a shape inside a sprite: "menuSelect" names the sprite (the nearest
// interactive object) and the owner, "displaying" follows, and a chosen item hears "select"
// and then "menuItemSelect" with the same two objects.
TEST_F(NativeMenus, ContextMenuSelectionNamesTheTargetAndOwner)
{
    scripts.load(core);
    EXPECT_EQ(errorOf([&] {
        Atom owner = make(ApiClass::Sprite, {});
        Atom inner = make(ApiClass::Sprite, {});
        Atom shape = make(ApiClass::Shape, {});
        call(owner, "addChild", { inner });
        call(inner, "addChild", { shape });
        Atom menu = make(ApiClass::ContextMenu, {});
        Atom zoom = make(ApiClass::ContextMenuItem, { text("Zoom") });
        set(menu, "customItems", call(get(menu, "customItems"), "concat", { zoom }));
        EXPECT_EQ(get(zoom, "menu"), menu);
        std::map<Atom, std::string> names { { owner, "owner" }, { inner, "inner" }, { shape, "shape" },
            { menu, "menu" }, { zoom, "zoom" } };
        listen(menu, "menuSelect", "onContextMenuEvent");
        listen(menu, "displaying", "onMenuEvent");
        listen(zoom, "displaying", "onMenuEvent");
        listen(zoom, "select", "onMenuEvent");
        listen(zoom, "menuItemSelect", "onContextMenuEvent");

        Atom argv[] = { pondrak::nullObjectAtom };
        Atom press = core->toplevel()->builtinClass(pondrak::BuiltinClassId::Object)->construct(0, argv);
        set(press, "target", shape);
        set(press, "currentTarget", owner);
        clearLog();
        EXPECT_TRUE(boolean(call(menu, "dispatchContextMenuSelect", { press })));
        EXPECT_EQ(log(names), "menuSelect:inner:owner displaying:menu displaying:zoom");

        clearLog();
        EXPECT_FALSE(reportMenuItemSelected(*core, api::display::objectOfAtom(zoom)));
        EXPECT_EQ(log(names), "select:zoom menuItemSelect:inner:owner");

        // A plain native menu item hears no "menuItemSelect".
        Atom plain = item("Plain");
        names[plain] = "plain";
        call(menu, "addItem", { plain });
        listen(plain, "menuItemSelect", "onContextMenuEvent");
        clearLog();
        reportMenuItemSelected(*core, api::display::objectOfAtom(plain));
        EXPECT_EQ(log(names), "");
    }),
        0)
        << lastMessage;
}

// A context menu's defaults and clone, its items' caption and flags, and the event's copy.
TEST_F(NativeMenus, ContextMenusAndTheirItems)
{
    EXPECT_EQ(errorOf([&] {
        EXPECT_FALSE(boolean(get(core->events().apiClass(ApiClass::ContextMenu)->toAtom(), "isSupported")));
        Atom menu = make(ApiClass::ContextMenu, {});
        Atom builtIn = get(menu, "builtInItems");
        const char* choices[] = { "forwardAndBack", "loop", "play", "print", "quality", "rewind", "save", "zoom" };
        for (const char* name : choices)
            EXPECT_TRUE(boolean(get(builtIn, name))) << name;
        call(menu, "hideBuiltInItems");
        for (const char* name : choices)
            EXPECT_FALSE(boolean(get(builtIn, name))) << name;
        Atom clipboard = get(menu, "clipboardItems");
        if (clipboard != pondrak::nullObjectAtom) {
            EXPECT_FALSE(boolean(get(clipboard, "paste")));
            EXPECT_TRUE(boolean(get(clipboard, "selectAll")));
        }

        Atom item = make(ApiClass::ContextMenuItem, { text("Rotate"), pondrak::trueAtom, pondrak::falseAtom });
        EXPECT_EQ(string(get(item, "caption")), "Rotate");
        EXPECT_EQ(string(get(item, "label")), "Rotate");
        EXPECT_TRUE(boolean(get(item, "separatorBefore")));
        EXPECT_FALSE(boolean(get(item, "enabled")));
        EXPECT_TRUE(boolean(get(item, "visible")));
        set(item, "caption", text("Turn"));
        set(item, "name", text("turn"));
        EXPECT_EQ(string(call(item, "toString")), "[ContextMenuItem name=\"turn\" caption=\"Turn\"]");
        EXPECT_EQ(string(call(make(ApiClass::NativeMenuItem, { text("Open") }), "toString")),
            "[NativeMenuItem name=null label=\"Open\"]");
        call(menu, "addItem", { item });
        set(menu, "clipboardMenu", pondrak::trueAtom);

        Atom copy = call(menu, "clone");
        EXPECT_TRUE(core->events().isInstanceOf(api::display::objectOfAtom(copy), ApiClass::ContextMenu));
        EXPECT_TRUE(boolean(get(copy, "clipboardMenu")));
        EXPECT_NE(get(copy, "builtInItems"), builtIn);
        EXPECT_FALSE(boolean(get(get(copy, "builtInItems"), "play")));
        Atom itemCopy = call(copy, "getItemAt", { core->intToAtom(0) });
        EXPECT_NE(itemCopy, item);
        EXPECT_TRUE(core->events().isInstanceOf(api::display::objectOfAtom(itemCopy), ApiClass::ContextMenuItem));
        EXPECT_EQ(string(get(itemCopy, "caption")), "Turn");
        EXPECT_TRUE(boolean(get(itemCopy, "separatorBefore")));
        EXPECT_FALSE(boolean(get(itemCopy, "enabled")));

        Atom owner = make(ApiClass::Sprite, {});
        Atom event = make(ApiClass::ContextMenuEvent, { text("menuSelect"), pondrak::falseAtom, pondrak::falseAtom, owner, owner });
        set(event, "isMouseTargetInaccessible", pondrak::trueAtom);
        Atom eventCopy = call(event, "clone");
        EXPECT_EQ(get(eventCopy, "mouseTarget"), owner);
        EXPECT_EQ(get(eventCopy, "contextMenuOwner"), owner);
        EXPECT_TRUE(boolean(get(eventCopy, "isMouseTargetInaccessible")));
        EXPECT_EQ(string(call(make(ApiClass::ContextMenuEvent, { text("menuItemSelect") }), "toString")),
            "[ContextMenuEvent type=\"menuItemSelect\" bubbles=false cancelable=false eventPhase=2 mouseTarget=null "
            "contextMenuOwner=null]");
    }),
        0)
        << lastMessage;
}

// Menus nested deeper than the machine stack goes: the walks down the submenus (key
// equivalents, clones) end with StackOverflowError instead of taking the process down.
TEST_F(NativeMenus, DeepSubmenusOverflowAsAScriptError)
{
    // Three menus 100,000 deep take seconds to build under the sanitizers, longer on a loaded
    // machine: the test is about the stack, so the script clock gets the longest limit a movie
    // may ask for.
    player->setScriptLimits(player->maxScriptRecursion(), 60000);
    for (const char* method : { "willPerformKeyEquivalent", "performKeyEquivalent", "clone" }) {
        int32_t error = errorOf([&] {
            Atom top = make(ApiClass::NativeMenu, {});
            Atom bottom = top;
            for (int32_t depth = 0; depth < 100000; ++depth) {
                Atom next = make(ApiClass::NativeMenu, {});
                call(bottom, "addSubmenu", { next, text("Deeper") });
                bottom = next;
            }
            if (std::string(method) == "clone")
                call(top, method);
            else
                call(top, method, { key('z', true) });
        });
        EXPECT_EQ(error, 1023) << method << ": " << lastMessage;
    }
}

} // namespace
} // namespace player::testing
