/*
 * Moves clips between frames and answers script questions about frames, scenes, labels and frame
 * scripts. Positions are zero-based indexes over the whole timeline inside and become one-based
 * numbers within a scene for scripts. A clip with its own ScriptThread takes its position from it,
 * while a clip made by a script falls back on fields of its script object. gotoFrame, step and
 * stepScene work out a target and pass it to navigate, which jumps at once or, while the clip's
 * own frame script runs, stores it. Both callers of runFrameScript call applyPendingNavigation
 * next, which carries out the stored jump.
 */
#include "api/display/MovieClipFrames.h"

#include "api/display/DisplayNodes.h"
#include "api/display/EventHost.h"
#include "api/display/EventSystem.h"
#include "movie/ScriptPlayer.h"
#include "movie/ScriptThread.h"
#include "movie/display/SObject.h"
#include "shared/messages/PlayerErrors.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Array/ArrayNatives.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace api::display {

using pondrak::Atom;
using pondrak::ScriptObject;
using pondrak::String;

namespace {

// Content from this version on is told of a label its clip does not have.
constexpr uint32_t kMissingLabelVersion = 10;

// A decimal integer with optional white space around it and one leading sign; false for
// anything else.
bool parseFrameNumber(String* text, int32_t& number)
{
    // Leading space, sign, digits and trailing space are consumed in that order, and anything left
    // over rejects the text. " -3 " gives -3, while "3a", "+" and an empty text return false with
    // number untouched.
    pondrak::StackUTF8String utf8(text);
    const char* at = utf8.c_str();
    while (std::isspace(static_cast<unsigned char>(*at)))
        ++at;
    bool negative = *at == '-';
    if (*at == '+' || *at == '-')
        ++at;
    if (!std::isdigit(static_cast<unsigned char>(*at)))
        return false;
    int64_t value = 0;
    while (std::isdigit(static_cast<unsigned char>(*at))) {
        // The running value is capped at 2^32, so a long row of digits cannot overflow int64. The
        // cap still lies outside the int32 range, so the clamp at the end yields INT32_MAX or
        // INT32_MIN.
        value = std::min<int64_t>(value * 10 + (*at - '0'), int64_t(1) << 32);
        ++at;
    }
    while (std::isspace(static_cast<unsigned char>(*at)))
        ++at;
    if (*at)
        return false;
    value = negative ? -value : value;
    number = int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    return true;
}

// A name from the movie data as a script string.
String* utf8String(pondrak::AvmCore* core, const std::string& text)
{
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.c_str()), int32_t(text.size()));
}

} // namespace

int32_t MovieClipFrames::intField(ScriptObject* clip, int field)
{
    return m_events.core()->atomToInt32(m_events.field(clip, Field(field)));
}

void MovieClipFrames::setIntField(ScriptObject* clip, int field, int32_t value)
{
    m_events.setField(clip, Field(field), pondrak::AvmCore::intToAtom(value));
}

movie::ScriptThread* MovieClipFrames::timelineOf(ScriptObject* clip)
{
    movie::SObject* node = m_events.displayNodes().nodeOf(clip);
    movie::ScriptThread* timeline = node ? node->thread() : nullptr;
    // A node may report a thread whose root is another node. Such a clip has no timeline of its
    // own and is handled like one made by a script, so callers must expect null.
    return timeline && timeline->rootObject() == static_cast<movie::DisplayNode*>(node) ? timeline : nullptr;
}

size_t MovieClipFrames::sceneIndexOf(movie::ScriptThread& timeline, int32_t frame)
{
    // The last scene that starts at or before the frame wins, which relies on scenes being stored
    // by ascending offset. With offsets 0, 10 and 25, frame 12 gives index 1. A timeline without
    // scenes gives 0, an index the helpers below accept.
    const std::vector<movie::SceneRecord>& scenes = timeline.scenes();
    size_t index = 0;
    for (size_t i = 0; i < scenes.size(); ++i) {
        if (int64_t(scenes[i].frameOffset) <= frame)
            index = i;
    }
    return index;
}

int32_t MovieClipFrames::sceneStart(movie::ScriptThread& timeline, size_t scene)
{
    // An index past the list means a timeline without scene data, treated as one scene that begins
    // at frame 0.
    return scene < timeline.scenes().size() ? int32_t(timeline.scenes()[scene].frameOffset) : 0;
}

