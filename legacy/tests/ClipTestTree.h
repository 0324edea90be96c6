#pragma once

#include "LegacyTestPlayer.h"
#include "PixelBitmap.h"

#include "legacy/core/ClipGeometry.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/runtime/TextFieldEngine.h"
#include "legacy/runtime/TextSnapshot.h"
#include "render/commands/GraphicsCommandList.h"
#include "render/software/FilterList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace legacytest {

class TreeClip;

// The display node of a clip of the tree: the properties of TestNode, a real drawing list, a
// translation and local bounds for the geometry walks, a depth, a nine-slice grid and a blend mode.
class TreeNode : public TestNode, public GeometryNode, public ClipDepthList {
public:
    explicit TreeNode(TreeClip* clip)
        : m_clip(clip)
    {
    }

    glimt::render::GraphicsCommandList* graphics() override { return &drawing; }
    GeometryNode* geometry() override { return this; }
    ClipDepthList* depthList() override { return this; }
    int32_t depth() const override { return internalDepth; }
    bool hasScaleNineGridSupport() const override { return true; }
    foundation::SRECT scaleNineGrid() const override { return grid; }
    bool setScaleNineGrid(const foundation::SRECT& value) override
    {
        grid = value;
        return value.xmin != kNoScaleNineGrid;
    }
    bool hasBlendMode() const override { return true; }
    int blendMode() const override { return mode; }
    void setBlendMode(int value) override { mode = value; }
    void markDirty() override { ++dirtyMarks; }
    bool hasDisplayProperties() const override { return displayProperties; }
    int32_t tabIndex() const override { return tab; }
    void setTabIndex(int32_t index) override { tab = index; }
    bool ensureRenderCache() override { return !std::exchange(renderCache, true); }
    bool cacheAsBitmap() const override { return cached; }
    void setCacheAsBitmap(bool value) override { cached = value; }
    bool opaqueBackground(uint32_t* rgb) const override
    {
        *rgb = background;
        return backgroundValid;
    }
    void setOpaqueBackground(bool valid, uint32_t rgb) override
    {
        backgroundValid = valid;
        background = rgb;
    }
    bool scrollRect(foundation::SRECT* twips) const override
    {
        *twips = scroll;
        return scrollValid;
    }
    void setScrollRect(bool valid, const foundation::SRECT& twips) override
    {
        scrollValid = valid;
        scroll = twips;
    }
    void setAuxiliaryFlag8(bool set) override { auxiliaryFlag8 = set; }
    bool setMask(ClipDisplayNode* value) override
    {
        mask = value;
        return true;
    }
    bool isVideo() const override { return video; }
    uint8_t videoFlags() const override { return flags; }
    void setVideoFlags(uint8_t value) override { flags = value; }
    bool videoSize(int32_t* width, int32_t* height) const override
    {
        *width = videoWidth;
        *height = videoHeight;
        return videoWidth > 0;
    }
    void detachVideoSource() override { ++sourceDetaches; }
    void attachVideoSource(const std::shared_ptr<VideoSource>& source) override { videoSource = source; }
    bool clearVideoFrame() override { return frameHeld; }
    // The engine of a text field's node; what makes one for a field a script places (none: the list
    // places no text fields).
    TextFieldEngine* textEngine { nullptr };
    std::function<TextFieldEngine*()> makeTextField;
    TextFieldEngine* textField() override { return textEngine; }
    // What makes the text snapshots of the node (none: the node makes none).
    std::function<TextSnapshot*(ScriptThread*)> makeSnapshot;
    bool hasTextSnapshots() const override { return static_cast<bool>(makeSnapshot); }
    TextSnapshot* makeTextSnapshot(ScriptThread* target) override { return makeSnapshot ? makeSnapshot(target) : nullptr; }
    bool placesTextFields() const override { return static_cast<bool>(makeTextField); }
    ScriptThread* placeTextField(const char* name, int32_t depth) override;
    bool hasFilterList() const override { return true; }
    const glimt::render::FilterList* filterList() const override { return &filters; }
    void setFilterList(glimt::render::FilterList list) override { filters = std::move(list); }

    GeometryNode* geometryParent() const override;
    foundation::MATRIX nodeMatrix() const override
    {
        foundation::MATRIX m;
        m.setIdentity(nullptr);
        m.tx = offset.x;
        m.ty = offset.y;
        return m;
    }
    foundation::SRECT boundsUnder(const foundation::MATRIX& m) const override
    {
        return localBounds.isEmpty() ? localBounds : m.transformRect(localBounds);
    }

    ScriptThread* childAtDepth(int32_t depth) const override;
    int32_t highestDepthBelow(int32_t limit) const override;
    ScriptThread* placeClip(const char* symbol, const char* name, int32_t depth) override;
    ScriptThread* duplicateChild(ScriptThread* child, const char* name, int32_t depth) override;
    void swapDepths(ScriptThread* child, int32_t depth) override;
    void removeChild(ScriptThread* child) override;
    void placeBitmap(BitmapDataImpl& bitmap, int32_t depth, int pixelSnapping, bool smoothing) override
    {
        placedBitmaps.push_back({ &bitmap, depth, pixelSnapping, smoothing });
    }
    struct PlacedBitmap {
        BitmapDataImpl* bitmap;
        int32_t depth;
        int pixelSnapping;
        bool smoothing;
    };
    std::vector<PlacedBitmap> placedBitmaps;

