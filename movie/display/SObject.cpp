/*
 * Implements a display tree node: its children, transform, optional settings, change marks and
 * teardown. Children form a chain through m_nextSibling in ascending depth; they are inserted and
 * removed through the address of the pointer that leads to them, while a depth cursor and an index
 * rebuilt on demand shorten lookups. Optional settings live in an auxiliary record of the node's
 * own, made when first needed. Most changes go through markDirty, which flags the node, its
 * ancestors and its render node. The order of steps in destroy matters, as later ones free what
 * earlier ones still use.
 */
#include "movie/display/SObject.h"

#include "movie/display/EditTextField.h"

#include "foundation/geometry/FixedTrig.h"
#include "movie/ScriptPlayer.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayPlayer.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace movie {

namespace {

// Takes both values to 16.16 fixed point first, so 1.0 goes in as 65536. The angle comes back in
// degrees with 16 fraction bits.
int32_t fixedAngle(double y, double x)
{
    return foundation::fixedAtan2(static_cast<int32_t>(std::lrint(y * 65536)), static_cast<int32_t>(std::lrint(x * 65536)), 16, 16);
}

} // namespace

SObject::SObject(DisplayPlayer& player)
    : m_player(player)
{
    m_matrix.setIdentity();
}

SObject::~SObject()
{
    destroy();
}

const SObjectAuxiliaryData& SObject::defaultAuxiliaryData()
{
    static const SObjectAuxiliaryData defaults;
    return defaults;
}

// Defined here, where EditTextField is a complete type, which the unique_ptr holding it needs for
// deletion.
SObjectAuxiliaryData::SObjectAuxiliaryData() = default;
SObjectAuxiliaryData::~SObjectAuxiliaryData() = default;

// Returns null for a node with a character of another kind. Repeated calls give back the same
// field.
EditTextField* SObject::createEditText()
{
    // An edit-text character's node, or a node a script made for its text field.
    if (!isType(CharacterType::EditText) && m_character)
        return nullptr;
    SObjectAuxiliaryData& data = ensureAuxiliaryData();
    if (!data.editText)
        data.editText = std::make_unique<EditTextField>(*this);
    // A script's field is a text field node like a placed one: hit tests, sizes and the
    // display list's text refresh look at the kind.
    m_characterType = static_cast<int32_t>(CharacterType::EditText);
    return data.editText.get();
}

SObjectAuxiliaryData& SObject::ensureAuxiliaryData()
{
    // A private record starts from the defaults, never from a copy of the shared one: the
    // shared record is never written, so the two are the same.
    if (!m_aux)
        m_aux = std::make_unique<SObjectAuxiliaryData>();
    return *m_aux;
}

glimt::render::GraphicsCommandList& SObject::ensureGraphicsCommandList()
{
    SObjectAuxiliaryData& aux = ensureAuxiliaryData();
    if (!aux.graphics)
        aux.graphics = std::make_unique<glimt::render::GraphicsCommandList>(nullptr, getContentVersion());
    return *aux.graphics;
}

// Tree.

const std::vector<SObject*>& SObject::childIndex()
{
    // The size test also catches a child count that was changed without the stale mark. The
    // returned reference shows the children as of this call; a later rebuild refills the same
    // vector.
    if (m_flags & childIndexStaleFlag || m_childIndex.size() != static_cast<size_t>(m_childCount)) {
        m_childIndex.clear();
        for (SObject* child = m_firstChild; child; child = child->m_nextSibling)
            m_childIndex.push_back(child);
        m_childCount = static_cast<int32_t>(m_childIndex.size());
        m_flags &= ~childIndexStaleFlag;
    }
    return m_childIndex;
}

int32_t SObject::childCount()
{
    return static_cast<int32_t>(childIndex().size());
}

SObject* SObject::childAtDepth(int32_t depth)
{
    if (depth >= 0) {
        // The link leads to the first child at or above the depth, so an exact match still has to
        // be checked: with children at 1 and 5, asking for 3 finds the child at 5 and gives null.
        SObject* child = *findDepthLink(depth);
        return child && child->m_depth == depth ? child : nullptr;
    }
    for (SObject* child = m_firstChild; child; child = child->m_nextSibling) {
        if (child->m_depth == depth)
            return child;
    }
    return nullptr;
}