int32_t MovieClipFrames::sceneFrameCount(movie::ScriptThread& timeline, size_t scene)
{
    if (scene < timeline.scenes().size())
        return int32_t(timeline.scenes()[scene].frameCount);
    return std::max(timeline.frameCount(), 1);
}

std::vector<movie::FrameLabelRecord> MovieClipFrames::labelsOf(movie::ScriptThread& timeline, size_t scene)
{
    // Without scenes the timeline's own labels serve; otherwise the scene labels are filtered to
    // the half-open range from start to end. Label frames stay whole-timeline indexes in both
    // cases, so callers subtract the scene start themselves.
    if (timeline.scenes().empty())
        return timeline.frameLabels();
    int64_t start = sceneStart(timeline, scene);
    int64_t end = start + sceneFrameCount(timeline, scene);
    std::vector<movie::FrameLabelRecord> labels;
    for (const movie::FrameLabelRecord& label : timeline.sceneLabels()) {
        if (label.frame >= start && label.frame < end)
            labels.push_back(label);
    }
    return labels;
}

void MovieClipFrames::initClip(ScriptObject* clip)
{
    setIntField(clip, int(Field::ClipCurrentFrame), 0);
    setIntField(clip, int(Field::ClipTotalFrames), 1);
    // In the pending field -1 means that no jump is waiting. In the script frame field it matches
    // no real frame, so the first visit to frame 0 still counts as entering it.
    setIntField(clip, int(Field::ClipPendingFrame), -1);
    setIntField(clip, int(Field::ClipScriptFrame), -1);
    m_events.setField(clip, Field::ClipPlaying, pondrak::falseAtom);
    m_events.setField(clip, Field::ClipInFrameScript, pondrak::falseAtom);
}

int32_t MovieClipFrames::timelineFrame(ScriptObject* clip)
{
    // The result is zero-based and not relative to a scene. A negative position reported by the
    // timeline is read as frame 0.
    if (movie::ScriptThread* timeline = timelineOf(clip))
        return std::max(timeline->currentFrame(), 0);
    return intField(clip, int(Field::ClipCurrentFrame));
}

int32_t MovieClipFrames::currentFrame(ScriptObject* clip)
{
    int32_t frame = timelineFrame(clip);
    movie::ScriptThread* timeline = timelineOf(clip);
    // With scenes starting at 0 and 10, timeline frame 12 is reported as 12 - 10 + 1 = 3.
    return frame - (timeline ? sceneStart(*timeline, sceneIndexOf(*timeline, frame)) : 0) + 1;
}

int32_t MovieClipFrames::totalFrames(ScriptObject* clip)
{
    if (movie::ScriptThread* timeline = timelineOf(clip))
        return std::max(timeline->frameCount(), 1);
    return intField(clip, int(Field::ClipTotalFrames));
}

// A sprite's frames are all loaded with its definition; a movie's root has those of its
// movie that arrived.
int32_t MovieClipFrames::framesLoaded(ScriptObject* clip)
{
    int32_t total = totalFrames(clip);
    movie::ScriptThread* timeline = timelineOf(clip);
    if (!timeline || !timeline->isMainTimeline() || !timeline->movie())
        return total;
    return std::clamp(timeline->movie()->framesLoaded(), 0, total);
}

bool MovieClipFrames::isPlaying(ScriptObject* clip)
{
    // A clip with a single frame reports false even after play() has set its flag.
    return totalFrames(clip) > 1 && m_events.field(clip, Field::ClipPlaying) == pondrak::trueAtom;
}

bool MovieClipFrames::enterFrameWithScript(ScriptObject* clip)
{
    // Every placed clip is asked every frame: its timeline is looked up once.
    movie::ScriptThread* timeline = timelineOf(clip);
    if (!timeline)
        return false;
    int32_t frame = std::max(timeline->currentFrame(), 0);
    // A clip that stays on its frame is reported once only. jump() writes the same field after
    // seeking, so a script it has already run is not reported a second time.
    if (intField(clip, int(Field::ClipScriptFrame)) == frame)
        return false;
    setIntField(clip, int(Field::ClipScriptFrame), frame);
    // Frame scripts are kept under the whole timeline's frame index, whatever scene holds it.
    return hasFrameScript(clip, frame);
}

