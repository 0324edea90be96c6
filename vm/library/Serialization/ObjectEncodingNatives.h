#pragma once

// ObjectEncoding's class object: the encodings' constants (compiled half) and the dynamic
// property writer that object serialisation asks to write dynamic members.

#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"

#include <cstdint>

namespace pondrak {

class ScriptObject;
class VTable;

class ObjectEncodingClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    ~ObjectEncodingClass() override;
    static ClassClosure* createClassClosure(VTable* cvtable);
    // Scripts cannot make instances: ArgumentError 2012.
    Atom construct(int32_t argc, Atom* argv) override;
    bool gcTrace(grumel::GC* gc, size_t cursor) override;
    ScriptObject* get_dynamicPropertyWriter();
    void set_dynamicPropertyWriter(ScriptObject* object);

private:
    ScriptObject* m_dynamicPropertyWriter { nullptr };
};

} // namespace pondrak
