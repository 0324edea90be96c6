/*
 * Loads small assembled blocks into fresh cores and checks what comes out: types, dispatch ids,
 * slot layout, signatures, name lookups and faults. Most tests make a block with makeTestBlock,
 * load it with loadThroughStub and then look types up by name or by position in the pool; the
 * compiled and native method tests drive the binder or the parser directly. Method and type
 * indexes are positions in the assembled blocks, so reordering a block's source changes the
 * expected numbers. The list of matchable descriptors belongs to no core, so a test that sets it
 * also empties it at the end. Blocks are declared before the cores that load them, so the cores
 * are destroyed first.
 */
#include "LoaderFixture.h"
#include "vm/exec/loading/PoolTypes.h"

#include "vm/core/MethodInfo.h"
#include "vm/exec/loading/Domain.h"
#include "vm/exec/types/MethodSignature.h"

namespace pondrak::test {
namespace {

// The tests only store and compare this address as a method's compiled entry, so an empty body is
// enough.
void loadingCompiledStub()
{
}

// Empty braces leave the namespace at its default. The same value serves as lookup name and as key
// into namedTraits and namedTraitsCache.
const QualifiedName kShape { "Shape", {} };

// Finds a class by plain name in the default namespace, as seen from the given pool. Tests compare
// the returned pointer, since a type is identified by its Traits object.
Traits* findClass(LoaderCore& core, PoolObject* pool, std::string_view name)
{
    // Without caching, a helper lookup leaves no entry behind that could answer a later lookup in
    // the same test.
    return core.domainMgr().findTraits(pool, { name, {} }, LookupCaching::None);
}

// The base block, loaded through its stub into a fresh core.
class BaseBlockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AbcLoadResult result = loadThroughStub(core, *block, core.builtinDomain());
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to read a
        // pool that failed to load.
        ASSERT_FALSE(result.fault.has_value());
        pool = result.pool;
    }

    // Blocks outlive the cores that loaded them, as compiled-in blocks do.
    std::unique_ptr<TestBlock> block = makeTestBlock("Base", 1);
    // Members are destroyed in reverse order, so declaring the core after the block ends it while
    // the descriptor it is registered with still exists.
    LoaderCore core;
    PoolObject* pool { nullptr };
};
using LoadingOfBase = BaseBlockTest;
using DomainsOfBase = BaseBlockTest;

TEST_F(LoadingOfBase, BaseBlockBuildsItsTypes)
{
    // Instances and classes run in parallel: instances[4] is Shape and classes[4] is its class
    // object.
    EXPECT_EQ(pool->instances.size(), 6u);
    EXPECT_EQ(pool->classes.size(), 6u);
    EXPECT_EQ(pool->scripts.size(), 1u);
    EXPECT_FALSE(pool->isBuiltin());

    // The first block's base class is the core's Object type; its Class becomes the base of
    // every class object type.
    Traits* object = findClass(core, pool, "Object");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(core.objectType, object);
    EXPECT_EQ(core.classType, findClass(core, pool, "Class"));
    EXPECT_EQ(pool->classes[4]->base(), core.classType);
    EXPECT_EQ(pool->classes[4]->qualifiedName.name, "Shape$");
    EXPECT_EQ(pool->classes[4]->instanceTraits(), findClass(core, pool, "Shape"));
    // A script's type derives from Object directly, not from Class as the class objects do.
    EXPECT_EQ(pool->scripts[0]->base(), object);
    EXPECT_TRUE(findClass(core, pool, "IShape")->isInterface());
    EXPECT_TRUE(findClass(core, pool, "Number")->isFinal);

    // Initializers are bound to their types and marked.
    Traits* shape = findClass(core, pool, "Shape");
    // Three kinds of initializer are checked here: method 10 is Shape's constructor, 15 its class
    // initializer and 20 the script's.
    EXPECT_EQ(shape->init, pool->methods[10].get());
    EXPECT_EQ(pool->methods[10]->declarer(), shape);
    EXPECT_TRUE(pool->methods[15]->hasFlag(methodflag::kInitializer));
    EXPECT_TRUE(pool->methods[20]->hasFlag(methodflag::kInitializer));
    // Without compiled entries the bodies are left for the interpreter.
    EXPECT_TRUE(pool->methods[11]->hasFlag(methodflag::kAbcBody));
    EXPECT_TRUE(pool->methods[11]->hasBody());
    // Method 7 is the area that IShape declares, which has no body to run.
    EXPECT_FALSE(pool->methods[7]->hasBody());
    EXPECT_EQ(pool->methodNames[11], -9) << "declared by the trait named by multiname 9";
}