void MovieClipFrames::play(ScriptObject* clip)
{
    // The flag is what isPlaying() reads, and it is the whole playing state of a clip without a
    // timeline. Flag and timeline have to change together here and in stop().
    m_events.setField(clip, Field::ClipPlaying, pondrak::trueAtom);
    if (movie::ScriptThread* timeline = timelineOf(clip))
        timeline->play(false);
}

void MovieClipFrames::stop(ScriptObject* clip)
{
    m_events.setField(clip, Field::ClipPlaying, pondrak::falseAtom);
    if (movie::ScriptThread* timeline = timelineOf(clip))
        timeline->stop();
}

namespace {

// The index of the record whose name is the text, or -1; nothing with a destructor outlives it.
template <typename Records> int64_t findNamed(const Records& records, String* text)
{
    pondrak::StackUTF8String wanted(text);
    // When names repeat, the first record is the one found.
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].name == wanted.c_str())
            return int64_t(i);
    }
    return -1;
}

int32_t frameOfLabel(const std::vector<movie::FrameLabelRecord>& labels, String* label)
{
    int64_t found = findNamed(labels, label);
    return found < 0 ? -1 : int32_t(labels[size_t(found)].frame);
}

} // namespace

int32_t MovieClipFrames::labelFrame(pondrak::Toplevel* toplevel, movie::ScriptThread& timeline, String* label,
    int32_t scene, String* sceneName)
{
    // The label is sought in the given scene only. The temporary list is destroyed at the end of
    // this statement, before the throw below can leave the method.
    int32_t frame = frameOfLabel(labelsOf(timeline, size_t(scene)), label);
    bool told = !timeline.scenes().empty()
        || (timeline.movie() && timeline.movie()->contentVersion() >= kMissingLabelVersion);
    if (frame < 0 && told)
        toplevel->throwArgumentError(player::kLabelNotFoundError, label, sceneName ? sceneName : label);
    // A missing label that is not reported returns -1, which jump() clamps to the first frame.
    return frame;
}

void MovieClipFrames::gotoFrame(pondrak::Toplevel* toplevel, ScriptObject* clip, Atom frame, String* scene,
    bool playAfter)
{
    movie::ScriptThread* timeline = timelineOf(clip);
    // A clip made by a script has no scene data: any scene name is unknown.
    if (scene && (!timeline || timeline->scenes().empty()))
        toplevel->throwArgumentError(player::kSceneNotFoundError, scene);
    pondrak::AvmCore* core = m_events.core();
    // Without a scene name, numbers and labels refer to the scene the clip is in now.
    int32_t sceneIndex = timeline ? int32_t(sceneIndexOf(*timeline, timelineFrame(clip))) : 0;
    if (scene) {
        int64_t found = findNamed(timeline->scenes(), scene);
        if (found < 0)
            toplevel->throwArgumentError(player::kSceneNotFoundError, scene);
        sceneIndex = int32_t(found);
    }
    int32_t base = timeline ? sceneStart(*timeline, size_t(sceneIndex)) : 0;
    int32_t number = 0;
    // Whatever is not an integer atom goes through its text. The string "5" is therefore frame 5
    // even if a label has that name, and 2.5 fails to parse and is looked up as a label.
    if (pondrak::atomKind(frame) == pondrak::kIntptrType) {
        number = core->atomToInt32(frame);
    } else {
        String* text = core->atomToString(frame);
        if (!parseFrameNumber(text, number)) {
            // A label: a clip made by a script has none, and the target is before the first frame.
            String* sceneName = scene;
            if (timeline && !sceneName && !timeline->scenes().empty())
                sceneName = utf8String(core, timeline->scenes()[size_t(sceneIndex)].name);
            navigate(clip, timeline ? labelFrame(toplevel, *timeline, text, sceneIndex, sceneName) : -1, playAfter);
            return;
        }
    }
    // Script numbers count from 1 within the scene: number 3 in a scene starting at 10 gives 10 +
    // 3 - 1 = 12. The sum is done in 64 bits because number may already be INT32_MAX.
    navigate(clip, int32_t(std::clamp<int64_t>(int64_t(base) + number - 1, INT32_MIN, INT32_MAX)), playAfter);
}

void MovieClipFrames::step(ScriptObject* clip, int32_t delta)
{
    // The step is taken on the whole timeline's index, so it can cross into a neighbouring scene.
    // The clip ends up stopped.
    navigate(clip, timelineFrame(clip) + delta, false);
}

