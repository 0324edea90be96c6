/*
 * Gives script objects to the nodes a timeline places and keeps the two sides in step.
 * createDisplayObject only queues a node; constructQueued later runs the class constructors, links
 * each new object to its parent and sends its events. queueFrameScripts walks the main display
 * list, refreshes the fields of placed clips and queues the scripts of clips that reached another
 * frame. Events and removals reported by the display side are passed on to script by the last two
 * methods, which skip nodes that have no script object. Work that can run script goes through
 * m_core.runNative, so a thrown error ends there and not in the display code.
 */
#include "player/TimelineObjects.h"

#include "api/display/DisplayNodes.h"
#include "api/display/DisplayTree.h"
#include "api/display/EventSystem.h"
#include "api/display/MovieClipFrames.h"
#include "movie/SCharacter.h"
#include "movie/ScriptThread.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/DisplayProperties.h"
#include "movie/display/SObject.h"
#include "player/PlayerAvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"

#include <algorithm>
#include <unordered_set>

namespace player {

using api::display::ApiClass;
using api::display::DisplayNodes;
using api::display::Field;
using pondrak::Atom;
using pondrak::ScriptObject;

namespace {

constexpr int32_t kNotADisplayObject = 2022;
constexpr int32_t kNotASprite = 2023;

// Visits a node before its children, so a queued parent comes out ahead of its queued children.
// construct() relies on this order when it looks up the parent's object.
void walkInDisplayOrder(
    movie::SObject* node, const std::unordered_set<const movie::SObject*>& wanted, std::vector<movie::SObject*>& found)
{
    if (wanted.count(node))
        found.push_back(node);
    for (movie::SObject* child = node->firstChild(); child; child = child->nextSibling())
        walkInDisplayOrder(child, wanted, found);
}

// The node whose timeline it is: a sprite's, or a movie's root.
bool ownsTimeline(const movie::SObject& node)
{
    // A thread whose root object is some other node does not count, so the check compares the root
    // and does not stop at a thread being present.
    const movie::ScriptThread* timeline = node.thread();
    return timeline && timeline->rootObject() == static_cast<const movie::DisplayNode*>(&node);
}

} // namespace

// A placed clip's transform values and frame follow its node and timeline: the timeline moves
// the node, and the getters read the fields.
void TimelineObjects::followNode(ScriptObject* object, movie::SObject& node)
{
    // The node holds scale and alpha in percent while the fields hold fractions, so a node scale
    // of 50 becomes 0.5. Rotation is copied unchanged.
    api::display::EventSystem& events = m_core.events();
    events.setField(object, Field::DisplayRotation, m_core.doubleToAtom(node.rotation()));
    events.setField(object, Field::DisplayScaleX, m_core.doubleToAtom(node.scaleX() / 100));
    events.setField(object, Field::DisplayScaleY, m_core.doubleToAtom(node.scaleY() / 100));
    events.setField(object, Field::DisplayAlpha, m_core.doubleToAtom(movie::DisplayProperties::getAlpha(node) / 100));
    // The frame fields belong to movie clips with a timeline; any other object is finished once
    // its transform is copied.
    if (!events.isInstanceOf(object, ApiClass::MovieClip) || !node.thread())
        return;
    // A timeline that reports no frames yet still shows one total frame, and the current frame
    // below is not allowed under 0.
    events.setField(
        object, Field::ClipTotalFrames, pondrak::AvmCore::intToAtom(std::max(node.thread()->frameCount(), 1)));
    events.setField(
        object, Field::ClipCurrentFrame, pondrak::AvmCore::intToAtom(std::max(node.thread()->currentFrame(), 0)));
}

TimelineObjects::TimelineObjects(PlayerAvmCore& core, movie::DisplayPlayer& display)
    : m_core(core)
    , m_display(display)
{
    m_display.setHost(this);
}

TimelineObjects::~TimelineObjects()
{
    // Another host may have been installed since the constructor ran; it stays in place, and only
    // this object's own registration is withdrawn.
    if (&m_display.host() == this)
        m_display.setHost(nullptr);
}

bool TimelineObjects::isTerminating() const
{
    return m_core.corePlayer().isTerminating();
}

void TimelineObjects::setTerminating()
{
    m_core.corePlayer().setTerminating();
}

void TimelineObjects::createDisplayObject(movie::SObject& node)
{
    // The shared pointer keeps the node's memory valid until constructQueued reaches it, even when
    // the timeline removes the node first; construct() then sees that it is destroyed and skips
    // it.
    m_constructions.push_back(m_display.shared(&node));
}

// Sorts a queue by position in the main display list, with nodes outside that list following in
// queue order. With A, B, C in the list, the queue C, X, A, B becomes A, B, C, X. Null entries are
// dropped, and a node of the list that was queued twice comes out once.
std::vector<std::shared_ptr<movie::SObject>> TimelineObjects::inDisplayOrder(
    std::vector<std::shared_ptr<movie::SObject>> queued)
{
    std::unordered_set<const movie::SObject*> wanted;
    for (const std::shared_ptr<movie::SObject>& node : queued) {
        if (node)
            wanted.insert(node.get());
    }
    std::vector<movie::SObject*> found;
    walkInDisplayOrder(m_display.mainDisplayList().root(), wanted, found);
    std::vector<std::shared_ptr<movie::SObject>> ordered;
    for (movie::SObject* node : found)
        ordered.push_back(m_display.shared(node));
    for (const std::shared_ptr<movie::SObject>& node : queued) {
        if (node && std::find(found.begin(), found.end(), node.get()) == found.end())
            ordered.push_back(node);
    }
    return ordered;
}

void TimelineObjects::constructQueued()
{
    std::vector<std::shared_ptr<movie::SObject>> batch;
    // Nodes placed by a constructor join this pass, after the nodes already ordered.
    for (size_t i = 0; !isTerminating(); ++i) {
        // The batch grows while it is being walked, hence the index and not an iterator. The pass
        // ends when every ordered node is done and no constructor has queued another, or as soon
        // as the player is terminating.
        if (i == batch.size()) {
            if (m_constructions.empty())
                break;
            std::vector<std::shared_ptr<movie::SObject>> more = inDisplayOrder(std::move(m_constructions));
            // Emptied before the next constructor runs, so whatever is queued from here on belongs
            // to the next round.
            m_constructions.clear();
            batch.insert(batch.end(), more.begin(), more.end());
        }
        construct(*batch[i]);
    }
}

void TimelineObjects::construct(movie::SObject& node)
{
    // A node that already has its object is left alone, so a repeated queue entry does no harm.
    if (node.isDestroyed() || DisplayNodes::objectOf(&node))
        return;
    api::display::EventSystem& events = m_core.events();
    DisplayNodes& nodes = events.displayNodes();
    std::string name;
    pondrak::ClassClosure* cls = m_core.timelineClass(node, &name);
    if (!cls)
        return;
    pondrak::String* className = m_core.internStringLatin1(name.c_str());
    // A movie's main timeline stands for a Sprite: another class stops the player.
    pondrak::ClassClosure* sprite = events.apiClass(ApiClass::Sprite);
    if (node.character()->type == movie::CharacterType::TimelineRoot && sprite
        && !cls->instanceTraits()->isSubtypeOf(sprite->instanceTraits())) {
        // The flag is set before the error is thrown, so constructQueued stops after this node
        // whatever becomes of the error.
        setTerminating();
        m_core.runNative(
            [&] { m_core.throwFormattedError(pondrak::BuiltinClassId::TypeError, kNotASprite, { className }); });
        return;
    }
    pondrak::embed::Report made = m_core.runNative([&] {
        // The stage comes first: a movie's root joins it.
        m_core.stage();
        // Nothing in this method binds the new object to the node. That has to happen while the
        // constructor runs, and this mark tells which node is being built.
        nodes.setNodeUnderConstruction(&node);
        Atom argv[] = { pondrak::nullObjectAtom };
        Atom object = cls->construct(0, argv);
        nodes.setNodeUnderConstruction(nullptr);
        auto* constructed = static_cast<ScriptObject*>(pondrak::atomPointer(object));
        if (!events.isInstanceOf(constructed, ApiClass::DisplayObject))
            m_core.throwFormattedError(pondrak::BuiltinClassId::TypeError, kNotADisplayObject, { className });
    });
    // Cleared once more because a throwing constructor leaves the lambda before its own reset.
    nodes.setNodeUnderConstruction(nullptr);
    // After an error, or a class that is not a display object, the node loses its half-made
    // object, so neither the parent link nor the events below follow.
    if (!made.completed())
        nodes.unbind(&node);
    ScriptObject* object = DisplayNodes::objectOf(&node);
    if (!object)
        return;
    ScriptObject* parent = DisplayNodes::objectOf(node.parent());
    // A second native entry whose report is not looked at: an error from a listener or a property
    // setter leaves the finished object bound.
    m_core.runNative([&] {
        api::display::DisplayTree tree(events);
        if (parent) {
            tree.adoptPlacedChild(parent, object);
            // The parent's property of the child's name holds the child.
            if (!events.isInstanceOf(parent, ApiClass::Stage) && !node.name().empty())
                m_core.toplevel()->setPublicProperty(
                    parent->toAtom(), m_core.internStringLatin1(node.name().c_str()), object->toAtom());
        }
        // The fields are filled before the events go out, so listeners already read the placed
        // position and frame.
        followNode(object, node);
        if (events.isInstanceOf(object, ApiClass::MovieClip) && node.thread())
            events.setField(object, Field::ClipPlaying, pondrak::trueAtom);
        events.dispatchSimpleEvent(object, m_core.internStringLatin1("added"), true, false);
        // The stage event is sent only when the parent chain reaches the stage, and after "added",
        // which bubbles.
        if (tree.stageOf(object))
            events.dispatchSimpleEventToSubtree(object, m_core.internStringLatin1("addedToStage"));
    });
}

void TimelineObjects::queueFrameScripts()
{
    // Marks are keyed by node address and do not keep nodes alive, so those of vanished nodes are
    // swept first.
    std::erase_if(m_frameMarks, [](const auto& entry) { return entry.second.node.expired(); });
    std::vector<movie::SObject*> clips;
    // Every node of the main list in display order; the placed clips among them.
    struct Walk {
        static void run(movie::SObject* node, std::vector<movie::SObject*>& out)
        {
            if (ownsTimeline(*node))
                out.push_back(node);
            for (movie::SObject* child = node->firstChild(); child; child = child->nextSibling())
                run(child, out);
        }
    };
    Walk::run(m_display.mainDisplayList().root(), clips);
    api::display::EventSystem& events = m_core.events();
    api::display::MovieClipFrames frames(events);
    for (movie::SObject* node : clips) {
        ScriptObject* clip = DisplayNodes::objectOf(node);
        if (!clip || !events.isInstanceOf(clip, ApiClass::MovieClip))
            continue;
        // Done on every pass, before the frame comparison, because a timeline can move a clip that
        // stays on the same frame.
        followNode(clip, *node);
        int32_t frame = std::max(node->thread()->currentFrame(), 0);
        FrameMark& mark = m_frameMarks[node];
        // The node is compared as well as the frame, since a new node may lie at an old one's
        // address. A fresh mark holds no node, so a clip's first visit counts as a change. A clip
        // that rests on frame 4 for three passes has its script queued once.
        if (mark.node.lock().get() == node && mark.frame == frame)
            continue;
        mark = FrameMark { m_display.shared(node), frame };
        if (frames.hasFrameScript(clip, frame))
            events.queueFrameScript(clip);
    }
}

void TimelineObjects::dispatchDisplayEvent(movie::SObject& node, movie::DisplayEvent event, bool toSubtree)
{
    ScriptObject* object = DisplayNodes::objectOf(&node);
    if (!object)
        return;
    api::display::EventSystem& events = m_core.events();
    m_core.runNative([&] {
        // "added" and "removed" bubble from the object itself, so toSubtree plays no part here; it
        // matters only for the two stage events below.
        if (event == movie::DisplayEvent::Removed || event == movie::DisplayEvent::Added) {
            const char* type = event == movie::DisplayEvent::Removed ? "removed" : "added";
            events.dispatchSimpleEvent(object, m_core.internStringLatin1(type), true, false);
            return;
        }
        const char* type = event == movie::DisplayEvent::RemovedFromStage ? "removedFromStage" : "addedToStage";
        if (toSubtree)
            events.dispatchSimpleEventToSubtree(object, m_core.internStringLatin1(type));
        else
            events.dispatchSimpleEvent(object, m_core.internStringLatin1(type), false, false);
    });
}

// Undoes the parent link made in construct(), under the same conditions: the stage and unnamed
// children have no such property.
void TimelineObjects::clearChildProperty(movie::SObject& parentNode, movie::SObject& childNode)
{
    ScriptObject* parent = DisplayNodes::objectOf(&parentNode);
    ScriptObject* child = DisplayNodes::objectOf(&childNode);
    if (!parent || !child)
        return;
    api::display::EventSystem& events = m_core.events();
    m_core.runNative([&] {
        api::display::DisplayTree(events).dropPlacedChild(parent, child);
        if (events.isInstanceOf(parent, ApiClass::Stage) || childNode.name().empty())
            return;
        pondrak::String* name = m_core.internStringLatin1(childNode.name().c_str());
        // Only a property that still holds this child is cleared.
        Atom held = m_core.toplevel()->getPublicProperty(parent->toAtom(), name);
        // Script may have stored another value under the name, or another child may have taken it;
        // that value has to survive.
        if (held == child->toAtom())
            m_core.toplevel()->setPublicProperty(parent->toAtom(), name, pondrak::nullObjectAtom);
    });
}

} // namespace player