TEST_F(LoadingOfBase, OverridesShareDispatchIdsAndAccessorsPair)
{
    Traits* shape = findClass(core, pool, "Shape");
    Traits* circle = findClass(core, pool, "Circle");

    Binding area = shape->findBinding({ "area", {} });
    ASSERT_EQ(area.kind(), BindingKind::Method);
    // A binding word packs kind and index, so equal words mean that the override took over the
    // base's dispatch id. Only the method found at that id differs: 11 in Shape, 17 in Circle.
    EXPECT_EQ(circle->findBinding({ "area", {} }).word, area.word);
    EXPECT_EQ(shape->methodAt(area.index()), pool->methods[11].get());
    EXPECT_EQ(circle->methodAt(area.index()), pool->methods[17].get());
    // Inherited unchanged.
    Binding move = shape->findBinding({ "move", {} });
    EXPECT_EQ(circle->methodAt(move.index()), shape->methodAt(move.index()));

    // The base's getter and the subclass's setter make one pair at the base's dispatch ids.
    Binding label = circle->findBinding({ "label", {} });
    EXPECT_EQ(label.kind(), BindingKind::GetSet);
    EXPECT_EQ(label.index(), shape->findBinding({ "label", {} }).index());
    EXPECT_EQ(circle->methodAt(label.index()), pool->methods[14].get());
    // A getter and setter pair takes two neighbouring ids, the setter one after the getter. The id
    // after a lone getter must therefore stay free for a subclass to fill.
    EXPECT_EQ(circle->methodAt(label.index() + 1), pool->methods[18].get());

    // Slots continue after the base's.
    EXPECT_EQ(shape->slotCount(), 1u);
    EXPECT_EQ(circle->slotCount(), 2u);
    // Binding indexes count from 0 across the whole chain: Shape's x is 0, so radius is 1.
    EXPECT_EQ(circle->findBinding({ "radius", {} }).word, Binding::make(1, BindingKind::Var).word);

    // Any namespace: the protected, interface and public names alike.
    EXPECT_EQ(circle->findAnyNamespace("radius").word, Binding::make(1, BindingKind::Var).word);
    EXPECT_EQ(circle->findAnyNamespace("move").word, move.word);
    // A word of 0 means that no binding was found.
    EXPECT_EQ(circle->findAnyNamespace("nothing").word, 0u);

    // The interface's names reach the public implementations.
    Traits* ishape = findClass(core, pool, "IShape");
    // The name is taken from the interface's own trait because it carries the interface's
    // namespace, which makes it a different key from plain "area". Both keys must lead to the same
    // word, or calls through the interface would miss the implementation.
    QualifiedName interfaceArea = ishape->traits[0].name;
    EXPECT_EQ(shape->findBinding(interfaceArea).word, area.word);
    EXPECT_TRUE(circle->isSubtypeOf(ishape));
}

