#include "player/library/system/SandboxBridge.h"

#include "player/script/PlayerAvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Array/ArrayNatives.h"

#include <unordered_map>

namespace player::bridge {

using pondrak::ArrayObject;
using pondrak::Atom;
using pondrak::BuiltinClassId;
using pondrak::ScriptObject;
using pondrak::Toplevel;

namespace {

// Deeper structures than this are refused (Error 1023) rather than copied on the stack.
constexpr int kMaxDepth = 1000;

// One copy: the objects copied so far (sources to copies) keep shared and cyclic references
// shared. It only records: nothing in it throws, so that its table is always destroyed before
// an error is raised.
class Copier {
public:
    Copier(PlayerAvmCore& core, Toplevel* target)
        : m_core(core)
        , m_target(target)
    {
    }

    bool tooDeep() const { return m_tooDeep; }

    Atom copy(Atom value, int depth)
    {
        if (pondrak::atomKind(value) != pondrak::kObjectType || value == pondrak::nullObjectAtom)
            return value;
        auto* object = static_cast<ScriptObject*>(pondrak::atomPointer(value));
        auto done = m_copies.find(object);
        if (done != m_copies.end())
            return done->second->toAtom();
        if (depth > kMaxDepth) {
            m_tooDeep = true;
            return pondrak::undefinedAtom;
        }
        if (ScriptObject* array = object->asArray())
            return copyArray(static_cast<ArrayObject*>(array), depth);
        if (isPlainObject(object))
            return copyPlainObject(object, depth);
        return value;
    }

private:
    bool isPlainObject(ScriptObject* object)
    {
        Toplevel* own = m_core.toplevelOfObject(object);
        return own && object->traits() == own->objectClass()->instanceTraits();
    }

    Atom copyArray(ArrayObject* source, int depth)
    {
        uint32_t length = source->get_length();
        ArrayObject* made = ArrayObject::create(m_target->builtinClass(BuiltinClassId::Array), 0);
        m_copies[source] = made;
        for (uint32_t i = 0; i < length && !m_tooDeep; ++i)
            made->setUintProperty(i, copy(source->getUintProperty(i), depth + 1));
        return made->toAtom();
    }

    Atom copyPlainObject(ScriptObject* source, int depth)
    {
        Atom argv[] = { pondrak::nullObjectAtom };
        Atom madeAtom = m_target->objectClass()->construct(0, argv);
        auto* made = static_cast<ScriptObject*>(pondrak::atomPointer(madeAtom));
        m_copies[source] = made;
        for (int32_t index = source->nextNameIndex(0); index > 0 && !m_tooDeep;
             index = source->nextNameIndex(index)) {
            Atom name = source->nextName(index);
            made->setAtomProperty(name, copy(source->nextValue(index), depth + 1));
        }
        return madeAtom;
    }

    PlayerAvmCore& m_core;
    Toplevel* m_target;
    std::unordered_map<ScriptObject*, ScriptObject*> m_copies;
    bool m_tooDeep { false };
};

} // namespace

Atom copyValue(PlayerAvmCore& core, Atom value, Toplevel* target)
{
    bool tooDeep;
    {
        Copier copier(core, target);
        value = copier.copy(value, 0);
        tooDeep = copier.tooDeep();
    }
    if (tooDeep)
        target->throwError(pondrak::kStackOverflowError);
    return value;
}

ArrayObject* copyArguments(PlayerAvmCore& core, const Atom* values, uint32_t count, Toplevel* target)
{
    ArrayObject* made = ArrayObject::create(target->builtinClass(BuiltinClassId::Array), 0);
    bool tooDeep;
    {
        Copier copier(core, target);
        for (uint32_t i = 0; i < count && !copier.tooDeep(); ++i)
            made->setUintProperty(i, copier.copy(values[i], 1));
        tooDeep = copier.tooDeep();
    }
    if (tooDeep)
        target->throwError(pondrak::kStackOverflowError);
    return made;
}

} // namespace player::bridge
