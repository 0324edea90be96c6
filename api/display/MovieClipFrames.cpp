#include "api/display/MovieClipFrames.h"

#include "api/display/EventHost.h"
#include "api/display/EventSystem.h"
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

constexpr int32_t kTooFewArguments = 2001;
constexpr int32_t kSceneNotFound = 2108;

// A decimal integer with optional white space around it and one leading sign; false for
// anything else.
bool parseFrameNumber(String* text, int32_t& number)
{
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

} // namespace

int32_t MovieClipFrames::intField(ScriptObject* clip, int field)
{
    return m_events.core()->atomToInt32(m_events.field(clip, Field(field)));
}

void MovieClipFrames::setIntField(ScriptObject* clip, int field, int32_t value)
{
    m_events.setField(clip, Field(field), pondrak::AvmCore::intToAtom(value));
}

void MovieClipFrames::initClip(ScriptObject* clip)
{
    setIntField(clip, int(Field::ClipCurrentFrame), 0);
    setIntField(clip, int(Field::ClipTotalFrames), 1);
    setIntField(clip, int(Field::ClipPendingFrame), -1);
    m_events.setField(clip, Field::ClipPlaying, pondrak::falseAtom);
    m_events.setField(clip, Field::ClipInFrameScript, pondrak::falseAtom);
}

int32_t MovieClipFrames::currentFrame(ScriptObject* clip)
{
    return intField(clip, int(Field::ClipCurrentFrame)) + 1;
}

int32_t MovieClipFrames::totalFrames(ScriptObject* clip)
{
    return intField(clip, int(Field::ClipTotalFrames));
}

bool MovieClipFrames::isPlaying(ScriptObject* clip)
{
    return totalFrames(clip) > 1 && m_events.field(clip, Field::ClipPlaying) == pondrak::trueAtom;
}

void MovieClipFrames::play(ScriptObject* clip)
{
    m_events.setField(clip, Field::ClipPlaying, pondrak::trueAtom);
}

void MovieClipFrames::stop(ScriptObject* clip)
{
    m_events.setField(clip, Field::ClipPlaying, pondrak::falseAtom);
}

void MovieClipFrames::gotoFrame(pondrak::Toplevel* toplevel, ScriptObject* clip, Atom frame, String* scene,
    bool playAfter)
{
    // A clip made by a script has no scene data: any scene name is unknown.
    if (scene)
        toplevel->throwArgumentError(kSceneNotFound, scene);
    int32_t number = 0;
    pondrak::AvmCore* core = m_events.core();
    if (pondrak::atomKind(frame) == pondrak::kIntptrType) {
        number = core->atomToInt32(frame);
    } else if (!parseFrameNumber(core->atomToString(frame), number)) {
        // A label: a clip without labels finds none, and the target is before the first frame.
        navigate(clip, -1, playAfter);
        return;
    }
    navigate(clip, number - 1, playAfter);
}

void MovieClipFrames::step(ScriptObject* clip, int32_t delta)
{
    navigate(clip, intField(clip, int(Field::ClipCurrentFrame)) + delta, false);
}

void MovieClipFrames::navigate(ScriptObject* clip, int32_t target, bool playAfter)
{
    if (m_events.field(clip, Field::ClipInFrameScript) == pondrak::trueAtom) {
        setIntField(clip, int(Field::ClipPendingFrame), target);
        m_events.setField(clip, Field::ClipPendingPlay, playAfter ? pondrak::trueAtom : pondrak::falseAtom);
        return;
    }
    jump(clip, target, playAfter);
}

// The timeline stops on the target, kept inside its frames, and plays on when asked; a new
// frame's script runs at once.
void MovieClipFrames::jump(ScriptObject* clip, int32_t target, bool playAfter)
{
    int32_t last = std::max(totalFrames(clip) - 1, 0);
    target = std::clamp(target, 0, last);
    int32_t before = intField(clip, int(Field::ClipCurrentFrame));
    setIntField(clip, int(Field::ClipCurrentFrame), target);
    m_events.setField(clip, Field::ClipPlaying, playAfter ? pondrak::trueAtom : pondrak::falseAtom);
    if (target != before && hasFrameScript(clip, target)) {
        runFrameScript(clip, target);
        applyPendingNavigation(clip);
    }
}

void MovieClipFrames::addFrameScript(pondrak::Toplevel* toplevel, ScriptObject* clip, Atom* pairs, uint32_t count)
{
    pondrak::AvmCore* core = m_events.core();
    if (count < 2 || count % 2)
        toplevel->throwArgumentError(kTooFewArguments, core->uintToString(count), core->uintToString(count + 1));
    auto* table = static_cast<pondrak::ArrayObject*>(m_events.objectField(clip, Field::ClipFrameScripts));
    if (!table) {
        table = pondrak::ArrayObject::create(toplevel->builtinClass(pondrak::BuiltinClassId::Array), 0);
        m_events.setField(clip, Field::ClipFrameScripts, table->toAtom());
    }
    for (uint32_t i = 0; i < count; i += 2) {
        int32_t frame = core->atomToInt32(pairs[i]);
        // A negative frame never runs: nothing is kept for it.
        if (frame >= 0)
            table->setUintProperty(uint32_t(frame), pairs[i + 1]);
    }
    if (hasFrameScript(clip, intField(clip, int(Field::ClipCurrentFrame))))
        m_events.queueFrameScript(clip);
}

bool MovieClipFrames::hasFrameScript(ScriptObject* clip, int32_t frame)
{
    auto* table = static_cast<pondrak::ArrayObject*>(m_events.objectField(clip, Field::ClipFrameScripts));
    return frame >= 0 && table && objectOfAtom(table->getUintProperty(uint32_t(frame)));
}

void MovieClipFrames::runFrameScript(ScriptObject* clip, int32_t frame)
{
    if (!hasFrameScript(clip, frame))
        return;
    auto* table = static_cast<pondrak::ArrayObject*>(m_events.objectField(clip, Field::ClipFrameScripts));
    ScriptObject* script = objectOfAtom(table->getUintProperty(uint32_t(frame)));
    m_events.setField(clip, Field::ClipInFrameScript, pondrak::trueAtom);
    if (!m_events.host().callFunction(script))
        stop(clip);
    m_events.setField(clip, Field::ClipInFrameScript, pondrak::falseAtom);
}

void MovieClipFrames::applyPendingNavigation(ScriptObject* clip)
{
    int32_t target = intField(clip, int(Field::ClipPendingFrame));
    if (target == -1)
        return;
    setIntField(clip, int(Field::ClipPendingFrame), -1);
    jump(clip, target, m_events.field(clip, Field::ClipPendingPlay) == pondrak::trueAtom);
}

void MovieClipFrames::runQueuedFrameScripts()
{
    EventSystem::PinnedObjects clips = m_events.takeQueuedFrameScripts();
    for (uint32_t i = 0; i < clips.count; ++i) {
        runFrameScript(clips.objects[i], intField(clips.objects[i], int(Field::ClipCurrentFrame)));
        applyPendingNavigation(clips.objects[i]);
    }
    m_events.unpin(clips);
}

} // namespace api::display
