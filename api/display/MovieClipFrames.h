#pragma once

#include "vm/core/Atom.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pondrak {
class ArrayObject;
class ScriptObject;
class String;
class Toplevel;
}

namespace movie {
class ScriptThread;
struct FrameLabelRecord;
}

namespace api::display {

class EventSystem;

// The frame navigation and frame scripts of movie clips. A clip made by a script keeps its
// position (0-based) and frame count in private fields: it has one frame and no labels or
// scenes. A clip a timeline placed (or a movie's root) steps its node's timeline: its frames,
// labels and scenes are the timeline's. Every clip keeps its playing mark, frame-script table,
// the frame whose script its timeline last entered, and a navigation deferred while its own
// frame script runs in private fields.
class MovieClipFrames {
public:
    explicit MovieClipFrames(EventSystem& events)
        : m_events(events)
    {
    }

    void initClip(pondrak::ScriptObject* clip);

    int32_t currentFrame(pondrak::ScriptObject* clip); // 1-based in its scene, as scripts see it.
    int32_t totalFrames(pondrak::ScriptObject* clip);
    int32_t framesLoaded(pondrak::ScriptObject* clip);
    bool isPlaying(pondrak::ScriptObject* clip);
    // The 0-based frame of the clip's whole timeline.
    int32_t timelineFrame(pondrak::ScriptObject* clip);
    // Once each time the clip's timeline shows a frame other than the one whose script it last
    // entered, that frame is entered: true when it has a frame script. False otherwise, and for
    // a clip without a timeline.
    bool enterFrameWithScript(pondrak::ScriptObject* clip);

    // The label of the current frame or the last one before it in the scene (currentLabel),
    // of the current frame only (currentFrameLabel); null for none.
    pondrak::String* currentLabel(pondrak::ScriptObject* clip, bool atFrameOnly);
    // FrameLabel objects of the current scene, and Scene objects.
    pondrak::ArrayObject* currentLabels(pondrak::Toplevel* toplevel, pondrak::ScriptObject* clip);
    pondrak::ArrayObject* scenes(pondrak::Toplevel* toplevel, pondrak::ScriptObject* clip);
    pondrak::ScriptObject* currentScene(pondrak::Toplevel* toplevel, pondrak::ScriptObject* clip);
    // Plays from the start of the next (1) or previous (-1) scene; past either end the
    // current scene starts again.
    void stepScene(pondrak::ScriptObject* clip, int32_t delta);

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
    // Whether the object is a FrameLabel whose frame its clip's playhead shows (a label whose
    // clip is gone or has no timeline compares with frame 0).
    bool isLabelEntered(pondrak::ScriptObject* label);
    // Runs the script of the 0-based frame; one that throws is reported and stops the clip.
    void runFrameScript(pondrak::ScriptObject* clip, int32_t frame);
    // The navigation a frame script asked for, once the script has returned.
    void applyPendingNavigation(pondrak::ScriptObject* clip);
    // The frame-script phase of a frame: every queued clip runs the script of its frame.
    void runQueuedFrameScripts();

private:
    // The timeline of a placed clip's node, or null for a clip made by a script.
    movie::ScriptThread* timelineOf(pondrak::ScriptObject* clip);
    // The index of the scene that holds a frame, 0 without scene data.
    static size_t sceneIndexOf(movie::ScriptThread& timeline, int32_t frame);
    static int32_t sceneStart(movie::ScriptThread& timeline, size_t scene);
    static int32_t sceneFrameCount(movie::ScriptThread& timeline, size_t scene);
    // The labels of a scene, in timeline order (without scene data, every label tag).
    static std::vector<movie::FrameLabelRecord> labelsOf(movie::ScriptThread& timeline, size_t scene);
    // A FrameLabel of the clip's timeline: its frame counts from the scene's start, which it
    // keeps as its offset.
    pondrak::ScriptObject* newFrameLabel(
        const movie::FrameLabelRecord& label, int32_t sceneStart, pondrak::ScriptObject* clip);
    pondrak::ScriptObject* newScene(
        pondrak::Toplevel* toplevel, movie::ScriptThread& timeline, size_t scene, pondrak::ScriptObject* clip);
    // The frame a label names in a scene, or -1.
    int32_t labelFrame(pondrak::Toplevel* toplevel, movie::ScriptThread& timeline, pondrak::String* label,
        int32_t scene, pondrak::String* sceneName);
    int32_t intField(pondrak::ScriptObject* clip, int field);
    void setIntField(pondrak::ScriptObject* clip, int field, int32_t value);
    void navigate(pondrak::ScriptObject* clip, int32_t target, bool playAfter);
    void jump(pondrak::ScriptObject* clip, int32_t target, bool playAfter);

    EventSystem& m_events;
};

} // namespace api::display
