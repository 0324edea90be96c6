// The vector classes: a Vector.<int> against a Node.js table of the operations it shares with
// arrays (gen_vector_table.js), the conversions of the four element kinds, and every error of
// the index rule, the fixed flag, construction and conversion by calling the class.

#include "../../Array/tests/ArrayTestFixture.h"

#include "../../tests/NativesFixture.h"
#include "abc/corelib.h"
#include "vm/library/Vector/VectorNatives.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace pondrak::test {
namespace {

using namespace corelib;

// A table row pairs a small program with its outcome: ops holds steps separated by semicolons,
// each an operation name and its numbers separated by spaces, and expected is the text that run
// must return for them. The other tests skip the table and call the vector classes directly,
// reading errors through raised.
struct VectorTableCase {
    const char* ops;
    const char* expected;
};
// The included rows land between these braces, so they have to be initialisers of VectorTableCase,
// in the order ops, expected.
const VectorTableCase kVectorTable[] = {
#include "VectorTable.inc"
};

class VectorTest : public ArrayTestFixture {
protected:
    void SetUp() override
    {
        ArrayTestFixture::SetUp();
        // These casts are unchecked, so the id in a line has to match the class it is cast to; a
        // mismatch would compile and then misread the object.
        intClass = static_cast<IntVectorClass*>(toplevel->builtinClass(BuiltinClassId::VectorInt));
        uintClass = static_cast<UIntVectorClass*>(toplevel->builtinClass(BuiltinClassId::VectorUint));
        doubleClass = static_cast<DoubleVectorClass*>(toplevel->builtinClass(BuiltinClassId::VectorDouble));
        objectClass = static_cast<ObjectVectorClass*>(toplevel->builtinClass(BuiltinClassId::VectorObject));
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs with a
        // null class pointer.
        ASSERT_TRUE(intClass && uintClass && doubleClass && objectClass);
        env = toplevel->entryPoint();
    }

    // The arguments as numbers, in an array on the stack where the collector sees them.
    static constexpr size_t kMaxValues = 16;
    // Reading starts at 1 because args[0] is the operation's name: "splice 1 2 9" fills values
    // with 1, 2 and 9 and returns 3. Arguments beyond kMaxValues are dropped silently, and
    // std::stod throws on a word that is no number.
    size_t numbers(const std::vector<std::string>& args, Atom (&values)[kMaxValues])
    {
        size_t count = 0;
        for (size_t i = 1; i < args.size() && count < kMaxValues; i++)
            values[count++] = core->doubleToAtom(std::stod(args[i]));
        return count;
    }

