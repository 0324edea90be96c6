#include "vm/exec/interpreter/Interpreter.h"
#include "vm/exec/execution/MethodEnvOperations.h"
#include "vm/exec/loading/PoolTypes.h"

#include "gc/GC.h"
#include "vm/core/AvmCore.h"
#include "vm/core/CallStack.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/Exception.h"
#include "vm/core/InlineHashtable.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/PlainObject.h"
#include "vm/core/PoolObject.h"
#include "vm/core/ScopeChain.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/SlotWords.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/XMLText.h"
#include "vm/exec/OpcodeInfo.h"
#include "vm/exec/debugger/ExecutionHooks.h"
#include "vm/exec/execution/AotConversions.h"
#include "vm/exec/execution/AotNames.h"
#include "vm/exec/execution/AotObjects.h"
#include "vm/exec/execution/DomainMemory.h"
#include "vm/exec/execution/ExecutionManager.h"
#include "vm/exec/execution/LateBinding.h"
#include "vm/exec/execution/PoolConstants.h"
#include "vm/exec/execution/ScopeBindings.h"
#include "vm/exec/execution/ScriptErrors.h"
#include "vm/exec/interpreter/AtomArithmetic.h"
#include "vm/exec/interpreter/CodeReading.h"
#include "vm/exec/interpreter/InterpretedMethod.h"
#include "vm/exec/interpreter/InterpreterTrace.h"
#include "vm/exec/interpreter/PoolNames.h"
#include "vm/exec/loading/AbcEnv.h"
#include "vm/exec/loading/Domain.h"
#include "vm/exec/loading/AbcReader.h"
#include "vm/core/VTable.h"

#include <alloca.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <csetjmp>
#include <cstring>
#include <mutex>
#include <new>
#include <typeinfo>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The interpreter: a frame per call (locals, scope stack, operand stack), a switch over the
// opcode byte, operands decoded in place, and one exception frame per call that has handlers.
// Calls of interpreted methods without handlers run in their caller's dispatch loop.

namespace pondrak {

using namespace interp;

namespace {

// Frames of calls entered through interpretMethod up to this size live on the machine stack;
// larger ones in the collector's scratch area.
constexpr size_t kLargestStackFrame = 4000;

// One call's state that outlives a jump back to its exception frame. What it reads of its
// method comes first, copied whole from the method's record (CallConstants).
struct Call : CallConstants {
    // What the call runs in, taken from its environment: the environment, the toplevel whose
    // errors it raises and the outer scope chain it closes over (entry 0 the global object).
    // Kept in the call itself, so that an instruction reaches them with one load.
    MethodEnv* env;
    Toplevel* toplevel;
    const Atom* outerScopes;
    int32_t outerScopeCount;
    // The registers are at localsOf(call); the scopes and the operand stack follow them.
    Atom* scopes;
    Atom* stackBase;
    // The scopes the call has pushed, and the first with scope among them (null for none).
    int32_t scopeDepth;
    Atom* withBase;
    MethodFrame* methodFrame;
    // The debugger's and the sampler's hooks while either is attached, else null.
    ExecutionHooks* hooks;
    // One double per local for the locals that hold an unboxed number (see storeNumberInLocal),
    // and the count of them; null and 0 for a call that keeps none.
    double* localDoubles;
    uint32_t localDoubleCount;
    bool tracing;
    // The instruction that may throw, read when a throw lands in the call.
    const uint8_t* volatile expcAt;
    // The global object the call's getglobalscope answers: the outer chain's first entry, or
    // the first scope the call pushes when it has no outer chain.
    Atom globalScope;
    // For a call the dispatch loop runs in place (see InlineFrame), its frame; null for a call
    // entered through interpretMethod.
    struct InlineFrame* inlineFrame;

    // Kept by the call entered through interpretMethod, whose dispatch loop runs the calls
    // in place: the innermost of them that runs (the call itself when none does), whether the
    // loop runs inside an exception frame that lands in their handlers, and the call whose
    // handlers asked for that frame (the loop then returns to have it armed).
    struct Call* innermost;
    bool armed;
    struct Call* pendingArming;
};

// A call that a dispatch loop runs itself, without a machine-stack frame of its own: its
// records, registers and operand stack live in the interpreter's stack area
// (AvmCore::interpreterStack: scanned as the machine stack is, and released by the landing of
// an exception), or in the collector's scratch area when that is full, with what its caller's
// registers were, so that the return goes on in the caller's frame. An exception leaving such
// a call lands in the exception frame of the loop's first call (executeWithHandlers), which
// finds the innermost running call with a handler for it and puts the core's chains and both
// areas back to that call's, or further out.
struct InlineFrame {
    MethodFrame methodFrame;
    // The call's entry on the core's call stack while a debugger is attached, else null.
    CallStackNode* node;
    // Null for a frame in the interpreter's stack area, whose top before the frame is the
    // frame's address. For a frame in the collector's scratch area, the scratch top before it.
    // Either area's top right after the frame is the frame's address plus call.inlineFrameBytes.
    char* scratchTop;
    // The caller and where it goes on: its code after the call instruction, its stack top
    // after the instruction (where the result is stored when storesResult; a construction
    // leaves its new object there instead, a write leaves nothing). The caller's scope depth
    // stays in its own call.
    Call* caller;
    const uint8_t* callerPc;
    Atom* callerSp;
    bool storesResult;
    // Room for the call-stack entry; read only through node.
    alignas(CallStackNode) unsigned char nodeStorage[sizeof(CallStackNode)];
    // Last, so that the frame's atoms follow the call as they follow the call of
    // interpretMethod (see localsOf).
    Call call;
};
static_assert(alignof(InlineFrame) == alignof(Call), "an inline frame ends where its call ends");

// The registers of a call: its atoms start right after the call's record, in a frame in place
// and in one entered through interpretMethod alike, so that the dispatch loop reaches them from
// the call's address without keeping a pointer of its own.
[[gnu::always_inline]] inline Atom* localsOf(Call* call)
{
    return reinterpret_cast<Atom*>(call + 1);
}

Toplevel* toplevelOf(const Call& call)
{
    return call.toplevel;
}

Atom invokeMethod(const Call& call, MethodEnv* callee, int32_t argc, Atom* argv);
InterpretedMethod* inLoopRecord(MethodEnv* callee, int32_t argc);

// Domain memory: the window of the domain environment of the method's block. An access of
// count bytes at the address (ToInt32 of the operand, read as unsigned) must lie inside it.
uint8_t* domainMemoryAddress(const Call& call, Atom addressOperand, uint32_t count)
{
    uint32_t address = uint32_t(toInt32(call.core, addressOperand));
    MethodEnv* env = call.env;
    AbcEnv* abcEnv = env ? env->abcEnv() : nullptr;
    DomainEnv* domainEnv = abcEnv ? abcEnv->domainEnv() : nullptr;
    if (!domainEnv || !domainEnv->memory.contains(address, count))
        throwMemoryRangeError(call.toplevel);
    return domainEnv->memory.base() + address;
}

Atom loadDomainMemory(const Call& call, uint8_t opcode, Atom addressOperand)
{
    AvmCore* core = call.core;
    switch (opcode) {
    case OP_li8:
    case OP_lix8:
        return intAtom(domainMemoryLoadU8(domainMemoryAddress(call, addressOperand, 1)));
    case OP_li16:
    case OP_lix16:
        return intAtom(domainMemoryLoadU16(domainMemoryAddress(call, addressOperand, 2)));
    case OP_li32:
        return intAtom(domainMemoryLoadI32(domainMemoryAddress(call, addressOperand, 4)));
    case OP_lf32:
        return core->doubleToAtom(domainMemoryLoadF32(domainMemoryAddress(call, addressOperand, 4)));
    default:
        return core->doubleToAtom(domainMemoryLoadF64(domainMemoryAddress(call, addressOperand, 8)));
    }
}

// The value is converted before the address, and both before the range check.
void storeDomainMemory(const Call& call, uint8_t opcode, Atom value, Atom addressOperand)
{
    AvmCore* core = call.core;
    switch (opcode) {
    case OP_si8:
    case OP_si16:
    case OP_si32: {
        int32_t integer = toInt32(core, value);
        uint32_t count = opcode == OP_si8 ? 1 : opcode == OP_si16 ? 2 : 4;
        uint8_t* address = domainMemoryAddress(call, addressOperand, count);
        if (count == 1)
            domainMemoryStoreI8(address, integer);
        else if (count == 2)
            domainMemoryStoreI16(address, integer);
        else
            domainMemoryStoreI32(address, integer);
        return;
    }
    case OP_sf32: {
        double number = numberOf(core, value);
        domainMemoryStoreF32(domainMemoryAddress(call, addressOperand, 4), number);
        return;
    }
    default: {
        double number = numberOf(core, value);
        domainMemoryStoreF64(domainMemoryAddress(call, addressOperand, 8), number);
        return;
    }
    }
}

// Opcodes whose operations are not built yet raise Error 1001 naming the opcode.
[[noreturn]] void notImplemented(const Call& call, uint8_t opcode)
{
    toplevelOf(call)->throwNotImplementedError(opcodeInfo[opcode].name);
}

[[noreturn]] void throwNullOrUndefined(const Call& call, Atom value)
{
    toplevelOf(call)->throwTypeError(value == undefinedAtom ? kConvertUndefinedError : kConvertNullError);
}

void nullCheck(const Call& call, Atom value)
{
    if (isNullOrUndefined(value))
        throwNullOrUndefined(call, value);
}

[[noreturn]] void coercionFailed(const Call& call, Atom value, Traits* type)
{
    AvmCore* core = call.core;
    toplevelOf(call)->throwTypeError(
        kCheckTypeFailedError, core->atomToErrorString(value), type ? core->traitsToErrorString(type) : nullptr);
}

[[gnu::always_inline]] inline Atom globalScopeOf(const Call& call)
{
    return call.outerScopeCount > 0 ? call.outerScopes[0] : nullObjectAtom;
}

String* stringConstant(const Call& call, uint32_t index)
{
    return call.names->string(index);
}

// The target of the first handler, in table order, whose range holds the offset and whose
// type accepts the exception, or -1; an uncatchable exception matches none. The table is the
// method's resolved one once verification stored it; before, the body's own table serves,
// whose typed entries need those resolved types and catch nothing.
int32_t findHandlerTarget(const Call& call, int32_t offset, const Exception* exception)
{
    if (call.method->handlerTable()) {
        int32_t index;
        const ExceptionHandler* handler = call.core->findExceptionHandler(call.method, offset, exception, index);
        return handler ? handler->target : -1;
    }
    if (exception->flags & Exception::Uncatchable)
        return -1;
    bool hasNames = call.pool->version() != kAbcVersion46_15;
    const uint8_t* p = call.body->handlers;
    for (uint32_t i = 0; i < call.body->handlerCount; ++i) {
        auto from = int32_t(readU30(p));
        auto to = int32_t(readU30(p));
        auto target = int32_t(readU30(p));
        uint32_t typeIndex = readU30(p);
        if (hasNames)
            readU30(p);
        if (offset >= from && offset < to && typeIndex == 0)
            return target;
    }
    return -1;
}

bool isBuiltinTypeName(const QualifiedName& name, const char* text)
{
    return name.ns.kind == NamespaceKind::Public && name.ns.uri.empty() && name.name == text;
}

// The object of a slot access: the verifier has proven an object type, so only null and
// undefined need a check.
ScriptObject* slotHolder(const Call& call, Atom atom)
{
    nullCheck(call, atom);
    return atomToScriptObject(atom);
}

// An integer atom in 0 .. 2^32 - 1: an array index.
bool isIndexAtom(Atom atom, uint32_t& index)
{
    if (atomKind(atom) != kIntptrType)
        return false;
    int64_t value = atomGetIntptr(atom);
    if (value < 0 || value > int64_t(UINT32_MAX))
        return false;
    index = uint32_t(value);
    return true;
}

// A key that a dictionary keeps as itself: an object key of an object keyed by objects.
bool isDictionaryKey(Atom object, Atom key)
{
    return isObjectAtom(key) && AvmCore::isDictionary(object);
}

// Pops the run-time parts of name (its name above its namespace) from the stack whose top is
// sp and completes it; returns the new top. A QName object as the name gives its namespace
// too, and a run-time namespace value below it is dropped.
Atom* completeName(const Call& call, Multiname& name, Atom* sp)
{
    bool runtimeNamespace = name.isRuntimeNamespace();
    if (name.isRuntimeName()) {
        Multiname pattern = name;
        aotMakeRuntimeMultiname(call.core, &pattern, *sp--, &name);
    }
    if (!runtimeNamespace)
        return sp;
    Atom value = *sp--;
    if (!name.isRuntimeNamespace())
        return sp;
    name.setNamespace(internNamespace(call.env, value));
    name.setFlags(name.flags() & ~Multiname::RuntimeNamespace);
    return sp;
}

// The multiname operand `index`, completed from the stack whose top is sp; returns the new
// top, where the object of the access lies.
Atom* operandName(const Call& call, uint32_t index, Multiname& name, Atom* sp)
{
    name = call.names->multiname(index);
    return name.isRuntime() ? completeName(call, name, sp) : sp;
}

// The operands of a write of a property: the value on top, the completed name, the object
// below them. Returns the new top.
struct PropertyWrite {
    Atom value;
    Multiname name;
    Atom object;
};

Atom* decodePropertyWrite(const Call& call, uint32_t index, Atom* sp, PropertyWrite& w)
{
    w.value = *sp--;
    sp = operandName(call, index, w.name, sp);
    w.object = *sp--;
    return sp;
}

// The operands of a call of a property: the completed name, the argument count, the vector
// that starts right below the arguments, and where the receiver lies (the result goes there).
// A constant name is the pool's own multiname, read in place; a name with run-time parts is
// completed into the call's own copy.
struct PropertyCall {
    PropertyCall() = default;
    PropertyCall(const PropertyCall&) = delete;
    PropertyCall& operator=(const PropertyCall&) = delete;

    const Multiname& name() const { return *namePointer; }

