// The generated glue of the sample block: descriptor, native tables, argument thunks, and the
// compiled methods written by hand below (a missing one would fail to link).

#include "abc/toolsample.h"
#include "tools/tests/cpp/SampleNatives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>

// The sample classes are not standard-layout; their offsets are still fixed by the compiler.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

using pondrak::Atom;
using pondrak::MethodEnv;
namespace sample = pondrak::toolsample;

namespace {

// Distinct fake pointers stand for pool constants; the tests only compare them.
alignas(8) char fakeStrings[64];
// Kept apart from fakeStrings so that a string and a namespace handed out by the hooks below can
// never compare equal.
alignas(8) char fakeNamespaces[64];
// Starts at 0, so a nonzero value after a call shows that the thunk asked the hook for a pool
// default. Nothing resets it between tests.
uint32_t lastStringIndex = 0;
uint32_t lastNamespaceIndex = 0;

// Number arguments travel as the raw bits of the double, without a tag. Copying the bytes keeps
// them exact where a cast would convert the value; Atom has to be as wide as a double.
Atom fromDouble(double value)
{
    Atom atom;
    std::memcpy(&atom, &value, sizeof atom);
    return atom;
}

// Walks the table up to the record whose methodId is -1. A null result means the method has no
// native record, which the descriptor test relies on.
const pondrak::NativeMethodRecord* findNative(int32_t methodId)
{
    for (const pondrak::NativeMethodRecord* r = sample::nativeMethods; r->methodId != -1; ++r) {
        if (r->methodId == methodId)
            return r;
    }
    return nullptr;
}

// The tests pass a native's own record as its method environment; nativeHandlerOf below reads it back.
MethodEnv* envOf(const pondrak::NativeMethodRecord* record)
{
    return reinterpret_cast<MethodEnv*>(const_cast<pondrak::NativeMethodRecord*>(record));
}

// args[0] holds the receiver and argc counts only the arguments after it, so a getter is called
// with argc 0. The id must belong to a native method, as the record is used without a null check.
Atom callNative(int32_t methodId, int32_t argc, Atom* args)
{
    const pondrak::NativeMethodRecord* record = findNative(methodId);
    return record->thunk(envOf(record), argc, args);
}

// A thunk that returns a Number has a different function type from the one it is stored under. It
// must be cast back before the call, or the double result would be read as an Atom.
double callNumberNative(int32_t methodId, int32_t argc, Atom* args)
{
    const pondrak::NativeMethodRecord* record = findNative(methodId);
    return pondrak::castProc<pondrak::NativeNumberMethodProc>(record->thunk)(envOf(record), argc, args);
}

} // namespace

namespace pondrak {

// Works only with an env made by envOf, which is really a record. The thunk gets from here the
// handler it is to call.
CompiledMethodProc nativeHandlerOf(MethodEnv* env)
{
    return reinterpret_cast<const NativeMethodRecord*>(env)->handler;
}

// Any index gets the same fake string; the index itself is kept so that a test can check it.
String* nativeDefaultString(MethodEnv*, uint32_t index)
{
    lastStringIndex = index;
    return reinterpret_cast<String*>(fakeStrings + 8);
}

Namespace* nativeDefaultNamespace(MethodEnv*, uint32_t index)
{
    lastNamespaceIndex = index;
    return reinterpret_cast<Namespace*>(fakeNamespaces + 8);
}

} // namespace pondrak

namespace glimttest {

// The -1 shows that exact arrived as false, since no other result expected of add in these tests
// is -1 .
double CounterObject::add(int32_t amount, double scale, bool exact)
{
    return exact ? amount * scale : -1;
}

pondrak::String* CounterObject::label(pondrak::String* prefix, pondrak::Atom tag, pondrak::Namespace* ns)
{
    seenString = prefix;
    seenAtoms = { tag };
    seenNamespace = ns;
    return prefix;
}

// Copies the extra arguments out of the caller's array, so they can be checked after the call.
uint32_t CounterObject::collect(uint32_t first, pondrak::Atom* rest, uint32_t restCount)
{
    seenAtoms.assign(rest, rest + restCount);
    return first + restCount;
}

// The tests compare the address of this function with the class record and do not call it.
pondrak::ClassClosure* CounterClass::createClassClosure(pondrak::VTable*)
{
    return nullptr;
}

// Returns a member of the class object, so the pointer is good only while that object lives.
CounterObject* CounterClass::make(double start)
{
    lastStart = start;
    return &made;
}

pondrak::ClassClosure* ScaleClass::createClassClosure(pondrak::VTable*)
{
    return nullptr;
}

bool ScaleClass::identity(bool flag, uint32_t u)
{
    lastU = u;
    return flag;
}

// Returning other unchanged lets the test see that an object argument arrives as the plain pointer
// it was passed as.
CounterObject* counterDescribe(CounterObject* self, CounterObject* other, pondrak::Atom any)
{
    self->seenAtoms = { any };
    return other;
}

pondrak::ClassClosure* NumberClass::createClassClosure(pondrak::VTable*)
{
    return nullptr;
}

double numberFactor(double self, double x)
{
    return self * x;
}

int32_t globalHash(pondrak::ScriptObject*, pondrak::String*)
{
    return -5;
}

} // namespace glimttest

