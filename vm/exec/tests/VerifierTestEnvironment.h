/*
 * Lets the verifier run on one method body without a loader. TestTypeModel owns the types and
 * methods and hands them out as opaque pointers, TestVerifierEnvironment answers the verifier's
 * questions from that model and the case tables, and RecordingWriter notes what the verifier
 * emits. verifyCaseBody ties them together and turns a thrown VerifyFailure into an error number.
 * The model outlives each environment and collects scope chains as bodies are verified, so a body
 * whose method or class was set up by an earlier one depends on their order. A null type pointer
 * means the untyped *.
 */
#pragma once

// A small type model and pool for verifying single method bodies without a loaded program:
// types are plain records passed to the verifier as opaque type pointers, errors become C++
// exceptions (no script frame lies between the verifier and the test).

#include "vm/exec/verifier/Verifier.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pondrak::test {

// A null name stands for one that is only known at run time. Such an entry never binds early and
// prints as [].
struct VerifierCaseMultiname {
    uint32_t flags;
    const char* name;
    bool hasNamespace;
    bool isPublic;
};

// Only the sizes are given, which is what the verifier needs to check the indices in a body.
struct VerifierCasePool {
    uint32_t strings, ints, uints, doubles, namespaces, multinames, methods, classes;
};

// Types are given by name and looked up in the model; both null and * mean untyped. The arrays
// have a fixed size, so a case has at most eight parameters and four activation slots, and unused
// slot entries stay null.
struct VerifierCaseMethod {
    const char* name;
    uint32_t methodIndex;
    uint32_t flags;
    int32_t paramCount;
    int32_t optionalCount;
    const char* paramTypes[8];
    const char* returnType;
    int32_t maxStack;
    int32_t localCount;
    int32_t maxScopeDepth;
    const char* activationSlots[4];
    const uint8_t* body;
    size_t bodySize;
};

// Thrown by the environment in place of a script error and caught in verifyCaseBody or
// runSwallowingErrors.
struct VerifyFailure {
    int32_t number;
    std::string a1, a2, a3;
};

struct TestMethod;

struct TestType {
    std::string name;
    TestType* base { nullptr };
    TestType* instance { nullptr }; // for class types
    // Decides whether slots of this type may be accessed by number; when false, the verifier has
    // to keep to names.
    bool ownPool { true };
    // Says whether the type counts as part of the builtin pool, which is a separate question from
    // slot access.
    bool builtinPool { false };
    bool interface {
        false
    };
    TestType* element { nullptr }; // for Vector types
    // A slot's number is its position here, and a null entry is an untyped slot.
    std::vector<TestType*> slots;
    std::vector<TestMethod*> methods;
    // Holds own members only; inherited ones are found by walking base. The binding's second value
    // is an index into slots or methods, depending on its kind.
    std::map<std::string, VerifierBinding> bindings;
};

// A scope chain kept by the model, with its own entries.
struct TestScopeChain {
    VerifierScopeChain chain {};
    std::vector<uintptr_t> entries;

    void assign(const VerifierScopeChain& from)
    {
        // The full size can exceed the current size, as in a chain of one entry whose full size is
        // 2, so the larger one is copied or the extra entry would be lost.
        entries.assign(from.entries, from.entries + std::max(from.size, from.fullSize));
        chain = from;
        // Must follow the copy of the chain, which brings in the source's pointer. That array
        // belongs to the caller and may be gone when the chain is read again.
        chain.entries = entries.data();
    }
};

struct TestMethod {
    std::string name;
    std::vector<Traits*> types; // receiver, then parameters
    // Its paramTypes points into types, so types must not grow once the signature is set.
    VerifierSignature signature {};
};

// The pointer only changes its static type on the way through the verifier and must come back
// through fromToken before use. Null stays null, which keeps the untyped * intact.
inline Traits* token(TestType* type)
{
    return reinterpret_cast<Traits*>(type);
}

inline TestType* fromToken(Traits* type)
{
    return reinterpret_cast<TestType*>(type);
}

inline MethodInfo* token(TestMethod* method)
{
    return reinterpret_cast<MethodInfo*>(method);
}

inline TestMethod* fromToken(MethodInfo* method)
{
    return reinterpret_cast<TestMethod*>(method);
}

