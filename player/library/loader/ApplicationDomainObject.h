#pragma once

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
// of the script core, which outlives every script object) and whether the player made it
// for running or loaded code. A domain that script code constructed has no owner and
// answers every lookup with its refusal value.
class ApplicationDomainObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;

    pondrak::DomainEnv* domainEnv() const { return m_domainEnv; }
    bool hasOwner() const { return m_hasOwner; }
    void set(pondrak::DomainEnv* env, bool hasOwner)
    {
        m_domainEnv = env;
        m_hasOwner = hasOwner;
    }

private:
    pondrak::DomainEnv* m_domainEnv { nullptr };
    bool m_hasOwner { false };
};

} // namespace player
