// Class aliases with a collection at every allocation: the registries are made, filled and
// read while the collector runs between each of their allocations.

#include "SerializationFixture.h"

#include "gc/GC.h"

namespace pondrak::test {
namespace {

class AliasStress : public SerializationFixture {
protected:
    void TearDown() override
    {
        core->gc()->setStressInterval(0);
        SerializationFixture::TearDown();
    }
};

TEST_F(AliasStress, RegistrationsSurviveCollectionsBetweenTheirAllocations)
{
    ClassClosure* dates = toplevel->builtinClass(BuiltinClassId::Date);
    ClassClosure* arrays = toplevel->builtinClass(BuiltinClassId::Array);
    core->gc()->setStressInterval(1);
    // The first registration makes the registries; the second replaces the class.
    toplevel->registerClassAlias(core->newStringLatin1("when"), arrays);
    toplevel->registerClassAlias(core->newStringLatin1("when"), dates);
    toplevel->registerClassAlias(core->newStringLatin1("list"), arrays);
    EXPECT_EQ(toplevel->getClassByAlias(core->newStringLatin1("when")), dates);
    EXPECT_EQ(toplevel->getClassByAlias(core->newStringLatin1("list")), arrays);
    EXPECT_EQ(text(toplevel->getAliasForClass(dates->instanceTraits())->toAtom()), "when");
    EXPECT_EQ(text(toplevel->getAliasForClass(arrays->instanceTraits())->toAtom()), "list");
    int native = 0;
    EXPECT_EQ(toplevel->findOrRegisterSharedObject(&native, dates), dates->toAtom());
    EXPECT_EQ(toplevel->findSharedObject(&native), dates);
}

} // namespace
} // namespace pondrak::test
