#include "TestSupport.h"
#include "foundation/process/PlatformMenu.h"
#include "gc/GCEnterScope.h"

#include <string>
#include <vector>

namespace foundation {
namespace {

// A script object as the peers see it: any reference-counted object.
class ScriptSide : public grumel::RCObject { };

struct RecordingHost final : MenuItemHost {
    bool scriptCore { true };
    bool flag { false };
    std::vector<std::string> calls;
    bool hasScriptCore(player::CorePlayer*) override { return scriptCore; }
    void setUserDispatchFlag(player::CorePlayer*, bool set) override
    {
        flag = set;
        calls.push_back(set ? "flag on" : "flag off");
    }
    int32_t dispatchToItem(player::CorePlayer*, grumel::RCObject*, int32_t selection) override
    {
        calls.push_back(std::string("dispatch ") + std::to_string(selection) + (flag ? " flagged" : ""));
        return selection + 1;
    }
};

class PlatformMenuTest : public HeapTest {
protected:
    void SetUp() override
    {
        HeapTest::SetUp();
        gc = std::make_unique<grumel::GC>(grumel::GCHeap::instance());
        scope = std::make_unique<grumel::GCEnterScope>(gc.get());
    }
    void TearDown() override
    {
        MenuItemHost::install(nullptr);
        scope.reset();
        gc.reset();
        HeapTest::TearDown();
    }

    std::unique_ptr<grumel::GC> gc;
    std::unique_ptr<grumel::GCEnterScope> scope;
};

// A menu peer made for its script menu keeps it, knows it as its parent, and answers every
// native menu query with nothing: this platform shows no menus.
TEST_F(PlatformMenuTest, AMenuPeerKeepsItsScriptMenuAndShowsNothing)
{
    auto* menu = new (gc.get()) ScriptSide;
    PlatformMenu* peer = PlatformMenu::create(menu);
    peer->setMenu(menu);
    EXPECT_EQ(peer->getMenu(), menu);
    EXPECT_EQ(peer->parent(), menu);
    EXPECT_EQ(menu->refCount(), 1u);
    EXPECT_EQ(peer->itemCount(), 0);
    EXPECT_EQ(peer->itemAt(0), nullptr);
    EXPECT_FALSE(peer->display(10, 10));
    EXPECT_EQ(peer->submenu(), nullptr);
    EXPECT_FALSE(peer->performKeyEquivalent(13));
    peer->setMenu(nullptr);
    EXPECT_EQ(menu->refCount(), 0u);
}

// An item peer hands a selection to its script item when the player has a script core; a
// dispatch the user started carries the player's flag, which is clear afterwards, also when
// nothing was handed on.
TEST_F(PlatformMenuTest, AnItemPeerHandsSelectionsToItsScriptItem)
{
    RecordingHost host;
    MenuItemHost::install(&host);
    PlatformMenuItem* peer = PlatformMenuItem::create(gc.get(), nullptr);
    EXPECT_EQ(peer->dispatch(false, 4), 0);
    auto* item = new (gc.get()) ScriptSide;
    peer->setItem(item);
    EXPECT_EQ(peer->getItem(), item);
    EXPECT_EQ(peer->dispatch(false, 4), 5);
    EXPECT_EQ(peer->dispatch(true, 7), 8);
    host.scriptCore = false;
    EXPECT_EQ(peer->dispatch(true, 9), 0);
    EXPECT_FALSE(host.flag);
    EXPECT_EQ(host.calls,
        (std::vector<std::string> { "dispatch 4", "flag on", "dispatch 7 flagged", "flag off", "flag on", "flag off" }));
}

} // namespace
} // namespace foundation
