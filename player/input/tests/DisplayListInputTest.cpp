#include "player/input/DisplayListInput.h"
#include "player/input/GlobalToLocal.h"
#include "player/input/MouseDispatcher.h"

#include "movie/display/DisplayHost.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/SObject.h"

#include "InputTestTree.h"

#include <gtest/gtest.h>

using namespace player::input;
using movie::SObject;

namespace {

// A real display list with two script-placed nodes: root > a > b, each with a display object.
struct RealTree {
    RealTree()
    {
        root = player.mainDisplayList().root();
        a = add("a", root);
        b = add("b", a);
    }
    SObject* add(const char* name, SObject* parent)
    {
        SObject* node = player.createSObject();
        node->setName(name);
        foundation::MATRIX identity;
        identity.setIdentity();
        node->setMatrix(identity);
        objects.push_back(std::make_shared<movie::DisplayObject>());
        node->setDisplayObject(objects.back());
        player.insertChild(node, parent, 0, false);
        return node;
    }
    movie::DisplayPlayer player { nullptr, nullptr };
    DisplayListScene scene { player.mainDisplayList() };
    std::vector<std::shared_ptr<movie::DisplayObject>> objects;
    SObject* root;
    SObject* a;
    SObject* b;
};

} // namespace

TEST(InputDisplayList, AdaptersFollowTheRealTree)
{
    RealTree tree;
    InputNodePtr b = tree.scene.nodeFor(tree.b);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(tree.scene.nodeFor(tree.b), b); // one adapter per node
    EXPECT_EQ(b->parentNode(), tree.scene.nodeFor(tree.a));
    EXPECT_EQ(b->parentNode()->parentNode(), tree.scene.rootNode());
    EXPECT_EQ(tree.scene.rootNode()->parentNode(), nullptr);
    EXPECT_TRUE(b->hasDisplayObject());
    EXPECT_TRUE(b->isOnDisplayList());
    EXPECT_EQ(b->debugName(), "b");
    ASSERT_EQ(tree.scene.rootNode()->childNodes().size(), 1u);

    // Matrices come from the nodes: a is moved 100 twips right, so b's space starts there.
    foundation::MATRIX moved;
    moved.setIdentity();
    moved.tx = 100;
    tree.a->setMatrix(moved);
    foundation::SPOINT p { 150, 40 };
    globalToLocal(*b, &tree.scene, &p, false, 9);
    EXPECT_EQ(p, (foundation::SPOINT { 50, 40 }));

    // The drag writes only its own flag bits, and the translation marks the node.
    uint32_t before = tree.b->flags();
    b->setDragFlags(kDraggedFlag | kLockCenterFlag);
    EXPECT_TRUE(tree.b->hasFlag(kDraggedFlag));
    EXPECT_FALSE(tree.b->hasFlag(kHitTestableFlag));
    EXPECT_EQ(tree.b->flags() & ~(kDraggedFlag | kHitTestableFlag | kLockCenterFlag),
        before & ~(kDraggedFlag | kHitTestableFlag | kLockCenterFlag));
    b->setTranslation({ 7, 9 });
    EXPECT_EQ(tree.b->matrix().tx, 7);

    // Nodes without characters draw nothing: the hit test finds none, and mouse input falls to the root.
    EXPECT_EQ(tree.scene.hitTest({ 20, 20 }), nullptr);
    inputtest::TestHost host;
    inputtest::RecordingListener listener;
    MouseDispatcher mouse(host, listener);
    tree.objects.push_back(std::make_shared<movie::DisplayObject>());
    tree.root->setDisplayObject(tree.objects.back());
    mouse.dispatchMouseEvent(tree.scene, MouseInput::Move, 20, 20, 0);
    EXPECT_EQ(listener.log.size(), 1u);
    EXPECT_EQ(listener.records[0].target, tree.scene.rootNode());
}

TEST(InputDisplayList, RemovedNodesExpireTheirAdapters)
{
    RealTree tree;
    InputNodeRef weak = tree.scene.nodeFor(tree.b);
    ASSERT_FALSE(weak.expired());
    tree.objects.clear();
    ASSERT_TRUE(tree.player.removeObject(tree.b, false));
    tree.player.collectNodes();
    tree.scene.forgetDestroyed();
    EXPECT_TRUE(weak.expired());
}
