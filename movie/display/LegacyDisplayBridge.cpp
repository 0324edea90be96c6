#include "movie/display/LegacyDisplayBridge.h"

#include "foundation/text/GlimtString16.h"
#include "gc/SystemAlloc.h"
#include "legacy/runtime/ClipActions.h"
#include "legacy/runtime/DisplayFocus.h"
#include "legacy/runtime/LegacySound.h"
#include "legacy/runtime/TextRenderSettings.h"
#include "legacy/runtime/TextSnapshot.h"
#include "legacy/runtime/URLLoadQueue.h"
#include "legacy/runtime/VideoSources.h"
#include "legacy/natives/NativeTable.h"
#include "movie/SCharacter.h"
#include "movie/ScriptPlayer.h"
#include "movie/ScriptThread.h"
#include "movie/display/BitmapContent.h"
#include "movie/display/BitmapDrawing.h"
#include "movie/display/DisplayHost.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/DisplayProperties.h"
#include "movie/display/EditTextField.h"
#include "movie/display/LegacyBitmapData.h"
#include "movie/display/LegacyEngineHost.h"
#include "movie/display/LegacyTextFieldEngine.h"
#include "movie/display/LegacyVideoPictures.h"
#include "movie/display/SObject.h"
#include "movie/display/StaticTextSnapshot.h"
#include "render/software/RenderNode.h"
#include "text/fields/distance/DistanceFieldContext.h"
#include "text/fields/FieldImages.h"
#include "text/fields/RichEdit.h"
#include "text/fields/TextDevice.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>

