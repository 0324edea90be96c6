#pragma once

#include <cstdint>

namespace pondrak {
class ArrayObject;
class ClassClosure;
class ScriptObject;
class String;
class Toplevel;
}

namespace movie {
class SObject;
}

namespace api::display {

class EventSystem;

// The child lists of display object containers and the parent links of display objects, with
// the argument checks, the errors and the events of the container natives. A container keeps
// its children in an Array in a private field (index 0 is the bottom-most child); a child
// keeps its container in another. Events go out through the event system: "removed" and
// "removedFromStage" before a child leaves a parent, "added" and "addedToStage" after it
// joins one; a child moved within its parent sends none.
class DisplayTree {
public:
    explicit DisplayTree(EventSystem& events)
        : m_events(events)
    {
    }

    // Constructors: a display object gets its instance name and its display-list node, a
    // container its empty list (the stage's node is the main list's root).
    void initDisplayObject(pondrak::ScriptObject* object);
    void initContainer(pondrak::ScriptObject* container, pondrak::ClassClosure* arrayClass);

    // The script side of what a timeline did to the nodes: a constructed clip joins its
    // parent's child list where its node stands, a removed one leaves it. No events and no
    // node changes.
    void adoptPlacedChild(pondrak::ScriptObject* container, pondrak::ScriptObject* child);
    void dropPlacedChild(pondrak::ScriptObject* container, pondrak::ScriptObject* child);

    pondrak::ScriptObject* parentOf(pondrak::ScriptObject* object);
    // The object's display-list node, or null when it has none.
    movie::SObject* nodeOf(pondrak::ScriptObject* object);
    // The stage above the object (the stage itself for the stage), or null off the stage.
    pondrak::ScriptObject* stageOf(pondrak::ScriptObject* object);
    // On the stage, the object's ancestor just below the stage; null off the stage.
    pondrak::ScriptObject* rootOf(pondrak::ScriptObject* object);

    // The container natives; the toplevel throws their errors.
    pondrak::ScriptObject* addChild(pondrak::Toplevel* toplevel, pondrak::ScriptObject* container,
        pondrak::ScriptObject* child);
    pondrak::ScriptObject* addChildAt(pondrak::Toplevel* toplevel, pondrak::ScriptObject* container,
        pondrak::ScriptObject* child, int32_t index);
    pondrak::ScriptObject* removeChild(pondrak::Toplevel* toplevel, pondrak::ScriptObject* container,
        pondrak::ScriptObject* child);
    pondrak::ScriptObject* removeChildAt(pondrak::Toplevel* toplevel, pondrak::ScriptObject* container, int32_t index);
    void removeChildren(pondrak::Toplevel* toplevel, pondrak::ScriptObject* container, int32_t beginIndex,
        int32_t endIndex);
    int32_t numChildren(pondrak::ScriptObject* container);
    pondrak::ScriptObject* getChildAt(pondrak::Toplevel* toplevel, pondrak::ScriptObject* container, int32_t index);
    int32_t getChildIndex(pondrak::Toplevel* toplevel, pondrak::ScriptObject* container, pondrak::ScriptObject* child);
    void setChildIndex(pondrak::Toplevel* toplevel, pondrak::ScriptObject* container, pondrak::ScriptObject* child,
        int32_t index);
    pondrak::ScriptObject* getChildByName(pondrak::Toplevel* toplevel, pondrak::ScriptObject* container,
        pondrak::String* name);
    bool contains(pondrak::Toplevel* toplevel, pondrak::ScriptObject* container, pondrak::ScriptObject* child);
    void swapChildren(pondrak::Toplevel* toplevel, pondrak::ScriptObject* container, pondrak::ScriptObject* child1,
        pondrak::ScriptObject* child2);
    void swapChildrenAt(pondrak::Toplevel* toplevel, pondrak::ScriptObject* container, int32_t index1,
        int32_t index2);
    // The display object after current in a depth-first walk of root's subtree (root first),
    // or null at its end; a walk without recursion, for trees as deep as the display list.
    pondrak::ScriptObject* nextInSubtree(pondrak::ScriptObject* root, pondrak::ScriptObject* current);
    // The child at the index, null outside the list; no checks.
    pondrak::ScriptObject* childAt(pondrak::ScriptObject* container, int32_t index);

private:
    pondrak::ArrayObject* childrenOf(pondrak::ScriptObject* container);
    int32_t indexOf(pondrak::ScriptObject* container, pondrak::ScriptObject* child);
    void checkChildArgument(pondrak::Toplevel* toplevel, pondrak::ScriptObject* container,
        pondrak::ScriptObject* child);
    void checkIndex(pondrak::Toplevel* toplevel, pondrak::ScriptObject* container, int32_t index);
    int32_t childIndexOrThrow(pondrak::Toplevel* toplevel, pondrak::ScriptObject* container,
        pondrak::ScriptObject* child);
    // Unlinks the child from its parent with the removal events; nothing without a parent.
    void detach(pondrak::ScriptObject* child);
    void insert(pondrak::ScriptObject* container, pondrak::ScriptObject* child, int32_t index);
    // Links the nodes of the container's children in the order of its child list.
    void syncNodes(pondrak::ScriptObject* container);
    // Moves a child within its container: no events.
    void move(pondrak::ScriptObject* container, int32_t from, int32_t to);
    void dispatch(pondrak::ScriptObject* target, const char* type, bool bubbles);
    void dispatchToSubtree(pondrak::ScriptObject* object, const char* type);

    EventSystem& m_events;
};

} // namespace api::display