// Returns the address of the pointer to the first child at or above the depth, or of the null that
// ends the chain, so a caller can insert or unlink there with no special case for the head. With
// children at 1, 4 and 9, asking for 5 gives the address of the m_nextSibling of the child at 4
// and leaves the cursor on that child; a following search for 7 starts there.
SObject** SObject::findDepthLink(int32_t depth, bool* corrupt)
{
    SObject** link = &m_firstChild;
    SObject* previous = nullptr;
    // The cursor helps only when it lies strictly below the wanted depth. Otherwise the link may
    // come before it, and the search starts from the head.
    if (depth >= 0 && m_depthCursor && m_depthCursor->m_depth < depth) {
        previous = m_depthCursor;
        link = &previous->m_nextSibling;
    }
    int32_t highest = previous ? previous->m_depth : INT32_MIN;
    while (*link && (*link)->m_depth < depth) {
        int32_t childDepth = (*link)->m_depth;
        // A positive depth below one already passed means the chain is out of order. Children
        // before the cursor are not examined, and the flag is only ever set, so the caller clears
        // it beforehand.
        if (corrupt && childDepth > 0 && childDepth < highest)
            *corrupt = true;
        highest = std::max(highest, childDepth);
        previous = *link;
        link = &previous->m_nextSibling;
    }
    if (depth >= 0 && previous && previous->m_depth >= 0)
        m_depthCursor = previous;
    return link;
}

void SObject::setDepth(int32_t depth)
{
    // A cursor whose depth changed could make findDepthLink skip children, so the parent drops it.
    // The node keeps its place in the chain; keeping the chain in depth order is up to the caller.
    if (m_parent && m_parent->m_depthCursor == this)
        m_parent->m_depthCursor = nullptr;
    m_depth = depth;
}

// Searches by identity, not depth, so it finds the right link even when siblings share a depth.
// Null means the node is not in this chain.
SObject** SObject::findLink(SObject* child)
{
    for (SObject** link = &m_firstChild; *link; link = &(*link)->m_nextSibling) {
        if (*link == child)
            return link;
    }
    return nullptr;
}

void SObject::linkAt(SObject** link, SObject* child)
{
    // Where it lands is measured and painted on the next pass.
    glimt::render::markRenderChanged(&child->m_renderNode);
    // The child takes over the rest of the chain before the link is overwritten; the other way
    // round the later siblings would be lost.
    child->m_nextSibling = *link;
    *link = child;
    child->m_parent = this;
    child->m_flags &= ~detachedFlag;
    m_flags |= childIndexStaleFlag;
    // Comes last because it reaches the covered siblings through the parent and sibling pointers
    // set above.
    markClippedSiblingsChanged(child, child->clipDepth());
}

// Takes the child out of the chain without destroying it. Its m_parent stays set, so what becomes
// of the child is left to the caller.
void SObject::unlinkAt(SObject** link)
{
    SObject* child = *link;
    m_player.nodeLeavingTree(*child);
    // Has to run while m_nextSibling still leads to the siblings the layer covered.
    markClippedSiblingsChanged(child, child->clipDepth());
    // A search starting from a removed child would follow its cleared link and miss the rest of
    // the chain.
    if (m_depthCursor == child)
        m_depthCursor = nullptr;
    *link = child->m_nextSibling;
    child->m_nextSibling = nullptr;
    m_flags |= childIndexStaleFlag;
}

// Hands over the whole chain at once: the returned children are still joined by m_nextSibling and
// still name this node as parent. The player hears of each one before the chain is let go.
SObject* SObject::takeChildren()
{
    SObject* head = m_firstChild;
    for (SObject* child = head; child; child = child->m_nextSibling)
        m_player.nodeLeavingTree(*child);
    m_firstChild = nullptr;
    m_depthCursor = nullptr;
    m_flags |= childIndexStaleFlag;
    return head;
}

// A node counts as its own ancestor, and null gives false.
bool SObject::isAncestorOf(const SObject* node) const
{
    for (; node; node = node->m_parent) {
        if (node == this)
            return true;
    }
    return false;
}

