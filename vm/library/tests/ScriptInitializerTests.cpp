// The core library's script initializers that create their classes through the
// functions compiled code calls: a script's first lookup makes its global object, runs its
// initializer and finds its classes bound in the global's slots.

#include "LibraryTestCore.h"

#include "abc/corelib.h"
#include "tests/support/EnteredCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/Exception.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Namespace.h"
#include "vm/core/PoolObject.h"
#include "vm/core/Traits.h"
#include "vm/exec/execution/AotObjects.h"
#include "vm/core/VTable.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/CoreLibrary.h"
#include "vm/library/Errors/ErrorNatives.h"
#include "vm/library/Function/FunctionObject.h"
#include "vm/library/Math/MathNatives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <string>
#include <vector>

namespace pondrak::test {
namespace {

// Runs the core library's script initializers one at a time and checks what they leave behind:
// class objects in global slots, base types, prototype links, constants and properties hidden from
// enumeration. SetUp loads the builtin pool and makes a toplevel without running its scripts, so a
// test decides when an initializer runs. From there a test takes one of two paths: scriptOf finds
// a script environment whose initGlobal is then called, or topLevelClass calls aotNewClass on the
// toplevel's entry point. The results are read back through slot bindings, by boundClass and
// slotNumber, or as dynamic properties by key. Calls expected to raise go through raised, which
// turns the error into a number to compare.
class ScriptInitializerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        core = world.core;
        // An initialized pool is reported by an empty optional; a value would be the fault. The
        // pool must be in place before it is read below and before the toplevel is made from it.
        ASSERT_FALSE(core->initBuiltinPool().has_value());
        pool = core->builtinPool();
        // With None the top level's initializer has not run, so TopLevelCreatesItsClassesInOrder
        // can invoke it itself and topLevelClass can make single classes by hand.
        toplevel = core->initToplevel(BuiltinInitialization::None);
        ASSERT_NE(toplevel, nullptr);
    }

    // Finds the script environment whose method is the pool's method at the given index. A miss
    // gives null after recording a failure, so callers assert the result before using it.
    ScriptEnv* scriptOf(uint32_t initializerIndex)
    {
        for (MethodEnv* env : toplevel->tables().scripts.scripts) {
            // Compares addresses: the environment refers to the very MethodInfo object the pool
            // holds at that index.
            if (env->method() == pool->methods[initializerIndex].get())
                return env->asScriptEnv();
        }
        // The fatal ASSERT macros need a void function, and this one returns a pointer, so it
        // records a non-fatal failure and leaves stopping to the caller.
        ADD_FAILURE() << "no script of method " << initializerIndex;
        return nullptr;
    }

    // The class object bound in the global's slot of the class's name.
    ClassClosure* boundClass(ScriptObject* global, uint32_t classIndex)
    {
        // The instance type carries the class's qualified name, which is also the name of the
        // slot, so the lookup goes through instances and not through classes.
        Binding slot = global->traits()->findBinding(pool->instances[classIndex]->qualifiedName);
        EXPECT_TRUE(slot.kind() == BindingKind::Const || slot.kind() == BindingKind::Var);
        Atom value = global->getSlotAtom(slot.index());
        // Null can also have the object kind, so the kind alone does not prove there is a pointer
        // to follow. A slot not yet filled by its initializer therefore gives null here instead of
        // a bad cast.
        if (atomKind(value) != kObjectType || isNullOrUndefined(value))
            return nullptr;
        // These casts are unchecked; they rely on the kind and null tests above.
        return static_cast<ClassClosure*>(static_cast<ScriptObject*>(atomPointer(value))->asClassObject());
    }

    // Runs the Math script and hands back its global and class object. The results go through
    // reference parameters because the ASSERT macros need a void function. A fatal failure returns
    // only from this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    void initMath(ScriptEnv* script, ScriptObject*& global, ClassClosure*& math)
    {
        ASSERT_EQ(raised([&] { global = script->initGlobal(); }), 0);
        math = boundClass(global, corelib::classIndex_Math);
        ASSERT_NE(math, nullptr);
    }

