#pragma once

#include "foundation/geometry/Geometry.h"
#include "text/fields/FieldImages.h"

#include <cstdint>
#include <memory>
#include <string>

// The narrow faces of the subsystems the display list calls but that live elsewhere: the
// player core's frame loop and input, the script VM's display objects and events, the legacy
// script engine's clip properties and construction actions, and the debugger. A player without
// one of them keeps the defaults here, which behave as a player without that subsystem does.

namespace glimt::render {
struct DrawRequest;
class NodeDrawing;
}

namespace movie {

class SObject;
class ScriptThread;
class VideoSurfaceDisplay;

// Content the script side gives a node to draw as its own (a bitmap's pixels, drawing
// commands), in place of a character's.
class NodeContent {
public:
    virtual ~NodeContent() = default;
    // In the node's twips; empty for none.
    virtual foundation::SRECT bounds() const = 0;
    // False when it draws nothing.
    virtual bool draw(const glimt::render::DrawRequest& request, glimt::render::NodeDrawing& out) = 0;
};

// The script VM's display object bound to a node, as far as the display list reads it. The
// display script interface owns the full object; the node holds it through a shared pointer,
// and a script reference is a further owner.
struct DisplayObject {
    enum class Kind { Plain, Shape, Sprite, SimpleButton, Loader };

    virtual ~DisplayObject() = default;

    Kind kind { Kind::Plain };
    SObject* node { nullptr };
    bool mouseEnabled { true };
    bool mouseChildren { true };
    bool buttonMode { false };
    bool doubleClickEnabled { false };
    bool onStage { true };
    // The script's tabEnabled: -1 until set (each kind then has its own default), else 0 or 1.
    int8_t tabEnabled { -1 };
    // Whether a container's children take part in the tab order.
    bool tabChildren { true };
    bool useHandCursor { true };
    // The sprite whose geometry stands for this one in hit tests; held weakly, so that a hit
    // area that went away reads as none.
    std::weak_ptr<SObject> hitArea;
    // A display object that keeps its node from being destroyed at once on removal.
    bool pinned { false };
    // A SimpleButton's state objects: shown as its one child (up, over, down) and hit-tested.
    SObject* upState { nullptr };
    SObject* overState { nullptr };
    SObject* downState { nullptr };
    SObject* hitTestState { nullptr };
    // What the node draws of its own when the script side gives it content; null for none.
    std::shared_ptr<NodeContent> content;
};

// Makes the display objects of images in the text fields of legacy-script movies (the legacy
// engine's bridge over the display player): a field whose movie runs no bytecode and that has no
// script display object asks it instead of the host.
class LegacyFieldImages {
public:
    virtual ~LegacyFieldImages() = default;
    // The image's display object placed under the field's node, or null when none could be.
    virtual std::unique_ptr<textfields::FieldImage> createLegacyFieldImage(SObject& field, textfields::ImageTag& image) = 0;
};

// Events the display list sends to a node's display object.
enum class DisplayEvent { Added, AddedToStage, Removed, RemovedFromStage };

// What the debugger is told about nodes.
enum class DebuggerNotice { Placed, Removed, Constructed };

class DisplayHost {
public:
    virtual ~DisplayHost() = default;

    virtual bool isTerminating() const { return m_terminating; }
    virtual void setTerminating() { m_terminating = true; }
    // Legacy actions run on their own thread (debugger mode): the tree is then left alone.
    virtual bool isOnDoActionsThread() const { return false; }
    virtual bool isMouseLocked() const { return false; }
    // The numeric rules of content version 8 and later for the running actions.
    virtual bool usesVersion8Rules(const SObject& node) const;

    // The VM side creates the node's display object (first-frame construction of VM content).
    virtual void createDisplayObject(SObject&) { }
    // The legacy engine runs the construction actions of a clip.
    virtual void runConstructor(SObject&) { }
    // The display object receives an event; toSubtree sends it to every bound descendant.
    virtual void dispatchDisplayEvent(SObject&, DisplayEvent, bool /*toSubtree*/) { }
    // A video node's frame source set up a picture of a new size, drawn in software: the node's
    // display object is to hear how its pictures are rendered ("renderState"), with the
    // decoder's description (null when the source gives none). Told while the node is drawn:
    // the host delivers it later, outside the drawing.
    virtual void videoRenderState(SObject&, const char* /*codecInfo*/) { }
    // What the view and its display context offer the frame sources of embedded video streams
    // (GPU sinks for their pictures); null by default: the pictures go to the nodes' bitmaps.
    virtual VideoSurfaceDisplay* videoSurfaceDisplay() { return nullptr; }
    // The parent's script property named after a removed child is cleared.
    virtual void clearChildProperty(SObject& /*parent*/, SObject& /*child*/) { }
    // Whether the legacy clip or one of its descendants has an unload handler.
    virtual bool hasUnloadHandlers(SObject&) { return false; }
    // A boolean legacy property of the node's timeline object ("enabled", "trackAsMenu"), or
    // the default when it is undefined or unreadable.
    virtual bool getScriptProperty(SObject&, const char* /*name*/, bool defaultValue) { return defaultValue; }
    // The legacy hitArea property: the clip that stands for the node in hit tests, or null.
    virtual SObject* legacyHitArea(SObject&) { return nullptr; }
    // Whether a legacy clip acts as a button (it has button event handlers).
    virtual bool actsAsButton(const SObject&) const { return false; }
    virtual void debuggerNotice(SObject&, DebuggerNotice) { }
    // A text field's event to its display object: "textInput" and "link" carry the text,
    // "change" none. True when a listener cancelled it.
    virtual bool dispatchTextFieldEvent(SObject&, const char* /*type*/, const std::string& /*text*/, bool /*cancelable*/)
    {
        return false;
    }
    // The display object of an image in a text field's HTML text, a child of the field's node
    // (a library class's instance or a URL load); null when the host makes none.
    virtual std::unique_ptr<textfields::FieldImage> createFieldImage(SObject& /*field*/, textfields::ImageTag& /*image*/)
    {
        return nullptr;
    }
    // Whether img tags of a text field's HTML text are honoured: the content the field belongs
    // to may be denied images by its sandbox.
    virtual bool fieldImagesAllowed(SObject& /*field*/) { return true; }
    // A link of a text field the user opened that is no "event:" link: a URL request of the
    // player for the target window (an "asfunction:" link of a legacy field calls a function
    // of the timeline holding the field).
    virtual void openFieldLink(SObject& /*field*/, const std::string& /*url*/, const std::string& /*target*/) { }

private:
    bool m_terminating { false };
};

} // namespace movie
