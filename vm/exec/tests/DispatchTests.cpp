#include "LoaderFixture.h"
#include "tests/support/EnteredCore.h"

#include "tests/support/CoreFixture.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/StackString.h"
#include "vm/core/Toplevel.h"
#include "vm/exec/execution/AotCalls.h"
#include "vm/exec/execution/InterfaceMethodTable.h"
#include "vm/exec/loading/AbcEnv.h"
#include "vm/core/VTable.h"
#include "vm/exec/types/VTableResolution.h"

#include <map>
#include <new>
#include <set>
#include <string>

namespace pondrak::test {
namespace {

struct ThrownError {
    int32_t errorId;
    // What the message names: the property and the type.
    std::string name;
    std::string type;
};

std::string dispatchTextOf(String* string)
{
    if (!string)
        return {};
    StackUTF8String text(string);
    return text.c_str();
}

class DispatchThrowingToplevel : public Toplevel {
public:
    explicit DispatchThrowingToplevel(AvmCore* core)
        : Toplevel(core)
    {
    }
    [[noreturn]] void throwErrorOfClass(BuiltinClassId, int32_t errorId, String* arg1, String* arg2, String*) override
    {
        throw ThrownError { errorId, dispatchTextOf(arg1), dispatchTextOf(arg2) };
    }
};

// The base block and the dispatch block (tests/data/Dispatch.gs) in one core, with a
// dispatch table for each class of the dispatch block.
class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(loadThroughStub(core, *baseBlock, core.builtinDomain()).fault.has_value());
        AbcLoadResult result = loadThroughStub(core, *dispatchBlock, core.builtinDomain());
        ASSERT_FALSE(result.fault.has_value());
        pool = result.pool;
        abcEnv = std::make_unique<AbcEnv>(pool, nullptr);
        objectTable = std::make_unique<VTable>(core.objectType, nullptr, &toplevel);
        resolveVTable(objectTable.get(), abcEnv.get());
        for (Traits* t : pool->instances) {
            if (t->isInterface())
                continue;
            VTable* base = t->base() == core.objectType ? objectTable.get()
                                                        : tables.at(std::string(t->base()->qualifiedName.name)).get();
            auto table = std::make_unique<VTable>(t, base, &toplevel);
            resolveVTable(table.get(), abcEnv.get());
            tables[std::string(t->qualifiedName.name)] = std::move(table);
        }
    }

    VTable* table(const char* name) { return tables.at(name).get(); }
    Traits* type(const char* name) { return core.domainMgr().findTraits(pool, { name, {} }, LookupCaching::None); }
    std::string nameOf(MethodEnv* env)
    {
        return std::string(env->method()->pool()->stringAt(env->method()->nameIndex));
    }
    MethodEnv* envOf(const char* className, const char* method)
    {
        return table(className)->methodEnv(type(className)->findBinding({ method, {} }).index());
    }

    std::unique_ptr<TestBlock> baseBlock = makeTestBlock("Base", 1);
    std::unique_ptr<TestBlock> dispatchBlock = makeTestBlock("Dispatch", 2);
    LoaderCore core;
    // The core the toplevel formats its messages with, entered as the player enters it.
    EnteredCore<testing::TestAvmCore> world;
    DispatchThrowingToplevel toplevel { world.core };
    PoolObject* pool { nullptr };
    std::unique_ptr<AbcEnv> abcEnv;
    std::unique_ptr<VTable> objectTable;
    std::map<std::string, std::unique_ptr<VTable>> tables;
};

