// Hit testing: which node lies under a stage point. Children are walked in list order (ascending
// depth) and a later hit replaces an earlier one, so the topmost drawn object wins.
#include "render/commands/GraphicsCommandList.h"
#include "movie/ScriptPlayer.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/HitGeometry.h"
#include "movie/display/ButtonRecords.h"
#include "render/software/Projection3D.h"

#include <cmath>
#include <vector>

namespace movie {

namespace {

// The node's own matrix after its parent's, with its scroll offset first, as it is drawn.
foundation::MATRIX concatState(const SObject& node, const foundation::MATRIX& parentState)
{
    return glimt::render::contentMatrixOf(node.renderNode(), parentState);
}

// The transform from a node's space to device units, through all of its ancestors (the
// stage's alone for no node).
foundation::MATRIX hitStateThrough(const SObject* node, const DisplayList& list)
{
    foundation::MATRIX state = list.stageMatrix();
    std::vector<const SObject*> chain;
    for (const SObject* n = node; n; n = n->parent())
        chain.push_back(n);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        state = concatState(**it, state);
    return state;
}

// A node's map into its parent's twips as a 3D matrix: its 3D one, or its 2D one.
foundation::MATRIX3D hitPlaneMatrixOf(const SObject& node)
{
    foundation::MATRIX3D m {};
    m.setIdentity();
    if (const foundation::MATRIX3D* own = node.matrix3D()) {
        m = *own;
        return m;
    }
    foundation::MATRIX identity {};
    identity.setIdentity();
    m.setFrom2D(concatState(node, identity));
    return m;
}

// Nothing of a scrolled node is hit outside its window.
bool insideScrollWindow(const SObject& node, const foundation::MATRIX& state, foundation::SPOINT point)
{
    foundation::SRECT window = glimt::render::scrollWindowOf(node.renderNode());
    return window.isEmpty() || glimt::render::mappedRectContains(state, window, point);
}

// A node with a 3D transform is seen through a perspective: the map from its twips to
// device units is a homography. The point's preimage on the node's plane is found, and the
// node is tested under the affine map that agrees with the homography there (its tangent):
// inside that map exactly what the projection shows at the point is inside.
foundation::MATRIX concatState3D(
    const SObject& node, const foundation::MATRIX& parentState, foundation::SPOINT point, const DisplayList& list)
{
    // Device units per stage pixel, and the perspective in device units.
    double unit = 20.0 * list.antialiasFactor();
    const foundation::SRECT& canvas = list.canvasBounds();
    double halfWidth = (canvas.xmax - canvas.xmin) / 2.0;
    double fieldOfView = glimt::render::Projection3D::kDefaultFieldOfView * 0.017453292519943295;
    double cx = (canvas.xmin + canvas.xmax) / 2.0, cy = (canvas.ymin + canvas.ymax) / 2.0;
    for (const SObject* up = &node; up; up = up->parent()) {
        if (const glimt::render::Projection3D* own = up->projection()) {
            fieldOfView = own->fieldOfView;
            cx = own->centreX * unit;
            cy = own->centreY * unit;
            break;
        }
    }
    // Below other 3D nodes the node's plane is theirs with its own composed (the nodes between
    // as 3D too), projected once from the outermost one's parent, as the renderer draws it.
    foundation::MATRIX3D plane = *node.matrix3D();
    foundation::MATRIX base = parentState;
    const SObject* outermost = nullptr;
    for (const SObject* up = node.parent(); up; up = up->parent()) {
        if (up->matrix3D())
            outermost = up;
    }
    if (outermost) {
        for (const SObject* up = node.parent();; up = up->parent()) {
            plane.multiply(plane, hitPlaneMatrixOf(*up));
            if (up == outermost)
                break;
        }
        base = hitStateThrough(outermost->parent(), list);
    }
    double h[9];
    double focalLength = halfWidth / std::tan(fieldOfView / 2);
    glimt::render::nodeToStageHomography(plane, base, focalLength, cx, cy, h);
    double inverse[9];
    foundation::MATRIX none {};
    none.setIdentity();
    none.convertToFloat();
    none.setComponents(0, 0, 0, 0, 0, 0);
    if (!glimt::render::invertHomography(h, inverse))
        return none;
    double w = inverse[6] * point.x + inverse[7] * point.y + inverse[8];
    if (!(w > 0))
        return none;
    double x = (inverse[0] * point.x + inverse[1] * point.y + inverse[2]) / w;
    double y = (inverse[3] * point.x + inverse[4] * point.y + inverse[5]) / w;
    // The derivatives of (hx / hw, hy / hw) at (x, y). What lies behind the near plane is
    // not drawn, so it is not hit.
    double hw = h[6] * x + h[7] * y + h[8];
    if (!(hw >= glimt::render::kNearPlaneShare * focalLength))
        return none;
    double gx = (h[0] * x + h[1] * y + h[2]) / hw, gy = (h[3] * x + h[4] * y + h[5]) / hw;
    double ja = (h[0] - gx * h[6]) / hw, jc = (h[1] - gx * h[7]) / hw;
    double jb = (h[3] - gy * h[6]) / hw, jd = (h[4] - gy * h[7]) / hw;
    foundation::MATRIX tangent {};
    tangent.setIdentity();
    tangent.convertToFloat();
    tangent.setComponents(gx - ja * x - jc * y, gy - jb * x - jd * y, ja, jb, jc, jd);
    return tangent;
}

// A node a script made (no character of its own) for a container: a Sprite, a Loader.
bool isScriptContainer(const SObject& node)
{
    const DisplayObject* object = node.getDisplayObject();
    return object && !node.character() && !node.thread()
        && (object->kind == DisplayObject::Kind::Sprite || object->kind == DisplayObject::Kind::Loader);
}

// A node a script made for a display object that takes no input (a Shape, a Bitmap).
bool isScriptPlain(const SObject& node)
{
    const DisplayObject* object = node.getDisplayObject();
    return object && !node.character() && !node.thread() && !node.isType(CharacterType::EditText)
        && !node.isType(CharacterType::TextLine) && !node.isType(CharacterType::Button)
        && (object->kind == DisplayObject::Kind::Plain || object->kind == DisplayObject::Kind::Shape);
}

bool isNonInteractive(const SObject& node)
{
    return isScriptPlain(node) || node.isType(CharacterType::Shape) || node.isType(CharacterType::MorphShape)
        || node.isType(CharacterType::Text) || node.isType(CharacterType::BitmapWrapper)
        || node.isType(CharacterType::Bitmap) || node.isType(CharacterType::VideoStream);
}

} // namespace

// One walk of the tree for one query point.
struct HitWalk {
    DisplayList& list;
    DisplayPlayer& player;
    DisplayHost& host;
    HitGeometry& geometry;

