#pragma once

// What the verifier asks of the loaded program: the method being verified with its signature
// and body, the constants of its pool, the type model with its bindings, and the way errors
// are raised. The loader implements it over its pools, method descriptors and traits; tests
// implement it over small hand-made models.

#include <cstdint>
#include <string>

namespace pondrak {

class MethodInfo;
class Traits;

// Multiname flags as the pool decodes them.
enum VerifierMultinameFlag : uint32_t {
    kMultinameAttribute = 0x01,
    kMultinameQualified = 0x02,
    kMultinameRuntimeNamespace = 0x04,
    kMultinameRuntimeName = 0x08,
    kMultinameNamespaceSet = 0x10,
    kMultinameParameterised = 0x20,
};

// Method flags of the bytecode that the verifier reads.
enum VerifierMethodFlag : uint32_t {
    kMethodNeedsArguments = 0x01,
    kMethodNeedsActivation = 0x02,
    kMethodNeedsRest = 0x04,
    kMethodSetsDxns = 0x40,
};

struct VerifierMultiname {
    uint32_t flags;
    bool hasName;
    bool hasNamespace; // a namespace or a namespace set
    bool isPublicNamespace; // the namespace is public, or the set holds the public namespace
};

// The figures of a method signature that the verifier uses.
struct VerifierSignature {
    int32_t paramCount;
    int32_t optionalCount;
    bool acceptsExtraArguments; // rest array or arguments object
    Traits* returnType;
    Traits* const* paramTypes; // paramCount + 1 entries; entry 0 is the receiver
    int32_t maxStack;
    int32_t localCount;
    int32_t maxScopeDepth;
};

// A static scope chain: the outer entries visible to code running in the scope (size) and the
// ones that code pushes itself (up to full size). Entries have bit 0 set for a with-scope.
struct VerifierScopeChain {
    int32_t size;
    int32_t fullSize;
    Traits* traits;
    const uintptr_t* entries;

    Traits* entryType(int32_t i) const { return reinterpret_cast<Traits*>(entries[i] & ~uintptr_t(1)); }
    bool isWith(int32_t i) const { return entries[i] & 1; }
};

struct VerifierHandler {
    Traits* catchType; // null catches every value
    Traits* scopeType; // the type of the object newcatch pushes
    int32_t target;
    int32_t from;
    int32_t to;
};

// A binding word: low 3 bits the kind, the rest the index.
enum VerifierBindingKind : uint32_t {
    kBindNone = 0,
    kBindMethod = 1,
    kBindVar = 2,
    kBindConst = 3,
    kBindGet = 5,
    kBindSet = 6,
    kBindGetSet = 7,
};

struct VerifierBinding {
    VerifierBindingKind kind;
    uint32_t index;
};

// Where the domains define a global name.
struct VerifierGlobalDefinition {
    bool found; // false for an unknown or ambiguous name
    Traits* globalType; // the defining script's global type; null when it has none
    bool definedByThisMethod; // the defining script's initializer is the method being verified
};

// The builtin types the verifier compares against; null where the program has none.
struct VerifierBuiltinTypes {
    Traits* objectType;
    Traits* booleanType;
    Traits* intType;
    Traits* uintType;
    Traits* numberType;
    Traits* stringType;
    Traits* namespaceType;
    Traits* arrayType;
    Traits* functionType;
    Traits* classType;
    Traits* nullType;
    Traits* voidType;
    Traits* mathStaticType;
    Traits* intStaticType;
    Traits* uintStaticType;
    Traits* numberStaticType;
    Traits* stringStaticType;
    Traits* booleanStaticType;
    Traits* vectorIntType;
    Traits* vectorUintType;
    Traits* vectorNumberType;
    Traits* vectorObjectType;
};

enum class VerifierConstantKind { String, Int, Uint, Double, Namespace, Multiname, Method, Class };

class VerifierEnvironment {
public:
    virtual const VerifierBuiltinTypes& builtinTypes() const = 0;

    // The method being verified.
    virtual MethodInfo* method() const = 0;
    virtual std::string methodName() const = 0;
    virtual uint32_t methodFlags() const = 0;
    virtual const VerifierSignature& signature() const = 0;
    // The body header (maximum stack first) and the end of the block that holds it; null
    // when the method has no body.
    virtual const uint8_t* bodyStart() const = 0;
    virtual const uint8_t* blockEnd() const = 0;
    // The pool was written by the bytecode version 46.15, whose handlers carry no variable name.
    virtual bool hasLegacyHandlerRecords() const = 0;
    virtual bool declaringTraitsKnown() const = 0;
    virtual bool isInitializerOfDeclaringTraits() const = 0;
    // The declaring scope chain, null when the method has none yet.
    virtual const VerifierScopeChain* declaringScope() const = 0;
    virtual Traits* declaringBase() const = 0; // base class of the declaring traits
    virtual Traits* activationTraits() = 0;
    // The handler table kept from an earlier verification, or null; and storing a new one.
    virtual const VerifierHandler* storedHandlers(int32_t* count) const = 0;
    virtual void storeHandlers(const VerifierHandler* handlers, int32_t count) = 0;
    virtual Traits* catchScopeType(uint32_t nameIndex) = 0;
    // The method takes typed-Vector reads from object Vectors (a compatibility flag of its code).
    virtual bool readsTypedObjectVectors() const = 0;

