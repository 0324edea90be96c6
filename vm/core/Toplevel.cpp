#include "vm/core/Toplevel.h"

#include "gc/GCRoot.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/HeapHashtable.h"
#include "vm/core/Multiname.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/SharedObjectRegistry.h"
#include "vm/core/String.h"
#include "vm/platform/VMPI.h"

#include <cstdio>
#include <cstdlib>

namespace pondrak {

// The registries, made on first use. The root keeps the collected tables alive for as long
// as the toplevel lives.
struct Toplevel::Registries {
    explicit Registries(grumel::GC* gc)
        : sharedObjects(gc)
        , aliasTable(new (gc) HeapHashtable(gc))
        , classToAlias(new (gc) HeapHashtable(gc, 2))
        , root(gc, &aliasTable, sizeof(HeapHashtable*) * 2)
        , sharedRoot(gc, &sharedObjects, sizeof(SharedObjectRegistry))
    {
    }

    SharedObjectRegistry sharedObjects;
    HeapHashtable* aliasTable;
    HeapHashtable* classToAlias;
    grumel::GCRoot root;
    grumel::GCRoot sharedRoot;
};

Toplevel::Toplevel(AvmCore* core, BuiltinClassSource* builtinClasses)
    : m_core(core)
    , m_builtinClasses(builtinClasses)
{
}

Toplevel::~Toplevel() = default;

Toplevel::Registries& Toplevel::registries()
{
    if (!m_registries)
        m_registries = std::make_unique<Registries>(m_core->gc());
    return *m_registries;
}

ClassClosure* Toplevel::builtinClass(BuiltinClassId id)
{
    return m_builtinClasses ? m_builtinClasses->getClass(int32_t(id)) : nullptr;
}

void Toplevel::registerVTable(VTable* vtable, Traits* traits)
{
    m_vtables[traits] = vtable;
}

VTable* Toplevel::vtableOfTraits(Traits* traits) const
{
    auto found = m_vtables.find(traits);
    return found == m_vtables.end() ? nullptr : found->second;
}

// Throwing.

void Toplevel::throwErrorOfClass(BuiltinClassId classId, int32_t errorId, String* arg1, String* arg2, String* arg3)
{
    if (ClassClosure* errorClass = builtinClass(classId))
        m_core->throwErrorV(errorClass, errorId, arg1, arg2, arg3);
    // Before the builtin classes resolve, a conversion fails as corrupt code; without even
    // the VerifyError class the message itself is thrown, so the failure still reaches the
    // innermost exception frame.
    if (classId != BuiltinClassId::VerifyError) {
        if (ClassClosure* verifyError = builtinClass(BuiltinClassId::VerifyError))
            m_core->throwErrorV(verifyError, kCorruptAbcError);
    }
    m_core->throwAtom(m_core->formatErrorMessage(errorId, arg1, arg2, arg3)->toAtom());
}

void Toplevel::raise(BuiltinClassId classId, int32_t errorId, String* arg1, String* arg2, String* arg3)
{
    throwErrorOfClass(classId, errorId, arg1, arg2, arg3);
    // An override that returned would break every caller's assumption.
    std::abort();
}

void Toplevel::throwError(int32_t errorId, String* arg1)
{
    raise(BuiltinClassId::Error, errorId, arg1);
}

void Toplevel::throwArgumentError(int32_t errorId, String* arg1, String* arg2, String* arg3)
{
    raise(BuiltinClassId::ArgumentError, errorId, arg1, arg2, arg3);
}

void Toplevel::throwArgumentError(int32_t errorId, const char* arg1)
{
    throwArgumentError(errorId, m_core->newStringUTF8(reinterpret_cast<const uint8_t*>(arg1), -1));
}

void Toplevel::throwRangeError(int32_t errorId, String* arg1, String* arg2, String* arg3)
{
    raise(BuiltinClassId::RangeError, errorId, arg1, arg2, arg3);
}

void Toplevel::throwTypeError(int32_t errorId, String* arg1, String* arg2, String* arg3)
{
    raise(BuiltinClassId::TypeError, errorId, arg1, arg2, arg3);
}

void Toplevel::throwTypeErrorNamed(int32_t errorId, const char* name)
{
    Multiname multiname(m_core->findPublicNamespace(), m_core->internStringLatin1(name));
    throwTypeError(errorId, m_core->multinameToErrorString(&multiname));
}

void Toplevel::throwNullArgumentError(const char* parameterName)
{
    throwTypeErrorNamed(2007, parameterName);
}

void Toplevel::throwReferenceError(int32_t errorId, const Multiname* name, Traits* traits)
{
    String* type = traits ? m_core->traitsToErrorString(traits) : nullptr;
    raise(BuiltinClassId::ReferenceError, errorId, m_core->multinameToErrorString(name), type);
}

void Toplevel::throwReferenceErrorNamed(int32_t errorId, String* name, Traits* traits)
{
    Multiname multiname(m_core->findPublicNamespace(), name);
    throwReferenceError(errorId, &multiname, traits);
}

void Toplevel::throwVerifyError(int32_t errorId, String* arg1, String* arg2, String* arg3)
{
    if (m_core->isVerifyOnly()) {
        PrintWriter& console = m_core->console();
        console.writeCString("VERIFY FAILED: ");
        console.writeString(m_core->formatErrorMessage(errorId, arg1, arg2, arg3));
        console.writeCString("\n");
        std::fflush(nullptr);
        std::exit(1);
    }
    raise(BuiltinClassId::VerifyError, errorId, arg1, arg2, arg3);
}

void Toplevel::throwMemoryError(int32_t errorId)
{
    raise(BuiltinClassId::MemoryError, errorId);
}

void Toplevel::throwIOError(int32_t errorId)
{
    raise(BuiltinClassId::IOError, errorId);
}

void Toplevel::throwEOFError(int32_t errorId)
{
    raise(BuiltinClassId::EOFError, errorId);
}

void Toplevel::throwIllegalOperationError(int32_t errorId)
{
    raise(BuiltinClassId::IllegalOperationError, errorId);
}

BuiltinClassId Toplevel::errorClassOfNumber(int32_t errorId)
{
    switch (errorId) {
    case 1037: // Cannot assign to a method.
    case 1056: // Cannot create a property.
    case 1065: // Variable not defined.
    case 1069: // Property not found.
    case 1074: // Write to a read-only property.
    case 1077: // Read of a write-only property.
    case 1081: // Property not found, with namespace.
        return BuiltinClassId::ReferenceError;
    case 1002:
    case 1003:
    case 1005:
    case 1125:
    case 1506:
        return BuiltinClassId::RangeError;
    case 1063:
    case 1508:
    case 2004:
    case 2012:
    case 2085:
        return BuiltinClassId::ArgumentError;
    case 1107:
        return BuiltinClassId::VerifyError;
    default:
        break;
    }
    if ((errorId >= 1004 && errorId <= 1010) || errorId == 1016 || errorId == 1034 || errorId == 1040 || errorId == 1041
        || errorId == 1050 || errorId == 1064 || errorId == 1115 || errorId == 1116 || errorId == 1127
        || errorId == 2007)
        return BuiltinClassId::TypeError;
    return BuiltinClassId::Error;
}

void Toplevel::throwErrorById(int32_t errorId)
{
    raise(errorClassOfNumber(errorId), errorId);
}

// Primitives.

ScriptObject* Toplevel::prototypeOf(ScriptObject* classOrFunction)
{
    ClassClosure* closure = dynamic_cast<ClassClosure*>(classOrFunction);
    return closure ? closure->prototypePtr() : nullptr;
}

void Toplevel::checkNullOrUndefined(Atom atom)
{
    if (atom < undefinedAtom)
        throwTypeError(1009);
    if (atom == undefinedAtom)
        throwTypeError(1010);
}

ScriptObject* Toplevel::toPrototype(Atom atom)
{
    checkNullOrUndefined(atom);
    BuiltinClassId classId = BuiltinClassId::Number;
    switch (atomKind(atom)) {
    case kObjectType:
        return static_cast<ScriptObject*>(atomPointer(atom))->getDelegate();
    case kStringType:
        classId = BuiltinClassId::String;
        break;
    case kNamespaceType:
        classId = BuiltinClassId::Namespace;
        break;
    case kBooleanType:
        classId = BuiltinClassId::Boolean;
        break;
    default:
        break;
    }
    ClassClosure* closure = builtinClass(classId);
    return closure ? closure->prototypePtr() : nullptr;
}

Traits* Toplevel::toTraits(Atom atom)
{
    checkNullOrUndefined(atom);
    BuiltinTraits& builtins = m_core->builtinTraits();
    switch (atomKind(atom)) {
    case kObjectType:
        return static_cast<ScriptObject*>(atomPointer(atom))->traits();
    case kStringType:
        return builtins.stringTraits;
    case kNamespaceType:
        return builtins.namespaceTraits;
    case kBooleanType:
        return builtins.booleanTraits;
    default:
        return builtins.numberTraits;
    }
}

uint32_t Toplevel::readU30(const uint8_t*& cursor)
{
    uint32_t result = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        uint8_t byte = *cursor++;
        result |= uint32_t(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            break;
    }
    if (result & 0xC0000000)
        throwVerifyError(kCorruptAbcError);
    return result;
}

// The call jitter.

void Toplevel::jitterCall()
{
    if (!m_callJitter)
        return;
    uint64_t first = 0;
    uint64_t second = 0;
    vmpiRandomDelaySplit(m_callJitter, &first, &second);
    vmpiSpinWaitTicks(first);
}

// Shared natives.

Atom Toplevel::findOrRegisterSharedObject(const void* native, ScriptObject* object)
{
    return registries().sharedObjects.findOrRegister(native, object);
}

Atom Toplevel::findOrRegisterSharedObjectById(int32_t id, ScriptObject* object)
{
    return registries().sharedObjects.findOrRegisterById(id, object);
}

ScriptObject* Toplevel::findSharedObject(const void* native)
{
    return registries().sharedObjects.find(native);
}

ScriptObject* Toplevel::findSharedObjectById(int32_t id)
{
    return registries().sharedObjects.findById(id);
}

const void* Toplevel::aliasDomain()
{
    // FIXME: the domain environment of the toplevel's own bytecode environment, once the
    // toplevel keeps one; until then its aliases belong to the toplevel itself.
    return this;
}

} // namespace pondrak