void MovieClipFrames::stepScene(ScriptObject* clip, int32_t delta)
{
    movie::ScriptThread* timeline = timelineOf(clip);
    if (!timeline) {
        navigate(clip, 0, true);
        return;
    }
    int64_t scene = int64_t(sceneIndexOf(*timeline, timelineFrame(clip))) + delta;
    int64_t count = int64_t(std::max<size_t>(timeline->scenes().size(), 1));
    // Past the last scene (or before the first) the current one starts again.
    if (scene < 0 || scene >= count)
        scene -= delta;
    navigate(clip, sceneStart(*timeline, size_t(scene)), true);
}

void MovieClipFrames::navigate(ScriptObject* clip, int32_t target, bool playAfter)
{
    // A jump may run the new frame's script, which would nest inside the one still running, so the
    // target is stored until that script returns. A later call in the same script overwrites an
    // earlier one. The flag belongs to this clip, so a script of another clip moves it at once.
    if (m_events.field(clip, Field::ClipInFrameScript) == pondrak::trueAtom) {
        setIntField(clip, int(Field::ClipPendingFrame), target);
        m_events.setField(clip, Field::ClipPendingPlay, playAfter ? pondrak::trueAtom : pondrak::falseAtom);
        return;
    }
    jump(clip, target, playAfter);
}

// The timeline stops on the target, kept inside its frames, and plays on when asked; what the
// new frame placed is constructed, and the new frame's script runs at once.
void MovieClipFrames::jump(ScriptObject* clip, int32_t target, bool playAfter)
{
    int32_t last = std::max(totalFrames(clip) - 1, 0);
    target = std::clamp(target, 0, last);
    // The old position has to be read before the seek, since the test at the end uses it to tell
    // whether the frame changed.
    int32_t before = timelineFrame(clip);
    m_events.setField(clip, Field::ClipPlaying, playAfter ? pondrak::trueAtom : pondrak::falseAtom);
    if (movie::ScriptThread* timeline = timelineOf(clip)) {
        timeline->seekFrame(target);
        if (playAfter)
            timeline->play(false);
        m_events.host().constructPlacedObjects();
        // The position is read back after placed objects are constructed, so the frame recorded
        // and the script run belong to where the timeline really is. Recording it keeps
        // enterFrameWithScript() from reporting the frame again.
        target = timelineFrame(clip);
        setIntField(clip, int(Field::ClipScriptFrame), target);
    } else {
        setIntField(clip, int(Field::ClipCurrentFrame), target);
    }
    // Going to the frame the clip is already on does not run its script again. The script may
    // itself have stored a target, which leads back into jump().
    if (target != before && hasFrameScript(clip, target)) {
        runFrameScript(clip, target);
        applyPendingNavigation(clip);
    }
}

String* MovieClipFrames::currentLabel(ScriptObject* clip, bool atFrameOnly)
{
    movie::ScriptThread* timeline = timelineOf(clip);
    if (!timeline)
        return nullptr;
    uint32_t frame = uint32_t(timelineFrame(clip));
    const movie::FrameLabelRecord* found = nullptr;
    // found points into this vector, so the list has to stay alive until the name has been turned
    // into a script string.
    std::vector<movie::FrameLabelRecord> labels = labelsOf(*timeline, sceneIndexOf(*timeline, int32_t(frame)));
    int64_t start = sceneStart(*timeline, sceneIndexOf(*timeline, int32_t(frame)));
    for (const movie::FrameLabelRecord& label : labels) {
        // The first label of a frame stands for it.
        bool candidate = atFrameOnly ? label.frame == frame : (label.frame <= frame && label.frame >= start);
        // The strict comparison keeps the first of several labels on one frame while still moving
        // on to later frames. With labels at 0, 5 and 5, frame 7 yields the first one at 5, or
        // null when atFrameOnly is set.
        if (candidate && (!found || label.frame > found->frame))
            found = &label;
    }
    if (!found)
        return nullptr;
    return utf8String(m_events.core(), found->name);
}