    // A class of the top level, made as its initializer makes it: over Object, in the top
    // level's global.
    ClassClosure* topLevelClass(uint32_t classIndex)
    {
        ScriptObject* global = toplevel->tables().objects.global;
        ClassClosure* object = toplevel->builtinClass(BuiltinClassId::Object);
        // The scope chain from the outside in: the global first, then the base class Object. The
        // count passed to aotNewClass must match this array: 2 here, 1 in NewClassChecksItsBase,
        // which passes the global alone.
        Atom scopes[2] = { global->toAtom(), object->toAtom() };
        // Starts as undefined so that a raised error, which skips the assignment, still leaves a
        // value the kind test below can turn into null.
        Atom made = undefinedAtom;
        EXPECT_EQ(raised([&] {
            made = aotNewClass(toplevel->entryPoint(), classIndex, scopes, object->toAtom(), 0, 2, scopes);
        }),
            0);
        if (atomKind(made) != kObjectType)
            return nullptr;
        return static_cast<ClassClosure*>(static_cast<ScriptObject*>(atomPointer(made))->asClassObject());
    }

    // Reads a declared slot by its bare name, whatever namespace it was declared in, and converts
    // it to a number. The name must belong to a slot of the object's type; a dynamic property is
    // looked up with key instead.
    double slotNumber(ScriptObject* object, const char* name)
    {
        Binding slot = object->traits()->findAnyNamespace(name);
        return core->atomToNumber(object->getSlotAtom(slot.index()));
    }

    // Interning gives one string object per text, so two keys of the same name are the same atom
    // and can be compared with ==.
    Atom key(const char* name) { return core->internConstantStringLatin1(name)->toAtom(); }

    // Runs body under an exception frame; the error number it raised, or 0. Nothing with a
    // destructor may live in body.
    template <typename Body> int32_t raised(Body body)
    {
        // A thrown value that is no error object comes back as -1, so a comparison with 0 fails
        // for that too.
        return errorNumberOf(core, body);
    }

    EnteredCore<TestLibraryCore> world;
    TestLibraryCore* core { nullptr };
    PoolObject* pool { nullptr };
    LibraryToplevel* toplevel { nullptr };
};

TEST_F(ScriptInitializerTest, InterfaceScriptsBindTheirInterface)
{
    // Pairs a script's initializer method with the class it must bind; both are indexes into the
    // builtin pool.
    struct Case {
        uint32_t initializer;
        uint32_t classIndex;
    };
    const Case cases[] = {
        { corelib::methodIndex_IDataInput_script_init, corelib::classIndex_glimt_utils_IDataInput },
        { corelib::methodIndex_IDataOutput_script_init, corelib::classIndex_glimt_utils_IDataOutput },
        { corelib::methodIndex_IDynamicPropertyOutput_script_init,
            corelib::classIndex_glimt_net_IDynamicPropertyOutput },
        { corelib::methodIndex_IDynamicPropertyWriter_script_init,
            corelib::classIndex_glimt_net_IDynamicPropertyWriter },
        { corelib::methodIndex_IExternalizable_script_init, corelib::classIndex_glimt_utils_IExternalizable },
    };
    for (const Case& c : cases) {
        ScriptEnv* script = scriptOf(c.initializer);
        ASSERT_NE(script, nullptr);
        // Starts as null so that an initializer that raised is caught by the assertion below
        // instead of leaving an unset pointer.
        ScriptObject* global = nullptr;
        EXPECT_EQ(raised([&] { global = script->initGlobal(); }), 0) << c.initializer;
        ASSERT_NE(global, nullptr);
        ClassClosure* made = boundClass(global, c.classIndex);
        ASSERT_NE(made, nullptr) << c.initializer;
        // The pool keeps two types per class: classes describes the class object itself, instances
        // the objects made from it. The closure must have the former.
        EXPECT_EQ(made->traits(), pool->classes[c.classIndex]);
        // A second lookup finds the same global and class.
        EXPECT_EQ(script->initGlobal(), global);
        // The same pointer as before shows that the second lookup did not put a newly made class
        // into the slot.
        EXPECT_EQ(boundClass(global, c.classIndex), made);
    }
}