    HitWalk(DisplayList& displayList)
        : list(displayList)
        , player(displayList.player())
        , host(displayList.player().host())
        , geometry(displayList.player().hitGeometry())
    {
    }

    // The transform from a node's space to device units, through all of its ancestors.
    foundation::MATRIX fullState(const SObject& node) const { return hitStateThrough(&node, list); }

    // A node's space to device units under its parent's; a 3D node's at the point.
    foundation::MATRIX stateOf(const SObject& node, const foundation::MATRIX& parentState, foundation::SPOINT point) const
    {
        if (node.matrix3D())
            return concatState3D(node, parentState, point, list);
        return concatState(node, parentState);
    }

    // The masked node's mask holds the point.
    bool insideMask(const SObject& node, foundation::SPOINT point)
    {
        SObject* mask = node.maskPartner();
        if (!mask || node.hasFlag(SObject::isMaskFlag))
            return true;
        SObject* hit = nullptr;
        foundation::MATRIX parentState = mask->parent() ? fullState(*mask->parent()) : list.stageMatrix();
        return shapes(mask, hit, parentState, point, nullptr, true, 1, nullptr);
    }

    // The node's own content (not its children).
    bool ownGeometry(SObject* node, const foundation::MATRIX& state, foundation::SPOINT point, HitProximity* proximity)
    {
        // What scripts gave the node (drawing commands, a bitmap's pixels) lies under its
        // children like a character would.
        if (drawnGeometry(node, state, point, proximity))
            return true;
        SCharacter* character = node->character();
        if (!character || node->isType(CharacterType::Button) || node->isSpriteOrMovieRoot()
            || node->isType(CharacterType::TimelineRoot))
            return false;
        return geometry.hitCharacter(node, *character, node->ratio(), state, point, proximity);
    }