// Character, name, state.

void SObject::setCharacter(SCharacter* character)
{
    m_character = character;
    // The type is kept apart from the character because createEditText gives one to a node without
    // a character; -1 means there is none.
    m_characterType = character ? static_cast<int32_t>(character->type) : -1;
}

void SObject::setButtonStateBits(int state)
{
    // Masking after the shift keeps a state too wide for its field from spilling into other flags.
    m_flags = (m_flags & ~buttonStateMask) | ((static_cast<uint32_t>(state) << buttonStateShift) & buttonStateMask);
}

void SObject::setName(const std::string& name)
{
    m_name = name;
    // Tells a name that was set to an empty string from no name at all.
    m_hasName = true;
}

void SObject::clearName()
{
    m_name.clear();
    m_hasName = false;
}

// Transform.

void SObject::setMatrix(const foundation::MATRIX& matrix)
{
    m_matrix = matrix;
    // Older movies keep the rotation and scale they were given; they are derived again only
    // when placing or moving asks for it.
    if (getContentVersion() < 9)
        return;
    m_matrix.convertToFloat();
    // The early returns below set a single scale and rely on the rest being at rest values.
    resetRotationAndScale();
    double a = m_matrix.getA(), b = m_matrix.getB(), c = m_matrix.getC(), d = m_matrix.getD();
    // A plain horizontal scale keeps its sign: a = -2 gives an X scale of -200 and no rotation,
    // where the general path would give 200, a Y scale of -100 and 180 degrees.
    if (b == 0 && c == 0 && d == 1) {
        m_scaleX = a * 100;
        return;
    }
    if (a == 1 && b == 0 && c == 0) {
        m_scaleY = d * 100;
        return;
    }
    m_scaleX = 100 * std::sqrt(a * a + b * b);
    m_scaleY = 100 * std::sqrt(c * c + d * d);
    // A negative determinant means a mirrored matrix, and the mirroring is put on the Y scale.
    // With a = 0, b = 1, c = 1, d = 0 the determinant is -1, the Y scale becomes -100 and both
    // angles come out as 90 degrees; without the flip the Y angle would be -90.
    if (a * d - b * c < 0) {
        m_scaleY = -m_scaleY;
        c = -c;
        d = -d;
    }
    m_rotation = std::atan2(b, a) * 180 / M_PI;
    m_angleX = fixedAngle(b, a);
    m_angleY = fixedAngle(-c, d);
}

// Unlike setMatrix, this leaves both scales nonnegative, so mirroring shows in m_angleY: a = 1
// with d = -1 gives a Y scale of 100 and a Y angle of half a turn. The stored matrix itself stays
// converted to the form used, float or fixed.
double SObject::deriveRotationAndScale()
{
    if (m_player.host().usesVersion8Rules(*this)) {
        m_matrix.convertToFloat();
        double a = m_matrix.getA(), b = m_matrix.getB(), c = m_matrix.getC(), d = m_matrix.getD();
        m_scaleX = 100 * std::sqrt(a * a + b * b);
        m_scaleY = 100 * std::sqrt(c * c + d * d);
        m_angleX = fixedAngle(b, a);
        m_angleY = fixedAngle(-c, d);
    } else {
        m_matrix.convertToFixed();
        const foundation::MATRIX::FixedCoefficients& f = m_matrix.fixed;
        // Multiplied as doubles, since the square of a 16.16 coefficient overflows 32 bits. A
        // coefficient of 131072 stands for 2.0 and gives a scale of 200.
        m_scaleX = std::sqrt(double(f.a) * f.a + double(f.b) * f.b) * 100 / 65536;
        m_scaleY = std::sqrt(double(f.c) * f.c + double(f.d) * f.d) * 100 / 65536;
        m_angleX = foundation::fixedAtan2(f.b, f.a, 16, 16);
        m_angleY = foundation::fixedAtan2(-f.c, f.d, 16, 16);
    }
    // From 16.16 degrees to plain degrees: 2949120 becomes 45.
    m_rotation = m_angleX / 65536.0;
    return m_rotation;
}