TEST_F(ScriptInitializerTest, MathScriptCreatesMathOverObject)
{
    ScriptEnv* script = scriptOf(corelib::methodIndex_Math_script_init);
    ASSERT_NE(script, nullptr);
    ScriptObject* global = nullptr;
    ClassClosure* math = nullptr;
    ASSERT_NO_FATAL_FAILURE(initMath(script, global, math));
    // The class object must be the native MathClass and not a plain ClassClosure.
    EXPECT_NE(dynamic_cast<MathClass*>(math), nullptr);
    // Its class initializer ran: the constants are in their slots.
    Binding pi = math->traits()->findAnyNamespace("PI");
    // Compared without a tolerance: the stored constant has to be the same double as the literal.
    EXPECT_EQ(core->atomToNumber(math->getSlotAtom(pi.index())), 3.141592653589793);
    // Its instances' type's base is Object's.
    EXPECT_EQ(math->ivtable()->traits()->base(), pool->instances[corelib::classIndex_Object]);
}

// Feeds aotNewClass bases it must refuse and indexes out of range, and checks the error number of
// each refusal.
TEST_F(ScriptInitializerTest, NewClassChecksItsBase)
{
    // The Math script only supplies a working environment, a global for the scope chain and a
    // class unrelated to Date.
    ScriptEnv* script = scriptOf(corelib::methodIndex_Math_script_init);
    ASSERT_NE(script, nullptr);
    ScriptObject* global = nullptr;
    ClassClosure* math = nullptr;
    ASSERT_NO_FATAL_FAILURE(initMath(script, global, math));
    Atom scopes[1] = { global->toAtom() };
    struct Case {
        Atom base;
        int32_t error;
    };
    const Case cases[] = {
        // A class whose type has a base needs its base class object.
        { nullObjectAtom, 1009 },
        { undefinedAtom, 1009 },
        // Another hierarchy's class.
        { math->toAtom(), 1108 },
        // Not a class at all: the base is coerced to Class first.
        { global->toAtom(), 1034 },
    };
    for (const Case& c : cases) {
        // Date is chosen because its type declares a base. Math's class object passes the coercion
        // to Class but is not the class Date extends, giving 1108; the global fails the coercion
        // itself, giving 1034. Since the cases are expected to raise, no Date class comes out of
        // them.
        int32_t error = raised([&] { aotNewClass(script, corelib::classIndex_Date, scopes, c.base, 0, 1, scopes); });
        // The base atom is printed because null and undefined expect the same number, so the
        // number alone would not tell which case failed.
        EXPECT_EQ(error, c.error) << c.base;
    }
    // Indexes past the block's classes and methods are a corrupt block.
    EXPECT_EQ(
        raised([&] { aotNewClass(script, uint32_t(pool->classes.size()), scopes, nullObjectAtom, 0, 1, scopes); }),
        1107);
    // The size is the smallest index out of range: with N methods the valid ones are 0 to N-1, so
    // N catches a bound that is off by one.
    EXPECT_EQ(raised([&] { aotNewFunction(script, uint32_t(pool->methods.size()), scopes, 0, 1, scopes); }), 1107);
}

