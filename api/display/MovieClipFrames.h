#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace pondrak {
class ScriptObject;
class String;
class Toplevel;
}

namespace api::display {

class EventSystem;

// The frame navigation and frame scripts of movie clips. A clip keeps its position (0-based),
// frame count, playing mark, frame-script table and a navigation deferred while its own frame
// script runs in private fields. A clip made by a script has one frame and no labels or
// scenes; the timeline of a placed clip belongs to the display list.
class MovieClipFrames {
public:
    explicit MovieClipFrames(EventSystem& events)
        : m_events(events)
    {
    }

    void initClip(pondrak::ScriptObject* clip);

    int32_t currentFrame(pondrak::ScriptObject* clip); // 1-based, as scripts see it.
    int32_t totalFrames(pondrak::ScriptObject* clip);
    bool isPlaying(pondrak::ScriptObject* clip);

    void play(pondrak::ScriptObject* clip);
    void stop(pondrak::ScriptObject* clip);
    // frame: a frame number, a string of one, or a label; scene: null or a scene name.
    void gotoFrame(pondrak::Toplevel* toplevel, pondrak::ScriptObject* clip, pondrak::Atom frame,
        pondrak::String* scene, bool playAfter);
    void step(pondrak::ScriptObject* clip, int32_t delta);
    // Pairs of frame numbers and functions; 2001 for an odd count or one below 2.
    void addFrameScript(pondrak::Toplevel* toplevel, pondrak::ScriptObject* clip, pondrak::Atom* pairs,
        uint32_t count);

    bool hasFrameScript(pondrak::ScriptObject* clip, int32_t frame);
    // Runs the script of the 0-based frame; one that throws is reported and stops the clip.
    void runFrameScript(pondrak::ScriptObject* clip, int32_t frame);
    // The navigation a frame script asked for, once the script has returned.
    void applyPendingNavigation(pondrak::ScriptObject* clip);
    // The frame-script phase of a frame: every queued clip runs the script of its frame.
    void runQueuedFrameScripts();

private:
    int32_t intField(pondrak::ScriptObject* clip, int field);
    void setIntField(pondrak::ScriptObject* clip, int field, int32_t value);
    void navigate(pondrak::ScriptObject* clip, int32_t target, bool playAfter);
    void jump(pondrak::ScriptObject* clip, int32_t target, bool playAfter);

    EventSystem& m_events;
};

} // namespace api::display
