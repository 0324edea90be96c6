#pragma once

#include "foundation/geometry/Geometry.h"
#include "render/commands/ColorTransform.h"
#include "legacy/core/ScriptObject.h"

#include <memory>
#include <string>
#include <vector>

namespace glimt::render {
class GraphicsCommandList;
class FilterList;
}

namespace legacy {

class BitmapDataImpl;
class ClipDepthList;
class GeometryNode;
class ScriptThread;
class TextFieldEngine;
class TextSnapshot;
class VideoSource;

// Depths as the display list stores them: script depth 0 is internal depth 0x4000.
constexpr int32_t kDepthOffset = 0x4000;
// The highest internal depth a script may place, swap or attach at.
constexpr int32_t kHighestScriptDepth = 0x7EFFFFFC;
// A nine-slice grid side that means "no grid".
constexpr int32_t kNoScaleNineGrid = 0x7FFFFFF;

// A clip's display node as its script properties read and write it; the display list implements it.
// Positions and sizes are in twips, scale in percent, rotation in degrees, alpha on a 256 scale.
class ClipDisplayNode {
public:
    enum Axis { X = 0, Y = 1 };
    virtual ~ClipDisplayNode() = default;
    virtual int32_t translation(Axis axis) const = 0;
    virtual void setTranslation(Axis axis, int32_t twips) = 0;
    virtual double scale(Axis axis) const = 0;
    // Rebuilds the matrix from the cached scale, rotation and skew.
    virtual void setScale(Axis axis, double percent) = 0;
    virtual double rotation() const = 0;
    virtual void setRotation(double degrees) = 0;
    virtual int32_t alphaMultiplier() const = 0;
    virtual void setAlphaMultiplier(int32_t multiplier) = 0;
    virtual bool visible() const = 0;
    virtual void setVisible(bool visible) = 0;
    // Width or height of the bounds in the parent's coordinates.
    virtual double boundsSize(Axis axis) const = 0;
    virtual void setBoundsSize(Axis axis, double pixels) = 0;
    // The current frame counts from 0.
    virtual int32_t currentFrame() const = 0;
    virtual int32_t frameCount() const = 0;
    virtual int32_t framesLoaded() const = 0;
    virtual bool isMainTimeline() const = 0;
    virtual const char* movieURL() const = 0;
    virtual const char* dropTarget() const = 0;
    // The pointer in the clip's coordinates.
    virtual int32_t mouse(Axis axis) const = 0;
    // The clip's own focus-rectangle setting: -1 none (the player's applies), else 0 or 1.
    virtual int focusRect() const = 0;
    virtual void setFocusRect(int setting) = 0;
    // The node matrix, which slash-syntax content reads and writes directly (false: the node keeps only
    // the cached scale and rotation, which then serve slash-syntax content too).
    virtual bool getMatrix(foundation::MATRIX* out) const { (void)out; return false; }
    virtual void setMatrix(const foundation::MATRIX& matrix) { (void)matrix; }
    // The node's colour transform (the identity for a node without one) and its replacement.
    virtual glimt::render::ColorTransform colorTransform() const { return glimt::render::ColorTransform::identity(); }
    virtual void setColorTransform(const glimt::render::ColorTransform& transform) { (void)transform; }
    // A script changed the node's matrix or colour: it is redrawn, and from content version 9 marked
    // as set by script (flagged).
    virtual void markChangedByScript(bool flagged) { (void)flagged; }
    // Set when the clip's root movie keeps the rounding of content below version 8.
    virtual bool keepsOldRounding() const { return false; }

