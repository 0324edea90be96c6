#include "player/input/DisplayListInput.h"


#include "movie/SCharacter.h"
#include "movie/display/DisplayHost.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/SObject.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace player::input {

using movie::CharacterType;
using movie::SObject;

namespace {

// Input's device units are device pixels; the display list's are twips of the view, twenty to a
// device pixel, so that its hit tests keep sub-pixel geometry.
constexpr int32_t kListUnitsPerPixel = 20;

foundation::SPOINT toListUnits(foundation::SPOINT device)
{
    auto scale = [](int32_t v) {
        int64_t units = int64_t(v) * kListUnitsPerPixel;
        return int32_t(std::clamp<int64_t>(units, INT32_MIN, INT32_MAX));
    };
    return { scale(device.x), scale(device.y) };
}

} // namespace

foundation::MATRIX scaledMatrix(const foundation::MATRIX& matrix, double factor)
{
    foundation::MATRIX out = matrix;
    out.convertToFloat();
    out.setComponents(double(matrix.tx) * factor, double(matrix.ty) * factor, matrix.getA() * factor,
        matrix.getB() * factor, matrix.getC() * factor, matrix.getD() * factor);
    return out;
}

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
    void setDropTarget(const InputNodePtr& target, const std::string& legacyPath) override
    {
        SObject* n = node();
        if (!n)
            return;
        auto* adapter = dynamic_cast<SObjectInput*>(target.get());
        m_scene.recordDropTarget(n, adapter ? adapter->node() : nullptr);
        n->setDropTargetPath(legacyPath);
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
        // A text field a script made has a field but no edit-text character.
        if (n->editText())
            return Kind::TextField;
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
    // The script's tab, focus-rectangle and hand-cursor settings; what a script never set
    // answers the caller's default, except that a sprite in button mode is tab-enabled.
    bool scriptFlag(const char* name, bool defaultValue) const override
    {
        SObject* n = node();
        movie::DisplayObject* object = n ? n->getDisplayObject() : nullptr;
        if (!n)
            return defaultValue;
        std::string_view property(name);
        if (property == "focusRect")
            return n->focusRect() < 0 ? defaultValue : n->focusRect() != 0;
        if (!object)
            return n->player().host().getScriptProperty(*n, name, defaultValue);
        if (property == "tabEnabled") {
            if (object->tabEnabled >= 0)
                return object->tabEnabled != 0;
            return object->kind == movie::DisplayObject::Kind::Sprite && object->buttonMode ? true : defaultValue;
        }
        if (property == "useHandCursor")
            return object->useHandCursor;
        if (property == "tabChildren")
            return object->tabChildren;
        return defaultValue;
    }
    foundation::SRECT stagePixelBounds() const override
    {
        SObject* n = node();
        if (!n)
            return foundation::SRECT::empty();
        foundation::MATRIX parents;
        parents.setIdentity();
        // The root's own matrix is not part of the stage's space.
        for (SObject* above = n->parent(); above && above->parent(); above = above->parent()) {
            foundation::MATRIX outer = above->matrix();
            parents = parents.concat(outer);
        }
        foundation::SRECT twips = n->getBounds(parents, false, false);
        if (twips.isEmpty())
            return twips;
        return { int32_t(std::floor(twips.xmin / 20.0)), int32_t(std::ceil(twips.xmax / 20.0)),
            int32_t(std::floor(twips.ymin / 20.0)), int32_t(std::ceil(twips.ymax / 20.0)) };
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

movie::SObject* DisplayListScene::sobjectOf(const InputNode* node)
{
    // Every node of this scene is an adapter of a display node.
    return node ? static_cast<const SObjectInput*>(node)->node() : nullptr;
}

InputNodePtr DisplayListScene::hitTest(foundation::SPOINT device)
{
    return nodeFor(m_list.hitTestPoint(toListUnits(device), m_hitKind));
}

InputNodePtr DisplayListScene::hitTestTouch(foundation::SPOINT device)
{
    return nodeFor(m_list.hitTestPoint(toListUnits(device), m_hitKind, movie::DisplayList::PointerSource::Touch));
}

InputNodePtr DisplayListScene::rootNode()
{
    return nodeFor(m_list.root());
}

foundation::MATRIX DisplayListScene::deviceMatrix() const
{
    return scaledMatrix(m_list.stageMatrix(), 1.0 / kListUnitsPerPixel);
}

void DisplayListScene::setDeviceMatrix(const foundation::MATRIX& stageToPixels, const foundation::SRECT& client)
{
    m_list.setStageMatrix(scaledMatrix(stageToPixels, kListUnitsPerPixel));
    int32_t width = client.xmax - client.xmin;
    int32_t height = client.ymax - client.ymin;
    if (width > 0 && height > 0)
        m_list.setCanvasSize(client.xmax, client.ymax);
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

void DisplayListScene::recordDropTarget(SObject* dragged, SObject* target)
{
    if (target)
        m_dropTargets[dragged] = { dragged->weak_from_this(), target->weak_from_this() };
    else
        m_dropTargets.erase(dragged);
}

SObject* DisplayListScene::dropTargetOf(const SObject* dragged) const
{
    auto found = m_dropTargets.find(dragged);
    if (found == m_dropTargets.end())
        return nullptr;
    // An entry of a node that went away must not answer for another at its address.
    if (found->second.dragged.lock().get() != dragged)
        return nullptr;
    std::shared_ptr<SObject> target = found->second.target.lock();
    return target && !target->isDestroyed() ? target.get() : nullptr;
}

void DisplayListScene::forgetDestroyed()
{
    for (auto it = m_dropTargets.begin(); it != m_dropTargets.end();) {
        if (it->second.dragged.expired() || it->second.target.expired())
            it = m_dropTargets.erase(it);
        else
            ++it;
    }
    for (auto it = m_nodes.begin(); it != m_nodes.end();) {
        if (!it->second->node())
            it = m_nodes.erase(it);
        else
            ++it;
    }
    m_sizeAtLastSweep = m_nodes.size();
}

} // namespace player::input
