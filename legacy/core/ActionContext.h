#pragma once

#include "legacy/core/ScriptAtom.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace legacy {

class CorePlayer;
class ScriptObject;
class ScriptObjectHandle;
class ScriptThread;

// One link of a function's captured scope chain: a weak handle of the scope object plus one counted
// reference to it, and the next (outer) link.
class ScriptScopeNode {
public:
    // Chains stop growing here: a push onto a chain this long returns it unchanged.
    static constexpr int kMaxScopes = 16;

    ScriptScopeNode(CorePlayer* player, ScriptObject* object, std::shared_ptr<ScriptScopeNode> next);
    ~ScriptScopeNode();
    ScriptScopeNode(const ScriptScopeNode&) = delete;
    ScriptScopeNode& operator=(const ScriptScopeNode&) = delete;

    static std::shared_ptr<ScriptScopeNode> push(CorePlayer* player, ScriptObject* object,
        std::shared_ptr<ScriptScopeNode> chain);
    // The innermost clip timeline of the chain that is not the hidden _global movie, or null.
    static ScriptThread* findTargetTimeline(const ScriptScopeNode* chain);
    static int length(const ScriptScopeNode* chain);

    ScriptObjectHandle* handle() const { return m_handle; }
    const std::shared_ptr<ScriptScopeNode>& next() const { return m_next; }

private:
    ScriptObject* m_object;
    ScriptObjectHandle* m_handle;
    std::shared_ptr<ScriptScopeNode> m_next;
};

// What a function of the legacy language was defined with. Its code holds the header (parameter
// count, then for a function with registers the register count and the preload flags), the parameters
// (a register number and/or a NUL-terminated name each), the body size and the body.
struct ScriptFunctionDefinition {
    std::vector<uint8_t> code;
    bool hasRegisters { false };
    // The function gets an activation object for its local variables.
    bool makesActivation { true };
    ScriptThread* definedIn { nullptr };
    std::shared_ptr<ScriptScopeNode> scope;
    int securityDomain { 0 };
};

// Preload and suppress flags of a function with registers.
enum FunctionFlag : uint16_t {
    kPreloadThis = 0x0001,
    kSuppressThis = 0x0002,
    kPreloadArguments = 0x0004,
    kSuppressArguments = 0x0008,
    kPreloadSuper = 0x0010,
    kSuppressSuper = 0x0020,
    kPreloadRoot = 0x0040,
    kPreloadParent = 0x0080,
    kPreloadGlobal = 0x0100,
};

// A body queued for its target timeline, in the security domain of its function.
struct ActionBlock {
    ScriptObject* function;
    ScriptThread* target;
    int securityDomain;
    std::vector<uint8_t> code;
};

class ActionList {
public:
    void push(ActionBlock block) { m_blocks.push_back(std::move(block)); }
    const std::vector<ActionBlock>& blocks() const { return m_blocks; }

private:
    std::vector<ActionBlock> m_blocks;
};

// The execution context of one call of a legacy function: its actions, activation object, scopes
// (innermost first, at most 16), registers, argument copies, this, callee and super object. Values it
// holds are counted, so the objects stay whole while the context lives.
class ActionContext {
public:
    ActionContext(CorePlayer* player, uint32_t argumentCount);
    ~ActionContext();
    ActionContext(const ActionContext&) = delete;
    ActionContext& operator=(const ActionContext&) = delete;

    // Scopes: a scope is put in front of the others; beyond 16 nothing is added.
    void pushScope(ScriptObject* object);
    const std::vector<ScriptObjectHandle*>& scopes() const { return m_scopes; }

    void setActivation(ScriptObject* activation);
    ScriptObject* activation() const { return m_activation; }
    void setCallee(ScriptObject* callee);
    ScriptObject* callee() const { return m_callee; }
    void setSuperObject(ScriptObject* superObject);
    ScriptObject* superObject() const { return m_superObject; }
    void setArgumentsObject(ScriptObject* arguments);
    ScriptObject* argumentsObject() const { return m_argumentsObject; }

    void reserveRegisters(uint32_t count);
    uint32_t registerCount() const { return m_registerCount; }
    const ScriptAtom& registerValue(uint32_t index) const { return m_registers[index]; }
    void setRegister(uint32_t index, const ScriptAtom& value) { m_registers[index].set(value); }
    uint32_t argumentCount() const { return m_argumentCount; }
    const ScriptAtom& argument(uint32_t index) const { return m_arguments[index]; }
    void setArgument(uint32_t index, const ScriptAtom& value) { m_arguments[index].set(value); }

    RCScriptAtom thisValue;
    ActionList actions;
    ScriptThread* target { nullptr };
    int version { 10 };
    // 2 for a construct call, 1 for any other.
    int callKind { 1 };
    bool slashSyntax { false };

private:
    CorePlayer* m_player;
    std::vector<ScriptObjectHandle*> m_scopes;
    std::vector<ScriptObject*> m_scopeReferences;
    ScriptObject* m_activation { nullptr };
    ScriptObject* m_callee { nullptr };
    ScriptObject* m_superObject { nullptr };
    ScriptObject* m_argumentsObject { nullptr };
    uint32_t m_registerCount { 0 };
    std::unique_ptr<RCScriptAtom[]> m_registers;
    uint32_t m_argumentCount;
    std::unique_ptr<RCScriptAtom[]> m_arguments;
};

} // namespace legacy
