#pragma once

#include <csetjmp>

namespace grumel {

class EnterFrame;
class GC;
class GCHeap;

// An object that holds a resource across a heap entry (a lock above all) and
// must release it when an out-of-memory abort unwinds the thread's entry frame.
class AbortUnwindObject {
public:
    AbortUnwindObject() = default;
    AbortUnwindObject(const AbortUnwindObject&) = delete;
    AbortUnwindObject& operator=(const AbortUnwindObject&) = delete;
    virtual ~AbortUnwindObject() = default;

    // Releases whatever the object holds; called during an abort.
    virtual void abortUnwind() = 0;

    EnterFrame* enterFrame() const { return m_frame; }

private:
    friend class EnterFrame;
    AbortUnwindObject* m_next { nullptr };
    AbortUnwindObject* m_previous { nullptr };
    EnterFrame* m_frame { nullptr };
};

// The record of a thread's entry into the runtime. The outermost frame of a
// thread registers with the heap; nested frames stay inert. An out-of-memory
// abort releases the registered objects and jumps to the outermost frame's
// jump buffer with the value 1.
//
// Construct it with the global heap entry lock held, after GCHeap::isEntryRefused
// said no, release the lock and call setjmp on jumpBuffer() before running
// anything that may abort. Nothing with a destructor may live between that
// setjmp and the code that aborts: a jump skips destructors.
class EnterFrame {
public:
    EnterFrame();
    ~EnterFrame();
    EnterFrame(const EnterFrame&) = delete;
    EnterFrame& operator=(const EnterFrame&) = delete;

    std::jmp_buf& jumpBuffer() { return m_jumpBuffer; }
    GCHeap* heap() const { return m_heap; }
    EnterFrame* previous() const { return m_previous; }

    GC* currentGC() const { return m_currentGC; }
    void setCurrentGC(GC* collector) { m_currentGC = collector; }

    void addAbortUnwindObject(AbortUnwindObject*);
    void removeAbortUnwindObject(AbortUnwindObject*);
    void unwindAbortObjects();
    bool hasAbortUnwindObjects() const { return m_abortUnwindList; }

    // The calling thread's registered frame, or null (no heap or no frame).
    static EnterFrame* current();

private:
    friend class GCHeap;

    std::jmp_buf m_jumpBuffer;
    GCHeap* m_heap { nullptr };
    GC* m_currentGC { nullptr };
    AbortUnwindObject* m_abortUnwindList { nullptr };
    EnterFrame* m_previous { nullptr };
};

enum class EntryResult {
    Refused, // no heap, or the heap has aborted and the thread was not inside
    Completed,
    Aborted, // an out-of-memory abort unwound to the frame
};

// The bare entry bracket: takes the global heap entry lock, refuses the entry
// when the heap says so, builds the thread's entry frame and runs the procedure
// inside it. The procedure must keep objects with destructors out of every
// frame that an abort may skip.
EntryResult callInEnterFrame(void (*procedure)(void*), void* data);

} // namespace grumel
