#include "player/input/DisplayListInput.h"

#include "movie/SCharacter.h"
#include "movie/display/DisplayHost.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/SObject.h"

namespace player::input {

using movie::CharacterType;
using movie::SObject;

// One display node as input reads and drags it.
class SObjectInput : public InputNode {
public:
    SObjectInput(SObject& node, DisplayListScene& scene)
        : m_node(node.weak_from_this())
        , m_scene(scene)
    {
    }
    SObject* node() const
    {
        std::shared_ptr<SObject> alive = m_node.lock();
        return alive && !alive->isDestroyed() ? alive.get() : nullptr;
    }

    InputNodePtr parentNode() const override
    {
        SObject* n = node();
        return n ? m_scene.nodeFor(n->parent()) : nullptr;
    }
    bool hasDisplayObject() const override
    {
        SObject* n = node();
        return n && n->getDisplayObject();
    }
    bool isOnStage() const override
    {
        SObject* n = node();
        movie::DisplayObject* object = n ? n->getDisplayObject() : nullptr;
        return n && n->displayList() && (!object || object->onStage);
    }
    bool isOnDisplayList() const override
    {
        SObject* n = node();
        return n && n->displayList();
    }
    bool doubleClickEnabled() const override
    {
        SObject* n = node();
        movie::DisplayObject* object = n ? n->getDisplayObject() : nullptr;
        return object && object->doubleClickEnabled;
    }
    bool trackAsMenu() const override
    {
        SObject* n = node();
        return n && n->player().host().getScriptProperty(*n, "trackAsMenu", false);
    }
    foundation::MATRIX matrix() const override
    {
        SObject* n = node();
        if (n)
            return n->matrix();
        foundation::MATRIX identity;
        identity.setIdentity();
        return identity;
    }
    void setTranslation(foundation::SPOINT position) override
    {
        SObject* n = node();
        if (!n)
            return;
        foundation::MATRIX& m = n->matrixForUpdate();
        m.tx = position.x;
        m.ty = position.y;
        n->markDirty(SObject::changedFlag);
    }
    uint32_t dragFlags() const override
    {
        SObject* n = node();
        return n ? n->flags() : 0;
    }
    void setDragFlags(uint32_t flags) override
    {
        SObject* n = node();
        if (!n)
            return;
        // Only the bits the drag owns change; the hit cache must not answer for the old ones.
        constexpr uint32_t owned = kDraggedFlag | kHitTestableFlag | kLockCenterFlag;
        n->setFlagsTo((n->flags() & ~owned) | (flags & owned));
        m_scene.list().resetHitCache();
    }
    Kind kind() const override
    {
        SObject* n = node();
        if (!n)
            return Kind::Other;
        switch (static_cast<CharacterType>(n->characterType())) {
        case CharacterType::Button:
            return Kind::Button;
        case CharacterType::Sprite:
            return Kind::Sprite;
        case CharacterType::MovieRoot:
            return Kind::MovieRoot;
        case CharacterType::EditText:
            return Kind::TextField;
        case CharacterType::TextLine:
            return Kind::TextLine;
        default:
            return Kind::Other;
        }
    }
    bool isVisible() const override
    {
        SObject* n = node();
        return n && n->isVisible();
    }
    std::vector<InputNodePtr> childNodes() const override
    {
        std::vector<InputNodePtr> children;
        SObject* n = node();
        for (SObject* child = n ? n->firstChild() : nullptr; child; child = child->nextSibling())
            children.push_back(m_scene.nodeFor(child));
        return children;
    }
    int32_t tabIndex() const override
    {
        SObject* n = node();
        return n ? n->aux().tabIndex : -1;
    }
    bool actsAsButton() const override
    {
        SObject* n = node();
        return n && n->player().host().actsAsButton(*n);
    }
    std::string debugName() const override
    {
        SObject* n = node();
        return n ? n->name() : std::string();
    }

private:
    std::weak_ptr<SObject> m_node;
    DisplayListScene& m_scene;
};

DisplayListScene::DisplayListScene(movie::DisplayList& list, int hitKind)
    : m_list(list)
    , m_hitKind(hitKind)
{
}

DisplayListScene::~DisplayListScene() = default;

InputNodePtr DisplayListScene::hitTest(foundation::SPOINT device)
{
    return nodeFor(m_list.hitTestPoint(device, m_hitKind));
}

InputNodePtr DisplayListScene::rootNode()
{
    return nodeFor(m_list.root());
}

foundation::MATRIX DisplayListScene::deviceMatrix() const
{
    return m_list.stageMatrix();
}

InputNodePtr DisplayListScene::nodeFor(SObject* node)
{
    if (!node || node->isDestroyed())
        return nullptr;
    auto found = m_nodes.find(node);
    if (found != m_nodes.end() && found->second->node() == node)
        return found->second;
    // The table sweeps itself as it doubles, so that it follows the live nodes.
    if (m_nodes.size() >= 2 * m_sizeAtLastSweep + 64)
        forgetDestroyed();
    auto adapter = std::make_shared<SObjectInput>(*node, *this);
    m_nodes[node] = adapter;
    return adapter;
}

void DisplayListScene::forgetDestroyed()
{
    for (auto it = m_nodes.begin(); it != m_nodes.end();) {
        if (!it->second->node())
            it = m_nodes.erase(it);
        else
            ++it;
    }
    m_sizeAtLastSweep = m_nodes.size();
}

} // namespace player::input