    const Multiname* namePointer;
    Multiname completedName;
    int32_t argc;
    Atom* argv;
    Atom* receiverAt;
    // The name is the constant itself, with no run-time part: the instruction's cache serves.
    bool constantName;
};

// Returns where the code goes on after the operands.
[[gnu::always_inline]] inline const uint8_t* decodePropertyCall(
    const Call& call, const uint8_t* pc, Atom* sp, PropertyCall& c)
{
    uint32_t index = readU30(pc);
    c.argc = int32_t(readU30(pc));
    c.argv = sp - c.argc;
    const Multiname& constant = call.names->multiname(index);
    c.constantName = !constant.isRuntime();
    if (c.constantName) {
        c.namePointer = &constant;
        c.receiverAt = c.argv;
        return pc;
    }
    c.completedName = constant;
    c.receiverAt = completeName(call, c.completedName, c.argv);
    c.namePointer = &c.completedName;
    return pc;
}

// The cache of the property instruction whose opcode byte is at `at`.
[[gnu::always_inline]] inline PropertySite* siteOf(const Call& call, const uint8_t* at)
{
    uint32_t offset = uint32_t(at - call.body->code);
    uint16_t index = call.siteIndexes[offset];
    return index ? &call.sites[index - 1] : call.record->site(offset);
}

// The dispatch id of the method a site of the instruction runs for the binding: the method
// itself for a call, the getter for a read, the setter for a write (the id after the
// getter's); -1 when the instruction runs no method of the binding.
int32_t siteMethodId(uint8_t opcode, Binding binding)
{
    switch (opcode) {
    case OP_getproperty:
    case OP_getlex:
        return binding.hasGetter() ? int32_t(binding.index()) : -1;
    case OP_setproperty:
        return binding.hasSetter() ? int32_t(binding.index() + 1) : -1;
    default:
        return binding.kind() == BindingKind::Method ? int32_t(binding.index()) : -1;
    }
}

// How the site's reads and writes run in place (PropertySite::InPlace), by its binding and the
// slot's layout word: the storage kinds that readSlotByWord and writeSlotByWord take, decoded
// once.
void learnInPlaceAccess(PropertySite& site)
{
    using InPlace = PropertySite::InPlace;
    BindingKind kind = site.binding.kind();
    site.readInPlace = InPlace::None;
    site.writeInPlace = InPlace::None;
    site.slotOffset = slotWordOffset(site.slotWord);
    if (kind == BindingKind::None) {
        site.readInPlace = site.writeInPlace = InPlace::Dynamic;
        return;
    }
    if (kind != BindingKind::Var && kind != BindingKind::Const)
        return;
    // A constant slot is read in place and written through the full path, which refuses.
    bool writable = kind == BindingKind::Var;
    switch (slotWordKind(site.slotWord)) {
    case Traits::SlotAtom:
        site.readInPlace = InPlace::AtomSlot;
        site.writeInPlace = writable ? InPlace::AtomSlot : InPlace::None;
        break;
    case Traits::SlotInt:
        site.readInPlace = InPlace::IntSlot;
        site.writeInPlace = writable ? InPlace::IntSlot : InPlace::None;
        break;
    case Traits::SlotUint:
        site.writeInPlace = writable ? InPlace::IntSlot : InPlace::None;
        break;
    case Traits::SlotDouble:
        site.writeInPlace = writable ? InPlace::DoubleSlot : InPlace::None;
        break;
    default:
        break;
    }
}

// Points the cache at what the name binds to on the object's type: a cache that met another
// type, or another toplevel, learns the new one.
[[gnu::noinline]] void learnSite(
    const Call& call, PropertySite& site, uint8_t opcode, ScriptObject* object, const Multiname& name)
{
    Toplevel* toplevel = toplevelOf(call);
    Traits* traits = object->traits();
    Binding binding = toplevel->getBinding(traits, name);
    int32_t methodId = siteMethodId(opcode, binding);
    VTable* vtable = methodId >= 0 ? toplevel->vtableOfTraits(traits) : nullptr;
    site.traits = traits;
    site.toplevel = toplevel;
    site.binding = binding;
    site.method = vtable ? vtable->methodEnv(uint32_t(methodId)) : nullptr;
    site.inLoopRecord = nullptr;
    bool isSlot = binding.kind() == BindingKind::Var || binding.kind() == BindingKind::Const;
    const std::vector<uint32_t>& slotWords = traits->slotOffsetsAndKinds();
    // A word of all ones has a storage kind that the quick slot access refuses: a slot the
    // layout does not list goes through the object's own slot access.
    site.slotWord = isSlot && binding.index() < slotWords.size() ? slotWords[binding.index()] : 0xFFFFFFFF;
    learnInPlaceAccess(site);
    bool plainDynamic = binding.kind() == BindingKind::None && object->isDynamic() && object->hasDynamicTableOffset()
        && !traits->isDictionary() && ScriptObject::isValidDynamicName(name);
    site.dynamicSlot = InlineHashtable::kNoSlot;
    site.delegateSlot = InlineHashtable::kNoSlot;
    // Learned by the first read or write of a plain object's property (getPlainDynamic).
    site.plainClass = nullptr;
    if (plainDynamic) {
        // The table's key: a name that is an index is kept as the integer.
        Atom integer = name.name()->toIntegerAtom();
        site.dynamicKey = integer ? integer : name.name()->toAtom();
        site.tableOffset = traits->tableOffset();
    } else {
        site.dynamicKey = 0;
        site.tableOffset = 0;
    }
}

// The record of the last type that compared unequal to PlainObject's: the same record answers
// the same at once. A prototype of another class meets the question on every call through the
// prototype path, where the comparison of names took some forty instructions.
std::atomic<const std::type_info*> lastOtherType { nullptr };

[[gnu::noinline]] bool comparesAsPlainObject(const std::type_info& type)
{
    if (&type == lastOtherType.load(std::memory_order_relaxed))
        return false;
    if (type == typeid(PlainObject))
        return true;
    lastOtherType.store(&type, std::memory_order_relaxed);
    return false;
}

// Whether the object keeps its dynamic properties as ScriptObject does: a PlainObject itself.
// Asked of each object, not of its type: native code may make objects of other classes with
// Object's type.
[[gnu::always_inline]] inline bool keepsPlainProperties(ScriptObject* object)
{
    // The same type's record is nearly always the same object: its address settles the
    // question without the out-of-line comparison of names.
    const std::type_info& type = typeid(*object);
    return &type == &typeid(PlainObject) || comparesAsPlainObject(type);
}

// The object's C++ class record: the address its first word holds, the same for every object
// of one C++ class and different between classes. One load tells an object of the class a
// site met from any other, where typeid takes two and a comparison of the records it finds.
[[gnu::always_inline]] inline const void* classRecordOf(const ScriptObject* object)
{
    const void* record;
    std::memcpy(&record, object, sizeof record);
    return record;
}

// A plain dynamic object's property by its table key, as getAtomProperty finds it: on the
// object or along its prototype chain; undefined when no object of the chain has it.
Atom getDynamicByKey(ScriptObject* object, Atom key)
{
    for (; object; object = object->getDelegate()) {
        Atom value;
        if (object->hasDynamicTableOffset() && object->getOwnDynamicProperty(key, value))
            return value;
    }
    return undefinedAtom;
}

// A plain dynamic object's property through the instruction's cache: the object's own pair
// at the slot where the cache last found the key, else a probe of the object's own table,
// which teaches the cache the slot, else the prototype chain. Nothing about the chain is kept,
// so a prototype that changes is simply walked anew. The object keeps its properties as a
// PlainObject does: the site learns its class record, should it have learned another.
Atom getPlainDynamic(PropertySite& site, ScriptObject* object)
{
    site.plainClass = classRecordOf(object);
    InlineHashtable* table = object->embeddedTableAt(site.tableOffset);
    if (const Atom* value = table->valueAtSlot(site.dynamicSlot, site.dynamicKey)) [[likely]]
        return *value;
    uint32_t slot = table->slotOf(site.dynamicKey);
    if (slot != InlineHashtable::kNoSlot) {
        site.dynamicSlot = slot;
        return table->atoms()[slot + 1];
    }
    return getDynamicByKey(object->getDelegate(), site.dynamicKey);
}

// The write of a plain dynamic object's property: in place when the cache's slot holds the
// key, else added to the object's table (which may grow it), the slot learned again.
void setPlainDynamic(PropertySite& site, ScriptObject* object, Atom value)
{
    site.plainClass = classRecordOf(object);
    InlineHashtable* table = object->embeddedTableAt(site.tableOffset);
    if (Atom* slot = table->valueAtSlot(site.dynamicSlot, site.dynamicKey)) [[likely]] {
        table->replaceValue(slot, value);
        return;
    }
    object->getDynamicTable()->add(site.dynamicKey, value, AvmCore::threadToplevel());
    site.dynamicSlot = table->slotOf(site.dynamicKey);
}

// The cache of a property instruction, taught the object's type; null when the instruction
// goes uncached.
[[gnu::always_inline]] inline PropertySite* learnedSite(
    const Call& call, const uint8_t* at, ScriptObject* object, const Multiname& name)
{
    PropertySite* site = siteOf(call, at);
    if (site && !site->matches(object->traits(), toplevelOf(call)))
        learnSite(call, *site, *at, object, name);
    return site;
}

// The cache of the instruction at `at`, taught the type of the value when it is an object;
// null for other values and for instructions that go uncached.
[[gnu::always_inline]] inline PropertySite* siteForValue(
    const Call& call, const uint8_t* at, Atom value, const Multiname& name)
{
    return isObjectAtom(value) ? learnedSite(call, at, atomToScriptObject(value), name) : nullptr;
}

// The cache of the property instruction at `offset` from the code start when it met the type
// of the value (an object), in any toplevel; null otherwise. Only instructions whose names are
// known whole have caches. What a site keeps of a slot or a dynamic property (the layout word,
// the table's place and key) depends on the type alone: reads and writes of those need no more.
// The dispatch loop passes the offset from the code start it keeps at hand.
[[gnu::always_inline]] inline const PropertySite* siteOfType(const Call& call, size_t offset, Atom value)
{
    if (!isObjectAtom(value))
        return nullptr;
    uint16_t index = call.siteIndexes[offset];
    if (!index)
        return nullptr;
    const PropertySite* site = &call.sites[index - 1];
    return site->traits == atomToScriptObject(value)->traits() ? site : nullptr;
}

// The same cache when it knows the type of the value in the call's toplevel, whose dispatch
// table gave the methods it keeps.
[[gnu::always_inline]] inline const PropertySite* knownSite(const Call& call, size_t offset, Atom value)
{
    const PropertySite* site = siteOfType(call, offset, value);
    return site && site->toplevel == toplevelOf(call) ? site : nullptr;
}

ClassClosure* plainClassClosure(ScriptObject* object);

// The constructor of the constructprop at `at`: read from the slot that
// the instruction's site knows for the receiver's type, when it holds a class (the loop then
// constructs it without a lookup of the name), else found and checked by the toplevel, the
// site learning the receiver's type. Out of the dispatch loop, whose registers it would crowd.
[[gnu::noinline]] ScriptObject* constructorOfProperty(const Call& call, const uint8_t* at, PropertyCall& c)
{
    Atom receiver = c.argv[0];
    if (!c.constantName)
        at = nullptr;
    if (const PropertySite* site = at ? siteOfType(call, size_t(at - call.body->code), receiver) : nullptr) {
        BindingKind kind = site->binding.kind();
        if (kind == BindingKind::Var || kind == BindingKind::Const) {
            ScriptObject* target = atomToScriptObject(receiver);
            Atom value;
            if (!readSlotByWord(target, site->slotWord, value))
                value = target->getSlotAtom(site->binding.index());
            if (isObjectAtom(value) && plainClassClosure(atomToScriptObject(value)))
                return atomToScriptObject(value);
        }
    }
    if (at)
        siteForValue(call, at, receiver, c.name());
    Toplevel* toplevel = toplevelOf(call);
    return toplevel->constructorOfProperty(c.name(), c.argv, toplevel->vtableOf(receiver));
}

// The quick halves of cached reads and writes, inlined into the dispatch loop, for a site that
// knows the object's type: a plain dynamic object's own property at the table slot the cache
// kept (an object of the C++ class the site learned from, a PlainObject), or a slot of a kind
// read and written in place. False when the access needs more; the loop then runs an accessor
// itself or the full path runs.
[[gnu::always_inline]] inline bool readQuickly(const PropertySite* site, Atom object, Atom& value)
{
    using InPlace = PropertySite::InPlace;
    ScriptObject* target = atomToScriptObject(object);
    InPlace kind = site->readInPlace;
    if (kind == InPlace::Dynamic) {
        // Null (no plain dynamic property) meets no object's record.
        if (classRecordOf(target) != site->plainClass)
            return false;
        const Atom* found
            = target->embeddedTableAt(site->tableOffset)->valueAtSlot(site->dynamicSlot, site->dynamicKey);
        if (!found)
            return false;
        value = *found;
        return true;
    }
    const void* slot = reinterpret_cast<const char*>(target) + site->slotOffset;
    if (kind == InPlace::IntSlot) {
        value = readIntSlot(slot);
        return true;
    }
    if (kind == InPlace::AtomSlot) {
        value = readAtomSlot(slot);
        return true;
    }
    return false;
}

[[gnu::always_inline]] inline bool writeQuickly(const PropertySite* site, Atom object, Atom value)
{
    using InPlace = PropertySite::InPlace;
    ScriptObject* target = atomToScriptObject(object);
    InPlace kind = site->writeInPlace;
    if (kind == InPlace::Dynamic) {
        if (classRecordOf(target) != site->plainClass)
            return false;
        InlineHashtable* table = target->embeddedTableAt(site->tableOffset);
        Atom* found = table->valueAtSlot(site->dynamicSlot, site->dynamicKey);
        if (!found)
            return false;
        table->replaceValue(found, value);
        return true;
    }
    void* slot = reinterpret_cast<char*>(target) + site->slotOffset;
    if (kind == InPlace::IntSlot)
        return writeIntSlot(slot, value);
    if (kind == InPlace::AtomSlot)
        return writeAtomSlot(target, slot, value);
    if (kind == InPlace::DoubleSlot)
        return writeDoubleSlot(slot, value);
    return false;
}

// A call of the accessor that a read's or write's site keeps, through its invoker. The site
// learns whether the loop can run the accessor itself as soon as the method has run (its
// record has constants): before the call when the method has run before, else once it has (a
// recursion through the accessor finds it on its second level).
Atom callSiteAccessor(const Call& call, PropertySite& site, int32_t argc, Atom* argv)
{
    site.inLoopRecord = inLoopRecord(site.method, argc);
    Atom result = invokeMethod(call, site.method, argc, argv);
    if (!site.inLoopRecord && site.method)
        site.inLoopRecord = inLoopRecord(site.method, argc);
    return result;
}

// A read of a property by a name known whole, the instruction's opcode at `at`: the slots
// and the dynamic properties of an object skip the binding lookup once the cache knows the
// object's type, and so does a getter.
Atom getNamedProperty(const Call& call, const uint8_t* at, const Multiname& name, Atom object)
{
    if (PropertySite* site = siteForValue(call, at, object, name)) {
        ScriptObject* target = atomToScriptObject(object);
        switch (site->binding.kind()) {
        case BindingKind::None:
            if (site->dynamicKey && keepsPlainProperties(target))
                return getPlainDynamic(*site, target);
            return target->getMultinameProperty(name);
        case BindingKind::Var:
        case BindingKind::Const: {
            Atom value;
            if (readSlotByWord(target, site->slotWord, value))
                return value;
            return target->getSlotAtom(site->binding.index());
        }
        case BindingKind::Getter:
        case BindingKind::GetSet: {
            if (!site->method)
                break;
            Atom argv[1] = { object };
            return callSiteAccessor(call, *site, 0, argv);
        }
        default:
            break;
        }
    }
    Toplevel* toplevel = toplevelOf(call);
    return toplevel->getProperty(object, name, toplevel->vtableOf(object));
}

// Whether the lexical lookup of a site can learn under an outer chain with entries above the
// global object: each of them an object, no with-scope, and few enough for the site to keep.
bool outerChainCanBeLearned(const ScopeChain* outer)
{
    int32_t size = outer ? outer->size() : 0;
    if (size < 2 || size > PropertySite::kOuterTypes + 1)
        return false;
    const ScopeTypeChain* types = outer->scopeTypes();
    for (int32_t i = 1; i < size; ++i) {
        if (!isObjectAtom(outer->value(i)) || (types && i < types->fullSize() && types->entry(i).isWith))
            return false;
    }
    return true;
}

// Learns what a lookup found under an outer chain with entries above the global object (see
// PropertySite::outerCount): the innermost entry that binds the name, or the script whose
// global object it is. Nothing for any other answer (a dynamic property of the global object, an
// attribute's undefined).
void learnOuterAnswer(const Call& call, PropertySite& site, const Multiname& name, Atom found)
{
    const ScopeChain* outer = call.env->scope();
    if (!outerChainCanBeLearned(outer))
        return;
    int32_t size = outer->size();
    int32_t entry = 0;
    for (int32_t i = size - 1; i > 0 && !entry; --i) {
        Atom value = outer->value(i);
        if (value == found && bindingOf(call.toplevel, atomToScriptObject(value)->traits(), &name).kind() != BindingKind::None)
            entry = i;
    }
    if (!entry) {
        ScriptEnv* script = findScriptEnv(call.env, &name);
        if (!script || !script->global() || script->global()->toAtom() != found)
            return;
        site.script = script;
    }
    for (int32_t i = 1; i < size; ++i)
        site.outerTypes[i - 1] = atomToScriptObject(outer->value(i))->traits();
    site.outerEntry = entry;
    site.outerCount = size;
}

// The lookup itself, and what the cache learns from it (findNamedProperty below). site is the
// instruction's cache when the lookup has no scope of the call's own to search first.
[[gnu::noinline]] Atom findAndLearn(const Call& call, PropertySite* site, const Multiname& name, bool strict,
    const Atom* scopes, int32_t depth, const Atom* withBase)
{
    bool globalOnly = call.outerScopeCount <= 1;
    if (site && globalOnly && site->script)
        return site->script->initGlobal()->toAtom();
    MethodEnv* env = call.env;
    Atom found = findProperty(env, env->scope(), scopes, depth, &name, strict, withBase);
    if (site && !name.isAnyName() && !name.isAnyNamespace()) {
        if (!globalOnly) {
            learnOuterAnswer(call, *site, name, found);
            return found;
        }
        ScriptEnv* script = findScriptEnv(env, &name);
        if (script && script->global() && script->global()->toAtom() == found)
            site->script = script;
    }
    return found;
}

// The object a lexical lookup of a name known whole finds, the instruction's opcode at `at`.
// With no scope of the call's own and nothing outside but the global object, only a script
// of the domain or the global object itself can define the name, and the script the domain
// gave for it does not change: the instruction's cache keeps it.
// The global object of the script that the cache of the lexical lookup at `offset` from the
// code start kept, when the call has no scope of its own for the lookup to search first; null
// otherwise. The cache keeps a script only when the lookup ran at scope depth 0 with no with
// scope, and the verifier gives each instruction one scope depth and one kind of each scope on
// every path: a kept script needs only the outer chain checked (another environment of the
// method may close over more scopes).
[[gnu::always_inline]] inline ScriptObject* cachedScriptGlobal(const Call& call, size_t offset)
{
    if (call.outerScopeCount > 1)
        return nullptr;
    uint16_t index = call.siteIndexes[offset];
    if (!index)
        return nullptr;
    ScriptEnv* script = call.sites[index - 1].script;
    return script ? script->global() : nullptr;
}

// What the site learned under an outer chain with entries above the global object, when the
// call's chain has the size and the types it learned it under; 0 otherwise.
[[gnu::always_inline]] inline Atom outerAnswer(const Call& call, const PropertySite& site)
{
    int32_t size = call.outerScopeCount;
    if (site.outerCount != size)
        return 0;
    const Atom* outer = call.outerScopes;
    for (int32_t i = 1; i < size; ++i) {
        if (!isObjectAtom(outer[i]) || atomToScriptObject(outer[i])->traits() != site.outerTypes[i - 1])
            return 0;
    }
    if (site.outerEntry)
        return outer[site.outerEntry];
    ScriptObject* global = site.script->global();
    return global ? global->ScriptObject::toAtom() : 0;
}

[[gnu::always_inline]] inline Atom findNamedProperty(const Call& call, const uint8_t* at, const Multiname& name,
    bool strict, const Atom* scopes, int32_t depth, const Atom* withBase)
{
    PropertySite* site = depth == 0 && !withBase ? siteOf(call, at) : nullptr;
    if (site && call.outerScopeCount <= 1) {
        if (site->script) {
            // A global object is plain: its atom is made without the virtual call. A script
            // whose initializer has not finished again has none yet.
            if (ScriptObject* global = site->script->global()) [[likely]]
                return global->ScriptObject::toAtom();
        }
    } else if (site) {
        if (Atom found = outerAnswer(call, *site))
            return found;
    }
    return findAndLearn(call, site, name, strict, scopes, depth, withBase);
}

// The write of a property by a name known whole, as getNamedProperty reads it (a setter in
// place of a getter).
void setNamedProperty(const Call& call, const uint8_t* at, const Multiname& name, Atom object, Atom value)
{
    if (PropertySite* site = siteForValue(call, at, object, name)) {
        ScriptObject* target = atomToScriptObject(object);
        switch (site->binding.kind()) {
        case BindingKind::None:
            if (site->dynamicKey && keepsPlainProperties(target))
                setPlainDynamic(*site, target, value);
            else
                target->setMultinameProperty(name, value);
            return;
        case BindingKind::Var:
            if (!writeSlotByWord(target, site->slotWord, value))
                target->coerceAndSetSlotAtom(site->binding.index(), value);
            return;
        case BindingKind::Setter:
        case BindingKind::GetSet: {
            if (!site->method)
                break;
            Atom argv[2] = { object, value };
            callSiteAccessor(call, *site, 1, argv);
            return;
        }
        default:
            break;
        }
    }
    Toplevel* toplevel = toplevelOf(call);
    toplevel->setProperty(object, name, value, toplevel->vtableOf(object));
}

// The type a coerce, astype or istype operand names, null for the any type. The verifier
// resolved it already, so the lookup cannot fail here.
Traits* resolveTypeOperand(const Call& call, uint32_t index)
{
    return resolvePoolTypeName(call.pool, index, true);
}

// The object of a value that is called: anything else raises TypeError 1006 naming "value".
ScriptObject* functionOf(const Call& call, Atom function)
{
    if (!isObjectAtom(function))
        toplevelOf(call)->throwTypeError(kCallOfNonFunctionError, call.core->strings().value);
    return atomToScriptObject(function);
}

// The receiver of a super access, null-checked and coerced to the base class of the
// method's declaring type.
Atom superReceiver(const Call& call, Atom receiver)
{
    nullCheck(call, receiver);
    Traits* declarer = call.method->declarer();
    // The usual receiver is an object of the declaring type itself (a constructor's own new
    // object), which derives from the base without asking.
    if (isObjectAtom(receiver) && declarer && atomToScriptObject(receiver)->traits() == declarer)
        return receiver;
    Traits* base = declarer ? declarer->base() : nullptr;
    if (base && !call.core->isOfType(receiver, base))
        return toplevelOf(call)->coerce(receiver, base);
    return receiver;
}

// Whether a constructsuper's call of the base class's constructor can be left out: Object's
// constructor, the root of every constructor chain, does nothing (its class declares no slots
// to set), so with no arguments (more raise 1063 there) and no debugger or sampler to see the
// call, leaving it out changes nothing but the time it took.
[[gnu::always_inline]] inline bool isRootConstructorDoingNothing(const Call& call, MethodEnv* init, int32_t argc)
{
    Traits* objectTraits = call.core->builtinTraits().objectTraits;
    return argc == 0 && !call.hooks && objectTraits && init->method()->declarer() == objectTraits
        && objectTraits->slotDefaults().empty();
}

// A function found by a lexical lookup, called with null in place of its receiver: it runs on
// the global object.
Atom callLexically(const Call& call, Atom function, int32_t argc, Atom* argv)
{
    argv[0] = nullObjectAtom;
    return functionOf(call, function)->call(argc, argv);
}

// Whether the arguments already are what coerceInterpretedArguments would leave: untyped
// parameters, and int parameters given integer atoms of 32 bits (the usual typed call). Any
// other case runs the coercion.
[[gnu::always_inline]] inline bool argumentsNeedNoCoercion(const MethodSignature& signature, int32_t argc, const Atom* argv)
{
    int32_t declared = argc < signature.parameterCount ? argc : signature.parameterCount;
    for (int32_t i = 1; i <= declared; ++i) {
        Traits* type = signature.parameterTypes[size_t(i - 1)];
        if (!type)
            continue;
        if (type->builtinType() != BUILTIN_int || !isInt32Atom(argv[i]))
            return false;
    }
    return true;
}

// The coercion of a typed method's arguments, skipped when they need none.
[[gnu::always_inline]] inline void coerceArguments(
    MethodEnv* callee, AvmCore* core, const MethodSignature& signature, int32_t argc, Atom* argv)
{
    if (!argumentsNeedNoCoercion(signature, argc, argv))
        coerceInterpretedArguments(callee, core, signature, argc, argv);
}

// A call of a method's environment. An interpreted method that is no constructor needs of its
// invoker only the count check and the coercion of its typed parameters: it is entered here,
// without the invoker's layers. Every other method, and a count that does not suit, goes
// through its invoker, which checks, coerces and raises.
Atom invokeMethod(const Call& call, MethodEnv* callee, int32_t argc, Atom* argv)
{
    MethodInfo* method = callee->method();
    MethodInvoker invoker = method->invoker();
    const MethodSignature* signature = method->signature();
    if ((invoker == invokeInterpreted || invoker == invokeInterpretedCoercing) && signature
        && signature->acceptsArgumentCount(argc)) {
        if (invoker == invokeInterpretedCoercing)
            coerceArguments(callee, call.core, *signature, argc, argv);
        return interpretMethod(call.core, callee, argc, argv);
    }
    return callee->invoke(argc, argv);
}

// A call of a property of the receiver by the completed name; callproplex calls what is not
// a method with null as its receiver.
Atom callPropertyLate(const Call& call, uint8_t opcode, const PropertyCall& c, Atom receiver)
{
    Toplevel* toplevel = toplevelOf(call);
    VTable* vtable = toplevel->vtableOf(receiver);
    Binding binding = toplevel->getBindingForCall(vtable ? vtable->traits() : toplevel->toTraits(receiver), c.name());
    if (opcode == OP_callproplex && binding.kind() != BindingKind::Method)
        return callLexically(call, toplevel->getProperty(receiver, c.name(), vtable), c.argc, c.argv);
    return toplevel->callProperty(receiver, c.name(), c.argc, c.argv, vtable, binding);
}

// A call of a property by the site the instruction's cache found for the receiver (null when
// the name has run-time parts or the receiver is no object), other than of a method the site
// knows (the caller calls that through invokeMethod).
// Whether the object finds a key that is no index as ScriptObject does, in its own table and
// then along its prototype chain: a PlainObject, or an exact Array (whose elements answer index
// keys alone).
[[gnu::always_inline]] inline bool findsNamesInTables(const Call& call, ScriptObject* object)
{
    // An array is told by its own answer first: the type record of any class but PlainObject
    // takes keepsPlainProperties' comparison of names.
    if (object->asArray())
        return object->traits() == call.core->builtinTraits().arrayTraits;
    return keepsPlainProperties(object);
}

// The function that a call through the site finds on the object's prototype, when the object
// keeps names in tables (findsNamesInTables) and its own table lacks the site's key: the
// prototype's value at the slot where the site last found the key, else a probe of the
// prototype's table, which teaches the site the slot. 0 when the path does not apply (another
// kind of object or prototype, the key on the object itself or not on its prototype, a value
// that is no object): the full lookup answers then.
Atom functionOnPrototype(const Call& call, PropertySite& site, ScriptObject* object)
{
    Atom key = site.dynamicKey;
    if (!key || atomKind(key) != kStringType || !findsNamesInTables(call, object))
        return 0;
    InlineHashtable* own = object->embeddedTableAt(site.tableOffset);
    if (own->hasSlots() && own->slotOf(key) != InlineHashtable::kNoSlot)
        return 0;
    ScriptObject* holder = object->getDelegate();
    if (!holder || !holder->hasDynamicTableOffset() || holder->traits()->isDictionary()
        || !findsNamesInTables(call, holder))
        return 0;
    InlineHashtable* table = holder->embeddedTableAt(holder->traits()->tableOffset());
    const Atom* value = table->valueAtSlot(site.delegateSlot, key);
    if (!value) {
        uint32_t slot = table->hasSlots() ? table->slotOf(key) : InlineHashtable::kNoSlot;
        if (slot == InlineHashtable::kNoSlot)
            return 0;
        site.delegateSlot = slot;
        value = &table->atoms()[slot + 1];
    }
    return isObjectAtom(*value) ? *value : 0;
}

Atom callPropertyBySite(const Call& call, PropertySite* site, uint8_t opcode, const PropertyCall& c, Atom receiver)
{
    if (site && site->binding.kind() == BindingKind::None && opcode != OP_callproplex) {
        ScriptObject* object = atomToScriptObject(receiver);
        if (Atom function = functionOnPrototype(call, *site, object)) {
            c.argv[0] = receiver;
            return atomToScriptObject(function)->call(c.argc, c.argv);
        }
        return object->callProperty(c.name(), c.argc, c.argv);
    }
    return callPropertyLate(call, opcode, c, receiver);
}

// The coercion the declared return type asks for, read from the pool's name of the type once.
ResultCoercion resultCoercionOf(const MethodInfo* method, PoolObject* pool)
{
    uint32_t typeIndex = method->returnTypeIndex;
    if (typeIndex == 0)
        return ResultCoercion::None;
    QualifiedName type = pool->qualifiedNameAt(typeIndex);
    static constexpr struct {
        const char* name;
        ResultCoercion coercion;
    } builtins[] = {
        { "int", ResultCoercion::Int },
        { "uint", ResultCoercion::Uint },
        { "Number", ResultCoercion::Number },
        { "Boolean", ResultCoercion::Boolean },
        { "String", ResultCoercion::String },
        { "Object", ResultCoercion::Object },
        { "void", ResultCoercion::Void },
    };
    for (const auto& builtin : builtins) {
        if (isBuiltinTypeName(type, builtin.name))
            return builtin.coercion;
    }
    return ResultCoercion::Class;
}

// The result coerced to the declared return type, as the general coercion does: builtin
// types convert, other class types take null and values of their own type or a derived one.
Atom coerceResultToType(const Call& call, Atom result);

// The result coerced to the declared return type; inline for a method that declares none, for
// a void method's undefined, and for an int result that is already an integer atom in the int
// range.
[[gnu::always_inline]] inline Atom coerceResult(const Call& call, Atom result)
{
    ResultCoercion coercion = call.resultCoercion;
    // Laid out for the untyped method, which then takes no jump.
    if (coercion == ResultCoercion::None) [[likely]]
        return result;
    if (coercion == ResultCoercion::Int) [[likely]] {
        if (isInt32Atom(result)) [[likely]]
            return result;
    } else if (coercion == ResultCoercion::Void && result == undefinedAtom) {
        return result;
    }
    return coerceResultToType(call, result);
}

Atom coerceResultToType(const Call& call, Atom result)
{
    ResultCoercion coercion = call.resultCoercion;
    AvmCore* core = call.core;
    switch (coercion) {
    case ResultCoercion::Unknown:
    case ResultCoercion::None:
        return result;
    case ResultCoercion::Int:
        return convertToInt(core, result);
    case ResultCoercion::Uint:
        return convertToUint(core, result);
    case ResultCoercion::Number:
        return convertToNumber(core, result);
    case ResultCoercion::Boolean:
        return booleanAtom(truth(core, result));
    case ResultCoercion::String:
        return coerceToString(core, result);
    case ResultCoercion::Object:
        return result == undefinedAtom ? nullObjectAtom : result;
    case ResultCoercion::Void:
        return isNullOrUndefined(result) ? undefinedAtom : result;
    case ResultCoercion::Class:
        break;
    }
    if (isNullOrUndefined(result))
        return nullObjectAtom;
    // A value passes when its type derives from the resolved return type.
    const MethodSignature* signature = call.method->signature();
    Traits* returnType = signature ? signature->returnType : nullptr;
    if (returnType && core->isOfType(result, returnType))
        return result;
    coercionFailed(call, result, returnType);
}

// A number between arithmetic instructions, before it is boxed: its value, and whether the
// atom it would become is an integer atom (which the integer paths of the atom arithmetic
// keep, up to 2^53) rather than a double.
struct UnboxedNumber {
    double value;
    bool isInteger;
};

bool isNumberAtom(Atom atom)
{
    return isIntAtom(atom) || isDoubleAtom(atom);
}

UnboxedNumber unboxed(Atom numberAtom)
{
    if (isIntAtom(numberAtom))
        return { double(atomGetIntptr(numberAtom)), true };
    return { doubleOf(numberAtom), false };
}

// The atom boxNumber would make of a value, unboxed: integers of 32 bits other than -0 are
// integer atoms.
[[gnu::always_inline]] inline UnboxedNumber numberResult(double value)
{
#if defined(__SSE2__)
    // The processor's truncation answers INT32_MIN for NaN and for values out of range, which
    // never equals them again (INT32_MIN itself is in range): one conversion each way settles
    // the range and the fraction together.
    int32_t truncated = _mm_cvttsd_si32(_mm_set_sd(value));
    bool integer = double(truncated) == value && (truncated != 0 || !std::signbit(value));
#else
    bool integer = value >= -2147483648.0 && value <= 2147483647.0 && double(int32_t(value)) == value
        && (value != 0 || !std::signbit(value));
#endif
    return { value, integer };
}

// add and subtract keep the result of two integer atoms an integer atom while it fits one;
// every other case goes through doubles, as the atom operations do.
[[gnu::always_inline]] inline UnboxedNumber integerOrDouble(UnboxedNumber a, UnboxedNumber b, int64_t sign)
{
    if (a.isInteger && b.isInteger) {
        int64_t integer = int64_t(a.value) + sign * int64_t(b.value);
        if (fitsIntAtom(integer))
            return { double(integer), true };
    }
    return numberResult(a.value + double(sign) * b.value);
}

// The remainder of a division as fmod gives it: by an integer division when both numbers are
// integers that a double holds exactly (the remainder takes the dividend's sign, so a zero
// remainder of a negative dividend is -0).
[[gnu::always_inline]] inline double remainderOf(double dividend, double divisor)
{
    constexpr double kExact = 9007199254740992.0;
    if (std::fabs(dividend) <= kExact && std::fabs(divisor) <= kExact && divisor != 0) {
        auto a = int64_t(dividend);
        auto b = int64_t(divisor);
        if (double(a) == dividend && double(b) == divisor) {
            int64_t remainder = a % b;
            return remainder == 0 && dividend < 0 ? -0.0 : double(remainder);
        }
    }
    return std::fmod(dividend, divisor);
}

[[gnu::always_inline]] inline UnboxedNumber applyArithmetic(uint8_t opcode, UnboxedNumber a, UnboxedNumber b)
{
    switch (opcode) {
    case OP_add:
        return integerOrDouble(a, b, 1);
    case OP_subtract:
        return integerOrDouble(a, b, -1);
    case OP_multiply:
        return numberResult(a.value * b.value);
    default:
        return numberResult(a.value / b.value);
    }
}

// The same, and modulo, for the binary instructions fusedArithmetic goes on through (the
// decoded runs take the four above).
[[gnu::always_inline]] inline UnboxedNumber applyFusedBinary(uint8_t opcode, UnboxedNumber a, UnboxedNumber b)
{
    if (opcode == OP_modulo)
        return numberResult(remainderOf(a.value, b.value));
    return applyArithmetic(opcode, a, b);
}

// The binary instructions a run of unboxed arithmetic goes on through (fusedArithmetic).
bool isFusedBinary(uint8_t opcode)
{
    static_assert(OP_subtract == OP_add + 1 && OP_multiply == OP_add + 2 && OP_divide == OP_add + 3
        && OP_modulo == OP_add + 4);
    return uint8_t(opcode - OP_add) <= uint8_t(OP_modulo - OP_add);
}

// An instruction that pushes a number and does nothing else (a numeric constant, or a local
// holding a number): its value, and where the code goes on; null for any other instruction.
[[gnu::always_inline]] inline const uint8_t* numberPush(
    const Call& call, const uint8_t* pc, const Atom* locals, UnboxedNumber& pushed)
{
    uint8_t opcode = *pc++;
    Atom value;
    switch (opcode) {
    case OP_pushbyte:
        pushed = { double(int8_t(*pc++)), true };
        return pc;
    case OP_pushshort:
        pushed = { double(int16_t(uint16_t(readU30(pc)))), true };
        return pc;
    case OP_pushint:
        pushed = { double(call.pool->ints[readU30(pc)]), true };
        return pc;
    case OP_pushdouble:
        value = call.names->doubleAtom(readU30(pc));
        break;
    case OP_getlocal0:
    case OP_getlocal1:
    case OP_getlocal2:
    case OP_getlocal3:
        value = locals[opcode - OP_getlocal0];
        break;
    case OP_getlocal:
        value = locals[readU30(pc)];
        break;
    default:
        return nullptr;
    }
    if (!isNumberAtom(value))
        return nullptr;
    pushed = unboxed(value);
    return pc;
}

// Unboxed locals. A number result that a setlocal stores, when it is no integer atom, need not
// become a new collected cell: the call keeps one double per local beside its frame, and the
// local holds a double atom that points at it. Such an atom never leaves the locals: a getlocal
// that meets one either runs the arithmetic that follows it on unboxed numbers (runArithmetic),
// or boxes the value into a collected cell, which replaces it in the local, before pushing it.
// Every other reader of a local only reads its number (the increments, the arithmetic runs) or
// boxes it first (hasnext2). Calls under a debugger or a sampler, traced calls and the frames
// too large for the machine stack that interpretMethod puts in the scratch area keep no unboxed
// locals; calls in place keep them.

Atom localDoubleAtom(const Call& call, uint32_t index)
{
    return reinterpret_cast<Atom>(&call.localDoubles[index]) | kDoubleType;
}

// Whether the local's atom points at the call's own double of a local.
[[gnu::always_inline]] inline bool isLocalDouble(const Call& call, Atom value)
{
    // Most locals hold no double at all: their tag answers without reading the call.
    if ((value & kAtomTagMask) != kDoubleType)
        return false;
    uintptr_t offset = value - (reinterpret_cast<Atom>(call.localDoubles) | kDoubleType);
    // A rotation moves the low bits of an offset that is no multiple of 8 far above any count.
    return std::rotr(offset, 3) < call.localDoubleCount;
}

// The local's value in a collected cell when it holds one of the call's doubles.
Atom boxLocal(const Call& call, Atom* locals, uint32_t index)
{
    if (isLocalDouble(call, locals[index]))
        locals[index] = boxOtherDouble(call.core, call.localDoubles[index]);
    return locals[index];
}

// The local receives a number: an integer atom, or the call's double of the local.
[[gnu::always_inline]] inline void storeNumberAt(const Call& call, Atom* locals, uint32_t index, UnboxedNumber number)
{
    if (number.isInteger) {
        locals[index] = intAtom(int64_t(number.value));
    } else {
        call.localDoubles[index] = number.value;
        locals[index] = localDoubleAtom(call, index);
    }
}

// A setlocal at pc that takes a number: the local receives it (see storeNumberAt), and `after`
// the code after the setlocal. False, with nothing stored, when pc holds no setlocal or the call
// keeps no unboxed locals.
[[gnu::always_inline]] inline bool storeNumberInLocal(
    const Call& call, const uint8_t* pc, Atom* locals, UnboxedNumber number, const uint8_t*& after)
{
    if (!call.localDoubles)
        return false;
    uint8_t opcode = *pc++;
    uint32_t index;
    if (opcode >= OP_setlocal0 && opcode <= OP_setlocal3)
        index = opcode - OP_setlocal0;
    else if (opcode == OP_setlocal)
        index = readU30(pc);
    else
        return false;
    storeNumberAt(call, locals, index, number);
    after = pc;
    return true;
}

// Where the dispatch loop goes on after an instruction run outside it; a null pc when the
// instructions did not run.
struct Step {
    const uint8_t* pc;
    Atom* sp;
};

// The deepest stack of unboxed numbers an arithmetic run keeps, and its most steps.
constexpr int kDeepestArithmeticRun = 8;
constexpr uint32_t kLongestArithmeticRun = 32;

// The opcodes of the binary operations in the order of each form's kinds.
constexpr uint8_t kArithmeticOpcodes[] = { OP_add, OP_subtract, OP_multiply, OP_divide };

// The step of a binary instruction in one of its forms (see ArithmeticStep): the form's
// first kind, offset by the operation.
ArithmeticStep::Kind binaryStepKind(uint8_t opcode, ArithmeticStep::Kind form)
{
    int operation = opcode == OP_add ? 0 : opcode == OP_subtract ? 1 : opcode == OP_multiply ? 2 : 3;
    return ArithmeticStep::Kind(form + operation);
}

// The code at pc, after a getlocal of a local that holds one of the call's doubles, as an
// arithmetic run (see ArithmeticRun): numeric pushes and arithmetic (as fusedArithmetic takes
// them) that end in a setlocal, the getlocal's number at the bottom of the run's stack. Values
// below it are taken from the operand stack. A constant or local pushed and combined at once
// becomes one step. The code is straight and verified, so the stack modelled here is the real
// one; a run with no steps when the code is none.
std::unique_ptr<ArithmeticRun> decodeArithmeticRun(const Call& call, const uint8_t* start)
{
    auto run = std::make_unique<ArithmeticRun>();
    ArithmeticStep steps[kLongestArithmeticRun];
    uint32_t count = 0;
    int depth = 1;
    // Whether the last step pushed a constant or a local that a binary step can take in.
    bool lastPushes = false;
    const uint8_t* pc = start;
    while (count < kLongestArithmeticRun) {
        uint8_t opcode = *pc++;
        ArithmeticStep step { ArithmeticStep::Constant, false, 0, 0 };
        switch (opcode) {
        case OP_add:
        case OP_subtract:
        case OP_multiply:
        case OP_divide: {
            if (lastPushes) {
                // The right operand is the constant or local just pushed.
                ArithmeticStep& pushed = steps[count - 1];
                bool constant = pushed.kind == ArithmeticStep::Constant;
                pushed.kind = binaryStepKind(opcode, constant ? ArithmeticStep::AddConstant : ArithmeticStep::AddLocal);
                --depth;
                lastPushes = false;
                continue;
            }
            // The right operand is the run's top; the left one the number below it, or the
            // operand stack's top when the run holds only one.
            step.kind = binaryStepKind(opcode, depth == 1 ? ArithmeticStep::AddStackLeft : ArithmeticStep::Add);
            depth = depth == 1 ? 1 : depth - 1;
            break;
        }
        case OP_convert_d:
        case OP_coerce_d:
            continue;
        case OP_increment:
        case OP_decrement:
            step.kind = opcode == OP_increment ? ArithmeticStep::Increment : ArithmeticStep::Decrement;
            break;
        case OP_pushbyte:
            step = { ArithmeticStep::Constant, true, 0, double(int8_t(*pc++)) };
            break;
        case OP_pushshort:
            step = { ArithmeticStep::Constant, true, 0, double(int16_t(uint16_t(readU30(pc)))) };
            break;
        case OP_pushint:
            step = { ArithmeticStep::Constant, true, 0, double(call.pool->ints[readU30(pc)]) };
            break;
        case OP_pushdouble: {
            Atom constant = call.names->doubleAtom(readU30(pc));
            if (!isNumberAtom(constant))
                return run;
            UnboxedNumber number = unboxed(constant);
            step = { ArithmeticStep::Constant, number.isInteger, 0, number.value };
            break;
        }
        case OP_getlocal0:
        case OP_getlocal1:
        case OP_getlocal2:
        case OP_getlocal3:
            step = { ArithmeticStep::Local, false, uint32_t(opcode - OP_getlocal0), 0 };
            break;
        case OP_getlocal:
            step = { ArithmeticStep::Local, false, readU30(pc), 0 };
            break;
        case OP_setlocal0:
        case OP_setlocal1:
        case OP_setlocal2:
        case OP_setlocal3:
        case OP_setlocal:
            if (depth != 1)
                return run;
            step.kind = ArithmeticStep::Store;
            step.index = opcode == OP_setlocal ? readU30(pc) : uint32_t(opcode - OP_setlocal0);
            steps[count++] = step;
            run->codeLength = uint32_t(pc - start);
            run->stepCount = count;
            run->steps.reset(new ArithmeticStep[count]);
            std::copy(steps, steps + count, run->steps.get());
            return run;
        default:
            return run;
        }
        lastPushes = step.kind == ArithmeticStep::Constant || step.kind == ArithmeticStep::Local;
        if (lastPushes) {
            if (depth == kDeepestArithmeticRun)
                return run;
            ++depth;
        }
        steps[count++] = step;
    }
    return run;
}

// Runs a decoded arithmetic run on unboxed numbers, the number of the local `first` at the
// bottom of its stack, and stores its result in its local. None of its steps can raise or
// call out, so running them here is the same as running the instructions one by one, boxes
// aside. When a local or a value taken from the operand stack holds no number, nothing has
// changed and the pc returned is null.
Step runArithmetic(const Call& call, const ArithmeticRun& run, const uint8_t* pc, Atom* sp, Atom* locals, uint32_t first)
{
    // The top stays in registers; the numbers below it and their integer flags go in two
    // arrays (a record of both, written field by field and read whole, would stall each read
    // on the stores before it).
    UnboxedNumber top { call.localDoubles[first], false };
    double values[kDeepestArithmeticRun];
    bool integers[kDeepestArithmeticRun];
    int below = 0;
    auto push = [&](UnboxedNumber number) __attribute__((always_inline)) {
        values[below] = top.value;
        integers[below] = top.isInteger;
        ++below;
        top = number;
    };
    auto pop = [&]() __attribute__((always_inline)) -> UnboxedNumber {
        --below;
        return { values[below], integers[below] };
    };
    auto local = [&](uint32_t index, UnboxedNumber& number) __attribute__((always_inline)) {
        Atom value = locals[index];
        if (!isNumberAtom(value))
            return false;
        number = unboxed(value);
        return true;
    };
    UnboxedNumber operand;
    for (const ArithmeticStep* step = run.steps.get();; ++step) {
        switch (step->kind) {
        case ArithmeticStep::Constant:
            push({ step->value, step->integer });
            continue;
        case ArithmeticStep::Local:
            if (!local(step->index, operand))
                return { nullptr, nullptr };
            push(operand);
            continue;
        case ArithmeticStep::Add:
            top = applyArithmetic(OP_add, pop(), top);
            continue;
        case ArithmeticStep::Subtract:
            top = applyArithmetic(OP_subtract, pop(), top);
            continue;
        case ArithmeticStep::Multiply:
            top = applyArithmetic(OP_multiply, pop(), top);
            continue;
        case ArithmeticStep::Divide:
            top = applyArithmetic(OP_divide, pop(), top);
            continue;
        case ArithmeticStep::AddStackLeft:
        case ArithmeticStep::SubtractStackLeft:
        case ArithmeticStep::MultiplyStackLeft:
        case ArithmeticStep::DivideStackLeft: {
            if (!isNumberAtom(sp[0]))
                return { nullptr, nullptr };
            top = applyArithmetic(kArithmeticOpcodes[step->kind - ArithmeticStep::AddStackLeft], unboxed(*sp--), top);
            continue;
        }
        case ArithmeticStep::AddConstant:
            top = applyArithmetic(OP_add, top, { step->value, step->integer });
            continue;
        case ArithmeticStep::SubtractConstant:
            top = applyArithmetic(OP_subtract, top, { step->value, step->integer });
            continue;
        case ArithmeticStep::MultiplyConstant:
            top = applyArithmetic(OP_multiply, top, { step->value, step->integer });
            continue;
        case ArithmeticStep::DivideConstant:
            top = applyArithmetic(OP_divide, top, { step->value, step->integer });
            continue;
        case ArithmeticStep::AddLocal:
        case ArithmeticStep::SubtractLocal:
        case ArithmeticStep::MultiplyLocal:
        case ArithmeticStep::DivideLocal:
            if (!local(step->index, operand))
                return { nullptr, nullptr };
            top = applyArithmetic(kArithmeticOpcodes[step->kind - ArithmeticStep::AddLocal], top, operand);
            continue;
        case ArithmeticStep::Increment:
            top = applyArithmetic(OP_add, top, { 1.0, true });
            continue;
        case ArithmeticStep::Decrement:
            top = applyArithmetic(OP_add, top, { -1.0, true });
            continue;
        case ArithmeticStep::Store:
            storeNumberAt(call, locals, step->index, top);
            return { pc + run.codeLength, sp };
        }
    }
}

// The decoded arithmetic run of the getlocal at `offset` whose code after it is at pc,
// decoded and kept on the first meeting; null when the method keeps too many to keep another.
[[gnu::noinline]] const ArithmeticRun* decodeAndKeepArithmeticRun(const Call& call, uint32_t offset, const uint8_t* pc)
{
    return call.record->keepArithmeticRun(offset, decodeArithmeticRun(call, pc));
}

// A getlocal at `instruction` that meets one of the call's doubles, the code after it at pc:
// the arithmetic after it runs unboxed (see ArithmeticRun), or the value is boxed and pushed.
Step getLocalDouble(
    const Call& call, const uint8_t* instruction, const uint8_t* pc, Atom* sp, Atom* locals, uint32_t index)
{
    auto offset = uint32_t(instruction - call.body->code);
    const ArithmeticRun* run = call.record->arithmeticRun(offset);
    if (!run) [[unlikely]]
        run = decodeAndKeepArithmeticRun(call, offset, pc);
    if (run && run->stepCount) {
        Step next = runArithmetic(call, *run, pc, sp, locals, index);
        if (next.pc)
            return next;
    }
    *++sp = boxLocal(call, locals, index);
    return { pc, sp };
}

// Arithmetic on numbers that feeds more arithmetic keeps its results unboxed: the binary
// instruction `opcode`, whose number operands are sp[0] and sp[1], runs with the instructions
// after it that take its result (an add, subtract, multiply, divide or modulo with a number below it,
// a numeric constant or local pushed and combined with it, conversions to Number, increments
// and negations), and only the last result is boxed, or stored unboxed by a setlocal right
// after the run. None of these can raise or call out, so running them here is the same as
// running them one by one, boxes aside; the results are the atoms the atom arithmetic makes.
// The code and the stack top after what ran are returned whole rather than through
// references, which would keep the dispatch loop's pc and sp in memory.
Step fusedArithmetic(const Call& call, uint8_t opcode, const uint8_t* pc, Atom* sp, Atom* locals)
{
    UnboxedNumber result = applyFusedBinary(opcode, unboxed(sp[0]), unboxed(sp[1]));
    for (;;) {
        uint8_t next = *pc;
        if (isFusedBinary(next) && isNumberAtom(sp[-1])) {
            --sp;
            result = applyFusedBinary(next, unboxed(sp[0]), result);
            ++pc;
            continue;
        }
        if (next == OP_convert_d || next == OP_coerce_d) {
            ++pc;
            continue;
        }
        if (next == OP_increment || next == OP_decrement) {
            result = applyArithmetic(OP_add, result, { next == OP_increment ? 1.0 : -1.0, true });
            ++pc;
            continue;
        }
        UnboxedNumber operand;
        const uint8_t* after = numberPush(call, pc, locals, operand);
        if (after && isFusedBinary(*after)) {
            result = applyFusedBinary(*after, result, operand);
            pc = after + 1;
            continue;
        }
        break;
    }
    const uint8_t* after;
    if (storeNumberInLocal(call, pc, locals, result, after))
        return { after, sp - 1 };
    sp[0] = result.isInteger ? intAtom(int64_t(result.value)) : boxOtherDouble(call.core, result.value);
    return { pc, sp };
}

// The families of larger instructions, run outside the dispatch loop: each takes the opcode,
// the code after it and the stack top, and reads the rest of the call from here.
struct Instructions {
    Call& call;
    AvmCore* core;
    Toplevel* toplevel;
    MethodEnv* env;
    Atom* locals;
    Atom* scopes;
    int32_t scopeDepth;
    Atom* withBase;