    // The node's script drawing and its script content (a bitmap, hit on its box).
    bool drawnGeometry(SObject* node, const foundation::MATRIX& state, foundation::SPOINT point, HitProximity* proximity)
    {
        bool hit = false;
        if (const glimt::render::GraphicsCommandList* drawing = node->graphics())
            hit = hitDrawing(node, *drawing, state, point, proximity);
        const DisplayObject* object = node->getDisplayObject();
        if (!hit && object && object->content)
            hit = hitBox(node, object->content->bounds(), state, point, proximity);
        return hit;
    }

    // The interactive node's own drawing alone; a closer outline candidate proposes the node.
    bool ownDrawing(SObject* node, const foundation::MATRIX& state, foundation::SPOINT point, HitProximity* proximity)
    {
        if (!proximity)
            return drawnGeometry(node, state, point, nullptr);
        HitProximity copy = *proximity;
        copy.bestNode = nullptr;
        copy.candidateTarget = nullptr;
        bool inside = drawnGeometry(node, state, point, &copy);
        takeCandidate(*proximity, copy, node);
        return inside;
    }

    // The geometry of a node standing for an interactive one: a closer outline candidate found
    // in it proposes the interactive node.
    bool interactiveGeometry(SObject* interactive, SObject* shapeNode, const foundation::MATRIX& parentState, foundation::SPOINT point,
        HitProximity* proximity, bool includeHidden)
    {
        SObject* hit = nullptr;
        if (!proximity)
            return shapes(shapeNode, hit, parentState, point, nullptr, includeHidden, 1, nullptr);
        HitProximity copy = *proximity;
        copy.bestNode = nullptr;
        copy.candidateTarget = nullptr;
        bool inside = shapes(shapeNode, hit, parentState, point, &copy, includeHidden, 1, nullptr);
        takeCandidate(*proximity, copy, interactive);
        return inside;
    }

    static void takeCandidate(HitProximity& caller, const HitProximity& copy, SObject* interactive)
    {
        if (!copy.bestNode || copy.bestDistance > caller.bestDistance)
            return;
        caller.bestPoint = copy.bestPoint;
        caller.bestDistance = copy.bestDistance;
        caller.bestNode = interactive;
        caller.candidateTarget = copy.candidateTarget ? copy.candidateTarget : interactive;
    }

    // The clip layer holds the point.
    bool insideClipLayer(SObject* clip, const foundation::MATRIX& parentState, foundation::SPOINT point)
    {
        SObject* hit = nullptr;
        return shapes(clip, hit, parentState, point, nullptr, true, 1, nullptr);
    }

    // Walks the children: clip layers first decide whether the siblings they clip are tested;
    // then a second pass tests the clip layers themselves.
    template<typename TestChild>
    void children(SObject* node, const foundation::MATRIX& state, foundation::SPOINT point, TestChild testChild)
    {
        SObject* child = node->firstChild();
        while (child) {
            if (!child->clipDepth()) {
                testChild(child, false);
                child = child->nextSibling();
                continue;
            }
            int32_t clipDepth = child->clipDepth();
            SObject* next = child->nextSibling();
            if (!insideClipLayer(child, state, point)) {
                while (next && next->depth() <= clipDepth)
                    next = next->nextSibling();
            }
            child = next;
        }
        child = node->firstChild();
        while (child) {
            if (!child->clipDepth()) {
                child = child->nextSibling();
                continue;
            }
            testChild(child, true);
            int32_t clipDepth = child->clipDepth();
            SObject* next = child->nextSibling();
            while (next && next->depth() <= clipDepth)
                next = next->nextSibling();
            // The first sibling above the clipped range is passed over too.
            child = next ? next->nextSibling() : nullptr;
        }
    }

