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

ScriptEnv* findScriptEnv(MethodEnv* env, const Multiname* name)
{
    AbcEnv* abcEnv = env->abcEnv();
    if (!abcEnv || !abcEnv->pool()->core())
        return nullptr;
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

ScriptObject* prototypeOf(MethodEnv* env, Atom primitive)
{
    return env->toplevel()->toPrototype(primitive);
}

} // namespace pondrak
