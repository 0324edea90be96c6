/*
 * Carries a shader job from a script's start call to its filled target. ShaderJobObject::start
 * checks the shader and target, compiles the program, allocates a work with its own output buffer
 * and gives it to ShaderJobQueue. The queue's poll or finishAll hands finished work back through
 * handBack, and complete then copies the buffer into the bitmap, byte array or number vector. Job
 * and queue share the work by counted pointer, and the queue roots the job until it is handed
 * back. Only work handed back by poll ends in a "complete" event.
 */
#include "player/library/display/ShaderJobObject.h"

#include "api/display/BitmapDataObject.h"
#include "api/display/EventSystem.h"
#include "bitmap/Canvas.h"
#include "player/library/app/AppSupport.h"
#include "player/library/net/ResponderObject.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/MathUtils.h"
#include "vm/core/Toplevel.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Serialization/NativeInstance.h"
#include "vm/library/Vector/VectorNatives.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace player {

using glimt::bitmap::ShaderJobOutput;
using glimt::bitmap::ShaderJobWork;
using pondrak::privateField;
using pondrak::setPrivateField;

namespace {

// Programs raise to a power as scripts do.
const glimt::bitmap::ShaderHost kScriptMath { &pondrak::MathUtils::pow };

// Subclasses of the number vector pass too, and null gives false. fillTarget relies on this answer
// when it casts the target without a check.
bool isNumberVector(pondrak::ScriptObject* object, pondrak::Toplevel* toplevel)
{
    pondrak::ClassClosure* numbers = toplevel->builtinClass(pondrak::BuiltinClassId::VectorDouble);
    return object && object->traits()->isSubtypeOf(numbers->instanceTraits());
}

} // namespace

namespace {

// Follows shader to _data to _byteCode and gives null as soon as one link is missing, so callers
// need only one test.
pondrak::ByteArrayObject* byteCodeOf(pondrak::ScriptObject* shader)
{
    pondrak::ScriptObject* data = shader ? api::display::objectOfAtom(privateField(shader, "_data")) : nullptr;
    return data ? dynamic_cast<pondrak::ByteArrayObject*>(api::display::objectOfAtom(privateField(data, "_byteCode")))
                : nullptr;
}

} // namespace

// Tells only that bytecode is present; compiledShaderProgram can still return null for it.
bool hasShaderByteCode(pondrak::ScriptObject* shader)
{
    return byteCodeOf(shader) != nullptr;
}

// Null stands for three cases alike: no bytecode, bytecode that yields no program, and a program
// that is empty. Callers can therefore run whatever is not null.
std::shared_ptr<const glimt::bitmap::ShaderProgram> compiledShaderProgram(
    PlayerAvmCore& core, pondrak::ScriptObject* shader, int mode)
{
    pondrak::ByteArrayObject* bytes = byteCodeOf(shader);
    if (!bytes)
        return nullptr;
    int precision = int(core.atomToNumber(privateField(shader, "_precision")));
    auto program = glimt::bitmap::compileShaderProgram(bytes->store().data(), bytes->store().length(), mode, precision);
    return program && !program->isEmpty() ? program : nullptr;
}

pondrak::ClassClosure* ShaderJobClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<ShaderJobClass, ShaderJobObject>(cvtable);
}

// The requested size; a bitmap target uses its own.
int32_t ShaderJobObject::get_width()
{
    return m_width;
}

// Not checked here: start refuses a size of 0 or less unless the target is a bitmap. A change
// after start does not reach the running work, which got its size at creation.
void ShaderJobObject::set_width(int32_t value)
{
    m_width = value;
}

int32_t ShaderJobObject::get_height()
{
    return m_height;
}

void ShaderJobObject::set_height(int32_t value)
{
    m_height = value;
}

// The share of rows done: 25 rows of 100 give 0.25. It is NaN while the effective height is 0, and
// 1 once complete has taken the work away.
double ShaderJobObject::get_progress()
{
    if (m_effectiveHeight == 0)
        return std::numeric_limits<double>::quiet_NaN();
    double rows = m_work ? double(m_work->rowsDone()) : double(m_effectiveHeight);
    return rows / double(m_effectiveHeight);
}

// A cancel before start is remembered, and start passes it on to the new work. The job is not
// taken out of the queue here; handBack drops it, with no target filled and no event.
void ShaderJobObject::cancel()
{
    m_cancelled = true;
    if (m_work)
        m_work->cancel();
}