    bool hitTest(SObject* node, SObject*& result, const foundation::MATRIX& parentState, foundation::SPOINT point, HitProximity* proximity,
        bool inClipLayer, int kind)
    {
        if (host.isOnDoActionsThread() || !node->isVisible())
            return false;
        if (node->hasFlag(SObject::isMaskFlag))
            inClipLayer = true;
        else if (!insideMask(*node, point))
            return false;
        foundation::MATRIX state = stateOf(*node, parentState, point);
        if (!insideScrollWindow(*node, state, point))
            return false;
        DisplayObject* object = node->getDisplayObject();
        bool vm = node->isScriptVM();

        if (node->isType(CharacterType::EditText)) {
            if (vm && (!mouseAllowed(node) || node->isInButton()))
                return false;
            if (ownGeometry(node, state, point, proximity)) {
                result = node;
                return true;
            }
        }

        if (!object && !vm) {
            if (node->isSpriteOrMovieRoot() && node->thread() && kind) {
                SObject* before = result;
                SObject* childResult = nullptr;
                children(node, state, point, [&](SObject* child, bool clipPass) {
                    if (!clipPass)
                        hitTest(child, childResult, state, point, proximity, inClipLayer, 1);
                });
                if (childResult && !childResult->isSpriteOrMovieRoot()) {
                    result = childResult;
                    return true;
                }
                SObject* hit = nullptr;
                if (shapes(node, hit, parentState, point, nullptr, inClipLayer, 1, nullptr)) {
                    result = node;
                    return true;
                }
                if (childResult)
                    result = childResult;
                return result != before;
            }
            if (host.actsAsButton(*node)) {
                SObject* area = host.legacyHitArea(*node);
                bool hit = area
                    ? interactiveGeometry(node, area, area->parent() ? fullState(*area->parent()) : list.stageMatrix(),
                          point, proximity, true)
                    : interactiveGeometry(node, node, parentState, point, proximity, false);
                if (hit)
                    result = node;
                return hit;
            }
        } else if ((node->isSpriteOrMovieRoot() && node->thread()) || (node != list.root() && isScriptContainer(*node))) {
            return hitSprite(node, result, parentState, state, point, proximity, inClipLayer, kind);
        } else if (node->isType(CharacterType::TextLine)) {
            if (ownGeometry(node, state, point, proximity)) {
                result = node;
                return true;
            }
            return false;
        }

        if (node->isType(CharacterType::Button))
            return hitButton(node, result, state, point, proximity);

        SObject* before = result;
        children(node, state, point, [&](SObject* child, bool clipPass) {
            hitTest(child, result, state, point, proximity, clipPass || inClipLayer, kind);
        });
        return result != before;
    }

    // Mouse interaction allowed by the node's display object, its parent's and the stage's.
    bool mouseAllowed(SObject* node) const
    {
        DisplayObject* object = node->getDisplayObject();
        if (object && !object->mouseEnabled)
            return false;
        return childrenAllowed(node);
    }

    bool childrenAllowed(SObject* node) const
    {
        DisplayObject* parentObject = node->parent() ? node->parent()->getDisplayObject() : nullptr;
        if (parentObject && !parentObject->mouseChildren)
            return false;
        DisplayObject* stageObject = list.root()->getDisplayObject();
        return !stageObject || stageObject->mouseChildren;
    }

    bool hitSprite(SObject* node, SObject*& result, const foundation::MATRIX& parentState, const foundation::MATRIX& state, foundation::SPOINT point,
        HitProximity* proximity, bool inClipLayer, int kind)
    {
        if (!childrenAllowed(node) || node->isInButton())
            return false;
        DisplayObject* object = node->getDisplayObject();
        if (!object || object->mouseChildren) {
            SObject* childResult = nullptr;
            // The sprite's own drawing lies under its children.
            if ((!object || object->mouseEnabled) && !node->isType(CharacterType::MovieRoot)
                && ownDrawing(node, state, point, proximity))
                childResult = node;
            children(node, state, point, [&](SObject* child, bool clipPass) {
                if (!isNonInteractive(*child)) {
                    hitTest(child, childResult, state, point, proximity, clipPass || inClipLayer, kind);
                    return;
                }
                // Content that cannot be a target itself makes the sprite the target.
                if (child->isVisible() && interactiveGeometry(node, child, state, point, proximity, false)
                    && (!object || object->mouseEnabled))
                    childResult = node;
            });
            if (childResult)
                result = childResult;
            return childResult != nullptr;
        }
        if ((object && !object->mouseEnabled) || node->isType(CharacterType::MovieRoot))
            return false;
        std::shared_ptr<SObject> area = object ? object->hitArea.lock() : nullptr;
        if (area && area->isDestroyed())
            area.reset();
        bool hit = area ? interactiveGeometry(node, area.get(), area->parent() ? fullState(*area->parent()) : list.stageMatrix(),
                              point, proximity, true)
                        : interactiveGeometry(node, node, parentState, point, proximity, false);
        if (hit)
            result = node;
        return hit;
    }