// The compiled halves of the sample block.
namespace pondrak::toolsample {

Atom glimt_sample_Counter_iinit(::glimttest::CounterObject* receiver, int32_t start, MethodEnv*)
{
    receiver->value = start;
    return native::undefinedAtom;
}

// Goes through the native add with exact set, so an amount of 4 gives 4 * 2.0 = 8.
double glimt_sample_Counter_twice(::glimttest::CounterObject* receiver, int32_t amount, MethodEnv*)
{
    return receiver->add(amount, 2.0, true);
}

Atom glimt_sample_Counter_GS3_reset(::glimttest::CounterObject* receiver, Atom*, uint32_t restCount, MethodEnv*)
{
    receiver->value = static_cast<int32_t>(restCount);
    return native::undefinedAtom;
}

double glimt_sample_Counter_get_doubled(::glimttest::CounterObject* receiver, MethodEnv*)
{
    return receiver->value * 2.0;
}

String* glimt_sample_Counter_closure_toString(Atom, MethodEnv*)
{
    return nullptr;
}

Atom glimt_sample_Counter_cinit(::glimttest::CounterClass*, MethodEnv*)
{
    return native::undefinedAtom;
}

Atom glimt_sample_Scale_iinit(ScriptObject*, MethodEnv*)
{
    return native::undefinedAtom;
}

Atom Number_iinit(double, MethodEnv*)
{
    return native::undefinedAtom;
}

double Number_twice(double receiver, MethodEnv*)
{
    return receiver * 2;
}

Atom Number_cinit(::glimttest::NumberClass*, MethodEnv*)
{
    return native::undefinedAtom;
}

Atom glimt_sample_Scale_cinit(::glimttest::ScaleClass*, MethodEnv*)
{
    return native::undefinedAtom;
}

// A null b counts as 0. The extra arguments weigh 100 each, which keeps their count visible in the
// sum.
double glimt_sample_total(ScriptObject*, ::glimttest::CounterObject* a, ::glimttest::CounterObject* b, Atom*,
    uint32_t argumentsCount, MethodEnv*)
{
    return a->value + (b ? b->value : 0) + argumentsCount * 100.0;
}

Atom Counter_script_init(ScriptObject*, MethodEnv*)
{
    return native::undefinedAtom;
}

} // namespace pondrak::toolsample

TEST(GeneratedGlue, DescriptorDescribesTheBlock)
{
    const pondrak::CompiledAbcDescriptor& d = sample::descriptor;
    // Fatal, because the comparison below reads four bytes of abcData.
    ASSERT_GE(d.abcLength, 4u);
    const uint8_t version[] = { 0x10, 0x00, 0x2E, 0x00 };
    EXPECT_EQ(std::memcmp(d.abcData, version, 4), 0);
    EXPECT_EQ(d.methodCount, sample::methodCount);
    EXPECT_EQ(d.debugTable, nullptr);
    EXPECT_EQ(d.dependencyCount, 0u);
    EXPECT_EQ(d.loadedPoolsBegin, nullptr);
    for (uint32_t i = 0; i < sample::methodCount; ++i) {
        EXPECT_EQ(d.argumentsFlags[i], 0u) << i;
        EXPECT_EQ(d.activationInitializers[i].methodIndex, -1) << i;
        EXPECT_EQ(d.activationInitializers[i].entry, nullptr) << i;
        // Every method has either a compiled body or a native record, never both.
        EXPECT_NE(d.compiledMethods[i] != nullptr, findNative(static_cast<int32_t>(i)) != nullptr) << i;
    }
    // Pins slot 0 to the function itself, where the loop above only tells null from non-null.
    EXPECT_EQ(d.compiledMethods[0], reinterpret_cast<pondrak::CompiledMethodProc>(&sample::glimt_sample_Counter_iinit));
    // Indexes for the runtime calls of compiled code.
    EXPECT_EQ(sample::classIndex_glimt_sample_Counter, 0u);
    EXPECT_EQ(sample::methodIndex_glimt_sample_Counter_iinit, 0u);
    EXPECT_NE(sample::pool::PROTOTYPE, sample::pool::TO_STRING);
    EXPECT_STREQ(sample::packageNames[0], "glimt.sample");
    // The list of package names ends with a null pointer.
    EXPECT_EQ(sample::packageNames[1], nullptr);
    // This count spans all method ids of the block, although compiled methods such as method 0
    // have no native record. Walk nativeMethods to its -1 terminator, not up to this count.
    EXPECT_EQ(sample::nativeMethodCount, sample::methodCount);
    EXPECT_EQ(sample::nativeClassCount, sample::classCount);
}

