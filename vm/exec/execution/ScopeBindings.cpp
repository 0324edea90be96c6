#include "vm/exec/execution/ScopeBindings.h"

#include "vm/core/AvmCore.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/PoolObject.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/exec/execution/ScriptErrors.h"
#include "vm/exec/loading/AbcEnv.h"
#include "vm/exec/loading/Domain.h"
#include "vm/exec/loading/LoaderCore.h"

#include <string>

namespace pondrak {

namespace {

std::string utf8(const String* string)
{
    if (!string)
        return {};
    StackUTF8String copy(const_cast<String*>(string));
    return std::string(copy.c_str(), size_t(copy.length()));
}

// Calls visit(qualified name) for each namespace of a compile-time name until it answers
// true. Private namespaces stay in their block and cannot be named from here.
template <typename Visit> void forEachQualifiedName(const Multiname* name, Visit visit)
{
    if (!name->name() || name->isRuntime() || name->isAnyNamespace())
        return;
    std::string text = utf8(name->name());
    for (int32_t i = 0; i < name->namespaceCount(); ++i) {
        Namespace* ns = name->namespaceAt(i);
        if (!ns || ns->kind() == Namespace::Private)
            continue;
        std::string uri = utf8(ns->uri());
        QualifiedName qualified { text, { NamespaceKind(ns->kind()), uri, nullptr, 0 } };
        if (visit(qualified))
            return;
    }
}

} // namespace

Binding bindingOf(Toplevel* toplevel, Traits* type, const Multiname* name)
{
    return toplevel->getBinding(type, *name);
}

bool hasDynamicName(ScriptObject* object, const Multiname* name)
{
    return !name->isAnyName() && object->hasMultinameProperty(*name);
}

namespace {

// The namespace part of a name that keys the block's script lookups: its set, or its one
// namespace unless that is private (no intern table counts a private namespace, so the
// lookups could keep it only as a root, which a reap of uncounted objects ignores). Null
// for names the lookups do not keep.
const void* scriptLookupKey(const Multiname* name)
{
    if (!name->name() || !name->name()->isInterned() || name->isRuntime())
        return nullptr;
    if (NamespaceSet* set = name->namespaceSet())
        return set;
    Namespace* ns = name->singleNamespace();
    return ns && ns->kind() != Namespace::Private ? ns : nullptr;
}

// The script environment that defines the name, from the domains of the block.
ScriptEnv* findScriptEnvInDomains(MethodEnv* env, AbcEnv* abcEnv, const Multiname* name)
{
    DomainMgr& domains = abcEnv->pool()->core()->domainMgr();
    MethodInfo* script = nullptr;
    forEachQualifiedName(name, [&](const QualifiedName& qualified) {
        // The name's text lives only for this lookup: the domain caches must not keep it.
        MethodInfo* found = domains.findScript(abcEnv->pool(), qualified, LookupCaching::None);
        if (found && script && found != script)
            found = kAmbiguousScript;
        if (found)
            script = found;
        return script == kAmbiguousScript;
    });
    if (script == kAmbiguousScript) {
        env->toplevel()->throwReferenceError(kAmbiguousBindingError, name);
    }
    if (!script || !abcEnv->domainEnv())
        return nullptr;
    MethodEnv* scriptEnv = domains.scriptEnvForMethod(abcEnv->domainEnv(), script);
    return scriptEnv ? scriptEnv->asScriptEnv() : nullptr;
}

} // namespace

ScriptEnv* findScriptEnv(MethodEnv* env, const Multiname* name)
{
    AbcEnv* abcEnv = env->abcEnv();
    if (!abcEnv || !abcEnv->pool()->core())
        return nullptr;
    const void* key = scriptLookupKey(name);
    Toplevel* toplevel = env->toplevel();
    AbcEnv::ScriptLookup* lookup = nullptr;
    if (key && toplevel) {
        uintptr_t hash = (reinterpret_cast<uintptr_t>(name->name()) >> 3) ^ (reinterpret_cast<uintptr_t>(key) >> 5);
        lookup = &abcEnv->scriptLookups(toplevel->core()->gc())[(hash ^ (hash >> 8)) % AbcEnv::kScriptLookupCount];
        if (lookup->name == name->name() && lookup->ns == key)
            return lookup->script;
    }
    ScriptEnv* found = findScriptEnvInDomains(env, abcEnv, name);
    if (lookup && found)
        *lookup = { name->name(), key, found };
    return found;
}

ScriptObject* prototypeOf(MethodEnv* env, Atom primitive)
{
    return env->toplevel()->toPrototype(primitive);
}

} // namespace pondrak