void ShaderJobObject::start(bool waitForCompletion)
{
    auto* core = static_cast<PlayerAvmCore*>(this->core());
    pondrak::Toplevel* toplevel = core->toplevel();
    // complete does not clear this flag, so a job runs once. The flag is set only after the checks
    // and the allocation, so a start they refuse can be tried again.
    if (m_started)
        toplevel->throwArgumentError(kShaderJobRunningError);
    pondrak::ScriptObject* shader = api::display::objectOfAtom(privateField(this, "_shader"));
    if (!shader)
        toplevel->throwNullArgumentError("shader");
    pondrak::ScriptObject* data = api::display::objectOfAtom(privateField(shader, "_data"));
    if (!data)
        toplevel->throwArgumentError(kShaderNoByteCodeError);
    pondrak::Atom targetAtom = privateField(this, "_target");
    if (pondrak::isNullOrUndefined(targetAtom))
        toplevel->throwNullArgumentError("target");
    pondrak::ScriptObject* target = api::display::objectOfAtom(targetAtom);
    auto* bitmap = dynamic_cast<api::display::BitmapDataObject*>(target);
    // The kind chosen here is kept in m_target, and fillTarget casts the target by it.
    Target kind = bitmap ? Target::Bitmap
        : dynamic_cast<pondrak::ByteArrayObject*>(target) ? Target::Bytes
        : isNumberVector(target, toplevel)               ? Target::Numbers
                                                         : Target::None;
    if (kind == Target::None)
        toplevel->throwArgumentError(pondrak::kInvalidParameterError);

    int32_t width = m_width, height = m_height;
    if (kind == Target::Bitmap) {
        if (!bitmap->valid() || bitmap->canvas()->getRowBytes() <= 0)
            toplevel->throwArgumentError(pondrak::kInvalidParameterError);
        // A job asked for 10 by 10 on a 200 by 50 bitmap runs at 200 by 50, while get_width still
        // answers 10.
        width = bitmap->width();
        height = bitmap->height();
    } else if (width <= 0 || height <= 0) {
        toplevel->throwArgumentError(pondrak::kInvalidParameterError);
    }
    // Without a program (or with one that runs nothing) there is nothing to run: refused before
    // anything is queued. Nothing
    // below throws while a counted program is held, but the failed allocation, after letting go.
    auto program = compiledShaderProgram(*core, shader, 1);
    if (!program)
        toplevel->throwArgumentError(pondrak::kInvalidParameterError);
    // Bitmap work takes over the canvas's row length so that rows can be copied whole. The channel
    // count must be read before the program is moved into the work below.
    uint32_t stride = kind == Target::Bitmap ? uint32_t(bitmap->canvas()->getRowBytes())
                                             : ShaderJobWork::floatStride(program->outputChannels(), width);
    auto work = std::make_shared<ShaderJobWork>(std::move(program), glimt::bitmap::ShaderTextureTable {}, &kScriptMath,
        kind == Target::Bitmap ? ShaderJobOutput::Pixels : ShaderJobOutput::Floats, width, height, stride);
    if (!work->allocate()) {
        work.reset();
        toplevel->throwError(pondrak::kOutOfMemoryError);
    }
    // From here the target is held by _output, where fillTarget looks for it, and the job's
    // _target reads null.
    setPrivateField(this, "_output", targetAtom);
    setPrivateField(this, "_target", pondrak::nullObjectAtom);
    m_target = kind;
    m_effectiveHeight = height;
    m_started = true;
    if (m_cancelled)
        work->cancel();
    // Must be set before the queue is asked to finish, because complete takes the work from this
    // field.
    m_work = work;
    ShaderJobQueue& queue = core->shaderJobs();
    queue.add(*this, std::move(work));
    if (waitForCompletion)
        queue.finishAll();
}

void ShaderJobObject::complete(bool dispatch)
{
    // Taking the work out first makes get_progress read 1 for listeners that run during the fill.
    std::shared_ptr<ShaderJobWork> work = std::move(m_work);
    m_work.reset();
    // Filling a script's byte array or vector may throw (a length it cannot take): reported as
    // uncaught, like what a listener throws.
    auto* core = static_cast<PlayerAvmCore*>(this->core());
    runReportingUncaught(*core, [&] { fillTarget(*work, dispatch); });
    // Reached after a failed fill too, as the error has been reported by then.
    work->releaseBuffer();
}

