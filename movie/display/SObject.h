#pragma once

#include "foundation/geometry/Geometry.h"
#include "foundation/geometry/Matrix3D.h"
#include "render/commands/GraphicsCommandList.h"
#include "movie/MovieStreamParser.h"
#include "movie/SCharacter.h"
#include "movie/display/DisplayHost.h"
#include "movie/display/SObjectRenderNode.h"
#include "movie/display/VideoNode.h"
#include "render/software/FilterList.h"
#include "render/software/Projection3D.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace movie {

class EditTextField;
class DisplayList;
class DisplayPlayer;
class ScriptPlayer;
class ScriptThread;
class SObject;

// The movie code's handle on a node (PlayerInterfaces.h): every DisplayNode is an SObject.
struct DisplayNode {
protected:
    DisplayNode() = default;
    ~DisplayNode() = default;
};

// A node's own render surface settings when it is cached as a bitmap or filtered. The
// software renderer owns the pixels; the display list keeps what placing and scripts decide.
struct CacheSurface {
    static constexpr uint32_t cacheAsBitmapBit = 0x02;
    static constexpr uint32_t opaqueBackgroundBit = 0x04;
    static constexpr uint32_t scrollRectBit = 0x08;
    static constexpr uint32_t filtersBit = 0x10;
    static constexpr uint32_t matrix3DBit = 0x20;

    uint32_t cachingFlags { 0 };
    // The filters, read from the place record once when placed or set by a script; the
    // renderer runs their passes in order.
    glimt::render::FilterList filters;
    uint32_t backgroundColor { 0 };
    // The scroll rectangle in the node's twips: the content is moved by minus its corner and
    // clipped to its size.
    foundation::SRECT scrollRect { foundation::SRECT::empty() };
    bool filtersChanged { false };
    bool needsRender { false };
};

// The static-text selection of a node.
struct TextSelection {
    int32_t color { -256 };
    std::vector<uint8_t> selected;
};

// A node's 3D transform: the matrix in the parent's twips (z in twips) and the values the
// 3D properties read back as scripts gave them (z in pixels, angles in degrees).
struct NodeTransform3D {
    foundation::MATRIX3D matrix {};
    double z { 0 };
    double rotationX { 0 };
    double rotationY { 0 };
    double rotationZ { 0 };
    double scaleZ { 1 };
};

// A node's rarely used state. Nodes without a private record read the shared defaults
// (SObject::defaultAuxiliaryData); the first write of any field gives a node its own copy.
struct SObjectAuxiliaryData {
    SObject* maskPartner { nullptr };
    std::string dropTargetPath;
    std::unique_ptr<TextSelection> textSelection;
    std::unique_ptr<CacheSurface> cacheSurface;
    int32_t tabIndex { -1 };
    ColorTransform colorTransform { ColorTransform::identity() };
    foundation::SRECT scale9Grid { foundation::SRECT::empty() };
    uint16_t clipDepth { 0 };
    uint8_t blendMode { 1 };
    // What blend mode 15 runs (a script's blend shader with a program); null blends normally.
    std::shared_ptr<glimt::render::BlendShader> blendShader;
    uint16_t ratio { 0 };
    // Bits 0-1 the focus rectangle (0 off, 1 on, 2 unset); bit 3 the child fill flag.
    uint32_t auxFlags { 2 };
    // What scripts drew into the node through its graphics; drawn under its children.
    std::unique_ptr<glimt::render::GraphicsCommandList> graphics;
    // A 3D transform set by scripts: the node is drawn flat and projected through it
    // instead of its 2D matrix.
    std::unique_ptr<NodeTransform3D> transform3D;
    // The perspective scripts gave the node, for itself and its descendants (field of view
    // and projection centre in stage pixels; computed against the stage when drawn).
    std::unique_ptr<glimt::render::Projection3D> projection;
    // A node showing a video stream: its frame source, the composed frame and the last frame
    // decoded.
    std::unique_ptr<VideoNodeState> video;
    // The classic text field of an edit-text node.
    std::unique_ptr<EditTextField> editText;

    SObjectAuxiliaryData();
    ~SObjectAuxiliaryData();
};

