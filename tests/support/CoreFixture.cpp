/*
 * Builds and tears down the collector, its entry scope and the core for CoreTest, releasing them
 * in reverse order so that the core is deleted while its collector is still entered.
 */
#include "tests/support/CoreFixture.h"

#include "gc/GCHeap.h"
#include "vm/core/StackString.h"

namespace pondrak::testing {

void CoreTest::makeCore(int32_t series)
{
    // SetUp has already made a core of series 0, so a test asking for another series replaces it
    // here. With null members this does nothing.
    TearDown();
    if (!grumel::GCHeap::instance())
        grumel::GCHeap::init();
    gc = std::make_unique<grumel::GC>(grumel::GCHeap::instance());
    scope = std::make_unique<grumel::GCEnterScope>(gc.get());
    core = new TestAvmCore(gc.get(), series);
}

void CoreTest::TearDown()
{
    delete core;
    core = nullptr;
    scope.reset();
    gc.reset();
}

std::string CoreTest::utf8(String* string)
{
    if (!string)
        return "<null>";
    StackUTF8String copy(string);
    return std::string(copy.c_str(), size_t(copy.length()));
}

Atom CoreTest::object(Atom primitive, const char* text)
{
    auto* object = new (gc.get()) TestObject(&objectTraits, primitive, str(text));
    return object->toAtom();
}

} // namespace pondrak::testing