TEST_F(ScriptInitializerTest, ErrorsScriptCreatesTheErrorHierarchy)
{
    ScriptEnv* script = scriptOf(corelib::methodIndex_Errors_script_init);
    ASSERT_NE(script, nullptr);
    ScriptObject* global = nullptr;
    ASSERT_EQ(raised([&] { global = script->initGlobal(); }), 0);
    ClassClosure* error = boundClass(global, corelib::classIndex_Error);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(dynamic_cast<ErrorClass*>(error), nullptr);
    struct Case {
        uint32_t classIndex;
        uint32_t baseIndex;
        const char* name; // The prototype's own name, where the script or class names it.
    };
    const Case cases[] = {
        { corelib::classIndex_TypeError, corelib::classIndex_Error, "TypeError" },
        { corelib::classIndex_ArgumentError, corelib::classIndex_Error, "ArgumentError" },
        { corelib::classIndex_glimt_errors_IOError, corelib::classIndex_Error, "IOError" },
        { corelib::classIndex_glimt_errors_EOFError, corelib::classIndex_glimt_errors_IOError, "EOFError" },
        { corelib::classIndex_glimt_errors_MemoryError, corelib::classIndex_Error, "MemoryError" },
        { corelib::classIndex_glimt_errors_IllegalOperationError, corelib::classIndex_Error, "IllegalOperationError" },
    };
    for (const Case& c : cases) {
        ClassClosure* made = boundClass(global, c.classIndex);
        ASSERT_NE(made, nullptr) << c.name;
        // The base is read from the same global, so the script must have bound it too. For
        // EOFError this is IOError, whose own row expects Error, which makes a chain of two steps.
        ClassClosure* base = boundClass(global, c.baseIndex);
        // Inheritance has two separate links, and either could be wrong alone: the type's base,
        // checked here, and the prototype's delegate, checked next.
        EXPECT_EQ(made->ivtable()->traits()->base(), pool->instances[c.baseIndex]) << c.name;
        // Instances inherit through the base class's prototype.
        EXPECT_EQ(made->prototypePtr()->getDelegate(), base->prototypePtr()) << c.name;
        Atom name = made->prototypePtr()->getAtomProperty(core->internConstantStringLatin1("name")->toAtom());
        // utf8 keeps one byte per character, which is enough for these ASCII names.
        EXPECT_EQ(utf8(core->atomToString(name)), c.name);
    }
}

TEST_F(ScriptInitializerTest, LibraryScriptsBindTheirClasses)
{
    using namespace corelib;
    struct Case {
        uint32_t initializer;
        // A script can define several classes. The vectors live outside the bodies given to
        // raised, where a jump out on an error would skip their destructors.
        std::vector<uint32_t> classes;
    };
    const Case cases[] = {
        { methodIndex_Proxy_script_init, { classIndex_glimt_utils_Proxy } },
        { methodIndex_Dictionary_script_init, { classIndex_glimt_utils_Dictionary } },
        { methodIndex_ObjectEncoding_script_init, { classIndex_glimt_net_ObjectEncoding } },
        { methodIndex_Concurrent_script_init,
            { classIndex_glimt_concurrent_Mutex, classIndex_glimt_concurrent_Condition } },
        { methodIndex_ObjectInput_script_init, { classIndex_glimt_utils_ObjectInput } },
        { methodIndex_ObjectOutput_script_init, { classIndex_glimt_utils_ObjectOutput } },
        { methodIndex_DynamicPropertyOutput_script_init, { classIndex_glimt_net_DynamicPropertyOutput } },
        { methodIndex_XML_script_init, { classIndex_XML, classIndex_XMLList, classIndex_QName } },
        { methodIndex_RegExp_script_init, { classIndex_RegExp } },
        { methodIndex_Date_script_init, { classIndex_Date } },
        { methodIndex_JSON_script_init, { classIndex_JSON, classIndex_Walker } },
        { methodIndex_ByteArray_script_init,
            { classIndex_glimt_utils_CompressionAlgorithm, classIndex_glimt_utils_IDataInput2,
                classIndex_glimt_utils_IDataOutput2, classIndex_glimt_utils_ByteArray } },
    };
    for (const Case& c : cases) {
        ScriptEnv* script = scriptOf(c.initializer);
        ASSERT_NE(script, nullptr);
        ScriptObject* global = nullptr;
        ASSERT_EQ(raised([&] { global = script->initGlobal(); }), 0) << c.initializer;
        // One run of the initializer must have filled the slots of the whole list; the script is
        // not run again between classes.
        for (uint32_t classIndex : c.classes) {
            ClassClosure* made = boundClass(global, classIndex);
            ASSERT_NE(made, nullptr) << classIndex;
            EXPECT_EQ(made->traits(), pool->classes[classIndex]);
        }
    }
}