namespace movie {

namespace {

// BitmapData.draw's code for a source that is neither a bitmap nor a clip of this display.
constexpr int32_t kNoDrawSource = -2;

std::string lowerAscii(std::string text)
{
    for (char& c : text)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    return text;
}

// Whether paths reach the node by its name: clips (script-made ones too), buttons, text fields and
// loaded movies; shapes, static texts and the like have names paths do not see.
bool namedByPaths(const SObject& node)
{
    if (node.editText() || node.characterType() < 0)
        return true;
    switch (static_cast<CharacterType>(node.characterType())) {
    case CharacterType::Button:
    case CharacterType::Sprite:
    case CharacterType::EditText:
    case CharacterType::MovieRoot:
    case CharacterType::TimelineRoot:
    case CharacterType::VideoStream:
        return true;
    default:
        return false;
    }
}

} // namespace

LegacyClip::LegacyClip(SObject& node, LegacyDisplayBridge& bridge)
    : m_node(node)
    , m_hold(bridge.player().shared(&node))
    , m_bridge(bridge)
{
}

LegacyClip::~LegacyClip()
{
    // Whatever the clip played through attachAudio stops with it.
    if (legacy::CorePlayer* engine = m_bridge.engine(); engine && engine->soundHost())
        engine->soundHost()->forgetTimeline(*this);
    if (m_textField && m_node.editText() == &m_textField->editText())
        m_textField->releaseStyleSheet();
    // The clip's script object outlives it: it keeps its contents but no longer points here.
    if (legacyObject)
        static_cast<legacy::ScriptClipObject*>(legacyObject)->detach(true);
}

const char* LegacyClip::instanceName() const
{
    return m_node.hasName() ? m_node.name().c_str() : "";
}

namespace {

// The root of a movie loaded into a clip stands in for the clip's own content: paths go through
// it, from the clip to the loaded movie's clips and back.
bool isLoadedRoot(const SObject& node)
{
    movie::ScriptThread* timeline = node.thread();
    return node.parent() && !node.hasName() && timeline && timeline->isMainTimeline() && asSObject(timeline->rootObject()) == &node;
}

} // namespace

legacy::ScriptThread* LegacyClip::parentThread() const
{
    if (m_bridge.levelOf(&m_node) >= 0)
        return nullptr;
    SObject* parent = m_node.parent();
    if (parent && isLoadedRoot(*parent) && m_bridge.levelOf(parent) < 0)
        parent = parent->parent();
    return m_bridge.clipOf(parent);
}

int32_t LegacyClip::levelNumber() const
{
    return m_bridge.levelOf(&m_node);
}

legacy::ScriptThread* LegacyClip::findChild(foundation::StringRep16* name, legacy::CaseRule rule) const
{
    char* raw = name ? name->newUTF8() : nullptr;
    std::string wanted = raw ? raw : "";
    grumel::systemFree(raw);
    if (rule != legacy::CaseRule::Sensitive)
        wanted = lowerAscii(wanted);
    auto matches = [&](SObject* child) {
        if (!child->hasName() || !namedByPaths(*child))
            return false;
        const std::string& childName = child->name();
        return rule == legacy::CaseRule::Sensitive ? childName == wanted : lowerAscii(childName) == wanted;
    };
    for (SObject* child = m_node.firstChild(); child; child = child->nextSibling()) {
        if (matches(child))
            return m_bridge.clipOf(child);
        if (!isLoadedRoot(*child) || m_bridge.levelOf(child) >= 0)
            continue;
        for (SObject* loaded = child->firstChild(); loaded; loaded = loaded->nextSibling()) {
            if (matches(loaded))
                return m_bridge.clipOf(loaded);
        }
    }
    return nullptr;
}

int LegacyClip::movieVersion() const
{
    return static_cast<int>(m_node.getContentVersion());
}

int LegacyClip::characterType() const
{
    if (m_node.editText())
        return static_cast<int>(CharacterType::EditText);
    if (m_node.characterType() < 0)
        return static_cast<int>(CharacterType::Sprite);
    return m_node.characterType();
}

bool LegacyClip::isEditableText() const
{
    EditTextField* text = m_node.editText();
    return text && text->field().isEditable();
}

void LegacyClip::setInstanceName(const char* name)
{
    m_node.setName(name ? name : "");
}

bool LegacyClip::play()
{
    movie::ScriptThread* timeline = m_node.thread();
    if (!timeline)
        return false;
    timeline->play(false);
    return true;
}

bool LegacyClip::stop()
{
    movie::ScriptThread* timeline = m_node.thread();
    if (!timeline)
        return false;
    timeline->stop();
    return true;
}

bool LegacyClip::gotoFrame(int32_t frame, bool thenPlay)
{
    // The timeline goes to the frame at once, from its start when the frame lies behind it.
    movie::ScriptThread* timeline = m_node.thread();
    if (!timeline)
        return false;
    timeline->gotoFrame(frame, true);
    if (thenPlay)
        timeline->play(false);
    else
        timeline->stop();
    return true;
}

int32_t LegacyClip::translation(Axis axis) const
{
    return axis == X ? m_node.matrix().tx : m_node.matrix().ty;
}

void LegacyClip::setTranslation(Axis axis, int32_t twips)
{
    if (axis == X)
        DisplayProperties::setX(m_node, twips / 20.0);
    else
        DisplayProperties::setY(m_node, twips / 20.0);
}

double LegacyClip::scale(Axis axis) const
{
    return axis == X ? m_node.scaleX() : m_node.scaleY();
}

void LegacyClip::setScale(Axis axis, double percent)
{
    DisplayProperties::setScaleRotationProperty(m_node, axis == X ? DisplayProperties::XScale : DisplayProperties::YScale,
        percent);
}

double LegacyClip::rotation() const
{
    return m_node.rotation();
}

void LegacyClip::setRotation(double degrees)
{
    DisplayProperties::setScaleRotationProperty(m_node, DisplayProperties::Rotation, degrees);
}

int32_t LegacyClip::alphaMultiplier() const
{
    return m_node.colorTransform().alphaMultiplier;
}

void LegacyClip::setAlphaMultiplier(int32_t multiplier)
{
    DisplayProperties::setAlpha(m_node, multiplier * 100.0 / 256);
}

bool LegacyClip::visible() const
{
    return DisplayProperties::getVisible(m_node);
}

void LegacyClip::setVisible(bool shown)
{
    DisplayProperties::setVisible(m_node, shown);
}

double LegacyClip::boundsSize(Axis axis) const
{
    return (axis == X ? DisplayProperties::getWidth(m_node) : DisplayProperties::getHeight(m_node)) * 20;
}

void LegacyClip::setBoundsSize(Axis axis, double pixels)
{
    DisplayProperties::setScaleRotationProperty(m_node, axis == X ? DisplayProperties::Width : DisplayProperties::Height,
        pixels);
}

int32_t LegacyClip::currentFrame() const
{
    // A timeline reads -1 until it shows its first frame; the legacy engine counts from 0.
    movie::ScriptThread* timeline = m_node.thread();
    return timeline ? std::max(timeline->currentFrame(), 0) : 0;
}

int32_t LegacyClip::frameCount() const
{
    movie::ScriptThread* timeline = m_node.thread();
    return timeline ? timeline->frameCount() : 1;
}

int32_t LegacyClip::framesLoaded() const
{
    return frameCount();
}

bool LegacyClip::isMainTimeline() const
{
    movie::ScriptThread* timeline = m_node.thread();
    return timeline && timeline->isMainTimeline();
}

int32_t LegacyClip::mouse(Axis axis) const
{
    legacy::CorePlayer* engine = m_bridge.engine();
    LegacyEngineHost* host = m_bridge.host();
    if (!host) {
        // A tool that only draws frames has no pointer: the read is reported, not made up.
        if (engine)
            engine->raiseNotImplemented(axis == Axis::X ? "MovieClip._xmouse" : "MovieClip._ymouse");
        return 0;
    }
    // A player whose view takes no pointer reads it where a pointer that never moved rests.
    foundation::SPOINT pointer { 0, 0 };
    host->pointerPosition(&pointer);
    foundation::FloatPoint point { float(pointer.x), float(pointer.y) };
    if (engine)
        engine->globalToLocalPoint(const_cast<LegacyClip*>(this), &point, false);
    return int32_t(std::lround(axis == Axis::X ? point.x : point.y));
}

const char* LegacyClip::dropTarget() const
{
    m_dropTarget.clear();
    LegacyEngineHost* host = m_bridge.host();
    legacy::CorePlayer* engine = m_bridge.engine();
    SObject* under = host && engine ? host->dropTargetOf(m_node) : nullptr;
    // What lies under is often a shape: the clip that paths name is the nearest one holding it.
    while (under && !namedByPaths(*under))
        under = under->parent();
    if (LegacyClip* clip = under ? m_bridge.clipOf(under) : nullptr)
        m_dropTarget = engine->getTargetPath(clip, '/');
    return m_dropTarget.c_str();
}

void LegacyClip::showCaret(bool shown)
{
    if (EditTextField* text = m_node.editText()) {
        text->field().setCaretShown(shown);
        text->markDirty();
    }
}

foundation::SRECT LegacyClip::stagePixelBounds() const
{
    // The root's own matrix is not part of the stage's space.
    foundation::MATRIX parents;
    parents.setIdentity();
    for (SObject* above = m_node.parent(); above && above->parent(); above = above->parent()) {
        foundation::MATRIX outer = above->matrix();
        parents = parents.concat(outer);
    }
    foundation::SRECT twips = m_node.getBounds(parents, false, false);
    if (twips.isEmpty())
        return twips;
    return { int32_t(std::floor(twips.xmin / 20.0)), int32_t(std::ceil(twips.xmax / 20.0)),
        int32_t(std::floor(twips.ymin / 20.0)), int32_t(std::ceil(twips.ymax / 20.0)) };
}

bool LegacyClip::unloading() const
{
    // A node its timeline took away, or one parked until its unload handlers ran, is leaving.
    return m_node.isDestroyed() || !m_node.displayList();
}

bool LegacyClip::textSelection(int32_t* anchor, int32_t* caret) const
{
    EditTextField* text = m_node.editText();
    if (!text)
        return false;
    *anchor = int32_t(text->field().selectionAnchor());
    *caret = int32_t(text->field().caret());
    return true;
}

void LegacyClip::setTextSelection(int32_t begin, int32_t end)
{
    EditTextField* text = m_node.editText();
    if (!text)
        return;
    int64_t length = int64_t(text->field().textLength());
    auto clamp = [length](int32_t index) { return std::clamp<int64_t>(index, 0, length); };
    text->field().setSelection(clamp(begin), clamp(end));
    text->markDirty();
}

legacy::ScriptThread* LegacyClip::firstButtonInSubtree()
{
    // Depth first, the clip itself first; a work list, as a tree may be as deep as a script made.
    std::vector<SObject*> pending { &m_node };
    while (!pending.empty()) {
        SObject* node = pending.back();
        pending.pop_back();
        if (node->isType(CharacterType::Button))
            return m_bridge.clipOf(node);
        std::vector<SObject*> children;
        for (SObject* child = node->firstChild(); child; child = child->nextSibling())
            children.push_back(child);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return nullptr;
}

std::string LegacyClip::boundVariable() const
{
    EditTextField* text = m_node.editText();
    return text ? text->field().variableName() : std::string();
}

bool LegacyClip::actsAsButton() const
{
    // A sprite acts as a button when its object, or its class, has a button event's handler.
    constexpr uint32_t kButtonEvents = legacy::kClipEventPress | legacy::kClipEventRelease
        | legacy::kClipEventReleaseOutside | legacy::kClipEventRollOver | legacy::kClipEventRollOut
        | legacy::kClipEventDragOver | legacy::kClipEventDragOut;
    uint32_t mask = 0;
    legacy::ScriptObject* object = legacyObject;
    for (int links = 0; object && links < 256; ++links, object = object->prototypeField())
        mask |= object->eventMask;
    return (mask & kButtonEvents) != 0;
}

int LegacyClip::focusRect() const
{
    return m_node.focusRect();
}

void LegacyClip::setFocusRect(int setting)
{
    m_node.setFocusRect(setting);
}

bool LegacyClip::getMatrix(foundation::MATRIX* out) const
{
    *out = m_node.matrix();
    return true;
}

void LegacyClip::setMatrix(const foundation::MATRIX& matrix)
{
    m_node.setMatrix(matrix);
    m_node.markDirty(SObject::changedFlag, SObject::RenderChange::Matrix);
}

glimt::render::ColorTransform LegacyClip::colorTransform() const
{
    return m_node.colorTransform();
}

void LegacyClip::setColorTransform(const glimt::render::ColorTransform& transform)
{
    m_node.setColorTransform(transform);
}

void LegacyClip::markChangedByScript(bool flagged)
{
    if (flagged)
        m_node.setFlags(SObject::movedByScriptFlag);
    m_node.markDirty(SObject::changedFlag);
}

glimt::render::GraphicsCommandList* LegacyClip::graphics()
{
    return &m_node.ensureGraphicsCommandList();
}

legacy::ClipDepthList* LegacyClip::depthList()
{
    return m_node.editText() ? nullptr : this;
}

int32_t LegacyClip::depth() const
{
    return m_node.depth();
}

int LegacyClip::blendMode() const
{
    return std::max<int>(m_node.blendMode(), 1);
}

void LegacyClip::setBlendMode(int mode)
{
    m_node.setBlendMode(static_cast<uint8_t>(mode));
    m_node.markDirty(SObject::changedFlag);
}

foundation::SRECT LegacyClip::scaleNineGrid() const
{
    const foundation::SRECT& grid = m_node.aux().scale9Grid;
    if (grid.isEmpty())
        return { legacy::kNoScaleNineGrid, legacy::kNoScaleNineGrid, legacy::kNoScaleNineGrid, legacy::kNoScaleNineGrid };
    return grid;
}

bool LegacyClip::setScaleNineGrid(const foundation::SRECT& grid)
{
    bool none = grid.xmin == legacy::kNoScaleNineGrid;
    m_node.setScale9Grid(none ? foundation::SRECT::empty() : grid);
    m_node.markDirty(SObject::changedFlag);
    if (none)
        return true;
    // The grid is kept even when the content cannot be laid out on it; the answer says so.
    foundation::MATRIX identity;
    identity.setIdentity();
    glimt::render::Scale9Mapping mapping;
    return glimt::render::buildScale9Mapping(mapping, grid, m_node.getBounds(identity, true, false), identity, identity);
}

const glimt::render::FilterList* LegacyClip::filterList() const
{
    return DisplayProperties::getFilters(m_node);
}

void LegacyClip::setFilterList(glimt::render::FilterList filters)
{
    DisplayProperties::setFilters(m_node, std::move(filters));
}

bool LegacyClip::cacheAsBitmap() const
{
    return DisplayProperties::getCacheAsBitmap(m_node);
}

void LegacyClip::setCacheAsBitmap(bool cached)
{
    DisplayProperties::setCacheAsBitmap(m_node, cached);
}

bool LegacyClip::opaqueBackground(uint32_t* rgb) const
{
    return DisplayProperties::getOpaqueBackground(m_node, rgb);
}

void LegacyClip::setOpaqueBackground(bool valid, uint32_t rgb)
{
    DisplayProperties::setOpaqueBackground(m_node, valid, rgb);
}

bool LegacyClip::scrollRect(foundation::SRECT* twips) const
{
    return DisplayProperties::getScrollRect(m_node, twips);
}

void LegacyClip::setScrollRect(bool valid, const foundation::SRECT& twips)
{
    DisplayProperties::setScrollRect(m_node, valid, twips);
}

bool LegacyClip::setMask(legacy::ClipDisplayNode* mask)
{
    if (!mask)
        return m_node.setMask(nullptr);
    // Only a clip of this display list can mask one of its clips.
    auto* maskClip = dynamic_cast<LegacyClip*>(mask);
    if (!maskClip || &maskClip->m_bridge != &m_bridge)
        return false;
    return m_node.setMask(&maskClip->node());
}

int32_t LegacyClip::tabIndex() const
{
    return m_node.aux().tabIndex;
}

void LegacyClip::setTabIndex(int32_t index)
{
    m_node.setTabIndex(index);
}

bool LegacyClip::isVideo() const
{
    return m_node.isType(CharacterType::VideoStream) && m_node.character();
}

uint8_t LegacyClip::videoFlags() const
{
    return isVideo() ? m_node.character()->typeData.videoFlags : 0;
}

void LegacyClip::setVideoFlags(uint8_t flags)
{
    if (!isVideo())
        return;
    m_node.character()->typeData.videoFlags = flags;
    m_node.markDirty(SObject::changedFlag);
}

bool LegacyClip::videoSize(int32_t* width, int32_t* height) const
{
    if (m_videoPictures && m_videoPictures->pictureWidth() > 0) {
        *width = m_videoPictures->pictureWidth();
        *height = m_videoPictures->pictureHeight();
        return true;
    }
    // An embedded stream's decoded frame, without its crop margins.
    VideoNodeState* video = m_node.videoState();
    const glimt::bitmap::SBitmapCore* frame = video ? video->bitmap.get() : nullptr;
    if (!frame || frame->getWidth() <= 0 || frame->getHeight() <= 0)
        return false;
    *width = frame->getWidth() - frame->cropInsets.left - frame->cropInsets.right;
    *height = frame->getHeight() - frame->cropInsets.top - frame->cropInsets.bottom;
    return true;
}

bool LegacyClip::clearVideoFrame()
{
    VideoNodeState* video = m_node.videoState();
    if (!video)
        return false;
    if (m_videoPictures)
        m_videoPictures->dropPending();
    video->bitmap->freeBits(true);
    return true;
}

void LegacyClip::attachVideoSource(const std::shared_ptr<legacy::VideoSource>& source)
{
    std::shared_ptr<legacy::VideoSource> shown = m_videoSource.lock();
    if (!isVideo() || shown == source)
        return;
    if (shown && m_videoPictures)
        shown->removeViewer(m_videoPictures.get());
    m_videoSource = source;
    if (!source)
        return;
    // The node's own frames give way to the pictures for good: a detached node keeps the last.
    if (!m_videoPictures) {
        m_videoPictures = std::make_shared<LegacyVideoPictures>(m_node);
        m_node.attachVideoSource(m_videoPictures);
    }
    source->addViewer(m_videoPictures);
}

legacy::TextFieldEngine* LegacyClip::textField()
{
    // A node destroyed by its timeline has lost its field; a new field needs a new engine.
    EditTextField* text = m_node.editText();
    if (!text)
        return nullptr;
    if (!m_textField || &m_textField->editText() != text)
        m_textField = std::make_unique<LegacyTextFieldEngine>(*text, m_bridge.engine(), m_bridge.clipOf(m_node.parent()));
    return m_textField.get();
}

legacy::TextSnapshot* LegacyClip::makeTextSnapshot(legacy::ScriptThread*)
{
    return StaticTextSnapshot::create(m_node, nullptr, SnapshotLookup::ByDepth).release();
}

bool LegacyClip::hitTestShape(const foundation::SPOINT& devicePoint, bool* hit) const
{
    // The natives map the point onto the device; the display list tests points of its stage.
    DisplayList* list = m_node.displayList();
    if (!list)
        return false;
    foundation::MATRIX inverse;
    *hit = list->stageMatrix().invert(inverse) && list->shapesHoldStagePoint(m_node, inverse.transformPoint(devicePoint));
    return true;
}

void LegacyClip::markDirty()
{
    m_node.markDirty(SObject::changedFlag);
}

legacy::ScriptThread* LegacyClip::childAtDepth(int32_t depth) const
{
    return m_bridge.clipOf(m_node.childAtDepth(depth));
}

int32_t LegacyClip::highestDepthBelow(int32_t limit) const
{
    int32_t highest = -1;
    for (SObject* child = m_node.firstChild(); child; child = child->nextSibling()) {
        if (child->depth() < limit)
            highest = std::max(highest, child->depth());
    }
    return highest;
}

SObject* LegacyClip::placeNode(const char* name, int32_t depth)
{
    if (SObject* there = m_node.childAtDepth(depth))
        m_bridge.player().removeObject(there, false);
    SObject* node = m_bridge.player().createSObject();
    node->setFlags(SObject::visibleFlag | SObject::scriptCreatedFlag);
    node->setDepth(depth);
    foundation::MATRIX identity;
    identity.setIdentity();
    node->setMatrix(identity);
    node->setName(name ? name : "");
    m_node.linkAt(m_node.findDepthLink(depth), node);
    node->setDisplayList(m_node.displayList());
    node->markDirty(SObject::changedFlag);
    return node;
}

legacy::ScriptThread* LegacyClip::placeClip(const char* symbol, const char* name, int32_t depth)
{
    if (!symbol)
        return m_bridge.clipOf(placeNode(name, depth));
    // A symbol the clip's movie exports, placed as the movie's timelines place characters.
    movie::ScriptThread* timeline = m_node.thread();
    ScriptPlayer* owner = timeline ? timeline->movie() : nullptr;
    SCharacter* character = owner ? owner->findExport(symbol) : nullptr;
    if (!character)
        return nullptr;
    foundation::MATRIX identity;
    identity.setIdentity();
    return m_bridge.clipOf(placeCharacter(character, name, depth, identity, ColorTransform::identity()));
}

SObject* LegacyClip::placeCharacter(SCharacter* character, const char* name, int32_t depth,
    const foundation::MATRIX& matrix, const ColorTransform& colorTransform, const movie::ScriptThread::ClipActionBytes* clipActions)
{
    if (SObject* there = m_node.childAtDepth(depth))
        m_bridge.player().removeObject(there, false);
    PlaceRecord record {};
    record.flags = PlaceRecord::characterFlag | PlaceRecord::matrixFlag | PlaceRecord::nameFlag
        | PlaceRecord::colorTransformFlag;
    if (clipActions && clipActions->data) {
        record.flags |= PlaceRecord::clipActionsFlag;
        record.clipActions = clipActions->data;
        record.clipActionsLength = clipActions->length;
        record.clipActionsFileOffset = clipActions->fileOffset;
    }
    record.character = character;
    record.depth = depth;
    record.matrix = matrix;
    record.colorTransform = colorTransform;
    record.name = name;
    record.visible = 1;
    record.blendMode = 1;
    PlaceExtras extras;
    extras.scriptCreated = true;
    extras.scriptOwned = true;
    extras.legacyFlag = true;
    return m_bridge.player().placeObject(&m_node, record, extras, m_node.thread());
}

legacy::ScriptThread* LegacyClip::duplicateChild(legacy::ScriptThread* child, const char* name, int32_t depth)
{
    SObject& source = static_cast<LegacyClip*>(child)->node();
    SObject* copy = nullptr;
    if (source.character()) {
        // The copy takes the source's clip actions too, and hears its own initialize and load.
        const movie::ScriptThread::ClipActionBytes* clipActions = source.thread() ? &source.thread()->clipActions() : nullptr;
        copy = placeCharacter(source.character(), name, depth, source.matrix(), source.colorTransform(), clipActions);
    } else if (!source.editText()) {
        // An empty clip made by script: a new empty clip in the same place and colour.
        copy = placeNode(name, depth);
        copy->setMatrix(source.matrix());
        copy->setColorTransform(source.colorTransform());
    }
    // A drawing made by script goes with the duplicate: a copy of its commands, drawn the same.
    if (copy && source.graphics()) {
        copy->ensureAuxiliaryData().graphics.reset(source.graphics()->copy(nullptr));
        copy->markDirty(SObject::changedFlag);
    }
    return m_bridge.clipOf(copy);
}

void LegacyClip::swapDepths(legacy::ScriptThread* child, int32_t depth)
{
    auto* moving = static_cast<LegacyClip*>(child);
    m_bridge.player().swapDepths(&m_node, moving->node().depth(), &m_node, depth);
}

void LegacyClip::removeChild(legacy::ScriptThread* child)
{
    m_bridge.player().removeObject(&static_cast<LegacyClip*>(child)->node(), false);
}

void LegacyClip::placeBitmap(legacy::BitmapDataImpl& bitmap, int32_t depth, int pixelSnapping, bool smoothing)
{
    LegacyBitmapData* pixels = LegacyBitmapData::of(&bitmap);
    if (!pixels)
        return;
    // A node of its own at the depth whose content shows the bitmap's pixels, as a Bitmap's node does.
    SObject* node = placeNode(nullptr, depth);
    auto object = std::make_shared<DisplayObject>();
    object->node = node;
    auto content = std::make_shared<BitmapContent>(*node);
    object->content = content;
    node->setDisplayObject(object);
    content->setSmoothing(smoothing);
    content->setPixelSnapping(static_cast<PixelSnapping>(std::clamp(pixelSnapping, 0, 2)));
    content->show(&pixels->pixels());
}

legacy::ScriptThread* LegacyClip::placeTextField(const char* name, int32_t depth)
{
    SObject* node = placeNode(name, depth);
    // The field stands in this clip's timeline, as a field the timeline placed does: its movie
    // gives it its content version.
    node->setThread(m_node.thread());
    if (m_node.clipDepth())
        node->setClipDepth(m_node.clipDepth());
    if (!node->createEditText())
        return nullptr;
    return m_bridge.clipOf(node);
}

legacy::GeometryNode* LegacyClip::geometryParent() const
{
    if (m_bridge.levelOf(&m_node) >= 0)
        return nullptr;
    return m_bridge.clipOf(m_node.parent());
}

foundation::MATRIX LegacyClip::nodeMatrix() const
{
    return m_node.matrix();
}

foundation::SRECT LegacyClip::boundsUnder(const foundation::MATRIX& matrix) const
{
    // The matrix already holds the node's own: its content goes under it as it is, its children
    // under it with their matrices.
    foundation::SRECT local = m_node.getLocalBounds(true);
    foundation::SRECT bounds = local.isEmpty() ? foundation::SRECT::empty() : matrix.transformRect(local);
    for (SObject* child = m_node.firstChild(); child; child = child->nextSibling())
        bounds = foundation::rectUnion(bounds, child->getBounds(matrix, false, false));
    return bounds;
}

LegacyDisplayBridge::LegacyDisplayBridge(DisplayPlayer& player)
    : m_player(player)
{
    m_player.setLegacyFieldImages(this);
}

LegacyDisplayBridge::~LegacyDisplayBridge()
{
    if (m_player.legacyFieldImages() == this)
        m_player.setLegacyFieldImages(nullptr);
}

namespace {

// Clip properties by the engine's index.
constexpr int32_t kFieldImageX = 0;
constexpr int32_t kFieldImageY = 1;
constexpr int32_t kFieldImageXScale = 2;
constexpr int32_t kFieldImageYScale = 3;
constexpr int32_t kFieldImageWidth = 8;
constexpr int32_t kFieldImageHeight = 9;
// Field images take depths up to here; their masks stand this far above them.
constexpr int32_t kFieldImageLastDepth = 0x7EFFFFFC;
constexpr int32_t kFieldImageMaskDepths = 10000;

int32_t fieldImagePixels(double value)
{
    if (!std::isfinite(value))
        return 0;
    return static_cast<int32_t>(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
}

// The movie a field's images come from: the one defining the field, else the one whose
// timeline holds it (a field a script made).
ScriptPlayer* fieldImageMovie(SObject& field)
{
    if (const SCharacter* character = field.character(); character && character->owner)
        return character->owner;
    for (SObject* node = field.parent(); node; node = node->parent()) {
        if (ScriptThread* timeline = node->thread())
            return timeline->movie();
    }
    return nullptr;
}

} // namespace

class LegacyFieldImage;

// What the load of a field image's URL tells: the bytes it brings, kept until the load ends; a
// completed load hands them to its image, which may have gone meanwhile.
class FieldImageLoad final : public legacy::URLLoadEvents {
public:
    explicit FieldImageLoad(LegacyFieldImage& image)
        : m_image(&image)
    {
    }
    // The image went: nothing more reaches it.
    void detach() { m_image = nullptr; }

    void loadRefused() override { m_image = nullptr; }
    void loadOpened(int64_t) override { }
    void loadStatus(int status) override { m_status = status; }
    void loadData(const uint8_t* bytes, size_t length) override { m_bytes.append(reinterpret_cast<const char*>(bytes), length); }
    void loadCompleted() override;
    void loadFailed(int) override { m_image = nullptr; }

private:
    LegacyFieldImage* m_image;
    std::string m_bytes;
    int m_status { 0 };
};

// An image of a legacy field: its node and its mask's, held weakly (the field's text or a
// script may take them away first), sized and placed through the engine's clip properties. The
// node is an instance of a library symbol, or a holder into which the content of a URL loads:
// a picture (PNG, JPEG, GIF) or a movie, placed as a clip's loaded movie is, sized once it came.
class LegacyFieldImage final : public textfields::FieldImage {
public:
    enum class Kind { Library, LoadedContent };

    LegacyFieldImage(LegacyDisplayBridge& bridge, SObject& field, SObject& node, Kind kind)
        : m_bridge(bridge)
        , m_field(field)
        , m_node(node.shared_from_this())
        , m_kind(kind)
    {
    }
    ~LegacyFieldImage() override
    {
        if (m_load)
            m_load->detach();
    }

    // The load that brings the holder's content (a URL image only).
    std::shared_ptr<FieldImageLoad> startLoad()
    {
        m_load = std::make_shared<FieldImageLoad>(*this);
        return m_load;
    }
    void contentArrived(const std::string& bytes);

    bool isLibraryInstance() const override { return m_kind == Kind::Library; }
    bool isSized() const override { return m_kind == Kind::Library || m_sized; }
    std::string name() const override
    {
        std::shared_ptr<SObject> node = m_node.lock();
        return node ? node->name() : std::string();
    }
    int32_t width() const override { return fieldImagePixels(property(kFieldImageWidth)); }
    int32_t height() const override { return fieldImagePixels(property(kFieldImageHeight)); }
    void setSize(int32_t width, int32_t height) override
    {
        setProperty(kFieldImageWidth, width);
        setProperty(kFieldImageHeight, height);
    }
    void setX(double x) override { setProperty(kFieldImageX, x); }
    void setY(double y) override { setProperty(kFieldImageY, y); }

    // A holder clip at the image's depth plus 10000 under the field, named after that depth,
    // drawing the rectangle that masks the image.
    void setMask(int32_t widthTwips, int32_t heightTwips) override
    {
        removeMask();
        std::shared_ptr<SObject> node = m_node.lock();
        if (!node || node->parent() != &m_field)
            return;
        int32_t depth = node->depth() + kFieldImageMaskDepths;
        std::string name = "clipper-o-Depth" + std::to_string(node->depth());
        SObject* mask = m_bridge.clipOf(&m_field)->placeNode(name.c_str(), depth);
        drawFieldImageMask(mask->ensureGraphicsCommandList(), widthTwips, heightTwips);
        node->setMask(mask);
        mask->markDirty(SObject::changedFlag);
        m_mask = mask->shared_from_this();
    }
    void removeMask() override
    {
        std::shared_ptr<SObject> mask = m_mask.lock();
        m_mask.reset();
        if (!mask)
            return;
        if (std::shared_ptr<SObject> node = m_node.lock())
            node->setMask(nullptr);
        if (mask->parent() == &m_field)
            m_bridge.player().removeObject(mask.get(), false);
    }
    void remove() override
    {
        removeMask();
        if (m_load)
            m_load->detach();
        std::shared_ptr<SObject> node = m_node.lock();
        if (!node || node->parent() != &m_field)
            return;
        if (auto* movies = dynamic_cast<LegacyMoviePlayer*>(m_bridge.engine()))
            movies->unloadMovieFrom(*node);
        m_bridge.player().removeObject(node.get(), false);
    }

private:
    double property(int32_t index) const
    {
        std::shared_ptr<SObject> node = m_node.lock();
        legacy::CorePlayer* engine = m_bridge.engine();
        return node && engine ? engine->getNumericProperty(m_bridge.clipOf(node.get()), index) : 0;
    }
    void setProperty(int32_t index, double value)
    {
        std::shared_ptr<SObject> node = m_node.lock();
        if (legacy::CorePlayer* engine = m_bridge.engine(); node && engine)
            engine->setClipProperty(m_bridge.clipOf(node.get()), index, value);
    }

    LegacyDisplayBridge& m_bridge;
    SObject& m_field;
    std::weak_ptr<SObject> m_node;
    std::weak_ptr<SObject> m_mask;
    Kind m_kind;
    // The loaded content's size was taken by the field.
    bool m_sized { false };
    std::shared_ptr<FieldImageLoad> m_load;
};

void FieldImageLoad::loadCompleted()
{
    // An error page is no picture.
    bool answered = m_status == 0 || (m_status >= 200 && m_status <= 299);
    if (LegacyFieldImage* image = std::exchange(m_image, nullptr); image && answered)
        image->contentArrived(m_bytes);
    m_bytes.clear();
}

// The content shows in the holder as a clip's loaded movie does (a picture becomes a movie of
// one frame showing it); its stage size is the natural size the field takes: the tag's size,
// when it gave both, scales the content to it, else the lines flow again round the natural size.
void LegacyFieldImage::contentArrived(const std::string& bytes)
{
    std::shared_ptr<SObject> node = m_node.lock();
    auto* movies = dynamic_cast<LegacyMoviePlayer*>(m_bridge.engine());
    EditTextField* text = m_field.editText();
    if (!node || node->parent() != &m_field || !movies || !text)
        return;
    const ScriptPlayer* movie = movies->placeMovieIn(*node, bytes);
    if (!movie)
        return;
    textfields::RichEdit& field = text->field();
    textfields::ImageTag* image = nullptr;
    for (const auto& candidate : field.images()) {
        if (candidate->displayObject.get() == this)
            image = candidate.get();
    }
    if (!image)
        return;
    const foundation::SRECT& stage = movie->frameRect();
    int32_t naturalWidth = std::max<int32_t>((stage.xmax - stage.xmin) / 20, 0);
    int32_t naturalHeight = std::max<int32_t>((stage.ymax - stage.ymin) / 20, 0);
    m_sized = true;
    bool tagSized = image->width != 0 && image->height != 0;
    // The holder traces the rectangle it stands for, so that its bounds are the image's.
    glimt::render::GraphicsCommandList& drawing = node->ensureGraphicsCommandList();
    int32_t traceWidth = (tagSized ? image->width : naturalWidth) * 20;
    int32_t traceHeight = (tagSized ? image->height : naturalHeight) * 20;
    drawing.clear();
    drawing.moveTo(0, 0);
    drawing.lineTo(traceWidth, 0);
    drawing.lineTo(traceWidth, traceHeight);
    drawing.lineTo(0, traceHeight);
    drawing.lineTo(0, 0);
    if (field.imageLoaded(*image, naturalWidth, naturalHeight)) {
        setProperty(kFieldImageXScale, naturalWidth ? 100.0 * image->width / naturalWidth : 0.0);
        setProperty(kFieldImageYScale, naturalHeight ? 100.0 * image->height / naturalHeight : 0.0);
        field.positionImageX(*image);
        field.positionImageY(*image, 0);
    }
    node->markDirty(SObject::changedFlag);
    m_field.markDirty(SObject::changedFlag);
}

std::unique_ptr<textfields::FieldImage> LegacyDisplayBridge::createLegacyFieldImage(SObject& field, textfields::ImageTag& image)
{
    if (!m_engine)
        return nullptr;
    SCharacter* symbol = nullptr;
    if (!image.knownExtension && !image.loadAsURL) {
        ScriptPlayer* movie = fieldImageMovie(field);
        symbol = movie ? movie->findExport(image.source) : nullptr;
        bool placeable = symbol
            && (symbol->type == CharacterType::Sprite || symbol->type == CharacterType::Button
                || symbol->type == CharacterType::MovieRoot);
        // No symbol of that name: the source is a URL to load.
        if (!placeable) {
            symbol = nullptr;
            image.loadAsURL = true;
        }
    }
    // The content of a URL comes through the player's URL loading; an engine without it loads none.
    if (!symbol && !m_engine->hasURLLoader()) {
        m_engine->raiseNotImplemented("TextField image loads");
        return nullptr;
    }
    int32_t depth = 0;
    while (field.childAtDepth(depth)) {
        if (depth == kFieldImageLastDepth)
            return nullptr;
        ++depth;
    }
    const char* name = image.hasId ? image.id.c_str() : "";
    if (!symbol)
        return createLoadedFieldImage(field, image, name, depth);
    foundation::MATRIX identity;
    identity.setIdentity();
    SObject* node = clipOf(&field)->placeCharacter(symbol, name, depth, identity, ColorTransform::identity());
    if (!node)
        return nullptr;
    field.markDirty(SObject::changedFlag);
    return std::make_unique<LegacyFieldImage>(*this, field, *node, LegacyFieldImage::Kind::Library);
}

// An empty holder at the depth, into which the engine's request queue loads the source, through
// the target server's policy file when the tag asks for it.
std::unique_ptr<textfields::FieldImage> LegacyDisplayBridge::createLoadedFieldImage(
    SObject& field, textfields::ImageTag& image, const char* name, int32_t depth)
{
    SObject* holder = clipOf(&field)->placeNode(name, depth);
    // The holder's clip keeps its node, and so the key of the movie loaded into it, while the
    // bridge lives.
    clipOf(holder);
    auto made = std::make_unique<LegacyFieldImage>(*this, field, *holder, LegacyFieldImage::Kind::LoadedContent);
    legacy::URLLoadRequest request;
    request.url = image.source;
    request.kind = legacy::URLLoadRequest::kLoadsAnswer;
    request.contentLoad = true;
    request.checkPolicyFile = image.checkPolicyFile;
    request.answer = made->startLoad();
    m_engine->queueURLRequest(request);
    field.markDirty(SObject::changedFlag);
    return made;
}

LegacyClip* LegacyDisplayBridge::clipOf(SObject* node)
{
    if (!node)
        return nullptr;
    auto found = m_clips.find(node);
    if (found != m_clips.end())
        return found->second.get();
    auto clip = std::make_unique<LegacyClip>(*node, *this);
    LegacyClip* made = clip.get();
    m_clips.emplace(node, std::move(clip));
    return made;
}

void LegacyDisplayBridge::forEachLevelField(const std::function<void(SObject&)>& visit)
{
    // Work list, not recursion: a display tree may be as deep as a script made it.
    std::vector<SObject*> pending;
    for (const auto& [root, level] : m_levels)
        pending.push_back(const_cast<SObject*>(root));
    while (!pending.empty()) {
        SObject* node = pending.back();
        pending.pop_back();
        for (SObject* child = node->firstChild(); child; child = child->nextSibling())
            pending.push_back(child);
        if (node->editText())
            visit(*node);
    }
}

LegacyClip* LegacyDisplayBridge::findLevelField(const std::function<bool(SObject&)>& accepts)
{
    SObject* found = nullptr;
    forEachLevelField([&](SObject& field) {
        if (!found && accepts(field))
            found = &field;
    });
    return found ? clipOf(found) : nullptr;
}

void LegacyDisplayBridge::refreshBoundTextFields()
{
    forEachLevelField([this](SObject& node) {
        // A field bound neither by its definition nor by a script gets no clip made here: a clip
        // keeps its node while the bridge lives.
        if (!m_clips.count(&node) && node.editText()->field().variableName().empty())
            return;
        if (legacy::TextFieldEngine* field = clipOf(&node)->textField(); field && !field->variableName().empty())
            field->updateFromVariable();
    });
}

void LegacyDisplayBridge::loadMissingFieldImages()
{
    // The fields of movies that run bytecode, and those a script made, take their images from
    // the script side.
    forEachLevelField([](SObject& node) {
        EditTextField& text = *node.editText();
        if (!text.isBytecodeMovie() && !text.hasScriptObject())
            text.field().loadMissingImages();
    });
}

LegacyClip* LegacyDisplayBridge::existingClipOf(const SObject* node) const
{
    auto found = m_clips.find(node);
    return found == m_clips.end() ? nullptr : found->second.get();
}

int32_t LegacyDisplayBridge::levelOf(const SObject* node) const
{
    auto found = m_levels.find(node);
    return found == m_levels.end() ? -1 : found->second;
}

// The text rendering settings of one movie at a time, as the engine's TextRenderer natives reach
// them: the anti-alias override, the maximum level and the tables scripts set, kept on the movie.
class MovieTextRenderSettings final : public legacy::TextRenderSettings {
public:
    void bind(ScriptPlayer& movie) { m_movie = &movie; }

    int32_t antiAliasOverride() const override { return m_movie->antiAliasOverride(); }
    void setAntiAliasOverride(int32_t value) override { m_movie->setAntiAliasOverride(value); }
    int32_t maxLevel() const override { return m_movie->maxLevel(); }
    void setMaxLevel(int32_t level) override
    {
        if (m_movie->setMaxLevel(level))
            redrawRoot(*m_movie);
    }
    void setLegacyTable(const std::string& fontName, int32_t style, const std::vector<legacy::TextRenderTableEntry>& entries) override
    {
        ScriptPlayer::CsmTable& table = m_movie->csmTable(fontName, style);
        table.records.clear();
        for (const legacy::TextRenderTableEntry& entry : entries)
            table.records.push_back({ entry.fontSize, entry.colorType, entry.insideCutoff, entry.outsideCutoff });
        if (!entries.empty())
            redrawRoot(*m_movie);
    }

    // The movie's root node draws again, text and all.
    static void redrawRoot(ScriptPlayer& movie)
    {
        if (DisplayNode* root = movie.rootObject())
            static_cast<SObject*>(root)->markDirty(1);
    }

private:
    ScriptPlayer* m_movie { nullptr };
};

LegacyMoviePlayer::LegacyMoviePlayer(DisplayPlayer& player, SObject& root)
    : m_bridge(std::make_unique<LegacyDisplayBridge>(player))
{
    int version = static_cast<int>(root.getContentVersion());
    setContentVersion(version);
    setRootContentVersion(version);
    m_bridge->setEngine(this);
    m_bridge->setLevel(&root, 0);
    m_root = m_bridge->clipOf(&root);
    setLevel(0, m_root);
    // The objects of the movie's clips take their classes as they are made: a placed Video's
    // object is a Video object when _global has the class.
    setBindsClipClasses(true);
    // Fields the movie placed before the engine existed had no one to make their images.
    m_bridge->loadMissingFieldImages();
    PlayerContext* context = player.context();
    if (!context || context->clipEvents)
        return;
    context->clipEvents = this;
    // Clips placed before the engine existed sent their initialize and load events to no one.
    TimelineRegistry::Iterator timelines(player.registry());
    while (movie::ScriptThread* timeline = timelines.next()) {
        if (!timeline->clipActions().data)
            continue;
        dispatchClipEvent(*timeline, movie::ScriptThread::InitializeEvent, legacy::clipEventBitIndex(legacy::kClipEventInitialize));
        if (timeline->frameCount() > 0 || (timeline->movie() && timeline->movie()->calcVersion() < 6))
            dispatchClipEvent(*timeline, movie::ScriptThread::LoadEvent, legacy::clipEventBitIndex(legacy::kClipEventLoad));
    }
}

// A movie loaded into a clip: its bytes, the context its timelines report through and its player.
struct LegacyMoviePlayer::LoadedMovie {
    std::string bytes;
    PlayerContext context {};
    std::unique_ptr<ScriptPlayer> movie;
    // The security context its code runs in.
    int securityDomain { 0 };
};

LegacyMoviePlayer::~LegacyMoviePlayer()
{
    DisplayPlayer& display = m_bridge->player();
    if (PlayerContext* context = display.context(); context && context->clipEvents == this)
        context->clipEvents = nullptr;
    for (auto& [node, loaded] : m_loadedMovies)
        display.forgetTimeline(*loaded->movie);
    m_loadedMovies.clear();
    m_bridge.reset();
}

uintptr_t LegacyMoviePlayer::linkCallerOf(SObject& field)
{
    SObject* holder = field.parent();
    legacy::ScriptObject* timeline = holder ? timelineObject(m_bridge->clipOf(holder)) : nullptr;
    if (!timeline)
        return 0;
    legacy::ScriptObjectHandle*& handle = m_linkCallers[timeline];
    if (!handle)
        handle = newHandle(timeline);
    return reinterpret_cast<uintptr_t>(handle);
}

bool LegacyMoviePlayer::callLinkFunction(uintptr_t caller, const std::string& function, const std::string* argument)
{
    auto given = std::find_if(m_linkCallers.begin(), m_linkCallers.end(),
        [&](const auto& entry) { return reinterpret_cast<uintptr_t>(entry.second) == caller; });
    if (caller == 0 || given == m_linkCallers.end() || function.empty())
        return false;
    legacy::ScriptObject* timeline = given->second->resolve(legacy::ScriptObjectHandle::Check::Skip);
    if (!timeline || timeline->isCleared())
        return false;
    // A function written in the legacy language would only queue its body, which this engine
    // does not run: the link reports that instead of doing nothing.
    legacy::ScriptAtom method;
    legacy::ScriptObject* callee = getMemberByName(timeline, function.c_str(), &method) ? method.getObject() : nullptr;
    if (callee && callee->isFunction() && !(callee->extension() && callee->extension()->nativeFunction)) {
        raiseNotImplemented("asfunction: links to functions written in legacy script");
        return true;
    }
    int32_t argc = 0;
    if (argument) {
        legacy::ScriptAtom text;
        text.initString(this, argument->c_str(), calcContentVersion());
        operandStack().push(text);
        argc = 1;
    }
    callMethodForResult(timeline, intern(function.c_str()), argc);
    endScriptCall();
    return true;
}

LegacyClip* LegacyMoviePlayer::loadTarget(const std::string& clipPath, int32_t level)
{
    legacy::ScriptThread* clip = level >= 0 ? levelTimeline(level) : findTargetFromRoot(clipPath);
    return static_cast<LegacyClip*>(clip);
}

bool LegacyMoviePlayer::removeLoadedMovie(SObject& node)
{
    auto found = m_loadedMovies.find(&node);
    if (found == m_loadedMovies.end())
        return false;
    std::unique_ptr<LoadedMovie> loaded = std::move(found->second);
    m_loadedMovies.erase(found);
    DisplayPlayer& display = m_bridge->player();
    SObject* root = static_cast<SObject*>(loaded->movie->rootObject());
    display.forgetTimeline(*loaded->movie);
    loaded->movie->setRootObject(nullptr);
    if (root && root->parent() == &node)
        display.removeObject(root, false);
    return true;
}

legacy::ScriptThread* LegacyMoviePlayer::placeLoadedMovie(
    const std::string& clipPath, int32_t level, const std::string& bytes, const std::string& url)
{
    LegacyClip* clip = loadTarget(clipPath, level);
    return clip && placeMovieIn(clip->node(), bytes, url) ? clip : nullptr;
}

const ScriptPlayer* LegacyMoviePlayer::placeMovieIn(SObject& node, const std::string& bytes, const std::string& url)
{
    if (bytes.empty() || bytes.size() > size_t(INT32_MAX))
        return nullptr;
    DisplayPlayer& display = m_bridge->player();
    auto loaded = std::make_unique<LoadedMovie>();
    loaded->bytes = bytes;
    if (display.context())
        loaded->context = *display.context();
    loaded->context.displayList = &display;
    loaded->context.actions = &display;
    loaded->movie = std::make_unique<ScriptPlayer>(&loaded->context);
    ScriptPlayer& movie = *loaded->movie;
    movie.setRootParent(&node);
    // Pictures (JPEG, PNG, GIF) become movies of one frame that shows them.
    movie.dataArrived(reinterpret_cast<const uint8_t*>(loaded->bytes.data()), static_cast<int32_t>(loaded->bytes.size()), true);
    movie.dataEnded();
    movie.streamComplete(true);
    // Bytes that are no movie nor picture, or a movie cut short, place nothing.
    if (!describeLoadFailure(movie).empty()) {
        display.forgetTimeline(movie);
        return nullptr;
    }
    // The node shows the loaded movie alone.
    removeLoadedMovie(node);
    std::vector<SObject*> children;
    for (SObject* child = node.firstChild(); child; child = child->nextSibling())
        children.push_back(child);
    for (SObject* child : children)
        display.removeObject(child, false);
    if (m_host && !url.empty())
        loaded->securityDomain = m_host->securityContextForURL(url, int(movie.calcVersion()));
    display.registerThread(&movie);
    m_loadedMovies[&node] = std::move(loaded);
    return &movie;
}

bool LegacyMoviePlayer::unloadMovie(const std::string& clipPath, int32_t level)
{
    LegacyClip* clip = loadTarget(clipPath, level);
    return clip && removeLoadedMovie(clip->node());
}

legacy::BitmapDataImpl* LegacyMoviePlayer::createBitmapData(int32_t width, int32_t height, bool transparent, uint32_t fillColor)
{
    return LegacyBitmapData::create(width, height, transparent, fillColor);
}

legacy::BitmapDataImpl* LegacyMoviePlayer::bitmapDataOverPixels(const std::shared_ptr<glimt::bitmap::Canvas>& pixels)
{
    return LegacyBitmapData::over(pixels);
}

int32_t LegacyMoviePlayer::drawClipIntoBitmap(legacy::BitmapDataImpl& bitmap, legacy::ScriptThread* clip,
    const foundation::MATRIX& matrix, const glimt::render::ColorTransform& colorTransform, int blendMode,
    const foundation::SRECT& clipRect, bool smoothing)
{
    LegacyBitmapData* target = LegacyBitmapData::of(&bitmap);
    auto* source = dynamic_cast<LegacyClip*>(clip);
    if (!target || !source)
        return kNoDrawSource;
    // Every clip of this player comes from the one movie the root plays: the root may read them all.
    DrawPlacement placement = drawPlacement(matrix, colorTransform, blendMode, clipRect, smoothing);
    DisplayList* list = source->node().displayList();
    placement.factor = list ? list->antialiasFactor() : m_bridge->player().mainDisplayList().antialiasFactor();
    drawNodeInto(target->pixels(), source->node(), placement);
    return 0;
}

legacy::TextRenderSettings* LegacyMoviePlayer::textRenderSettings(legacy::ScriptThread* timeline)
{
    auto* clip = dynamic_cast<LegacyClip*>(timeline ? timeline : m_root);
    ScriptPlayer* movie = nullptr;
    for (SObject* node = clip ? &clip->node() : nullptr; node && !movie; node = node->parent()) {
        if (movie::ScriptThread* thread = node->thread())
            movie = thread->movie();
    }
    if (!movie)
        return nullptr;
    if (!m_textSettings)
        m_textSettings = std::make_unique<MovieTextRenderSettings>();
    m_textSettings->bind(*movie);
    return m_textSettings.get();
}

void LegacyMoviePlayer::useGrayscaleTextOutput()
{
    textfields::distance::DistanceFieldContext::process().setOutputMode(0);
    if (movie::ScriptThread* thread = m_root ? m_root->node().thread() : nullptr; thread && thread->movie())
        MovieTextRenderSettings::redrawRoot(*thread->movie());
    for (auto& [node, loaded] : m_loadedMovies)
        MovieTextRenderSettings::redrawRoot(*loaded->movie);
    invalidateAllDisplayLists();
}

void LegacyMoviePlayer::advanceFrame()
{
    beginFrame();
    DisplayPlayer& display = m_bridge->player();
    display.doFrame();
    display.processPendingUnloads();
    endFrame();
}

void LegacyMoviePlayer::beginFrame()
{
    pumpXMLSockets();
    pumpNetConnections();
    pumpLocalConnections();
    processURLRequests();
}

bool LegacyMoviePlayer::dispatchClipEvent(movie::ScriptThread& timeline, uint32_t event, int eventIndex)
{
    DisplayPlayer& display = m_bridge->player();
    ActionList& list = event == legacy::kClipEventInitialize ? display.secondActionList() : display.doActionList();
    bool queued = false;
    const movie::ScriptThread::ClipActionBytes& bytes = timeline.clipActions();
    ScriptPlayer* movie = timeline.movie();
    legacy::ClipActionList actions;
    if (bytes.data && movie && actions.parse(bytes.data, size_t(bytes.length), uint64_t(bytes.fileOffset), movie->calcVersion())) {
        std::vector<legacy::ClipActionRecord> records;
        bool wellFormed = actions.matchingRecords(event, 0, records);
        for (const legacy::ClipActionRecord& record : records) {
            int32_t fileOffset = record.filePosition > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(record.filePosition);
            list.push(&timeline, record.actions, fileOffset, -1, int32_t(record.length));
        }
        queued = !records.empty();
        if (!wellFormed)
            display.host().setTerminating();
    }
    if (eventIndex >= 0 && (event == legacy::kClipEventLoad || hasHandlerFor(timeline, event))) {
        list.push(&timeline, nullptr, 0, eventIndex, 0x7FFFFFFF);
        queued = true;
    }
    return queued;
}

bool LegacyMoviePlayer::hasHandlerFor(movie::ScriptThread& timeline, uint32_t event)
{
    SObject* node = asSObject(timeline.rootObject());
    LegacyClip* clip = m_bridge->existingClipOf(node);
    if (!clip || !clip->legacyObject)
        return false;
    if (event == legacy::kClipEventKeyDown || event == legacy::kClipEventKeyUp) {
        legacy::DisplayFocus* focus = displayFocusOf(clip);
        if (!focus || focus->focus() != clip)
            return false;
    }
    // Handler bits share the event bits' numbering; prototype chains stop at 256 links, as
    // member lookup does.
    uint32_t mask = 0;
    legacy::ScriptObject* object = clip->legacyObject;
    for (int links = 0; object && links < 256; ++links, object = object->prototypeField())
        mask |= object->eventMask;
    return (mask & event) != 0;
}

void LegacyMoviePlayer::callHandler(movie::ScriptThread& timeline, int32_t eventIndex)
{
    const char* name = clipEventName(eventIndex);
    LegacyClip* clip = m_bridge->existingClipOf(asSObject(timeline.rootObject()));
    legacy::ScriptObject* object = clip ? clip->legacyObject : nullptr;
    if (!name || !object)
        return;
    legacy::ScriptAtom method;
    if (!getMemberByName(object, name, &method) || !method.getObject())
        return;
    callMethodForResult(object, intern(name), 0);
}

void LegacyMoviePlayer::runQueuedActions()
{
    DisplayPlayer& display = m_bridge->player();
    for (ActionList* list : { &display.secondActionList(), &display.doActionList() }) {
        // A handler may queue more: they run in this pass, after what was queued before them.
        while (std::unique_ptr<ActionEntry> entry = list->pop()) {
            if (entry->timeline && entry->eventId >= 0)
                callHandler(*entry->timeline, entry->eventId);
        }
    }
}

void LegacyMoviePlayer::endFrame()
{
    runQueuedActions();
    urlFrameDone();
    m_bridge->refreshBoundTextFields();
    // The frame's script is over and no caller holds a plain value: objects nothing counts go now.
    reapZeroCount();
}

void LegacyMoviePlayer::setHost(LegacyEngineHost* host)
{
    m_host = host;
    m_bridge->setHost(host);
}

legacy::LegacyStage* LegacyMoviePlayer::stageOf(legacy::ScriptThread*)
{
    // One display list, the root's: every timeline's stage is the stage its view shows.
    return m_host ? &m_host->stage() : nullptr;
}

legacy::DisplayFocus* LegacyMoviePlayer::displayFocusOf(legacy::ScriptThread*)
{
    return m_host ? &m_focus : nullptr;
}

void LegacyMoviePlayer::startDrag(legacy::ScriptThread* clip, bool lockCenter, const foundation::SRECT* constraint)
{
    if (!m_host) {
        legacy::CorePlayer::startDrag(clip, lockCenter, constraint);
        return;
    }
    auto* dragged = dynamic_cast<LegacyClip*>(clip);
    if (!dragged || !dragged->node().displayList())
        return;
    m_host->startDrag(dragged->node(), lockCenter, constraint);
}

void LegacyMoviePlayer::stopDrag()
{
    if (!m_host) {
        legacy::CorePlayer::stopDrag();
        return;
    }
    m_host->stopDrag();
}

void LegacyMoviePlayer::updateDragIfDragged(legacy::ScriptThread* timeline)
{
    auto* clip = dynamic_cast<LegacyClip*>(timeline);
    if (m_host && clip && m_host->draggedNode() == &clip->node())
        m_host->updateDrag();
}

int64_t LegacyMoviePlayer::playerTimeMs() const
{
    return m_host ? int64_t(m_host->timeMs()) : legacy::CorePlayer::playerTimeMs();
}

void LegacyMoviePlayer::setFullScreenSourceRect(const foundation::SRECT& rect)
{
    legacy::CorePlayer::setFullScreenSourceRect(rect);
    if (m_host)
        m_host->stage().setFullScreenSourceRect(rect);
}

int LegacyMoviePlayer::timelineSecurityDomain(legacy::ScriptThread* timeline) const
{
    // The nodes under a clip a movie was loaded into are that movie's; the clip itself belongs
    // to the movie around it.
    auto* clip = dynamic_cast<LegacyClip*>(timeline);
    for (const SObject* above = clip ? clip->node().parent() : nullptr; above; above = above->parent()) {
        auto found = m_loadedMovies.find(above);
        if (found != m_loadedMovies.end())
            return found->second->securityDomain;
    }
    return 0;
}

bool LegacyMoviePlayer::securityDomainMayAccess(int accessor, int target) const
{
    if (accessor == target || accessor == kNoSecurityDomain)
        return true;
    return m_host && m_host->contextMayAccess(accessor, target);
}

bool LegacyMoviePlayer::runSecurityCommand(legacy::SecurityCommand command, const std::vector<std::string>& arguments)
{
    // A grant goes to the context of the code that asks, whichever movie it came with.
    if (m_host && command != legacy::SecurityCommand::LoadPolicyFile)
        return m_host->grantAccess(currentSecurityDomain(), arguments, command == legacy::SecurityCommand::AllowInsecureDomain);
    return legacy::CorePlayer::runSecurityCommand(command, arguments);
}

namespace {

EditTextField* boundFieldOf(legacy::ScriptObject* object)
{
    auto* clip = object ? dynamic_cast<LegacyClip*>(object->getTimeline()) : nullptr;
    EditTextField* text = clip ? clip->node().editText() : nullptr;
    return text && !text->field().variableName().empty() ? text : nullptr;
}

} // namespace

void LegacyMoviePlayer::pauseScriptTimeoutClock(bool paused)
{
    if (m_host)
        m_host->pauseScriptTimeout(paused);
}

void LegacyMoviePlayer::restartFrameClock()
{
    if (m_host)
        m_host->restartFrameClock();
}

void LegacyMoviePlayer::platformAlert(const std::string& title, const std::string& text)
{
    if (m_host)
        m_host->showAlert(title, text);
}

legacy::CorePlayer::PlatformFacts LegacyMoviePlayer::platformFacts() const
{
    return m_host ? m_host->platformFacts() : PlatformFacts();
}

uint64_t LegacyMoviePlayer::openTelemetrySpan()
{
    return m_host ? m_host->openTelemetrySpan() : 0;
}

void LegacyMoviePlayer::closeTelemetrySpan(const char* name, uint64_t start, const std::string& text)
{
    if (m_host)
        m_host->closeTelemetrySpan(name, start, text);
}

std::string LegacyMoviePlayer::securityContextURL(int domain) const
{
    return m_host ? m_host->securityContextURL(domain) : std::string();
}

std::string LegacyMoviePlayer::resolveURL(const std::string& url, const std::string& base) const
{
    return m_host ? m_host->resolveURL(url, base) : legacy::CorePlayer::resolveURL(url, base);
}

bool LegacyMoviePlayer::mayScriptHostPage() const
{
    return m_host ? m_host->mayScriptHostPage(currentSecurityDomain()) : legacy::CorePlayer::mayScriptHostPage();
}

bool LegacyMoviePlayer::hasHostPageContext() const
{
    return m_host && m_host->hasHostPageContext();
}

std::string LegacyMoviePlayer::platformServerString(int version) const
{
    return m_host ? m_host->platformServerString(version) : std::string();
}

legacy::ScriptThread* LegacyMoviePlayer::createHiddenMovie()
{
    // A node of the display player that no parent shows: its clip's object carries the
    // context the global object is built for.
    SObject* node = m_bridge->player().createSObject();
    node->setFlags(SObject::scriptCreatedFlag);
    m_bridge->setLevel(node, kGlobalHostLevel);
    return m_bridge->clipOf(node);
}

void LegacyMoviePlayer::clearActionQueues()
{
    legacy::CorePlayer::clearActionQueues();
    DisplayPlayer& display = m_bridge->player();
    for (ActionList* list : { &display.doActionList(), &display.secondActionList(), &display.constructActionList(),
             &display.fourthActionList() })
        list->removeActionBlocks();
}

legacy::ScriptThread* LegacyMoviePlayer::textFieldBoundTo(legacy::ScriptThread*, const std::string& variable)
{
    // The key names the variable's clip whatever timeline asked.
    if (variable.empty())
        return nullptr;
    return m_bridge->findLevelField([&](SObject& field) {
        EditTextField* text = field.editText();
        if (!text || text->field().variableName().empty())
            return false;
        return boundVariableKeyForText(m_bridge->clipOf(field.parent()), text->field().variableName().c_str()) == variable;
    });
}

bool LegacyMoviePlayer::isBoundTextFieldObject(legacy::ScriptObject* object) const
{
    return boundFieldOf(object) != nullptr;
}

void LegacyMoviePlayer::scrollBoundTextField(legacy::ScriptObject* object, int32_t line)
{
    if (EditTextField* text = boundFieldOf(object)) {
        text->field().setScrollV(line);
        text->markDirty();
    }
}

double LegacyMoviePlayer::now() const
{
    return m_host ? m_host->timeMs() : double(legacy::CorePlayer::playerTimeMs());
}

double LegacyMoviePlayer::frameInterval() const
{
    return m_host ? m_host->frameInterval() : 1000.0 / 12;
}

double LegacyMoviePlayer::nextFrameTime() const
{
    return m_host ? m_host->nextFrameTime() : now();
}

bool LegacyMoviePlayer::capsTimers() const
{
    return !m_host || m_host->capsTimers();
}

void LegacyMoviePlayer::keyboardFocusMoved(SObject* node)
{
    if (m_movingFocus)
        return;
    LegacyClip* clip = node ? m_bridge->clipOf(node) : nullptr;
    if (clip)
        timelineObject(clip);
    m_movingFocus = true;
    m_focus.setFocus(clip, true);
    m_movingFocus = false;
}

void LegacyMoviePlayer::focusChangeEnds()
{
    if (m_movingFocus || !m_host)
        return;
    auto* focused = dynamic_cast<LegacyClip*>(m_focus.focus());
    m_movingFocus = true;
    m_host->moveKeyboardFocus(focused ? &focused->node() : nullptr);
    m_movingFocus = false;
}

void LegacyMoviePlayer::broadcastStageResize()
{
    legacy::ScriptObject* global = getGlobalObject(false);
    legacy::ScriptAtom stage;
    if (!global || !getMemberByName(global, "Stage", &stage) || !stage.getObject())
        return;
    legacy::broadcastMessageByName(this, stage, "onResize", {});
}

bool LegacyMoviePlayer::listDeviceFontNames(std::vector<std::string>* names)
{
    *names = textfields::DeviceFonts::instance().familyNames();
    return true;
}

} // namespace movie