ScriptObject* MovieClipFrames::newFrameLabel(const movie::FrameLabelRecord& label, int32_t start, ScriptObject* clip)
{
    // The null in slot zero is not included in the argument count of 2. The frame handed over is
    // relative to the scene: a label at 12 in a scene starting at 10 becomes 3.
    Atom argv[] = { pondrak::nullObjectAtom, utf8String(m_events.core(), label.name)->toAtom(),
        pondrak::AvmCore::intToAtom(int32_t(label.frame) - start + 1) };
    ScriptObject* made = objectOfAtom(m_events.apiClass(ApiClass::FrameLabel)->construct(2, argv));
    m_events.setField(made, Field::FrameLabelClip, clip ? clip->toAtom() : pondrak::nullObjectAtom);
    // The scene start is kept beside the relative frame so that isLabelEntered() can rebuild the
    // position on the whole timeline.
    m_events.setField(made, Field::FrameLabelOffset, pondrak::AvmCore::intToAtom(start));
    return made;
}

bool MovieClipFrames::isLabelEntered(ScriptObject* label)
{
    if (!m_events.isInstanceOf(label, ApiClass::FrameLabel))
        return false;
    pondrak::AvmCore* core = m_events.core();
    ScriptObject* clip = m_events.objectField(label, Field::FrameLabelClip);
    int32_t current = clip && timelineOf(clip) ? timelineFrame(clip) : 0;
    int32_t frame = core->atomToInt32(m_events.field(label, Field::FrameLabelFrame));
    int32_t offset = core->atomToInt32(m_events.field(label, Field::FrameLabelOffset));
    // The relative frame already counts from 1, so the zero-based position needs the added 1:
    // frame 3 with offset 10 matches timeline frame 12, as both sides are 13.
    return frame + offset == current + 1;
}

ScriptObject* MovieClipFrames::newScene(
    pondrak::Toplevel* toplevel, movie::ScriptThread& timeline, size_t scene, ScriptObject* clip)
{
    pondrak::AvmCore* core = m_events.core();
    // The index may be 0 on a timeline without scenes; the scene then covers the whole timeline
    // and its labels.
    int32_t start = sceneStart(timeline, scene);
    auto* labels = pondrak::ArrayObject::create(toplevel->builtinClass(pondrak::BuiltinClassId::Array), 0);
    for (const movie::FrameLabelRecord& label : labelsOf(timeline, scene))
        labels->append(newFrameLabel(label, start, clip)->toAtom());
    String* name = scene < timeline.scenes().size() ? utf8String(core, timeline.scenes()[scene].name)
                                                     : core->newStringLatin1("");
    Atom argv[] = { pondrak::nullObjectAtom, name->toAtom(),
        labels->toAtom(), pondrak::AvmCore::intToAtom(sceneFrameCount(timeline, scene)) };
    return objectOfAtom(m_events.apiClass(ApiClass::Scene)->construct(3, argv));
}

pondrak::ArrayObject* MovieClipFrames::currentLabels(pondrak::Toplevel* toplevel, ScriptObject* clip)
{
    auto* labels = pondrak::ArrayObject::create(toplevel->builtinClass(pondrak::BuiltinClassId::Array), 0);
    movie::ScriptThread* timeline = timelineOf(clip);
    if (!timeline)
        return labels;
    size_t scene = sceneIndexOf(*timeline, timelineFrame(clip));
    int32_t start = sceneStart(*timeline, scene);
    for (const movie::FrameLabelRecord& label : labelsOf(*timeline, scene))
        labels->append(newFrameLabel(label, start, clip)->toAtom());
    return labels;
}

pondrak::ArrayObject* MovieClipFrames::scenes(pondrak::Toplevel* toplevel, ScriptObject* clip)
{
    auto* scenes = pondrak::ArrayObject::create(toplevel->builtinClass(pondrak::BuiltinClassId::Array), 0);
    movie::ScriptThread* timeline = timelineOf(clip);
    if (!timeline) {
        scenes->append(currentScene(toplevel, clip)->toAtom());
        return scenes;
    }
    // A timeline without scene data still yields one scene, so the array is not empty.
    size_t count = std::max<size_t>(timeline->scenes().size(), 1);
    for (size_t i = 0; i < count; ++i)
        scenes->append(newScene(toplevel, *timeline, i, clip)->toAtom());
    return scenes;
}

ScriptObject* MovieClipFrames::currentScene(pondrak::Toplevel* toplevel, ScriptObject* clip)
{
    if (movie::ScriptThread* timeline = timelineOf(clip))
        return newScene(toplevel, *timeline, sceneIndexOf(*timeline, timelineFrame(clip)), clip);
    // A clip made by a script: one scene without a name or labels.
    pondrak::AvmCore* core = m_events.core();
    Atom argv[] = { pondrak::nullObjectAtom, core->newStringLatin1("")->toAtom(),
        pondrak::ArrayObject::create(toplevel->builtinClass(pondrak::BuiltinClassId::Array), 0)->toAtom(),
        pondrak::AvmCore::intToAtom(totalFrames(clip)) };
    return objectOfAtom(m_events.apiClass(ApiClass::Scene)->construct(3, argv));
}