TEST(GeneratedGlue, CompiledMethodsAreOrdinaryFunctions)
{
    glimttest::CounterObject counter;
    // The environment may be null here because the handwritten bodies ignore it.
    sample::glimt_sample_Counter_iinit(&counter, 21, nullptr);
    EXPECT_EQ(counter.value, 21);
    EXPECT_DOUBLE_EQ(sample::glimt_sample_Counter_twice(&counter, 4, nullptr), 8.0);
    // 21 from the counter, 0 for the null b and 2 * 100 for the argument count make 221.
    EXPECT_DOUBLE_EQ(sample::glimt_sample_total(nullptr, &counter, nullptr, nullptr, 2, nullptr), 221.0);
}

TEST(GeneratedGlue, ThunksReadArgumentsAndFillDefaults)
{
    glimttest::CounterObject counter;
    // Receivers are passed as bare pointers, with no tag added.
    Atom receiver = reinterpret_cast<Atom>(&counter);

    // add(amount:int, scale:Number = 1.5, exact:Boolean = true):Number
    Atom addArgs[4] = { receiver, Atom(uint32_t(-3)), fromDouble(4.0), 0 };
    // argc decides, not the contents of the array. With one argument, scale falls back to 1.5 and
    // exact to true, although the slots hold 4.0 and 0: -3 * 1.5 = -4.5.
    EXPECT_DOUBLE_EQ(callNumberNative(1, 1, addArgs), -4.5);
    // Now scale is read from its slot: -3 * 4.0 = -12. The next call also reads exact as 0 and
    // gets the -1.
    EXPECT_DOUBLE_EQ(callNumberNative(1, 2, addArgs), -12.0);
    EXPECT_DOUBLE_EQ(callNumberNative(1, 3, addArgs), -1.0);

    // value getter and setter: int results become 64-bit values of the 32-bit int.
    Atom setArgs[2] = { receiver, Atom(uint32_t(-9)) };
    EXPECT_EQ(callNative(3, 1, setArgs), pondrak::native::undefinedAtom);
    EXPECT_EQ(counter.value, -9);
    // The argument went in with its upper 32 bits clear, but the result must be sign-extended;
    // zero extension would give 4294967287.
    EXPECT_EQ(callNative(2, 0, setArgs), Atom(-9));

    // label(prefix:String = "n=", tag:* = -7, ns:Namespace = GS3): pool defaults come from the VM.
    Atom labelArgs[4] = { receiver, 0, 0, 0 };
    callNative(4, 0, labelArgs);
    EXPECT_EQ(counter.seenString, reinterpret_cast<pondrak::String*>(fakeStrings + 8));
    ASSERT_EQ(counter.seenAtoms.size(), 1u);
    // The integer atom of -7: the value shifted left by 3, tag 6.
    EXPECT_EQ(counter.seenAtoms[0], static_cast<Atom>(int64_t(-7) * 8 + 6));
    EXPECT_EQ(static_cast<int64_t>(counter.seenAtoms[0]) >> 3, -7);
    EXPECT_EQ(counter.seenNamespace, reinterpret_cast<pondrak::Namespace*>(fakeNamespaces + 8));
    EXPECT_NE(lastStringIndex, 0u);
    EXPECT_NE(lastNamespaceIndex, 0u);

    // collect(first:uint, ...rest): the extra arguments arrive as a pointer and a count.
    Atom collectArgs[4] = { receiver, Atom(4000000000u), 14, 22 };
    // argc 3 is first plus two extras, so the result is 4000000000 + 2. That is above the int32_t
    // maximum, so it also shows that a uint result is widened without a sign.
    EXPECT_EQ(callNative(5, 3, collectArgs), Atom(4000000002u));
    EXPECT_EQ(counter.seenAtoms, (std::vector<Atom> { 14, 22 }));
    // With argc 1 nothing is left for rest: the count is 0 and the list from the call before is
    // emptied.
    EXPECT_EQ(callNative(5, 1, collectArgs), Atom(4000000000u));
    EXPECT_TRUE(counter.seenAtoms.empty());

    // describe(other:Counter, any:Object = null): a free handler taking the receiver first.
    glimttest::CounterObject other;
    Atom describeArgs[3] = { receiver, reinterpret_cast<Atom>(&other), 0 };
    EXPECT_EQ(callNative(6, 1, describeArgs), reinterpret_cast<Atom>(&other));
    // The omitted argument becomes the null object atom, not whatever the unused slot holds.
    EXPECT_EQ(counter.seenAtoms, (std::vector<Atom> { pondrak::native::nullObjectAtom }));

    // Static make(start:Number = NaN) on the class object.
    glimttest::CounterClass counterClass;
    Atom makeArgs[2] = { reinterpret_cast<Atom>(&counterClass), 0 };
    EXPECT_EQ(callNative(7, 0, makeArgs), reinterpret_cast<Atom>(&counterClass.made));
    // NaN is unequal to itself, so an equality check could not confirm this default.
    EXPECT_TRUE(std::isnan(counterClass.lastStart));
}

