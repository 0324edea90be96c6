#include "player/library/system/SandboxBridge.h"

#include "abc/playerlib.h"
#include "api/display/EventSystem.h"
#include "player/library/LibrarySupport.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/Toplevel.h"
#include "vm/core/VTable.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/CoreLibrary.h"
#include "vm/library/ScriptFields.h"
#include "vm/library/Serialization/Amf3Reader.h"
#include "vm/library/Serialization/Amf3Writer.h"
#include "vm/library/Serialization/ObjectSerializer.h"

#include <iterator>
#include <utility>

namespace player::bridge {

using pondrak::ArrayObject;
using pondrak::Atom;
using pondrak::BuiltinClassId;
using pondrak::MethodEnv;
using pondrak::ScriptObject;
using pondrak::String;
using pondrak::Toplevel;

namespace {

pondrak::serialization::SerializationHooks* bridgeHooksOf(Toplevel* toplevel)
{
    pondrak::serialization::SerializationHost* host = static_cast<pondrak::LibraryToplevel*>(toplevel)->serializationHost();
    return host ? host->amf3Hooks(toplevel) : nullptr;
}

bool isBridgeObject(Atom value)
{
    return pondrak::atomKind(value) == pondrak::kObjectType && !pondrak::isNullOrUndefined(value);
}

// Objects other than functions cross as AMF3 copies.
bool crossesAsCopy(Atom value)
{
    return isBridgeObject(value) && !pondrak::serialization::isFunctionValue(value);
}

bool isInstanceOfBuiltin(Toplevel* toplevel, Atom value, BuiltinClassId id)
{
    return toplevel->core()->isOfType(value, toplevel->builtinClass(id)->instanceTraits());
}

Atom newOfBuiltin(Toplevel* toplevel, BuiltinClassId id, Atom first = pondrak::undefinedAtom,
    Atom second = pondrak::undefinedAtom)
{
    Atom argv[] = { pondrak::nullObjectAtom, first, second };
    int32_t argc = first == pondrak::undefinedAtom ? 0 : second == pondrak::undefinedAtom ? 1 : 2;
    return toplevel->builtinClass(id)->construct(argc, argv);
}

// Each dynamic property of the copy goes onto the object made for it.
void copyDynamicProperties(ScriptObject* copy, Atom made)
{
    ScriptObject* target = pondrak::atomToScriptObject(made);
    for (int32_t index = copy->nextNameIndex(0); index > 0; index = copy->nextNameIndex(index))
        target->setAtomProperty(copy->nextName(index), copy->nextValue(index));
}

// An error of the source arrives as an Error of the destination with the source's message
// (when it is no object) and error number and the copy's properties; a regular expression as one of the destination with the
// source's pattern and flags (a copy of its writable members alone would lose the pattern).
Atom remade(Atom source, Atom copy, Toplevel* from, Toplevel* to)
{
    ScriptObject* copied = isBridgeObject(copy) ? pondrak::atomToScriptObject(copy) : nullptr;
    if (!copied)
        return copy;
    pondrak::AvmCore* core = to->core();
    if (isInstanceOfBuiltin(from, source, BuiltinClassId::Error)) {
        // The message and number are declared members, which the copy need not carry.
        Atom message = from->getPublicProperty(source, core->internConstantStringLatin1("message"));
        Atom number = from->getPublicProperty(source, core->internConstantStringLatin1("errorID"));
        Atom made = newOfBuiltin(to, BuiltinClassId::Error, isBridgeObject(message) ? core->emptyString()->toAtom() : message, number);
        copyDynamicProperties(copied, made);
        return made;
    }
    if (isInstanceOfBuiltin(from, source, BuiltinClassId::RegExp)) {
        auto flag = [&](const char* name) {
            return core->atomToBoolean(from->getPublicProperty(source, core->internConstantStringLatin1(name)));
        };
        static constexpr std::pair<const char*, char> kFlags[] = { { "global", 'g' }, { "ignoreCase", 'i' },
            { "multiline", 'm' }, { "dotall", 's' }, { "extended", 'x' } };
        char flags[std::size(kFlags) + 1] = {};
        size_t length = 0;
        for (const auto& [name, letter] : kFlags) {
            if (flag(name))
                flags[length++] = letter;
        }
        Atom pattern = from->getPublicProperty(source, core->internConstantStringLatin1("source"));
        Atom made = newOfBuiltin(to, BuiltinClassId::RegExp, pattern, core->internStringLatin1(flags)->toAtom());
        copyDynamicProperties(copied, made);
        return made;
    }
    return copy;
}

// Copies the values at(0) .. at(count - 1) from one world into the other through one AMF3
// buffer of the source, handing each result to put(i, value). The buffer is a byte array of
// the collector, so that nothing is lost when a getter of the source throws in the middle.
template <typename At, typename Put>
void copyEach(MethodEnv* env, uint32_t count, At at, Toplevel* from, Toplevel* to, Put put)
{
    pondrak::ByteArrayObject* buffer = nullptr;
    for (uint32_t i = 0; i < count && !buffer; ++i) {
        if (crossesAsCopy(at(i)))
            buffer = static_cast<pondrak::ByteArrayObject*>(from->builtinClass(BuiltinClassId::ByteArray)->constructObject());
    }
    if (!buffer) {
        for (uint32_t i = 0; i < count; ++i) {
            Atom value = at(i);
            put(i, isBridgeObject(value) ? bridgedFunction(env, value, pondrak::nullObjectAtom, to) : value);
        }
        return;
    }
    pondrak::serialization::ByteStoreOutput output(buffer->store());
    pondrak::serialization::Amf3Writer writer(output, from, bridgeHooksOf(from));
    for (uint32_t i = 0; i < count; ++i) {
        if (Atom value = at(i); crossesAsCopy(value))
            writer.writeAtom(value);
    }
    buffer->store().setPosition(0);
    pondrak::serialization::ByteStoreInput input(buffer->store());
    pondrak::serialization::Amf3Reader reader(input, to, bridgeHooksOf(to));
    for (uint32_t i = 0; i < count; ++i) {
        Atom value = at(i);
        if (crossesAsCopy(value))
            put(i, remade(value, reader.readAtom(), from, to));
        else
            put(i, isBridgeObject(value) ? bridgedFunction(env, value, pondrak::nullObjectAtom, to) : value);
    }
}

} // namespace

Toplevel* worldOf(MethodEnv* env, ScriptObject* object, Toplevel* fallback)
{
    // A function's world is its code's: bound methods and closures of the core's classes end
    // their prototype chains nowhere a toplevel can be told by.
    if (MethodEnv* code = object ? object->callEnvironment() : nullptr)
        return code->toplevel();
    const Toplevel* world = object ? pondrak::playerlib::playerCore(env)->events().toplevelOfObject(object) : nullptr;
    return world ? const_cast<Toplevel*>(world) : fallback;
}

void copyValues(MethodEnv* env, uint32_t count, const Atom* values, Toplevel* from, Toplevel* to, Atom* out)
{
    copyEach(env, count, [values](uint32_t i) { return values[i]; }, from, to, [out](uint32_t i, Atom value) {
        out[i] = value;
    });
}

Atom copyValue(MethodEnv* env, Atom value, Toplevel* from, Toplevel* to)
{
    Atom copy = value;
    copyValues(env, 1, &value, from, to, &copy);
    return copy;
}

ArrayObject* copyArguments(MethodEnv* env, const Atom* values, uint32_t count, Toplevel* from, Toplevel* to)
{
    ArrayObject* made = ArrayObject::create(to->builtinClass(BuiltinClassId::Array), 0);
    copyEach(env, count, [values](uint32_t i) { return values[i]; }, from, to, [made](uint32_t i, Atom value) {
        made->setUintProperty(i, value);
    });
    return made;
}

ArrayObject* copyElements(MethodEnv* env, ArrayObject* source, Toplevel* from, Toplevel* to)
{
    ArrayObject* made = ArrayObject::create(to->builtinClass(BuiltinClassId::Array), 0);
    copyEach(env, source->get_length(), [source](uint32_t i) { return source->getUintProperty(i); }, from, to,
        [made](uint32_t i, Atom value) { made->setUintProperty(i, value); });
    return made;
}

// The function is kept by a SandboxBridgeProxy of the destination, whose private callBridged,
// bound to it, is the function the destination's code calls.
Atom bridgedFunction(MethodEnv* env, Atom function, Atom receiver, Toplevel* to)
{
    pondrak::ClassClosure* proxyClass = pondrak::playerlib::playerCore(env)->events().apiClass(api::display::ApiClass::SandboxBridgeProxy, to);
    Atom argv[] = { pondrak::nullObjectAtom };
    ScriptObject* holder = pondrak::atomToScriptObject(proxyClass->construct(0, argv));
    pondrak::setPrivateField(holder, "_bridge", receiver);
    pondrak::setPrivateField(holder, "_function", function);
    pondrak::VTable* vtable = to->vtableOf(holder->toAtom());
    pondrak::PoolObject* pool = env->method()->pool();
    for (uint32_t id = 0; vtable && id < vtable->methodCount(); ++id) {
        MethodEnv* method = vtable->methodEnv(id);
        if (method && method->method()->pool() == pool
            && method->method()->methodIndex() == int32_t(pondrak::playerlib::methodIndex_glimt_system_SandboxBridgeProxy_private_callBridged))
            return to->methodClosureClass()->createBoundMethod(method, holder->toAtom())->toAtom();
    }
    return pondrak::nullObjectAtom;
}

void rethrowCopied(MethodEnv* env, Toplevel* from, Toplevel* to)
{
    pondrak::AvmCore* core = to->core();
    pondrak::Exception* thrown = core->pendingException();
    // A timeout or a termination is nobody's value: it goes on as it is, uncatchable.
    if (!thrown || (thrown->flags & pondrak::Exception::Uncatchable))
        core->throwException(thrown);
    Atom value = thrown->atom;
    Atom copy = pondrak::undefinedAtom;
    if (!pondrak::playerlib::runCaught(core, [&] { copy = copyValue(env, value, from, to); }))
        copy = newOfBuiltin(to, BuiltinClassId::Error);
    core->throwAtom(copy);
}

} // namespace player::bridge