    Step propertyInstruction(uint8_t opcode, const uint8_t* pc, Atom* sp);
    Step enumerationInstruction(uint8_t opcode, const uint8_t* pc, Atom* sp);
    Step creationInstruction(uint8_t opcode, const uint8_t* pc, Atom* sp);
    Step superInstruction(uint8_t opcode, const uint8_t* pc, Atom* sp);
    Step typeInstruction(uint8_t opcode, const uint8_t* pc, Atom* sp);
    Step valueCallInstruction(uint8_t opcode, const uint8_t* pc, Atom* sp);
};

// Reads, writes and deletions of properties by name (the object below the run-time parts of
// the name), descendants and the filter check.
Step Instructions::propertyInstruction(uint8_t opcode, const uint8_t* pc, Atom* sp)
{
    switch (opcode) {
    case OP_getproperty: {
        uint32_t index = readU30(pc);
        if (hasRuntimeNameOnly(call.pool, index) && isObjectAtom(sp[-1])) {
            uint32_t element;
            if (isIndexAtom(sp[0], element)) {
                --sp;
                sp[0] = atomToScriptObject(sp[0])->getUintProperty(element);
                return { pc, sp };
            }
            if (isDictionaryKey(sp[-1], sp[0])) {
                --sp;
                sp[0] = atomToScriptObject(sp[0])->getAtomProperty(sp[1]);
                return { pc, sp };
            }
        }
        Multiname name;
        sp = operandName(call, index, name, sp);
        sp[0] = toplevel->getProperty(sp[0], name, toplevel->vtableOf(sp[0]));
        return { pc, sp };
    }
    case OP_setproperty: {
        uint32_t index = readU30(pc);
        Atom value = *sp--;
        if (hasRuntimeNameOnly(call.pool, index) && isObjectAtom(sp[-1])) {
            uint32_t element;
            if (isIndexAtom(sp[0], element)) {
                sp -= 2;
                atomToScriptObject(sp[1])->setUintProperty(element, value);
                return { pc, sp };
            }
            if (isDictionaryKey(sp[-1], sp[0])) {
                sp -= 2;
                atomToScriptObject(sp[1])->setAtomProperty(sp[2], value);
                return { pc, sp };
            }
        }
        Multiname name;
        sp = operandName(call, index, name, sp);
        Atom object = *sp--;
        toplevel->setProperty(object, name, value, toplevel->vtableOf(object));
        return { pc, sp };
    }
    case OP_deleteproperty: {
        uint32_t index = readU30(pc);
        if (hasRuntimeNameOnly(call.pool, index)) {
            if (isObjectAtom(sp[-1])) {
                uint32_t element;
                if (isIndexAtom(sp[0], element)) {
                    --sp;
                    sp[0] = booleanAtom(atomToScriptObject(sp[0])->delUintProperty(element));
                    return { pc, sp };
                }
                if (isDictionaryKey(sp[-1], sp[0])) {
                    --sp;
                    sp[0] = booleanAtom(atomToScriptObject(sp[0])->deleteAtomProperty(sp[1]));
                    return { pc, sp };
                }
            }
            // A list of XML values names no property to delete.
            if (AvmCore::isXMLList(sp[0])) {
                toplevel->throwTypeError(
                    kDeleteOfXmlListError, core->traitsToErrorString(atomToScriptObject(sp[0])->traits()));
            }
        }
        Multiname name;
        sp = operandName(call, index, name, sp);
        sp[0] = deleteProperty(env, sp[0], &name);
        return { pc, sp };
    }
    case OP_getdescendants: {
        Multiname name;
        sp = operandName(call, readU30(pc), name, sp);
        sp[0] = getDescendants(env, sp[0], &name);
        return { pc, sp };
    }
    case OP_checkfilter:
        checkFilter(env, sp[0]);
        return { pc, sp };
    default:
        notImplemented(call, opcode);
    }
}

// Enumeration: an index operand is an integer or a double truncated toward zero.
Step Instructions::enumerationInstruction(uint8_t opcode, const uint8_t* pc, Atom* sp)
{
    switch (opcode) {
    case OP_hasnext2: {
        uint32_t objectIndex = readU30(pc);
        uint32_t indexIndex = readU30(pc);
        boxLocal(call, locals, objectIndex);
        boxLocal(call, locals, indexIndex);
        Atom& object = locals[objectIndex];
        Atom& indexLocal = locals[indexIndex];
        int32_t index = toInt32(core, indexLocal);
        *++sp = booleanAtom(hasNext2(env, object, index));
        indexLocal = intAtom(index);
        return { pc, sp };
    }
    case OP_hasnext:
        --sp;
        sp[0] = intAtom(nextNameIndex(env, sp[0], toInt32(core, sp[1])));
        return { pc, sp };
    case OP_nextname:
        --sp;
        sp[0] = nextName(env, sp[0], toInt32(core, sp[1]));
        return { pc, sp };
    case OP_nextvalue:
        --sp;
        sp[0] = nextValue(env, sp[0], toInt32(core, sp[1]));
        return { pc, sp };
    default:
        notImplemented(call, opcode);
    }
}

// Object creation: functions and classes capture the local scope stack from its bottom.
Step Instructions::creationInstruction(uint8_t opcode, const uint8_t* pc, Atom* sp)
{
    switch (opcode) {
    case OP_newfunction: {
        // The function captures the local scope stack from its bottom.
        MethodInfo* method = call.pool->methods[readU30(pc)].get();
        *++sp = newFunction(env, method, scopes, scopeDepth, withBase)->toAtom();
        return { pc, sp };
    }
    case OP_newclass: {
        Traits* classTraits = call.pool->classes[readU30(pc)];
        Atom base = sp[0];
        Traits* classType = core->builtinTraits().classTraits;
        if (base == undefinedAtom)
            base = nullObjectAtom;
        else if (!core->isOfType(base, classType))
            base = toplevel->coerce(base, classType);
        sp[0] = newClass(env, classTraits, base, env->scope(), scopes, scopeDepth)->toAtom();
        return { pc, sp };
    }
    case OP_newactivation:
        *++sp = newActivationAndInit(env)->toAtom();
        return { pc, sp };
    case OP_newcatch: {
        uint32_t index = readU30(pc);
        const ExceptionHandlerTable* handlers = call.method->handlerTable();
        if (!handlers || index >= uint32_t(handlers->count))
            notImplemented(call, opcode);
        *++sp = newCatchObject(env, handlers->handlers[index].scopeTraits)->toAtom();
        return { pc, sp };
    }
    case OP_newarray: {
        auto count = int32_t(readU30(pc));
        Atom* values = sp - count + 1;
        Atom array = aotNewArrayFromEnv(env, values, count);
        sp = values;
        sp[0] = array;
        return { pc, sp };
    }
    case OP_newobject: {
        auto pairCount = int32_t(readU30(pc));
        ScriptObject* object = newObject(env, sp, pairCount);
        sp -= 2 * pairCount - 1;
        sp[0] = object->toAtom();
        return { pc, sp };
    }
    case OP_initproperty: {
        PropertyWrite w;
        sp = decodePropertyWrite(call, readU30(pc), sp, w);
        initProperty(env, w.object, &w.name, w.value, toplevel->vtableOf(w.object));
        return { pc, sp };
    }
    default:
        notImplemented(call, opcode);
    }
}

// Reads and writes of the base class's properties on the receiver, and the in operator.
Step Instructions::superInstruction(uint8_t opcode, const uint8_t* pc, Atom* sp)
{
    switch (opcode) {
    case OP_getsuper: {
        Multiname name;
        sp = operandName(call, readU30(pc), name, sp);
        sp[0] = getSuper(env, superReceiver(call, sp[0]), &name);
        return { pc, sp };
    }
    case OP_setsuper: {
        PropertyWrite w;
        sp = decodePropertyWrite(call, readU30(pc), sp, w);
        setSuper(env, superReceiver(call, w.object), &w.name, w.value);
        return { pc, sp };
    }
    case OP_in:
        --sp;
        sp[0] = toplevel->inOperator(sp[0], sp[1]);
        return { pc, sp };
    default:
        notImplemented(call, opcode);
    }
}

// Coercions and type tests.
Step Instructions::typeInstruction(uint8_t opcode, const uint8_t* pc, Atom* sp)
{
    switch (opcode) {
    case OP_coerce:
        sp[0] = toplevel->coerce(sp[0], resolveTypeOperand(call, readU30(pc)));
        return { pc, sp };
    case OP_astypelate:
    case OP_istypelate: {
        Traits* type = toplevel->instanceTraitsOfClass(*sp--);
        bool isOfType = core->isOfType(sp[0], type);
        if (opcode == OP_istypelate)
            sp[0] = booleanAtom(isOfType);
        else if (!isOfType)
            sp[0] = nullObjectAtom;
        return { pc, sp };
    }
    case OP_instanceof:
        --sp;
        sp[0] = toplevel->instanceOf(sp[0], sp[1]);
        return { pc, sp };
    case OP_astype: {
        Traits* type = resolveTypeOperand(call, readU30(pc));
        if (!core->isOfType(sp[0], type))
            sp[0] = nullObjectAtom;
        return { pc, sp };
    }
    case OP_istype:
        sp[0] = booleanAtom(core->isOfType(sp[0], resolveTypeOperand(call, readU30(pc))));
        return { pc, sp };
    default:
        notImplemented(call, opcode);
    }
}

// Applications of type arguments: the parameterized type, then argc types.
Step Instructions::valueCallInstruction(uint8_t opcode, const uint8_t* pc, Atom* sp)
{
    switch (opcode) {
    case OP_applytype: {
        auto argc = int32_t(readU30(pc));
        Atom* args = sp - argc;
        Atom target = args[0];
        if (!isObjectAtom(target))
            toplevelOf(call)->throwTypeError(kTypeAppOfNonParamTypeError);
        sp = args;
        sp[0] = atomToScriptObject(target)->applyTypeArgs(argc, args + 1);
        return { pc, sp };
    }
    default:
        notImplemented(call, opcode);
    }
}

// The method a callmethod calls: the receiver's dispatch table's entry; null without one.
MethodEnv* methodById(const Call& call, uint32_t id, Atom receiver)
{
    VTable* vtable = toplevelOf(call)->vtableOf(receiver);
    return vtable ? vtable->methodEnv(id) : nullptr;
}

// The method a callstatic calls, by its index in the block, with the receiver null-checked
// and coerced to the type the method declares for it; null when the block has no such method.
MethodEnv* staticMethod(const Call& call, uint32_t index, Atom* argv)
{
    nullCheck(call, argv[0]);
    MethodEnv* env = call.env;
    MethodEnv* callee = env->abcEnv() ? env->abcEnv()->methodEnv(index) : nullptr;
    if (!callee)
        return nullptr;
    Toplevel* toplevel = toplevelOf(call);
    Traits* receiverType = signatureOf(callee->method(), toplevel)->receiverType;
    if (!call.core->isOfType(argv[0], receiverType))
        argv[0] = toplevel->coerce(argv[0], receiverType);
    return callee;
}

// The object as a class whose construction is ClassClosure's own (a new instance of its
// instance type, then its constructor), asked of the object's own class: a class object of a
// native class may construct otherwise. Null for any other object.
ClassClosure* plainClassClosure(ScriptObject* object)
{
    const std::type_info& type = typeid(*object);
    return &type == &typeid(ClassClosure) || type == typeid(ClassClosure) ? static_cast<ClassClosure*>(object) : nullptr;
}

// Makes the record's constants for calls in the core (the first call there).
[[gnu::noinline]] void setCallConstants(AvmCore* core, MethodInfo* method, InterpretedMethod* record)
{
    CallConstants constants;
    constants.core = core;
    constants.method = method;
    constants.pool = method->pool();
    constants.names = PoolNames::of(core, constants.pool);
    constants.record = record;
    constants.siteIndexes = record->siteIndexes();
    constants.sites = record->sites();
    constants.body = &record->body();
    constants.code = record->body().code;
    constants.localCount = record->body().localCount;
    constants.scopeCount = record->body().maxScopeDepth;
    constants.frameAtoms = record->body().frameAtoms;
    size_t inlineBytes = sizeof(InlineFrame) + (size_t(constants.frameAtoms) + constants.localCount) * sizeof(Atom);
    constants.inlineFrameBytes = uint32_t((inlineBytes + 7) & ~size_t(7));
    constants.parameterCount = method->parameterCount();
    constants.plainParameters
        = !method->hasFlag(methodflag::kHasOptional | methodflag::kNeedRest | methodflag::kNeedArguments);
    constants.interruptible = !method->hasFlag(methodflag::kBuiltin);
    MethodInvoker invoker = method->invoker();
    constants.initializesReceiver = invoker == invokeInterpretedInit || invoker == invokeInterpretedInitCoercing;
    constants.coercesArguments = invoker == invokeInterpretedCoercing || invoker == invokeInterpretedInitCoercing;
    constants.hasHandlers = record->body().handlerCount != 0;
    if (record->resultCoercion() == ResultCoercion::Unknown)
        record->setResultCoercion(resultCoercionOf(method, constants.pool));
    // A result the verifier proved to be of the declared type needs no coercion.
    constants.resultCoercion = record->resultProven() ? ResultCoercion::None : record->resultCoercion();
    const MethodSignature* signature = method->signature();
    constants.onlyIntParameters = signature != nullptr;
    for (int32_t i = 1; signature && i <= signature->parameterCount; ++i) {
        Traits* type = signature->parameterTypes[size_t(i - 1)];
        if (!type)
            continue;
        if (type->builtinType() == BUILTIN_int && i <= 32) {
            constants.intParameters |= 1u << (i - 1);
            constants.lastIntParameter = uint8_t(i);
        } else
            constants.onlyIntParameters = false;
    }
    bool oneIntParameter = constants.coercesArguments && !constants.initializesReceiver
        && constants.onlyIntParameters && constants.intParameters == 1
        && signature->parameterCount - signature->optionalCount >= 1;
    constants.entryWork = oneIntParameter                                              ? EntryWork::OneIntParameter
        : constants.initializesReceiver || constants.coercesArguments ? EntryWork::Other
                                                                      : EntryWork::None;
    record->setConstants(constants);
}

// The entry work of a call in place of the method from a call site with argc arguments, of
// which those in `provenInts` (bit k - 1 for argument k) the verifier proved to be ints: none
// when the method's work is only the checks of int parameters and every supplied one is proven.
EntryWork siteEntryWork(const CallConstants& constants, int32_t argc, uint32_t provenInts)
{
    if (constants.entryWork == EntryWork::None || constants.initializesReceiver || !constants.onlyIntParameters)
        return constants.entryWork;
    uint32_t supplied = argc >= 32 ? ~0u : (1u << argc) - 1;
    return (constants.intParameters & supplied & ~provenInts) == 0 ? EntryWork::None : constants.entryWork;
}

// Whether a coercing method's arguments already are what coerceInterpretedArguments would
// leave, by the figures of its constants: argumentsNeedNoCoercion without the signature.
[[gnu::always_inline]] inline bool argumentsNeedNoCoercion(const CallConstants& constants, int32_t argc, const Atom* argv)
{
    if (!constants.onlyIntParameters)
        return false;
    // By position rather than by the mask's bits: the usual typed method has one or two int
    // parameters, and a short counted loop costs less than finding each bit.
    int32_t last = std::min(argc, int32_t(constants.lastIntParameter));
    for (int32_t i = 1; i <= last; ++i) {
        if (!isInt32Atom(argv[i]) && (constants.intParameters >> (i - 1) & 1))
            return false;
    }
    return true;
}

// The records of a call of the environment's method: everything but its frame. inlineFrame is
// the frame of a call the dispatch loop runs itself, null for one entered through
// interpretMethod. The record's constants are the core's already (setCallConstants).
[[gnu::always_inline]] inline void beginCall(Call& call, MethodEnv* env, InterpretedMethod* record,
    ExecutionHooks* hooks, bool tracing, InlineFrame* inlineFrame)
{
    // One copy of what the method's calls share; the rest field by field: a braced
    // initialiser clears the whole record first, on every call.
    static_cast<CallConstants&>(call) = record->constants();
    call.env = env;
    call.toplevel = env->toplevel();
    const ScopeChain* outer = env->scope();
    call.outerScopes = outer ? outer->values() : nullptr;
    call.outerScopeCount = outer ? outer->size() : 0;
    call.hooks = hooks;
    call.tracing = tracing;
    call.inlineFrame = inlineFrame;
    call.scopeDepth = 0;
    call.withBase = nullptr;
    call.globalScope = globalScopeOf(call);
}

// Puts the call's method frame on the core's chain. A call deeper than the core's limit of
// interpreted frames raises the stack overflow error instead, with nothing linked. inLoop: the
// call runs in its caller's dispatch loop, so the chain already holds the caller's frame.
[[gnu::always_inline]] inline void linkMethodFrame(Call& call, MethodFrame& frame, bool inLoop)
{
    AvmCore* core = call.core;
    MethodFrame* next = core->currentMethodFrame();
    int32_t depth = (inLoop || next ? next->depth : 0) + 1;
    if (depth > core->interpretedDepthLimit()) [[unlikely]]
        core->interpretedDepthExceeded(call.toplevel);
    frame.next = next;
    // The default XML namespace is read only when the frame's bit says it was set: a frame in
    // raw memory needs no cleared field.
    frame.envOrCodeContext = reinterpret_cast<uintptr_t>(call.env);
    frame.depth = depth;
    core->setCurrentMethodFrame(&frame);
    call.methodFrame = &frame;
}

// Places the frame's scopes and operand stack after its registers, at localsOf(&call), with one
// double per local after them when unboxedLocals.
[[gnu::always_inline]] inline void placeFrame(Call& call, bool unboxedLocals)
{
    Atom* frame = localsOf(&call);
    call.scopes = frame + call.localCount;
    call.stackBase = call.scopes + call.scopeCount;
    call.localDoubles = unboxedLocals ? reinterpret_cast<double*>(frame + call.frameAtoms) : nullptr;
    call.localDoubleCount = unboxedLocals ? call.localCount : 0;
}

// The call's entry on the core's call stack while a debugger or sampler is attached, made in
// raw storage and linked as CallStackNode(core, env) does, but inline: a call makes one on
// every call under a debugger. It is left with leaveCallStack, or dropped by the landing of
// an exception, which restores the core's top entry.
[[gnu::always_inline]] inline CallStackNode* enterCallStack(void* storage, AvmCore* core, MethodEnv* env, MethodInfo* method)
{
    auto* node = new (storage) CallStackNode(core, env, method, core->callStackTop());
    core->setCallStackTop(node);
    return node;
}

[[gnu::always_inline]] inline void leaveCallStack(CallStackNode* node)
{
    node->core->setCallStackTop(node->next);
}

// Receiver and supplied arguments, declared defaults for missing optional parameters,
// undefined for the other locals, the rest array or arguments object, empty scopes.
void fillFrame(Call& call, MethodEnv* env, int32_t argc, Atom* argv);

// The same, inline for the usual method: no optional parameters, no rest or arguments. The
// scope slots are cleared only when clearScopes: the verifier proves that no instruction reads a
// scope the call has not pushed, so a frame that no debugger shows and that the collector scans
// as it scans the machine stack may leave them as they were. countChecked: argc is known to be
// one the method accepts (a call in place, see inLoopRecord), so that without optional
// parameters every parameter comes.
[[gnu::always_inline]] inline void fillFrameQuickly(
    Call& call, MethodEnv* env, int32_t argc, Atom* argv, bool clearScopes, bool countChecked)
{
    if (!call.plainParameters) [[unlikely]]
        return fillFrame(call, env, argc, argv);
    // The figures are read once: the stores into the frame could otherwise alias them and
    // have them read again on every turn.
    Atom* frame = localsOf(&call);
    Atom* scopes = call.scopes;
    uint32_t localCount = call.localCount;
    uint32_t scopeCount = call.scopeCount;
    int32_t parameterCount = call.parameterCount;
    uint32_t supplied = uint32_t(countChecked || argc >= parameterCount ? parameterCount : argc) + 1;
    // The receiver always comes. The usual call passes a receiver and one or two arguments:
    // copied straight, one test each, then a loop for the others.
    frame[0] = argv[0];
    if (supplied > 1) {
        frame[1] = argv[1];
        if (supplied > 2) {
            frame[2] = argv[2];
            for (uint32_t j = 3; j < supplied; ++j)
                frame[j] = argv[j];
        }
    }
    for (uint32_t i = supplied; i < localCount; ++i)
        frame[i] = undefinedAtom;
    if (!clearScopes)
        return;
    for (uint32_t j = 0; j < scopeCount; ++j)
        scopes[j] = nullObjectAtom;
}

void fillFrame(Call& call, MethodEnv* env, int32_t argc, Atom* argv)
{
    MethodInfo* method = call.method;
    Atom* frame = localsOf(&call);
    uint32_t localCount = call.body->localCount;
    int32_t parameterCount = method->parameterCount();
    int32_t supplied = argc < parameterCount ? argc : parameterCount;
    for (int32_t i = 0; i <= supplied; ++i)
        frame[i] = argv[i];
    for (uint32_t i = uint32_t(supplied) + 1; i < localCount; ++i)
        frame[i] = undefinedAtom;
    if (method->hasFlag(methodflag::kHasOptional)) {
        int32_t firstOptional = parameterCount - method->optionalCount();
        for (int32_t j = supplied + 1; j <= parameterCount; ++j) {
            const OptionalValue& value = method->optionalValues[size_t(j - 1 - firstOptional)];
            frame[j] = poolConstantAtom(call.core, call.pool, value.kind, value.index);
        }
    }
    if (method->hasFlag(methodflag::kNeedRest))
        frame[parameterCount + 1] = createRest(env, argv, argc)->toAtom();
    else if (method->hasFlag(methodflag::kNeedArguments))
        frame[parameterCount + 1] = createArguments(env, argv, argc)->toAtom();
    for (uint32_t i = 0; i < call.body->maxScopeDepth; ++i)
        call.scopes[i] = nullObjectAtom;
}

// Whether the invoker is one of the interpreter's: a method that is run by interpretMethod.
bool isInterpretedInvoker(MethodInvoker invoker)
{
    return invoker == invokeInterpreted || invoker == invokeInterpretedCoercing || invoker == invokeInterpretedInit
        || invoker == invokeInterpretedInitCoercing;
}

// The interpreter's record of the callee when the dispatch loop can run a call of it with this
// many arguments itself: an interpreted method (a constructor too) taking this many
// arguments, once it has run (its record has constants; the verifier makes the record, the
// first call the constants). Null otherwise. None of this changes once the method has run, so
// a call site keeps the answer (PropertySite::inLoopRecord).
InterpretedMethod* inLoopRecord(MethodEnv* callee, int32_t argc)
{
    MethodInfo* method = callee->method();
    if (!isInterpretedInvoker(method->invoker()))
        return nullptr;
    const MethodSignature* signature = method->signature();
    if (!signature || !signature->acceptsArgumentCount(argc))
        return nullptr;
    auto* record = static_cast<InterpretedMethod*>(method->interpreterData.get());
    return record && record->constants().core ? record : nullptr;
}

// Whether calls may run in the dispatch loop now: not while a debugger or sampler is attached
// (their hooks see every call) or the trace shows every instruction. A loop's calls all run
// traced or all untraced, as its first call does: the loop's own constant says which.
[[gnu::always_inline]] inline bool callsMayRunInLoop(AvmCore* core, bool tracing)
{
    return !tracing && !ExecutionManager::activeHooks(core);
}

// What the instruction after an integer constant (pushbyte, pushshort, pushint) does with the
// constant when it takes it together with the constant (see integerConstantStep in the dispatch
// loop): a comparison branch (for integers the negated forms are the opposite comparisons), an
// addition or a subtraction, untyped or int, a modulo, a bitwise and or a multiplication. A
// table: one load answers for every opcode, and the step's dense number picks its code with one
// jump.
enum class ConstantStep : uint8_t {
    None,
    BranchIfLess,
    BranchIfNotLess,
    BranchIfGreater,
    BranchIfNotGreater,
    Add,
    Subtract,
    Modulo,
    AddInt,
    SubtractInt,
    BitAnd,
    Multiply,
};

constexpr std::array<ConstantStep, 256> kConstantSteps = [] {
    std::array<ConstantStep, 256> table {};
    table[OP_iflt] = table[OP_ifnge] = ConstantStep::BranchIfLess;
    table[OP_ifnlt] = table[OP_ifge] = ConstantStep::BranchIfNotLess;
    table[OP_ifgt] = table[OP_ifnle] = ConstantStep::BranchIfGreater;
    table[OP_ifngt] = table[OP_ifle] = ConstantStep::BranchIfNotGreater;
    table[OP_add] = ConstantStep::Add;
    table[OP_subtract] = ConstantStep::Subtract;
    table[OP_modulo] = ConstantStep::Modulo;
    table[OP_add_i] = ConstantStep::AddInt;
    table[OP_subtract_i] = ConstantStep::SubtractInt;
    table[OP_bitand] = ConstantStep::BitAnd;
    table[OP_multiply] = ConstantStep::Multiply;
    return table;
}();

// The frame of a call in place when the interpreter's stack area has no room for it (the area
// is full, or the frame larger than the area): it goes in the collector's scratch area.
[[gnu::noinline]] InlineFrame* inlineFrameInScratch(AvmCore* core, uint32_t bytes)
{
    grumel::GC::ScratchMark mark;
    auto* frame = static_cast<InlineFrame*>(core->gc()->scratchAlloc(bytes, mark));
    frame->scratchTop = mark.top;
    return frame;
}

// Enters a call that the dispatch loop runs itself (inLoopRecord said it can): gives a
// constructor's receiver its slot defaults, coerces the arguments, makes its frame in the
// interpreter's stack area and links it as interpretMethod does, in the order of the invokers.
// The caller fills in where it goes on.
[[gnu::always_inline]] inline InlineFrame* enterInLoop(
    const Call& caller, MethodEnv* callee, InterpretedMethod* record, EntryWork work, int32_t argc, Atom* argv)
{
    AvmCore* core = caller.core;
    MethodInfo* method = callee->method();
    if (record->constants().core != core) [[unlikely]]
        setCallConstants(core, method, record);
    const CallConstants& constants = record->constants();
    if (work != EntryWork::None) [[unlikely]] {
        if (work == EntryWork::OneIntParameter) [[likely]] {
            // The usual typed method: one comparison (a call in place passes the required
            // argument).
            if (!isInt32Atom(argv[1])) [[unlikely]]
                coerceInterpretedArguments(callee, core, *method->signature(), argc, argv);
        } else {
            if (constants.initializesReceiver)
                initializeReceiverSlots(callee, argv[0]);
            if (constants.coercesArguments && !argumentsNeedNoCoercion(constants, argc, argv))
                coerceInterpretedArguments(callee, core, *method->signature(), argc, argv);
        }
    }
    Toplevel* toplevel = callee->toplevel();
    // The machine stack does not grow here: only a pending interrupt needs the stack check.
    if (core->interruptReason() != AvmCore::NotInterrupted) [[unlikely]]
        core->checkStackForToplevel(toplevel);

    // The frame's size is known: it takes the interpreter's stack area by moving its top.
    AvmCore::InterpreterStack& stack = core->interpreterStack();
    InlineFrame* frame;
    if (constants.inlineFrameBytes <= size_t(stack.limit - stack.top)) [[likely]] {
        frame = reinterpret_cast<InlineFrame*>(stack.top);
        stack.top += constants.inlineFrameBytes;
        frame->scratchTop = nullptr;
    } else {
        frame = inlineFrameInScratch(core, constants.inlineFrameBytes);
    }
    Call& call = frame->call;
    // The first instruction records its place before anything reads it: expcAt is not set here.
    beginCall(call, callee, record, nullptr, false, frame);
    placeFrame(call, true);
    linkMethodFrame(call, frame->methodFrame, true);
    frame->node = core->debugger() ? enterCallStack(frame->nodeStorage, core, callee, method) : nullptr;
    fillFrameQuickly(call, callee, argc, argv, false, true);
    return frame;
}

// The dispatch loop of rootCall, the call entered through interpretMethod, going on in start
// (rootCall or a call that it runs in place, below) from its code start, or, after a caught
// exception, from the handler at resumeAt with the exception value alone on the operand stack.
// Returns the value of rootCall's returnvalue (undefined for returnvoid). Calls of interpreted
// methods that it can run itself (see enterInLoop) run in this loop, their frames in the
// collector's scratch area; call is the innermost of them. When one of them has exception
// handlers and the loop runs outside an exception frame that lands in them, the loop returns
// at its first instruction (rootCall.pendingArming) to go on inside one.
// The loop is made twice, with and without the trace: untraced, every jump goes through the
// one table whose address is a constant, which keeps a register free, and the trace's tests
// fall away.
template <bool tracing> Atom dispatchLoop(Call& rootCall, Call* start, int32_t resumeAt)
{
    Call* call = start;
    rootCall.innermost = call;
    AvmCore* const core = call->core;
    // What the running call's code reads of its call most, kept at hand; set again whenever
    // the loop enters a call or returns to its caller. Its registers follow the call
    // (localsOf); the rest (its scopes, operand stack base, environment, global scope) is read
    // from the call where an instruction needs it, so that an entry and a return move no more
    // than this.
    const uint8_t* codeStart;
    auto loadCall = [&]() __attribute__((always_inline)) { codeStart = call->code; };
    loadCall();

    const uint8_t* pc = codeStart;
    Atom* sp = call->stackBase - 1;
    call->scopeDepth = 0;
    call->withBase = nullptr;
    if (resumeAt >= 0) {
        // A landing cleared the scopes: the global scope is the outer chain's again.
        call->globalScope = globalScopeOf(*call);
        pc = codeStart + resumeAt;
        sp = call->stackBase;
    }
    Atom returned;

    // The call that an instruction enters in place: the instruction fills it in, leaves pc
    // after itself and goes to enterCall, which makes the callee's frame. The callee's frame
    // remembers where this one goes on (at pc, with its stack top at resultAt, which takes the
    // result when storesResult), and the loop goes on at the callee's first instruction. One
    // place for every kind of call keeps the loop small.
    struct {
        MethodEnv* callee;
        InterpretedMethod* record;
        EntryWork work;
        int32_t argc;
        Atom* argv;
        Atom* resultAt;
        bool storesResult;
    } entry;
// The entry work is the record's own, or a call site's (PropertySite::inLoopEntryWork).
#define GLIMT_ENTER_IN_PLACE(calleeValue, recordValue, workValue, argcValue, argvValue, resultAtValue, storesValue) \
    do {                                                                                                        \
        entry = { calleeValue, recordValue, workValue, argcValue, argvValue, resultAtValue, storesValue };      \
        goto enterCall;                                                                                         \
    } while (0)

    // Prepares a call of the callee in place when the loop can run it; false when it must be
    // called.
    auto enterIfInLoop = [&](MethodEnv* callee, int32_t argc, Atom* argv, Atom* resultAt, bool storesResult) {
        InterpretedMethod* record = inLoopRecord(callee, argc);
        if (!record || !callsMayRunInLoop(core, tracing))
            return false;
        entry = { callee, record, record->constants().entryWork, argc, argv, resultAt, storesResult };
        return true;
    };
    // Prepares a construction by a class whose constructor this loop can run itself: the new
    // object goes in the receiver's place (argv[0]) and at resultAt, where it stays when the
    // constructor returns. False, with nothing done, for any other constructor.
    auto constructInLoop = [&](ScriptObject* constructor, int32_t argc, Atom* argv, Atom* resultAt) {
        ClassClosure* klass = plainClassClosure(constructor);
        VTable* instances = klass ? klass->ivtable() : nullptr;
        MethodEnv* init = instances ? instances->init() : nullptr;
        InterpretedMethod* record = init ? inLoopRecord(init, argc) : nullptr;
        if (!record || !callsMayRunInLoop(core, tracing))
            return false;
        Atom instance = klass->newInstance()->toAtom();
        argv[0] = instance;
        *resultAt = instance;
        entry = { init, record, record->constants().entryWork, argc, argv, resultAt, false };
        return true;
    };

    // Taken backward branches give the sampler and the interrupt handling their turn.
    auto backwardBranch = [&](int32_t target) __attribute__((always_inline)) {
        call->expcAt = codeStart + target;
        if (core->isSamplePending())
            core->takePendingSample();
        if (call->hooks) [[unlikely]]
            call->hooks->safePoint();
        if (core->interruptReason() != AvmCore::NotInterrupted && call->interruptible)
            core->handleInterrupt(call->toplevel, true);
    };
    // The families of larger instructions run outside the loop and say where it goes on. The
    // lambdas that touch pc and sp are inlined, so that the two stay in registers.
    auto runFamily = [&](Step (Instructions::*family)(uint8_t, const uint8_t*, Atom*), uint8_t opcode)
                         __attribute__((always_inline)) {
        Instructions instructions { *call, core, toplevelOf(*call), call->env, localsOf(call), call->scopes, call->scopeDepth,
            call->withBase };
        Step next = (instructions.*family)(opcode, pc, sp);
        pc = next.pc;
        sp = next.sp;
    };
    // Inlined into every conditional branch: a call here costs as much as the branch itself.
    auto branch = [&](bool taken) __attribute__((always_inline)) {
        int32_t offset = readS24(pc);
        if (!taken)
            return;
        if (offset < 0)
            backwardBranch(int32_t(pc + offset - codeStart));
        pc += offset;
    };

    // Threaded dispatch: each instruction ends by jumping through this table to the next one's
    // code, so that every instruction has a jump of its own for the processor to predict. The
    // frequent instructions have entries of their own; the others enter the switch. The table
    // is made once, by the first call (labels' addresses exist only inside this function).
    static const void* s_handlers[256];
    static std::atomic<bool> s_handlersReady { false };
    if (!s_handlersReady.load(std::memory_order_acquire)) [[unlikely]] {
        static std::mutex handlersLock;
        std::lock_guard<std::mutex> hold(handlersLock);
        if (!s_handlersReady.load(std::memory_order_relaxed)) {
            const void** handlers = s_handlers;
            for (int i = 0; i < 256; ++i)
                handlers[i] = &&switchDispatch;
            handlers[OP_label] = &&threaded_label;
            handlers[OP_nop] = &&threaded_nop;
            handlers[OP_coerce_a] = &&threaded_coerce_a;
            handlers[OP_pushnull] = &&threaded_pushnull;
            handlers[OP_pushundefined] = &&threaded_pushundefined;
            handlers[OP_pushtrue] = &&threaded_pushtrue;
            handlers[OP_pushfalse] = &&threaded_pushfalse;
            handlers[OP_pushbyte] = &&threaded_pushbyte;
            handlers[OP_pushshort] = &&threaded_pushshort;
            handlers[OP_pushint] = &&threaded_pushint;
            handlers[OP_pushdouble] = &&threaded_pushdouble;
            handlers[OP_pushstring] = &&threaded_pushstring;
            handlers[OP_pop] = &&threaded_pop;
            handlers[OP_dup] = &&threaded_dup;
            handlers[OP_getlocal] = &&threaded_getlocal;
            handlers[OP_getlocal0] = &&threaded_getlocal0;
            handlers[OP_getlocal1] = &&threaded_getlocal1;
            handlers[OP_getlocal2] = &&threaded_getlocal2;
            handlers[OP_getlocal3] = &&threaded_getlocal3;
            handlers[OP_setlocal] = &&threaded_setlocal;
            handlers[OP_setlocal0] = &&threaded_setlocal0;
            handlers[OP_setlocal1] = &&threaded_setlocal1;
            handlers[OP_setlocal2] = &&threaded_setlocal2;
            handlers[OP_setlocal3] = &&threaded_setlocal3;
            handlers[OP_kill] = &&threaded_kill;
            handlers[OP_pushscope] = &&threaded_pushscope;
            handlers[OP_popscope] = &&threaded_popscope;
            handlers[OP_getscopeobject] = &&threaded_getscopeobject;
            handlers[OP_getglobalscope] = &&threaded_getglobalscope;
            handlers[OP_jump] = &&threaded_jump;
            handlers[OP_iftrue] = &&threaded_iftrue;
            handlers[OP_iffalse] = &&threaded_iffalse;
            handlers[OP_ifeq] = &&threaded_ifeq;
            handlers[OP_ifstricteq] = &&threaded_ifstricteq;
            handlers[OP_iflt] = &&threaded_iflt;
            handlers[OP_ifnlt] = &&threaded_ifnlt;
            handlers[OP_ifle] = &&threaded_ifle;
            handlers[OP_ifnle] = &&threaded_ifnle;
            handlers[OP_ifgt] = &&threaded_ifgt;
            handlers[OP_ifngt] = &&threaded_ifngt;
            handlers[OP_ifge] = &&threaded_ifge;
            handlers[OP_ifnge] = &&threaded_ifnge;
            handlers[OP_add] = &&threaded_add;
            handlers[OP_subtract] = &&threaded_subtract;
            handlers[OP_multiply] = &&threaded_multiply;
            handlers[OP_divide] = &&threaded_divide;
            handlers[OP_modulo] = &&threaded_modulo;
            handlers[OP_increment] = &&threaded_increment;
            handlers[OP_decrement] = &&threaded_decrement;
            handlers[OP_add_i] = &&threaded_add_i;
            handlers[OP_subtract_i] = &&threaded_subtract_i;
            handlers[OP_multiply_i] = &&threaded_multiply_i;
            handlers[OP_increment_i] = &&threaded_increment_i;
            handlers[OP_decrement_i] = &&threaded_decrement_i;
            handlers[OP_convert_i] = &&threaded_convert_i;
            handlers[OP_coerce_i] = &&threaded_coerce_i;
            handlers[OP_convert_d] = &&threaded_convert_d;
            handlers[OP_coerce_d] = &&threaded_coerce_d;
            handlers[OP_convert_b] = &&threaded_convert_b;
            handlers[OP_coerce_b] = &&threaded_coerce_b;
            handlers[OP_coerce_s] = &&threaded_coerce_s;
            handlers[OP_convert_s] = &&threaded_convert_s;
            handlers[OP_getslot] = &&threaded_getslot;
            handlers[OP_setslot] = &&threaded_setslot;
            handlers[OP_getglobalslot] = &&threaded_getglobalslot;
            handlers[OP_setglobalslot] = &&threaded_setglobalslot;
            handlers[OP_findpropstrict] = &&threaded_findpropstrict;
            handlers[OP_callproperty] = &&threaded_callproperty;
            handlers[OP_callproplex] = &&threaded_callproplex;
            handlers[OP_lshift] = &&threaded_lshift;
            handlers[OP_rshift] = &&threaded_rshift;
            handlers[OP_urshift] = &&threaded_urshift;
            handlers[OP_bitand] = &&threaded_bitand;
            handlers[OP_bitor] = &&threaded_bitor;
            handlers[OP_not] = &&threaded_not;
            handlers[OP_equals] = &&threaded_equals;
            handlers[OP_strictequals] = &&threaded_strictequals;
            handlers[OP_lessthan] = &&threaded_lessthan;
            handlers[OP_lessequals] = &&threaded_lessequals;
            handlers[OP_greaterthan] = &&threaded_greaterthan;
            handlers[OP_greaterequals] = &&threaded_greaterequals;
            handlers[OP_swap] = &&threaded_swap;
            handlers[OP_ifne] = &&threaded_ifne;
            handlers[OP_ifstrictne] = &&threaded_ifstrictne;
            handlers[OP_inclocal] = &&threaded_inclocal;
            handlers[OP_declocal] = &&threaded_declocal;
            handlers[OP_inclocal_i] = &&threaded_inclocal_i;
            handlers[OP_declocal_i] = &&threaded_declocal_i;
            handlers[OP_getproperty] = &&threaded_getproperty;
            handlers[OP_setproperty] = &&threaded_setproperty;
            handlers[OP_findproperty] = &&threaded_findproperty;
            handlers[OP_getlex] = &&threaded_getlex;
            handlers[OP_callpropvoid] = &&threaded_callpropvoid;
            handlers[OP_bitxor] = &&threaded_bitxor;
            handlers[OP_returnvalue] = &&threaded_returnvalue;
            handlers[OP_returnvoid] = &&threaded_returnvoid;
            s_handlersReady.store(true, std::memory_order_release);
        }
    }
    // A traced call jumps through a table whose every entry leads back to the loop's head,
    // which shows each instruction before it runs.
    static const void* s_tracedHandlers[256];
    static std::atomic<bool> s_tracedHandlersReady { false };
    if constexpr (tracing) {
        if (!s_tracedHandlersReady.load(std::memory_order_acquire)) [[unlikely]] {
            static std::mutex tracedHandlersLock;
            std::lock_guard<std::mutex> hold(tracedHandlersLock);
            if (!s_tracedHandlersReady.load(std::memory_order_relaxed)) {
                for (const void*& handler : s_tracedHandlers)
                    handler = &&tracedInstruction;
                s_tracedHandlersReady.store(true, std::memory_order_release);
            }
        }
    }
    const void* const* const handlers = tracing ? s_tracedHandlers : s_handlers;
    // The end of every instruction: the loop's head work, then the jump to the next one.
// The opcode is not carried across the jump: an instruction whose code asks which opcode it
// runs for reads it again (pc[-1]), so that the others keep no register for it.
#define GLIMT_NEXT_INSTRUCTION                                                                    \
    do {                                                                                          \
        call->expcAt = pc;                                                                        \
        uint8_t nextOpcode = *pc;                                                                 \
        ++pc;                                                                                     \
        goto* handlers[nextOpcode];                                                               \
    } while (0)

    uint8_t opcode;
    uint32_t localIndex;
    // The value of an integer constant that runs with the instruction after it, and what that
    // instruction does with it.
    int64_t constant;
    ConstantStep constantStep;
    for (;;) {
    nextInstruction:
        if (tracing) {
            traceInstruction(core, call->method, codeStart, codeStart + call->body->codeLength, pc, localsOf(call),
                call->body->localCount, sp - call->stackBase + 1, call->stackBase, call->scopeDepth, call->scopes);
        }
        // Every instruction records where it is: one store costs less than asking the opcode
        // table whether this one may throw.
        call->expcAt = pc;
        opcode = *pc++;
        goto dispatchOpcode;
    switchDispatch:
        opcode = pc[-1];
    dispatchOpcode:
        switch (opcode) {
        case OP_bkpt:
        case OP_nop:
        threaded_nop:
        case OP_label:
        threaded_label:
        case OP_timestamp:
        case OP_coerce_a:
        threaded_coerce_a:
            opcode = pc[-1];
            GLIMT_NEXT_INSTRUCTION;
        case OP_bkptline:
            readU30(pc);
            GLIMT_NEXT_INSTRUCTION;
        case OP_debugline: {
            uint32_t line = readU30(pc);
            if (call->hooks) [[unlikely]]
                call->hooks->debugLine(line);
            GLIMT_NEXT_INSTRUCTION;
        }
        case OP_debugfile: {
            uint32_t index = readU30(pc);
            if (call->hooks) [[unlikely]]
                call->hooks->debugFile(call->pool, index);
            GLIMT_NEXT_INSTRUCTION;
        }
        case OP_debug:
            pc += 1;
            readU30(pc);
            pc += 1;
            readU30(pc);
            GLIMT_NEXT_INSTRUCTION;

        // Constants.
        case OP_pushnull:
        threaded_pushnull:
            opcode = pc[-1];
            sp[1] = nullObjectAtom;
            ++sp;
            GLIMT_NEXT_INSTRUCTION;
        case OP_pushundefined:
        threaded_pushundefined:
            opcode = pc[-1];
            sp[1] = undefinedAtom;
            ++sp;
            GLIMT_NEXT_INSTRUCTION;
        case OP_pushtrue:
        threaded_pushtrue:
            opcode = pc[-1];
            sp[1] = trueAtom;
            ++sp;
            GLIMT_NEXT_INSTRUCTION;
        case OP_pushfalse:
        threaded_pushfalse:
            opcode = pc[-1];
            sp[1] = falseAtom;
            ++sp;
            GLIMT_NEXT_INSTRUCTION;
        case OP_pushnan:
            sp[1] = core->nanAtom();
            ++sp;
            GLIMT_NEXT_INSTRUCTION;
        case OP_pushbyte:
        threaded_pushbyte:
            // An integer constant that the next instruction takes with an integer atom below it
            // runs with that instruction at once (the next instruction is checked first: only
            // then does the operand stack hold the value below).
            constantStep = kConstantSteps[pc[1]];
            if (!tracing && constantStep != ConstantStep::None && isIntAtom(sp[0])) {
                constant = int8_t(pc[0]);
                pc += 2;
                goto integerConstantStep;
            }
            sp[1] = intAtom(int8_t(*pc++));
            ++sp;
            GLIMT_NEXT_INSTRUCTION;
        case OP_pushshort:
        threaded_pushshort:
            constant = int16_t(uint16_t(readShortU30(pc)));
            constantStep = kConstantSteps[pc[0]];
            if (!tracing && constantStep != ConstantStep::None && isIntAtom(sp[0])) {
                ++pc;
                goto integerConstantStep;
            }
            sp[1] = intAtom(constant);
            ++sp;
            GLIMT_NEXT_INSTRUCTION;
        case OP_pushint:
        threaded_pushint:
            constant = call->pool->ints[readU30(pc)];
            constantStep = kConstantSteps[pc[0]];
            if (!tracing && constantStep != ConstantStep::None && isIntAtom(sp[0])) {
                ++pc;
                goto integerConstantStep;
            }
            sp[1] = intAtom(constant);
            ++sp;
            GLIMT_NEXT_INSTRUCTION;
        // An integer constant whose next instruction, a comparison branch, an addition or
        // subtraction (untyped or int), a modulo, a bitand or a multiply, takes it with the
        // integer atom on the top of the operand stack (pc after that instruction's opcode): both
        // run here at once, without pushing the constant. When the untyped result would be no
        // integer atom (past the range, a modulo by 0 or giving -0) or a product is past 32 bits,
        // the constant is pushed and the next instruction
        // runs alone. Only the untraced loop combines instructions: the trace shows each one.
        // Each step has a label of its own, reached by one jump through the step's entry (None
        // never comes here; its entry only keeps the table in the steps' order).
        integerConstantStep: {
            static const void* const stepLabels[] = { &&constantStepAlone, &&constantStepBranchIfLess,
                &&constantStepBranchIfNotLess, &&constantStepBranchIfGreater, &&constantStepBranchIfNotGreater,
                &&constantStepAdd, &&constantStepSubtract, &&constantStepModulo, &&constantStepAddInt,
                &&constantStepSubtractInt, &&constantStepBitAnd, &&constantStepMultiply };
            static_assert(std::size(stepLabels) == size_t(ConstantStep::Multiply) + 1);
            // Declared without a value: every threaded jump may reach the labels below. Each step
            // reads the value below from the operand stack itself: a value kept across the
            // step's jump would wait in memory.
            int64_t left;
            int64_t result;
            goto* stepLabels[size_t(constantStep)];
        constantStepBranchIfLess:
            left = atomGetIntptr(sp[0]);
            --sp;
            branch(left < constant);
            GLIMT_NEXT_INSTRUCTION;
        constantStepBranchIfNotLess:
            left = atomGetIntptr(sp[0]);
            --sp;
            branch(!(left < constant));
            GLIMT_NEXT_INSTRUCTION;
        constantStepBranchIfGreater:
            left = atomGetIntptr(sp[0]);
            --sp;
            branch(left > constant);
            GLIMT_NEXT_INSTRUCTION;
        constantStepBranchIfNotGreater:
            left = atomGetIntptr(sp[0]);
            --sp;
            branch(!(left > constant));
            GLIMT_NEXT_INSTRUCTION;
        constantStepAdd:
            left = atomGetIntptr(sp[0]);
            result = left + constant;
            if (!fitsIntAtom(result))
                goto constantStepAlone;
            sp[0] = intAtom(result);
            GLIMT_NEXT_INSTRUCTION;
        constantStepSubtract:
            left = atomGetIntptr(sp[0]);
            result = left - constant;
            if (!fitsIntAtom(result))
                goto constantStepAlone;
            sp[0] = intAtom(result);
            GLIMT_NEXT_INSTRUCTION;
        constantStepModulo:
            left = atomGetIntptr(sp[0]);
            // The remainder takes the dividend's sign: a zero remainder of a negative dividend is
            // -0, which only a double holds.
            if (constant == 0)
                goto constantStepAlone;
            result = left % constant;
            if (result == 0 && left < 0)
                goto constantStepAlone;
            sp[0] = intAtom(result);
            GLIMT_NEXT_INSTRUCTION;
        constantStepAddInt:
            left = atomGetIntptr(sp[0]);
            sp[0] = intAtom(int32_t(uint32_t(left) + uint32_t(constant)));
            GLIMT_NEXT_INSTRUCTION;
        constantStepSubtractInt:
            left = atomGetIntptr(sp[0]);
            sp[0] = intAtom(int32_t(uint32_t(left) - uint32_t(constant)));
            GLIMT_NEXT_INSTRUCTION;
        constantStepBitAnd:
            left = atomGetIntptr(sp[0]);
            // Both operands as 32-bit integers: the low 32 bits of the integer atom's value.
            sp[0] = intAtom(int32_t(uint32_t(left)) & int32_t(constant));
            GLIMT_NEXT_INSTRUCTION;
        constantStepMultiply:
            // As the multiplication of two integers below: within 32 bits the product is exact,
            // and a zero product with a negative factor is -0, a double.
            left = atomGetIntptr(sp[0]);
            if (int32_t(left) != left)
                goto constantStepAlone;
            result = left * constant;
            if (int32_t(result) != result || (result == 0 && (left < 0 || constant < 0)))
                goto constantStepAlone;
            sp[0] = intAtom(result);
            GLIMT_NEXT_INSTRUCTION;
        constantStepAlone:
            --pc;
            sp[1] = intAtom(constant);
            ++sp;
            GLIMT_NEXT_INSTRUCTION;
        }
        case OP_pushuint:
            sp[1] = intAtom(call->pool->uints[readU30(pc)]);
            ++sp;
            GLIMT_NEXT_INSTRUCTION;
        case OP_pushdouble:
        threaded_pushdouble:
            opcode = pc[-1];
            sp[1] = call->names->doubleAtom(readU30(pc));
            ++sp;
            GLIMT_NEXT_INSTRUCTION;
        case OP_pushstring:
        threaded_pushstring:
            opcode = pc[-1];
            sp[1] = stringConstant(*call, readU30(pc))->toAtom();
            ++sp;
            GLIMT_NEXT_INSTRUCTION;

        // Operand stack and locals.
        case OP_pop:
        threaded_pop:
            opcode = pc[-1];
            --sp;
            GLIMT_NEXT_INSTRUCTION;
        case OP_dup:
        threaded_dup:
            opcode = pc[-1];
            sp[1] = sp[0];
            ++sp;
            GLIMT_NEXT_INSTRUCTION;
        case OP_swap:
        threaded_swap: {
            opcode = pc[-1];
            Atom top = sp[0];
            sp[0] = sp[-1];
            sp[-1] = top;
            GLIMT_NEXT_INSTRUCTION;
        }
        case OP_getlocal:
        threaded_getlocal:
            opcode = pc[-1];
            localIndex = readU30(pc);
            goto getLocal;
        // The four short forms, each with its index built in.
#define GLIMT_GET_LOCAL(index)                                                                    \
    do {                                                                                          \
        Atom value = localsOf(call)[index];                                                               \
        if (!tracing && atomKind(value) == kObjectType && pc[0] == OP_getproperty) {              \
            if (const PropertySite* known = siteOfType(*call, size_t(pc - codeStart), value)) {   \
                Atom quick;                                                                       \
                if (readQuickly(known, value, quick)) {                                           \
                    ++pc;                                                                         \
                    readU30(pc);                                                                  \
                    sp[1] = quick;                                                                \
                    ++sp;                                                                         \
                    GLIMT_NEXT_INSTRUCTION;                                                       \
                }                                                                                 \
                if (known->inLoopRecord && known->toplevel == toplevelOf(*call)                   \
                    && callsMayRunInLoop(core, tracing)) {                                        \
                    call->expcAt = pc++;                                                          \
                    readU30(pc);                                                                  \
                    sp[1] = value;                                                                \
                    ++sp;                                                                         \
                    GLIMT_ENTER_IN_PLACE(known->method, known->inLoopRecord, known->inLoopRecord->constants().entryWork, 0, sp, sp, true);    \
                }                                                                                 \
            }                                                                                     \
        }                                                                                         \
        if (isLocalDouble(*call, value)) [[unlikely]] {                                           \
            Step next = getLocalDouble(*call, call->expcAt, pc, sp, localsOf(call), index);               \
            pc = next.pc;                                                                         \
            sp = next.sp;                                                                         \
            GLIMT_NEXT_INSTRUCTION;                                                               \
        }                                                                                         \
        sp[1] = value;                                                                            \
        ++sp;                                                                                     \
        GLIMT_NEXT_INSTRUCTION;                                                                   \
    } while (0)
        // A short getlocal whose next instruction reads a property of the local (getproperty)
        // runs with it at once when the read's site knows the object's type: a read in place
        // (readQuickly) pushes the value without the local and the second dispatch, and a getter
        // that this loop runs itself is entered from here. Other reads leave getproperty to run
        // alone. Only the untraced loop combines instructions: the trace shows each one.
        case OP_getlocal0:
        threaded_getlocal0:
            GLIMT_GET_LOCAL(0);
        case OP_getlocal1:
        threaded_getlocal1:
            GLIMT_GET_LOCAL(1);
        case OP_getlocal2:
        threaded_getlocal2:
            GLIMT_GET_LOCAL(2);
        case OP_getlocal3:
        threaded_getlocal3:
            GLIMT_GET_LOCAL(3);
#undef GLIMT_GET_LOCAL
        getLocal: {
            Atom value = localsOf(call)[localIndex];
            if (isLocalDouble(*call, value)) [[unlikely]] {
                Step next = getLocalDouble(*call, call->expcAt, pc, sp, localsOf(call), localIndex);
                pc = next.pc;
                sp = next.sp;
                GLIMT_NEXT_INSTRUCTION;
            }
            sp[1] = value;
            ++sp;
            GLIMT_NEXT_INSTRUCTION;
        }
        case OP_setlocal:
        threaded_setlocal:
            opcode = pc[-1];
            localsOf(call)[readU30(pc)] = *sp--;
            GLIMT_NEXT_INSTRUCTION;
        case OP_setlocal0:
        threaded_setlocal0:
        case OP_setlocal1:
        threaded_setlocal1:
        case OP_setlocal2:
        threaded_setlocal2:
        case OP_setlocal3:
        threaded_setlocal3:
            opcode = pc[-1];
            localsOf(call)[opcode - OP_setlocal0] = *sp--;
            GLIMT_NEXT_INSTRUCTION;
        case OP_kill:
        threaded_kill:
            opcode = pc[-1];
            localsOf(call)[readU30(pc)] = undefinedAtom;
            GLIMT_NEXT_INSTRUCTION;

        // Scope stack.
        case OP_pushscope:
        threaded_pushscope:
        case OP_pushwith: {
            Atom value = *sp--;
            nullCheck(*call, value);
            if (call->scopeDepth == 0 && isNullOrUndefined(call->globalScope))
                call->globalScope = value;
            Atom* scopes = call->scopes;
            if (opcode == OP_pushwith && !call->withBase)
                call->withBase = &scopes[call->scopeDepth];
            scopes[call->scopeDepth++] = value;
            GLIMT_NEXT_INSTRUCTION;
        }
        case OP_popscope:
        threaded_popscope:
            opcode = pc[-1];
            --call->scopeDepth;
            if (call->scopeDepth == 0)
                call->globalScope = globalScopeOf(*call);
            call->scopes[call->scopeDepth] = nullObjectAtom;
            if (call->withBase && call->withBase >= &call->scopes[call->scopeDepth])
                call->withBase = nullptr;
            GLIMT_NEXT_INSTRUCTION;
        case OP_getscopeobject:
        threaded_getscopeobject:
            opcode = pc[-1];
            sp[1] = call->scopes[*pc++];
            ++sp;
            GLIMT_NEXT_INSTRUCTION;
        case OP_getouterscope:
            sp[1] = call->outerScopes[readU30(pc)];
            ++sp;
            GLIMT_NEXT_INSTRUCTION;
        case OP_getglobalscope:
        threaded_getglobalscope:
            opcode = pc[-1];
            sp[1] = call->globalScope;
            ++sp;
            GLIMT_NEXT_INSTRUCTION;

        // Control flow.
        case OP_jump:
        threaded_jump:
            opcode = pc[-1];
            branch(true);
            GLIMT_NEXT_INSTRUCTION;
        case OP_iftrue:
        threaded_iftrue:
            opcode = pc[-1];
            branch(truth(core, *sp--));
            GLIMT_NEXT_INSTRUCTION;
        case OP_iffalse:
        threaded_iffalse:
            opcode = pc[-1];
            branch(!truth(core, *sp--));
            GLIMT_NEXT_INSTRUCTION;
        case OP_ifeq:
        threaded_ifeq:
        case OP_ifne:
        threaded_ifne: {
            opcode = pc[-1];
            sp -= 2;
            bool equal = looselyEqual(core, sp[1], sp[2]);
            branch(opcode == OP_ifeq ? equal : !equal);
            GLIMT_NEXT_INSTRUCTION;
        }
        case OP_ifstricteq:
        threaded_ifstricteq:
        case OP_ifstrictne:
        threaded_ifstrictne: {
            opcode = pc[-1];
            sp -= 2;
            bool equal = strictlyEqual(core, sp[1], sp[2]);
            branch(opcode == OP_ifstricteq ? equal : !equal);
            GLIMT_NEXT_INSTRUCTION;
        }
        case OP_iflt:
        threaded_iflt:
        case OP_ifnlt:
        threaded_ifnlt:
            opcode = pc[-1];
            sp -= 2;
            branch(holds(core, Relation::Less, sp[1], sp[2]) == (opcode == OP_iflt));
            GLIMT_NEXT_INSTRUCTION;
        case OP_ifle:
        threaded_ifle:
        case OP_ifnle:
        threaded_ifnle:
            opcode = pc[-1];
            sp -= 2;
            branch(holds(core, Relation::LessOrEqual, sp[1], sp[2]) == (opcode == OP_ifle));
            GLIMT_NEXT_INSTRUCTION;
        case OP_ifgt:
        threaded_ifgt:
        case OP_ifngt:
        threaded_ifngt:
            opcode = pc[-1];
            sp -= 2;
            branch(holds(core, Relation::Greater, sp[1], sp[2]) == (opcode == OP_ifgt));
            GLIMT_NEXT_INSTRUCTION;
        case OP_ifge:
        threaded_ifge:
        case OP_ifnge:
        threaded_ifnge:
            opcode = pc[-1];
            sp -= 2;
            branch(holds(core, Relation::GreaterOrEqual, sp[1], sp[2]) == (opcode == OP_ifge));
            GLIMT_NEXT_INSTRUCTION;
        case OP_lookupswitch: {
            const uint8_t* base = pc - 1;
            int32_t offset = readS24(pc);
            uint32_t maxCase = readU30(pc);
            Atom index = *sp--;
            uint32_t selected = uint32_t(toInt32(core, index));
            if (selected <= maxCase) {
                const uint8_t* entry = pc + 3 * selected;
                offset = readS24(entry);
            }
            if (offset <= 0)
                backwardBranch(int32_t(base + offset - codeStart) - 1);
            pc = base + offset;
            GLIMT_NEXT_INSTRUCTION;
        }
        case OP_returnvoid:
        threaded_returnvoid:
            returned = undefinedAtom;
            goto returnFromCall;
        case OP_returnvalue:
        threaded_returnvalue:
            returned = *sp;
            goto returnFromCall;
        case OP_throw:
            core->throwAtom(*sp);

        // Arithmetic. Numbers combined with more arithmetic stay unboxed until the last
        // result (not while tracing, which shows every instruction). An addition or a
        // subtraction of two integer atoms whose result is one runs first, on its own: the
        // shared code asks the opcode which operation it runs, three times.
        case OP_add:
        threaded_add:
            if (bothIntAtoms(sp[-1], sp[0]) && addIntAtoms(sp[-1], sp[0], sp[-1])) {
                --sp;
                GLIMT_NEXT_INSTRUCTION;
            }
            goto binaryArithmetic;
        case OP_subtract:
        threaded_subtract:
            if (bothIntAtoms(sp[-1], sp[0]) && subtractIntAtoms(sp[-1], sp[0], sp[-1])) {
                --sp;
                GLIMT_NEXT_INSTRUCTION;
            }
            goto binaryArithmetic;
        case OP_multiply:
        threaded_multiply:
        case OP_divide:
        threaded_divide:
        binaryArithmetic:
            opcode = pc[-1];
            --sp;
            // Integers whose result is an integer atom need neither the run nor a box.
            if (bothIntAtoms(sp[0], sp[1]) && opcode != OP_divide) {
                int64_t a = atomGetIntptr(sp[0]);
                int64_t b = atomGetIntptr(sp[1]);
                if (opcode != OP_multiply) {
                    int64_t result = opcode == OP_add ? a + b : a - b;
                    if (fitsIntAtom(result)) {
                        sp[0] = intAtom(result);
                        GLIMT_NEXT_INSTRUCTION;
                    }
                } else if (int32_t(a) == a && int32_t(b) == b) {
                    // Within 32 bits the product is exact; a zero product with a negative
                    // factor is -0, a double.
                    int64_t product = a * b;
                    if (int32_t(product) == product && (product != 0 || (a >= 0 && b >= 0))) {
                        sp[0] = intAtom(product);
                        GLIMT_NEXT_INSTRUCTION;
                    }
                }
            }
            if (!tracing && isNumberAtom(sp[0]) && isNumberAtom(sp[1])) {
                // The run moves sp down past the operands it takes: the result goes to the new
                // top.
                Step run = fusedArithmetic(*call, opcode, pc, sp, localsOf(call));
                pc = run.pc;
                sp = run.sp;
                GLIMT_NEXT_INSTRUCTION;
            }
            if (opcode == OP_add)
                sp[0] = add(core, sp[0], sp[1]);
            else if (opcode == OP_subtract)
                sp[0] = subtract(core, sp[0], sp[1]);
            else if (opcode == OP_multiply)
                sp[0] = multiply(core, sp[0], sp[1]);
            else
                sp[0] = divide(core, sp[0], sp[1]);
            GLIMT_NEXT_INSTRUCTION;
        case OP_modulo:
        threaded_modulo:
            opcode = pc[-1];
            --sp;
            sp[0] = modulo(core, sp[0], sp[1]);
            GLIMT_NEXT_INSTRUCTION;
        case OP_negate:
            sp[0] = negate(core, sp[0]);
            GLIMT_NEXT_INSTRUCTION;
        case OP_increment:
        threaded_increment:
            opcode = pc[-1];
            sp[0] = incrementBy(core, sp[0], 1);
            GLIMT_NEXT_INSTRUCTION;
        case OP_decrement:
        threaded_decrement:
            opcode = pc[-1];
            sp[0] = incrementBy(core, sp[0], -1);
            GLIMT_NEXT_INSTRUCTION;
        case OP_inclocal:
        threaded_inclocal: {
            opcode = pc[-1];
            Atom& local = localsOf(call)[readU30(pc)];
            local = incrementBy(core, local, 1);
            GLIMT_NEXT_INSTRUCTION;
        }
        case OP_declocal:
        threaded_declocal: {
            opcode = pc[-1];
            Atom& local = localsOf(call)[readU30(pc)];
            local = incrementBy(core, local, -1);
            GLIMT_NEXT_INSTRUCTION;
        }
        case OP_add_i:
        threaded_add_i:
            --sp;
            sp[0] = addInt(core, sp[0], sp[1]);
            GLIMT_NEXT_INSTRUCTION;
        case OP_subtract_i:
        threaded_subtract_i:
            --sp;
            sp[0] = subtractInt(core, sp[0], sp[1]);
            GLIMT_NEXT_INSTRUCTION;
        case OP_multiply_i:
        threaded_multiply_i:
            opcode = pc[-1];
            --sp;
            sp[0] = multiplyInt(core, sp[0], sp[1]);
            GLIMT_NEXT_INSTRUCTION;
        case OP_negate_i:
            sp[0] = negateInt(core, sp[0]);
            GLIMT_NEXT_INSTRUCTION;
        case OP_increment_i:
        threaded_increment_i:
            sp[0] = incrementIntBy(core, sp[0], 1);
            GLIMT_NEXT_INSTRUCTION;
        case OP_decrement_i:
        threaded_decrement_i:
            sp[0] = incrementIntBy(core, sp[0], -1);
            GLIMT_NEXT_INSTRUCTION;
        case OP_inclocal_i:
        threaded_inclocal_i: {
            opcode = pc[-1];
            Atom& local = localsOf(call)[readU30(pc)];
            local = incrementIntBy(core, local, 1);
            GLIMT_NEXT_INSTRUCTION;
        }
        case OP_declocal_i:
        threaded_declocal_i: {
            opcode = pc[-1];
            Atom& local = localsOf(call)[readU30(pc)];
            local = incrementIntBy(core, local, -1);
            GLIMT_NEXT_INSTRUCTION;
        }

        // Bitwise.
        case OP_lshift:
        threaded_lshift:
        case OP_rshift:
        threaded_rshift:
        case OP_urshift:
        threaded_urshift:
        case OP_bitand:
        threaded_bitand:
        case OP_bitor:
        threaded_bitor:
        case OP_bitxor:
        threaded_bitxor: {
            opcode = pc[-1];
            static constexpr BitOp ops[]
                = { BitOp::ShiftLeft, BitOp::ShiftRight, BitOp::ShiftRightUnsigned, BitOp::And, BitOp::Or, BitOp::Xor };
            --sp;
            // ToInt32 of an integer atom is its low 32 bits.
            if (opcode >= OP_bitand && bothIntAtoms(sp[0], sp[1])) {
                int32_t left = lowInt32(sp[0]);
                int32_t right = lowInt32(sp[1]);
                sp[0] = intAtom(opcode == OP_bitand ? left & right : opcode == OP_bitor ? left | right : left ^ right);
                GLIMT_NEXT_INSTRUCTION;
            }
            sp[0] = bitwise(core, ops[opcode - OP_lshift], sp[0], sp[1]);
            GLIMT_NEXT_INSTRUCTION;
        }
        case OP_bitnot:
            sp[0] = bitNot(core, sp[0]);
            GLIMT_NEXT_INSTRUCTION;

        // Comparison.
        case OP_equals:
        threaded_equals:
            opcode = pc[-1];
            --sp;
            sp[0] = booleanAtom(looselyEqual(core, sp[0], sp[1]));
            GLIMT_NEXT_INSTRUCTION;
        case OP_strictequals:
        threaded_strictequals:
            opcode = pc[-1];
            --sp;
            sp[0] = booleanAtom(strictlyEqual(core, sp[0], sp[1]));
            GLIMT_NEXT_INSTRUCTION;
        case OP_lessthan:
        threaded_lessthan:
            opcode = pc[-1];
            --sp;
            sp[0] = booleanAtom(holds(core, Relation::Less, sp[0], sp[1]));
            GLIMT_NEXT_INSTRUCTION;
        case OP_lessequals:
        threaded_lessequals:
            opcode = pc[-1];
            --sp;
            sp[0] = booleanAtom(holds(core, Relation::LessOrEqual, sp[0], sp[1]));
            GLIMT_NEXT_INSTRUCTION;
        case OP_greaterthan:
        threaded_greaterthan:
            opcode = pc[-1];
            --sp;
            sp[0] = booleanAtom(holds(core, Relation::Greater, sp[0], sp[1]));
            GLIMT_NEXT_INSTRUCTION;
        case OP_greaterequals:
        threaded_greaterequals:
            opcode = pc[-1];
            --sp;
            sp[0] = booleanAtom(holds(core, Relation::GreaterOrEqual, sp[0], sp[1]));
            GLIMT_NEXT_INSTRUCTION;
        case OP_not:
        threaded_not:
            opcode = pc[-1];
            sp[0] = booleanAtom(!truth(core, sp[0]));
            GLIMT_NEXT_INSTRUCTION;

        // Conversions.
        case OP_convert_i:
        threaded_convert_i:
        case OP_coerce_i:
        threaded_coerce_i:
            opcode = pc[-1];
            sp[0] = convertToInt(core, sp[0]);
            GLIMT_NEXT_INSTRUCTION;
        case OP_convert_u:
        case OP_coerce_u:
            sp[0] = convertToUint(core, sp[0]);
            GLIMT_NEXT_INSTRUCTION;
        case OP_convert_d:
        threaded_convert_d:
        case OP_coerce_d:
        threaded_coerce_d:
            opcode = pc[-1];
            sp[0] = convertToNumber(core, sp[0]);
            GLIMT_NEXT_INSTRUCTION;
        case OP_convert_b:
        threaded_convert_b:
        case OP_coerce_b:
        threaded_coerce_b:
            opcode = pc[-1];
            sp[0] = booleanAtom(truth(core, sp[0]));
            GLIMT_NEXT_INSTRUCTION;
        case OP_convert_s:
        threaded_convert_s:
            opcode = pc[-1];
            sp[0] = convertToString(core, sp[0]);
            GLIMT_NEXT_INSTRUCTION;
        case OP_coerce_s:
        threaded_coerce_s:
            opcode = pc[-1];
            sp[0] = coerceToString(core, sp[0]);
            GLIMT_NEXT_INSTRUCTION;
        case OP_convert_o:
            nullCheck(*call, sp[0]);
            GLIMT_NEXT_INSTRUCTION;
        case OP_coerce_o:
            if (sp[0] == undefinedAtom)
                sp[0] = nullObjectAtom;
            GLIMT_NEXT_INSTRUCTION;
        case OP_li8:
        case OP_li16:
        case OP_li32:
        case OP_lf32:
        case OP_lf64:
        case OP_lix8:
        case OP_lix16:
            sp[0] = loadDomainMemory(*call, opcode, sp[0]);
            GLIMT_NEXT_INSTRUCTION;
        case OP_si8:
        case OP_si16:
        case OP_si32:
        case OP_sf32:
        case OP_sf64:
            storeDomainMemory(*call, opcode, sp[-1], sp[0]);
            sp -= 2;
            GLIMT_NEXT_INSTRUCTION;
        case OP_sxi1:
            sp[0] = signExtend(core, sp[0], 1);
            GLIMT_NEXT_INSTRUCTION;
        case OP_sxi8:
            sp[0] = signExtend(core, sp[0], 8);
            GLIMT_NEXT_INSTRUCTION;
        case OP_sxi16:
            sp[0] = signExtend(core, sp[0], 16);
            GLIMT_NEXT_INSTRUCTION;
        case OP_typeof:
            sp[0] = core->typeofAtom(sp[0])->toAtom();
            GLIMT_NEXT_INSTRUCTION;

        // XML text and the default XML namespace.
        case OP_esc_xattr:
            sp[0] = escapeAttributeValue(core, sp[0])->toAtom();
            GLIMT_NEXT_INSTRUCTION;
        case OP_esc_xelem:
            sp[0] = aotToXMLString(call->methodFrame, sp[0])->toAtom();
            GLIMT_NEXT_INSTRUCTION;
        case OP_dxns:
            core->setDefaultXmlNamespace(call->methodFrame, stringConstant(*call, readU30(pc)));
            GLIMT_NEXT_INSTRUCTION;
        case OP_dxnslate:
            core->setDefaultXmlNamespaceLate(call->methodFrame, *sp--);
            GLIMT_NEXT_INSTRUCTION;

        // Slots, by 1-based slot id.
        case OP_getslot:
        threaded_getslot:
            opcode = pc[-1];
            sp[0] = slotHolder(*call, sp[0])->getSlotAtom(readU30(pc) - 1);
            GLIMT_NEXT_INSTRUCTION;
        case OP_setslot:
        threaded_setslot:
            opcode = pc[-1];
            sp -= 2;
            slotHolder(*call, sp[1])->coerceAndSetSlotAtom(readU30(pc) - 1, sp[2]);
            GLIMT_NEXT_INSTRUCTION;
        case OP_getglobalslot:
        threaded_getglobalslot:
            opcode = pc[-1];
            sp[1] = atomToScriptObject(call->globalScope)->getSlotAtom(readU30(pc) - 1);
            ++sp;
            GLIMT_NEXT_INSTRUCTION;
        case OP_setglobalslot:
        threaded_setglobalslot:
            opcode = pc[-1];
            atomToScriptObject(call->globalScope)->coerceAndSetSlotAtom(readU30(pc) - 1, *sp--);
            GLIMT_NEXT_INSTRUCTION;

        // Properties (o = the object below the run-time parts of the name).
        // Names known whole, the common case, go through the instruction's cache here.
        case OP_getproperty:
        threaded_getproperty: {
            const uint8_t* operand = pc;
            if (const PropertySite* known = siteOfType(*call, size_t(operand - 1 - codeStart), sp[0])) {
                Atom quick;
                if (readQuickly(known, sp[0], quick)) {
                    readU30(pc);
                    sp[0] = quick;
                    GLIMT_NEXT_INSTRUCTION;
                }
                // A getter that this loop runs itself: the object is its receiver, and its
                // result takes the object's place.
                if (known->inLoopRecord && known->toplevel == toplevelOf(*call) && callsMayRunInLoop(core, tracing)) {
                    readU30(pc);
                    GLIMT_ENTER_IN_PLACE(known->method, known->inLoopRecord, known->inLoopRecord->constants().entryWork, 0, sp, sp, true);
                }
            }
            // An element by an index (an object below an integer, for a name taken whole at run
            // time): the object's own element read, without the name.
            if (isIntAtom(sp[0]) && isObjectAtom(sp[-1])) {
                uint32_t element;
                const uint8_t* after = operand;
                if (hasRuntimeNameOnly(call->pool, readU30(after)) && isIndexAtom(sp[0], element)) {
                    pc = after;
                    --sp;
                    sp[0] = atomToScriptObject(sp[0])->getUintProperty(element);
                    GLIMT_NEXT_INSTRUCTION;
                }
            }
            const Multiname& name = call->names->multiname(readU30(pc));
            if (!name.isRuntime()) {
                sp[0] = getNamedProperty(*call, operand - 1, name, sp[0]);
                GLIMT_NEXT_INSTRUCTION;
            }
            pc = operand;
            opcode = operand[-1];
            runFamily(&Instructions::propertyInstruction, opcode);
            GLIMT_NEXT_INSTRUCTION;
        }
        case OP_setproperty:
        threaded_setproperty: {
            const uint8_t* operand = pc;
            if (const PropertySite* known = siteOfType(*call, size_t(operand - 1 - codeStart), sp[-1])) {
                if (writeQuickly(known, sp[-1], sp[0])) {
                    readU30(pc);
                    sp -= 2;
                    GLIMT_NEXT_INSTRUCTION;
                }
                // A setter that this loop runs itself, on the object and the value.
                if (known->inLoopRecord && known->toplevel == toplevelOf(*call) && callsMayRunInLoop(core, tracing)) {
                    readU30(pc);
                    GLIMT_ENTER_IN_PLACE(known->method, known->inLoopRecord, known->inLoopRecord->constants().entryWork, 1, sp - 1, sp - 2, false);
                }
            }
            // The write of an element by an index (object, integer, value).
            if (isIntAtom(sp[-1]) && isObjectAtom(sp[-2])) {
                uint32_t element;
                const uint8_t* after = operand;
                if (hasRuntimeNameOnly(call->pool, readU30(after)) && isIndexAtom(sp[-1], element)) {
                    pc = after;
                    sp -= 3;
                    atomToScriptObject(sp[1])->setUintProperty(element, sp[3]);
                    GLIMT_NEXT_INSTRUCTION;
                }
            }
            const Multiname& name = call->names->multiname(readU30(pc));
            if (!name.isRuntime()) {
                setNamedProperty(*call, operand - 1, name, sp[-1], sp[0]);
                sp -= 2;
                GLIMT_NEXT_INSTRUCTION;
            }
            pc = operand;
            opcode = operand[-1];
            runFamily(&Instructions::propertyInstruction, opcode);
            GLIMT_NEXT_INSTRUCTION;
        }
        case OP_deleteproperty:
        case OP_getdescendants:
        case OP_checkfilter: {
            runFamily(&Instructions::propertyInstruction, opcode);
            GLIMT_NEXT_INSTRUCTION;
        }

        // Lookups through the scopes.
        case OP_findpropstrict:
        threaded_findpropstrict:
        case OP_findproperty:
        threaded_findproperty: {
            const uint8_t* at = pc - 1;
            uint32_t index = readU30(pc);
            // A script the cache kept answers before the name is even read (only a name known
            // whole has a cache).
            if (ScriptObject* global = cachedScriptGlobal(*call, size_t(at - codeStart))) {
                sp[1] = global->ScriptObject::toAtom();
                ++sp;
                GLIMT_NEXT_INSTRUCTION;
            }
            opcode = *at;
            const Multiname& constant = call->names->multiname(index);
            bool strict = opcode == OP_findpropstrict;
            if (!constant.isRuntime()) {
                sp[1] = findNamedProperty(*call, at, constant, strict, call->scopes, call->scopeDepth, call->withBase);
                ++sp;
                GLIMT_NEXT_INSTRUCTION;
            }
            Multiname name;
            sp = operandName(*call, index, name, sp);
            MethodEnv* env = call->env;
            sp[1] = findProperty(env, env->scope(), call->scopes, call->scopeDepth, &name, strict, call->withBase);
            ++sp;
            GLIMT_NEXT_INSTRUCTION;
        }
        case OP_getlex:
        threaded_getlex: {
            opcode = pc[-1];
            const uint8_t* at = pc - 1;
            const Multiname& name = call->names->multiname(readU30(pc));
            Atom object = findNamedProperty(*call, at, name, true, call->scopes, call->scopeDepth, call->withBase);
            sp[1] = getNamedProperty(*call, at, name, object);
            ++sp;
            GLIMT_NEXT_INSTRUCTION;
        }
        case OP_finddef: {
            // FIXME: the block environment's definition cache once it exists.
            Multiname name;
            name = call->names->multiname(readU30(pc));
            sp[1] = findDefinition(call->env, &name)->toAtom();
            ++sp;
            GLIMT_NEXT_INSTRUCTION;
        }

        // Enumeration: an index operand is an integer or a double truncated toward zero.
        case OP_hasnext2:
        case OP_hasnext:
        case OP_nextname:
        case OP_nextvalue: {
            runFamily(&Instructions::enumerationInstruction, opcode);
            GLIMT_NEXT_INSTRUCTION;
        }

        // Object creation.
        case OP_newfunction:
        case OP_newclass:
        case OP_newactivation:
        case OP_newcatch:
        case OP_newobject:
        case OP_newarray:
        case OP_initproperty: {
            runFamily(&Instructions::creationInstruction, opcode);
            GLIMT_NEXT_INSTRUCTION;
        }

        // Reads and writes of the base class's properties on the receiver, and the in operator.
        case OP_getsuper:
        case OP_setsuper:
        case OP_in: {
            runFamily(&Instructions::superInstruction, opcode);
            GLIMT_NEXT_INSTRUCTION;
        }

        // Calls of properties: the receiver, the run-time parts of the name, argc arguments.
        // The vector passed on starts right below the arguments; the result takes the
        // receiver's place. Calls by dispatch id and by method index run outside the loop.
        case OP_callproperty:
        threaded_callproperty:
        case OP_callproplex:
        threaded_callproplex:
        case OP_callpropvoid:
        threaded_callpropvoid: {
            opcode = pc[-1];
            const uint8_t* at = pc - 1;
            {
                // The quick path: the site knows the receiver's type and holds a method that
                // this loop runs itself; the name is not even read. A call site keeps a record
                // only for a method binding (below), and learning another type drops it.
                const uint8_t* after = pc;
                readU30(after);
                auto argc = int32_t(readU30(after));
                Atom* argv = sp - argc;
                const PropertySite* known = knownSite(*call, size_t(at - codeStart), argv[0]);
                if (known && known->inLoopRecord && callsMayRunInLoop(core, tracing)) {
                    bool pushes = opcode != OP_callpropvoid;
                    pc = after;
                    GLIMT_ENTER_IN_PLACE(known->method, known->inLoopRecord, known->inLoopEntryWork, argc, argv, pushes ? argv : argv - 1, pushes);
                }
            }
            PropertyCall c;
            pc = decodePropertyCall(*call, pc, sp, c);
            Atom receiver = *c.receiverAt;
            PropertySite* site = c.constantName ? siteForValue(*call, at, receiver, c.name()) : nullptr;
            Atom result;
            if (site && site->binding.kind() == BindingKind::Method && site->method) {
                c.argv[0] = receiver;
                MethodEnv* callee = site->method;
                InterpretedMethod* record = site->inLoopRecord;
                if (!record) [[unlikely]] {
                    record = site->inLoopRecord = inLoopRecord(callee, c.argc);
                    if (record)
                        site->inLoopEntryWork = siteEntryWork(record->constants(), c.argc, site->provenIntArguments);
                }
                if (record && callsMayRunInLoop(core, tracing)) {
                    bool pushes = opcode != OP_callpropvoid;
                    GLIMT_ENTER_IN_PLACE(callee, record, site->inLoopEntryWork, c.argc, c.argv,
                        pushes ? c.receiverAt : c.receiverAt - 1, pushes);
                }
                result = invokeMethod(*call, callee, c.argc, c.argv);
            } else {
                result = callPropertyBySite(*call, site, opcode, c, receiver);
            }
            sp = c.receiverAt;
            if (opcode == OP_callpropvoid)
                --sp;
            else
                sp[0] = result;
            GLIMT_NEXT_INSTRUCTION;
        }
        // Calls by dispatch id and by method index: the receiver and argc arguments; the result
        // takes the receiver's place.
        case OP_callmethod:
        case OP_callstatic: {
            uint32_t index = readU30(pc);
            auto argc = int32_t(readU30(pc));
            Atom* argv = sp - argc;
            MethodEnv* callee = opcode == OP_callmethod ? methodById(*call, index - 1, argv[0])
                                                        : staticMethod(*call, index, argv);
            if (!callee)
                notImplemented(*call, opcode);
            if (enterIfInLoop(callee, argc, argv, argv, true))
                goto enterCall;
            sp = argv;
            sp[0] = invokeMethod(*call, callee, argc, argv);
            GLIMT_NEXT_INSTRUCTION;
        }
        // The base class's method on the receiver, by a name with its run-time parts.
        case OP_callsuper:
        case OP_callsupervoid: {
            PropertyCall c;
            pc = decodePropertyCall(*call, pc, sp, c);
            c.argv[0] = superReceiver(*call, *c.receiverAt);
            bool pushes = opcode == OP_callsuper;
            Atom* resultAt = pushes ? c.receiverAt : c.receiverAt - 1;
            MethodEnv* env = call->env;
            MethodEnv* callee = superMethodEnv(env, &c.name());
            if (callee && enterIfInLoop(callee, c.argc, c.argv, resultAt, pushes))
                goto enterCall;
            Atom result = callee ? invokeMethod(*call, callee, c.argc, c.argv) : callSuper(env, &c.name(), c.argc, c.argv);
            sp = resultAt;
            if (pushes)
                sp[0] = result;
            GLIMT_NEXT_INSTRUCTION;
        }
        // The base class's initializer on the receiver: receiver and arguments are consumed.
        case OP_constructsuper: {
            auto argc = int32_t(readU30(pc));
            Atom* argv = sp - argc;
            argv[0] = superReceiver(*call, argv[0]);
            VTable* vtable = call->env->vtable();
            MethodEnv* init = vtable && vtable->base() ? vtable->base()->init() : nullptr;
            if (!init)
                notImplemented(*call, opcode);
            if (isRootConstructorDoingNothing(*call, init, argc)) {
                sp = argv - 1;
                GLIMT_NEXT_INSTRUCTION;
            }
            if (enterIfInLoop(init, argc, argv, argv - 1, false))
                goto enterCall;
            init->invoke(argc, argv);
            sp = argv - 1;
            GLIMT_NEXT_INSTRUCTION;
        }
        // Constructions of a property (the receiver, the run-time parts of the name, argc
        // arguments) and of a value (the constructor and argc arguments): the new object
        // takes the receiver's or the constructor's place.
        case OP_constructprop: {
            const uint8_t* at = pc - 1;
            PropertyCall c;
            pc = decodePropertyCall(*call, pc, sp, c);
            c.argv[0] = *c.receiverAt;
            ScriptObject* constructor = constructorOfProperty(*call, at, c);
            if (constructInLoop(constructor, c.argc, c.argv, c.receiverAt))
                goto enterCall;
            Atom result = constructor->construct(c.argc, c.argv);
            sp = c.receiverAt;
            sp[0] = result;
            GLIMT_NEXT_INSTRUCTION;
        }
        case OP_construct: {
            auto argc = int32_t(readU30(pc));
            Atom* args = sp - argc;
            if (!isObjectAtom(args[0]))
                toplevelOf(*call)->throwTypeError(kConstructOfNonFunctionError);
            ScriptObject* constructor = atomToScriptObject(args[0]);
            if (constructInLoop(constructor, argc, args, args))
                goto enterCall;
            sp = args;
            sp[0] = constructor->construct(argc, args);
            GLIMT_NEXT_INSTRUCTION;
        }

        // Types.
        case OP_coerce:
        case OP_astypelate:
        case OP_istypelate:
        case OP_instanceof:
        case OP_astype:
        case OP_istype: {
            runFamily(&Instructions::typeInstruction, opcode);
            GLIMT_NEXT_INSTRUCTION;
        }

        // Calls of values: the function, the receiver or placeholder, then argc arguments; the
        // result takes the function's place.
        case OP_call: {
            auto argc = int32_t(readU30(pc));
            Atom* args = sp - argc;
            ScriptObject* function = functionOf(*call, args[-1]);
            Atom receiver = args[0];
            Atom result;
            if (MethodEnv* callee = function->plainCallTarget(receiver)) {
                args[0] = receiver;
                if (enterIfInLoop(callee, argc, args, args - 1, true))
                    goto enterCall;
                result = invokeMethod(*call, callee, argc, args);
            } else {
                result = function->call(argc, args);
            }
            sp = args - 1;
            sp[0] = result;
            GLIMT_NEXT_INSTRUCTION;
        }
        case OP_applytype: {
            runFamily(&Instructions::valueCallInstruction, opcode);
            GLIMT_NEXT_INSTRUCTION;
        }

        default:
            notImplemented(*call, opcode);
        }
    }
    // A traced call's jump: back to the instruction, which the loop's head shows and runs.
tracedInstruction:
    --pc;
    goto nextInstruction;

    // The entry of a call the loop runs itself (see entry above).
enterCall: {
    InlineFrame* frame = enterInLoop(*call, entry.callee, entry.record, entry.work, entry.argc, entry.argv);
    frame->caller = call;
    frame->callerPc = pc;
    frame->callerSp = entry.resultAt;
    frame->storesResult = entry.storesResult;
    call = &frame->call;
    rootCall.innermost = call;
    loadCall();
    pc = codeStart;
    sp = call->stackBase - 1;
    // A callee with handlers needs the exception frame first.
    if (call->hasHandlers && !rootCall.armed) [[unlikely]]
        goto armForHandlers;
    GLIMT_NEXT_INSTRUCTION;
}

    // The end of a call: the loop's first call returns; one the loop runs itself is left as
    // interpretMethod leaves a call, and its caller goes on after the call instruction.
returnFromCall:
    if (!call->inlineFrame)
        return returned;
    {
        InlineFrame* frame = call->inlineFrame;
        if (frame->node)
            leaveCallStack(frame->node);
        // An error of the coercion comes from the caller's call instruction, as it does from a
        // call through the invoker: the callee's handlers do not see it.
        rootCall.innermost = frame->caller;
        returned = coerceResult(*call, returned);
        core->setCurrentMethodFrame(frame->methodFrame.next);
        call = frame->caller;
        pc = frame->callerPc;
        sp = frame->callerSp;
        bool storesResult = frame->storesResult;
        if (!frame->scratchTop) [[likely]]
            core->interpreterStack().top = reinterpret_cast<char*>(frame);
        else
            core->gc()->scratchReleaseTo({ core->gc(), frame->scratchTop });
        loadCall();
        if (storesResult)
            *sp = returned;
        GLIMT_NEXT_INSTRUCTION;
    }

    // A call entered in place whose handlers need the exception frame: the loop returns, to be
    // entered again inside it at the call's first instruction.
armForHandlers:
    rootCall.pendingArming = call;
    return undefinedAtom;
}

#undef GLIMT_NEXT_INSTRUCTION
#undef GLIMT_ENTER_IN_PLACE

// Calls in place run untraced (callsMayRunInLoop), so the call the loop starts in decides.
Atom dispatch(Call& rootCall, Call* start, int32_t resumeAt)
{
    return start->tracing ? dispatchLoop<true>(rootCall, start, resumeAt) : dispatchLoop<false>(rootCall, start, resumeAt);
}

// Runs the body; a method with handlers runs it inside its exception frame, and each caught
// exception re-enters the loop at its handler with the frame armed again. So does a method
// that calls in place a method with handlers, from the first instruction of that call on.
Atom executeWithHandlers(Call& root, Call* start);

[[gnu::always_inline]] inline Atom execute(Call& call)
{
    if (call.body->handlerCount == 0) {
        Atom result = dispatch(call, &call, -1);
        if (!call.pendingArming) [[likely]]
            return result;
        return executeWithHandlers(call, call.pendingArming);
    }
    return executeWithHandlers(call, &call);
}

// What a landing in a call puts back: the call's method frame, the core's call-stack top
// while it runs, and the tops of the scratch area and of the interpreter's stack area right
// after its frame.
struct CallState {
    MethodFrame* methodFrame;
    CallStackNode* callStack;
    char* scratchTop;
    char* interpreterTop;
};

// The state of the call: for the root call (no inline frame) the state given, which is the
// one before its first call in place; for a call in place its own. Each area's top is the end
// of the innermost frame of this call or its callers in place that lies in it.
CallState stateOfCall(Call& call, const CallState& root)
{
    InlineFrame* frame = call.inlineFrame;
    if (!frame)
        return root;
    CallState state { call.methodFrame, nullptr, nullptr, nullptr };
    for (InlineFrame* at = frame; at; at = at->caller->inlineFrame) {
        char* end = reinterpret_cast<char*>(at) + at->call.inlineFrameBytes;
        if (!state.callStack && at->node)
            state.callStack = at->node;
        if (at->scratchTop && !state.scratchTop)
            state.scratchTop = end;
        else if (!at->scratchTop && !state.interpreterTop)
            state.interpreterTop = end;
    }
    if (!state.callStack)
        state.callStack = root.callStack;
    if (!state.scratchTop)
        state.scratchTop = root.scratchTop;
    if (!state.interpreterTop)
        state.interpreterTop = root.interpreterTop;
    return state;
}

// The root call's state when the calls from start outward (in place, up to the root) run:
// taken before the outermost call in place, whose frame remembers it.
CallState rootState(Call& root, Call* start)
{
    AvmCore* core = root.core;
    grumel::GC::ScratchMark top;
    core->gc()->scratchAlloc(0, top);
    CallState state { root.methodFrame, core->callStackTop(), top.top, core->interpreterStack().top };
    for (Call* at = start; at->inlineFrame; at = at->inlineFrame->caller) {
        InlineFrame* frame = at->inlineFrame;
        if (frame->scratchTop)
            state.scratchTop = frame->scratchTop;
        else
            state.interpreterTop = reinterpret_cast<char*>(frame);
        if (frame->node)
            state.callStack = frame->node->next;
    }
    return state;
}

Atom executeWithHandlers(Call& root, Call* start)
{
    AvmCore* core = root.core;
    root.armed = true;
    root.pendingArming = nullptr;
    // A landing that no running call handles, and the end of the root call, put back the root
    // call's state: the frame may be armed inside calls in place that it outlives.
    const CallState rootLevel = rootState(root, start);
    ExceptionFrame frame;
    Call* volatile resumeCall = start;
    volatile int32_t resumeAt = -1;
    for (;;) {
        frame.beginTry(core, ExceptionFrame::ScriptHandlers);
        frame.restoreOnLanding(
            rootLevel.methodFrame, rootLevel.callStack, rootLevel.scratchTop, rootLevel.interpreterTop);
        if (!setjmp(frame.jumpBuffer)) {
            Atom result = dispatch(root, resumeCall, resumeAt);
            frame.endTry();
            return result;
        }
        // The innermost running call with a handler for the exception, read before the landing
        // releases the frames of the calls in place.
        Exception* exception = core->pendingException();
        Call* landing = nullptr;
        int32_t target = -1;
        for (Call* at = root.innermost; at; at = at->inlineFrame ? at->inlineFrame->caller : nullptr) {
            if (at->body->handlerCount == 0)
                continue;
            target = findHandlerTarget(*at, int32_t(at->expcAt - at->body->code), exception);
            if (target >= 0) {
                landing = at;
                break;
            }
        }
        if (!landing) {
            frame.beginCatch();
            core->throwException(exception);
        }
        CallState state = stateOfCall(*landing, rootLevel);
        frame.beginCatchInside(state.methodFrame, state.callStack, state.scratchTop, state.interpreterTop);
        for (uint32_t i = 0; i < landing->body->maxScopeDepth; ++i)
            landing->scopes[i] = nullObjectAtom;
        landing->stackBase[0] = exception->atom;
        resumeCall = landing;
        resumeAt = target;
    }
}

} // namespace

Atom interpretMethod(AvmCore* core, MethodEnv* env, int32_t argc, Atom* argv)
{
    MethodInfo* method = env->method();
    const bool tracing = core->verboseFlags() & AvmCore::VerboseInterp;
    if (tracing)
        traceEntry(core, method);
    core->checkStackForToplevel(env->toplevel());

    InterpretedMethod* record = InterpretedMethod::of(method);
    ExecutionHooks* hooks = ExecutionManager::activeHooks(core);
    if (record->constants().core != core) [[unlikely]]
        setCallConstants(core, method, record);

    const MethodBody& body = record->body();
    size_t atomCount = body.frameAtoms;
    size_t frameBytes = atomCount * sizeof(Atom);

    // The call's record, then its atoms (localsOf), in one block.
    grumel::GC::ScratchMark scratchMark {};
    bool inScratch = frameBytes > kLargestStackFrame;
    // A frame on the machine stack has room for an unboxed double per local after its atoms,
    // unless the debugger, the sampler or the trace may read its locals.
    size_t doubleBytes = body.localCount * sizeof(double);
    bool unboxedLocals = frameBytes + doubleBytes <= kLargestStackFrame && !hooks && !tracing;
    size_t allocatedBytes = sizeof(Call) + frameBytes + (unboxedLocals ? doubleBytes : 0);
    void* block = inScratch ? core->gc()->scratchAlloc(allocatedBytes, scratchMark) : alloca(allocatedBytes);
    Call& call = *new (block) Call;
    beginCall(call, env, record, hooks, tracing, nullptr);
    // A debugger may change a local, so a proven result is coerced under one all the same.
    if (hooks) [[unlikely]]
        call.resultCoercion = record->resultCoercion();
    call.expcAt = call.body->code;
    call.armed = false;
    call.pendingArming = nullptr;
    Atom* frame = localsOf(&call);
    placeFrame(call, unboxedLocals);

    MethodFrame methodFrame;
    linkMethodFrame(call, methodFrame, false);

    // While a debugger or a sampler is attached the call has an entry on the core's call
    // stack, which stack traces and samples read. The entry lives in raw storage: an
    // exception leaving the call jumps over it, and the exception frame it lands in restores
    // the core's top entry.
    alignas(CallStackNode) unsigned char nodeStorage[sizeof(CallStackNode)];
    CallStackNode* node = (core->debugger() || hooks) ? enterCallStack(nodeStorage, core, env, method) : nullptr;

    fillFrameQuickly(call, env, argc, argv, true, false);
    if (hooks) [[unlikely]]
        hooks->enterMethod(env, node, frame, body.localCount);

    // A frame in the scratch area goes back on return below; when an exception leaves the
    // call, the landing of an outer exception frame releases it.
    Atom result = execute(call);
    if (hooks) [[unlikely]]
        hooks->exitMethod(node);
    else if (node)
        leaveCallStack(node);
    result = coerceResult(call, result);
    if (tracing)
        traceExit(core, method);
    core->setCurrentMethodFrame(methodFrame.next);
    if (inScratch)
        core->gc()->scratchReleaseTo(scratchMark);
    return result;
}

Atom interpretMethod(MethodEnv* env, int32_t argc, Atom* argv)
{
    Toplevel* toplevel = env->toplevel();
    return interpretMethod(toplevel ? toplevel->core() : AvmCore::getActiveCore(), env, argc, argv);
}

} // namespace pondrak
