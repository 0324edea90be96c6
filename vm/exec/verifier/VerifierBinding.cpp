// Early binding: where the verifier knows the type of a receiver or of the scope entries it
// resolves names now and hands the writers a slot access, a call by dispatch id, a scope-object
// access or a conversion in place of the lookup by name.

#include "vm/exec/OpcodeInfo.h"
#include "vm/exec/verifier/Verifier.h"

namespace pondrak {

namespace {

// A name with one of these flags set is left to the run-time lookup by emitFindProperty, because
// part of it comes from the stack or it names an attribute.
constexpr uint32_t kRuntimeOrAttribute = kMultinameAttribute | kMultinameRuntimeName | kMultinameRuntimeNamespace;

// Reads and conversions treat var and const slots alike. Whether a const slot may be written is
// decided separately in emitSetProperty.
bool isSlot(VerifierBinding binding)
{
    return binding.kind == kBindVar || binding.kind == kBindConst;
}

bool hasGetter(VerifierBinding binding)
{
    return binding.kind == kBindGet || binding.kind == kBindGetSet;
}

bool hasSetter(VerifierBinding binding)
{
    return binding.kind == kBindSet || binding.kind == kBindGetSet;
}

} // namespace

// Narrows the receiver, given by its frame index, to the base class of the declaring traits and
// returns that base. A method whose declaring traits have no base fails verification here.
Traits* Verifier::superType(int32_t receiverIndex)
{
    Traits* base = m_env.declaringBase();
    if (!base)
        fail(kIllegalSuperError, m_env.methodName());
    coerce(receiverIndex, base);
    return base;
}

// Gives the type that reading the binding yields: the declared type of a slot or the return type
// of a getter. Null means nothing more precise is known, which covers methods, setters without a
// getter, absent bindings and an untyped receiver.
Traits* Verifier::bindingType(Traits* type, VerifierBinding binding)
{
    if (!type)
        return nullptr;
    if (isSlot(binding))
        return m_env.slotType(type, static_cast<int32_t>(binding.index));
    if (hasGetter(binding)) {
        MethodInfo* getter = m_env.methodAt(type, binding.index);
        return getter ? m_env.signatureOf(getter).returnType : nullptr;
    }
    return nullptr;
}

// With 3 parameters of which 1 is optional, required is 2, so 2 or 3 arguments pass, 1 fails, and
// 4 pass only when the signature takes extra arguments.
bool Verifier::acceptsArgumentCount(const VerifierSignature& signature, uint32_t argc) const
{
    int64_t required = int64_t(signature.paramCount) - signature.optionalCount;
    return argc >= required && (signature.acceptsExtraArguments || argc <= uint32_t(signature.paramCount));
}

// Coerces the receiver and the argc values above it to the callee's parameter types, in place on
// the frame. The stack must end with the receiver followed directly by the arguments, with no
// runtime name parts between them. A count the signature rejects fails verification, so a caller
// that wants a fallback has to test the count first, as emitCallMethodBinding does.
void Verifier::coerceCallArguments(MethodInfo* callee, uint32_t argc)
{
    const VerifierSignature& signature = m_env.signatureOf(callee);
    if (!acceptsArgumentCount(signature, argc)) {
        fail(kArgumentCountError, m_env.nameOf(callee),
            std::to_string(signature.paramCount - signature.optionalCount), std::to_string(argc));
    }
    // With the stack top at frame index 9 and argc 2, the receiver is at 7 and the arguments at 8
    // and 9.
    int32_t receiver = m_state->stackTopIndex() - static_cast<int32_t>(argc);
    for (uint32_t k = 1; k <= argc; ++k) {
        // Arguments beyond the declared parameters have no entry in paramTypes, so they are
        // coerced to null, the any type, and the array is not read past its end.
        Traits* type = k <= uint32_t(signature.paramCount) ? signature.paramTypes[k] : nullptr;
        coerce(receiver + static_cast<int32_t>(k), type);
    }
    coerce(receiver, signature.paramTypes ? signature.paramTypes[0] : nullptr);
}

void Verifier::requireSlotAccess(Traits* type)
{
    if (!type || !m_env.allowsSlotAccess(type))
        fail(kIllegalEarlyBindingError, m_env.typeName(type));
}

// Takes a zero-based slot and returns its type, failing when it is out of range. The parameter is
// 64 bits wide so that the range is checked before the value is narrowed. A type with 3 slots
// accepts 0 to 2; slot 3 fails with 4 and 3 in the message, since the message counts from one. An
// unknown type has no slots and fails for any value.
Traits* Verifier::slotType(Traits* type, int64_t slot)
{
    int32_t count = type ? m_env.slotCount(type) : 0;
    if (slot < 0 || slot >= count)
        fail(kSlotExceedsCountError, std::to_string(slot + 1), std::to_string(count), m_env.typeName(type));
    return m_env.slotType(type, static_cast<int32_t>(slot));
}

// The global object is the outermost scope: entry 0 of the declaring chain when that chain has
// entries, otherwise the first scope this body has pushed. With neither there is no global scope
// to type, and verification fails.
Traits* Verifier::globalScopeType(bool* notNull)
{
    const VerifierScopeChain* chain = m_env.declaringScope();
    if (chain && chain->size > 0) {
        *notNull = true;
        return chain->entryType(0);
    }
    // A scope pushed by this body keeps the null state proved for it, whereas an entry of the
    // declaring chain is taken as non-null.
    if (m_state->scopeDepth > 0) {
        *notNull = m_state->scopeValue(0).notNull;
        return m_state->scopeValue(0).traits;
    }
    fail(kScopeObjectOutOfBoundsError, "0");
}

// Gives the element type of an indexed vector access, or null when the access can't be proved to
// be one. The callers then carry on without an element type, so null is not an error.
Traits* Verifier::typedVectorElement(Traits* receiverType, const VerifierMultiname& name, Traits* indexType)
{
    const VerifierBuiltinTypes& t = m_types;
    if (!receiverType)
        return nullptr;
    bool numericVector
        = receiverType == t.vectorIntType || receiverType == t.vectorUintType || receiverType == t.vectorNumberType;
    // The three numeric vectors are matched by identity, but an object vector is any subtype of
    // the object vector type, and it counts only when the method's code takes typed reads from
    // such vectors.
    bool objectVector = !numericVector && t.vectorObjectType && m_env.readsTypedObjectVectors()
        && m_env.isSubtypeOf(receiverType, t.vectorObjectType);
    if (!numericVector && !objectVector)
        return nullptr;
    // An index arrives as a runtime name on the stack, so a name fixed in the pool can't be an
    // element access. Attribute names and names without the public namespace are excluded too.
    if (!(name.flags & kMultinameRuntimeName) || (name.flags & kMultinameAttribute) || !name.isPublicNamespace)
        return nullptr;
    if (!isNumericType(indexType))
        return nullptr;
    if (receiverType == t.vectorIntType)
        return t.intType;
    if (receiverType == t.vectorUintType)
        return t.uintType;
    if (receiverType == t.vectorNumberType)
        return t.numberType;
    return m_env.vectorElementType(receiverType);
}

// Resolves the scope object that holds a name, trying in turn the scopes pushed by this body, the
// declaring chain and the global definitions, and falls back to a search at run time. Innermost
// scopes come first so that an inner definition shadows an outer one. In each case the writers get
// the instruction before the frame state is changed, so they see the stack as it was on entry.
void Verifier::emitFindProperty(const uint8_t* pc, uint8_t opcode, uint32_t index)
{
    FrameState* s = m_state;
    VerifierMultiname name = m_env.multiname(index);
    const VerifierScopeChain* chain = m_env.declaringScope();
    bool chainEmpty = !chain || chain->size == 0;
    bool complete = name.hasName && name.hasNamespace && !(name.flags & kRuntimeOrAttribute);
    bool blockedByWith = false;
    if (complete) {
        // With no declaring chain, local scope 0 is the global object. It is left out of this
        // search and handled by the global definition lookup below.
        int32_t lowest = chainEmpty ? 1 : 0;
        for (int32_t i = s->scopeDepth - 1; i >= lowest; --i) {
            const FrameEntry scope = s->scopeValue(i);
            // A with-scope can hold properties its static type doesn't show, so nothing at or
            // beyond it can be bound early. The test comes before the binding lookup, so even a
            // binding on the with object's own type is not used.
            if (scope.isWith) {
                blockedByWith = true;
                break;
            }
            if (scope.traits && m_env.binding(scope.traits, index).kind != kBindNone) {
                m_writer->emitOp1(s, pc, OP_getscopeobject, static_cast<uint32_t>(i), nullptr);
                // Pushing the scope entry itself keeps its proved type and null state for the
                // instructions that follow.
                s->push(scope);
                return;
            }
        }
        // Entry 0 of the chain is the global object and is skipped, as in the local search. After
        // a with-scope the start value 0 keeps the loop from running at all.
        for (int32_t i = chain && !blockedByWith ? chain->size - 1 : 0; i >= 1; --i) {
            if (chain->isWith(i)) {
                blockedByWith = true;
                break;
            }
            Traits* type = chain->entryType(i);
            if (type && m_env.binding(type, index).kind != kBindNone) {
                m_writer->emitOp1(s, pc, OP_getouterscope, static_cast<uint32_t>(i), type);
                s->push(type, true);
                return;
            }
        }
    }
    if (complete && !blockedByWith) {
        VerifierGlobalDefinition definition = m_env.findGlobalDefinition(index);
        // An unknown or ambiguous name still needs a run-time search, but no typed scope visible
        // here binds it, so the global form of the instruction is emitted. The strict form is kept
        // for findpropstrict.
        if (!definition.found) {
            uint8_t global = opcode == OP_findpropstrict ? OP_findpropglobalstrict : OP_findpropglobal;
            m_writer->emitOp1(s, pc, global, index, m_types.objectType);
            s->push(m_types.objectType, true);
            return;
        }
        if (!definition.globalType)
            fail(kCorruptAbcError);
        // When this method is the initializer of the defining script, the global object is already
        // on its scope stack or in entry 0 of its chain, so it is fetched from there and not
        // through finddef.
        if (!definition.definedByThisMethod)
            m_writer->emitOp1(s, pc, OP_finddef, index, definition.globalType);
        else if (chainEmpty)
            m_writer->emit(s, pc, OP_getglobalscope, definition.globalType);
        else
            m_writer->emitOp1(s, pc, OP_getouterscope, 0, definition.globalType);
        s->push(definition.globalType, true);
        return;
    }
    // The general lookup consumes the name parts that lie on the stack and leaves one object.
    // There is no receiver below those parts.
    int32_t parts = runtimeParts(name);
    checkRuntimeNameParts(name, parts + 1);
    m_writer->emitOp1(s, pc, opcode, index, m_types.objectType);
    s->popPush(parts, m_types.objectType, true);
}

// Emits a property read that consumes n values, the receiver and any runtime name parts above it,
// and leaves one result. Slots become getslot; getters and unresolved names stay getproperty, but
// with the best result type that could be proved.
void Verifier::emitGetProperty(const uint8_t* pc, uint32_t index, int32_t n)
{
    FrameState* s = m_state;
    VerifierMultiname name = m_env.multiname(index);
    // With the stack top at frame index 6 and n equal to 2, the receiver is at 5 and a runtime
    // name part at 6.
    int32_t receiver = s->stackTopIndex() - n + 1;
    Traits* type = s->value(receiver).traits;
    VerifierBinding binding = type ? m_env.binding(type, index) : VerifierBinding { kBindNone, 0 };
    Traits* result = bindingType(type, binding);
    nullCheck(receiver);
    if (isSlot(binding)) {
        m_writer->emitOp1(s, pc, OP_getslot, binding.index, result);
        // The global Math and Number class objects always exist; other slots may hold null.
        std::string local = m_env.localName(index);
        bool notNull = m_env.belongsToBuiltinPool(type) && (local == "Math" || local == "Number");
        s->popPush(n, result, notNull);
        return;
    }
    if (hasGetter(binding)) {
        // A getter takes no arguments, so this coerces just the receiver.
        if (MethodInfo* getter = m_env.methodAt(type, binding.index))
            coerceCallArguments(getter, 0);
    }
    // For an indexed read the index is the runtime name on top of the stack.
    if (!result)
        result = typedVectorElement(type, name, s->stackTop().traits);
    m_writer->emitOp2(s, pc, OP_getproperty, index, static_cast<uint32_t>(n), result);
    s->popPush(n, result, isValueType(result));
}

// Emits a property write and removes the receiver, any runtime name parts and the value. It
// prefers a setter, then a direct slot store, then the store by name.
void Verifier::emitSetProperty(const uint8_t* pc, uint8_t opcode, uint32_t index)
{
    FrameState* s = m_state;
    VerifierMultiname name = m_env.multiname(index);
    // The 2 stands for the receiver and the value. With one runtime part n is 3, so a stack top at
    // frame index 8 puts the receiver at 6.
    int32_t n = 2 + runtimeParts(name);
    int32_t receiver = s->stackTopIndex() - n + 1;
    Traits* type = s->value(receiver).traits;
    Traits* declarer = nullptr;
    VerifierBinding binding { kBindNone, 0 };
    if (type) {
        // The declaring type matters only to initproperty, which may write a const slot when the
        // verified method initialises that type.
        binding = opcode == OP_initproperty ? m_env.bindingWithDeclarer(type, index, &declarer)
                                            : m_env.binding(type, index);
    }
    Traits* slot = bindingType(type, binding);
    nullCheck(receiver);
    // An accessor's getter sits at the binding's dispatch id and its setter at the next one.
    MethodInfo* setter = hasSetter(binding) ? m_env.methodAt(type, binding.index + 1) : nullptr;
    if (setter) {
        coerceCallArguments(setter, 1);
        m_writer->emitOp2(s, pc, opcode, index, static_cast<uint32_t>(n), m_env.signatureOf(setter).returnType);
    } else if (binding.kind == kBindVar
        || (binding.kind == kBindConst && opcode == OP_initproperty && declarer
            && m_env.initializerOfDeclarer(declarer))) {
        coerce(s->stackTopIndex(), slot);
        // The second operand of setslot is the receiver's frame index, not the count of consumed
        // values that setproperty and initproperty carry.
        m_writer->emitOp2(s, pc, OP_setslot, binding.index, static_cast<uint32_t>(receiver), slot);
    } else {
        const VerifierBuiltinTypes& t = m_types;
        bool numericVector
            = type && (type == t.vectorIntType || type == t.vectorUintType || type == t.vectorNumberType);
        if (numericVector) {
            // The value is on top of the stack and the index just below it, at peek(2). Coercing
            // the value here gives the writers an operand already of the vector's element type.
            Traits* element = typedVectorElement(type, name, s->peek(2).traits);
            if (element)
                coerce(s->stackTopIndex(), element);
        }
        m_writer->emitOp2(s, pc, opcode, index, static_cast<uint32_t>(n), slot);
    }
    s->pop(n);
}

// Looks on the Math class object and on String for a method of the same name with a leading
// underscore, such as _abs for abs, and returns it when the arguments on the stack suit it.
// Otherwise the given method comes back unchanged, so the caller detects a variant by comparing
// the two.
MethodInfo* Verifier::specialVariant(Traits* type, uint32_t multinameIndex, uint32_t argc, MethodInfo* method)
{
    const VerifierBuiltinTypes& t = m_types;
    if (type != t.mathStaticType && type != t.stringType)
        return method;
    std::string variantName = "_" + m_env.localName(multinameIndex);
    VerifierBinding variantBinding = m_env.bindingByName(type, variantName.c_str());
    if (variantBinding.kind != kBindMethod)
        return method;
    MethodInfo* variant = m_env.methodAt(type, variantBinding.index);
    if (!variant)
        return method;
    const VerifierSignature& signature = m_env.signatureOf(variant);
    int32_t firstArgument = m_state->stackTopIndex() - static_cast<int32_t>(argc) + 1;
    if (type == t.mathStaticType) {
        // Math variants need exactly as many arguments as parameters, each of a numeric type;
        // coerceCallArguments later converts between the numeric types.
        if (uint32_t(signature.paramCount) != argc)
            return method;
        for (uint32_t k = 0; k < argc; ++k) {
            if (!isNumericType(m_state->value(firstArgument + static_cast<int32_t>(k)).traits))
                return method;
        }
        return variant;
    }
    if (!acceptsArgumentCount(signature, argc))
        return method;
    for (uint32_t k = 0; k < argc; ++k) {
        Traits* parameter = k + 1 <= uint32_t(signature.paramCount) ? signature.paramTypes[k + 1] : nullptr;
        // String variants are chosen only when the proved types equal the parameter types, so
        // choosing one brings in no conversion of an argument that the plain method would have
        // received as it was.
        if (m_state->value(firstArgument + static_cast<int32_t>(k)).traits != parameter)
            return method;
    }
    return variant;
}

// Binds a call to a known method. It returns false before coercing or emitting anything when there
// is no method or the argument count doesn't fit, so that emitCallProperty can still emit the call
// by name.
bool Verifier::emitCallMethodBinding(
    const uint8_t* pc, uint8_t opcode, Traits* type, VerifierBinding binding, uint32_t index, uint32_t argc)
{
    FrameState* s = m_state;
    MethodInfo* method = m_env.methodAt(type, binding.index);
    if (!method)
        return false;
    MethodInfo* chosen = specialVariant(type, index, argc, method);
    int32_t dispatchId = static_cast<int32_t>(binding.index);
    // The dispatch id must follow the chosen method: the binding passed in still holds the id of
    // the plain one.
    if (chosen != method) {
        VerifierBinding variantBinding = m_env.bindingByName(type, ("_" + m_env.localName(index)).c_str());
        dispatchId = static_cast<int32_t>(variantBinding.index);
    }
    const VerifierSignature& signature = m_env.signatureOf(chosen);
    if (!acceptsArgumentCount(signature, argc))
        return false;
    coerceCallArguments(chosen, argc);
    Traits* result = signature.returnType;
    // An interface call keeps its original opcode and passes 0 in place of a dispatch id. Calls on
    // other types go through callmethod with the id.
    if (m_env.isInterface(type)) {
        m_writer->emitCall(s, pc, opcode, chosen, 0, argc, result);
    } else {
        m_writer->emitCall(s, pc, OP_callmethod, chosen, dispatchId, argc, result);
        // callmethod leaves a result even when the source instruction wants none, so a pop follows
        // it. The frame state is updated once for both, below.
        if (opcode == OP_callpropvoid)
            m_writer->emit(s, pc, OP_pop, nullptr);
    }
    int32_t n = static_cast<int32_t>(argc) + 1;
    if (opcode == OP_callpropvoid)
        s->pop(n);
    else
        s->popPush(n, result, isValueType(result));
    return true;
}

// Handles a one-argument call of a slot that holds a class object, such as int(x), by converting
// the argument in place of calling. It returns false with nothing emitted when the slot's type
// doesn't qualify.
bool Verifier::emitCallSlotConversion(
    const uint8_t* pc, uint8_t opcode, Traits* type, VerifierBinding binding, uint32_t argc)
{
    FrameState* s = m_state;
    const VerifierBuiltinTypes& t = m_types;
    if (!isSlot(binding) || argc != 1)
        return false;
    Traits* slot = m_env.slotType(type, static_cast<int32_t>(binding.index));
    if (!slot)
        return false;
    struct Conversion {
        Traits* staticType;
        uint8_t opcode;
        Traits* result;
    };
    const Conversion conversions[] = {
        { t.intStaticType, OP_convert_i, t.intType },
        { t.uintStaticType, OP_convert_u, t.uintType },
        { t.numberStaticType, OP_convert_d, t.numberType },
        { t.stringStaticType, OP_convert_s, t.stringType },
        { t.booleanStaticType, OP_convert_b, t.booleanType },
    };
    bool converted = false;
    for (const Conversion& c : conversions) {
        // The program may lack a builtin type, which leaves its entry null; such entries are
        // skipped.
        if (c.staticType && slot == c.staticType) {
            m_writer->emit(s, pc, c.opcode, c.result);
            s->stackTop() = FrameEntry { c.result, true, false };
            converted = true;
            break;
        }
    }
    if (!converted) {
        // For other classes the call is a cast to the instance type. This holds only if the slot's
        // type derives directly from the class type and has no class creation procedure.
        if (m_env.baseOf(slot) != t.classType || m_env.hasClassCreationProcedure(slot))
            return false;
        Traits* instance = m_env.instanceTypeOf(slot);
        m_writer->emit(s, pc, OP_coerce, instance);
        s->stackTop().traits = instance;
    }
    // Neither the converted argument nor the receiver beneath it is wanted. The conversion itself
    // is still emitted, so its effects and errors remain.
    if (opcode == OP_callpropvoid) {
        m_writer->emit(s, pc, OP_pop, nullptr);
        m_writer->emit(s, pc, OP_pop, nullptr);
        s->pop(2);
        return true;
    }
    // The result lies on top of the receiver. The nip drops the receiver from under it, and the
    // frame state is changed to match by copying the top entry down one place and popping.
    m_writer->emitNip(s, pc, 1);
    s->peek(2) = s->peek(1);
    s->pop();
    return true;
}

// Tries a bound method, then a conversion through a class slot, then the call by name. The two
// early forms have to come first because each reports false without having changed the stack,
// leaving the next one a valid frame.
void Verifier::emitCallProperty(const uint8_t* pc, uint8_t opcode, uint32_t index, uint32_t argc)
{
    FrameState* s = m_state;
    VerifierMultiname name = m_env.multiname(index);
    int32_t parts = runtimeParts(name);
    // Two arguments and one runtime name part give n equal to 4, so a stack top at frame index 9
    // puts the receiver at 6.
    int32_t n = static_cast<int32_t>(argc) + 1 + parts;
    int32_t receiver = s->stackTopIndex() - n + 1;
    Traits* type = s->value(receiver).traits;
    // Runtime name parts lie between the receiver and the arguments, a layout the early-bound
    // forms can't use, so such a call gets no binding and goes by name.
    VerifierBinding binding = type && parts == 0 ? m_env.binding(type, index) : VerifierBinding { kBindNone, 0 };
    nullCheck(receiver);
    if (binding.kind == kBindMethod && emitCallMethodBinding(pc, opcode, type, binding, index, argc))
        return;
    if (emitCallSlotConversion(pc, opcode, type, binding, argc))
        return;
    // Nothing is known of the callee here, so the result has the any type and may be null.
    m_writer->emitOp2(s, pc, opcode, index, argc, nullptr);
    if (opcode == OP_callpropvoid)
        s->pop(n);
    else
        s->popPush(n, nullptr, false);
}

} // namespace pondrak
