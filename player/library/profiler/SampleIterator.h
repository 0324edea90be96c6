#pragma once

// The object getSamples answers: the samples the core's sampler held when it was made, turned
// into script records one by one as a for-each loop takes them. It ends as soon as the sampler's
// buffer is cleared or replaced, even with samples left.

#include "gc/GC.h"
#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

#include <cstdint>

namespace pondrak {
class Sampler;
}

namespace player {

// The record classes of a sampler's class factory: its static constants, set once as the
// library makes its classes.
pondrak::ClassClosure* factoryClass(pondrak::ClassClosure* factory, const char* name);
void setFactoryClass(pondrak::ClassClosure* factory, const char* name, pondrak::ClassClosure* cls);

class SampleIteratorClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

class SampleIteratorObject : public pondrak::PlainObject {
public:
    SampleIteratorObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype);

    // Reads from the first sample of the sampler's buffer; the records are made from the
    // classes of the factory (a class whose constants are the four record classes).
    void begin(pondrak::Sampler* sampler, pondrak::ClassClosure* factory);

    int32_t nextNameIndex(int32_t index) override;
    pondrak::Atom nextValue(int32_t index) override;
    pondrak::Atom nextName(int32_t index) override;

private:
    bool bufferChanged();

    // The core's: it lives as long as the core.
    pondrak::Sampler* m_sampler { nullptr };
    grumel::GCMember<pondrak::ClassClosure> m_factory;
    uint64_t m_generation { 0 };
    int32_t m_left { 0 };
    const uint8_t* m_cursor { nullptr };
};

// The object getMemberNames answers: a for-each loop over it takes a QName for each member
// a type declares (a getter and setter pair once), then for those of its base types in turn.
class MemberIteratorClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

class MemberIteratorObject : public pondrak::PlainObject {
public:
    MemberIteratorObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype);

    // The QName class makes the names given.
    void begin(pondrak::Traits* type, pondrak::ClassClosure* qnames);

    int32_t nextNameIndex(int32_t index) override;
    pondrak::Atom nextValue(int32_t index) override;
    pondrak::Atom nextName(int32_t index) override;

private:
    // Moves to the next member to report; false past the last base type.
    bool advance();

    // Types live as long as the pools that made them, which outlive their objects' scripts.
    pondrak::Traits* m_type { nullptr };
    grumel::GCMember<pondrak::ClassClosure> m_qnames;
    size_t m_record { 0 };
    bool m_started { false };
};

} // namespace player