// The types every case sees: the builtin classes, a global object with one int slot and a
// class "Cases" of the block.
class TestTypeModel {
public:
    // The order matters: byName gives null for a type not yet added, so bases and slot types have
    // to be there before the types and members that refer to them.
    TestTypeModel()
    {
        object = add("Object", nullptr);
        for (const char* name : { "Boolean", "int", "uint", "Number", "String", "Namespace", "Array", "Function",
                 "Class", "Error", "Vector.<int>", "Vector.<uint>", "Vector.<Number>", "Vector.<*>", "Cases" })
            add(name, object);
        // Neither has a base, so isSubtypeOf finds no path from them to Object.
        add("null", nullptr);
        add("void", nullptr);
        for (const char* name : { "Object", "Boolean", "int", "uint", "Number", "String", "Math", "Cases" }) {
            // A trailing $ marks the class type, for example int$ for int. Its base is Class,
            // added in the loop above.
            TestType* staticType = add(std::string(name) + "$", byName("Class"));
            // The model has no Math instance type, so Math$ falls back to Object.
            staticType->instance = byName(name) ? byName(name) : object;
            staticType->builtinPool = true;
        }
        // Cases is the class of the block under test, so its class type alone leaves the builtin
        // pool.
        byName("Cases$")->builtinPool = false;
        // Only these two vector types get an element type; for the other ones vectorElementType
        // answers null.
        byName("Vector.<int>")->element = byName("int");
        byName("Vector.<*>")->element = object;
        global = add("global", object);
        global->slots = { byName("int") };
        // Refers to the int slot set on the line above, number 0.
        global->bindings["globalCount"] = { kBindVar, 0 };
        builtinGlobal = add("builtin-global", object);
        builtinGlobal->builtinPool = true;
        // Keeps the verifier from using slot numbers on the builtin global although it has slots.
        builtinGlobal->ownPool = false;
        addSlot(builtinGlobal, "Math", byName("Math$"));
        addSlot(builtinGlobal, "int", byName("int$"));
        addSlot(builtinGlobal, "Object", byName("Object$"));
        addMethod(builtinGlobal, "trace", {}, nullptr, true);
        TestType* math = byName("Math$");
        // The untyped min and the Number-typed _min both give a Number, so the model has one
        // callee of each kind.
        addMethod(math, "min", { nullptr, nullptr }, byName("Number"), false);
        addMethod(math, "_min", { byName("Number"), byName("Number") }, byName("Number"), false);
        addSlot(math, "PI", byName("Number"));
        addSlot(byName("Cases"), "total", byName("int"));
        addSlot(byName("Cases"), "limit", byName("int"));
        // addSlot always makes a variable, so the kind is changed afterwards and the slot number
        // stays: total is 0 and limit is 1.
        byName("Cases")->bindings["limit"].kind = kBindConst;
        addMethod(byName("Cases"), "toString", {}, byName("String"), false);
        catchType = add("catch", object);
        // A caught value has one untyped slot.
        catchType->slots = { nullptr };
        // Left empty here; each environment fills it with the slots of its own case.
        activation = add("activation", object);
    }

    TestType* add(const std::string& name, TestType* base)
    {
        // Held by unique_ptr so that a type keeps its address when the vector grows; the tokens
        // handed out are these addresses.
        m_types.push_back(std::make_unique<TestType>());
        TestType* type = m_types.back().get();
        type->name = name;
        type->base = base;
        // Adding a name twice makes the name lead to the newer type, while the older one stays
        // alive for pointers already given out.
        m_byName[name] = type;
        return type;
    }

    TestType* byName(const std::string& name) const
    {
        auto it = m_byName.find(name);
        return it == m_byName.end() ? nullptr : it->second;
    }

    void addSlot(TestType* type, const std::string& name, TestType* slotType)
    {
        // The size is read before the push, so it is the number of the slot about to be added: 0
        // for the first, 1 for the second.
        type->bindings[name] = { kBindVar, static_cast<uint32_t>(type->slots.size()) };
        type->slots.push_back(slotType);
    }

    TestMethod* newMethod(const std::string& name, std::vector<TestType*> params, TestType* result, bool rest)
    {
        m_methods.push_back(std::make_unique<TestMethod>());
        TestMethod* method = m_methods.back().get();
        method->name = name;
        // Entry 0 is the receiver, untyped by default, and parameters start at 1. For _min the
        // list is null, Number, Number with a paramCount of 2.
        method->types.push_back(nullptr);
        for (TestType* p : params)
            method->types.push_back(token(p));
        VerifierSignature& s = method->signature;
        s.paramCount = static_cast<int32_t>(params.size());
        s.acceptsExtraArguments = rest;
        s.returnType = token(result);
        // Taken after the last push, because a growing vector would move the array and leave this
        // pointer behind.
        s.paramTypes = method->types.data();
        return method;
    }