// Records the values as given; the matrix and the two fixed angles are not touched.
void SObject::setRotationAndScale(double rotation, double scaleX, double scaleY)
{
    m_rotation = rotation;
    m_scaleX = scaleX;
    m_scaleY = scaleY;
}

void SObject::resetRotationAndScale()
{
    m_rotation = 0;
    m_angleX = 0;
    m_angleY = 0;
    m_scaleX = 100;
    m_scaleY = 100;
}

bool SObject::transformEqual(const SObject& a, const SObject& b)
{
    // Works on copies, so bringing a mixed pair to float leaves the nodes' own matrices in their
    // form.
    foundation::MATRIX ma = a.m_matrix, mb = b.m_matrix;
    if (ma.isFloat() != mb.isFloat()) {
        ma.convertToFloat();
        mb.convertToFloat();
    }
    bool matrixEqual = ma.isFloat()
        ? ma.floats.a == mb.floats.a && ma.floats.b == mb.floats.b && ma.floats.c == mb.floats.c && ma.floats.d == mb.floats.d
        : ma.fixed.a == mb.fixed.a && ma.fixed.b == mb.fixed.b && ma.fixed.c == mb.fixed.c && ma.fixed.d == mb.fixed.d;
    return matrixEqual && ma.tx == mb.tx && ma.ty == mb.ty && a.colorTransform() == b.colorTransform();
}

// Timeline and display object.

void SObject::setThread(ScriptThread* thread)
{
    // The player is told while m_thread still holds the old thread. Setting the same thread again
    // sends no notice but does refresh the script flag below.
    if (m_thread != thread)
        m_player.nodeThreadChanged(*this, m_thread, thread);
    m_thread = thread;
    if (thread && thread->movie() && thread->movie()->isScriptVM())
        m_flags |= scriptVMFlag;
    else
        m_flags &= ~scriptVMFlag;
}

// The node owns this thread until destroy deletes it; m_thread merely borrows it, as it does a
// thread passed straight to setThread.
void SObject::adoptThread(std::unique_ptr<ScriptThread> thread)
{
    m_ownedThread = std::move(thread);
    setThread(m_ownedThread.get());
}

// There are two fallbacks: versionWithoutTimeline with no thread, and 0 for a thread without a
// movie, which puts the node on the old side of version tests such as the one in setMatrix.
uint32_t SObject::getContentVersion() const
{
    if (!m_thread)
        return versionWithoutTimeline;
    if (!m_thread->movie())
        return 0;
    return m_thread->movie()->calcVersion();
}

bool SObject::isScriptVM() const
{
    return m_thread && m_thread->movie() && m_thread->movie()->isScriptVM();
}

// The pointer carries no ownership. It is null when a weakly held object has gone.
DisplayObject* SObject::getDisplayObject() const
{
    if (m_flags & weakDisplayObjectFlag)
        return m_weakDisplayObject.lock().get();
    return m_displayObject.get();
}

void SObject::setDisplayObject(std::shared_ptr<DisplayObject> object)
{
    m_weakDisplayObject.reset();
    m_flags &= ~weakDisplayObjectFlag;
    // The back pointer is set before the move, which leaves object empty.
    if (object)
        object->node = this;
    m_displayObject = std::move(object);
}

// The node does not keep this object alive. Dropping the strong reference and setting the flag
// keep one way of holding in force at a time.
void SObject::setDisplayObjectWeak(const std::shared_ptr<DisplayObject>& object)
{
    m_displayObject.reset();
    m_weakDisplayObject = object;
    m_flags |= weakDisplayObjectFlag;
    if (object)
        object->node = this;
}

// Counts the references held elsewhere, leaving out the node's own. A weakly held object gives 0,
// whoever else holds it.
long SObject::displayObjectReferences() const
{
    return m_displayObject ? m_displayObject.use_count() - 1 : 0;
}

// Auxiliary data. Every setter leaves a node on the shared record when nothing changes.

void SObject::setMaskPartner(SObject* partner)
{
    if (aux().maskPartner != partner)
        ensureAuxiliaryData().maskPartner = partner;
}

