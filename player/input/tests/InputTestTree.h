/*
 * In-memory versions of the tree, scene, listener and host interfaces, letting input code run
 * without a real display list or player. A test adds nodes to a TreeScene, sets their public
 * fields to shape what input sees, and passes the scene and a TestHost to the code being tested.
 * The events that come out collect in a RecordingListener as short text lines, which the test
 * compares with an expected string. The scene owns the nodes, and they refer to each other weakly.
 */
#pragma once

#include "player/input/InputEvents.h"
#include "player/input/InputTree.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace inputtest {

using namespace player::input;

// A node of a fixed display tree: a name, a parent, a box in stage twips that hit testing uses, and
// the properties input reads.
class TreeNode : public InputNode, public std::enable_shared_from_this<TreeNode> {
public:
    // Records the parent only; TreeScene::add also enters the node among the parent's children, so
    // a node made directly is missing from childNodes.
    TreeNode(std::string name, std::shared_ptr<TreeNode> parent)
        : name(std::move(name))
        , parent(parent)
    {
        // Starts with no offset or scaling, so local and parent coordinates agree until a test
        // changes the matrix.
        matrixValue.setIdentity();
    }
    InputNodePtr parentNode() const override { return parent.lock(); }
    bool hasDisplayObject() const override { return displayObject; }
    bool isOnStage() const override { return onStage; }
    bool isOnDisplayList() const override { return onList; }
    bool suppressesPointer() const override { return suppress; }
    bool doubleClickEnabled() const override { return doubleClicks; }
    bool trackAsMenu() const override { return menu; }
    int securityContext() const override { return context; }
    foundation::MATRIX matrix() const override { return matrixValue; }
    void setTranslation(foundation::SPOINT position) override
    {
        // Only the translation is replaced; any scale or rotation a test has set stays.
        matrixValue.tx = position.x;
        matrixValue.ty = position.y;
    }
    uint32_t dragFlags() const override { return flags; }
    void setDragFlags(uint32_t value) override { flags = value; }
    void setDropTarget(const InputNodePtr& node, const std::string& path) override
    {
        dropTarget = node;
        dropPath = path;
    }
    std::string legacyTargetPath() const override { return "/" + name; }
    Kind kind() const override { return nodeKind; }
    bool isVisible() const override { return visible; }
    std::vector<InputNodePtr> childNodes() const override
    {
        std::vector<InputNodePtr> list;
        // Children are weak references, so entries whose node is gone are passed over here and not
        // removed from the list.
        for (const auto& child : children)
            if (auto alive = child.lock())
                list.push_back(alive);
        return list;
    }
    int32_t tabIndex() const override { return tabIdx; }
    bool scriptFlag(const char* property, bool defaultValue) const override
    {
        // An unset property yields the caller's default, which lets a test tell "not set" from an
        // explicit false.
        auto it = properties.find(property);
        return it == properties.end() ? defaultValue : it->second;
    }
    bool actsAsButton() const override { return buttonLike; }
    bool isReadOnlyText() const override { return readOnly; }
    foundation::SRECT stagePixelBounds() const override { return pixels; }
    std::string debugName() const override { return name; }

    std::string name;
    // Weak, because a strong link would let a removed parent live on through its children;
    // parentNode then returns null, as it does for the root.
    std::weak_ptr<TreeNode> parent;
    // Read by hitTest only. Tab order and arrow tests set pixels instead, and the two are
    // independent.
    foundation::SRECT box { foundation::SRECT::empty() };
    foundation::MATRIX matrixValue {};
    bool displayObject { true };
    bool onStage { true };
    bool onList { true };
    bool suppress { false };
    bool doubleClicks { false };
    bool menu { false };
    bool interactive { true };
    int context { 0 };
    // Nodes can be hit from the start; code that clears this bit through setDragFlags also takes
    // the node out of hitTest.
    uint32_t flags { kHitTestableFlag };
    // A strong reference, so a recorded drop target outlives its removal from the scene until this
    // is overwritten.
    InputNodePtr dropTarget;
    std::string dropPath;
    Kind nodeKind { Kind::Other };
    bool visible { true };
    std::vector<std::weak_ptr<TreeNode>> children;
    int32_t tabIdx { -1 };
    std::map<std::string, bool> properties;
    bool buttonLike { false };
    bool readOnly { false };
    foundation::SRECT pixels { foundation::SRECT::empty() };
};

