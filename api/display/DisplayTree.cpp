/*
 * Keeps the parent and child links of script display objects and mirrors them into the nodes that
 * are drawn. The links live in two places that must change together, the container's children
 * array and the child's parent field; syncNodes then gives the nodes the same order. The natives
 * check their arguments before they change anything. insert and detach send events midway, and
 * listeners may change the tree, so both read the state again afterwards. Children placed by a
 * timeline take a separate path, adoptPlacedChild and dropPlacedChild, which changes only the
 * script side and sends no events.
 */
#include "api/display/DisplayTree.h"

#include "api/display/DisplayNodes.h"
#include "api/display/EventSystem.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/SObject.h"
#include "shared/messages/PlayerErrors.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Array/ArrayNatives.h"

#include <limits>
#include <string>

namespace api::display {

using pondrak::ArrayObject;
using pondrak::Atom;
using pondrak::ScriptObject;
using pondrak::String;
using pondrak::Toplevel;

namespace {


} // namespace

void DisplayTree::initDisplayObject(ScriptObject* object)
{
    // An object that is bound already gets its existing node back, and asking for Plain leaves
    // that node's kind as it is.
    movie::SObject* node = m_events.displayNodes().createNode(object, movie::DisplayObject::Kind::Plain);
    // A clip a timeline placed keeps the name its timeline gave it.
    bool placed = !node->hasFlag(movie::SObject::scriptCreatedFlag) && node->thread();
    // An instance number is taken only for an object that was not placed, so placed clips use up
    // none. Number 7 gives "instance7".
    std::string name = placed ? node->name() : "instance" + std::to_string(m_events.takeInstanceNumber());
    m_events.setField(object, Field::DisplayName, m_events.core()->internStringLatin1(name.c_str())->toAtom());
    // Compiled constructors run no field initialisers: the identity transform is set here.
    pondrak::AvmCore* core = m_events.core();
    for (Field zero : { Field::DisplayX, Field::DisplayY, Field::DisplayRotation })
        m_events.setField(object, zero, core->doubleToAtom(0.0));
    for (Field one : { Field::DisplayScaleX, Field::DisplayScaleY, Field::DisplayAlpha })
        m_events.setField(object, one, core->doubleToAtom(1.0));
    m_events.setField(object, Field::DisplayVisible, pondrak::trueAtom);
    // A placed node holds this name already, as it was read from there.
    if (!placed)
        node->setName(name);
}

void DisplayTree::initContainer(ScriptObject* container, pondrak::ClassClosure* arrayClass)
{
    DisplayNodes& nodes = m_events.displayNodes();
    // The stage must be bound before initDisplayObject runs. That call then finds the main list's
    // root as the stage's node; in the other order createNode would make a separate one.
    if (m_events.isInstanceOf(container, ApiClass::Stage))
        nodes.bindStage(container);
    initDisplayObject(container);
    // The node exists by now, so this call only raises its kind from Plain to Sprite.
    nodes.createNode(container, movie::DisplayObject::Kind::Sprite);
    m_events.setField(container, Field::ContainerChildren, ArrayObject::create(arrayClass, 0)->toAtom());
}

movie::SObject* DisplayTree::nodeOf(ScriptObject* object)
{
    return m_events.displayNodes().nodeOf(object);
}

// Null for an object that is no container: its slots end before a container's list would stand.
ArrayObject* DisplayTree::childrenOf(ScriptObject* container)
{
    if (!container || !m_events.isInstanceOf(container, ApiClass::DisplayObjectContainer))
        return nullptr;
    return static_cast<ArrayObject*>(m_events.objectField(container, Field::ContainerChildren));
}

int32_t DisplayTree::numChildren(ScriptObject* container)
{
    ArrayObject* children = childrenOf(container);
    return children ? int32_t(children->get_length()) : 0;
}

ScriptObject* DisplayTree::childAt(ScriptObject* container, int32_t index)
{
    // The caller must know that the container has a list and that the index lies within it: the
    // list is not tested for null, and a negative index would turn into a huge unsigned one.
    return objectOfAtom(childrenOf(container)->getUintProperty(uint32_t(index)));
}

// Walks the subtree parents first, finding its place from the links alone, so a caller keeps
// nothing but the current object. For a root R with children A and B, where A holds A1, the order
// is R, A, A1, B, null. From A1 it climbs to A, finds B as the next sibling and returns it; from B
// it climbs to R and stops.
ScriptObject* DisplayTree::nextInSubtree(ScriptObject* root, ScriptObject* current)
{
    if (numChildren(current) > 0)
        return childAt(current, 0);
    while (current && current != root) {
        ScriptObject* parent = parentOf(current);
        // An object detached during the walk has no way back to the root, so the walk ends there.
        if (!parent)
            return nullptr;
        int32_t index = indexOf(parent, current);
        if (index >= 0 && index + 1 < numChildren(parent))
            return childAt(parent, index + 1);
        current = parent;
    }
    return nullptr;
}

int32_t DisplayTree::indexOf(ScriptObject* container, ScriptObject* child)
{
    // The parent field settles most misses without a search through the list. Null gives -1 as
    // well.
    if (!child || parentOf(child) != container)
        return -1;
    int32_t count = numChildren(container);
    for (int32_t i = 0; i < count; ++i) {
        if (childAt(container, i) == child)
            return i;
    }
    return -1;
}

ScriptObject* DisplayTree::parentOf(ScriptObject* object)
{
    return m_events.objectField(object, Field::DisplayParent);
}

ScriptObject* DisplayTree::stageOf(ScriptObject* object)
{
    // The climb starts at the object itself, so a stage is its own stage. It ends only because the
    // parent links form no cycle, which addChild and addChildAt see to.
    ScriptObject* top = object;
    while (ScriptObject* parent = parentOf(top))
        top = parent;
    return m_events.isInstanceOf(top, ApiClass::Stage) ? top : nullptr;
}

ScriptObject* DisplayTree::rootOf(ScriptObject* object)
{
    // This test also guards the loop below: with a stage known to be at the top, the climb meets
    // it before it can run into a null parent. In a chain of stage, A and B, the root of B is A.
    if (!stageOf(object))
        return nullptr;
    if (m_events.isInstanceOf(object, ApiClass::Stage))
        return object;
    ScriptObject* root = object;
    while (!m_events.isInstanceOf(parentOf(root), ApiClass::Stage))
        root = parentOf(root);
    return root;
}

// --- Checks

void DisplayTree::checkChildArgument(Toplevel* toplevel, ScriptObject* container, ScriptObject* child)
{
    if (!child)
        toplevel->throwNullArgumentError("child");
    if (m_events.isInstanceOf(child, ApiClass::Stage))
        toplevel->throwArgumentError(player::kStageAsChildError);
    // The container's ancestors are not covered here; addChild and addChildAt walk them on their
    // own.
    if (child == container)
        toplevel->throwArgumentError(player::kChildOfItselfError);
}

void DisplayTree::checkIndex(Toplevel* toplevel, ScriptObject* container, int32_t index)
{
    if (index < 0 || index >= numChildren(container))
        toplevel->throwRangeError(pondrak::kIndexOutOfBoundsError);
}

int32_t DisplayTree::childIndexOrThrow(Toplevel* toplevel, ScriptObject* container, ScriptObject* child)
{
    if (!child)
        toplevel->throwNullArgumentError("child");
    int32_t index = indexOf(container, child);
    if (index < 0)
        toplevel->throwArgumentError(player::kNotAChildError);
    return index;
}

// --- Events

void DisplayTree::dispatch(ScriptObject* target, const char* type, bool bubbles)
{
    m_events.dispatchSimpleEvent(target, m_events.core()->internConstantStringLatin1(type), bubbles, false);
}

void DisplayTree::dispatchToSubtree(ScriptObject* object, const char* type)
{
    m_events.dispatchSimpleEventToSubtree(object, m_events.core()->internConstantStringLatin1(type));
}

// --- Changes

void DisplayTree::detach(ScriptObject* child)
{
    ScriptObject* parent = parentOf(child);
    if (!parent)
        return;
    // The events go out while the child is still linked, so listeners find it under its old
    // parent. The stage is looked up only after "removed", so a child that a listener has just
    // taken off the stage gets no "removedFromStage" from here.
    dispatch(child, "removed", true);
    if (stageOf(child))
        dispatchToSubtree(child, "removedFromStage");
    // A listener may have moved the child already.
    parent = parentOf(child);
    if (!parent)
        return;
    // The index is searched only now, in the parent read after the events, as listeners may have
    // shifted the list or put the child into another container.
    int32_t index = indexOf(parent, child);
    if (index >= 0)
        childrenOf(parent)->removeAt(index);
    m_events.setField(child, Field::DisplayParent, pondrak::nullObjectAtom);
    // Taking the node out of its parent does not end its life: the binding table still owns the
    // binding while the script object lives, so the child can be inserted again.
    m_events.displayNodes().player().removeObject(nodeOf(child), false);
}

void DisplayTree::insert(ScriptObject* container, ScriptObject* child, int32_t index)
{
    // A child can have one parent only, so it leaves the old one first, with the removal events.
    // For a child without a parent this does nothing.
    detach(child);
    // The removal listeners may have changed the list: the index is kept inside it.
    index = std::min(index, numChildren(container));
    childrenOf(container)->insertAt(index, child->toAtom());
    m_events.setField(child, Field::DisplayParent, container->toAtom());
    // List, parent field and nodes all agree before "added" is sent, so its listeners see the
    // child in its new place.
    syncNodes(container);
    dispatch(child, "added", true);
    if (stageOf(container))
        dispatchToSubtree(child, "addedToStage");
}

void DisplayTree::adoptPlacedChild(ScriptObject* container, ScriptObject* child)
{
    movie::SObject* node = nodeOf(child);
    ArrayObject* children = childrenOf(container);
    // A child that has a parent is left alone, so a second call for the same child does not list
    // it twice.
    if (!node || !children || parentOf(child))
        return;
    // Above every child whose node comes before this one, which is below all those whose
    // nodes come after it. The children keep their nodes' order, so the index is the count less
    // the children among the following siblings: a timeline places by rising depth, so that walk
    // is short, where a walk from the first sibling would make a frame of N placements
    // quadratic.
    int32_t index = numChildren(container);
    // Children at depths 0 and above keep their depth order: one above the last child goes
    // last without a walk (a timeline constructs a frame's objects in depth order, after it
    // placed all their nodes, so the walk over the following siblings would be long too).
    movie::SObject* last = index > 0 ? nodeOf(childAt(container, index - 1)) : nullptr;
    // With the last child at depth 5 and this node at 9 under the same parent, the walk is skipped
    // and the index stays at the count.
    bool aboveLast = last && last->parent() == node->parent() && last->depth() >= 0 && last->depth() < node->depth();
    for (movie::SObject* sibling = aboveLast ? nullptr : node->nextSibling(); sibling && index > 0;
         sibling = sibling->nextSibling()) {
        ScriptObject* object = DisplayNodes::objectOf(sibling);
        // Only siblings already listed in this container count. With four children listed, and two
        // of them among the following siblings, the index goes from 4 to 2; a sibling whose object
        // is not constructed yet changes nothing.
        if (object && parentOf(object) == container)
            --index;
    }
    // The timeline has put the node in place already, so only the script side is written and
    // syncNodes is not needed.
    children->insertAt(index, child->toAtom());
    m_events.setField(child, Field::DisplayParent, container->toAtom());
}

// Undoes adoptPlacedChild: the list entry and the parent field go, and the node is not touched. An
// object that is not a child of this container is ignored.
void DisplayTree::dropPlacedChild(ScriptObject* container, ScriptObject* child)
{
    int32_t index = indexOf(container, child);
    if (index < 0)
        return;
    childrenOf(container)->removeAt(index);
    m_events.setField(child, Field::DisplayParent, pondrak::nullObjectAtom);
}

void DisplayTree::move(ScriptObject* container, int32_t from, int32_t to)
{
    if (from == to)
        return;
    ArrayObject* children = childrenOf(container);
    // The target counts in the list after the removal, so it is the child's final index. Moving
    // from 0 to 2 in A, B, C, D leaves B, C, D and then gives B, C, A, D. The parent field stays
    // right throughout, and no events are sent.
    Atom child = children->removeAt(from);
    children->insertAt(to, child);
    syncNodes(container);
}

void DisplayTree::syncNodes(ScriptObject* container)
{
    movie::SObject* parent = nodeOf(container);
    // A container can lose its node when the player is changed; its script list still works, and
    // there is nothing to mirror.
    if (!parent)
        return;
    movie::DisplayPlayer& player = m_events.displayNodes().player();
    int32_t count = numChildren(container);
    // Nodes that a timeline placed and whose objects are not constructed yet keep their places
    // among the children's: they are children already (a main timeline's constructor sees its
    // first frame's children placed), so script children go around them, not beneath them.
    size_t position = 0;
    // Takes the script list in order while position runs along the parent's nodes. Say the nodes
    // are P, b, a, where P has no object yet, and the list is a, b. For a, P is skipped, b does
    // not match, and a is inserted at 1; b is then found at 2 and left alone.
    for (int32_t i = 0; i < count; ++i) {
        movie::SObject* node = nodeOf(childAt(container, i));
        if (!node)
            continue;
        // Fetched anew in each round, because insertChild below changes the parent's children.
        const std::vector<movie::SObject*>& placed = parent->childIndex();
        while (position < placed.size() && placed[position] != node && !DisplayNodes::objectOf(placed[position]))
            ++position;
        // A child already at its place is left alone: an unchanged node is not drawn again.
        if (position < placed.size() && placed[position] == node) {
            ++position;
            continue;
        }
        player.insertChild(node, parent, int32_t(position), false);
        ++position;
    }
}

// --- The natives

ScriptObject* DisplayTree::addChild(Toplevel* toplevel, ScriptObject* container, ScriptObject* child)
{
    checkChildArgument(toplevel, container, child);
    // The walk starts above the container because checkChildArgument has already refused the
    // container itself. Letting an ancestor in would close a cycle, and the climbs along parentOf
    // would never end.
    for (ScriptObject* above = parentOf(container); above; above = parentOf(above)) {
        if (above == child)
            toplevel->throwArgumentError(player::kChildOfDescendantError);
    }
    int32_t current = indexOf(container, child);
    // A child that is here already is only reordered, without events. The count does not change,
    // so the last place is the count less one.
    if (current >= 0)
        move(container, current, numChildren(container) - 1);
    else
        insert(container, child, numChildren(container));
    return child;
}

ScriptObject* DisplayTree::addChildAt(Toplevel* toplevel, ScriptObject* container, ScriptObject* child, int32_t index)
{
    checkChildArgument(toplevel, container, child);
    // Index 0 is always accepted; the count itself appends.
    if (index != 0 && (index < 0 || index > numChildren(container)))
        toplevel->throwRangeError(pondrak::kIndexOutOfBoundsError);
    for (ScriptObject* above = parentOf(container); above; above = parentOf(above)) {
        if (above == child)
            toplevel->throwArgumentError(player::kChildOfDescendantError);
    }
    int32_t current = indexOf(container, child);
    // The index may equal the count, which is one past the end for a child that is here already:
    // with three children, 3 becomes 2, the last place.
    if (current >= 0)
        move(container, current, std::min(index, numChildren(container) - 1));
    else
        insert(container, child, index);
    return child;
}

ScriptObject* DisplayTree::removeChild(Toplevel* toplevel, ScriptObject* container, ScriptObject* child)
{
    // Called for its check alone. The index is dropped because detach searches again after its
    // listeners have run.
    childIndexOrThrow(toplevel, container, child);
    detach(child);
    return child;
}

ScriptObject* DisplayTree::removeChildAt(Toplevel* toplevel, ScriptObject* container, int32_t index)
{
    checkIndex(toplevel, container, index);
    ScriptObject* child = childAt(container, index);
    if (child)
        detach(child);
    return child;
}

void DisplayTree::removeChildren(Toplevel* toplevel, ScriptObject* container, int32_t beginIndex, int32_t endIndex)
{
    int32_t count = numChildren(container);
    // The largest int32_t stands for "up to the last child" and is exempt from the upper range
    // check.
    bool toTheEnd = endIndex == std::numeric_limits<int32_t>::max();
    if (beginIndex < 0 || endIndex < 0 || endIndex < beginIndex || (!toTheEnd && endIndex > count - 1))
        toplevel->throwRangeError(pondrak::kIndexOutOfBoundsError);
    // The end is inclusive: with five children, 1 to 3 removes three. An empty container with the
    // range 0 to the maximum gives last = -1 and returns without an error, as does an open range
    // that begins past the last child.
    int32_t last = std::min(endIndex, count - 1);
    if (beginIndex > last)
        return;
    // The children are taken first: listeners that change the container do not change
    // which children leave.
    ArrayObject* taken = ArrayObject::create(toplevel->builtinClass(pondrak::BuiltinClassId::Array), 0);
    for (int32_t i = beginIndex; i <= last; ++i)
        taken->insertAt(int32_t(taken->get_length()), childAt(container, i)->toAtom());
    for (uint32_t i = 0; i < taken->get_length(); ++i) {
        ScriptObject* child = objectOfAtom(taken->getUintProperty(i));
        // A listener called for an earlier child may have removed or moved this one, and then it
        // stays where it is now.
        if (child && parentOf(child) == container)
            detach(child);
    }
}

ScriptObject* DisplayTree::getChildAt(Toplevel* toplevel, ScriptObject* container, int32_t index)
{
    checkIndex(toplevel, container, index);
    return childAt(container, index);
}

int32_t DisplayTree::getChildIndex(Toplevel* toplevel, ScriptObject* container, ScriptObject* child)
{
    return childIndexOrThrow(toplevel, container, child);
}

void DisplayTree::setChildIndex(Toplevel* toplevel, ScriptObject* container, ScriptObject* child, int32_t index)
{
    if (!child)
        toplevel->throwNullArgumentError("child");
    // The index is checked before the membership, so a bad index raises the range error even for
    // an object that is not a child here.
    checkIndex(toplevel, container, index);
    move(container, childIndexOrThrow(toplevel, container, child), index);
}

ScriptObject* DisplayTree::getChildByName(Toplevel* toplevel, ScriptObject* container, String* name)
{
    if (!name)
        toplevel->throwNullArgumentError("name");
    int32_t count = numChildren(container);
    // The lowest index wins when several children share a name.
    for (int32_t i = 0; i < count; ++i) {
        ScriptObject* child = childAt(container, i);
        Atom childName = m_events.field(child, Field::DisplayName);
        // The kind alone is not enough: a null atom must be ruled out before its pointer is used
        // as a string.
        if (pondrak::atomKind(childName) == pondrak::kStringType && !pondrak::isNullOrUndefined(childName)
            && static_cast<String*>(pondrak::atomPointer(childName))->equals(name))
            return child;
    }
    return nullptr;
}

bool DisplayTree::contains(Toplevel* toplevel, ScriptObject* container, ScriptObject* child)
{
    if (!child)
        toplevel->throwNullArgumentError("child");
    // Climbs from the child, so the cost is its depth and not the size of the subtree. The first
    // step compares the child itself, so a container contains itself.
    for (ScriptObject* node = child; node; node = parentOf(node)) {
        if (node == container)
            return true;
    }
    return false;
}

void DisplayTree::swapChildren(Toplevel* toplevel, ScriptObject* container, ScriptObject* child1, ScriptObject* child2)
{
    // Both lookups come before any change, so if either object is not a child the order stays as
    // it was.
    int32_t index1 = childIndexOrThrow(toplevel, container, child1);
    int32_t index2 = childIndexOrThrow(toplevel, container, child2);
    swapChildrenAt(toplevel, container, index1, index2);
}

void DisplayTree::swapChildrenAt(Toplevel* toplevel, ScriptObject* container, int32_t index1, int32_t index2)
{
    checkIndex(toplevel, container, index1);
    checkIndex(toplevel, container, index2);
    if (index1 == index2)
        return;
    ArrayObject* children = childrenOf(container);
    // Kept aside because the next line overwrites this slot. Both children stay in the container,
    // so no parent field changes and no event is sent; only the nodes need to follow.
    Atom first = children->getUintProperty(uint32_t(index1));
    children->setUintProperty(uint32_t(index1), children->getUintProperty(uint32_t(index2)));
    children->setUintProperty(uint32_t(index2), first);
    syncNodes(container);
}

} // namespace api::display