void SObject::setClipDepth(uint16_t depth)
{
    if (aux().clipDepth == depth)
        return;
    uint16_t old = aux().clipDepth;
    ensureAuxiliaryData().clipDepth = depth;
    // The larger reach takes in siblings on both sides of the change: going from 10 to 4, those at
    // depths 5 to 10 are no longer clipped and must be painted again.
    markClippedSiblingsChanged(this, std::max(old, depth));
}

void SObject::markClippedSiblingsChanged(SObject* layer, int32_t clipDepth)
{
    // What a clip layer covers shows more or less of itself when the layer comes, goes or
    // changes its reach: those siblings are measured and painted again.
    if (!clipDepth || !layer->m_parent)
        return;
    // Stops at the first sibling beyond the reach, which depends on ascending depth order. A layer
    // at depth 2 with clip depth 5 marks siblings at 3 to 5 and stops at 6.
    for (SObject* sibling = layer->m_nextSibling; sibling && sibling->m_depth <= clipDepth; sibling = sibling->m_nextSibling)
        glimt::render::markRenderChanged(&sibling->m_renderNode);
}

void SObject::setBlendMode(uint8_t mode)
{
    if (aux().blendMode != mode)
        ensureAuxiliaryData().blendMode = mode;
}

void SObject::setBlendShader(std::shared_ptr<glimt::render::BlendShader> shader)
{
    if (aux().blendShader != shader)
        ensureAuxiliaryData().blendShader = std::move(shader);
}

void SObject::setRatio(uint16_t ratio)
{
    if (aux().ratio != ratio)
        ensureAuxiliaryData().ratio = ratio;
}

void SObject::setScale9Grid(const foundation::SRECT& grid)
{
    if (!(aux().scale9Grid == grid))
        ensureAuxiliaryData().scale9Grid = grid;
}

void SObject::setTabIndex(int32_t index)
{
    if (aux().tabIndex != index)
        ensureAuxiliaryData().tabIndex = index;
}

void SObject::setFocusRect(int value)
{
    // Packs three states into two bits: negative becomes 2, zero 0 and anything else 1. focusRect
    // turns them back into -1, 0 or 1, so a 7 reads back as 1.
    uint32_t bits = value < 0 ? 2 : (value ? 1 : 0);
    if ((aux().auxFlags & 3) != bits) {
        SObjectAuxiliaryData& data = ensureAuxiliaryData();
        data.auxFlags = (data.auxFlags & ~3u) | bits;
    }
}

int SObject::focusRect() const
{
    uint32_t bits = aux().auxFlags & 3;
    return bits == 2 ? -1 : static_cast<int>(bits);
}

void SObject::setChildFillFlag(bool on)
{
    SObjectAuxiliaryData& data = ensureAuxiliaryData();
    // This bit shares auxFlags with the two focusRect bits, so the others are carried over.
    data.auxFlags = on ? (data.auxFlags | 8) : (data.auxFlags & ~8u);
}

void SObject::setColorTransform(const ColorTransform& transform)
{
    if (!(aux().colorTransform == transform))
        ensureAuxiliaryData().colorTransform = transform;
}

void SObject::setDropTargetPath(const std::string& path)
{
    if (aux().dropTargetPath != path)
        ensureAuxiliaryData().dropTargetPath = path;
}

// Null removes the transform. The cache surface's matrix3DBit follows the transform's presence:
// setting one makes a surface if needed, while removing one only clears the bit on a surface that
// exists.
void SObject::setTransform3D(const NodeTransform3D* transform)
{
    if (!transform && !aux().transform3D)
        return;
    SObjectAuxiliaryData& data = ensureAuxiliaryData();
    if (transform) {
        if (!data.transform3D)
            data.transform3D = std::make_unique<NodeTransform3D>();
        *data.transform3D = *transform;
        ensureCacheSurface().cachingFlags |= CacheSurface::matrix3DBit;
    } else {
        data.transform3D.reset();
        if (data.cacheSurface)
            data.cacheSurface->cachingFlags &= ~CacheSurface::matrix3DBit;
    }
    markDirty(changedFlag);
}

void SObject::setProjection(const glimt::render::Projection3D* projection)
{
    if (!projection && !aux().projection)
        return;
    SObjectAuxiliaryData& data = ensureAuxiliaryData();
    if (projection)
        data.projection = std::make_unique<glimt::render::Projection3D>(*projection);
    else
        data.projection.reset();
    // Every 3D node below is projected anew.
    markDirty(changedFlag);
}