TEST_F(ScriptInitializerTest, TopLevelCreatesItsClassesInOrder)
{
    // The top level's global exists before its initializer runs; the initializer stores its
    // constants, binds Object and Class (the toplevel's own) and creates the other classes.
    ScriptObject* global = toplevel->tables().objects.global;
    // The receiver is passed in argv[0] but is not counted, hence an argument count of 0 with an
    // array of one entry.
    Atom argv[1] = { global->toAtom() };
    EXPECT_EQ(raised([&] { toplevel->entryPoint()->invoke(0, argv); }), 0);
    // Identity matters here: the initializer must bind the class objects the toplevel already had,
    // since a second Object or Class would split the hierarchy.
    EXPECT_EQ(boundClass(global, corelib::classIndex_Object), toplevel->builtinClass(BuiltinClassId::Object));
    EXPECT_EQ(boundClass(global, corelib::classIndex_Class), toplevel->builtinClass(BuiltinClassId::Class));
    struct Case {
        const char* name;
        double value;
    };
    const Case cases[] = {
        { "Infinity", double(INFINITY) },
        { "HIDE_NSURI_METHODS", 1 },
        { "USE_ITRAITS", 512 },
        { "HIDE_OBJECT", 1024 },
    };
    for (const Case& c : cases) {
        Binding slot = global->traits()->findAnyNamespace(c.name);
        EXPECT_EQ(core->atomToNumber(global->getSlotAtom(slot.index())), c.value) << c.name;
    }
    // GS3 holds the namespace of the library's GS3 methods, the one JSON's as3ns holds too.
    Binding gs3 = global->traits()->findAnyNamespace("GS3");
    Atom gs3Value = global->getSlotAtom(gs3.index());
    // The kind has to be known before the pointer is cast to Namespace on the next line.
    ASSERT_EQ(atomKind(gs3Value), kNamespaceType);
    EXPECT_EQ(utf8(static_cast<Namespace*>(atomPointer(gs3Value))->uri()), "http://glimt.org/2006/builtin");
    ScriptEnv* json = scriptOf(corelib::methodIndex_JSON_script_init);
    ASSERT_NE(json, nullptr);
    ScriptObject* jsonGlobal = nullptr;
    ASSERT_EQ(raised([&] { jsonGlobal = json->initGlobal(); }), 0);
    ClassClosure* jsonClass = boundClass(jsonGlobal, corelib::classIndex_JSON);
    ASSERT_NE(jsonClass, nullptr);
    // Comparing atoms demands the same Namespace object in both places; an equal URI in a second
    // object would not pass.
    EXPECT_EQ(jsonClass->getSlotAtom(jsonClass->traits()->findAnyNamespace("as3ns").index()), gs3Value);
    // NaN is kept out of the table above because it compares unequal even to itself; Infinity
    // equals itself and can stay there.
    Binding nan = global->traits()->findAnyNamespace("NaN");
    EXPECT_TRUE(std::isnan(core->atomToNumber(global->getSlotAtom(nan.index()))));
}

TEST_F(ScriptInitializerTest, WrapperClassesGetTheirLengthAndHiddenPrototypeFunctions)
{
    struct Case {
        uint32_t classIndex;
        double length;
    };
    const Case cases[] = {
        { corelib::classIndex_Namespace, 2 },
        { corelib::classIndex_Boolean, 1 },
    };
    for (const Case& c : cases) {
        ClassClosure* cls = topLevelClass(c.classIndex);
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(slotNumber(cls, "length"), c.length);
        for (const char* name : { "toString", "valueOf" }) {
            EXPECT_TRUE(cls->prototypePtr()->hasAtomProperty(key(name))) << name;
            // Being present is not enough: a function left enumerable would show up in a script's
            // for-in loop over an instance.
            EXPECT_FALSE(cls->prototypePtr()->getAtomPropertyIsEnumerable(key(name))) << name;
        }
        // Enumeration starts from index 0 and a returned 0 means the end, so 0 on the first call
        // means nothing is listed. This covers the whole prototype, including functions not named
        // above.
        EXPECT_EQ(cls->prototypePtr()->nextNameIndex(0), 0);
    }
}

