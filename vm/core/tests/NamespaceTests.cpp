/*
 * Checks namespaces from creation and interning to the way running code chooses an API version, a
 * code context and a default XML namespace, and then the multinames that combine a name with one
 * namespace or a set. Interned namespaces are compared by pointer, and a collection shows that the
 * intern table does not keep them alive. The frame tests link stack-allocated method frames and
 * make one of them the core's current frame, which has to be reset before those frames go away.
 * The last tests cover printing, matching and reference counts of multinames.
 */
#include "tests/support/CoreFixture.h"
#include "tests/support/RootedValues.h"

#include "gc/GC.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/PoolObject.h"

#include <string>

namespace pondrak::testing {
namespace {

class NamespaceTest : public CoreTest {
protected:
    Namespace* pub(const char* uri, int32_t index = 0)
    {
        return core->internNamespace(core->newNamespace(interned(uri), Namespace::Public, index));
    }
    // An undefined prefix is a different state from an empty one, so it gets a text of its own
    // that the expected values can name.
    std::string prefixText(Namespace* ns)
    {
        if (ns->prefix() == undefinedAtom)
            return "<undefined>";
        return text(ns->prefix());
    }
};

// Gives fixed answers for the version and flags, so a test can tell whether a result came from the
// context or from a method's pool. The flags are only pointed to, not owned.
class TestCodeContext : public CodeContext {
public:
    TestCodeContext(int32_t version, CompatibilityFlags* flags)
        : m_version(version)
        , m_flags(flags)
    {
    }
    int32_t apiVersion() const override { return m_version; }
    CompatibilityFlags* compatibilityFlags() const override { return m_flags; }

private:
    int32_t m_version;
    CompatibilityFlags* m_flags;
};

TEST_F(NamespaceTest, InterningGivesOneObjectPerUriKindAndVersion)
{
    Namespace* a = pub("http://x", 3);
    EXPECT_EQ(pub("http://x", 3), a);
    EXPECT_NE(pub("http://x", 4), a);
    EXPECT_NE(core->internNamespace(core->newNamespace(interned("http://x"), Namespace::Protected, 3)), a);
    // Finding looks up an existing namespace and creates none: version 77 was not interned for
    // this URI, so the answer is null.
    EXPECT_EQ(core->findNamespace(a->uriWord(), a->apiVersion()), a);
    EXPECT_EQ(core->findNamespace(a->uriWord(), 77), nullptr);

    // A namespace without prefix (a private one) is never interned.
    Namespace* priv = Namespace::create(gc.get(), nullStringAtom, interned("p"), Namespace::Private, 0);
    // Two private namespaces with the same URI must stay distinct, so interning hands back the
    // object it was given and leaves the table alone.
    EXPECT_EQ(core->internNamespace(priv), priv);
    EXPECT_EQ(core->findNamespace(priv->uriWord(), 0), nullptr);
    // The default version depends on the kind: a public namespace gets the latest version, a
    // protected one gets 0.
    EXPECT_EQ(core->newNamespaceFromURI(interned("u"), Namespace::Public)->apiVersion(), kLatestApiVersion);
    EXPECT_EQ(core->newNamespaceFromURI(interned("u"), Namespace::Protected)->apiVersion(), 0);
}

TEST_F(NamespaceTest, TableGrowsAndDropsDeadNamespacesBeforeSweeping)
{
    // The core has interned namespaces of its own, so the counts are taken relative to this one.
    int32_t before = core->namespaceCount();
    RootedValues<Namespace*> made(gc.get(), 1500);
    for (int i = 0; i < 1500; i++)
        made.push_back(pub(("urn:" + std::to_string(i)).c_str()));
    EXPECT_EQ(core->namespaceCount(), before + 1500);
    // Asking for each URI again must find the object made in the first pass, although the table
    // has grown since some of them were entered.
    for (int i = 0; i < 1500; i++)
        EXPECT_EQ(pub(("urn:" + std::to_string(i)).c_str()), made[size_t(i)]);
    // The rooted list is what keeps the 1500 namespaces alive. Once it is empty, the collection
    // must also remove their table entries, or a later lookup could return a freed object.
    made.clear();
    gc->collect(false);
    EXPECT_EQ(core->namespaceCount(), before) << "only the rooted public namespaces stay";
    EXPECT_EQ(pub(""), core->publicNamespace());
}

TEST_F(NamespaceTest, VersionMarkers)
{
    std::u16string uri = u"http://v";
    // A marker is a single last character, and its index is the distance from 0xE294: 0xE2A0 -
    // 0xE294 = 12.
    uri += char16_t(0xE2A0);
    String* marked = core->newStringUTF16(uri.data(), int32_t(uri.size()));
    int32_t index = -1;
    ASSERT_TRUE(core->stripVersionMarker(marked, index));
    EXPECT_EQ(index, 12);
    // The string variable is passed by reference and now refers to the interned text without the
    // marker.
    EXPECT_EQ(marked, interned("http://v"));

    char16_t alone[] = { 0xE294 };
    String* onlyMarker = core->newStringUTF16(alone, 1);
    ASSERT_TRUE(core->stripVersionMarker(onlyMarker, index));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(onlyMarker, core->emptyString());

    // By the same sum 0xE2E3 would be index 79, which is past the range accepted as markers. The
    // call returns false and leaves the string variable as it was.
    char16_t beyond[] = { 'a', 0xE2E3 };
    String* unmarked = core->newStringUTF16(beyond, 2);
    String* original = unmarked;
    EXPECT_FALSE(core->stripVersionMarker(unmarked, index));
    EXPECT_EQ(unmarked, original);
}

TEST_F(NamespaceTest, StoredVersionsFollowTheCoresSeries)
{
    // The version stored depends on the core's series. Here 2 is stored as 3, while in the core
    // made next 2 stays 2 and 3 becomes 78.
    EXPECT_EQ(core->newNamespace(interned("s"), Namespace::Public, 2)->apiVersion(), 3);
    // This replaces the fixture's core, so the strings used below are interned again in the new
    // one.
    makeCore(1);
    EXPECT_EQ(core->newNamespace(interned("s"), Namespace::Public, 3)->apiVersion(), 78);
    EXPECT_EQ(core->newNamespace(interned("s"), Namespace::Public, 2)->apiVersion(), 2);
    EXPECT_EQ(core->publicNamespaces()->nsAt(1)->apiVersion(), 78);
}

TEST_F(NamespaceTest, VersionedNamespacesOnlyForVersionedPublicUris)
{
    Namespace* plain = pub("http://plain");
    // The URI is not registered as versioned, so the namespace comes back unchanged whatever
    // version is asked for.
    EXPECT_EQ(core->getVersionedNamespace(plain, 9), plain);
    // The list has no separate length; the null pointer ends it.
    const char* const uris[] = { "http://versioned", nullptr };
    core->addVersionedURIs(uris);
    // Registering the same URI a second time must do no harm.
    core->addVersionedURIs(uris);
    EXPECT_TRUE(core->isVersionedURI(interned("http://versioned")));
    Namespace* base = pub("http://versioned");
    Namespace* v9 = core->getVersionedNamespace(base, 9);
    EXPECT_EQ(v9->apiVersion(), 9);
    EXPECT_EQ(v9->uriWord(), base->uriWord());
    // The versioned namespace is interned too, so a second request gives the same object.
    EXPECT_EQ(core->getVersionedNamespace(base, 9), v9);
    Namespace* prot = core->internNamespace(core->newNamespace(interned("http://versioned"), Namespace::Protected, 0));
    // Registration affects public namespaces only: the protected one with this URI is returned as
    // it is.
    EXPECT_EQ(core->getVersionedNamespace(prot, 9), prot);
}

TEST_F(NamespaceTest, NamespaceFromValues)
{
    struct Case {
        Atom prefix;
        const char* uri;
        bool made;
        const char* expectedPrefix;
    };
    // An empty URI allows no prefix but an empty one: "p" gives no namespace, and an undefined
    // prefix becomes empty. With a real URI, a prefix that is not a valid name, such as "1p" or
    // the number 5, is stored as undefined.
    const Case cases[] = {
        { strAtom("p"), "", false, nullptr },
        { undefinedAtom, "", true, "" },
        { strAtom(""), "", true, "" },
        { undefinedAtom, "http://u", true, "<undefined>" },
        { strAtom("p"), "http://u", true, "p" },
        { strAtom("1p"), "http://u", true, "<undefined>" },
        { strAtom(""), "http://u", true, "" },
        { AvmCore::intToAtom(5), "http://u", true, "<undefined>" },
    };
    for (const Case& c : cases) {
        Namespace* ns = core->newNamespaceFromPrefixAndURI(c.prefix, strAtom(c.uri), Namespace::Public);
        // Failing here ends the test, since the checks below are meant for a namespace that was
        // expected.
        ASSERT_EQ(ns != nullptr, c.made) << c.uri;
        if (ns) {
            EXPECT_EQ(prefixText(ns), c.expectedPrefix) << text(c.prefix) << " " << c.uri;
        }
    }

    Namespace* fromString = core->newNamespaceFromAtom(strAtom("http://w"), Namespace::Public);
    EXPECT_EQ(fromString->uri(), interned("http://w"));
    EXPECT_EQ(fromString->prefix(), undefinedAtom);
    EXPECT_EQ(prefixText(core->newNamespaceFromAtom(strAtom(""), Namespace::Public)), "");
    // Given a namespace value, the call takes over its URI but uses the current API version.
    Namespace* copy = core->newNamespaceFromAtom(pub("http://w")->toAtom(), Namespace::Public);
    EXPECT_EQ(copy->uri(), interned("http://w"));
    EXPECT_EQ(copy->apiVersion(), core->currentApiVersion());
}

TEST_F(NamespaceTest, EqualityEnumerationAndPrefixes)
{
    // Neither namespace is interned, so these are two objects, and equality has to come from kind,
    // URI and version. The next comparison differs in version alone and fails.
    Namespace* a = core->newNamespace(interned("http://e"), Namespace::Public, 0);
    Namespace* b = core->newNamespace(interned("http://e"), Namespace::Public, 0);
    EXPECT_TRUE(Namespace::equals(a, b));
    EXPECT_FALSE(Namespace::equals(a, core->newNamespace(interned("http://e"), Namespace::Public, 5)));
    // Without a prefix a namespace equals only itself, even though kind, URI and version agree
    // here.
    Namespace* priv1 = Namespace::create(gc.get(), nullStringAtom, interned("http://e"), Namespace::Public, 0);
    Namespace* priv2 = Namespace::create(gc.get(), nullStringAtom, interned("http://e"), Namespace::Public, 0);
    EXPECT_FALSE(Namespace::equals(priv1, priv2));
    EXPECT_TRUE(Namespace::equals(priv1, priv1));
    EXPECT_FALSE(a->hasPrefix());
    Namespace* prefixed
        = Namespace::create(gc.get(), interned("x")->toAtom(), interned("http://e"), Namespace::Public, 0);
    EXPECT_TRUE(prefixed->hasPrefix());

    std::vector<std::string> names;
    // Index 0 both starts the enumeration and ends it. The loop runs twice, first for the URI and
    // then for the prefix.
    for (int32_t i = Namespace::nextEnumerationIndex(0); i; i = Namespace::nextEnumerationIndex(i))
        names.push_back(text(prefixed->enumerationName(i, core->strings().uri, core->strings().prefix)) + "="
            + text(prefixed->enumerationValue(i)));
    EXPECT_EQ(names, (std::vector<std::string> { "uri=http://e", "prefix=x" }));
}

TEST_F(NamespaceTest, ApiVersionAndContextOfTheRunningCode)
{
    // With no method frame the core falls back to this default version, and there is no code
    // context.
    core->defaultApiVersion = 20;
    EXPECT_EQ(core->currentApiVersion(), 20);
    EXPECT_EQ(core->currentCodeContext(), nullptr);
    EXPECT_EQ(core->currentCompatibilityFlags(), 0x3FFFFFu);

    PoolObject builtinPool(true, 0);
    PoolObject loadedPool(false, 7);
    MethodInfo builtinMethod(&builtinPool, interned("b"), MethodInfo::NonInterruptible);
    MethodInfo loadedMethod(&loadedPool, interned("l"), 0);
    // The context says 12 and the loaded pool says 7, so the checks below can tell which of the
    // two was used.
    TestCodeContext context(12, CompatibilityFlags::create(gc.get(), 4));
    MethodEnv builtinEnv(&builtinMethod, nullptr, nullptr);
    MethodEnv loadedEnv(&loadedMethod, nullptr, &context);

    MethodFrame outer;
    outer.envOrCodeContext = reinterpret_cast<uintptr_t>(&loadedEnv);
    MethodFrame inner;
    inner.envOrCodeContext = reinterpret_cast<uintptr_t>(&builtinEnv);
    // The link leads from the newer frame to the older one, so the search starts at the builtin
    // method and goes on to the loaded one.
    inner.next = &outer;
    core->setCurrentMethodFrame(&inner);
    // The version comes from the pool of the first method that is not builtin, not from the
    // context attached to its environment, which would give 12.
    EXPECT_EQ(core->currentApiVersion(), 7) << "builtin frames are passed over";
    EXPECT_EQ(core->currentCodeContext(), &context);
    EXPECT_EQ(core->currentCompatibilityFlags(), 0x01FFDFu);
    EXPECT_EQ(core->findPublicNamespace(), core->publicNamespaces()->nsAt(7));
    // Code running at version 7 sees namespaces up to its own version: 8 is hidden and 6 is
    // visible.
    EXPECT_FALSE(core->isNamespaceVersionVisible(pub("http://late", 8)));
    EXPECT_TRUE(core->isNamespaceVersionVisible(pub("http://early", 6)));
    EXPECT_FALSE(core->hasNoScriptFrames());

    MethodFrame host;
    // A host frame stores a code context in the word that otherwise holds an environment, and a
    // tag bit tells them apart. The cast to the base class comes first so that the stored address
    // is that of the CodeContext part, the type the word is read back as.
    host.envOrCodeContext
        = reinterpret_cast<uintptr_t>(static_cast<CodeContext*>(&context)) | MethodFrame::kCodeContextBit;
    host.next = &inner;
    core->setCurrentMethodFrame(&host);
    // The context frame is now the newest, so its own version applies and the method frames behind
    // it are not consulted.
    EXPECT_EQ(core->currentApiVersion(), 12);
    core->setCurrentMethodFrame(nullptr);
    EXPECT_TRUE(core->hasNoScriptFrames());
}

TEST_F(NamespaceTest, DefaultXmlNamespaceOfFrames)
{
    EXPECT_EQ(core->findDefaultXmlNamespace(), core->publicNamespace()) << "no frame at all";
    PoolObject pool(false, 0);
    MethodInfo method(&pool, interned("m"), 0);
    MethodEnv env(&method, nullptr, nullptr);
    MethodFrame frame;
    frame.envOrCodeContext = reinterpret_cast<uintptr_t>(&env);
    core->setCurrentMethodFrame(&frame);
    // With a frame present, a missing default is reported as null and not replaced by the public
    // namespace as above.
    EXPECT_EQ(core->findDefaultXmlNamespace(), nullptr) << "the scope chain has none";
    Namespace* scoped = pub("http://scope");
    env.setDefaultXmlNamespace(scoped);
    EXPECT_EQ(core->findDefaultXmlNamespace(), scoped);

    MethodFrame inner;
    inner.envOrCodeContext = reinterpret_cast<uintptr_t>(&env);
    inner.next = &frame;
    core->setCurrentMethodFrame(&inner);
    // Both frames share one environment, so a default set for the inner frame has to take
    // precedence over the one set on the environment.
    core->setDefaultXmlNamespaceLate(&inner, strAtom("http://dxns"));
    EXPECT_TRUE(inner.hasDxns());
    // Marking the frame must not disturb the environment stored in it.
    EXPECT_EQ(inner.env(), &env);
    EXPECT_EQ(core->findDefaultXmlNamespace()->uri(), interned("http://dxns"));
    // The default is made from a plain string, yet the resulting namespace is not a public one.
    EXPECT_TRUE(core->findDefaultXmlNamespace()->isPublic() == false);
    core->setCurrentMethodFrame(nullptr);
}

TEST_F(NamespaceTest, MultinamePrintedForms)
{
    Namespace* a = pub("a");
    NamespaceSet* aAndPublic = NamespaceSet::create(gc.get(), 2);
    aAndPublic->setNsAt(0, a);
    aAndPublic->setNsAt(1, core->publicNamespace());
    NamespaceSet* onlyPublic = NamespaceSet::createSingle(gc.get(), core->publicNamespace());
    NamespaceSet* empty = NamespaceSet::create(gc.get(), 0);
    String* x = interned("x");

    auto format = [&](const Multiname& m, Multiname::Format mode) {
        // A new builder for each call keeps one result from running into the next.
        StringBuilder builder(core);
        m.format(builder, mode);
        return std::string(builder.text(), size_t(builder.length()));
    };
    Multiname setAttribute(aAndPublic, x);
    setAttribute.setAttribute(true);
    Multiname qualifiedAttribute(a, x, true);
    qualifiedAttribute.setAttribute(true);
    // The cast picks the constructor for a single namespace; a bare nullptr would fit the one for
    // a set equally well.
    Multiname anyAttribute(static_cast<Namespace*>(nullptr), x);
    anyAttribute.setAttribute(true);
    Multiname runtimeNamespace(static_cast<Namespace*>(nullptr), x);
    runtimeNamespace.setFlags(Multiname::RuntimeNamespace);
    // The flag decides how a null name prints: "[]" when it is supplied at run time, "*" when it
    // stands for any name, as for the empty set below.
    Multiname runtimeName(aAndPublic, nullptr);
    runtimeName.setFlags(Multiname::NamespaceSetFlag | Multiname::RuntimeName);

    struct Case {
        const Multiname* multiname;
        Multiname::Format mode;
        const char* expected;
    };
    Multiname publicSet(onlyPublic, x);
    Multiname publicQualified(core->publicNamespace(), x, true);
    Multiname emptySet(empty, nullptr);
    // The "@" of an attribute goes before a set or "*" but after a single qualifying namespace, as
    // in "a::@x". The public namespace is written as "public" inside a set and left out when it
    // qualifies a name by itself.
    const Case cases[] = {
        { &setAttribute, Multiname::Format::Full, "@{a,public}::x" },
        { &setAttribute, Multiname::Format::NameOnly, "x" },
        { &setAttribute, Multiname::Format::NamespacesOnly, "a,public" },
        { &qualifiedAttribute, Multiname::Format::Full, "a::@x" },
        { &anyAttribute, Multiname::Format::Full, "@*::x" },
        { &runtimeNamespace, Multiname::Format::Full, "[]::x" },
        { &runtimeName, Multiname::Format::Full, "{a,public}::[]" },
        { &publicSet, Multiname::Format::Full, "{public}::x" },
        { &publicQualified, Multiname::Format::Full, "x" },
        { &emptySet, Multiname::Format::Full, "{}::*" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(format(*c.multiname, c.mode), c.expected);

    StringBuilder builder(core);
    aAndPublic->print(builder);
    EXPECT_EQ(std::string(builder.text()), "{a,public}");
    StringBuilder qualified(core);
    printNamespaceQualifiedName(qualified, a, x);
    printNamespaceQualifiedName(qualified, core->publicNamespace(), x);
    // Both calls append to one builder: "a::x" from the first, then a plain "x", since the public
    // namespace adds no qualifier.
    EXPECT_EQ(std::string(qualified.text()), "a::xx");
    EXPECT_EQ(utf8(core->multinameToErrorString(&setAttribute)), "x");
}

TEST_F(NamespaceTest, MultinameMatching)
{
    Namespace* a3 = pub("a", 3);
    Namespace* a5 = pub("a", 5);
    Namespace* b = pub("b");
    String* x = interned("x");
    String* y = interned("y");
    Multiname qualifiedX(a5, x, true);
    Multiname qualifiedY(a5, y, true);

    // The namespace differs from the argument's too, so a comparison of namespaces would have
    // failed here.
    Multiname unqualifiedNoName(b, nullptr);
    EXPECT_TRUE(unqualifiedNoName.matches(&qualifiedX)) << "no name and unqualified: matches at once";
    Multiname inA3(a3, x, true);
    EXPECT_TRUE(inA3.matches(&qualifiedX)) << "API versions are not compared";
    EXPECT_FALSE(inA3.matches(&qualifiedY));
    Multiname inB(b, x, true);
    EXPECT_FALSE(inB.matches(&qualifiedX));
    // A null namespace stands for any, so just the names are compared.
    Multiname anyNamespace(static_cast<Namespace*>(nullptr), x);
    EXPECT_TRUE(anyNamespace.matches(&qualifiedX));
    // Name and namespace would match as in the case before; the attribute flag alone makes the
    // difference.
    Multiname attribute(static_cast<Namespace*>(nullptr), x);
    attribute.setAttribute(true);
    EXPECT_FALSE(attribute.matches(&qualifiedX));
    NamespaceSet* set = NamespaceSet::create(gc.get(), 2);
    set->setNsAt(0, b);
    // One fitting member is enough: b does not match, but this one has the same URI as the
    // argument's namespace, at version 3 instead of 5.
    set->setNsAt(1, a3);
    Multiname inSet(set, x);
    EXPECT_TRUE(inSet.matches(&qualifiedX));
    EXPECT_FALSE(inA3.matches(nullptr));
}

TEST_F(NamespaceTest, MultinameSlotsCountTheirReferences)
{
    struct Holder {
        Multiname slot;
    };
    // The slot is never constructed, so the memory must be zeroed: the first store has to find an
    // empty slot with nothing to release.
    auto* holder = static_cast<Holder*>(gc->alloc(sizeof(Holder), grumel::AllocZeroed | grumel::AllocPointers));
    String* name = str("held");
    Namespace* ns = core->newNamespace(interned("http://held"), Namespace::Public, 0);
    // The counts are compared with these starting values because the objects may already be
    // referenced elsewhere.
    uint32_t nameCount = name->refCount();
    uint32_t nsCount = ns->refCount();
    Multiname::storeInto(gc.get(), holder, &holder->slot, Multiname(ns, name, true));
    EXPECT_EQ(name->refCount(), nameCount + 1);
    EXPECT_EQ(ns->refCount(), nsCount + 1);
    NamespaceSet* set = NamespaceSet::createSingle(gc.get(), ns);
    // Read again after the set is made, since the set may hold a reference of its own and the next
    // check should see just the change caused by the store.
    uint32_t withSet = ns->refCount();
    Multiname::storeIntoFound(&holder->slot, Multiname(set, name));
    EXPECT_EQ(ns->refCount(), withSet - 1) << "the single namespace is released for the set";
    EXPECT_EQ(holder->slot.namespaceSet(), set);
    // Clearing gives up the slot's reference, which brings the name back to its first count, and
    // leaves the name null.
    Multiname::clearSlot(&holder->slot);
    EXPECT_EQ(name->refCount(), nameCount);
    EXPECT_EQ(holder->slot.name(), nullptr);
}

} // namespace
} // namespace pondrak::testing