    // The operations below belong to the display list; a node that does not offer one answers null
    // (or false), and the native that needs it reports it as not built.
    // The node's vector drawing, made on first need; coordinates in twips.
    virtual glimt::render::GraphicsCommandList* graphics() { return nullptr; }
    // The node's place in the geometry walks (bounds, point conversions).
    virtual GeometryNode* geometry() { return nullptr; }
    // The children of the node by internal depth.
    virtual ClipDepthList* depthList() { return nullptr; }
    // The node's internal depth.
    virtual int32_t depth() const { return kDepthOffset; }
    // The nine-slice grid in twips (every side kNoScaleNineGrid when there is none). The setter answers
    // whether the grid applies to the node's content; false from a node that keeps no grid.
    virtual bool hasScaleNineGridSupport() const { return false; }
    virtual foundation::SRECT scaleNineGrid() const
    {
        return { kNoScaleNineGrid, kNoScaleNineGrid, kNoScaleNineGrid, kNoScaleNineGrid };
    }
    virtual bool setScaleNineGrid(const foundation::SRECT& grid) { (void)grid; return false; }
    // The blend mode number (1 normal ... 14 hardlight); false from a node that keeps none.
    virtual bool hasBlendMode() const { return false; }
    virtual int blendMode() const { return 1; }
    virtual void setBlendMode(int mode) { (void)mode; }
    // The node's filters, in order; false from a node that keeps no filter list.
    virtual bool hasFilterList() const { return false; }
    virtual const glimt::render::FilterList* filterList() const { return nullptr; }
    // Takes the list whole.
    virtual void setFilterList(glimt::render::FilterList filters);
    // The display object's script-set properties: tab index (-1 none), cache as bitmap, the opaque
    // background (0xRRGGBB, valid or not), the scroll rectangle (twips, valid or not), auxiliary flag
    // 8. hasDisplayProperties is false from a node that keeps none of them. ensureRenderCache makes the
    // node's render-cache record when it has none and answers whether it made one.
    virtual bool hasDisplayProperties() const { return false; }
    virtual int32_t tabIndex() const { return -1; }
    virtual void setTabIndex(int32_t index) { (void)index; }
    virtual bool ensureRenderCache() { return false; }
    virtual bool cacheAsBitmap() const { return false; }
    virtual void setCacheAsBitmap(bool cached) { (void)cached; }
    virtual bool opaqueBackground(uint32_t* rgb) const { (void)rgb; return false; }
    virtual void setOpaqueBackground(bool valid, uint32_t rgb) { (void)valid; (void)rgb; }
    virtual bool scrollRect(foundation::SRECT* twips) const { (void)twips; return false; }
    virtual void setScrollRect(bool valid, const foundation::SRECT& twips) { (void)valid; (void)twips; }
    virtual void setAuxiliaryFlag8(bool set) { (void)set; }
    // The clip's mask (null removes it); false when the display list refuses or offers no masks.
    virtual bool setMask(ClipDisplayNode* mask) { (void)mask; return false; }
    // Video nodes: whether this is one, the flags byte of its video character (bit 0 smoothing, bits
    // 1-3 deblocking), the size of the video shown (false while it is not known), dropping the source
    // and clearing the frame shown (false when the node holds no frame).
    virtual bool isVideo() const { return false; }
    virtual uint8_t videoFlags() const { return 0; }
    virtual void setVideoFlags(uint8_t flags) { (void)flags; }
    virtual bool videoSize(int32_t* width, int32_t* height) const
    {
        (void)width;
        (void)height;
        return false;
    }
    virtual void detachVideoSource() {}
    virtual bool clearVideoFrame() { return false; }
    // Shows the source's pictures in place of the node's own frames; the source shown before
    // stops feeding the node. Attaching the source shown does nothing. The node keeps the last
    // picture once its source is detached.
    virtual void attachVideoSource(const std::shared_ptr<VideoSource>& source) { (void)source; }
    // The engine of a text field's node, or null for every other node.
    virtual TextFieldEngine* textField() { return nullptr; }
    // A new snapshot of the static text the node's children show, found again from the display list the
    // running code's target timeline belongs to; null when the node cannot make one (the caller owns it).
    virtual TextSnapshot* makeTextSnapshot(ScriptThread* target)
    {
        (void)target;
        return nullptr;
    }
    // Whether the node can make text snapshots at all (false: the natives report them as not built).
    virtual bool hasTextSnapshots() const { return false; }
    // The bitmap a node that shows a bitmap character draws, or null.
    virtual BitmapDataImpl* shownBitmap() const { return nullptr; }
    // Whether the node's shapes cover a stage point (twips); false when the node cannot test its shapes.
    virtual bool hitTestShape(const foundation::SPOINT& stagePoint, bool* hit) const
    {
        (void)stagePoint;
        (void)hit;
        return false;
    }
    // The drawing or the grid changed: the node is redrawn.
    virtual void markDirty() {}
};

// The children of a clip's display node by internal depth, as the clip natives place, find, swap and
// remove them. The display list implements it; tests use small stand-ins.
class ClipDepthList {
public:
    virtual ~ClipDepthList() = default;
    // The child timeline at an internal depth, or null.
    virtual ScriptThread* childAtDepth(int32_t depth) const = 0;
    // The largest internal depth among the children below limit, or -1 when there is none.
    virtual int32_t highestDepthBelow(int32_t limit) const = 0;
    // Removes whatever is at depth and places a new clip of the exported symbol there (null symbol: an
    // empty one-frame clip) with the instance name; null when the movie has no such symbol.
    virtual ScriptThread* placeClip(const char* symbol, const char* name, int32_t depth) = 0;
    // A copy of the child under the same parent at depth, named; null when it cannot be made.
    virtual ScriptThread* duplicateChild(ScriptThread* child, const char* name, int32_t depth) = 0;
    // Exchanges the depth of the child with whatever is at depth (moving it there when nothing is).
    virtual void swapDepths(ScriptThread* child, int32_t depth) = 0;
    virtual void removeChild(ScriptThread* child) = 0;
    // Removes whatever is at depth and places a bitmap character showing the bitmap there; pixel
    // snapping 0 never, 1 always, 2 auto.
    virtual void placeBitmap(BitmapDataImpl& bitmap, int32_t depth, int pixelSnapping, bool smoothing) = 0;
    // Removes whatever is at depth and places an empty text field there with the instance name and an
    // identity matrix (with the parent's clip depth when it has one); null when the list cannot.
    virtual ScriptThread* placeTextField(const char* name, int32_t depth)
    {
        (void)name;
        (void)depth;
        return nullptr;
    }
    // Whether the list can place text fields (false: the natives report them as not built).
    virtual bool placesTextFields() const { return false; }
};

// The part of a movie clip's timeline that the legacy engine reads. The display list implements it;
// tests use small stand-ins.
class ScriptThread {
public:
    virtual ~ScriptThread() = default;
    // The instance name, and the parent timeline (null for a level's root).
    virtual const char* instanceName() const = 0;
    virtual ScriptThread* parentThread() const = 0;
    // The level number of a movie's main timeline, -1 for other timelines.
    virtual int32_t levelNumber() const = 0;
    // The first child, in sibling order, of a kind that paths name (button, clip, text field, loaded
    // movie) whose instance name matches, or null.
    virtual ScriptThread* findChild(foundation::StringRep16* name, CaseRule rule) const = 0;
    // The root-lock flag set by newer content, and the content version of the timeline's movie.
    virtual bool rootLocked() const { return false; }
    // Sets or clears the root-lock flag; false from a timeline that cannot keep it.
    virtual bool setRootLocked(bool locked) { (void)locked; return false; }
    virtual int movieVersion() const { return 10; }
    // The character type (2 button, 6 movie clip, 9 text field, 10 video, 97 loaded movie root) and the
    // name its symbol is exported under (null when none).
    virtual int characterType() const { return 6; }
    virtual const char* exportName() const { return nullptr; }
    // The timeline's own initialisation step after its construction.
    virtual void initialize() {}
    // The display node behind the timeline (null when it has none) and the instance name's setter.
    virtual ClipDisplayNode* displayNode() const { return nullptr; }
    // Text fields: whether the field takes input, and its caret.
    virtual bool isEditableText() const { return false; }
    virtual void showCaret(bool shown) { (void)shown; }
    // The visible bounds on the stage in pixels (the focus rectangle).
    virtual foundation::SRECT stagePixelBounds() const { return foundation::SRECT::empty(); }
    // The frame (from 0) that carries the label, or -1.
    virtual int32_t frameOfLabel(const char* label) const { (void)label; return -1; }
    // Set while the clip's movie is being unloaded.
    virtual bool unloading() const { return false; }
    virtual void setInstanceName(const char* name) { (void)name; }
    // The bytes of the clip's movie received and in all (a loader's counts while it loads, the movie's
    // for its main timeline, the character's size and the movie's for other clips); false from a
    // timeline that does not know them.
    virtual bool movieBytes(double* loaded, double* total) const
    {
        (void)loaded;
        (void)total;
        return false;
    }
    // The bitmap of an exported symbol of the timeline's movie or the movies it imports from; null
    // when there is none.
    virtual BitmapDataImpl* exportedBitmap(const char* symbol) { (void)symbol; return nullptr; }
    // Whether the timeline's movie offers its exported symbols (exportedBitmap answers).
    virtual bool hasExportedSymbols() const { return false; }
    // Text fields: the selection's anchor and caret (false for other timelines), and selecting a range.
    virtual bool textSelection(int32_t* anchor, int32_t* caret) const
    {
        (void)anchor;
        (void)caret;
        return false;
    }
    virtual void setTextSelection(int32_t begin, int32_t end) { (void)begin; (void)end; }
    // A sprite that acts as a button (it has button event handlers).
    virtual bool actsAsButton() const { return false; }
    // The first button of the clip's subtree, the clip itself first, depth first; null for none.
    virtual ScriptThread* firstButtonInSubtree() { return nullptr; }
    // A text field's bound variable name (empty for none and for other timelines).
    virtual std::string boundVariable() const { return std::string(); }
    // Timeline control (frames count from 0); false from a timeline that does not offer it.
    virtual bool play() { return false; }
    virtual bool stop() { return false; }
    virtual bool gotoFrame(int32_t frame, bool thenPlay) { (void)frame; (void)thenPlay; return false; }

