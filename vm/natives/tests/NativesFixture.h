#pragma once

#include "gc/GCRoot.h"
#include "tests/support/CoreFixture.h"
#include "vm/core/ApiVersions.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/Exception.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Traits.h"
#include "vm/library/Math/MathNatives.h"
#include "vm/library/NativeToplevel.h"

#include <csetjmp>
#include <map>
#include <memory>
#include <string>

namespace pondrak::testing {

// An error class whose instances are script objects of the class's own traits: they print
// their message and their primitive value is the error number.
class TestErrorClass : public ClassClosure {
public:
    explicit TestErrorClass(Traits* traits)
        : ClassClosure(nullptr)
        , m_traits(traits)
    {
    }
    Atom construct(int32_t argc, Atom* argv) override
    {
        String* message = static_cast<String*>(atomPointer(argv[1]));
        return (new (grumel::collectorOf(message)) TestObject(m_traits, argv[2], message))->toAtom();
    }

private:
    Traits* m_traits;
};

// A toplevel whose builtin classes are a Math class and an error class per class number.
class TestToplevel : public Toplevel {
public:
    explicit TestToplevel(AvmCore* core)
        : Toplevel(core)
        , m_keptRoot(core->gc(), m_kept, sizeof m_kept)
        , math(*kept(new (core->gc()) MathClass(this)))
    {
    }
    ClassClosure* builtinClass(BuiltinClassId id) override
    {
        if (id == BuiltinClassId::Math)
            return &math;
        auto& slot = m_errorClasses[id];
        if (!slot.traits) {
            slot.traits = std::make_unique<Traits>(nullptr, core()->publicNamespace(), nullptr, BUILTIN_error);
            slot.errorClass = new (core()->gc()) TestErrorClass(slot.traits.get());
            slot.errorClass->incrementRef();
            slot.root = std::make_unique<grumel::GCRoot>(core()->gc(), &slot.errorClass, sizeof(slot.errorClass));
        }
        return slot.errorClass;
    }
    // The class number of the class whose instance the value is, or -1.
    int32_t classOf(Atom value) const
    {
        if (atomKind(value) != kObjectType || value < 4)
            return -1;
        Traits* traits = static_cast<ScriptObject*>(atomPointer(value))->traits();
        for (const auto& [id, slot] : m_errorClasses) {
            if (slot.traits.get() == traits)
                return int32_t(id);
        }
        return -1;
    }

    // Keeps a class object alive while the toplevel lives, which is outside the collector's
    // heap.
    template <typename T> T* kept(T* classObject)
    {
        classObject->incrementRef();
        m_kept[m_keptCount++] = classObject;
        return classObject;
    }

private:
    ClassClosure* m_kept[16] {};
    size_t m_keptCount { 0 };
    grumel::GCRoot m_keptRoot;

public:
    MathClass& math;

private:
    struct ErrorClassSlot {
        std::unique_ptr<Traits> traits;
        TestErrorClass* errorClass { nullptr };
        // Keeps the class object alive: the table lives outside the collector's heap.
        std::unique_ptr<grumel::GCRoot> root;
    };
    std::map<BuiltinClassId, ErrorClassSlot> m_errorClasses;
};

// A debugger that lets messages carry their text and shows exceptions to nobody.
class SilentDebugger : public Debugger {
public:
    bool filterException(Exception*, bool) override { return false; }
};

// Runs what follows as content code with the given compatibility flags: a host frame
// with a code context at the head of the core's frame chain, removed again on exit.
class ContentScope : public CodeContext {
public:
    ContentScope(AvmCore* core, uint32_t flags)
        : m_core(core)
        , m_flags(flags)
    {
        m_frame.next = core->currentMethodFrame();
        m_frame.envOrCodeContext
            = reinterpret_cast<uintptr_t>(static_cast<CodeContext*>(this)) | MethodFrame::kCodeContextBit;
        core->setCurrentMethodFrame(&m_frame);
    }
    ~ContentScope() { m_core->setCurrentMethodFrame(m_frame.next); }
    int32_t apiVersion() const override { return kLatestApiVersion; }
    CompatibilityFlags* compatibilityFlags() const override { return const_cast<CompatibilityFlags*>(&m_flags); }

private:
    AvmCore* m_core;
    CompatibilityFlags m_flags;
    MethodFrame m_frame;
};

// What a native raised: the class number and message of the error, or nothing.
struct RaisedError {
    bool raised { false };
    int32_t classId { -1 };
    std::string message;
};

class NativesTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        toplevel = std::make_unique<TestToplevel>(core);
    }
    // The core's fixture calls this before it makes its core, too.
    void TearDown() override
    {
        if (core)
            core->setDebugger(nullptr);
        toplevel.reset();
        CoreTest::TearDown();
    }

    // Messages carry their text, as they do while a debugger is attached.
    void attachDebugger() { core->setDebugger(&m_debugger); }

    // Runs body under an exception frame. Nothing with a destructor may live in body.
    template <typename Body> RaisedError raised(Body body)
    {
        ExceptionFrame frame;
        frame.beginTry(core, ExceptionFrame::CatchAll);
        if (setjmp(frame.jumpBuffer) == 0) {
            body();
            frame.endTry();
            return {};
        }
        Atom thrown = core->pendingException()->atom;
        return { true, toplevel->classOf(thrown), text(thrown) };
    }

    std::unique_ptr<TestToplevel> toplevel;

private:
    SilentDebugger m_debugger;
};

} // namespace pondrak::testing
