#pragma once

#include "gc/EnterFrame.h"
#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "vm/core/Traits.h"
#include "vm/core/tests/CoreFixture.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace pondrak::test {

// A core entered the way the player enters it: an entry frame whose current collector is
// the core's, so that the members of compiled code find the running core.
class ExecCoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!grumel::GCHeap::instance())
            grumel::GCHeap::init();
        entry = std::make_unique<grumel::EnterFrame>();
        gc = std::make_unique<grumel::GC>(grumel::GCHeap::instance());
        scope = std::make_unique<grumel::GCEnterScope>(gc.get());
        entry->setCurrentGC(gc.get());
        core = new testing::TestAvmCore(gc.get(), 0);
    }
    void TearDown() override
    {
        delete core;
        scope.reset();
        gc.reset();
        entry.reset();
    }

    Traits* type(const char* name, Traits* base = nullptr, uint8_t builtin = BUILTIN_none)
    {
        String* interned = core->internStringLatin1(name);
        types.push_back(std::make_unique<Traits>(interned, core->publicNamespace(), base, builtin));
        return types.back().get();
    }
    Atom instance(Traits* of) { return (new (gc.get()) testing::TestObject(of, undefinedAtom, nullptr))->toAtom(); }
    Atom string(const char* text) { return core->newStringLatin1(text)->toAtom(); }

    std::unique_ptr<grumel::EnterFrame> entry;
    std::unique_ptr<grumel::GC> gc;
    std::unique_ptr<grumel::GCEnterScope> scope;
    testing::TestAvmCore* core { nullptr };
    std::deque<std::unique_ptr<Traits>> types;
};

} // namespace pondrak::test