void SObject::attachVideoSource(std::shared_ptr<VideoFrameSource> source)
{
    if (!source && !aux().video)
        return;
    SObjectAuxiliaryData& data = ensureAuxiliaryData();
    if (source) {
        // A new source starts with fresh state, so nothing kept for the previous source carries
        // over.
        data.video = std::make_unique<VideoNodeState>();
        data.video->source = std::move(source);
    } else {
        data.video.reset();
    }
    markDirty(changedFlag);
}

CacheSurface& SObject::ensureCacheSurface()
{
    SObjectAuxiliaryData& data = ensureAuxiliaryData();
    if (!data.cacheSurface)
        data.cacheSurface = std::make_unique<CacheSurface>();
    // The player is told on every call, not just when a surface is made.
    m_player.setCachingPresent();
    return *data.cacheSurface;
}

// Makes sure there is one mark per glyph. A different glyph count clears the marks but keeps the
// color; zero glyphs is valid and gives an empty selection. False means the node is not static
// text or the count is negative.
bool SObject::ensureTextSelection(int32_t glyphCount)
{
    if (!isType(CharacterType::Text) || glyphCount < 0)
        return false;
    SObjectAuxiliaryData& data = ensureAuxiliaryData();
    int32_t color = data.textSelection ? data.textSelection->color : -256;
    if (!data.textSelection || data.textSelection->selected.size() != static_cast<size_t>(glyphCount)) {
        data.textSelection = std::make_unique<TextSelection>();
        data.textSelection->color = color;
        data.textSelection->selected.assign(static_cast<size_t>(glyphCount), 0);
    }
    return true;
}

void SObject::setTextSelectionColor(int32_t glyphCount, int32_t color)
{
    if (!ensureTextSelection(glyphCount))
        return;
    // m_aux needs no test, as ensureTextSelection has just made sure of it.
    m_aux->textSelection->color = color;
    if (m_displayList)
        m_displayList->setChanged();
    m_flags |= changedFlag;
    propagateDirty();
}

void SObject::releaseTextSelection()
{
    if (!m_aux || !m_aux->textSelection)
        return;
    // A selection over no glyphs showed nothing, so dropping it calls for no new drawing.
    bool hadGlyphs = !m_aux->textSelection->selected.empty();
    m_aux->textSelection.reset();
    if (hadGlyphs)
        markDirty(changedFlag);
}

// Change tracking.

void SObject::markDirty(uint32_t bits, RenderChange change)
{
    if (m_displayList) {
        m_displayList->setChanged();
        m_displayList->resetHitCache();
    }
    m_flags |= bits;
    propagateDirty();
    m_flags |= bits;
    // A caller that only moved or scrolled the node says so and gets the narrower render mark;
    // anything else counts as changed.
    if (change == RenderChange::Matrix)
        glimt::render::markRenderMoved(&m_renderNode);
    else if (change == RenderChange::Scroll)
        glimt::render::markRenderScrolled(&m_renderNode);
    else
        glimt::render::markRenderChanged(&m_renderNode);
}

// Climbs from this node, flagging each ancestor as having a changed descendant. It stops at a node
// already flagged, trusting that the ancestors above were flagged too, so code that clears the
// flag must not leave it set beneath a cleared ancestor.
void SObject::propagateDirty()
{
    for (SObject* node = this; node; node = node->m_parent) {
        if (node->m_flags & descendantChangedFlag)
            return;
        if (node != this)
            node->m_flags |= descendantChangedFlag;
        // Tested for each node on the way up, so a change deep inside a mask reaches the masked
        // node as well.
        if (!(node->m_flags & isMaskFlag) || !node->m_aux)
            continue;
        // A mask's change reaches a masked node that is drawn from its own cached surface.
        SObject* masked = node->m_aux->maskPartner;
        if (masked && masked->cacheSurface()) {
            masked->m_flags |= changedFlag;
            if (!m_player.host().isOnDoActionsThread())
                masked->propagateDirty();
        }
    }
}

