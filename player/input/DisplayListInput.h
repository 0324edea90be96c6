#pragma once

#include "player/input/InputTree.h"

#include <memory>
#include <unordered_map>

namespace movie {
class DisplayList;
class SObject;
} // namespace movie

namespace player::input {

class SObjectInput;

// A display list of the movie subsystem as input sees it: hit testing through its own
// `DisplayList::hitTestPoint`, its root, and its stage matrix as the device matrix. Each node gets one
// adapter for as long as it lives, so that weak references to it behave as references to the node.
class DisplayListScene : public InputScene {
public:
    explicit DisplayListScene(movie::DisplayList& list, int hitKind = 0);
    ~DisplayListScene() override;

    InputNodePtr hitTest(foundation::SPOINT device) override;
    InputNodePtr rootNode() override;
    foundation::MATRIX deviceMatrix() const override;

    // The adapter of a node of this list (null for null).
    InputNodePtr nodeFor(movie::SObject* node);
    movie::DisplayList& list() const { return m_list; }
    size_t adapterCount() const { return m_nodes.size(); }
    // Adapters of destroyed nodes go, which expires every weak reference to them. The player calls it
    // after collecting nodes (`DisplayPlayer::collectNodes`); the table also sweeps itself as it grows.
    void forgetDestroyed();

private:
    movie::DisplayList& m_list;
    int m_hitKind;
    std::unordered_map<const movie::SObject*, std::shared_ptr<SObjectInput>> m_nodes;
    size_t m_sizeAtLastSweep { 0 };
};

} // namespace player::input