    glimt::render::GraphicsCommandList drawing;
    int32_t internalDepth { kDepthOffset };
    foundation::SRECT grid { kNoScaleNineGrid, kNoScaleNineGrid, kNoScaleNineGrid, kNoScaleNineGrid };
    int mode { 1 };
    int dirtyMarks { 0 };
    glimt::render::FilterList filters;
    // The display properties, offered when displayProperties is set.
    bool displayProperties { false };
    int32_t tab { -1 };
    bool renderCache { false };
    bool cached { false };
    uint32_t background { 0 };
    bool backgroundValid { false };
    foundation::SRECT scroll = foundation::SRECT::empty();
    bool scrollValid { false };
    bool auxiliaryFlag8 { false };
    ClipDisplayNode* mask { nullptr };
    // A video node: its flags byte, the size shown, whether it holds a frame, detached sources.
    bool video { false };
    uint8_t flags { 0 };
    int32_t videoWidth { 0 };
    int32_t videoHeight { 0 };
    bool frameHeld { false };
    int sourceDetaches { 0 };
    std::shared_ptr<VideoSource> videoSource;
    foundation::SPOINT offset { 0, 0 };
    foundation::SRECT localBounds = foundation::SRECT::empty();
    // Symbols the clip's movie exports.
    std::set<std::string> exported { "Ball" };

private:
    TreeClip* m_clip;
};

// A clip of the tree with children by depth.
class TreeClip : public ScriptThread {
public:
    TreeClip(std::string name, TreeClip* parent, int32_t level = -1)
        : node(this)
        , m_name(std::move(name))
        , m_parent(parent)
        , m_level(level)
    {
    }
    const char* instanceName() const override { return m_name.c_str(); }
    ScriptThread* parentThread() const override { return m_parent; }
    int32_t levelNumber() const override { return m_level; }
    ScriptThread* findChild(foundation::StringRep16* name, CaseRule) const override
    {
        char* wanted = name->newUTF8();
        std::string text = wanted ? wanted : "";
        grumel::systemFree(wanted);
        for (TreeClip* child : children) {
            if (child->m_name == text)
                return child;
        }
        return nullptr;
    }
    ClipDisplayNode* displayNode() const override { return const_cast<TreeNode*>(&node); }
    int movieVersion() const override { return version; }
    bool play() override
    {
        playing = true;
        return true;
    }
    bool stop() override
    {
        playing = false;
        return true;
    }
    bool gotoFrame(int32_t frame, bool thenPlay) override
    {
        frames.push_back(frame);
        playing = thenPlay;
        return true;
    }
    bool movieBytes(double* loaded, double* total) const override
    {
        *loaded = bytesLoaded;
        *total = bytesTotal;
        return bytesTotal > 0;
    }
    bool hasExportedSymbols() const override { return exportsSymbols; }
    int characterType() const override { return type; }
    BitmapDataImpl* exportedBitmap(const char* symbol) override
    {
        return std::string(symbol) == "Logo" ? new PixelBitmap(6, 3, true, 0xFF00FF00, &bitmapLog) : nullptr;
    }
    TreeClip* add(const std::string& name, int32_t depth)
    {
        owned.push_back(std::make_unique<TreeClip>(name, this));
        TreeClip* child = owned.back().get();
        child->node.internalDepth = depth;
        child->version = version;
        children.push_back(child);
        return child;
    }
    void detachObjects()
    {
        if (legacyObject)
            static_cast<ScriptClipObject*>(legacyObject)->detach(true);
        for (auto& child : owned)
            child->detachObjects();
    }
    TreeClip* parentClip() const { return m_parent; }

    TreeNode node;
    std::vector<TreeClip*> children;
    std::vector<std::unique_ptr<TreeClip>> owned;
    int version { 10 };
    bool playing { false };
    std::vector<int32_t> frames;
    double bytesLoaded { 0 };
    double bytesTotal { 0 };
    bool exportsSymbols { false };
    // The character type: 6 a movie clip, 97 the root of a movie loaded into the clip.
    int type { 6 };
    std::string bitmapLog;
    // What the clip was duplicated from.
    TreeClip* copyOf { nullptr };

private:
    std::string m_name;
    TreeClip* m_parent;
    int32_t m_level;
};

inline GeometryNode* TreeNode::geometryParent() const
{
    TreeClip* parent = m_clip->parentClip();
    return parent ? &parent->node : nullptr;
}

inline ScriptThread* TreeNode::childAtDepth(int32_t depth) const
{
    for (TreeClip* child : m_clip->children) {
        if (child->node.internalDepth == depth)
            return child;
    }
    return nullptr;
}

