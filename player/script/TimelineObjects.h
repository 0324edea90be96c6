#pragma once

#include "movie/display/DisplayHost.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace movie {
class DisplayPlayer;
class SObject;
}

namespace pondrak {
class ArrayObject;
class ScriptObject;
class Traits;
}

namespace player {

class PlayerAvmCore;
class ViewVideoSurfaces;

// The script objects of what the timelines of script movies place. A placed clip's node (a
// sprite, or a movie's root) comes first; its script object, made from the class linked to
// its symbol or MovieClip, is constructed later in a batch, parents before children in display
// order, and takes the node: the display list owns what scripts see. Frame scripts of the
// clips whose timelines entered a new frame run after the batch, in display order.
//
// It is the display player's host while the script core runs: the display player tells it of
// the nodes to construct and of the ones its timelines remove.
class TimelineObjects final : public movie::DisplayHost {
public:
    TimelineObjects(PlayerAvmCore& core, movie::DisplayPlayer& display);
    ~TimelineObjects() override;
    TimelineObjects(const TimelineObjects&) = delete;
    TimelineObjects& operator=(const TimelineObjects&) = delete;

    movie::DisplayPlayer& display() const { return m_display; }

    // Constructs the queued nodes, parents before children in display order; nodes queued by
    // the constructors are constructed in the same pass. A constructor that throws is reported
    // and leaves its node without a script object; the others are still constructed.
    void constructQueued();
    // Queues the frame scripts of the clips whose timelines entered a new frame since their
    // last frame scripts, in display order, and keeps every placed clip's frame fields in
    // step with its timeline.
    void queueFrameScripts();
    size_t queuedConstructionCount() const { return m_constructions.size(); }
    // The script object of a node a button placed for one of its states, made at once and
    // without events; null when its node gets none or its constructor failed (reported).
    pondrak::ScriptObject* constructStateObject(movie::SObject& node);
    // The up, over, down and hit-test state objects of a button node a timeline placed, from
    // its character's records: each record's character is placed under the button, its object
    // made and its node taken out again. False when the records run past the data.
    bool buildButtonStates(movie::SObject& button, pondrak::ScriptObject* states[4]);
    // A clip that a script makes with `new` from a class linked to a sprite symbol takes the
    // symbol's node: placed off the display list with its own timeline, on its first frame.
    // Null when the class is linked to no sprite.
    movie::SObject* placeLinkedSymbol(const pondrak::Traits* traits);
    // Constructs the script objects of the node's descendants that have none yet, parents
    // before children in display order: a linked clip's children exist when its constructor's
    // own code runs, each in its parent's property of its name.
    void constructDescendants(movie::SObject& node);

    // movie::DisplayHost
    bool isTerminating() const override;
    void setTerminating() override;
    void createDisplayObject(movie::SObject& node) override;
    void dispatchDisplayEvent(movie::SObject& node, movie::DisplayEvent event, bool toSubtree) override;
    void clearChildProperty(movie::SObject& parent, movie::SObject& child) override;
    bool dispatchTextFieldEvent(movie::SObject& node, const char* type, const std::string& text, bool cancelable) override;
    std::unique_ptr<textfields::FieldImage> createFieldImage(movie::SObject& field, textfields::ImageTag& image) override;
    bool fieldImagesAllowed(movie::SObject& field) override;
    void openFieldLink(movie::SObject& field, const std::string& url, const std::string& target) override;
    // Kept until the next idle step: the node is being drawn when it tells.
    void videoRenderState(movie::SObject& node, const char* codecInfo) override;
    // The main view's: in the GPU render modes on a GL display, texture sinks converting the
    // pictures in GL.
    movie::VideoSurfaceDisplay* videoSurfaceDisplay() override;

    // The placed embedded streams whose pictures were set up since the last delivery hear how
    // they are rendered: "renderState" on each node's Video, once however often its node told.
    void deliverVideoRenderStates();

private:
    // The queued nodes in display order: the main list's tree walked depth first, then the
    // nodes outside it in queue order.
    std::vector<std::shared_ptr<movie::SObject>> inDisplayOrder(std::vector<std::shared_ptr<movie::SObject>> queued);
    void construct(movie::SObject& node);
    // The node's script object, constructed from its class with its placement metadata; null
    // when none was made (a failure is reported).
    pondrak::ScriptObject* makeObject(movie::SObject& node);
    void decodeMetaData(pondrak::ScriptObject* object, movie::SObject& node);
    void giveBitmapData(pondrak::ScriptObject* bitmap, movie::SObject& node);
    pondrak::ScriptObject* stateObject(pondrak::ArrayObject* objects);
    void followNode(pondrak::ScriptObject* object, movie::SObject& node);
    static void collectClips(movie::SObject* node, std::vector<movie::SObject*>& clips);
    // The trees whose clips step: the main list's, then the topmost ancestors of the nodes of
    // the stepping timelines outside it.
    std::vector<movie::SObject*> timelineTrees();

    PlayerAvmCore& m_core;
    movie::DisplayPlayer& m_display;
    std::vector<std::shared_ptr<movie::SObject>> m_constructions;
    // A node whose Video is to hear its render state, with the decoder's description.
    struct RenderStateDue {
        std::weak_ptr<movie::SObject> node;
        std::optional<std::string> codecInfo;
    };
    std::vector<RenderStateDue> m_renderStatesDue;
    std::unique_ptr<ViewVideoSurfaces> m_videoSurfaces;
};

} // namespace player