    // A button is hit through the characters of its hit-test records.
    bool hitButton(SObject* node, SObject*& result, const foundation::MATRIX& state, foundation::SPOINT point, HitProximity* proximity)
    {
        if (node->isScriptVM() && !mouseAllowed(node))
            return false;
        DisplayObject* object = node->getDisplayObject();
        if (node->isScriptVM() && object && object->kind == DisplayObject::Kind::SimpleButton) {
            // The hit-test state object stands for the button, drawn or not.
            SObject* area = object->hitTestState;
            bool hit = area && interactiveGeometry(node, area, state, point, proximity, true);
            if (hit)
                result = node;
            return hit;
        }
        SCharacter* character = node->character();
        ScriptPlayer* movie = character ? character->owner : nullptr;
        if (!movie)
            return false;
        std::shared_ptr<const ButtonRecordList> records = parsedButtonRecords(*character, node->getContentVersion());
        bool hit = false;
        HitProximity copy;
        if (proximity) {
            copy = *proximity;
            copy.bestNode = nullptr;
            copy.candidateTarget = nullptr;
        }
        for (const ButtonRecord& record : records->records) {
            if (!(record.states & ButtonRecord::hitTestBit))
                continue;
            SCharacter* shown = movie->findCharacter(record.characterId);
            if (!shown || shown == character)
                continue;
            foundation::MATRIX recordState = record.matrix;
            foundation::MATRIX outer = state;
            recordState = recordState.concat(outer);
            if (geometry.hitCharacter(node, *shown, 0, recordState, point, proximity ? &copy : nullptr))
                hit = true;
        }
        if (proximity)
            takeCandidate(*proximity, copy, node);
        if (hit)
            result = node;
        return hit;
    }

