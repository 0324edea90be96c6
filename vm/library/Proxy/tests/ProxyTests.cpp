// A Proxy subclass that records the calls of its nine methods, driven by each operator of the
// interpreter; a subclass that overrides nothing raises the defaults' errors.

#include "vm/library/Serialization/tests/ScriptEngine.h"
#include "vm/library/Serialization/tests/SerializationFixture.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Proxy/ProxyNatives.h"

#include <string>

namespace pondrak::test {
namespace {

// Names of multinames as "Q(uri::name)", "@Q(...)" for attributes, so that the record shows
// which path a name took.
class TextualNames final : public ProxyNameProvider {
public:
    // A public x gives "Q(::x)" and a public attribute x gives "@Q(::x)". A missing namespace or
    // name simply leaves its side of the "::" empty, so this never fails on a partial multiname.
    Atom qnameOf(Toplevel* toplevel, const Multiname& name) override
    {
        AvmCore* core = toplevel->core();
        Namespace* ns = name.namespaceAt(0);
        String* text = core->newStringLatin1(name.isAttribute() ? "@Q(" : "Q(");
        if (ns && ns->uri())
            text = core->concatStrings(text, ns->uri());
        text = core->concatStrings(text, core->newStringLatin1("::"));
        if (name.name())
            text = core->concatStrings(text, name.name());
        return core->concatStrings(text, core->newStringLatin1(")"))->toAtom();
    }
    // Recognises the "@" that qnameOf puts in front of attribute names. The length test must come
    // before charAt(0), because an empty string has no first character.
    bool isAttributeName(Atom name) override
    {
        auto* text = atomKind(name) == kStringType ? static_cast<String*>(atomPointer(name)) : nullptr;
        return text && text->length() > 0 && text->charAt(0) == '@';
    }
};

// The provider is a global pointer to a member of this fixture. TearDown resets it so that no
// later test reaches the destroyed object, and so that ProxyDefaultsTest runs without a provider.
class ProxyTest : public ScriptEngineTest {
protected:
    // Installed before the base set-up, so the provider is in place before any script can run.
    void SetUp() override
    {
        setProxyNameProvider(&names);
        ScriptEngineTest::SetUp();
    }
    void TearDown() override { setProxyNameProvider(nullptr); }
    TextualNames names;
};

// The script builds one string out of all recorded calls, so the comparison checks their order and
// arguments as well as the fact that each method was reached.
TEST_F(ProxyTest, EveryOperatorReachesItsMethod)
{
    embed::Report report = call("driveRecorder");
    ASSERT_TRUE(report.completed()) << report.message;
    // Names wrapped in Q(...) came in as multinames through nameOf, while the bare 3, 4, w and
    // missing came in as an index or an atom. The tail is a for-in loop: each turn asks for the
    // next index, then the name and value at that index, and the last nextNameIndex 2 has no name
    // or value after it because the loop ends there.
    std::string expected = "get Q(::x);value of Q(::x);"
                           "get Q(::y);"
                           "get 3;"
                           "get @Q(::x);"
                           "get Q(http://glimt.org/2006/glimtscript/glimt/proxy::x);"
                           "set Q(::z)=5;"
                           "set 4=four;"
                           "has w;true;"
                           "has missing;false;"
                           "delete Q(::z);false;"
                           "call Q(::f)(1,2);called;"
                           "descendants Q(::kids);"
                           "nextNameIndex 0;nextName 1;nextValue 1;for n1=10;"
                           "nextNameIndex 1;nextName 2;nextValue 2;for n2=20;"
                           "nextNameIndex 2;";
    EXPECT_EQ(report.result, expected);
}

// The methods of Proxy itself: each raises its IllegalOperationError (an Error here, as the
// fixture's toplevel has no class object of glimt.errors).
class ProxyDefaultsTest : public SerializationFixture { };

// The instance is made from Proxy itself, so the dispatch table holds the raising defaults in all
// nine slots.
TEST_F(ProxyDefaultsTest, MethodsNotOverriddenRaiseTheirErrors)
{
    ClassClosure* proxyClass = toplevel->builtinClass(BuiltinClassId::Proxy);
    auto* proxy = static_cast<ProxyObject*>(proxyClass->newInstance());
    Atom x = name("x");
    Multiname qualified(core->findPublicNamespace(), core->internStringLatin1("x"));
    // Slot 0 is the receiver, which callProperty replaces; the two arguments it counts are
    // trueAtom and falseAtom.
    Atom argv[3] = { proxy->toAtom(), trueAtom, falseAtom };
    // Reads by atom, by multiname and by index all end in GetProperty, hence one error number for
    // the three of them.
    EXPECT_EQ(raised([&] { proxy->getAtomProperty(x); }), 2088);
    EXPECT_EQ(raised([&] { proxy->getMultinameProperty(qualified); }), 2088);
    EXPECT_EQ(raised([&] { proxy->getUintProperty(3); }), 2088);
    EXPECT_EQ(raised([&] { proxy->setAtomProperty(x, trueAtom); }), 2089);
    EXPECT_EQ(raised([&] { proxy->callProperty(qualified, 2, argv); }), 2090);
    EXPECT_EQ(raised([&] { proxy->hasAtomProperty(x); }), 2091);
    EXPECT_EQ(raised([&] { proxy->deleteAtomProperty(x); }), 2092);
    EXPECT_EQ(raised([&] { proxy->getDescendants(qualified); }), 2093);
    EXPECT_EQ(raised([&] { proxy->nextNameIndex(0); }), 2105);
    EXPECT_EQ(raised([&] { proxy->nextName(1); }), 2106);
    EXPECT_EQ(raised([&] { proxy->nextValue(1); }), 2107);
    // This fixture installs no name provider, and without one isAttribute is false for any name.
    EXPECT_FALSE(proxy->isAttribute(x));
}

} // namespace
} // namespace pondrak::test
