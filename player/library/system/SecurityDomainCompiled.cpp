// The compiled methods of glimt.system.SecurityDomain: the one script object of each of the
// player's security domains, made by the class for the calling code's domain.

#include "player/library/system/SecurityDomainObject.h"

#include "abc/playerlib.h"
#include "api/display/EventSystem.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"
#include "player/library/LibrarySupport.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Traits.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/NativeClassFactory.h"

#include <new>

namespace player {

namespace {

pondrak::ScriptObject* createSecurityDomainProc(pondrak::ClassClosure* cls)
{
    pondrak::Traits* traits = cls->instanceTraits();
    void* memory
        = pondrak::ScriptObject::allocInstance(grumel::collectorOf(cls), traits, sizeof(SecurityDomainObject));
    return new (memory) SecurityDomainObject(traits, cls->prototypePtr());
}

} // namespace

pondrak::ClassClosure* SecurityDomainClass::createClassClosure(pondrak::VTable* cvtable)
{
    pondrak::ClassClosure* made = new (allocClassObject(cvtable, sizeof(SecurityDomainClass)))
        SecurityDomainClass(cvtable, createSecurityDomainProc);
    made->createVanillaPrototype();
    return made;
}

SecurityDomainObject::~SecurityDomainObject()
{
    if (m_domain && m_domain->scriptDomainObject() == this)
        m_domain->bindScriptDomainObject(nullptr);
    m_domain = nullptr;
}

void SecurityDomainObject::bind(SecurityDomain* domain)
{
    m_domain = domain;
    domain->bindScriptDomainObject(this);
    domain->setScriptObjectUnbinder([](void* object) { static_cast<SecurityDomainObject*>(object)->forgetDomain(); });
}

SecurityDomainObject* scriptDomainObject(SecurityDomain& domain, pondrak::ClassClosure* securityDomainClass)
{
    if (auto* made = static_cast<SecurityDomainObject*>(domain.scriptDomainObject()))
        return made;
    if (!securityDomainClass)
        return nullptr;
    domain.allowConstruction();
    pondrak::Atom argv[] = { pondrak::nullObjectAtom };
    auto* made = static_cast<SecurityDomainObject*>(api::display::objectOfAtom(securityDomainClass->construct(0, argv)));
    // A constructor that did not take the construction (a subclass's) leaves it allowed: close it.
    domain.takeConstruction();
    return made && made->domain() == &domain ? made : nullptr;
}

const char* sandboxTypeNameOfDomainObject(pondrak::ScriptObject* object)
{
    auto* domainObject = dynamic_cast<SecurityDomainObject*>(object);
    SecurityDomain* domain = domainObject ? domainObject->domain() : nullptr;
    return domain ? sandboxTypeName(domain->sandboxType()) : nullptr;
}

} // namespace player

namespace pondrak::playerlib {

using player::SecurityDomainClass;
using player::SecurityDomainObject;

namespace {

// The security domain of the calling code: SecurityError 2000 when no movie's code calls.
player::SecurityDomain& callerDomain(MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    player::SecurityContext* caller = core->callerSecurityContext();
    if (!caller)
        core->throwFormattedError(BuiltinClassId::SecurityError, player::kNoSecurityContextError, {});
    return caller->securityDomain();
}

} // namespace

void makeSecurityDomainClasses(ClassMaker& maker)
{
    maker.make(classIndex_glimt_system_SecurityDomain, builtinClassOf(maker.env(), BuiltinClassId::Object),
        api::display::ApiClass::SecurityDomain);
}

// Only the class's getter constructs: a domain that allows no construction refuses the new.
Atom glimt_system_SecurityDomain_iinit(SecurityDomainObject* receiver, MethodEnv* env)
{
    player::SecurityDomain& domain = callerDomain(env);
    if (!domain.takeConstruction())
        env->toplevel()->throwArgumentError(kNotInstantiableError, "SecurityDomain");
    receiver->bind(&domain);
    return undefinedAtom;
}

SecurityDomainObject* glimt_system_SecurityDomain_static_get_currentDomain(SecurityDomainClass* cls, MethodEnv* env)
{
    return player::scriptDomainObject(callerDomain(env), cls);
}

} // namespace pondrak::playerlib