    bool shapes(SObject* node, SObject*& result, const foundation::MATRIX& parentState, foundation::SPOINT point, HitProximity* proximity,
        bool includeHidden, int kind, std::vector<DisplayObject*>* collector)
    {
        if (host.isOnDoActionsThread() || (!includeHidden && !node->isVisible()))
            return false;
        if (node->hasFlag(SObject::isMaskFlag))
            kind = 1;
        else if (!insideMask(*node, point))
            return false;
        foundation::MATRIX state = stateOf(*node, parentState, point);
        if (!insideScrollWindow(*node, state, point))
            return false;
        SObject* before = result;
        if (ownGeometry(node, state, point, proximity)) {
            result = node;
            if (collector && node->getDisplayObject())
                collector->push_back(node->getDisplayObject());
        }
        children(node, state, point, [&](SObject* child, bool clipPass) {
            shapes(child, result, state, point, proximity, includeHidden, clipPass ? 1 : kind, collector);
        });
        return result != before;
    }
};

HitGeometry& DisplayPlayer::hitGeometry()
{
    return m_geometry ? *m_geometry : m_defaultGeometry;
}

SObject* DisplayList::hitTestPoint(foundation::SPOINT point, int kind, PointerSource source)
{
    if (m_player.host().isMouseLocked())
        return nullptr;
    foundation::SPOINT p { point.x * m_antialiasFactor, point.y * m_antialiasFactor };
    if (p.x < m_canvasBounds.xmin || p.x >= m_canvasBounds.xmax || p.y < m_canvasBounds.ymin
        || p.y >= m_canvasBounds.ymax)
        return nullptr;
    if (m_hitCacheValid && m_hitCacheKind == kind && m_hitCacheSource == source && m_hitCachePoint == p)
        return m_hitCacheResult.lock().get();
    m_hitCacheResult.reset();
    m_hitCachePoint = p;
    m_hitCacheKind = kind;
    m_hitCacheSource = source;
    // A list that changes is tested again each time.
    m_hitCacheValid = !m_changed;

    HitProximity proximity(p, 40 * m_antialiasFactor, m_canvasBounds);
    bool nearHits = source == PointerSource::Touch;
    HitWalk walk(*this);
    SObject* result = nullptr;
    walk.hitTest(m_root, result, m_stageMatrix, p, nearHits ? &proximity : nullptr, false, kind);
    m_hitWalks++;

    SObject* candidate = nearHits ? proximity.candidateTarget : nullptr;
    if (!result) {
        result = candidate;
    } else if (candidate && candidate != result && proximity.bestDistance < 20) {
        foundation::SRECT inner = candidate->boundsInParent();
        foundation::SRECT outer = result->boundsInParent();
        bool inside = !inner.isEmpty() && !outer.isEmpty() && inner.xmin >= outer.xmin && inner.xmax <= outer.xmax
            && inner.ymin >= outer.ymin && inner.ymax <= outer.ymax;
        uint32_t innerArea = static_cast<uint32_t>(inner.xmax - inner.xmin) * static_cast<uint32_t>(inner.ymax - inner.ymin);
        uint32_t outerArea = static_cast<uint32_t>(outer.xmax - outer.xmin) * static_cast<uint32_t>(outer.ymax - outer.ymin);
        bool muchLarger = inside && (innerArea ? double(outerArea) / innerArea > 20 : outerArea > 0);
        bool heldBack = false;
        SObject* resultParent = result->parent();
        if (muchLarger && result->getContentVersion() >= 17 && resultParent && resultParent->isAncestorOf(candidate)) {
            SObject* branch = candidate;
            while (branch->parent() != resultParent)
                branch = branch->parent();
            for (SObject* s = resultParent->firstChild(); s && !heldBack; s = s->nextSibling()) {
                if (s == result)
                    break;
                heldBack = s == branch;
            }
            heldBack = heldBack || branch == result;
        }
        if (muchLarger && !heldBack)
            result = candidate;
    }
    if (result)
        m_hitCacheResult = result->weak_from_this();
    return result;
}

SObject* DisplayList::hitTestShapes(foundation::SPOINT point)
{
    foundation::SPOINT p { point.x * m_antialiasFactor, point.y * m_antialiasFactor };
    HitWalk walk(*this);
    SObject* result = nullptr;
    walk.shapes(m_root, result, m_stageMatrix, p, nullptr, false, 0, nullptr);
    return result;
}

std::vector<DisplayObject*> DisplayList::objectsUnderPoint(foundation::SPOINT point)
{
    foundation::SPOINT p { point.x * m_antialiasFactor, point.y * m_antialiasFactor };
    HitWalk walk(*this);
    SObject* result = nullptr;
    std::vector<DisplayObject*> collected;
    walk.shapes(m_root, result, m_stageMatrix, p, nullptr, false, 0, &collected);
    return collected;
}

bool DisplayList::shapesHoldStagePoint(SObject& node, foundation::SPOINT stagePoint)
{
    HitWalk walk(*this);
    SObject* result = nullptr;
    foundation::MATRIX parentState = node.parent() ? walk.fullState(*node.parent()) : m_stageMatrix;
    return walk.shapes(&node, result, parentState, m_stageMatrix.transformPoint(stagePoint), nullptr, false, 0, nullptr);
}

std::vector<DisplayObject*> DisplayList::objectsUnderStagePoint(SObject& from, foundation::SPOINT stagePoint)
{
    HitWalk walk(*this);
    SObject* result = nullptr;
    std::vector<DisplayObject*> collected;
    foundation::MATRIX parentState = from.parent() ? walk.fullState(*from.parent()) : m_stageMatrix;
    walk.shapes(&from, result, parentState, m_stageMatrix.transformPoint(stagePoint), nullptr, false, 0, &collected);
    return collected;
}

} // namespace movie
