// ByteArray's class object on a toplevel of the core library: it makes byte arrays with the
// class's default object encoding, and the compiled half reaches the natives.

#include "vm/library/tests/LibraryTestCore.h"

#include "abc/corelib.h"
#include "tests/support/EnteredCore.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/core/Traits.h"
#include "vm/core/VTable.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/CoreLibrary.h"
#include "vm/library/Serialization/tests/ScriptEngine.h"

#include <gtest/gtest.h>

namespace pondrak::test {
namespace {

TEST(ByteArrayClass, MakesByteArraysWithTheDefaultEncoding)
{
    EnteredCore<TestLibraryCore> world;
    TestLibraryCore* core = world.core;
    ASSERT_FALSE(core->initBuiltinPool().has_value());
    LibraryToplevel* toplevel = core->initToplevel(BuiltinInitialization::None);
    ASSERT_NE(toplevel, nullptr);

    PoolObject* pool = core->builtinPool();
    Traits* classTraits = pool->classes[corelib::classIndex_glimt_utils_ByteArray];
    Traits* instanceTraits = pool->instances[corelib::classIndex_glimt_utils_ByteArray];
    ToplevelTables& tables = toplevel->tables();
    VTable instances(instanceTraits, tables.objectInstances.get(), toplevel);
    VTable classTable(classTraits, tables.classInstances.get(), toplevel);
    classTable.setInstanceTable(&instances);
    auto* byteArrayClass = dynamic_cast<ByteArrayClass*>(classTraits->createClassClosure(&classTable));
    ASSERT_NE(byteArrayClass, nullptr);

    auto* first = dynamic_cast<ByteArrayObject*>(byteArrayClass->newInstance());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->get_objectEncoding(), 3u);
    byteArrayClass->set_defaultObjectEncoding(0);
    auto* second = dynamic_cast<ByteArrayObject*>(byteArrayClass->newInstance());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->get_objectEncoding(), 0u);

    // compress and uncompress of the compiled half, with their defaults given.
    MethodInfo* compress = pool->methods[corelib::methodIndex_glimt_utils_ByteArray_compress].get();
    MethodEnv env(compress, toplevel, nullptr);
    for (int i = 0; i < 100; ++i)
        first->writeInt(i);
    corelib::glimt_utils_ByteArray_deflate(first, &env);
    EXPECT_LT(first->get_length(), 400u);
    corelib::glimt_utils_ByteArray_inflate(first, &env);
    ASSERT_EQ(first->get_length(), 400u);
    first->set_position(396);
    EXPECT_EQ(first->readInt(), 99);
    EXPECT_EQ(utf8(corelib::glimt_utils_ByteArray_toString(second, &env)), "");
}

class ByteArrayScript : public ScriptEngineTest { };

// A byte array made by `new ByteArray` finds toJSON on its class's prototype.
TEST_F(ByteArrayScript, StringifiesThroughThePrototypesToJSON)
{
    embed::Report report = call("byteArrayInJSON");
    ASSERT_TRUE(report.completed()) << report.message;
    EXPECT_EQ(report.result, "{\"b\":\"ByteArray\"}");
}

} // namespace
} // namespace pondrak::test
