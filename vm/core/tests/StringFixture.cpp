/*
 * Sets up the least a string test needs: the heap, a collector with its scope entered, and a core
 * that prepares its strings on construction. Two helpers turn a string back into standard text for
 * comparison.
 */
#include "StringFixture.h"

#include "gc/GCHeap.h"
#include "vm/core/PrintWriter.h"

namespace pondrak::testing {

TestCore::TestCore(grumel::GC* gc)
    : StringCore(gc)
{
    initStrings();
}

String* TestCore::atomToString(Atom atom)
{
    // A string atom holding a null pointer falls through and reads as "null".
    if (atomKind(atom) == kStringType && atomPointer(atom))
        return static_cast<String*>(atomPointer(atom));
    return internConstantStringLatin1(atom == undefinedAtom ? "undefined" : "null");
}

void StringTest::SetUp()
{
    if (!grumel::GCHeap::instance())
        grumel::GCHeap::init();
    gc = std::make_unique<grumel::GC>(grumel::GCHeap::instance());
    scope = std::make_unique<grumel::GCEnterScope>(gc.get());
    core = std::make_unique<TestCore>(gc.get());
}

void StringTest::TearDown()
{
    // Reverse order of SetUp: core and scope were both made from gc, so gc goes last.
    core.reset();
    scope.reset();
    gc.reset();
}

std::u16string unitsOf(const String* string)
{
    std::u16string units;
    for (int32_t i = 0; i < string->length(); i++)
        units.push_back(char16_t(string->charAt(i)));
    return units;
}

std::string textOf(const String* string)
{
    StringBuilder builder(string->core());
    builder.writeString(string);
    return std::string(builder.text(), size_t(builder.length()));
}

} // namespace pondrak::testing
