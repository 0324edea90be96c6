#pragma once

#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "tests/support/CoreFixture.h"
#include "vm/core/AvmCore.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace pondrak::testing {

// A core of its own for each test of the interpreter's value operations.
class InterpreterCoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!grumel::GCHeap::instance())
            grumel::GCHeap::init();
        gc = std::make_unique<grumel::GC>(grumel::GCHeap::instance());
        scope = std::make_unique<grumel::GCEnterScope>(gc.get());
        core = new TestAvmCore(gc.get(), 0);
    }

    void TearDown() override
    {
        delete core;
        scope.reset();
        gc.reset();
    }

    // A double atom even for values an integer atom could hold.
    Atom doubleAtom(double value)
    {
        auto* cell = static_cast<double*>(gc->alloc(sizeof(double), 0));
        *cell = value;
        return reinterpret_cast<Atom>(cell) | kDoubleType;
    }

    std::string textOf(Atom atom)
    {
        StackUTF8String copy(core->atomToString(atom));
        return std::string(copy.c_str(), size_t(copy.length()));
    }

    std::unique_ptr<grumel::GC> gc;
    std::unique_ptr<grumel::GCEnterScope> scope;
    TestAvmCore* core { nullptr };
};

} // namespace pondrak::testing