    // Replays a row on a fresh vector and returns "elements#length=result", where the result is
    // that of the last step. For example "push 1 2;pop" leaves the element 1 and pops 2, which
    // gives "1#1=2".
    std::string run(const std::string& ops)
    {
        IntVectorObject* v = intClass->newVector();
        std::string result;
        for (const std::string& step : split(ops, ';')) {
            std::vector<std::string> words = split(step, ' ');
            const std::string& name = words[0];
            // Declared inside the loop so that a step starts with cleared slots and sees no
            // arguments of the step before.
            Atom values[kMaxValues] = {};
            size_t count = numbers(words, values);
            // Counts from the words, so number(1) is the first argument, which is values[0].
            // Nothing checks the index: a row must supply the numbers its operation reads. A
            // splice needs at least two, since count - 2 is unsigned; "splice 1 2 9" passes start
            // 1, delete count 2 and the one value 9.
            auto number = [&](size_t i) { return std::stod(words[i]); };
            // Cleared per step, so operations that give nothing (reverse, len, insertAt) end in an
            // empty result: "push 1 2;reverse" returns "2,1#2=".
            result.clear();
            if (name == "push")
                result = std::to_string(v->push(values, uint32_t(count)));
            else if (name == "pop")
                result = std::to_string(v->pop());
            else if (name == "shift")
                result = std::to_string(v->shift());
            else if (name == "unshift")
                result = std::to_string(v->unshift(values, uint32_t(count)));
            else if (name == "splice")
                result = joined(GS3_vec_Vector_int_GS3_splice(
                    v, number(1), number(2), values + 2, uint32_t(count - 2), env));
            else if (name == "slice")
                result = joined(GS3_vec_Vector_int_GS3_slice(v, number(1), number(2), env));
            else if (name == "indexOf")
                result = std::to_string(int(GS3_vec_Vector_int_GS3_indexOf(v, int32_t(number(1)), number(2), env)));
            else if (name == "lastIndexOf")
                result
                    = std::to_string(int(GS3_vec_Vector_int_GS3_lastIndexOf(v, int32_t(number(1)), number(2), env)));
            else if (name == "reverse")
                GS3_vec_Vector_int_GS3_reverse(v, env);
            else if (name == "len")
                v->set_length(uint32_t(number(1)));
            else if (name == "insertAt")
                v->insertAt(int32_t(number(1)), int32_t(number(2)));
            else if (name == "removeAt")
                result = std::to_string(v->removeAt(int32_t(number(1))));
            else if (name == "concat") {
                // The new vectors are held in a stack array, like the arguments, so the collector
                // still finds the earlier ones while later ones are allocated.
                Atom others[kMaxValues] = {};
                for (size_t i = 0; i < count; i++) {
                    // An argument becomes a vector of one element: "concat 5 6" passes two
                    // vectors, holding 5 and 6.
                    IntVectorObject* other = intClass->newVector();
                    other->push(&values[i], 1);
                    others[i] = other->toAtom();
                }
                result = joined(GS3_vec_Vector_int_GS3_concat(v, others, uint32_t(count), env));
            } else
                ADD_FAILURE() << "unknown operation " << name;
        }
        return joined(v) + "#" + std::to_string(v->get_length()) + "=" + result;
    }