    ScriptObject* legacyObject { nullptr };
};

// A clip's script object: values reach it only through its handle.
class ScriptClipObject : public ScriptObject {
public:
    ScriptClipObject(ScriptThread* timeline, CorePlayer* player);
    ~ScriptClipObject() override;
    ScriptThread* getTimeline() const override { return m_timeline; }
    // Cuts the clip object from its timeline; the contents are cleared unless keepContents.
    void detach(bool keepContents);

private:
    ScriptThread* m_timeline;
    bool m_detached { false };
};

// A weak, path-carrying reference to an object. A clip's handle keeps the clip's dotted target path,
// so a reference taken before the clip was replaced at the same path finds the new clip.
class ScriptObjectHandle {
public:
    explicit ScriptObjectHandle(ScriptObject* object);
    ~ScriptObjectHandle() = default;

    enum class Check { Apply, Skip };
    ScriptObject* resolve(Check check) const;
    // The object lost its contents: only the path can find a clip again.
    void detachReferent() { m_referent = nullptr; }
    const std::string& path() const { return m_path; }
    bool hasPath() const { return m_hasPath; }
    ScriptObject* referent() const { return m_referent; }

private:
    ScriptObject* m_referent;
    CorePlayer* m_player;
    std::string m_path;
    bool m_hasPath { false };
};

} // namespace legacy