    void addMethod(TestType* type, const std::string& name, std::vector<TestType*> params, TestType* result, bool rest)
    {
        TestMethod* method = newMethod(name, std::move(params), result, rest);
        // As with slots, the id is the size before the push, so the first method of a type gets 0.
        type->bindings[name] = { kBindMethod, static_cast<uint32_t>(type->methods.size()) };
        type->methods.push_back(method);
    }

    // The values are matched to the fields by position, so this list has to follow the order in
    // which VerifierBuiltinTypes declares them. A name missing from the model would silently give
    // null.
    VerifierBuiltinTypes builtins() const
    {
        auto t = [&](const char* name) { return token(byName(name)); };
        return { t("Object"), t("Boolean"), t("int"), t("uint"), t("Number"), t("String"), t("Namespace"), t("Array"),
            t("Function"), t("Class"), t("null"), t("void"), t("Math$"), t("int$"), t("uint$"), t("Number$"),
            t("String$"), t("Boolean$"), t("Vector.<int>"), t("Vector.<uint>"), t("Vector.<Number>"), t("Vector.<*>") };
    }

    // Scope chains made by verification: of types, of the activation, of methods by index.
    std::map<TestType*, TestScopeChain> typeScopes;
    // Null until a body sets its activation scope. Like the two maps, it stays in the model after
    // the environment is gone.
    std::unique_ptr<TestScopeChain> activationScope;
    std::map<uint32_t, TestScopeChain> methodScopes;

    TestType* object { nullptr };
    TestType* global { nullptr };
    TestType* builtinGlobal { nullptr };
    TestType* catchType { nullptr };
    TestType* activation { nullptr };

private:
    std::vector<std::unique_ptr<TestType>> m_types;
    std::vector<std::unique_ptr<TestMethod>> m_methods;
    std::map<std::string, TestType*> m_byName;
};

// One method body over the type model, with the pool of its block.
class TestVerifierEnvironment final : public VerifierEnvironment {
public:
    // Keeps references to the model, the pool counts and the case, and pointers to the tables, so
    // these must outlive the environment.
    TestVerifierEnvironment(TestTypeModel& model, const VerifierCasePool& pool, const VerifierCaseMultiname* multinames,
        const VerifierCaseMethod* methods, size_t methodCount, const VerifierCaseMethod& method)
        : m_model(model)
        , m_builtins(model.builtins())
        , m_pool(pool)
        , m_multinames(multinames)
        , m_methods(methods)
        , m_methodCount(methodCount)
        , m_case(method)
    {
        // The prefix top_ in a case name selects a body that runs with no outer scope.
        m_topLevel = std::strncmp(method.name, "top_", 4) == 0;
        // The receiver is a Cases object in each case, including those at top level.
        m_types.push_back(token(model.byName("Cases")));
        for (int32_t i = 0; i < method.paramCount; ++i)
            m_types.push_back(typeNamed(method.paramTypes[i]));
        m_signature.paramCount = method.paramCount;
        m_signature.optionalCount = method.optionalCount;
        // Both flags mean that a call may pass more arguments than are declared, so either one is
        // enough.
        m_signature.acceptsExtraArguments = method.flags & (kMethodNeedsArguments | kMethodNeedsRest);
        m_signature.returnType = typeNamed(method.returnType);
        // Set once the list is complete, since further pushes could move its storage.
        m_signature.paramTypes = m_types.data();
        m_signature.maxStack = method.maxStack;
        m_signature.localCount = method.localCount;
        m_signature.maxScopeDepth = method.maxScopeDepth;
        // Methods named pushscope* run in a scope whose first local entry must be a Cases object.
        m_chainEntries[0] = reinterpret_cast<uintptr_t>(token(model.global));
        m_chainEntries[1] = reinterpret_cast<uintptr_t>(token(model.byName("Cases")));
        // The sizes follow from the name: a top_ case has 0 and 0, an ordinary method 1 and 1, and
        // a pushscope method 1 and 2, which leaves the Cases entry above the current size as a
        // requirement on the first local scope.
        int32_t outer = m_topLevel ? 0 : 1;
        int32_t full = std::strncmp(method.name, "pushscope", 9) == 0 ? 2 : outer;
        m_chain = { outer, full, token(model.byName("Cases")), m_chainEntries };
        // The activation type belongs to the shared model, so the slots of the previous case must
        // be removed first.
        model.activation->slots.clear();
        model.activation->bindings.clear();
        for (const char* slot : method.activationSlots) {
            // The slots share one name, so each addition redirects the name to the newest slot
            // while the slot list keeps them all. With two entries, captured leads to slot 1 and
            // slotCount gives 2.
            if (slot)
                model.addSlot(model.activation, "captured", fromToken(typeNamed(slot)));
        }
    }