// One node of the display tree: a placed instance of a character, or a display list's root.
// Children are kept in a linked list ordered by depth; the player's node arena owns every
// node, and a node lives until it is destroyed and nothing but the arena refers to it.
class SObject : public DisplayNode, public std::enable_shared_from_this<SObject> {
public:
    // Flag bits.
    static constexpr uint32_t changedFlag = 0x1;
    static constexpr uint32_t descendantChangedFlag = 0x2;
    static constexpr uint32_t scriptControlledFlag = 0x4;
    static constexpr uint32_t drawnFlag = 0x8;
    static constexpr uint32_t visibleFlag = 0x10;
    static constexpr uint32_t constructedFlag = 0x20;
    static constexpr uint32_t busyFlag = 0x40;
    static constexpr uint32_t legacyClipFlag = 0x80;
    static constexpr uint32_t isMaskFlag = 0x200;
    static constexpr uint32_t scriptCreatedFlag = 0x400;
    static constexpr uint32_t childIndexStaleFlag = 0x800;
    static constexpr uint32_t visibilitySetFlag = 0x1000;
    static constexpr uint32_t buttonStateMask = 0xE000;
    static constexpr int buttonStateShift = 13;
    static constexpr uint32_t detachedFlag = 0x20000;
    static constexpr uint32_t movedByScriptFlag = 0x40000;
    static constexpr uint32_t ownsCharacterFlag = 0x200000;
    static constexpr uint32_t movieRootFlag = 0x400000;
    static constexpr uint32_t weakDisplayObjectFlag = 0x2000000;
    static constexpr uint32_t removingFlag = 0x10000000;
    static constexpr uint32_t maskChangedFlag = 0x20000000;
    static constexpr uint32_t keepSubtreeFlag = 0x40000000;
    static constexpr uint32_t scriptVMFlag = 0x80000000;

    // Depths.
    static constexpr int32_t scriptDepth = -61440;
    static constexpr int32_t maxTimelineDepth = 16383;

    // Content version of a node without a timeline.
    static constexpr uint32_t versionWithoutTimeline = 44;

    explicit SObject(DisplayPlayer& player);
    ~SObject();
    SObject(const SObject&) = delete;
    SObject& operator=(const SObject&) = delete;

    DisplayPlayer& player() const { return m_player; }
    bool isDestroyed() const { return m_destroyed; }

    // Tree.
    SObject* parent() const { return m_parent; }
    SObject* nextSibling() const { return m_nextSibling; }
    SObject* firstChild() const { return m_firstChild; }
    // The links of the child list, for walks that insert or unlink in place.
    SObject*& firstChildLink() { return m_firstChild; }
    SObject*& nextSiblingLink() { return m_nextSibling; }
    // Takes the whole child list away (a frame rebuild sets it aside); the head.
    SObject* takeChildren();
    void clearParent() { m_parent = nullptr; }
    // The children in order, rebuilt when stale.
    const std::vector<SObject*>& childIndex();
    int32_t childCount();
    // The child at exactly that depth (the first one in list order), or null.
    SObject* childAtDepth(int32_t depth);
    // The link that holds the first child whose depth is not below depth. A lookup of a
    // timeline depth starts after the previous one when it can: the children at depths 0 and
    // above stay in ascending order, so the walk of a frame's ascending placements is short.
    // corrupt, when given, is set when a positive depth lower than one before it is passed.
    SObject** findDepthLink(int32_t depth, bool* corrupt = nullptr);
    // The link that holds child, or null when it is not a child.
    SObject** findLink(SObject* child);
    void linkAt(SObject** link, SObject* child);
    void unlinkAt(SObject** link);
    void markChildIndexStale()
    {
        m_flags |= childIndexStaleFlag;
        m_depthCursor = nullptr;
    }
    bool isAncestorOf(const SObject* node) const;

    // Character.
    SCharacter* character() const { return m_character; }
    void setCharacter(SCharacter* character);
    int32_t characterType() const { return m_characterType; }
    bool isType(CharacterType type) const { return m_characterType == static_cast<int32_t>(type); }
    bool isSpriteOrMovieRoot() const { return isType(CharacterType::Sprite) || isType(CharacterType::MovieRoot); }

    int32_t depth() const { return m_depth; }
    void setDepth(int32_t depth);
    uint32_t flags() const { return m_flags; }
    bool hasFlag(uint32_t bits) const { return m_flags & bits; }
    void setFlags(uint32_t bits) { m_flags |= bits; }
    void clearFlags(uint32_t bits) { m_flags &= ~bits; }
    void setFlagsTo(uint32_t bits) { m_flags = bits; }
    bool isVisible() const { return m_flags & visibleFlag; }
    int buttonState() const { return static_cast<int>((m_flags & buttonStateMask) >> buttonStateShift); }
    void setButtonStateBits(int state);