TEST_F(LoadingOfBase, MethodsAreNamedAfterTheirTypes)
{
    struct Case {
        int32_t method;
        const char* name;
    };
    // Each row covers a different way to form the name: the bare type for a constructor, a suffix
    // for the two initializers, a get or set prefix for accessors, and a namespace prefix for a
    // name outside the default one.
    const Case cases[] = {
        { 10, "Shape" }, // the constructor
        { 15, "Shape$cinit" },
        { 20, "global$init" },
        { 11, "Shape/area" },
        { 14, "Shape/get label" },
        { 18, "Circle/set label" },
        { 7, "IShape/IShape::area" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(pool->methods[c.method]->buildName(), c.name) << c.method;
    // This method was never bound to a type, so its name can only be made from its number.
    MethodInfo unnamed(99, pool, 0, 0, nullptr);
    EXPECT_EQ(unnamed.buildName(), "MethodInfo-99");
}

TEST_F(LoadingOfBase, SignaturesResolveWithTheirTypes)
{
    Traits* number = findClass(core, pool, "Number");
    MethodInfo* move = pool->methods[12].get();
    ASSERT_TRUE(move->hasFlag(methodflag::kResolved));
    const MethodSignature* signature = move->signature();
    ASSERT_NE(signature, nullptr);
    EXPECT_EQ(signature->returnType, core.voidType());
    EXPECT_EQ(signature->receiverType, findClass(core, pool, "Shape"));
    ASSERT_EQ(signature->parameterTypes.size(), 2u);
    EXPECT_EQ(signature->parameterTypes[0], number);
    EXPECT_EQ(signature->parameterTypes[1], number);
    // Eight bytes for the receiver and eight for each of the two Numbers: 8 + 2 * 8 = 24.
    EXPECT_EQ(signature->argumentBytes(), 24);
    // The receiver and the two parameters take one local each. The same 3 is the middle term of
    // the frame size below.
    EXPECT_EQ(signature->localCount, 3);
    EXPECT_EQ(signature->frameSize, 1 + 3 + 1);
    // The same signature every time.
    EXPECT_EQ(resolveSignature(move), signature);

    // An interface method never runs a body of its own.
    MethodInfo* interfaceArea = pool->methods[7].get();
    EXPECT_EQ(interfaceArea->signature()->receiverType, findClass(core, pool, "IShape"));
    EXPECT_FALSE(interfaceArea->hasFlag(methodflag::kAbcBody));
    EXPECT_EQ(pool->methods[14]->signature()->returnType, core.objectType);
}

TEST_F(LoadingOfBase, SlotsAreLaidOutByGroup)
{
    Traits* object = findClass(core, pool, "Object");
    Traits* shape = findClass(core, pool, "Shape");
    Traits* circle = findClass(core, pool, "Circle");
    // Object is dynamic: its property table follows its native part.
    EXPECT_EQ(object->tableOffset(), 32u);
    // The property table takes the 16 bytes from 32 to 48.
    EXPECT_EQ(object->totalSize(), 48u);
    // Shape's Number slot takes the table's place; a sealed class under the root has no table.
    EXPECT_EQ(shape->slotAreaStart(), 32u);
    // An entry holds the byte offset shifted left by two, with the slot kind in the two low bits.
    // Shape's x at offset 32 gives 128 plus the kind.
    EXPECT_EQ(shape->slotOffsetsAndKinds()[0], 32u << 2 | Traits::SlotDouble);
    // Offset 0 stands for no property table. The size is then 32 bytes of native part plus one
    // 8-byte Number, 40.
    EXPECT_EQ(shape->tableOffset(), 0u);
    EXPECT_EQ(shape->totalSize(), 40u);
    // Circle's own Number begins where Shape ends, at 40, and brings the size to 48.
    EXPECT_EQ(circle->slotOffsetsAndKinds()[1], 40u << 2 | Traits::SlotDouble);
    EXPECT_EQ(circle->totalSize(), 48u);
    // The inherited slot stays where Shape put it, with its declared type.
    Traits* number = findClass(core, pool, "Number");
    EXPECT_EQ(circle->slotOffsetsAndKinds()[0], 32u << 2 | Traits::SlotDouble);
    EXPECT_EQ(circle->slotDeclaredType(0), number);
    EXPECT_EQ(circle->slotDeclaredType(1), number);
    // Object has no slots, so asking for index 0 gives null instead of a type.
    EXPECT_EQ(object->slotDeclaredType(0), nullptr);
    // No slot holds a pointer: the map is the inline word alone.
    EXPECT_EQ(circle->slotBitmap(), std::vector<uint64_t> { 1 });
}

TEST(Loading, SkippedSlotIdsBecomeUntypedSlots)
{
    auto block = makeTestBlock("SkippedSlotId", 1);
    LoaderCore core;
    AbcLoadResult result = loadThroughStub(core, *block, core.builtinDomain());
    ASSERT_FALSE(result.fault.has_value());
    Traits* circle = result.pool->instances[5];
    // Index 0 is Shape's x, 1 and 3 are the slots Circle declares, and 2 is the skipped id. The
    // gap gets a slot of its own so that an index stays equal to its declared id minus one.
    ASSERT_EQ(circle->slotCount(), 4u);
    // Untyped slots first (the declared one, then the skipped id), then the Number.
    EXPECT_EQ(circle->slotOffsetsAndKinds()[3], 40u << 2 | Traits::SlotAtom);
    EXPECT_EQ(circle->slotOffsetsAndKinds()[2], 48u << 2 | Traits::SlotAtom);
    // Storage order differs from index order: the Number has the lowest index of Circle's own
    // slots but the highest offset. Its 8 bytes end at 64, the total size.
    EXPECT_EQ(circle->slotOffsetsAndKinds()[1], 56u << 2 | Traits::SlotDouble);
    EXPECT_EQ(circle->totalSize(), 64u);
    // Words 2 and 4 past the native part begin traced slots; bit 1 says there are some.
    EXPECT_EQ(circle->slotBitmap(), std::vector<uint64_t> { 1 | 2 | 1 << 4 | 1 << 6 });
}

// The toolchain numbers slots after those of every base, in the block or another one: each
// declared id is the index the loader binds (Circle's radius follows Shape's x, Sub's slots
// follow Shape's across blocks).
TEST(Loading, CompiledSlotIdsAreTheBoundIndexes)
{
    auto base = makeTestBlock("Base", 1);
    auto sub = makeTestBlock("Sub", 2);
    LoaderCore core;
    // Counts the comparisons made, so that the test cannot pass because the loops found no slots.
    uint32_t checked = 0;
    PoolObject* basePool = nullptr;
    // Base has to load first: Sub's class extends Shape, which must be visible by then.
    for (TestBlock* block : { base.get(), sub.get() }) {
        AbcLoadResult result = loadThroughStub(core, *block, core.builtinDomain());
        ASSERT_FALSE(result.fault.has_value()) << result.fault->errorId << " " << result.fault->name;
        if (!basePool)
            basePool = result.pool;
        // Slots can be declared by instances, class objects and scripts, so all three lists are
        // walked. The script's slots are the ones that hold the classes.
        std::vector<Traits*> types(result.pool->instances.begin(), result.pool->instances.end());
        types.insert(types.end(), result.pool->classes.begin(), result.pool->classes.end());
        types.insert(types.end(), result.pool->scripts.begin(), result.pool->scripts.end());
        for (Traits* type : types) {
            for (const TraitRecord& trait : type->traits) {
                // Methods and accessors are bound to dispatch ids, not slots, so their records
                // have nothing to compare here.
                if (trait.kind != TraitKind::Slot && trait.kind != TraitKind::Const && trait.kind != TraitKind::Class)
                    continue;
                // Declared ids count from 1 and bound indexes from 0: radius has id 2 and index 1.
                EXPECT_EQ(type->findOwnBinding(trait.name).index() + 1, trait.slotId) << trait.name.name;
                ++checked;
            }
        }
    }
    // One x, one radius, six classes in Base, then two slots and one class in Sub: 11 in all.
    EXPECT_EQ(checked, 2u + 6u + 2u + 1u) << "x, radius, Base's classes, Sub's slots and class";
    Traits* circle = findClass(core, basePool, "Circle");
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->findBinding({ "radius", {} }).word, Binding::make(1, BindingKind::Var).word);
}

TEST(Loading, SlotIdsOfAnotherBlocksBaseAreNotHonoured)
{
    auto base = makeTestBlock("Base", 1);
    auto sub = makeTestBlock("SubCollidingSlotIds", 2);
    LoaderCore core;
    ASSERT_FALSE(loadThroughStub(core, *base, core.builtinDomain()).fault.has_value());
    AbcLoadResult result = loadThroughStub(core, *sub, core.builtinDomain());
    ASSERT_FALSE(result.fault.has_value()) << result.fault->errorId << " " << result.fault->name;
    Traits* type = result.pool->instances[0];
    // Declared ids 1 and 2 would hide the base's slot: they number on after it instead.
    EXPECT_EQ(type->findBinding({ "y", {} }).word, Binding::make(1, BindingKind::Var).word);
    EXPECT_EQ(type->findBinding({ "label2", {} }).word, Binding::make(2, BindingKind::Var).word);
    // The untyped slot comes before the Number, whatever the declaration order.
    EXPECT_EQ(type->slotOffsetsAndKinds()[1], 48u << 2 | Traits::SlotDouble);
    EXPECT_EQ(type->slotOffsetsAndKinds()[2], 40u << 2 | Traits::SlotAtom);
    EXPECT_EQ(type->slotBitmap(), std::vector<uint64_t> { 1 | 2 | 1 << 4 });
}

// An override with one more optional parameter passes in one package only; the check reads
// no parameter entry that the overridden method does not have.
TEST(Loading, LenientOverrideComparesSharedParametersOnly)
{
    auto base = makeTestBlock("Base", 1);
    auto geom = makeTestBlock("Geom", 2);
    auto other = makeTestBlock("GeomOtherPackage", 3);
    LoaderCore core;
    ASSERT_FALSE(loadThroughStub(core, *base, core.builtinDomain()).fault.has_value());
    AbcLoadResult accepted = loadThroughStub(core, *geom, core.builtinDomain());
    ASSERT_FALSE(accepted.fault.has_value());
    Traits* sub = accepted.pool->instances[1];
    Binding scale = sub->findBinding({ "scale", {} });
    // One dispatch id is looked up in both types, which shows that the longer method really
    // replaced the shorter one rather than getting an id of its own.
    EXPECT_EQ(sub->methodAt(scale.index())->parameterCount(), 2);
    EXPECT_EQ(sub->base()->methodAt(scale.index())->parameterCount(), 1);

    // This block goes into the same core and differs in its package, so the refusal does not come
    // from a missing base.
    AbcLoadResult refused = loadThroughStub(core, *other, core.builtinDomain());
    ASSERT_TRUE(refused.fault.has_value());
    EXPECT_EQ(refused.fault->errorId, 1053);
    EXPECT_EQ(refused.fault->name, "scale");
}

TEST(Loading, CompiledMethodsAreBoundToTheirEntries)
{
    // The same bytes are used under two digests. Each has its own descriptor, so the core treats
    // them as two blocks and makes two pools.
    auto library = makeTestBlock("Base", 1);
    auto later = makeTestBlock("Base", 2);
    LoaderCore core;
    // The descriptor must carry its entries before parseLibrary runs, because methods are bound to
    // them during the parse. Methods 0 to 20 make 21.
    compileAllMethods(*library, loadingCompiledStub, 21);
    CompiledAbcBinder binder(&core, nullptr, &library->descriptor, 0, 0);
    PoolObject* pool = binder.parseLibrary(core.builtinDomain());
    ASSERT_NE(pool, nullptr);
    MethodInfo* area = pool->methods[11].get();
    EXPECT_TRUE(area->hasFlag(methodflag::kCompiled));
    // A compiled method counts as native as well, and the body flag stays clear so that the
    // interpreter does not take it.
    EXPECT_TRUE(area->hasFlag(methodflag::kNative));
    EXPECT_FALSE(area->hasFlag(methodflag::kAbcBody));
    EXPECT_EQ(area->compiledEntry(), loadingCompiledStub);
    // Number is not known while the first block is read: every method gets the generic invoker.
    EXPECT_EQ(area->compiledInvoker(), CompiledInvoker::Generic);
    // Reading the first block has set the core's Number type, which the second half of the test
    // depends on.
    ASSERT_NE(core.numberType, nullptr);

    // A later block that declares a method returning Number gets the Number invoker.
    compileAllMethods(*later, loadingCompiledStub, 21);
    CompiledAbcBinder laterBinder(&core, nullptr, &later->descriptor, 0, 0);
    PoolObject* laterPool = laterBinder.parseLibrary(core.newDomain(core.builtinDomain()));
    // Method 11, area, returns Number and gets the special invoker; method 12, move, returns void
    // and keeps the generic one.
    EXPECT_EQ(laterPool->methods[11]->compiledInvoker(), CompiledInvoker::Number);
    EXPECT_EQ(laterPool->methods[12]->compiledInvoker(), CompiledInvoker::Generic);
    // Method numbers run on through the core: the first block took 0 to 20, so this one starts at
    // 21 and the total becomes 42.
    EXPECT_EQ(laterPool->firstMethodNumber, 21);
    EXPECT_EQ(core.methodCount, 42);
}

TEST(Loading, NativeMethodsNeedTheirRecordInLibraries)
{
    // The last field is the method number, and a record with -1 ends the list. The pool's method
    // keeps a pointer to its record, so the array must live as long as the method is used.
    NativeMethodRecord records[] = {
        { nullptr, 0, nullptr, 13 },
        { nullptr, 0, nullptr, -1 },
    };
    auto block = makeTestBlock("NativeMethod", 1);
    LoaderCore core;
    CompiledAbcBinder binder(&core, nullptr, &block->descriptor, 14, 0);
    binder.fillNativeMethods(records);
    AbcLoadResult result = parseAbcBlock(
        &core, block->bytes.data(), block->bytes.size(), core.builtinDomain(), &binder, kLibraryApiVersion);
    ASSERT_FALSE(result.fault.has_value());
    EXPECT_TRUE(result.pool->isBuiltin());
    EXPECT_EQ(result.pool->methods[13]->nativeRecord(), &records[0]);

    // Verify-only mode accepts natives without records and marks the pool builtin.
    LoaderCore verifier;
    // Must be set before the parse, which is where a native method without a record is accepted or
    // refused.
    verifier.verifyOnly = true;
    CompiledAbcBinder plain(&verifier, nullptr, &block->descriptor, 0, 0);
    AbcLoadResult checked
        = parseAbcBlock(&verifier, block->bytes.data(), block->bytes.size(), verifier.builtinDomain(), &plain, 0);
    ASSERT_FALSE(checked.fault.has_value());
    EXPECT_TRUE(checked.pool->isBuiltin());
}

TEST(Loading, ExecPolicySetsTheReplacementThreshold)
{
    auto osr = makeTestBlock("ExecPolicyOsr", 1);
    auto other = makeTestBlock("ExecPolicyOtherKey", 2);
    LoaderCore core;
    // Switched on before the load, because the threshold is expected to be in place as soon as
    // loading ends.
    core.osrEnabled = true;
    AbcLoadResult result = loadThroughStub(core, *osr, core.builtinDomain());
    ASSERT_FALSE(result.fault.has_value());
    EXPECT_EQ(result.pool->methods[12]->osrThreshold, -250);

    // Other keys are not read.
    LoaderCore second;
    // Replacement is enabled here too, so the 0 below comes from the unread key and not from the
    // feature being off.
    second.osrEnabled = true;
    AbcLoadResult plain = loadThroughStub(second, *other, second.builtinDomain());
    ASSERT_FALSE(plain.fault.has_value());
    EXPECT_EQ(plain.pool->methods[12]->osrThreshold, 0);
}

TEST(Loading, StubsNameCompiledInBlocks)
{
    auto block = makeTestBlock("Base", 7);
    auto library = makeTestBlock("Base", 8);
    LoaderCore core;
    // Only the first block is listed. The library block is well formed but left out, which is why
    // its stub is refused below.
    CompiledAbcDescriptor* matchable[] = { &block->descriptor };
    setMatchableAbcDescriptors(matchable);

    // The same stub twice parses once.
    std::array<uint8_t, 24> stub = block->stub();
    AbcLoadResult first = loadActionBlock(&core, stub.data(), stub.size(), core.builtinDomain());
    ASSERT_FALSE(first.fault.has_value());
    AbcLoadResult second = loadActionBlock(&core, stub.data(), stub.size(), core.builtinDomain());
    ASSERT_FALSE(second.fault.has_value());
    EXPECT_EQ(first.pool, second.pool);
    EXPECT_EQ(core.pools.size(), 1u);
    // The descriptor keeps its loaded pools as a range from begin to end. One entry after two
    // loads shows that the second load reused the first pool.
    EXPECT_EQ(block->descriptor.loadedPoolsEnd - block->descriptor.loadedPoolsBegin, 1);

    struct StubCase {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> wrongDigest(stub.begin(), stub.end());
    // The digest starts at byte 4 of the stub, so byte 10 is digest byte 6. One flipped bit there
    // is enough to match nothing.
    wrongDigest[10] ^= 1;
    std::vector<uint8_t> longer(stub.begin(), stub.end());
    longer.push_back(0);
    std::array<uint8_t, 24> libraryStub = library->stub();
    const StubCase refused[] = {
        { "digest that matches nothing", wrongDigest },
        { "25 bytes with a matching digest", longer },
        { "23 bytes", std::vector<uint8_t>(stub.begin(), stub.end() - 1) },
        { "library digest", std::vector<uint8_t>(libraryStub.begin(), libraryStub.end()) },
        { "real bytecode in a movie", block->bytes },
    };
    for (const StubCase& c : refused) {
        // These loads use the core that already holds the matching block, so an earlier success
        // must not help a bad stub through.
        AbcLoadResult result = loadActionBlock(&core, c.bytes.data(), c.bytes.size(), core.builtinDomain());
        ASSERT_TRUE(result.fault.has_value()) << c.what;
        EXPECT_EQ(result.fault->errorId, 1107) << c.what;
    }
    // The list points to this test's descriptors, so it is emptied before they go away.
    setMatchableAbcDescriptors({});
}

TEST(Loading, PoolsOfTwoCoresStayApart)
{
    auto block = makeTestBlock("Base", 3);
    CompiledAbcDescriptor* matchable[] = { &block->descriptor };
    setMatchableAbcDescriptors(matchable);
    std::array<uint8_t, 24> stub = block->stub();
    {
        // The inner scope ends both cores while the block and its descriptor live on, so the
        // descriptor can still be examined afterwards.
        LoaderCore one;
        LoaderCore two;
        AbcLoadResult a = loadActionBlock(&one, stub.data(), stub.size(), one.builtinDomain());
        AbcLoadResult b = loadActionBlock(&two, stub.data(), stub.size(), two.builtinDomain());
        ASSERT_TRUE(a.pool && b.pool);
        EXPECT_NE(a.pool, b.pool);
        // One descriptor serves both cores and holds one entry for each.
        EXPECT_EQ(block->descriptor.loadedPoolsEnd - block->descriptor.loadedPoolsBegin, 2);
    }
    // A core that ends takes its entries with it.
    EXPECT_EQ(block->descriptor.loadedPoolsBegin, block->descriptor.loadedPoolsEnd);
    setMatchableAbcDescriptors({});
}

TEST(Loading, DependenciesLoadOnceInListOrder)
{
    auto app = makeTestBlock("Base", 1);
    auto first = makeTestBlock("Base", 2);
    auto second = makeTestBlock("Base", 3);
    LoaderCore core;
    // The descriptors only point to these arrays, so the arrays must stay in scope until the last
    // loadDependencies call.
    CompiledAbcDescriptor* appDependencies[] = { &first->descriptor, &second->descriptor };
    app->descriptor.dependencies = appDependencies;
    app->descriptor.dependencyCount = 2;
    // The second extension depends on the first too.
    CompiledAbcDescriptor* secondDependencies[] = { &first->descriptor };
    second->descriptor.dependencies = secondDependencies;
    second->descriptor.dependencyCount = 1;

    AbcLoadResult loaded = loadThroughStub(core, *app, core.builtinDomain());
    ASSERT_FALSE(loaded.fault.has_value());
    // loadThroughStub has emptied the matchable list by now, so dependencies are reached through
    // the descriptor pointers and not by digest.
    ASSERT_FALSE(loadDependencies(&core, core.builtinDomain()).has_value());
    // The app comes first, then its two dependencies. The first one appears in two lists but is
    // loaded once.
    ASSERT_EQ(core.pools.size(), 3u);
    EXPECT_EQ(core.pools[1], core.loadedPool(&first->descriptor));
    EXPECT_EQ(core.pools[2], core.loadedPool(&second->descriptor));
    // Again: nothing more is loaded.
    ASSERT_FALSE(loadDependencies(&core, core.builtinDomain()).has_value());
    EXPECT_EQ(core.pools.size(), 3u);
}

TEST(Domains, BaseDomainDefinitionsWinAndAnswersAreCached)
{
    auto parentBlock = makeTestBlock("Base", 1);
    auto childBlock = makeTestBlock("Base", 2);
    LoaderCore core;
    AbcLoadResult parent = loadThroughStub(core, *parentBlock, core.builtinDomain());
    // The child domain is filled after the parent on purpose: the parent's names must already be
    // visible when the child's block is read.
    Domain* child = core.newDomain(core.builtinDomain());
    AbcLoadResult loaded = loadThroughStub(core, *childBlock, child);
    ASSERT_FALSE(parent.fault.has_value());
    ASSERT_FALSE(loaded.fault.has_value());

    Traits* parentShape = parent.pool->instances[4];
    Traits* childShape = loaded.pool->instances[4];
    ASSERT_NE(parentShape, childShape);
    // The child block's own definition was not entered: the name was already visible.
    EXPECT_EQ(child->namedTraits.count(kShape), 0u);
    // A lookup from the child block finds the parent's class, and the child's types were
    // built on it.
    EXPECT_EQ(core.domainMgr().findTraits(loaded.pool, kShape, LookupCaching::Cache), parentShape);
    // Circle in the child block extends the parent's Shape, although its own block also defines
    // one.
    EXPECT_EQ(loaded.pool->instances[5]->base(), parentShape);
    EXPECT_EQ(loaded.pool->namedTraitsCache.at(kShape), parentShape);

    // A cached answer is found before any definition table.
    child->namedTraitsCache[{ "Circle", {} }] = childShape;
    EXPECT_EQ(core.domainMgr().findTraitsInDomains(child, { "Circle", {} }, LookupCaching::None), childShape);
}

TEST_F(DomainsOfBase, PrivateDefinitionsStayInTheirBlock)
{
    // The key holds the pool itself, so a private name of one block cannot equal that of another
    // block.
    NamespaceKey privateNs { NamespaceKind::Private, "", pool, 1 };
    Traits* hidden = pool->instances[0];
    core.domainMgr().addPoolTraits(pool, { "Hidden", privateNs }, hidden);
    EXPECT_EQ(core.domainMgr().findTraits(pool, { "Hidden", privateNs }, LookupCaching::None), hidden);
    // The same name asked through the domain, with no pool given, must not be found.
    EXPECT_EQ(core.domainMgr().findTraitsInDomains(core.builtinDomain(), { "Hidden", privateNs }, LookupCaching::None),
        nullptr);
}

TEST_F(DomainsOfBase, DifferentAnswersThroughANamespaceSetAreAmbiguous)
{
    NamespaceKey other { NamespaceKind::Public, "other", nullptr, 0 };
    // Enters Circle under the name Shape in a second namespace, so that the two namespaces lead to
    // different types.
    core.domainMgr().addNamedTraits(pool, { "Shape", other }, pool->instances[5]);
    std::vector<NamespaceKey> both { NamespaceKey {}, other };
    // Ambiguity is reported by a special pointer value and not by null, so callers have to compare
    // with it before using the result as a type.
    EXPECT_EQ(core.domainMgr().findTraitsByNamespaces(pool, "Shape", both), kAmbiguousTraits);
    std::vector<NamespaceKey> one { other };
    EXPECT_EQ(core.domainMgr().findTraitsByNamespaces(pool, "Shape", one), pool->instances[5]);
}

} // namespace
} // namespace pondrak::test