    // A name the model does not know gives null as well, the same answer as for *.
    Traits* typeNamed(const char* name) const
    {
        if (!name || std::strcmp(name, "*") == 0)
            return nullptr;
        return token(m_model.byName(name));
    }

    const VerifierBuiltinTypes& builtinTypes() const override { return m_builtins; }
    // A case is a table row with no MethodInfo behind it; its name, flags and signature are
    // answered separately.
    MethodInfo* method() const override { return nullptr; }
    std::string methodName() const override { return m_case.name; }
    uint32_t methodFlags() const override { return m_case.flags; }
    const VerifierSignature& signature() const override { return m_signature; }
    const uint8_t* bodyStart() const override { return m_case.body; }
    // The block is taken to end where the body does, so reading on past the last instruction runs
    // into this bound.
    const uint8_t* blockEnd() const override { return m_case.body + m_case.bodySize; }
    bool hasLegacyHandlerRecords() const override { return false; }
    bool declaringTraitsKnown() const override { return true; }
    // Only the case named exactly Cases counts as the initializer, which is what makes the
    // constant limit writable by slot there.
    bool isInitializerOfDeclaringTraits() const override { return std::strcmp(m_case.name, "Cases") == 0; }
    const VerifierScopeChain* declaringScope() const override { return &m_chain; }
    Traits* declaringBase() const override { return token(m_model.object); }
    Traits* activationTraits() override { return token(m_model.activation); }
    // The count is written in either case, but the pointer is null both before anything was stored
    // and when the stored list is empty.
    const VerifierHandler* storedHandlers(int32_t* count) const override
    {
        *count = static_cast<int32_t>(m_handlers.size());
        return m_handlersStored && !m_handlers.empty() ? m_handlers.data() : nullptr;
    }
    // Copies the records, so the verifier's own array may go away; a second call replaces the
    // first list.
    void storeHandlers(const VerifierHandler* handlers, int32_t count) override
    {
        m_handlers.assign(handlers, handlers + count);
        m_handlersStored = true;
    }
    Traits* catchScopeType(uint32_t) override { return token(m_model.catchType); }
    bool readsTypedObjectVectors() const override { return false; }

