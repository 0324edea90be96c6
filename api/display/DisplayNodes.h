#pragma once

#include "movie/display/DisplayHost.h"

#include <memory>
#include <unordered_map>

namespace grumel {
class GC;
class GCWeakRef;
}

namespace pondrak {
class ScriptObject;
}

namespace movie {
class DisplayPlayer;
class SObject;
}

namespace api::display {

// The display-list nodes of the script display objects. Every display object made by a script
// gets a node of its own in the display player's arena, the stage stands for the main list's
// root, and the container natives link the nodes as they link the script objects, so what
// scripts build is what the renderer draws.
//
// The node holds its binding (a movie::DisplayObject) and so does the table here, through
// the script object's collector weak reference: while the script object lives the binding
// has an owner besides the node, and a detached node stays. Once the object is collected,
// sweep() drops the table's owner and the player's collectNodes may free the node.
class DisplayNodes {
public:
    explicit DisplayNodes(grumel::GC* gc);
    ~DisplayNodes();
    DisplayNodes(const DisplayNodes&) = delete;
    DisplayNodes& operator=(const DisplayNodes&) = delete;

    movie::DisplayPlayer& player() { return *m_player; }
    // Makes the nodes in another display player (one that plays a movie and draws it), or in
    // this table's own again with null. The objects bound before lose their nodes. The
    // player must outlive its use here.
    void usePlayer(movie::DisplayPlayer* player);

    // The node of a display object, or null when it has none.
    movie::SObject* nodeOf(pondrak::ScriptObject* object) const;
    // The live display object bound to a node, or null.
    static pondrak::ScriptObject* objectOf(const movie::SObject* node);
    // A node a timeline placed, whose script object is being constructed: the first display
    // object made meanwhile takes it in place of a node of its own. Null when none.
    void setNodeUnderConstruction(movie::SObject* node) { m_nodeUnderConstruction = node; }
    movie::SObject* nodeUnderConstruction() const { return m_nodeUnderConstruction; }
    // The node's object, whose construction failed, lets the node go: the node is left without
    // a script object.
    void unbind(movie::SObject* node);
    // Gives the object a fresh detached, visible node (kind Sprite for containers); the node.
    movie::SObject* createNode(pondrak::ScriptObject* object, movie::DisplayObject::Kind kind);
    // The stage's node is the main display list's root (while no other live stage holds it).
    movie::SObject* bindStage(pondrak::ScriptObject* stage);

    // Drops the bindings of collected objects and frees the nodes nothing holds; the number
    // of nodes freed.
    size_t sweep();
    // The weak references the table holds, for the owner's collector trace.
    template <typename Mark>
    void traceWeakReferences(Mark&& mark) const
    {
        for (const auto& [object, binding] : m_bindings)
            mark(binding.weak);
    }

private:
    struct Binding {
        grumel::GCWeakRef* weak { nullptr };
        std::shared_ptr<movie::DisplayObject> object;
    };
    movie::SObject* bind(pondrak::ScriptObject* object, movie::SObject* node, movie::DisplayObject::Kind kind);
    // Before an entry leaves the table: its node, which may keep the binding, reads no object
    // from then on (the table's trace no longer keeps the entry's weak reference).
    void forgetObject(const Binding& binding);

    static constexpr size_t kFirstSweep = 256;

    grumel::GC* m_gc;
    std::unique_ptr<movie::DisplayPlayer> m_ownPlayer;
    movie::DisplayPlayer* m_player;
    movie::SObject* m_nodeUnderConstruction { nullptr };
    std::unordered_map<pondrak::ScriptObject*, Binding> m_bindings;
    // Entries replaced by an object made at the address of a collected one since the last
    // sweep: their nodes wait for a sweep like the entries of collected objects, but the table
    // does not grow by them.
    size_t m_replacedSinceSweep { 0 };
    size_t m_sweepAt { kFirstSweep };
};

} // namespace api::display
