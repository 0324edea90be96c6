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
// `DisplayList::hitTestPoint`, its root, and its stage matrix as the device matrix. Input's device
// units are the view's pixels; the list keeps its stage matrix in twips of the view (twenty to a
// pixel). Each node gets one adapter for as long as it lives, so that weak references to it behave as
// references to the node.
class DisplayListScene : public InputScene {
public:
    explicit DisplayListScene(movie::DisplayList& list, int hitKind = 0);
    ~DisplayListScene() override;

    InputNodePtr hitTest(foundation::SPOINT device) override;
    InputNodePtr hitTestTouch(foundation::SPOINT device) override;
    InputNodePtr rootNode() override;
    // Stage twips to device pixels.
    foundation::MATRIX deviceMatrix() const override;
    // The stage transform's result: the list's stage matrix from stage twips to device pixels, and
    // its canvas the client rectangle (device pixels), outside which nothing is hit.
    void setDeviceMatrix(const foundation::MATRIX& stageToPixels, const foundation::SRECT& client);

    // The adapter of a node of this list (null for null), and the node an adapter of this
    // scene stands for (null when it is gone).
    InputNodePtr nodeFor(movie::SObject* node);
    static movie::SObject* sobjectOf(const InputNode* node);
    // What lay under a dragged node at its last drag step (null when nothing, or it went away).
    void recordDropTarget(movie::SObject* dragged, movie::SObject* target);
    movie::SObject* dropTargetOf(const movie::SObject* dragged) const;
    movie::DisplayList& list() const { return m_list; }
    size_t adapterCount() const { return m_nodes.size(); }
    // Adapters of destroyed nodes go, which expires every weak reference to them. The player calls it
    // after collecting nodes (`DisplayPlayer::collectNodes`); the table also sweeps itself as it grows.
    void forgetDestroyed();

private:
    movie::DisplayList& m_list;
    int m_hitKind;
    std::unordered_map<const movie::SObject*, std::shared_ptr<SObjectInput>> m_nodes;
    struct DropTarget {
        std::weak_ptr<movie::SObject> dragged;
        std::weak_ptr<movie::SObject> target;
    };
    std::unordered_map<const movie::SObject*, DropTarget> m_dropTargets;
    size_t m_sizeAtLastSweep { 0 };
};

// The matrix scaled by a factor, translation included, in float form.
foundation::MATRIX scaledMatrix(const foundation::MATRIX& matrix, double factor);

} // namespace player::input