// A display list of TreeNodes: the last added interactive node whose box holds the point is hit.
class TreeScene : public InputScene {
public:
    // The root is not put in nodes, so find and hitTest do not return it; callers reach it through
    // rootNode.
    TreeScene() { root = std::make_shared<TreeNode>("stage", nullptr); }
    // A null parent means the root. The order of calls is also the stacking order, since hitTest
    // searches from the last node added. With the default empty box the node cannot be hit.
    std::shared_ptr<TreeNode> add(const std::string& name, const std::shared_ptr<TreeNode>& parent,
        foundation::SRECT box = foundation::SRECT::empty())
    {
        auto node = std::make_shared<TreeNode>(name, parent ? parent : root);
        node->box = box;
        (parent ? parent : root)->children.push_back(node);
        nodes.push_back(node);
        return node;
    }
    std::shared_ptr<TreeNode> find(const std::string& name)
    {
        for (auto& node : nodes)
            if (node->name == name)
                return node;
        return nullptr;
    }
    // Drops the scene's owning reference. The node is destroyed once no test variable, record or
    // other holder keeps it, and weak references to it then expire.
    void remove(const std::string& name)
    {
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i]->name == name)
                nodes.erase(nodes.begin() + static_cast<long>(i));
    }
    InputNodePtr hitTest(foundation::SPOINT p) override
    {
        // Counts calls, including those that find nothing, so a test can check how often input
        // searches the tree.
        ++hitTests;
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
            TreeNode& n = **it;
            if (!n.interactive || !(n.flags & kHitTestableFlag) || n.box.isEmpty())
                continue;
            // The far edges are outside: a box from 0 to 40 holds 39 but not 40, so touching boxes
            // never both claim a point.
            if (p.x >= n.box.xmin && p.x < n.box.xmax && p.y >= n.box.ymin && p.y < n.box.ymax)
                return *it;
        }
        return nullptr;
    }
    InputNodePtr rootNode() override { return root; }
    foundation::MATRIX deviceMatrix() const override { return device; }

    std::shared_ptr<TreeNode> root;
    std::vector<std::shared_ptr<TreeNode>> nodes;
    foundation::MATRIX device { identity() };
    int hitTests { 0 };

private:
    static foundation::MATRIX identity()
    {
        foundation::MATRIX m;
        m.setIdentity();
        return m;
    }
};

// Null gives an empty string, so expectations can name "no node" without a separate check.
inline std::string nameOf(const InputNodePtr& node)
{
    return node ? node->debugName() : std::string();
}

// Records every event as "type@target" (with "<related" and "#count" when set).
class RecordingListener : public InputListener {
public:
    bool dispatchPointerEvent(const PointerEventRecord& event, bool* defaultPrevented) override
    {
        std::string line = std::string(event.type) + "@" + nameOf(event.target);
        if (event.relatedObject)
            line += "<" + nameOf(event.relatedObject);
        if (event.clickCount)
            line += "#" + std::to_string(event.clickCount);
        // A phase is added last after a colon, giving for example "type@a<b#2:phase".
        if (event.phase)
            line += ":" + std::string(event.phase);
        log.push_back(line);
        records.push_back(event);
        *defaultPrevented = false;
        // Reports that a listener was found, so an EventEmitter sending here has anyListener set.
        return true;
    }
    std::string joined() const
    {
        std::string text;
        for (const std::string& line : log)
            text += (text.empty() ? "" : " ") + line;
        return text;
    }
    // Empties records together with log, so the same index keeps meaning the same event in both.
    // Tests call it between steps to see only what the next step produces.
    std::string take()
    {
        std::string text = joined();
        log.clear();
        records.clear();
        return text;
    }
    std::vector<std::string> log;
    std::vector<PointerEventRecord> records;
};

// Each answer comes from a public field, so a test can change the clock, version or lock between
// calls. The clock stands still unless the test moves now.
class TestHost : public InputHost {
public:
    bool paused() const override { return isPaused; }
    int contentVersion() const override { return version; }
    int apiLevel() const override { return api; }
    int32_t timerMilliseconds() const override { return now; }
    bool mouseLocked() const override { return locked; }
    void recordUserInput() override { ++inputs; }

    bool isPaused { false };
    int version { 16 };
    int api { 9 };
    int32_t now { 10000 };
    bool locked { false };
    int inputs { 0 };
};

// Takes two corners, while SRECT lists both x values first: box(0, 10, 40, 30) becomes { 0, 40,
// 10, 30 }.
inline foundation::SRECT box(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    return { x0, x1, y0, y1 };
}

} // namespace inputtest