TEST_F(ScriptInitializerTest, StringClassSharesItsLocaleFunctionsAndListsFromCharCode)
{
    ClassClosure* string = topLevelClass(corelib::classIndex_String);
    ASSERT_NE(string, nullptr);
    EXPECT_EQ(slotNumber(string, "length"), 1);
    ScriptObject* prototype = string->prototypePtr();
    // Equal atoms mean one function object stored under two names, not two functions that behave
    // alike.
    EXPECT_EQ(prototype->getAtomProperty(key("toLowerCase")), prototype->getAtomProperty(key("toLocaleLowerCase")));
    EXPECT_EQ(prototype->getAtomProperty(key("toUpperCase")), prototype->getAtomProperty(key("toLocaleUpperCase")));
    // Without this check, one function stored under all four names would pass the two comparisons
    // above.
    EXPECT_NE(prototype->getAtomProperty(key("toLowerCase")), prototype->getAtomProperty(key("toUpperCase")));
    for (const char* name : { "indexOf", "substr", "toLocaleUpperCase", "valueOf" })
        EXPECT_TRUE(prototype->hasAtomProperty(key(name))) << name;
    // Nothing of the prototype is listed; the class object lists fromCharCode.
    EXPECT_EQ(prototype->nextNameIndex(0), 0);
    int32_t index = string->nextNameIndex(0);
    // A returned 0 would mean the end of the enumeration, and then there would be no name to ask
    // for.
    ASSERT_GT(index, 0);
    // This works as an atom comparison because the listed name and the key are the same interned
    // string.
    EXPECT_EQ(string->nextName(index), key("fromCharCode"));
}

TEST_F(ScriptInitializerTest, ArrayClassGetsItsSortOptionsAndHiddenPrototypeFunctions)
{
    ClassClosure* array = topLevelClass(corelib::classIndex_Array);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(slotNumber(array, "length"), 1);
    // The slots are read as doubles and must become integers before they can be combined. 17 is
    // 10001 in binary, so the two options together set bits 0 and 4; the check does not say which
    // option holds which bit.
    EXPECT_EQ(uint32_t(slotNumber(array, "CASEINSENSITIVE")) | uint32_t(slotNumber(array, "NUMERIC")), 17u);
    // 8 is bit 3, which is not among the bits of 17, so this option can be combined with the other
    // two without a clash.
    EXPECT_EQ(slotNumber(array, "RETURNINDEXEDARRAY"), 8);
    ScriptObject* prototype = array->prototypePtr();
    for (const char* name : { "join", "toLocaleString", "sortOn", "some" })
        EXPECT_TRUE(prototype->hasAtomProperty(key(name))) << name;
    EXPECT_EQ(prototype->nextNameIndex(0), 0);
}

TEST_F(ScriptInitializerTest, VectorSpecialisationsGetTheirPrototypeFunctions)
{
    using namespace corelib;
    struct Case {
        uint32_t classIndex;
        // The pool index of the method that this specialisation's own sort must run.
        uint32_t sortMethod;
    };
    const Case cases[] = {
        { classIndex_GS3_vec_Vector_object, methodIndex_GS3_vec_Vector_object_closure_sort },
        { classIndex_GS3_vec_Vector_int, methodIndex_GS3_vec_Vector_int_closure_sort },
        { classIndex_GS3_vec_Vector_uint, methodIndex_GS3_vec_Vector_uint_closure_sort },
        { classIndex_GS3_vec_Vector_double, methodIndex_GS3_vec_Vector_double_closure_sort },
    };
    for (const Case& c : cases) {
        ClassClosure* vector = topLevelClass(c.classIndex);
        ASSERT_NE(vector, nullptr);
        ScriptObject* prototype = vector->prototypePtr();
        // Each name reaches its own specialisation's method.
        Atom sort = prototype->getAtomProperty(key("sort"));
        ASSERT_EQ(atomKind(sort), kObjectType);
        // The kind only says that the value is an object; the dynamic cast proves it is a function
        // before its environment is read.
        auto* function = dynamic_cast<FunctionObject*>(static_cast<ScriptObject*>(atomPointer(sort)));
        ASSERT_NE(function, nullptr);
        // The four specialisations use the same property names, so a test for presence would not
        // notice the int vector holding the uint vector's sort. Comparing the method behind the
        // function does.
        EXPECT_EQ(function->callEnvironment()->method(), pool->methods[c.sortMethod].get());
        for (const char* name : { "push", "unshift", "toLocaleString" })
            EXPECT_TRUE(prototype->hasAtomProperty(key(name))) << name;
        EXPECT_EQ(prototype->nextNameIndex(0), 0);
    }
    // The unparameterised Vector's initializer does nothing.
    ClassClosure* vector = topLevelClass(classIndex_GS3_vec_Vector);
    ASSERT_NE(vector, nullptr);
    // Tells the plain Vector apart from its specialisations, which must have push on their
    // prototypes.
    EXPECT_FALSE(vector->prototypePtr()->hasAtomProperty(key("push")));
}

