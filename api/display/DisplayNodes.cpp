#include "api/display/DisplayNodes.h"

#include "gc/GC.h"
#include "gc/GCObject.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/SObject.h"

#include <algorithm>
#include <utility>

namespace api::display {

DisplayNodes::DisplayNodes(grumel::GC* gc)
    : m_gc(gc)
    , m_ownPlayer(std::make_unique<movie::DisplayPlayer>(nullptr, nullptr))
    , m_player(m_ownPlayer.get())
{
}

DisplayNodes::~DisplayNodes()
{
    // The player destroys the nodes, which let go of their bindings.
    m_bindings.clear();
    m_ownPlayer.reset();
}

void DisplayNodes::usePlayer(movie::DisplayPlayer* player)
{
    for (auto& [object, binding] : m_bindings)
        forgetObject(binding);
    m_bindings.clear();
    m_player = player ? player : m_ownPlayer.get();
}

namespace {

// The binding of a node to a script display object: the object is reached back through its
// weak reference, so a collected object is never handed out. The table's trace keeps the weak
// reference; a binding whose entry leaves the table while its node keeps it is given the
// collector's empty weak reference, which lives as long as the collector.
struct ScriptDisplayObject final : movie::DisplayObject {
    grumel::GCWeakRef* weak { nullptr };
};

} // namespace

void DisplayNodes::forgetObject(const Binding& binding)
{
    static_cast<ScriptDisplayObject*>(binding.object.get())->weak = m_gc->emptyWeakRef();
}

pondrak::ScriptObject* DisplayNodes::objectOf(const movie::SObject* node)
{
    auto* binding = node ? dynamic_cast<ScriptDisplayObject*>(node->getDisplayObject()) : nullptr;
    return binding ? static_cast<pondrak::ScriptObject*>(binding->weak->get()) : nullptr;
}

movie::SObject* DisplayNodes::nodeOf(pondrak::ScriptObject* object) const
{
    auto found = m_bindings.find(object);
    // An entry whose object was collected belongs to an earlier object at the same address.
    if (found == m_bindings.end() || found->second.weak->get() != object)
        return nullptr;
    return found->second.object->node;
}

movie::SObject* DisplayNodes::bind(pondrak::ScriptObject* object, movie::SObject* node, movie::DisplayObject::Kind kind)
{
    auto binding = std::make_shared<ScriptDisplayObject>();
    binding->weak = m_gc->getWeakRef(object);
    binding->kind = kind;
    binding->node = node;
    binding->onStage = false;
    node->setDisplayObject(binding);
    // A stale entry at this address lets its node go. The same object bound again shares its
    // weak reference with the entry, which the new entry keeps.
    if (auto stale = m_bindings.find(object); stale != m_bindings.end() && stale->second.weak != binding->weak) {
        forgetObject(stale->second);
        ++m_replacedSinceSweep;
    }
    m_bindings[object] = Binding { binding->weak, std::move(binding) };
    return node;
}

movie::SObject* DisplayNodes::createNode(pondrak::ScriptObject* object, movie::DisplayObject::Kind kind)
{
    if (movie::SObject* existing = nodeOf(object)) {
        // The constructors of a subclass chain: the most specific kind stays.
        if (kind != movie::DisplayObject::Kind::Plain)
            existing->getDisplayObject()->kind = kind;
        return existing;
    }
    // The script object of a placed clip takes the clip's node: it keeps its timeline's
    // place, name and matrix, and it is not detached.
    if (movie::SObject* placed = std::exchange(m_nodeUnderConstruction, nullptr)) {
        if (!objectOf(placed))
            return bind(object, placed, kind);
    }
    // The table sweeps itself as it grows, before a new node is made. The collector puts new
    // objects where collected ones were, so the entries it replaced count as growth too: else
    // a script making and dropping objects would pile up their nodes while the table kept its
    // size.
    if (m_bindings.size() + m_replacedSinceSweep >= m_sweepAt) {
        sweep();
        m_sweepAt = std::max<size_t>(kFirstSweep, m_bindings.size() * 2);
    }
    movie::SObject* node = m_player->createSObject();
    node->setFlags(movie::SObject::visibleFlag | movie::SObject::detachedFlag | movie::SObject::scriptCreatedFlag);
    node->setDepth(movie::SObject::scriptDepth);
    foundation::MATRIX identity;
    identity.setIdentity();
    node->setMatrix(identity);
    return bind(object, node, kind);
}

void DisplayNodes::unbind(movie::SObject* node)
{
    if (pondrak::ScriptObject* object = objectOf(node)) {
        auto found = m_bindings.find(object);
        if (found != m_bindings.end() && found->second.object->node == node)
            m_bindings.erase(found);
    }
    node->setDisplayObject(nullptr);
}

movie::SObject* DisplayNodes::bindStage(pondrak::ScriptObject* stage)
{
    movie::SObject* root = m_player->mainDisplayList().root();
    // One stage stands for the main list; another one made while it lives gets a node of its own.
    for (const auto& [object, binding] : m_bindings) {
        if (binding.object->node == root && binding.weak->get() == object && object != stage)
            return createNode(stage, movie::DisplayObject::Kind::Sprite);
    }
    bind(stage, root, movie::DisplayObject::Kind::Sprite)->getDisplayObject()->onStage = true;
    return root;
}

size_t DisplayNodes::sweep()
{
    m_replacedSinceSweep = 0;
    std::erase_if(m_bindings, [this](const auto& entry) {
        if (entry.second.weak->get() == entry.first)
            return false;
        forgetObject(entry.second);
        return true;
    });
    return m_player->collectNodes();
}

} // namespace api::display
