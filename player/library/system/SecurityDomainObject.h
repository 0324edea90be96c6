#pragma once

#include "player/security/SecurityForward.h"

#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

namespace pondrak {
class MethodEnv;
}

namespace player {


// The class object of SecurityDomain: its instances are SecurityDomainObjects.
class SecurityDomainClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

// The native half of SecurityDomain: the player's security domain it stands for. The domain
// names this object weakly; whichever of the two goes first unbinds the other.
class SecurityDomainObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;
    ~SecurityDomainObject() override;

    SecurityDomain* domain() const { return m_domain; }
    void bind(SecurityDomain* domain);
    // The domain is going: the object stands for none from now on.
    void forgetDomain() { m_domain = nullptr; }

private:
    SecurityDomain* m_domain { nullptr };
};

// The script object of the security domain, made through the class on first use (the one
// construction the domain allows) and the same object while it lives.
SecurityDomainObject* scriptDomainObject(SecurityDomain& domain, pondrak::ClassClosure* securityDomainClass);

// The sandbox type name of the native security domain behind a SecurityDomain object: null for
// null, for any other object and for an object whose domain has gone.
const char* sandboxTypeNameOfDomainObject(pondrak::ScriptObject* object);

} // namespace player
