/*
 * Tests class objects: how they make instances, convert values when called, hold their prototype
 * and are found in the builtin class table. Instances are made through a procedure pointer on the
 * instance table. A class without a prototype starts with a guard there, and the first instance
 * installs Object's prototype and puts the class's final procedure in the guard's place, so many
 * checks compare that pointer before and after a step. Where the choice of procedure depends on
 * traits, pools, scopes or running content, the tests build these by hand. The array test changes
 * static state and puts the earlier values back at its end.
 */
#include "ClassObjectFixture.h"

#include "vm/core/ApiVersions.h"
#include "vm/core/BuiltinClasses.h"
#include "vm/core/BuiltinTraits.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/ScopeChain.h"

namespace pondrak::test {
namespace {

// Converts as a script would, so null reads as "null" and undefined as "undefined", and results of
// different kinds can be compared as text.
std::string atomTextOf(AvmCore* core, Atom value)
{
    return RecordingToplevel::text(core->atomToString(value));
}

TEST_F(ClassObjectTest, NewMakesAnInstanceOfTheInstanceTypeAndRunsItsInitializer)
{
    ClassClosure* shapeClass = classOf(shape);
    VTable* shapes = shapeClass->ivtable();
    ScriptObject* prototype = toplevel().objectClassObject()->newInstance();
    // With a prototype set beforehand the first instance keeps it. Without one it would get
    // Object's prototype, as the next test shows.
    shapeClass->setPrototypePtr(prototype);

    // The first slot is for the receiver and is not counted, so two arguments need three slots.
    // Construction stores the new instance in that slot, which is checked below.
    Atom argv[3] = { nullObjectAtom, core->intToAtom(1), core->intToAtom(2) };
    Atom made = shapeClass->construct(2, argv);
    ScriptObject* instance = objectOf(made);
    EXPECT_EQ(instance->traits(), shape);
    EXPECT_EQ(instance->getDelegate(), prototype);
    EXPECT_EQ(argv[0], made);
    EXPECT_EQ(shapes->createInstanceProc(), &ClassClosure::createScriptObjectProc);
    EXPECT_TRUE(shapeClass->isTypeImpl(made));
    EXPECT_EQ(shapeClass->asTypeImpl(made), made);
    // A value of another type gives null here rather than an error, unlike calling the class with
    // it.
    EXPECT_EQ(shapeClass->asTypeImpl(core->intToAtom(3)), nullObjectAtom);
    EXPECT_EQ(shapeClass->asClassObject(), shapeClass);
}

TEST_F(ClassObjectTest, TheFirstInstanceInstallsObjectsPrototypeAndTheClassProcedure)
{
    ClassClosure* shapeClass = classOf(shape);
    // The guard and an undefined prototype go together: both mean that no prototype has been set
    // yet.
    EXPECT_EQ(shapeClass->ivtable()->createInstanceProc(), &ClassClosure::createInstanceGuardProc);
    EXPECT_EQ(shapeClass->get_prototype(), undefinedAtom);

    // This one call does three things, checked in turn: the instance delegates to Object's
    // prototype, the class takes the same object as its own prototype, and the guard gives way to
    // the plain procedure.
    ScriptObject* first = shapeClass->newInstance();
    EXPECT_EQ(first->getDelegate(), objectPrototype());
    EXPECT_EQ(shapeClass->get_prototype(), objectPrototype()->toAtom());
    EXPECT_EQ(shapeClass->ivtable()->createInstanceProc(), &ClassClosure::createScriptObjectProc);

    // f.prototype = null re-arms the guard: the next instance gets Object's prototype again.
    ScriptObject* own = toplevel().objectClassObject()->newInstance();
    shapeClass->set_prototype(own->toAtom());
    EXPECT_EQ(shapeClass->newInstance()->getDelegate(), own);
    shapeClass->set_prototype(nullObjectAtom);
    EXPECT_EQ(shapeClass->ivtable()->createInstanceProc(), &ClassClosure::createInstanceGuardProc);
    EXPECT_EQ(shapeClass->get_prototype(), undefinedAtom);
    EXPECT_EQ(shapeClass->newInstance()->getDelegate(), objectPrototype());
    EXPECT_EQ(shapeClass->get_prototype(), objectPrototype()->toAtom());
    // Undefined acts like null. The instance made just before had replaced the guard, so finding
    // it here shows that this assignment brought it back.
    shapeClass->set_prototype(undefinedAtom);
    EXPECT_EQ(shapeClass->ivtable()->createInstanceProc(), &ClassClosure::createInstanceGuardProc);

    // Primitives are no prototypes.
    ThrownError error = thrownBy([&] { shapeClass->set_prototype(core->intToAtom(5)); });
    EXPECT_EQ(error.errorClass, "TypeError");
    EXPECT_EQ(error.id, 1049);
}

// Calling a class takes two routes. A value that already fits comes back as the same atom, and
// others go through the toplevel's conversion, which may throw. The table covers both routes with
// one text comparison.
TEST_F(ClassObjectTest, CallingAClassConvertsExactlyOneArgument)
{
    struct Case {
        Traits* instanceType;
        Atom argument;
        const char* expected; // The result's string, or the error's class and number.
    };
    Atom text = string("text");
    Atom object = instance(shape);
    const Case cases[] = {
        // Passed unchanged.
        { stringType, text, "text" },
        { objectType, text, "text" },
        { numberType, core->intToAtom(3), "3" },
        { numberType, core->doubleToAtom(0.5), "0.5" },
        { booleanType, trueAtom, "true" },
        { voidType, undefinedAtom, "undefined" },
        // Converted by the toplevel.
        { numberType, text, "NaN" },
        { stringType, core->intToAtom(3), "3" },
        { stringType, nullObjectAtom, "null" },
        { booleanType, text, "true" },
        { intType, core->doubleToAtom(7.9), "7" },
        { objectType, undefinedAtom, "null" },
        { namespaceType, text, "TypeError 1034" },
        { circle, object, "TypeError 1034" },
    };
    for (const Case& c : cases) {
        ClassClosure* cls = classOf(c.instanceType);
        Atom argv[2] = { nullObjectAtom, c.argument };
        std::string result;
        // The error number stays zero when nothing is thrown, and the result then keeps the
        // converted text. Calling Circle with a Shape instance throws, so its result becomes
        // "TypeError 1034".
        ThrownError error = thrownBy([&] { result = atomTextOf(core, cls->call(1, argv)); });
        if (error.id)
            result = error.errorClass + " " + std::to_string(error.id);
        EXPECT_EQ(result, c.expected) << atomTextOf(core, c.argument);
    }
    // Values of the type itself come back as they are.
    ClassClosure* shapeClass = classOf(shape);
    // These compare atoms, not text, so the very same object or string must come back and not an
    // equal copy.
    Atom one[2] = { nullObjectAtom, object };
    EXPECT_EQ(shapeClass->call(1, one), object);
    EXPECT_EQ(shapeClass->coerceValue(object), object);
    EXPECT_EQ(classOf(stringType)->coerceValue(text), text);

    // Other counts: ArgumentError 1112 with the count.
    for (int32_t argc : { 0, 2, 3 }) {
        // Four slots hold the receiver and up to three arguments. The same array serves each
        // count, since the count alone decides the error.
        Atom argv[4] = { nullObjectAtom, object, object, object };
        ThrownError error = thrownBy([&] { shapeClass->call(argc, argv); });
        EXPECT_EQ(error.errorClass, "ArgumentError");
        EXPECT_EQ(error.id, 1112);
        EXPECT_EQ(error.argument, std::to_string(argc));
    }
}

TEST(DirectPass, EachAtomKindPassesIntoItsOwnTypesOnly)
{
    struct Case {
        Atom atom;
        // The builtin types the atom may enter without conversion. For each type not listed the
        // answer must be no.
        std::vector<uint8_t> types;
    };
    // The address 0x1008 belongs to no object. A kind is put into its low bits, so the answer has
    // to come from the kind alone, without following the pointer.
    const Case cases[] = {
        { nullObjectAtom, { BUILTIN_null } },
        { nullStringAtom, { BUILTIN_null } },
        { 0x1008 | kObjectType, { BUILTIN_object } },
        { 0x1008 | kStringType, { BUILTIN_object, BUILTIN_string } },
        { 0x1008 | kNamespaceType, { BUILTIN_namespace, BUILTIN_object } },
        { undefinedAtom, { BUILTIN_void } },
        { trueAtom, { BUILTIN_boolean, BUILTIN_object } },
        { AvmCore::intToAtom(-7), { BUILTIN_number, BUILTIN_object } },
        { 0x1008 | kDoubleType, { BUILTIN_number, BUILTIN_object } },
    };
    for (const Case& c : cases) {
        // Both ends are included, so each atom is tried against the whole range. The integer atom
        // -7 passes as number and object but not as an integer type, and no atom passes directly
        // into BUILTIN_any.
        for (uint8_t type = BUILTIN_any; type <= BUILTIN_none; ++type) {
            bool expected = std::find(c.types.begin(), c.types.end(), type) != c.types.end();
            EXPECT_EQ(isDirectPass(type, c.atom), expected) << "atom " << c.atom << " type " << int(type);
        }
    }
}

// The restriction depends on the flag of the base class and on the pool of the subclass. Two of
// the subclasses differ in their pool alone, and a third shares the content pool but has a base
// without the flag.
TEST_F(ClassObjectTest, InstanceProceduresFollowTheChoiceRule)
{
    PoolObject builtinPool(true, 0);
    PoolObject contentPool(false, 0);
    Traits restricted(&builtinPool, objectType, TraitsKind::Instance, 0, 0);
    restricted.addFlags(traitsflag::kRestrictInheritance);
    Traits sameBlock(&builtinPool, &restricted, TraitsKind::Instance, 0, 0);
    Traits otherBlock(&contentPool, &restricted, TraitsKind::Instance, 0, 0);
    Traits unrestricted(&contentPool, shape, TraitsKind::Instance, 0, 0);
    // The second argument is the procedure proposed for the class. It comes back unchanged unless
    // a rule replaces it, as happens for the subclass in the other pool.
    EXPECT_EQ(ClassClosure::chooseCreateInstance(&sameBlock, &ClassClosure::createScriptObjectProc),
        &ClassClosure::createScriptObjectProc);
    EXPECT_EQ(ClassClosure::chooseCreateInstance(&otherBlock, &ClassClosure::createScriptObjectProc),
        &ClassClosure::cantInstantiateCreateInstanceProc);
    EXPECT_EQ(ClassClosure::chooseCreateInstance(&unrestricted, &ClassClosure::createScriptObjectProc),
        &ClassClosure::createScriptObjectProc);

    // A subclass of a restricted class from another block cannot be instantiated.
    ClassClosure* otherClass = classOf(&otherBlock);
    Atom argv[1] = { nullObjectAtom };
    ThrownError error = thrownBy([&] { otherClass->construct(0, argv); });
    EXPECT_EQ(error.id, 2012);
    // Making an instance without an argument array meets the same refusal.
    EXPECT_EQ(thrownBy([&] { otherClass->constructObject(); }).id, 2012);

    // Native classes whose instances scripts may not make.
    Traits native(&builtinPool, objectType, TraitsKind::Instance, 0, 0);
    VTable* cvtable = table(classTypeOf(&native), classInstances, table(&native, objectInstances));
    // Memory for a class object is allocated first and the object is then constructed in place.
    // This constructor also takes the procedure for making instances, instead of leaving the class
    // to choose one.
    auto* nativeClass = new (ClassClosure::allocClassObject(cvtable, sizeof(ClassClosure)))
        ClassClosure(cvtable, &ClassClosure::impossibleCreateInstanceProc);
    // Setting a prototype must not replace the refusing procedure: the construction below still
    // throws.
    nativeClass->setPrototypePtr(objectPrototype());
    error = thrownBy([&] { nativeClass->construct(0, argv); });
    EXPECT_EQ(error.errorClass, "TypeError");
    EXPECT_EQ(error.id, 1107);
}

// This procedure and the two after it do the same work and differ in address, which is what the
// array test compares to see which one was chosen.
ScriptObject* arrayProc(ClassClosure* cls)
{
    return ClassClosure::createScriptObjectProc(cls);
}
ScriptObject* arrayClassProc(ClassClosure* cls)
{
    return ClassClosure::createScriptObjectProc(cls);
}
ScriptObject* sealedArrayProc(ClassClosure* cls)
{
    return ClassClosure::createScriptObjectProc(cls);
}

// Content whose compatibility flags ask for none of the later behaviours.
class OldContent : public CodeContext {
public:
    // The flags live on the collected heap while this object does not, so the root registers the
    // field that points at them. Members are initialized in the order they are declared, so the
    // pointer is set before the root takes its address.
    explicit OldContent(grumel::GC* gc)
        : m_flags(new (gc) CompatibilityFlags(0))
        , m_root(gc, &m_flags, sizeof(m_flags))
    {
    }
    int32_t apiVersion() const override { return 0; }
    CompatibilityFlags* compatibilityFlags() const override { return m_flags; }

private:
    CompatibilityFlags* m_flags;
    grumel::GCRoot m_root;
};

TEST_F(ClassObjectTest, ArrayClassesGetTheirOwnProcedures)
{
    // The array procedures are static, shared by every class object, so the earlier set is kept
    // here and registered again at the end of the test.
    ArrayInstanceProcs saved = ClassClosure::arrayProcs();
    ClassClosure::registerArrayProcs({ arrayProc, arrayClassProc, sealedArrayProc });
    Traits* arrayType = type("Array", objectType, BUILTIN_array);
    makeDynamic(arrayType);
    Traits* dynamicSubclass = type("Stack", arrayType);
    makeDynamic(dynamicSubclass);
    Traits* sealedSubclass = type("Pair", arrayType);
    core->builtinTraits().arrayTraits = arrayType;

    // The array class itself swaps the proposed procedure for its own, while a dynamic subclass
    // keeps the one proposed.
    EXPECT_EQ(ClassClosure::chooseCreateInstance(arrayType, arrayProc), arrayClassProc);
    EXPECT_EQ(ClassClosure::chooseCreateInstance(dynamicSubclass, arrayProc), arrayProc);
    // Sealed subclasses make sealed arrays, unless the running content asks for the old
    // behaviour, as content of the builtin version does.
    EXPECT_EQ(ClassClosure::chooseCreateInstance(sealedSubclass, arrayProc), arrayProc);
    OldContent content(gc);
    MethodFrame frame;
    // One word holds either an environment or a code context, and the low bit tells which. The
    // cast to CodeContext comes before the cast to an integer, so that the stored address is that
    // of the base class part.
    frame.envOrCodeContext
        = reinterpret_cast<uintptr_t>(static_cast<CodeContext*>(&content)) | MethodFrame::kCodeContextBit;
    core->setCurrentMethodFrame(&frame);
    EXPECT_EQ(ClassClosure::chooseCreateInstance(sealedSubclass, arrayProc), sealedArrayProc);
    // The frame is a local variable, so the core must let go of it before the test ends. The
    // choices below also run with no content again.
    core->setCurrentMethodFrame(nullptr);

    // A class made in bytecode inherits its base class's procedure, array or not, from the
    // base class object at the end of its scope.
    VTable* arrayClassTable = table(classTypeOf(arrayType), classInstances, table(arrayType, objectInstances));
    // This must precede the construction of the class object, which starts from the procedure on
    // its instance table: arrayProc goes in, and arrayClassProc is what the class reports.
    arrayClassTable->instanceTable()->setCreateInstanceProc(arrayProc);
    auto* arrayClass
        = new (ClassClosure::allocClassObject(arrayClassTable, sizeof(ClassClosure))) ClassClosure(arrayClassTable);
    EXPECT_EQ(arrayClass->createInstanceProc(), arrayClassProc);
    VTable* stackInstances = table(dynamicSubclass, arrayClassTable->instanceTable());
    VTable* stackClassTable = table(classTypeOf(dynamicSubclass), classInstances, stackInstances);
    auto scopeTypes
        = ScopeTypeChain::create(stackClassTable->traits(), nullptr, {}, arrayClassTable->traits(), nullptr);
    ScopeChain scope(stackClassTable, nullptr, scopeTypes, nullptr, nullptr);
    // The scope has a single slot, typed above with the array class's traits, so slot 0 is also
    // its last one, where the base class is looked for.
    scope.setValue(0, arrayClass->toAtom());
    stackClassTable->setScope(&scope);
    ClassClosure* stackClass = ClassClosure::createClassClosure(stackClassTable);
    // The base class reports arrayClassProc, yet its dynamic subclass gets arrayProc: the
    // procedure of the array class itself is not passed on.
    EXPECT_EQ(stackClass->createInstanceProc(), arrayProc);
    // A class made this way has a prototype at once, whereas a plain class object gets one with
    // its first instance or by assignment.
    ASSERT_NE(stackClass->prototypePtr(), nullptr);
    EXPECT_EQ(stackClass->prototypePtr()->getDelegate(), objectPrototype());

    core->builtinTraits().arrayTraits = nullptr;
    ClassClosure::registerArrayProcs(saved);
}

TEST_F(ClassObjectTest, BytecodeClassesInheritTheirBaseClassProcedure)
{
    ClassClosure* shapeClass = classOf(shape);
    VTable* circles = table(circle, shapeClass->ivtable());
    VTable* circleClassTable = table(classTypeOf(circle), classInstances, circles);
    auto scopeTypes = ScopeTypeChain::create(circleClassTable->traits(), nullptr, {}, shapeClass->traits(), nullptr);
    ScopeChain scope(circleClassTable, nullptr, scopeTypes, nullptr, nullptr);
    // The table refers to the scope object itself, so values put into the scope later are seen
    // without setting it again.
    circleClassTable->setScope(&scope);

    // The scope must end in the base class object.
    scope.setValue(0, core->intToAtom(1));
    // The integer in the last slot is no class object, so creation fails with an error before any
    // class exists.
    ThrownError error = thrownBy([&] { ClassClosure::createClassClosure(circleClassTable); });
    EXPECT_EQ(error.errorClass, "VerifyError");
    EXPECT_EQ(error.id, 1107);

    // The same scope and table are used again with the right value, which shows that the failed
    // attempt left nothing behind that prevents a second one.
    scope.setValue(0, shapeClass->toAtom());
    ClassClosure* circleClass = ClassClosure::createClassClosure(circleClassTable);
    // The two pointers differ on purpose. The class reports the procedure taken over from Shape,
    // while the instance table still holds the guard that runs first.
    EXPECT_EQ(circleClass->createInstanceProc(), &ClassClosure::createScriptObjectProc);
    EXPECT_EQ(circles->createInstanceProc(), &ClassClosure::createInstanceGuardProc);
    ScriptObject* made = circleClass->constructObject();
    EXPECT_EQ(made->traits(), circle);
    EXPECT_EQ(made->getDelegate(), circleClass->prototypePtr());
}

TEST_F(ClassObjectTest, ClassObjectsNameTheirClass)
{
    ClassClosure* shapeClass = classOf(shape);
    EXPECT_EQ(RecordingToplevel::text(shapeClass->formatObjectString()), "[class Shape]");
    EXPECT_EQ(RecordingToplevel::text(shapeClass->toString()), "[class Shape]");

    StringBuilder named(core);
    // The debug name does not tell which class this is: Shape's class object prints "Class$",
    // while its string conversion names Shape.
    shapeClass->printDebugName(named);
    EXPECT_EQ(RecordingToplevel::text(named.toString()), "Class$");

    // Traits without a pool or a name, but with instance traits, make the debug name fall back to
    // the object's atom in hexadecimal.
    Traits nameless(nullptr, nullptr, classType, BUILTIN_none);
    nameless.setInstanceTraits(shape);
    VTable* cvtable = table(&nameless, classInstances, table(shape, objectInstances));
    auto* anonymous = new (ClassClosure::allocClassObject(cvtable, sizeof(ClassClosure))) ClassClosure(cvtable);
    StringBuilder unnamed(core);
    anonymous->printDebugName(unnamed);
    char expected[64];
    // The atom varies from run to run, so the expected text is built here. The prefix has 5
    // characters and a 64-bit value has at most 16 hexadecimal digits, so 22 bytes with the
    // terminator fit into 64.
    std::snprintf(expected, sizeof expected, "CC{}@%llx", static_cast<unsigned long long>(anonymous->toAtom()));
    EXPECT_EQ(RecordingToplevel::text(unnamed.toString()), expected);
}

TEST_F(ClassObjectTest, ThePrototypesConstructorIsTheClassAndNotEnumerable)
{
    ClassClosure* shapeClass = classOf(shape);
    shapeClass->createVanillaPrototype();
    ScriptObject* prototype = shapeClass->prototypePtr();
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(prototype->getDelegate(), objectPrototype());
    // The property is stored on the prototype, which therefore has to be created first.
    shapeClass->setPrototypeConstructor();
    Atom constructor = core->strings().constructor->toAtom();
    EXPECT_EQ(prototype->getAtomProperty(constructor), shapeClass->toAtom());
    EXPECT_FALSE(prototype->getAtomPropertyIsEnumerable(constructor));
    // Enumeration starts at index 0, and getting 0 back means there is nothing to visit: the
    // property can be read by name but does not show up in a loop over names.
    EXPECT_EQ(prototype->nextNameIndex(0), 0);
}

// Boolean, Class and String.
class BuiltinClassObjectTest : public ClassObjectTest {
protected:
    // The caller must pair T with its own instance type, because static_cast checks nothing at run
    // time.
    template <typename T> T* make(Traits* instanceType)
    {
        return static_cast<T*>(T::createClassClosure(
            table(classTypeOf(instanceType), classInstances, table(instanceType, objectInstances))));
    }
};

TEST_F(BuiltinClassObjectTest, BooleanAndStringConvertWhetherCalledOrConstructed)
{
    auto* booleanClass = make<BooleanClass>(booleanType);
    auto* stringClass = make<StringClass>(stringType);
    // Creating the class objects has already entered them in the table, so a plain lookup finds
    // them.
    EXPECT_EQ(classTable->lookup(BuiltinClassId::Boolean), booleanClass);
    EXPECT_EQ(classTable->lookup(BuiltinClassId::String), stringClass);
    ASSERT_NE(booleanClass->prototypePtr(), nullptr);
    EXPECT_EQ(booleanClass->prototypePtr()->getDelegate(), objectPrototype());

    struct Case {
        ClassClosure* cls;
        std::vector<Atom> arguments;
        std::string expected;
    };
    Atom text = string("abc");
    // Extra arguments are ignored: null followed by true gives "false", from the null. No argument
    // differs from an undefined one for String, with an empty string for the first and "undefined"
    // for the second.
    const Case cases[] = {
        { booleanClass, {}, "false" },
        { booleanClass, { core->intToAtom(0) }, "false" },
        { booleanClass, { core->intToAtom(7) }, "true" },
        { booleanClass, { string("") }, "false" },
        { booleanClass, { text }, "true" },
        { booleanClass, { nullObjectAtom, trueAtom }, "false" },
        { stringClass, {}, "" },
        { stringClass, { core->intToAtom(5) }, "5" },
        { stringClass, { text }, "abc" },
        { stringClass, { nullObjectAtom }, "null" },
        { stringClass, { undefinedAtom, text }, "undefined" },
    };
    for (const Case& c : cases) {
        // The receiver's slot comes first, so the vector is one longer than the argument count,
        // and an empty list still gives a valid array.
        std::vector<Atom> argv { nullObjectAtom };
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        int32_t argc = int32_t(c.arguments.size());
        Atom constructed = c.cls->construct(argc, argv.data());
        Atom called = c.cls->call(argc, argv.data());
        EXPECT_EQ(atomTextOf(core, constructed), c.expected);
        // This compares atoms, so for String both routes must give the same string object, not
        // merely equal text.
        EXPECT_EQ(called, constructed);
        // Primitives, not wrapper objects.
        EXPECT_NE(atomKind(constructed), kObjectType);
    }
    // new String("abc") is the primitive itself.
    Atom argv[2] = { nullObjectAtom, text };
    EXPECT_EQ(stringClass->construct(1, argv), text);
}

TEST_F(BuiltinClassObjectTest, ClassIsNoConstructor)
{
    // Class refuses construction even with no arguments, and the error names it by its class type,
    // "Class$".
    auto* classClass = make<ClassClass>(classType);
    EXPECT_EQ(classTable->lookup(BuiltinClassId::Class), classClass);
    Atom argv[1] = { nullObjectAtom };
    ThrownError error = thrownBy([&] { classClass->construct(0, argv); });
    EXPECT_EQ(error.errorClass, "TypeError");
    EXPECT_EQ(error.id, 1115);
    EXPECT_EQ(error.argument, "Class$");
    // Calling converts to Class as any class does.
    ClassClosure* shapeClass = classOf(shape);
    Atom one[2] = { nullObjectAtom, shapeClass->toAtom() };
    EXPECT_EQ(classClass->call(1, one), shapeClass->toAtom());
}

// The builtin class table.
int s_resolutions = 0;
// What the resolver answers next. Null plays the part of a class the library does not bind.
ClassClosure* s_resolved = nullptr;
// Ignores the id, so one prepared answer serves any class, and counts its calls so that the test
// can tell a stored class from one resolved again.
ClassClosure* countingResolver(MethodEnv*, BuiltinClassId)
{
    ++s_resolutions;
    return s_resolved;
}

TEST_F(ClassObjectTest, BuiltinClassesAreResolvedOnceAndRegisteredClassesWin)
{
    BuiltinClassTable* classes = BuiltinClassTable::create(gc, kBuiltinClassCount, nullptr, countingResolver);
    grumel::GCRoot root(gc, &classes, sizeof(classes));
    // The counter outlives a single run of the test, so it is cleared before the first count.
    s_resolutions = 0;
    s_resolved = classOf(shape);
    // A lookup reads the slot without resolving it. The count of 1 after the two requests below
    // shows that it did not call the resolver.
    EXPECT_EQ(classes->lookup(BuiltinClassId::Error), nullptr);
    EXPECT_EQ(classes->getClass(BuiltinClassId::Error), s_resolved);
    EXPECT_EQ(classes->getClass(BuiltinClassId::Error), s_resolved);
    EXPECT_EQ(s_resolutions, 1);

    // A class made before anyone asked registers itself; a later registration changes nothing.
    ClassClosure* output = classOf(circle);
    classes->setClassIfEmpty(BuiltinClassId::DynamicPropertyOutput, output);
    // The slot is already taken, so this second registration is ignored and the class registered
    // first is still the one returned.
    classes->setClassIfEmpty(BuiltinClassId::DynamicPropertyOutput, s_resolved);
    EXPECT_EQ(classes->getClass(BuiltinClassId::DynamicPropertyOutput), output);
    // Still 1 from the Error class: a registered class is returned without asking the resolver.
    EXPECT_EQ(s_resolutions, 1);
    // Valid ids end one below the count, so the count itself is the first id out of range and
    // gives null.
    EXPECT_EQ(classes->lookup(BuiltinClassId(kBuiltinClassCount)), nullptr);

    // A class the library does not bind stays unresolved, and is looked for again next time.
    s_resolved = nullptr;
    EXPECT_EQ(classes->getClass(BuiltinClassId::RangeError), nullptr);
    EXPECT_EQ(classes->getClass(BuiltinClassId::RangeError), nullptr);
    // A null answer is not stored, so both requests reach the resolver and the count goes from 1
    // to 3.
    EXPECT_EQ(s_resolutions, 3);
    // Ids beyond the library's classes have none.
    EXPECT_EQ(classes->getClass(int32_t(kBuiltinClassCount)), nullptr);
    // Ids on either side of the range are turned away before the resolver is asked, which leaves
    // the count at 3.
    EXPECT_EQ(classes->getClass(-1), nullptr);
    EXPECT_EQ(s_resolutions, 3);
}

} // namespace
} // namespace pondrak::test
