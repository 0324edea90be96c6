// Placing, moving and removing nodes: the timeline's place and remove tags and the script
// operations that insert and remove by position.
#include "movie/display/DisplayPlayer.h"

#include "movie/ScriptPlayer.h"
#include "movie/display/EmbeddedVideoSources.h"
#include "render/software/DisplayRenderer.h"

#include <algorithm>

namespace movie {

namespace {

// Line text, edit text, buttons and sprites form one group here, and moveObject uses the test to
// refuse a character swap that would take a placed node into or out of that group. Every other
// type, static Text included, gives false.
bool isTextOrButtonOrSprite(int32_t type)
{
    auto t = static_cast<CharacterType>(type);
    return t == CharacterType::TextLine || t == CharacterType::EditText || t == CharacterType::Button
        || t == CharacterType::Sprite;
}

// The grid is stored as undecoded bytes and parsed at each placement. A missing, zero-length or
// malformed grid comes back as the empty rectangle, which placeObject reads as no grid at all.
foundation::SRECT readScale9Grid(const SCharacter& character)
{
    if (!character.scalingGrid || character.scalingGridLength <= 0)
        return foundation::SRECT::empty();
    MovieStreamParser parser;
    parser.attachData(character.scalingGrid, 0, character.scalingGridLength);
    foundation::SRECT grid;
    parser.getRect(grid);
    return parser.hasError() ? foundation::SRECT::empty() : grid;
}

// Clears the list pointer of the node and everything below it, the opposite of
// DisplayList::attachSubtree. The whole subtree has to change together, since rebuildTopFor and
// rebuildListFor choose their context by each node's own list.
void detachSubtreeFromList(SObject* node)
{
    node->setDisplayList(nullptr);
    for (SObject* child = node->firstChild(); child; child = child->nextSibling())
        detachSubtreeFromList(child);
}

} // namespace

// A null host is replaced by the player's own default host, so the rest of the class calls m_host
// without testing it. The main list joins m_lists at once, because frame-wide walks such as
// processPendingUnloads reach lists only through that manager.
DisplayPlayer::DisplayPlayer(DisplayHost* host, PlayerContext* context)
    : m_host(host ? host : &m_defaultHost)
    , m_context(context)
{
    m_mainList = std::make_unique<DisplayList>(*this);
    m_lists.add(m_mainList.get());
}

DisplayPlayer::~DisplayPlayer()
{
    // Nodes let go of their timelines and display objects while the player is still whole,
    // the trees deepest first.
    {
        // The iterator needs no registration because no list is removed during this walk, and the
        // enclosing block ends it before the main list leaves the manager below.
        DisplayListManager::Iterator lists(m_lists, false);
        while (DisplayList* list = lists.next())
            list->root()->destroyChildren();
    }
    // This second pass reaches nodes that hang in no list's tree, such as those left detached for
    // script. The vector itself is cleared only after the main list is gone, so node memory
    // outlives the list that points into it.
    for (auto& node : m_nodes) {
        node->destroyChildren();
        node->destroy();
    }
    m_lists.remove(m_mainList.get());
    m_mainList.reset();
    m_nodes.clear();
}

// The player owns every node through m_nodes, while the display tree links them by plain pointers.
// Unlinking a node therefore does not free it; the returned pointer holds until collectNodes
// erases the entry or the player ends.
SObject* DisplayPlayer::createSObject()
{
    m_nodes.push_back(std::make_shared<SObject>(*this));
    return m_nodes.back().get();
}

void DisplayPlayer::forgetThread(const ScriptThread* thread)
{
    auto found = m_nodesOfThread.find(thread);
    if (found == m_nodesOfThread.end())
        return;
    // The set is moved out and its entry erased before any node is told, because a node that drops
    // its thread may report back through nodeThreadChanged, which would otherwise erase from the
    // set being walked.
    std::unordered_set<SObject*> nodes = std::move(found->second);
    m_nodesOfThread.erase(found);
    for (SObject* node : nodes)
        node->forgetThread(thread);
}

// Keeps the index from thread to nodes that forgetThread relies on. Either side may be null: a
// first thread only inserts, a cleared one only erases. A set that becomes empty is dropped so
// that no dead thread stays behind as a key.
void DisplayPlayer::nodeThreadChanged(SObject& node, const ScriptThread* before, const ScriptThread* after)
{
    if (before) {
        auto found = m_nodesOfThread.find(before);
        if (found != m_nodesOfThread.end()) {
            found->second.erase(&node);
            if (found->second.empty())
                m_nodesOfThread.erase(found);
        }
    }
    if (after)
        m_nodesOfThread[after].insert(&node);
}

std::shared_ptr<SObject> DisplayPlayer::shared(SObject* node) const
{
    return node ? node->shared_from_this() : nullptr;
}

void DisplayPlayer::setRenderer(glimt::render::DisplayRenderer* renderer)
{
    // The underlay, overlay and telemetry are remembered by the player even while no renderer is
    // attached, so they can be set in any order and are handed over here. Passing null detaches
    // the renderer and keeps the settings for the next one.
    m_renderer = renderer;
    if (!m_renderer)
        return;
    m_renderer->setUnderlay(m_underlay);
    m_renderer->setOverlay(m_overlay);
    m_renderer->setTelemetry(m_renderTelemetry);
}

void DisplayPlayer::setRenderTelemetry(glimt::render::RenderTelemetry* telemetry)
{
    m_renderTelemetry = telemetry;
    if (m_renderer)
        m_renderer->setTelemetry(telemetry);
}

void DisplayPlayer::setRenderOverlay(glimt::render::RenderOverlay* overlay)
{
    m_overlay = overlay;
    if (m_renderer)
        m_renderer->setOverlay(overlay);
}

void DisplayPlayer::setRenderUnderlay(glimt::render::RenderUnderlay* underlay)
{
    m_underlay = underlay;
    if (m_renderer)
        m_renderer->setUnderlay(underlay);
}

// Has to run while the node still has its parent, since the search for an enclosing cached surface
// climbs from there. Only the nearest such ancestor is marked; without one, the renderer is told
// to invalidate the area of the removed node.
void DisplayPlayer::nodeLeavingTree(SObject& node)
{
    if (!m_renderer)
        return;
    // A node drawn into an ancestor's own surface was placed in that surface's pixels: the
    // surface is drawn again instead.
    for (SObject* ancestor = node.parent(); ancestor; ancestor = ancestor->parent()) {
        if (ancestor->renderNode().renderState().cacheSurface) {
            glimt::render::markRenderChanged(&ancestor->renderNode());
            return;
        }
    }
    m_renderer->invalidateRemoved(&node.renderNode());
}

size_t DisplayPlayer::collectNodes()
{
    // Nodes left detached for script and no longer referenced by it go the way the timeline's
    // removed nodes went.
    for (auto& node : m_nodes) {
        SObject* n = node.get();
        // Candidates are live nodes without a parent that carry detachedFlag. Nodes still in a
        // tree, and detached ones whose display object is referenced or pinned, or that carry
        // keepSubtreeFlag, wait for a later call.
        if (n->isDestroyed() || n->parent() || !n->hasFlag(SObject::detachedFlag))
            continue;
        DisplayObject* object = n->getDisplayObject();
        if (object && (n->displayObjectReferences() > 0 || object->pinned))
            continue;
        if (n->hasFlag(SObject::keepSubtreeFlag))
            continue;
        n->destroyChildren();
        n->destroy();
    }
    size_t before = m_nodes.size();
    // Destroying and freeing are separate steps. A use count of 1 means that only m_nodes still
    // holds the node; a destroyed node that someone keeps through shared() stays in the vector
    // until a later call finds the count down to 1.
    std::erase_if(m_nodes, [](const std::shared_ptr<SObject>& node) { return node->isDestroyed() && node.use_count() == 1; });
    return before - m_nodes.size();
}

void DisplayPlayer::setMouseTarget(SObject* node)
{
    // Held weakly, so the mouse target neither keeps a removed node alive nor raises the use count
    // that collectNodes checks.
    m_mouseTarget = node ? node->weak_from_this() : std::weak_ptr<SObject>();
}

std::string DisplayPlayer::nextInstanceName()
{
    // The counter is raised before use, so from a zero counter the first name is instance1. It is
    // shared by the whole player, not kept per parent.
    return "instance" + std::to_string(++m_instanceCounter);
}

// Finds the node being rebuilt, if any: first in context 0 of the node's own list, then in context
// 1 of the main list. The second look also happens for a node that has a list, so a rebuild of
// detached content counts for it too.
SObject* DisplayPlayer::rebuildTopFor(SObject* node) const
{
    if (node && node->displayList()) {
        if (SObject* top = node->displayList()->rebuildTop(0))
            return top;
    }
    return m_mainList->rebuildTop(1);
}

// Picks where a rebuild is recorded: context 0 of the node's own list, or context 1 of the main
// list for a node in no list. Unlike rebuildTopFor it settles on one context and never falls
// through to the other.
DisplayList& DisplayPlayer::rebuildListFor(SObject* node, int& context) const
{
    if (node && node->displayList()) {
        context = 0;
        return *node->displayList();
    }
    context = 1;
    return *m_mainList;
}

// Placing.

SObject* DisplayPlayer::placeObject(SObject* parent, const PlaceRecord& record, const PlaceExtras& extras,
    ScriptThread* timeline)
{
    SCharacter* character = record.character;
    if (!character)
        return nullptr;
    // The version that governs placement is that of the movie owning the character, not of the
    // parent's movie. It decides below whether an occupied depth is refused and how caching,
    // visibility and naming are treated.
    uint32_t version = character->owner ? character->owner->calcVersion() : SObject::versionWithoutTimeline;
    SObject** link = nullptr;
    // A sprite shown inside itself would place itself again with its first frame, and a button
    // that is its own state (through any chain of buttons and sprites) would build its states
    // again, without end: every character reference cycle stops at its second placement.
    if (character->type == CharacterType::Sprite || character->type == CharacterType::Button) {
        for (SObject* ancestor = parent; ancestor; ancestor = ancestor->parent()) {
            if (ancestor->character() == character)
                return nullptr;
        }
    }
    if (parent) {
        if (m_noPlacementTimeline && parent->thread() == m_noPlacementTimeline)
            return nullptr;
        bool corrupt = false;
        link = parent->findDepthLink(record.depth, &corrupt);
        if (corrupt)
            return nullptr;
        // From version 6 a depth that is already taken refuses the new node; earlier content gets
        // a second node at the same depth. The test comes before the node is counted and created,
        // so a refusal leaves nothing to undo.
        if (*link && (*link)->depth() == record.depth && version >= 6)
            return nullptr;
    }

    // Timeline placements count against their movie's bound; what scripts make does not.
    const ScriptPlayer* countedMovie = extras.scriptCreated ? nullptr : character->owner;
    if (countedMovie) {
        // The lookup creates a zero entry for a movie seen for the first time. Once the count
        // reaches maxTimelineNodesPerMovie, further placements give null until releaseTimelineNode
        // lowers it.
        size_t& count = m_timelineNodes[countedMovie];
        if (count >= maxTimelineNodesPerMovie)
            return nullptr;
        ++count;
    }
    SObject* node = createSObject();
    // The node records the movie it was counted against, null for one made by script or whose
    // character has no owner.
    node->setCountedMovie(countedMovie);
    if (parent) {
        parent->linkAt(link, node);
        node->setDisplayList(parent->displayList());
    } else {
        node->setFlags(SObject::detachedFlag);
    }
    node->setCharacter(character);
    node->setPlacementMetaData(record.metaData, record.metaDataLength);
    node->matrixForUpdate() = record.matrix;
    node->setDepth(record.depth);
    node->setRatio(record.ratio);

    uint32_t flags = SObject::visibleFlag;
    if (extras.scriptCreated)
        flags |= SObject::scriptCreatedFlag;
    if (extras.scriptOwned)
        flags |= SObject::scriptControlledFlag;
    if (extras.legacyFlag)
        flags |= SObject::legacyClipFlag;
    if (character->type == CharacterType::MovieRoot)
        flags |= SObject::movieRootFlag;
    // This replaces all flags at once, so the detached mark given above to a node without a parent
    // has to be carried over. Without it collectNodes would pass the node by and it would never be
    // collected.
    node->setFlagsTo(flags | (node->flags() & SObject::detachedFlag));
    if (extras.displayObject)
        node->setDisplayObject(extras.displayObject);

    node->resetRotationAndScale();
    foundation::SRECT grid = readScale9Grid(*character);
    if (!grid.isEmpty())
        node->setScale9Grid(grid);
    node->resetTabIndex();
    node->setFocusRect(-1);
    node->setBlendMode(record.flags & PlaceRecord::blendModeFlag ? record.blendMode : 1);
    applyCacheRequests(node, record, version, false);
    if ((record.flags & PlaceRecord::visibleFlag) && version > 10) {
        if (!record.visible)
            node->clearFlags(SObject::visibleFlag);
        node->setFlags(SObject::visibilitySetFlag);
    }
    node->setColorTransform(record.colorTransform);

    bool scriptVM = character->owner && character->owner->isScriptVM();
    CharacterType type = character->type;
    // Whether the name came from the record is noted apart from the name itself, because the
    // branch below may give an automatic name that would look the same afterwards.
    node->setNamedByPlacement(record.name && *record.name);
    if (record.name && *record.name) {
        node->setName(record.name);
    } else if (scriptVM || type == CharacterType::Sprite || type == CharacterType::MovieRoot
        || type == CharacterType::Button || (type == CharacterType::EditText && version >= 6)) {
        node->setName(nextInstanceName());
    }
    node->setThread(parent ? parent->thread() : nullptr);
    node->setClipDepth(record.flags & PlaceRecord::clipDepthFlag ? record.clipDepth : 0);
    node->markDirty(SObject::changedFlag);

    // While a frame is being rebuilt, most types below put off construction and the debugger
    // notice, since the merge decides whether this node or the old child set aside for it
    // survives.
    bool rebuilding = rebuildTopFor(node) != nullptr;
    switch (type) {
    case CharacterType::Shape:
    case CharacterType::Text:
    case CharacterType::MorphShape:
    case CharacterType::Bitmap:
    case CharacterType::BitmapWrapper:
        if (scriptVM)
            constructObject(node);
        break;
    case CharacterType::Button: {
        int state = 1;
        DisplayList* list = node->displayList();
        // Replaying a frame can replace a button while the pointer is on it. A tracker not in
        // state 1 with the same parent, character, depth and ratio is pointed at the new node, and
        // its state is taken over, so a pressed button stays pressed. The depth is cut to 16 bits
        // to match the tracker's field: 65541 compares as 5.
        for (int i = 0; list && i < 2; i++) {
            ButtonTracker& tracker = list->tracker(i);
            if (tracker.state != 1 && tracker.parentKey == parent && tracker.character == character
                && tracker.depth == static_cast<uint16_t>(node->depth()) && tracker.ratio == node->ratio()) {
                tracker.node = node->weak_from_this();
                state = tracker.state;
            }
        }
        if (!scriptVM) {
            setButtonState(node, state, true);
            if (isTerminating())
                return nullptr;
        }
        if (!rebuilding) {
            constructObject(node);
            m_host->debuggerNotice(*node, DebuggerNotice::Placed);
        }
        break;
    }
    case CharacterType::Sprite:
        // A sprite without data or an owning movie gets no timeline; it stays in the tree as an
        // empty node and is not constructed here.
        if (character->data && character->owner) {
            makeTimeline(node, record, *character);
            if (!rebuilding) {
                constructObject(node);
                m_host->debuggerNotice(*node, DebuggerNotice::Placed);
            }
            // Sprites nested deeper than the limit show their first frame with the next frame
            // loop instead, so that a chain of nested definitions cannot exhaust the stack.
            if (!node->isDestroyed() && node->thread() && node->thread()->currentFrame() < 0
                && m_firstFrameNesting < maxFirstFrameNesting) {
                node->deriveRotationAndScale();
                m_firstFrameNesting++;
                node->thread()->gotoFrame(0, false);
                m_firstFrameNesting--;
            }
        }
        break;
    case CharacterType::EditText:
        node->createEditText();
        // An edit text placed during a rebuild is not constructed here; setting mergePending on
        // the context leaves that to the merge. Outside a rebuild it is constructed from version 6
        // on.
        if (rebuilding) {
            int context = 0;
            DisplayList& list = rebuildListFor(node, context);
            list.rebuildContext(context).mergePending = true;
        } else if (version >= 6) {
            constructObject(node);
        }
        break;
    case CharacterType::VideoStream:
        if (!node->videoState())
            node->attachVideoSource(createEmbeddedVideoSource(character->typeData.codecId, character->typeData.videoFlags));
        if (!rebuilding)
            constructObject(node);
        break;
    case CharacterType::TimelineRoot:
        // The root of a movie takes the timeline passed in by the caller and replaces the thread
        // inherited from its parent above.
        if (timeline)
            node->setThread(timeline);
        if (!rebuilding) {
            // A script movie's root timeline gets its script object as a placed clip does.
            if (node->isScriptVM())
                constructObject(node);
            m_host->debuggerNotice(*node, DebuggerNotice::Placed);
        }
        break;
    default:
        break;
    }
    // Constructors, clip events and first-frame work started above can remove the node again.
    // Callers then get null and must not assume that a placement which passed the early checks
    // yields a node.
    return node->isDestroyed() ? nullptr : node;
}

void DisplayPlayer::makeTimeline(SObject* node, const PlaceRecord& record, SCharacter& character)
{
    ScriptPlayer& movie = *character.owner;
    auto timeline = std::make_unique<ScriptThread>(m_context);
    timeline->attachSprite(movie, character);
    timeline->setRootObject(node);
    timeline->setLayer(node->depth());
    // The plain pointer is taken before ownership moves to the node, and the calls below use it.
    // Adoption comes before the clip events, so their handlers find the node with its timeline in
    // place.
    ScriptThread* thread = timeline.get();
    node->adoptThread(std::move(timeline));
    // A single-frame sprite of script content without data plays nothing: it is not walked.
    bool walked = !(movie.isScriptVM() && !record.clipActions && character.dataLength <= 0 && character.typeData.frameCount <= 1);
    if (walked)
        registerThread(thread);
    if (record.clipActions && record.clipActionsLength > 0) {
        thread->setClipActions(record.clipActions, record.clipActionsLength, record.clipActionsFileOffset);
        // Initialize is dispatched before Load. Load is held back only when the sprite declares no
        // frames and the movie is version 6 or later; a version 5 movie gets it even with a frame
        // count of 0.
        thread->dispatchClipEvent(ScriptThread::InitializeEvent);
        if (character.typeData.frameCount > 0 || movie.calcVersion() < 6)
            thread->dispatchClipEvent(ScriptThread::LoadEvent);
    }
}

void DisplayPlayer::applyCacheRequests(SObject* node, const PlaceRecord& record, uint32_t version, bool moving)
{
    if (record.flags & PlaceRecord::cacheAsBitmapFlag) {
        CacheSurface& surface = node->ensureCacheSurface();
        if (record.cacheAsBitmap)
            surface.cachingFlags |= CacheSurface::cacheAsBitmapBit;
        else
            surface.cachingFlags &= ~CacheSurface::cacheAsBitmapBit;
    }
    if ((record.flags & PlaceRecord::opaqueBackgroundFlag) && version > 10) {
        CacheSurface& surface = node->ensureCacheSurface();
        // The top byte is the alpha: 0 switches the background off, anything else switches it on
        // and is then forced to full. 0x80112233 is stored as 0xFF112233.
        if (record.opaqueBackground >> 24) {
            surface.cachingFlags |= CacheSurface::opaqueBackgroundBit;
            surface.backgroundColor = record.opaqueBackground | 0xFF000000;
        } else {
            surface.cachingFlags &= ~CacheSurface::opaqueBackgroundBit;
        }
    }
    if (!(record.flags & PlaceRecord::filtersFlag))
        return;
    // Placing sets the filter bit alone before version 11 and moving before version 12; later
    // content adds it to the caching already asked for.
    uint32_t exactBefore = moving ? 12 : 11;
    if (!record.filters || record.filtersLength <= 0) {
        // An empty list on a move takes away the filters the node had, and the surface still gets
        // the filter bit below. On a first placement there is nothing to take away, so the method
        // ends without creating a surface.
        if (moving && node->cacheSurface() && !node->cacheSurface()->filters.isEmpty()) {
            node->cacheSurface()->filters.clear();
            node->cacheSurface()->filtersChanged = true;
        }
        if (!moving)
            return;
    }
    CacheSurface& surface = node->ensureCacheSurface();
    // Below the limit the assignment also discards a cache bit set earlier in this call: a version
    // 9 placement asking for both caching and filters ends with the filter bit alone. In version
    // 11 a placement adds the bit, while a move still replaces the flags.
    if (version < exactBefore)
        surface.cachingFlags = CacheSurface::filtersBit;
    else
        surface.cachingFlags |= CacheSurface::filtersBit;
    if (record.filters && record.filtersLength > 0) {
        // The record's list is read into filters once, here; the node keeps them.
        glimt::render::FilterList filters;
        filters.parse(record.filters, size_t(record.filtersLength));
        // Timelines can repeat the same filter list on many frames. Comparing first leaves
        // filtersChanged alone when nothing differs.
        if (!filters.equals(surface.filters)) {
            surface.filters = std::move(filters);
            surface.filtersChanged = true;
        }
    }
}

void DisplayPlayer::constructObject(SObject* node)
{
    if (node->isScriptVM()) {
        if (!node->hasFlag(SObject::constructedFlag)) {
            // The flag is set before the host is called, so a constructor that leads back here
            // does not create a second object for the node.
            node->setFlags(SObject::constructedFlag);
            m_host->createDisplayObject(*node);
        }
    } else if (!constructLegacyObject(node)) {
        return;
    }
    // While a frame is rebuilt, the sprites, buttons and text fields placed inside a new child
    // wait for the merge, which reaches them only through their parent: each is constructed
    // here, or it would never get its object and input would find nothing to dispatch to.
    if (rebuildTopFor(node)) {
        for (SObject* child = node->firstChild(); child; child = child->nextSibling())
            constructObject(child);
    }
}

// The legacy side's construction of a placed node; false for content too old to construct
// anything.
bool DisplayPlayer::constructLegacyObject(SObject* node)
{
    uint32_t version = node->getContentVersion();
    if (version < 6)
        return false;
    if (node->thread() && !node->hasFlag(SObject::constructedFlag)) {
        node->setFlags(SObject::constructedFlag);
        bool immediate = node->isType(CharacterType::Button) || node->isType(CharacterType::EditText)
            || node->isType(CharacterType::VideoStream);
        if (immediate) {
            // The busy flag keeps removeObjectAtDepth from taking the node or its ancestors away
            // while the constructor runs. Only the outermost construction marks the ancestors, and
            // it lists those it marked, so a flag set by someone else is left standing afterwards.
            bool outermost = !m_constructInProgress;
            std::vector<SObject*> marked;
            node->setFlags(SObject::busyFlag);
            if (outermost) {
                m_constructInProgress = true;
                for (SObject* p = node->parent(); p; p = p->parent()) {
                    if (!p->hasFlag(SObject::busyFlag)) {
                        p->setFlags(SObject::busyFlag);
                        marked.push_back(p);
                    }
                }
            }
            m_host->runConstructor(*node);
            node->clearFlags(SObject::busyFlag);
            for (SObject* p : marked)
                p->clearFlags(SObject::busyFlag);
            if (outermost)
                m_constructInProgress = false;
        } else if (node->isSpriteOrMovieRoot()) {
            // A sprite's constructor is not run on the spot but queued with its node, whereas
            // buttons, edit texts and videos run theirs before placement returns.
            constructActionList().push(node->thread(), nullptr, 0, -1, 0, node);
        }
    }
    return true;
}

SObject* DisplayPlayer::moveObject(SObject* parent, const PlaceRecord& record)
{
    SObject* node = parent ? parent->childAtDepth(record.depth) : nullptr;
    // Once script has taken control of a node, timeline moves no longer touch it.
    if (!node || node->hasFlag(SObject::scriptControlledFlag))
        return nullptr;
    // A move of the matrix alone lets the renderer place a cached node again without drawing it.
    constexpr uint32_t placementOnly = PlaceRecord::moveFlag | PlaceRecord::matrixFlag | PlaceRecord::nameFlag;
    bool matrixOnly = !(record.flags & ~placementOnly);
    node->markDirty(SObject::changedFlag, matrixOnly ? SObject::RenderChange::Matrix : SObject::RenderChange::Content);
    uint32_t version = node->getContentVersion();
    if ((record.flags & PlaceRecord::characterFlag) && record.character) {
        int32_t oldType = node->characterType();
        int32_t newType = static_cast<int32_t>(record.character->type);
        // A swap needs equal types, or two types outside the text, button and sprite group. A
        // shape may become a bitmap, but a shape asked to become a sprite keeps its character
        // while the rest of the record still applies.
        if (oldType == newType || (!isTextOrButtonOrSprite(oldType) && !isTextOrButtonOrSprite(newType)))
            node->setCharacter(record.character);
    }
    if (record.flags & PlaceRecord::matrixFlag) {
        node->matrixForUpdate() = record.matrix;
        node->deriveRotationAndScale();
    }
    if (record.flags & PlaceRecord::colorTransformFlag)
        node->setColorTransform(record.colorTransform);
    if (record.flags & PlaceRecord::ratioFlag)
        node->setRatio(record.ratio);
    if (record.flags & PlaceRecord::blendModeFlag)
        node->setBlendMode(record.blendMode);
    applyCacheRequests(node, record, version, true);
    if ((record.flags & PlaceRecord::visibleFlag) && version > 10) {
        if (record.visible)
            node->setFlags(SObject::visibleFlag);
        else
            node->clearFlags(SObject::visibleFlag);
    }
    return node;
}

// Removing.

SObject* DisplayPlayer::removeObjectAtDepth(SObject* parent, int32_t depth, ScriptThread* timeline)
{
    if (!parent)
        return nullptr;
    SObject** link = nullptr;
    // With a timeline the child is found by its thread and the depth is ignored. Otherwise it is
    // found by depth, and a negative depth needs the plain walk over the siblings instead of
    // findDepthLink.
    if (!timeline && depth >= 0) {
        link = parent->findDepthLink(depth);
    } else {
        link = &parent->firstChildLink();
        while (*link && (timeline ? (*link)->thread() != timeline : (*link)->depth() != depth))
            link = &(*link)->nextSiblingLink();
    }
    SObject* node = *link && (timeline || (*link)->depth() == depth) ? *link : nullptr;
    if (!node || node->hasFlag(SObject::busyFlag))
        return nullptr;
    // The node is returned only when it was destroyed, so the result mainly tells that the removal
    // was complete. Null covers a missing or busy node as well as one that was parked or left
    // detached.
    if (removeTimelineObject(link, parent->displayList()))
        return node;
    if (node->isScriptVM() && node->getDisplayObject())
        m_host->clearChildProperty(*parent, *node);
    node->clearFlags(SObject::busyFlag);
    return nullptr;
}

// Maps a depth to its negative partner, 0 to -1 and 5 to -6, which frees the old depth for a new
// placement at once. The node must already be unlinked, because it is linked again at the position
// its new depth calls for.
void DisplayPlayer::parkForUnload(SObject* parent, SObject* node)
{
    node->setDepth(-1 - node->depth());
    SObject** link = parent->findDepthLink(node->depth());
    parent->linkAt(link, node);
}

// Returns 1 when the node was destroyed and 0 when it lives on: already unloading, parked until
// its unload handlers have run, or detached because script refers to it. During a rebuild merge
// the unload stage is skipped.
int DisplayPlayer::removeTimelineObject(SObject** link, DisplayList* list)
{
    SObject* node = *link;
    SObject* parent = node->parent();
    node->setFlags(SObject::busyFlag);
    if (node->isSpriteOrMovieRoot() && !m_rebuildMerge && node->thread()) {
        ScriptThread* thread = node->thread();
        // A frozen timeline has already been through its unload, so a second removal stops here
        // and Unload is dispatched once.
        if (thread->flags() & ScriptThread::frozenFlag) {
            node->clearFlags(SObject::busyFlag);
            return 0;
        }
        bool unloadHandlers = false;
        if (!node->isScriptVM()) {
            unloadHandlers = m_host->hasUnloadHandlers(*node);
            thread->dispatchClipEvent(ScriptThread::UnloadEvent);
        }
        // An unloading timeline plays no further frames and its queued work is dropped.
        thread->setFlags(ScriptThread::frozenFlag);
        doActionList().removeTimeline(thread, unloadHandlers);
        secondActionList().removeTimeline(thread, unloadHandlers);
        // The node stays in the tree under its negative depth so that its unload work still has a
        // node to run on. processPendingUnloads destroys it later.
        if (unloadHandlers) {
            parent->unlinkAt(link);
            parkForUnload(parent, node);
            node->clearFlags(SObject::busyFlag);
            m_pendingUnload = true;
            return 0;
        }
    }
    bool rebuildingLow = m_rebuildMerge && node->depth() >= 0 && node->depth() <= SObject::maxTimelineDepth;
    if (!rebuildingLow
        && (node->isSpriteOrMovieRoot() || node->isType(CharacterType::EditText)
            || node->isType(CharacterType::TimelineRoot)))
        m_host->debuggerNotice(*node, DebuggerNotice::Removed);
    if (list) {
        list->setChanged();
        // The change has to travel up through the parents, so this comes before the unlink;
        // afterwards the ancestors could no longer be reached and would not be redrawn.
        node->propagateDirty();
        list->forgetNode(node);
    } else {
        node->propagateDirty();
    }
    if (parent)
        parent->unlinkAt(link);
    else
        *link = node->nextSibling();

    if (node->isScriptVM()) {
        if (DisplayObject* object = node->getDisplayObject()) {
            m_host->dispatchDisplayEvent(*node, DisplayEvent::Removed, false);
            if (object->onStage)
                m_host->dispatchDisplayEvent(*node, DisplayEvent::RemovedFromStage, true);
            if (parent)
                m_host->clearChildProperty(*parent, *node);
        }
        if (!canDestroySubtree(node)) {
            // Script still refers to it: it is left detached for the script, and collected
            // once nothing refers to it.
            node->clearParent();
            node->setFlags(SObject::detachedFlag);
            detachSubtreeFromList(node);
            node->clearFlags(SObject::busyFlag);
            return 0;
        }
    }
    node->destroyChildren();
    node->destroy();
    return 1;
}

// One referenced or pinned object, or one keepSubtreeFlag anywhere below, is enough to keep the
// whole subtree, because destroying the node would take that descendant with it.
bool DisplayPlayer::canDestroySubtree(SObject* node)
{
    if (node->hasFlag(SObject::keepSubtreeFlag))
        return false;
    DisplayObject* object = node->getDisplayObject();
    if (object && (node->displayObjectReferences() > 0 || object->pinned))
        return false;
    for (SObject* child = node->firstChild(); child; child = child->nextSibling()) {
        if (!canDestroySubtree(child))
            return false;
    }
    return true;
}

void DisplayPlayer::processPendingUnloads()
{
    if (!m_pendingUnload)
        return;
    // Cleared before the walk, so that a removal parked while the walk runs sets it again and gets
    // another pass.
    m_pendingUnload = false;
    DisplayListManager::Iterator lists(m_lists, true);
    while (DisplayList* list = lists.next())
        finishParked(list->root(), list);
}

void DisplayPlayer::finishParked(SObject* parent, DisplayList* list)
{
    SObject** link = &parent->firstChildLink();
    while (*link) {
        SObject* child = *link;
        // Parked children have a negative depth other than scriptDepth, which marks children
        // inserted by script and must not be swept up here.
        bool parked = child->depth() < 0 && child->depth() != SObject::scriptDepth;
        if (!parked) {
            finishParked(child, list);
            link = &child->nextSiblingLink();
            continue;
        }
        if (list)
            list->forgetNode(child);
        // After the unlink the same link already leads to the next sibling, so the loop goes round
        // without advancing; stepping on here would skip a child.
        parent->unlinkAt(link);
        child->destroyChildren();
        child->destroy();
    }
}

// Script operations.

bool DisplayPlayer::insertChild(SObject* child, SObject* parent, int32_t index, bool notify)
{
    if (!child || !parent)
        return false;
    // A node cannot hold itself, directly or through its descendants.
    if (child->isAncestorOf(parent))
        return false;
    SObject* oldParent = child->parent();
    // Moving a child within the same parent sends no removal events, only the added ones at the
    // end.
    bool notifyRemoval = notify && oldParent && oldParent != parent;
    if (notifyRemoval && child->getDisplayObject()) {
        m_host->dispatchDisplayEvent(*child, DisplayEvent::Removed, false);
        if (child->getDisplayObject() && child->getDisplayObject()->onStage)
            m_host->dispatchDisplayEvent(*child, DisplayEvent::RemovedFromStage, true);
        if (isTerminating())
            return true;
        // The events above run script, which may have moved either node. The cycle test is
        // therefore repeated and the old parent read again before any link is touched.
        if (child->isAncestorOf(parent))
            return false;
        oldParent = child->parent();
    }
    if (oldParent) {
        SObject** link = oldParent->findLink(child);
        if (!link) {
            // A child whose parent does not list it means the tree is inconsistent, and the player
            // is stopped rather than linking the node a second time.
            m_host->setTerminating();
            return true;
        }
        oldParent->unlinkAt(link);
        child->markDirty(0);
    }

    // The index counts the siblings after the child has left its old place. With A, B, C, moving A
    // to index 1 gives B, A, C. An index past the end appends, and a negative one inserts at the
    // front.
    SObject** link = &parent->firstChildLink();
    for (int32_t i = 0; i < index && *link; i++)
        link = &(*link)->nextSiblingLink();
    parent->linkAt(link, child);
    child->setDepth(SObject::scriptDepth);
    if (parent->displayList())
        parent->displayList()->attachSubtree(child);
    else
        detachSubtreeFromList(child);
    child->markDirty(SObject::changedFlag);
    child->setFlags(SObject::scriptControlledFlag | SObject::movedByScriptFlag);
    parent->propagateDirty();
    parent->setFlags(SObject::descendantChangedFlag);
    DisplayObject* object = child->getDisplayObject();
    if (object && object->kind == DisplayObject::Kind::Shape)
        child->setThread(parent->thread());
    if (notify && object) {
        m_host->dispatchDisplayEvent(*child, DisplayEvent::Added, false);
        if (parent->displayList() == m_mainList.get()) {
            // Set before the event goes out, so a handler already sees the object as on stage.
            // Only the main list counts as the stage.
            object->onStage = true;
            m_host->dispatchDisplayEvent(*child, DisplayEvent::AddedToStage, true);
        }
    }
    return true;
}

bool DisplayPlayer::removeObject(SObject* node, bool notify)
{
    if (!node || !node->parent())
        return true;
    // A handler of the removal events may ask to remove the same node again. The flag turns that
    // inner call away with false, while a node without a parent counts as already removed and
    // gives true.
    if (node->hasFlag(SObject::removingFlag))
        return false;
    node->setFlags(SObject::removingFlag);
    if (notify && node->getDisplayObject()) {
        m_host->dispatchDisplayEvent(*node, DisplayEvent::Removed, false);
        if (node->getDisplayObject() && node->getDisplayObject()->onStage)
            m_host->dispatchDisplayEvent(*node, DisplayEvent::RemovedFromStage, true);
    }
    // Read after the events, since a handler may have moved the node or taken it out; without a
    // link the unlinking is skipped. The list is also read before the subtree is detached, which
    // clears the node's list pointer.
    SObject* parent = node->parent();
    SObject** link = parent ? parent->findLink(node) : nullptr;
    DisplayList* list = node->displayList();
    if (link) {
        node->markDirty(SObject::changedFlag);
        node->setFlags(SObject::scriptControlledFlag);
        node->setDepth(SObject::scriptDepth);
        parent->unlinkAt(link);
        node->clearParent();
        // The node is not destroyed: script may insert it again. Otherwise collectNodes takes it
        // once nothing refers to its display object.
        node->setFlags(SObject::detachedFlag);
        detachSubtreeFromList(node);
        if (DisplayObject* object = node->getDisplayObject())
            object->onStage = false;
    }
    if (list) {
        // Focus and trackers are compared by ancestry because they may rest on a descendant. The
        // links inside the removed subtree are intact, so this still works after the unlink.
        if (list->focusNode() && node->isAncestorOf(list->focusNode()))
            list->setFocusNode(nullptr);
        for (int i = 0; i < 2; i++) {
            SObject* tracked = list->tracker(i).node.lock().get();
            if (tracked && node->isAncestorOf(tracked))
                list->tracker(i).reset();
        }
        if (list->stageFocus() && node->isAncestorOf(list->stageFocus()))
            list->setStageFocus(nullptr);
        list->resetHitCache();
    }
    node->clearFlags(SObject::removingFlag);
    return true;
}

void DisplayPlayer::swapDepths(SObject* parentA, int32_t depthA, SObject* parentB, int32_t depthB)
{
    if (!parentA || !parentB || (parentA == parentB && depthA == depthB))
        return;
    SObject** linkA = parentA->findDepthLink(depthA);
    SObject* a = *linkA && (*linkA)->depth() == depthA ? *linkA : nullptr;
    if (!a)
        return;
    // An empty target depth is allowed: a then simply moves there and nothing comes back in
    // exchange.
    SObject* b = parentB->childAtDepth(depthB);
    auto relink = [](SObject* parent, SObject* node) {
        parent->linkAt(parent->findDepthLink(node->depth()), node);
    };
    auto touch = [](SObject* node, int32_t depth) {
        node->markDirty(SObject::changedFlag);
        node->setFlags(SObject::scriptControlledFlag | SObject::movedByScriptFlag);
        node->setDepth(depth);
        if (node->ownsThread())
            node->thread()->setLayer(depth);
    };
    // Both nodes leave their parents before either is linked again, so no depth is held twice. The
    // links are looked up afresh because when a stands directly before b, the link to b lies
    // inside a and changes with the first unlink.
    parentA->unlinkAt(parentA->findLink(a));
    if (b)
        parentB->unlinkAt(parentB->findLink(b));
    touch(a, depthB);
    relink(parentB, a);
    if (b) {
        touch(b, depthA);
        relink(parentA, b);
    }
    // The parents may belong to different lists, so each subtree is pointed at the list of its new
    // parent.
    if (parentB->displayList())
        parentB->displayList()->attachSubtree(a);
    if (b && parentA->displayList())
        parentA->displayList()->attachSubtree(b);
    parentA->markChildIndexStale();
    parentB->markChildIndexStale();
}

// Timelines.

void DisplayPlayer::registerThread(ScriptThread* timeline)
{
    m_registry.registerThread(timeline);
}

size_t DisplayPlayer::timelineNodeCount(const ScriptPlayer* movie) const
{
    // Uses find rather than the index operator, so that asking about an unknown movie does not
    // leave an entry behind.
    auto found = m_timelineNodes.find(movie);
    return found == m_timelineNodes.end() ? 0 : found->second;
}

void DisplayPlayer::releaseTimelineNode(const ScriptPlayer* movie)
{
    auto found = m_timelineNodes.find(movie);
    if (found == m_timelineNodes.end())
        return;
    // The entry goes with its last node, so no movie pointer stays as a key. A null movie is never
    // counted, so releasing one does nothing.
    if (--found->second == 0)
        m_timelineNodes.erase(found);
}

// For a timeline that is going away: its nodes let go of it first, then its queued actions and
// list entries are dropped, and last the registry forgets it.
void DisplayPlayer::forgetTimeline(ScriptThread& timeline)
{
    forgetThread(&timeline);
    unregisterThread(&timeline);
    m_registry.forget(&timeline);
}

void DisplayPlayer::unregisterThread(ScriptThread* timeline)
{
    for (ActionList& list : m_actionLists)
        list.removeTimeline(timeline, false);
    m_registry.remove(timeline);
    for (TimelineList& list : m_timelineLists)
        list.remove(timeline);
}

void DisplayPlayer::doFrame()
{
    // Only registered timelines are reached, so the single-frame sprites that makeTimeline left
    // out cost nothing here. A sprite past the nesting limit gets its first frame from this walk.
    TimelineRegistry::Iterator timelines(m_registry);
    while (ScriptThread* timeline = timelines.next())
        timeline->advance(1);
}

// The timelines' sink.

DisplayNode* DisplayPlayer::placeObject(ScriptThread& timeline, DisplayNode* parent, const PlaceRecord& record)
{
    // A null parent stands for the root of the main list, here and in the removal below; a move
    // without a parent does nothing instead.
    SObject* p = parent ? asSObject(parent) : m_mainList->root();
    return placeObject(p, record, PlaceExtras {}, &timeline);
}

void DisplayPlayer::moveObject(ScriptThread&, DisplayNode* parent, const PlaceRecord& record)
{
    moveObject(parent ? asSObject(parent) : nullptr, record);
}

void DisplayPlayer::removeObjectAtDepth(ScriptThread&, DisplayNode* parent, int32_t depth)
{
    // No timeline is passed on, so the child is looked up by depth. Passing it would match by
    // thread and ignore the depth.
    removeObjectAtDepth(parent ? asSObject(parent) : m_mainList->root(), depth, nullptr);
}

void DisplayPlayer::setTabIndex(DisplayNode* parent, int32_t depth, int32_t index)
{
    if (!parent)
        return;
    if (SObject* node = asSObject(parent)->childAtDepth(depth))
        node->setTabIndex(index);
}

void DisplayPlayer::beginRebuild(DisplayNode* parent)
{
    if (!parent)
        return;
    int context = 0;
    DisplayList& list = rebuildListFor(asSObject(parent), context);
    list.beginRebuild(asSObject(parent), context);
}

void DisplayPlayer::finishRebuild(DisplayNode* parent)
{
    if (!parent)
        return;
    // Works out the context by the same rule as beginRebuild, so the pair meets in one context as
    // long as the parent's list does not change in between.
    int context = 0;
    DisplayList& list = rebuildListFor(asSObject(parent), context);
    list.finishRebuild(context);
}

void DisplayPlayer::pushActions(ListKind list, ScriptThread& timeline, const uint8_t* actions, int32_t length,
    int32_t fileOffset)
{
    ActionList& target = list == ListKind::Frame ? doActionList() : secondActionList();
    target.push(&timeline, actions, fileOffset, -1, length);
}

} // namespace movie