    uint32_t constantCount(VerifierConstantKind kind) const override
    {
        switch (kind) {
        case VerifierConstantKind::String:
            return m_pool.strings;
        case VerifierConstantKind::Int:
            return m_pool.ints;
        case VerifierConstantKind::Uint:
            return m_pool.uints;
        case VerifierConstantKind::Double:
            return m_pool.doubles;
        case VerifierConstantKind::Namespace:
            return m_pool.namespaces;
        case VerifierConstantKind::Multiname:
            return m_pool.multinames;
        case VerifierConstantKind::Method:
            return m_pool.methods;
        case VerifierConstantKind::Class:
            return m_pool.classes;
        }
        // Every kind returns inside the switch, so this serves only a value outside the
        // enumeration.
        return 0;
    }
    // The index is used directly, so it must be below the multiname count that constantCount
    // reports.
    VerifierMultiname multiname(uint32_t index) const override
    {
        const VerifierCaseMultiname& m = m_multinames[index];
        return { m.flags, m.name != nullptr, m.hasNamespace, m.isPublic };
    }
    bool stringIsNonNull(uint32_t) const override { return true; }
    bool namespaceIsNonNull(uint32_t) const override { return true; }
    Traits* resolveTypeName(uint32_t index) override
    {
        const char* name = m_multinames[index].name;
        // An explicit * is a valid answer and gives null; it has to be told apart from a missing
        // type, which is an error.
        if (name && std::strcmp(name, "*") == 0)
            return nullptr;
        TestType* type = name ? m_model.byName(name) : nullptr;
        // Reached by a name known only at run time and by one the model lacks. The throw never
        // returns, so the line after it always has a type.
        if (!type)
            throwVerifyError(kClassNotFoundError, multinameText(index), {}, {});
        return token(type);
    }
    // The block has one class, so each class index leads to Cases$.
    Traits* classStaticType(uint32_t) override { return token(m_model.byName("Cases$")); }
    MethodInfo* poolMethod(uint32_t index) override
    {
        // Searches by the methodIndex of the rows, since a row's position in the table need not
        // equal its index.
        for (size_t i = 0; i < m_methodCount; ++i) {
            if (m_methods[i].methodIndex == index)
                return token(methodRecord(m_methods[i]));
        }
        return nullptr;
    }
    // Treats each method of the pool as having an environment, so static calls are refused only
    // for an index beyond the count.
    bool hasMethodEnvironment(uint32_t index) const override { return index < m_pool.methods; }
    VerifierGlobalDefinition findGlobalDefinition(uint32_t index) override
    {
        const char* name = m_multinames[index].name;
        if (!name)
            return { false, nullptr, false };
        // The block's own global is asked first and so hides a builtin of the same name. The last
        // value is true only here, and only for a top_ case.
        if (m_model.global->bindings.count(name))
            return { true, token(m_model.global), m_topLevel };
        if (m_model.builtinGlobal->bindings.count(name))
            return { true, token(m_model.builtinGlobal), false };
        return { false, nullptr, false };
    }

    // Dereferences the token, so the type must not be null; among these queries typeName and
    // isSubtypeOf accept null.
    Traits* baseOf(Traits* type) const override { return token(fromToken(type)->base); }
    Traits* instanceTypeOf(Traits* type) const override { return token(fromToken(type)->instance); }
    bool isInterface(Traits* type) const override { return fromToken(type)->interface; }
    // Walks up from the type itself, so a type is its own subtype. Null on either side gives
    // false: int reaches Object in one step, but null has no base to reach it by.
    bool isSubtypeOf(Traits* type, Traits* base) const override
    {
        for (TestType* t = fromToken(type); t; t = t->base) {
            if (t == fromToken(base))
                return true;
        }
        return false;
    }
    std::string typeName(Traits* type) const override { return type ? fromToken(type)->name : "*"; }
    // A name known only at run time has no text, so messages show [] for it, whereas localName
    // gives an empty string.
    std::string multinameText(uint32_t index) const override
    {
        const char* name = m_multinames[index].name;
        return name ? name : "[]";
    }
    std::string localName(uint32_t index) const override
    {
        const char* name = m_multinames[index].name;
        return name ? name : "";
    }
    Traits* vectorElementType(Traits* type) const override { return token(fromToken(type)->element); }
    bool belongsToBuiltinPool(Traits* type) const override { return fromToken(type)->builtinPool; }
    bool hasClassCreationProcedure(Traits*) const override { return false; }

    VerifierBinding binding(Traits* type, uint32_t index) override
    {
        const char* name = m_multinames[index].name;
        // A runtime name has no text to search by, and an attribute is never a declared member, so
        // both stay unbound and the access remains a lookup by name.
        if (!name || (m_multinames[index].flags & (kMultinameRuntimeName | kMultinameAttribute)))
            return { kBindNone, 0 };
        return bindingByName(type, name);
    }
    VerifierBinding bindingByName(Traits* type, const char* name) override
    {
        // Starts at the type and goes up, so a member of a subclass hides one of the same name in
        // its base. For total on Cases the answer is a variable in slot 0.
        for (TestType* t = fromToken(type); t; t = t->base) {
            auto it = t->bindings.find(name);
            if (it != t->bindings.end())
                return it->second;
        }
        return { kBindNone, 0 };
    }
    VerifierBinding bindingWithDeclarer(Traits* type, uint32_t index, Traits** declarer) override
    {
        *declarer = type;
        return binding(type, index);
    }
    int32_t slotCount(Traits* type) override { return static_cast<int32_t>(fromToken(type)->slots.size()); }
    Traits* slotType(Traits* type, int32_t slot) override
    {
        TestType* t = fromToken(type);
        // The sign is tested before the cast, which would turn a negative slot into a huge number.
        // Null also means an untyped slot, so slotCount is needed to tell the two apart.
        return slot >= 0 && size_t(slot) < t->slots.size() ? token(t->slots[slot]) : nullptr;
    }
    bool allowsSlotAccess(Traits* type) const override { return fromToken(type)->ownPool; }
    bool initializerOfDeclarer(Traits*) const override { return isInitializerOfDeclaringTraits(); }
    // An id past the end gives null, for example 1 on Cases, whose only method toString has id 0.
    MethodInfo* methodAt(Traits* type, uint32_t id) override
    {
        TestType* t = fromToken(type);
        return id < t->methods.size() ? token(t->methods[id]) : nullptr;
    }
    MethodInfo* initializerOf(Traits*) override { return nullptr; }
    const VerifierSignature& signatureOf(MethodInfo* method) override { return fromToken(method)->signature; }
    std::string nameOf(MethodInfo* method) const override { return fromToken(method)->name; }