TEST_F(ScriptInitializerTest, XmlClassesShareObjectValueOfAndHideTheirFunctions)
{
    ScriptEnv* script = scriptOf(corelib::methodIndex_XML_script_init);
    ASSERT_NE(script, nullptr);
    ScriptObject* global = nullptr;
    ASSERT_EQ(raised([&] { global = script->initGlobal(); }), 0);
    // Taken from Object's prototype in the toplevel, to be compared by identity with what the XML
    // classes answer for the same name.
    Atom objectValueOf = toplevel->coreClasses().objectPrototype()->getAtomProperty(key("valueOf"));
    for (uint32_t classIndex : { corelib::classIndex_XML, corelib::classIndex_XMLList }) {
        ClassClosure* cls = boundClass(global, classIndex);
        ASSERT_NE(cls, nullptr);
        ScriptObject* prototype = cls->prototypePtr();
        EXPECT_EQ(prototype->getAtomProperty(key("valueOf")), objectValueOf);
        for (const char* name : { "hasOwnProperty", "toString", "namespace", "toXMLString", "toJSON" })
            EXPECT_TRUE(prototype->hasAtomProperty(key(name))) << name;
        // Also covers valueOf: sharing Object's function must not make it listed on these
        // prototypes.
        EXPECT_EQ(prototype->nextNameIndex(0), 0);
    }
    ClassClosure* xml = boundClass(global, corelib::classIndex_XML);
    ASSERT_NE(xml, nullptr);
    // These belong to the class object itself and not to its prototype, so they are looked up on
    // xml directly.
    for (const char* name : { "settings", "setSettings", "defaultSettings" })
        EXPECT_TRUE(xml->hasAtomProperty(key(name))) << name;
    // The collections its many allocations may have run left the top level's global alive.
    EXPECT_EQ(toplevel->tables().objects.global->traits(), pool->scripts.back());
    ClassClosure* qname = boundClass(global, corelib::classIndex_QName);
    ASSERT_NE(qname, nullptr);
    EXPECT_TRUE(qname->prototypePtr()->hasAtomProperty(key("toString")));
    EXPECT_EQ(qname->prototypePtr()->nextNameIndex(0), 0);
}

TEST_F(ScriptInitializerTest, SmallerClassesHideTheirPrototypeFunctions)
{
    using namespace corelib;
    struct Case {
        uint32_t initializer;
        uint32_t classIndex;
        // Names to look for on the prototype. The list need not be complete, because the
        // enumeration check below covers the functions it leaves out.
        std::vector<const char*> functions;
    };
    const Case cases[] = {
        { methodIndex_Dictionary_script_init, classIndex_glimt_utils_Dictionary, { "toJSON" } },
        { methodIndex_ByteArray_script_init, classIndex_glimt_utils_ByteArray, { "toJSON" } },
        { methodIndex_RegExp_script_init, classIndex_RegExp, { "toString", "exec", "test" } },
        { methodIndex_Date_script_init, classIndex_Date, { "setTime", "toJSON", "getTime", "setUTCMilliseconds" } },
    };
    for (const Case& c : cases) {
        ScriptEnv* script = scriptOf(c.initializer);
        ASSERT_NE(script, nullptr);
        ScriptObject* global = nullptr;
        ASSERT_EQ(raised([&] { global = script->initGlobal(); }), 0) << c.classIndex;
        ClassClosure* cls = boundClass(global, c.classIndex);
        ASSERT_NE(cls, nullptr);
        for (const char* name : c.functions)
            EXPECT_TRUE(cls->prototypePtr()->hasAtomProperty(key(name))) << name;
        // Printing the class index tells which row failed, as the loop runs several scripts in one
        // toplevel.
        EXPECT_EQ(cls->prototypePtr()->nextNameIndex(0), 0) << c.classIndex;
    }
}

} // namespace
} // namespace pondrak::test
