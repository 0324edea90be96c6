#pragma once

#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "vm/core/AtomWriteBarrier.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pondrak::testing {

// A core as a host would make it: interrupts and stack overflows throw the error
// message of their number, as the player's handlers raise their errors.
class TestAvmCore : public AvmCore {
public:
    TestAvmCore(grumel::GC* gc, int32_t series)
        : AvmCore(gc, series)
    {
    }

    int32_t getDefaultAPI() override { return defaultApiVersion; }
    void interrupt(Toplevel*, int32_t reason) override
    {
        deliveredInterrupts.push_back(reason);
        throwAtom(getErrorMessage(reason == ScriptTimeout ? 1502 : 1503)->toAtom());
    }
    void stackOverflow(Toplevel*) override
    {
        stackOverflows++;
        throwAtom(getErrorMessage(1023)->toAtom());
    }

    int32_t defaultApiVersion { kLatestApiVersion };
    std::vector<int32_t> deliveredInterrupts;
    int stackOverflows { 0 };
};

// A plain script object whose primitive value and string are given. Both are held with a
// count, so an object that outlives its caller's frame keeps them from the zero-count reap.
class TestObject : public ScriptObject {
public:
    TestObject(Traits* traits, Atom primitive, String* text)
        : ScriptObject(traits)
        , m_text(text)
    {
        atomWriteBarrierNoDecrement(grumel::collectorOf(this), this, &m_primitive, primitive);
    }
    ~TestObject() override { atomSlotClear(&m_primitive); }
    Atom defaultValue() override { return m_primitive; }
    String* toString() override { return m_text; }

private:
    Atom m_primitive { 0 };
    grumel::GCMember<String> m_text;
};

// A QName with the given URI and local name, each held with a count.
class TestQName : public QNameObject {
public:
    TestQName(Traits* traits, String* uri, String* localName)
        : QNameObject(traits)
        , m_uri(uri)
        , m_localName(localName)
    {
    }
    Atom defaultValue() override { return undefinedAtom; }
    String* toString() override { return m_localName; }
    String* uri() const override { return m_uri; }
    String* localName() const override { return m_localName; }

private:
    grumel::GCMember<String> m_uri;
    grumel::GCMember<String> m_localName;
};

class CoreTest : public ::testing::Test {
public:
    static std::string utf8(String* string);

protected:
    void SetUp() override { makeCore(0); }
    void TearDown() override;
    void makeCore(int32_t series);

    String* str(const char* text) { return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text)); }
    String* interned(const char* text) { return core->internStringUTF8(reinterpret_cast<const uint8_t*>(text), -1); }
    Atom strAtom(const char* text) { return str(text)->toAtom(); }
    std::string text(Atom atom) { return utf8(core->atomToString(atom)); }
    // A script object of type Object whose default value is primitive.
    Atom object(Atom primitive, const char* text = "[object Object]");

    std::unique_ptr<grumel::GC> gc;
    std::unique_ptr<grumel::GCEnterScope> scope;
    TestAvmCore* core { nullptr };
    Traits objectTraits { nullptr, nullptr, nullptr, BUILTIN_object };
    std::vector<std::unique_ptr<Traits>> traits;
};

} // namespace pondrak::testing