namespace pondrak::test {
namespace {

// Runs checkPoolDefaultValue on a pool filled by hand, with no core or block, and compares the
// error id of the fault it throws, if any. The rows trace three refusals: 1102 for a value that
// does not fit the type, 1032 for an index past its table, and 1107 for a kind that cannot be a
// default.
TEST(DefaultValues, FitTheirDeclaredTypes)
{
    PoolObject pool(false, 0);
    // Entry 0 in each table is a filler, because index 0 means that no value was given. With three
    // entries the last valid index is 2, so index 3 is refused with 1032.
    pool.ints = { 0, -1, 5 };
    // 3000000000 is above 2147483647, the largest int, but fits in a uint.
    pool.uints = { 0, 3000000000u, 7 };
    // 2.5 has a fraction, 7.0 and -3.0 are whole numbers that an int can hold, and 5e9 exceeds the
    // largest uint, 4294967295.
    pool.doubles = { 0, 2.5, 7.0, -3.0, 5e9 };
    pool.strings = { { 0, 0 }, { 0, 0 } };
    pool.namespaces = { { constkind::kNamespace, 0 }, { constkind::kNamespace, 0 } };
    // These types differ only in their builtin tag, which is all the check has to tell them apart.
    Traits intType(nullptr, nullptr, nullptr, BUILTIN_int);
    Traits uintType(nullptr, nullptr, nullptr, BUILTIN_uint);
    Traits booleanType(nullptr, nullptr, nullptr, BUILTIN_boolean);
    Traits stringType(nullptr, nullptr, nullptr, BUILTIN_string);
    Traits objectType(nullptr, nullptr, nullptr, BUILTIN_object);
    Traits otherClass(nullptr, nullptr, nullptr, BUILTIN_none);
    struct Case {
        // Null means an undeclared type: any value that exists is accepted, but the index and kind
        // are still checked.
        Traits* type;
        uint32_t index;
        uint8_t kind;
        int32_t errorId; // 0: accepted
    };
    const Case cases[] = {
        { &intType, 2, constkind::kInt, 0 }, { &intType, 1, constkind::kUint, 1102 }, // 3000000000 is no int
        { &intType, 3, constkind::kDouble, 0 }, // -3.0
        { &intType, 1, constkind::kDouble, 1102 }, // 2.5
        { &intType, 1, constkind::kTrue, 1102 }, { &uintType, 1, constkind::kInt, 1102 }, // -1
        { &uintType, 1, constkind::kUint, 0 }, { &uintType, 4, constkind::kDouble, 1102 }, // 5e9 is beyond 32 bits
        { &uintType, 2, constkind::kDouble, 0 }, { &booleanType, 1, constkind::kFalse, 0 },
        { &booleanType, 1, constkind::kInt, 1102 }, { &stringType, 1, constkind::kNull, 0 },
        { &stringType, 1, constkind::kUtf8, 0 }, { &stringType, 1, constkind::kInt, 1102 },
        { &objectType, 1, constkind::kTrue, 0 }, { &otherClass, 1, constkind::kNull, 0 },
        { &otherClass, 1, constkind::kUtf8, 1102 }, { nullptr, 2, constkind::kInt, 0 },
        { nullptr, 3, constkind::kInt, 1032 }, { nullptr, 9, constkind::kNamespace, 1032 },
        { nullptr, 1, constkind::kQName, 1107 },
        { &intType, 0, constkind::kTrue, 0 }, // index 0: the type's own default
    };
    for (const Case& c : cases) {
        // Reset for every case, so a call that does not throw reads as 0, accepted.
        int32_t errorId = 0;
        try {
            checkPoolDefaultValue(&pool, c.index, c.kind, c.type);
        } catch (const AbcFault& fault) {
            errorId = fault.errorId;
        }
        EXPECT_EQ(errorId, c.errorId) << "index " << c.index << " kind " << int(c.kind);
    }
}

} // namespace
} // namespace pondrak::test