// Links the two nodes both ways through maskPartner, with isMaskFlag on the mask alone. Old links
// on either side are cut first, so no third node still names one of them. Null just removes the
// mask; a node cannot mask itself.
bool SObject::setMask(SObject* mask)
{
    if (mask == this)
        return false;
    // The cached surface was drawn under the old masking and has to be rendered again.
    if (CacheSurface* surface = cacheSurface())
        surface->needsRender = true;
    if (SObject* old = maskPartner()) {
        old->setMaskPartner(nullptr);
        old->clearFlags(isMaskFlag);
        old->markDirty(maskChangedFlag | changedFlag);
        if (CacheSurface* surface = old->cacheSurface())
            surface->needsRender = true;
    }
    setMaskPartner(nullptr);
    clearFlags(isMaskFlag);
    // Masking by partner replaces clipping by depth range, so both nodes give up their reach.
    setClipDepth(0);
    if (mask) {
        // If the mask was already this node's partner, the cut above has cleared that link, so a
        // partner found here is a third node losing its mask.
        if (SObject* previous = mask->maskPartner()) {
            previous->setMaskPartner(nullptr);
            previous->clearFlags(isMaskFlag);
            previous->markDirty(maskChangedFlag | changedFlag);
        }
        mask->setMaskPartner(this);
        mask->setFlags(isMaskFlag);
        mask->setClipDepth(0);
        mask->markDirty(maskChangedFlag | changedFlag);
    }
    setMaskPartner(mask);
    clearFlags(isMaskFlag);
    setClipDepth(0);
    markDirty(maskChangedFlag | changedFlag);
    return true;
}

void SObject::unlinkMaskPartner()
{
    SObject* partner = maskPartner();
    if (!partner)
        return;
    partner->setMaskPartner(nullptr);
    partner->clearFlags(isMaskFlag);
    // A partner outside any display list loses the link but gets no change mark.
    if (partner->m_displayList)
        partner->markDirty(changedFlag);
    setMaskPartner(nullptr);
}

// Teardown.

void SObject::destroy()
{
    if (m_destroyed)
        return;
    // Set first, so a nested call made during the teardown returns at once, as does the destructor
    // after an explicit destroy.
    m_destroyed = true;
    if (m_countedMovie) {
        m_player.releaseTimelineNode(m_countedMovie);
        m_countedMovie = nullptr;
    }
    // Trackers and the hit cache hold the node weakly; they let go of it now.
    if (m_displayList)
        m_displayList->forgetNode(this);
    // Has to come before m_aux is freed, since the partner is found through it.
    unlinkMaskPartner();
    DisplayList* list = m_displayList;
    if (list && list->root() != this) {
        if (list->stageFocus() == this)
            list->setStageFocus(nullptr);
        if (list->focusNode() == this)
            list->setFocusNode(nullptr);
    }
    if (m_player.draggedNode() == this)
        m_player.setDraggedNode(nullptr);
    if (m_thread && m_thread->rootObject() == this)
        m_thread->setRootObject(nullptr);
    if (m_ownedThread) {
        // Nodes placed by the timeline still name it, also those a script keeps after the
        // timeline removed them; they must not reach it once deleted.
        m_player.forgetTimeline(*m_ownedThread);
        m_ownedThread.reset();
    }
    if (m_thread)
        m_player.nodeThreadChanged(*this, m_thread, nullptr);
    m_thread = nullptr;
    setCharacter(nullptr);
    clearName();
    // The drawing may hold the pixels of the display object's content, or of the node's text
    // field, locked: it goes first.
    m_renderNode.renderState().freeCache();
    // The text pixels leave the display player's bitmap cache while it is there: a script may
    // keep the node after the player is gone.
    m_renderNode.releaseTextPixels();
    // Frees the text field, drawing commands, video state and cached surface together, which is
    // why the render state and text pixels went before it.
    m_aux.reset();
    // Looked up while the weak flag still tells which pointer to use. The object may outlive the
    // node, so its back pointer is cleared.
    if (DisplayObject* object = getDisplayObject())
        object->node = nullptr;
    m_displayObject.reset();
    m_weakDisplayObject.reset();
    m_flags &= ~weakDisplayObjectFlag;
    m_displayList = nullptr;
    m_parent = nullptr;
    m_flags |= detachedFlag;
    m_nextSibling = nullptr;
}