// Copies the finished buffer into the target by its kind. The event carries the target in one of
// three slots (bitmap, byte array, vector) and null in the other two.
void ShaderJobObject::fillTarget(const ShaderJobWork& work, bool dispatch)
{
    pondrak::Atom output = privateField(this, "_output");
    pondrak::ScriptObject* target = api::display::objectOfAtom(output);
    pondrak::Atom eventArguments[3] = { pondrak::nullObjectAtom, pondrak::nullObjectAtom, pondrak::nullObjectAtom };
    const int width = work.width(), height = work.height(), channels = work.channels();
    if (m_target == Target::Bitmap) {
        auto* bitmap = static_cast<api::display::BitmapDataObject*>(target);
        glimt::bitmap::MemoryCanvas* canvas = bitmap->valid() ? bitmap->canvas() : nullptr;
        // A bitmap disposed of while the job ran ends the job quietly, with no copy and no event.
        if (!canvas || canvas->getRowBytes() <= 0)
            return;
        canvas->lock(nullptr);
        if (uint8_t* bits = canvas->getBits()) {
            // Each side steps by its own row length, and the shorter one limits the copy: with a
            // stride of 800 and canvas rows of 400 bytes, 400 are copied per row.
            size_t rowBytes = std::min<size_t>(work.stride(), size_t(canvas->getRowBytes()));
            for (int y = 0; y < std::min(height, bitmap->height()); ++y)
                std::memcpy(bits + size_t(y) * canvas->getRowBytes(), work.buffer() + size_t(y) * work.stride(), rowBytes);
        }
        canvas->unlock(0);
        bitmap->changed();
        eventArguments[0] = output;
    } else if (m_target == Target::Bytes) {
        auto* bytes = static_cast<pondrak::ByteArrayObject*>(target);
        // Four bytes per float, packed without gaps: 10 by 2 with 3 channels makes 240 bytes. The
        // position starts at 0 for the writes and returns there so that a script reads from the
        // beginning.
        bytes->set_length(uint32_t(height * channels * width * 4));
        bytes->set_position(0);
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const float*>(work.buffer() + size_t(y) * work.stride());
            for (int i = 0; i < channels * width; ++i)
                bytes->writeFloat(row[i]);
        }
        bytes->set_position(0);
        eventArguments[1] = output;
    } else if (m_target == Target::Numbers) {
        auto* numbers = static_cast<pondrak::DoubleVectorObject*>(target);
        // One element per channel value, row after row: at width 10 with 3 channels, the second
        // row starts at index 30.
        numbers->set_length(uint32_t(height * channels * width));
        uint32_t index = 0;
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const float*>(work.buffer() + size_t(y) * work.stride());
            for (int i = 0; i < channels * width; ++i)
                numbers->setUintProperty(index++, this->core()->doubleToAtom(row[i]));
        }
        eventArguments[2] = output;
    }
    if (!dispatch)
        return;
    auto* core = static_cast<PlayerAvmCore*>(this->core());
    api::display::EventSystem& events = core->events();
    pondrak::String* type = core->internStringLatin1("complete");
    // The event object is built only when someone listens.
    if (!events.hasListener(this, type))
        return;
    pondrak::ScriptObject* event
        = events.newEventFor(this, type, false, false, api::display::ApiClass::ShaderEvent, eventArguments, 3);
    events.dispatchEvent(this, event);
}

ShaderJobQueue::ShaderJobQueue(PlayerAvmCore& core)
    : m_core(core)
{
}

// The destructor body runs before the members go, so the manager is shut down while the list of
// running jobs and their roots still exist.
ShaderJobQueue::~ShaderJobQueue()
{
    m_manager.shutdown();
}

// The root keeps the job from being collected while it runs, even if the script drops it. The
// entry is listed before the manager gets the work, so handBack can find it.
void ShaderJobQueue::add(ShaderJobObject& job, std::shared_ptr<ShaderJobWork> work)
{
    Running running { work, std::make_unique<grumel::GCRootedMember<ShaderJobObject>>(m_core.gc()) };
    *running.job = &job;
    m_running.push_back(std::move(running));
    m_manager.add(std::move(work));
}

void ShaderJobQueue::poll()
{
    m_manager.poll([this](const auto& work) { handBack(work, true); });
}

// Hands work back with dispatch off, so targets are filled but no "complete" event is sent, unlike
// poll.
void ShaderJobQueue::finishAll()
{
    m_manager.finishAll([this](const auto& work) { handBack(work, false); });
}

// Jobs come back in the order they were added, so the one handed back is at the head.
void ShaderJobQueue::handBack(const std::shared_ptr<ShaderJobWork>& work, bool dispatch)
{
    auto found = std::find_if(m_running.begin(), m_running.end(), [&](const Running& r) { return r.work == work; });
    if (found == m_running.end())
        return;
    // Kept on the stack while it completes: its root goes with the list entry.
    ShaderJobObject* job = found->job->get();
    // Erased before complete runs, since a listener may start another job and change the list,
    // which would invalidate the iterator.
    m_running.erase(found);
    if (work->isCancelled())
        return;
    job->complete(dispatch);
}

} // namespace player
