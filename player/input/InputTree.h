#pragma once

#include "foundation/geometry/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace player::input {

// A node of the display tree as input dispatch sees it. The display list implements it over its
// nodes; tests build a fixed tree. Input keeps nodes only through weak references, so a node that
// went away reads as none.
class InputNode {
public:
    virtual ~InputNode() = default;
    // The parent, or null for the root of the display list (and for a node on no list).
    virtual std::shared_ptr<InputNode> parentNode() const = 0;
    // Whether the node has a script display object, so that events can target it.
    virtual bool hasDisplayObject() const = 0;
    virtual bool isOnStage() const { return true; }
    // Whether the node lies on a display list (a detached subtree does not).
    virtual bool isOnDisplayList() const { return true; }
    // A text field whose flags keep pointer input away from everything.
    virtual bool suppressesPointer() const { return false; }
    virtual bool doubleClickEnabled() const { return false; }
    // The "trackAsMenu" property of the node.
    virtual bool trackAsMenu() const { return false; }
    // The security context of the code that owns the node (related objects cross only accessible ones).
    virtual int securityContext() const { return 0; }

    // Geometry: the matrix to the parent's space, the matrix of the node's own render surface, and
    // nodes placed in 3D (a point in pixels unprojected into the node's plane).
    virtual foundation::MATRIX matrix() const = 0;
    virtual bool ownSurfaceMatrix(foundation::MATRIX* out) const
    {
        (void)out;
        return false;
    }
    virtual bool has3DTransform() const { return false; }
    virtual foundation::FloatPoint unproject(foundation::FloatPoint stagePixels) const { return stagePixels; }

    // Dragging: the translation in the parent's space (twips), the node flags the drag sets (0x4
    // dragged, 0x100 lock centre; 0x10 hit-testable, cleared while the drop target is hit-tested so that
    // the dragged node does not find itself), the drop target.
    virtual void setTranslation(foundation::SPOINT position) { (void)position; }
    virtual uint32_t dragFlags() const { return 0; }
    virtual void setDragFlags(uint32_t flags) { (void)flags; }
    virtual void setDropTarget(const std::shared_ptr<InputNode>& node, const std::string& legacyPath)
    {
        (void)node;
        (void)legacyPath;
    }
    // The slash-separated target path of the node's legacy clip ("" when it has no legacy name).
    virtual std::string legacyTargetPath() const { return std::string(); }
    // Keyboard focus: the node's kind, visibility (flag 0x10), children in child order, explicit
    // tabIndex (-1 none), its boolean script properties ("tabEnabled", "tabChildren", "focusRect",
    // answering the default when unset), whether a legacy clip acts as a button, and its bounds on the
    // stage in pixels.
    enum class Kind { Other, Button, Sprite, MovieRoot, TextField, TextLine };
    virtual Kind kind() const { return Kind::Other; }
    virtual bool isVisible() const { return true; }
    virtual std::vector<std::shared_ptr<InputNode>> childNodes() const { return {}; }
    virtual int32_t tabIndex() const { return -1; }
    virtual bool scriptFlag(const char* name, bool defaultValue) const
    {
        (void)name;
        return defaultValue;
    }
    virtual bool actsAsButton() const { return false; }
    virtual bool isReadOnlyText() const { return false; }
    virtual foundation::SRECT stagePixelBounds() const { return foundation::SRECT::empty(); }
    // A label for logs and tests.
    virtual std::string debugName() const { return std::string(); }
};

using InputNodePtr = std::shared_ptr<InputNode>;
using InputNodeRef = std::weak_ptr<InputNode>;

// A display list as input sees it: hit testing in device units (stage twips) and its root.
class InputScene {
public:
    virtual ~InputScene() = default;
    // The topmost interactive node under the point, or null. A touch also takes a node that lies
    // just beside the point (a finger is wider than the point it reports).
    virtual InputNodePtr hitTest(foundation::SPOINT device) = 0;
    virtual InputNodePtr hitTestTouch(foundation::SPOINT device) { return hitTest(device); }
    virtual InputNodePtr rootNode() = 0;
    // Stage twips to device units.
    virtual foundation::MATRIX deviceMatrix() const
    {
        foundation::MATRIX m;
        m.setIdentity();
        return m;
    }
};

// A device point on the stage, in twips (the point itself when the device matrix is singular).
foundation::FloatPoint deviceToStage(const InputScene& scene, foundation::FloatPoint device);

// Node flags the drag writes.
constexpr uint32_t kDraggedFlag = 0x4;
constexpr uint32_t kHitTestableFlag = 0x10;
constexpr uint32_t kLockCenterFlag = 0x100;

} // namespace player::input