// Tears down the subtree from the leaves up and leaves this node itself in use. The children are
// emptied by destroy; their memory is not freed here.
void SObject::destroyChildren()
{
    while (SObject* child = m_firstChild) {
        // Read before the child is destroyed, because destroy clears its m_nextSibling.
        m_firstChild = child->m_nextSibling;
        child->destroyChildren();
        child->destroy();
    }
    markChildIndexStale();
}

// Bounds.

foundation::SRECT SObject::getLocalBounds(bool forHitTest) const
{
    // Content the script side gave the node stands for its character.
    DisplayObject* object = getDisplayObject();
    if (const NodeContent* content = object ? object->content.get() : nullptr)
        return content->bounds();
    // A text field's bounds are its own: auto-size and resizing move them off the record's.
    if (EditTextField* text = editText())
        return text->bounds();
    if (const glimt::render::GraphicsCommandList* drawing = graphics()) {
        foundation::SRECT own = forHitTest ? drawing->bounds() : drawing->edgeBounds();
        if (!m_character)
            return own;
        // Below version 8 the character is measured by its bounds outside hit tests too, while the
        // node's own drawing then still uses its edge bounds.
        foundation::SRECT character = forHitTest || (m_thread && m_thread->movie() && m_thread->movie()->calcVersion() < 8)
            ? m_character->bounds
            : m_character->edgeBounds;
        return foundation::rectUnion(own, character);
    }
    if (!m_character)
        return foundation::SRECT::empty();
    if (forHitTest)
        return m_character->bounds;
    if (m_thread && m_thread->movie() && m_thread->movie()->calcVersion() < 8)
        return m_character->bounds;
    return m_character->edgeBounds;
}

foundation::SRECT SObject::getBounds(const foundation::MATRIX& matrix, bool useIdentity, bool edgeBounds) const
{
    // A scrolled node's content sits at minus its window's corner before its matrix, and only
    // its window shows, wherever its content lies.
    foundation::MATRIX m;
    // Leaves out this node's own matrix, giving bounds in its own space. The children still apply
    // theirs, as the recursion passes false.
    if (useIdentity)
        m.setIdentity();
    else
        m = glimt::render::contentMatrixOf(renderNode(), matrix);
    foundation::SRECT window = glimt::render::scrollWindowOf(renderNode());
    if (!window.isEmpty())
        return m.transformRect(window);
    // The two flags run opposite ways: edgeBounds false asks for the hit-test rectangle.
    foundation::SRECT local = getLocalBounds(!edgeBounds);
    // An empty rectangle is kept as it is, since transforming it could yield one that no longer
    // reads as empty.
    foundation::SRECT bounds = local.isEmpty() ? foundation::SRECT::empty() : m.transformRect(local);
    for (SObject* child = m_firstChild; child; child = child->m_nextSibling)
        bounds = foundation::rectUnion(bounds, child->getBounds(m, false, edgeBounds));
    return bounds;
}

foundation::SRECT SObject::boundsInParent() const
{
    foundation::MATRIX identity;
    identity.setIdentity();
    return getBounds(identity, false, false);
}

// Looks at the direct parent only, which may be a button by its character type or by its display
// object.
bool SObject::isInButton() const
{
    if (!m_parent)
        return false;
    if (m_parent->isType(CharacterType::Button))
        return true;
    DisplayObject* object = m_parent->getDisplayObject();
    return object && object->kind == DisplayObject::Kind::SimpleButton;
}

bool SObject::hasButtonModeAncestor() const
{
    DisplayList* list = m_displayList;
    // The node itself and the root are left out. Without a display list the climb goes to the
    // topmost ancestor, and a legacy clip on the way ends it with false.
    for (SObject* node = m_parent; node && (!list || node != list->root()); node = node->m_parent) {
        if (node->m_flags & legacyClipFlag)
            return false;
        DisplayObject* object = node->getDisplayObject();
        if (object && object->kind == DisplayObject::Kind::Sprite && object->buttonMode)
            return true;
    }
    return false;
}

} // namespace movie