TEST(GeneratedGlue, PrimitiveReceiversAndBooleanResults)
{
    Atom factorArgs[2] = { fromDouble(1.5), fromDouble(4.0) };
    // The receiver slot holds the bits of a double here, not a pointer: 1.5 * 4.0 = 6.
    EXPECT_DOUBLE_EQ(callNumberNative(19, 1, factorArgs), 6.0);
    EXPECT_DOUBLE_EQ(sample::Number_twice(2.5, nullptr), 5.0);

    glimttest::ScaleClass scale;
    Atom identityArgs[3] = { reinterpret_cast<Atom>(&scale), 1, 9 };
    // With argc 0 the slots 1 and 9 are ignored, and the defaults false and 3 reach the handler.
    // With argc 2 both slots are read.
    EXPECT_EQ(callNative(14, 0, identityArgs), 0);
    EXPECT_EQ(scale.lastU, 3u);
    EXPECT_EQ(callNative(14, 2, identityArgs), 1);
    EXPECT_EQ(scale.lastU, 9u);
}

TEST(GeneratedGlue, NativeClassRecordsTakeLayoutFromTheClasses)
{
    const pondrak::NativeClassRecord* counter = &sample::nativeClasses[0];
    EXPECT_EQ(counter->classId, 0);
    EXPECT_EQ(counter->createClassClosure, &glimttest::CounterClass::createClassClosure);
    // Sizes and offsets are compared with what the compiler computes, so fields may be added to
    // the sample classes without editing numbers here.
    EXPECT_EQ(counter->classSize, sizeof(glimttest::CounterClass));
    EXPECT_EQ(counter->classSlotOffset, offsetof(glimttest::CounterClass, m_slots));
    EXPECT_EQ(counter->instanceSize, sizeof(glimttest::CounterObject));
    EXPECT_EQ(counter->instanceSlotOffset, offsetof(glimttest::CounterObject, m_slots));
    EXPECT_EQ(counter->classFlag, 0);
    EXPECT_EQ(counter->restrictInheritance, 1);
    EXPECT_EQ(counter->instanceFlag, 0);

    // A class whose instances are doubles has no instance size: the VM computes it.
    const pondrak::NativeClassRecord* scale = &sample::nativeClasses[1];
    EXPECT_EQ(scale->classId, 1);
    EXPECT_EQ(scale->classSize, sizeof(glimttest::ScaleClass));
    EXPECT_EQ(scale->instanceSize, 0);
    EXPECT_EQ(sample::nativeClasses[2].classId, 2);
    EXPECT_EQ(sample::nativeClasses[2].classSize, sizeof(glimttest::NumberClass));
    // Three classes, then a terminator with classId -1.
    EXPECT_EQ(sample::nativeClasses[3].classId, -1);
}