    // Constants of the pool.
    virtual uint32_t constantCount(VerifierConstantKind kind) const = 0;
    virtual VerifierMultiname multiname(uint32_t index) const = 0;
    virtual bool stringIsNonNull(uint32_t index) const = 0;
    virtual bool namespaceIsNonNull(uint32_t index) const = 0;
    // Raises ReferenceError 1008 or VerifyError 1014 where no single type is found; null is the
    // any type.
    virtual Traits* resolveTypeName(uint32_t multinameIndex) = 0;
    virtual Traits* classStaticType(uint32_t classIndex) = 0;
    virtual MethodInfo* poolMethod(uint32_t methodIndex) = 0;
    virtual bool hasMethodEnvironment(uint32_t methodIndex) const = 0;
    virtual VerifierGlobalDefinition findGlobalDefinition(uint32_t multinameIndex) = 0;

    // The type model.
    virtual Traits* baseOf(Traits* type) const = 0;
    virtual Traits* instanceTypeOf(Traits* type) const = 0;
    virtual bool isInterface(Traits* type) const = 0;
    virtual bool isSubtypeOf(Traits* type, Traits* base) const = 0;
    virtual std::string typeName(Traits* type) const = 0;
    virtual std::string multinameText(uint32_t multinameIndex) const = 0;
    // The multiname's name as plain text, empty when it has none.
    virtual std::string localName(uint32_t multinameIndex) const = 0;
    virtual Traits* vectorElementType(Traits* vectorType) const = 0;
    virtual bool belongsToBuiltinPool(Traits* type) const = 0;
    virtual bool hasClassCreationProcedure(Traits* staticType) const = 0;

    // Bindings of a type; a lookup that finds several raises TypeError 1008.
    virtual VerifierBinding binding(Traits* type, uint32_t multinameIndex) = 0;
    virtual VerifierBinding bindingByName(Traits* type, const char* publicName) = 0;
    virtual VerifierBinding bindingWithDeclarer(Traits* type, uint32_t multinameIndex, Traits** declarer) = 0;
    virtual int32_t slotCount(Traits* type) = 0;
    virtual Traits* slotType(Traits* type, int32_t slot) = 0;
    // Every class on the type's base chain that declares slots belongs to the verified method's pool.
    virtual bool allowsSlotAccess(Traits* type) const = 0;
    virtual bool initializerOfDeclarer(Traits* declarer) const = 0; // the verified method initialises it
    virtual MethodInfo* methodAt(Traits* type, uint32_t dispatchId) = 0;
    virtual MethodInfo* initializerOf(Traits* type) = 0;
    virtual const VerifierSignature& signatureOf(MethodInfo* method) = 0;
    virtual std::string nameOf(MethodInfo* method) const = 0;

    // Static scope chains of the types and methods the body creates. The environment keeps its
    // own copy of every chain it is given.
    virtual const VerifierScopeChain* declaringScopeOfType(Traits* type) = 0;
    virtual void setDeclaringScopes(Traits* classType, const VerifierScopeChain& classChain, Traits* instanceType,
        const VerifierScopeChain& instanceChain)
        = 0;
    // The method's activation chain; setting it also makes it the activation type's chain.
    virtual const VerifierScopeChain* activationScope() = 0;
    virtual void setActivationScope(Traits* activation, const VerifierScopeChain& chain) = 0;
    virtual const VerifierScopeChain* declaringScopeOfMethod(uint32_t methodIndex) = 0;
    virtual void bindAsFunction(uint32_t methodIndex, const VerifierScopeChain& chain) = 0;
    virtual bool isVerifiedMethod(uint32_t methodIndex) const = 0; // the method being verified

    // Trace output: on for this method (the core's verbose mode for the verifier with its method
    // filter), limited to the emit pass, and whether a failure's diagnostic re-run has anywhere
    // to write its trace.
    virtual bool isVerbose() const = 0;
    virtual bool traceEmitPassOnly() const = 0;
    virtual bool diagnosticTraceAvailable() const = 0;
    virtual void trace(const std::string& text) = 0;
    // Runs the function and swallows the VerifyError it may raise.
    virtual void runSwallowingErrors(void (*function)(void*), void* context) = 0;

    // Raises a VerifyError with the message's arguments; never returns.
    [[noreturn]] virtual void throwVerifyError(
        int32_t number, const std::string& a1 = {}, const std::string& a2 = {}, const std::string& a3 = {})
        = 0;

protected:
    ~VerifierEnvironment() = default;
};

} // namespace pondrak