    // The name; an unnamed node has none.
    bool hasName() const { return m_hasName; }
    const std::string& name() const { return m_name; }
    void setName(const std::string& name);
    // The metadata bytes of the place tag that placed the node (an encoded script object), empty
    // for none; the node's script object decodes them when it is constructed.
    const std::vector<uint8_t>& placementMetaData() const { return m_placementMetaData; }
    // True when the place tag named the node (not an automatic instance name): only such a
    // name becomes a property of the parent's script object.
    bool isNamedByPlacement() const { return m_namedByPlacement; }
    // The node's timeline is going: the node no longer names it.
    void forgetThread(const ScriptThread* thread)
    {
        if (m_thread == thread)
            m_thread = nullptr;
    }
    void setNamedByPlacement(bool named) { m_namedByPlacement = named; }
    void setPlacementMetaData(const uint8_t* bytes, int32_t length)
    {
        m_placementMetaData.assign(bytes, bytes + (bytes && length > 0 ? length : 0));
    }
    void clearName();

    // Transform.
    const foundation::MATRIX& matrix() const { return m_matrix; }
    foundation::MATRIX& matrixForUpdate() { return m_matrix; }
    // Stores the matrix; nodes of version 9 content and nodes without a timeline re-derive
    // their rotation and scale from it.
    void setMatrix(const foundation::MATRIX& matrix);
    // Rotation, angles and scales from the matrix (placing, moving, rebuilding); the rotation.
    double deriveRotationAndScale();
    double rotation() const { return m_rotation; }
    double scaleX() const { return m_scaleX; }
    double scaleY() const { return m_scaleY; }
    int32_t angleX() const { return m_angleX; }
    int32_t angleY() const { return m_angleY; }
    void setRotationAndScale(double rotation, double scaleX, double scaleY);
    void resetRotationAndScale();
    const foundation::SRECT& lastBounds() const { return m_lastBounds; }
    void setLastBounds(const foundation::SRECT& bounds) { m_lastBounds = bounds; }
    // Whether both matrices (compared in float when their formats differ) and colour
    // transforms are equal.
    static bool transformEqual(const SObject& a, const SObject& b);

    // Timeline and display list.
    ScriptThread* thread() const { return m_thread; }
    void setThread(ScriptThread* thread);
    // A timeline that this node owns (a sprite's, a button's); set as its thread.
    void adoptThread(std::unique_ptr<ScriptThread> thread);
    bool ownsThread() const { return m_ownedThread != nullptr; }
    // The movie whose bound of timeline nodes this node counts against, or null.
    void setCountedMovie(const ScriptPlayer* movie) { m_countedMovie = movie; }
    // The version of the movie that owns the node's timeline: 44 without a timeline, 0 when the
    // timeline has no movie.
    uint32_t getContentVersion() const;
    bool isScriptVM() const;
    DisplayList* displayList() const { return m_displayList; }
    void setDisplayList(DisplayList* list) { m_displayList = list; }

    // Display object.
    DisplayObject* getDisplayObject() const;
    void setDisplayObject(std::shared_ptr<DisplayObject> object);
    // Holds the object weakly (a loaded legacy movie's wrapper).
    void setDisplayObjectWeak(const std::shared_ptr<DisplayObject>& object);
    // How many owners the bound object has besides this node.
    long displayObjectReferences() const;

    // Auxiliary data.
    static const SObjectAuxiliaryData& defaultAuxiliaryData();
    const SObjectAuxiliaryData& aux() const { return m_aux ? *m_aux : defaultAuxiliaryData(); }
    bool hasPrivateAuxiliaryData() const { return m_aux != nullptr; }
    SObjectAuxiliaryData& ensureAuxiliaryData();
    void setMaskPartner(SObject* partner);
    void setClipDepth(uint16_t depth);
    void setBlendMode(uint8_t mode);
    void setBlendShader(std::shared_ptr<glimt::render::BlendShader> shader);
    void setRatio(uint16_t ratio);
    void setScale9Grid(const foundation::SRECT& grid);
    void setTabIndex(int32_t index);
    void resetTabIndex() { setTabIndex(-1); }
    // -1 (unset), 0 or 1; reads back -1 when unset.
    void setFocusRect(int value);
    int focusRect() const;
    void setChildFillFlag(bool on);
    void setColorTransform(const ColorTransform& transform);
    void setDropTargetPath(const std::string& path);
    SObject* maskPartner() const { return aux().maskPartner; }
    uint16_t clipDepth() const { return aux().clipDepth; }
    uint8_t blendMode() const { return aux().blendMode; }
    glimt::render::BlendShader* blendShader() const { return aux().blendShader.get(); }
    uint16_t ratio() const { return aux().ratio; }
    const ColorTransform& colorTransform() const { return aux().colorTransform; }
    CacheSurface* cacheSurface() const { return aux().cacheSurface.get(); }
    CacheSurface& ensureCacheSurface();
    glimt::render::GraphicsCommandList* graphics() const { return aux().graphics.get(); }
    const NodeTransform3D* transform3D() const { return aux().transform3D.get(); }
    const foundation::MATRIX3D* matrix3D() const
    {
        const NodeTransform3D* transform = transform3D();
        return transform ? &transform->matrix : nullptr;
    }
    // Gives the node a 3D transform (null takes it away: the node is 2D again); drawn anew.
    void setTransform3D(const NodeTransform3D* transform);
    const glimt::render::Projection3D* projection() const { return aux().projection.get(); }
    VideoNodeState* videoState() const { return aux().video.get(); }
    // The text field of an edit-text node (null for other nodes).
    EditTextField* editText() const { return aux().editText.get(); }
    // Gives an edit-text node its field, read from its character's record; a node without a
    // character (a script's text field) gets an empty one.
    EditTextField* createEditText();
    // The source a video node's frames come from (null detaches it); decoding starts afresh.
    void attachVideoSource(std::shared_ptr<VideoFrameSource> source);
    // The node's own perspective (null: the nearest ancestor's, or the stage's).
    void setProjection(const glimt::render::Projection3D* projection);
    // The node's drawing command list, made empty on first use.
    glimt::render::GraphicsCommandList& ensureGraphicsCommandList();
    // Static-text selection: false unless the node shows static text.
    bool ensureTextSelection(int32_t glyphCount);
    void setTextSelectionColor(int32_t glyphCount, int32_t color);
    void releaseTextSelection();