    // Null means that no scope has been recorded for the type yet. The pointer leads into a map
    // entry, which stays in place when other entries are added.
    const VerifierScopeChain* declaringScopeOfType(Traits* type) override
    {
        auto it = m_model.typeScopes.find(fromToken(type));
        return it == m_model.typeScopes.end() ? nullptr : &it->second.chain;
    }
    // Copies both chains into the model, so the verifier's scope storage may be reused afterwards.
    // Recording a type again overwrites its earlier chain.
    void setDeclaringScopes(Traits* classType, const VerifierScopeChain& classChain, Traits* instanceType,
        const VerifierScopeChain& instanceChain) override
    {
        m_model.typeScopes[fromToken(classType)].assign(classChain);
        m_model.typeScopes[fromToken(instanceType)].assign(instanceChain);
    }
    const VerifierScopeChain* activationScope() override
    {
        return m_model.activationScope ? &m_model.activationScope->chain : nullptr;
    }
    void setActivationScope(Traits* activation, const VerifierScopeChain& chain) override
    {
        // Replaces the whole object, which ends the life of any pointer that activationScope gave
        // out before.
        m_model.activationScope = std::make_unique<TestScopeChain>();
        m_model.activationScope->assign(chain);
        // Recorded under the activation type too, so that declaringScopeOfType finds the same
        // scope.
        m_model.typeScopes[fromToken(activation)].assign(chain);
    }
    const VerifierScopeChain* declaringScopeOfMethod(uint32_t index) override
    {
        auto it = m_model.methodScopes.find(index);
        return it == m_model.methodScopes.end() ? nullptr : &it->second.chain;
    }
    // Keeps the scope in which the function was created, so that declaringScopeOfMethod can supply
    // it when asked for this index, even from a later environment on the same model.
    void bindAsFunction(uint32_t index, const VerifierScopeChain& chain) override
    {
        m_model.methodScopes[index].assign(chain);
    }
    // An environment verifies one body, so only the index of its own case counts.
    bool isVerifiedMethod(uint32_t index) const override { return index == m_case.methodIndex; }

    bool isVerbose() const override { return verbose; }
    bool traceEmitPassOnly() const override { return emitPassOnly; }
    bool diagnosticTraceAvailable() const override { return diagnosticTrace; }
    void trace(const std::string& text) override { traced += text; }
    // A VerifyFailure ends the function early and goes no further, so tracing can go on after it.
    // Exceptions of other types still pass through.
    void runSwallowingErrors(void (*function)(void*), void* context) override
    {
        try {
            function(context);
        } catch (const VerifyFailure&) {
        }
    }

    // Trace settings and what was traced.
    bool verbose { false };
    bool emitPassOnly { false };
    bool diagnosticTrace { false };
    std::string traced;

    // Leaves by a C++ exception, so destructors between here and the catch run. The verifier
    // relies on this call not returning.
    [[noreturn]] void throwVerifyError(
        int32_t number, const std::string& a1, const std::string& a2, const std::string& a3) override
    {
        throw VerifyFailure { number, a1, a2, a3 };
    }

private:
    TestMethod* methodRecord(const VerifierCaseMethod& row)
    {
        std::vector<TestType*> params;
        for (int32_t i = 0; i < row.paramCount; ++i)
            params.push_back(fromToken(typeNamed(row.paramTypes[i])));
        // Extra arguments are not taken from the row's flags: the record is always made without
        // them. The model owns it, so the token stays valid after the environment is gone.
        TestMethod* method = m_model.newMethod(row.name, params, fromToken(typeNamed(row.returnType)), false);
        // newMethod leaves the receiver untyped. Overwriting entry 0 does not move the array, so
        // the signature's pointer into it still holds.
        method->types[0] = token(m_model.byName("Cases"));
        method->signature.optionalCount = row.optionalCount;
        return method;
    }

