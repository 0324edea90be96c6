#pragma once

// The native half of ShaderJob and the player's queue of running jobs. A started job holds a
// program, its output buffer and counters (glimt::bitmap::ShaderJobWork) that the queue's worker
// threads fill in bands; the queue, polled by the player's idle step, copies each finished
// buffer into its target on the player's thread and dispatches "complete", in the order the
// jobs were started.

#include "bitmap/ShaderJobs.h"
#include "gc/GCRootedMember.h"
#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

#include <deque>
#include <memory>

namespace player {

class PlayerAvmCore;

// Whether a Shader script object has data with bytecode.
bool hasShaderByteCode(pondrak::ScriptObject* shader);
// The program of a Shader's bytecode (`mode` 1 for jobs and filters, 0 for blend shaders, the
// shader's precision): none unless a compiler is installed (glimt::bitmap::compileShaderProgram),
// and none for a program that runs nothing.
std::shared_ptr<const glimt::bitmap::ShaderProgram> compiledShaderProgram(
    PlayerAvmCore& core, pondrak::ScriptObject* shader, int mode);

class ShaderJobClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

class ShaderJobObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;

    // What a started job fills; the object itself is kept in a private field.
    enum class Target { None, Bitmap, Bytes, Numbers };

    int32_t get_width();
    void set_width(int32_t value);
    int32_t get_height();
    void set_height(int32_t value);
    // Rows done over the effective height: NaN before a start (0 of 0).
    double get_progress();
    void start(bool waitForCompletion);
    void cancel();

    // On the player's thread, once every band is done: copies the result into the target and,
    // when `dispatch` and someone listens, dispatches "complete" with it.
    void complete(bool dispatch);

private:
    void fillTarget(const glimt::bitmap::ShaderJobWork& work, bool dispatch);

    int32_t m_width { 0 };
    int32_t m_height { 0 };
    int32_t m_effectiveHeight { 0 };
    bool m_started { false };
    bool m_cancelled { false };
    Target m_target { Target::None };
    std::shared_ptr<glimt::bitmap::ShaderJobWork> m_work;
};

class ShaderJobQueue {
public:
    explicit ShaderJobQueue(PlayerAvmCore& core);
    ~ShaderJobQueue();
    ShaderJobQueue(const ShaderJobQueue&) = delete;
    ShaderJobQueue& operator=(const ShaderJobQueue&) = delete;

    // Keeps the job alive until it is handed back and lets the workers run its bands.
    void add(ShaderJobObject& job, std::shared_ptr<glimt::bitmap::ShaderJobWork> work);
    // The idle step: completes the finished jobs at the head, with events.
    void poll();
    // Waits for every job and completes them all, without events.
    void finishAll();

private:
    struct Running {
        std::shared_ptr<glimt::bitmap::ShaderJobWork> work;
        std::unique_ptr<grumel::GCRootedMember<ShaderJobObject>> job;
    };
    void handBack(const std::shared_ptr<glimt::bitmap::ShaderJobWork>& work, bool dispatch);

    PlayerAvmCore& m_core;
    glimt::bitmap::ShaderJobManager m_manager;
    std::deque<Running> m_running;
};

} // namespace player
