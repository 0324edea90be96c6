// The merge after a backward seek: the old children are set aside, the replay places fresh
// nodes, and the merge keeps each old node that stands for the same timeline instance, keeps
// script-created and dynamic nodes in place, and removes timeline nodes the frame no longer has.
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayPlayer.h"

namespace movie {

namespace {

// Depth is not compared here; the merge has already matched it.
bool sameInstance(const SObject& r, const SObject& n)
{
    return r.character() == n.character() && r.ratio() == n.ratio()
        && r.hasFlag(SObject::scriptCreatedFlag) == n.hasFlag(SObject::scriptCreatedFlag) && r.clipDepth() == n.clipDepth();
}

bool isTimelineDepth(int32_t depth)
{
    return depth >= 0 && depth <= SObject::maxTimelineDepth;
}

// r takes n's visibility (when n set it) and transform.
void takePlacement(SObject& r, const SObject& n, bool visibility)
{
    r.markDirty(SObject::changedFlag);
    if (visibility) {
        if (n.isVisible())
            r.setFlags(SObject::visibleFlag);
        else
            r.clearFlags(SObject::visibleFlag);
    }
    r.matrixForUpdate() = n.matrix();
    r.setColorTransform(n.colorTransform());
    // Must follow the matrix assignment, since rotation and scale are worked out from the matrix.
    r.deriveRotationAndScale();
}

// r takes the blend mode and the cache-surface settings of n.
void takeRendering(SObject& r, const SObject& n, uint32_t version)
{
    // From version 9 a node under script control keeps its own blend mode, filters and caching; in
    // older content the timeline still overrides them.
    if (r.hasFlag(SObject::scriptControlledFlag) && version >= 9)
        return;
    if (r.blendMode() != n.blendMode()) {
        r.setBlendMode(n.blendMode());
        r.markDirty(SObject::changedFlag);
    }
    // Without a surface on either side there is nothing to compare, and leaving here avoids
    // creating one for r.
    if (!r.cacheSurface() && !n.cacheSurface())
        return;
    CacheSurface& mine = r.ensureCacheSurface();
    // A fresh node without a surface counts as one with default settings, so r loses filters and
    // caching the frame no longer asks for.
    CacheSurface empty;
    const CacheSurface& theirs = n.cacheSurface() ? *n.cacheSurface() : empty;
    if (mine.cachingFlags != theirs.cachingFlags || mine.backgroundColor != theirs.backgroundColor) {
        // The 3D bit survives when r has it and n does not: with only that bit set in r and no
        // flags in n, r ends with just that bit.
        bool had3D = (mine.cachingFlags & CacheSurface::matrix3DBit) && !(theirs.cachingFlags & CacheSurface::matrix3DBit);
        mine.cachingFlags = theirs.cachingFlags | (had3D ? CacheSurface::matrix3DBit : 0);
        mine.backgroundColor = theirs.backgroundColor;
        mine.needsRender = true;
        r.markDirty(SObject::changedFlag);
    }
    if (!mine.filters.equals(theirs.filters)) {
        mine.filters = theirs.filters;
        mine.filtersChanged = true;
        mine.needsRender = true;
        r.markDirty(SObject::changedFlag);
    }
}

} // namespace

void DisplayList::beginRebuild(SObject* node, int context)
{
    RebuildContext& rebuild = m_rebuild[context];
    // Taking the children leaves the node empty for the replay to fill, while the entry holds the
    // old list. A null node still gets an entry, which finishRebuild just pops, so that the calls
    // stay paired.
    rebuild.stack.push_back({ node, node ? node->takeChildren() : nullptr });
    if (node)
        rebuild.mergePending = false;
}

SObject* DisplayList::rebuildTop(int context) const
{
    const RebuildContext& rebuild = m_rebuild[context];
    return rebuild.stack.empty() ? nullptr : rebuild.stack.back().node;
}

void DisplayList::finishRebuild(int context)
{
    RebuildContext& rebuild = m_rebuild[context];
    if (rebuild.stack.empty())
        return;
    SObject* top = rebuild.stack.back().node;
    if (!top) {
        rebuild.stack.pop_back();
        return;
    }
    m_rebuilding = true;
    DisplayPlayer& player = m_player;
    DisplayHost& host = player.host();
    uint32_t version = top->getContentVersion();
    // The old list is read through the stack entry: nested work may move the vector.
    auto old = [&]() -> SObject*& { return rebuild.stack.back().holding; };
    // The old and fresh lists are walked together in rising depth, cursor being the link to the
    // next fresh node. With sprites at old depths 1, 3, 5 and matching fresh ones at 1 and 5, old
    // 1 replaces fresh 1, old 3 is removed because fresh 5 lies deeper, and old 5 replaces fresh
    // 5.
    SObject** cursor = &top->firstChildLink();
    bool insertBefore = true;
    auto takeOld = [&]() {
        SObject* r = old();
        old() = r->nextSibling();
        return r;
    };
    auto removeOld = [&]() {
        SObject* r = old();
        if (CacheSurface* surface = r->cacheSurface())
            surface->needsRender = true;
        host.debuggerNotice(*r, DebuggerNotice::Removed);
        // Passing the link itself lets the removal move the old list on to its next node, which
        // the loop needs in order to end.
        player.removeTimelineObject(&old(), this);
    };

    while (old()) {
        SObject* r = old();
        SObject* n = *cursor;
        if (r->depth() == SObject::scriptDepth && n) {
            takeOld();
            if (!insertBefore)
                cursor = &n->nextSiblingLink();
            // The cursor stays on the link that now leads to r, so another node at the script
            // depth goes after r and keeps the old order.
            top->linkAt(cursor, r);
            insertBefore = false;
            continue;
        }
        if (n && r->depth() >= n->depth()) {
            bool keep = false;
            bool sameDepth = r->depth() == n->depth();
            if (sameDepth && sameInstance(*r, *n)) {
                bool visibility = n->hasFlag(SObject::visibilitySetFlag) && n->isVisible() != r->isVisible();
                bool changed = visibility || !SObject::transformEqual(*r, *n);
                // These types keep their old node even when the placement changed; others are
                // replaced by the fresh one. A moved button is thus replaced in version 5 content
                // but kept, and given the new transform, from version 6 on.
                bool persistent = r->isType(CharacterType::Sprite)
                    || (version > 5
                        && (r->isType(CharacterType::Button) || r->isType(CharacterType::EditText)
                            || r->isType(CharacterType::VideoStream)));
                keep = persistent || !changed;
                if (keep && changed && !r->hasFlag(SObject::scriptControlledFlag))
                    takePlacement(*r, *n, visibility);
                if (keep) {
                    for (ButtonTracker& tracker : m_trackers) {
                        // n is about to be removed, so a button tracker that follows it is pointed
                        // at the node that stays.
                        if (tracker.node.lock().get() == n)
                            tracker.node = r->weak_from_this();
                    }
                }
            } else if (sameDepth && r->ratio() == n->ratio()
                && r->hasFlag(SObject::scriptCreatedFlag) == n->hasFlag(SObject::scriptCreatedFlag)
                && r->isSpriteOrMovieRoot() && n->isSpriteOrMovieRoot()) {
                // The old sprite stays although its character or clip depth differs from the fresh
                // one's; it takes over only placement and rendering.
                keep = true;
                bool visibility = n->hasFlag(SObject::visibilitySetFlag) && n->isVisible() != r->isVisible();
                if (!r->hasFlag(SObject::scriptControlledFlag) && (visibility || !SObject::transformEqual(*r, *n)))
                    takePlacement(*r, *n, visibility);
            }
            if (keep) {
                // Must come before the removal, while n can still be read.
                takeRendering(*r, *n, version);
                // The flag is raised just for this removal, so the player can tell a merged
                // duplicate from a node that really leaves the frame.
                player.setRebuildMergeInProgress(true);
                player.removeTimelineObject(cursor, this);
                player.setRebuildMergeInProgress(false);
                takeOld();
                top->linkAt(cursor, r);
                cursor = &r->nextSiblingLink();
                insertBefore = false;
                continue;
            }
            // No old node stands for n, so n stays and is constructed. An old node at the same
            // depth is removed; a deeper one waits for the next round.
            player.constructObject(n);
            if (n->isSpriteOrMovieRoot())
                host.debuggerNotice(*n, DebuggerNotice::Placed);
            if (sameDepth)
                removeOld();
            cursor = &n->nextSiblingLink();
            insertBefore = false;
            continue;
        }
        if (isTimelineDepth(r->depth())) {
            removeOld();
            // Decides where a script-depth node that comes next goes: before the fresh node at the
            // cursor from version 10 on, after it in older content.
            insertBefore = version >= 10;
            continue;
        }
        // Dynamic and parked nodes keep their place among the new ones.
        takeOld();
        top->linkAt(cursor, r);
        cursor = &r->nextSiblingLink();
        insertBefore = false;
    }
    // The old list is used up, so the remaining fresh nodes are all new.
    for (SObject* n = *cursor; n; n = n->nextSibling()) {
        host.debuggerNotice(*n, DebuggerNotice::Placed);
        player.constructObject(n);
    }
    // Nodes were relinked directly, so an index of the children no longer matches the list.
    top->markChildIndexStale();
    rebuild.mergePending = false;
    rebuild.stack.pop_back();
    m_rebuilding = false;
}

} // namespace movie