    // What a change means to the renderer: content drawn again, or the same content placed
    // again (a cached node moved by whole pixels keeps its pixels), or the scroll rectangle
    // changed (a cached node scrolled by whole pixels shifts its pixels).
    enum class RenderChange { Content, Matrix, Scroll };
    // Marks the node changed with the given bits and its ancestors as holding a change; the
    // display list's hit cache no longer holds.
    void markDirty(uint32_t bits, RenderChange change = RenderChange::Content);
    void propagateDirty();
    // Makes mask the node's mask (null removes it); false when mask is the node itself.
    bool setMask(SObject* mask);

    // Teardown; a second call does nothing.
    void destroy();
    // Destroys every descendant, deepest first, and empties the child list.
    void destroyChildren();

    // Bounds of the node's own content in its space.
    foundation::SRECT getLocalBounds(bool forHitTest) const;
    // Bounds of the node and its subtree under matrix (the node's own matrix concatenated
    // onto it, or identity when useIdentity).
    foundation::SRECT getBounds(const foundation::MATRIX& matrix, bool useIdentity, bool edgeBounds) const;
    // The bounds in the parent's space.
    foundation::SRECT boundsInParent() const;

    bool isInButton() const;
    bool hasButtonModeAncestor() const;

    // What the software renderer walks and draws.
    SObjectRenderNode& renderNode() { return m_renderNode; }
    const SObjectRenderNode& renderNode() const { return m_renderNode; }

private:
    // Marks the siblings after a clip layer, up to its clip depth, changed for the renderer.
    static void markClippedSiblingsChanged(SObject* layer, int32_t clipDepth);
    void unlinkMaskPartner();

    DisplayPlayer& m_player;
    bool m_destroyed { false };
    int32_t m_characterType { -1 };
    SObject* m_parent { nullptr };
    SObject* m_nextSibling { nullptr };
    SObject* m_firstChild { nullptr };
    std::string m_name;
    std::vector<uint8_t> m_placementMetaData;
    bool m_namedByPlacement { false };
    bool m_hasName { false };
    SCharacter* m_character { nullptr };
    int32_t m_depth { 0 };
    uint32_t m_flags { 0 };
    std::vector<SObject*> m_childIndex;
    // The child the last depth lookup stopped after (see findDepthLink).
    SObject* m_depthCursor { nullptr };
    foundation::MATRIX m_matrix {};
    int32_t m_childCount { 0 };
    double m_rotation { 0 };
    int32_t m_angleX { 0 };
    int32_t m_angleY { 0 };
    double m_scaleX { 100 };
    double m_scaleY { 100 };
    foundation::SRECT m_lastBounds { foundation::SRECT::empty() };
    ScriptThread* m_thread { nullptr };
    std::unique_ptr<ScriptThread> m_ownedThread;
    const ScriptPlayer* m_countedMovie { nullptr };
    std::unique_ptr<SObjectAuxiliaryData> m_aux;
    DisplayList* m_displayList { nullptr };
    std::shared_ptr<DisplayObject> m_displayObject;
    std::weak_ptr<DisplayObject> m_weakDisplayObject;
    SObjectRenderNode m_renderNode { *this };
};

inline SObject* asSObject(DisplayNode* node)
{
    return static_cast<SObject*>(node);
}

} // namespace movie
