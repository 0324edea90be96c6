#pragma once

#include "player/security/SecurityForward.h"

#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

namespace pondrak {
class DomainEnv;
}

namespace player {


// The class object of ApplicationDomain: its instances are ApplicationDomainObjects.
class ApplicationDomainClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

// The native half of ApplicationDomain: the definitions it stands for (a domain environment
// of the script core, which outlives every script object) and the security context that owns
// it when the player made it for running or loaded code (contexts live as long as the core).
// Only code that may access the owner reaches the definitions. A domain that script code
// constructed has no owner and answers every lookup with its refusal value.
class ApplicationDomainObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;

    pondrak::DomainEnv* domainEnv() const { return m_domainEnv; }
    bool hasOwner() const { return m_owner != nullptr; }
    SecurityContext* owner() const { return m_owner; }
    // The security domain of the owner, or of the code that constructed the domain.
    SecurityDomain* securityDomain() const { return m_securityDomain; }
    void set(pondrak::DomainEnv* env, SecurityContext* owner, SecurityDomain* securityDomain)
    {
        m_domainEnv = env;
        m_owner = owner;
        m_securityDomain = securityDomain;
    }

private:
    pondrak::DomainEnv* m_domainEnv { nullptr };
    SecurityContext* m_owner { nullptr };
    SecurityDomain* m_securityDomain { nullptr };
};

} // namespace player
