/*
 * Checks how the name helpers for compiled code turn pool entries and runtime values into strings,
 * pools and multinames. A string entry is decoded from the pool's bytes and interned, a
 * descriptor's table of loaded pools is searched by loader core, and a template multiname is
 * completed from a value given at run time. Several checks compare pointers, which works because
 * interned strings of equal text are one object.
 */
#include "vm/exec/tests/ExecCoreFixture.h"

#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/PoolObject.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledAbc.h"
#include "vm/exec/execution/AotNames.h"
#include "vm/exec/loading/LoaderCore.h"

#include <cstring>

namespace pondrak::test {
namespace {

using AotNameTest = ExecCoreTest;
using testing::TestQName;

TEST_F(AotNameTest, PoolStringsAreInternedOnce)
{
    static const uint8_t block[] = { 16, 0, 46, 0, 'h', 'e', 'l', 'l', 'o', 0xC3, 0xA9 };
    PoolObject pool(nullptr, block, sizeof(block), 0);
    // An entry is a byte offset and a byte length: { 4, 5 } selects hello, and { 9, 2 } the bytes
    // C3 A9, the UTF-8 form of U+00E9, so two bytes become a string of length 1.
    pool.strings = { { 0, 0 }, { 4, 5 }, { 9, 2 } };
    String* hello = aotPoolString(&pool, 1);
    EXPECT_TRUE(hello->equalsLatin1("hello"));
    EXPECT_TRUE(hello->isInterned());
    EXPECT_EQ(aotPoolString(&pool, 1), hello);
    String* accented = aotPoolString(&pool, 2);
    ASSERT_EQ(accented->length(), 1);
    EXPECT_EQ(accented->charAt(0), 0xE9u);
    EXPECT_EQ(aotPoolString(&pool, 0), core->emptyString());
}

TEST_F(AotNameTest, PoolForDescriptorTakesTheLastEntryOfTheSameCore)
{
    LoaderCore mine;
    LoaderCore other;
    // Is not in the table itself; it is matched through the loader core it shares with first and
    // last.
    PoolObject asked(&mine, nullptr, 0, 0);
    PoolObject first(&mine, nullptr, 0, 0);
    PoolObject theirs(&other, nullptr, 0, 0);
    PoolObject last(&mine, nullptr, 0, 0);
    LoadedPool entries[] = { { &first, mine.identity() }, { &theirs, other.identity() }, { &last, mine.identity() } };
    CompiledAbcDescriptor descriptor {};
    descriptor.loadedPoolsBegin = entries;
    descriptor.loadedPoolsEnd = entries + 3;
    descriptor.loadedPoolsCapacity = entries + 3;
    EXPECT_EQ(aotPoolForDescriptor(&asked, &descriptor), &last);
    // With the end moved back, last is out of reach and the search must pass over theirs to find
    // first.
    descriptor.loadedPoolsEnd = entries + 2;
    EXPECT_EQ(aotPoolForDescriptor(&asked, &descriptor), &first);
    LoaderCore stranger;
    PoolObject strangers(&stranger, nullptr, 0, 0);
    EXPECT_EQ(aotPoolForDescriptor(&strangers, &descriptor), nullptr);
    descriptor = {};
}

TEST_F(AotNameTest, RuntimeNamesComeFromValuesAndQNames)
{
    Namespace* ns = core->publicNamespace();
    Multiname runtimeName(ns, nullptr);
    // The template has no name yet; the finished name must lose RuntimeName but keep Attribute.
    runtimeName.setFlags(Multiname::RuntimeName | Multiname::Attribute);

    Multiname out;
    aotMakeRuntimeMultiname(core, &runtimeName, AvmCore::intToAtom(5), &out);
    EXPECT_TRUE(out.name()->equalsLatin1("5"));
    EXPECT_TRUE(out.name()->isInterned());
    EXPECT_FALSE(out.isRuntimeName());
    EXPECT_TRUE(out.isAttribute());
    EXPECT_EQ(out.singleNamespace(), ns);

    aotMakeRuntimeMultiname(core, &runtimeName, string("width"), &out);
    EXPECT_EQ(out.name(), core->internStringLatin1("width"));

    Traits* qnameType = type("QName", nullptr, BUILTIN_qName);
    String* uri = core->internStringLatin1("urn:shapes");
    // A QName value brings its own namespace, so urn:shapes must replace the template's public
    // one.
    auto* qname = new (gc) TestQName(qnameType, uri, core->internStringLatin1("area"));
    aotMakeRuntimeMultiname(core, &runtimeName, qname->toAtom(), &out);
    EXPECT_EQ(out.name(), core->internStringLatin1("area"));
    ASSERT_NE(out.singleNamespace(), nullptr);
    EXPECT_EQ(out.singleNamespace()->uri(), uri);
    EXPECT_TRUE(out.isAttribute()) << "the template's attribute flag stays";
    EXPECT_FALSE(out.isRuntimeName());
}

} // namespace
} // namespace pondrak::test
