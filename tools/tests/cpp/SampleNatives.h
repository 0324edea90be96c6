/*
 * Supplies the C++ side that the sample block's glue binds to: objects with slots at known
 * offsets, member and free handlers, and class objects. Handlers leave what they received in
 * public fields, so a test calls a thunk and then inspects the object. The glue takes sizes,
 * offsets and signatures from these declarations, so a change here reaches the generated records
 * too.
 */
#pragma once

// Native classes and handlers of the sample library block that the toolchain tests build.

#include "vm/exec/CompiledAbc.h"

#include <cstdint>
#include <vector>

namespace glimttest {

struct SampleSlots {
    int32_t step;
    double extra;
};

class CounterObject {
public:
    virtual ~CounterObject() = default;
    double add(int32_t amount, double scale, bool exact);
    int32_t get_value() const { return value; }
    void set_value(int32_t v) { value = v; }
    pondrak::String* label(pondrak::String* prefix, pondrak::Atom tag, pondrak::Namespace* ns);
    uint32_t collect(uint32_t first, pondrak::Atom* rest, uint32_t restCount);

    int32_t value { 0 };
    // Moves m_slots away from value, so that its offset is not simply the end of the previous
    // field.
    char padding[12] {};
    SampleSlots m_slots {};
    // What the last call received, for the tests.
    std::vector<pondrak::Atom> seenAtoms;
    pondrak::String* seenString { nullptr };
    pondrak::Namespace* seenNamespace { nullptr };
};

class CounterClass {
public:
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
    CounterObject* make(double start);

    char header[40] {};
    SampleSlots m_slots {};
    double lastStart { 0 };
    CounterObject made;
};

class ScaleClass {
public:
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
    bool identity(bool flag, uint32_t u);
    uint32_t lastU { 0 };
};

class NumberClass {
public:
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

CounterObject* counterDescribe(CounterObject* self, CounterObject* other, pondrak::Atom any);
double numberFactor(double self, double x);
int32_t globalHash(pondrak::ScriptObject* global, pondrak::String* text);

} // namespace glimttest