    TestTypeModel& m_model;
    VerifierBuiltinTypes m_builtins;
    const VerifierCasePool& m_pool;
    const VerifierCaseMultiname* m_multinames;
    const VerifierCaseMethod* m_methods;
    size_t m_methodCount;
    const VerifierCaseMethod& m_case;
    bool m_topLevel { false };
    std::vector<Traits*> m_types;
    VerifierSignature m_signature {};
    uintptr_t m_chainEntries[2] {};
    VerifierScopeChain m_chain {};
    std::vector<VerifierHandler> m_handlers;
    bool m_handlersStored { false };
};

// What a writer saw: one entry per instruction or rewrite, in order.
struct Emitted {
    uint8_t opcode;
    // Zero for instructions without operands; for calls it holds the id and not the argument
    // count.
    uint32_t operand;
    Traits* type;
    MethodInfo* method;
};

// Keeps what the verifier emits for later comparison and produces no code. Instructions,
// coercions, nips and method starts are recorded apart, so their order relative to each other is
// not kept.
class RecordingWriter final : public CodeWriter {
public:
    // The base is constructed before m_null, so it may keep this address but must not use the
    // object during construction.
    RecordingWriter()
        : CodeWriter(&m_null)
    {
    }
    void emit(FrameState*, const uint8_t*, uint8_t opcode, Traits* type) override
    {
        seen.push_back({ opcode, 0, type, nullptr });
    }
    void emitOp1(FrameState*, const uint8_t*, uint8_t opcode, uint32_t operand, Traits* type) override
    {
        seen.push_back({ opcode, operand, type, nullptr });
    }
    // The second operand is dropped, so a test can check only the first one of a two-operand
    // instruction.
    void emitOp2(FrameState*, const uint8_t*, uint8_t opcode, uint32_t operand, uint32_t, Traits* type) override
    {
        seen.push_back({ opcode, operand, type, nullptr });
    }
    void emitCall(
        FrameState*, const uint8_t*, uint8_t opcode, MethodInfo* method, int32_t id, uint32_t, Traits* type) override
    {
        // Only this call fills in the method, which is how a test sees the callee that was bound.
        // A negative id would wrap to a large unsigned value.
        seen.push_back({ opcode, static_cast<uint32_t>(id), type, method });
    }
    // Adds up the values removed, not the calls: counts of 2 and 1 give 3.
    void emitNip(FrameState*, const uint8_t*, uint32_t count) override { nips += count; }
    // The returned 0 carries no information here; a null type in the list is a coercion to *.
    intptr_t emitCoerce(FrameState*, int32_t, Traits* type) override
    {
        coercions.push_back(type);
        return 0;
    }
    void beginMethod(FrameState*, const uint8_t*, VerifierQueries*) override { ++methods; }

    std::vector<Emitted> seen;
    std::vector<Traits*> coercions;
    uint32_t nips { 0 };
    int methods { 0 };

private:
    NullCodeWriter m_null;
};

// Verifies one body of the case block; the error number, or nullopt when it is accepted.
// Verifies one body of a case block into the writer; the error number, or nullopt when the
// body is accepted.
template <size_t MethodCount>
std::optional<int32_t> verifyCaseBody(TestTypeModel& model, const VerifierCasePool& pool,
    const VerifierCaseMultiname* multinames, const VerifierCaseMethod (&methods)[MethodCount],
    const VerifierCaseMethod& method, CodeWriter* writer)
{
    // Made anew for each body, while scope chains stay in the model. Verifying an enclosing body
    // first with the same model therefore supplies the scopes that an inner function needs.
    TestVerifierEnvironment environment(model, pool, multinames, methods, MethodCount, method);
    try {
        // Constructed inside the try so that a failure raised while setting up the verifier is
        // reported like one from the body.
        Verifier verifier(environment);
        verifier.verify(writer);
    } catch (const VerifyFailure& failure) {
        // Only the number is passed on; the texts of the failure are lost here.
        return failure.number;
    }
    return std::nullopt;
}

} // namespace pondrak::test