inline int32_t TreeNode::highestDepthBelow(int32_t limit) const
{
    int32_t highest = -1;
    for (TreeClip* child : m_clip->children) {
        if (child->node.internalDepth < limit)
            highest = std::max(highest, child->node.internalDepth);
    }
    return highest;
}

inline ScriptThread* TreeNode::placeClip(const char* symbol, const char* name, int32_t depth)
{
    if (symbol && !exported.count(symbol))
        return nullptr;
    if (ScriptThread* there = childAtDepth(depth))
        removeChild(there);
    return m_clip->add(name, depth);
}

inline ScriptThread* TreeNode::placeTextField(const char* name, int32_t depth)
{
    if (ScriptThread* there = childAtDepth(depth))
        removeChild(there);
    TreeClip* made = m_clip->add(name, depth);
    made->node.textEngine = makeTextField();
    return made;
}

inline ScriptThread* TreeNode::duplicateChild(ScriptThread* child, const char* name, int32_t depth)
{
    if (ScriptThread* there = childAtDepth(depth))
        removeChild(there);
    TreeClip* made = m_clip->add(name, depth);
    made->copyOf = static_cast<TreeClip*>(child);
    return made;
}

inline void TreeNode::swapDepths(ScriptThread* child, int32_t depth)
{
    auto* moving = static_cast<TreeClip*>(child);
    if (auto* there = static_cast<TreeClip*>(childAtDepth(depth)))
        there->node.internalDepth = moving->node.internalDepth;
    moving->node.internalDepth = depth;
}

inline void TreeNode::removeChild(ScriptThread* child)
{
    auto& list = m_clip->children;
    list.erase(std::remove(list.begin(), list.end(), child), list.end());
}

// The a0, a1 ... members of an object made by a geometry class that keeps its constructor
// arguments, joined with commas.
inline std::string constructorArguments(TestPlayer& player, const ScriptAtom& made)
{
    std::string text;
    ScriptObject* object = made.getObject();
    for (int i = 0; object; ++i) {
        ScriptAtom value;
        if (!player.getMemberByName(object, ("a" + std::to_string(i)).c_str(), &value))
            break;
        text += (i ? "," : "") + player.text(value);
    }
    return text;
}

// A player with a level-0 tree and the geometry classes content defines (each keeps its constructor
// arguments as a0, a1 ...), calling natives with the root as the target timeline.
struct ClipTreeFixture : ::testing::Test {
    explicit ClipTreeFixture(int version = 10)
        : player(version)
    {
        root.version = version;
        player.setLevel(0, &root);
        ScriptObject* geom = player.newScriptObject(0);
        for (const char* name : { "Rectangle", "Matrix", "ColorTransform", "Transform" })
            geom->setVariableByName(name, player.object(player.newNativeFunction(keepArguments, 0)), 0);
        ScriptObject* package = player.newScriptObject(0);
        package->setVariableByName("geom", player.object(geom), 0);
        player.global()->setVariableByName("glimt", player.object(package), 0);
    }
    ~ClipTreeFixture() override { root.detachObjects(); }

    static void keepArguments(NativeCallInfo& call)
    {
        ScriptObject* self = call.thisValue.getObject();
        for (int32_t i = 0; self && i < call.argc; ++i)
            self->setVariableByName(("a" + std::to_string(i)).c_str(), call.args[i], 0);
    }
    ScriptAtom clipAtom(ScriptThread* clip)
    {
        player.timelineObject(clip);
        ScriptAtom atom;
        atom.initClip(clip);
        return atom;
    }
    // Calls a native on a clip with the root as the target timeline.
    ScriptAtom call(NativeFunction handler, int64_t methodId, ScriptThread* clip, std::vector<ScriptAtom> args = {})
    {
        NativeCallInfo info { &player, &root, static_cast<int32_t>(args.size()), args.data(), false, ScriptAtom(),
            clipAtom(clip), methodId, 0, nullptr };
        handler(info);
        return info.result;
    }
    std::string arguments(const ScriptAtom& made) { return constructorArguments(player, made); }
    ScriptObject* arrayOf(std::vector<ScriptAtom> values)
    {
        ScriptObject* array = player.newScriptArray(0);
        for (size_t i = 0; i < values.size(); ++i)
            array->setElement(static_cast<int32_t>(i), values[i]);
        return array;
    }
    ScriptObject* objectOf(std::vector<std::pair<const char*, ScriptAtom>> members)
    {
        ScriptObject* object = player.newScriptObject(0);
        for (auto& [name, value] : members)
            object->setVariableByName(name, value, 0);
        return object;
    }
    std::vector<std::string> errorNames() const
    {
        std::vector<std::string> names;
        for (const auto& error : player.raisedErrors())
            names.push_back(std::to_string(error.number) + " " + error.name);
        return names;
    }

    TestPlayer player;
    TreeClip root { "", nullptr, 0 };
};

} // namespace legacytest