    IntVectorClass* intClass { nullptr };
    UIntVectorClass* uintClass { nullptr };
    DoubleVectorClass* doubleClass { nullptr };
    ObjectVectorClass* objectClass { nullptr };
    // Passed as the last argument to the GS3_ functions, which the tests call directly instead of
    // through script.
    MethodEnv* env { nullptr };
};

TEST_F(VectorTest, IntVectorOperationsMatchNode)
{
    // EXPECT_EQ does not stop the loop, so one run reports all rows that differ, labelled by their
    // operations.
    for (const VectorTableCase& c : kVectorTable)
        EXPECT_EQ(run(c.ops), c.expected) << c.ops;
}

TEST_F(VectorTest, EachKindConvertsWhatItStores)
{
    // One input per conversion question: a fraction, a numeric string, undefined and a negative
    // number. The same four go into all four kinds, so the results below can be compared.
    Atom values[] = { core->doubleToAtom(3.7), str("12"), undefinedAtom, AvmCore::intToAtom(-1) };
    IntVectorObject* ints = intClass->newVector();
    ints->push(values, 4);
    // The fraction is cut off, and undefined becomes NaN as a number, which is stored as 0 in an
    // int.
    EXPECT_EQ(joined(ints), "3,12,0,-1");
    UIntVectorObject* uints = uintClass->newVector();
    uints->push(values, 4);
    // The conversion to uint works modulo 2^32, so -1 is stored as 4294967296 - 1.
    EXPECT_EQ(joined(uints), "3,12,0,4294967295");
    DoubleVectorObject* doubles = doubleClass->newVector();
    doubles->push(values, 4);
    // A double element keeps both the fraction and the NaN that the integer kinds lose.
    EXPECT_EQ(joined(doubles), "3.7,12,NaN,-1");
    Atom minusZero = core->doubleToAtom(-0.0);
    doubles->push(&minusZero, 1);
    Atom read = doubles->getUintProperty(4);
    // The sign bit is tested because -0.0 == 0.0 holds, so an equality check would miss a lost
    // sign. Index 4 is the entry after the four values pushed above.
    EXPECT_TRUE(std::signbit(core->atomToNumber(read)));
    Atom two = core->doubleToAtom(2.0);
    doubles->setUintProperty(0, two);
    // A whole number reads back as an integer atom even from double storage. Negative zero above
    // is the exception, as an integer has no sign for zero.
    EXPECT_EQ(atomKind(doubles->getUintProperty(0)), kIntptrType);
    ObjectVectorObject* objects = objectClass->newVector();
    objects->push(values, 4);
    // Storing converts undefined to null, whereas popping an empty vector, below, gives the kind's
    // kEmpty, which is undefined itself.
    EXPECT_EQ(objects->getUintProperty(2), nullObjectAtom);
    // Empty vectors pop their kind's empty value.
    EXPECT_EQ(intClass->newVector()->pop(), 0);
    EXPECT_EQ(objectClass->newVector()->pop(), undefinedAtom);
    // Names: 1e3 stands for element 1000, 01 for element 1.
    EXPECT_EQ(ints->getAtomProperty(str("01")), AvmCore::intToAtom(12));
    // The name is taken as index 1000, which is past the length of 4, so the error is the range
    // error and not that of an unknown property.
    EXPECT_EQ(raised([&] { ints->getAtomProperty(str("1e3")); }), 1125);
    // Calling the class converts an array-like; a vector of the class passes as it is.
    ArrayObject* array = arrayClass->newArray();
    array->append(core->doubleToAtom(1.5));
    array->append(str("2"));
    // Slot 0 is the receiver and is not counted, so one argument means argc 1 and an array of two
    // atoms. The same layout holds for construct.
    Atom argv[2] = { nullObjectAtom, array->toAtom() };
    Atom converted = intClass->call(1, argv);
    EXPECT_EQ(joined(atomToScriptObject(converted)), "1,2");
    argv[1] = converted;
    EXPECT_EQ(intClass->call(1, argv), converted);
}

TEST_F(VectorTest, BadIndexesLengthsAndArgumentsRaiseTheirErrors)
{
    IntVectorObject* v = intClass->newVector();
    Atom three[3] = { AvmCore::intToAtom(1), AvmCore::intToAtom(2), AvmCore::intToAtom(3) };
    v->push(three, 3);
    // Three zeros with the fixed flag set. Index 3 separates the two vectors: writing at the
    // length appends to a growable vector but is refused here, which is why the growable one is
    // tested with index 5.
    IntVectorObject* fixed = intClass->newVector(3, true);
    Atom one = AvmCore::intToAtom(1);
    struct Case {
        const char* what;
        // The bodies capture by reference, so v, fixed and one must be declared before the table
        // and outlive it.
        std::function<void()> body;
        int32_t error;
    };
    // Each body runs under its own exception frame; the std::function lives outside it.
    const Case cases[] = {
        { "write past the end", [&] { v->setUintProperty(5, one); }, 1125 },
        { "read at the length", [&] { v->getUintProperty(3); }, 1125 },
        { "write at the length of a fixed vector", [&] { fixed->setUintProperty(3, one); }, 1125 },
        { "removeAt at the length", [&] { v->removeAt(3); }, 1125 },
        { "a non-index name", [&] { v->setAtomProperty(str("x"), one); }, 1056 },
        // Without content code running the latest compatibility set applies: numeric names
        // that are not indexes raise RangeError.
        { "a fractional name", [&] { v->getAtomProperty(str("1.5")); }, 1125 },
        { "a name that is no number", [&] { v->getAtomProperty(str("nothing")); }, 1069 },
        { "push onto a fixed vector, even nothing", [&] { fixed->push(nullptr, 0); }, 1126 },
        { "pop of a fixed vector", [&] { fixed->pop(); }, 1126 },
        { "shift of a fixed vector", [&] { fixed->shift(); }, 1126 },
        { "unshift onto a fixed vector", [&] { fixed->unshift(&one, 1); }, 1126 },
        { "insertAt into a fixed vector", [&] { fixed->insertAt(0, 1); }, 1126 },
        { "removeAt from a fixed vector", [&] { fixed->removeAt(0); }, 1126 },
        { "length of a fixed vector", [&] { fixed->set_length(1); }, 1126 },
        { "three constructor arguments",
            [&] {
                Atom argv[4] = { nullObjectAtom, one, falseAtom, one };
                intClass->construct(3, argv);
            },
            1063 },
        { "calling the class without a value",
            [&] {
                Atom argv[1] = { nullObjectAtom };
                intClass->call(0, argv);
            },
            1112 },
        { "calling the class with two values",
            [&] {
                Atom argv[3] = { nullObjectAtom, one, one };
                intClass->call(2, argv);
            },
            1112 },
        { "calling the class on a number",
            [&] {
                Atom argv[2] = { nullObjectAtom, AvmCore::intToAtom(5) };
                intClass->call(1, argv);
            },
            1034 },
        { "constructing the unparameterised Vector",
            [&] {
                Atom argv[1] = { nullObjectAtom };
                toplevel->builtinClass(BuiltinClassId::Vector)->construct(0, argv);
            },
            1007 },
        { "two type arguments",
            [&] {
                // Unlike construct and call, applyTypeArgs has no receiver slot: both atoms here
                // are type arguments.
                Atom argv[2] = { nullObjectAtom, nullObjectAtom };
                toplevel->builtinClass(BuiltinClassId::Vector)->applyTypeArgs(2, argv);
            },
            1128 },
        { "a concat of another kind",
            [&] {
                // Being a vector is not enough: the elements are not converted one by one, and a
                // uint vector is refused as a whole. Null, below, raises a different error.
                Atom other = uintClass->newVector()->toAtom();
                GS3_vec_Vector_int_GS3_concat(v, &other, 1, env);
            },
            1034 },
        { "a concat of null",
            [&] {
                Atom other = nullObjectAtom;
                GS3_vec_Vector_int_GS3_concat(v, &other, 1, env);
            },
            1009 },
    };
    // The cases share v and fixed and run in order, so a refused operation that still changed
    // something would show in the two checks after the loop.
    for (const Case& c : cases) {
        const std::function<void()>* body = &c.body;
        EXPECT_EQ(raised([&] { (*body)(); }), c.error) << c.what;
    }
    // Nothing failed half-way: the vectors are as they were.
    EXPECT_EQ(joined(v), "1,2,3");
    EXPECT_EQ(joined(fixed), "0,0,0");
    // A splice changes the length of a fixed vector, as the script half does not ask.
    GS3_vec_Vector_int_GS3_splice(fixed, 0, 1, nullptr, 0, env);
    // Three elements, one deleted and none inserted, leave two.
    EXPECT_EQ(fixed->get_length(), 2u);
}

// Vector.<T> of a class T other than int, uint and Number: a class of its own, made once,
// named after T, whose elements are coerced to T, and whose instances are of none of the
// other vector types.
TEST_F(VectorTest, VectorsOfOtherClassesCoerceToTheirElementType)
{
    ClassClosure* generic = toplevel->builtinClass(BuiltinClassId::Vector);
    ClassClosure* arrays = toplevel->builtinClass(BuiltinClassId::Array);
    ClassClosure* objects = toplevel->builtinClass(BuiltinClassId::Object);
    auto apply = [&](ClassClosure* element) {
        Atom argv[1] = { element ? element->toAtom() : nullObjectAtom };
        // The cast holds only for null and for classes other than int, uint and Number, as those
        // three give vector classes of another C++ type.
        return static_cast<ObjectVectorClass*>(atomToScriptObject(generic->applyTypeArgs(1, argv)));
    };
    ObjectVectorClass* ofArrays = apply(arrays);
    ASSERT_NE(ofArrays, objectClass);
    EXPECT_EQ(apply(nullptr), objectClass);
    EXPECT_EQ(utf8(ofArrays->toString()), "[class Vector.<Array>]");
    ObjectVectorClass* ofObjects = apply(objects);
    EXPECT_NE(ofObjects, objectClass);
    EXPECT_NE(ofObjects, ofArrays);

    // Made once: a collection keeps it, and asking again gives the same class.
    core->gc()->collect();
    EXPECT_EQ(apply(arrays), ofArrays);

    Atom none[1] = { nullObjectAtom };
    auto* v = static_cast<ObjectVectorObject*>(atomToScriptObject(ofArrays->construct(0, none)));
    Atom array = arrays->construct(0, none);
    v->setUintProperty(0, array);
    // Index 1 equals the length at this point, so this write appends. Undefined is coerced to the
    // element type Array and becomes null.
    v->setUintProperty(1, undefinedAtom);
    EXPECT_EQ(v->getUintProperty(0), array);
    EXPECT_EQ(v->getUintProperty(1), nullObjectAtom);
    // The coercion fails before the element is replaced; the check of element 0 further down shows
    // the array still in place.
    EXPECT_EQ(raised([&] { v->setUintProperty(0, str("text")); }), 1034);
    EXPECT_EQ(raised([&] {
        Atom values[1] = { AvmCore::intToAtom(7) };
        v->push(values, 1);
    }), 1034);
    // The push opened its entry before the coercion failed: it stays, empty.
    EXPECT_EQ(v->get_length(), 3u);
    EXPECT_EQ(v->getUintProperty(0), array);
    EXPECT_EQ(v->getUintProperty(2), nullObjectAtom);

    // Vector.<Object> keeps any value, as Vector.<*> does, but is another class.
    auto* o = static_cast<ObjectVectorObject*>(atomToScriptObject(ofObjects->construct(0, none)));
    o->setUintProperty(0, AvmCore::intToAtom(7));
    EXPECT_EQ(o->getUintProperty(0), AvmCore::intToAtom(7));

    // Each is its own type: a Vector.<Array> is no Vector.<*> and no Vector.<Object>.
    Traits* arraysType = ofArrays->instanceTraits();
    EXPECT_TRUE(Toplevel::derivesFrom(v->traits(), arraysType));
    EXPECT_FALSE(Toplevel::derivesFrom(v->traits(), objectClass->instanceTraits()));
    EXPECT_FALSE(Toplevel::derivesFrom(o->traits(), arraysType));
    // The refusal goes by the vector's type and not its contents: even an empty Vector.<*>, with
    // no element that could be wrong, does not pass as a Vector.<Array>.
    EXPECT_EQ(raised([&] { toplevel->coerce(objectClass->newVector()->toAtom(), arraysType); }), 1034);

    // The methods of Vector.<*> serve: the slice of a Vector.<Array> is a Vector.<Array>.
    ScriptObject* slice = GS3_vec_Vector_object_GS3_slice(v, 0, 1, env);
    ASSERT_NE(slice, nullptr);
    EXPECT_TRUE(Toplevel::derivesFrom(slice->traits(), arraysType));
}

TEST_F(VectorTest, OlderContentConcatenatesBackwardsAndMapsToUndefined)
{
    IntVectorObject* v = intClass->newVector();
    Atom one = AvmCore::intToAtom(1);
    v->push(&one, 1);
    // Two separate vectors are needed, as the order in which concat takes its arguments shows only
    // with more than one.
    Atom others[2] = { intClass->newVector()->toAtom(), intClass->newVector()->toAtom() };
    Atom two = AvmCore::intToAtom(2);
    Atom three = AvmCore::intToAtom(3);
    static_cast<IntVectorObject*>(atomToScriptObject(others[0]))->push(&two, 1);
    static_cast<IntVectorObject*>(atomToScriptObject(others[1]))->push(&three, 1);
    // Content without the fixes of bugs 504525 and 574600.
    testing::ContentScope content(core, 0);
    // The arguments are appended from last to first, so [1] with [2] and [3] gives 1,3,2 in place
    // of 1,2,3.
    EXPECT_EQ(joined(GS3_vec_Vector_int_GS3_concat(v, others, 2, env)), "1,3,2");
    // With a null callback this content gets undefined from map, and not a vector.
    EXPECT_EQ(GS3_vec_Vector_int_GS3_map(v, nullptr, nullObjectAtom, env), undefinedAtom);
}

} // namespace
} // namespace pondrak::test