void MovieClipFrames::addFrameScript(pondrak::Toplevel* toplevel, ScriptObject* clip, Atom* pairs, uint32_t count)
{
    pondrak::AvmCore* core = m_events.core();
    // Arguments must come as frame and function pairs. Three of them raise the error with the
    // values 3 and 4.
    if (count < 2 || count % 2)
        toplevel->throwArgumentError(player::kTooFewArgumentsError, core->uintToString(count), core->uintToString(count + 1));
    auto* table = static_cast<pondrak::ArrayObject*>(m_events.objectField(clip, Field::ClipFrameScripts));
    if (!table) {
        table = pondrak::ArrayObject::create(toplevel->builtinClass(pondrak::BuiltinClassId::Array), 0);
        m_events.setField(clip, Field::ClipFrameScripts, table->toAtom());
    }
    for (uint32_t i = 0; i < count; i += 2) {
        // These frame numbers are zero-based over the whole timeline, unlike those gotoFrame()
        // takes. A later pair for the same frame replaces the earlier function.
        int32_t frame = core->atomToInt32(pairs[i]);
        // A negative frame never runs: nothing is kept for it.
        if (frame >= 0)
            table->setUintProperty(uint32_t(frame), pairs[i + 1]);
    }
    // The clip may already be standing on a frame that now has a script, so it is queued for
    // runQueuedFrameScripts() instead of being run from inside this call.
    if (hasFrameScript(clip, timelineFrame(clip)))
        m_events.queueFrameScript(clip);
}

bool MovieClipFrames::hasFrameScript(ScriptObject* clip, int32_t frame)
{
    auto* table = static_cast<pondrak::ArrayObject*>(m_events.objectField(clip, Field::ClipFrameScripts));
    // The sign is tested before the cast, because a negative frame would turn into a huge index.
    // An entry that holds no object counts as no script.
    return frame >= 0 && table && objectOfAtom(table->getUintProperty(uint32_t(frame)));
}

void MovieClipFrames::runFrameScript(ScriptObject* clip, int32_t frame)
{
    if (!hasFrameScript(clip, frame))
        return;
    auto* table = static_cast<pondrak::ArrayObject*>(m_events.objectField(clip, Field::ClipFrameScripts));
    ScriptObject* script = objectOfAtom(table->getUintProperty(uint32_t(frame)));
    EventTelemetrySpan span(m_events.host(), ".as.runframescripts");
    // While this flag is set, navigate() stores targets for this clip instead of jumping. It must
    // be cleared once the call returns, or later navigation would only be stored.
    m_events.setField(clip, Field::ClipInFrameScript, pondrak::trueAtom);
    // A call that reports failure stops the clip. stop() does not go through navigate(), so it
    // takes effect although the flag is still set.
    if (!m_events.host().callFunction(script))
        stop(clip);
    m_events.setField(clip, Field::ClipInFrameScript, pondrak::falseAtom);
}

void MovieClipFrames::applyPendingNavigation(ScriptObject* clip)
{
    int32_t target = intField(clip, int(Field::ClipPendingFrame));
    if (target == -1)
        return;
    // The field is cleared before the jump because the new frame's script may store another
    // target. Clearing it afterwards would lose that one, and the nested call would find the old
    // target again.
    setIntField(clip, int(Field::ClipPendingFrame), -1);
    jump(clip, target, m_events.field(clip, Field::ClipPendingPlay) == pondrak::trueAtom);
}

void MovieClipFrames::runQueuedFrameScripts()
{
    EventSystem::PinnedObjects clips = m_events.takeQueuedFrameScripts();
    for (uint32_t i = 0; i < clips.count; ++i) {
        // The frame is read when the clip's turn comes, not when it was queued, so a clip moved by
        // an earlier script in this loop runs the script of the frame it is on now.
        runFrameScript(clips.objects[i], timelineFrame(clips.objects[i]));
        applyPendingNavigation(clips.objects[i]);
    }
    // The objects stay pinned through the whole loop, since the scripts run in it can drop other
    // references to them.
    m_events.unpin(clips);
}

} // namespace api::display