TEST_F(DispatchTest, SubclassesShareWhatTheyDoNotOverride)
{
    VTable* wide = table("Wide");
    VTable* child = table("WideChild");
    VTable* empty = table("Empty");
    ASSERT_EQ(child->base(), wide);
    for (uint32_t id = 0; id < wide->methodCount(); ++id) {
        // The class without traits shares every environment with its base.
        EXPECT_EQ(empty->methodEnv(id), wide->methodEnv(id)) << id;
    }
    EXPECT_EQ(empty->ownEnvironmentCount(), 0u);
    EXPECT_EQ(envOf("WideChild", "a0"), envOf("Wide", "a0"));
    EXPECT_NE(envOf("WideChild", "a3"), envOf("Wide", "a3"));
    EXPECT_EQ(envOf("WideChild", "a3")->method(), pool->methods[32].get());
    EXPECT_EQ(child->ownEnvironmentCount(), 3u) << "a3, a8 and only";
    // Initializers are each table's own.
    EXPECT_NE(child->init(), wide->init());
    EXPECT_EQ(child->init()->method(), type("WideChild")->init);
    // The block keeps the first environment made for each method.
    EXPECT_EQ(abcEnv->methodEnv(18), envOf("Wide", "a0"));
}

TEST_F(DispatchTest, InterfaceWithMoreMethodsThanSlotsDispatchesEachToItsImplementation)
{
    Traits* iwide = type("IWide");
    VTable* wide = table("Wide");
    VTable* child = table("WideChild");
    std::set<uint32_t> slotsUsed;
    int checked = 0;
    for (const auto& [name, binding] : iwide->ownBindings()) {
        std::vector<std::pair<MethodInfo*, uint32_t>> methods;
        if (binding.kind() == BindingKind::Method || binding.hasGetter())
            methods.push_back({ iwide->methodAt(binding.index()), 0 });
        if (binding.hasSetter())
            methods.push_back({ iwide->methodAt(binding.index() + 1), 1 });
        for (auto [method, offset] : methods) {
            slotsUsed.insert(imtSlotOf(method));
            uint32_t id = type("Wide")->findBinding({ name.name, {} }).index() + offset;
            EXPECT_EQ(lookupImtMethod(wide, method), wide->methodEnv(id)) << name.name;
            // Through the subclass: its overrides, else what it inherits.
            EXPECT_EQ(lookupImtMethod(child, method), child->methodEnv(id)) << name.name;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 12) << "ten methods, a getter and a setter";
    // Twelve methods in seven slots: some slot holds a dispatch thunk.
    bool sawThunk = false;
    for (uint32_t slot = 0; slot < kImtSlotCount; ++slot)
        sawThunk = sawThunk || wide->imtSlot(slot).kind == ImtSlot::Kind::Thunk;
    EXPECT_TRUE(sawThunk);
    EXPECT_EQ(nameOf(lookupImtMethod(
                  child, type("IWide")->methodAt(type("IWide")->findBinding(type("IWide")->traits[3].name).index()))),
        "a3");
    EXPECT_EQ(lookupImtMethod(child, type("IWide")->traits[3].method), envOf("WideChild", "a3"));
}

TEST_F(DispatchTest, SubclassWithoutInterfacesCopiesItsBaseSlots)
{
    VTable* wide = table("Wide");
    VTable* empty = table("Empty");
    Traits* iwide = type("IWide");
    for (const TraitRecord& trait : iwide->traits) {
        MethodEnv* viaEmpty = lookupImtMethod(empty, trait.method);
        EXPECT_EQ(viaEmpty->method()->methodIndex(), lookupImtMethod(wide, trait.method)->method()->methodIndex());
        uint32_t slot = imtSlotOf(trait.method);
        if (wide->imtSlot(slot).kind == ImtSlot::Kind::Thunk) {
            // A dispatch thunk is shared: it dispatches through the receiver's own table.
            EXPECT_EQ(empty->imtSlot(slot).thunk, wide->imtSlot(slot).thunk);
        }
    }
}

// A method that the receiver's type does not implement is refused in every slot, whatever
// the slot holds, and never taken for another method of the slot.
TEST_F(DispatchTest, MethodsNotImplementedRaiseInsteadOfCallingANeighbour)
{
    // Descriptors laid out at a stride that is no multiple of the slot count cover every slot
    // within seven of them, whatever the allocator's own strides are.
    size_t stride = (sizeof(MethodInfo) + 7) / 8 * 8;
    if (stride % kImtSlotCount == 0)
        stride += 8;
    auto storage = std::make_unique<uint64_t[]>(stride * kImtSlotCount / 8);
    std::map<uint32_t, MethodInfo*> strangerBySlot;
    for (uint32_t i = 0; i < kImtSlotCount; ++i) {
        auto* stranger
            = new (reinterpret_cast<unsigned char*>(storage.get()) + i * stride) MethodInfo(pool, nullptr, 0);
        strangerBySlot.emplace(imtSlotOf(stranger), stranger);
    }
    ASSERT_EQ(strangerBySlot.size(), kImtSlotCount);
    MethodInfo* only = type("INarrow")->traits[0].method;
    for (const char* receiver : { "Wide", "WideChild", "Plain", "Empty" }) {
        VTable* table = this->table(receiver);
        for (auto [slot, stranger] : strangerBySlot) {
            try {
                lookupImtMethod(table, stranger);
                ADD_FAILURE() << receiver << " slot " << slot;
            } catch (const ThrownError& error) {
                EXPECT_EQ(error.errorId, 1069) << receiver << " slot " << slot;
            }
        }
    }
    // Wide does not implement INarrow; its child does. The error names the method and the type.
    try {
        lookupImtMethod(table("Wide"), only);
        ADD_FAILURE() << "Wide implements only";
    } catch (const ThrownError& error) {
        EXPECT_EQ(error.name, "INarrow::only");
        EXPECT_EQ(error.type, "Wide");
    }
    EXPECT_EQ(lookupImtMethod(table("WideChild"), only), envOf("WideChild", "only"));
    for (auto [slot, stranger] : strangerBySlot)
        stranger->~MethodInfo();
}

TEST_F(DispatchTest, CompiledCodeResolvesInterfaceMethodsThroughItsReceiversTable)
{
    // Receivers find their dispatch tables through their types in the caller's toplevel.
    for (auto& [name, table] : tables)
        toplevel.registerVTable(table.get(), table->traits());
    MethodEnv caller(nullptr, &toplevel, nullptr);
    MethodFrame frame;
    frame.envOrCodeContext = reinterpret_cast<uintptr_t>(&caller);

    Traits* iwide = type("IWide");
    std::map<uint32_t, int> methodsPerSlot;
    for (const char* className : { "Wide", "WideChild", "Empty" }) {
        auto* receiver = new (world.gc.get()) testing::TestObject(type(className), undefinedAtom, nullptr);
        for (uint32_t id = 0; id < iwide->methodCount(); ++id) {
            MethodInfo* method = iwide->methodAt(id);
            if (!method)
                continue;
            if (className == std::string("Wide"))
                methodsPerSlot[imtSlotOf(method)]++;
            MethodEnv* env = aotResolveInterfaceMethod(&frame, method, receiver);
            EXPECT_EQ(env, lookupImtMethod(table(className), method)) << className << " " << id;
            EXPECT_EQ(
                env->method()->pool()->stringAt(env->method()->nameIndex), method->pool()->stringAt(method->nameIndex))
                << className << " " << id;
        }
    }
    // Twelve methods in seven slots: the case of two methods in one slot is among them.
    int mostInOneSlot = 0;
    for (auto [slot, count] : methodsPerSlot)
        mostInOneSlot = std::max(mostInOneSlot, count);
    EXPECT_GE(mostInOneSlot, 2);
    // The child's override, not the base's method.
    auto* child = new (world.gc.get()) testing::TestObject(type("WideChild"), undefinedAtom, nullptr);
    MethodInfo* a3 = iwide->traits[3].method;
    EXPECT_EQ(aotResolveInterfaceMethod(&frame, a3, child), envOf("WideChild", "a3"));
    EXPECT_NE(envOf("WideChild", "a3"), envOf("Wide", "a3"));
}

TEST_F(DispatchTest, MemorySizeCountsOnlyOwnEnvironments)
{
    VTable* wide = table("Wide");
    VTable* empty = table("Empty");
    EXPECT_GT(wide->memorySize(), empty->memorySize());
    EXPECT_EQ(empty->memorySize(), sizeof(VTable) + sizeof(MethodEnv*) * empty->methodCount());
}

} // namespace
} // namespace pondrak::test
