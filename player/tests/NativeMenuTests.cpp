// NativeMenu and NativeMenuItem: the menu's items in order and the items' menus, submenus and
// their parents, the index and membership refusals, copies, and clones.

#include "api/display/EventSystem.h"
#include "player/tests/ScriptCallTest.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace player::testing
